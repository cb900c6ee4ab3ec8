#include "formats/csv/csv_file_source.h"

#include "formats/csv/csv_tokens.h"
#include "services/huge_pages.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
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

// What the reader needs to know of a block as a whole: whether it holds an
// odd number of double quotes, a byte above 127, a zero byte, and how many CR
// and LF bytes (at least as many as the records that end in it).
struct Block_Scan {
    bool oddQuotes = false;
    bool highBytes = false;
    bool zeros = false;
    qsizetype lineEnds = 0;
};

Block_Scan scanBlock(const char* s, qsizetype n) {
    std::uint64_t quotes = 0;
    std::uint64_t ends = 0;
    unsigned high = 0;
    bool zeros = false;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixty-four bytes at a time: one count of the quotes' bits per round.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto mask = [](__m128i m) { return std::uint64_t(unsigned(_mm_movemask_epi8(m))); };
    auto lineEnd = [&](__m128i v) {
        return mask(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    };
    const __m128i zero = _mm_setzero_si128();
    __m128i any = _mm_setzero_si128();
    __m128i nul = _mm_setzero_si128();
    for (; i + 64 <= n; i += 64) {
        const auto* p = reinterpret_cast<const __m128i*>(s + i);
        const __m128i a = _mm_loadu_si128(p);
        const __m128i b = _mm_loadu_si128(p + 1);
        const __m128i c = _mm_loadu_si128(p + 2);
        const __m128i d = _mm_loadu_si128(p + 3);
        const std::uint64_t bits =
            mask(_mm_cmpeq_epi8(a, quote)) | mask(_mm_cmpeq_epi8(b, quote)) << 16 |
            mask(_mm_cmpeq_epi8(c, quote)) << 32 | mask(_mm_cmpeq_epi8(d, quote)) << 48;
        quotes += std::uint64_t(__builtin_popcountll(bits));
        const std::uint64_t breaks =
            lineEnd(a) | lineEnd(b) << 16 | lineEnd(c) << 32 | lineEnd(d) << 48;
        ends += std::uint64_t(__builtin_popcountll(breaks));
        any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
        nul = _mm_or_si128(
            nul, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero)),
                              _mm_or_si128(_mm_cmpeq_epi8(c, zero), _mm_cmpeq_epi8(d, zero))));
    }
    high = unsigned(_mm_movemask_epi8(any));
    zeros = _mm_movemask_epi8(nul) != 0;
#endif
    for (; i < n; ++i) {
        quotes += s[i] == '"';
        ends += s[i] == '\r' || s[i] == '\n';
        high |= uchar(s[i]) & 0x80u;
        zeros = zeros || s[i] == 0;
    }
    return {(quotes & 1) != 0, high != 0, zeros, qsizetype(ends)};
}

// Where a record stands in its cut, for bytes that may hold zero bytes: inside
// double quotes or not, whether it holds a zero byte at all (no text holds
// one: bytes of the record were zeroed, so it is left out as damaged), and
// whether a run of Csv_File_Source::kZeroRun zero bytes was met in it (a
// block that may have taken line ends with it: the next line end ends the
// record whatever the quotes say). The reader and the cuts of its pieces go
// by the same rules, so that both cut a file at the same places.
struct Record_Walk {
    bool quoted = false;
    bool damaged = false;
    bool zeroed = false;
    int run = 0; // zero bytes in a row just before, up to kZeroRun

    void zeroByte() {
        zeroed = true;
        if (run < Csv_File_Source::kZeroRun && ++run == Csv_File_Source::kZeroRun) damaged = true;
    }
    // A double quote: it opens or closes a quoted stretch while the record
    // is not damaged.
    void quote() {
        run = 0;
        if (!damaged) quoted = !quoted;
    }
    // True when a CR or LF here ends the record.
    bool endsAtLineEnd() {
        run = 0;
        return !quoted || damaged;
    }
};

// The next stop at or after i: a quote, CR or LF, or with zeros also a zero
// byte. Bytes passed over end a run of zero bytes.
qsizetype nextStop(const uchar* s, qsizetype i, qsizetype size, bool zeros, Record_Walk& walk) {
    if (!zeros) return Next_Record_Stop(s, i, size);
    const qsizetype at = Next_Record_Or_Zero_Stop(s, i, size);
    if (at > i) walk.run = 0;
    return at;
}

