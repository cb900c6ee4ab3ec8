#include "platform/temp_files.h"

#include <QDir>
#include <QFile>
#include <QPair>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn::platform {

namespace {

// The table of this run's temporary files, read by the signal handler. A
// handler may only make system calls, so every name is kept ready as a C
// string, and the table is guarded by a flag rather than a mutex: a thread
// that changes it first blocks the ending signals, so no handler can run on
// that thread while it holds the flag, and a handler on another thread waits
// the few instructions until the flag is let go. A handler takes the flag
// for good: no file is made after it removed the files it found.
constexpr int kSlots = 64;
struct Slot {
    char* path = nullptr;
    int fd = -1; // the lock's descriptor when kept here, else -1
};
Slot g_slots[kSlots];

enum : int { kOpen = 0, kHeld = 1, kEnding = 2 };
std::atomic<int> g_table{kOpen};
std::atomic<pid_t> g_owner{0};

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    return set;
}

class Table_Hold {
public:
    Table_Hold() {
        const sigset_t set = endingSignals();
        pthread_sigmask(SIG_BLOCK, &set, &old_);
        int open = kOpen;
        while (!g_table.compare_exchange_weak(open, kHeld, std::memory_order_acquire)) {
            open = kOpen;
            sched_yield();
        }
    }
    ~Table_Hold() {
        g_table.store(kOpen, std::memory_order_release);
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    Table_Hold(const Table_Hold&) = delete;
    Table_Hold& operator=(const Table_Hold&) = delete;

private:
    sigset_t old_;
};

Slot* slotOf(const char* path) {
    for (Slot& s : g_slots)
        if (s.path && std::strcmp(s.path, path) == 0) return &s;
    return nullptr;
}

// Takes path out of the table; the caller frees the name and closes the descriptor.
Slot takeOut(const char* path) {
    Slot taken;
    if (Slot* s = slotOf(path)) {
        taken = *s;
        *s = Slot{};
    }
    return taken;
}

void dispose(const Slot& s) {
    std::free(s.path);
    if (s.fd >= 0) ::close(s.fd);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void onEndingSignal(int sig) {
    const int savedErrno = errno;
    // A child between its fork and its start of another program has this
    // handler too, but none of the files.
    if (::getpid() == g_owner.load()) {
        int open = kOpen;
        while (!g_table.compare_exchange_weak(open, kEnding, std::memory_order_acquire)) {
            if (open == kEnding) break;
            open = kOpen;
        }
        for (const Slot& s : g_slots)
            if (s.path) ::unlink(s.path);
    }
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(sig, &plain, nullptr);
    // Pending while this handler runs; on its return the run ends by it.
    ::raise(sig);
    errno = savedErrno;
}

} // namespace

int createOwnTemp(const QByteArray& path, mode_t mode) {
    char* name = ::strdup(path.constData());
    if (!name) {
        errno = ENOMEM;
        return -1;
    }
    int fd = -1;
    int error = 0;
    {
        // Made while the table is held, so that no ending signal can come
        // between its making and its note.
        Table_Hold hold;
        Slot* empty = nullptr;
        for (Slot& s : g_slots)
            if (!s.path) {
                empty = &s;
                break;
            }
        if (!empty) {
            error = EMFILE;
        } else {
            fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            error = errno;
            if (fd >= 0) *empty = Slot{name, -1};
        }
    }
    if (fd < 0) {
        std::free(name);
        errno = error;
        return -1;
    }
    // The lock that tells a sweep of another run that the file is in use
    // is held on a descriptor of its own, kept here: the caller may close
    // its own before the file takes an output's place, as a watcher of the
    // folder would otherwise see the output written after it came.
    int lock = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (lock < 0 && errno == EACCES) lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const int lockError = lock < 0 ? errno : 0;
    bool locked = lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
    if (lock >= 0 && !locked && (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS))
        locked = true; // a file system without locks: nothing better can be had
    // A sweep of another run may have taken the file in the moment before
    // the lock: the name is then given up (as taken) and the caller tries
    // another.
    struct stat mine {};
    struct stat held {};
    struct stat named {};
    const bool stillThere = lock >= 0 && ::fstat(fd, &mine) == 0 && ::fstat(lock, &held) == 0 &&
                            ::lstat(name, &named) == 0 && sameFile(mine, held) &&
                            sameFile(mine, named);
    Slot lost;
    {
        Table_Hold hold;
        if (locked && stillThere)
            slotOf(name)->fd = lock;
        else
            lost = takeOut(name);
    }
    if (locked && stillThere) return fd;
    // A lock the system would not open at all (no descriptor left, say) is
    // no sign of a sweep: the file just made is still this run's, and goes,
    // and the reason is the system's, so the caller does not try name after
    // name to end with "File exists".
    const bool ownStillThere = lock < 0 && lockError != ENOENT && lockError != ELOOP &&
                               ::fstat(fd, &mine) == 0 && ::lstat(name, &named) == 0 &&
                               sameFile(mine, named);
    if (ownStillThere) ::unlink(name);
    dispose(lost);
    if (lock >= 0) ::close(lock);
    ::close(fd);
    errno = ownStillThere ? lockError : EEXIST;
    return -1;
}

void releaseOwnTemp(const QByteArray& path) {
    Slot taken;
    {
        Table_Hold hold;
        taken = takeOut(path.constData());
    }
    dispose(taken);
}

void removeOwnTemp(const QByteArray& path) {
    Slot taken;
    {
        Table_Hold hold;
        ::unlink(path.constData());
        taken = takeOut(path.constData());
    }
    dispose(taken);
}

void sweepAbandonedTemps(const QString& folder, bool (*isTempName)(QByteArrayView name)) {
    // Once a run: what is left after that was left by runs that end later,
    // and a later run takes it; a folder of many files is read but once.
    {
        static QSet<QPair<QString, quintptr>> swept;
        static std::mutex m;
        const std::lock_guard<std::mutex> lock(m);
        const QPair<QString, quintptr> key(QDir::cleanPath(folder), quintptr(isTempName));
        if (swept.contains(key)) return;
        swept.insert(key);
    }
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!isTempName(QByteArrayView(name))) continue;
        const int fd =
            ::openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        // Nobody holds its lock: the run that made it is gone. It is removed
        // while this lock is held, so that a run making it this very moment
        // finds it gone once it has its lock, and takes another name.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dfd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, named))
            ::unlinkat(dfd, name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

void removeTempsOnEndingSignals() {
    g_owner.store(::getpid());
    struct sigaction sa {};
    sa.sa_handler = onEndingSignal;
    sa.sa_mask = endingSignals();
    sa.sa_flags = SA_RESTART;
    for (int sig : kEndingSignals) {
        struct sigaction was {};
        if (::sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

} // namespace qvn::platform
