#pragma once

// The single-byte code page of the XML text files, as the tag scanner and the
// writers use it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qvn {

// The character of one byte.
char16_t ansi_char(unsigned char byte);
// The byte of one character; "?" when the code page lacks it.
char ansi_byte(char32_t c);
// One character per byte, and back.
QString ansi_to_text(QByteArrayView bytes);
QByteArray text_to_ansi(QStringView text);

} // namespace qvn
