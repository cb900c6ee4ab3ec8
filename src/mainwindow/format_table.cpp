#include "mainwindow/format_table.h"

#include "formats/binary/gpi_file.h"
#include "formats/binary/jpg_reader.h"
#include "formats/binary/mgln_file.h"
#include "formats/binary/ov2_file.h"
#include "formats/binary/ov2_terms.h"
#include "formats/csv/csv_profiles.h"
#include "formats/csv/csv_reader.h"
#include "formats/csv/csv_writers.h"
#include "formats/gpx/favorites.h"
#include "formats/gpx/gpx_reader.h"
#include "formats/gpx/gpx_writer.h"
#include "formats/gpx/kml_reader.h"
#include "formats/gpx/kml_writer.h"
#include "formats/gpx/loc_reader.h"
#include "mainwindow/autosave.h"
#include "mainwindow/recovery_file.h"
#include "services/settings.h"

namespace qvn {

// Every row of the dispatch tables is declared here, also for the formats
// whose reader or writer is not built in yet: such a row has no function and
// the dispatchers treat its extension as unsupported until it gets one.

void Add_Program_Readers(std::vector<Reader_Entry>& t) {
    t.push_back({QStringLiteral(".GPX"), QStringLiteral("Read_GPX"), Read_GPX, {}});
    t.push_back({QStringLiteral(".JPG"), QStringLiteral("Read_JPG"), Read_JPG, {}});
    t.push_back({QStringLiteral(".CSV"), QStringLiteral("Read_CSV"), Read_CSV, {}});
    t.push_back({QStringLiteral(".OV2"), QStringLiteral("Read_OV2"), Read_OV2, OV2_Terms_Check});
    t.push_back({QStringLiteral("MGLN"), QStringLiteral("Read_MGLN"), Read_MGLN, {}});
    t.push_back({QStringLiteral(".KML"), QStringLiteral("Read_KML"), Read_KML, {}});
    t.push_back({QStringLiteral(".LOC"), QStringLiteral("Read_LOC"), Read_LOC, {}});
    t.push_back({QStringLiteral(".XLS"), QStringLiteral("Read_CSV"), Read_CSV, {}});
    t.push_back({QStringLiteral("XLSX"), QStringLiteral("Read_CSV"), Read_CSV, {}});
}

void Add_Program_Writers(std::vector<Writer_Entry>& t) {
    auto row = [&](const char* ext, QList<int> indexes, const char* name, Writer_Fn fn, bool clears,
                   bool inPlace, bool batch, bool perKey) {
        t.push_back({QString::fromLatin1(ext), std::move(indexes), QString::fromLatin1(name),
                     std::move(fn), clears, inPlace, batch, perKey});
    };
    const Writer_Fn none;
    const Writer_Fn gpx = [](const QString& path, int mode, int) { return Save_GPX(path, mode); };
    const Writer_Fn kml = [](const QString& path, int mode, int) {
        return Save_KML(path, mode, 0, QString());
    };
    const Writer_Fn ov2 = [](const QString& path, int mode, int) { return Save_OV2(path, mode); };
    const Writer_Fn gpi = [](const QString& path, int mode, int) { return Save_GPI(path, mode); };
    // A plain save (mode 0) groups the MGLN file's POIs by category.
    const Writer_Fn mgln = [](const QString& path, int mode, int) {
        return Save_MGLN(path, mode == 0 ? 2 : mode);
    };
    const Writer_Fn mColumn = [](const QString& path, int mode, int index) {
        return Save_MColumn(path, index, mode);
    };
    const Writer_Fn columns4 = [](const QString& path, int mode, int index) {
        return Save_CSV_4Col(path, index, mode);
    };
    const Writer_Fn device = [](const QString& path, int mode, int index) {
        return Save_Device_CSV(path, index, mode);
    };
    // clang-format off
    // An Export by through a writer without "per key" writes the chosen path
    // itself: KML as folders, XLS and XLSX as sheets, MGLN and GPI as groups.
    //   ext     filter     writer             function clears in place batch per key
    row(".GPX", {},        "Save_GPX",        gpx,     true,  true,    true,  true);
    row(".OV2", {},        "Save_OV2",        ov2,     true,  true,    true,  true);
    row(".KML", {},        "Save_KML",        kml,     true,  true,    true,  false);
    row(".CSV", {2, 3, 4}, "Save_MColumn",    mColumn, true,  false,   true,  true);
    row(".CSV", {5},       "Save_CSV_4Col",   columns4, true, false,   false, true);
    row(".CSV", {},        "Save_Device_CSV", device,  true,  false,   false, true);
    row(".XLS", {},        "Save_MColumn",    mColumn, false, false,   true,  false);
    row("XLSX", {},        "Save_MColumn",    mColumn, false, false,   true,  false);
    row("MGLN", {},        "Save_MGLN",       mgln,    false, false,   true,  false);
    row(".GPI", {},        "Save_GPI",        gpi,     false, false,   true,  false);
    // clang-format on
}

void Install_File_Hooks() {
    Set_Recovery_Io({[](const QString& path) { return Write_Recovery_File(path); },
                     [](const QString& path) { return Read_Recovery_File(path); }});
    Set_Favorites_Io({[](QString& path, int mode) { Open_POI_File(path, mode); },
                      [](const QString& path, int mode) {
                          const Writer_Entry* gpx = Find_Batch_Writer(path);
                          return gpx && gpx->write && Run_Writer(*gpx, path, mode, 0);
                      }});
}

void Choose_CSV_Profile(const QString& number) {
    // Also stored as the current profile, so the choice holds for later runs.
    CSV_Profile_Current = number;
    Load_CSV_Profile(number);
}

} // namespace qvn
