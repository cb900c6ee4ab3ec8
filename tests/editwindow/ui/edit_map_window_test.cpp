// The edit window's map in a real web view, driven through the stand-in map
// script (served over loopback) and read back through the window's own
// parsers; the single-address lookup against loopback service answers.

#include "poi_info_fixture.h"

#include "support/loopback_server.h"
#include "web/ui/page_script.h"

#include "editwindow/address_lookup.h"
#include "editwindow/edit_map.h"
#include "editwindow/link_list.h"
#include "web/geocoding.h"
#include "web/ui/page_browser.h"
#include "web/web_work_files.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEngineView>

using qvn::test::LoopbackServer;
using qvn::test::runScript;
using qvn::test::waitUntil;

namespace {

// What the stand-in map holds: the map, and the markers, circles and sectors
// on it (a sector by the headings of its outline seen from its centre, the
// centre itself left out).
const char* const kSummary = R"JS(
(function () {
  var s = window.__standIn;
  if (!s || !s.maps.length) return "null";
  var m = s.maps[s.maps.length - 1];
  var sp = google.maps.geometry.spherical;
  function pt(p) { return [p.lat(), p.lng()]; }
  function shown(x) { return !!x.map; }
  function heading(h) {
    var d = Math.round((((h % 360) + 360) % 360) * 1000) / 1000;
    return d === 360 ? 0 : d;
  }
  return JSON.stringify({
    center: pt(m.getCenter()), zoom: m.getZoom(),
    type: m.getMapTypeId() === undefined ? null : m.getMapTypeId(),
    markers: s.markers.filter(shown).map(function (x) {
      return { at: pt(x.getPosition()), draggable: !!x.getDraggable(), pin: !!x.getIcon() };
    }),
    circles: s.circles.filter(shown).map(function (x) {
      return { at: pt(x.getCenter()), radius: x.getRadius(), stroke: x.get("strokeColor"),
               fill: x.get("fillColor"), fillOpacity: x.get("fillOpacity"),
               strokeOpacity: x.get("strokeOpacity"), weight: x.get("strokeWeight"),
               clickable: x.get("clickable") };
    }),
    sectors: s.polygons.filter(shown).map(function (x) {
      var path = x.get("paths"), centre = path[1];
      return { stroke: x.get("strokeColor"), at: pt(centre),
               headings: path.filter(function (p, k) { return k !== 1; })
                             .map(function (p) { return heading(sp.computeHeading(centre, p)); }) };
    })
  });
})())JS";

// Reads a JSON array as doubles; a value that is not an array gives an empty list, which near then
// rejects.
QList<double> numbers(const QJsonValue& v) {
    QList<double> out;
    for (const QJsonValue& x : v.toArray()) out.append(x.toDouble());
    return out;
}

// A point matches only with exactly two numbers, each within 1e-9 of the expected value, so a
// position rounded anywhere on its way into the page would fail.
bool near(const QJsonValue& point, double lat, double lng) {
    const QList<double> p = numbers(point);
    return p.size() == 2 && std::abs(p[0] - lat) < 1e-9 && std::abs(p[1] - lng) < 1e-9;
}

// Answers a request with a stored XML file from the web fixtures, sent with an XML UTF-8 content
// type.
LoopbackServer::Answer fixtureAnswer(const char* name) {
    return LoopbackServer::fixture(QStringLiteral("web/") + name, "text/xml; charset=UTF-8");
}

// A POI with a position and a 150 m proximity, so every page it builds has a marker and a blue
// proximity circle to inspect.
POI_Record mapPoi() {
    POI_Record r = poi(1);
    r.Latitude = "47.6062100";
    r.Longitude = "-122.3320700";
    r.Proximity = "150";
    return r;
}

// Extends the POI window fixture with a map page served over loopback. Its helpers run script in
// the window's web view and tell whether an action built a new page or left the old one.
class EditMapTest : public POIInfoTest {
protected:
    // One server serves the whole suite; its recorded requests outlive each test, so SetUp clears
    // them.
    static void SetUpTestSuite() {
        server_ = new LoopbackServer;
        ASSERT_TRUE(server_->serveStandInMaps());
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        POIInfoTest::SetUp();
        // The map script, the geocoding service and the map page's work file all point into the
        // test's own server and directory, so the page and the lookups reach the loopback server.
        Map_API_Address = server_->url("/maps/api/js");
        Map_API_Key = QStringLiteral("stand-in key");
        Geocoding_Address = server_->url("/maps/api/geocode/xml");
        Work_File = dir + "/QVN.tmp";
        // Zoom 13 and type Normal are the baseline that single tests change before opening a
        // window.
        Default_Zoom = 13;
        Default_Map_Type = QStringLiteral("Normal");
        Internet_Disabled = false;
        server_->requests.clear();
    }
    void TearDown() override {
        POIInfoTest::TearDown();
        // The map address and key are globals that outlive the test, so they are put back here.
        Map_API_Address = Map_API_Default_Address;
        Map_API_Key.clear();
        Internet_Disabled = false;
    }

