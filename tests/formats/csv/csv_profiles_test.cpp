// The column profiles: the start-up load with the move of the older flat
// layout, the profile numbers, and the load of one profile.

#include "csv_test_support.h"

#include "formats/csv/csv_profiles.h"

namespace qvn::test {
namespace {

// The keys of profile 1 in each family; every profile lives under a subkey of its family's fields
// key.
const QString kProfile1 = CSV_Fields_Key + "\\CSV Profile 1";
const QString kProfile4_1 = CSV4_Fields_Key + "\\CSV Profile 1";

class CsvProfilesTest : public CsvTest {
protected:
    // Load_CSV_Profiles fills these globals, so they are cleared first to show that each value
    // checked comes from the load and not from an earlier test.
    static void clearTables() {
        for (auto& c : Column_Table) c.clear();
        for (auto& t : CSV4_Templates) t.clear();
        CSV_Profile_Current.clear();
        CSV4_Profile_Current.clear();
    }
};

TEST_F(CsvProfilesTest, FreshStoreGivesProfileOneAndWritesTheNames) {
    for (int ini = 0; ini <= 1; ++ini) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        INI_Mode = ini;
        // In INI mode the file is created first holding only a line end, so it exists but holds no
        // values.
        if (ini) writeAll(iniPath(), "\r\n");
        clearTables();
        Load_CSV_Profiles();
        EXPECT_EQ(CSV_Profile_Current, "1");
        EXPECT_EQ(CSV4_Profile_Current, "1");
        // With nothing stored, profile 1 becomes current and takes the defaults: four named
        // columns, then "(not used)" up to kCsvColumns, with slot 73 left empty.
        EXPECT_EQ(Column_Table[1], "Longitude");
        EXPECT_EQ(Column_Table[2], "Latitude");
        EXPECT_EQ(Column_Table[3], "POI Name");
        EXPECT_EQ(Column_Table[4], "Address");
        for (int n = 5; n <= kCsvColumns; ++n) EXPECT_EQ(Column_Table[n], "(not used)") << n;
        EXPECT_EQ(Column_Table[73], "");
        EXPECT_EQ(CSV4_Templates[1], "<Longitude>");
        EXPECT_EQ(
            CSV4_Templates[4],
            "<Address><br><City><br><State> <Post Code><br>Phone:<Phone><br><br><Description>");
        // The default names have the form "n- User Profile" and are written to the store; the
        // 4-Column family has no Profile11, which readText reports as "<default>".
        EXPECT_EQ(CSV_Profile_Names[0], "1- User Profile");
        EXPECT_EQ(CSV_Profile_Names[19], "20- User Profile");
        EXPECT_EQ(CSV4_Profile_Names[9], "10- User Profile");
        EXPECT_EQ(readText(CSV_Fields_Key, "Profile"), "1");
        EXPECT_EQ(readText(CSV_Fields_Key, "Profile20"), "20- User Profile");
        EXPECT_EQ(readText(CSV4_Fields_Key, "Profile"), "1");
        EXPECT_EQ(readText(CSV4_Fields_Key, "Profile10"), "10- User Profile");
        EXPECT_EQ(readText(CSV4_Fields_Key, "Profile11"), "<default>");
    }
}

TEST_F(CsvProfilesTest, FlatLayoutMovesIntoProfileOne) {
    for (int ini = 0; ini <= 1; ++ini) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        INI_Mode = ini;
        if (ini) writeAll(iniPath(), "\r\n");
        // Values stored flat under the fields key, with no profile subkey, are the older layout
        // that the load moves into profile 1.
        writeText(CSV_Fields_Key, "Col1", "Latitude");
        writeText(CSV_Fields_Key, "Col2", "Longitude");
        writeText(CSV_Fields_Key, "Col9", "City");
        writeText(CSV4_Fields_Key, "Col2", "<City>");
        Load_CSV_Profiles();
        EXPECT_EQ(CSV_Profile_Current, "1");
        EXPECT_EQ(Column_Table[1], "Latitude");
        EXPECT_EQ(Column_Table[2], "Longitude");
        EXPECT_EQ(Column_Table[3], "POI Name"); // missing flat values take their defaults
        EXPECT_EQ(Column_Table[9], "City");
        EXPECT_EQ(CSV4_Templates[2], "<City>");
        EXPECT_EQ(readText(kProfile1, "Col1"), "Latitude");
        EXPECT_EQ(readText(kProfile1, "Col9"), "City");
        EXPECT_EQ(readText(kProfile1, "Col72"), "(not used)");
        EXPECT_EQ(readText(kProfile4_1, "Col2"), "<City>");
        EXPECT_EQ(readText(CSV_Fields_Key, "Profile"), "1");
        // The flat values are gone (an INI file keeps them as empty entries).
        EXPECT_EQ(readText(CSV_Fields_Key, "Col1"), ini ? "" : "<default>");
        EXPECT_EQ(readText(CSV4_Fields_Key, "Col2"), ini ? "" : "<default>");

        // The next start finds profile 1 and no flat values: nothing moves again.
        writeText(kProfile1, "Col1", "Elevation");
        Load_CSV_Profiles();
        EXPECT_EQ(Column_Table[1], "Elevation");
        // INI mode is turned off and the registry tree is removed, so the next pass, and the tests
        // after this one, start from an empty registry.
        INI_Mode = 0;
        Reg_Delete_Tree("HKCU", Settings_Key);
    }
}

