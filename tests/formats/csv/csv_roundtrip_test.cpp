// What the writers write comes back: M-Column files read back through every
// column name, metric and imperial, and Python's csv module (RFC 4180) reads
// the same fields that were meant, and writes files that read back the same.

#include "csv_test_support.h"

#include "formats/csv/column_mapping.h"
#include "formats/csv/csv_reader.h"
#include "formats/csv/csv_writers.h"
#include "formats/csv/sheet_cells.h"
#include "services/transcoder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace qvn::test {
namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

class CsvRoundTripTest : public CsvTest {
protected:
    void SetUp() override {
        CsvTest::SetUp();
        // Read and write units are set to the same value, so a file is read back in the units it
        // was written in; the units test below changes both together for the same reason.
        Read_Units = Write_Units = QStringLiteral("Metric");
        CSV_Header_Flag = QStringLiteral("0");
        CSV_Line_Break = QStringLiteral("LF (HEX 0A)");
        No_Phone_Extract = No_StateZip_Extract = QStringLiteral("1");
    }

    // POIs whose every field survives a trip through its columns.
    static std::vector<POI_Record> samples() {
        // Sample a fills every field with the hard cases together: quotes and a comma in the name,
        // escaped markup in the comment and description, percent escapes and a '|' in the link,
        // and numbers in text form for elevation, proximity and speed.
        POI_Record a;
        a.Longitude = "8.5";
        a.Latitude = "47.25";
        a.Elevation = "12.3";
        a.Time = "2024-01-02T03:04:05Z";
        a.Name = "Caf\u00e9 \"Zur Post\", Bern";
        a.Comment = "say \"hi\"&lt;br&gt;then go";
        a.Description = "Tom&apos;s &amp; Co &lt;b&gt;best&lt;/b&gt;";
        a.Link = "http://x/a%20b.jpg|/pics/d%2Ce.jpg";
        a.Address = "1 Main St";
        a.City = "Springfield";
        a.State = "IL";
        a.Country = "USA";
        a.PostCode = "62701";
        a.Phone = "217 555 0100";
        a.Phone2 = "+1 217 555 0101";
        a.Fax = "(217) 555-0102";
        a.Email = "info@example.com";
        a.Proximity = "100";
        a.Speed = "80";
        a.Symbol = "Flag, Blue";
        a.Display = "SymbolAndName";
        a.Category = "Food,Fuel";

        // Sample b has negative coordinates and a name with Cyrillic letters and a euro sign; the
        // Garmin case further down expects only the Cyrillic letters to turn into '?', since
        // Windows-1252 has the euro.
        POI_Record b;
        b.Longitude = "-122.4194";
        b.Latitude = "-37.7749";
        b.Name = "\u041c\u043e\u0441\u043a\u0432\u0430 \u20ac"; // outside Windows-1252
        b.City = "Ottawa";
        b.State = "ON";
        b.PostCode = "K1A 0B1";
        b.Address = "24 Sussex Dr";
        b.Phone = "613 555 0100";
        b.Symbol = "Flag";

        // Latitude ".5" is kept in its written form by a CSV file but comes back as "0.5" from a
        // workbook (see workbookForm). The '@' names with no speed must come back whole, with
        // Speed still empty, even though the Name column also carries the speed.
        POI_Record c;
        c.Longitude = "0";
        c.Latitude = ".5";
        c.Name = "Joe@Home";
        c.Symbol = "Flag";

        POI_Record d;
        d.Longitude = "1";
        d.Latitude = "2";
        d.Name = "Room@12";
        d.Symbol = "Flag";
        return {a, b, c, d};
    }

