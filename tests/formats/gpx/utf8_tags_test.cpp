#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "formats/gpx/utf8_tags.h"
#include "services/codepage.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>

using namespace qvn;

namespace {

class Utf8TagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UTF8_Flag = 1;
        setUserIo(&io);
    }
    void TearDown() override {
        setUserIo(nullptr);
        UTF8_Flag = 0;
    }
    ScriptedUserIo io;
};

QByteArray bytesOf(const QString& ansi) {
    QByteArray b;
    for (QChar c : ansi) b.append(char(c.unicode()));
    return b;
}

QStringList allLines(LineReader& r) {
    QStringList out;
    QByteArrayView raw;
    while (r.readRaw(raw)) out << QString::fromLatin1(raw);
    return out;
}

} // namespace

TEST_F(Utf8TagsTest, DecodeFollowsTheFlag) {
    const QByteArray eAcute("caf\xC3\xA9");
    UTF8_Flag = 1;
    EXPECT_EQ(decode_line(eAcute), QString::fromUtf8("café"));
    EXPECT_EQ(utf8_decode(ansi_line(eAcute)), QString::fromUtf8("café"));
    // A byte that is not part of UTF-8 is read as Windows-1252, not replaced.
    EXPECT_EQ(decode_line(QByteArray("a\xFF"
                                     "b\x80")),
              QString::fromUtf8("a\xC3\xBF"
                                "b\xE2\x82\xAC"));
    UTF8_Flag = 0;
    EXPECT_EQ(decode_line(eAcute).size(), 5);
    EXPECT_EQ(utf8_decode(ansi_line(eAcute)), ansi_line(eAcute));
    EXPECT_EQ(decode_line(QByteArray("\x80")), QString(QChar(0x20AC)));
}

TEST_F(Utf8TagsTest, EncodeXmlAmpersandsAndBytes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Tom && Jerry", "Tom &amp; Jerry"},
        {"A & B", "A &amp; B"},
        {"A&B &x1", "A&B &x1"},
        {"A &amp; B", "A &amp; B"},
    };
    for (int flag : {0, 1}) {
        UTF8_Flag = flag;
        for (const Case& c : cases) EXPECT_EQ(utf8_encode_xml(c.in), c.out) << c.in;
    }
    UTF8_Flag = 1;
    EXPECT_EQ(bytesOf(utf8_encode_xml(QString::fromUtf8("é"))), QByteArray("\xC3\xA9"));
    UTF8_Flag = 0;
    EXPECT_EQ(bytesOf(utf8_encode_xml(QString::fromUtf8("é"))), QByteArray("\xE9"));
}

TEST_F(Utf8TagsTest, InStr1StopsAtTheWaypointEnd) {
    EXPECT_EQ(InStr1(u"<name>x</name></wpt>", u"<name>"), 1);
    EXPECT_EQ(InStr1(u"</wpt><name>x</name>", u"<name>"), 0);
    EXPECT_EQ(InStr1(u"<NAME>x</NAME>", u"<name>"), 0);
    EXPECT_EQ(InStr2(u"<name>x</Placemark>", u"<name>"), 1);
    EXPECT_EQ(InStr2(u"</Placemark><name>", u"<name>"), 0);
}

TEST_F(Utf8TagsTest, FindStrOnOneLineCutsTheElementOut) {
    QString line = QStringLiteral("<wpt lat=\"12.5\" lon=\"-3.25\">");
    EXPECT_EQ(find_str(line, u"lat=\"", u"\""), "12.5");
    EXPECT_EQ(line, "<wpt  lon=\"-3.25\">");
    EXPECT_EQ(find_str(line, u"lat=\"", u"\""), "");
    EXPECT_EQ(line, "<wpt  lon=\"-3.25\">");

    QString text = QStringLiteral("<postalcode>1</postalcode><x/><postalcode>2</postalcode>");
    EXPECT_EQ(find_str2(text, u"<postalcode>", u"</postalcode>"), "1");
    EXPECT_EQ(find_str2(text, u"<postalcode>", u"</postalcode>"), "2");
    EXPECT_TRUE(io.shown.isEmpty());
}

TEST_F(Utf8TagsTest, FindStr2WithoutEndTagSaysNotFound) {
    QString text = QStringLiteral("<lat>12.5");
    EXPECT_EQ(find_str2(text, u"<lat>", u"</lat>"), "");
    EXPECT_EQ(text, "<lat>12.5");
    EXPECT_EQ(io.messages(), QStringList{"not found"});
}

