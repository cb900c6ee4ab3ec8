#pragma once

// The edit window's map page without its widgets: the page template, the page
// built from the window's content, the status text that the page's script
// keeps in its body (the marker, the circles and the zoom) read back, and
// what the circle list takes from it.
//
// Every number reaches the page's script as a number literal; a value that is
// no number is not drawn, so nothing typed into a box or read from a file can
// become script. The page numbers its circles by their row in the circle
// list, also when a row is not drawn, so the status text always pairs with
// the rows.

#include "editwindow/poi_info_record.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace qvn {

// Colours of the shapes on the page.
enum Edit_Map_Mode {
    Map_Mode_Plain = 0,     // green: alert circles and bearing sectors
    Map_Mode_Proximity = 1, // blue: the proximity circle
    Map_Mode_Highlight = 2, // red: the circle or bearing clicked in its list
};

// One alert circle as the page gets it: its centre as shown in the list and
// its radius in whole metres.
struct Edit_Map_Circle {
    QString Latitude, Longitude, Radius;
    int Mode = Map_Mode_Plain;
};

// One bearing as the page gets it, in degrees.
struct Edit_Map_Bearing {
    QString Angle, Tolerance;
    bool BiDir = false;
    int Mode = Map_Mode_Plain;
};

// What a page shows.
struct Edit_Map_Content {
    QString Lat, Lon; // the marker (also the map's centre)
    int Zoom = 0;
    long Proximity = 0; // whole metres; 0 draws a circle of 1 cm
    QList<Edit_Map_Circle> Circles;
    QList<Edit_Map_Bearing> Bearings;
    int Width = 511, Height = 318; // pixels
    QString Map_Type;              // a Default_Map_Type value
};

// The page template, titled "POI Edit Map", loading the map API with its
// geometry library. Placeholders: GPX_LAT, GPX_LON, MAP_ZOOM, GPX_PROX,
// "var CIRCLE_LIST;", "var BEARING_LIST;", MAP_WIDTH, MAP_HEIGHT, MAP_TYPE.
QString Edit_Map_Template();

// The page for content. False, leaving page empty, when the marker's position
// is not a pair of coordinates in range. Circles whose centre or radius and
// bearings whose angle or tolerance are no numbers are left out.
bool Build_Edit_Map_Page(const QString& tmpl, const Edit_Map_Content& content, QString& page);

// The page size in pixels: 511 x 318, or 904 x 599 while the map is
// maximized, times scale, rounded halves to even.
struct Edit_Map_Size {
    int width = 0, height = 0;
};
Edit_Map_Size Edit_Map_Page_Size(bool maximized, double scale);

// The proximity box's text in whole metres (units 1: the box shows feet); 0
// for an empty box or a text that is no number.
long Edit_Map_Proximity(const QString& proximityText, int units);

// The circle list's rows for the page: the radius converted to whole metres;
// highlighted (-1 for none) is the row drawn in red.
QList<Edit_Map_Circle> Edit_Map_Circles(const QList<Circle_Row>& rows, int units, int highlighted);
// The bearing list's rows for the page.
QList<Edit_Map_Bearing> Edit_Map_Bearings(const QList<Bearing_Row>& rows, int highlighted);

// The page's status text read back. The text is taken line by line, each
// line trimmed: a web view gives LF line ends, drops the blank before each
// break and may put the map's own texts before the status lines.
struct Edit_Map_Status {
    bool marker = false; // a "Marker =" line with two numbers in range
    QString markerLon, markerLat;
    std::optional<double> zoom;    // from the last "Zoom =" line, else the marker line
    QMap<int, Circle_Row> circles; // by row index from 0; the radius stays empty
    bool markerLine = false;       // a "Marker =" line, whatever it holds
};
Edit_Map_Status Read_Edit_Map_Status(const QString& bodyText);

// The zoom the status shows, when it is above 0.
std::optional<int> Positive_Zoom(const Edit_Map_Status& status);

// The zoom of the page as the window keeps it: the page's zoom when it shows
// one above 0, 0 when it shows 0 or less, current when the text shows none.
int Edit_Map_Zoom_From(const QString& bodyText, int current);

// What Grab does to the circle list with the circles the page shows: row k
// (from 1) takes the position of the page's circle k - 1; circles beyond the
// rows are appended with newRadius. At most 20 rows.
struct Circle_Grab {
    bool none = false;   // the page shows no circle: nothing changed
    bool beyond = false; // the page shows circles past the 20th: left out
    int updated = 0, added = 0;
};
Circle_Grab Grab_Circles(const Edit_Map_Status& status, QList<Circle_Row>& rows,
                         const QString& newRadius);

// Notices of the map pane and of the lists.
inline const QString Move_Marker_First_Notice =
    QStringLiteral("You must move the marker first before you can get the coordinates.");
inline const QString No_Circle_To_Grab_Notice = QStringLiteral("No circle to grab!");
inline const QString Circle_List_Full_Notice = QStringLiteral(
    "A POI holds at most 20 alert circles. Delete a circle before you add another one.");
inline const QString Circles_Left_Out_Notice = QStringLiteral(
    "A POI holds at most 20 alert circles: the circles after the 20th were not taken.");
inline const QString Bearing_List_Full_Notice =
    QStringLiteral("A POI holds at most 5 bearings. Delete a bearing before you add another one.");

} // namespace qvn
