// XLS and XLSX workbooks: the cell texts, the fixture made by another
// spreadsheet program read as xlrd reads it, what we write read back by xlrd
// and gnumeric, the refusals, and hostile files.

#include "csv_test_support.h"

#include "document/export_by_field.h"
#include "formats/csv/compound_file.h"
#include "formats/csv/csv_file_source.h"
#include "formats/csv/csv_reader.h"
#include "formats/csv/csv_tokens.h"
#include "formats/csv/csv_writers.h"
#include "formats/csv/sheet_cells.h"
#include "formats/csv/workbook_output.h"
#include "formats/csv/xls_file.h"
#include "formats/csv/xlsx_reader.h"
#include "formats/csv/xlsx_writer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace qvn::test {
namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// ---------------------------------------------------------------------------
// Cell texts

TEST(CellTexts, NumbersDatesAndCanonicalForms) {
    struct Num {
        double v;
        const char* text;
    } nums[] = {
        {0.00001, "0.00001"}, // never "1E-05", which the coordinate test refuses
        {12.5, "12.5"},
        {47.3, "47.3"},
        {-0.1276, "-0.1276"},
        {1.0 / 3, "0.333333333333333"},
        {1e20, "100000000000000000000"},
        {123456789012345678.0, "123456789012346000"},
        {-0.0, "0"},
        {1234567.125, "1234567.125"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const Num& n : nums) EXPECT_EQ(Cell_Number_Text(n.v), n.text) << n.text;

    struct Date {
        double serial;
        bool epoch1904;
        const char* text;
    } dates[] = {
        {45366.4375, false, "2024-03-15T10:30:00Z"},
        {61, false, "1900-03-01T00:00:00Z"},
        {59, false, "1900-02-28T00:00:00Z"},
        {1, false, "1900-01-01T00:00:00Z"},
        {0, true, "1904-01-01T00:00:00Z"},
        {45366.999999, false, "2024-03-16T00:00:00Z"}, // rounded to the second
        {-1, false, "-1"},                             // no date: the number
    };
    for (const Date& d : dates)
        EXPECT_EQ(Cell_Date_Text(d.serial, d.epoch1904), d.text) << d.serial;

    struct Fmt {
        int id;
        const char* code;
        bool date;
    } fmts[] = {
        {14, "", true},           {22, "", true},
        {0, "", false},           {2, "", false},
        {-1, "yyyy-mm-dd", true}, {-1, "[h]:mm", true},
        {-1, "0.00", false},      {-1, "General", false},
        {-1, "[Red]0.00", false}, {-1, "\"days\" 0", false},
        {-1, "#,##0 \\m", false}, {-1, "0;[Red]-0", false},
    };
    for (const Fmt& f : fmts)
        EXPECT_EQ(Is_Date_Format(f.id, QString::fromLatin1(f.code)), f.date) << f.id << f.code;

    struct Canon {
        const char* text;
        bool number;
    } canon[] = {
        {"12.5", true},    {"0.00001", true}, {"-122.4194155", true},
        {"5551234", true}, {"0123", false},   {"1.50", false},
        {"-0", false},     {"=1+1", false},   {"1e5", false},
        {" 5", false},     {".5", false},     {"+5", false},
        {"", false},       {"12,5", false},   {"123456789012345678", false},
    };
    for (const Canon& c : canon) {
        double v = 0;
        EXPECT_EQ(Is_Canonical_Number(QString::fromLatin1(c.text), v), c.number) << c.text;
    }
}

TEST(CellTexts, RowsKeepTheirColumnsFromA) {
    Sheet_Row row;
    row.set(1, "8.5");
    row.set(2, "a,b");
    row.set(4, "say \"hi\"");
    EXPECT_EQ(row.record(), ",8.5,\"a,b\",,\"say \"\"hi\"\"\"");
    // A cell far beyond the columns a profile can use still makes the record
    // long enough to be mapped, without taking room for the gap.
    row.clear();
    row.set(16383, "far");
    const QStringList fields = CSV_Split_Line(row.record());
    EXPECT_EQ(fields.size(), Sheet_Row::kKept + 1);
    EXPECT_EQ(fields.last(), "far");
    // From another origin: the cells left of it are not kept, but still
    // show where the row's leftmost value lies.
    Sheet_Row shifted;
    shifted.setOrigin(2);
    shifted.set(1, "left");
    shifted.set(0, "");
    shifted.set(2, "a");
    shifted.set(4, "b");
    EXPECT_EQ(shifted.record(), "a,,b");
    EXPECT_EQ(shifted.firstUsed(), 1);
    shifted.clear();
    EXPECT_EQ(shifted.firstUsed(), -1);
    shifted.set(3, "c");
    EXPECT_EQ(shifted.record(), ",c");
}

TEST(CellTexts, SheetNamesFromKeys) {
    const QStringList keys = {"TX",
                              "tx",
                              "",
                              "a:b\\c/d?e*f[g]h",
                              QString(40, 'x'),
                              QString(40, 'x'),
                              "'quoted'",
                              "History",
                              QStringLiteral("a\uFFFEb\uFFFF")};
    const QStringList want = {"TX",
                              "tx (2)",
                              "none",
                              "a_b_c_d_e_f_g_h",
                              QString(31, 'x'),
                              QString(27, 'x') + " (2)",
                              "_quoted_",
                              "History (2)",
                              "a_b_"};
    EXPECT_EQ(Workbook_Sheet_Names(keys), want);
}

TEST(CellTexts, SheetNamesNumberedOnPastTenAndAcrossLetterCase) {
    // Keys that differ only past the cut, or only in letter case, share their
    // numbers; from 10 on the start is cut one character shorter.
    const QString x40(40, 'x');
    QStringList keys;
    for (int k = 0; k < 11; ++k) keys << x40 + QString::number(k);
    keys << QString(40, 'X') << "abc (3)"
         << "abc"
         << "ABC"
         << "abc"
         << "Abc";
    QStringList want = {QString(31, 'x')};
    for (int k = 2; k <= 9; ++k) want << QString(27, 'x') + QStringLiteral(" (%1)").arg(k);
    want << QString(26, 'x') + " (10)" << QString(26, 'x') + " (11)";
    want << QString(26, 'X') + " (12)";
    want << "abc (3)"
         << "abc"
         << "ABC (2)"
         << "abc (4)"
         << "Abc (5)";
    EXPECT_EQ(Workbook_Sheet_Names(keys), want);
}

TEST(CellTexts, XlsxEscapesThatWouldReadAsCharacters) {
    EXPECT_EQ(Escape_Xlsx_Text("_x0041_"), "_x005F_x0041_");
    EXPECT_EQ(Escape_Xlsx_Text("a_x00e9_b_x12_"), "a_x005F_x00e9_b_x12_");
    EXPECT_EQ(Escape_Xlsx_Text("plain_x"), "plain_x");
    // Characters XML cannot carry go as escapes; four hex digits before one
    // would otherwise read as an escape of their own.
    EXPECT_EQ(Escape_Xlsx_Text(QStringLiteral("a\uFFFEb\uFFFF")), "a_xFFFE_b_xFFFF_");
    EXPECT_EQ(Escape_Xlsx_Text(QStringLiteral("_xABCD\uFFFE")), "_x005F_xABCD_xFFFE_");
    // NUL no cell carries: it goes, and what is left is escaped as it reads.
    EXPECT_EQ(Escape_Xlsx_Text(QString::fromUtf16(u"\0a\0b\0", 5)), "ab");
    EXPECT_EQ(Escape_Xlsx_Text("_x00" + QString(QChar(0)) + "41_"), "_x005F_x0041_");
    EXPECT_EQ(Escape_Xlsx_Text(QString(3, QChar(0))), "");
}

// ---------------------------------------------------------------------------
// Reading

class WorkbookTest : public CsvTest {
protected:
    void SetUp() override {
        CsvTest::SetUp();
        Read_Units = Write_Units = QStringLiteral("Metric");
        No_Phone_Extract = No_StateZip_Extract = QStringLiteral("1");
        CSV_Header_Flag = QStringLiteral("0");
        CSV_Line_Break = QStringLiteral("LF (HEX 0A)");
        saved = Workbook_Read_Limits;
    }
    void TearDown() override {
        Workbook_Read_Limits = saved;
        CsvTest::TearDown();
    }

    struct Row {
        long line;
        QStringList cells;
    };
    // Every row a source gives, cut into fields.
    static std::vector<Row> rowsOf(Row_Source& src) {
        std::vector<Row> out;
        Source_Record rec;
        while (src.next(rec)) out.push_back({rec.firstLine, CSV_Split_Line(rec.text)});
        return out;
    }
    static QString fixture(const char* name) {
        return fixturePath(QStringLiteral("workbooks/") + QLatin1String(name));
    }
    QStringList names() const {
        QStringList out;
        for (long i = 1; i <= POI_Count(); ++i) out << POI_Array.field(i, PoiField::Name);
        return out;
    }
    static QByteArray python(const QString& script, const QStringList& args, bool* ok) {
        QProcess p;
        p.start(kPython, QStringList{"-c", script} + args);
        *ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
              p.exitCode() == 0;
        return p.readAllStandardOutput() + p.readAllStandardError();
    }
    static bool haveXlrd() {
        bool ok = false;
        if (QFile::exists(kPython)) python("import xlrd", {}, &ok);
        return ok;
    }
    // The cells xlrd reads, as cell texts: one list of rows per sheet, each
    // row without its trailing empty cells.
    static QList<QList<QStringList>> xlrdCells(const QString& path) {
        const char* script = R"(
import json, sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
out = []
for s in b.sheets():
    rows = []
    for r in range(s.nrows):
        rows.append([[c.ctype, c.value] for c in s.row(r)])
    out.append(rows)
print(json.dumps({'datemode': b.datemode, 'sheets': out}))
)";
        bool ok = false;
        const QByteArray js = python(script, {path}, &ok);
        EXPECT_TRUE(ok) << js.toStdString();
        const QJsonObject doc = QJsonDocument::fromJson(js).object();
        const bool epoch1904 = doc["datemode"].toInt() == 1;
        QList<QList<QStringList>> sheets;
        for (const QJsonValue& s : doc["sheets"].toArray()) {
            QList<QStringList> rows;
            for (const QJsonValue& r : s.toArray()) {
                QStringList cells;
                for (const QJsonValue& c : r.toArray()) {
                    const QJsonArray cell = c.toArray();
                    const int type = cell[0].toInt();
                    const QJsonValue v = cell[1];
                    switch (type) {
                    case 1:
                        cells << v.toString();
                        break;
                    case 2:
                        cells << Cell_Number_Text(v.toDouble());
                        break;
                    case 3:
                        cells << Cell_Date_Text(v.toDouble(), epoch1904);
                        break;
                    case 4:
                        cells << Cell_Bool_Text(v.toDouble() != 0);
                        break;
                    default:
                        cells << QString();
                        break;
                    }
                }
                while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
                rows << cells;
            }
            sheets << rows;
        }
        return sheets;
    }
    // xlrd's rows that hold a cell, every sheet in turn, with their row
    // numbers: what the reader hands over.
    // Each sheet from its used range: the columns left of its leftmost
    // value are left out.
    static std::vector<std::pair<long, QStringList>> nonEmpty(const QList<QList<QStringList>>& s) {
        std::vector<std::pair<long, QStringList>> out;
        for (const QList<QStringList>& rows : s) {
            qsizetype first = -1;
            for (const QStringList& row : rows)
                for (qsizetype c = 0; c < row.size(); ++c)
                    if (!row[c].isEmpty() && (first < 0 || c < first)) first = c;
            for (qsizetype r = 0; r < rows.size(); ++r)
                if (!rows[r].isEmpty()) out.emplace_back(long(r + 1), rows[r].mid(first));
        }
        return out;
    }
    static std::vector<std::pair<long, QStringList>> nonEmpty(const std::vector<Row>& rows) {
        std::vector<std::pair<long, QStringList>> out;
        for (const Row& r : rows) {
            QStringList cells = r.cells;
            while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
            out.emplace_back(r.line, cells);
        }
        return out;
    }

    Workbook_Limits saved;
};

// The rows of the fixture made by gnumeric, as the reader gives them: its
// column A is empty on every sheet, so each row starts at column B.
const std::vector<std::pair<long, QStringList>>& fixtureRows() {
    static const QString header = "Longitude,Latitude,POI Name,Time,Description";
    static const std::vector<std::pair<long, QStringList>> rows = {
        {1, header.split(',')},
        {2, {"8.5", "47.3", "Zoo", "2024-03-15T10:30:00Z", "Short text"}},
        {3, {"9.25", "47.8", "Bridge", "2024-03-16T00:00:00Z", "LONG"}},
        {1, header.split(',')},
        {2, {"0.00001", "-33.865", "Cafe", "", "TRUE"}},
        {3, {"151.2099", "-33.8568", "Opera, House", "", "1234567.125"}},
        {4, {"-0.1276", "51.5072", "London"}},
    };
    return rows;
}

TEST_F(WorkbookTest, FixtureOfAnotherProgramReadsAsXlrdReadsIt) {
    const QString longText = QString("Long text ").repeated(2100) + "end";
    for (const char* name : {"three_sheets.xls", "three_sheets.xlsx"}) {
        SCOPED_TRACE(name);
        const QString path = fixture(name);
        std::unique_ptr<Sheet_Row_Source> src;
        if (QString(name).endsWith(".xls")) {
            auto b = std::make_unique<Xls_Workbook>();
            ASSERT_TRUE(b->open(path)) << b->why().toStdString();
            EXPECT_EQ(b->sheetNames(), (QStringList{"Alpha", "Beta", "Gamma"}));
            src = std::move(b);
        } else {
            auto b = std::make_unique<Xlsx_Workbook>();
            ASSERT_TRUE(b->open(path)) << b->why().toStdString();
            EXPECT_EQ(b->sheetNames(), (QStringList{"Alpha", "Beta", "Gamma"}));
            src = std::move(b);
        }
        const std::vector<Row> rows = rowsOf(*src);
        EXPECT_FALSE(src->endedEarly());
        ASSERT_EQ(rows.size(), fixtureRows().size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            QStringList want = fixtureRows()[k].second;
            if (want.size() > 4 && want[4] == "LONG") want[4] = longText;
            EXPECT_EQ(rows[k].line, fixtureRows()[k].first) << k;
            EXPECT_EQ(rows[k].cells, want) << k;
        }
        if (haveXlrd()) {
            EXPECT_EQ(nonEmpty(rows), nonEmpty(xlrdCells(path)));
        }
    }
    if (!haveXlrd()) GTEST_SKIP() << "xlrd for /usr/bin/python3 is not installed";
}

