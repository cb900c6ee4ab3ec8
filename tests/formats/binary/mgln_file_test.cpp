// MGLN files: hand-made files (also damaged ones) read, lists written and
// read back in every export mode, the check bytes recomputed here, and the
// limits of the format.

#include "binary_test_support.h"

#include "document/export_by_field.h"
#include "document/poi_text.h"
#include "formats/binary/byte_buffer.h"
#include "formats/binary/mgln_file.h"
#include "mainwindow/save_dispatch.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <optional>

using namespace qvn;
using namespace qvn::test;

namespace {

// ---- Hand-made files, laid out here independently of the writer ----

struct TEntry {
    QByteArray name, second;
    std::int32_t lon = 0, lat = 0, ele = 0;
};
struct TBlock {
    TBlock(QByteArray name, QByteArray symbol, std::int16_t alert, std::vector<TEntry> entries,
           std::optional<int> claimed = {}, QByteArray beforeGap = {}, bool symbolEnds = true)
        : name(std::move(name)), symbol(std::move(symbol)), alert(alert),
          entries(std::move(entries)), claimed(claimed), beforeGap(std::move(beforeGap)),
          symbolEnds(symbolEnds) {}
    QByteArray name;
    QByteArray symbol;
    std::int16_t alert = 0;
    std::vector<TEntry> entries;
    std::optional<int> claimed; // the count written, when not the real one
    QByteArray beforeGap;       // bytes between the POI numbers and the six zero bytes
    bool symbolEnds = true;     // false: a symbol field with no zero byte
};

void field(Byte_Writer& w, const QByteArray& text, int width = 36) {
    w.append_bytes(text);
    w.append_zeros(width - text.size());
}

QByteArray mglnFile(const std::vector<TBlock>& blocks, bool trailer = true) {
    Byte_Writer w;
    field(w, QByteArray("\x03MAGELLAN"), 20);
    for (std::int32_t v : {4546757, 17, 1241924, 4436793}) w.append_i32(v);
    w.append_u8(0x98);
    w.append_u8(std::uint8_t(blocks.size()));
    for (const TBlock& b : blocks) {
        const int n = b.claimed ? *b.claimed : int(b.entries.size());
        field(w, b.name);
        field(w, "Created with QVN");
        w.append_i16(std::int16_t(n));
        w.append_i16(1);
        w.append_u8(1);
        w.append_u8(b.alert > 0);
        w.append_i16(0);
        w.append_i32(360);
        w.append_i16(b.alert);
        field(w, "Bell");
        w.append_i16(std::int16_t(b.alert / 3));
        field(w, "Chime");
        w.append_bytes("gb");
        if (b.symbolEnds)
            field(w, b.symbol);
        else
            w.append_bytes(QByteArray(36, 'x'));
        for (std::int32_t v : {1127022592, 920840988}) w.append_i32(v);
        w.append_i16(16138);
        w.append_zeros(16);
        w.append_i16(std::int16_t(n));
        w.append_zeros(4);
        for (int k = 0; k < n; ++k) w.append_i16(std::int16_t(k));
        w.append_bytes(b.beforeGap);
        w.append_zeros(6);
        for (const TEntry& e : b.entries) {
            field(w, e.name);
            field(w, e.second);
            w.append_i32(e.lon);
            w.append_i32(e.lat);
            w.append_i32(e.ele);
        }
    }
    QByteArray bytes = w.take();
    if (trailer) {
        const auto [a, b] = [&] {
            std::uint8_t even = 0, odd = 0;
            for (qsizetype k = 0; k < bytes.size(); ++k)
                (k % 2 ? odd : even) ^= std::uint8_t(bytes[k]);
            return std::pair<int, int>((even + 1) % 256, odd);
        }();
        bytes.append(char(a));
        bytes.append(char(b));
    }
    return bytes;
}

std::vector<TEntry> entries(std::initializer_list<const char*> names) {
    std::vector<TEntry> out;
    int k = 0;
    for (const char* n : names) out.push_back({n, "", 100000 * ++k, 200000 * k, 10 * k});
    return out;
}

// The check bytes of a file, recomputed here.
std::pair<int, int> checkBytes(const QByteArray& file) {
    std::uint8_t even = 0, odd = 0;
    for (qsizetype k = 0; k < file.size() - 2; ++k) (k % 2 ? odd : even) ^= std::uint8_t(file[k]);
    return {(even + 1) % 256, odd};
}

// The blocks of a written file: (name, count, alert, flag, alert/3, POI names).
struct Written {
    int headerCount = 0;
    struct Block {
        QByteArray name;
        int count = 0, alert = 0, flag = 0, third = 0;
        QList<QByteArray> names;
    };
    QList<Block> blocks;
};
Written parse(const QByteArray& b) {
    Written out;
    const Byte_Reader in(b);
    std::uint8_t u = 0;
    in.u8(37, u);
    out.headerCount = u;
    qint64 pos = 38;
    while (pos < b.size() - 2) {
        Written::Block blk;
        blk.name = in.text(pos, 36).toByteArray();
        std::int32_t v = 0;
        in.byte2int(pos + 72, v);
        blk.count = v;
        in.byte2int(pos + 84, v);
        blk.alert = v;
        in.u8(pos + 77, u);
        blk.flag = u;
        in.byte2int(pos + 122, v);
        blk.third = v;
        pos += 236 + 2 * blk.count;
        for (int k = 0; k < blk.count; ++k) {
            blk.names << in.text(pos, 36).toByteArray();
            pos += 84;
        }
        if (blk.count <= 0) break;
        out.blocks << blk;
    }
    return out;
}

class MglnTest : public BinaryTest {
protected:
    QString read(const QByteArray& bytes, int mode = 0) {
        QString path = file("in.mgln", bytes);
        Read_MGLN(path, mode);
        return path;
    }
    QByteArray save(int mode = Export_Category) {
        const QString path = dir + "/out.mgln";
        QFile::remove(path);
        EXPECT_TRUE(Save_MGLN(path, mode)) << qPrintable(io.lastMessage());
        return readAll(path);
    }
    static void add(const QString& name, const QString& category, const QString& lat = "1",
                    const QString& lon = "2") {
        POI_Record r = poi(name, lat, lon);
        r.Category = category;
        POI_Array.append(r);
    }
};

// ---- Reading ----

TEST_F(MglnTest, BlocksAndEntriesOfHandMadeFiles) {
    struct Case {
        const char* what;
        std::vector<TBlock> blocks;
        QStringList names;
    } cases[] = {
        {"one block", {{"Food", "default", 0, entries({"A", "B", "C"})}}, {"A", "B", "C"}},
        {"two blocks",
         {{"Food", "hotel", 0, entries({"A"})}, {"Fuel", "atm", 0, entries({"B"})}},
         {"A", "B"}},
        // Long symbols with few POIs: the first entry lies at the block's
        // fixed place and is read there, not searched for.
        {"gas_station with 1 POI", {{"G", "gas_station", 0, entries({"Pump"})}}, {"Pump"}},
        {"shopping_center with 3 POIs",
         {{"S", "shopping_center", 0, entries({"One", "Two", "Three"})}},
         {"One", "Two", "Three"}},
        {"tourist_attraction with 2 POIs",
         {{"T", "tourist_attraction", 0, entries({"One", "Two"})}},
         {"One", "Two"}},
        {"public_sports_airport with 5 POIs",
         {{"P", "public_sports_airport", 0, entries({"1", "2", "3", "4", "5"})}},
         {"1", "2", "3", "4", "5"}},
        // Entries that do not follow the fixed layout are searched for.
        {"entries after extra bytes",
         {{"X", "default", 0, entries({"Found"}), {}, QByteArray(8, '\x11')}},
         {"Found"}},
        // A block without POIs is followed by the next block.
        {"an empty block",
         {{"None", "default", 0, {}}, {"Some", "bank", 0, entries({"A"})}},
         {"A"}},
        {"a name of 36 characters",
         {{"L", "default", 0, entries({"123456789012345678901234567890123456"})}},
         {"123456789012345678901234567890123456"}},
    };
    for (const Case& c : cases) {
        Reset_Document();
        io.shown.clear();
        Read_Truncated = 0;
        const QString path = read(mglnFile(c.blocks));
        EXPECT_FALSE(path.isEmpty()) << c.what;
        EXPECT_EQ(names(), c.names) << c.what;
        EXPECT_EQ(Read_Truncated, 0) << c.what;
        EXPECT_TRUE(io.shown.isEmpty()) << c.what << ": " << qPrintable(io.lastMessage());
    }
}

TEST_F(MglnTest, FieldsOfAReadPoi) {
    TBlock b{
        "Caf\xe9 & <Bar>", "hotel", 150, {{"A&B <c>", "Main St & 2nd", -150000, 4750000, 100}}};
    Read_Units = "Metric";
    read(mglnFile({b}));
    ASSERT_EQ(POI_Count(), 1);
    POI_Record r = POI_Array.get(1);
    EXPECT_EQ(r.Name, "A&amp;B &lt;c&gt;");
    EXPECT_EQ(r.Description, "Main St &amp; 2nd");
    EXPECT_EQ(r.Category, QString::fromUtf8("Caf\u00e9 &amp; &lt;Bar&gt;"));
    EXPECT_EQ(r.Longitude, "-1.5");
    EXPECT_EQ(r.Latitude, "47.5");
    EXPECT_EQ(r.Elevation, "100");
    EXPECT_EQ(r.Proximity, "150");
    EXPECT_EQ(r.Symbol, "Lodging");
    EXPECT_EQ(r.Source_File, dir + "/in.mgln");
    EXPECT_EQ(r.Distance, -1);
    EXPECT_EQ(Page_Top, 1);
    EXPECT_EQ(refreshes, 1);
    // The category joins the list and the store, which keeps it as it is shown.
    EXPECT_TRUE(Category_List.contains(r.Category));
    QString stored;
    Reg_Read_Value("HKCU", Categories_Key, QString::fromUtf8("Caf\u00e9 & <Bar>"), "S", QString(),
                   stored);
    EXPECT_EQ(stored, "On");

    // Imperial files: feet become metres.
    Reset_Document();
    Read_Units = "Imperial/US";
    read(mglnFile({b}));
    EXPECT_EQ(POI_Array.field(1, PoiField::Elevation), "30.5");
}

TEST_F(MglnTest, SymbolsGiveTheGarminSymbol) {
    struct Case {
        const char* magellan;
        const char* garmin;
    } cases[] = {{"default", "Waypoint"},
                 {"hotel", "Lodging"},
                 {"HOTEL", "Lodging"},
                 {"atm", "Bank"},
                 {"worship", "Church"},
                 {"camping", "Winery"},
                 {"city_center2", "City (Capitol)"},
                 {"rest_area", "Picnic Area"}};
    for (const Case& c : cases) {
        Reset_Document();
        read(mglnFile({{"C", c.magellan, 0, entries({"A", "B", "C"})}}));
        ASSERT_EQ(POI_Count(), 3) << c.magellan;
        for (long i = 1; i <= 3; ++i)
            EXPECT_EQ(POI_Array.field(i, PoiField::Symbol), c.garmin) << c.magellan;
    }
}

TEST_F(MglnTest, FilesThatCannotBeFollowedKeepWhatWasRead) {
    const TBlock good{"Good", "default", 0, entries({"A", "B"})};
    const QByteArray twoBlocks = mglnFile({good, {"Next", "atm", 0, entries({"C", "D"})}});
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList names;
        QString message;
    } cases[] = {
        {"a symbol not in the table",
         mglnFile({good, {"Pizza", "pizzeria", 0, entries({"C"})}}),
         {"A", "B"},
         MGLN_Lost_Text()},
        {"a symbol without its zero byte",
         mglnFile({good, {"S", "default", 0, entries({"C"}), {}, {}, false}}),
         {"A", "B"},
         MGLN_Lost_Text()},
        {"a negative POI count",
         mglnFile({good, {"N", "default", 0, entries({"C"}), -3}}),
         {"A", "B"},
         MGLN_Lost_Text()},
        {"cut inside an entry",
         twoBlocks.left(twoBlocks.size() - 2 - 84 + 75),
         {"A", "B", "C"},
         MGLN_Lost_Text()},
        {"cut inside a block's head",
         mglnFile({good}, false) + QByteArray("Half", 4) + QByteArray(60, '\0') + "xx",
         {"A", "B"},
         QString()},
        {"a count larger than the entries",
         mglnFile({{"Many", "default", 0, entries({"A", "B"}), 3}}),
         {"A", "B"},
         QString()},
    };
    for (const Case& c : cases) {
        Reset_Document();
        io.shown.clear();
        Read_Truncated = 0;
        refreshes = 0;
        const QString path = read(c.bytes);
        EXPECT_FALSE(path.isEmpty()) << c.what;
        EXPECT_EQ(names(), c.names) << c.what;
        EXPECT_EQ(Read_Truncated, 1) << c.what;
        EXPECT_EQ(refreshes, 1) << c.what;
        EXPECT_EQ(Page_Top, 1) << c.what;
        const QString expected =
            c.message.isEmpty() ? Ended_Early_Text(path, c.names.size()) : c.message;
        EXPECT_EQ(io.lastMessage(), expected) << c.what;
    }
}

