#pragma once

#include <QString>
#include <QStringView>

namespace qvn {

// Converts the number in value between unit systems (1 imperial, anything
// else metric) for a quantity kind (0 length in metres/feet, anything else
// km/miles or km/h/mph), keeping digits decimals. "." is the decimal point and
// values between -1 and 1 have no leading "0" (".5").
QString unit_convert(const QString& value, int from, int to, int kind, int digits);

// The number a text begins with: leading blanks skipped, "." as the decimal
// point whatever the locale, reading stops at the first character that cannot
// continue the number; 0 when the text does not begin with one.
double leading_number(QStringView text);

// Arc cosine in radians; never NaN (x at or below -1 gives pi, at or above 1 gives 0).
double acos(double x);

// Sets Distance of every POI 1..POI_Count() from the reference point.
void Compute_Distance(const QString& lon, const QString& lat);

// Great-circle distance in km between two points given as decimal-degree texts.
double Compute_Distance_AB(const QString& lonA, const QString& latA, const QString& lonB,
                           const QString& latB);

} // namespace qvn
