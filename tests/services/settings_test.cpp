/*
 * Tests the settings store on the SettingsTest fixture. They cover first-start defaults, the
 * conversions applied when stored text is loaded into globals, user changes written through,
 * window placement, recent files, category lists in their stored and shown forms, full reset,
 * switching to INI mode, and the version check. Each test sets globals such as Display_Units
 * directly and reads or writes stored values through fixture helpers like writeText, readText and
 * iniPath. Several tests run twice: once with INI_Mode 0 (registry) and once with 1 (INI file).
 */
#include "settings_fixture.h"

#include <QFile>

namespace qvn::test {
namespace {

// Root key name passed to every Reg_* call below.
const QString HKCU = QStringLiteral("HKCU");

using StoredSettingsTest = SettingsTest;

TEST_F(StoredSettingsTest, FirstStartGivesTheDefaults) {
    // Sentinel values that differ from every default, so each later expectation proves that
    // loading overwrote the global.
    Display_Units = "x";
    Geonames_User = "x";
    Default_Zoom = 3;
    Internet_Disabled = true;
    Load_Zoom_Level();
    Load_Config_Settings();
    EXPECT_EQ(Display_Units, "Metric");
    EXPECT_EQ(Geonames_User, "MBJ_jsfd");
    // The leading space matches the form Position_Text gives non-negative numbers.
    EXPECT_EQ(Refresh_Delay, " 2");
    EXPECT_EQ(GPX_Time_Option, "File and POI");
    EXPECT_EQ(No_Phone_Extract, "1");
    EXPECT_EQ(Default_Zoom, 13);
    EXPECT_EQ(Emulate_POI_Loader, 1);
    EXPECT_FALSE(Internet_Disabled);
    EXPECT_TRUE(Last_Folder.isEmpty());
    // Reading never writes: the store file was not created.
    EXPECT_FALSE(QFile::exists(storeFile()));
    // The table reads in start-up's order.
    QStringList order;
    // Entries flagged readEarly are skipped; the remaining names are expected to run from "Units"
    // to "Internet", 26 in all.
    for (const Stored_Setting& s : Stored_Settings())
        if (!s.readEarly) order << s.valueName;
    EXPECT_EQ(order.first(), "Units");
    EXPECT_EQ(order.last(), "Internet");
    EXPECT_EQ(order.size(), 26);
    EXPECT_EQ(Directions_Address, "https://maps.google.com");
}

// Each case stores one text, loads, and compares one global. For example, "Imperial" widens to
// "Imperial/US" but "imperial" stays as is; " Normal" is trimmed but " Hybrid" is not; an empty
// login or URL keeps its default; only "Disabled" in that exact case sets Internet_Disabled; "
// 2.5" loads as 2.
TEST_F(StoredSettingsTest, LoadTimeConversions) {
    struct Case {
        const char* name;
        const char* stored;
        // Reads the global after loading and returns it as text, so one comparison serves string,
        // int and bool globals.
        std::function<QString()> global;
        const char* expected;
    };
    const Case cases[] = {
        {"Units", "Imperial", [] { return Display_Units; }, "Imperial/US"},
        {"Units", "Imperial/US", [] { return Display_Units; }, "Imperial/US"},
        {"Units", "imperial", [] { return Display_Units; }, "imperial"},
        {"Map_Type", " Normal", [] { return Default_Map_Type; }, "Normal"},
        {"Map_Type", " Hybrid", [] { return Default_Map_Type; }, " Hybrid"},
        {"Geoname_Login", "", [] { return Geonames_User; }, "MBJ_jsfd"},
        {"geoname_login", "someone", [] { return Geonames_User; }, "someone"},
        {"Internet", "Disabled", [] { return QString::number(Internet_Disabled); }, "1"},
        {"Internet", "disabled", [] { return QString::number(Internet_Disabled); }, "0"},
        {"Emu_POI_Loader", "0", [] { return QString::number(Emulate_POI_Loader); }, "0"},
        {"Emu_POI_Loader", " 2.5", [] { return QString::number(Emulate_POI_Loader); }, "2"},
        {"MapsDelay", " 0.5", [] { return Refresh_Delay; }, " 0.5"},
        {"Geocoding_URL", "", [] { return Geocoding_Address; },
         "https://maps.googleapis.com/maps/api/geocode/xml"},
        {"Geocoding_URL", "http://127.0.0.1:8080/geo", [] { return Geocoding_Address; },
         "http://127.0.0.1:8080/geo"},
        {"Reverse_Geocoding_URL", "", [] { return Reverse_Geocoding_Address; },
         "https://secure.geonames.org/findNearbyPostalCodes"},
        {"StartupPath", "/data/poi", [] { return Last_Folder; }, "/data/poi"},
        {"StartupPath", "", [] { return Last_Folder; }, "/prog"},
        {"Directions_URL", "", [] { return Directions_Address; }, "https://maps.google.com"},
        {"Directions_URL", "http://127.0.0.1:8080", [] { return Directions_Address; },
         "http://127.0.0.1:8080"},
    };
    // The whole table runs in both storage modes.
    for (int ini = 0; ini <= 1; ++ini) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + "=" + c.stored + (ini ? " INI" : " registry"));
            INI_Mode = ini;
            // Reset before each case, so a global left over from an earlier case cannot satisfy
            // the expectation.
            Reset_Settings_To_Defaults();
            // A known folder value lets the empty StartupPath case show that loading leaves
            // Last_Folder unchanged.
            Last_Folder = "/prog";
            // Stops the case if the write fails, since the load would then test nothing.
            ASSERT_EQ(writeText(Config_Key, c.name, c.stored), Reg_OK);
            Load_Config_Settings();
            EXPECT_EQ(c.global(), c.expected);
        }
    }
    // ZoomLevel is loaded by Load_Zoom_Level rather than Load_Config_Settings; this runs in the
    // mode the loop left set.
    writeText(Config_Key, "ZoomLevel", "15");
    Load_Zoom_Level();
    EXPECT_EQ(Default_Zoom, 15);
}

