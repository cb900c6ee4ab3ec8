#include "formats/binary/gpi_file.h"

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/poi_text.h"
#include "formats/binary/gpi_media.h"
#include "platform/save_commit.h"
#include "platform/writeback.h"
#include "services/codepage.h"
#include "services/ordered_parts.h"
#include "services/settings.h"
#include "services/transcoder.h"
#include "services/units.h"
#include "services/user_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

// Fills in the size of a record whose main-size field follows the size field
// at `at`: the bytes after the main-size field.
void patchSize(Byte_Writer& w, qint64 at) {
    w.patch_u32(at, std::uint32_t(w.size() - at - 8));
}

std::int32_t coordOf(const QString& text) {
    return GPI_Coord(leading_number(text));
}

// POI records are many and small: their fields are gathered on the stack and
// appended in one piece (Byte_Fields), straight into the slice's buffer.
Byte_Fields& head(Byte_Fields& f, std::uint16_t tag, std::uint16_t flags) {
    return f.u16(tag).u16(flags);
}
Byte_Fields head(std::uint16_t tag, std::uint16_t flags) {
    Byte_Fields f;
    head(f, tag, flags);
    return f;
}
void putHead(Byte_Writer& w, std::uint16_t tag, std::uint16_t flags) {
    head(tag, flags).append_to(w);
}

void patch32(QByteArray& out, qsizetype at, std::uint32_t v) {
    Patch_Bytes(out, at, Byte_Fields().u32(v).view());
}

// Fills in the size of a record whose main-size field follows the size field
// at `at`: the bytes after the main-size field.
void patchSize(QByteArray& out, qsizetype at) {
    patch32(out, at, std::uint32_t(out.size() - at - 8));
}

// The head of a localised string (plain: of a 16-bit length and the bytes),
// its length fields filled in once the text's n bytes follow it at `at`.
void textHead(QByteArray& out, bool plain) {
    out.append(plain ? "\0\0" : "\0\0\0\0EN\0\0", plain ? 2 : 8);
}
qsizetype textLength(QByteArray& out, qsizetype at, qsizetype n, bool plain) {
    const qsizetype head = plain ? 2 : 8;
    if (n > kMaxText) {
        out.truncate(at + head + kMaxText);
        n = kMaxText;
    }
    if (!plain) patch32(out, at, std::uint32_t(n + 4));
    Patch_Bytes(out, plain ? at : at + 6, Byte_Fields().u16(std::uint16_t(n)).view());
    return n;
}

// A stored text, through filter mode 15 and in the code page, as a
// localised string (plain: its 16-bit length and bytes); the bytes go
// straight into the record. Returns the text's byte length.
qsizetype putText(QByteArray& out, const QString& stored, bool plain = false) {
    const qsizetype at = out.size();
    textHead(out, plain);
    return textLength(out, at, appendCp1252(out, filter(stored, 15)), plain);
}

// True when filter mode 15 and the code page leave the stored UTF-8 bytes as
// they are: ASCII without the characters the filter rewrites.
bool unchangedBytes(QByteArrayView b) {
    for (char c : b)
        if (std::uint8_t(c) >= 0x80 || c == '&' || c == '%' || c == '<' || c == '|' || c == '\r' ||
            c == '\n')
            return false;
    return true;
}

// The texts of a POI as the record writer reads them, from an unpacked record.
class Record_Texts {
public:
    explicit Record_Texts(const POI_Record& r) : r_(r) {}
    bool has(PoiField f) const { return !r_.field(f).isEmpty(); }
    qsizetype put(QByteArray& out, PoiField f, bool plain = false) const {
        return putText(out, r_.field(f), plain);
    }
    double number(PoiField f) const { return leading_number(r_.field(f)); }
    int bearings() const { return r_.Bearing_Count; }
    double angle(int k) const { return leading_number(r_.Bearings[std::size_t(k)].Angle()); }
    int circles() const { return r_.Circle_Count; }
    // Field 0, 1, 2 of circle k: latitude, longitude, radius.
    double circle(int k, int part) const {
        const Text_Triple& t = r_.Circles[std::size_t(k)];
        return leading_number(part == 0 ? t.m1 : part == 1 ? t.m2 : t.m3);
    }

private:
    const POI_Record& r_;
};