TEST_F(WorkbookTest, FixtureBecomesPoisOfAllThreeSheets) {
    // Its empty column A is no field: the profile starts at column B.
    setColumns({"Longitude", "Latitude", "POI Name", "Time", "Description"});
    for (const char* name : {"three_sheets.xls", "three_sheets.xlsx"}) {
        SCOPED_TRACE(name);
        Reset_Document();
        io.shown.clear();
        QString path = fixture(name);
        Read_CSV(path, 0);
        EXPECT_EQ(path, fixture(name));
        EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
        EXPECT_EQ(names(), (QStringList{"Zoo", "Bridge", "Cafe", "Opera, House", "London"}));
        ASSERT_EQ(POI_Count(), 5);
        EXPECT_EQ(poi(1).Time, "2024-03-15T10:30:00Z");
        EXPECT_EQ(poi(2).Latitude, "47.8"); // the formula's stored result
        EXPECT_EQ(poi(2).Description.size(), 21003);
        EXPECT_EQ(poi(3).Longitude, "0.00001");
        EXPECT_EQ(poi(4).Name, "Opera, House");
        EXPECT_EQ(poi(5).Description, ""); // an error value
        EXPECT_EQ(poi(1).Source_File, fixture(name));
    }
}

TEST_F(WorkbookTest, DialogLinesAreSheetRows) {
    // The Gamma sheet's row 4 has no valid coordinates once its latitude is
    // taken from the name column: the question names row 4.
    setColumns({"Longitude", "POI Name", "Latitude"});
    io.queueAnswer(-2); // Discard, for every such row
    QString path = fixture("three_sheets.xlsx");
    Read_CSV(path, 0);
    ASSERT_FALSE(io.shown.isEmpty());
    EXPECT_TRUE(io.shown.first().text.startsWith("POI on line 2 "))
        << io.shown.first().text.toStdString();
    EXPECT_EQ(POI_Count(), 0);
}

// ---------------------------------------------------------------------------
// Writing

class WorkbookWriteTest : public WorkbookTest {
protected:
    void fill(const std::vector<POI_Record>& pois) {
        POI_Array.setCount(0);
        for (const POI_Record& r : pois) POI_Array.append(r);
    }
    static POI_Record poiOf(const char* lon, const char* lat, const QString& name,
                            const QString& state = {}) {
        POI_Record r;
        r.Longitude = lon;
        r.Latitude = lat;
        r.Name = name;
        r.State = state;
        return r;
    }
};

TEST_F(WorkbookWriteTest, XlrdAndGnumericReadTheCellsThatWereMeant) {
    const bool xlrd = haveXlrd();
    const QString ssconvert = findTool("ssconvert");
    if (!xlrd && ssconvert.isEmpty()) GTEST_SKIP() << "neither xlrd nor ssconvert is installed";
    setColumns({"Longitude", "Latitude", "POI Name", "Address", "(not used)", "Comment"});
    fill({poiOf("8.5", "47.3", "Zoo &amp; \"Park\", Bern", "x"),
          poiOf("0.00001", "-33.865", "=1+1", "y"), poiOf("-1.25", "51.5", "0123", "z"),
          poiOf("1e5", "1.50", "\u041c\u043e\u0441\u043a\u0432\u0430", "")});
    POI_Array.setField(1, PoiField::Address, "Line 1&lt;br&gt;Line 2");
    POI_Array.setField(2, PoiField::Comment, QString(40000, 'c'));
    // Row by row: what the cells hold, by type. A position that is a plain
    // decimal number is a number ("1.50" reads 1.5); "1e5" is none.
    const QList<QStringList> want = {
        {"Longitude", "Latitude", "POI Name", "Address", "", "Comment"},
        {"8.5", "47.3", "Zoo & \"Park\", Bern", "Line 1\nLine 2"},
        {"0.00001", "-33.865", "=1+1", "", "", QString(kCellMaxChars, 'c')},
        {"-1.25", "51.5", "0123"},
        {"1e5", "1.5", "\u041c\u043e\u0441\u043a\u0432\u0430"},
    };
    for (const char* ext : {".xls", ".xlsx"}) {
        SCOPED_TRACE(ext);
        io.shown.clear();
        const QString path = dir + "/out" + ext;
        ASSERT_TRUE(Save_MColumn(path, 3, 0));
        // One notice for the value that was cut.
        EXPECT_EQ(io.messages(), QStringList{Cells_Cut_Text()});
        if (xlrd) {
            const QList<QList<QStringList>> cells = xlrdCells(path);
            ASSERT_EQ(cells.size(), 1);
            EXPECT_EQ(cells[0], want);
            // Numbers for positions, and elsewhere only where the text is the
            // number's own form.
            bool ok = false;
            const QByteArray types =
                python("import sys, xlrd\n"
                       "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                       "print(''.join(str(s.cell_type(r, c)) for r in range(1, s.nrows) for c in "
                       "range(3)))",
                       {path}, &ok);
            EXPECT_EQ(types.trimmed(), "221221221121") << types.toStdString();
        }
        if (!ssconvert.isEmpty()) {
            const QString csv = dir + "/gnumeric" + ext + ".csv";
            const RunResult run = runProgram(ssconvert, {path, csv});
            ASSERT_TRUE(run.finished && run.exitCode == 0) << run.err.toStdString();
            Csv_File_Source src;
            ASSERT_TRUE(src.open(csv));
            QList<QStringList> rows;
            Source_Record rec;
            while (src.next(rec)) {
                QStringList f = CSV_Split_Line(QString::fromUtf8(rec.bytes));
                rows << f;
            }
            ASSERT_EQ(rows.size(), want.size());
            for (qsizetype r = 0; r < rows.size(); ++r) {
                QStringList w = want[r];
                while (!w.isEmpty() && w.last().isEmpty()) w.removeLast();
                // gnumeric may print a number with more digits than it was
                // written with: numbers are compared as numbers.
                QStringList got = rows[r];
                for (qsizetype c = 0; c < got.size() && c < w.size(); ++c) {
                    double v = 0;
                    if (Is_Canonical_Number(w[c], v)) got[c] = Cell_Number_Text(got[c].toDouble());
                }
                EXPECT_EQ(got, w) << r;
            }
        }
    }
}

TEST_F(WorkbookWriteTest, PositionsAndMeasuresAreNumberCells) {
    // Whenever their text is a plain decimal number, also one a number would
    // not be written as ("36.057500000", ".5"); other columns keep to the
    // number's own form ("0123" and "=1+1" stay texts, "89104" is a number).
    if (!haveXlrd()) GTEST_SKIP() << "needs xlrd for /usr/bin/python3, which is not installed";
    setColumns(
        {"Longitude", "Latitude", "Elevation", "Speed", "Proximity", "POI Name", "Post Code"});
    POI_Record a = poiOf("-115.1720000", "36.057500000", "=1+1");
    a.Elevation = "610.34";
    a.Speed = "50";
    a.Proximity = "250.0";
    a.PostCode = "0123";
    POI_Record b = poiOf("8.5", ".5", "Zoo");
    b.PostCode = "89104";
    fill({a, b});
    // Per row, per column: a number (with its value) or a text.
    struct Cell {
        bool number;
        double value;
        const char* text;
    };
    const std::vector<std::vector<Cell>> want = {
        {{true, -115.172, ""},
         {true, 36.0575, ""},
         {true, 610.3, ""},
         {true, 50, ""},
         {true, 250, ""},
         {false, 0, "=1+1@50"},
         {false, 0, "0123"}},
        {{true, 8.5, ""},
         {true, 0.5, ""},
         {false, 0, ""},
         {false, 0, ""},
         {false, 0, ""},
         {false, 0, "Zoo"},
         {true, 89104, ""}},
    };
    const char* script = R"(
import json, sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(json.dumps([[[c.ctype, c.value] for c in s.row(r)] for r in range(1, s.nrows)]))
)";
    const QString ssconvert = findTool("ssconvert");
    for (const char* ext : {".xls", ".xlsx"}) {
        SCOPED_TRACE(ext);
        const QString path = dir + "/numbers" + ext;
        ASSERT_TRUE(Save_MColumn(path, 3, 0));
        // xlrd reads the file itself; with gnumeric it reads what gnumeric
        // makes of it, converted to XLS.
        QStringList judged{path};
        if (!ssconvert.isEmpty()) {
            judged << dir + "/gnumeric" + ext + ".xls";
            const RunResult run =
                runProgram(ssconvert, {"-T", "Gnumeric_Excel:excel_biff8", path, judged.last()});
            ASSERT_TRUE(run.finished && run.exitCode == 0) << run.err.toStdString();
        }
        for (const QString& file : judged) {
            SCOPED_TRACE(file.toStdString());
            bool ok = false;
            const QJsonArray rows = QJsonDocument::fromJson(python(script, {file}, &ok)).array();
            ASSERT_TRUE(ok);
            ASSERT_EQ(rows.size(), qsizetype(want.size()));
            for (qsizetype r = 0; r < rows.size(); ++r) {
                const QJsonArray cells = rows[r].toArray();
                for (std::size_t c = 0; c < want[r].size(); ++c) {
                    const Cell& w = want[std::size_t(r)][c];
                    const QJsonArray got =
                        qsizetype(c) < cells.size() ? cells[c].toArray() : QJsonArray{0, ""};
                    if (w.number) {
                        EXPECT_EQ(got[0].toInt(), 2) << r << "," << c;
                        EXPECT_NEAR(got[1].toDouble(), w.value, 1e-9) << r << "," << c;
                    } else {
                        EXPECT_EQ(got[1].toString(), QString::fromUtf8(w.text)) << r << "," << c;
                    }
                }
            }
        }
        // Read back, a number cell gives the number's own form.
        QString p = path;
        Read_CSV(p, 0);
        ASSERT_EQ(POI_Count(), 2);
        EXPECT_EQ(poi(1).Longitude, "-115.172");
        EXPECT_EQ(poi(1).Latitude, "36.0575");
        EXPECT_EQ(poi(1).Elevation, "610.3");
        EXPECT_EQ(poi(1).Proximity, "250");
        EXPECT_EQ(poi(1).PostCode, "0123");
        EXPECT_EQ(poi(2).Latitude, "0.5");
        EXPECT_EQ(poi(2).PostCode, "89104");
        fill({a, b});
    }
}

TEST_F(WorkbookWriteTest, OurWorkbooksReadBackWholeWithTheProfileTheyWereWrittenWith) {
    // Unused columns keep their places; at the start of a row they leave the
    // sheet's first columns empty, which the used range of another
    // program's sheet would drop.
    const QString no = Column_Not_Used;
    struct Case {
        const char* name;
        QStringList columns;
        bool header;
    } cases[] = {
        {"unused first", {no, "Longitude", "Latitude", "POI Name"}, true},
        {"unused first, no header", {no, "POI Name", "Latitude", "Longitude"}, false},
        {"several unused first",
         {no, no, no, "Latitude", "Longitude", "POI Name", "Comment"},
         true},
        {"unused between", {"Longitude", no, "Latitude", no, no, "POI Name"}, true},
        {"unused last", {"POI Name", "Longitude", "Latitude", no}, false},
    };
    std::vector<POI_Record> pois = {poiOf("8.5", "47.3", "Zoo"), poiOf("-0.1276", "51.5072", ""),
                                    poiOf("151.2099", "-33.8568", "Opera, House")};
    pois[0].Comment = "first";
    for (const Case& c : cases) {
        setColumns(c.columns);
        CSV_Header_Flag = c.header ? "0" : "1";
        for (const char* ext : {".xlsx", ".xls", ".csv"}) {
            SCOPED_TRACE(std::string(c.name) + ext);
            fill(pois);
            io.shown.clear();
            const QString path = dir + "/back" + ext;
            ASSERT_TRUE(Save_MColumn(path, 3, 0));
            Reset_Document();
            QString p = path;
            Read_CSV(p, 0);
            EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
            ASSERT_EQ(POI_Count(), long(pois.size()));
            for (long i = 1; i <= POI_Count(); ++i) {
                const POI_Record& want = pois[std::size_t(i - 1)];
                EXPECT_EQ(poi(i).Name, want.Name) << i;
                EXPECT_EQ(poi(i).Latitude, want.Latitude) << i;
                EXPECT_EQ(poi(i).Longitude, want.Longitude) << i;
                EXPECT_EQ(poi(i).Comment, c.columns.contains("Comment") ? want.Comment : "") << i;
            }
        }
    }
}

TEST_F(WorkbookWriteTest, ExportByKeyGivesOneSheetPerKey) {
    setColumns({"Longitude", "Latitude", "POI Name", "State"});
    fill({poiOf("1", "1", "a", "TX"), poiOf("2", "2", "b", "tx"), poiOf("3", "3", "c", ""),
          poiOf("4", "4", "d", "N/A:B")});
    for (const char* ext : {".xls", ".xlsx"}) {
        SCOPED_TRACE(ext);
        const QString path = dir + "/byState" + ext;
        ASSERT_TRUE(Save_MColumn(path, 3, 1));
        std::unique_ptr<Sheet_Row_Source> src;
        QStringList sheets;
        if (QString(ext) == ".xls") {
            auto b = std::make_unique<Xls_Workbook>();
            ASSERT_TRUE(b->open(path));
            sheets = b->sheetNames();
        } else {
            auto b = std::make_unique<Xlsx_Workbook>();
            ASSERT_TRUE(b->open(path));
            sheets = b->sheetNames();
        }
        // The empty key sorts first; "/" becomes "-" in the key, ":" "_" in the name.
        EXPECT_EQ(sheets, (QStringList{"none", "N-A_B", "TX", "tx (2)"}));
        // Each sheet has its header; the POIs come back in sheet order.
        QString p = path;
        Read_CSV(p, 0);
        EXPECT_EQ(names(), (QStringList{"c", "d", "a", "b"}));
    }
}

TEST_F(WorkbookWriteTest, XlsRefusesMoreRowsThanASheetHoldsBeforeWriting) {
    setColumns({"Longitude", "Latitude", "POI Name"});
    std::vector<POI_Record> many(std::size_t(kXlsMaxRows), poiOf("1", "2", "p"));
    fill(many);
    const QString path = dir + "/big.xls";
    // With the header the sheet needs 65,537 rows.
    EXPECT_FALSE(Save_MColumn(path, 3, 0));
    EXPECT_EQ(io.lastMessage(), Xls_Too_Many_Rows_Text("Sheet1", kXlsMaxRows + 1));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 0);
    // Without it, it fits.
    CSV_Header_Flag = "1";
    io.shown.clear();
    EXPECT_TRUE(Save_MColumn(path, 3, 0));
    EXPECT_TRUE(io.shown.isEmpty());
    Xls_Workbook b;
    ASSERT_TRUE(b.open(path));
    std::vector<Row> rows = rowsOf(b);
    ASSERT_EQ(long(rows.size()), kXlsMaxRows);
    EXPECT_EQ(rows.back().line, kXlsMaxRows);
}

