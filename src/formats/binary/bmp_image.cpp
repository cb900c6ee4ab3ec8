/*
 * Reads a BMP file's header into a Bmp_Image and converts its stored rows into Bitmap_Rows at 4,
 * 8, 16 or 32 bits per pixel. Read_BMP checks the magic, header size, depth, compression and
 * dimensions, and that the palette and every pixel row lie inside the bytes; the converters then
 * rely on its width, height, rowLength and palette. Pixels of any depth are decoded by pixelAt,
 * which reads through a Byte_Reader limited to one stored row and scales masked fields with
 * channel. The 16-bit conversion also fills a plane of one byte per pixel, taken from 32-bit alpha
 * or from magenta pixels of the palette and 24-bit depths.
 */
#include "formats/binary/bmp_image.h"

#include "formats/binary/byte_buffer.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace qvn {

namespace {

// The info header starts at this offset, and the palette follows it at 14 + infoSize.
constexpr qint64 kFileHeader = 14;
constexpr std::uint32_t kInfoHeader = 40;
constexpr std::uint32_t kPlain = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kMasks = 3;

// Default masks used when the file gives none: 555 for 16-bit and 888 for 32-bit pixels. 565 is
// only ever set from masks read out of the file.
constexpr std::array<std::uint32_t, 4> kMasks555{0x7C00, 0x03E0, 0x001F, 0};
constexpr std::array<std::uint32_t, 4> kMasks565{0xF800, 0x07E0, 0x001F, 0};
constexpr std::array<std::uint32_t, 4> kMasks888{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// One colour channel of a pixel value, scaled to 0..255.
std::uint8_t channel(std::uint32_t value, std::uint32_t mask) {
    // A zero mask gives 0, so a missing alpha mask gives alpha 0. Example for mask 0x07E0: shift 5
    // and max 63, so v = 63 gives 255 and v = 32 gives (8160 + 31) / 63 = 130.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    const std::uint32_t v = (value & mask) >> shift;
    if (max == 255) return std::uint8_t(v);
    return std::uint8_t((std::uint64_t(v) * 255 + max / 2) / max);
}

// Stored row r (counted from the top) alone, so that no pixel read leaves it.
Byte_Reader rowIn(const Bmp_Image& image, int r) {
    // A read past rowLength fails rather than running into the next row, and the value being read
    // keeps its zero start.
    return Byte_Reader(QByteArrayView(image.row(r), image.rowLength));
}

// The colour of pixel x of a stored row, for every depth Read_BMP accepts.
Rgba pixelAt(const Bmp_Image& image, const Byte_Reader& row, int x) {
    Rgba c;
    switch (image.bits) {
    case 4:
    case 8: {
        std::uint8_t b = 0;
        // At 4 bits two pixels share a byte, and an even x takes the high nibble. A failed read
        // leaves b at 0, which is palette index 0.
        row.u8(image.bits == 8 ? x : x / 2, b);
        const int index = image.bits == 8 ? b : (x % 2 ? b & 15 : b >> 4);
        // An index beyond the palette read from the file leaves the pixel black, still with alpha
        // 255.
        if (4 * index + 3 < image.palette.size()) {
            const auto* p =
                reinterpret_cast<const std::uint8_t*>(image.palette.constData()) + 4 * index;
            c.b = p[0];
            c.g = p[1];
            c.r = p[2];
        }
        c.a = 255;
        return c;
    }
    case 16: {
        std::uint16_t w = 0;
        row.u16(2 * x, w);
        c.r = channel(w, image.masks[0]);
        c.g = channel(w, image.masks[1]);
        c.b = channel(w, image.masks[2]);
        c.a = 255;
        return c;
    }
    case 24:
        row.u8(3 * x, c.b);
        row.u8(3 * x + 1, c.g);
        row.u8(3 * x + 2, c.r);
        c.a = 255;
        return c;
    // Only 32 reaches this case, because Read_BMP refuses every other depth.
    default: {
        std::uint32_t w = 0;
        row.u32(4 * x, w);
        c.r = channel(w, image.masks[0]);
        c.g = channel(w, image.masks[1]);
        c.b = channel(w, image.masks[2]);
        c.a = channel(w, image.masks[3]);
        return c;
    }
    }
}

bool isMagenta(const Rgba& c) {
    return c.r == 255 && c.g == 0 && c.b == 255;
}

// Each channel keeps only its top bits, so r = 255 becomes 31 and g = 255 becomes 63 in RGB565.
std::uint16_t pack(const Rgba& c, Pixel_Form16 form) {
    if (form == Pixel_Form16::RGB565)
        return std::uint16_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
    return std::uint16_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3);
}

// (255 - alpha) / 2, halves to the even neighbour.
std::uint8_t planeOfAlpha(std::uint8_t alpha) {
    // Examples: alpha 0 gives n = 255, q = 127, rounded up to 128; alpha 2 gives 126; alpha 255
    // gives 0. The result stays within 0..128.
    const int n = 255 - alpha;
    int q = n / 2;
    if (n % 2 && q % 2) ++q;
    return std::uint8_t(q);
}

// Records store palette entries red, green, blue, 0; files blue, green, red, reserved.
QByteArray recordPalette(const QByteArray& filePalette, int entries) {
    // Entries the file does not supply stay all zero, and the fourth byte of each entry is always
    // 0.
    QByteArray out(4 * entries, '\0');
    const qsizetype have = std::min<qsizetype>(filePalette.size() / 4, entries);
    for (qsizetype k = 0; k < have; ++k) {
        out[4 * k] = filePalette[4 * k + 2];
        out[4 * k + 1] = filePalette[4 * k + 1];
        out[4 * k + 2] = filePalette[4 * k];
    }
    return out;
}

Bitmap_Rows emptyRows(const Bmp_Image& image, int bits, int rowBytes) {
    Bitmap_Rows out;
    out.width = image.width;
    out.height = image.height;
    out.bits = bits;
    out.rowBytes = rowBytes;
    // The buffer starts zeroed, so padding bytes past each row's pixels stay 0.
    out.pixels = QByteArray(qsizetype(rowBytes) * image.height, '\0');
    return out;
}

std::uint8_t* rowOut(Bitmap_Rows& out, int r) {
    return reinterpret_cast<std::uint8_t*>(out.pixels.data()) + qsizetype(out.rowBytes) * r;
}

} // namespace

