// OV2 files: records read from hand-made files (also damaged ones), records
// written and read back, and the files judged by gpsbabel.

#include "binary_test_support.h"

#include "document/export_by_field.h"
#include "document/poi_text.h"
#include "formats/binary/byte_buffer.h"
#include "formats/binary/ov2_file.h"
#include "mainwindow/save_dispatch.h"
#include "services/codepage.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstring>

using namespace qvn;
using namespace qvn::test;

namespace {

// Record builders for hand-made files.
QByteArray poiRecord(std::int32_t lon, std::int32_t lat, const QByteArray& text,
                     std::uint8_t type = 2) {
    Byte_Writer w;
    w.append_u8(type);
    w.append_u32(std::uint32_t(14 + text.size()));
    w.append_i32(lon);
    w.append_i32(lat);
    w.append_bytes(text);
    w.append_u8(0);
    return w.take();
}
// A type-3 record: the name, its zero byte, then tail up to the length given
// (the real length when length is 0).
QByteArray longRecord(std::int32_t lon, std::int32_t lat, const QByteArray& name,
                      const QByteArray& tail, std::uint32_t length = 0) {
    Byte_Writer w;
    w.append_u8(3);
    w.append_u32(length ? length : std::uint32_t(14 + name.size() + tail.size()));
    w.append_i32(lon);
    w.append_i32(lat);
    w.append_bytes(name);
    w.append_u8(0);
    w.append_bytes(tail);
    return w.take();
}
QByteArray areaRecord() {
    Byte_Writer w;
    w.append_u8(1);
    w.append_u32(21);
    for (std::int32_t v : {100, 200, 300, 400}) w.append_i32(v);
    return w.take();
}
QByteArray deletedRecord(std::uint8_t type, std::uint32_t length) {
    Byte_Writer w;
    w.append_u8(type);
    w.append_u32(length);
    w.append_zeros(std::max<qint64>(0, qint64(length) - 5));
    return w.take();
}

class Ov2Test : public BinaryTest {
protected:
    // Reads bytes as an OV2 file in replace mode; returns the path as left.
    QString read(const QByteArray& bytes, int mode = 0) {
        QString path = file("in.ov2", bytes);
        Read_OV2(path, mode);
        return path;
    }
    // The records of a written file: (type, length, lon, lat, text).
    struct Record {
        int type = 0;
        std::uint32_t length = 0;
        std::int32_t lon = 0, lat = 0;
        QByteArray text;
    };
    static std::vector<Record> records(const QByteArray& b) {
        std::vector<Record> out;
        const Byte_Reader in(b);
        qint64 pos = 0;
        while (pos < in.size()) {
            Record r;
            std::uint8_t t = 0;
            in.u8(pos, t);
            r.type = t;
            in.u32(pos + 1, r.length);
            in.byte2long(pos + 5, r.lon);
            in.byte2long(pos + 9, r.lat);
            r.text = in.text(pos + 13, 1000).toByteArray();
            out.push_back(r);
            if (r.length == 0) break;
            pos += r.length;
        }
        return out;
    }
};

TEST_F(Ov2Test, RecordsOfEveryKind) {
    const QByteArray cafe = poiRecord(850000, 4737000, "Cafe");
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList names;
    } cases[] = {
        {"type 2", cafe + poiRecord(-100000, 50000, "Bar"), {"Cafe", "Bar"}},
        {"an area record first",
         areaRecord() + cafe + poiRecord(-100000, 50000, "Bar"),
         {"Cafe", "Bar"}},
        {"type 3 tail",
         longRecord(1, 2, "Name", QByteArray("ab\0c", 4)) + cafe,
         {"Name ab c", "Cafe"}},
        {"type 3 without tail", longRecord(1, 2, "Name", "") + cafe, {"Name", "Cafe"}},
        {"type 3 longer than 255 bytes",
         longRecord(1, 2, "Long", QByteArray(300, 'x')) + cafe,
         {"Long " + QString(300, 'x'), "Cafe"}},
        {"deleted records skipped by their length",
         cafe + deletedRecord(0, 40) + deletedRecord(100, 300) + poiRecord(1, 2, "After"),
         {"Cafe", "After"}},
        // A length shorter than the record's own head moves on by the head.
        {"deleted records shorter than their head",
         cafe + deletedRecord(0, 2) + deletedRecord(100, 0) + poiRecord(1, 2, "After"),
         {"Cafe", "After"}},
        {"a deleted record last", cafe + deletedRecord(0, 40), {"Cafe"}},
        {"zero bytes of padding at the end", cafe + QByteArray(13, '\0'), {"Cafe"}},
        {"zero bytes too few for a head", cafe + QByteArray(3, '\0'), {"Cafe"}},
        {"other types read like type 2", cafe + poiRecord(1, 2, "Odd", 7), {"Cafe", "Odd"}},
        {"Exported by: of 16 characters is skipped",
         poiRecord(1, 2, "Exported by: abc") + cafe,
         {"Cafe"}},
        {"Exported by: of 15 characters is a POI",
         poiRecord(1, 2, "Exported by: ab") + cafe,
         {"Exported by: ab", "Cafe"}},
        {"Exported by: of 14 characters is a POI",
         poiRecord(1, 2, "Exported by: a"),
         {"Exported by: a"}},
        {"lower case is a POI", poiRecord(1, 2, "exported by: abcdef"), {"exported by: abcdef"}},
        {"texts are stored escaped",
         poiRecord(1, 2, "A<B & C's\xe9"),
         {QString::fromUtf8("A&lt;B &amp; C&apos;s\u00e9")}},
    };
    for (const Case& c : cases) {
        Reset_Document();
        io.shown.clear();
        Read_Truncated = 0;
        const QString path = read(c.bytes);
        EXPECT_FALSE(path.isEmpty()) << c.what;
        EXPECT_EQ(names(), c.names) << c.what;
        EXPECT_EQ(Read_Truncated, 0) << c.what;
        EXPECT_TRUE(io.shown.isEmpty()) << c.what << " " << qPrintable(io.lastMessage());
    }
}