TEST_F(WorkbookWriteTest, FailuresGiveTheSharedMessageAndLeaveNoFile) {
    setColumns({"Longitude", "Latitude", "POI Name"});
    fill({poiOf("1", "2", "a")});
    for (const char* ext : {".xls", ".xlsx"}) {
        SCOPED_TRACE(ext);
        io.shown.clear();
        const QString path = dir + "/missing/folder/out" + ext;
        EXPECT_FALSE(Save_MColumn(path, 3, 0));
        EXPECT_EQ(io.lastMessage(), Save_Failure_Text(path));
    }
    // A folder that cannot be written.
    const QString locked = dir + "/locked";
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFile f(locked + "/probe"); f.open(QIODevice::WriteOnly)) {
        f.remove(); // root writes anyway: nothing to show here
    } else {
        for (const char* ext : {".xls", ".xlsx"}) {
            io.shown.clear();
            EXPECT_FALSE(Save_MColumn(locked + "/out" + ext, 3, 0));
            EXPECT_EQ(io.lastMessage(), Save_Failure_Text(locked + "/out" + ext));
        }
    }
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(WorkbookWriteTest, TheTargetIsReplacedInOneStep) {
    setColumns({"Longitude", "Latitude", "POI Name"});
    fill({poiOf("1", "2", "a")});
    for (const char* ext : {".xls", ".xlsx"}) {
        SCOPED_TRACE(ext);
        const QString path = dir + "/replace" + ext;
        writeAll(path, "old content");
        // The workbook is written under another name and renamed: the target
        // sees one rename and no write of its own.
        const int writes = fileWrites(path, [&] { ASSERT_TRUE(Save_MColumn(path, 3, 0)); });
        if (writes >= 0) {
            EXPECT_EQ(writes, 1);
        }
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(".replace").size(), 0);
        QString p = path;
        Read_CSV(p, 0);
        EXPECT_EQ(names(), QStringList{"a"});
    }
}

TEST_F(WorkbookWriteTest, EscapeLookalikesAndLongValuesComeBack) {
    setColumns({"Longitude", "Latitude", "POI Name", "Description"});
    fill({poiOf("1", "2", "_x0041_ and _x00E9_")});
    POI_Array.setField(1, PoiField::Description, QString("d").repeated(32767));
    for (const char* ext : {".xls", ".xlsx"}) {
        SCOPED_TRACE(ext);
        io.shown.clear();
        const QString path = dir + "/esc" + ext;
        ASSERT_TRUE(Save_MColumn(path, 3, 0));
        EXPECT_TRUE(io.shown.isEmpty()); // 32,767 characters fit: no notice
        QString p = path;
        Read_CSV(p, 0);
        ASSERT_EQ(POI_Count(), 1);
        EXPECT_EQ(poi(1).Name, "_x0041_ and _x00E9_");
        EXPECT_EQ(poi(1).Description.size(), 32767);
    }
}

TEST_F(WorkbookWriteTest, XlsxPartsStayWellFormedWithCharactersXmlRefuses) {
    if (!QFile::exists(kPython)) GTEST_SKIP() << kPython.toStdString() << " is not installed";
    setColumns({"Longitude", "Latitude", "POI Name", "Description"});
    const QString name = QStringLiteral("a\uFFFE_xABCD\uFFFF z");
    fill({poiOf("1", "2", name)});
    // Escaped, a full cell of them is seven cells long: it is cut to what fits.
    POI_Array.setField(1, PoiField::Description, QString(kCellMaxChars, QChar(0xFFFF)));
    const QString path = dir + "/refused.xlsx";
    ASSERT_TRUE(Save_MColumn(path, 3, 0));
    // Expat, as most XML readers, refuses a part holding U+FFFE or U+FFFF.
    bool ok = false;
    const QByteArray out = python("import sys, zipfile, xml.dom.minidom as m\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "for n in z.namelist():\n"
                                  "    if n.endswith('.xml'): m.parseString(z.read(n))\n",
                                  {path}, &ok);
    EXPECT_TRUE(ok) << out.toStdString();
    QString p = path;
    Read_CSV(p, 0);
    ASSERT_EQ(POI_Count(), 1);
    EXPECT_EQ(poi(1).Name, name);
    EXPECT_EQ(poi(1).Description, QString(kCellMaxChars / 7, QChar(0xFFFF)));
}

TEST_F(WorkbookWriteTest, NulInATextIsDroppedInXlsxAndEveryRowStays) {
    // A name starting with NUL, holding one, and one that is nothing else. An
    // XLSX cell cannot carry NUL: it is dropped, as the GPX and KML writers
    // drop it; the row stays with its other cells. XLS strings are counted,
    // not ended by NUL: they keep it.
    struct Case {
        QByteArray field;
        const char* xlsx;
    } cases[] = {{QByteArray("\0Zoo", 4), "Zoo"},
                 {QByteArray("Br\0idge", 7), "Bridge"},
                 {QByteArray("\0", 1), ""}};
    setColumns({"Longitude", "Latitude", "POI Name"});
    for (const char* ext : {".xlsx", ".xls"}) {
        SCOPED_TRACE(ext);
        const char* longitudes[] = {"1", "2", "3"};
        std::vector<POI_Record> pois;
        for (int k = 0; k < 3; ++k)
            pois.push_back(poiOf(longitudes[k], "2", QString::fromUtf8(cases[k].field)));
        fill(pois);
        const QString out = dir + "/nul" + ext;
        ASSERT_TRUE(Save_MColumn(out, 3, 0)) << qPrintable(io.messages().join('\n'));
        Reset_Document();
        QString p = out;
        Read_CSV(p, 0);
        ASSERT_EQ(POI_Count(), 3) << qPrintable(io.messages().join('\n'));
        for (long i = 1; i <= 3; ++i) {
            const Case& c = cases[i - 1];
            EXPECT_EQ(poi(i).Longitude, QString::number(i));
            EXPECT_EQ(poi(i).Name,
                      QString(ext) == ".xlsx" ? QString(c.xlsx) : QString::fromUtf8(c.field));
        }
    }
}

