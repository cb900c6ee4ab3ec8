#pragma once

#include "services/units.h"

#include <QString>

namespace qvn {

// The position of POI i in radians; a coordinate that is empty or no number
// counts as 0.
Great_Circle_Point POI_Position(long i);

// Sets Distance of every POI 1..POI_Count() from the reference point (capped
// at kDistanceCapKm).
void Compute_Distance(const QString& lon, const QString& lat);

} // namespace qvn
