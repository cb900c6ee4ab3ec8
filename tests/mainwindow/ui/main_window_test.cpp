#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/binary/ov2_terms.h"
#include "formats/gpx/favorites.h"
#include "mainwindow/card_list.h"
#include "mainwindow/format_table.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/save_dispatch.h"
#include "mainwindow/ui/duplicates_panel.h"
#include "mainwindow/ui/list_tools.h"
#include "mainwindow/ui/poi_list_form.h"
#include "platform/file_names.h"
#include "services/settings.h"
#include "services/settings_store.h"
#include "services/ui/file_dialogs.h"
#include "services/ui/fitted_label.h"
#include "services/ui/gui_user_io.h"
#include "services/ui/progress_frame.h"
#include "services/user_io.h"
#include "support/test_env.h"
#include "support/typing_user.h"
#include "support/waiting_box.h"

#include "form_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qvn;

namespace {

// Drags mime over the window and drops it there, as a file manager does.
void dropOn(QWidget* window, QMimeData& mime) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
}

POI_Record poi(const QString& name) {
    POI_Record r;
    r.Name = name;
    r.Latitude = QStringLiteral("42.3601");
    r.Longitude = QStringLiteral("-71.0589");
    r.Distance = -1;
    return r;
}

void fill(long n) {
    POI_Array.clear();
    for (long i = 1; i <= n; ++i) POI_Array.append(poi(QStringLiteral("P%1").arg(i)));
}

// A small GPX file of the named waypoints.
QString gpxFile(const QString& dir, const QString& name, const QStringList& names) {
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                     "<gpx version=\"1.1\" creator=\"test\">\r\n";
    for (const QString& n : names)
        doc +=
            "<wpt lat=\"47.5\" lon=\"-122.25\">\r\n<name>" + n.toUtf8() + "</name>\r\n</wpt>\r\n";
    doc += "</gpx>\r\n";
    const QString path = dir + "/" + name;
    test::writeAll(path, doc);
    return path;
}

void fillNames(const QStringList& names) {
    POI_Array.clear();
    for (const QString& n : names) POI_Array.append(poi(n));
}

class MainWindowTest : public test::FormTest {
protected:
    void SetUp() override {
        // A private, empty settings store and program folder for every test.
        FormTest::SetUp();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }

    template <class T> T* child(const char* name) {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    // Element k of a control array.
    template <class T> T* element(const char* name, int k) {
        for (T* w : form->findChildren<T*>(QString::fromLatin1(name)))
            if (w->property("index").toInt() == k) return w;
        return nullptr;
    }
    QAction* action(const char* name) { return child<QAction>(name); }
    QScrollBar* bar() { return child<QScrollBar>("VScroll1"); }
    bool cardVisible(int k) { return element<QFrame>("Frame1", k)->isVisibleTo(form); }
    QString cardName(int k) {
        return child<QLabel>(QStringLiteral("POI_Name%1").arg(k + 1).toLatin1())->text();
    }
    // The highlighted card, -1 for none.
    int highlighted() {
        int found = -1;
        for (int k = 0; k < 4; ++k)
            if (element<QFrame>("Frame1", k)->palette().color(QPalette::Window) ==
                QColor(192, 192, 255))
                found = k;
        return found;
    }
    void load(long n) {
        fill(n);
        Page_Top = 1;
        form->POI_List_Update();
        form->POI_Name1_Click();
    }
    // One wheel notch with the pointer over the cards (away = away from the user).
    void wheel(bool away, bool overCards = true) {
        QWidget* target = overCards ? static_cast<QWidget*>(child<QLabel>("POI_Name2"))
                                    : static_cast<QWidget*>(child<QWidget>("Detail_Host"));
        const QPoint local(5, 5);
        QWheelEvent e(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(),
                      QPoint(0, away ? 120 : -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        static quint64 stamp = 1000;
        e.setTimestamp(++stamp);
        QApplication::sendEvent(target, &e);
    }
    void key(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* focus = child<QLineEdit>("Text3");
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key(qtKey), mods);
    }
};

} // namespace

TEST_F(MainWindowTest, ControlsCarryTheirNamesCaptionsAndShortcuts) {
    for (const char* n : {"Frame2", "POI_Name1", "POI_Addr4", "POI_Cnt", "VScroll1", "Command1",
                          "Command2", "Command3", "Command4", "Command7", "Units", "Label20",
                          "Text3", "Detail_Host", "Progress_Host", "Map_Frame"})
        EXPECT_NE(child<QWidget>(n), nullptr) << n;
    for (int k = 0; k < 4; ++k) {
        EXPECT_NE(element<QFrame>("Frame1", k), nullptr);
        EXPECT_NE(element<QLabel>("Label3", k), nullptr);
        EXPECT_NE(element<QLabel>("Label4", k), nullptr);
    }
    EXPECT_EQ(child<QPushButton>("Command1")->text(), "Add New POI");
    EXPECT_EQ(child<QPushButton>("Command2")->text(), "Search by name");
    EXPECT_EQ(child<QLabel>("POI_Name3")->toolTip(),
              "Click to preview. Double click to edit. Right click for more options.");

    struct Item {
        const char* name;
        const char* caption;
        QKeySequence keys;
    };
    const Item items[] = {
        {"Menu_File_Open", "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"Menu_file_Append", "&Merge Open...", QKeySequence(Qt::CTRL | Qt::Key_M)},
        {"Menu_File_Save_As", "Save &As...", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"Menu_File_exit", "E&xit", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"Menu_Find_Next", "Find Next", QKeySequence(Qt::Key_F3)},
        {"Menu_Options_Internet", "Enable Internet", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"Menu_Sort_Route", "Sort by &Best Route", QKeySequence(Qt::CTRL | Qt::Key_B)},
        {"Menu_Tools_BaseCamp_Edit", "Open in BaseCamp", QKeySequence(Qt::Key_F11)},
        {"Menu_View_on_Map", "View All POIs on Map", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"Menu_Help_About", "About...", QKeySequence()},
    };
    for (const Item& it : items) {
        QAction* a = action(it.name);
        ASSERT_NE(a, nullptr) << it.name;
        EXPECT_EQ(a->text(), it.caption) << it.name;
        EXPECT_EQ(a->shortcut(), it.keys) << it.name;
    }
    EXPECT_TRUE(action("Menu_Options_Internet")->isCheckable());
    EXPECT_TRUE(action("Menu_Options_Internet")->isChecked());
    EXPECT_FALSE(action("Menu_File_Open_Dir")->isVisible());
    EXPECT_FALSE(action("sep1")->isVisible());

    QStringList context;
    for (QAction* a : form->contextMenu()->actions()) context << a->text();
    EXPECT_EQ(context,
              QStringList({"Add New POI", "Delete Highlighted POI", "Set as Current Location",
                           "Copy POI Info to Clipboard", "Copy POI as URL to Clipboard",
                           "Open in GoogleEarth(tm)", "Open in StreetView(tm)"}));
    EXPECT_EQ(form->contextMenu()->title(), "Right_Click");
    QStringList tops;
    for (QAction* a : form->menuBar()->actions()) tops << a->text();
    EXPECT_EQ(tops, QStringList({"&File", "&Edit", "&Options", "&Tools", "&View", "&Help"}));
}

TEST_F(MainWindowTest, EmptyListHidesCardsBarAndDisablesPaging) {
    form->POI_List_Update();
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(cardVisible(k));
    EXPECT_EQ(child<QLabel>("POI_Cnt")->text(), "0");
    EXPECT_FALSE(bar()->isVisibleTo(form));
    EXPECT_FALSE(child<QPushButton>("Command3")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("Command4")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("Command2")->isEnabled());
}

TEST_F(MainWindowTest, PagingShowsTheRightCardsAndButtons) {
    load(6);
    EXPECT_EQ(cardName(0), "P1");
    EXPECT_EQ(highlighted(), 0);
    EXPECT_EQ(Current_POI, 1);
    QTest::mouseClick(child<QPushButton>("Command4"), Qt::LeftButton);
    EXPECT_EQ(Page_Top, 5);
    EXPECT_EQ(cardName(0), "P5");
    EXPECT_EQ(cardName(1), "P6");
    EXPECT_TRUE(cardVisible(1));
    EXPECT_FALSE(cardVisible(2));
    EXPECT_FALSE(cardVisible(3));
    EXPECT_FALSE(child<QPushButton>("Command4")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("Command3")->isEnabled());

    // A list that shrank under the page shows its last page on refresh, and
    // a card past its end selects its last POI: the cards never look empty
    // while the list holds POIs.
    const struct {
        long top, count, shownTop, selected;
    } shrunk[] = {{9, 8, 5, 8}, {13, 8, 5, 8}, {21, 8, 5, 8}, {21, 22, 21, 22}, {9, 1, 1, 1}};
    for (const auto& c : shrunk) {
        fill(24);
        Page_Top = c.top;
        form->POI_List_Update();
        POI_Array.setCount(c.count);
        form->POI_List_Update();
        form->POI_Name4_Click();
        EXPECT_EQ(Page_Top, c.shownTop) << c.top << " " << c.count;
        EXPECT_TRUE(cardVisible(0));
        EXPECT_EQ(Current_POI, c.selected) << c.top << " " << c.count;
        EXPECT_EQ(highlighted(), c.selected - c.shownTop);
    }

    load(12);
    Page_Top = 9;
    form->Command3_Click();
    EXPECT_EQ(Page_Top, 5);
    EXPECT_EQ(Current_POI, 5);
    EXPECT_EQ(highlighted(), 0);
}

TEST_F(MainWindowTest, ScrollBarFollowsTheListSize) {
    struct Case {
        long count;
        bool visible;
        long step;
        long maximum;
    };
    for (const Case& c : {Case{25, false, 1, 25}, Case{26, true, 1, 26},
                          Case{32699, true, 1, 32699}, Case{32700, true, 2, 16350}}) {
        fill(c.count);
        Page_Top = 1;
        form->POI_List_Update();
        EXPECT_EQ(bar()->isVisibleTo(form), c.visible) << c.count;
        EXPECT_EQ(Scroll_Step, c.step) << c.count;
        EXPECT_EQ(bar()->maximum(), c.maximum) << c.count;
    }
    // With step 2, value 7 selects POI 14 on card 2 of the page at 13.
    bar()->setValue(7);
    EXPECT_EQ(Current_POI, 14);
    EXPECT_EQ(Page_Top, 13);
    EXPECT_EQ(highlighted(), 1);

    load(30);
    bar()->setValue(27);
    EXPECT_EQ(Current_POI, 27);
    EXPECT_EQ(Page_Top, 25);
    EXPECT_EQ(highlighted(), 2);
    EXPECT_EQ(bar()->value(), 25);
}

TEST_F(MainWindowTest, HalfAMillionPoisPageFromEndToEnd) {
    POI_Array.setCount(kMaxPois);
    POI_Array.setField(kMaxPois, PoiField::Name, QStringLiteral("Last"));
    Page_Top = 1;
    form->POI_List_Update();
    EXPECT_EQ(Scroll_Step, 16);
    EXPECT_EQ(bar()->maximum(), 31250);
    key(Qt::Key_End);
    EXPECT_EQ(Current_POI, kMaxPois);
    EXPECT_EQ(Page_Top, 499997);
    EXPECT_EQ(cardName(3), "Last");
    EXPECT_EQ(highlighted(), 3);
    EXPECT_EQ(bar()->value(), 31249);

    // Add New POI on a full list is refused before anything changes.
    form->Command1_Click();
    EXPECT_EQ(io.messages().size(), 1);
    EXPECT_EQ(Current_POI, kMaxPois);
}

TEST_F(MainWindowTest, DeleteKeepsTheListAndSelectionConsistent) {
    // POI 2 of 10: the later POIs move down, card 2 shows the former POI 3.
    load(10);
    form->POI_Name2_Click();
    form->Menu_Delete_POI_Click();
    EXPECT_EQ(POI_Count(), 9);
    EXPECT_EQ(cardName(1), "P3");
    EXPECT_EQ(Current_POI, 2);
    EXPECT_EQ(highlighted(), 1);
    EXPECT_EQ(Modified_Flag, 1);

    // POI 5 of 5 on the page at 5: back to the page at 1, card 4.
    load(5);
    Page_Top = 5;
    form->POI_List_Update();
    form->POI_Name1_Click();
    form->Menu_Delete_POI_Click();
    EXPECT_EQ(POI_Count(), 4);
    EXPECT_EQ(Current_POI, 4);
    EXPECT_EQ(Page_Top, 1);
    EXPECT_EQ(highlighted(), 3);

    // POI 26 of 26 on the page at 25: the bar goes, POI 25 becomes current.
    load(26);
    Page_Top = 25;
    form->POI_List_Update();
    form->POI_Name2_Click();
    EXPECT_TRUE(bar()->isVisibleTo(form));
    key(Qt::Key_Delete);
    EXPECT_EQ(POI_Count(), 25);
    EXPECT_EQ(Current_POI, 25);
    EXPECT_EQ(Page_Top, 25);
    EXPECT_FALSE(bar()->isVisibleTo(form));
    EXPECT_EQ(highlighted(), 0);

    // The last POI of all: an empty list, nothing left to show.
    load(1);
    form->Menu_Delete_POI_Click();
    EXPECT_EQ(POI_Count(), 0);
    EXPECT_FALSE(cardVisible(0));
    Modified_Flag = 0;
    key(Qt::Key_Delete); // nothing to delete
    EXPECT_EQ(Modified_Flag, 0);
}

TEST_F(MainWindowTest, KeysMoveTheSelectionAndStillReachTheFocusedControl) {
    load(6);
    key(Qt::Key_Up);
    EXPECT_EQ(Current_POI, 1);
    for (int i = 0; i < 3; ++i) key(Qt::Key_Down);
    EXPECT_EQ(Current_POI, 4);
    key(Qt::Key_Down);
    EXPECT_EQ(Current_POI, 5);
    EXPECT_EQ(Page_Top, 5);
    EXPECT_EQ(highlighted(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_Down); // at the last POI: no wrap-around
    EXPECT_EQ(Current_POI, 6);
    key(Qt::Key_Home);
    EXPECT_EQ(Current_POI, 1);
    key(Qt::Key_PageDown);
    EXPECT_EQ(Page_Top, 5);
    key(Qt::Key_PageUp);
    EXPECT_EQ(Page_Top, 1);

    fillNames({"Alpha", "Bravo", "bravo", "Bingo", ""});
    Page_Top = 1;
    form->POI_List_Update();
    form->POI_Name2_Click();
    auto* text3 = child<QLineEdit>("Text3");
    text3->clear();
    key(Qt::Key_B);
    EXPECT_EQ(Current_POI, 4);
    EXPECT_EQ(text3->text(), "b"); // the key was previewed, not consumed
    key(Qt::Key_B);
    EXPECT_EQ(Current_POI, 2);
    key(Qt::Key_B, Qt::ShiftModifier);
    EXPECT_EQ(Current_POI, 2);
    key(Qt::Key_7);
    EXPECT_EQ(Current_POI, 2);

    // Home and End on an empty list.
    POI_Array.clear();
    form->POI_List_Update();
    key(Qt::Key_End);
    EXPECT_EQ(Current_POI, 0);
    key(Qt::Key_Home);
    EXPECT_EQ(Current_POI, 1);
}

// The list's keys page the list and leave the Units box alone: at start-up,
// after a unit was chosen and after a dialog that held the window closed.
TEST_F(MainWindowTest, KeysReachTheListNotTheUnitsBox) {
    load(12);
    QApplication::setActiveWindow(form);
    auto* units = child<QComboBox>("Units");
    // Each key moves the list and leaves the unit as it is.
    const auto pressAll = [&](int unit) {
        const struct {
            Qt::Key key;
            long top, current;
        } keys[] = {{Qt::Key_PageDown, 5, 5}, {Qt::Key_Down, 5, 6}, {Qt::Key_Up, 5, 5},
                    {Qt::Key_Up, 1, 4},       {Qt::Key_End, 9, 12}, {Qt::Key_Home, 1, 1}};
        for (const auto& k : keys) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : form, k.key);
            EXPECT_EQ(Page_Top, k.top) << k.key;
            EXPECT_EQ(Current_POI, k.current) << k.key;
            EXPECT_EQ(units->currentIndex(), unit) << k.key;
        }
    };
    EXPECT_NE(QApplication::focusWidget(), units);
    pressAll(0);

    // A click into the box gives it the keys; a unit chosen gives them back.
    units->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(units, Qt::Key_Down);
    EXPECT_EQ(units->currentIndex(), 1);
    QApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), units);
    pressAll(1);

    // A dialog that held the window closes.
    action("Menu_Replace_Field")->trigger();
    QWidget* dialog = window("Replace_Field_Form");
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(form->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(form->isEnabled());
    QApplication::setActiveWindow(form);
    EXPECT_NE(QApplication::focusWidget(), units);
    pressAll(1);
}

