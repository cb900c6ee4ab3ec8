#include "page_script.h"
#include "support/loopback_server.h"

#include "document/poi_store.h"
#include "services/settings.h"
#include "services/system_utils.h"
#include "services/user_io.h"
#include "support/test_env.h"
#include "web/all_poi_map.h"
#include "web/detail_page.h"
#include "web/ui/map_frame.h"
#include "web/web_work_files.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace qvn;
using qvn::test::LoopbackServer;
using qvn::test::runScript;
using qvn::test::waitUntil;

namespace {

// A window with the main window's five top menus (one command each, with a
// shortcut) and a map frame over its centre.
struct Host : QMainWindow {
    QWidget* frame = nullptr;
    QAction* open = nullptr;
    int opened = 0;
    Host() {
        for (const QString& name : Map_Frame_View::Window_Menus()) {
            QMenu* m = menuBar()->addMenu(name);
            m->setObjectName(name);
            m->menuAction()->setObjectName(name);
            QAction* a = m->addAction(name + " item");
            if (name == QLatin1String("Menu_File")) {
                open = a;
                a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
                connect(a, &QAction::triggered, this, [this] { ++opened; });
            }
        }
        auto* central = new QWidget(this);
        setCentralWidget(central);
        frame = new QWidget(central);
        frame->setObjectName(QStringLiteral("Map_Frame"));
        frame->hide();
        resize(900, 700);
    }
};

class MapFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new LoopbackServer;
        ASSERT_TRUE(server_->serveStandInMaps());
        host_ = new Host;
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_));
        view_ = new Map_Frame_View(host_->frame);
    }
    static void TearDownTestSuite() {
        delete host_;
        delete server_;
    }
    void SetUp() override {
        Reset_Document();
        Reset_Settings_To_Defaults();
        Map_API_Address = server_->url("/maps/api/js");
        Map_API_Key = QStringLiteral("stand-in key");
        dir_ = test::newTempDir();
        Work_File = dir_ + "/QVN.tmp";
        setUserIo(&io_);
    }
    void TearDown() override {
        if (host_->frame->isVisible()) view_->POI_List_Form_Command22_Click();
        setUserIo(nullptr);
        Reset_Document();
        Map_API_Address = Map_API_Default_Address;
        Map_API_Key.clear();
    }

    static void add(const QString& name, const QString& lat, const QString& lon,
                    const QString& source = "a.gpx") {
        POI_Record r;
        r.Name = name;
        r.Latitude = lat;
        r.Longitude = lon;
        r.Source_File = source;
        POI_Array.append(r);
    }
    static QVariant js(const QString& script) { return runScript(*view_->WebBrowser3(), script); }
    static QJsonValue json(const QString& expression) {
        const QString text = js("JSON.stringify(" + expression + ")").toString();
        return QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
    }
    // Waits until the page's script has made its map or panorama.
    static bool pageReady(const char* what) {
        return waitUntil([what] {
            return !view_->WebBrowser3()->Busy() &&
                   js(QStringLiteral("window.__standIn ? __standIn.%1.length : 0").arg(what))
                           .toInt() > 0;
        });
    }
    static bool menusEnabled() {
        for (const QString& name : Map_Frame_View::Window_Menus())
            if (!host_->findChild<QMenu*>(name)->menuAction()->isEnabled()) return false;
        return true;
    }

    static LoopbackServer* server_;
    static Host* host_;
    static Map_Frame_View* view_;
    QString dir_;
    ScriptedUserIo io_;
};
LoopbackServer* MapFrameTest::server_ = nullptr;
Host* MapFrameTest::host_ = nullptr;
Map_Frame_View* MapFrameTest::view_ = nullptr;

