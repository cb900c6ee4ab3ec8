#pragma once

// The program's own strip of 249 map symbols (24 x 24 pixels each, side by
// side), shared by the GPI writer, which embeds single icons in its files, and
// the edit window's symbol preview. The strip is an 8-bit BMP file with one
// 256-colour palette (black at 0, white at 255, magenta as the transparent
// colour), built into the core library as the resource ":/media/map_icons.bmp".
// It is drawn by tools/symbol_strip; see the notice beside the bitmap.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace qvn {

constexpr int kMapIconCount = 249;
constexpr int kMapIconSize = 24;
constexpr int kMapIconStripWidth = kMapIconCount * kMapIconSize; // 5976
// The BMP's layout: 14-byte file header, 40-byte information header, 256
// palette entries of 4 bytes, then the rows, bottom row first, without padding.
constexpr int kMapIconPixelOffset = 14 + 40 + 256 * 4; // 1078
constexpr int kMapIconFileSize = kMapIconPixelOffset + kMapIconStripWidth * kMapIconSize;

// Palette indices with a fixed meaning.
constexpr std::uint8_t kMapIconBlack = 0;
constexpr std::uint8_t kMapIconWhite = 255;
constexpr std::uint8_t kMapIconTransparent = 254; // magenta, 0xFF00FF
constexpr std::uint32_t kMapIconMagenta = 0xFF00FFu;

// The whole BMP file (the resource `MAP_ICONS`); empty only when the
// resource is missing from the build.
const QByteArray& Map_Icons_Bytes();

// The 249 symbol names in strip order: name k - 1 belongs to icon k.
const QStringList& Map_Icon_Names();

// The icon number (1..249) of a name, compared exactly; 0 when none.
int Map_Icon_Number(const QString& name);
// The same, compared without regard to letter case (the first in strip order).
int Map_Icon_Number_Any_Case(const QString& name);

// The 256 palette colours as 0xRRGGBB.
const std::array<std::uint32_t, 256>& Map_Icon_Palette();

// The palette indices of icon k (1..249), 24 x 24 bytes, top row first;
// empty for a number out of range or a missing strip.
QByteArray Map_Icon_Pixels(int k);

// Icon k as 24 x 24 colours 0xAARRGGBB, top row first: transparent pixels are
// `background` (for a preview on white pass 0xFFFFFFFF). Empty when out of range.
QList<std::uint32_t> Map_Icon_Colours(int k, std::uint32_t background);

} // namespace qvn
