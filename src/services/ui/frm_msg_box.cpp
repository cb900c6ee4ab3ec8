#include "services/ui/frm_msg_box.h"

#include "services/user_io.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace qvn {

namespace {

// The window's fixed places and sizes, in twips.
constexpr double kLabelTop = 240;
constexpr double kLabelLeftIcon = 780;
constexpr double kLabelLeftPlain = 180;
constexpr double kMinWindowWidth = 3330;
constexpr double kMaxWindowWidth = 12000;
constexpr double kButtonLeft = 345;
constexpr double kButtonHeight = 375;
constexpr double kGap = 120;
constexpr double kCheckLeft = 360;
constexpr double kCheckWidth = 2175;
constexpr double kCheckHeight = 195;
constexpr double kBottomMargin = 630;

// The layout rules count the window's outer size. The frame of a fixed dialog
// (3-pixel borders and a 23-pixel title bar) is taken off to get the client
// area that Qt sizes.
constexpr double kFrameWidth = 90;
constexpr double kFrameHeight = 435;

double roundTwips(double v) {
    return std::nearbyint(v);
}

QString displayText(const QString& prompt) {
    QString t = prompt;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

} // namespace

QString MsgBox_Program_Title() {
    return QStringLiteral("Quorvin");
}

frmMsgBox::frmMsgBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmMsgBox"));
    setModal(true);
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    setWindowIcon(QIcon(blank));

    auto* first = new QPushButton(this);
    first->setObjectName(QStringLiteral("btnAction_0"));
    btnAction.append(first);
    // The label shares the buttons' font so every width is measured alike.
    setFont(first->font());

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setFont(first->font());
    lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelTw = {720, kLabelTop, 0, 0};

    chkDontAsk = new QCheckBox(QStringLiteral("Apply to entire file"), this);
    chkDontAsk->setObjectName(QStringLiteral("chkDontAsk"));
    chkDontAsk->hide();
    checkTw = {kCheckLeft, 0, kCheckWidth, kCheckHeight};

    first->installEventFilter(this);
    chkDontAsk->installEventFilter(this);
    connect(first, &QPushButton::clicked, this, [this] { btnAction_Click(0); });
}

double frmMsgBox::Screen_Width() const {
    if (screenOverride_ > 0) return screenOverride_;
    QScreen* s = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!s) return 15360; // 1024 pixels
    return s->geometry().width() * 1440.0 / s->logicalDotsPerInchX();
}

int frmMsgBox::Twips_To_Pixels(double twips) const {
    return int(std::lround(twips * logicalDpiX() / 1440.0));
}