// The value of an element over several lines, in both line-end styles: the
// lines are decoded and their references resolved before they are joined.
TEST_F(Utf8TagsTest, FindStrReadsOnOverLines) {
    struct Case {
        QByteArray later;
        const char* first;
        const char* value;
        const char* rest;
    } cases[] = {
        {"second caf\xC3\xA9\r\nthird &#0233;</desc><sym>", "<wpt><desc>first",
         "first\r\nsecond caf\xC3\xA9\r\nthird \xC3\xA9", "<sym>"},
        {"second\nthird</desc>tail\n", "<desc>first", "first\r\nsecond\r\nthird", "tail"},
        {"second\rthird</desc>tail", "<desc>", "second\r\nthird", "tail"},
    };
    for (const Case& c : cases) {
        LineReader input;
        input.setData(c.later);
        QString line = QString::fromUtf8(c.first);
        bool missing = false;
        EXPECT_EQ(find_str(line, u"<desc>", u"</desc>", &input, &missing),
                  QString::fromUtf8(c.value));
        EXPECT_EQ(line, QString::fromUtf8(c.rest));
        EXPECT_FALSE(missing);
    }
}

TEST_F(Utf8TagsTest, FindStrAtTheEndOfInputStoresNothing) {
    LineReader input;
    input.setData("more text\r\nand more\r\n");
    QString line = QStringLiteral("<desc>start");
    bool missing = false;
    EXPECT_EQ(find_str(line, u"<desc>", u"</desc>", &input, &missing), "");
    EXPECT_TRUE(missing);
    EXPECT_EQ(line, "<desc>start");
    EXPECT_TRUE(input.atEnd());

    QString answer = QStringLiteral("<lat>1.5"); // a web answer: no input to read on from
    missing = false;
    EXPECT_EQ(find_str(answer, u"<lat>", u"</lat>", nullptr, &missing), "");
    EXPECT_TRUE(missing);
}

TEST_F(Utf8TagsTest, LineEndsAndTagSplitting) {
    struct Case {
        QByteArray data;
        LineReader::Split split;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\nc\rd", LineReader::Split::Lines, {"a", "b", "c", "d"}},
        {"a\r\n\r\nb\r\n", LineReader::Split::Lines, {"a", "", "b"}},
        {"a\n\rb", LineReader::Split::Lines, {"a", "", "b"}},
        {"<a><b>x</b></a>", LineReader::Split::Lines, {"<a><b>x</b></a>"}},
        {"<a><b>x</b> <c/>\r\n", LineReader::Split::LinesAndTags, {"<a>", "<b>x</b>", " <c/>"}},
        {"<a> \t <b>x</b>\t<c/> d <e>",
         LineReader::Split::LinesAndTags,
         {"<a>", " \t <b>x</b>", "\t<c/> d <e>"}},
        {">><<", LineReader::Split::LinesAndTags, {">>", "<<"}},
        {"", LineReader::Split::Lines, {}},
    };
    for (const Case& c : cases) {
        LineReader r(c.split);
        r.setData(c.data);
        EXPECT_EQ(allLines(r), c.lines) << c.data.constData();
    }
}

// Zero bytes are never text: a line ends before them, the read stops at
// them, and passZeros goes on at the next mark after them, also where they run
// on far beyond what the reader holds at a time, saying whether text of a cut
// record came between. The zero bytes that end the file are never read.
TEST_F(Utf8TagsTest, ZeroBytesEndLinesAndReadingGoesOnAtTheNextMark) {
    const QByteArray zeros(3 << 20, '\0'), few(10, '\0');
    struct Case {
        QByteArray data;
        QList<QByteArray> lines;
        long damaged;  // records passZeros counts (none open before the zeros)
        bool zeroTail; // the input ended where zeros that end the file begin
    } cases[] = {
        {zeros + "\r\n<r>b", {"<r>b"}, 0, false},
        {zeros + "x\n<r>b", {"<r>b"}, 1, false},
        {zeros, {}, 0, true},
        {"a\n" + few + "\nb", {"a"}, 1, false},
        {"a\r\n" + few + "b\n" + zeros, {"a"}, 1, true},
        {"<r>a" + few + "<r>b", {"<r>a", "<r>b"}, 0, false},
        {"  <r>a\n" + few + "\n  <r>b\n" + few, {"  <r>a", "  <r>b"}, 0, true},
        {"<r>a" + few + "x</r>" + few + "y" + zeros + "<r>b\n", {"<r>a", "<r>b"}, 1, false},
    };
    const QString path = test::newTempDir() + "/zeros.kml";
    for (const Case& c : cases) {
        test::writeAll(path, c.data);
        LineReader r;
        r.resumeAfterZerosAt({"<r>"});
        ASSERT_TRUE(r.open(path));
        QList<QByteArray> lines;
        long damaged = 0;
        QByteArrayView raw;
        while (!r.atEnd()) {
            if (r.atZeros()) {
                damaged += r.passZeros(false);
                continue;
            }
            if (!r.readRaw(raw)) break;
            EXPECT_FALSE(raw.contains('\0'));
            lines << raw.toByteArray();
        }
        EXPECT_FALSE(r.failed());
        EXPECT_TRUE(lines == c.lines) << c.data.size() << " bytes: " << lines.size() << " lines";
        EXPECT_EQ(damaged, c.damaged) << c.data.size() << " bytes";
        EXPECT_EQ(r.endedAtZeroTail(), c.zeroTail) << c.data.size() << " bytes";
    }
}

