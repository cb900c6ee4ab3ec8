// Geotagged photographs as POIs: hand-made pictures in both byte orders,
// pictures without a position, names and links that need escaping, and
// pictures tagged by exiftool and read by gpsbabel.

#include "binary_test_support.h"
#include "exif_fixture.h"

#include "formats/binary/jpg_reader.h"
#include "formats/gpx/gpx_writer.h"
#include "mainwindow/open_dispatch.h"
#include "services/transcoder.h"

#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>

using namespace qvn;
using namespace qvn::test;

namespace {

using Parts = QList<std::pair<std::uint32_t, std::uint32_t>>;

// Builds a JPEG whose EXIF holds two directories: the first carries a resolution of 72/1 (tag 282)
// and tag 34853, the EXIF pointer to the GPS directory, which is built second. The latitude and
// longitude are given as degree, minute and second fractions with their hemisphere letters.
QByteArray gpsPicture(Byte_Order o, const QByteArray& latRef, const Parts& lat,
                      const QByteArray& lonRef, const Parts& lon) {
    Tiff t(o);
    TiffDir ifd0;
    ifd0.entries = {t.rational(282, {{72, 1}}), Tiff::pointer(34853, 1)};
    return jpeg(exifSegment(t.build({ifd0, gpsDir(t, latRef, lat, lonRef, lon)})));
}

// Zurich as degrees, minutes and seconds. The latitude is 47 + 22/60 + 15.46/3600 = 47.3709611 and
// the longitude 8 + 32/60 + 28.44/3600 = 8.5412333, the texts the tests below expect.
const Parts kZurichLat = {{47, 1}, {22, 1}, {1546, 100}};
const Parts kZurichLon = {{8, 1}, {32, 1}, {2844, 100}};

class JpgTest : public BinaryTest {
protected:
    // Writes the bytes into the test folder under name and returns the path as Read_JPG left it.
    // The tests expect it emptied when nothing was read and kept when a POI was added.
    QString read(const QString& name, const QByteArray& bytes, int mode = 0) {
        QString path = file(name, bytes);
        Read_JPG(path, mode);
        return path;
    }
};

TEST_F(JpgTest, APositionBecomesAPoi) {
    struct Case {
        const char* what;
        QByteArray latRef, lonRef;
        Parts lat, lon;
        // postCode is the text expected in the PostCode field. It repeats the position with its
        // hemisphere letters, two spaces between them, and seven decimals unless the value is
        // whole (47.5 gives "N47.5000000", 8 gives "N8").
        QString latitude, longitude, postCode;
    } cases[] = {
        {"north east", "N", "E", kZurichLat, kZurichLon, "47.3709611", "8.5412333",
         "N47.3709611  E8.5412333"},
        {"south west", "S", "W", kZurichLat, kZurichLon, "-47.3709611", "-8.5412333",
         "S47.3709611  W8.5412333"},
        {"whole degrees",
         "N",
         "E",
         {{8, 1}, {0, 1}, {0, 1}},
         {{9, 1}, {0, 1}, {0, 1}},
         "8",
         "9",
         "N8  E9"},
        {"trailing zeros",
         "N",
         "E",
         {{47, 1}, {30, 1}, {0, 1}},
         {{0, 1}, {30, 1}, {0, 1}},
         "47.5",
         "0.5",
         "N47.5000000  E0.5000000"},
        {"zero", "S", "W", {{0, 1}}, {{0, 1}}, "0", "0", "S0  W0"},
        {"the pole and the date line", "N", "W", {{90, 1}}, {{180, 1}}, "90", "-180", "N90  W180"},
    };
    // Every case is read once from a little-endian picture and once from a big-endian one, so both
    // byte orders must give the same texts.
    for (Byte_Order o : {Byte_Order::Little, Byte_Order::Big}) {
        for (const Case& c : cases) {
            // Each case starts from an empty list with no shown messages and no counted refreshes.
            // The checks below can then require exactly one POI, one refresh and no message.
            Reset_Document();
            io.shown.clear();
            refreshes = 0;
            const QString path =
                read("IMG_0001.JPG", gpsPicture(o, c.latRef, c.lat, c.lonRef, c.lon));
            EXPECT_EQ(path, dir + "/IMG_0001.JPG") << c.what;
            ASSERT_EQ(POI_Count(), 1) << c.what;
            const POI_Record r = POI_Array.get(1);
            // Southern and western positions become negative, while a zero position stays "0"
            // without a sign even with S and W.
            EXPECT_EQ(r.Latitude, c.latitude) << c.what;
            EXPECT_EQ(r.Longitude, c.longitude) << c.what;
            EXPECT_EQ(r.PostCode, c.postCode) << c.what;
            EXPECT_EQ(r.Name, "IMG_0001") << c.what;
            EXPECT_EQ(r.Symbol, "Scenic Area") << c.what;
            // The link comes from the full path of the picture, passed through filter with 12.
            EXPECT_EQ(r.Link, filter(dir + "/IMG_0001.JPG", 12)) << c.what;
            EXPECT_EQ(r.Source_File, path) << c.what;
            EXPECT_EQ(r.Distance, -1) << c.what;
            EXPECT_TRUE(r.Description.isEmpty() && r.Elevation.isEmpty()) << c.what;
            // A successful read shows the list from its first entry.
            EXPECT_EQ(Page_Top, 1) << c.what;
            EXPECT_EQ(refreshes, 1) << c.what;
            EXPECT_TRUE(io.shown.isEmpty()) << c.what;
        }
    }
}

// Each case must leave the path empty, keep the list untouched and report the picture as not
// geocoded.
TEST_F(JpgTest, PicturesWithoutAPositionAddNothing) {
    Tiff t(Byte_Order::Little);
    TiffDir ifd0;
    ifd0.entries = {Tiff::pointer(34853, 1)};
    TiffDir refsOnly;
    refsOnly.entries = {t.ascii(1, "N"), t.ascii(3, "E")};
    TiffDir noLongitude = gpsDir(t, "N", kZurichLat, "E", kZurichLon);
    // Drops the last entry that gpsDir put into the GPS directory.
    noLongitude.entries.pop_back();
    // Every part of this latitude is 0/0, the EXIF form of an unknown value.
    TiffDir unknown = gpsDir(t, "N", {{0, 0}, {0, 0}, {0, 0}}, "E", kZurichLon);
    TiffDir plain;
    plain.entries = {t.ascii(305, "x")};
    // A position that no place on Earth has, a hemisphere that is not named,
    // or a part whose denominator is zero: no known position.
    const Parts fifty = {{50, 1}, {51, 1}, {30, 1}};
    auto gps = [&](const QByteArray& latRef, const Parts& lat, const QByteArray& lonRef,
                   const Parts& lon) {
        return jpeg(exifSegment(t.build({ifd0, gpsDir(t, latRef, lat, lonRef, lon)})));
    };
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a latitude of 200 degrees", gps("N", {{200, 1}, {51, 1}, {30, 1}}, "E", fifty)},
        {"a latitude of 91 degrees", gps("S", {{91, 1}, {51, 1}, {30, 1}}, "E", fifty)},
        {"a latitude just past the pole", gps("N", {{90, 1}, {0, 1}, {1, 100}}, "E", fifty)},
        {"a longitude of 181 degrees", gps("N", fifty, "W", {{181, 1}, {0, 1}, {0, 1}})},
        {"a zero seconds denominator", gps("N", {{179, 1}, {36, 1}, {5, 0}}, "E", fifty)},
        {"a zeroed latitude reference", gps(QByteArray(1, '\0'), fifty, "E", fifty)},
        {"a zeroed longitude reference", gps("N", fifty, QByteArray(1, '\0'), fifty)},
        {"no references", gps("", fifty, "", fifty)},
        {"references of another case", gps("n", {{1, 1}}, "e", {{2, 1}})},
        {"references swapped", gps("E", fifty, "N", fifty)},
        {"a GPS directory without positions", jpeg(exifSegment(t.build({ifd0, refsOnly})))},
        {"no longitude", jpeg(exifSegment(t.build({ifd0, noLongitude})))},
        {"an unknown latitude (0/0)", jpeg(exifSegment(t.build({ifd0, unknown})))},
        {"no GPS directory", jpeg(exifSegment(t.build({plain})))},
        {"no EXIF", jpeg({})},
        {"no JPEG", "GIF89a"},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        Reset_Document();
        // A POI already in the list must survive a failed read in mode 0, which otherwise replaces
        // the list.
        POI_Array.append(poi("Kept", "1", "2"));
        io.shown.clear();
        const QString path = read("Holiday 1.jpg", c.bytes, 0);
        EXPECT_TRUE(path.isEmpty()) << c.what;
        EXPECT_EQ(names(), QStringList{"Kept"}) << c.what;
        EXPECT_EQ(io.lastMessage(), Not_Geocoded_Text("Holiday 1.jpg")) << c.what;
        // Pins the exact English text as well, so a change to Not_Geocoded_Text alone is caught.
        EXPECT_EQ(io.lastMessage(), "Picture \"Holiday 1.jpg\" not geocoded");
    }
}