    // The fields a column carries from a POI to the file and back.
    static QList<PoiField> carried(Column_Kind k) {
        using F = PoiField;
        switch (k) {
        case Column_Kind::Name:
            // Speed is listed with Name because the Name column carries it too; the Name column
            // test compares both fields.
            return {F::Name, F::Speed};
        case Column_Kind::Address_City_State:
            return {F::Address, F::City, F::State};
        case Column_Kind::Address_City_State_Phone:
            return {F::Address, F::City, F::State, F::Phone};
        case Column_Kind::Address_City_State_PostCode_Phone:
        // Address_Lines carries the same five fields as the combined address, city, state, post
        // code and phone column.
        case Column_Kind::Address_Lines:
            return {F::Address, F::City, F::State, F::PostCode, F::Phone};
        case Column_Kind::City_State_PostCode:
            return {F::City, F::State, F::PostCode};
        case Column_Kind::State_PostCode:
            return {F::State, F::PostCode};
        // Every other kind is looked up one to one in the table below.
        default:
            break;
        }
        // The tricky-values test uses the first entry of the result as the field that a text
        // column is filled through.
        static const std::pair<Column_Kind, F> simple[] = {
            {Column_Kind::Longitude, F::Longitude},
            {Column_Kind::Latitude, F::Latitude},
            {Column_Kind::Elevation, F::Elevation},
            {Column_Kind::Comment, F::Comment},
            {Column_Kind::Description, F::Description},
            {Column_Kind::Address, F::Address},
            {Column_Kind::City, F::City},
            {Column_Kind::State, F::State},
            {Column_Kind::Country, F::Country},
            {Column_Kind::PostCode, F::PostCode},
            {Column_Kind::Phone, F::Phone},
            {Column_Kind::Phone2, F::Phone2},
            {Column_Kind::Fax, F::Fax},
            {Column_Kind::Email, F::Email},
            {Column_Kind::Symbol, F::Symbol},
            {Column_Kind::Display, F::Display},
            {Column_Kind::Category, F::Category},
            {Column_Kind::Proximity, F::Proximity},
            {Column_Kind::Speed, F::Speed},
            {Column_Kind::Link, F::Link},
            {Column_Kind::Time, F::Time}};
        for (const auto& [kind, field] : simple)
            if (kind == k) return {field};
        return {};
    }

    // A workbook keeps positions and measures as number cells, which read
    // back in the number's own form (".5" as "0.5").
    static QString workbookForm(const char* ext, PoiField f, const QString& text) {
        // Only these five fields are stored as number cells; every other field is compared as it
        // was written.
        const bool number = f == PoiField::Latitude || f == PoiField::Longitude ||
                            f == PoiField::Elevation || f == PoiField::Proximity ||
                            f == PoiField::Speed;
        if (QString(ext) == ".csv" || !number || text.isEmpty()) return text;
        return Cell_Number_Text(text.toDouble());
    }

    // Runs the system Python on a script with arguments; its output.
    static QByteArray python(const QString& script, const QStringList& args, bool* ok) {
        QProcess p;
        // With "-c", the script is given as text, and the arguments that follow reach it as
        // sys.argv[1] onward.
        p.start(kPython, QStringList{"-c", script} + args);
        *ok =
            p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        // A failure is only recorded here, not fatal; the caller still gets whatever stdout was
        // read and must check ok before using it.
        if (!*ok) ADD_FAILURE() << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }
};

