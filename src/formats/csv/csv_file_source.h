#pragma once

// The records of a CSV file. A record ends at a CR LF, a CR or an LF that
// stands outside double quotes (the quotes counted from the record's start);
// line ends inside quotes stay in the record. Lines are counted as an editor
// shows them: every CR LF, CR and LF ends one.
//
// The file is read in blocks, never mapped: a file that another program cuts
// short while it is read simply ends early (and says so), and memory holds
// only the blocks whose records are still in use. Records are cut from the
// blocks as they are asked for; each record keeps its block alive, and a
// block no record uses any more takes the next bytes of the file, so the
// read does not touch fresh memory for every block.
//
// The encoding is settled by the first block that holds a byte above 127
// (the rest of the file is looked through then); until then every record is
// plain ASCII, which reads the same either way. A file without such bytes is
// so read in one pass.

#include "formats/csv/csv_tokens.h"
#include "formats/csv/row_source.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace qvn {

class Csv_File_Source : public Row_Source {
public:
    Csv_File_Source() = default;
    // Reads the given bytes instead of a file.
    explicit Csv_File_Source(const QByteArray& bytes);
    Csv_File_Source(const Csv_File_Source&) = delete;
    Csv_File_Source& operator=(const Csv_File_Source&) = delete;

    // Opens the file and looks at its start (the byte-order mark and the
    // line-end style); false when it cannot be read.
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
    // Room for size bytes, taken from the pool when it is of the usual size.
    std::shared_ptr<char> room(qsizetype size);
    // Appends the next bytes of the file to the record that begins at keepFrom,
    // in a new block that starts with it; false at the end of the file.
    bool fill(qsizetype keepFrom);
    // Takes the bytes just read into account for the encoding.
    void settle(QByteArrayView fresh);

    QFile file_;
    bool fromFile_ = false;
    bool atEof_ = true;
    qint64 sizeAtOpen_ = 0;
    qint64 readSoFar_ = 0;
    bool tooLong_ = false;

    std::shared_ptr<Pool> pool_;
    std::shared_ptr<const char> block_; // the bytes being cut: [0, size_)
    qsizetype size_ = 0;
    qsizetype pos_ = 0;
    long line_ = 0; // line ends passed so far
    long unfinished_ = 0;
    bool endedEarly_ = false;
    Csv_Encoding_Scan encoding_; // the bytes read so far, until settled_
    bool settled_ = true;
    bool utf8_ = false;
    bool lfOnly_ = false;
};

} // namespace qvn