TEST_F(MglnTest, FilesThatAreNoMglnChangeNothing) {
    POI_Array.append(poi("Kept", "1", "2"));
    const QByteArray real = mglnFile({{"C", "default", 0, entries({"A"})}});
    for (const QByteArray& bytes : {QByteArray(), QByteArray("x") + real, QByteArray("\x03MAGELLA"),
                                    QByteArray("MAGELLAN")}) {
        io.shown.clear();
        const QString path = read(bytes, 0);
        EXPECT_TRUE(path.isEmpty());
        EXPECT_EQ(io.lastMessage(), Invalid_MGLN_Text());
        EXPECT_EQ(names(), QStringList{"Kept"});
    }
    // A file that cannot be opened is no invalid file: the system says why.
    const QString tooLong = dir + "/" + QString(256, 'n') + ".mgln";
    QString unreadable = tooLong;
    Read_MGLN(unreadable, 0);
    EXPECT_TRUE(unreadable.isEmpty());
    EXPECT_EQ(io.lastMessage(), Reader_Cannot_Read_Text(
                                    tooLong, QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))));
    EXPECT_EQ(names(), QStringList{"Kept"});
    read(real, 1);
    EXPECT_EQ(names(), (QStringList{"Kept", "A"}));
}

// ---- Writing ----

