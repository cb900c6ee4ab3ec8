// Conversions from and to the binary formats on the command line, without a
// display.

#include "binary_test_support.h"

#include "document/export_by_field.h"
#include "document/poi_text.h"
#include "exif_fixture.h"
#include "formats/binary/byte_buffer.h"
#include "formats/binary/jpg_reader.h"
#include "formats/binary/ov2_file.h"
#include "formats/binary/ov2_terms.h"
#include "formats/gpx/gpx_reader.h"
#include "gpi_test_support.h"
#include "services/units.h"

#include <QScopeGuard>

using namespace qvn;
using namespace qvn::test;

namespace {

// Runs the program (a private copy, so its folder is its own) in cwd with the
// settings store of this test program.
RunResult runQuorvin(const QStringList& args, const QString& cwd) {
    static const QString program = copyProgramInto(newTempDir() + "/prog");
    return runProgram(program, args, cwd);
}

const QByteArray kGpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="47.37096" lon="8.54123"><name>Zurich &amp; more</name><ele>408</ele></wpt>
<wpt lat="-33.85678" lon="151.215"><name>Sydney</name></wpt>
</gpx>
)";

class BinaryCommandLine : public BinaryTest {};

TEST_F(BinaryCommandLine, GpxToOv2AndMglnAndBack) {
    file("a.gpx", kGpx);
    RunResult r = runQuorvin({"a.gpx", "-o", "b.ov2"}, dir);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    QString ov2 = dir + "/b.ov2";
    Read_OV2(ov2, 0);
    EXPECT_EQ(names(), (QStringList{"Zurich &amp; more", "Sydney"}));

    r = runQuorvin({"a.gpx", "-o", "z.mgln"}, dir);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    r = runQuorvin({"z.mgln", "-o", "z.kml"}, dir);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QByteArray kml = readAll(dir + "/z.kml");
    EXPECT_EQ(kml.count("<Placemark>"), 2);
    EXPECT_TRUE(kml.contains("8.54123,47.37096,408")) << kml.constData();
}

TEST_F(BinaryCommandLine, PhotographsToGpx) {
    Tiff t(Byte_Order::Little);
    TiffDir ifd0;
    ifd0.entries = {Tiff::pointer(34853, 1)};
    const QByteArray x = jpeg(exifSegment(t.build(
        {ifd0, gpsDir(t, "N", {{47, 1}, {30, 1}, {0, 1}}, "E", {{8, 1}, {15, 1}, {0, 1}})})));
    const QByteArray y = jpeg(exifSegment(t.build(
        {ifd0, gpsDir(t, "S", {{33, 1}, {0, 1}, {0, 1}}, "W", {{70, 1}, {0, 1}, {0, 1}})})));
    file("x.jpg", x);
    file("y.jpg", y);
    RunResult r = runQuorvin({"x.jpg", "y.jpg", "-o", "photos.gpx"}, dir);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QByteArray gpx = readAll(dir + "/photos.gpx");
    EXPECT_TRUE(gpx.contains(R"(<wpt lat="47.5" lon="8.25">)")) << gpx.constData();
    EXPECT_TRUE(gpx.contains(R"(<wpt lat="-33" lon="-70">)")) << gpx.constData();
    EXPECT_TRUE(gpx.contains("<sym>Scenic Area</sym>"));

    // A picture without a position is said and fails the run.
    file("plain.jpg", jpeg({}));
    r = runQuorvin({"x.jpg", "plain.jpg", "-o", "some.gpx"}, dir);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(Not_Geocoded_Text("plain.jpg"))) << qPrintable(r.err);
}

// Nobody can accept the OV2 terms during a conversion: they are printed once
// as a warning, the files are read, and no acceptance is stored.
TEST_F(BinaryCommandLine, Ov2InputsAreReadWithTheTermsAsAWarning) {
    Byte_Writer w;
    w.append_u8(2);
    w.append_u32(14 + 3);
    w.append_i32(100000);
    w.append_i32(200000);
    w.append_bytes("Abc");
    w.append_u8(0);
    file("in.ov2", w.take());
    file("again.ov2", readAll(dir + "/in.ov2"));
    QString warning = OV2_Terms_Text();
    warning.replace("\r\n", "\n");

    for (const QString& stored : {QString(), QStringLiteral("I do not")}) {
        Write_Config(OV2_Terms_Setting, stored);
        QFile::remove(dir + "/out.kml");
        const RunResult r = runQuorvin({"in.ov2", "again.ov2", "-o", "out.kml"}, dir);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_EQ(r.err.count(warning), 1) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains(OV2_Aborted_Text())) << qPrintable(r.err);
        EXPECT_EQ(readAll(dir + "/out.kml").count("Abc"), 2);
        Reg_Reload_Store();
        EXPECT_EQ(Read_Config(OV2_Terms_Setting), stored);
    }

    // Once accepted (in the window), nothing is printed.
    Write_Config(OV2_Terms_Setting, OV2_Terms_Accepted);
    const RunResult r = runQuorvin({"in.ov2", "-o", "out.kml"}, dir);
    Write_Config(OV2_Terms_Setting, QString());
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
    EXPECT_TRUE(readAll(dir + "/out.kml").contains("Abc"));
}

