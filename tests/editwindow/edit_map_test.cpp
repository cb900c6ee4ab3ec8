/*
 * Tests building the edit map page from its template, reading back the status text the page shows,
 * pairing the page's circles with the window's rows, the page size and proximity conversions, and
 * the address lookup request. lists() cuts out the script between the list declarations and
 * window.onload, so a test can compare only the generated circle and bearing rows. content() gives
 * a base position at zoom 13, proximity 150 and map type "Normal", which each test varies.
 */
#include <gtest/gtest.h>

#include "editwindow/address_lookup.h"
#include "editwindow/edit_map.h"
#include "services/settings.h"
#include "web/geocoding.h"

#include <QUrl>
#include <QUrlQuery>

using namespace qvn;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The script text between the list declarations and the page's own code.
QString lists(const QString& page) {
    const qsizetype from = page.indexOf("var bList = {};");
    const qsizetype to = page.indexOf("window.onload");
    // 15 is the length of "var bList = {};", so the cut starts right after it; either marker
    // missing gives an empty text.
    return from < 0 || to < 0 ? QString() : page.mid(from + 15, to - from - 15).trimmed();
}

Edit_Map_Content content(const QString& lat = "47.5", const QString& lon = "-122.25") {
    Edit_Map_Content c;
    c.Lat = lat;
    c.Lon = lon;
    c.Zoom = 13;
    c.Proximity = 150;
    c.Map_Type = "Normal";
    return c;
}

} // namespace

TEST(EditMapPage, PlaceholdersAreFilled) {
    const QString tmpl = Edit_Map_Template();
    EXPECT_TRUE(tmpl.contains("<title>POI Edit Map</title>"));
    EXPECT_TRUE(tmpl.contains("libraries=geometry"));
    const struct {
        const char* mapType;
        long proximity;
        int width, height;
        const char* typeWord;
        const char* prox;
    } cases[] = {
        {"Terrain", 150, 511, 318, "TERRAIN", "150"},
        {"Satellite", 0, 904, 599, "SATELLITE", "0.01"}, // an empty or zero proximity
        {"Roadmap", 30, 516, 321, "", "30"},             // no map type of the four
    };
    // Each case checks that the position is trimmed with trailing zeros dropped (" 47.6062100 "
    // becomes 47.60621) and that every placeholder is filled. A proximity of 0 is written as 0.01,
    // and a map type outside the four known ones gives an empty type word.
    for (const auto& c : cases) {
        Edit_Map_Content in = content(" 47.6062100 ", "-122.3320700");
        in.Map_Type = c.mapType;
        in.Proximity = c.proximity;
        in.Width = c.width;
        in.Height = c.height;
        QString page;
        ASSERT_TRUE(Build_Edit_Map_Page(tmpl, in, page)) << c.mapType;
        EXPECT_TRUE(page.contains("new maps.LatLng(47.60621, -122.33207)")) << c.mapType;
        EXPECT_TRUE(page.contains("zoom: 13,")) << c.mapType;
        EXPECT_TRUE(page.contains(QString("var radius = %1;").arg(c.prox))) << c.mapType;
        EXPECT_TRUE(page.contains(
            QString("style=\"width: %1px; height: %2px;\"").arg(c.width).arg(c.height)))
            << c.mapType;
        EXPECT_TRUE(page.contains(QString("maps.MapTypeId[\"%1\"]").arg(c.typeWord))) << c.mapType;
        // No list rows: the declarations stay as they are.
        EXPECT_EQ(lists(page), "var CIRCLE_LIST;\nvar BEARING_LIST;") << c.mapType;
        for (const char* left : {"GPX_", "MAP_ZOOM", "MAP_WIDTH", "MAP_HEIGHT", "MAP_TYPE"})
            EXPECT_FALSE(page.contains(left)) << left;
    }
}

