#include "services/ui/frm_msg_box.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace qvn;

namespace {

const QStringList kNoYes{QStringLiteral("No"), QStringLiteral("Yes")};
const QStringList kRecovery{QStringLiteral("Cancel"), QStringLiteral("    No    "),
                            QStringLiteral("    Yes    ")};

// Runs MsgCstm on a fresh box and lets `act` work on the box once it is up.
long ask(const QStringList& captions, bool showCheck, int& def,
         const std::function<void(frmMsgBox*)>& act, const QString& prompt = "Go on?") {
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<frmMsgBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Whatever the action does (a failed assertion included), never leave
        // a test hanging on an open box.
        struct Closer {
            frmMsgBox* box;
            ~Closer() {
                QTimer::singleShot(0, box, [b = box] {
                    if (b->isVisible()) b->done(QDialog::Rejected);
                });
            }
        } closer{box};
        act(box);
    });
    frmMsgBox box;
    return box.MsgCstm(prompt, QString(), 0, def, showCheck, captions);
}

long ask(const QStringList& captions, bool showCheck, const std::function<void(frmMsgBox*)>& act) {
    int def = 1;
    return ask(captions, showCheck, def, act);
}

} // namespace

TEST(MsgBox, ButtonIndexNegatedWhenTickedZeroWhenClosed) {
    EXPECT_EQ(ask(kNoYes, false, [](frmMsgBox* b) { b->btnAction[1]->click(); }), 2);
    EXPECT_EQ(ask(kNoYes, true,
                  [](frmMsgBox* b) {
                      b->chkDontAsk->setChecked(true);
                      b->btnAction[1]->click();
                  }),
              -2);
    // Shown but not ticked: plain index.
    EXPECT_EQ(ask(kNoYes, true, [](frmMsgBox* b) { b->btnAction[0]->click(); }), 1);
    // The window's Close command returns 0, also with the box ticked.
    EXPECT_EQ(ask(kNoYes, true,
                  [](frmMsgBox* b) {
                      b->chkDontAsk->setChecked(true);
                      b->close();
                  }),
              0);
}

// Escape presses the button the caller named; without one, "Cancel" where
// the box has it, and the only button of a box with one. A box with neither
// waits for a real answer.
TEST(MsgBox, EscapePressesTheButtonTheCallerNamed) {
    const struct {
        QStringList captions;
        int named;
        long pressed; // 0: Escape pressed nothing
    } cases[] = {
        {{"Yes", "No"}, 1, 1},
        {{"Yes", "No"}, 2, 2},
        {kRecovery, 0, 1},
        {{"Ignore", "Discard", "Cancel"}, 0, 3},
        {{"Cancel", "   OK   "}, 0, 1},
        {{"   OK   "}, 0, 1},
        {kNoYes, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.captions.join('|').toStdString());
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<frmMsgBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
            // Never leave the test hanging on a box that Escape did not close.
            QTimer::singleShot(0, box, [box] {
                if (box->isVisible()) box->done(QDialog::Rejected);
            });
        });
        int def = 2;
        EXPECT_EQ(MsgCstm("Go on?", QString(), 4, def, false, c.captions, nullptr, c.named),
                  c.pressed);
    }
}

TEST(MsgBox, AcceleratorsPressTheFirstMatchingCaption) {
    // Y presses the padded "    Yes    " (third button).
    EXPECT_EQ(ask(kRecovery, false,
                  [](frmMsgBox* b) {
                      QTest::keyClick(b->focusWidget() ? b->focusWidget() : b, Qt::Key_Y);
                  }),
              3);
    EXPECT_EQ(ask(kRecovery, false, [](frmMsgBox* b) { QTest::keyClick(b, Qt::Key_N); }), 2);
    // Two captions with the same initial: the first wins; a digit caption has its key.
    EXPECT_EQ(
        ask({"Yes", "Yellow", "2 km"}, false, [](frmMsgBox* b) { QTest::keyClick(b, Qt::Key_Y); }),
        1);
    EXPECT_EQ(
        ask({"Yes", "Yellow", "2 km"}, false, [](frmMsgBox* b) { QTest::keyClick(b, Qt::Key_2); }),
        3);
    // A key without a caption does nothing; the box stays open.
    EXPECT_EQ(ask(kNoYes, false,
                  [](frmMsgBox* b) {
                      QTest::keyClick(b, Qt::Key_Q);
                      EXPECT_TRUE(b->isVisible());
                      b->btnAction[0]->click();
                  }),
              1);

    EXPECT_EQ(frmMsgBox::Accelerator_Code("    No    "), int('N'));
    EXPECT_EQ(frmMsgBox::Accelerator_Code("yes"), int('Y'));
    EXPECT_EQ(frmMsgBox::Accelerator_Code("   "), 0);
    EXPECT_EQ(frmMsgBox::Accelerator_Code(""), 0);
}

