#include <gtest/gtest.h>

#include "formats/binary/symbol_strip.h"
#include "support/test_env.h"

#include <QDir>
#include <QProcess>
#include <QSet>

using namespace qvn;

namespace {

quint32 le32(const QByteArray& b, int at) {
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const QByteArray& b, int at) {
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

} // namespace

// The strip is the BMP the GPI writer copies its icons from: the header
// fields, the palette and the row layout must be exactly these.
TEST(SymbolStrip, IsAnEightBitBmpOf249CellsWithTheFixedPalette) {
    const QByteArray& b = Map_Icons_Bytes();
    ASSERT_EQ(b.size(), 144502) << "the strip resource is missing or of another size";
    EXPECT_TRUE(b.startsWith("BM"));
    EXPECT_EQ(le32(b, 2), 144502u);
    EXPECT_EQ(le32(b, 10), 1078u); // pixel data offset
    EXPECT_EQ(le32(b, 14), 40u);   // information header size
    EXPECT_EQ(le32(b, 18), 5976u); // width
    EXPECT_EQ(le32(b, 22), 24u);   // height, positive: bottom row first
    EXPECT_EQ(le16(b, 26), 1);     // planes
    EXPECT_EQ(le16(b, 28), 8);     // bits per pixel
    EXPECT_EQ(le32(b, 30), 0u);    // no compression
    EXPECT_EQ(le32(b, 46), 256u);  // palette entries

    const auto& pal = Map_Icon_Palette();
    EXPECT_EQ(pal[0], 0x000000u);
    EXPECT_EQ(pal[255], 0xFFFFFFu);
    EXPECT_EQ(pal[kMapIconTransparent], kMapIconMagenta);
    // Only one entry is magenta, so no opaque pixel can read as transparent.
    int magentas = 0;
    for (std::uint32_t c : pal) magentas += c == kMapIconMagenta;
    EXPECT_EQ(magentas, 1);
}

TEST(SymbolStrip, EveryCellHoldsAnIconWithTransparentAndOpaquePixels) {
    QSet<QByteArray> distinct;
    for (int k = 1; k <= kMapIconCount; ++k) {
        const QByteArray px = Map_Icon_Pixels(k);
        ASSERT_EQ(px.size(), 24 * 24) << k;
        const auto see = px.count(char(kMapIconTransparent));
        EXPECT_GT(see, 0) << "icon " << k << " has no transparent pixel";
        EXPECT_LT(see, 24 * 24 - 20) << "icon " << k << " is (nearly) empty";
        distinct.insert(px);
    }
    EXPECT_EQ(distinct.size(), kMapIconCount) << "two names share one picture";
    EXPECT_TRUE(Map_Icon_Pixels(0).isEmpty());
    EXPECT_TRUE(Map_Icon_Pixels(250).isEmpty());
}

TEST(SymbolStrip, CellPixelsComeFromTheirColumnsTopRowFirst) {
    // Icon k's top row is the last stored row, at columns 24(k-1)..24k-1.
    const QByteArray& b = Map_Icons_Bytes();
    for (int k : {1, 39, 249}) {
        const QByteArray px = Map_Icon_Pixels(k);
        const int topRow = 1078 + 23 * 5976 + 24 * (k - 1);
        const int bottomRow = 1078 + 24 * (k - 1);
        EXPECT_EQ(px.left(24), b.mid(topRow, 24)) << k;
        EXPECT_EQ(px.right(24), b.mid(bottomRow, 24)) << k;
    }
    // The preview colours put the background in place of the transparent colour.
    const QList<std::uint32_t> on = Map_Icon_Colours(39, 0xFFFFFFFFu);
    const QByteArray px = Map_Icon_Pixels(39);
    ASSERT_EQ(on.size(), px.size());
    for (int i = 0; i < px.size(); ++i)
        if (uchar(px[i]) == kMapIconTransparent)
            EXPECT_EQ(on[i], 0xFFFFFFFFu);
        else
            EXPECT_EQ(on[i], 0xFF000000u | Map_Icon_Palette()[uchar(px[i])]);
}

TEST(SymbolStrip, NamesAreLookedUpByNumber) {
    const QStringList& names = Map_Icon_Names();
    ASSERT_EQ(names.size(), 249);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 249);
    struct Case {
        const char* name;
        int exact;
        int anyCase;
    };
    const Case cases[] = {
        {"Anchor", 1, 1},
        {"Diamond, Green", 3, 3}, // a comma inside one name
        {"Waypoint", 19, 19},
        {"Campground", 39, 39},
        {"campground", 0, 39},
        {"CAMPGROUND", 0, 39},
        {"Navaid, Red/White", 31, 31},
        {"City (Capitol)", 73, 73},
        {"City (Capital)", 0, 0}, // spelled as the devices spell it, not corrected
        {"Geocache", 108, 108},
        {"Airport", 131, 131},
        {"Number 9, Blue", 218, 218},
        {"Water Source", 249, 249},
        {"Diamond Green", 0, 0}, // the export key cleaning drops the comma: no match
        {"", 0, 0},
        {" Campground", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Map_Icon_Number(QString::fromUtf8(c.name)), c.exact) << c.name;
        EXPECT_EQ(Map_Icon_Number_Any_Case(QString::fromUtf8(c.name)), c.anyCase) << c.name;
    }
    for (int k = 1; k <= 249; ++k) EXPECT_EQ(Map_Icon_Number(names.at(k - 1)), k);
}

// The committed strip is what the drawing tool makes, so it can be redrawn.
TEST(SymbolStrip, ToolRedrawsTheCommittedStripByteForByte) {
#ifndef QUORVIN_SYMBOL_STRIP_TOOL
    GTEST_SKIP() << "the symbol strip tool was not built (needs QtSvg and bootstrap-icons)";
#else
    if (!QDir(QStringLiteral(QUORVIN_ICON_SVG_DIR)).exists())
        GTEST_SKIP() << "no Bootstrap icons in " << QUORVIN_ICON_SVG_DIR;
    const QString out = test::newTempDir() + QStringLiteral("/strip.bmp");
    QProcess tool;
    tool.start(QStringLiteral(QUORVIN_SYMBOL_STRIP_TOOL),
               {out, QStringLiteral(QUORVIN_ICON_SVG_DIR)});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_TRUE(test::readAll(out) == Map_Icons_Bytes())
        << "src/formats/binary/media/map_icons.bmp differs from what the tool draws; "
           "rebuild it with the target symbol_strip";
#endif
}
