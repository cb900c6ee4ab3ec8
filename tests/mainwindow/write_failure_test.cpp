// Writes that fail at their very end, as on a full disk: the last bytes, held
// back in the file's buffer until it is closed, cannot be written, or the
// disk cannot keep what it was given when the file is synced. Every door that
// writes a whole file says so naming the file, leaves the file it would have
// replaced as it was, leaves no temporary file beside it or in the work
// folder, and records nothing as saved. A limit on the size of files this
// process may write stands in for the full disk.

#include <gtest/gtest.h>

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/poi_text.h"
#include "formats/gpx/favorites.h"
#include "mainwindow/autosave.h"
#include "mainwindow/command_line.h"
#include "mainwindow/format_table.h"
#include "mainwindow/recovery_file.h"
#include "mainwindow/save_dispatch.h"
#include "platform/checked_stream.h"
#include "platform/save_commit.h"
#include "services/settings.h"
#include "services/system_utils.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace qvn;

namespace {

// Fewer bytes than any file of two POIs takes, and far fewer than the 16 KiB
// a file keeps in its buffer before it writes: the write fails at the close.
constexpr qint64 kLimit = 8;
constexpr qint64 kPartLimit = 64 * 1024;
const QByteArray kOld = "old!";

// Every writer of a whole file: Save As with the file name and filter.
struct Writer_Case {
    const char* name;
    int filterIndex;
};
const Writer_Case kWriters[] = {
    {"out.gpx", 0},  {"out.kml", 0},  {"out.csv", 2},  {"out.csv", 5},  {"out.csv", 6},
    {"out.csv", 9},  {"out.csv", 10}, {"out.csv", 11}, {"out.csv", 12}, {"out.ov2", 0},
    {"out.mgln", 0}, {"out.gpi", 0},  {"out.xls", 0},  {"out.xlsx", 0},
};

// How a write is made to fail.
enum class Fault {
    Size_Limit,  // no file may grow past kLimit bytes
    Failed_Sync, // the disk cannot keep the file when it is synced
    None,        // the test sets up its own fault around the write
};

int failSync(int) {
    errno = EIO;
    return -1;
}

// The writes of the workbook libraries' work files that fail: the at-th,
// counted over every file of the save, and the laterAt-th when that is
// set. An error of 0 makes it say that it wrote everything while it kept
// nothing, as a disk that loses data.
struct Stream_Fault {
    int at = 0;
    int error = 0;
    int laterAt = 0;
    int laterError = 0;
    int calls = 0;
};
Stream_Fault streamFault;

ssize_t faultyStreamWrite(int fd, const void* data, size_t size) {
    ++streamFault.calls;
    const bool first = streamFault.calls == streamFault.at;
    if (!first && streamFault.calls != streamFault.laterAt) return ::write(fd, data, size);
    const int error = first ? streamFault.error : streamFault.laterError;
    if (error == 0) return ssize_t(size);
    errno = error;
    return -1;
}

// While it lives, the program's work folder is a file system of its own with
// room for a few kilobytes only, as a work folder on a full disk. Mounting
// takes the right to mount; without it, ready() is false and why() says so.
class Full_Work_Folder {
public:
    explicit Full_Work_Folder(const QString& folder) : folder_(folder) {
        QDir().mkpath(folder_);
        const QByteArray native = QFile::encodeName(folder_);
        if (::mount("tmpfs", native.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
            why_ = QStringLiteral("cannot mount a small file system for the work folder (") +
                   QString::fromLocal8Bit(std::strerror(errno)) +
                   QStringLiteral("); that takes the right to mount, which root usually has");
            return;
        }
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", native);
        mounted_ = true;
    }
    ~Full_Work_Folder() {
        if (!mounted_) return;
        qputenv("XDG_RUNTIME_DIR", oldRuntime_);
        // Detached, as the program may still hold a file of its work folder
        // open; a plain unmount would then fail and leave the mount behind.
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    Full_Work_Folder(const Full_Work_Folder&) = delete;
    Full_Work_Folder& operator=(const Full_Work_Folder&) = delete;
    bool ready() const { return mounted_; }
    std::string why() const { return why_.toStdString(); }

private:
    QString folder_;
    QString why_;
    QByteArray oldRuntime_;
    bool mounted_ = false;
};

class WriteFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        Reset_Settings_To_Defaults();
        Set_Caption(Plain_Title);
        setUserIo(&io);
        dir = test::newTempDir();
        addPoi("Alpha", "48.1", "11.5", "a");
        addPoi("Bravo", "48.2", "11.6", "b");
    }
    void TearDown() override {
        Set_Save_Path_Hook({});
        setUserIo(nullptr);
        Reset_Document();
        Reset_Settings_To_Defaults();
    }
    static void addPoi(const char* name, const char* lat, const char* lon, const char* category) {
        POI_Record r;
        r.Name = QString::fromLatin1(name);
        r.Latitude = QString::fromLatin1(lat);
        r.Longitude = QString::fromLatin1(lon);
        r.Category = QString::fromLatin1(category);
        POI_Array.append(r);
    }
    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden);
    }
    // One message, the writers' shared one; MGLN has its own, naming the file as well.
    bool namedFailure(const QString& path) const {
        return io.messages().size() == 1 &&
               (io.messages()[0] == Save_Failure_Text(path) ||
                (path.endsWith(".mgln") && io.messages()[0].contains(path)));
    }
    // The message's lines include why, the system's words for the cause, as
    // a line of its own.
    bool saysWhy(const QString& why) const {
        return !io.messages().isEmpty() && io.messages()[0].split("\r\n").contains(why);
    }
    static bool isWorkbook(const QString& path) {
        return path.endsWith(".xls") || path.endsWith(".xlsx");
    }
    // The reason line of a workbook that the work folder could not take.
    static QString inWorkFolder(const QString& why) {
        return why + " (work folder " + Temp_Folder() + ")";
    }
    // POIs enough that a workbook sheet's part passes kPartLimit, though the
    // packed workbook keeps well below it.
    static void addManyPois() {
        for (int k = 0; k < 1500; ++k) addPoi("Waypoint", "48.123456", "11.654321", "camp");
    }
    // Runs write under the fault, over an old file at path; what it must
    // leave: its failure, one message naming path, the old file, no other
    // file in its folder or in the work folder, and the list's unsaved mark.
    void expectFailureKeepsOld(const std::string& what, const QString& path,
                               const std::function<bool()>& write, Fault fault = Fault::Size_Limit,
                               const QString& why = {}) {
        test::writeAll(path, kOld);
        const QStringList before = filesIn(QFileInfo(path).absolutePath());
        const QString work = Temp_Folder();
        const QStringList workBefore = filesIn(work);
        io.shown.clear();
        Modified_Flag = 1;
        bool ok = true;
        if (fault == Fault::Size_Limit) {
            test::File_Size_Limit limit(kLimit);
            ok = write();
        } else if (fault == Fault::Failed_Sync) {
            platform::Sync_File = failSync;
            const auto end = qScopeGuard([] { platform::Sync_File = nullptr; });
            ok = write();
        } else {
            ok = write();
        }
        EXPECT_FALSE(ok) << what;
        EXPECT_TRUE(namedFailure(path)) << what << "\n" << qPrintable(io.messages().join('\n'));
        if (!why.isEmpty()) {
            EXPECT_TRUE(saysWhy(why)) << what << ": no line \"" << qPrintable(why) << "\" in\n"
                                      << qPrintable(io.messages().join('\n'));
        }
        EXPECT_EQ(test::readAll(path), kOld) << what;
        EXPECT_EQ(filesIn(QFileInfo(path).absolutePath()), before) << what;
        EXPECT_EQ(filesIn(work), workBefore) << what;
        EXPECT_EQ(Modified_Flag, 1) << what;
    }

    ScriptedUserIo io;
    QString dir;
};

} // namespace

