#pragma once

#include <QString>

namespace qvn {

// The message for a picture without a GPS position.
QString Not_Geocoded_Text(const QString& fileName);

// Turns one geotagged photograph into one POI: its GPS position, named after
// the file (without folder and extension), linked to the picture, with the
// symbol "Scenic Area" and the position as read in PostCode. mode 0 replaces
// the list, any other value appends. A picture without a GPS latitude and
// longitude (or no EXIF JPEG at all) says so and adds nothing, as does one
// whose references are not N or S and E or W, or whose latitude lies beyond
// 90 or longitude beyond 180 degrees: it has no known position. path comes
// back empty when nothing was read.
void Read_JPG(QString& path, int mode);

} // namespace qvn
