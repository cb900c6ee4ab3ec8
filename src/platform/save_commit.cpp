#include "platform/save_commit.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

Output_File::Output_File(const QString& path) : save_(path) {}

Output_File::~Output_File() {
    // An output never committed is dropped: QSaveFile does so by itself.
    if (direct_ && !done_) node_.close();
}

void Output_File::fail(const QString& why) {
    noteSaveFailure(why);
}

bool Output_File::open() {
    clearSaveFailure();
    const QByteArray native = QFile::encodeName(save_.fileName());
    struct stat st {};
    const bool exists = ::stat(native.constData(), &st) == 0;
    if (!exists && errno == ELOOP) {
        // A link that leads round in a circle names no file to write;
        // QSaveFile would put a plain file in place of the link.
        fail(systemWords(ELOOP));
        return false;
    }
    if (exists && isNode(st)) {
        direct_ = true;
        node_.setFileName(save_.fileName());
        errno = 0;
        if (!node_.open(QIODevice::WriteOnly)) {
            fail(writeFailureText(node_, errno));
            return false;
        }
        return true;
    }
    errno = 0;
    if (exists && S_ISREG(st.st_mode) && ::access(native.constData(), W_OK) != 0) {
        // QSaveFile refuses it too, but in words of its own, without the reason.
        fail(systemWords(errno));
        return false;
    }
    errno = 0;
    if (!save_.open(QIODevice::WriteOnly)) {
        fail(writeFailureText(save_, errno));
        return false;
    }
    if (exists && S_ISREG(st.st_mode)) {
        // The new file takes the old one's place with its owner, group and
        // mode where the process may give them; QSaveFile gives only the
        // mode as this process sees it (a read-only file becomes writable for
        // root). The owner first: a change of owner clears the set-id bits.
        mode_t mode = st.st_mode & 07777;
        if (::fchown(save_.handle(), st.st_uid, st.st_gid) != 0) {
            // Set-id bits belong to the owner they were given by, whom the
            // new file does not have.
            mode &= ~mode_t(S_ISUID | S_ISGID);
        }
        (void)::fchmod(save_.handle(), mode);
    }
    return true;
}

qint64 Output_File::write(const char* data, qint64 size) {
    errno = 0;
    const qint64 n = device().write(data, size);
    if (n != size) fail(writeFailureText(device(), errno));
    return n;
}

void Output_File::cancelWriting() {
    done_ = true;
    if (direct_)
        node_.close();
    else
        save_.cancelWriting();
}

bool commitSaveFile(Output_File& file, QString* why) {
    QFileDevice& device = file.device();
    errno = 0;
    bool ok = device.isOpen() && device.error() == QFileDevice::NoError && device.flush() &&
              device.error() == QFileDevice::NoError;
    QString reason;
    // The reason is taken before cancelWriting, which puts its own words in its place.
    if (!ok) reason = writeFailureText(device, errno);
    if (ok && !synced(device.handle())) {
        ok = false;
        reason = systemWords(errno);
    }
    if (ok) {
        file.done_ = true;
        if (file.direct_) {
            file.node_.close();
            return true;
        }
        errno = 0;
        if (file.save_.commit()) return true;
        reason = writeFailureText(file.save_, errno);
    } else {
        file.cancelWriting();
    }
    file.fail(reason);
    if (why) *why = reason;
    return false;
}

} // namespace qvn::platform
