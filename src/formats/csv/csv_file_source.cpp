#include "formats/csv/csv_file_source.h"

#include "formats/csv/csv_tokens.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvn {

namespace {

// Bytes that matter to the record scan: the double quote, CR and LF.
bool isStop(uchar c) {
    return c == '"' || c == '\r' || c == '\n';
}

// The first position at or after i (before end) that holds a stop byte, or
// end. Most bytes are none, so they are tested many at a time: sixteen with
// SSE2, else eight in a word (a word holds a stop byte when one of its bytes
// XOR the stop byte is zero).
qsizetype nextStop(const uchar* s, qsizetype i, qsizetype end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hit = _mm_or_si128(
            _mm_cmpeq_epi8(v, quote), _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        const int m = _mm_movemask_epi8(hit);
        if (m != 0) return i + __builtin_ctz(unsigned(m));
        i += 16;
    }
#else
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
#endif
    while (i < end && !isStop(s[i])) ++i;
    return i;
}

// The usual size of a read buffer: a block and the start of a record that
// the block before cut off.
constexpr qsizetype kPooled = 2 * Csv_File_Source::kBlock;

} // namespace

// Read buffers of the usual size that no record uses any more, ready for the
// next block. It outlives the source while records still hold its buffers.
struct Csv_File_Source::Pool {
    std::mutex lock;
    std::vector<std::unique_ptr<char[]>> spare;
};

std::shared_ptr<char> Csv_File_Source::room(qsizetype size) {
    if (size > kPooled)
        return std::shared_ptr<char>(new char[std::size_t(size)], std::default_delete<char[]>());
    if (!pool_) pool_ = std::make_shared<Pool>();
    std::unique_ptr<char[]> buffer;
    {
        std::lock_guard<std::mutex> guard(pool_->lock);
        if (!pool_->spare.empty()) {
            buffer = std::move(pool_->spare.back());
            pool_->spare.pop_back();
        }
    }
    if (!buffer) buffer.reset(new char[std::size_t(kPooled)]);
    // The last record to let go of the buffer hands it back, on whatever thread.
    return std::shared_ptr<char>(buffer.release(), [pool = pool_](char* p) {
        std::lock_guard<std::mutex> guard(pool->lock);
        try {
            pool->spare.emplace_back(p);
        } catch (...) {
            delete[] p;
        }
    });
}

Csv_File_Source::Csv_File_Source(const QByteArray& bytes) {
    const auto held = std::make_shared<const QByteArray>(bytes);
    block_ = std::shared_ptr<const char>(held, held->constData());
    size_ = held->size();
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
    // The line-end style, decided within the first lines of most files.
    LF_Only_Scan lf;
    QByteArray piece(kBlock, Qt::Uninitialized);
    int bom = 0;
    for (bool first = true; !lf.decided(); first = false) {
        const qint64 n = file_.read(piece.data(), kBlock);
        if (n < 0) return false;
        if (n == 0) break;
        QByteArrayView got(piece.constData(), qsizetype(n));
        if (first && got.startsWith("\xEF\xBB\xBF")) {
            bom = 3;
            got = got.sliced(bom);
        }
        lf.feed(got);
    }
    lfOnly_ = lf.result();
    // A byte-order mark settles the encoding at once; else the blocks do.
    utf8_ = bom > 0;
    settled_ = bom > 0;
    encoding_ = Csv_Encoding_Scan();
    if (!file_.seek(bom)) return false;
    fromFile_ = true;
    atEof_ = false;
    readSoFar_ = bom;
    block_.reset();
    size_ = 0;
    pos_ = 0;
    return true;
}

void Csv_File_Source::settle(QByteArrayView fresh) {
    encoding_.feed(fresh);
    if (!encoding_.highBytes()) return;
    // The first bytes above 127: the rest of the file decides, read ahead
    // with a scan of its own (the bytes before were all plain ASCII).
    Csv_Encoding_Scan ahead = encoding_;
    if (!ahead.decided()) {
        const std::unique_ptr<char[]> piece(new char[std::size_t(kBlock)]);
        for (;;) {
            const qint64 n = file_.read(piece.get(), kBlock);
            if (n <= 0) break;
            ahead.feed(QByteArrayView(piece.get(), qsizetype(n)));
            if (ahead.decided()) break;
        }
        if (!file_.seek(readSoFar_)) {
            // The read cannot go on where it was.
            atEof_ = true;
            endedEarly_ = true;
        }
    }
    utf8_ = ahead.result().utf8;
    settled_ = true;
    encoding_ = Csv_Encoding_Scan();
}

bool Csv_File_Source::fill(qsizetype keepFrom) {
    if (atEof_) return false;
    const qsizetype tail = size_ - keepFrom;
    tooLong_ = tail > kMaxRecord;
    if (tooLong_) return false;
    std::shared_ptr<char> next = room(tail + kBlock);
    if (tail > 0) std::memcpy(next.get(), block_.get() + keepFrom, std::size_t(tail));
    const qint64 n = file_.read(next.get() + tail, kBlock);
    if (n <= 0) {
        atEof_ = true;
        // Less than the file held when it was opened, or a failed read: the
        // file was cut short meanwhile.
        if (n < 0 || readSoFar_ < sizeAtOpen_) endedEarly_ = true;
        return false;
    }
    readSoFar_ += n;
    size_ = tail + qsizetype(n);
    block_ = std::move(next);
    if (!settled_) settle(QByteArrayView(block_.get() + tail, qsizetype(n)));
    return true;
}

bool Csv_File_Source::next(Source_Record& record) {
    if (pos_ >= size_) {
        // The last record ended right at the end of the bytes read so far:
        // the next one starts the new block.
        if (!fill(pos_)) return false;
        pos_ = 0;
    }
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
        const auto* s = reinterpret_cast<const uchar*>(block_.get());
        const qsizetype size = size_;
        i = nextStop(s, i, size);
        if (i >= size) {
            if (more()) continue;
            if (tooLong_) {
                // No record is that long: a quote that never closes, or no text.
                if (quoted)
                    unfinished_ = first;
                else
                    endedEarly_ = true;
                pos_ = size_;
                return false;
            }
            if (quoted) {
                // The file ended inside a quoted field: nothing of this record counts.
                unfinished_ = first;
                pos_ = size;
                return false;
            }
            record.bytes = QByteArrayView(block_.get() + begin, i - begin);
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
        record.bytes = QByteArrayView(block_.get() + begin, lineEnd - begin);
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
