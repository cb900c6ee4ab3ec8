#pragma once

// Our stand-in for the Windows temporary folder and temporary file names: a
// private per-user work folder. Work files ("QVN.tmp" and its siblings) hold
// map pages, logs and hand-over copies of the user's POIs, so the folder must
// be the user's alone: mode 0700, owned by the user, never a symlink, and
// never one that somebody else made in a shared folder such as /tmp.

#include <QString>

namespace qvn::platform {

// Makes the folder path (its parent must exist) with mode 0700, or accepts it
// when it already exists as a real folder (not a symlink) owned by the current
// user with no access for group or others. Returns the path, or the empty text
// with why in *why when the folder is refused or cannot be made.
QString ensurePrivateFolder(const QString& path, QString* why = nullptr);

// The private work folder, with a trailing "/": "quorvin" in $XDG_RUNTIME_DIR
// when that is a usable private folder of the user, else "quorvin-<uid>" in the
// system's temporary folder; when both are refused (planted by someone else),
// a new uniquely named private folder there. Empty only when nothing can be
// made at all.
QString privateWorkFolder();

// True when files can be made in folder (it exists and this process may
// write there; a read-only mount counts as not writable, also for root).
bool canWriteIn(const QString& folder);

// The program's folder in the user's data folder, made (private) when
// missing: "Quorvin" in $XDG_DATA_HOME, or in ~/.local/share when that is
// unset or not absolute. Empty when it cannot be made.
QString userDataFolder();

// Creates a new empty file in folder named by the first three characters of
// prefix, a hexadecimal number and extension (".tmp" unless told), choosing a
// free number the way the Windows call does. Returns its full path, or the
// empty text on failure. The file is this run's own (see temp_files.h) until
// removeTempFile: a signal that ends the run removes it, and no other run
// removes it while this one lives.
QString createTempFile(const QString& folder, const QString& prefix,
                       const QString& extension = QStringLiteral(".tmp"));
// Removes a file made by createTempFile.
void removeTempFile(const QString& path);

} // namespace qvn::platform
