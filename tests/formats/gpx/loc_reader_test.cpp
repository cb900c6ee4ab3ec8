/*
 * Tests Read_LOC, which reads waypoint lists in the LOC XML format into the shared global POI
 * list: the name's id goes to Address, the name text to Name, coord to Latitude and Longitude,
 * type to Symbol and link to Link. Most tests are parameterised on the line ending, so each runs
 * with CRLF, LF and CR files. The fixture writes the lines to a temporary file and calls Read_LOC,
 * which takes the path by reference and empties it when the file is missing. Mode 0 replaces the
 * list, mode 1 appends to it; Read_Truncated and the scripted I/O show whether a file ended early.
 */
#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/gpx/loc_reader.h"
#include "services/user_io.h"
#include "support/test_env.h"

using namespace qvn;

namespace {

class LocReaderTest : public ::testing::TestWithParam<const char*> {
protected:
    // Clears the list and the truncation flag, since both are globals a previous test may have
    // set.
    void SetUp() override {
        Reset_Document();
        Read_Truncated = 0;
        setUserIo(&io);
        dir = test::newTempDir();
    }
    void TearDown() override {
        setUserIo(nullptr);
        Read_Truncated = 0;
        Reset_Document();
    }
    // Joins the lines with the test's line ending and writes them as UTF-8, so every test runs
    // with each of the three endings.
    QString read(const QStringList& lines, int mode = 0) {
        QString path = dir + "/in.loc";
        test::writeAll(path, lines.join(QString::fromLatin1(GetParam())).toUtf8());
        Read_LOC(path, mode);
        return path;
    }
    POI_Record poi(long i) const { return POI_Array.get(i); }
    ScriptedUserIo io;
    QString dir;
};

// Three waypoints: a CDATA name with ">" and "&", one with attributes in apostrophes, and one that
// starts on the line where the previous one ends, with blanks before "=".
const QStringList kCacheList = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<loc version=\"1.0\" src=\"Groundspeak\">",
    "<waypoint>",
    "\t<name id=\"GC1A37\"><![CDATA[The Troll > Bridge by a182pilot & Family]]></name>",
    "\t<coord lat=\"36.0906833333333\" lon=\"-86.67955\"/>",
    "\t<type>Geocache</type>",
    "\t<link text=\"Cache Details\">http://www.geocaching.com/seek/cache_details.asp?ID=6711"
    "&amp;x=1</link>",
    "</waypoint>",
    "<waypoint>",
    "\t<name id='GC2'><![CDATA[Caf\xC3\xA9]]></name>",
    "\t<coord lat='47.33' lon=\"8.33\"/>",
    "</waypoint><waypoint><name id=\"GC3\">Plain &amp; simple</name>"
    "<coord lat =\"3\" lon =\"4\"/></waypoint>",
    "</loc>"};

} // namespace

INSTANTIATE_TEST_SUITE_P(
    LineEnds, LocReaderTest, ::testing::Values("\r\n", "\n", "\r"), [](const auto& info) {
        // The names label each instance by index: 0 is CRLF, 1 is LF, 2 is CR.
        return std::string(info.index == 0 ? "CRLF" : info.index == 1 ? "LF" : "CR");
    });

TEST_P(LocReaderTest, OnePoiPerWaypoint) {
    const QString path = read(kCacheList);
    EXPECT_FALSE(path.isEmpty());
    ASSERT_EQ(POI_Count(), 3);
    const POI_Record a = poi(1);
    EXPECT_EQ(a.Address, "GC1A37");
    // The CDATA name is taken whole, ">" included, and stored escaped.
    EXPECT_EQ(a.Name, "The Troll &gt; Bridge by a182pilot &amp; Family");
    EXPECT_EQ(a.Latitude, "36.0906833333333");
    EXPECT_EQ(a.Longitude, "-86.67955");
    EXPECT_EQ(a.Symbol, "Geocache");
    EXPECT_EQ(a.Link, "http://www.geocaching.com/seek/cache_details.asp?ID=6711&amp;x=1");
    EXPECT_EQ(a.Source_File, path);
    // A freshly read POI has distance -1.
    EXPECT_EQ(a.Distance, -1);

    // Attributes in apostrophes read like those in double quotes.
    EXPECT_EQ(poi(2).Address, "GC2");
    EXPECT_EQ(poi(2).Name, QString::fromUtf8("Café"));
    EXPECT_EQ(poi(2).Latitude, "47.33");
    EXPECT_EQ(poi(2).Longitude, "8.33");

    EXPECT_EQ(poi(3).Address, "GC3");
    EXPECT_EQ(poi(3).Name, "Plain &amp; simple");
    EXPECT_EQ(poi(3).Latitude, "3");
    EXPECT_EQ(poi(3).Longitude, "4");
    EXPECT_TRUE(io.shown.isEmpty());
    EXPECT_EQ(Read_Truncated, 0);
}