// This runs 3 formats × 2 unit systems × every column name except the first. Each pass writes the
// four samples and reads them back.
TEST_F(CsvRoundTripTest, EveryColumnComesBackMetricAndImperialInEveryFormat) {
    // The same trip through a CSV file and through both kinds of workbook.
    for (const char* ext : {".csv", ".xls", ".xlsx"})
        for (const char* units : {"Metric", "Imperial/US"}) {
            Read_Units = Write_Units = QString::fromLatin1(units);
            // SCOPED_TRACE names the format, the units and the column in any failure, since one
            // test body covers all of these cases.
            for (const QString& name : Column_Field_Names().mid(1)) {
                SCOPED_TRACE(std::string(ext) + " " + units + " " + name.toStdString());
                const Column_Kind kind = Column_Kind_Of(name);
                // The coordinates are columns of every profile; they are tried in
                // another order. A last column that is never empty keeps every
                // record at three fields or more.
                const QString last = kind == Column_Kind::Symbol ? "POI Name" : "Symbol";
                // A coordinate column under test is already in the profile, so the two are only
                // swapped and not added a second time.
                if (kind == Column_Kind::Longitude || kind == Column_Kind::Latitude)
                    setColumns({"Latitude", "Longitude", last});
                else
                    setColumns({"Longitude", "Latitude", name, last});
                // POI_Array is refilled before each write and cleared before each read, so the
                // count after reading counts only the records the reader made.
                POI_Array.setCount(0);
                for (const POI_Record& r : samples()) POI_Array.append(r);
                const QString path = dir + "/trip" + ext;
                ASSERT_TRUE(Save_MColumn(path, 2, 0));
                POI_Array.setCount(0);
                QString p = path;
                Read_CSV(p, 0);
                ASSERT_EQ(POI_Count(), long(samples().size()));
                // io.shown holds what the reader showed to the user; it must stay empty, and the
                // collected messages are printed if it does not.
                EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
                QList<PoiField> fields = carried(kind);
                fields << PoiField::Longitude << PoiField::Latitude;
                // POIs are numbered from 1, so sample i - 1 is the sample that POI i must match.
                for (long i = 1; i <= POI_Count(); ++i) {
                    const POI_Record want = samples()[std::size_t(i - 1)];
                    const POI_Record got = poi(i);
                    for (PoiField f : fields)
                        EXPECT_EQ(got.field(f), workbookForm(ext, f, want.field(f)))
                            << "POI " << i << " field " << int(f);
                }
            }
        }
}

// Each value is given to one text column, in every layout, and must come back exactly. The cases
// include quotes at the start, end and middle, separators, escaped markup, strings with leading
// zeros or a number form, '@' names, and spaces at either end.
TEST_F(CsvRoundTripTest, TrickyValuesComeBackThroughCsvAndWorkbooks) {
    // Values in the stored form that a writer and a reader could part with.
    const QStringList values = {
        "",
        "\"quoted\"",
        "\"",
        "\"\"",
        "\"start",
        "end\"",
        "mid\"dle",
        "a, b",
        ",",
        "a,",
        "line&lt;br&gt;break",
        "0123",
        "007",
        "1e5",
        "-0",
        "a@b",
        "@",
        "Room@12",
        " padded ",
        "x ",
        "&amp; &apos;",
    };
    const QStringList textColumns = {"POI Name", "Comment", "Description", "Address",
                                     "City",     "State",   "Country",     "Post Code",
                                     "Phone",    "Phone2",  "Fax",         "Email",
                                     "Symbol",   "Display", "Category",    "Time"};
    // The column under test last (so an empty value is an empty last field)
    // and between the coordinates. Rows of a worksheet end at their last
    // cell that holds a value, so there it stands between the coordinates
    // only.
    struct Layout {
        const char* ext;
        bool last;
    } layouts[] = {{".csv", true}, {".csv", false}, {".xlsx", false}, {".xls", false}};
    for (const Layout& l : layouts)
        for (const QString& column : textColumns) {
            SCOPED_TRACE(std::string(l.ext) + (l.last ? " last " : " between ") +
                         column.toStdString());
            if (l.last)
                setColumns({"Longitude", "Latitude", column});
            else
                setColumns({"Longitude", column, "Latitude"});
            // For "POI Name" this is Name, so Speed stays empty and does not become part of the
            // written name.
            const PoiField field = carried(Column_Kind_Of(column)).at(0);
            POI_Array.setCount(0);
            for (qsizetype k = 0; k < values.size(); ++k) {
                POI_Record r;
                r.Longitude = QString::number(k + 1);
                r.Latitude = "47.25";
                r.field(field) = values.at(k);
                POI_Array.append(r);
            }
            const QString path = dir + "/tricky" + l.ext;
            ASSERT_TRUE(Save_MColumn(path, 2, 0));
            POI_Array.setCount(0);
            QString p = path;
            Read_CSV(p, 0);
            EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
            // Cleared so that a message from one layout and column does not fail the next.
            io.shown.clear();
            ASSERT_EQ(POI_Count(), values.size());
            for (long i = 1; i <= POI_Count(); ++i) {
                EXPECT_EQ(poi(i).field(field), values.at(i - 1)) << "POI " << i;
                EXPECT_EQ(poi(i).Longitude, QString::number(i));
            }
        }

    // Python's csv module reads the fields that were meant, the empty ones
    // at the end of a line included.
    if (!QFile::exists(kPython)) GTEST_SKIP() << "no /usr/bin/python3 to read the files with";
    // Comment is never set here, so every record line must end in an empty field, which Python has
    // to report.
    setColumns({"Longitude", "Latitude", "POI Name", "Comment"});
    POI_Array.setCount(0);
    for (const QString& v : values) {
        POI_Record r;
        r.Longitude = "8";
        r.Latitude = "47";
        r.Name = v;
        POI_Array.append(r);
    }
    const QString path = dir + "/oracle.csv";
    ASSERT_TRUE(Save_MColumn(path, 2, 0));
    bool ok = false;
    const QByteArray json = python(R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='cp1252') as f:
    print(json.dumps(list(csv.reader(f))))
)",
                                   {path}, &ok);
    ASSERT_TRUE(ok);
    const QJsonArray rows = QJsonDocument::fromJson(json).array();
    // Python's list has the header row plus one row per value, so value k is found at row k + 1.
    ASSERT_EQ(rows.size(), values.size() + 1);
    for (qsizetype k = 0; k < values.size(); ++k) {
        QStringList got;
        for (const auto& v : rows.at(k + 1).toArray()) got << v.toString();
        // The expected name is built from the POI read back, by the same path the writer uses, so
        // the check asks only whether Python splits the fields as they were meant.
        const QString name = filter(MColumn_Value("POI Name", poi(k + 1), false), 15);
        // The trailing "" is the empty Comment field at the end of the line.
        EXPECT_EQ(got, (QStringList{"8", "47", name, ""})) << "row " << k + 1;
    }
}

