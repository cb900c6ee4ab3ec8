// Large GPX files are parsed in chunks by several threads. Shrinking the
// chunks makes small documents take that road, with chunk boundaries falling
// everywhere: the result must be exactly what reading in one go gives.
#include "gpx_test_support.h"

#include <QDir>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

using namespace qvn;
using namespace qvn::test;

namespace {

// Waypoints of many shapes: every kind of element, values over several
// lines, CDATA holding lines that look like waypoint starts and ends,
// references, categories first seen far into the file.
QByteArray waypoints(int from, int to) {
    QByteArray out;
    for (int k = from; k < to; ++k) {
        const QByteArray n = QByteArray::number(k);
        out += "  <wpt lat=\"4" + n + ".5\" lon=\"-12" + n + ".25\">\n";
        out += "    <ele>" + QByteArray::number(k * 3.37, 'f', 2) + "</ele>\n";
        out +=
            "    <name>Point " + n + (k % 5 == 0 ? "@" + QByteArray::number(k) : "") + "</name>\n";
        out += "    <cmt>" + (k % 4 == 0 ? "Same " + n : "Cmt &amp; " + n) + "</cmt>\n";
        switch (k % 6) {
        case 0:
            out += "    <desc>Same " + n + "</desc>\n";
            break;
        case 1:
            out += "    <desc>First line\n  second line " + n + "\n</desc>\n";
            break;
        case 2:
            out += "    <desc><![CDATA[Looks like markup\n  </wpt>\n  <wpt lat=\"0\" "
                   "lon=\"0\">\n<name>Not a point</name>]]></desc>\n";
            break;
        case 3:
            out += "    <desc>Call 555-123-" + QByteArray::number(1000 + k) +
                   " &#0233;t&#xE9;<BR>x</desc>\n";
            break;
        default:
            break;
        }
        out += "    <link href=\"http://a.example/" + n + "\"><text>A</text></link>\n";
        out += "    <sym>Sym " + QByteArray::number(k % 3) + "</sym>\n";
        out += "    <extensions><gpxx:WaypointExtension>\n";
        out +=
            "      <gpxx:Proximity>" + QByteArray::number(k * 1.26, 'f', 2) + "</gpxx:Proximity>\n";
        out += "      <gpxx:Categories><gpxx:Category>Cat " + QByteArray::number(k / 7) +
               "</gpxx:Category><gpxx:Category>Common</gpxx:Category></gpxx:Categories>\n";
        out += "      <gpxx:Address>\n        <gpxx:StreetAddress>" + n +
               " Main St</gpxx:StreetAddress>\n        <gpxx:City>Town</gpxx:City>\n"
               "      </gpxx:Address>\n";
        if (k % 3 == 0)
            out += "      <gpxx:PhoneNumber Category=\"Phone\">555-0" + n + "</gpxx:PhoneNumber>\n";
        if (k % 8 == 0)
            out += "      <!--\n      <gpxx:BearingList><gpxx:Bearing BiDir =\"true\">\n"
                   "      <gpxx:Angle>90</gpxx:Angle><gpxx:Width>15</gpxx:Width>\n"
                   "      </gpxx:Bearing></gpxx:BearingList>\n      -->\n"
                   "      <gpxx:AlertCircleList><gpxx:Circle lat=\"1\" lon=\"2\">\n"
                   "      <gpxx:Radius>250</gpxx:Radius></gpxx:Circle></gpxx:AlertCircleList>\n";
        out += "    </gpxx:WaypointExtension></extensions>\n  </wpt>\n";
    }
    return out;
}

const QByteArray kRoute = "  <rte>\n    <name>Middle</name>\n"
                          "    <rtept lat=\"0\" lon=\"0.000\"><name>R1</name></rtept>\n"
                          "    <rtept lat=\"0\" lon=\"0.009\"><name>R2</name></rtept>\n"
                          "    <rtept lat=\"0\" lon=\"0.018\"><name>R3</name></rtept>\n"
                          "  </rte>\n  <trk>\n    <name>Track</name>\n  </trk>\n";

const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<gpx version=\"1.1\" creator=\"t\" "
                         "xmlns=\"http://www.topografix.com/GPX/1/1\" "
                         "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\n"
                         "  <metadata>\n    <name>Head</name>\n  </metadata>\n";

QByteArray rich() {
    return kHead + waypoints(0, 40) + kRoute + waypoints(40, 70) + "</gpx>\n";
}

// The same document with every line break between two tags left out.
QByteArray joined(QByteArray d) {
    d.replace(">\n  <", "><");
    d.replace(">\n    <", "><");
    return d;
}

// Waypoints whose start tags have no attributes among the others, in every
// form: each is a waypoint of its own, in chunks as in one go.
QByteArray withoutAttributes() {
    return kHead + waypoints(0, 10) + "  <wpt><name>Bare 1</name><cmt>b1</cmt></wpt>\n" +
           waypoints(10, 20) + "  <wpt/>\n" + waypoints(20, 25) +
           "  <wpt>\n    <name>Bare 2</name>\n  </wpt>t<wpt ><name>Bare 3</name></wpt>t<wpt/>\n" +
           waypoints(25, 30) + "  <wptx lat=\"1\" lon=\"2\"/>\n" + waypoints(30, 35) + "</gpx>\n";
}

class GpxParallelReadTest : public GpxTest {
protected:
    // These tests compare their documents in chunks themselves.
    GpxParallelReadTest() { checkWrittenDocuments_ = false; }
    void TearDown() override {
        GPX_Chunk_Bytes = kDefaultChunk;
        GpxTest::TearDown();
    }