TEST_F(MglnTest, EveryFieldReadsBackInEveryExportMode) {
    struct Row {
        const char *name, *address, *description, *lat, *lon, *ele, *category, *state, *symbol,
            *country, *source;
    } rows[] = {
        {"Cafe &amp; Bar", "", "Line one&lt;br&gt;two", "47.37096", "8.54123", "408.4",
         "Food,Drink", "ZH", "Restaurant", "CH", "/d/zurich.gpx"},
        {"Fuel stop", "1 Main St", "ignored", "-33.85678", "151.215", "-12", "Fuel", "NSW",
         "Gas Station", "AU", "/d/sydney.gpx"},
        {"A name longer than thirty-five characters here", "", "", ".5", "-.5", "", "Food,Drink",
         "", "Waypoint", "", "/d/zurich.gpx"},
    };
    struct Expect {
        const char *name, *description, *lat, *lon, *ele;
    } back[] = {
        {"Cafe &amp; Bar", "Line one,two", "47.37096", "8.54123", "408"},
        {"Fuel stop", "1 Main St", "-33.85678", "151.215", "0"},
        {"A name longer than thirty-five chara", "", ".5", "-.5", "0"},
    };
    back[2].name = "A name longer than thirty-five chara";
    for (int mode = 0; mode <= 5; ++mode) {
        Reset_Document();
        for (const Row& r : rows) {
            POI_Record p = poi(r.name, r.lat, r.lon);
            p.Address = r.address;
            p.Description = r.description;
            p.Elevation = r.ele;
            p.Category = r.category;
            p.State = r.state;
            p.Symbol = r.symbol;
            p.Country = r.country;
            p.Source_File = r.source;
            p.Proximity = "150";
            POI_Array.append(p);
        }
        const QByteArray bytes = save(mode);
        // The check bytes, recomputed.
        ASSERT_GE(bytes.size(), 40);
        const auto [a, b] = checkBytes(bytes);
        EXPECT_EQ(std::uint8_t(bytes[bytes.size() - 2]), a) << mode;
        EXPECT_EQ(std::uint8_t(bytes[bytes.size() - 1]), b) << mode;
        const Written w = parse(bytes);
        EXPECT_EQ(w.headerCount, w.blocks.size()) << mode;

        Reset_Document();
        QString path = dir + "/out.mgln";
        Read_MGLN(path, 0);
        ASSERT_EQ(POI_Count(), 3) << mode;
        EXPECT_EQ(Read_Truncated, 0);
        for (long i = 1; i <= 3; ++i) {
            // The order of writing is block key, then name.
            long k = 0;
            for (; k < 3; ++k)
                if (POI_Array.field(i, PoiField::Latitude) == back[k].lat) break;
            ASSERT_LT(k, 3) << mode;
            const Expect& e = back[k];
            const Row& r = rows[k];
            const POI_Record got = POI_Array.get(i);
            EXPECT_EQ(got.Name, k == 2 ? QString(rows[2].name).left(35) : QString(e.name)) << mode;
            EXPECT_EQ(got.Description, e.description) << mode;
            EXPECT_EQ(got.Longitude, e.lon) << mode;
            EXPECT_EQ(got.Elevation, e.ele) << mode;
            EXPECT_EQ(got.Proximity, "150") << mode;
            EXPECT_EQ(got.Symbol, "Waypoint") << mode;
            const QString key = mode == 1   ? r.state
                                : mode == 3 ? r.symbol
                                : mode == 4 ? QFileInfo(r.source).completeBaseName()
                                : mode == 5 ? r.country
                                            : r.category;
            EXPECT_EQ(got.Category, key) << mode;
        }
    }
}

