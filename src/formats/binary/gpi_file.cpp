#include "formats/binary/gpi_file.h"

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "formats/binary/gpi_media.h"
#include "formats/gpx/ordered_parts.h"
#include "services/codepage.h"
#include "services/settings.h"
#include "services/transcoder.h"
#include "services/units.h"
#include "services/user_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace qvn {

namespace {

constexpr std::uint16_t kFlagsMain = 0x0008;     // a main-size field follows the size
constexpr std::uint16_t kFlagsMainBit4 = 0x0018; // the same, bit 4 also set
constexpr qint64 kMaxText = 65535;

// x rounded (halves to even) and held to 0..max.
template <class T> T clampRound(double x) {
    if (std::isnan(x)) return 0;
    const double r = std::nearbyint(x);
    if (r <= 0) return 0;
    if (r >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return T(r);
}

std::uint16_t u16Field(double x) {
    return clampRound<std::uint16_t>(x);
}

void putPlain(Byte_Writer& w, QByteArrayView text) {
    w.append_u16(std::uint16_t(text.size()));
    w.append_bytes(text);
}

void putHead(Byte_Writer& w, std::uint16_t tag, std::uint16_t flags) {
    w.append_u16(tag);
    w.append_u16(flags);
}

// Fills in the size of a record whose main-size field follows the size field
// at `at`: the bytes after the main-size field.
void patchSize(Byte_Writer& w, qint64 at) {
    w.patch_u32(at, std::uint32_t(w.size() - at - 8));
}

std::int32_t coordOf(const QString& text) {
    return GPI_Coord(leading_number(text));
}

void writeAlert(Byte_Writer& w, const POI_Record& r, const Gpi_Poi_Style& style) {
    const bool proximity = !r.Proximity.isEmpty();
    const bool speed = !r.Speed.isEmpty();
    if (!proximity && !speed) return;
    const int circles = std::clamp<int>(r.Circle_Count, 0, kMaxCircles);
    const int bearings = circles > 0 ? 0 : std::clamp<int>(r.Bearing_Count, 0, kMaxBearings);
    if (circles > 0 || bearings > 0) {
        putHead(w, 0x0003, kFlagsMain);
        w.append_u32(circles > 0 ? 12 * circles + 22 : 2 * bearings + 22);
        w.append_u32(12);
    } else {
        putHead(w, 0x0003, 0);
        w.append_u32(12);
    }
    const double kmh = speed ? leading_number(r.Speed) : 0.0;
    // Without a proximity the alert sounds ten metres ahead per km/h, at least 400 m.
    const double metres =
        proximity ? leading_number(r.Proximity) : std::max(std::nearbyint(kmh * 10), 400.0);
    w.append_u16(u16Field(metres));
    w.append_u16(u16Field(kmh * 250 / 9)); // hundredths of a metre per second
    for (std::uint8_t b : {0x00, 0x01, 0x00, 0x01, 0x01, 0x01}) w.append_u8(b);
    if (style.sound) {
        w.append_u8(0x01);
        w.append_u8(0x20);
    } else {
        w.append_u8(speed ? 0x05 : 0x04);
        w.append_u8(0x10);
    }
    if (circles > 0) {
        putHead(w, 0x0010, 0);
        w.append_u32(12 * circles + 2);
        w.append_u16(std::uint16_t(circles));
        for (int c = 1; c <= circles; ++c) {
            const Text_Triple& t = r.Circles[std::size_t(c)];
            w.append_i32(coordOf(t.Latitude()));
            w.append_i32(coordOf(t.Longitude()));
            w.append_u32(clampRound<std::uint32_t>(leading_number(t.Radius())));
        }
    } else if (bearings > 0) {
        putHead(w, 0x001B, 0);
        w.append_u32(2 * bearings + 2);
        w.append_u16(std::uint16_t(bearings));
        for (int b = 1; b <= bearings; ++b)
            w.append_u16(u16Field(leading_number(r.Bearings[std::size_t(b)].Angle())));
    }
}

void writeAddress(Byte_Writer& w, const POI_Record& r) {
    std::uint16_t flags = 0;
    if (!r.City.isEmpty()) flags |= 1;
    if (!r.Country.isEmpty()) flags |= 2;
    if (!r.State.isEmpty()) flags |= 4;
    if (!r.PostCode.isEmpty()) flags |= 8;
    if (!r.Address.isEmpty()) flags |= 16;
    if (flags == 0) return;
    putHead(w, 0x000B, kFlagsMain);
    const qint64 at = w.placeholder_u32();
    w.append_u32(2);
    w.append_u16(flags);
    if (flags & 1) GPI_Put_LString(w, GPI_Text(r.City));
    if (flags & 2) GPI_Put_LString(w, GPI_Text(r.Country));
    if (flags & 4) GPI_Put_LString(w, GPI_Text(r.State));
    if (flags & 8) putPlain(w, GPI_Text(r.PostCode));
    if (flags & 16) GPI_Put_LString(w, GPI_Text(r.Address));
    patchSize(w, at);
}

void writeContact(Byte_Writer& w, const POI_Record& r) {
    const QString* fields[] = {&r.Phone, &r.Phone2, &r.Fax, &r.Email};
    std::uint16_t flags = 0;
    for (int k = 0; k < 4; ++k)
        if (!fields[k]->isEmpty()) flags |= std::uint16_t(1 << k);
    if (flags == 0) return;
    putHead(w, 0x000C, kFlagsMain);
    const qint64 at = w.placeholder_u32();
    w.append_u32(2);
    w.append_u16(flags);
    for (int k = 0; k < 4; ++k)
        if (flags & (1 << k)) putPlain(w, GPI_Text(*fields[k]));
    patchSize(w, at);
}

// ---- The file ----

// The output file, written in large blocks through a temporary file that
// replaces the old file only when everything was written. A size written
// earlier is filled in in the buffer, or with one seek back when that part
// has already gone to the file (once per group).
class Gpi_Output {
public:
    explicit Gpi_Output(const QString& path) : file_(path) {}
    bool open() { return file_.open(QIODevice::WriteOnly); }
    qint64 pos() const { return flushed_ + buffer_.size(); }
    void put(QByteArrayView bytes) {
        if (!ok_) return;
        if (bytes.size() >= kBlock) {
            flush();
            write(bytes);
            return;
        }
        buffer_.append(bytes);
        if (buffer_.size() >= kBlock) flush();
    }
    void patch_u32(qint64 at, std::uint32_t v) {
        const char le[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        if (at >= flushed_) {
            std::memcpy(buffer_.data() + (at - flushed_), le, 4);
            return;
        }
        ok_ = ok_ && file_.seek(at) && file_.write(le, 4) == 4 && file_.seek(flushed_);
    }
    bool ok() const { return ok_; }
    bool commit() {
        flush();
        return ok_ && file_.commit();
    }
    void cancel() { file_.cancelWriting(); }

private:
    void write(QByteArrayView bytes) {
        ok_ = ok_ && file_.write(bytes.data(), bytes.size()) == bytes.size();
        flushed_ += bytes.size();
    }
    void flush() {
        if (!buffer_.isEmpty()) write(buffer_);
        buffer_.clear();
    }
    static constexpr qsizetype kBlock = 1 << 20;
    QSaveFile file_;
    QByteArray buffer_;
    qint64 flushed_ = 0;
    bool ok_ = true;
};

struct Bounding_Box {
    std::int32_t maxLat = std::numeric_limits<std::int32_t>::min();
    std::int32_t maxLon = std::numeric_limits<std::int32_t>::min();
    std::int32_t minLat = std::numeric_limits<std::int32_t>::max();
    std::int32_t minLon = std::numeric_limits<std::int32_t>::max();
};

// The box around every POI of the list, worked out once for all groups.
Bounding_Box boxOfList() {
    const long n = POI_Count();
    const std::size_t threads = std::min<std::size_t>(Part_Threads(), std::size_t(n / 20000 + 1));
    std::vector<Bounding_Box> boxes(threads);
    auto work = [&](std::size_t t) {
        Bounding_Box b;
        for (long i = 1 + long(t); i <= n; i += long(threads)) {
            const std::int32_t lat = coordOf(POI_Array.field(i, PoiField::Latitude));
            const std::int32_t lon = coordOf(POI_Array.field(i, PoiField::Longitude));
            b.maxLat = std::max(b.maxLat, lat);
            b.minLat = std::min(b.minLat, lat);
            b.maxLon = std::max(b.maxLon, lon);
            b.minLon = std::min(b.minLon, lon);
        }
        boxes[t] = b;
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (std::thread& t : pool) t.join();
    Bounding_Box all;
    for (const Bounding_Box& b : boxes) {
        all.maxLat = std::max(all.maxLat, b.maxLat);
        all.minLat = std::min(all.minLat, b.minLat);
        all.maxLon = std::max(all.maxLon, b.maxLon);
        all.minLon = std::min(all.minLon, b.minLon);
    }
    return all;
}

// The category record of a group (Where-To layout).
QByteArray categoryRecord(const QString& groupName) {
    const QByteArray name = GPI_Text(groupName);
    Byte_Writer w;
    putHead(w, 0x0007, kFlagsMain);
    w.append_u32(std::uint32_t(name.size() + 20));
    w.append_u32(std::uint32_t(name.size() + 10));
    w.append_u16(0);
    GPI_Put_LString(w, name);
    putHead(w, 0x0004, 0);
    w.append_u32(2);
    w.append_u16(1);
    return w.take();
}

// The Where-To record, with the logos and record 0x18 for the first group.
QByteArray whereToRecord(const QString& baseName, const QByteArray& logos, bool first) {
    const QByteArray name = GPI_Text(baseName);
    Byte_Writer w;
    putHead(w, 0x0017, kFlagsMain);
    const qint64 at = w.placeholder_u32();
    w.append_u32(std::uint32_t(name.size() + 14));
    for (std::uint16_t v : {1, 6, 2}) w.append_u16(v);
    GPI_Put_LString(w, name);
    if (first) w.append_bytes(logos);
    patchSize(w, at);
    if (first) {
        putHead(w, 0x0018, 0);
        w.append_u32(2);
        w.append_u16(1);
    }
    return w.take();
}

QString iconsFolder() {
    if (!GPI_Icons_Folder.isEmpty()) return GPI_Icons_Folder;
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

// The run and position of the first POI with an alert; the run is -1 when none has one.
std::pair<long, long> firstAlert(const std::vector<ExportGroup>& runs) {
    for (std::size_t g = 0; g < runs.size(); ++g)
        for (long i : runs[g].items)
            if (!POI_Array.field(i, PoiField::Proximity).isEmpty() ||
                !POI_Array.field(i, PoiField::Speed).isEmpty())
                return {long(g), i};
    return {-1, 0};
}

} // namespace

std::int32_t GPI_Coord(double degrees) {
    if (std::isnan(degrees)) return 0;
    constexpr double kScale = 2147483648.0 / 180.0;
    double x = std::fabs(degrees) * kScale;
    if (degrees < 0) x = -x;
    const double r = std::nearbyint(x); // halves to even
    constexpr double kTop = 2147483648.0;
    if (r == kTop) return std::numeric_limits<std::int32_t>::min(); // +180 is -180
    if (r > kTop - 1) return std::numeric_limits<std::int32_t>::max();
    if (r < -kTop) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(r);
}

std::uint32_t GPI_Time_Stamp(const QDateTime& local) {
    // Both sides as plain dates and times, so the zone's offset plays no part.
    const QDateTime epoch(QDate(1990, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime now(local.date(), local.time(), Qt::UTC);
    const qint64 s = epoch.secsTo(now);
    return s < 0 ? 0
                 : std::uint32_t(std::min<qint64>(s, std::numeric_limits<std::uint32_t>::max()));
}

QString GPI_Base_Name(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QByteArray GPI_Text(const QString& stored) {
    QByteArray bytes = encodeCp1252(filter(stored, 15));
    if (bytes.size() > kMaxText) bytes.truncate(kMaxText);
    return bytes;
}

void GPI_Put_LString(Byte_Writer& out, QByteArrayView text) {
    out.append_u32(std::uint32_t(text.size() + 4));
    out.append_bytes("EN");
    out.append_u16(std::uint16_t(text.size()));
    out.append_bytes(text);
}

void GPI_Write_Header00(Byte_Writer& out, std::uint32_t stamp) {
    putHead(out, 0x0000, 0);
    out.append_u32(22);
    out.append_bytes("GRMREC00");
    out.append_u32(stamp);
    out.append_u16(0);
    putPlain(out, "my.gpi");
    putHead(out, 0x0001, 0);
    out.append_u32(12);
    out.append_bytes("POI");
    out.append_zeros(3);
    out.append_bytes("00");
    out.append_u32(kGpiCodePage);
}

void GPI_Write_Header01(Byte_Writer& out, QByteArrayView name, std::uint32_t stamp) {
    const auto n = std::uint32_t(name.size());
    putHead(out, 0x0000, kFlagsMain);
    out.append_u32(n + 29);
    out.append_u32(n + 16);
    out.append_bytes("GRMREC01");
    out.append_u32(stamp);
    out.append_u16(3);
    putPlain(out, name);
    // The header extension record.
    putHead(out, 0x000F, 0);
    out.append_u32(5);
    out.append_zeros(4);
    out.append_u8(3);
}

void GPI_Write_POI_Header01(Byte_Writer& out, QByteArrayView name, QByteArrayView partNumber) {
    putHead(out, 0x0001, kFlagsMainBit4);
    const qint64 at = out.placeholder_u32();
    out.append_u32(12);
    out.append_bytes("POI");
    out.append_zeros(3);
    out.append_bytes("01");
    out.append_u16(std::uint16_t(kGpiCodePage));
    out.append_u16(0x0011);
    // The part-number record.
    putHead(out, 0x0011, 0);
    const qint64 partAt = out.placeholder_u32();
    for (std::uint8_t b : {0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00}) out.append_u8(b);
    GPI_Put_LString(out, name);
    out.append_zeros(4);
    putPlain(out, partNumber);
    out.patch_u32(partAt, std::uint32_t(out.size() - partAt - 4));
    patchSize(out, at);
}

void GPI_Write_End(Byte_Writer& out) {
    putHead(out, 0xFFFF, 0);
    out.append_u32(0);
}

void GPI_Write_POI(Byte_Writer& w, const POI_Record& r, const Gpi_Poi_Style& style) {
    const QByteArray name = GPI_Text(r.Name);
    putHead(w, 0x0002, kFlagsMain);
    const qint64 at = w.placeholder_u32();
    w.append_u32(std::uint32_t(name.size() + 19));
    w.append_i32(coordOf(r.Latitude));
    w.append_i32(coordOf(r.Longitude));
    w.append_u8(0x01);
    w.append_u8(0x00);
    w.append_u8(0x01);
    GPI_Put_LString(w, name);
    // Every POI takes category 0 (Where-To) or bitmap 0, the group's own.
    putHead(w, style.extended ? 0x0006 : 0x0004, 0);
    w.append_u32(2);
    w.append_u16(0);
    writeAlert(w, r, style);
    if (!r.Comment.isEmpty()) {
        const QByteArray text = GPI_Text(r.Comment);
        putHead(w, 0x000A, 0);
        w.append_u32(std::uint32_t(text.size() + 8));
        GPI_Put_LString(w, text);
    }
    writeAddress(w, r);
    writeContact(w, r);
    if (!r.Description.isEmpty()) {
        const QByteArray text = GPI_Text(r.Description);
        putHead(w, 0x000E, 0);
        w.append_u32(std::uint32_t(text.size() + 9));
        w.append_u8(0x01);
        GPI_Put_LString(w, text);
    }
    patchSize(w, at);
}

bool Save_GPI(const QString& path, int exportMode) {
    if (path.isEmpty()) return false;
    if (POI_Count() == 0) return Refuse_Empty_List();
    if (Text_Encoding == QLatin1String("UTF-8"))
        UTF8_Flag = 1;
    else if (Text_Encoding == QLatin1String("Windows-1252"))
        UTF8_Flag = 0;
    Busy_Scope busy;

    const bool extended = Emulate_POI_Loader == 0;
    const QString base = GPI_Base_Name(path);
    std::vector<ExportGroup> runs = Export_Runs(exportMode, ExportVariant::CommaToBlank);
    if (exportMode < Export_State || exportMode > Export_Country) runs.front().key = base;
    const Bounding_Box box = boxOfList();

    Gpi_Media media(extended,
                    leading_number(GPI_Alt_Icon_Format) == 0 ? Pixel_Form16::RGB565
                                                             : Pixel_Form16::RGB555,
                    iconsFolder());
    // The sound is looked up beside the source of the first POI with an
    // alert and belongs to that POI's group and every later one.
    const auto [soundRun, soundPoi] = firstAlert(runs);
    const QByteArray sound =
        soundRun < 0 ? QByteArray() : media.sound(POI_Array.field(soundPoi, PoiField::Source_File));
    Gpi_Poi_Style style;
    style.extended = extended;
    style.sound = !sound.isEmpty();

    Gpi_Output out(path);
    if (!out.open()) {
        Show_Save_Failure(path);
        return false;
    }
    {
        Byte_Writer head;
        const std::uint32_t stamp = GPI_Time_Stamp(QDateTime::currentDateTime());
        if (extended) {
            const QByteArray name = encodeCp1252(base).left(kMaxText);
            GPI_Write_Header01(head, name, stamp);
            GPI_Write_POI_Header01(head, name, kGpiPartNumber);
        } else {
            GPI_Write_Header00(head, stamp);
        }
        out.put(head.bytes());
    }

    // Slices of the groups' POI records are built on several threads and
    // written in order by this thread; a group's sizes are filled in when its
    // last slice and its media are written.
    struct Slice {
        std::size_t run, begin, end;
    };
    constexpr std::size_t kSlice = 4096;
    std::vector<Slice> slices;
    for (std::size_t g = 0; g < runs.size(); ++g)
        for (std::size_t b = 0; b < runs[g].items.size(); b += kSlice)
            slices.push_back({g, b, std::min(runs[g].items.size(), b + kSlice)});

    qint64 groupAt = 0, areaAt = 0; // positions of the open group's size fields
    bool tooLarge = false;
    auto startGroup = [&](const ExportGroup& run) {
        Byte_Writer head;
        putHead(head, 0x0009, extended ? kFlagsMainBit4 : kFlagsMain);
        groupAt = out.pos() + head.size();
        head.append_u32(0);
        head.append_u32(0);
        GPI_Put_LString(head, encodeCp1252(run.key).left(kMaxText));
        putHead(head, 0x0008, kFlagsMain);
        areaAt = out.pos() + head.size();
        head.append_u32(0);
        head.append_u32(23);
        head.append_i32(box.maxLat);
        head.append_i32(box.maxLon);
        head.append_i32(box.minLat);
        head.append_i32(box.minLon);
        for (std::uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01}) head.append_u8(b);
        out.put(head.bytes());
    };
    auto endGroup = [&](std::size_t g) {
        const ExportGroup& run = runs[g];
        const qint64 main = out.pos() - groupAt - 8;
        const qint64 area = out.pos() - areaAt - 8;
        QByteArray tail;
        if (extended) tail += categoryRecord(run.key);
        const QString mediaPath = POI_Array.field(run.items.back(), PoiField::Source_File);
        tail += media.symbol(mediaPath, run.key);
        if (style.sound && long(g) >= soundRun) tail += sound;
        if (extended)
            tail +=
                whereToRecord(base, g == 0 ? media.logos(mediaPath, base) : QByteArray(), g == 0);
        if (main + tail.size() > qint64(std::numeric_limits<std::uint32_t>::max())) {
            tooLarge = true;
            return false;
        }
        out.put(tail);
        out.patch_u32(groupAt, std::uint32_t(main + tail.size()));
        out.patch_u32(groupAt + 4, std::uint32_t(main));
        out.patch_u32(areaAt, std::uint32_t(area));
        return out.ok();
    };

    const bool written = Produce_In_Order<Byte_Writer>(
        slices.size(),
        [&](std::size_t k, Byte_Writer& part) {
            part.take();
            const Slice& s = slices[k];
            const std::vector<long>& items = runs[s.run].items;
            for (std::size_t j = s.begin; j < s.end; ++j)
                GPI_Write_POI(part, POI_Array.get(items[j]), style);
        },
        [&](std::size_t k, Byte_Writer& part) {
            const Slice& s = slices[k];
            if (s.begin == 0) startGroup(runs[s.run]);
            out.put(part.bytes());
            if (s.end < runs[s.run].items.size()) return out.ok();
            return endGroup(s.run);
        });
    if (written) {
        Byte_Writer end;
        GPI_Write_End(end);
        out.put(end.bytes());
    }
    if (!written || !out.commit()) {
        out.cancel();
        if (tooLarge)
            userIo().message(QStringLiteral("A group of the GPI file would be larger than 4 GB: "
                                            "nothing was saved. Export the list by a field to "
                                            "make smaller groups."),
                             {}, MsgIcon::Exclamation);
        else
            Show_Save_Failure(path);
        return false;
    }
    return true;
}

} // namespace qvn
