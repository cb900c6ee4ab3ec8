/*
 * On Linux, sync_file_range with only SYNC_FILE_RANGE_WRITE starts write-back without waiting; a
 * negative fd or offset, or a zero length, skips it.
 */
#include "platform/writeback.h"

#ifdef __linux__
#include <fcntl.h>
#endif

namespace qvn::platform {

void startWriteback(int fd, qint64 offset, qint64 length) {
#ifdef __linux__
    if (fd >= 0 && offset >= 0 && length > 0)
        ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(fd);
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}

} // namespace qvn::platform
