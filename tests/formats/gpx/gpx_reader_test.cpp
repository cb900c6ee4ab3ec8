/*
 * Tests the GPX reader on whole documents read in one pass. Most tests build a document in memory,
 * hand it to read() with the suite's line-end style (or write it with file() and call Read_GPX),
 * and then check the shared results: POI_Array, the route tables, Category_List, UTF8_Flag,
 * Read_Truncated and the messages collected in io. That state is global, so each case inside a
 * loop calls Reset_Document first and sets options such as Read_Units or Remove_Dup_Comment before
 * reading. Tests on GpxReaderTest run once for CRLF and once for LF; those on GpxTest run once.
 */
#include "gpx_test_support.h"

#include "formats/gpx/markup_reading.h"

#include <QElapsedTimer>
#include <QStringEncoder>

#include <array>
#include <functional>

using namespace qvn;
using namespace qvn::test;

namespace {

// The declaration and the gpx root start tag, each ending in LF. It carries no metadata and no end
// tag: doc() adds the end tag, and kRichLines ends with its own "</gpx>".
const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<gpx version=\"1.1\" creator=\"t\" "
                         "xmlns=\"http://www.topografix.com/GPX/1/1\" "
                         "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\n";

// One waypoint with every element the reader knows, one per line.
const QStringList kRichLines = {
    "  <metadata>",
    "    <name>Not a POI</name>",
    "    <time>2000-01-01T00:00:00Z</time>",
    "  </metadata>",
    "  <wpt lat=\"47.5\" lon=\"-122.25\">",
    "    <ele>12.34</ele>",
    "    <time>2021-05-06T07:08:09Z</time>",
    "    <name>Caf&#0233; &amp; Bar@50</name>",
    "    <cmt>Open daily</cmt>",
    "    <desc><![CDATA[<b>Tom</b> & Jerry]]></desc>",
    "    <link href=\"http://a.example/x\"><text>A</text></link>",
    "    <link href='photo.jpg'/>",
    "    <sym>Restaurant</sym>",
    "    <extensions>",
    "      <gpxx:WaypointExtension>",
    "        <gpxx:Proximity>150.26</gpxx:Proximity>",
    "        <gpxx:DisplayMode>SymbolAndName</gpxx:DisplayMode>",
    "        <gpxx:Categories>",
    "          <gpxx:Category>Food</gpxx:Category>",
    "          <gpxx:Category>Drink</gpxx:Category>",
    "        </gpxx:Categories>",
    "        <gpxx:Address>",
    "          <gpxx:StreetAddress>1 Main St</gpxx:StreetAddress>",
    "          <gpxx:StreetAddress>Suite 2</gpxx:StreetAddress>",
    "          <gpxx:City>Springfield</gpxx:City>",
    "          <gpxx:State>OR</gpxx:State>",
    "          <gpxx:Country>USA</gpxx:Country>",
    "          <gpxx:PostalCode>97477</gpxx:PostalCode>",
    "        </gpxx:Address>",
    "        <gpxx:PhoneNumber Category=\"Phone\">555-0100</gpxx:PhoneNumber>",
    "        <gpxx:PhoneNumber Category=\"Work\">555-0101</gpxx:PhoneNumber>",
    "        <gpxx:PhoneNumber Category=\"Fax\">555-0102</gpxx:PhoneNumber>",
    "        <gpxx:PhoneNumber Category=\"Email\">a@b.example</gpxx:PhoneNumber>",
    "        <!--",
    "        <gpxx:BearingList>",
    "          <gpxx:Bearing BiDir =\"true\">",
    "            <gpxx:Angle>90</gpxx:Angle>",
    "            <gpxx:Width>15</gpxx:Width>",
    "          </gpxx:Bearing>",
    "          <gpxx:Bearing>",
    "            <gpxx:Angle>270</gpxx:Angle>",
    "          </gpxx:Bearing>",
    "        </gpxx:BearingList>",
    "        -->",
    "        <gpxx:AlertCircleList>",
    "          <gpxx:Circle lat=\"47.6\" lon=\"-122.3\">",
    "            <gpxx:Radius>250</gpxx:Radius>",
    "          </gpxx:Circle>",
    "        </gpxx:AlertCircleList>",
    "      </gpxx:WaypointExtension>",
    "    </extensions>",
    "  </wpt>",
    "</gpx>",
};

// The lines are joined with LF and end with one more LF. The line-end style under test is not
// applied here; it goes to read() as a separate argument.
QByteArray formatted(const QStringList& lines) {
    return kHead + lines.join(QLatin1Char('\n')).toUtf8() + "\n";
}

// The document on one line, its tags joined by sep.
QByteArray oneLine(const QStringList& lines, const QByteArray& sep = "") {
    // The head's own line breaks are replaced by sep too, so the declaration, the root tag and
    // every trimmed element share one line. Each line, the last one included, is followed by sep.
    // With sep "" the document therefore ends at "</gpx>" with no line end at all.
    QByteArray out = kHead;
    out.replace("\n", sep);
    for (const QString& l : lines) out += l.trimmed().toUtf8() + sep;
    return out;
}

// The record the reader should make from the waypoint in kRichLines. It shows the conversions:
// elevation 12.34 becomes "12.3" and proximity 150.26 becomes "150.3". "@50" leaves the name and
// becomes the speed. The CDATA text is stored escaped, links are joined by "|", categories by ",",
// and street-address lines by CRLF. Phone numbers are sorted by their Category attribute. Both
// bearings inside the XML comment are taken, with BiDir "true" stored as "1", and bearing and
// circle slots count from 1.
POI_Record richExpected(const QString& path) {
    POI_Record r;
    r.Latitude = "47.5";
    r.Longitude = "-122.25";
    r.Elevation = "12.3";
    r.Time = "2021-05-06T07:08:09Z";
    r.Name = QString::fromUtf8("Café &amp; Bar");
    r.Speed = "50";
    r.Comment = "Open daily";
    r.Description = "&lt;b&gt;Tom&lt;/b&gt; &amp; Jerry";
    r.Link = "http://a.example/x|photo.jpg";
    r.Symbol = "Restaurant";
    r.Proximity = "150.3";
    r.Display = "SymbolAndName";
    r.Category = "Food,Drink";
    r.Address = "1 Main St\r\nSuite 2";
    r.City = "Springfield";
    r.State = "OR";
    r.Country = "USA";
    r.PostCode = "97477";
    r.Phone = "555-0100";
    r.Phone2 = "555-0101";
    r.Fax = "555-0102";
    r.Email = "a@b.example";
    r.Bearing_Count = 2;
    r.Bearings[1] = {"90", "15", "1"};
    r.Bearings[2] = {"270", "", ""};
    r.Circle_Count = 1;
    r.Circles[1] = {"47.6", "-122.3", "250"};
    r.Source_File = path;
    r.Distance = -1;
    return r;
}

// Wraps a body of waypoints, routes or tracks between kHead and the gpx end tag, with a final LF.
QByteArray doc(const QByteArray& body) {
    return kHead + body + "</gpx>\n";
}

} // namespace