TEST_F(MainWindowTest, WheelOverTheCardsMovesByPagesBothWays) {
    load(30);
    QList<long> seen;
    for (int i = 0; i < 8; ++i) {
        wheel(false);
        seen << Current_POI;
    }
    EXPECT_EQ(seen, QList<long>({5, 9, 13, 17, 21, 25, 27, 27}));
    EXPECT_EQ(bar()->value(), 25);
    seen.clear();
    for (int i = 0; i < 7; ++i) {
        wheel(true);
        seen << Current_POI;
    }
    EXPECT_EQ(seen, QList<long>({21, 17, 13, 9, 5, 1, 1}));

    // Below 26 POIs the bar is hidden, yet the wheel goes back up as well.
    load(10);
    wheel(false);
    EXPECT_EQ(Current_POI, 5);
    wheel(false);
    EXPECT_EQ(Current_POI, 7);
    wheel(true);
    EXPECT_EQ(Current_POI, 1);

    load(6);
    wheel(false);
    wheel(false);
    EXPECT_EQ(Current_POI, 3);

    // Over the detail page, with no duplicates panel, nothing moves.
    load(30);
    wheel(false, false);
    EXPECT_EQ(Current_POI, 1);
    // With the duplicates panel open, the wheel there moves its list.
    long turned = 0;
    mainWindowLinks().Duplicates_Wheel = [&](long rotation) {
        turned = rotation;
        return true;
    };
    wheel(true, false);
    EXPECT_EQ(turned, 120);
    EXPECT_EQ(Current_POI, 1);
}

// The menu acts on the card right-clicked: it is selected first.
TEST_F(MainWindowTest, RightClickSelectsTheCardAndOpensTheMenu) {
    load(8);
    POI_Array.setField(3, PoiField::Latitude, "12.5");
    QTest::mouseClick(child<QLabel>("POI_Name3"), Qt::RightButton);
    EXPECT_TRUE(form->contextMenu()->isVisible());
    EXPECT_EQ(highlighted(), 2);
    EXPECT_EQ(Current_POI, 3);
    form->contextMenu()->hide();
    action("Menu_URL_Clipboard")->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().contains("q=12.5,-71.0589&"));

    QTest::mouseClick(child<QLabel>("POI_Addr1"), Qt::LeftButton);
    EXPECT_EQ(Current_POI, 1);
    QTest::mouseClick(child<QLabel>("POI_Addr3"), Qt::LeftButton);
    EXPECT_EQ(highlighted(), 2);
    EXPECT_EQ(Current_POI, 3);
    // The card's margin is part of the card.
    QFrame* card4 = element<QFrame>("Frame1", 3);
    QTest::mouseClick(card4, Qt::LeftButton, {}, QPoint(card4->width() / 2, card4->height() - 2));
    EXPECT_EQ(Current_POI, 4);

    long edited = 0;
    mainWindowLinks().Update_POI_Info = [&](long& i) { edited = i; };
    QTest::mouseDClick(element<QLabel>("Label4", 1), Qt::LeftButton);
    EXPECT_EQ(edited, 2);
}

// The commands on the current POI say so when there is none.
TEST_F(MainWindowTest, CommandsWithoutACurrentPoiSaySo) {
    for (const char* name :
         {"Menu_Delete_POI", "Menu_Set_Location", "Menu_Copy_Clipboard", "Menu_URL_Clipboard"}) {
        load(3);
        QApplication::clipboard()->setText("before");
        Current_POI = 0;
        Modified_Flag = 0;
        io.shown.clear();
        action(name)->trigger();
        EXPECT_EQ(io.messages(), QStringList{No_Current_POI_Message}) << name;
        EXPECT_EQ(POI_Count(), 3) << name;
        EXPECT_EQ(Modified_Flag, 0) << name;
        EXPECT_EQ(QApplication::clipboard()->text(), "before") << name;
    }
}

TEST_F(MainWindowTest, CopyCommandsPutTheCurrentPoiOnTheClipboard) {
    load(1);
    POI_Array.setField(1, PoiField::Name, QStringLiteral("Fish &amp; Chips"));
    POI_Array.setField(1, PoiField::Address, QStringLiteral("1 Main &amp; 2nd St"));
    form->Menu_Copy_Clipboard_Click();
    // One "&" each, as typed: the doubling of captions stays on the cards.
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(
        "(Lon, Lat)= -71.0589, 42.3601\r\nFish & Chips\r\n1 Main & 2nd St"))
        << QApplication::clipboard()->text().toStdString();
    form->Menu_URL_Clipboard_Click();
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(
        "/?ie=UTF8&q=42.3601,-71.0589&ll=42.3601,-71.0589&mrt=kmlkmz"));
}

// A POI without a usable position has no link to copy: the command says why
// and the clipboard keeps what it held.
TEST_F(MainWindowTest, CopyAsUrlWithoutAPositionSaysWhy) {
    const struct {
        const char* lat;
        const char* lon;
    } cases[] = {{"", ""},           {"", "-71.0589"},     {"42.3601", " "}, {"N/A", "-71.0589"},
                 {"95", "-71.0589"}, {"42.3601", "180.5"}, {"-90.5", "0"},   {"42.3601", "-181"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lat) + "," + c.lon);
        load(1);
        POI_Array.setField(1, PoiField::Latitude, QString::fromUtf8(c.lat));
        POI_Array.setField(1, PoiField::Longitude, QString::fromUtf8(c.lon));
        QApplication::clipboard()->setText("before");
        io.shown.clear();
        action("Menu_URL_Clipboard")->trigger();
        EXPECT_EQ(io.messages(), QStringList{No_URL_Position_Notice});
        EXPECT_EQ(QApplication::clipboard()->text(), "before");
    }
}

TEST_F(MainWindowTest, LinkPickerStoresTheStoredFormAndMarksTheList) {
    load(2);
    const QString dir = test::newTempDir();
    const QString file = dir + "/my song.mp3";
    test::writeAll(file, "x");
    struct Picker : FileDialogBackend {
        QString answer;
        Request asked;
        bool open(const Request&, Answer&) override { return false; }
        bool save(const Request&, Answer&) override { return false; }
        QString folder(const Request& r) override {
            asked = r;
            return answer;
        }
        bool confirmReplace(QWidget*, const QString&) override { return false; }
    } picker;
    picker.answer = file;
    Set_File_Dialog_Backend(&picker);
    form->Image1_DblClick();
    Set_File_Dialog_Backend(nullptr);
    EXPECT_EQ(picker.asked.title, "Select a folder, a JPG, BMP or MP3 File");
    EXPECT_TRUE(picker.asked.includeFiles);
    EXPECT_EQ(POI_Array.field(1, PoiField::Link), QString(file).replace(" ", "%20"));
    EXPECT_EQ(Modified_Flag, 1);
}

