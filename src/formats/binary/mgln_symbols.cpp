/*
 * Maps Magellan category symbol names to Garmin symbol names through one fixed table of pairs.
 * Mgln_Symbols hands out the table itself with its length, and Garmin_Symbol_For searches it in
 * table order for a name, ignoring letter case. Several Magellan names share one Garmin symbol
 * ("atm" and "bank" both give "Bank"), so a Garmin symbol does not lead back to a single Magellan
 * name.
 */
#include "formats/binary/mgln_symbols.h"

#include <iterator>

namespace qvn {

namespace {
// clang-format off
const Mgln_Symbol kSymbols[] = {
    {"default", "Waypoint"},
    {"airport", "Airport"},
    {"amusement_park", "Amusement Park"},
    {"atm", "Bank"},
    {"auto_club", "Car Repair"},
    {"auto_dealerships", "Car Rental"},
    {"bank", "Bank"},
    {"border_crossing", "Waypoint"},
    {"bowling_center", "Bowling"},
    {"business_facility", "Waypoint"},
    {"bus_station", "Ground Transportation"},
    {"car_dealer", "Car Rental"},
    {"casino", "Waypoint"},
    {"cinema", "Movie Theater"},
    {"city_center2", "City (Capitol)"},
    {"city_hall", "City Hall"},
    {"community_center", "Waypoint"},
    {"commuter_rail", "Waypoint"},
    {"conf_center", "Waypoint"},
    {"courthouse", "City Hall"},
    {"entertainment", "Live Theater"},
    {"ferry_station", "Waypoint"},
    {"gas_station", "Gas Station"},
    {"golf_course", "Golf Course"},
    {"grocery_store", "Shopping Center"},
    {"historical_monument", "Waypoint"},
    {"hospital", "Medical Facility"},
    {"hotel", "Lodging"},
    {"library", "Library"},
    {"marina", "Marina"},
    {"motorcycle_dealer", "Waypoint"},
    {"museum", "Museum"},
    {"named_place", "Waypoint"},
    {"nightlife", "Waypoint"},
    {"open_parking", "Waypoint"},
    {"parking_garage", "Waypoint"},
    {"parks", "Park"},
    {"park_ride", "Waypoint"},
    {"police_station", "Police Station"},
    {"public_sports_airport", "Parachute Area"},
    {"railway_station", "Ground Transportation"},
    {"recreation", "Waypoint"},
    {"recreation_facility", "Waypoint"},
    {"rentacar", "Car Rental"},
    {"restaurant", "Restaurant"},
    {"rest_area", "Picnic Area"},
    {"school", "School"},
    {"shopping_center", "Shopping Center"},
    {"skating_rink", "Ice Skating"},
    {"ski_resort", "Skiing Area"},
    {"sports_centre", "Fitness Center"},
    {"sport_arena", "Stadium"},
    {"theater", "Live Theater"},
    {"tourist_attraction", "Waypoint"},
    {"tourist_office", "Information"},
    {"university", "Waypoint"},
    {"vehicle_repair", "Car Repair"},
    {"winery", "Winery"},
    {"camping", "Winery"},
    {"clothing", "Department Store"},
    {"emergency", "Medical Facility"},
    {"hair", "Waypoint"},
    {"health", "Medical Facility"},
    {"home", "Waypoint"},
    {"misc", "Waypoint"},
    {"speedtrap", "Waypoint"},
    {"worship", "Church"},
};
// clang-format on
} // namespace

// Returns a pointer to the static table, valid for the whole run; count may be null, and when
// given it receives the length that std::size takes at compile time.
const Mgln_Symbol* Mgln_Symbols(int* count) {
    if (count) *count = int(std::size(kSymbols));
    return kSymbols;
}

QString Garmin_Symbol_For(const QString& magellan) {
    // An empty name matches no entry, so it comes back empty before the scan.
    if (magellan.isEmpty()) return {};
    // A linear scan whose first match wins; each entry's bytes are read as Latin-1, so "ATM"
    // matches "atm" and yields "Bank".
    for (const Mgln_Symbol& s : kSymbols)
        if (magellan.compare(QLatin1String(s.magellan), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(s.garmin);
    // An unknown name gives an empty string, not the "Waypoint" of the "default" entry, so callers
    // can tell a miss from a match.
    return {};
}

} // namespace qvn