// The same read from the list's stored bytes: the usual plain texts are
// copied as they are, without making strings; any other text takes the
// record's way, so both give the same bytes.
class Stored_Texts {
public:
    explicit Stored_Texts(const POI_Stored_Texts& t) : t_(t) {}
    bool has(PoiField f) const { return !field(f).isEmpty(); }
    qsizetype put(QByteArray& out, PoiField f, bool plain = false) const {
        const QByteArrayView b = field(f);
        if (!unchangedBytes(b)) return putText(out, Stored_Text_String(b), plain);
        const qsizetype at = out.size();
        textHead(out, plain);
        out.append(b.data(), std::min<qsizetype>(b.size(), kMaxText));
        return textLength(out, at, b.size(), plain);
    }
    double number(PoiField f) const { return numberOf(field(f)); }
    int bearings() const { return t_.bearingCount; }
    double angle(int k) const { return numberOf(t_.bearings[std::size_t(k)][0]); }
    int circles() const { return t_.circleCount; }
    double circle(int k, int part) const {
        return numberOf(t_.circles[std::size_t(k)][std::size_t(part)]);
    }

private:
    QByteArrayView field(PoiField f) const { return t_.fields[std::size_t(f)]; }
    static double numberOf(QByteArrayView b) {
        // Short ASCII numbers are read from the stack.
        char16_t u[64];
        if (b.size() > 64) return leading_number(Stored_Text_String(b));
        for (qsizetype k = 0; k < b.size(); ++k) {
            if (std::uint8_t(b[k]) >= 0x80) return leading_number(Stored_Text_String(b));
            u[k] = char16_t(b[k]);
        }
        return leading_number(QStringView(u, b.size()));
    }
    const POI_Stored_Texts& t_;
};

template <class Texts>
void writeAlert(QByteArray& out, const Texts& r, const Gpi_Poi_Style& style) {
    const bool proximity = r.has(PoiField::Proximity);
    const bool speed = r.has(PoiField::Speed);
    if (!proximity && !speed) return;
    const int circles = std::clamp<int>(r.circles(), 0, kMaxCircles);
    const int bearings = circles > 0 ? 0 : std::clamp<int>(r.bearings(), 0, kMaxBearings);
    Byte_Fields f;
    if (circles > 0 || bearings > 0)
        head(f, 0x0003, kFlagsMain)
            .u32(circles > 0 ? 12 * circles + 22 : 2 * bearings + 22)
            .u32(12);
    else
        head(f, 0x0003, 0).u32(12);
    const double kmh = speed ? r.number(PoiField::Speed) : 0.0;
    // Without a proximity the alert sounds ten metres ahead per km/h, at least 400 m.
    const double metres =
        proximity ? r.number(PoiField::Proximity) : std::max(std::nearbyint(kmh * 10), 400.0);
    f.u16(u16Field(metres)).u16(u16Field(kmh * 250 / 9)); // hundredths of a metre per second
    f.u16(0x0100).u8(0x00).u16(0x0101).u8(0x01);
    if (style.sound)
        f.u16(0x2001);
    else
        f.u16(speed ? 0x1005 : 0x1004);
    if (circles > 0) {
        head(f, 0x0010, 0).u32(12 * circles + 2).u16(std::uint16_t(circles));
        f.append_to(out);
        for (int c = 1; c <= circles; ++c) {
            f.u32(std::uint32_t(GPI_Coord(r.circle(c, 0))))
                .u32(std::uint32_t(GPI_Coord(r.circle(c, 1))))
                .u32(clampRound<std::uint32_t>(r.circle(c, 2)))
                .append_to(out);
        }
    } else if (bearings > 0) {
        head(f, 0x001B, 0).u32(2 * bearings + 2).u16(std::uint16_t(bearings));
        for (int b = 1; b <= bearings; ++b) f.u16(u16Field(r.angle(b)));
    }
    f.append_to(out);
}

