/*
 * Builds a separate About window that disables the main window while it is open and enables it
 * again in closeEvent, whichever way it is closed. The address label is plain text drawn to look
 * like a link. An event filter turns a left-button release on it into Label4_Click, which hands
 * the address to the platform launcher and tells the user only when nothing could be started.
 * Show_About sizes the window, centres it on the main window, keeps it above its owner and shows
 * it without waiting.
 */
#include "services/ui/about_form.h"

#include "platform/launcher.h"
#include "services/ui/owned_window.h"
#include "services/user_io.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace qvn {

About_Form::About_Form(QWidget* mainWindow, const QString& plainTitle)
    : QWidget(nullptr, Qt::Window), main_(mainWindow) {
    setObjectName(QStringLiteral("About_Form"));
    // close() also deletes the window, so the pointer Show_About returns must not be used after
    // the window closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Quorvin"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    label1_ = new QLabel(this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setTextFormat(Qt::PlainText);
    QFont big = label1_->font();
    big.setBold(true);
    // The title is 1.6 times the label's default size; a 9 pt font, for example, becomes 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    label1_->setFont(big);
    label1_->setAlignment(Qt::AlignCenter);
    label1_->setText(plainTitle);
    layout->addWidget(label1_);

    auto* label3 = new QLabel(QStringLiteral("Find latest version here:"), this);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setAlignment(Qt::AlignCenter);
    layout->addWidget(label3);

    // A label that reads as a link; the click is ours, not the label's, so the
    // address goes through the same launcher as every other link.
    label4_ = new QLabel(this);
    label4_->setObjectName(QStringLiteral("Label4"));
    label4_->setTextFormat(Qt::PlainText);
    label4_->setText(Maker_Web_Address);
    label4_->setAlignment(Qt::AlignCenter);
    QFont link = label4_->font();
    link.setUnderline(true);
    label4_->setFont(link);
    QPalette pal = label4_->palette();
    // The label's text takes the palette's link colour, and the underline and pointing cursor
    // complete the look of a link.
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Link));
    label4_->setPalette(pal);
    label4_->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so this window watches the label's mouse events itself.
    label4_->installEventFilter(this);
    layout->addWidget(label4_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("Command1"));
    close->setDefault(true);
    row->addWidget(close);
    row->addStretch(1);
    layout->addSpacing(6);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // Escape closes it, as it closes every other box of the program.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { Command1_Click(); });

    // This is undone only in closeEvent, so the main window stays disabled for as long as this
    // window lives.
    if (main_) main_->setEnabled(false);
}

void About_Form::Label4_Click() {
    const QString address = label4_->text();
    // The callback receives whether a program was started. Only a failure produces a message, and
    // the window stays open either way.
    platform::launcher().openUrl(address, [address](bool started) {
        if (!started)
            userIo().message(QStringLiteral("No program could be started to open ") + address +
                                 QLatin1Char('.'),
                             QString(), MsgIcon::Exclamation);
    });
}

void About_Form::Command1_Click() {
    close();
}

void About_Form::closeEvent(QCloseEvent* event) {
    // The Close button and the window's own Close box both give the main window back.
    if (main_) main_->setEnabled(true);
    event->accept();
}

bool About_Form::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label4_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label4_Click();
        // Returning true stops the label from handling the release itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

About_Form* Show_About(QWidget* mainWindow, const QString& plainTitle) {
    auto* about = new About_Form(mainWindow, plainTitle);
    // The window is laid out first so that the width and height used for centring are its real
    // ones.
    about->adjustSize();
    if (mainWindow) {
        const QRect r = mainWindow->frameGeometry();
        // For example, with the main window's centre at (500, 400) and a 300 by 200 window, the
        // window is moved to (350, 300).
        about->move(r.center() - QPoint(about->width() / 2, about->height() / 2));
    }
    Keep_Above_Owner(about, mainWindow);
    about->show();
    return about;
}

} // namespace qvn
