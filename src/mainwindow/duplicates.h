#pragma once

// The duplicate finder without its window: which POIs the duplicate list
// shows, in which order, with which check marks and distances, and the
// removal of the checked ones.
//
// The list is the one a scan of every pair (i, j > i) in list order gives:
// a POI not listed yet that has a duplicate after it starts a group (an
// unchecked row, "-"); every POI not listed yet found near POI i follows as a
// checked row with its distance from i. A POI is listed once. The search here
// gives the same rows without comparing every pair: POIs at equal positions
// are grouped by sorting, and near positions are found through a grid of
// cells (mainwindow/sphere_grid.h), each decided by Great_Circle_Km.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qvn {

struct Duplicate_Row {
    long poi = 0;            // the POI's number at the time of the search
    bool groupStart = false; // an unchecked row that starts a group ("-")
    double km = 0.0;         // distance from the POI it was found near
};

// The rows for a threshold in km: 0 compares the coordinates (their numeric
// values in radians) for equality, any other value is the largest distance
// that counts. progress(i) is called on the calling thread as the search
// advances (i the number of the POI of the outer scan reached, rising to
// POI_Count()); when it returns false the search stops there and the rows are
// those the pair scan had listed by the end of POI i. slice: how many
// positions are decided between two calls of progress.
std::vector<Duplicate_Row> Duplicate_Rows(double thresholdKm,
                                          const std::function<bool(long i)>& progress = {},
                                          std::size_t slice = 4096);

// The texts of a row's columns. digits: the number of digits of POI_Count()
// at the search; units: the Units choice at the search (1 imperial).
QString Duplicate_Number_Text(long poi, int digits);
QString Duplicate_Distance_Text(const Duplicate_Row& row, int units);

// One search as the main window runs it: the progress frame for more than
// 1500 POIs, the cancel flag, the list's commands off meanwhile.
struct Duplicate_Search {
    std::vector<Duplicate_Row> rows;
    int digits = 1;
    int units = 0;
    long poiCount = 0;
    std::uint64_t listVersion = 0; // POI_Array.version() when the rows were made
    bool cancelled = false;
};
Duplicate_Search Find_Dup(int unitsIndex);

// Removes the POIs named by the checked rows of a search, when the list is
// still the one searched. Returns the number removed, or -1 (nothing removed,
// the user told to search again) when the list changed since the search.
// Sets Modified_Flag when a POI was removed.
long Delete_Checked_Duplicates(const Duplicate_Search& search, const std::vector<char>& checked);

// Removes POIs by number (numbers outside 1..POI_Count() remove nothing) in
// one pass: the others keep their order. Returns the number removed.
long Remove_POIs(const std::vector<long>& numbers);

} // namespace qvn
