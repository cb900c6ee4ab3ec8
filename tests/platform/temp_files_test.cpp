// The making of a run's own temporary file, when the system refuses part of it.

#include <gtest/gtest.h>

#include "platform/temp_files.h"
#include "support/test_env.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace qvn;

namespace {

// With one descriptor left the file can be made but its lock cannot be
// opened: the reason given is the one the system gave, not a name taken
// (which would send the caller through every other name, to end with "File
// exists").
TEST(OwnTemp, ARefusedLockGivesTheSystemsReason) {
    const QByteArray path = QFile::encodeName(test::newTempDir() + "/.own.tmp");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> held;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    ASSERT_FALSE(held.empty());
    ::close(held.back());
    held.pop_back();

    const int fd = platform::createOwnTemp(path, 0600);
    const int error = errno;

    for (int h : held) ::close(h);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(error, EMFILE);
    EXPECT_FALSE(QFile::exists(QFile::decodeName(path)));
    if (fd >= 0) {
        ::close(fd);
        platform::removeOwnTemp(path);
    }
}

} // namespace
