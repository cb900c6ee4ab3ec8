// GPI files: the primitives, the header records of both layouts, the POI
// records with their alerts, addresses and contacts, the groups of each
// export mode, and what a failed or refused save leaves behind. Every file
// written is taken apart by the record walker.

#include "binary_test_support.h"
#include "gpi_test_support.h"

#include "document/export_by_field.h"
#include "document/poi_text.h"
#include "formats/binary/gpi_file.h"
#include "formats/binary/gpi_media.h"
#include "formats/binary/symbol_strip.h"
#include "mainwindow/save_dispatch.h"
#include "services/transcoder.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

using namespace qvn;
using namespace qvn::test;

namespace {

QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

// The fixture writes the POI list through Save_GPI and keeps the walk of the file saved last,
// which records() then searches.
class GpiTest : public BinaryTest {
protected:
    // Saves the list, walks the file and returns its bytes.
    QByteArray save(const QString& name, int mode = 0) {
        const QString path = dir + "/" + name;
        // A failed save or a walk error is reported without stopping the test, and the bytes read
        // back are returned either way.
        EXPECT_TRUE(Save_GPI(path, mode));
        const QByteArray bytes = readAll(path);
        walk = walkGpi(bytes);
        // Compared as std::string so that a failure prints the walker's message.
        EXPECT_EQ(walk.error.toStdString(), "") << name.toStdString();
        return bytes;
    }
    // Searches the whole tree of the last walk, nested records included, in file order.
    std::vector<const Gpi_Record*> records(std::uint16_t tag) const {
        std::vector<const Gpi_Record*> out;
        walk.root.collect(tag, out);
        return out;
    }
    // The text of a group record: its localised name.
    static QByteArray groupName(const QByteArray& b, const Gpi_Record& g) {
        // A group's data begins with its name, in the same language-string form GPI_Put_LString
        // writes.
        return lstringAt(b, g.data);
    }
    Gpi_Walk walk;
};

TEST(GpiPrimitives, Coordinates) {
    struct Case {
        double degrees;
        std::int32_t value;
    };
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    // GPI_Coord scales degrees by 2^31 / 180: 1 degree is 11930464.71, written as 11930465; -45 is
    // -2^29 and 90 is 2^30. Both -180 and +180 give the lowest value, values past the range stay
    // at the ends, and NaN gives 0.
    const Case cases[] = {
        {1.0, 11930465},    {-45.0, -536870912}, {-180.0, lo}, {0.0, 0},
        {90.0, 1073741824}, {-1.0, -11930465},   {180.0, lo}, // +180 is the same meridian as -180
        {200.0, hi},        {-200.0, lo},        {1e300, hi},  {std::nan(""), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GPI_Coord(c.degrees), c.value) << c.degrees;
    Byte_Writer w;
    w.append_i32(GPI_Coord(1.0));
    w.append_i32(GPI_Coord(-45.0));
    // Little-endian bytes: 11930465 is 0x00B60B61, written 61 0B B6 00, and -2^29 is 0xE0000000,
    // written 00 00 00 E0.
    EXPECT_EQ(w.bytes(), hex("610BB600000000E0"));
}

TEST(GpiPrimitives, TimeStampBaseNameAndTexts) {
    EXPECT_EQ(GPI_Time_Stamp(QDateTime(QDate(2017, 9, 3), QTime(12, 0))), 873288000u);
    EXPECT_EQ(GPI_Time_Stamp(QDateTime(QDate(1980, 1, 1), QTime(0, 0))), 0u);

    // The base name stops at the first dot of the file name, so a second extension is dropped
    // together with the first.
    EXPECT_EQ(GPI_Base_Name("/maps/speed.cams.gpi"), "speed");
    EXPECT_EQ(GPI_Base_Name("a.gpi"), "a");
    // The platform's file name: a backslash is part of a Linux name.
    EXPECT_EQ(GPI_Base_Name("/maps/x\\y.gpi"), "x\\y");

    Byte_Writer w;
    GPI_Put_LString(w, "");
    // An empty language string: a 32-bit size of 4 covering the two language bytes and a 16-bit
    // text length of 0. With the text "A" the size is 5.
    EXPECT_EQ(w.bytes(), hex("04000000454E0000"));
    // Entities are decoded, and the accented letter becomes a single byte of the code page.
    EXPECT_EQ(GPI_Text("Caf\u00e9 &amp; Bar"), QByteArray("Caf\xe9 & Bar"));
    // The converted text is cut at 65535 bytes, the most its 16-bit length can state.
    EXPECT_EQ(GPI_Text(QString(70000, 'x')).size(), 65535);
}

TEST(GpiHeaders, BothLayouts) {
    Byte_Writer w;
    GPI_Write_Header00(w, 0x340D5140);
    // Loader layout: record 0 is an 8-byte head plus 22 bytes (GRMREC00, the stamp, four bytes and
    // the name my.gpi). Record 1 is an 8-byte head plus 12 bytes. That makes 30 + 20.
    EXPECT_EQ(w.bytes(), hex("0000000016000000") + "GRMREC00" + hex("40510D34") + hex("00000600") +
                             "my.gpi" + hex("010000000C000000") + "POI" + hex("000000") + "00" +
                             hex("E4040000"));
    EXPECT_EQ(w.size(), 30 + 20);

    Byte_Writer x;
    GPI_Write_Header01(x, "a", 0x340D5140);
    // Where-To layout: record 0 carries flags 0x0008 and a 12-byte head with size 30 and main size
    // 17. The 17 are GRMREC01 (8), the stamp (4), four more bytes and the name "a"; the 13 bytes
    // after them form one nested record.
    EXPECT_EQ(x.bytes(), hex("000008001E00000011000000") + "GRMREC01" + hex("40510D34") +
                             hex("03000100") + "a" + hex("0F000000050000000000000003"));
    GPI_Write_POI_Header01(x, "a", kGpiPartNumber);
    GPI_Write_End(x);
    const QByteArray b = x.bytes();
    // The end record is tag 0xFFFF with zero flags and zero size.
    EXPECT_TRUE(b.endsWith(hex("FFFF000000000000")));
    const Gpi_Walk walked = walkGpi(b);
    ASSERT_EQ(walked.error, QString());
    // Exactly three top-level records: file header, POI header and end record.
    ASSERT_EQ(walked.root.children.size(), 3u);
    const Gpi_Record& poiHeader = walked.root.children[1];
    EXPECT_EQ(poiHeader.flags, 0x0018);
    EXPECT_EQ(poiHeader.mainSize, 12);
    EXPECT_EQ(b.mid(poiHeader.data, 12), "POI" + hex("000000") + "01" + hex("E4041100"));
    ASSERT_EQ(poiHeader.children.size(), 1u);
    const Gpi_Record& part = poiHeader.children[0];
    EXPECT_EQ(part.tag, 0x0011);
    EXPECT_EQ(b.mid(part.data, part.end - part.data),
              hex("0204000000000300") + hex("05000000454E0100") + "a" + hex("00000000") +
                  hex("0C00") + "006-D9999-00");
}

// One POI record, byte for byte, with each kind of sub-record.
TEST(GpiPoiRecord, Bytes) {
    // Every case starts from one POI named A at latitude 1 and longitude -45, then applies the
    // case's changes.
    auto poi = [](auto&& fill) {
        POI_Record r;
        r.Name = "A";
        r.Latitude = "1";
        r.Longitude = "-45";
        fill(r);
        return r;
    };
    // The POI's main part is the two coordinates, three bytes and the name as a language string: 8
    // + 3 + 9 = 20 bytes, the main size 0x14 written below.
    const QByteArray head = hex("610BB600000000E0010001") + hex("05000000454E010041");
    // A nested tag-4 record that holds symbol 0.
    const QByteArray bitmapRef = hex("04000000020000000000");
    // Sets n bearings of 90, 180, 270 and so on into slots 1 to n.
    auto bearings = [](POI_Record& r, int n) {
        r.Bearing_Count = std::int16_t(n);
        for (int k = 1; k <= n; ++k) r.Bearings[std::size_t(k)].Angle() = QString::number(90 * k);
    };
    struct Case {
        const char* what;
        POI_Record record;
        Gpi_Poi_Style style;
        QByteArray after; // the bytes after the reference
    };
    // An alert is a tag-3 record of 12 bytes: proximity, speed, six fixed bytes and two closing
    // bytes, which read 04 10 for a proximity alert, 05 10 for a speed alert and 01 20 with a
    // sound. Speed 50 is written as 0x056D = 1389, or 50 / 3.6 * 100 rounded, with proximity 500.
    // Speed 30 gives 833 and a proximity raised to 400. Values past 16 bits stay at FFFF and
    // negatives at 0.
    const Case cases[] = {
        {"plain", poi([](POI_Record&) {}), {}, {}},
        {"proximity 250",
         poi([](POI_Record& r) { r.Proximity = "250"; }),
         {},
         hex("030000000C000000"
             "FA00"
             "0000"
             "0001"
             "000101"
             "01"
             "0410")},
        {"speed 50",
         poi([](POI_Record& r) { r.Speed = "50"; }),
         {},
         hex("030000000C000000"
             "F401"
             "6D05"
             "0001000101"
             "01"
             "0510")},
        {"speed 30: at least 400 m",
         poi([](POI_Record& r) { r.Speed = "30"; }),
         {},
         hex("030000000C000000"
             "9001"
             "4103"
             "0001000101"
             "01"
             "0510")},
        {"proximity 70000 held to the field",
         poi([](POI_Record& r) { r.Proximity = "70000"; }),
         {},
         hex("030000000C000000"
             "FFFF"
             "0000"
             "0001000101"
             "01"
             "0410")},
        {"negative proximity",
         poi([](POI_Record& r) { r.Proximity = "-5"; }),
         {},
         hex("030000000C000000"
             "0000"
             "0000"
             "0001000101"
             "01"
             "0410")},
        {"speed beyond the field",
         poi([](POI_Record& r) { r.Speed = "9999"; }),
         {},
         hex("030000000C000000"
             "FFFF"
             "FFFF"
             "0001000101"
             "01"
             "0510")},
        {"with a sound",
         poi([](POI_Record& r) { r.Proximity = "100"; }),
         {false, true},
         hex("030000000C000000"
             "6400"
             "0000"
             "0001000101"
             "01"
             "0120")},
        {"three bearings",
         poi([&](POI_Record& r) {
             // Bearings add a nested 0x1B record of 8 bytes: a count of 3, then 90, 180 and 270 as
             // 16-bit values. The alert gains flags 0x0008, a 12-byte main size field and a total
             // size of 28.
             r.Proximity = "1";
             bearings(r, 3);
         }),
         {},
         hex("030008001C0000000C000000"
             "0100"
             "0000"
             "0001000101"
             "01"
             "0410"
             "1B00000008000000"
             "0300"
             "5A00"
             "B400"
             "0E01")},
        {"circles win over bearings",
         poi([&](POI_Record& r) {
             // When circles are set they are written as a nested 0x10 record (count, both
             // coordinates and a radius of 70 for 70.5), and the bearings are not written.
             r.Proximity = "1";
             bearings(r, 2);
             r.Circle_Count = 1;
             r.Circles[1] = {"1", "-45", "70.5"};
         }),
         {},
         hex("03000800220000000C000000"
             "0100"
             "0000"
             "0001000101"
             "01"
             "0410"
             "100000000E000000"
             "0100"
             "610BB600"
             "000000E0"
             "46000000")},
        {"bearings without an alert are not written",
         poi([&](POI_Record& r) { bearings(r, 2); }),
         {},
         {}},
        {"more bearings than the record holds, angles held to the field",
         poi([&](POI_Record& r) {
             // Only five bearings are written although the count says 9. -10 stays at 0 and 70000
             // at FFFF, while 270, 360 and 450 are written unchanged, so angles are not folded
             // into one turn.
             r.Proximity = "1";
             bearings(r, 5);
             r.Bearing_Count = 9;
             r.Bearings[1].Angle() = "-10";
             r.Bearings[2].Angle() = "70000";
         }),
         {},
         hex("03000800200000000C000000"
             "0100"
             "0000"
             "0001000101"
             "01"
             "0410"
             "1B0000000C000000"
             "0500"
             "0000"
             "FFFF"
             "0E01"
             "6801"
             "C201")},
        {"comment",
         poi([](POI_Record& r) { r.Comment = "Hi &amp; bye"; }),
         {},
         hex("0A00000010000000") + hex("0C000000454E0800") + "Hi & bye"},
        {"only a post code",
         poi([](POI_Record& r) { r.PostCode = "8001"; }),
         {},
         hex("0B000800080000000200000008000400") + "8001"},
        {"address in field order",
         poi([](POI_Record& r) {
             // The address record is tag 0x0B with a 2-byte main part of field flags 0x001F. Then
             // come city, country and state as 9-byte language strings, the post code with a plain
             // 16-bit length, and the street: 2 + 27 + 3 + 9 = 41 = 0x29.
             r.Address = "S";
             r.City = "C";
             r.State = "T";
             r.Country = "K";
             r.PostCode = "P";
         }),
         {},
         hex("0B000800") + hex("2900000002000000") + hex("1F00") + hex("05000000454E0100") + "C" +
             hex("05000000454E0100") + "K" + hex("05000000454E0100") + "T" + hex("0100") + "P" +
             hex("05000000454E0100") + "S"},
        {"phone and e-mail",
         poi([](POI_Record& r) {
             // Phone and e-mail are plain strings with 16-bit lengths after the field flags
             // 0x0009: 2 + 5 + 5 = 12 bytes.
             r.Phone = "123";
             r.Email = "a@b";
         }),
         {},
         hex("0C000800") + hex("0C00000002000000") + hex("0900") + hex("0300") + "123" +
             hex("0300") + "a@b"},
        {"description",
         poi([](POI_Record& r) { r.Description = "D"; }),
         {},
         hex("0E0000000A00000001") + hex("05000000454E0100") + "D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray b;
        GPI_Write_POI(b, c.record, c.style);
        // The POI head is tag 2, flags 0x0008, a size and main size 20. The size is zero here and
        // checked on its own below, so only the bytes after the 12-byte head are compared, in hex
        // for a readable diff.
        const QByteArray expected =
            hex("02000800") + QByteArray(4, '\0') + hex("14000000") + head + bitmapRef + c.after;
        ASSERT_EQ(b.size(), expected.size()) << b.toHex().constData();
        EXPECT_EQ(b.mid(12).toHex().toStdString(), expected.mid(12).toHex().toStdString());
        // The size field counts everything after the 12-byte head.
        EXPECT_EQ(le32At(b, 4), std::uint32_t(b.size() - 12)) << "POI size";
        std::vector<Gpi_Record> walked;
        // Each record must also pass the walker on its own.
        EXPECT_EQ(walkGpiRecords(b, 0, b.size(), walked), QString());
    }

    // More circles than a POI holds: the first 20, radii held to their field.
    POI_Record many = poi([](POI_Record& r) { r.Proximity = "1"; });
    many.Circle_Count = 30;
    for (int c = 1; c <= kMaxCircles; ++c) many.Circles[std::size_t(c)] = {"1", "-45", "10"};
    many.Circles[1].Radius() = "-3";
    many.Circles[2].Radius() = "5e9";
    QByteArray m;
    GPI_Write_POI(m, many, {});
    // Offset of the alert record: the POI's 12-byte head, its main part and the symbol reference.
    const qsizetype alert = 12 + head.size() + bitmapRef.size();
    EXPECT_EQ(m.mid(alert, 12),
              hex("03000800") + hex("06010000") + hex("0C000000")); // 12 * 20 + 22
    // The circles record follows the alert's 12-byte head and its 12-byte main part.
    const qsizetype circles = alert + 24;
    EXPECT_EQ(m.mid(circles, 10), hex("10000000F20000001400")); // 20 circles
    // The first circle's radius, after the circles record's 10-byte start and the circle's two
    // 4-byte coordinates.
    EXPECT_EQ(m.mid(circles + 10 + 8, 4), hex("00000000"));
    EXPECT_EQ(m.mid(circles + 10 + 12 + 8, 4), hex("FFFFFFFF"));
    EXPECT_EQ(m.size(), circles + 10 + 12 * kMaxCircles);

    // The Where-To layout refers to category 0.
    QByteArray w;
    // The Where-To style closes with a tag-6 record that refers to category 0 where the loader
    // style has the tag-4 symbol reference.
    GPI_Write_POI(w, poi([](POI_Record&) {}), {true, false});
    EXPECT_TRUE(w.endsWith(hex("06000000020000000000")));
}

TEST_F(GpiTest, LoaderLayoutOfAWholeList) {
    POI_Array.append(poi("North &amp; East", "10.5", "20.25"));
    POI_Array.append(poi("South", "-30", "-60"));
    POI_Array.append(poi("No position", "", "x")); // left out
    const QByteArray b = save("a.gpi");
    EXPECT_TRUE(b.startsWith(hex("0000000016000000") + "GRMREC00"));
    // Offset 20 skips the 8-byte record head, GRMREC00 and the 4-byte time stamp.
    EXPECT_EQ(b.mid(20, 30), hex("00000600") + "my.gpi" + hex("010000000C000000") + "POI" +
                                 hex("000000") + "00" + hex("E4040000"));
    EXPECT_TRUE(b.endsWith(hex("FFFF000000000000")));

    const auto groups = records(0x0009);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->flags, 0x0008);
    // The only group is named after the file's base name.
    EXPECT_EQ(groupName(b, *groups[0]), "a");
    const auto areas = records(0x0008);
    ASSERT_EQ(areas.size(), 1u);
    // The box of every POI written.
    Byte_Writer box;
    box.append_i32(GPI_Coord(10.5));
    box.append_i32(GPI_Coord(20.25));
    box.append_i32(GPI_Coord(-30));
    box.append_i32(GPI_Coord(-60));
    box.append_bytes(hex("00000000010001"));
    EXPECT_EQ(b.mid(areas[0]->data, 23).toHex(), box.bytes().toHex());
    const auto pois = records(0x0002);
    ASSERT_EQ(pois.size(), 2u);
    // The name starts 11 bytes into the POI's data, after the two coordinates and three bytes,
    // with its entity decoded.
    EXPECT_EQ(lstringAt(b, pois[0]->data + 11), "North & East");
    // In this layout each POI refers to its symbol through a tag-4 record.
    for (const Gpi_Record* p : pois) EXPECT_EQ(p->find(0x0004) != nullptr, true);
    // The group's symbol: the built-in one, id 0 in this layout.
    const auto bitmaps = records(0x0005);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(b.mid(bitmaps[0]->at, bitmaps[0]->end - bitmaps[0]->at), GPI_Builtin_Symbol(0));
    // The loader layout writes no Where-To, 0x18 or category records.
    EXPECT_TRUE(records(0x0017).empty());
    EXPECT_TRUE(records(0x0018).empty());
    EXPECT_TRUE(records(0x0007).empty());
    // One message counts the single POI that was left out.
    EXPECT_EQ(io.messages(), QStringList{left_out_without_position_text(dir + "/a.gpi", 1)});
}

TEST_F(GpiTest, WhereToLayoutOfAWholeList) {
    // Setting 0 selects the Where-To layout, shown below by the 0x0008 flags on the file header.
    Emulate_POI_Loader = 0;
    POI_Array.append(poi("One", "1", "2"));
    const QByteArray b = save("a.gpi");
    // The file header: size 30, main size 17, the name "a".
    EXPECT_EQ(b.left(12), hex("000008001E00000011000000"));
    // After the 12-byte head, GRMREC01, the stamp and two bytes, the name follows as a 16-bit
    // length and its bytes at offset 26.
    EXPECT_EQ(b.mid(26, 3), hex("0100") + "a");
    const auto& top = walk.root.children;
    ASSERT_EQ(top.size(), 4u); // file header, POI header, group, end
    EXPECT_EQ(top[0].children.size(), 1u);
    EXPECT_EQ(top[1].flags, 0x0018);
    ASSERT_EQ(top[1].children.size(), 1u);
    EXPECT_TRUE(b.mid(top[1].children[0].at, top[1].children[0].end - top[1].children[0].at)
                    .endsWith("006-D9999-00"));

    const Gpi_Record& group = top[2];
    EXPECT_EQ(group.flags, 0x0018);
    EXPECT_EQ(groupName(b, group), "a");
    // The group's own data is its name and the area; then the category,
    // symbol, Where-To and 0x18 records.
    std::vector<std::uint16_t> tags;
    for (const Gpi_Record& r : group.children) tags.push_back(r.tag);
    // The group's children in order: area, category, symbol, Where-To and the 0x18 record.
    EXPECT_EQ(tags, (std::vector<std::uint16_t>{0x0008, 0x0007, 0x0005, 0x0017, 0x0018}));
    const Gpi_Record& category = group.children[1];
    // Category id 0 and the name "a" make 2 + 9 = 11 bytes of main data. A nested 10-byte
    // reference to symbol 1 brings the total to 21.
    EXPECT_EQ(b.mid(category.at, category.end - category.at),
              hex("07000800") + hex("15000000") + hex("0B000000") + hex("0000") +
                  hex("05000000454E0100") + "a" + hex("04000000020000000100"));
    EXPECT_EQ(le16At(b, group.children[2].data), 1u); // symbol id 1
    const Gpi_Record& whereTo = group.children[3];
    // One byte plus 14 of main data, then the two logos as nested records of 12224 bytes each.
    EXPECT_EQ(whereTo.mainSize, 1 + 14);
    ASSERT_EQ(whereTo.children.size(), 2u);
    for (int index = 0; index < 2; ++index) {
        const Gpi_Record& logo = whereTo.children[std::size_t(index)];
        EXPECT_EQ(logo.end - logo.at, 12224);
        EXPECT_EQ(b.mid(logo.at, logo.end - logo.at), GPI_Builtin_Logo(index));
    }
    EXPECT_EQ(b.mid(group.children[4].at, 10), hex("18000000020000000100"));
    const auto pois = records(0x0002);
    ASSERT_EQ(pois.size(), 1u);
    // In this layout POIs refer to their category through a tag-6 record.
    EXPECT_NE(pois[0]->find(0x0006), nullptr);
}

TEST_F(GpiTest, BuiltInMediaRecords) {
    const QByteArray symbol = GPI_Builtin_Symbol(1);
    // 44 bytes of record head and picture fields, 56 pixel bytes up to offset 100, then 256
    // palette entries of 4 bytes: 100 + 1024 = 1124. The size field 0x45C is 1124 less the 8-byte
    // head.
    ASSERT_EQ(symbol.size(), 1124);
    EXPECT_EQ(symbol.left(44), hex("050000005C040000"
                                   "0100"
                                   "0700"
                                   "0700"
                                   "0800"
                                   "08"
                                   "00"
                                   "0000"
                                   "38000000"
                                   "2C000000"
                                   "00010000"
                                   "FF00FF00"
                                   "01000000"
                                   "64000000"));
    // The first and last rows are full and the second is set only at both ends. The eighth byte of
    // each row is 00.
    EXPECT_EQ(symbol.mid(44, 8), hex("FFFFFFFFFFFFFF00"));
    EXPECT_EQ(symbol.mid(52, 8), hex("FF0000000000FF00"));
    EXPECT_EQ(symbol.mid(92, 8), hex("FFFFFFFFFFFFFF00"));
    // The strip's palette: black at 0, white at 255, as red, green, blue, 0.
    EXPECT_EQ(symbol.mid(100, 4), hex("00000000"));
    EXPECT_EQ(symbol.mid(100 + 4 * 255, 4), hex("FFFFFF00"));

    for (int index = 0; index < 2; ++index) {
        const QByteArray logo = GPI_Builtin_Logo(index);
        // 44 bytes of head, 8160 pixel bytes (60 rows of 136), then 4020 zero bytes, which sums to
        // 12224. The size field 0x2FB8 is that total less the 8-byte head.
        ASSERT_EQ(logo.size(), 12224);
        EXPECT_EQ(logo.left(44), hex("05000000B82F0000"
                                     "0000"
                                     "3C00"
                                     "4300"
                                     "8800"
                                     "10") +
                                     char(index) +
                                     hex("0000"
                                         "E01F0000"
                                         "2C000000"
                                         "00000000"
                                         "00000000"
                                         "00010000"
                                         "0C200000"));
        EXPECT_EQ(logo.mid(44 + 8160), QByteArray(4020, '\0'));
        int highBits = 0, distinct = 0;
        QSet<std::uint32_t> colours;
        // Each pixel is a little-endian 16-bit value whose top bit must be clear, and at least
        // three distinct values must occur.
        for (int k = 0; k < 8160; k += 2) {
            highBits += (std::uint8_t(logo[44 + k + 1]) & 0x80) != 0;
            colours.insert(le16At(logo, 44 + k));
        }
        distinct = int(colours.size());
        EXPECT_EQ(highBits, 0);
        EXPECT_GE(distinct, 3) << "a picture, not a plain field";
    }
    // The two built-in logos are different pictures.
    EXPECT_NE(GPI_Builtin_Logo_Pixels(0), GPI_Builtin_Logo_Pixels(1));
}

TEST_F(GpiTest, GroupsFollowRunsOfTheExportKey) {
    Emulate_POI_Loader = 0;
    for (const char* source : {"/a/x.gpx", "/b/x.gpx", "/a/y.gpx"}) {
        // Each POI is named after its source path, which is the export key in Export_Filename
        // mode.
        POI_Record r = poi(source, "1", "1");
        r.Source_File = source;
        POI_Array.append(r);
    }
    const QByteArray b = save("files.gpi", Export_Filename);
    const auto groups = records(0x0009);
    ASSERT_EQ(groups.size(), 3u);
    // Sorted by the whole path: /a/x, /a/y, /b/x; a key that comes back gets a group again.
    EXPECT_EQ(groupName(b, *groups[0]), "x");
    EXPECT_EQ(groupName(b, *groups[1]), "y");
    EXPECT_EQ(groupName(b, *groups[2]), "x");
    // Only the first group's Where-To record holds the logos, and only it is followed by 0x18.
    const auto whereTo = records(0x0017);
    ASSERT_EQ(whereTo.size(), 3u);
    EXPECT_EQ(whereTo[0]->children.size(), 2u);
    EXPECT_EQ(whereTo[1]->children.size(), 0u);
    EXPECT_EQ(whereTo[2]->children.size(), 0u);
    EXPECT_EQ(records(0x0018).size(), 1u);
    EXPECT_EQ(groups[0]->children.back().tag, 0x0018);
    // Every area has the box of the whole list.
    const auto areas = records(0x0008);
    ASSERT_EQ(areas.size(), 3u);
    // 23 bytes: the 16-byte box and the 7 bytes after it.
    for (const Gpi_Record* a : areas) EXPECT_EQ(b.mid(a->data, 23), b.mid(areas[0]->data, 23));
}

TEST_F(GpiTest, GroupNamesFromCleanedKeys) {
    Emulate_POI_Loader = 0;
    struct Case {
        int mode;
        const char* key;
        QByteArray groupName, categoryName;
    };
    // A comma becomes a space, so "Navaid, Red" keeps two spaces. Entities are decoded, * and ?
    // are dropped, and / becomes -.
    const Case cases[] = {
        {Export_Category, "Food,Drink", "Food Drink", "Food Drink"},
        {Export_Symbol, "Navaid, Red", "Navaid  Red", "Navaid  Red"},
        {Export_State, "A&amp;B", "A&B", "A&B"}, // named as the list shows it
        {Export_Country, "*N/S?", "N-S", "N-S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case starts from an empty list, so the file holds one POI and one group.
        POI_Array.setCount(0);
        POI_Record r = poi("p", "1", "1");
        r.Category = r.Symbol = r.State = r.Country = c.key;
        POI_Array.append(r);
        const QByteArray b = save("k.gpi", c.mode);
        const auto groups = records(0x0009);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groupName(b, *groups[0]), c.groupName);
        const auto categories = records(0x0007);
        ASSERT_EQ(categories.size(), 1u);
        // The category's name follows its 16-bit id.
        EXPECT_EQ(lstringAt(b, categories[0]->data + 2), c.categoryName);
    }
}

// The writer copies plain stored texts as they are and sends every other
// text through the filter and the code page: each POI record in the file is
// byte for byte what the record writer makes of the unpacked POI.
TEST_F(GpiTest, RecordsFromTheStoredTextsMatchTheRecordWriter) {
    // Texts that take different paths through the filter and code page: entities, a percent
    // escape, a line break, a pipe, a lone surrogate, characters outside one code page, two texts
    // longer than 65535 characters, and a tab.
    const QString texts[] = {
        "Plain text 1",
        "Caf\u00e9 &amp; Bar",
        "a%20b",
        "one&lt;br&gt;two",
        "pipe|x",
        QString(QChar(0xD800)) + "lone",
        "\u20ac and \u4e2d",
        QString(70000, 'x'),
        QString(69999, 'y') + "\u00e9\u00e9",
        "tab\there",
    };
    // Number forms the alert fields may meet: a leading space, trailing letters, an exponent,
    // empty, no digits, 80 leading zeros, Arabic-Indic digits and a plus sign.
    const QString numbers[] = {
        "12.5",         " 7",        "-0.25abc", "1e2", "", "x", QString(80, '0') + "3",
        "\u0661\u0662", "+45.000001"};
    // Positions in every form a usable one takes (others are not written).
    const QString places[] = {"12.5", " 7", "-0.25", "0", "45.000001", "-89.9", "90", ".5"};
    int n = 0;
    for (const QString& t : texts) {
        // Two POIs per text, with n running from 0 to 19. Each field takes the text a fixed step
        // further along, so most fields meet every text, and k switches City, Country, Fax and
        // Proximity on or off.
        for (int k = 0; k < 2; ++k, ++n) {
            POI_Record r = poi(t, places[n % 8], places[(n + 3) % 8]);
            r.Comment = texts[(n + 1) % 10];
            r.Description = texts[(n + 2) % 10];
            r.Address = texts[(n + 3) % 10];
            r.City = k ? texts[(n + 4) % 10] : QString();
            r.State = texts[(n + 5) % 10];
            r.Country = k ? QString() : texts[(n + 6) % 10];
            r.PostCode = texts[(n + 7) % 10];
            r.Phone = texts[(n + 8) % 10];
            r.Fax = k ? texts[(n + 9) % 10] : QString();
            r.Email = "a@b";
            r.Proximity = k ? numbers[n % 9] : QString();
            r.Speed = numbers[(n + 5) % 9];
            // Bearing counts run from 0 to 3, and every third POI gets two circles built from the
            // number forms.
            r.Bearing_Count = std::int16_t(n % 4);
            for (int b = 1; b <= r.Bearing_Count; ++b)
                r.Bearings[std::size_t(b)].Angle() = numbers[(n + b) % 9];
            r.Circle_Count = std::int16_t(n % 3 == 2 ? 2 : 0);
            for (int c = 1; c <= r.Circle_Count; ++c)
                r.Circles[std::size_t(c)] = {numbers[c], numbers[c + 1], numbers[c + 2]};
            POI_Array.append(r);
        }
    }
    POI_Array.append(poi("", "0", "0")); // every text empty but the position
    const QByteArray b = save("same.gpi");
    const auto pois = records(0x0002);
    // Every position used is usable, so no POI is left out and file order matches list order.
    ASSERT_EQ(long(pois.size()), POI_Count());
    for (long i = 1; i <= POI_Count(); ++i) {
        QByteArray expected;
        // The reference is the record writer applied to the list's own POI, and the file must hold
        // exactly those bytes.
        GPI_Write_POI(expected, POI_Array.get(i), {});
        const Gpi_Record& got = *pois[std::size_t(i - 1)];
        EXPECT_EQ(b.mid(got.at, got.end - got.at).toHex().toStdString(),
                  expected.toHex().toStdString())
            << "POI " << i;
    }
}

// Every area record holds the box of the whole list, also when the records
// that decide it are built in other slices than the area's own and the
// area's header already lies in the file.
TEST_F(GpiTest, EveryAreaHoldsTheBoxOfTheWholeList) {
    // 12000 POIs with 150-character names, so the file must pass 2 << 20 = 2,097,152 bytes.
    const long n = 12000;
    for (long i = 1; i <= n; ++i) {
        // Latitudes run from -10 to 9 and longitudes from 0 to 6, except four POIs spread over the
        // list that set the box: 80 at 5, -70.5 at 7000, 170 at 11999 and -160 at 3000.
        QString lat = QString::number(double(i % 20) - 10), lon = QString::number(double(i % 7));
        if (i == 5) lat = "80";
        if (i == 7000) lat = "-70.5";
        if (i == 11999) lon = "170";
        if (i == 3000) lon = "-160";
        POI_Record r = poi(QString(150, QChar(char16_t(u'a' + i % 26))), lat, lon);
        r.Category = QStringLiteral("Group %1").arg(i % 3);
        POI_Array.append(r);
    }
    Byte_Writer box;
    // The expected box in the written order: north, east, south, west.
    for (double v : {80.0, 170.0, -70.5, -160.0}) box.append_i32(GPI_Coord(v));
    for (int mode : {0, int(Export_Category)}) {
        SCOPED_TRACE(mode);
        const QByteArray b = save("box.gpi", mode);
        ASSERT_GT(b.size(), 2 << 20);
        const auto areas = records(0x0008);
        // Export_Category splits the list by i % 3 into three groups, each with its own area
        // record.
        ASSERT_EQ(areas.size(), mode ? 3u : 1u);
        for (const Gpi_Record* a : areas)
            EXPECT_EQ(b.mid(a->data, 16).toHex(), box.bytes().toHex());
        EXPECT_EQ(records(0x0002).size(), std::size_t(n));
    }
}

// POIs without a usable position are left out: the groups, their counts,
// boxes and category records are those of the POIs written, a group whose
// POIs all lack a position goes, and its neighbours of equal name become one.
class GpiLeftOutTest : public GpiTest {
protected:
    // Categories "A", "A(" (no position), "A*" (cleaned to "A"), then the
    // position cases in "B". Returns how many were left out.
    static long fill(long* usable) {
        for (const char* category : {"A", "A(", "A*"}) {
            // "A(" gets latitude 91, out of range, so its group goes. "A*" cleans to "A" and, with
            // "A(" gone, sits next to "A" and joins it.
            POI_Record r = poi(category, category[1] == '(' ? "91" : "1", "2");
            r.Category = category;
            POI_Array.append(r);
        }
        const long first = POI_Count() + 1;
        const long bad = addPositionCases(usable);
        // Every position case is moved into category B.
        for (long i = first; i <= POI_Count(); ++i) POI_Array.setField(i, PoiField::Category, "B");
        // The left-out count: those among the position cases plus "A(".
        return bad + 1;
    }
};

TEST_F(GpiLeftOutTest, GroupsAndBoxesOfThePoisWritten) {
    long usable = 0;
    const long bad = fill(&usable);
    Byte_Writer box;
    for (double v : {47.5, 151.2, -90.0, -180.0}) box.append_i32(GPI_Coord(v));
    // Both layouts, loader (1) first, must give the same groups and boxes.
    for (int layout : {1, 0}) {
        SCOPED_TRACE(layout);
        Emulate_POI_Loader = layout;
        io.shown.clear();
        const QByteArray b = save("placed.gpi", Export_Category);
        EXPECT_EQ(io.messages(),
                  QStringList{left_out_without_position_text(dir + "/placed.gpi", bad)});
        const auto groups = records(0x0009);
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groupName(b, *groups[0]), "A");
        EXPECT_EQ(groupName(b, *groups[1]), "B");
        const auto areas = records(0x0008);
        ASSERT_EQ(areas.size(), 2u);
        // Group A holds the POIs A and A*.
        EXPECT_EQ(areas[0]->children.size(), 2u);
        EXPECT_EQ(areas[1]->children.size(), std::size_t(usable));
        for (const Gpi_Record* a : areas)
            EXPECT_EQ(b.mid(a->data, 16).toHex(), box.bytes().toHex());
        // Category records appear only in the Where-To layout, one per group.
        EXPECT_EQ(records(0x0007).size(), layout ? 0u : 2u);
    }

    // Only one group, as in Save As.
    io.shown.clear();
    save("one.gpi", 0);
    // A single group holds every usable position case plus A and A*.
    EXPECT_EQ(records(0x0002).size(), std::size_t(usable + 2));
}

TEST_F(GpiLeftOutTest, ListsWithoutAnyPositionAreRefused) {
    for (long n : {1L, 3L}) {
        // n is 1 and then 3, and the message carries that count.
        Reset_Document();
        io.shown.clear();
        for (long i = 0; i < n; ++i) POI_Array.append(poi("Nowhere", "abc", "1"));
        const QString old = file("old.gpi", "old");
        EXPECT_FALSE(Save_GPI(old, Export_Category));
        EXPECT_EQ(io.messages(), QStringList{No_Usable_Position_Text(old, n)});
        // The file that was already there keeps its bytes.
        EXPECT_EQ(readAll(old), QByteArray("old"));
    }
}

// gpsbabel reads the loader-compatible layout (it skips the groups of the
// Where-To layout, whose flags it does not know).
TEST_F(GpiLeftOutTest, GpsbabelReadsTheFile) {
    QVN_NEED_TOOL("gpsbabel");
    long usable = 0;
    fill(&usable);
    save("babel.gpi", Export_Category);
    int code = -1;
    const auto out = runTool(
        "gpsbabel", {"-i", "garmin_gpi", "-f", dir + "/babel.gpi", "-o", "unicsv,utf8", "-F", "-"},
        &code);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(code, 0) << out->constData();
    const auto rows = unicsvRows(*out);
    // Rows come in file order. A and A* keep their own names, since the cleaning applies only to
    // the group. Then come the usable position cases as P<k>.
    QStringList expected{"A", "A*"};
    for (std::size_t k = 0; k < std::size(kPositionCases); ++k)
        if (kPositionCases[k].usable) expected << QStringLiteral("P%1").arg(k);
    ASSERT_EQ(rows.size(), expected.size()) << out->constData();
    for (qsizetype k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].value("Name"), expected[k]);
        if (k < 2) continue;
        // The index after "P" finds the position case the row came from.
        const Position_Case& c = kPositionCases[expected[k].mid(1).toInt()];
        EXPECT_NEAR(rows[k].value("Latitude").toDouble(), QString(c.lat).toDouble(), 1e-6);
        EXPECT_NEAR(rows[k].value("Longitude").toDouble(), QString(c.lon).toDouble(), 1e-6);
    }
}