// The end of the first count records of s[0, size), which starts where a
// record starts: just after the line end of the last of them, or size when
// fewer end there. zeros: the bytes may hold zero bytes.
qsizetype afterRecords(const uchar* s, qsizetype size, qsizetype count, bool zeros) {
    Record_Walk walk;
    qsizetype records = 0;
    for (qsizetype i = 0;;) {
        i = nextStop(s, i, size, zeros, walk);
        if (i >= size) return size;
        const uchar c = s[i++];
        if (c == 0) {
            walk.zeroByte();
            continue;
        }
        if (c == '"') {
            walk.quote();
            continue;
        }
        if (c == '\r' && i < size && s[i] == '\n') ++i;
        if (!walk.endsAtLineEnd()) continue;
        walk = {};
        if (++records == count) return i;
    }
}

// A read buffer of the usual size: a block, and room before it for the
// start of a record that the block before cut off. It is a huge page: read
// buffers are filled as soon as they are taken.
constexpr qsizetype kPooled = 2 * Csv_File_Source::kBlock;
static_assert(kPooled % qsizetype(kHugePage) == 0);
// Pieces read ahead of the ones taken.
constexpr std::size_t kAhead = 4;

// Room for a record longer than a read buffer, filled by the read at once:
// in huge pages where the system has them, or a record as long as the
// longest one read costs a fault for every few KB of it.
std::shared_ptr<char> oneOff(qsizetype size) {
    std::shared_ptr<char> room(new char[std::size_t(size)], std::default_delete<char[]>());
    Advise_Huge_Pages(room.get(), std::size_t(size));
    return room;
}

} // namespace

Csv_Piece_Cut Cut_Csv_Piece(const Csv_Piece& piece, std::vector<Source_Record>& out) {
    Csv_Piece_Cut result;
    const auto* s = reinterpret_cast<const uchar*>(piece.data);
    const qsizetype size = piece.size;
    const bool atFileEnd = piece.end == Csv_Piece::End::File;
    const bool zeros = piece.mayHoldZeros;
    long line = 0; // line ends passed so far
    for (qsizetype pos = 0; pos < size;) {
        const long first = line + 1;
        qsizetype i = pos;
        Record_Walk walk;
        for (;;) {
            i = nextStop(s, i, size, zeros, walk);
            if (i >= size) {
                // The bytes ended inside the record.
                const bool open = walk.quoted && !walk.damaged;
                if (piece.end == Csv_Piece::End::Too_Long) {
                    // It grew past the longest record the read takes.
                    result.tooLong = first;
                } else if (atFileEnd && piece.zeroTail && (!open || line + 1 == first)) {
                    // The zero bytes that end the file begin inside it: its
                    // end may be lost, whatever it holds. A quote left open
                    // over several lines is a missing quote, as without them.
                    Source_Record& rec = out.emplace_back();
                    rec.bytes = QByteArrayView(piece.data + pos, i - pos);
                    rec.ranIntoEnd = true;
                    rec.zeros = Source_Record::Zeros::Cut_Off;
                    rec.firstLine = first;
                    rec.lastLine = line + 1;
                } else if (open) {
                    // A quote that never closed: nothing of this record counts.
                    result.unfinished = first;
                } else if (!atFileEnd) {
                    // No record is that long.
                    result.endedEarly = true;
                } else {
                    Source_Record& rec = out.emplace_back();
                    rec.bytes = QByteArrayView(piece.data + pos, i - pos);
                    rec.ranIntoEnd = true;
                    if (walk.zeroed) rec.zeros = Source_Record::Zeros::Damaged;
                    rec.firstLine = first;
                    rec.lastLine = line + 1; // the line the end of the file cut off
                }
                result.lines = line;
                return result;
            }
            const uchar c = s[i];
            if (c == 0) {
                walk.zeroByte();
                ++i;
                continue;
            }
            if (c == '"') {
                walk.quote();
                ++i;
                continue;
            }
            const qsizetype lineEnd = i;
            ++i;
            if (c == '\r' && i < size && s[i] == '\n') ++i;
            ++line;
            if (!walk.endsAtLineEnd()) continue;
            Source_Record& rec = out.emplace_back();
            rec.bytes = QByteArrayView(piece.data + pos, lineEnd - pos);
            // A CR that is the last byte of the file ends its line the way
            // the end of the file would; a CR LF there does not.
            rec.ranIntoEnd = c == '\r' && lineEnd + 1 == size && atFileEnd;
            if (walk.zeroed) rec.zeros = Source_Record::Zeros::Damaged;
            rec.firstLine = first;
            rec.lastLine = line;
            pos = i;
            break;
        }
    }
    result.lines = line;
    return result;
}

