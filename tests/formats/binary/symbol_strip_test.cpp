#include <gtest/gtest.h>

#include "formats/binary/symbol_strip.h"
#include "support/test_env.h"

#include <QDir>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <functional>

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

// ---- Comparing a drawn strip with the committed one ----
//
// The rasteriser may round an antialiased edge differently on another
// processor, and a colour on the border between two palette entries then
// lands on the neighbouring one (one strip differed from the committed one in
// two edge pixels, grey 214 against 215). So pixels are compared through the
// palette: per icon a few pixels may differ, each by at most one step of the
// colour cube per channel or by crossing the half-coverage edge between
// transparent and opaque. The headers and the palette are computed in
// integers and must be the same bytes.

constexpr int kLoosePixels = 6;  // of the 576 of an icon
constexpr int kChannelStep = 51; // one step of the palette's colour cube

// Icon k's palette indices, top row first.
QByteArray cellOf(const QByteArray& strip, int k) {
    QByteArray cell;
    for (int y = kMapIconSize - 1; y >= 0; --y)
        cell += strip.mid(kMapIconPixelOffset + y * kMapIconStripWidth + (k - 1) * kMapIconSize,
                          kMapIconSize);
    return cell;
}

struct Cell_Difference {
    int pixels = 0; // pixels whose index differs
    int far = 0;    // of them, opaque pairs more than a colour step apart
    bool loose() const { return pixels <= kLoosePixels && far == 0; }
};

Cell_Difference compareCells(const QByteArray& a, const QByteArray& b,
                             const std::array<std::uint32_t, 256>& palette) {
    Cell_Difference d;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const uchar x = uchar(a[i]), y = uchar(b[i]);
        if (x == y) continue;
        ++d.pixels;
        if (x == kMapIconTransparent || y == kMapIconTransparent) continue;
        const std::uint32_t cx = palette[x], cy = palette[y];
        for (int shift : {0, 8, 16})
            if (std::abs(int(cx >> shift & 0xFF) - int(cy >> shift & 0xFF)) > kChannelStep) {
                ++d.far;
                break;
            }
    }
    return d;
}

// Why drawn is not the committed strip redrawn; empty when it is, within the
// drawing's tolerance.
QString stripDifference(const QByteArray& drawn, const QByteArray& committed) {
    if (drawn.size() != committed.size())
        return QStringLiteral("%1 bytes against %2").arg(drawn.size()).arg(committed.size());
    for (int at = 0; at < kMapIconPixelOffset; ++at)
        if (drawn[at] != committed[at])
            return QStringLiteral("the headers or the palette differ at byte %1").arg(at);
    QStringList icons;
    for (int k = 1; k <= kMapIconCount; ++k) {
        const Cell_Difference d =
            compareCells(cellOf(drawn, k), cellOf(committed, k), Map_Icon_Palette());
        if (!d.loose())
            icons << QStringLiteral("icon %1 (%2): %3 pixels differ, %4 by more than a colour step")
                         .arg(k)
                         .arg(Map_Icon_Names().value(k - 1))
                         .arg(d.pixels)
                         .arg(d.far);
    }
    return icons.join(QStringLiteral("; "));
}

// Sets pixel (x, y) of icon k, y counted from the top.
void setPixel(QByteArray& strip, int k, int x, int y, uchar index) {
    strip[kMapIconPixelOffset + (kMapIconSize - 1 - y) * kMapIconStripWidth +
          (k - 1) * kMapIconSize + x] = char(index);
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

// The tolerance lets edge rounding through and nothing else: a strip with an
// icon swapped, moved or missing, or a palette entry changed, is caught.
TEST(SymbolStrip, ComparisonToleratesEdgeRoundingOnly) {
    const QByteArray& committed = Map_Icons_Bytes();
    ASSERT_EQ(committed.size(), kMapIconFileSize);
    EXPECT_EQ(stripDifference(committed, committed), QString());

    // The two edge pixels of icon 168 that another processor drew one grey
    // darker, and a corner pixel that crossed half coverage.
    QByteArray rounded = committed;
    setPixel(rounded, 168, 13, 20, 214);
    setPixel(rounded, 168, 20, 13, 214);
    setPixel(rounded, 39, 0, 0, kMapIconBlack);
    EXPECT_EQ(stripDifference(rounded, committed), QString());

    struct Case {
        const char* what;
        std::function<void(QByteArray&)> doctor;
        const char* says;
    } cases[] = {
        {"icons 38 and 39 swapped",
         [&](QByteArray& s) {
             for (int y = 0; y < kMapIconSize; ++y)
                 for (int x = 0; x < kMapIconSize; ++x) {
                     setPixel(s, 38, x, y, uchar(cellOf(committed, 39)[y * kMapIconSize + x]));
                     setPixel(s, 39, x, y, uchar(cellOf(committed, 38)[y * kMapIconSize + x]));
                 }
         },
         "icon 38 (Boat Ramp)"},
        {"icon 39 one pixel to the right",
         [&](QByteArray& s) {
             const QByteArray cell = cellOf(committed, 39);
             for (int y = 0; y < kMapIconSize; ++y)
                 for (int x = 0; x < kMapIconSize; ++x)
                     setPixel(s, 39, x, y,
                              x == 0 ? kMapIconTransparent : uchar(cell[y * kMapIconSize + x - 1]));
         },
         "icon 39 (Campground)"},
        {"icon 249 missing",
         [&](QByteArray& s) {
             for (int y = 0; y < kMapIconSize; ++y)
                 for (int x = 0; x < kMapIconSize; ++x) setPixel(s, 249, x, y, kMapIconTransparent);
         },
         "icon 249 (Water Source)"},
        {"palette entry 100 changed",
         [](QByteArray& s) { s[54 + 4 * 100] = char(s[54 + 4 * 100] ^ 1); },
         "the headers or the palette differ at byte 454"},
    };
    for (const Case& c : cases) {
        QByteArray doctored = committed;
        c.doctor(doctored);
        const QString why = stripDifference(doctored, committed);
        EXPECT_TRUE(why.contains(QLatin1String(c.says))) << c.what << ": " << why.toStdString();
    }

    // No two icons are alike within the tolerance, so any swap is caught.
    int closest = 24 * 24;
    for (int a = 1; a <= kMapIconCount; ++a)
        for (int b = a + 1; b <= kMapIconCount; ++b) {
            const Cell_Difference d =
                compareCells(cellOf(committed, a), cellOf(committed, b), Map_Icon_Palette());
            EXPECT_FALSE(d.loose()) << "icons " << a << " and " << b;
            closest = std::min(closest, d.pixels);
        }
    EXPECT_GT(closest, 2 * kLoosePixels);
}

// The committed strip is what the drawing tool makes, so it can be redrawn.
TEST(SymbolStrip, ToolRedrawsTheCommittedStrip) {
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
    const QString why = stripDifference(test::readAll(out), Map_Icons_Bytes());
    EXPECT_EQ(why, QString())
        << "src/formats/binary/media/map_icons.bmp differs from what the tool draws; "
           "rebuild it with the target symbol_strip";
#endif
}
