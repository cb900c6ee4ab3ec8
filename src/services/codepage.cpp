#include "services/codepage.h"

namespace qvn {

namespace {

// Windows-1252 bytes 0x80 to 0x9F. Unassigned bytes map to themselves.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

bool isUnassigned(unsigned char b) {
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

} // namespace

char16_t cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return char16_t(byte);
}

int unicodeToCp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    if (c >= 0x80 && c <= 0x9F) return isUnassigned((unsigned char)c) ? int(c) : -1;
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == c && !isUnassigned((unsigned char)(0x80 + k))) return 0x80 + k;
    return -1;
}

QString decodeCp1252(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = in[i];
        o[i] = (b >= 0x80 && b <= 0x9F) ? kHigh[b - 0x80] : char16_t(b);
    }
    return out;
}

namespace {

// Encodes text as it stands; -1 (nothing appended) when it stops at the first
// character without a byte, for a caller that may compose the text first.
qsizetype appendAsIs(QByteArray& out, QStringView text, char replacement, qsizetype* unmapped,
                     bool stopAtUnmapped) {
    const qsizetype n = text.size();
    const qsizetype start = out.size();
    out.resize(start + n);
    char* o = out.data() + start;
    qsizetype k = 0, bad = 0;
    const char16_t* u = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            o[k++] = char(c);
            continue;
        }
        const int b = unicodeToCp1252(c);
        if (b >= 0) {
            o[k++] = char(b);
            continue;
        }
        if (stopAtUnmapped) {
            out.truncate(start);
            return -1;
        }
        // One replacement for a whole surrogate pair: it is one character.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) ++i;
        o[k++] = replacement;
        ++bad;
    }
    out.truncate(start + k);
    if (unmapped) *unmapped = bad;
    return k;
}

} // namespace

qsizetype appendCp1252(QByteArray& out, QStringView text, char replacement, qsizetype* unmapped) {
    // Most texts have a byte for every character and are encoded in one pass.
    // A character without one may be part of a decomposed letter ("u" and a
    // combining diaeresis) that the code page holds whole: such texts are
    // composed (NFC) first, so "u\u0308" becomes the byte of "\u00fc", not "u?".
    const qsizetype k = appendAsIs(out, text, replacement, unmapped, true);
    if (k >= 0) {
        if (unmapped) *unmapped = 0;
        return k;
    }
    const QString composed = text.toString().normalized(QString::NormalizationForm_C);
    return appendAsIs(out, composed, replacement, unmapped, false);
}

QByteArray encodeCp1252(QStringView text, char replacement, qsizetype* unmapped) {
    QByteArray out;
    appendCp1252(out, text, replacement, unmapped);
    return out;
}

int utf16_byte_order(QByteArrayView bytes) {
    if (bytes.startsWith("\xFF\xFE")) return 1;
    if (bytes.startsWith("\xFE\xFF")) return 2;
    return 0;
}

void Utf16_To_Utf8::feed(QByteArrayView bytes, bool last, QByteArray& out) {
    const qsizetype start = out.size();
    out.resize(start + 3 * ((carry_.size() + bytes.size()) / 2) + 6);
    char* o = out.data() + start;
    qsizetype i = 0;
    auto byteAt = [&](qsizetype k) -> uchar {
        return uchar(k < carry_.size() ? carry_[k] : bytes[k - carry_.size()]);
    };
    const qsizetype n = carry_.size() + bytes.size();
    auto unitAt = [&](qsizetype k) -> char16_t {
        const uchar a = byteAt(k), b = byteAt(k + 1);
        return big_ ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    };
    auto put = [&](char32_t c) {
        if (c < 0x80) {
            *o++ = char(c);
        } else if (c < 0x800) {
            *o++ = char(0xC0 | c >> 6);
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = char(0xE0 | c >> 12);
            *o++ = char(0x80 | (c >> 6 & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            *o++ = char(0xF0 | c >> 18);
            *o++ = char(0x80 | (c >> 12 & 0x3F));
            *o++ = char(0x80 | (c >> 6 & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    };
    while (i + 2 <= n) {
        const char16_t u = unitAt(i);
        if (u >= 0xD800 && u < 0xDC00) {
            if (i + 4 > n && !last) break; // its other half may follow
            const char16_t v = i + 4 <= n ? unitAt(i + 2) : 0;
            if (v >= 0xDC00 && v < 0xE000) {
                put(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
                i += 4;
                continue;
            }
            put(0xFFFD);
        } else {
            put(u >= 0xDC00 && u < 0xE000 ? char16_t(0xFFFD) : u);
        }
        i += 2;
    }
    QByteArray rest;
    for (qsizetype k = i; k < n; ++k) rest += char(byteAt(k));
    carry_ = rest;
    if (last && !carry_.isEmpty()) {
        put(0xFFFD); // half a unit at the end
        carry_.clear();
    }
    out.resize(o - out.constData());
}

} // namespace qvn