// Read buffers of the usual size that no record uses any more, ready for the
// next block. It outlives the source while records still hold its buffers.
struct Csv_File_Source::Pool {
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() {
        for (char* p : spare) Unmap_Huge_Pages(p, std::size_t(kPooled));
    }
    std::mutex lock;
    std::vector<char*> spare;
};

struct Csv_File_Source::Reader {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Csv_Piece> ready; // read and not taken yet
    bool finished = false;       // the last piece is among them (or taken)
    bool stop = false;
    bool unbounded = false; // no thread to read with: the calling thread reads it all at once
    // What stopped the read-ahead (a failed allocation, say); the taker
    // throws it again, so that it ends the read as on the reading thread.
    std::exception_ptr failure;
    std::thread thread;
};

std::shared_ptr<char> Csv_File_Source::room(qsizetype size) {
    if (size > kPooled) return oneOff(size);
    char* buffer = nullptr;
    {
        std::lock_guard<std::mutex> guard(pool_->lock);
        if (!pool_->spare.empty()) {
            buffer = pool_->spare.back();
            pool_->spare.pop_back();
        }
    }
    if (!buffer) buffer = static_cast<char*>(Map_Huge_Pages(std::size_t(kPooled)));
    // The last record to let go of the buffer hands it back, on whatever thread.
    auto handBack = [pool = pool_](char* p) {
        std::lock_guard<std::mutex> guard(pool->lock);
        try {
            pool->spare.push_back(p);
        } catch (...) {
            Unmap_Huge_Pages(p, std::size_t(kPooled));
        }
    };
    return std::shared_ptr<char>(buffer, handBack); // hands back itself should this throw
}

Csv_File_Source::Csv_File_Source() = default;

