// The byte buffer: bounded reads in both byte orders, readers of a part of
// the buffer, the pattern search, the zero-ended texts, the writer's fields
// and patches, fields gathered on the stack, and the load and save of whole
// files.

#include "binary_test_support.h"

#include "formats/binary/byte_buffer.h"
#include "formats/binary/device_numbers.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

using namespace qvn;
using namespace qvn::test;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

TEST(ByteReader, SignedReadsOfBothWidths) {
    struct Case {
        const char* bytes;
        qint64 pos;
        bool isLong;
        Byte_Order order;
        std::int32_t value;
    } cases[] = {
        {"FFFFFFFF", 0, true, Byte_Order::Little, -1},
        {"00000080", 0, true, Byte_Order::Little, INT32_MIN},
        {"FFFFFF7F", 0, true, Byte_Order::Little, INT32_MAX},
        {"6079FEFF", 0, true, Byte_Order::Little, -100000},
        {"AA50C30000", 1, true, Byte_Order::Little, 50000},
        {"0000C350", 0, true, Byte_Order::Big, 50000},
        {"FF7F", 0, false, Byte_Order::Little, 32767},
        {"0080", 0, false, Byte_Order::Little, -32768},
        {"FFFF", 0, false, Byte_Order::Little, -1},
        {"7FFF", 0, false, Byte_Order::Big, 32767},
    };
    for (const Case& c : cases) {
        const QByteArray b = hex(c.bytes);
        const Byte_Reader in(b, c.order);
        std::int32_t v = 12345;
        const bool ok = c.isLong ? in.byte2long(c.pos, v) : in.byte2int(c.pos, v);
        EXPECT_TRUE(ok) << c.bytes;
        EXPECT_EQ(v, c.value) << c.bytes;
    }
}

TEST(ByteReader, ReadsThatWouldLeaveTheBufferFailAndChangeNothing) {
    const QByteArray b = hex("0102030405");
    const Byte_Reader in(b);
    struct Case {
        qint64 pos;
        int width;
    } cases[] = {
        {2, 4},         {4, 2},         {5, 1}, {-1, 1}, {-1, 4}, {INT64_MAX - 1, 4},
        {INT64_MIN, 2}, {1LL << 40, 4},
    };
    for (const Case& c : cases) {
        std::int32_t v = 77;
        std::uint8_t u = 77;
        bool ok = true;
        if (c.width == 4) ok = in.byte2long(c.pos, v);
        if (c.width == 2) ok = in.byte2int(c.pos, v);
        if (c.width == 1) ok = in.u8(c.pos, u);
        EXPECT_FALSE(ok) << c.pos << " width " << c.width;
        EXPECT_EQ(v, 77);
        EXPECT_EQ(u, 77);
    }
    std::int32_t v = 0;
    EXPECT_TRUE(in.byte2long(1, v)); // the last four bytes
    EXPECT_EQ(v, 0x05040302);
    QByteArrayView out;
    EXPECT_FALSE(in.bytes(3, 3, out));
    EXPECT_FALSE(in.bytes(1, -1, out));
    EXPECT_TRUE(in.bytes(5, 0, out));
}

TEST(ByteReader, DoublesInBothOrders) {
    struct Case {
        const char* bytes;
        qint64 pos;
        Byte_Order order;
        double value;
    } cases[] = {
        {"000000000000F03F", 0, Byte_Order::Little, 1.0},
        {"3FF0000000000000", 0, Byte_Order::Big, 1.0},
        {"AA7B14AE47E17A843F", 1, Byte_Order::Little, 0.01},
        {"00000000000000C0", 0, Byte_Order::Little, -2.0},
        {"0000000000000080", 0, Byte_Order::Little, -0.0},
    };
    for (const Case& c : cases) {
        const QByteArray b = hex(c.bytes);
        double v = 12345;
        EXPECT_TRUE(Byte_Reader(b, c.order).f64(c.pos, v)) << c.bytes;
        EXPECT_EQ(v, c.value) << c.bytes;
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.bytes;
    }
    const QByteArray seven = hex("00000000000000");
    double v = 3;
    EXPECT_FALSE(Byte_Reader(seven).f64(0, v));
    EXPECT_FALSE(Byte_Reader(hex("000000000000F03F")).f64(1, v));
    EXPECT_FALSE(Byte_Reader(hex("000000000000F03F")).f64(-1, v));
    EXPECT_EQ(v, 3);
}