// A conversion lets go of every workbook once it has read it: 80 XLS inputs
// under a limit of 64 open descriptors all give their POIs.
TEST_F(WorkbookWriteTest, EightyXlsInputsUnderALimitOfSixtyFourDescriptors) {
    const QString prlimit = findTool("prlimit");
    if (prlimit.isEmpty()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    const QString gpx =
        file("one.gpx", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<gpx version=\"1.1\" creator=\"t\">\n"
                        "<wpt lat=\"47.3\" lon=\"8.5\"><name>Zoo</name></wpt>\n"
                        "<wpt lat=\"46.9\" lon=\"7.4\"><name>Bear Pit</name></wpt>\n"
                        "</gpx>\n");
    const QString one = dir + "/one.xls";
    RunResult r = runProgram(quorvinBinary(), {gpx, "-o", one}, dir);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    constexpr int kInputs = 80;
    QStringList args = {"--nofile=64", quorvinBinary()};
    for (int k = 1; k <= kInputs; ++k) {
        const QString in = dir + "/in" + QString::number(k) + ".xls";
        ASSERT_TRUE(QFile::copy(one, in));
        args << in;
    }
    const QString out = dir + "/all.gpx";
    args << "-o" << out;
    r = runProgram(prlimit, args, dir);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QByteArray written = readAll(out);
    EXPECT_EQ(written.count("<name>Zoo</name>"), kInputs);
    EXPECT_EQ(written.count("<name>Bear Pit</name>"), kInputs);
}

TEST_F(WorkbookWriteTest, SheetsManyCheckPiecesLongSaveAndReadBack) {
    // 20,000 rows make a sheet part of many of the pieces the XLSX check
    // reads: tags are cut between pieces, and the workbook still saves.
    setColumns({"Longitude", "Latitude", "POI Name", "Comment"});
    const int n = 20000;
    std::vector<POI_Record> pois;
    for (int k = 0; k < n; ++k) {
        POI_Record& r = pois.emplace_back(poiOf("8.5", "47.25", "POI " + QString::number(k)));
        r.Longitude = QString::number(1 + k * 0.0001, 'f', 4);
        r.Comment = QStringLiteral("comment %1").arg(k);
    }
    for (const char* ext : {".xlsx", ".xls"}) {
        SCOPED_TRACE(ext);
        fill(pois);
        const QString path = dir + "/many" + ext;
        ASSERT_TRUE(Save_MColumn(path, 3, 0)) << qPrintable(io.messages().join('\n'));
        if (QString(ext) == ".xlsx") {
            unzFile z = unzOpen64(QFile::encodeName(path).constData());
            ASSERT_NE(z, nullptr);
            unz_file_info64 info{};
            ASSERT_EQ(unzLocateFile(z, "xl/worksheets/sheet1.xml", 0), UNZ_OK);
            unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0);
            unzClose(z);
            EXPECT_GT(info.uncompressed_size, 4 * ZPOS64_T(kXlsxCheckPiece));
        }
        Reset_Document();
        QString p = path;
        Read_CSV(p, 0);
        ASSERT_EQ(POI_Count(), n);
        for (long i = 1; i <= n; ++i) {
            const POI_Record& want = pois[std::size_t(i - 1)];
            const POI_Record got = poi(i);
            // A number cell reads back in the number's own form ("1" for "1.0000").
            if (got.Name != want.Name || got.Longitude.toDouble() != want.Longitude.toDouble() ||
                got.Comment != want.Comment) {
                ADD_FAILURE() << "row " << i << ": " << qPrintable(got.Name);
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Files that cannot be read, and hostile files

// A zip archive of the given entries (names and contents); stored or deflated.
QByteArray zipOf(const QList<std::pair<QString, QByteArray>>& entries, bool encrypt = false) {
    const QString path = newTempDir() + "/z.zip";
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        const QByteArray n = name.toUtf8();
        if (encrypt) {
            const unsigned long crc =
                crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
            zipOpenNewFileInZip3_64(z, n.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, 6, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                    "secret", crc, 0);
        } else {
            zipOpenNewFileInZip64(z, n.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, 6, 0);
        }
        zipWriteInFileInZip(z, data.constData(), unsigned(data.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
    return readAll(path);
}

// The parts of a small workbook with one sheet of the given sheetData body.
QList<std::pair<QString, QByteArray>> xlsxParts(const QByteArray& sheetData,
                                                const QByteArray& shared = {}) {
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    QList<std::pair<QString, QByteArray>> parts = {
        {"xl/workbook.xml", "<workbook " + ns +
                                "><sheets>"
                                "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "<sheet name=\"Chart\" sheetId=\"2\" r:id=\"rId2\"/>"
                                "<sheet name=\"Macro\" sheetId=\"3\" r:id=\"rId3\"/>"
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
             "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" +
             rel +
             "chartsheet\" Target=\"chartsheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"http://schemas.microsoft.com/office/2006/"
             "relationships/xlMacrosheet\" Target=\"macrosheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId4\" Type=\"" +
             rel + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet " + ns + "><sheetData>" + sheetData + "</sheetData></worksheet>"},
        {"xl/chartsheets/sheet1.xml", "<chartsheet/>"},
        {"xl/macrosheets/sheet1.xml",
         "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>macro</t></is></c>"
         "</row></sheetData></worksheet>"},
    };
    if (!shared.isEmpty()) parts.append({"xl/sharedStrings.xml", shared});
    return parts;
}

TEST_F(WorkbookTest, XlsxCellsChartAndMacroSheetsAndClampedReferences) {
    const QByteArray data =
        "<row r=\"2\"><c r=\"B2\"><v>8.5</v></c><c r=\"C2\" t=\"s\"><v>0</v></c>"
        "<c r=\"D2\" t=\"inlineStr\"><is><r><t>A &amp; </t></r><r><t xml:space=\"preserve\">B"
        "&#x263A;</t></r><rPh><t>phonetic</t></rPh></is></c><c r=\"E2\" t=\"b\"><v>1</v></c>"
        "<c r=\"F2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"G2\" t=\"str\"><f>A1</f><v>x_x000D_y</v></c>"
        "<c t=\"s\"><v>99</v></c><c><v>1E-05</v></c></row>"
        "<row r=\"99999999999\"><c r=\"XFD99999999999\"><v>1</v></c><c r=\"ZZZZZZZ1\"><v>2</v>"
        "</c></row><row><c r=\"A\"><v>3</v></c></row>";
    const QByteArray shared = "<sst><si><t>47.25</t></si></sst>";
    const QString path = file("cells.xlsx", zipOf(xlsxParts(data, shared)));
    Xlsx_Workbook b;
    ASSERT_TRUE(b.open(path)) << b.why().toStdString();
    EXPECT_EQ(b.sheetNames(), QStringList{"S"}); // chart and macro sheets are skipped
    const std::vector<Row> rows = rowsOf(b);
    EXPECT_FALSE(b.endedEarly());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line, 2);
    EXPECT_EQ(rows[0].cells,
              (QStringList{"", "8.5", "47.25", "A & B\u263A", "TRUE", "", "x\ry", "", "0.00001"}));
    EXPECT_EQ(rows[1].line, 1048576);
    EXPECT_EQ(rows[1].cells.size(), Sheet_Row::kKept + 1);
    EXPECT_EQ(rows[2].line, 1048576); // the row after the last stays inside the grid
    EXPECT_EQ(rows[2].cells, QStringList{"3"});
}

TEST_F(WorkbookTest, XlsxSharedStringsOfEveryFormKeepTheirPlaces) {
    const QByteArray shared = "<sst><si/><si><t>b</t></si><si></si><si><r><t>d</t></r><r><t>"
                              "e</t></r></si><si><t/></si><si><t>_x0041_</t></si></sst>";
    // Column A holds a number, B to H the entries 0 to 6 (6 is none).
    QByteArray cells = "<row r=\"1\"><c r=\"A1\"><v>1</v></c>";
    for (int k = 6; k >= 0; --k)
        cells += "<c r=\"" + QByteArray(1, char('B' + k)) + "1\" t=\"s\"><v>" +
                 QByteArray::number(k) + "</v></c>";
    cells += "</row>";
    const QString path = file("shared.xlsx", zipOf(xlsxParts(cells, shared)));
    Xlsx_Workbook b;
    ASSERT_TRUE(b.open(path)) << b.why().toStdString();
    const std::vector<Row> rows = rowsOf(b);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells, (QStringList{"1", "", "b", "", "de", "", "A"}));
}

// A zip archive with count zero bytes over the compressed bytes of an entry,
// from their tenth on.
QByteArray zeroedPart(QByteArray zip, const QByteArray& name, int count) {
    const qsizetype at = zip.indexOf(name);
    EXPECT_GE(at, 30);
    const auto u16 = [&](qsizetype k) { return int(uchar(zip[k])) | int(uchar(zip[k + 1])) << 8; };
    const qsizetype data = at + u16(at - 4) + u16(at - 2);
    zip.replace(data + 10, count, QByteArray(count, '\0'));
    return zip;
}

TEST_F(WorkbookTest, WorkbooksThatCannotBeReadLeaveTheListAlone) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString why;
    };
    QByteArray biff5(8, '\0');
    std::vector<Case> cases = {
        {"text.xlsx", "Longitude,Latitude,Name\r\n8,47,a\r\n", "It is no XLS or XLSX workbook."},
        {"text.xls", "", "It is no XLS or XLSX workbook."},
        {"broken.xlsx", QByteArray("PK\x03\x04") + QByteArray(100, 'x'),
         "It is no readable zip archive."},
        {"noworkbook.xlsx", zipOf({{"hello.txt", "hi"}}), "It holds no workbook."},
        {"nosheet.xlsx", zipOf({xlsxParts("").at(0)}), "It holds no worksheet."},
        {"encrypted.xlsx", zipOf(xlsxParts("<row r=\"1\"/>"), true), "It holds no workbook."},
        {"laughs.xlsx",
         zipOf(xlsxParts("", "<!DOCTYPE lolz [<!ENTITY lol \"lol\">]><sst><si><t>&lol;</t></si>"
                             "</sst>")),
         "Its shared strings are damaged."},
        {"broken.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0'),
         "Its compound file structure is damaged."},
    };
    // Zeros over the compressed bytes of a part of another program's
    // workbook (a crash, or a bad copy): its styles would show its dates as
    // bare numbers, its shared strings leave its names empty.
    const QByteArray fixture = readAll(fixturePath("workbooks/three_sheets.xlsx"));
    const QString zeros = "a stretch of it is zero bytes, as a crash or a bad copy leaves it.";
    cases.push_back(
        {"styles.xlsx", zeroedPart(fixture, "xl/styles.xml", 1), "Its styles are damaged."});
    cases.push_back({"styles2.xlsx", zeroedPart(fixture, "xl/styles.xml", 64),
                     "Its styles are damaged: " + zeros});
    cases.push_back({"shared.xlsx", zeroedPart(fixture, "xl/sharedStrings.xml", 64),
                     "Its shared strings are damaged: " + zeros});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset_Document();
        POI_Record keep;
        keep.Name = "kept";
        POI_Array.append(keep);
        io.shown.clear();
        QString path = file(c.name, c.bytes);
        const QString asked = path;
        Read_CSV(path, 0);
        EXPECT_TRUE(path.isEmpty());
        EXPECT_EQ(names(), QStringList{"kept"});
        EXPECT_EQ(io.lastMessage(), Reader_Cannot_Read_Text(asked) + "\r\n" + c.why);
    }
}

TEST_F(WorkbookTest, XlsxSheetsLongerThanTheReadWindowComeWhole) {
    // Tags, texts, comments and CDATA sections fall across the edges of the
    // window the sheet is read through; every row must still come.
    const int n = 3000;
    QByteArray data;
    for (int r = 1; r <= n; ++r) {
        const QByteArray k = QByteArray::number(r);
        data += "<row r=\"" + k + "\"><c r=\"A" + k + "\"><v>" + k + "</v></c>";
        if (r % 7 == 0) data += "<!-- " + QByteArray(r % 53, '-').replace("--", "- ") + " -->";
        data += "<c r=\"B" + k + "\" t=\"inlineStr\"><is><t>" + QByteArray(r % 97 * 9, 'x') +
                (r % 5 == 0 ? "<![CDATA[<&>]]>" : "") + "</t></is></c></row>";
    }
    const QString path = file("long.xlsx", zipOf(xlsxParts(data)));
    Xlsx_Workbook b;
    ASSERT_TRUE(b.open(path)) << b.why().toStdString();
    const std::vector<Row> rows = rowsOf(b);
    EXPECT_FALSE(b.endedEarly());
    ASSERT_EQ(rows.size(), std::size_t(n));
    for (int r = 1; r <= n; ++r) {
        const Row& got = rows[std::size_t(r - 1)];
        const QString text = QString(r % 97 * 9, 'x') + (r % 5 == 0 ? "<&>" : "");
        ASSERT_EQ(got.line, r);
        QStringList want{QString::number(r)};
        if (!text.isEmpty()) want << text; // an empty last cell ends no record
        ASSERT_EQ(got.cells, want) << r;
    }
}

TEST_F(WorkbookTest, XlsxHostilePartsAreCapped) {
    // Shared strings beyond the cap of entries, whatever form the entries
    // take, then of characters; refused as any damaged file is.
    for (const char* entry : {"<si><t>s</t></si>", "<si/>", "<si></si>", "<si><t/></si>"}) {
        SCOPED_TRACE(entry);
        Workbook_Read_Limits.sharedStrings = 10;
        const QString path = file(
            "entries.xlsx", zipOf(xlsxParts("<row r=\"1\"/>",
                                            "<sst>" + QByteArray(entry).repeated(50) + "</sst>")));
        QString asked = path;
        Read_CSV(asked, 0);
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_EQ(io.lastMessage(),
                  Reader_Cannot_Read_Text(path) + "\r\nIts shared strings exceed what is read.");
        Workbook_Read_Limits = saved;
    }
    QByteArray shared = "<sst>";
    for (int k = 0; k < 50; ++k) shared += "<si><t>s" + QByteArray::number(k) + "</t></si>";
    shared += "</sst>";
    const QString path = file("many.xlsx", zipOf(xlsxParts("<row r=\"1\"/>", shared)));
    Workbook_Read_Limits.sharedStrings = 10;
    Xlsx_Workbook a;
    EXPECT_FALSE(a.open(path));
    EXPECT_EQ(a.why(), "Its shared strings exceed what is read.");
    Workbook_Read_Limits = saved;
    Workbook_Read_Limits.text = 40; // 20 characters, held in two bytes each
    Xlsx_Workbook b;
    EXPECT_FALSE(b.open(path));
    Workbook_Read_Limits = saved;

    // A sheet that inflates past the cap ends the read, keeping what it gave.
    // (The cap counts every pass over the parts, the look for the used range
    // too: it is well above what that look takes of a sheet in any case.)
    QByteArray rows;
    for (int r = 1; r <= 20000; ++r)
        rows += "<row r=\"" + QByteArray::number(r) +
                "\"><c><v>1</v></c><c><v>2</v></c>"
                "<c t=\"inlineStr\"><is><t>p</t></is></c></row>";
    const QString big = file("big.xlsx", zipOf(xlsxParts(rows)));
    Workbook_Read_Limits.inflated = 600000;
    setColumns({"Longitude", "Latitude", "POI Name"});
    QString p = big;
    Read_CSV(p, 0);
    EXPECT_GT(POI_Count(), 10);
    EXPECT_LT(POI_Count(), 20000);
    EXPECT_EQ(Read_Truncated, 1);
    EXPECT_EQ(io.lastMessage(),
              Read_Stopped_Text(big, Part_Allowance_Why("xl/worksheets/sheet1.xml"), POI_Count()));

    // The cap is for all parts of a workbook together: many sheets each
    // within it stop the read as one large one does.
    QList<std::pair<QString, QByteArray>> parts =
        xlsxParts(rows.left(rows.indexOf("<row r=\"501\"")));
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    QByteArray sheets, rels;
    for (int k = 1; k <= 30; ++k) {
        const QByteArray n = QByteArray::number(k);
        sheets += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel +
                "worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        if (k > 1) parts.append({"xl/worksheets/sheet" + n + ".xml", parts[2].second});
    }
    parts[0].second =
        "<workbook xmlns:r=\"" + rel.chopped(1) + "\"><sheets>" + sheets + "</sheets></workbook>";
    parts[1].second = "<Relationships>" + rels + "</Relationships>";
    const QString many = file("many.xlsx", zipOf(parts));
    Reset_Document();
    io.shown.clear();
    Read_Truncated = 0;
    p = many;
    Read_CSV(p, 0);
    EXPECT_GT(POI_Count(), 10);
    EXPECT_LT(POI_Count(), 30 * 500);
    EXPECT_EQ(Read_Truncated, 1);
    const QString stoppedIn = io.lastMessage().section(' ', 7, 7);
    EXPECT_EQ(io.lastMessage(),
              Read_Stopped_Text(many, Part_Allowance_Why(stoppedIn), POI_Count()));
}

TEST_F(WorkbookTest, XlsxSheetPast4GiBStopsAtTheAllowanceWithThatReason) {
    // A valid sheet part of more than 4 GiB, its sizes in the ZIP64 records:
    // a POI, then empty rows, made of one compressed chunk repeated (each
    // chunk a deflate block of its own, ended on a byte boundary).
    auto deflated = [](const QByteArray& data, int flush) {
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        z.avail_in = uInt(data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        out.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        return out;
    };
    auto crc = [](const QByteArray& d) {
        return crc32(0, reinterpret_cast<const Bytef*>(d.constData()), uInt(d.size()));
    };
    const QByteArray head = "<worksheet><sheetData><row><c><v>8.5</v></c><c><v>47.3</v></c>"
                            "<c t=\"inlineStr\"><is><t>Zoo</t></is></c></row>";
    const QByteArray chunk = QByteArray("<row/>").repeated(1 << 18);
    const QByteArray tail = "</sheetData></worksheet>";
    const qint64 copies = 3000; // 4.7 GB
    const QByteArray chunkZ = deflated(chunk, Z_FULL_FLUSH);
    uLong sum = crc(head);
    const uLong chunkCrc = crc(chunk);
    for (qint64 k = 0; k < copies; ++k) sum = crc32_combine(sum, chunkCrc, chunk.size());
    sum = crc32_combine(sum, crc(tail), tail.size());
    const qint64 size = head.size() + copies * chunk.size() + tail.size();
    ASSERT_GT(size, qint64(4) << 30);

    const QString path = dir + "/big.xlsx";
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    for (const auto& [name, data] : xlsxParts("")) {
        if (name.startsWith("xl/worksheets/")) continue;
        zip_fileinfo info{};
        zipOpenNewFileInZip64(z, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, 6, 0);
        zipWriteInFileInZip(z, data.constData(), unsigned(data.size()));
        zipCloseFileInZip(z);
    }
    zip_fileinfo info{};
    zipOpenNewFileInZip2_64(z, "xl/worksheets/sheet1.xml", &info, nullptr, 0, nullptr, 0, nullptr,
                            Z_DEFLATED, 9, 1, 1);
    const QByteArray headZ = deflated(head, Z_FULL_FLUSH);
    zipWriteInFileInZip(z, headZ.constData(), unsigned(headZ.size()));
    for (qint64 k = 0; k < copies; ++k)
        zipWriteInFileInZip(z, chunkZ.constData(), unsigned(chunkZ.size()));
    const QByteArray tailZ = deflated(tail, Z_FINISH);
    zipWriteInFileInZip(z, tailZ.constData(), unsigned(tailZ.size()));
    zipCloseFileInZipRaw64(z, ZPOS64_T(size), sum);
    zipClose(z, nullptr);

    // The read goes no further than its allowance, and says that it stopped
    // there, not that the file ends early.
    Workbook_Read_Limits.inflated = qint64(64) << 20;
    setColumns({"Longitude", "Latitude", "POI Name"});
    QString p = path;
    Read_CSV(p, 0);
    EXPECT_EQ(names(), QStringList{"Zoo"});
    EXPECT_EQ(Read_Truncated, 1);
    EXPECT_EQ(io.lastMessage(),
              Read_Stopped_Text(path, Part_Allowance_Why("xl/worksheets/sheet1.xml"), 1));
}

// The zip archive with one more entry in its directory: alias, another name
// (as long as the first) for the data of entry name.
QByteArray withAlias(QByteArray zip, const QByteArray& name, const QByteArray& alias) {
    auto u16 = [&](qsizetype at) { return int(uchar(zip[at])) | int(uchar(zip[at + 1])) << 8; };
    auto u32 = [&](qsizetype at) { return qsizetype(u16(at)) | qsizetype(u16(at + 2)) << 16; };
    const qsizetype end = zip.lastIndexOf("PK\x05\x06");
    const qsizetype cdSize = u32(end + 12), cdAt = u32(end + 16);
    for (qsizetype at = cdAt; at < cdAt + cdSize;) {
        const qsizetype len = 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
        if (zip.mid(at + 46, u16(at + 28)) == name) {
            QByteArray entry = zip.mid(at, len);
            entry.replace(46, alias.size(), alias);
            zip.insert(cdAt + cdSize, entry);
            const qsizetype e = end + entry.size();
            auto put = [&](qsizetype at, qsizetype v, int bytes) {
                for (int k = 0; k < bytes; ++k) zip[at + k] = char(v >> (8 * k));
            };
            put(e + 8, u16(e + 8) + 1, 2);
            put(e + 10, u16(e + 10) + 1, 2);
            put(e + 12, cdSize + entry.size(), 4);
            return zip;
        }
        at += len;
    }
    ADD_FAILURE() << "no entry " << name.toStdString();
    return zip;
}

TEST_F(WorkbookTest, XlsxPartNamedByManySheetsIsReadOnce) {
    // Thousands of sheet entries name one part, through one relationship,
    // through targets spelt in other ways, or through another name the zip's
    // directory gives the part's data.
    QByteArray rows = "<row r=\"1\"><c><v>8.5</v></c><c><v>47.3</v></c>"
                      "<c t=\"inlineStr\"><is><t>Zoo</t></is></c></row>";
    rows += QByteArray("<row/>").repeated(2000);
    QList<std::pair<QString, QByteArray>> parts = xlsxParts(rows);
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    QByteArray sheets;
    for (int k = 0; k < 3000; ++k)
        sheets += "<sheet name=\"S" + QByteArray::number(k) + "\" sheetId=\"" +
                  QByteArray::number(k + 1) + "\" r:id=\"rId" + QByteArray::number(1 + k % 4) +
                  "\"/>";
    parts[0].second =
        "<workbook xmlns:r=\"" + rel.chopped(1) + "\"><sheets>" + sheets + "</sheets></workbook>";
    parts[1].second = "<Relationships>"
                      "<Relationship Id=\"rId1\" Type=\"" +
                      rel +
                      "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                      "<Relationship Id=\"rId2\" Type=\"" +
                      rel +
                      "worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/>"
                      "<Relationship Id=\"rId3\" Type=\"" +
                      rel +
                      "worksheet\" Target=\"./worksheets/../worksheets/Sheet1.xml\"/>"
                      "<Relationship Id=\"rId4\" Type=\"" +
                      rel +
                      "worksheet\" Target=\"worksheets/sheetA.xml\"/>"
                      "</Relationships>";
    const QString path = file("named.xlsx", withAlias(zipOf(parts), "xl/worksheets/sheet1.xml",
                                                      "xl/worksheets/sheetA.xml"));
    Xlsx_Workbook b;
    ASSERT_TRUE(b.open(path)) << b.why().toStdString();
    EXPECT_EQ(b.sheetNames(), QStringList{"S0"});
    setColumns({"Longitude", "Latitude", "POI Name"});
    QString p = path;
    Read_CSV(p, 0);
    EXPECT_EQ(names(), QStringList{"Zoo"});
    EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
}

TEST_F(WorkbookTest, XlsxCommentsAndInstructionsInAnyNumber) {
    // Passed by one after the other, on a small stack: their number does not
    // make the read go deeper.
    QByteArray rows = "<row r=\"1\"><c><v>1</v></c></row>";
    rows += QByteArray("<!---->").repeated(100000) + QByteArray("<?pi x?>").repeated(100000);
    rows += "<row r=\"2\"><c><v>2</v></c></row>";
    const QString path = file(
        "comments.xlsx", zipOf(xlsxParts(rows, "<sst>" + QByteArray("<!-- -->").repeated(100000) +
                                                   "<si><t>s</t></si></sst>")));
    bool opened = false, endedEarly = true;
    std::vector<Row> got;
    std::unique_ptr<QThread> t(QThread::create([&] {
        Xlsx_Workbook b;
        opened = b.open(path);
        if (!opened) return;
        got = rowsOf(b);
        endedEarly = b.endedEarly();
    }));
    t->setStackSize(512 * 1024);
    t->start();
    ASSERT_TRUE(t->wait());
    ASSERT_TRUE(opened);
    EXPECT_FALSE(endedEarly);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].cells, QStringList{"1"});
    EXPECT_EQ(got[1].cells, QStringList{"2"});
}

// ---------------------------------------------------------------------------
// XLS records and the compound file

// A workbook stream of records (type, data).
struct Biff {
    QByteArray s;
    Biff& rec(std::uint16_t type, const QByteArray& data) {
        char h[4] = {char(type & 0xFF), char(type >> 8), char(data.size() & 0xFF),
                     char(data.size() >> 8)};
        s.append(h, 4).append(data);
        return *this;
    }
    static QByteArray le(std::initializer_list<std::uint32_t> v16) {
        QByteArray b;
        for (std::uint32_t v : v16) b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
        return b;
    }
    static QByteArray u32(std::uint32_t v) { return le({v & 0xFFFF, v >> 16}); }
    static QByteArray f64(double d) {
        QByteArray b(8, '\0');
        std::memcpy(b.data(), &d, 8);
        return b;
    }
};

QByteArray compound(const QByteArray& stream, const QString& name = "Workbook") {
    const QString path = newTempDir() + "/c.bin";
    Compound_File_Writer w(path, name);
    EXPECT_TRUE(w.write(stream.constData(), stream.size())) << w.why().toStdString();
    EXPECT_TRUE(w.finish());
    return readAll(path);
}

// A workbook with one worksheet holding the given cell records; more
// globals (SST, FORMAT, XF, FILEPASS, a chart sheet) can be put in, and the
// sheet list may name the worksheet more than once.
QByteArray xlsStream(const QByteArray& globals, const QByteArray& cells, bool chartSheet = false,
                     int copies = 1) {
    const QByteArray bof = Biff::le({0x0600, 0x0005, 0, 0, 0, 0, 0, 0});
    Biff g;
    g.rec(0x0809, bof);
    g.s += globals;
    const QByteArray sheetName = QByteArray("\x01\x00S", 3);
    // BOUNDSHEET offsets are filled in once the size of the globals is known.
    const int sheets = copies + (chartSheet ? 1 : 0);
    const qsizetype boundAt = g.s.size();
    for (int k = 0; k < sheets; ++k)
        g.rec(0x0085, Biff::u32(0) + QByteArray(1, 0) + QByteArray(1, char(k < copies ? 0 : 2)) +
                          sheetName);
    g.rec(0x000A, {});
    Biff sheet;
    sheet.rec(0x0809, Biff::le({0x0600, 0x0010, 0, 0, 0, 0, 0, 0}));
    sheet.s += cells;
    sheet.rec(0x000A, {});
    QByteArray s = g.s;
    const std::uint32_t at = std::uint32_t(s.size());
    for (int k = 0; k < sheets; ++k) {
        const QByteArray off = Biff::u32(at);
        std::memcpy(s.data() + boundAt + k * (4 + 9) + 4, off.constData(), 4);
    }
    return s + sheet.s;
}

TEST_F(WorkbookTest, SheetsAreReadFromTheirUsedRange) {
    // The leftmost value lies on the second row; the cells in column A hold
    // no value; the dimensions the file states are missing or wrong.
    const std::vector<std::pair<long, QStringList>> want = {{2, {"x", "", "3"}},
                                                            {3, {"", "1", "2"}}};
    const QByteArray rows = "<row r=\"2\"><c r=\"A2\" s=\"1\"/><c r=\"B2\" t=\"inlineStr\"><is><t>x"
                            "</t></is></c><c r=\"D2\"><v>3</v></c></row>"
                            "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t></t></is></c>"
                            "<c r=\"C3\"><v>1</v></c><c r=\"D3\"><v>2</v></c></row>";
    QList<std::pair<QString, QByteArray>> stated = xlsxParts(rows);
    stated[2].second.replace("<sheetData>", "<dimension ref=\"A1:D3\"/><sheetData>");
    using B = Biff;
    const QByteArray cells = Biff()
                                 .rec(0x0200, B::u32(0) + B::u32(3) + B::le({0, 4, 0}))
                                 .rec(0x0201, B::le({1, 0, 15}))
                                 .rec(0x0204, B::le({1, 1, 15, 1}) + QByteArray(1, 0) + "x")
                                 .rec(0x0203, B::le({1, 3, 15}) + B::f64(3))
                                 .rec(0x0204, B::le({2, 0, 15, 0}) + QByteArray(1, 0))
                                 .rec(0x0203, B::le({2, 2, 15}) + B::f64(1))
                                 .rec(0x0203, B::le({2, 3, 15}) + B::f64(2))
                                 .s;
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"none.xlsx", zipOf(xlsxParts(rows))},
        {"stated.xlsx", zipOf(stated)},
        {"stated.xls", compound(xlsStream({}, cells))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(c.name, c.bytes);
        std::unique_ptr<Sheet_Row_Source> src;
        if (QString(c.name).endsWith(".xls")) {
            auto b = std::make_unique<Xls_Workbook>();
            ASSERT_TRUE(b->open(path)) << b->why().toStdString();
            src = std::move(b);
        } else {
            auto b = std::make_unique<Xlsx_Workbook>();
            ASSERT_TRUE(b->open(path)) << b->why().toStdString();
            src = std::move(b);
        }
        EXPECT_EQ(nonEmpty(rowsOf(*src)), want);
    }
}

