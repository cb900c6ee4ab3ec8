#include "web/detail_page.h"
#include "web/html_subset.h"
#include "web/ui/rich_text_box.h"

#include <QTextBlock>
#include <gtest/gtest.h>

#include <optional>

using namespace qvn;

namespace {

const QString CRLF = QStringLiteral("\r\n");

TEST(Html2RtbA, PlainTextOfTheSubset) {
    const QString rule = CRLF + QString(50, QLatin1Char('_')) + CRLF + CRLF;
    const struct {
        const char* html;
        QString plain;
    } cases[] = {
        {"Open<br>daily", "Open" + CRLF + "daily"},
        {"<P>x", CRLF + CRLF + "x"},
        {"a<BR>b<Br>c", "a" + CRLF + "b" + CRLF + "c"},
        {"a<x>b", "a<x>b"},
        {"a<b", "a<b"},
        {"a>b", "a>b"},
        {"<b>bold</b> rest", "bold rest"},
        {"a<hr>b", "a" + rule + "b"},
        {"<STRONG>s</Strong><indent break=no>i</INDENT>", "si"},
        {"<font size=3>x</font><font color=red>y</font><a href=z>w</a>", "xyw"},
        // The prefixes of the tags with a value compare with case.
        {"<FONT SIZE=3>x</font>", "<FONT SIZE=3>x"},
        {"<sub>1</sub><sup>2</sup><left>3</left><right>4</right>", "1234"},
        {"<li>one</li><li>two", "onetwo"},
        {"<>x", "<>x"},
        {"x<", "x<"},
        {"<b>", ""},
        {"", ""},
        {"no tags at all", "no tags at all"},
        {"<p>", CRLF + CRLF},
        {"a<b>c<d", "ac<d"},
        {"<img src=x onerror=y>t", "<img src=x onerror=y>t"},
    };
    for (const auto& c : cases) EXPECT_EQ(html2rtb_a(QString::fromUtf8(c.html)), c.plain) << c.html;
}

TEST(Html2RtbA, FontColourValues) {
    const struct {
        const char* tag;
        std::uint32_t rgb;
    } cases[] = {
        {"font color=red", 0x0000FF},
        {"font color=GREEN", 0x00FF00},
        {"font color=blue", 0xFF0000},
        {"font color=orange", 0x00A5FF},
        {"font color=purple", 0x800080},
        {"font color=yellow", 0x00FFFF},
        {"font color=#ff8000", 0x0080FF},
        {"font color=#FF8000 size=2", 0x0080FF}, // cut at the first blank
        {"font color=#1z2", 0x000201},           // "1z" reads as 1, "2" as 2
        {"font color=\"red\"", 0x000D00},        // '"r' 0, 'ed' -> 'd"' 13, '' 0
        {"font color=", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Html_Font_Color(QString::fromUtf8(c.tag)), c.rgb) << c.tag;
}

// What one run of the plain text should look like.
struct Expected_Run {
    const char* text; // found in the plain text (first occurrence)
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<QColor> colour = std::nullopt; // nullopt: the box's own colour (none set)
};

void expectRun(const RichTextBox& box, const QString& html, const Expected_Run& r) {
    const QString sub = QString::fromUtf8(r.text);
    const int at = int(box.Text().indexOf(sub));
    ASSERT_GE(at, 0) << r.text;
    for (int k = at; k < at + sub.size(); ++k) {
        const QTextCharFormat f = box.charFormatAt(k);
        const QString where = html + " at '" + sub + "' +" + QString::number(k - at);
        EXPECT_EQ(f.fontWeight() == QFont::Bold, r.bold) << where.toStdString();
        EXPECT_EQ(f.fontItalic(), r.italic) << where.toStdString();
        EXPECT_EQ(f.fontUnderline(), r.underline) << where.toStdString();
        if (r.colour)
            EXPECT_EQ(f.foreground().color(), *r.colour) << where.toStdString();
        else
            EXPECT_EQ(f.foreground().style(), Qt::NoBrush) << where.toStdString();
    }
}

// As the detail page fills its box: the weight set before the content is
// dropped carries over to the new text.
void format(RichTextBox& box, const QString& html) {
    box.SetSelStart(0);
    box.SetSelLength(2000);
    box.SetSelBold(false);
    box.ClearTextRTF();
    box.SetText(html2rtb_a(html));
    html2rtb_b(html, box);
}

TEST(Html2RtbB, RunsAreFormattedAsTheTagsSay) {
    const QColor black(0, 0, 0), red(255, 0, 0), blue(0, 0, 255);
    const struct {
        const char* html;
        std::vector<Expected_Run> runs;
    } cases[] = {
        // Bold switched on at position 0.
        {"<b>bold</b> rest", {{"bold", true, false, false, black}, {" rest"}}},
        // The "font color=" tag applies the underlined run before it.
        {"a<u>b<font color=red>c</font>d</u>",
         {{"a"},
          {"b", false, false, true, black},
          {"c", false, false, true, red},
          {"d", false, false, true, black}}},
        // Opening "i" applies nothing, so "bold " keeps the box's format.
        {"Name<b>bold <i>both</i></b>", {{"Name"}, {"bold "}, {"both", true, true, false, black}}},
        {"x<font color=#ff8000>o</font>",
         {{"x", false, false, false, black}, {"o", false, false, false, QColor(255, 128, 0)}}},
        {"x<a href=y>link</a>",
         {{"x", false, false, false, black}, {"link", false, false, true, blue}}},
        // Closing a font tag with nothing in it applies nothing.
        {"<font color=red></font>z<i>w</i>", {{"z"}, {"w", false, true, false, black}}},
        // A paragraph applies the run before it (with its line breaks).
        {"<i>p<p>q</i>", {{"p", false, true, false, black}, {"q", false, true, false, black}}},
        // Colours nest one level: the saved colour comes back at the close.
        {"<font color=red>r<font color=blue>b</font>s</font>",
         {{"r", false, false, false, red},
          {"b", false, false, false, blue},
          {"s", false, false, false, red}}},
    };
    RichTextBox box;
    for (const auto& c : cases) {
        const QString html = QString::fromUtf8(c.html);
        format(box, html);
        for (const Expected_Run& r : c.runs) expectRun(box, html, r);
    }
}

TEST(Html2RtbB, ParagraphFormats) {
    RichTextBox box;
    auto px = [](int twips) { return double(twips) / kTwipsPerPixel; };

    format(box, QStringLiteral("<center>mid</center>after<br>next"));
    EXPECT_EQ(box.blockFormatAt(0).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(box.blockFormatAt(int(box.Text().indexOf("next"))).alignment() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);

    format(box, QStringLiteral("<li>one</li><br><li>two</li><br>three"));
    const int two = int(box.Text().indexOf("two"));
    EXPECT_TRUE(box.bulletAt(0));
    EXPECT_TRUE(box.bulletAt(two));
    EXPECT_FALSE(box.bulletAt(int(box.Text().indexOf("three"))));
    EXPECT_EQ(box.document()->findBlock(0).textList(),
              box.document()->findBlock(box.toDocumentPosition(two)).textList());
    EXPECT_DOUBLE_EQ(box.blockFormatAt(two).leftMargin(), px(100));
    EXPECT_DOUBLE_EQ(box.blockFormatAt(two).textIndent(), -px(100));

    format(box, QStringLiteral("<indent>in</indent><br>out"));
    EXPECT_DOUBLE_EQ(box.blockFormatAt(0).leftMargin(), px(200));
    EXPECT_DOUBLE_EQ(box.blockFormatAt(int(box.Text().indexOf("out"))).leftMargin(), 0.0);
}

TEST(Html2RtbB, LeavesTheDetailPageCaretAtTheStart) {
    RichTextBox main, other;
    main.SetText(QStringLiteral("some text"));
    main.SetSelStart(4);
    Set_Main_RichTextBox(&main);
    format(other, QStringLiteral("a<b>b</b>"));
    Set_Main_RichTextBox(nullptr);
    EXPECT_EQ(main.SelStart(), 0);
}

} // namespace
