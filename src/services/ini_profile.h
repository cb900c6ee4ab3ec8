#pragma once

// Our own private-profile (INI) engine: "[section]" header lines followed by
// "name=value" lines. Sections and names match without regard to case, values
// are kept exactly as written (blanks included), and a change touches only
// its own line, so hand edits and unknown lines survive. Line breaks and
// control characters inside a value are written as "%" escapes, so a value can
// never start a new line or section.

#include "services/hash_tables.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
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

    // The value of the first entry called name in the first section called
    // section; nothing when either is missing. A later section or entry of
    // the same name is never read.
    std::optional<QString> value(const QString& section, const QString& name) const;
    // Sets the value: the first line of that name in the first section of that
    // name is rewritten in place, a new name goes after the last entry of
    // that section, a new section goes at the end.
    void setValue(const QString& section, const QString& name, const QString& value);
    // Sets many values of one section, each pair a name and its value, as
    // setValue of each in turn would; the new names go in at one go.
    void setValues(const QString& section, const std::vector<std::pair<QString, QString>>& values);
    // Every entry of the first section called section, in file order.
    std::vector<Entry> entries(const QString& section) const;

private:
    enum class Kind : std::uint8_t { Blank, Section, Entry };
    struct Parsed {
        Kind kind = Kind::Blank;
        QString name;          // section or entry name
        qsizetype equals = -1; // position of the first "=" in an entry
    };
    // A line of the file, read only when a look at its section needs it (a
    // file may hold hundreds of thousands of categories that a run never
    // looks at), or a line made or changed here.
    struct Line {
        qsizetype start = 0; // in the file's bytes, or in made_ for a line made here
        qsizetype size = 0;  // without the line end
        Kind kind = Kind::Blank;
        std::uint8_t eol = 0; // the line end: kLineEnds[eol]
        bool made = false;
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
        Hash_Map<QString, size_t> names;
    };

    static Parsed parse(const QString& text);
    static Kind kindOf(QByteArrayView raw, bool utf8);
    QByteArrayView raw(const Line& l) const;
    QString text(const Line& l) const;
    Line makeLine(const QString& text, std::uint8_t eol);
    void rewriteValue(size_t i, const QString& stored);
    qsizetype findSection(const QString& section) const;
    const SectionIndex& indexOf(const QString& section) const;
    std::uint8_t lineEnd() const;

    QByteArray source_; // the file's bytes
    bool utf8_ = true;  // the whole file is valid UTF-8
    QByteArray made_;   // the bytes of the lines made here, one after the other
    std::vector<Line> lines_;
    mutable SectionIndex recent_;
};

} // namespace qvn
