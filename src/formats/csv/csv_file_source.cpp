#include "formats/csv/csv_file_source.h"

#include "formats/csv/csv_tokens.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

Csv_File_Source::Csv_File_Source(const QByteArray& bytes) : block_(bytes) {
    Csv_Encoding_Scan enc;
    enc.feed(bytes);
    LF_Only_Scan lf;
    const Csv_Encoding e = enc.result();
    lf.feed(QByteArrayView(bytes).sliced(e.bomBytes));
    utf8_ = e.utf8;
    lfOnly_ = lf.result();
    pos_ = e.bomBytes;
}

bool Csv_File_Source::open(const QString& path) {
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    sizeAtOpen_ = file_.size();
    // First pass: the encoding and the line-end style, each decided as soon
    // as it can be.
    Csv_Encoding_Scan enc;
    LF_Only_Scan lf;
    QByteArray piece(kBlock, Qt::Uninitialized);
    bool first = true;
    int bom = 0;
    for (;;) {
        const qint64 n = file_.read(piece.data(), kBlock);
        if (n < 0) return false;
        if (n == 0) break;
        const QByteArrayView got(piece.constData(), qsizetype(n));
        enc.feed(got);
        if (first) bom = enc.result().bomBytes;
        if (!lf.decided()) lf.feed(got.sliced(first ? bom : 0));
        first = false;
        if (enc.decided() && lf.decided()) break;
    }
    const Csv_Encoding e = enc.result();
    utf8_ = e.utf8;
    lfOnly_ = lf.result();
    if (!file_.seek(e.bomBytes)) return false;
    fromFile_ = true;
    atEof_ = false;
    readSoFar_ = e.bomBytes;
    block_.clear();
    pos_ = 0;
    return true;
}

bool Csv_File_Source::fill(qsizetype keepFrom) {
    if (atEof_) return false;
    const qsizetype tail = block_.size() - keepFrom;
    tooLong_ = tail > kMaxRecord;
    if (tooLong_) return false;
    QByteArray next(tail + kBlock, Qt::Uninitialized);
    if (tail > 0) std::memcpy(next.data(), block_.constData() + keepFrom, std::size_t(tail));
    const qint64 n = file_.read(next.data() + tail, kBlock);
    if (n <= 0) {
        atEof_ = true;
        // Less than the file held when it was opened, or a failed read: the
        // file was cut short meanwhile.
        if (n < 0 || readSoFar_ < sizeAtOpen_) endedEarly_ = true;
        return false;
    }
    readSoFar_ += n;
    next.resize(tail + qsizetype(n));
    block_ = std::move(next);
    return true;
}

bool Csv_File_Source::next(Source_Record& record) {
    if (pos_ >= block_.size() && !fill(pos_)) return false;
    const long first = line_ + 1;
    qsizetype begin = pos_;
    qsizetype i = pos_;
    bool quoted = false;
    // More bytes of the file for the record being cut: positions move with it.
    auto more = [&] {
        if (!fill(begin)) return false;
        i -= begin;
        begin = 0;
        return true;
    };
    for (;;) {
        const auto* s = reinterpret_cast<const uchar*>(block_.constData());
        const qsizetype size = block_.size();
        i = nextStop(s, i, size);
        if (i >= size) {
            if (more()) continue;
            if (tooLong_) {
                // No record is that long: a quote that never closes, or no text.
                if (quoted)
                    unfinished_ = first;
                else
                    endedEarly_ = true;
                pos_ = block_.size();
                return false;
            }
            if (quoted) {
                // The file ended inside a quoted field: nothing of this record counts.
                unfinished_ = first;
                pos_ = size;
                return false;
            }
            record.bytes = QByteArrayView(block_.constData() + begin, i - begin);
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
        // A CR at the end of the bytes read so far: the next byte decides
        // whether it is a CR LF.
        if (c == '\r' && i + 1 >= size && more()) continue;
        const qsizetype lineEnd = i;
        ++i;
        if (c == '\r' && i < size && s[i] == '\n') ++i;
        ++line_;
        if (quoted) continue;
        record.bytes = QByteArrayView(block_.constData() + begin, lineEnd - begin);
        // A CR that is the last byte ends its line the way the end of the file would.
        record.ranIntoEnd = c == '\r' && i >= size;
        record.lastLine = line_;
        break;
    }
    pos_ = i;
    record.keep = block_;
    record.isText = false;
    record.text.clear();
    record.firstLine = first;
    return true;
}

} // namespace qvn