TEST_F(MglnTest, DuplicateNamesAreNumberedAndMarked) {
    for (const char* n : {"Cafe", "Bar", "Solo", "Cafe", "Bar"}) add(n, "One");
    const Written w = parse(save());
    ASSERT_EQ(w.blocks.size(), 1);
    EXPECT_EQ(w.blocks[0].names, (QList<QByteArray>{"Bar_1", "Bar_2", "Cafe_3", "Cafe_4", "Solo"}));
    QList<int> marks;
    for (long i = 1; i <= POI_Count(); ++i) marks << POI_Array.markFlag(i);
    EXPECT_EQ(marks, (QList<int>{1, 1, 0, 1, 1}));

    // Long names: 35 characters; marked ones 30, "_" and the number, and never
    // longer than the field however large the number grows.
    Reset_Document();
    const QString forty = "0123456789012345678901234567890123456789";
    add(forty, "One");
    add("Other" + forty, "One");
    add("Other" + forty, "One");
    auto got = parse(save()).blocks[0].names;
    EXPECT_EQ(got, (QList<QByteArray>{forty.left(35).toLatin1(),
                                      ("Other" + forty).left(30).toLatin1() + "_1",
                                      ("Other" + forty).left(30).toLatin1() + "_2"}));
    Reset_Document();
    for (int k = 0; k < 10001; ++k) add(forty, "One");
    got = parse(save()).blocks[0].names;
    ASSERT_EQ(got.size(), 10001);
    EXPECT_EQ(got[9998], forty.left(30).toLatin1() + "_9999");
    EXPECT_EQ(got[10000], forty.left(29).toLatin1() + "_10001");
}

// No POI is written at an invented place: those without a usable position
// are left out and counted once, and take no part in the numbering of names;
// a list of only such POIs writes nothing.
TEST_F(MglnTest, PoisWithoutAPositionAreLeftOut) {
    long usable = 0;
    const long bad = addPositionCases(&usable);
    add("Cafe", "", "1", "2");
    add("Cafe", "", "", "2");
    const QString path = dir + "/placed.mgln";
    ASSERT_TRUE(Save_MGLN(path, Export_Category));
    EXPECT_EQ(io.messages(), QStringList{left_out_without_position_text(path, bad + 1)});
    const Written w = parse(readAll(path));
    ASSERT_EQ(w.blocks.size(), 1);
    EXPECT_EQ(w.blocks[0].count, usable + 1);
    EXPECT_EQ(POI_Array.markFlag(POI_Count() - 1), 0);
    EXPECT_EQ(POI_Array.markFlag(POI_Count()), 0);

    QString back = path;
    Read_MGLN(back, 0);
    ASSERT_EQ(POI_Count(), usable + 1);
    QHash<QString, std::pair<double, double>> read;
    for (long i = 1; i <= POI_Count(); ++i)
        read.insert(POI_Array.field(i, PoiField::Name),
                    {POI_Array.field(i, PoiField::Latitude).toDouble(),
                     POI_Array.field(i, PoiField::Longitude).toDouble()});
    EXPECT_TRUE(read.contains("Cafe"));
    for (std::size_t k = 0; k < std::size(kPositionCases); ++k) {
        const Position_Case& c = kPositionCases[k];
        const QString name = QStringLiteral("P%1").arg(k);
        ASSERT_EQ(read.contains(name), c.usable) << k;
        if (!c.usable) continue;
        EXPECT_NEAR(read[name].first, QString(c.lat).toDouble(), 1e-9) << k;
        EXPECT_NEAR(read[name].second, QString(c.lon).toDouble(), 1e-9) << k;
    }

    for (long n : {1L, 4L}) {
        Reset_Document();
        io.shown.clear();
        for (long i = 0; i < n; ++i) add("Nowhere", "One", "8.5.3", "1");
        const QString old = file("old.mgln", "old");
        EXPECT_FALSE(Save_MGLN(old, Export_Category));
        EXPECT_EQ(io.messages(), QStringList{No_Usable_Position_Text(old, n)});
        EXPECT_EQ(readAll(old), QByteArray("old"));
    }
}

