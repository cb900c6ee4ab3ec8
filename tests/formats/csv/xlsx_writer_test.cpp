// The check a finished XLSX workbook passes before it goes in place, run on
// crafted workbooks: each rule of shape and count, and tags cut between the
// pieces the check reads.

#include "formats/csv/xlsx_writer.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QFile>

#include <minizip/zip.h>
#include <zlib.h>

#include <utility>

namespace qvn::test {
namespace {

const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const QByteArray kBook =
    kDecl + "<workbook><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

// A sheet part holding the given rows (and elements other than cells whose
// names start with "c").
QByteArray sheetOf(const QByteArray& rows) {
    return kDecl +
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<dimension ref=\"A1:C1\"/><cols><col min=\"1\" max=\"3\" width=\"12\"/></cols>"
           "<sheetData>" +
           rows + "</sheetData></worksheet>";
}

// One row of three cells, as the library writes them.
const QByteArray kRow = "<row r=\"1\"><c r=\"A1\"><v>8.5</v></c>"
                        "<c r=\"B1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a &amp; b</t>"
                        "</is></c><c r=\"C1\" t=\"inlineStr\"><is><t>Zoo</t></is></c></row>";

// A sheet of two cells whose tag (the first of its kind after the first
// cell's text) starts `into` bytes before the end of the first piece the
// check reads: the piece ends inside it, or right before or after it.
QByteArray sheetCutIn(const QByteArray& tag, int into) {
    QByteArray sheet = sheetOf("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>@</t></is></c>"
                               "<c r=\"B1\"><v>2</v></c></row>");
    const qsizetype text = sheet.indexOf('@');
    // The text, in place of "@", moves the tag to where the piece ends.
    const qsizetype at = sheet.indexOf(tag, text) - 1;
    sheet.replace(text, 1, QByteArray(kXlsxCheckPiece - into - at, 'x'));
    EXPECT_EQ(sheet.mid(kXlsxCheckPiece - into, tag.size()), tag);
    return sheet;
}

struct Entry {
    QString name;
    QByteArray bytes;
    bool wrongChecksum = false;
};

// A zip archive of the entries, stored as they are; an entry may be given a
// checksum that is not its own.
QString zipOf(const QList<Entry>& entries) {
    const QString path = newTempDir() + "/book.xlsx";
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    EXPECT_NE(z, nullptr);
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        const QByteArray n = e.name.toUtf8();
        zipOpenNewFileInZip2_64(z, n.constData(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1,
                                0);
        zipWriteInFileInZip(z, e.bytes.constData(), unsigned(e.bytes.size()));
        uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(e.bytes.constData()), uInt(e.bytes.size()));
        if (e.wrongChecksum) crc ^= 1;
        zipCloseFileInZipRaw64(z, ZPOS64_T(e.bytes.size()), crc);
    }
    zipClose(z, nullptr);
    return path;
}

TEST(XlsxCheck, ShapeAndCountRules) {
    const QByteArray sheet = sheetOf(kRow);
    const QByteArray big = sheetOf(kRow.repeated(3 * kXlsxCheckPiece / kRow.size()));
    const long bigCells = 3 * (3 * kXlsxCheckPiece / kRow.size());
    const QString s1 = "xl/worksheets/sheet1.xml";
    const QString s2 = "xl/worksheets/sheet2.xml";
    struct Case {
        const char* name;
        QList<Entry> entries;
        std::vector<long> cells;
        bool whole;
    } cases[] = {
        {"whole", {{"xl/workbook.xml", kBook}, {s1, sheet}}, {3}, true},
        {"two sheets", {{"xl/workbook.xml", kBook}, {s2, sheet}, {s1, sheetOf({})}}, {0, 3}, true},
        {"several pieces", {{"xl/workbook.xml", kBook}, {s1, big}}, {bigCells}, true},
        // The end of a piece at every place around a tag.
        {"piece ends before a start tag",
         {{s1, sheetCutIn("<c r", 0)}, {"xl/workbook.xml", kBook}},
         {2},
         true},
        {"piece ends after its <",
         {{s1, sheetCutIn("<c r", 1)}, {"xl/workbook.xml", kBook}},
         {2},
         true},
        {"piece ends after its name",
         {{s1, sheetCutIn("<c r", 2)}, {"xl/workbook.xml", kBook}},
         {2},
         true},
        {"piece ends inside quotes",
         {{s1, sheetCutIn("<c r", 6)}, {"xl/workbook.xml", kBook}},
         {2},
         true},
        {"piece ends before its >",
         {{s1, sheetCutIn("<c r", 9)}, {"xl/workbook.xml", kBook}},
         {2},
         true},
        {"piece ends inside an end tag",
         {{s1, sheetCutIn("</t>", 2)}, {"xl/workbook.xml", kBook}},
         {2},
         true},
        {"piece ends after an end tag's /",
         {{s1, sheetCutIn("</is>", 2)}, {"xl/workbook.xml", kBook}},
         {2},
         true},
        // Shapes no whole part has.
        {"empty part", {{"xl/workbook.xml", kBook}, {s1, ""}}, {0}, false},
        {"declaration only", {{"xl/workbook.xml", kBook}, {s1, kDecl}}, {0}, false},
        {"empty workbook part", {{"xl/workbook.xml", ""}, {s1, sheet}}, {3}, false},
        {"a <c> missing",
         {{"xl/workbook.xml", kBook}, {s1, QByteArray(sheet).replace("<c r=\"A1\">", "")}},
         {2},
         false},
        {"end tag not matching",
         {{"xl/workbook.xml", kBook}, {s1, QByteArray(sheet).replace("</v></c>", "</c></v>")}},
         {3},
         false},
        {"odd quotes",
         {{"xl/workbook.xml", kBook}, {s1, QByteArray(sheet).replace("r=\"B1\"", "r=\"B1")}},
         {3},
         false},
        {"stray >",
         {{"xl/workbook.xml", kBook}, {s1, QByteArray(sheet).replace("Zoo", "Z>o")}},
         {3},
         false},
        {"stray < in a tag",
         {{"xl/workbook.xml", kBook}, {s1, QByteArray(sheet).replace("Zoo</t>", "Zoo</t<>")}},
         {3},
         false},
        {"root not closed",
         {{"xl/workbook.xml", kBook}, {s1, QByteArray(sheet).replace("</worksheet>", "")}},
         {3},
         false},
        {"text after the root", {{"xl/workbook.xml", kBook}, {s1, sheet + "x"}}, {3}, false},
        {"second root", {{"xl/workbook.xml", kBook}, {s1, sheet + "<a/>"}}, {3}, false},
        {"cut in a tag", {{"xl/workbook.xml", kBook}, {s1, sheet.chopped(3)}}, {3}, false},
        // The count of cells of each sheet.
        {"one cell more than written", {{"xl/workbook.xml", kBook}, {s1, sheet}}, {2}, false},
        {"one cell fewer than written", {{"xl/workbook.xml", kBook}, {s1, sheet}}, {4}, false},
        {"one cell fewer, several pieces",
         {{"xl/workbook.xml", kBook}, {s1, big}},
         {bigCells + 1},
         false},
        {"a sheet missing", {{"xl/workbook.xml", kBook}, {s1, sheet}}, {3, 0}, false},
        {"a sheet not written", {{"xl/workbook.xml", kBook}, {s1, sheet}, {s2, sheet}}, {3}, false},
        {"no workbook part", {{s1, sheet}}, {3}, false},
        // The bytes of a part.
        {"wrong checksum", {{"xl/workbook.xml", kBook}, {s1, sheet, true}}, {3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Xlsx_Parts_Whole(zipOf(c.entries), c.cells), c.whole);
    }
    EXPECT_FALSE(Xlsx_Parts_Whole(newTempDir() + "/missing.xlsx", {}));
}

} // namespace
} // namespace qvn::test
