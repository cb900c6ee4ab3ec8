#include "formats/gpx/utf8_tags.h"

#include "formats/gpx/ansi_codec.h"

#include "document/poi_store.h"
#include "services/codepage.h"
#include "services/transcoder.h"
#include "services/user_io.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvn {

namespace {

constexpr qsizetype kChunk = qsizetype(1) << 20;

bool isXmlChar(char32_t c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c >= 0xD800 && c < 0xE000) return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// The length of the entity or character reference that starts at text[i]
// (an "&"), or 0 when none does. Only the five XML entities count, and
// references to characters XML allows.
qsizetype entityLength(QStringView text, qsizetype i) {
    const qsizetype n = text.size();
    static constexpr const char16_t* kNames[] = {u"&amp;", u"&lt;", u"&gt;", u"&apos;", u"&quot;"};
    for (const char16_t* name : kNames) {
        const QStringView v(name);
        if (text.mid(i).startsWith(v)) return v.size();
    }
    if (i + 2 >= n || text[i + 1] != u'#') return 0;
    qsizetype k = i + 2;
    const bool hex = text[k] == u'x';
    if (hex) ++k;
    const qsizetype digits = k;
    char32_t code = 0;
    while (k < n && k - digits < 8) {
        const char16_t c = text[k].unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            break;
        code = code * (hex ? 16 : 10) + char32_t(d);
        ++k;
    }
    if (k == digits || k >= n || text[k] != u';' || !isXmlChar(code)) return 0;
    return k + 1 - i;
}

// indexOf for the short tags the scanner looks for: the first character is
// found by the vectorised character search, the rest compared in place.
qsizetype tagIndex(QStringView hay, QStringView needle, qsizetype from = 0) {
    const qsizetype m = needle.size();
    const qsizetype n = hay.size();
    if (m == 0) return from <= n ? from : -1;
    const char16_t* h = hay.utf16();
    const char16_t* t = needle.utf16();
    for (qsizetype i = from; i + m <= n; ++i) {
        i = find_char16(h, i, n - m + 1, t[0]);
        if (i < 0) return -1;
        qsizetype k = 1;
        while (k < m && h[i + k] == t[k]) ++k;
        if (k == m) return i;
    }
    return -1;
}

char* putUtf8(char* p, char32_t c) {
    if (c < 0x80) {
        *p++ = char(c);
    } else if (c < 0x800) {
        *p++ = char(0xC0 | (c >> 6));
        *p++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = char(0xE0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    } else {
        *p++ = char(0xF0 | (c >> 18));
        *p++ = char(0x80 | ((c >> 12) & 0x3F));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    }
    return p;
}

// Decodes UTF-8 bytes into out (room for n units). A byte that starts no
// well-formed sequence (a stray continuation byte, an overlong form, a
// surrogate, a sequence cut short) is taken as Windows-1252 on its own: files
// that declare no encoding but were written in the ANSI code page keep their
// accented letters. Returns the end of what was written.
char16_t* decodeUtf8OrAnsi(const unsigned char* s, qsizetype n, char16_t* out) {
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            *out++ = c;
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        char32_t least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
            least = 0x10000;
        }
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char b = s[i + k];
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        ok = ok && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp < 0xE000);
        if (!ok) {
            *out++ = cp1252ToUnicode(c);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            *out++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *out++ = char16_t(cp);
        }
        i += len;
    }
    return out;
}

template <std::size_t N> char* put(char* p, const char (&lit)[N]) {
    std::memcpy(p, lit, N - 1);
    return p + (N - 1);
}

} // namespace

qsizetype find_byte(const char* s, qsizetype from, qsizetype end, char c) {
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(c);
    while (i + 16 <= end) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(x, v));
        if (mask != 0) return i + __builtin_ctz(unsigned(mask));
        i += 16;
    }
#endif
    for (; i < end; ++i)
        if (s[i] == c) return i;
    return -1;
}

qsizetype find_char16(const char16_t* s, qsizetype from, qsizetype end, char16_t c) {
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi16(short(c));
    while (i + 8 <= end) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(x, v));
        if (mask != 0) return i + (__builtin_ctz(unsigned(mask)) >> 1);
        i += 8;
    }
#endif
    for (; i < end; ++i)
        if (s[i] == c) return i;
    return -1;
}

// ---- LineReader ----

LineReader::LineReader(Split split) : split_(split) {}
LineReader::~LineReader() = default;

