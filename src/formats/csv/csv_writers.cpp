#include "formats/csv/csv_writers.h"

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "formats/csv/column_mapping.h"
#include "formats/csv/csv_output.h"
#include "formats/csv/csv_profiles.h"
#include "formats/csv/template_fields.h"
#include "formats/csv/workbook_output.h"
#include "formats/csv/xls_file.h"
#include "formats/csv/xlsx_writer.h"
#include "formats/gpx/gpx_numbers.h"
#include "services/settings.h"
#include "services/transcoder.h"
#include "services/units.h"
#include "services/user_io.h"

#include <array>
#include <vector>

namespace qvn {

namespace {

bool writeImperial() {
    return Write_Units != QLatin1String("Metric");
}

// A stored number as written: metres or km/h (feet or mph when imperial),
// rounded to digits decimals. Most stored numbers already have that form.
QString numberOut(const QString& value, bool imperial, int kind, int digits) {
    if (!imperial && is_rounded_number(value) && (digits > 0 || !value.contains(u'.')))
        return value;
    return unit_convert(value, 0, imperial ? 1 : 0, kind, digits);
}

bool headerWanted() {
    return CSV_Header_Flag == QLatin1String("0");
}

// A number as a plain decimal: "." as separator, no exponent, no trailing
// zeros, no zero before the point of a value between -1 and 1 (".5").
QString plainDecimal(double v) {
    QString s = QString::number(v, 'f', 10);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    if (s.startsWith(QLatin1String("0."))) s.remove(0, 1);
    if (s.startsWith(QLatin1String("-0."))) s.remove(1, 1);
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

// "POI Name": the name, "@" and the speed, which the reader splits off again
// and converts back. A name that would read as carrying a speed ("Room@12")
// gets a bare "@" after it, so that it comes back whole.
QString nameWithSpeed(const POI_Record& r, bool imperial) {
    if (!r.Speed.isEmpty() && Is_Plain_Number(r.Speed)) {
        const QString speed =
            imperial ? unit_convert(r.Speed, 0, 1, 1, 0) : plainDecimal(leading_number(r.Speed));
        return r.Name + QLatin1Char('@') + speed;
    }
    const qsizetype at = r.Name.lastIndexOf(QLatin1Char('@'));
    if (at >= 0 && Is_Speed_Suffix(r.Name.mid(at + 1))) return r.Name + QLatin1Char('@');
    return r.Name;
}

QString kindValue(Column_Kind kind, const POI_Record& r, bool imperial) {
    const QString sep = QStringLiteral(", ");
    switch (kind) {
    case Column_Kind::None:
        return {};
    case Column_Kind::Longitude:
        return r.Longitude;
    case Column_Kind::Latitude:
        return r.Latitude;
    case Column_Kind::Elevation:
        return numberOut(r.Elevation, imperial, 0, 1);
    case Column_Kind::Time:
        return r.Time;
    case Column_Kind::Name:
        return nameWithSpeed(r, imperial);
    case Column_Kind::Comment:
        return r.Comment;
    case Column_Kind::Description:
        return r.Description;
    case Column_Kind::Link:
        return filter(r.Link, 7);
    case Column_Kind::Address:
        return r.Address;
    case Column_Kind::City:
        return r.City;
    case Column_Kind::State:
        return r.State;
    case Column_Kind::Country:
        return r.Country;
    case Column_Kind::PostCode:
        return r.PostCode;
    case Column_Kind::Phone:
        return r.Phone;
    case Column_Kind::Phone2:
        return r.Phone2;
    case Column_Kind::Fax:
        return r.Fax;
    case Column_Kind::Email:
        return r.Email;
    case Column_Kind::Proximity:
        return numberOut(r.Proximity, imperial, 0, 1);
    case Column_Kind::Speed:
        return numberOut(r.Speed, imperial, 1, 0);
    case Column_Kind::Symbol:
        return r.Symbol;
    case Column_Kind::Display:
        return r.Display;
    case Column_Kind::Category:
        return r.Category;
    case Column_Kind::Address_City_State:
        return r.Address + sep + r.City + sep + r.State;
    case Column_Kind::Address_City_State_Phone:
        return r.Address + sep + r.City + sep + r.State + sep + r.Phone;
    case Column_Kind::Address_City_State_PostCode_Phone:
        return r.Address + sep + r.City + sep + r.State + QLatin1Char(' ') + r.PostCode + sep +
               r.Phone;
    case Column_Kind::City_State_PostCode:
        return r.City + sep + r.State + QLatin1Char(' ') + r.PostCode;
    case Column_Kind::State_PostCode:
        return (!r.State.isEmpty() && !r.PostCode.isEmpty())
                   ? r.State + QLatin1Char(' ') + r.PostCode
                   : r.State;
    case Column_Kind::Address_Lines:
        return r.Address + QLatin1String("<br>") + r.City + QLatin1Char(' ') + r.State +
               QLatin1Char(' ') + r.PostCode + QLatin1String("<br>") + r.Phone;
    }
    return {};
}

// A text as a CSV field: line breaks as "CSV_CRLF" says, quoted when needed.
QString csvField(const QString& stored) {
    return to_CSV(filter(stored, 15));
}

bool isSpreadsheet(const QString& path) {
    const QString upper = path.toUpper();
    return upper.endsWith(QLatin1String(".XLS")) || upper.endsWith(QLatin1String(".XLSX"));
}

// The workbook of an M-Column save: one sheet, or one per key.
bool saveWorkbook(const QString& path, int exportMode) {
    const bool xls = path.toUpper().endsWith(QLatin1String(".XLS"));
    Workbook_Plan plan;
    plan.build(path, exportMode);
    if (xls) {
        for (const Workbook_Sheet& s : plan.sheets) {
            if (plan.rows(s) <= kXlsMaxRows) continue;
            userIo().message(Xls_Too_Many_Rows_Text(s.name, plan.rows(s)), {},
                             MsgIcon::Exclamation);
            return false;
        }
    }
    bool ok = false;
    QString why;
    {
        Busy_Scope busy;
        ok = xls ? Write_XLS(path, plan, why) : Write_XLSX(path, plan, why);
    }
    if (!ok) {
        if (!why.isEmpty()) userIo().message(why, {}, MsgIcon::Exclamation);
        Show_Save_Failure(path);
        return false;
    }
    if (plan.anyCut()) userIo().message(Cells_Cut_Text(), {}, MsgIcon::Information);
    return true;
}

} // namespace

QString Xls_Too_Many_Rows_Text(const QString& sheet, long rows) {
    return QStringLiteral("An XLS worksheet holds at most 65,536 rows, but the sheet \"") + sheet +
           QStringLiteral("\" needs ") + QString::number(rows) +
           QStringLiteral(". Nothing was saved: save as XLSX, or export by a field so that each "
                          "sheet holds fewer POIs.");
}

QString MColumn_Value(const QString& columnName, const POI_Record& r, bool imperial) {
    return kindValue(Column_Kind_Of(columnName), r, imperial);
}

QString MColumn_Field_Text(Column_Kind kind, const POI_Record& r, bool imperial) {
    // A link keeps its own escapes: "|" between links must not become a line break.
    if (kind == Column_Kind::Link) return filter(r.Link, 7);
    if (kind == Column_Kind::None) return {};
    return filter(kindValue(kind, r, imperial), 15);
}

bool Save_MColumn(const QString& path, int, int exportMode) {
    if (path.isEmpty()) return false;
    if (POI_Count() < 1) return Refuse_Empty_List();
    if (isSpreadsheet(path)) return saveWorkbook(path, exportMode);
    // The columns up to the last one that has a name in the header.
    std::vector<Column_Kind> kinds;
    QStringList header;
    int last = 0;
    for (int n = 1; n <= kCsvColumns + 1; ++n) {
        const QString& name = Column_Table[std::size_t(n)];
        const bool named = !name.isEmpty() && name != Column_Not_Used;
        kinds.push_back(Column_Kind_Of(name));
        header << (named ? to_CSV(name) : QString());
        if (named) last = n;
    }
    kinds.resize(std::size_t(last));
    header = header.mid(0, last);

    const bool imperial = writeImperial();
    Csv_Write w;
    w.header = header.join(QLatin1Char(','));
    w.writeHeader = headerWanted();
    w.charset = Csv_Charset::Ansi_Or_UTF8;
    w.line = [&kinds, imperial](long, const POI_Record& r, QString& out) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            if (k > 0) out += QLatin1Char(',');
            if (kinds[k] != Column_Kind::None)
                out += to_CSV(MColumn_Field_Text(kinds[k], r, imperial));
        }
    };
    return Write_CSV_Export(path, exportMode, ExportVariant::KeepFileExtension, w);
}

