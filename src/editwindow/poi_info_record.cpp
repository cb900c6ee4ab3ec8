// The edit window's fill and save tables.

#include "editwindow/poi_info_record.h"

#include "services/settings.h"
#include "services/transcoder.h"
#include "services/units.h"
#include "web/service_query.h"

#include <QHash>

namespace qvn {

QString Typed_Text_To_Stored(const QString& shown) {
    return filter(shown, 3);
}

QString Typed_Links_To_Stored(const QStringList& entries) {
    QStringList parts;
    parts.reserve(entries.size());
    // Each entry goes through mode 7 and then mode 12 before the join, in list order, which is the
    // order POI_Info_Fill gets back when it splits a stored link on "|". An empty list joins to an
    // empty text.
    for (const QString& e : entries) parts.append(filter(filter(e, 7), 12));
    return parts.join(QLatin1Char('|'));
}

namespace {

// Lengths (elevation, proximity, circle radius) show one decimal, speed none.
QString lengthToDisplay(const QString& stored, int units) {
    return unit_convert(stored, 0, units, 0, 1);
}

// An edited number box: the stored form, or empty when it holds no number.
QString numberToStored(const QString& shown, int units, int kind, int digits) {
    // Typed_Number turns a lone decimal comma into a point first, so "12,5" is checked and
    // converted as 12.5. A text that still fails Is_Number_Text stores empty, which
    // POI_Info_Save_Question has warned about.
    const QString n = Typed_Number(shown);
    if (!Is_Number_Text(n)) return {};
    return unit_convert(n, units, 0, kind, digits);
}

const auto textToStored = Typed_Text_To_Stored;

// Keeps the stored value while the box shows what it was filled with.
template <class F>
void keepOr(QString& field, const QString& now, const QString& filled, F convert) {
    // convert runs only for an edited box. Otherwise field is left alone, so it keeps what
    // POI_Info_Write_Back copied from old.
    if (now != filled) field = convert(now);
}

const auto linksToStored = Typed_Links_To_Stored;

} // namespace

const QStringList& Display_Entries() {
    // POI_Info_Fill tests a record's Display against these four with contains, so any other stored
    // value shows as the empty entry.
    static const QStringList entries = {QString(), QStringLiteral("SymbolOnly"),
                                        QStringLiteral("SymbolAndName"),
                                        QStringLiteral("SymbolAndDescription")};
    return entries;
}

POI_Info_Texts POI_Info_Fill(const POI_Record& r, int units, const QStringList& knownCategories) {
    POI_Info_Texts t;
    t.Lat = r.Latitude;
    t.Lon = r.Longitude;
    t.Time = r.Time;
    t.Elev = lengthToDisplay(r.Elevation, units);
    t.Name1 = filter(r.Name, 5);
    t.Comment = filter(r.Comment, 5);
    t.Desc = filter(r.Description, 5);
    // The empty check keeps Links empty, where splitting an empty text would give one empty entry.
    if (!r.Link.isEmpty()) t.Links = filter(r.Link, 7).split(QLatin1Char('|'));
    t.Address = filter(r.Address, 5);
    t.City = filter(r.City, 5);
    t.Zipcode = filter(r.PostCode, 5);
    t.State = filter(r.State, 5);
    t.Country = filter(r.Country, 5);
    t.Phone = filter(r.Phone, 5);
    t.Phone2 = filter(r.Phone2, 5);
    t.Fax = filter(r.Fax, 5);
    t.Email = filter(r.Email, 5);

    // The count read from the record is clamped to 0..kMaxBearings, so a negative or oversized
    // count never reads past the array. Slots are used from 1, and slot 0 is never read.
    const int bearings = std::clamp<int>(r.Bearing_Count, 0, kMaxBearings);
    for (int k = 1; k <= bearings; ++k) {
        const Text_Triple& b = r.Bearings[size_t(k)];
        // The tick is set only for the exact text "1". Any other stored text, such as "0" or an
        // empty one, shows unticked.
        t.Bearings.append({b.BiDir() == QLatin1String("1"), b.Angle(), b.Width()});
    }
    const int circles = std::clamp<int>(r.Circle_Count, 0, kMaxCircles);
    for (int k = 1; k <= circles; ++k) {
        const Text_Triple& c = r.Circles[size_t(k)];
        t.Circles.append({c.Longitude(), c.Latitude(), lengthToDisplay(c.Radius(), units)});
    }
    t.Proximity = lengthToDisplay(r.Proximity, units);
    // Speed is converted with kind 1 and no decimals, unlike the lengths, which use kind 0 and one
    // decimal.
    t.Speed = unit_convert(r.Speed, 0, units, 1, 0);

    t.Symbol = r.Symbol;
    t.Display = Display_Entries().contains(r.Display) ? r.Display : QString();

    // Categories: the known ones in their order, then the record's others.
    t.Categories = knownCategories;
    // index keeps each name's first position, so a name listed twice in knownCategories stays in
    // the list twice but only its first entry can be ticked.
    QHash<QString, int> index;
    index.reserve(knownCategories.size());
    for (int i = 0; i < knownCategories.size(); ++i)
        if (!index.contains(knownCategories.at(i))) index.insert(knownCategories.at(i), i);
    QList<bool> ticked(knownCategories.size(), false);
    if (!r.Category.isEmpty()) {
        // Each comma-separated part is keyed by Category_Key, and an unknown key is appended and
        // indexed once, so a repeat ticks the same entry. With known [A, B] and Category "C,A,C",
        // Categories is [A, B, C] and Ticked is [A, C].
        for (const QString& part : r.Category.split(QLatin1Char(','))) {
            // A file may escape a name otherwise than the list holds it.
            const QString c = Category_Key(part);
            auto it = index.constFind(c);
            int j;
            if (it == index.constEnd()) {
                j = int(t.Categories.size());
                t.Categories.append(c);
                ticked.append(false);
                index.insert(c, j);
            } else {
                j = *it;
            }
            ticked[j] = true;
        }
    }
    for (int i = 0; i < t.Categories.size(); ++i)
        if (ticked.at(i)) t.Ticked.append(t.Categories.at(i));
    return t;
}

bool Is_Number_Text(const QString& text) {
    const QString s = text.trimmed();
    int i = 0;
    // One leading sign is allowed, and after it only digits and points. "-1.5" passes, "1.2.3"
    // fails when points reaches 2, and "+" or "." fails for want of a digit.
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
    int digits = 0, points = 0;
    for (; i < s.size(); ++i) {
        if (s[i] >= u'0' && s[i] <= u'9')
            ++digits;
        else if (s[i] == u'.' && ++points == 1)
            continue;
        else
            return false;
    }
    return digits > 0;
}

QString Typed_Number(const QString& text) {
    QString s = text.trimmed();
    // The comma is read as a point only when it is the sole comma and no point is present. "47,5"
    // becomes "47.5", while "1,234.5" and "1,2,3" stay as they are and then fail Is_Number_Text.
    if (s.count(QLatin1Char(',')) == 1 && !s.contains(QLatin1Char('.')))
        s.replace(QLatin1Char(','), QLatin1Char('.'));
    return s;
}

namespace {

double coordinateLimit(Coordinate_Kind kind) {
    return kind == Coordinate_Kind::Latitude ? 90.0 : 180.0;
}

} // namespace

bool Typed_Coordinate_Allowed(const QString& text, Coordinate_Kind kind) {
    const QString n = Typed_Number(text);
    // A blank text trims to empty and is allowed. Coordinate_In_Range decides every other text
    // against 90 or 180.
    return n.isEmpty() || Coordinate_In_Range(n, coordinateLimit(kind));
}

QString Typed_Coordinate_Refusal(const QString& text, Coordinate_Kind kind) {
    const bool latitude = kind == Coordinate_Kind::Latitude;
    QString shown = text.trimmed();
    // A long paste is named by its start.
    if (shown.size() > 40) shown = shown.left(40) + QStringLiteral("...");
    const QString what = latitude ? QStringLiteral("latitude") : QStringLiteral("longitude");
    const QString limit = latitude ? QStringLiteral("90") : QStringLiteral("180");
    return QLatin1Char('"') + shown + QStringLiteral("\" is not a valid ") + what +
           QStringLiteral(": a ") + what + QStringLiteral(" is a number of degrees from -") +
           limit + QStringLiteral(" to ") + limit + QStringLiteral(", such as 45.5.");
}

std::optional<Coordinate_Kind> POI_Info_Refused_Coordinate(const POI_Info_Texts& now,
                                                           const POI_Info_Texts& filled) {
    // Latitude is tested first, so when both boxes are refused only Latitude comes back.
    if (now.Lat != filled.Lat && !Typed_Coordinate_Allowed(now.Lat, Coordinate_Kind::Latitude))
        return Coordinate_Kind::Latitude;
    if (now.Lon != filled.Lon && !Typed_Coordinate_Allowed(now.Lon, Coordinate_Kind::Longitude))
        return Coordinate_Kind::Longitude;
    return std::nullopt;
}

bool POI_Info_Incomplete(const POI_Info_Texts& now) {
    // Unlike the other checks, this one ignores filled, so an untouched empty or non-numeric
    // coordinate also counts as incomplete.
    return now.Name1.isEmpty() || !Is_Number_Text(Typed_Number(now.Lat)) ||
           !Is_Number_Text(Typed_Number(now.Lon));
}

QStringList POI_Info_Not_Numbers(const POI_Info_Texts& now, const POI_Info_Texts& filled) {
    const struct {
        const char* caption;
        const QString POI_Info_Texts::*box;
    } boxes[] = {{"Lat", &POI_Info_Texts::Lat},
                 {"Long", &POI_Info_Texts::Lon},
                 {"Elevation", &POI_Info_Texts::Elev},
                 {"Proximity", &POI_Info_Texts::Proximity},
                 {"Speed", &POI_Info_Texts::Speed}};
    QStringList out;
    for (const auto& b : boxes) {
        const QString& text = now.*b.box;
        // A box as it was filled keeps the stored value, whatever it holds.
        if (text == filled.*b.box || text.trimmed().isEmpty()) continue;
        // With Elevation edited to "abc" and Speed to "12,5", only "Elevation" is listed, because
        // Typed_Number reads "12,5" as 12.5.
        if (!Is_Number_Text(Typed_Number(text))) out << QString::fromLatin1(b.caption);
    }
    return out;
}

QString POI_Info_Save_Question(const POI_Info_Texts& now, const POI_Info_Texts& filled) {
    const QStringList bad = POI_Info_Not_Numbers(now, filled);
    QString lead;
    // For Elevation and Speed the line reads "Warning: Elevation, Speed hold no number and would
    // be saved empty." followed by a blank line.
    if (!bad.isEmpty())
        lead = QStringLiteral("Warning: ") + bad.join(QStringLiteral(", ")) +
               (bad.size() == 1 ? QStringLiteral(" holds") : QStringLiteral(" hold")) +
               QStringLiteral(" no number and would be saved empty.\r\n\r\n");
    // The incomplete prompt comes first and already ends with the OK and Cancel line, so that line
    // is not added twice.
    if (POI_Info_Incomplete(now)) return lead + Incomplete_Prompt;
    if (!bad.isEmpty())
        return lead +
               QStringLiteral("Click OK to continue or Cancel to continue editing this POI.");
    return {};
}

POI_Info_Save POI_Info_Write_Back(const POI_Info_Texts& now, const POI_Info_Texts& filled,
                                  const POI_Record& old, int units, const QString& timeStamp,
                                  bool isNew) {
    POI_Info_Save out;
    POI_Record& r = out.record;
    // Starting from a copy of old keeps every field without a box, and every unedited box, exactly
    // as stored.
    r = old;

    // Coordinates are stored as Typed_Number gives them, with no unit conversion and no range
    // check. POI_Info_Refused_Coordinate is asked about the range before saving.
    auto coord = [](const QString& s) {
        const QString n = Typed_Number(s);
        return Is_Number_Text(n) ? n : QString();
    };
    keepOr(r.Latitude, now.Lat, filled.Lat, coord);
    keepOr(r.Longitude, now.Lon, filled.Lon, coord);
    keepOr(r.Elevation, now.Elev, filled.Elev,
           [units](const QString& s) { return numberToStored(s, units, 0, 1); });
    keepOr(r.Name, now.Name1, filled.Name1, textToStored);
    keepOr(r.Comment, now.Comment, filled.Comment, textToStored);
    keepOr(r.Description, now.Desc, filled.Desc, textToStored);
    // The links are compared as a whole list, so reordering the entries alone rewrites Link.
    if (now.Links != filled.Links) r.Link = linksToStored(now.Links);
    keepOr(r.Address, now.Address, filled.Address, textToStored);
    keepOr(r.City, now.City, filled.City, textToStored);
    keepOr(r.PostCode, now.Zipcode, filled.Zipcode, textToStored);
    keepOr(r.State, now.State, filled.State, textToStored);
    keepOr(r.Country, now.Country, filled.Country, textToStored);
    keepOr(r.Phone, now.Phone, filled.Phone, textToStored);
    keepOr(r.Phone2, now.Phone2, filled.Phone2, textToStored);
    keepOr(r.Fax, now.Fax, filled.Fax, textToStored);
    keepOr(r.Email, now.Email, filled.Email, textToStored);
    keepOr(r.Proximity, now.Proximity, filled.Proximity,
           [units](const QString& s) { return numberToStored(s, units, 0, 1); });
    keepOr(r.Speed, now.Speed, filled.Speed,
           [units](const QString& s) { return numberToStored(s, units, 1, 0); });

    // Any change to the list rewrites the count and slots 1..n, and every row's radius, edited or
    // not, is converted again from its shown text. Slots above n are not cleared, but the count
    // hides them from POI_Info_Fill.
    if (now.Circles != filled.Circles) {
        // The record holds 20 circles; rows beyond that are not kept.
        const int n = std::min<int>(int(now.Circles.size()), kMaxCircles);
        r.Circle_Count = std::int16_t(n);
        for (int k = 1; k <= n; ++k) {
            const Circle_Row& row = now.Circles.at(k - 1);
            Text_Triple& c = r.Circles[size_t(k)];
            c.Longitude() = row.Longitude;
            c.Latitude() = row.Latitude;
            c.Radius() = numberToStored(row.Radius, units, 0, 1);
        }
    }
    if (now.Bearings != filled.Bearings) {
        const int n = std::min<int>(int(now.Bearings.size()), kMaxBearings);
        r.Bearing_Count = std::int16_t(n);
        for (int k = 1; k <= n; ++k) {
            const Bearing_Row& row = now.Bearings.at(k - 1);
            Text_Triple& b = r.Bearings[size_t(k)];
            // Stored as "1" or "0", which POI_Info_Fill reads back through its test for "1".
            b.BiDir() = row.BiDir ? QStringLiteral("1") : QStringLiteral("0");
            b.Angle() = row.Angle;
            b.Width() = row.Width;
        }
    }
    if (now.Symbol != filled.Symbol) r.Symbol = now.Symbol;
    if (now.Display != filled.Display) r.Display = now.Display;
    // With no category in the list at all the record keeps its own.
    if (now.Ticked != filled.Ticked && !now.Categories.isEmpty())
        r.Category = now.Ticked.join(QLatin1Char(','));

    // Comparing the whole record means an edit that converts back to the stored value, such as a
    // retyped equal number, may leave changed false and set no time stamp, unless isNew.
    out.changed = isNew || r != old;
    if (out.changed) {
        r.Time = timeStamp;
        r.Distance = -1;
    }
    return out;
}

bool POI_Info_Store(const POI_Record& r) {
    const long n = POI_Count();
    // Current_POI counts from 1, and n + 1 means a new POI. When append fails, Modified_Flag is
    // left as it was.
    if (Current_POI < 1 || Current_POI > n + 1) return false;
    if (Current_POI == n + 1) {
        if (!POI_Array.append(r)) return false;
    } else {
        POI_Array.set(Current_POI, r);
    }
    Modified_Flag = 1;
    return true;
}

void POI_Info_Delete() {
    // For a new, unsaved POI (n + 1) nothing is erased and Modified_Flag stays. The clamps then
    // move Current_POI onto the last POI, or to 0 for an empty list.
    if (Current_POI >= 1 && Current_POI <= POI_Count()) {
        POI_Array.erase(Current_POI);
        Modified_Flag = 1;
    }
    if (Current_POI > POI_Count()) Current_POI = POI_Count();
    if (Current_POI < 0) Current_POI = 0;
}

QString Remove_First_At(const QString& name) {
    // Only the first "@" goes: "a@b@c" becomes "ab@c".
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at < 0) return name;
    QString s = name;
    s.remove(at, 1);
    return s;
}

} // namespace qvn