TEST_F(MglnTest, BlocksFollowTheJoinedKey) {
    // Category and name joined without a separator: A+Aa < AB+Cat < A+Zed.
    add("Zed", "A");
    add("Cat", "AB");
    add("Aa", "A");
    const Written w = parse(save());
    QList<QByteArray> blockNames, poiNames;
    for (const auto& b : w.blocks) {
        blockNames << b.name;
        poiNames << b.names;
    }
    EXPECT_EQ(blockNames, (QList<QByteArray>{"A", "AB", "A"}));
    EXPECT_EQ(poiNames, (QList<QByteArray>{"Aa", "Cat", "Zed"}));
    EXPECT_EQ(w.headerCount, 3);
}

TEST_F(MglnTest, AlertDistancesAndElevations) {
    struct Case {
        const char* proximity;
        int alert, flag, third;
    } cases[] = {{"150", 150, 1, 50},   {"", 0, 0, 0},    {"100.5", 100, 1, 33},
                 {"101.5", 102, 1, 34}, {"abc", 0, 0, 0}, {"32767", 32767, 1, 10922}};
    for (const Case& c : cases) {
        Reset_Document();
        add("First", "A");
        add("Second", "B");
        POI_Array.setField(1, PoiField::Proximity, c.proximity);
        POI_Array.setField(2, PoiField::Proximity, "999"); // only the first POI's counts
        const Written w = parse(save());
        ASSERT_EQ(w.blocks.size(), 2);
        for (const auto& b : w.blocks) {
            EXPECT_EQ(b.alert, c.alert) << c.proximity;
            EXPECT_EQ(b.flag, c.flag) << c.proximity;
            EXPECT_EQ(b.third, c.third) << c.proximity;
        }
    }
    Reset_Document();
    const char* elevations[] = {"-12", "12.5", "13.5", "", "1e12"};
    const std::int32_t written[] = {0, 12, 14, 0, INT32_MAX};
    for (const char* e : elevations) {
        add(e, "A");
        POI_Array.setField(POI_Count(), PoiField::Elevation, e);
    }
    const QByteArray bytes = save();
    const Byte_Reader in(bytes);
    // Entries are written in name order: "", "-12", "12.5", "13.5", "1e12".
    const std::int32_t inOrder[] = {written[3], written[0], written[1], written[2], written[4]};
    for (int k = 0; k < 5; ++k) {
        std::int32_t v = -1;
        in.byte2long(38 + 236 + 2 * 5 + 84 * k + 80, v);
        EXPECT_EQ(v, inOrder[k]) << k;
    }
}

TEST_F(MglnTest, CheckBytesCoverTheBytesWritten) {
    int a = 0, b = 0;
    MGLN_Checksum(QByteArray::fromHex("102030"), a, b);
    EXPECT_EQ(a, 0x21);
    EXPECT_EQ(b, 0x20);
    EXPECT_EQ(MGLN_Check_A, 0x20);
    EXPECT_EQ(MGLN_Check_B, 0x20);

    // "€" is the byte 0x80 in the file and in the check.
    add(QString::fromUtf8("Caf\u00e9 \u20ac"), QString::fromUtf8("\u20ac"));
    const QByteArray bytes = save();
    EXPECT_TRUE(bytes.contains("Caf\xe9 \x80"));
    const auto [ca, cb] = checkBytes(bytes);
    EXPECT_EQ(std::uint8_t(bytes[bytes.size() - 2]), ca);
    EXPECT_EQ(std::uint8_t(bytes[bytes.size() - 1]), cb);
}

TEST_F(MglnTest, ManyCategoriesWarnAndTooManyAreRefused) {
    struct Case {
        int categories;
        bool written, warned;
    } cases[] = {{10, true, false}, {11, true, true}, {255, true, true}, {256, false, false}};
    for (const Case& c : cases) {
        Reset_Document();
        io.shown.clear();
        for (int k = 0; k < c.categories; ++k) add("P", QString("C%1").arg(k, 3, 10, QChar('0')));
        const QString path = dir + QString("/cats%1.mgln").arg(c.categories);
        EXPECT_EQ(Save_MGLN(path, Export_Category), c.written) << c.categories;
        EXPECT_EQ(QFileInfo::exists(path), c.written) << c.categories;
        EXPECT_EQ(io.messages().contains(MGLN_Too_Many_Categories_Warning()), c.warned)
            << c.categories;
        if (c.written) {
            EXPECT_EQ(parse(readAll(path)).headerCount, c.categories);
        } else {
            EXPECT_TRUE(io.lastMessage().contains("at most 255")) << c.categories;
        }
    }
}

TEST_F(MglnTest, ListsTheFormatCannotHoldAreRefused) {
    struct Case {
        const char* what;
        int pois;
        const char* proximity;
        const char* says;
    } cases[] = {
        {"32768 POIs in one category", 32768, "", "at most 32767"},
        {"an alert distance over 32767 m", 1, "40000", "at most 32767 m"},
        {"a negative alert distance beyond 16 bits", 1, "-40000", "at most 32767 m"},
    };
    for (const Case& c : cases) {
        Reset_Document();
        io.shown.clear();
        for (int k = 0; k < c.pois; ++k) add("P", "One");
        POI_Array.setField(1, PoiField::Proximity, c.proximity);
        const QString path = file("keep.mgln", "old");
        EXPECT_FALSE(Save_MGLN(path, Export_Category)) << c.what;
        EXPECT_TRUE(io.lastMessage().contains(c.says)) << c.what << qPrintable(io.lastMessage());
        EXPECT_EQ(readAll(path), QByteArray("old")) << c.what;
    }
    // 32767 POIs fit.
    Reset_Document();
    for (int k = 0; k < 32767; ++k) add("P", "One");
    EXPECT_TRUE(Save_MGLN(dir + "/full.mgln", Export_Category));
}