bool LineReader::open(std::shared_ptr<const platform::Input_File> input) {
    file_.setFile(std::move(input));
    buf_.clear();
    pos_ = end_ = 0;
    base_ = 0;
    failed_ = false;
    inCdata_ = false;
    transcoded_ = false;
    zeroTail_ = false;
    damaged_ = 0;
    mayCover_ = valueLost_ = false;
    if (!file_.open(QIODevice::ReadOnly)) {
        eof_ = true;
        size_ = limit_ = 0;
        return false;
    }
    // The zero bytes that end the file (a crash, or a copy that set the size
    // first) are no text: they are neither read nor converted.
    const qint64 fileSize = file_.size();
    const qint64 tail = file_.file()->zeroTail();
    const int order = utf16_byte_order(file_.peek(2));
    if (order != 0) {
        // UTF-16 files are rare and small next to the GPX files of devices;
        // read as UTF-8 in memory, they go through the one scan every reader
        // is built on. The text is converted piece by piece, never held whole
        // as UTF-16 text besides the file. Its zero tail begins inside the
        // code unit of its last character when that unit's other byte is zero
        // (a UTF-16LE ">" is 3E 00): the text ends with that unit.
        // A last byte that is half a code unit is no zero tail, even when it
        // is zero (the high byte of a UTF-16BE character cut off).
        qint64 end = std::min(fileSize, (tail + 1) & ~qint64(1));
        if (fileSize - end < 2) end = fileSize;
        file_.read(2);
        Utf16_To_Utf8 decoder(order == 2);
        QByteArray utf8;
        bool failed = false;
        // Zero code units inside the text are no text either: a run of them
        // is kept only as long as it takes to tell a page of zeros from a few
        // (passZeros), so a file of many zeros costs no text of their size.
        constexpr qsizetype kZerosKept = 4096;
        qsizetype zeros = 0; // the zero bytes that end utf8
        for (qint64 at = 2; at < end;) {
            const QByteArray piece = file_.read(std::min(kChunk, end - at));
            if (piece.isEmpty()) {
                failed = file_.failed();
                break;
            }
            at += piece.size();
            const qsizetype from = utf8.size();
            decoder.feed(piece, false, utf8);
            if (find_byte(utf8.constData(), from, utf8.size(), 0) < 0) {
                if (utf8.size() > from) zeros = 0;
                continue;
            }
            char* b = utf8.data();
            qsizetype w = from;
            for (qsizetype r = from; r < utf8.size(); ++r) {
                if (b[r] != 0) {
                    zeros = 0;
                    b[w++] = b[r];
                } else if (zeros++ < kZerosKept) {
                    b[w++] = 0;
                }
            }
            utf8.truncate(w);
        }
        decoder.feed({}, true, utf8);
        setData(utf8);
        failed_ = failed;
        transcoded_ = true;
        zeroTail_ = end < fileSize;
        return true;
    }
    size_ = limit_ = tail;
    zeroTail_ = tail < fileSize;
    eof_ = false;
    buf_.resize(kChunk);
    return true;
}

void LineReader::setData(const QByteArray& bytes) {
    file_.close();
    buf_ = bytes;
    pos_ = 0;
    end_ = bytes.size();
    base_ = 0;
    size_ = limit_ = bytes.size();
    eof_ = true;
    failed_ = false;
    inCdata_ = false;
    transcoded_ = false;
    zeroTail_ = false;
    damaged_ = 0;
    mayCover_ = valueLost_ = false;
}

// Moves the unread bytes to the front and reads more behind them. False when
// nothing more could be read.
bool LineReader::fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        const qsizetype left = end_ - pos_;
        if (left > 0) std::memmove(buf_.data(), buf_.constData() + pos_, std::size_t(left));
        base_ += pos_;
        end_ = left;
        pos_ = 0;
    }
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2); // one line longer than the buffer
    const qint64 want = std::min<qint64>(buf_.size() - end_, limit_ - (base_ + end_));
    const qint64 got = want > 0 ? file_.read(buf_.data() + end_, want) : 0;
    if (got <= 0) {
        if (got < 0) failed_ = true;
        eof_ = true;
        file_.close();
        return false;
    }
    end_ += qsizetype(got);
    return true;
}

bool LineReader::atEnd() {
    if (pos_ < end_) return false;
    return !fill() || pos_ >= end_;
}

