#include "document/poi_store.h"
#include "services/settings.h"
#include "web/all_poi_map.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qvn;

namespace {

class AllPoiMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        Reset_Settings_To_Defaults();
    }
    void TearDown() override { Reset_Document(); }

    static void add(const QString& lat, const QString& lon, const QString& name = "P",
                    const QString& source = "a.gpx") {
        POI_Record r;
        r.Name = name;
        r.Latitude = lat;
        r.Longitude = lon;
        r.Source_File = source;
        POI_Array.append(r);
    }
    static void addRoute(const QList<std::pair<QString, QString>>& points) {
        Route_Count += 1;
        Route_Record& route = Route_Table[Route_Count];
        route.Name = QStringLiteral("R%1").arg(Route_Count);
        if (points.isEmpty()) return; // no points yet: First_Point stays -1
        route.First_Point = Route_Point_Count + 1;
        for (const auto& p : points) {
            Route_Point_Count += 1;
            Route_Points[Route_Point_Count] = Text_Triple{p.first, p.second, "pt"};
        }
        route.Last_Point = Route_Point_Count;
    }
    static QString page(All_POIs_Page& out, bool markedOnly = false) {
        EXPECT_EQ(Build_All_POIs_Page(All_POIs_Map_Template(), markedOnly, out),
                  All_POIs_Page_Status::Built);
        return QString::fromUtf8(out.page);
    }
    // The text between "name=" and the ";" that ends its declaration.
    static QString list(const QString& text, const char* name) {
        const qsizetype a = text.indexOf(QLatin1String(name) + QLatin1Char('='));
        const qsizetype b = text.indexOf(QLatin1String(";\n"), a);
        return text.mid(a + qsizetype(strlen(name)) + 1, b - a - qsizetype(strlen(name)) - 1);
    }
};

TEST_F(AllPoiMapTest, ZoomFollowsTheSpan) {
    const struct {
        double km;
        int zoom;
    } cases[] = {{0, 12},  {14.9, 12}, {15, 11},  {59, 10},  {100, 9},  {124.9, 9}, {125, 8},
                 {449, 7}, {899, 6},   {1799, 5}, {3599, 4}, {3600, 3}, {10000, 3}};
    for (const auto& c : cases) EXPECT_EQ(All_POIs_Zoom(c.km), c.zoom) << c.km;
}

TEST_F(AllPoiMapTest, CentreAndZoomFromTheExtent) {
    const struct {
        QList<std::pair<QString, QString>> pois;
        double lat, lon;
        int zoom;
        long markers;
    } cases[] = {
        {{{"48.85", "2.35"}}, 48.85, 2.35, 12, 1},
        // About 100 km apart.
        {{{"48.85", "2.35"}, {"49.75", "2.35"}}, 49.3, 2.35, 9, 2},
        // A POI without coordinates counts as (0, 0) but gets no marker.
        {{{"", ""}, {"45", "5"}}, 22.5, 2.5, 3, 1},
        {{{"N/A", "x"}, {"45", "5"}}, 22.5, 2.5, 3, 1},
    };
    for (const auto& c : cases) {
        Reset_Document();
        for (const auto& p : c.pois) add(p.first, p.second);
        All_POIs_Page out;
        const QString text = page(out);
        EXPECT_DOUBLE_EQ(out.centreLat, c.lat);
        EXPECT_DOUBLE_EQ(out.centreLon, c.lon);
        EXPECT_EQ(out.zoom, c.zoom);
        EXPECT_EQ(out.markers, c.markers);
        EXPECT_TRUE(text.contains(QStringLiteral("zoom: %1,").arg(c.zoom)));
        EXPECT_TRUE(text.contains(
            QStringLiteral("new google.maps.LatLng(%1, %2)")
                .arg(QString::number(c.lat, 'g', 15), QString::number(c.lon, 'g', 15))));
    }
}

