/*
 * Converts between coordinates in degrees and the device formats' 32-bit counts of
 * hundred-thousandths of a degree. Text is scaled by 100000, then rounded and clamped; stored
 * counts are written back as decimal text, digit by digit.
 */
#include "formats/binary/device_numbers.h"

#include "services/units.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace qvn {

std::int32_t Round_To_Int32(double x) {
    if (std::isnan(x)) return 0;
    constexpr double lo = double(std::numeric_limits<std::int32_t>::min());
    constexpr double hi = double(std::numeric_limits<std::int32_t>::max());
    const double r = std::nearbyint(x); // the default rounding mode: halves to even
    // Comparing after rounding keeps the cast below in range: any r at or beyond a bound returns
    // that bound.
    if (r <= lo) return std::numeric_limits<std::int32_t>::min();
    if (r >= hi) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(r);
}

std::int32_t Coordinate_To_Units(const QString& text) {
    return Round_To_Int32(leading_number(text) * 100000.0);
}

QString Units_To_Coordinate_Text(std::int32_t value) {
    if (value == 0) return QStringLiteral("0");
    const bool negative = value < 0;
    // Widening to 64 bits first keeps the absolute value of -2147483648 representable.
    const std::int64_t v = std::llabs(std::int64_t(value));
    std::int64_t whole = v / 100000;
    std::int64_t frac = v % 100000;
    char buf[24];
    int n = 0;
    if (negative) buf[n++] = '-';
    if (whole > 0) {
        char digits[16];
        int d = 0;
        while (whole > 0) {
            digits[d++] = char('0' + whole % 10);
            whole /= 10;
        }
        while (d > 0) buf[n++] = digits[--d];
    }
    if (frac > 0) {
        int places = 5;
        // Trailing zeros are dropped along with their places: 1234500 gives whole 12 and frac
        // 34500, then frac 345 with 3 places, so the text is "12.345".
        while (frac % 10 == 0) {
            frac /= 10;
            --places;
        }
        buf[n++] = '.';
        // Leading zeros of the fraction are kept: value 100 gives frac 1 with 3 places, which
        // prints ".001".
        for (int k = places - 1; k >= 0; --k) {
            std::int64_t p = 1;
            for (int j = 0; j < k; ++j) p *= 10;
            buf[n++] = char('0' + (frac / p) % 10);
        }
    }
    return QString::fromLatin1(buf, n);
}

} // namespace qvn
