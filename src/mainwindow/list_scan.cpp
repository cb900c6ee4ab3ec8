/*
 * Reads the position of every POI into one vector on several threads, each slice writing only its
 * own entries.
 */
#include "mainwindow/list_scan.h"

#include "document/poi_distance.h"
#include "document/poi_store.h"

namespace qvn {

std::vector<Great_Circle_Point> POI_Positions() {
    const std::size_t n = std::size_t(POI_Count());
    std::vector<Great_Circle_Point> out(n);
    Scan_In_Slices(
        n, 8192,
        [&](std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) out[k] = POI_Position(long(k) + 1);
        },
        [](std::size_t) { return true; });
    return out;
}

} // namespace qvn
