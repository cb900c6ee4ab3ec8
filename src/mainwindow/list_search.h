#pragma once

// The text search of the Find dialog and Find Next without its window: which
// POI is the next hit and which words to mark on the detail page.

#include <QString>
#include <QStringList>

namespace qvn {

struct POI_Record;

// The lower-case form of a text, character by character: a character whose
// lower-case form is longer (the dotted capital I) stays as it is, so every
// position in the result is the position in the text.
QString Lower_Per_Char(const QString& text);

// The words of a search text, in lower case: the text split at every blank,
// so two blanks in a row and a blank at either end give an empty word. An
// empty text has no words.
QStringList Find_Words(const QString& text);

// The text the search looks at for a POI: the detail panel's text (name,
// comment, description and the address and contact block, as plain text).
QString Search_Text(const POI_Record& r);

// True when the words make text (already in lower case) a hit: at least one
// word occurs in it, and every word does unless anyWord.
bool Is_Find_Hit(const QString& lowerText, const QStringList& words, bool anyWord);

// The first POI after `after` (up to POI_Count()) that is a hit, or 0.
long Find_Next_Hit(const QStringList& words, long after, bool anyWord);

// Find_String up to the display: searches from Find_Last_Index + 1 for
// Find_Text in the mode Find_Any_Word. On a hit, Find_Last_Index := the hit,
// which is returned; otherwise the user is told "Search item not found. Next
// search start at the top.", Find_Last_Index := 0 and 0 is returned.
long Find_String_Next();

extern const QString Find_Not_Found_Message;

} // namespace qvn
