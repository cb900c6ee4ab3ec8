#pragma once

// The CSV writers. Each takes the chosen path, the save dialog's filter index
// and the export mode (0 one file; 1 to 5 one file per State, Category,
// Symbol, source file or Country), and returns true only when every file was
// written; on a failure the shared failure message has named the file. An
// empty list writes nothing, says so and fails. Texts are written as the
// setting "CSV_CRLF" asks for line breaks, and quoted when they hold a double
// quote, a line feed or a comma.

#include "formats/csv/column_mapping.h"

#include <QString>

namespace qvn {

struct POI_Record;

// M-Column CSV: one column per entry of the current column profile
// (Column_Table), up to its last column that names a field, with a header
// line of the column names unless "Remove_CSV_Col_Header" is not "0". The
// file is Windows-1252, or UTF-8 after a byte-order mark when it holds a
// character that Windows-1252 lacks. A path ending in ".xls" or ".xlsx"
// gets a workbook with the same rows instead: one sheet, or one sheet per
// key of an export. An XLS sheet needing more than 65,536 rows is refused
// before anything is written.
bool Save_MColumn(const QString& path, int filterIndex, int exportMode);

// The refusal of an XLS sheet with too many rows.
QString Xls_Too_Many_Rows_Text(const QString& sheet, long rows);

// 4-Column CSV: one field per non-empty template of the current 4-Column
// profile (CSV4_Templates), header line of the templates as above; Windows-1252
// or UTF-8 as above.
bool Save_CSV_4Col(const QString& path, int filterIndex, int exportMode);

// The CSV that navigation devices load, chosen by the filter index: 6 Garmin
// and 9 Mio (longitude, latitude, name, contact comment), 10 Navman,
// 11 Navigon and 12 Magellan (longitude, latitude, name). Always Windows-1252.
// Another index writes nothing, says so and fails. A POI without a usable
// position is left out (a device cannot place it), and the write says once
// how many were.
bool Save_Device_CSV(const QString& path, int filterIndex, int exportMode);

// The message for a filter index that names no device CSV.
QString No_Device_Flavour_Text();

// The text of one M-Column column for a POI, before line-break conversion and
// quoting, by the column's field name (imperial: feet and mph).
QString MColumn_Value(const QString& columnName, const POI_Record& r, bool imperial);

// The text of one M-Column column for a POI as a file holds it, before CSV
// quoting: line breaks as "CSV_CRLF" asks, entities decoded; a link as its
// own conversion gives it. Workbook cells hold the same texts.
QString MColumn_Field_Text(Column_Kind kind, const POI_Record& r, bool imperial);

// The device CSV comment of POI index: its contact text on one line, its
// line breaks turned into commas.
QString Device_Comment(long index);

} // namespace qvn