bool Save_CSV_4Col(const QString& path, int, int exportMode) {
    if (path.isEmpty()) return false;
    if (POI_Count() < 1) return Refuse_Empty_List();
    std::vector<Compiled_Template> templates;
    QStringList header;
    for (int n = 1; n <= kCsv4Templates; ++n) {
        const QString& t = CSV4_Templates[std::size_t(n)];
        if (t.isEmpty()) continue;
        templates.emplace_back(t);
        header << csvField(t);
    }
    const bool imperial = writeImperial();
    Csv_Write w;
    w.header = header.join(QLatin1Char(','));
    w.writeHeader = headerWanted();
    w.charset = Csv_Charset::Ansi_Or_UTF8;
    w.line = [&templates, imperial](long, const POI_Record& r, QString& out) {
        for (std::size_t k = 0; k < templates.size(); ++k) {
            if (k > 0) out += QLatin1Char(',');
            out += csvField(templates[k].expand(r, imperial));
        }
    };
    return Write_CSV_Export(path, exportMode, ExportVariant::Plain, w);
}

QString No_Device_Flavour_Text() {
    return QStringLiteral("The chosen file type is no device CSV (Garmin, Mio, Navman, Navigon or "
                          "Magellan): nothing was saved.");
}

QString Device_Comment(long index) {
    QString info, contact, full;
    poi_windows_content(index, info, contact, full);
    QString c = contact;
    c.remove(QStringLiteral("Phone: "));
    for (const char* br :
         {"\r\n\r\n", "\r\n", "\r", "\n", "<br>", "<BR>", "&lt;br&gt;", "&lt;BR&gt;"})
        c.replace(QLatin1String(br), QLatin1String(","));
    c.replace(QLatin1String(",,"), QLatin1String(","));
    c.replace(QLatin1String(", ,"), QLatin1String(","));
    if (c.endsWith(QLatin1Char(','))) c.chop(1);
    return c;
}