// Every value reaches the script as a number; one that is no number is not
// drawn, and a row left out keeps its place so that the page's circle numbers
// stay those of the rows.
TEST(EditMapPage, ListsAreNumbersAndRowsKeepTheirPlace) {
    Edit_Map_Content in = content();
    // Only rows 1 and 6 are numbers in range; rows 2 to 5 carry text that is no number or a
    // latitude of 95.
    in.Circles = {{"47.6", "-122.3", "30", Map_Mode_Plain},
                  {"1});window.__pwned=1;({", "-122.4", "40", Map_Mode_Plain},
                  {"47.7", "</script><script>window.__pwned=2</script>", "50", Map_Mode_Plain},
                  {"47.8", "-122.5", "1;window.__pwned=3", Map_Mode_Plain},
                  {"95", "-122.5", "60", Map_Mode_Plain}, // no latitude
                  {"47.9", "-122.6", "70", Map_Mode_Highlight}};
    in.Bearings = {{"45", "15", true, Map_Mode_Plain},
                   {"45;window.__pwned=4", "15", false, Map_Mode_Plain},
                   {"270", "x", false, Map_Mode_Plain},
                   {"350", "20", false, Map_Mode_Highlight}};
    QString page;
    ASSERT_TRUE(Build_Edit_Map_Page(Edit_Map_Template(), in, page));
    // Keys are the row number padded with a space. Every row that fails becomes null in its own
    // slot, so row 6 stays " 6". Plain mode is written as 0 and Highlight as 2, and a true bidir
    // as 1.
    EXPECT_EQ(lists(page), "cList[\" 1\"]={lat:47.6,lng:-122.3,rad:30,mode:0};cList[\" 2\"]=null;"
                           "cList[\" 3\"]=null;cList[\" 4\"]=null;cList[\" 5\"]=null;"
                           "cList[\" 6\"]={lat:47.9,lng:-122.6,rad:70,mode:2};\n"
                           "bList[\" 1\"]={ang:45,range:15,bidir:1,mode:0};bList[\" 2\"]=null;"
                           "bList[\" 3\"]=null;bList[\" 4\"]={ang:350,range:20,bidir:0,mode:2};");
    // None of the row texts reaches the page, and only the template's own two script endings
    // remain.
    EXPECT_FALSE(page.contains("__pwned"));
    EXPECT_EQ(page.count("</script>"), 2);
}

TEST(EditMapPage, PositionMustBeNumbersInRange) {
    const struct {
        const char* lat;
        const char* lon;
        bool built;
    } cases[] = {
        {"47.5", "-122.25", true}, {"-90", "180", true},
        {"", "-122.25", false},    {"47.5", "", false},
        {"90.5", "10", false},     {"10", "-180.1", false},
        {"1.2.3", "10", false},    {"-", "10", false},
        {"1e5", "10", false},      {"1);alert(1);(", "10", false},
        {"N/A", "10", false},
    };
    for (const auto& c : cases) {
        // The page starts as "stale" so a failed build can be seen to empty it rather than leave
        // it alone.
        QString page = "stale";
        EXPECT_EQ(Build_Edit_Map_Page(Edit_Map_Template(), content(c.lat, c.lon), page), c.built)
            << c.lat << " " << c.lon;
        if (!c.built) {
            EXPECT_TRUE(page.isEmpty());
        }
    }
}

