// Draws the program's strip of 249 map symbols and writes it as an 8-bit BMP.
//
//   make_symbol_strip OUTPUT.bmp [ICON_FOLDER]
//
// Every icon is drawn here: shapes, letters and numbers in code (the letters
// from a 5 x 7 pixel font defined below, so no installed font changes the
// result), pictograms from the Bootstrap Icons SVG set (MIT licence, Debian
// package "bootstrap-icons", default folder /usr/share/bootstrap-icons/svg)
// rendered white on a coloured badge. The 24 x 24 ARGB drawing of each icon
// is reduced to one fixed 256-colour palette: black at 0, white at 255,
// magenta (the transparent colour) at 254, a 6 x 6 x 6 colour cube without
// those three, and a grey ramp. Pixels under half alpha become magenta. The
// output is the same bytes on every run.

#include "formats/binary/symbol_strip.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>
#include <functional>

using namespace qvn;

namespace {

// Read by svg() each time a pictogram is drawn, not when the recipes are built; main replaces it
// from the second argument before any drawing starts, so the folder given there applies to every
// pictogram.
QString iconFolder = QStringLiteral("/usr/share/bootstrap-icons/svg");
// Set by svg() for any icon file it cannot load. Drawing goes on, so every missing name gets
// reported, and main then returns 1 before writing any output.
bool missingIcon = false;

// ---- Palette --------------------------------------------------------------

std::array<QRgb, 256> makePalette() {
    // Zero-initialised, so a slot that nothing filled would be black with zero alpha; the cube,
    // the ramp and the two fixed slots together fill all 256.
    std::array<QRgb, 256> p{};
    p[0] = qRgb(0, 0, 0);
    // Next free slot, because slot 0 already holds black.
    int i = 1;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                // Channel steps of 51 give 0, 51, ..., 255, which makes 216 cube colours. Three
                // are skipped below, so 213 land in slots 1..213 and i ends at 214.
                const QRgb c = qRgb(r * 51, g * 51, b * 51);
                // Black, white and magenta each have a fixed slot of their own, so their cube
                // copies are dropped and each of them keeps a single index.
                if (c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255) || c == qRgb(255, 0, 255))
                    continue;
                p[size_t(i++)] = c;
            }
    // i is 214 here: forty greys between black and white fill 214..253.
    for (int k = 0; k < 40; ++k) {
        // This is 255*(k+1)/41 with rounding. For example, k=0 gives 275/41 = 6 and k=39 gives
        // 10220/41 = 249, so every grey lies strictly between black and white.
        const int v = (255 * (k + 1) + 20) / 41;
        p[size_t(i++)] = qRgb(v, v, v);
    }
    // The two fixed slots are written last. The ramp stops at 253, so neither loop touches them.
    p[kMapIconTransparent] = qRgb(255, 0, 255);
    p[kMapIconWhite] = qRgb(255, 255, 255);
    return p;
}

// Built once during static initialisation. Both nearest() and the colour table in main read it, so
// the stored indices and the colours written to the file always match.
const std::array<QRgb, 256> kPalette = makePalette();

// Returns the palette index with the smallest weighted distance to the colour. Alpha is ignored,
// and main only passes pixels that are at least half opaque.
uchar nearest(QRgb c) {
    int best = 0;
    // -1 means no candidate has been seen yet, so the first index checked always becomes the
    // starting best.
    long bestD = -1;
    for (int i = 0; i < 256; ++i) {
        if (i == kMapIconTransparent) continue; // only for see-through pixels
        // Skipping the transparent slot means an opaque magenta pixel maps to (255,0,204) instead,
        // at weighted distance 2*51*51 = 5202, and never turns see-through.
        const long dr = qRed(c) - qRed(kPalette[size_t(i)]);
        const long dg = qGreen(c) - qGreen(kPalette[size_t(i)]);
        const long db = qBlue(c) - qBlue(kPalette[size_t(i)]);
        // Green counts most and blue least. The largest possible value is 9*255*255 = 585225.
        const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // The strict comparison keeps the lowest index on a tie, so equal distances always resolve
        // the same way.
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return uchar(best);
}

// ---- Colours ---------------------------------------------------------------

const QColor kRed(204, 0, 0), kGreen(0, 153, 0), kBlue(0, 51, 204);
const QColor kMarine(0, 51, 153), kService(0, 102, 51), kFood(204, 51, 0);
const QColor kTransport(0, 51, 102), kOutdoor(51, 153, 51), kHazard(204, 0, 0);
const QColor kCivic(102, 51, 153), kBrown(153, 102, 51), kGrey(102, 102, 102);
const QColor kTeal(0, 102, 102), kOlive(102, 102, 0), kOrange(255, 102, 0);
const QColor kAmber(255, 153, 0), kViolet(153, 51, 204), kDarkGreen(0, 102, 0);
const QColor kWhite(255, 255, 255), kBlack(0, 0, 0);

// ---- Drawing primitives ----------------------------------------------------

void badge(QPainter& p, const QColor& fill) {
    // With a 1 px pen, half-pixel coordinates put the outline on pixel centres, so each edge
    // covers one whole pixel row instead of blurring over two. The rectangle spans 1.5..22.5
    // inside the 24 px icon.
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 4, 4);
}

// Same geometry and darker outline as badge(), but round.
void disc(QPainter& p, const QColor& fill) {
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
}

