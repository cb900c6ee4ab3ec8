#pragma once

// BMP files as the GPI writer takes them in (group symbols and Where-To
// logos): a header read that checks every field it relies on, and the four
// conversions into the pixel rows a GPI bitmap record stores (top row first,
// rows padded as the record's row length says).

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace qvn {

// A BMP file whose header was read and checked: every row named lies inside
// the file's bytes.
struct Bmp_Image {
    QByteArray bytes; // the whole file
    int width = 0;
    int height = 0;                // rows, always positive
    bool topDown = false;          // rows stored top row first (negative height field)
    int bits = 0;                  // 4, 8, 16, 24 or 32
    std::uint32_t compression = 0; // 0 plain, 3 colour masks (16 and 32 bits)
    // Colour masks of 16- and 32-bit pixels: red, green, blue, alpha (0 when
    // the pixels carry none).
    std::array<std::uint32_t, 4> masks{};
    // The palette as the file stores it, blue, green, red, reserved per entry.
    QByteArray palette;
    qint64 pixelOffset = 0;
    qint64 rowLength = 0; // bytes per stored row, padding included

    // The stored bytes of picture row r, counted from the top.
    const std::uint8_t* row(int r) const {
        const qint64 stored = topDown ? r : height - 1 - r;
        return reinterpret_cast<const std::uint8_t*>(bytes.constData()) + pixelOffset +
               rowLength * stored;
    }
};

// The largest picture a GPI bitmap record can describe (its width, height
// and row length are 16-bit fields, rows up to 4 bytes per pixel).
constexpr int kBmpMaxWidth = 16383;
constexpr int kBmpMaxHeight = 65535;

// Reads and checks the header of a BMP file. The empty text when image can be
// used; otherwise why not (a compressed or unsupported file, a depth other
// than 4, 8, 16, 24 or 32 bits, a header or rows that run past the end).
QString Read_BMP(const QByteArray& bytes, Bmp_Image& image);

// Pixel rows ready for a GPI bitmap record.
struct Bitmap_Rows {
    int width = 0;
    int height = 0;
    int bits = 0;
    int rowBytes = 0;
    QByteArray pixels;  // rowBytes x height, top row first; padding bytes are 0
    QByteArray palette; // the record's palette entries: red, green, blue, 0 each
    QByteArray plane;   // logos: one byte per pixel (width x height), index width * r + x
};

// 4-bit pixels with the two pixels of a byte exchanged (left pixel in the low
// nibble), rows padded to 4 bytes, the 16 palette entries. For 4-bit files.
Bitmap_Rows Bitmap_Rows_4bit(const Bmp_Image& image);
// 8-bit pixels unchanged, rows padded to 4 bytes, the 256 palette entries
// (those the file does not store are black). For 8-bit files.
Bitmap_Rows Bitmap_Rows_8bit(const Bmp_Image& image);
// 32-bit pixels blue, green, red and a fourth byte (0 for 24-bit files, the
// alpha of 32-bit files). For 24- and 32-bit files.
Bitmap_Rows Bitmap_Rows_32bit(const Bmp_Image& image);

// The two 16-bit pixel forms of the Where-To logos.
enum class Pixel_Form16 { RGB565 = 0, RGB555 = 1 };
// 16-bit pixels in the given form, rows padded to an even number of pixels,
// and the byte plane: 128 for the transparent magenta of files without alpha,
// (255 - alpha) / 2 (halves to even) for 32-bit files, 0 for 16-bit files.
// 16-bit files already in the target form are copied word for word. For
// files of any depth Read_BMP accepts.
Bitmap_Rows Bitmap_Rows_16bit(const Bmp_Image& image, Pixel_Form16 form);

} // namespace qvn