TEST_F(CsvRoundTripTest, PythonReadsTheFieldsThatWereMeant) {
    if (!QFile::exists(kPython)) GTEST_SKIP() << "no /usr/bin/python3 to read the files with";
    // A file that starts with a UTF-8 byte-order mark is decoded as UTF-8; any other file is
    // decoded as Windows-1252.
    const char* script = R"(
import csv, json, sys
raw = open(sys.argv[1], 'rb').read()
enc = 'utf-8-sig' if raw.startswith(b'\xef\xbb\xbf') else 'cp1252'
with open(sys.argv[1], newline='', encoding=enc) as f:
    print(json.dumps(list(csv.reader(f))))
)";
    POI_Array.setCount(0);
    for (const POI_Record& r : samples()) POI_Array.append(r);
    // Every column at once, so one M-Column line holds every field of a sample.
    QStringList names = Column_Field_Names().mid(1);
    setColumns(names);

    // The fields each writer means to write, before quoting.
    std::vector<QStringList> mColumn{names};
    for (long i = 1; i <= POI_Count(); ++i) {
        QStringList row;
        for (const QString& n : names) {
            const QString v = MColumn_Value(n, poi(i), false);
            // Link takes the raw link through filter with 7, and every other column takes the
            // writer's value with 15. These are the same calls the writer is expected to make
            // before quoting.
            row << (Column_Kind_Of(n) == Column_Kind::Link ? filter(poi(i).Link, 7)
                                                           : filter(v, 15));
        }
        mColumn.push_back(row);
    }
    std::vector<QStringList> device;
    for (long i = 1; i <= POI_Count(); ++i) {
        const POI_Record r = poi(i);
        // A device row has four fields. The speed is joined to the name after '@', so sample a
        // becomes its filtered name + "@80", while samples c and d keep their '@' names with
        // nothing added.
        device.push_back({r.Longitude, r.Latitude,
                          filter(r.Name, 15) + (r.Speed.isEmpty() ? "" : "@" + r.Speed),
                          filter(Device_Comment(i), 15)});
    }
    struct Case {
        const char* what;
        std::function<bool(const QString&)> save;
        std::vector<QStringList> rows;
        // utf8 both selects the exact comparison and states whether the file must begin with a
        // byte-order mark.
        bool utf8;
    } cases[] = {
        {"M-Column", [](const QString& p) { return Save_MColumn(p, 2, 0); }, mColumn, true},
        {"Garmin", [](const QString& p) { return Save_Device_CSV(p, 6, 0); }, device, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir + "/oracle.csv";
        ASSERT_TRUE(c.save(path));
        EXPECT_EQ(readAll(path).startsWith("\xEF\xBB\xBF"), c.utf8);
        bool ok = false;
        const QJsonArray rows = QJsonDocument::fromJson(python(script, {path}, &ok)).array();
        ASSERT_TRUE(ok);
        // That is five rows for M-Column (header plus four POIs) and four for the device file.
        ASSERT_EQ(rows.size(), qsizetype(c.rows.size()));
        for (qsizetype k = 0; k < rows.size(); ++k) {
            QStringList got;
            for (const auto& v : rows.at(k).toArray()) got << v.toString();
            const QStringList want = c.rows[std::size_t(k)];
            if (c.utf8) {
                EXPECT_EQ(got, want) << "row " << k;
            } else {
                // Windows-1252 has no Cyrillic: those characters became "?".
                ASSERT_EQ(got.size(), want.size()) << "row " << k;
                for (qsizetype j = 0; j < got.size(); ++j) {
                    QString w = want.at(j);
                    for (QChar& ch : w)
                        if (ch.unicode() >= 0x400 && ch.unicode() < 0x500) ch = u'?';
                    EXPECT_EQ(got.at(j), w) << "row " << k << " field " << j;
                }
            }
        }
    }
}

