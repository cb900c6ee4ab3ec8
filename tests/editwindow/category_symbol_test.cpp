#include <gtest/gtest.h>

#include "editwindow/category_list.h"
#include "editwindow/symbol_list.h"
#include "formats/binary/symbol_strip.h"
#include "services/settings.h"
#include "services/settings_fixture.h"
#include "services/settings_store.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

using namespace qvn;

// Gives gtest a printer for QString; it sits in Qt's namespace so argument-dependent lookup finds
// it and failures show the text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

class CategoryTest : public test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        Category_List = {"Food", "Lodging"};
        Reg_Write_Value("HKCU", Categories_Key, "Food", "S", "On");
        Reg_Write_Value("HKCU", Categories_Key, "Lodging", "S", "On");
    }
    void TearDown() override {
        // Category_List is shared by all tests, so it is emptied before the base teardown.
        Category_List.clear();
        SettingsTest::TearDown();
    }
    static QString stored(const QString& name) {
        QString v;
        Reg_Read_Value("HKCU", Categories_Key, name, "S", "<none>", v);
        return v;
    }
};

} // namespace

// load takes every name and the names to tick; selectedText joins the ticked names in list order
// with ", ".
TEST_F(CategoryTest, TicksBuildTheSelectedText) {
    Category_Checklist c;
    c.load({"Food", "Fuel", "Lodging"}, {});
    c.setTicked(0, true);
    EXPECT_EQ(c.selectedText(), "Food");
    c.setTicked(2, true);
    EXPECT_EQ(c.selectedText(), "Food, Lodging");
    c.setTicked(0, false);
    EXPECT_EQ(c.selectedText(), "Lodging");
    EXPECT_EQ(c.tickedNames(), QStringList({"Lodging"}));
}

// add gives Added with the new index, Existing with the index of an exact match, Empty for no
// text, and Refused for a name with a comma, which also sets at to -1. Only added names reach
// Category_List and the store.
TEST_F(CategoryTest, AddingReachesTheProgramListAndTheStoreOnce) {
    Category_Checklist c;
    c.load(Category_List, {"Food"});
    int at = -1;
    EXPECT_EQ(c.add("Hotels", at), Category_Checklist::Add_Result::Added);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(c.add("Hotels", at), Category_Checklist::Add_Result::Existing);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(c.add("hotels", at), Category_Checklist::Add_Result::Added); // case counts
    EXPECT_EQ(c.add("", at), Category_Checklist::Add_Result::Empty);
    EXPECT_EQ(c.add("Bed, Breakfast", at), Category_Checklist::Add_Result::Refused);
    EXPECT_EQ(at, -1);
    EXPECT_EQ(c.entries(), QStringList({"Food", "Lodging", "Hotels", "hotels"}));
    EXPECT_EQ(Category_List, QStringList({"Food", "Lodging", "Hotels", "hotels"}));
    EXPECT_EQ(stored("Hotels"), "On");
    EXPECT_EQ(stored("hotels"), "On");
    EXPECT_EQ(stored("Bed, Breakfast"), "<none>");
    EXPECT_FALSE(c.ticked(2)); // added, not ticked
    EXPECT_TRUE(c.ticked(0));
}

// remove shifts the later entries and their ticks down by one and drops the name from
// Category_List and the store. Indexes outside the list return false.
TEST_F(CategoryTest, DeletingRemovesTheNameEverywhere) {
    Category_Checklist c;
    // A category the POI brought along sits after the known ones.
    c.load({"Food", "Lodging", "Own"}, {"Lodging", "Own"});
    EXPECT_TRUE(c.remove(0));
    EXPECT_EQ(c.entries(), QStringList({"Lodging", "Own"}));
    EXPECT_EQ(Category_List, QStringList({"Lodging"}));
    EXPECT_EQ(stored("Food"), "<none>");
    EXPECT_EQ(c.find("Lodging"), 0);
    EXPECT_TRUE(c.ticked(0)); // the ticks moved with their entries
    EXPECT_EQ(c.selectedText(), "Lodging, Own");
    // The POI's own entry is in no program list: only the window loses it.
    EXPECT_TRUE(c.remove(1));
    EXPECT_EQ(Category_List, QStringList({"Lodging"}));
    EXPECT_FALSE(c.remove(5));
    EXPECT_FALSE(c.remove(-1));
}