// A Bootstrap icon, recoloured, into box.
void svg(QPainter& p, const QString& name, const QColor& colour,
         const QRectF& box = QRectF(4, 4, 16, 16)) {
    // Loads folder/name.svg. isValid() is false when the file cannot be read or parsed, and
    // nothing is drawn in that case.
    QSvgRenderer r(iconFolder + QLatin1Char('/') + name + QStringLiteral(".svg"));
    if (!r.isValid()) {
        std::fprintf(stderr, "make_symbol_strip: icon %s missing in %s\n", qPrintable(name),
                     qPrintable(iconFolder));
        missingIcon = true;
        return;
    }
    // The icon goes on its own transparent layer so that the recolouring below affects only the
    // icon's pixels and not the badge already painted in p.
    QImage layer(24, 24, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        r.render(&lp, box);
        // SourceIn keeps each pixel's alpha from the rendered icon and takes its colour from the
        // fill. Every covered pixel, antialiased edges included, therefore becomes `colour` at its
        // original coverage.
        lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        lp.fillRect(layer.rect(), colour);
    }
    // Composited over whatever p already holds, normally the badge.
    p.drawImage(0, 0, layer);
}

// 5 x 7 pixel glyphs, one text row per pixel row.
const QHash<QChar, std::array<const char*, 7>>& font() {
    // A function-local static, built on the first call and reused afterwards. Only the listed
    // characters have glyphs.
    static const QHash<QChar, std::array<const char*, 7>> f = {
        {u'0', {"01110", "10001", "10011", "10101", "11001", "10001", "01110"}},
        {u'1', {"00100", "01100", "00100", "00100", "00100", "00100", "01110"}},
        {u'2', {"01110", "10001", "00001", "00010", "00100", "01000", "11111"}},
        {u'3', {"11111", "00010", "00100", "00010", "00001", "10001", "01110"}},
        {u'4', {"00010", "00110", "01010", "10010", "11111", "00010", "00010"}},
        {u'5', {"11111", "10000", "11110", "00001", "00001", "10001", "01110"}},
        {u'6', {"00110", "01000", "10000", "11110", "10001", "10001", "01110"}},
        {u'7', {"11111", "00001", "00010", "00100", "01000", "01000", "01000"}},
        {u'8', {"01110", "10001", "10001", "01110", "10001", "10001", "01110"}},
        {u'9', {"01110", "10001", "10001", "01111", "00001", "00010", "01100"}},
        {u'A', {"01110", "10001", "10001", "11111", "10001", "10001", "10001"}},
        {u'B', {"11110", "10001", "10001", "11110", "10001", "10001", "11110"}},
        {u'C', {"01110", "10001", "10000", "10000", "10000", "10001", "01110"}},
        {u'D', {"11100", "10010", "10001", "10001", "10001", "10010", "11100"}},
        {u'H', {"10001", "10001", "10001", "11111", "10001", "10001", "10001"}},
        {u'P', {"11110", "10001", "10001", "11110", "10000", "10000", "10000"}},
    };
    return f;
}

// One glyph at twice its size, centred in the icon.
void glyph(QPainter& p, QChar c, const QColor& colour) {
    // For a character not in the table, value() returns a default-constructed array of null
    // pointers. The null check below turns that into drawing nothing.
    const auto& g = font().value(c);
    p.save();
    // Antialiasing is off so each 2 x 2 square fills exactly four whole pixels. save() and
    // restore() give the caller back its own hint, pen and brush.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The doubled glyph is 10 x 14 px. Starting at x=7 and y=5 leaves 7 px on each side and 5 px
    // above and below in the 24 px icon.
    for (int r = 0; r < 7; ++r)
        for (int k = 0; k < 5; ++k)
            if (g[size_t(r)] && g[size_t(r)][k] == '1') p.drawRect(7 + 2 * k, 5 + 2 * r, 2, 2);
    p.restore();
}

// Only sets the pen and brush. Each shape function calls it and then issues its own draw call.
void outlined(QPainter& p, const QColor& fill) {
    p.setPen(QPen(kBlack, 1));
    p.setBrush(fill);
}

// ---- Shapes ------------------------------------------------------------------