TEST(ByteReader, APartReadsOnlyItsOwnBytes) {
    const QByteArray b = hex("0102030405060708");
    const Byte_Reader in(b, Byte_Order::Big);
    Byte_Reader part;
    ASSERT_TRUE(in.sub(2, 3, part)); // 03 04 05
    EXPECT_EQ(part.size(), 3);
    EXPECT_EQ(part.order(), Byte_Order::Big);
    std::uint16_t v = 0;
    EXPECT_TRUE(part.u16(0, v));
    EXPECT_EQ(v, 0x0304);
    EXPECT_TRUE(part.u16(1, v));
    EXPECT_EQ(v, 0x0405);
    v = 77;
    EXPECT_FALSE(part.u16(2, v)); // its last byte and the whole buffer's next one
    EXPECT_EQ(v, 77);
    std::uint8_t u = 0;
    EXPECT_FALSE(part.u8(-1, u));
    // A part of a part, and the empty part at the end.
    Byte_Reader inner;
    ASSERT_TRUE(part.sub(1, 2, inner));
    EXPECT_TRUE(inner.u16(0, v));
    EXPECT_EQ(v, 0x0405);
    EXPECT_FALSE(part.sub(2, 2, inner));
    EXPECT_EQ(inner.size(), 2); // left as it was
    EXPECT_TRUE(in.sub(8, 0, inner));
    EXPECT_EQ(inner.size(), 0);
    struct Case {
        qint64 pos, count;
    } outside[] = {{7, 2}, {9, 0}, {-1, 2}, {0, -1}, {INT64_MAX, 1}, {1, INT64_MAX}};
    for (const Case& c : outside) {
        part = Byte_Reader();
        EXPECT_FALSE(in.sub(c.pos, c.count, part)) << c.pos << " " << c.count;
        EXPECT_EQ(part.size(), 0);
    }
}