// An XLS or XLSX workbook at path, opened; null (with a failure) when it
// cannot be.
std::unique_ptr<Sheet_Row_Source> openBook(const QString& path) {
    if (path.endsWith(".xls")) {
        auto b = std::make_unique<Xls_Workbook>();
        if (b->open(path)) return b;
        ADD_FAILURE() << b->why().toStdString();
    } else {
        auto b = std::make_unique<Xlsx_Workbook>();
        if (b->open(path)) return b;
        ADD_FAILURE() << b->why().toStdString();
    }
    return nullptr;
}

TEST_F(WorkbookTest, OnlyWorkbooksThatNameUsAsTheirWriterAreReadFromColumnA) {
    // The same sheet, column A empty: ours (the "Application" custom
    // property of an XLSX, the last writer of an XLS) is read from column A,
    // another program's from its used range.
    const QByteArray rows = "<row r=\"1\"><c r=\"B1\"><v>8.5</v></c><c r=\"C1\"><v>47.3</v></c>"
                            "<c r=\"D1\" t=\"inlineStr\"><is><t>Zoo</t></is></c></row>";
    auto xlsx = [&](const QByteArray& application) {
        QList<std::pair<QString, QByteArray>> parts = xlsxParts(rows);
        parts.append(std::pair<QString, QByteArray>{
            "_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas."
                           "openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                           "Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" Type=\"http://"
                           "schemas.openxmlformats.org/officeDocument/2006/relationships/"
                           "custom-properties\" Target=\"docProps/props.xml\"/></Relationships>"});
        parts.append(std::pair<QString, QByteArray>{
            "docProps/props.xml",
            "<Properties xmlns:vt=\"v\"><property fmtid=\"{D5CDD505-2E9C-101B-9397-"
            "08002B2CF9AE}\" pid=\"2\" name=\"Application\"><vt:lpwstr>" +
                application + "</vt:lpwstr></property></Properties>"});
        return zipOf(parts);
    };
    using B = Biff;
    auto xls = [&](const QByteArray& writer) {
        QByteArray who = B::le({std::uint32_t(writer.size())}) + QByteArray(1, 0) + writer;
        who += QByteArray(112 - who.size(), ' ');
        return compound(xlsStream(Biff().rec(0x005C, who).s,
                                  Biff()
                                      .rec(0x0203, B::le({0, 1, 15}) + B::f64(8.5))
                                      .rec(0x0203, B::le({0, 2, 15}) + B::f64(47.3))
                                      .rec(0x0204, B::le({0, 3, 15, 3}) + QByteArray(1, 0) + "Zoo")
                                      .s));
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList cells;
    } cases[] = {
        {"ours.xlsx", xlsx("Quorvin"), {"", "8.5", "47.3", "Zoo"}},
        {"other.xlsx", xlsx("Microsoft Excel"), {"8.5", "47.3", "Zoo"}},
        {"ours.xls", xls("Quorvin"), {"", "8.5", "47.3", "Zoo"}},
        {"other.xls", xls("Someone"), {"8.5", "47.3", "Zoo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Sheet_Row_Source> src = openBook(file(c.name, c.bytes));
        ASSERT_TRUE(src);
        const std::vector<Row> rows = rowsOf(*src);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].cells, c.cells);
    }
}

