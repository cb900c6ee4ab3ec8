#include "formats/csv/template_fields.h"

#include "document/poi_store.h"
#include "services/settings.h"
#include "services/transcoder.h"
#include "services/units.h"

namespace qvn {

namespace {

enum Field {
    F_Longitude,
    F_Latitude,
    F_Elevation,
    F_Name,
    F_Comment,
    F_Description,
    F_Link,
    F_Address,
    F_City,
    F_State,
    F_Country,
    F_PostCode,
    F_Phone,
    F_Phone2,
    F_Fax,
    F_Email,
    F_Proximity,
    F_Angle1,
    F_Tol1,
    F_Angle2,
    F_Tol2,
    F_Speed,
    F_Symbol,
    F_Display,
    F_Category,
    F_Time,
};

struct Placeholder {
    const char16_t* text;
    Field field;
};

constexpr Placeholder kPlaceholders[] = {
    {u"<Longitude>", F_Longitude}, {u"<Latitude>", F_Latitude},   {u"<Elevation>", F_Elevation},
    {u"<POI Name>", F_Name},       {u"<Comment>", F_Comment},     {u"<Description>", F_Description},
    {u"<Link>", F_Link},           {u"<Address>", F_Address},     {u"<City>", F_City},
    {u"<State>", F_State},         {u"<Country>", F_Country},     {u"<Post Code>", F_PostCode},
    {u"<Phone>", F_Phone},         {u"<Phone2>", F_Phone2},       {u"<Fax>", F_Fax},
    {u"<Email>", F_Email},         {u"<Proximity>", F_Proximity}, {u"<Angle1>", F_Angle1},
    {u"<Tol1>", F_Tol1},           {u"<Angle2>", F_Angle2},       {u"<Tol2>", F_Tol2},
    {u"<Speed>", F_Speed},         {u"<Symbol>", F_Symbol},       {u"<Display>", F_Display},
    {u"<Category>", F_Category},   {u"<Time>", F_Time},
};

QString value(const POI_Record& r, int field, int units) {
    switch (field) {
    case F_Longitude:
        return r.Longitude;
    case F_Latitude:
        return r.Latitude;
    case F_Elevation:
        return unit_convert(r.Elevation, 0, units, 0, 1);
    case F_Name:
        return r.Name;
    case F_Comment:
        return r.Comment;
    case F_Description:
        return r.Description;
    case F_Link:
        return filter(r.Link, 7);
    case F_Address:
        return r.Address;
    case F_City:
        return r.City;
    case F_State:
        return r.State;
    case F_Country:
        return r.Country;
    case F_PostCode:
        return r.PostCode;
    case F_Phone:
        return r.Phone;
    case F_Phone2:
        return r.Phone2;
    case F_Fax:
        return r.Fax;
    case F_Email:
        return r.Email;
    case F_Proximity:
        return unit_convert(r.Proximity, 0, units, 0, 1);
    case F_Angle1:
        return r.Bearings[1].Angle();
    case F_Tol1:
        return r.Bearings[1].Width();
    case F_Angle2:
        return r.Bearings[2].Angle();
    case F_Tol2:
        return r.Bearings[2].Width();
    case F_Speed:
        return unit_convert(r.Speed, 0, units, 1, 0);
    case F_Symbol:
        return r.Symbol;
    case F_Display:
        return r.Display;
    case F_Category:
        return r.Category;
    case F_Time:
        return r.Time;
    default:
        return {};
    }
}

} // namespace

Compiled_Template::Compiled_Template(const QString& text) {
    const QStringView t(text);
    QString literal;
    qsizetype i = 0;
    while (i < t.size()) {
        int found = -1;
        qsizetype length = 0;
        if (t[i] == u'<') {
            for (const Placeholder& p : kPlaceholders) {
                const QStringView name(p.text);
                if (t.sliced(i).startsWith(name)) {
                    found = p.field;
                    length = name.size();
                    break;
                }
            }
        }
        if (found < 0) {
            literal += t[i++];
            continue;
        }
        if (!literal.isEmpty()) pieces_.push_back({-1, std::move(literal)});
        literal.clear();
        pieces_.push_back({found, {}});
        i += length;
    }
    if (!literal.isEmpty()) pieces_.push_back({-1, std::move(literal)});
}

QString Compiled_Template::expand(const POI_Record& r, bool imperial) const {
    const int units = imperial ? 1 : 0;
    QString out;
    for (const Piece& p : pieces_) {
        if (p.field < 0)
            out += p.literal;
        else
            out += value(r, p.field, units);
    }
    return out;
}

QString parse_fields(const QString& templ, long index) {
    return Compiled_Template(templ).expand(POI_Array.get(index),
                                           Write_Units != QLatin1String("Metric"));
}

} // namespace qvn
