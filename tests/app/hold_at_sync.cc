// Preloaded into the program by the tests of runs ended by a signal. The
// first sync of a file in the folder $QVN_HOLD_FOLDER (the output written
// whole, not yet in its place) makes the file $QVN_HOLD_MARK and holds the
// program there until a signal ends it: the test then knows where the run
// stands without waiting for any time to pass.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int fsync(int fd) {
    const char* folder = std::getenv("QVN_HOLD_FOLDER");
    const char* mark = std::getenv("QVN_HOLD_MARK");
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (folder && mark && n > 0) {
        path[n] = '\0';
        if (char* slash = std::strrchr(path, '/')) {
            *slash = '\0';
            if (std::strcmp(path, folder) == 0) {
                const int m = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                if (m >= 0) ::close(m);
                for (;;) ::pause();
            }
        }
    }
    using Sync = int (*)(int);
    static const Sync next = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
    return next(fd);
}
