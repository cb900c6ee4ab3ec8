#pragma once

// The end of every whole-file write: a file written through QSaveFile takes
// the place of the old one only when all of it reached the disk.

class QSaveFile;

namespace qvn::platform {

// The call that syncs a file to the disk, fsync(2) unless a test puts in one
// that fails, as a disk does that cannot keep what it was given.
inline int (*Sync_File)(int fd) = nullptr;

// Writes out what file still holds in its buffer, checks that it and every
// earlier write succeeded, syncs it to the disk, and only then puts it in
// place of the old file. On any failure the new file is dropped and the old
// one (or none) stays as it was; false then. QSaveFile::commit() alone would
// miss a failure of the last buffered bytes, which it writes while closing.
bool commitSaveFile(QSaveFile& file);

} // namespace qvn::platform