// Save As through every writer of a whole file, CSV flavour by flavour, with
// its last bytes refused and with a sync that fails: the list is not
// recorded as saved to that file.
TEST_F(WriteFailureTest, EveryWriterThatCannotFinishKeepsTheOldFile) {
    for (const Writer_Case& c : kWriters) {
        const Writer_Entry* entry = Find_Writer(QString::fromLatin1(c.name), c.filterIndex);
        const std::string writer = std::string(c.name) + " " + std::to_string(c.filterIndex);
        ASSERT_TRUE(entry) << writer;
        if (!entry->write) {
            ADD_FAILURE() << writer << " is not built in";
            continue;
        }
        // Without the limit the writer writes more than the limit lets through.
        const QString free = dir + "/free/" + c.name;
        QDir().mkpath(dir + "/free");
        ASSERT_TRUE(Save_To_Path(free, c.filterIndex, 0)) << writer;
        ASSERT_GT(QFileInfo(free).size(), kLimit) << writer;
        QFile::remove(free);
        for (const Fault fault : {Fault::Size_Limit, Fault::Failed_Sync}) {
            const std::string what =
                writer + (fault == Fault::Size_Limit ? " (size limit)" : " (failed sync)");
            Current_File.clear();
            Set_Caption(Plain_Title);
            const QString path = dir + "/" + c.name;
            // A workbook is written whole in the work folder first, where the
            // size limit stops it; a sync fails on the output itself.
            const QString why = fault == Fault::Failed_Sync ? QStringLiteral("Input/output error")
                                : isWorkbook(path)          ? inWorkFolder("File too large")
                                                            : QStringLiteral("File too large");
            expectFailureKeepsOld(
                what, path, [&] { return Save_To_Path(path, c.filterIndex, 0); }, fault, why);
            EXPECT_TRUE(Current_File.isEmpty()) << what;
            EXPECT_EQ(Caption(), Plain_Title) << what;
        }
    }
}

// A conversion whose output cannot be synced ends with exit status 1 and
// leaves the old output.
TEST_F(WriteFailureTest, AConversionWhoseOutputCannotBeSyncedFails) {
    const QString in = dir + "/in.gpx";
    ASSERT_TRUE(Save_To_Path(in, 0, 0));
    const QString out = dir + "/out.kml";
    test::writeAll(out, kOld);
    platform::Sync_File = failSync;
    const auto end = qScopeGuard([] { platform::Sync_File = nullptr; });
    EXPECT_EQ(Run_Batch(Parse_Command_Line({in, "-o", out})), 1);
    setUserIo(&io);
    EXPECT_EQ(test::readAll(out), kOld);
    EXPECT_EQ(filesIn(dir), (QStringList{"in.gpx", "out.kml"}));
}

