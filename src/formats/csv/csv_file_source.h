#pragma once

// The records of a CSV file. A record ends at a CR LF, a CR or an LF that
// stands outside double quotes (the quotes counted from the record's start);
// line ends inside quotes stay in the record. Lines are counted as an editor
// shows them: every CR LF, CR and LF ends one.
//
// The file is read in blocks, never mapped: a file that another program cuts
// short while it is read simply ends early (and says so), and memory holds
// only the blocks whose records are still in use. Records are cut from the
// blocks as they are asked for; each record keeps its block alive.

#include "formats/csv/row_source.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qvn {

class Csv_File_Source : public Row_Source {
public:
    Csv_File_Source() = default;
    // Reads the given bytes instead of a file.
    explicit Csv_File_Source(const QByteArray& bytes);
    Csv_File_Source(const Csv_File_Source&) = delete;
    Csv_File_Source& operator=(const Csv_File_Source&) = delete;

    // Opens the file and decides how it is to be read (a first pass over it);
    // false when it cannot be read.
    bool open(const QString& path);

    bool next(Source_Record& record) override;
    bool utf8() const override { return utf8_; }
    bool dropsLoneFieldAtEnd() const override { return lfOnly_; }
    long unfinishedLine() const override { return unfinished_; }
    bool endedEarly() const override { return endedEarly_; }

    // Bytes read at a time; a record longer than kMaxRecord ends the read.
    static constexpr qsizetype kBlock = qsizetype(4) << 20;
    static constexpr qsizetype kMaxRecord = qsizetype(256) << 20;

private:
    void start(QByteArrayView head);
    // Appends the next bytes of the file to the record that begins at keepFrom,
    // in a new block that starts with it; false at the end of the file.
    bool fill(qsizetype keepFrom);

    QFile file_;
    bool fromFile_ = false;
    bool atEof_ = true;
    qint64 sizeAtOpen_ = 0;
    qint64 readSoFar_ = 0;
    bool tooLong_ = false;

    QByteArray block_;
    qsizetype pos_ = 0;
    long line_ = 0; // line ends passed so far
    long unfinished_ = 0;
    bool endedEarly_ = false;
    bool utf8_ = false;
    bool lfOnly_ = false;
};

} // namespace qvn