// Lines also end right before every start that does not begin them, with
// nothing lost between the pieces; a "<" that begins something else stays.
TEST_F(Utf8TagsTest, LinesEndBeforeAnElementStart) {
    LineReader r;
    r.cutBefore("<wp>");
    r.setData("a<wp>b<w<wp>\r\n<wp>c&amp;<wp><wp <wp");
    const QStringList expected = {"a", "<wp>b<w", "<wp>", "<wp>c&amp;", "<wp><wp <wp"};
    const bool cutAfter[] = {true, true, false, true, false};
    QStringList lines;
    QByteArrayView raw;
    while (r.readRaw(raw)) {
        ASSERT_LT(lines.size(), expected.size());
        EXPECT_EQ(r.lastEndedAtTag(), cutAfter[lines.size()]) << lines.size();
        lines << QString::fromLatin1(raw);
    }
    EXPECT_EQ(lines, expected);

    // Indentation alone before a start makes no line of its own.
    LineReader indented;
    indented.cutBefore("<wp>");
    indented.setData("  <wp>a\n\t <wp>b x <wp>c");
    EXPECT_EQ(allLines(indented), (QStringList{"  <wp>a", "\t <wp>b x ", "<wp>c"}));

    // A start that must be followed by one of some bytes: not before a longer
    // name, nor where the input ends after it.
    LineReader followed;
    followed.cutBefore("<wpt", " >/");
    followed.setData("a<wpt b<wpt>c<wpt/>d<wptx>e<wpt");
    EXPECT_EQ(allLines(followed), (QStringList{"a", "<wpt b", "<wpt>c", "<wpt/>d<wptx>e<wpt"}));
}

// A file read in chunks splits exactly like the same bytes in memory, also
// where a CR LF pair, a "><" pair or a start that lines end before straddles
// the edge of a chunk.
TEST_F(Utf8TagsTest, ChunkEdgesDoNotMoveLineEnds) {
    QByteArray data;
    QRandomGenerator gen(7);
    const char* pieces[] = {"\r\n", "\n",          "\r", "><", "<a>", "text ",
                            "x",    "<Placemark>", "<P", "> ", "\t",  "  <"};
    while (data.size() < 2 * 1024 * 1024 + 100)
        data.append(pieces[gen.bounded(int(std::size(pieces)))]);
    data.append(QByteArray(1500000, 'L')); // one line longer than a chunk
    data.append("\r");
    const QString path = test::newTempDir() + "/chunks.txt";
    test::writeAll(path, data);
    for (auto split : {LineReader::Split::Lines, LineReader::Split::LinesAndTags}) {
        LineReader mem(split), file(split);
        mem.setData(data);
        ASSERT_TRUE(file.open(path));
        const QStringList expected = allLines(mem);
        EXPECT_EQ(allLines(file), expected);
        EXPECT_EQ(file.position(), data.size());
    }
    {
        LineReader mem, file;
        mem.cutBefore("<Placemark");
        file.cutBefore("<Placemark");
        mem.setData(data);
        ASSERT_TRUE(file.open(path));
        const QStringList expected = allLines(mem);
        LineReader plain;
        plain.setData(data);
        EXPECT_GT(expected.size(), allLines(plain).size());
        EXPECT_EQ(allLines(file), expected);
        EXPECT_EQ(file.position(), data.size());
        // A start cut by the end of the first chunk (1 MiB).
        const QByteArray before(1024 * 1024 - 4, 'x');
        test::writeAll(path, before + "<Placemark>y");
        LineReader edge;
        edge.cutBefore("<Placemark");
        ASSERT_TRUE(edge.open(path));
        EXPECT_EQ(allLines(edge), (QStringList{QString::fromLatin1(before), "<Placemark>y"}));
        // The byte that must follow a start, first in the second chunk.
        for (const char* next : {">", "x"}) {
            const QByteArray rest = QByteArray("<wpt") + next + "y";
            test::writeAll(path, before + rest);
            LineReader followed;
            followed.cutBefore("<wpt", " >/");
            ASSERT_TRUE(followed.open(path));
            const QStringList want =
                *next == '>' ? QStringList{QString::fromLatin1(before), QString::fromLatin1(rest)}
                             : QStringList{QString::fromLatin1(before + rest)};
            EXPECT_EQ(allLines(followed), want) << next;
        }
    }
    // The file's last byte ends its last line.
    for (const QByteArray& small : {QByteArray("a\rb\r"), QByteArray("<a>\r\n<b>\r")}) {
        test::writeAll(path, small);
        LineReader mem(LineReader::Split::LinesAndTags), file(LineReader::Split::LinesAndTags);
        mem.setData(small);
        ASSERT_TRUE(file.open(path));
        EXPECT_EQ(allLines(file), allLines(mem)) << small.constData();
    }
    LineReader missing;
    EXPECT_FALSE(missing.open(test::newTempDir() + "/none.txt"));
    EXPECT_TRUE(missing.atEnd());
}