    // Reads the document in one go and then in chunks of several sizes, each
    // time from the same start; every chunked read must equal the first.
    void expectSameInChunks(const QByteArray& bytes, const char* what, int mode = 0,
                            const std::function<void()>& before = {}) {
        long chunksTaken = 0;
        compareChunkedReads(bytes, what, {61, 96, 333, 1000, 4096}, &chunksTaken, mode, before);
        EXPECT_GT(POI_Count(), 0) << what;
        EXPECT_GT(chunksTaken, 0) << what << ": no chunk was parsed on its own";
    }

    // The same with the given chunk sizes, each read starting from the
    // categories "Common"; adds the chunks taken to *taken. False when a
    // chunked read differed.
    bool compareChunkedReads(const QByteArray& bytes, const std::string& what,
                             std::initializer_list<qint64> sizes, long* taken, int mode = 0,
                             const std::function<void()>& before = {}) {
        return GpxTest::compareChunkedReads(bytes, what, sizes, taken, mode, [&] {
            Category_List = QStringList{"Common"};
            if (before) before();
        });
    }

    const qint64 kDefaultChunk = GPX_Chunk_Bytes;
};

} // namespace

TEST_F(GpxParallelReadTest, ChunkedReadEqualsReadingInOneGo) {
    struct Case {
        const char* what;
        QByteArray doc;
    } cases[] = {
        {"LF", rich()},
        {"CRLF", withLineEnds(rich(), LineEnd::CRLF)},
        {"CR", QByteArray(rich()).replace('\n', '\r')},
        {"tags joined", joined(rich())},
        {"no end tag", kHead + waypoints(0, 30)},
        {"cut in a value", kHead + waypoints(0, 30) + "  <wpt lat=\"1\" lon=\"2\">\n<desc>cut"},
        {"cut in a CDATA section",
         kHead + waypoints(0, 30) + "  <wpt lat=\"1\" lon=\"2\">\n<desc><![CDATA[\n  <wpt lat="},
        {"declaration in a value", kHead + waypoints(0, 20) +
                                       "  <wpt lat=\"1\" lon=\"2\">\n<desc>a encoding=\"UTF-8\" "
                                       "b</desc>\n</wpt>\n" +
                                       waypoints(20, 30) + "</gpx>\n"},
        {"code page from the middle on",
         kHead + waypoints(0, 20) +
             "  <wpt lat=\"1\" lon=\"2\">\n<desc>encoding=\"Windows-1252\"</desc>\n</wpt>\n" +
             waypoints(20, 25) + "  <wpt lat=\"1\" lon=\"2\">\n<name>Caf\xC3\xA9</name>\n</wpt>\n" +
             waypoints(25, 30) + "</gpx>\n"},
        {"metadata between waypoints", kHead + waypoints(0, 15) +
                                           "  <metadata>\n    <name>M</name>\n  </metadata>\n" +
                                           waypoints(15, 30) + "</gpx>\n"},
        {"waypoints without attributes", withoutAttributes()},
        {"waypoints without attributes, tags joined", joined(withoutAttributes())},
    };
    for (const Case& c : cases) expectSameInChunks(c.doc, c.what);
}

