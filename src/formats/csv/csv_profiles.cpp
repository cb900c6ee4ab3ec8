/*
 * Loads, stores, renames and resets the two families of CSV column profiles in the settings store,
 * with one set of helpers serving both. A Family value bundles a family's key, counts, default
 * function and the shared tables it fills; mColumn and fourColumn choose which family a public
 * call acts on. Start-up settles the current number, moves an older flat layout into profile 1 and
 * completes the names. Later calls read or write a whole profile's table at once. The tables are
 * filled with defaults when this file's statics are initialized.
 */
#include "formats/csv/csv_profiles.h"

#include "services/settings_store.h"

namespace qvn {

namespace {

const QString kHKCU = QStringLiteral("HKCU");
const QString kText = QStringLiteral("S");
const QString kProfile = QStringLiteral("Profile");

const QString kDefaultTemplate4 =
    QStringLiteral("<Address><br><City><br><State> <Post Code><br>Phone:<Phone><br><br>"
                   "<Description>");

// What tells the two families apart.
struct Family {
    const QString& key;
    int columns;
    int profiles;
    QString (*defaultColumn)(int n);
    QString* table; // entries 1..columns
    QString* names; // entries 0..profiles-1
    // A reference, so helpers that take a const Family& can still set the family's current number.
    QString& current;
};

Family mColumn() {
    return {CSV_Fields_Key,     kCsvColumns,         kCsvProfiles,
            Default_Column,     Column_Table.data(), CSV_Profile_Names.data(),
            CSV_Profile_Current};
}
Family fourColumn() {
    return {CSV4_Fields_Key,       kCsv4Templates,        kCsv4Profiles,
            Default_CSV4_Template, CSV4_Templates.data(), CSV4_Profile_Names.data(),
            CSV4_Profile_Current};
}

bool isProfileNumber(const QString& text, int profiles) {
    bool ok = false;
    const int n = text.toInt(&ok);
    // The round trip through QString::number rejects text that toInt parses but that is not
    // written the plain way: "07" gives 7, and "7" differs from "07".
    return ok && n >= 1 && n <= profiles && QString::number(n) == text;
}

QString colName(int n) {
    return QStringLiteral("Col") + QString::number(n);
}

QString profileKey(const Family& f, const QString& number) {
    return f.key + QStringLiteral("\\CSV Profile ") + number;
}

QString readText(const QString& key, const QString& name, const QString& def) {
    QString v;
    Reg_Read_Value(kHKCU, key, name, kText, def, v);
    return v;
}

void readColumns(const Family& f, const QString& key) {
    for (int n = 1; n <= f.columns; ++n) f.table[n] = readText(key, colName(n), f.defaultColumn(n));
}

// True when the older flat layout left a column value directly under the
// family's key (an INI file keeps deleted values as empty entries).
bool hasFlatColumns(const Family& f) {
    for (int n = 1; n <= f.columns; ++n)
        if (!readText(f.key, colName(n), QString()).isEmpty()) return true;
    return false;
}

void loadProfile(const Family& f, const QString& number) {
    if (!isProfileNumber(number, f.profiles)) return;
    // The batch lives until the function returns, so the write of the current number falls inside
    // it.
    Reg_Batch batch;
    Reg_Write_Value(kHKCU, f.key, kProfile, kText, number);
    readColumns(f, profileKey(f, number));
}

void startUp(const Family& f) {
    const QString stored = readText(f.key, kProfile, QString());
    // A stored number is trusted only when it names a profile of this family; anything else falls
    // back to profile 1, which is then written as current.
    if (isProfileNumber(stored, f.profiles)) {
        f.current = stored;
        readColumns(f, profileKey(f, stored));
    } else {
        f.current = QStringLiteral("1");
        Reg_Write_Value(kHKCU, f.key, kProfile, kText, f.current);
        const QString first = profileKey(f, f.current);
        // Each flat value is copied into profile 1 and then deleted under the family key. The next
        // start-up then finds no flat columns and reads profile 1 from its subkey.
        if (hasFlatColumns(f)) {
            readColumns(f, f.key);
            for (int n = 1; n <= f.columns; ++n) {
                Reg_Write_Value(kHKCU, first, colName(n), kText, f.table[n]);
                Reg_Delete_Value(kHKCU, f.key, colName(n));
            }
        } else {
            readColumns(f, first);
        }
    }
    // A missing or empty name is replaced by the default and written back, so every name entry
    // ends up non-empty. names counts from 0, while profile numbers count from 1.
    for (int i = 1; i <= f.profiles; ++i) {
        QString name = readText(f.key, kProfile + QString::number(i), QString());
        if (name.isEmpty()) {
            name = Default_Profile_Name(i);
            Reg_Write_Value(kHKCU, f.key, kProfile + QString::number(i), kText, name);
        }
        f.names[i - 1] = name;
    }
}

void storeColumns(const Family& f, const QString& number) {
    if (!isProfileNumber(number, f.profiles)) return;
    Reg_Batch batch;
    const QString key = profileKey(f, number);
    for (int n = 1; n <= f.columns; ++n) Reg_Write_Value(kHKCU, key, colName(n), kText, f.table[n]);
}

QString rename(const Family& f, int number, const QString& text) {
    // An out-of-range number writes nothing and returns an empty string.
    if (number < 1 || number > f.profiles) return {};
    // For number 3 and text "Trips", this gives "3- Trips", stored as the value "Profile3".
    const QString name = QString::number(number) + QStringLiteral("- ") + text;
    Reg_Write_Value(kHKCU, f.key, kProfile + QString::number(number), kText, name);
    f.names[number - 1] = name;
    return name;
}

void resetFamily(const Family& f) {
    f.current = QStringLiteral("1");
    // Only the in-memory tables change here; nothing is written to the store.
    for (int n = 1; n <= f.columns; ++n) f.table[n] = f.defaultColumn(n);
    for (int i = 1; i <= f.profiles; ++i) f.names[i - 1] = Default_Profile_Name(i);
}

// The comma expression runs the reset during static initialization. Reset_CSV_Profiles uses the
// variable through (void), which keeps it referenced.
const bool kDefaultsSet = (Reset_CSV_Profiles(), true);

} // namespace

QString Default_Column(int n) {
    switch (n) {
    case 1:
        return QStringLiteral("Longitude");
    case 2:
        return QStringLiteral("Latitude");
    case 3:
        return QStringLiteral("POI Name");
    case 4:
        return QStringLiteral("Address");
    // Columns past 4 start unused; for example, Default_Column(5) gives Column_Not_Used.
    default:
        return Column_Not_Used;
    }
}

QString Default_CSV4_Template(int n) {
    switch (n) {
    case 1:
        return QStringLiteral("<Longitude>");
    case 2:
        return QStringLiteral("<Latitude>");
    case 3:
        return QStringLiteral("<POI Name>");
    case 4:
        return kDefaultTemplate4;
    // Templates past 4 have no default text.
    default:
        return {};
    }
}

QString Default_Profile_Name(int n) {
    return QString::number(n) + QStringLiteral("- User Profile");
}

bool Is_CSV_Profile_Number(const QString& text) {
    return isProfileNumber(text, kCsvProfiles);
}

bool Is_CSV4_Profile_Number(const QString& text) {
    return isProfileNumber(text, kCsv4Profiles);
}

void Load_CSV_Profile(const QString& number) {
    loadProfile(mColumn(), number);
}

void Load_CSV4_Profile(const QString& number) {
    loadProfile(fourColumn(), number);
}

void Store_CSV_Profile_Columns(const QString& number) {
    storeColumns(mColumn(), number);
}

void Store_CSV4_Profile_Templates(const QString& number) {
    storeColumns(fourColumn(), number);
}

QString Rename_CSV_Profile(int number, const QString& text) {
    return rename(mColumn(), number, text);
}

QString Rename_CSV4_Profile(int number, const QString& text) {
    return rename(fourColumn(), number, text);
}

void Load_CSV_Profiles() {
    Reg_Batch batch;
    startUp(mColumn());
    startUp(fourColumn());
}

void Reset_CSV_Profiles() {
    (void)kDefaultsSet;
    resetFamily(mColumn());
    resetFamily(fourColumn());
    // resetFamily fills only entries 1..72, so the entry after them is cleared here.
    Column_Table[kCsvColumns + 1].clear();
}

} // namespace qvn
