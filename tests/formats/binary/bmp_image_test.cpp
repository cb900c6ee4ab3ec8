// BMP files as symbols and logos of GPI files: what the header read accepts
// and refuses, and what each conversion makes of the pixels.

#include <gtest/gtest.h>

#include "formats/binary/bmp_image.h"
#include "gpi_test_support.h"

#include <functional>

using namespace qvn;
using namespace qvn::test;

namespace {

std::uint32_t wordAt(const QByteArray& b, qint64 at) {
    return le16At(b, at);
}

Bmp_Layout layout(int bits, int width, int height, std::function<std::uint32_t(int, int)> pixel) {
    Bmp_Layout s;
    s.bits = bits;
    s.width = width;
    s.height = height;
    s.pixel = std::move(pixel);
    if (bits <= 8)
        for (std::uint32_t k = 0; k < (1u << bits); ++k)
            s.palette.push_back(k << 16 | (255 - k) << 8 | (k ^ 0x5A));
    return s;
}

TEST(BmpRead, RefusesWhatItCannotReadWithAReason) {
    auto truncated = [](QByteArray b) {
        b.chop(1);
        return b;
    };
    Bmp_Layout rle = layout(8, 4, 2, nullptr);
    rle.compression = 1;
    Bmp_Layout rle4 = layout(4, 4, 2, nullptr);
    rle4.compression = 2;
    Bmp_Layout masks8 = layout(8, 4, 2, nullptr);
    masks8.compression = 3;
    Bmp_Layout oneBit = layout(1, 8, 2, nullptr);
    Bmp_Layout twoBit = layout(2, 8, 2, nullptr);
    Bmp_Layout jpeg = layout(24, 4, 2, nullptr);
    jpeg.compression = 4;
    Bmp_Layout core = layout(24, 4, 2, nullptr);
    QByteArray coreBytes = makeBmp(core);
    putLe32(coreBytes, 14, 12); // the old 12-byte header
    QByteArray farOffset = makeBmp(layout(24, 4, 2, nullptr));
    putLe32(farOffset, 10, 0x7FFFFFF0);
    QByteArray hugeHeight = makeBmp(layout(8, 4, 2, nullptr));
    putLe32(hugeHeight, 22, 0x7FFFFFFF);
    QByteArray zeroWidth = makeBmp(layout(24, 4, 2, nullptr));
    putLe32(zeroWidth, 18, 0);
    QByteArray shortPalette = makeBmp(layout(8, 4, 2, nullptr)).left(300);
    Bmp_Layout masksCut = layout(16, 2, 1, nullptr);
    masksCut.compression = 3;

    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"8-bit RLE", makeBmp(rle), "RLE"},
        {"4-bit RLE", makeBmp(rle4), "RLE"},
        {"masks with 8 bits", makeBmp(masks8), "compressed"},
        {"JPEG inside", makeBmp(jpeg), "compressed"},
        {"1 bit per pixel", makeBmp(oneBit), "1 bits per pixel"},
        {"2 bits per pixel", makeBmp(twoBit), "2 bits per pixel"},
        {"rows cut short", truncated(makeBmp(layout(24, 3, 3, nullptr))), "past the end"},
        {"pixel offset far out", farOffset, "past the end"},
        {"height beyond the record", hugeHeight, "larger than"},
        {"zero width", zeroWidth, "width or height"},
        {"palette cut short", shortPalette, "palette"},
        {"colour masks missing", makeBmp(masksCut).left(56), "masks"},
        {"12-byte header", coreBytes, "header"},
        {"not a bitmap",
         QByteArray("GIF89a........................................................"), "not a BMP"},
        {"empty", QByteArray(), "not a BMP"},
    };
    for (const Case& c : cases) {
        Bmp_Image img;
        const QString why = Read_BMP(c.bytes, img);
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << c.what << ": " << why.toStdString();
    }
}

