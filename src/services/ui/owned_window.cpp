#include "services/ui/owned_window.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#if QVN_HAVE_XCB
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

namespace qvn {

namespace {

// Names the owner again whenever the window gets a new native window (a
// window that first shows a web view is given one as it shows), before the
// desktop reads the owner as the window appears.
class OwnerLink : public QObject {
public:
    OwnerLink(QWidget* window, QWidget* owner) : QObject(window), owner_(owner) {
        setObjectName(QStringLiteral("Owner_Link"));
        window->installEventFilter(this);
    }
    void apply(QWidget* window) const {
        if (!owner_ || !owner_->windowHandle()) return;
        if (QWindow* w = window->windowHandle()) w->setTransientParent(owner_->windowHandle());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
            apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    QPointer<QWidget> owner_;
};

// The widget window of a native window of ours, or null.
QWidget* widgetOf(const QWindow* window) {
    if (!window) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) return w;
    return nullptr;
}

void restore(QWidget* w) {
    if (w && w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
}

#if QVN_HAVE_XCB
// Sees the desktop's close requests (WM_DELETE_WINDOW) before the toolkit
// drops those to windows that a box blocks.
class BlockedCloseWatch : public QAbstractNativeEventFilter {
public:
    explicit BlockedCloseWatch(xcb_connection_t* c)
        : protocols_(atom(c, "WM_PROTOCOLS")), deleteWindow_(atom(c, "WM_DELETE_WINDOW")) {}
    bool valid() const { return protocols_ != XCB_NONE && deleteWindow_ != XCB_NONE; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* ev = static_cast<const xcb_generic_event_t*>(message);
        if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(ev);
        if (cm->format != 32 || cm->type != protocols_ || cm->data.data32[0] != deleteWindow_)
            return false;
        QWidget* box = Waiting_Box();
        if (!box) return false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == box || w->internalWinId() != cm->window) continue;
            // After the toolkit has had its say on this close.
            QPointer<QWidget> closed = w;
            QTimer::singleShot(0, box, [box, closed] {
                if (closed && box == Waiting_Box()) Bring_Forward(box, closed);
            });
            break;
        }
        return false;
    }

private:
    static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_NONE);
        free(reply);
        return a;
    }

    xcb_atom_t protocols_;
    xcb_atom_t deleteWindow_;
};
#endif

} // namespace

void Bring_Forward(QWidget* holder, QWidget* closed) {
    if (!holder) return;
    if (holder->isMinimized()) {
        // Owners first, so that each window comes back above the one it stands over.
        QList<QWidget*> owners;
        for (QWidget* w = widgetOf(
                 holder->windowHandle() ? holder->windowHandle()->transientParent() : nullptr);
             w && !owners.contains(w);
             w = widgetOf(w->windowHandle() ? w->windowHandle()->transientParent() : nullptr))
            owners.prepend(w);
        if (closed && !owners.contains(closed)) restore(closed);
        for (QWidget* w : std::as_const(owners)) restore(w);
        restore(holder);
    }
    holder->raise();
    holder->activateWindow();
}

QWidget* Waiting_Box() {
    return QApplication::activeModalWidget();
}

void Watch_Blocked_Closes() {
#if QVN_HAVE_XCB
    static bool installed = false;
    if (installed || !qApp) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    installed = true;
    static BlockedCloseWatch watch(x11->connection());
    if (watch.valid()) qApp->installNativeEventFilter(&watch);
#endif
}

void Keep_Above_Owner(QWidget* window, QWidget* owner) {
    if (!window || !owner || !owner->windowHandle()) return;
    // The desktop keeps a window above the one it names as its owner only for
    // a dialog-type window; this one keeps the buttons of a plain window.
    if (window->windowType() == Qt::Window && !window->testAttribute(Qt::WA_WState_Created))
        window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    window->winId(); // creates the native window, so it can take a transient parent
    if (!window->findChild<QObject*>(QStringLiteral("Owner_Link"), Qt::FindDirectChildrenOnly))
        (new OwnerLink(window, owner))->apply(window);
    else if (QWindow* w = window->windowHandle())
        w->setTransientParent(owner->windowHandle());
}

void Show_Above_Owner(QWidget* window, QWidget* owner) {
    Keep_Above_Owner(window, owner);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace qvn
