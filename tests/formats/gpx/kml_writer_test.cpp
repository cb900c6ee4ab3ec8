/*
 * Tests the KML writer by saving the shared global POI list with Save_KML and checking the file
 * byte for byte or by pattern, reading it back with Read_KML, validating it against the KML 2.2
 * schema with xmllint, and exchanging files with gpsbabel. Each test starts from an empty list, a
 * fresh temporary folder and a scripted user I/O whose messages it can check. The tests use three
 * Save_KML arguments: mode 0 writes a flat list and mode 2 writes one Folder per category, a
 * nonzero index writes only that POI, and a nonempty name replaces the file's base name as the
 * document name. Tests that need xmllint or gpsbabel skip or fail when the tool is absent.
 */
#include <gtest/gtest.h>

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/poi_text.h"
#include "document/read_status.h"
#include "formats/gpx/kml_reader.h"
#include "formats/gpx/kml_writer.h"
#include "formats/gpx/loc_reader.h"
#include "services/settings.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

using namespace qvn;

namespace {

// Fixture shared by every test here; it resets the global state the writer reads, so no test's
// list or units leak into the next.
class KmlWriterTest : public ::testing::Test {
protected:
    // Write_Units and Geo_Field_Prefix are globals that Save_KML may read, so each test starts
    // from the same values; the scripted I/O captures every message the writer would show.
    void SetUp() override {
        Reset_Document();
        Read_Truncated = 0;
        Write_Units = "Metric";
        Geo_Field_Prefix = "*";
        setUserIo(&io);
        dir = test::newTempDir();
    }
    // Restores the units that AltitudeIsAlwaysMetres changes, and detaches the fixture's I/O
    // object before that object is destroyed.
    void TearDown() override {
        setUserIo(nullptr);
        Write_Units = "Metric";
        Reset_Document();
    }
    // Appends a POI with only these fields set; positions stay text, so tests can pass malformed
    // or out-of-range values like "5<" or "95.5".
    static void add(const QString& name, const QString& lat, const QString& lon,
                    const QString& ele = {}, const QString& category = {}) {
        POI_Record r;
        r.Name = name;
        r.Latitude = lat;
        r.Longitude = lon;
        r.Elevation = ele;
        r.Category = category;
        POI_Array.append(r);
    }
    ScriptedUserIo io;
    QString dir;
};

// One wpt of a GPX text, with its coordinates kept as the attribute text.
struct Waypoint {
    QString name, lat, lon;
};

// Runs a tool with an argument list; empty optional when it is not installed.
std::optional<QByteArray> run(const QString& tool, const QStringList& args, int* code = nullptr) {
    // An empty result means the tool is not on PATH; callers turn that into a skip or a failure.
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) return std::nullopt;
    QProcess p;
    p.start(exe, args);
    // Waits at most 60 seconds; the output returned joins stdout and stderr, so a failure message
    // from the tool shows in the test log.
    p.waitForFinished(60000);
    if (code) *code = p.exitCode();
    return p.readAllStandardOutput() + p.readAllStandardError();
}

// The waypoints of a GPX text.
std::vector<Waypoint> gpxWaypoints(const QByteArray& gpx) {
    std::vector<Waypoint> out;
    QXmlStreamReader x(gpx);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("wpt")) {
            Waypoint w;
            w.lat = x.attributes().value("lat").toString();
            w.lon = x.attributes().value("lon").toString();
            // Scans the wpt's children up to its end tag; the atEnd check stops the loop on a
            // truncated text. A wpt without a name keeps an empty name.
            while (!(x.isEndElement() && x.name() == QLatin1String("wpt")) && !x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("name"))
                    w.name = x.readElementText();
            }
            out.push_back(w);
        }
    }
    return out;
}

