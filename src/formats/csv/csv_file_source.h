#pragma once

// The records of a CSV file. A record ends at a CR LF, a CR or an LF that
// stands outside double quotes (the quotes counted from the record's start);
// line ends inside quotes stay in the record. Lines are counted as an editor
// shows them: every CR LF, CR and LF ends one.
//
// The file is mapped into memory; records are cut from it as they are asked
// for, so that only the records in use take room.

#include "formats/csv/row_source.h"

#include <QByteArray>
#include <QString>

namespace qvn {

class Csv_File_Source : public Row_Source {
public:
    Csv_File_Source() = default;
    // Reads the given bytes instead of a file.
    explicit Csv_File_Source(const QByteArray& bytes);
    ~Csv_File_Source() override;
    Csv_File_Source(const Csv_File_Source&) = delete;
    Csv_File_Source& operator=(const Csv_File_Source&) = delete;

    // Opens the file; false when it cannot be read.
    bool open(const QString& path);

    bool next(Source_Record& record) override;
    bool utf8() const override { return utf8_; }
    bool dropsLoneFieldAtEnd() const override { return lfOnly_; }
    long unfinishedLine() const override { return unfinished_; }

private:
    void start();

    QByteArray held_;
    void* mapped_ = nullptr;
    const char* data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype pos_ = 0;
    long line_ = 0; // line ends passed so far
    long unfinished_ = 0;
    bool utf8_ = false;
    bool lfOnly_ = false;
};

} // namespace qvn