    // Opens the edit window on r (POI 1 of 2) and waits for its map.
    POI_Info* openOn(const POI_Record& r, bool waitForMap = true) {
        // Two POIs, so Next POI has somewhere to go. The main list is refreshed before the window
        // opens on POI 1.
        POI_Array.clear();
        POI_Array.append(r);
        POI_Array.append(poi(2));
        Page_Top = 1;
        form->POI_List_Update();
        POI_Info* w = open(1);
        // waitForMap is false for windows expected to show no map, which would otherwise fail the
        // wait.
        if (w && waitForMap) {
            EXPECT_TRUE(mapShown(w));
        }
        return w;
    }
    static QVariant js(POI_Info* w, const QString& script) {
        return runScript(*w->WebBrowser1(), script);
    }
    static QJsonObject summary(POI_Info* w) {
        // kSummary returns the text "null" when the page has no map, which gives an empty object,
        // so every key then reads as empty.
        return QJsonDocument::fromJson(js(w, kSummary).toString().toUtf8()).object();
    }
    static QString status(POI_Info* w) {
        // Empty when the page has no element with id coords, as on a blank page.
        return js(w, "document.getElementById('coords') ? "
                     "document.getElementById('coords').innerText : ''")
            .toString();
    }
    // Waits until a page that was not shown before has drawn its status.
    static bool mapShown(POI_Info* w) {
        // A newly built page lacks the __seen mark that rebuilt and kept set on the old page. The
        // missing mark, together with a finished load, a real location and a status starting with
        // "Marker", shows that a new map has been drawn.
        return waitUntil([w] {
            return !w->WebBrowser1()->Busy() && w->WebBrowser1()->LocationURL() != "about:blank" &&
                   js(w, "window.__seen === undefined").toBool() && status(w).startsWith("Marker");
        });
    }
    // Runs action and waits for the page it builds.
    template <class F> static bool rebuilt(POI_Info* w, F action) {
        // Marks the current page, so that a rebuilt page can be recognised by the mark being gone.
        js(w, "window.__seen = 1");
        action();
        return mapShown(w);
    }
    // True when action leaves the page as it was (nothing rebuilt).
    template <class F> static bool kept(POI_Info* w, F action) {
        js(w, "window.__seen = 1");
        action();
        // Waits a fixed 300 ms for a reload to start; after that the mark must still be there and
        // the view idle.
        QTest::qWait(300);
        return !w->WebBrowser1()->Busy() && js(w, "window.__seen === 1").toBool();
    }
    // Calls a function of the page's __standIn object to act on the map as the user would: click,
    // drag, right-click or zoom.
    static void drive(POI_Info* w, const QString& call) { js(w, "__standIn." + call); }
    QStringList geocodeRequests() const {
        QStringList out;
        for (const QString& r : server_->requests)
            if (r.startsWith("/maps/api/geocode/")) out << r;
        return out;
    }
    QTreeWidget* list(POI_Info* w, const char* name) { return in<QTreeWidget>(w, name); }
    // Rows are read as longitude, latitude and radius, the column order of ListView1.
    QList<Circle_Row> circleRows(POI_Info* w) {
        QList<Circle_Row> rows;
        QTreeWidget* l = list(w, "ListView1");
        for (int k = 0; k < l->topLevelItemCount(); ++k)
            rows.append({l->topLevelItem(k)->text(0), l->topLevelItem(k)->text(1),
                         l->topLevelItem(k)->text(2)});
        return rows;
    }
    // A click on row k of a list, as the user makes it (with modifiers).
    void clickRow(POI_Info* w, const char* name, int k,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Scrolling first keeps the row's rectangle inside the viewport. Clicking the viewport
        // with the modifiers lets Ctrl extend the selection as a real click does.
        QTreeWidget* l = list(w, name);
        QTreeWidgetItem* item = l->topLevelItem(k);
        ASSERT_TRUE(item);
        l->scrollToItem(item);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, mods, l->visualItemRect(item).center());
    }
    // Units is on the main form, not on the edit window; index 0 is metric and 1 imperial.
    void setUnits(int index) { form->findChild<QComboBox*>("Units")->setCurrentIndex(index); }

    static LoopbackServer* server_;
};
LoopbackServer* EditMapTest::server_ = nullptr;

} // namespace

TEST_F(EditMapTest, PageShowsThePoiWithProximityCirclesAndSectors) {
    // A map type and zoom other than the SetUp defaults, so the test can see that the page takes
    // them.
    Default_Map_Type = QStringLiteral("Terrain");
    Default_Zoom = 12;
    POI_Record r = mapPoi();
    r.Circle_Count = 2;
    r.Circles[1] = {"47.607", "-122.333", "100"};
    r.Circles[2] = {"47.608", "-122.334", "250"};
    r.Bearing_Count = 1;
    r.Bearings[1] = {"45", "15", "1"};
    // The small map's page, which its timer may still load, is not touched.
    POI_Array.clear();
    POI_Array.append(r);
    Page_Top = 1;
    form->POI_List_Update();
    // Clicking the name in the main list writes the small map to Work_File. The edit window must
    // write its own page file and leave Work_File byte for byte as it was.
    form->POI_Name1_Click();
    const QByteArray smallMap = test::readAll(Work_File);
    ASSERT_FALSE(smallMap.isEmpty());
    POI_Info* w = openOn(r);
    ASSERT_TRUE(w);
    EXPECT_EQ(test::readAll(Work_File), smallMap);
    EXPECT_EQ(w->WebBrowser1()->LocationURL(), Edit_Map_Page_File());
    // The map view's size in the normal, not maximized, layout.
    EXPECT_EQ(w->WebBrowser1()->view()->size(), QSize(511, 318));

    const QJsonObject s = summary(w);
    EXPECT_TRUE(near(s["center"], 47.60621, -122.33207));
    EXPECT_EQ(s["zoom"].toInt(), 12);
    EXPECT_EQ(s["type"].toString(), "terrain");
    const QJsonArray markers = s["markers"].toArray();
    // The POI marker is draggable and has no icon, and each circle gets a pin marker; markers[2]
    // is the second circle's marker, which is draggable too.
    ASSERT_EQ(markers.size(), 3);
    EXPECT_TRUE(near(markers[0].toObject()["at"], 47.60621, -122.33207));
    EXPECT_TRUE(markers[0].toObject()["draggable"].toBool());
    EXPECT_FALSE(markers[0].toObject()["pin"].toBool());
    EXPECT_TRUE(near(markers[1].toObject()["at"], 47.607, -122.333));
    EXPECT_TRUE(markers[1].toObject()["pin"].toBool());
    EXPECT_TRUE(markers[2].toObject()["draggable"].toBool());

    // Two green alert circles and the blue 150 m proximity circle round the POI, all with the same
    // opacities and weight and none clickable. They are matched by position and radius, so their
    // order is not checked.
    const QJsonArray circles = s["circles"].toArray();
    ASSERT_EQ(circles.size(), 3);
    const struct {
        double lat, lng, radius;
        const char* colour;
    } expected[] = {{47.607, -122.333, 100, "#00ff00"},
                    {47.608, -122.334, 250, "#00ff00"},
                    {47.60621, -122.33207, 150, "#0000ff"}};
    for (const auto& e : expected) {
        bool found = false;
        for (const QJsonValue& v : circles) {
            const QJsonObject c = v.toObject();
            if (!near(c["at"], e.lat, e.lng) || c["radius"].toDouble() != e.radius) continue;
            found = true;
            EXPECT_EQ(c["stroke"].toString(), e.colour);
            EXPECT_EQ(c["fill"].toString(), e.colour);
            EXPECT_DOUBLE_EQ(c["strokeOpacity"].toDouble(), 0.8);
            EXPECT_DOUBLE_EQ(c["fillOpacity"].toDouble(), 0.1);
            EXPECT_EQ(c["weight"].toInt(), 2);
            EXPECT_FALSE(c["clickable"].toBool());
        }
        EXPECT_TRUE(found) << e.radius;
    }
    const QJsonArray sectors = s["sectors"].toArray();
    ASSERT_EQ(sectors.size(), 2);
    // Bearing 45 with tolerance 15, both ways, gives two sectors. The outline starts at 60, leaves
    // out the centre, then runs from 30 to 60 in 5-degree steps; the reverse sector covers 225 ±
    // 15 the same way.
    EXPECT_EQ(numbers(sectors[0].toObject()["headings"]),
              (QList<double>{60, 30, 35, 40, 45, 50, 55, 60}));
    EXPECT_EQ(numbers(sectors[1].toObject()["headings"]),
              (QList<double>{240, 210, 215, 220, 225, 230, 235, 240}));
    EXPECT_TRUE(near(sectors[0].toObject()["at"], 47.60621, -122.33207));

    // The status text as the window reads it: LF line ends only.
    const QString body = w->WebBrowser1()->BodyText();
    EXPECT_FALSE(body.contains('\r'));
    // Status coordinates carry six decimals. Circles are keyed by row index from 0, so value(1) is
    // the second circle, whose status entry has no radius.
    const Edit_Map_Status st = Read_Edit_Map_Status(body);
    EXPECT_TRUE(st.marker);
    EXPECT_EQ(st.markerLon, "-122.332070");
    EXPECT_EQ(st.markerLat, "47.606210");
    ASSERT_TRUE(st.zoom.has_value());
    EXPECT_EQ(*st.zoom, 12);
    EXPECT_EQ(st.circles.value(1), (Circle_Row{"-122.334000", "47.608000", ""}));
    // The window's zoom reading agrees with the status zoom.
    EXPECT_EQ(w->Get_Map_Zoom(), 12);
}

