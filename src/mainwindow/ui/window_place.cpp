#include "mainwindow/ui/window_place.h"

#include "mainwindow/card_list.h"
#include "services/settings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace qvn {

namespace {

// Room for a title bar and borders before the window manager has said how
// large its frame is.
const QMargins kFrameAllowance(4, 30, 4, 4);

// The screen a rectangle lies on, or the primary screen.
QScreen* screenFor(const QRect& r) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().intersects(r)) return s;
    return QGuiApplication::primaryScreen();
}

bool framed(const QWidget* w) {
    return w->frameGeometry() != w->geometry();
}

// Waits until the window manager has framed a window placed before it first
// showed, and brings the frame within the screen if the allowance made for it
// was too small.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget* w) : QObject(w) {
        setObjectName(QStringLiteral("Frame_Watch"));
        w->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize &&
            type != QEvent::WindowStateChange)
            return false;
        auto* w = static_cast<QWidget*>(watched);
        // A window that waits minimised (for the terms, say) is looked at
        // when it comes back.
        if (!w->isVisible() || !framed(w) || (w->windowState() & Qt::WindowMinimized)) return false;
        w->removeEventFilter(this);
        deleteLater();
        if (w->isWindow() && !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            if (const QScreen* s = w->screen()) {
                const QRect frame = w->frameGeometry();
                const QMargins m = Frame_Margins(w);
                const QRect fitted =
                    Frame_Within(frame, s->availableGeometry(), w->minimumSize().grownBy(m));
                if (fitted.size() != frame.size()) w->resize(fitted.size().shrunkBy(m));
                if (fitted.topLeft() != frame.topLeft()) w->move(fitted.topLeft());
            }
        return false;
    }
};

} // namespace

QMargins Frame_Margins(const QWidget* w) {
    if (!w || !framed(w)) return kFrameAllowance;
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

QSize Room_On_Screen(const QWidget* w, const QScreen* screen) {
    if (!screen && w) screen = w->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QSize avail = screen ? screen->availableGeometry().size() : QSize(1024, 600);
    return avail.shrunkBy(Frame_Margins(w)).expandedTo(QSize(1, 1));
}

QRect Frame_Within(const QRect& frame, const QRect& avail, const QSize& minimum) {
    QRect r = frame;
    r.setSize(frame.size().boundedTo(avail.size()).expandedTo(minimum));
    r.moveLeft(
        std::clamp(r.left(), avail.left(), std::max(avail.left(), avail.right() + 1 - r.width())));
    r.moveTop(
        std::clamp(r.top(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - r.height())));
    return r;
}

void Place_Form(QWidget* w, const QString& window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !w) return;
    // Positions are stored in twips of the screen they were taken on.
    const double dpi = screen->logicalDotsPerInch();
    const QRect avail = screen->availableGeometry();
    // The window is placed by its frame, counted also before it has one.
    const QSize size = w->size().grownBy(Frame_Margins(w));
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
    // A window whose native window was made before it was placed (to take an
    // owner, say) and that has no frame yet would be placed by its client
    // area: the frame added later would sit a title bar higher than the
    // position, and each store would move the window up once more.
    if (w->testAttribute(Qt::WA_WState_Created) && !framed(w))
        if (QWindow* handle = w->windowHandle()) handle->setFramePosition(p);
    if (place.centred && !w->isVisible() && !framed(w) &&
        !w->findChild<QObject*>(QStringLiteral("Frame_Watch"), Qt::FindDirectChildrenOnly))
        new FrameWatch(w);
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
