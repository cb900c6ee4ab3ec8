/*
 * Tests the GPX writer Save_GPX. The tests check the exact layout of a written document; how
 * units, line-break, time and encoding settings change the output; export by state into one file
 * per key; handover output; failure on a bad path or a full disk; and reading the writer's own
 * output back with Read_GPX. GpxWriterTest::save replaces the POI list with one record, writes it
 * to out.gpx in the test directory and returns the bytes. The settings are globals, so tests that
 * loop over cases call SetUp again to return them to the fixture defaults before each case.
 */
#include "gpx_test_support.h"

#include "document/export_by_field.h"

#include <QDir>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <csignal>
#include <sys/resource.h>

using namespace qvn;
using namespace qvn::test;

namespace {

// A record that fills nearly every field the writer emits: an entity-escaped name and description,
// two links split by '|', two categories split by ',', one bearing and one alert circle. Several
// tests change single fields of it.
POI_Record richPoi() {
    POI_Record r;
    r.Latitude = "47.5";
    r.Longitude = "-122.25";
    r.Elevation = "12.34";
    r.Time = "2021-05-06T07:08:09Z";
    r.Name = QString::fromUtf8("Café &amp; Bar");
    r.Speed = "50";
    r.Description = "Line one&lt;br&gt;Line two";
    // The '|' splits the text into two link elements, in the order given.
    r.Link = "http://a.example/x|mail@b.example";
    r.Symbol = "Restaurant";
    // Written with one decimal, as 150.3.
    r.Proximity = "150.26";
    r.Display = "SymbolAndName";
    r.Category = "Food & Drink,Fuel";
    r.Address = "1 Main St";
    r.City = "Springfield";
    r.Country = "USA";
    r.PostCode = "97477";
    r.Phone = "555-0100";
    r.Fax = "555-0102";
    r.Bearing_Count = 1;
    // Bearings and circles are numbered from 1; a "1" in the third slot is written as BiDir
    // ="true".
    r.Bearings[1] = {"90", "15", "1"};
    r.Circle_Count = 1;
    r.Circles[1] = {"47.6", "-122.3", "250"};
    r.Source_File = "/data/in.gpx";
    return r;
}

// The waypoint block the writer makes of richPoi under the fixture settings. Elevation and
// proximity are rounded to one decimal, the speed follows the name after '@', the stored
// "&lt;br&gt;" becomes a bare LF under the LF setting, the empty comment is written as one blank,
// and bearings and circles are wrapped in XML comments.
const char* const kExpectedWaypoint =
    "  <wpt lat=\"47.5\" lon=\"-122.25\">\r\n"
    "    <ele>12.3</ele>\r\n"
    "    <time>2021-05-06T07:08:09Z</time>\r\n"
    "    <name>Caf\xC3\xA9 &amp; Bar@50</name>\r\n"
    "    <cmt> </cmt>\r\n"
    "    <desc>Line one\nLine two</desc>\r\n"
    "    <link href=\"http://a.example/x\"/>\r\n"
    "    <link href=\"mail@b.example\"/>\r\n"
    "    <sym>Restaurant</sym>\r\n"
    "    <extensions>\r\n"
    "      <gpxx:WaypointExtension>\r\n"
    "        <gpxx:Proximity>150.3</gpxx:Proximity>\r\n"
    "        <gpxx:DisplayMode>SymbolAndName</gpxx:DisplayMode>\r\n"
    "        <gpxx:Categories>\r\n"
    "          <gpxx:Category>Food &amp; Drink</gpxx:Category>\r\n"
    "          <gpxx:Category>Fuel</gpxx:Category>\r\n"
    "        </gpxx:Categories>\r\n"
    "        <gpxx:Address>\r\n"
    "          <gpxx:StreetAddress>1 Main St</gpxx:StreetAddress>\r\n"
    "          <gpxx:City>Springfield</gpxx:City>\r\n"
    "          <gpxx:Country>USA</gpxx:Country>\r\n"
    "          <gpxx:PostalCode>97477</gpxx:PostalCode>\r\n"
    "        </gpxx:Address>\r\n"
    "        <gpxx:PhoneNumber Category=\"Phone\">555-0100</gpxx:PhoneNumber>\r\n"
    "        <gpxx:PhoneNumber Category=\"Fax\">555-0102</gpxx:PhoneNumber>\r\n"
    "        <!--\r\n"
    "        <gpxx:BearingList>\r\n"
    "          <gpxx:Bearing BiDir =\"true\">\r\n"
    "            <gpxx:Angle>90</gpxx:Angle>\r\n"
    "            <gpxx:Width>15</gpxx:Width>\r\n"
    "          </gpxx:Bearing>\r\n"
    "        </gpxx:BearingList>\r\n"
    "        -->\r\n"
    "        <!--\r\n"
    "        <gpxx:AlertCircleList>\r\n"
    "          <gpxx:Circle lat=\"47.6\" lon=\"-122.3\">\r\n"
    "            <gpxx:Radius>250</gpxx:Radius>\r\n"
    "          </gpxx:Circle>\r\n"
    "        </gpxx:AlertCircleList>\r\n"
    "        -->\r\n"
    "      </gpxx:WaypointExtension>\r\n"
    "    </extensions>\r\n"
    "  </wpt>\r\n"
    "\r\n";

class GpxWriterTest : public GpxTest {
protected:
    // The list is cleared so exactly one record is written; a failed save is only recorded by
    // EXPECT_TRUE, and whatever the file holds is still returned.
    QByteArray save(const POI_Record& r, int mode = 0) {
        POI_Array.clear();
        POI_Array.append(r);
        const QString path = dir + "/out.gpx";
        EXPECT_TRUE(Save_GPX(path, mode));
        return readAll(path);
    }
};

} // namespace

