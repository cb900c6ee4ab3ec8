#pragma once

// Starting the write-back of a file being written: the system begins to put
// the bytes written so far on the disk while the program goes on, so the
// final sync of a large file (made when the new file is put in place) has little
// left to do.

#include <QtGlobal>

namespace qvn::platform {

// Asks the system to start writing bytes offset .. offset + length - 1 of the
// open file fd to the disk, without waiting. Does nothing where the system
// offers no such call; failures are ignored (the final sync still runs).
void startWriteback(int fd, qint64 offset, qint64 length);

} // namespace qvn::platform
