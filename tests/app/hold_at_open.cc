// Preloaded into the program by the tests of inputs replaced while they are
// read. The first time the program looks at the file $QVN_HOLD_INPUT by its
// name (opens it, or asks for its kind with stat), it makes the file
// $QVN_HOLD_MARK and waits there until the test has removed it: the test
// then puts another file in the input's place, knowing that the run has
// looked at its input and not yet read anything from it.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> held{false};

void holdAt(const char* path) {
    const char* input = std::getenv("QVN_HOLD_INPUT");
    const char* mark = std::getenv("QVN_HOLD_MARK");
    if (!input || !mark || !path || std::strcmp(path, input) != 0 || held.exchange(true)) return;
    using Open = int (*)(const char*, int, ...);
    static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
    const int m = next(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (m >= 0) ::close(m);
    while (::access(mark, F_OK) == 0) ::usleep(1000);
}

mode_t modeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

} // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    using Open = int (*)(const char*, int, ...);
    static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
    const int fd = next(path, flags, mode);
    holdAt(path);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    using Open = int (*)(const char*, int, ...);
    static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open64"));
    const int fd = next(path, flags, mode);
    holdAt(path);
    return fd;
}

extern "C" int stat(const char* path, struct stat* st) {
    using Stat = int (*)(const char*, struct stat*);
    static const Stat next = reinterpret_cast<Stat>(::dlsym(RTLD_NEXT, "stat"));
    const int r = next(path, st);
    holdAt(path);
    return r;
}

extern "C" int stat64(const char* path, struct stat64* st) {
    using Stat = int (*)(const char*, struct stat64*);
    static const Stat next = reinterpret_cast<Stat>(::dlsym(RTLD_NEXT, "stat64"));
    const int r = next(path, st);
    holdAt(path);
    return r;
}
