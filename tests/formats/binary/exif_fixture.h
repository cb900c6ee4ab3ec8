#pragma once

// Hand-made JPEG files with EXIF blocks in either byte order: directories of
// entries laid out here, wrapped in an APP1 segment of a tiny valid JPEG.

#include "formats/binary/byte_buffer.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <vector>

namespace qvn::test {

// TIFF field types.
enum : std::uint16_t {
    tByte = 1,
    tAscii = 2,
    tShort = 3,
    tLong = 4,
    tRational = 5,
    tUndefined = 7,
    tSLong = 9,
    tFloat = 11,
    tDouble = 12
};

struct TiffEntry {
    std::uint16_t tag = 0, type = 0;
    std::uint32_t count = 0;
    QByteArray value;            // the value bytes in file order (built with the order below)
    int pointsTo = -1;           // a LONG pointer to directory pointsTo instead of value
    std::int64_t rawOffset = -1; // a value offset written as given (for damaged files)
};

struct TiffDir {
    std::vector<TiffEntry> entries;
    int next = -1;              // the directory linked after this one
    std::int64_t rawNext = -1;  // a link written as given
    std::int64_t rawCount = -1; // an entry count written as given
};

class Tiff {
public:
    explicit Tiff(Byte_Order o) : order(o) {}

    TiffEntry ascii(std::uint16_t tag, const QByteArray& text) const {
        QByteArray v = text;
        v.append('\0');
        return {tag, tAscii, std::uint32_t(v.size()), v};
    }
    TiffEntry shortValue(std::uint16_t tag, std::uint16_t v) const {
        Byte_Writer w(order);
        w.append_u16(v);
        return {tag, tShort, 1, w.take()};
    }
    TiffEntry longValue(std::uint16_t tag, std::uint32_t v, std::uint16_t type = tLong) const {
        Byte_Writer w(order);
        w.append_u32(v);
        return {tag, type, 1, w.take()};
    }
    TiffEntry rational(std::uint16_t tag,
                       const QList<std::pair<std::uint32_t, std::uint32_t>>& parts,
                       std::uint16_t type = tRational) const {
        Byte_Writer w(order);
        for (const auto& [n, d] : parts) {
            w.append_u32(n);
            w.append_u32(d);
        }
        return {tag, type, std::uint32_t(parts.size()), w.take()};
    }
    TiffEntry bytes(std::uint16_t tag, std::uint16_t type, const QByteArray& raw) const {
        return {tag, type, std::uint32_t(raw.size()), raw};
    }
    static TiffEntry pointer(std::uint16_t tag, int dir) { return {tag, tLong, 1, {}, dir}; }

    // The TIFF block: header, the directories one after another, then the
    // values that do not fit in their entries. Directory 0 is IFD0.
    QByteArray build(const std::vector<TiffDir>& dirs) const {
        std::vector<qint64> at(dirs.size());
        qint64 pos = 8;
        for (std::size_t k = 0; k < dirs.size(); ++k) {
            at[k] = pos;
            pos += 2 + 12 * qint64(dirs[k].entries.size()) + 4;
        }
        Byte_Writer w(order);
        w.append_bytes(order == Byte_Order::Little ? "II" : "MM");
        w.append_u16(42);
        w.append_u32(8);
        QByteArray data;
        const qint64 dataStart = pos;
        for (std::size_t k = 0; k < dirs.size(); ++k) {
            const TiffDir& d = dirs[k];
            w.append_u16(std::uint16_t(d.rawCount >= 0 ? d.rawCount : qint64(d.entries.size())));
            for (const TiffEntry& e : d.entries) {
                w.append_u16(e.tag);
                w.append_u16(e.type);
                w.append_u32(e.count);
                if (e.pointsTo >= 0) {
                    w.append_u32(std::uint32_t(at[std::size_t(e.pointsTo)]));
                } else if (e.rawOffset >= 0) {
                    w.append_u32(std::uint32_t(e.rawOffset));
                } else if (e.value.size() <= 4 && e.type != tRational) {
                    QByteArray v = e.value;
                    v.append(QByteArray(4 - v.size(), '\0'));
                    w.append_bytes(v);
                } else {
                    w.append_u32(std::uint32_t(dataStart + data.size()));
                    data += e.value;
                    if (data.size() % 2) data += '\0';
                }
            }
            const std::uint32_t link = d.rawNext >= 0 ? std::uint32_t(d.rawNext)
                                       : d.next >= 0  ? std::uint32_t(at[std::size_t(d.next)])
                                                      : 0;
            w.append_u32(link);
        }
        w.append_bytes(data);
        return w.take();
    }

