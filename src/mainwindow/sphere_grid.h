#pragma once

// Finding the points near a point among many, for the duplicate finder and
// the route filter. Points become unit vectors in three dimensions and fall
// into cubic cells twice as wide as the reach: the straight-line distance
// (chord) of the reach in km, plus the 28.5 m that the arc cosine rounds to 0.
// The points within reach of a point therefore lie in the at most eight cells
// that the cube of the reach around it touches, whatever its latitude or
// longitude (no seam at 180 degrees, no special case at the poles). The grid
// only narrows the candidates: callers decide with Great_Circle_Km itself, so
// the result is the one a loop over every pair would give.

#include "services/units.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace qvn {

struct Sphere_Vector {
    double x = 0.0, y = 0.0, z = 0.0;
};
Sphere_Vector Unit_Vector(const Great_Circle_Point& p);

// True when both coordinates are finite; a distance involving any other
// point is not a number and never within a reach.
inline bool Is_Finite_Point(const Great_Circle_Point& p) {
    return p.lat - p.lat == 0.0 && p.lon - p.lon == 0.0;
}

class Sphere_Grid {
public:
    // reachKm: the largest distance (by Great_Circle_Km) that must be found.
    explicit Sphere_Grid(double reachKm);

    struct Item {
        std::uint32_t order; // items of a cell are visited in rising order
        std::uint32_t id;
        Sphere_Vector v;
    };

    // False when the item lies too far from v to be within reach: a cheap
    // test before the distance itself.
    bool mayReach(const Item& item, const Sphere_Vector& v) const {
        const double dx = item.v.x - v.x, dy = item.v.y - v.y, dz = item.v.z - v.z;
        return dx * dx + dy * dy + dz * dz <= reach2_;
    }

    // Puts the items into their cells; queries see these items only.
    void build(std::vector<Item> items);

    // Calls visit(first, last) for the items of every cell that can hold a
    // point within reach of v, each range sorted by order; the cell of v
    // itself first, where the nearest points most likely are. visit returns
    // false to stop the walk early.
    template <class Visit> void forCellsNear(const Sphere_Vector& v, Visit&& visit) const {
        const long cx = cellOf(v.x), cy = cellOf(v.y), cz = cellOf(v.z);
        if (const Cell* own = find(key(cx, cy, cz)))
            if (!visit(items_.data() + own->begin, items_.data() + own->end)) return;
        const long x0 = cellOf(v.x - reach_), x1 = cellOf(v.x + reach_);
        const long y0 = cellOf(v.y - reach_), y1 = cellOf(v.y + reach_);
        const long z0 = cellOf(v.z - reach_), z1 = cellOf(v.z + reach_);
        for (long x = x0; x <= x1; ++x)
            for (long y = y0; y <= y1; ++y)
                for (long z = z0; z <= z1; ++z) {
                    if (x == cx && y == cy && z == cz) continue;
                    const Cell* c = find(key(x, y, z));
                    if (!c || !mayReach(*c, v)) continue;
                    if (!visit(items_.data() + c->begin, items_.data() + c->end)) return;
                }
    }

private:
    struct Cell {
        std::uint32_t begin = 0, end = 0;
        Sphere_Vector lo, hi; // the box around the cell's points
    };
    long cellOf(double c) const { return long(std::floor(c / side_)); }
    static std::uint64_t key(long x, long y, long z);
    static std::size_t slotOf(std::uint64_t key);
    bool mayReach(const Cell& c, const Sphere_Vector& v) const;
    // The cell of a key; null for a cell without points.
    const Cell* find(std::uint64_t key) const {
        if (cells_.empty()) return nullptr;
        for (std::size_t s = slotOf(key) & mask_;; s = (s + 1) & mask_) {
            const std::uint32_t c = slots_[s];
            if (c == kFree) return nullptr;
            if (keys_[c] == key) return &cells_[c];
        }
    }

    static constexpr std::uint32_t kFree = 0xFFFFFFFF;
    double reach_ = 2.0;  // the chord of the reach, with room for rounding
    double reach2_ = 4.0; // its square
    double side_ = 4.0;   // twice the reach
    std::vector<Item> items_;
    // The cells with points, and an open-addressing table from key to cell.
    std::vector<Cell> cells_;
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
};

} // namespace qvn