// The tracks and routes a document holds are counted, for a save of the
// waypoints alone over it would lose them: the same in chunks as in one go.
TEST_F(GpxParallelReadTest, TracksAndRoutesAreCountedInChunksAsInOneGo) {
    const QByteArray track = "  <trk>\n    <name>T</name>\n    <trkseg>\n"
                             "      <trkpt lat=\"1\" lon=\"2\"><ele>3</ele></trkpt>\n"
                             "    </trkseg>\n  </trk>\n";
    const QByteArray route = "  <rte>\n    <name>R</name>\n"
                             "    <rtept lat=\"1\" lon=\"2\"><name>P</name></rtept>\n  </rte>\n";
    struct Case {
        const char* what;
        QByteArray doc;
        long tracks, routes;
        bool chunked; // enough waypoints for chunks to be parsed on their own
    } cases[] = {
        {"a track alone", kHead + track + "</gpx>\n", 1, 0, false},
        {"a route alone", kHead + route + "</gpx>\n", 0, 1, false},
        {"waypoints only", kHead + waypoints(0, 60) + "</gpx>\n", 0, 0, true},
        {"route and track amid waypoints", rich(), 1, 1, true},
        {"after the waypoints",
         kHead + waypoints(0, 60) + route + track + route + track + track + "</gpx>\n", 3, 2, true},
        {"tags joined", joined(kHead + waypoints(0, 60) + route + track + track + "</gpx>\n"), 2, 1,
         true},
        {"start tags with attributes",
         kHead + waypoints(0, 60) +
             "  <trk id=\"a\">\n  </trk>\n  <rte\n id=\"b\"></rte>\n</gpx>\n",
         1, 1, true},
        // A line that holds a reference goes another way through the reader
        // than one that holds none.
        {"start tags on lines with references",
         kHead + waypoints(0, 60) +
             "  <trk id=\"a&amp;b\">\n  </trk>\n  <rte>C &amp; D\n  </rte>\n"
             "  <rte><name>E &#38; F</name></rte>\n" +
             waypoints(60, 70) + "</gpx>\n",
         1, 2, true},
        {"values that span lines hold no tags",
         kHead + waypoints(0, 60) +
             "  <wpt lat=\"1\" lon=\"2\">\n    <desc>a\n<trk>\n<rte>\n</desc>\n  </wpt>\n" +
             waypoints(60, 70) + "</gpx>\n",
         0, 0, true},
    };
    for (const Case& c : cases) {
        long taken = 0;
        compareChunkedReads(c.doc, c.what, {61, 333, 1000, 4096}, &taken);
        EXPECT_EQ(Read_Unwritten.tracks, c.tracks) << c.what;
        EXPECT_EQ(Read_Unwritten.routes, c.routes) << c.what;
        if (c.chunked) {
            EXPECT_GT(taken, 0) << c.what << ": no chunk was parsed on its own";
        }
    }
}

TEST_F(GpxParallelReadTest, SingleByteCodePage) {
    QByteArray d = rich();
    d.replace("encoding=\"UTF-8\"", "encoding=\"Windows-1252\"");
    d.replace("Town", "Caf\xE9 \x80");
    expectSameInChunks(d, "Windows-1252");
}