TEST_F(WorkbookTest, CellTextBeyondItsAllowanceStopsTheRead) {
    // Every row names one long shared string: a few bytes of file each, a
    // thousand characters of text the list would hold.
    const int n = 50;
    const QString name = QString(1000, 'n');
    QByteArray rows;
    for (int r = 1; r <= n; ++r)
        rows += "<row><c><v>8.5</v></c><c><v>47.3</v></c><c t=\"s\"><v>0</v></c></row>";
    using B = Biff;
    const QByteArray sst =
        Biff()
            .rec(0x00FC, B::u32(n) + B::u32(1) + B::le({1000}) + QByteArray(1, 0) + name.toLatin1())
            .s;
    Biff cells;
    for (int r = 0; r < n; ++r)
        cells.rec(0x0203, B::le({std::uint32_t(r), 0, 15}) + B::f64(8.5))
            .rec(0x0203, B::le({std::uint32_t(r), 1, 15}) + B::f64(47.3))
            .rec(0x00FD, B::le({std::uint32_t(r), 2, 15}) + B::u32(0));
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"names.xlsx",
         zipOf(xlsxParts(rows, "<sst><si><t>" + name.toLatin1() + "</t></si></sst>"))},
        {"names.xls", compound(xlsStream(sst, cells.s))},
    };
    setColumns({"Longitude", "Latitude", "POI Name"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset_Document();
        Read_Truncated = 0;
        // Room for about ten rows beside the shared string.
        Workbook_Read_Limits.text = 10 * Cell_Text_Bytes(name) * 11 / 10 + Cell_Text_Bytes(name);
        QString path = file(c.name, c.bytes);
        Read_CSV(path, 0);
        EXPECT_GT(POI_Count(), 5);
        EXPECT_LT(POI_Count(), 15);
        EXPECT_EQ(Read_Truncated, 1);
        EXPECT_EQ(io.lastMessage(), Read_Stopped_Text(path, Text_Allowance_Why(), POI_Count()));
        // The shared strings count against it too: refused when they alone go beyond it.
        Workbook_Read_Limits.text = Cell_Text_Bytes(name) - 1;
        if (QString(c.name).endsWith(".xls")) {
            Xls_Workbook b;
            EXPECT_FALSE(b.open(path));
            EXPECT_EQ(b.why(), "Its shared strings exceed what is read.");
        } else {
            Xlsx_Workbook b;
            EXPECT_FALSE(b.open(path));
            EXPECT_EQ(b.why(), "Its shared strings exceed what is read.");
        }
        Workbook_Read_Limits = saved;
    }
}

TEST_F(WorkbookTest, SheetOfAnotherProgramStartingAtC2BecomesPois) {
    // gnumeric puts a CSV file whose first line and columns are empty at C2.
    const QString ssconvert = findTool("ssconvert");
    if (ssconvert.isEmpty()) GTEST_SKIP() << "needs ssconvert (gnumeric), which is not installed";
    const QString csv = file("c2.csv", "\n,,Longitude,Latitude,POI Name\n,,8.5,47.3,Zoo\n"
                                       ",,9.25,47.8,Bridge\n");
    setColumns({"Longitude", "Latitude", "POI Name"});
    for (const char* type : {"Gnumeric_Excel:excel_biff8", "Gnumeric_Excel:xlsx2"}) {
        SCOPED_TRACE(type);
        const QString path = dir + (QString(type).endsWith("biff8") ? "/c2.xls" : "/c2.xlsx");
        const RunResult run = runProgram(ssconvert, {"-T", type, csv, path});
        ASSERT_TRUE(run.finished && run.exitCode == 0) << run.err.toStdString();
        Reset_Document();
        io.shown.clear();
        QString p = path;
        Read_CSV(p, 0);
        EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
        ASSERT_EQ(names(), (QStringList{"Zoo", "Bridge"}));
        EXPECT_EQ(poi(1).Longitude, "8.5");
        EXPECT_EQ(poi(2).Latitude, "47.8");
    }
}

TEST_F(WorkbookTest, XlsSheetNamedManyTimesIsReadOnce) {
    using B = Biff;
    const QByteArray cells = Biff()
                                 .rec(0x0203, B::le({0, 0, 15}) + B::f64(8.5))
                                 .rec(0x0203, B::le({0, 1, 15}) + B::f64(47.3))
                                 .rec(0x0204, B::le({0, 2, 15, 3}) + QByteArray(1, 0) + "Zoo")
                                 .s;
    const QString path = file("named.xls", compound(xlsStream({}, cells, false, 5000)));
    Xls_Workbook b;
    ASSERT_TRUE(b.open(path)) << b.why().toStdString();
    EXPECT_EQ(b.sheetNames(), QStringList{"S"});
    setColumns({"Longitude", "Latitude", "POI Name"});
    QString p = path;
    Read_CSV(p, 0);
    EXPECT_EQ(names(), QStringList{"Zoo"});
    EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
}

TEST_F(WorkbookTest, XlsSheetsStartingInsideOneAnotherAreReadOnce) {
    // Every sheet starts inside the one before, and their ends all come at
    // the end of the stream, so that each would run on over every later one.
    // A sheet's records end where the next sheet's begin: no record is read
    // twice, and the first sheet, which has no end of its own, is damaged.
    using B = Biff;
    const int n = 3000;
    const QByteArray sheetBof = Biff().rec(0x0809, B::le({0x0600, 0x0010, 0, 0, 0, 0, 0, 0})).s;
    Biff g;
    g.rec(0x0809, B::le({0x0600, 0x0005, 0, 0, 0, 0, 0, 0}));
    const qsizetype boundAt = g.s.size();
    for (int k = 0; k < n; ++k)
        g.rec(0x0085, B::u32(0) + QByteArray(2, 0) + QByteArray("\x01\x00S", 3));
    g.rec(0x000A, {});
    QByteArray stream = g.s;
    for (int k = 0; k < n; ++k) {
        const QByteArray at = B::u32(std::uint32_t(stream.size()));
        std::memcpy(stream.data() + boundAt + k * (4 + 9) + 4, at.constData(), 4);
        stream += sheetBof + Biff().rec(0x0203, B::le({std::uint32_t(k), 0, 15}) + B::f64(k)).s;
    }
    stream += Biff().rec(0x000A, {}).s.repeated(n);
    Xls_Workbook b;
    ASSERT_TRUE(b.openStream(stream)) << b.why().toStdString();
    const std::vector<Row> rows = rowsOf(b);
    EXPECT_TRUE(b.endedEarly());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells, QStringList{"0"});
}

TEST_F(WorkbookTest, XlsCellRecordsDatesAndFormulaResults) {
    using B = Biff;
    // SST of two strings, the second split over a CONTINUE record in UTF-16.
    Biff glob;
    glob.rec(0x0022, B::le({0}));
    glob.rec(0x041E, B::le({164, 10}) + QByteArray(1, 0) + "yyyy-mm-dd");
    for (int k = 0; k < 16; ++k)
        glob.rec(0x00E0, B::le({0, k == 15 ? 164u : 0u}) + QByteArray(16, 0));
    glob.rec(0x00FC, B::u32(2) + B::u32(2) + B::le({3}) + QByteArray(1, 0) + "abc" + B::le({4}) +
                         QByteArray(1, 1) + B::le({'d'}));
    glob.rec(0x003C, QByteArray(1, 0) + "efg");
    Biff cells;
    cells.rec(0x00FD, B::le({0, 0, 0}) + B::u32(0));                // A1 "abc"
    cells.rec(0x00FD, B::le({0, 1, 0}) + B::u32(1));                // B1 "defg"
    cells.rec(0x00FD, B::le({0, 2, 0}) + B::u32(7));                // C1 no such string
    cells.rec(0x027E, B::le({1, 0, 0}) + B::u32((1234u << 2) | 3)); // A2 RK 12.34
    cells.rec(0x00BD, B::le({1, 1, 0}) + B::u32(8u << 2 | 2) + B::le({15}) +
                          B::u32(45366u << 2 | 2) + B::le({2}));
    cells.rec(0x0203, B::le({1, 3, 0}) + B::f64(0.00001));           // D2
    cells.rec(0x0205, B::le({1, 4, 0}) + QByteArray("\x01\x00", 2)); // E2 TRUE
    cells.rec(0x0205, B::le({1, 5, 0}) + QByteArray("\x07\x01", 2)); // F2 an error
    cells.rec(0x0006, B::le({1, 6, 0}) + B::f64(47.8) + QByteArray(6, 0));
    cells.rec(0x0006, B::le({1, 7, 0}) + QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) +
                          QByteArray(6, 0));
    cells.rec(0x0207, B::le({3}) + QByteArray(1, 0) + "txt");                     // H2 its text
    cells.rec(0x0204, B::le({2, 300, 0}) + B::le({2}) + QByteArray(1, 0) + "ok"); // col clamped
    const QString path = file("cells.xls", compound(xlsStream(glob.s, cells.s, true)));
    Xls_Workbook b;
    ASSERT_TRUE(b.open(path)) << b.why().toStdString();
    EXPECT_EQ(b.sheetNames(), QStringList{"S"}); // the chart sheet is not read
    const std::vector<Row> rows = rowsOf(b);
    EXPECT_FALSE(b.endedEarly());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cells, (QStringList{"abc", "defg"}));
    EXPECT_EQ(rows[1].line, 2);
    EXPECT_EQ(rows[1].cells, (QStringList{"12.34", "8", "2024-03-15T00:00:00Z", "0.00001", "TRUE",
                                          "", "47.8", "txt"}));
    EXPECT_EQ(rows[2].cells.size(), Sheet_Row::kKept + 1);
    EXPECT_EQ(rows[2].cells.last(), "ok");
}

TEST_F(WorkbookTest, XlsCellRecordsTooShortForTheirValueGiveNoValue) {
    // Each record is a few bytes short of its value; the record after it,
    // whose bytes a read past the end would take, is a good cell of its own.
    using B = Biff;
    const QByteArray next = Biff().rec(0x0203, B::le({0, 1, 0}) + B::f64(7)).s;
    struct Case {
        const char* name;
        QByteArray cell;
    } cases[] = {
        {"NUMBER", Biff().rec(0x0203, B::le({0, 0, 0}) + B::f64(5).left(7)).s},
        {"RK", Biff().rec(0x027E, B::le({0, 0, 0, 0})).s},
        {"LABELSST", Biff().rec(0x00FD, B::le({0, 0, 0, 0})).s},
        {"BOOLERR", Biff().rec(0x0205, B::le({0, 0, 0}) + QByteArray(1, 1)).s},
        {"FORMULA", Biff().rec(0x0006, B::le({0, 0, 0}) + B::f64(5).left(7)).s},
        {"MULRK without its last column", Biff().rec(0x00BD, B::le({0, 0, 0}) + B::u32(9)).s},
        {"row only", Biff().rec(0x0203, B::le({0, 0})).s},
    };
    Biff glob;
    glob.rec(0x00FC, B::u32(1) + B::u32(1) + B::le({1}) + QByteArray(1, 0) + "s");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Xls_Workbook b;
        ASSERT_TRUE(b.openStream(xlsStream(glob.s, c.cell + next))) << b.why().toStdString();
        const std::vector<Row> rows = rowsOf(b);
        EXPECT_FALSE(b.endedEarly());
        // The cell without a value holds no place either: the row starts at the good cell.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].cells, QStringList{"7"});
    }
}

TEST_F(WorkbookTest, XlsRefusalsAndDamagedRecords) {
    using B = Biff;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* why; // empty: read, but ends early
    };
    const QByteArray cell = Biff().rec(0x0203, B::le({0, 0, 0}) + B::f64(1)).s;
    QByteArray cut = xlsStream({}, cell);
    cut.chop(6); // the last cell and EOF cut off
    QByteArray longRecord = xlsStream({}, cell);
    longRecord[longRecord.size() - 4 - 14 - 2] = char(0xFF); // NUMBER's length beyond the stream
    const QByteArray oldBof = Biff().rec(0x0809, B::le({0x0500, 5, 0, 0})).rec(0x000A, {}).s;
    std::vector<Case> cases = {
        {"password.xls", compound(xlsStream(Biff().rec(0x002F, B::le({1, 0})).s, cell)),
         "It is protected by a password."},
        {"biff5.xls", compound(oldBof, "Book"),
         "It is an XLS workbook older than Excel 97 (BIFF5 or before)."},
        {"biff5b.xls", compound(oldBof),
         "It is an XLS workbook older than Excel 97 (BIFF5 or before)."},
        {"protected.xlsx", compound(QByteArray(5000, 'e'), "EncryptedPackage"),
         "It is protected by a password."},
        {"nosheet.xls", compound(Biff().rec(0x0809, B::le({0x0600, 5, 0, 0})).rec(0x000A, {}).s),
         "It holds no worksheet."},
        {"sst.xls", compound(xlsStream(Biff().rec(0x00FC, B::u32(1) + B::le({1})).s, cell)),
         "Its shared strings are damaged."},
        {"cut.xls", compound(cut), ""},
        {"long.xls", compound(longRecord), ""},
    };
    setColumns({"Longitude", "Latitude", "POI Name"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset_Document();
        io.shown.clear();
        Read_Truncated = 0;
        QString path = file(c.name, c.bytes);
        const QString asked = path;
        Read_CSV(path, 0);
        if (*c.why) {
            EXPECT_TRUE(path.isEmpty());
            EXPECT_EQ(io.lastMessage(), Reader_Cannot_Read_Text(asked) + "\r\n" + c.why);
        } else {
            EXPECT_EQ(path, asked);
            EXPECT_EQ(Read_Truncated, 1);
            EXPECT_EQ(io.lastMessage(), Ended_Early_Text(asked, 0));
        }
    }
}

