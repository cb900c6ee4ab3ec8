/*
 * Turns each field of an M-Column record into parts of the POI_Record being built, according to
 * the kind its column's profile name maps to. The kNames table feeds both the offered name list
 * and the name-to-kind look-up, and each is built on first use. Map_Column appends most fields as
 * they are, passes numbers through numberIn, and splits the combined kinds on commas, blanks or
 * line breaks. Category fields also note new category names in the Column_Mapping, whose state
 * lasts across the records of one read.
 */
#include "formats/csv/column_mapping.h"

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "formats/csv/address_extract.h"
#include "formats/gpx/gpx_numbers.h"
#include "services/hash_tables.h"
#include "services/transcoder.h"
#include "services/units.h"

#include <algorithm>

namespace qvn {

namespace {

struct Named {
    const char* name;
    Column_Kind kind;
};

// In the order the profile window offers them.
constexpr Named kNames[] = {
    {"(not used)", Column_Kind::None},
    {"Longitude", Column_Kind::Longitude},
    {"Latitude", Column_Kind::Latitude},
    {"Elevation", Column_Kind::Elevation},
    {"POI Name", Column_Kind::Name},
    {"Comment", Column_Kind::Comment},
    {"Description", Column_Kind::Description},
    {"Address", Column_Kind::Address},
    {"City", Column_Kind::City},
    {"State", Column_Kind::State},
    {"Country", Column_Kind::Country},
    {"Post Code", Column_Kind::PostCode},
    {"Phone", Column_Kind::Phone},
    {"Phone2", Column_Kind::Phone2},
    {"Fax", Column_Kind::Fax},
    {"Email", Column_Kind::Email},
    {"Symbol", Column_Kind::Symbol},
    {"Display", Column_Kind::Display},
    {"Category", Column_Kind::Category},
    {"Proximity", Column_Kind::Proximity},
    {"Speed", Column_Kind::Speed},
    {"Link", Column_Kind::Link},
    {"Time", Column_Kind::Time},
    {"Address, City, State", Column_Kind::Address_City_State},
    {"Address, City, State, Phone", Column_Kind::Address_City_State_Phone},
    {"Address, City, State PostCode, Phone", Column_Kind::Address_City_State_PostCode_Phone},
    {"Address | City State PostCode | Phone", Column_Kind::Address_Lines},
    {"City, State PostCode", Column_Kind::City_State_PostCode},
    {"State PostCode", Column_Kind::State_PostCode},
};

// Blanks (32) only: a tab is an ordinary character here.
QStringView trimBlanks(QStringView s) {
    // The result is a view into s, so s must outlive it. For example, "  IL 62701 " gives "IL
    // 62701", and a field of only blanks gives an empty view.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == u' ') ++b;
    while (e > b && s.at(e - 1) == u' ') --e;
    return s.sliced(b, e - b);
}
// When nothing was trimmed, s itself is returned rather than a new string made from the view.
QString trimBlanks(const QString& s) {
    const QStringView t = trimBlanks(QStringView(s));
    return t.size() == s.size() ? s : t.toString();
}

// Runs of three and then of two blanks become one blank.
QString reduceBlanks(QString s) {
    // Four blanks become two after the first pass and one after the second, while five blanks
    // become three and then two.
    s.replace(QLatin1String("   "), QLatin1String(" "));
    s.replace(QLatin1String("  "), QLatin1String(" "));
    return s;
}

// A state and post code part: the first piece is the state, every further
// piece goes to the post code.
void statePostCode(POI_Record& r, const QString& part) {
    // The part is trimmed and its blank runs reduced before the split. For example, " ON  K1A 0B1"
    // gives State "ON" and PostCode "K1A 0B1", whose pieces append_word joins again; a part
    // without a blank goes whole to State.
    const QString p = reduceBlanks(trimBlanks(part));
    const QStringList pieces = p.split(QLatin1Char(' '));
    if (pieces.size() < 2) {
        append_word(r.State, p);
        return;
    }
    append_word(r.State, pieces.at(0));
    for (qsizetype k = 1; k < pieces.size(); ++k) append_word(r.PostCode, pieces.at(k));
}

// A number read from a file in metres or km/h (feet or mph when imperial),
// as stored: rounded to digits decimals. Most files hold numbers already in
// that form, which are taken as they are.
QString numberIn(const QString& field, bool imperial, int kind, int digits) {
    // The field is kept as it is only for metric input that is_rounded_number accepts and that,
    // when digits is 0, has no decimal point. Everything else goes through unit_convert, which is
    // told whether the source is imperial.
    if (!imperial && is_rounded_number(field) && (digits > 0 || !field.contains(u'.')))
        return field;
    return unit_convert(field, imperial ? 1 : 0, 0, kind, digits);
}

// The degree sign is removed and a decimal comma made a point over the whole target, including
// text appended earlier, so "12,5°" is stored as "12.5".
void coordinate(QString& target, const QString& field) {
    append_word(target, field);
    target.remove(QChar(0x00B0));
    target.replace(QLatin1Char(','), QLatin1Char('.'));
}

// Recent names are compared as views, so a repeated name makes no new string. On a miss, the name
// joins found only when it is neither known nor already seen, and it is remembered in recent
// either way.
void noteCategory(QStringView name, Column_Mapping& m) {
    for (std::size_t k = 0; k < m.recentCount; ++k)
        if (m.recent[k] == name) return;
    const QString s = name.toString();
    if (!(m.known && m.known->count(s) != 0) && m.seen.insert(s).second) m.found.append(s);
    m.recent[m.recentCount % m.recent.size()] = s;
    m.recentCount = std::min(m.recentCount + 1, m.recent.size());
}

// The whole of r.Category is scanned after the append, so a second Category column notes the first
// column's items again; recent and seen keep them out of found. The header check sees only what
// Longitude columns have put into r so far.
void category(POI_Record& r, const QString& field, Column_Mapping& m) {
    append_word(r.Category, field);
    // A header row names its columns.
    if (Is_Header_Longitude(r.Longitude)) return;
    // Every item between commas, the empty ones too.
    const QStringView all(r.Category);
    // A field such as "Food, ,Fuel" notes "Food", "" and "Fuel", so an empty item is noted like
    // any other name.
    for (qsizetype from = 0;;) {
        const qsizetype comma = all.indexOf(u',', from);
        const qsizetype end = comma < 0 ? all.size() : comma;
        noteCategory(trimBlanks(all.sliced(from, end - from)), m);
        if (comma < 0) break;
        from = comma + 1;
    }
}

// Part 0 becomes the address, part 1 holds city, state and post code, part 2 is the phone, and any
// further parts go to the description. With fewer than three parts, the raw field goes to Address.
void addressLines(POI_Record& r, const QString& field) {
    QString s = field;
    // "\r\n" is replaced before "\r" and "\n", so a Windows line end makes one break, not two.
    for (const char* from : {"\r\n", "\r", "\n", "|", "&lt;br&gt;", "&lt;BR&gt;", "<BR>"})
        s.replace(QLatin1String(from), QLatin1String("<br>"));
    for (const char* from : {"<br>   ", "<br>  ", "<br> ", " <br>", "  <br>", "   <br>"})
        s.replace(QLatin1String(from), QLatin1String("<br>"));
    s.replace(QLatin1String("<br>"), QLatin1String("|"));
    const QStringList parts = s.split(QLatin1Char('|'));
    if (parts.size() < 3) {
        append_word(r.Address, field);
        return;
    }
    append_word(r.Address, trimBlanks(parts.at(0)));
    append_word(r.Phone, trimBlanks(parts.at(2)));
    for (qsizetype k = 3; k < parts.size(); ++k)
        append_word(r.Description, trimBlanks(parts.at(k)));

    QString middle =
        reduceBlanks(trimBlanks(parts.at(1)).replace(QLatin1Char(','), QLatin1Char(' ')));
    // Commas became blanks, so "Springfield, IL 62701" is searched as "Springfield IL 62701".
    // get_zip_info cuts "IL 62701" out, and what is left, "Springfield", becomes the city.
    const QString found = get_zip_info(middle);
    if (!found.isEmpty()) {
        append_word(r.City, trimBlanks(middle));
        const qsizetype blank = found.indexOf(QLatin1Char(' '));
        if (blank >= 0) {
            // A blank separates state from code, so "ON K1A 0B1" gives State "ON" and PostCode
            // "K1A 0B1".
            const QStringList pieces = found.split(QLatin1Char(' '));
            append_word(r.State, pieces.at(0));
            for (qsizetype k = 1; k < pieces.size(); ++k) append_word(r.PostCode, pieces.at(k));
        } else {
            // A province and post code joined by another separator ("ON-K1A-0B1"):
            // the two letters are the province, what follows the separator the code.
            append_word(r.State, found.left(2));
            append_word(r.PostCode, found.mid(3));
        }
        return;
    }
    // When no state or post code was found, the last two pieces are taken as state and post code
    // and the rest as the city, so "Des Moines IA 50309" gives City "Des Moines". With fewer than
    // three pieces, everything goes to City.
    const QStringList pieces = middle.split(QLatin1Char(' '));
    if (pieces.size() < 3) {
        append_word(r.City, middle);
        return;
    }
    for (qsizetype k = 0; k + 2 < pieces.size(); ++k) append_word(r.City, pieces.at(k));
    append_word(r.State, pieces.at(pieces.size() - 2));
    append_word(r.PostCode, pieces.last());
}

} // namespace

// The list is built once from kNames on the first call, in the table's order, and returned by
// reference from then on.
const QStringList& Column_Field_Names() {
    static const QStringList names = [] {
        QStringList l;
        for (const Named& n : kNames) l << QString::fromLatin1(n.name);
        return l;
    }();
    return names;
}

// The map is filled once from kNames, and the look-up is exact and case-sensitive, so "latitude"
// or " Latitude" maps to None.
Column_Kind Column_Kind_Of(const QString& name) {
    static const Hash_Map<QString, Column_Kind> kinds = [] {
        Hash_Map<QString, Column_Kind> h;
        for (const Named& n : kNames) h.insert_or_assign(QString::fromLatin1(n.name), n.kind);
        return h;
    }();
    const auto it = kinds.find(name);
    return it == kinds.end() ? Column_Kind::None : it->second;
}

// Text with any character from 128 up lowers a copy and searches it. Plain ASCII text lowers only
// A to Z, one character at a time, and makes no new string. "Longitude" and "LON" give true, while
// "12.5" gives false.
bool Is_Header_Longitude(const QString& longitude) {
    const qsizetype n = longitude.size();
    for (qsizetype i = 0; i < n; ++i)
        if (longitude.at(i).unicode() >= 128) return longitude.toLower().contains(u"lon");
    // Plain ASCII, as a field of numbers mostly is: looked through in place.
    auto lower = [&](qsizetype i) {
        const char16_t c = longitude.at(i).unicode();
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    };
    for (qsizetype i = 0; i + 2 < n; ++i)
        if (lower(i) == u'l' && lower(i + 1) == u'o' && lower(i + 2) == u'n') return true;
    return false;
}

void append_word(QString& text, const QString& word) {
    if (text.isEmpty()) {
        text = word;
    } else {
        text += QLatin1Char(' ');
        text += word;
    }
}

void append_with_sep(QString& text, const QString& word, const QString& separator) {
    if (text.isEmpty()) {
        text = word;
    } else if (!word.isEmpty()) {
        text += separator;
        text += word;
    }
}

// Most kinds append, so two columns of the same kind are joined by a blank. Speed is assigned
// instead, so whichever of a Speed column and a "Name@speed" field is mapped later wins.
void Map_Column(POI_Record& r, Column_Kind kind, const QString& field, Column_Mapping& m) {
    switch (kind) {
    case Column_Kind::None:
        return;
    case Column_Kind::Longitude:
        return coordinate(r.Longitude, field);
    case Column_Kind::Latitude:
        return coordinate(r.Latitude, field);
    case Column_Kind::Elevation:
        // Elevations and proximities use conversion kind 0 with one decimal, while speeds use kind
        // 1 with none.
        return append_word(r.Elevation, numberIn(field, m.imperial, 0, 1));
    case Column_Kind::Proximity:
        return append_word(r.Proximity, numberIn(field, m.imperial, 0, 1));
    case Column_Kind::Speed:
        r.Speed = numberIn(field, m.imperial, 1, 0);
        return;
    case Column_Kind::Name: {
        // "Name@speed": split only where what follows the last "@" is a speed
        // (or nothing), so "Joe@Home" stays a name.
        const qsizetype at = name_speed_at(field);
        if (at >= 0) {
            append_word(r.Name, field.left(at));
            r.Speed = numberIn(field.mid(at + 1), m.imperial, 1, 0);
        } else {
            append_word(r.Name, field);
        }
        return;
    }
    case Column_Kind::Comment:
        return append_word(r.Comment, field);
    case Column_Kind::Description:
        return append_word(r.Description, field);
    case Column_Kind::Address:
        return append_word(r.Address, field);
    case Column_Kind::City:
        return append_word(r.City, field);
    case Column_Kind::State:
        return append_word(r.State, field);
    case Column_Kind::Country:
        return append_word(r.Country, field);
    case Column_Kind::PostCode:
        return append_word(r.PostCode, field);
    case Column_Kind::Phone:
        return append_word(r.Phone, field);
    case Column_Kind::Phone2:
        return append_word(r.Phone2, field);
    case Column_Kind::Fax:
        return append_word(r.Fax, field);
    case Column_Kind::Email:
        return append_word(r.Email, field);
    case Column_Kind::Symbol:
        return append_word(r.Symbol, field);
    case Column_Kind::Display:
        return append_word(r.Display, field);
    case Column_Kind::Time:
        return append_word(r.Time, field);
    case Column_Kind::Link:
        return append_with_sep(r.Link, filter(field, 2), QStringLiteral("|"));
    case Column_Kind::Category:
        return category(r, field, m);
    case Column_Kind::Address_Lines:
        return addressLines(r, field);
    case Column_Kind::Address_City_State:
    case Column_Kind::Address_City_State_Phone:
    case Column_Kind::Address_City_State_PostCode_Phone: {
        // For example, "12 Main St, Springfield, IL 62701, 555-0100" as
        // Address_City_State_PostCode_Phone fills Address, City, State "IL", PostCode "62701" and
        // Phone. Parts beyond the needed three or four are not stored, and a field with fewer
        // parts goes whole into Address.
        const QStringList parts = field.split(QLatin1Char(','));
        const qsizetype need = kind == Column_Kind::Address_City_State ? 3 : 4;
        if (parts.size() < need) return append_word(r.Address, field);
        append_word(r.Address, trimBlanks(parts.at(0)));
        append_word(r.City, trimBlanks(parts.at(1)));
        if (kind == Column_Kind::Address_City_State_PostCode_Phone)
            statePostCode(r, parts.at(2));
        else
            append_word(r.State, trimBlanks(parts.at(2)));
        if (need == 4) append_word(r.Phone, trimBlanks(parts.at(3)));
        return;
    }
    case Column_Kind::City_State_PostCode: {
        // "Springfield, IL 62701" gives City "Springfield", with State and PostCode filled through
        // statePostCode; a field without a comma goes to Address.
        const QStringList parts = field.split(QLatin1Char(','));
        if (parts.size() < 2) return append_word(r.Address, field);
        append_word(r.City, trimBlanks(parts.at(0)));
        statePostCode(r, parts.at(1));
        return;
    }
    case Column_Kind::State_PostCode: {
        // The field is split on single blanks without trimming, so "IL 62701" gives State "IL" and
        // PostCode "62701", and any further pieces are appended to PostCode.
        const QStringList pieces = field.split(QLatin1Char(' '));
        if (pieces.size() < 2) return append_word(r.State, field);
        append_word(r.State, pieces.at(0));
        for (qsizetype k = 1; k < pieces.size(); ++k) append_word(r.PostCode, pieces.at(k));
        return;
    }
    }
}

} // namespace qvn
