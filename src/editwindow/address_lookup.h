#pragma once

// The edit window's single-address lookup without its widgets: the query made
// from the window's contact boxes, and what the user is told.

#include <QString>

namespace qvn {

// The query from the boxes as typed: the address, then the city, the state,
// the post code (only without an address) and the country, each that is not
// empty followed by "+". An address that is the only part has its lines
// folded and a phone number after it cut off. Every "#" is removed. Empty
// when every box is empty; the request takes the query without its last
// character.
QString Address_Lookup_Query(const QString& address, const QString& city, const QString& state,
                             const QString& zipcode, const QString& country);

inline const QString No_Address_Notice =
    QStringLiteral("You need to enter at least some address information");

} // namespace qvn
