// The M-Column reader: records, line ends, encodings, the checks and the
// questions, early stops and the reader convention.

#include "csv_test_support.h"

#include "formats/csv/csv_file_source.h"
#include "formats/csv/csv_reader.h"
#include "services/codepage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <map>
#include <vector>

namespace qvn::test {
namespace {

class CsvReaderTest : public CsvTest {
protected:
    void SetUp() override {
        CsvTest::SetUp();
        Read_Units = QStringLiteral("Metric");
        No_Phone_Extract = QStringLiteral("1");
        No_StateZip_Extract = QStringLiteral("1");
        setColumns({"Longitude", "Latitude", "POI Name", "Address"});
    }
    // Reads bytes as a.csv; returns the path as the reader left it.
    QString read(const QByteArray& bytes, int mode = 0, const QString& name = "a.csv") {
        QString path = file(name, bytes);
        Read_CSV(path, mode);
        return path;
    }
    QStringList names() const {
        QStringList out;
        for (long i = 1; i <= POI_Count(); ++i) out << POI_Array.field(i, PoiField::Name);
        return out;
    }
    QStringList questions() const {
        QStringList out;
        for (const auto& s : io.shown)
            if (s.kind == ScriptedUserIo::Shown::Question) out << s.text;
        return out;
    }
};

TEST_F(CsvReaderTest, RecordsBecomePoisInFileOrder) {
    const QString path = read("8.5,47.3,Zoo,Main St 1\r\n-1.25,51.5,Tower,\r\n");
    EXPECT_EQ(path, dir + "/a.csv");
    ASSERT_EQ(POI_Count(), 2);
    const POI_Record r = poi(1);
    EXPECT_EQ(r.Longitude, "8.5");
    EXPECT_EQ(r.Latitude, "47.3");
    EXPECT_EQ(r.Name, "Zoo");
    EXPECT_EQ(r.Address, "Main St 1");
    EXPECT_EQ(r.Source_File, path);
    EXPECT_EQ(r.Distance, -1);
    EXPECT_EQ(poi(2).Name, "Tower");
    EXPECT_EQ(Page_Top, 1);
    EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
    EXPECT_EQ(Read_Truncated, 0);
}

TEST_F(CsvReaderTest, LineEndStylesAndLineBreaksInQuotes) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList names;
    } cases[] = {
        {"CR LF", "1,2,a\r\n3,4,b\r\n", {"a", "b"}},
        {"LF", "1,2,a\n3,4,b\n", {"a", "b"}},
        {"CR", "1,2,a\r3,4,b\r", {"a", "b"}},
        {"no end on the last line", "1,2,a\r\n3,4,b", {"a", "b"}},
        {"empty lines", "\r\n1,2,a\r\n\r\n\r\n3,4,b\r\n\r\n", {"a", "b"}},
        // Six CR LF lines, then LF lines: every LF line is a record of its own.
        {"mixed",
         "1,1,a\r\n1,1,b\r\n1,1,c\r\n1,1,d\r\n1,1,e\r\n1,1,f\r\n1,1,g\n1,1,h\n1,1,i\n",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
        {"lone LF between CR LF lines", "1,1,a\r\n1,1,b\n1,1,c\r\n", {"a", "b", "c"}},
        // A line break inside quotes stays in the field, in the stored form.
        {"break in quotes, CR LF", "1,2,\"a\r\nb\",x\r\n3,4,c\r\n", {"a&lt;br&gt;b", "c"}},
        {"break in quotes, LF", "1,2,\"a\nb\",x\n3,4,c\n", {"a&lt;br&gt;b", "c"}},
        {"break in quotes, CR", "1,2,\"a\rb\",x\r3,4,c\r", {"a&lt;br&gt;b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        io.shown.clear();
        read(c.bytes);
        EXPECT_EQ(names(), c.names);
        EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
    }
}

// Text as UTF-16 bytes after their byte-order mark.
QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

TEST_F(CsvReaderTest, EncodingsReadBackExactly) {
    const QString zurich = QString::fromUtf8("Z\xC3\xBCrich \xE2\x82\xAC \xD0\x96");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString first; // name of the first POI
    } cases[] = {
        {"UTF-8 with BOM",
         "\xEF\xBB\xBF"
         "8.5,47.3,Z\xC3\xBCrich \xE2\x82\xAC \xD0\x96\r\n",
         zurich},
        {"UTF-8 without BOM", "8.5,47.3,Z\xC3\xBCrich \xE2\x82\xAC \xD0\x96\r\n", zurich},
        {"Windows-1252", "8.5,47.3,Z\xFCrich \x80\r\n",
         QString::fromUtf8("Z\xC3\xBCrich \xE2\x82\xAC")},
        // The mark is no part of the first field, here the longitude.
        {"BOM before a header", "\xEF\xBB\xBFLongitude,Latitude,Name\r\n1,2,x\r\n", "x"},
        {"escaped in the stored form", "1,2,A & B's <x>\r\n", "A &amp; B&apos;s &lt;x&gt;"},
        {"UTF-16 little endian", utf16("8.5,47.3,\"Z\u00fcrich \u20ac \u0416\"\r\n", false),
         zurich},
        {"UTF-16 big endian", utf16("8.5,47.3,Z\u00fcrich \u20ac \u0416\n", true), zurich},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        io.shown.clear();
        read(c.bytes);
        ASSERT_EQ(POI_Count(), 1);
        EXPECT_EQ(poi(1).Name, c.first);
        EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
    }
    read("\xEF\xBB\xBF"
         "8.5,47.3,x\r\n");
    EXPECT_EQ(poi(1).Longitude, "8.5");
}

TEST_F(CsvReaderTest, EncodingOfALargeFileIsThatOfTheWholeFile) {
    // The bytes that decide lie blocks apart: a first and a last record
    // around more than two blocks of plain ASCII records.
    const QByteArray middle =
        QByteArray("1.5,2.5,plain\r\n").repeated(int(2 * Csv_File_Source::kBlock / 15 + 1));
    const QString zurich = QString::fromUtf8("Z\xC3\xBCrich");
    struct Case {
        const char* name;
        QByteArray first, last;      // the names in the file
        QString firstRead, lastRead; // as read
    } cases[] = {
        {"UTF-8 only at the end", "a", "Z\xC3\xBCrich", "a", zurich},
        {"Windows-1252 only at the end", "a", "Z\xFCrich", "a", zurich},
        {"UTF-8 throughout", "Z\xC3\xBCrich", "Z\xC3\xBCrich", zurich, zurich},
        // Valid UTF-8 first, a byte that cannot be UTF-8 at the end: the
        // whole file is Windows-1252.
        {"UTF-8 first, Windows-1252 at the end", "Z\xC3\xBCrich", "Z\xFCrich",
         QString::fromUtf8("Z\xC3\x83\xC2\xBCrich"), zurich},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        io.shown.clear();
        read("8.5,47.3," + c.first + "\r\n" + middle + "8.5,47.3," + c.last + "\r\n");
        ASSERT_GT(POI_Count(), 2);
        EXPECT_EQ(poi(1).Name, c.firstRead);
        EXPECT_EQ(poi(POI_Count()).Name, c.lastRead);
        EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
    }
}

TEST_F(CsvReaderTest, WhichRecordsAskAndWhichDropSilently) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int kept; // POIs kept when every question is answered Discard
        QStringList reasons;
        QString shown = {}; // the record as the question shows it, when checked
    } cases[] = {
        {"header row", "Longitude,Latitude,Name\r\n1,2,a\r\n", 1, {}},
        {"header in any case", "my LON,Lat,Name\r\n1,2,a\r\n", 1, {}},
        {"other letters", "x,y,Name\r\n1,2,a\r\n", 1, {Bad_Coordinates_Reason}},
        {"at 0, 0", "0,0,a\r\n", 0, {Bad_Coordinates_Reason}},
        {"empty coordinates", ",,a\r\n", 0, {Bad_Coordinates_Reason}},
        {"latitude 95", "10,95,a\r\n", 0, {Bad_Coordinates_Reason}},
        {"latitude -90.5", "10,-90.5,a\r\n", 0, {Bad_Coordinates_Reason}},
        {"longitude 181", "181,10,a\r\n", 0, {Bad_Coordinates_Reason}},
        {"on the limits", "180,90,a\r\n-180,-90,b\r\n0,0.1,c\r\n", 3, {}},
        {"comment of two fields", ";note,x\r\n1,2,a\r\n", 1, {}},
        {"comment with blanks before", "  ;note\r\n1,2,a\r\n", 1, {}},
        {"comment-like with three fields", ";note,x,y\r\n", 0, {Bad_Coordinates_Reason}},
        {"two fields", "1,2\r\n", 0, {Too_Few_Columns_Reason}},
        // Empty fields at the end are columns: a POI without a name.
        {"empty last field", "1,2,\r\n", 1, {}},
        {"empty last fields", "1,2,,\r\n3,4,,,\r\n", 2, {}},
        {"comment with an empty field after it", ";note,x,\r\n", 0, {}},
        {"no fields", ",,,\r\n1,2,a\r\n", 1, {}},
        // A lone last field without a line end, in a file read with LF line ends.
        {"LF file, lone field at the end", "1,2,a\nxyz", 1, {}},
        {"LF file, lone field and LF", "1,2,a\nxyz\n", 1, {Too_Few_Columns_Reason}},
        {"CR LF file, lone field at the end", "1,2,a\r\nxyz", 1, {Too_Few_Columns_Reason}},
        // The question shows the record in the file's encoding and in the
        // stored form, whichever of its bytes hold what needs either.
        {"UTF-8 in a long record",
         "x,y,Z\xC3\xBCrich Hauptbahnhof\r\n",
         0,
         {Bad_Coordinates_Reason},
         QString::fromUtf8("x,y,Z\xC3\xBCrich Hauptbahnhof")},
        {"Windows-1252 in a long record",
         "x,y,\x80 Z\xFCrich Hauptbahnhof\r\n",
         0,
         {Bad_Coordinates_Reason},
         QString::fromUtf8("x,y,\xE2\x82\xAC Z\xC3\xBCrich Hauptbahnhof")},
        {"markup at the end of a long record",
         "x,y,Cafe du Commerce &'\r\n",
         0,
         {Bad_Coordinates_Reason},
         "x,y,Cafe du Commerce &amp;&apos;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUserIo answers; // no answer queued: each question takes Discard, its default
        setUserIo(&answers);
        read(c.bytes);
        EXPECT_EQ(POI_Count(), c.kept);
        QStringList reasons;
        for (const auto& q : answers.shown)
            reasons << (q.text.contains(Too_Few_Columns_Reason) ? Too_Few_Columns_Reason
                                                                : Bad_Coordinates_Reason);
        EXPECT_EQ(reasons, c.reasons);
        if (!c.shown.isEmpty()) {
            ASSERT_EQ(answers.shown.size(), 1);
            EXPECT_EQ(answers.shown.at(0).text.toStdString(),
                      Invalid_Line_Text(1, Bad_Coordinates_Reason, c.shown).toStdString());
        }
        setUserIo(&io);
    }
}

// A last record without a line end that holds a comma is no lone field,
// whatever the line ends of the file: cut after its first value (a copy
// that stopped there, say), it is asked about and, on the command line,
// discarded and counted, as in a file with CR LF line ends.
TEST_F(CsvReaderTest, ALastRecordCutAfterACommaIsSaidWhateverTheLineEnds) {
    const QString tooFew = QStringLiteral("discarded with fewer than 3 columns");
    const QString noCoordinates = QStringLiteral("discarded without valid coordinates");
    struct Case {
        const char* name;
        QByteArray last; // the last record, with no line end after it
        QString why;     // how its leaving out is counted
    } cases[] = {
        {"one value and a comma", "20.0,", tooFew},
        {"one value, a comma and a blank", "20.0, ", tooFew},
        {"one quoted value and a comma", "\"20.0\",", tooFew},
        {"one value, a comma and a CR as the last byte", "20.0,\r", tooFew},
        {"two values", "20.0,47.5", tooFew},
        {"one value and two commas", "20.0,,", noCoordinates},
    };
    const struct {
        const char* name;
        QByteArray lineEnd;
    } styles[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}};
    for (const Case& c : cases)
        for (const auto& style : styles) {
            SCOPED_TRACE(std::string(c.name) + ", " + style.name);
            HeadlessUserIo headless; // answers as the command line does
            setUserIo(&headless);
            Clear_Records_Left_Out();
            const QString path =
                read("8.5,47.3,a" + style.lineEnd + "8.6,47.4,b" + style.lineEnd + c.last);
            setUserIo(&io);
            EXPECT_EQ(names(), (QStringList{"a", "b"}));
            EXPECT_EQ(Records_Left_Out_Text(path).toStdString(),
                      ("1 record of " + path + " was left out: 1 " + c.why + ".").toStdString());
            EXPECT_EQ(Read_Truncated, 0);
        }
    Clear_Records_Left_Out();
}

