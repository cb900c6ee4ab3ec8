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

// Distances are capped here when stored in a POI.
constexpr double kDistanceCapKm = 5100.0;

// Degrees to radians with the seven-decimal pi the stored distances were
// always computed with, so sorting and route filters give the same results.
double radians(double degrees);

// Great-circle distance in km between two points in radians, by the spherical
// law of cosines. Every distance the program compares goes through this one
// function, so fast searches and plain loops agree to the last bit.
double Great_Circle_Km(double latA, double lonA, double latB, double lonB);

// A point in radians with the cosine and sine of its latitude worked out once,
// for code that measures one point against many. The distance of two such
// points is bit for bit the one of the four-number form above (same
// operations in the same order).
struct Great_Circle_Point {
    double lat = 0.0;
    double lon = 0.0;
    double cosLat = 1.0;
    double sinLat = 0.0;
};
Great_Circle_Point Great_Circle_At(double lat, double lon);
double Great_Circle_Km(const Great_Circle_Point& a, const Great_Circle_Point& b);

// Great-circle distance in km between two points given as decimal-degree texts.
double Compute_Distance_AB(const QString& lonA, const QString& latA, const QString& lonB,
                           const QString& latB);

} // namespace qvn
