#pragma once

#include <QString>

namespace qvn {

// Reads the waypoints of a geocaching LOC file into the POI list: the cache
// identifier goes to Address, the cache name to Name, the coordinates to
// Latitude and Longitude, the type to Symbol and the cache page to Link. mode
// 0 replaces the list, any other value appends to it. path comes back empty
// when nothing was read (missing or unreadable file). Every waypoint gives
// one POI, however the file is split into lines. A file that ends inside an
// element keeps the POIs read, says so, and sets Read_Truncated.
void Read_LOC(QString& path, int mode);

} // namespace qvn
