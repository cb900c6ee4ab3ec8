#include "formats/csv/csv_tokens.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvn {

namespace {

// One field as the cut leaves it: a stretch of the record, or a text that had
// to be rebuilt from pieces (own).
template <class Ch> struct Piece {
    qsizetype begin = 0;
    qsizetype end = 0;
    std::basic_string<Ch> own;
    bool rebuilt = false;
};

// Cuts fields off the front of a record by position: nothing of the record
// is copied unless a field's text has to be rebuilt, so a record of any
// length is cut in one pass.
template <class Ch> class Cutter {
public:
    Cutter(const Ch* s, qsizetype n) : s_(s), end_(n) {}

    bool atEnd() const { return pos_ >= end_; }
    Ch front() const { return s_[pos_]; }
    qsizetype pos() const { return pos_; }
    qsizetype end() const { return end_; }
    // Takes the comma at the front.
    void skip() {
        ++pos_;
        comma_ = true;
    }
    // True when the last field taken ended with its comma (so an empty field
    // follows when nothing else does).
    bool afterComma() const { return comma_; }

    // The first unquoted field.
    Piece<Ch> nextField() {
        Piece<Ch> f;
        if (atEnd()) return f;
        const qsizetype comma = find(Ch(','), pos_, end_);
        comma_ = comma >= 0;
        if (comma < 0) {
            trim(pos_, end_, f.begin, f.end);
            pos_ = end_;
            return f;
        }
        trim(pos_, comma, f.begin, f.end);
        trim(comma + 1, end_, pos_, end_);
        return f;
    }

    // The first field, which begins with a double quote: its content.
    Piece<Ch> nextQuotedField() {
        Piece<Ch> f;
        if (atEnd() || s_[pos_] != Ch('"')) return f;
        comma_ = false;
        const qsizetype wb = pos_ + 1; // w: the text after the opening quote
        const qsizetype len = end_ - wb;
        if (len == 0) {
            pos_ = end_;
            f.begin = f.end = end_;
            return f;
        }
        auto w = [&](qsizetype oneBased) { return s_[wb + oneBased - 1]; };
        // The first double quote at or after a 1-based position of w, 0 when none.
        auto quoteFrom = [&](qsizetype from) -> qsizetype {
            const qsizetype at = find(Ch('"'), wb + from - 1, end_);
            return at < 0 ? 0 : at - wb + 1;
        };
        // The closing quote: a quote followed by another one is a doubled
        // quote and the search goes on after the pair. A search that ran off
        // the end looks at the first character of w once more; a second run
        // off the end would only repeat the first, so it counts as no closing quote.
        qsizetype p = quoteFrom(1);
        bool wrapped = false;
        while (p < len) {
            if (w(p + 1) != Ch('"')) break;
            if (p == 0) {
                if (wrapped) break;
                wrapped = true;
            }
            p = quoteFrom(p + 2);
        }
        if (p == 0) {
            setSpan(f, wb, end_);
            pos_ = end_;
            return f;
        }
        const qsizetype content = wb + p - 1; // end of the text before the closing quote
        qsizetype rb, re;
        trim(wb + p, end_, rb, re);
        const qsizetype comma = find(Ch(','), rb, re);
        comma_ = comma >= 0;
        if (comma == rb && comma >= 0) {
            setSpan(f, wb, content);
            pos_ = rb + 1;
            end_ = re;
        } else if (comma < 0) {
            // The last field: what the closing quote ends, blanks after the
            // quote not counted.
            qsizetype we = end_;
            while (we > wb && s_[we - 1] == Ch(' ')) --we;
            setSpan(f, wb, we - wb >= 2 ? we - 1 : wb);
            pos_ = end_;
        } else {
            // Text between the closing quote and the comma: kept up to its
            // last double quote, which stands for the quote before it.
            const qsizetype tb = rb, te = comma;
            trim(comma + 1, re, pos_, end_);
            qsizetype q = -1;
            for (qsizetype i = te - 1; i >= tb; --i) {
                if (s_[i] == Ch('"')) {
                    q = i;
                    break;
                }
            }
            if (q < 0) {
                setSpan(f, wb, content);
            } else {
                f.rebuilt = true;
                f.own.assign(s_ + wb, s_ + content);
                f.own.push_back(Ch('"'));
                f.own.append(s_ + tb, s_ + q);
                collapse(f.own);
            }
        }
        return f;
    }

    // The text of a piece.
    const Ch* data(const Piece<Ch>& f) const { return f.rebuilt ? f.own.data() : s_ + f.begin; }
    qsizetype size(const Piece<Ch>& f) const {
        return f.rebuilt ? qsizetype(f.own.size()) : f.end - f.begin;
    }

private:
    qsizetype find(Ch c, qsizetype from, qsizetype to) const {
        if (from >= to) return -1;
        if constexpr (sizeof(Ch) == 1) {
            const void* at = std::memchr(s_ + from, c, std::size_t(to - from));
            return at ? static_cast<const Ch*>(at) - s_ : -1;
        } else {
            for (qsizetype i = from; i < to; ++i)
                if (s_[i] == c) return i;
            return -1;
        }
    }
    void trim(qsizetype b, qsizetype e, qsizetype& ob, qsizetype& oe) const {
        while (b < e && s_[b] == Ch(' ')) ++b;
        while (e > b && s_[e - 1] == Ch(' ')) --e;
        ob = b;
        oe = e;
    }
    // A stretch of the record as the field, its doubled quotes made single.
    void setSpan(Piece<Ch>& f, qsizetype b, qsizetype e) const {
        for (qsizetype i = b; i + 1 < e; ++i) {
            if (s_[i] == Ch('"') && s_[i + 1] == Ch('"')) {
                f.rebuilt = true;
                f.own.assign(s_ + b, s_ + e);
                collapse(f.own);
                return;
            }
        }
        f.begin = b;
        f.end = e;
    }
    static void collapse(std::basic_string<Ch>& t) {
        std::size_t o = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[o++] = t[i];
            if (t[i] == Ch('"') && i + 1 < t.size() && t[i + 1] == Ch('"')) ++i;
        }
        t.resize(o);
    }

