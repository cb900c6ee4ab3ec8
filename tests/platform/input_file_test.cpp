// The one open of a file that is to be read: what it finds at the name, and
// the reads from it, which come from the file as it was opened and never go
// past its size then.

#include <gtest/gtest.h>

#include "platform/input_file.h"
#include "support/test_env.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace qvn;
using namespace qvn::platform;

namespace {

// Opens path on a thread of its own. An open that waits (for a writer of a
// named pipe) is released after the longest wait by a writer that comes, so
// the test ends and says so.
std::shared_ptr<const Input_File> openWithoutWaiting(const QString& path, bool& waited) {
    auto opened = std::async(std::launch::async, [&] { return Input_File::open(path); });
    // A refusal takes no time at all; an open still going after this long
    // waits for a writer.
    constexpr int kWaitMs = 30000;
    waited = opened.wait_for(std::chrono::milliseconds(kWaitMs)) != std::future_status::ready;
    int writer = -1;
    if (waited) writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    std::shared_ptr<const Input_File> file = opened.get();
    if (writer >= 0) ::close(writer);
    return file;
}

TEST(InputFile, WhatStandsAtTheNameIsFoundWithoutWaiting) {
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/plain.gpx", "twelve bytes");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe.gpx").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir + "/plain.gpx", dir + "/link.gpx"));
    using O = Input_File::Outcome;
    const struct {
        QString name;
        O outcome;
        int error;
        qint64 size;
    } cases[] = {
        {dir + "/plain.gpx", O::Open, 0, 12},
        {dir + "/link.gpx", O::Open, 0, 12},
        {dir + "/none.gpx", O::Missing, 0, 0},
        {dir + "/plain.gpx/in.gpx", O::Missing, 0, 0},
        {dir, O::Not_Plain, 0, 0},
        {dir + "/pipe.gpx", O::Not_Plain, 0, 0},
        {dir + "/" + QString(256, 'n') + ".gpx", O::Failed, ENAMETOOLONG, 0},
        {QString(), O::Missing, 0, 0},
    };
    for (const auto& c : cases) {
        bool waited = false;
        const std::shared_ptr<const Input_File> file = openWithoutWaiting(c.name, waited);
        EXPECT_FALSE(waited) << qPrintable(c.name);
        EXPECT_EQ(file->outcome(), c.outcome) << qPrintable(c.name);
        EXPECT_EQ(file->error(), c.error) << qPrintable(c.name);
        EXPECT_EQ(file->size(), c.size) << qPrintable(c.name);
        EXPECT_EQ(file->isOpen(), c.outcome == O::Open) << qPrintable(c.name);
    }
    EXPECT_EQ(Input_File::open(dir + "/" + QString(256, 'n'))->reason(),
              QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
}

// What was opened is read, as it was then: bytes added later and a file
// renamed over the name are not, and a file that reads on past its size (a
// kernel file of size 0) ends at once.
TEST(InputFile, ReadsComeFromTheFileAsItWasOpened) {
    const QString dir = test::newTempDir();
    const QString path = dir + "/in.csv";
    test::writeAll(path, "first file\n");
    const std::shared_ptr<const Input_File> file = Input_File::open(path);
    ASSERT_TRUE(file->isOpen());
    {
        QFile grow(path);
        ASSERT_TRUE(grow.open(QIODevice::Append));
        grow.write("grown later\n");
    }
    test::writeAll(dir + "/next.csv", "another file, renamed over the first\n");
    ASSERT_EQ(std::rename(QFile::encodeName(dir + "/next.csv").constData(),
                          QFile::encodeName(path).constData()),
              0);

    char bytes[64] = {};
    EXPECT_EQ(file->readAt(0, bytes, sizeof bytes), 11);
    EXPECT_EQ(QByteArray(bytes, 11), "first file\n");
    EXPECT_EQ(file->readAt(6, bytes, 4), 4);
    EXPECT_EQ(QByteArray(bytes, 4), "file");
    EXPECT_EQ(file->readAt(11, bytes, sizeof bytes), 0);

    Input_Device device(file);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_EQ(device.size(), 11);
    EXPECT_EQ(device.peek(5), "first");
    EXPECT_EQ(device.readAll(), "first file\n");
    EXPECT_TRUE(device.seek(6));
    EXPECT_EQ(device.read(64), "file\n");
    EXPECT_TRUE(device.atEnd());
    EXPECT_FALSE(device.failed());

    const QString endless = QStringLiteral("/proc/self/pagemap");
    if (QFile::exists(endless)) {
        const std::shared_ptr<const Input_File> kernel = Input_File::open(endless);
        ASSERT_TRUE(kernel->isOpen());
        EXPECT_EQ(kernel->size(), 0);
        EXPECT_EQ(kernel->readAt(0, bytes, sizeof bytes), 0);
    }
}