TEST_F(Ov2Test, FieldsOfAReadPoi) {
    read(poiRecord(-100000, 50000, "Cafe") + poiRecord(0, -50000, "Zero"));
    ASSERT_EQ(POI_Count(), 2);
    const POI_Record r = POI_Array.get(1);
    EXPECT_EQ(r.Longitude, "-1");
    EXPECT_EQ(r.Latitude, ".5");
    EXPECT_EQ(r.Symbol, "Waypoint");
    EXPECT_EQ(r.Source_File, dir + "/in.ov2");
    EXPECT_EQ(r.Distance, -1);
    EXPECT_TRUE(r.Phone.isEmpty());
    EXPECT_TRUE(r.Elevation.isEmpty());
    EXPECT_EQ(POI_Array.get(2).Longitude, "0");
    EXPECT_EQ(POI_Array.get(2).Latitude, "-.5");
    EXPECT_EQ(Page_Top, 1);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(Ov2Test, PhoneNumbersBehindTheMark) {
    struct Case {
        QByteArray text;
        QString name, phone;
    } cases[] = {
        {"Cafe>0123456789", "Cafe", "0123456789"},
        {"Cafe>+41 44 123 45 67", "Cafe", "+41 44 123 45 67"},
        // Without a ">" the phone stays empty and the name whole.
        {"Call 0123456789 now", "Call 0123456789 now", ""},
        // No phone number: the ">" stays in the name.
        {"A>B", "A&gt;B", ""},
        // The phone follows the last ">": a name may hold ">" itself.
        {"Cafe & Bar <x>>0123456789", "Cafe &amp; Bar &lt;x&gt;", "0123456789"},
        {"A>B>0123456789", "A&gt;B", "0123456789"},
        {"Tel>0123456789>", "Tel&gt;0123456789&gt;", ""},
        // The phone is stored escaped like every other text.
        {"Shop>0123456789 & 0", "Shop", "0123456789 &amp; 0"},
    };
    for (const Case& c : cases) {
        Reset_Document();
        read(poiRecord(1, 2, c.text));
        ASSERT_EQ(POI_Count(), 1) << c.text.constData();
        EXPECT_EQ(POI_Array.field(1, PoiField::Name), c.name) << c.text.constData();
        EXPECT_EQ(POI_Array.field(1, PoiField::Phone), c.phone) << c.text.constData();
    }
}

TEST_F(Ov2Test, DamagedFilesKeepWhatWasReadAndSaySo) {
    const QByteArray cafe = poiRecord(850000, 4737000, "Cafe");
    const QByteArray bar = poiRecord(1, 2, "Bar");
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList names;
    } cases[] = {
        {"cut before the coordinates", cafe + bar.left(7), {"Cafe"}},
        {"cut inside the coordinates", cafe + bar.left(12), {"Cafe"}},
        {"cut inside the name", cafe + bar.left(15), {"Cafe", "Ba"}},
        {"an area record cut short", cafe + areaRecord().left(10), {"Cafe"}},
        // Its last byte is a zero byte of the bound it cuts: an early end,
        // nothing cut off by zeros.
        {"an area record cut after a zero byte", cafe + areaRecord().left(7), {"Cafe"}},
        {"a deleted record longer than the file", cafe + deletedRecord(0, 40).left(20), {"Cafe"}},
        {"a deleted record's length cut off", cafe + deletedRecord(0, 40).left(3), {"Cafe"}},
        // The jump to the next record is taken in 64 bits: a length near 4 GB
        // runs to the end of the file, it does not wrap around to an earlier place.
        {"a type 3 length near 4 GB",
         longRecord(1, 2, "Far", "tail", 0xFFFFFFF0u) + bar,
         {"Far tail" + QString::fromLatin1(bar).replace(QChar(0), QChar(' '))}},
    };
    for (const Case& c : cases) {
        Reset_Document();
        io.shown.clear();
        Read_Truncated = 0;
        Clear_Records_Left_Out();
        const QString path = read(c.bytes);
        EXPECT_FALSE(path.isEmpty()) << c.what;
        EXPECT_EQ(names(), c.names) << c.what;
        EXPECT_EQ(Read_Truncated, 1) << c.what;
        EXPECT_EQ(io.lastMessage(), Ended_Early_Text(path, c.names.size())) << c.what;
        EXPECT_EQ(Records_Left_Out_Count(), 0) << c.what;
        EXPECT_EQ(refreshes, 1) << c.what;
        refreshes = 0;
    }
}

