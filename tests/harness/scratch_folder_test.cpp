// The scratch folders of the test programs go after a passing run, whatever
// the tests left in them.

#include <gtest/gtest.h>

#include "support/test_env.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn::test {
namespace {

// Makes the folder name in the folder at, and returns a descriptor of it.
int folderAt(int at, const QByteArray& name) {
    // Returns -1 without opening anything when mkdirat fails, so callers can test the result with
    // d >= 0 and errno still holds the mkdirat error for the assertion message.
    if (::mkdirat(at, name.constData(), 0755) != 0) return -1;
    return ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Creates name inside the folder at and writes one byte to it. O_EXCL makes it fail on a name that
// already exists, and a failed open or short write yields false.
bool fileAt(int at, const QByteArray& name) {
    const int fd = ::openat(at, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, "x", 1) == 1;
    ::close(fd);
    return written;
}

TEST(ScratchFolders, AreRemovedWhateverTheirNamesAndDepth) {
    const QByteArray outside = QFile::encodeName(newTempDir());
    writeAllAt(outside + "/kept.gpx", "<gpx/>");
    struct Case {
        const char* name;
        // Fills the folder (a descriptor of it); false when it could not.
        std::function<bool(int)> fill;
    } cases[] = {
        {"a file whose name is not UTF-8", [](int at) { return fileAt(at, "in\xFF.gpx"); }},
        {"a folder whose name is not UTF-8",
         [](int at) {
             const int d = folderAt(at, "d\xFF");
             const bool made = d >= 0 && fileAt(d, "in.gpx") && fileAt(d, "out\xFF.kml");
             if (d >= 0) ::close(d);
             return made;
         }},
        {"folders nested deeper than the longest path",
         [](int at) {
             // A duplicate of at lets the loop close every descriptor it moves past, the first one
             // included, while the caller still closes at itself.
             int d = ::dup(at);
             qsizetype depth = 0;
             // Each level adds a 200-byte name and a slash, 201 bytes. With a PATH_MAX of 4096,
             // depth is 8040 after 40 levels, still within 8192, and 8241 after 41, so the loop
             // stops there. The letters cycle a to z by level.
             for (int level = 0; d >= 0 && depth <= 2 * PATH_MAX; ++level) {
                 const QByteArray name(200, char('a' + level % 26));
                 // Each folder is made relative to its parent's descriptor, so no full path is
                 // ever built and depth is not capped by PATH_MAX.
                 const int next = folderAt(d, name);
                 ::close(d);
                 d = next;
                 depth += name.size() + 1;
             }
             // d is -1 here if any level failed, so the case reports it could not fill.
             const bool made = d >= 0 && fileAt(d, "in\xFF.gpx");
             if (d >= 0) ::close(d);
             return made;
         }},
        {"a link to a folder outside, which stays",
         [&outside](int at) { return ::symlinkat(outside.constData(), at, "link") == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray root = QFile::encodeName(newTempDir());
        const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const bool filled = c.fill(fd);
        ::close(fd);
        ASSERT_TRUE(filled) << std::strerror(errno);
        // removeTree must report success and also leave no root behind.
        EXPECT_TRUE(removeTree(root));
        EXPECT_FALSE(existsAt(root));
    }
    // The link case must remove only the link, so the file behind it keeps its content.
    EXPECT_EQ(readAllAt(outside + "/kept.gpx"), "<gpx/>");
}

} // namespace
} // namespace qvn::test