double frmMsgBox::Text_Width(const QString& text) const {
    QFontMetricsF fm(btnAction.first()->font());
    double w = 0;
    for (const QString& line : displayText(text).split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return std::ceil(w) * 1440.0 / logicalDpiX();
}

double frmMsgBox::Text_Height(const QString& text) const {
    QFontMetricsF fm(btnAction.first()->font());
    const auto lines = displayText(text).split(QLatin1Char('\n')).size();
    return std::ceil(fm.lineSpacing() * double(lines)) * 1440.0 / logicalDpiX();
}

int frmMsgBox::Accelerator_Code(const QString& caption) {
    int i = 0;
    while (i < caption.size() && caption.at(i) == QLatin1Char(' ')) ++i;
    if (i >= caption.size()) return 0;
    return int(caption.at(i).toUpper().unicode());
}

void frmMsgBox::MsgBox_Set_Title(const QString& title) {
    setWindowTitle(title.isEmpty() ? MsgBox_Program_Title() : title);
}

void frmMsgBox::MsgBox_Set_Icon(int icon) {
    iconShown = icon;
    // The system has one beep; exclamation, information and critical sound it.
    if (icon >= 1 && icon <= 3) QApplication::beep();
    update();
}

void frmMsgBox::MsgBox_Set_Text(const QString& prompt, int icon) {
    const double S = Screen_Width();
    lblMsg->setText(displayText(prompt));
    labelTw.width = Text_Width(prompt);
    labelTw.left = icon != 0 ? kLabelLeftIcon : kLabelLeftPlain;
    windowWidthTw = labelTw.width + labelTw.left + 240;
    if (windowWidthTw < kMinWindowWidth) windowWidthTw = kMinWindowWidth;
    labelTw.height = Text_Height(prompt);
    labelWraps = 0.75 * S < labelTw.width + labelTw.left + 240;
    if (labelWraps) {
        labelTw.width = 0.6 * S - (labelTw.left + 120);
        windowWidthTw = S;
    }
    if (windowWidthTw > kMaxWindowWidth) windowWidthTw = kMaxWindowWidth;
    // On a screen wider than 16000 twips a text can be wider than the capped
    // window without reaching three quarters of the screen, and on one wider
    // than 20000 the wrap width itself runs past it; either way the question
    // would be cut off, so the text wraps inside the window.
    const double room = windowWidthTw - labelTw.left - 240;
    if (labelTw.width > room) {
        labelTw.width = room;
        labelWraps = true;
    }
    if (labelWraps) {
        lblMsg->setWordWrap(true);
        const int px = Twips_To_Pixels(labelTw.width);
        labelTw.height = lblMsg->heightForWidth(px) * 1440.0 / logicalDpiX();
    } else {
        lblMsg->setWordWrap(false);
    }
    labelTw.top = kLabelTop;
}

void frmMsgBox::MsgBox_Layout_Buttons(const QStringList& captions, int icon) {
    const double S = Screen_Width();
    double T = roundTwips(2 * labelTw.top + labelTw.height);
    if (icon != 0 && T < 900) T = 900;

    const double W = windowWidthTw;
    double M;
    if (S / 4 > W)
        M = S / 4;
    else if (S / 2 > W)
        M = S / 2;
    else
        M = 0.75 * S;
    M = roundTwips(M);

    struct Row {
        double width = 0;
        int count = 0;
        int first = 0;
    };
    QList<Row> rows{Row{}};
    buttonTw.clear();
    acceleratorCodes.clear();
    const QStringList caps = captions.isEmpty() ? QStringList{QString()} : captions;
    for (int i = 0; i < caps.size(); ++i) {
        acceleratorCodes.append(Accelerator_Code(caps.at(i)));
        Twips b;
        if (i == 0) {
            b.left = kButtonLeft;
            b.top = T;
        } else {
            auto* copy = new QPushButton(this);
            copy->setObjectName(QStringLiteral("btnAction_%1").arg(i));
            copy->installEventFilter(this);
            connect(copy, &QPushButton::clicked, this, [this, i] { btnAction_Click(i); });
            btnAction.append(copy);
            const Twips& prev = buttonTw.last();
            b.top = prev.top;
            b.left = prev.left + prev.width + kGap;
        }
        b.height = kButtonHeight;
        b.width = Text_Width(QStringLiteral("WW") + caps.at(i));
        btnAction.at(i)->setText(caps.at(i));
        btnAction.at(i)->show();
        if (i > 0 && b.left + b.width + kGap > M) {
            const Twips& prev = buttonTw.last();
            b.left = kButtonLeft;
            b.top = prev.top + prev.height + kGap;
            rows.append(Row{0, 0, i});
        }
        rows.last().width = roundTwips(rows.last().width + b.width + kGap);
        rows.last().count += 1;
        buttonTw.append(b);
    }

    double furthest = 0;
    for (const Twips& b : buttonTw) furthest = std::max(furthest, b.left + b.width);
    if (furthest + kButtonLeft > windowWidthTw) windowWidthTw = roundTwips(furthest + kButtonLeft);

    for (const Row& r : rows) {
        for (int k = 0; k < r.count; ++k) {
            Twips& b = buttonTw[r.first + k];
            if (k == 0) {
                b.left = roundTwips((windowWidthTw - (r.width - kGap)) / 2 - 30);
            } else {
                const Twips& prev = buttonTw.at(r.first + k - 1);
                b.left = prev.left + prev.width + kGap;
            }
        }
    }
}

void frmMsgBox::MsgBox_Show_Check(bool show) {
    const Twips& last = buttonTw.last();
    if (show) {
        chkDontAsk->setChecked(false);
        checkTw.top = last.top + last.height + kGap;
        chkDontAsk->show();
        windowHeightTw = checkTw.top + checkTw.height + kBottomMargin;
    } else {
        chkDontAsk->hide();
        windowHeightTw = last.top + last.height + kBottomMargin;
    }
    applyGeometry();
}

void frmMsgBox::MsgBox_Set_Default(int& defaultButton) {
    const int n = int(btnAction.size());
    if (defaultButton > n) defaultButton = n;
    if (defaultButton < 1) defaultButton = 1;
    QPushButton* def = btnAction.at(defaultButton - 1);
    QWidget* prev = def;
    for (int i = 0; i < n; ++i) {
        if (i == defaultButton - 1) continue;
        setTabOrder(prev, btnAction.at(i));
        prev = btnAction.at(i);
    }
    setTabOrder(prev, chkDontAsk);
    def->setFocus(Qt::OtherFocusReason);
}

void frmMsgBox::applyGeometry() {
    auto place = [this](QWidget* w, const Twips& t) {
        w->setGeometry(Twips_To_Pixels(t.left), Twips_To_Pixels(t.top), Twips_To_Pixels(t.width),
                       Twips_To_Pixels(t.height));
    };
    // The label gets whole pixels up so that no line is clipped by rounding.
    const double dpi = logicalDpiX();
    lblMsg->setGeometry(Twips_To_Pixels(labelTw.left), Twips_To_Pixels(labelTw.top),
                        int(std::ceil(labelTw.width * dpi / 1440.0 - 1e-6)),
                        int(std::ceil(labelTw.height * dpi / 1440.0 - 1e-6)));
    for (int i = 0; i < buttonTw.size(); ++i) place(btnAction.at(i), buttonTw.at(i));
    if (chkDontAsk->isVisibleTo(this)) place(chkDontAsk, checkTw);
    setFixedSize(Twips_To_Pixels(windowWidthTw - kFrameWidth),
                 Twips_To_Pixels(windowHeightTw - kFrameHeight));
}

void frmMsgBox::Prepare(const QString& prompt, const QString& title, int icon, int& defaultButton,
                        bool showCheck, const QStringList& captions) {
    pressedButton_ = 0;
    checkFlag_ = false;
    MsgBox_Set_Title(title);
    MsgBox_Set_Icon(icon);
    MsgBox_Set_Text(prompt, icon);
    MsgBox_Layout_Buttons(captions, icon);
    MsgBox_Show_Check(showCheck);
    MsgBox_Set_Default(defaultButton);
}

long frmMsgBox::MsgCstm(const QString& prompt, const QString& title, int icon, int& defaultButton,
                        bool showCheck, const QStringList& captions) {
    Prepare(prompt, title, icon, defaultButton, showCheck, captions);
    exec();
    return Result();
}

long frmMsgBox::Result() const {
    return checkFlag_ ? -pressedButton_ : pressedButton_;
}

void frmMsgBox::btnAction_Click(int index) {
    pressedButton_ = index + 1;
    checkFlag_ = chkDontAsk->checkState() != Qt::Unchecked;
    accept();
}

bool frmMsgBox::Form_KeyDown(int keyCode, Qt::KeyboardModifiers shift) {
    // Keys of the numeric keypad have codes of their own and press nothing.
    if (shift & Qt::KeypadModifier) return false;
    for (int i = 0; i < acceleratorCodes.size(); ++i) {
        if (acceleratorCodes.at(i) != 0 && acceleratorCodes.at(i) == keyCode) {
            btnAction_Click(i);
            return true;
        }
    }
    return false;
}

bool frmMsgBox::eventFilter(QObject* watched, QEvent* event) {
    // The window sees every key before the focused control does.
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (Form_KeyDown(ke->key(), ke->modifiers())) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmMsgBox::keyPressEvent(QKeyEvent* event) {
    if (Form_KeyDown(event->key(), event->modifiers())) return;
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (const int button = Escape_Button(); button >= 1) btnAction_Click(button - 1);
        return;
    }
    QDialog::keyPressEvent(event);
}

int frmMsgBox::Escape_Button() const {
    QStringList captions;
    for (const QPushButton* b : btnAction) captions << b->text();
    return Escape_Button_Of(captions, escapeButton_);
}

void frmMsgBox::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QStyle::StandardPixmap which;
    switch (iconShown) {
    case 1:
        which = QStyle::SP_MessageBoxWarning;
        break;
    case 2:
        which = QStyle::SP_MessageBoxInformation;
        break;
    case 3:
        which = QStyle::SP_MessageBoxCritical;
        break;
    case 4:
        which = QStyle::SP_MessageBoxQuestion;
        break;
    default:
        return;
    }
    QPainter p(this);
    p.drawPixmap(9, 10, style()->standardIcon(which, nullptr, this).pixmap(32, 32));
}

long MsgCstm(const QString& prompt, const QString& title, int icon, int& defaultButton,
             bool showCheck, const QStringList& captions, QWidget* owner, int escapeButton) {
    if (!owner) owner = QApplication::activeWindow();
    frmMsgBox box(owner);
    box.Set_Escape_Button(escapeButton);
    return box.MsgCstm(prompt, title, icon, defaultButton, showCheck, captions);
}

long Msg(const QString& prompt, int buttons, const QString& title, int icon, int defaultButton,
         bool showCheck, QWidget* owner) {
    QString set;
    switch (buttons) {
    case 1:
        set = QStringLiteral("Ok|Cancel");
        break;
    case 2:
        set = QStringLiteral("Abort|Retry|Ignore");
        break;
    case 3:
        set = QStringLiteral("Yes|No|Cancel");
        break;
    case 4:
        set = QStringLiteral("Yes|No");
        break;
    case 5:
        set = QStringLiteral("Retry|Cancel");
        break;
    default:
        set = QStringLiteral("Ok");
        break;
    }
    const long r =
        MsgCstm(prompt, title, icon, defaultButton, showCheck, set.split(QLatin1Char('|')), owner);
    return r < 0 ? -r : r;
}

} // namespace qvn
