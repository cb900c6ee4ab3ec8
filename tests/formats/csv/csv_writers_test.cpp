// The M-Column, 4-Column and device CSV writers.

#include "csv_test_support.h"

#include "document/export_by_field.h"
#include "document/poi_text.h"
#include "formats/csv/csv_output.h"
#include "formats/csv/csv_writers.h"

#include <QDir>

namespace qvn::test {
namespace {

// Tests the M-Column, 4-Column and device CSV writers against the global POI list and settings
// that the shared CSV fixture resets for each test. Each test appends records with add, picks
// columns or templates, calls a Save_ function on a path in the test folder, then compares the
// bytes or lines written. The scripted user I/O records the messages each save showed. SetUp pins
// the units, header flag, line-break setting and geo prefix, so every expected string below
// depends only on what the test itself changes.
class CsvWriterTest : public CsvTest {
protected:
    void SetUp() override {
        CsvTest::SetUp();
        // Metric keeps values as stored. Cases that switch to an imperial setting expect converted
        // numbers, such as 100 m written as 328.1 ft.
        Write_Units = QStringLiteral("Metric");
        // "0" writes the header line. Tests that set "1" get the data lines alone, as the end of
        // MColumnLayoutFollowsTheProfile shows.
        CSV_Header_Flag = QStringLiteral("0");
        CSV_Line_Break = QStringLiteral("LF (HEX 0A)");
        Geo_Field_Prefix = QStringLiteral("*");
    }
    // A minimal record whose position passes the device writers' position check, so it is written
    // in every flavour.
    static POI_Record zoo() {
        POI_Record r;
        r.Longitude = "8.5";
        r.Latitude = "47.3";
        r.Name = "Zoo";
        return r;
    }
    static void add(const POI_Record& r) { POI_Array.append(r); }
    // The same default name is reused, so each save replaces the file the previous one wrote.
    QString out(const char* name = "out.csv") const { return dir + "/" + QLatin1String(name); }
    // The file's lines (CR LF ends) as text; the file must end with CR LF.
    static QStringList lines(const QString& path) {
        // Empty bytes stay empty and give one empty line after the split.
        QByteArray bytes = readAll(path);
        EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n")) << bytes.toStdString();
        // Chopping the final CR LF keeps split from adding a trailing empty entry. Because the
        // split is at every LF, a quoted field with an embedded line break shows up as several
        // entries, and remove('\r') also strips any CR inside a field.
        bytes.chop(2);
        QStringList out;
        for (const QByteArray& l : bytes.split('\n')) out << QString::fromLatin1(l).remove('\r');
        return out;
    }
};

// ---- M-Column ----

TEST_F(CsvWriterTest, MColumnLayoutFollowsTheProfile) {
    // One record, so every case below writes its header and exactly one data line.
    add(zoo());
    struct Case {
        const char* what;
        QStringList columns;
        QString header;
        QString line;
    } cases[] = {
        {"a gap", {"Latitude", "(not used)", "Longitude"}, "Latitude,,Longitude", "47.3,,8.5"},
        {"every column unused", {}, "", ""},
        {"an unknown name has a header and no value",
         {"POI Name", "Mystery", "(not used)"},
         "POI Name,Mystery",
         "Zoo,"},
        {"composite names are quoted in the header",
         {"Address, City, State"},
         "\"Address, City, State\"",
         "\", , \""},
    };
    // setColumns fills every column past the list with "(not used)", so the empty list marks every
    // column unused and both lines come out empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setColumns(c.columns);
        ASSERT_TRUE(Save_MColumn(out(), 2, 0));
        // A composite column joins its parts with ", ". With all parts empty the value is ", , ",
        // quoted because of its commas.
        EXPECT_EQ(lines(out()), (QStringList{c.header, c.line}));
    }
    CSV_Header_Flag = QStringLiteral("1");
    setColumns({"POI Name"});
    ASSERT_TRUE(Save_MColumn(out(), 2, 0));
    EXPECT_EQ(lines(out()), QStringList{"Zoo"});
    // None of the saves above showed any message.
    EXPECT_TRUE(io.shown.isEmpty());
}

// Builds a record from field/value pairs through r.field(f), so each case lists only the fields it
// tests. Values are read as UTF-8.
POI_Record with(std::initializer_list<std::pair<PoiField, const char*>> fields) {
    POI_Record r;
    for (const auto& [f, v] : fields) r.field(f) = QString::fromUtf8(v);
    return r;
}

TEST_F(CsvWriterTest, MColumnValues) {
    // The header is off, so each file is exactly the one data line of its case plus CR LF.
    CSV_Header_Flag = QStringLiteral("1");
    using F = PoiField;
    struct Case {
        const char* column;
        const char* units;
        POI_Record r;
        const char* field;
    } cases[] = {
        {"POI Name", "Metric", with({{F::Name, "Cafe"}, {F::Speed, "50"}}), "Cafe@50"},
        {"POI Name", "Metric", with({{F::Name, "Cafe"}}), "Cafe"},
        {"POI Name", "Metric", with({{F::Name, "Slow"}, {F::Speed, "0.5"}}), "Slow@.5"},
        // In imperial files the name's speed is in mph, like the Speed column.
        {"POI Name", "Imperial/US", with({{F::Name, "Cafe"}, {F::Speed, "50"}}), "Cafe@31"},
        {"POI Name", "Imperial", with({{F::Name, "Cafe"}, {F::Speed, "100"}}), "Cafe@62"},
        // A speed that is no number gives no suffix, and the save goes on.
        {"POI Name", "Metric", with({{F::Name, "Cafe"}, {F::Speed, "fast"}}), "Cafe"},
        {"POI Name", "Metric", with({{F::Name, "A, B"}}), "\"A, B\""},
        {"Elevation", "Metric", with({{F::Elevation, "100"}}), "100"},
        {"Elevation", "Imperial/US", with({{F::Elevation, "100"}}), "328.1"},
        {"Elevation", "Metric", with({{F::Elevation, "12.345"}}), "12.3"},
        {"Elevation", "Metric", with({{F::Elevation, "high"}}), "0"},
        {"Elevation", "Metric", with({}), ""},
        {"Speed", "Metric", with({{F::Speed, "100"}}), "100"},
        {"Speed", "Imperial/US", with({{F::Speed, "100"}}), "62"},
        {"Proximity", "Imperial/US", with({{F::Proximity, "100"}}), "328.1"},
        {"State PostCode", "Metric", with({{F::State, "IL"}, {F::PostCode, "62701"}}), "IL 62701"},
        {"State PostCode", "Metric", with({{F::State, "IL"}}), "IL"},
        {"State PostCode", "Metric", with({{F::PostCode, "62701"}}), ""},
        {"City, State PostCode", "Metric",
         with({{F::City, "Springfield"}, {F::State, "IL"}, {F::PostCode, "62701"}}),
         "\"Springfield, IL 62701\""},
        {"Address, City, State", "Metric", with({{F::City, "X"}}), "\", X, \""},
        {"Address, City, State, Phone", "Metric", with({{F::Phone, "5"}}), "\", , , 5\""},
        {"Address, City, State PostCode, Phone", "Metric",
         with({{F::Address, "1 Main"},
               {F::City, "Ottawa"},
               {F::State, "ON"},
               {F::PostCode, "K1A 0B1"},
               {F::Phone, "613"}}),
         "\"1 Main, Ottawa, ON K1A 0B1, 613\""},
        {"Address | City State PostCode | Phone", "Metric",
         with(
             {{F::Address, "1 Main"}, {F::City, "Bern"}, {F::PostCode, "3000"}, {F::Phone, "031"}}),
         "\"1 Main\nBern  3000\n031\""},
        // Links are quoted like every other text, and keep "|" between links.
        {"Link", "Metric", with({{F::Link, "http://x/a,b|c%20d.jpg"}}), "\"http://x/a,b|c d.jpg\""},
        {"Link", "Metric", with({{F::Link, "a&amp;b.jpg"}}), "a&b.jpg"},
        {"Comment", "Metric", with({{F::Comment, "say &quot;hi&quot;&lt;br&gt;then &amp; go"}}),
         "\"say \"\"hi\"\"\nthen & go\""},
        {"Comment", "Metric", with({{F::Comment, "a|b"}}), "\"a\nb\""},
        {"Time", "Metric", with({{F::Time, "2024-01-02T03:04:05Z"}}), "2024-01-02T03:04:05Z"},
        {"Category", "Metric", with({{F::Category, "Food,Fuel"}}), "\"Food,Fuel\""},
    };
    // Each case empties the list, sets its column and units, and compares the whole file. Example:
    // Speed 50 under "Imperial/US" is 50 / 1.609 ≈ 31.07, written "31". Elevation 100 m is 328.08
    // ft, written "328.1". Metric "12.345" is rounded to one decimal, "12.3".
    for (const Case& c : cases) {
        POI_Array.setCount(0);
        add(c.r);
        setColumns({QString::fromLatin1(c.column)});
        Write_Units = QString::fromLatin1(c.units);
        ASSERT_TRUE(Save_MColumn(out(), 2, 0));
        EXPECT_EQ(readAll(out()), QByteArray(c.field) + "\r\n") << c.column << " " << c.field;
    }
    EXPECT_TRUE(io.shown.isEmpty());
}

// After the last "@", a name may end in digits or nothing, so it would read back as carrying a
// speed. Without a speed the writer then appends a bare "@" ("Room@12@", "Mail@@"). With a speed,
// the "@speed" suffix follows the whole name. "Joe@Home" has letters after its "@" and is left
// alone.
TEST_F(CsvWriterTest, MColumnNamesThatWouldLoseTheirSpeedMark) {
    setColumns({"POI Name"});
    CSV_Header_Flag = QStringLiteral("1");
    struct Case {
        const char* name;
        const char* speed;
        const char* written;
    } cases[] = {
        {"Joe@Home", "", "Joe@Home"}, {"Joe@Home", "30", "Joe@Home@30"},
        {"Room@12", "", "Room@12@"}, // else it would read back as Room at 12 km/h
        {"Mail@", "", "Mail@@"},      {"Room@12", "7", "Room@12@7"},
    };
    // The list is emptied per case, so the file holds this one name.
    for (const Case& c : cases) {
        POI_Array.setCount(0);
        POI_Record r;
        r.Name = c.name;
        r.Speed = c.speed;
        add(r);
        ASSERT_TRUE(Save_MColumn(out(), 2, 0));
        EXPECT_EQ(readAll(out()), QByteArray(c.written) + "\r\n") << c.name;
    }
}

TEST_F(CsvWriterTest, CharactersOutsideWindows1252MakeAUtf8File) {
    setColumns({"POI Name"});
    POI_Record r = zoo();
    r.Name = QString::fromUtf8("Z\xC3\xBCrich");
    add(r);
    ASSERT_TRUE(Save_MColumn(out(), 2, 0));
    // "ü" exists in Windows-1252, so the file is written in it: one byte 0xFC and no byte order
    // mark.
    EXPECT_EQ(readAll(out()), QByteArray("POI Name\r\nZ\xFCrich\r\n")); // Windows-1252 suffices

    // Cyrillic letters have no Windows-1252 byte, although the euro sign does (0x80).
    r.Name = QString::fromUtf8("\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xE2\x82\xAC");
    // The record that needs UTF-8 comes after 5000 others, so the encoding must be decided from
    // the whole list, not its first records.
    for (int k = 0; k < 5000; ++k) add(zoo()); // the odd character comes late in the list
    add(r);
    ASSERT_TRUE(Save_MColumn(out(), 2, 0));
    const QByteArray bytes = readAll(out());
    // Once UTF-8 is chosen, the whole file gets the byte order mark, and the earlier "ü" is
    // written as two bytes too.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFPOI Name\r\nZ\xC3\xBCrich\r\nZoo\r\n"));
    EXPECT_TRUE(
        bytes.endsWith("Zoo\r\n\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xE2\x82\xAC\r\n"));

    // The 4-Column file does the same; device files stay in Windows-1252.
    CSV4_Templates = {QString(), "<POI Name>", QString(), QString(), QString()};
    ASSERT_TRUE(Save_CSV_4Col(out("four.csv"), 5, 0));
    EXPECT_TRUE(readAll(out("four.csv")).startsWith("\xEF\xBB\xBF"));
    ASSERT_TRUE(Save_Device_CSV(out("dev.csv"), 10, 0));
    // The device file stays in Windows-1252. Each Cyrillic letter becomes "?" while the euro sign
    // is written as 0x80.
    EXPECT_TRUE(readAll(out("dev.csv")).endsWith("8.5,47.3,?????? \x80\r\n"));
}

TEST_F(CsvWriterTest, EmptyListWritesNothingAndFails) {
    // io.shown is cleared per writer, so each writer must show exactly the one empty-list message,
    // and must leave no file.
    for (auto save : {Save_MColumn, Save_CSV_4Col, Save_Device_CSV}) {
        io.shown.clear();
        EXPECT_FALSE(save(out(), 6, 0));
        EXPECT_FALSE(QFile::exists(out()));
        EXPECT_EQ(io.messages(), QStringList{Empty_List_Text()});
    }
}

TEST_F(CsvWriterTest, FailureNamesTheFileAndKeepsWhatWasThere) {
    add(zoo());
    // "blocker" is a regular file, so no path beneath it can be created. The failure message must
    // name the full path that was asked for.
    test::writeAll(dir + "/blocker", "x");
    EXPECT_FALSE(Save_MColumn(dir + "/blocker/out.csv", 2, 0));
    EXPECT_EQ(io.messages(), QStringList{Save_Failure_Text(dir + "/blocker/out.csv")});

    // Export by State: the keys in order, one file each, the empty key first.
    POI_Record tx = zoo();
    tx.State = "TX";
    tx.Name = "T";
    add(tx);
    setColumns({"POI Name", "State"});
    // Export by State writes one file per State value, named base name + "_" + key, with "none"
    // for the empty key. The base file itself is never created.
    ASSERT_TRUE(Save_MColumn(out("poi.csv"), 2, Export_State));
    EXPECT_EQ(lines(out("poi_none.csv")), (QStringList{"POI Name,State", "Zoo,"}));
    EXPECT_EQ(lines(out("poi_TX.csv")), (QStringList{"POI Name,State", "T,TX"}));
    EXPECT_FALSE(QFile::exists(out("poi.csv")));
    // By file name, the M-Column writer keeps the source file's extension.
    POI_Array.setCount(0);
    POI_Record a = zoo();
    a.Source_File = "/data/home.gpx";
    add(a);
    // Keyed by source file, the M-Column writer keeps the ".gpx" in the key (poi_home.gpx.csv).
    // The device writer at 523 drops it (poi_home.csv).
    ASSERT_TRUE(Save_MColumn(out("poi.csv"), 2, Export_Filename));
    EXPECT_TRUE(QFile::exists(out("poi_home.gpx.csv")));
    ASSERT_TRUE(Save_Device_CSV(out("poi.csv"), 6, Export_Filename));
    EXPECT_TRUE(QFile::exists(out("poi_home.csv")));
}

// ---- 4-Column ----

TEST_F(CsvWriterTest, FourColumnLines) {
    POI_Record r = zoo();
    r.Address = "Main St 1";
    r.City = "Bern";
    r.PostCode = "3000";
    r.Phone = "031";
    add(r);
    // The templates come from the fixture's profile reset. The header line is the templates
    // themselves, the fourth quoted because it spans lines. Zoo's empty State, Post Code and
    // Description leave their place holders blank.
    ASSERT_TRUE(Save_CSV_4Col(out(), 5, 0));
    EXPECT_EQ(readAll(out()),
              QByteArray("<Longitude>,<Latitude>,<POI Name>,\"<Address>\n<City>\n<State> <Post "
                         "Code>\nPhone:<Phone>\n\n<Description>\"\r\n"
                         "8.5,47.3,Zoo,\"Main St 1\nBern\n3000\nPhone:031\n\n\"\r\n"));

    struct Case {
        const char* what;
        std::array<QString, 5> templates;
        QString header;
        QString line;
    } cases[] = {
        {"empty templates make no column",
         {"", "<POI Name>", "", "<City>", ""},
         "<POI Name>,<City>",
         "Zoo,Bern"},
        // An empty value is an empty field: the line keeps its columns.
        {"empty first value",
         {"", "<Country>", "<POI Name>", "", ""},
         "<Country>,<POI Name>",
         ",Zoo"},
        {"empty last values",
         {"", "<POI Name>", "<Fax>", "<Email>", ""},
         "<POI Name>,<Fax>,<Email>",
         "Zoo,,"},
        {"pipes are line breaks",
         {"", "<POI Name>|<City>", "", "", ""},
         "\"<POI Name>\n<City>\"",
         "\"Zoo\nBern\""},
    };
    // An empty template makes no column at all. A template whose value is empty still gives an
    // empty field, so each line keeps the header's column count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSV4_Templates = c.templates;
        ASSERT_TRUE(Save_CSV_4Col(out(), 5, 0));
        EXPECT_EQ(readAll(out()), (c.header + "\r\n" + c.line + "\r\n").toUtf8());
    }
    CSV_Header_Flag = QStringLiteral("1");
    // With the header off, the last case's templates give the data line alone.
    ASSERT_TRUE(Save_CSV_4Col(out(), 5, 0));
    EXPECT_EQ(readAll(out()), QByteArray("\"Zoo\nBern\"\r\n"));
}

