#include "web/ui/rich_text_box.h"

#include <QTextBlock>
#include <gtest/gtest.h>

using namespace qvn;

namespace {

// Callers count a line break as CR LF (two characters); the document holds one.
TEST(RichTextBox, CallerPositionsCountCrLfAsTwo) {
    RichTextBox box;
    const QString text = QStringLiteral("ab\r\ncd\r\nef");
    box.SetText(text);
    EXPECT_EQ(box.Text(), text);
    EXPECT_EQ(box.document()->toPlainText(), QStringLiteral("ab\ncd\nef"));

    const struct {
        int caller, document;
    } map[] = {{0, 0}, {2, 2}, {4, 3}, {6, 5}, {8, 6}, {10, 8}};
    for (const auto& m : map) {
        EXPECT_EQ(box.toDocumentPosition(m.caller), m.document) << m.caller;
        EXPECT_EQ(box.toCallerPosition(m.document), m.caller) << m.document;
    }

    // "cd" found by the caller at 4 selects "cd" in the document.
    box.SetSelStart(4);
    box.SetSelLength(2);
    EXPECT_EQ(box.textCursor().selectedText(), QStringLiteral("cd"));
    EXPECT_EQ(box.SelStart(), 4);
    EXPECT_EQ(box.SelLength(), 2);
    EXPECT_EQ(box.SelText(), QStringLiteral("cd"));
    box.SetSelBold(true);
    for (int k : {0, 1, 8, 9}) EXPECT_NE(box.charFormatAt(k).fontWeight(), QFont::Bold) << k;
    for (int k : {4, 5}) EXPECT_EQ(box.charFormatAt(k).fontWeight(), QFont::Bold) << k;

    // A selection across a break: its two characters are one in the document.
    box.SetSelStart(1);
    box.SetSelLength(4);
    EXPECT_EQ(box.SelText(), QStringLiteral("b\r\nc"));
    EXPECT_EQ(box.textCursor().selectedText().size(), 3);

    // Lone LF and CR are one character for the caller too; lengths are clamped.
    box.SetText(QStringLiteral("a\nb\rc"));
    EXPECT_EQ(box.toDocumentPosition(4), 4);
    box.SetSelStart(2);
    box.SetSelLength(100);
    EXPECT_EQ(box.SelText(), QStringLiteral("b\rc"));
}

TEST(RichTextBox, HighlightMarksTheSelectionAndKeepsItsStart) {
    RichTextBox box;
    const QString text = QStringLiteral("Cafe\r\nOpen daily\r\nopen late");
    box.SetText(text);
    const int at = int(text.toLower().indexOf("daily")); // found the way the search does
    box.SetSelStart(at);
    box.SetSelLength(5);
    RTF_Highlight(box, 0xFF00FF); // RGB(255, 0, 255)
    EXPECT_EQ(box.Text(), text);
    EXPECT_EQ(box.SelStart(), at);
    for (int k = 0; k < text.size(); ++k) {
        if (text[k] == u'\r' || text[k] == u'\n') continue;
        const QTextCharFormat f = box.charFormatAt(k);
        if (k >= at && k < at + 5)
            EXPECT_EQ(f.background().color(), QColor(255, 0, 255)) << k;
        else
            EXPECT_EQ(f.background().style(), Qt::NoBrush) << k;
    }
}

TEST(RichTextBox, NewTextTakesTheSizeAndWeightSetLast) {
    RichTextBox box;
    box.SetText(QStringLiteral("old"));
    box.SetSelStart(0);
    box.SetSelLength(2000);
    box.SetSelFontSize(9);
    box.SetSelBold(false);
    box.SetSelColor(0x0000FF);
    box.ClearTextRTF();
    EXPECT_EQ(box.Text(), QString());
    box.SetText(QStringLiteral("new\r\ntext"));
    for (int k : {0, 5, 8}) {
        const QTextCharFormat f = box.charFormatAt(k);
        EXPECT_DOUBLE_EQ(f.fontPointSize(), 9.0) << k;
        EXPECT_NE(f.fontWeight(), QFont::Bold) << k;
        EXPECT_EQ(f.foreground().style(), Qt::NoBrush) << k; // the colour is dropped
    }
    box.SetSelStart(0);
    box.SetSelLength(3);
    box.SetSelFontSize(12);
    EXPECT_DOUBLE_EQ(box.charFormatAt(2).fontPointSize(), 12.0);
    EXPECT_DOUBLE_EQ(box.charFormatAt(5).fontPointSize(), 9.0);
}

} // namespace