// Bearings added and updated with the list's own inputs; every sector by the
// headings of its outline.
TEST_F(EditMapTest, SectorHeadingsForAnglesAndTolerances) {
    POI_Info* w = openOn(mapPoi());
    ASSERT_TRUE(w);
    QList<double> disc; // from 95 all the way round to 90
    // Tolerance 0 draws a full disc: the outline starts with 90 twice, then runs from 95 all the
    // way round to 90 in 5-degree steps. Angle 350 ± 20 crosses north, shown as 0, and angle 400
    // is drawn as 40.
    for (int h = 95; h <= 450; h += 5) disc.append(h % 360);
    const struct {
        const char* angle;
        const char* tolerance;
        bool both;
        QList<QList<double>> sectors;
    } cases[] = {
        {"45",
         "15",
         true,
         {{60, 30, 35, 40, 45, 50, 55, 60}, {240, 210, 215, 220, 225, 230, 235, 240}}},
        {"350", "20", false, {{10, 330, 335, 340, 345, 350, 355, 0, 5, 10}}},
        {"90", "0", false, {QList<double>{90, 90} + QList<double>(disc)}},
        {"400", "15", false, {{55, 25, 30, 35, 40, 45, 50, 55}}}, // once round and 40 more
        {"135", "abc", true, {}},                                 // no number: no sector
    };
    bool first = true;
    for (const auto& c : cases) {
        in<QLineEdit>(w, "Text7")->setText(c.angle);
        in<QComboBox>(w, "Combo1")->setEditText(c.tolerance);
        in<QCheckBox>(w, "Check1")->setChecked(c.both);
        // The first case adds the row with Command20; later ones select it and update it with
        // Command21, so the list keeps a single bearing.
        if (first) {
            ASSERT_TRUE(rebuilt(w, [w] { w->Command20_Click(); })) << c.angle;
        } else {
            list(w, "ListView2")->topLevelItem(0)->setSelected(true);
            ASSERT_TRUE(rebuilt(w, [w] { w->Command21_Click(); })) << c.angle;
        }
        first = false;
        QTreeWidgetItem* row = list(w, "ListView2")->topLevelItem(0);
        EXPECT_EQ(row->text(1), c.angle);
        EXPECT_EQ(row->text(2), c.tolerance);
        EXPECT_EQ(row->checkState(0), c.both ? Qt::Checked : Qt::Unchecked);
        // The inputs are cleared for the next bearing.
        EXPECT_EQ(in<QLineEdit>(w, "Text7")->text(), "");
        EXPECT_EQ(in<QComboBox>(w, "Combo1")->currentText(), "");
        EXPECT_FALSE(in<QCheckBox>(w, "Check1")->isChecked());
        // No row was clicked, so every sector is drawn green.
        const QJsonArray sectors = summary(w)["sectors"].toArray();
        ASSERT_EQ(sectors.size(), c.sectors.size()) << c.angle;
        for (int k = 0; k < sectors.size(); ++k) {
            EXPECT_EQ(numbers(sectors[k].toObject()["headings"]), c.sectors[k]) << c.angle;
            EXPECT_EQ(sectors[k].toObject()["stroke"].toString(), "#00ff00");
        }
    }
    EXPECT_EQ(list(w, "ListView2")->topLevelItemCount(), 1);
}

TEST_F(EditMapTest, DragRightClickAndZoomAreReadBackByGrab) {
    POI_Info* w = openOn(mapPoi());
    ASSERT_TRUE(w);
    // Dragging the POI marker also moves the proximity circle.
    drive(w, "drag(__standIn.markers[0], 48.8584, 2.2945)");
    // The proximity circle follows the marker.
    const QJsonArray circles = summary(w)["circles"].toArray();
    ASSERT_EQ(circles.size(), 1);
    EXPECT_TRUE(near(circles[0].toObject()["at"], 48.8584, 2.2945));
    // Grab copies the marker into Lat and Lon at six decimals, without building a new page or
    // showing a message.
    EXPECT_TRUE(kept(w, [w] { w->Command5_Click(); })); // Grab does not rebuild
    EXPECT_EQ(text(w, "Lat"), "48.858400");
    EXPECT_EQ(text(w, "Lon"), "2.294500");
    EXPECT_TRUE(io.shown.isEmpty());

    // A right-click moves the marker. Grab then takes the new position and also records the page's
    // zoom in Edit_Map_Zoom.
    drive(w, "zoom(__standIn.maps[0], 9)");
    EXPECT_EQ(w->Get_Map_Zoom(), 9);
    drive(w, "rightClick(__standIn.maps[0], 51.5, -0.12)");
    w->Command5_Click();
    EXPECT_EQ(text(w, "Lat"), "51.500000");
    EXPECT_EQ(text(w, "Lon"), "-0.120000");
    EXPECT_EQ(w->Edit_Map_Zoom, 9);

    // The zoom the user chose carries over to the next page.
    in<QLineEdit>(w, "Proximity")->setFocus();
    // Changing Proximity builds a new page centred on the grabbed position at zoom 9, with a 200 m
    // circle.
    ASSERT_TRUE(rebuilt(w, [&] { in<QLineEdit>(w, "Proximity")->setText("200"); }));
    const QJsonObject s = summary(w);
    EXPECT_EQ(s["zoom"].toInt(), 9);
    EXPECT_TRUE(near(s["center"], 51.5, -0.12));
    ASSERT_EQ(s["circles"].toArray().size(), 1);
    EXPECT_EQ(s["circles"].toArray()[0].toObject()["radius"].toDouble(), 200);

    // The page shows zoom 0: the window keeps 0.
    drive(w, "zoom(__standIn.maps[0], 0)");
    EXPECT_EQ(w->Get_Map_Zoom(), 0);
}

