#pragma once

// Export by field, shared by every writer: the visiting order, the group keys
// and their cleaning, the output file names of the writers that write one file
// per key, and the writers' common failure message.

#include "services/user_io.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qvn {

// Export modes passed to every writer.
enum ExportMode {
    Export_None = 0,
    Export_State = 1,
    Export_Category = 2,
    Export_Symbol = 3,
    Export_Filename = 4,
    Export_Country = 5
};

// How a writer forms its keys.
enum class ExportVariant {
    Plain,             // CSV 4-Column, device CSV, OV2, KML, MGLN
    CommaToBlank,      // GPX and GPI: "," in a cleaned key becomes a blank
    KeepFileExtension, // M-Column CSV/XLS/XLSX: the file-name key keeps its extension
};

struct ExportGroup {
    QString key;             // cleaned key ("" in mode 0 and for POIs without a key)
    QString path;            // output file of a file-per-key writer
    std::vector<long> items; // POI indices, in visiting order
};

// The sort key and the raw group key of POI i. The keys of text fields are
// their texts as the user reads them (entities decoded), so that a file or a
// group is named by the text the list shows, not by its stored form.
QString Export_Sort_Key(long i, int mode);
QString Export_Group_Key(long i, int mode, ExportVariant variant);
// Cleans a raw key. The result is always usable inside one file-name component.
QString Clean_Export_Key(const QString& key, ExportVariant variant);
// The output file for a group: chosen path less its last four characters, "_key" (or
// "_none"), then those four characters; no underscore when the name is only an extension.
QString Export_File_Name(const QString& chosenPath, const QString& cleanedKey, int mode);

// The groups of POIs 1..POI_Count() in visiting order. Mode 0 gives one group with
// every POI in list order and the chosen path. Otherwise the POIs are ordered by a
// stable sort on their sort keys and split where the cleaned key changes; runs
// whose cleaned keys are equal are joined into the first of them, so a later run
// never replaces the file written for an earlier one.
std::vector<ExportGroup> Export_Groups(const QString& chosenPath, int mode, ExportVariant variant);

// For writers that keep every group in one file: the same visiting order, split
// into runs of equal cleaned keys, in order; a key that comes back after
// another starts a run of its own. Mode 0 gives one run of every POI in list
// order. The paths are empty.
std::vector<ExportGroup> Export_Runs(int mode, ExportVariant variant);

// True when path lies in the folder of chosenPath (an export never writes elsewhere).
bool Export_Path_Allowed(const QString& chosenPath, const QString& path);

// What a writer says when the list holds no POI: it writes nothing then.
QString Empty_List_Text();
// A writer's answer to an empty list: the user is told, nothing is written,
// and the writer fails (so no caller records a file as saved).
bool Refuse_Empty_List();

// The loop of the writers that write a file per key. Groups whose paths are
// equal as text (the key "none" and no key both name "_none") become one file
// first. Before each file is written, a path that names a file this export
// has already written (a file system that ignores case, such as a memory
// card's FAT, takes "WA" and "wa" for one name; a link) is found by the file's
// identity, its device and inode: its POIs then go into that file with those
// already there, so no group replaces another. write writes items to path
// whole or not at all and returns false without a message when it could not.
// On a failure the user is told which file could not be written and, when
// earlier files of the export were, which those are (Export_Stopped_Text).
using Export_File_Write = std::function<bool(const QString& path, const std::vector<long>& items)>;
bool Write_Export_Files(const QString& chosenPath, const std::vector<ExportGroup>& groups,
                        const Export_File_Write& write);

// The failure message of an export that stopped at failedPath after it had
// written the files written; notWritten more files were then not tried. With
// no file written it is Save_Failure_Text.
QString Export_Stopped_Text(const QString& failedPath, const QStringList& written, long notWritten);

// Formats that place every POI by its coordinates leave out the POIs without a
// usable position rather than write them at an invented one. This takes them
// out of the groups, keeping their order: groups left empty go, and
// neighbours then left with the same key and path become one. Returns how
// many POIs were taken out. leftOutOf, when given, receives the text that
// names where they were left out of, for report_left_out_without_position:
// the output files of their groups (Left_Out_Of_Text); such a file is not
// written only when no group of its path kept a POI.
long Leave_Out_Without_Position(std::vector<ExportGroup>& groups, QString* leftOutOf = nullptr);

// Names the files that POIs were left out of: one file by its path; several
// by their names, each once, and their folder ("a_Food.ov2 and a_none.ov2 in
// /data"), at most three and then how many more. A file that gets no POI at
// all, and so is not written, is marked " (not written)".
struct Left_Out_File {
    QString path;
    bool written = true;
};
QString Left_Out_Of_Text(const std::vector<Left_Out_File>& files);

// What such a writer says when none of the count POIs of the list has a
// position: it writes nothing then, and fails.
QString No_Usable_Position_Text(const QString& path, long count);
bool Refuse_Without_Positions(const QString& path, long count);

// The writers' shared failure message for the file that could not be written.
QString Save_Failure_Text(const QString& path);
// Why the last save of this thread failed, in the system's words, as the line
// the failure messages add below their sentence ("No space left on device"
// and a line break); empty when no reason was noted.
QString Save_Failure_Reason_Line();
void Show_Save_Failure(const QString& path);

// Runs write, the writing of path in the given export mode. Memory that runs
// out anywhere in it, on whatever thread, ends it with
// Write_Out_Of_Memory_Text and false: the writers write through a temporary
// file that takes the place of path only once complete and that unwinding
// removes, so a file already at path stays as it was; nothing stays busy.
bool Write_Within_Memory(const QString& path, int mode, const std::function<bool()>& write);

} // namespace qvn
