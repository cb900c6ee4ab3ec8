#pragma once

// Sort by Best Route without its window: the list reordered into a driving
// tour that starts at the current POI and always goes on to the POI with the
// shortest driving distance from the last one, the distances read from the
// text of a driving-directions page fetched for every pair.

#include <QString>

#include <functional>

namespace qvn {

class WebBrowser;

// What a directions page says.
struct Directions_Reading {
    enum Kind {
        Empty,      // no answer
        Distance,   // " - about " with the distance before it
        Same_Place, // "The start address and destination address are the same"
        No_Route,   // "We could not calculate directions"
        Other,      // anything else (taken as distance 0)
    };
    Kind kind = Empty;
    double value = 0.0; // for Distance: km or miles as the page gives them (m and ft converted)
};
Directions_Reading Read_Directions_Page(const QString& text);

// The request for the directions from point 1 to point 2: the host of
// Directions_Address with "/m/directions?saddr=lat1,lon1&daddr=lat2,lon2&doflg=ptm",
// each coordinate trimmed and percent-encoded.
QString Directions_Request_URL(const QString& lat1, const QString& lon1, const QString& lat2,
                               const QString& lon2);

// Asks browser for url and gives the page text. An empty answer is tried
// once more after the message "Retry"; still empty, the message "nothing
// found" follows and the cancel flag is raised. When the service cannot be
// reached at all (WebBrowser::Unreachable, a time-out included) the text is
// empty, *unreachable is set and nothing is shown.
QString Directions_Request(WebBrowser& browser, const QString& url, bool* unreachable = nullptr);

// The file the log of the new order goes to: a text file of its own in the
// work folder (the shared work file is rewritten by the small map page as
// soon as the first card is shown, while the viewer may still be starting).
QString Best_Route_Log_File();

// The whole command (Tools > Sort by Best Route). viewOnMap shows the new list
// on the all-POI map when the user asks for it at the end. A directions
// service that cannot be reached ends the run with one message: the POIs put
// on the route so far come first, the rest follow in list order, and neither
// the log nor the map is offered.
void Sort_By_Best_Route(WebBrowser& browser, const std::function<void()>& viewOnMap);

extern const QString Best_Route_Internet_Message;
extern const QString Best_Route_Warning;
extern const QString Best_Route_Log_Question;
extern const QString Best_Route_Map_Question;

} // namespace qvn