TEST_F(MainWindowTest, LongOperationKeepsListCommandsOff) {
    load(5);
    io.enterBusy();
    key(Qt::Key_Delete);
    EXPECT_EQ(POI_Count(), 5);
    form->setCommand("Menu_Sort_Name", [] { POI_Array.clear(); });
    action("Menu_Sort_Name")->trigger();
    EXPECT_EQ(POI_Count(), 5);
    emit child<QMenu>("Menu_Tools")->aboutToShow();
    EXPECT_FALSE(action("Menu_Sort_Name")->isEnabled());
    form->Busy_Changed();
    EXPECT_FALSE(child<QPushButton>("Command7")->isEnabled());
    EXPECT_TRUE(action("Menu_Copy_Clipboard")->isEnabled()); // reads the list only
    key(Qt::Key_Down); // moving through the list is still fine
    EXPECT_EQ(Current_POI, 2);
    io.leaveBusy();
    form->Busy_Changed();
    EXPECT_TRUE(action("Menu_Sort_Name")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("Command7")->isEnabled());
    // Add New POI waits for the edit window.
    EXPECT_FALSE(child<QPushButton>("Command1")->isEnabled());
    mainWindowLinks().Create_POI_Info = [] { return nullptr; };
    form->Busy_Changed();
    EXPECT_TRUE(child<QPushButton>("Command1")->isEnabled());
    action("Menu_Sort_Name")->trigger();
    EXPECT_EQ(POI_Count(), 0);
}

TEST_F(MainWindowTest, ClosingTheWindowThatDisabledTheMainWindowEnablesIt) {
    // A window that stays open (the search dialog) does not hold the main window.
    QWidget finder;
    finder.setWindowTitle("Find");
    finder.show();
    QApplication::processEvents();
    QWidget editor;
    form->setEnabled(false); // the edit window disables the main window as it loads
    editor.show();
    QApplication::processEvents();
    editor.close();
    QTest::qWait(10);
    EXPECT_TRUE(form->isEnabled());

    // While the window that disabled it is open, a message box closing changes nothing.
    QWidget editor2;
    form->setEnabled(false);
    editor2.show();
    QApplication::processEvents();
    // A close of the main window waits for that window and brings it, not
    // the search dialog, to the front.
    finder.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&finder, test::kEventWaitMs));
    EXPECT_FALSE(form->close());
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(editor2.windowHandle()->isActive());
    QWidget box;
    box.show();
    QApplication::processEvents();
    box.close();
    QTest::qWait(10);
    EXPECT_FALSE(form->isEnabled());
    editor2.close();
    QTest::qWait(10);
    EXPECT_TRUE(form->isEnabled());
}

// When the main window closes the program ends: the search dialog, which does
// not hold the main window, goes with it, whether the desktop (the Close box,
// Alt+F4) or the program closes it. A close that is cancelled closes nothing.
TEST_F(MainWindowTest, ClosingTheMainWindowClosesTheSearchDialog) {
    const struct {
        const char* name;
        bool unsaved;
        int answer;     // to the save prompt: 0 none asked, 1 Cancel, 2 No
        bool byDesktop; // QWindow::close, as the Close box and Alt+F4 send it
        bool closes;
    } cases[] = {
        {"saved list, by the desktop", false, 0, true, true},
        {"saved list, by the program", false, 0, false, true},
        {"unsaved list answered No, by the desktop", true, 2, true, true},
        {"unsaved list answered No, by the program", true, 2, false, true},
        {"unsaved list answered Cancel", true, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!form->isVisible()) {
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        }
        load(3);
        Set_Caption(Document_Caption("/data/a.gpx"));
        Modified_Flag = c.unsaved ? 1 : 0;
        io.shown.clear();
        action("Menu_Find")->trigger();
        QPointer<QWidget> find = window("Find_Form");
        ASSERT_TRUE(find);
        if (c.answer) io.queueAnswer(c.answer);
        EXPECT_EQ(c.byDesktop ? form->windowHandle()->close() : form->close(), c.closes);
        settle();
        EXPECT_EQ(io.shown.size(), c.answer ? 1 : 0);
        EXPECT_EQ(form->isVisible(), !c.closes);
        EXPECT_EQ(find && find->isVisible(), !c.closes);
        if (c.closes) { // no window is left to keep the program running
            for (QWidget* w : QApplication::topLevelWidgets())
                EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        }
        if (find) find->close();
        settle();
    }
}

// A window that holds the main window disabled stays above it, and a close of
// the main window, refused, brings it back to the front: restored when it was
// minimized, together with the main window when that went down too (a
// desktop that minimizes a window's owner minimizes the window with it).
TEST_F(MainWindowTest, AWindowThatHoldsTheMainWindowStaysAboveItAndComesBack) {
    const struct {
        const char* menu;
        const char* window;
        bool mainMinimized;
    } cases[] = {
        {"Menu_Replace_Field", "Replace_Field_Form", false},
        {"Menu_Replace_Field", "Replace_Field_Form", true},
        {"Menu_Find_Duplicates", "Find_Duplicates_Form", false},
        {"Menu_Find_POI_Route", "Find_POI_Route", true},
        {"Menu_Preferences", "Preferences_Form", true},
        {"Menu_Help_About", "About_Form", false},
        {"Menu_CSV_Fields", "CSV_Fields_Form", false},
        {"Menu_CSV_4Fields", "CSV_4Fields_Form", true},
    };
    load(3);
    Route_Point_Count = 1; // Find POI on Route opens only over a route
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        action(c.menu)->trigger();
        QPointer<QWidget> holder = window(c.window);
        ASSERT_TRUE(holder);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(holder));
        EXPECT_FALSE(form->isEnabled());
        ASSERT_TRUE(holder->windowHandle());
        EXPECT_EQ(holder->windowHandle()->transientParent(), form->windowHandle());

        holder->showMinimized();
        if (c.mainMinimized) form->showMinimized();
        // The main window has the focus, so that only the close itself can
        // bring the holding window forward. (A window counts as active also
        // while a window above it that names it as owner has the focus.)
        form->activateWindow();
        ASSERT_TRUE(
            test::waitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }));
        EXPECT_FALSE(form->windowHandle()->close());
        settle();
        EXPECT_EQ(QGuiApplication::focusWindow(), holder->windowHandle());
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(holder->isMinimized());
        EXPECT_FALSE(form->isMinimized());

        holder->close();
        settle();
        EXPECT_TRUE(form->isEnabled());
    }

    // A question or a message waiting for its answer holds the window the same
    // way (File > Save asking whether to overwrite, say): a close brings it back.
    // A box that names no owner brings back the minimized window all the same.
    GuiUserIo gui;
    gui.setMainWindow(form);
    setUserIo(&gui);
    enum class Box { Question, Message, Unowned_Message };
    const struct {
        const char* name;
        Box box;
        bool mainMinimized;
    } boxes[] = {
        {"question", Box::Question, false},
        {"question, main window minimized", Box::Question, true},
        {"message, main window minimized", Box::Message, true},
        {"message with no owner, main window minimized", Box::Unowned_Message, true},
    };
    for (const auto& c : boxes) {
        SCOPED_TRACE(c.name);
        bool checked = false;
        QTimer::singleShot(0, form, [&] {
            if (c.box == Box::Unowned_Message) {
                QWidget* box = QApplication::activeModalWidget();
                ASSERT_TRUE(box && box->windowHandle());
                EXPECT_EQ(box->windowHandle()->transientParent(), nullptr);
            }
            test::closeUnderWaitingBox(form,
                                       c.mainMinimized ? QList<QWidget*>{form} : QList<QWidget*>{},
                                       QDialog::Accepted);
            checked = true;
        });
        switch (c.box) {
        case Box::Question:
            userIo().question("Overwrite?", QString(), MsgIcon::Question, 2, false, {"Yes", "No"},
                              2);
            break;
        case Box::Message:
            userIo().message("Saved.");
            break;
        case Box::Unowned_Message: {
            QMessageBox box(QMessageBox::NoIcon, "Quorvin", "Saved.");
            box.exec();
            break;
        }
        }
        EXPECT_TRUE(checked);
        EXPECT_TRUE(form->isVisible());
    }
    setUserIo(&io);
}

TEST_F(MainWindowTest, CloseBoxIsRefusedWhileTheMapCoversTheCards) {
    form->mapFrame()->show();
    form->close();
    EXPECT_TRUE(form->isVisible());
    form->mapFrame()->hide();
}

TEST_F(MainWindowTest, InternetSwitchTogglesCheckAndFlag) {
    form->Menu_Options_Internet_Click();
    EXPECT_TRUE(Internet_Disabled);
    EXPECT_FALSE(action("Menu_Options_Internet")->isChecked());
    form->Menu_Options_Internet_Click();
    EXPECT_FALSE(Internet_Disabled);
    EXPECT_TRUE(action("Menu_Options_Internet")->isChecked());
}

TEST_F(MainWindowTest, HintButtonsShowTheirTexts) {
    QTest::mouseClick(child<QPushButton>("Command9"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("Command5"), Qt::LeftButton);
    EXPECT_EQ(io.messages(), QStringList({"Have a nice trip!", "Turn your head left! LOL!"}));
}

TEST_F(MainWindowTest, AddNewPoiPreparesAFreshEditWindow) {
    load(3);
    Custom_Symbol_Folder = test::newTempDir();
    for (const char* f : {"000.bmp", "012.bmp", "0AB.bmp", "100.bmp"})
        test::writeAll(Custom_Symbol_Folder + "/" + f, "");
    Category_List = QStringList({"Food", "Fuel"});

    // A stand-in with the edit window's control names, as the window builds them.
    QPointer<QWidget> made;
    long currentWhenMade = -1;
    mainWindowLinks().Create_POI_Info = [&] {
        currentWhenMade = Current_POI;
        auto* w = new QWidget;
        for (const char* n : {"Lat", "Name1", "Desc", "Text1"}) {
            auto* e = new QLineEdit("old", w);
            e->setObjectName(n);
        }
        for (const char* n : {"Label20", "Label21", "Label23"}) (new QLabel(w))->setObjectName(n);
        auto* sym = new QComboBox(w);
        sym->setObjectName("Symbol1");
        sym->addItems({"Waypoint", "Airport"});
        sym->setCurrentIndex(1);
        auto* hs = new QScrollBar(Qt::Horizontal, w);
        hs->setObjectName("HScroll1");
        hs->setRange(-1, 1);
        hs->setValue(1);
        auto* cats = new QListWidget(w);
        cats->setObjectName("Categories");
        cats->addItem("stale");
        made = w;
        return w;
    };
    form->Command1_Click();
    ASSERT_TRUE(made);
    EXPECT_EQ(Current_POI, 4);
    EXPECT_EQ(currentWhenMade, 4); // the window is made on the new slot, not the last POI
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->findChild<QLineEdit*>("Name1")->text(), "");
    EXPECT_EQ(made->findChild<QLabel*>("Label20")->text(), "meters");
    EXPECT_EQ(made->findChild<QLabel*>("Label21")->text(), "km/h");
    auto* sym = made->findChild<QComboBox*>("Symbol1");
    EXPECT_EQ(sym->currentIndex(), 0);
    QStringList entries;
    for (int i = 0; i < sym->count(); ++i) entries << sym->itemText(i);
    entries.sort();
    // 000.bmp and 0AB.bmp both read as number 0: one entry.
    EXPECT_EQ(entries, QStringList({"Airport", "Custom 0", "Custom 12", "Waypoint"}));
    EXPECT_EQ(made->findChild<QScrollBar*>("HScroll1")->value(), -1);
    EXPECT_EQ(made->findChild<QScrollBar*>("HScroll1")->maximum(), 3);
    auto* cats = made->findChild<QListWidget*>("Categories");
    ASSERT_EQ(cats->count(), 2);
    EXPECT_EQ(cats->item(1)->text(), "Fuel");
    EXPECT_EQ(POI_Count(), 3); // the record is written only when the edit window saves
    delete made;
    Custom_Symbol_Folder.clear();
    Category_List.clear();
}

