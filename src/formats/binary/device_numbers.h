#pragma once

// Numbers as the device formats (OV2, MGLN) store them: coordinates as whole
// hundred-thousandths of a degree in 32 bits, other values as whole numbers.

#include <QString>

#include <cstdint>

namespace qvn {

// x rounded to a whole number, halves to the even neighbour, held to the
// 32-bit range (NaN gives 0).
std::int32_t Round_To_Int32(double x);

// The number at the start of a coordinate text (0 when there is none) times
// 100000, rounded as Round_To_Int32.
std::int32_t Coordinate_To_Units(const QString& text);

// A stored coordinate as POI text: value / 100000 with "." as the decimal
// point, no trailing zeros, no "0" before the point (".5", "-.5"), "0" for 0.
QString Units_To_Coordinate_Text(std::int32_t value);

} // namespace qvn