TEST_F(Utf8TagsTest, WrittenValuesAreWellFormed) {
    struct Case {
        const char* in;
        XmlPlace place;
        bool steps;
        const char* out;
    } cases[] = {
        {"A & B && C", XmlPlace::Text, true, "A &amp; B &amp; C"},
        {"AT&T &amp; &#233; &#x41; &bogus; &#1;", XmlPlace::Text, false,
         "AT&amp;T &amp; &#233; &#x41; &amp;bogus; &amp;#1;"},
        {"1 < 2 > 0 ]]> end", XmlPlace::Text, false, "1 &lt; 2 > 0 ]]&gt; end"},
        {"say \"hi\"", XmlPlace::Attribute, false, "say &quot;hi&quot;"},
        {"say \"hi\"", XmlPlace::Text, false, "say \"hi\""},
        {"a--b---c", XmlPlace::Comment, false, "a-b-c"},
        {"tab\tbell\x07"
         "nul",
         XmlPlace::Text, false, "tab\tbellnul"},
    };
    for (const Case& c : cases) {
        QByteArray out;
        append_xml(out, QString::fromUtf8(c.in), c.place, c.steps);
        EXPECT_EQ(out, QByteArray(c.out)) << c.in;
    }
    UTF8_Flag = 1;
    QByteArray out;
    append_xml(out, QString::fromUtf8("Café \xF0\x9F\x98\x80") + QChar(0xD800), XmlPlace::Text,
               true);
    EXPECT_EQ(out, QByteArray("Caf\xC3\xA9 \xF0\x9F\x98\x80\xEF\xBF\xBD"));
    UTF8_Flag = 0;
    out.clear();
    append_xml(out, QString::fromUtf8("Café €ł"), XmlPlace::Text, true);
    EXPECT_EQ(out, QByteArray("Caf\xE9 \x80?"));
}

TEST_F(Utf8TagsTest, ReadTextKeepsTheStoredForm) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"A &amp; B&lt;br&gt;C", "A &amp; B&lt;br&gt;C"},
        {"a<br>b", "a<br>b"},
        {"1 < 2 & AT&T", "1 &lt; 2 &amp; AT&amp;T"},
    };
    for (const Case& c : cases) {
        QString t = QString::fromUtf8(c.in);
        keep_escaped(t);
        EXPECT_EQ(t, QString::fromUtf8(c.out));
    }
    EXPECT_EQ(stored_form(QStringLiteral("<b>Tom</b> & 'Jerry'")),
              "&lt;b&gt;Tom&lt;/b&gt; &amp; &apos;Jerry&apos;");
}