// Pictures whose directories claim many large values read like any other
// picture: without a GPS position the "not geocoded" message, with one the POI.
TEST_F(JpgTest, HostileDirectoriesReadLikeOtherPictures) {
    // Each hostile directory is read twice, once without and once with a GPS directory. With GPS
    // the expected position is 47.5, 8.25.
    for (const Hostile_Case& c : kHostileCases) {
        for (bool withGps : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (withGps ? " with GPS" : ""));
            Reset_Document();
            io.shown.clear();
            const QString path =
                read("hostile.jpg", hostilePicture(c.tag, c.type, c.count, withGps));
            if (!withGps) {
                EXPECT_TRUE(path.isEmpty());
                EXPECT_EQ(POI_Count(), 0);
                // Without a position exactly one message is shown, the "not geocoded" one, and no
                // other complaint about the hostile values.
                EXPECT_EQ(io.messages(), QStringList{Not_Geocoded_Text("hostile.jpg")});
                continue;
            }
            EXPECT_FALSE(path.isEmpty());
            ASSERT_EQ(POI_Count(), 1);
            EXPECT_EQ(POI_Array.field(1, PoiField::Latitude), "47.5");
            EXPECT_EQ(POI_Array.field(1, PoiField::Longitude), "8.25");
            EXPECT_TRUE(io.messages().isEmpty());
        }
    }
}

