#pragma once

// The stored settings: one global per setting, read once at start-up from the
// settings store and written back by the Preferences window when the user
// changes one. Each global starts at its default, so code that runs before (or
// without) loading sees the defaults. The value names, defaults and load-time
// conversions are kept in one table (Stored_Settings, settings.cpp).

#include "services/settings_store.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qvn {

inline const QString Settings_Key = QStringLiteral("Software\\Drennix\\Quorvin");
inline const QString Config_Key = QStringLiteral("Software\\Drennix\\Quorvin\\Config");
inline const QString Categories_Key = QStringLiteral("Software\\Drennix\\Quorvin\\Categories");

// The settings globals, named by their stored value.
extern QString Display_Units;           // "Units"
extern QString Read_Units;              // "Units_rd"
extern QString Write_Units;             // "Units_wr"
extern QString Remove_Dup_Comment;      // "Remove_cmt"
extern QString Remove_Empty_Comment;    // "Remove_empty_cmt"
extern QString No_Phone_Extract;        // "Disable_Phone_Extract"
extern QString No_StateZip_Extract;     // "Disable_StateZip_Extract"
extern QString CSV_Header_Flag;         // "Remove_CSV_Col_Header"
extern QString Geo_Field_Prefix;        // "Geo_Char"
extern QString Geonames_User;           // "Geoname_Login"
extern QString Geocoder_Level;          // "Geo_Lvl"
extern QString Text_Encoding;           // "Encoding"
extern QString Refresh_Delay;           // "MapsDelay"
extern QString Default_Map_Type;        // "Map_Type"
extern QString CSV_Line_Break;          // "CSV_CRLF"
extern QString GPX_Line_Break;          // "GPX_CRLF"
extern QString GPX_Time_Option;         // "GPX_Timestamp"
extern QString Custom_Symbol_Folder;    // "SymbolPath"
extern QString Startup_Folder;          // "StartupPath"
extern QString GPI_Icons_Folder;        // "GPI_Icons_Path"
extern QString GPI_Alt_Icon_Format;     // "GPI_Fmt_Icon"
extern std::int16_t Emulate_POI_Loader; // "Emu_POI_Loader"
extern bool Internet_Disabled;          // "Internet"
extern std::int16_t Default_Zoom;       // "ZoomLevel"
// The endpoints of the geocoding service (its XML answer) and of the
// nearby-postal-codes service; an empty stored text reads as the default.
extern QString Geocoding_Address;         // "Geocoding_URL"
extern QString Reverse_Geocoding_Address; // "Reverse_Geocoding_URL"
// Where the best-route ordering asks for driving directions: the scheme and
// host of the directions service (no path).
extern QString Directions_Address; // "Directions_URL"

// Web settings of our own (no Windows counterpart), read at start-up by
// Load_Web_Settings (web/web_settings.h): how long any web wait may last
// before it gives up, where the map pages load the map JavaScript API from,
// and the key they pass to it. The key is never written to a log.
inline std::int16_t Web_Timeout_Seconds = 30; // "Web_Timeout"
inline const QString Map_API_Default_Address =
    QStringLiteral("https://maps.googleapis.com/maps/api/js");
inline QString Map_API_Address = Map_API_Default_Address; // "Map_API_URL"
inline QString Map_API_Key;                               // "Map_API_Key"

// The main window's category list: the stored categories in store order,
// then the new ones that readers and the edit window met (Add_Categories).
// Each name is held in the form a POI's Category field stores it (XML-escaped
// like every text field, so a part of that field is looked up as it stands);
// the settings store and the windows hold the plain text the user reads.
inline QStringList Category_List;

// The choice of the main window's Units box: 0 metric, 1 imperial.
inline int Units_Index() {
    return Display_Units == QLatin1String("Imperial/US") ? 1 : 0;
}
// Unit system flags for readers and writers: 0 metric for exactly "Metric",
// 1 imperial for any other text (an older "Imperial", a hand-edited value).
// Every reader and writer goes by this one rule.
inline int Read_Units_Flag() {
    return Read_Units == QLatin1String("Metric") ? 0 : 1;
}
inline int Write_Units_Flag() {
    return Write_Units == QLatin1String("Metric") ? 0 : 1;
}

// ---- The table of stored settings ----

struct Stored_Setting {
    QString valueName;   // under Config_Key
    QString defaultText; // what a missing value reads as
    // Read on its own right after the main window is placed ("ZoomLevel"),
    // not by Load_Config_Settings.
    bool readEarly = false;
    // Maps older stored texts onto today's items at load; null for none.
    QString (*atLoad)(const QString& stored, const QString& defaultText) = nullptr;
    // Sets the global from a text (what Preferences stores), and gives it back.
    std::function<void(const QString&)> assign;
    std::function<QString()> text;
};

