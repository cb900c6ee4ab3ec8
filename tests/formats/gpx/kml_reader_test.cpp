/*
 * Tests the KML reader Read_KML on documents built line by line, running each parameterised test
 * with CRLF, LF and CR line ends. The tests cover which Placemark elements become which POI
 * fields; how entities, CDATA and line breaks turn into stored text; which coordinate tuple gives
 * the position; how placemarks that are not a single point are counted in Read_Unwritten; phone
 * extraction; append and replace modes; truncated files; encodings; and a full list. The fixture
 * resets the global document, truncation state and settings around each test and collects messages
 * in a ScriptedUserIo. read() joins the lines with the parameter's line end, writes them as UTF-8
 * and reads the file.
 */
#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/gpx/kml_reader.h"
#include "formats/gpx/markup_reading.h"
#include "services/settings.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QFile>
#include <QStringEncoder>

using namespace qvn;

namespace {

// The same document written with each kind of line end.
class KmlReaderTest : public ::testing::TestWithParam<const char*> {
protected:
    // No_Phone_Extract is "0" so phone numbers are taken from text; TearDown sets it back to "1".
    void SetUp() override {
        Reset_Document();
        Read_Truncated = 0;
        Read_Unwritten = {};
        Read_Units = "Metric";
        No_Phone_Extract = "0";
        setUserIo(&io);
        dir = test::newTempDir();
    }
    void TearDown() override {
        setUserIo(nullptr);
        Read_Units = "Metric";
        No_Phone_Extract = "1";
        Read_Truncated = 0;
        Reset_Document();
    }
    // Writes lines joined by the test's line end and reads them.
    QString read(const QStringList& lines, int mode = 0, const char* name = "in.kml") {
        QString path = dir + "/" + name;
        // Writes the joined lines as UTF-8 before reading, so every line break in the file is the
        // test parameter.
        test::writeAll(path, lines.join(QString::fromLatin1(GetParam())).toUtf8());
        Read_KML(path, mode);
        return path;
    }
    POI_Record poi(long i) const { return POI_Array.get(i); }
    ScriptedUserIo io;
    QString dir;
};

// Document name and description come before any Placemark and must not become POIs.
const QStringList kHead = {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                           "<kml xmlns=\"http://www.opengis.net/kml/2.2\">", "<Document>",
                           "  <name>Doc name</name>", "  <description>Doc text</description>"};
const QStringList kTail = {"</Document>", "</kml>"};

QStringList doc(const QStringList& body) {
    return kHead + body + kTail;
}

} // namespace

// The parameter is the line end; the name function turns index 0, 1 and 2 into CRLF, LF and CR for
// readable test names.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, KmlReaderTest, ::testing::Values("\r\n", "\n", "\r"), [](const auto& info) {
        return std::string(info.index == 0 ? "CRLF" : info.index == 1 ? "LF" : "CR");
    });