TEST_F(JpgTest, UnknownValuesBeforeTheGpsDirectoryDoNotHideIt) {
    Tiff t(Byte_Order::Big);
    TiffDir ifd0, exif;
    // Zero denominators in the resolution (tag 282) and exposure time (tag 33434) sit in
    // directories read before the GPS one. The EXIF pointer (34665) names the second directory and
    // the GPS pointer the third, so the reader must skip these values rather than stop.
    ifd0.entries = {t.rational(282, {{0, 0}}), Tiff::pointer(34665, 1), Tiff::pointer(34853, 2)};
    exif.entries = {t.rational(33434, {{0, 0}})};
    read("a.jpg",
         jpeg(exifSegment(t.build({ifd0, exif, gpsDir(t, "N", kZurichLat, "E", kZurichLon)}))));
    ASSERT_EQ(POI_Count(), 1);
    EXPECT_EQ(POI_Array.field(1, PoiField::Latitude), "47.3709611");
}

// A name is the file name up to its first dot, with &, <, > and ' stored as XML entities. A name
// without a dot is kept whole.
TEST_F(JpgTest, NamesAndLinksAreStoredEscaped) {
    struct Case {
        QString fileName, name;
    } cases[] = {
        {"IMG.0001.JPG", "IMG"},
        {"A&B <1>.jpg", "A&amp;B &lt;1&gt;"},
        {"it's.jpg", "it&apos;s"},
        {"noext", "noext"},
    };
    const QByteArray bytes = gpsPicture(Byte_Order::Little, "N", kZurichLat, "E", kZurichLon);
    for (const Case& c : cases) {
        Reset_Document();
        read(c.fileName, bytes);
        ASSERT_EQ(POI_Count(), 1) << qPrintable(c.fileName);
        EXPECT_EQ(POI_Array.field(1, PoiField::Name), c.name);
        EXPECT_EQ(POI_Array.field(1, PoiField::Link), filter(dir + "/" + c.fileName, 12));
    }
    // A GPX file written from a picture named with "&" is well-formed XML.
    const QString gpx = dir + "/photos.gpx";
    // Only the first name element inside a waypoint is taken. Reading "A&B" back means the stored
    // entities are written out once, not escaped a second time.
    Reset_Document();
    read("A&B.jpg", bytes);
    ASSERT_TRUE(Save_GPX(gpx, 0));
    QXmlStreamReader xml(readAll(gpx));
    QString name;
    bool inWaypoint = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("wpt")) inWaypoint = true;
        if (inWaypoint && xml.isStartElement() && xml.name() == QLatin1String("name") &&
            name.isEmpty())
            name = xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    EXPECT_EQ(name, "A&B");

    // A relative path: the name is the file's, whatever folder it is in.
    const QString saved = QDir::currentPath();
    // The current folder is changed only around the read and restored before the checks. Later
    // tests then still resolve paths from the original folder.
    QDir::setCurrent(dir);
    writeAll(dir + "/PIC.JPG", bytes);
    QString relative = "PIC.JPG";
    Reset_Document();
    Read_JPG(relative, 0);
    QDir::setCurrent(saved);
    // A relative path that was read is left as given, not made absolute.
    EXPECT_EQ(relative, "PIC.JPG");
    EXPECT_EQ(names(), QStringList{"PIC"});
}