QString Read_BMP(const QByteArray& bytes, Bmp_Image& image) {
    const Byte_Reader in(bytes);
    std::uint16_t magic = 0;
    std::uint32_t offset = 0, infoSize = 0, compression = 0, used = 0;
    std::int32_t width = 0, height = 0;
    std::uint16_t bits = 0;
    // 0x4D42 is "BM" read little-endian. The pixel data offset is at byte 10 and the info header
    // size at byte 14.
    if (!in.u16(0, magic) || magic != 0x4D42 || !in.u32(10, offset) || !in.u32(14, infoSize))
        return QStringLiteral("it is not a BMP file");
    if (infoSize < kInfoHeader || !in.contains(kFileHeader, infoSize))
        return QStringLiteral("its BMP header is of an unsupported kind or incomplete");
    // These results go unchecked: with infoSize at least 40, the contains check above already
    // covers bytes 14 to 54.
    in.byte2long(18, width);
    in.byte2long(22, height);
    in.u16(28, bits);
    in.u32(30, compression);
    in.u32(46, used);

    if (compression == kRle8 || compression == kRle4)
        return QStringLiteral("it is compressed (RLE); save it as an uncompressed BMP");
    if (bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return QStringLiteral("it has %1 bits per pixel; only 4, 8, 16, 24 and 32 are supported")
            .arg(bits);
    if (compression != kPlain && !(compression == kMasks && (bits == 16 || bits == 32)))
        return QStringLiteral("it is compressed; save it as an uncompressed BMP");
    // A negative height marks top-down rows. INT32_MIN is refused because its negation does not
    // fit in 32 bits.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return QStringLiteral("its width or height is not valid");
    const qint64 h = height < 0 ? -qint64(height) : height;
    if (width > kBmpMaxWidth || h > kBmpMaxHeight)
        return QStringLiteral("it is larger than %1 x %2 pixels")
            .arg(kBmpMaxWidth)
            .arg(kBmpMaxHeight);

    Bmp_Image img;
    img.width = width;
    img.height = int(h);
    img.topDown = height < 0;
    img.bits = bits;
    img.compression = compression;
    if (bits == 16) img.masks = kMasks555;
    if (bits == 32) img.masks = kMasks888;
    if (compression == kMasks) {
        // The masks follow a 40-byte header, or are its own fields in the
        // longer headers: at file offset 54 either way; alpha at 66 from the
        // 56-byte header on.
        std::uint32_t r = 0, g = 0, b = 0, a = 0;
        if (!in.u32(54, r) || !in.u32(58, g) || !in.u32(62, b))
            return QStringLiteral("its colour masks are missing");
        if (infoSize >= 56) in.u32(66, a);
        // Without an alpha mask, 32-bit pixels keep their alpha in the bits
        // that no colour uses.
        if (a == 0 && bits == 32) a = ~(r | g | b);
        img.masks = {r, g, b, bits == 32 ? a : 0};
    }
    if (bits <= 8) {
        const qint64 full = qint64(1) << bits;
        // A count of 0, or one above 2^bits, means a full palette; an 8-bit file claiming 300
        // colours reads 256 entries.
        const qint64 entries = used == 0 || used > full ? full : used;
        QByteArrayView palette;
        if (!in.bytes(kFileHeader + infoSize, 4 * entries, palette))
            return QStringLiteral("its palette runs past the end of the file");
        img.palette = palette.toByteArray();
    }
    img.pixelOffset = offset;
    // Rows are padded to whole 32-bit words: width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16
    // bytes.
    img.rowLength = (qint64(width) * bits + 31) / 32 * 4;
    if (!in.contains(img.pixelOffset, img.rowLength * h))
        return QStringLiteral("its pixel rows run past the end of the file");
    img.bytes = bytes;
    image = std::move(img);
    return {};
}

Bitmap_Rows Bitmap_Rows_4bit(const Bmp_Image& image) {
    // Output rows are padded to a multiple of 4 bytes: width 9 needs 5 bytes and gets (9 + 7) / 8
    // * 4 = 8.
    const int rowBytes = (image.width + 7) / 8 * 4;
    Bitmap_Rows out = emptyRows(image, 4, rowBytes);
    const int whole = image.width / 2;
    for (int r = 0; r < image.height; ++r) {
        const std::uint8_t* src = image.row(r);
        std::uint8_t* dst = rowOut(out, r);
        // The file puts the first pixel in the high nibble, while these rows put it in the low
        // nibble, so the two nibbles of each byte swap.
        for (int k = 0; k < whole; ++k) dst[k] = std::uint8_t((src[k] & 15) << 4 | src[k] >> 4);
        // An odd width leaves one pixel in the last byte's high nibble; the
        // other nibble is padding and stays 0.
        if (image.width % 2) dst[whole] = std::uint8_t(src[whole] >> 4);
    }
    out.palette = recordPalette(image.palette, 16);
    return out;
}

Bitmap_Rows Bitmap_Rows_8bit(const Bmp_Image& image) {
    // Rows are padded to a multiple of 4 bytes.
    const int rowBytes = (image.width + 3) / 4 * 4;
    Bitmap_Rows out = emptyRows(image, 8, rowBytes);
    for (int r = 0; r < image.height; ++r)
        std::memcpy(rowOut(out, r), image.row(r), std::size_t(image.width));
    out.palette = recordPalette(image.palette, 256);
    return out;
}

Bitmap_Rows Bitmap_Rows_32bit(const Bmp_Image& image) {
    Bitmap_Rows out = emptyRows(image, 32, 4 * image.width);
    // With the default masks a 32-bit stored row is already blue, green, red, alpha, so it is
    // copied whole without decoding.
    const bool plain32 = image.bits == 32 && image.masks == kMasks888;
    for (int r = 0; r < image.height; ++r) {
        const std::uint8_t* src = image.row(r);
        std::uint8_t* dst = rowOut(out, r);
        if (plain32) {
            std::memcpy(dst, src, std::size_t(4) * image.width);
            continue;
        }
        const Byte_Reader in = rowIn(image, r);
        for (int x = 0; x < image.width; ++x) {
            const Rgba c = pixelAt(image, in, x);
            dst[4 * x] = c.b;
            dst[4 * x + 1] = c.g;
            dst[4 * x + 2] = c.r;
            // Depths below 32 carry no alpha, so they get 0 here, not the 255 that pixelAt
            // reports.
            dst[4 * x + 3] = image.bits == 32 ? c.a : 0;
        }
    }
    return out;
}

Bitmap_Rows Bitmap_Rows_16bit(const Bmp_Image& image, Pixel_Form16 form) {
    // An odd width gets one extra pixel, so every row is a multiple of 4 bytes.
    const int evenWidth = image.width + image.width % 2;
    Bitmap_Rows out = emptyRows(image, 16, 2 * evenWidth);
    // The plane has no row padding, and pixels that set nothing stay 0.
    out.plane = QByteArray(qsizetype(image.width) * image.height, '\0');
    auto* plane = reinterpret_cast<std::uint8_t*>(out.plane.data());
    const bool is555 = image.bits == 16 && image.masks == kMasks555;
    const bool is565 = image.bits == 16 && image.masks == kMasks565;
    for (int r = 0; r < image.height; ++r) {
        const Byte_Reader in = rowIn(image, r);
        const qsizetype rowAt = qsizetype(out.rowBytes) * r;
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t word = 0;
            if (is555 || is565) {
                std::uint16_t stored = 0;
                in.u16(2 * x, stored);
                word = stored;
                // Red moves up one bit position and green doubles: green 31 becomes 62.
                if (is555 && form == Pixel_Form16::RGB565) {
                    // The lowest green bit stays 0.
                    word = (word >> 10 & 31) << 11 | (2 * (word >> 5 & 31)) << 5 | (word & 31);
                } else if (is565 && form == Pixel_Form16::RGB555) {
                    // Green is halved, which drops its lowest bit: green 63 becomes 31.
                    word = (word >> 11 & 31) << 10 | (word >> 5 & 63) / 2 << 5 | (word & 31);
                }
            } else {
                const Rgba c = pixelAt(image, in, x);
                word = pack(c, form);
                if (image.bits == 32)
                    plane[qsizetype(image.width) * r + x] = planeOfAlpha(c.a);
                else if (image.bits != 16 && isMagenta(c))
                    plane[qsizetype(image.width) * r + x] = 128;
            }
            // Each pixel's word is written in as two bytes at its row offset plus 2 * x.
            Patch_Bytes(out.pixels, rowAt + 2 * x, Byte_Fields().u16(std::uint16_t(word)).view());
        }
    }
    return out;
}

} // namespace qvn