// Circles clicked onto the map and dragged are taken into the list by Grab,
// with 30 metres (98 feet) for the new ones.
TEST_F(EditMapTest, MapClicksAddCirclesThatGrabTakes) {
    const struct {
        int units;
        const char* listed; // the listed circle's radius as shown
        const char* added;
    } cases[] = {{0, "100", "30"}, {1, "328.1", "98"}};
    for (const auto& c : cases) {
        setUnits(c.units);
        POI_Record r = mapPoi();
        r.Circle_Count = 1;
        r.Circles[1] = {"47.607", "-122.333", "100"};
        POI_Info* w = openOn(r);
        ASSERT_TRUE(w);
        // Two clicks add two circles; dragging markers[1], the listed circle's pin, moves that
        // circle.
        drive(w, "click(__standIn.maps[0], 47.61, -122.34)");
        drive(w, "click(__standIn.maps[0], 47.62, -122.35)");
        drive(w, "drag(__standIn.markers[1], 47.605, -122.331)");
        const QJsonArray circles = summary(w)["circles"].toArray();
        ASSERT_EQ(circles.size(), 4); // three alert circles and the proximity circle
        int thirty = 0;
        for (const QJsonValue& v : circles)
            if (v.toObject()["radius"].toDouble() == 30 &&
                v.toObject()["stroke"].toString() == "#00ff00")
                ++thirty;
        EXPECT_EQ(thirty, 2);

        ASSERT_TRUE(kept(w, [w] { w->Command23_Click(); })); // Grab does not rebuild
        // Grab rewrites the list from the page: the moved listed circle first, then the added ones
        // in click order, with positions at six decimals.
        EXPECT_EQ(circleRows(w), (QList<Circle_Row>{{"-122.331000", "47.605000", c.listed},
                                                    {"-122.340000", "47.610000", c.added},
                                                    {"-122.350000", "47.620000", c.added}}))
            << c.units;
        EXPECT_TRUE(io.shown.isEmpty());
        // Cancel closes the window before the next units case opens a new one.
        w->Command2_Click();
        settle();
    }
}

TEST_F(EditMapTest, ListsHoldAtMostTwentyCirclesAndFiveBearings) {
    POI_Info* w = openOn(mapPoi());
    ASSERT_TRUE(w);
    // Grab on a map without circles.
    w->Command23_Click();
    // Grab on a map without circles only shows this notice.
    EXPECT_EQ(io.messages(), QStringList{No_Circle_To_Grab_Notice});
    io.shown.clear();

    // 25 clicks at latitudes 47.00 to 47.24. The status lists all 25, but Grab keeps the first 20,
    // so the last row is the click at 47.19, and a notice says the rest were left out.
    for (int k = 0; k < 25; ++k)
        drive(w, QString("click(__standIn.maps[0], %1, -122.3)").arg(47.0 + k / 100.0));
    EXPECT_EQ(Read_Edit_Map_Status(w->WebBrowser1()->BodyText()).circles.size(), 25);
    w->Command23_Click();
    EXPECT_EQ(list(w, "ListView1")->topLevelItemCount(), 20);
    EXPECT_EQ(io.messages(), QStringList{Circles_Left_Out_Notice});
    EXPECT_EQ(circleRows(w).last(), (Circle_Row{"-122.300000", "47.190000", "30"}));
    io.shown.clear();

    in<QLineEdit>(w, "Text3")->setText("-122.1");
    in<QLineEdit>(w, "Text4")->setText("47.1");
    in<QLineEdit>(w, "Text5")->setText("10");
    // A full list refuses a typed circle without building a page.
    EXPECT_TRUE(kept(w, [w] { w->Command17_Click(); }));
    EXPECT_EQ(io.messages(), QStringList{Circle_List_Full_Notice});
    EXPECT_EQ(list(w, "ListView1")->topLevelItemCount(), 20);
    io.shown.clear();

    // Five one-way bearings at 0, 60, … 240 with tolerance 10 fill the list, and a sixth is
    // refused.
    for (int k = 0; k < 5; ++k) {
        in<QLineEdit>(w, "Text7")->setText(QString::number(k * 60));
        in<QComboBox>(w, "Combo1")->setEditText("10");
        ASSERT_TRUE(rebuilt(w, [w] { w->Command20_Click(); }));
    }
    EXPECT_EQ(summary(w)["sectors"].toArray().size(), 5);
    in<QLineEdit>(w, "Text7")->setText("7");
    in<QComboBox>(w, "Combo1")->setEditText("10");
    EXPECT_TRUE(kept(w, [w] { w->Command20_Click(); }));
    EXPECT_EQ(io.messages(), QStringList{Bearing_List_Full_Notice});
    EXPECT_EQ(list(w, "ListView2")->topLevelItemCount(), 5);

    // Saved, the record holds them all.
    w->Command3_Click();
    settle();
    // OK stored the window into POI 1, and the counts show that the full lists were saved whole.
    EXPECT_EQ(POI_Array.get(1).Circle_Count, 20);
    EXPECT_EQ(POI_Array.get(1).Bearing_Count, 5);
}

// A row whose values are no numbers is not drawn, yet the circles after it
// still pair with their rows.
TEST_F(EditMapTest, RowsThatAreNoNumbersKeepThePairing) {
    POI_Record r = mapPoi();
    r.Circle_Count = 3;
    r.Circles[1] = {"47.6", "-122.3", "100"};
    // The second row's latitude is no number, so it gets no marker. The status keys 0 and 2 keep
    // each drawn circle tied to its own row index.
    r.Circles[2] = {"abc", "-122.31", "100"};
    r.Circles[3] = {"47.62", "-122.32", "100"};
    POI_Info* w = openOn(r);
    ASSERT_TRUE(w);
    const QJsonArray markers = summary(w)["markers"].toArray();
    ASSERT_EQ(markers.size(), 3); // the POI and two circles
    EXPECT_TRUE(near(markers[2].toObject()["at"], 47.62, -122.32));
    const Edit_Map_Status st = Read_Edit_Map_Status(w->WebBrowser1()->BodyText());
    EXPECT_EQ(st.circles.keys(), (QList<int>{0, 2}));

    // After the third row's marker is dragged and a new circle is clicked, Grab updates row 3,
    // keeps row 2's texts as stored, and appends a 30 m circle.
    drive(w, "drag(__standIn.markers[2], 47.63, -122.33)");
    drive(w, "click(__standIn.maps[0], 47.64, -122.34)");
    w->Command23_Click();
    EXPECT_EQ(circleRows(w), (QList<Circle_Row>{{"-122.300000", "47.600000", "100"},
                                                {"-122.31", "abc", "100"},
                                                {"-122.330000", "47.630000", "100"},
                                                {"-122.340000", "47.640000", "30"}}));
}