// ---- Device CSV ----

TEST_F(CsvWriterTest, DeviceFlavours) {
    // Zoo has no contact fields. The second record has a comma in its name (so it is quoted), a
    // speed for the "@" suffix, and a negative longitude.
    add(zoo());
    POI_Record r = zoo();
    r.Name = "Bar, Grill";
    r.Address = "Main St 1";
    r.City = "Bern";
    r.PostCode = "3000";
    r.Phone = "031 000 00 00";
    r.Speed = "50";
    r.Longitude = "-8.25";
    add(r);
    struct Case {
        int index;
        const char* units;
        QByteArray file;
    } cases[] = {
        {10, "Metric", "8.5,47.3,Zoo\r\n-8.25,47.3,\"Bar, Grill@50\"\r\n"},
        {11, "Metric", "8.5,47.3,Zoo\r\n-8.25,47.3,\"Bar, Grill@50\"\r\n"},
        {12, "Imperial/US", "8.5,47.3,Zoo\r\n-8.25,47.3,\"Bar, Grill@31\"\r\n"},
        {6, "Metric",
         "8.5,47.3,Zoo,\r\n-8.25,47.3,\"Bar, Grill@50\",\"Main St 1,Bern 3000,031 000 00 00\"\r\n"},
        {9, "Metric",
         "8.5,47.3,Zoo,\r\n-8.25,47.3,\"Bar, Grill@50\",\"Main St 1,Bern 3000,031 000 00 00\"\r\n"},
    };
    // Indexes 10, 11 and 12 write three columns, 12 with its speed in mph (50 → 31). Indexes 6 and
    // 9 add a fourth column from Device_Comment, which is empty for Zoo but still leaves a
    // trailing comma.
    for (const Case& c : cases) {
        Write_Units = QString::fromLatin1(c.units);
        ASSERT_TRUE(Save_Device_CSV(out(), c.index, 0)) << c.index;
        EXPECT_EQ(readAll(out()), c.file) << c.index;
    }
    EXPECT_TRUE(io.shown.isEmpty());
}

