#pragma once

// The files and folders the program remembers between commands.

#include <QString>

#include <array>

namespace qvn {

constexpr long kMaxRecentFiles = 10;

// The folder the next file dialog starts in, with its trailing separator.
inline QString Last_Folder;
// The 1-based entry of the file-type list last chosen in a dialog (0: none yet).
inline int Filter_Index = 0;
// The recent-file list, entries 0..kMaxRecentFiles-1 in menu order.
inline std::array<QString, kMaxRecentFiles + 1> Recent_Files;

} // namespace qvn