// Adds a LineEnd parameter to the fixture, so each TEST_P below runs once for each value listed in
// the instantiation.
class GpxReaderTest : public GpxTest, public ::testing::WithParamInterface<LineEnd> {};

// Each instance is named by lineEndName, so a failure report says which line-end style failed.
INSTANTIATE_TEST_SUITE_P(LineEnds, GpxReaderTest, ::testing::Values(LineEnd::CRLF, LineEnd::LF),
                         [](const auto& info) { return std::string(lineEndName(info.param)); });

// Four layouts of one document: formatted lines, one line with nothing between tags, one line with
// a blank between tags, and one line with blank-tab-blank between tags. All of them must give the
// same single POI.
TEST_P(GpxReaderTest, EveryWaypointElementFormattedOrOnOneLine) {
    for (const QByteArray& d : {formatted(kRichLines), oneLine(kRichLines),
                                oneLine(kRichLines, " "), oneLine(kRichLines, " \t ")}) {
        Reset_Document();
        // "Food" is already known before the read. The result {"Food","Drink"} shows that a
        // category already in the list is not added twice and that a new one goes to the end.
        Category_List = QStringList{"Food"};
        const QString path = read(d, GetParam());
        ASSERT_EQ(POI_Count(), 1);
        EXPECT_EQ(POI_Array.get(1), richExpected(path));
        EXPECT_EQ(UTF8_Flag, 1);
        // The metadata name before the first waypoint does not count as a POI, so the list starts
        // with the waypoint at index 1.
        EXPECT_EQ(Page_Top, 1);
        EXPECT_EQ(Route_Count, 0);
        EXPECT_EQ(Category_List, (QStringList{"Food", "Drink"}));
        EXPECT_TRUE(io.messages().isEmpty()) << io.lastMessage().toStdString();
        EXPECT_EQ(Read_Truncated, 0);
    }
}

// Lines of one plain element are taken by a shorter road; the same document
// with a comment after every element (which sends every line down the long
// road) reads the same.
TEST_P(GpxReaderTest, PlainElementLinesReadLikeAnyOther) {
    // An empty XML comment is appended to every line, the lines of the bearing comment included.
    // No line then holds only one plain element.
    QStringList marked = kRichLines;
    for (QString& l : marked) l += QStringLiteral(" <!---->");
    // This first read has no Reset_Document before it, so it relies on the fixture's start state.
    // Its POIs are copied out before the reset wipes them.
    read(formatted(kRichLines), GetParam());
    QList<POI_Record> plain;
    for (long i = 1; i <= POI_Count(); ++i) plain << POI_Array.get(i);
    Reset_Document();
    const QString path = read(formatted(marked), GetParam());
    ASSERT_EQ(POI_Count(), plain.size());
    // The comment-marked read must equal the plain read and must also equal the full expected
    // record. A difference shared by both roads would therefore still fail.
    EXPECT_EQ(POI_Array.get(1), plain[0]);
    EXPECT_EQ(POI_Array.get(1), richExpected(path));
}

// Each case names the one field it checks, so a case can test a single conversion, such as
// escaping or a degree sign cut from a number, without spelling out a whole record.
TEST_P(GpxReaderTest, AttributeAndValueForms) {
    struct Case {
        const char* body;
        PoiField field;
        const char* value;
    } cases[] = {
        {"<wpt lat='1.5' lon='2.5'>\n</wpt>\n", PoiField::Longitude, "2.5"},
        // Each attribute in its own quotes.
        {"<wpt lat='47.1' lon=\"8.1\">\n</wpt>\n", PoiField::Longitude, "8.1"},
        {"<wpt lat=\"47.1\" lon='8.1'>\n</wpt>\n", PoiField::Longitude, "8.1"},
        {"<wpt lat=\"1\" lon=\"2\">\n<gpxx:PhoneNumber Category='Phone'>555</gpxx:PhoneNumber>\n"
         "</wpt>\n",
         PoiField::Phone, "555"},
        {"<wpt lat =\"1.5\" lon =\"2.5\">\n</wpt>\n", PoiField::Longitude, "2.5"},
        {"<wpt lat=\"47.5\xC2\xB0\" lon=\"8\xC2\xB0\">\n</wpt>\n", PoiField::Latitude, "47.5"},
        {"<wpt \n lat=\"1\" lon=\"2\">\n</wpt>\n", PoiField::Latitude, "1"},
        {"<wpt lat=\"1\" lon=\"2\"> <name>A</name> <sym>B</sym></wpt>\n", PoiField::Symbol, "B"},
        {"<wpt lat=\"1\" lon=\"2\">\n<desc>one\n two\n</desc>\n</wpt>\n", PoiField::Description,
         "one\r\n two\r\n"},
        {"<wpt lat=\"1\" lon=\"2\">\n<desc>\nonly</desc>\n</wpt>\n", PoiField::Description, "only"},
        {"<wpt lat=\"1\" lon=\"2\">\n<name><![CDATA[A<B]]></name>\n</wpt>\n", PoiField::Name,
         "A&lt;B"},
        {"<wpt lat=\"1\" lon=\"2\">\n<desc><![CDATA[<b>x</b><i>y</i>]]></desc></wpt>\n",
         PoiField::Description, "&lt;b&gt;x&lt;/b&gt;&lt;i&gt;y&lt;/i&gt;"},
        {"<wpt lat=\"1\" lon=\"2\">\n<name>x &#060; y</name>\n</wpt>\n", PoiField::Name,
         "x &lt; y"},
        {"<wpt lat=\"1\" lon=\"2\">\n<name>AT&T</name>\n</wpt>\n", PoiField::Name, "AT&amp;T"},
        {"<wpt lat=\"1\" lon=\"2\">\n<cmt>a<BR>b</cmt>\n</wpt>\n", PoiField::Comment, "a<br>b"},
        {"<wpt lat=\"1\" lon=\"2\">\n<gpxx:PhoneNumber>1</gpxx:PhoneNumber>\n</wpt>\n",
         PoiField::Phone, "1"},
        {"<wpt lat=\"1\" lon=\"2\">\n<ele></ele>\n</wpt>\n", PoiField::Elevation, ""},
        {"<wpt lat=\"1\" lon=\"2\">\n<desc>a encoding=\"UTF-8\" b</desc>\n</wpt>\n",
         PoiField::Description, "a encoding=\"UTF-8\" b"},
        // Positions out of range or not numbers at all are kept as written
        // (a list may hold POIs still to be placed).
        {"<wpt lat=\"95.5\" lon=\"200\">\n</wpt>\n", PoiField::Latitude, "95.5"},
        {"<wpt lat=\"95.5\" lon=\"200\">\n</wpt>\n", PoiField::Longitude, "200"},
        {"<wpt lat=\"abc\" lon=\"8.5.3\">\n</wpt>\n", PoiField::Latitude, "abc"},
        {"<wpt lat=\"abc\" lon=\"8.5.3\">\n</wpt>\n", PoiField::Longitude, "8.5.3"},
        {"<wpt lon=\"8.5\">\n<name>A</name>\n</wpt>\n", PoiField::Latitude, ""},
        {"<wpt lon=\"8.5\">\n<name>A</name>\n</wpt>\n", PoiField::Longitude, "8.5"},
    };
    // Each body is read alone after a reset and must give exactly one POI. This stops a stray
    // value from landing in a second, unexpected record.
    for (const Case& c : cases) {
        Reset_Document();
        read(doc(c.body), GetParam());
        ASSERT_EQ(POI_Count(), 1) << c.body;
        EXPECT_EQ(POI_Array.field(1, c.field), QString::fromUtf8(c.value)) << c.body;
    }
}

