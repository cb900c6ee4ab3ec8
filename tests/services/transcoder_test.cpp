#include <gtest/gtest.h>

#include "services/codepage.h"
#include "services/settings.h"
#include "services/transcoder.h"

#include <QDir>

#include <random>
#include <vector>

using namespace qvn;

namespace {

struct Case {
    int mode;
    const char* setting; // GPX_Line_Break (14) or CSV_Line_Break (15); nullptr for others
    QString input;
    QString expected;
};

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Sets the line-break settings for one case and puts the old values back.
class LineBreakSettings {
public:
    LineBreakSettings(int mode, const char* setting) : gpx_(GPX_Line_Break), csv_(CSV_Line_Break) {
        if (!setting) return;
        (mode == 14 ? GPX_Line_Break : CSV_Line_Break) = QString::fromUtf8(setting);
    }
    ~LineBreakSettings() {
        GPX_Line_Break = gpx_;
        CSV_Line_Break = csv_;
    }

private:
    QString gpx_, csv_;
};

} // namespace

TEST(Filter, EveryModeByTable) {
    const QString cafe = u("caf\u00e9");
    const std::vector<Case> cases = {
        // 0: doubled ampersands back to the escaped form
        {0, nullptr, "Tom && Jerry", "Tom &amp; Jerry"},
        {0, nullptr, "a&&&b", "a&amp;&b"},
        // 1: stored form to a label; "%25" decoded fourth, "&" doubled last
        {1, nullptr, "Tom &amp; Jerry", "Tom && Jerry"},
        {1, nullptr, "a&amp;lt;b", "a<b"},
        {1, nullptr, "x%20y%2Cz%21%24%28%29%2B", "x y,z!$()+"},
        {1, nullptr, "%2527", "'"},
        {1, nullptr, "a&lt;br&gt;b<BR>c<br>d", "a\r\nb\r\nc\r\nd"},
        {1, nullptr, "&quot;q&quot; &apos;s&apos;", "\"q\" 's'"},
        // 2: link or path to the stored link form ("%" escaped too)
        {2, nullptr, "C:\\My Maps\\a+b.jpg", "C:/My%20Maps/a%2Bb.jpg"},
        {2, nullptr, "Tom & Jerry&Co", "Tom%20&amp;%20Jerry&Co"},
        {2, nullptr, "a!$'(),.jpg", "a%21%24%27%28%29%2C.jpg"},
        {2, nullptr, "/home/u/a%20b.jpg", "/home/u/a%2520b.jpg"},
        // 3: plain text to the stored form
        {3, nullptr, "1 < 2 & 'x'", "1 &lt; 2 &amp; &apos;x&apos;"},
        {3, nullptr, "one\r\ntwo", "one&lt;br&gt;two"},
        {3, nullptr, "a\rb\nc<BR>d", "a&lt;br&gt;b&lt;br&gt;c&lt;br&gt;d"},
        {3, nullptr, "say \"hi\"", "say \"hi\""},
        // 4: numeric references (ANSI for three digits, UTF-16 for four) and breaks
        {4, nullptr, "caf&#233; &#233;t&#233;", u("caf\u00e9 \u00e9t\u00e9")},
        {4, nullptr, "&amp;#8364;", u("\u20ac")},
        {4, nullptr, "&#0233;", u("\u00e9")},
        {4, nullptr, "&#128;|&#0128;", u("\u20ac|\u0080")},
        {4, nullptr, "&#129;&#159;", u("\u0081\u0178")},
        {4, nullptr, "&#65; and &#233;", "&#65; and &#233;"},
        {4, nullptr, "&#x00E9;&#233;", "&#x00E9;&#233;"}, // hexadecimal: neither form
        {4, nullptr, "&#12345;&#233;", "&#12345;&#233;"},
        {4, nullptr, "&amp;#233; &#65; x", "&amp;#233; &#65; x"}, // the first pass ends at once
        {4, nullptr, "&#233;&amp;#233;", u("\u00e9\u00e9")},
        {4, nullptr, "&#038;#233;", u("\u00e9")},     // a decoded "&" starts a new reference
        {4, nullptr, "&amp;#038;#233;", u("\u00e9")}, // across both kinds
        {4, nullptr, "&#999;", u("\u03e7")},          // above the code page: UTF-16
        {4, nullptr, "a\r\nb", "a<br>b"},
        {4, nullptr, "a\rb\nc<BR>d", "a\rb<br>c<br>d"},
        // 4, mended: a reference that would give character 0 stays as written
        {4, nullptr, "&#abc;", "&#abc;"},
        {4, nullptr, "&#abc; caf&#233;", "&#abc; " + cafe},
        {4, nullptr, "&#x41;&#233;", u("&#x41;\u00e9")},
        {4, nullptr, "&#0000;&amp;#000;&#233;", u("&#0000;&amp;#000;\u00e9")},
        // 5: stored form to multi-line text
        {5, nullptr, "A &amp;amp; B&lt;br&gt;C", "A & B\r\nC"},
        {5, nullptr, "a%20b%21<BR>c", "a b%21\r\nc"},
        // 6: stored form to one line
        {6, nullptr, "a&lt;b&gt;%20c\r\nd\re\nf", "a<b> cd\re\nf"},
        // 7: stored link to the display form; "/" stays on this platform
        {7, nullptr, "C:/My%20Maps/a%2Bb.jpg",
         QDir::separator() == u'/' ? "C:/My Maps/a+b.jpg" : "C:\\My Maps\\a+b.jpg"},
        {7, nullptr, "/home/u/a%2520b.jpg", "/home/u/a%20b.jpg"},
        {7, nullptr, "Tom%20&amp;%20Jerry&apos;s%21%24%27%28%29%2C", "Tom & Jerry's!$'(),"},
        // 8: angle brackets only
        {8, nullptr, "<a href=\"x\">&</a>", "&lt;a href=\"x\"&gt;&&lt;/a&gt;"},
        // 12: typed link to the stored form (every "&" escaped)
        {12, nullptr, "/home/u/Tom & Jerry (1).jpg", "/home/u/Tom%20&amp;%20Jerry%20%281%29.jpg"},
        {12, nullptr, "a&b\\c 50%.jpg", "a&amp;b/c%2050%25.jpg"},
        // 14: GPX line breaks by setting
        {14, "LF (HEX 0A)", "a&lt;br&gt;b", "a\nb"},
        {14, "LF (HEX 0A)", "a&lt;BR&gt;b", "a\nb"},
        {14, "LF (HEX 0A)", "a<BR>b", "a\nb"},
        {14, "LF (HEX 0A)", "a\r\nb", "a\nb"},
        {14, "LF (HEX 0A)", "a<br>    b", "a\nb"},
        {14, "LF (HEX 0A)", "a   <br>b|c\rd", "a\nb\nc\nd"},
        {14, "LF (HEX 0A)", "a       <br>       b", "a \n b"}, // a seventh blank stays
        {14, "LF (HEX 0A)", "a<Br>b &amp; c", "a<Br>b &amp; c"},
        {14, "CRLF (HEX 0D0A)", "a\nb", "a\r\nb"},
        {14, "<br> (HTML)", "a\nb", "a&lt;BR&gt;b"},
        {14, "| (PIPE)", "a&lt;br&gt;b", "a|b"},
        {14, ", (Comma)", "a\nb", "a,b"},
        {14, "something else", "a\nb", "a<br>b"},
        // 15: CSV line breaks by setting
        {15, "Same as Input", "a&lt;br&gt;b", "a<br>b"},
        {15, "Same as Input", "a|b%20c", "a|b c"},
        {15, "LF (HEX 0A)", "a&lt;br&gt;b", "a\nb"},
        {15, "LF (HEX 0A)", "&quot;x&quot;%20y|z", "\"x\" y\nz"},
        {15, "CRLF (HEX 0D0A)", "a <br> b", "a\r\nb"},
        {15, "<br> (HTML)", "a\r\nb", "a<BR>b"},
        {15, "| (PIPE)", "a\nb", "a|b"},
        {15, ", (Comma)", "a\nb", "a<br>b"},
        // 16: stored form to HTML with "<br>" breaks
        {16, nullptr, "a&lt;b&gt;%20c\nd &amp; e", "a<b> c<br>d &amp; e"},
        {16, nullptr, "a&lt;br&gt;  b", "a<br>b"},
        // modes without a step list
        {9, nullptr, "any text", ""},
        {10, nullptr, "any text", ""},
        {11, nullptr, "any text", ""},
        {13, nullptr, "any text", ""},
        {17, nullptr, "any text", ""},
        {-1, nullptr, "any text", ""},
    };
    for (const Case& c : cases) {
        LineBreakSettings settings(c.mode, c.setting);
        EXPECT_EQ(filter(c.input, c.mode), c.expected)
            << "mode " << c.mode << (c.setting ? " / " : "") << (c.setting ? c.setting : "")
            << " input [" << c.input.toStdString() << "]";
    }
}