// A GPI file written with no window: two POIs in one group named after the
// file; an empty input writes nothing and fails.
TEST_F(BinaryCommandLine, GpxToGpi) {
    file("a.gpx", kGpx);
    RunResult r = runQuorvin({"a.gpx", "-o", "a.gpi"}, dir);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QByteArray gpi = readAll(dir + "/a.gpi");
    const Gpi_Walk walked = walkGpi(gpi);
    ASSERT_EQ(walked.error, QString());
    std::vector<const Gpi_Record*> pois, groups;
    walked.root.collect(0x0002, pois);
    walked.root.collect(0x0009, groups);
    EXPECT_EQ(pois.size(), 2u);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(lstringAt(gpi, groups[0]->data), "a");
    EXPECT_EQ(lstringAt(gpi, pois[0]->data + 11), "Zurich & more");

    file("empty.gpx", "<?xml version=\"1.0\"?><gpx version=\"1.1\"></gpx>\n");
    r = runQuorvin({"empty.gpx", "-o", "e.gpi"}, dir);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(dir + "/e.gpi"));
}

// Deleted records (also ones whose length is shorter than their head) and
// zero bytes of padding are no sign of a file cut short: the run converts.
TEST_F(BinaryCommandLine, Ov2WithDeletedRecordsConverts) {
    Byte_Writer w;
    auto poiRecord = [&w](const char* name) {
        w.append_u8(2);
        w.append_u32(std::uint32_t(14 + qstrlen(name)));
        w.append_i32(100000);
        w.append_i32(200000);
        w.append_bytes(name);
        w.append_u8(0);
    };
    poiRecord("Before");
    for (std::uint32_t length : {2u, 0u, 40u}) {
        w.append_u8(length == 40 ? 100 : 0);
        w.append_u32(length);
        w.append_zeros(std::max<qint64>(0, qint64(length) - 5));
    }
    poiRecord("After");
    w.append_zeros(7);
    file("in.ov2", w.take());

    Write_Config(OV2_Terms_Setting, OV2_Terms_Accepted);
    const RunResult r = runQuorvin({"in.ov2", "-o", "out.kml"}, dir);
    Write_Config(OV2_Terms_Setting, QString());
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QByteArray kml = readAll(dir + "/out.kml");
    EXPECT_EQ(kml.count("<Placemark>"), 2) << kml.constData();
    EXPECT_TRUE(kml.contains("After"));
}

