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

// 1 when bytes begin with the byte-order mark of UTF-16 little-endian, 2 with
// that of UTF-16 big-endian, else 0. The mark is two bytes long.
int utf16_byte_order(QByteArrayView bytes);

// UTF-16 text as UTF-8, decoded as it is read, so that the readers cut and
// read a UTF-16 file like a UTF-8 one. A unit or a surrogate pair that the
// bytes cut off waits for the next bytes; a surrogate without its other half
// becomes U+FFFD.
class Utf16_To_Utf8 {
public:
    explicit Utf16_To_Utf8(bool bigEndian) : big_(bigEndian) {}
    // Appends the UTF-8 of bytes to out; last: no bytes follow.
    void feed(QByteArrayView bytes, bool last, QByteArray& out);

private:
    bool big_;
    QByteArray carry_;
};

} // namespace qvn
