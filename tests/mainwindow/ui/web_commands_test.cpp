#include "document/poi_store.h"
#include "mainwindow/ui/poi_list_form.h"
#include "mainwindow/ui/web_commands.h"
#include "services/settings.h"
#include "services/settings_store.h"
#include "services/system_utils.h"
#include "services/user_io.h"
#include "support/test_env.h"
#include "web/geocoding.h"
#include "web/outside_programs.h"
#include "web/reverse_geocoding.h"
#include "web/ui/map_frame.h"
#include "web/web_browser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <map>

using namespace qvn;

namespace {

struct RecordingStarter : Program_Starter {
    QList<std::pair<QString, QStringList>> started;
    QString locate(Outside_Program p) override {
        return p == Outside_Program::Google_Earth ? QStringLiteral("/opt/ge") : QString();
    }
    bool start(const QString& program, const QStringList& arguments) override {
        started.append({program, arguments});
        return true;
    }
};

class WebCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::newTempDir();
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (dir + "/config").toUtf8());
        QDir().mkpath(dir + "/prog");
        Set_INI_Folder(dir + "/prog");
        Reg_Reload_Store();
        Reset_Settings_To_Defaults();
        Reset_Document();
        Work_File = dir + "/QVN.tmp";
        // No map script is reachable: the pages find no map API and stop.
        Map_API_Address = QStringLiteral("http://127.0.0.1:1/js");
        setUserIo(&io);
        setProgramStarter(&starter);
        form = new POI_List_Form;
        Install_Web_Commands(*form);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    void TearDown() override {
        delete form;
        setProgramStarter(nullptr);
        setUserIo(nullptr);
        Reset_Document();
        Set_INI_Folder(QString());
        qputenv("XDG_CONFIG_HOME", savedConfig);
        Reg_Reload_Store();
        Reset_Settings_To_Defaults();
        Map_API_Address = Map_API_Default_Address;
    }
    QAction* action(const char* name) { return form->findChild<QAction*>(QLatin1String(name)); }
    void load(int n) {
        for (int k = 1; k <= n; ++k) {
            POI_Record r;
            r.Name = QStringLiteral("P%1").arg(k);
            r.Latitude = QString::number(40 + k);
            r.Longitude = QString::number(5 + k);
            POI_Array.append(r);
        }
        Page_Top = 1;
        form->POI_List_Update();
        form->POI_Name1_Click();
    }

    QString dir;
    QByteArray savedConfig;
    ScriptedUserIo io;
    RecordingStarter starter;
    POI_List_Form* form = nullptr;
};

