#include "platform/save_commit.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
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
} // namespace

QString writeFailureText(const QFileDevice& file, int error) {
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file.errorString();
}

bool commitSaveFile(QSaveFile& file, QString* why) {
    errno = 0;
    bool ok = file.isOpen() && file.error() == QFileDevice::NoError && file.flush() &&
              file.error() == QFileDevice::NoError;
    // The reason is taken before cancelWriting, which puts its own words in its place.
    if (!ok && why) *why = writeFailureText(file, errno);
    if (ok && !synced(file.handle())) {
        ok = false;
        if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    if (file.commit()) return true;
    if (why) *why = file.errorString();
    return false;
}

} // namespace qvn::platform
