#include "platform/save_commit.h"

#include <QSaveFile>

#include <cerrno>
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

bool commitSaveFile(QSaveFile& file) {
    if (!file.isOpen() || file.error() != QFileDevice::NoError || !file.flush() ||
        file.error() != QFileDevice::NoError || !synced(file.handle())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace qvn::platform
