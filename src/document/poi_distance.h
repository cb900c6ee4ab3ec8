#pragma once

#include <QString>

namespace qvn {

// Sets Distance of every POI 1..POI_Count() from the reference point (capped
// at kDistanceCapKm).
void Compute_Distance(const QString& lon, const QString& lat);

} // namespace qvn
