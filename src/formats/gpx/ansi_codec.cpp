#include "formats/gpx/ansi_codec.h"

namespace qvn {

namespace {
// Windows-1252 bytes 0x80 to 0x9F; the five bytes it leaves undefined map to
// the C1 control of the same number, as Windows converts them.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

char16_t ansi_char(unsigned char byte) {
    return (byte >= 0x80 && byte < 0xA0) ? kHigh[byte - 0x80] : char16_t(byte);
}

char ansi_byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return char(c);
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == c) return char(0x80 + k);
    return '?';
}

QString ansi_to_text(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = ansi_char(static_cast<unsigned char>(bytes[i]));
    return out;
}

QByteArray text_to_ansi(QStringView text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) out[i] = ansi_byte(text[i].unicode());
    return out;
}

} // namespace qvn
