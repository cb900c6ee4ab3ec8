#pragma once

// XLSX workbooks written with libxlsxwriter in its constant-memory mode (rows
// go to temporary files in the private work folder as they are written).
// The library is loaded when the first workbook is written, not at start-up.

#include <QString>

namespace qvn {

class Workbook_Plan;

// Writes the plan's sheets as an XLSX workbook to path (through a temporary
// file beside it). False, with the reason in why, when it could not be written.
bool Write_XLSX(const QString& path, const Workbook_Plan& plan, QString& why);

// Escapes text that would read as an _xHHHH_ character escape, and the
// characters XML cannot carry, so that it reads back as written.
QString Escape_Xlsx_Text(const QString& text);

} // namespace qvn
