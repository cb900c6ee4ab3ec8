#pragma once

// Where a window with a stored position opens, and storing it again. Each
// such window keeps a pair of values in Config, prefix + "_Top" and prefix +
// "_Left", in twips of the screen it was on; a top of -1 (the default) centres
// the window. A stored position that lies off every screen now (a screen
// removed, a resolution changed, a hand-edited value) is brought back so that
// the window can always be reached.

#include <QString>

class QWidget;

namespace qvn {

// Moves w (its frame, at its current size) to the stored position of prefix.
void Place_Stored_Window(QWidget* w, const QString& prefix);

// Stores w's frame position under prefix.
void Store_Stored_Window_Position(const QWidget* w, const QString& prefix);

} // namespace qvn
