#pragma once

// Placing the small windows of the main window's commands (Find, Replace
// Field, Find Duplicates, Find POI on Route) from their stored positions, and
// storing them again. A position is a pair of Config values, prefix + "_Top"
// and prefix + "_Left", in twips; a top of -1 (the default) centres the window.

#include <QString>

class QWidget;

namespace qvn {

// Moves w (sized already) to its stored place, or centres it on the screen.
// A place off every screen is brought back onto the nearest one.
void Place_Tool_Window(QWidget* w, const QString& prefix);

// Stores the top-left corner of w's frame.
void Store_Tool_Window_Position(const QWidget* w, const QString& prefix);

} // namespace qvn