// A start tag without attributes ("<wpt>", "<wpt/>"; GPX requires lat and
// lon, but such files exist) starts a waypoint of its own without a position,
// as empty lat and lon attributes do, wherever it stands and however the
// document is laid out; its elements never land in the waypoint before it.
// A longer tag name that begins alike starts none.
TEST_P(GpxReaderTest, WaypointsWithoutAttributesStandOnTheirOwn) {
    // A well-formed waypoint written on one line. It stands before the form under test when place
    // is 1 or 2.
    const QByteArray charlie =
        "<wpt lat=\"47.3\" lon=\"8.3\"><name>Charlie</name><cmt>c1</cmt></wpt>\n";
    // A well-formed waypoint spread over lines. It follows the form under test when place is 0 or
    // 1, so the test can see whether the form's elements leak into a neighbour.
    const QByteArray echo =
        "<wpt lat=\"47.5\" lon=\"8.5\">\n<name>Echo</name>\n<cmt>e1</cmt>\n</wpt>\n";
    // name is nullptr when the form must start no waypoint at all. An empty string means an empty
    // waypoint is expected; "<wpt/>" gives a POI with empty name and comment.
    struct Form {
        const char* what;
        QByteArray wpt;
        const char* name; // nullptr: no waypoint
        const char* cmt;
    } forms[] = {
        {"empty lat and lon", "<wpt lat=\"\" lon=\"\"><name>Delta</name><cmt>d1</cmt></wpt>\n",
         "Delta", "d1"},
        {"<wpt>", "<wpt><name>Delta</name><cmt>d1</cmt></wpt>\n", "Delta", "d1"},
        {"<wpt> and a line break", "<wpt>\n<name>Delta</name>\n<cmt>d1</cmt>\n</wpt>\n", "Delta",
         "d1"},
        {"<wpt >", "<wpt ><name>Delta</name><cmt>d1</cmt></wpt>\n", "Delta", "d1"},
        {"<wpt LF >", "<wpt\n  ><name>Delta</name><cmt>d1</cmt></wpt>\n", "Delta", "d1"},
        // Text that looks like attributes is not one: the position stays empty.
        {"<wpt> and attribute-like text",
         "<wpt>lat=\"1\" lon=\"2\"<name>Delta</name><cmt>d1</cmt></wpt>\n", "Delta", "d1"},
        {"<wpt > and attribute-like text",
         "<wpt > lat=\"1\" lon=\"2\" <name>Delta</name><cmt>d1</cmt></wpt>\n", "Delta", "d1"},
        {"<wpt/>", "<wpt/>\n", "", ""},
        {"<wpt />", "<wpt />\n", "", ""},
        {"<wptx/>", "<wptx lat=\"1\" lon=\"2\"/>\n", nullptr, nullptr},
        {"<wpts>", "<wpts>\n<wptx>\n</wptx>\n</wpts>\n", nullptr, nullptr},
    };
    // Each layout rewrites the finished document. "text between" puts a "t" where a line break
    // stood before a waypoint start or after a self-closing tag, so a start tag then follows text
    // on the same line.
    struct Layout {
        const char* what;
        std::function<QByteArray(QByteArray)> apply;
    } layouts[] = {
        {"lines", [](QByteArray d) { return d; }},
        {"one line", [](QByteArray d) { return d.replace("\n", ""); }},
        {"text between",
         [](QByteArray d) { return d.replace("/>\n", "/>t").replace(">\n<w", ">t<w"); }},
    };
    // In mode 1 this record is appended before the read. It must stay first and unchanged, which
    // shows that the read appends to the list.
    POI_Record kept;
    kept.Name = "Kept";
    kept.Comment = "k1";
    for (const Form& f : forms) {
        // Place 0 reads form then echo, place 1 reads charlie, form, echo, and place 2 reads
        // charlie then form. For example, place 1 in mode 1 with the "<wpt>" form expects four
        // POIs: Kept, Charlie, Delta and Echo.
        for (const int place : {0, 1, 2}) { // at the start, between two, at the end
            QList<QByteArray> parts;
            if (place > 0) parts << charlie;
            parts << f.wpt;
            if (place < 2) parts << echo;
            for (const Layout& l : layouts) {
                for (const int mode : {0, 1}) {
                    const std::string what = std::string(f.what) + ", place " +
                                             std::to_string(place) + ", " + l.what + ", mode " +
                                             std::to_string(mode);
                    Reset_Document();
                    io.shown.clear();
                    if (mode == 1) POI_Array.append(kept);
                    read(l.apply(doc(parts.join())), GetParam(), mode);
                    QList<std::array<QString, 4>> want;
                    if (mode == 1) want.append({"", "", "Kept", "k1"});
                    if (place > 0) want.append({"47.3", "8.3", "Charlie", "c1"});
                    if (f.name) want.append({"", "", f.name, f.cmt});
                    if (place < 2) want.append({"47.5", "8.5", "Echo", "e1"});
                    // On a count mismatch the field comparison is skipped, so want[i - 1] is never
                    // indexed past its end.
                    if (POI_Count() != want.size()) {
                        ADD_FAILURE() << what << ": " << POI_Count() << " POIs";
                        continue;
                    }
                    for (long i = 1; i <= POI_Count(); ++i) {
                        const std::array<QString, 4> got = {POI_Array.field(i, PoiField::Latitude),
                                                            POI_Array.field(i, PoiField::Longitude),
                                                            POI_Array.field(i, PoiField::Name),
                                                            POI_Array.field(i, PoiField::Comment)};
                        EXPECT_EQ(got, want[i - 1]) << what << ", POI " << i;
                    }
                    // io.shown is cleared before each read. An empty list afterwards means this
                    // form raised no message at all.
                    EXPECT_TRUE(io.shown.isEmpty()) << what << io.lastMessage().toStdString();
                    EXPECT_EQ(Read_Truncated, 0) << what;
                }
            }
        }
    }
}

