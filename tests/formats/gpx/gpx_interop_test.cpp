// Our GPX judged by independent tools: xmllint checks it against the GPX 1.1
// and Garmin extension schemas, gpsbabel reads it back, and files that
// gpsbabel writes (LF line ends, indented, GPX 1.0 or 1.1) read correctly.

#include "gpx_test_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>

#include "services/transcoder.h"
#include "services/units.h"

using namespace qvn;
using namespace qvn::test;

namespace {

// code is -1 when the program did not finish in time or did not exit normally; out holds its
// stdout and stderr together.
struct Outcome {
    int code = -1;
    QByteArray out;
};

Outcome run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Outcome r;
    // After 60 seconds without an exit the result stays at code -1 with no output, so a hung tool
    // fails the checks.
    if (!p.waitForFinished(60000)) return r;
    // A crash also gives -1, so only a normal exit with code 0 passes the tests.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAll();
    return r;
}

// A list that uses every part of the waypoint block, with texts that need
// escaping and characters beyond ASCII.
void fillList() {
    // Three POIs, k = 1..3: latitudes 47.100000 to 47.300000 and longitudes -122.100000 to
    // -122.300000, written with six decimals.
    for (int k = 1; k <= 3; ++k) {
        POI_Record r;
        r.Latitude = QString::number(47.0 + k / 10.0, 'f', 6);
        r.Longitude = QString::number(-122.0 - k / 10.0, 'f', 6);
        // The stored name already holds the entity "&amp;", so the writer must handle text in its
        // escaped form.
        r.Name = QString::fromUtf8("Café %1 &amp; Bar").arg(k);
        r.Source_File = "/data/in.gpx";
        if (k == 1) { // a bare POI: name and position only
            POI_Array.append(r);
            continue;
        }
        // Elevation 100 + k*10.25 gives "120.5" for k = 2 and "130.75" for k = 3.
        r.Elevation = QString::number(100 + k * 10.25);
        r.Time = "2021-05-06T07:08:09Z";
        // Only the second POI has a speed, which the gpsbabel test expects to see after an '@' in
        // its name.
        r.Speed = k == 2 ? "50" : "";
        r.Comment = "Open &lt;daily&gt;";
        r.Description = "Line one&lt;br&gt;Line two & more <raw> AT&T";
        r.Link = "http://a.example/?a=1&amp;b=2|photo \"x\".jpg";
        r.Symbol = QString::fromUtf8("Restaurant");
        r.Proximity = "150.26";
        r.Display = "SymbolAndName";
        r.Category = QString::fromUtf8("Food & Drink,Café");
        r.Address = "1 Main St&lt;br&gt;Suite 2";
        r.City = "Springfield";
        r.State = "OR";
        r.Country = "USA";
        r.PostCode = "97477";
        r.Phone = "555-0100";
        r.Phone2 = k == 3 ? "555-0101" : "";
        r.Email = k == 3 ? "a@b.example" : "";
        // Bearings and Circles are filled from index 1, matching their counts of 1 and 2.
        r.Bearing_Count = 1;
        r.Bearings[1] = {"90", "15", "1"};
        r.Circle_Count = 2;
        r.Circles[1] = {"47.6", "-122.3", "250"};
        r.Circles[2] = {"47.7", "-122.4", "--5"};
        POI_Array.append(r);
    }
}

} // namespace

TEST_F(GpxTest, OurOutputMatchesTheSchemas) {
    QVN_NEED_TOOL("xmllint");
    QVN_NEED_SHARED("schemas/gpx-garmin.xsd");
    fillList();
    // Two encodings times two handover settings: four files, each checked by xmllint.
    for (const char* encoding : {"UTF-8", "Windows-1252"}) {
        Text_Encoding = QString::fromLatin1(encoding);
        for (int handover : {0, 1}) {
            GPX_Handover_Flag = handover;
            const QString path = dir + "/schema.gpx";
            ASSERT_TRUE(Save_GPX(path, 0));
            // --nonet keeps xmllint from fetching anything over the network; the schema comes from
            // the shared test data.
            const Outcome r = run("xmllint", {"--noout", "--nonet", "--schema",
                                              sharedPath("schemas/gpx-garmin.xsd"), path});
            EXPECT_EQ(r.code, 0) << encoding << " handover " << handover << "\n"
                                 << r.out.constData();
        }
    }
}

