#include "services/settings_file.h"

#include "services/system_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

bool Write(const QString& path, const QByteArray& bytes) {
    return Write_File_Whole(path, bytes);
}

bool Rewrite(const QString& path, const std::function<QByteArray(const QByteArray& now)>& change,
             QByteArray* written) {
    if (written) written->clear();
    Lock lock(path);
    QByteArray now;
    if (!lock.held() || Read(path, now) == Read_Result::Failed) return false;
    const QByteArray out = change(now);
    if (!Write(path, out)) return false;
    if (written) *written = out;
    return true;
}

Lock::Lock(const QString& path) : lock_(path + QStringLiteral(".lock")) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A change takes milliseconds: a lock this old belongs to a process that
    // hangs or died without removing it.
    lock_.setStaleLockTime(30000);
    held_ = lock_.tryLock(kLockWaitMs);
}

} // namespace qvn::settings_file
