#pragma once

// The end of every whole-file write: a file written through QSaveFile takes
// the place of the old one only when all of it reached the disk.

class QFileDevice;
class QSaveFile;
class QString;

namespace qvn::platform {

// The call that syncs a file to the disk, fsync(2) unless a test puts in one
// that fails, as a disk does that cannot keep what it was given.
inline int (*Sync_File)(int fd) = nullptr;

// Writes out what file still holds in its buffer, checks that it and every
// earlier write succeeded, syncs it to the disk, and only then puts it in
// place of the old file. On any failure the new file is dropped and the old
// one (or none) stays as it was; false then, and *why (when given) says what
// failed in the system's words ("No space left on device"). QSaveFile::commit()
// alone would miss a failure of the last buffered bytes, which it writes while
// closing.
bool commitSaveFile(QSaveFile& file, QString* why = nullptr);

// Why a write or flush of file failed, given errno as the call left it (set to
// 0 before the call): the system's words for that error, or the file's own
// error text when the call set none. Qt keeps no words of its own for a write
// that the system cut short after part of it was written (a file-size limit).
QString writeFailureText(const QFileDevice& file, int error);

} // namespace qvn::platform
