#pragma once

// For the window tests: a close of a window under a question or message that
// waits for its answer, as the desktop gives it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace qvn::test {

// Call from a timer started before the box opened, while the box waits. The
// box and then the windows named are minimized, as a desktop minimizes a
// window with its owners; form gets the focus and is closed through its
// window. The close must be refused and bring the box back in front, with
// box and form shown again. The box then ends with result, whatever failed,
// so that no test is left waiting on it.
inline void closeUnderWaitingBox(QWidget* form, const QList<QWidget*>& minimized, int result) {
    QPointer<QWidget> box = QApplication::activeModalWidget();
    ASSERT_TRUE(box);
    const auto answer = qScopeGuard([box, result] {
        if (box)
            QTimer::singleShot(0, box, [box, result] {
                if (box) static_cast<QDialog*>(box.data())->done(result);
            });
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    box->showMinimized();
    for (QWidget* w : minimized) w->showMinimized();
    form->activateWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }));
    // A second box asked under this one (the save prompt) is closed
    // unanswered, so that a close that goes on fails here, not waits.
    QTimer::singleShot(0, form, [box] {
        QWidget* other = QApplication::activeModalWidget();
        if (other && other != box) static_cast<QDialog*>(other)->done(QDialog::Rejected);
    });
    EXPECT_FALSE(form->windowHandle()->close());
    QApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), box->windowHandle());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(box->isMinimized());
    EXPECT_FALSE(form->isMinimized());
}

} // namespace qvn::test