TEST_F(JpgTest, ReplacingMergingAndMissingFiles) {
    const QByteArray geo = gpsPicture(Byte_Order::Little, "N", kZurichLat, "E", kZurichLon);
    POI_Array.append(poi("Old", "1", "2"));
    // Mode 0 replaces the list: "Old" is gone after one picture is read.
    read("one.jpg", geo, 0);
    EXPECT_EQ(names(), QStringList{"one"});

    // Merging three pictures, one without a position.
    file("two.jpg", geo);
    file("none.jpg", jpeg({}));
    file("three.jpg", geo);
    // Merge_Files returns the number of pictures that added a POI. The picture without a position
    // adds nothing but still gives its message.
    EXPECT_EQ(Merge_Files({dir + "/two.jpg", dir + "/none.jpg", dir + "/three.jpg"}), 2);
    EXPECT_EQ(names(), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(io.messages(), QStringList{Not_Geocoded_Text("none.jpg")});

    QString missing = dir + "/missing.jpg";
    // A missing file empties the path, shows the not-found text and leaves the three POIs in
    // place.
    Read_JPG(missing, 0);
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_EQ(io.lastMessage(), Reader_File_Not_Found_Text());
    EXPECT_EQ(POI_Count(), 3);

    // An empty path reads nothing and shows no message at all.
    QString empty;
    io.shown.clear();
    Read_JPG(empty, 0);
    EXPECT_TRUE(io.shown.isEmpty());

    // A file that the system will not open says why.
    const QString tooLong = dir + "/" + QString(256, 'n') + ".jpg";
    QString unreadable = tooLong;
    Read_JPG(unreadable, 1);
    EXPECT_TRUE(unreadable.isEmpty());
    EXPECT_EQ(io.lastMessage(), Reader_Cannot_Read_Text(
                                    tooLong, QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))));

    // A full list takes no more.
    POI_Array.setCount(kMaxPois);
    QString more = dir + "/two.jpg";
    Read_JPG(more, 1);
    EXPECT_TRUE(more.isEmpty());
    EXPECT_EQ(POI_Count(), kMaxPois);
    EXPECT_EQ(io.lastMessage(), List_Full_Text(dir + "/two.jpg", 0));
}

// ---- Pictures tagged by exiftool ----

