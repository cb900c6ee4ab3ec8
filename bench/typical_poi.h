/*
 * Builds one POI whose name, position, street number and phone change with the index while every
 * other field stays fixed, so a benchmark can fill the list with many alike but distinct records.
 */
#pragma once

// POI number i of a list shaped like typical GPX waypoints, for the benchmarks.
#include "document/poi_store.h"

inline qvn::POI_Record Typical_POI(long i) {
    qvn::POI_Record r;
    r.Name = QStringLiteral("Starbucks Coffee #%1").arg(i);
    // Positions repeat every 100000 and 77777 POIs: for i = 1 this gives "30.000126" and
    // "-119.999836".
    r.Latitude = QString::number(30.0 + double(i % 100000) / 7919.0, 'f', 6);
    r.Longitude = QString::number(-120.0 + double(i % 77777) / 6113.0, 'f', 6);
    r.Elevation = QStringLiteral("123.4");
    r.Time = QStringLiteral("2026-01-15T10:20:30Z");
    r.Comment = QStringLiteral("Open 6am-9pm");
    r.Description = QStringLiteral("Coffee shop with drive-thru &amp; wifi");
    r.Symbol = QStringLiteral("Restaurant");
    r.Category = QStringLiteral("Coffee");
    r.Address = QStringLiteral("%1 Main Street").arg(i % 9000 + 100);
    r.City = QStringLiteral("Springfield");
    r.State = QStringLiteral("OR");
    r.Country = QStringLiteral("USA");
    r.PostCode = QStringLiteral("97477");
    // Pads the last four digits with zeros: i = 7 gives "+1-541-555-0007".
    r.Phone = QStringLiteral("+1-541-555-%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
    r.Proximity = QStringLiteral("50");
    return r;
}
