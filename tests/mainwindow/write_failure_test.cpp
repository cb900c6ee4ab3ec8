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
#include "platform/save_commit.h"
#include "services/settings.h"
#include "services/system_utils.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QDir>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/mount.h>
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
    // POIs enough that a workbook sheet's part passes kPartLimit, though the
    // packed workbook keeps well below it.
    static void addManyPois() {
        for (int k = 0; k < 1500; ++k) addPoi("Waypoint", "48.123456", "11.654321", "camp");
    }
    // Runs write under the fault, over an old file at path; what it must
    // leave: its failure, one message naming path, the old file, no other
    // file in its folder or in the work folder, and the list's unsaved mark.
    void expectFailureKeepsOld(const std::string& what, const QString& path,
                               const std::function<bool()>& write,
                               Fault fault = Fault::Size_Limit) {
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
            expectFailureKeepsOld(
                what, path, [&] { return Save_To_Path(path, c.filterIndex, 0); }, fault);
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
            Fault::None);
        EXPECT_TRUE(Current_File.isEmpty()) << c.what;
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
            name, path, [&] { return Save_To_Path(path, 0, 0); }, Fault::None);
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
TEST_F(WriteFailureTest, EveryWriterRefusesAReadOnlyFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file: the refusal shows for others";
    for (const Writer_Case& c : kWriters) {
        const std::string what = std::string(c.name) + " " + std::to_string(c.filterIndex);
        const QString path = dir + "/" + c.name;
        test::writeAll(path, kOld);
        QFile::setPermissions(path, QFile::ReadOwner);
        io.shown.clear();
        EXPECT_FALSE(Save_To_Path(path, c.filterIndex, 0)) << what;
        EXPECT_TRUE(namedFailure(path)) << what << "\n" << qPrintable(io.messages().join('\n'));
        EXPECT_EQ(test::readAll(path), kOld) << what;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path);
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
