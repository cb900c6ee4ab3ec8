#pragma once

// Replace Field without its window: one field of every POI set to one value,
// stored the way the edit window stores what is typed into it.

#include "document/poi_store.h"

#include <QString>
#include <QStringList>

namespace qvn {

// The entries of the field list, in order; the first is the empty entry.
const QStringList& Replace_Field_Entries();

enum class Replace_Outcome {
    No_Field, // no entry (or the empty one) chosen: the user was told, nothing changed
    Refused,  // the value is not allowed in the field: the user was told, nothing changed
    Done,     // every POI holds the value (an empty list: nothing to do)
};

// The stored form of a typed value for an entry: texts through filter mode 3,
// a link through modes 7 and 12, elevation and proximity in metres (1
// decimal) and speed in km/h (whole) from the Units choice, a latitude or
// longitude as Typed_Number reads it, the other fields as typed.
QString Replace_Field_Stored_Value(const QString& entry, const QString& value, int unitsIndex);

// Replace All: sets the chosen field of every POI and sets Modified_Flag when
// a POI changed. A POI Name with "@" is refused with the edit window's
// message (At_Rule_Title, At_Rule_Message in editwindow/poi_info_record.h),
// and so is a latitude or longitude that Typed_Coordinate_Allowed refuses
// (with Typed_Coordinate_Refusal); an empty one empties every position.
Replace_Outcome Replace_Field_All(const QString& entry, const QString& value, int unitsIndex);

extern const QString Replace_No_Field_Message;

} // namespace qvn
