#pragma once

#include <QString>

namespace qvn {

// Converts a text between the stored POI form and the forms files, labels,
// pages and the edit window need, by a fixed step list per mode. Modes without
// a step list give an empty text. Modes 14 and 15 read GPX_Line_Break and
// CSV_Line_Break.
QString filter(const QString& text, int mode);
// The same on text itself, which keeps its room when no step changes it.
void filter_in_place(QString& text, int mode);

// Quotes one CSV field when it holds a double quote, a line feed or a comma,
// or begins or ends with a blank (which a reader would trim otherwise).
QString to_CSV(const QString& text);

} // namespace qvn
