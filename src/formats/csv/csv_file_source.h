#pragma once

// The records of a CSV file. A record ends at a CR LF, a CR or an LF that
// stands outside double quotes (the quotes counted from the record's start);
// line ends inside quotes stay in the record. Lines are counted as an editor
// shows them: every CR LF, CR and LF ends one.
//
// The file is mapped into memory and cut into records in one pass when it is
// opened, which also tells whether it holds any byte above 127 (only then is
// it checked as UTF-8).

#include "formats/csv/row_source.h"

#include <QByteArray>
#include <QString>

#include <vector>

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
    struct Span {
        qsizetype begin;
        qsizetype end;
        std::int32_t firstLine;
        std::int32_t lastLine;
        bool ranIntoEnd;
    };

    void start();
    void cut(qsizetype from);

    QByteArray held_;
    void* mapped_ = nullptr;
    const char* data_ = nullptr;
    qsizetype size_ = 0;
    std::vector<Span> spans_;
    std::size_t nextSpan_ = 0;
    long unfinished_ = 0;
    bool utf8_ = false;
    bool lfOnly_ = false;
};

} // namespace qvn
