#pragma once

// File names are bytes here, and the program handles them as UTF-8 text. A
// name whose bytes are not UTF-8 does not come back from that text: each byte
// that does not decode becomes U+FFFD, and the text then leads to another file
// (the one whose name holds U+FFFD) or to none. Such names are caught where
// they come in and refused with a message; they never stand for another file.

#include <QByteArray>
#include <QString>

class QUrl;

namespace qvn::platform {

// True when the bytes are UTF-8 and come back unchanged from bytes -> text
// -> bytes.
bool File_Name_Survives(const QByteArray& bytes);
// The text of a name's bytes, a leading U+FEFF kept as the character it is:
// it is part of the name, not a mark of how the name is encoded.
QString Decoded_File_Name(const QByteArray& bytes);

// The text of a name given as bytes (an argument, a dropped file). A name
// that survives is decoded as usual; in one that does not, each byte that does
// not decode is kept as a lone U+DC80 + byte, which no decoded name holds: the
// text then leads to no file, and messages can still show that byte.
QString File_Name_From_Bytes(const QByteArray& bytes);
// A dropped local file's name, its bytes taken from the URL as sent.
QString File_Name_From_Url(const QUrl& url);

// The current folder, its bytes taken as File_Name_From_Bytes takes them: a
// name relative to it then leads to no other folder.
QString Current_Folder_Name();

// The name that leads, from the current folder, where name leads: an absolute
// name as it is; a relative one with the current folder put before it, and
// nothing taken out. "L/.." is the folder above where the link L leads, which
// the text cannot tell, so no ".." is removed before the system has followed
// it. When the name so made would be longer than the system takes, the
// relative name is kept as it was given: the system opens it from here.
QString Absolute_File_Name(const QString& name);

// The folder that holds name, as the text of name says it: all before its
// last '/' ("/" for a name right under the root, "." for a name without one).
// Nothing is taken out: "L/../a.gpx" is held by "L/..", where the system
// finds it.
QString Folder_Of_Name(const QString& name);

// The name the system gives the folder that holds name (the folder its text
// names, every link and ".." in it followed: realpath); empty when there is
// no such folder.
QString Real_Folder_Of(const QString& name);
// That folder's name, a '/' and the last part of name as it is: one name for
// the file however it was reached, which can be compared with another and
// shown. Empty when the folder is not there, or when the name so made is
// longer than the system takes.
QString Real_File_Name(const QString& name);

// The name as messages show it: each byte kept by File_Name_From_Bytes as
// \xFF, the rest as it is.
QString Shown_File_Name(const QString& name);

// Empty when name holds no byte kept by File_Name_From_Bytes; otherwise the
// message that refuses it.
QString Undecodable_Name_Text(const QString& name);

// For a name taken as text from what the system showed (a file dialog, the
// stored recent files), where the bytes are gone: empty when the name leads
// back to the file it shows; otherwise the message that refuses it. A U+FFFD
// in it may be a byte that did not decode in the folder's listing; when that
// folder holds such a name, the text cannot tell which file was meant.
QString Unsure_Name_Text(const QString& path);

} // namespace qvn::platform
