#pragma once

// Making this program the one that opens GPX, OV2 and MGLN files. The
// desktop's own records are the state: nothing is kept in the settings
// (platform/file_types.h does the work, per user).

#include <QString>

namespace qvn {

// Shown when an extension is passed with its dot.
inline const QString Extension_Dot_Message =
    QStringLiteral("Extension has . in it. Remove and try again.");

// Makes commandPath the opener of files with this extension (without the dot).
void Create_File_Assoc(const QString& extension, const QString& commandPath);
// Stops this program being the opener of files with this extension.
void Remove_File_Assoc(const QString& extension);

// What Get_File_Assoc is asked for: the program that opens the files.
constexpr int ASSOCSTR_EXECUTABLE = 2;
// The full path of the program that opens files with this extension (given
// with its dot, ".gpx"); empty when there is none or another kind was asked.
QString Get_File_Assoc(const QString& extensionWithDot, int kind = ASSOCSTR_EXECUTABLE);

// True when files with this extension (with its dot) open with program.
bool Is_Associated_With(const QString& extensionWithDot, const QString& program);

} // namespace qvn
