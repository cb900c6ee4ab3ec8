#pragma once

// The display-free part of the all-POI map and of Street View: their page
// templates and the pages built from them. Every number reaches a page's
// script as a number literal and every text as a string literal; the pages
// show texts only as text nodes, so nothing a POI file holds can become
// markup or script. The widgets that show the pages are in web/ui/map_frame.h.

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace qvn {

// The all-POI page template: a map ("map_canvas", 560 x 535 px) beside a
// scrolling side bar ("side_bar", 250 x 535 px) that lists the POIs' labels.
// Placeholders: TMP_LAT, TMP_LON, TMP_ZOOM, MAP_TYPE, MLIST, RLIST.
QString All_POIs_Map_Template();

// The Street View page template: a panorama ("mappano", 825 x 450 px) at
// GPX_LAT, GPX_LON, looking at heading 34 and pitch 10.
QString StreetView_Template();

// tmpl with each placeholder replaced by its value, in one pass from the
// left: a value is never searched for placeholders itself.
QByteArray Fill_Template(const QByteArray& tmpl,
                         const QList<std::pair<QByteArray, QByteArray>>& values);

// The map zoom that shows a span of km: 12 below 15 km, ... 3 from 3600 km on.
int All_POIs_Zoom(double spanKm);

// The colour of route r (1-based): sixteen colours, taken again from the
// start for routes after the sixteenth.
QString Route_Colour(long r);

enum class All_POIs_Page_Status {
    Built,
    Nothing_Loaded, // no POI (of those asked for) and no route point
    Nothing_To_Show // POIs, but none with a valid position, and no route line
};

struct All_POIs_Page {
    QByteArray page; // UTF-8, ready to be written
    long markers = 0;
    long routes = 0;
    double centreLat = 0, centreLon = 0;
    int zoom = 0;
};

// Builds the all-POI page from tmpl over the whole list (markedOnly false) or
// over the POIs whose Mark_Flag is 1, and every route that has points. The
// extent counts every POI asked for, a coordinate that is no number as 0; only
// POIs with valid coordinates get a marker; the icon follows the POI's source
// file (the tenth and later files share the last icon).
All_POIs_Page_Status Build_All_POIs_Page(const QString& tmpl, bool markedOnly, All_POIs_Page& out);

// The Street View page for a position; false (page empty) when the position
// is not a pair of valid coordinates.
bool Build_Street_View_Page(const QString& tmpl, const QString& lat, const QString& lon,
                            QByteArray& page);

// The notices of the two views when nothing can be shown.
inline const QString No_Map_Position_Notice =
    QStringLiteral("None of the POIs has a valid position to show on the map.");
inline const QString No_Street_View_Position_Notice =
    QStringLiteral("The current POI has no valid position for Street View.");

} // namespace qvn
