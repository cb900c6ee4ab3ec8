#pragma once

// The symbol choices of the edit window without widgets: the built-in entries
// of its symbol list with their cells in the symbol strip, the entries for the
// user's own symbol bitmaps, and the bitmap file of such an entry.

#include <QString>
#include <QStringList>

namespace qvn {

// The 85 built-in symbol names, in list order (after the empty entry).
const QStringList& Builtin_Symbol_Names();

// The strip cell (0-based, icon number - 1) of a built-in entry; -1 for any
// other text (the empty entry, custom entries, symbols of the POI's own).
int Builtin_Symbol_Cell(const QString& entry);

// "Custom N" for each file 0??.bmp of folder (sorted by name), N the number the
// three characters before ".bmp" begin with, without leading zeros; each text
// once. Empty for an empty or unreadable folder.
QStringList Custom_Symbol_Entries(const QString& folder);

// The bitmap of a "Custom N" entry: folder/00N.bmp (the last three characters
// of "00" + N); empty when the entry is no custom entry.
QString Custom_Symbol_File(const QString& folder, const QString& entry);

} // namespace qvn