// Checks a written file against the KML 2.2 schema. The schema is OGC's,
// whose namespace differs from the Google Earth one we write only in its
// name: a copy with the names swapped is what is checked.
void expectValidKml(const QString& path) {
    QByteArray bytes = test::readAll(path);
    // The file must carry the writer's own namespace declaration exactly once in this form,
    // otherwise the replace below would leave it unchanged and the check would be meaningless.
    const QByteArray ours = "xmlns=\"" + Kml_Namespace.toUtf8() + "\"";
    ASSERT_TRUE(bytes.contains(ours));
    bytes.replace(ours, "xmlns=\"http://www.opengis.net/kml/2.2\"");
    // The copy sits beside the original, so the file that was written is never altered.
    const QString copy = path + ".ogc.kml";
    test::writeAll(copy, bytes);
    int code = -1;
    // --nonet keeps xmllint from fetching anything; the schema is the local shared copy.
    auto lint = run(
        "xmllint",
        {"--noout", "--nonet", "--schema", test::sharedPath("schemas/ogckml22.xsd"), copy}, &code);
    ASSERT_TRUE(lint) << "xmllint did not run";
    EXPECT_EQ(code, 0) << lint->constData();
}

} // namespace

// The first POI has every address part plus an elevation; the second has no position, which tests
// the Placemark-without-Point path and the single warning.
TEST_F(KmlWriterTest, FixedLayout) {
    POI_Record r;
    r.Name = "Tom &amp; Jerry";
    r.Comment = "Nice";
    r.Description = "d";
    r.Address = "1 Main St";
    r.City = "X";
    r.PostCode = "123";
    r.Phone = "555";
    r.Latitude = "35.5";
    r.Longitude = "-87.25";
    r.Elevation = "100.04";
    POI_Array.append(r);
    add("b", "", "");

    const QString path = dir + "/out.kml";
    // An empty name makes the document name the file's base name, "out".
    ASSERT_TRUE(Save_KML(path, 0, 0, ""));
    EXPECT_EQ(UTF8_Flag, 1);
    // Expected bytes: CRLF line ends, the stored "&amp;" unescaped inside CDATA, description parts
    // joined by blank lines with city and post code on one line, and elevation 100.04 written as
    // 100.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<kml xmlns=\"http://earth.google.com/kml/2.2\">\r\n"
        "  <Document>\r\n"
        "        <name>out</name>\r\n"
        "        <open>1</open>\r\n"
        "        <Placemark>\r\n"
        "            <name><![CDATA[Tom & Jerry]]></name>\r\n"
        "            <description><![CDATA[Nice\r\n\r\nd\r\n\r\n1 Main St\r\nX 123\r\n\r\n"
        "Phone: 555]]></description>\r\n"
        "            <Point><coordinates>-87.25,35.5,100</coordinates></Point>\r\n"
        "        </Placemark>\r\n"
        "        <Placemark>\r\n"
        "            <name><![CDATA[b]]></name>\r\n"
        "            <description><![CDATA[]]></description>\r\n"
        "        </Placemark>\r\n"
        "  </Document>\r\n"
        "</kml>\r\n";
    EXPECT_EQ(test::readAll(path), expected);
    // The POI without a position is a Placemark without a Point, said once.
    EXPECT_EQ(io.messages(), QStringList{left_out_without_position_text(path, 1, true)});
}

// A city, state or country line without a post code ends at its last word:
// a blank after it would be read back as part of the description.
TEST_F(KmlWriterTest, AddressLineEndsWithoutABlank) {
    // Each case is one POI; description is the exact CDATA text expected, for example city "X" and
    // post code "123" give "X 123", while "CITY1" with country "Germany" gives "CITY1 Germany"
    // with no trailing blank.
    struct Case {
        const char *city, *state, *country, *postCode, *phone;
        const char* description;
    } cases[] = {
        {"CITY1", "", "Germany", "", "", "CITY1 Germany"},
        {"", "", "Germany", "", "", "Germany"},
        {"Zug", "ZG", "", "", "555", "Zug ZG\r\n\r\nPhone: 555"},
        {"X", "", "", "123", "", "X 123"},
    };
    for (const Case& c : cases) {
        POI_Record r;
        r.Name = "P";
        r.City = c.city;
        r.State = c.state;
        r.Country = c.country;
        r.PostCode = c.postCode;
        r.Phone = c.phone;
        POI_Array.append(r);
    }
    const QString path = dir + "/address.kml";
    ASSERT_TRUE(Save_KML(path, 0, 0, ""));
    const QByteArray out = test::readAll(path);
    qsizetype at = 0;
    for (const Case& c : cases) {
        // Searches onward from just past the previous match, so each case is checked against its
        // own Placemark in order.
        at = out.indexOf("<description>", at);
        ASSERT_GE(at, 0);
        const QByteArray expected =
            QByteArray("<description><![CDATA[") + c.description + "]]></description>";
        EXPECT_EQ(out.mid(at, expected.size()).toStdString(), expected.toStdString());
        ++at;
    }
    // Read back, each description is that text.
    Reset_Document();
    QString p = path;
    Read_KML(p, 0);
    // Read_KML replaces the list here (mode 0), so the count equals the number of cases; get is
    // 1-based.
    ASSERT_EQ(POI_Count(), long(std::size(cases)));
    for (long i = 1; i <= POI_Count(); ++i)
        EXPECT_EQ(poi_plain_text(POI_Array.get(i).Description), cases[i - 1].description);
}

