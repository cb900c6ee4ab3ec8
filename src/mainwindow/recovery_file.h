#pragma once

// The recovery file: the whole list written as GPX beside the program (or in
// the user's data folder when the program's folder is read-only) while it
// has unsaved changes, so that a run that ended abnormally can be recovered at
// the next start. A clean end of the program deletes it. A conversion run from
// the command line never reads, writes or deletes it.

#include <QString>

namespace qvn {

// "QVN_temp_poi.gpx" in the program folder, or, when the program's folder
// cannot be written (an installed program), in the user's data folder
// ($XDG_DATA_HOME/Quorvin, else ~/.local/share/Quorvin). The auto-save writes
// it there and start-up looks for it there.
QString Recovery_File();
// The same for a given program folder.
QString Recovery_File_For(const QString& programFolder);

// Writes POIs 1..POI_Count() with the GPX writer (export mode 0). The list's
// state (Modified_Flag, Current_File, caption) is not touched: the changes are
// still unsaved. False when the write failed (the writer has said so).
bool Write_Recovery_File(const QString& path = Recovery_File());

// Reads the file back with the GPX reader, replacing the list. The list is
// then no copy of any file: the caption is the plain title and Current_File
// stays. True only when the whole file was read; false when nothing was read,
// the file ended early or records of it were left out as damaged (what was
// read stays in the list; the read has said so in each case).
bool Read_Recovery_File(const QString& path = Recovery_File());

// Deletes the file; a missing file is no error.
void Delete_Recovery_File(const QString& path = Recovery_File());

} // namespace qvn
