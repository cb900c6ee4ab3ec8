#pragma once

class QWidget;

namespace qvn {

// Keeps a window that is shown without waiting above its owner. The window is
// not the owner's child: a child would be disabled along with the owner, and
// these windows disable their owner while they are open. A plain window not
// yet shown becomes a dialog-type window with the same buttons, the kind the
// desktop keeps above its owner.
void Keep_Above_Owner(QWidget* window, QWidget* owner);

// Keeps window above owner, shows it without waiting and gives it the focus.
void Show_Above_Owner(QWidget* window, QWidget* owner);

// Brings holder, a window that keeps the window closed from closing (one that
// holds it disabled, or a question or message waiting for its answer), to the
// front after the close was refused. A desktop that minimizes a window
// minimizes its owners along with it: when holder is minimized, the window
// closed and holder's owners come back too, so that the user sees what waits.
void Bring_Forward(QWidget* holder, QWidget* closed);

// The question or message box that waits for its answer, or null.
QWidget* Waiting_Box();

// The desktop's close of a window that a waiting box blocks never reaches
// the window: the toolkit drops it. From this call on, such a close brings
// the box forward as Bring_Forward does. Once per program; later calls do
// nothing.
void Watch_Blocked_Closes();

} // namespace qvn
