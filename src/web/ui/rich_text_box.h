#pragma once

// The rich text box of the detail page (and of the 4-column template
// preview): a read-only text view that takes its whole text at once and then
// formats runs of it by selecting them. Callers compute positions on their own
// copy of the text, in which a line break is CR LF (two characters); the box
// holds one character per line break, so every position is converted here.

#include <QTextEdit>

#include <cstdint>
#include <functional>
#include <vector>

namespace qvn {

class RichTextBox : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextBox(QWidget* parent = nullptr);

    // The whole text as the caller set it (line breaks as given, CR LF kept).
    QString Text() const { return text_; }
    // Replaces the whole text. It takes the box's font with the size and weight
    // last set on the selection; every other format is dropped.
    void SetText(const QString& text);
    // Drops the whole content and every format (the text becomes empty).
    void ClearTextRTF();

    // The selection, in caller positions (CR LF counts two).
    int SelStart() const;
    void SetSelStart(int pos); // the selection becomes empty, as a caret
    int SelLength() const;
    void SetSelLength(int length);
    QString SelText() const;

    // Formats of the selected text. Character formats act on the selected
    // characters; paragraph formats on every paragraph the selection touches
    // (the caret's paragraph when nothing is selected).
    void SetSelFontSize(double points);
    void SetSelBold(bool on);
    void SetSelItalic(bool on);
    void SetSelUnderline(bool on);
    void SetSelColor(std::uint32_t rgb); // red in the low byte
    void SetSelHighlight(std::uint32_t rgb);
    void SetSelBullet(bool on);
    void SetSelAlignment(int alignment); // 0 left, 1 right, 2 centre
    void SetSelIndent(int twips);        // left edge of the paragraphs
    void SetSelHangingIndent(int twips); // later lines further in than the first

    // Conversions between caller positions and positions in document().
    int toDocumentPosition(int callerPos) const;
    int toCallerPosition(int documentPos) const;

    // Read-back of what the box shows at a caller position (the character that
    // starts there), for checks.
    QTextCharFormat charFormatAt(int callerPos) const;
    QTextBlockFormat blockFormatAt(int callerPos) const;
    bool bulletAt(int callerPos) const;

private:
    QTextCursor selectionCursor() const;
    // Document positions of the paragraphs the selection touches.
    void forSelectedBlocks(const std::function<void(QTextBlock)>& fn);
    void mergeSelChar(const QTextCharFormat& f);
    void setBlockIndent(int property, int twips);

    QString text_;
    std::vector<int> pairBreaks_; // document positions of line breaks that are CR LF
    double caretSize_ = 0;        // 0: the box's font size
    bool caretBold_ = false;
};

// Marks the box's selection with a highlight in colour (an RGB number, red in
// the low byte); the text is unchanged and the selection start is kept.
void RTF_Highlight(RichTextBox& box, std::uint32_t colour);

// Formats the runs of an HTML-subset text in a box that already holds
// html2rtb_a of the same text.
void html2rtb_b(const QString& html, RichTextBox& box);

// The detail page's box (RichTextBox1): html2rtb_b leaves its caret at the
// start whichever box it formatted.
void Set_Main_RichTextBox(RichTextBox* box);

} // namespace qvn