// Only the plain decimal form of a number from 1 to 20 counts: no leading zero, blank, sign or
// fraction. Anything else falls back to profile 1, and the stored profile 1 is not overwritten
// with defaults.
TEST_F(CsvProfilesTest, StoredCurrentProfileMustBeAProfileNumber) {
    writeText(CSV_Fields_Key + "\\CSV Profile 7", "Col1", "Fax");
    writeText(kProfile1, "Col1", "Email"); // the user's own profile 1
    struct Case {
        const char* stored;
        const char* current;
        const char* col1;
    } cases[] = {
        {"7", "7", "Fax"},
        // Anything else counts as missing, and the stored profile 1 stays as it is.
        {"123", "1", "Email"},
        {"2.5", "1", "Email"},
        {"07", "1", "Email"},
        {"0", "1", "Email"},
        {"21", "1", "Email"},
        {" 7", "1", "Email"},
        {"abc", "1", "Email"},
        {"", "1", "Email"},
    };
    for (const Case& c : cases) {
        writeText(CSV_Fields_Key, "Profile", c.stored);
        Load_CSV_Profiles();
        EXPECT_EQ(CSV_Profile_Current, c.current) << c.stored;
        EXPECT_EQ(Column_Table[1], c.col1) << c.stored;
        EXPECT_EQ(readText(kProfile1, "Col1"), "Email") << c.stored;
    }
    // The 4-Column family takes 1 to 10 only.
    writeText(CSV4_Fields_Key, "Profile", "10");
    Load_CSV_Profiles();
    EXPECT_EQ(CSV4_Profile_Current, "10");
    writeText(CSV4_Fields_Key, "Profile", "11");
    Load_CSV_Profiles();
    EXPECT_EQ(CSV4_Profile_Current, "1");
}

TEST_F(CsvProfilesTest, LoadingOneProfile) {
    writeText(CSV_Fields_Key + "\\CSV Profile 20", "Col3", "Speed");
    writeText(CSV4_Fields_Key + "\\CSV Profile 10", "Col1", "<Fax>");
    Load_CSV_Profiles();
    for (const char* bad : {"0", "21", "abc", "2.5", "", "-1", "07"}) {
        // An invalid number stores "1" as the chosen profile and loads profile 1, whose third
        // column is still the default "POI Name".
        Load_CSV_Profile(bad);
        EXPECT_EQ(readText(CSV_Fields_Key, "Profile"), "1") << bad;
        EXPECT_EQ(Column_Table[3], "POI Name") << bad;
        Load_CSV4_Profile(bad);
        EXPECT_EQ(readText(CSV4_Fields_Key, "Profile"), "1") << bad;
    }
    // A valid number loads that profile, with defaults for any column it does not set (column 1 is
    // Longitude), and stores the number, but leaves CSV_Profile_Current as it was.
    Load_CSV_Profile("20");
    EXPECT_EQ(Column_Table[3], "Speed");
    EXPECT_EQ(Column_Table[1], "Longitude");
    EXPECT_EQ(readText(CSV_Fields_Key, "Profile"), "20");
    EXPECT_EQ(CSV_Profile_Current, "1"); // callers set it themselves
    // 11 is outside the 4-Column range, so profile 1's template is loaded.
    Load_CSV4_Profile("11");
    EXPECT_EQ(CSV4_Templates[1], "<Longitude>");
    Load_CSV4_Profile("10");
    EXPECT_EQ(CSV4_Templates[1], "<Fax>");
    EXPECT_EQ(readText(CSV4_Fields_Key, "Profile"), "10");
    EXPECT_TRUE(Is_CSV_Profile_Number("20"));
    EXPECT_FALSE(Is_CSV4_Profile_Number("20"));
}

// A stored name that is not empty is kept as it is; an empty one is replaced by the default name,
// which is also written back.
TEST_F(CsvProfilesTest, EmptyNamesAreReplacedAndOthersKept) {
    writeText(CSV_Fields_Key, "Profile3", "Garmin export");
    writeText(CSV_Fields_Key, "Profile4", "");
    Load_CSV_Profiles();
    EXPECT_EQ(CSV_Profile_Names[2], "Garmin export");
    EXPECT_EQ(CSV_Profile_Names[3], "4- User Profile");
    EXPECT_EQ(readText(CSV_Fields_Key, "Profile4"), "4- User Profile");
}

TEST_F(CsvProfilesTest, StartUpWritesTheStoreOnce) {
    for (int ini = 0; ini <= 1; ++ini) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        INI_Mode = ini;
        const QString store = ini ? iniPath() : storeFile();
        // Writing a value first makes the store file exist, so that writes to it can be watched.
        writeText(Config_Key, "Before", "1"); // the file exists
        writeText(CSV_Fields_Key, "Col1", "Latitude");
        // fileWrites counts the writes to the store while the load runs, and a negative count
        // means the file cannot be watched. The whole start-up, including the move of a flat
        // value, must reach the store in a single write.
        const int writes = fileWrites(store, [] { Load_CSV_Profiles(); });
        ASSERT_GE(writes, 0) << "inotify is not available";
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(readText(kProfile1, "Col1"), "Latitude");
    }
}

} // namespace
} // namespace qvn::test
