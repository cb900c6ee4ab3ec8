// Cutting records into fields, the line-end test and the encoding test.

#include <gtest/gtest.h>

#include "formats/csv/csv_tokens.h"

#include <QStringList>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace qvn;

namespace {

QStringList fields(const char* record) {
    return CSV_Split_Line(QString::fromUtf8(record));
}

TEST(CsvSplit, RecordsAndTheirFields) {
    struct Case {
        const char* record;
        QStringList fields;
    } cases[] = {
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a,b,", {"a", "b"}},
        {"a,b,,", {"a", "b"}},
        {"a,\"\"", {"a", ""}},
        {"", {}},
        {",", {}},
        {",,", {}},
        {"a, b ,c", {"a", "b", "c"}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"a\"\"b\",c", {"a\"b", "c"}},
        // Doubled quotes stand for one, also at both ends of the field.
        {"\"\"\"x\"\"\"", {"\"x\""}},
        {"\"\"\"\"\"\"", {"\"\""}},
        {"\"\"\"x\"\"\",y", {"\"x\"", "y"}},
        {"\"\"\"\"", {"\""}},
        {"\"a\"b,c", {"a", "c"}},
        {"\"a\"b\"c,d", {"a\"b", "d"}},
        {" \"a\",b", {"\"a\"", "b"}},
        {"\"a\", \"b\"", {"a", "\"b\""}},
        {"a, \"b\"", {"a", "b"}},
        // A blank after the closing quote of the last field is no part of it.
        {"\"abc\" ", {"abc"}},
        {"\"abc\"   ", {"abc"}},
        {"x,\"abc\" ", {"x", "abc"}},
        // A tab is an ordinary character, not a blank.
        {"\ta\t,b", {"\ta\t", "b"}},
        // Line breaks inside quotes stay in the field.
        {"\"a\r\nb\",c", {"a\r\nb", "c"}},
        // A quoted field that never closes runs to the end.
        {"a,\"bc", {"a", "bc"}},
        {"a,\"", {"a", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(fields(c.record), c.fields) << c.record;
}

TEST(CsvSplit, ColumnsCountTheEmptyFieldsAtTheEnd) {
    struct Case {
        const char* record;
        int fields;
        int columns;
    } cases[] = {
        {"", 0, 0},        {",", 0, 2},         {",,", 0, 3},         {"a", 1, 1},
        {"a,", 1, 2},      {"a,b", 2, 2},       {"a,b,", 2, 3},       {"a,b,,", 2, 4},
        {"a,b, ", 2, 3},   {",a", 2, 2},        {"a,,b", 3, 3},       {"\"a,b\"", 1, 1},
        {"\"a\",", 1, 2},  {"\"a\" ,", 1, 2},   {"a,\"\"", 2, 2},     {"a,\"\",", 2, 3},
        {"\"a\"x,", 1, 2}, {"a,\"open,", 2, 2}, {"8.2,47.2,,", 2, 4}, {"x,\"y\"\"\",", 2, 3},
    };
    for (const Case& c : cases) {
        int columns = -1;
        const QString line = QString::fromUtf8(c.record);
        EXPECT_EQ(CSV_Split_Line(line, INT_MAX, &columns).size(), c.fields) << c.record;
        EXPECT_EQ(columns, c.columns) << c.record;
        std::vector<Byte_Field> cut;
        columns = -1;
        EXPECT_EQ(Split_Record_Bytes(QByteArray(c.record), INT_MAX, cut, &columns), c.fields)
            << c.record;
        EXPECT_EQ(columns, c.columns) << c.record;
    }
}

TEST(CsvSplit, NextFieldTakesTheFieldOffTheFront) {
    struct Case {
        const char* line;
        bool quoted;
        const char* field;
        const char* rest;
    } cases[] = {
        {" a , b ,c ", false, "a", "b ,c"},
        {"abc", false, "abc", ""},
        {"", false, "", ""},
        {"\"a,b\" , c", true, "a,b", " c"},
        {"\"a\"x\"y , z ", true, "a\"x", "z"},
        {"\"a\"\"b\"", true, "a\"b", ""},
        {"\"abc", true, "abc", ""},
        {"\"", true, "", ""},
        {"abc", true, "", "abc"}, // no opening quote: nothing taken
    };
    for (const Case& c : cases) {
        QString line = QString::fromUtf8(c.line);
        const QString got = c.quoted ? CSV_Next_Quoted_Field(line) : CSV_Next_Field(line);
        EXPECT_EQ(got, QString::fromUtf8(c.field)) << c.line;
        EXPECT_EQ(line, QString::fromUtf8(c.rest)) << c.line;
    }
}

TEST(CsvSplit, OddQuotingEnds) {
    // Quote runs that make the closing-quote search start over at the
    // beginning must still end.
    for (const char* record :
         {"\"\"\"", "\"\"\"\"\"", "\"\"x\"\"", "\"\"\"a\"\"", "\"\"\"\"\"\"\"\""}) {
        const QStringList f = fields(record);
        EXPECT_LE(f.size(), 1) << record;
    }
    EXPECT_EQ(Count_Quotes(u"a\"b\"\"c"), 3);
}

TEST(CsvSplit, BytesCutLikeTextAndStopAtTheLimit) {
    std::vector<Byte_Field> cut;
    // The room is reused: a long record first, then shorter ones with gaps.
    for (const QByteArray& record :
         {QByteArray("1,2,3,4,5,6,7,8"), QByteArray("a, \"b\"\"c\" ,\"x\"y\"z,,last"),
          QByteArray(",,x"), QByteArray(",,,"), QByteArray("\"q\"\"\",,")}) {
        const int n = Split_Record_Bytes(record, 100, cut);
        QStringList got;
        for (int k = 0; k < n; ++k) {
            const Byte_Field& f = cut[std::size_t(k)];
            got << (f.rebuilt ? QString::fromStdString(f.own)
                              : QString::fromUtf8(record.mid(f.begin, f.end - f.begin)));
        }
        EXPECT_EQ(got, CSV_Split_Line(QString::fromUtf8(record))) << record.constData();
    }

    // A record of a million fields (a stray quote can make one) is cut only
    // as far as asked.
    QByteArray huge = "\"";
    for (int k = 0; k < 1000000; ++k) huge += "x,";
    EXPECT_EQ(Split_Record_Bytes(huge, 73, cut), 1); // the quote never closes: one field
    huge[0] = 'y';
    EXPECT_EQ(Split_Record_Bytes(huge, 73, cut), 73);
    EXPECT_EQ(CSV_Split_Line(QString::fromLatin1(huge), 5).size(), 5);
}

TEST(CsvLineEnds, LfOnlyWhenAnUnquotedLoneLfComesFirst) {
    struct Case {
        QByteArray bytes;
        bool lfOnly;
    } cases[] = {
        {"a,b\nc,d\n", true},
        {"a,b\r\nc,d\r\n", false},
        {"a,b\rc,d\r", false},
        {"", false},
        // A line feed inside quotes does not count.
        {"\"a\nb\",c\r\nd\r\n", false},
        // Six unquoted CR LF decide before a later lone LF...
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\n8\n", false},
        // ...five do not.
        {"1\r\n2\r\n3\r\n4\r\n5\r\n7\n8\n", true},
        // The byte after a CR is taken without a look: this quote is not counted.
        {"a\r\"b\nc\n", true},
        // CR LF inside quotes is not counted.
        {"\"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n\"\n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(File_Has_LF_Only(c.bytes), c.lfOnly) << c.bytes.toStdString();
}

TEST(CsvEncoding, ByteOrderMarkThenValidUtf8ElseWindows1252) {
    struct Case {
        QByteArray bytes;
        bool utf8;
        int bom;
    } cases[] = {
        {"\xEF\xBB\xBFName,x", true, 3},
        {"\xEF\xBB\xBF", true, 3},
        {"Z\xC3\xBCrich,8.5", true, 0}, // ü in UTF-8
        {"Z\xFCrich,8.5", false, 0},    // ü in Windows-1252
        {"plain ascii", false, 0},      // either reads the same
        {"Caf\xC3\xA9 \xE9", false, 0}, // mixed: not valid UTF-8
        {"\xE2\x82\xAC 5", true, 0},    // the euro sign in UTF-8
        {"\x80 5", false, 0},           // the euro sign in Windows-1252
        {"cut \xE2\x82", false, 0},     // a sequence cut short
    };
    for (const Case& c : cases) {
        const Csv_Encoding e = Detect_CSV_Encoding(c.bytes);
        EXPECT_EQ(e.utf8, c.utf8) << c.bytes.toStdString();
        EXPECT_EQ(e.bomBytes, c.bom) << c.bytes.toStdString();
    }
}

} // namespace
