#pragma once

// XLS workbooks (BIFF8, Excel 97 to 2003) in a compound file: read for the
// M-Column reader, written by the M-Column writer.
//
// Reading takes the shared strings (SST with its CONTINUE records), the cell
// records LABELSST, LABEL, RSTRING, RK, MULRK, NUMBER, BOOLERR and FORMULA
// (its cached result, a text result from the STRING record after it), and
// the number formats (XF, FORMAT) with DATEMODE to tell dates. A protected
// workbook (FILEPASS) and the formats before BIFF8 are refused with their
// reason. Every record must lie inside the stream; cells are clamped to the
// 65,536 × 256 grid; the shared strings and the cell text a read holds are
// within Workbook_Read_Limits (sheet_cells.h).

#include "formats/csv/sheet_cells.h"
#include "platform/input_file.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace qvn {

class Workbook_Plan;

class Xls_Workbook : public Sheet_Row_Source {
public:
    // The longest workbook stream read (it is held whole).
    static constexpr qint64 kMaxStream = qint64(2) << 30;

    Xls_Workbook();
    ~Xls_Workbook() override;

    // Opens a compound file and reads the workbook's globals. False, with
    // the reason in why(), when it cannot be read.
    bool open(std::shared_ptr<const platform::Input_File> input);
    // The same for the file at path, opened here.
    bool open(const QString& path) { return open(platform::Input_File::open(path)); }
    // The same for a workbook stream already in memory.
    bool openStream(const QByteArray& stream);
    QString why() const { return why_; }

    QStringList sheetNames() const;
    // Also where a sheet's records gave way to zero bytes: the read proper
    // meets them again after the rows before them, so the look for a sheet's
    // first column does not stop for them.
    QString stoppedWhy() const override;

protected:
    int sheetCount() const override;
    bool openSheet(int k) override;
    bool sheetRow(long& rowNumber, Sheet_Row& row) override;

private:
    struct State;
    std::unique_ptr<State> s_;
    QString why_;
};

// The most rows an XLS worksheet holds.
constexpr long kXlsMaxRows = 65536;

// Writes the plan's sheets as an XLS workbook to path (through a temporary
// file beside it). False when the file could not be written, with the reason
// in why when there is more to say than that.
bool Write_XLS(const QString& path, const Workbook_Plan& plan, QString& why);

// The check of a finished workbook before it goes in place: true when the
// file at path opens as a compound file whose Workbook stream reads through,
// every sector of it, to exactly length bytes (the records written).
bool Xls_Stream_Whole(const QString& path, qint64 length);

} // namespace qvn