// Every Config setting that has a global, in start-up's reading order.
const std::vector<Stored_Setting>& Stored_Settings();
// The row of a value name (any letter case); null when there is none.
const Stored_Setting* Find_Setting(const QString& valueName);

// Puts every global of the table back to its default.
void Reset_Settings_To_Defaults();
// Start-up: "ZoomLevel" into Default_Zoom (right after placing the window).
void Load_Zoom_Level();
// Start-up: every other Config setting, in order, with the load conversions;
// a non-empty "StartupPath" also replaces Last_Folder.
void Load_Config_Settings();
// Preferences: sets the global of valueName from text and stores the text.
Reg_Status Change_Setting(const QString& valueName, const QString& text);

// Config values without a global ("Version", "TomTom_OV2_Terms", ...).
QString Read_Config(const QString& valueName, const QString& defaultText = QString());
Reg_Status Write_Config(const QString& valueName, const QString& text);

// "Version": the plain title of the version whose terms were accepted.
enum class Version_Check {
    Same,         // nothing to do
    Minor_Update, // the stored title differs only in its last two characters; now updated
    Show_Terms,   // first run or another version
};
Version_Check Check_Stored_Version(const QString& plainTitle);

// ---- Window positions (twips, in Config) ----

// The windows that keep a position, by the prefix of their value pair
// (prefix + "_Top", prefix + "_Left").
inline const std::array<QString, 9> Window_Position_Names = {
    QStringLiteral("Win_List"),         QStringLiteral("Win_Info"),
    QStringLiteral("Win_Preferences"),  QStringLiteral("Win_CSV4Fields"),
    QStringLiteral("Win_FindDup"),      QStringLiteral("Win_Find"),
    QStringLiteral("Win_FindPOIRoute"), QStringLiteral("Win_CSVFields"),
    QStringLiteral("Win_ReplaceField"),
};

struct Window_Place {
    int top = 0;
    int left = 0;
    bool centred = false;
};

// Where a window opens: centred when its stored top is -1 (the default) or
// not a number, else at the stored top and left (left defaults to 0).
Window_Place Place_Window(const QString& window, int screenWidth, int screenHeight, int windowWidth,
                          int windowHeight);
// A position as stored: a blank before a number that is not negative
// (" 2400"), a minus sign before a negative one ("-120").
QString Position_Text(int twips);
void Store_Window_Position(const QString& window, int top, int left);
// Shift at start-up: deletes the pairs of every window but the replace-field
// window. Start-up calls it before the INI test, so it acts on the registry.
void Forget_Window_Positions();

// ---- Recent files ("File0".."File9" on Settings_Key) ----

// Reads the ten entries into Recent_Files 0..9.
void Load_Recent_Files();
// Writes every non-empty entry of Recent_Files 0..9 back, in one store write.
void Store_Recent_Files();

// ---- Categories (values of Categories_Key, text "On") ----

// A category as the user reads it (the settings store's value name, the
// windows' lists, export file names) from its stored form, and back. Every
// category crosses between the two forms through these.
QString Category_Shown(const QString& stored);
QString Category_Stored(const QString& shown);
// The one stored form of a name given in either form: "A &amp; B" and "A & B"
// are both "A &amp; B". Category_List holds names in this form only.
QString Category_Key(const QString& name);

// Start-up: appends every stored category to Category_List, in store order.
// A name stored in its escaped form by older versions folds into the same
// category as its plain form, so no category comes out twice.
void Load_Categories();
// A conversion's start-up, in place of Load_Categories: the stored categories
// are read when a reader first adds categories, since most conversions never
// need them and one large file can leave hundreds of thousands in the store.
// Until then Category_List holds none of them.
void Defer_Loading_Categories();
// Appends the names not yet in Category_List (compared by Category_Key;
// empty names skipped) and stores each by its shown form with "On", in one
// store write; deferred stored categories are read first. Returns the added,
// in their stored form.
QStringList Add_Categories(const QStringList& names);
// While one lives, Add_Categories adds nothing and returns nothing: a read
// that only counts what its file holds leaves the categories as they were.
class Categories_Held {
public:
    Categories_Held();
    ~Categories_Held();
    Categories_Held(const Categories_Held&) = delete;
    Categories_Held& operator=(const Categories_Held&) = delete;
};
// Deletes a category from the settings store, under its shown name and under
// an escaped name that older versions may have stored it by.
void Delete_Stored_Category(const QString& stored);

// ---- "-reset" ----

inline const QString Maker_Key = QStringLiteral("Software\\Drennix");
// The maker's web address: the About window's link, the terms' header and the
// link in the head of every GPX file written.
inline const QString Maker_Web_Address = QStringLiteral("https://www.drennix.example/quorvin");
// Deletes every value and subkey under HKCU "Software\Drennix" (the registry,
// not an INI file). False when the store file could not be written (the run
// was told why).
bool Delete_All_Settings();

} // namespace qvn