TEST_F(AllPoiMapTest, MarkersCarryNumberNameCardLineAndIcon) {
    Default_Map_Type = QStringLiteral("Satellite");
    POI_Record r;
    r.Name = QStringLiteral("Tom &amp; Jerry&apos;s &lt;b&gt;Diner&lt;/b&gt;|second");
    r.Latitude = QStringLiteral(" 47.50 ");
    r.Longitude = QStringLiteral("-122.25");
    r.Address = QStringLiteral("1 Main St");
    r.City = QStringLiteral("Springfield");
    r.Phone = QStringLiteral("555 &amp; 1");
    r.Source_File = QStringLiteral("a.gpx");
    POI_Array.append(r);
    All_POIs_Page out;
    const QString text = page(out);
    EXPECT_EQ(list(text, "mList"), "[\r\n[47.50,-122.25,1,\"Tom & Jerry's Diner second\","
                                   "\"1 Main St\\nSpringfield \\nPhone: 555 & 1\",0]]");
    EXPECT_EQ(list(text, "rList"), "[]");
    EXPECT_TRUE(text.contains("MapTypeId[\"SATELLITE\"]"));
    EXPECT_TRUE(text.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(text.contains("<title>Maps with all POIs</title>"));
    EXPECT_TRUE(text.endsWith("</html>\r\n"));
}

// Coordinates reach the script as number literals of the same value, or not at all.
TEST_F(AllPoiMapTest, CoordinatesBecomeNumberLiterals) {
    const struct {
        const char* text;
        const char* literal; // nullptr: no marker
    } cases[] = {
        {"12.5", "12.5"},   {" -12.50 ", "-12.50"}, {"0", "0"},
        {"-0.25", "-0.25"}, {"007", "7"},           {"5.", "5"},
        {"-.5", "-0.5"},    {".25", "0.25"},        {"1.2.3", nullptr},
        {"-", nullptr},     {".", nullptr},         {"1e1", nullptr},
        {"1,5", nullptr},   {"", nullptr},
    };
    for (const auto& c : cases) {
        Reset_Document();
        add("45", "5");
        add(c.text, "6");
        All_POIs_Page out;
        const QString text = page(out);
        const QString entries = list(text, "mList");
        SCOPED_TRACE(c.text);
        EXPECT_EQ(out.markers, c.literal ? 2 : 1);
        if (c.literal) {
            EXPECT_TRUE(entries.contains(QStringLiteral("\r\n[%1,6,2,").arg(c.literal)))
                << entries.toStdString();
        }
    }
}

TEST_F(AllPoiMapTest, IconsFollowTheSourceFiles) {
    // POIs from twelve files, the first file again at the end; the second
    // file's POI has no position but still takes the second icon.
    for (int f = 1; f <= 12; ++f)
        add(f == 2 ? "" : "1", QString::number(f), "P", QStringLiteral("f%1.gpx").arg(f));
    add("1", "13", "P", "f1.gpx");
    All_POIs_Page out;
    const QString text = page(out);
    QList<int> icons;
    const QRegularExpression entry(QStringLiteral(",(\\d)\\]"));
    for (auto it = entry.globalMatch(list(text, "mList")); it.hasNext();)
        icons << it.next().captured(1).toInt();
    EXPECT_EQ(icons, QList<int>({0, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 0}));
}

TEST_F(AllPoiMapTest, RoutesGetTheirColoursAndOnlyDrawablePoints) {
    add("10", "20");
    addRoute({{"10.5", "20.5"}, {"11", "21"}});
    addRoute({}); // no point yet: skipped, never read at index -1
    addRoute({{"x", "y"}, {"12", "22"}});
    for (int r = 4; r <= 18; ++r) addRoute({{"1", QString::number(r)}});
    All_POIs_Page out;
    const QString rList = list(page(out), "rList");
    EXPECT_EQ(out.routes, 17);
    EXPECT_TRUE(
        rList.startsWith("[{ \"color\": \"#FF0000\", \"width\": 4, \"latlngs\": "
                         "\"10.5,20.5|11,21\" },\r\n{ \"color\": \"#0000FF\", \"width\": 4, "
                         "\"latlngs\": \"12,22\" },"))
        << rList.toStdString();
    // Route 17 takes the first colour again, route 18 the second.
    EXPECT_TRUE(
        rList.endsWith("{ \"color\": \"#FF0000\", \"width\": 4, \"latlngs\": \"1,17\" },\r\n"
                       "{ \"color\": \"#00FF00\", \"width\": 4, \"latlngs\": \"1,18\" }\r\n]"))
        << rList.toStdString();
    EXPECT_EQ(Route_Colour(16), "#000000");
    EXPECT_EQ(Route_Colour(15), "#FFFFFF");
    EXPECT_EQ(Route_Colour(33), "#FF0000");
}

TEST_F(AllPoiMapTest, RoutesWithoutPoisAndNothingToShow) {
    All_POIs_Page out;
    EXPECT_EQ(Build_All_POIs_Page(All_POIs_Map_Template(), false, out),
              All_POIs_Page_Status::Nothing_Loaded);
    addRoute({});
    EXPECT_EQ(Build_All_POIs_Page(All_POIs_Map_Template(), false, out),
              All_POIs_Page_Status::Nothing_Loaded);
    add("", "");
    add("N/A", "5");
    EXPECT_EQ(Build_All_POIs_Page(All_POIs_Map_Template(), false, out),
              All_POIs_Page_Status::Nothing_To_Show);

    Reset_Document();
    addRoute({{"45", "5"}, {"46", "6"}});
    const QString text = page(out);
    EXPECT_EQ(list(text, "mList"), "[]");
    EXPECT_EQ(out.routes, 1);
    EXPECT_DOUBLE_EQ(out.centreLat, 45.5);
}

TEST_F(AllPoiMapTest, MarkedPoisAlone) {
    add("10", "10", "A");
    add("20", "20", "B");
    add("30", "30", "C");
    POI_Array.setMarkFlag(2, 1);
    All_POIs_Page out;
    const QString text = page(out, true);
    EXPECT_EQ(out.markers, 1);
    EXPECT_EQ(list(text, "mList"), "[\r\n[20,20,2,\"B\",\"\",0]]");
    EXPECT_DOUBLE_EQ(out.centreLat, 20);
    Reset_Document();
    add("10", "10", "A");
    EXPECT_EQ(Build_All_POIs_Page(All_POIs_Map_Template(), true, out),
              All_POIs_Page_Status::Nothing_Loaded);
}

// Texts reach the page's script only as string literals: nothing a POI holds
// can end the literal, the script element or the list.
TEST_F(AllPoiMapTest, HostileTextsStayInsideTheirLiterals) {
    const QStringList names = {
        "&lt;/script&gt;&lt;script&gt;window.pwned=1&lt;/script&gt;",
        "\"];window.pwned=1;//",
        "\\\"];window.pwned=1;//",
        "MLIST RLIST TMP_LAT",
        "&lt;!--",
        "a\u2028b",
    };
    for (const QString& n : names) add("1", "2", n);
    All_POIs_Page out;
    const QString text = page(out);
    const QString body = list(text, "mList");
    EXPECT_FALSE(body.contains("</script")) << body.toStdString();
    EXPECT_FALSE(body.contains("<!--"));
    EXPECT_FALSE(text.contains(QChar(0x2028)));
    // Placeholder words inside a value are left alone.
    EXPECT_TRUE(body.contains("\"MLIST RLIST TMP_LAT\""));
    EXPECT_EQ(text.count("var mList="), 1);
    EXPECT_EQ(text.count("var rList="), 1);
    // Every entry is one line: "[" numbers, two literals, the icon "]".
    const QRegularExpression entry(
        QStringLiteral("^\\[1,2,\\d+,\"([^\"\\\\]|\\\\.)*\",\"([^\"\\\\]|\\\\.)*\",0\\],?$"));
    const QStringList lines = body.mid(1, body.size() - 2).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), names.size());
    for (const QString& line : lines)
        EXPECT_TRUE(entry.match(line).hasMatch()) << line.toStdString();
}