// A record of presence flags and then the present fields (address, contact).
template <class Texts, std::size_t N>
void writeFlagged(QByteArray& out, const Texts& r, std::uint16_t tag, const PoiField (&fields)[N],
                  std::uint16_t plainFields) {
    std::uint16_t flags = 0;
    for (std::size_t k = 0; k < N; ++k)
        if (r.has(fields[k])) flags |= std::uint16_t(1u << k);
    if (flags == 0) return;
    const qsizetype at = out.size() + 4;
    head(tag, kFlagsMain).u32(0).u32(2).u16(flags).append_to(out);
    for (std::size_t k = 0; k < N; ++k)
        if (flags & (1u << k)) r.put(out, fields[k], (plainFields & (1u << k)) != 0);
    patchSize(out, at);
}

// One POI record at coordinates already worked out (in semicircles).
template <class Texts>
void writePoi(QByteArray& out, const Texts& r, std::int32_t lat, std::int32_t lon,
              const Gpi_Poi_Style& style) {
    const qsizetype at = out.size() + 4;
    head(0x0002, kFlagsMain)
        .u32(0)
        .u32(0)
        .u32(std::uint32_t(lat))
        .u32(std::uint32_t(lon))
        .u8(0x01)
        .u8(0x00)
        .u8(0x01)
        .append_to(out);
    const qsizetype name = r.put(out, PoiField::Name);
    patch32(out, at + 4, std::uint32_t(name + 19));
    // Every POI takes category 0 (Where-To) or bitmap 0, the group's own.
    head(style.extended ? 0x0006 : 0x0004, 0).u32(2).u16(0).append_to(out);
    writeAlert(out, r, style);
    if (r.has(PoiField::Comment)) {
        const qsizetype c = out.size() + 4;
        head(0x000A, 0).u32(0).append_to(out);
        patch32(out, c, std::uint32_t(r.put(out, PoiField::Comment) + 8));
    }
    // The address: city, country, state, post code (a plain string), street.
    static constexpr PoiField kAddress[] = {PoiField::City, PoiField::Country, PoiField::State,
                                            PoiField::PostCode, PoiField::Address};
    writeFlagged(out, r, 0x000B, kAddress, 8);
    static constexpr PoiField kContact[] = {PoiField::Phone, PoiField::Phone2, PoiField::Fax,
                                            PoiField::Email};
    writeFlagged(out, r, 0x000C, kContact, 15);
    if (r.has(PoiField::Description)) {
        const qsizetype d = out.size() + 4;
        head(0x000E, 0).u32(0).u8(0x01).append_to(out);
        patch32(out, d, std::uint32_t(r.put(out, PoiField::Description) + 9));
    }
    patchSize(out, at);
}

// ---- The file ----

// The output file, written in large blocks through a temporary file that
// replaces the old file only when everything was written. A field written
// earlier is filled in in the buffer, or with one seek back when that part
// has already gone to the file (a group's sizes and its area's box: a few
// per group, never one per record).
class Gpi_Output {
public:
    explicit Gpi_Output(const QString& path) : file_(path) {}
    bool open() { return file_.open(); }
    qint64 pos() const { return flushed_ + buffer_.size(); }
    void put(QByteArrayView bytes) {
        if (!ok_) return;
        // A pipe or device cannot be sought back in: its whole file stays
        // in the buffer until the end, where every field is filled in.
        const bool hold = file_.direct();
        if (bytes.size() >= kBlock && !hold) {
            flush();
            write(bytes);
            return;
        }
        buffer_.append(bytes);
        if (buffer_.size() >= kBlock && !hold) flush();
    }
    void patch_u32(qint64 at, std::uint32_t v) { patch(at, Byte_Fields().u32(v).view()); }
    // Bytes written earlier replaced: in the buffer, or with one seek back
    // for the part already in the file.
    void patch(qint64 at, QByteArrayView bytes) {
        const qint64 inFile = std::clamp<qint64>(flushed_ - at, 0, bytes.size());
        if (inFile < bytes.size())
            Patch_Bytes(buffer_, at + inFile - flushed_, bytes.sliced(inFile));
        if (inFile > 0)
            ok_ = ok_ && file_.seek(at) && file_.write(bytes.data(), inFile) == inFile &&
                  file_.seek(flushed_);
    }
    bool ok() const { return ok_; }
    bool commit() {
        flush();
        return ok_ && platform::commitSaveFile(file_);
    }
    void cancel() { file_.cancelWriting(); }

private:
    void write(QByteArrayView bytes) {
        ok_ = ok_ && file_.write(bytes.data(), bytes.size()) == bytes.size();
        flushed_ += bytes.size();
        // Large files go to the disk while the rest is built.
        if (ok_ && flushed_ - synced_ >= kWriteback && file_.flush()) {
            platform::startWriteback(file_.handle(), synced_, flushed_ - synced_);
            synced_ = flushed_;
        }
    }
    void flush() {
        if (!buffer_.isEmpty()) write(buffer_);
        buffer_.clear();
    }
    static constexpr qsizetype kBlock = 1 << 20;
    static constexpr qint64 kWriteback = 16 << 20;
    platform::Output_File file_;
    QByteArray buffer_;
    qint64 flushed_ = 0;
    qint64 synced_ = 0;
    bool ok_ = true;
};

