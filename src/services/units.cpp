#include "services/units.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace qvn {

namespace {

constexpr double kFeetPerMetre = 3.2808399;
constexpr double kMilesPerKm = 0.621371192;
constexpr double kEarthRadiusKm = 6371.0;

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// x rounded to digits decimals (exact halves to the even neighbour), written
// without trailing zeros and without the "0" before the point (".5").
QString formatRounded(double x, int digits) {
    if (!std::isfinite(x) || std::fabs(x) >= 1e15) return QString::number(x, 'g', 15);
    if (digits < 0) digits = 0;
    if (digits > 20) digits = 20;
    // printf rounds the exact binary value, ties to even: 2.5 gives "2".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, x);
    std::string s(buf);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    if (s.rfind("0.", 0) == 0)
        s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0)
        s.erase(1, 1);
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

} // namespace

double radians(double degrees) {
    return degrees * 3.1415926 / 180.0;
}

Great_Circle_Point Great_Circle_At(double lat, double lon) {
    return Great_Circle_Point{lat, lon, std::cos(lat), std::sin(lat)};
}

double Great_Circle_Km(const Great_Circle_Point& a, const Great_Circle_Point& b) {
    const double c = a.cosLat * b.cosLat * std::cos(a.lon - b.lon) + a.sinLat * b.sinLat;
    return qvn::acos(c) * kEarthRadiusKm;
}

double Great_Circle_Km(double latA, double lonA, double latB, double lonB) {
    return Great_Circle_Km(Great_Circle_At(latA, lonA), Great_Circle_At(latB, lonB));
}

double leading_number(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    std::string num;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-') num += '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < n && isDigit(text[i])) {
        num += char(text[i++].unicode());
        ++mantissaDigits;
    }
    if (i < n && text[i] == u'.') {
        num += '.';
        ++i;
        while (i < n && isDigit(text[i])) {
            num += char(text[i++].unicode());
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return 0.0;
    // An exponent counts only when digits follow it ("12e" is 12).
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        std::string exp = "e";
        if (j < n && (text[j] == u'-' || text[j] == u'+')) exp += char(text[j++].unicode());
        const qsizetype firstDigit = j;
        while (j < n && isDigit(text[j])) exp += char(text[j++].unicode());
        if (j > firstDigit) num += exp;
    }
    double v = 0.0;
    const auto res = std::from_chars(num.data(), num.data() + num.size(), v);
    if (res.ec != std::errc()) return 0.0;
    return v;
}

QString unit_convert(const QString& value, int from, int to, int kind, int digits) {
    if (value.isEmpty()) return QString();
    double x = leading_number(value);
    const double factor = kind == 0 ? kFeetPerMetre : kMilesPerKm;
    if (from != 1 && to == 1)
        x *= factor;
    else if (from == 1 && to != 1)
        x /= factor;
    return formatRounded(x, digits);
}

double acos(double x) {
    if (1.0 - x < 0.00000000001) return 0.0;
    // At or below -1 (antipodes, or rounding just past them) the square root
    // below is of a negative number; the angle is the straight one.
    if (x <= -1.0) return 4.0 * std::atan(1.0);
    return std::atan(-x / std::sqrt(1.0 - x * x)) + 2.0 * std::atan(1.0);
}

double Compute_Distance_AB(const QString& lonA, const QString& latA, const QString& lonB,
                           const QString& latB) {
    return Great_Circle_Km(radians(leading_number(latA)), radians(leading_number(lonA)),
                           radians(leading_number(latB)), radians(leading_number(lonB)));
}

} // namespace qvn