TEST_P(KmlReaderTest, ElementsOfPlacemarksAndNothingElse) {
    const QString path = read(doc({
        "<Folder><name>Folder name</name>",
        "  <Placemark id=\"a\">",
        "    <name>Caf&#233; &amp; Bar</name>",
        "    <address>1 Main St</address>",
        "    <description>Open &lt;b&gt;daily&lt;/b&gt;&lt;br/&gt;late</description>",
        "    <Point><coordinates>-87.1347,35.972033,120.5</coordinates></Point>",
        "  </Placemark>",
        "  <Placemark><name><![CDATA[Tom & <Jerry>]]></name>",
        "    <description><![CDATA[raw <br/> & &amp; ]]]]><![CDATA[> end]]></description>",
        "    <LineString><coordinates>1,2,3 4,5,6</coordinates></LineString>",
        "  </Placemark>",
        "  <Placemark><name>  <![CDATA[kept]]></name>",
        "    <Point><coordinates>7,8</coordinates></Point>",
        "  </Placemark>",
        "</Folder>",
    }));
    EXPECT_FALSE(path.isEmpty());
    // The Folder and Document names add no POIs: only the three Placemarks count.
    ASSERT_EQ(POI_Count(), 3);
    EXPECT_EQ(UTF8_Flag, 1);
    POI_Record a = poi(1);
    EXPECT_EQ(a.Name, QString::fromUtf8("Café &amp; Bar")); // UTF-8 first, then references
    EXPECT_EQ(a.Address, "1 Main St");
    // Escaped markup in a description stays escaped, and "<br/>" is stored in the form
    // "&lt;br&gt;".
    EXPECT_EQ(a.Description, "Open &lt;b&gt;daily&lt;/b&gt;&lt;br&gt;late");
    EXPECT_EQ(a.Longitude, "-87.1347");
    EXPECT_EQ(a.Latitude, "35.972033");
    EXPECT_EQ(a.Elevation, "120.5");
    EXPECT_EQ(a.Source_File, path);
    EXPECT_EQ(a.Distance, -1);

    POI_Record b = poi(2);
    // CDATA text is literal, so '&' and the angle brackets are escaped when stored.
    EXPECT_EQ(b.Name, "Tom &amp; &lt;Jerry&gt;");
    // CDATA content is literal; an escaped-looking "&amp;" inside stays as written.
    EXPECT_EQ(b.Description, "raw &lt;br/&gt; &amp; &amp;amp; ]]&gt; end");
    EXPECT_EQ(b.Longitude, "1");
    EXPECT_EQ(b.Latitude, "2");
    EXPECT_EQ(b.Elevation, "3"); // the first vertex of the line

    POI_Record c = poi(3);
    // With blanks before it, the CDATA section is not taken as CDATA: its markers stay in the
    // name, escaped.
    EXPECT_EQ(c.Name, "  &lt;![CDATA[kept]]&gt;");
    EXPECT_TRUE(c.Elevation.isEmpty());
    EXPECT_TRUE(io.shown.isEmpty());
    EXPECT_EQ(Read_Truncated, 0);
    EXPECT_EQ(Page_Top, 1);
}

// A placemark becomes one point: one whose geometry is anything else (a line,
// a polygon, a track, several geometries) is counted, for a save of the
// POIs over the file would lose that geometry.
TEST_P(KmlReaderTest, PlacemarksThatAreNoSinglePointAreCounted) {
    struct Case {
        const char* what;
        QStringList body;
        long counted;
    } cases[] = {
        {"point", {"<Point><coordinates>1,2,0</coordinates></Point>"}, 0},
        {"point with an id, over lines",
         {"<Point id=\"p\">", "<coordinates>", "1,2,0", "</coordinates>", "</Point>"},
         0},
        {"no geometry", {"<name>bare</name>"}, 0},
        {"line", {"<LineString><coordinates>1,2,0 3,4,0</coordinates></LineString>"}, 1},
        {"line over lines",
         {"<LineString>", "<tessellate>1</tessellate>", "<coordinates>", "1,2,0", "3,4,0",
          "</coordinates>", "</LineString>"},
         1},
        {"ring", {"<LinearRing><coordinates>1,2 3,4 5,6 1,2</coordinates></LinearRing>"}, 1},
        {"polygon",
         {"<Polygon><outerBoundaryIs><LinearRing>", "<coordinates>1,2 3,4 5,6 1,2</coordinates>",
          "</LinearRing></outerBoundaryIs></Polygon>"},
         1},
        {"two points",
         {"<MultiGeometry><Point><coordinates>1,2</coordinates></Point>",
          "<Point><coordinates>3,4</coordinates></Point></MultiGeometry>"},
         1},
        {"point and line on one line",
         {"<MultiGeometry><Point><coordinates>1,2</coordinates></Point><LineString><coordinates>1,"
          "2 3,4</coordinates></LineString></MultiGeometry>"},
         1},
        {"track", {"<gx:Track><when>2020</when><gx:coord>1 2 3</gx:coord></gx:Track>"}, 1},
        {"KML 2.3 track", {"<Track><coord>1 2 3</coord></Track>"}, 1},
        {"a description that names a line",
         {"<description><![CDATA[<LineString> drawn]]></description>",
          "<Point><coordinates>1,2</coordinates></Point>"},
         0},
    };
    QStringList all;
    long total = 0;
    for (const Case& c : cases) {
        // Reset before each read so the count belongs to this case alone.
        Read_Unwritten = {};
        const QStringList placemark =
            QStringList{"<Placemark><name>P</name>"} + c.body + QStringList{"</Placemark>"};
        read(doc(placemark));
        EXPECT_EQ(POI_Count(), 1) << c.what;
        EXPECT_EQ(Read_Unwritten.placemarks, c.counted) << c.what;
        // Non-point placemarks are never counted as tracks or routes.
        EXPECT_EQ(Read_Unwritten.tracks + Read_Unwritten.routes, 0) << c.what;
        // All placemarks are then read as one document, whose count must be the sum of the
        // per-case counts.
        all += placemark;
        total += c.counted;
    }
    Read_Unwritten = {};
    read(doc(all));
    EXPECT_EQ(POI_Count(), qsizetype(std::size(cases)));
    EXPECT_EQ(Read_Unwritten.placemarks, total);
}

