#include "mainwindow/sphere_grid.h"

#include "mainwindow/list_scan.h"

#include <algorithm>
#include <cmath>

namespace qvn {

namespace {

constexpr double kEarthRadiusKm = 6371.0;
// Points closer than about 28.5 m are 0 km apart (the arc cosine rounds them
// to 0), so every reach stretches by a little more than that.
constexpr double kRoundingKm = 0.03;

} // namespace

Sphere_Vector Unit_Vector(const Great_Circle_Point& p) {
    return Sphere_Vector{p.cosLat * std::cos(p.lon), p.cosLat * std::sin(p.lon), p.sinLat};
}

Sphere_Grid::Sphere_Grid(double reachKm) {
    const double angle = (reachKm + kRoundingKm) / kEarthRadiusKm;
    // The chord of the angle, with room for the rounding of the vectors.
    // From nearly half the globe on every point is a candidate: a chord of 2
    // puts them all into the cells the query touches.
    reach_ = angle < 3.0 ? 2.0 * std::sin(angle / 2.0) * (1.0 + 1e-6) + 1e-12 : 2.0;
    reach2_ = reach_ * reach_ * (1.0 + 1e-9);
    side_ = 2.0 * reach_;
}

std::uint64_t Sphere_Grid::key(long x, long y, long z) {
    // The smallest side is about 1e-5, so a cell number fits in 21 bits.
    constexpr long kOffset = 1L << 20;
    const auto part = [](long c) { return std::uint64_t(c + kOffset) & 0x1FFFFF; };
    return (part(x) << 42) | (part(y) << 21) | part(z);
}

std::size_t Sphere_Grid::slotOf(std::uint64_t key) {
    // A 64-bit mix, so neighbouring cells spread over the table.
    key ^= key >> 30;
    key *= 0xBF58476D1CE4E5B9ULL;
    key ^= key >> 27;
    key *= 0x94D049BB133111EBULL;
    key ^= key >> 31;
    return std::size_t(key);
}

void Sphere_Grid::build(std::vector<Item> items) {
    const std::size_t n = items.size();
    // The cell of every item (on several threads), then the items sorted by
    // cell and, within a cell, by order.
    struct Placed {
        std::uint64_t key;
        std::uint32_t order, at;
    };
    std::vector<Placed> placed(n);
    Scan_In_Slices(
        n, 16384,
        [&](std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) {
                const Sphere_Vector& v = items[k].v;
                placed[k] = {key(cellOf(v.x), cellOf(v.y), cellOf(v.z)), items[k].order,
                             std::uint32_t(k)};
            }
        },
        [](std::size_t) { return true; });
    Parallel_Stable_Sort(placed, [](const Placed& a, const Placed& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.order != b.order) return a.order < b.order;
        return a.at < b.at;
    });
    std::size_t cells = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (k == 0 || placed[k].key != placed[k - 1].key) ++cells;
    items_.clear();
    items_.reserve(n);
    cells_.clear();
    cells_.reserve(cells);
    keys_.clear();
    keys_.reserve(cells);
    std::size_t k = 0;
    while (k < n) {
        Cell c;
        c.begin = std::uint32_t(items_.size());
        c.lo = c.hi = items[placed[k].at].v;
        const std::uint64_t at = placed[k].key;
        for (; k < n && placed[k].key == at; ++k) {
            const Item& item = items[placed[k].at];
            const Sphere_Vector& v = item.v;
            c.lo = {std::min(c.lo.x, v.x), std::min(c.lo.y, v.y), std::min(c.lo.z, v.z)};
            c.hi = {std::max(c.hi.x, v.x), std::max(c.hi.y, v.y), std::max(c.hi.z, v.z)};
            items_.push_back(item);
        }
        c.end = std::uint32_t(items_.size());
        cells_.push_back(c);
        keys_.push_back(at);
    }
    // At most half full, so a probe for a cell without points ends soon.
    std::size_t size = 16;
    while (size < 2 * cells_.size()) size *= 2;
    mask_ = size - 1;
    slots_.assign(size, kFree);
    for (std::uint32_t c = 0; c < cells_.size(); ++c) {
        std::size_t s = slotOf(keys_[c]) & mask_;
        while (slots_[s] != kFree) s = (s + 1) & mask_;
        slots_[s] = c;
    }
}

bool Sphere_Grid::mayReach(const Cell& c, const Sphere_Vector& v) const {
    // The distance from v to the box around the cell's points is no more than
    // its distance to any of them; a box farther than a side holds none in reach.
    const auto gap = [](double q, double lo, double hi) {
        return q < lo ? lo - q : (q > hi ? q - hi : 0.0);
    };
    const double gx = gap(v.x, c.lo.x, c.hi.x);
    const double gy = gap(v.y, c.lo.y, c.hi.y);
    const double gz = gap(v.z, c.lo.z, c.hi.z);
    return gx * gx + gy * gy + gz * gz <= reach2_;
}

} // namespace qvn