TEST(Filter, EmptyTextGivesEmptyInEveryMode) {
    for (int mode = -1; mode <= 17; ++mode) EXPECT_TRUE(filter(QString(), mode).isEmpty()) << mode;
}

TEST(Filter, PlainTextComesBackShared) {
    // The fast path hands back the same string data: no copy per field.
    const QString plain = QStringLiteral("Starbucks Coffee 1234 Main Street");
    for (int mode : {0, 1, 3, 4, 5, 6, 8, 14, 15, 16})
        EXPECT_EQ(filter(plain, mode).constData(), plain.constData()) << mode;
}

TEST(Filter, LinksSurviveStoreAndDisplay) {
    // Names as they are on disk: storing (2 or 12) and showing (7) gives them back.
    const QStringList names = {"/home/u/a%20b.jpg", "/home/u/50% off.jpg",
                               "/home/u/x (1)+y,z!$'.mp3", "/home/u/plain.bmp", "a%25%2C%.wav"};
    for (const QString& n : names) {
        EXPECT_EQ(filter(filter(n, 12), 7), n);
        EXPECT_EQ(filter(filter(n, 2), 7), n);
    }
    // A link stored by an older file (no "%25") reads as it always did.
    EXPECT_EQ(filter(QStringLiteral("/maps/My%20Maps/a%2Bb.jpg"), 7), "/maps/My Maps/a+b.jpg");
}