Csv_File_Source::Csv_File_Source(const QByteArray& bytes) {
    QByteArray text = bytes;
    if (const int order = utf16_byte_order(bytes); order != 0) {
        // As UTF-8 after its byte-order mark.
        text = QByteArray("\xEF\xBB\xBF");
        Utf16_To_Utf8(order == 2).feed(QByteArrayView(bytes).sliced(2), true, text);
    }
    const auto held = std::make_shared<const QByteArray>(text);
    Csv_Encoding_Scan enc;
    enc.feed(*held);
    LF_Only_Scan lf;
    const Csv_Encoding e = enc.result();
    lf.feed(QByteArrayView(*held).sliced(e.bomBytes));
    utf8_ = e.utf8;
    lfOnly_ = lf.result();
    whole_ = std::make_unique<Csv_Piece>();
    whole_->hold = std::shared_ptr<const char>(held, held->constData());
    whole_->data = held->constData() + e.bomBytes;
    whole_->size = held->size() - e.bomBytes;
    whole_->utf8 = e.utf8;
    whole_->end = Csv_Piece::End::File;
    whole_->mayHoldZeros = true;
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

bool Csv_File_Source::open(std::shared_ptr<const platform::Input_File> input) {
    if (reader_ || whole_) return false;
    file_.setFile(std::move(input));
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    // The zero bytes that end the file are never read; in UTF-16 its last
    // code unit may end in a zero byte (its high byte in little-endian order).
    const std::shared_ptr<const platform::Input_File>& in = file_.file();
    end_ = in->zeroTail();
    char head[2];
    if (in->readAt(0, head, 2) == 2 && end_ % 2 != 0 && utf16_byte_order(QByteArrayView(head, 2)))
        end_ = std::min(end_ + 1, in->size());
    // The line-end style, decided within the first lines of most files.
    LF_Only_Scan lf;
    QByteArray piece(kBlock, Qt::Uninitialized);
    int bom = 0;
    bool bigEndian = false;
    std::unique_ptr<Utf16_To_Utf8> utf16;
    QByteArray decoded;
    qint64 scanned = 0;
    for (bool first = true; !lf.decided(); first = false) {
        const qint64 n = readFile(piece.data(), kBlock);
        if (n < 0) return false;
        if (n == 0) break;
        QByteArrayView got(piece.constData(), qsizetype(n));
        if (first && got.startsWith("\xEF\xBB\xBF")) {
            bom = 3;
            got = got.sliced(bom);
        } else if (const int order = first ? utf16_byte_order(got) : 0; order != 0) {
            bom = 2;
            bigEndian = order == 2;
            utf16 = std::make_unique<Utf16_To_Utf8>(bigEndian);
            got = got.sliced(bom);
        }
        if (utf16) {
            decoded.clear();
            utf16->feed(got, false, decoded);
            got = decoded;
        }
        lf.feed(got);
        // Without a line end so far, the first record is longer than any the
        // read takes: the read stops there, before the style could matter to
        // a record, so the rest of the file (zero bytes that a crash left, say)
        // need not be looked through.
        scanned += got.size();
        if (!lf.sawLineEnd() && scanned > maxRecord_) break;
    }
    lfOnly_ = lf.result();
    if (!file_.seek(bom)) return false;
    // A UTF-16 file is read as UTF-8, by a decoder of its own.
    if (bom == 2) utf16_ = std::make_unique<Utf16_To_Utf8>(bigEndian);
    // A byte-order mark settles the encoding at once; else the blocks do.
    utf8_ = bom > 0;
    pool_ = std::make_shared<Pool>();
    reader_ = std::make_unique<Reader>();
    try {
        reader_->thread = std::thread([this, settled = bom > 0] {
            try {
                readAhead(settled);
            } catch (...) {
                {
                    std::lock_guard<std::mutex> guard(reader_->lock);
                    reader_->failure = std::current_exception();
                    reader_->finished = true;
                }
                reader_->changed.notify_all();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had (the address space may have no room for its
        // stack): this thread reads the file itself, all of it now. Memory
        // that runs out meanwhile ends the read as on the reading thread.
        reader_->unbounded = true;
        readAhead(bom > 0);
    }
    return true;
}

void Csv_File_Source::readAhead(bool settled) {
    Csv_Encoding_Scan encoding; // the bytes read so far, until settled
    bool utf8 = settled;
    qint64 readSoFar = file_.pos();
    // The piece being gathered: buffer[0, have) from the start of a record on,
    // with an odd number of quotes or not.
    std::shared_ptr<char> buffer;
    qsizetype capacity = 0;
    qsizetype have = 0;
    bool odd = false;
    // Once a block held a zero byte, the cut goes byte by byte, and walk is
    // where it stands at buffer[have]; crEnd: buffer[have - 1] is a CR that
    // ended a record, whose LF may come next.
    bool holdsZeros = false; // buffer[0, have) may hold a zero byte
    Record_Walk walk;
    bool crEnd = false;
    const bool zeroTail = end_ < file_.size();

    auto handFrom = [&](qsizetype from, qsizetype size, Csv_Piece::End end, bool endedEarly) {
        Csv_Piece piece;
        piece.hold = buffer;
        piece.data = buffer ? buffer.get() + from : nullptr;
        piece.size = size;
        piece.utf8 = utf8;
        piece.end = end;
        piece.endedEarly = endedEarly;
        piece.mayHoldZeros = holdsZeros;
        piece.zeroTail = end == Csv_Piece::End::File && !endedEarly && zeroTail;
        std::unique_lock<std::mutex> guard(reader_->lock);
        reader_->changed.wait(guard, [&] {
            return reader_->stop || reader_->unbounded || reader_->ready.size() < kAhead;
        });
        if (reader_->stop) return false;
        reader_->ready.push_back(std::move(piece));
        if (end != Csv_Piece::End::Record) reader_->finished = true;
        guard.unlock();
        reader_->changed.notify_all();
        return true;
    };
    auto hand = [&](qsizetype size, Csv_Piece::End end, bool endedEarly) {
        return handFrom(0, size, end, endedEarly);
    };
    // The whole records of buffer[0, cut). Records are mapped a piece at a
    // time, and what a record costs beyond its bytes is far more than the
    // bytes of a short one: a block of very many records goes in several
    // pieces, so that the pieces in hand take room in proportion to the
    // bytes whatever the records are.
    auto handRecords = [&](qsizetype cut, bool many) {
        qsizetype from = 0;
        while (many) {
            const qsizetype to =
                from + afterRecords(reinterpret_cast<const uchar*>(buffer.get() + from), cut - from,
                                    kPieceRecords, holdsZeros);
            if (to >= cut) break;
            if (!handFrom(from, to - from, Csv_Piece::End::Record, false)) return false;
            from = to;
        }
        return handFrom(from, cut - from, Csv_Piece::End::Record, false);
    };

    const qint64 start = readSoFar;
    for (;;) {
        qint64 n = -1;
        Block_Scan scan;
        bool broken = false; // the read cannot go on where it was
        // Memory that runs out here ends the read, with its own message, as it
        // does in every reader: the taker throws it again.
        if (!buffer) {
            buffer = room(kPooled);
            capacity = kPooled;
            have = 0;
        } else if (have + kBlock > capacity) {
            // A record longer than the room: as much room again, so that
            // its copies cost in proportion to its length.
            const qsizetype grown =
                std::min(std::max(2 * have, have + kBlock), maxRecord_ + 2 * kBlock);
            std::shared_ptr<char> bigger = oneOff(grown);
            std::memcpy(bigger.get(), buffer.get(), std::size_t(have));
            buffer = std::move(bigger);
            capacity = grown;
        }
        n = utf16_ ? readUtf16(buffer.get() + have, readSoFar)
                   : readFile(buffer.get() + have, kBlock);
        if (n > 0) scan = scanBlock(buffer.get() + have, qsizetype(n));
        // Plain ASCII changes nothing of the encoding scan once it has
        // seen the start of the file.
        if (n > 0 && !settled &&
            (readSoFar == start || scan.highBytes || scan.zeros || encoding.midRun())) {
            const QByteArrayView fresh(buffer.get() + have, qsizetype(n));
            encoding.feed(fresh);
            if (encoding.highBytes()) {
                // The first bytes above 127: the rest of the file decides,
                // read ahead with a scan of its own (the bytes before
                // were all plain ASCII).
                Csv_Encoding_Scan ahead = encoding;
                if (!ahead.decided()) {
                    const qint64 at = file_.pos();
                    const std::unique_ptr<char[]> more(new char[std::size_t(kBlock)]);
                    for (;;) {
                        const qint64 m = readFile(more.get(), kBlock);
                        if (m <= 0) break;
                        ahead.feed(QByteArrayView(more.get(), qsizetype(m)));
                        if (ahead.decided()) break;
                    }
                    broken = !file_.seek(at);
                }
                settled = true;
                utf8 = ahead.result(zeroTail).utf8;
            }
        }
        if (n <= 0) {
            // The end of the file, or where its zero tail begins; short of
            // that, or a failed read: the file was cut short meanwhile.
            hand(have, Csv_Piece::End::File, n < 0 || readSoFar < end_);
            return;
        }
        if (!utf16_) readSoFar += n;
        const qsizetype before = have;
        have += qsizetype(n);

        char* s = buffer.get();
        qsizetype cut = 0;
        bool oddAfter = false; // quotes after i
        holdsZeros = holdsZeros || scan.zeros;
        if (!scan.zeros && !walk.damaged) {
            // The last line end outside quotes: the piece ends after it.
            // Quotes before position i are odd when the whole is and those
            // from i on are not, or the other way round. A CR as the last
            // byte may yet be followed by an LF.
            odd = odd != scan.oddQuotes;
            // Only a CR or LF of the block, or a CR that ended the block
            // before, can end a record here.
            const bool mayCut = scan.lineEnds > 0 || (before > 0 && s[before - 1] == '\r');
            for (qsizetype i = have - 1; mayCut && i >= std::max<qsizetype>(before - 1, 0); --i) {
                const char c = s[i];
                if (c == '"') {
                    oddAfter = !oddAfter;
                } else if ((c == '\n' || (c == '\r' && i + 1 < have)) && odd == oddAfter) {
                    cut = i + 1;
                    break;
                }
            }
            walk = {};
            walk.quoted = cut > 0 ? oddAfter : odd;
            crEnd = s[have - 1] == '\r' && !walk.quoted;
        } else {
            // Byte by byte, as the pieces are cut. Zero bytes past the run
            // that made a record damaged are dropped: they change nothing.
            qsizetype w = before, r = before;
            if (crEnd) {
                if (s[r] == '\n') ++r, ++w;
                cut = w;
            }
            crEnd = false;
            for (; r < have; ++r) {
                const char c = s[r];
                if (c == 0) {
                    if (walk.run == kZeroRun) continue;
                    s[w++] = c;
                    walk.zeroByte();
                    continue;
                }
                s[w++] = c;
                if (c == '"') {
                    walk.quote();
                    continue;
                }
                if (c != '\r' && c != '\n') {
                    walk.run = 0;
                    continue;
                }
                const bool ends = walk.endsAtLineEnd();
                if (c == '\r' && r + 1 == have) {
                    if (ends) walk = {};
                    crEnd = ends;
                    continue;
                }
                if (c == '\r' && s[r + 1] == '\n') s[w++] = s[++r];
                if (ends) {
                    walk = {};
                    cut = w;
                }
            }
            have = w;
            odd = oddAfter = walk.quoted;
        }
        if (cut > 0) {
            // The rest starts the next piece.
            const qsizetype rest = have - cut;
            // No room for what follows ends the read as memory that runs out
            // anywhere else does.
            std::shared_ptr<char> next = room(std::max(kPooled, rest + kBlock));
            std::memcpy(next.get(), s + cut, std::size_t(rest));
            if (!handRecords(cut, scan.lineEnds > kPieceRecords)) return;
            holdsZeros = holdsZeros && std::memchr(next.get(), 0, std::size_t(rest)) != nullptr;
            buffer = std::move(next);
            capacity = std::max(kPooled, rest + kBlock);
            have = rest;
            odd = oddAfter;
        } else if (have > maxRecord_) {
            hand(have, Csv_Piece::End::Too_Long, false);
            return;
        }
        if (broken) {
            hand(have, Csv_Piece::End::File, true);
            return;
        }
    }
}

qint64 Csv_File_Source::readFile(char* data, qint64 n) {
    return file_.read(data, std::clamp<qint64>(end_ - file_.pos(), 0, n));
}

qint64 Csv_File_Source::readUtf16(char* out, qint64& readSoFar) {
    // Two bytes of UTF-16 give at most three of UTF-8 (a pair of units four),
    // and a unit or a pair cut off before adds at most four more.
    constexpr qsizetype kRaw = (kBlock - 8) / 3 * 2;
    if (!utf16Raw_) utf16Raw_.reset(new char[std::size_t(kRaw)]);
    QByteArray& text = utf16Text_;
    for (;;) {
        const qint64 n = readFile(utf16Raw_.get(), kRaw);
        if (n < 0) return -1;
        readSoFar += n;
        text.clear();
        if (n == 0 && utf16Ended_) return 0;
        utf16Ended_ = n == 0;
        utf16_->feed(QByteArrayView(utf16Raw_.get(), qsizetype(n)), n == 0, text);
        if (!text.isEmpty() || n == 0) break;
    }
    std::memcpy(out, text.constData(), std::size_t(text.size()));
    return text.size();
}

bool Csv_File_Source::nextPiece(Csv_Piece& piece) {
    if (whole_) {
        if (done_) return false;
        // In pieces of at most kPieceRecords records, as a file's blocks are.
        const auto* s = reinterpret_cast<const uchar*>(whole_->data);
        const qsizetype to = wholeAt_ + afterRecords(s + wholeAt_, whole_->size - wholeAt_,
                                                     kPieceRecords, whole_->mayHoldZeros);
        piece = *whole_;
        piece.data = whole_->data + wholeAt_;
        piece.size = to - wholeAt_;
        done_ = to >= whole_->size;
        if (!done_) piece.end = Csv_Piece::End::Record;
        wholeAt_ = to;
        return true;
    }
    if (!reader_) return false;
    std::unique_lock<std::mutex> guard(reader_->lock);
    reader_->changed.wait(guard, [&] { return !reader_->ready.empty() || reader_->finished; });
    if (reader_->failure) std::rethrow_exception(reader_->failure);
    if (reader_->ready.empty()) return false;
    piece = std::move(reader_->ready.front());
    reader_->ready.pop_front();
    guard.unlock();
    reader_->changed.notify_all();
    utf8_ = piece.utf8;
    return true;
}

bool Csv_File_Source::next(Source_Record& record) {
    while (at_ >= cut_.size()) {
        if (piece_.end != Csv_Piece::End::Record) return false; // the last piece is done
        lineBase_ += pieceLines_;
        pieceLines_ = 0;
        cut_.clear();
        at_ = 0;
        Csv_Piece piece;
        if (!nextPiece(piece)) {
            piece_.end = Csv_Piece::End::File;
            return false;
        }
        piece_ = std::move(piece);
        const Csv_Piece_Cut c = Cut_Csv_Piece(piece_, cut_);
        pieceLines_ = c.lines;
        if (c.unfinished > 0) unfinished_ = lineBase_ + c.unfinished;
        if (c.tooLong > 0) tooLong_ = lineBase_ + c.tooLong;
        if (c.endedEarly || piece_.endedEarly) endedEarly_ = true;
    }
    const Source_Record& rec = cut_[at_++];
    record.bytes = rec.bytes;
    record.keep = piece_.hold;
    record.isText = false;
    record.text.clear();
    record.firstLine = lineBase_ + rec.firstLine;
    record.lastLine = lineBase_ + rec.lastLine;
    record.ranIntoEnd = rec.ranIntoEnd;
    record.zeros = rec.zeros;
    return true;
}

} // namespace qvn