// The box around every POI of the file; the records' builders each gather
// the box of their own POIs while they read the coordinates anyway.
struct Bounding_Box {
    std::int32_t maxLat = std::numeric_limits<std::int32_t>::min();
    std::int32_t maxLon = std::numeric_limits<std::int32_t>::min();
    std::int32_t minLat = std::numeric_limits<std::int32_t>::max();
    std::int32_t minLon = std::numeric_limits<std::int32_t>::max();

    void add(std::int32_t lat, std::int32_t lon) {
        maxLat = std::max(maxLat, lat);
        minLat = std::min(minLat, lat);
        maxLon = std::max(maxLon, lon);
        minLon = std::min(minLon, lon);
    }
    void add(const Bounding_Box& b) {
        maxLat = std::max(maxLat, b.maxLat);
        minLat = std::min(minLat, b.minLat);
        maxLon = std::max(maxLon, b.maxLon);
        minLon = std::min(minLon, b.minLon);
    }
    // As the area record stores it: largest latitude and longitude, then the smallest.
    QByteArray bytes() const {
        Byte_Writer w;
        for (std::int32_t v : {maxLat, maxLon, minLat, minLon}) w.append_i32(v);
        return w.take();
    }
};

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
    POI_Stored_Texts t;
    for (std::size_t g = 0; g < runs.size(); ++g) {
        for (long i : runs[g].items) {
            POI_Array.storedTexts(i, t);
            if (!t.fields[std::size_t(PoiField::Proximity)].isEmpty() ||
                !t.fields[std::size_t(PoiField::Speed)].isEmpty())
                return {long(g), i};
        }
    }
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