// Change_Setting sets the global and writes the store in one call, skipping the load-time
// conversions.
TEST_F(StoredSettingsTest, ChangeSettingStoresWhatTheUserChose) {
    EXPECT_EQ(Change_Setting("Units", "Imperial"), Reg_OK);
    EXPECT_EQ(Display_Units, "Imperial"); // no load conversion when the user sets it
    EXPECT_EQ(readText(Config_Key, "Units"), "Imperial");
    Change_Setting("Internet", "Disabled");
    EXPECT_TRUE(Internet_Disabled);
    Change_Setting("ZoomLevel", "9");
    EXPECT_EQ(Default_Zoom, 9);
    EXPECT_EQ(readText(Config_Key, "ZoomLevel"), "9");
    // An unknown name is refused with Reg_Failed.
    EXPECT_EQ(Change_Setting("NoSuchSetting", "1"), Reg_Failed);
}

// Non-negative values get a leading space and negatives keep their minus sign.
TEST_F(StoredSettingsTest, WindowPositions) {
    EXPECT_EQ(Position_Text(2400), " 2400");
    EXPECT_EQ(Position_Text(-120), "-120");
    EXPECT_EQ(Position_Text(0), " 0");

    struct Case {
        const char* top;
        const char* left;
        int expTop, expLeft;
        bool centred;
    };
    // Screen 19200 x 14400 twips, window 9600 x 7200.
    const Case cases[] = {
        {nullptr, nullptr, 3600, 4800, true}, {"-1", " 500", 3600, 4800, true},
        {" 2400", "-120", 2400, -120, false}, {" 2400", nullptr, 2400, 0, false},
        {"abc", " 500", 3600, 4800, true},
    };
    // With no usable position the window is centred: top (14400 - 7200) / 2 = 3600, left (19200 -
    // 9600) / 2 = 4800. A top of "-1" or "abc" also centres it. A valid top with no stored left
    // gives left 0 and no centring.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top ? c.top : "(none)");
        // Both values are removed first so each case sees only its own stored position.
        Reg_Delete_Value(HKCU, Config_Key, "Win_Info_Top");
        Reg_Delete_Value(HKCU, Config_Key, "Win_Info_Left");
        if (c.top) writeText(Config_Key, "Win_Info_Top", c.top);
        if (c.left) writeText(Config_Key, "Win_Info_Left", c.left);
        const Window_Place p = Place_Window("Win_Info", 19200, 14400, 9600, 7200);
        EXPECT_EQ(p.top, c.expTop);
        EXPECT_EQ(p.left, c.expLeft);
        EXPECT_EQ(p.centred, c.centred);
    }

    // Stores top 1440 and left -15 for every name in Window_Position_Names.
    for (const QString& w : Window_Position_Names) Store_Window_Position(w, 1440, -15);
    EXPECT_EQ(readText(Config_Key, "Win_List_Top"), " 1440");
    EXPECT_EQ(readText(Config_Key, "Win_List_Left"), "-15");
    // After forgetting, only the Win_ReplaceField pair is expected to remain.
    Forget_Window_Positions();
    QString list;
    // The enumeration lists name=value entries, each ended by a NUL, with one more NUL closing the
    // list.
    Reg_Enum_Values(HKCU, Config_Key, list);
    EXPECT_EQ(list, "Win_ReplaceField_Top= 1440" + QString(QChar(0)) + "Win_ReplaceField_Left=-15" +
                        QString(QChar(0)) + QString(QChar(0)));
}