// The workbook library writes the parts of a workbook into files of the work
// folder, and a part cut there does not make it fail. A workbook whose parts
// were not all written whole replaces nothing: here under a limit on file
// sizes that the finished file keeps to but one of its parts does not. With
// two POIs that is the theme (7 KB of XML, the largest part), whose cut
// leaves no cell out; with many, the sheet.
TEST_F(WriteFailureTest, AWorkbookWithACutPartKeepsTheOldFile) {
    struct Case {
        const char* what;
        qint64 limit;
        bool many;
    } cases[] = {{"theme cut", 6 * 1024, false}, {"sheet cut", kPartLimit, true}};
    for (const Case& c : cases) {
        if (c.many) addManyPois();
        const QString free = dir + "/free.xlsx";
        ASSERT_TRUE(Save_To_Path(free, 0, 0)) << c.what;
        ASSERT_LT(QFileInfo(free).size(), c.limit) << c.what;
        QFile::remove(free);
        Current_File.clear();
        const QString path = dir + "/out.xlsx";
        expectFailureKeepsOld(
            c.what, path,
            [&] {
                test::File_Size_Limit limit(c.limit);
                return Save_To_Path(path, 0, 0);
            },
            Fault::None, inWorkFolder("File too large"));
        EXPECT_TRUE(Current_File.isEmpty()) << c.what;
    }
}

// The workbook libraries let a failed write of their work files pass, and
// what they do next overwrites its reason: the reason given is still the
// system's for that write, once only, early or late in the file, also when
// a later write fails for another. A write that said it wrote what it lost
// shows in the check of the finished file.
// An earlier save's reason is no reason of this one: each workbook save here
// follows a GPX save that failed for a reason of its own.
TEST_F(WriteFailureTest, AWorkbookWhoseWorkFileLosesAWriteSaysWhy) {
    addManyPois();
    struct Case {
        int at;
        int error;
        const char* why;
        int laterAt = 0;
        int laterError = 0;
    } cases[] = {{1, EIO, "Input/output error"},
                 {4, ENOSPC, "No space left on device"},
                 {2, EFBIG, "File too large"},
                 {2, 0, "A write was cut short"},
                 {2, EIO, "Input/output error", 3, ENOSPC}};
    const auto end = qScopeGuard([] { platform::Stream_Write = nullptr; });
    for (const char* name : {"out.xls", "out.xlsx"}) {
        for (const Case& c : cases) {
            const std::string what =
                std::string(name) + " write " + std::to_string(c.at) + " fails: " + c.why;
            expectFailureKeepsOld(
                what + " (the GPX save before)", dir + "/out.gpx",
                [&] { return Save_To_Path(dir + "/out.gpx", 0, 0); }, Fault::Size_Limit,
                "File too large");
            const QString path = dir + "/" + name;
            streamFault = {c.at, c.error, c.laterAt, c.laterError, 0};
            platform::Stream_Write = faultyStreamWrite;
            expectFailureKeepsOld(
                what, path, [&] { return Save_To_Path(path, 0, 0); }, Fault::None,
                inWorkFolder(c.why));
            platform::Stream_Write = nullptr;
            EXPECT_GE(streamFault.calls, std::max(c.at, c.laterAt))
                << what << ": the write was never made";
            QFile::remove(dir + "/out.gpx");
        }
    }
}

// The same with a work folder that runs full; the workbook read is written
// over itself, as on the command line "in.xlsx -o in.xlsx".
TEST_F(WriteFailureTest, AWorkbookWithAFullWorkFolderKeepsTheOldFile) {
    addManyPois();
    Full_Work_Folder full(dir + "/work");
    if (!full.ready()) GTEST_SKIP() << full.why();
    for (const char* name : {"out.xlsx", "out.xls"}) {
        const QString path = dir + "/" + name;
        expectFailureKeepsOld(
            name, path, [&] { return Save_To_Path(path, 0, 0); }, Fault::None,
            inWorkFolder("No space left on device"));
        EXPECT_TRUE(Current_File.isEmpty()) << name;
    }
}

// Every writer goes in place the same way, the workbooks too: through a
// symbolic link to the file it points at, which then holds the new file.
TEST_F(WriteFailureTest, EveryWriterWritesThroughALink) {
    for (const Writer_Case& c : kWriters) {
        const std::string what = std::string(c.name) + " " + std::to_string(c.filterIndex);
        const QString target = dir + "/target/" + c.name;
        QDir().mkpath(dir + "/target");
        test::writeAll(target, kOld);
        const QString link = dir + "/" + c.name;
        ASSERT_TRUE(QFile::link(target, link)) << what;
        EXPECT_TRUE(Save_To_Path(link, c.filterIndex, 0)) << what;
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << what;
        EXPECT_NE(test::readAll(target), kOld) << what;
        EXPECT_EQ(filesIn(dir + "/target"), QStringList{c.name}) << what;
        QFile::remove(link);
        QFile::remove(target);
    }
}

// ... and over a read-only file not at all.
// Root may write any file, so as root the test runs in a copy of this
// program that has become an ordinary user.
TEST_F(WriteFailureTest, EveryWriterRefusesAReadOnlyFile) {
    test::RunResult child;
    if (test::rerunAsOrdinaryUser("WriteFailureTest.EveryWriterRefusesAReadOnlyFile", &child)) {
        ASSERT_TRUE(child.finished);
        EXPECT_EQ(child.exitCode, 0) << child.out.constData() << qPrintable(child.err);
        EXPECT_TRUE(child.out.contains("[  PASSED  ] 1 test."))
            << child.out.constData() << qPrintable(child.err);
        return;
    }
    for (const Writer_Case& c : kWriters) {
        const std::string what = std::string(c.name) + " " + std::to_string(c.filterIndex);
        const QString path = dir + "/" + c.name;
        test::writeAll(path, kOld);
        QFile::setPermissions(path, QFile::ReadOwner);
        io.shown.clear();
        EXPECT_FALSE(Save_To_Path(path, c.filterIndex, 0)) << what;
        EXPECT_TRUE(namedFailure(path)) << what << "\n" << qPrintable(io.messages().join('\n'));
        EXPECT_TRUE(saysWhy("Permission denied")) << what << "\n"
                                                  << qPrintable(io.messages().join('\n'));
        EXPECT_EQ(test::readAll(path), kOld) << what;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path);
    }
}