// The item is checkable: a click or Ctrl+W flips its tick before the handler
// runs, and each one must still switch Internet use once, both ways.
TEST_F(MainWindowTest, InternetSwitchWorksFromTheMenuAndItsShortcut) {
    QAction* item = action("Menu_Options_Internet");
    const std::function<void()> ways[] = {
        [&] { item->trigger(); },
        [&] {
            auto* text3 = child<QLineEdit>("Text3");
            text3->setFocus();
            QTest::keyClick(text3, Qt::Key_W, Qt::ControlModifier);
        },
        [&] { form->Menu_Options_Internet_Click(); }, // the edit window's Ctrl+W
    };
    for (const auto& press : ways) {
        press();
        EXPECT_TRUE(Internet_Disabled);
        EXPECT_FALSE(item->isChecked());
        EXPECT_EQ(config("Internet"), "Disabled");
        press();
        EXPECT_FALSE(Internet_Disabled);
        EXPECT_TRUE(item->isChecked());
        EXPECT_EQ(config("Internet"), "Enabled");
    }
    // A change made elsewhere (Preferences) shows when the menu opens.
    Internet_Disabled = true;
    child<QMenu>("MEnu_Option")->aboutToShow();
    EXPECT_FALSE(item->isChecked());
    Internet_Disabled = false;
}

TEST_F(MainWindowTest, InternetSwitchIsStoredAtOnce) {
    form->Menu_Options_Internet_Click();
    EXPECT_EQ(config("Internet"), "Disabled");
    form->Menu_Options_Internet_Click();
    EXPECT_EQ(config("Internet"), "Enabled");
}

// Settings that the window cannot write (a full disk; here a limit on file
// sizes below the settings file's size) are said in one box a run, naming
// the file and the reason. The file stays as it was; the recent files hold
// for the run. So is a settings file that cannot even be read (a folder in
// its place, which root cannot read either), in the recent files' batch as
// out of it.
TEST_F(MainWindowTest, SettingsThatCannotBeWrittenAreSaidInOneBox) {
    Write_Config("Pad", QString(64 * 1024, 'x'));
    const QString store = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Drennix/Quorvin/settings.reg";
    const QByteArray before = test::readAll(store);
    const QString a = gpxFile(dir, "a.gpx", {"Alpha"});
    const QString b = gpxFile(dir, "b.gpx", {"Bravo"});
    struct Dialogs : FileDialogBackend {
        QStringList files;
        bool open(const Request&, Answer& ans) override {
            ans.files = files;
            return true;
        }
        bool save(const Request&, Answer&) override { return false; }
        QString folder(const Request&) override { return {}; }
        bool confirmReplace(QWidget*, const QString&) override { return false; }
    } dialogs;
    Set_File_Dialog_Backend(&dialogs);
    const auto end = qScopeGuard([] { Set_File_Dialog_Backend(nullptr); });
    struct Case {
        const char* what;
        bool folder;
        bool open; // files are opened (their recent-file entries stored in one batch)
    } cases[] = {
        {"a size limit", false, true},
        {"a folder, files opened", true, true},
        {"a folder, one change alone", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reg_Reload_Store(); // a new run
        io.shown.clear();
        if (c.folder && !QFileInfo(store).isDir()) {
            ASSERT_TRUE(QFile::remove(store));
            ASSERT_TRUE(QDir().mkpath(store));
        }
        {
            std::optional<test::File_Size_Limit> limit;
            if (!c.folder) limit.emplace(32 * 1024);
            for (const QString& file : {a, b}) {
                if (!c.open) break;
                dialogs.files = {file};
                action("Menu_File_Open")->trigger();
            }
            form->Menu_Options_Internet_Click();
        }
        if (c.folder) {
            ASSERT_EQ(io.messages().size(), 1) << qPrintable(io.messages().join('\n'));
            EXPECT_TRUE(io.lastMessage().startsWith(
                "The settings file " + store + " could not be written: it could not be read ("))
                << qPrintable(io.lastMessage());
            EXPECT_TRUE(io.lastMessage().contains("directory")) << qPrintable(io.lastMessage());
            EXPECT_TRUE(QFileInfo(store).isDir());
        } else {
            EXPECT_EQ(io.messages(), QStringList{Settings_Not_Written_Text(
                                         store, QString::fromLocal8Bit(std::strerror(EFBIG)))});
            EXPECT_EQ(test::readAll(store), before);
        }
        EXPECT_EQ(cardName(0), "Bravo");
        // The menu shows a long name shortened, as its caption does.
        EXPECT_EQ(Recent_Files[0], b);
        EXPECT_EQ(Recent_Files[1], a);
        EXPECT_EQ(element<QAction>("File_Open_History", 1)->text(), Recent_File_Caption(0));
        EXPECT_EQ(element<QAction>("File_Open_History", 2)->text(), Recent_File_Caption(1));
    }
}

TEST_F(MainWindowTest, StartUpRunsItsStepsInOrder) {
    Write_Config("Units", "Imperial");
    Write_Config("Internet", "Disabled");
    Write_Config("Version", Plain_Title);
    Reg_Write_Value("HKCU", Settings_Key, "File0", "S", "/data/a.gpx");
    Reg_Write_Value("HKCU", Settings_Key, "File7", "S", "/data/" + QString(40, 'x') + ".gpx");
    Reg_Write_Value("HKCU", Categories_Key, "Food", "S", "On");

    bool terms = false;
    mainWindowLinks().Show_Terms = [&] { terms = true; };
    form->setRecoveryFile(dir + "/prog/QVN_temp_poi.gpx");
    gpxFile(dir + "/prog", "QVN_temp_poi.gpx", {"Recovered"});
    io.queueAnswer(2); // No: no recovery
    const QString a = gpxFile(dir, "a.gpx", {"Alpha", "Bravo"});
    const QString b = gpxFile(dir, "b.gpx", {"Charlie"});
    ASSERT_TRUE(form->Form_Load({a, b}));
    EXPECT_FALSE(terms);
    // The recovery question came first, then the command line's files.
    ASSERT_FALSE(io.shown.isEmpty());
    EXPECT_TRUE(io.shown.first().text.startsWith("The previous session of Quorvin"));
    EXPECT_FALSE(QFile::exists(form->recoveryFile())); // No deletes it
    ASSERT_EQ(POI_Count(), 3);
    EXPECT_EQ(cardName(2), "Charlie");
    EXPECT_EQ(Modified_Flag, 1); // two input files: a list of no single file
    EXPECT_EQ(form->windowTitle(), Plain_Title);
    EXPECT_EQ(Current_POI, 1);
    EXPECT_EQ(highlighted(), 0);
    EXPECT_EQ(Modified_Flag, 1); // two input files: a list of no single file
    EXPECT_EQ(form->windowTitle(), Plain_Title);
    EXPECT_EQ(child<QComboBox>("Units")->currentText(), "Imperial/US");
    EXPECT_FALSE(action("Menu_Options_Internet")->isChecked());
    EXPECT_FALSE(child<QPushButton>("Command6")->isEnabled());
    EXPECT_EQ(child<QLabel>("Label20")->text(), "Image");
    EXPECT_EQ(Category_List, QStringList({"Food"}));
    EXPECT_TRUE(Work_File.endsWith("QVN.tmp"));
    // The files read went to the top of the recent list.
    EXPECT_TRUE(Recent_Files[0].endsWith("b.gpx"));
    EXPECT_TRUE(Recent_Files[1].endsWith("a.gpx"));
    // The menu shows a long name shortened, as its caption does.
    EXPECT_EQ(element<QAction>("File_Open_History", 1)->text(), Recent_File_Caption(0));
    EXPECT_EQ(element<QAction>("File_Open_History", 2)->text(), Recent_File_Caption(1));
    EXPECT_EQ(element<QAction>("File_Open_History", 3)->text(), "&3 /data/a.gpx");
    EXPECT_TRUE(element<QAction>("File_Open_History", 10)->text().startsWith("1&0 ..."));
    EXPECT_FALSE(element<QAction>("File_Open_History", 4)->isVisible());
    EXPECT_TRUE(action("sep1")->isVisible());
    EXPECT_TRUE(action("Sep2")->isVisible());
    EXPECT_TRUE(form->isEnabled());
}

TEST_F(MainWindowTest, NewVersionWaitsForTheTerms) {
    Write_Config("Version", "Quorvin V5.99");
    bool shown = false;
    mainWindowLinks().Show_Terms = [&] { shown = true; };
    ASSERT_TRUE(form->Form_Load({}));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form->isEnabled());
    EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
}

TEST_F(MainWindowTest, ResetAloneDeletesTheSettingsAndEnds) {
    Write_Config("Units", "Imperial/US");
    EXPECT_TRUE(form->Form_Load({"-reset", "x.gpx"})); // not the reset
    EXPECT_EQ(config("Units"), "Imperial/US");
    EXPECT_FALSE(form->Form_Load({" -reset "}));
    EXPECT_EQ(config("Units"), "<none>");
    EXPECT_EQ(
        io.lastMessage(),
        "The Drennix keys have been deleted from the registry! You may restart Quorvin normally.");
}

TEST_F(MainWindowTest, WindowPositionIsStoredInTwipsAndKeptOnScreen) {
    const double dpi = form->screen()->logicalDotsPerInch();
    const QRect avail = form->screen()->availableGeometry();
    Write_Config("Win_List_Top", QString(" %1").arg(Pixels_To_Twips(60, dpi)));
    Write_Config("Win_List_Left", QString(" %1").arg(Pixels_To_Twips(40, dpi)));
    mainWindowLinks().Show_Terms = {};
    Write_Config("Version", Plain_Title);
    ASSERT_TRUE(form->Form_Load({}));
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(40, 60));

    // The save prompt stores the position, asked or not.
    form->move(100, 80);
    EXPECT_EQ(form->Confirm_Save_Changes(), 0);
    EXPECT_EQ(config("Win_List_Top"),
              QString(" %1").arg(Pixels_To_Twips(form->frameGeometry().top(), dpi)));
    EXPECT_EQ(config("Win_List_Left"),
              QString(" %1").arg(Pixels_To_Twips(form->frameGeometry().left(), dpi)));

    // Far off every screen: brought back onto one.
    Write_Config("Win_List_Top", " 9999999");
    Write_Config("Win_List_Left", "-9999999");
    ASSERT_TRUE(form->Form_Load({}));
    EXPECT_TRUE(avail.contains(form->frameGeometry().topLeft()));
}

TEST_F(MainWindowTest, SavePromptGoesOnOnlyAfterNoOrASave) {
    bool saveWorks = false;
    int saves = 0;
    // File > Save of a list that is not one file's content asks for a path.
    const QString target = dir + "/saved.gpx";
    Set_Save_Path_Hook([&](const QString&, const QString&, QString& path, int& index) {
        ++saves;
        if (!saveWorks) return false;
        path = target;
        index = 1;
        return true;
    });
    load(3);
    Set_Caption(Document_Caption("/data/a.gpx"));
    Current_File = "/data/a.csv";
    EXPECT_EQ(form->Confirm_Save_Changes(), 0); // nothing to save: no question
    EXPECT_TRUE(io.shown.isEmpty());

    Modified_Flag = 1;
    struct Case {
        int answer;
        bool saveWorks;
        int result;
    };
    for (const Case& c : {Case{1, false, -1}, Case{0, false, -1}, Case{2, false, 0},
                          Case{3, false, -1}, Case{3, true, 0}}) {
        saveWorks = c.saveWorks;
        io.queueAnswer(c.answer);
        EXPECT_EQ(form->Confirm_Save_Changes(), c.result) << c.answer << c.saveWorks;
    }
    EXPECT_EQ(saves, 2);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(Modified_Flag, 0);
    Modified_Flag = 1;
    const auto& q = io.shown.last();
    EXPECT_EQ(q.text, "The current changes have not been saved. Do you want to save your changes?");
    EXPECT_EQ(q.captions, QStringList({"Cancel", "    No    ", "    Yes    "}));
    EXPECT_EQ(q.defaultButton, 3);

    // A list of no single file is unsaved work even when not modified.
    Modified_Flag = 0;
    Set_Caption(Plain_Title);
    io.queueAnswer(2);
    form->Confirm_Save_Changes();
    EXPECT_EQ(io.shown.size(), 6);

    // A save that left a POI out (an OV2 file takes none without a position)
    // did not save the changes: the list stays unsaved and the window stays.
    POI_Record bare;
    bare.Name = QStringLiteral("New");
    POI_Array.append(bare);
    const QString ov2 = dir + "/saved.ov2";
    Set_Save_Path_Hook([&](const QString&, const QString&, QString& path, int& index) {
        path = ov2;
        index = 7;
        return true;
    });
    Modified_Flag = 1;
    io.queueAnswer(3);
    EXPECT_EQ(form->Confirm_Save_Changes(), -1);
    EXPECT_TRUE(QFile::exists(ov2));
    EXPECT_EQ(Modified_Flag, 1);
    Set_Save_Path_Hook({});
}

