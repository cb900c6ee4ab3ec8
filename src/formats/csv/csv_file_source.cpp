#include "formats/csv/csv_file_source.h"

#include "formats/csv/csv_tokens.h"

#include <QFile>

#include <cstdint>
#include <cstring>

#include <sys/mman.h>

namespace qvn {

namespace {

// Bytes that matter to the record scan: the double quote, CR and LF.
bool isStop(uchar c) {
    return c == '"' || c == '\r' || c == '\n';
}

// The first position at or after i (before end) that holds a stop byte, or
// end. Eight bytes are tested at a time: a word holds a stop byte when one of
// its bytes XOR the stop byte is zero.
qsizetype nextStop(const uchar* s, qsizetype i, qsizetype end) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    while (i + 8 <= end) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        if (hasZero(w ^ (ones * '"')) | hasZero(w ^ (ones * '\r')) | hasZero(w ^ (ones * '\n')))
            break;
        i += 8;
    }
    while (i < end && !isStop(s[i])) ++i;
    return i;
}

} // namespace

Csv_File_Source::Csv_File_Source(const QByteArray& bytes) : held_(bytes) {
    data_ = held_.constData();
    size_ = held_.size();
    start();
}

Csv_File_Source::~Csv_File_Source() {
    if (mapped_) munmap(mapped_, std::size_t(size_));
}

bool Csv_File_Source::open(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    if (size > 0 && file.handle() >= 0) {
        // Mapped rather than copied: the records are cut from the file's
        // pages where they lie, by several threads at once.
        void* p = mmap(nullptr, std::size_t(size), PROT_READ, MAP_PRIVATE, file.handle(), 0);
        if (p != MAP_FAILED) {
            mapped_ = p;
            data_ = static_cast<const char*>(p);
            size_ = qsizetype(size);
        }
    }
    if (!mapped_) {
        // Not a plain file (or not mappable): read it whole.
        held_ = file.readAll();
        if (file.error() != QFileDevice::NoError) return false;
        data_ = held_.constData();
        size_ = held_.size();
    }
    start();
    return true;
}

void Csv_File_Source::start() {
    const QByteArrayView all(data_, size_);
    const Csv_Encoding enc = Detect_CSV_Encoding(all);
    utf8_ = enc.utf8;
    pos_ = enc.bomBytes;
    lfOnly_ = File_Has_LF_Only(all.sliced(pos_));
    line_ = 0;
    unfinished_ = 0;
}

bool Csv_File_Source::next(Source_Record& record) {
    if (pos_ >= size_) return false;
    const auto* s = reinterpret_cast<const uchar*>(data_);
    const qsizetype begin = pos_;
    const long first = line_ + 1;
    bool quoted = false;
    qsizetype i = pos_;
    for (;;) {
        i = nextStop(s, i, size_);
        if (i >= size_) {
            if (quoted) {
                // The file ended inside a quoted field: nothing of this record counts.
                unfinished_ = first;
                pos_ = size_;
                return false;
            }
            record.bytes = QByteArrayView(data_ + begin, i - begin);
            record.ranIntoEnd = true;
            record.lastLine = line_ + 1; // the line the end of the file cut off
            break;
        }
        const uchar c = s[i];
        if (c == '"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        const qsizetype lineEnd = i;
        ++i;
        if (c == '\r' && i < size_ && s[i] == '\n') ++i;
        ++line_;
        if (quoted) continue;
        record.bytes = QByteArrayView(data_ + begin, lineEnd - begin);
        // A CR that is the last byte ends its line the way the end of the file would.
        record.ranIntoEnd = c == '\r' && i >= size_;
        record.lastLine = line_;
        break;
    }
    pos_ = i;
    record.isText = false;
    record.text.clear();
    record.firstLine = first;
    return true;
}

} // namespace qvn