TEST_F(MglnTest, LongCategoryNamesAreCutToTheirField) {
    const QString forty = "Category name of forty characters here!!";
    ASSERT_EQ(forty.size(), 40);
    add("A", forty);
    add("B", forty);
    save();
    QString path = dir + "/out.mgln";
    Reset_Document();
    Read_MGLN(path, 0);
    EXPECT_EQ(names(), (QStringList{"A", "B"}));
    EXPECT_EQ(POI_Array.field(1, PoiField::Category), forty.left(35));
    EXPECT_EQ(Read_Truncated, 0);
}

TEST_F(MglnTest, EmptyListsAndFailedSavesWriteNothing) {
    const QString keep = file("keep.mgln", "old");
    EXPECT_FALSE(Save_MGLN(keep, Export_Category));
    EXPECT_EQ(io.lastMessage(), QStringLiteral("The list holds no POIs: nothing was saved."));
    EXPECT_EQ(readAll(keep), QByteArray("old"));

    for (int k = 0; k < 2000; ++k) add(QString("P%1").arg(k), "One");
    const QString fresh = dir + "/fresh.mgln";
    {
        Full_Disk full(4096);
        EXPECT_FALSE(Save_MGLN(fresh, Export_Category));
        EXPECT_FALSE(Save_MGLN(keep, Export_Category));
    }
    EXPECT_TRUE(io.lastMessage().contains(keep));
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(readAll(keep), QByteArray("old"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"keep.mgln"});
}

TEST_F(MglnTest, ThroughTheSaveDispatcher) {
    add("B", "Two");
    add("A", "One");
    Modified_Flag = 1;
    // A plain save groups by category and leaves the list marked as changed.
    ASSERT_TRUE(Save_To_Path(dir + "/plain.mgln", 13, 0));
    EXPECT_EQ(Modified_Flag, 1);
    const Written w = parse(readAll(dir + "/plain.mgln"));
    ASSERT_EQ(w.blocks.size(), 2);
    EXPECT_EQ(w.blocks[0].name, "One");
    // Export by State: the states are the blocks.
    POI_Array.setField(1, PoiField::State, "TX");
    ASSERT_TRUE(Save_To_Path(dir + "/state.mgln", 13, Export_State));
    const Written s = parse(readAll(dir + "/state.mgln"));
    ASSERT_EQ(s.blocks.size(), 2);
    EXPECT_EQ(s.blocks[0].name, "");
    EXPECT_EQ(s.blocks[1].name, "TX");
    EXPECT_EQ(s.headerCount, 2);
}

} // namespace

