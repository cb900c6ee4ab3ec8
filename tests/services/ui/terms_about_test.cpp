#include "platform/launcher.h"
#include "services/settings_fixture.h"
#include "services/ui/about_form.h"
#include "services/ui/eula_form.h"
#include "services/user_io.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace qvn;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

const QString kTitle = QStringLiteral("Quorvin V6.04");

// A stand-in for the main window, minimised and disabled as start-up leaves it.
class TermsTest : public test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        main.setWindowTitle(kTitle + " - a.gpx");
        main.resize(300, 200);
        main.show();
        main.setWindowState(Qt::WindowMinimized);
        main.setEnabled(false);
        eula = Show_EULA(&main, kTitle, [this] { ++ended; });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(eula.data()));
    }
    void TearDown() override {
        delete eula.data();
        SettingsTest::TearDown();
    }

    template <class T> T* child(const char* name) {
        return eula->findChild<T*>(QString::fromLatin1(name));
    }
    // Clicks a button near its left edge, where an option button has its circle.
    void click(const char* name) {
        QAbstractButton* b = child<QAbstractButton>(name);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }
    // Lets the window's deferred deletion run.
    static void settle() {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget main;
    QPointer<EULA_Form> eula;
    int ended = 0;
};

class RecordingLauncher : public platform::Launcher {
public:
    QStringList urls;
    bool answer = false;
    void openFile(const QString&, Verdict verdict) override { verdict(answer); }
    void openUrl(const QString& url, Verdict verdict) override {
        urls << url;
        verdict(answer);
    }
};

} // namespace

TEST_F(TermsTest, ContinueWaitsForAChoice) {
    EXPECT_EQ(eula->windowTitle(), "End-User License Agreement");
    EXPECT_EQ(child<QRadioButton>("Option2")->text(), "I ACCEPT the terms of the EULA");
    EXPECT_EQ(child<QRadioButton>("Option1")->text(), "I REFUSE the terms of the EULA");
    auto* go = child<QPushButton>("Command1");
    EXPECT_EQ(go->text(), "Continue");
    EXPECT_FALSE(go->isEnabled());
    click("Command1");
    EXPECT_TRUE(eula->isVisible());
    EXPECT_EQ(readText(Config_Key, "Version"), "<default>");
    click("Option1");
    EXPECT_TRUE(go->isEnabled());
    click("Option2"); // changing one's mind keeps it on
    EXPECT_TRUE(go->isEnabled());
}

// Accepting, refusing, and closing the window without an answer.
TEST_F(TermsTest, TheAnswerDecidesWhatHappensToTheProgram) {
    struct Case {
        const char* answer; // option to click, or null for the window's Close box
        bool accepted;
    };
    for (const Case& c : {Case{"Option2", true}, Case{"Option1", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.answer ? c.answer : "Close box");
        if (!eula) {
            writeText(Config_Key, "Version", "");
            main.setWindowState(Qt::WindowMinimized);
            main.setEnabled(false);
            ended = 0;
            eula = Show_EULA(&main, kTitle, [this] { ++ended; });
        }
        if (c.answer) {
            click(c.answer);
            click("Command1");
        } else {
            eula->close();
        }
        settle();
        EXPECT_TRUE(eula.isNull()) << "the terms window stays";
        EXPECT_EQ(ended, c.accepted ? 0 : 1);
        EXPECT_EQ(main.isEnabled(), c.accepted);
        EXPECT_EQ(bool(main.windowState() & Qt::WindowMinimized), !c.accepted);
        EXPECT_EQ(readText(Config_Key, "Version"), c.accepted ? kTitle : "");
    }
}

TEST_F(TermsTest, TermsNameTheProductTheAuthorAndTheGrant) {
    const QString text = child<QPlainTextEdit>("Text1")->toPlainText();
    EXPECT_TRUE(child<QPlainTextEdit>("Text1")->isReadOnly());
    const QStringList lines = text.split('\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith("Quorvin"));
    EXPECT_TRUE(lines[1].contains("Drennix"));
    EXPECT_TRUE(lines[2].contains(Maker_Web_Address));
    EXPECT_TRUE(lines[3].startsWith("Contact"));
    EXPECT_TRUE(lines[4].startsWith("-----"));
    for (const char* part : {"GRANT OF LICENSE", "any number of computers", "non-commercial",
                             "OWNERSHIP", "MISCELLANEOUS", "NO WARRANTY"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part;
}

TEST_F(TermsTest, AboutShowsThePlainTitleAndOpensTheLinkWithTheBrowser) {
    delete eula.data();
    main.setWindowState(Qt::WindowNoState);
    main.setEnabled(true);
    RecordingLauncher launcher;
    platform::setLauncher(&launcher);
    ScriptedUserIo io;
    setUserIo(&io);

    QPointer<About_Form> about = Show_About(&main, kTitle);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.data()));
    EXPECT_EQ(about->windowTitle(), "About Quorvin");
    EXPECT_EQ(about->findChild<QLabel*>("Label1")->text(), kTitle); // not the document caption
    EXPECT_EQ(about->findChild<QLabel*>("Label3")->text(), "Find latest version here:");
    auto* link = about->findChild<QLabel*>("Label4");
    EXPECT_EQ(link->text(), Maker_Web_Address);
    EXPECT_FALSE(main.isEnabled());

    // A browser that cannot be started is said once; the window stays.
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(launcher.urls, QStringList({Maker_Web_Address}));
    EXPECT_EQ(io.messages(),
              QStringList({"No program could be started to open " + Maker_Web_Address + "."}));
    EXPECT_TRUE(about->isVisible());
    launcher.answer = true;
    io.shown.clear();
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(io.shown.isEmpty());

    QTest::mouseClick(about->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(about.isNull());
    EXPECT_TRUE(main.isEnabled());

    // The window's own Close box gives the main window back as well.
    about = Show_About(&main, kTitle);
    EXPECT_FALSE(main.isEnabled());
    about->close();
    settle();
    EXPECT_TRUE(main.isEnabled());

    // So does Escape, as in every other box, wherever the focus is in the window.
    about = Show_About(&main, kTitle);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.data()));
    about->activateWindow(); // the offscreen platform activates nothing by itself
    ASSERT_TRUE(QTest::qWaitForWindowActive(about.data(), test::kEventWaitMs));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : about.data(),
                    Qt::Key_Escape);
    settle();
    EXPECT_TRUE(about.isNull());
    EXPECT_TRUE(main.isEnabled());

    platform::setLauncher(nullptr);
    setUserIo(nullptr);
}