TEST_P(KmlReaderTest, OneLineDocumentGivesOnePoiPerPlacemark) {
    // The whole document is a single line: a placemark inside a Folder counts, while the Folder's
    // and Document's names do not.
    read({"<?xml version=\"1.0\"?><kml><Document><name>D</name>"
          "<Placemark><name>A</name><Point><coordinates>1,2,0</coordinates></Point></Placemark>"
          "<Folder><name>F</name><Placemark><name>B</name></Placemark></Folder>"
          "<Placemark><name>C</name></Placemark></Document></kml>"});
    ASSERT_EQ(POI_Count(), 3);
    EXPECT_EQ(poi(1).Name, "A");
    EXPECT_EQ(poi(1).Latitude, "2");
    EXPECT_EQ(poi(2).Name, "B");
    EXPECT_EQ(poi(3).Name, "C");
}

// The rest of a Placemark on the line where the next one starts belongs to
// it; a Placemark start inside another's text stays that text.
TEST_P(KmlReaderTest, PlacemarkEndingWhereTheNextStarts) {
    read(doc({"<Placemark><name>A</name>",
              "<Point><coordinates>1,2</coordinates></Point></Placemark><Placemark><name>B</name>",
              "<description><![CDATA[see <Placemark>]]></description>"
              "<Point><coordinates>3,4</coordinates></Point></Placemark>"}));
    ASSERT_EQ(POI_Count(), 2);
    EXPECT_EQ(poi(1).Name, "A");
    EXPECT_EQ(poi(1).Longitude, "1");
    EXPECT_EQ(poi(1).Latitude, "2");
    EXPECT_EQ(poi(2).Name, "B");
    // A "<Placemark>" inside CDATA stays description text, escaped, and starts no new POI.
    EXPECT_EQ(poi(2).Description, "see &lt;Placemark&gt;");
    EXPECT_EQ(poi(2).Latitude, "4");
    EXPECT_EQ(Read_Truncated, 0);
}