TEST_F(AllPoiMapTest, FillTemplateNeverRescansValues) {
    EXPECT_EQ(Fill_Template("a A b B a", {{"A", "B"}, {"B", "A"}}), "a B b A a");
    EXPECT_EQ(Fill_Template("xLONGx", {{"LONG", "1"}, {"LON", "2"}}), "x1x");
    EXPECT_EQ(Fill_Template("none", {{"A", "B"}}), "none");
}

TEST_F(AllPoiMapTest, StreetViewPage) {
    QByteArray page;
    ASSERT_TRUE(Build_Street_View_Page(StreetView_Template(), " 48.8584", "2.2945", page));
    const QString text = QString::fromUtf8(page);
    EXPECT_TRUE(text.contains("new google.maps.LatLng(48.8584, 2.2945)"));
    EXPECT_TRUE(text.contains("<title>Streetview no map</title>"));
    EXPECT_TRUE(text.contains("heading: 34, pitch: 10"));
    EXPECT_TRUE(text.contains("id=\"mappano\" style=\"width: 825px; height: 450px\""));
    for (const auto& bad :
         {std::pair<QString, QString>{"", ""}, {"1);alert(1", "2"}, {"N/A", "2"}, {"48", "1e2"}}) {
        EXPECT_FALSE(Build_Street_View_Page(StreetView_Template(), bad.first, bad.second, page));
        EXPECT_TRUE(page.isEmpty());
    }
}

} // namespace
