#pragma once

// Line scanning of the XML text files (GPX, KML, LOC) and the conversions
// between their bytes and the program's text.
//
// The readers do not build an XML tree: they read a file one line at a time
// and cut known elements out of each line with InStr1/InStr2 and find_str.
// UTF8_Flag (poi_store.h) says how the bytes of a line are decoded and how
// written text is encoded: 1 UTF-8, 0 the single-byte code page
// (Windows-1252, which stands for the ANSI code page).
//
// A line ends at CR LF, CR or LF, so files written on any system read alike;
// a line end inside a tag does not end the line (the tag is read whole, each
// of its line ends with the blanks around it taken as one blank).
//
// The scanners look for tags in the form this program writes them: one blank
// between a tag's name and each attribute, none around "=" or before the
// closing ">", every value in double quotes. XML allows any run of white space
// (blanks, tabs, line ends) there and values in apostrophes, so LineReader
// hands out every line with its tags in that form (a value in apostrophes
// gets double quotes, a double quote inside it "&quot;"); the text outside
// tags, the text of quoted values and CDATA sections stay as the file has
// them.
//
// A file that begins with a UTF-16 byte-order mark (either byte order) is read
// as the same text in UTF-8.

#include "platform/input_file.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>

namespace qvn {

// ---- Reading a text file line by line ----

class LineReader {
public:
    // Lines: a line ends at CR LF, CR or LF.
    // LinesAndTags: also between the two characters of every "><", and after
    // the ">" of a tag followed by blanks or tabs and another "<" (the blanks
    // begin the next line), so that every pair of adjacent tags stands on
    // lines of its own (the GPX reader).
    enum class Split { Lines, LinesAndTags };

    explicit LineReader(Split split = Split::Lines);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Reads an open file from its start up to the zero bytes that end it;
    // false (and nothing to read) when it is not open. A UTF-16 file is turned
    // into UTF-8 here, as a whole, up to the code unit its zero tail begins in.
    bool open(std::shared_ptr<const platform::Input_File> input);
    // The same for the file at path, opened here.
    bool open(const QString& path) { return open(platform::Input_File::open(path)); }
    // Reads the given bytes instead of a file.
    void setData(const QByteArray& bytes);
    // True when the file read is UTF-16 turned into UTF-8: its lines are
    // UTF-8 whatever its declaration says, and positions count the UTF-8
    // bytes, not the file's.
    bool transcoded() const { return transcoded_; }
    // Decodes lines as UTF-8 (true) or in the single-byte code page (false)
    // whatever UTF8_Flag says, for reading off the main thread.
    void fixEncoding(bool utf8) { fixedUtf8_ = utf8 ? 1 : 0; }
    // Also ends a line right before every start (such as "<Placemark") that
    // does not begin it or follow its indentation, as a line between two tags
    // ends (lastEndedAtTag()). With next given, only a start followed by one
    // of its bytes counts: "<wpt" before a blank, ">" or "/", not in "<wptx".
    // A reader that takes one element at a time from the rest of its line
    // then never carries the elements after it along: a document written on
    // one line reads in time that grows with its size, not with its square.
    void cutBefore(const QByteArray& start, const QByteArray& next = {}) {
        cut_ = start;
        cutNext_ = next;
    }
    // Goes on reading at byte pos of the input (forward only), which must be
    // where a line starts.
    void skipTo(qint64 pos);

