#include "formats/csv/workbook_output.h"

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/poi_text.h"
#include "formats/csv/csv_profiles.h"
#include "formats/csv/csv_writers.h"
#include "formats/csv/sheet_cells.h"
#include "platform/checked_stream.h"
#include "platform/save_commit.h"
#include "platform/work_folder.h"
#include "services/hash_tables.h"
#include "services/settings.h"
#include "services/system_utils.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace qvn {

QStringList Workbook_Sheet_Names(const QStringList& keys) {
    QStringList out;
    // "History" is kept by the spreadsheet program for itself.
    Hash_Set<QString> used{QStringLiteral("history")};
    // A name taken is numbered: its start, cut so that " (k)" fits, and the
    // first k from 2 on whose name is free. The names of the k of one count
    // of digits are one start (in lower case, as names are compared) and the
    // number, and a name found in use stays in use: the search for a start
    // goes on where the last one for it stopped, so thousands of keys that
    // differ only past the cut, or only in letter case, cost no more than as
    // many distinct ones.
    Hash_Map<QString, qint64> nextNumber;
    for (const QString& key : keys) {
        QString n = key.isEmpty() ? QStringLiteral("none") : key;
        for (QChar& c : n)
            // U+FFFE and U+FFFF are no XML characters: a workbook naming a
            // sheet with one is damaged.
            if (QStringView(u":\\/?*[]").contains(c) || c.category() == QChar::Other_Control ||
                c.unicode() >= 0xFFFE)
                c = u'_';
        if (n.startsWith(u'\'')) n[0] = u'_';
        n = Cut_Cell_Text(n, 31);
        if (n.endsWith(u'\'')) n[n.size() - 1] = u'_';
        QString unique = n;
        if (used.count(unique.toLower()) != 0) {
            bool found = false;
            qint64 low = 2, high = 10; // the numbers of this many digits
            for (int digits = 1; !found; ++digits, low = high, high *= 10) {
                const QString start = Cut_Cell_Text(n, 31 - (digits + 3));
                const QString lower = start.toLower();
                // A start holds no control character: one tells the counts apart.
                qint64& next = nextNumber[lower + QChar(char16_t(digits))];
                for (qint64 k = std::max(next, low); k < high; ++k) {
                    const QString suffix =
                        QStringLiteral(" (") + QString::number(k) + QLatin1Char(')');
                    if (used.count(lower + suffix) != 0) continue;
                    unique = start + suffix;
                    next = k + 1;
                    found = true;
                    break;
                }
                if (!found) next = high;
            }
        }
        used.insert(unique.toLower());
        out << unique;
    }
    return out;
}

QString Cut_Cell_Text(const QString& text, int max) {
    if (text.size() <= max) return text;
    qsizetype n = max;
    if (n > 0 && text[n - 1].isHighSurrogate()) --n;
    return text.left(n);
}

QString Cells_Cut_Text() {
    return QStringLiteral("Some values are longer than the 32,767 characters a cell can hold; "
                          "they were cut to that length.");
}

void Workbook_Plan::build(const QString& path, int mode) {
    imperial_ = Write_Units != QLatin1String("Metric");
    header = CSV_Header_Flag == QLatin1String("0");
    kinds_.clear();
    names_.clear();
    columns = 0;
    for (int n = 1; n <= kCsvColumns + 1; ++n) {
        const QString& name = Column_Table[std::size_t(n)];
        const bool named = !name.isEmpty() && name != Column_Not_Used;
        kinds_.push_back(Column_Kind_Of(name));
        names_ << (named ? name : QString());
        if (named) columns = n;
    }
    sheets.clear();
    QStringList keys;
    for (ExportGroup& g : Export_Groups(path, mode, ExportVariant::KeepFileExtension)) {
        keys << g.key;
        sheets.push_back({QString(), std::move(g.items)});
    }
    const QStringList names =
        mode == 0 ? QStringList{QStringLiteral("Sheet1")} : Workbook_Sheet_Names(keys);
    for (std::size_t k = 0; k < sheets.size(); ++k) sheets[k].name = names.at(qsizetype(k));
}

QString Workbook_Plan::headerCell(int column) const {
    return names_.value(column);
}

QString Workbook_Plan::cell(int column, const POI_Record& r) const {
    const QString text = MColumn_Field_Text(kinds_[std::size_t(column)], r, imperial_);
    if (text.size() <= kCellMaxChars) return text;
    cut_ = true;
    return Cut_Cell_Text(text, kCellMaxChars);
}

bool Workbook_Plan::numberCell(int column, const QString& text, double& value) const {
    switch (kinds_[std::size_t(column)]) {
    case Column_Kind::Latitude:
    case Column_Kind::Longitude:
    case Column_Kind::Elevation:
    case Column_Kind::Speed:
    case Column_Kind::Proximity: {
        if (!is_plain_number(text)) return false;
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) return false;
        value = v;
        return true;
    }
    default:
        return Is_Canonical_Number(text, value);
    }
}

QString Workbook_Temp_Path() {
    // A new save: no reason of an earlier one stays for its message.
    platform::clearSaveFailure();
    platform::clearStreamFailure();
    errno = 0;
    QString temp = platform::createTempFile(Temp_Folder(), QStringLiteral("QVN"));
    if (temp.isEmpty()) Note_Work_Folder_Failure(errno);
    return temp;
}

void Note_Work_Folder_Failure(int error) {
    const QString why = error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                   : QStringLiteral("A write was cut short");
    platform::noteSaveFailure(why + QStringLiteral(" (work folder ") + Temp_Folder() +
                              QStringLiteral(")"));
}

bool Workbook_Commit(const QString& temp, const QString& path) {
    const auto removeTemp = qScopeGuard([&] { platform::removeTempFile(temp); });
    QFile in(temp);
    platform::Output_File out(path);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly)) {
        Note_Work_Folder_Failure(errno);
        return false;
    }
    if (!out.open()) return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        errno = 0;
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n == 0) break;
        if (n < 0) Note_Work_Folder_Failure(errno);
        if (n < 0 || out.write(chunk.constData(), n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    return platform::commitSaveFile(out);
}

} // namespace qvn
