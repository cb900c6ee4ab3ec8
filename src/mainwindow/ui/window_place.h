#pragma once

// Windows that keep their position in a pair of Config values (window name +
// "_Top" / "_Left", in twips of the screen they were taken on).

#include <QString>

class QWidget;

namespace qvn {

// Moves w to its stored position, or centres it on the primary screen when
// none is stored; a position off every screen is brought back into reach.
void Place_Form(QWidget* w, const QString& window);
// Stores w's position.
void Store_Form_Position(const QWidget* w, const QString& window);

} // namespace qvn