namespace {
// Bytes that the line scan stops at.
enum : unsigned char { kStopEnd = 1, kStopTag = 2, kStopAmp = 4, kStopB = 8, kStopZero = 16 };
struct StopTable {
    unsigned char lines[256] = {};
    unsigned char tags[256] = {};
    constexpr StopTable() {
        for (unsigned char* t : {lines, tags}) {
            t[unsigned('\r')] = kStopEnd;
            t[unsigned('\n')] = kStopEnd;
            t[unsigned('&')] = kStopAmp;
            t[unsigned('B')] = kStopB;
            t[0] = kStopZero;
        }
        tags[unsigned('>')] = kStopTag;
    }
};
constexpr StopTable kStops;

// The first position from i on (before end) where the line scan must look:
// a zero byte, a CR, a LF, an "&", the ">" of a "><" pair or of a ">" before
// a blank or a tab (when splitting at tags), the "<" of a "<B" or, when cut is
// not 0, the "<" of a "<" followed by cut; end when there is none. Sixteen
// bytes at a time where the CPU allows; the tail byte by byte through the
// table (which also stops at a lone ">", a "B" and, with a cut, every "<",
// which the caller then passes over).
qsizetype scanStops(const unsigned char* b, qsizetype i, qsizetype end, bool tags,
                    unsigned char cut) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), amp = _mm_set1_epi8('&');
    const __m128i gt = _mm_set1_epi8(tags ? '>' : '\r'), lt = _mm_set1_epi8('<');
    const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
    const __m128i bee = _mm_set1_epi8('B'), zero = _mm_setzero_si128();
    const __m128i second = _mm_set1_epi8(char(cut != 0 ? cut : 'B'));
    while (i + 17 <= end) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1));
        const __m128i single =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)),
                         _mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, zero)));
        const __m128i after = _mm_or_si128(_mm_cmpeq_epi8(next, bee), _mm_cmpeq_epi8(next, second));
        const __m128i afterGt =
            _mm_or_si128(_mm_cmpeq_epi8(next, lt),
                         _mm_or_si128(_mm_cmpeq_epi8(next, blank), _mm_cmpeq_epi8(next, tab)));
        const __m128i pairs = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(x, gt), afterGt),
                                           _mm_and_si128(_mm_cmpeq_epi8(x, lt), after));
        const int mask = _mm_movemask_epi8(_mm_or_si128(single, pairs));
        if (mask != 0) return i + __builtin_ctz(unsigned(mask));
        i += 16;
    }
#endif
    const unsigned char* table = tags ? kStops.tags : kStops.lines;
    if (cut != 0)
        while (i < end && !table[b[i]] && b[i] != '<') ++i;
    else
        while (i < end && !table[b[i]]) ++i;
    return i;
}

// Whether the bytes [from, to) end inside a tag: 1 when their last "<" or ">"
// is a "<" that starts a tag (a name, the "?" of a declaration or the "/" of
// an end tag; not the "<!" of a comment or CDATA section), 0 when it is a ">"
// or such another "<", -1 when they hold neither.
int endsInsideTag(const unsigned char* b, qsizetype from, qsizetype to) {
    for (qsizetype k = to - 1; k >= from; --k) {
        if (b[k] == '>') return 0;
        if (b[k] != '<') continue;
        if (k + 1 >= to) return 1;
        const unsigned char c = b[k + 1];
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
                       c == '?' || c == '/' || c >= 0x80
                   ? 1
                   : 0;
    }
    return -1;
}

bool xmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first character of a tag after its "<": a name, the "/" of an end tag or
// the "?" of a declaration (not the "!" of a comment or CDATA section).
bool tagStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c == '?' ||
           c == '/' || c >= 0x80;
}

// Brings the white space inside the tags of a line into the plain form: a run
// of blanks, tabs and line ends becomes one blank, none is kept next to "=",
// before ">" or "/>", or at the end of the line. Quoted values and CDATA
// sections are passed over; inCdata says whether the line starts inside a
// CDATA section and is left saying whether it ends inside one. Without out,
// the line is only looked at: true as soon as something would change. With
// out, the tidied line is appended to it.
bool tidyTags(const char* p, qsizetype n, bool& inCdata, QByteArray* out) {
    auto copy = [&](qsizetype from, qsizetype to) {
        if (out && to > from) out->append(p + from, to - from);
    };
    qsizetype i = 0;
    while (i < n) {
        if (inCdata) {
            qsizetype k = i;
            while ((k = find_byte(p, k, n, ']')) >= 0 &&
                   !(k + 2 < n && p[k + 1] == ']' && p[k + 2] == '>'))
                ++k;
            if (k < 0) {
                copy(i, n);
                return false;
            }
            copy(i, k + 3);
            i = k + 3;
            inCdata = false;
            continue;
        }
        const qsizetype lt = find_byte(p, i, n, '<');
        if (lt < 0) {
            copy(i, n);
            return false;
        }
        copy(i, lt + 1);
        i = lt + 1;
        if (n - i >= 8 && std::memcmp(p + i, "![CDATA[", 8) == 0) {
            copy(i, i + 8);
            i += 8;
            inCdata = true;
            continue;
        }
        if (i >= n || !tagStart(static_cast<unsigned char>(p[i]))) continue;
        // The tag, up to its ">".
        char quote = 0;
        qsizetype from = i; // not yet copied
        while (i < n) {
            const char c = p[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
                ++i;
                continue;
            }
            if (c == '>') {
                ++i;
                break;
            }
            if (c == '\'') {
                // A value in apostrophes is written in double quotes, a double
                // quote inside it as "&quot;", so that every attribute reads
                // in the one form, whatever quotes its neighbours have.
                const qsizetype close = find_byte(p, i + 1, n, '\'');
                if (close >= 0) {
                    if (!out) return true;
                    copy(from, i);
                    out->append('"');
                    for (qsizetype k = i + 1; k < close; ++k) {
                        if (p[k] == '"')
                            out->append("&quot;");
                        else
                            out->append(p[k]);
                    }
                    out->append('"');
                    i = from = close + 1;
                    continue;
                }
            }
            if (c == '"' || c == '\'') {
                quote = c;
                ++i;
                continue;
            }
            if (!xmlBlank(c)) {
                ++i;
                continue;
            }
            qsizetype e = i;
            while (e < n && xmlBlank(p[e])) ++e;
            const bool drop = p[i - 1] == '=' || e == n || p[e] == '=' || p[e] == '>' ||
                              (p[e] == '/' && e + 1 < n && p[e + 1] == '>');
            if (drop || e > i + 1 || c != ' ') {
                if (!out) return true;
                copy(from, i);
                if (!drop) out->append(' ');
                from = e;
            }
            i = e;
        }
        copy(from, i);
    }
    return false;
}