namespace {

// Mode 4's reference decoding written the slow, literal way: pass by pass,
// each search from the beginning. References that would give character 0 are
// stood in for by private-use characters and put back at the end.
QString slowReferenceDecode(QString s) {
    std::vector<QString> kept;
    auto num = [](const QString& t) {
        int v = 0;
        for (QChar c : t) {
            if (c < u'0' || c > u'9') break;
            v = v * 10 + (c.unicode() - u'0');
        }
        return v;
    };
    auto at = [&](qsizetype i) { return i < s.size() ? s[i] : QChar(0); };
    auto put = [&](qsizetype p, qsizetype len, int v, bool ansi) {
        QChar ch;
        if (v == 0) {
            kept.push_back(s.mid(p, len));
            ch = QChar(char16_t(0xE000 + kept.size() - 1));
        } else {
            ch = ansi && v <= 255 ? QChar(cp1252ToUnicode((unsigned char)v)) : QChar(char16_t(v));
        }
        s.replace(p, len, ch);
    };
    for (;;) {
        bool found = false;
        qsizetype p = s.indexOf(QLatin1String("&#"));
        if (p >= 0) {
            if (at(p + 5) == u';')
                put(p, 6, num(s.mid(p + 2, 3)), true);
            else if (at(p + 6) == u';')
                put(p, 7, num(s.mid(p + 2, 4)), false);
            else
                break;
            found = true;
        }
        qsizetype q = s.indexOf(QLatin1String("&amp;#"));
        if (q >= 0) {
            if (at(q + 9) == u';')
                put(q, 10, num(s.mid(q + 6, 3)), true);
            else if (at(q + 10) == u';')
                put(q, 11, num(s.mid(q + 6, 4)), false);
            else
                break;
            found = true;
        }
        if (!found) break;
    }
    // Put kept references back, innermost last.
    for (bool again = true; again;) {
        again = false;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t c = s[i].unicode();
            if (c >= 0xE000 && c < 0xE000 + kept.size()) {
                s.replace(i, 1, kept[c - 0xE000]);
                again = true;
                break;
            }
        }
    }
    return s;
}

} // namespace

