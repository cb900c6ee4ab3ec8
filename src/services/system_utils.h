#pragma once

// Small shared services over the system: the private work folder and the work
// file, UTC time stamps, showing a text file, converting WAV sounds with sox,
// the file search, the drive list and the search of a list for an entry.
// (Playing sounds is the sound player's.)

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qvn {

// The private per-user work folder with a trailing "/" (see
// platform/work_folder.h); made on first use. Empty when none can be made.
QString Temp_Folder();

// The shared work file; empty until Set_Work_File succeeds.
inline QString Work_File;

// Start-up: Work_File := the work folder followed by "QVN.tmp". Returns false
// (and leaves Work_File empty) when there is no usable work folder.
bool Set_Work_File();

// Replaces the file at path with bytes as a whole: written to a temporary file
// beside it and renamed over it only when complete, its folder made first.
// False (and the old file as it was) when it could not be written. With
// ownerOnly the file is readable by its owner alone from the moment it exists
// (for files that hold secrets); otherwise a replaced file keeps its rights.
// *why, when given, receives the system's reason of a failure.
bool Write_File_Whole(const QString& path, const QByteArray& bytes, bool ownerOnly = false,
                      QString* why = nullptr);

// A new empty file in the work folder named by the first three characters of
// prefix, a hexadecimal number and extension (".tmp" unless told, for outside
// programs that choose a file's kind by its name); its full path, or empty on
// failure.
QString Get_Temp_File_Name(const QString& prefix,
                           const QString& extension = QStringLiteral(".tmp"));

// The current date and time in UTC.
QDateTime Get_UTC_Now();
// The time as YYYY-MM-DDThh:mm:ssZ (its UTC form when it is not in UTC).
QString UTC_Timestamp(const QDateTime& time);
// The current UTC time as YYYY-MM-DDThh:mm:ssZ, read once.
QString Get_UTC_Timestamp();

// Shows a text file (a log) with the desktop's default viewer, without waiting.
// Tells the user when no viewer could be started.
void Open_In_Notepad(const QString& path);

// Converts a WAV file with sox into 8-bit unsigned PCM at 44100 Hz (the form
// the device sound records take), waiting for sox while letting pending events
// run. Returns sox's exit code (0 on success); -1 after telling the user when
// sox is not installed; -2 when sox could not be started, crashed or took
// longer than a minute (a partial output file is then removed).
std::int16_t Convert_WAV_Sox(const QString& inputPath, const QString& outputPath);

// 1 when sox is installed, else 0.
int Sox_Present();

// Appends to files, at index count onwards (count grows by one per file), the
// full path (folder, "/" when missing, the name) of every ordinary, not hidden
// file of folder that matches one of the ";"-separated patterns ("*" and "?"
// wildcards, compared without regard to case). Pattern by pattern, each
// pattern's files sorted by name; with recurse, then the same for each
// subfolder (sorted by name, hidden folders and folder links skipped). What
// cannot be read is skipped.
void Find_Files(const QString& folder, const QString& patterns, QStringList& files, int& count,
                bool recurse);

// Root folders of the mounted volumes ("/", "/media/user/GARMIN/", ...), each
// with a trailing "/", in the system's mount order.
QStringList Get_Drives();

// The Windows-style device name of a drive from Get_Drives (with or without
// the trailing "/"): a disk volume gives "\Device\HarddiskVolume-..."; empty
// when no volume is mounted there (see platform/drives.h).
QString Get_Drive_Device(const QString& drive);

// The index (from 0) of the first entry equal to text (exact, case-sensitive),
// -1 when there is none.
int List_Find_Item(const QStringList& list, const QString& text);

} // namespace qvn
