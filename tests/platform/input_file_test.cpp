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
#include <sys/mman.h>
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

namespace {

// Lets the file system's clock move on past the change time of path: a change
// made within the same tick as the file's write would leave the times as they
// were. Another file's change time shows the clock.
::testing::AssertionResult clockMovedOn(const QString& path) {
    struct stat written {};
    if (::stat(QFile::encodeName(path).constData(), &written) != 0)
        return ::testing::AssertionFailure() << "no file";
    const QString probe = path + ".probe";
    const bool moved = test::waitFor([&] {
        struct stat now {};
        QFile f(probe);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1 && f.flush() &&
               ::stat(QFile::encodeName(probe).constData(), &now) == 0 &&
               (now.st_ctim.tv_sec != written.st_ctim.tv_sec ||
                now.st_ctim.tv_nsec != written.st_ctim.tv_nsec);
    });
    QFile::remove(probe);
    return moved ? ::testing::AssertionSuccess()
                 : ::testing::AssertionFailure() << "the clock did not move";
}

// Sets the access and modification times of path to those in before.
bool putTimesBack(const QByteArray& path, const struct stat& before) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

// Changes the byte at offset through a shared mapping, as a program that
// maps a file writes it: no write call is made.
bool changeMapped(const QByteArray& path, qint64 offset, char byte) {
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool done = false;
    if (::fstat(fd, &st) == 0 && offset < st.st_size) {
        void* map =
            ::mmap(nullptr, std::size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            static_cast<char*>(map)[offset] = byte;
            done = ::msync(map, std::size_t(st.st_size), MS_SYNC) == 0;
            ::munmap(map, std::size_t(st.st_size));
        }
    }
    ::close(fd);
    return done;
}

} // namespace

// Whether the file changed after its open, as far as what was read from it
// goes (up to its zero tail through readAt, or all of it through a duplicate
// descriptor): any rewrite of its bytes counts, also one that puts the times
// back and is then hidden by a change of its names; what only touches its
// mode, its access time or its names does not, since the open file keeps its
// bytes.
TEST(InputFile, ChangedSinceOpenSeesRewritesButNotNewNames) {
    const QString dir = test::newTempDir();
    const QString path = dir + "/in.csv";
    const QByteArray name = QFile::encodeName(path);
    const QByteArray zeros(100, '\0');
    const QByteArray original = "first file\n" + zeros;
    auto write = [](const QString& at, const QByteArray& bytes, QIODevice::OpenMode mode) {
        QFile f(at);
        return f.open(mode) && f.write(bytes) == bytes.size();
    };
    // The original's bytes written again in place as rewrite gives them, of
    // the same size, and its times put back, as a copy that keeps the times
    // or a sync tool does.
    auto rewrite = [&](const QByteArray& bytes) {
        struct stat before {};
        return ::stat(name, &before) == 0 &&
               write(path, bytes, QIODevice::WriteOnly | QIODevice::Truncate) &&
               putTimesBack(name, before);
    };
    auto mapped = [&](qint64 offset) {
        struct stat before {};
        return ::stat(name, &before) == 0 && changeMapped(name, offset, 'X') &&
               putTimesBack(name, before);
    };
    auto newName = [&] { return ::link(name, QFile::encodeName(dir + "/also.csv")) == 0; };
    auto renamedOver = [&] {
        return write(dir + "/next.csv", "another file\n", QIODevice::WriteOnly) &&
               std::rename(QFile::encodeName(dir + "/next.csv").constData(), name) == 0;
    };
    const struct {
        const char* what;
        std::function<bool()> change; // false: the change could not be made
        bool changed;
    } cases[] = {
        {"nothing", [] { return true; }, false},
        {"another file renamed over it", renamedOver, false},
        {"its name deleted", [&] { return ::unlink(name) == 0; }, false},
        {"another name made for it", newName, false},
        {"another name made and removed",
         [&] { return newName() && QFile::remove(dir + "/also.csv"); }, false},
        {"renamed itself",
         [&] { return std::rename(name, QFile::encodeName(dir + "/moved.csv")) == 0; }, false},
        {"its mode changed", [&] { return ::chmod(name, 0400) == 0; }, false},
        {"its access time set",
         [&] {
             const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
             return ::utimensat(AT_FDCWD, name, times, 0) == 0;
         },
         false},
        {"bytes added", [&] { return write(path, "grown\n", QIODevice::Append); }, true},
        {"emptied", [&] { return QFile::resize(path, 0); }, true},
        {"written again in place, its times put back",
         [&] { return rewrite("other file\n" + zeros); }, true},
        {"written again in place, its times put back, another name made",
         [&] { return rewrite("other file\n" + zeros) && newName(); }, true},
        {"written again in place, its times put back, another file renamed over it",
         [&] { return rewrite("other file\n" + zeros) && renamedOver(); }, true},
        {"a byte changed through a mapping, its times put back, another name made",
         [&] { return mapped(1) && newName(); }, true},
        {"a byte of its zero tail changed through a mapping, its times put back, renamed over",
         [&] { return mapped(original.size() - 1) && renamedOver(); }, true},
    };
    enum class Through { Read_At, Duplicate };
    for (const Through through : {Through::Read_At, Through::Duplicate}) {
        for (const auto& c : cases) {
            const std::string what =
                std::string(c.what) + (through == Through::Read_At ? ", read" : ", duplicated");
            for (const char* other : {"/also.csv", "/moved.csv", "/next.csv"})
                QFile::remove(dir + other);
            QFile::remove(path);
            ASSERT_TRUE(write(path, original, QIODevice::WriteOnly)) << what;
            ASSERT_TRUE(clockMovedOn(path)) << what;
            const std::shared_ptr<const Input_File> file = Input_File::open(path);
            ASSERT_TRUE(file->isOpen()) << what;
            QByteArray bytes(int(original.size()), '\0');
            if (through == Through::Read_At) {
                // As the readers read: up to the zeros that end it.
                ASSERT_EQ(file->zeroTail(), 11) << what;
                ASSERT_EQ(file->readAt(0, bytes.data(), 11), 11) << what;
            } else {
                const int fd = file->duplicate();
                ASSERT_GE(fd, 0) << what;
                EXPECT_EQ(::pread(fd, bytes.data(), std::size_t(bytes.size()), 0), bytes.size())
                    << what;
                ::close(fd);
                EXPECT_EQ(bytes, original) << what;
            }
            ASSERT_TRUE(c.change()) << what;
            EXPECT_EQ(file->changedSinceOpen(), c.changed) << what;
            EXPECT_EQ(file->changedSinceOpen(), c.changed) << what << ", asked again";
        }
    }
}

