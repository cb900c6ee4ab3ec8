#pragma once

// The records of a CSV file. A record ends at a CR LF, a CR or an LF that
// stands outside double quotes (the quotes counted from the record's start);
// line ends inside quotes stay in the record. Lines are counted as an editor
// shows them: every CR LF, CR and LF ends one.
//
// The file is read in blocks, never mapped: a file that another program cuts
// short while it is read simply ends early (and says so), and memory holds
// only the blocks whose records are still in use. A thread of the source's
// own reads the next block while records are cut from the one before, as
// they are asked for; each record keeps its block alive, and a block no
// record uses any more takes the next bytes of the file, so the read does
// not touch fresh memory for every block.
//
// The encoding is settled by the first block that holds a byte above 127
// (the rest of the file is looked through then); until then every record is
// plain ASCII, which reads the same either way. A file without such bytes is
// so read in one pass.

#include "formats/csv/row_source.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace qvn {

class Csv_File_Source : public Row_Source {
public:
    Csv_File_Source();
    // Reads the given bytes instead of a file.
    explicit Csv_File_Source(const QByteArray& bytes);
    ~Csv_File_Source() override;
    Csv_File_Source(const Csv_File_Source&) = delete;
    Csv_File_Source& operator=(const Csv_File_Source&) = delete;

    // Opens the file (once) and looks at its start (the byte-order mark and
    // the line-end style); false when it cannot be read.
    bool open(const QString& path);

    bool next(Source_Record& record) override;
    // For the records cut so far (see above).
    bool utf8() const override { return utf8_; }
    bool dropsLoneFieldAtEnd() const override { return lfOnly_; }
    long unfinishedLine() const override { return unfinished_; }
    bool endedEarly() const override { return endedEarly_; }

    // Bytes read at a time (a size the cache holds while the records are cut
    // from them); a record longer than kMaxRecord ends the read.
    static constexpr qsizetype kBlock = qsizetype(1) << 20;
    static constexpr qsizetype kMaxRecord = qsizetype(256) << 20;

private:
    struct Pool;
    struct Block;
    struct Reader;
    // Room for size bytes, taken from the pool when it is of the usual size.
    std::shared_ptr<char> room(qsizetype size);
    // The reader thread: reads the file from where it stands, block by block,
    // and settles the encoding unless settled.
    void readAhead(bool settled);
    // The next block read (on the calling thread).
    Block take();
    // Appends the next bytes of the file to the record that begins at keepFrom,
    // in a new block that starts with it; false at the end of the file.
    bool fill(qsizetype keepFrom);

    // The file, read by the reader thread once open() has returned.
    QFile file_;
    std::shared_ptr<Pool> pool_;
    std::unique_ptr<Reader> reader_;
    std::unique_ptr<Block> pending_; // taken from the reader and not used yet

    qint64 sizeAtOpen_ = 0;
    qint64 readSoFar_ = 0;
    bool atEof_ = true;
    bool tooLong_ = false;
    std::shared_ptr<const char> block_; // holds the bytes being cut, data_[0, size_)
    const char* data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype pos_ = 0;
    long line_ = 0; // line ends passed so far
    long unfinished_ = 0;
    bool endedEarly_ = false;
    bool utf8_ = false;
    bool lfOnly_ = false;
};

} // namespace qvn
