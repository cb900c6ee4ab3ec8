#include "editwindow/address_lookup.h"

#include "web/geocoding.h"

namespace qvn {

QString Address_Lookup_Query(const QString& address, const QString& city, const QString& state,
                             const QString& zipcode, const QString& country) {
    const QString sep = QStringLiteral("+");
    QString a = address.isEmpty() ? QString() : address + sep;
    QString rest;
    if (!city.isEmpty()) rest += city + sep;
    if (!state.isEmpty()) rest += state + sep;
    // The post code narrows a city down; next to a street address it only
    // confuses the service.
    if (!zipcode.isEmpty() && a.isEmpty()) rest += zipcode + sep;
    if (!country.isEmpty()) rest += country + sep;
    if (!a.isEmpty() && rest.isEmpty()) a = Fold_Lone_Address(a, sep);
    QString q = a + rest;
    q.remove(QLatin1Char('#'));
    return q;
}

} // namespace qvn