TEST_P(KmlReaderTest, SpeedAfterAtSign) {
    const QStringList body = {"<Placemark><name>Shop@55</name></Placemark>",
                              "<Placemark><name>me@home</name></Placemark>",
                              "<Placemark><name>info@example.com</name></Placemark>",
                              "<Placemark><name><![CDATA[Cafe @ 5th Ave]]></name></Placemark>",
                              "<Placemark><name>Room@12@30</name></Placemark>"};
    // Under Imperial/US the number after '@' is taken as mph and stored in km/h: 55 × 1.609 ≈ 88.5
    // gives 89, and for "Room@12@30" only the last '@' splits, so 30 gives 48.
    Read_Units = "Imperial/US";
    read(doc(body));
    ASSERT_EQ(POI_Count(), 5);
    EXPECT_EQ(poi(1).Name, "Shop");
    EXPECT_EQ(poi(1).Speed, "89");
    // Only a number (or nothing) after the last "@" is a speed.
    EXPECT_EQ(poi(2).Name, "me@home");
    EXPECT_EQ(poi(2).Speed, "");
    EXPECT_EQ(poi(3).Name, "info@example.com");
    EXPECT_EQ(poi(4).Name, "Cafe @ 5th Ave");
    EXPECT_EQ(poi(4).Speed, "");
    EXPECT_EQ(poi(5).Name, "Room@12");
    EXPECT_EQ(poi(5).Speed, "48");
    Read_Units = "Imperial"; // an older stored text: anything but "Metric" is miles
    read(doc(body));
    EXPECT_EQ(poi(1).Speed, "89");
    Read_Units = "Metric";
    read(doc(body));
    // Under Metric the number is stored as written.
    EXPECT_EQ(poi(1).Speed, "55");
}

TEST_P(KmlReaderTest, MultiLineElements) {
    read(
        doc({"<Placemark>", "<name>Two", "lines</name>", "<description>", "first &#233;",
             "second</description>", "<coordinates>", " 1,2,", "3</coordinates>", "</Placemark>"}));
    ASSERT_EQ(POI_Count(), 1);
    EXPECT_EQ(poi(1).Name, "Two&lt;br&gt;lines");
    EXPECT_EQ(poi(1).Description, QString::fromUtf8("first é&lt;br&gt;second"));
    // The tuple's fields, whatever white space stands around its commas.
    EXPECT_EQ(poi(1).Longitude, "1");
    EXPECT_EQ(poi(1).Latitude, "2");
    EXPECT_EQ(poi(1).Elevation, "3");
}

