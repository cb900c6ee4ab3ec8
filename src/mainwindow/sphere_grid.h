#pragma once

// Finding the points near a point among many, for the duplicate finder and
// the route filter. Points become unit vectors in three dimensions and fall
// into cubic cells whose side is at least the straight-line distance (chord)
// of the reach in km, plus the 28.5 m that the arc cosine rounds to 0. Two
// points whose distance by Great_Circle_Km is within the reach therefore lie
// in the same or in neighbouring cells, whatever their latitude or longitude
// (no seam at 180 degrees, no special case at the poles). The grid only
// narrows the candidates: callers decide with Great_Circle_Km itself, so the
// result is the one a loop over every pair would give.

#include "services/units.h"

#include <cstdint>
#include <unordered_map>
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
    };

    // Adds an item at a unit vector; build() must follow before any query.
    void add(std::uint32_t id, std::uint32_t order, const Sphere_Vector& v);
    void build();

    // Calls visit(first, last) for the items of every cell that can hold a
    // point within reach of v, each range sorted by order. visit returns
    // false to stop the walk early.
    template <class Visit> void forCellsNear(const Sphere_Vector& v, Visit&& visit) const {
        const long cx = cellOf(v.x), cy = cellOf(v.y), cz = cellOf(v.z);
        for (long dx = -1; dx <= 1; ++dx)
            for (long dy = -1; dy <= 1; ++dy)
                for (long dz = -1; dz <= 1; ++dz) {
                    const auto it = cells_.find(key(cx + dx, cy + dy, cz + dz));
                    if (it == cells_.end()) continue;
                    const Cell& c = it->second;
                    if (!mayReach(c, v)) continue;
                    if (!visit(items_.data() + c.begin, items_.data() + c.end)) return;
                }
    }

    double cellSide() const { return side_; }

private:
    struct Cell {
        std::uint32_t begin = 0, end = 0;
        Sphere_Vector lo, hi; // the box around the cell's points
    };
    struct Pending {
        std::uint64_t key;
        Item item;
        Sphere_Vector v;
    };

    long cellOf(double c) const;
    static std::uint64_t key(long x, long y, long z);
    bool mayReach(const Cell& c, const Sphere_Vector& v) const;

    double side_ = 4.0;
    std::vector<Pending> pending_;
    std::vector<Item> items_;
    std::unordered_map<std::uint64_t, Cell> cells_;
};

} // namespace qvn
