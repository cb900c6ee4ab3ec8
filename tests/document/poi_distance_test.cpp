#include <gtest/gtest.h>

#include "document/poi_distance.h"
#include "document/poi_store.h"
#include "services/units.h"

using namespace qvn;

TEST(Distance, EveryPoiFromAReferencePoint) {
    Reset_Document();
    auto add = [](const char* lat, const char* lon) {
        POI_Record r;
        r.Latitude = QString::fromUtf8(lat);
        r.Longitude = QString::fromUtf8(lon);
        r.Distance = -1;
        ASSERT_TRUE(POI_Array.append(r));
    };
    add("48.8566", "2.3522");  // Paris
    add("40.7128", "-74.006"); // New York, about 5837 km from Paris: capped
    add("", "");               // no coordinates: measured from latitude 0, longitude 0
    add("48.8566", "2.3522");  // the reference point itself
    Compute_Distance("2.3522", "48.8566");
    EXPECT_EQ(POI_Array.distance(1), 0.0);
    EXPECT_EQ(POI_Array.distance(2), 5100.0);
    EXPECT_EQ(POI_Array.distance(3), 5100.0);
    EXPECT_EQ(POI_Array.distance(4), 0.0);
    Compute_Distance("1", "1");
    EXPECT_NEAR(POI_Array.distance(3), 157.2, 0.1);
    Compute_Distance("2.35", "48.85");
    EXPECT_NEAR(POI_Array.distance(1), Compute_Distance_AB("2.3522", "48.8566", "2.35", "48.85"),
                1e-12);
    EXPECT_GT(POI_Array.distance(1), 0.5);
    Reset_Document();
}