// Tuples are separated by white space and fields by commas: a POI takes the
// first tuple, its altitude only from a third field; a MultiGeometry gives
// the first vertex of its first geometry.
TEST_P(KmlReaderTest, CoordinatesTakeTheFirstTuple) {
    struct Case {
        const char* what;
        QStringList placemark;
        const char* lon;
        const char* lat;
        const char* ele;
    } cases[] = {
        {"a point",
         {"<Point><coordinates>11.5,48.1,520</coordinates></Point>"},
         "11.5",
         "48.1",
         "520"},
        {"a 2-D point",
         {"<Point><coordinates>11.5,48.1</coordinates></Point>"},
         "11.5",
         "48.1",
         ""},
        {"2-D tuples one per line",
         {"<LineString><coordinates>", "  11.5,48.1", "  11.6,48.2", "  11.7,48.3",
          "</coordinates></LineString>"},
         "11.5",
         "48.1",
         ""},
        {"2-D tuples separated by blanks",
         {"<LineString><coordinates>11.5,48.1 11.6,48.2 11.7,48.3</coordinates></LineString>"},
         "11.5",
         "48.1",
         ""},
        {"3-D tuples separated by tabs and blanks",
         {"<LineString><coordinates>\t11.5,48.1,500\t 11.6,48.2,510</coordinates></LineString>"},
         "11.5",
         "48.1",
         "500"},
        {"blanks after the commas",
         {"<Point><coordinates> 11.5, 48.1, 7 </coordinates></Point>"},
         "11.5",
         "48.1",
         "7"},
        {"a multi-geometry",
         {"<MultiGeometry>", "<Point><coordinates>1,2,3</coordinates></Point>",
          "<LineString><coordinates>4,5 6,7</coordinates></LineString>", "</MultiGeometry>"},
         "1",
         "2",
         "3"},
        {"a multi-geometry of polygons on one line",
         {"<MultiGeometry><Polygon><outerBoundaryIs><LinearRing><coordinates>8,9 8,10 9,10 8,9"
          "</coordinates></LinearRing></outerBoundaryIs></Polygon><Point><coordinates>1,2,3"
          "</coordinates></Point></MultiGeometry>"},
         "8",
         "9",
         ""},
        {"no coordinates written", {"<Point><coordinates>,,0</coordinates></Point>"}, "", "", "0"},
        {"no geometry", {"<description>d</description>"}, "", "", ""},
        {"a track",
         {"<gx:Track>", "<when>2010-05-28T02:02:09Z</when>", "<when>2010-05-28T02:02:35Z</when>",
          "<gx:coord>-122.207881 37.371915 156.000000</gx:coord>",
          "<gx:coord>-122.205712 37.373288 152.000000</gx:coord>", "</gx:Track>"},
         "-122.207881",
         "37.371915",
         "156.000000"},
        {"a multi-track on one line",
         {"<gx:MultiTrack><gx:Track><gx:coord>1.5\t 2.5</gx:coord><gx:coord>3 4 5</gx:coord>"
          "</gx:Track><gx:Track><gx:coord>6 7 8</gx:coord></gx:Track></gx:MultiTrack>"},
         "1.5",
         "2.5",
         ""},
        {"a KML 2.3 track",
         {"<Track>", "<when>2010-05-28T02:02:09Z</when>", "<coord>8.5 47.25 410</coord>",
          "<coord>8.6 47.3 412</coord>", "</Track>"},
         "8.5",
         "47.25",
         "410"},
        {"a KML 2.3 multi-track on one line",
         {"<MultiTrack><Track><coord>1.5 2.5</coord><coord>3 4 5</coord></Track>"
          "<Track><coord>6 7 8</coord></Track></MultiTrack>"},
         "1.5",
         "2.5",
         ""},
        // Positions out of range or not numbers are kept as written.
        {"out of range", {"<Point><coordinates>200,95.5</coordinates></Point>"}, "200", "95.5", ""},
        {"no numbers", {"<Point><coordinates>abc,8.5.3</coordinates></Point>"}, "abc", "8.5.3", ""},
        {"no latitude", {"<Point><coordinates>8.5</coordinates></Point>"}, "8.5", "", ""},
    };
    // Reset_Document empties the list so the case's placemark is always POI 1.
    for (const Case& c : cases) {
        Reset_Document();
        read(doc(QStringList{"<Placemark>", "<name>P</name>"} + c.placemark +
                 QStringList{"</Placemark>"}));
        ASSERT_EQ(POI_Count(), 1) << c.what;
        EXPECT_EQ(poi(1).Longitude, c.lon) << c.what;
        EXPECT_EQ(poi(1).Latitude, c.lat) << c.what;
        EXPECT_EQ(poi(1).Elevation, c.ele) << c.what;
        EXPECT_EQ(Read_Truncated, 0) << c.what;
    }
}

// White space of any kind inside tags reads like the plain form.
TEST_P(KmlReaderTest, WhiteSpaceInsideTags) {
    // Tabs and blanks inside start and end tags, and around '=' in attributes, are accepted, and
    // the Snippet's number becomes the phone.
    read(doc({"<Placemark\tid = \"a\" >", "<name\t>A</name >", "<address >1 Main St</address>",
              "<Point\t><coordinates >1,2</coordinates\t></Point>", "</Placemark >",
              "<Placemark><name>B</name><Snippet  maxLines = \"2\" >Tel (555) 765-4321</Snippet >",
              "</Placemark>"}));
    ASSERT_EQ(POI_Count(), 2);
    EXPECT_EQ(poi(1).Name, "A");
    EXPECT_EQ(poi(1).Address, "1 Main St");
    EXPECT_EQ(poi(1).Longitude, "1");
    EXPECT_EQ(poi(1).Latitude, "2");
    EXPECT_EQ(poi(2).Name, "B");
    EXPECT_EQ(poi(2).Phone, "(555) 765-4321");
    EXPECT_EQ(Read_Truncated, 0);
}