// With Imperial/US units selected, elevations still go out unconverted: 10.25 is written as 10.2,
// the non-number "high" as 0, and -0.5 as -0.5.
TEST_F(KmlWriterTest, AltitudeIsAlwaysMetres) {
    add("a", "1", "2", "10.25");
    add("b", "1", "2", "high");
    add("c", "1", "2", "-0.5");
    Write_Units = "Imperial/US";
    const QString path = dir + "/alt.kml";
    ASSERT_TRUE(Save_KML(path, 0, 0, ""));
    const QByteArray out = test::readAll(path);
    EXPECT_TRUE(out.contains("<coordinates>2,1,10.2</coordinates>"));
    EXPECT_TRUE(out.contains("<coordinates>2,1,0</coordinates>"));
    EXPECT_TRUE(out.contains("<coordinates>2,1,-0.5</coordinates>"));
}

// Five categories fold into four folders: "Food*" loses its star and joins "Food", and the empty
// category gets a folder with an empty name.
TEST_F(KmlWriterTest, OneFolderPerCleanedKeyAndReadBack) {
    add("p1", "1", "1", "", "Fuel");
    add("p2", "2", "2", "", "Food");
    add("p3", "3", "3", "", "");
    add("p4", "4", "4", "", "Food*");
    add("p5", "5", "5", "", "A&amp;B");
    const QString path = dir + "/cat.kml";
    ASSERT_TRUE(Save_KML(path, 2, 0, ""));
    const QByteArray out = test::readAll(path);
    EXPECT_EQ(out.count("<Folder>"), 4);
    EXPECT_EQ(out.count("</Folder>"), 4);
    EXPECT_TRUE(out.contains("<Folder>\r\n          <name></name>\r\n"));
    // Folder names are written escaped rather than in CDATA, so the stored "&amp;" passes through
    // as is.
    EXPECT_TRUE(out.contains("<name>A&amp;B</name>"));
    EXPECT_EQ(out.count("<name>Food</name>"), 1);

    Reset_Document();
    QString p = path;
    Read_KML(p, 0);
    ASSERT_EQ(POI_Count(), 5);
    QStringList names;
    for (long i = 1; i <= POI_Count(); ++i) names << POI_Array.get(i).Name;
    // Read back in folder order: the empty category first, then A&B, Food (p2 before p4, list
    // order kept), and Fuel.
    EXPECT_EQ(names, (QStringList{"p3", "p5", "p2", "p4", "p1"}));
    EXPECT_EQ(Read_Truncated, 0);
}

TEST_F(KmlWriterTest, SinglePoiAndEmptyList) {
    const QString path = dir + "/one.kml";
    // An empty list is refused: nothing written must not pass for a save.
    EXPECT_FALSE(Save_KML(path, 0, 0, "Quorvin"));
    // No file is created, so a failed save never leaves an empty file behind.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(io.messages(), QStringList{Empty_List_Text()});
    add("a", "1", "1");
    add("b", "2", "2");
    // Index 2 writes only the second POI, and the name "Quorvin" becomes the document name instead
    // of the file name.
    ASSERT_TRUE(Save_KML(path, 0, 2, "Quorvin"));
    const QByteArray out = test::readAll(path);
    EXPECT_EQ(out.count("<Placemark>"), 1);
    EXPECT_TRUE(out.contains("<name><![CDATA[b]]></name>"));
    EXPECT_TRUE(out.contains("        <name>Quorvin</name>\r\n"));
    // Written again with the same arguments: an ordinary rewrite.
    ASSERT_TRUE(Save_KML(path, 0, 2, "Quorvin"));
    // A second save over an existing file gives identical bytes, so an existing file is simply
    // overwritten.
    EXPECT_EQ(test::readAll(path), out);
}

