#include "web/ui/rich_text_box.h"

#include "web/detail_page.h"
#include "web/html_subset.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextList>

#include <algorithm>

namespace qvn {

namespace {

// Paragraph indents as set, in twips, kept with each paragraph so that setting
// one of them keeps the other.
constexpr int kIndentProperty = QTextFormat::UserProperty + 1;
// Both properties read as 0 on a block where they were never set, so setting one alone leaves the
// other at 0.
constexpr int kHangingProperty = QTextFormat::UserProperty + 2;

// Red sits in the low byte: 0x0000FF gives red, 0xFF0000 blue.
QColor fromRgb(std::uint32_t rgb) {
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// One static pointer shared by Set_Main_RichTextBox and html2rtb_b; as a QPointer it reads null
// once the box is destroyed.
QPointer<RichTextBox>& mainBox() {
    static QPointer<RichTextBox> box;
    return box;
}

} // namespace

RichTextBox::RichTextBox(QWidget* parent) : QTextEdit(parent) {
    // Undo is off, so the many format changes html2rtb_b makes build no undo history.
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
}

// ---- text and positions ----

void RichTextBox::SetText(const QString& text) {
    // text_ keeps the caller's text unchanged for Text, SelText and the clamping of positions;
    // only doc is converted.
    text_ = text;
    pairBreaks_.clear();
    QString doc;
    doc.reserve(text.size());
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        // A CR LF pair becomes one newline and its document position is recorded: for ab, CR LF,
        // cd the document holds ab, newline, cd and pairBreaks_ holds 2. Positions are pushed in
        // rising order, which the binary search in toCallerPosition needs.
        if (c == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') {
            pairBreaks_.push_back(int(doc.size()));
            doc += QLatin1Char('\n');
            ++k;
        } else if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator ||
                   c == QChar::ParagraphSeparator) {
            // A lone CR, lone LF or Unicode line or paragraph separator counts one character on
            // both sides, so it is not recorded.
            doc += QLatin1Char('\n');
        } else {
            doc += c;
        }
    }
    // The new text takes caretSize_ and caretBold_, the last values given to SetSelFontSize and
    // SetSelBold; italic, colours and paragraph formats are not carried over.
    document()->clear();
    QTextCharFormat base;
    base.setFont(font());
    if (caretSize_ > 0) base.setFontPointSize(caretSize_);
    base.setFontWeight(caretBold_ ? QFont::Bold : QFont::Normal);
    QTextCursor c(document());
    c.setBlockFormat(QTextBlockFormat());
    c.setBlockCharFormat(base);
    c.insertText(doc, base);
    c.setPosition(0);
    setTextCursor(c);
}

// pairBreaks_ is cleared with text_, or later conversions would shift positions by breaks no
// longer there.
void RichTextBox::ClearTextRTF() {
    text_.clear();
    pairBreaks_.clear();
    document()->clear();
}

int RichTextBox::toDocumentPosition(int callerPos) const {
    // Example with pairBreaks_ {2} (ab, CR LF, cd): caller 4, the c, gives 3; caller 3, between CR
    // and LF, gives 2; caller 2 gives 2. Positions past the text clamp to its length.
    callerPos = std::clamp(callerPos, 0, int(text_.size()));
    // Every CR LF pair that starts before the position counts one less; a
    // position between CR and LF maps to the start of that line break.
    int pos = callerPos;
    for (int k = 0; k < int(pairBreaks_.size()); ++k) {
        // The k earlier pairs each add one caller character, hence the + k.
        const int callerOfBreak = pairBreaks_[std::size_t(k)] + k; // its CR in caller terms
        if (callerOfBreak < callerPos)
            --pos;
        else
            break;
    }
    return pos;
}

int RichTextBox::toCallerPosition(int documentPos) const {
    // Adds one for each recorded pair strictly before documentPos: in the example document 3 gives
    // 4, and document 2, the break itself, gives 2, its CR.
    const auto before =
        std::lower_bound(pairBreaks_.begin(), pairBreaks_.end(), documentPos) - pairBreaks_.begin();
    return documentPos + int(before);
}

// ---- selection ----

QTextCursor RichTextBox::selectionCursor() const {
    return textCursor();
}

int RichTextBox::SelStart() const {
    return toCallerPosition(textCursor().selectionStart());
}

void RichTextBox::SetSelStart(int pos) {
    QTextCursor c = textCursor();
    c.setPosition(toDocumentPosition(pos));
    setTextCursor(c);
}

int RichTextBox::SelLength() const {
    const QTextCursor c = textCursor();
    // Converting both ends keeps a selected CR LF two characters long.
    return toCallerPosition(c.selectionEnd()) - toCallerPosition(c.selectionStart());
}