TEST_F(Ov2Test, AShortTypeThreeLengthNeverMovesBack) {
    // The length says 5, less than what was read for the record: the next
    // record follows the name's zero byte.
    const QByteArray bytes =
        longRecord(1, 2, "Back", "", 5) + poiRecord(3, 4, "Next") + poiRecord(5, 6, "Last");
    read(bytes);
    EXPECT_EQ(names(), (QStringList{"Back", "Next", "Last"}));
    EXPECT_EQ(Read_Truncated, 0);
}

TEST_F(Ov2Test, FilesThatAreNoOv2ChangeNothing) {
    POI_Array.append(poi("Kept", "1", "2"));
    Page_Top = 7;
    for (const QByteArray& bytes : {QByteArray(),
                                    QByteArray("\x04"
                                               "abc"),
                                    QByteArray("\0\0\0", 3), QByteArray("<?xml version")}) {
        io.shown.clear();
        const QString path = read(bytes, 0);
        EXPECT_TRUE(path.isEmpty());
        EXPECT_EQ(io.lastMessage(), Invalid_OV2_Text());
        EXPECT_EQ(names(), QStringList{"Kept"});
        EXPECT_EQ(Page_Top, 7);
    }
    QString missing = dir + "/missing.ov2";
    Read_OV2(missing, 0);
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_EQ(io.lastMessage(), Reader_File_Not_Found_Text());
    EXPECT_EQ(names(), QStringList{"Kept"});
    // A file that cannot be opened is no invalid file: the system says why.
    const QString tooLong = dir + "/" + QString(256, 'n') + ".ov2";
    QString unreadable = tooLong;
    Read_OV2(unreadable, 0);
    EXPECT_TRUE(unreadable.isEmpty());
    EXPECT_EQ(io.lastMessage(), Reader_Cannot_Read_Text(
                                    tooLong, QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))));
    EXPECT_EQ(names(), QStringList{"Kept"});
}

TEST_F(Ov2Test, AppendsAndStopsAtAFullList) {
    POI_Array.append(poi("First", "1", "2"));
    read(poiRecord(1, 2, "Second"), 1);
    EXPECT_EQ(names(), (QStringList{"First", "Second"}));

    POI_Array.setCount(kMaxPois - 1);
    read(poiRecord(1, 2, "Fits") + poiRecord(1, 2, "No room") + poiRecord(1, 2, "None"), 1);
    EXPECT_EQ(POI_Count(), kMaxPois);
    EXPECT_EQ(POI_Array.field(kMaxPois, PoiField::Name), "Fits");
    EXPECT_EQ(Read_Truncated, 1);
    EXPECT_TRUE(io.lastMessage().startsWith("The list is full: 1 POI was read from "))
        << qPrintable(io.lastMessage());
}

// ---- Writing ----

TEST_F(Ov2Test, RecordsAsWritten) {
    const QString n130(130, 'n');
    const QString phone = "0123456789";
    struct Case {
        const char* what;
        QString name, phone, lat, lon;
        QByteArray text;
        std::int32_t latUnits, lonUnits;
    } cases[] = {
        {"plain", "Cafe", "", "52.5", "-1.25", "Cafe", 5250000, -125000},
        {"the ends of the ranges", "X", "", "-90", "180", "X", -9000000, 18000000},
        {"130 characters", n130, "", "0", "0", QByteArray(127, 'n'), 0, 0},
        {"130 characters and a phone", n130, phone, "0", "0", QByteArray(116, 'n') + ">0123456789",
         0, 0},
        {"a phone", "Cafe", phone, "0", "0", "Cafe>0123456789", 0, 0},
        // Texts are written decoded, the phone too.
        {"escaped texts", "A&amp;B &lt;x&gt;", "1 &amp; 2", "0", "0", "A&B <x>>1 & 2", 0, 0},
        // The cut counts bytes: "&amp;" is one byte, a character the code page
        // lacks (a pair of UTF-16 units) is one "?".
        {"cut after decoding", QString("&amp;").repeated(130), "", "0", "0", QByteArray(127, '&'),
         0, 0},
        {"cut of characters outside the code page", QString::fromUtf8("😀").repeated(130), "", "0",
         "0", QByteArray(127, '?'), 0, 0},
        {"code page characters", QString::fromUtf8("Café €"), "", "0", "0", "Caf\xe9 \x80", 0, 0},
        {"a letter and its combining mark", QString::fromUtf8("Mu\u0308hle"), "", "0", "0",
         "M\xfc"
         "hle",
         0, 0},
        // The phone goes behind the last ">", so it holds none itself.
        {"a \">\" in name and phone", "&lt;x&gt;", "01&gt;23", "0", "0", "<x>>01 23", 0, 0},
        // A phone too long on its own is cut too.
        {"a very long phone", "Name", QString(200, '5'), "0", "0", ">" + QByteArray(126, '5'), 0,
         0},
        {"a zero character", QString("A") + QChar(0) + "B", "", "0", "0", "A B", 0, 0},
    };
    for (const Case& c : cases) {
        Reset_Document();
        POI_Record r = poi(c.name, c.lat, c.lon);
        r.Phone = c.phone;
        POI_Array.append(r);
        const QString path = dir + "/out.ov2";
        ASSERT_TRUE(Save_OV2(path, 0)) << c.what;
        const QByteArray b = readAll(path);
        const auto recs = records(b);
        ASSERT_EQ(recs.size(), 1u) << c.what;
        EXPECT_EQ(recs[0].type, 2) << c.what;
        EXPECT_EQ(recs[0].text, c.text) << c.what;
        EXPECT_LE(recs[0].text.size(), kOv2MaxText) << c.what;
        EXPECT_EQ(recs[0].length, std::uint32_t(c.text.size() + 14)) << c.what;
        EXPECT_EQ(qint64(recs[0].length), b.size()) << c.what;
        EXPECT_EQ(recs[0].lat, c.latUnits) << c.what;
        EXPECT_EQ(recs[0].lon, c.lonUnits) << c.what;
    }
}