// The base size is 511x318, or 904x599 when maximized, times the scale and then rounded: 511 x
// 1.01 = 516.11 gives 516, and 318 x 1.2625 = 401.475 gives 401.
TEST(EditMapPage, SizesProximityAndRowsInMetres) {
    const struct {
        bool maximized;
        double scale;
        int width, height;
    } sizes[] = {
        {false, 1.0, 511, 318},
        {true, 1.0, 904, 599},
        {false, 1.01, 516, 321}, // dpi 96 with scaling off
        {false, 120 / 96.0 * 1.01, 645, 401},
    };
    for (const auto& s : sizes) {
        const Edit_Map_Size size = Edit_Map_Page_Size(s.maximized, s.scale);
        EXPECT_EQ(size.width, s.width) << s.scale;
        EXPECT_EQ(size.height, s.height) << s.scale;
    }

    // The text is rounded to whole metres (150.6 gives 151); empty or non-number text gives 0, and
    // a negative value is kept. Units 1 turns 100 into 30.
    const struct {
        const char* text;
        int units;
        long metres;
    } proximities[] = {{"", 0, 0},     {"0", 0, 0},   {"150", 0, 150}, {"150.6", 0, 151},
                       {"100", 1, 30}, {"abc", 0, 0}, {" 20 ", 0, 20}, {"-5", 0, -5}};
    for (const auto& p : proximities)
        EXPECT_EQ(Edit_Map_Proximity(p.text, p.units), p.metres) << p.text;

    // A Circle_Row holds longitude, latitude and radius in that order.
    const QList<Circle_Row> rows = {{"-122.3", "47.6", "98"}, {"-122.4", "47.7", "abc"}};
    // The second argument converts radii as proximity units do (98 becomes 30), and the third
    // names the highlighted row; -1 highlights none and 0 keeps 98.
    const QList<Edit_Map_Circle> imperial = Edit_Map_Circles(rows, 1, 1);
    ASSERT_EQ(imperial.size(), 2);
    EXPECT_EQ(imperial[0].Radius, "30");
    EXPECT_EQ(imperial[0].Latitude, "47.6");
    EXPECT_EQ(imperial[0].Longitude, "-122.3");
    EXPECT_EQ(imperial[0].Mode, Map_Mode_Plain);
    // A radius that is no number passes through unchanged, and the page then leaves the circle
    // undrawn.
    EXPECT_EQ(imperial[1].Radius, "abc"); // stays no number: not drawn
    EXPECT_EQ(imperial[1].Mode, Map_Mode_Highlight);
    EXPECT_EQ(Edit_Map_Circles(rows, 0, -1)[0].Radius, "98");

    // Bearing rows are bidirectional flag, angle and tolerance; the second argument highlights row
    // 0.
    const QList<Edit_Map_Bearing> bearings =
        Edit_Map_Bearings({{true, "45", "15"}, {false, "90", "5"}}, 0);
    ASSERT_EQ(bearings.size(), 2);
    EXPECT_TRUE(bearings[0].BiDir);
    EXPECT_EQ(bearings[0].Mode, Map_Mode_Highlight);
    EXPECT_EQ(bearings[1].Tolerance, "5");
    EXPECT_EQ(bearings[1].Mode, Map_Mode_Plain);
}

// The status text as a web view gives it back (LF, no blank before each
// break, the map's own texts around it) and as older controls did (CR LF,
// the blank kept).
TEST(EditMapStatus, ReadByLines) {
    // The marker line gives longitude, latitude and zoom. A later "Zoom =" line wins, so the
    // indented case ends at 4, not 3. Circle lines need a non-negative number in the brackets and
    // an equals sign. Coordinates out of range drop the marker and the circle, while a marker
    // without numbers still lets the zoom be read.
    const struct {
        const char* name;
        QString text;
        bool marker;
        const char* lon;
        const char* lat;
        double zoom; // -1: none
        int circles;
    } cases[] = {
        {"CR LF with blanks",
         "Marker = -122.419400, 37.774900, Zoom = 13 \r\nCircle[0] = -122.420000, 37.775000 "
         "\r\nZoom = 13 \r\n",
         true, "-122.419400", "37.774900", 13, 1},
        {"LF, trimmed", "Marker = 2.294500, 48.858400, Zoom = 15\nZoom = 15", true, "2.294500",
         "48.858400", 15, 0},
        {"two blanks kept", "Marker =  2.294500, 48.858400, Zoom = 15 ", true, "2.294500",
         "48.858400", 15, 0},
        {"map texts around",
         "Map data \u00a92024\nKeyboard shortcuts\nMarker = 2.2945, 48.8584, Zoom = 7\n"
         "Circle[0] = 2.3, 48.9\nCircle[1] = 2.4, 48.95\nZoom = 7\nTerms of Use",
         true, "2.2945", "48.8584", 7, 2},
        {"zoom 0", "Marker = 1.000000, 2.000000, Zoom = 0\nZoom = 0", true, "1.000000", "2.000000",
         0, 0},
        {"before the script ran", "(Lon,Lat)", false, "", "", -1, 0},
        {"empty", "", false, "", "", -1, 0},
        {"no numbers", "Marker = abc, def, Zoom = 3\nZoom = 3", false, "", "", 3, 0},
        {"out of range", "Marker = 200.0, 10.0\nCircle[0] = 1, 95", false, "", "", -1, 0},
        {"zoom from the marker line", "Marker = 1.5, 2.5, Zoom = 11", true, "1.5", "2.5", 11, 0},
        {"indented", "  Marker = 1.5, 2.5, Zoom = 3\n\tCircle[0] = 1, 2\n Zoom = 4 ", true, "1.5",
         "2.5", 4, 1},
        {"bad circle lines", "Circle[x] = 1, 2\nCircle[] = 1, 2\nCircle[3] 1, 2\nCircle[-1] = 1, 2",
         false, "", "", -1, 0},
    };
    for (const auto& c : cases) {
        const Edit_Map_Status s = Read_Edit_Map_Status(c.text);
        EXPECT_EQ(s.marker, c.marker) << c.name;
        EXPECT_EQ(s.markerLon, c.lon) << c.name;
        EXPECT_EQ(s.markerLat, c.lat) << c.name;
        EXPECT_EQ(s.zoom.has_value(), c.zoom >= 0) << c.name;
        if (s.zoom && c.zoom >= 0) {
            EXPECT_EQ(*s.zoom, c.zoom) << c.name;
        }
        EXPECT_EQ(s.circles.size(), c.circles) << c.name;
    }
    // Circle[1] of the map-texts case reads back as its longitude and latitude with an empty
    // radius.
    const Edit_Map_Status s = Read_Edit_Map_Status(cases[3].text);
    EXPECT_EQ(s.circles.value(1), (Circle_Row{"2.4", "48.95", ""}));
    // markerLine shows that a marker line was seen even when its numbers were not usable.
    EXPECT_TRUE(Read_Edit_Map_Status("Marker = abc").markerLine);
}

