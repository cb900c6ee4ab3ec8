#include "poi_info_fixture.h"

#include "document/export_by_field.h"
#include "formats/gpx/gpx_reader.h"
#include "formats/gpx/gpx_writer.h"
#include "mainwindow/ui/duplicates_panel.h"
#include "mainwindow/ui/list_tool_forms.h"
#include "mainwindow/ui/list_tools.h"
#include "services/ui/gui_user_io.h"
#include "support/waiting_box.h"
#include "web/ui/page_browser.h"

#include <QDialog>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSpontaneKeyEvent>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

namespace {

// Input as the desktop hands it to a window: spontaneous, to the window
// itself, which passes it on to the widget under the point.
void wheelAt(QWindow* window, QPoint p, int rotation) {
    QWheelEvent e(p, window->mapToGlobal(p), QPoint(), QPoint(0, rotation), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(window, &e);
}

// Drags what mime holds over the window to p and drops it there; true when
// the window took the drag or the drop.
bool dropAt(QWindow* window, QPoint p, const QMimeData& mime) {
    QDragEnterEvent enter(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&enter);
    qApp->notify(window, &enter);
    QDragMoveEvent move(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&move);
    qApp->notify(window, &move);
    QDropEvent drop(QPointF(p), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&drop);
    qApp->notify(window, &drop);
    return enter.isAccepted() || move.isAccepted() || drop.isAccepted();
}

bool dropFileAt(QWindow* window, QPoint p, const QString& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    return dropAt(window, p, mime);
}

bool dropTextAt(QWindow* window, QPoint p, const QString& text) {
    QMimeData mime;
    mime.setText(text);
    return dropAt(window, p, mime);
}

QStringList names() {
    QStringList n;
    for (long i = 1; i <= POI_Count(); ++i) n << POI_Array.field(i, PoiField::Name);
    return n;
}

} // namespace

TEST_F(POIInfoTest, CardDoubleClickOpensTheRightPoi) {
    load(7);
    Page_Top = 5;
    form->POI_List_Update();
    // The second card of the second page is POI 6.
    QWidget* card = form->findChild<QLabel*>("POI_Name2");
    ASSERT_TRUE(card);
    QTest::mouseDClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    POI_Info* w = POI_Info::instance();
    ASSERT_TRUE(w);
    EXPECT_EQ(Current_POI, 6);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "POI Edit - P6");
    EXPECT_EQ(in<QLabel>(w, "Label27")->text(), "POI 6 of 7");
    EXPECT_EQ(text(w, "Name1"), "P6");
    EXPECT_EQ(text(w, "Lat"), "47.6");
    EXPECT_FALSE(form->isEnabled());
    EXPECT_EQ(w->focusWidget(), in<QLineEdit>(w, "Name1"));
    // Every control carries its name.
    for (const char* n :
         {"Name1",     "Comment",      "Desc",      "Lat",       "Lon",        "Time",
          "Elev",      "Label23",      "Address",   "City",      "State",      "Zipcode",
          "Country",   "Phone",        "Phone2",    "Fax",       "Email",      "Link2",
          "Command1",  "Command9",     "Command10", "Command11", "Command12",  "Command7",
          "Command8",  "Proximity",    "Label20",   "Speed",     "Label21",    "Symbol1",
          "HScroll1",  "Picture2",     "Picture3",  "Display1",  "Categories", "Text1",
          "Text2",     "Command15",    "Command24", "ListView1", "ListView2",  "Label27",
          "Command13", "Command14",    "Command3",  "Command2",  "Command4",   "Frame5",
          "VScroll2",  "WebBrowser1",  "Command5",  "Command16", "Command6",   "Frame4",
          "Text3",     "Text4",        "Text5",     "Command17", "Command18",  "Command19",
          "Command23", "Grab_Circles", "Text7",     "Combo1",    "Check1",     "Command20",
          "Command21", "Command22"})
        EXPECT_TRUE(w->findChild<QWidget*>(QString::fromLatin1(n))) << n;
    for (const char* n : {"Command5", "Command16", "Command6", "Command17", "Command18",
                          "Command19", "Command20", "Command21", "Command22", "Command23"})
        EXPECT_TRUE(in<QPushButton>(w, n)->isEnabled()) << n;
    EXPECT_FALSE(in<QPushButton>(w, "Grab_Circles")->isVisibleTo(w));

    w->Command2_Click(); // Cancel
    settle();
    EXPECT_FALSE(POI_Info::instance());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(Page_Top, 5);
    EXPECT_EQ(Modified_Flag, 0);
}

TEST_F(POIInfoTest, AddNewPoiOpensOnTheNewSlotAndCountsItOnce) {
    load(12);
    long three = 3;
    form->POI_Name3_Click();
    ASSERT_EQ(Current_POI, 3);
    (void)three;
    form->Command1_Click();
    POI_Info* w = active();
    ASSERT_TRUE(w);
    EXPECT_EQ(Current_POI, 13);
    EXPECT_EQ(in<QLabel>(w, "Label27")->text(), "POI 13 of 13"); // the place it will take
    EXPECT_EQ(w->windowTitle(), "POI Edit - ");                  // not the previous POI's name
    EXPECT_EQ(text(w, "Name1"), "");
    EXPECT_FALSE(in<QPushButton>(w, "Command13")->isEnabled()); // Next: nothing after it
    EXPECT_TRUE(in<QPushButton>(w, "Command14")->isEnabled());

    type(w, "Name1", "Fresh");
    type(w, "Lat", "45.5");
    type(w, "Lon", "-73.5");
    // A second OK while the first one closes the window counts nothing more.
    w->Command3_Click();
    w->Command3_Click();
    settle();
    EXPECT_EQ(POI_Count(), 13);
    EXPECT_EQ(POI_Array.field(13, PoiField::Name), "Fresh");
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(Page_Top, 13);
    EXPECT_EQ(Current_POI, 13);
    EXPECT_TRUE(io.shown.isEmpty());
}

// Add New POI, then Cancel or the Close box: back to the POI current before.
TEST_F(POIInfoTest, ANewPoiNeverSavedLeavesTheListWhereItWas) {
    for (bool closeBox : {false, true}) {
        load(12);
        form->POI_Name3_Click();
        form->Command1_Click();
        POI_Info* w = active();
        ASSERT_TRUE(w);
        type(w, "Name1", "dropped");
        if (closeBox)
            w->close();
        else
            w->Command2_Click();
        settle();
        EXPECT_EQ(POI_Count(), 12);
        EXPECT_EQ(Current_POI, 3) << closeBox;
        EXPECT_EQ(Page_Top, 1);
        EXPECT_EQ(highlighted(), 2);
    }
}