TEST_F(Ov2Test, WrittenFilesReadBack) {
    struct Row {
        QString name, phone, lat, lon;
    } rows[] = {
        {"Cafe &amp; Bar", "0123456789", "47.37096", "8.54123"},
        {"South &lt;west&gt;", "", "-33.86", "-151.2"},
        {"Zero", "", "0", "0"},
        {QString::fromUtf8("Caf\u00e9"), "+41 44 123 45 67", ".5", "-.5"},
    };
    for (const Row& r : rows) {
        POI_Record p = poi(r.name, r.lat, r.lon);
        p.Phone = r.phone;
        p.Source_File = "/x/a.gpx";
        POI_Array.append(p);
    }
    const QString path = dir + "/round.ov2";
    ASSERT_TRUE(Save_OV2(path, 0));
    QString back = path;
    Read_OV2(back, 0);
    ASSERT_EQ(POI_Count(), 4);
    for (long i = 1; i <= 4; ++i) {
        const Row& r = rows[i - 1];
        EXPECT_EQ(POI_Array.field(i, PoiField::Name), r.name);
        EXPECT_EQ(POI_Array.field(i, PoiField::Phone), r.phone);
        EXPECT_EQ(POI_Array.field(i, PoiField::Latitude), r.lat);
        EXPECT_EQ(POI_Array.field(i, PoiField::Longitude), r.lon);
    }
}

TEST_F(Ov2Test, NamesWithTheMarkSurviveTheirRoundTrip) {
    POI_Record p = poi("Cafe &amp; Bar &lt;x&gt;", "1", "2");
    p.Phone = "0123456789";
    POI_Array.append(p);
    POI_Array.append(poi("a&gt;b&gt;c", "1", "2"));
    const QString path = dir + "/mark.ov2";
    ASSERT_TRUE(Save_OV2(path, 0));
    QString back = path;
    Read_OV2(back, 0);
    ASSERT_EQ(POI_Count(), 2);
    EXPECT_EQ(POI_Array.field(1, PoiField::Name), "Cafe &amp; Bar &lt;x&gt;");
    EXPECT_EQ(POI_Array.field(1, PoiField::Phone), "0123456789");
    EXPECT_EQ(POI_Array.field(2, PoiField::Name), "a&gt;b&gt;c");
    EXPECT_EQ(POI_Array.field(2, PoiField::Phone), "");
}

// No POI is written at an invented place: those without a usable position
// are left out and counted once; a list of only such POIs writes nothing.
TEST_F(Ov2Test, PoisWithoutAPositionAreLeftOut) {
    const long bad = addPositionCases();
    const QString path = dir + "/placed.ov2";
    ASSERT_TRUE(Save_OV2(path, 0));
    EXPECT_EQ(io.messages(), QStringList{left_out_without_position_text(path, bad)});
    const auto recs = records(readAll(path));
    std::size_t r = 0;
    for (std::size_t k = 0; k < std::size(kPositionCases); ++k) {
        const Position_Case& c = kPositionCases[k];
        if (!c.usable) continue;
        ASSERT_LT(r, recs.size());
        EXPECT_EQ(recs[r].text, QByteArray("P") + QByteArray::number(qulonglong(k)));
        EXPECT_EQ(recs[r].lat, std::lround(QString(c.lat).trimmed().toDouble() * 100000)) << k;
        EXPECT_EQ(recs[r].lon, std::lround(QString(c.lon).trimmed().toDouble() * 100000)) << k;
        ++r;
    }
    EXPECT_EQ(r, recs.size());

    // By key: a key whose POIs all lack a position gets no file.
    Reset_Document();
    io.shown.clear();
    for (const char* key : {"A", "B", "A"}) {
        POI_Record p = poi(key, *key == 'A' ? "1" : "x", "2");
        p.Category = key;
        POI_Array.append(p);
    }
    ASSERT_TRUE(Save_OV2(dir + "/by.ov2", Export_Category));
    EXPECT_EQ(records(readAll(dir + "/by_A.ov2")).size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(dir + "/by_B.ov2"));
    // The message names the file the POI would have gone to, and that it was
    // not written.
    EXPECT_EQ(io.messages(),
              QStringList{left_out_without_position_text(dir + "/by_B.ov2 (not written)", 1)});

    // Nothing to place: refused, the old file kept.
    for (long n : {1L, 3L}) {
        Reset_Document();
        io.shown.clear();
        for (long i = 0; i < n; ++i) POI_Array.append(poi("Nowhere", "91", "0"));
        const QString old = file("old.ov2", "old");
        EXPECT_FALSE(Save_OV2(old, 0));
        EXPECT_EQ(io.messages(), QStringList{No_Usable_Position_Text(old, n)});
        EXPECT_EQ(readAll(old), QByteArray("old"));
    }
}