// Whether a byte, with the byte after it, may call for tidying: white space
// other than a blank, a blank before a blank, "=", ">" or "/", "=" before a
// blank or an apostrophe, or the start "<!" or end "]]" of a CDATA section.
bool tidyPair(char c, char next) {
    switch (c) {
    case '\t':
    case '\r':
    case '\n':
        return true;
    case ' ':
        return next == ' ' || next == '=' || next == '>' || next == '/';
    case '=':
        return next == ' ' || next == '\'';
    case '<':
        return next == '!';
    case ']':
        return next == ']';
    default:
        return false;
    }
}

// False when a line that starts outside any CDATA section certainly needs no
// tidying and holds no CDATA section or comment: past its indentation no byte
// and the byte after it pass tidyPair, and it does not end in white space.
// Almost every line passes this test, sixteen bytes at a time where the CPU
// allows.
bool mayNeedTidying(const char* p, qsizetype n) {
    qsizetype indent = 0;
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
    const auto load = [](const char* q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };
    if (n >= 16) {
        const __m128i head = load(p);
        indent = __builtin_ctz(~unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(head, blank), _mm_cmpeq_epi8(head, tab)))));
    }
#endif
    while (indent < n && (p[indent] == ' ' || p[indent] == '\t')) ++indent;
    if (indent == n) return false;
    const char last = p[n - 1];
    if (last == ' ' || last == '\t' || last == '\r' || last == '\n') return true;
#if defined(__SSE2__)
    if (n >= 17) {
        // Most lines hold no blank, control character, "]" or apostrophe
        // past their indentation ("<ele>12.5</ele>"): they need nothing
        // more. The blocks start after the indentation; the last one ends
        // with the line and counts only for the bytes the one before left.
        const __m128i low = _mm_set1_epi8(0x21); // "!" and all below it
        const __m128i bracket = _mm_set1_epi8(']'), apostrophe = _mm_set1_epi8('\'');
        const auto notable = [&](const char* q) {
            const __m128i x = load(q);
            return unsigned(_mm_movemask_epi8(_mm_or_si128(
                _mm_cmpeq_epi8(_mm_min_epu8(x, low), x),
                _mm_or_si128(_mm_cmpeq_epi8(x, bracket), _mm_cmpeq_epi8(x, apostrophe)))));
        };
        const auto tail = [](qsizetype left) { return 0xFFFFu & ~((1u << (16 - left)) - 1); };
        qsizetype k = indent;
        bool any = false;
        for (; k + 16 <= n && !any; k += 16) any = notable(p + k) != 0;
        if (!any && k < n) any = (notable(p + n - 16) & tail(n - k)) != 0;
        if (!any) return false;

        // Each byte with the byte after it; the last byte was looked at above.
        const __m128i eq = _mm_set1_epi8('='), gt = _mm_set1_epi8('>'), slash = _mm_set1_epi8('/');
        const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
        const __m128i lt = _mm_set1_epi8('<'), bang = _mm_set1_epi8('!');
        const auto pairs = [&](const char* q) {
            const __m128i x = load(q);
            const __m128i y = load(q + 1);
            const auto is = [](__m128i v, __m128i c) { return _mm_cmpeq_epi8(v, c); };
            const __m128i ends = _mm_or_si128(_mm_or_si128(is(x, tab), is(x, cr)), is(x, lf));
            const __m128i afterBlank = _mm_or_si128(_mm_or_si128(is(y, blank), is(y, eq)),
                                                    _mm_or_si128(is(y, gt), is(y, slash)));
            const __m128i both = _mm_or_si128(
                _mm_or_si128(
                    _mm_and_si128(is(x, blank), afterBlank),
                    _mm_and_si128(is(x, eq), _mm_or_si128(is(y, blank), is(y, apostrophe)))),
                _mm_or_si128(_mm_and_si128(is(x, lt), is(y, bang)),
                             _mm_and_si128(is(x, bracket), is(y, bracket))));
            return unsigned(_mm_movemask_epi8(_mm_or_si128(ends, both)));
        };
        for (k = indent; k + 17 <= n; k += 16)
            if (pairs(p + k) != 0) return true;
        return k < n - 1 && (pairs(p + n - 17) & tail(n - 1 - k)) != 0;
    }