TEST(ByteReader, FindBytesTriesStartToOnePastTheLimit) {
    //                   0 1 2 3 4 5 6 7 8 9
    const QByteArray b("xxABxxABab");
    const Byte_Reader in(b);
    struct Case {
        qint64 start, limit;
        const char* pattern;
        qint64 found;
    } cases[] = {
        {2, 1, "AB", 2},                        // limit = start - 1: the start is still tried
        {3, 2, "AB", -1},                       // ... once
        {0, 1, "AB", 2},                        // a match at limit + 1
        {0, 0, "AB", -1},                       // none at limit + 2
        {0, 100, "AB", 2},                      // two matches: the lower
        {3, 100, "AB", 6},  {0, 100, "ab", 8},  // letters differ by case
        {0, 100, "aB", -1}, {9, 100, "ab", -1}, // would run past the end
        {0, 100, "b", 9},   {-5, 100, "xx", 0}, // a match at 0 is told from none
        {50, 100, "x", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(in.find_bytes(c.start, c.limit, c.pattern), c.found)
            << c.start << ".." << c.limit << " " << c.pattern;
    const QByteArray zeros("\x01\0\0\0\0\0\0\x02", 8);
    EXPECT_EQ(Byte_Reader(zeros).find_bytes(0, 100, QByteArrayView("\0\0\0\0\0\0", 6)), 1);
    EXPECT_EQ(Byte_Reader(zeros).find_bytes(2, 100, QByteArrayView("\0\0\0\0\0\0", 6)), -1);
}

TEST(ByteReader, TextsStopAtZeroTheLimitOrTheEnd) {
    const QByteArray b("abc\0defgh", 9);
    const Byte_Reader in(b);
    struct Case {
        qint64 pos, max;
        const char* text;
        bool terminated;
    } cases[] = {
        {0, 36, "abc", true}, {0, 2, "ab", false}, {4, 36, "defgh", false},
        {3, 36, "", true},    {9, 36, "", false},  {-1, 36, "", false},
    };
    for (const Case& c : cases) {
        bool terminated = !c.terminated;
        EXPECT_EQ(in.text(c.pos, c.max, &terminated), QByteArrayView(c.text)) << c.pos;
        EXPECT_EQ(terminated, c.terminated) << c.pos;
    }
}

TEST(ByteWriter, FieldsInBothOrdersAndPatchedSizes) {
    Byte_Writer le;
    le.append_u8(0x98);
    le.append_i16(-2);
    le.append_i32(4546757);
    le.append_field("gb", 4);
    le.append_field("toolong", 3);
    const qint64 size = le.placeholder_u32();
    le.append_zeros(2);
    EXPECT_TRUE(le.patch_u32(size, std::uint32_t(le.size())));
    EXPECT_TRUE(le.patch_u16(1, 0x1234));
    EXPECT_FALSE(le.patch_u32(le.size() - 3, 1));
    EXPECT_FALSE(le.patch_u8(le.size(), 1));
    EXPECT_EQ(le.bytes().toHex(), QByteArray("983412c560450067620000746f6f140000000000"));

    Byte_Writer be(Byte_Order::Big);
    be.append_u16(0x0102);
    be.append_u32(0x03040506);
    EXPECT_TRUE(be.patch_u16(0, 0xA0B0));
    EXPECT_EQ(be.bytes().toHex(), QByteArray("a0b003040506"));

    // What the writer writes, the reader reads back.
    const QByteArray b = le.bytes();
    const Byte_Reader in(b);
    std::int32_t v = 0;
    EXPECT_TRUE(in.byte2long(3, v));
    EXPECT_EQ(v, 4546757);
}

TEST(ByteFields, GatheredFieldsAppendedAndPatchedInOnePiece) {
    Byte_Fields le;
    le.u8(0x98).u16(0x1234).u32(0x01020304).i32(-2).f64(1.0);
    EXPECT_EQ(le.size(), 19);
    EXPECT_EQ(le.view().toByteArray().toHex(),
              QByteArray("98341204030201feffffff000000000000f03f"));
    Byte_Fields be(Byte_Order::Big);
    be.u16(0x1234).u32(0x01020304).f64(1.0);
    EXPECT_EQ(be.view().toByteArray().toHex(), QByteArray("1234010203043ff0000000000000"));

    // Appending empties the fields, so that the next record starts afresh.
    QByteArray out("x");
    le.append_to(out);
    EXPECT_EQ(out.size(), 20);
    EXPECT_EQ(le.size(), 0);
    le.u16(0xABCD).append_to(out);
    EXPECT_EQ(out.right(2).toHex(), QByteArray("cdab"));
    Byte_Writer w;
    w.append_u8(1);
    Byte_Fields().u16(2).append_to(w);
    w.append_f64(-2.0);
    EXPECT_EQ(w.bytes().toHex(), QByteArray("01020000000000000000c0"));

    // Bytes written over others only inside the buffer.
    QByteArray b = hex("0000000000");
    EXPECT_TRUE(Patch_Bytes(b, 1, Byte_Fields().u32(0xA1B2C3D4).view()));
    EXPECT_EQ(b.toHex(), QByteArray("00d4c3b2a1"));
    struct Case {
        qint64 pos;
        int width;
    } outside[] = {{2, 4}, {5, 1}, {-1, 1}, {INT64_MAX, 2}, {INT64_MIN, 4}};
    for (const Case& c : outside) {
        Byte_Fields f;
        c.width == 1 ? f.u8(0xEE) : c.width == 2 ? f.u16(0xEEEE) : f.u32(0xEEEEEEEE);
        EXPECT_FALSE(Patch_Bytes(b, c.pos, f.view())) << c.pos;
    }
    EXPECT_TRUE(Patch_Bytes(b, 5, {}));
    EXPECT_EQ(b.toHex(), QByteArray("00d4c3b2a1"));
}

TEST(DeviceNumbers, CoordinatesAsStoredAndAsText) {
    struct Case {
        const char* text;
        std::int32_t units;
        const char* back;
    } cases[] = {
        {"52.5", 5250000, "52.5"},
        {"-1.25", -125000, "-1.25"},
        {"0", 0, "0"},
        {"abc", 0, "0"},
        {"", 0, "0"},
        {" 12.34567xyz", 1234567, "12.34567"},
        {"0.5", 50000, ".5"},
        {"-.5", -50000, "-.5"},
        {"-0.00001", -1, "-.00001"},
        {"0.000005", 0, "0"}, // halves to even
        {"0.000025", 2, ".00002"},
        {"1e9", INT32_MAX, "21474.83647"}, // held to 32 bits
        {"-1e9", INT32_MIN, "-21474.83648"},
        {"180", 18000000, "180"},
    };
    for (const Case& c : cases) {
        const std::int32_t u = Coordinate_To_Units(QString::fromLatin1(c.text));
        EXPECT_EQ(u, c.units) << c.text;
        EXPECT_EQ(Units_To_Coordinate_Text(u), QString::fromLatin1(c.back)) << c.text;
    }
    EXPECT_EQ(Round_To_Int32(2.5), 2);
    EXPECT_EQ(Round_To_Int32(3.5), 4);
    EXPECT_EQ(Round_To_Int32(std::nan("")), 0);
}

class FileBytesTest : public BinaryTest {};

TEST_F(FileBytesTest, MissingAndUnreadableFilesSaySoAndClearThePath) {
    QByteArray bytes("old");
    // The one open a binary reader starts with, then the whole file.
    auto load = [&](QString& path) {
        const std::shared_ptr<const platform::Input_File> input = Open_Reader_Input(path);
        return input && Load_File_Bytes(path, *input, bytes);
    };
    QString empty;
    EXPECT_FALSE(load(empty));
    EXPECT_TRUE(io.shown.isEmpty());

    QString missing = dir + "/none.ov2";
    EXPECT_FALSE(load(missing));
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_EQ(io.lastMessage(), Reader_File_Not_Found_Text());

    // A name the system will not open: its reason is said with the name.
    const QString tooLong = dir + "/" + QString(256, 'n') + ".ov2";
    QString named = tooLong;
    EXPECT_FALSE(load(named));
    EXPECT_TRUE(named.isEmpty());
    EXPECT_EQ(io.lastMessage(), Reader_Cannot_Read_Text(
                                    tooLong, QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))));

    QString good = file("a.bin", QByteArray("\x01\x02\0", 3));
    EXPECT_TRUE(load(good));
    EXPECT_EQ(bytes, QByteArray("\x01\x02\0", 3));
}

TEST_F(FileBytesTest, AFailedWriteLeavesTheOldFile) {
    const QString path = file("keep.bin", "old content");
    {
        Full_Disk full(4096);
        EXPECT_FALSE(Write_File_Bytes(path, QByteArray(100000, 'x')));
    }
    EXPECT_EQ(readAll(path), QByteArray("old content"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"keep.bin"});

    EXPECT_TRUE(Write_File_Bytes(path, "new"));
    EXPECT_EQ(readAll(path), QByteArray("new"));
    EXPECT_FALSE(Write_File_Bytes(dir + "/no/such/folder/x.bin", "x"));
}

} // namespace
