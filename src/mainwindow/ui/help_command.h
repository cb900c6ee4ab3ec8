#pragma once

// The Help menu's commands (Contents, Index, Search, About Help): the user's
// guide is a folder of web pages, "Quorvin_Help" beside the program, handed
// to the desktop's web browser. The guide is one page with an index page
// beside it, so the browser's own find searches the whole guide.

#include <QString>

namespace qvn {

inline const QString Help_Folder_Name = QStringLiteral("Quorvin_Help");

// The Help menu's commands, numbered as the help viewer's commands they stand for.
enum Help_Command_Id { Help_Contents = 1, Help_Index = 2, Help_Search = 3, Help_About = 15 };

// The guide of the running program: the program folder and the folder name.
QString Help_Folder_Path();

// The page of the guide that a command opens: the start (Contents and
// Search), the index of topics, or the page about the guide (About Help).
QString Help_Page(int command);

// Opens the command's page of the guide in folder through the platform
// launcher; tells the user when the page is missing or no browser could be
// started.
void Show_Help(int command, const QString& folder = Help_Folder_Path());

} // namespace qvn