TEST_F(MainWindowTest, ShutDownKeepsWindowAndRecoveryFileUntilAnswered) {
    const QString recovery = dir + "/prog/QVN_temp_poi.gpx";
    form->setRecoveryFile(recovery);
    load(2);
    Modified_Flag = 1;
    test::writeAll(recovery, "<gpx/>");

    io.queueAnswer(1); // Cancel
    form->Menu_File_exit_Click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(QFile::exists(recovery));

    io.queueAnswer(0); // the box closed by its Close box
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(QFile::exists(recovery));

    io.queueAnswer(2); // No
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(QFile::exists(recovery));
}

TEST_F(MainWindowTest, RecentFileAsksToSaveFirst) {
    load(2);
    Modified_Flag = 1;
    Recent_Files[0] = "/data/b.gpx";
    form->Refresh_Recent_Menu();
    io.queueAnswer(1); // Cancel
    element<QAction>("File_Open_History", 1)->trigger();
    ASSERT_EQ(io.shown.size(), 1);
    EXPECT_EQ(io.shown.first().kind, ScriptedUserIo::Shown::Question);
    EXPECT_EQ(POI_Count(), 2);
    EXPECT_EQ(Modified_Flag, 1);
}

TEST_F(MainWindowTest, FileCommandsOpenMergeDropAndEmptyTheList) {
    const QString a = gpxFile(dir, "a.gpx", {"Alpha", "Bravo"});
    const QString b = gpxFile(dir, "b.gpx", {"Charlie"});
    struct Dialogs : FileDialogBackend {
        QStringList files;
        QString title;
        bool open(const Request& r, Answer& ans) override {
            title = r.title;
            ans.files = files;
            return !files.isEmpty();
        }
        bool save(const Request&, Answer&) override { return false; }
        QString folder(const Request&) override { return {}; }
        bool confirmReplace(QWidget*, const QString&) override { return false; }
    } dialogs;
    Set_File_Dialog_Backend(&dialogs);

    dialogs.files = {a};
    action("Menu_File_Open")->trigger();
    EXPECT_EQ(dialogs.title, "Open POI File...");
    EXPECT_EQ(POI_Count(), 2);
    EXPECT_EQ(Current_POI, 1);
    EXPECT_EQ(form->windowTitle(), Document_Caption(a));
    EXPECT_TRUE(action("sep1")->isVisible());

    dialogs.files = {b};
    action("Menu_file_Append")->trigger();
    EXPECT_EQ(dialogs.title, "Merge Open POI File(s)...");
    EXPECT_EQ(POI_Count(), 3);
    EXPECT_EQ(Modified_Flag, 1);

    // Unsaved changes: File > Open asks first, and Cancel keeps everything.
    io.queueAnswer(1);
    dialogs.title.clear();
    action("Menu_File_Open")->trigger();
    EXPECT_TRUE(dialogs.title.isEmpty());
    EXPECT_EQ(POI_Count(), 3);

    // Two files dropped: the first replaces, the second appends, after the question.
    io.queueAnswer(2);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(b), QUrl::fromLocalFile(a)});
    dropOn(form, mime);
    EXPECT_EQ(POI_Count(), 3);
    EXPECT_EQ(cardName(0), "Charlie");
    EXPECT_EQ(form->windowTitle(), Plain_Title);

    io.queueAnswer(2);
    action("Menu_File_New")->trigger();
    EXPECT_EQ(POI_Count(), 0);
    EXPECT_FALSE(cardVisible(0));
    Set_File_Dialog_Backend(nullptr);
}

