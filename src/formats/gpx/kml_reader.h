#pragma once

#include <QString>

namespace qvn {

// Reads the Placemarks of a KML file into the POI list: name (a speed after
// "@"), address, description and the first point's coordinates; a phone
// number found in the address, description or snippet goes to Phone. mode 0
// replaces the list, any other value appends to it. path comes back empty when
// nothing was read (missing or unreadable file). A file that ends inside an
// element keeps the POIs read, says so, and sets Read_Truncated.
void Read_KML(QString& path, int mode);

} // namespace qvn
