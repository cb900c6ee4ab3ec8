#pragma once

// The ANSI code page of the files the program reads and writes one byte per
// character (CSV, OV2, MGLN, GPI, "Windows-1252" GPX): Windows-1252. Qt 6 has
// no codec for it without ICU, so the table lives here, and every reader and
// writer goes through these functions.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qvn {

// The character of one byte. The five bytes that Windows-1252 leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) give the control character of the same number,
// as Windows itself does, so every byte survives a decode/encode round trip.
char16_t cp1252ToUnicode(unsigned char byte);

// The byte of a character, or -1 when the code page has none for it.
int unicodeToCp1252(char16_t c);

// Decodes bytes, one character per byte.
QString decodeCp1252(QByteArrayView bytes);

// Encodes text, one byte per character; a character without a byte becomes
// replacement (a surrogate pair becomes one replacement). A text with such a
// character is composed (Unicode NFC) first, so a letter and its combining
// mark take the byte of the whole letter. When unmapped is given it receives
// the number of characters replaced.
QByteArray encodeCp1252(QStringView text, char replacement = '?', qsizetype* unmapped = nullptr);
// The same, appended to out (whose room is reused); returns the bytes appended.
qsizetype appendCp1252(QByteArray& out, QStringView text, char replacement = '?',
                       qsizetype* unmapped = nullptr);

} // namespace qvn