TEST_F(CsvReaderTest, TheQuestionAndItsAnswers) {
    // Line 2 is too short, line 3 has no coordinates, line 5 (a record over
    // lines 4 and 5) is too short again.
    const QByteArray bytes = "1,2,a\r\n7\r\nx,y,b\r\n\"c\r\nd\"\r\n3,4,e\r\n";
    io.queueAnswer(1);  // Ignore the first too-short record
    io.queueAnswer(-2); // Discard this one and every later one without coordinates
    io.queueAnswer(2);  // Discard the second too-short record
    read(bytes);
    ASSERT_EQ(io.shown.size(), 3);
    const auto& q = io.shown.at(0);
    EXPECT_EQ(q.title, "Invalid CSV Line");
    EXPECT_EQ(q.captions, (QStringList{"Ignore", "Discard", "Cancel"}));
    EXPECT_EQ(q.defaultButton, 2);
    EXPECT_TRUE(q.showApplyAll);
    EXPECT_EQ(q.text, "POI on line 2 does not contain at least 3 columns:\r\r7\r\rClick Ignore to "
                      "keep this POI, Discard to discard it or Cancel to abort.");
    EXPECT_EQ(io.shown.at(1).text, Invalid_Line_Text(3, Bad_Coordinates_Reason, "x,y,b"));
    EXPECT_EQ(io.shown.at(2).text,
              Invalid_Line_Text(5, Too_Few_Columns_Reason, "\"c&lt;br&gt;d\""));
    // The ignored short record is kept as an empty POI of this file.
    ASSERT_EQ(POI_Count(), 3);
    EXPECT_EQ(names(), (QStringList{"a", "", "e"}));
    EXPECT_EQ(poi(2).Source_File, dir + "/a.csv");
    EXPECT_EQ(poi(2).Longitude, "");

    // A remembered Discard applies to its own kind only.
    Reset_Document();
    io.shown.clear();
    io.queueAnswer(-2);
    io.queueAnswer(1);
    read("1\r\n2\r\nx,y,z\r\n3\r\n");
    EXPECT_EQ(questions().size(), 2);
    EXPECT_EQ(names(), QStringList{"z"});
}