TEST_F(MapFrameTest, AllPoisShowAsMarkersWithSideBarAndRoutes) {
    Default_Map_Type = QStringLiteral("Hybrid");
    POI_Record r;
    r.Name = QStringLiteral("Caf\u00e9 &amp; Bar");
    r.Latitude = QStringLiteral("48.85");
    r.Longitude = QStringLiteral("2.35");
    r.Address = QStringLiteral("1 Rue X");
    r.City = QStringLiteral("Paris");
    r.Source_File = QStringLiteral("a.gpx");
    POI_Array.append(r);
    add("North", "49.75", "2.35", "a.gpx");
    add("Nowhere", "", "", "b.gpx");
    add("Other file", "49", "2.5", "c.gpx");
    Route_Count = 1;
    Route_Table[1].First_Point = 1;
    Route_Table[1].Last_Point = 2;
    Route_Points[1] = Text_Triple{"48.9", "2.4", "a"};
    Route_Points[2] = Text_Triple{"49.1", "2.45", "b"};
    Route_Point_Count = 2;

    // The small map's page (loaded later by its timer) is not the map frame's.
    test::writeAll(Work_File, "<html>small map</html>");
    view_->Menu_View_on_Map_Click();
    EXPECT_EQ(test::readAll(Work_File), "<html>small map</html>");
    EXPECT_TRUE(io_.shown.isEmpty());
    EXPECT_TRUE(host_->frame->isVisible());
    EXPECT_FALSE(menusEnabled());
    EXPECT_EQ(view_->WebBrowser3()->LocationURL(), All_POIs_Page_File());
    EXPECT_NE(All_POIs_Page_File(), Work_File);
    ASSERT_TRUE(pageReady("maps"));
    EXPECT_TRUE(server_->requests.contains("/maps/api/js?v=3&key=stand-in%20key"));

    const QJsonObject map = json("(function (m) { return { div: m.getDiv().id, centre: "
                                 "__standIn.point(m.getCenter()), zoom: m.getZoom(), type: "
                                 "m.getMapTypeId(), style: "
                                 "m.options.mapTypeControlOptions.style }; })(__standIn.maps[0])")
                                .toObject();
    EXPECT_EQ(map["div"].toString(), "map_canvas");
    // The extent runs from (0, 0) (the POI without a position) to (49.75, 2.5).
    EXPECT_DOUBLE_EQ(map["centre"].toArray().at(0).toDouble(), 24.875);
    EXPECT_DOUBLE_EQ(map["centre"].toArray().at(1).toDouble(), 1.25);
    EXPECT_EQ(map["zoom"].toInt(), 3);
    EXPECT_EQ(map["type"].toString(), "hybrid");
    EXPECT_EQ(map["style"].toInt(), 2); // the drop-down map-type control

    const QJsonArray markers =
        json("__standIn.markers.map(function (m) { return [__standIn.point(m.getPosition()), "
             "m.getIcon(), m.getZIndex(), m.getMap() === __standIn.maps[0]]; })")
            .toArray();
    ASSERT_EQ(markers.size(), 3);
    EXPECT_EQ(markers[0].toArray()[0], QJsonArray({48.85, 2.35}));
    EXPECT_EQ(markers[1].toArray()[0], QJsonArray({49.75, 2.35}));
    EXPECT_EQ(markers[2].toArray()[0], QJsonArray({49, 2.5}));
    // One icon per source file: blue for the first, green for the third.
    EXPECT_EQ(markers[0].toArray()[1], markers[1].toArray()[1]);
    EXPECT_TRUE(
        QUrl::fromPercentEncoding(markers[0].toArray()[1].toString().toUtf8()).contains("#2050ff"));
    EXPECT_TRUE(
        QUrl::fromPercentEncoding(markers[2].toArray()[1].toString().toUtf8()).contains("#20b020"));
    // Southern markers lie in front.
    EXPECT_GT(markers[0].toArray()[2].toInt(), markers[1].toArray()[2].toInt());
    EXPECT_TRUE(markers[0].toArray()[3].toBool());

    // The side bar lists the labels.
    EXPECT_EQ(view_->WebBrowser3()->BodyText().trimmed(),
              QString::fromUtf8("1- Caf\u00e9 & Bar\n2- North\n4- Other file"));

    // A marker's click opens the card; the card is built of text nodes.
    js("__standIn.click(__standIn.markers[0])");
    const QJsonObject card =
        json("(function (w) { return { open: w.isOpen(), nodes: "
             "Array.prototype.map.call(w.getContent().childNodes, function (n) { return "
             "n.nodeName + ' ' + n.textContent; }) }; })(__standIn.infoWindows[0])")
            .toObject();
    EXPECT_TRUE(card["open"].toBool());
    EXPECT_EQ(card["nodes"].toArray(),
              QJsonArray({"#text 1- ", QString::fromUtf8("B Caf\u00e9 & Bar"), "BR ",
                          "#text 1 Rue X", "BR ", "#text Paris "}));
    // A side bar link clicks its marker; a click on the map closes the card.
    js("document.querySelectorAll('#side_bar a')[2].click()");
    EXPECT_EQ(js("__standIn.infoWindows[0].getContent().textContent").toString(), "4- Other file");
    EXPECT_EQ(js("__standIn.infoWindows[0].anchor === __standIn.markers[2]").toBool(), true);
    js("__standIn.click(__standIn.maps[0], 1, 1)");
    EXPECT_FALSE(js("__standIn.infoWindows[0].isOpen()").toBool());

    const QJsonArray lines =
        json("__standIn.polylines.map(function (l) { return [l.get('strokeColor'), "
             "l.get('strokeOpacity'), l.get('strokeWeight'), l.getPath().getArray().map("
             "__standIn.point)]; })")
            .toArray();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].toArray()[0].toString(), "#FF0000");
    EXPECT_DOUBLE_EQ(lines[0].toArray()[1].toDouble(), 0.8);
    EXPECT_EQ(lines[0].toArray()[2].toInt(), 4);
    EXPECT_EQ(lines[0].toArray()[3],
              QJsonArray({QJsonArray({48.9, 2.4}), QJsonArray({49.1, 2.45})}));

    // While the map is up the window's shortcuts stay off.
    QTest::keyClick(host_, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(host_->opened, 0);

    view_->Command22()->click();
    EXPECT_FALSE(host_->frame->isVisible());
    EXPECT_TRUE(menusEnabled());
    EXPECT_FALSE(QFile::exists(All_POIs_Page_File()));
    EXPECT_EQ(view_->WebBrowser3()->LocationURL(), "about:blank");
    QTest::keyClick(host_, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(host_->opened, 1);
}

// Stored texts are shown as text: none sets a global or adds an element.
TEST_F(MapFrameTest, HostileTextsStayText) {
    const QStringList names = {
        "&lt;img src=x onerror=&quot;window.pwned=1&quot;&gt;",
        "&lt;/script&gt;&lt;script&gt;window.pwned=2&lt;/script&gt;",
        "\"]; window.pwned=3; //",
        "&lt;b onmouseover=window.pwned=4&gt;bold&lt;/b&gt;",
        "');window.pwned=5;('",
    };
    for (const QString& n : names) {
        POI_Record r;
        r.Name = n;
        r.Latitude = "10";
        r.Longitude = "20";
        r.Comment = n;
        POI_Array.append(r);
    }
    view_->Show_All_POIs_Map();
    ASSERT_TRUE(pageReady("maps"));
    const int elementsBefore = js("document.getElementsByTagName('*').length").toInt();
    for (int k = 0; k < names.size(); ++k)
        js(QStringLiteral("__standIn.click(__standIn.markers[%1]);"
                          "document.body.appendChild(__standIn.infoWindows[0].getContent());")
               .arg(k));
    waitUntil([] { return false; }, 200); // time for an image error handler, had one been made
    EXPECT_EQ(js("typeof window.pwned").toString(), "undefined");
    EXPECT_EQ(js("document.querySelectorAll('img, iframe, object, embed').length").toInt(), 0);
    EXPECT_EQ(js("document.scripts.length").toInt(), 2);
    EXPECT_EQ(js("document.querySelectorAll('#side_bar *').length").toInt(), 2 * names.size());
    // Each card added one box with one bold name and its line breaks, nothing else.
    EXPECT_EQ(js("document.getElementsByTagName('*').length").toInt(),
              elementsBefore + 3 * int(names.size()));
    EXPECT_EQ(js("__standIn.markers.length").toInt(), names.size());
    const QString side = view_->WebBrowser3()->BodyText();
    EXPECT_TRUE(side.contains("1- <img src=x onerror=\"window.pwned=1\">")) << side.toStdString();
    EXPECT_TRUE(side.contains("2- </script><script>window.pwned=2</script>"));
    EXPECT_TRUE(side.contains("4- <b onmouseover=window.pwned=4>bold"));
}

TEST_F(MapFrameTest, StreetViewLooksAtTheCurrentPoi) {
    add("Tower", " 48.8584", "2.2945");
    add("Nowhere", "", "");
    Current_POI = 1;
    test::writeAll(Work_File, "<html>small map</html>");
    view_->Menu_View_Streetview_Click();
    EXPECT_EQ(test::readAll(Work_File), "<html>small map</html>");
    EXPECT_TRUE(host_->frame->isVisible());
    EXPECT_FALSE(menusEnabled());
    EXPECT_EQ(view_->WebBrowser3()->LocationURL(), Street_View_Page_File());
    ASSERT_TRUE(pageReady("panoramas"));
    const QJsonObject pano =
        json("(function (p) { return { div: p.element.id, at: __standIn.point(p.getPosition()), "
             "pov: p.getPov(), size: [p.element.style.width, p.element.style.height] }; })"
             "(__standIn.panoramas[0])")
            .toObject();
    EXPECT_EQ(pano["div"].toString(), "mappano");
    EXPECT_EQ(pano["at"].toArray(), QJsonArray({48.8584, 2.2945}));
    EXPECT_EQ(pano["pov"].toObject()["heading"].toInt(), 34);
    EXPECT_EQ(pano["pov"].toObject()["pitch"].toInt(), 10);
    EXPECT_EQ(pano["size"].toArray(), QJsonArray({"825px", "450px"}));
    EXPECT_EQ(js("__standIn.maps.length").toInt(), 0);
    view_->POI_List_Form_Command22_Click();
    EXPECT_FALSE(QFile::exists(Street_View_Page_File()));
    EXPECT_TRUE(io_.shown.isEmpty());
}

// Whatever cannot be shown gives a notice and leaves the cards as they were.
TEST_F(MapFrameTest, NoticesInsteadOfABrokenFrame) {
    const struct {
        std::function<void()> setUp;
        bool streetView;
        QString notice;
    } cases[] = {
        {[] {
             Internet_Disabled = true;
             add("A", "1", "2");
         },
         false, "Internet is disabled. See the Preferences to enable it."},
        {[] {
             Internet_Disabled = true;
             add("A", "1", "2");
         },
         true, "Internet is disabled. See the Preferences to enable it."},
        {[] {}, false, "Load some POIs first!"},
        {[] {}, true, "Load some POIs first!"},
        {[] {
             add("A", "", "");
             add("B", "N/A", "2");
         },
         false, No_Map_Position_Notice},
        {[] {
             add("A", "", "");
             Current_POI = 1;
         },
         true, No_Street_View_Position_Notice},
        {[] {
             add("A", "1", "2");
             Current_POI = 0;
         },
         true, No_Street_View_Position_Notice},
        {[] {
             add("A", "1", "2");
             Current_POI = 2;
         },
         true, No_Street_View_Position_Notice},
    };
    for (const auto& c : cases) {
        Reset_Document();
        Internet_Disabled = false;
        io_.shown.clear();
        c.setUp();
        if (c.streetView)
            view_->Menu_View_Streetview_Click();
        else
            view_->Show_All_POIs_Map();
        EXPECT_EQ(io_.messages(), QStringList{c.notice});
        EXPECT_FALSE(host_->frame->isVisible());
        EXPECT_TRUE(menusEnabled());
    }
    Internet_Disabled = false;
    EXPECT_FALSE(QFile::exists(All_POIs_Page_File()));
    EXPECT_FALSE(QFile::exists(Street_View_Page_File()));
}

// Without the map script both views say so instead of staying blank.
TEST_F(MapFrameTest, WithoutTheMapScriptTheViewsSaySo) {
    add("A", "48.8584", "2.2945");
    Current_POI = 1;
    for (const bool streetView : {false, true}) {
        SCOPED_TRACE(streetView ? "Street View" : "all POIs");
        Map_API_Address = server_->url("/missing/js");
        if (streetView)
            view_->Menu_View_Streetview_Click();
        else
            view_->Show_All_POIs_Map();
        EXPECT_TRUE(waitUntil([] {
            return !view_->WebBrowser3()->Busy() &&
                   view_->WebBrowser3()->BodyText().contains(Map_Unreachable_Text);
        })) << view_->WebBrowser3()->BodyText().toStdString();
        view_->POI_List_Form_Command22_Click();
    }
    EXPECT_TRUE(io_.shown.isEmpty());
}

// A list too large to hand to the browser directly loads from its own page file.
TEST_F(MapFrameTest, LargeListLoadsFromThePageFile) {
    const QString padding(80, QLatin1Char('x'));
    for (int k = 0; k < 8000; ++k)
        add(QStringLiteral("POI %1 ").arg(k) + padding, QString::number(40 + k / 1000.0),
            QString::number(-3 - k / 1000.0));
    view_->Show_All_POIs_Map();
    EXPECT_GT(QFile(All_POIs_Page_File()).size(), PageBrowser::kDirectPageLimit);
    ASSERT_TRUE(pageReady("maps"));
    EXPECT_EQ(js("__standIn.markers.length").toInt(), 8000);
    EXPECT_EQ(view_->WebBrowser3()->view()->url(), QUrl::fromLocalFile(All_POIs_Page_File()));
    EXPECT_FALSE(QFile::exists(All_POIs_Page_File() + ".html"));
}

} // namespace