    // True when no line is left.
    bool atEnd();
    // The next line's bytes without its line end. The view stays valid until
    // the next read. False at the end of the input or after a read error.
    // Its tags are in the plain form (see above).
    bool readRaw(QByteArrayView& line);
    // The next line as the readers see it: decode_line, then numeric character
    // references and line breaks resolved (filter mode 4).
    bool readLine(QString& line);
    // Zero bytes are never text (XML allows no U+0000): a line ends before
    // the first one, and the read after that line stops there (readRaw gives
    // false) until passZeros() is called. The zero bytes that end the file
    // are never read at all: the input ends where they begin (zeroTail()).
    bool atZeros() const { return pos_ < end_ && buf_.at(pos_) == 0; }
    // Where reading goes on after a run of zero bytes: the first of these
    // byte strings (the starts of a reader's records; those that begin with
    // "</" its document's ends) that follows the run; the bytes before it are
    // the rest of a record the zeros cut, and are passed over with them.
    // shortestRecord: the fewest bytes a whole record takes; a run of zeros
    // as long may have covered records whole, which leave nothing to count.
    void resumeAfterZerosAt(QByteArrayList marks, qsizetype shortestRecord = 1) {
        marks_ = std::move(marks);
        shortestRecord_ = shortestRecord;
    }
    // What every reader does at zero bytes (atZeros()). recordOpen: a record
    // was left open before them; valueOpen: a value whose end tag had not
    // come yet ran into them (find_str's missingEnd). A value that had run on
    // over the start of a record or the document's end before them shows that
    // the read had lost its way before the zeros: the input then ends at
    // them, as a file cut short ends, and the result is false. Otherwise the
    // zeros are passed over (passZeros), what they damaged is counted, and
    // the result is true.
    bool resumeAfterZeros(bool recordOpen, bool valueOpen);
    // The records the runs of zeros passed over damaged.
    long damagedByZeros() const { return damaged_; }
    // True when a run of zeros passed over was long enough to have covered
    // whole records: the count above is then the least that was lost.
    bool zerosMayCoverRecords() const { return mayCover_; }
    // find_str tells of a value whose end tag did not come before the input
    // stopped (at its end, or at zeros), with the text it had read.
    void valueUnended(QStringView value);
    // At zero bytes (atZeros()): passes over them and over what follows up
    // to the next mark (or the end of the input), and gives how many records
    // they damaged: the record left open before them (recordOpen, or one
    // whose start tag they cut) and the one whose rest follows them, counted
    // once when the zeros are too few to have covered the end of one record
    // and the start of another.
    long passZeros(bool recordOpen);
    // True when the input ended where the zero bytes that end the file
    // begin, not at its last byte.
    bool endedAtZeroTail() const { return zeroTail_; }
    // True when the input ended at the zero bytes that end the file inside a
    // record: the one left open (recordOpen) or one whose start tag they cut.
    bool cutByZeroTail(bool recordOpen) const { return zeroTail_ && (recordOpen || startCut_); }

    // Bytes of the input and bytes consumed so far (for progress).
    qint64 size() const { return size_; }
    qint64 position() const { return base_ + pos_; }
    // True when reading the file failed part-way.
    bool failed() const { return failed_; }
    // True when the last line read ended right after a tag's ">" or before a
    // start (cutBefore) rather than at a line end: nothing stood between it
    // and the next line.
    bool lastEndedAtTag() const { return endedAtTag_; }
    // False when the last line holds neither an "&" nor "<BR>", so that
    // resolving references (filter mode 4) would leave it as it is.
    bool lastMayHoldReferences() const { return marked_; }
    // True when the lines read so far leave a CDATA section open, so that the
    // next line is read as going on inside it.
    bool insideCdata() const { return inCdata_; }

private:
    bool fill();
    void tidy(QByteArrayView& line);
    // True when line ends in a part of a record's start tag (a mark) that
    // says what it starts: more than its "<", less than all of it.
    bool endsInStart(QByteArrayView line) const;

