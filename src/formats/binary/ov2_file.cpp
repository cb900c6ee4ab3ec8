#include "formats/binary/ov2_file.h"

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/poi_text.h"
#include "document/read_status.h"
#include "formats/binary/byte_buffer.h"
#include "formats/binary/device_numbers.h"
#include "formats/binary/poi_append.h"
#include "formats/csv/address_extract.h"
#include "services/codepage.h"
#include "services/transcoder.h"
#include "services/user_io.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qvn {

namespace {

constexpr std::uint8_t kAreaRecord = 1;
constexpr std::uint8_t kPoiRecord = 2;
constexpr std::uint8_t kLongPoiRecord = 3;
constexpr qint64 kAreaRecordSize = 21;
constexpr qint64 kHeadSize = 5;   // type and length
constexpr qint64 kTextStart = 13; // after type, length, longitude and latitude

bool isDeletedRecord(std::uint8_t type) {
    return type == 0 || type == 100;
}

bool allZero(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

// The zero bytes that end a file that the reader holds beside its records: a
// record cut by them ends in a few, and a whole one in at most one past its
// name's.
constexpr qint64 kZeroSlack = 64;
// Coordinates in hundred-thousandths of a degree.
constexpr std::int32_t kMaxLongitude = 18000000;
constexpr std::int32_t kMaxLatitude = 9000000;
// How many records the check after a run of zeros follows through deleted
// records to one that checks out.
constexpr int kMaxDeletedInRow = 4096;

// Where a POI record's texts and coordinates lie in the file.
struct Ov2_Item {
    qint64 start = 0;
    std::uint8_t type = 0;
    std::uint32_t length = 0; // as its head gives it
    qint64 text = 0, textLength = 0;
    qint64 tail = 0, tailLength = 0; // type 3: the bytes after the name
    std::int32_t lon = 0, lat = 0;
};

bool inRange(std::int32_t lon, std::int32_t lat) {
    return lon >= -kMaxLongitude && lon <= kMaxLongitude && lat >= -kMaxLatitude &&
           lat <= kMaxLatitude;
}

// The records of a file as far as the reader holds it (in), its size and
// where the zero bytes that end it begin.
struct Ov2_Layout {
    const Byte_Reader& in;
    qint64 size = 0;
    qint64 zeros = 0;

    // The size of the whole record at p that checks out strictly: a POI or
    // area record of a known type whose length fits the file, its
    // coordinates in range and its name ended where its length says (within
    // it, for a long POI); 0 when none does.
    qint64 wholeRecordAt(qint64 p) const {
        std::uint8_t type = 0;
        std::uint32_t length = 0;
        std::int32_t a = 0, b = 0, c = 0, d = 0;
        if (!in.u8(p, type)) return 0;
        if (type == kAreaRecord) {
            if (!in.byte2long(p + 5, a) || !in.byte2long(p + 9, b) || !in.byte2long(p + 13, c) ||
                !in.byte2long(p + 17, d) || !inRange(a, b) || !inRange(c, d))
                return 0;
            return kAreaRecordSize;
        }
        if (type != kPoiRecord && type != kLongPoiRecord) return 0;
        if (!in.u32(p + 1, length) || length < kTextStart + 1 || !in.contains(p, length) ||
            !in.byte2long(p + 5, a) || !in.byte2long(p + 9, b) || !inRange(a, b))
            return 0;
        bool terminated = false;
        const qint64 name = in.text(p + kTextStart, length - kTextStart, &terminated).size();
        if (!terminated) return 0;
        if (type == kPoiRecord && kTextStart + name + 1 != qint64(length)) return 0;
        return length;
    }

    // Whether what stands at p may follow records read as they are: the end
    // of the records, a whole record that checks out, or deleted records
    // that fit the file up to one of these.
    bool followsOut(qint64 p) const {
        for (int k = 0; k < kMaxDeletedInRow; ++k) {
            if (p >= zeros) return true;
            std::uint8_t type = 0;
            std::uint32_t length = 0;
            if (!in.u8(p, type)) return false;
            if (!isDeletedRecord(type)) return wholeRecordAt(p) > 0;
            if (!in.u32(p + 1, length)) return false;
            const qint64 skip = std::max<qint64>(length, kHeadSize);
            if (skip > size - p) return false;
            p += skip;
        }
        return false;
    }

    // The first place from p on where the read can go on after a run of
    // zeros: a whole record that checks out, followed by the end of the
    // records or another one that does (a place inside a record's bytes
    // very seldom passes both). -1 when there is none.
    qint64 resumeAfter(qint64 p) const {
        for (; p < zeros; ++p) {
            std::uint8_t type = 0;
            in.u8(p, type);
            if (type != kAreaRecord && type != kPoiRecord && type != kLongPoiRecord) continue;
            const qint64 length = wholeRecordAt(p);
            if (length > 0 && followsOut(p + length)) return p;
        }
        return -1;
    }

    // Whether the zero bytes that end the file cut the area record at p
    // inside its own bytes, short of its last bound, whose high bytes may be
    // zero of its own. (Where its length gives a block of records after it,
    // the read sees whether they are all there.)
    bool areaCutAt(qint64 p) const { return zeros < size && zeros < p + kAreaRecordSize - 4; }

    // Where the block of records that the area record at p holds ends: its
    // length gives it, from the area record's start.
    qint64 blockEnd(qint64 p) const {
        std::uint32_t length = 0;
        in.u32(p + 1, length);
        return p + qint64(length);
    }

    // Where the zero bytes that end the bytes from start to recordEnd begin.
    qint64 zerosEnding(qint64 start, qint64 recordEnd) const {
        qint64 q = std::min(recordEnd, in.size());
        std::uint8_t b = 0;
        while (q > start && in.u8(q - 1, b) && b == 0) --q;
        return q;
    }

    // Whether a POI record, whose bytes from zerosAt on are zero bytes that
    // run on past its end, was cut by them: its length gives more than its
    // name, and for a long POI more than one zero byte after where they
    // begin. A record whose length gives its name and nothing more is whole.
    bool cutAt(const Ov2_Item& item, qint64 zerosAt) const {
        if (qint64(item.length) == item.text + item.textLength + 1 - item.start) return false;
        if (item.type == kLongPoiRecord && item.tailLength > 0)
            return item.tail + item.tailLength - zerosAt > 1;
        return true;
    }
};

// The POI of one record, unless it is an "Exported by:" note. The phone
// travels behind the name's last ">" (a name may hold ">" itself): the text
// is split there when what follows holds a phone number; otherwise the name
// stays whole and the phone empty.
bool poiOf(QByteArrayView bytes, const Ov2_Item& item, const QString& path, POI_Record& r) {
    QString name = decodeCp1252(bytes.sliced(item.text, item.textLength));
    if (item.tailLength > 0) {
        QByteArray tail = bytes.sliced(item.tail, item.tailLength).toByteArray();
        tail.replace('\0', ' ');
        name += QLatin1Char(' ') + decodeCp1252(tail);
    }
    if (name.size() > 15 && name.startsWith(QLatin1String("Exported by:"))) return false;
    QString phone;
    const qsizetype gt = name.lastIndexOf(QLatin1Char('>'));
    if (gt >= 0 && !find_phone(name.mid(gt + 1)).isEmpty()) {
        phone = name.mid(gt + 1);
        name.truncate(gt);
    }
    r.Latitude = Units_To_Coordinate_Text(item.lat);
    r.Longitude = Units_To_Coordinate_Text(item.lon);
    r.Name = filter(name, 3);
    r.Phone = filter(phone, 3);
    r.Symbol = QStringLiteral("Waypoint");
    r.Source_File = path;
    r.Distance = -1;
    return true;
}

// The name and phone of POI i as the bytes of one record's text: the name cut
// to the longest text, and when there is a phone, ">" and the phone, the name
// cut further so that the whole fits (the phone too when it alone is too long).
// The reader takes the phone from behind the last ">", so a ">" inside the
// phone becomes a blank; one inside the name stays.
QByteArray recordText(long i) {
    QByteArray text = encodeCp1252(filter(POI_Array.field(i, PoiField::Name), 5));
    if (text.size() > kOv2MaxText) text.truncate(kOv2MaxText);
    const QString stored = POI_Array.field(i, PoiField::Phone);
    if (!stored.isEmpty()) {
        QByteArray phone = encodeCp1252(filter(stored, 5));
        phone.replace('>', ' ');
        if (phone.size() > kOv2MaxText - 1) phone.truncate(kOv2MaxText - 1);
        if (text.size() + 1 + phone.size() > kOv2MaxText)
            text.truncate(kOv2MaxText - 1 - phone.size());
        text += '>';
        text += phone;
    }
    // A zero byte would end the text early and leave the rest to be taken
    // for the next record.
    if (text.contains('\0')) text.replace('\0', ' ');
    return text;
}

// One type-2 record of POI i.
void appendRecord(Byte_Writer& out, long i) {
    const QByteArray text = recordText(i);
    out.append_u8(kPoiRecord);
    out.append_u32(std::uint32_t(text.size() + kTextStart + 1));
    out.append_i32(Coordinate_To_Units(POI_Array.field(i, PoiField::Longitude)));
    out.append_i32(Coordinate_To_Units(POI_Array.field(i, PoiField::Latitude)));
    out.append_bytes(text);
    out.append_u8(0);
}

} // namespace

QString Invalid_OV2_Text() {
    return QStringLiteral("Invalid or unsupported .OV2 file");
}

void Read_OV2(QString& path, int mode) {
    auto startsNoRecord = [](QByteArrayView start) {
        return start.isEmpty() || std::uint8_t(start[0]) < kAreaRecord ||
               std::uint8_t(start[0]) > kLongPoiRecord;
    };
    auto refuse = [&] {
        userIo().message(Invalid_OV2_Text(), {}, MsgIcon::Exclamation);
        path.clear();
    };
    const std::shared_ptr<const platform::Input_File> input = Open_Reader_Input(path);
    if (!input) return;
    // Its first byte alone can refuse a file (one of zero bytes, say), however
    // large it is.
    if (QByteArray head; Read_File_Head(*input, 1, head) && startsNoRecord(head)) return refuse();
    // The zero bytes that end the file (a crash, or a copy that set the size
    // first, leaves them behind the records written) are never read: a few
    // of them tell how the record they cut ends.
    QByteArray bytes;
    if (!Load_File_Bytes_To_Zero_Tail(path, *input, kZeroSlack, bytes)) return;
    const Byte_Reader in(bytes);
    if (startsNoRecord(bytes)) return refuse();

    Busy_Scope busy;
    // The records first, then their POIs.
    std::vector<Ov2_Item> items;
    items.reserve(std::size_t(in.size() / 24));
    bool endedEarly = false, cutByZeros = false, lostInZeros = false;
    long damaged = 0, outOfRange = 0;
    // Where the last block of records that an area record holds ends.
    qint64 blocksEnd = 0;
    const qint64 end = in.size();
    const Ov2_Layout file{in, input->size(), input->zeroTail()};
    qint64 pos = 0;
    // Where the last POI record read ends, and where the zero bytes that end
    // it begin.
    qint64 lastEnd = -1, lastZeros = 0;
    while (pos < end && pos < file.zeros) {
        std::uint8_t type = 0;
        in.u8(pos, type);
        if (type == 0) {
            // A run of zero bytes is a row of empty deleted records of a
            // head each: passed over at once, however long it is, when a
            // record that checks out follows. Otherwise the run stands where
            // records were (a block a crash zeroed): the record it cut is
            // left out, and the read goes on only where records check out
            // again.
            const qint64 run = in.first_nonzero(pos);
            const qint64 heads = (run - pos) / kHeadSize;
            if (heads > 0) {
                if (run >= file.zeros) break;
                // The record before the run, when the run cut it (its length
                // gives more than its name).
                if (lastEnd == pos && !items.empty() && file.cutAt(items.back(), lastZeros)) {
                    items.pop_back();
                    ++damaged;
                }
                const qint64 after = pos + heads * kHeadSize;
                if (file.followsOut(after)) {
                    pos = after;
                    continue;
                }
                const qint64 again = file.resumeAfter(run);
                if (again != run) ++damaged; // the remains of the record the run ends in
                if (again < 0) {
                    lostInZeros = true;
                    break;
                }
                pos = again;
                continue;
            }
        }
        if (type == kAreaRecord) {
            if (!in.contains(pos, kAreaRecordSize))
                endedEarly = true;
            else if (file.areaCutAt(pos))
                cutByZeros = true;
            blocksEnd = std::max(blocksEnd, file.blockEnd(pos));
            pos += kAreaRecordSize;
            continue;
        }
        if (isDeletedRecord(type)) {
            // Skipped by its length, and never by less than its own head, so
            // the read always moves on. Only a record that runs past the end
            // means the file was cut short; zero bytes too few for a head are
            // padding after the last record.
            std::uint32_t length = 0;
            if (!in.u32(pos + 1, length)) {
                QByteArrayView rest;
                in.bytes(pos, end - pos, rest);
                if (!allZero(rest)) endedEarly = true;
                break;
            }
            const qint64 skip = std::max<qint64>(length, kHeadSize);
            if (skip > file.size - pos) {
                endedEarly = true;
                break;
            }
            // The zero bytes that end the file begin inside what it held,
            // where no record of its length ends: it was cut there, and the
            // records after it with it.
            if (file.zeros > pos + kHeadSize && file.zeros < pos + skip - 1) {
                cutByZeros = true;
                break;
            }
            pos += skip;
            continue;
        }
        Ov2_Item item;
        item.type = type;
        item.start = pos;
        if (!in.byte2long(pos + 5, item.lon) || !in.byte2long(pos + 9, item.lat)) {
            endedEarly = true;
            break;
        }
        bool terminated = false;
        item.text = pos + kTextStart;
        item.textLength = in.text(item.text, end, &terminated).size();
        qint64 next = item.text + item.textLength + (terminated ? 1 : 0);
        if (!terminated) endedEarly = true;
        in.u32(pos + 1, item.length);
        // The record's end, in 64 bits; an end before the text already read
        // adds nothing and never moves the read backwards.
        const qint64 recordEnd = pos + qint64(item.length);
        if (type == kLongPoiRecord && recordEnd > next) {
            item.tail = next;
            item.tailLength = std::min(recordEnd, file.size) - next;
        }
        const qint64 itemEnd = std::max(next, type == kLongPoiRecord ? recordEnd : next);
        if (terminated && itemEnd > file.zeros && file.cutAt(item, file.zeros)) {
            // The zero bytes that end the file begin inside the record, where
            // no whole record of its length ends: it was cut there, unless
            // its length runs past the end of the file, which then ends
            // early. The whole records before it are read.
            if (recordEnd > file.size)
                endedEarly = true;
            else
                cutByZeros = true;
            break;
        }
        if (type == kPoiRecord && terminated && next < recordEnd && recordEnd <= file.zeros &&
            in.first_nonzero(next) - next < kHeadSize && !file.followsOut(next) &&
            file.followsOut(recordEnd)) {
            // A zero byte ends the name before the end its length gives, what
            // follows the name is no record (nor a run of zeros, which is
            // judged as one), and what follows that end is: zero bytes stand
            // in the record (over its name, and maybe its coordinates). It is
            // left out, and the read goes on by its length.
            ++damaged;
            pos = recordEnd;
            lastEnd = -1;
            continue;
        }
        if (item.tailLength > 0) {
            if (recordEnd > file.size) endedEarly = true;
            next += item.tailLength;
        }
        pos = next;
        lastEnd = next;
        lastZeros = file.zerosEnding(item.start, next);
        items.push_back(item);
    }
    // A record whose position no place on Earth has is no POI, whatever made
    // it (zero bytes over its coordinates, say); where the zero bytes that
    // end the file begin before its name's end, they cut it there.
    std::erase_if(items, [&](const Ov2_Item& item) {
        if (inRange(item.lon, item.lat)) return false;
        if (file.zeros < item.text + item.textLength)
            cutByZeros = true;
        else
            ++outOfRange;
        return true;
    });
    // The records ended where the zero bytes that end the file begin, before
    // the end of a block that they fill: the records the block held after
    // them were cut off. (A block that runs past the end of the file says
    // nothing that can be trusted.)
    if (!endedEarly && !lostInZeros && file.zeros < file.size && pos < blocksEnd &&
        blocksEnd <= file.size)
        cutByZeros = true;
    if (mode == 0) POI_Array.setCount(0);
    const long before = POI_Count();
    const QByteArrayView all(bytes);
    const QString source = path;
    const bool full = !Append_Pois_In_Order(
        items, [&](const Ov2_Item& item, POI_Record& r) { return poiOf(all, item, source, r); });
    if (cutByZeros) Note_Records_Left_Out(Cut_Off_By_Zeros_Reason());
    Note_Records_Left_Out(Damaged_By_Zeros_Reason(), damaged);
    Note_Records_Left_Out(Out_Of_Range_Reason(), outOfRange);
    // Where no record checks out after a run of zeros, the read stops there:
    // the list is then no clean copy of the file, as after an early end.
    if (lostInZeros) Read_Truncated = 1;
    End_Read(path, before, full, endedEarly);
}

bool Save_OV2(const QString& path, int exportMode) {
    if (path.isEmpty()) return false;
    if (POI_Count() == 0) return Refuse_Empty_List();
    Busy_Scope busy;
    std::vector<ExportGroup> groups = Export_Groups(path, exportMode, ExportVariant::Plain);
    // A key whose POIs all lack a position gets no file.
    QString leftOutOf;
    const long leftOut = Leave_Out_Without_Position(groups, &leftOutOf);
    if (groups.empty()) return Refuse_Without_Positions(path, leftOut);
    const bool written =
        Write_Export_Files(path, groups, [](const QString& file, const std::vector<long>& items) {
            // Slices of records are built by several threads while this one
            // writes them in order.
            constexpr std::size_t kSlice = 8192;
            const std::size_t slices = (items.size() + kSlice - 1) / kSlice;
            return Write_File_In_Parts(file, slices, [&](std::size_t k, Byte_Writer& part) {
                const std::size_t end = std::min(items.size(), (k + 1) * kSlice);
                for (std::size_t j = k * kSlice; j < end; ++j) appendRecord(part, items[j]);
            });
        });
    if (!written) return false;
    report_left_out_without_position(leftOutOf, leftOut);
    return true;
}

} // namespace qvn