namespace {

// Cuts and damaged bytes of a file read without reading outside it and
// without hanging (run under the address sanitizer too): every cut and every
// damaged byte of the header, the first block and its first entry, and every
// eighth cut after them. (The category name is left alone: each new name
// would be stored.)
TEST_F(MglnTest, CutsAndDamagedBytesReadSafely) {
    const QByteArray good = mglnFile(
        {{"Food", "hotel", 150, entries({"A", "B"})}, {"Fuel", "gas_station", 0, entries({"C"})}});
    const qsizetype firstEntryEnd = 38 + 236 + 2 * 2 + 84;
    for (qsizetype n = 0; n <= good.size(); n += n < firstEntryEnd ? 1 : 8) {
        Reset_Document();
        read(good.left(n));
        EXPECT_LE(POI_Count(), 3);
    }
    for (qsizetype k = 0; k < firstEntryEnd; ++k) {
        if (k >= 38 && k < 38 + 36) continue;
        for (char v : {'\0', '\xff'}) {
            QByteArray bad = good;
            bad[k] = v;
            Reset_Document();
            read(bad);
            EXPECT_LE(POI_Count(), 32767 * 2);
        }
    }
}

// Entries that zero bytes cut or touch, as a crash or a copy that set the size
// first leaves them: the whole entries before and after the zeros are read as
// they are, an entry the zeros cut or overwrote is left out and counted with
// its reason, and no POI is made of zero bytes. A file cut at every byte and
// followed by zeros (a count of them that is no multiple of eight), a sound
// file followed by any count of zeros, and one with 4 KiB zeroed inside.
TEST_F(MglnTest, EntriesThatZeroBytesCutOrTouchAreLeftOut) {
    QStringList all;
    for (int k = 0; k < 6; ++k) {
        const QString name = (k < 3 ? "First " : "Later ") + QString::number(k);
        add(name, k < 3 ? "Cafes" : "Museums", QString::number(-55.069 + k * 0.01),
            QString::number(8.5 + k * 0.01));
        POI_Array.setField(POI_Count(), PoiField::Elevation, "1234");
        POI_Array.setField(POI_Count(), PoiField::Description, "Second " + QString::number(k));
        all << name;
    }
    const QByteArray sound = save();
    // Two blocks of three entries, then the two check bytes.
    const qint64 firstBlock = 38, secondBlock = firstBlock + 236 + 6 + 3 * 84;
    ASSERT_EQ(sound.size(), secondBlock + 236 + 6 + 3 * 84 + 2);
    std::vector<qint64> entryEnds;
    for (qint64 block : {firstBlock, secondBlock})
        for (int k = 1; k <= 3; ++k) entryEnds.push_back(block + 242 + 84 * k);
    ASSERT_EQ(sound.mid(secondBlock, 7), "Museums");
    const QString cutOff = "1 record of %1 was left out: 1 cut off by the zero bytes that end "
                           "the file.";
    struct Case {
        QString what;
        QByteArray bytes;
        QStringList names;
        QString leftOut; // %1: the file
        // Zero bytes that the read takes as the file's own: POIs at 0,0
        // without an elevation may be read.
        bool ownZeros = false;
    };
    std::vector<Case> cases;
    for (qint64 cut = firstBlock; cut <= sound.size(); ++cut) {
        // An entry whose elevation's two high bytes (zero) alone are cut is
        // whole as it was; a cut right after a block's last entry, or in the
        // check bytes, leaves whole blocks, and nothing to say.
        const auto whole = std::count_if(entryEnds.begin(), entryEnds.end(),
                                         [&](qint64 end) { return end - 2 <= cut; });
        const bool betweenBlocks = cut == firstBlock ||
                                   (cut >= secondBlock - 2 && cut <= secondBlock) ||
                                   cut >= entryEnds.back() - 2;
        // Counts of zeros that are no multiple of eight.
        const int zeros = cut % 2 == 0 ? 4099 : 4093;
        cases.push_back({QString("cut after %1 bytes, then %2 zeros").arg(cut).arg(zeros),
                         sound.left(cut) + QByteArray(zeros, '\0'), all.mid(0, whole),
                         betweenBlocks ? QString() : cutOff});
    }
    for (int zeros = 1; zeros <= 200; ++zeros)
        cases.push_back({QString("%1 zeros after the file").arg(zeros),
                         sound + QByteArray(zeros, '\0'),
                         all,
                         {}});

    // 4 KiB zeroed inside a block of 200 entries: every entry it touches is
    // left out.
    Reset_Document();
    QStringList many;
    for (int k = 0; k < 200; ++k) {
        const QString name = QString("Stop %1").arg(k, 3, 10, QChar('0'));
        add(name, "Cafes", QString::number(47.1 + k * 0.001), "8.5");
        many << name;
    }
    const QByteArray big = save();
    const qint64 entries = firstBlock + 236 + 2 * 200;
    for (qint64 from : {qint64(4096), qint64(8192) + 41}) {
        QByteArray zeroed = big;
        zeroed.replace(from, 4096, QByteArray(4096, '\0'));
        const qint64 firstTouched = (from - entries) / 84;
        const qint64 lastTouched = (from + 4096 - 1 - entries) / 84;
        const qint64 touched = lastTouched - firstTouched + 1;
        ASSERT_GE(touched, 49);
        cases.push_back({QString("4 KiB zeroed from %1").arg(from), zeroed,
                         many.mid(0, firstTouched) + many.mid(lastTouched + 1),
                         QString::number(touched) + " records of %1 were left out: " +
                             QString::number(touched) + " damaged by zero bytes inside the file."});
    }

    // Ten entries of one block, the third from entryThree on.
    std::vector<TEntry> ten;
    QStringList tenNames;
    for (int k = 1; k <= 10; ++k) {
        ten.push_back({"Stop " + QByteArray::number(k), "Second", 850000 + k, 4710000 + k, 1234});
        tenNames << "Stop " + QString::number(k);
    }
    const QByteArray tenFile = mglnFile({{"Cafes", "default", 0, ten}});
    const qint64 entryThree = firstBlock + 236 + 2 * 10 + 2 * 84;
    auto zeroed = [](QByteArray bytes, qint64 from, qint64 length) {
        bytes.replace(from, length, QByteArray(length, '\0'));
        return bytes;
    };
    auto damagedText = [](int n) {
        return QString::number(n) + (n == 1 ? " record of %1 was" : " records of %1 were") +
               " left out: " + QString::number(n) + " damaged by zero bytes inside the file.";
    };
    // A run of zeros from the second byte of the third entry: shorter than
    // 168 bytes, it covers the fourth entry whole (left out: nothing but
    // zero bytes) and leaves the third a name cut short at 0,0 (left out);
    // from 168 bytes on it stands where data was, and every entry it touches
    // is left out.
    for (const int run : {167, 168, 169}) {
        const QByteArray bytes = zeroed(tenFile, entryThree + 1, run);
        ASSERT_NE(checkBytes(bytes), checkBytes(tenFile));
        cases.push_back({QString("a run of %1 zeros inside the third entry").arg(run), bytes,
                         tenNames.mid(0, 2) + tenNames.mid(run < 168 ? 4 : 5),
                         damagedText(run < 168 ? 2 : 3)});
    }
    // Short runs of zeros inside the third entry, in a file whose check bytes
    // they make wrong: its position zeroed, its name zeroed, its name or its
    // second text cut short at zeros with text after them in the field, and
    // a run from its name into the fourth entry's name. Each entry they
    // touch is left out, and the entries after them are read in place.
    struct Run {
        const char* what;
        qint64 from, length;
        int touched;
    };
    for (const Run& run : {Run{"its position", 72, 8, 1}, Run{"its name", 0, 6, 1},
                           Run{"its name's second and third bytes", 1, 2, 1},
                           Run{"its name from its fifth byte on", 4, 1, 1},
                           Run{"its second text's first byte", 36, 1, 1},
                           Run{"its second text's second byte", 37, 1, 1},
                           Run{"its name up to the fourth entry's name", 1, 100, 2},
                           Run{"the fourth entry's name and position", 84 + 2, 82, 1}}) {
        const QByteArray bytes = zeroed(tenFile, entryThree + run.from, run.length);
        ASSERT_NE(checkBytes(bytes), checkBytes(tenFile));
        const QStringList kept = run.from >= 84
                                     ? tenNames.mid(0, 3) + tenNames.mid(4)
                                     : tenNames.mid(0, 2) + tenNames.mid(2 + run.touched);
        cases.push_back({QString("zeros over the third entry: ") + run.what, bytes, kept,
                         damagedText(run.touched)});
    }
    {
        // Check bytes of which only the first is right vouch for nothing.
        QByteArray bytes = zeroed(tenFile, entryThree + 1, 200);
        const auto [a, b] = checkBytes(bytes);
        bytes[bytes.size() - 2] = char(a);
        bytes[bytes.size() - 1] = char(b ^ 0x10);
        cases.push_back({"200 zeros and only the first check byte right", bytes,
                         tenNames.mid(0, 2) + tenNames.mid(5), damagedText(3)});
    }
    {
        // Another writer's fields narrower than 36 bytes, its check bytes left
        // zero: read loosely, each text's zero bytes are followed by the next
        // field's. The first entry, taken at full width, ends both its
        // fields in zero bytes at a place on Earth (its latitude's second
        // byte, its elevation and the next block's empty name are zeros), but
        // its loose reading finds its place: it is read whole.
        auto loose = [](const QByteArray& name, std::int32_t lat, std::int32_t ele) {
            Byte_Writer w;
            field(w, name, 30);
            field(w, "Sec");
            w.append_i32(850001);
            w.append_i32(lat);
            w.append_i32(ele);
            return w.take();
        };
        const TBlock first("Cafes", "default", 0, {}, 1), second("", "default", 0, {}, 1);
        const QByteArray bytes = mglnFile({first, second}, false).left(firstBlock) +
                                 mglnFile({first}, false).mid(firstBlock) +
                                 loose("Narrow", 0x00470060, 0) +
                                 mglnFile({second}, false).mid(firstBlock) +
                                 loose("Other", 4710000, 1234) + QByteArray(2, '\0');
        cases.push_back({"fields narrower than their width, check bytes zero",
                         bytes,
                         {"Narrow", "Other"},
                         {},
                         true});
    }
    // An entry of nothing but zero bytes in a file whose check bytes are not
    // right is no POI; in one whose check bytes are right, the file holds it
    // so: entries without names at 0,0 next to one whose high bytes are
    // zero make a run of 175 zero bytes of the file's own.
    cases.push_back({"the fourth entry zeroed", zeroed(tenFile, entryThree + 84, 84),
                     tenNames.mid(0, 3) + tenNames.mid(4), damagedText(1)});
    {
        std::vector<TEntry> four = {{"Alpha", "", 850000, 1, 0},
                                    {"", "", 0, 0, 0},
                                    {"", "", 0, 0, 0},
                                    {"Delta", "", 1, 2, 3}};
        const QByteArray bytes = mglnFile({{"Cafes", "default", 0, four}});
        const qint64 start = firstBlock + 236 + 2 * 4 + 84 - 7;
        ASSERT_EQ(bytes.mid(start, 175), QByteArray(175, '\0'));
        ASSERT_NE(bytes.at(start - 1), '\0');
        ASSERT_NE(bytes.at(start + 175), '\0');
        cases.push_back({"a run of 175 zeros of the file's own, check bytes right",
                         bytes,
                         {"Alpha", "", "", "Delta"},
                         {},
                         true});
    }
    // Positions that no place on Earth has are no POIs, whatever the check
    // bytes say; the ends of the ranges are.
    {
        std::vector<TEntry> out = {{"North", "", 0, 9000001, 1234},
                                   {"South", "", 0, -9000001, 1234},
                                   {"East", "", 18000001, 100, 1234},
                                   {"West", "", -18000001, 100, 1234},
                                   {"Corner", "", 18000000, 9000000, 1234},
                                   {"Other corner", "", -18000000, -9000000, 1234}};
        cases.push_back({"positions out of range",
                         mglnFile({{"Cafes", "default", 0, out}}),
                         {"Corner", "Other corner"},
                         "4 records of %1 were left out: 4 with a position out of range."});
    }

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
        EXPECT_EQ(Read_Truncated, 0);
        EXPECT_TRUE(io.messages().isEmpty()) << qPrintable(io.lastMessage());
        if (c.ownZeros) continue;
        for (long i = 1; i <= POI_Count(); ++i) {
            EXPECT_NE(POI_Array.field(i, PoiField::Latitude).toDouble(), 0.0);
            if (c.names.size() <= 6) {
                EXPECT_EQ(POI_Array.field(i, PoiField::Elevation), "1234");
            }
        }
    }

    // Another writer's file whose check bytes are left zero ends in zero
    // bytes of its own when its last entry's elevation is under 256 and its
    // latitude's top byte is zero: whole, nothing to say. The same bytes with
    // more zeros after them were cut.
    for (const std::int32_t ele : {0, 1, 255}) {
        SCOPED_TRACE(ele);
        std::vector<TEntry> two = ::entries({"North", "South"});
        two.back().ele = ele;
        const QByteArray file =
            mglnFile({{"Cafes", "default", 0, two}}, false) + QByteArray(2, '\0');
        for (const int more : {0, 4093}) {
            SCOPED_TRACE(more);
            Reset_Document();
            Clear_Records_Left_Out();
            io.shown.clear();
            const QString path = read(file + QByteArray(more, '\0'));
            if (more == 0 || ele >= 256) {
                EXPECT_EQ(names(), QStringList({"North", "South"}));
                EXPECT_EQ(Records_Left_Out_Text(path), QString());
            } else {
                EXPECT_EQ(names(), QStringList({"North"}));
                EXPECT_EQ(Records_Left_Out_Text(path), cutOff.arg(path));
            }
            EXPECT_TRUE(io.messages().isEmpty()) << qPrintable(io.lastMessage());
        }
    }
}

} // namespace
