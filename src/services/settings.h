#pragma once

// The stored settings: one global per setting, read once at start-up from the
// settings store and written back by the Preferences window when the user
// changes one. Each global starts at its default, so code that runs before (or
// without) loading sees the defaults.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace qvn {

inline const QString Settings_Key = QStringLiteral("Software\\Drennix\\Quorvin");
inline const QString Config_Key = QStringLiteral("Software\\Drennix\\Quorvin\\Config");
inline const QString Categories_Key = QStringLiteral("Software\\Drennix\\Quorvin\\Categories");

inline QString Display_Units = QStringLiteral("Metric");         // "Units"
inline QString Read_Units = QStringLiteral("Metric");            // "Units_rd"
inline QString Write_Units = QStringLiteral("Metric");           // "Units_wr"
inline QString Remove_Dup_Comment = QStringLiteral("0");         // "Remove_cmt"
inline QString Remove_Empty_Comment = QStringLiteral("0");       // "Remove_empty_cmt"
inline QString No_Phone_Extract = QStringLiteral("1");           // "Disable_Phone_Extract"
inline QString No_StateZip_Extract = QStringLiteral("1");        // "Disable_StateZip_Extract"
inline QString CSV_Header_Flag = QStringLiteral("0");            // "Remove_CSV_Col_Header"
inline QString Geo_Field_Prefix = QStringLiteral("*");           // "Geo_Char"
inline QString Geonames_User = QStringLiteral("MBJ_jsfd");       // "Geoname_Login"
inline QString Geocoder_Level = QStringLiteral("Street Number"); // "Geo_Lvl"
inline QString Text_Encoding = QStringLiteral("UTF-8");          // "Encoding"
inline QString Refresh_Delay = QStringLiteral(" 2");             // "MapsDelay"
inline QString Default_Map_Type = QStringLiteral("Normal");      // "Map_Type"
inline QString CSV_Line_Break = QStringLiteral("LF (HEX 0A)");   // "CSV_CRLF"
inline QString GPX_Line_Break = QStringLiteral("LF (HEX 0A)");   // "GPX_CRLF"
inline QString GPX_Time_Option = QStringLiteral("File and POI"); // "GPX_Timestamp"
inline QString Custom_Symbol_Folder;                             // "SymbolPath"
inline QString Startup_Folder;                                   // "StartupPath"
inline QString GPI_Icons_Folder;                                 // "GPI_Icons_Path"
inline QString GPI_Alt_Icon_Format = QStringLiteral("0");        // "GPI_Fmt_Icon"
inline std::int16_t Emulate_POI_Loader = 1;                      // "Emu_POI_Loader"
inline bool Internet_Disabled = false;                           // "Internet"
inline std::int16_t Default_Zoom = 13;                           // "ZoomLevel"

// Web settings of our own (no Windows counterpart): how long any web wait may
// last before it gives up, where the map pages load the map JavaScript API
// from, and the key they pass to it. The key is never written to a log.
inline int Web_Timeout_Seconds = 30;                             // "Web_Timeout"
inline QString Map_API_Address = QStringLiteral("https://maps.googleapis.com/maps/api/js"); // "Map_API_URL"
inline QString Map_API_Key;                                      // "Map_API_Key"

// The main window's category list (Category_List): built-in and stored
// categories, in order. Readers append the new categories they meet.
inline QStringList Category_List;

// The choice of the main window's Units box: 0 metric, 1 imperial.
inline int Units_Index() {
    return Display_Units == QLatin1String("Imperial/US") ? 1 : 0;
}
// Unit system flags for readers and writers: 1 imperial, 0 metric.
inline int Read_Units_Flag() {
    return Read_Units == QLatin1String("Imperial/US") ? 1 : 0;
}
inline int Write_Units_Flag() {
    return Write_Units == QLatin1String("Imperial/US") ? 1 : 0;
}

} // namespace qvn
