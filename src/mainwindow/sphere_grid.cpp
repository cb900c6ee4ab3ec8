#include "mainwindow/sphere_grid.h"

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
    if (!(angle < 3.0)) {
        // Nearly half the globe or more: every point is a candidate, and a
        // side of 4 puts them all into neighbouring cells.
        side_ = 4.0;
        return;
    }
    // The chord of the angle, with room for the rounding of the vectors.
    side_ = 2.0 * std::sin(angle / 2.0) * (1.0 + 1e-6) + 1e-12;
}

long Sphere_Grid::cellOf(double c) const {
    return long(std::floor(c / side_));
}

std::uint64_t Sphere_Grid::key(long x, long y, long z) {
    // The smallest side is about 5e-6, so a cell number fits in 21 bits.
    constexpr long kOffset = 1L << 20;
    const auto part = [](long c) { return std::uint64_t(c + kOffset) & 0x1FFFFF; };
    return (part(x) << 42) | (part(y) << 21) | part(z);
}

void Sphere_Grid::add(std::uint32_t id, std::uint32_t order, const Sphere_Vector& v) {
    pending_.push_back(Pending{key(cellOf(v.x), cellOf(v.y), cellOf(v.z)), Item{order, id}, v});
}

void Sphere_Grid::build() {
    std::sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.item.order != b.item.order) return a.item.order < b.item.order;
        return a.item.id < b.item.id;
    });
    items_.clear();
    items_.reserve(pending_.size());
    cells_.clear();
    cells_.reserve(pending_.size());
    std::size_t k = 0;
    while (k < pending_.size()) {
        Cell c;
        c.begin = std::uint32_t(items_.size());
        c.lo = c.hi = pending_[k].v;
        const std::uint64_t at = pending_[k].key;
        for (; k < pending_.size() && pending_[k].key == at; ++k) {
            const Sphere_Vector& v = pending_[k].v;
            c.lo = {std::min(c.lo.x, v.x), std::min(c.lo.y, v.y), std::min(c.lo.z, v.z)};
            c.hi = {std::max(c.hi.x, v.x), std::max(c.hi.y, v.y), std::max(c.hi.z, v.z)};
            items_.push_back(pending_[k].item);
        }
        c.end = std::uint32_t(items_.size());
        cells_.emplace(at, c);
    }
    pending_.clear();
    pending_.shrink_to_fit();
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
    return gx * gx + gy * gy + gz * gz <= side_ * side_ * (1.0 + 1e-9);
}

} // namespace qvn
