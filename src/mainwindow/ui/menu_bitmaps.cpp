/*
 * Draws the menu pictures in code. Each picture name maps to a painting function in painters().
 * Menu_Bitmap_Rows pairs each menu action's object name with a picture name and a width and
 * height. Menu_Bitmap paints a picture at the size of the first row naming it, and
 * Set_Menu_Bitmaps puts the results on the main window's actions. Outlines use half-pixel
 * coordinates and a shared palette, and the letters are set pixel by pixel from a small bitmap
 * font.
 */
#include "mainwindow/ui/menu_bitmaps.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QWidget>

#include <cmath>
#include <functional>
#include <map>

namespace qvn {

namespace {

// One palette for every picture, so the menus look of a piece.
const QColor kInk(0x33, 0x33, 0x3a);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kRule(0x9a, 0x9a, 0xa4);
const QColor kBlue(0x3a, 0x6e, 0xc8);
const QColor kDarkBlue(0x1f, 0x3f, 0x86);
const QColor kGlass(0xc4, 0xe0, 0xf8);
const QColor kFolderBack(0xd6, 0xa2, 0x2a);
const QColor kFolderFront(0xf6, 0xcf, 0x5c);
const QColor kGold(0xff, 0xc8, 0x1e);
const QColor kDarkGold(0xb8, 0x7e, 0x00);
const QColor kWood(0xa8, 0x6a, 0x3a);
const QColor kDarkWood(0x66, 0x3c, 0x1c);
const QColor kGreen(0x2e, 0x9e, 0x3a);
const QColor kSteel(0xa6, 0xae, 0xb8);
const QColor kSilver(0xdc, 0xdc, 0xe0);
const QColor kBookRed(0xb0, 0x2e, 0x2e);
const QColor kDarkRed(0x70, 0x18, 0x18);

// Glyphs of a 5 x 7 pixel letter set ('#' set), for the sort pictures, and a
// 3 x 5 question mark.
const std::map<QChar, std::vector<const char*>>& glyphs() {
    // Each string is one row, top to bottom; '#' sets a pixel and any other character leaves it
    // clear.
    static const std::map<QChar, std::vector<const char*>> g = {
        {u'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
        {u'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
        {u'S', {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."}},
        {u'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
        {u'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
        {u'?', {"###", "..#", ".#.", "...", ".#."}},
    };
    return g;
}

// Characters with no glyph draw nothing. Each row is read up to its end, so widths come from the
// strings. The caller keeps the glyph inside the image: an N at (8, 4) covers x 8 to 12 and y 4 to
// 10 of a 13 x 14 picture.
void drawGlyph(QImage& img, QChar c, int x, int y, const QColor& color) {
    const auto it = glyphs().find(c);
    if (it == glyphs().end()) return;
    for (int row = 0; row < int(it->second.size()); ++row)
        for (int col = 0; it->second[size_t(row)][col]; ++col)
            if (it->second[size_t(row)][col] == '#') img.setPixelColor(x + col, y + row, color);
}

// Starts transparent, so unpainted pixels show the menu behind the picture.
QImage blank(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A painter for crisp one-pixel outlines: pen centres fall on pixel centres.
struct Pen {
    // Antialiasing is off unless smooth is asked for, which keeps straight edges on whole pixels;
    // the curved pictures ask for it.
    explicit Pen(QImage& img, bool smooth = false) : p(&img) {
        p.setRenderHint(QPainter::Antialiasing, smooth);
    }
    void outline(const QColor& ink, qreal width = 1.0) {
        // Square caps and mitred joins let lines reach their end points and keep corners square.
        p.setPen(QPen(ink, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    }
    QPainter p;
};

QImage page(QSize s) {
    QImage img = blank(s);
    {
        Pen d(img);
        d.outline(kInk);
        d.p.setBrush(kPaper);
        // The top edge stops at 8.5 and a diagonal cuts the corner; the polyline below draws the
        // fold of that dog-ear.
        const QPolygonF sheet({{1.5, 0.5}, {8.5, 0.5}, {11.5, 3.5}, {11.5, 13.5}, {1.5, 13.5}});
        d.p.drawPolygon(sheet);
        d.p.setBrush(Qt::NoBrush);
        d.p.drawPolyline(QPolygonF({{8.5, 0.5}, {8.5, 3.5}, {11.5, 3.5}}));
        d.p.setPen(kRule);
        for (int y : {6, 8, 10}) d.p.drawLine(3, y, 9, y);
    }
    return img;
}

QImage folder(QSize s) {
    QImage img = blank(s);
    Pen d(img, true);
    d.outline(kInk);
    d.p.setBrush(kFolderBack);
    d.p.drawPolygon(
        QPolygonF({{0.5, 2.5}, {5.5, 2.5}, {6.5, 4.5}, {13.5, 4.5}, {13.5, 13.5}, {0.5, 13.5}}));
    d.p.setBrush(kFolderFront);
    // The front flap is a slanted four-sided shape drawn after the back, so it covers the lower
    // part of the back; its corner at 15.5 fits because this picture is 16 pixels wide.
    d.p.drawPolygon(QPolygonF({{3.5, 7.5}, {15.5, 7.5}, {12.5, 13.5}, {0.5, 13.5}}));
    return img;
}

QImage disk(QSize s) {
    QImage img = blank(s);
    Pen d(img);
    d.outline(kDarkBlue);
    d.p.setBrush(kBlue);
    // The corner point pair 11.5 to 12.5 cuts off the top right corner of the disk.
    d.p.drawPolygon(QPolygonF({{0.5, 0.5}, {11.5, 0.5}, {12.5, 1.5}, {12.5, 13.5}, {0.5, 13.5}}));
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(kPaper);
    d.p.drawRect(3, 1, 7, 6);
    d.p.setPen(kRule);
    d.p.drawLine(4, 3, 8, 3);
    d.p.drawLine(4, 5, 8, 5);
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(kSilver);
    d.p.drawRect(3, 9, 7, 5);
    d.p.setBrush(kInk);
    d.p.drawRect(7, 10, 2, 3);
    return img;
}

QImage star(QSize s) {
    QImage img = blank(s);
    Pen d(img, true);
    d.outline(kDarkGold);
    d.p.setBrush(kGold);
    QPolygonF shape;
    // Ten points alternate between the outer radius 6.4 and the inner 2.6, 36 degrees apart,
    // starting straight up since y grows downwards; the first tip is at (6.5, 7.6 - 6.4) = (6.5,
    // 1.2).
    const double cx = 6.5, cy = 7.6, outer = 6.4, inner = 2.6;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? inner : outer;
        shape << QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    d.p.drawPolygon(shape);
    return img;
}

QImage door(QSize s) {
    QImage img = blank(s);
    {
        Pen d(img);
        d.outline(kInk);
        d.p.setBrush(kDarkWood);
        d.p.drawRect(QRectF(0.5, 0.5, 8, 14));
        d.p.setPen(Qt::NoPen);
        d.p.setBrush(kWood);
        d.p.drawRect(2, 2, 5, 12);
        d.p.setBrush(kGold);
        d.p.drawRect(5, 7, 1, 2);
    }
    Pen a(img, true);
    a.p.setPen(Qt::NoPen);
    a.p.setBrush(kGreen);
    // An arrow pointing right: the shaft runs x 8 to 11, the head from x 11 to its tip at (15,
    // 7.5).
    a.p.drawPolygon(
        QPolygonF({{8, 6}, {11, 6}, {11, 3.5}, {15, 7.5}, {11, 11.5}, {11, 9}, {8, 9}}));
    return img;
}

// A magnifying glass: lens centre, lens radius and where the handle ends.
void magnifier(QImage& img, QPointF centre, double radius, QPointF handleEnd) {
    Pen d(img, true);
    // dir is the unit vector from the lens centre to the handle end; the handle starts 0.6 past
    // the radius so it begins at the rim, and the rim drawn next covers its start.
    const QPointF dir =
        (handleEnd - centre) / std::hypot(handleEnd.x() - centre.x(), handleEnd.y() - centre.y());
    d.p.setPen(QPen(kDarkWood, 2.4, Qt::SolidLine, Qt::RoundCap));
    d.p.drawLine(centre + dir * (radius + 0.6), handleEnd);
    d.p.setPen(QPen(kInk, 1.2));
    d.p.setBrush(kGlass);
    d.p.drawEllipse(centre, radius, radius);
    d.p.setPen(QPen(kPaper, 1.0));
    // The arc is inset 1.6 from the rim and runs from 100 to 170 degrees, counter-clockwise from
    // three o'clock in Qt's 1/16-degree units, giving a highlight on the upper left of the lens.
    d.p.drawArc(QRectF(centre.x() - radius + 1.6, centre.y() - radius + 1.6, 2 * radius - 3.2,
                       2 * radius - 3.2),
                100 * 16, 70 * 16);
}

QImage find(QSize s) {
    QImage img = blank(s);
    magnifier(img, {5.5, 5.5}, 4.3, {13.8, 12.2});
    return img;
}

QImage findNext(QSize s) {
    QImage img = blank(s);
    magnifier(img, {4.6, 4.6}, 3.6, {8.6, 8.6});
    // The magnifier's painter has ended when it returns, so this one can open.
    Pen a(img, true);
    a.p.setPen(Qt::NoPen);
    a.p.setBrush(kGreen);
    a.p.drawPolygon(
        QPolygonF({{3, 11}, {8, 11}, {8, 9}, {12.5, 12.5}, {8, 15}, {8, 13.5}, {3, 13.5}}));
    return img;
}

QImage grid(QSize s, int columns) {
    QImage img = blank(s);
    Pen d(img);
    d.outline(kInk);
    d.p.setBrush(kPaper);
    d.p.drawRect(QRectF(0.5, 1.5, 12, 11));
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(kBlue);
    d.p.drawRect(1, 2, 11, 3);
    d.p.setPen(kRule);
    for (int y : {7, 10}) d.p.drawLine(1, y, 11, y);
    d.p.setPen(kInk);
    // Column lines sit at round(c * 12 / columns): 4 columns give x 3, 6 and 9, and 6 columns give
    // 2, 4, 6, 8 and 10.
    const double step = 12.0 / columns;
    for (int c = 1; c < columns; ++c) {
        const int x = int(std::lround(c * step));
        d.p.drawLine(x, 2, x, 12);
    }
    return img;
}

QImage gear(QSize s) {
    QImage img = blank(s);
    Pen d(img, true);
    QPainterPath body;
    const QPointF c(7, 7);
    const int teeth = 8;
    QPolygonF outline;
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth: two points out, two points in.
        const double a = 2 * M_PI * (i - 0.5) / (teeth * 4);
        const double r = (i % 4 == 0 || i % 4 == 1) ? 6.6 : 4.8;
        outline << c + QPointF(r * std::cos(a), r * std::sin(a));
    }
    body.addPolygon(outline);
    body.closeSubpath();
    body.addEllipse(c, 2.0, 2.0);
    // Odd-even filling makes the small centre circle a hole in the body.
    body.setFillRule(Qt::OddEvenFill);
    d.p.setPen(QPen(kInk, 1.0));
    d.p.setBrush(kSteel);
    d.p.drawPath(body);
    return img;
}

QImage sortBars(QSize s, QChar letter) {
    QImage img = blank(s);
    {
        Pen d(img);
        d.p.setPen(Qt::NoPen);
        d.p.setBrush(kBlue);
        d.p.drawRect(0, 2, 7, 2);
        d.p.drawRect(0, 6, 5, 2);
        d.p.drawRect(0, 10, 3, 2);
    }
    drawGlyph(img, letter, 8, 4, kInk);
    return img;
}

QImage book(QSize s) {
    QImage img = blank(s);
    Pen d(img);
    d.outline(kInk);
    d.p.setBrush(kPaper);
    // The page block under the cover is drawn first, so the cover drawn next overlaps its top.
    d.p.drawRect(QRectF(2.5, 11.5, 11, 3));
    d.p.setPen(kRule);
    d.p.drawLine(4, 13, 12, 13);
    d.outline(kDarkRed);
    d.p.setBrush(kBookRed);
    d.p.drawRect(QRectF(1.5, 0.5, 12, 11));
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(kDarkRed);
    d.p.drawRect(2, 1, 2, 11);
    d.p.setBrush(kGold);
    d.p.drawRect(6, 3, 5, 2);
    d.p.drawRect(6, 6, 5, 1);
    return img;
}

QImage helpSearch(QSize s) {
    QImage img = blank(s);
    magnifier(img, {5.5, 5.5}, 4.8, {12.2, 14.2});
    drawGlyph(img, u'?', 4, 3, kInk);
    return img;
}

const std::map<QString, std::function<QImage(QSize)>>& painters() {
    // Keys match the picture names in Menu_Bitmap_Rows; the grid and sort pictures share one
    // function each with a fixed argument.
    static const std::map<QString, std::function<QImage(QSize)>> p = {
        {QStringLiteral("iNew"), page},
        {QStringLiteral("iOpen"), folder},
        {QStringLiteral("iSave"), disk},
        {QStringLiteral("iFav"), star},
        {QStringLiteral("iExit"), door},
        {QStringLiteral("iFind"), find},
        {QStringLiteral("iFindn"), findNext},
        {QStringLiteral("i4col"), [](QSize s) { return grid(s, 4); }},
        {QStringLiteral("iMcol"), [](QSize s) { return grid(s, 6); }},
        {QStringLiteral("iPref"), gear},
        {QStringLiteral("iSortN"), [](QSize s) { return sortBars(s, u'N'); }},
        {QStringLiteral("iSortL"), [](QSize s) { return sortBars(s, u'L'); }},
        {QStringLiteral("iSortS"), [](QSize s) { return sortBars(s, u'S'); }},
        {QStringLiteral("iSortC"), [](QSize s) { return sortBars(s, u'C'); }},
        {QStringLiteral("iSortR"), [](QSize s) { return sortBars(s, u'R'); }},
        {QStringLiteral("iHelp"), book},
        {QStringLiteral("iSearch"), helpSearch},
    };
    return p;
}

} // namespace

const std::vector<Menu_Bitmap_Row>& Menu_Bitmap_Rows() {
    // Sizes are width then height in pixels.
    static const std::vector<Menu_Bitmap_Row> rows = {
        {QStringLiteral("Menu_File_New"), QStringLiteral("iNew"), {13, 14}},
        {QStringLiteral("Menu_File_Open"), QStringLiteral("iOpen"), {16, 15}},
        {QStringLiteral("Menu_File_Save"), QStringLiteral("iSave"), {13, 14}},
        {QStringLiteral("Menu_File_Open_Favorites"), QStringLiteral("iFav"), {13, 14}},
        {QStringLiteral("Menu_File_exit"), QStringLiteral("iExit"), {15, 15}},
        {QStringLiteral("Menu_Find"), QStringLiteral("iFind"), {15, 13}},
        {QStringLiteral("Menu_Find_Next"), QStringLiteral("iFindn"), {13, 15}},
        {QStringLiteral("Menu_CSV_4Fields"), QStringLiteral("i4col"), {13, 14}},
        {QStringLiteral("Menu_CSV_Fields"), QStringLiteral("iMcol"), {13, 14}},
        {QStringLiteral("Menu_Preferences"), QStringLiteral("iPref"), {14, 14}},
        {QStringLiteral("Menu_Sort_Name"), QStringLiteral("iSortN"), {13, 14}},
        {QStringLiteral("Menu_Sort_Location"), QStringLiteral("iSortL"), {13, 14}},
        {QStringLiteral("Menu_Sort_State"), QStringLiteral("iSortS"), {13, 14}},
        {QStringLiteral("Menu_Sort_City"), QStringLiteral("iSortC"), {13, 14}},
        {QStringLiteral("Menu_Sort_Route"), QStringLiteral("iSortR"), {13, 14}},
        {QStringLiteral("mnuShowHelp"), QStringLiteral("iHelp"), {14, 15}},
        {QStringLiteral("mnuShowHelpSearch"), QStringLiteral("iSearch"), {13, 15}},
    };
    return rows;
}

// Returns a null image when the name has no painter or no row names it; otherwise the size comes
// from the first row that names the picture.
QImage Menu_Bitmap(const QString& picture) {
    const auto it = painters().find(picture);
    if (it == painters().end()) return QImage();
    for (const Menu_Bitmap_Row& r : Menu_Bitmap_Rows())
        if (r.picture == picture) return it->second(r.size);
    return QImage();
}

// Rows whose action is not found among the window's children, or whose picture is null, are
// skipped; a null window does nothing.
void Set_Menu_Bitmaps(QWidget* mainWindow) {
    if (!mainWindow) return;
    for (const Menu_Bitmap_Row& r : Menu_Bitmap_Rows()) {
        QAction* item = mainWindow->findChild<QAction*>(r.item);
        const QImage picture = Menu_Bitmap(r.picture);
        if (!item || picture.isNull()) continue;
        // The same picture whether the item is ticked or not.
        item->setIcon(QIcon(QPixmap::fromImage(picture)));
    }
}

} // namespace qvn
