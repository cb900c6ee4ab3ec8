#pragma once

// The single-byte code page of the XML text files, in the terms the tag
// scanner uses; the code page itself is services/codepage.h.

#include "services/codepage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qvn {

// The character of one byte.
inline char16_t ansi_char(unsigned char byte) {
    return cp1252ToUnicode(byte);
}
// The byte of one character; "?" when the code page lacks it.
inline char ansi_byte(char32_t c) {
    const int b = c > 0xFFFF ? -1 : unicodeToCp1252(char16_t(c));
    return b < 0 ? '?' : char(b);
}
// One character per byte, and back ("?" for characters the code page lacks).
inline QString ansi_to_text(QByteArrayView bytes) {
    return decodeCp1252(bytes);
}
inline QByteArray text_to_ansi(QStringView text) {
    return encodeCp1252(text);
}

} // namespace qvn