TEST_F(CsvRoundTripTest, FilesWrittenByPythonReadBack) {
    if (!QFile::exists(kPython)) GTEST_SKIP() << "no /usr/bin/python3 to write the files with";
    // Python's writer ends lines with CRLF, and quotes fields that hold a comma, a quote or a line
    // break. The cp1252 run swaps the Cyrillic run for 'x', since that encoding cannot hold it.
    const char* script = R"(
import csv, sys
rows = [['Longitude', 'Latitude', 'POI Name', 'Comment'],
        ['8.5', '47.3', 'Caf\u00e9, "Zur Post"', 'line one\r\nline two'],
        ['-1.5', '51', 'M\u043e\u0441\u043a\u0432\u0430', 'a "quoted" word'],
        ['2', '3', '', 'lf\nonly'],
        ['4', '5', 'last', '']]
enc = sys.argv[2]
with open(sys.argv[1], 'w', newline='', encoding=enc) as f:
    csv.writer(f).writerows(rows if enc != 'cp1252' else [[c.replace('\u043e\u0441\u043a\u0432\u0430', 'x') for c in r] for r in rows])
)";
    setColumns({"Longitude", "Latitude", "POI Name", "Comment"});
    // The three encodings give UTF-8 without a byte-order mark, UTF-8 with one, and Windows-1252.
    // The reader must get the same fields from each.
    for (const char* enc : {"utf-8", "utf-8-sig", "cp1252"}) {
        SCOPED_TRACE(enc);
        const QString path = dir + "/python.csv";
        bool ok = false;
        // Only the success of the script matters; the file it wrote at path is what is read next.
        python(script, {path, QString::fromLatin1(enc)}, &ok);
        ASSERT_TRUE(ok);
        QString p = path;
        POI_Array.setCount(0);
        Read_CSV(p, 0);
        ASSERT_EQ(POI_Count(), 4);
        EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
        EXPECT_EQ(poi(1).Name, "Caf\u00e9, \"Zur Post\"");
        EXPECT_EQ(poi(1).Comment, "line one&lt;br&gt;line two");
        // Even without a byte-order mark, the utf-8 file must be read as UTF-8, so the Cyrillic
        // survives; only the cp1252 run holds "Mx".
        EXPECT_EQ(poi(2).Name, QString(enc) == "cp1252" ? "Mx" : "M\u043e\u0441\u043a\u0432\u0430");
        EXPECT_EQ(poi(2).Comment, "a \"quoted\" word");
        EXPECT_EQ(poi(3).Comment, "lf&lt;br&gt;only");
        // Row 4 ends in an empty field, and its record must still be read with its name.
        EXPECT_EQ(poi(4).Name, "last");
    }
}

} // namespace
} // namespace qvn::test