// Save As and Export by reach the GPI writer through the save dispatcher;
// the list keeps its unsaved changes.
TEST_F(GpiTest, SaveAsAndExportByWriteGpi) {
    // Two Fuel POIs and one Food POI: split by category they make two groups, Food first.
    for (const char* category : {"Fuel", "Food", "Fuel"}) {
        POI_Record r = poi(category, "1", "2");
        r.Category = category;
        POI_Array.append(r);
    }
    // The filter index passed to the dispatcher for GPI.
    constexpr int kGpiFilterIndex = 14;
    for (int mode : {0, int(Export_Category)}) {
        SCOPED_TRACE(mode);
        Modified_Flag = 1;
        const QString path = dir + "/saved.gpi";
        ASSERT_TRUE(Save_To_Path(path, kGpiFilterIndex, mode));
        // Writing GPI leaves the list's unsaved flag as it was.
        EXPECT_EQ(Modified_Flag, 1);
        const QByteArray b = readAll(path);
        walk = walkGpi(b);
        ASSERT_EQ(walk.error, QString());
        const auto groups = records(0x0009);
        ASSERT_EQ(groups.size(), mode ? 2u : 1u);
        // With a single group its name comes from the file's base name, "saved".
        EXPECT_EQ(groupName(b, *groups[0]), mode ? "Food" : "saved");
        EXPECT_EQ(records(0x0002).size(), 3u);
    }
}