TEST_F(EditMapTest, HostileStoredTextsSetNoGlobalAndAddNoElement) {
    // The same page without any list row: what a clean page holds.
    POI_Info* w = openOn(mapPoi());
    ASSERT_TRUE(w);
    // Element count of a page built from the same POI without circles, bearings or markup in the
    // name, used as the baseline.
    const int clean = js(w, "document.getElementsByTagName('*').length").toInt();
    w->Command2_Click();
    settle();

    POI_Record r = mapPoi();
    // Name, circle and bearing texts that carry script or markup. The page must set no global, add
    // no element, keep its two script elements, and draw neither these circles nor the sectors.
    r.Name = "&lt;img src=x onerror=&quot;window.__pwned=9&quot;&gt;";
    r.Circle_Count = 3;
    r.Circles[1] = {"1});window.__pwned=1;({", "-122.3", "100"};
    r.Circles[2] = {"47.6", "</script><script>window.__pwned=2</script>", "100"};
    r.Circles[3] = {"47.6\u2028window.__pwned=3", "-122.3", "100"};
    r.Bearing_Count = 2;
    r.Bearings[1] = {"45;window.__pwned=4", "15", "1"};
    r.Bearings[2] = {"90", "15</script><img src=x onerror=window.__pwned=5>", "0"};
    w = openOn(r);
    ASSERT_TRUE(w);
    EXPECT_EQ(js(w, "typeof window.__pwned").toString(), "undefined");
    EXPECT_EQ(js(w, "document.getElementsByTagName('*').length").toInt(), clean);
    EXPECT_EQ(js(w, "document.getElementsByTagName('script').length").toInt(), 2);
    const QJsonObject s = summary(w);
    EXPECT_EQ(s["markers"].toArray().size(), 1);
    EXPECT_EQ(s["sectors"].toArray().size(), 0);

    // A position typed as script is not drawn at all.
    type(w, "Lat", "1);window.__pwned=6;(");
    // Leaving a Lat box that holds script puts the view on about:blank rather than drawing a page
    // with it.
    in<QLineEdit>(w, "Name1")->setFocus();
    EXPECT_TRUE(waitUntil([w] { return w->WebBrowser1()->LocationURL() == "about:blank"; }));
    EXPECT_TRUE(waitUntil([w] { return !w->WebBrowser1()->Busy(); }));
    EXPECT_EQ(js(w, "typeof window.__pwned").toString(), "undefined");
}

TEST_F(EditMapTest, CircleButtonsCheckTheirInputsInOrder) {
    const QString proximityMissing =
        "Missing Proximity. Please put a proximity value first in the Proximity field.";
    // The messages are compared literally, and each refusal must also put focus on the box named
    // in the case.
    const QString radiusMissing = "Missing circle radius information. Must be at least '1'";
    POI_Record r = mapPoi();
    r.Proximity.clear();
    POI_Info* w = openOn(r);
    ASSERT_TRUE(w);
    const struct {
        const char* proximity;
        const char* lon;
        const char* lat;
        const char* radius;
        QString message; // empty: the row is added
        const char* focus;
    } cases[] = {
        {"", "-122.3", "47.6", "10", proximityMissing, "Proximity"},
        {"50", "", "47.6", "10", "Missing circle longitude information", "Text3"},
        {"50", "-122.3", "", "10", "Missing circle latitude information", "Text4"},
        {"50", "-122.3", "47.6", "", radiusMissing, "Text5"},
        {"50", "-122.3", "47.6", "0", radiusMissing, "Text5"},
        {"50", "-122.3", "47.6", "abc", radiusMissing, "Text5"},
        {"50", "-122.3", "47.6", "0.5", "", nullptr},
        // A circle's position is checked as every typed position is.
        {"50", "west", "47.61", "12", Typed_Coordinate_Refusal("west", Coordinate_Kind::Longitude),
         "Text3"},
        {"50", "-122.3", "91", "12", Typed_Coordinate_Refusal("91", Coordinate_Kind::Latitude),
         "Text4"},
        {"50", "-122.3", "47.61", "12", "", nullptr},
    };
    // Counts the circles added so far; ListView1 is checked against it after each case.
    int rows = 0;
    for (const auto& c : cases) {
        io.shown.clear();
        // Proximity is checked before the circle boxes. It is only set when the case needs a
        // different text, since setting it builds a new page.
        if (text(w, "Proximity") != c.proximity) {
            in<QLineEdit>(w, "Proximity")->setFocus();
            ASSERT_TRUE(rebuilt(w, [&] { in<QLineEdit>(w, "Proximity")->setText(c.proximity); }));
        }
        in<QLineEdit>(w, "Text3")->setText(c.lon);
        in<QLineEdit>(w, "Text4")->setText(c.lat);
        in<QLineEdit>(w, "Text5")->setText(c.radius);
        // An accepted circle builds a new page and clears the longitude and radius boxes. A
        // refused one builds no page, shows one message and moves focus to the box at fault; 0.5
        // is accepted where 0 and "abc" are not.
        if (c.message.isEmpty()) {
            ASSERT_TRUE(rebuilt(w, [w] { w->Command17_Click(); })) << c.lon;
            ++rows;
            EXPECT_TRUE(io.shown.isEmpty());
            EXPECT_EQ(text(w, "Text3"), "");
            EXPECT_EQ(text(w, "Text5"), "");
        } else {
            EXPECT_TRUE(kept(w, [w] { w->Command17_Click(); })) << c.radius;
            EXPECT_EQ(io.messages(), QStringList{c.message}) << c.radius;
            EXPECT_EQ(QApplication::focusWidget(), in<QWidget>(w, c.focus)) << c.radius;
            // A refused position is selected, so that typing replaces it.
            if (QByteArray(c.focus) == "Text3" || QByteArray(c.focus) == "Text4") {
                EXPECT_EQ(in<QLineEdit>(w, c.focus)->selectedText(), text(w, c.focus));
            }
        }
        EXPECT_EQ(list(w, "ListView1")->topLevelItemCount(), rows);
    }
    EXPECT_EQ(circleRows(w).last(), (Circle_Row{"-122.3", "47.61", "12"}));
    // Both circles drawn.
    EXPECT_EQ(summary(w)["markers"].toArray().size(), 3);

    // Update with the latitude box empty: the longitude and radius of every
    // selected row change.
    list(w, "ListView1")->topLevelItem(0)->setSelected(true);
    list(w, "ListView1")->topLevelItem(1)->setSelected(true);
    in<QLineEdit>(w, "Text3")->setText("-122.2");
    in<QLineEdit>(w, "Text4")->clear();
    in<QLineEdit>(w, "Text5")->setText("40");
    ASSERT_TRUE(rebuilt(w, [w] { w->Command18_Click(); }));
    EXPECT_EQ(circleRows(w),
              (QList<Circle_Row>{{"-122.2", "47.6", "40"}, {"-122.2", "47.61", "40"}}));
    // Both drawn now, neither in red: the click was on a button.
    for (const QJsonValue& v : summary(w)["circles"].toArray())
        EXPECT_NE(v.toObject()["stroke"].toString(), "#ff0000");

    // A click on the two rows: the boxes keep what they share; the first is red.
    ASSERT_TRUE(rebuilt(w, [&] { clickRow(w, "ListView1", 0); }));
    ASSERT_TRUE(rebuilt(w, [&] { clickRow(w, "ListView1", 1, Qt::ControlModifier); }));
    // With the second row Ctrl-clicked both rows are selected. The boxes show the values the rows
    // share and leave the latitude, in which they differ, empty; only the first row's circle is
    // drawn red.
    EXPECT_EQ(text(w, "Text3"), "-122.2");
    EXPECT_EQ(text(w, "Text4"), "");
    EXPECT_EQ(text(w, "Text5"), "40");
    int red = 0;
    for (const QJsonValue& v : summary(w)["circles"].toArray())
        if (v.toObject()["stroke"].toString() == "#ff0000") {
            ++red;
            EXPECT_TRUE(near(v.toObject()["at"], 47.6, -122.2));
        }
    EXPECT_EQ(red, 1);
    // Leaving Lat after a change draws the same rows without the highlight.
    type(w, "Lat", "47.5");
    // Leaving Lat after the edit builds a page centred on the new latitude, without the red
    // highlight.
    ASSERT_TRUE(rebuilt(w, [&] { in<QLineEdit>(w, "Name1")->setFocus(); }));
    for (const QJsonValue& v : summary(w)["circles"].toArray())
        EXPECT_NE(v.toObject()["stroke"].toString(), "#ff0000");
    EXPECT_TRUE(near(summary(w)["center"], 47.5, -122.33207));

    // Delete the selected rows.
    ASSERT_TRUE(rebuilt(w, [w] { w->Command19_Click(); }));
    // Delete removed both selected rows and cleared the boxes.
    EXPECT_EQ(list(w, "ListView1")->topLevelItemCount(), 0);
    EXPECT_EQ(text(w, "Text3"), "");
}