// Links and categories may repeat and are taken from a line in one pass; the
// ones after the waypoint's end on the same line (in a route that follows,
// say) are none of its own.
TEST_P(GpxReaderTest, RepeatedElementsEndWithTheWaypoint) {
    // Each body puts links or categories after the waypoint's end tag on the same line. Only the
    // ones before that end may reach the POI.
    struct Case {
        const char* body;
        PoiField field;
        const char* value;
    } cases[] = {
        {"<wpt lat=\"1\" lon=\"2\"><link href=\"a\"/></wpt>t<rte>t<link href=\"r\"/>",
         PoiField::Link, "a"},
        {"<wpt lat=\"1\" lon=\"2\"><link href=\"a\"/>t</wpt>t<rte>t<link href=\"r\"/>",
         PoiField::Link, "a"},
        {"<wpt lat=\"1\" lon=\"2\">t<link href=\"a\"/>t<link href='b'/>t</wpt>t<link href=\"r\"/>t"
         "<link href=\"s\"/>",
         PoiField::Link, "a|b"},
        {"<wpt lat=\"1\" lon=\"2\"><name>W</name>t<gpxx:Category>a</gpxx:Category>t"
         "<gpxx:Category>b</gpxx:Category>t</wpt>t<gpxx:Category>r</gpxx:Category>",
         PoiField::Category, "a,b"},
    };
    for (const Case& c : cases) {
        Reset_Document();
        // The category list starts empty. An "r" in it after the read could then only come from
        // the category that stands after the waypoint's end.
        Category_List.clear();
        // The bodies have no line end of their own, so one is added; the whole body is still one
        // line.
        read(doc(QByteArray(c.body) + "\n"), GetParam());
        ASSERT_EQ(POI_Count(), 1) << c.body;
        EXPECT_EQ(POI_Array.field(1, c.field), QString::fromUtf8(c.value)) << c.body;
        EXPECT_FALSE(Category_List.contains("r")) << c.body;
    }
}

TEST_P(GpxReaderTest, SpeedAfterTheAt) {
    struct Case {
        const char* units;
        const char* name;
        const char* wantName;
        const char* wantSpeed;
    } cases[] = {
        {"Metric", "Camera@50", "Camera", "50"},
        {"Imperial/US", "Camera@50", "Camera", "80"},
        // Any text but "Metric" means miles per hour, as in every reader.
        {"Imperial", "Camera@50", "Camera", "80"},
        {"metric", "Camera@50", "Camera", "80"},
        {"", "Camera@50", "Camera", "80"},
        {"Metric", "Camera@49.6", "Camera", "50"},
        {"Metric", "Plain", "Plain", ""},
        // Only a number (or nothing) after the last "@" is a speed.
        {"Metric", "info@example.com", "info@example.com", ""},
        {"Metric", "Cafe @ 5th Ave", "Cafe @ 5th Ave", ""},
        {"Metric", "Museum @ Black Hills Institute", "Museum @ Black Hills Institute", ""},
        {"Metric", "Room@12@30", "Room@12", "30"},
        {"Metric", "Shop @ 55 ", "Shop ", "55"},
        {"Metric", "Cafe@", "Cafe", ""},
        {"Imperial/US", "me@home", "me@home", ""},
    };
    // The name alone on its line, and in a CDATA section with other elements.
    const char* forms[][2] = {
        {"<wpt lat=\"1\" lon=\"2\">\n<name>", "</name>\n</wpt>\n"},
        {"<wpt lat=\"1\" lon=\"2\"><sym>S</sym><name><![CDATA[", "]]></name></wpt>\n"}};
    // Each case is read in both forms: the name alone on its line, and the name in CDATA after
    // another element on the same line. Read_Units is set after the reset so that it holds for
    // that read.
    for (const auto& form : forms) {
        for (const Case& c : cases) {
            Reset_Document();
            Read_Units = QString::fromLatin1(c.units);
            read(doc(QByteArray(form[0]) + c.name + form[1]), GetParam());
            ASSERT_EQ(POI_Count(), 1);
            EXPECT_EQ(POI_Array.field(1, PoiField::Name), c.wantName) << form[0];
            EXPECT_EQ(POI_Array.field(1, PoiField::Speed), c.wantSpeed)
                << c.units << " " << c.name << " " << form[0];
        }
    }
}

// XML allows any white space between a tag's name and its attributes, between
// attributes and around "=": such tags read like the plain form.
TEST_P(GpxReaderTest, WhiteSpaceInsideTags) {
    // The cases hold tabs, doubled blanks, line breaks and blanks around "=" inside start and end
    // tags.
    struct Case {
        const char* body;
        PoiField field;
        const char* value;
    } cases[] = {
        {"<wpt\tlat=\"47.9\"\tlon=\"8.9\">\n</wpt>\n", PoiField::Latitude, "47.9"},
        {"<wpt\tlat=\"47.9\"\tlon=\"8.9\">\n</wpt>\n", PoiField::Longitude, "8.9"},
        {"<wpt lat = \"47.4\" lon = \"8.4\">\n</wpt>\n", PoiField::Latitude, "47.4"},
        {"<wpt lat = \"47.4\" lon = \"8.4\">\n</wpt>\n", PoiField::Longitude, "8.4"},
        {"<wpt  lat = '1.5'\t\tlon= '2.5' >\n</wpt>\n", PoiField::Longitude, "2.5"},
        {"<wpt\n\tlat = \"1\"\n\tlon = \"2\"\n>\n</wpt>\n", PoiField::Longitude, "2"},
        {"<wpt lat=\"1\" lon=\"2\"><name >A</name ></wpt>\n", PoiField::Name, "A"},
        {"<wpt lat=\"1\" lon=\"2\">\n<link\thref = 'http://x.example/' />\n</wpt>\n",
         PoiField::Link, "http://x.example/"},
        {"<wpt lat=\"1\" lon=\"2\">\n<gpxx:PhoneNumber  Category = \"Fax\">5</gpxx:PhoneNumber>\n"
         "</wpt>\n",
         PoiField::Fax, "5"},
    };
    for (const Case& c : cases) {
        Reset_Document();
        read(doc(c.body), GetParam());
        ASSERT_EQ(POI_Count(), 1) << c.body;
        EXPECT_EQ(POI_Array.field(1, c.field), QString::fromUtf8(c.value)) << c.body;
        // No message may be raised: the reader must not treat these spaced-out tags as damaged.
        EXPECT_TRUE(io.shown.isEmpty()) << c.body;
    }
    Reset_Document();
    // One more read checks attributes with blanks in tags other than wpt: a bearing's BiDir, a
    // circle's lat and lon split over two lines, and a route point in single quotes.
    read(doc("<wpt lat=\"1\" lon=\"2\">\n<gpxx:Bearing\tBiDir = \"true\">"
             "<gpxx:Angle>90</gpxx:Angle></gpxx:Bearing>\n"
             "<gpxx:Circle\tlat = \"3\"\n lon = \"4\"><gpxx:Radius>50</gpxx:Radius></gpxx:Circle>\n"
             "</wpt>\n<rte><rtept\tlat = '5' lon = '6'/></rte>\n"),
         GetParam());
    const POI_Record r = POI_Array.get(1);
    ASSERT_EQ(r.Bearing_Count, 1);
    EXPECT_EQ(r.Bearings[1].BiDir(), "1");
    EXPECT_EQ(r.Bearings[1].Angle(), "90");
    ASSERT_EQ(r.Circle_Count, 1);
    EXPECT_EQ(r.Circles[1].Latitude(), "3");
    EXPECT_EQ(r.Circles[1].Longitude(), "4");
    // A route point is made even though the rte holds no name and the rtept is self-closing.
    ASSERT_EQ(Route_Point_Count, 1);
    EXPECT_EQ(Route_Points[1].Latitude(), "5");
    EXPECT_EQ(Route_Points[1].Longitude(), "6");
}