// A drop whose first files are refused: the first file that is read replaces
// the list, as the first file of a drop does, and the others are merged into
// it; the list that was there before goes. Each refused file is said.
TEST_F(MainWindowTest, ADropWhoseFirstFileIsRefusedReplacesTheListWithTheNextOneRead) {
    const QString kept = gpxFile(dir, "kept.gpx", {"Kept"});
    const QString a = gpxFile(dir, "a.gpx", {"Alpha", "Bravo"});
    const QString b = gpxFile(dir, "b.gpx", {"Charlie"});
    const QString other = gpxFile(dir, "other.gpx", {"Delta"});
    const QString pipe = dir + "/pipe.gpx";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString changed = dir + "/changed.gpx";
    const QString missing = dir + "/missing.gpx";
    auto restore = qScopeGuard([&] { io.onPump = nullptr; });
    struct Case {
        const char* way;
        QStringList dropped;
        QStringList said;
        QStringList names;
    } cases[] = {
        {"a named pipe first",
         {pipe, a, b},
         {Not_Plain_File_Text(pipe)},
         {"Alpha", "Bravo", "Charlie"}},
        {"a file written again while it is read first",
         {changed, a, b},
         {Changed_While_Read_Text(changed)},
         {"Alpha", "Bravo", "Charlie"}},
        {"a missing file first", {missing, a}, {File_Not_Found_Text()}, {"Alpha", "Bravo"}},
        {"two refused files first",
         {pipe, missing, b, a},
         {Not_Plain_File_Text(pipe), File_Not_Found_Text()},
         {"Charlie", "Alpha", "Bravo"}},
        {"a refused file after the first",
         {a, pipe, b},
         {Not_Plain_File_Text(pipe)},
         {"Alpha", "Bravo", "Charlie"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        QString p = kept;
        ASSERT_EQ(Open_POI_File(p, 0), Open_Outcome::Read);
        gpxFile(dir, "changed.gpx", {"Echo", "Foxtrot"});
        // The reader lets events in once it has opened its file: the file
        // being read is written again then.
        bool rewritten = false;
        io.onPump = [&] {
            if (!c.dropped.contains(changed) || std::exchange(rewritten, true)) return;
            QFile f(changed);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(test::readAll(other));
        };
        io.shown.clear();
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& f : c.dropped) urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        dropOn(form, mime);
        io.onPump = nullptr;
        EXPECT_EQ(io.messages(), c.said);
        QStringList names;
        for (long i = 1; i <= POI_Count(); ++i) names << POI_Array.get(i).Name;
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(form->windowTitle(), Plain_Title);
    }
}

// Names typed into the real Merge dialog: all of them are merged, or, when
// one of them leads nowhere, the dialog says which and none is.
TEST_F(MainWindowTest, MergeTakesEveryNameTypedOrNone) {
    const QString kept = gpxFile(dir, "kept.gpx", {"Kept"});
    gpxFile(dir, "a.gpx", {"Alpha", "Bravo"});
    gpxFile(dir, "b.gpx", {"Charlie"});
    ASSERT_TRUE(QDir().mkpath(dir + "/sub"));
    Set_File_Dialog_Backend(nullptr);
    const QString notFound = "\nFile not found.\nPlease verify the correct file name was given.";
    struct Case {
        const char* way;
        QString typed;
        QStringList said; // by the dialog
        QStringList names;
    } cases[] = {
        {"two names", "\"a.gpx\" \"b.gpx\"", {}, {"Kept", "Alpha", "Bravo", "Charlie"}},
        {"the second leads nowhere",
         "\"a.gpx\" \"nosuch.gpx\"",
         {"nosuch.gpx" + notFound},
         {"Kept"}},
        {"the first leads nowhere",
         "\"nosuch.gpx\" \"b.gpx\"",
         {"nosuch.gpx" + notFound},
         {"Kept"}},
        {"one with its folder, the other nowhere",
         "\"sub/../a.gpx\" \"nosuch.gpx\"",
         {"nosuch.gpx" + notFound},
         {"Kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        QString p = kept;
        ASSERT_EQ(Open_POI_File(p, 0), Open_Outcome::Read);
        io.shown.clear();
        test::Typing_User user;
        user.typed = {c.typed};
        user.mayStay = !c.said.isEmpty();
        action("Menu_file_Append")->trigger();
        EXPECT_EQ(user.boxes, c.said);
        EXPECT_EQ(user.stayed, !c.said.isEmpty());
        EXPECT_TRUE(io.messages().isEmpty()) << qPrintable(io.messages().join('\n'));
        QStringList names;
        for (long i = 1; i <= POI_Count(); ++i) names << POI_Array.get(i).Name;
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(Modified_Flag, c.names.size() > 1 ? 1 : 0);
    }
}

namespace {
// Dialogs that answer every question with one file (saved as KML) or folder.
struct One_File_Dialogs : FileDialogBackend {
    QString file;
    int entry = 7;       // the save dialog's entry: GoogleEarth KML
    QStringList folders; // the folder each open dialog started in
    bool open(const Request& r, Answer& ans) override {
        folders << r.folder;
        ans.files = {file};
        return true;
    }
    bool save(const Request&, Answer& ans) override {
        ans.files = {file};
        ans.filterIndex = entry;
        return true;
    }
    QString folder(const Request&) override { return file; }
    bool confirmReplace(QWidget*, const QString&) override { return true; }
};
} // namespace

// A file written again in place while the window reads it (a copy onto it,
// an editor that saves in place): the open file sees the new bytes, so
// nothing of the read stays. The list, the caption and the recent files are
// as they were, whichever way the file came in.
TEST_F(MainWindowTest, AFileWrittenAgainWhileItIsReadLeavesTheListAsItWas) {
    const QString kept = gpxFile(dir, "kept.gpx", {"Alpha", "Bravo"});
    const QString other = gpxFile(dir, "other.gpx", {"Charlie", "Delta", "Echo"});
    const QString path = dir + "/in.gpx";
    One_File_Dialogs dialogs;
    dialogs.file = path;
    Set_File_Dialog_Backend(&dialogs);
    auto restore = qScopeGuard([&] {
        Set_File_Dialog_Backend(nullptr);
        io.onPump = nullptr;
    });
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const struct {
        const char* way;
        std::function<void()> act;
    } cases[] = {
        {"File > Open", [&] { action("Menu_File_Open")->trigger(); }},
        {"Merge Open", [&] { action("Menu_file_Append")->trigger(); }},
        {"drop", [&] { dropOn(form, mime); }},
    };
    for (const auto& c : cases) {
        QString p = kept;
        ASSERT_EQ(Open_POI_File(p, 0), Open_Outcome::Read) << c.way;
        const QString caption = form->windowTitle();
        const QStringList recent(Recent_Files.begin(), Recent_Files.end());
        gpxFile(dir, "in.gpx", {"Foxtrot", "Golf", "Hotel", "India"});
        // The reader lets events in once it has opened its file: the file is
        // written again then.
        bool rewritten = false;
        io.onPump = [&] {
            if (std::exchange(rewritten, true)) return;
            QFile f(path);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(test::readAll(other));
        };
        io.shown.clear();
        c.act();
        io.onPump = nullptr;
        EXPECT_TRUE(rewritten) << c.way;
        EXPECT_EQ(io.messages(), QStringList{Changed_While_Read_Text(path)}) << c.way;
        EXPECT_EQ(POI_Count(), 2) << c.way;
        EXPECT_EQ(cardName(0), "Alpha") << c.way;
        EXPECT_EQ(cardName(1), "Bravo") << c.way;
        EXPECT_EQ(form->windowTitle(), caption) << c.way;
        EXPECT_EQ(Current_File, kept) << c.way;
        EXPECT_EQ(Modified_Flag, 0) << c.way;
        EXPECT_EQ(QStringList(Recent_Files.begin(), Recent_Files.end()), recent) << c.way;
    }
}

namespace {
// Files whose read leaves records out. An OV2 record of one POI.
QByteArray ov2Record(int k) {
    const QByteArray name = "P" + QByteArray::number(k).rightJustified(2, '0');
    QByteArray r(1, char(2));
    auto u32 = [&r](quint32 v) {
        for (int b = 0; b < 4; ++b) r += char((v >> (8 * b)) & 0xff);
    };
    u32(quint32(13 + name.size() + 1));
    u32(quint32(850000 + 100 * k));
    u32(quint32(4730000 + 100 * k));
    return r + name + '\0';
}

// Twelve POIs, the twelfth cut after 8 bytes where 64 KiB of zero bytes begin.
QByteArray ov2CutBeforeZeros() {
    QByteArray bytes;
    for (int k = 1; k <= 11; ++k) bytes += ov2Record(k);
    return bytes + ov2Record(12).left(8) + QByteArray(64 * 1024, '\0');
}

// bytes with count zero bytes written over their middle.
QByteArray zeroedMiddle(QByteArray bytes, qsizetype count) {
    const qsizetype from = (bytes.size() - count) / 2;
    for (qsizetype k = from; k < from + count; ++k) bytes[k] = '\0';
    return bytes;
}

QByteArray gpxOfWaypoints(int n) {
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" "
                     "creator=\"test\">\n";
    for (int k = 1; k <= n; ++k)
        doc += QStringLiteral("<wpt lat=\"47.%1\" lon=\"8.%1\">\n<name>W%1</name>\n</wpt>\n")
                   .arg(k, 4, 10, QLatin1Char('0'))
                   .toUtf8();
    return doc + "</gpx>\n";
}

// The waypoint k of doc, from its start tag to its end tag, zeroed: no record
// is left cut, yet one is gone.
QByteArray zeroedWaypoint(QByteArray doc, int k) {
    const qsizetype from =
        doc.indexOf(QStringLiteral("<wpt lat=\"47.%1\"").arg(k, 4, 10, QLatin1Char('0')).toUtf8());
    const qsizetype to = doc.indexOf("</wpt>", from) + 6;
    for (qsizetype at = from; at < to; ++at) doc[at] = '\0';
    return doc;
}

QByteArray kmlOfPlacemarks(int n) {
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml "
                     "xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n";
    for (int k = 1; k <= n; ++k)
        doc += QStringLiteral("<Placemark><name>K%1</name><Point><coordinates>8.%1,47.%1,0"
                              "</coordinates></Point></Placemark>\n")
                   .arg(k, 4, 10, QLatin1Char('0'))
                   .toUtf8();
    return doc + "</Document></kml>\n";
}

QByteArray csvRecords(int n) {
    QByteArray doc;
    for (int k = 1; k <= n; ++k)
        doc +=
            QStringLiteral("8.%1,47.%1,C%1,Street %1\r\n").arg(k, 4, 10, QLatin1Char('0')).toUtf8();
    return doc;
}
} // namespace

// A file read only in part, because records of it were left out, says so in
// the line a conversion says, whichever way it comes into the window. Where
// the file is damaged (zero bytes written over part of it, or ending it
// inside a record) the list is not that file: the caption does not name it,
// the list is unsaved, and File > Save asks where rather than write the
// shorter list over it. A record left out at the user's answer leaves the
// list a copy of the file.
TEST_F(MainWindowTest, RecordsLeftOutAreSaidAndADamagedFileIsNotTakenForTheList) {
    Write_Config(OV2_Terms_Setting, OV2_Terms_Accepted);
    const QString kept = dir + "/kept.gpx";
    struct Dialogs : FileDialogBackend {
        QString file;
        QStringList saves;
        bool open(const Request&, Answer& ans) override {
            ans.files = {file};
            return true;
        }
        bool save(const Request& r, Answer&) override {
            saves << r.title;
            return false;
        }
        QString folder(const Request&) override { return {}; }
        bool confirmReplace(QWidget*, const QString&) override { return false; }
    } dialogs;
    Set_File_Dialog_Backend(&dialogs);
    auto restore = qScopeGuard([] { Set_File_Dialog_Backend(nullptr); });

    const struct {
        const char* name;
        QByteArray bytes;
        QString reason;
        bool damaged;
        long pois;  // the POIs read; 0: some, not all of total
        long total; // the POIs the file held
    } files[] = {
        {"cut.ov2", ov2CutBeforeZeros(), Cut_Off_By_Zeros_Reason(), true, 11, 12},
        {"zeroed.gpx", zeroedMiddle(gpxOfWaypoints(400), 4096), Damaged_By_Zeros_Reason(), true, 0,
         400},
        {"cut.csv", csvRecords(20) + "8.5,47.5,C0" + QByteArray(64 * 1024, '\0'),
         Cut_Off_By_Zeros_Reason(), true, 20, 21},
        {"zeroed.kml", zeroedMiddle(kmlOfPlacemarks(400), 10000), Damaged_By_Zeros_Reason(), true,
         0, 400},
        {"whole.gpx", zeroedWaypoint(gpxOfWaypoints(10), 5), "may have covered whole records", true,
         9, 10},
        // The second line is discarded at the question's default answer.
        {"short.csv", "8.1,47.1,A1,x\r\n8.2\r\n8.3,47.3,A3,y\r\n",
         "discarded with fewer than 3 columns", false, 2, 3},
    };
    QMimeData mime;
    const struct {
        const char* way;
        bool replaces; // the file replaces the list rather than join it
        std::function<void(const QString&)> act;
    } ways[] = {
        {"File > Open", true, [&](const QString&) { action("Menu_File_Open")->trigger(); }},
        {"Merge Open", false, [&](const QString&) { action("Menu_file_Append")->trigger(); }},
        {"drop", true,
         [&](const QString& path) {
             mime.setUrls({QUrl::fromLocalFile(path)});
             dropOn(form, mime);
         }},
        {"start-up argument", true,
         [&](const QString& path) {
             File_New();
             form->Form_Load({path});
         }},
        {"recent file", true,
         [&](const QString& path) {
             Recent_Files[0] = path;
             form->Refresh_Recent_Menu();
             element<QAction>("File_Open_History", 1)->trigger();
         }},
    };
    for (const auto& f : files) {
        const QString path = dir + "/" + f.name;
        test::writeAll(path, f.bytes);
        dialogs.file = path;
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(f.name) + " by " + w.way);
            // The list before: a whole file of two POIs, unchanged.
            gpxFile(dir, "kept.gpx", {"Alpha", "Bravo"});
            QString k = kept;
            ASSERT_EQ(Open_POI_File(k, 0), Open_Outcome::Read);
            io.shown.clear();
            dialogs.saves.clear();

            w.act(path);
            const long read = POI_Count() - (w.replaces ? 0 : 2);
            if (f.pois > 0) {
                EXPECT_EQ(read, f.pois);
            } else {
                EXPECT_GT(read, 0);
                EXPECT_LT(read, f.total);
            }
            // The count line, once, naming the file and why.
            const QString line = Records_Left_Out_Text(path);
            EXPECT_TRUE(line.contains(f.reason)) << qPrintable(line);
            EXPECT_EQ(io.messages().filter(" left out: ").size(), 1)
                << qPrintable(io.messages().join('\n'));
            EXPECT_TRUE(io.messages().contains(line)) << qPrintable(io.messages().join('\n'));

            EXPECT_EQ(Modified_Flag, w.replaces && !f.damaged ? 0 : 1);
            const QString caption = !w.replaces ? Document_Caption(kept)
                                    : f.damaged ? Plain_Title
                                                : Document_Caption(path);
            EXPECT_EQ(form->windowTitle(), caption);

            // File > Save: a damaged file is not written over, whatever the
            // list came to; its list goes to the save dialog.
            child<QLineEdit>("Text3")->setFocus();
            QTest::keyClick(child<QLineEdit>("Text3"), Qt::Key_S, Qt::ControlModifier);
            if (w.replaces && f.damaged) {
                EXPECT_EQ(dialogs.saves, QStringList{"Save File Dialog"});
            }
            EXPECT_EQ(test::readAll(path), f.bytes);
        }
    }
}

// Every way a name comes into the window refuses one that may stand for a
// file whose name is not UTF-8: the dialogs and the recent files, which hold
// it as text with U+FFFD, and the drop and the start-up arguments, which give
// its bytes. Nothing is read, and the file of the U+FFFD name is not written.
TEST_F(MainWindowTest, NamesThatMayStandForAnotherFileAreRefused) {
    const QByteArray raw = QFile::encodeName(dir);
    const QString replaced(QChar::ReplacementCharacter);
    gpxFile(dir, "in" + replaced + ".gpx", {"Other"});
    test::writeAllAt(raw + "/in\xfe.gpx", test::readAll(dir + "/in" + replaced + ".gpx"));
    const QString otherOut = dir + "/out" + replaced + ".kml";
    test::writeAll(otherOut, "must stay");
    test::writeAllAt(raw + "/out\xff.kml", "the named output");
    One_File_Dialogs dialogs;
    Set_File_Dialog_Backend(&dialogs);
    auto restore = qScopeGuard([] { Set_File_Dialog_Backend(nullptr); });
    const QString shownIn = dir + "/in\\xFE.gpx";
    const QString typedIn = dir + "/in" + replaced + ".gpx";
    QMimeData mime;
    mime.setUrls({QUrl(QStringLiteral("file://") +
                       QString::fromLatin1((raw + "/in\xfe.gpx").toPercentEncoding("/")))});
    struct Case {
        const char* way;
        QString dialogFile;
        std::function<void()> act;
        QString shown;
    } cases[] = {
        {"File > Open", typedIn, [&] { action("Menu_File_Open")->trigger(); }, shownIn},
        {"Merge Open", typedIn, [&] { action("Menu_file_Append")->trigger(); }, shownIn},
        {"recent file",
         {},
         [&] {
             Recent_Files[0] = typedIn;
             form->Refresh_Recent_Menu();
             element<QAction>("File_Open_History", 1)->trigger();
         },
         shownIn},
        {"drop", {}, [&] { dropOn(form, mime); }, shownIn},
        {"start-up argument",
         {},
         [&] { form->Form_Load({platform::File_Name_From_Bytes(raw + "/in\xfe.gpx")}); },
         shownIn},
        {"link picker", typedIn,
         [&] {
             Current_POI = 1;
             form->Image1_DblClick();
         },
         shownIn},
        {"Save As", otherOut, [&] { action("Menu_File_Save_As")->trigger(); },
         dir + "/out\\xFF.kml"},
    };
    for (const Case& c : cases) {
        fillNames({"Kept"});
        Modified_Flag = 0;
        io.shown.clear();
        dialogs.file = c.dialogFile;
        c.act();
        EXPECT_TRUE(io.messages().join('\n').contains(c.shown + " is not valid UTF-8"))
            << c.way << "\n"
            << qPrintable(io.messages().join('\n'));
        ASSERT_EQ(POI_Count(), 1) << c.way;
        EXPECT_EQ(POI_Array.get(1).Name, "Kept") << c.way;
        EXPECT_TRUE(POI_Array.get(1).Link.isEmpty()) << c.way;
    }
    EXPECT_EQ(test::readAll(otherOut), "must stay");
    EXPECT_EQ(test::readAllAt(raw + "/out\xff.kml"), "the named output");
}

// In the window too, a name is followed as the system follows it: with L a
// link to real/inner, "L/../in.gpx" is real/in.gpx, not ./in.gpx, for File >
// Open, Merge Open, a drop and Save As; the caption and the recent files then
// name the file by the name the system gives it. What the window keeps of the
// name is that file too: the next dialog starts in real/, File > Save asks
// before it drops the track that real/track.gpx holds, and after an Export by
// that only named a file, asks before it replaces that file unless the list
// was read from it.
TEST_F(MainWindowTest, NamesThroughALinkAndDotDotLeadWhereTheSystemFindsThem) {
    ASSERT_TRUE(QDir().mkpath(dir + "/real/inner"));
    ASSERT_TRUE(QFile::link("real/inner", dir + "/L"));
    gpxFile(dir + "/real", "in.gpx", {"Real"});
    gpxFile(dir, "in.gpx", {"Other"});
    test::writeAll(dir + "/out.kml", "must stay");
    const QByteArray track =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        "  <wpt lat=\"47.3\" lon=\"8.5\"><name>Zoo</name></wpt>\n"
        "  <trk><name>Walk</name><trkseg><trkpt lat=\"47.1\" lon=\"8.1\"></trkpt>"
        "<trkpt lat=\"47.2\" lon=\"8.2\"></trkpt></trkseg></trk>\n"
        "</gpx>\n";
    test::writeAll(dir + "/real/track.gpx", track);
    gpxFile(dir + "/real", "a.gpx", {"Alpha"});
    const QByteArray bravo = test::readAll(gpxFile(dir + "/real", "b.gpx", {"Bravo"}));
    const QString real = QFileInfo(dir + "/real").canonicalFilePath();
    ASSERT_FALSE(real.isEmpty());
    One_File_Dialogs dialogs;
    Set_File_Dialog_Backend(&dialogs);
    auto restore = qScopeGuard([] { Set_File_Dialog_Backend(nullptr); });
    const QString in = dir + "/L/../in.gpx";
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(in)});
    const auto open = [&](const QString& file) {
        dialogs.file = file;
        action("Menu_File_Open")->trigger();
    };
    // Export by Category as GPX writes a file per category, never the name.
    const auto exportOnto = [&](const QString& file) {
        dialogs.file = file;
        dialogs.entry = 0;
        for (QAction* a : form->findChildren<QAction*>("Menu_File_Save_By"))
            if (a->property("index").toInt() == 2) a->trigger();
    };
    struct Case {
        const char* way;
        QString dialogFile;
        std::function<void()> act;
        QStringList names;
        QString caption; // the file the caption names; none for a merge
        bool recent;     // a file read, that goes first in the recent files
        QString folder;  // when given, the folder the next open dialog starts in
        // When given, what File > Save asks next ("" for nothing); No is the answer.
        std::optional<QString> saveAsks = std::nullopt;
    } cases[] = {
        {"File > Open",
         in,
         [&] { action("Menu_File_Open")->trigger(); },
         {"Real"},
         real + "/in.gpx",
         true,
         real + "/"},
        {"Merge Open",
         in,
         [&] { action("Menu_file_Append")->trigger(); },
         {"Kept", "Real"},
         {},
         false,
         real + "/"},
        {"drop", {}, [&] { dropOn(form, mime); }, {"Real"}, real + "/in.gpx", true, real + "/"},
        {"Save As",
         dir + "/L/../out.kml",
         [&] { action("Menu_File_Save_As")->trigger(); },
         {"Kept"},
         real + "/out.kml",
         false,
         {}},
        {"File > Open of a track",
         dir + "/L/../track.gpx",
         [&] { action("Menu_File_Open")->trigger(); },
         {"Zoo"},
         real + "/track.gpx",
         true,
         {},
         Overwrite_Unwritten_Text(real + "/track.gpx", {1, 0, 0})},
        {"Export by onto the list's own file",
         {},
         [&] {
             open(real + "/a.gpx");
             exportOnto(dir + "/L/../a.gpx");
         },
         {"Alpha"},
         real + "/a.gpx",
         true,
         {},
         QString()},
        {"Export by onto another file",
         {},
         [&] {
             open(real + "/a.gpx");
             exportOnto(dir + "/L/../b.gpx");
         },
         {"Alpha"},
         real + "/b.gpx",
         false,
         {},
         Replace_Other_File_Text(real + "/b.gpx", {})},
    };
    for (const Case& c : cases) {
        fillNames({"Kept"});
        Modified_Flag = 0;
        Set_Caption(Plain_Title);
        io.shown.clear();
        dialogs.file = c.dialogFile;
        dialogs.entry = 7;
        c.act();
        EXPECT_TRUE(io.messages().isEmpty()) << c.way << "\n"
                                             << qPrintable(io.messages().join('\n'));
        QStringList names;
        for (long i = 1; i <= POI_Count(); ++i) names << POI_Array.get(i).Name;
        EXPECT_EQ(names, c.names) << c.way;
        if (!c.caption.isEmpty()) {
            EXPECT_EQ(form->windowTitle(), Document_Caption(c.caption)) << c.way;
        }
        if (c.recent) {
            EXPECT_EQ(Recent_Files[0], c.caption) << c.way;
        }
        if (!c.folder.isEmpty()) {
            dialogs.folders.clear();
            action("Menu_file_Append")->trigger();
            EXPECT_EQ(dialogs.folders, QStringList{c.folder}) << c.way;
        }
        if (c.saveAsks) {
            io.shown.clear();
            io.queueAnswer(2);
            action("Menu_File_Save")->trigger();
            QStringList asked;
            for (const auto& shown : io.shown)
                if (shown.kind == ScriptedUserIo::Shown::Question) asked << shown.text;
            EXPECT_EQ(asked.join('\n'), *c.saveAsks) << c.way;
        }
    }
    EXPECT_EQ(test::readAll(dir + "/real/track.gpx"), track);
    EXPECT_EQ(test::readAll(dir + "/real/b.gpx"), bravo);
    EXPECT_EQ(test::readAll(dir + "/out.kml"), "must stay");
    EXPECT_TRUE(test::readAll(real + "/out.kml").contains("<Placemark"));
    EXPECT_TRUE(QDir(dir + "/real/inner").isEmpty());
}