TEST_F(EditMapTest, BearingButtons) {
    POI_Info* w = openOn(mapPoi());
    ASSERT_TRUE(w);
    const struct {
        const char* angle;
        const char* tolerance;
        QString message;
    } refused[] = {
        {"", "15", "Missing bearing angle information"},
        {"45", "", "Missing bearing angle tolerance information"},
    };
    // Update with an empty bearing list only shows a notice.
    w->Command21_Click();
    EXPECT_EQ(io.messages(),
              QStringList{"No bearing yet. Use Add button instead to create new bearing"});
    // Add refuses a missing angle, then a missing tolerance, and builds no page for either.
    for (const auto& c : refused) {
        io.shown.clear();
        in<QLineEdit>(w, "Text7")->setText(c.angle);
        in<QComboBox>(w, "Combo1")->setEditText(c.tolerance);
        EXPECT_TRUE(kept(w, [w] { w->Command20_Click(); }));
        EXPECT_EQ(io.messages(), QStringList{c.message});
    }
    EXPECT_TRUE(kept(w, [w] { w->Command22_Click(); })); // nothing to delete: no redraw

    io.shown.clear();
    in<QLineEdit>(w, "Text7")->setText("45");
    in<QComboBox>(w, "Combo1")->setEditText("15");
    in<QCheckBox>(w, "Check1")->setChecked(true);
    // A both-ways bearing gives two sectors and a one-way one gives one, three in all.
    ASSERT_TRUE(rebuilt(w, [w] { w->Command20_Click(); }));
    in<QLineEdit>(w, "Text7")->setText("180");
    in<QComboBox>(w, "Combo1")->setEditText("5");
    ASSERT_TRUE(rebuilt(w, [w] { w->Command20_Click(); }));
    EXPECT_EQ(summary(w)["sectors"].toArray().size(), 3);
    // Update with rows present but none selected asks for a selection.
    w->Command21_Click();
    EXPECT_EQ(io.messages(), QStringList{"Select first the bearing to update"});

    // A click on the first row shows it and draws its sectors in red.
    ASSERT_TRUE(rebuilt(w, [&] { clickRow(w, "ListView2", 0); }));
    EXPECT_TRUE(in<QCheckBox>(w, "Check1")->isChecked());
    EXPECT_EQ(text(w, "Text7"), "45");
    EXPECT_EQ(in<QComboBox>(w, "Combo1")->currentText(), "15");
    QStringList colours;
    for (const QJsonValue& v : summary(w)["sectors"].toArray())
        colours << v.toObject()["stroke"].toString();
    // Both sectors of the clicked row are red and the other bearing's sector is green, in row
    // order.
    EXPECT_EQ(colours, (QStringList{"#ff0000", "#ff0000", "#00ff00"}));

    // Delete removes the clicked row and clears the inputs, leaving the 180 bearing.
    ASSERT_TRUE(rebuilt(w, [w] { w->Command22_Click(); }));
    EXPECT_EQ(list(w, "ListView2")->topLevelItemCount(), 1);
    EXPECT_EQ(list(w, "ListView2")->topLevelItem(0)->text(1), "180");
    EXPECT_FALSE(in<QCheckBox>(w, "Check1")->isChecked());
    EXPECT_EQ(text(w, "Text7"), "");
}

