#pragma once

// Encoders for values that map pages put into their scripts. A POI file is
// outside input: whatever it holds must reach a page's script as data, never
// as code, and must not end the script element early.

#include <QString>

namespace qvn {

// text as a JavaScript string literal in double quotes: backslash, quote,
// control characters and the line separators escaped, and every "<" written as
// \u003c so that no "</script>" or "<!--" can appear.
QString Js_String(const QString& text);
// Js_String(text) appended to out.
void Append_Js_String(QString& out, QStringView text);

// The number that text holds (blanks around it allowed, "." as decimal point)
// printed again as a JavaScript number into literal. False, leaving literal
// empty, when text is no finite number.
bool Js_Number(const QString& text, QString& literal);

} // namespace qvn
