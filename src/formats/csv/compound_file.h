#pragma once

// The compound file container of XLS workbooks (and of password-protected
// XLSX packages): a small file system of 512- or 4096-byte sectors chained
// through an allocation table. Only what a workbook needs is read and
// written: the streams at the top level. Reading is bounded: every sector
// must lie inside the file, every chain ends within the number of sectors
// the table has (so a loop is found), and a stream is never taken longer
// than its chain.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QIODevice;

namespace qvn {

// True when bytes begin with the compound file signature.
bool Is_Compound_File(QByteArrayView head);

class Compound_File_Reader {
public:
    // Opens path; false, with the reason in why(), when it is no readable
    // compound file.
    bool open(const QString& path);
    QString why() const { return why_; }

    // The names of the streams at the top level.
    QStringList streams() const;
    // True when a top-level stream of that name (any letter case) exists.
    bool has(const QString& name) const;
    // The whole stream; false (with why()) when missing, damaged or longer than limit.
    bool read(const QString& name, QByteArray& out, qint64 limit);

private:
    struct Entry {
        QString name;
        int type = 0; // 1 storage, 2 stream, 5 root
        std::uint32_t left = 0, right = 0, child = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };
    bool fail(const QString& why);
    bool sector(std::uint32_t n, char* out);
    // The sectors of a chain through table, at most limit of them.
    bool chain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::size_t limit,
               std::vector<std::uint32_t>& out);
    bool readChain(std::uint32_t start, std::uint64_t size, QByteArray& out);
    const Entry* find(const QString& name) const;

    QFile file_;
    qint64 fileSize_ = 0;
    std::uint32_t sectorSize_ = 512;
    std::uint32_t sectorCount_ = 0;
    std::uint32_t miniCutoff_ = 4096;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> miniFat_;
    std::vector<Entry> entries_;
    std::vector<std::size_t> topLevel_; // entries directly below the root
    QByteArray miniStream_;
    bool miniLoaded_ = false;
    QString why_;
};

// Writes a compound file that holds one stream of a size known in advance:
// the stream's bytes are handed over in order and go straight to the device
// (a stream under 4096 bytes is kept until finish(), as it goes to the mini
// stream). finish() writes the tables; false when the device failed or the
// bytes handed over were not the size announced.
class Compound_File_Writer {
public:
    Compound_File_Writer(QIODevice& out, const QString& streamName, std::uint64_t streamSize);
    bool write(const char* data, qint64 size);
    bool finish();

private:
    bool put(const QByteArray& bytes);
    QIODevice& out_;
    QString name_;
    std::uint64_t size_;
    std::uint64_t written_ = 0;
    bool small_;
    bool ok_ = true;
    QByteArray held_;
    // Sector layout: the stream (or the mini stream) first, then the mini
    // table, the master table, the allocation table and the directory.
    std::uint32_t data_ = 0, mini_ = 0, difat_ = 0, fat_ = 0;
};

} // namespace qvn