TEST_F(EditMapTest, LeavingABoxRedrawsOnlyAfterAChange) {
    POI_Info* w = openOn(mapPoi());
    ASSERT_TRUE(w);
    in<QLineEdit>(w, "Lat")->setFocus();
    // Moving focus out of Lat without a change keeps the page, while a changed Lon builds a new
    // page centred on the new value.
    EXPECT_TRUE(kept(w, [&] { in<QLineEdit>(w, "Name1")->setFocus(); }));
    type(w, "Lon", "-122.5");
    ASSERT_TRUE(rebuilt(w, [&] { in<QLineEdit>(w, "Name1")->setFocus(); }));
    EXPECT_TRUE(near(summary(w)["center"], 47.60621, -122.5));

    // The proximity circle: 1 cm for an empty box or 0; feet are converted.
    const struct {
        int units;
        const char* text;
        double radius;
    } cases[] = {{0, "", 0.01}, {0, "0", 0.01}, {1, "100", 30}, {0, "75", 75}};
    for (const auto& c : cases) {
        setUnits(c.units);
        in<QLineEdit>(w, "Proximity")->setFocus();
        ASSERT_TRUE(rebuilt(w, [&] { in<QLineEdit>(w, "Proximity")->setText(c.text); })) << c.text;
        const QJsonArray circles = summary(w)["circles"].toArray();
        ASSERT_EQ(circles.size(), 1);
        EXPECT_EQ(circles[0].toObject()["radius"].toDouble(), c.radius) << c.text;
        EXPECT_EQ(circles[0].toObject()["stroke"].toString(), "#0000ff");
    }
}

// One click on a button after typing a position acts at once, though leaving
// the box draws the map again: the release may come while the press is still
// being handled, as it does from a real mouse.
TEST_F(EditMapTest, OneClickActsAfterEditingAPosition) {
    const struct {
        const char* box;
        const char* button;
        bool saved;
        const char* shownAfter; // the position label after the click; null: closed
    } cases[] = {
        {"Lat", "Command3", true, nullptr},       // OK
        {"Lon", "Command2", false, nullptr},      // Cancel
        {"Lat", "Command13", true, "POI 2 of 2"}, // Next POI
    };
    for (const auto& c : cases) {
        POI_Info* w = openOn(mapPoi());
        ASSERT_TRUE(w);
        QPointer<POI_Info> open = w;
        type(w, c.box, "45.5");
        auto* button = in<QPushButton>(w, c.button);
        // The release is queued on a zero timer before the press is sent, so it is delivered from
        // the first event loop that runs while the press is handled.
        QTimer::singleShot(0, button, [button] { QTest::mouseRelease(button, Qt::LeftButton); });
        QTest::mousePress(button, Qt::LeftButton);
        // Next POI stores POI 1 and shows POI 2 in the same window, whose name box then reads P2;
        // the button must not stay down.
        if (c.shownAfter) {
            EXPECT_TRUE(waitUntil([&] { return text(w, "Name1") == "P2"; })) << c.button;
            EXPECT_EQ(in<QLabel>(w, "Label27")->text(), c.shownAfter);
            EXPECT_FALSE(button->isDown());
        } else {
            // OK and Cancel close the window. Settling inside the wait lets the deleted window
            // clear the QPointer.
            EXPECT_TRUE(waitUntil([&] {
                settle();
                return open.isNull();
            })) << c.button;
        }
        const QString stored =
            POI_Array.field(1, c.box[1] == 'a' ? PoiField::Latitude : PoiField::Longitude);
        EXPECT_EQ(stored == "45.5", c.saved) << c.button;
        // The Next POI case leaves the window open, so it is cancelled before the next case.
        if (open) {
            open->Command2_Click();
            settle();
        }
    }
}

TEST_F(EditMapTest, MaximizeGrowsThePageAndKeepsTheZoom) {
    Default_Map_Type = QStringLiteral("Roadmap"); // none of the four: the map's own default
    POI_Info* w = openOn(mapPoi());
    ASSERT_TRUE(w);
    auto* frame4 = in<QWidget>(w, "Frame4");
    auto* frame5 = in<QWidget>(w, "Frame5");
    const QRect normal = frame4->geometry();
    EXPECT_EQ(summary(w)["type"].toString(), "roadmap");
    // The zoom set on the page before maximizing must reappear on the maximized page.
    drive(w, "zoom(__standIn.maps[0], 7)");
    ASSERT_TRUE(rebuilt(w, [w] { w->Command16_Click(); }));
    EXPECT_TRUE(w->mapMaximized());
    EXPECT_EQ(in<QPushButton>(w, "Command16")->text(), "Minimize Map");
    EXPECT_TRUE(in<QPushButton>(w, "Grab_Circles")->isVisibleTo(w));
    // Maximized, the view and the map canvas are 904 × 599, Frame4 grows inside Frame5, and the
    // Grab_Circles button is shown.
    EXPECT_EQ(w->WebBrowser1()->view()->size(), QSize(904, 599));
    EXPECT_EQ(js(w, "document.getElementById('map-canvas').style.width").toString(), "904px");
    EXPECT_EQ(js(w, "document.getElementById('map-canvas').style.height").toString(), "599px");
    EXPECT_EQ(summary(w)["zoom"].toInt(), 7);
    EXPECT_TRUE(QRect(QPoint(), frame5->size()).contains(frame4->geometry()));
    EXPECT_GT(frame4->width(), normal.width());

    // A position looked up while maximized fills the maximized page too.
    server_->route("/maps/api/geocode/xml", fixtureAnswer("geocode_rooftop.xml"));
    in<QLineEdit>(w, "City")->setText("Springfield");
    // A lookup while maximized builds its page at the maximized size, centred on the found
    // position.
    ASSERT_TRUE(rebuilt(w, [w] { w->Command6_Click(); }));
    EXPECT_EQ(js(w, "document.getElementById('map-canvas').style.width").toString(), "904px");
    EXPECT_TRUE(near(summary(w)["center"], 39.801723, -89.643745));

    // Grab Circles takes the circles like the list's Grab.
    drive(w, "click(__standIn.maps[0], 47.61, -122.34)");
    // Grab_Circles takes the map's circles as the list's Grab does.
    w->Grab_Circles_Click();
    EXPECT_EQ(circleRows(w), (QList<Circle_Row>{{"-122.340000", "47.610000", "30"}}));

    ASSERT_TRUE(rebuilt(w, [w] { w->Command16_Click(); }));
    EXPECT_EQ(in<QPushButton>(w, "Command16")->text(), "Maximize Map");
    EXPECT_FALSE(in<QPushButton>(w, "Grab_Circles")->isVisibleTo(w));
    // Minimizing restores the normal view size and Frame4's former geometry.
    EXPECT_EQ(w->WebBrowser1()->view()->size(), QSize(511, 318));
    EXPECT_EQ(frame4->geometry(), normal);
    EXPECT_EQ(js(w, "document.getElementById('map-canvas').style.width").toString(), "511px");
}