// Slots 0, 3 and 9 are filled, one with a line break, to check that text survives storing.
TEST_F(StoredSettingsTest, RecentFiles) {
    Recent_Files[0] = "/a/first.gpx";
    Recent_Files[3] = "/b/line\nbreak.csv";
    Recent_Files[9] = "/c/last.ov2";
    Store_Recent_Files();
    // Overwriting every slot makes sure the values checked below come from the store, not from
    // memory.
    Recent_Files.fill("stale");
    Reg_Reload_Store();
    Load_Recent_Files();
    EXPECT_EQ(Recent_Files[0], "/a/first.gpx");
    EXPECT_EQ(Recent_Files[1], "");
    EXPECT_EQ(Recent_Files[3], "/b/line\nbreak.csv");
    EXPECT_EQ(Recent_Files[9], "/c/last.ov2");
    // readText gives "<default>" for a value that is absent.
    EXPECT_EQ(readText(Settings_Key, "File1"), "<default>"); // empty entries are not written
}

// Add_Categories returns only names it newly adds. Empty names, repeats in the input and names
// already in Category_List are dropped, while "food" counts as distinct from "Food". The list
// grows from 1 to 6.
TEST_F(StoredSettingsTest, CategoriesRoundTrip) {
    const QString cafe = QString::fromUtf8("Caf\xC3\xA9");
    for (int ini = 0; ini <= 1; ++ini) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        INI_Mode = ini;
        Category_List = {"Food"};
        const QStringList added =
            Add_Categories({"Food", "Fuel", "", "Fuel", cafe, "food", "a=b", "x\n[Config]"});
        // A line break is kept as every text field keeps it.
        EXPECT_EQ(added, QStringList({"Fuel", cafe, "food", "a=b", "x&lt;br&gt;[Config]"}));
        EXPECT_EQ(Category_List.size(), 6);
        // A name containing "=" is still stored as a value name.
        EXPECT_EQ(readText(Categories_Key, "a=b"), "On");
        // The store holds the line break as CR LF, while the list holds the escaped form.
        EXPECT_EQ(readText(Categories_Key, "x\r\n[Config]"), "On");

        // Reloading and clearing makes Load_Categories rebuild the list from the store alone.
        Reg_Reload_Store();
        Category_List.clear();
        Load_Categories();
        // Only the new names were stored ("Food" was already listed).
        EXPECT_EQ(Category_List, QStringList({"Fuel", cafe, "food", "a=b", "x&lt;br&gt;[Config]"}));
    }
}

