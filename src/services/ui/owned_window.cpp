#include "services/ui/owned_window.h"

#include <QWidget>
#include <QWindow>

namespace qvn {

void Keep_Above_Owner(QWidget* window, QWidget* owner) {
    if (!window || !owner || !owner->windowHandle()) return;
    window->winId(); // creates the native window, so it can take a transient parent
    if (QWindow* w = window->windowHandle()) w->setTransientParent(owner->windowHandle());
}

void Show_Above_Owner(QWidget* window, QWidget* owner) {
    Keep_Above_Owner(window, owner);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace qvn