// Tags reach the scanners in the plain form, whatever XML white space another
// program put inside them; values, text and CDATA sections stay as written.
TEST_F(Utf8TagsTest, WhiteSpaceInTagsReadsAsThePlainForm) {
    struct Case {
        QByteArray data;
        QStringList lines;
    } cases[] = {
        {"<wpt\tlat=\"47.9\"\tlon=\"8.9\">", {"<wpt lat=\"47.9\" lon=\"8.9\">"}},
        {"<wpt lat = \"47.4\" lon = \"8.4\">", {"<wpt lat=\"47.4\" lon=\"8.4\">"}},
        {"<wpt  lat= '1' \t lon ='2' >", {"<wpt lat=\"1\" lon=\"2\">"}},
        // Values in apostrophes take double quotes, whatever their neighbours have.
        {"<wpt lat='47.1' lon=\"8.1\">", {"<wpt lat=\"47.1\" lon=\"8.1\">"}},
        {"<a b='x \"y\" z'>'c'</a>", {"<a b=\"x &quot;y&quot; z\">'c'</a>"}},
        {"<a b='no end>", {"<a b='no end>"}},
        {"<wpt\r\n\tlat = \"1\"\r\n\tlon = \"2\"\r\n>", {"<wpt lat=\"1\" lon=\"2\">"}},
        {"<name >A</name\t>", {"<name>A</name>"}},
        {"<coord lat=\"1\" lon=\"2\" />", {"<coord lat=\"1\" lon=\"2\"/>"}},
        {"<?xml version = \"1.0\" encoding = 'UTF-8' ?>",
         {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"}},
        {"\t\t<a  b=\"x\">", {"\t\t<a b=\"x\">"}},
        // Quoted values, text and comments keep every blank.
        {"<link href=\"a  b = c\">x  y = z >  w</link>",
         {"<link href=\"a  b = c\">x  y = z >  w</link>"}},
        {"<!--  a = b  -->", {"<!--  a = b  -->"}},
        // So does a CDATA section, also over several lines.
        {"<d><![CDATA[<b  c = 'x'>\t]]></d >", {"<d><![CDATA[<b  c = 'x'>\t]]></d>"}},
        {"<d><![CDATA[one\n<i  x = 'y'>\n]]><e  f=\"g\"/>",
         {"<d><![CDATA[one", "<i  x = 'y'>", "]]><e f=\"g\"/>"}},
    };
    for (const Case& c : cases) {
        LineReader r;
        r.setData(c.data);
        EXPECT_EQ(allLines(r), c.lines) << c.data.constData();
        // Split between tags too, the pieces hold the same text.
        LineReader tags(LineReader::Split::LinesAndTags);
        tags.setData(c.data);
        EXPECT_EQ(allLines(tags).join(""), c.lines.join("")) << c.data.constData();
    }
    // Wherever it stands in a long line.
    for (int k = 0; k < 48; ++k) {
        const QByteArray text(k, 'x');
        LineReader r;
        r.setData(text + "<a  b = \"1\"\t/>" + text);
        EXPECT_EQ(allLines(r), QStringList{QString::fromLatin1(text + "<a b=\"1\"/>" + text)}) << k;
        LineReader quoted;
        quoted.setData(text + "<a b='1'/>" + text);
        EXPECT_EQ(allLines(quoted), QStringList{QString::fromLatin1(text + "<a b=\"1\"/>" + text)})
            << k;
    }
}

// A file that begins with a UTF-16 byte-order mark reads as the same text in
// UTF-8, in either byte order.
TEST_F(Utf8TagsTest, Utf16FilesReadAsUtf8) {
    const QString text =
        QString::fromUtf8("<a>Caf\xC3\xA9 \xF0\x9F\x98\x80</a>\r\n<b  c = \"1\"/>");
    const QString path = test::newTempDir() + "/utf16.txt";
    for (auto order : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        QStringEncoder encoder(order, QStringConverter::Flag::WriteBom);
        const QByteArray bytes = encoder(text);
        EXPECT_NE(utf16_byte_order(bytes), 0);
        test::writeAll(path, bytes);
        LineReader r;
        ASSERT_TRUE(r.open(path));
        EXPECT_TRUE(r.transcoded());
        QByteArrayView raw;
        ASSERT_TRUE(r.readRaw(raw));
        EXPECT_EQ(raw.toByteArray(), QByteArray("<a>Caf\xC3\xA9 \xF0\x9F\x98\x80</a>"));
        ASSERT_TRUE(r.readRaw(raw));
        EXPECT_EQ(raw.toByteArray(), QByteArray("<b c=\"1\"/>"));
        EXPECT_FALSE(r.readRaw(raw));
        EXPECT_FALSE(r.failed());
    }
    // Other files are read as they are.
    test::writeAll(path, "\xEF\xBB\xBF<a/>");
    LineReader r;
    ASSERT_TRUE(r.open(path));
    EXPECT_FALSE(r.transcoded());
    EXPECT_EQ(utf16_byte_order("<a/>"), 0);
}