TEST_F(GpxWriterTest, DocumentLayout) {
    const QByteArray out = save(richPoi());
    // The fixed start of every document, ending in a run of 247 blanks inside the metadata
    // comment.
    const QByteArray head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\r\n"
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\" creator=\"Quorvin\" "
        "version=\"1.1\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
        "http://www.topografix.com/GPX/1/1/gpx.xsd "
        "http://www.garmin.com/xmlschemas/GpxExtensions/v3 "
        "http://www8.garmin.com/xmlschemas/GpxExtensionsv3.xsd\">\r\n"
        "  <metadata><!--\r\n" +
        QByteArray(247, ' ');
    ASSERT_TRUE(out.startsWith(head)) << out.left(600).constData();
    // After the blanks comes comment text free of line breaks, angle brackets and dashes, then a
    // link and a timestamp whose values vary; these are matched by pattern rather than compared.
    const QRegularExpression rest(
        "^[^\r\n<>-]+\r\n  --><link href=\"[^\"]+\"></link>\r\n"
        "    <time>\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ</time>\r\n  </metadata>\r\n\r\n");
    const QString tail = QString::fromUtf8(out.mid(head.size()));
    const auto m = rest.match(tail);
    ASSERT_TRUE(m.hasMatch()) << tail.left(300).toStdString();
    // Everything after the metadata must equal, byte for byte, the expected waypoint followed by
    // the closing tag.
    EXPECT_EQ(tail.mid(m.capturedLength()).toUtf8(), QByteArray(kExpectedWaypoint) + "</gpx>\r\n");
}