    const Ch* s_;
    qsizetype pos_ = 0;
    qsizetype end_;
    bool comma_ = false;
};

// Cuts a whole record; empty fields before a stored field are filled in.
// columns, when given, receives the number of fields with the empty ones at
// the end counted (at least maxFields when the cut stopped there).
template <class Ch, class Out>
std::size_t splitRecord(const Ch* s, qsizetype n, int maxFields, std::vector<Out>& out,
                        int* columns) {
    Cutter<Ch> cut(s, n);
    std::size_t index = 0;
    std::size_t used = 0; // entries of out that hold this record's fields
    while (!cut.atEnd() && index < std::size_t(maxFields)) {
        const Ch c = cut.front();
        if (c == Ch(',')) {
            cut.skip();
            ++index;
            continue;
        }
        Piece<Ch> f;
        if (c == Ch('"')) {
            f = cut.nextQuotedField();
        } else {
            f = cut.nextField();
        }
        if (out.size() < index + 1) out.resize(index + 1);
        for (; used < index; ++used) { // empty fields before this one
            out[used].begin = out[used].end = 0;
            out[used].rebuilt = false;
        }
        Out& o = out[index];
        o.begin = f.begin;
        o.end = f.end;
        o.rebuilt = f.rebuilt;
        if (f.rebuilt) o.own = std::move(f.own);
        used = ++index;
    }
    if (columns) *columns = int(index) + (cut.atEnd() && cut.afterComma() ? 1 : 0);
    return used;
}

QString toText(const QStringView line, const Piece<char16_t>& f) {
    if (f.rebuilt)
        return QString(reinterpret_cast<const QChar*>(f.own.data()), qsizetype(f.own.size()));
    return line.mid(f.begin, f.end - f.begin).toString();
}

// True when a byte above 127 occurs. The words of a block are ORed in a loop
// without an exit, which the compiler can widen.
bool hasHighByte(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    const char* d = bytes.data();
    constexpr qsizetype kBlock = 4096;
    qsizetype i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        std::uint64_t any = 0;
        for (qsizetype j = 0; j < kBlock; j += 8) {
            std::uint64_t w;
            std::memcpy(&w, d + i + j, 8);
            any |= w;
        }
        if (any & 0x8080808080808080ull) return true;
    }
    for (; i < n; ++i)
        if (uchar(d[i]) >= 0x80) return true;
    return false;
}

// Bytes that matter to where a record ends.
bool isStop(uchar c) {
    return c == '"' || c == '\r' || c == '\n';
}

const char16_t* units(QStringView v) {
    return reinterpret_cast<const char16_t*>(v.utf16());
}

} // namespace

// Most bytes are none of them, so they are tested many at a time: sixteen
// with SSE2, else eight in a word (a word holds a stop byte when one of its
// bytes XOR the stop byte is zero).
qsizetype Next_Record_Stop(const uchar* s, qsizetype i, qsizetype end) {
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

qsizetype Next_Record_Or_Zero_Stop(const uchar* s, qsizetype i, qsizetype end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, zero)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        const int m = _mm_movemask_epi8(hit);
        if (m != 0) return i + __builtin_ctz(unsigned(m));
        i += 16;
    }
#endif
    while (i < end && s[i] != 0 && !isStop(s[i])) ++i;
    return i;
}

