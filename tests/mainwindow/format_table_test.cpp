// The CSV rows of the dispatch tables: the open and save dispatchers reach
// the CSV reader and writers, and what they record after each.

#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "formats/csv/csv_profiles.h"
#include "formats/csv/csv_writers.h"
#include "mainwindow/format_table.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/save_dispatch.h"
#include "services/settings.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QFile>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace qvn;

namespace {

class CsvRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        Reset_CSV_Profiles();
        Set_Caption(Plain_Title);
        setUserIo(&io);
        dir = test::newTempDir();
    }
    // The stored profiles outlive a test in this program: a later run would
    // load the one chosen here.
    void TearDown() override {
        setUserIo(nullptr);
        Reset_Document();
        Reg_Delete_Tree("HKCU", CSV_Fields_Key);
        Reset_CSV_Profiles();
    }
    QString file(const QString& name, const QByteArray& bytes) {
        test::writeAll(dir + "/" + name, bytes);
        return dir + "/" + name;
    }
    ScriptedUserIo io;
    QString dir;
};

TEST_F(CsvRowsTest, OpeningACsvFile) {
    QString path = file("a.CSV", "8.5,47.3,Zoo\r\n9,48,Park\r\n");
    Open_POI_File(path, 0);
    EXPECT_EQ(POI_Count(), 2);
    EXPECT_EQ(Current_File, path);
    EXPECT_EQ(Caption(), Document_Caption(path));
    EXPECT_EQ(Modified_Flag, 0);

    // A file cut inside a quoted field: what was read stays, unsaved, under the plain title.
    Modified_Flag = 0;
    QString cut = file("cut.csv", "1,2,a\r\n3,4,\"b\r\n");
    Open_POI_File(cut, 0);
    EXPECT_EQ(POI_Count(), 1);
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(Caption(), Plain_Title);

    // A missing file changes nothing.
    Set_Caption(Document_Caption(path));
    Current_File = path;
    QString missing = dir + "/missing.csv";
    Open_POI_File(missing, 0);
    EXPECT_EQ(missing, "");
    EXPECT_EQ(POI_Count(), 1);
    EXPECT_EQ(Current_File, path);
}

TEST_F(CsvRowsTest, SavingByFilterIndex) {
    POI_Record r;
    r.Longitude = "8.5";
    r.Latitude = "47.3";
    r.Name = "Zoo";
    POI_Array.append(r);
    CSV_Header_Flag = QStringLiteral("0");
    struct Case {
        int index;
        QByteArray file;
    } cases[] = {
        {2, "Longitude,Latitude,POI Name,Address\r\n8.5,47.3,Zoo,\r\n"},
        {3, "Longitude,Latitude,POI Name,Address\r\n8.5,47.3,Zoo,\r\n"},
        {5, "<Longitude>,<Latitude>,<POI Name>,\"<Address>\n<City>\n<State> <Post Code>\n"
            "Phone:<Phone>\n\n<Description>\"\r\n8.5,47.3,Zoo,\"\n\n\nPhone:\n\n\"\r\n"},
        {6, "8.5,47.3,Zoo,\r\n"},
        {12, "8.5,47.3,Zoo\r\n"},
    };
    for (const Case& c : cases) {
        Modified_Flag = 1;
        const QString out = dir + "/out.csv";
        EXPECT_TRUE(Save_To_Path(out, c.index, 0)) << c.index;
        EXPECT_EQ(test::readAll(out), c.file) << c.index;
        EXPECT_EQ(Modified_Flag, 0) << c.index;
        EXPECT_EQ(Current_File, out);
    }

    // A ".csv" name typed under an entry that has no CSV form: nothing is
    // written, and the list is not taken as saved.
    Modified_Flag = 1;
    Current_File = "/data/trip.gpx";
    const QString other = dir + "/other.csv";
    EXPECT_FALSE(Save_To_Path(other, 7, 0));
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(Current_File, "/data/trip.gpx");
    EXPECT_EQ(io.lastMessage(), No_Device_Flavour_Text());

    // The command line's CSV output is M-Column.
    const Writer_Entry* batch = Find_Batch_Writer(dir + "/x.csv");
    ASSERT_NE(batch, nullptr);
    ASSERT_TRUE(batch->write(dir + "/x.csv", 0, 0));
    EXPECT_EQ(test::readAll(dir + "/x.csv"), cases[0].file);
}

TEST_F(CsvRowsTest, ChoosingAProfileLoadsIt) {
    Reg_Write_Value("HKCU", CSV_Fields_Key + "\\CSV Profile 5", "Col2", "S", "Elevation");
    Choose_CSV_Profile("5");
    EXPECT_EQ(CSV_Profile_Current, "5");
    EXPECT_EQ(Column_Table[2], "Elevation");
    QString stored;
    Reg_Read_Value("HKCU", CSV_Fields_Key, "Profile", "S", QString(), stored);
    EXPECT_EQ(stored, "5");
    Reset_CSV_Profiles();
}

} // namespace