// Each case changes settings or fields of richPoi, then checks one text that must appear and one
// that must not; a null pointer skips that check.
TEST_F(GpxWriterTest, SettingsAndFieldRules) {
    struct Case {
        const char* what;
        std::function<void(POI_Record&)> change;
        const char* present;
        const char* absent;
    } cases[] = {
        {"empty comment kept", [](POI_Record& r) { r.Comment = " "; }, "<cmt> </cmt>", nullptr},
        {"empty comment dropped",
         [](POI_Record& r) {
             Remove_Empty_Comment = "1";
             r.Comment = " ";
         },
         nullptr, "<cmt>"},
        {"comment", [](POI_Record& r) { r.Comment = "Hi"; }, "    <cmt>Hi</cmt>\r\n", nullptr},
        {"speed 0", [](POI_Record& r) { r.Speed = "0"; }, "Bar</name>", "Bar@"},
        {"speed negative", [](POI_Record& r) { r.Speed = "-5"; }, "Bar</name>", "Bar@"},
        {"speed empty", [](POI_Record& r) { r.Speed.clear(); }, "Bar</name>", "Bar@"},
        {"speed in mph",
         [](POI_Record& r) {
             // 100 km/h is written as 62 mph (100 / 1.609 ≈ 62.1). The absent "328" shows that an
             // elevation of 100 is not turned into feet.
             Write_Units = "Imperial/US";
             r.Speed = "100";
             r.Elevation = "100";
         },
         "Bar@62</name>", "328"},
        {"speed in mph for any units but Metric",
         [](POI_Record& r) {
             // Any setting other than "Metric" converts the speed, not only "Imperial/US".
             Write_Units = "Imperial";
             r.Speed = "100";
         },
         "Bar@62</name>", "Bar@100"},
        {"elevation rounded", [](POI_Record& r) { r.Elevation = "12.36"; }, "<ele>12.4</ele>",
         nullptr},
        {"bare ampersand escaped", [](POI_Record& r) { r.Category = "A&B"; },
         "<gpxx:Category>A&amp;B</gpxx:Category>", nullptr},
        {"city only",
         [](POI_Record& r) {
             r.Address.clear();
             r.Country.clear();
             r.PostCode.clear();
         },
         "<gpxx:Address>\r\n          <gpxx:City>Springfield</gpxx:City>\r\n        "
         "</gpxx:Address>",
         nullptr},
        {"no address",
         [](POI_Record& r) {
             r.Address.clear();
             r.City.clear();
             r.Country.clear();
             r.PostCode.clear();
         },
         nullptr, "Address>"},
        {"phone only", [](POI_Record& r) { r.Fax.clear(); },
         "        <gpxx:PhoneNumber>555-0100</gpxx:PhoneNumber>\r\n", "Category=\""},
        {"file time only", [](POI_Record&) { GPX_Time_Option = "File Level Only"; }, "    <time>20",
         "2021-05-06"},
        {"no time", [](POI_Record&) { GPX_Time_Option = "Disabled"; }, nullptr, "<time>"},
        {"CR LF breaks", [](POI_Record&) { GPX_Line_Break = "CRLF (HEX 0D0A)"; },
         "<desc>Line one\r\nLine two</desc>", nullptr},
        {"HTML breaks", [](POI_Record&) { GPX_Line_Break = "<br> (HTML)"; },
         "<desc>Line one&lt;BR&gt;Line two</desc>", nullptr},
        {"raw markup escaped", [](POI_Record& r) { r.City = "a<br>b"; },
         "<gpxx:City>a&lt;br>b</gpxx:City>", nullptr},
    };
    // SetUp runs again for each case, so settings that one case changes do not reach the next one.
    for (const Case& c : cases) {
        SetUp();
        POI_Record r = richPoi();
        c.change(r);
        const QByteArray out = save(r);
        if (c.present) {
            EXPECT_TRUE(out.contains(c.present)) << c.what << "\n" << out.constData();
        }
        if (c.absent) {
            EXPECT_FALSE(out.contains(c.absent)) << c.what << "\n" << out.constData();
        }
    }
}

TEST_F(GpxWriterTest, EncodingFollowsTheSetting) {
    POI_Record r = richPoi();
    r.Symbol = QString::fromUtf8("Café");
    r.Category = QString::fromUtf8("Café");
    r.Display = QString::fromUtf8("Café");

    // Under UTF-8, UTF8_Flag becomes 1 and é is written as two bytes; the file is then read back
    // to check that the values come through unchanged.
    Text_Encoding = "UTF-8";
    QByteArray out = save(r);
    EXPECT_EQ(UTF8_Flag, 1);
    EXPECT_TRUE(out.contains("<sym>Caf\xC3\xA9</sym>"));
    EXPECT_TRUE(out.contains("<gpxx:Category>Caf\xC3\xA9</gpxx:Category>"));
    EXPECT_TRUE(out.contains("<gpxx:DisplayMode>Caf\xC3\xA9</gpxx:DisplayMode>"));
    QString path = dir + "/out.gpx";
    // Mode 0 replaces the list with what the file holds, so record 1 is the record just saved.
    Read_GPX(path, 0);
    EXPECT_EQ(POI_Array.field(1, PoiField::Category), QString::fromUtf8("Café"));
    EXPECT_EQ(POI_Array.field(1, PoiField::Symbol), QString::fromUtf8("Café"));

    // Under Windows-1252, é is written as the single byte E9 and the declaration names that
    // encoding.
    Text_Encoding = "Windows-1252";
    out = save(r);
    EXPECT_EQ(UTF8_Flag, 0);
    EXPECT_TRUE(out.startsWith("<?xml version=\"1.0\" encoding=\"Windows-1252\""));
    EXPECT_TRUE(out.contains("<name>Caf\xE9 &amp; Bar@50</name>"));
    EXPECT_TRUE(out.contains("<sym>Caf\xE9</sym>"));

    // With "Same as Input", the declared encoding follows UTF8_Flag as it stands before the save.
    Text_Encoding = "Same as Input";
    UTF8_Flag = 0;
    EXPECT_TRUE(save(r).contains("encoding=\"Windows-1252\""));
    UTF8_Flag = 1;
    EXPECT_TRUE(save(r).contains("encoding=\"UTF-8\""));
}

