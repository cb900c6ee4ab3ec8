#pragma once

// The settings store: the only way the program reads and writes persistent
// values. Functions are named after the registry calls they stand for; each
// addresses a value by a root name ("HKCU", "HKLM", ... or the path of an INI
// file), a key path ("Software\Drennix\Quorvin\Config") and a value name.
//
// Two back ends answer. "HKCU" is the per-user store file of this program
// (registry semantics: keys, typed values, names matched without regard to
// case), or, while INI_Mode is above 0, the private-profile file "QVN.ini"
// beside the program. The machine-wide roots (HKLM, HKU, HKCC, HKDD, HKCR) are
// not available on this platform: they read as empty, so every read of them
// gives the caller's default, and they cannot be written.
//
// Several copies of the program (a window and a conversion run, say) share
// these files: there is no copy of a file kept in a process. Every read sees
// the file as it is now, and every change reads the current file and writes it
// back while holding a lock file beside it (services/settings_file.h).
//
// Value names are escaped before they reach either back end ("=", "[", "]",
// line breaks and control characters become "%" escapes), so a name taken from
// a file can never create or shadow another setting. Names come back from the
// enumerations in that escaped form; Reg_Unescape_Name gives the original.

#include <QString>
#include <QVariant>

#include <cstdint>
#include <utility>
#include <vector>

namespace qvn {

using Reg_Status = std::int32_t;

// Above 0 while the settings live in "QVN.ini" beside the program.
inline int INI_Mode = 0;

// Status codes, as the registry numbers them.
constexpr Reg_Status Reg_OK = 0;
constexpr Reg_Status Reg_Not_Found = 2;
constexpr Reg_Status Reg_Access_Denied = 5;
constexpr Reg_Status Reg_More_Data = 234;
constexpr Reg_Status Reg_IO_Failed = 1016;  // the store file could not be written
constexpr Reg_Status Reg_Failed = 99;       // unusable root, or an operation that stopped early
constexpr Reg_Status Reg_Not_Supported = 1; // key operations on an INI file

// Root handles. An INI file root gives Reg_Handle_INI, an unusable root 0.
constexpr std::uint32_t Reg_Handle_HKCR = 0x80000000u;
constexpr std::uint32_t Reg_Handle_HKCU = 0x80000001u;
constexpr std::uint32_t Reg_Handle_HKLM = 0x80000002u;
constexpr std::uint32_t Reg_Handle_HKU = 0x80000003u;
constexpr std::uint32_t Reg_Handle_HKCC = 0x80000005u;
constexpr std::uint32_t Reg_Handle_HKDD = 0x80000006u;
constexpr std::uint32_t Reg_Handle_INI = 1;

// Resolves a root name (any letter case). For "HKCU" in INI mode, and for any
// other text naming an existing file, root is set to the INI file's full path
// and the result is Reg_Handle_INI; "QVN.ini" is created (one empty line) when
// it is missing.
std::uint32_t Reg_Root_Handle(QString& root);

// Reads a value. type is "S" (text), "B" (Boolean) or "D" (32-bit number), in
// any letter case. result starts as defaultValue and keeps it when the value
// cannot be read. Status 0, 2 when the key or value is missing (INI files give
// 0 and the default), 99 for an unusable root. INI reads give at most 254
// characters; types other than "S" read from an INI file give the default.
Reg_Status Reg_Read_Value(const QString& root, const QString& keyPath, const QString& valueName,
                          const QString& type, const QVariant& defaultValue, QVariant& result);
Reg_Status Reg_Read_Value(const QString& root, const QString& keyPath, const QString& valueName,
                          const QString& type, const QString& defaultValue, QString& result);

// Writes a value, creating the key path. "S" stores the text of value, "B" its
// Boolean, "D" its 16-bit whole number (the low half of the 32 bits); other
// letters store nothing. INI files take "S" only (others give 99).
Reg_Status Reg_Write_Value(const QString& root, const QString& keyPath, const QString& valueName,
                           const QString& type, const QVariant& value);

// Writes text values ("S") of one key, each pair a value name and its text,
// as one change: what Reg_Write_Value does for each in turn, with the root
// and the key found once (for the many categories one file can bring).
Reg_Status Reg_Write_Texts(const QString& root, const QString& keyPath,
                           const std::vector<std::pair<QString, QString>>& values);

// Deletes a value; a missing one counts as success. In an INI file the entry
// stays with an empty text ("name=").
Reg_Status Reg_Delete_Value(const QString& root, const QString& keyPath, const QString& valueName);

// Deletes the subkey subkeyName of keyPath, which must have no subkeys of its
// own (5 otherwise); a missing one counts as success. Not available on INI
// files (Reg_Not_Supported).
Reg_Status Reg_Delete_Key(const QString& root, const QString& keyPath, const QString& subkeyName);

// Appends the subkey names of keyPath to list, each followed by a NUL, then
// one more NUL (two NULs for a key without subkeys). A missing key gives 2 and
// leaves list alone. INI files have no subkeys: nothing listed, Reg_Not_Supported.
Reg_Status Reg_Enum_Keys(const QString& root, const QString& keyPath, QString& list);

// Appends one entry per value of keyPath to list: name, "=", the value as text
// (numbers in decimal), and a NUL; then one more NUL. A missing key gives 2
// and leaves list alone. For an INI file the section's entries are listed the
// same way and the status is the number of characters listed before the
// closing NUL.
Reg_Status Reg_Enum_Values(const QString& root, const QString& keyPath, QString& list);

// Empties keyPath: every value and every subkey beneath it goes; the key
// itself stays. Acts on the per-user store only ("HKCU" outside INI mode).
Reg_Status Reg_Delete_Tree(const QString& root, const QString& keyPath);

// The name under which valueName is kept, and back.
QString Reg_Escape_Name(const QString& valueName);
QString Reg_Unescape_Name(const QString& storedName);

// Groups changes: while a batch is open, writes are kept in memory (and read
// back from there) and the store file (or INI file) is written once when the
// outermost batch closes, with the changes applied to the file as it is then.
class Reg_Batch {
public:
    Reg_Batch();
    ~Reg_Batch();
    Reg_Batch(const Reg_Batch&) = delete;
    Reg_Batch& operator=(const Reg_Batch&) = delete;
    // Closes the batch early; Reg_OK when everything was written. Memory that
    // runs out while writing drops the changes not yet written and throws
    // std::bad_alloc; the destructor instead ends with the message of a
    // write that memory ended (Write_Out_Of_Memory_Text).
    Reg_Status close();

private:
    bool open_ = true;
};

// "QVN.ini" in the program folder. The folder is the program's own unless
// Set_INI_Folder chose another (tests, portable installs).
QString INI_File_Path();
void Set_INI_Folder(const QString& folder);

// Start-up's INI test: sets INI_Mode to 1 when "QVN.ini" exists. True then.
bool Switch_To_INI_If_Present();

// Forgets what this process remembers of the store files and drops an open
// batch (for example after the environment changed).
void Reg_Reload_Store();

// A change that cannot be written (a full disk, a limit on file sizes, a file
// that cannot be read) leaves the file as it was and fails with
// Reg_IO_Failed. The first such change of a run is also said, through
// userIo(), in these words: the file and the system's reason. The ones after
// it are not said again until Reg_Reload_Store.
QString Settings_Not_Written_Text(const QString& path, const QString& why);

} // namespace qvn