// The rest of a waypoint on the line where the next one starts belongs to
// it; a waypoint start inside a name stays part of the name.
TEST_P(LocReaderTest, WaypointEndingWhereTheNextStarts) {
    // The second line holds the end of waypoint A and the start of B; "<waypoint>" inside B's
    // CDATA name does not start a third waypoint.
    read({"<loc><waypoint><name id=\"A\">a</name>",
          "<coord lat=\"1\" lon=\"2\"/></waypoint><waypoint><name id=\"B\"><![CDATA[b",
          "<waypoint>]]></name><coord lat=\"3\" lon=\"4\"/></waypoint></loc>"});
    ASSERT_EQ(POI_Count(), 2);
    EXPECT_EQ(poi(1).Address, "A");
    EXPECT_EQ(poi(1).Latitude, "1");
    EXPECT_EQ(poi(1).Longitude, "2");
    EXPECT_EQ(poi(2).Address, "B");
    EXPECT_EQ(poi(2).Latitude, "3");
    EXPECT_EQ(Read_Truncated, 0);
}

TEST_P(LocReaderTest, AppendKeepsTheListAndNewPoisAreClean) {
    POI_Record old;
    old.Name = "old";
    // A POI with a non-default field, to show that appending leaves existing POIs as they are.
    old.Bearing_Count = 2;
    POI_Array.append(old);
    read(kCacheList, 1);
    ASSERT_EQ(POI_Count(), 4);
    EXPECT_EQ(poi(1).Name, "old");
    EXPECT_EQ(poi(1).Bearing_Count, 2);
    EXPECT_EQ(poi(2).Address, "GC1A37");

    // Mode 0 replaces the list; the first POI is now read from the file and carries Bearing_Count
    // 0.
    read(kCacheList, 0);
    ASSERT_EQ(POI_Count(), 3);
    EXPECT_EQ(poi(1).Bearing_Count, 0);
}

TEST_P(LocReaderTest, FileEndingInsideAWaypoint) {
    // Lines up to A's coord: the file ends before its end tag, yet the POI is kept and the
    // truncation flag is set to 1.
    const QString path = read(kCacheList.mid(0, 5));
    EXPECT_FALSE(path.isEmpty());
    ASSERT_EQ(POI_Count(), 1);
    EXPECT_EQ(poi(1).Address, "GC1A37");
    EXPECT_EQ(Read_Truncated, 1);
    EXPECT_TRUE(io.lastMessage().contains("\r\n1 POI was read"));
}

TEST(LocReader, SampleWrittenOnOneLine) {
    // Not parameterised: the sample file is read as stored, all on one line, and the test manages
    // the I/O and list itself.
    QVN_NEED_SHARED("samples/geocaching.loc");
    Reset_Document();
    ScriptedUserIo io;
    setUserIo(&io);
    QString path = test::sharedPath("samples/geocaching.loc");
    Read_LOC(path, 0);
    EXPECT_FALSE(path.isEmpty());
    ASSERT_EQ(POI_Count(), 9);
    const POI_Record a = POI_Array.get(1);
    EXPECT_EQ(a.Address, "GCEBB");
    EXPECT_EQ(a.Name, "Mountain Bike Heaven by susy1313");
    EXPECT_EQ(a.Latitude, "35.9720333333333");
    EXPECT_EQ(a.Longitude, "-87.1347");
    EXPECT_EQ(a.Symbol, "geocache");
    EXPECT_EQ(a.Link, "http://www.geocaching.com/seek/cache_details.asp?ID=3771");
    EXPECT_EQ(POI_Array.get(2).Name, "The Troll by a182pilot &amp; Family");
    EXPECT_EQ(POI_Array.get(9).Address, "GC317D");
    EXPECT_EQ(POI_Array.get(9).Longitude, "-86.8672833333333");
    EXPECT_TRUE(io.shown.isEmpty());
    setUserIo(nullptr);
    Reset_Document();
}