TEST_F(GpxWriterTest, ExportByStateWritesOneDocumentPerKey) {
    // Two TX records, one OR record and one with an empty state. Records with the same key share a
    // file, and the empty key gives the suffix "none".
    for (const char* state : {"TX", "", "OR", "TX"}) {
        POI_Record r;
        r.Name = QString::fromLatin1(state) + "-poi";
        r.State = QString::fromLatin1(state);
        POI_Array.append(r);
    }
    // Only the per-key files are created; the listing shows that pois.gpx itself is not written.
    ASSERT_TRUE(Save_GPX(dir + "/pois.gpx", Export_State));
    QStringList files = QDir(dir).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{"pois_OR.gpx", "pois_TX.gpx", "pois_none.gpx"}));
    const QByteArray tx = readAll(dir + "/pois_TX.gpx");
    EXPECT_EQ(tx.count("<wpt "), 2);
    EXPECT_TRUE(tx.startsWith("<?xml"));
    EXPECT_TRUE(tx.endsWith("</gpx>\r\n"));
    EXPECT_TRUE(readAll(dir + "/pois_none.gpx").contains("<name>-poi</name>"));
}

// Without handover, links and comment are written as stored. With GPX_Handover_Flag set, a bare
// address gains "mailto:", one already carrying it is not given a second, and the comment gains
// address, city line, phone and fax.
TEST_F(GpxWriterTest, HandOverAddsContactAndMailto) {
    POI_Record r = richPoi();
    r.Comment = "Own";
    r.Link = "mail@b.example|mailto:x@y.example|http://a.example/x";
    QByteArray plain = save(r);
    EXPECT_TRUE(plain.contains("<link href=\"mail@b.example\"/>"));
    EXPECT_TRUE(plain.contains("<cmt>Own</cmt>"));

    GPX_Handover_Flag = 1;
    const QByteArray out = save(r);
    EXPECT_TRUE(out.contains("<link href=\"mailto:mail@b.example\"/>"));
    EXPECT_TRUE(out.contains("<link href=\"mailto:x@y.example\"/>"));
    EXPECT_TRUE(out.contains("<link href=\"http://a.example/x\"/>"));
    EXPECT_TRUE(out.contains("<cmt>Own\n1 Main St\nSpringfield USA 97477\n\nPhone: 555-0100\nFax: "
                             "555-0102\n</cmt>"))
        << out.constData();
}

// An empty list still gives a whole document with its metadata; an empty path fails without
// showing any message.
TEST_F(GpxWriterTest, EmptyListGivesAnEmptyDocument) {
    ASSERT_TRUE(Save_GPX(dir + "/empty.gpx", 0));
    const QByteArray out = readAll(dir + "/empty.gpx");
    EXPECT_TRUE(out.endsWith("  </metadata>\r\n\r\n</gpx>\r\n"));
    EXPECT_FALSE(Save_GPX(QString(), 0));
    EXPECT_TRUE(io.shown.isEmpty());
}

// A save that cannot be completed reports it, names the file, and leaves the
// file that was there untouched.
TEST_F(GpxWriterTest, FailedSaveKeepsTheOldFile) {
    // A folder that does not exist makes the save fail and show Save_Failure_Text for that path.
    const QString bad = dir + "/no/such/folder/out.gpx";
    POI_Array.append(richPoi());
    EXPECT_FALSE(Save_GPX(bad, 0));
    EXPECT_EQ(io.lastMessage(), Save_Failure_Text(bad));

    const QString path = file("keep.gpx", "previous content");
    // 3000 copies of richPoi make a document far larger than the 64 KB limit set below.
    for (int k = 0; k < 3000; ++k) POI_Array.append(richPoi());
    // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of ending
    // the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64 * 1024; // the disk "fills up" after 64 KB
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = Save_GPX(path, 0);
    // Restored right after the save, so the rest of the test writes without the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(io.lastMessage(), Save_Failure_Text(path));
    // The old content survives and no other file remains in the folder, so the failed save left
    // neither a partial file nor a leftover one.
    EXPECT_EQ(readAll(path), QByteArray("previous content"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"keep.gpx"});
}