// A document that begins with a UTF-16 byte-order mark, in either byte order,
// reads like the same document in UTF-8.
TEST_F(GpxTest, Utf16DocumentsReadLikeUtf8) {
    // The text is written in UTF-16 and uses CRLF line ends. The name mixes characters of one,
    // two, three and four UTF-8 bytes, so conversion errors at any width show up.
    const QString text = QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<gpx version=\"1.1\" creator=\"t\">\r\n"
        "<wpt lat=\"47.5\" lon=\"8.25\"><name>Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80</name>"
        "</wpt>\r\n<wpt lat=\"-1\" lon=\"2\"><name>B</name></wpt>\r\n</gpx>\r\n");
    // Little- and big-endian are each written with a byte-order mark, which is the only sign of
    // the encoding apart from the declaration.
    for (auto order : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        Reset_Document();
        // UTF8_Flag is cleared first. The later check that it equals 1 then shows that this read
        // set it.
        UTF8_Flag = 0;
        QStringEncoder encoder(order, QStringConverter::Flag::WriteBom);
        // file() writes the bytes and gives a path. Read_GPX takes the path by reference, and the
        // tests below show it emptied on failure, so it must be non-empty afterwards.
        QString path = file("utf16.gpx", encoder(text));
        Read_GPX(path, 0);
        EXPECT_FALSE(path.isEmpty());
        ASSERT_EQ(POI_Count(), 2);
        EXPECT_EQ(POI_Array.field(1, PoiField::Name),
                  QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
        EXPECT_EQ(POI_Array.field(1, PoiField::Latitude), "47.5");
        EXPECT_EQ(POI_Array.field(2, PoiField::Longitude), "2");
        EXPECT_EQ(UTF8_Flag, 1);
        EXPECT_EQ(Read_Truncated, 0);
        EXPECT_TRUE(io.shown.isEmpty()) << io.lastMessage().toStdString();
    }
}

// Six bearings and 21 circles are given, but the record keeps 5 and 20. The entries in the last
// kept slots show that the first ones are kept, in order, and the extras are dropped.
TEST_P(GpxReaderTest, BearingAndCircleLimits) {
    QByteArray body = "<wpt lat=\"1\" lon=\"2\">\n";
    // The upper-case BiDir value "TRUE" is checked to become "1" all the same.
    for (int k = 1; k <= 6; ++k)
        body += "<gpxx:Bearing BiDir =\"TRUE\">\n<gpxx:Angle>" + QByteArray::number(k) +
                "</gpxx:Angle>\n</gpxx:Bearing>\n";
    for (int k = 1; k <= 21; ++k)
        body += "<gpxx:Circle lat=\"1\" lon=\"2\">\n<gpxx:Radius>" + QByteArray::number(k) +
                "</gpxx:Radius>\n</gpxx:Circle>\n";
    read(doc(body + "</wpt>\n"), GetParam());
    const POI_Record r = POI_Array.get(1);
    EXPECT_EQ(r.Bearing_Count, 5);
    EXPECT_EQ(r.Bearings[5].Angle(), "5");
    EXPECT_EQ(r.Bearings[5].BiDir(), "1");
    EXPECT_EQ(r.Circle_Count, 20);
    EXPECT_EQ(r.Circles[20].Radius(), "20");
}

// Elements before the first waypoint, and in a track indented like the
// waypoints, never land in a POI of the list.
TEST_P(GpxReaderTest, HeaderAndTrackElementsChangeNoPoi) {
    // A POI whose comment equals its description is appended before an appending read (mode 1)
    // with Remove_Dup_Comment set. Only the file's own POI must lose its equal comment.
    POI_Record before;
    before.Name = "Kept";
    before.Comment = "same";
    before.Description = "same";
    POI_Array.append(before);
    Remove_Dup_Comment = "1";
    // A GPX 1.0 document with a file name, description and time before the first waypoint, and a
    // track after it indented by four. None of these may change a POI.
    const QByteArray gpx10 = "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\">\n"
                             "<name>File name</name>\n<desc>File desc</desc>\n"
                             "<time>2001-01-01T00:00:00Z</time>\n"
                             "<wpt lat=\"1\" lon=\"2\">\n<name>W</name>\n<cmt>c</cmt>\n"
                             "<desc>c</desc>\n</wpt>\n"
                             "    <trk>\n      <name>Track</name>\n    </trk>\n</gpx>\n";
    read(gpx10, GetParam(), 1);
    ASSERT_EQ(POI_Count(), 2);
    EXPECT_EQ(POI_Array.get(1), before); // its equal comment survives the append
    EXPECT_EQ(POI_Array.field(2, PoiField::Name), "W");
    EXPECT_EQ(POI_Array.field(2, PoiField::Comment), ""); // the file's own POI is finished
    EXPECT_EQ(POI_Array.field(2, PoiField::Description), "c");
}

// Each case gives a declaration, the UTF8_Flag expected, and the name expected from the same
// non-UTF-8 name bytes.
TEST_P(GpxReaderTest, DeclaredEncoding) {
    struct Case {
        QByteArray declaration;
        int flag;
        const char* name;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"Windows-1252\"?>", 0, "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>", 0, "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0, "Caf\xC3\xA9 \xE2\x82\xAC"},
        // Bytes that are not UTF-8 in a UTF-8 document (older Windows tools
        // wrote such files without saying so) are read as Windows-1252.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 1, "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"<?xml version=\"1.0\"?>", 1, "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"", 1, "Caf\xC3\xA9 \xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        Reset_Document();
        // A declared single-byte code page gives flag 0. A UTF-8, missing or absent declaration
        // gives flag 1. In every case the name comes out the same.
        read(c.declaration + "\n<gpx>\n<wpt lat=\"1\" lon=\"2\">\n<name>Caf\xE9 \x80</name>\n"
                             "</wpt>\n</gpx>\n",
             GetParam());
        EXPECT_EQ(UTF8_Flag, c.flag) << c.declaration.constData();
        EXPECT_EQ(POI_Array.field(1, PoiField::Name), QString::fromUtf8(c.name))
            << c.declaration.constData();
    }
}

