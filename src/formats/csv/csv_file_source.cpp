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
// its bytes XOR the stop byte is zero. Every byte passed over is ORed into
// seen, so that its high bit tells whether the file is plain ASCII.
qsizetype nextStop(const uchar* s, qsizetype i, qsizetype end, std::uint64_t& seen) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    while (i + 8 <= end) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        if (hasZero(w ^ (ones * '"')) | hasZero(w ^ (ones * '\r')) | hasZero(w ^ (ones * '\n')))
            break;
        seen |= w;
        i += 8;
    }
    for (; i < end && !isStop(s[i]); ++i) seen |= s[i];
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
        // Mapped with its pages entered at once: the whole file is read
        // anyway, and one call is cheaper than a fault per page.
        void* p = mmap(nullptr, std::size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                       file.handle(), 0);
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
    const bool bom = all.startsWith("\xEF\xBB\xBF");
    const qsizetype from = bom ? 3 : 0;
    cut(from);
    lfOnly_ = File_Has_LF_Only(all.sliced(from));
    if (!bom && utf8_) utf8_ = Detect_CSV_Encoding(all).utf8;
    if (bom) utf8_ = true;
}

void Csv_File_Source::cut(qsizetype from) {
    spans_.clear();
    nextSpan_ = 0;
    unfinished_ = 0;
    const auto* s = reinterpret_cast<const uchar*>(data_);
    std::uint64_t seen = 0;
    std::int32_t line = 0; // line ends passed so far
    qsizetype i = from;
    while (i < size_) {
        const qsizetype begin = i;
        const std::int32_t first = line + 1;
        bool quoted = false;
        for (;;) {
            i = nextStop(s, i, size_, seen);
            if (i >= size_) {
                // The file ended inside a quoted field: nothing of this record counts.
                if (quoted)
                    unfinished_ = first;
                else
                    spans_.push_back({begin, size_, first, line + 1, true});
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
            ++line;
            if (quoted) continue;
            // A CR that is the last byte ends its line the way the end of the file would.
            spans_.push_back({begin, lineEnd, first, line, c == '\r' && i >= size_});
            break;
        }
    }
    // Any byte above 127: the file may be UTF-8, which start() then checks.
    utf8_ = (seen & 0x8080808080808080ull) != 0;
}

bool Csv_File_Source::next(Source_Record& record) {
    if (nextSpan_ >= spans_.size()) return false;
    const Span& sp = spans_[nextSpan_++];
    record.bytes = QByteArrayView(data_ + sp.begin, sp.end - sp.begin);
    record.isText = false;
    record.text.clear();
    record.firstLine = sp.firstLine;
    record.lastLine = sp.lastLine;
    record.ranIntoEnd = sp.ranIntoEnd;
    return true;
}

} // namespace qvn
