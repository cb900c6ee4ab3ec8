#pragma once

// XLS and XLSX workbooks read into the list through the M-Column reader. The
// kind of a file is taken from its content (a zip archive or a compound
// file), so a workbook with the other extension, or a CSV file named .xls,
// is still read as what it is.

#include "platform/input_file.h"

#include <QString>

#include <memory>

namespace qvn {

enum class Workbook_Kind { None, Zip, Compound };
// The kind of an open file, by its first bytes.
Workbook_Kind Sniff_Workbook(const platform::Input_File& input);

// Reads the workbook input, the open file of path, as Read_CSV reads a CSV
// file (mode 0 replaces the list). A workbook that cannot be read (damaged, protected by a
// password, older than BIFF8, no worksheet, no workbook at all) is reported
// with the reason, the list stays as it was and path comes back empty.
void Read_Workbook(QString& path, int mode,
                   const std::shared_ptr<const platform::Input_File>& input);

} // namespace qvn