// Only the XML declaration names the encoding: the same words in a text
// change nothing, and UTF-8 stays UTF-8 wherever a byte is not.
TEST_P(GpxReaderTest, EncodingComesFromTheDeclarationAlone) {
    // In each document the first waypoint carries the text that could mislead the encoding choice,
    // and the second waypoint shows how later bytes were decoded.
    struct Case {
        const char* what;
        QByteArray doc;
        const char* first;
        const char* second;
    } cases[] = {
        {"a description quoting a declaration",
         kHead + "<wpt lat=\"1\" lon=\"2\"><desc>Save as encoding=\"Windows-1252\" please</desc>"
                 "</wpt>\n<wpt lat=\"3\" lon=\"4\"><name>M\xC3\xBCnchen</name></wpt>\n</gpx>\n",
         "", "M\xC3\xBCnchen"},
        {"a declaration in a comment after the first line",
         "<?xml version=\"1.0\"?>\n<!-- <?xml version=\"1.0\" encoding=\"Windows-1252\"?> -->\n"
         "<gpx>\n<wpt lat=\"1\" lon=\"2\"><name>Caf\xC3\xA9</name></wpt>\n"
         "<wpt lat=\"3\" lon=\"4\"><name>\xC3\xA9t\xC3\xA9</name></wpt>\n</gpx>\n",
         "Caf\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"UTF-8 and a stray ANSI byte on one line",
         kHead + "<wpt lat=\"1\" lon=\"2\"><name>Caf\xC3\xA9 na\xEFve</name></wpt>\n"
                 "<wpt lat=\"3\" lon=\"4\"><name>\xF0\x9F\x98\x80 \xC0\xAF</name></wpt>\n</gpx>\n",
         "Caf\xC3\xA9 na\xC3\xAFve", "\xF0\x9F\x98\x80 \xC3\x80\xC2\xAF"},
        {"a declaration after a byte-order mark and blank lines",
         "\xEF\xBB\xBF\n  \n<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<gpx>\n"
         "<wpt lat=\"1\" lon=\"2\"><name>\xE9</name></wpt>\n"
         "<wpt lat=\"3\" lon=\"4\"><name>\xC3\xA9</name></wpt>\n</gpx>\n",
         "\xC3\xA9", "\xC3\x83\xC2\xA9"},
    };
    // The reset puts UTF8_Flag and the list back, so the encoding found for one case does not
    // carry into the next.
    for (const Case& c : cases) {
        Reset_Document();
        read(c.doc, GetParam());
        ASSERT_EQ(POI_Count(), 2) << c.what;
        EXPECT_EQ(POI_Array.field(1, PoiField::Name), QString::fromUtf8(c.first)) << c.what;
        EXPECT_EQ(POI_Array.field(2, PoiField::Name), QString::fromUtf8(c.second)) << c.what;
    }
}

// A start tag spread over lines is read whole, whatever ends its lines.
TEST_F(GpxTest, StartTagsSpreadOverLines) {
    // The declaration, the root tag and several start tags are each split over lines. The
    // single-byte encoding is named only on the declaration's second line, so the name decoding
    // shows that the split declaration was read whole.
    const QByteArray doc = "<?xml version=\"1.0\"\n encoding=\"Windows-1252\"?>\n"
                           "<gpx\n version=\"1.1\">\n"
                           "<wpt lat=\"48.1\"\n     lon=\"11.5\">\n<name>Caf\xE9</name>\n</wpt>\n"
                           "<wpt\nlat='1.5'\nlon='2.5'><name>B</name>\n"
                           "<gpxx:Circle\n lat=\"3\"\n lon=\"4\"><gpxx:Radius>50</gpxx:Radius>"
                           "</gpxx:Circle>\n"
                           "<link\n href=\"http://a.example/\"/>\n</wpt>\n"
                           "<rte><rtept lat=\"5\"\n lon=\"6\"/></rte>\n</gpx>\n";
    // Bare CR is tested as well as CRLF and LF. A split tag must then be joined across a CR line
    // end too.
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        Reset_Document();
        QByteArray bytes = doc;
        bytes.replace("\n", eol);
        QString path = file("spread.gpx", bytes);
        Read_GPX(path, 0);
        // The line-end bytes in hex, such as "0d0a", label each failure.
        const QByteArray style = QByteArray(eol).toHex();
        ASSERT_EQ(POI_Count(), 2) << style.constData();
        const POI_Record a = POI_Array.get(1);
        const POI_Record b = POI_Array.get(2);
        EXPECT_EQ(a.Latitude, "48.1") << style.constData();
        EXPECT_EQ(a.Longitude, "11.5") << style.constData();
        EXPECT_EQ(a.Name, QString::fromUtf8("Caf\xC3\xA9")) << style.constData();
        EXPECT_EQ(b.Latitude, "1.5") << style.constData();
        EXPECT_EQ(b.Longitude, "2.5") << style.constData();
        ASSERT_EQ(b.Circle_Count, 1) << style.constData();
        EXPECT_EQ(b.Circles[1].Latitude(), "3") << style.constData();
        EXPECT_EQ(b.Circles[1].Longitude(), "4") << style.constData();
        EXPECT_EQ(b.Link, "http://a.example/") << style.constData();
        ASSERT_EQ(Route_Point_Count, 1) << style.constData();
        EXPECT_EQ(Route_Points[1].Latitude(), "5") << style.constData();
        EXPECT_EQ(Route_Points[1].Longitude(), "6") << style.constData();
        EXPECT_EQ(Read_Truncated, 0) << style.constData();
    }
}

// Files that hold no GPX document at all are said to be no GPX file, and the
// list stays as it was.
TEST_F(GpxTest, FilesThatAreNoGpxDocument) {
    // Each case is a file with no gpx root. The name "notes.gpx" shows that the file's contents
    // decide, not its name.
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"plain text", "Shopping list\nmilk\nbread\n"},
        {"an empty file", ""},
        {"a web page", "<!DOCTYPE html>\n<html><body><p>gpx files here</p></body></html>\n"},
        {"a KML document", "<?xml version=\"1.0\"?>\n<kml><Document><Placemark><name>A</name>"
                           "</Placemark></Document></kml>\n"},
        {"a tag that only begins like it", "<gpxx:WaypointExtension>\n"},
    };
    for (const Case& c : cases) {
        Reset_Document();
        io.shown.clear();
        POI_Record kept;
        kept.Name = "Kept";
        // The list holds one POI before the read. The read must leave it there and add nothing.
        POI_Array.append(kept);
        QString path = file("notes.gpx", c.bytes);
        // A copy of the path is kept because Read_GPX empties the one it is given, and the
        // expected message needs the name.
        const QString named = path;
        Read_GPX(path, 0);
        EXPECT_TRUE(path.isEmpty()) << c.what;
        ASSERT_EQ(POI_Count(), 1) << c.what;
        EXPECT_EQ(POI_Array.field(1, PoiField::Name), "Kept") << c.what;
        // Exactly one message is shown, and it is the not-GPX text for this file.
        EXPECT_EQ(io.messages(), QStringList{Not_Gpx_Text(named)}) << c.what;
        EXPECT_TRUE(io.lastMessage().contains("is not a GPX file")) << c.what;
    }
    // A root tag spread over lines is still one.
    Reset_Document();
    io.shown.clear();
    // A root start tag split by a line break must still be recognised: the POI is read and no
    // message is shown.
    read("<gpx\n version=\"1.1\">\n<wpt lat=\"1\" lon=\"2\"><name>A</name></wpt>\n</gpx>\n");
    EXPECT_EQ(POI_Count(), 1);
    EXPECT_TRUE(io.shown.isEmpty()) << io.lastMessage().toStdString();
}