// Without a zoom in the text the current zoom is kept. 4.5 rounds half to even, giving 4, and the
// result is capped at 32767.
TEST(EditMapStatus, ZoomAsTheWindowKeepsIt) {
    const struct {
        const char* text;
        int current;
        int zoom;
    } cases[] = {
        {"Marker = 1, 2, Zoom = 9\nZoom = 9", 13, 9},
        {"Marker = 1, 2, Zoom = 0\nZoom = 0", 13, 0}, // the page shows 0
        {"", 13, 13},                                 // a blank page
        {"(Lon,Lat)", 13, 13},
        {"Zoom = 4.5", 13, 4}, // halves to even
        {"Zoom = 99999", 13, 32767},
    };
    for (const auto& c : cases) EXPECT_EQ(Edit_Map_Zoom_From(c.text, c.current), c.zoom) << c.text;
    // Positive_Zoom gives no value for a zoom of 0.
    EXPECT_FALSE(Positive_Zoom(Read_Edit_Map_Status("Zoom = 0")).has_value());
    EXPECT_EQ(Positive_Zoom(Read_Edit_Map_Status("Zoom = 12")).value_or(-1), 12);
}

TEST(EditMapStatus, GrabCirclesPairsRowsWithThePage) {
    // Builds a status with Circle[i] at i.5, i.25 for each index from first, leaving out index
    // skip.
    auto status = [](int first, int count, int skip = -1) {
        QString text = "Marker = 1, 2, Zoom = 5\n";
        for (int i = first; i < first + count; ++i)
            if (i != skip) text += QString("Circle[%1] = %2.5, %3.25\n").arg(i).arg(i).arg(i);
        return Read_Edit_Map_Status(text + "Zoom = 5");
    };
    const Circle_Row a{"-122.3", "47.6", "100"}, b{"-122.4", "abc", "200"},
        c{"-122.5", "47.8", "300"};
    const struct {
        const char* name;
        Edit_Map_Status page;
        QList<Circle_Row> rows;
        QList<Circle_Row> after;
        bool none, beyond;
    } cases[] = {
        {"no circle", status(0, 0), {a}, {a}, true, false},
        {"one row and two clicks",
         status(0, 3),
         {a},
         {{"0.5", "0.25", "100"}, {"1.5", "1.25", "30"}, {"2.5", "2.25", "30"}},
         false,
         false},
        {"fewer circles than rows",
         status(0, 1),
         {a, c},
         {{"0.5", "0.25", "100"}, c},
         false,
         false},
        {"a row the page did not draw keeps its place",
         status(0, 4, 1),
         {a, b, c},
         {{"0.5", "0.25", "100"}, b, {"2.5", "2.25", "300"}, {"3.5", "3.25", "30"}},
         false,
         false},
    };
    // Page circle k moves row k to its position and keeps that row's radius. Page circles past the
    // last row add rows with the given default radius, and a row whose index the page skipped is
    // left as it was. none is set when the page has no circle.
    for (const auto& t : cases) {
        QList<Circle_Row> rows = t.rows;
        const Circle_Grab g = Grab_Circles(t.page, rows, "30");
        EXPECT_EQ(g.none, t.none) << t.name;
        EXPECT_EQ(g.beyond, t.beyond) << t.name;
        EXPECT_EQ(rows, t.after) << t.name;
    }
    // 25 circles on the page: 20 rows.
    QList<Circle_Row> rows;
    // Rows stop at 20: the five extra circles set beyond, and added counts only the 20 rows made.
    const Circle_Grab g = Grab_Circles(status(0, 25), rows, "98");
    EXPECT_EQ(rows.size(), 20);
    EXPECT_TRUE(g.beyond);
    EXPECT_EQ(g.added, 20);
    EXPECT_EQ(rows.last(), (Circle_Row{"19.5", "19.25", "98"}));
}