TEST_F(CsvWriterTest, DeviceFilesLeaveOutPoisWithoutAPositionAndSaySoOnce) {
    // Only the POIs a device can place are written, in every flavour and in
    // an export by field; one notice counts the rest across all files.
    struct Bad {
        const char* lat;
        const char* lon;
    } bad[] = {{"abc", "8.5"}, {"", ""}, {"95", "8.5"}, {"47.3", "181"}, {"1.2.3", "8"}};
    add(zoo());
    for (const Bad& b : bad) {
        POI_Record r = zoo();
        r.Name = "bad";
        r.Latitude = b.lat;
        r.Longitude = b.lon;
        r.State = "BE";
        add(r);
    }
    POI_Record edge = zoo();
    edge.Name = "edge";
    edge.Latitude = "-90";
    edge.Longitude = "180";
    edge.State = "BE";
    add(edge);
    // In every device flavour, only Zoo and edge are written, and one message counts the five
    // records left out.
    for (int index : {6, 9, 10, 11, 12}) {
        SCOPED_TRACE(index);
        io.shown.clear();
        ASSERT_TRUE(Save_Device_CSV(out(), index, 0));
        const QStringList got = lines(out());
        ASSERT_EQ(got.size(), 2);
        EXPECT_TRUE(got.at(0).startsWith("8.5,47.3,Zoo"));
        EXPECT_TRUE(got.at(1).startsWith("180,-90,edge"));
        EXPECT_EQ(io.messages(), QStringList{left_out_without_position_text(out(), 5)});
    }
    io.shown.clear();
    // All five bad records and edge have state BE, so the state file for BE holds edge alone, and
    // the single notice names that file.
    ASSERT_TRUE(Save_Device_CSV(out("st.csv"), 10, Export_State));
    EXPECT_EQ(lines(out("st_BE.csv")), QStringList{"180,-90,edge"});
    EXPECT_EQ(lines(out("st_none.csv")), QStringList{"8.5,47.3,Zoo"});
    // The POIs left out are those of state BE: the message names that file.
    EXPECT_EQ(io.messages(), QStringList{left_out_without_position_text(out("st_BE.csv"), 5)});
    // The other CSV files keep every POI.
    io.shown.clear();
    ASSERT_TRUE(Save_CSV_4Col(out("four.csv"), 5, 0));
    // The 4-Column file holds the header plus all seven records. Its multi-line fields use bare
    // LF, so counting CR LF counts lines: 1 + 7.
    EXPECT_EQ(readAll(out("four.csv")).count("\r\n"), 1 + 7);
    EXPECT_TRUE(io.shown.isEmpty());
    // A list of which no POI can be placed is refused, and an old file stays.
    POI_Array.setCount(0);
    for (const Bad& b : bad) {
        POI_Record r = zoo();
        r.Latitude = b.lat;
        r.Longitude = b.lon;
        add(r);
    }
    test::writeAll(out("old.csv"), "old");
    // Every record fails the position check, so the save returns false, the old file keeps its
    // bytes, and the message names the file with the count 5.
    EXPECT_FALSE(Save_Device_CSV(out("old.csv"), 6, 0));
    EXPECT_EQ(readAll(out("old.csv")), "old");
    EXPECT_EQ(io.messages(), QStringList{No_Usable_Position_Text(out("old.csv"), 5)});
}

