#include "services/settings.h"
#include "web/detail_page.h"
#include "web/page_text.h"
#include "web/web_settings.h"

#include <gtest/gtest.h>

using namespace qvn;

namespace {

TEST(DetailPage, PictureFitsTheImageBox) {
    const struct {
        double w, h;
        long left, top, width, height;
    } cases[] = {
        {4000, 1000, 0, 910, 5055, 1434}, // wide: full width, height stretched by 1.135
        {1000, 4000, 2120, 0, 814, 3255}, // tall: full height
        {5055, 3255, 0, 0, 5055, 3255},   // the box's own shape
        {100, 100, 900, 0, 3255, 3255},   {0, 100, 0, 0, 0, 0}, // an empty picture has no place
    };
    for (const auto& c : cases) {
        const Picture_Place p = Fit_Picture(c.w, c.h);
        EXPECT_EQ(p.left, c.left) << c.w << "x" << c.h;
        EXPECT_EQ(p.top, c.top) << c.w << "x" << c.h;
        EXPECT_EQ(p.width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(p.height, c.height) << c.w << "x" << c.h;
    }
}

TEST(DetailPage, DisplayScaleAndNumbers) {
    EXPECT_DOUBLE_EQ(Map_Display_Scale(1, "144"), 1.0);
    EXPECT_DOUBLE_EQ(Map_Display_Scale(0, "144"), 144.0 / 96 * 1.01);
    EXPECT_DOUBLE_EQ(Map_Display_Scale(0, "96"), 1.01);
    EXPECT_DOUBLE_EQ(Map_Display_Scale(0, "200"), 1.0);
    EXPECT_DOUBLE_EQ(Map_Display_Scale(0, "abc"), 1.0);
    EXPECT_EQ(Round_Half_Even(0.5), 0);
    EXPECT_EQ(Round_Half_Even(1.5), 2);
    EXPECT_EQ(Round_Half_Even(910.5), 910);
}

TEST(DetailPage, ScriptValuesAreEncodedForTheirPlace) {
    EXPECT_EQ(Js_String(QStringLiteral("a\"b\\c</script><!--\n\u2028")),
              QStringLiteral("\"a\\\"b\\\\c\\u003c/script>\\u003c!--\\n\\u2028\""));
    EXPECT_EQ(Js_String(QString(QChar(1))), QStringLiteral("\"\\u0001\""));
    const struct {
        const char* text;
        bool ok;
        const char* literal;
    } numbers[] = {
        {" 12.5 ", true, "12.5"}, {"-122.25", true, "-122.25"},
        {".5", true, "0.5"},      {"1.2.3", false, ""},
        {"-", false, ""},         {".", false, ""},
        {"1,5", false, ""},       {"1);alert(1", false, ""},
        {"inf", false, ""},       {"", false, ""},
    };
    for (const auto& n : numbers) {
        QString literal;
        EXPECT_EQ(Js_Number(QString::fromUtf8(n.text), literal), n.ok) << n.text;
        EXPECT_EQ(literal, QString::fromUtf8(n.literal)) << n.text;
    }
}

TEST(DetailPage, SmallMapPageForEachMapType) {
    const QString oldType = Default_Map_Type;
    const int oldZoom = Default_Zoom;
    const QString oldKey = Map_API_Key, oldAddress = Map_API_Address;
    Map_API_Address = QStringLiteral("https://maps.example/api/js");
    Map_API_Key = QStringLiteral("k&y\"<");
    Default_Zoom = 15;

    const QString tmpl = Map_Page_Template();
    EXPECT_TRUE(tmpl.contains("<title>Main map</title>"));
    EXPECT_TRUE(tmpl.contains("IE=Edge"));
    EXPECT_TRUE(tmpl.contains("charset=utf-8"));
    EXPECT_TRUE(tmpl.contains("src=\"https://maps.example/api/js?v=3&amp;key=k%26y%22%3C\""));
    for (const char* word :
         {"GPX_LAT", "GPX_LON", "MAP_ZOOM", "MAP_TYPE", "MAP_WIDTH", "MAP_HEIGHT"})
        EXPECT_TRUE(tmpl.contains(QLatin1String(word))) << word;

    const struct {
        const char* setting;
        const char* word;
    } types[] = {{"Normal", "ROADMAP"}, {"Satellite", "SATELLITE"},
                 {"Hybrid", "HYBRID"},  {"Terrain", "TERRAIN"},
                 {"Roadmap", ""},       {"", ""}};
    for (const auto& t : types) {
        Default_Map_Type = QString::fromUtf8(t.setting);
        QString page;
        ASSERT_TRUE(Build_Small_Map_Page(tmpl, " 47.5 ", "-122.25", 1.0, page));
        EXPECT_TRUE(page.contains(QStringLiteral("MapTypeId[\"%1\"]").arg(t.word))) << t.setting;
        EXPECT_TRUE(page.contains("new google.maps.LatLng(47.5, -122.25)")) << t.setting;
        EXPECT_TRUE(page.contains("zoom: 15,")) << t.setting;
        EXPECT_TRUE(page.contains("style=\"width:335px; height:215px\"")) << t.setting;
        for (const char* word : {"GPX_", "MAP_ZOOM", "MAP_TYPE", "MAP_WIDTH", "MAP_HEIGHT"})
            EXPECT_FALSE(page.contains(QLatin1String(word))) << word;
    }

    // Scaled sizes round halves to even: 1.5 x 335 = 502.5 -> 502, 1.5 x 215 = 322.5 -> 322.
    QString page;
    ASSERT_TRUE(Build_Small_Map_Page(tmpl, "1", "2", 1.5, page));
    EXPECT_TRUE(page.contains("style=\"width:502px; height:322px\""));
    // Coordinates that pass the coordinate test but are no number give no page.
    EXPECT_FALSE(Build_Small_Map_Page(tmpl, "1.2.3", "2", 1.0, page));
    EXPECT_TRUE(page.isEmpty());
    EXPECT_FALSE(Build_Small_Map_Page(tmpl, "1", "-", 1.0, page));

    Default_Map_Type = oldType;
    Default_Zoom = std::int16_t(oldZoom);
    Map_API_Key = oldKey;
    Map_API_Address = oldAddress;
}

TEST(DetailPage, WebSettingsAreReadWithTheirDefaults) {
    const QString hkcu = QStringLiteral("HKCU"), text = QStringLiteral("S");
    Reg_Write_Value(hkcu, Config_Key, QStringLiteral("Web_Timeout"), text, QStringLiteral("5"));
    Reg_Write_Value(hkcu, Config_Key, QStringLiteral("Map_API_Key"), text, QStringLiteral(" abc "));
    Load_Web_Settings();
    EXPECT_EQ(Web_Timeout_Seconds, 5);
    EXPECT_EQ(Map_API_Key, QStringLiteral("abc"));
    EXPECT_EQ(Map_API_Address, Map_API_Default_Address);

    Reg_Write_Value(hkcu, Config_Key, QStringLiteral("Web_Timeout"), text, QStringLiteral("soon"));
    Reg_Write_Value(hkcu, Config_Key, QStringLiteral("Map_API_URL"), text,
                    QStringLiteral("http://127.0.0.1/js"));
    Load_Web_Settings();
    EXPECT_EQ(Web_Timeout_Seconds, 30);
    EXPECT_EQ(Map_API_Address, QStringLiteral("http://127.0.0.1/js"));

    for (const char* name : {"Web_Timeout", "Map_API_Key", "Map_API_URL"})
        Reg_Delete_Value(hkcu, Config_Key, QLatin1String(name));
    Load_Web_Settings();
    EXPECT_EQ(Map_API_Key, QString());
}

} // namespace