// A document that begins with a UTF-16 byte-order mark reads like the same
// document in UTF-8, whatever its declaration says.
TEST_P(KmlReaderTest, Utf16Documents) {
    const QStringList lines = {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "<kml>",
                               "<Placemark><name>Caf\u00e9 \u20ac</name>",
                               "<Point><coordinates>8.25,47.5</coordinates></Point></Placemark>",
                               "</kml>"};
    for (auto order : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        Reset_Document();
        QString path = dir + "/utf16.kml";
        // WriteBom puts the byte-order mark first; it decides the reading even though the
        // declaration says UTF-16.
        QStringEncoder encoder(order, QStringConverter::Flag::WriteBom);
        test::writeAll(path, encoder(lines.join(QString::fromLatin1(GetParam()))));
        Read_KML(path, 0);
        ASSERT_EQ(POI_Count(), 1);
        EXPECT_EQ(poi(1).Name, QString::fromUtf8("Caf\u00e9 \u20ac"));
        EXPECT_EQ(poi(1).Latitude, "47.5");
        EXPECT_EQ(poi(1).Longitude, "8.25");
        EXPECT_EQ(Read_Truncated, 0);
        EXPECT_TRUE(io.shown.isEmpty()) << io.lastMessage().toStdString();
    }
}

// Start tags spread over lines are read whole.
TEST_P(KmlReaderTest, StartTagsSpreadOverLines) {
    // Start tags broken across lines, at a blank before an attribute or before the closing '>',
    // are joined before the element is read.
    read(doc({"<Placemark", "    id=\"a\">", "<name>A</name>",
              "<Point><coordinates>1,2</coordinates></Point>", "</Placemark>",
              "<Placemark id=\"b\"", ">", "<name>B</name>", "<Snippet",
              " maxLines=\"2\">Tel (555) 765-4321", "</Snippet></Placemark>"}));
    ASSERT_EQ(POI_Count(), 2);
    EXPECT_EQ(poi(1).Name, "A");
    EXPECT_EQ(poi(1).Latitude, "2");
    EXPECT_EQ(poi(2).Name, "B");
    EXPECT_EQ(poi(2).Phone, "(555) 765-4321");
}

TEST_P(KmlReaderTest, PhoneFromAddressDescriptionOrSnippet) {
    // The number found in the description is cut out together with the break after it, giving
    // "Call Open"; in the address, the comma and number are removed, leaving "1 Main St ". A
    // Snippet's number is used and the description is left as written.
    read(doc({"<Placemark><name>a</name>",
              "<description>Call 555-123-4567&lt;br&gt;Open</description></Placemark>",
              "<Placemark><name>b</name><address>1 Main St, 555 123 4567</address>",
              "<description>x</description></Placemark>",
              "<Placemark><name>c</name><Snippet maxLines=\"2\">Tel (555) 765-4321</Snippet>",
              "<description>Phone: none</description></Placemark>",
              "<Placemark><name>d</name><Snippet/><description>plain</description></Placemark>"}));
    ASSERT_EQ(POI_Count(), 4);
    EXPECT_EQ(poi(1).Phone, "555-123-4567");
    EXPECT_EQ(poi(1).Description, "Call Open");
    EXPECT_EQ(poi(2).Phone, "555 123 4567");
    EXPECT_EQ(poi(2).Address, "1 Main St ");
    EXPECT_EQ(poi(3).Phone, "(555) 765-4321");
    EXPECT_EQ(poi(3).Description, "Phone: none");
    // An empty Snippet element does not swallow what follows it.
    EXPECT_EQ(poi(4).Description, "plain");
    EXPECT_EQ(Read_Truncated, 0);

    // With extraction switched off, a number stays in the text and the phone field stays empty.
    No_Phone_Extract = "1";
    read(doc({"<Placemark><description>Call 555-123-4567</description></Placemark>"}));
    EXPECT_TRUE(poi(1).Phone.isEmpty());
}

