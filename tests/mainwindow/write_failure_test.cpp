// Writes that fail at their very end, as on a full disk: the last bytes, held
// back in the file's buffer until it is closed, cannot be written. Every
// door that writes a whole file says so naming the file, leaves the file it
// would have replaced as it was, leaves no temporary file beside it, and
// records nothing as saved. A limit on the size of files this process may
// write stands in for the full disk.

#include <gtest/gtest.h>

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/poi_text.h"
#include "formats/gpx/favorites.h"
#include "mainwindow/autosave.h"
#include "mainwindow/format_table.h"
#include "mainwindow/recovery_file.h"
#include "mainwindow/save_dispatch.h"
#include "services/settings.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QDir>
#include <QScopeGuard>

#include <functional>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace qvn;

namespace {

// Fewer bytes than any file of two POIs takes, and far fewer than the 16 KiB
// a file keeps in its buffer before it writes: the write fails at the close.
constexpr qint64 kLimit = 8;
const QByteArray kOld = "old!";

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
    // Runs write under the limit, over an old file at path; what it must
    // leave: its failure, one message naming path, the old file, no
    // other file in its folder, and the list's unsaved mark.
    void expectFailureKeepsOld(const std::string& what, const QString& path,
                               const std::function<bool()>& write) {
        test::writeAll(path, kOld);
        const QStringList before = filesIn(QFileInfo(path).absolutePath());
        io.shown.clear();
        Modified_Flag = 1;
        bool ok = true;
        {
            test::File_Size_Limit limit(kLimit);
            ok = write();
        }
        EXPECT_FALSE(ok) << what;
        // The writers' shared message; MGLN has its own, naming the file as well.
        const bool named = io.messages().size() == 1 &&
                           (io.messages()[0] == Save_Failure_Text(path) ||
                            (path.endsWith(".mgln") && io.messages()[0].contains(path)));
        EXPECT_TRUE(named) << what << "\n" << qPrintable(io.messages().join('\n'));
        EXPECT_EQ(test::readAll(path), kOld) << what;
        EXPECT_EQ(filesIn(QFileInfo(path).absolutePath()), before) << what;
        EXPECT_EQ(Modified_Flag, 1) << what;
    }

    ScriptedUserIo io;
    QString dir;
};

} // namespace

// Save As through every writer of a whole file, CSV flavour by flavour: the
// list is not recorded as saved to that file.
TEST_F(WriteFailureTest, EveryWriterThatCannotFinishKeepsTheOldFile) {
    struct Case {
        const char* name;
        int filterIndex;
    } cases[] = {
        {"out.gpx", 0},  {"out.kml", 0}, {"out.csv", 2},  {"out.csv", 5},
        {"out.csv", 6},  {"out.csv", 9}, {"out.csv", 10}, {"out.csv", 11},
        {"out.csv", 12}, {"out.ov2", 0}, {"out.mgln", 0}, {"out.gpi", 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.name) + " " + std::to_string(c.filterIndex);
        const Writer_Entry* entry = Find_Writer(QString::fromLatin1(c.name), c.filterIndex);
        ASSERT_TRUE(entry) << what;
        if (!entry->write) {
            ADD_FAILURE() << what << " is not built in";
            continue;
        }
        // Without the limit the writer writes more than the limit lets through.
        const QString free = dir + "/free/" + c.name;
        QDir().mkpath(dir + "/free");
        ASSERT_TRUE(Save_To_Path(free, c.filterIndex, 0)) << what;
        ASSERT_GT(QFileInfo(free).size(), kLimit) << what;
        QFile::remove(free);
        Current_File.clear();
        Set_Caption(Plain_Title);

        const QString path = dir + "/" + c.name;
        expectFailureKeepsOld(what, path, [&] { return Save_To_Path(path, c.filterIndex, 0); });
        EXPECT_TRUE(Current_File.isEmpty()) << what;
        EXPECT_EQ(Caption(), Plain_Title) << what;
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
