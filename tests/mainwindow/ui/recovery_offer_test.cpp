// The recovery offer at start-up in the window: a file the answer kept holds
// the last session's POIs until a later start, whatever this run does.

#include "form_fixture.h"

#include "formats/gpx/favorites.h"
#include "mainwindow/autosave.h"
#include "mainwindow/format_table.h"
#include "mainwindow/ui/autosave_timer.h"

#include <QFile>

using namespace qvn;

namespace {

using RecoveryOfferTest = test::FormTest;

QByteArray gpx(const QStringList& names, bool whole = true) {
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                     "<gpx version=\"1.1\" creator=\"test\">\r\n";
    for (const QString& n : names)
        doc += "<wpt lat=\"47.5\" lon=\"-122.25\"><name>" + n.toUtf8() + "</name></wpt>\r\n";
    return whole ? doc + "</gpx>\r\n" : doc + "<wpt lat=\"47.5\" lon=";
}

} // namespace

// Cancel (Escape presses it) and a "Yes" whose file could not be read whole
// keep the file: this run's auto-saves do not write over it and its clean
// end does not delete it. After No or a whole recovery the run has its own.
TEST_F(RecoveryOfferTest, AFileTheAnswerKeptOutlivesTheRun) {
    Install_File_Hooks();
    const QString path = dir + "/prog/QVN_temp_poi.gpx";
    struct Case {
        const char* what;
        int answer;
        QByteArray content;
        bool kept;
    } cases[] = {
        {"Cancel or Escape", 1, gpx({"Lost"}), true},
        {"Yes, cut short", 3, gpx({"Half"}, false), true},
        {"No", 2, gpx({"Lost"}), false},
        {"Yes, read whole", 3, gpx({"Back"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!form) form = new POI_List_Form;
        form->show();
        form->setRecoveryFile(path);
        test::writeAll(path, c.content);
        io.shown.clear();
        io.queueAnswer(c.answer);
        ASSERT_TRUE(form->Form_Load({}));

        POI_Record r;
        r.Name = QStringLiteral("Typed");
        r.Latitude = QStringLiteral("1.5");
        r.Longitude = QStringLiteral("2.5");
        POI_Array.append(r);
        Modified_Flag = 1;
        for (int k = 0; k < kAutosaveTicks; ++k) form->autosave()->Timer2_Timer();
        if (c.kept) {
            EXPECT_EQ(test::readAll(path), c.content);
        } else {
            EXPECT_TRUE(test::readAll(path).contains("Typed"));
        }

        io.queueAnswer(2); // No: the changes are not saved
        form->Menu_File_exit_Click();
        settle();
        EXPECT_EQ(QFile::exists(path), c.kept);
        if (c.kept) {
            EXPECT_EQ(test::readAll(path), c.content);
        }
        delete form;
        form = nullptr;
        Reset_Document();
        QFile::remove(path);
    }
    Set_Recovery_Io({});
    Set_Favorites_Io({});
}
