#pragma once

// XLSX workbooks written with libxlsxwriter in its constant-memory mode (rows
// go to temporary files in the private work folder as they are written).
// The library is loaded when the first workbook is written, not at start-up.

#include <QString>

#include <vector>

namespace qvn {

class Workbook_Plan;

// Writes the plan's sheets as an XLSX workbook to path (through a temporary
// file beside it). False, with the reason in why, when it could not be written.
bool Write_XLSX(const QString& path, const Workbook_Plan& plan, QString& why);

// Escapes text that would read as an _xHHHH_ character escape, and the
// characters XML cannot carry, so that it reads back as written; NUL, which
// no cell can carry, is dropped.
QString Escape_Xlsx_Text(const QString& text);

// The check of a finished workbook before it goes in place: true when the
// workbook at path holds every part whole. Each entry inflates to its
// checksum, each part has the shape of a whole XML part, xl/workbook.xml is
// there, and worksheet k+1 holds cells[k] cells, no more, no fewer. The
// library writes the parts into temporary files without checking those
// writes, so a full work folder or a limit on file sizes cuts them with no
// error from it. (The zip library reads no part of 4 GiB or more to its
// checksum; such a workbook, far beyond what a read takes back, is refused
// with the rest.) The parts are read kXlsxCheckPiece bytes at a time.
bool Xlsx_Parts_Whole(const QString& path, const std::vector<long>& cells);
constexpr int kXlsxCheckPiece = 1 << 18;

} // namespace qvn
