#pragma once

// Which program the desktop opens a file type with, per user, by the
// freedesktop.org rules: the program's desktop file
// ($XDG_DATA_HOME/applications/quorvin.desktop) lists the MIME types it opens,
// the MIME package ($XDG_DATA_HOME/mime/packages/quorvin.xml) defines the types
// of the formats the shared database does not know, and the user's defaults
// ($XDG_CONFIG_HOME/mimeapps.list) name the program that opens each type.
// Afterwards update-mime-database and update-desktop-database rebuild the
// user's caches; when they are missing or fail the files are still right and
// the desktop picks them up the next time it rebuilds its caches.
//
// Nothing here touches the machine-wide folders, so no association is made for
// other users.

#include <QString>
#include <QStringList>

#include <vector>

namespace qvn::platform {

// The per-user and shared XDG folders, from the environment with the
// standard fallbacks ($HOME/.local/share, $HOME/.config, /usr/local/share:/usr/share,
// /etc/xdg). Relative entries are ignored, as the XDG base directory rules ask.
struct Xdg_Folders {
    QString dataHome;
    QString configHome;
    QStringList dataDirs;
    QStringList configDirs;
    QStringList currentDesktops; // $XDG_CURRENT_DESKTOP, lower case

    static Xdg_Folders fromEnvironment();
};

// A file type the program can be associated with.
struct Associated_Type {
    QString extension;   // without the dot: "gpx"
    QString mimeType;    // "application/gpx+xml"
    QString description; // the type's name in the desktop's lists; empty when
                         // the shared database already defines the type
};
const std::vector<Associated_Type>& Associated_Types();
// The row of an extension (without the dot, any letter case); null when none.
const Associated_Type* Find_Associated_Type(const QString& extension);

// The desktop file id of this program.
inline const QString Desktop_File_Id = QStringLiteral("quorvin.desktop");

// One argument of a desktop file's Exec key: quoted, with the characters the
// quoting rules reserve escaped, "%" doubled and the string escapes applied,
// so that desktop launchers hand over exactly this text.
QString Desktop_Exec_Argument(const QString& argument);
// The arguments of an Exec value as it stands in the file (the inverse of
// the above, field codes such as %f left as they are).
QStringList Desktop_Exec_Split(const QString& execValue);

// Makes program the opener of files with this extension for the current user:
// adds the type to the desktop file (written afresh with program in Exec),
// makes sure the MIME package defines it, makes the desktop file the type's
// default and rebuilds the caches. False when the extension is not one of
// Associated_Types() or a file could not be written.
bool Associate_Extension(const QString& extension, const QString& program,
                         const Xdg_Folders& dirs = Xdg_Folders::fromEnvironment());

// Undoes it: the type leaves the desktop file's MimeType list (the file goes
// when the list is empty) and the desktop file stops being the type's default;
// other programs' entries stay. False when a file could not be written.
bool Dissociate_Extension(const QString& extension,
                          const Xdg_Folders& dirs = Xdg_Folders::fromEnvironment());

// The absolute path of the program that the desktop opens files of this
// extension with: the first installed default of the mimeapps.list files in
// their order of precedence, else the first entry of the desktop caches, else
// any desktop file that lists the type. Empty when there is none.
QString Default_Program(const QString& extension,
                        const Xdg_Folders& dirs = Xdg_Folders::fromEnvironment());

} // namespace qvn::platform