TEST_F(CsvReaderTest, CancelKeepsWhatCameBeforeAndSaysSo) {
    io.queueAnswer(3);
    const QString path = read("1,2,a\r\n3,4,b\r\n0,0,c\r\n5,6,d\r\n");
    EXPECT_EQ(names(), (QStringList{"a", "b"}));
    EXPECT_EQ(path, dir + "/a.csv");
    EXPECT_EQ(Read_Truncated, 1);
    ASSERT_EQ(io.messages().size(), 1);
    EXPECT_TRUE(io.lastMessage().contains("cancelled")) << qPrintable(io.lastMessage());
    EXPECT_EQ(Page_Top, 1);

    Reset_Document();
    io.shown.clear();
    io.queueAnswer(3);
    read("1,2,a\r\n0,0,c\r\n");
    EXPECT_EQ(io.lastMessage(), " 1 POI was read from " + dir +
                                    "/a.csv. The read was cancelled; the rest of the file was not "
                                    "read.");
}

// A file of many records is cut and mapped in pieces on several threads; the
// questions (with their line numbers), the answers, the categories and the
// stops still go by the order of the file. Record k (from 1) is "P<k>"
// unless special holds another text for it; record 10 spans two lines, so
// record k > 10 stands on line k + 1.
QByteArray manyRecords(int count, std::map<int, QByteArray> special) {
    special.emplace(10, "8.5,47.3,\"Two\r\nLines\",C3");
    QByteArray bytes;
    for (int k = 1; k <= count; ++k) {
        const auto it = special.find(k);
        if (it != special.end())
            bytes += it->second;
        else
            bytes += "8.5,47.3,P" + QByteArray::number(k) + ",C" + QByteArray::number(k % 7);
        bytes += "\r\n";
    }
    return bytes;
}

TEST_F(CsvReaderTest, ManyPiecesKeepTheOrderOfTheFile) {
    setColumns({"Longitude", "Latitude", "POI Name", "Category"});
    const int count = 200000; // some pieces of the file
    ASSERT_GT(manyRecords(count, {}).size(), 3 * Csv_File_Source::kBlock);
    io.queueAnswer(1); // Ignore record 700
    io.queueAnswer(2); // Discard record 45000
    io.queueAnswer(1); // Ignore record 101000
    read(manyRecords(
        count,
        {{700, "x,y,Bad1"}, {45000, "short"}, {70000, "1,2,P70000,Late"}, {101000, "0,0,Bad3"}}));
    EXPECT_EQ(questions(),
              (QStringList{Invalid_Line_Text(701, Bad_Coordinates_Reason, "x,y,Bad1"),
                           Invalid_Line_Text(45001, Too_Few_Columns_Reason, "short"),
                           Invalid_Line_Text(101001, Bad_Coordinates_Reason, "0,0,Bad3")}));
    QStringList want;
    for (int k = 1; k <= count; ++k) {
        if (k == 10)
            want << "Two&lt;br&gt;Lines";
        else if (k == 700)
            want << "Bad1";
        else if (k == 101000)
            want << "Bad3";
        else if (k != 45000)
            want << "P" + QString::number(k);
    }
    EXPECT_EQ(names(), want);
    EXPECT_EQ(poi(POI_Count()).Source_File, dir + "/a.csv");
    // New categories once each, in the order first met.
    EXPECT_EQ(Category_List.mid(Category_List.size() - 8),
              (QStringList{"C1", "C2", "C3", "C4", "C5", "C6", "C0", "Late"}));
    EXPECT_EQ(Read_Truncated, 0);

    // Cancel at a question far into the file.
    Reset_Document();
    io.shown.clear();
    io.queueAnswer(3);
    read(manyRecords(count, {{80000, "x,y,Stop"}}));
    ASSERT_EQ(POI_Count(), 79999);
    EXPECT_EQ(poi(79999).Name, "P79999");
    EXPECT_EQ(questions(),
              QStringList{Invalid_Line_Text(80001, Bad_Coordinates_Reason, "x,y,Stop")});
    EXPECT_EQ(Read_Truncated, 1);
    EXPECT_TRUE(io.lastMessage().contains("79999 POIs were read")) << qPrintable(io.lastMessage());

    // A quote that never closes, far into the file.
    Reset_Document();
    io.shown.clear();
    Read_Truncated = 0;
    read(manyRecords(count, {{150000, "8.5,47.3,\"open"}}));
    EXPECT_EQ(POI_Count(), 149999);
    EXPECT_EQ(poi(149999).Name, "P149999");
    EXPECT_EQ(io.messages(), QStringList{Missing_Quote_Text(150001)});
    EXPECT_EQ(Read_Truncated, 1);
}

// A quote left open over several lines is a missing quote, also where zero
// bytes end the file after it; one left open on the last line only is a
// record the zeros cut off.
TEST_F(CsvReaderTest, MissingQuoteStopsTheReadAndSaysWhere) {
    const QByteArray opened = "1,2,a\r\n3,4,b\r\n5,6,\"c";
    const QByteArray lines = opened + "\r\nd\r\ne\r\n";
    const QByteArray zeros(4096, '\0');
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList messages;
        QString leftOut; // the reason of the one record left out, if any
    } cases[] = {
        {"at the end of the file", lines, {Missing_Quote_Text(3)}, {}},
        {"before the zeros that end the file", lines + zeros, {Missing_Quote_Text(3)}, {}},
        {"more zeros than a read block",
         lines + QByteArray(Csv_File_Source::kBlock + 3, '\0'),
         {Missing_Quote_Text(3)},
         {}},
        {"on the last line, cut by the zeros", opened + zeros, {}, Cut_Off_By_Zeros_Reason()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        io.shown.clear();
        Read_Truncated = 0;
        Clear_Records_Left_Out();
        const QString path = read(c.bytes);
        EXPECT_EQ(names(), (QStringList{"a", "b"}));
        EXPECT_EQ(path, dir + "/a.csv");
        EXPECT_EQ(Read_Truncated, c.messages.isEmpty() ? 0 : 1);
        EXPECT_EQ(io.messages(), c.messages);
        EXPECT_EQ(
            Records_Left_Out_Text(path).toStdString(),
            c.leftOut.isEmpty()
                ? std::string()
                : ("1 record of " + path + " was left out: 1 " + c.leftOut + ".").toStdString());
    }
    Clear_Records_Left_Out();
    EXPECT_EQ(Missing_Quote_Text(3), "A double quote is missing and QVN cannot continue parsing "
                                     "the file. This error started at around line 3");
}