TEST_F(CsvWriterTest, DeviceCommentJoinsTheContactLines) {
    POI_Record r = zoo();
    r.Address = "Main St 1";
    r.State = "BE";
    r.Country = "CH";
    r.Phone2 = "032";
    r.Fax = "033";
    r.Email = "z@x";
    add(r);
    // Only contact fields that are set appear, joined by commas, with Phone2 and Fax labelled.
    EXPECT_EQ(Device_Comment(1), "Main St 1,BE CH ,Phone2: 032,Fax: 033,z@x");
    POI_Array.set(1, zoo());
    // Zoo sets none of them, so the comment is empty.
    EXPECT_EQ(Device_Comment(1), "");
}

TEST_F(CsvWriterTest, DeviceIndexWithoutFlavourWritesNothing) {
    // The list is not empty, so the refusal can only come from the index. Each listed index gives
    // false, no file, and the no-flavour message.
    add(zoo());
    for (int index : {0, 1, 2, 5, 7, 8, 13, 14}) {
        io.shown.clear();
        EXPECT_FALSE(Save_Device_CSV(out(), index, 0)) << index;
        EXPECT_FALSE(QFile::exists(out())) << index;
        EXPECT_EQ(io.messages(), QStringList{No_Device_Flavour_Text()});
    }
}

} // namespace
} // namespace qvn::test