// Where the zero bytes that end a file begin, whether they were written or
// left as holes, and wherever a block of the backward search ends.
TEST(InputFile, TheZeroBytesThatEndAFileAreFoundFromItsEnd) {
    const QString dir = test::newTempDir();
    const qint64 mib = qint64(1) << 20;
    struct Case {
        const char* name;
        QByteArray bytes; // written
        qint64 hole;      // then the size set this much further
        qint64 tail;      // expected
    };
    const QByteArray zeros3m(int(3 * mib), '\0');
    const Case cases[] = {
        {"empty", "", 0, 0},
        {"text", "abc", 0, 3},
        {"text and zeros", QByteArray("abc\0\0\0", 6), 0, 3},
        {"zeros only", QByteArray(10000, '\0'), 0, 0},
        {"zeros then a byte", zeros3m + "x", 0, 3 * mib + 1},
        {"a byte then a hole", "x", 3 * 1024 * mib, 1},
        {"a byte, zeros, a hole", "x" + zeros3m, 5 * mib, 1},
        {"a byte at a block's end", QByteArray(int(mib - 1), '\0') + "y" + zeros3m, 0, mib},
        {"a byte at a block's start", QByteArray(int(mib), '\0') + "y" + zeros3m, 0, mib + 1},
        {"a byte at a page's end", QByteArray(4095, '\0') + "z" + QByteArray(4093, '\0'), 0, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/in.bin";
        test::writeAll(path, c.bytes);
        if (c.hole > 0) {
            ASSERT_EQ(
                ::truncate(QFile::encodeName(path).constData(), off_t(c.bytes.size() + c.hole)), 0);
        }
        const std::shared_ptr<const Input_File> file = Input_File::open(path);
        ASSERT_TRUE(file->isOpen());
        EXPECT_EQ(file->zeroTail(), c.tail);
        EXPECT_EQ(file->zeroTail(), c.tail); // found once, kept
    }
}

} // namespace

// Whether the file changed after its open: any rewrite of its bytes counts,
// also one that puts the times back; what only touches its names does not,
// since the open file keeps its bytes.
TEST(InputFile, ChangedSinceOpenSeesRewritesButNotNewNames) {
    const QString dir = test::newTempDir();
    const QString path = dir + "/in.csv";
    const QByteArray name = QFile::encodeName(path);
    auto write = [](const QString& at, const QByteArray& bytes, QIODevice::OpenMode mode) {
        QFile f(at);
        return f.open(mode) && f.write(bytes) == bytes.size();
    };
    const struct {
        const char* what;
        std::function<bool()> change; // false: the change could not be made
        bool changed;
    } cases[] = {
        {"nothing", [] { return true; }, false},
        {"another file renamed over it",
         [&] {
             return write(dir + "/next.csv", "another file\n", QIODevice::WriteOnly) &&
                    std::rename(QFile::encodeName(dir + "/next.csv").constData(), name) == 0;
         },
         false},
        {"its name deleted", [&] { return ::unlink(name) == 0; }, false},
        {"another name made for it",
         [&] { return ::link(name, QFile::encodeName(dir + "/also.csv").constData()) == 0; },
         false},
        {"bytes added", [&] { return write(path, "grown\n", QIODevice::Append); }, true},
        {"emptied", [&] { return QFile::resize(path, 0); }, true},
        {"written again in place, its times put back",
         [&] {
             struct stat before {};
             if (::stat(name, &before) != 0) return false;
             if (!write(path, "other file\n", QIODevice::WriteOnly | QIODevice::Truncate))
                 return false;
             const timespec times[2] = {before.st_atim, before.st_mtim};
             return ::utimensat(AT_FDCWD, name, times, 0) == 0;
         },
         true},
    };
    for (const auto& c : cases) {
        QFile::remove(path);
        QFile::remove(dir + "/also.csv");
        ASSERT_TRUE(write(path, "first file\n", QIODevice::WriteOnly)) << c.what;
        // A change made within the same tick of the file system's clock as
        // the write leaves the times as they were: the clock is let move on
        // first, as another file's change time shows.
        struct stat written {};
        ASSERT_EQ(::stat(name, &written), 0);
        const QString probe = dir + "/probe";
        ASSERT_TRUE(test::waitFor([&] {
            struct stat now {};
            return write(probe, "x", QIODevice::WriteOnly) &&
                   ::stat(QFile::encodeName(probe).constData(), &now) == 0 &&
                   (now.st_ctim.tv_sec != written.st_ctim.tv_sec ||
                    now.st_ctim.tv_nsec != written.st_ctim.tv_nsec);
        }));
        const std::shared_ptr<const Input_File> file = Input_File::open(path);
        ASSERT_TRUE(file->isOpen()) << c.what;
        ASSERT_TRUE(c.change()) << c.what;
        EXPECT_EQ(file->changedSinceOpen(), c.changed) << c.what;
    }
}
