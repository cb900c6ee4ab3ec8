// The OV2 terms window: "Continue" waits for a choice, the choice is the
// answer, closing the window refuses, and an acceptance restores the main
// window and is stored.

#include "formats/binary/ui/ov2_terms_form.h"
#include "services/settings.h"
#include "services/user_io.h"

#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace qvn;

namespace {

// Works on the window once it is up; closes it if the action left it open.
void whenShown(const std::function<void(OV2_Terms_Form*)>& act) {
    // A zero-time timer runs the lambda from inside the event loop that exec() or the check
    // starts, so the window is already the active modal widget when it is looked up; whenShown
    // must therefore be called before the blocking call.
    QTimer::singleShot(0, [act] {
        auto* form = qobject_cast<OV2_Terms_Form*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        act(form);
        // The close is queued once more so that it runs after whatever the action's clicks set
        // off; a window the action already closed is left alone, and a window still open cannot
        // keep exec() waiting for ever.
        QTimer::singleShot(0, form, [form] {
            if (form->isVisible()) form->reject();
        });
    });
}

// The form is only built, never shown, so its children can be checked without an event loop.
TEST(Ov2TermsForm, ContinueWaitsForAChoice) {
    OV2_Terms_Form form;
    EXPECT_EQ(form.windowTitle(), "TomTom Terms of Use");
    auto* text = form.findChild<QPlainTextEdit*>("Text1");
    auto* refuse = form.findChild<QRadioButton*>("Option1");
    auto* accept = form.findChild<QRadioButton*>("Option2");
    auto* next = form.findChild<QPushButton*>("Command1");
    ASSERT_TRUE(text && refuse && accept && next);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->toPlainText().startsWith("Warning:"));
    EXPECT_EQ(refuse->text(), OV2_Terms_Refuse_Caption());
    EXPECT_EQ(accept->text(), OV2_Terms_Accept_Caption());
    EXPECT_FALSE(refuse->isChecked() || accept->isChecked());
    EXPECT_EQ(next->text(), "Continue");
    // "Continue" stays disabled while neither option is checked; checking either one enables it.
    EXPECT_FALSE(next->isEnabled());
    refuse->setChecked(true);
    EXPECT_TRUE(next->isEnabled());
}

TEST(Ov2TermsForm, TheAnswerIsTheChoice) {
    struct Case {
        const char* what;
        const char* option; // nullptr: the window is closed
        OV2_Terms_Answer answer;
    } cases[] = {{"refused", "Option1", OV2_Terms_Answer::Refused},
                 {"accepted", "Option2", OV2_Terms_Answer::Accepted},
                 {"closed", nullptr, OV2_Terms_Answer::Closed}};
    // A fresh form for each case, so an answer from one case cannot carry over into the next.
    for (const Case& c : cases) {
        OV2_Terms_Form form;
        whenShown([&](OV2_Terms_Form* f) {
            // In the closed case nothing is clicked: the queued reject in whenShown closes the
            // window, and that must give Closed.
            if (!c.option) return;
            f->findChild<QRadioButton*>(c.option)->click();
            f->findChild<QPushButton*>("Command1")->click();
        });
        form.exec();
        EXPECT_EQ(form.answer(), c.answer) << c.what;
    }
}

// With an empty stored setting the check shows the window modally over the minimised main window,
// and the answer decides both the result and what happens to the main window.
TEST(Ov2TermsForm, AcceptingThroughTheOpenCheck) {
    ScriptedUserIo io;
    setUserIo(&io);
    Write_Config(OV2_Terms_Setting, QString());
    QMainWindow main;
    main.showMinimized();
    Install_OV2_Terms_Form(&main);

    whenShown([](OV2_Terms_Form* f) {
        EXPECT_TRUE(f->isModal());
        f->findChild<QRadioButton*>("Option1")->click();
        f->findChild<QPushButton*>("Command1")->click();
    });
    // A refusal makes the check fail, shows the aborted message and leaves the main window
    // minimised.
    EXPECT_FALSE(OV2_Terms_Check());
    EXPECT_EQ(io.lastMessage(), OV2_Aborted_Text());
    EXPECT_TRUE(main.isMinimized());

    whenShown([](OV2_Terms_Form* f) {
        f->findChild<QRadioButton*>("Option2")->click();
        f->findChild<QPushButton*>("Command1")->click();
    });
    // An acceptance passes the check, stores the accepted value and brings the main window out of
    // its minimised state.
    EXPECT_TRUE(OV2_Terms_Check());
    EXPECT_EQ(Read_Config(OV2_Terms_Setting), OV2_Terms_Accepted);
    EXPECT_FALSE(main.windowState() & Qt::WindowMinimized);

    // Accepted once: no window any more.
    EXPECT_TRUE(OV2_Terms_Check());
    // Once the acceptance is stored, the check passes without opening any modal window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The window, the setting and the user I/O are global, so they are cleared for the tests that
    // run after this one.
    Set_OV2_Terms_Window({});
    Write_Config(OV2_Terms_Setting, QString());
    setUserIo(nullptr);
}

} // namespace
