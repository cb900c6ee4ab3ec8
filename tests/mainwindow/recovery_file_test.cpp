// Writing and reading the recovery file, through whatever the GPX row of the
// dispatch table holds (a stand-in here, so the document rules are seen alone).

#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "mainwindow/autosave.h"
#include "mainwindow/format_table.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/recovery_file.h"
#include "mainwindow/save_dispatch.h"
#include "services/system_utils.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

using namespace qvn;

namespace {

// Each test starts from an empty document, with messages going to the scripted io. The fixture
// saves the reader and writer tables, then registers GPX rows that carry only POI names, one per
// line. TearDown puts the saved tables back, so no later test sees these rows.
class RecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        Set_Caption(Plain_Title);
        setUserIo(&io);
        savedReaders = Reader_Table();
        savedWriters = Writer_Table();
        // Names one per line.
        Register_Reader({".GPX",
                         "Read_GPX",
                         [](QString& path, int mode) {
                             // A file that cannot be opened leaves the list untouched and clears
                             // path. That cleared path is what the caller gets back from the read.
                             QFile f(path);
                             if (!f.open(QIODevice::ReadOnly)) {
                                 path.clear();
                                 return;
                             }
                             // Mode 0 empties the list first, so the read replaces it; any other
                             // mode appends to what is there.
                             if (mode == 0) POI_Array.setCount(0);
                             // Empty parts are skipped, so the newline the writer puts after the
                             // last name adds no empty record: "A\nB\n" reads as two POIs.
                             for (const QString& n :
                                  QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
                                 POI_Record r;
                                 r.Name = n;
                                 POI_Array.append(r);
                             }
                         },
                         {}});
        Register_Writer({".GPX",
                         {},
                         "Save_GPX",
                         [](const QString& path, int mode, int) {
                             QFile f(path);
                             // Any mode other than 0, or a file that cannot be opened, makes the
                             // write return false.
                             if (mode != 0 || !f.open(QIODevice::WriteOnly)) return false;
                             // Records are numbered from 1 to POI_Count(), as field(i, ...) counts
                             // them.
                             for (long i = 1; i <= POI_Count(); ++i)
                                 f.write(POI_Array.field(i, PoiField::Name).toUtf8() + "\n");
                             return true;
                         },
                         true,
                         true,
                         true});
    }
    void TearDown() override {
        Reader_Table() = savedReaders;
        Writer_Table() = savedWriters;
        setUserIo(nullptr);
    }
    ScriptedUserIo io;
    std::vector<Reader_Entry> savedReaders;
    std::vector<Writer_Entry> savedWriters;
};

// Beside the program when its folder can be written; else in the user's data
// folder, which is made (private) when missing.
TEST(RecoveryFile, ProgramFolderOrTheUsersDataFolder) {
    // With no folder given, the recovery file sits beside the test binary, whose folder is taken
    // to be writable.
    EXPECT_EQ(Recovery_File(), QCoreApplication::applicationDirPath() + "/QVN_temp_poi.gpx");
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/plain-file", "x");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    // HOME points into the temporary folder, so the ~/.local/share fallback is made there and not
    // in the real home.
    qputenv("HOME", (dir + "/home").toUtf8());
    struct Case {
        const char* what;
        QString program;
        QByteArray dataHome; // empty: unset
        QString expected;
    } cases[] = {
        {"a writable program folder", dir, (dir + "/data").toUtf8(), dir + "/QVN_temp_poi.gpx"},
        {"a missing program folder", dir + "/gone", (dir + "/data").toUtf8(),
         dir + "/data/Quorvin/QVN_temp_poi.gpx"},
        {"a program folder under a file", dir + "/plain-file/bin", (dir + "/data2").toUtf8(),
         dir + "/data2/Quorvin/QVN_temp_poi.gpx"},
        {"no XDG_DATA_HOME", dir + "/gone", "",
         dir + "/home/.local/share/Quorvin/QVN_temp_poi.gpx"},
        {"a relative XDG_DATA_HOME", dir + "/gone", "relative/data",
         dir + "/home/.local/share/Quorvin/QVN_temp_poi.gpx"},
    };
    // Each case sets or unsets XDG_DATA_HOME before asking. A program folder that is missing, or
    // that would have to lie under a plain file, falls back to the data folder. An unset or
    // relative XDG_DATA_HOME falls back to HOME/.local/share.
    for (const Case& c : cases) {
        if (c.dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", c.dataHome);
        const QString got = Recovery_File_For(c.program);
        EXPECT_EQ(got, c.expected) << c.what;
        const QFileInfo folder(QFileInfo(got).absolutePath());
        EXPECT_TRUE(folder.isDir()) << c.what;
        // Only a folder made in the user's data area must be closed to group and others; the
        // program folder is left as it is.
        if (got != dir + "/QVN_temp_poi.gpx") {
            EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0) << c.what;
        }
    }
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("HOME", savedHome);
    // qputenv with an empty value leaves the variable set but empty, so a value that was empty
    // before is unset again.
    if (savedData.isEmpty()) qunsetenv("XDG_DATA_HOME");
}

