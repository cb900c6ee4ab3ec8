#include "formats/csv/xlsx_writer.h"

#include "document/poi_store.h"
#include "formats/csv/sheet_cells.h"
#include "formats/csv/workbook_output.h"
#include "services/loaded_library.h"
#include "services/system_utils.h"

#include <QFile>
#include <QScopeGuard>

#include <xlsxwriter.h>

#include <algorithm>
#include <utility>

namespace qvn {

namespace {

// The few functions used, looked up in the library once it is loaded.
struct Xlsxwriter {
    decltype(&::workbook_new_opt) newWorkbook = nullptr;
    decltype(&::workbook_add_worksheet) addSheet = nullptr;
    decltype(&::workbook_set_custom_property_string) setProperty = nullptr;
    decltype(&::worksheet_write_string) writeString = nullptr;
    decltype(&::worksheet_write_number) writeNumber = nullptr;
    decltype(&::workbook_close) close = nullptr;
    decltype(&::lxw_strerror) strerror = nullptr;
    QString error;
};

const Xlsxwriter& library() {
    static const Xlsxwriter lib = [] {
        Xlsxwriter l;
        Loaded_Library so(QStringLiteral(QUORVIN_XLSXWRITER_SONAME));
        if (!so.loaded()) {
            l.error = so.failureText(QStringLiteral("The library that writes XLSX files"));
            return l;
        }
        so.get(l.newWorkbook, "workbook_new_opt");
        so.get(l.addSheet, "workbook_add_worksheet");
        so.get(l.setProperty, "workbook_set_custom_property_string");
        so.get(l.writeString, "worksheet_write_string");
        so.get(l.writeNumber, "worksheet_write_number");
        so.get(l.close, "workbook_close");
        so.get(l.strerror, "lxw_strerror");
        if (!so.ok()) l.error = QStringLiteral("The library that writes XLSX files is not usable.");
        return l;
    }();
    return lib;
}

// The most characters one character of a text becomes in Escape_Xlsx_Text
// ("\uFFFE" becomes "_xFFFE_").
constexpr int kMaxEscape = 7;

bool refusedByXml(QChar c) {
    return c.unicode() >= 0xFFFE;
}

bool isHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

QString Escape_Xlsx_Text(const QString& text) {
    // U+FFFE and U+FFFF are no XML characters: a sheet holding one raw is
    // damaged to every reader. They go as _xHHHH_, as the library writes
    // control characters, so they still read back as written.
    const bool refused = std::any_of(text.cbegin(), text.cend(), refusedByXml);
    qsizetype at = text.indexOf(QLatin1String("_x"));
    if (at < 0 && !refused) return text;
    QString out;
    qsizetype from = 0;
    for (; at >= 0; at = text.indexOf(QLatin1String("_x"), at + 1)) {
        // A refused character after four hex digits becomes an escape that
        // starts with the underscore closing them.
        if (at + 6 >= text.size() || (text[at + 6] != u'_' && !refusedByXml(text[at + 6])))
            continue;
        bool hex = true;
        for (int k = 2; k < 6; ++k) hex = hex && isHex(text[at + k]);
        if (!hex) continue;
        out += QStringView(text).mid(from, at - from);
        out += QLatin1String("_x005F");
        from = at;
    }
    out += QStringView(text).mid(from);
    if (!refused) return out;
    QString escaped;
    escaped.reserve(out.size() + 8);
    for (const QChar c : std::as_const(out)) {
        if (refusedByXml(c))
            escaped += QLatin1String(c.unicode() == 0xFFFE ? "_xFFFE_" : "_xFFFF_");
        else
            escaped += c;
    }
    return escaped;
}

bool Write_XLSX(const QString& path, const Workbook_Plan& plan, QString& why) {
    const Xlsxwriter& x = library();
    if (!x.error.isEmpty()) {
        why = x.error;
        return false;
    }
    const QString temp = Workbook_Temp_Path(path);
    // A failed allocation throws past the checks below: the half-written file goes too.
    auto removeTemp = qScopeGuard([&] { QFile::remove(temp); });
    const QString folder = Temp_Folder();
    if (temp.isEmpty() || folder.isEmpty()) return false;
    QByteArray tmpdir = QFile::encodeName(folder);
    long cells = 0;
    for (const Workbook_Sheet& s : plan.sheets) cells += plan.rows(s) * plan.columns;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    // Parts past 4 GB need the 64-bit zip records.
    options.use_zip64 = cells > 40'000'000 ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = x.newWorkbook(QFile::encodeName(temp).constData(), &options);
    if (!book) return false;
    // Closing is how the library frees a workbook, also one left by a throw.
    auto closeBook = qScopeGuard([&] { x.close(book); });
    // The library names Excel as the application that wrote the file; our
    // name goes into a property of its own, so that the reader knows the
    // columns start at A.
    const QByteArray writer = Workbook_Writer_Name().toUtf8();
    bool ok = x.setProperty(book, "Application", writer.constData()) == LXW_NO_ERROR;
    for (const Workbook_Sheet& s : plan.sheets) {
        lxw_worksheet* sheet = x.addSheet(book, s.name.toUtf8().constData());
        if (!sheet) {
            ok = false;
            break;
        }
        lxw_row_t r = 0;
        auto put = [&](int c, const QString& text, bool header) {
            if (text.isEmpty() || !ok) return;
            double v = 0;
            lxw_error e;
            if (header ? Is_Canonical_Number(text, v) : plan.numberCell(c, text, v)) {
                e = x.writeNumber(sheet, r, lxw_col_t(c), v, nullptr);
            } else {
                // The escapes count against the cell's length too. No
                // character escapes to more than seven, so a text of a
                // seventh of the cell always fits: the cut never goes below
                // that, and every round makes the text shorter.
                QString escaped = Escape_Xlsx_Text(text);
                for (QString t = text; escaped.size() > kCellMaxChars;) {
                    const qsizetype over = escaped.size() - kCellMaxChars;
                    t = Cut_Cell_Text(
                        t, int(std::max<qsizetype>(t.size() - over, kCellMaxChars / kMaxEscape)));
                    escaped = Escape_Xlsx_Text(t);
                }
                e = x.writeString(sheet, r, lxw_col_t(c), escaped.toUtf8().constData(), nullptr);
            }
            if (e != LXW_NO_ERROR) {
                why = QString::fromUtf8(x.strerror(e));
                ok = false;
            }
        };
        if (plan.header) {
            for (int c = 0; c < plan.columns; ++c) put(c, plan.headerCell(c), true);
            ++r;
        }
        for (const long i : s.items) {
            if (Workbook_Row_Hook) Workbook_Row_Hook();
            const POI_Record& p = POI_Array.get(i);
            for (int c = 0; c < plan.columns; ++c) put(c, plan.cell(c, p), false);
            ++r;
        }
        if (!ok) break;
    }
    // Closing writes the file; it also frees the workbook after a failure.
    closeBook.dismiss();
    const lxw_error closed = x.close(book);
    if (ok && closed != LXW_NO_ERROR) {
        why = QString::fromUtf8(x.strerror(closed));
        ok = false;
    }
    if (!ok) return false;
    removeTemp.dismiss();
    return Workbook_Replace(temp, path);
}

} // namespace qvn