// A file whose sound start is followed by zero bytes (a crash, or a copy that
// set the size first): when the zeros follow whole records, every POI is read
// and nothing is said; when they follow a record cut in its name, the POIs of
// the whole records are read, the cut one is left out, and the run says that
// a record was cut off by the zeros.
TEST_F(BinaryCommandLine, ZeroBytesAfterARecordCutShortLeaveItOut) {
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\">\n";
    for (int k = 0; k < 40; ++k)
        gpx += "<wpt lat=\"47." + QByteArray::number(100 + k) + "\" lon=\"8.5\"><name>Stop-" +
               QByteArray::number(100 + k) + " by the road</name></wpt>\n";
    file("all.gpx", gpx + "</gpx>\n");
    Write_Config(OV2_Terms_Setting, OV2_Terms_Accepted);
    const auto restore = qScopeGuard([] { Write_Config(OV2_Terms_Setting, QString()); });
    for (const char* ext : {"ov2", "mgln"}) {
        const QString whole = QString("whole.") + ext;
        ASSERT_EQ(runQuorvin({"all.gpx", "-o", whole}, dir).exitCode, 0) << ext;
        const QByteArray bytes = readAll(dir + "/" + whole);
        // Cut in the middle of the name of "Stop-120".
        const qsizetype cut = bytes.indexOf("Stop-120") + 6;
        ASSERT_GT(cut, 6) << ext;
        const struct {
            const char* what;
            QByteArray start;
            int pois;
            QByteArray last;
            bool leftOut;
        } cases[] = {{"whole", bytes, 40, "Stop-139 by the road", false},
                     {"cut", bytes.left(cut), 20, "Stop-119 by the road", true}};
        // Counts of zeros that are no multiple of eight too, so that a scan
        // for them in words of eight bytes would end inside them.
        for (const auto& c : cases)
            for (int zeros : {4096, 4093, 4099}) {
                SCOPED_TRACE(std::string(c.what) + " " + ext + " and " + std::to_string(zeros) +
                             " zeros");
                const QString in = QString("in.") + ext;
                file(in, c.start + QByteArray(zeros, '\0'));
                QFile::remove(dir + "/out.gpx");
                const RunResult r = runQuorvin({in, "-o", "out.gpx"}, dir);
                EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
                const QByteArray out = readAll(dir + "/out.gpx");
                EXPECT_EQ(out.count("<wpt"), c.pois);
                const qsizetype name = out.lastIndexOf("<name>");
                EXPECT_EQ(out.mid(name + 6, out.indexOf("</name>", name) - name - 6), c.last);
                const QString said =
                    "1 record of " + dir + "/" + in +
                    " was left out: 1 cut off by the zero bytes that end the file.";
                EXPECT_EQ(r.err.contains(said), c.leftOut) << qPrintable(r.err);
                EXPECT_FALSE(r.err.contains("cut short")) << qPrintable(r.err);
            }
    }
}

// An OV2, MGLN or JPG file followed by 1.5 GiB of zero bytes (a sparse file,
// so it takes no room on disk) reads as the file alone, under an address-space
// limit of 1 GiB: the zeros are never read or held, and a picture is read only
// as far as its EXIF block, also one of 1.5 GiB that does not end in zeros.
TEST_F(BinaryCommandLine, ZeroBytesAfterAFileAreNeverHeld) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build reserves more address space than any limit leaves";
#endif
    const QString prlimit = findTool("prlimit");
    if (prlimit.isEmpty()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    file("all.gpx", kGpx);
    Write_Config(OV2_Terms_Setting, OV2_Terms_Accepted);
    const auto restore = qScopeGuard([] { Write_Config(OV2_Terms_Setting, QString()); });
    ASSERT_EQ(runQuorvin({"all.gpx", "-o", "sound.ov2"}, dir).exitCode, 0);
    ASSERT_EQ(runQuorvin({"all.gpx", "-o", "sound.mgln"}, dir).exitCode, 0);
    Tiff t(Byte_Order::Little);
    TiffDir ifd0;
    ifd0.entries = {Tiff::pointer(34853, 1)};
    file("sound.jpg", jpeg(exifSegment(t.build({ifd0, gpsDir(t, "N", {{47, 1}, {30, 1}, {0, 1}},
                                                             "E", {{8, 1}, {15, 1}, {0, 1}})}))));
    const QString program = copyProgramInto(dir + "/prog");
    // The last case: a picture of 1.5 GiB whose last byte is no zero, so that
    // only its EXIF block, read alone, keeps it within the limit.
    for (const char* ext : {"ov2", "mgln", "jpg", "jpg "}) {
        SCOPED_TRACE(ext);
        const QString in = QString("sound.") + QString(ext).trimmed();
        const qint64 size = QFileInfo(dir + "/" + in).size();
        const RunResult alone = runQuorvin({in, "-o", "alone.csv"}, dir);
        ASSERT_EQ(alone.exitCode, 0) << qPrintable(alone.err);
        ASSERT_TRUE(QFile::resize(dir + "/" + in, size + (qint64(3) << 29)));
        if (QByteArray(ext).endsWith(' ')) {
            QFile f(dir + "/" + in);
            ASSERT_TRUE(f.open(QIODevice::Append));
            ASSERT_EQ(f.write("\xFF\xD9", 2), 2);
        }
        const RunResult r = runProgram(
            prlimit, {"--as=" + QString::number(qint64(1) << 30), program, in, "-o", "out.csv"},
            dir);
        ASSERT_TRUE(QFile::resize(dir + "/" + in, size));
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_EQ(r.err, alone.err);
        EXPECT_EQ(readAll(dir + "/out.csv"), readAll(dir + "/alone.csv"));
    }
}

