/*
 * Sets one field of every POI to a single typed value. A caption chosen from the list is looked up
 * in a fixed table that pairs it with a PoiField and a form, and the form picks how the typed text
 * is turned into its stored form before any POI is touched. Replace_Field_All checks the choice
 * and the value first, telling the user and returning early when either is refused. It then writes
 * the stored form only into POIs that differ, so Modified_Flag is set only when something actually
 * changed.
 */
#include "mainwindow/replace_field.h"

#include "editwindow/poi_info_record.h"
#include "services/units.h"
#include "services/user_io.h"

#include <optional>

namespace qvn {

const QString Replace_No_Field_Message = QStringLiteral("Please specify a field name first.");

namespace {

// The form decides which conversion storedForm applies; Plain keeps the value exactly as typed.
enum class Form { Text, Plain, Link, Metres, Speed, Coordinate };

// The caption is matched exactly against the chosen entry, and Replace_Field_Entries is built from
// this same table, so each caption shown in the list finds its row.
struct Entry {
    const char* caption;
    PoiField field;
    Form form;
};

// The list in its order, after the empty entry.
const Entry kEntries[] = {
    {"Longitude", PoiField::Longitude, Form::Coordinate},
    {"Latitude", PoiField::Latitude, Form::Coordinate},
    {"Elevation", PoiField::Elevation, Form::Metres},
    {"POI Name", PoiField::Name, Form::Text},
    {"Comment", PoiField::Comment, Form::Text},
    {"Description", PoiField::Description, Form::Text},
    {"Address", PoiField::Address, Form::Text},
    {"City", PoiField::City, Form::Text},
    {"State", PoiField::State, Form::Text},
    {"Country", PoiField::Country, Form::Text},
    {"Post Code", PoiField::PostCode, Form::Text},
    {"Phone", PoiField::Phone, Form::Text},
    {"Phone2", PoiField::Phone2, Form::Text},
    {"Fax", PoiField::Fax, Form::Text},
    {"Email", PoiField::Email, Form::Text},
    {"Symbol", PoiField::Symbol, Form::Plain},
    {"Display", PoiField::Display, Form::Plain},
    {"Category", PoiField::Category, Form::Plain},
    {"Proximity", PoiField::Proximity, Form::Metres},
    {"Speed", PoiField::Speed, Form::Speed},
    {"Link", PoiField::Link, Form::Link},
    {"Time", PoiField::Time, Form::Plain},
};

// A linear search by exact, case-sensitive caption; the empty entry and any unknown caption give
// nullptr.
const Entry* findEntry(const QString& caption) {
    for (const Entry& e : kEntries)
        if (caption == QLatin1String(e.caption)) return &e;
    return nullptr;
}

QString storedForm(const Entry& e, const QString& value, int unitsIndex) {
    // Any units index other than 1 is treated as 0, so an out-of-range choice converts as the
    // first Units choice rather than failing.
    const int u = unitsIndex == 1 ? 1 : 0;
    switch (e.form) {
    case Form::Text:
        return Typed_Text_To_Stored(value);
    case Form::Link:
        // A link value may hold several links separated by '|'; each piece is passed on as one
        // link.
        return Typed_Links_To_Stored(value.split(QLatin1Char('|')));
    case Form::Metres:
        return unit_convert(value, u, 0, 0, 1);
    case Form::Speed:
        return unit_convert(value, u, 0, 1, 0);
    case Form::Coordinate:
        return Typed_Number(value);
    case Form::Plain:
        break;
    }
    return value;
}

} // namespace

const QStringList& Replace_Field_Entries() {
    // Built once, on the first call, from kEntries with an empty QString in front, so index 0 is
    // the empty entry and index k is kEntries[k-1].
    static const QStringList entries = [] {
        QStringList l{QString()};
        for (const Entry& e : kEntries) l << QString::fromLatin1(e.caption);
        return l;
    }();
    return entries;
}

QString Replace_Field_Stored_Value(const QString& entry, const QString& value, int unitsIndex) {
    const Entry* e = findEntry(entry);
    // An unknown or empty caption gives an empty string, not the typed value.
    return e ? storedForm(*e, value, unitsIndex) : QString();
}

Replace_Outcome Replace_Field_All(const QString& entry, const QString& value, int unitsIndex) {
    if (entry.isEmpty()) {
        userIo().message(Replace_No_Field_Message, QString(), MsgIcon::Exclamation);
        return Replace_Outcome::No_Field;
    }
    const Entry* e = findEntry(entry);
    if (!e) return Replace_Outcome::Done; // an entry of no field writes nothing
    // Checked on the typed value, before any conversion, so the refusal is about what the user
    // actually entered.
    if (e->field == PoiField::Name && value.contains(QLatin1Char('@'))) {
        userIo().message(At_Rule_Message, At_Rule_Title, MsgIcon::Exclamation);
        return Replace_Outcome::Refused;
    }
    if (e->form == Form::Coordinate) {
        const Coordinate_Kind kind =
            e->field == PoiField::Latitude ? Coordinate_Kind::Latitude : Coordinate_Kind::Longitude;
        // A value out of range would take every POI's position at once.
        if (!Typed_Coordinate_Allowed(value, kind)) {
            userIo().message(Typed_Coordinate_Refusal(value, kind), Coordinate_Refusal_Title,
                             MsgIcon::Exclamation);
            return Replace_Outcome::Refused;
        }
    }
    const QString stored = storedForm(*e, value, unitsIndex);
    // POIs are numbered from 1 through POI_Count(); an empty list runs no iterations and still
    // returns Done.
    const long n = POI_Count();
    bool changed = false;
    for (long i = 1; i <= n; ++i) {
        // Comparing with the stored form, not the typed text, keeps Modified_Flag untouched when
        // every POI already holds the value, for example when every City is replaced with the one
        // they all share.
        if (POI_Array.field(i, e->field) == stored) continue;
        POI_Array.setField(i, e->field, stored);
        changed = true;
    }
    if (changed) Modified_Flag = 1;
    return Replace_Outcome::Done;
}

} // namespace qvn