// Every depth read and converted: the pixels land top row first, rows padded
// with zeros (never with the file's own padding bytes), from the pixel offset
// and palette the header names.
TEST(BmpConvert, SymbolDepths) {
    const auto index = [](int x, int y) { return std::uint32_t(x + 10 * y); };
    Bmp_Layout gapped = layout(8, 5, 3, index);
    gapped.palette.resize(40); // a short palette, as colorsUsed says
    gapped.colorsUsed = 40;
    gapped.gap = 6; // the pixels start where the header says, not after 256 entries
    Bmp_Layout topDown = layout(8, 5, 3, index);
    topDown.topDown = true;

    struct Case {
        const char* what;
        Bmp_Layout bmp;
        std::function<Bitmap_Rows(const Bmp_Image&)> convert;
        int bits, rowBytes;
        std::function<QByteArray(int r)> row; // the expected bytes of result row r
        int paletteEntries;
    };
    auto row8 = [](int r) {
        QByteArray b;
        for (int x = 0; x < 5; ++x) b += char(x + 10 * r);
        return b + QByteArray(3, '\0');
    };
    const Case cases[] = {
        {"8-bit, 5 wide", layout(8, 5, 3, index), Bitmap_Rows_8bit, 8, 8, row8, 256},
        {"8-bit, short palette, gap", gapped, Bitmap_Rows_8bit, 8, 8, row8, 256},
        {"8-bit, top-down", topDown, Bitmap_Rows_8bit, 8, 8, row8, 256},
        {"4-bit, 10 wide",
         layout(4, 10, 2, [](int x, int y) { return std::uint32_t((x + 1 + y) % 16); }),
         Bitmap_Rows_4bit, 4, 8,
         [](int r) {
             // Pairs of pixels with their nibbles exchanged: 0x12 becomes 0x21.
             QByteArray b;
             for (int k = 0; k < 5; ++k) {
                 const int left = (2 * k + 1 + r) % 16, right = (2 * k + 2 + r) % 16;
                 b += char(right << 4 | left);
             }
             return b + QByteArray(3, '\0');
         },
         16},
        {"4-bit, odd width 5", layout(4, 5, 2, [](int x, int) { return std::uint32_t(x + 1); }),
         Bitmap_Rows_4bit, 4, 4, [](int) { return QByteArray::fromHex("21430500"); }, 16},
        {"24-bit, 3 wide",
         layout(24, 3, 2, [](int x, int y) { return std::uint32_t(0x102030 * (x + 1) + y); }),
         Bitmap_Rows_32bit, 32, 12,
         [](int r) {
             QByteArray b;
             for (int x = 0; x < 3; ++x) {
                 const std::uint32_t c = 0x102030 * (x + 1) + r;
                 b += char(c);
                 b += char(c >> 8);
                 b += char(c >> 16);
                 b += '\0';
             }
             return b;
         },
         0},
        {"32-bit keeps the fourth byte",
         layout(32, 2, 2,
                [](int x, int y) {
                    return 0x11223344u + std::uint32_t(x) * 0x01000000 + std::uint32_t(y);
                }),
         Bitmap_Rows_32bit, 32, 8,
         [](int r) {
             QByteArray b;
             for (int x = 0; x < 2; ++x) {
                 const std::uint32_t c =
                     0x11223344u + std::uint32_t(x) * 0x01000000 + std::uint32_t(r);
                 for (int k = 0; k < 4; ++k) b += char(c >> (8 * k));
             }
             return b;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bmp_Image img;
        ASSERT_EQ(Read_BMP(makeBmp(c.bmp), img), QString());
        const Bitmap_Rows rows = c.convert(img);
        EXPECT_EQ(rows.bits, c.bits);
        EXPECT_EQ(rows.width, c.bmp.width);
        EXPECT_EQ(rows.height, c.bmp.height);
        EXPECT_EQ(rows.rowBytes, c.rowBytes);
        ASSERT_EQ(rows.pixels.size(), qsizetype(c.rowBytes) * c.bmp.height);
        for (int r = 0; r < c.bmp.height; ++r)
            EXPECT_EQ(rows.pixels.mid(qsizetype(r) * c.rowBytes, c.rowBytes).toHex(),
                      c.row(r).toHex())
                << "row " << r;
        ASSERT_EQ(rows.palette.size(), 4 * c.paletteEntries);
        for (int k = 0; k < c.paletteEntries; ++k) {
            // Red, green, blue, 0; entries the file does not hold are black.
            const std::uint32_t rgb =
                k < int(c.bmp.palette.size()) ? c.bmp.palette[std::size_t(k)] : 0;
            EXPECT_EQ(rows.palette.mid(4 * k, 4).toHex(),
                      QByteArray::fromHex(QByteArray::number(rgb << 8, 16).rightJustified(8, '0'))
                          .toHex())
                << "entry " << k;
        }
    }
}

// 32-bit pixels with colour masks in the header (here red in the low byte).
TEST(BmpConvert, ThirtyTwoBitMasksFromTheHeader) {
    Bmp_Layout s = layout(32, 1, 1, [](int, int) { return 0x80302010u; }); // A=80 B=30 G=20 R=10
    s.compression = 3;
    s.infoSize = 108;
    s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    Bmp_Image img;
    ASSERT_EQ(Read_BMP(makeBmp(s), img), QString());
    EXPECT_EQ(Bitmap_Rows_32bit(img).pixels.toHex(), "30201080"); // blue, green, red, alpha
    const Bitmap_Rows logo = Bitmap_Rows_16bit(img, Pixel_Form16::RGB555);
    EXPECT_EQ(wordAt(logo.pixels, 0), (0x10u >> 3) << 10 | (0x20u >> 3) << 5 | 0x30u >> 3);
    EXPECT_EQ(std::uint8_t(logo.plane[0]), 64); // (255 - 128) / 2 = 63.5, to even
}

TEST(BmpConvert, SixteenBitLogoForms) {
    struct Case {
        const char* what;
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;
        std::uint32_t source;
        Pixel_Form16 form;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"5-5-5 kept", 0, {}, 0x7FFF, Pixel_Form16::RGB555, 0x7FFF},
        {"5-5-5 word copied as it is", 0, {}, 0x1234, Pixel_Form16::RGB555, 0x1234},
        {"5-5-5 white to 5-6-5", 0, {}, 0x7FFF, Pixel_Form16::RGB565, 0xFFDF},
        {"5-5-5 red to 5-6-5", 0, {}, 0x7C00, Pixel_Form16::RGB565, 0xF800},
        {"5-6-5 masks, white to 5-5-5",
         3,
         {0xF800, 0x07E0, 0x001F},
         0xFFFF,
         Pixel_Form16::RGB555,
         0x7FFF},
        {"5-6-5 masks kept", 3, {0xF800, 0x07E0, 0x001F}, 0xABCD, Pixel_Form16::RGB565, 0xABCD},
        {"5-5-5 masks given", 3, {0x7C00, 0x03E0, 0x001F}, 0x03E0, Pixel_Form16::RGB565, 0x07C0},
        {"4-4-4 masks, white", 3, {0x0F00, 0x00F0, 0x000F}, 0x0FFF, Pixel_Form16::RGB555, 0x7FFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 3 wide: rows of 4 words, the fourth the padding.
        Bmp_Layout s = layout(16, 3, 2, [&](int, int) { return c.source; });
        s.compression = c.compression;
        s.masks = c.masks;
        Bmp_Image img;
        ASSERT_EQ(Read_BMP(makeBmp(s), img), QString());
        const Bitmap_Rows rows = Bitmap_Rows_16bit(img, c.form);
        EXPECT_EQ(rows.bits, 16);
        EXPECT_EQ(rows.rowBytes, 8);
        ASSERT_EQ(rows.pixels.size(), 16);
        for (int r = 0; r < 2; ++r) {
            for (int x = 0; x < 3; ++x) EXPECT_EQ(wordAt(rows.pixels, 8 * r + 2 * x), c.expected);
            EXPECT_EQ(wordAt(rows.pixels, 8 * r + 6), 0u) << "padding word";
        }
        EXPECT_EQ(rows.plane, QByteArray(6, '\0'));
    }
}

// The plane has one byte per pixel at width * row + column; with an odd
// width the last pixel's byte is the plane's last byte.
TEST(BmpConvert, LogoPlaneOfMagentaAndAlpha) {
    const std::uint32_t magenta = 0xFF00FF;
    Bmp_Image img;
    ASSERT_EQ(Read_BMP(makeBmp(layout(24, 5, 3,
                                      [&](int x, int y) {
                                          return x == 4 && y == 2 ? magenta
                                                                  : (y == 0 ? 0xFFFFFF : 0);
                                      })),
                       img),
              QString());
    for (Pixel_Form16 form : {Pixel_Form16::RGB565, Pixel_Form16::RGB555}) {
        const Bitmap_Rows rows = Bitmap_Rows_16bit(img, form);
        ASSERT_EQ(rows.plane.size(), 15);
        ASSERT_EQ(rows.rowBytes, 12);
        EXPECT_EQ(wordAt(rows.pixels, 2 * 12 + 8),
                  form == Pixel_Form16::RGB565 ? 0xF81Fu : 0x7C1Fu);
        EXPECT_EQ(wordAt(rows.pixels, 12 + 0), 0u); // black
        EXPECT_EQ(wordAt(rows.pixels, 0), form == Pixel_Form16::RGB565 ? 0xFFFFu : 0x7FFFu);
        QByteArray plane(15, '\0');
        plane[14] = char(128);
        EXPECT_EQ(rows.plane.toHex(), plane.toHex());
    }

    // 32 bits: the plane is (255 - alpha) / 2 with halves to even, whatever the colour.
    const std::uint32_t alphas[] = {0, 255, 254, 253, 2, 1};
    const std::uint8_t planes[] = {128, 0, 0, 1, 126, 127};
    ASSERT_EQ(Read_BMP(makeBmp(layout(32, 6, 1,
                                      [&](int x, int) {
                                          return alphas[x] << 24 | (x % 2 ? magenta : 0x123456);
                                      })),
                       img),
              QString());
    const Bitmap_Rows rows = Bitmap_Rows_16bit(img, Pixel_Form16::RGB555);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(std::uint8_t(rows.plane[x]), planes[x]) << "alpha " << alphas[x];

    // A palette picture becomes a logo through its colours; its magenta is transparent.
    Bmp_Layout paletted = layout(8, 2, 1, [](int x, int) { return std::uint32_t(x); });
    paletted.palette[1] = magenta;
    paletted.palette[0] = 0x00FF00;
    ASSERT_EQ(Read_BMP(makeBmp(paletted), img), QString());
    const Bitmap_Rows fromPalette = Bitmap_Rows_16bit(img, Pixel_Form16::RGB565);
    EXPECT_EQ(wordAt(fromPalette.pixels, 0), 0x07E0u);
    EXPECT_EQ(wordAt(fromPalette.pixels, 2), 0xF81Fu);
    EXPECT_EQ(fromPalette.plane.toHex(), "0080");
}

// A 67-pixel-wide 24-bit logo is read at its padded row length: every row
// keeps its own colour, with no drift from one row to the next.
TEST(BmpConvert, OddWidthLogoRowsDoNotSkew) {
    const auto colour = [](int x, int y) {
        return std::uint32_t((y * 4) << 16 | (x * 3) << 8 | 0x40);
    };
    for (bool topDown : {false, true}) {
        Bmp_Layout s = layout(24, 67, 60, colour);
        s.topDown = topDown;
        Bmp_Image img;
        ASSERT_EQ(Read_BMP(makeBmp(s), img), QString());
        const Bitmap_Rows rows = Bitmap_Rows_16bit(img, Pixel_Form16::RGB555);
        ASSERT_EQ(rows.rowBytes, 136);
        ASSERT_EQ(rows.pixels.size(), 136 * 60);
        int wrong = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 67; ++x) {
                const std::uint32_t c = colour(x, y);
                const std::uint32_t want =
                    (c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31);
                wrong += wordAt(rows.pixels, 136 * y + 2 * x) != want;
            }
        EXPECT_EQ(wrong, 0) << (topDown ? "top-down" : "bottom-up");
    }
}

} // namespace