// The write goes through the registered writer, so two POIs named A and B give exactly "A\nB\n".
TEST_F(RecoveryTest, WriteAndReadBackKeepTheListUnsaved) {
    const QString path = test::newTempDir() + "/QVN_temp_poi.gpx";
    for (const char* n : {"A", "B"}) {
        POI_Record r;
        r.Name = QString::fromLatin1(n);
        POI_Array.append(r);
    }
    Current_File = "/data/trip.gpx";
    Set_Caption(Document_Caption(Current_File));
    Modified_Flag = 1;
    // Writing the recovery file must keep the file name, the caption and Modified_Flag as they
    // were, because the list stays unsaved.
    ASSERT_TRUE(Write_Recovery_File(path));
    // The auto-save is no save: the changes are still unsaved.
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(Current_File, "/data/trip.gpx");
    EXPECT_EQ(Caption(), Document_Caption("/data/trip.gpx"));
    EXPECT_EQ(test::readAll(path), QByteArray("A\nB\n"));

    // Read back at the next start: replaces the list; the list is no file's copy.
    Reset_Document();
    // One record is already in the list before the read. A count of 2 afterwards, not 3, shows
    // that the read replaced the list.
    POI_Array.append(POI_Record{});
    Set_Caption(Document_Caption("/data/other.gpx"));
    ASSERT_TRUE(Read_Recovery_File(path));
    EXPECT_EQ(POI_Count(), 2);
    EXPECT_EQ(POI_Array.field(2, PoiField::Name), "B");
    // The read list belongs to no file: the caption falls back to the plain title, and no recent
    // file is recorded.
    EXPECT_EQ(Caption(), Plain_Title);
    EXPECT_TRUE(Recent_Files[0].isEmpty());

    Delete_Recovery_File(path);
    EXPECT_FALSE(QFile::exists(path));
    // A missing file reads as false and leaves the list as it was, still two POIs.
    EXPECT_FALSE(Read_Recovery_File(path));
    EXPECT_EQ(POI_Count(), 2);
    Delete_Recovery_File(path); // a missing file is no error
}

// The real GPX reader and writer carry a whole list through the file.
TEST(RecoveryFile, RoundTripThroughGpx) {
    ScriptedUserIo io;
    setUserIo(&io);
    Reset_Document();
    Set_Work_File();
    for (int k = 1; k <= 3; ++k) {
        POI_Record r;
        // "&amp;" is put in the name as literal text; the round trip must give back those same
        // characters.
        r.Name = QStringLiteral("POI &amp; %1").arg(k);
        r.Latitude = QStringLiteral("4%1.5").arg(k);
        r.Longitude = QStringLiteral("-10%1.25").arg(k);
        r.City = QStringLiteral("Springfield");
        r.Category = QStringLiteral("Food,Fuel");
        POI_Array.append(r);
    }
    Modified_Flag = 1;
    const QString path = test::newTempDir() + "/QVN_temp_poi.gpx";
    ASSERT_TRUE(Write_Recovery_File(path));
    EXPECT_EQ(Modified_Flag, 1);
    POI_Array.setCount(0);
    ASSERT_TRUE(Read_Recovery_File(path));
    ASSERT_EQ(POI_Count(), 3);
    EXPECT_EQ(POI_Array.field(2, PoiField::Name), "POI &amp; 2");
    // For k = 3 the latitude is built as "4" + "3.5", which gives "43.5".
    EXPECT_EQ(POI_Array.field(3, PoiField::Latitude), "43.5");
    EXPECT_EQ(POI_Array.field(1, PoiField::City), "Springfield");
    EXPECT_EQ(POI_Array.field(1, PoiField::Category), "Food,Fuel");
    EXPECT_EQ(Caption(), Plain_Title);
    // A clean round trip shows no message at all.
    EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
    setUserIo(nullptr);
}