TEST_F(EditMapTest, NoMapWithoutInternetAPositionOrTheMapScript) {
    // With Internet disabled the view stays blank, yet the page file is still written.
    Internet_Disabled = true;
    POI_Info* w = openOn(mapPoi(), false);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->WebBrowser1()->LocationURL(), "about:blank");
    EXPECT_TRUE(QFile::exists(Edit_Map_Page_File())); // written for later all the same
    w->Command5_Click();                              // a blank page: Grab does nothing
    EXPECT_TRUE(io.shown.isEmpty());
    w->Command2_Click();
    settle();

    Internet_Disabled = false;
    POI_Record r = mapPoi();
    // A latitude that is no number also leaves the view blank.
    r.Latitude = "N/A";
    w = openOn(r, false);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->WebBrowser1()->LocationURL(), "about:blank");
    w->Command2_Click();
    settle();

    // The map script cannot be loaded: the page says so, and Grab finds no marker.
    Map_API_Address = server_->url("/missing/js");
    // The server does not serve this address, so the map script cannot load. The page shows its
    // error text and a status of only "(Lon,Lat)", and Grab finds no marker to take.
    w = openOn(mapPoi(), false);
    ASSERT_TRUE(w);
    ASSERT_TRUE(waitUntil([&] {
        return !w->WebBrowser1()->Busy() &&
               w->WebBrowser1()->BodyText().contains("The map cannot be shown");
    }));
    EXPECT_EQ(status(w), "(Lon,Lat)");
    w->Command5_Click();
    EXPECT_EQ(io.messages(), QStringList{Move_Marker_First_Notice});
    EXPECT_EQ(text(w, "Lat"), "47.6062100");
    // Closing leaves the blank page.
    w->Command2_Click();
    settle();
}

// The address lookup against the service's answers: what is asked, how
// often, and what the window shows.
TEST_F(EditMapTest, GeocodingShowsTheFoundPositionOnTheMap) {
    const QString noResult = "The requested search did not return any relevant result";
    const struct {
        const char* fixture;
        const char* level;
        int requests;
        double lat, lng; // where the marker is shown; 0, 0: not shown
        QString message;
    } cases[] = {
        {"geocode_rooftop.xml", "Street Number", 1, 39.801723, -89.643745, ""},
        {"geocode_approximate.xml", "Street Number", 1, -1, -1,
         ""}, // shown, whatever its precision
        {"geocode_two_commas.xml", "Street Address", 1, 48.860611, 2.337644, ""},
        {"geocode_two_commas.xml", "Street Number", 2, 0, 0, noResult},
        {"geocode_zero_results.xml", "Street Number", 2, 0, 0, noResult},
        {"geocode_lat_script.xml", "Street Number", 1, 0, 0, noResult},
        {"geocode_lat_zero.xml", "Street Number", 1, 0, 0, noResult},
        {"geocode_request_denied.xml", "Street Number", 1, 0, 0, "REQUEST_DENIED"},
    };
    // One circle and one bearing, so a shown result can be checked for two circles (alert and
    // proximity) and no sectors.
    POI_Record r = mapPoi();
    r.Address = "12 Main St";
    r.City = "Springfield";
    r.Circle_Count = 1;
    r.Circles[1] = {"47.607", "-122.333", "100"};
    r.Bearing_Count = 1;
    r.Bearings[1] = {"45", "15", "1"};
    POI_Info* w = openOn(r);
    ASSERT_TRUE(w);
    // Each case sets the answer file and Geocoder_Level and counts the requests; lat -1 skips the
    // centre check for the approximate answer. With Street Number, the two-commas and zero-results
    // answers take a second request before the no-result message, while Street Address accepts the
    // two-commas answer at once.
    for (const auto& c : cases) {
        server_->route("/maps/api/geocode/xml", fixtureAnswer(c.fixture));
        Geocoder_Level = c.level;
        server_->requests.clear();
        io.shown.clear();
        const bool shown = c.message.isEmpty();
        if (shown)
            ASSERT_TRUE(rebuilt(w, [w] { w->Command6_Click(); })) << c.fixture;
        else
            EXPECT_TRUE(kept(w, [w] { w->Command6_Click(); })) << c.fixture;
        // Every request carries the address and city joined by "+" as its address parameter, plus
        // the configured key.
        const QStringList asked = geocodeRequests();
        EXPECT_EQ(asked.size(), c.requests) << c.fixture;
        for (const QString& q : asked) {
            const QUrlQuery query(QUrl(q).query());
            EXPECT_EQ(query.queryItemValue("address", QUrl::FullyDecoded),
                      "12 Main St+Springfield");
            EXPECT_EQ(query.queryItemValue("key"), "stand-in key");
        }
        if (shown) {
            EXPECT_TRUE(io.shown.isEmpty()) << c.fixture;
            const QJsonObject s = summary(w);
            if (c.lat != -1) {
                EXPECT_TRUE(near(s["center"], c.lat, c.lng)) << c.fixture;
            }
            // The circles around their own centres, the proximity around the
            // marker, no sectors.
            EXPECT_EQ(s["circles"].toArray().size(), 2) << c.fixture;
            EXPECT_EQ(s["sectors"].toArray().size(), 0) << c.fixture;
        } else {
            ASSERT_EQ(io.shown.size(), 1) << c.fixture;
            EXPECT_TRUE(io.messages()[0].contains(c.message)) << io.messages()[0].toStdString();
        }
        // The boxes and the record stay as they were.
        EXPECT_EQ(text(w, "Lat"), "47.6062100");
        EXPECT_EQ(text(w, "Lon"), "-122.3320700");
    }
    // Grab takes the position found.
    server_->route("/maps/api/geocode/xml", fixtureAnswer("geocode_rooftop.xml"));
    ASSERT_TRUE(rebuilt(w, [w] { w->Command6_Click(); }));
    // Grab after a lookup copies the found position into the boxes at six decimals; the stored
    // record keeps its old latitude until a save.
    w->Command5_Click();
    EXPECT_EQ(text(w, "Lat"), "39.801723");
    EXPECT_EQ(text(w, "Lon"), "-89.643745");
    EXPECT_EQ(POI_Array.get(1).Latitude, "47.6062100");

    // Nothing to ask, or no Internet: nothing is asked.
    const struct {
        bool internet;
        const char* address;
        const char* city;
        QString message;
    } refused[] = {{true, "", "", No_Address_Notice},
                   {false, "12 Main St", "", Internet_Disabled_Message}};
    // An empty address and city, or Internet disabled, each show one message and send no request.
    for (const auto& c : refused) {
        Internet_Disabled = !c.internet;
        in<QPlainTextEdit>(w, "Address")->setPlainText(c.address);
        in<QLineEdit>(w, "City")->setText(c.city);
        for (const char* box : {"State", "Zipcode", "Country"}) in<QLineEdit>(w, box)->clear();
        server_->requests.clear();
        io.shown.clear();
        w->Command6_Click();
        EXPECT_EQ(io.messages(), QStringList{c.message});
        EXPECT_TRUE(geocodeRequests().isEmpty());
    }
}