TEST_F(KmlWriterTest, FailureIsReportedAndLeavesNoFile) {
    add("a", "1", "1");
    // The folder does not exist, so opening fails and no partial file may remain.
    const QString path = dir + "/missing/folder/x.kml";
    EXPECT_FALSE(Save_KML(path, 0, 0, ""));
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_EQ(io.messages().size(), 1);
    // The message starts with the path and ends with the abort line, separated by CRLF; exactly
    // one message is shown.
    EXPECT_TRUE(io.lastMessage().startsWith("Cannot save to the specified file name (" + path));
    EXPECT_TRUE(io.lastMessage().endsWith("\r\nSave operation aborted!"));
}

// Names with "]]>", a control character and a lone surrogate, and a position with markup
// characters, which is no usable position.
TEST_F(KmlWriterTest, AwkwardTextsStayWellFormedAndValid) {
    add("a ]]&gt; b", "35.5", "-87.25");
    add("x &lt; y &amp; z ]]\x01&gt;", "1", "2");
    add(QString::fromUtf8("Caf\u00e9 \u20ac ") + QChar(0x01) + QChar(0xD800), "3", "4");
    add("A&amp;B &lt;br&gt;line", "5<", "6&");
    const QString path = dir + "/awkward & <odd>.kml";
    ASSERT_TRUE(Save_KML(path, 0, 0, ""));
    const QByteArray out = test::readAll(path);
    // The file name goes into the document name escaped, because it is written as element text,
    // not CDATA.
    EXPECT_TRUE(out.contains("<name>awkward &amp; &lt;odd></name>"));
    // A "]]>" cannot occur inside CDATA, so the section is closed after "]]" and a new one opened
    // before ">".
    EXPECT_TRUE(out.contains("<![CDATA[a ]]]]><![CDATA[> b]]>"));

    // And it reads back to the same stored texts.
    Reset_Document();
    QString p = path;
    Read_KML(p, 0);
    ASSERT_EQ(POI_Count(), 4);
    EXPECT_EQ(POI_Array.get(1).Name, "a ]]&gt; b");
    // The control character is dropped on the way out, so it is absent after reading back.
    EXPECT_EQ(POI_Array.get(2).Name, "x &lt; y &amp; z ]]&gt;");
    // The lone surrogate cannot be encoded in UTF-8 and comes back as the replacement character,
    // U+FFFD.
    EXPECT_EQ(POI_Array.get(3).Name, QString::fromUtf8("Caf\u00e9 \u20ac \uFFFD"));
    EXPECT_EQ(POI_Array.get(4).Name, "A&amp;B &lt;br&gt;line");
}

TEST_F(KmlWriterTest, GpsbabelReadsOurKml) {
    add("Caf\u00e9 &amp; Bar", "35.972033", "-87.1347", "120.5");
    add("Second", "-12.5", "130.25");
    add("Third", "0.000001", "-0.5", "", "Food");
    // Mode 2 with one categorised POI, so the order check below also covers folder order.
    add("Nowhere", "", ""); // a Placemark without a Point, which gpsbabel passes over
    const QString path = dir + "/babel.kml";
    ASSERT_TRUE(Save_KML(path, 2, 0, ""));
    int code = -1;
    auto gpx = run("gpsbabel", {"-i", "kml", "-f", path, "-o", "gpx", "-F", "-"}, &code);
    if (!gpx) GTEST_SKIP() << "gpsbabel is not installed";
    ASSERT_EQ(code, 0) << gpx->constData();
    const auto wpts = gpxWaypoints(*gpx);
    // Three waypoints, not four: the POI without a position has no Point for gpsbabel to turn into
    // a wpt.
    ASSERT_EQ(wpts.size(), 3u);
    struct Want {
        QString name;
        double lat, lon;
    } want[] = {{QString::fromUtf8("Caf\u00e9 & Bar"), 35.972033, -87.1347},
                {"Second", -12.5, 130.25},
                {"Third", 0.000001, -0.5}};
    // Export by category puts the POIs without a category first.
    for (int k = 0; k < 3; ++k) {
        const Want& w = want[k];
        EXPECT_EQ(wpts[std::size_t(k)].name, w.name);
        EXPECT_NEAR(wpts[std::size_t(k)].lat.toDouble(), w.lat, 1e-9);
        EXPECT_NEAR(wpts[std::size_t(k)].lon.toDouble(), w.lon, 1e-9);
    }
}