// ... nor over a file the user may write in a folder that takes no new file:
// the new file is made beside the old one first, so the save is refused and
// the old file kept, and the message names the folder as the cause, not the
// file. As root, in a copy of this program that has become an ordinary user.
TEST_F(WriteFailureTest, EveryWriterNamesAFolderThatTakesNoNewFile) {
    test::RunResult child;
    if (test::rerunAsOrdinaryUser("WriteFailureTest.EveryWriterNamesAFolderThatTakesNoNewFile",
                                  &child)) {
        ASSERT_TRUE(child.finished);
        EXPECT_EQ(child.exitCode, 0) << child.out.constData() << qPrintable(child.err);
        EXPECT_TRUE(child.out.contains("[  PASSED  ] 1 test."))
            << child.out.constData() << qPrintable(child.err);
        return;
    }
    const QString folder = dir + "/closed";
    const QString why = "The folder " + folder + " does not allow new files (Permission denied)";
    for (const Writer_Case& c : kWriters) {
        const std::string what = std::string(c.name) + " " + std::to_string(c.filterIndex);
        QDir().mkpath(folder);
        const QString path = folder + "/" + c.name;
        test::writeAll(path, kOld);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        const auto open = qScopeGuard([&] {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::remove(path);
        });
        io.shown.clear();
        EXPECT_FALSE(Save_To_Path(path, c.filterIndex, 0)) << what;
        EXPECT_TRUE(namedFailure(path)) << what << "\n" << qPrintable(io.messages().join('\n'));
        EXPECT_TRUE(saysWhy(why)) << what << "\n" << qPrintable(io.messages().join('\n'));
        EXPECT_EQ(test::readAll(path), kOld) << what;
        EXPECT_EQ(filesIn(folder), QStringList{c.name}) << what;
    }
}

// File > Save rewrites the current file in place: no "saved" notice; the
// recovery file and the device Favorites copy go through the same writer.
TEST_F(WriteFailureTest, SaveRecoveryAndFavoritesThatCannotFinishKeepTheOldFile) {
    const QString out = dir + "/out.gpx";
    expectFailureKeepsOld("save", out, [&] {
        Current_File = out;
        Set_Caption(Document_Caption(out));
        return File_Save();
    });
    expectFailureKeepsOld("recovery", out, [&] { return Write_Recovery_File(out); });

    const QString garmin = dir + "/Garmin/GPX";
    QDir().mkpath(garmin);
    test::writeAll(garmin + "/Current.gpx", "<gpx/>");
    Set_Volume_Lister([this] { return QList<Mounted_Volume>{{dir, "/dev/sdb1", "vfat"}}; });
    Install_File_Hooks();
    const auto end = qScopeGuard([] {
        Set_Volume_Lister(nullptr);
        Set_Favorites_Io({});
        Set_Recovery_Io({});
    });
    expectFailureKeepsOld("favorites", garmin + "/QVN.gpx", [] {
        Menu_File_Save_Favorites_Click();
        return Modified_Flag == 0;
    });
}

// Export by a field writes one file per key: the first one that cannot be
// finished ends the export, and stays as it was.
TEST_F(WriteFailureTest, AnExportThatCannotFinishAFileKeepsItsOldFile) {
    const QString out = dir + "/out.gpx";
    Set_Save_Path_Hook([&](const QString&, const QString&, QString& path, int& filterIndex) {
        path = out;
        filterIndex = 0;
        return true;
    });
    expectFailureKeepsOld("export", dir + "/out_a.gpx", [] {
        return Save_POI_File(Export_Title(Export_Category), Export_Category);
    });
    EXPECT_FALSE(QFileInfo::exists(dir + "/out_b.gpx"));
}