#endif
    for (qsizetype i = indent; i + 1 < n; ++i)
        if (tidyPair(p[i], p[i + 1])) return true;
    return false;
}
} // namespace

void LineReader::tidy(QByteArrayView& line) {
    if (!inCdata_ && !mayNeedTidying(line.data(), line.size())) return;
    const bool startsInCdata = inCdata_;
    if (!tidyTags(line.data(), line.size(), inCdata_, nullptr)) return;
    inCdata_ = startsInCdata;
    tidied_.resize(0);
    tidyTags(line.data(), line.size(), inCdata_, &tidied_);
    line = QByteArrayView(tidied_);
}

bool LineReader::readRaw(QByteArrayView& line) {
    endedAtTag_ = false;
    marked_ = false;
    if (atEnd()) return false;
    const bool tags = split_ == Split::LinesAndTags;
    qsizetype i = pos_;
    // A line that holds a tag spread over several lines is put together in
    // joined_: the parts before each such line end, one blank for the line
    // end and the blanks around it, then the bytes from seg (an offset from
    // pos_) on.
    bool joining = false;
    bool inTag = false;
    qsizetype seg = 0;
    qsizetype indent = -1; // blanks and tabs that begin the line, once known
    auto finish = [&](qsizetype lineEnd) {
        startCut_ = false;
        const char* c = buf_.constData();
        if (!joining) {
            line = QByteArrayView(c + pos_, lineEnd - pos_);
        } else {
            joined_.append(c + pos_ + seg, lineEnd - pos_ - seg);
            line = QByteArrayView(joined_);
        }
        tidy(line);
    };
    for (;;) {
        const auto* b = reinterpret_cast<const unsigned char*>(buf_.constData());
        i = scanStops(b, i, end_, tags, cut_.size() > 1 ? uchar(cut_[1]) : 0);
        if (i >= end_) {
            const qsizetype scanned = i - pos_;
            if (fill()) {
                i = pos_ + scanned;
                continue;
            }
            finish(end_);
            startCut_ = zeroTail_ && endsInStart(line);
            pos_ = end_;
            return true;
        }
        const unsigned char stop = b[i];
        if (stop == 0) {
            // The line ends before the zero bytes; at them the read stops
            // until the reader has passed them (passZeros).
            if (i == pos_ && !joining) return false;
            finish(i);
            startCut_ = endsInStart(line);
            pos_ = i;
            return true;
        }
        if (stop == '<' && cut_.size() > 1) {
            // The whole start, and the byte after it, must be read to be compared.
            if (i + cut_.size() + (cutNext_.isEmpty() ? 0 : 1) > end_ && !eof_) {
                const qsizetype scanned = i - pos_;
                const bool more = fill();
                i = pos_ + scanned;
                if (more) continue;
                b = reinterpret_cast<const unsigned char*>(buf_.constData());
            }
            // Indentation alone before the start makes no line of its own.
            // Where the indentation ends is looked up once per line.
            if (indent < 0) {
                indent = 0;
                while (b[pos_ + indent] == ' ' || b[pos_ + indent] == '\t') ++indent;
            }
            const bool indented = !joining && i - pos_ <= indent;
            const qsizetype after = i + cut_.size();
            if (i > pos_ && !indented &&
                QByteArrayView(b + i, std::min(end_ - i, cut_.size())) == cut_ &&
                (cutNext_.isEmpty() || (after < end_ && cutNext_.contains(char(b[after]))))) {
                finish(i);
                pos_ = i;
                endedAtTag_ = true;
                return true;
            }
        }
        if (stop == '&' || (stop == '<' && i + 1 < end_ && b[i + 1] == 'B')) {
            marked_ = true;
            ++i;
            continue;
        }
        if (stop == '<') {
            ++i;
            continue;
        }
        if (stop == 'B') {
            // "<BR>": its start lies before i, its end may still be unread.
            if (i > pos_ && b[i - 1] == '<') marked_ = true;
            ++i;
            continue;
        }
        // A CR or a ">" at the end of the buffer: look at the byte after it first.
        if (i + 1 >= end_ && !eof_ && (b[i] == '\r' || b[i] == '>')) {
            const qsizetype scanned = i - pos_;
            const bool more = fill();
            // fill() moves the unread bytes to the front even when nothing follows them.
            i = pos_ + scanned;
            if (more) continue;
            b = reinterpret_cast<const unsigned char*>(buf_.constData());
        }
        if (stop == '\r' || stop == '\n') {
            const int state = endsInsideTag(b, pos_ + seg, i);
            inTag = state == 1 || (state == -1 && inTag);
            if (inTag) {
                // A start tag spread over lines ("<wpt lat=.." LF "lon=..>") is
                // read whole, whatever ends its lines.
                if (!joining) joined_.resize(0);
                joining = true;
                qsizetype keep = i;
                while (keep > pos_ + seg && (b[keep - 1] == ' ' || b[keep - 1] == '\t')) --keep;
                joined_.append(buf_.constData() + pos_ + seg, keep - pos_ - seg);
                joined_.append(' ');
                ++i;
                // The blanks and line ends that follow, as far as they are read.
                for (;;) {
                    while (i < end_ &&
                           (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n'))
                        ++i;
                    if (i < end_ || eof_) break;
                    const qsizetype scanned = i - pos_;
                    const bool more = fill();
                    i = pos_ + scanned;
                    b = reinterpret_cast<const unsigned char*>(buf_.constData());
                    if (!more) break;
                }
                seg = i - pos_;
                continue;
            }
        }
        if (stop == '>') {
            // Blanks and tabs between two tags stay with the second: the line
            // ends right after the ">", as between the two characters of "><",
            // so a document written on one line with blanks between its tags
            // is cut into short lines as well.
            qsizetype k = i + 1;
            for (;;) {
                while (k < end_ && (b[k] == ' ' || b[k] == '\t')) ++k;
                if (k < end_ || eof_) break;
                const qsizetype scanned = i - pos_, run = k - pos_;
                const bool more = fill();
                i = pos_ + scanned;
                k = pos_ + run;
                b = reinterpret_cast<const unsigned char*>(buf_.constData());
                if (!more) break;
            }
            if (k < end_ && b[k] == '<') {
                finish(i + 1);
                pos_ = i + 1;
                endedAtTag_ = true;
                return true;
            }
            i = k;
            continue;
        }
        finish(i);
        pos_ = (b[i] == '\r' && i + 1 < end_ && b[i + 1] == '\n') ? i + 2 : i + 1;
        return true;
    }
}

void LineReader::skipTo(qint64 pos) {
    inCdata_ = false; // a line where reading goes on starts outside any section
    if (pos <= base_ + end_) {
        pos_ = qsizetype(pos - base_);
        return;
    }
    // Beyond what the buffer holds: read on from there.
    pos_ = end_ = 0;
    base_ = pos;
    if (!eof_ && !file_.seek(pos)) failed_ = true;
    if (failed_) {
        eof_ = true;
        file_.close();
    }
}

namespace {
// The first byte from i on (before end) that is not zero, or end.
qsizetype firstNonZero(const char* s, qsizetype i, qsizetype end) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= end) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const unsigned zeros = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero)));
        if (zeros != 0xFFFFu) return i + __builtin_ctz(~zeros);
        i += 16;
    }