// Reading the document back gives the list again, with the differences the
// format brings: rounded numbers, a blank empty comment, line breaks in the
// reader's form.
TEST_F(GpxWriterTest, RoundTrip) {
    // Each line-break setting starts from fresh settings through SetUp.
    for (const char* breaks : {"LF (HEX 0A)", "CRLF (HEX 0D0A)", "<br> (HTML)"}) {
        SetUp();
        GPX_Line_Break = QString::fromLatin1(breaks);
        POI_Record a = richPoi();
        // The category is stored entity-escaped, and the read gives back the same text.
        a.Category = "Food &amp; Drink,Fuel";
        POI_Record b;
        b.Name = "Second";
        b.Latitude = "-33.9";
        b.Longitude = "151.2";
        b.Comment = "x";
        b.Address = "Line A&lt;br&gt;Line B";
        b.Phone = "1";
        b.Phone2 = "2";
        b.Email = "e@x.example";
        b.Bearing_Count = 2;
        // One bearing with an empty BiDir and one with "1".
        b.Bearings[1] = {"10", "20", ""};
        b.Bearings[2] = {"30", "40", "1"};
        POI_Array.append(a);
        POI_Array.append(b);
        const QString path = dir + "/rt.gpx";
        ASSERT_TRUE(Save_GPX(path, 0));
        QString in = path;
        Read_GPX(in, 0);
        ASSERT_EQ(POI_Count(), 2);

        // A stored break reads back as "&lt;BR&gt;" under the HTML setting and as CRLF under the
        // other two.
        const QString lineBreak = QString::fromLatin1(breaks).startsWith('<')
                                      ? QStringLiteral("&lt;BR&gt;")
                                      : QStringLiteral("\r\n");
        // The expected record after a round trip: rounded numbers, a blank comment, the file as
        // source and -1 as distance.
        a.Elevation = "12.3";
        a.Proximity = "150.3";
        a.Comment = " ";
        a.Description = "Line one" + lineBreak + "Line two";
        a.Source_File = path;
        a.Distance = -1;
        b.Comment = "x";
        b.Address = "Line A" + lineBreak + "Line B";
        b.Bearings[1].BiDir() = "";
        b.Source_File = path;
        b.Distance = -1;
        EXPECT_EQ(POI_Array.get(1), a) << breaks;
        EXPECT_EQ(POI_Array.get(2), b) << breaks;
        EXPECT_TRUE(io.messages().isEmpty());
    }
}

// Our own files give back every name, whatever "@" it holds, and every
// position text as stored, also when it is no usable position.
TEST_F(GpxWriterTest, NamesWithAtAndUnusablePositionsComeBack) {
    // Names holding '@' must come back whole even when the text after it looks like a speed, such
    // as "Room@12", with the speed kept separate. Positions that are not numbers or are out of
    // range are written as text and read back unchanged.
    struct Case {
        const char* name;
        const char* speed;
        const char* lat;
        const char* lon;
    } cases[] = {
        {"info@example.com", "", "47.5", "8.5"}, {"Room@12", "", "abc", ""},
        {"Room@12", "30", "95.5", "200"},        {"Cafe@", "", "", "8.5.3"},
        {"Cafe @ 5th Ave", "50", "", ""},        {"me@home", "", "-91", "180.5"},
    };
    for (const Case& c : cases) {
        POI_Record r;
        r.Name = c.name;
        r.Speed = c.speed;
        r.Latitude = c.lat;
        r.Longitude = c.lon;
        POI_Array.append(r);
    }
    const QString path = dir + "/at.gpx";
    ASSERT_TRUE(Save_GPX(path, 0));
    // The written document must be well-formed XML even with these values.
    QXmlStreamReader xml(readAll(path));
    while (!xml.atEnd()) xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    QString in = path;
    Read_GPX(in, 0);
    ASSERT_EQ(POI_Count(), long(std::size(cases)));
    for (long i = 1; i <= POI_Count(); ++i) {
        const Case& c = cases[i - 1];
        const POI_Record r = POI_Array.get(i);
        EXPECT_EQ(r.Name, c.name);
        EXPECT_EQ(r.Speed, c.speed) << c.name;
        EXPECT_EQ(r.Latitude, c.lat) << c.name;
        EXPECT_EQ(r.Longitude, c.lon) << c.name;
    }
    EXPECT_TRUE(io.messages().isEmpty()) << io.lastMessage().toStdString();
}
