#pragma once

// The user-interaction seam answered with windows: notices in the standard
// message box, questions in the program's own box (frmMsgBox), progress in the
// main window's progress frame, and the wait cursor while a long operation runs.

#include "services/user_io.h"

#include <QPointer>
#include <QWidget>

namespace qvn {

class ProgressFrame;

// Messages with at least this many lines (or very long ones) are shown in a
// box that scrolls, since a message box would not fit them on the screen.
constexpr int Long_Message_Lines = 25;

class GuiUserIo : public UserIo {
public:
    GuiUserIo() = default;
    ~GuiUserIo() override;

    // The window that owns the boxes (the active window when unset).
    void setMainWindow(QWidget* w) { main_ = w; }
    // The frame that shows progress (none: progress shows only the wait cursor).
    void setProgressFrame(ProgressFrame* f);

    void message(const QString& text, const QString& title, MsgIcon icon) override;
    int question(const QString& prompt, const QString& title, MsgIcon icon, int defaultButton,
                 bool showApplyAll, const QStringList& captions, int escapeButton = 0) override;
    void progressStart(bool cancellable) override;
    void progressStep(long k, long n) override;
    void progressEnd() override;
    void pumpEvents() override;
    Operation_Mark operationMark() const override;
    void unwindTo(const Operation_Mark& mark) override;

protected:
    void busyChanged(bool busy) override;

private:
    QWidget* owner() const;

    QPointer<QWidget> main_;
    QPointer<ProgressFrame> frame_;
    int progressDepth_ = 0;
    bool waitCursor_ = false;
};

} // namespace qvn
