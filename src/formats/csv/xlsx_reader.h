#pragma once

// XLSX workbooks read for the M-Column reader. The zip archive is read in
// place and every part is inflated as a stream: the worksheets pass through a
// small window of their XML, only the shared strings and the number formats
// are held. The XML scanner knows no document type declarations, the five
// predefined entities and numeric character references only.
//
// Limits against hostile files: what a read takes at most is
// Workbook_Read_Limits (sheet_cells.h); a cell reference is clamped to the
// sheet grid (16,384 columns, 1,048,576 rows). Nothing is written to disk.

#include "formats/csv/sheet_cells.h"
#include "platform/input_file.h"

#include <QString>

#include <memory>

namespace qvn {

class Xlsx_Workbook : public Sheet_Row_Source {
public:
    Xlsx_Workbook();
    ~Xlsx_Workbook() override;

    // Opens the workbook and reads what every sheet needs. False, with the
    // reason in why(), when it cannot be read or holds no worksheet.
    bool open(std::shared_ptr<const platform::Input_File> input);
    // The same for the file at path, opened here.
    bool open(const QString& path) { return open(platform::Input_File::open(path)); }
    QString why() const { return why_; }

    // The worksheets in workbook order (chart, dialog and macro sheets are
    // left out), by name.
    QStringList sheetNames() const;

protected:
    int sheetCount() const override;
    bool openSheet(int k) override;
    bool sheetRow(long& rowNumber, Sheet_Row& row) override;

private:
    struct State;
    std::unique_ptr<State> s_;
    QString why_;
};

} // namespace qvn
