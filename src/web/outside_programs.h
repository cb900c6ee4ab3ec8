#pragma once

// Handing the list to mapping programs of other makers: Google Earth gets a
// KML file, MapSource and BaseCamp a GPX hand-over file, POI Loader starts
// alone. A program starts only after its hand-over file was written in full,
// with the file as one argument of an argument list (never through a shell).
//
// Where the programs are found: Google Earth Pro on the PATH
// ("google-earth-pro") or in its vendor folder under /opt. MapSource, BaseCamp
// and POI Loader exist only on Windows; they are looked up in the settings
// store under the Garmin application keys ("InstallDir"), which is empty on
// this platform unless a stand-in was stored there, so they give their
// "cannot find" messages.

#include <QString>
#include <QStringList>

namespace qvn {

enum class Outside_Program { Google_Earth, MapSource, BaseCamp, POI_Loader };

// Finds and starts the outside programs. Tests install one of their own that
// records what would start, so nothing starts on the machine running them.
class Program_Starter {
public:
    virtual ~Program_Starter() = default;
    // The program's executable file, or the empty text when it is not installed.
    virtual QString locate(Outside_Program program);
    // Starts program with arguments, without waiting for it. False when it
    // could not be started.
    virtual bool start(const QString& program, const QStringList& arguments);
};

// The starter in use; the system's own unless another was installed.
Program_Starter& programStarter();
// Installs another starter (not owned); nullptr restores the system's own.
void setProgramStarter(Program_Starter* starter);

// Where Google Earth Pro is looked for after the PATH.
inline const QString GoogleEarth_Vendor_Path =
    QStringLiteral("/opt/google/earth/pro/google-earth-pro");

// Tools > Open in GoogleEarth(tm) (index 0, every POI) and the card menu's entry
// (the current POI): writes the KML hand-over file and starts Google Earth
// with it; with an empty list Google Earth starts without a file.
void GoogleEarth_Open(long index);
void Menu_Tools_GoogleEarth_Click();
// Tools > Start MapSource: MapSource without a file.
void Menu_Tools_MapSource_Click();
// Tools > Open in MapSource / Open in BaseCamp: the list as a GPX hand-over file.
void Menu_Tools_MapSource_Edit_Click();
void Menu_Tools_BaseCamp_Edit_Click();
// Tools > Start POILoader.
void Menu_Tools_POILoader_Click();

} // namespace qvn
