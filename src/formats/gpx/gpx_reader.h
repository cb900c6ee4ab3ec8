#pragma once

#include <QString>

namespace qvn {

// Reads a GPX document into the POI list: every waypoint becomes a POI, every
// route a Route_Record with its points in Route_Points. Mode 0 replaces the
// list and the routes, any other mode appends. Follows the reader convention:
// a missing or unreadable file is reported and path comes back empty; at the
// end Page_Top is 1 and the cards are refreshed. UTF8_Flag is left as the
// document's declaration says.
//
// When the file ends before its document does (inside an element, or without
// its closing "</gpx>"), or holds more waypoints than the list takes, the POIs
// read stay in the list, the user is told how many were read, and
// Read_Truncated is set to 1 so that the list is not taken as a clean copy of
// the file.
void Read_GPX(QString& path, int mode);

} // namespace qvn