TEST_F(GpxParallelReadTest, OptionsAppendingAndTheListLimit) {
    Remove_Dup_Comment = "1";
    No_Phone_Extract = "0";
    Read_Units = "Imperial/US";
    POI_Record kept;
    kept.Name = "Kept";
    expectSameInChunks(rich(), "options, appending", 1, [&] { POI_Array.append(kept); });
    expectSameInChunks(rich(), "list limit", 1, [] { POI_Array.setCount(kMaxPois - 25); });
}

TEST_F(GpxParallelReadTest, SamplesFromOtherPrograms) {
    QVN_NEED_SHARED("samples");
    const QDir samples(sharedPath("samples"));
    const QStringList names = samples.entryList({"*.gpx"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << "no GPX sample in " << samples.path().toStdString();
    for (const QString& name : names) {
        QFile sample(samples.filePath(name));
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly)) << name.toStdString();
        expectSameInChunks(sample.readAll(), qPrintable(name));
    }
}

// Damaged documents: tags cut short, stray "<" and quotes, line breaks inside
// tags. Whatever the damage, reading in chunks gives what reading in one go
// gives: a chunk whose last tag runs on past its end is no complete chunk.
TEST_F(GpxParallelReadTest, DamagedDocumentsReadAlikeInChunks) {
    const QByteArray base = kHead + waypoints(0, 24) + kRoute + waypoints(24, 32) + "</gpx>\n";
    std::mt19937 rng(20260126);
    auto below = [&](qsizetype n) { return qsizetype(rng() % quint32(std::max<qsizetype>(n, 1))); };
    // A position inside a tag most of the time, anywhere otherwise.
    auto somewhere = [&](const QByteArray& d) {
        const qsizetype at = below(d.size());
        if (rng() % 4 == 0) return at;
        const qsizetype lt = d.indexOf('<', at);
        if (lt < 0) return at;
        const qsizetype gt = d.indexOf('>', lt);
        return lt + 1 + below((gt < 0 ? d.size() : gt) - lt);
    };
    long taken = 0;
    int failed = 0;
    for (int round = 0; round < 100 && failed < 3; ++round) {
        QByteArray d = base;
        std::string what = "damaged document " + std::to_string(round) + ":";
        for (int n = 1 + int(rng() % 4); n > 0; --n) {
            const qsizetype at = somewhere(d);
            switch (rng() % 7) {
            case 0: // a tag cut short
                d.remove(at, 1 + below(24));
                what += " cut";
                break;
            case 1:
                d.insert(at, '<');
                what += " <";
                break;
            case 2:
                d.insert(at, rng() % 2 ? '"' : '\'');
                what += " quote";
                break;
            case 3:
                d.insert(at, rng() % 2 ? "\n" : "\r\n  ");
                what += " break";
                break;
            case 4: { // a position broken where its line ends
                const qsizetype lon = d.indexOf("lon=\"", at);
                const qsizetype end = lon < 0 ? -1 : d.indexOf('\n', lon);
                if (end < 0) break;
                d.replace(lon, end - lon, "lon=</x");
                what += " lon=</x";
                break;
            }
            case 5: // the rest of the document on one line
                d.replace(at, d.size() - at, QByteArray(d.mid(at)).replace('\n', ' '));
                what += " joined";
                break;
            default: { // a waypoint's start tag cut off, the rest of its waypoint lost
                const qsizetype wpt = d.indexOf("<wpt ", at);
                const qsizetype gt = wpt < 0 ? -1 : d.indexOf('>', wpt);
                const qsizetype next = gt < 0 ? -1 : d.indexOf("\n  <wpt ", gt);
                if (next < 0) break;
                const qsizetype cut = wpt + 1 + below(gt - wpt);
                d.remove(cut, next - cut);
                what += " waypoint cut";
                break;
            }
            }
        }
        what += " at " + std::to_string(d.size()) + " bytes";
        if (!compareChunkedReads(d, what, {61, 333, 1000, 4096}, &taken)) ++failed;
    }
    EXPECT_GT(taken, 0) << "no chunk was parsed on its own";
}