// gpsbabel converts one GPX text to KML and to LOC, and both readers must take what it writes.
TEST_F(KmlWriterTest, FilesWrittenByGpsbabel) {
    const QString gpx = dir + "/src.gpx";
    test::writeAll(gpx, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<gpx version=\"1.1\" creator=\"t\" "
                        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                        "<wpt lat=\"35.972033\" lon=\"-87.134700\"><ele>120.5</ele>"
                        "<name>Caf&#233; &amp; Bar</name><desc>Open &lt;late&gt;</desc></wpt>\n"
                        "<wpt lat=\"-12.5\" lon=\"130.25\"><name>Second</name></wpt>\n"
                        "</gpx>\n");
    const QString kml = dir + "/babel.kml";
    const QString loc = dir + "/babel.loc";
    int code = -1;
    if (!run("gpsbabel", {"-i", "gpx", "-f", gpx, "-o", "kml", "-F", kml}, &code))
        GTEST_SKIP() << "gpsbabel is not installed";
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(run("gpsbabel", {"-i", "gpx", "-f", gpx, "-o", "geo", "-F", loc}, &code));
    ASSERT_EQ(code, 0);

    QString p = kml;
    Read_KML(p, 0);
    ASSERT_EQ(POI_Count(), 2);
    // The readers store text escaped, so the "&" decoded from the GPX comes back as "&amp;", and
    // "<late>" as "&lt;late&gt;".
    EXPECT_EQ(POI_Array.get(1).Name, QString::fromUtf8("Caf\u00e9 &amp; Bar"));
    EXPECT_EQ(POI_Array.get(1).Description, "Open &lt;late&gt;");
    EXPECT_EQ(POI_Array.get(1).Longitude.toDouble(), -87.1347);
    EXPECT_EQ(POI_Array.get(1).Latitude.toDouble(), 35.972033);
    EXPECT_EQ(POI_Array.get(1).Elevation.toDouble(), 120.5);
    EXPECT_EQ(POI_Array.get(2).Name, "Second");
    EXPECT_EQ(POI_Array.get(2).Latitude.toDouble(), -12.5);
    EXPECT_EQ(Read_Truncated, 0);

    // Read_LOC in mode 0 replaces the KML POIs, so the count is again 2.
    p = loc;
    Read_LOC(p, 0);
    ASSERT_EQ(POI_Count(), 2);
    // In this LOC output the GPX name lands in Address and the description in Name; positions keep
    // gpsbabel's text, trailing zeros included.
    EXPECT_EQ(POI_Array.get(1).Address, QString::fromUtf8("Caf\u00e9 &amp; Bar"));
    EXPECT_EQ(POI_Array.get(1).Name, "Open &lt;late&gt;");
    EXPECT_EQ(POI_Array.get(1).Latitude, "35.972033");
    EXPECT_EQ(POI_Array.get(1).Longitude, "-87.134700");
    EXPECT_EQ(POI_Array.get(2).Address, "Second");
    EXPECT_EQ(Read_Truncated, 0);
    EXPECT_TRUE(io.shown.isEmpty());
}