// File > New, then File > Save: no current file any more, so the save dialog
// asks, and the file opened last keeps its POIs.
TEST_F(MainWindowTest, SaveAfterFileNewAsksForAName) {
    const QString a = gpxFile(dir, "a.gpx", {"Alpha", "Bravo"});
    const QByteArray before = test::readAll(a);
    struct Dialogs : FileDialogBackend {
        QStringList files;
        QStringList saves;
        bool open(const Request&, Answer& ans) override {
            ans.files = files;
            return true;
        }
        bool save(const Request& r, Answer&) override {
            saves << r.title + "|" + r.fileName;
            return false;
        }
        QString folder(const Request&) override { return {}; }
        bool confirmReplace(QWidget*, const QString&) override { return false; }
    } dialogs;
    dialogs.files = {a};
    Set_File_Dialog_Backend(&dialogs);
    action("Menu_File_Open")->trigger();
    ASSERT_EQ(POI_Count(), 2);
    action("Menu_File_New")->trigger();
    EXPECT_EQ(form->windowTitle(), Plain_Title);
    action("Menu_File_Save")->trigger();
    EXPECT_EQ(dialogs.saves, QStringList{"Save File Dialog|"});
    EXPECT_EQ(test::readAll(a), before);
    EXPECT_TRUE(io.messages().isEmpty()) << io.lastMessage().toStdString();
    Set_File_Dialog_Backend(nullptr);
}

// A save of the window into a named pipe that no program reads is refused
// at once, naming the reason, and the window goes on; a save that waited
// for a reader would be let go by one only after the longest wait.
TEST_F(MainWindowTest, ASaveIntoANamedPipeThatNobodyReadsIsRefusedAtOnce) {
    load(2);
    const QString fifo = dir + "/pipe.gpx";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    test::Pipe_Rescue rescue(fifo);
    EXPECT_FALSE(Save_To_Path(fifo, 0, 0));
    EXPECT_FALSE(rescue.done());
    EXPECT_TRUE(io.lastMessage().split("\r\n").contains("No program reads from this named pipe"))
        << io.lastMessage().toStdString();
}

// A save into a named pipe whose reader holds it open and reads nothing waits
// under the progress box while the window goes on answering, with the list
// held (the close is refused); the box's Cancel ends the save with its
// message, and the list stays unsaved. Cancel is pressed at once, and after
// the window has answered a few times more: the wait must not stop answering
// after its first look at the pipe.
TEST_F(MainWindowTest, ASaveIntoAPipeThatIsNotReadEndsWithTheProgressBoxCancel) {
    load(3000);
    const QString fifo = dir + "/pipe.gpx";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto closeReader = qScopeGuard([&] { ::close(reader); });
    GuiUserIo gui;
    gui.setMainWindow(form);
    gui.setProgressFrame(form->progressFrame());
    setUserIo(&gui);
    const auto back = qScopeGuard([&] { setUserIo(&io); });
    // The box's start and the wait's first look each let the events run
    // once; a wait that then stopped answering never gets to the fifth.
    for (const int clickAt : {1, 5}) {
        SCOPED_TRACE(clickAt);
        Modified_Flag = 1;
        const QString caption = form->windowTitle();
        bool heldWhileWaiting = false;
        int seenWaiting = 0;
        QString message;
        // Runs between the window's events: while the save waits, the Cancel
        // of the progress box is pressed; then the message that ends it is read.
        QTimer poke;
        QObject::connect(&poke, &QTimer::timeout, form, [&] {
            ProgressFrame* frame = form->progressFrame();
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                message = box->text();
                box->accept();
                poke.stop();
            } else if (frame->isVisible() && frame->Command21->isEnabled() &&
                       !gui.cancelRequested() && ++seenWaiting >= clickAt) {
                heldWhileWaiting = POI_List_Form::Busy() && !form->close() && form->isVisible();
                QTest::mouseClick(frame->Command21, Qt::LeftButton);
            }
        });
        poke.start(0);
        // A save that blocked would be let go by a reader only after the longest wait.
        test::Pipe_Rescue rescue(fifo);
        EXPECT_FALSE(Save_To_Path(fifo, 0, 0));
        EXPECT_FALSE(rescue.done());
        EXPECT_TRUE(heldWhileWaiting);
        EXPECT_GE(seenWaiting, clickAt);
        EXPECT_TRUE(message.split("\n").contains(
            "Cancelled while waiting for the program that reads this pipe"))
            << message.toStdString();
        EXPECT_FALSE(form->progressFrame()->isVisible());
        EXPECT_FALSE(POI_List_Form::Busy());
        EXPECT_EQ(Modified_Flag, 1);
        EXPECT_EQ(form->windowTitle(), caption);
    }
}

TEST_F(MainWindowTest, SetAsCurrentLocationShowsDistancesFromThePoi) {
    load(3);
    POI_Array.setField(2, PoiField::Latitude, "42.4601"); // about 11.1 km north
    POI_Array.setField(3, PoiField::Latitude, "43.3601");
    form->POI_Name2_Click();
    Modified_Flag = 0;
    action("Menu_Set_Location")->trigger();
    EXPECT_EQ(element<QLabel>("Label4", 1)->text(), "0 km");
    EXPECT_EQ(element<QLabel>("Label4", 0)->text(), "11.1 km");
    EXPECT_EQ(element<QLabel>("Label4", 2)->text(), "100.1 km");
    EXPECT_EQ(highlighted(), 1);
    EXPECT_EQ(Modified_Flag, 0);
    child<QComboBox>("Units")->setCurrentIndex(1);
    EXPECT_EQ(element<QLabel>("Label4", 2)->text(), "62.2 mi");
}