// The reported file: over 2 MiB (read in chunks of the usual size), lines
// that end inside a broken tag ("lon=</x"), each followed by a waypoint.
TEST_F(GpxParallelReadTest, LineEndingInsideABrokenTagBeforeAWaypoint) {
    QByteArray d = kHead;
    for (int k = 0; d.size() < (5 << 19); ++k) {
        const QByteArray n = QByteArray::number(k);
        d += "<wpt lat=\"1." + n + "\" lon=</x\n<wpt lat=\"2." + n + "\" lon=\"3." + n +
             "\"><name>P" + n + "</name></wpt>\n";
    }
    d += "</gpx>\n";
    long taken = 0;
    compareChunkedReads(d, "broken tags", {kDefaultChunk}, &taken);
    EXPECT_GT(taken, 0);
}

// A chunk starts where the line reader starts the line of a waypoint: after
// a line end and the indentation, after a tag and the blanks that follow it,
// and right at the start tag after any other text. A chunk that starts
// anywhere else never lines up with the sequential read, so each of these
// shapes must let chunks be taken; also when a chunk's bytes begin inside
// the blanks before a waypoint, where what stands before them is not known.
TEST_F(GpxParallelReadTest, ChunksStartAtEveryKindOfWaypointLine) {
    const QByteArray body = waypoints(0, 30);
    auto between = [&](const QByteArray& sep) {
        return kHead + QByteArray(body).replace("</wpt>\n  <wpt ", "</wpt>" + sep + "<wpt ") +
               "</gpx>\n";
    };
    struct Case {
        const char* what;
        QByteArray doc;
    } cases[] = {
        {"indented lines", between("\n  ")},
        {"blanks after a tag", between("  ")},
        {"text", between("t")},
        {"text and blanks", between("t \t ")},
        {"deep indentation", between("\n" + QByteArray(150, ' '))},
    };
    for (const Case& c : cases) {
        long taken = 0;
        compareChunkedReads(c.doc, c.what, {61, 97, 333, 1000}, &taken);
        EXPECT_GT(taken, 0) << c.what << ": no chunk was parsed on its own";
    }
}

// A CDATA section outside any value runs over lines that look like waypoints.
// Read in one go, their tags stay as the section holds them, untidied; a
// chunk cut inside the section would tidy them. So neither a chunk that ends
// inside a section nor one that starts inside a section the sequential read
// has open may be taken.
TEST_F(GpxParallelReadTest, CdataSectionOutsideAValueOverChunkBoundaries) {
    QByteArray inside;
    for (int k = 0; k < 12; ++k)
        inside += "  <wpt lat = \"3." + QByteArray::number(k) + "\" lon = \"4\"><name>In " +
                  QByteArray::number(k) + "</name></wpt>\n";
    const QByteArray d = kHead + waypoints(0, 10) +
                         "  <wpt lat=\"1\" lon=\"2\"><extensions><![CDATA[\n" + inside +
                         "]]></extensions></wpt>\n" + waypoints(10, 20) + "</gpx>\n";
    expectSameInChunks(d, "a section of waypoint lines");
}

// A damaged waypoint (bytes that are no UTF-8, a NUL) and a second one that
// goes on over a line that starts like a waypoint but is none ("<wpt =" is
// read as "<wpt="), then its symbol.
namespace {
QByteArray brokenWaypoints() {
    const QByteArray broken = readAll(fixturePath("gpx/broken_waypoints.gpx"));
    const qsizetype from = broken.indexOf("<wpt>");
    return broken.mid(from, broken.lastIndexOf("</gpx>") - from);
}

QByteArray amidWaypoints(const QByteArray& part) {
    return kHead + waypoints(0, 2) + part + waypoints(2, 4) + "</gpx>\n";
}
} // namespace

