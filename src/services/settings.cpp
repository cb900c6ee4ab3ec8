#include "services/settings.h"

#include "services/transcoder.h"
#include "services/units.h"

#include "services/file_history.h"
#include "services/hash_tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace qvn {

// The globals start empty here and take their defaults from the table below
// (see kDefaultsApplied), so each default is written down exactly once.
QString Display_Units;
QString Read_Units;
QString Write_Units;
QString Remove_Dup_Comment;
QString Remove_Empty_Comment;
QString No_Phone_Extract;
QString No_StateZip_Extract;
QString CSV_Header_Flag;
QString Geo_Field_Prefix;
QString Geonames_User;
QString Geocoder_Level;
QString Text_Encoding;
QString Refresh_Delay;
QString Default_Map_Type;
QString CSV_Line_Break;
QString GPX_Line_Break;
QString GPX_Time_Option;
QString Custom_Symbol_Folder;
QString Startup_Folder;
QString GPI_Icons_Folder;
QString GPI_Alt_Icon_Format;
std::int16_t Emulate_POI_Loader = 0;
bool Internet_Disabled = false;
std::int16_t Default_Zoom = 0;
QString Geocoding_Address;
QString Reverse_Geocoding_Address;
QString Directions_Address;

namespace {

// The whole number of a text, halves to the even neighbour; nothing when it
// does not fit 16 bits (the global then keeps its value).
std::optional<std::int16_t> wholeNumber(const QString& text) {
    const double r = std::nearbyint(leading_number(text));
    if (!(r >= -32768.0 && r <= 32767.0)) return std::nullopt;
    return std::int16_t(r);
}

Stored_Setting textSetting(const char* name, const char* def, QString* global,
                           QString (*atLoad)(const QString&, const QString&) = nullptr) {
    Stored_Setting s;
    s.valueName = QString::fromLatin1(name);
    s.defaultText = QString::fromLatin1(def);
    s.atLoad = atLoad;
    s.assign = [global](const QString& t) { *global = t; };
    s.text = [global] { return *global; };
    return s;
}

Stored_Setting numberSetting(const char* name, const char* def, std::int16_t* global) {
    Stored_Setting s;
    s.valueName = QString::fromLatin1(name);
    s.defaultText = QString::fromLatin1(def);
    s.assign = [global](const QString& t) {
        if (const auto n = wholeNumber(t)) *global = *n;
    };
    s.text = [global] { return QString::number(*global); };
    return s;
}

QString olderUnits(const QString& stored, const QString&) {
    return stored == QLatin1String("Imperial") ? QStringLiteral("Imperial/US") : stored;
}
QString emptyIsDefault(const QString& stored, const QString& def) {
    return stored.isEmpty() ? def : stored;
}
QString olderMapType(const QString& stored, const QString&) {
    return stored == QLatin1String(" Normal") ? QStringLiteral("Normal") : stored;
}

std::vector<Stored_Setting> buildTable() {
    std::vector<Stored_Setting> t;
    Stored_Setting zoom = numberSetting("ZoomLevel", "13", &Default_Zoom);
    zoom.readEarly = true;
    t.push_back(zoom);
    t.push_back(textSetting("Units", "Metric", &Display_Units, olderUnits));
    t.push_back(textSetting("Units_rd", "Metric", &Read_Units));
    t.push_back(textSetting("Units_wr", "Metric", &Write_Units));
    t.push_back(textSetting("Remove_cmt", "0", &Remove_Dup_Comment));
    t.push_back(textSetting("Remove_empty_cmt", "0", &Remove_Empty_Comment));
    t.push_back(textSetting("Disable_Phone_Extract", "1", &No_Phone_Extract));
    t.push_back(textSetting("Disable_StateZip_Extract", "1", &No_StateZip_Extract));
    t.push_back(textSetting("Remove_CSV_Col_Header", "0", &CSV_Header_Flag));
    t.push_back(textSetting("Geo_Char", "*", &Geo_Field_Prefix));
    // The shared user name of the reverse-geocoding service; users may register their own.
    t.push_back(textSetting("Geoname_Login", "MBJ_jsfd", &Geonames_User, emptyIsDefault));
    t.push_back(textSetting("Geo_Lvl", "Street Number", &Geocoder_Level));
    t.push_back(textSetting("Encoding", "UTF-8", &Text_Encoding));
    t.push_back(textSetting("MapsDelay", " 2", &Refresh_Delay));
    t.push_back(textSetting("Map_Type", "Normal", &Default_Map_Type, olderMapType));
    t.push_back(textSetting("CSV_CRLF", "LF (HEX 0A)", &CSV_Line_Break));
    t.push_back(textSetting("GPX_CRLF", "LF (HEX 0A)", &GPX_Line_Break));
    t.push_back(textSetting("GPX_Timestamp", "File and POI", &GPX_Time_Option));
    t.push_back(textSetting("SymbolPath", "", &Custom_Symbol_Folder));
    t.push_back(textSetting("StartupPath", "", &Startup_Folder));
    t.push_back(textSetting("GPI_Icons_Path", "", &GPI_Icons_Folder));
    t.push_back(textSetting("GPI_Fmt_Icon", "0", &GPI_Alt_Icon_Format));
    t.push_back(numberSetting("Emu_POI_Loader", "1", &Emulate_POI_Loader));
    t.push_back(textSetting("Geocoding_URL", "https://maps.googleapis.com/maps/api/geocode/xml",
                            &Geocoding_Address, emptyIsDefault));
    t.push_back(textSetting("Reverse_Geocoding_URL",
                            "https://secure.geonames.org/findNearbyPostalCodes",
                            &Reverse_Geocoding_Address, emptyIsDefault));
    t.push_back(textSetting("Directions_URL", "https://maps.google.com", &Directions_Address,
                            emptyIsDefault));
    Stored_Setting internet;
    internet.valueName = QStringLiteral("Internet");
    internet.defaultText = QStringLiteral("Enabled");
    // Only the exact text "Disabled" turns Internet use off.
    internet.assign = [](const QString& t) { Internet_Disabled = t == QLatin1String("Disabled"); };
    internet.text = [] {
        return Internet_Disabled ? QStringLiteral("Disabled") : QStringLiteral("Enabled");
    };
    t.push_back(internet);
    return t;
}

void loadOne(const Stored_Setting& s) {
    QString stored;
    Reg_Read_Value(QStringLiteral("HKCU"), Config_Key, s.valueName, QStringLiteral("S"),
                   s.defaultText, stored);
    if (s.atLoad) stored = s.atLoad(stored, s.defaultText);
    s.assign(stored);
}

const QString kHKCU = QStringLiteral("HKCU");
const QString kText = QStringLiteral("S");

} // namespace

