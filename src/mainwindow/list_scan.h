#pragma once

// Walks over the whole POI list for the list tools (search, duplicates, route
// filter): the list cut into slices that several threads work on while the
// calling thread takes the finished slices in list order, where it may show
// progress, let events run and stop early.

#include "services/ordered_parts.h"
#include "services/units.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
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

// std::stable_sort on several threads: slices sorted on their own, then
// merged pairwise (a merge keeps equal elements in slice order, so the
// result is the one of a single stable sort).
template <class T, class Less> void Parallel_Stable_Sort(std::vector<T>& v, Less less) {
    const std::size_t n = v.size();
    const std::size_t parts = Part_Threads();
    if (n < 65536 || parts < 2) {
        std::stable_sort(v.begin(), v.end(), less);
        return;
    }
    std::vector<std::size_t> bound(parts + 1);
    for (std::size_t k = 0; k <= parts; ++k) bound[k] = n * k / parts;
    Scan_In_Slices(
        parts, 1,
        [&](std::size_t k, std::size_t) {
            std::stable_sort(v.begin() + std::ptrdiff_t(bound[k]),
                             v.begin() + std::ptrdiff_t(bound[k + 1]), less);
        },
        [](std::size_t) { return true; });
    std::vector<T> merged(n);
    for (std::size_t width = 1; width < parts; width *= 2) {
        const std::size_t pairs = (parts + 2 * width - 1) / (2 * width);
        Scan_In_Slices(
            pairs, 1,
            [&](std::size_t p, std::size_t) {
                const std::size_t a = bound[std::min(parts, 2 * width * p)];
                const std::size_t m = bound[std::min(parts, 2 * width * p + width)];
                const std::size_t b = bound[std::min(parts, 2 * width * (p + 1))];
                std::merge(std::make_move_iterator(v.begin() + std::ptrdiff_t(a)),
                           std::make_move_iterator(v.begin() + std::ptrdiff_t(m)),
                           std::make_move_iterator(v.begin() + std::ptrdiff_t(m)),
                           std::make_move_iterator(v.begin() + std::ptrdiff_t(b)),
                           merged.begin() + std::ptrdiff_t(a), less);
            },
            [](std::size_t) { return true; });
        v.swap(merged);
    }
}

// The positions of POIs 1..POI_Count() in radians (entry k - 1 for POI k),
// read on several threads (see POI_Position, document/poi_distance.h).
std::vector<Great_Circle_Point> POI_Positions();

} // namespace qvn
