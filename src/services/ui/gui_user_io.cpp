#include "services/ui/gui_user_io.h"

#include "services/ui/frm_msg_box.h"
#include "services/ui/progress_frame.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qvn {

GuiUserIo::~GuiUserIo() {
    if (waitCursor_) QApplication::restoreOverrideCursor();
}

void GuiUserIo::setProgressFrame(ProgressFrame* f) {
    frame_ = f;
}

namespace {

// A message box grows with its text and would run off the screen: a long
// text (a log) is shown in a box that scrolls instead.
bool isLongText(const QString& body) {
    return body.count(QLatin1Char('\n')) >= Long_Message_Lines || body.size() > 4000;
}

void showLongText(QWidget* owner, const QString& title, const QString& body) {
    QDialog box(owner);
    box.setObjectName(QStringLiteral("Long_Text_Box"));
    box.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&box);
    auto* text = new QPlainTextEdit(body, &box);
    text->setObjectName(QStringLiteral("Long_Text"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    box.resize(600, 420);
    box.exec();
}

} // namespace

QWidget* GuiUserIo::owner() const {
    if (QWidget* active = QApplication::activeWindow()) return active;
    return main_.data();
}

void GuiUserIo::message(const QString& text, const QString& title, MsgIcon icon) {
    QString body = text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (isLongText(body)) {
        const bool restore = waitCursor_;
        if (restore) QApplication::setOverrideCursor(Qt::ArrowCursor);
        showLongText(owner(), title.isEmpty() ? MsgBox_Program_Title() : title, body);
        if (restore) QApplication::restoreOverrideCursor();
        return;
    }
    QMessageBox box(owner());
    box.setWindowTitle(title.isEmpty() ? MsgBox_Program_Title() : title);
    box.setText(body);
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case MsgIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    // The wait cursor of a running operation must not hide the box's pointer.
    const bool restore = waitCursor_;
    if (restore) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (restore) QApplication::restoreOverrideCursor();
}

int GuiUserIo::question(const QString& prompt, const QString& title, MsgIcon icon,
                        int defaultButton, bool showApplyAll, const QStringList& captions,
                        int escapeButton) {
    const bool restore = waitCursor_;
    if (restore) QApplication::setOverrideCursor(Qt::ArrowCursor);
    int def = defaultButton;
    const long r =
        MsgCstm(prompt, title, int(icon), def, showApplyAll, captions, owner(), escapeButton);
    if (restore) QApplication::restoreOverrideCursor();
    return int(r);
}

void GuiUserIo::progressStart(bool cancellable) {
    ++progressDepth_;
    enterBusy();
    if (cancellable) setCancelRequested(false);
    if (frame_) frame_->Progress_Start();
    pumpEvents();
}

void GuiUserIo::progressStep(long k, long n) {
    if (frame_) frame_->Progress_Step(k, n);
    pumpEvents();
}

void GuiUserIo::progressEnd() {
    if (progressDepth_ == 0) return;
    --progressDepth_;
    // A nested operation's end leaves the outer one's frame up.
    if (progressDepth_ == 0 && frame_) frame_->Progress_End();
    leaveBusy();
}

UserIo::Operation_Mark GuiUserIo::operationMark() const {
    Operation_Mark mark = UserIo::operationMark();
    mark.progress = progressDepth_;
    return mark;
}

void GuiUserIo::unwindTo(const Operation_Mark& mark) {
    while (progressDepth_ > mark.progress) progressEnd();
    UserIo::unwindTo(mark);
}

void GuiUserIo::pumpEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void GuiUserIo::busyChanged(bool busy) {
    if (busy && !waitCursor_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waitCursor_ = true;
    } else if (!busy && waitCursor_) {
        QApplication::restoreOverrideCursor();
        waitCursor_ = false;
    }
}

} // namespace qvn