TEST(MsgBox, DefaultButtonIsClampedAndTakesEnter) {
    struct Case {
        int given, clamped;
    } cases[] = {{0, 1}, {-3, 1}, {2, 2}, {3, 3}, {7, 3}};
    for (const Case& c : cases) {
        int def = c.given;
        const long r = ask(kRecovery, false, def, [](frmMsgBox* b) {
            b->activateWindow(); // the offscreen platform activates nothing by itself
            // Active, the box gives the focus to one of its buttons.
            ASSERT_TRUE(test::waitFor([b] {
                return b->btnAction.contains(
                    qobject_cast<QPushButton*>(QApplication::focusWidget()));
            }));
            QWidget* f = QApplication::focusWidget();
            QTest::keyClick(f, Qt::Key_Return);
        });
        EXPECT_EQ(def, c.clamped) << c.given;
        EXPECT_EQ(r, c.clamped) << c.given;
    }
}

TEST(MsgBox, TextAndButtonPlacement) {
    frmMsgBox plain;
    plain.Set_Screen_Width(15360);
    int def = 1;
    plain.Prepare("Short.", QString(), 0, def, false, kNoYes);
    EXPECT_EQ(plain.labelTw.left, 180);
    EXPECT_EQ(plain.labelTw.top, 240);
    EXPECT_EQ(plain.buttonTw[0].top, std::nearbyint(480 + plain.Text_Height("Short.")));
    EXPECT_EQ(plain.windowWidthTw, 3330);
    EXPECT_EQ(plain.windowTitle(), MsgBox_Program_Title());
    // One centred row.
    const double rowWidth = plain.buttonTw[0].width + plain.buttonTw[1].width + 240;
    EXPECT_EQ(plain.buttonTw[0].left, std::nearbyint((3330 - (rowWidth - 120)) / 2 - 30));
    EXPECT_EQ(plain.buttonTw[1].left, plain.buttonTw[0].left + plain.buttonTw[0].width + 120);
    EXPECT_EQ(plain.buttonTw[1].top, plain.buttonTw[0].top);
    EXPECT_EQ(plain.buttonTw[0].width, plain.Text_Width("WWNo"));
    EXPECT_EQ(plain.windowHeightTw, plain.buttonTw[0].top + 375 + 630);
    // The widgets sit where the twips say.
    EXPECT_EQ(plain.btnAction[1]->x(), plain.Twips_To_Pixels(plain.buttonTw[1].left));
    EXPECT_EQ(plain.btnAction[1]->y(), plain.Twips_To_Pixels(plain.buttonTw[1].top));
    EXPECT_EQ(plain.lblMsg->x(), plain.Twips_To_Pixels(180));

    frmMsgBox icon;
    icon.Set_Screen_Width(15360);
    icon.Prepare("Short.\r\nTwo lines.", "Title", 4, def, true, kNoYes);
    EXPECT_EQ(icon.windowTitle(), QString("Title"));
    EXPECT_EQ(icon.labelTw.left, 780);
    EXPECT_EQ(icon.buttonTw[0].top, 900); // the text is short; the icon sets the minimum
    EXPECT_EQ(icon.labelTw.height, icon.Text_Height("a\nb"));
    EXPECT_EQ(icon.checkTw.top, 900 + 375 + 120);
    EXPECT_EQ(icon.checkTw.left, 360);
    EXPECT_EQ(icon.windowHeightTw, icon.checkTw.top + 195 + 630);
    EXPECT_FALSE(icon.labelWraps);
}