void diamond(QPainter& p, const QColor& c) {
    outlined(p, c);
    p.drawPolygon(QPolygonF({{12, 2}, {22, 12}, {12, 22}, {2, 12}}));
}
void square(QPainter& p, const QColor& c) {
    outlined(p, c);
    // Coordinates such as 4.5 put the 1 px black outline on pixel centres, the same reasoning as
    // in badge().
    p.drawRect(QRectF(4.5, 4.5, 15, 15));
}
void circle(QPainter& p, const QColor& c) {
    outlined(p, c);
    p.drawEllipse(QRectF(3.5, 3.5, 17, 17));
}
void oval(QPainter& p, const QColor& c) {
    outlined(p, c);
    p.drawEllipse(QRectF(1.5, 6.5, 21, 11));
}
void rectangle(QPainter& p, const QColor& c) {
    outlined(p, c);
    p.drawRect(QRectF(1.5, 6.5, 21, 11));
}
void triangle(QPainter& p, const QColor& c) {
    outlined(p, c);
    p.drawPolygon(QPolygonF({{12, 2.5}, {22, 20.5}, {2, 20.5}}));
}
void flag(QPainter& p, const QColor& c) {
    // The pole is drawn first with a 2 px black pen, and the pennant drawn afterwards covers its
    // top end.
    p.setPen(QPen(kBlack, 2));
    p.drawLine(QPointF(6, 3), QPointF(6, 22));
    outlined(p, c);
    p.drawPolygon(QPolygonF({{7, 3.5}, {20, 7.5}, {7, 12.5}}));
}
void pin(QPainter& p, const QColor& c) {
    // The stem is drawn first so the head covers its upper end. The small white dot is then
    // painted on the head with no pen.
    p.setPen(QPen(kBlack, 2));
    p.drawLine(QPointF(12, 12), QPointF(12, 22));
    outlined(p, c);
    p.drawEllipse(QRectF(6.5, 2.5, 11, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(9, 5, 3, 3));
}
void block(QPainter& p, const QColor& c) {
    // The top face is lighter and the side face darker than c. The front face is drawn last, so
    // its outline lies over the shared edges at x=15.5 and y=8.5.
    outlined(p, c.lighter(140));
    p.drawPolygon(QPolygonF({{4.5, 8.5}, {10.5, 3.5}, {21.5, 3.5}, {15.5, 8.5}}));
    outlined(p, c.darker(140));
    p.drawPolygon(QPolygonF({{15.5, 8.5}, {21.5, 3.5}, {21.5, 15.5}, {15.5, 20.5}}));
    outlined(p, c);
    p.drawRect(QRectF(4.5, 8.5, 11, 12));
}
void dot(QPainter& p, const QColor& c) {
    outlined(p, c);
    p.drawEllipse(QRectF(7.5, 7.5, 9, 9));
}
void letterBox(QPainter& p, QChar ch, const QColor& c) {
    // The glyph is painted in white over the badge fill.
    badge(p, c);
    glyph(p, ch, kWhite);
}
void numberDisc(QPainter& p, QChar ch, const QColor& c) {
    disc(p, c);
    glyph(p, ch, kWhite);
}

// A navigation aid: a light on a post, top and bottom in its colours.
void navaid(QPainter& p, const QColor& top, const QColor& bottom) {
    p.setPen(QPen(kBlack, 1));
    p.setBrush(top);
    // drawChord takes sixteenths of a degree. 0 with a span of 180*16 fills the upper half, and
    // the next call fills the lower half, so a single-colour navaid simply passes the same colour
    // twice.
    p.drawChord(QRectF(5.5, 2.5, 13, 13), 0, 180 * 16);
    p.setBrush(bottom);
    p.drawChord(QRectF(5.5, 2.5, 13, 13), 180 * 16, 180 * 16);
    p.setPen(QPen(kBlack, 2));
    // The post starts at the circle's bottom edge (2.5 + 13 = 15.5). The line below it forms a
    // foot.
    p.drawLine(QPointF(12, 15.5), QPointF(12, 21));
    p.drawLine(QPointF(7, 21.5), QPointF(17, 21.5));
}

void citySquare(QPainter& p, double size) {
    // The offset centres the square. For example, size 8 gives o = 8, a square spanning 8..16, and
    // a black centre starting near 10.67 with a side near 2.67; such fractional edges come out
    // antialiased.
    const double o = 12 - size / 2;
    outlined(p, kWhite);
    // outlined() supplies the white brush, and its 1 px pen is then replaced by a 2 px black one.
    p.setPen(QPen(kBlack, 2));
    p.drawRect(QRectF(o, o, size, size));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlack);
    p.drawRect(QRectF(o + size / 3, o + size / 3, size / 3, size / 3));
}

// ---- White pictograms drawn in code (on a badge drawn first) ----------------

