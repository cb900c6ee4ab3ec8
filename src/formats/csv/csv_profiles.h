#pragma once

// The two families of CSV column profiles. An M-Column profile names the POI
// field of each of 72 columns; it lays out the M-Column files read and
// written. A 4-Column profile holds four text templates, one per output
// column of the 4-Column writer. Twenty M-Column and ten 4-Column profiles
// are kept in the settings store; the current one of each family is loaded
// into the tables below, which the readers, writers and profile windows share.
//
// Stored form, under Settings_Key: "CSV_Fields" holds "Profile" (the current
// number) and "Profile1".."Profile20" (the names); its subkeys
// "CSV Profile 1".."CSV Profile 20" hold "Col1".."Col72". "CSV_4Fields" is the
// same for the 4-Column family with "Col1".."Col4". An older layout kept one
// unnamed profile as "Col" values directly under "CSV_Fields" (and
// "CSV_4Fields"); the start-up load moves it into profile 1.

#include <QString>
#include <QStringList>

#include <array>

namespace qvn {

constexpr int kCsvColumns = 72;
constexpr int kCsv4Templates = 4;
constexpr int kCsvProfiles = 20;
constexpr int kCsv4Profiles = 10;

// Entry n (1..72) is the field name of column n of the current M-Column
// profile; entry 73 is never set and stays empty, entry 0 is not used.
inline std::array<QString, kCsvColumns + 2> Column_Table;
// Entry n (1..4) is the template of output column n of the current 4-Column profile.
inline std::array<QString, kCsv4Templates + 1> CSV4_Templates;
// The current profile numbers, "1".."20" and "1".."10".
inline QString CSV_Profile_Current;
inline QString CSV4_Profile_Current;
// Entry k holds the name of profile k + 1.
inline std::array<QString, kCsvProfiles> CSV_Profile_Names;
inline std::array<QString, kCsv4Profiles> CSV4_Profile_Names;

inline const QString CSV_Fields_Key = QStringLiteral("Software\\Drennix\\Quorvin\\CSV_Fields");
inline const QString CSV4_Fields_Key = QStringLiteral("Software\\Drennix\\Quorvin\\CSV_4Fields");

// The name of a column that carries no field.
inline const QString Column_Not_Used = QStringLiteral("(not used)");

// The defaults of a column and of a template (n from 1), and the default name
// of profile n ("1- User Profile").
QString Default_Column(int n);
QString Default_CSV4_Template(int n);
QString Default_Profile_Name(int n);

// Profile numbers are the texts "1".."20" ("1".."10" for the 4-Column
// family), written in decimal without blanks or leading zeros; nothing else
// names a profile.
bool Is_CSV_Profile_Number(const QString& text);
bool Is_CSV4_Profile_Number(const QString& text);

// Loads M-Column profile number into Column_Table and stores number as the
// current profile ("Profile"). Anything that is not a profile number does
// nothing. CSV_Profile_Current is left alone: callers set it first.
void Load_CSV_Profile(const QString& number);
// The same for the 4-Column family and CSV4_Templates.
void Load_CSV4_Profile(const QString& number);

// Writes the whole table of the current family (Column_Table 1..72, or
// CSV4_Templates 1..4) as the columns of profile number, in one batch.
void Store_CSV_Profile_Columns(const QString& number);
void Store_CSV4_Profile_Templates(const QString& number);

// Renames profile number (from 1) to number, "- " and text, stores that name
// at once and returns it.
QString Rename_CSV_Profile(int number, const QString& text);
QString Rename_CSV4_Profile(int number, const QString& text);

// Start-up: makes the stored current profile of each family current (profile
// 1 when none is stored, or when what is stored is no profile number), moves
// an older flat layout into profile 1, and completes the profile names, with
// every store write in one batch. A missing current number never replaces a
// profile 1 that is already stored.
void Load_CSV_Profiles();

// Puts the tables back to the defaults of a fresh store (profile 1 current).
void Reset_CSV_Profiles();

} // namespace qvn