TEST_P(KmlReaderTest, ReplaceAppendAndEmptyFiles) {
    POI_Record old;
    old.Name = "old";
    old.Bearing_Count = 1;
    old.Circle_Count = 2;
    POI_Array.append(old);
    POI_Array.append(old);

    // Mode 1 appends: the old records keep their bearing counts and the new POI comes third.
    read(doc({"<Placemark><name>n</name></Placemark>"}), 1);
    ASSERT_EQ(POI_Count(), 3);
    EXPECT_EQ(poi(2).Name, "old");
    EXPECT_EQ(poi(2).Bearing_Count, 1);
    EXPECT_EQ(poi(3).Name, "n");

    // Mode 0 replaces the list, and the new record carries no bearings or circles from the old
    // ones.
    read(doc({"<Placemark><name>r</name></Placemark>"}), 0);
    ASSERT_EQ(POI_Count(), 1);
    EXPECT_EQ(poi(1).Name, "r");
    EXPECT_EQ(poi(1).Bearing_Count, 0);
    EXPECT_EQ(poi(1).Circle_Count, 0);

    // An empty document appended leaves the list as it was; read in replace mode it empties the
    // list but keeps the path.
    read(doc({}), 1);
    EXPECT_EQ(POI_Count(), 1);
    const QString path = read(doc({}), 0);
    EXPECT_EQ(POI_Count(), 0);
    EXPECT_FALSE(path.isEmpty());
}

TEST_P(KmlReaderTest, FileEndingInsideAnElement) {
    // The file stops inside the second Placemark's description. That POI is still kept with an
    // empty description, Read_Truncated is set, and one message gives the count read.
    const QString path = read({kHead.join("\n"), "<Placemark><name>one</name></Placemark>",
                               "<Placemark><name>two</name><description>cut", "short"});
    EXPECT_FALSE(path.isEmpty());
    ASSERT_EQ(POI_Count(), 2);
    EXPECT_EQ(poi(2).Name, "two");
    EXPECT_TRUE(poi(2).Description.isEmpty());
    EXPECT_EQ(Read_Truncated, 1);
    ASSERT_EQ(io.messages().size(), 1);
    EXPECT_TRUE(io.lastMessage().contains("\r\n2 POIs were read"))
        << io.lastMessage().toStdString();

    // Cut between two Placemarks: no element is open, but the document is.
    Read_Truncated = 0;
    // Cut after a whole Placemark with kml and Document still open, the file is also reported as
    // truncated.
    read({kHead.join("\n"), "<Placemark><name>one</name></Placemark>"});
    EXPECT_EQ(POI_Count(), 1);
    EXPECT_EQ(Read_Truncated, 1);
}

TEST_P(KmlReaderTest, DeclaredSingleByteEncodingInAnyCase) {
    QString path = dir + "/latin.kml";
    // The encoding name is matched in any case, and the byte E9 is read as é.
    QByteArray bytes = "<?xml version=\"1.0\" encoding=\"WINDOWS-1252\"?>";
    bytes += GetParam();
    bytes += "<kml><Placemark><name>Caf\xE9</name></Placemark></kml>";
    test::writeAll(path, bytes);
    Read_KML(path, 0);
    ASSERT_EQ(POI_Count(), 1);
    EXPECT_EQ(poi(1).Name, QString::fromUtf8("Café"));
}

TEST(KmlReader, MissingFileAndEmptyPath) {
    Reset_Document();
    ScriptedUserIo io;
    setUserIo(&io);
    POI_Record r;
    r.Name = "kept";
    POI_Array.append(r);
    QString path = test::newTempDir() + "/none.kml";
    // A missing file clears the path, shows one message and leaves the list untouched; an empty
    // path then adds no message.
    Read_KML(path, 0);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(io.lastMessage(), "File not found. Use File->Open instead and search for it.");
    EXPECT_EQ(POI_Count(), 1);
    QString empty;
    Read_KML(empty, 0);
    EXPECT_EQ(io.messages().size(), 1);
    EXPECT_EQ(POI_Count(), 1);
    setUserIo(nullptr);
    Reset_Document();
}