namespace {

// Reads a named pipe on a thread of its own until its writer closes it. The
// pipe is opened at once without waiting for a writer; poll then waits for
// the first bytes, or for the end once a writer has come and gone. end()
// comes and goes as a writer through another name of the pipe, so that the
// reader ends also when no writer ever came: the pipe's own name may name a
// plain file by then.
class Pipe_Reader {
public:
    explicit Pipe_Reader(const QString& fifo) : other_(fifo + ".other") {
        ::link(QFile::encodeName(fifo).constData(), QFile::encodeName(other_).constData());
        fd_ = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) thread_ = std::thread([this] { run(); });
    }
    ~Pipe_Reader() { end(); }
    Pipe_Reader(const Pipe_Reader&) = delete;
    Pipe_Reader& operator=(const Pipe_Reader&) = delete;
    // Everything read, once the writer is done.
    QByteArray end() {
        if (thread_.joinable()) {
            const int w =
                ::open(QFile::encodeName(other_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (w >= 0) ::close(w);
            thread_.join();
        }
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        QFile::remove(other_);
        return got_;
    }

private:
    void run() {
        char buf[65536];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0)
                got_.append(buf, n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                return;
        }
    }
    QString other_;
    int fd_ = -1;
    std::thread thread_;
    QByteArray got_;
};

QString nodeKind(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return "missing";
    if (S_ISFIFO(st.st_mode)) return "pipe";
    if (S_ISCHR(st.st_mode))
        return QString("char %1,%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
    if (S_ISSOCK(st.st_mode)) return "socket";
    if (S_ISLNK(st.st_mode)) return "link";
    if (S_ISREG(st.st_mode)) return "file";
    return "other";
}

} // namespace

// A named pipe as the output: every writer writes its whole file into it,
// for whoever reads it, and the pipe stays a pipe.
TEST_F(WriteFailureTest, EveryWriterWritesIntoANamedPipe) {
    for (const Writer_Case& c : kWriters) {
        const std::string what = std::string(c.name) + " " + std::to_string(c.filterIndex);
        QDir().mkpath(dir + "/plain");
        const QString plain = dir + "/plain/" + c.name;
        ASSERT_TRUE(Save_To_Path(plain, c.filterIndex, 0)) << what;
        const QByteArray expected = test::readAll(plain);
        const QString fifo = dir + "/" + c.name;
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << what;
        Pipe_Reader reader(fifo);
        io.shown.clear();
        EXPECT_TRUE(Save_To_Path(fifo, c.filterIndex, 0)) << what << "\n"
                                                          << qPrintable(io.messages().join('\n'));
        const QByteArray got = reader.end();
        EXPECT_EQ(nodeKind(fifo), "pipe") << what;
        // The GPX, GPI and XLSX files hold the time they were written; the
        // workbook packs it, so its size may differ a little.
        if (QString(c.name).endsWith(".xlsx")) {
            EXPECT_TRUE(got.startsWith("PK\x03\x04")) << what;
            EXPECT_NEAR(double(got.size()), double(expected.size()), 16) << what;
        } else if (QString(c.name).endsWith(".gpi")) {
            EXPECT_EQ(got.size(), expected.size()) << what;
        } else {
            EXPECT_EQ(test::withoutTimeOfWriting(got), test::withoutTimeOfWriting(expected))
                << what;
        }
        EXPECT_EQ(filesIn(dir), QStringList{}) << what;
        QFile::remove(fifo);
        QFile::remove(plain);
    }
}

// A link to a device node: the null device takes the file, the full device
// refuses it with the system's words; both stay the nodes they were. The
// nodes are made here, copies of the system's null and full devices, so
// that a writer that replaced its output could never replace the system's.
TEST_F(WriteFailureTest, EveryWriterWritesIntoADeviceBehindALink) {
    const QString null = dir + "/null";
    const QString full = dir + "/full";
    if (::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        ::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make device nodes (" << std::strerror(errno)
                     << "); that takes root's rights";
    const int probe = ::open(QFile::encodeName(null).constData(), O_WRONLY | O_CLOEXEC);
    if (probe < 0)
        GTEST_SKIP() << "the device nodes made cannot be opened (" << std::strerror(errno)
                     << "): the scratch folder is on a file system mounted without devices";
    ::close(probe);
    for (const Writer_Case& c : kWriters) {
        const std::string what = std::string(c.name) + " " + std::to_string(c.filterIndex);
        const QString toNull = dir + "/n-" + c.name;
        const QString toFull = dir + "/f-" + c.name;
        ASSERT_TRUE(QFile::link(null, toNull)) << what;
        ASSERT_TRUE(QFile::link(full, toFull)) << what;
        io.shown.clear();
        EXPECT_TRUE(Save_To_Path(toNull, c.filterIndex, 0)) << what << "\n"
                                                            << qPrintable(io.messages().join('\n'));
        io.shown.clear();
        EXPECT_FALSE(Save_To_Path(toFull, c.filterIndex, 0)) << what;
        EXPECT_TRUE(namedFailure(toFull)) << what << "\n" << qPrintable(io.messages().join('\n'));
        EXPECT_TRUE(saysWhy("No space left on device")) << what << "\n"
                                                        << qPrintable(io.messages().join('\n'));
        EXPECT_EQ(nodeKind(null), "char 1,3") << what;
        EXPECT_EQ(nodeKind(full), "char 1,7") << what;
        EXPECT_EQ(nodeKind(toNull), "link") << what;
        EXPECT_EQ(nodeKind(toFull), "link") << what;
        QFile::remove(toNull);
        QFile::remove(toFull);
    }
}

// A socket cannot be written as a file, and a link that leads round in a
// circle names no file: both are refused with the system's words, and stay
// what they were.
TEST_F(WriteFailureTest, EveryWriterRefusesASocketAndALinkLoop) {
    const QString sock = dir + "/sock";
    ASSERT_TRUE(test::makeSocketNode(sock));
    for (const Writer_Case& c : kWriters) {
        const std::string what = std::string(c.name) + " " + std::to_string(c.filterIndex);
        const QString toSocket = dir + "/s-" + c.name;
        const QString a = dir + "/a-" + c.name;
        const QString b = dir + "/b-" + c.name;
        ASSERT_TRUE(QFile::link(sock, toSocket)) << what;
        ASSERT_TRUE(QFile::link(b, a)) << what;
        ASSERT_TRUE(QFile::link(a, b)) << what;
        struct Case {
            QString path;
            const char* why;
        } cases[] = {{toSocket, "No such device or address"},
                     {a, "Too many levels of symbolic links"}};
        for (const Case& k : cases) {
            io.shown.clear();
            EXPECT_FALSE(Save_To_Path(k.path, c.filterIndex, 0)) << what << " " << k.why;
            EXPECT_TRUE(namedFailure(k.path)) << what << "\n"
                                              << qPrintable(io.messages().join('\n'));
            EXPECT_TRUE(saysWhy(k.why)) << what << "\n" << qPrintable(io.messages().join('\n'));
        }
        EXPECT_EQ(nodeKind(sock), "socket") << what;
        EXPECT_EQ(nodeKind(a), "link") << what;
        EXPECT_EQ(nodeKind(b), "link") << what;
        for (const QString& p : {toSocket, a, b}) QFile::remove(p);
    }
}

// A save replaces what the file holds, not whose it is: root saving over
// another user's file leaves it that user's, with its mode, read-only too.
TEST_F(WriteFailureTest, EveryWriterKeepsTheOwnerGroupAndModeOfTheFileItReplaces) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    constexpr uid_t kUid = 4321;
    constexpr gid_t kGid = 8765;
    for (const Writer_Case& c : kWriters) {
        for (const mode_t mode : {mode_t(0444), mode_t(0640)}) {
            const std::string what = std::string(c.name) + " " + std::to_string(c.filterIndex) +
                                     " mode " + std::to_string(mode);
            const QString path = dir + "/" + c.name;
            test::writeAll(path, kOld);
            const QByteArray native = QFile::encodeName(path);
            ASSERT_EQ(::chown(native.constData(), kUid, kGid), 0) << what;
            ASSERT_EQ(::chmod(native.constData(), mode), 0) << what;
            EXPECT_TRUE(Save_To_Path(path, c.filterIndex, 0))
                << what << "\n"
                << qPrintable(io.messages().join('\n'));
            EXPECT_NE(test::readAll(path), kOld) << what;
            struct stat st {};
            ASSERT_EQ(::stat(native.constData(), &st), 0) << what;
            EXPECT_EQ(st.st_uid, kUid) << what;
            EXPECT_EQ(st.st_gid, kGid) << what;
            EXPECT_EQ(st.st_mode & 07777, mode) << what;
            QFile::remove(path);
        }
    }
}

// A name as long as the folder allows, or nearly: whatever can be written
// once can be written over again, by every writer, and nothing else stays
// beside it.
TEST_F(WriteFailureTest, EveryWriterSavesOverANameOfUpToTheLongestLength) {
    const long longest = ::pathconf(QFile::encodeName(dir).constData(), _PC_NAME_MAX);
    ASSERT_GT(longest, 16);
    for (const Writer_Case& c : kWriters) {
        const QString ext = QFileInfo(QString::fromLatin1(c.name)).suffix();
        for (long length = longest - 6; length <= longest; ++length) {
            const std::string what = std::string(c.name) + " " + std::to_string(c.filterIndex) +
                                     ", " + std::to_string(length) + " bytes";
            const QString name = QString(length - 1 - ext.size(), u'n') + "." + ext;
            const QString path = dir + "/" + name;
            for (const char* round : {"first save", "second save"}) {
                io.shown.clear();
                EXPECT_TRUE(Save_To_Path(path, c.filterIndex, 0))
                    << what << ", " << round << "\n"
                    << qPrintable(io.messages().join('\n'));
                EXPECT_EQ(filesIn(dir), QStringList{name}) << what << ", " << round;
            }
            QFile::remove(path);
        }
    }
}

// An ordinary user saving over another user's file in a folder open to all
// gets a file of the user's own, which may not keep set-id bits given by the
// other: root's file of mode 6666 becomes the user's of mode 0666. Root
// makes the files; a copy of this test program that has become an ordinary
// user saves over them.
TEST_F(WriteFailureTest, AnOrdinaryUserSavingOverRootsSetIdFileDropsTheSetIdBits) {
    constexpr char kFolder[] = "QUORVIN_TEST_SETID_FOLDER";
    auto pathOf = [](const QString& folder, std::size_t k) {
        return folder + "/" + QString::number(k) + "-" + kWriters[k].name;
    };
    const QString asked = qEnvironmentVariable(kFolder);
    if (!asked.isEmpty()) {
        for (std::size_t k = 0; k < std::size(kWriters); ++k)
            EXPECT_TRUE(Save_To_Path(pathOf(asked, k), kWriters[k].filterIndex, 0))
                << kWriters[k].name << "\n"
                << qPrintable(io.messages().join('\n'));
        return;
    }
    if (::geteuid() != 0) GTEST_SKIP() << "only root may make the file of another user";
    QTemporaryDir shared(QDir::tempPath() + "/quorvin-setid-XXXXXX");
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
    for (std::size_t k = 0; k < std::size(kWriters); ++k) {
        test::writeAll(pathOf(shared.path(), k), kOld);
        ASSERT_EQ(::chmod(QFile::encodeName(pathOf(shared.path(), k)).constData(), 06666), 0);
    }
    qputenv(kFolder, QFile::encodeName(shared.path()));
    test::RunResult child;
    const bool ran = test::rerunAsOrdinaryUser(
        "WriteFailureTest.AnOrdinaryUserSavingOverRootsSetIdFileDropsTheSetIdBits", &child);
    qunsetenv(kFolder);
    ASSERT_TRUE(ran);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.out.constData() << qPrintable(child.err);
    EXPECT_TRUE(child.out.contains("[  PASSED  ] 1 test."))
        << child.out.constData() << qPrintable(child.err);
    for (std::size_t k = 0; k < std::size(kWriters); ++k) {
        const std::string what = std::to_string(k) + "-" + kWriters[k].name;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(pathOf(shared.path(), k)).constData(), &st), 0) << what;
        EXPECT_NE(st.st_uid, 0u) << what;
        EXPECT_EQ(st.st_mode & 07777, 0666u) << what;
        EXPECT_NE(test::readAll(pathOf(shared.path(), k)), kOld) << what;
    }
}