// While the edit window is open the search dialog, opened before it, waits;
// and whatever makes another POI current meanwhile, OK and Delete act on the
// POI the window shows.
TEST_F(POIInfoTest, TheWindowSavesAndDeletesThePoiItShows) {
    for (const char* button : {"Command3", "Command4"}) { // OK, Delete
        load(6);
        POI_Array.setField(4, PoiField::Name, "Zoo 4");
        form->findChild<QAction*>("Menu_Find")->trigger();
        Find_Form* find = window<Find_Form>("Find_Form");
        ASSERT_TRUE(find);
        find->Text2Find->setText("Zoo");
        POI_Info* w = open(1);
        ASSERT_TRUE(w);
        EXPECT_FALSE(find->isEnabled());
        QTest::mouseClick(find->Command1, Qt::LeftButton);
        w = active();
        // Nor do the main window's shortcuts reach past the edit window.
        QTest::keyClick(in<QLineEdit>(w, "City"), Qt::Key_F3);
        QTest::keyClick(in<QLineEdit>(w, "City"), Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(Current_POI, 1);
        EXPECT_EQ(POI_Array.field(4, PoiField::Name), "Zoo 4");
        EXPECT_EQ(Modified_Flag, 0);
        EXPECT_EQ(window<Find_Form>("Find_Form"), find);

        Find_String(*form); // the current POI moves all the same
        ASSERT_EQ(Current_POI, 4);
        w = active();
        type(w, "Name1", "Edited");
        QTest::mouseClick(in<QPushButton>(w, button), Qt::LeftButton);
        settle();
        EXPECT_FALSE(POI_Info::instance());
        EXPECT_EQ(POI_Array.field(button == QLatin1String("Command3") ? 4 : 3, PoiField::Name),
                  "Zoo 4")
            << button;
        EXPECT_EQ(POI_Array.field(1, PoiField::Name),
                  button == QLatin1String("Command3") ? "Edited" : "P2")
            << button;
        EXPECT_EQ(Current_POI, 1);
        EXPECT_TRUE(find->isEnabled());
        find->Command2_Click();
        settle();
    }
}

// While the window is open nothing of the main window takes input: a click,
// a double-click, a right-click, the wheel, a key or a dropped file on the
// cards, the scroll bar, the paging buttons, the duplicates panel or the
// picture leave the window, its typed text, the current POI and the list as
// they were.
TEST_F(POIInfoTest, TheMainWindowTakesNoInputWhileTheWindowIsOpen) {
    load(30);
    POI_Array.set(6, POI_Array.get(5)); // a pair for the duplicates panel
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir + "/pictured.bmp"));
    POI_Array.setField(3, PoiField::Link, dir + "/pictured.bmp");
    dialogs.picked = dir; // what the picture's double-click would link
    Duplicates_Panel* panel = Duplicates_Panel_Of(*form);
    panel->Find_Dup();
    ASSERT_GT(panel->model->rowCount(), 0);
    Modified_Flag = 0;
    QWindow* main = form->windowHandle();
    const auto at = [&](QWidget* w, QPoint p) { return w->mapTo(form, p); };
    const auto centre = [&](QWidget* w) { return at(w, w->rect().center()); };

    QTest::mouseDClick(main, Qt::LeftButton, {}, centre(form->findChild<QLabel*>("POI_Name3")));
    POI_Info* w = active();
    ASSERT_TRUE(w);
    ASSERT_EQ(Current_POI, 3);
    type(w, "Name1", "PENDING");
    const QStringList before = names();
    const QString file = dir + "/dropped.gpx";
    test::writeAll(file, "<?xml version=\"1.0\"?>\r\n<gpx version=\"1.1\" creator=\"t\">\r\n"
                         "<wpt lat=\"1\" lon=\"2\"><name>Dropped</name></wpt>\r\n</gpx>\r\n");

    const auto unchanged = [&](const std::string& what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(POI_Info::instance(), w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(text(w, "Name1"), "PENDING");
        EXPECT_EQ(in<QLabel>(w, "Label27")->text(), "POI 3 of 30");
        EXPECT_EQ(Current_POI, 3);
        EXPECT_EQ(Page_Top, 1);
        EXPECT_EQ(highlighted(), 2);
        EXPECT_EQ(names(), before);
        EXPECT_EQ(Modified_Flag, 0);
        EXPECT_FALSE(form->contextMenu()->isVisible());
        EXPECT_FALSE(panel->lstVw1->currentIndex().isValid());
        EXPECT_TRUE(io.shown.isEmpty());
        EXPECT_FALSE(form->isEnabled());
    };
    const auto poke = [&](const char* what, QPoint p) {
        const std::string name(what);
        QTest::mouseClick(main, Qt::LeftButton, {}, p);
        unchanged(name + ": click");
        QTest::mouseDClick(main, Qt::LeftButton, {}, p);
        unchanged(name + ": double-click");
        QTest::mouseClick(main, Qt::RightButton, {}, p);
        unchanged(name + ": right-click");
        for (int rotation : {-120, 120}) wheelAt(main, p, rotation);
        unchanged(name + ": wheel");
        EXPECT_FALSE(dropFileAt(main, p, file)) << what;
        unchanged(name + ": drop");
    };
    // Text dropped on the first card's name is shown only while the window
    // takes input.
    QWidget* firstName = form->findChild<QLabel*>("POI_Name1");
    EXPECT_FALSE(dropTextAt(main, centre(firstName), "dropped text"));
    unchanged("text on the first card");

    QTreeView* rows = panel->lstVw1;
    poke("card 2", centre(form->findChild<QLabel*>("POI_Name2")));
    poke("margin of card 4", at(form->findChildren<QFrame*>("Frame1").at(3), QPoint(3, 3)));
    poke("scroll bar", centre(form->findChild<QScrollBar*>("VScroll1")));
    poke("page up", centre(form->findChild<QPushButton*>("Command3")));
    poke("page down", centre(form->findChild<QPushButton*>("Command4")));
    poke("duplicates row",
         at(rows->viewport(), rows->visualRect(panel->model->index(0, 1)).center()));
    poke("duplicates delete", centre(panel->Command17));
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_P, Qt::Key_Delete})
        QTest::keyClick(main, key);
    unchanged("keys");
    // The picture takes the place of the duplicates panel once it has gone.
    panel->hide();
    form->Command12_Click();
    QApplication::processEvents();
    auto* image = form->findChild<QLabel*>("Image1");
    ASSERT_TRUE(image->isVisible());
    poke("picture", centre(image));

    // Closed, the window gives the main window back, and it takes input again.
    QTest::mouseClick(in<QPushButton>(w, "Command2"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(form->isEnabled());
    QTest::mouseClick(main, Qt::LeftButton, {}, centre(form->findChild<QLabel*>("POI_Name2")));
    EXPECT_EQ(Current_POI, 2);
    wheelAt(main, centre(form->findChild<QLabel*>("POI_Name2")), -120);
    EXPECT_EQ(Page_Top, 5);
    EXPECT_TRUE(dropTextAt(main, centre(firstName), "dropped text"));
    EXPECT_EQ(io.messages(), QStringList{"dropped text"});
    io.queueAnswer(2); // not saved first
    EXPECT_TRUE(dropFileAt(main, centre(form->findChild<QLabel*>("POI_Name2")), file));
    EXPECT_EQ(POI_Count(), 1);
}

// A close sent to the main window while the window is open, by its Close
// box, Alt+F4 or the desktop, is refused: the window keeps its typed text
// and comes to the front, restored when it was minimized (with the main
// window, which a desktop may have minimized along), the list is not saved or
// asked about, and the program goes on. Once the window has closed, the main
// window closes again.
TEST_F(POIInfoTest, TheMainWindowDoesNotCloseUnderTheWindow) {
    const struct {
        const char* name;
        int modified;
        bool minimized;
    } cases[] = {
        {"saved list", 0, false},
        {"unsaved list", 1, false},
        {"minimized with the main window", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(5);
        Modified_Flag = c.modified;
        POI_Info* w = open(2);
        ASSERT_TRUE(w);
        type(w, "Name1", "PENDING");
        if (c.minimized) {
            w->showMinimized();
            form->showMinimized();
        }
        // The main window has the focus, so that only the refused close can
        // bring the edit window forward. (The main window counts as active
        // also while the edit window above it has the focus.)
        form->activateWindow();
        ASSERT_TRUE(
            test::waitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }));
        // The desktop's close, as the Close box and Alt+F4 send it, and the
        // program's own.
        EXPECT_FALSE(form->windowHandle()->close());
        EXPECT_FALSE(form->close());
        settle();
        ASSERT_EQ(POI_Info::instance(), w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(QGuiApplication::focusWindow(), w->windowHandle());
        EXPECT_FALSE(w->isMinimized());
        EXPECT_FALSE(form->isMinimized());
        EXPECT_EQ(text(w, "Name1"), "PENDING");
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isEnabled());
        EXPECT_EQ(POI_Array.field(2, PoiField::Name), "P2");
        EXPECT_EQ(Modified_Flag, c.modified);
        EXPECT_TRUE(io.shown.isEmpty());
        // Closed, the window gives the close back.
        QTest::mouseClick(in<QPushButton>(w, "Command2"), Qt::LeftButton);
        settle();
        ASSERT_TRUE(form->isEnabled());
    }

    // The warning about an incomplete POI waits over the edit window; the
    // desktop minimized all three windows with it. A close of the main window
    // brings them back, the warning in front.
    GuiUserIo gui;
    gui.setMainWindow(form);
    setUserIo(&gui);
    POI_Info* w = open(2);
    ASSERT_TRUE(w);
    in<QLineEdit>(w, "Name1")->clear();
    bool checked = false;
    QTimer::singleShot(0, form, [&] {
        // The box closes without an answer: editing goes on.
        test::closeUnderWaitingBox(form, {w, form}, QDialog::Rejected);
        EXPECT_FALSE(w->isMinimized());
        checked = true;
    });
    QTest::mouseClick(in<QPushButton>(w, "Command3"), Qt::LeftButton);
    EXPECT_TRUE(checked);
    setUserIo(&io);
    ASSERT_EQ(POI_Info::instance(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(POI_Array.field(2, PoiField::Name), "P2");
    QTest::mouseClick(in<QPushButton>(w, "Command2"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(form->isEnabled());

    io.queueAnswer(2); // the list read here is no file's: not saved first
    EXPECT_TRUE(form->close());
}

// The window stays above the main window: it names the main window to the
// desktop as its owner as it shows, also once it has been given a new native
// window for its map, as a dialog-type window with the buttons of a plain one.
TEST_F(POIInfoTest, TheWindowStaysAboveTheMainWindow) {
    load(3);
    POI_Info* w = open(2);
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), form->windowHandle());
    EXPECT_EQ(w->windowType(), Qt::Dialog);
    for (Qt::WindowType button :
         {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(w->windowFlags().testFlag(button)) << button;
}

TEST_F(POIInfoTest, IncompleteOrNonNumericPositionAsksFirst) {
    load(2);
    POI_Info* w = open(2);
    in<QLineEdit>(w, "Lat")->clear();
    type(w, "Elev", "north");
    io.queueAnswer(1); // Cancel: go on editing
    w->Command3_Click();
    ASSERT_EQ(io.shown.size(), 1);
    // The box is named before the warning of an incomplete POI.
    EXPECT_TRUE(io.shown[0].text.startsWith("Warning: Elevation holds no number"));
    EXPECT_TRUE(io.shown[0].text.endsWith(Incomplete_Prompt));
    EXPECT_EQ(io.shown[0].captions, QStringList({"Cancel", "   OK   "}));
    EXPECT_EQ(POI_Info::instance(), w);
    EXPECT_EQ(text(w, "Elev"), "north");
    EXPECT_EQ(POI_Array.field(2, PoiField::Latitude), "47.2");

    io.queueAnswer(2); // OK: saved, without the text that is no number
    w->Command3_Click();
    settle();
    EXPECT_FALSE(POI_Info::instance());
    EXPECT_EQ(POI_Array.field(2, PoiField::Latitude), "");
    EXPECT_EQ(POI_Array.field(2, PoiField::Elevation), "");
    EXPECT_EQ(POI_Array.field(2, PoiField::Longitude), "-122.2");
}

// A latitude or longitude typed into Lat or Long that is no number in range
// is refused with a message on OK, Next and Prev.: the window stays with the
// box as typed and the POI keeps its position. An empty box is still only
// asked about, and a valid one is stored (a decimal comma as the point).
TEST_F(POIInfoTest, TypedPositionsThatCannotBeAreRefused) {
    const struct {
        const char* box;
        const char* typed;
        const char* stored; // null: refused
    } cases[] = {
        {"Lat", "abc", nullptr},   {"Lat", "95", nullptr},    {"Lat", "-90.0001", nullptr},
        {"Lat", "1e1", nullptr},   {"Lon", "180.5", nullptr}, {"Lon", "-181", nullptr},
        {"Lon", "W 122", nullptr}, {"Lat", "45.5", "45.5"},   {"Lat", "-90", "-90"},
        {"Lat", "90", "90"},       {"Lat", "47,25", "47.25"}, {"Lon", "-180", "-180"},
        {"Lon", "180", "180"},     {"Lon", " 95 ", "95"},     {"Lat", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " [" + c.typed + "]");
        const bool lat = QLatin1String(c.box) == QLatin1String("Lat");
        const PoiField field = lat ? PoiField::Latitude : PoiField::Longitude;
        const QString before = lat ? "47.2" : "-122.2";
        load(3);
        POI_Info* w = open(2);
        in<QLineEdit>(w, c.box)->clear();
        type(w, c.box, c.typed);
        in<QLineEdit>(w, "Name1")->setFocus();
        io.shown.clear();
        if (QByteArray(c.typed).isEmpty()) io.queueAnswer(2); // the incomplete POI: OK
        QPointer<POI_Info> open = w;
        w->Command3_Click();
        settle();
        if (!c.stored) {
            ASSERT_EQ(io.shown.size(), 1);
            EXPECT_EQ(io.shown[0].text,
                      Typed_Coordinate_Refusal(c.typed, lat ? Coordinate_Kind::Latitude
                                                            : Coordinate_Kind::Longitude));
            EXPECT_EQ(io.shown[0].title, Coordinate_Refusal_Title);
            ASSERT_EQ(POI_Info::instance(), w);
            EXPECT_EQ(text(w, c.box), c.typed);
            // Back in the box with its text selected: what is typed next replaces it.
            EXPECT_EQ(QApplication::focusWidget(), in<QWidget>(w, c.box));
            EXPECT_EQ(in<QLineEdit>(w, c.box)->selectedText(), c.typed);
            EXPECT_EQ(POI_Array.field(2, field), before);
            // Next and Prev. save first, and so refuse it too.
            for (const auto move : {&POI_Info::Command13_Click, &POI_Info::Command14_Click}) {
                (w->*move)();
                EXPECT_EQ(w->windowTitle(), "POI Edit - P2");
            }
            EXPECT_EQ(POI_Array.field(2, field), before);
            w->Command2_Click(); // Cancel
            settle();
        } else {
            EXPECT_TRUE(open.isNull());
            EXPECT_EQ(POI_Array.field(2, field), c.stored);
        }
        EXPECT_FALSE(POI_Info::instance());
    }
}

// The circle boxes take the same check: Add and Update refuse a typed
// coordinate that is no number in range and change no row.
TEST_F(POIInfoTest, TypedCircleCoordinatesThatCannotBeAreRefused) {
    load(1);
    POI_Info* w = open(1);
    auto* list = w->findChild<QTreeWidget*>("ListView1");
    ASSERT_NE(list, nullptr);
    type(w, "Proximity", "100");
    const struct {
        const char* lon;
        const char* lat;
        Coordinate_Kind refused;
    } bad[] = {
        {"190", "47", Coordinate_Kind::Longitude},
        {"abc", "47", Coordinate_Kind::Longitude},
        {"-122", "-91", Coordinate_Kind::Latitude},
        {"-122", "north", Coordinate_Kind::Latitude},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(std::string(c.lon) + "," + c.lat);
        type(w, "Text3", c.lon);
        type(w, "Text4", c.lat);
        type(w, "Text5", "50");
        io.shown.clear();
        w->Command17_Click(); // Add
        ASSERT_EQ(io.shown.size(), 1);
        EXPECT_EQ(io.shown[0].text,
                  Typed_Coordinate_Refusal(c.refused == Coordinate_Kind::Longitude ? c.lon : c.lat,
                                           c.refused));
        EXPECT_EQ(list->topLevelItemCount(), 0);
    }
    type(w, "Text3", "-122,5");
    type(w, "Text4", "47.5");
    type(w, "Text5", "50");
    io.shown.clear();
    w->Command17_Click();
    EXPECT_TRUE(io.shown.isEmpty());
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "-122.5");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "47.5");

    list->topLevelItem(0)->setSelected(true);
    for (const auto& c : bad) {
        SCOPED_TRACE(std::string("update ") + c.lon + "," + c.lat);
        type(w, "Text3", c.lon);
        type(w, "Text4", c.lat);
        io.shown.clear();
        w->Command18_Click(); // Update
        EXPECT_EQ(io.shown.size(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), "-122.5");
        EXPECT_EQ(list->topLevelItem(0)->text(1), "47.5");
    }
    in<QLineEdit>(w, "Text3")->clear();
    type(w, "Text4", "-12,25");
    io.shown.clear();
    w->Command18_Click();
    EXPECT_TRUE(io.shown.isEmpty());
    EXPECT_EQ(list->topLevelItem(0)->text(0), "-122.5");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "-12.25");
    w->Command2_Click();
    settle();
}

// A decimal comma is read as the point; any other text that is no number
// is named before the save and stays in its box on Cancel.
TEST_F(POIInfoTest, NumberBoxesTakeADecimalCommaAndNameOtherTexts) {
    load(2);
    POI_Info* w = open(2);
    type(w, "Lat", "47,5");
    type(w, "Lon", "-122,25");
    type(w, "Elev", "12,5");
    type(w, "Speed", "fast");
    io.queueAnswer(1); // Cancel
    w->Command3_Click();
    ASSERT_EQ(io.shown.size(), 1);
    EXPECT_EQ(io.shown[0].text,
              "Warning: Speed holds no number and would be saved empty.\r\n\r\nClick OK to "
              "continue or Cancel to continue editing this POI.");
    EXPECT_EQ(POI_Info::instance(), w);
    EXPECT_EQ(text(w, "Speed"), "fast");
    EXPECT_EQ(POI_Array.field(2, PoiField::Latitude), "47.2");

    type(w, "Speed", "50,4");
    w->Command3_Click();
    settle();
    EXPECT_EQ(io.shown.size(), 1); // nothing more to ask
    EXPECT_FALSE(POI_Info::instance());
    const POI_Record r = POI_Array.get(2);
    EXPECT_EQ(r.Latitude, "47.5");
    EXPECT_EQ(r.Longitude, "-122.25");
    EXPECT_EQ(r.Elevation, "12.5");
    EXPECT_EQ(r.Speed, "50");
}

TEST_F(POIInfoTest, NextAndPrevMoveWithoutRewritingUntouchedPois) {
    load(5);
    // Values that the display would round: they must survive browsing.
    POI_Record r = poi(2);
    r.Elevation = "12.34";
    r.Speed = "57";
    r.Proximity = "30.05";
    r.Name = "A %20 b &quot;c&quot;";
    POI_Array.set(2, r);
    form->findChild<QComboBox*>("Units")->setCurrentIndex(1); // feet and mph
    POI_Info* w = open(1);
    EXPECT_FALSE(in<QPushButton>(w, "Command14")->isEnabled());
    w->Command13_Click();
    EXPECT_EQ(Current_POI, 2);
    EXPECT_EQ(in<QLabel>(w, "Label27")->text(), "POI 2 of 5");
    EXPECT_EQ(w->windowTitle(), "POI Edit - A   b \"c\"");
    EXPECT_EQ(text(w, "Speed"), "35");
    EXPECT_EQ(in<QLabel>(w, "Label21")->text(), "mph");
    w->Command13_Click();
    w->Command14_Click();
    w->Command14_Click();
    EXPECT_EQ(Current_POI, 1);
    EXPECT_TRUE(POI_Array.get(2) == r) << "browsing rewrote POI 2";
    EXPECT_EQ(POI_Array.field(1, PoiField::Time), "2001-01-01T00:00:00Z");
    EXPECT_EQ(Modified_Flag, 0);

    // An edit is saved by Next, with a new time stamp.
    type(w, "Name1", "Renamed");
    w->Command13_Click();
    EXPECT_EQ(POI_Array.field(1, PoiField::Name), "Renamed");
    EXPECT_NE(POI_Array.field(1, PoiField::Time), "2001-01-01T00:00:00Z");
    EXPECT_EQ(POI_Array.distance(1), -1);
    EXPECT_EQ(Modified_Flag, 1);

    // Next on the last POI is off.
    w->Command13_Click();
    w->Command13_Click();
    w->Command13_Click();
    EXPECT_EQ(Current_POI, 5);
    EXPECT_FALSE(in<QPushButton>(w, "Command13")->isEnabled());
    w->Command13_Click();
    EXPECT_EQ(Current_POI, 5);
}

TEST_F(POIInfoTest, PrevOnANewPoiSavesAndCountsIt) {
    load(8);
    form->Command1_Click();
    POI_Info* w = active();
    ASSERT_TRUE(w);
    type(w, "Name1", "Ninth");
    type(w, "Lat", "1");
    type(w, "Lon", "2");
    w->Command14_Click();
    EXPECT_EQ(POI_Count(), 9);
    EXPECT_EQ(Current_POI, 8);
    EXPECT_EQ(POI_Array.field(9, PoiField::Name), "Ninth");
    EXPECT_EQ(in<QLabel>(w, "Label27")->text(), "POI 8 of 9");
}

TEST_F(POIInfoTest, DeleteCases) {
    load(9);
    POI_Info* w = open(9);
    w->Command4_Click();
    settle();
    EXPECT_EQ(POI_Count(), 8);
    EXPECT_EQ(Current_POI, 8);
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_TRUE(form->isEnabled());

    // A new POI that was never saved: nothing moves and the list is not "modified".
    Modified_Flag = 0;
    form->Command1_Click();
    w = active();
    ASSERT_TRUE(w);
    type(w, "Name1", "never saved");
    w->Command4_Click();
    settle();
    EXPECT_EQ(POI_Count(), 8);
    EXPECT_EQ(Current_POI, 8);
    EXPECT_EQ(Modified_Flag, 0);
}

TEST_F(POIInfoTest, TheCloseBoxDiscardsEditsAndGivesTheMainWindowBack) {
    load(6);
    POI_Info* w = open(5);
    type(w, "Name1", "edited");
    w->close();
    settle();
    EXPECT_FALSE(POI_Info::instance());
    EXPECT_EQ(POI_Array.field(5, PoiField::Name), "P5");
    EXPECT_EQ(Modified_Flag, 0);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(Page_Top, 5); // the page that holds the POI, its card selected
    EXPECT_EQ(Current_POI, 5);
    EXPECT_NE(config("Win_Info_Top"), "<none>");
}

TEST_F(POIInfoTest, KeysEscCtrlAAndCtrlW) {
    load(3);
    POI_Info* w = open(2);
    auto* name = in<QLineEdit>(w, "Name1");
    name->setFocus();
    name->setCursorPosition(0);
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(name->selectedText(), "P2");

    const bool before = Internet_Disabled;
    QTest::keyClick(name, Qt::Key_W, Qt::ControlModifier);
    EXPECT_NE(Internet_Disabled, before);
    EXPECT_EQ(Read_Config("Internet"), Internet_Disabled ? "Disabled" : "Enabled");

    type(w, "Name1", "changed");
    QTest::keyClick(in<QLineEdit>(w, "City"), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(POI_Info::instance());
    EXPECT_EQ(POI_Array.field(2, PoiField::Name), "P2"); // Esc is Cancel
    EXPECT_TRUE(form->isEnabled());
}

TEST_F(POIInfoTest, WheelScrollsAnInnerBoxBeforeTheFieldArea) {
    load(1);
    POI_Info* w = open(1);
    w->resize(w->width(), 300);
    auto* bar = in<QScrollBar>(w, "VScroll2");
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 0);
    auto wheel = [](QWidget* target, bool away) {
        const QPoint local(3, 3);
        QWheelEvent e(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(),
                      QPoint(0, away ? 120 : -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(target, &e);
    };
    const int step = Twips_To_Pixels(400, w->logicalDpiY());
    wheel(in<QLineEdit>(w, "Lat"), false);
    EXPECT_EQ(bar->value(), step);
    wheel(in<QLineEdit>(w, "Lat"), true);
    EXPECT_EQ(bar->value(), 0);
    wheel(in<QLineEdit>(w, "Lat"), true); // at the top it stays there
    EXPECT_EQ(bar->value(), 0);
    // A drop-down does not change under the wheel: the field area moves instead.
    auto* display = in<QComboBox>(w, "Display1");
    const int shown = display->currentIndex();
    wheel(display, false);
    EXPECT_EQ(display->currentIndex(), shown);
    EXPECT_EQ(bar->value(), step);

    // A text box that can scroll takes the turn first.
    auto* comment = in<QPlainTextEdit>(w, "Comment");
    QString lines;
    for (int i = 0; i < 40; ++i) lines += QStringLiteral("line %1\n").arg(i);
    comment->setPlainText(lines);
    QApplication::processEvents();
    ASSERT_GT(comment->verticalScrollBar()->maximum(), 0);
    bar->setValue(0);
    wheel(comment->viewport(), false);
    EXPECT_GT(comment->verticalScrollBar()->value(), 0);
    EXPECT_EQ(bar->value(), 0);
    // At the bottom the wheel falls through to the field area.
    for (int i = 0; i < 30; ++i) wheel(comment->viewport(), false);
    EXPECT_GT(bar->value(), 0);
    for (int i = 0; i < 100; ++i) wheel(in<QLineEdit>(w, "Lat"), false);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// A window smaller than the field area (a 1024 x 600 screen, or the user's
// choice) scrolls it both ways: every control, the circle list's Radius box
// and the map's Grab among them, can be brought into view.
TEST_F(POIInfoTest, FieldAreaScrollsBothWaysToEveryControl) {
    load(1);
    POI_Info* w = open(1);
    const QRect avail = w->screen()->availableGeometry();
    EXPECT_LE(w->frameGeometry().width(), avail.width());
    auto* frame = in<QWidget>(w, "Frame5");
    auto* viewport = in<QWidget>(w, "Viewport");
    auto* down = in<QScrollBar>(w, "VScroll2");
    auto* across = in<QScrollBar>(w, "HScroll2");
    for (const QSize size : {QSize(800, 500), QSize(frame->width() / 2, 300)}) {
        w->resize(size);
        QApplication::processEvents();
        ASSERT_TRUE(down->isVisible());
        ASSERT_TRUE(across->isVisible());
        // The bars and the field area share the window without covering each other.
        EXPECT_FALSE(down->geometry().intersects(across->geometry()));
        EXPECT_FALSE(viewport->geometry().intersects(down->geometry()));
        EXPECT_FALSE(viewport->geometry().intersects(across->geometry()));
        EXPECT_EQ(across->maximum(), frame->width() - viewport->width());
        EXPECT_EQ(down->maximum(), frame->height() - viewport->height());
        for (const char* name : {"Text5", "Command23", "Command5", "Name1", "Email", "Command22"}) {
            auto* c = in<QWidget>(w, name);
            const QRect inFrame(c->mapTo(frame, QPoint()), c->size());
            across->setValue(inFrame.left() - 4);
            down->setValue(inFrame.top() - 4);
            QApplication::processEvents();
            const QRect shown(c->mapTo(viewport, QPoint()), c->size());
            EXPECT_TRUE(viewport->rect().contains(shown)) << name;
        }
    }
}

// The unit captions keep their room, so the window is as wide in either
// unit system.
TEST_F(POIInfoTest, WindowKeepsItsWidthInEitherUnits) {
    load(1);
    QList<int> frames, windows;
    for (int units : {0, 1, 0}) {
        form->findChild<QComboBox*>("Units")->setCurrentIndex(units);
        POI_Info* w = open(1);
        QApplication::processEvents();
        EXPECT_EQ(in<QLabel>(w, "Label23")->text(), units ? "feet" : "meters");
        frames << in<QWidget>(w, "Frame5")->width();
        windows << w->width();
        w->Command2_Click();
        settle();
    }
    EXPECT_EQ(frames.at(1), frames.at(0));
    EXPECT_EQ(frames.at(2), frames.at(0));
    EXPECT_EQ(windows.at(1), windows.at(0));
}

TEST_F(POIInfoTest, AtSignsInTheNameAreRemovedWithAMessageEach) {
    load(1);
    POI_Info* w = open(1);
    auto* name = in<QLineEdit>(w, "Name1");
    name->setText("Cafe @ the @ Corner");
    EXPECT_EQ(name->text(), "Cafe  the  Corner");
    ASSERT_EQ(io.shown.size(), 2);
    EXPECT_EQ(io.shown[0].title, "Invalid Character entry");
    EXPECT_TRUE(io.shown[0].text.startsWith("The character '@' is reserved"));
}

TEST_F(POIInfoTest, LinksAreCommittedOnLeavingOrEnterAndReordered) {
    load(2);
    POI_Record r = poi(1);
    r.Link = "/a/one.jpg|/a/two.jpg";
    POI_Array.set(1, r);
    POI_Info* w = open(1);
    auto* link = in<QComboBox>(w, "Link2");
    ASSERT_EQ(link->count(), 2);
    EXPECT_EQ(link->currentIndex(), 0);
    EXPECT_TRUE(in<QPushButton>(w, "Command10")->isEnabled()); // Dn
    EXPECT_FALSE(in<QPushButton>(w, "Command9")->isEnabled()); // Up

    // Typing with clicks in between adds nothing half-typed.
    link->lineEdit()->setFocus();
    link->lineEdit()->clear();
    QTest::keyClicks(link->lineEdit(), "/a/thr");
    QTest::mouseClick(link->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(link->lineEdit(), "ee/");
    EXPECT_EQ(link->count(), 2);
    // Leaving the box commits the text, trailing separator cut.
    in<QLineEdit>(w, "City")->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(link->count(), 3);
    EXPECT_EQ(link->itemText(2), "/a/three");
    EXPECT_EQ(link->currentIndex(), 2);

    // Opening the list commits what is typed, so it shows in the list.
    link->lineEdit()->setFocus();
    link->lineEdit()->clear();
    QTest::keyClicks(link->lineEdit(), "/a/four.jpg");
    link->showPopup();
    link->hidePopup();
    ASSERT_EQ(link->count(), 4);
    EXPECT_EQ(link->currentText(), "/a/four.jpg");
    link->setCurrentIndex(3);
    w->Command11_Click();
    ASSERT_EQ(link->count(), 3);

    // Enter commits too.
    link->lineEdit()->setFocus();
    link->lineEdit()->clear();
    QTest::keyClicks(link->lineEdit(), "http://example.com");
    QTest::keyClick(link->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(link->count(), 4);

    // Up moves the chosen entry with its choice.
    link->setCurrentIndex(2);
    w->Command9_Click();
    EXPECT_EQ(link->itemText(1), "/a/three");
    EXPECT_EQ(link->currentIndex(), 1);
    w->Command10_Click();
    w->Command10_Click();
    EXPECT_EQ(link->itemText(3), "/a/three");
    w->Command11_Click(); // delete the last: the new last is chosen
    EXPECT_EQ(link->count(), 3);
    EXPECT_EQ(link->currentIndex(), 2);

    w->Command3_Click();
    settle();
    EXPECT_EQ(POI_Array.field(1, PoiField::Link), "/a/one.jpg|/a/two.jpg|http://example.com");
}

TEST_F(POIInfoTest, PlayTakesARelativeLinkFromThePoisFile) {
    const QString data = test::newTempDir();
    QDir().mkpath(data + "/snd");
    test::writeAll(data + "/snd/bell.mp3", "ID3");
    test::writeAll(data + "/in.gpx", "");
    load(1);
    POI_Record r = poi(1);
    r.Link = "snd/bell.mp3";
    r.Source_File = data + "/in.gpx";
    POI_Array.set(1, r);
    const QString cwd = QDir::currentPath();
    POI_Info* w = open(1);
    auto* play = in<QPushButton>(w, "Command7");
    auto* stop = in<QPushButton>(w, "Command8");
    EXPECT_TRUE(play->isVisibleTo(w));
    EXPECT_FALSE(stop->isVisibleTo(w));
    w->Command7_Click();
    ASSERT_EQ(sound.opened.size(), 1);
    EXPECT_EQ(QFileInfo(sound.opened[0]).canonicalFilePath(),
              QFileInfo(data + "/snd/bell.mp3").canonicalFilePath());
    EXPECT_FALSE(play->isVisibleTo(w));
    EXPECT_TRUE(stop->isVisibleTo(w));
    w->Command8_Click();
    EXPECT_TRUE(play->isVisibleTo(w));

    // Browse adds the picked file and leaves the working folder alone.
    dialogs.picked = data + "/snd/";
    w->Command1_Click();
    auto* link = in<QComboBox>(w, "Link2");
    EXPECT_EQ(link->itemText(link->count() - 1), data + "/snd");
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST_F(POIInfoTest, OpenHandsOnlyLinksAndPlainFilesToTheDesktop) {
    const QString data = test::newTempDir();
    test::writeAll(data + "/tool.sh", "#!/bin/sh\n");
    QFile::setPermissions(data + "/tool.sh", QFile::ReadOwner | QFile::ExeOwner);
    test::writeAll(data + "/photo.jpg", "x");
    load(1);
    POI_Info* w = open(1);
    auto* link = in<QComboBox>(w, "Link2");
    link->setEditText("www.example.com");
    w->Command12_Click();
    link->setEditText(data + "/photo.jpg");
    w->Command12_Click();
    link->setEditText(data + "/tool.sh");
    w->Command12_Click();
    EXPECT_EQ(launcher.links, QStringList({"http://www.example.com"}));
    EXPECT_EQ(launcher.opened, QStringList({data + "/photo.jpg"}));
    ASSERT_EQ(io.shown.size(), 1);
    EXPECT_TRUE(io.shown[0].text.startsWith("This link cannot be opened"));

    Internet_Disabled = true;
    link->setEditText(data + "/photo.jpg");
    w->Command12_Click();
    EXPECT_EQ(io.lastMessage(), "Internet is disabled. See the Preferences to enable it.");
    EXPECT_EQ(launcher.opened.size(), 1);
}

TEST_F(POIInfoTest, CategoriesAddedAndDeletedReachTheStore) {
    Category_List = {"Food", "Lodging"};
    Reg_Write_Value("HKCU", Categories_Key, "Food", "S", "On");
    Reg_Write_Value("HKCU", Categories_Key, "Lodging", "S", "On");
    load(1);
    POI_Record r = poi(1);
    r.Category = "Lodging,Own";
    POI_Array.set(1, r);
    POI_Info* w = open(1);
    auto* list = in<QListWidget>(w, "Categories");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "Own");
    EXPECT_EQ(text(w, "Text1"), "Lodging, Own");

    in<QLineEdit>(w, "Text2")->setText("Hotels");
    w->Command15_Click();
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_EQ(Category_List, QStringList({"Food", "Lodging", "Hotels"}));
    EXPECT_EQ(stored(Categories_Key, "Hotels"), "On");
    EXPECT_EQ(text(w, "Text2"), "");

    in<QLineEdit>(w, "Text2")->setText("Bed, Breakfast");
    w->Command15_Click();
    EXPECT_EQ(list->count(), 4);
    EXPECT_TRUE(io.lastMessage().contains("comma"));
    EXPECT_EQ(stored(Categories_Key, "Bed, Breakfast"), "<none>");

    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(text(w, "Text1"), "Food, Lodging, Own");
    list->setCurrentRow(1);
    w->Command24_Click(); // Lodging goes everywhere
    EXPECT_EQ(Category_List, QStringList({"Food", "Hotels"}));
    EXPECT_EQ(stored(Categories_Key, "Lodging"), "<none>");
    EXPECT_EQ(text(w, "Text1"), "Food, Own");

    w->Command3_Click();
    settle();
    EXPECT_EQ(POI_Array.field(1, PoiField::Category), "Food,Own");
}

// A category with "&" is one name wherever it goes: shown plain in the
// window, kept escaped in the POI like every text field, stored plain in the
// settings, read back from a saved file as the same category, and naming an
// exported file by its plain text.
TEST_F(POIInfoTest, CategoryWithAnAmpersandIsOneNameEverywhere) {
    const QString dir = test::newTempDir();
    const QString cafes = QString::fromUtf8("Caf\u00e9s & Bakeries");
    test::writeAll(dir + "/in.gpx",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                   "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\n"
                   "<wpt lat=\"48.1\" lon=\"11.5\"><name>Bakery</name><extensions>"
                   "<gpxx:WaypointExtension><gpxx:Categories><gpxx:Category>Caf\xC3\xA9s &amp; "
                   "Bakeries</gpxx:Category></gpxx:Categories></gpxx:WaypointExtension>"
                   "</extensions></wpt>\n</gpx>\n");
    QString path = dir + "/in.gpx";
    Read_GPX(path, 0);
    ASSERT_EQ(POI_Count(), 1);
    Page_Top = 1;
    form->POI_List_Update();
    EXPECT_EQ(Category_List, QStringList({Category_Stored(cafes)}));
    EXPECT_EQ(stored(Categories_Key, cafes), "On");

    POI_Info* w = open(1);
    auto* list = in<QListWidget>(w, "Categories");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), cafes);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(text(w, "Text1"), cafes);
    in<QLineEdit>(w, "Text2")->setText("Test & Cat");
    w->Command15_Click();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "Test & Cat");
    list->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(text(w, "Text1"), cafes + ", Test & Cat");
    w->Command3_Click();
    settle();
    EXPECT_EQ(POI_Array.field(1, PoiField::Category),
              QString::fromUtf8("Caf\u00e9s &amp; Bakeries,Test &amp; Cat"));

    // Saved, and read again after a new start: still two categories.
    ASSERT_TRUE(Save_GPX(dir + "/out.gpx", Export_None));
    Category_List.clear();
    Load_Categories();
    const QStringList known = Category_List;
    EXPECT_EQ(known, QStringList({Category_Stored(cafes), "Test &amp; Cat"}));
    path = dir + "/out.gpx";
    Read_GPX(path, 0);
    EXPECT_EQ(Category_List, known);
    EXPECT_EQ(stored(Categories_Key, "Test & Cat"), "On");
    EXPECT_EQ(stored(Categories_Key, "Test &amp; Cat"), "<none>");

    ASSERT_TRUE(Save_GPX(dir + "/bycat.gpx", Export_Category));
    EXPECT_TRUE(QFile::exists(dir + "/bycat_" + cafes + " Test & Cat.gpx"))
        << QDir(dir).entryList().join(", ").toStdString();
}

TEST_F(POIInfoTest, SymbolPreviewFollowsTheListAndTheBar) {
    load(1);
    POI_Record r = poi(1);
    r.Symbol = "Bank";
    POI_Array.set(1, r);
    Custom_Symbol_Folder = test::newTempDir();
    QImage pic(24, 24, QImage::Format_RGB32);
    pic.fill(Qt::red);
    pic.save(Custom_Symbol_Folder + "/005.bmp");
    POI_Info* w = open(1);
    auto* sym = in<QComboBox>(w, "Symbol1");
    auto* bar = in<QScrollBar>(w, "HScroll1");
    EXPECT_EQ(sym->currentText(), "Bank");
    EXPECT_EQ(w->previewCell(), 6);
    EXPECT_EQ(sym->count(), 87); // empty, 85 built in, Custom 5
    EXPECT_EQ(bar->maximum(), 86);

    bar->setValue(0);
    EXPECT_EQ(sym->currentText(), "Waypoint");
    EXPECT_EQ(w->previewCell(), 18);
    bar->setValue(-1);
    EXPECT_EQ(sym->currentIndex(), 0);
    EXPECT_EQ(w->previewCell(), -1);
    // The far end of the bar chooses the last entry and settles one place back.
    bar->setValue(bar->maximum());
    EXPECT_EQ(sym->currentText(), "Custom 5");
    EXPECT_EQ(bar->value(), bar->maximum() - 1);
    EXPECT_TRUE(w->customPictureShown());
    EXPECT_EQ(w->previewCell(), -1);

    const int airport = sym->findText("Airport");
    sym->setCurrentIndex(airport);
    emit sym->activated(airport);
    EXPECT_EQ(bar->value(), airport - 1);
    EXPECT_EQ(w->previewCell(), 130); // the airport icon, not a contact face
    EXPECT_FALSE(w->customPictureShown());

    w->Command3_Click();
    settle();
    EXPECT_EQ(POI_Array.field(1, PoiField::Symbol), "Airport");
    Custom_Symbol_Folder.clear();
}

TEST_F(POIInfoTest, PositionIsStoredAndBroughtBackOnScreen) {
    load(1);
    Write_Config("Win_Info_Top", " 9999999");
    Write_Config("Win_Info_Left", "-9999999");
    POI_Info* w = open(1);
    const QRect avail = w->screen()->availableGeometry();
    EXPECT_TRUE(avail.contains(w->frameGeometry().topLeft()));
    w->move(avail.topLeft() + QPoint(30, 20));
    const QPoint at = w->frameGeometry().topLeft();
    w->Command2_Click();
    settle();
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    EXPECT_EQ(Read_Config("Win_Info_Top"), QString(" %1").arg(Pixels_To_Twips(at.y(), dpi)));
    EXPECT_EQ(Read_Config("Win_Info_Left"), QString(" %1").arg(Pixels_To_Twips(at.x(), dpi)));
}

// Every caption and button has the room its text needs, and every control
// lies inside the field area.
TEST_F(POIInfoTest, NothingIsClippedAndTheColumnsLineUp) {
    load(1);
    POI_Record r = poi(1);
    r.Name = "Pike Place Market &amp; Farmers";
    POI_Array.set(1, r);
    POI_Info* w = open(1);
    QApplication::processEvents();
    auto* frame = in<QWidget>(w, "Frame5");
    const QRect area(QPoint(0, 0), frame->size());
    for (QWidget* c : frame->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(w) || c->isWindow()) continue;
        const QRect box(c->mapTo(frame, QPoint(0, 0)), c->size());
        EXPECT_TRUE(area.contains(box)) << c->objectName().toStdString();
        if (qobject_cast<QLabel*>(c) || qobject_cast<QPushButton*>(c)) {
            if (c->objectName().startsWith("Picture")) continue;
            EXPECT_GE(c->width(), c->minimumSizeHint().width())
                << c->metaObject()->className() << " " << c->objectName().toStdString() << " '"
                << (qobject_cast<QLabel*>(c) ? qobject_cast<QLabel*>(c)->text().toStdString()
                                             : qobject_cast<QPushButton*>(c)->text().toStdString())
                << "'";
        }
    }
    // The window fits a screen 1280 pixels wide.
    EXPECT_LE(frame->width(), 1270);
    // The boxes of the POI and those of its contact block start at one x.
    EXPECT_EQ(in<QLineEdit>(w, "Name1")->mapTo(frame, QPoint()).x(),
              in<QLineEdit>(w, "City")->mapTo(frame, QPoint()).x());
    EXPECT_EQ(in<QLineEdit>(w, "Lat")->mapTo(frame, QPoint()).x(),
              in<QPlainTextEdit>(w, "Address")->mapTo(frame, QPoint()).x());
}

// Pictures of the window for a person to look at (set QVN_SCREENSHOT_DIR and
// run under a real display, e.g. xvfb-run with QT_QPA_PLATFORM=xcb).
TEST_F(POIInfoTest, Screenshot) {
    const QString out = qEnvironmentVariable("QVN_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QVN_SCREENSHOT_DIR not set";
    Work_File = dir + "/QVN.tmp"; // the map page's folder
    Category_List = {"Food", "Lodging", "Fuel", "Attractions", "Camping"};
    POI_Record r;
    r.Latitude = "47.6062100";
    r.Longitude = "-122.3320700";
    r.Elevation = "56.4";
    r.Time = "2024-03-01T10:20:30Z";
    r.Name = "Pike Place Market &amp; Farmers";
    r.Comment = "Open daily&lt;br&gt;Parking nearby";
    r.Description = "Public market overlooking the Elliott Bay waterfront.";
    r.Link = "/data/pics/market.jpg|http://pikeplacemarket.org|/data/snd/bell.mp3";
    r.Address = "85 Pike St&lt;br&gt;Suite 100";
    r.City = "Seattle";
    r.State = "WA";
    r.Country = "USA";
    r.PostCode = "98101";
    r.Phone = "+1 206 682 7453";
    r.Phone2 = "206-555-0101";
    r.Fax = "206-555-0199";
    r.Email = "info@example.org";
    r.Proximity = "150";
    r.Speed = "50";
    r.Symbol = "Shopping Center";
    r.Display = "SymbolAndName";
    r.Category = "Food,Attractions";
    r.Circle_Count = 2;
    r.Circles[1] = {"47.607", "-122.333", "100"};
    r.Circles[2] = {"47.608", "-122.334", "250"};
    r.Bearing_Count = 1;
    r.Bearings[1] = {"90", "15", "1"};
    POI_Array.clear();
    POI_Array.append(r);
    POI_Array.append(poi(2));
    form->POI_List_Update();
    POI_Info* w = open(1);
    // The map page as the user sees it (without a network: its notice).
    QTest::qWait(500);
    for (int k = 0; k < 100 && w->WebBrowser1()->Busy(); ++k) QTest::qWait(100);
    QTest::qWait(300);
    EXPECT_TRUE(w->grab().save(QDir(out).filePath("poi_info_full.png")));
    w->Command16_Click();
    for (int k = 0; k < 100 && w->WebBrowser1()->Busy(); ++k) QTest::qWait(100);
    QTest::qWait(300);
    EXPECT_TRUE(w->grab().save(QDir(out).filePath("poi_info_map_maximized.png")));
    w->Command16_Click();
    w->Command2_Click();
    settle();
    form->Command1_Click();
    w = active();
    QTest::qWait(500);
    EXPECT_TRUE(w->grab().save(QDir(out).filePath("poi_info_new.png")));
}
