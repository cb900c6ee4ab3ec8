#include "formats/csv/csv_file_source.h"

#include "formats/csv/csv_tokens.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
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

// A read buffer of the usual size: a block, and room before it for the start
// of a record that the block before cut off.
constexpr qsizetype kPooled = 2 * Csv_File_Source::kBlock;

std::shared_ptr<char> oneOff(qsizetype size) {
    return std::shared_ptr<char>(new char[std::size_t(size)], std::default_delete<char[]>());
}

} // namespace

// Read buffers of the usual size that no record uses any more, ready for the
// next block. It outlives the source while records still hold its buffers.
struct Csv_File_Source::Pool {
    std::mutex lock;
    std::vector<std::unique_ptr<char[]>> spare;
};

// A block as the reader thread hands it over.
struct Csv_File_Source::Block {
    std::shared_ptr<char> buffer; // the bytes from kBlock on
    qsizetype size = 0;           // 0 at the end of the file
    bool failed = false;          // a read error, or the read cannot go on
    bool settles = false;         // the encoding is settled from this block on
    bool utf8 = false;
};

struct Csv_File_Source::Reader {
    std::mutex lock;
    std::condition_variable changed;
    std::unique_ptr<Block> ready; // the next block, once read
    bool stop = false;
    std::thread thread;
};

std::shared_ptr<char> Csv_File_Source::room(qsizetype size) {
    if (size > kPooled) return oneOff(size);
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

Csv_File_Source::Csv_File_Source() = default;

Csv_File_Source::Csv_File_Source(const QByteArray& bytes) {
    const auto held = std::make_shared<const QByteArray>(bytes);
    block_ = std::shared_ptr<const char>(held, held->constData());
    data_ = held->constData();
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

Csv_File_Source::~Csv_File_Source() {
    if (!reader_ || !reader_->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(reader_->lock);
        reader_->stop = true;
    }
    reader_->changed.notify_all();
    reader_->thread.join();
}

bool Csv_File_Source::open(const QString& path) {
    if (reader_) return false;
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
    if (!file_.seek(bom)) return false;
    // A byte-order mark settles the encoding at once; else the blocks do.
    utf8_ = bom > 0;
    atEof_ = false;
    readSoFar_ = bom;
    pool_ = std::make_shared<Pool>();
    reader_ = std::make_unique<Reader>();
    try {
        reader_->thread = std::thread([this, settled = bom > 0] { readAhead(settled); });
    } catch (const std::system_error&) {
        return false; // no thread to read with
    }
    return true;
}

void Csv_File_Source::readAhead(bool settled) {
    Csv_Encoding_Scan encoding; // the bytes read so far, until settled
    bool broken = false;
    for (;;) {
        auto block = std::make_unique<Block>();
        try {
            if (broken) {
                block->failed = true;
            } else {
                block->buffer = room(kPooled);
                const qint64 n = file_.read(block->buffer.get() + kBlock, kBlock);
                block->failed = n < 0;
                block->size = n > 0 ? qsizetype(n) : 0;
            }
            if (!settled && block->size > 0) {
                encoding.feed(QByteArrayView(block->buffer.get() + kBlock, block->size));
                if (encoding.highBytes()) {
                    // The first bytes above 127: the rest of the file decides,
                    // read ahead with a scan of its own (the bytes before
                    // were all plain ASCII).
                    Csv_Encoding_Scan ahead = encoding;
                    if (!ahead.decided()) {
                        const qint64 at = file_.pos();
                        const std::unique_ptr<char[]> piece(new char[std::size_t(kBlock)]);
                        for (;;) {
                            const qint64 n = file_.read(piece.get(), kBlock);
                            if (n <= 0) break;
                            ahead.feed(QByteArrayView(piece.get(), qsizetype(n)));
                            if (ahead.decided()) break;
                        }
                        // The read cannot go on where it was: it ends after this block.
                        broken = !file_.seek(at);
                    }
                    settled = true;
                    block->settles = true;
                    block->utf8 = ahead.result().utf8;
                }
            }
        } catch (const std::bad_alloc&) {
            block = std::make_unique<Block>();
            block->failed = true;
        }
        const bool end = block->size == 0;
        {
            std::unique_lock<std::mutex> guard(reader_->lock);
            reader_->changed.wait(guard, [&] { return reader_->stop || !reader_->ready; });
            if (reader_->stop) return;
            reader_->ready = std::move(block);
        }
        reader_->changed.notify_all();
        if (end) return;
    }
}

Csv_File_Source::Block Csv_File_Source::take() {
    std::unique_ptr<Block> block = std::move(pending_);
    if (!block) {
        std::unique_lock<std::mutex> guard(reader_->lock);
        reader_->changed.wait(guard, [&] { return reader_->ready != nullptr; });
        block = std::move(reader_->ready);
        guard.unlock();
        reader_->changed.notify_all();
    }
    // From here on the records are read as the block says.
    if (block->settles) utf8_ = block->utf8;
    return std::move(*block);
}

bool Csv_File_Source::fill(qsizetype keepFrom) {
    if (atEof_) return false;
    const qsizetype tail = size_ - keepFrom;
    tooLong_ = tail > kMaxRecord;
    if (tooLong_) return false;
    Block got = take();
    if (got.size == 0) {
        atEof_ = true;
        // Less than the file held when it was opened, or a failed read: the
        // file was cut short meanwhile.
        if (got.failed || readSoFar_ < sizeAtOpen_) endedEarly_ = true;
        return false;
    }
    readSoFar_ += got.size;
    if (tail <= kBlock) {
        // The start of the record goes in the room before the block.
        char* at = got.buffer.get() + (kBlock - tail);
        if (tail > 0) std::memcpy(at, data_ + keepFrom, std::size_t(tail));
        block_ = std::move(got.buffer);
        data_ = at;
        size_ = tail + got.size;
        return true;
    }
    // A record longer than a block: as many bytes again as it holds so far
    // are joined to it (up to the longest record), so that its copies cost in
    // proportion to its length.
    std::vector<Block> more;
    qsizetype added = got.size;
    more.push_back(std::move(got));
    while (added < tail && tail + added <= kMaxRecord) {
        Block b = take();
        if (b.size == 0) {
            // The end, for the next fill.
            pending_ = std::make_unique<Block>(std::move(b));
            break;
        }
        readSoFar_ += b.size;
        added += b.size;
        more.push_back(std::move(b));
    }
    std::shared_ptr<char> joined = oneOff(tail + added);
    std::memcpy(joined.get(), data_ + keepFrom, std::size_t(tail));
    qsizetype at = tail;
    for (const Block& b : more) {
        std::memcpy(joined.get() + at, b.buffer.get() + kBlock, std::size_t(b.size));
        at += b.size;
    }
    block_ = std::move(joined);
    data_ = block_.get();
    size_ = at;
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
        const auto* s = reinterpret_cast<const uchar*>(data_);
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
        // A CR at the end of the bytes read so far: the next byte decides
        // whether it is a CR LF.
        if (c == '\r' && i + 1 >= size && more()) continue;
        const qsizetype lineEnd = i;
        ++i;
        if (c == '\r' && i < size && s[i] == '\n') ++i;
        ++line_;
        if (quoted) continue;
        record.bytes = QByteArrayView(data_ + begin, lineEnd - begin);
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
