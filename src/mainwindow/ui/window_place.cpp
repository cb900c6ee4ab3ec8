#include "mainwindow/ui/window_place.h"

#include "mainwindow/card_list.h"
#include "services/settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qvn {

namespace {

// The screen a rectangle lies on, or the primary screen.
QScreen* screenFor(const QRect& r) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().intersects(r)) return s;
    return QGuiApplication::primaryScreen();
}

} // namespace

void Place_Form(QWidget* w, const QString& window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !w) return;
    // Positions are stored in twips of the screen they were taken on.
    const double dpi = screen->logicalDotsPerInch();
    const QRect avail = screen->availableGeometry();
    const QSize size = w->frameGeometry().size();
    const Window_Place place = Place_Window(
        window, int(Pixels_To_Twips(avail.width(), dpi)), int(Pixels_To_Twips(avail.height(), dpi)),
        int(Pixels_To_Twips(size.width(), dpi)), int(Pixels_To_Twips(size.height(), dpi)));
    QPoint p(avail.x() + Twips_To_Pixels(place.left, dpi),
             avail.y() + Twips_To_Pixels(place.top, dpi));
    if (!place.centred)
        p = QPoint(Twips_To_Pixels(place.left, dpi), Twips_To_Pixels(place.top, dpi));
    // A position on a screen that is no longer there (or far off any screen)
    // would leave the window out of reach: bring it onto the nearest screen.
    QScreen* target = screenFor(QRect(p, size));
    const QRect area = target ? target->availableGeometry() : avail;
    if (place.centred || !QGuiApplication::screenAt(p) || !area.intersects(QRect(p, size))) {
        p.setX(qBound(area.left(), p.x(), qMax(area.left(), area.right() + 1 - size.width())));
        p.setY(qBound(area.top(), p.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
    } else {
        // Partly off its screen: keep the title bar and a good part of the window in reach.
        p.setX(qBound(area.left() - size.width() + 100, p.x(), area.right() - 100));
        p.setY(qBound(area.top(), p.y(), area.bottom() - 50));
    }
    w->move(p);
}

void Store_Form_Position(const QWidget* w, const QString& window) {
    if (!w) return;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    const QPoint p = w->frameGeometry().topLeft();
    Store_Window_Position(window, int(Pixels_To_Twips(p.y(), dpi)),
                          int(Pixels_To_Twips(p.x(), dpi)));
}

} // namespace qvn