TEST_P(GpxReaderTest, PhoneTakenFromAddressOrDescription) {
    // Setting this option to "0" lets the reader take phone numbers out of text.
    No_Phone_Extract = "0";
    read(doc("<wpt lat=\"1\" lon=\"2\">\n<name>A</name>\n"
             "<gpxx:StreetAddress>12 Main St, 555-123-4567</gpxx:StreetAddress>\n</wpt>\n"
             "<wpt lat=\"1\" lon=\"2\">\n<name>B</name>\n"
             "<desc>Call 555-987-6543 today</desc>\n</wpt>\n"),
         GetParam());
    ASSERT_EQ(POI_Count(), 2);
    EXPECT_EQ(POI_Array.field(1, PoiField::Phone), "555-123-4567");
    // The number and the comma before it leave the address, while the blank before the number
    // stays. The description likewise keeps both blanks around the number it loses, hence "Call
    // today".
    EXPECT_EQ(POI_Array.field(1, PoiField::Address), "12 Main St ");
    EXPECT_EQ(POI_Array.field(2, PoiField::Phone), "555-987-6543");
    EXPECT_EQ(POI_Array.field(2, PoiField::Description), "Call  today");
}

TEST_P(GpxReaderTest, RoutesAndTheirThinning) {
    // Points on the equator 0.009 degrees (about 1 km) or 0.00045 degrees
    // (about 50 m) apart.
    auto points = [](int n, double step, const char* quote) {
        QByteArray out;
        for (int k = 0; k < n; ++k)
            out += QByteArray("    <rtept lat=") + quote + "0" + quote + " lon=" + quote +
                   QByteArray::number(k * step, 'f', 5) + quote + ">\n      <name>P" +
                   QByteArray::number(k + 1) + "</name>\n    </rtept>\n";
        return out;
    };
    // A track before any route, a route point outside any rte, and then four routes: Five and Six
    // with points about 1 km apart, Close with points about 50 m apart, and an unnamed route whose
    // single point comes before its name.
    const QByteArray body = "  <wpt lat=\"1\" lon=\"2\"><name>W</name></wpt>\n"
                            "  <trk>\n    <name>Lost</name>\n  </trk>\n"
                            "  <rtept lat=\"9\" lon=\"9\"></rtept>\n"
                            "  <rte>\n    <name>Five</name>\n" +
                            points(5, 0.009, "\"") + "  </rte>\n  <rte>\n    <name>Six</name>\n" +
                            points(6, 0.009, "'") + "  </rte>\n  <rte>\n    <name>Close</name>\n" +
                            points(4, 0.00045, "\"") +
                            "  </rte>\n  <rte>\n    <rtept lat=\"0\" lon=\"1\"/>\n"
                            "    <name>Late</name>\n  </rte>\n"
                            "  <trk>\n    <name>Track</name>\n  </trk>\n";
    read(doc(body), GetParam());
    ASSERT_EQ(POI_Count(), 1);
    EXPECT_EQ(POI_Array.field(1, PoiField::Name), "W");
    // Four routes: the tracks and the stray point make none of their own.
    ASSERT_EQ(Route_Count, 4);
    auto lons = [](long r) {
        QStringList out;
        for (long k = Route_Table[r].First_Point; k <= Route_Table[r].Last_Point; ++k)
            out << Route_Points[k].Longitude();
        return out;
    };
    EXPECT_EQ(Route_Table[1].Name, "Five");
    // Of five points at 0 to 0.036, four entries remain: every other position, with the last one
    // repeated. The names stay at their indexes, so P2 now sits with longitude 0.018.
    EXPECT_EQ(lons(1), (QStringList{"0.00000", "0.01800", "0.03600", "0.03600"}));
    EXPECT_EQ(Route_Points[Route_Table[1].First_Point + 1].Name(), "P2"); // names stay put
    EXPECT_EQ(Route_Table[2].Name, "Six");
    // With six points the last position, 0.045, is kept after 0.036.
    EXPECT_EQ(lons(2), (QStringList{"0.00000", "0.01800", "0.03600", "0.04500"}));
    EXPECT_EQ(lons(3).size(), 4); // 50 m apart: all kept
    EXPECT_EQ(Route_Table[4].Name, "");
    EXPECT_EQ(Route_Table[4].First_Point, Route_Table[4].Last_Point);
    // The last route has one point. The name of the track that follows lands on that point, not on
    // the route.
    EXPECT_EQ(Route_Points[Route_Table[4].First_Point].Name(), "Track"); // the track's name too
    EXPECT_EQ(Route_Table[1].First_Point, 2); // the stray point before the routes is point 1
    // The count holds every point given: the stray one, 5, 6, 4 and the last route's one.
    EXPECT_EQ(Route_Point_Count, 1 + 5 + 6 + 4 + 1);
}

// Three endings: cut inside a description value, a waypoint with no end tag, and a document with
// no gpx end tag at all.
TEST_P(GpxReaderTest, DocumentEndingEarlyKeepsWhatWasRead) {
    struct Case {
        QByteArray tail;
        long pois;
        const char* lastName;
    } cases[] = {
        {"<wpt lat=\"3\" lon=\"4\">\n<name>Second</name>\n<desc>cut off here", 2, "Second"},
        {"<wpt lat=\"3\" lon=\"4\">\n<name>Second</name>\n", 2, "Second"},
        {"", 1, "First"},
    };
    for (const Case& c : cases) {
        Reset_Document();
        io.shown.clear();
        Read_Truncated = 0;
        QString path = read(
            kHead + "<wpt lat=\"1\" lon=\"2\">\n<name>First</name>\n</wpt>\n" + c.tail, GetParam());
        EXPECT_FALSE(path.isEmpty());
        ASSERT_EQ(POI_Count(), c.pois);
        EXPECT_EQ(POI_Array.field(c.pois, PoiField::Name), c.lastName);
        // A value cut off by the end of the file is dropped, not kept in part.
        EXPECT_EQ(POI_Array.field(c.pois, PoiField::Description), "");
        EXPECT_EQ(Read_Truncated, 1);
        ASSERT_EQ(io.messages().size(), 1);
        // The count starts its own line, without a blank before it.
        const QString count = c.pois == 1 ? QStringLiteral("1 POI was read")
                                          : QStringLiteral("%1 POIs were read").arg(c.pois);
        // The count must follow a CRLF directly, not a blank. The singular form is used for one
        // POI.
        EXPECT_TRUE(io.lastMessage().contains("\r\n" + count)) << io.lastMessage().toStdString();
        EXPECT_FALSE(io.lastMessage().contains(" " + count));
        EXPECT_TRUE(io.lastMessage().startsWith("The file " + path)) << c.tail.constData();
    }
}