TEST(KmlReader, SampleFromAnotherProgram) {
    Reset_Document();
    ScriptedUserIo io;
    setUserIo(&io);
    QVN_NEED_SHARED("samples/kml-points.kml");
    const QString sample = test::sharedPath("samples/kml-points.kml");
    const QByteArray bytes = test::readAll(sample);
    ASSERT_FALSE(bytes.isEmpty());
    QString path = sample;
    Read_KML(path, 0);
    EXPECT_EQ(path, sample);
    // Every "<Placemark>" start in the raw bytes gives exactly one POI, and coordinates keep the
    // digits written in the file.
    EXPECT_EQ(POI_Count(), bytes.count("<Placemark>"));
    ASSERT_GE(POI_Count(), 1);
    const POI_Record a = POI_Array.get(1);
    EXPECT_EQ(a.Name, "GCEBB");
    EXPECT_EQ(a.Longitude, "-87.134700");
    EXPECT_EQ(a.Latitude, "35.972033");
    EXPECT_TRUE(a.Description.startsWith("&lt;a href="));
    EXPECT_TRUE(io.shown.isEmpty());
    setUserIo(nullptr);
    Reset_Document();
}

TEST_P(KmlReaderTest, DoctypeEntitiesAreNeverExpanded) {
    // Entities declared in a DOCTYPE are not resolved: the references stay in the name as escaped
    // text.
    read({"<?xml version=\"1.0\"?>",
          "<!DOCTYPE kml [ <!ENTITY secret SYSTEM \"file:///etc/hostname\"> "
          "<!ENTITY word \"expanded\"> ]>",
          "<kml><Placemark><name>&secret;&word;</name></Placemark></kml>"});
    ASSERT_EQ(POI_Count(), 1);
    EXPECT_EQ(poi(1).Name, "&amp;secret;&amp;word;");
}

TEST(KmlReader, DeclaredEncodingNames) {
    struct Case {
        const char* line;
        int utf8;
    } cases[] = {{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 1},
                 {"<?xml version='1.0' encoding='windows-1252'?>", 0},
                 {"<?xml version=\"1.0\" encoding = \"Windows-1252\" ?><kml>", 0},
                 {"<?xml version=\"1.0\"?>", 1},
                 {"<kml encoding=\"windows-1252\">", 1},
                 {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", 1}};
    // Only the encoding in an XML declaration counts, in any case and with blanks around '='; with
    // no declaration the result is UTF-8, and an encoding attribute on another element is ignored.
    for (const auto& c : cases) EXPECT_EQ(Declared_UTF8_Flag(QByteArray(c.line)), c.utf8) << c.line;
}

TEST(KmlReader, AFullListKeepsWhatFitsAndSaysSo) {
    Reset_Document();
    Read_Truncated = 0;
    ScriptedUserIo io;
    setUserIo(&io);
    // One free slot is left, so in append mode "last" fits and "too many" is dropped, with
    // Read_Truncated set and one message shown.
    POI_Array.setCount(kMaxPois - 1);
    QString path = test::newTempDir() + "/more.kml";
    test::writeAll(path, "<kml><Placemark><name>last</name></Placemark>"
                         "<Placemark><name>too many</name></Placemark></kml>");
    Read_KML(path, 1);
    EXPECT_EQ(POI_Count(), kMaxPois);
    EXPECT_EQ(POI_Array.get(kMaxPois).Name, "last");
    EXPECT_EQ(Read_Truncated, 1);
    EXPECT_EQ(io.messages().size(), 1);
    setUserIo(nullptr);
    Read_Truncated = 0;
    Reset_Document();
}
