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
    std::string leftOut(const QString& ext, long n, const QString& reason) const {
        if (n == 0) return {};
        const QString count = QString::number(n);
        return (count + (n == 1 ? " record of " : " records of ") + dir + "/in." + ext +
                (n == 1 ? " was" : " were") + " left out: " + count + " " + reason + ".")
            .toStdString();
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
                const Read more = read(
                    ext, start + QByteArray(o % 2 == 0 ? (utf16 ? 2 : 1) : zeros, '\0') + rest);
                EXPECT_EQ(more.names,
                          stops(d, [&](int k) { return k != cut || o >= d.ends[cut]; }));
                EXPECT_EQ(more.leftOut, leftOut(ext, touched ? 1 : 0, Damaged_By_Zeros_Reason()));
                EXPECT_EQ(more.said, std::string());
            }
        }
    }
}

// A block of zeros inside the file, a short one and a page, at every offset
// around one record: the records it touches are left out, at least one counted
// with its reason; the others are read whole. GPX reads alike in chunks, the
// zeros on a chunk's edge or inside one.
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
                if (touched == 0) {
                    EXPECT_EQ(r.leftOut, std::string());
                } else {
                    EXPECT_TRUE(r.leftOut == leftOut(ext, 1, Damaged_By_Zeros_Reason()) ||
                                r.leftOut == leftOut(ext, 2, Damaged_By_Zeros_Reason()))
                        << r.leftOut;
                    // A short run inside one record is that record alone.
                    if (touched == 1) {
                        EXPECT_EQ(r.leftOut, leftOut(ext, 1, Damaged_By_Zeros_Reason()));
                    }
                }
                if (ext != "gpx") continue;
                GPX_Chunk_Bytes = 512;
                const Read chunked = read(ext, bytes);
                GPX_Chunk_Bytes = defaultChunk;
                EXPECT_GT(GPX_Chunks_Taken, 0);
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

} // namespace
