#pragma once

// The records of a CSV file. A record ends at a CR LF, a CR or an LF that
// stands outside double quotes (the quotes counted from the record's start);
// line ends inside quotes stay in the record. Lines are counted as an editor
// shows them: every CR LF, CR and LF ends one.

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

    // Opens the file; false when it cannot be read.
    bool open(const QString& path);

    bool next(Source_Record& record) override;
    bool utf8() const override { return utf8_; }
    bool dropsLoneFieldAtEnd() const override { return lfOnly_; }
    long unfinishedLine() const override { return unfinished_; }

private:
    void start();

    QFile file_;
    QByteArray held_;
    const char* data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype pos_ = 0;
    long line_ = 0; // line ends passed so far
    long unfinished_ = 0;
    bool utf8_ = false;
    bool lfOnly_ = false;
};

} // namespace qvn
