// The program's own symbol strip: names, lookups and pixels.

#include "formats/binary/symbol_strip.h"

#include "formats/binary/byte_buffer.h"
#include "services/hash_tables.h"

#include <QFile>

namespace qvn {

namespace {

// Icon numbers are index + 1. Map_Icon_Pixels rejects any number above kMapIconCount, so a name
// beyond that count would get a number with no pixels.
QStringList makeNames() {
    // Strip order: name k - 1 belongs to icon k. Several names hold a comma;
    // each is one name.
    return {
        QStringLiteral("Anchor"),
        QStringLiteral("Bell"),
        QStringLiteral("Diamond, Green"),
        QStringLiteral("Diamond, Red"),
        QStringLiteral("Diver Down Flag 1"),
        QStringLiteral("Diver Down Flag 2"),
        QStringLiteral("Bank"),
        QStringLiteral("Fishing Area"),
        QStringLiteral("Gas Station"),
        QStringLiteral("Horn"),
        QStringLiteral("Residence"),
        QStringLiteral("Restaurant"),
        QStringLiteral("Light"),
        QStringLiteral("Bar"),
        QStringLiteral("Skull and Crossbones"),
        QStringLiteral("Square, Green"),
        QStringLiteral("Square, Red"),
        QStringLiteral("Buoy, White"),
        QStringLiteral("Waypoint"),
        QStringLiteral("Shipwreck"),
        QStringLiteral("Man Overboard"),
        QStringLiteral("Navaid, Amber"),
        QStringLiteral("Navaid, Black"),
        QStringLiteral("Navaid, Blue"),
        QStringLiteral("Navaid, Green"),
        QStringLiteral("Navaid, Green/Red"),
        QStringLiteral("Navaid, Green/White"),
        QStringLiteral("Navaid, Orange"),
        QStringLiteral("Navaid, Red"),
        QStringLiteral("Navaid, Red/Green"),
        QStringLiteral("Navaid, Red/White"),
        QStringLiteral("Navaid, Violet"),
        QStringLiteral("Navaid, White"),
        QStringLiteral("Navaid, White/Green"),
        QStringLiteral("Navaid, White/Red"),
        QStringLiteral("Dot, White"),
        QStringLiteral("Radio Beacon"),
        QStringLiteral("Boat Ramp"),
        QStringLiteral("Campground"),
        QStringLiteral("Restroom"),
        QStringLiteral("Shower"),
        QStringLiteral("Drinking Water"),
        QStringLiteral("Telephone"),
        QStringLiteral("Medical Facility"),
        QStringLiteral("Information"),
        QStringLiteral("Parking Area"),
        QStringLiteral("Park"),
        QStringLiteral("Picnic Area"),
        QStringLiteral("Scenic Area"),
        QStringLiteral("Skiing Area"),
        QStringLiteral("Swimming Area"),
        QStringLiteral("Dam"),
        QStringLiteral("Controlled Area"),
        QStringLiteral("Danger Area"),
        QStringLiteral("Restricted Area"),
        QStringLiteral("Ball Park"),
        QStringLiteral("Car"),
        QStringLiteral("Hunting Area"),
        QStringLiteral("Shopping Center"),
        QStringLiteral("Lodging"),
        QStringLiteral("Mine"),
        QStringLiteral("Trail Head"),
        QStringLiteral("Truck Stop"),
        QStringLiteral("Exit"),
        QStringLiteral("Flag"),
        QStringLiteral("Circle with X"),
        QStringLiteral("Mile Marker"),
        QStringLiteral("TracBack Point"),
        QStringLiteral("Golf Course"),
        QStringLiteral("City (Small)"),
        QStringLiteral("City (Medium)"),
        QStringLiteral("City (Large)"),
        QStringLiteral("City (Capitol)"),
        QStringLiteral("Amusement Park"),
        QStringLiteral("Bowling"),
        QStringLiteral("Car Rental"),
        QStringLiteral("Car Repair"),
        QStringLiteral("Fast Food"),
        QStringLiteral("Fitness Center"),
        QStringLiteral("Movie Theater"),
        QStringLiteral("Museum"),
        QStringLiteral("Pharmacy"),
        QStringLiteral("Pizza"),
        QStringLiteral("Post Office"),
        QStringLiteral("RV Park"),
        QStringLiteral("School"),
        QStringLiteral("Stadium"),
        QStringLiteral("Department Store"),
        QStringLiteral("Zoo"),
        QStringLiteral("Convenience Store"),
        QStringLiteral("Live Theater"),
        QStringLiteral("Scales"),
        QStringLiteral("Toll Booth"),
        QStringLiteral("Bridge"),
        QStringLiteral("Building"),
        QStringLiteral("Cemetery"),
        QStringLiteral("Church"),
        QStringLiteral("Civil"),
        QStringLiteral("Crossing"),
        QStringLiteral("Ghost Town"),
        QStringLiteral("Levee"),
        QStringLiteral("Military"),
        QStringLiteral("Oil Field"),
        QStringLiteral("Tunnel"),
        QStringLiteral("Beach"),
        QStringLiteral("Forest"),
        QStringLiteral("Summit"),
        QStringLiteral("Geocache"),
        QStringLiteral("Geocache Found"),
        QStringLiteral("Contact, Afro"),
        QStringLiteral("Contact, Alien"),
        QStringLiteral("Contact, Ball Cap"),
        QStringLiteral("Contact, Biker"),
        QStringLiteral("Contact, Bug"),
        QStringLiteral("Contact, Cat"),
        QStringLiteral("Contact, Dog"),
        QStringLiteral("Contact, Dreadlocks"),
        QStringLiteral("Contact, Female1"),
        QStringLiteral("Contact, Big Ears"),
        QStringLiteral("Contact, Female2"),
        QStringLiteral("Contact, Female3"),
        QStringLiteral("Contact, Goatee"),
        QStringLiteral("Contact, Kung-Fu"),
        QStringLiteral("Contact, Pig"),
        QStringLiteral("Contact, Pirate"),
        QStringLiteral("Contact, Ranger"),
        QStringLiteral("Contact, Smiley"),
        QStringLiteral("Contact, Spike"),
        QStringLiteral("Contact, Sumo"),
        QStringLiteral("Water Hydrant"),
        QStringLiteral("Airport"),
        QStringLiteral("Heliport"),
        QStringLiteral("Private Field"),
        QStringLiteral("Soft Field"),
        QStringLiteral("Tall Tower"),
        QStringLiteral("Short Tower"),
        QStringLiteral("Glider Area"),
        QStringLiteral("Ultralight Area"),
        QStringLiteral("Parachute Area"),
        QStringLiteral("Seaplane Base"),
        QStringLiteral("Flag, Red"),
        QStringLiteral("Flag, Blue"),
        QStringLiteral("Flag, Green"),
        QStringLiteral("Pin, Red"),
        QStringLiteral("Pin, Blue"),
        QStringLiteral("Pin, Green"),
        QStringLiteral("Block, Red"),
        QStringLiteral("Block, Blue"),
        QStringLiteral("Block, Green"),
        QStringLiteral("Bike Trail"),
        QStringLiteral("Fishing Hot Spot Facility"),
        QStringLiteral("Police Station"),
        QStringLiteral("Ski Resort"),
        QStringLiteral("Ice Skating"),
        QStringLiteral("Wrecker"),
        QStringLiteral("Anchor Prohibited"),
        QStringLiteral("Beacon"),
        QStringLiteral("Coast Guard"),
        QStringLiteral("Reef"),
        QStringLiteral("Weed Bed"),
        QStringLiteral("Dropoff"),
        QStringLiteral("Dock"),
        QStringLiteral("Marina"),
        QStringLiteral("Bait and Tackle"),
        QStringLiteral("Stump"),
        QStringLiteral("Circle, Red"),
        QStringLiteral("Circle, Green"),
        QStringLiteral("Circle, Blue"),
        QStringLiteral("Diamond, Blue"),
        QStringLiteral("Oval, Red"),
        QStringLiteral("Oval, Green"),
        QStringLiteral("Oval, Blue"),
        QStringLiteral("Rectangle, Red"),
        QStringLiteral("Rectangle, Green"),
        QStringLiteral("Rectangle, Blue"),
        QStringLiteral("Square, Blue"),
        QStringLiteral("Letter A, Red"),
        QStringLiteral("Letter A, Green"),
        QStringLiteral("Letter A, Blue"),
        QStringLiteral("Letter B, Red"),
        QStringLiteral("Letter B, Green"),
        QStringLiteral("Letter B, Blue"),
        QStringLiteral("Letter C, Red"),
        QStringLiteral("Letter C, Green"),
        QStringLiteral("Letter C, Blue"),
        QStringLiteral("Letter D, Red"),
        QStringLiteral("Letter D, Green"),
        QStringLiteral("Letter D, Blue"),
        QStringLiteral("Number 0, Red"),
        QStringLiteral("Number 0, Green"),
        QStringLiteral("Number 0, Blue"),
        QStringLiteral("Number 1, Red"),
        QStringLiteral("Number 1, Green"),
        QStringLiteral("Number 1, Blue"),
        QStringLiteral("Number 2, Red"),
        QStringLiteral("Number 2, Green"),
        QStringLiteral("Number 2, Blue"),
        QStringLiteral("Number 3, Red"),
        QStringLiteral("Number 3, Green"),
        QStringLiteral("Number 3, Blue"),
        QStringLiteral("Number 4, Red"),
        QStringLiteral("Number 4, Green"),
        QStringLiteral("Number 4, Blue"),
        QStringLiteral("Number 5, Red"),
        QStringLiteral("Number 5, Green"),
        QStringLiteral("Number 5, Blue"),
        QStringLiteral("Number 6, Red"),
        QStringLiteral("Number 6, Green"),
        QStringLiteral("Number 6, Blue"),
        QStringLiteral("Number 7, Red"),
        QStringLiteral("Number 7, Green"),
        QStringLiteral("Number 7, Blue"),
        QStringLiteral("Number 8, Red"),
        QStringLiteral("Number 8, Green"),
        QStringLiteral("Number 8, Blue"),
        QStringLiteral("Number 9, Red"),
        QStringLiteral("Number 9, Green"),
        QStringLiteral("Number 9, Blue"),
        QStringLiteral("Triangle, Blue"),
        QStringLiteral("Triangle, Green"),
        QStringLiteral("Triangle, Red"),
        QStringLiteral("Contact, Blonde"),
        QStringLiteral("Contact, Clown"),
        QStringLiteral("Contact, Glasses"),
        QStringLiteral("Contact, Panda"),
        QStringLiteral("Multi-Cache"),
        QStringLiteral("Letterbox Cache"),
        QStringLiteral("Puzzle Cache"),
        QStringLiteral("Library"),
        QStringLiteral("Ground Transportation"),
        QStringLiteral("City Hall"),
        QStringLiteral("Winery"),
        QStringLiteral("ATV"),
        QStringLiteral("Hunting"),
        QStringLiteral("Big Game"),
        QStringLiteral("Blood Trail"),
        QStringLiteral("Cover"),
        QStringLiteral("Covey"),
        QStringLiteral("Food Source"),
        QStringLiteral("Furbearer"),
        QStringLiteral("Lodge"),
        QStringLiteral("Small Game"),
        QStringLiteral("Animal Tracks"),
        QStringLiteral("Treed Quarry"),
        QStringLiteral("Tree Stand"),
        QStringLiteral("Truck"),
        QStringLiteral("Upland Game"),
        QStringLiteral("Waterfowl"),
        QStringLiteral("Water Source"),
    };
}

// exact maps names as written, and anyCase maps case-folded names; both go to the icon number.
struct Lookup {
    Hash_Map<QString, int> exact;
    Hash_Map<QString, int> anyCase;
};

const Lookup& lookup() {
    // The function-local static is built once, on the first call, and C++ makes that
    // initialization thread-safe.
    static const Lookup l = [] {
        Lookup m;
        const QStringList& names = Map_Icon_Names();
        m.exact.reserve(std::size_t(names.size()));
        m.anyCase.reserve(std::size_t(names.size()));
        for (int k = 0; k < names.size(); ++k) {
            // The stored value is k + 1, which keeps 0 free as the "no match" result of both
            // lookups.
            m.exact.insert_or_assign(names.at(k), k + 1);
            m.anyCase.emplace(names.at(k).toCaseFolded(), k + 1);
        }
        return m;
    }();
    return l;
}

// Returns the 32-bit little-endian value at byte offset at, read through Byte_Reader.
quint32 le32(const QByteArray& b, int at) {
    std::uint32_t v = 0;
    Byte_Reader(b).u32(at, v);
    return v;
}

// The strip as built: its size and its header fields must be the ones the
// readers rely on, or nothing is taken from it.
bool stripUsable(const QByteArray& b) {
    // These are BMP header fields: offset 10 is the pixel data offset, 14 the information header
    // size, 18 the width, 22 the height, the high half at 26 the bits per pixel, and 30 the
    // compression. The exact file size check keeps every row read in Map_Icon_Pixels inside the
    // bytes.
    return b.size() == kMapIconFileSize && b.startsWith("BM") &&
           le32(b, 10) == quint32(kMapIconPixelOffset) && le32(b, 14) == 40 &&
           le32(b, 18) == quint32(kMapIconStripWidth) && le32(b, 22) == quint32(kMapIconSize) &&
           (le32(b, 26) >> 16) == 8 && le32(b, 30) == 0;
}

} // namespace

// Loaded once. The result is empty if the resource cannot be opened or fails stripUsable, and
// every reader below checks isEmpty before using it.
const QByteArray& Map_Icons_Bytes() {
    static const QByteArray bytes = [] {
        QFile f(QStringLiteral(":/media/map_icons.bmp"));
        if (!f.open(QIODevice::ReadOnly)) return QByteArray();
        QByteArray b = f.readAll();
        return stripUsable(b) ? b : QByteArray();
    }();
    return bytes;
}

const QStringList& Map_Icon_Names() {
    static const QStringList names = makeNames();
    return names;
}

// Exact, case-sensitive lookup. An unknown or empty name gives 0.
int Map_Icon_Number(const QString& name) {
    const auto& exact = lookup().exact;
    const auto it = exact.find(name);
    return it == exact.end() ? 0 : it->second;
}

// The query is case-folded the same way the keys were, so "anchor" and "ANCHOR" both match
// "Anchor".
int Map_Icon_Number_Any_Case(const QString& name) {
    const auto& anyCase = lookup().anyCase;
    const auto it = anyCase.find(name.toCaseFolded());
    return it == anyCase.end() ? 0 : it->second;
}

// Built once from the strip. If the strip is missing, every entry stays 0.
const std::array<std::uint32_t, 256>& Map_Icon_Palette() {
    static const std::array<std::uint32_t, 256> palette = [] {
        std::array<std::uint32_t, 256> p{};
        const QByteArray& b = Map_Icons_Bytes();
        if (b.isEmpty()) return p;
        // Entry i starts at byte 54 + 4 * i, just after the 14-byte file header and the 40-byte
        // information header. For example, the bytes FF 00 FF 00 read as 0x00FF00FF, and masking
        // gives 0xFF00FF.
        for (int i = 0; i < 256; ++i) {
            // BMP palette entries are blue, green, red, reserved: 0xRRGGBB read
            // little-endian, without the reserved byte.
            p[size_t(i)] = le32(b, 54 + 4 * i) & 0xFFFFFF;
        }
        return p;
    }();
    return palette;
}

// Copies 24 bytes from each of the 24 stored rows. For k = 2 and output row 0, the stored row is
// 23, so the copy starts at 1078 + 23 * 5976 + 24 = 138550.
QByteArray Map_Icon_Pixels(int k) {
    const QByteArray& b = Map_Icons_Bytes();
    if (b.isEmpty() || k < 1 || k > kMapIconCount) return {};
    QByteArray out;
    // 24 * 24 = 576 bytes, one palette index per pixel.
    out.reserve(kMapIconSize * kMapIconSize);
    for (int r = 0; r < kMapIconSize; ++r) {
        // Rows are stored bottom row first.
        const int stored = kMapIconSize - 1 - r;
        out.append(b.constData() + kMapIconPixelOffset + stored * kMapIconStripWidth +
                       (k - 1) * kMapIconSize,
                   kMapIconSize);
    }
    return out;
}

// Returns an empty list whenever Map_Icon_Pixels does.
QList<std::uint32_t> Map_Icon_Colours(int k, std::uint32_t background) {
    const QByteArray px = Map_Icon_Pixels(k);
    QList<std::uint32_t> out;
    if (px.isEmpty()) return out;
    const auto& palette = Map_Icon_Palette();
    out.reserve(px.size());
    // Casting to uint8 keeps indices of 128 and above from turning negative when they index the
    // palette.
    for (char c : px) {
        const auto i = std::uint8_t(c);
        // Opaque pixels get alpha 0xFF, but background is used exactly as passed, so the caller
        // decides its alpha.
        out.append(i == kMapIconTransparent ? background : 0xFF000000u | palette[i]);
    }
    return out;
}

} // namespace qvn
