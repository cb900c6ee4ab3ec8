#pragma once

// The records of a CSV file. A record ends at a CR LF, a CR or an LF that
// stands outside double quotes (the quotes counted from the record's start);
// line ends inside quotes stay in the record. Lines are counted as an editor
// shows them: every CR LF, CR and LF ends one.
//
// The file is read in blocks, never mapped: a file that another program cuts
// short while it is read simply ends early (and says so), and memory holds
// only the pieces whose records are still in use. A thread of the source's
// own reads the file ahead and hands it on in pieces of whole records: the
// only part of the cut that must go through the file in order is the count of
// the quotes, which tells where a record may end. A piece is cut into records
// by next(), or by a thread of the caller's (Cut_Csv_Piece), as many pieces at
// once as there are threads. A read buffer that no record uses any more takes
// the next bytes of the file, so the read does not touch fresh memory for
// every block.
//
// The encoding is settled by the first block that holds a byte above 127
// (the rest of the file is looked through then); until then every record is
// plain ASCII, which reads the same either way. A file without such bytes is
// so read in one pass.
//
// Zero bytes are no text. The zero bytes that end a file (a crash, or a copy
// that set the size first) are never read: the file ends where they begin
// (for UTF-16 at the end of the code unit they begin in), and a record that
// runs into them may have lost its end, so it is handed on marked as cut off.
// A record that holds a zero byte (a zero code unit in UTF-16) was touched
// by bytes zeroed in place: it is marked damaged, whatever its fields still
// say. A run of kZeroRun zero bytes or more is a block that zeros replaced,
// with the line ends that stood in it: whatever the quotes before said, the
// record ends at the first line end after the run, where the records after it
// start as they stood; a shorter run leaves the quotes to say where it ends.
// Once a record is known damaged by a run, the zero bytes that follow in that
// run are dropped, so a long run costs no room.

#include "formats/csv/csv_tokens.h"
#include "formats/csv/row_source.h"
#include "platform/input_file.h"
#include "services/codepage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qvn {

// A stretch of a CSV file that starts where a record starts and holds whole
// records, but for its end when that is where the file ended.
struct Csv_Piece {
    enum class End : std::uint8_t {
        Record,   // the next piece starts with the next record
        File,     // the file ends here
        Too_Long, // the last record grew longer than any record may be
    };
    std::shared_ptr<const char> hold; // keeps data alive
    const char* data = nullptr;
    qsizetype size = 0;
    bool utf8 = false; // how the records' bytes are decoded
    End end = End::Record;
    bool endedEarly = false; // the file was cut short while it was read, or a read failed
    // Its bytes may hold a zero byte, so records are cut with the runs of
    // them looked at; without one they cannot change a thing.
    bool mayHoldZeros = false;
    // The file ends here where its zero tail begins (End::File only).
    bool zeroTail = false;
};

// What cutting a piece leaves besides its records.
struct Csv_Piece_Cut {
    long lines = 0;          // line ends in the piece
    long unfinished = 0;     // the line (of the piece) of a record whose quote never closed
    long tooLong = 0;        // the line (of the piece) of a record longer than any may be
    bool endedEarly = false; // the piece ended the read before the end of the file
};

// Appends the records of a piece to out, their lines counted from 1 at the
// piece's start, and their keep left empty (the piece's hold keeps them).
Csv_Piece_Cut Cut_Csv_Piece(const Csv_Piece& piece, std::vector<Source_Record>& out);

class Csv_File_Source : public Row_Source {
public:
    Csv_File_Source();
    // Reads the given bytes instead of a file.
    explicit Csv_File_Source(const QByteArray& bytes);
    ~Csv_File_Source() override;
    Csv_File_Source(const Csv_File_Source&) = delete;
    Csv_File_Source& operator=(const Csv_File_Source&) = delete;

    // Reads an open file and looks at its start (the byte-order mark and the
    // line-end style); false when it cannot be read.
    bool open(std::shared_ptr<const platform::Input_File> input);
    // The same for the file at path, opened here.
    bool open(const QString& path) { return open(platform::Input_File::open(path)); }

    // The next piece, in file order; false after the last one. A caller takes
    // either pieces or records, not both.
    bool nextPiece(Csv_Piece& piece);

    bool next(Source_Record& record) override;
    // For the records cut so far (see above).
    bool utf8() const override { return utf8_; }
    bool dropsLoneFieldAtEnd() const override { return lfOnly_; }
    long unfinishedLine() const override { return unfinished_; }
    bool endedEarly() const override { return endedEarly_; }
    // After next() returned false: the first line of a record longer than
    // maxRecord(), which ended the read; 0 when there was none.
    long tooLongLine() const { return tooLong_; }

    // Bytes read at a time; a record longer than maxRecord() (kMaxRecord
    // unless set before open()) ends the read.
    static constexpr qsizetype kBlock = qsizetype(1) << 20;
    static constexpr qsizetype kMaxRecord = qsizetype(256) << 20;
    qsizetype maxRecord() const { return maxRecord_; }
    void setMaxRecord(qsizetype bytes) { maxRecord_ = bytes; }
    // The most records of a piece.
    static constexpr qsizetype kPieceRecords = 65536;
    // Zero bytes in a row that make a record damaged (kCsvZeroRun).
    static constexpr int kZeroRun = kCsvZeroRun;

private:
    struct Pool;
    struct Reader;
    // The next bytes of a UTF-16 file as UTF-8, at most kBlock of them; 0 at
    // the end, -1 when the read fails. readSoFar counts the file's bytes.
    qint64 readUtf16(char* out, qint64& readSoFar);
    // Reads from the file, never past end_.
    qint64 readFile(char* data, qint64 n);
    // Room for size bytes, taken from the pool when it is of the usual size.
    std::shared_ptr<char> room(qsizetype size);
    // The reader thread: reads the file from where it stands to its end.
    void readAhead(bool settled);

    // The file, read by the reader thread once open() has returned.
    platform::Input_Device file_;
    // Where the zero bytes that end the file begin: nothing past it is read.
    qint64 end_ = 0;
    std::shared_ptr<Pool> pool_;
    std::unique_ptr<Reader> reader_;
    std::unique_ptr<Csv_Piece> whole_; // the piece of a source of bytes
    // A UTF-16 file: its decoder, and the room of readUtf16.
    std::unique_ptr<Utf16_To_Utf8> utf16_;
    std::unique_ptr<char[]> utf16Raw_;
    QByteArray utf16Text_;
    bool utf16Ended_ = false;

    bool done_ = false;     // the piece of a source of bytes is taken
    qsizetype wholeAt_ = 0; // where its next piece starts
    qsizetype maxRecord_ = kMaxRecord;

    // next(): the records of the piece being handed out.
    Csv_Piece piece_;
    std::vector<Source_Record> cut_;
    std::size_t at_ = 0;
    long lineBase_ = 0;   // line ends before the piece
    long pieceLines_ = 0; // line ends in it

    long unfinished_ = 0;
    long tooLong_ = 0;
    bool endedEarly_ = false;
    bool utf8_ = false;
    bool lfOnly_ = false;
};

} // namespace qvn