// What was read is kept as few ranges, however small the reads: a file read
// a byte at a time is still vouched for after a change of its mode. Reads
// scattered too widely to be kept are not, and the file then counts as
// changed.
TEST(InputFile, ChangedSinceOpenKeepsWhatWasReadInFewRanges) {
    const QString dir = test::newTempDir();
    const QString path = dir + "/in.bin";
    const QByteArray name = QFile::encodeName(path);
    constexpr int kSize = 100000;
    QByteArray original(kSize, '\0');
    for (int k = 0; k < kSize; ++k) original[k] = char('a' + k % 26);
    const struct {
        const char* what;
        int first, step; // the offsets read, one byte each
        bool vouched;
    } cases[] = {
        {"every byte, forwards", 0, 1, true},
        {"every byte, backwards", kSize - 1, -1, true},
        {"every other byte", 0, 2, false},
    };
    for (const auto& c : cases) {
        QFile::remove(path);
        test::writeAll(path, original);
        ASSERT_TRUE(clockMovedOn(path)) << c.what;
        const std::shared_ptr<const Input_File> file = Input_File::open(path);
        ASSERT_TRUE(file->isOpen()) << c.what;
        for (int at = c.first; at >= 0 && at < kSize; at += c.step) {
            char byte = 0;
            ASSERT_EQ(file->readAt(at, &byte, 1), 1) << c.what;
            ASSERT_EQ(byte, original[at]) << c.what;
        }
        ASSERT_EQ(::chmod(name, 0400), 0) << c.what;
        EXPECT_EQ(file->changedSinceOpen(), !c.vouched) << c.what;
    }
}

namespace {

// The bytes this process has read so far, as the system counts them; -1
// where it does not say.
qint64 bytesReadByThisProcess() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

// The search for the zero bytes that end a file passes over holes of any size
// without reading them: a file of 64 GiB that is a hole, all of it or around
// a few bytes, costs a few pages of reading.
TEST(InputFile, TheZeroTailSearchReadsNoHole) {
    if (bytesReadByThisProcess() < 0) GTEST_SKIP() << "the system does not count bytes read";
    const QString dir = test::newTempDir();
    const QString path = dir + "/sparse.bin";
    const QByteArray name = QFile::encodeName(path);
    constexpr qint64 kGiB = qint64(1) << 30;
    constexpr qint64 kSize = 64 * kGiB;
    {
        // Whether the temporary folder holds sparse files whose holes the
        // system can tell.
        test::writeAll(path, {});
        if (::truncate(name.constData(), off_t(kSize)) != 0)
            GTEST_SKIP() << "the temporary folder cannot hold a 64 GiB sparse file";
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat st {};
        const bool statted = ::fstat(fd, &st) == 0;
        errno = 0;
        const bool holes = ::lseek(fd, 0, SEEK_DATA) < 0 && errno == ENXIO;
        ::close(fd);
        ASSERT_TRUE(statted);
        if (qint64(st.st_blocks) * 512 > kGiB || !holes)
            GTEST_SKIP() << "the temporary folder's file system keeps no holes it can tell";
    }
    const struct {
        const char* what;
        QList<std::pair<qint64, QByteArray>> writes; // at offset, these bytes
        qint64 tail;
    } cases[] = {
        {"all of it a hole", {}, 0},
        {"a byte, then the hole", {{0, "x"}}, 1},
        {"text, then the hole", {{0, QByteArray(5000, 't')}}, 5000},
        {"a hole, a byte in its middle, a hole", {{32 * kGiB, "y"}}, 32 * kGiB + 1},
        {"a byte, a hole, zeros written, a hole",
         {{0, "x"}, {48 * kGiB, QByteArray(8192, '\0')}},
         1},
        {"a byte, a hole, a byte near its end, a hole",
         {{0, "x"}, {kSize - 5000, "z"}},
         kSize - 4999},
    };
    // Reading a few pages around each piece of data is all there is to do.
    constexpr qint64 kMostRead = 256 << 10;
    for (const auto& c : cases) {
        QFile::remove(path);
        test::writeAll(path, {});
        ASSERT_EQ(::truncate(name.constData(), off_t(kSize)), 0) << c.what;
        for (const auto& [at, bytes] : c.writes) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0) << c.what;
            EXPECT_EQ(::pwrite(fd, bytes.constData(), std::size_t(bytes.size()), off_t(at)),
                      bytes.size())
                << c.what;
            ::close(fd);
        }
        const std::shared_ptr<const Input_File> file = Input_File::open(path);
        ASSERT_TRUE(file->isOpen()) << c.what;
        const qint64 before = bytesReadByThisProcess();
        EXPECT_EQ(file->zeroTail(), c.tail) << c.what;
        const qint64 read = bytesReadByThisProcess() - before;
        EXPECT_LE(read, kMostRead) << c.what;
    }
    QFile::remove(path);
}
