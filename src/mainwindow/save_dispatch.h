#pragma once

// The way out of the POI list: the save dispatcher (Save As, Export by),
// File > Save, and the writer table that both share with the command line.
//
// Writer convention: a writer returns true only when everything was written;
// on failure it has already shown its own message (the shared failure message
// for the GPX, OV2, KML and CSV writers). Writers never touch Modified_Flag,
// Current_File or the caption: the dispatchers do, and only after a success.
// A writer that leaves POIs out (those without a usable position) says so
// through report_left_out_without_position, which counts them: after such a
// write the list stays marked as unsaved, for those POIs are in no file.

#include "document/read_status.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qvn {

// (path, export mode, save-dialog filter index) -> everything written.
using Writer_Fn = std::function<bool(const QString& path, int mode, int filterIndex)>;

struct Writer_Entry {
    QString ext;                 // last four characters of the path, upper case
    QList<int> filterIndexes;    // save-dialog entries that choose it; empty: any other entry
    QString name;                // the writer's name, for messages and tests
    Writer_Fn write;             // empty while the format is not built in
    bool clearsModified = false; // a save through it leaves no unsaved changes
    bool savesInPlace = false;   // File > Save rewrites such a document without a dialog
    bool batch = false;          // the command line's writer for this extension
    bool filePerKey = false;     // Export by writes one file per key, never the chosen path
};

std::vector<Writer_Entry>& Writer_Table();
void Register_Writer(const Writer_Entry& entry);
// The writer for a path and a save-dialog filter index: the entry of the
// path's extension that lists the index, else the one that lists no index.
// Entries without a writer are returned too; they count as unsupported.
const Writer_Entry* Find_Writer(const QString& path, int filterIndex);
// The command line's writer for a path.
const Writer_Entry* Find_Batch_Writer(const QString& path);

// Calls the entry's writer: every write of the table goes through here, and
// through Write_Within_Memory, which ends a write that runs out of memory
// with its message and false. Pois_Left_Out() tells afterwards how many POIs
// the write left out.
bool Run_Writer(const Writer_Entry& entry, const QString& path, int mode, int filterIndex);

// The formats that have a writer in the table (with batchOnly, the command
// line's writers), in table order, each once.
QStringList Writer_Formats(bool batchOnly);
// The save dispatcher's unsupported-file message for path, listing the
// formats of the writer table.
QString Save_Unsupported_Text(const QString& path);
// A blank, the count and " POIs saved!".
QString Saved_Count_Text(long count);
// File > Save's question before it writes the POIs alone over the file the
// list was read from, when that read met what no writer writes back; the
// file is named without its folder:
// "a.gpx also holds 1 track and 2 routes, which are not saved with the POIs.
// Overwrite a.gpx with the POIs alone?"
QString Overwrite_Unwritten_Text(const QString& path, const Unwritten_Content& content);
// Its buttons, left to right; the second, No, is the default and Escape's.
QStringList Overwrite_Unwritten_Buttons();
// File > Save's question before it replaces a file that the list was neither
// read from nor written to (Current_File_Never_Written), with what that file
// holds that the POIs do not bring back (as counted by Count_Unwritten); its
// buttons are Overwrite_Unwritten_Buttons(). The file is named without its
// folder: "a.gpx already exists, and the list was neither read from it nor
// saved to it. It also holds 1 track and 1 route, which are not saved with
// the POIs.\r\nDo you want to replace it?"
QString Replace_Other_File_Text(const QString& path, const Unwritten_Content& content);

// True when a save in the given export mode through the writer that path and
// filterIndex choose writes path itself: every save and export but an
// Export by through a writer that writes one file per key, and a path that
// no writer writes (the dialog asks, as for any name the user gives).
bool Save_Writes_Chosen_Path(const QString& path, int filterIndex, int mode);
// The same for the save that is asking for its path now (Save_POI_File):
// the save dialog asks before it replaces an existing file only when this
// is true, for the other files of an export are not the chosen one.
bool Save_Dialog_Writes(const QString& path, int filterIndex);

// The default file name of the save dialog: the name of Current_File, less a
// three-letter extension.
QString Default_Save_Name(const QString& currentFile);
// The save dialog title of the "Export by" items 1 to 5.
QString Export_Title(int index);

// The save dialog. Given the title and the default name it sets the chosen
// path (completed with the entry's extension) and filter index and returns
// true, or returns false when cancelled. The main window installs it.
using Save_Path_Fn = std::function<bool(const QString& title, const QString& defaultName,
                                        QString& path, int& filterIndex)>;
void Set_Save_Path_Hook(Save_Path_Fn hook);

// Writes the list to an already chosen path with the writer chosen by its
// extension and the filter index. On success Current_File and the caption
// name the path, and Modified_Flag is 0 for the writers that clear it, unless
// the write left POIs out; an export that did not write the path itself
// records it in Current_File_Never_Written, unless the list was already that
// file's. Returns false (nothing recorded) for an unsupported extension or a
// failed write.
bool Save_To_Path(const QString& path, int filterIndex, int mode);

// Save_POI_File: asks for the path with the save dialog, then Save_To_Path.
// Returns false when cancelled or when the save failed.
bool Save_POI_File(const QString& title, int mode);

// File > Save: GPX, OV2 and KML documents are rewritten in place and the
// count is shown; any other document, and a list that is not the content of
// one file (caption equal to the plain title), goes to the save dialog.
// Before it writes in place over the file the list was read from, when that
// read met what the writer does not write (Current_File_Unwritten), it asks
// with Overwrite_Unwritten_Text; before it replaces an existing file that
// the list was neither read from nor written to (Current_File_Never_Written)
// it asks with Replace_Other_File_Text. Any answer but Yes writes nothing.
// Returns true when the whole list was written, no POI left out: only then
// may a caller go on as if the changes were saved.
bool File_Save();

} // namespace qvn
