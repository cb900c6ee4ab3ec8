#pragma once

// The device formats place every POI by its coordinates: a POI without a
// usable position (has_usable_position) has no place in them and is left out
// rather than written at an invented one. The writers take those POIs out of
// their groups before they write, say once how many they left out, and refuse
// a list in which no POI has a position.

#include "document/export_by_field.h"

#include <QString>

#include <vector>

namespace qvn {

struct POI_Stored_Texts;

// has_usable_position, read from the stored texts (no strings made for the
// usual short numbers).
bool Stored_Position_Usable(const POI_Stored_Texts& texts);

// Takes the POIs without a usable position out of the groups, keeping their
// order. Groups left empty go; neighbours that are then left with the same
// key and path become one. Returns how many POIs were taken out.
long Leave_Out_Without_Position(std::vector<ExportGroup>& groups);

// What a writer says when none of the count POIs of the list has a position:
// it writes nothing then, and fails.
QString No_Usable_Position_Text(const QString& path, long count);
bool Refuse_Without_Positions(const QString& path, long count);

} // namespace qvn