TEST_F(Ov2Test, ReplacesALongerFileWhole) {
    const QString path = file("over.ov2", QByteArray(5000, '\x02'));
    POI_Array.append(poi("Only", "1", "2"));
    ASSERT_TRUE(Save_OV2(path, 0));
    EXPECT_EQ(QFileInfo(path).size(), 14 + 4);
}

TEST_F(Ov2Test, AnEmptyListWritesNothingAndStaysModified) {
    const QString path = file("keep.ov2", "old");
    EXPECT_FALSE(Save_OV2(path, 0));
    EXPECT_EQ(io.lastMessage(), QStringLiteral("The list holds no POIs: nothing was saved."));
    EXPECT_EQ(readAll(path), QByteArray("old"));

    // Through the save dispatcher the list stays marked as changed (the
    // deletions that emptied it are not lost) and the file is not recorded.
    Modified_Flag = 1;
    Current_File = "/elsewhere/list.gpx";
    EXPECT_FALSE(Save_To_Path(dir + "/new.ov2", 7, 0));
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(Current_File, "/elsewhere/list.gpx");
    EXPECT_FALSE(QFileInfo::exists(dir + "/new.ov2"));
}

TEST_F(Ov2Test, ExportByCategoryWritesOneFilePerKey) {
    struct Row {
        const char* name;
        const char* category;
    } rows[] = {{"A", "Food"}, {"B", ""}, {"C", "Fuel"}, {"D", "Food"}, {"E", "Food,Fuel"}};
    for (const Row& r : rows) {
        POI_Record p = poi(r.name, "1", "2");
        p.Category = r.category;
        POI_Array.append(p);
    }
    Modified_Flag = 1;
    ASSERT_TRUE(Save_To_Path(dir + "/poi.ov2", 7, Export_Category));
    EXPECT_EQ(Modified_Flag, 0);
    struct Expect {
        const char* file;
        QList<QByteArray> texts;
    } expected[] = {{"poi_none.ov2", {"B"}},
                    {"poi_Food.ov2", {"A", "D"}},
                    {"poi_Food,Fuel.ov2", {"E"}},
                    {"poi_Fuel.ov2", {"C"}}};
    for (const Expect& e : expected) {
        QList<QByteArray> texts;
        for (const Record& r : records(readAll(dir + "/" + e.file))) texts << r.text;
        EXPECT_EQ(texts, e.texts) << e.file;
    }
    EXPECT_FALSE(QFileInfo::exists(dir + "/poi.ov2"));
}

TEST_F(Ov2Test, AFailedSaveLeavesNoPartOfAFile) {
    for (long i = 0; i < 20000; ++i) POI_Array.append(poi(QString("POI %1").arg(i), "1", "2"));
    const QString fresh = dir + "/fresh.ov2";
    const QString old = file("old.ov2", poiRecord(1, 2, "Old"));
    {
        Full_Disk full(4096);
        EXPECT_FALSE(Save_OV2(fresh, 0));
        EXPECT_EQ(io.lastMessage(), Save_Failure_Text(fresh));
        EXPECT_FALSE(Save_OV2(old, 0));
    }
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(readAll(old), poiRecord(1, 2, "Old"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"old.ov2"});
}

// ---- Judged by gpsbabel ----

struct BabelPoint {
    QString name;
    double lat = 0, lon = 0;
};

// The points gpsbabel reads from an OV2 file, by its unicsv output.
std::optional<QList<BabelPoint>> babelPoints(const QString& path) {
    int code = -1;
    const auto out =
        runTool("gpsbabel", {"-i", "tomtom", "-f", path, "-o", "unicsv", "-F", "-"}, &code);
    if (!out || code != 0) return std::nullopt;
    QList<BabelPoint> points;
    const QStringList lines =
        QString::fromUtf8(*out).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    for (qsizetype k = 1; k < lines.size(); ++k) {
        // No,Latitude,Longitude,Name with the name last and maybe quoted.
        const QStringList f = lines[k].split(',');
        if (f.size() < 4) continue;
        BabelPoint p;
        p.lat = f[1].toDouble();
        p.lon = f[2].toDouble();
        QString name = f.mid(3).join(',');
        if (name.startsWith('"') && name.endsWith('"')) name = name.mid(1, name.size() - 2);
        p.name = name.replace("\"\"", "\"");
        points << p;
    }
    return points;
}