TEST_F(JpgTest, PicturesTaggedByExiftool) {
    // Skipped where exiftool is missing. The cases cover both byte orders (II little-endian, MM
    // big-endian), all four hemispheres and positions near 0 and 180 degrees.
    if (!haveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
    struct Case {
        const char* order;
        const char *lat, *latRef, *lon, *lonRef;
    } cases[] = {
        {"II", "47.3709611", "S", "8.5412333", "W"},
        {"MM", "47.3709611", "S", "8.5412333", "W"},
        {"II", "33.8567844", "N", "151.2152967", "E"},
        {"MM", "0.0001", "S", "179.9999999", "W"},
    };
    int k = 0;
    for (const Case& c : cases) {
        const QString path = file(QString("tagged%1.jpg").arg(++k), jpeg({}));
        // runTool writes the tool's exit code here. -1 stays if it never reports one.
        int code = -1;
        // An "unknown" resolution (0/0) comes before the GPS directory.
        runTool("exiftool",
                {"-q", "-overwrite_original", QString("-ExifByteOrder=") + c.order,
                 "-XResolution=undef", "-ExposureTime=undef", QString("-GPSLatitude=") + c.lat,
                 QString("-GPSLatitudeRef=") + c.latRef, QString("-GPSLongitude=") + c.lon,
                 QString("-GPSLongitudeRef=") + c.lonRef, path},
                &code);
        ASSERT_EQ(code, 0) << "exiftool could not tag the picture";
        // The byte-order mark in the file shows that exiftool used the requested order.
        ASSERT_TRUE(readAll(path).contains(c.order));
        // exiftool's own reading of what it wrote.
        const auto truth =
            runTool("exiftool", {"-n", "-s3", "-GPSLatitude", "-GPSLongitude", path});
        // With -n and -s3 exiftool prints the bare latitude and longitude, one per line, so
        // exactly two lines are expected.
        const QList<QByteArray> values = truth->trimmed().split('\n');
        ASSERT_EQ(values.size(), 2);
        // (signed by their references)
        const double lat = values[0].trimmed().toDouble();
        const double lon = values[1].trimmed().toDouble();

        Reset_Document();
        QString p = path;
        Read_JPG(p, 0);
        ASSERT_EQ(POI_Count(), 1) << c.order << " " << qPrintable(io.lastMessage());
        // The reader must agree with exiftool to within 1e-7 degrees, the seventh decimal it
        // stores.
        EXPECT_NEAR(POI_Array.field(1, PoiField::Latitude).toDouble(), lat, 1e-7) << c.order;
        EXPECT_NEAR(POI_Array.field(1, PoiField::Longitude).toDouble(), lon, 1e-7) << c.order;

        // gpsbabel is a second, optional reference. Its unicsv output to standard output is a
        // header line and one line per point, with latitude and longitude in the second and third
        // fields.
        if (haveTool("gpsbabel")) {
            const auto babel =
                runTool("gpsbabel", {"-i", "exif", "-f", path, "-o", "unicsv", "-F", "-"});
            const QList<QByteArray> lines = babel->trimmed().split('\n');
            ASSERT_EQ(lines.size(), 2) << babel->constData();
            const QList<QByteArray> f = lines[1].split(',');
            ASSERT_GE(f.size(), 3);
            EXPECT_NEAR(f[1].toDouble(), POI_Array.field(1, PoiField::Latitude).toDouble(), 1e-6);
            EXPECT_NEAR(f[2].toDouble(), POI_Array.field(1, PoiField::Longitude).toDouble(), 1e-6);
        }
    }
}

TEST_F(JpgTest, APhotographFromACamera) {
    // A real camera picture from the shared samples, skipped when they are absent. Its expected
    // position and its name without extension are fixed.
    const QString sample = sharedPath("samples/IMG_2065.JPG");
    if (!QFileInfo::exists(sample)) GTEST_SKIP() << "the shared samples are not here";
    QString path = sample;
    Read_JPG(path, 0);
    ASSERT_EQ(POI_Count(), 1);
    EXPECT_NEAR(POI_Array.field(1, PoiField::Latitude).toDouble(), 44.31515, 1e-7);
    EXPECT_NEAR(POI_Array.field(1, PoiField::Longitude).toDouble(), 15.26569, 1e-7);
    EXPECT_EQ(POI_Array.field(1, PoiField::Name), "IMG_2065");
}

} // namespace
