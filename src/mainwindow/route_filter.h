#pragma once

// POIs on a route without its window: the routes the user picked stay in the
// route table, and only the POIs within a distance of one of their points
// stay in the list.
//
// The result is the one of measuring every POI from every point of the
// searched routes in turn (capped at 5100 km like every stored distance) and
// keeping each POI that some point came within the distance of. Here each
// POI looks only at the points of the cells around it (mainwindow/
// sphere_grid.h) and finds the first point, in visiting order, within reach.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qvn {

// Keeps the routes whose rows (0-based, table order) are selected, in their
// order; the points of removed routes stay in Route_Points.
void Keep_Selected_Routes(const std::vector<bool>& selected);

// The route flags for the current table: "1" for every route.
QString All_Route_Flags();

// The points visited by a search, in order: every point of every route whose
// flag is "1", route after route.
std::vector<long> Route_Visit_Order(const QString& flags);

// For every POI (entry k - 1 for POI k) the number (from 1, in visiting order)
// of the first visited point within distanceKm of it, or 0 for none; only
// numbers up to limit count. progress(done, total) is called on the calling
// thread while the search advances; when it returns false the search stops
// and *reached (when given) receives the last point number that counts: the
// POIs would have been searched against points 1..*reached by then.
// slice: how many POIs are searched between two calls of progress.
std::vector<std::uint32_t> First_Route_Points(const std::vector<long>& visit, double distanceKm,
                                              const std::function<bool(long, long)>& progress = {},
                                              std::uint32_t* reached = nullptr,
                                              std::size_t slice = 8192);

// The search: keeps the POIs near the points of the flagged routes (with a
// cancel, those near the points reached), drops the others, clears every
// Distance, marks the kept POIs, and shows the list from card 1. Nothing
// happens with an empty list.
void Find_POI_on_Route(const QString& flags, const QString& distance);

enum class Route_OK_Outcome {
    Distance_Refused, // the distance box is empty or holds no number of 0 or more: told why
    No_Selection,     // no route row is selected: told why
    Accepted,
};

// The dialog's OK up to the search: refuses, changing nothing, when the
// distance box is empty, when it holds no number of 0 or more (read as the
// edit window reads a typed number, a decimal comma as the point: "0,5" is
// 0.5; "abc", "-5", "6km" and "1e3" are refused), or when no route row is
// selected, telling the user why; otherwise stores Route_Search_Distance
// (the box's value in the Units choice, in km with one decimal) and keeps the
// selected routes. The caller then closes the dialog and runs
// Find_POI_on_Route(All_Route_Flags(), Route_Search_Distance).
Route_OK_Outcome Find_POI_Route_OK(const QString& distanceText, int unitsIndex,
                                   const std::vector<bool>& selected);

extern const QString Route_No_Distance_Message;
extern const QString Route_Distance_Not_Number_Message;
extern const QString Route_No_Selection_Message;

} // namespace qvn