TEST_F(GpxTest, GpsbabelReadsOurOutput) {
    if (!have("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    fillList();
    const QString path = dir + "/ours.gpx";
    ASSERT_TRUE(Save_GPX(path, 0));
    const QString csv = dir + "/back.csv";
    const Outcome r = run("gpsbabel", {"-i", "gpx", "-f", path, "-o", "unicsv", "-F", csv});
    ASSERT_EQ(r.code, 0) << r.out.constData();
    const auto rows = unicsvRows(readAll(csv));
    // gpsbabel must report one row per POI, in the same order.
    ASSERT_EQ(rows.size(), POI_Count());
    for (long i = 1; i <= POI_Count(); ++i) {
        const POI_Record p = POI_Array.get(i);
        const auto& row = rows[int(i - 1)];
        // gpsbabel sees the speed as part of the name, after '@'. For k = 2 the expected name
        // therefore ends in "@50", while k = 1 and k = 3 have none.
        QString name = filter(p.Name, 5);
        if (!p.Speed.isEmpty()) name += "@" + p.Speed;
        EXPECT_EQ(row.value("Name"), name);
        EXPECT_DOUBLE_EQ(row.value("Latitude").toDouble(), p.Latitude.toDouble());
        EXPECT_DOUBLE_EQ(row.value("Longitude").toDouble(), p.Longitude.toDouble());
        // The bare first POI has no elevation, and gpsbabel must then give no altitude.
        if (p.Elevation.isEmpty()) {
            EXPECT_TRUE(row.value("Altitude").isEmpty()) << row.value("Altitude").toStdString();
        } else {
            // Allows small rounding differences in the altitude gpsbabel reports.
            EXPECT_NEAR(row.value("Altitude").toDouble(), p.Elevation.toDouble(), 0.051);
        }
    }
}

// gpsbabel writes LF line ends and indents its elements; waypoints, their
// Garmin extensions and the routes all come through.
TEST_F(GpxTest, FilesWrittenByGpsbabel) {
    if (!have("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    fillList();
    const QString ours = dir + "/ours.gpx";
    ASSERT_TRUE(Save_GPX(ours, 0));
    const QString theirs = dir + "/theirs.gpx";
    // transform,rte=wpt also makes a route from the waypoints, so the file read back holds a route
    // as well.
    Outcome r = run("gpsbabel", {"-i", "gpx", "-f", ours, "-x", "transform,rte=wpt", "-o", "gpx",
                                 "-F", theirs});
    ASSERT_EQ(r.code, 0) << r.out.constData();
    // The output must use LF line ends only, since LF files are the case under test.
    ASSERT_FALSE(readAll(theirs).contains('\r'));

    // Copies the list first, because Read_GPX replaces it.
    QList<POI_Record> written;
    for (long i = 1; i <= POI_Count(); ++i) written << POI_Array.get(i);
    QString path = theirs;
    Read_GPX(path, 0);
    ASSERT_EQ(POI_Count(), written.size());
    for (long i = 1; i <= POI_Count(); ++i) {
        const POI_Record& w = written[int(i - 1)];
        const POI_Record p = POI_Array.get(i);
        EXPECT_EQ(p.Name, w.Name);
        EXPECT_EQ(p.Speed, w.Speed);
        EXPECT_DOUBLE_EQ(p.Latitude.toDouble(), w.Latitude.toDouble());
        EXPECT_DOUBLE_EQ(p.Longitude.toDouble(), w.Longitude.toDouble());
        // The read elevation is compared after unit_convert with these arguments, not as the raw
        // text that was written.
        EXPECT_EQ(p.Elevation, unit_convert(w.Elevation, 0, 0, 0, 1));
        if (!w.Description.isEmpty()) {
            // The written text "Line one&lt;br&gt;Line two & more <raw> AT&T" comes back with its
            // <br> turned into CRLF and its bare &, < and > escaped.
            EXPECT_EQ(p.Description, "Line one\r\nLine two &amp; more &lt;raw&gt; AT&amp;T");
        }
        EXPECT_EQ(p.Display, w.Display);
        EXPECT_EQ(p.City, w.City);
        EXPECT_EQ(p.PostCode, w.PostCode);
        // Compared only when there is no second phone, because gpsbabel keeps one number.
        if (w.Phone2.isEmpty()) {
            EXPECT_EQ(p.Phone, w.Phone); // gpsbabel keeps one number
        }
    }
    ASSERT_EQ(Route_Count, 1);
    // The one route runs over every POI and starts at the first one written.
    EXPECT_EQ(Route_Table[1].Last_Point - Route_Table[1].First_Point + 1, POI_Count());
    EXPECT_EQ(Route_Points[Route_Table[1].First_Point].Name(), written[0].Name);
    EXPECT_EQ(Read_Truncated, 0);
    EXPECT_TRUE(io.messages().isEmpty()) << io.lastMessage().toStdString();

    // A GPX 1.0 file made from CSV: its header time goes into no POI.
    const QString csv = file("pts.csv", "Name,Latitude,Longitude,Altitude,Description\n"
                                        "Alpha,47.1,-122.1,10.5,First stop\n"
                                        "Beta,47.2,-122.2,,Second\n");
    const QString gpx10 = dir + "/v10.gpx";
    r = run("gpsbabel", {"-i", "unicsv", "-f", csv, "-x", "transform,rte=wpt", "-o",
                         "gpx,gpxver=1.0", "-F", gpx10});
    ASSERT_EQ(r.code, 0) << r.out.constData();
    path = gpx10;
    Read_GPX(path, 0);
    ASSERT_EQ(POI_Count(), 2);
    EXPECT_EQ(POI_Array.field(1, PoiField::Name), "Alpha");
    EXPECT_EQ(POI_Array.field(1, PoiField::Elevation), "10.5");
    // gpsbabel writes a time in the file header, which must not end up as the time of a POI.
    EXPECT_EQ(POI_Array.field(1, PoiField::Time), "");
    EXPECT_EQ(POI_Array.field(2, PoiField::Description), "Second");
    EXPECT_EQ(Route_Count, 1);
}

// Legal forms other programs write: white space of any kind inside tags, a
// UTF-16 document, names holding "@". We read what gpsbabel reads.
TEST_F(GpxTest, OtherProgramsFormsReadLikeGpsbabelReadsThem) {
    QVN_NEED_TOOL("gpsbabel");
    // Tabs, spaces around '=', single quotes, CRLF inside a start tag, a space before '>' in a
    // name tag, and non-ASCII text, all legal XML.
    const QString body = QString::fromUtf8(
        "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        "<wpt\tlat=\"47.9\"\tlon=\"8.9\"><name>info@example.com</name></wpt>\n"
        "<wpt lat = \"47.4\" lon = \"8.4\"><name>Cafe @ 5th Ave</name></wpt>\n"
        "<wpt\r\n  lat = '47.3'\r\n  lon = '8.3' ><name >Museum @ Black Hills Institute</name >"
        "</wpt>\n<wpt lat=\"-1.5\" lon=\"2.5\"><name>Caf\xC3\xA9 "
        "\xE2\x82\xAC</name></wpt>\n</gpx>\n");
    struct Form {
        const char* what;
        QByteArray bytes;
    } forms[] = {
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body.toUtf8()},
        {"UTF-16 little-endian",
         QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(
             "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body)},
        {"UTF-16 big-endian",
         QStringEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom)(
             "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body)},
    };
    for (const Form& f : forms) {
        Reset_Document();
        QString path = file("other.gpx", f.bytes);
        const Outcome r = run(findTool("gpsbabel"),
                              {"-i", "gpx", "-f", path, "-o", "unicsv", "-F", dir + "/other.csv"});
        ASSERT_EQ(r.code, 0) << f.what << r.out.constData();
        const auto rows = unicsvRows(readAll(dir + "/other.csv"));
        Read_GPX(path, 0);
        // Four waypoints in every form.
        ASSERT_EQ(rows.size(), 4) << f.what;
        ASSERT_EQ(POI_Count(), rows.size()) << f.what;
        for (long i = 1; i <= POI_Count(); ++i) {
            const POI_Record p = POI_Array.get(i);
            const auto& row = rows[int(i - 1)];
            // An '@' in these names must not be read as a speed, so Speed stays empty while the
            // name matches gpsbabel's.
            EXPECT_EQ(filter(p.Name, 5), row.value("Name")) << f.what;
            EXPECT_TRUE(p.Speed.isEmpty()) << f.what;
            EXPECT_NEAR(p.Latitude.toDouble(), row.value("Latitude").toDouble(), 1e-9) << f.what;
            EXPECT_NEAR(p.Longitude.toDouble(), row.value("Longitude").toDouble(), 1e-9) << f.what;
        }
        // No form may produce a warning or error message.
        EXPECT_TRUE(io.messages().isEmpty()) << f.what << io.lastMessage().toStdString();
    }
}

// Start tags without attributes, each a waypoint of its own without a
// position, as gpsbabel reads them (it puts them at 0,0 and names the nameless
// one); a longer tag name that begins alike is none.
TEST_F(GpxTest, WaypointsWithoutAttributesCountLikeGpsbabel) {
    QVN_NEED_TOOL("gpsbabel");
    // Eight waypoints: First, Charlie, Delta, the empty <wpt/>, After a break, Blank, Echo and
    // Last. The <wptx> element is not a waypoint.
    const QByteArray body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        "<wpt><name>First</name></wpt>\n"
        "<wpt lat=\"47.3\" lon=\"8.3\"><name>Charlie</name><cmt>c1</cmt></wpt>\n"
        "<wpt><name>Delta</name><cmt>d1</cmt></wpt>\n"
        "<wpt/>\n<wpt>\n<name>After a break</name>\n</wpt>\n"
        "<wpt ><name>Blank</name></wpt><wptx lat=\"1\" lon=\"2\"/>\n"
        "<wpt lat=\"47.5\" lon=\"8.5\"><name>Echo</name></wpt>\n<wpt><name>Last</name></wpt>\n"
        "</gpx>\n";
    // The second run removes every line break, so finding tags must not rely on line ends.
    for (const QByteArray& bytes : {body, QByteArray(body).replace("\n", "")}) {
        Reset_Document();
        QString path = file("bare.gpx", bytes);
        const Outcome r = run(findTool("gpsbabel"),
                              {"-i", "gpx", "-f", path, "-o", "unicsv", "-F", dir + "/bare.csv"});
        ASSERT_EQ(r.code, 0) << r.out.constData();
        const auto rows = unicsvRows(readAll(dir + "/bare.csv"));
        Read_GPX(path, 0);
        ASSERT_EQ(rows.size(), 8);
        ASSERT_EQ(POI_Count(), rows.size());
        for (long i = 1; i <= POI_Count(); ++i) {
            const POI_Record p = POI_Array.get(i);
            const auto& row = rows[int(i - 1)];
            // gpsbabel gives the nameless waypoint a name of its own, so names are compared only
            // where ours has one.
            if (!p.Name.isEmpty()) {
                EXPECT_EQ(p.Name, row.value("Name")) << i;
            }
            // A waypoint without attributes has neither coordinate, where gpsbabel reports 0,0.
            if (p.Latitude.isEmpty()) {
                EXPECT_TRUE(p.Longitude.isEmpty()) << i;
                EXPECT_EQ(row.value("Latitude").toDouble(), 0.0) << i;
                EXPECT_EQ(row.value("Longitude").toDouble(), 0.0) << i;
            } else {
                EXPECT_NEAR(p.Latitude.toDouble(), row.value("Latitude").toDouble(), 1e-9) << i;
                EXPECT_NEAR(p.Longitude.toDouble(), row.value("Longitude").toDouble(), 1e-9) << i;
            }
        }
        // Each comment stays with its own waypoint: c1 on Charlie, which has a position, and d1 on
        // Delta, which has none.
        EXPECT_EQ(POI_Array.field(2, PoiField::Comment), "c1");
        EXPECT_EQ(POI_Array.field(3, PoiField::Comment), "d1");
        EXPECT_TRUE(io.messages().isEmpty()) << io.lastMessage().toStdString();
    }
}
