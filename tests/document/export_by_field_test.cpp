#include <gtest/gtest.h>

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "services/settings.h"

#include <QFileInfo>

using namespace qvn;

namespace {

class ExportByFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        Geo_Field_Prefix = QStringLiteral("*");
    }
    void TearDown() override { Reset_Document(); }

    void add(const QString& name, PoiField f, const QString& value) {
        POI_Record r;
        r.Name = name;
        r.field(f) = value;
        POI_Array.append(r);
    }
    static QStringList names(const ExportGroup& g) {
        QStringList out;
        for (long i : g.items) out << POI_Array.field(i, PoiField::Name);
        return out;
    }
};

} // namespace

TEST_F(ExportByFieldTest, ModeZeroIsOneGroupInListOrderAtTheChosenPath) {
    add("b", PoiField::State, "TX");
    add("a", PoiField::State, "");
    auto groups = Export_Groups("/out/poi.gpx", Export_None, ExportVariant::Plain);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].path, "/out/poi.gpx");
    EXPECT_EQ(names(groups[0]), (QStringList{"b", "a"}));
}

TEST_F(ExportByFieldTest, KeysSortBinaryAndStableWithEmptyFirst) {
    add("1", PoiField::State, "b");
    add("2", PoiField::State, "B");
    add("3", PoiField::State, "a");
    add("4", PoiField::State, "");
    add("5", PoiField::State, "B");
    auto groups = Export_Groups("/out/poi.csv", Export_State, ExportVariant::Plain);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].path, "/out/poi_none.csv");
    EXPECT_EQ(groups[1].key, "B");
    EXPECT_EQ(names(groups[1]), (QStringList{"2", "5"}));
    EXPECT_EQ(groups[2].key, "a");
    EXPECT_EQ(groups[3].key, "b");
}

TEST_F(ExportByFieldTest, KeyCleaning) {
    struct Case {
        const char* raw;
        ExportVariant variant;
        const char* cleaned;
    } cases[] = {
        {"N/A", ExportVariant::Plain, "N-A"},
        {"a*b?", ExportVariant::Plain, "ab"},
        {"*Spain", ExportVariant::Plain, "Spain"},
        {"Food,Fuel", ExportVariant::Plain, "Food,Fuel"},
        {"Food,Fuel", ExportVariant::CommaToBlank, "Food Fuel"},
        {"<A>|B", ExportVariant::Plain, "AB"},
        {"..\\..\\etc", ExportVariant::Plain, "..-..-etc"},
        {"x\ny\x01z", ExportVariant::Plain, "xyz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Clean_Export_Key(QString::fromUtf8(c.raw), c.variant),
                  QString::fromUtf8(c.cleaned))
            << c.raw;
}

TEST_F(ExportByFieldTest, FileNames) {
    EXPECT_EQ(Export_File_Name("/out/pois.gpx", "Texas", 1), "/out/pois_Texas.gpx");
    EXPECT_EQ(Export_File_Name("/out/pois.gpx", "", 1), "/out/pois_none.gpx");
    EXPECT_EQ(Export_File_Name("/out/.gpx", "Texas", 1), "/out/Texas.gpx");
    EXPECT_EQ(Export_File_Name("/out/.gpx", "", 1), "/out/none.gpx");
    EXPECT_EQ(Export_File_Name("/out/pois.gpx", "Texas", 0), "/out/pois.gpx");
}

// Files are named by the key as the list shows it, not by its stored form;
// one text in either form is one key.
TEST_F(ExportByFieldTest, KeysNameFilesByTheirShownText) {
    const struct {
        int mode;
        PoiField field;
        const char* stored;
        const char* path;
    } cases[] = {
        {Export_State, PoiField::State, "A &amp; B", "/out/st_A & B.ov2"},
        {Export_Category, PoiField::Category, "Caf\u00e9s &amp; Bakeries",
         "/out/st_Caf\u00e9s & Bakeries.ov2"},
        {Export_Symbol, PoiField::Symbol, "Joe&apos;s", "/out/st_Joe's.ov2"},
        {Export_Country, PoiField::Country, "&lt;N&gt; &quot;S&quot;", "/out/st_N \"S\".ov2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Reset_Document();
        add("1", c.field, QString::fromUtf8(c.stored));
        add("2", c.field, Category_Shown(QString::fromUtf8(c.stored)));
        const auto groups = Export_Groups("/out/st.ov2", c.mode, ExportVariant::Plain);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].path, QString::fromUtf8(c.path));
        EXPECT_EQ(names(groups[0]), (QStringList{"1", "2"}));
        const auto runs = Export_Runs(c.mode, ExportVariant::Plain);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].key, QFileInfo(QString::fromUtf8(c.path)).completeBaseName().mid(3));
    }
}

TEST_F(ExportByFieldTest, FilenameModeUsesTheSourceNameAndMColumnKeepsItsExtension) {
    add("1", PoiField::Source_File, "/a/north.gpx");
    add("2", PoiField::Source_File, ""); // made by hand
    auto gpx = Export_Groups("/out/x.gpx", Export_Filename, ExportVariant::CommaToBlank);
    ASSERT_EQ(gpx.size(), 2u);
    EXPECT_EQ(gpx[0].path, "/out/x_none.gpx");
    EXPECT_EQ(gpx[1].path, "/out/x_north.gpx");
    auto csv = Export_Groups("/out/x.csv", Export_Filename, ExportVariant::KeepFileExtension);
    EXPECT_EQ(csv[1].path, "/out/x_north.gpx.csv");
}

TEST_F(ExportByFieldTest, EqualCleanedKeysThatAreNotNeighboursShareOneOutput) {
    // "A?" sorts after "A-" and "A/"... but cleans to "A", like the first run.
    add("1", PoiField::State, "A");
    add("2", PoiField::State, "A!");
    add("3", PoiField::State, "A?");
    auto groups = Export_Groups("/out/p.gpx", Export_State, ExportVariant::Plain);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].key, "A");
    EXPECT_EQ(names(groups[0]), (QStringList{"1", "3"}));
    EXPECT_EQ(groups[1].key, "A!");
}

TEST_F(ExportByFieldTest, EveryOutputStaysInTheChosenFolder) {
    add("1", PoiField::State, "../../etc/passwd");
    auto groups = Export_Groups("/out/p.gpx", Export_State, ExportVariant::Plain);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_TRUE(Export_Path_Allowed("/out/p.gpx", groups[0].path)) << groups[0].path.toStdString();
    EXPECT_FALSE(Export_Path_Allowed("/out/p.gpx", "/etc/p.gpx"));
}

TEST(SaveFailure, MessageText) {
    EXPECT_EQ(Save_Failure_Text("/x/y.gpx"),
              "Cannot save to the specified file name (/x/y.gpx). Make sure the path is valid and "
              "the file is not already used by another application.\r\nSave operation aborted!");
}