const std::vector<Stored_Setting>& Stored_Settings() {
    static const std::vector<Stored_Setting> table = buildTable();
    return table;
}

const Stored_Setting* Find_Setting(const QString& valueName) {
    for (const Stored_Setting& s : Stored_Settings())
        if (s.valueName.compare(valueName, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

void Reset_Settings_To_Defaults() {
    for (const Stored_Setting& s : Stored_Settings()) s.assign(s.defaultText);
}

namespace {
const bool kDefaultsApplied = (Reset_Settings_To_Defaults(), true);
}

void Load_Zoom_Level() {
    for (const Stored_Setting& s : Stored_Settings())
        if (s.readEarly) loadOne(s);
}

void Load_Config_Settings() {
    for (const Stored_Setting& s : Stored_Settings()) {
        if (s.readEarly) continue;
        loadOne(s);
        if (s.valueName == QLatin1String("StartupPath") && !Startup_Folder.isEmpty())
            Last_Folder = Startup_Folder;
    }
}

Reg_Status Change_Setting(const QString& valueName, const QString& text) {
    const Stored_Setting* s = Find_Setting(valueName);
    if (!s) return Reg_Failed;
    s->assign(text);
    return Reg_Write_Value(kHKCU, Config_Key, s->valueName, kText, text);
}

QString Read_Config(const QString& valueName, const QString& defaultText) {
    QString value;
    Reg_Read_Value(kHKCU, Config_Key, valueName, kText, defaultText, value);
    return value;
}

Reg_Status Write_Config(const QString& valueName, const QString& text) {
    return Reg_Write_Value(kHKCU, Config_Key, valueName, kText, text);
}

Version_Check Check_Stored_Version(const QString& plainTitle) {
    const QString stored = Read_Config(QStringLiteral("Version"));
    if (stored == plainTitle) return Version_Check::Same;
    if (!stored.isEmpty() && stored.size() >= 2 && plainTitle.size() >= 2 &&
        stored.chopped(2) == plainTitle.chopped(2)) {
        Write_Config(QStringLiteral("Version"), plainTitle);
        return Version_Check::Minor_Update;
    }
    return Version_Check::Show_Terms;
}

// ---- Window positions ----

Window_Place Place_Window(const QString& window, int screenWidth, int screenHeight, int windowWidth,
                          int windowHeight) {
    Window_Place place;
    bool ok = false;
    const double top =
        Read_Config(window + QStringLiteral("_Top"), QStringLiteral("-1")).trimmed().toDouble(&ok);
    if (!ok || top == -1.0 || !std::isfinite(top)) {
        place.centred = true;
        place.top = (screenHeight - windowHeight) / 2;
        place.left = (screenWidth - windowWidth) / 2;
        return place;
    }
    place.top = int(std::lround(std::clamp(top, -1e9, 1e9)));
    const double left =
        Read_Config(window + QStringLiteral("_Left"), QStringLiteral("0")).trimmed().toDouble(&ok);
    place.left = ok && std::isfinite(left) ? int(std::lround(std::clamp(left, -1e9, 1e9))) : 0;
    return place;
}

QString Position_Text(int twips) {
    return twips < 0 ? QString::number(twips) : QLatin1Char(' ') + QString::number(twips);
}

void Store_Window_Position(const QString& window, int top, int left) {
    Reg_Batch batch;
    Write_Config(window + QStringLiteral("_Top"), Position_Text(top));
    Write_Config(window + QStringLiteral("_Left"), Position_Text(left));
}

void Forget_Window_Positions() {
    Reg_Batch batch;
    for (const QString& w : Window_Position_Names) {
        if (w == QLatin1String("Win_ReplaceField")) continue; // its pair stays
        Reg_Delete_Value(kHKCU, Config_Key, w + QStringLiteral("_Top"));
        Reg_Delete_Value(kHKCU, Config_Key, w + QStringLiteral("_Left"));
    }
}

// ---- Recent files ----

void Load_Recent_Files() {
    for (int i = 0; i < kMaxRecentFiles; ++i)
        Reg_Read_Value(kHKCU, Settings_Key, QStringLiteral("File%1").arg(i), kText, QString(),
                       Recent_Files[size_t(i)]);
}

void Store_Recent_Files() {
    Reg_Batch batch;
    for (int i = 0; i < kMaxRecentFiles; ++i)
        if (!Recent_Files[size_t(i)].isEmpty())
            Reg_Write_Value(kHKCU, Settings_Key, QStringLiteral("File%1").arg(i), kText,
                            Recent_Files[size_t(i)]);
}

// ---- Categories ----

QString Category_Shown(const QString& stored) {
    return filter(stored, 5);
}

QString Category_Stored(const QString& shown) {
    return filter(shown, 3);
}

QString Category_Key(const QString& name) {
    return Category_Stored(Category_Shown(name));
}

namespace {
bool g_categoriesDeferred = false;
}

void Defer_Loading_Categories() {
    g_categoriesDeferred = true;
}

void Load_Categories() {
    g_categoriesDeferred = false;
    QString list;
    Reg_Enum_Values(kHKCU, Categories_Key, list);
    Hash_Set<QString> known(Category_List.cbegin(), Category_List.cend());
    for (const QStringView entry : QStringView(list).tokenize(QChar(0), Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // An INI file cannot delete an entry, only empty it: an empty entry is
        // a deleted category and must not come back.
        if (INI_Mode > 0 && (eq < 0 || eq == entry.size() - 1)) continue;
        const QString name =
            Category_Key(Reg_Unescape_Name((eq < 0 ? entry : entry.left(eq)).toString()));
        if (name.isEmpty() || !known.insert(name).second) continue;
        Category_List.append(name);
    }
}

namespace {
int g_categoriesHeld = 0;
} // namespace

Categories_Held::Categories_Held() {
    ++g_categoriesHeld;
}

Categories_Held::~Categories_Held() {
    --g_categoriesHeld;
}

QStringList Add_Categories(const QStringList& names) {
    if (g_categoriesHeld > 0) return {};
    // Which of the names are new is known only against the stored ones.
    if (g_categoriesDeferred) Load_Categories();
    QStringList added;
    // A file can bring hundreds of thousands of categories: they are looked
    // up by hash and stored as one change.
    Hash_Set<QString> known(Category_List.cbegin(), Category_List.cend());
    std::vector<std::pair<QString, QString>> stored;
    const QString on = QStringLiteral("On");
    for (const QString& given : names) {
        if (given.isEmpty()) continue;
        const QString name = Category_Key(given);
        if (name.isEmpty() || !known.insert(name).second) continue;
        Category_List.append(name);
        added.append(name);
        stored.emplace_back(Category_Shown(name), on);
    }
    if (!stored.empty()) Reg_Write_Texts(kHKCU, Categories_Key, stored);
    return added;
}

void Delete_Stored_Category(const QString& stored) {
    Reg_Batch batch;
    const QString shown = Category_Shown(stored);
    Reg_Delete_Value(kHKCU, Categories_Key, shown);
    if (stored != shown) Reg_Delete_Value(kHKCU, Categories_Key, stored);
}

// ---- "-reset" ----

bool Delete_All_Settings() {
    return Reg_Delete_Tree(kHKCU, Maker_Key) == Reg_OK;
}

} // namespace qvn
