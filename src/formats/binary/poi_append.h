#pragma once

// Readers of the binary formats first find their records, then turn them
// into POIs on several threads, and append the POIs to the list in order.

#include "document/poi_store.h"
#include "services/ordered_parts.h"

#include <algorithm>
#include <vector>

namespace qvn {

// Calls build(item, record) for every item, on several threads, with a fresh
// record each time, and appends the records for which it returned true to the
// list, in item order. build may only read what the calling thread leaves
// alone meanwhile. Returns false when the list filled up first; the POIs that
// fitted are appended.
template <class Item, class Build>
bool Append_Pois_In_Order(const std::vector<Item>& items, Build build) {
    constexpr std::size_t kChunk = 4096;
    const std::size_t parts = (items.size() + kChunk - 1) / kChunk;
    bool full = false;
    Produce_In_Order<PoiBatch>(
        parts,
        [&](std::size_t k, PoiBatch& batch) {
            batch.clear();
            const std::size_t end = std::min(items.size(), (k + 1) * kChunk);
            for (std::size_t j = k * kChunk; j < end; ++j) {
                POI_Record r;
                if (build(items[j], r)) batch.add(r);
            }
        },
        [&](std::size_t, PoiBatch& batch) {
            for (std::size_t j = 0; j < batch.size(); ++j) {
                if (!POI_Array.appendFrom(batch, j)) {
                    full = true;
                    return false;
                }
            }
            return true;
        });
    return !full;
}

} // namespace qvn