    Split split_;
    QByteArray cut_;     // lines also end before it (cutBefore)
    QByteArray cutNext_; // when not empty, the bytes one of which must follow it
    platform::Input_Device file_;
    QByteArray buf_;
    QByteArray joined_; // the last line, when it held a tag spread over lines
    QByteArray tidied_; // the last line, when its tags needed tidying
    qsizetype pos_ = 0;
    qsizetype end_ = 0;
    qint64 base_ = 0; // file offset of buf_[0]
    qint64 size_ = 0;
    bool eof_ = true;
    bool failed_ = false;
    bool endedAtTag_ = false;
    bool marked_ = false;
    bool inCdata_ = false; // the last line ended inside a CDATA section
    bool transcoded_ = false;
    int fixedUtf8_ = -1; // -1: as UTF8_Flag says
    qint64 limit_ = 0;   // file offset where the input ends (the zero tail's start)
    bool zeroTail_ = false;
    QByteArrayList marks_;  // where reading goes on after zero bytes
    bool startCut_ = false; // the last line ends in part of a record's start tag
    qsizetype shortestRecord_ = 1;
    long damaged_ = 0;       // records the zeros passed over damaged
    bool mayCover_ = false;  // ... and they may have covered whole ones
    bool valueLost_ = false; // the unended value ran over a mark
};

// ---- Conversions ----

// The text of a line's bytes taken one byte per character in the single-byte
// code page (the undecoded form of a line).
QString ansi_line(QByteArrayView bytes);
// utf8_decode: with UTF8_Flag 1, the single-byte text turned back into its
// bytes and decoded as UTF-8; with 0, the text unchanged. A byte that is not
// part of well-formed UTF-8 is read as Windows-1252 rather than replaced, so a
// file written in the ANSI code page without saying so keeps its letters.
QString utf8_decode(const QString& text);
// The decoded text of a line's bytes: the same as utf8_decode(ansi_line(bytes)).
QString decode_line(QByteArrayView bytes);
// Same, into an existing string whose storage is reused.
void decode_line_into(QByteArrayView bytes, QString& out);
// Same, decoding as UTF-8 (utf8 true) or in the single-byte code page
// whatever UTF8_Flag says.
void decode_line_into(QByteArrayView bytes, QString& out, bool utf8);
// filter mode 4 (numeric character references, line breaks to "<br>"),
// skipped when the text holds nothing that mode would change.
void resolve_references(QString& text);

// utf8_encode_xml: "&&" becomes "&amp;" and "& " becomes "&amp; "; with
// UTF8_Flag 1 the result holds the UTF-8 bytes of the text, one character per
// byte in the single-byte code page, so that writing it byte for byte puts
// the UTF-8 bytes into the file.
QString utf8_encode_xml(const QString& text);

// Where a written value stands in the document.
enum class XmlPlace { Text, Attribute, Comment };

// Appends a value to an output line as bytes (UTF-8 with UTF8_Flag 1, else the
// single-byte code page, "?" for characters it lacks). With ampersandSteps the
// two steps of utf8_encode_xml run first. Whatever the value holds, the bytes
// are well-formed XML in their place: a "<" becomes "&lt;", an "&" that starts
// no entity or character reference "&amp;", a ">" after "]]" "&gt;", a double
// quote outside element text "&quot;", a run of "-" in a comment one "-";
// characters XML does not allow are dropped (a lone surrogate becomes U+FFFD).
void append_xml(QByteArray& out, QStringView text, XmlPlace place, bool ampersandSteps);
// The same into a buffer that has room for kXmlBytesPerUnit bytes per UTF-16
// unit of text; returns the end of what was written.
constexpr qsizetype kXmlBytesPerUnit = 6;
char* write_xml(char* out, QStringView text, XmlPlace place, bool ampersandSteps);
// Appends ASCII text unchanged.
inline void append_ascii(QByteArray& out, const char* text) {
    out.append(text);
}

// The stored (escaped) form of a text read from a file whose markup is
// already resolved, such as the content of a CDATA section: filter mode 3.
QString stored_form(const QString& plain);
// Makes a text read from a file safe to keep in the stored form: a "<" that
// does not start "<br>" becomes "&lt;", an "&" that starts no entity or
// character reference "&amp;". Other texts come back unchanged.
void keep_escaped(QString& text);

// ---- Tag scanning ----

// The first position of c in s[from, end), or -1.
qsizetype find_char16(const char16_t* s, qsizetype from, qsizetype end, char16_t c);
qsizetype find_byte(const char* s, qsizetype from, qsizetype end, char c);

// 1 when tag occurs in line before any "</wpt>" (InStr1) or "</Placemark>"
// (InStr2), else 0. Case-sensitive.
int InStr1(QStringView line, QStringView tag);
int InStr2(QStringView line, QStringView tag);

// The text between the first startTag of line and the next endTag. When both
// stand on the line, the whole element is cut out of it (the part before the
// start tag joined to the part after the end tag). When the end tag is not on
// the line, the next lines of input are read (each through LineReader::readLine)
// and joined with CR LF until one holds the end tag; line then becomes what
// follows that end tag. Lines that the reader split between two tags join
// without a break, so the value keeps its text as the file has it. When the input ends first, or
// there is no input, the result is empty, line is unchanged and *missingEnd (when given) is set. An
// absent start tag gives the empty text and leaves line unchanged.
QString find_str(QString& line, QStringView startTag, QStringView endTag,
                 LineReader* input = nullptr, bool* missingEnd = nullptr);

// find_str on this line only: when the end tag does not follow the start tag,
// shows "not found" and returns the empty text with line unchanged.
QString find_str2(QString& line, QStringView startTag, QStringView endTag);

} // namespace qvn
