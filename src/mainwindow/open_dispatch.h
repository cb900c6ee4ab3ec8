#pragma once

// The way into the POI list: the open dispatcher, Merge Open, the drop of
// files, File > New and the recent-file list. Every file goes to the reader
// that the table below names for the last four characters of its path.
//
// Reader convention (shared by every reader): Read_XXX(path, mode) with mode 0
// replacing the list and any other value appending to it. Whenever nothing was
// read (missing file, wrong format, cannot be opened) the reader leaves the
// path empty and the list unchanged; a missing file gives
// File_Not_Found_Text(), and a path that names no plain file (a named pipe, a
// device, a folder) is refused before it is opened, with
// Not_Plain_File_Text(). A reader that reached the end of the file before the
// data it had started was complete sets Read_Truncated (read_status.h).

#include "document/read_status.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qvn {

using Reader_Fn = std::function<void(QString& path, int mode)>;

struct Reader_Entry {
    QString ext;    // last four characters of the path, upper case (".GPX", "XLSX")
    QString name;   // the reader's name, for messages and tests
    Reader_Fn read; // the reader; empty while the format is not built in
    // Run by the open dispatcher (not by Merge Open) before the reader; the
    // file is not read when it returns false. Empty: no check.
    std::function<bool()> openCheck;
};

// The extension as the dispatchers compare it: the last four characters in upper case.
QString File_Extension(const QString& path);
// The extension as messages name it: from the last "." of the file name, in
// upper case (".TXT", ".JPEG"); empty when the name has none.
QString Shown_Extension(const QString& path);
// The unsupported-file message for path, naming the formats of a table (".GPX"
// is shown as GPX) in their order: "Unsupported file extension .TXT. Only GPX,
// CSV and KML are supported.", or, for a name without an extension, "The file
// name notes has no extension. Only ... are supported."
QString Unsupported_File_Text(const QString& path, const QStringList& formats);

// The readers, filled with the program's own readers on first use. Adding a
// format is adding an entry; an entry with the same extension replaces the old one.
std::vector<Reader_Entry>& Reader_Table();
void Register_Reader(const Reader_Entry& entry);
// The entry for the path's extension, or nullptr; an entry without a reader
// counts as unsupported.
const Reader_Entry* Find_Reader(const QString& path);

// The message of every reader for a missing file.
QString File_Not_Found_Text();
// The formats that have a reader in the table, in table order, each once.
QStringList Reader_Formats();
// The unsupported-file messages of the open dispatcher and of Merge Open, for
// path: both list the formats of the reader table.
QString Open_Unsupported_Text(const QString& path);
QString Merge_Unsupported_Text(const QString& path);

// What one read of a file came to, judged once where every read runs, so
// that the window and the command line take the same view of it.
struct Read_Outcome {
    bool read = false;     // the reader read the file, and what it read stays
    long pois = 0;         // the POIs it added to the list
    long leftOut = 0;      // the records it left out, whatever the reason
    bool damaged = false;  // some of those because the file is damaged there
    bool cutShort = false; // the file ended early, or the list was full
    bool changed = false;  // the file changed while it was read: nothing stays
    // The list holds all the file holds: a save may write it back in its place.
    bool whole() const { return read && !cutShort && !damaged; }
};

// Every read of a file goes through here (the open dispatcher, Merge Open
// and the recovery offer): calls the reader with the truncation flag, the
// tally of left-out records and Read_Unwritten cleared, and judges what the
// read came to. Records the read left out are said in one line
// (Records_Left_Out_Text, naming the path as given). When memory runs out
// anywhere in the read, the read ends with Read_Out_Of_Memory_Text, nothing of
// the file is kept and the list is as it was before: the program goes on. A
// file that changed while it was read is said (Changed_While_Read_Text) and
// nothing of it kept either.
Read_Outcome Run_Reader(const Reader_Entry& entry, QString& path, int mode);
QString Read_Out_Of_Memory_Text(const QString& path);

