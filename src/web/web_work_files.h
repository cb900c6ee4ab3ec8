#pragma once

// The work files of the map pages, the geocoding log and the hand-over files
// for outside programs. Each has a name of its own beside Work_File, so no page
// or log overwrites another: the small map's delayed load reads Work_File
// alone, and a log stays as it was written until its viewer has read it.

#include <QByteArray>
#include <QString>

namespace qvn {

// name in the folder of Work_File; empty while Work_File is not set.
QString Web_Work_File(const QString& name);

QString All_POIs_Page_File();      // "QVN_all_pois.html"
QString Street_View_Page_File();   // "QVN_streetview.html"
QString Edit_Map_Page_File();      // "QVN_edit_map.html", the edit window's map
QString Geocoding_Log_File();      // "QVN_geocoding_log.txt"
QString MapSource_Handover_File(); // "QVN_mapsource.gpx"
// Work_File with ".kml" appended.
QString GoogleEarth_Handover_File();
// Work_File with its last four characters replaced by ".gpx" ("QVN.gpx").
QString BaseCamp_Handover_File();

// Writes bytes into path, replacing it only when all of them were written.
// False on any failure (nothing half-written is left).
bool Write_Work_Bytes(const QString& path, const QByteArray& bytes);
// Write_Work_Bytes of text in UTF-8.
bool Write_Work_Text(const QString& path, const QString& text);

// Removes the map pages, the log and the MapSource hand-over (the other
// hand-over files go with Work_File's own siblings at exit).
void Delete_Web_Work_Files();

} // namespace qvn
