// Preloaded into the program by the tests of inputs replaced or rewritten
// while they are read. It holds the program at one point of its read of the
// file $QVN_HOLD_INPUT: there it makes the file $QVN_HOLD_MARK and waits until
// the test has removed it, so the test changes the input knowing where the
// read stands.
//
// Without $QVN_HOLD_READ the point is the first time the program looks at the
// input by its name (opens it, or asks for its kind with stat): it has looked
// and read nothing yet. With $QVN_HOLD_READ=N it is right after the Nth read
// from a descriptor that an open of the input gave, on whatever thread (a
// library that reads through a stream of its own on a duplicate of it reads
// uncounted, after those).
// $QVN_COUNT_READS names a file that gets, when the program ends, the count of
// those reads, so that a test can first learn how many reads a whole read
// takes and then hold in the middle of them.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> held{false};
std::atomic<long> reads{0};
// The descriptors that opens of the input gave and that are still open.
constexpr int kTracked = 16;
std::atomic<int> inputFds[kTracked] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                       -1, -1, -1, -1, -1, -1, -1, -1};

bool isInput(const char* path) {
    const char* input = std::getenv("QVN_HOLD_INPUT");
    return input && path && std::strcmp(path, input) == 0;
}

long holdRead() {
    const char* n = std::getenv("QVN_HOLD_READ");
    return n ? std::atol(n) : 0;
}

void hold() {
    const char* mark = std::getenv("QVN_HOLD_MARK");
    if (!mark || held.exchange(true)) return;
    using Open = int (*)(const char*, int, ...);
    static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
    const int m = next(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (m >= 0) ::close(m);
    while (::access(mark, F_OK) == 0) ::usleep(1000);
}

// A look at the input by its name.
void lookedAt(const char* path) {
    if (holdRead() == 0 && isInput(path)) hold();
}

void opened(const char* path, int fd) {
    if (fd < 0 || !isInput(path)) return;
    for (auto& slot : inputFds) {
        int free = -1;
        if (slot.compare_exchange_strong(free, fd)) break;
    }
}

void closing(int fd) {
    for (auto& slot : inputFds) {
        int was = fd;
        slot.compare_exchange_strong(was, -1);
    }
}

void readFrom(int fd, long got) {
    if (got < 0) return;
    bool input = false;
    for (const auto& slot : inputFds) input = input || slot.load() == fd;
    if (!input) return;
    const long n = ++reads;
    if (n == holdRead()) hold();
}

__attribute__((destructor)) void countReads() {
    const char* file = std::getenv("QVN_COUNT_READS");
    if (!file) return;
    if (FILE* f = std::fopen(file, "we")) {
        std::fprintf(f, "%ld\n", reads.load());
        std::fclose(f);
    }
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
    opened(path, fd);
    lookedAt(path);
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
    opened(path, fd);
    lookedAt(path);
    return fd;
}

extern "C" int close(int fd) {
    using Close = int (*)(int);
    static const Close next = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
    closing(fd);
    return next(fd);
}

extern "C" ssize_t read(int fd, void* data, size_t n) {
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read next = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
    const ssize_t got = next(fd, data, n);
    readFrom(fd, long(got));
    return got;
}

extern "C" ssize_t pread(int fd, void* data, size_t n, off_t offset) {
    using Pread = ssize_t (*)(int, void*, size_t, off_t);
    static const Pread next = reinterpret_cast<Pread>(::dlsym(RTLD_NEXT, "pread"));
    const ssize_t got = next(fd, data, n, offset);
    readFrom(fd, long(got));
    return got;
}

extern "C" ssize_t pread64(int fd, void* data, size_t n, off64_t offset) {
    using Pread = ssize_t (*)(int, void*, size_t, off64_t);
    static const Pread next = reinterpret_cast<Pread>(::dlsym(RTLD_NEXT, "pread64"));
    const ssize_t got = next(fd, data, n, offset);
    readFrom(fd, long(got));
    return got;
}

extern "C" int stat(const char* path, struct stat* st) {
    using Stat = int (*)(const char*, struct stat*);
    static const Stat next = reinterpret_cast<Stat>(::dlsym(RTLD_NEXT, "stat"));
    const int r = next(path, st);
    lookedAt(path);
    return r;
}

extern "C" int stat64(const char* path, struct stat64* st) {
    using Stat = int (*)(const char*, struct stat64*);
    static const Stat next = reinterpret_cast<Stat>(::dlsym(RTLD_NEXT, "stat64"));
    const int r = next(path, st);
    lookedAt(path);
    return r;
}
