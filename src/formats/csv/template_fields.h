#pragma once

// 4-Column templates: free text with placeholders in angle brackets
// ("<POI Name>", "<Address>", ...) that stand for fields of a POI. A template
// is read once from left to right; each placeholder is replaced by its field
// as stored (XML-escaped, line breaks as "&lt;br&gt;"), and what a field holds
// is never read as a placeholder. Any other text, "<br>" and "|" included,
// stays as written; the writer gives those their meaning.

#include <QString>

#include <vector>

namespace qvn {

struct POI_Record;

// A template cut into its literal texts and placeholders, so that a writer
// reads it once for the whole list.
class Compiled_Template {
public:
    explicit Compiled_Template(const QString& text);

    // The template expanded for one POI. With imperial, elevation and
    // proximity are given in feet and speed in mph.
    QString expand(const POI_Record& r, bool imperial) const;

private:
    struct Piece {
        int field = -1; // a placeholder, or -1 for literal text
        QString literal;
    };
    std::vector<Piece> pieces_;
};

// The template expanded for POI index of the list (entry 0 and entries past
// the list are empty records), with units as the setting "Units_wr" says.
QString parse_fields(const QString& templ, long index);

} // namespace qvn