TEST_F(WebCommandsTest, CommandsAreInstalledOnTheWindow) {
    for (const char* menu : {"Menu_Tools", "Menu_View", "Menu_Right_Click"})
        emit form->findChild<QMenu*>(QLatin1String(menu))->aboutToShow();
    for (const char* name :
         {"Menu_View_on_Map", "Menu_View_Streetview", "Menu_View_Streetview2",
          "Menu_Tools_Batch_Geocoding", "Menu_Tools_Batch_Reverse_Geocoding",
          "Menu_Tools_GoogleEarth", "Menu_GoogleEarth_Current", "Menu_Tools_MapSource",
          "Menu_Tools_MapSource_Edit", "Menu_Tools_BaseCamp_Edit", "Menu_Tools_POILoader"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    EXPECT_NE(Geocoder_Browser(), nullptr);
    // Installing twice changes nothing.
    Install_Web_Commands(*form);
    EXPECT_EQ(form->findChildren<QObject*>(QStringLiteral("Web_Commands")).size(), 1);
}

TEST_F(WebCommandsTest, MapFrameCoversTheCardsUntilClosed) {
    load(3);
    action("Menu_View_on_Map")->trigger();
    QWidget* frame = form->mapFrame();
    ASSERT_TRUE(frame->isVisible());
    for (const QString& name : Map_Frame_View::Window_Menus())
        EXPECT_FALSE(form->findChild<QMenu*>(name)->menuAction()->isEnabled())
            << name.toStdString();
    // The Help menu stays on: About opens over the map.
    EXPECT_TRUE(form->findChild<QMenu*>(QStringLiteral("Menu_Help"))->menuAction()->isEnabled());
    action("Menu_Help_About")->trigger();
    QWidget* about = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("About_Form") && w->isVisible()) about = w;
    ASSERT_TRUE(about);
    about->close();
    delete about;
    EXPECT_TRUE(form->isEnabled());
    // The window's own close is refused while the map is up.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    Map_View()->Command22()->click();
    EXPECT_FALSE(frame->isVisible());
    for (const QString& name : Map_Frame_View::Window_Menus())
        EXPECT_TRUE(form->findChild<QMenu*>(name)->menuAction()->isEnabled());

    // The card menu's Street View entry passes on to the View menu's.
    form->Select_Card(1);
    action("Menu_View_Streetview2")->trigger();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(test::readAll(Map_View()->WebBrowser3()->LocationURL()).contains("LatLng(42, 7)"));
    Map_View()->Command22()->click();
    EXPECT_TRUE(io.shown.isEmpty());
}

// The map covers the cards: the list's keys and wheel wait until it closes,
// whichever control under the map had the focus; the map's own controls keep
// their keys.
TEST_F(WebCommandsTest, TheListTakesNoKeysWhileTheMapCoversIt) {
    load(12);
    auto* frame2 = form->findChild<QWidget*>(QStringLiteral("Frame2"));
    auto* text3 = form->findChild<QLineEdit*>(QStringLiteral("Text3"));
    auto* vscroll = form->findChild<QScrollBar*>(QStringLiteral("VScroll1"));
    ASSERT_TRUE(frame2 && text3 && vscroll);
    frame2->setFocus();
    const int barAtTop = vscroll->value();
    action("Menu_View_on_Map")->trigger();
    ASSERT_TRUE(form->mapFrame()->isVisible());
    // The map takes the focus from the list it covers, and keeps it when the
    // small map of the card clicked before loads under it.
    QWidget* map = Map_View()->WebBrowser3()->view();
    const auto mapHasFocus = [map] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == map || map->isAncestorOf(f));
    };
    const auto focusName = [] {
        QWidget* f = QApplication::focusWidget();
        return std::string(f ? f->metaObject()->className() : "no widget");
    };
    ASSERT_TRUE(test::waitFor(mapHasFocus)) << focusName();
    if (form->timer1()->isActive()) {
        form->timer1()->start(0);
        ASSERT_TRUE(test::waitFor([&] { return !form->timer1()->isActive(); }));
    }
    ASSERT_TRUE(mapHasFocus()) << focusName();
    const Qt::Key keys[] = {Qt::Key_Delete,   Qt::Key_Down,   Qt::Key_End,
                            Qt::Key_PageDown, Qt::Key_Return, Qt::Key_P};
    for (QWidget* target : {frame2, static_cast<QWidget*>(text3), static_cast<QWidget*>(vscroll)})
        for (Qt::Key k : keys) {
            QTest::keyClick(target, k);
            EXPECT_EQ(POI_Count(), 12) << k;
            EXPECT_EQ(Current_POI, 1) << k;
            EXPECT_EQ(Page_Top, 1) << k;
            EXPECT_EQ(vscroll->value(), barAtTop) << k;
            EXPECT_TRUE(text3->text().isEmpty()) << k;
        }
    // The wheel over the place of the cards turns the map, not the list.
    const QPoint over = map->mapFromGlobal(frame2->mapToGlobal(QPoint(10, 10)));
    QWheelEvent turn(QPointF(over), QPointF(map->mapToGlobal(over)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(map, &turn);
    EXPECT_EQ(Page_Top, 1);

    // The menu bar keeps its keys: the menus the map turns off do not open,
    // the Help menu opens from its key, and from the bar's own keys again
    // after Escape.
    auto* menuBar = form->menuBar();
    auto* help = form->findChild<QMenu*>(QStringLiteral("Menu_Help"));
    QTest::keyClick(map, Qt::Key_F, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 0) {
            QTest::keyClick(map, Qt::Key_H, Qt::AltModifier);
        } else {
            QTest::keyClick(help, Qt::Key_Escape);
            // The menu closes first and hands the focus back to the bar after.
            ASSERT_TRUE(test::waitFor([&] {
                return !QApplication::activePopupWidget() && QApplication::focusWidget() == menuBar;
            })) << focusName();
            QTest::keyClick(menuBar, Qt::Key_Down);
        }
        ASSERT_TRUE(test::waitFor([&] { return QApplication::activePopupWidget() == help; }));
    }
    // About, the menu's last item, opens over the map.
    QTest::keyClick(help, Qt::Key_Up);
    QTest::keyClick(help, Qt::Key_Return);
    QWidget* about = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("About_Form") && w->isVisible()) about = w;
        return about != nullptr;
    }));
    about->close();
    delete about;
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, test::kEventWaitMs));
    EXPECT_TRUE(form->mapFrame()->isVisible());

    // The map's own button still takes its key; then the list has its keys
    // back and the focus with them.
    map->setFocus(); // as a click in the map gives it
    ASSERT_TRUE(QApplication::focusWidget() == map ||
                map->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(Map_View()->Command22(), Qt::Key_Space);
    ASSERT_FALSE(form->mapFrame()->isVisible());
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus, frame2) << focus->objectName().toStdString();
    QTest::keyClick(focus, Qt::Key_Down);
    EXPECT_EQ(Current_POI, 2);
    QTest::keyClick(focus, Qt::Key_Delete);
    EXPECT_EQ(POI_Count(), 11);
    EXPECT_EQ(POI_Array.field(2, PoiField::Name), QStringLiteral("P3"));
}

