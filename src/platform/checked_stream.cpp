#include "platform/checked_stream.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace qvn::platform {

namespace {

thread_local int firstFailure = 0;

int fdOf(void* cookie) {
    return int(reinterpret_cast<std::intptr_t>(cookie));
}

// Stdio counts a short write as a failure, so every byte is written or the
// write fails with its reason.
ssize_t writeAll(void* cookie, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = Stream_Write ? Stream_Write(fdOf(cookie), data + done, size - done)
                                       : ::write(fdOf(cookie), data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            noteStreamFailure(n < 0 ? errno : EIO);
            return -1;
        }
        done += size_t(n);
    }
    return ssize_t(done);
}

ssize_t readSome(void* cookie, char* data, size_t size) {
    ssize_t n;
    do {
        n = ::read(fdOf(cookie), data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

int seekTo(void* cookie, off64_t* pos, int whence) {
    const off64_t at = ::lseek64(fdOf(cookie), *pos, whence);
    if (at < 0) return -1;
    *pos = at;
    return 0;
}

// A file system may report a lost write only when the file is closed.
int closeFile(void* cookie) {
    if (::close(fdOf(cookie)) == 0 || errno == EINTR) return 0;
    noteStreamFailure(errno);
    return -1;
}

} // namespace

FILE* openCheckedStream(int fd) {
    const cookie_io_functions_t io{readSome, writeAll, seekTo, closeFile};
    FILE* f = ::fopencookie(reinterpret_cast<void*>(std::intptr_t(fd)), "w+", io);
    // The buffer is taken now rather than at the first write: a library that
    // makes its files where room was set aside for it, and writes them later,
    // must not need more memory then (one buffer for each sheet of a workbook).
    if (f && ::setvbuf(f, nullptr, _IOFBF, BUFSIZ) != 0) {
        std::fclose(f);
        errno = ENOMEM;
        return nullptr;
    }
    if (!f) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return f;
}

int streamFailure() {
    return firstFailure;
}

void noteStreamFailure(int error) {
    if (firstFailure == 0) firstFailure = error;
}

void clearStreamFailure() {
    firstFailure = 0;
}

} // namespace qvn::platform