// What the lookup sends: the query without its last character, decoded from
// the request as the service reads it.
TEST(AddressLookup, QueryFromTheBoxes) {
    // Default settings and no API key, so the request carries only the address and sensor
    // parameters.
    Reset_Settings_To_Defaults();
    Map_API_Key.clear();
    const struct {
        const char* address;
        const char* city;
        const char* state;
        const char* zipcode;
        const char* country;
        const char* sent; // null: nothing is asked
    } cases[] = {
        {"12 Main St", "", "", "", "", "12 Main St"},
        {"12 Main St\r\nPhone: 555-1234", "", "", "", "", "12 Main St"},
        {"12 Main St\nphone 555-1234", "", "", "", "", "12 Main St"},
        {"12 Main St PHONE 555", "", "", "", "", "12 Main St"},
        {"", "Springfield", "", "12345", "USA", "Springfield+12345+USA"},
        {"12 Main St", "", "", "12345", "", "12 Main St"},
        {"12 Main St", "Springfield", "", "", "", "12 Main St+Springfield"},
        {"Apt #4\r\n12 Main St", "", "", "", "", "Apt 4,12 Main St"},
        {"12 Main St\r\n\r\n\r\nSpringfield", "", "", "", "", "12 Main St+Springfield"},
        {"1 A & B St", "X=Y#", "IL", "", "", "1 A & B St+X=Y+IL"},
        {"", "", "IL", "", "", "IL"},
        {"", "", "", "", "", nullptr},
    };
    for (const auto& c : cases) {
        // Lines after the first that begin with "phone" in any case are cut, '#' is dropped, and a
        // line break between address lines becomes ','. Parts are joined with '+', and a zip code
        // is sent only when no address is given. An empty query means nothing is asked.
        const QString q = Address_Lookup_Query(c.address, c.city, c.state, c.zipcode, c.country);
        if (!c.sent) {
            EXPECT_TRUE(q.isEmpty());
            continue;
        }
        ASSERT_FALSE(q.isEmpty()) << c.address;
        const QUrl url(Geocoding_Request_Url(q.chopped(1)));
        const QUrlQuery query(url.query());
        EXPECT_EQ(query.queryItemValue("address", QUrl::FullyDecoded), c.sent) << c.address;
        EXPECT_EQ(query.queryItemValue("sensor"), "false");
        // Characters such as '&', '=' and '#' in the parts stay inside the address value and never
        // add a parameter.
        EXPECT_EQ(query.queryItems().size(), 2)
            << c.address; // nothing in the address adds a parameter
    }
}
