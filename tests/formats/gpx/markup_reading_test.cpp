// Zero bytes in the markup files (GPX, KML, LOC), as a crash or a copy that
// sets the size first leaves them: a record they cut or touch is never a POI,
// the read says how many were left out and why, and the whole records before
// and after them are read as ever.
#include "gpx_test_support.h"

#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/gpx/gpx_reader.h"
#include "formats/gpx/kml_reader.h"
#include "formats/gpx/loc_reader.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

using namespace qvn;

namespace {

// A document of count records, each named "Stop k", and where each record's
// start tag begins, where its end tag ends and where its line begins.
struct Doc {
    QString ext;
    QByteArray bytes;
    QList<qsizetype> starts, ends, lines;
};

Doc document(const QString& ext, int count) {
    Doc d{ext, {}, {}, {}, {}};
    QByteArray head, tail;
    if (ext == "gpx") {
        head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\">\n";
        tail = "</gpx>\n";
    } else if (ext == "kml") {
        head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml "
               "xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
        tail = "</Document>\n</kml>\n";
    } else {
        head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<loc version=\"1.0\">\n";
        tail = "</loc>\n";
    }
    d.bytes = head;
    for (int k = 0; k < count; ++k) {
        const QByteArray n = QByteArray::number(k);
        const QByteArray lat = "47.1" + n, lon = "8.5" + n;
        QByteArray record;
        if (ext == "gpx")
            record = "<wpt lat=\"" + lat + "\" lon=\"" + lon + "\">\n    <name>Stop " + n +
                     "</name>\n    <desc>About " + n + "</desc>\n  </wpt>";
        else if (ext == "kml")
            record = "<Placemark>\n    <name>Stop " + n + "</name>\n    <Point><coordinates>" +
                     lon + "," + lat + "</coordinates></Point>\n  </Placemark>";
        else
            record = "<waypoint>\n    <name id=\"GC" + n + "\"><![CDATA[Stop " + n +
                     "]]></name>\n    <coord lat=\"" + lat + "\" lon=\"" + lon +
                     "\"/>\n  </waypoint>";
        d.lines << d.bytes.size();
        d.bytes += "  ";
        d.starts << d.bytes.size();
        d.bytes += record;
        d.ends << d.bytes.size();
        d.bytes += "\n";
    }
    d.bytes += tail;
    return d;
}

std::string stops(const Doc& d, const std::function<bool(int)>& kept) {
    QStringList names;
    for (int k = 0; k < d.starts.size(); ++k)
        if (kept(k)) names << "Stop " + QString::number(k);
    return names.join(", ").toStdString();
}

// What a read gives: the names of its POIs, its left-out line and what it said.
struct Read {
    std::string names;
    std::string leftOut;
    std::string said;
};

class MarkupZerosTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        Read_Truncated = 0;
        setUserIo(&io);
        dir = test::newTempDir();
    }
    void TearDown() override {
        setUserIo(nullptr);
        Read_Truncated = 0;
        Clear_Records_Left_Out();
        Reset_Document();
    }
    Read read(const QString& ext, const QByteArray& bytes) {
        QString path = dir + "/in." + ext;
        test::writeAll(path, bytes);
        Reset_Document();
        Clear_Records_Left_Out();
        Read_Truncated = 0;
        io.shown.clear();
        if (ext == "gpx")
            Read_GPX(path, 0);
        else if (ext == "kml")
            Read_KML(path, 0);
        else
            Read_LOC(path, 0);
        QStringList names;
        for (long i = 1; i <= POI_Count(); ++i) names << POI_Array.get(i).Name;
        return {names.join(", ").toStdString(), Records_Left_Out_Text(path).toStdString(),
                io.messages().join("\n").toStdString()};
    }
    // The same bytes read as a GPX in chunks of 512 bytes.
    Read readInChunks(const QByteArray& bytes) {
        const qint64 before = GPX_Chunk_Bytes;
        GPX_Chunk_Bytes = 512;
        const Read r = read("gpx", bytes);
        GPX_Chunk_Bytes = before;
        EXPECT_GT(GPX_Chunks_Taken, 0);
        return r;
    }
    std::string leftOut(const QString& ext, long n, const QString& reason) const {
        if (n == 0) return {};
        const QString count = QString::number(n);
        return (count + (n == 1 ? " record of " : " records of ") + dir + "/in." + ext +
                (n == 1 ? " was" : " were") + " left out: " + count + " " + reason + ".")
            .toStdString();
    }
    // The line of a read whose zero bytes inside the file were long enough
    // to hold whole records: n is the least that was lost.
    std::string atLeast(const QString& ext, long n, const QString& reason) const {
        const QString file = dir + "/in." + ext;
        if (n == 0)
            return ("Records of " + file +
                    " may have been left out: zero bytes inside the file may have covered "
                    "whole records.")
                .toStdString();
        const QString count = QString::number(n);
        return ("At least " + count + (n == 1 ? " record of " : " records of ") + file +
                (n == 1 ? " was" : " were") + " left out: " + count + " " + reason +
                "; the zero bytes may also have covered whole records.")
            .toStdString();
    }
    // The bytes of a UTF-8 document in UTF-16LE with its byte-order mark.
    static QByteArray utf16(const QByteArray& utf8) {
        QStringEncoder e(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        return e(QString::fromUtf8(utf8));
    }
    ScriptedUserIo io;
    QString dir;
};

