#include "web/outside_programs.h"

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "formats/gpx/gpx_writer.h"
#include "formats/gpx/kml_writer.h"
#include "platform/launcher.h"
#include "services/settings_store.h"
#include "services/user_io.h"
#include "web/web_work_files.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace qvn {

namespace {

Program_Starter* g_starter = nullptr;

bool isProgramFile(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo fi(path);
    return fi.isFile() && fi.isExecutable();
}

// The "InstallDir" of a Garmin application in the settings store, when it
// names a program file.
QString garminProgram(const QString& application) {
    QString dir;
    Reg_Read_Value(QStringLiteral("HKLM"),
                   QStringLiteral("SOFTWARE\\Garmin\\Applications\\") + application,
                   QStringLiteral("InstallDir"), QStringLiteral("S"), QString(), dir);
    return isProgramFile(dir) ? dir : QString();
}

void cannotFind(const QString& name) {
    userIo().message(QStringLiteral("QVN cannot find the path to ") + name, QString(),
                     MsgIcon::None);
}

// Writes the list as a GPX hand-over file: the writer's hand-over form.
bool writeGpxHandover(const QString& path) {
    if (path.isEmpty()) return false;
    struct Flag {
        Flag() { GPX_Handover_Flag = 1; }
        ~Flag() { GPX_Handover_Flag = 0; }
    } flag;
    return Write_Within_Memory(path, 0, [&] { return Save_GPX(path, 0); });
}

// A program started without a file.
void startAlone(Outside_Program which, const QString& name) {
    Program_Starter& starter = programStarter();
    const QString program = starter.locate(which);
    if (program.isEmpty()) {
        cannotFind(name);
        return;
    }
    starter.start(program, {});
}

// MapSource or BaseCamp with the list, or alone while the list is empty.
void openWithGpx(Outside_Program which, const QString& name, const QString& handover) {
    Program_Starter& starter = programStarter();
    const QString program = starter.locate(which);
    if (program.isEmpty()) {
        cannotFind(name);
        return;
    }
    if (POI_Count() == 0) {
        starter.start(program, {});
        return;
    }
    if (!writeGpxHandover(handover)) return;
    starter.start(program, {handover});
}

} // namespace

QString Program_Starter::locate(Outside_Program program) {
    switch (program) {
    case Outside_Program::Google_Earth: {
        const QString onPath = platform::findProgram(QStringLiteral("google-earth-pro"));
        if (!onPath.isEmpty()) return onPath;
        return isProgramFile(GoogleEarth_Vendor_Path) ? GoogleEarth_Vendor_Path : QString();
    }
    case Outside_Program::MapSource:
        return garminProgram(QStringLiteral("MapSource"));
    case Outside_Program::BaseCamp:
        return garminProgram(QStringLiteral("BaseCamp"));
    case Outside_Program::POI_Loader:
        return garminProgram(QStringLiteral("POI Loader"));
    }
    return {};
}

bool Program_Starter::start(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

Program_Starter& programStarter() {
    static Program_Starter system;
    return g_starter ? *g_starter : system;
}

void setProgramStarter(Program_Starter* starter) {
    g_starter = starter;
}

void GoogleEarth_Open(long index) {
    Program_Starter& starter = programStarter();
    const QString program = starter.locate(Outside_Program::Google_Earth);
    if (program.isEmpty()) {
        cannotFind(QStringLiteral("Google Earth"));
        return;
    }
    const QString kml = GoogleEarth_Handover_File();
    if (POI_Count() > 0 && !kml.isEmpty()) {
        // A file left from an earlier hand-over must not pass for this one.
        QFile::remove(kml);
        if (!Write_Within_Memory(
                kml, 0, [&] { return Save_KML(kml, 0, index, QStringLiteral("Quorvin")); }))
            return;
        if (QFileInfo::exists(kml)) {
            starter.start(program, {kml});
            return;
        }
    }
    starter.start(program, {});
}

void Menu_Tools_GoogleEarth_Click() {
    GoogleEarth_Open(0);
}

void Menu_Tools_MapSource_Click() {
    startAlone(Outside_Program::MapSource, QStringLiteral("MapSource"));
}

void Menu_Tools_MapSource_Edit_Click() {
    openWithGpx(Outside_Program::MapSource, QStringLiteral("MapSource"), MapSource_Handover_File());
}

void Menu_Tools_BaseCamp_Edit_Click() {
    openWithGpx(Outside_Program::BaseCamp, QStringLiteral("BaseCamp"), BaseCamp_Handover_File());
}

void Menu_Tools_POILoader_Click() {
    startAlone(Outside_Program::POI_Loader, QStringLiteral("POI Loader"));
}

} // namespace qvn