// A category is one name in one form: the list holds the stored form of a
// POI's Category field, the store the text the user reads, and a name that
// older versions stored escaped folds into its plain twin.
TEST_F(StoredSettingsTest, CategoriesKeepOneFormWhateverFormTheyCameIn) {
    // An escaped and a plain input naming the same category count once. The list keeps the escaped
    // form, and the store key is the plain text.
    for (int ini = 0; ini <= 1; ++ini) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        INI_Mode = ini;
        Category_List.clear();
        // Readers hand over the stored form, the edit window typed text.
        EXPECT_EQ(Add_Categories({"Caf&amp;Bar", "Caf&Bar", "Joe's", "Joe&apos;s", "&lt;b&gt;"}),
                  QStringList({"Caf&amp;Bar", "Joe&apos;s", "&lt;b&gt;"}));
        for (const char* shown : {"Caf&Bar", "Joe's", "<b>"})
            EXPECT_EQ(readText(Categories_Key, shown), "On") << shown;
        // No value is stored under the escaped spelling.
        EXPECT_EQ(readText(Categories_Key, "Caf&amp;Bar"), "<default>");

        // What the old code left: both forms of one name.
        writeText(Categories_Key, "Test & Cat", "On");
        // Writing both spellings directly sets up a duplicate.
        writeText(Categories_Key, "Test &amp; Cat", "On");
        Reg_Reload_Store();
        Category_List.clear();
        Load_Categories();
        // Loading folds the two spellings into one entry in escaped form.
        EXPECT_EQ(Category_List,
                  QStringList({"Caf&amp;Bar", "Joe&apos;s", "&lt;b&gt;", "Test &amp; Cat"}));
        // Deleting it takes both stored forms, so it does not come back.
        Delete_Stored_Category("Test &amp; Cat");
        Reg_Reload_Store();
        Category_List.clear();
        Load_Categories();
        EXPECT_EQ(Category_List, QStringList({"Caf&amp;Bar", "Joe&apos;s", "&lt;b&gt;"}));
        // Clears the categories so the INI pass starts empty.
        Reg_Delete_Tree(HKCU, Categories_Key);
    }
    // These convert between the shown and stored forms.
    EXPECT_EQ(Category_Shown("Caf&amp;Bar"), "Caf&Bar");
    EXPECT_EQ(Category_Stored("Caf&Bar"), "Caf&amp;Bar");
}

// In INI mode a deleted value leaves an empty "Food=" line, which Load_Categories skips.
TEST_F(StoredSettingsTest, DeletedIniCategoryStaysDeleted) {
    INI_Mode = 1;
    Add_Categories({"Food", "Fuel"});
    ASSERT_EQ(Reg_Delete_Value(HKCU, Categories_Key, "Food"), Reg_OK);
    ASSERT_TRUE(readAll(iniPath()).contains("Food=\r\n"));
    Category_List.clear();
    Load_Categories();
    EXPECT_EQ(Category_List, QStringList({"Fuel"}));
}

// Reset removes the whole parent key, including an unrelated deeper subkey. A key outside that
// parent is kept, and the INI file is not touched.
TEST_F(StoredSettingsTest, ResetDeletesTheMakersKeyOnly) {
    writeText(Config_Key, "Units", "Imperial/US");
    writeText(Categories_Key, "Food", "On");
    writeText("Software\\Drennix\\Other\\Deep", "X", "1");
    writeText("Software\\Elsewhere", "Keep", "1");
    writeAll(iniPath(), "[Software\\Drennix\\Quorvin\\Config]\r\nUnits=Imperial/US\r\n");

    Delete_All_Settings();
    Reg_Reload_Store();
    QString list;
    Reg_Enum_Keys(HKCU, "Software\\Drennix", list);
    // Two NULs alone mean no subkeys remain.
    EXPECT_EQ(list, QString(2, QChar(0)));
    Load_Config_Settings();
    EXPECT_EQ(Display_Units, "Metric");
    EXPECT_EQ(readText("Software\\Elsewhere", "Keep"), "1");
    // The INI file is left as it was.
    EXPECT_EQ(readAll(iniPath()), "[Software\\Drennix\\Quorvin\\Config]\r\nUnits=Imperial/US\r\n");
}

// The switch happens only when the INI file exists; an empty file is enough.
TEST_F(StoredSettingsTest, IniModeSwitchAndVersionCheck) {
    EXPECT_FALSE(Switch_To_INI_If_Present());
    EXPECT_EQ(INI_Mode, 0);
    writeAll(iniPath(), "");
    EXPECT_TRUE(Switch_To_INI_If_Present());
    EXPECT_EQ(INI_Mode, 1);

    struct Case {
        const char* stored;
        Version_Check expected;
        const char* after;
    };
    const Case cases[] = {
        {"", Version_Check::Show_Terms, ""},
        {"Quorvin V6.04", Version_Check::Same, "Quorvin V6.04"},
        {"Quorvin V6.03", Version_Check::Minor_Update, "Quorvin V6.04"},
        {"Quorvin V5.99", Version_Check::Show_Terms, "Quorvin V5.99"},
    };
    // An empty stored version asks for the terms. An equal version reports Same. A lower version
    // with the same major number reports Minor_Update and is rewritten to the current one. A lower
    // major version asks for the terms and is left as stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Write_Config("Version", c.stored);
        EXPECT_EQ(Check_Stored_Version(Plain_Title), c.expected);
        EXPECT_EQ(Read_Config("Version"), c.after);
    }
}

} // namespace
} // namespace qvn::test