void GPI_Write_POI(QByteArray& out, const POI_Record& r, const Gpi_Poi_Style& style) {
    writePoi(out, Record_Texts(r), coordOf(r.Latitude), coordOf(r.Longitude), style);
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
    // Groups, their counts and the area boxes are made of the POIs written.
    const long leftOut = Leave_Out_Without_Position(runs);
    if (runs.empty()) return Refuse_Without_Positions(path, leftOut);

    Gpi_Media media(extended,
                    leading_number(GPI_Alt_Icon_Format) == 0 ? Pixel_Form16::RGB565
                                                             : Pixel_Form16::RGB555,
                    iconsFolder());
    // The sound is looked up beside the source of the first POI with an
    // alert and belongs to that POI's group and every later one.
    // Plain names, not a structured binding: the group lambdas below use the
    // run, and clang before 16 cannot capture a binding.
    const std::pair<long, long> firstAlertAt = firstAlert(runs);
    const long soundRun = firstAlertAt.first;
    const QByteArray sound =
        soundRun < 0 ? QByteArray()
                     : media.sound(POI_Array.field(firstAlertAt.second, PoiField::Source_File));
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

    // Slices of the POI records, in visiting order, are built on several
    // threads and written in order by this thread; a slice may hold the end of
    // one group and the start of the next, and notes where each group's
    // records end. A group's sizes are filled in when its last record and its
    // media are written.
    std::vector<std::size_t> runStart{0}; // position of each run's first POI, then the total
    for (const ExportGroup& run : runs) runStart.push_back(runStart.back() + run.items.size());
    const std::size_t total = runStart.back();
    constexpr std::size_t kSlice = 4096;
    const std::size_t sliceCount = (total + kSlice - 1) / kSlice;
    auto runAt = [&](std::size_t pos) {
        return std::size_t(std::upper_bound(runStart.begin(), runStart.end(), pos) -
                           runStart.begin()) -
               1;
    };
    struct Part {
        QByteArray bytes;
        std::vector<qint64> cuts; // where the records of each group in the slice end
        Bounding_Box box;         // of the slice's POIs
    };

    qint64 groupAt = 0, areaAt = 0; // positions of the open group's size fields
    // Every area record holds the box of all POIs written, known once every
    // record is built: its place is kept and filled in at the end.
    Bounding_Box box;
    std::vector<qint64> boxAt;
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
        boxAt.push_back(out.pos() + head.size());
        head.append_zeros(16);
        for (std::uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01}) head.append_u8(b);
        out.put(head.bytes());
    };
    auto endGroup = [&](std::size_t g) {
        const ExportGroup& run = runs[g];
        const qint64 main = out.pos() - groupAt - 8;
        const qint64 area = out.pos() - areaAt - 8;
        // The group's records after its POIs; the sound, the same in every
        // group, is written from its one copy.
        const QString mediaPath = POI_Array.field(run.items.back(), PoiField::Source_File);
        const QByteArray category = extended ? categoryRecord(run.key) : QByteArray();
        const QByteArray symbol = media.symbol(mediaPath, run.key);
        const bool withSound = style.sound && long(g) >= soundRun;
        const QByteArray whereTo =
            extended
                ? whereToRecord(base, g == 0 ? media.logos(mediaPath, base) : QByteArray(), g == 0)
                : QByteArray();
        const qint64 tail =
            category.size() + symbol.size() + (withSound ? sound.size() : 0) + whereTo.size();
        if (main + tail > qint64(std::numeric_limits<std::uint32_t>::max())) {
            tooLarge = true;
            return false;
        }
        out.put(category);
        out.put(symbol);
        if (withSound) out.put(sound);
        out.put(whereTo);
        out.patch_u32(groupAt, std::uint32_t(main + tail));
        out.patch_u32(groupAt + 4, std::uint32_t(main));
        out.patch_u32(areaAt, std::uint32_t(area));
        return out.ok();
    };

    const bool written = Produce_In_Order<Part>(
        sliceCount,
        [&](std::size_t k, Part& part) {
            part.bytes.resize(0); // keeps its room for the next slice
            part.cuts.clear();
            part.box = {};
            const std::size_t begin = k * kSlice, end = std::min(total, begin + kSlice);
            std::size_t g = runAt(begin);
            POI_Stored_Texts stored;
            for (std::size_t pos = begin; pos < end; ++g) {
                const std::size_t stop = std::min(end, runStart[g + 1]);
                const std::vector<long>& items = runs[g].items;
                for (; pos < stop; ++pos) {
                    POI_Array.storedTexts(items[pos - runStart[g]], stored);
                    const Stored_Texts texts(stored);
                    const std::int32_t lat = GPI_Coord(texts.number(PoiField::Latitude));
                    const std::int32_t lon = GPI_Coord(texts.number(PoiField::Longitude));
                    part.box.add(lat, lon);
                    writePoi(part.bytes, texts, lat, lon, style);
                }
                part.cuts.push_back(part.bytes.size());
            }
        },
        [&](std::size_t k, Part& part) {
            const std::size_t begin = k * kSlice, end = std::min(total, begin + kSlice);
            std::size_t g = runAt(begin);
            qint64 from = 0;
            box.add(part.box);
            for (std::size_t pos = begin, c = 0; pos < end; ++g, ++c) {
                if (pos == runStart[g]) startGroup(runs[g]);
                out.put(QByteArrayView(part.bytes).sliced(from, part.cuts[c] - from));
                from = part.cuts[c];
                pos = std::min(end, runStart[g + 1]);
                if (pos == runStart[g + 1] && !endGroup(g)) return false;
            }
            return out.ok();
        });
    if (written) {
        const QByteArray boxBytes = box.bytes();
        for (qint64 at : boxAt) out.patch(at, boxBytes);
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
    report_left_out_without_position(path, leftOut);
    return true;
}

} // namespace qvn