#endif
    while (i < end && s[i] == 0) ++i;
    return i;
}
} // namespace

bool LineReader::endsInStart(QByteArrayView line) const {
    const qsizetype lt = line.lastIndexOf('<');
    if (lt < 0) return false;
    const QByteArrayView part = line.sliced(lt);
    if (part.size() < 2 || part[1] == '/') return false;
    for (const QByteArray& m : marks_)
        if (part.size() < m.size() && m.startsWith(part)) return true;
    return false;
}

long LineReader::passZeros(bool recordOpen) {
    if (!atZeros()) return 0;
    recordOpen = recordOpen || startCut_;
    startCut_ = false;
    qint64 zeros = 0;
    bool rest = false; // text of a cut record follows the zeros
    qsizetype longest = 0;
    for (const QByteArray& m : marks_) longest = std::max(longest, m.size());
    for (;;) {
        // The zero bytes.
        for (;;) {
            const qsizetype k = firstNonZero(buf_.constData(), pos_, end_);
            zeros += k - pos_;
            pos_ = k;
            if (pos_ < end_ || !fill()) break;
        }
        if (pos_ >= end_) break; // they end the input
        // What follows them, up to the next mark; a mark after a line end or
        // a tag's ">" and indentation takes the indentation along, as the
        // line scan cuts lines before a start.
        qsizetype i = pos_;
        // The file offset after the last line end or ">" while only blanks
        // have followed it, else -1.
        qint64 lineStart = -1;
        bool again = false; // more zero bytes
        for (;;) {
            if (i >= end_ || (buf_.at(i) == '<' && i + longest > end_ && !eof_)) {
                // Blanks are kept for the line only while they are few.
                if (lineStart >= 0 && i - (lineStart - base_) > kChunk) lineStart = -1;
                const qsizetype keep = lineStart >= 0 ? qsizetype(lineStart - base_) : i;
                pos_ = keep;
                const qsizetype scanned = i - pos_;
                const bool more = fill();
                i = pos_ + scanned;
                if (!more && i >= end_) {
                    pos_ = end_;
                    break;
                }
                if (more) continue;
            }
            const char c = buf_.at(i);
            if (c == 0) {
                pos_ = i;
                again = true;
                break;
            }
            if (c == '<') {
                const QByteArrayView at(buf_.constData() + i, end_ - i);
                bool mark = false;
                for (const QByteArray& m : marks_) mark = mark || at.startsWith(m);
                if (mark) {
                    pos_ = lineStart >= 0 ? qsizetype(lineStart - base_) : i;
                    break;
                }
            }
            if (c == '\r' || c == '\n' || c == '>') {
                lineStart = base_ + i + 1;
                if (c == '>') rest = true;
            } else if (c != ' ' && c != '\t') {
                lineStart = -1;
                rest = true;
            }
            ++i;
        }
        if (!again) break;
    }
    inCdata_ = false; // reading goes on outside any section
    // A run shorter than a page may lie inside one record; crashes zero whole
    // pages, and records are shorter than that.
    // (A zero code unit of a UTF-16 file is two of its bytes.)
    constexpr qint64 kPage = 4096;
    long damaged = (recordOpen ? 1 : 0) + (rest ? 1 : 0);
    if (damaged == 2 && zeros * (transcoded_ ? 2 : 1) < kPage) damaged = 1;
    // Whole records under the zeros leave no trace; a run too short to hold
    // one covered none.
    if (zeros >= shortestRecord_) mayCover_ = true;
    return damaged;
}