    Byte_Order order;
};

// A GPS directory: references and three-part positions.
inline TiffDir gpsDir(const Tiff& t, const QByteArray& latRef,
                      const QList<std::pair<std::uint32_t, std::uint32_t>>& lat,
                      const QByteArray& lonRef,
                      const QList<std::pair<std::uint32_t, std::uint32_t>>& lon) {
    TiffDir d;
    d.entries.push_back(t.bytes(0, tByte, QByteArray("\x02\x02\0\0", 4)));
    d.entries.push_back(t.ascii(1, latRef));
    d.entries.push_back(t.rational(2, lat));
    d.entries.push_back(t.ascii(3, lonRef));
    d.entries.push_back(t.rational(4, lon));
    return d;
}

// The image part of a JPEG of one grey pixel: quantisation and Huffman
// tables, frame, scan and end of image.
inline QByteArray jpegImage() {
    QByteArray b = QByteArray::fromHex("FFDB0043") + QByteArray(1, '\0') + QByteArray(64, '\x01');
    b += QByteArray::fromHex("FFC0000B080001000101011100");
    b += QByteArray::fromHex("FFC40014") + QByteArray(1, '\0') + QByteArray(1, '\x01') +
         QByteArray(16, '\0');
    b += QByteArray::fromHex("FFC40014") + QByteArray(1, '\x10') + QByteArray(1, '\x01') +
         QByteArray(16, '\0');
    b += QByteArray::fromHex("FFDA0008010100003F00") + QByteArray(1, '\x3F');
    b += QByteArray::fromHex("FFD9");
    return b;
}

// A segment with its marker and length.
inline QByteArray segment(std::uint8_t marker, const QByteArray& payload) {
    Byte_Writer w(Byte_Order::Big);
    w.append_u8(0xFF);
    w.append_u8(marker);
    w.append_u16(std::uint16_t(payload.size() + 2));
    w.append_bytes(payload);
    return w.take();
}

inline QByteArray exifSegment(const QByteArray& tiff) {
    return segment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

// A JPEG with the given segments after the start of image.
inline QByteArray jpeg(const QByteArray& segments) {
    return QByteArray::fromHex("FFD8") + segments + jpegImage();
}

// A JPEG whose EXIF block is larger than one APP1 segment can hold: the
// segment's length field is left at its largest, as such files leave it; the
// directories are read all the same.
inline QByteArray oversizedExifJpeg(const QByteArray& tiff) {
    return QByteArray::fromHex("FFD8FFE1FFFF") + QByteArray("Exif\0\0", 6) + tiff + jpegImage();
}

// A hostile picture: IFD0 holds 65,534 entries of the tag and type, each
// claiming count values stored at offset 0 (the directory's own bytes, so
// the data lies inside the file however often it is claimed), then a GPS
// pointer (to a directory at 47.5 N, 8.25 E) when withGps is set. The file
// is about 786 KB.
inline QByteArray hostilePicture(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                                 bool withGps) {
    const Tiff t(Byte_Order::Little);
    TiffDir ifd0;
    ifd0.entries.assign(65534, TiffEntry{tag, type, count, {}, -1, 0});
    std::vector<TiffDir> dirs;
    if (withGps) {
        ifd0.entries.push_back(Tiff::pointer(34853, 1));
        dirs = {ifd0, gpsDir(t, "N", {{47, 1}, {30, 1}, {0, 1}}, "E", {{8, 1}, {15, 1}, {0, 1}})};
    } else {
        ifd0.entries.push_back(TiffEntry{tag, type, count, {}, -1, 0});
        dirs = {ifd0};
    }
    return oversizedExifJpeg(t.build(dirs));
}

// The kinds of hostile pictures: many large values of one type.
struct Hostile_Case {
    const char* what;
    std::uint16_t tag, type;
    std::uint32_t count;
};
inline constexpr Hostile_Case kHostileCases[] = {
    {"ASCII values of 32 KB", 270, tAscii, 32768},
    {"BYTE values of 16 KB", 270, tByte, 16384},
    {"RATIONAL values of 90,000 parts", 282, tRational, 90000},
    {"Exif pointers as ASCII values of 32 KB", 34665, tAscii, 32768},
};

} // namespace qvn::test