// On the command line the failure goes to the error output with its reason
// line, the same text the window shows; the XLSX library's own lines do not.
TEST_F(WriteFailureTest, AConversionThatFailsSaysWhyOnItsErrorOutput) {
    addManyPois();
    const QString in = dir + "/in.gpx";
    ASSERT_TRUE(Save_To_Path(in, 0, 0));
    io.shown.clear();
    const QString out = dir + "/out.kml";
    test::writeAll(out, kOld);
    test::RunResult r;
    {
        test::File_Size_Limit limit(kPartLimit);
        r = test::runProgram(test::quorvinBinary(), {in, "-o", out});
    }
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.split('\n').contains("File too large")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.startsWith(
        "Cannot save to the specified file name (" + out +
        "). Make sure the path is valid and the file is not already used by another "
        "application.\nFile too large\nSave operation aborted!"))
        << qPrintable(r.err);
    EXPECT_EQ(test::readAll(out), kOld);

    Full_Work_Folder full(dir + "/work");
    if (!full.ready()) GTEST_SKIP() << full.why();
    const QString book = dir + "/out.xlsx";
    test::writeAll(book, kOld);
    r = test::runProgram(test::quorvinBinary(), {in, "-o", book});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Cannot save to the specified file name (" + book +
                         "). Make sure the path is valid and the file is not already used by "
                         "another application.\nNo space left on device (work folder " +
                         dir + "/work/quorvin/)\nSave operation aborted!\n")
        << qPrintable(r.err);
    EXPECT_EQ(test::readAll(book), kOld);
}