TEST_F(GpiTest, EmptyListIsRefused) {
    const QString path = dir + "/empty.gpi";
    EXPECT_FALSE(Save_GPI(path, 0));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(io.messages().size(), 1u);
    EXPECT_EQ(io.messages()[0], QStringLiteral("The list holds no POIs: nothing was saved."));
    // An empty path is refused as well.
    EXPECT_FALSE(Save_GPI(QString(), 0));
}

TEST_F(GpiTest, OldFileReplacedWholeAndFailuresLeaveNoPartialFile) {
    POI_Array.append(poi("x", "1", "1"));
    // A 100000-byte old file of Z bytes. If the new file were written over it in place, its tail
    // would remain.
    const QString path = file("old.gpi", QByteArray(100000, 'Z'));
    const QByteArray b = save("old.gpi");
    EXPECT_FALSE(b.contains("ZZZZ"));

    // A folder that does not exist: a message, false, nothing written.
    io.shown.clear();
    EXPECT_FALSE(Save_GPI(dir + "/missing/x.gpi", 0));
    EXPECT_FALSE(QFile::exists(dir + "/missing/x.gpi"));
    ASSERT_EQ(io.messages().size(), 1u);
    EXPECT_EQ(io.messages()[0], Save_Failure_Text(dir + "/missing/x.gpi"));

    // A full disk: the old file stays as it was and no temporary file remains.
    for (long i = 0; i < 3000; ++i) POI_Array.append(poi(QString(200, 'n'), "1", "1"));
    io.shown.clear();
    {
        Full_Disk full(64 * 1024);
        EXPECT_FALSE(Save_GPI(path, 0));
    }
    // The old file is still the one saved above, byte for byte, and the folder holds no other
    // file.
    EXPECT_EQ(readAll(path), b);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"old.gpi"});
    EXPECT_EQ(io.messages().size(), 1u);
}