// What became of one file that the open dispatcher was given.
enum class Open_Outcome {
    Not_Read,  // missing, unsupported, refused or unreadable: nothing was read
    Read,      // read whole
    Damaged,   // read to its end, but records of it were left out as damaged
    Cut_Short, // read up to where the file ended early (or the list was full)
};

// What the read of the list's own file met that no writer writes back, and
// the path of that file. The open dispatcher sets it with Current_File;
// Merge Open leaves it, for the list still belongs to the file opened first
// and what a merged file holds would not be lost from that one; a save that
// writes that very file forgets it, for the file then holds the POIs alone (an
// export, which writes files of other names, does not). It counts only while
// its path is Current_File.
struct Unwritten_In_File {
    QString path;
    Unwritten_Content content;
};
inline Unwritten_In_File Current_File_Unwritten;

// The chosen path of an Export by whose writer wrote only files of other
// names (one per key) and which made it Current_File, when the list was
// neither read from that file nor written to it. While it is Current_File,
// File > Save asks before it replaces the file. The open dispatcher and a
// save that writes Current_File itself forget it.
inline QString Current_File_Never_Written;

// What the file at path holds that no writer writes back, as its own reader
// counts it (Read_Unwritten) in a read whose POIs are let go of afterwards:
// the list, the routes, the current POI and the page stay as they are, the
// read says nothing to the user and adds none of the file's categories.
// False, and content empty, when the file has no reader or was not read.
bool Count_Unwritten(const QString& path, Unwritten_Content& content);

// The name a file read or written is known by from then on (the current
// file, the caption, the recent files): the name the system gives its folder
// and its own last part (platform::Real_File_Name), the same whatever links
// and ".." led there, so that two names of one file compare equal. The name
// as given where the system gives none.
QString Known_File_Name(const QString& path);

// Open_POI_File: reads path in mode 0 (replace) or 1 (append). A path that
// holds bytes which do not decode (platform/file_names.h) is refused with a
// message and not read. On success the
// file becomes the current document (Current_File, caption, recent list,
// Current_File_Unwritten, under its Known_File_Name) and Modified_Flag is 0; a read that is
// not the whole file (Read_Outcome::whole: cut short, or records left out as damaged)
// records the file but keeps the list marked as modified under the plain title. Nothing else
// changes when nothing was read. The path is changed as the reader left it.
Open_Outcome Open_POI_File(QString& path, int mode);

// Recent-file entry i (0-based) opened as File > Open opens a file. The entry
// is stored text: where it may stand for a file on disk whose name is not
// UTF-8 it is refused with a message, and nothing is read.
Open_Outcome Open_Recent_File(int i);

// Drop of files on the main window, after the save prompt: the first file
// that is read replaces the list (files refused before it leave nothing to
// merge into), the ones after it are appended; with two or more files the
// caption becomes the plain title.
void Open_Dropped_Files(const QStringList& paths);

// The paths of an open dialog's answer: one path (its trailing NUL removed),
// or the folder followed by NUL-separated names.
QStringList Split_Open_Selection(const QString& selection);

// File > Merge Open for the chosen paths: each file appended by its reader,
// without the open check; Modified_Flag becomes 1 when a file was read.
// Current_File, the caption and the recent list stay. Returns the number of
// files read.
int Merge_Files(const QStringList& paths);

// File > New after the save prompt: empties the list and leaves no current
// document (the caption is the plain title, so File > Save asks for a name);
// the recent list and the routes stay.
void File_New();

// Moves path to the top of the recent list (an entry equal to it moves up,
// otherwise the oldest entry falls off), stores the list and tells the menu.
void Remember_Recent_File(const QString& path);
// The caption of recent-file menu item i + 1 for Recent_Files entry i, empty
// for a free entry.
QString Recent_File_Caption(int i);

// Hooks of the main window: selecting card 1 after an open or merge, and
// rebuilding the recent-file menu after the list changed.
void Set_Select_Card_Hook(std::function<void()> hook);
void Set_Recent_Files_Hook(std::function<void()> hook);
void Select_First_Card();

// After the list was put in a new order: marks it changed and shows it from
// its first card.
void Show_List_From_First_Card();

} // namespace qvn