// Lines that look like the start of a waypoint in the file's bytes but are
// none as the document is read: a chunk cut there must not end the waypoint
// that goes on over them, whose further values are its own, nor start one. Blanks in front
// move each part over every place a chunk boundary can fall.
TEST_F(GpxParallelReadTest, WaypointThatGoesOnOverAChunkBoundary) {
    struct Case {
        const char* what;
        QByteArray part;
    } cases[] = {
        {"a start tag read as <wpt=", brokenWaypoints()},
        // Read in one go, the value ends right before the next waypoint.
        {"a start tag inside a value", "  <wpt lat=\"1\" lon=\"2\">\n    <desc>a\n  <wpt lat=\"3\" "
                                       "lon=\"4\">\nb</desc>\n"},
        // The line runs on past every byte a chunk reads ahead: only its end
        // tells that it starts no waypoint.
        {"a start tag read as <wpt= far past the bytes held",
         "  <wpt" + QByteArray(20 << 10, ' ') + "= \"1\">\n    <sym>Carried on</sym>\n"},
    };
    for (const Case& c : cases) {
        long taken = 0;
        for (int pad = 0; pad < 97; ++pad)
            compareChunkedReads(amidWaypoints(QByteArray(pad, ' ') + c.part),
                                std::string(c.what) + " after " + std::to_string(pad) + " blanks",
                                {96}, &taken);
        EXPECT_GT(taken, 0) << c.what << ": no chunk was parsed on its own";
    }
}

// Byte-level damage of every kind, in the damaged waypoints above among
// well-formed ones and in documents with routes, in every line end style and
// on one line: whatever the bytes, reading in chunks gives what reading in
// one go gives. A seeded few hundred rounds;
// QUORVIN_GPX_MUTATIONS sets another number for a longer search.
TEST_F(GpxParallelReadTest, MutatedDocumentsReadAlikeInChunks) {
    const QByteArray mixed = kHead + waypoints(0, 6) + kRoute + waypoints(6, 10) + "</gpx>\n";
    const QByteArray bases[] = {amidWaypoints(brokenWaypoints()), mixed,
                                withLineEnds(mixed, LineEnd::CRLF), joined(mixed)};
    // Pieces of markup and bytes that matter to the line reader, split at "|".
    const QList<QByteArray> pieces =
        QByteArray(
            "<wpt |<wpt>|</wpt>| |  |=|\"|'|<|>|/|\r\n|\n|\r|\t|<![CDATA[|]]>|<!--|-->|&#60;|"
            "&amp;|<BR>|\xC3|\xE9|<?xml version=\"1.0\" encoding=\"Windows-1252\"?>|<rte>|"
            "<trk>|<metadata>|</gpx>|<sym>|</sym>|<name>|</name>|<desc>")
            .split('|');
    const int rounds = qEnvironmentVariableIsSet("QUORVIN_GPX_MUTATIONS")
                           ? qEnvironmentVariableIntValue("QUORVIN_GPX_MUTATIONS")
                           : 200;
    std::mt19937 rng(4711);
    auto below = [&](qsizetype n) { return qsizetype(rng() % quint32(std::max<qsizetype>(n, 1))); };
    long taken = 0;
    int failed = 0;
    for (int round = 0; round < rounds && failed < 3; ++round) {
        QByteArray d = bases[round % std::size(bases)];
        for (int n = 1 + int(rng() % 6); n > 0; --n) {
            const qsizetype at = below(d.size());
            switch (rng() % 5) {
            case 0:
                d.insert(at, pieces[below(pieces.size())]);
                break;
            case 1:
                d.remove(at, 1 + below(12));
                break;
            case 2:
                d[at] = char(rng());
                break;
            case 3: // a piece of the document again elsewhere
                d.insert(below(d.size()), d.mid(at, 1 + below(80)));
                break;
            default:
                d.replace(at, 1, pieces[below(pieces.size())]);
                break;
            }
        }
        if (!compareChunkedReads(d, "mutation " + std::to_string(round), {61, 96}, &taken))
            ++failed;
    }
    EXPECT_GT(taken, 0) << "no chunk was parsed on its own";
}
