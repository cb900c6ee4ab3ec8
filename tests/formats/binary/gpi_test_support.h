#pragma once

// Test-side readers of what the GPI writer takes in and gives out: a BMP
// builder for every depth and header form, and a walker that takes a GPI
// file apart record by record and checks that every record's size nests
// exactly in its parent.

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <functional>
#include <vector>

namespace qvn::test {

inline void putLe16(QByteArray& b, qint64 at, std::uint32_t v) {
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}
inline void putLe32(QByteArray& b, qint64 at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = char(v >> (8 * k));
}
inline std::uint32_t le16At(const QByteArray& b, qint64 at) {
    return std::uint8_t(b[at]) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
inline std::uint32_t le32At(const QByteArray& b, qint64 at) {
    return le16At(b, at) | le16At(b, at + 2) << 16;
}

// A BMP file to build: pixel(x, y) gives the stored value of the pixel in
// picture row y (0 = top) as the depth stores it (a palette index, a 16-bit
// word, 0xRRGGBB for 24 bits, 0xAARRGGBB for 32 bits).
struct Bmp_Layout {
    int width = 1;
    int height = 1;
    int bits = 8;
    bool topDown = false;
    std::uint32_t compression = 0;
    std::uint32_t infoSize = 40;
    std::vector<std::uint32_t> masks;   // written after a 40-byte header (or in it)
    std::vector<std::uint32_t> palette; // 0xRRGGBB entries
    std::uint32_t colorsUsed = 0;
    int gap = 0; // bytes between the palette and the pixels
    std::function<std::uint32_t(int x, int y)> pixel;
};

inline QByteArray makeBmp(const Bmp_Layout& s) {
    const qint64 rowLength = (qint64(s.width) * s.bits + 31) / 32 * 4;
    qint64 headerEnd = 14 + s.infoSize;
    const qint64 masksAt = 54;
    if (s.infoSize == 40) headerEnd += 4 * qint64(s.masks.size());
    const qint64 paletteAt = headerEnd;
    const qint64 offset = paletteAt + 4 * qint64(s.palette.size()) + s.gap;
    QByteArray b(offset + rowLength * s.height, '\0');
    b[0] = 'B';
    b[1] = 'M';
    putLe32(b, 2, std::uint32_t(b.size()));
    putLe32(b, 10, std::uint32_t(offset));
    putLe32(b, 14, s.infoSize);
    putLe32(b, 18, std::uint32_t(s.width));
    putLe32(b, 22, std::uint32_t(s.topDown ? -s.height : s.height));
    putLe16(b, 26, 1);
    putLe16(b, 28, std::uint32_t(s.bits));
    putLe32(b, 30, s.compression);
    putLe32(b, 34, std::uint32_t(rowLength * s.height));
    putLe32(b, 46, s.colorsUsed);
    for (std::size_t k = 0; k < s.masks.size(); ++k)
        putLe32(b, masksAt + 4 * qint64(k), s.masks[k]);
    for (std::size_t k = 0; k < s.palette.size(); ++k) {
        const std::uint32_t c = s.palette[k];
        b[paletteAt + 4 * qint64(k)] = char(c);           // blue
        b[paletteAt + 4 * qint64(k) + 1] = char(c >> 8);  // green
        b[paletteAt + 4 * qint64(k) + 2] = char(c >> 16); // red
    }
    for (int y = 0; y < s.height; ++y) {
        const qint64 stored = s.topDown ? y : s.height - 1 - y;
        const qint64 row = offset + rowLength * stored;
        for (int x = 0; x < s.width; ++x) {
            const std::uint32_t v = s.pixel ? s.pixel(x, y) : 0;
            switch (s.bits) {
            case 1:
            case 2:
            case 4: {
                // The leftmost pixel in the highest bits of its byte.
                const int perByte = 8 / s.bits;
                const int shift = 8 - s.bits * (x % perByte + 1);
                const std::uint32_t mask = (1u << s.bits) - 1;
                b[row + x / perByte] = char(b[row + x / perByte] | (v & mask) << shift);
                break;
            }
            case 8:
                b[row + x] = char(v);
                break;
            case 16:
                putLe16(b, row + 2 * x, v);
                break;
            case 24:
                b[row + 3 * x] = char(v);
                b[row + 3 * x + 1] = char(v >> 8);
                b[row + 3 * x + 2] = char(v >> 16);
                break;
            default:
                putLe32(b, row + 4 * x, v);
            }
        }
        // Rubbish in the row padding: no reader may take it for pixels.
        for (qint64 p = row + (qint64(s.width) * s.bits + 7) / 8; p < row + rowLength; ++p)
            b[p] = char(0xEE);
    }
    return b;
}

// One record of a GPI file.
struct Gpi_Record {
    std::uint16_t tag = 0;
    std::uint16_t flags = 0;
    qint64 at = 0;        // the record's first byte
    qint64 data = 0;      // its own data, after the header
    qint64 mainSize = -1; // -1 without a main-size field
    qint64 end = 0;       // one past its last byte
    std::vector<Gpi_Record> children;

    // The first record of a tag among the children, depth first.
    const Gpi_Record* find(std::uint16_t wanted) const {
        for (const Gpi_Record& c : children) {
            if (c.tag == wanted) return &c;
            if (const Gpi_Record* r = c.find(wanted)) return r;
        }
        return nullptr;
    }
    // Every record of a tag, depth first.
    void collect(std::uint16_t wanted, std::vector<const Gpi_Record*>& out) const {
        for (const Gpi_Record& c : children) {
            if (c.tag == wanted) out.push_back(&c);
            c.collect(wanted, out);
        }
    }
};

// The fields after the presence flags of an address or contact record, and
// the sound of a sound record, must fill the record exactly.
inline QString checkGpiFields(const QByteArray& b, const Gpi_Record& r) {
    qint64 pos = r.data + r.mainSize;
    auto lstring = [&]() {
        if (r.end - pos < 8) return false;
        const qint64 n = le32At(b, pos);
        if (n < 4 || le16At(b, pos + 6) != n - 4 || r.end - pos - 4 < n) return false;
        pos += 4 + n;
        return true;
    };
    auto plain = [&]() {
        if (r.end - pos < 2) return false;
        const qint64 n = le16At(b, pos);
        if (r.end - pos - 2 < n) return false;
        pos += 2 + n;
        return true;
    };
    const QString bad = QStringLiteral("the fields of record 0x%1 at %2 do not fill it")
                            .arg(r.tag, 0, 16)
                            .arg(r.at);
    if (r.tag == 0x0012) {
        // A length that counts itself and what follows, "EN", the sound's
        // length, the sound.
        if (r.mainSize != 3 || r.end - pos < 10 || le32At(b, pos) != r.end - pos ||
            le32At(b, pos + 6) != r.end - pos - 10)
            return bad;
        return {};
    }
    if (r.mainSize != 2) return bad;
    const std::uint32_t flags = le16At(b, r.data);
    for (int bit = 0; bit < 5; ++bit) {
        if (!(flags & (1u << bit))) continue;
        // Address: city, country, state localised, the post code plain, the street localised.
        const bool ok = r.tag == 0x000C || bit == 3 ? plain() : lstring();
        if (!ok) return bad;
    }
    return pos == r.end ? QString() : bad;
}

// Reads the records from pos up to end, which they must fill exactly; a
// record with a main-size field holds nested records after its own data,
// which must fill the rest of it exactly. The empty text when all fit, else
// where and why they do not.
inline QString walkGpiRecords(const QByteArray& b, qint64 pos, qint64 end,
                              std::vector<Gpi_Record>& out) {
    while (pos < end) {
        if (end - pos < 8)
            return QStringLiteral("a record header at %1 runs past its parent").arg(pos);
        Gpi_Record r;
        r.at = pos;
        r.tag = std::uint16_t(le16At(b, pos));
        r.flags = std::uint16_t(le16At(b, pos + 2));
        const qint64 size = le32At(b, pos + 4);
        r.data = pos + 8;
        if (r.flags & 0x0008) {
            if (end - pos < 12)
                return QStringLiteral("the main size at %1 runs past its parent").arg(pos);
            r.mainSize = le32At(b, pos + 8);
            r.data = pos + 12;
        }
        r.end = r.data + size;
        if (r.end > end)
            return QStringLiteral("record 0x%1 at %2 ends at %3, past its parent's end %4")
                .arg(r.tag, 0, 16)
                .arg(pos)
                .arg(r.end)
                .arg(end);
        if (r.mainSize >= 0 && r.mainSize > size)
            return QStringLiteral("record 0x%1 at %2: main size %3 above size %4")
                .arg(r.tag, 0, 16)
                .arg(pos)
                .arg(r.mainSize)
                .arg(size);
        if (r.tag == 0x000B || r.tag == 0x000C || r.tag == 0x0012) {
            // Fields, not records, follow their own data.
            const QString why = checkGpiFields(b, r);
            if (!why.isEmpty()) return why;
        } else if (r.mainSize >= 0) {
            if (r.tag == 0x0009) {
                // A group's own data is its name and then the area record
                // holding the POIs: that record must fill the rest exactly.
                const qint64 mainEnd = r.data + r.mainSize;
                if (mainEnd - r.data < 4 || mainEnd - r.data - 4 < le32At(b, r.data))
                    return QStringLiteral("the group name at %1 runs past the group's data")
                        .arg(r.data);
                const QString why =
                    walkGpiRecords(b, r.data + 4 + le32At(b, r.data), mainEnd, r.children);
                if (!why.isEmpty()) return why;
            }
            const QString why = walkGpiRecords(b, r.data + r.mainSize, r.end, r.children);
            if (!why.isEmpty()) return why;
        }
        pos = r.end;
        out.push_back(std::move(r));
    }
    return {};
}

// A whole file: its records fill it exactly and the last is the end record.
struct Gpi_Walk {
    QString error;
    Gpi_Record root; // children: the top-level records
};
inline Gpi_Walk walkGpi(const QByteArray& b) {
    Gpi_Walk w;
    w.root.end = b.size();
    w.error = walkGpiRecords(b, 0, b.size(), w.root.children);
    if (w.error.isEmpty()) {
        if (w.root.children.empty() || w.root.children.back().tag != 0xFFFF ||
            w.root.children.back().end - w.root.children.back().data != 0)
            w.error = QStringLiteral("the file does not end with the end record");
        else if (!b.endsWith(QByteArray::fromHex("FFFF000000000000")))
            w.error = QStringLiteral("the last eight bytes are not FF FF 00 00 00 00 00 00");
    }
    return w;
}

// The localised string at pos: u32 n + 4, "EN", u16 n, n bytes.
inline QByteArray lstringAt(const QByteArray& b, qint64 pos) {
    const qint64 n = le16At(b, pos + 6);
    return b.mid(pos + 8, n);
}

} // namespace qvn::test