// Zero bytes where records were (a crash, or a bad copy): in a sheet the read
// stops there with the rows before it and says why; in the shared strings or
// the other globals the workbook is refused. Never a row made of zeros, nor
// names taken from the wrong strings.
TEST_F(WorkbookTest, XlsZerosWhereRecordsWereStopOrRefuseTheRead) {
    using B = Biff;
    auto sst = [](const QByteArray& between) {
        QByteArray data = B::u32(2) + B::u32(2) + B::le({3}) + QByteArray(1, 0) + "One";
        return Biff().rec(0x00FC, data + between + B::le({3}) + QByteArray(1, 0) + "Two").s;
    };
    auto row = [](std::uint32_t r) {
        return Biff()
            .rec(0x0203, B::le({r, 0, 0}) + B::f64(8.5))
            .rec(0x0203, B::le({r, 1, 0}) + B::f64(47.25))
            .rec(0x00FD, B::le({r, 2, 0}) + B::u32(r))
            .s;
    };
    const QByteArray zeros(Csv_File_Source::kZeroRun, '\0');
    const QString why = "a stretch of it is zero bytes where records were, as a crash or a bad "
                        "copy leaves it";
    struct Case {
        const char* name;
        QByteArray bytes;
        QString refused; // else the read stops after the first row
    } cases[] = {
        {"in a sheet", compound(xlsStream(sst({}), row(0) + zeros + row(1))), {}},
        {"in the shared strings", compound(xlsStream(sst(zeros), row(0) + row(1))),
         "Its shared strings are damaged: " + why + "."},
        {"among the globals", compound(xlsStream(sst({}) + zeros, row(0) + row(1))),
         "Its records are damaged: " + why + "."},
    };
    setColumns({"Longitude", "Latitude", "POI Name"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset_Document();
        io.shown.clear();
        Read_Truncated = 0;
        QString path = file("zeros.xls", c.bytes);
        const QString asked = path;
        Read_CSV(path, 0);
        if (!c.refused.isEmpty()) {
            EXPECT_TRUE(path.isEmpty());
            EXPECT_EQ(io.lastMessage(), Reader_Cannot_Read_Text(asked) + "\r\n" + c.refused);
        } else {
            EXPECT_EQ(names(), QStringList{"One"});
            EXPECT_EQ(Read_Truncated, 1);
            EXPECT_EQ(io.lastMessage(), Read_Stopped_Text(asked, why, 1));
        }
    }
}

// Zeros over the compressed bytes of a sheet would inflate to rows of
// something before the checksum at its end finds them: the read stops before
// that sheet and says why.
TEST_F(WorkbookTest, XlsxZerosOverASheetStopTheReadBeforeItsRows) {
    const QString part = "xl/worksheets/sheet1.xml";
    QString path =
        file("zeros.xlsx",
             zeroedPart(readAll(fixturePath("workbooks/three_sheets.xlsx")), part.toUtf8(), 64));
    const QString asked = path;
    Read_CSV(path, 0);
    EXPECT_EQ(POI_Count(), 0);
    EXPECT_EQ(Read_Truncated, 1);
    EXPECT_EQ(io.lastMessage(),
              Read_Stopped_Text(asked,
                                "a stretch of its part " + part +
                                    " is zero bytes, as a crash or a bad copy leaves it",
                                0));
}

// Little-endian fields of a zip archive.
qsizetype zipU16(const QByteArray& z, qsizetype at) {
    return qsizetype(uchar(z[at])) | qsizetype(uchar(z[at + 1])) << 8;
}
qsizetype zipU32(const QByteArray& z, qsizetype at) {
    return zipU16(z, at) | zipU16(z, at + 2) << 16;
}
void zipPut(QByteArray& z, qsizetype at, quint64 v, int bytes) {
    for (int k = 0; k < bytes; ++k) z[at + k] = char(v >> (8 * k));
}

// Where an entry of a zip archive lies: its directory entry, its head, its
// compressed bytes and, when it has one, what follows them with its
// checksum and sizes.
struct Zip_Place {
    qsizetype central = -1, local = -1, data = -1, compressed = 0, descriptor = -1;
};
Zip_Place zipPlace(const QByteArray& zip, const QByteArray& name) {
    const qsizetype end = zip.lastIndexOf("PK\x05\x06");
    const qsizetype cdSize = zipU32(zip, end + 12), cdAt = zipU32(zip, end + 16);
    for (qsizetype at = cdAt; at < cdAt + cdSize;) {
        const qsizetype nameLength = zipU16(zip, at + 28);
        if (zip.mid(at + 46, nameLength) == name) {
            Zip_Place p;
            p.central = at;
            p.local = zipU32(zip, at + 42);
            p.data = p.local + 30 + zipU16(zip, p.local + 26) + zipU16(zip, p.local + 28);
            p.compressed = zipU32(zip, at + 20);
            if (zipU16(zip, at + 8) & 8) p.descriptor = p.data + p.compressed + 4;
            return p;
        }
        at += 46 + nameLength + zipU16(zip, at + 30) + zipU16(zip, at + 32);
    }
    ADD_FAILURE() << "no entry " << name.toStdString();
    return {};
}

// The archive as a writer that streams it writes it: each entry's checksum
// and sizes after its data (with its signature, sizes of 8 bytes when
// wide), its head leaving them 0.
QByteArray withDescriptors(const QByteArray& zip, bool wide) {
    const qsizetype end = zip.lastIndexOf("PK\x05\x06");
    const qsizetype cdSize = zipU32(zip, end + 12), cdAt = zipU32(zip, end + 16);
    QByteArray out, directory;
    for (qsizetype at = cdAt; at < cdAt + cdSize;) {
        const qsizetype length =
            46 + zipU16(zip, at + 28) + zipU16(zip, at + 30) + zipU16(zip, at + 32);
        QByteArray central = zip.mid(at, length);
        const qsizetype local = zipU32(zip, at + 42);
        const qsizetype head = 30 + zipU16(zip, local + 26) + zipU16(zip, local + 28);
        QByteArray header = zip.mid(local, head);
        zipPut(header, 6, zipU16(header, 6) | 8, 2);
        zipPut(header, 14, 0, 12);
        zipPut(central, 8, zipU16(central, 8) | 8, 2);
        zipPut(central, 42, quint64(out.size()), 4);
        const qsizetype compressed = zipU32(zip, at + 20);
        QByteArray descriptor("PK\x07\x08", 4);
        descriptor += zip.mid(at + 16, 4);
        for (const qsizetype size : {compressed, zipU32(zip, at + 24)}) {
            QByteArray field(wide ? 8 : 4, '\0');
            zipPut(field, 0, quint64(size), int(field.size()));
            descriptor += field;
        }
        out += header + zip.mid(local + head, compressed) + descriptor;
        directory += central;
        at += length;
    }
    QByteArray endRecord = zip.mid(end);
    zipPut(endRecord, 16, quint64(out.size()), 4);
    return out + directory + endRecord;
}

// Damage to an archive's part that a read takes POIs from: zeros over its
// compressed bytes (a crash, or a bad copy), whose inflate may fail, or end
// well after more or fewer bytes than the part held; a checksum or a size
// that does not match, in the directory, the entry's head or what follows
// its data. Never a part of it read with no word, nor the read passed off as
// whole: a damaged sheet stops the read, any other damaged part refuses the
// workbook. The same workbooks undamaged, their sizes after their data too,
// read as before.
TEST_F(WorkbookWriteTest, XlsxPartsThatFailTheirChecksumOrSizeAreNeverReadInPart) {
    setColumns({"Longitude", "Latitude", "POI Name"});
    std::vector<POI_Record> pois;
    for (int k = 0; k < 300; ++k) {
        POI_Record r;
        r.Longitude = QString::number(8 + k / 1000.0);
        r.Latitude = QString::number(47 - k / 1000.0);
        r.Name = QString("Place %1 name").arg(k);
        pois.push_back(r);
    }
    fill(pois);
    ASSERT_TRUE(Save_MColumn(dir + "/ours.xlsx", 3, 0));
    const QByteArray ours = readAll(dir + "/ours.xlsx");
    const QByteArray gnumeric = readAll(fixturePath("workbooks/three_sheets.xlsx"));
    struct Base {
        const char* name;
        QByteArray bytes;
        bool sharedStrings;
        bool wide = false; // sizes of 8 bytes after the data
    } bases[] = {
        {"gnumeric", gnumeric, true},
        {"ours", ours, false},
        {"gnumeric, sizes after the data", withDescriptors(gnumeric, false), true},
        {"ours, ZIP64 sizes after the data", withDescriptors(ours, true), false, true},
    };
    const QByteArray sheet = "xl/worksheets/sheet1.xml";
    const QString damaged = " do not inflate to what the checksum and size in the archive give";
    enum Field { Crc = 0, Compressed = 4, Size = 8 };
    for (const Base& base : bases) {
        SCOPED_TRACE(base.name);
        Reset_Document();
        io.shown.clear();
        QString path = file("sound.xlsx", base.bytes);
        Read_CSV(path, 0);
        EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
        const QStringList whole = names();
        ASSERT_GE(whole.size(), 5);

        // A field of an entry changed by delta: in the directory and where
        // the entry itself gives it (its head, or what follows its data), or
        // in one of the two alone.
        enum Where { Both, Directory, Entry };
        auto changed = [&](const QByteArray& part, Field field, int delta, Where where) {
            QByteArray z = base.bytes;
            const Zip_Place p = zipPlace(z, part);
            const qsizetype inDirectory = p.central + 16 + field;
            const qsizetype inEntry = p.descriptor >= 0
                                          ? p.descriptor + (base.wide && field == Size ? 12 : field)
                                          : p.local + 14 + field;
            if (where != Entry) zipPut(z, inDirectory, quint64(zipU32(z, inDirectory) + delta), 4);
            if (where != Directory) zipPut(z, inEntry, quint64(zipU32(z, inEntry) + delta), 4);
            return z;
        };
        auto zeros = [&](const QByteArray& part, double at) {
            QByteArray z = base.bytes;
            const Zip_Place p = zipPlace(z, part);
            const qsizetype from =
                p.data +
                std::clamp<qsizetype>(qsizetype(double(p.compressed) * at), 10, p.compressed - 45);
            z.replace(from, 40, QByteArray(40, '\0'));
            return z;
        };
        struct Case {
            QString name;
            QByteArray bytes;
            QString refused; // else the read stops at the sheet and says why
        };
        std::vector<Case> cases;
        for (const double at : {0.0, 0.33, 0.66, 1.0})
            cases.push_back({QString("40 zeros at %1 of the sheet").arg(at), zeros(sheet, at), {}});
        cases.push_back({"sheet checksum", changed(sheet, Crc, 1, Both), {}});
        cases.push_back({"sheet size one more", changed(sheet, Size, 1, Both), {}});
        cases.push_back({"sheet size one less", changed(sheet, Size, -1, Both), {}});
        const bool streamed = zipPlace(base.bytes, sheet).descriptor >= 0;
        if (streamed) {
            cases.push_back({"checksum after the sheet's data", changed(sheet, Crc, 1, Entry), {}});
            cases.push_back({"size after the sheet's data", changed(sheet, Size, 1, Entry), {}});
            cases.push_back({"compressed size after the sheet's data",
                             changed(sheet, Compressed, 1, Entry),
                             {}});
        } else {
            cases.push_back({"checksum in the sheet's head", changed(sheet, Crc, 1, Entry), {}});
        }
        const QString styles = "Its styles are damaged.";
        cases.push_back({"styles size", changed("xl/styles.xml", Size, 1, Both), styles});
        if (base.sharedStrings) {
            const QString shared = "Its shared strings are damaged.";
            cases.push_back(
                {"40 zeros in the shared strings", zeros("xl/sharedStrings.xml", 0.0), shared});
            cases.push_back(
                {"shared strings size", changed("xl/sharedStrings.xml", Size, 1, Both), shared});
        }
        for (const char* part : {"xl/workbook.xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                                 "docProps/custom.xml"}) {
            const QString why = QString("Its part %1 is damaged: its bytes%2.").arg(part, damaged);
            cases.push_back({QString(part) + " checksum", changed(part, Crc, 1, Both), why});
            cases.push_back({QString(part) + " size", changed(part, Size, -1, Both), why});
        }
        QByteArray unnamed = base.bytes;
        const Zip_Place p = zipPlace(unnamed, sheet);
        unnamed.replace(p.central + 46, sheet.size(), QByteArray(sheet.size(), '\0'));
        cases.push_back({"zeros over the sheet's name in the directory", unnamed,
                         "Its zip directory is damaged."});

        for (const Case& c : cases) {
            SCOPED_TRACE(c.name.toStdString());
            Reset_Document();
            POI_Record keep;
            keep.Name = "kept";
            POI_Array.append(keep);
            io.shown.clear();
            Read_Truncated = 0;
            QString path = file("damaged.xlsx", c.bytes);
            const QString asked = path;
            Read_CSV(path, 0);
            if (!c.refused.isEmpty()) {
                EXPECT_TRUE(path.isEmpty());
                EXPECT_EQ(names(), QStringList{"kept"});
                EXPECT_EQ(io.lastMessage(), Reader_Cannot_Read_Text(asked) + "\r\n" + c.refused);
            } else {
                EXPECT_EQ(Read_Truncated, 1);
                EXPECT_EQ(io.lastMessage(),
                          Read_Stopped_Text(asked, "the bytes of its part " + sheet + damaged,
                                            POI_Count()));
            }
        }
    }

    // Damage that breaks the XML off long before the inflate meets the end
    // of its part is told from XML that breaks off in a sound part: the rest
    // of the part is inflated on to tell them apart.
    const QByteArray broken =
        zipOf(xlsxParts("<row><c><v>8.5</v></c><c><v>47.3</v></c><c t=\"inlineStr\"><is><t>Zoo"
                        "</t></is></c></row><!x>" +
                        QByteArray("<row/>").repeated(200000)));
    QByteArray brokenAndDamaged = broken;
    const Zip_Place p = zipPlace(broken, sheet);
    for (const qsizetype at : {p.central + 16, p.local + 14})
        zipPut(brokenAndDamaged, at, quint64(zipU32(broken, at) + 1), 4);
    for (const bool isDamaged : {false, true}) {
        SCOPED_TRACE(isDamaged);
        Reset_Document();
        Read_Truncated = 0;
        QString path = file("broken.xlsx", isDamaged ? brokenAndDamaged : broken);
        const QString asked = path;
        Read_CSV(path, 0);
        EXPECT_EQ(Read_Truncated, 1);
        EXPECT_EQ(io.lastMessage(),
                  isDamaged ? Read_Stopped_Text(asked, "the bytes of its part " + sheet + damaged,
                                                POI_Count())
                            : Ended_Early_Text(asked, POI_Count()));
    }
}

// Zeros over the shared strings of a program's XLS (a crash, or a bad
// copy), around its first name: strings cut from the middle of others, or
// fewer than the workbook gives, would name every cell after them wrongly
// or not at all. Strings that do not come out to the workbook's count, or
// leave bytes of their records over, refuse the workbook.
TEST_F(WorkbookWriteTest, XlsSharedStringsThatDoNotComeOutWholeRefuseTheWorkbook) {
    setColumns({"Longitude", "Latitude", "POI Name", "Comment"});
    std::vector<POI_Record> pois;
    for (int k = 0; k < 300; ++k) {
        POI_Record r;
        r.Longitude = QString::number(8 + k / 1000.0);
        r.Latitude = QString::number(47 - k / 1000.0);
        r.Name = QString("Place %1 name").arg(k);
        r.Comment = QString("Desc %1").arg(k);
        pois.push_back(r);
    }
    fill(pois);
    ASSERT_TRUE(Save_MColumn(dir + "/ours.xls", 3, 0));
    struct Base {
        const char* name;
        QByteArray bytes;
        QByteArray firstName;
        std::vector<int> offsets; // of the zeros, from the first name's first character
    } bases[] = {
        {"gnumeric",
         readAll(fixturePath("workbooks/three_sheets.xls")),
         "Zoo",
         {-56, -36, -20, -8, 0, 4, 16, 26}},
        {"ours", readAll(dir + "/ours.xls"), "Place 0 name", {-52, -28, -4, 5, 20, 29, 44}},
    };
    const QString shared = "Its shared strings are damaged";
    for (const Base& base : bases) {
        SCOPED_TRACE(base.name);
        Reset_Document();
        io.shown.clear();
        QString path = file("sound.xls", base.bytes);
        Read_CSV(path, 0);
        EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
        ASSERT_GE(POI_Count(), 5);
        const qsizetype first = base.bytes.indexOf(base.firstName);
        ASSERT_GT(first, 0);
        for (const int offset : base.offsets) {
            SCOPED_TRACE(offset);
            Reset_Document();
            POI_Record keep;
            keep.Name = "kept";
            POI_Array.append(keep);
            io.shown.clear();
            path = file("zeros.xls",
                        QByteArray(base.bytes).replace(first + offset, 40, QByteArray(40, '\0')));
            const QString asked = path;
            Read_CSV(path, 0);
            EXPECT_TRUE(path.isEmpty());
            EXPECT_EQ(names(), QStringList{"kept"});
            EXPECT_TRUE(
                io.lastMessage().startsWith(Reader_Cannot_Read_Text(asked) + "\r\n" + shared))
                << qPrintable(io.lastMessage());
        }
    }

    // Each reason by itself, in a workbook made for it.
    using B = Biff;
    auto string = [](const char* s) {
        return B::le({std::uint32_t(std::strlen(s))}) + QByteArray(1, 0) + s;
    };
    auto sst = [&](std::uint32_t count, const QByteArray& strings) {
        return Biff().rec(0x00FC, B::u32(count) + B::u32(count) + strings).s;
    };
    const QByteArray cells = Biff()
                                 .rec(0x0203, B::le({0, 0, 0}) + B::f64(8.5))
                                 .rec(0x0203, B::le({0, 1, 0}) + B::f64(47.25))
                                 .rec(0x00FD, B::le({0, 2, 0}) + B::u32(1))
                                 .s;
    const QByteArray two = string("One") + string("Two");
    struct Case {
        const char* name;
        QByteArray globals;
        QString why; // empty: read whole
    } cases[] = {
        {"whole", sst(2, two), {}},
        {"whole, the second string in a CONTINUE record",
         Biff().rec(0x00FC, B::u32(2) + B::u32(2) + string("One")).rec(0x003C, string("Two")).s,
         {}},
        {"fewer than the count", sst(3, two),
         shared + ": the workbook gives 3 strings, their records hold 2."},
        {"bytes left over", sst(1, two),
         shared + ": their records hold more than the 1 strings the workbook gives."},
        {"a CONTINUE record left over", sst(2, two) + Biff().rec(0x003C, QByteArray(1, 0) + "x").s,
         shared + ": their records hold more than the 2 strings the workbook gives."},
    };
    setColumns({"Longitude", "Latitude", "POI Name"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset_Document();
        io.shown.clear();
        QString path = file("sst.xls", compound(xlsStream(c.globals, cells)));
        const QString asked = path;
        Read_CSV(path, 0);
        if (c.why.isEmpty()) {
            EXPECT_EQ(names(), QStringList{"Two"});
            EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
        } else {
            EXPECT_TRUE(path.isEmpty());
            EXPECT_EQ(io.lastMessage(), Reader_Cannot_Read_Text(asked) + "\r\n" + c.why);
        }
    }
}

// A workbook followed by zero bytes (a crash, or a copy that set the size
// first) reads as the workbook alone, however many there are: an XLSX
// archive's end record is looked for before them.
TEST_F(WorkbookTest, WorkbooksFollowedByZerosReadAsTheWorkbookAlone) {
    for (const char* name : {"three_sheets.xls", "three_sheets.xlsx"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = readAll(fixturePath(QString("workbooks/") + name));
        Reset_Document();
        QString path = file(name, bytes);
        Read_CSV(path, 0);
        const QStringList alone = names();
        ASSERT_FALSE(alone.isEmpty());
        for (const qsizetype zeros : {qsizetype(4099), qsizetype(1) << 20}) {
            Reset_Document();
            io.shown.clear();
            path = file(name, bytes + QByteArray(zeros, '\0'));
            Read_CSV(path, 0);
            EXPECT_EQ(names(), alone) << zeros;
            EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
        }
    }
}

TEST(CompoundFile, WritesAndReadsBackSmallAndLargeStreams) {
    // Under 4096 bytes in the mini stream; over 7 MB with a master table of
    // its own sectors.
    for (const qsizetype size : {qsizetype(100), qsizetype(4096), qsizetype(8 << 20)}) {
        SCOPED_TRACE(size);
        QByteArray data(size, '\0');
        for (qsizetype k = 0; k < size; ++k) data[k] = char(k * 7 + k / 511);
        const QString path = newTempDir() + "/c.bin";
        writeAll(path, compound(data));
        Compound_File_Reader r;
        ASSERT_TRUE(r.open(path)) << r.why().toStdString();
        EXPECT_EQ(r.streams(), QStringList{"Workbook"});
        QByteArray back;
        ASSERT_TRUE(r.read("workbook", back, qint64(1) << 30)) << r.why().toStdString();
        EXPECT_TRUE(back == data);
    }
}

TEST(CompoundFile, LoopsAndSectorsOutsideTheFileAreFound) {
    const QByteArray good = compound(QByteArray(20000, 'w'));
    auto patched = [&](int fatEntry, std::uint32_t value) {
        QByteArray b = good;
        std::uint32_t fatSector;
        std::memcpy(&fatSector, b.constData() + 0x4C, 4);
        std::memcpy(b.data() + (fatSector + 1) * 512 + 4 * fatEntry, &value, 4);
        return b;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"stream loop", patched(10, 3)},
        {"sector outside", patched(10, 0x7FFFFFF0)},
        {"chain cut short", patched(10, 0xFFFFFFFE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = newTempDir() + "/c.bin";
        writeAll(path, c.bytes);
        // Refused when the file is opened, or when the stream is read.
        Compound_File_Reader r;
        QByteArray out;
        EXPECT_FALSE(r.open(path) && r.read("Workbook", out, qint64(1) << 30));
        EXPECT_FALSE(r.why().isEmpty());
    }
    // A directory whose siblings point back at each other: the loop is not
    // followed, the stream reads as written.
    QByteArray loop = good;
    std::uint32_t dirSector;
    std::memcpy(&dirSector, loop.constData() + 0x30, 4);
    const std::uint32_t one = 1;
    std::memcpy(loop.data() + (dirSector + 1) * 512 + 128 + 0x44, &one, 4);
    const QString path = newTempDir() + "/c.bin";
    writeAll(path, loop);
    Compound_File_Reader r;
    ASSERT_TRUE(r.open(path));
    EXPECT_EQ(r.streams(), QStringList{"Workbook"});
    QByteArray back;
    EXPECT_TRUE(r.read("Workbook", back, qint64(1) << 30));
    EXPECT_TRUE(back == QByteArray(20000, 'w'));
    // The file's stream size beyond the file itself.
    QByteArray huge = good;
    const std::uint32_t big = 0x7FFFFFFF;
    std::memcpy(huge.data() + (dirSector + 1) * 512 + 128 + 0x78, &big, 4);
    writeAll(path, huge);
    Compound_File_Reader h;
    ASSERT_TRUE(h.open(path));
    QByteArray out;
    EXPECT_FALSE(h.read("Workbook", out, qint64(1) << 40));
}

TEST(CompoundFile, TheXlsCheckReadsEveryByteOfTheStream) {
    // A stream of 20,000 bytes (40 sectors, the last holding 32 of them)
    // whose last sector is moved to the end of the file, where a cut file
    // loses it; the writer puts its tables last.
    const qint64 size = 20000;
    QByteArray data(size, '\0');
    for (qsizetype k = 0; k < size; ++k) data[k] = char(k * 7 + k / 511);
    const QByteArray written = compound(data);
    auto u32 = [](const QByteArray& b, qsizetype at) {
        std::uint32_t v;
        std::memcpy(&v, b.constData() + at, 4);
        return v;
    };
    auto put = [](QByteArray& b, qsizetype at, std::uint32_t v) {
        std::memcpy(b.data() + at, &v, 4);
    };
    const std::uint32_t fat = u32(written, 0x4C);
    const qsizetype entry = (u32(written, 0x30) + 1) * 512 + 128; // the stream's directory entry
    auto fatEntry = [&](std::uint32_t sector) { return (fat + 1) * 512 + 4 * qsizetype(sector); };
    const std::uint32_t end = 0xFFFFFFFE;
    std::uint32_t before = 0, last = u32(written, entry + 0x74);
    while (u32(written, fatEntry(last)) != end)
        before = std::exchange(last, u32(written, fatEntry(last)));
    QByteArray moved = written + written.mid((last + 1) * 512, 512);
    const auto to = std::uint32_t(written.size() / 512 - 1);
    put(moved, fatEntry(before), to);
    put(moved, fatEntry(to), end);
    put(moved, fatEntry(last), 0xFFFFFFFF);
    auto stated = [&](std::uint32_t n) {
        QByteArray b = moved;
        put(b, entry + 0x78, n);
        return b;
    };
    QByteArray chainShort = moved;
    put(chainShort, fatEntry(before), end);
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 length;  // what the check is asked for
        qint64 through; // what reading the stream through gives
    } cases[] = {
        {"as written", written, size, size},
        {"last sector moved", moved, size, size},
        {"cut in the last sector's padding", moved.chopped(100), size, size},
        {"last sector cut", moved.chopped(511), size, -1},
        {"last sector gone", moved.chopped(512), size, -1},
        {"stream shorter than the records", moved, size + 1, size},
        {"stream longer than the records", stated(size + 1), size, size + 1},
        {"stated past its sectors", stated(40 * 512 + 1), size, -1},
        {"chain one sector short", chainShort, size, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = newTempDir() + "/c.xls";
        writeAll(path, c.bytes);
        Compound_File_Reader r;
        ASSERT_TRUE(r.open(path)) << r.why().toStdString();
        EXPECT_EQ(r.readThrough("Workbook"), c.through);
        EXPECT_EQ(r.why().isEmpty(), c.through >= 0) << r.why().toStdString();
        EXPECT_EQ(Xls_Stream_Whole(path, c.length), c.through == c.length);
    }
    // A file that is no compound file, or holds no workbook stream.
    const QString path = newTempDir() + "/c.xls";
    writeAll(path, data);
    EXPECT_FALSE(Xls_Stream_Whole(path, size));
    writeAll(path, compound(data, "Book"));
    EXPECT_FALSE(Xls_Stream_Whole(path, size));
}

// Runs fn with the process's error output going to a file; what was written there.
template <class Fn> QByteArray errorOutputOf(Fn fn) {
    const QString path = newTempDir() + "/stderr.txt";
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    ::close(fd);
    fn();
    std::fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    return readAll(path);
}

TEST(CompoundFile, DamagedStreamsWarnNothingOnTheConsole) {
    // A small stream (kept in the mini stream) whose chain of sectors is cut
    // short: libgsf refuses it with a warning of GLib's default domain.
    QByteArray bytes = compound(QByteArray(1000, 'w'));
    std::uint32_t miniFat = 0;
    std::memcpy(&miniFat, bytes.constData() + 0x3C, 4);
    const std::uint32_t end = 0xFFFFFFFE;
    std::memcpy(bytes.data() + (miniFat + 1) * 512 + 4 * 2, &end, 4);
    const QString path = newTempDir() + "/cut.xls";
    writeAll(path, bytes);
    using Log = void (*)(const char*, int, const char*, ...);
    const auto log = reinterpret_cast<Log>(dlsym(RTLD_DEFAULT, "g_log"));
    bool opened = false, read = true;
    const QByteArray err = errorOutputOf([&] {
        Compound_File_Reader r;
        opened = r.open(path);
        QByteArray out;
        read = r.read("Workbook", out, qint64(1) << 20);
        // Once libgsf is done, the default domain speaks again.
        if (log) log(nullptr, 1 << 4 /* G_LOG_LEVEL_WARNING */, "%s", "after the read");
    });
    EXPECT_TRUE(opened);
    EXPECT_FALSE(read);
    EXPECT_FALSE(err.contains("child")) << err.toStdString();
    if (log) {
        EXPECT_TRUE(err.contains("after the read")) << err.toStdString();
    }
}

TEST(CompoundFile, XlrdReadsTheContainer) {
    bool ok = QFile::exists(kPython);
    if (ok) {
        QProcess p;
        p.start(kPython, {"-c", "import xlrd"});
        ok = p.waitForFinished(30000) && p.exitCode() == 0;
    }
    if (!ok) GTEST_SKIP() << "xlrd for /usr/bin/python3 is not installed";
    for (const qsizetype size : {qsizetype(100), qsizetype(8 << 20)}) {
        QByteArray data(size, 'a');
        const QString path = newTempDir() + "/c.bin";
        writeAll(path, compound(data));
        QProcess p;
        p.start(kPython,
                {"-c",
                 "import sys, xlrd.compdoc as c\n"
                 "d = c.CompDoc(open(sys.argv[1], 'rb').read(), logfile=open('/dev/null', 'w'))\n"
                 "print(len(d.get_named_stream('Workbook')))",
                 path});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray::number(size))
            << p.readAllStandardError().toStdString();
    }
}

} // namespace
} // namespace qvn::test
