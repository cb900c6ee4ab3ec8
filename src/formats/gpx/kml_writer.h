#pragma once

// The KML writer: the whole list, one POI, or the list grouped into one folder
// per export key, always into one UTF-8 file of one fixed layout that the KML
// reader reads back. What KML does not carry (time, links, categories, symbol,
// alerts) is not written; comment and contact fields travel in the description.

#include <QString>

namespace qvn {

// The namespace written on the root element: KML 2.2 as Google Earth
// introduced it, on its own host (the form Google Earth and its readers know
// best), not the later OGC one.
inline const QString Kml_Namespace = QStringLiteral("http://earth.google.com/kml/2.2");

// Writes POIs to path. exportMode 0 writes a plain list, 1 to 5 one folder per
// cleaned export key (export_by_field.h). poiIndex 0 writes every POI, any
// other value that POI alone. An empty documentName names the document after
// the file. Elevations are written in metres. The file is written through a
// temporary file beside it and replaces the old one only when complete.
// Returns true when everything was written; on failure the shared
// save-failure message has been shown. An empty list is refused with the
// empty-list message and writes no file; a poiIndex of no POI writes nothing
// and is no failure.
bool Save_KML(const QString& path, int exportMode, long poiIndex, const QString& documentName);

} // namespace qvn