TEST_F(GpiTest, BaseNameInTheCodePage) {
    Emulate_POI_Loader = 0;
    POI_Array.append(poi("x", "1", "1"));
    const QByteArray b = save(QString::fromUtf8("caf\u00e9.mine.gpi"));
    // The base name of café.mine.gpi is café: four bytes in the code page, é as one byte, at
    // offset 26.
    EXPECT_EQ(b.mid(26, 6), hex("0400") + "caf\xe9");
    const auto groups = records(0x0009);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groupName(b, *groups[0]), "caf\xe9");
}

// The record walker is proven on files written by other programs first:
// it accepts them and finds their POIs, and it refuses a size changed by one.
TEST(GpiWalker, SampleFilesAndAFault) {
    const QString samples[] = {sharedPath("samples/garmin_gpi.gpi"),
                               sharedPath("samples/gpi_ext-sample.gpi")};
    for (const QString& path : samples)
        if (!QFile::exists(path))
            GTEST_SKIP() << "no sample GPI files in ../shared: " << path.toStdString();
    for (const QString& path : samples) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray b = readAll(path);
        const Gpi_Walk w = walkGpi(b);
        ASSERT_EQ(w.error, QString());
        std::vector<const Gpi_Record*> pois;
        w.root.collect(0x0002, pois);
        EXPECT_GT(pois.size(), 3u);
        std::vector<const Gpi_Record*> groups;
        w.root.collect(0x0009, groups);
        EXPECT_GE(groups.size(), 1u);
        for (const Gpi_Record* p : pois) EXPECT_EQ(p->tag, 0x0002);

        // One POI record's size one larger: the walker says where.
        QByteArray broken = b;
        // The POI's size field sits 4 bytes into the record.
        putLe32(broken, pois[1]->at + 4, le32At(b, pois[1]->at + 4) + 1);
        EXPECT_NE(walkGpi(broken).error, QString());
        // A nested record one byte shorter leaves a gap its parent cannot fill.
        broken = b;
        putLe32(broken, pois[0]->at + 4, le32At(b, pois[0]->at + 4) - 1);
        EXPECT_NE(walkGpi(broken).error, QString());
    }
}