bool Save_Device_CSV(const QString& path, int filterIndex, int exportMode) {
    if (path.isEmpty()) return false;
    const bool withComment = filterIndex == 6 || filterIndex == 9;
    const bool nameOnly = filterIndex == 10 || filterIndex == 11 || filterIndex == 12;
    if (!withComment && !nameOnly) {
        userIo().message(No_Device_Flavour_Text(), {}, MsgIcon::Exclamation);
        return false;
    }
    if (POI_Count() < 1) return Refuse_Empty_List();
    const bool imperial = writeImperial();
    Csv_Write w;
    w.charset = Csv_Charset::Ansi;
    w.needsPosition = true;
    w.line = [withComment, imperial](long i, const POI_Record& r, QString& out) {
        QString name = filter(r.Name, 15);
        if (!r.Speed.isEmpty())
            name += QLatin1Char('@') + unit_convert(r.Speed, 0, imperial ? 1 : 0, 1, 0);
        out += r.Longitude;
        out += QLatin1Char(',');
        out += r.Latitude;
        out += QLatin1Char(',');
        out += to_CSV(name);
        if (withComment) {
            out += QLatin1Char(',');
            out += csvField(Device_Comment(i));
        }
    };
    return Write_CSV_Export(path, exportMode, ExportVariant::Plain, w);
}

} // namespace qvn
