#include "services/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

Lock::Lock(const QString& path) : lock_(path + QStringLiteral(".lock")) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A change takes milliseconds: a lock this old belongs to a process that
    // hangs or died without removing it.
    lock_.setStaleLockTime(30000);
    held_ = lock_.tryLock(kLockWaitMs);
}

} // namespace qvn::settings_file
