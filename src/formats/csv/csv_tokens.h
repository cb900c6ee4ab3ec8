#pragma once

// Cutting CSV records into fields, and the tests the M-Column reader makes on
// a file's bytes before it reads it. Only the blank (32) counts as a blank;
// a tab is an ordinary character.
//
// Field rules. An unquoted field runs to the next comma, blanks at both ends
// removed; double quotes inside it stay. A field that begins with a double
// quote runs to its closing quote (a doubled quote inside stands for one, so
// """x""" is "x" with its quotes, as every writer of CSV means it);
// text between the closing quote and the next comma is dropped up to its
// last double quote, which is kept with what stands before it. Empty fields
// between and before fields are kept, trailing empty fields are dropped, so a
// record of only commas has no fields at all.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <climits>
#include <string>
#include <vector>

namespace qvn {

// Zero bytes in a row that no text holds: no person or program writes so
// many NULs in a row into a CSV field, while every block that a crash or a
// copy leaves zeroed (a sector at least) holds more. Such a run stands where
// zeros replaced text (see Csv_File_Source); fewer are a field's text.
inline constexpr int kCsvZeroRun = 64;

// The first position at or after i (before end) that holds a byte that
// matters to where a record ends: a double quote, a CR or an LF; end when
// none does.
qsizetype Next_Record_Stop(const uchar* s, qsizetype i, qsizetype end);
// The same, a zero byte also counted as one: for bytes that hold zero bytes,
// whose runs tell where zeros replaced text (see Csv_File_Source).
qsizetype Next_Record_Or_Zero_Stop(const uchar* s, qsizetype i, qsizetype end);

// True when a file's bytes are to be read with line feeds ending lines
// regardless of carriage returns: an unquoted LF that does not follow a CR
// comes before the sixth unquoted CR LF.
bool File_Has_LF_Only(QByteArrayView bytes);

// The same test over bytes that arrive in pieces: feed() them in order until
// decided(), then result() (false when the bytes ended undecided).
class LF_Only_Scan {
public:
    void feed(QByteArrayView bytes);
    bool decided() const { return decided_; }
    bool result() const { return result_; }
    // True once a CR or an LF was met, quoted or not.
    bool sawLineEnd() const { return sawLineEnd_; }

private:
    bool sawLineEnd_ = false;
    bool quoted_ = false;
    bool skipNext_ = false; // the byte after a CR is consumed unseen
    int crlf_ = 0;
    bool decided_ = false;
    bool result_ = false;
};

// The number of double quotes in text.
int Count_Quotes(QStringView text);

// The fields of one record; at most maxFields are cut, the rest of the
// record is not looked at. The empty fields at the end are not among them,
// but columns, when given, counts them: "a,b," has two fields and three
// columns, a record of commas only no fields and a column more than commas.
QStringList CSV_Split_Line(QStringView line, int maxFields = INT_MAX, int* columns = nullptr);

// Removes the first field (unquoted, or beginning with a double quote) and
// its comma from the front of line and returns the field.
QString CSV_Next_Field(QString& line);
QString CSV_Next_Quoted_Field(QString& line);

// The same cut on a record of bytes, as positions: returns the number of
// fields n, and field k < n is the bytes [begin, end) of the record unless it
// had to be rebuilt (a quoted field whose doubled quotes were made single),
// then its text is own. At most maxFields fields are cut; the rest of the
// record is not looked at. The vector is reused from one record to the next
// and may hold more entries than n.
struct Byte_Field {
    qsizetype begin = 0;
    qsizetype end = 0;
    std::string own;
    bool rebuilt = false;
};
int Split_Record_Bytes(QByteArrayView record, int maxFields, std::vector<Byte_Field>& fields,
                       int* columns = nullptr);

// How a CSV file's bytes are to be decoded: UTF-8 after a byte-order mark
// (bomBytes 3), or when the bytes are valid UTF-8 and hold at least one
// multi-byte sequence; Windows-1252 otherwise.
struct Csv_Encoding {
    bool utf8 = false;
    int bomBytes = 0;
};
Csv_Encoding Detect_CSV_Encoding(QByteArrayView bytes);

// The same decision over bytes that arrive in pieces, fed in order. A run of
// kCsvZeroRun zero bytes or more is no text: a character it cut off before
// or after it is no sign of another encoding.
class Csv_Encoding_Scan {
public:
    void feed(QByteArrayView bytes);
    // True when the next bytes matter even if they are plain ASCII without
    // zero bytes (they end a run of zero bytes).
    bool midRun() const { return run_ > 0 || skip_ > 0; }
    // True once the answer cannot change (bytes that are not UTF-8 were met).
    bool decided() const { return invalid_; }
    // True once a byte above 127 was met (or a byte-order mark): until then
    // the bytes read the same either way.
    bool highBytes() const { return high_ || bom_; }
    // cutEnd: the bytes ended where zero bytes took the rest of the file, so
    // a sequence they cut short is no sign of another encoding.
    Csv_Encoding result(bool cutEnd = false) const;

private:
    qint64 seen_ = 0;
    bool bom_ = false;
    bool high_ = false;
    bool invalid_ = false;
    QByteArray carry_; // the start of a sequence that the last piece cut off
    int run_ = 0;      // zero bytes in a row at the end of the bytes so far, up to kCsvZeroRun
    int skip_ = 0;     // continuation bytes after a long run that are passed over
    void take(QByteArrayView bytes);
};

} // namespace qvn