// "Yes" with the real GPX reader: the file goes only when all its POIs are in
// the list; a file that cannot be read whole (cut short, or records of it
// left out as damaged) stays for the next start, and the user is told so
// after the read's own message.
TEST(RecoveryFile, YesDeletesTheFileOnlyWhenItWasReadWhole) {
    ScriptedUserIo io;
    setUserIo(&io);
    Reset_Document();
    Set_Work_File();
    Install_File_Hooks();
    const QString dir = test::newTempDir();
    const QString good = dir + "/good.gpx";
    for (int k = 1; k <= 3; ++k) {
        POI_Record r;
        r.Name = QStringLiteral("POI %1").arg(k);
        r.Latitude = QStringLiteral("4%1.5").arg(k);
        r.Longitude = QStringLiteral("-10%1.25").arg(k);
        POI_Array.append(r);
    }
    ASSERT_TRUE(Write_Recovery_File(good));
    const QByteArray whole = test::readAll(good);
    // secondPoi is the offset of the second "<wpt" tag. Cutting the file there keeps only the
    // first waypoint.
    const qsizetype secondPoi = whole.indexOf("<wpt", whole.indexOf("<wpt") + 1);
    ASSERT_GT(secondPoi, 0);
    // Zero bytes written over the middle of the second waypoint.
    QByteArray zeroed = whole;
    // The 16 bytes from 8 bytes into the second waypoint become NUL. Only that record is damaged,
    // so two of the three POIs are read.
    zeroed.replace(secondPoi + 8, 16, QByteArray(16, '\0'));
    struct Case {
        const char* what;
        QByteArray content;
        bool kept;
        long pois;
    } cases[] = {
        {"read whole", whole, false, 3},
        {"cut short", whole.left(secondPoi), true, 1},
        {"damaged by zero bytes", zeroed, true, 2},
        {"not GPX", "plain text, no waypoints\n", true, 0},
    };
    for (const Case& c : cases) {
        Reset_Document();
        const QString path = dir + "/QVN_temp_poi.gpx";
        test::writeAll(path, c.content);
        io.shown.clear();
        // The queued answer 3 is what Offer_Recovery must return; whether the file then goes
        // depends only on whether it was read whole.
        io.queueAnswer(3);
        EXPECT_EQ(Offer_Recovery(path, {"quorvin"}), 3) << c.what;
        EXPECT_EQ(QFile::exists(path), c.kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(test::readAll(path), c.content) << c.what;
        }
        EXPECT_EQ(POI_Count(), c.pois) << c.what;
        const QStringList said = io.messages();
        if (c.kept) {
            // For a kept file there are exactly two messages: the reader's own first, then the
            // note that the file was kept.
            EXPECT_EQ(said.size(), 2) << c.what; // the reader's, then the offer's
            EXPECT_EQ(said.value(1), Recovery_Kept_Text(path)) << c.what;
        } else {
            EXPECT_TRUE(said.isEmpty()) << qPrintable(said.join('\n'));
        }
    }
    // The recovery io is emptied again, so the file hooks installed here do not reach other tests.
    Set_Recovery_Io({});
    Reset_Document();
    setUserIo(nullptr);
}

} // namespace