// In INI mode the store is the ini file, and removing a category leaves its key with an empty
// value rather than deleting the line; either line ending is accepted.
TEST_F(CategoryTest, InIniModeADeletedCategoryIsBlanked) {
    test::writeAll(iniPath(), "\r\n");
    INI_Mode = 1;
    Reg_Write_Value("HKCU", Categories_Key, "Food", "S", "On");
    Category_Checklist c;
    c.load({"Food"}, {});
    ASSERT_TRUE(c.remove(0));
    const QString ini = QString::fromLatin1(test::readAll(iniPath()));
    EXPECT_TRUE(ini.contains("Food=\r\n") || ini.contains("Food=\n")) << ini.toStdString();
}

// With 20000 names, find still gives the exact index and -1 for an absent name. tickedNames
// follows list order, not the order the ticks were given in.
TEST(CategoryLookup, ThousandsOfNamesAreFoundByHash) {
    QStringList names;
    for (int i = 0; i < 20000; ++i) names.append(QStringLiteral("Cat %1").arg(i));
    Category_Checklist c;
    c.load(names, {"Cat 19999", "Cat 5"});
    EXPECT_EQ(c.find("Cat 19999"), 19999);
    EXPECT_EQ(c.find("Cat 20000"), -1);
    EXPECT_EQ(c.tickedNames(), QStringList({"Cat 5", "Cat 19999"}));
}

// The preview cells are the strip icons of the same names.
TEST(SymbolList, BuiltinEntriesAndTheirStripCells) {
    const QStringList& names = Builtin_Symbol_Names();
    // The built-in list has 85 names, from Waypoint to Shipwreck.
    ASSERT_EQ(names.size(), 85);
    EXPECT_EQ(names.first(), "Waypoint");
    EXPECT_EQ(names.last(), "Shipwreck");
    struct Case {
        const char* name;
        int cell;
    };
    const Case cases[] = {
        {"Waypoint", 18},
        {"Bank", 6},
        {"Campground", 38},
        {"Anchor", 0},
        {"Restroom", 39},
        {"Flag, Blue", 141},
        {"Shipwreck", 19},
        {"Drinking Water", 41},
        // These eight show the icon of their own name, not a contact face.
        {"Geocache", 107},
        {"Geocache Found", 108},
        {"Airport", 130},
        {"Tall Tower", 134},
        {"Short Tower", 135},
        {"Glider Area", 136},
        {"Ultralight Area", 137},
        {"Parachute Area", 138},
        // No cell: the empty entry, custom entries, symbols outside the list.
        {"", -1},
        {"Custom 5", -1},
        {"Bell", -1},
        {"waypoint", -1},
    };
    // Lookup is exact and case-sensitive: "waypoint" has no cell.
    for (const Case& c : cases) EXPECT_EQ(Builtin_Symbol_Cell(c.name), c.cell) << c.name;
    // Every built-in name must have a cell, and that strip cell must carry the same name.
    for (const QString& n : names) {
        const int cell = Builtin_Symbol_Cell(n);
        ASSERT_GE(cell, 0) << n.toStdString();
        EXPECT_EQ(Map_Icon_Names().at(cell), n);
    }
}

TEST(SymbolList, CustomEntriesAndTheirFiles) {
    const QString dir = test::newTempDir();
    // Of these files only 000, 007, 012 and 0AB give entries, and 0AB repeats 0. The list comes
    // out in rising numeric order with no duplicate; 100.bmp and 07.bmp give no entry.
    for (const char* f : {"007.bmp", "012.bmp", "000.bmp", "0AB.bmp", "100.bmp", "07.bmp"})
        test::writeAll(dir + "/" + f, "");
    EXPECT_EQ(Custom_Symbol_Entries(dir),
              QStringList({"Custom 0", "Custom 7", "Custom 12"})); // 0AB reads as 0 again
    EXPECT_TRUE(Custom_Symbol_Entries(dir + "/missing").isEmpty());
    EXPECT_TRUE(Custom_Symbol_Entries(QString()).isEmpty());
    // The file name is rebuilt with the number padded to three digits, so "Custom 7" gives
    // 007.bmp. A built-in name or an empty folder gives "".
    EXPECT_EQ(Custom_Symbol_File(dir, "Custom 7"), dir + "/007.bmp");
    EXPECT_EQ(Custom_Symbol_File(dir, "Custom 12"), dir + "/012.bmp");
    EXPECT_EQ(Custom_Symbol_File(dir, "Bank"), "");
    EXPECT_EQ(Custom_Symbol_File(QString(), "Custom 7"), "");
}
