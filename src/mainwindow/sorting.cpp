/*
 * Sorts work on POI numbers (1-based, list order) rather than on the records: an order is built
 * from keys read out of POI_Array, and the records then move once through POI_Array.permute. A
 * text sort reads the field of every POI in slices of 16384 and sorts with Parallel_Stable_Sort. A
 * location sort measures every Distance from the current POI first and then sorts runs of
 * distances. Both keep the wait cursor through Busy until they return, and both end in finishSort,
 * which shows the list from card 1.
 */
#include "mainwindow/sorting.h"

#include "document/poi_distance.h"
#include "mainwindow/list_scan.h"
#include "mainwindow/open_dispatch.h"
#include "services/user_io.h"

#include <algorithm>
#include <cmath>

namespace qvn {

const QString Sort_No_Current_POI_Message =
    QStringLiteral("Select a POI first: the list is sorted by the distance from the selected POI.");

namespace {

// POI numbers 1..n in list order; n = 3 gives {1, 2, 3}. The comparators therefore index keys with
// a - 1.
std::vector<long> identity(std::size_t n) {
    std::vector<long> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = long(k) + 1;
    return order;
}

// Moves the records into order and shows the list from its first card.
void finishSort(const std::vector<long>& order) {
    POI_Array.permute(order);
    Show_List_From_First_Card();
}

// A busy stretch with the wait cursor, ended however the sort ends.
struct Busy {
    // The destructor ends the busy stretch on any way out of the sort, an early return or an
    // exception included.
    Busy() { userIo().enterBusy(); }
    ~Busy() { userIo().leaveBusy(); }
};

} // namespace

std::vector<long> Text_Sort_Order(const std::vector<QString>& keys) {
    std::vector<long> order = identity(keys.size());
    // Stable, so equal keys keep list order: keys {"b", "a", "b"} give {2, 1, 3}.
    Parallel_Stable_Sort(
        order, [&](long a, long b) { return keys[std::size_t(a - 1)] < keys[std::size_t(b - 1)]; });
    return order;
}

std::vector<long> Distance_Sort_Order(const std::vector<double>& distances) {
    std::vector<long> order = identity(distances.size());
    const auto less = [&](long a, long b) {
        return distances[std::size_t(a - 1)] < distances[std::size_t(b - 1)];
    };
    // run marks where the current stretch without NaN starts. A NaN never reaches the comparator,
    // because it would break the strict ordering that stable_sort needs. Trace for {3, NaN, 2, 1}:
    // the stretch {1} is sorted alone, POI 2 stays second, then {3, 4} sorts to {4, 3}, giving {1,
    // 2, 4, 3}.
    auto run = order.begin();
    for (auto it = order.begin(); it != order.end(); ++it) {
        if (!std::isnan(distances[std::size_t(*it - 1)])) continue;
        std::stable_sort(run, it, less);
        run = it + 1;
    }
    std::stable_sort(run, order.end(), less);
    return order;
}

void Sort_List_By_Text(PoiField key) {
    const long n = POI_Count();
    if (n < 2) return;
    Busy busy;
    std::vector<QString> keys(static_cast<std::size_t>(n));
    Scan_In_Slices(
        std::size_t(n), 16384,
        [&](std::size_t first, std::size_t last) {
            // Each slice writes only its own entries of keys, so slices need no lock.
            for (std::size_t k = first; k < last; ++k) keys[k] = POI_Array.field(long(k) + 1, key);
        },
        [](std::size_t) { return true; });
    const std::vector<long> order = Text_Sort_Order(keys);
    // Destroys the key strings before the records move.
    keys.clear();
    finishSort(order);
}

void Sort_List_By_Location() {
    const long n = POI_Count();
    if (n < 2) return;
    // Current_POI must name one of the n POIs, because the distances are measured from it.
    if (Current_POI < 1 || Current_POI > n) {
        userIo().message(Sort_No_Current_POI_Message, QString(), MsgIcon::Exclamation);
        return;
    }
    Busy busy;
    userIo().pumpEvents();
    // Fills every POI's Distance from the current POI's position; the loop below then reads them
    // back in list order.
    Compute_Distance(POI_Array.field(Current_POI, PoiField::Longitude),
                     POI_Array.field(Current_POI, PoiField::Latitude));
    std::vector<double> d(static_cast<std::size_t>(n));
    for (long i = 1; i <= n; ++i) d[std::size_t(i - 1)] = POI_Array.distance(i);
    finishSort(Distance_Sort_Order(d));
}

} // namespace qvn
