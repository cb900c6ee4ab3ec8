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

// Where a POI record's texts and coordinates lie in the file.
struct Ov2_Item {
    qint64 text = 0, textLength = 0;
    qint64 tail = 0, tailLength = 0; // type 3: the bytes after the name
    std::int32_t lon = 0, lat = 0;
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
    QByteArray bytes;
    if (!Load_File_Bytes(path, *input, bytes)) return;
    const Byte_Reader in(bytes);
    if (startsNoRecord(bytes)) return refuse();

    Busy_Scope busy;
    // The records first, then their POIs.
    std::vector<Ov2_Item> items;
    items.reserve(std::size_t(in.size() / 24));
    bool endedEarly = false, cutByZeros = false;
    const qint64 end = in.size();
    // Where the zero bytes that end the file begin (a crash, or a copy that
    // set the size first, leaves them behind the records written).
    const qint64 zeros = in.zero_tail();
    qint64 pos = 0;
    while (pos < end) {
        std::uint8_t type = 0;
        in.u8(pos, type);
        if (type == 0) {
            // A run of zero bytes is a row of empty deleted records of a
            // head each: passed over at once, however long it is.
            const qint64 heads = (in.first_nonzero(pos) - pos) / kHeadSize;
            if (heads > 0) {
                pos += heads * kHeadSize;
                continue;
            }
        }
        if (type == kAreaRecord) {
            if (!in.contains(pos, kAreaRecordSize)) endedEarly = true;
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
            if (!in.contains(pos, skip)) {
                endedEarly = true;
                break;
            }
            pos += skip;
            continue;
        }
        Ov2_Item item;
        if (!in.byte2long(pos + 5, item.lon) || !in.byte2long(pos + 9, item.lat)) {
            endedEarly = true;
            break;
        }
        bool terminated = false;
        item.text = pos + kTextStart;
        item.textLength = in.text(item.text, end, &terminated).size();
        qint64 next = item.text + item.textLength + (terminated ? 1 : 0);
        if (!terminated) endedEarly = true;
        std::uint32_t length = 0;
        in.u32(pos + 1, length);
        if (terminated && item.text + item.textLength >= zeros && qint64(length) != next - pos) {
            // Its text ends where the zero bytes begin, short of the length
            // its head gives: the record was cut there, and the zero bytes
            // stand for the rest of it. The whole records before it are read.
            cutByZeros = true;
            break;
        }
        if (type == kLongPoiRecord) {
            // The record's end, in 64 bits; an end before the text already
            // read adds nothing and never moves the read backwards.
            const qint64 recordEnd = pos + qint64(length);
            if (recordEnd > next) {
                if (recordEnd > end) endedEarly = true;
                item.tail = next;
                item.tailLength = std::min(recordEnd, end) - next;
                next += item.tailLength;
            }
        }
        pos = next;
        items.push_back(item);
    }

    if (mode == 0) POI_Array.setCount(0);
    const long before = POI_Count();
    const QByteArrayView all(bytes);
    const QString source = path;
    const bool full = !Append_Pois_In_Order(
        items, [&](const Ov2_Item& item, POI_Record& r) { return poiOf(all, item, source, r); });
    if (cutByZeros) Note_Records_Left_Out(Cut_Off_By_Zeros_Reason());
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