TEST_F(WebCommandsTest, GoogleEarthGetsTheListOrTheCurrentPoi) {
    load(3);
    action("Menu_Tools_GoogleEarth")->trigger();
    form->Select_Card(2);
    action("Menu_GoogleEarth_Current")->trigger();
    ASSERT_EQ(starter.started.size(), 2);
    EXPECT_EQ(starter.started[0].second, QStringList{Work_File + ".kml"});
    const QByteArray kml = test::readAll(Work_File + ".kml");
    EXPECT_TRUE(kml.contains("[P3]"));
    EXPECT_FALSE(kml.contains("[P1]"));
}

// After a batch the cards show the changes and the current POI's card stays selected.
TEST_F(WebCommandsTest, BatchesRefreshTheCards) {
    load(6);
    Page_Top = 3; // POIs 3 to 6
    form->POI_List_Update();
    form->Select_Card(1); // POI 4
    ASSERT_EQ(Current_POI, 4);
    const long top = Page_Top;
    Internet_Disabled = true;
    action("Menu_Tools_Batch_Geocoding")->trigger();
    action("Menu_Tools_Batch_Reverse_Geocoding")->trigger();
    EXPECT_EQ(io.messages(), QStringList({"Internet is disabled. See the Preferences to enable it.",
                                          "Internet disabled. See the Preferences to enable it."}));
    Internet_Disabled = false;
    io.shown.clear();
    // Every POI has a position and a complete address: nothing is asked, and
    // both batches say there is nothing to do.
    for (long i = 1; i <= POI_Count(); ++i) {
        POI_Record r = POI_Array.get(i);
        r.PostCode = r.State = r.City = QStringLiteral("x");
        POI_Array.set(i, r);
    }
    action("Menu_Tools_Batch_Geocoding")->trigger();
    action("Menu_Tools_Batch_Reverse_Geocoding")->trigger();
    EXPECT_EQ(io.messages(),
              QStringList({Geocoding_Nothing_To_Do, Reverse_Geocoding_Nothing_To_Do}));
    EXPECT_EQ(Page_Top, top);
    EXPECT_EQ(Current_POI, 4);
    EXPECT_EQ(Modified_Flag, 0);
}

} // namespace
