#pragma once

// The Help menu's commands (Contents, Index, Search, About Help): the help
// file "Quorvin_Help.chm" beside the program is handed to the desktop's
// viewer for that file type, which offers its own contents, index and search.

#include <QString>

namespace qvn {

inline const QString Help_File_Name = QStringLiteral("Quorvin_Help.chm");

// The help file of the running program: the program folder and the name.
QString Help_File_Path();

// Shows the help file through the platform launcher; tells the user when the
// file is missing or no viewer could be started.
void Show_Help(const QString& helpFile = Help_File_Path());

} // namespace qvn
