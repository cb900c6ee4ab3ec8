#pragma once

// The category symbols of MGLN files and the Garmin symbol each stands for.

#include <QString>

namespace qvn {

struct Mgln_Symbol {
    const char* magellan;
    const char* garmin;
};

// The 67 Magellan symbol names, each with its Garmin symbol, in table order.
const Mgln_Symbol* Mgln_Symbols(int* count);

// The Garmin symbol for a Magellan symbol name (letter case ignored); empty
// when the name is not in the table.
QString Garmin_Symbol_For(const QString& magellan);

} // namespace qvn