// A record of the middle cut at every offset, in UTF-8 and in UTF-16 of
// either byte order: followed by zeros to the end (its start kept), or by
// zeros and the records after it. A record of which the zeros leave any part
// of its start tag and less than all of its end tag is left out and counted;
// the other records are read whole.
TEST_F(MarkupZerosTest, ARecordCutAtEveryOffsetIsLeftOut) {
    enum class Text { Utf8, Utf16LE, Utf16BE };
    for (const QString ext : {"gpx", "kml", "loc"}) {
        const Doc d = document(ext, 6);
        const int cut = 3;
        for (Text text : {Text::Utf8, Text::Utf16LE, Text::Utf16BE}) {
            const bool utf16 = text != Text::Utf8;
            auto encode = [&](const QByteArray& utf8, bool bom) {
                if (!utf16) return utf8;
                QStringEncoder e(
                    text == Text::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                    bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
                return QByteArray(e(QString::fromUtf8(utf8)));
            };
            // UTF-16 every third offset: the same code, twice the bytes.
            const int step = utf16 ? 3 : 1;
            for (qsizetype o = d.lines[cut]; o <= d.ends[cut] + 1; o += step) {
                SCOPED_TRACE(qPrintable(ext + (utf16 ? " UTF-16" : " UTF-8") +
                                        (text == Text::Utf16BE ? "BE" : "") + " cut at " +
                                        QString::number(o - d.starts[cut]) + " of the record"));
                // "<w" or "<P" already starts a record; a lone "<" may be
                // the document's end.
                const bool touched = o >= d.starts[cut] + 2 && o < d.ends[cut];
                const std::string whole =
                    stops(d, [&](int k) { return k < cut || (k == cut && o >= d.ends[cut]); });
                const QByteArray start = encode(d.bytes.left(o), true);
                // Zero counts that are no multiple of 8, nor of the code unit.
                const qsizetype zeros = (o % 2 == 0 ? 4093 : 4099) + (utf16 ? 1 : 0);

                const Read ended = read(ext, start + QByteArray(zeros, '\0'));
                EXPECT_EQ(ended.names, whole);
                EXPECT_EQ(ended.leftOut, leftOut(ext, touched ? 1 : 0, Cut_Off_By_Zeros_Reason()));

                const QByteArray rest = encode(d.bytes.mid(d.lines[cut + 1]), false);
                // One zero can hold no record; thousands could hold many.
                const bool few = o % 2 == 0;
                const Read more =
                    read(ext, start + QByteArray(few ? (utf16 ? 2 : 1) : zeros, '\0') + rest);
                EXPECT_EQ(more.names,
                          stops(d, [&](int k) { return k != cut || o >= d.ends[cut]; }));
                EXPECT_EQ(more.leftOut,
                          few ? leftOut(ext, touched ? 1 : 0, Damaged_By_Zeros_Reason())
                              : atLeast(ext, touched ? 1 : 0, Damaged_By_Zeros_Reason()));
                EXPECT_EQ(more.said, std::string());
            }
        }
    }
}

// A block of zeros inside the file, a short one and a page, at every offset
// around one record: the records it touches are left out; those it cuts are
// counted with their reason, the two it cuts at its ends as one when it is
// shorter than a page; the count is the least lost, as the zeros may have
// covered whole records; the others are read whole. GPX reads alike in
// chunks, the zeros on a chunk's edge or inside one.
TEST_F(MarkupZerosTest, ABlockOfZerosInsideLeavesOutWhatItTouches) {
    const qint64 defaultChunk = GPX_Chunk_Bytes;
    for (const QString ext : {"gpx", "kml", "loc"}) {
        const Doc d = document(ext, 90);
        const int at = 2;
        for (const qsizetype length : {qsizetype(40), qsizetype(4096)}) {
            for (qsizetype a = d.lines[at]; a <= d.ends[at] + 1; ++a) {
                SCOPED_TRACE(qPrintable(ext + ": " + QString::number(length) + " zeros at " +
                                        QString::number(a - d.starts[at]) + " of the record"));
                QByteArray bytes = d.bytes;
                bytes.replace(a, length, QByteArray(length, '\0'));
                auto untouched = [&](int k) { return d.ends[k] <= a || d.starts[k] >= a + length; };
                int touched = 0;
                for (int k = 0; k < d.starts.size(); ++k) touched += untouched(k) ? 0 : 1;
                GPX_Chunk_Bytes = defaultChunk;
                const Read r = read(ext, bytes);
                EXPECT_EQ(r.names, stops(d, untouched));
                EXPECT_EQ(r.said, std::string());
                // The zeros cut the record they start in when they leave more
                // than its "<", and the one they end in when text of it follows.
                auto inside = [&](qsizetype o, qsizetype from) {
                    for (int k = 0; k < d.starts.size(); ++k)
                        if (o >= d.starts[k] + from && o < d.ends[k]) return true;
                    return false;
                };
                const int front = inside(a, 2) ? 1 : 0, back = inside(a + length, 1) ? 1 : 0;
                const int counted = front + back == 2 && length < 4096 ? 1 : front + back;
                ASSERT_GT(touched, 0);
                EXPECT_EQ(r.leftOut, atLeast(ext, counted, Damaged_By_Zeros_Reason()));
                if (ext != "gpx") continue;
                const Read chunked = readInChunks(bytes);
                EXPECT_EQ(chunked.names, r.names);
                EXPECT_EQ(chunked.leftOut, r.leftOut);
                EXPECT_EQ(chunked.said, r.said);
            }
        }
    }
    GPX_Chunk_Bytes = defaultChunk;
}

// A sound document followed by zeros, also a number of them that is no
// multiple of 8, reads as the document alone, without a word; one that ends
// in half a UTF-16 character ends in no zeros.
TEST_F(MarkupZerosTest, ZerosAfterASoundDocumentAreNeverRead) {
    for (const QString ext : {"gpx", "kml", "loc"}) {
        const Doc d = document(ext, 5);
        for (const qsizetype zeros : {1, 7, 8, 4093, 4096, 4099}) {
            SCOPED_TRACE(qPrintable(ext + " and " + QString::number(zeros) + " zeros"));
            const Read r = read(ext, d.bytes + QByteArray(zeros, '\0'));
            EXPECT_EQ(r.names, stops(d, [](int) { return true; }));
            EXPECT_EQ(r.leftOut, std::string());
            EXPECT_EQ(r.said, std::string());
            EXPECT_EQ(Read_Truncated, 0);
        }
        // A UTF-16BE document cut inside the code unit of a character of its
        // last record's end tag ends in a zero byte, which is half a
        // character and no zero tail: the record is read as ever in a file
        // cut short.
        QStringEncoder e(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
        const QByteArray utf16 = e(QString::fromUtf8(d.bytes));
        const Read r = read(ext, utf16.left(2 + 2 * (d.ends.last() - 2) + 1));
        EXPECT_EQ(r.names, stops(d, [](int) { return true; }));
        EXPECT_EQ(r.leftOut, std::string());
    }
}

// A read that damage before the zeros had already ended (an end tag that
// never comes, so that a value runs on over the records after it) stays
// ended at the zeros: it keeps and says what the same file without them
// gives, and never goes on after them as if it were whole.
TEST_F(MarkupZerosTest, DamageBeforeZerosEndsTheReadAsWithoutThem) {
    struct Row {
        QString ext;
        QByteArray after;   // inserted after this text of the document...
        QByteArray damaged; // ...an element whose end tag is broken
        bool utf16 = false;
    } rows[] = {
        {"gpx", "<gpx version=\"1.1\">\n", "  <metadata>\n    <name>Stops</name>\n  '/metadata>\n"},
        {"gpx", "<gpx version=\"1.1\">\n", "  <metadata>\n    <name>Stops</name>\n  '/metadata>\n",
         true},
        {"gpx", "<name>Stop 0</name>", "\n    <cmt>Note'/cmt>"},
        {"kml", "<name>Stop 0</name>", "\n    <description>About 0'/description>"},
        {"kml", "<name>Stop 0</name>", "\n    <description>About 0'/description>", true},
        {"loc", "lon=\"8.50\"/>", "\n    <type>Geocache'/type>"},
    };
    for (const Row& row : rows) {
        const Doc d = document(row.ext, 6);
        QByteArray bytes = d.bytes;
        const qsizetype at = bytes.indexOf(row.after);
        ASSERT_GE(at, 0) << row.after.constData();
        bytes.insert(at + row.after.size(), row.damaged);
        // One zero byte inside the name of the third of six records.
        QByteArray zeroed = bytes;
        zeroed[zeroed.indexOf("Stop 2") + 2] = '\0';
        if (row.utf16) {
            bytes = utf16(bytes);
            zeroed = utf16(zeroed);
        }
        SCOPED_TRACE(qPrintable(row.ext + (row.utf16 ? " UTF-16" : "") + ": " + row.damaged));
        const Read without = read(row.ext, bytes);
        ASSERT_EQ(Read_Truncated, 1);
        const Read r = read(row.ext, zeroed);
        EXPECT_EQ(Read_Truncated, 1);
        EXPECT_EQ(r.names, without.names);
        EXPECT_EQ(r.leftOut, without.leftOut);
        EXPECT_EQ(r.said, without.said);
    }
}

// The same in GPX files other programs wrote: the end tag of the metadata
// damaged, and one zero byte in the name of any waypoint after it.
TEST_F(MarkupZerosTest, ASampleDamagedBeforeItsZerosIsRefusedAsWithoutThem) {
    QVN_NEED_SHARED("samples");
    const QDir samples(test::sharedPath("samples"));
    int tried = 0;
    for (const QString& name : samples.entryList({"*.gpx"}, QDir::Files, QDir::Name)) {
        QFile file(samples.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QByteArray bytes = file.readAll();
        const qsizetype end = bytes.indexOf("</metadata>");
        if (end < 0) continue;
        bytes[end] = '\'';
        const Read refused = read("gpx", bytes);
        ASSERT_EQ(Read_Truncated, 1) << name.toStdString();
        for (qsizetype at = bytes.indexOf("<name>", end); at >= 0;
             at = bytes.indexOf("<name>", at + 1)) {
            SCOPED_TRACE(qPrintable(name + ", a zero byte at " + QString::number(at + 7)));
            QByteArray zeroed = bytes;
            zeroed[at + 7] = '\0';
            const Read r = read("gpx", zeroed);
            EXPECT_EQ(Read_Truncated, 1);
            EXPECT_EQ(r.names, refused.names);
            EXPECT_EQ(r.leftOut, refused.leftOut);
            EXPECT_EQ(r.said, refused.said);
            ++tried;
        }
    }
    EXPECT_GT(tried, 0) << "no GPX sample with metadata in " << samples.path().toStdString();
}

// Zero bytes that cut no record but could hold whole ones are said, as is a
// run that covers records whole between the two it cuts: the count is the
// least that was lost. GPX reads alike in chunks.
TEST_F(MarkupZerosTest, ZerosThatCoverWholeRecordsAreSaid) {
    // A place in the document: the start or the end of a record, and bytes
    // from there.
    struct Place {
        int record;
        bool atEnd;
        qsizetype offset;
    };
    struct Row {
        const char* what;
        Place from, to;  // the zeros
        int first, last; // the records left out
        long counted;    // the records they cut
        bool utf16 = false;
    } rows[] = {
        {"one record from its start tag to its end tag", {20, false, 0}, {20, true, 0}, 20, 20, 0},
        {"one record, in UTF-16", {20, false, 0}, {20, true, 0}, 20, 20, 0, true},
        {"three records and the blanks around them", {18, true, 0}, {22, false, 0}, 19, 21, 0},
        {"records 20 to 24, 20 and 24 cut", {20, false, 10}, {24, false, 10}, 20, 24, 1},
        {"records 20 to 24, 20 and 24 cut, in UTF-16",
         {20, false, 10},
         {24, false, 10},
         20,
         24,
         1,
         true},
    };
    const qint64 defaultChunk = GPX_Chunk_Bytes;
    for (const QString ext : {"gpx", "kml", "loc"}) {
        const Doc d = document(ext, 40);
        for (const Row& row : rows) {
            SCOPED_TRACE(qPrintable(ext + ": " + row.what));
            auto at = [&](const Place& p) {
                return (p.atEnd ? d.ends[p.record] : d.starts[p.record]) + p.offset;
            };
            const qsizetype from = at(row.from), end = at(row.to);
            QByteArray bytes = d.bytes;
            bytes.replace(from, end - from, QByteArray(end - from, '\0'));
            if (row.utf16) bytes = utf16(bytes);
            const std::string kept = stops(d, [&](int k) { return k < row.first || k > row.last; });
            GPX_Chunk_Bytes = defaultChunk;
            const Read r = read(ext, bytes);
            EXPECT_EQ(r.names, kept);
            EXPECT_EQ(r.leftOut, atLeast(ext, row.counted, Damaged_By_Zeros_Reason()));
            EXPECT_EQ(r.said, std::string());
            EXPECT_EQ(Read_Truncated, 0);
            if (ext != "gpx" || row.utf16) continue;
            const Read chunked = readInChunks(bytes);
            EXPECT_EQ(chunked.names, r.names);
            EXPECT_EQ(chunked.leftOut, r.leftOut);
        }
    }
    GPX_Chunk_Bytes = defaultChunk;
}

// A run of zeros that cuts a record at each end counts both when it is a
// page long (4,096 bytes, or 2,048 UTF-16 code units) or more, and one when
// it is shorter: a crash zeroes whole pages, and records are shorter.
TEST_F(MarkupZerosTest, APageOfZerosCountsTheRecordsAtBothItsEnds) {
    struct Row {
        bool utf16;
        qsizetype units; // zero bytes, or zero code units of a UTF-16 file
        long counted;
    } rows[] = {
        {false, 4095, 1},
        {false, 4096, 2},
        {true, 2047, 1},
        {true, 2048, 2},
    };
    for (const QString ext : {"gpx", "kml", "loc"}) {
        const Doc d = document(ext, 90);
        for (const Row& row : rows) {
            SCOPED_TRACE(qPrintable(ext + (row.utf16 ? " UTF-16, " : " UTF-8, ") +
                                    QString::number(row.units) + " zeros"));
            // The characters the run takes in the text: a UTF-16 code unit
            // stands for one of these ASCII characters.
            const qsizetype chars = row.units;
            // It ends 10 characters into a record, and starts inside another.
            int k = 0;
            while (d.starts[k] + 10 - chars < d.starts[1] + 10) ++k;
            const qsizetype end = d.starts[k] + 10, start = end - chars;
            bool cutsOne = false;
            for (int j = 0; j < d.starts.size(); ++j)
                cutsOne = cutsOne || (start >= d.starts[j] + 2 && start < d.ends[j]);
            ASSERT_TRUE(cutsOne);
            QByteArray text = d.bytes;
            QByteArray bytes;
            if (row.utf16) {
                bytes = utf16(text);
                // Two bytes a character after the byte-order mark.
                bytes.replace(2 + 2 * start, 2 * chars, QByteArray(2 * chars, '\0'));
            } else {
                bytes = text.replace(start, chars, QByteArray(chars, '\0'));
            }
            const Read r = read(ext, bytes);
            EXPECT_EQ(r.leftOut, atLeast(ext, row.counted, Damaged_By_Zeros_Reason()));
            EXPECT_EQ(r.said, std::string());
        }
    }
}

// A GPX read in chunks gives what the read in one go gives at a zero tail
// too: the waypoint the zeros cut is left out and said, at every offset
// around one of the last waypoints.
TEST_F(MarkupZerosTest, AChunkedReadLeavesOutTheWaypointTheZeroTailCut) {
    const qint64 defaultChunk = GPX_Chunk_Bytes;
    const Doc d = document("gpx", 90);
    const int cut = 85;
    for (qsizetype o = d.lines[cut]; o <= d.ends[cut] + 1; ++o) {
        SCOPED_TRACE(
            qPrintable("cut at " + QString::number(o - d.starts[cut]) + " of the waypoint"));
        const QByteArray bytes = d.bytes.left(o) + QByteArray(4093, '\0');
        GPX_Chunk_Bytes = defaultChunk;
        const Read whole = read("gpx", bytes);
        const bool touched = o >= d.starts[cut] + 2 && o < d.ends[cut];
        EXPECT_EQ(whole.leftOut, leftOut("gpx", touched ? 1 : 0, Cut_Off_By_Zeros_Reason()));
        const Read chunked = readInChunks(bytes);
        EXPECT_EQ(chunked.names, whole.names);
        EXPECT_EQ(chunked.leftOut, whole.leftOut);
        EXPECT_EQ(chunked.said, whole.said);
    }
    GPX_Chunk_Bytes = defaultChunk;
}

} // namespace
