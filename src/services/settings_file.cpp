#include "services/settings_file.h"

#include "services/system_utils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qvn::settings_file {

namespace {
// How long a change waits for another process's change to end.
constexpr int kLockWaitMs = 10000;
} // namespace

Read_Result Read(const QString& path, QByteArray& bytes) {
    bytes.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return f.exists() ? Read_Result::Failed : Read_Result::Missing;
    bytes = f.readAll();
    return f.error() == QFileDevice::NoError ? Read_Result::Ok : Read_Result::Failed;
}

bool Write(const QString& path, const QByteArray& bytes, bool ownerOnly) {
    return Write_File_Whole(path, bytes, ownerOnly);
}

bool Rewrite(const QString& path, const std::function<QByteArray(const QByteArray& now)>& change,
             QByteArray* written, bool ownerOnly) {
    if (written) written->clear();
    Lock lock(path);
    QByteArray now;
    if (!lock.held() || Read(path, now) == Read_Result::Failed) return false;
    const QByteArray out = change(now);
    if (!Write(path, out, ownerOnly)) return false;
    if (written) *written = out;
    return true;
}

Lock::Lock(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path + QStringLiteral(".lock"));
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    QDeadlineTimer deadline(kLockWaitMs);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) return;
        ::usleep(2000);
    }
    held_ = true;
}

Lock::~Lock() {
    if (fd_ >= 0) ::close(fd_); // closing gives the lock up
}

} // namespace qvn::settings_file
