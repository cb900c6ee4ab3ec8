#include "mainwindow/duplicates.h"

#include "document/poi_store.h"
#include "mainwindow/list_scan.h"
#include "mainwindow/sphere_grid.h"
#include "services/units.h"
#include "services/user_io.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

namespace qvn {

namespace {

// POIs at one position (equal numeric values of both coordinates in radians;
// -0 counts as 0), their numbers rising.
struct Site {
    std::uint32_t first = 0; // index into members
    std::uint32_t size = 0;
};

struct Sites {
    std::vector<Site> sites;          // by their first POI number, rising
    std::vector<std::uint32_t> poiOf; // members, site after site (0-based POI indices)
    long firstPoi(std::size_t s) const { return long(poiOf[sites[s].first]); }
};

// Groups the POIs by position. Sites come out ordered by their first POI.
Sites groupByPosition(const std::vector<Great_Circle_Point>& at) {
    const std::size_t n = at.size();
    struct Key {
        double lat, lon;
        std::uint32_t poi;
    };
    std::vector<Key> keys(n);
    // Adding 0 turns -0 into 0, so the two compare as the equal values they are.
    for (std::size_t k = 0; k < n; ++k)
        keys[k] = {at[k].lat + 0.0, at[k].lon + 0.0, std::uint32_t(k)};
    Parallel_Stable_Sort(keys, [](const Key& a, const Key& b) {
        if (a.lat != b.lat) return a.lat < b.lat;
        if (a.lon != b.lon) return a.lon < b.lon;
        return a.poi < b.poi;
    });
    // Runs of equal positions; each run's first POI is its smallest.
    std::vector<std::uint32_t> runOf(n);
    std::vector<std::uint32_t> runStart;
    for (std::size_t k = 0; k < n; ++k) {
        if (k == 0 || keys[k].lat != keys[k - 1].lat || keys[k].lon != keys[k - 1].lon)
            runStart.push_back(std::uint32_t(k));
        runOf[keys[k].poi] = std::uint32_t(runStart.size() - 1);
    }
    runStart.push_back(std::uint32_t(n));
    // The runs in the order of their first POI: met first in list order.
    Sites out;
    out.poiOf.reserve(n);
    out.sites.reserve(runStart.size() - 1);
    for (std::size_t poi = 0; poi < n; ++poi) {
        const std::uint32_t r = runOf[poi];
        if (keys[runStart[r]].poi != poi) continue;
        out.sites.push_back(Site{std::uint32_t(out.poiOf.size()), runStart[r + 1] - runStart[r]});
        for (std::uint32_t m = runStart[r]; m < runStart[r + 1]; ++m)
            out.poiOf.push_back(keys[m].poi);
    }
    return out;
}

// Exact coordinates: every position held by two or more POIs is a group,
// groups in the order of their first POI, the others 0 km from it.
std::vector<Duplicate_Row> exactRows(const Sites& g) {
    std::vector<Duplicate_Row> rows;
    for (const Site& s : g.sites) {
        if (s.size < 2) continue;
        for (std::uint32_t m = 0; m < s.size; ++m)
            rows.push_back(Duplicate_Row{long(g.poiOf[s.first + m]) + 1, m == 0, 0.0});
    }
    return rows;
}

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Distance mode. In the pair scan a position t (its POIs share every
// comparison) is listed in the outer step of the first earlier position s
// that lies within the threshold of it: its parent. A position without a
// parent starts its own group when it holds two POIs or has any position
// within the threshold (all of them later in the list, or one would be its
// parent). Step s then lists, after its own group row, its other POIs and
// the POIs of every position whose parent it is, in list order.
class DistanceSearch {
public:
    DistanceSearch(const std::vector<Great_Circle_Point>& at, const Sites& g, double threshold)
        : at_(at), g_(g), threshold_(threshold), grid_(threshold) {
        const std::size_t ns = g.sites.size();
        parent_.assign(ns, kNone);
        startsGroup_.assign(ns, 0);
        finite_.assign(ns, 0);
        vectors_.resize(ns);
        std::vector<Sphere_Grid::Item> items(ns);
        Scan_In_Slices(
            ns, 16384,
            [&](std::size_t first, std::size_t last) {
                for (std::size_t s = first; s < last; ++s) {
                    const Great_Circle_Point& p = point(s);
                    finite_[s] = Is_Finite_Point(p);
                    vectors_[s] = finite_[s] ? Unit_Vector(p) : Sphere_Vector{};
                    items[s] = {std::uint32_t(g.firstPoi(s)), std::uint32_t(s), vectors_[s]};
                }
            },
            [](std::size_t) { return true; });
        std::erase_if(items, [&](const Sphere_Grid::Item& it) { return !finite_[it.id]; });
        grid_.build(std::move(items));
    }

    // Finds parents and group starts for sites [first, last); only parents
    // among the sites whose first POI index is below limit are looked for.
    void decide(std::size_t first, std::size_t last, std::uint32_t limit) {
        for (std::size_t s = first; s < last; ++s) {
            if (!finite_[s]) continue;
            const std::uint32_t own = std::uint32_t(g_.firstPoi(s));
            const std::uint32_t p = parentOf(s, std::min(own, limit));
            parent_[s] = p;
            if (p == kNone) startsGroup_[s] = g_.sites[s].size >= 2 || hasLaterNeighbour(s);
        }
    }

    // The rows of the outer steps of the POIs up to index reach (0-based, inclusive).
    std::vector<Duplicate_Row> rows(std::uint32_t reach) const {
        const std::size_t ns = g_.sites.size();
        std::vector<std::uint32_t> childStart(ns + 1, 0);
        for (std::size_t t = 0; t < ns; ++t)
            if (parent_[t] != kNone) ++childStart[parent_[t] + 1];
        for (std::size_t s = 0; s < ns; ++s) childStart[s + 1] += childStart[s];
        std::vector<std::uint32_t> children(childStart[ns]);
        std::vector<std::uint32_t> fill(childStart.begin(), childStart.end() - 1);
        for (std::size_t t = 0; t < ns; ++t)
            if (parent_[t] != kNone) children[fill[parent_[t]]++] = std::uint32_t(t);

        std::vector<Duplicate_Row> out;
        out.reserve(g_.poiOf.size());
        std::vector<std::uint32_t> listed;
        for (std::size_t s = 0; s < ns; ++s) {
            const std::uint32_t i = std::uint32_t(g_.firstPoi(s));
            if (i > reach) break;
            if (!finite_[s]) continue;
            const Site& own = g_.sites[s];
            listed.clear();
            if (parent_[s] == kNone && startsGroup_[s]) {
                out.push_back(Duplicate_Row{long(i) + 1, true, 0.0});
                for (std::uint32_t m = 1; m < own.size; ++m)
                    listed.push_back(g_.poiOf[own.first + m]);
            }
            for (std::uint32_t c = childStart[s]; c < childStart[s + 1]; ++c) {
                const Site& t = g_.sites[children[c]];
                for (std::uint32_t m = 0; m < t.size; ++m) listed.push_back(g_.poiOf[t.first + m]);
            }
            std::sort(listed.begin(), listed.end());
            for (std::uint32_t j : listed)
                out.push_back(Duplicate_Row{long(j) + 1, false, Great_Circle_Km(at_[j], at_[i])});
        }
        return out;
    }

private:
    const Great_Circle_Point& point(std::size_t s) const {
        return at_[g_.poiOf[g_.sites[s].first]];
    }

    // The pair scan measures from the later POI (j) to the earlier one (i).
    bool near(std::size_t later, std::size_t earlier) const {
        return Great_Circle_Km(point(later), point(earlier)) <= threshold_;
    }

    // The site near s with the smallest first POI index below limit, or kNone.
    std::uint32_t parentOf(std::size_t s, std::uint32_t limit) const {
        std::uint32_t best = limit;
        std::uint32_t site = kNone;
        grid_.forCellsNear(vectors_[s],
                           [&](const Sphere_Grid::Item* it, const Sphere_Grid::Item* end) {
                               for (; it != end && it->order < best; ++it) {
                                   if (it->id == s) continue;
                                   // The chord first: a cell can hold many
                                   // sites just out of reach, and the
                                   // distance costs far more.
                                   if (!grid_.mayReach(*it, vectors_[s])) continue;
                                   if (near(s, it->id)) {
                                       best = it->order;
                                       site = it->id;
                                       break;
                                   }
                               }
                               return true;
                           });
        return site;
    }

    bool hasLaterNeighbour(std::size_t s) const {
        const std::uint32_t own = std::uint32_t(g_.firstPoi(s));
        bool found = false;
        grid_.forCellsNear(vectors_[s], [&](const Sphere_Grid::Item* it,
                                            const Sphere_Grid::Item* end) {
            it = std::upper_bound(it, end, own, [](std::uint32_t v, const Sphere_Grid::Item& x) {
                return v < x.order;
            });
            for (; it != end; ++it)
                if (grid_.mayReach(*it, vectors_[s]) && near(it->id, s)) {
                    found = true;
                    return false;
                }
            return true;
        });
        return found;
    }

    const std::vector<Great_Circle_Point>& at_;
    const Sites& g_;
    double threshold_;
    Sphere_Grid grid_;
    std::vector<std::uint32_t> parent_; // the parent site, kNone for none
    std::vector<char> startsGroup_;
    std::vector<char> finite_;
    std::vector<Sphere_Vector> vectors_;
};

} // namespace

std::vector<Duplicate_Row>
Duplicate_Rows(double thresholdKm, const std::function<bool(long i)>& progress, std::size_t slice) {
    const long n = POI_Count();
    if (n < 2) {
        if (progress) progress(n);
        return {};
    }
    const std::vector<Great_Circle_Point> at = POI_Positions();
    const Sites g = groupByPosition(at);
    if (thresholdKm == 0.0) {
        if (progress) progress(n);
        return exactRows(g);
    }
    // Distances are never below 0 nor a number that is not one.
    if (!(thresholdKm > 0.0)) {
        if (progress) progress(n);
        return {};
    }

    DistanceSearch search(at, g, thresholdKm);
    const std::size_t ns = g.sites.size();
    std::uint32_t reach = std::uint32_t(n - 1);
    std::size_t decided = 0;
    const bool finished = Scan_In_Slices(
        ns, slice, [&](std::size_t first, std::size_t last) { search.decide(first, last, kNone); },
        [&](std::size_t last) {
            decided = last;
            // Every POI before the next site's first has had its outer step.
            const long i = last < ns ? g.firstPoi(last) : n;
            return !progress || progress(i);
        });
    if (!finished) {
        // Stopped: the steps up to the last POI before the next undecided
        // site count. The later sites only need a parent among those steps.
        reach = std::uint32_t(decided < ns ? g.firstPoi(decided) - 1 : n - 1);
        Scan_In_Slices(
            ns - decided, slice,
            [&](std::size_t first, std::size_t last) {
                search.decide(decided + first, decided + last, reach + 1);
            },
            [](std::size_t) { return true; });
    }
    return search.rows(reach);
}

QString Duplicate_Number_Text(long poi, int digits) {
    const QString s = QStringLiteral("0000") + QString::number(poi);
    return s.right(digits);
}

QString Duplicate_Distance_Text(const Duplicate_Row& row, int units) {
    if (row.groupStart) return QStringLiteral("-");
    // The distance as the text of a number first, then converted and rounded.
    return unit_convert(QString::number(row.km, 'g', 15), 0, units, 1, 2) +
           (units == 0 ? QStringLiteral(" km") : QStringLiteral(" mi"));
}

Duplicate_Search Find_Dup(int unitsIndex) {
    Duplicate_Search out;
    const long n = POI_Count();
    out.poiCount = n;
    out.units = unitsIndex == 1 ? 1 : 0;
    out.digits = int(QString::number(n).size());
    out.listVersion = POI_Array.version();

    UserIo& io = userIo();
    // The frame shows for long lists only; shorter ones still count as busy
    // and can be stopped by the panel's Close Window.
    const bool frame = n > 1500;
    io.enterBusy();
    io.setCancelRequested(false);
    if (frame) io.progressStart(true);
    out.rows = Duplicate_Rows(Dup_Threshold, [&](long i) {
        io.progressStep(i, n);
        if (io.cancelRequested()) {
            out.cancelled = i < n;
            return false;
        }
        return true;
    });
    if (frame) io.progressEnd();
    io.leaveBusy();
    return out;
}

long Remove_POIs(const std::vector<long>& numbers) {
    const long n = POI_Count();
    std::vector<char> gone(std::size_t(n) + 1, 0);
    long removed = 0;
    for (long k : numbers)
        if (k >= 1 && k <= n && !gone[std::size_t(k)]) {
            gone[std::size_t(k)] = 1;
            ++removed;
        }
    if (removed == 0) return 0;
    // One permutation: the kept POIs first in their order, the removed after them.
    std::vector<long> order;
    order.reserve(std::size_t(n));
    for (long i = 1; i <= n; ++i)
        if (!gone[std::size_t(i)]) order.push_back(i);
    for (long i = 1; i <= n; ++i)
        if (gone[std::size_t(i)]) order.push_back(i);
    POI_Array.permute(order);
    POI_Array.setCount(n - removed);
    return removed;
}

long Delete_Checked_Duplicates(const Duplicate_Search& search, const std::vector<char>& checked) {
    if (POI_Array.version() != search.listVersion) return -1;
    std::vector<long> numbers;
    for (std::size_t r = 0; r < search.rows.size() && r < checked.size(); ++r)
        if (checked[r]) numbers.push_back(search.rows[r].poi);
    const long removed = Remove_POIs(numbers);
    if (removed > 0) Modified_Flag = 1;
    return removed;
}

} // namespace qvn
