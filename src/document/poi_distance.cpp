#include "document/poi_distance.h"

#include "document/poi_store.h"
#include "services/units.h"

namespace qvn {

void Compute_Distance(const QString& lon, const QString& lat) {
    const double lonB = radians(leading_number(lon));
    const double latB = radians(leading_number(lat));
    const long n = POI_Count();
    for (long i = 1; i <= n; ++i) {
        const double latA = radians(leading_number(POI_Array.field(i, PoiField::Latitude)));
        const double lonA = radians(leading_number(POI_Array.field(i, PoiField::Longitude)));
        const double d = Great_Circle_Km(latA, lonA, latB, lonB);
        POI_Array.setDistance(i, d > kDistanceCapKm ? kDistanceCapKm : d);
    }
}

} // namespace qvn