void RichTextBox::SetSelLength(int length) {
    QTextCursor c = textCursor();
    // Read back in caller positions, so a start set between CR and LF comes back as the position
    // of the CR.
    const int start = SelStart();
    // A negative length gives an empty selection, and the end clamps to the text: start 5, length
    // 10 on 12 characters selects 5 to 12.
    const int end = std::clamp(start + std::max(length, 0), start, int(text_.size()));
    c.setPosition(toDocumentPosition(start));
    c.setPosition(toDocumentPosition(end), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString RichTextBox::SelText() const {
    // Taken from text_, so a selected line break comes back as CR LF.
    return text_.mid(SelStart(), SelLength());
}

// ---- formats ----

void RichTextBox::mergeSelChar(const QTextCharFormat& f) {
    QTextCursor c = textCursor();
    c.mergeCharFormat(f);
    setTextCursor(c);
}

void RichTextBox::SetSelFontSize(double points) {
    // Kept in caretSize_ as well, so the next SetText uses this size.
    caretSize_ = points;
    QTextCharFormat f;
    f.setFontPointSize(points);
    mergeSelChar(f);
}

void RichTextBox::SetSelBold(bool on) {
    // Kept in caretBold_ as well, for the next SetText.
    caretBold_ = on;
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    mergeSelChar(f);
}

void RichTextBox::SetSelItalic(bool on) {
    QTextCharFormat f;
    f.setFontItalic(on);
    mergeSelChar(f);
}

void RichTextBox::SetSelUnderline(bool on) {
    QTextCharFormat f;
    f.setFontUnderline(on);
    mergeSelChar(f);
}

void RichTextBox::SetSelColor(std::uint32_t rgb) {
    QTextCharFormat f;
    f.setForeground(fromRgb(rgb));
    mergeSelChar(f);
}

void RichTextBox::SetSelHighlight(std::uint32_t rgb) {
    QTextCharFormat f;
    f.setBackground(fromRgb(rgb));
    mergeSelChar(f);
}

void RichTextBox::forSelectedBlocks(const std::function<void(QTextBlock)>& fn) {
    const QTextCursor c = textCursor();
    const int start = c.selectionStart();
    // A selection that ends right after a line break does not reach into the
    // next paragraph.
    const int last = c.hasSelection() ? c.selectionEnd() - 1 : start;
    // Example: selecting 0 to 3 of ab, newline, cd gives last 2, the break, which findBlock places
    // in the first block, so only that block is visited.
    QTextBlock b = document()->findBlock(start);
    const QTextBlock lastBlock = document()->findBlock(std::max(start, last));
    while (b.isValid()) {
        fn(b);
        if (b == lastBlock) break;
        b = b.next();
    }
}

void RichTextBox::SetSelBullet(bool on) {
    forSelectedBlocks([&](QTextBlock b) {
        QTextList* list = b.textList();
        // Paragraphs already in a list when turning on, or outside one when turning off, are left
        // as they are.
        if (on && !list) {
            // Joins the list of the paragraph above when there is one, so that
            // consecutive items form one list.
            QTextList* above = b.previous().isValid() ? b.previous().textList() : nullptr;
            if (above) {
                above->add(b);
            } else {
                QTextCursor c(b);
                QTextListFormat lf;
                lf.setStyle(QTextListFormat::ListDisc);
                c.createList(lf);
            }
        } else if (!on && list) {
            list->remove(b);
            QTextCursor c(b);
            QTextBlockFormat bf = b.blockFormat();
            bf.setIndent(0);
            c.setBlockFormat(bf);
        }
    });
}

void RichTextBox::SetSelAlignment(int alignment) {
    // Any value but 1 or 2 aligns left; mergeBlockFormat keeps each paragraph's other block
    // attributes.
    QTextBlockFormat f;
    f.setAlignment(alignment == 2   ? Qt::AlignHCenter
                   : alignment == 1 ? Qt::AlignRight
                                    : Qt::AlignLeft);
    forSelectedBlocks([&](QTextBlock b) {
        QTextCursor bc(b);
        bc.mergeBlockFormat(f);
    });
}

void RichTextBox::setBlockIndent(int property, int twips) {
    forSelectedBlocks([&](QTextBlock b) {
        QTextBlockFormat f = b.blockFormat();
        f.setProperty(property, twips);
        const int indent = f.intProperty(kIndentProperty);
        const int hanging = f.intProperty(kHangingProperty);
        // Twips to the document's pixels: later lines start at indent + hanging,
        // the first line hanging further out.
        f.setLeftMargin(double(indent + hanging) / kTwipsPerPixel);
        f.setTextIndent(-double(hanging) / kTwipsPerPixel);
        QTextCursor(b).setBlockFormat(f);
    });
}

void RichTextBox::SetSelIndent(int twips) {
    setBlockIndent(kIndentProperty, twips);
}

void RichTextBox::SetSelHangingIndent(int twips) {
    setBlockIndent(kHangingProperty, twips);
}

// ---- read-back ----

QTextCharFormat RichTextBox::charFormatAt(int callerPos) const {
    QTextCursor c(document());
    // QTextCursor::charFormat gives the format of the character before the cursor, hence the + 1;
    // the clamp to characterCount() - 1, the last cursor position, covers the end of the text.
    c.setPosition(std::min(toDocumentPosition(callerPos) + 1, document()->characterCount() - 1));
    return c.charFormat();
}

QTextBlockFormat RichTextBox::blockFormatAt(int callerPos) const {
    return document()->findBlock(toDocumentPosition(callerPos)).blockFormat();
}

bool RichTextBox::bulletAt(int callerPos) const {
    return document()->findBlock(toDocumentPosition(callerPos)).textList() != nullptr;
}

// ---- highlight and the HTML subset ----

void RTF_Highlight(RichTextBox& box, std::uint32_t colour) {
    // SetSelHighlight leaves the selection as it is; SetSelStart then collapses it to a caret at
    // its old start.
    const int start = box.SelStart();
    box.SetSelHighlight(colour);
    box.SetSelStart(start);
}

void Set_Main_RichTextBox(RichTextBox* box) {
    mainBox() = box;
}

void html2rtb_b(const QString& html, RichTextBox& box) {
    constexpr std::uint32_t kBlack = 0;
    constexpr std::uint32_t kBlue = 0xFF0000; // RGB(0, 0, 255)
    QString out;
    // One colour level is saved: a nested font colour goes back to the outer one on close, and
    // closing the outer font then goes back to black.
    std::uint32_t colour = kBlack, saved = kBlack;
    bool bold = false, italic = false, underline = false, bullet = false, centre = false;
    int indent = 0, listIndent = 0; // twips
    int runStart = 0;

    // Formats the run from runStart to the end of out with the current state.
    auto apply = [&](std::uint32_t runColour, bool runUnderline) {
        box.SetSelStart(runStart);
        box.SetSelLength(int(out.size()) - runStart);
        box.SetSelColor(runColour);
        box.SetSelBold(bold);
        box.SetSelItalic(italic);
        box.SetSelUnderline(runUnderline);
        box.SetSelBullet(bullet);
        box.SetSelIndent(indent);
        box.SetSelHangingIndent(listIndent);
        box.SetSelAlignment(centre ? 2 : 0);
    };
    auto applyState = [&] { apply(colour, underline); };
    auto mark = [&] { runStart = int(out.size()); };

    Scan_Html_Subset(html, [&](const QString& text, const QString& tag) {
        Append_Html_Step(out, text, tag);
        switch (Classify_Html_Tag(tag)) {
        case HtmlTag::Bold:
            // Opening tags only move runStart to the current end and switch the state on; the run
            // before them is not formatted here.
            mark(), bold = true;
            break;
        case HtmlTag::Italic:
            mark(), italic = true;
            break;
        case HtmlTag::Underline:
            mark(), underline = true;
            break;
        case HtmlTag::Center:
            mark(), centre = true;
            break;
        case HtmlTag::ListItem:
            // Each list item adds 100 twips of hanging indent and each indent 200 twips of left
            // indent; the closing tags take them off again, never below 0.
            mark(), bullet = true, listIndent += 100;
            break;
        case HtmlTag::Indent:
            mark(), indent += 200;
            break;
        case HtmlTag::Paragraph:
        case HtmlTag::FontSize:
        case HtmlTag::AHref:
            // These end the run with the current state and start a new one without changing the
            // state.
            applyState(), mark();
            break;
        case HtmlTag::FontColor:
            applyState();
            saved = colour;
            colour = Html_Font_Color(tag);
            mark();
            break;
        case HtmlTag::CloseA:
            // A link's text is shown blue and underlined whatever the current colour and underline
            // are.
            apply(kBlue, true), mark();
            break;
        case HtmlTag::CloseBold:
            applyState(), bold = false, mark();
            break;
        case HtmlTag::CloseItalic:
            applyState(), italic = false, mark();
            break;
        case HtmlTag::CloseUnderline:
            applyState(), underline = false, mark();
            break;
        case HtmlTag::CloseCenter:
            applyState(), centre = false, mark();
            break;
        case HtmlTag::CloseListItem:
            applyState();
            bullet = false;
            listIndent = std::max(0, listIndent - 100);
            mark();
            break;
        case HtmlTag::CloseIndent:
            applyState();
            indent = std::max(0, indent - 200);
            mark();
            break;
        case HtmlTag::CloseFont:
            // An empty run is skipped, so closing a font directly after another tag formats
            // nothing.
            if (int(out.size()) > runStart) applyState();
            colour = saved;
            saved = kBlack;
            mark();
            break;
        case HtmlTag::Other:
        case HtmlTag::Break:
        case HtmlTag::Rule:
        case HtmlTag::Ignored:
            break;
        }
    });
    // Runs whichever box was formatted, so the detail page's caret returns to the start; nothing
    // happens while no main box is set or after it is gone.
    if (RichTextBox* m = mainBox()) m->SetSelStart(0);
}

} // namespace qvn