void LineReader::valueUnended(QStringView value) {
    valueLost_ = false;
    for (const QByteArray& m : marks_) {
        if (value.contains(QLatin1StringView(m))) {
            valueLost_ = true;
            return;
        }
    }
}

bool LineReader::resumeAfterZeros(bool recordOpen, bool valueOpen) {
    if (!atZeros()) return false;
    if (valueOpen && valueLost_) {
        // Where the lost value would have ended is not known: what follows
        // the zeros is no place to go on from.
        valueLost_ = false;
        end_ = pos_;
        limit_ = base_ + pos_;
        eof_ = true;
        file_.close();
        zeroTail_ = false;
        startCut_ = false;
        return false;
    }
    valueLost_ = false;
    damaged_ += passZeros(recordOpen);
    return true;
}

bool LineReader::readLine(QString& line) {
    QByteArrayView raw;
    if (!readRaw(raw)) return false;
    if (fixedUtf8_ >= 0)
        decode_line_into(raw, line, fixedUtf8_ == 1);
    else
        decode_line_into(raw, line);
    if (marked_) resolve_references(line);
    return true;
}

// ---- Conversions ----

QString ansi_line(QByteArrayView bytes) {
    return decodeCp1252(bytes);
}

QString utf8_decode(const QString& text) {
    if (UTF8_Flag == 0) return text;
    if (text.isEmpty()) return {};
    QString out;
    decode_line_into(encodeCp1252(text), out, true);
    return out;
}

QString decode_line(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    if (n == 0) return {};
    QString out(n, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype k = 0;
    while (k < n && src[k] < 0x80) {
        dst[k] = src[k];
        ++k;
    }
    if (k < n) decode_line_into(bytes, out);
    return out;
}

void decode_line_into(QByteArrayView bytes, QString& out) {
    decode_line_into(bytes, out, UTF8_Flag == 1);
}

void decode_line_into(QByteArrayView bytes, QString& out, bool utf8) {
    const qsizetype n = bytes.size();
    // Reuse the string's storage; take a roomy new block when it has too
    // little left (cutting text off a line's front uses up its room).
    if (!out.isDetached() || out.capacity() < n)
        out = QString(std::max<qsizetype>(n, 256), Qt::Uninitialized);
    out.resize(n);
    if (n == 0) return;
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype k = 0;
    while (k < n && src[k] < 0x80) {
        dst[k] = src[k];
        ++k;
    }
    if (k == n) return;
    if (utf8) {
        const char16_t* end = decodeUtf8OrAnsi(src + k, n - k, dst + k);
        out.truncate(end - dst);
    } else {
        for (; k < n; ++k) dst[k] = cp1252ToUnicode(src[k]);
    }
}

void resolve_references(QString& text) {
    // filter mode 4 changes only numeric references ("&#" or "&amp;#"),
    // line feeds and "<BR>"; most lines hold none of them.
    const qsizetype n = text.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    bool needed = false;
    for (qsizetype i = 0; i < n && !needed; ++i) {
        switch (s[i]) {
        case u'&':
            needed = (i + 1 < n && s[i + 1] == u'#') ||
                     QStringView(s + i + 1, n - i - 1).startsWith(u"amp;#");
            break;
        case u'\n':
            needed = true;
            break;
        case u'<':
            needed = QStringView(s + i + 1, n - i - 1).startsWith(u"BR>");
            break;
        default:
            break;
        }
    }
    if (needed) text = filter(text, 4);
}

QString utf8_encode_xml(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("&&"), QLatin1String("&amp;"));
    t.replace(QLatin1String("& "), QLatin1String("&amp; "));
    if (UTF8_Flag == 0) return t;
    if (t.isEmpty()) return {};
    return decodeCp1252(t.toUtf8());
}

