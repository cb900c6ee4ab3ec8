/*
 * Narrows the list to the POIs near chosen routes. Find_POI_Route_OK checks the dialog's distance
 * and selection, stores the distance and drops the unselected routes. Find_POI_on_Route then
 * builds the visiting order from the route flags, asks First_Route_Points for each POI's first
 * reachable point, and moves the kept POIs to the front. First_Route_Points puts each distinct
 * finite route point into a Sphere_Grid under its visit number, so each POI tests only nearby
 * cells and keeps the lowest number within reach. Progress is reported between slices of POIs, and
 * a cancel trims the result to the share of points reached.
 */
#include "mainwindow/route_filter.h"

#include "document/poi_store.h"
#include "editwindow/poi_info_record.h"
#include "mainwindow/list_scan.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/sphere_grid.h"
#include "services/sound_player.h"
#include "services/units.h"
#include "services/user_io.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace qvn {

const QString Route_No_Distance_Message =
    QStringLiteral("Enter the largest distance of a POI from the route first.");
const QString Route_Distance_Not_Number_Message =
    QStringLiteral("Enter the largest distance of a POI from the route as a number of 0 or more, "
                   "such as 10 or 2.5.");
const QString Route_No_Selection_Message =
    QStringLiteral("Select one or more routes first. Unselected routes will be deleted.");

// Compacts the table in place: kept counts the routes kept so far, so route k moves to slot kept,
// which is never above k. Rows beyond the vector's size count as unselected. Example: three routes
// with {true, false, true} move route 3 to slot 2, and the count becomes 2.
void Keep_Selected_Routes(const std::vector<bool>& selected) {
    long kept = 0;
    for (long k = 1; k <= Route_Count; ++k) {
        if (std::size_t(k - 1) >= selected.size() || !selected[std::size_t(k - 1)]) continue;
        ++kept;
        if (kept != k) Route_Table[kept] = Route_Table[k];
    }
    Route_Table.truncate(kept);
    Route_Count = kept;
}

QString All_Route_Flags() {
    // One character per route, so the string's length equals Route_Count.
    return QString(Route_Count, QLatin1Char('1'));
}

std::vector<long> Route_Visit_Order(const QString& flags) {
    std::vector<long> visit;
    for (long k = 1; k <= Route_Count; ++k) {
        // A flags string shorter than the table leaves the later routes unsearched.
        if (k > flags.size() || flags[k - 1] != QLatin1Char('1')) continue;
        const Route_Record& r = Route_Table[k];
        if (r.First_Point < 1) continue; // a route without points
        // Last_Point is clamped to kMaxRoutePoints so that point indices never pass the table's
        // limit.
        const long last = std::min(r.Last_Point, kMaxRoutePoints);
        for (long p = r.First_Point; p <= last; ++p) visit.push_back(p);
    }
    return visit;
}

std::vector<std::uint32_t> First_Route_Points(const std::vector<long>& visit, double distanceKm,
                                              const std::function<bool(long, long)>& progress,
                                              std::uint32_t* reached, std::size_t slice) {
    const std::vector<Great_Circle_Point> at = POI_Positions();
    const std::size_t n = at.size();
    std::vector<std::uint32_t> first(n, 0);
    // Set to the full count first, so an early return or a search run to the end reports every
    // point as reached.
    if (reached) *reached = std::uint32_t(visit.size());
    // No distance is below 0 (nor one that is not a number).
    if (n == 0 || visit.empty() || !(distanceKm >= 0.0)) {
        if (progress) progress(1, 1);
        return first;
    }

    // Every stored distance is capped at 5100 km, so from that distance on
    // every point is within reach.
    const bool everywhere = distanceKm >= kDistanceCapKm;
    // At or above the cap the grid is given an unbounded reach, since every capped distance then
    // passes.
    Sphere_Grid grid(everywhere ? std::numeric_limits<double>::infinity() : distanceKm);
    std::vector<Great_Circle_Point> points;
    points.reserve(visit.size());
    {
        // A point met again later can never come first: only its first visit counts.
        std::vector<std::pair<Great_Circle_Point, std::uint32_t>> seen;
        seen.reserve(visit.size());
        for (std::size_t v = 0; v < visit.size(); ++v) {
            const Text_Triple& t = Route_Points[visit[v]];
            const Great_Circle_Point p = Great_Circle_At(radians(leading_number(t.Latitude())),
                                                         radians(leading_number(t.Longitude())));
            points.push_back(p);
            // Points that are not finite stay in points so that numbering stays aligned with
            // visit, but they never enter the grid.
            if (Is_Finite_Point(p)) seen.push_back({p, std::uint32_t(v + 1)});
        }
        // Positions are compared by their bit patterns, so only exactly equal positions group
        // together; -0.0 and 0.0 differ in bits and stay apart.
        const auto bits = [](const Great_Circle_Point& p) {
            return std::pair<std::uint64_t, std::uint64_t>(std::bit_cast<std::uint64_t>(p.lat),
                                                           std::bit_cast<std::uint64_t>(p.lon));
        };
        // stable_sort keeps equal positions in visit order, so the first of each run is the
        // earliest visit.
        std::stable_sort(seen.begin(), seen.end(), [&](const auto& a, const auto& b) {
            return bits(a.first) < bits(b.first);
        });
        std::vector<Sphere_Grid::Item> items;
        for (std::size_t k = 0; k < seen.size(); ++k)
            if (k == 0 || bits(seen[k].first) != bits(seen[k - 1].first))
                items.push_back({seen[k].second, seen[k].second, Unit_Vector(seen[k].first)});
        grid.build(std::move(items));
    }

    const auto within = [&](const Great_Circle_Point& poi, std::uint32_t number) {
        // Measured as the list's distances are: from the POI to the point, capped.
        const double d = Great_Circle_Km(poi, points[number - 1]);
        // Capping before comparing matches the stored list distances: with distanceKm of 5100 or
        // more, every pair of finite points passes.
        return (d > kDistanceCapKm ? kDistanceCapKm : d) <= distanceKm;
    };
    // limit is the first number that no longer counts. best starts there and only lower numbers
    // replace it, so first[k] stays 0 when nothing below the limit was found.
    const auto search = [&](std::size_t from, std::size_t to, std::uint32_t limit) {
        for (std::size_t k = from; k < to; ++k) {
            const Great_Circle_Point& poi = at[k];
            if (!Is_Finite_Point(poi)) continue;
            std::uint32_t best = limit;
            const Sphere_Vector v = Unit_Vector(poi);
            grid.forCellsNear(v, [&](const Sphere_Grid::Item* it, const Sphere_Grid::Item* end) {
                // The loop stops at the first item whose order is not below best, and breaks after
                // a match, since later items cannot give a lower number.
                for (; it != end && it->order < best; ++it)
                    if (grid.mayReach(*it, v) && within(poi, it->order)) {
                        best = it->order;
                        break;
                    }
                return true;
            });
            first[k] = best < limit ? best : 0;
        }
    };

    // The number one past the last visit, so every visit number counts during the full search.
    const std::uint32_t all = std::uint32_t(visit.size()) + 1;
    std::size_t done = 0;
    const bool finished = Scan_In_Slices(
        n, slice, [&](std::size_t a, std::size_t b) { search(a, b, all); },
        [&](std::size_t last) {
            done = last;
            return !progress || progress(long(last), long(n));
        });
    if (!finished) {
        // Stopped part-way: it counts as having visited the same share of the
        // points. POIs already searched keep a first point up to there, the
        // rest are searched against those points only.
        const std::uint32_t upTo = std::uint32_t(double(visit.size()) * double(done) / double(n));
        if (reached) *reached = upTo;
        for (std::size_t k = 0; k < done; ++k)
            if (first[k] > upTo) first[k] = 0;
        // Here progress is ignored: the remaining POIs are searched to the end without reports or
        // a cancel.
        Scan_In_Slices(
            n - done, slice,
            [&](std::size_t a, std::size_t b) { search(done + a, done + b, upTo + 1); },
            [](std::size_t) { return true; });
    }
    return first;
}