TEST_F(GpxTest, WaypointsBeyondTheListLimit) {
    // Only one slot is left below kMaxPois, so the appending read (mode 1) can take "A" and
    // nothing more.
    POI_Array.setCount(kMaxPois - 1);
    QByteArray body;
    for (const char* n : {"A", "B", "C"})
        body += QByteArray("<wpt lat=\"1\" lon=\"2\">\n<name>") + n + "</name>\n</wpt>\n";
    read(doc(body), LineEnd::CRLF, 1);
    EXPECT_EQ(POI_Count(), kMaxPois);
    EXPECT_EQ(POI_Array.field(kMaxPois, PoiField::Name), "A");
    // B and C are left out, so the read counts as truncated and its message reports that one POI
    // was read.
    EXPECT_EQ(Read_Truncated, 1);
    EXPECT_TRUE(io.lastMessage().contains("500000")) << io.lastMessage().toStdString();
    EXPECT_TRUE(io.lastMessage().startsWith("The list is full: 1 POI was read"))
        << io.lastMessage().toStdString();
}

TEST_F(GpxTest, MissingEmptyAndUnreadablePaths) {
    // An empty path is ignored without a message, and Page_Top stays 0.
    QString empty;
    Read_GPX(empty, 0);
    EXPECT_TRUE(io.shown.isEmpty());
    EXPECT_EQ(Page_Top, 0);

    // One POI is put in the list so that the failed reads that follow can be shown to leave it in
    // place.
    POI_Array.append(POI_Record{});
    QString missing = dir + "/nothing.gpx";
    Read_GPX(missing, 0);
    // The path is emptied when the file is missing.
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_EQ(io.lastMessage(), "File not found. Use File->Open instead and search for it.");
    EXPECT_EQ(POI_Count(), 1);

    // A path that exists but is a folder is also refused. It empties the path, and the two failed
    // reads give one message each.
    QString folder = dir; // exists, cannot be read as a file
    Read_GPX(folder, 0);
    EXPECT_TRUE(folder.isEmpty());
    EXPECT_EQ(POI_Count(), 1);
    EXPECT_EQ(io.messages().size(), 2);
}

// A DOCTYPE with entities is text like any other: nothing is loaded or
// expanded, and the read ends at once.
TEST_F(GpxTest, HostileDoctypeIsNeverExpanded) {
    // Each entity from b to k stands for ten references to the one before it, and a stands for ten
    // characters. Expanded, &k; would therefore come to 10^11 characters; two entities also point
    // outside the file.
    QByteArray body = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n"
                      "<!ENTITY xxe SYSTEM \"file:///etc/passwd\">\n"
                      "<!ENTITY net SYSTEM \"http://192.0.2.1/x.dtd\">\n"
                      "<!ENTITY a \"aaaaaaaaaa\">\n";
    // The name of the entity just defined, which the next one refers to ten times.
    QByteArray prev = "a";
    for (char c = 'b'; c <= 'k'; ++c) {
        body += QByteArray("<!ENTITY ") + c + " \"" + QByteArray("&" + prev + ";").repeated(10) +
                "\">\n";
        prev = QByteArray(1, c);
    }
    body += "]>\n<gpx>\n<wpt lat=\"1\" lon=\"2\">\n<name>&xxe;&net;&k;</name>\n</wpt>\n</gpx>\n";
    QElapsedTimer t;
    t.start();
    read(body);
    // A read that expanded the entities could not end within five seconds.
    EXPECT_LT(t.elapsed(), 5000);
    ASSERT_EQ(POI_Count(), 1);
    // The references stay as text, with each ampersand escaped, as in any other value.
    EXPECT_EQ(POI_Array.field(1, PoiField::Name), "&amp;xxe;&amp;net;&amp;k;");
}

TEST_F(GpxTest, ProgressIsShownAndNeverCancels) {
    QByteArray body;
    for (int k = 0; k < 300; ++k) body += "<wpt lat=\"1\" lon=\"2\">\n<name>N</name>\n</wpt>\n";
    // Every pump of the progress display asks for cancelling. All 300 POIs must still be read,
    // which shows the request is never honoured.
    io.onPump = [this] { io.setCancelRequested(true); };
    read(doc(body));
    EXPECT_EQ(POI_Count(), 300);
    EXPECT_EQ(io.progressStarts, 1);
    EXPECT_EQ(io.progressEnds, 1);
    // A single progress run with at least 50 steps, in an order that never goes back.
    EXPECT_GE(io.progressSteps.size(), 50);
    EXPECT_TRUE(std::is_sorted(io.progressSteps.begin(), io.progressSteps.end()));
}

TEST_F(GpxTest, SamplesFromOtherPrograms) {
    // Both sample files must be at hand in the shared test data.
    QVN_NEED_SHARED("samples/garmincategories.gpx");
    QVN_NEED_SHARED("samples/gdb-sample-v3-ilinks.gpx");
    QString cats = sharedPath("samples/garmincategories.gpx");
    // The categories come into Category_List in the order the file gives them.
    Read_GPX(cats, 0);
    ASSERT_EQ(POI_Count(), 2);
    EXPECT_EQ(POI_Array.field(1, PoiField::Category), "Slow food,Category 11");
    EXPECT_EQ(POI_Array.field(1, PoiField::Display), "SymbolAndName");
    EXPECT_EQ(Category_List, (QStringList{"Slow food", "Category 11"}));

    // Written with LF line ends and indented: the routes are all there.
    QString trip = sharedPath("samples/gdb-sample-v3-ilinks.gpx");
    Read_GPX(trip, 0);
    EXPECT_EQ(POI_Count(), 5);
    // A comment spread over lines is stored with CRLF between its lines. The phone number on its
    // last line also fills the phone field.
    EXPECT_EQ(POI_Array.field(4, PoiField::Comment),
              "Schoodic Woods Campground\r\nSchoodic Loop Rd\r\nWinter Harbor Twn, Maine, 04693, "
              "United States\r\n207-288-1300");
    EXPECT_EQ(POI_Array.field(4, PoiField::Phone), "207-288-1300");
    EXPECT_EQ(POI_Array.field(5, PoiField::Name), "Sullivan Twn");
    EXPECT_GE(Route_Count, 1);
    EXPECT_EQ(Route_Table[1].Name, "Trip to Schoodic Woods Campground - Day 1");
    EXPECT_GT(Route_Table[1].Last_Point, Route_Table[1].First_Point);
    EXPECT_EQ(Read_Truncated, 0);
    EXPECT_TRUE(io.messages().isEmpty());
}