TEST_F(CsvReaderTest, FullListStopsTheReadAndSaysSo) {
    POI_Array.setCount(kMaxPois - 2);
    read("1,2,a\r\n3,4,b\r\n5,6,c\r\n7,8,d\r\n", 1);
    EXPECT_EQ(POI_Count(), kMaxPois);
    EXPECT_EQ(POI_Array.field(kMaxPois, PoiField::Name), "b");
    EXPECT_EQ(Read_Truncated, 1);
    ASSERT_EQ(io.messages().size(), 1);
    EXPECT_TRUE(io.lastMessage().contains("500000")) << qPrintable(io.lastMessage());
    POI_Array.setCount(0);

    // A file that just fills the list, with a header after its last POI, is no stop.
    io.shown.clear();
    Read_Truncated = 0;
    POI_Array.setCount(kMaxPois - 1);
    read("1,2,a\r\nLongitude,Latitude,x\r\n", 1);
    EXPECT_EQ(POI_Count(), kMaxPois);
    EXPECT_EQ(Read_Truncated, 0);
    EXPECT_TRUE(io.shown.isEmpty());
    POI_Array.setCount(0);
}

TEST_F(CsvReaderTest, MissingOrUnreadableFileLeavesTheListAlone) {
    POI_Record kept;
    kept.Name = "kept";
    POI_Array.append(kept);

    QString path = dir + "/missing.csv";
    Read_CSV(path, 0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(io.messages(),
              QStringList{"File not found. Use File->Open instead and search for it."});
    EXPECT_EQ(names(), QStringList{"kept"});

    io.shown.clear();
    QDir().mkpath(dir + "/folder.csv");
    path = dir + "/folder.csv";
    Read_CSV(path, 0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(io.messages().size(), 1);
    EXPECT_EQ(names(), QStringList{"kept"});

    io.shown.clear();
    path.clear();
    Read_CSV(path, 0); // an empty path: nothing at all
    EXPECT_TRUE(io.shown.isEmpty());
    EXPECT_EQ(names(), QStringList{"kept"});
}

TEST_F(CsvReaderTest, AppendAndReplace) {
    POI_Record old;
    old.Name = "old";
    old.Bearing_Count = 2;
    old.Bearings[1] = {"10", "20", "1"};
    old.Circle_Count = 1;
    old.Circles[1] = {"1", "2", "300"};
    POI_Array.append(old);
    Page_Top = 1;
    read("1,2,a\r\n3,4,b\r\n", 1);
    EXPECT_EQ(names(), (QStringList{"old", "a", "b"}));
    EXPECT_EQ(Page_Top, 1);
    read("5,6,c\r\n", 0);
    EXPECT_EQ(names(), QStringList{"c"});
    // The slot of the old POI keeps nothing of it.
    EXPECT_EQ(poi(1).Bearing_Count, 0);
    EXPECT_EQ(poi(1).Circle_Count, 0);
}

TEST_F(CsvReaderTest, CategoriesAreRegisteredOncePerFile) {
    setColumns({"Longitude", "Latitude", "POI Name", "Category"});
    Category_List = QStringList{"Fuel"};
    const QByteArray bytes = "Longitude,Latitude,Name,Head\r\n"
                             "1,2,a,\"Food, Fuel\"\r\n"
                             "3,4,b,\"Parks,Food\"\r\n"
                             "5,6,c,Coffee & Tea\r\n";
    writeText(Config_Key, "Before", "1"); // the store file exists
    const int writes = fileWrites(storeFile(), [&] { read(bytes); });
    ASSERT_GE(writes, 0) << "the store folder cannot be watched";
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Category_List, (QStringList{"Fuel", "Food", "Parks", "Coffee &amp; Tea"}));
    EXPECT_EQ(poi(1).Category, "Food, Fuel");
    EXPECT_EQ(readText(Categories_Key, "Parks"), "On");
    EXPECT_EQ(readText(Categories_Key, "Head"), "<default>"); // the header names no category
}

TEST_F(CsvReaderTest, FieldsAfterTheLastColumnAndUnitsAndExtraction) {
    setColumns({"Longitude", "Latitude", "POI Name", "Elevation", "Proximity", "Speed", "Address",
                "Description"});
    Read_Units = QStringLiteral("Imperial/US");
    No_StateZip_Extract = QStringLiteral("0");
    No_Phone_Extract = QStringLiteral("0");
    QByteArray line =
        "1,2,a,100,328.1,31,\"1 Main St, Springfield, IL 62701\",Call 217-555-0100 today";
    for (int k = 0; k < 80; ++k) line += ",extra";
    read(line + "\r\n");
    ASSERT_EQ(POI_Count(), 1);
    const POI_Record r = poi(1);
    EXPECT_EQ(r.Elevation, "30.5");
    EXPECT_EQ(r.Proximity, "100");
    EXPECT_EQ(r.Speed, "50");
    EXPECT_EQ(r.State, "IL");
    EXPECT_EQ(r.PostCode, "62701");
    EXPECT_EQ(r.Address, "1 Main St, Springfield");
    EXPECT_EQ(r.Phone, "217-555-0100");

    // Any value other than "Metric" means imperial.
    Read_Units = QStringLiteral("Imperial");
    read("1,2,a,100\r\n");
    EXPECT_EQ(poi(1).Elevation, "30.5");
}

// Rows handed over as record texts, as a worksheet would: the same cut,
// mapping and checks as for a file.
class Text_Rows : public Row_Source {
public:
    explicit Text_Rows(QStringList rows) : rows_(std::move(rows)) {}
    bool next(Source_Record& rec) override {
        if (k_ >= rows_.size()) return false;
        rec.isText = true;
        rec.text = rows_.at(k_++);
        rec.firstLine = rec.lastLine = long(k_);
        rec.ranIntoEnd = k_ == rows_.size();
        return true;
    }

private:
    QStringList rows_;
    qsizetype k_ = 0;
};

TEST_F(CsvReaderTest, RowsOfTextGoThroughTheSameMapping) {
    Text_Rows rows(
        {"Longitude,Latitude,Name", "8.5,47.3,\"Caf\u00e9, Bern\"", "1,2,A & B", "lonely"});
    Read_MColumn_Rows(rows, "/data/book.xlsx", 0);
    EXPECT_EQ(names(), (QStringList{"Caf\u00e9, Bern", "A &amp; B"}));
    EXPECT_EQ(poi(1).Source_File, "/data/book.xlsx");
    // A one-field last row is asked about like any other short record.
    EXPECT_EQ(questions(), QStringList{Invalid_Line_Text(4, Too_Few_Columns_Reason, "lonely")});
}

// All records of a source, as (bytes, first line, last line, ran into end).
struct Cut {
    QByteArray bytes;
    long first, last;
    bool end;
    bool operator==(const Cut&) const = default;
};
std::vector<Cut> cutAll(Row_Source& src) {
    std::vector<Cut> out;
    Source_Record rec;
    while (src.next(rec))
        out.push_back({rec.bytes.toByteArray(), rec.firstLine, rec.lastLine, rec.ranIntoEnd});
    return out;
}

TEST_F(CsvReaderTest, SourceOfRecordsCountsLinesAsAnEditorDoes) {
    Csv_File_Source src(QByteArray("a\r\n\"b\nc\"\rd\r\ne"));
    Source_Record rec;
    struct Want {
        const char* bytes;
        long first, last;
        bool end;
    } want[] = {
        {"a", 1, 1, false}, {"\"b\nc\"", 2, 3, false}, {"d", 4, 4, false}, {"e", 5, 5, true}};
    for (const Want& w : want) {
        ASSERT_TRUE(src.next(rec));
        EXPECT_EQ(rec.bytes.toByteArray(), QByteArray(w.bytes));
        EXPECT_EQ(rec.firstLine, w.first) << w.bytes;
        EXPECT_EQ(rec.lastLine, w.last) << w.bytes;
        EXPECT_EQ(rec.ranIntoEnd, w.end) << w.bytes;
    }
    EXPECT_FALSE(src.next(rec));
    EXPECT_EQ(src.unfinishedLine(), 0);

    // A CR as the very last byte ends its line the way the end of the file
    // would; a CR LF, an LF or a CR with bytes after it do not.
    struct End {
        QByteArray bytes;
        bool ranIntoEnd;
    } ends[] = {
        {"1.5,2.5,x", true},          {"1.5,2.5,x\r", true},     {"1.5,2.5,x\r\n", false},
        {"1.5,2.5,x\n", false},       {"a\nb\r", true},          {"a\r\nb\r\n", false},
        {"1,2,\"q\r\n\"\r\n", false}, {"1,2,\"q\r\n\"\r", true},
    };
    for (const End& e : ends) {
        Csv_File_Source whole(e.bytes), fromFile;
        ASSERT_TRUE(fromFile.open(file("end.csv", e.bytes)));
        const std::vector<Cut> cuts = cutAll(whole);
        ASSERT_FALSE(cuts.empty());
        EXPECT_EQ(cuts.back().end, e.ranIntoEnd) << e.bytes.toStdString();
        EXPECT_TRUE(cuts == cutAll(fromFile)) << e.bytes.toStdString();
    }
}

TEST_F(CsvReaderTest, FileReadInBlocksCutsAsTheWholeBytesDo) {
    // What stands where one block of the file ends and the next begins: a
    // CR LF split in two, a lone CR, a quoted line break, a UTF-8 character
    // split in two (which must still count as UTF-8), a line end as the
    // block's last byte (the next record starts the next block); then a
    // record longer than a block.
    const qsizetype edge = Csv_File_Source::kBlock;
    struct Case {
        const char* name;
        QByteArray around; // placed so that the block boundary falls after its first byte
        bool utf8;
    } cases[] = {
        {"CR LF split", "\r\nx,y,z\r\n", false},     {"lone CR", "\rx,y,z\r\n", false},
        {"quoted break", "\"a\r\nb\",c\r\n", false}, {"UTF-8 split", "\xC3\xA9,\xC3\xA9\n", true},
        {"LF ends the block", "\nx,y,z\r\n", false},
    };
    for (const Case& c : cases) {
        const QByteArray line = "1.5,2.5,name\r\n";
        QByteArray bytes = line.repeated((edge - 1) / line.size());
        bytes +=
            QByteArray(edge - 1 - bytes.size(), 'p'); // the first byte of around ends the block
        bytes += c.around;
        bytes += line.repeated(edge / line.size() + 1); // more than one more block
        bytes += "3,4,last";
        const QString path = file("blocks.csv", bytes);
        Csv_File_Source fromFile, whole(bytes);
        ASSERT_TRUE(fromFile.open(path)) << c.name;
        EXPECT_EQ(fromFile.dropsLoneFieldAtEnd(), whole.dropsLoneFieldAtEnd()) << c.name;
        EXPECT_TRUE(cutAll(fromFile) == cutAll(whole)) << c.name;
        EXPECT_EQ(fromFile.utf8(), c.utf8) << c.name;
        EXPECT_EQ(whole.utf8(), c.utf8) << c.name;
        EXPECT_FALSE(fromFile.endedEarly()) << c.name;
    }
    // One record three blocks long.
    const QByteArray longRecord = "1,2,\"" + QByteArray(3 * edge, 'q') + "\"\r\n5,6,b";
    Csv_File_Source src;
    ASSERT_TRUE(src.open(file("long.csv", longRecord)));
    const std::vector<Cut> cuts = cutAll(src);
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].bytes.size(), 3 * edge + 6);
    EXPECT_EQ(cuts[1].bytes, "5,6,b");
}