TEST(LocReader, MissingFile) {
    Reset_Document();
    ScriptedUserIo io;
    setUserIo(&io);
    QString path = test::newTempDir() + "/none.loc";
    Read_LOC(path, 0);
    // A missing file empties the path, which callers can check.
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(io.lastMessage(), "File not found. Use File->Open instead and search for it.");
    setUserIo(nullptr);
}

// Start tags spread over lines are read whole.
TEST_P(LocReaderTest, StartTagsSpreadOverLines) {
    // The XML declaration, name and coord start tags each span several lines; their attributes
    // must still be found.
    read({"<?xml version=\"1.0\"", "   encoding=\"UTF-8\"?>", "<loc version=\"1.0\">", "<waypoint>",
          "<name", " id=\"GC9\"><![CDATA[Spread]]></name>", "<coord", "   lat=\"36.5\"",
          "   lon=\"-86.25\"/>", "</waypoint>", "</loc>"});
    ASSERT_EQ(POI_Count(), 1);
    EXPECT_EQ(poi(1).Address, "GC9");
    EXPECT_EQ(poi(1).Name, "Spread");
    EXPECT_EQ(poi(1).Latitude, "36.5");
    EXPECT_EQ(poi(1).Longitude, "-86.25");
}

// White space of any kind inside tags reads like the plain form, and positions
// are kept as written, also when they are no usable position.
TEST_P(LocReaderTest, WhiteSpaceInsideTagsAndPositionsAsWritten) {
    // Each case is one coord tag; lat and lon are the expected stored texts, kept as written even
    // when out of range or not numbers, and empty when absent.
    struct Case {
        const char* coord;
        const char* lat;
        const char* lon;
    } cases[] = {
        {"<coord\tlat = \"36.5\"\tlon = \"-86.25\" />", "36.5", "-86.25"},
        {"<coord\n  lat=\"36.5\"\n  lon=\"-86.25\"/>", "36.5", "-86.25"},
        {"<coord lat=\"95.5\" lon=\"200\"/>", "95.5", "200"},
        {"<coord lat=\"abc\" lon=\"8.5.3\"/>", "abc", "8.5.3"},
        {"<coord lon=\"8.5\"/>", "", "8.5"},
    };
    for (const Case& c : cases) {
        // Replacing in mode 0 would clear the list anyway; the explicit reset keeps each case
        // independent.
        Reset_Document();
        read({"<?xml version = \"1.0\" encoding = \"UTF-8\"?>", "<loc version=\"1.0\">",
              "<waypoint >", "\t<name  id = \"GC9\" ><![CDATA[Spaced  out]]></name >",
              QString::fromUtf8(c.coord), "\t<type\t>Geocache</type >",
              "\t<link  text = \"Cache Details\" >http://x.example/?ID=9</link >", "</waypoint >",
              "</loc>"});
        ASSERT_EQ(POI_Count(), 1) << c.coord;
        EXPECT_EQ(poi(1).Address, "GC9") << c.coord;
        // The double blank inside the name is kept, so white space is only normalised inside tags,
        // not in text.
        EXPECT_EQ(poi(1).Name, "Spaced  out") << c.coord;
        EXPECT_EQ(poi(1).Latitude, c.lat) << c.coord;
        EXPECT_EQ(poi(1).Longitude, c.lon) << c.coord;
        EXPECT_EQ(poi(1).Symbol, "Geocache") << c.coord;
        EXPECT_EQ(poi(1).Link, "http://x.example/?ID=9") << c.coord;
        EXPECT_EQ(Read_Truncated, 0) << c.coord;
    }
}