char* write_xml(char* p, QStringView text, XmlPlace place, bool ampersandSteps) {
    const qsizetype n = text.size();
    const char16_t* s = text.utf16();
    const bool utf8 = UTF8_Flag == 1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 0x20 && c < 0x80) {
            switch (c) {
            case u'&':
                if (ampersandSteps && i + 1 < n && (s[i + 1] == u'&' || s[i + 1] == u' ')) {
                    p = put(p, "&amp;");
                    if (s[i + 1] == u'&') ++i;
                } else if (entityLength(text, i) > 0) {
                    *p++ = '&';
                } else {
                    p = put(p, "&amp;");
                }
                continue;
            case u'<':
                p = put(p, "&lt;");
                continue;
            case u'>':
                if (i >= 2 && s[i - 1] == u']' && s[i - 2] == u']')
                    p = put(p, "&gt;");
                else
                    *p++ = '>';
                continue;
            case u'"':
                if (place != XmlPlace::Text)
                    p = put(p, "&quot;");
                else
                    *p++ = '"';
                continue;
            case u'-':
                if (place == XmlPlace::Comment && i > 0 && s[i - 1] == u'-') continue;
                *p++ = '-';
                continue;
            default:
                *p++ = char(c);
                continue;
            }
        }
        char32_t code = c;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            code = 0xFFFD;
        }
        if (!isXmlChar(code)) continue;
        if (utf8)
            p = putUtf8(p, code);
        else
            *p++ = ansi_byte(code);
    }
    return p;
}

void append_xml(QByteArray& out, QStringView text, XmlPlace place, bool ampersandSteps) {
    const qsizetype old = out.size();
    out.resize(old + text.size() * kXmlBytesPerUnit);
    char* end = write_xml(out.data() + old, text, place, ampersandSteps);
    out.truncate(end - out.constData());
}

QString stored_form(const QString& plain) {
    return filter(plain, 3);
}

void keep_escaped(QString& text) {
    const qsizetype n = text.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const QStringView v(s, n);
    auto stray = [&](qsizetype i) {
        return s[i] == u'<' ? !v.sliced(i).startsWith(u"<br>") : entityLength(v, i) == 0;
    };
    qsizetype first = 0;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi16(short(u'<')), amp = _mm_set1_epi16(short(u'&'));
    while (first + 8 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + first));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(x, lt), _mm_cmpeq_epi16(x, amp)))) break;
        first += 8;
    }
#endif
    while (first < n && !((s[first] == u'<' || s[first] == u'&') && stray(first))) ++first;
    if (first == n) return;
    QString out;
    out.reserve(n + 16);
    out.append(v.first(first));
    for (qsizetype i = first; i < n; ++i) {
        if ((s[i] == u'<' || s[i] == u'&') && stray(i))
            out += s[i] == u'<' ? QLatin1String("&lt;") : QLatin1String("&amp;");
        else
            out += QChar(s[i]);
    }
    text = out;
}

// ---- Tag scanning ----

namespace {
int inStrBefore(QStringView line, QStringView tag, QStringView limit) {
    const qsizetype a = tagIndex(line, tag);
    if (a < 0) return 0;
    const qsizetype b = tagIndex(line, limit);
    return (b < 0 || a < b) ? 1 : 0;
}
} // namespace

int InStr1(QStringView line, QStringView tag) {
    return inStrBefore(line, tag, u"</wpt>");
}

int InStr2(QStringView line, QStringView tag) {
    return inStrBefore(line, tag, u"</Placemark>");
}

QString find_str(QString& line, QStringView startTag, QStringView endTag, LineReader* input,
                 bool* missingEnd) {
    const qsizetype s = tagIndex(line, startTag);
    if (s < 0) return {};
    const qsizetype p = s + startTag.size();
    const qsizetype e = tagIndex(line, endTag, p);
    if (e >= 0) {
        QString value = line.mid(p, e - p);
        line.remove(s, e + endTag.size() - s);
        return value;
    }
    const auto lineBreak = [input]() {
        return input && input->lastEndedAtTag() ? QLatin1String("") : QLatin1String("\r\n");
    };
    QString value;
    if (p < line.size()) value = line.mid(p) + lineBreak();
    QString next;
    for (;;) {
        if (!input || !input->readLine(next)) {
            if (input) input->valueUnended(value);
            if (missingEnd) *missingEnd = true;
            return {};
        }
        const qsizetype end = tagIndex(next, endTag);
        if (end < 0) {
            value += next;
            value += lineBreak();
            continue;
        }
        value += QStringView(next).left(end);
        line = next.mid(end + endTag.size());
        return value;
    }
}

QString find_str2(QString& line, QStringView startTag, QStringView endTag) {
    const qsizetype s = tagIndex(line, startTag);
    if (s < 0) return {};
    const qsizetype p = s + startTag.size();
    const qsizetype e = tagIndex(line, endTag, p);
    if (e < 0) {
        userIo().message(QStringLiteral("not found"), {}, MsgIcon::None);
        return {};
    }
    QString value = line.mid(p, e - p);
    line.remove(s, e + endTag.size() - s);
    return value;
}

} // namespace qvn