TEST_F(CsvReaderTest, Utf16FilesOfManyBlocksReadWhole) {
    // Names of characters outside the first plane (two units each), so that
    // the ends of the blocks read fall inside such pairs too; with or without
    // one unit before them, both halves are met. Every other record spans two
    // lines.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    for (const bool big : {false, true})
        for (const QString& before : {QString(), QStringLiteral("a")}) {
            SCOPED_TRACE(std::string(big ? "big" : "little") + " endian " + before.toStdString());
            QString text;
            QStringList want;
            for (int k = 1; text.size() < 3 * Csv_File_Source::kBlock / 2; ++k) {
                const QString name = before + face.repeated(20) + QString::number(k);
                if (k % 2) {
                    text += "8.5,47.3," + name + "\r\n";
                    want << name;
                } else {
                    text += "8.5,47.3,\"" + name + "\r\nz\",x\r\n";
                    want << name + "&lt;br&gt;z";
                }
            }
            const QByteArray bytes = utf16(text, big);
            const QString path = file("u16.csv", bytes);
            Csv_File_Source fromFile, whole(bytes);
            ASSERT_TRUE(fromFile.open(path));
            EXPECT_TRUE(cutAll(fromFile) == cutAll(whole));
            EXPECT_TRUE(fromFile.utf8());
            EXPECT_FALSE(fromFile.endedEarly());
            io.shown.clear();
            read(bytes);
            EXPECT_EQ(names(), want);
            EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
        }
    // Half a unit, or half a pair, at the very end stands for one character.
    read(utf16("1,2,a\n3,4,b", false) + "x");
    EXPECT_EQ(names(), (QStringList{"a", "b\ufffd"}));
    read(utf16("1,2,a\n3,4,b" + QString(QChar(0xD83D)), true));
    EXPECT_EQ(names(), (QStringList{"a", "b\ufffd"}));
}

// Cuts the file short after the first record, as another program writing it
// would, then hands on the records as the file source gives them.
class Cut_Short_Source : public Row_Source {
public:
    Cut_Short_Source(Csv_File_Source& src, QString path, qint64 keep)
        : src_(src), path_(std::move(path)), keep_(keep) {}
    bool next(Source_Record& r) override {
        const bool got = src_.next(r);
        if (!done_) {
            done_ = true;
            QFile(path_).resize(keep_);
        }
        return got;
    }
    bool utf8() const override { return src_.utf8(); }
    bool endedEarly() const override { return src_.endedEarly(); }
    long unfinishedLine() const override { return src_.unfinishedLine(); }

private:
    Csv_File_Source& src_;
    QString path_;
    qint64 keep_;
    bool done_ = false;
};

TEST_F(CsvReaderTest, FileCutShortWhileReadEndsTheReadWithAMessage) {
    // More blocks of records than the source reads ahead of the records
    // taken; once the first is taken the file shrinks to one block. A mapped
    // file would kill the program here (SIGBUS).
    QByteArray bytes;
    long lines = 0;
    while (bytes.size() < 12 * Csv_File_Source::kBlock)
        bytes += "8.5,47.3,P" + QByteArray::number(++lines) + "\r\n";
    const QString path = file("cut.csv", bytes);
    Csv_File_Source src;
    ASSERT_TRUE(src.open(path));
    Cut_Short_Source cut(src, path, Csv_File_Source::kBlock + 5);
    Read_MColumn_Rows(cut, path, 0);
    EXPECT_GT(POI_Count(), 1000);
    EXPECT_LT(POI_Count(), lines);
    EXPECT_TRUE(src.endedEarly());
    EXPECT_EQ(Read_Truncated, 1);
    EXPECT_EQ(io.lastMessage(), Ended_Early_Text(path, POI_Count()));
}

