#pragma once

// The sorts of the Tools menu without their window: by a text field (name,
// state, city, category) and by the distance from the current POI. Both are
// stable and ascending and give the order that repeated passes of swapping
// neighbours would; the records move once, by one permutation.

#include "document/poi_store.h"

#include <QString>

#include <vector>

namespace qvn {

// The order (POI numbers, list order first) of a stable ascending sort of the
// keys of POIs 1..n, compared code unit by code unit as stored ("B" before
// "a", an empty text first).
std::vector<long> Text_Sort_Order(const std::vector<QString>& keys);

// The order of a stable ascending sort of distances in which a distance that
// is not a number stays where it is and nothing moves past it: the runs
// between such distances are sorted each on their own.
std::vector<long> Distance_Sort_Order(const std::vector<double>& distances);

// Sort by Name, State, City or Category: nothing happens below 2 POIs;
// otherwise the list is sorted, shown from card 1 and marked modified.
void Sort_List_By_Text(PoiField key);

// Sort by Location from the current POI. Nothing happens below 2 POIs; with
// no current POI the user is told to pick one and nothing changes. Otherwise
// every Distance is measured from the current POI, the list sorted by it,
// shown from card 1 and marked modified.
void Sort_List_By_Location();

// What Sort_List_By_Location says when there is no current POI.
extern const QString Sort_No_Current_POI_Message;

} // namespace qvn
