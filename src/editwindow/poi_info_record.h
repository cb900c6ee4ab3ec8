#pragma once

// What the POI edit window shows of one record and how it writes the record
// back, without any widget: the texts of its boxes and lists, filled from a
// record in the display units, and the save table that turns them into the
// stored form again.
//
// A box that still holds the text it was filled with keeps the stored value
// exactly, so showing a POI and saving it without an edit never rewrites it
// (display rounding would otherwise turn an elevation of 12.34 into 12.3 and
// 57 km/h into 56). A record that comes out unchanged is not written at all.

#include "document/poi_store.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qvn {

// One row of the alert-circle list: texts as shown (radius in display units).
struct Circle_Row {
    QString Longitude;
    QString Latitude;
    QString Radius;
    bool operator==(const Circle_Row&) const = default;
};

// One row of the bearing list: the tick for both directions and two texts.
struct Bearing_Row {
    bool BiDir = false;
    QString Angle;
    QString Width;
    bool operator==(const Bearing_Row&) const = default;
};

// The window's content, named after its controls.
struct POI_Info_Texts {
    QString Name1, Comment, Desc;
    QString Lat, Lon, Time, Elev;
    QString Address, City, State, Zipcode, Country;
    QString Phone, Phone2, Fax, Email;
    QStringList Links; // the entries of Link2, in display form
    QString Proximity, Speed;
    QList<Circle_Row> Circles;
    QList<Bearing_Row> Bearings;
    QString Symbol;         // the text of Symbol1
    QString Display;        // the text of Display1
    QStringList Categories; // the entries of the category list, in order
    QStringList Ticked;     // the ticked entries, in list order

    bool operator==(const POI_Info_Texts&) const = default;
};

// The entries of Display1, the empty entry first.
const QStringList& Display_Entries();

// Fills the texts from a record. units: 1 imperial (feet, mph), else metric.
// knownCategories is the program's category list; parts of the record's
// Category that are not in it are appended (each once).
POI_Info_Texts POI_Info_Fill(const POI_Record& r, int units, const QStringList& knownCategories);

// A text that reads as a number: optional sign, digits with at most one ".",
// blanks around it allowed. Nothing else counts ("12,5", "1e3", "abc", "").
bool Is_Number_Text(const QString& text);

// A number box's text as a number is read from it: blanks around it removed,
// and a decimal comma read as the point ("47,5" is 47.5), as the CSV reader
// reads coordinates. Other texts come back trimmed.
QString Typed_Number(const QString& text);

// Which coordinate a typed text is meant to be.
enum class Coordinate_Kind { Latitude, Longitude };

// True when a typed latitude or longitude may be stored: empty (or blanks), or
// a number read as Typed_Number reads it from -90 to 90 for a latitude, from
// -180 to 180 for a longitude. Every place where a person types a coordinate
// (Replace Field, the edit window's Lat and Long and its circle boxes) asks
// it, and stores Typed_Number of what it allows.
bool Typed_Coordinate_Allowed(const QString& text, Coordinate_Kind kind);

// What those places say when they refuse a typed coordinate, with its title.
QString Typed_Coordinate_Refusal(const QString& text, Coordinate_Kind kind);
inline const QString Coordinate_Refusal_Title = QStringLiteral("Invalid Position");

// The first of Lat and Long that was edited (it differs from filled) to a text
// Typed_Coordinate_Allowed refuses, or nothing: the window refuses to save it.
// A box as it was filled keeps the stored value, whatever it holds.
std::optional<Coordinate_Kind> POI_Info_Refused_Coordinate(const POI_Info_Texts& now,
                                                           const POI_Info_Texts& filled);

// True when the name is empty or a coordinate is empty or not a number (a
// decimal comma counts as a point): the window asks before it saves such a POI.
bool POI_Info_Incomplete(const POI_Info_Texts& now);

// The captions of the number boxes (Lat, Long, Elevation, Proximity, Speed)
// that were edited to a text that is no number (a decimal comma counts as a
// point; an empty box is fine): saved as they stand they would lose it.
QStringList POI_Info_Not_Numbers(const POI_Info_Texts& now, const POI_Info_Texts& filled);

// What the window asks before it saves, empty when nothing is to be asked: the
// warning of an incomplete POI, led by a line naming the boxes that hold no
// number; or, for a complete POI with such boxes, that line and the choice.
QString POI_Info_Save_Question(const POI_Info_Texts& now, const POI_Info_Texts& filled);

struct POI_Info_Save {
    POI_Record record;
    bool changed = false; // false: nothing to write, no new time stamp
};

// The save table. now is the window's content, filled what it was filled
// with, old the record as it stood then. Boxes equal to their filled text
// keep old's value; edited ones are converted from the display units (a
// decimal comma read as the point); number boxes holding no number store the
// empty text, which the window has asked about first. When anything changed, Time
// is timeStamp and Distance -1. New POIs pass isNew and are always written.
POI_Info_Save POI_Info_Write_Back(const POI_Info_Texts& now, const POI_Info_Texts& filled,
                                  const POI_Record& old, int units, const QString& timeStamp,
                                  bool isNew);

// Puts a saved record into the list at Current_POI and sets Modified_Flag. A
// new POI (Current_POI = POI_Count() + 1) is appended, which counts it. False,
// with nothing stored, when Current_POI is outside 1..POI_Count() + 1 or the
// list is full.
bool POI_Info_Store(const POI_Record& r);

// Deletes POI Current_POI: the POIs above it move down and Current_POI stays
// on the POI that took its place, or the new last one (0 for an empty list).
// A new POI that was never saved is only dropped: the list and Modified_Flag
// stay as they were.
void POI_Info_Delete();

// The stored form of a typed text (filter mode 3) and of typed links (each
// decoded by mode 7, then stored by mode 12, joined by "|"); Replace Field
// stores what it is given the same way.
QString Typed_Text_To_Stored(const QString& shown);
QString Typed_Links_To_Stored(const QStringList& entries);

// The name rule: "@" marks speed information in device files and may not
// stand in a name. The text with its first "@" removed.
QString Remove_First_At(const QString& name);

// The message shown each time a "@" is removed.
inline const QString At_Rule_Title = QStringLiteral("Invalid Character entry");
inline const QString At_Rule_Message = QStringLiteral(
    "The character '@' is reserved for speed information and cannot be used in the POI name. "
    "If you want to enter speed information for this POI, please enter the speed in the "
    "'TourGuide Info' Speed box below.");

// The question asked before an incomplete POI is saved, and its buttons.
inline const QString Incomplete_Prompt =
    QStringLiteral("Warning: Valid POI must contain at least a Name, Longitude and Latitude\r\n\r\n"
                   "Click OK to continue or Cancel to continue editing this POI.");
inline const QStringList Incomplete_Buttons = {QStringLiteral("Cancel"),
                                               QStringLiteral("   OK   ")};

} // namespace qvn