void whitePen(QPainter& p, double width = 2) {
    // Round caps and joins. The brush is cleared so that ellipses and arcs drawn next appear as
    // outlines only.
    p.setPen(QPen(kWhite, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

void anchor(QPainter& p) {
    whitePen(p);
    p.drawEllipse(QRectF(10, 4, 4, 4));
    p.drawLine(QPointF(12, 8), QPointF(12, 19));
    p.drawLine(QPointF(8, 10.5), QPointF(16, 10.5));
    // The lower half of the ellipse, in sixteenths of a degree, forms the curved arms under the
    // shank.
    p.drawArc(QRectF(6, 11, 12, 8), 180 * 16, 180 * 16);
}
void fish(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(4, 8, 12, 8));
    p.drawPolygon(QPolygonF({{15, 12}, {20, 8}, {20, 16}}));
}
void skull(QPainter& p) {
    // The crossed bones are drawn before the skull and its jaw.
    p.setPen(QPen(kWhite, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 15), QPointF(19, 21));
    p.drawLine(QPointF(5, 21), QPointF(19, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(6, 3, 12, 11));
    p.drawRect(QRectF(9, 11, 6, 4));
    // Eye sockets in black on the white skull.
    p.setBrush(kBlack);
    p.drawEllipse(QRectF(8.5, 7, 3, 3));
    p.drawEllipse(QRectF(12.5, 7, 3, 3));
}
void tent(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPolygon(QPolygonF({{12, 4}, {20, 19}, {4, 19}}));
    // A brown door opening drawn over the white tent.
    p.setBrush(kBrown);
    p.drawPolygon(QPolygonF({{12, 11}, {14.5, 19}, {9.5, 19}}));
}
void pizza(QPainter& p) {
    // A white outline pen around a yellow slice, with red toppings drawn after it.
    p.setPen(QPen(kWhite, 2));
    p.setBrush(QColor(255, 204, 51));
    p.drawPolygon(QPolygonF({{5, 6}, {19, 6}, {12, 20}}));
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QRectF(8, 8, 3, 3));
    p.drawEllipse(QRectF(13, 9, 3, 3));
    p.drawEllipse(QRectF(11, 13, 3, 3));
}
void paw(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(7.5, 11, 9, 8));
    p.drawEllipse(QRectF(4, 7, 4, 5));
    p.drawEllipse(QRectF(8, 4, 4, 5));
    p.drawEllipse(QRectF(12.5, 4, 4, 5));
    p.drawEllipse(QRectF(16.5, 7, 4, 5));
}
void bowlingBall(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(4, 4, 16, 16));
    p.setBrush(kBlack);
    p.drawEllipse(QRectF(9, 7, 2.5, 2.5));
    p.drawEllipse(QRectF(13, 7, 2.5, 2.5));
    p.drawEllipse(QRectF(11, 11, 2.5, 2.5));
}
void baseball(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QRectF(4, 4, 16, 16));
    p.setPen(QPen(kRed, 1.5));
    p.setBrush(Qt::NoBrush);
    // Both seam ellipses sit mostly outside the ball (x from -2 and from 16), so only their inner
    // sides cross it. -60*16 with a span of 120*16 traces the right side of the left ellipse, and
    // 120*16 with a span of 120*16 traces the left side of the right one.
    p.drawArc(QRectF(-2, 6, 10, 12), -60 * 16, 120 * 16);
    p.drawArc(QRectF(16, 6, 10, 12), 120 * 16, 120 * 16);
}
void bridge(QPainter& p) {
    whitePen(p);
    p.drawLine(QPointF(3, 9), QPointF(21, 9));
    // The upper half of an ellipse spanning y 11..23 makes the arch under the deck, starting at
    // y=17.
    p.drawArc(QRectF(5, 11, 14, 12), 0, 180 * 16);
    p.drawLine(QPointF(5, 9), QPointF(5, 19));
    p.drawLine(QPointF(19, 9), QPointF(19, 19));
}
void tombstone(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    QPainterPath path;
    path.moveTo(7, 20);
    path.lineTo(7, 10);
    // QPainterPath::arcTo takes whole degrees. Start 180 is the left point (7,10) of the
    // rectangle, exactly where lineTo ended, and a sweep of -180 runs over the top to (17,10), so
    // the outline has no jump.
    path.arcTo(QRectF(7, 4, 10, 12), 180, -180);
    path.lineTo(17, 20);
    path.closeSubpath();
    p.drawPath(path);
    p.setPen(QPen(kGrey, 1.5));
    p.drawLine(QPointF(12, 8), QPointF(12, 16));
    p.drawLine(QPointF(9.5, 10.5), QPointF(14.5, 10.5));
}
void cross(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawRect(QRectF(10.5, 4, 3, 16));
    p.drawRect(QRectF(6, 8, 12, 3));
}
void tunnel(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    QPainterPath path;
    path.moveTo(4, 20);
    path.lineTo(4, 12);
    // Built the same way as the tombstone. The outer arch's left point is (4,12), and the hole's
    // rectangle (8,9,8,8) has its left point at (8,13), matching each path's lineTo.
    path.arcTo(QRectF(4, 4, 16, 16), 180, -180);
    path.lineTo(20, 20);
    path.closeSubpath();
    p.drawPath(path);
    // The opening is painted black over the white arch rather than cut out of it.
    p.setBrush(kBlack);
    QPainterPath hole;
    hole.moveTo(8, 20);
    hole.lineTo(8, 13);
    hole.arcTo(QRectF(8, 9, 8, 8), 180, -180);
    hole.lineTo(16, 20);
    hole.closeSubpath();
    p.drawPath(hole);
}
void conifers(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPolygon(QPolygonF({{8, 4}, {13, 16}, {3, 16}}));
    p.drawPolygon(QPolygonF({{16, 6}, {21, 17}, {11, 17}}));
    p.drawRect(QRectF(7, 16, 2, 4));
    p.drawRect(QRectF(15, 17, 2, 3));
}
void mountain(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPolygon(QPolygonF({{3, 19}, {10, 6}, {14, 13}, {16, 10}, {21, 19}}));
}
void tower(QPainter& p, double top) {
    whitePen(p, 1.5);
    p.drawLine(QPointF(12, top), QPointF(7, 20));
    p.drawLine(QPointF(12, top), QPointF(17, 20));
    // `top` is the apex height and the base is at y=20. For example, top 4 puts the crossbar at 12
    // and top 10 puts it at 15; the red light is centred at (12, top - 0.5).
    const double mid = (top + 20) / 2;
    p.drawLine(QPointF(9.5, mid), QPointF(14.5, mid));
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QRectF(10.5, top - 2, 3, 3));
}
void glider(QPainter& p) {
    whitePen(p);
    p.drawLine(QPointF(3, 11), QPointF(21, 11));
    p.drawLine(QPointF(12, 8), QPointF(12, 19));
    p.drawLine(QPointF(9, 18), QPointF(15, 18));
}
void boatRamp(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPolygon(QPolygonF({{3, 19}, {21, 19}, {21, 10}}));
    p.drawPolygon(QPolygonF({{7, 9}, {15, 9}, {13, 12}, {9, 12}}));
    whitePen(p, 1.5);
    p.drawLine(QPointF(11, 9), QPointF(11, 4));
}
void shipwreck(QPainter& p) {
    // Rotating about the icon centre tilts the hull and mast by 25 degrees. restore() comes before
    // the water line so that line stays level.
    p.save();
    p.translate(12, 12);
    p.rotate(-25);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPolygon(QPolygonF({{-9, 0}, {9, 0}, {6, 5}, {-6, 5}}));
    whitePen(p, 1.5);
    p.drawLine(QPointF(0, 0), QPointF(0, -8));
    p.restore();
    whitePen(p, 1.2);
    p.drawLine(QPointF(3, 20), QPointF(21, 20));
}
void buoy(QPainter& p) {
    p.setPen(QPen(kBlack, 1));
    p.setBrush(kWhite);
    QPainterPath path;
    path.moveTo(5.5, 18.5);
    // The rectangle is 26 tall and centred at y=18.5. The arc from its left point (5.5,18.5) over
    // the top therefore forms a dome 13 px high, and closeSubpath draws the flat bottom.
    path.arcTo(QRectF(5.5, 5.5, 13, 26), 180, -180);
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(3, 21.5), QPointF(21, 21.5));
}
void dock(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawRect(QRectF(3, 8, 18, 3));
    // Three piles hang under the deck, and a thin white line crosses them at y=16.
    for (double x : {5.0, 11.0, 17.0}) p.drawRect(QRectF(x, 11, 2, 8));
    whitePen(p, 1.2);
    p.drawLine(QPointF(3, 16), QPointF(21, 16));
}
void stump(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawRect(QRectF(7, 9, 10, 10));
    p.drawEllipse(QRectF(7, 6, 10, 6));
    p.setPen(QPen(kBrown, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(9.5, 7.5, 5, 3));
}
void grapes(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    for (const QPointF c : {QPointF(8, 8), QPointF(12, 8), QPointF(16, 8), QPointF(10, 12),
                            QPointF(14, 12), QPointF(12, 16)})
        p.drawEllipse(c, 2.4, 2.4);
    whitePen(p, 1.5);
    p.drawLine(QPointF(12, 5), QPointF(14, 2.5));
}
void diverFlag(QPainter& p) {
    p.setPen(QPen(kBlack, 1));
    p.setBrush(kRed);
    p.drawRect(QRectF(2.5, 4.5, 19, 15));
    // A 3 px white diagonal from near the top-left corner to near the bottom-right across the red
    // field.
    p.setPen(QPen(kWhite, 3));
    p.drawLine(QPointF(4, 6), QPointF(20, 18));
}
void alphaFlag(QPainter& p) {
    p.setPen(QPen(kBlack, 1));
    p.setBrush(kWhite);
    p.drawRect(QRectF(2.5, 4.5, 9, 15));
    p.setBrush(kBlue);
    // The blue half has a notch cut into its free edge, with the point at (16.5,12).
    p.drawPolygon(QPolygonF({{11.5, 4.5}, {21.5, 4.5}, {16.5, 12}, {21.5, 19.5}, {11.5, 19.5}}));
}
void waypoint(QPainter& p) {
    p.setPen(QPen(kBlack, 1));
    p.setBrush(kWhite);
    p.drawRect(QRectF(5.5, 5.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlack);
    p.drawEllipse(QRectF(9, 9, 6, 6));
}
void prohibited(QPainter& p) {
    // A red ring and slash with no fill. "Anchor Prohibited" draws this over its anchor.
    p.setPen(QPen(kRed, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
}

// ---- The recipes, by name ----------------------------------------------------

using Recipe = std::function<void(QPainter&)>;

// Each factory returns a closure that captures its colour, icon name or function by value. pict()
// reads its SVG only when the closure runs, so a missing file is reported during drawing, not
// while the table is built.
Recipe pict(const QColor& bg, const QString& icon) {
    return [bg, icon](QPainter& p) {
        badge(p, bg);
        svg(p, icon, kWhite);
    };
}
// The badge is painted first, then f draws its white picture on top.
Recipe drawn(const QColor& bg, void (*f)(QPainter&)) {
    return [bg, f](QPainter& p) {
        badge(p, bg);
        f(p);
    };
}
// Shapes draw without a badge, using their own colour and outline.
Recipe shape(void (*f)(QPainter&, const QColor&), const QColor& c) {
    return [f, c](QPainter& p) { f(p, c); };
}

// Keys must match the entries of Map_Icon_Names() exactly, because main stops at the first name it
// cannot find. Keys with no matching name are never drawn, and inserting an existing key replaces
// the earlier recipe.
QHash<QString, Recipe> recipes() {
    QHash<QString, Recipe> r;
    const QColor navRed(204, 0, 0), navGreen(0, 153, 0), navWhite(255, 255, 255);
    // Captures r by reference. It is only called inside this function, while r still exists, and
    // every key it adds starts with "Navaid, ".
    auto nav = [&](const QString& name, const QColor& a, const QColor& b) {
        r.insert(QStringLiteral("Navaid, ") + name, [a, b](QPainter& p) { navaid(p, a, b); });
    };
    // Any character other than R or G maps to blue.
    auto colours = [](QChar which) {
        return which == u'R' ? kRed : which == u'G' ? kGreen : kBlue;
    };
    const QList<std::pair<QString, QChar>> rgb = {{QStringLiteral("Red"), u'R'},
                                                  {QStringLiteral("Green"), u'G'},
                                                  {QStringLiteral("Blue"), u'B'}};

    r.insert("Anchor", drawn(kMarine, anchor));
    r.insert("Bell", pict(kMarine, "bell-fill"));
    r.insert("Diver Down Flag 1", [](QPainter& p) { diverFlag(p); });
    r.insert("Diver Down Flag 2", [](QPainter& p) { alphaFlag(p); });
    r.insert("Bank", pict(kService, "bank"));
    r.insert("Fishing Area", drawn(kMarine, fish));
    r.insert("Gas Station", pict(kTransport, "fuel-pump-fill"));
    r.insert("Horn", pict(kMarine, "megaphone-fill"));
    r.insert("Residence", pict(kBrown, "house-fill"));
    r.insert("Restaurant", pict(kFood, "egg-fried"));
    r.insert("Light", pict(kMarine, "lightbulb-fill"));
    r.insert("Bar", pict(kFood, "cup-fill"));
    r.insert("Skull and Crossbones", drawn(kBlack, skull));
    r.insert("Buoy, White", [](QPainter& p) { buoy(p); });
    r.insert("Waypoint", [](QPainter& p) { waypoint(p); });
    r.insert("Shipwreck", drawn(kMarine, shipwreck));
    r.insert("Man Overboard", pict(kHazard, "life-preserver"));
    nav("Amber", kAmber, kAmber);
    nav("Black", kBlack, kBlack);
    nav("Blue", kBlue, kBlue);
    nav("Green", navGreen, navGreen);
    nav("Green/Red", navGreen, navRed);
    nav("Green/White", navGreen, navWhite);
    nav("Orange", kOrange, kOrange);
    nav("Red", navRed, navRed);
    nav("Red/Green", navRed, navGreen);
    nav("Red/White", navRed, navWhite);
    nav("Violet", kViolet, kViolet);
    nav("White", navWhite, navWhite);
    nav("White/Green", navWhite, navGreen);
    nav("White/Red", navWhite, navRed);
    r.insert("Dot, White", shape(dot, kWhite));
    r.insert("Radio Beacon", pict(kMarine, "broadcast-pin"));
    r.insert("Boat Ramp", drawn(kMarine, boatRamp));
    r.insert("Campground", drawn(kOutdoor, tent));
    r.insert("Restroom", pict(kService, "badge-wc-fill"));
    r.insert("Shower", pict(kService, "moisture"));
    r.insert("Drinking Water", pict(kMarine, "droplet-fill"));
    r.insert("Telephone", pict(kService, "telephone-fill"));
    r.insert("Medical Facility", pict(kHazard, "hospital-fill"));
    r.insert("Information", pict(kMarine, "info-lg"));
    r.insert("Parking Area", [](QPainter& p) { letterBox(p, u'P', kTransport); });
    r.insert("Park", pict(kOutdoor, "tree-fill"));
    r.insert("Picnic Area", pict(kOutdoor, "basket-fill"));
    r.insert("Scenic Area", pict(kOutdoor, "binoculars-fill"));
    r.insert("Skiing Area", pict(kMarine, "snow"));
    r.insert("Swimming Area", pict(kMarine, "water"));
    r.insert("Dam", pict(kGrey, "bricks"));
    r.insert("Controlled Area", pict(kAmber, "shield-fill"));
    r.insert("Danger Area", pict(kHazard, "exclamation-triangle-fill"));
    r.insert("Restricted Area", pict(kHazard, "slash-circle"));
    r.insert("Ball Park", drawn(kOutdoor, baseball));
    r.insert("Car", pict(kTransport, "car-front-fill"));
    r.insert("Hunting Area", pict(kOlive, "bullseye"));
    r.insert("Shopping Center", pict(kCivic, "cart-fill"));
    r.insert("Lodging", pict(kCivic, "moon-stars-fill"));
    r.insert("Mine", pict(kBrown, "minecart-loaded"));
    r.insert("Trail Head", pict(kOutdoor, "signpost-fill"));
    r.insert("Truck Stop", pict(kTransport, "truck"));
    r.insert("Exit", pict(kTransport, "box-arrow-right"));
    r.insert("Flag", pict(kGrey, "flag-fill"));
    r.insert("Circle with X", pict(kGrey, "x-circle-fill"));
    r.insert("Mile Marker", pict(kTransport, "signpost-2-fill"));
    r.insert("TracBack Point", pict(kGrey, "arrow-counterclockwise"));
    r.insert("Golf Course", pict(kDarkGreen, "flag-fill"));
    r.insert("City (Small)", [](QPainter& p) { citySquare(p, 8); });
    r.insert("City (Medium)", [](QPainter& p) { citySquare(p, 12); });
    r.insert("City (Large)", [](QPainter& p) { citySquare(p, 17); });
    r.insert("City (Capitol)", pict(kHazard, "star-fill"));
    r.insert("Amusement Park", pict(kCivic, "balloon-fill"));
    r.insert("Bowling", drawn(kCivic, bowlingBall));
    r.insert("Car Rental", pict(kTransport, "key-fill"));
    r.insert("Car Repair", pict(kTransport, "wrench"));
    r.insert("Fast Food", pict(kFood, "bag-fill"));
    r.insert("Fitness Center", pict(kCivic, "heart-pulse-fill"));
    r.insert("Movie Theater", pict(kCivic, "film"));
    r.insert("Museum", pict(kCivic, "bank2"));
    r.insert("Pharmacy", pict(kHazard, "prescription2"));
    r.insert("Pizza", drawn(kFood, pizza));
    r.insert("Post Office", pict(kService, "envelope-fill"));
    r.insert("RV Park", pict(kOutdoor, "bus-front-fill"));
    r.insert("School", pict(kCivic, "mortarboard-fill"));
    r.insert("Stadium", pict(kCivic, "trophy-fill"));
    r.insert("Department Store", pict(kCivic, "shop"));
    r.insert("Zoo", drawn(kOutdoor, paw));
    r.insert("Convenience Store", pict(kCivic, "basket3-fill"));
    r.insert("Live Theater", pict(kCivic, "mask"));
    r.insert("Scales", pict(kTransport, "speedometer"));
    r.insert("Toll Booth", pict(kTransport, "cash-coin"));
    r.insert("Bridge", drawn(kGrey, bridge));
    r.insert("Building", pict(kGrey, "building-fill"));
    r.insert("Cemetery", drawn(kGrey, tombstone));
    r.insert("Church", drawn(kCivic, cross));
    r.insert("Civil", pict(kGrey, "people-fill"));
    r.insert("Crossing", pict(kTransport, "sign-intersection-fill"));
    r.insert("Ghost Town", pict(kGrey, "house-x-fill"));
    r.insert("Levee", pict(kBrown, "layers-fill"));
    r.insert("Military", pict(kOlive, "shield-shaded"));
    r.insert("Oil Field", pict(kBlack, "droplet-half"));
    r.insert("Tunnel", drawn(kGrey, tunnel));
    r.insert("Beach", pict(kAmber, "umbrella-fill"));
    r.insert("Forest", drawn(kDarkGreen, conifers));
    r.insert("Summit", drawn(kBrown, mountain));
    r.insert("Geocache", pict(kDarkGreen, "box-seam-fill"));
    r.insert("Geocache Found", pict(kDarkGreen, "check-square-fill"));

    const QList<std::pair<QString, QString>> contacts = {
        {"Afro", "person-circle"},
        {"Alien", "robot"},
        {"Ball Cap", "person-fill"},
        {"Biker", "scooter"},
        {"Bug", "bug-fill"},
        {"Cat", "emoji-heart-eyes-fill"},
        {"Dog", "emoji-laughing-fill"},
        {"Dreadlocks", "person-bounding-box"},
        {"Female1", "gender-female"},
        {"Big Ears", "ear-fill"},
        {"Female2", "person-heart"},
        {"Female3", "person-hearts"},
        {"Goatee", "person-square"},
        {"Kung-Fu", "emoji-angry-fill"},
        {"Pig", "piggy-bank-fill"},
        {"Pirate", "emoji-sunglasses-fill"},
        {"Ranger", "person-badge-fill"},
        {"Smiley", "emoji-smile-fill"},
        {"Spike", "emoji-expressionless-fill"},
        {"Sumo", "emoji-neutral-fill"},
        {"Blonde", "emoji-wink-fill"},
        {"Clown", "emoji-kiss-fill"},
        {"Glasses", "eyeglasses"},
        {"Panda", "emoji-frown-fill"},
    };
    // Contact n gets colour n % 6, so the 24 contacts use each colour four times. For example,
    // "Pig" is entry 14 and gets 14 % 6 = 2, brown.
    const QColor contactColours[] = {kTeal, kCivic, kBrown, kTransport, kOlive, kFood};
    int n = 0;
    for (const auto& [who, icon] : contacts)
        r.insert(QStringLiteral("Contact, ") + who, pict(contactColours[n++ % 6], icon));

    r.insert("Water Hydrant", pict(kHazard, "fire"));
    r.insert("Airport", pict(kTransport, "airplane-fill"));
    r.insert("Heliport", [](QPainter& p) { letterBox(p, u'H', kTransport); });
    r.insert("Private Field", pict(kGrey, "airplane-fill"));
    r.insert("Soft Field", pict(kBrown, "airplane-engines-fill"));
    // The number is the y of the tower's apex, so the tall tower's apex and light sit higher.
    r.insert("Tall Tower", drawn(kGrey, [](QPainter& p) { tower(p, 4); }));
    r.insert("Short Tower", drawn(kGrey, [](QPainter& p) { tower(p, 10); }));
    r.insert("Glider Area", drawn(kTransport, glider));
    r.insert("Ultralight Area", pict(kTransport, "wind"));
    r.insert("Parachute Area", pict(kTransport, "umbrella"));
    r.insert("Seaplane Base", pict(kMarine, "airplane-fill"));
    r.insert("Bike Trail", pict(kOutdoor, "bicycle"));
    r.insert("Fishing Hot Spot Facility", drawn(kOrange, fish));
    r.insert("Police Station", pict(kTransport, "shield-fill-check"));
    r.insert("Ski Resort", pict(kMarine, "snow3"));
    r.insert("Ice Skating", pict(kMarine, "thermometer-snow"));
    r.insert("Wrecker", pict(kTransport, "truck-flatbed"));
    // Three layers in order: badge, white anchor, then the red slash on top.
    r.insert("Anchor Prohibited", [](QPainter& p) {
        badge(p, kMarine);
        anchor(p);
        prohibited(p);
    });
    r.insert("Beacon", pict(kMarine, "brightness-high-fill"));
    r.insert("Coast Guard", pict(kHazard, "shield-fill-plus"));
    r.insert("Reef", pict(kTeal, "tsunami"));
    r.insert("Weed Bed", pict(kTeal, "flower3"));
    r.insert("Dropoff", pict(kMarine, "arrow-bar-down"));
    r.insert("Dock", drawn(kBrown, dock));
    r.insert("Marina", drawn(kTeal, anchor));
    r.insert("Bait and Tackle", pict(kBrown, "basket2-fill"));
    r.insert("Stump", drawn(kOutdoor, stump));

    // Each colour adds 9 shapes, 4 letters and 10 numbers, 23 names in all and 69 over the three
    // colours, for example "Pin, Red", "Letter A, Green" and "Number 7, Blue".
    for (const auto& [cname, c] : rgb) {
        const QColor col = colours(c);
        r.insert("Diamond, " + cname, shape(diamond, col));
        r.insert("Square, " + cname, shape(square, col));
        r.insert("Circle, " + cname, shape(circle, col));
        r.insert("Oval, " + cname, shape(oval, col));
        r.insert("Rectangle, " + cname, shape(rectangle, col));
        r.insert("Triangle, " + cname, shape(triangle, col));
        r.insert("Flag, " + cname, shape(flag, col));
        r.insert("Pin, " + cname, shape(pin, col));
        r.insert("Block, " + cname, shape(block, col));
        // arg() fills %1 with the letter and %2 with the colour name. The closure copies both l
        // and col.
        for (QChar l : {u'A', u'B', u'C', u'D'})
            r.insert(QStringLiteral("Letter %1, %2").arg(l).arg(cname),
                     [l, col](QPainter& p) { letterBox(p, l, col); });
        // u'0' + d turns 0..9 into the digit characters that the glyph table holds.
        for (int d = 0; d <= 9; ++d)
            r.insert(QStringLiteral("Number %1, %2").arg(d).arg(cname),
                     [d, col](QPainter& p) { numberDisc(p, QChar(u'0' + d), col); });
    }

    r.insert("Multi-Cache", pict(kDarkGreen, "boxes"));
    r.insert("Letterbox Cache", pict(kDarkGreen, "mailbox"));
    r.insert("Puzzle Cache", pict(kDarkGreen, "puzzle-fill"));
    r.insert("Library", pict(kCivic, "book-fill"));
    r.insert("Ground Transportation", pict(kTransport, "train-front-fill"));
    r.insert("City Hall", pict(kCivic, "buildings-fill"));
    r.insert("Winery", drawn(kViolet, grapes));
    r.insert("ATV", pict(kBrown, "car-front"));
    r.insert("Hunting", pict(kOlive, "plus-circle"));
    r.insert("Big Game", pict(kOlive, "award-fill"));
    r.insert("Blood Trail", pict(kHazard, "droplet-fill"));
    r.insert("Cover", pict(kBrown, "tree-fill"));
    r.insert("Covey", pict(kOlive, "three-dots"));
    r.insert("Food Source", pict(kOlive, "flower2"));
    r.insert("Furbearer", drawn(kBrown, paw));
    r.insert("Lodge", pict(kBrown, "house-door-fill"));
    r.insert("Small Game", pict(kOlive, "egg-fill"));
    r.insert("Animal Tracks", drawn(kGrey, paw));
    r.insert("Treed Quarry", pict(kOrange, "tree"));
    r.insert("Tree Stand", pict(kOlive, "ladder"));
    r.insert("Truck", pict(kTransport, "truck-front-fill"));
    r.insert("Upland Game", pict(kOlive, "sunrise-fill"));
    r.insert("Waterfowl", pict(kTeal, "water"));
    r.insert("Water Source", pict(kMarine, "droplet"));
    return r;
}

void put32(QByteArray& b, int at, quint32 v) {
    // Writes v little-endian into bytes that already exist at at..at+3. For example, 2835 = 0x0B13
    // becomes 13 0B 00 00.
    for (int k = 0; k < 4; ++k) b[at + k] = char((v >> (8 * k)) & 0xFF);
}

} // namespace

int main(int argc, char** argv) {
    // Drawing needs no screen.
    qputenv("QT_QPA_PLATFORM", "minimal");
    // The platform variable is set before this constructor, which is where the platform plugin is
    // chosen. The application object has to exist before the drawing below.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exit codes: 2 for wrong usage, 1 for any other failure, 0 once the file is committed.
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: make_symbol_strip OUTPUT.bmp [ICON_FOLDER]\n");
        return 2;
    }
    // The optional second argument replaces the default icon folder.
    if (args.size() > 2) iconFolder = args.at(2);

    const QHash<QString, Recipe> table = recipes();
    const QStringList& names = Map_Icon_Names();
    // Fails without a message when the shared name list and the shared count disagree.
    if (names.size() != kMapIconCount) return 1;

    // Indices, bottom row first, as the file stores them.
    QByteArray pixels(kMapIconStripWidth * kMapIconSize, char(kMapIconTransparent));
    // Icon k fills columns k*kMapIconSize to k*kMapIconSize + kMapIconSize - 1, in the order of
    // the shared name list.
    for (int k = 0; k < names.size(); ++k) {
        const auto it = table.constFind(names.at(k));
        if (it == table.constEnd()) {
            std::fprintf(stderr, "make_symbol_strip: no drawing for \"%s\"\n",
                         qPrintable(names.at(k)));
            return 1;
        }
        // Each icon starts fully transparent, so any pixel its recipe leaves untouched ends up as
        // the transparent index.
        QImage icon(kMapIconSize, kMapIconSize, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        {
            // The painter ends with this scope, before the icon is converted and read.
            QPainter p(&icon);
            p.setRenderHint(QPainter::Antialiasing);
            (*it)(p);
        }
        // Premultiplied pixels hold colour scaled by alpha. After conversion, a half-covered white
        // edge pixel is compared as white and not as grey.
        const QImage plain = icon.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < kMapIconSize; ++y)
            for (int x = 0; x < kMapIconSize; ++x) {
                const QRgb c = plain.pixel(x, y);
                // Alpha 0..127 becomes the transparent index. Alpha 128..255 is treated as opaque
                // and mapped to the nearest colour.
                const uchar index = qAlpha(c) < 128 ? kMapIconTransparent : nearest(c);
                // Image row 0 is the top and is stored last. For example, k=2, x=3,
                // y=kMapIconSize-1 lands at byte 2*kMapIconSize+3 of the first stored row.
                pixels[(kMapIconSize - 1 - y) * kMapIconStripWidth + k * kMapIconSize + x] =
                    char(index);
            }
    }
    // Checked after the loop so that every missing icon has already been reported; no file is
    // written in this case.
    if (missingIcon) return 1;

    // The zero fill covers the header fields this code leaves alone (bytes 6..9) and the fourth
    // byte of every palette entry.
    QByteArray file(kMapIconPixelOffset, '\0');
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, quint32(kMapIconFileSize));
    put32(file, 10, quint32(kMapIconPixelOffset));
    // 40 is the size of the info header starting at byte 14, whose fields run up to byte 54, where
    // the palette begins.
    put32(file, 14, 40);
    put32(file, 18, quint32(kMapIconStripWidth));
    // A positive height tells readers that rows are stored bottom-up, which matches how `pixels`
    // was filled.
    put32(file, 22, quint32(kMapIconSize));
    // Packs the 16-bit plane count at byte 26 and the 16-bit bit depth at byte 28 into one 32-bit
    // write.
    put32(file, 26, 1 | (8u << 16)); // one plane, 8 bits per pixel
    put32(file, 30, 0);              // no compression
    put32(file, 34, quint32(pixels.size()));
    // The field holds pixels per metre; 2835 per metre is about 72 per inch.
    put32(file, 38, 2835); // 72 dpi
    put32(file, 42, 2835);
    // 256 palette entries are used, and 0 in the next field means all of them count as important.
    put32(file, 46, 256);
    put32(file, 50, 0);
    // Each entry is written as blue, green, red at offset 54 + 4*i, reaching byte 54 + 1023.
    // kMapIconPixelOffset must be at least 1078 for these writes to stay inside the header buffer.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = kPalette[size_t(i)];
        file[54 + 4 * i] = char(qBlue(c));
        file[54 + 4 * i + 1] = char(qGreen(c));
        file[54 + 4 * i + 2] = char(qRed(c));
    }
    // The pixels follow immediately, so they start at kMapIconPixelOffset, as the header field
    // written at byte 10 says.
    file += pixels;

    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // run leaves any existing output untouched.
    QSaveFile out(args.at(1));
    // A short write also counts as failure, and a failed open or commit gets the same message.
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.commit()) {
        std::fprintf(stderr, "make_symbol_strip: cannot write %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
