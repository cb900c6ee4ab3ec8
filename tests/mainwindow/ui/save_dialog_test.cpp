// The main window's save dialog asks before it replaces a file only when the
// save writes that file, and File > Save after an Export by asks before it
// replaces the file the export only named.

#include "document/poi_store.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/save_dispatch.h"
#include "services/ui/file_dialogs.h"
#include "services/user_io.h"

#include "form_fixture.h"

#include <QAction>
#include <QFileInfo>

using namespace qvn;

namespace {

const QByteArray kTwoPoints =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
    "<Document>\n"
    "<Placemark><name>Here</name><Point><coordinates>8.5,47.3,0</coordinates></Point>"
    "</Placemark>\n"
    "<Placemark><name>There</name><Point><coordinates>8.6,47.4,0</coordinates></Point>"
    "</Placemark>\n"
    "</Document>\n</kml>\n";
const QByteArray kWaypointTrackRoute =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "  <wpt lat=\"47.3\" lon=\"8.5\"><name>Zoo</name></wpt>\n"
    "  <trk><name>Walk</name><trkseg><trkpt lat=\"47.1\" lon=\"8.1\"></trkpt>"
    "<trkpt lat=\"47.2\" lon=\"8.2\"></trkpt></trkseg></trk>\n"
    "  <rte><name>Drive</name><rtept lat=\"47.1\" lon=\"8.1\"></rtept>"
    "<rtept lat=\"47.2\" lon=\"8.2\"></rtept></rte>\n"
    "</gpx>\n";

// The save dialog answers with a name as typed and an entry; the question
// before a file is replaced is recorded and answered No.
struct Dialogs : FileDialogBackend {
    QStringList opens;
    QString typed;
    int entry = 0; // 0-based
    int saves = 0;
    QStringList asked;
    bool open(const Request&, Answer& a) override {
        a.files = opens;
        return !opens.isEmpty();
    }
    bool save(const Request& r, Answer& a) override {
        // A second dialog, after No to the question, is cancelled.
        if (saves++ > 0) return false;
        dialogAsks = r.confirmOverwrite;
        a.files = {typed};
        a.filterIndex = entry;
        return true;
    }
    QString folder(const Request&) override { return {}; }
    bool confirmReplace(QWidget*, const QString& path) override {
        asked << path;
        return false;
    }
    bool dialogAsks = false;
};

class SaveDialogTest : public test::FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        Set_File_Dialog_Backend(&dialogs);
    }
    void TearDown() override {
        Set_File_Dialog_Backend(nullptr);
        FormTest::TearDown();
    }
    QAction* exportBy(int index) {
        for (QAction* a : form->findChildren<QAction*>(QStringLiteral("Menu_File_Save_By")))
            if (a->property("index").toInt() == index) return a;
        return nullptr;
    }
    QAction* action(const char* name) {
        return form->findChild<QAction*>(QString::fromLatin1(name));
    }
    // Runs a save command with the name typed and the entry chosen.
    void save(QAction* command, const QString& typed, int entry) {
        dialogs.typed = typed;
        dialogs.entry = entry;
        dialogs.saves = 0;
        dialogs.asked.clear();
        command->trigger();
    }
    Dialogs dialogs;
};

} // namespace

// Open two.kml, Export by Category, type "a" and keep GPX over an a.gpx that
// holds a waypoint, a track and a route: the export writes a_none.gpx and
// asks nothing about a.gpx. Save As to that name does ask, as does an export
// whose writer writes the chosen file itself (KML). File > Save then asks
// before it replaces a.gpx; No keeps it.
TEST_F(SaveDialogTest, OnlyAFileTheSaveWritesIsAskedAbout) {
    const QString two = dir + "/two.kml";
    test::writeAll(two, kTwoPoints);
    const QString a = dir + "/a.gpx";
    test::writeAll(a, kWaypointTrackRoute);
    dialogs.opens = {two};
    action("Menu_File_Open")->trigger();
    ASSERT_EQ(POI_Count(), 2);

    save(exportBy(2), dir + "/a", 0);
    EXPECT_FALSE(dialogs.dialogAsks);
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir + "/a_none.gpx"));
    EXPECT_EQ(test::readAll(a), kWaypointTrackRoute);
    EXPECT_EQ(form->windowTitle(), Document_Caption(a));

    // The name typed whole is no different.
    save(exportBy(2), a, 0);
    EXPECT_FALSE(dialogs.dialogAsks);
    EXPECT_TRUE(dialogs.asked.isEmpty());

    // No to the question goes back to the dialog, which is then cancelled.
    save(action("Menu_File_Save_As"), dir + "/a", 0);
    EXPECT_EQ(dialogs.asked, QStringList{a});
    EXPECT_EQ(dialogs.saves, 2);
    EXPECT_EQ(test::readAll(a), kWaypointTrackRoute);
    save(action("Menu_File_Save_As"), a, 0);
    EXPECT_EQ(dialogs.asked, QStringList{a});

    const QString b = dir + "/b.kml";
    test::writeAll(b, kTwoPoints);
    save(exportBy(2), dir + "/b", 7);
    EXPECT_EQ(dialogs.asked, QStringList{b});

    io.shown.clear();
    io.queueAnswer(2);
    action("Menu_File_Save")->trigger();
    ASSERT_EQ(io.shown.size(), 1);
    EXPECT_EQ(io.shown.first().text, Replace_Other_File_Text(a, {1, 1, 0}));
    EXPECT_EQ(test::readAll(a), kWaypointTrackRoute);
    EXPECT_EQ(POI_Count(), 2);
}
