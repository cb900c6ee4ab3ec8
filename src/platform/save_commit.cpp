#include "platform/save_commit.h"

#include "platform/file_names.h"
#include "platform/temp_files.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qvn::platform {

namespace {
// A file system that cannot sync (a pipe, a special or read-only mount)
// loses nothing by it: only a sync that really failed fails the write.
bool synced(int fd) {
    if (fd < 0) return true;
    int r;
    do {
        r = Sync_File ? Sync_File(fd) : ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

QString systemWords(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

thread_local QString lastFailure;

// Anything that exists and is neither a plain file nor a folder.
bool isNode(const struct stat& st) {
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

constexpr char kTempHead[] = ".QVN";
constexpr char kTempTail[] = ".tmp";
constexpr int kTempDigits = 8;

bool isOutputTempName(QByteArrayView name) {
    const qsizetype head = qsizetype(sizeof kTempHead - 1);
    const qsizetype tail = qsizetype(sizeof kTempTail - 1);
    if (name.size() != head + kTempDigits + tail || !name.startsWith(kTempHead) ||
        !name.endsWith(kTempTail))
        return false;
    for (const char c : name.sliced(head, kTempDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Where the output's links lead, the name itself when it is none; a link
// that leads nowhere yet names the file to make. A relative link leads on
// from the link's own folder: its text is put after that folder's name, and
// nothing is taken out, so that "L/.." stays where the system finds it.
QByteArray afterLinks(const QByteArray& path) {
    QByteArray at = path;
    for (int depth = 0; depth < 128; ++depth) {
        struct stat st {};
        if (::lstat(at.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.constData(), target.data(), std::size_t(target.size()));
        if (n <= 0 || n >= target.size()) break;
        target.truncate(n);
        const qsizetype slash = at.lastIndexOf('/');
        at = target.startsWith('/') || slash < 0 ? target : at.left(slash + 1) + target;
    }
    return at;
}

// The folder that holds path, as the text of path names it: "." for a name
// without one.
QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}
} // namespace

QString saveFailure() {
    return lastFailure;
}

void noteSaveFailure(const QString& why) {
    if (lastFailure.isEmpty()) lastFailure = why;
}

void clearSaveFailure() {
    lastFailure.clear();
}

QString writeFailureText(const QFileDevice& file, int error) {
    return error != 0 ? systemWords(error) : file.errorString();
}

bool writesStraightInto(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && isNode(st);
}

Output_File::Output_File(const QString& path) : path_(path) {}

Output_File::~Output_File() {
    // An output never committed is dropped.
    if (!done_) cancelWriting();
}

bool Output_File::closeTemp() {
    temp_.close();
    return tempFd_ < 0 || ::close(std::exchange(tempFd_, -1)) == 0;
}

void Output_File::dropTemp() {
    closeTemp();
    if (!tempPath_.isEmpty()) removeOwnTemp(std::exchange(tempPath_, {}));
}

bool Output_File::openNode(const QByteArray& native, bool fifo) {
    direct_ = true;
    fifo_ = fifo;
    node_.setFileName(path_);
    if (Output_Wait* wait = Output_Wait_Hook) {
        // Without waiting: with nobody reading a pipe, the open fails at once
        // (ENXIO), and a device that would wait (for a line) opens at once.
        // The node stays non-blocking: its writes wait between the window's
        // events (writeBetweenEvents), and the file device only holds it.
        const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            fail(fifo && errno == ENXIO ? QStringLiteral("No program reads from this named pipe")
                                        : systemWords(errno));
            return false;
        }
        if (!node_.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                        QFileDevice::AutoCloseHandle)) {
            fail(node_.errorString());
            ::close(fd);
            return false;
        }
        wait_ = wait;
        return true;
    }
    errno = 0;
    if (!node_.open(QIODevice::WriteOnly)) {
        fail(writeFailureText(node_, errno));
        return false;
    }
    return true;
}

qint64 Output_File::writeBetweenEvents(const char* data, qint64 size) {
    const int fd = node_.handle();
    qint64 done = 0;
    while (done < size && !writeFailed_) {
        const ssize_t n = ::write(fd, data + done, std::size_t(size - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitForRoom()) writeFailed_ = true;
        } else {
            fail(n < 0 && errno == EPIPE && fifo_
                     ? QStringLiteral("The program reading from this pipe closed it before the "
                                      "whole file was written")
                     : systemWords(n < 0 ? errno : EIO));
            writeFailed_ = true;
        }
    }
    return done;
}

// The node takes nothing now: the waiting box comes up (once) and the
// window's events run while the wait lasts; Cancel there ends the save.
bool Output_File::waitForRoom() {
    if (!waitShown_) {
        waitShown_ = true;
        wait_->begin();
    }
    // Each poll ends in time for the window's next events: one that waited
    // for room alone would hold the window, and its Cancel, until a reader
    // read, which may be never.
    constexpr int kEventsEveryMs = 50;
    for (;;) {
        if (wait_->cancelled()) {
            fail(fifo_ ? QStringLiteral("Cancelled while waiting for the program that reads this "
                                        "pipe")
                       : QStringLiteral("Cancelled while waiting for the device to take more"));
            return false;
        }
        // Room, or a reader gone (POLLERR), which the next write reports.
        pollfd p{node_.handle(), POLLOUT, 0};
        const int r = ::poll(&p, 1, kEventsEveryMs);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) {
            fail(systemWords(errno));
            return false;
        }
    }
}

void Output_File::closeNode() {
    node_.close();
    if (std::exchange(waitShown_, false)) wait_->end();
}

bool Output_File::makeTemp(const QByteArray& target) {
    const QByteArray folder = folderOf(target);
    // What runs killed while saving here left behind (once a run), the
    // folder known by the name the system gives it, whatever name led there.
    const QString real = Real_Folder_Of(File_Name_From_Bytes(target));
    sweepAbandonedTemps(real.isEmpty() ? File_Name_From_Bytes(folder) : real, isOutputTempName);
    const QByteArray stem = folder + '/' + kTempHead;
    for (int tries = 0; tries < 100; ++tries) {
        const QByteArray number =
            QByteArray::number(QRandomGenerator::global()->generate(), 16).toUpper();
        const QByteArray path =
            stem + QByteArray(kTempDigits - number.size(), '0') + number + kTempTail;
        // The mode a new file gets, less the umask; an old file's follows.
        const int fd = createOwnTemp(path, 0666);
        if (fd >= 0) {
            tempFd_ = fd;
            tempPath_ = path;
            break;
        }
        if (errno == EACCES || errno == EPERM) {
            // The file itself may well be writable: it is the folder that
            // takes no new file, and the new file is made there first.
            const QString shown =
                Shown_File_Name(real.isEmpty() ? File_Name_From_Bytes(folder) : real);
            fail(QStringLiteral("The folder ") + shown +
                 QStringLiteral(" does not allow new files (") + systemWords(errno) +
                 QLatin1Char(')'));
            return false;
        }
        if (errno != EEXIST) {
            fail(systemWords(errno));
            return false;
        }
    }
    if (tempFd_ < 0) {
        fail(systemWords(EEXIST));
        return false;
    }
    target_ = target;
    if (!temp_.open(tempFd_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        fail(temp_.errorString());
        dropTemp();
        return false;
    }
    return true;
}

void Output_File::fail(const QString& why) {
    noteSaveFailure(why);
}

bool Output_File::open() {
    clearSaveFailure();
    const QByteArray native = QFile::encodeName(path_);
    struct stat st {};
    const bool exists = ::stat(native.constData(), &st) == 0;
    if (!exists && errno == ELOOP) {
        // A link that leads round in a circle names no file to write, and
        // a plain file must not take the link's place.
        fail(systemWords(ELOOP));
        return false;
    }
    if (exists && isNode(st)) return openNode(native, S_ISFIFO(st.st_mode));
    if (exists && S_ISDIR(st.st_mode)) {
        fail(systemWords(EISDIR));
        return false;
    }
    // Renaming over a file needs no right to write it; the user's refusal
    // to have it written holds all the same.
    if (exists && ::access(native.constData(), W_OK) != 0) {
        fail(systemWords(errno));
        return false;
    }
    if (!makeTemp(afterLinks(native))) return false;
    if (exists && S_ISREG(st.st_mode)) {
        // The new file takes the old one's place with its owner, group and
        // mode where the process may give them (the mode as it was, also a
        // read-only one written by root). The owner first: a change of owner
        // clears the set-id bits.
        mode_t mode = st.st_mode & 07777;
        if (::fchown(tempFd_, st.st_uid, st.st_gid) != 0) {
            // Set-id bits belong to the owner they were given by, whom the
            // new file does not have.
            mode &= ~mode_t(S_ISUID | S_ISGID);
        }
        (void)::fchmod(tempFd_, mode);
    }
    return true;
}

qint64 Output_File::write(const char* data, qint64 size) {
    if (wait_) return writeBetweenEvents(data, size);
    errno = 0;
    const qint64 n = device().write(data, size);
    if (n != size) fail(writeFailureText(device(), errno));
    return n;
}

void Output_File::cancelWriting() {
    done_ = true;
    if (direct_)
        closeNode();
    else
        dropTemp();
}

bool commitSaveFile(Output_File& file, QString* why) {
    QFileDevice& device = file.device();
    errno = 0;
    bool ok = device.isOpen() && !file.writeFailed_ && device.error() == QFileDevice::NoError &&
              device.flush() && device.error() == QFileDevice::NoError;
    QString reason;
    // The reason is taken before cancelWriting, which puts its own words in its place.
    if (!ok) reason = file.writeFailed_ ? saveFailure() : writeFailureText(device, errno);
    if (ok && !synced(device.handle())) {
        ok = false;
        reason = systemWords(errno);
    }
    if (ok) {
        file.done_ = true;
        if (file.direct_) {
            file.closeNode();
            return true;
        }
        // Closed before it takes the output's place; its lock, held apart,
        // keeps it from any sweep until then.
        if (file.closeTemp() &&
            ::rename(file.tempPath_.constData(), file.target_.constData()) == 0) {
            releaseOwnTemp(std::exchange(file.tempPath_, {}));
            return true;
        }
        reason = systemWords(errno);
        file.dropTemp();
    } else {
        file.cancelWriting();
    }
    file.fail(reason);
    if (why) *why = reason;
    return false;
}

} // namespace qvn::platform
