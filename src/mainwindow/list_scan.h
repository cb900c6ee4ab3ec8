#pragma once

// Walks over the whole POI list for the list tools (search, duplicates, route
// filter): the list cut into slices that several threads work on while the
// calling thread takes the finished slices in list order, where it may show
// progress, let events run and stop early.

#include "formats/gpx/ordered_parts.h"
#include "services/units.h"

#include <cstddef>
#include <vector>

namespace qvn {

// Runs work(first, last) for the slices [first, last) of 0..count in steps of
// slice on several threads, and done(last) on the calling thread after each
// slice, in order, once it and every slice before it are finished. done
// returns false to stop: no later slice is handed to done and the call
// returns false. work runs on other threads: it may only read what done and
// the caller leave alone.
template <class Work, class Done>
bool Scan_In_Slices(std::size_t count, std::size_t slice, Work&& work, Done&& done) {
    if (slice == 0) slice = 1;
    const std::size_t slices = (count + slice - 1) / slice;
    struct Nothing {};
    return Produce_In_Order<Nothing>(
        slices, [&](std::size_t k, Nothing&) { work(k * slice, std::min(count, (k + 1) * slice)); },
        [&](std::size_t k, Nothing&) { return done(std::min(count, (k + 1) * slice)); });
}

// The positions of POIs 1..POI_Count() in radians (entry k - 1 for POI k),
// read on several threads (see POI_Position, document/poi_distance.h).
std::vector<Great_Circle_Point> POI_Positions();

} // namespace qvn