void Find_POI_on_Route(const QString& flags, const QString& distance) {
    const long n = POI_Count();
    if (n < 1) return;
    UserIo& io = userIo();
    io.progressStart(true);

    const std::vector<long> visit = Route_Visit_Order(flags);
    // The distance text, already in km, is read by its leading number.
    const double km = leading_number(distance);
    std::uint32_t reached = 0;
    const std::vector<std::uint32_t> first = First_Route_Points(
        visit, km,
        [&](long done, long total) {
            io.progressStep(done, total);
            return !io.cancelRequested();
        },
        &reached);

    // One permutation: the kept POIs first, in list order.
    std::vector<long> order;
    order.reserve(std::size_t(n));
    // Two passes make a stable partition, the kept POIs and then the others, each in list order,
    // so permute gets every index exactly once.
    for (long i = 1; i <= n; ++i)
        if (first[std::size_t(i - 1)] != 0 && first[std::size_t(i - 1)] <= reached)
            order.push_back(i);
    const long kept = long(order.size());
    for (long i = 1; i <= n; ++i)
        if (!(first[std::size_t(i - 1)] != 0 && first[std::size_t(i - 1)] <= reached))
            order.push_back(i);
    POI_Array.permute(order);
    // Cuts the list after the kept POIs, dropping the ones permute moved to the tail.
    POI_Array.setCount(kept);
    for (long i = 1; i <= kept; ++i) {
        POI_Array.setDistance(i, -1.0);
        POI_Array.setMarkFlag(i, 1);
    }

    io.progressEnd();
    // The kept POIs are shown from the first, as after a sort.
    Show_List_From_First_Card();
    Stop_Sound(Sound_Alias);
}

Route_OK_Outcome Find_POI_Route_OK(const QString& distanceText, int unitsIndex,
                                   const std::vector<bool>& selected) {
    // A box of spaces alone counts as empty.
    if (distanceText.trimmed().isEmpty()) {
        userIo().message(Route_No_Distance_Message, QString(), MsgIcon::Exclamation);
        return Route_OK_Outcome::Distance_Refused;
    }
    // Read as a number box of the edit window reads it. Anything else, and a
    // number too long to be read, would count as 0 and take every POI off
    // the list.
    const QString typed = Typed_Number(distanceText);
    bool readable = false;
    const double km = Is_Number_Text(typed) ? typed.toDouble(&readable) : 0.0;
    if (!readable || !(km >= 0.0)) {
        userIo().message(Route_Distance_Not_Number_Message, QString(), MsgIcon::Exclamation);
        return Route_OK_Outcome::Distance_Refused;
    }
    // With no row selected (or an empty vector), the search is refused before anything is stored,
    // so Route_Table is untouched.
    if (std::find(selected.begin(), selected.end(), true) == selected.end()) {
        userIo().message(Route_No_Selection_Message, QString(), MsgIcon::Exclamation);
        return Route_OK_Outcome::No_Selection;
    }
    // The units index is folded to 0 or 1, and the result is kept as trimmed text for
    // Find_POI_on_Route to read.
    Route_Search_Distance = unit_convert(typed, unitsIndex == 1 ? 1 : 0, 0, 1, 1).trimmed();
    // Routes are dropped only after every check has passed, so a refusal leaves the table as it
    // was.
    Keep_Selected_Routes(selected);
    return Route_OK_Outcome::Accepted;
}

} // namespace qvn
