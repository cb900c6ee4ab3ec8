#include "mainwindow/recovery_file.h"

#include "document/poi_store.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/save_dispatch.h"
#include "platform/work_folder.h"

#include <QCoreApplication>
#include <QFile>

namespace qvn {

QString Recovery_File() {
    return Recovery_File_For(QCoreApplication::applicationDirPath());
}

QString Recovery_File_For(const QString& programFolder) {
    const QString name = QStringLiteral("/QVN_temp_poi.gpx");
    if (platform::canWriteIn(programFolder)) return programFolder + name;
    // A read-only program folder would fail every auto-save: the user's own
    // data folder keeps the file instead. When even that cannot be made, the
    // program folder stays, and its failure is said when it is written.
    const QString data = platform::userDataFolder();
    return (data.isEmpty() ? programFolder : data) + name;
}

bool Write_Recovery_File(const QString& path) {
    const Writer_Entry* gpx = Find_Batch_Writer(path);
    if (!gpx || !gpx->write || File_Extension(path) != QLatin1String(".GPX")) return false;
    return Run_Writer(*gpx, path, 0, 0);
}

bool Read_Recovery_File(const QString& path) {
    const Reader_Entry* gpx = Find_Reader(path);
    if (!gpx || File_Extension(path) != QLatin1String(".GPX")) return false;
    QString p = path;
    const Read_Outcome outcome = Run_Reader(*gpx, p, 0);
    if (!outcome.read) return false;
    Set_Caption(Plain_Title);
    return outcome.whole();
}

void Delete_Recovery_File(const QString& path) {
    QFile::remove(path);
}

} // namespace qvn