// The GPI writer fills in sizes and boxes after it has written on; into a
// pipe, which cannot be sought back in, a file larger than the block it
// writes at a time still arrives whole.
TEST_F(WriteFailureTest, AGpiFileOfManyBlocksGoesWholeIntoANamedPipe) {
    for (int k = 0; k < 30000; ++k) addPoi("Waypoint", "48.123456", "11.654321", "camp");
    QDir().mkpath(dir + "/plain");
    const QString plain = dir + "/plain/out.gpi";
    ASSERT_TRUE(Save_To_Path(plain, 0, 0));
    const qint64 size = QFileInfo(plain).size();
    ASSERT_GT(size, 1 << 20);
    const QString fifo = dir + "/out.gpi";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    Pipe_Reader reader(fifo);
    EXPECT_TRUE(Save_To_Path(fifo, 0, 0)) << qPrintable(io.messages().join('\n'));
    const QByteArray got = reader.end();
    EXPECT_EQ(got.size(), size);
    // Everything but the time of writing, in the header, is the same.
    EXPECT_EQ(got.right(size - 64), test::readAll(plain).right(size - 64));
    EXPECT_EQ(nodeKind(fifo), "pipe");
}

// As the window saves, which must never wait for a reader: a pipe that no
// program reads is refused at once, with the reason; one that is read takes
// the whole file, also one far larger than the pipe holds at a time.
TEST_F(WriteFailureTest, AWindowSaveIntoANamedPipeWaitsForNoReader) {
    platform::Output_Wait_Hook = &userIoOutputWait();
    const auto back = qScopeGuard([] { platform::Output_Wait_Hook = nullptr; });
    for (int k = 0; k < 5000; ++k) addPoi("Waypoint", "48.123456", "11.654321", "camp");
    const QString fifo = dir + "/out.gpx";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A save that waited would be let go by a reader only after the longest wait.
    test::Pipe_Rescue rescue(fifo);
    EXPECT_FALSE(Save_To_Path(fifo, 0, 0));
    EXPECT_FALSE(rescue.done());
    EXPECT_TRUE(namedFailure(fifo)) << qPrintable(io.messages().join('\n'));
    EXPECT_TRUE(saysWhy("No program reads from this named pipe"))
        << qPrintable(io.messages().join('\n'));

    QDir().mkpath(dir + "/plain");
    const QString plain = dir + "/plain/out.gpx";
    ASSERT_TRUE(Save_To_Path(plain, 0, 0));
    ASSERT_GT(QFileInfo(plain).size(), 1 << 20);
    Pipe_Reader reader(fifo);
    io.shown.clear();
    EXPECT_TRUE(Save_To_Path(fifo, 0, 0)) << qPrintable(io.messages().join('\n'));
    EXPECT_EQ(test::withoutTimeOfWriting(reader.end()),
              test::withoutTimeOfWriting(test::readAll(plain)));
    EXPECT_EQ(nodeKind(fifo), "pipe");
}

// A CSV file written in a code page that turns out not to hold a name is
// written again in UTF-8; into a pipe, the reader gets that file alone,
// not the start of the first one too.
TEST_F(WriteFailureTest, ACsvFileThatNeedsUtf8GoesIntoANamedPipeOnce) {
    POI_Record r;
    r.Name = QString::fromUtf8("\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0");
    r.Latitude = "48.3";
    r.Longitude = "11.7";
    POI_Array.append(r);
    QDir().mkpath(dir + "/plain");
    for (const int filterIndex : {2, 5}) {
        const std::string what = "filter " + std::to_string(filterIndex);
        const QString plain = dir + "/plain/out.csv";
        ASSERT_TRUE(Save_To_Path(plain, filterIndex, 0)) << what;
        const QString fifo = dir + "/out.csv";
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << what;
        Pipe_Reader reader(fifo);
        EXPECT_TRUE(Save_To_Path(fifo, filterIndex, 0)) << what;
        EXPECT_EQ(reader.end(), test::readAll(plain)) << what;
        EXPECT_TRUE(test::readAll(plain).startsWith("\xEF\xBB\xBF")) << what;
        QFile::remove(fifo);
    }
}

