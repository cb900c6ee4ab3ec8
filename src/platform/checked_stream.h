#pragma once

// Stdio streams for the libraries that write the workbooks. They write their
// files through stdio and look at few of those writes, and what they call
// after a failed one overwrites errno, so the system's reason is gone by the
// time they return. A checked stream keeps it: each of its writes goes
// straight to the file, and the first one that fails is noted for the thread.

#include <cstdio>
#include <sys/types.h>

namespace qvn::platform {

// The call that writes a checked stream's bytes to its file, write(2) unless
// a test puts in one that fails, as a disk does that cannot take them.
inline ssize_t (*Stream_Write)(int fd, const void* data, size_t size) = nullptr;

// A stream that reads, writes and seeks fd, which it owns from then on
// (closing the stream closes it), with its buffer already taken; nullptr,
// with fd closed, when none can be made.
FILE* openCheckedStream(int fd);

// The errno of the first failed write (or close) of a checked stream on this
// thread since the last clearStreamFailure(); 0 when none failed.
int streamFailure();
// Notes error as a stream failure, unless one was noted before.
void noteStreamFailure(int error);
void clearStreamFailure();

} // namespace qvn::platform
