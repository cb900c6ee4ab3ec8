/*
 * Builds the paths of the web work files from Work_File: most sit in its folder under fixed names,
 * while the two other hand-over files are made from Work_File's own name. Every path is empty
 * while Work_File is empty. Callers write the files through Write_Work_Bytes or Write_Work_Text
 * and remove the folder's files with Delete_Web_Work_Files.
 */
#include "web/web_work_files.h"

#include "services/system_utils.h"

#include <QFile>
#include <QFileInfo>

namespace qvn {

QString Web_Work_File(const QString& name) {
    if (Work_File.isEmpty()) return {};
    return QFileInfo(Work_File).absolutePath() + QLatin1Char('/') + name;
}

QString All_POIs_Page_File() {
    return Web_Work_File(QStringLiteral("QVN_all_pois.html"));
}

QString Street_View_Page_File() {
    return Web_Work_File(QStringLiteral("QVN_streetview.html"));
}

QString Edit_Map_Page_File() {
    return Web_Work_File(QStringLiteral("QVN_edit_map.html"));
}

QString Geocoding_Log_File() {
    return Web_Work_File(QStringLiteral("QVN_geocoding_log.txt"));
}

QString MapSource_Handover_File() {
    return Web_Work_File(QStringLiteral("QVN_mapsource.gpx"));
}

QString GoogleEarth_Handover_File() {
    return Work_File.isEmpty() ? QString() : Work_File + QStringLiteral(".kml");
}

QString BaseCamp_Handover_File() {
    if (Work_File.size() < 4) return {};
    // Example: a Work_File ending in QVN.tmp gives QVN.gpx in the same folder; the last four
    // characters are dropped whatever they are.
    return Work_File.left(Work_File.size() - 4) + QStringLiteral(".gpx");
}

bool Write_Work_Bytes(const QString& path, const QByteArray& bytes) {
    return Write_File_Whole(path, bytes);
}

bool Write_Work_Text(const QString& path, const QString& text) {
    return Write_Work_Bytes(path, text.toUtf8());
}

void Delete_Web_Work_Files() {
    // Paths that are empty because Work_File is not set are skipped, and a failed remove is
    // ignored.
    for (const QString& path : {All_POIs_Page_File(), Street_View_Page_File(), Edit_Map_Page_File(),
                                Geocoding_Log_File(), MapSource_Handover_File()})
        if (!path.isEmpty()) QFile::remove(path);
}

} // namespace qvn