// Files written by folder and with awkward texts match the KML 2.2 schema.
TEST_F(KmlWriterTest, WrittenFilesMatchTheSchema) {
    QVN_NEED_TOOL("xmllint");
    QVN_NEED_SHARED("schemas/ogckml22.xsd");
    add("p1", "1", "1", "", "Fuel");
    add("p2", "2", "2", "12.5", "Food*");
    add("p5", "5", "5", "", "A&amp;B");
    add("a ]]&gt; b", "35.5", "-87.25");
    add("x &lt; y &amp; z ]]\x01&gt;", "1", "2");
    add(QString::fromUtf8("Caf\u00e9 \u20ac ") + QChar(0x01) + QChar(0xD800), "3", "4");
    add("A&amp;B &lt;br&gt;line", "5<", "6&");
    add("Nowhere", "", "");
    // Both the flat layout and the layout with folders are validated; the trace labels any failure
    // with the mode.
    for (int mode : {0, 2}) {
        // The file name has "&" and "<", which the document name must escape for the schema check
        // to pass.
        const QString path = dir + QStringLiteral("/awkward & <odd> %1.kml").arg(mode);
        ASSERT_TRUE(Save_KML(path, mode, 0, ""));
        SCOPED_TRACE(mode);
        expectValidKml(path);
    }
}

// A POI is placed only at a usable position: two numbers in range. Any other
// gets a Placemark without a Point, and the writer says once how many.
TEST_F(KmlWriterTest, PointOnlyAtAUsablePosition) {
    struct Case {
        const char* lat;
        const char* lon;
        const char* coordinates; // nullptr: no Point
    } cases[] = {
        {"47.5", "8.25", "8.25,47.5,0"},
        {" -90 ", " 180", "180,-90,0"},
        {"", "", nullptr},
        {"abc", "8", nullptr},
        {"95.5", "200", nullptr},
        {"47.5", "8.5.3", nullptr},
        {"", "8.5", nullptr},
    };
    for (const Case& c : cases) add("P", c.lat, c.lon);
    const QString path = dir + "/placed.kml";
    ASSERT_TRUE(Save_KML(path, 0, 0, ""));
    const QByteArray out = test::readAll(path);
    qsizetype at = 0;
    for (const Case& c : cases) {
        // Each Placemark is cut out between its start and end tags, so a Point is checked only
        // within its own POI.
        const qsizetype start = out.indexOf("<Placemark>", at);
        const qsizetype end = out.indexOf("</Placemark>", start);
        ASSERT_GE(start, 0);
        ASSERT_GT(end, start);
        const QByteArray one = out.mid(start, end - start);
        if (c.coordinates)
            EXPECT_TRUE(one.contains(QByteArray("<Point><coordinates>") + c.coordinates +
                                     "</coordinates></Point>"))
                << c.lat << "," << c.lon;
        else
            EXPECT_FALSE(one.contains("<Point>")) << c.lat << "," << c.lon;
        at = end;
    }
    // Five of the seven cases have no Point, reported in one message with that count.
    EXPECT_EQ(io.messages(), QStringList{left_out_without_position_text(path, 5, true)});

    // Read back, every POI keeps its name and the placed ones their position.
    Reset_Document();
    QString p = path;
    Read_KML(p, 0);
    ASSERT_EQ(POI_Count(), long(std::size(cases)));
    // The trimmed " -90 " reads back as "-90"; an unplaced POI reads back with an empty latitude.
    EXPECT_EQ(POI_Array.get(2).Latitude, "-90");
    EXPECT_EQ(POI_Array.get(3).Latitude, "");
}

// A name that would read back as carrying a speed keeps its text.
TEST_F(KmlWriterTest, NamesWithAtComeBack) {
    // Names with "@" in several positions; none may read back with a speed taken from the text
    // after "@".
    const QStringList names = {"Room@12", "Cafe@", "info@example.com", "Cafe @ 5th Ave", "Plain"};
    for (const QString& name : names) add(name, "1", "2");
    const QString path = dir + "/at.kml";
    ASSERT_TRUE(Save_KML(path, 0, 0, ""));
    Reset_Document();
    QString p = path;
    Read_KML(p, 0);
    ASSERT_EQ(POI_Count(), names.size());
    for (long i = 1; i <= POI_Count(); ++i) {
        EXPECT_EQ(POI_Array.get(i).Name, names[i - 1]);
        EXPECT_EQ(POI_Array.get(i).Speed, "") << names[i - 1].toStdString();
    }
}