void LF_Only_Scan::feed(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    const auto* s = reinterpret_cast<const uchar*>(bytes.data());
    qsizetype i = 0;
    if (skipNext_ && n > 0) {
        skipNext_ = false;
        if (bytes[0] == '\n' && !quoted_ && ++crlf_ > 5) {
            decided_ = true;
            return;
        }
        i = 1;
    }
    for (; i < n && !decided_; ++i) {
        i = Next_Record_Stop(s, i, n);
        if (i >= n) break;
        const char c = bytes[i];
        if (c != '"') sawLineEnd_ = true;
        if (c == '"') {
            quoted_ = !quoted_;
        } else if (c == '\n') {
            if (!quoted_) decided_ = result_ = true;
        } else if (c == '\r') {
            ++i; // the byte after a CR is consumed without a look at anything else
            if (i >= n)
                skipNext_ = true;
            else if (bytes[i] == '\n' && !quoted_ && ++crlf_ > 5)
                decided_ = true;
        }
    }
}

bool File_Has_LF_Only(QByteArrayView bytes) {
    LF_Only_Scan scan;
    scan.feed(bytes);
    return scan.result();
}

int Count_Quotes(QStringView text) {
    return int(text.count(u'"'));
}

QStringList CSV_Split_Line(QStringView line, int maxFields, int* columns) {
    std::vector<Piece<char16_t>> pieces;
    const std::size_t n = splitRecord(units(line), line.size(), maxFields, pieces, columns);
    QStringList fields;
    fields.reserve(qsizetype(n));
    for (std::size_t k = 0; k < n; ++k) fields << toText(line, pieces[k]);
    return fields;
}

QString CSV_Next_Field(QString& line) {
    Cutter<char16_t> cut(units(line), line.size());
    const Piece<char16_t> f = cut.nextField();
    const QString field = toText(line, f);
    line = line.mid(cut.pos(), cut.end() - cut.pos());
    return field;
}

QString CSV_Next_Quoted_Field(QString& line) {
    Cutter<char16_t> cut(units(line), line.size());
    if (cut.atEnd() || cut.front() != u'"') return {};
    const Piece<char16_t> f = cut.nextQuotedField();
    const QString field = toText(line, f);
    line = line.mid(cut.pos(), cut.end() - cut.pos());
    return field;
}

int Split_Record_Bytes(QByteArrayView record, int maxFields, std::vector<Byte_Field>& fields,
                       int* columns) {
    return int(splitRecord(record.data(), record.size(), maxFields, fields, columns));
}

Csv_Encoding Detect_CSV_Encoding(QByteArrayView bytes) {
    Csv_Encoding_Scan scan;
    scan.feed(bytes);
    return scan.result();
}

void Csv_Encoding_Scan::feed(QByteArrayView bytes) {
    if (invalid_ || bytes.isEmpty()) return;
    if (seen_ == 0 && bytes.size() >= 3 && uchar(bytes[0]) == 0xEF && uchar(bytes[1]) == 0xBB &&
        uchar(bytes[2]) == 0xBF)
        bom_ = true;
    seen_ += bytes.size();
    if (bom_) return;
    if (!midRun() && !std::memchr(bytes.data(), 0, std::size_t(bytes.size()))) return take(bytes);
    // Zero bytes wait until their run is known: a short one is text, a long
    // one is left out with the start of a character before it and the rest
    // of one after it.
    QByteArray text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == 0) {
            if (run_ < kCsvZeroRun && ++run_ == kCsvZeroRun) {
                take(text);
                text.clear();
                if (invalid_) return;
                carry_.clear();
                skip_ = 3;
            }
            continue;
        }
        if (run_ < kCsvZeroRun) text.append(qsizetype(run_), '\0');
        run_ = 0;
        if (skip_ > 0 && (uchar(c) & 0xC0) == 0x80) {
            --skip_;
            continue;
        }
        skip_ = 0;
        text.append(c);
    }
    take(text);
}

void Csv_Encoding_Scan::take(QByteArrayView bytes) {
    if (invalid_ || bytes.isEmpty()) return;
    if (!high_ && carry_.isEmpty()) {
        if (!hasHighByte(bytes)) return;
        high_ = true;
    }
    // A sequence cut off at the end of a piece is checked with the next one.
    QByteArray joined;
    QByteArrayView all = bytes;
    if (!carry_.isEmpty()) {
        joined = carry_ + bytes.toByteArray();
        all = joined;
    }
    qsizetype cut = all.size();
    for (qsizetype back = 1; back <= 3 && back <= all.size(); ++back) {
        const uchar c = uchar(all[all.size() - back]);
        if ((c & 0xC0) == 0x80) continue; // a continuation byte: look further back
        const int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (need > back) cut = all.size() - back;
        break;
    }
    if (!all.first(cut).isValidUtf8()) invalid_ = true;
    carry_ = all.sliced(cut).toByteArray();
}

Csv_Encoding Csv_Encoding_Scan::result(bool cutEnd) const {
    Csv_Encoding e;
    if (bom_) {
        e.utf8 = true;
        e.bomBytes = 3;
        return e;
    }
    e.utf8 = high_ && !invalid_ && (carry_.isEmpty() || cutEnd);
    return e;
}

} // namespace qvn