// As the window saves into a named pipe whose reader holds it open: a file
// larger than the pipe holds at a time waits for the reader under the
// progress box, and the window keeps answering its events meanwhile. Cancel
// there, or a reader that goes away, ends the save with a message and leaves
// the list unsaved; a reader that reads gets the whole file. The workbooks are
// made by their libraries in the work folder first and copied into the pipe.
TEST_F(WriteFailureTest, AWindowSaveIntoAPipeThatIsNotReadCanBeCancelled) {
    platform::Output_Wait_Hook = &userIoOutputWait();
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    const auto back = qScopeGuard([&] {
        platform::Output_Wait_Hook = nullptr;
        std::signal(SIGPIPE, oldPipe);
        io.onPump = nullptr;
    });
    // Without the time of writing, so that two saves of the list are alike.
    GPX_Time_Option = "Disabled";
    for (int k = 0; k < 5000; ++k) addPoi("Waypoint", "48.123456", "11.654321", "camp");
    enum class Reader { Cancelled, Goes_Away, Reads_All };
    struct Case {
        const char* name;
        int filterIndex;
        Reader reader;
        const char* why; // the message's reason line when the save ends early
        // The wait's pass (pump under the progress box) that Cancel is
        // pressed, or the reader leaves, in: a later pass finds a wait whose
        // poll ended in time for the window's events.
        int pass = 1;
    };
    const char* const kCancelled = "Cancelled while waiting for the program that reads this pipe";
    const char* const kGone =
        "The program reading from this pipe closed it before the whole file was written";
    const Case cases[] = {
        {"out.gpx", 0, Reader::Cancelled, kCancelled},
        {"out.gpx", 0, Reader::Goes_Away, kGone},
        {"out.gpx", 0, Reader::Reads_All, nullptr},
        {"out.gpx", 0, Reader::Cancelled, kCancelled, 4},
        {"out.xls", 0, Reader::Cancelled, kCancelled},
        {"out.xls", 0, Reader::Goes_Away, kGone},
        {"out.xls", 0, Reader::Reads_All, nullptr},
    };
    QDir().mkpath(dir + "/plain");
    for (const Case& c : cases) {
        const std::string what = std::string(c.name) + " " + std::to_string(int(c.reader)) +
                                 " pass " + std::to_string(c.pass);
        const QString plain = dir + "/plain/" + c.name;
        ASSERT_TRUE(Save_To_Path(plain, c.filterIndex, 0)) << what;
        const QByteArray expected = test::readAll(plain);
        const QString fifo = dir + "/" + c.name;
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << what;
        Modified_Flag = 1;
        Set_Caption(Plain_Title);
        Current_File = plain;
        io.shown.clear();
        io.progressStarts = io.progressEnds = 0;
        bool saved = false;
        if (c.reader == Reader::Reads_All) {
            Pipe_Reader reader(fifo);
            saved = Save_To_Path(fifo, c.filterIndex, 0);
            EXPECT_TRUE(saved) << what << "\n" << qPrintable(io.messages().join('\n'));
            EXPECT_EQ(reader.end(), expected) << what;
        } else {
            // A reader that holds the pipe open and reads nothing.
            int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0) << what;
            ASSERT_GT(expected.size(), ::fcntl(reader, F_GETPIPE_SZ)) << what;
            // Cancel is pressed, or the reader leaves, once the progress box
            // is up: the save is waiting then, and answers the window's events.
            int pumpsShown = 0;
            io.onPump = [&] {
                if (io.progressStarts == io.progressEnds) return;
                if (++pumpsShown < c.pass) return;
                if (c.reader == Reader::Cancelled)
                    io.setCancelRequested(true);
                else if (reader >= 0)
                    ::close(std::exchange(reader, -1));
            };
            test::Pipe_Rescue rescue(fifo);
            saved = Save_To_Path(fifo, c.filterIndex, 0);
            EXPECT_FALSE(rescue.done()) << what << ": the save waited for the reader";
            io.onPump = nullptr;
            if (reader >= 0) ::close(reader);
            EXPECT_FALSE(saved) << what;
            EXPECT_GE(pumpsShown, c.pass) << what;
            EXPECT_TRUE(namedFailure(fifo)) << what << "\n" << qPrintable(io.messages().join('\n'));
            EXPECT_TRUE(saysWhy(c.why)) << what << "\n" << qPrintable(io.messages().join('\n'));
            EXPECT_EQ(Modified_Flag, 1) << what;
            EXPECT_EQ(Caption(), Plain_Title) << what;
            EXPECT_EQ(Current_File, plain) << what;
        }
        EXPECT_EQ(io.progressStarts, io.progressEnds) << what;
        EXPECT_FALSE(io.busy()) << what;
        EXPECT_EQ(nodeKind(fifo), "pipe") << what;
        EXPECT_EQ(filesIn(dir), QStringList{}) << what;
        QFile::remove(fifo);
    }
}