// A file of zero bytes only, as a crash leaves one, holds no record: nothing
// is read and nothing asked, after a byte-order mark too; one larger than any
// memory (sparse) alike, none of it read.
TEST_F(CsvReaderTest, FilesOfZeroBytesHoldNoRecord) {
    const QByteArray zeros(3 << 20, '\0');
    for (const QByteArray& start : {QByteArray(), QByteArray("\xEF\xBB\xBF"),
                                    QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF")}) {
        SCOPED_TRACE(start.toHex().toStdString());
        io.shown.clear();
        read(start + zeros);
        EXPECT_EQ(POI_Count(), 0);
        EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
        EXPECT_EQ(Read_Truncated, 0);
    }
    QString path = file("huge.csv", {});
    QFile huge(path);
    if (!huge.open(QIODevice::WriteOnly) || !huge.resize(qint64(1) << 40))
        GTEST_SKIP() << "the file system of " << qPrintable(dir)
                     << " holds no sparse file of 1 TiB";
    huge.close();
    Read_CSV(path, 0);
    EXPECT_EQ(POI_Count(), 0);
    EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
}

// The flavours of CSV the reader takes, for the tables of zero bytes below.
struct Csv_Flavour {
    const char* name;
    QByteArray (*encode)(const QString& text);
    // Of a cut after k bytes of a record's encoded text: its characters that
    // are there as the file's end is read (a UTF-16 unit whose second byte is
    // lost to the zeros is whole when that byte was zero too).
    qsizetype (*charsIn)(const QString& text, qsizetype k);
};
qsizetype bytesAreChars(const QString&, qsizetype k) {
    return k;
}
qsizetype utf8CharsIn(const QString& text, qsizetype k) {
    qsizetype chars = 0;
    while (chars < text.size() && text.left(chars + 1).toUtf8().size() <= k) ++chars;
    return chars;
}
const Csv_Flavour kFlavours[] = {
    {"UTF-8", [](const QString& t) { return t.toUtf8(); }, utf8CharsIn},
    {"UTF-8 with BOM", [](const QString& t) { return "\xEF\xBB\xBF" + t.toUtf8(); }, utf8CharsIn},
    {"Windows-1252", [](const QString& t) { return encodeCp1252(t); }, bytesAreChars},
    {"UTF-16 little endian", [](const QString& t) { return utf16(t, false); },
     // Latin-1 characters: the high byte of every unit is zero.
     [](const QString&, qsizetype k) { return (k + 1) / 2; }},
    {"UTF-16 big endian", [](const QString& t) { return utf16(t, true); },
     // The high byte comes first: a unit cut after it is not there.
     [](const QString&, qsizetype k) { return k / 2; }},
};
// The encoded text of a file less its byte-order mark, for a prefix's length.
qsizetype markOf(const Csv_Flavour& f) {
    return f.encode(QString()).size();
}

// A record cut at every offset, followed by zero bytes up to the end of the
// file (a few of them, 4,093 or 4,099, or more than a block): the records
// before it are read as they are, the cut record is no POI and is said to be
// cut off, and the whole record (its line end, or the CR of a CR LF, there)
// is read as it is. A record whose line end was never written cannot be told
// from a cut one, so it is left out too. In every flavour and line-end style.
TEST_F(CsvReaderTest, RecordsCutByTheZerosThatEndTheFileAreLeftOutAndSaid) {
    const qsizetype zeroCounts[] = {1, 2, 4093, 4099, Csv_File_Source::kBlock + 3};
    for (const Csv_Flavour& f : kFlavours)
        for (const QString& lineEnd : {QStringLiteral("\r\n"), QStringLiteral("\n")}) {
            SCOPED_TRACE(std::string(f.name) + (lineEnd.size() == 2 ? " CR LF" : " LF"));
            const QStringList before = {"8.5,47.3,P1 Z\u00fcrich,1 Main St",
                                        "-1.5,51.25,\"P2, Tower\",2 Oak Ave"};
            const QString last = "8.625,47.375,P11 Caf\u00e9,11 Sunset Blvd" + lineEnd;
            const QString start = before.join(lineEnd) + lineEnd;
            const QByteArray head = f.encode(start);
            const QByteArray tail = f.encode(last).mid(markOf(f));
            const qsizetype content = last.size() - lineEnd.size();
            for (qsizetype k = 0; k <= tail.size(); ++k) {
                SCOPED_TRACE("cut after " + std::to_string(k) + " bytes");
                qsizetype zeros = zeroCounts[std::size_t(k) % std::size(zeroCounts)];
                // One zero byte after the low half of a little-endian unit
                // is its high half: the file then ends in no zero byte.
                if (zeros == 1 && k % 2 == 1 && f.charsIn(last, k) * 2 > k) zeros = 2;
                io.shown.clear();
                Clear_Records_Left_Out();
                const QString path = read(head + tail.left(k) + QByteArray(zeros, '\0'));
                const qsizetype chars = f.charsIn(last, k);
                const bool cut = chars > 0 && chars <= content;
                QStringList want = {"P1 Z\u00fcrich", "P2, Tower"};
                if (chars > content) want << "P11 Caf\u00e9";
                EXPECT_EQ(names(), want);
                EXPECT_EQ(Records_Left_Out_Text(path).toStdString(),
                          cut ? ("1 record of " + path + " was left out: 1 " +
                                 Cut_Off_By_Zeros_Reason() + ".")
                                    .toStdString()
                              : std::string());
                EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
                EXPECT_EQ(Read_Truncated, 0);
            }
        }
    Clear_Records_Left_Out();
}

// A block of zero bytes inside a file, as a crash or a bad copy leaves one:
// it replaced text and line ends alike, so what stands from the record it
// begins in up to the first line end after it is one record, damaged, and
// left out and said, whatever quotes the zeros took away; the records before
// and after it are read as they are. The block begins at every offset around
// one record, in every flavour and line-end style, and is as long as the
// shortest run that counts or a page; then blocks longer than a read block.
TEST_F(CsvReaderTest, BlocksOfZerosInsideAFileLeaveOutOneDamagedRecord) {
    struct Record {
        QString text, name;
    };
    auto records = [](int count, const QString& lineEnd) {
        std::vector<Record> out;
        for (int i = 0; i < count; ++i) {
            const QString n = QString::number(i);
            const QString name =
                i % 2 ? "P" + n + ", Caf\u00e9 \"Z\u00fcrich\"" : "P" + n + " Caf\u00e9";
            QString quoted = name;
            quoted.replace("\"", "\"\"");
            out.push_back({"8." + n + ",47." + n + (i % 2 ? ",\"" + quoted + "\"" : "," + name) +
                               "," + n + " Main St" + lineEnd,
                           name});
        }
        return out;
    };
    struct Block {
        qsizetype chars;     // the block's length in characters (UTF-16 units)
        int records;         // of the file
        int around;          // the record whose every offset a block begins at
        qsizetype stepChars; // between the offsets tried
    } blocks[] = {
        {Csv_File_Source::kZeroRun, 400, 200, 1},
        {4096, 400, 150, 1},
        {Csv_File_Source::kBlock + 3, 60000, 20000, 11},
    };
    for (const Block& b : blocks)
        for (const Csv_Flavour& f : kFlavours)
            for (const QString& lineEnd : {QStringLiteral("\r\n"), QStringLiteral("\n")}) {
                if (b.records > 1000 && (lineEnd.size() == 1 || f.charsIn != utf8CharsIn))
                    continue; // the long blocks in one flavour
                SCOPED_TRACE(std::string(f.name) + (lineEnd.size() == 2 ? " CR LF" : " LF") +
                             ", a block of " + std::to_string(b.chars));
                const std::vector<Record> recs = records(b.records, lineEnd);
                const qsizetype unit =
                    f.charsIn == bytesAreChars || f.charsIn == utf8CharsIn ? 1 : 2;
                // Where each record starts and where its line end does, in bytes.
                std::vector<qsizetype> starts, ends;
                QByteArray bytes = f.encode(QString());
                for (const Record& r : recs) {
                    starts.push_back(bytes.size());
                    ends.push_back(bytes.size() + f.encode(r.text.chopped(lineEnd.size())).size() -
                                   markOf(f));
                    bytes += f.encode(r.text).mid(markOf(f));
                }
                const qsizetype length = b.chars * unit;
                const qsizetype from = ends[std::size_t(b.around) - 1];
                const qsizetype to = starts[std::size_t(b.around) + 1] + unit;
                for (qsizetype at = from; at <= to; at += b.stepChars * unit) {
                    SCOPED_TRACE("at " + std::to_string(at));
                    QByteArray damaged = bytes;
                    damaged.replace(at, length, QByteArray(length, '\0'));
                    // The record the block's end is in, and those after it.
                    std::size_t last = 0;
                    while (last + 1 < recs.size() && starts[last + 1] <= at + length) ++last;
                    QStringList want;
                    for (std::size_t i = 0; i < recs.size(); ++i)
                        if (ends[i] < at || i > last) want << recs[i].name;
                    io.shown.clear();
                    Clear_Records_Left_Out();
                    const QString path = read(damaged);
                    ASSERT_EQ(names(), want);
                    EXPECT_EQ(Records_Left_Out_Text(path).toStdString(),
                              ("1 record of " + path + " was left out: 1 " +
                               Damaged_By_Zeros_Reason() + ".")
                                  .toStdString());
                    EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
                    EXPECT_EQ(Read_Truncated, 0);
                }
            }
    Clear_Records_Left_Out();
}

// A zero byte is no text: one in a field, a short run, or a run long enough
// to have taken line ends makes the record damaged, also on a line of its
// own, and in a record over several lines; a closing quote a long run
// replaced takes no record after it along, and a short run inside quotes
// leaves the quotes to end the record.
TEST_F(CsvReaderTest, ZeroBytesInARecordMakeItDamaged) {
    const int run = Csv_File_Source::kZeroRun;
    const QByteArray shortRun(run - 1, '\0'), longRun(run, '\0');
    struct Case {
        const char* name;
        QByteArray middle; // between "1,2,first" and "5,6,last"
        QStringList names;
        long damaged;
    } cases[] = {
        {"one NUL", QByteArray("3,4,Br\0idge\r\n", 13), {"first", "last"}, 1},
        {"a short run", "3,4,a" + shortRun + "b\r\n", {"first", "last"}, 1},
        {"one NUL in a coordinate", QByteArray("3,\0,Bridge\r\n", 12), {"first", "last"}, 1},
        {"a line of one NUL", QByteArray("\0\r\n", 3), {"first", "last"}, 1},
        {"a short run in quotes over lines",
         "3,4,\"a" + shortRun + "\r\nb\",c\r\n",
         {"first", "last"},
         1},
        {"a long run", "3,4,a" + longRun + "b\r\n", {"first", "last"}, 1},
        {"a line of a long run", longRun + "\r\n", {"first", "last"}, 1},
        {"in a quoted field over lines",
         "3,4,\"a\r\n" + longRun + "\",c\r\n",
         {"first", "last"},
         1},
        {"for a closing quote", "3,4,\"a" + longRun + "b,c\r\n", {"first", "last"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        io.shown.clear();
        Clear_Records_Left_Out();
        const QString path = read("1,2,first\r\n" + c.middle + "5,6,last\r\n");
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(Records_Left_Out_Count(), c.damaged);
        EXPECT_TRUE(Records_Left_Out_Text(path).contains(Damaged_By_Zeros_Reason()))
            << qPrintable(Records_Left_Out_Text(path));
    }
    Clear_Records_Left_Out();
}

// The program's own CSV file followed by 1.5 GiB of zero bytes (sparse) reads
// under an address-space limit of 1 GiB as the file alone does, and the same
// file cut inside its last record gives the records before it and says that
// one was cut off; 1.5 GiB of zeros in its middle give the records around
// them, the one they cut said to be damaged.
TEST_F(CsvReaderTest, CommandLineReadsItsOwnCsvFollowedByZerosAsTheFileAlone) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build reserves more address space than any limit leaves";
#endif
    const QString prlimit = findTool("prlimit");
    if (prlimit.isEmpty()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<gpx version=\"1.1\">\r\n";
    const int count = 5000;
    for (int k = 0; k < count; ++k)
        gpx += "<wpt lat=\"47." + QByteArray::number(k) + "\" lon=\"8.5\"><name>P" +
               QByteArray::number(k) + " Caf\xC3\xA9</name></wpt>\r\n";
    const QString made = file("made.gpx", gpx + "</gpx>\r\n");
    const RunResult own = runProgram(quorvinBinary(), {made, "-o", dir + "/own.csv"}, dir);
    ASSERT_TRUE(own.finished && own.exitCode == 0) << qPrintable(own.err);
    const QByteArray csv = readAll(dir + "/own.csv");
    ASSERT_TRUE(csv.endsWith("\r\n"));
    const QString in = dir + "/in.csv", out = dir + "/out.gpx";
    auto run = [&](const QByteArray& start, qint64 size) {
        writeAll(in, start);
        if (size > start.size()) {
            EXPECT_TRUE(QFile::resize(in, size));
        }
        QFile::remove(out);
        return runProgram(
            prlimit, {"--as=" + QString::number(qint64(1) << 30), quorvinBinary(), in, "-o", out},
            dir);
    };
    static const QRegularExpression stamp("<time>[^<]*</time>");
    auto written = [&] { return QString::fromUtf8(readAll(out)).remove(stamp); };
    const qint64 huge = qint64(3) << 29;
    RunResult r = run(csv, 0);
    ASSERT_TRUE(r.finished && r.exitCode == 0) << qPrintable(r.err);
    const QString alone = written();
    EXPECT_EQ(alone.count("<wpt "), count);

    r = run(csv, huge);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(r.err, QString());
    EXPECT_EQ(written(), alone);

    const qsizetype lastLine = csv.lastIndexOf('\n', csv.size() - 2) + 1;
    r = run(csv.left(lastLine + 12), huge);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(r.err.trimmed().toStdString(),
              ("1 record of " + in + " was left out: 1 " + Cut_Off_By_Zeros_Reason() + ".")
                  .toStdString());
    EXPECT_EQ(written().count("<wpt "), count - 1);

    // The middle of the file zeroed over 1.5 GiB (a hole): the zeros are
    // passed over, not held.
    writeAll(in, csv.left(csv.size() / 2));
    ASSERT_TRUE(QFile::resize(in, csv.size() / 2 + huge));
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write(csv.mid(csv.size() / 2)), csv.size() - csv.size() / 2);
    }
    QFile::remove(out);
    r = runProgram(
        prlimit, {"--as=" + QString::number(qint64(1) << 30), quorvinBinary(), in, "-o", out}, dir);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(r.err.trimmed().toStdString(),
              ("1 record of " + in + " was left out: 1 " + Damaged_By_Zeros_Reason() + ".")
                  .toStdString());
    const QString kept = written();
    EXPECT_EQ(kept.count("<wpt "), count - 1);
    EXPECT_FALSE(kept.contains(QChar(0))) << "a POI holds zero bytes";
}

TEST_F(CsvReaderTest, RecordLongerThanTheLimitStopsTheReadAndSaysSo) {
    // Two POIs, then a line of three blocks without a line end in it, then
    // one more POI that is not reached: the record is too long, and the file
    // is whole. The limit of the test is one block, the program's is 256 MB.
    const qsizetype limit = Csv_File_Source::kBlock;
    for (const QByteArray& filler : {QByteArray("x"), QByteArray("\"")}) {
        SCOPED_TRACE(filler.toStdString());
        io.shown.clear();
        Read_Truncated = 0;
        const QString path =
            file("long.csv", "1,2,a\n3,4,b\n" + filler.repeated(3 * limit) + "\n5,6,c\n");
        Csv_File_Source src;
        src.setMaxRecord(limit);
        ASSERT_TRUE(src.open(path));
        Read_MColumn_Rows(src, path, 0);
        EXPECT_EQ(names(), (QStringList{"a", "b"}));
        EXPECT_EQ(Read_Truncated, 1);
        EXPECT_EQ(io.messages(), QStringList{Record_Too_Long_Text(path, 3, limit, 2)});
    }
    const QString text = Record_Too_Long_Text("/d/a.csv", 7, Csv_File_Source::kMaxRecord, 0);
    EXPECT_TRUE(text.contains("line 7 of /d/a.csv")) << qPrintable(text);
    EXPECT_TRUE(text.contains("longer than 256 MB")) << qPrintable(text);
    EXPECT_FALSE(text.contains("cut short")) << qPrintable(text);
    EXPECT_TRUE(Record_Too_Long_Text("a", 1, 1000, 0).contains("longer than 1000 bytes"));
    const QString one = "\r\n1 POI was read. The list is not marked as a copy of that file.";
    EXPECT_TRUE(Record_Too_Long_Text("a", 2, 1000, 1).endsWith(one));
    EXPECT_TRUE(Read_Stopped_Text("a", "why", 1).endsWith(one));
}

// Answers as the command line does, and counts the questions.
class Counting_Headless : public HeadlessUserIo {
public:
    int question(const QString& prompt, const QString& title, MsgIcon icon, int defaultButton,
                 bool showApplyAll, const QStringList& captions, int escapeButton = 0) override {
        ++questions;
        return HeadlessUserIo::question(prompt, title, icon, defaultButton, showApplyAll, captions,
                                        escapeButton);
    }
    int questions = 0;
};

TEST_F(CsvReaderTest, CommandLineAsksOncePerKindAndCountsWhatItLeftOut) {
    // Coordinates in a human form, as some programs write them: not read
    // as coordinates, so these records are discarded, but said so.
    QByteArray bytes = "Longitude,Latitude,Name\r\n8.5,47.3,plain 1\r\n";
    for (int k = 0; k < 16; ++k)
        bytes += "E 8\xC2\xB0 3" + QByteArray::number(k) + ".5',N 47\xC2\xB0 12.345',human " +
                 QByteArray::number(k) + "\r\n";
    bytes += "just one\r\n-1.5,51,plain 2\r\nshort,two\r\n2,3,plain 3\r\n";
    Counting_Headless headless;
    setUserIo(&headless);
    Clear_Records_Left_Out();
    const QString path = read(bytes);
    setUserIo(&io);
    EXPECT_EQ(names(), (QStringList{"plain 1", "plain 2", "plain 3"}));
    EXPECT_EQ(headless.questions, 2); // one for each kind
    EXPECT_EQ(Records_Left_Out_Count(), 18);
    EXPECT_EQ(Records_Left_Out_Text(path),
              "18 records of " + path +
                  " were left out: 2 discarded with fewer than 3 columns, 16 discarded "
                  "without valid coordinates.");
    // Answers of the user count too; records kept at the user's word do not.
    Clear_Records_Left_Out();
    io.queueAnswer(1);
    io.queueAnswer(2);
    read("0,0,a\r\n1,2,b\r\n0,0,c\r\n");
    EXPECT_EQ(names(), (QStringList{"a", "b"}));
    EXPECT_EQ(Records_Left_Out_Text(dir + "/a.csv"),
              "1 record of " + dir +
                  "/a.csv was left out: 1 discarded without valid "
                  "coordinates.");
    Clear_Records_Left_Out();
}

TEST_F(CsvReaderTest, DiscardedRecordsTakeNoRoomAndPiecesStaySmall) {
    // Very many one-field lines around a few POIs and a record over two
    // lines: each piece holds a bounded number of records, the cut is that
    // of the whole bytes, and one question discards them all.
    const int lines = 600000;
    QByteArray bytes = "1,2,first\n";
    bytes += QByteArray("x\n").repeated(lines / 2);
    bytes += "3,4,\"mid\ndle\"\n";
    bytes += QByteArray("y\r\n").repeated(lines / 2);
    bytes += "5,6,last\n";
    const QString path = file("many.csv", bytes);
    {
        Csv_File_Source src;
        ASSERT_TRUE(src.open(path));
        Csv_Piece piece;
        std::vector<Source_Record> records;
        qsizetype total = 0, pieces = 0;
        while (src.nextPiece(piece)) {
            records.clear();
            Cut_Csv_Piece(piece, records);
            EXPECT_LE(qsizetype(records.size()), Csv_File_Source::kPieceRecords);
            total += qsizetype(records.size());
            ++pieces;
        }
        EXPECT_EQ(total, lines + 3);
        EXPECT_GT(pieces, lines / Csv_File_Source::kPieceRecords);
    }
    Csv_File_Source fromFile, whole(bytes);
    ASSERT_TRUE(fromFile.open(path));
    EXPECT_TRUE(cutAll(fromFile) == cutAll(whole));

    Counting_Headless headless;
    setUserIo(&headless);
    Clear_Records_Left_Out();
    read(bytes);
    setUserIo(&io);
    EXPECT_EQ(names(), (QStringList{"first", "mid&lt;br&gt;dle", "last"}));
    EXPECT_EQ(headless.questions, 1);
    EXPECT_EQ(Records_Left_Out_Count(), lines);
    Clear_Records_Left_Out();
}

TEST_F(CsvReaderTest, CommandLinePrintsOneQuestionForAFileOfJunkLines) {
    // The program itself: a file of many junk lines gives one question on
    // stderr, and the POIs among them are written.
    QByteArray bytes = "8.5,47.3,Zoo\n";
    bytes += QByteArray("?\n").repeated(300000);
    bytes += "-1.5,51,Tower\n";
    const QString in = file("junk.csv", bytes);
    const QString out = dir + "/junk.gpx";
    const RunResult r = runProgram(quorvinBinary(), {in, "-o", out}, dir);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.err.count("POI on line"), 1) << qPrintable(r.err.left(2000));
    EXPECT_TRUE(r.err.contains("[Discard, applied to the entire file]")) << qPrintable(r.err);
    EXPECT_EQ(readAll(out).count("<wpt "), 2);
}

} // namespace
} // namespace qvn::test
