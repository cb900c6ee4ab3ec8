#pragma once

// Our own private-profile (INI) engine: "[section]" header lines followed by
// "name=value" lines. Sections and names match without regard to case, values
// are kept exactly as written (blanks included), and a change touches only
// its own line, so hand edits and unknown lines survive. Line breaks and
// control characters inside a value are written as "%" escapes, so a value can
// never start a new line or section.

#include <QByteArray>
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

    // Reads the file. A missing file gives an empty profile; false when the
    // file exists but cannot be read (the profile is then empty and must not be
    // saved over it).
    bool load(const QString& path);
    // Replaces the file atomically (temporary file beside it, then rename).
    bool save(const QString& path) const;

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

    static Parsed parse(const QString& text);
    qsizetype findSection(const QString& section) const;
    QByteArray lineEnd() const;

    std::vector<Line> lines_;
};

} // namespace qvn
