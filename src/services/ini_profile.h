#pragma once

// Our own private-profile (INI) engine: "[section]" header lines followed by
// "name=value" lines. Sections and names match without regard to case, values
// are kept exactly as written (blanks included), and a change touches only
// its own line, so hand edits and unknown lines survive. Line breaks and
// control characters inside a value are written as "%" escapes, so a value can
// never start a new line or section.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace qvn {

class Ini_Profile {
public:
    struct Entry {
        QString name;  // as the file holds it, blanks around it removed
        QString value; // the stored text
    };

    // The profile of a file's bytes. CR LF, LF and a lone CR all end a line;
    // every line keeps its own end, and new lines take the file's first one.
    void setBytes(const QByteArray& bytes);
    QByteArray bytes() const;

    // The value of name in the first section called section; nothing when
    // either is missing.
    std::optional<QString> value(const QString& section, const QString& name) const;
    // Sets the value: the existing line is rewritten in place, a new name goes
    // after the last entry of its section, a new section goes at the end.
    void setValue(const QString& section, const QString& name, const QString& value);
    // Every entry of the first section called section, in file order.
    std::vector<Entry> entries(const QString& section) const;

private:
    enum class Kind { Blank, Section, Entry };
    struct Parsed {
        Kind kind = Kind::Blank;
        QString name;          // section or entry name
        qsizetype equals = -1; // position of the first "=" in an entry
    };
    struct Line {
        QByteArray raw; // bytes without the line end
        QByteArray eol; // "\r\n", "\n" or "" for a last line without one
        QString text;   // decoded
        Parsed parsed;  // what the text is, kept so lookups need not re-read it
    };

    // The section last looked up: its header line, its last entry line and
    // the first line of each entry name (case-folded), so that a run of reads
    // and changes of one section (a batch of categories) does not search the
    // whole file each time.
    struct SectionIndex {
        bool valid = false;
        QString section;       // as looked up
        qsizetype header = -1; // -1: the section does not exist
        size_t last = 0;
        QHash<QString, size_t> names;
    };

    static Parsed parse(const QString& text);
    qsizetype findSection(const QString& section) const;
    const SectionIndex& indexOf(const QString& section) const;
    QByteArray lineEnd() const;

    std::vector<Line> lines_;
    mutable SectionIndex recent_;
};

} // namespace qvn
