/*
 * Sets each POI's distance as the great-circle kilometres from a reference point, reading latitude
 * and longitude text as leading numbers in radians, the same way POI_Position reads a POI's own
 * coordinates.
 */
#include "document/poi_distance.h"

#include "document/poi_store.h"

namespace qvn {

Great_Circle_Point POI_Position(long i) {
    return Great_Circle_At(radians(leading_number(POI_Array.field(i, PoiField::Latitude))),
                           radians(leading_number(POI_Array.field(i, PoiField::Longitude))));
}

void Compute_Distance(const QString& lon, const QString& lat) {
    // The arguments come longitude first, but Great_Circle_At takes latitude first, as in
    // POI_Position.
    const Great_Circle_Point ref =
        Great_Circle_At(radians(leading_number(lat)), radians(leading_number(lon)));
    const long n = POI_Count();
    for (long i = 1; i <= n; ++i) {
        const double d = Great_Circle_Km(POI_Position(i), ref);
        // Any distance beyond kDistanceCapKm is stored as the cap itself.
        POI_Array.setDistance(i, d > kDistanceCapKm ? kDistanceCapKm : d);
    }
}

} // namespace qvn