// Each Help command asks for its page of the guide beside the program (which
// the test programs' folder lacks).
TEST_F(MainWindowTest, HelpCommandsOpenTheirPageOfTheGuide) {
    const std::pair<const char*, const char*> items[] = {{"mnuShowHelp", "index.html"},
                                                         {"mnuShowHelpContents", "topics.html"},
                                                         {"mnuShowHelpSearch", "index.html"},
                                                         {"Menu_About_Help", "about.html"}};
    for (const auto& [item, page] : items) {
        action(item)->trigger();
        EXPECT_EQ(io.lastMessage(), "Could not find the help file " +
                                        QCoreApplication::applicationDirPath() + "/Quorvin_Help/" +
                                        page + ".")
            << item;
    }
    EXPECT_EQ(io.messages().size(), 4);
}

TEST_F(MainWindowTest, MenuShortcutsComeBeforeTheTextBoxKeys) {
    int shown = 0;
    form->setCommand(
        "Menu_View_on_Map", [&] { ++shown; }, false);
    auto* text3 = child<QLineEdit>("Text3");
    text3->setFocus();
    QApplication::clipboard()->setText("pasted");
    QTest::keyClick(text3, Qt::Key_V, Qt::ControlModifier); // a paste for a text box
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(text3->text(), "");
}

// Long names and addresses wrap or are cut at the window's edge: the window
// keeps its size, and it has a minimum size that does not grow with them.
TEST_F(MainWindowTest, LongTextsDoNotWidenTheWindow) {
    form->resize(1200, 800);
    QApplication::processEvents();
    const QSize before = form->size();
    const QSize minimum = form->minimumSizeHint();
    POI_Record r = poi(QString(300, QLatin1Char('W')) + " " + QString(40, QLatin1Char('x')));
    r.Address = QString(250, QLatin1Char('A')) + "&lt;br&gt;" + QString(250, QLatin1Char('B'));
    r.Description = QString(500, QLatin1Char('d'));
    r.Comment = "Fish &amp; Chips " + QString(80, QLatin1Char('c'));
    POI_Array.clear();
    POI_Array.append(r);
    Page_Top = 1;
    form->POI_List_Update();
    form->POI_Name1_Click();
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    EXPECT_EQ(form->size(), before);
    EXPECT_LE(form->minimumSizeHint().width(), minimum.width());
    EXPECT_LE(form->minimumSizeHint().height(), minimum.height());
    // Every button stays inside the window.
    for (const char* name : {"Command7", "Command9", "Command6", "Command12"}) {
        auto* b = child<QPushButton>(name);
        ASSERT_NE(b, nullptr) << name;
        const QRect r2(b->mapTo(form, QPoint(0, 0)), b->size());
        EXPECT_TRUE(form->rect().contains(r2)) << name;
    }
    // The card shows what fits, cut with an ellipsis; its text stays whole.
    auto* name = child<QLabel>("POI_Name1");
    EXPECT_EQ(name->text(), r.Name);
    const QStringList shown =
        static_cast<FittedLabel*>(name)->shownLines(name->contentsRect().width());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().endsWith(QChar(0x2026))) << shown.first().toStdString();
    auto* title = form->findChild<FittedLabel*>("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->shownLines(title->contentsRect().width()).size(), 2);

    // Below its minimum size the window does not go: its parts still stand
    // side by side, each button inside it.
    EXPECT_GT(minimum.width(), 400);
    form->resize(200, 150);
    QApplication::processEvents();
    EXPECT_GE(form->width(), minimum.width());
    const auto placed = [&](QWidget* w) { return QRect(w->mapTo(form, QPoint(0, 0)), w->size()); };
    EXPECT_FALSE(
        placed(child<QWidget>("Frame2")).intersects(placed(child<QWidget>("Detail_Host"))));
    for (const char* name : {"Command1", "Command7", "Command9", "Command6", "Command12"})
        EXPECT_TRUE(form->rect().contains(placed(child<QPushButton>(name)))) << name;
}

// Cards show plain text: an "&" is one "&".
TEST_F(MainWindowTest, CardsShowAmpersandsOnce) {
    fillNames({"Fish &amp; Chips", "AT&amp;T &amp;&amp; more"});
    POI_Array.setField(1, PoiField::Address, "Bed &amp; Breakfast");
    Page_Top = 1;
    form->POI_List_Update();
    EXPECT_EQ(cardName(0), "Fish & Chips");
    EXPECT_EQ(cardName(1), "AT&T && more");
    EXPECT_EQ(child<QLabel>("POI_Addr1")->text(), "Bed & Breakfast");
}

// Open and Save Garmin Favorites are reachable from the File menu (Ctrl+G)
// and do their work there.
TEST_F(MainWindowTest, FavoritesCommandsAreInTheFileMenu) {
    Install_File_Hooks();
    const QString volume = dir + "/garmin-volume";
    QDir().mkpath(volume + "/Garmin/GPX");
    const QString favorites = gpxFile(volume + "/Garmin/GPX", "Current.gpx", {"Home", "Work"});
    Set_Volume_Lister([volume] { return QList<Mounted_Volume>{{volume, "/dev/sdz1", "vfat"}}; });

    child<QMenu>("Menu_File")->aboutToShow();
    for (const char* name : {"Menu_File_Open_Favorites", "Menu_File_Save_Favorites"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;

    auto* text3 = child<QLineEdit>("Text3");
    text3->setFocus();
    QTest::keyClick(text3, Qt::Key_G, Qt::ControlModifier);
    ASSERT_EQ(POI_Count(), 2);
    EXPECT_EQ(cardName(0), "Home");
    EXPECT_EQ(Current_File, favorites);

    action("Menu_File_Save_Favorites")->trigger();
    EXPECT_EQ(test::readAll(volume + "/Garmin/GPX/QVN.gpx").count("<wpt "), 2);
    EXPECT_EQ(io.lastMessage(), " 2 POIs saved to your Favorites!");

    // Without a device each command says so.
    Set_Volume_Lister([] { return QList<Mounted_Volume>{}; });
    io.shown.clear();
    action("Menu_File_Open_Favorites")->trigger();
    action("Menu_File_Save_Favorites")->trigger();
    ASSERT_EQ(io.messages().size(), 2);
    EXPECT_TRUE(io.messages()[0].startsWith("Sorry. I could not find your Favorites."));
    EXPECT_TRUE(io.messages()[1].startsWith("Sorry. I could not find your Favorites folder."));
    Set_Volume_Lister(nullptr);
}

// Changing the units refreshes the cards; the detail page keeps the address
// and phone lines of the POI it shows.
TEST_F(MainWindowTest, UnitsChangeKeepsTheDetailHeader) {
    fill(2);
    POI_Array.setField(1, PoiField::Address, "85 Pike St");
    POI_Array.setField(1, PoiField::Phone, "206 682 7453");
    Page_Top = 1;
    form->POI_List_Update();
    form->POI_Name1_Click();
    auto* body = form->findChild<QLabel*>("Body");
    ASSERT_NE(body, nullptr);
    const QString header = body->text();
    ASSERT_TRUE(header.contains("85 Pike St") && header.contains("206 682 7453"))
        << header.toStdString();
    for (int units : {1, 0}) {
        child<QComboBox>("Units")->setCurrentIndex(units);
        EXPECT_EQ(body->text(), header) << units;
        EXPECT_TRUE(body->isVisibleTo(form)) << units;
    }
}

// The smallest window fits a small screen, and at that size (and at 800 x
// 500) the parts of the window lie side by side, each with the room its text
// needs. The detail header's lines, with the duplicates panel open or not,
// lie each within its label: the title and the card line under it never
// stand over each other.
TEST_F(MainWindowTest, SmallestWindowHasRoomForEveryPart) {
    load(30); // the scroll bar shows
    const QSize minimum = form->minimumSizeHint();
    EXPECT_LE(minimum.width(), 800);
    EXPECT_LE(minimum.height(), 500);
    const char* parts[] = {"Units",       "POI_Cnt",   "Frame2",    "Command3",  "VScroll1",
                           "Command4",    "Command5",  "Command1",  "Command2",  "Command8",
                           "Label20",     "Command6",  "Command12", "Command10", "Command11",
                           "Detail_Host", "Command14", "Command7",  "Command9"};
    for (const QSize size : {QSize(800, 500), QSize(1, 1)}) {
        form->resize(size);
        QApplication::processEvents();
        EXPECT_EQ(form->size(), size.expandedTo(minimum));
        std::vector<std::pair<const char*, QRect>> placed;
        for (const char* name : parts) {
            auto* w = child<QWidget>(name);
            ASSERT_NE(w, nullptr) << name;
            ASSERT_TRUE(w->isVisibleTo(form)) << name;
            const QRect r(w->mapTo(form, QPoint(0, 0)), w->size());
            EXPECT_TRUE(form->rect().contains(r)) << name;
            if (auto* b = qobject_cast<QPushButton*>(w)) {
                EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 8) << name;
            }
            for (const auto& [other, at] : placed)
                EXPECT_FALSE(r.intersects(at)) << name << " lies over " << other;
            placed.emplace_back(name, r);
        }
    }

    POI_Array.setField(1, PoiField::Name,
                       "The Very Long Named Point Of Interest Number One With Extra Words");
    POI_Array.setField(1, PoiField::Address, "85 Pike Street, Corner of First Avenue");
    POI_Array.setField(1, PoiField::City, "Seattle");
    POI_Array.setField(1, PoiField::State, "WA");
    POI_Array.setField(1, PoiField::Phone, "206 682 7453");
    form->POI_Name1_Click();
    auto* title = child<FittedLabel>("Title");
    auto* body = child<FittedLabel>("Body");
    for (bool panel : {false, true}) {
        SCOPED_TRACE(panel ? "with the duplicates panel" : "without it");
        if (panel) Duplicates_Panel_Of(*form)->Find_Dup();
        form->resize(1, 1);
        QApplication::processEvents();
        for (FittedLabel* label : {title, body}) {
            const QStringList lines = label->shownLines(label->contentsRect().width());
            ASSERT_FALSE(lines.isEmpty()) << label->objectName().toStdString();
            EXPECT_LE(lines.size() * label->fontMetrics().lineSpacing(),
                      label->contentsRect().height())
                << label->objectName().toStdString();
        }
        const auto placed = [&](QWidget* w) { return QRect(w->mapTo(form, QPoint()), w->size()); };
        EXPECT_FALSE(placed(title).intersects(placed(body)));
        EXPECT_TRUE(body->shownLines(body->contentsRect().width()).first().startsWith("85 Pike"));
    }
}

// The window starts within the screen it opens on, frame included, on a
// screen smaller than its first size too. As at a real start, it is placed
// before it first shows, so before the window manager has framed it.
TEST_F(MainWindowTest, WindowStartsWithinTheScreen) {
    mainWindowLinks().Show_Terms = {};
    delete form;
    form = new POI_List_Form;
    form->resize(3000, 2000);
    ASSERT_TRUE(form->Form_Load({}));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    const QRect avail = form->screen()->availableGeometry();
    const QRect frame = form->frameGeometry();
    EXPECT_NE(frame, form->geometry()); // the frame counts
    EXPECT_TRUE(avail.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

// A file opened at start-up whose first POI links a picture that cannot be
// loaded: its message comes once, though the page is filled more than once.
TEST_F(MainWindowTest, BrokenPictureAtStartUpIsReportedOnce) {
    mainWindowLinks().Show_Terms = {};
    test::writeAll(dir + "/broken.jpg", "not a picture");
    const QString path = dir + "/pictured.gpx";
    test::writeAll(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                         "<gpx version=\"1.1\" creator=\"test\">\r\n"
                         "<wpt lat=\"47.5\" lon=\"-122.25\">\r\n<name>Market</name>\r\n"
                         "<link href=\"broken.jpg\"/>\r\n</wpt>\r\n"
                         "<wpt lat=\"47.6\" lon=\"-122.3\">\r\n<name>Pier</name>\r\n</wpt>\r\n"
                         "</gpx>\r\n");
    ASSERT_TRUE(form->Form_Load({path}));
    ASSERT_EQ(POI_Count(), 2);
    EXPECT_EQ(io.messages().count("Error: the image for this POI could not be loaded."), 1)
        << io.messages().join(" | ").toStdString();
}