TEST_F(Ov2Test, GpsbabelReadsWhatWeWrite) {
    if (!haveTool("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    struct Row {
        QString name;
        double lat, lon;
    } rows[] = {
        {"Plain", 47.37096, 8.54123},
        {"Ampersand &amp; quote &quot;x&quot;", -33.85678, 151.21500},
        {"Comma, and more", 0.00001, -0.00001},
        {"Far east", -89.99999, 179.99999},
        {QString::fromUtf8("Caf\u00e9 \u20ac"), 52.5, -1.25},
    };
    for (const Row& r : rows)
        POI_Array.append(
            poi(r.name, QString::number(r.lat, 'f', 5), QString::number(r.lon, 'f', 5)));
    const QString path = dir + "/babel.ov2";
    ASSERT_TRUE(Save_OV2(path, 0));
    const auto points = babelPoints(path);
    ASSERT_TRUE(points.has_value()) << "gpsbabel cannot read our file";
    ASSERT_EQ(points->size(), qsizetype(std::size(rows)));
    for (qsizetype k = 0; k < points->size(); ++k) {
        const Row& r = rows[k];
        // gpsbabel reads the text as Windows-1252 and writes UTF-8.
        QString expected = r.name;
        expected.replace("&amp;", "&").replace("&quot;", "\"");
        EXPECT_EQ(points->at(k).name, expected);
        EXPECT_NEAR(points->at(k).lat, r.lat, 1e-5);
        EXPECT_NEAR(points->at(k).lon, r.lon, 1e-5);
    }
}

TEST_F(Ov2Test, WeReadWhatGpsbabelWrites) {
    if (!haveTool("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    const QString csv = file("in.csv", "lat,lon,name\n47.37096,8.54123,Zurich\n"
                                       "-33.85678,151.215,Sydney Opera\n0.5,-0.5,Middle\n");
    const QString out = dir + "/babel.ov2";
    int code = -1;
    ASSERT_TRUE(runTool("gpsbabel", {"-i", "unicsv", "-f", csv, "-o", "tomtom", "-F", out}, &code));
    ASSERT_EQ(code, 0);
    const QByteArray bytes = readAll(out);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes.at(0), 1) << "gpsbabel wrote no area record first";
    QString path = out;
    Clear_Records_Left_Out();
    Read_OV2(path, 0);
    EXPECT_EQ(Read_Truncated, 0);
    // Its area records' blocks end with the file: nothing was cut off.
    EXPECT_EQ(Records_Left_Out_Text(path), QString());
    ASSERT_EQ(names(), (QStringList{"Zurich", "Sydney Opera", "Middle"}));
    const double expected[][2] = {{47.37096, 8.54123}, {-33.85678, 151.215}, {0.5, -0.5}};
    for (long i = 1; i <= 3; ++i) {
        // gpsbabel cuts its products toward zero, so its file may be one unit off.
        EXPECT_NEAR(POI_Array.field(i, PoiField::Latitude).toDouble(), expected[i - 1][0], 2e-5);
        EXPECT_NEAR(POI_Array.field(i, PoiField::Longitude).toDouble(), expected[i - 1][1], 2e-5);
    }
}

} // namespace

