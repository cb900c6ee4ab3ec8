#pragma once

// What an M-Column column holds, by the field name its profile gives it, and
// how the reader puts one field of a record into the POI being built. Names
// are compared exactly (case-sensitive); a name that is none of them carries
// no field.

#include "services/hash_tables.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvn {

struct POI_Record;

enum class Column_Kind : std::uint8_t {
    None, // "(not used)", the empty name and any other text
    Longitude,
    Latitude,
    Elevation,
    Name, // "POI Name"
    Comment,
    Description,
    Address,
    City,
    State,
    Country,
    PostCode, // "Post Code"
    Phone,
    Phone2,
    Fax,
    Email,
    Symbol,
    Display,
    Category,
    Proximity,
    Speed,
    Link,
    Time,
    Address_City_State,                // "Address, City, State"
    Address_City_State_Phone,          // "Address, City, State, Phone"
    Address_City_State_PostCode_Phone, // "Address, City, State PostCode, Phone"
    Address_Lines,                     // "Address | City State PostCode | Phone"
    City_State_PostCode,               // "City, State PostCode"
    State_PostCode,                    // "State PostCode"
};

// The 29 names a column can take, in the order the profile window offers
// them, "(not used)" first.
const QStringList& Column_Field_Names();
Column_Kind Column_Kind_Of(const QString& name);

// Appends word to text: text := word when text is empty, else text, a
// blank and word (also when word is empty).
void append_word(QString& text, const QString& word);
// Appends word with separator between; an empty word changes nothing.
void append_with_sep(QString& text, const QString& word, const QString& separator);

// True when a record's Longitude field names its column: it holds "lon" in
// any case, and the record is a header row.
bool Is_Header_Longitude(const QString& longitude);

// What mapping a record needs besides its fields.
struct Column_Mapping {
    bool imperial = false; // elevations and proximities in feet, speeds in mph
    // The categories known before the read; names not among them that a
    // Category column meets are added to found, each once, in the order met.
    const Hash_Set<QString>* known = nullptr;
    QStringList found;
    Hash_Set<QString> seen;
    // Names lately met that are known or seen: most records repeat a few
    // names, whose look-up then makes no string.
    std::array<QString, 8> recent;
    std::size_t recentCount = 0;
};

// Puts one field (in the stored form) of a record into r as a column of the
// given kind says.
void Map_Column(POI_Record& r, Column_Kind kind, const QString& field, Column_Mapping& m);

} // namespace qvn