TEST(MsgBox, LongPromptWrapsWithinTheScreen) {
    QString prompt;
    for (int i = 0; i < 60; ++i) prompt += QStringLiteral("word%1 ").arg(i);
    {
        frmMsgBox box;
        box.Set_Screen_Width(15360); // 1024 pixels
        int def = 1;
        box.Prepare(prompt, QString(), 1, def, false, kNoYes);
        ASSERT_TRUE(box.labelWraps);
        EXPECT_EQ(box.labelTw.width, 0.6 * 15360 - 900);
        EXPECT_EQ(box.windowWidthTw, 12000);
        EXPECT_GT(box.labelTw.height, box.Text_Height("x"));
        EXPECT_TRUE(box.lblMsg->wordWrap());
        EXPECT_EQ(box.buttonTw[0].top, std::nearbyint(480 + box.labelTw.height));
    }
    {
        // On a wide screen a text narrower than three quarters of it but wider
        // than the 12000-twip window wraps inside the window.
        frmMsgBox box;
        box.Set_Screen_Width(19200);
        int def = 1;
        QString mid = QStringLiteral("word");
        while (box.Text_Width(mid) + 780 + 240 <= 12000) mid += QStringLiteral(" word");
        ASSERT_LT(box.Text_Width(mid) + 780 + 240, 0.75 * 19200);
        box.Prepare(mid, QString(), 1, def, false, kNoYes);
        EXPECT_TRUE(box.labelWraps);
        EXPECT_EQ(box.windowWidthTw, 12000);
        EXPECT_LE(box.labelTw.left + box.labelTw.width + 240, box.windowWidthTw);
        EXPECT_GT(box.labelTw.height, box.Text_Height("x"));
    }
    {
        // On a wide screen the wrap width is kept inside the 12000-twip window.
        frmMsgBox box;
        box.Set_Screen_Width(28800);
        int def = 1;
        box.Prepare(prompt + prompt + prompt, QString(), 0, def, false, kNoYes);
        ASSERT_TRUE(box.labelWraps);
        EXPECT_EQ(box.windowWidthTw, 12000);
        EXPECT_LE(box.labelTw.left + box.labelTw.width + 240, box.windowWidthTw);
    }
}

TEST(MsgBox, ManyCaptionsContinueOnCentredRows) {
    QStringList caps;
    for (int i = 0; i < 12; ++i) caps << QStringLiteral("   Choice number %1   ").arg(i + 1);
    frmMsgBox box;
    box.Set_Screen_Width(15360);
    int def = 1;
    box.Prepare("Pick one.", QString(), 0, def, true, caps);
    ASSERT_EQ(box.btnAction.size(), 12);

    // Group the buttons by row (top) and check each row.
    QMap<double, QList<int>> rows;
    for (int i = 0; i < caps.size(); ++i) rows[box.buttonTw[i].top].append(i);
    ASSERT_GE(rows.size(), 2);
    double prevTop = -1;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (prevTop >= 0) {
            EXPECT_EQ(it.key(), prevTop + 375 + 120);
        }
        prevTop = it.key();
        const QList<int>& idx = it.value();
        double width = 0;
        for (int i : idx) width = std::nearbyint(width + box.buttonTw[i].width + 120);
        EXPECT_EQ(box.buttonTw[idx.first()].left,
                  std::nearbyint((box.windowWidthTw - (width - 120)) / 2 - 30));
        EXPECT_LE(box.buttonTw[idx.last()].left + box.buttonTw[idx.last()].width,
                  box.windowWidthTw);
    }
    const auto& last = box.buttonTw.last();
    EXPECT_EQ(box.checkTw.top, last.top + 375 + 120);
    EXPECT_EQ(box.windowHeightTw, box.checkTw.top + 195 + 630);
}

TEST(MsgBox, MsgUsesTheStandardSetsAndNeverNegates) {
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<frmMsgBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->btnAction.size(), 3);
        EXPECT_EQ(box->btnAction[1]->text(), QString("No"));
        box->chkDontAsk->setChecked(true);
        box->btnAction[2]->click();
    });
    EXPECT_EQ(Msg("Sure?", 3, QString(), 4, 1, true), 3);
}

// Saves a picture of a typical box when QVN_SCREENSHOT_DIR names a folder
// (run under a real X server to look at it).
TEST(MsgBox, Screenshot) {
    const QString dir = qEnvironmentVariable("QVN_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "QVN_SCREENSHOT_DIR not set";
    frmMsgBox box;
    int def = 3;
    box.Prepare("The previous session of Quorvin seems to have terminated abnormally. Do you "
                "want to recover unsaved POIs from the previous session?",
                QString(), 4, def, true, kRecovery);
    box.show();
    QTest::qWait(300);
    EXPECT_TRUE(box.grab().save(QDir(dir).filePath("msgbox.png")));
    frmMsgBox many;
    QStringList caps;
    for (int i = 0; i < 9; ++i) caps << QStringLiteral("  Option %1  ").arg(i + 1);
    def = 1;
    many.Prepare("Line one.\r\nLine two is a bit longer.", "Choose", 1, def, false, caps);
    many.show();
    QTest::qWait(300);
    EXPECT_TRUE(many.grab().save(QDir(dir).filePath("msgbox_rows.png")));
}
