#include "mainwindow/ui/tool_window.h"

#include "mainwindow/card_list.h"
#include "services/settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qvn {

namespace {

QScreen* screenOf(const QWidget* w) {
    QScreen* s = w ? w->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}

} // namespace

void Place_Tool_Window(QWidget* w, const QString& prefix) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!w || !screen) return;
    const double dpi = screen->logicalDotsPerInch();
    const QRect avail = screen->availableGeometry();
    const QSize size = w->frameGeometry().size().expandedTo(w->sizeHint());
    const Window_Place place = Place_Window(
        prefix, int(Pixels_To_Twips(avail.width(), dpi)), int(Pixels_To_Twips(avail.height(), dpi)),
        int(Pixels_To_Twips(size.width(), dpi)), int(Pixels_To_Twips(size.height(), dpi)));
    QPoint p(Twips_To_Pixels(place.left, dpi), Twips_To_Pixels(place.top, dpi));
    if (place.centred) p += avail.topLeft();
    // Keep the window within reach of a screen.
    QScreen* target = QGuiApplication::screenAt(p);
    const QRect area = target ? target->availableGeometry() : avail;
    p.setX(qBound(area.left(), p.x(), qMax(area.left(), area.right() + 1 - size.width())));
    p.setY(qBound(area.top(), p.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
    w->move(p);
}

void Store_Tool_Window_Position(const QWidget* w, const QString& prefix) {
    if (!w) return;
    QScreen* screen = screenOf(w);
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    const QPoint p = w->frameGeometry().topLeft();
    Store_Window_Position(prefix, int(Pixels_To_Twips(p.y(), dpi)),
                          int(Pixels_To_Twips(p.x(), dpi)));
}

} // namespace qvn