// gpsbabel reads the loader-compatible layout back with every field it knows.
TEST_F(GpiTest, GpsbabelReadsItBack) {
    if (!haveTool("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    // The name carries an entity and a non-ASCII letter, so it is compared in the form filter()
    // gives it.
    POI_Record a = poi("Caf\u00e9 &amp; Bar", "47.370960", "8.541230");
    a.Comment = "Open late";
    a.Proximity = "250";
    a.Address = "Main Street 1";
    a.City = "Z\u00fcrich";
    a.State = "ZH";
    a.Country = "Switzerland";
    a.PostCode = "8001";
    a.Phone = "+41 44 123 45 67";
    POI_Record b = poi("South", "-33.856780", "151.215000");
    b.Comment = "Harbour";
    b.Proximity = "1200";
    b.City = "Sydney";
    b.Phone = "02 9999";
    POI_Record c = poi("Plain", "0.5", "-0.25");
    POI_Array.append(a);
    POI_Array.append(b);
    POI_Array.append(c);
    save("babel.gpi");

    int code = -1;
    const auto out = runTool(
        "gpsbabel", {"-i", "garmin_gpi", "-f", dir + "/babel.gpi", "-o", "unicsv,utf8", "-F", "-"},
        &code);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(code, 0);
    const auto rows = unicsvRows(*out);
    ASSERT_EQ(rows.size(), 3) << out->constData();
    const POI_Record* want[] = {&a, &b, &c};
    for (std::size_t k = 0; k < 3; ++k) {
        const POI_Record& r = *want[k];
        const QMap<QString, QString>& row = rows[qsizetype(k)];
        auto value = [&](const char* column) { return row.value(QLatin1String(column)); };
        SCOPED_TRACE(r.Name.toStdString());
        EXPECT_NEAR(value("Latitude").toDouble(), r.Latitude.toDouble(), 1e-6);
        EXPECT_NEAR(value("Longitude").toDouble(), r.Longitude.toDouble(), 1e-6);
        EXPECT_EQ(value("Name").toStdString(), filter(r.Name, 15).toStdString());
        // gpsbabel shows the name where a POI has no comment.
        EXPECT_EQ(value("Description"), r.Comment.isEmpty() ? filter(r.Name, 15) : r.Comment);
        // Proximity comes back as a number. QString::number turns 250.0 back into "250" to match
        // the list's text, and an empty column is compared as an empty text.
        EXPECT_EQ(value("Proximity").isEmpty() ? QString()
                                               : QString::number(value("Proximity").toDouble()),
                  r.Proximity);
        EXPECT_EQ(value("Address").toStdString(), r.Address.toStdString());
        EXPECT_EQ(value("City").toStdString(), r.City.toStdString());
        EXPECT_EQ(value("State").toStdString(), r.State.toStdString());
        EXPECT_EQ(value("Country").toStdString(), r.Country.toStdString());
        EXPECT_EQ(value("PostalCode").toStdString(), r.PostCode.toStdString());
        EXPECT_EQ(value("Phone").toStdString(), r.Phone.toStdString());
    }
}

} // namespace
