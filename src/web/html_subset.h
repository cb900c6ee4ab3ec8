#pragma once

// The small HTML subset that POI names, comments, descriptions and the
// 4-column templates may carry (<b>, <i>, <u>, <li>, <p>, <br>, <hr>,
// <font color=...>, <a href=...>, ...). html2rtb_a turns such a text into the
// plain text shown in a rich text box; the box's formatter (html2rtb_b, GUI
// library) walks the same text with the same scan to format its runs.

#include <QString>

#include <cstdint>
#include <functional>

namespace qvn {

// What a tag of the subset is, by its text between "<" and ">".
enum class HtmlTag {
    Other,     // not of the subset: reaches the plain text unchanged
    FontSize,  // "font size=..." (case-sensitive prefix)
    FontColor, // "font color=..."
    AHref,     // "a href=..."
    CloseA,    // the rest compare the whole tag, in any letter case
    Bold,      // "b", "strong"
    CloseBold, // "/b", "/strong"
    Italic,
    CloseItalic,
    Underline,
    CloseUnderline,
    ListItem,
    CloseListItem,
    Center,
    CloseCenter,
    Indent, // "indent", "indent break=no"
    CloseIndent,
    CloseFont,
    Paragraph,
    Break,
    Rule,
    Ignored, // "sub", "/sub", "sup", "/sup", "left", "/left", "right", "/right"
};
HtmlTag Classify_Html_Tag(const QString& tag);

// Appends to out what the plain text gets for the text before a tag and the tag.
void Append_Html_Step(QString& out, const QString& text, const QString& tag);

// The scan shared by both conversions: calls step(text before the tag, tag)
// for every "<...>" found from the start, and returns the 0-based position of
// the rest that no tag was found in (everything from a "<" without ">" on).
qsizetype
Scan_Html_Subset(const QString& html,
                 const std::function<void(const QString& text, const QString& tag)>& step);

// The plain text of an HTML-subset text.
QString html2rtb_a(const QString& html);

// The colour of a "font color=" tag as an RGB number (red in the low byte):
// a colour name of the subset, or "#rrggbb" read as far as hex digits go.
std::uint32_t Html_Font_Color(const QString& tag);

} // namespace qvn
