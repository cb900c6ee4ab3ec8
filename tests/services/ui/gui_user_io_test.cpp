#include "services/ui/frm_msg_box.h"
#include "services/ui/gui_user_io.h"
#include "services/ui/progress_frame.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qvn;

namespace {

// Installs a GuiUserIo with a progress frame for one test.
struct GuiFixture : ::testing::Test {
    QWidget window;
    ProgressFrame* frame = new ProgressFrame(&window);
    GuiUserIo io;
    void SetUp() override {
        io.setMainWindow(&window);
        io.setProgressFrame(frame);
        window.show();
        setUserIo(&io);
    }
    void TearDown() override { setUserIo(nullptr); }
    QString bar() const { return frame->Text1->text(); }
};

} // namespace

TEST(ProgressFigures, PercentAndCellsRoundHalvesToEven) {
    struct Case {
        long k, n;
        int percent, cells;
    } cases[] = {
        {1, 3, 33, 4}, {2, 3, 67, 8}, {3, 3, 100, 11}, {1, 8, 12, 2}, // 12.5 -> 12, 1.25 -> 1
        {3, 8, 38, 5},                                                // 37.5 -> 38, 3.75 -> 4
        {5, 8, 62, 7},                                                // 62.5 -> 62, 6.25 -> 6
        {1, 4, 25, 3},                                                // 2.5 -> 2
        {3, 4, 75, 9},                                                // 7.5 -> 8
        {0, 5, 0, 1},
    };
    for (const Case& c : cases) {
        const ProgressFigures f = progressFigures(c.k, c.n);
        EXPECT_EQ(f.percent, c.percent) << c.k << "/" << c.n;
        EXPECT_EQ(f.cells, c.cells) << c.k << "/" << c.n;
    }
}

TEST_F(GuiFixture, ProgressFrameFollowsTheProtocol) {
    EXPECT_FALSE(frame->isVisible());
    io.setCancelRequested(true); // a stale request from an earlier operation
    io.progressStart(true);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(io.cancelRequested());
    EXPECT_TRUE(io.busy());
    EXPECT_EQ(frame->Label8->text(), QString("0%"));
    EXPECT_EQ(bar(), QString());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    io.progressStep(1, 3);
    EXPECT_EQ(frame->Label8->text(), QString("33%"));
    EXPECT_EQ(bar(), QString(4, ProgressFrame::kSquare));
    io.progressStep(1, 8);
    EXPECT_EQ(frame->Label8->text(), QString("12%"));
    EXPECT_EQ(bar(), QString(2, ProgressFrame::kSquare));

    frame->Command21->click();
    EXPECT_TRUE(io.cancelRequested());

    io.progressEnd();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(io.busy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The flag keeps its value until the next cancellable operation starts.
    EXPECT_TRUE(io.cancelRequested());
}

TEST_F(GuiFixture, CancelDuringANonCancellableOperationIsForgottenByTheNext) {
    io.progressStart(false);
    frame->Command21->click();
    EXPECT_TRUE(io.cancelRequested());
    io.progressEnd();
    io.progressStart(true);
    EXPECT_FALSE(io.cancelRequested());
    io.progressEnd();
    // An unmatched end does not unbalance the busy count.
    io.progressEnd();
    EXPECT_FALSE(io.busy());
    io.enterBusy();
    EXPECT_TRUE(io.busy());
    io.leaveBusy();
    EXPECT_FALSE(io.busy());
}

TEST_F(GuiFixture, QuestionUsesTheProgramsBoxAndMessageTheStandardOne) {
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<frmMsgBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), MsgBox_Program_Title());
        EXPECT_TRUE(box->chkDontAsk->isVisibleTo(box));
        box->chkDontAsk->setChecked(true);
        box->btnAction[2]->click();
    });
    EXPECT_EQ(userIo().question("Replace?", QString(), MsgIcon::Question, 1, true,
                                {"Cancel", "No", "Yes"}),
              -3);

    // Escape answers with the button the question names for it.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<frmMsgBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        QTimer::singleShot(0, box, [box] {
            if (box->isVisible()) box->done(QDialog::Rejected);
        });
    });
    EXPECT_EQ(
        userIo().question("Overwrite?", QString(), MsgIcon::Question, 2, false, {"Yes", "No"}, 2),
        2);

    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), MsgBox_Program_Title());
        EXPECT_EQ(box->text(), QString("Line 1\nLine 2"));
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    userIo().message("Line 1\r\nLine 2");
}

// A long text (a log) would run a message box off the screen: it scrolls in a box of its own.
TEST_F(GuiFixture, LongMessagesScroll) {
    QStringList lines;
    for (int k = 1; k <= 200; ++k) lines << QStringLiteral("POI %1: no result").arg(k);
    QString name, title, shown;
    bool scrolls = false;
    int height = 0;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        name = box->objectName();
        title = box->windowTitle();
        height = box->height();
        if (auto* text = box->findChild<QPlainTextEdit*>(QStringLiteral("Long_Text"))) {
            shown = text->toPlainText();
            scrolls = text->isReadOnly() && text->verticalScrollBar()->maximum() > 0;
        }
        box->close();
    });
    userIo().message(lines.join("\r\n"), "Log");
    EXPECT_EQ(name, QString("Long_Text_Box"));
    EXPECT_EQ(title, QString("Log"));
    EXPECT_EQ(shown, lines.join("\n"));
    EXPECT_TRUE(scrolls);
    EXPECT_LE(height, 700);

    // A short text stays in the standard box.
    bool standard = false;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        standard = qobject_cast<QMessageBox*>(box) != nullptr;
        if (box) box->close();
    });
    userIo().message(lines.mid(0, Long_Message_Lines - 1).join("\r\n"));
    EXPECT_TRUE(standard);
}
