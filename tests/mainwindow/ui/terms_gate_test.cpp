#include "form_fixture.h"

#include "services/ui/eula_form.h"

#include <QAbstractButton>
#include <QFile>

using namespace qvn;

namespace {

// A start with empty settings: the terms were never accepted.
class TermsGateTest : public test::FormTest {
protected:
    TermsGateTest() { firstStart = true; }

    EULA_Form* terms() { return window<EULA_Form>("EULA_Form"); }
    // Chooses an option of the terms window and presses "Continue".
    static void answer(EULA_Form* eula, const char* option) {
        for (const char* name : {option, "Command1"}) {
            auto* b = eula->findChild<QAbstractButton*>(QString::fromLatin1(name));
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        }
        settle();
    }
    QString gpx(const QString& name) {
        const QString path = dir + "/" + name;
        test::writeAll(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<gpx version=\"1.1\" creator=\"t\">\r\n"
                             "<wpt lat=\"47.5\" lon=\"-122.25\">\r\n<name>A</name>\r\n</wpt>\r\n"
                             "</gpx>\r\n");
        return path;
    }
};

} // namespace

TEST_F(TermsGateTest, FirstStartAsksOnceAndAcceptingGivesTheWindowBack) {
    ASSERT_TRUE(form->Form_Load({gpx("a.gpx")}));
    EULA_Form* eula = terms();
    ASSERT_NE(eula, nullptr);
    // Start-up went on behind the terms: the file was opened.
    EXPECT_EQ(POI_Count(), 1);
    EXPECT_FALSE(form->isEnabled());
    EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(config("Version"), "<none>");

    answer(eula, "Option2");
    EXPECT_EQ(terms(), nullptr);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(config("Version"), "Quorvin V6.04");
    EXPECT_FALSE(form->Unloaded());

    // The next start does not ask again.
    delete form;
    form = new POI_List_Form;
    ASSERT_TRUE(form->Form_Load({}));
    EXPECT_EQ(terms(), nullptr);
    EXPECT_TRUE(form->isEnabled());
}

TEST_F(TermsGateTest, RefusingOrClosingTheTermsEndsTheProgram) {
    for (const char* how : {"Option1", "close"}) {
        SCOPED_TRACE(how);
        delete form;
        form = new POI_List_Form;
        form->show();
        ASSERT_TRUE(form->Form_Load({}));
        EULA_Form* eula = terms();
        ASSERT_NE(eula, nullptr);
        if (QLatin1String(how) == QLatin1String("close")) {
            eula->close();
            settle();
        } else {
            answer(eula, how);
        }
        EXPECT_EQ(terms(), nullptr);
        EXPECT_TRUE(form->Unloaded());
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(config("Version"), "<none>");
        EXPECT_TRUE(io.shown.isEmpty()); // no save question: nothing was the user's doing
    }
}

// Refused while start-up still reads the command line's files: start-up
// stops and the window never shows.
TEST_F(TermsGateTest, RefusingDuringStartUpStopsIt) {
    bool refused = false;
    io.onPump = [&] {
        if (refused) return;
        if (EULA_Form* eula = terms()) {
            refused = true;
            answer(eula, "Option1");
        }
    };
    EXPECT_FALSE(form->Form_Load({gpx("a.gpx")}));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(form->Unloaded());
    io.onPump = nullptr;
}

// A conversion never shows the terms and leaves "Version" as it was.
TEST_F(TermsGateTest, AConversionNeverAsks) {
    const QString out = dir + "/out.kml";
    EXPECT_FALSE(form->Form_Load({gpx("a.gpx"), "-o", out}));
    EXPECT_EQ(terms(), nullptr);
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_EQ(config("Version"), "<none>");
    EXPECT_TRUE(form->isEnabled());
}
