#pragma once

// What the XLS and XLSX writers share: the sheets of a workbook (one for the
// whole list, or one per key of an export), their names, and the cells of
// each row as the M-Column profile lays them out.
//
// A cell holds the same text an M-Column CSV field would hold, cut to the
// 32,767 characters a cell can hold. The columns of positions and measures
// (Latitude, Longitude, Elevation, Speed, Proximity) are number cells whenever
// their text is a plain decimal number, so that a spreadsheet can sort and
// chart them; they read back in the number's own form ("36.0575" for
// "36.057500000"). Any other cell is a number only when its text is exactly
// the form a number reads back as (so "0123" and "=1+1" stay texts).

#include "formats/csv/column_mapping.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace qvn {

struct POI_Record;

struct Workbook_Sheet {
    QString name;
    std::vector<long> items; // POI indices, in visiting order
};

// Sheet names from export keys: the characters a sheet name cannot hold
// (: \ / ? * [ ]) become "_", as does a leading or trailing apostrophe; the
// empty key is "none"; names are cut to 31 characters and made unique
// without regard to letter case ("TX", "tx (2)").
QStringList Workbook_Sheet_Names(const QStringList& keys);

class Workbook_Plan {
public:
    // The sheets for the chosen path and export mode, from the current
    // column profile and settings.
    void build(const QString& path, int mode);

    std::vector<Workbook_Sheet> sheets;
    bool header = false; // a first row of column names
    int columns = 0;     // positions 0..columns-1 are written

    QString headerCell(int column) const;
    // The text of a cell; cut to kCellMaxChars when longer (noted in cut).
    QString cell(int column, const POI_Record& r) const;
    // True when the text of a POI's cell in that column is written as a
    // number (value gets it).
    bool numberCell(int column, const QString& text, double& value) const;
    long rows(const Workbook_Sheet& s) const { return long(s.items.size()) + (header ? 1 : 0); }

    // True once a cell was cut; the writer tells the user once.
    bool anyCut() const { return cut_; }

private:
    std::vector<Column_Kind> kinds_;
    QStringList names_;
    bool imperial_ = false;
    mutable std::atomic<bool> cut_{false};
};

// Cut text to at most max UTF-16 units without splitting a surrogate pair.
QString Cut_Cell_Text(const QString& text, int max);

// The notice shown once when values were cut.
QString Cells_Cut_Text();

// The path a workbook is written to before it goes in place: a new empty
// file of the user's alone in the work folder; empty when none can be made.
QString Workbook_Temp_Path();
// Notes, as the reason of the failed save, that the work folder could not
// take the temporary workbook: the system's words for error (0 when the
// cause is not known) and the folder, which is what failed rather than the
// output named by the message.
void Note_Work_Folder_Failure(int error);
// Copies the finished temporary workbook into path through the commit every
// whole file goes through (a read-only file is refused, a link is written
// through, the file is synced before it replaces the old one), and removes
// the temporary file whatever the outcome; false when path was not written.
bool Workbook_Commit(const QString& temp, const QString& path);

// When set, run by the writers before each POI row they write into their
// temporary file. The rows are made of texts and libraries that allocate
// outside operator new; tests make memory run out here by throwing
// std::bad_alloc, as a failed allocation of a row would.
inline std::function<void()> Workbook_Row_Hook;

} // namespace qvn