namespace {

// Every cut and every single damaged byte of a file reads without reading
// outside it and without hanging (run under the address sanitizer too).
TEST_F(Ov2Test, EveryCutAndDamagedByteReadsSafely) {
    const QByteArray good = areaRecord() + poiRecord(1, 2, "Cafe>0123456789") +
                            longRecord(3, 4, "Long", QByteArray("tail\0x", 6)) +
                            deletedRecord(0, 30) + poiRecord(5, 6, "Last");
    for (qsizetype n = 1; n <= good.size(); ++n) {
        Reset_Document();
        read(good.left(n));
        EXPECT_LE(POI_Count(), 3);
    }
    for (qsizetype k = 0; k < good.size(); ++k) {
        for (char v : {'\0', '\xff'}) {
            QByteArray bad = good;
            bad[k] = v;
            Reset_Document();
            read(bad);
            EXPECT_LE(POI_Count(), good.size() / 14);
        }
    }
}

// Records that zero bytes cut or touch, as a crash or a copy that set the size
// first leaves them: whole records before and after the zeros are read as
// they are, a record the zeros cut or overwrote is left out and counted with
// its reason, and no POI is made of zero bytes or lies out of range. Zero
// bytes that end the file are no sign of a file cut short; a record whose
// length runs past the end of a file without them is.
TEST_F(Ov2Test, RecordsThatZeroBytesCutOrTouchAreLeftOut) {
    const QByteArray first = poiRecord(850000, -5506900, "First");
    const struct {
        QByteArray bytes;
        QString name;
    } records[] = {
        {poiRecord(851000, -5505900, "Second stop"), "Second stop"},
        {longRecord(852000, -5504900, "Second", QByteArray("tail more\0", 10)),
         "Second tail more "},
        {longRecord(852000, -5504900, "Second tail", {}), "Second tail"},
    };
    const QByteArray last = poiRecord(853000, -5503900, "Last");
    const QString cutOff = "1 record of %1 was left out: 1 cut off by the zero bytes that end "
                           "the file.";
    struct Case {
        QString what;
        QByteArray bytes;
        QStringList names;
        QString leftOut; // %1: the file
        bool truncated;
        bool endedEarly = false; // and said so, as any file that ends early
    };
    std::vector<Case> cases;
    for (const auto& [record, second] : records) {
        // Cut at every byte of the record, with zeros after it.
        for (qsizetype cut = 0; cut <= record.size(); ++cut) {
            // Cut before its last zero byte, it is whole as it was.
            const bool whole = cut >= record.size() - 1;
            // Counts of zeros that are no multiple of eight.
            const int zeros = cut % 2 == 0 ? 4099 : 4093;
            cases.push_back(
                {QString("%1 cut after %2 bytes, then %3 zeros").arg(second).arg(cut).arg(zeros),
                 first + record.left(cut) + QByteArray(zeros, '\0'),
                 whole ? QStringList{"First", second} : QStringList{"First"},
                 cut == 0 || whole ? QString() : cutOff, false});
        }
    }
    // A sound file followed by any count of zero bytes.
    const QByteArray sound = first + records[1].bytes + last;
    for (int zeros = 1; zeros <= 200; ++zeros)
        cases.push_back({QString("%1 zeros after the records").arg(zeros),
                         sound + QByteArray(zeros, '\0'),
                         {"First", "Second tail more ", "Last"},
                         {},
                         false});
    // A record whose length runs past the end, and no zero byte after it:
    // the file ends early.
    {
        QByteArray longer = sound;
        const qint64 at = first.size() + records[1].bytes.size();
        Patch_Bytes(longer, at + 1, Byte_Fields().u32(std::uint32_t(last.size() + 100)).view());
        cases.push_back({"a last record longer than the file",
                         longer,
                         QStringList{"First", "Second tail more "},
                         {},
                         true,
                         true});
    }
    // A block of 4 KiB zeroed inside many records: the records it cut are left
    // out, those after it read again where they check out.
    {
        QByteArray many;
        QStringList names;
        for (int k = 0; k < 600; ++k) {
            const QByteArray name =
                QString("Stop %1 by the road").arg(k, 3, 10, QChar('0')).toLatin1();
            many += poiRecord(850000 + k, -5506900 + k, name);
            names << QString::fromLatin1(name);
        }
        const qint64 size = many.size() / 600;
        // The last: zeros from a name's last letter to a record's start, a
        // run of whole empty heads after the record it cut.
        const std::pair<qint64, qint64> blocks[] = {
            {4096, 4096}, {4096 + 3 * size + 9, 4096}, {8192 + 5, 4096}, {120 * size - 2, 4116}};
        for (const auto& [from, length] : blocks) {
            QByteArray zeroed = many;
            zeroed.replace(from, length, QByteArray(length, '\0'));
            const qint64 lost = (from + length + size - 1) / size - from / size;
            const bool startCut = from % size != 0, endCut = (from + length) % size != 0;
            QStringList kept =
                names.mid(0, from / size) + names.mid((from + length + size - 1) / size);
            const long counted = long(startCut) + long(endCut);
            cases.push_back({QString("%1 bytes zeroed from %2").arg(length).arg(from), zeroed, kept,
                             QString::number(counted) +
                                 (counted == 1 ? " record of %1 was" : " records of %1 were") +
                                 " left out: " + QString::number(counted) +
                                 " damaged by zero bytes inside the file.",
                             false});
            ASSERT_GT(lost, 100);
        }
        // Zeros inside the file with nothing after them that checks out: the
        // read stops there and the list is no clean copy of the file.
        QByteArray garbage = many.left(5 * size + 4) + QByteArray(64, '\0');
        for (int k = 0; k < 64; ++k) garbage += char(0x41 + k % 7);
        cases.push_back({"zeros and then nothing that checks out", garbage, names.mid(0, 5),
                         "2 records of %1 were left out: 2 damaged by zero bytes inside the "
                         "file.",
                         true});
        // Seven zero bytes over a record's coordinates and the start of its
        // name: the record is left out, and the read goes on by its length.
        QByteArray seven = many;
        seven.replace(10 * size + 7, 7, QByteArray(7, '\0'));
        cases.push_back({"7 zeros over a record's coordinates and name", seven,
                         names.mid(0, 10) + names.mid(11),
                         "1 record of %1 was left out: 1 damaged by zero bytes inside the file.",
                         false});
        // Seven zeros over a latitude's high byte and the start of the name:
        // the zeros are judged as any run of them, whatever the position
        // they leave.
        QByteArray high = many;
        high.replace(10 * size + 12, 7, QByteArray(7, '\0'));
        cases.push_back({"7 zeros over a latitude's high byte and a name", high,
                         names.mid(0, 10) + names.mid(11),
                         "2 records of %1 were left out: 2 damaged by zero bytes inside the file.",
                         false});
        // After 64 zeros, the remains of a record that they cut in its head,
        // holding a record that checks out alone but not with what follows
        // it; then whole records.
        QByteArray remains =
            longRecord(850000, -5506900, "Remains",
                       poiRecord(100, 200, "Fake") + QByteArray("\0\xFF\xFF\xFF\x7F", 5))
                .mid(3);
        cases.push_back(
            {"a record cut in its head after 64 zeros, then 5 whole records",
             many.left(4 * size) + QByteArray(64, '\0') + remains + many.mid(4 * size, 5 * size),
             names.mid(0, 9),
             "1 record of %1 was left out: 1 damaged by zero bytes inside the file.", false});
    }
    // Zeros that cut no record, at the end and inside.
    cases.push_back({"a record, then an empty deleted record of 5 zero bytes",
                     first + QByteArray(5, '\0') + last,
                     {"First", "Last"},
                     {},
                     false});
    cases.push_back({"a deleted record whose body is 195 zeros, last",
                     first + deletedRecord(0, 200),
                     {"First"},
                     {},
                     false});
    cases.push_back({"Alpha, 64 zeros, Bravo, 100 zeros",
                     poiRecord(850000, -5506900, "Alpha") + QByteArray(64, '\0') +
                         poiRecord(851000, -5505900, "Bravo") + QByteArray(100, '\0'),
                     {"Alpha", "Bravo"},
                     {},
                     false});
    // An area record whose block (the records its length covers) the zero
    // bytes that end the file cut, inside its own bytes or after them; and
    // one of an empty block whose last bound ends in zero bytes of its own.
    {
        const QByteArray block = records[0].bytes + last;
        QByteArray area = areaRecord();
        Patch_Bytes(area, 1, Byte_Fields().u32(std::uint32_t(21 + block.size())).view());
        for (qsizetype cut = 0; cut <= area.size() + records[0].bytes.size(); ++cut)
            cases.push_back(
                {QString("an area record's block cut after %1 bytes, then zeros").arg(cut),
                 first + (area + block).left(cut) + QByteArray(4099, '\0'),
                 cut < area.size() + records[0].bytes.size() - 1
                     ? QStringList{"First"}
                     : QStringList{"First", "Second stop"},
                 cut == 0 ? QString() : cutOff, false});
        for (const int zeros : {0, 100})
            cases.push_back({QString("an area's whole block last, then %1 zeros").arg(zeros),
                             first + area + block + QByteArray(zeros, '\0'),
                             {"First", "Second stop", "Last"},
                             {},
                             false});
        cases.push_back({"an empty block last, then zeros",
                         first + areaRecord() + QByteArray(4099, '\0'),
                         {"First"},
                         {},
                         false});
    }
    // A deleted record that still holds a record's bytes, cut inside them
    // and followed by zeros: cut off as any record. (Cut in its head, it
    // cannot be told from an empty one.)
    {
        QByteArray gone = poiRecord(851000, -5505900, "Gone for good");
        gone[0] = 0;
        for (qsizetype cut = 6; cut < gone.size() - 1; ++cut)
            cases.push_back({QString("a deleted record cut after %1 bytes, then zeros").arg(cut),
                             first + gone.left(cut) + QByteArray(4093, '\0'),
                             {"First"},
                             cutOff,
                             false});
        cases.push_back({"a whole deleted record, then zeros",
                         first + gone + QByteArray(4093, '\0'),
                         {"First"},
                         {},
                         false});
    }
    // Positions that no place on Earth has are no POIs; the ends of the
    // ranges are.
    // Zeros from inside a name over two whole records to the type of a
    // record without a name: the record they cut and the one whose remains
    // follow them are counted.
    {
        const QByteArray cut = poiRecord(850500, -5506500, "Point four");
        const QByteArray covered =
            poiRecord(850600, -5506400, "Covered one") + poiRecord(850700, -5506300, "Covered two");
        const QByteArray nameless = poiRecord(850800, -5506200, "");
        QByteArray bytes = first + cut + covered + nameless + last;
        const qint64 from = first.size() + 17;
        const qint64 to = first.size() + cut.size() + covered.size() + 1;
        bytes.replace(from, to - from, QByteArray(to - from, '\0'));
        cases.push_back({"zeros from inside a name to the type of a record without a name",
                         bytes,
                         {"First", "Last"},
                         "2 records of %1 were left out: 2 damaged by zero bytes inside the file.",
                         false});
    }
    // A record without a name, cut inside its latitude: cut off, not out
    // of range.
    cases.push_back({"a record without a name cut inside its latitude",
                     first + poiRecord(851000, -5505900, "").left(12) + QByteArray(4093, '\0'),
                     {"First"},
                     cutOff,
                     false});
    cases.push_back({"positions out of range",
                     first + poiRecord(0, 9000001, "North") + poiRecord(0, -9000001, "South") +
                         poiRecord(18000001, 100, "East") + poiRecord(-18000001, 100, "West") +
                         poiRecord(18000000, 9000000, "Corner") +
                         poiRecord(-18000000, -9000000, "Other corner") +
                         longRecord(0, 900000000, "Long", "tail") + last,
                     {"First", "Corner", "Other corner", "Last"},
                     "5 records of %1 were left out: 5 with a position out of range.",
                     false});

    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.what));
        Reset_Document();
        Clear_Records_Left_Out();
        Read_Truncated = 0;
        io.shown.clear();
        const QString path = read(c.bytes);
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(Records_Left_Out_Text(path),
                  c.leftOut.isEmpty() ? QString() : c.leftOut.arg(path));
        EXPECT_EQ(Read_Truncated, c.truncated ? 1 : 0);
        // An early end is said; zero bytes are the count's to say.
        EXPECT_EQ(io.messages(),
                  c.endedEarly ? QStringList{Ended_Early_Text(path, POI_Count())} : QStringList{});
        for (long i = 1; i <= POI_Count(); ++i) {
            EXPECT_LE(std::fabs(POI_Array.field(i, PoiField::Latitude).toDouble()), 90.0);
            EXPECT_NE(POI_Array.field(i, PoiField::Latitude).toDouble(), 0.0);
        }
    }
}

} // namespace
