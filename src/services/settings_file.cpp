#include "services/settings_file.h"

#include "services/system_utils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn::settings_file {

namespace {
// How long a change waits for another process's change to end.
constexpr int kLockWaitMs = 10000;

Stamp stampOf(const struct stat& st) {
    Stamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}
} // namespace

Stamp Stamp_Of(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return stampOf(st);
}

Read_Result Read(const QString& path, QByteArray& bytes, Stamp* stamp, QString* why) {
    bytes.clear();
    if (stamp) *stamp = {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (!f.exists()) return Read_Result::Missing;
        if (why) *why = f.errorString();
        return Read_Result::Failed;
    }
    // Stamped before reading: a change made while reading moves the times
    // past this stamp, so the next look reads the file again.
    struct stat st;
    const bool stamped = ::fstat(f.handle(), &st) == 0;
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (why) *why = f.errorString();
        return Read_Result::Failed;
    }
    if (stamp && stamped) *stamp = stampOf(st);
    return Read_Result::Ok;
}

bool Write(const QString& path, const QByteArray& bytes, bool ownerOnly, QString* why) {
    return Write_File_Whole(path, bytes, ownerOnly, why);
}

bool Rewrite(const QString& path, const std::function<QByteArray(const QByteArray& now)>& change,
             QByteArray* written, bool ownerOnly, Stamp* stamp, QString* why) {
    if (written) written->clear();
    if (stamp) *stamp = {};
    Lock lock(path);
    if (!lock.held()) {
        if (why) *why = lock.why();
        return false;
    }
    QByteArray now;
    Stamp nowStamp;
    QString unread;
    const Read_Result r = Read(path, now, &nowStamp, &unread);
    if (r == Read_Result::Failed) {
        if (why) *why = QStringLiteral("it could not be read (") + unread + QLatin1Char(')');
        return false;
    }
    const QByteArray out = change(now);
    // Rewriting the same bytes would only cost a flush to the disk; an owner-only
    // file that others can still read is written anew to take its rights.
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                        QFileDevice::WriteOther;
    const bool same =
        r == Read_Result::Ok && out == now && !(ownerOnly && (QFile::permissions(path) & others));
    if (same) {
        if (stamp) *stamp = nowStamp;
    } else {
        if (!Write(path, out, ownerOnly, why)) return false;
        if (stamp) *stamp = Stamp_Of(path); // still under the lock: no other change came between
    }
    if (written) *written = out;
    return true;
}

Lock::Lock(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path + QStringLiteral(".lock"));
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        why_ = QStringLiteral("its lock file ") + QFile::decodeName(name) +
               QStringLiteral(" could not be made (") + error + QLatin1Char(')');
        return;
    }
    QDeadlineTimer deadline(kLockWaitMs);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        const bool busy = e == EWOULDBLOCK || e == EINTR;
        if (!busy || deadline.hasExpired()) {
            if (busy)
                why_ = QStringLiteral("another copy of Quorvin kept it locked");
            else
                why_ = QStringLiteral("it could not be locked (") +
                       QString::fromLocal8Bit(std::strerror(e)) + QLatin1Char(')');
            return;
        }
        ::usleep(2000);
    }
    held_ = true;
}

Lock::~Lock() {
    if (fd_ >= 0) ::close(fd_); // closing gives the lock up
}

} // namespace qvn::settings_file