// The device formats leave out waypoints without a usable position, say so,
// and still write the others; with none left they write nothing and fail.
TEST_F(BinaryCommandLine, WaypointsWithoutAPositionAreLeftOut) {
    file("mixed.gpx", R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="47.5" lon="8.25"><name>Placed</name></wpt>
<wpt lat="95.5" lon="200"><name>Beyond</name></wpt>
<wpt lat="abc" lon="8"><name>Letters</name></wpt>
<wpt lat="8.5.3" lon="8"><name>Points</name></wpt>
</gpx>
)");
    file("none.gpx", R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="95.5" lon="200"><name>Beyond</name></wpt>
</gpx>
)");
    for (const char* out : {"m.ov2", "m.mgln", "m.gpi", "m.kml"}) {
        SCOPED_TRACE(out);
        // The output was written, so the run succeeds with its notice.
        RunResult r = runQuorvin({"mixed.gpx", "-o", out}, dir);
        EXPECT_EQ(r.exitCode, 0);
        if (QString(out).endsWith(".kml")) {
            EXPECT_TRUE(r.err.contains(left_out_without_position_text(dir + "/" + out, 3, true)))
                << qPrintable(r.err);
            continue;
        }
        EXPECT_TRUE(r.err.contains(left_out_without_position_text(dir + "/" + out, 3)))
            << qPrintable(r.err);
        const QByteArray bytes = readAll(dir + "/" + out);
        EXPECT_TRUE(bytes.contains("Placed"));
        for (const char* gone : {"Beyond", "Letters", "Points"}) EXPECT_FALSE(bytes.contains(gone));

        const QString none = QStringLiteral("n") + QString(out).mid(1);
        r = runQuorvin({"none.gpx", "-o", none}, dir);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains(No_Usable_Position_Text(dir + "/" + none, 1)))
            << qPrintable(r.err);
        EXPECT_FALSE(QFileInfo::exists(dir + "/" + none));
    }
}

// Positions signed with a "+" (the GPX schema's decimals allow it, a flight
// logger's KML holds them) are positions like any other: every format that
// needs one writes them, and they read back.
TEST_F(BinaryCommandLine, SignedPositionsReachEveryFormatAndBack) {
    file("signed.gpx", R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="+45.6" lon="+8.1"><name>Signed</name></wpt>
</gpx>
)");
    file("signed.kml", R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark><name>Signed</name>
<Point><coordinates>+008.5155383,+48.2662716</coordinates></Point></Placemark></Document></kml>
)");
    const struct {
        const char* in;
        double lat, lon;
    } inputs[] = {{"signed.gpx", 45.6, 8.1}, {"signed.kml", 48.2662716, 8.5155383}};
    for (const auto& in : inputs) {
        for (const char* ext : {"ov2", "mgln", "gpi", "kml", "csv"}) {
            SCOPED_TRACE(std::string(in.in) + " -> " + ext);
            const QString out = QStringLiteral("out.") + ext;
            RunResult r = runQuorvin({in.in, "-o", out}, dir);
            ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
            double lat = 0, lon = 0;
            if (QString(ext) == "gpi") {
                // The program writes GPI but does not read it: gpsbabel does.
                if (!haveTool("gpsbabel")) continue;
                const auto csv = runTool("gpsbabel", {"-i", "garmin_gpi", "-f", dir + "/" + out,
                                                      "-o", "unicsv,utf8", "-F", "-"});
                ASSERT_TRUE(csv.has_value());
                const auto rows = unicsvRows(*csv);
                ASSERT_EQ(rows.size(), 1) << csv->constData();
                lat = rows[0].value("Latitude").toDouble();
                lon = rows[0].value("Longitude").toDouble();
            } else {
                r = runQuorvin({out, "-o", "back.gpx"}, dir);
                ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
                QString back = dir + "/back.gpx";
                Read_GPX(back, 0);
                ASSERT_EQ(POI_Count(), 1);
                lat = leading_number(POI_Array.field(1, PoiField::Latitude));
                lon = leading_number(POI_Array.field(1, PoiField::Longitude));
            }
            // The device formats store whole hundred-thousandths of a degree.
            EXPECT_NEAR(lat, in.lat, 1e-5);
            EXPECT_NEAR(lon, in.lon, 1e-5);
        }
    }
}

} // namespace