TEST(Filter, ReferenceDecodingMatchesTheLiteralPasses) {
    // Random texts built from the pieces references are made of, including
    // decoded characters that form new references ("&#038;" gives "&").
    // Whole references (some giving "&", "#", ";" or "a" that can join their
    // neighbours into new ones, some giving character 0) mixed with loose pieces.
    const char* refs[] = {"&#233;",     "&#038;",  "&#035;",     "&#059;",     "&#097;",
                          "&#0038;",    "&#0065;", "&amp;#233;", "&amp;#038;", "&amp;#0035;",
                          "&amp;#109;", "&#abc;",  "&#000;",     "&amp;#0000;"};
    const char* loose[] = {"&#", "&amp;#", "&amp", "&", "#", ";", "0",
                           "3",  "8",      "a",    "m", "p", " "};
    std::mt19937 rng(20261214);
    int decoded = 0;
    for (int round = 0; round < 4000; ++round) {
        QString s;
        const int len = int(rng() % 24);
        for (int k = 0; k < len; ++k)
            s += QLatin1String(rng() % 3 ? refs[rng() % std::size(refs)]
                                         : loose[rng() % std::size(loose)]);
        const QString slow = slowReferenceDecode(s);
        ASSERT_EQ(filter(s, 4), slow) << s.toStdString();
        if (slow != s) ++decoded;
    }
    EXPECT_GT(decoded, 1000); // the texts really exercise the decoding
}

TEST(Filter, LongTextsOfReferencesDecode) {
    // A hostile line of 200000 references alternating both kinds, each decoded
    // character followed by its neighbour's: the result is every character.
    QString in, expected;
    for (int k = 0; k < 100000; ++k) {
        in += QStringLiteral("&#233;&amp;#0065;");
        expected += u("\u00e9A");
    }
    EXPECT_EQ(filter(in, 4), expected);
}

TEST(ToCsv, QuotesOnlyWhenNeeded) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a,b", "\"a,b\""},
        {"a\nb", "\"a\nb\""},
        {"\"", "\"\"\"\""},
        {"a\rb", "a\rb"},
        {"a;b", "a;b"},
        // Blanks at either end are kept by quotes, as readers trim unquoted fields.
        {" a ", "\" a \""},
        {" a", "\" a\""},
        {"a ", "\"a \""},
        {"a b", "a b"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(to_CSV(in), out) << in.toStdString();
}

TEST(Codepage, Windows1252RoundTripsEveryByte) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    const QString text = decodeCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x8A], QChar(0x0160));
    EXPECT_EQ(text[0x9F], QChar(0x0178));
    EXPECT_EQ(text[0x81], QChar(0x0081)); // unassigned: same number
    EXPECT_EQ(text[0xE9], QChar(0x00E9));
    qsizetype unmapped = -1;
    EXPECT_EQ(encodeCp1252(text, '?', &unmapped), all);
    EXPECT_EQ(unmapped, 0);
}

TEST(Codepage, CharactersOutsideTheCodePageAreReplaced) {
    qsizetype unmapped = 0;
    EXPECT_EQ(encodeCp1252(u("\u20ac\u03a9x\U0001F600"), '?', &unmapped), QByteArray("\x80?x?"));
    EXPECT_EQ(unmapped, 2);
    EXPECT_EQ(unicodeToCp1252(0x2122), 0x99);
    EXPECT_EQ(unicodeToCp1252(0x03A9), -1);
}

// Letters typed or stored decomposed (a base letter and a combining mark) are
// composed before they are encoded, so they keep the byte of the whole letter.
TEST(Codepage, DecomposedLettersGetTheirCodePageByte) {
    struct Case {
        QString text;
        QByteArray bytes;
        qsizetype unmapped;
    } cases[] = {
        {u("u\u0308ber"),
         "\xfc"
         "ber",
         0},
        {u("Cafe\u0301 \u20ac"), "Caf\xe9 \x80", 0},
        {u("A\u030angstr\u00f6m \u212b"), "\xc5ngstr\xf6m \xc5", 0}, // the Angstrom sign too
        {u("S\u030c \u201cq\u201d"), "\x8a \x93q\x94", 0},
        // A letter the code page lacks is one replacement, composed or not.
        {u("n\u0307 q\u0308"), "? q?", 2},
        {u("\u03a9\u0308"), "??", 2},
    };
    for (const Case& c : cases) {
        qsizetype unmapped = -1;
        EXPECT_EQ(encodeCp1252(c.text, '?', &unmapped), c.bytes) << c.text.toStdString();
        EXPECT_EQ(unmapped, c.unmapped) << c.text.toStdString();
        // Appended after bytes already there, which stay as they were.
        QByteArray out("head:");
        EXPECT_EQ(appendCp1252(out, c.text), c.bytes.size()) << c.text.toStdString();
        EXPECT_EQ(out, "head:" + c.bytes) << c.text.toStdString();
    }
}
