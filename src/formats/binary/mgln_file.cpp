#include "formats/binary/mgln_file.h"

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/poi_text.h"
#include "document/read_status.h"
#include "formats/binary/byte_buffer.h"
#include "formats/binary/device_numbers.h"
#include "formats/binary/mgln_symbols.h"
#include "formats/binary/poi_append.h"
#include "platform/save_commit.h"
#include "services/codepage.h"
#include "services/hash_tables.h"
#include "services/ordered_parts.h"
#include "services/settings.h"
#include "services/transcoder.h"
#include "services/units.h"
#include "services/user_io.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace qvn {

namespace {

constexpr char kMagic[] = "\x03MAGELLAN";
constexpr qint64 kMagicSize = 9;
constexpr qint64 kHeaderSize = 38;
constexpr qint64 kFieldWidth = 36;
constexpr qint64 kMaxText = kFieldWidth - 1; // a text field always keeps its zero byte
constexpr qint64 kBlockFixedSize = 236;      // a block without its POI numbers
constexpr qint64 kEntrySize = 84;
constexpr qint64 kTrailerSize = 2;
constexpr int kMaxBlocks = 255;
constexpr int kMaxPerBlock = 32767;
constexpr int kWarnBlocks = 10;

// Block offsets the reader uses.
constexpr qint64 kBlockCount = 72;
constexpr qint64 kBlockAlert = 84;
constexpr qint64 kBlockSymbol = 162;

// ---- Reading ----

struct Mgln_Scan {
    const Byte_Reader& in;
    qint64 pos = kHeaderSize;

    // A text field read loosely, as other writers fill them: the text up to
    // its zero byte (at most a field's width), then the zero bytes after it
    // up to the field's width. Returns the text.
    QByteArrayView field() {
        const QByteArrayView text = in.text(pos, kFieldWidth);
        qint64 q = pos + text.size();
        std::uint8_t b = 0;
        while (q - pos < kFieldWidth && in.u8(q, b) && b == 0) ++q;
        pos = q;
        return text;
    }
};

bool allZero(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

// The zero bytes that end a file that the reader holds beside its blocks: as
// many as a block head with the most entries, an entry and the trailer take.
constexpr qint64 kZeroSlack = kBlockFixedSize + 2 * qint64(kMaxPerBlock) + kEntrySize + 64;
// The elevation's last two bytes: zero for every elevation from the sea up to
// 65,535 (metres or feet).
constexpr qint64 kElevationHighBytes = 2;
// A run of zero bytes this long holds more than any entry's or block head's
// own: it stands where data was.
constexpr qint64 kZeroRun = 2 * kEntrySize;

bool inRange(std::int32_t lon, std::int32_t lat) {
    return lon >= -18000000 && lon <= 18000000 && lat >= -9000000 && lat <= 9000000;
}

// The exclusive-or of the bytes from `from` to `to` at even positions (low
// byte) and at odd positions (high byte), eight bytes at a time.
std::uint16_t parityXor(const Byte_Reader& in, qint64 from, qint64 to) {
    std::uint8_t even = 0, odd = 0;
    QByteArrayView bytes;
    if (to <= from || !in.bytes(from, to - from, bytes)) return 0;
    qsizetype k = 0;
    if (from % 2 != 0 && k < bytes.size()) odd ^= std::uint8_t(bytes[k++]);
    std::uint64_t w = 0;
    for (; k + 8 <= bytes.size(); k += 8) {
        std::uint64_t v = 0;
        std::memcpy(&v, bytes.data() + k, sizeof v);
        w ^= v;
    }
    for (int b = 0; b < 8; b += 2) {
        even ^= std::uint8_t(w >> (8 * b));
        odd ^= std::uint8_t(w >> (8 * (b + 1)));
    }
    for (qsizetype j = k; j < bytes.size(); ++j) {
        if ((from + j) % 2 == 0)
            even ^= std::uint8_t(bytes[j]);
        else
            odd ^= std::uint8_t(bytes[j]);
    }
    return std::uint16_t(even | odd << 8);
}

// Where the trailer ends when the file's two check bytes (MGLN_Checksum) are
// right for the bytes before them, or -1. The trailer ends where the zero
// bytes that end the file begin, or one or two bytes into them (check bytes
// that are zero); zeros is where they begin and size the file's size.
qint64 checkedEnd(const Byte_Reader& in, qint64 zeros, qint64 size) {
    const std::uint16_t upToZeros = parityXor(in, 0, zeros);
    for (qint64 e = zeros; e <= std::min(zeros + kTrailerSize, size); ++e) {
        if (e < kHeaderSize + kTrailerSize) continue;
        // The bytes from e - 2 to the zeros are taken out again.
        const std::uint16_t sum = upToZeros ^ parityXor(in, e - kTrailerSize, zeros);
        std::uint8_t a = 0, b = 0;
        if (!in.u8(e - 2, a) || !in.u8(e - 1, b)) continue;
        if (a == std::uint8_t((sum & 0xFF) + 1) && b == std::uint8_t(sum >> 8)) return e;
    }
    return -1;
}

// Whether a run of zero bytes at least kZeroRun long lies in the bytes from
// start to stop, in whole or in part, inside the file: the zero bytes that end
// it, from zeros on, are no such run.
bool touchesZeroRun(const Byte_Reader& in, qint64 start, qint64 stop, qint64 zeros) {
    std::uint8_t b = 0;
    for (qint64 q = start; q < stop; ++q) {
        if (!in.u8(q, b) || b != 0) continue;
        qint64 from = q, to = q;
        while (to < stop && in.u8(to, b) && b == 0) ++to;
        if (to == stop)
            while (to - from < kZeroRun && in.u8(to, b) && b == 0) ++to;
        if (from == start)
            while (to - from < kZeroRun && in.u8(from - 1, b) && b == 0) --from;
        if (to - from >= kZeroRun && to < zeros) return true;
        q = to;
    }
    return false;
}

// Whether the text field of fixed width from `at` shows the mark of zero
// bytes written over it: a zero byte with text after it inside the field.
// Our writer, and every writer that fills its fields to their width, puts
// nothing but zero bytes after a text's end.
bool brokenByZeros(const Byte_Reader& in, qint64 at) {
    QByteArrayView field;
    if (!in.bytes(at, kFieldWidth, field)) return false;
    const qsizetype end = field.indexOf('\0');
    return end >= 0 && !allZero(field.sliced(end));
}

// Whether the entry from `at`, whose texts read loosely end at `looseEnd`,
// is one whose text zero bytes broke: taken with fields of their full width,
// both fields end in their zero byte, its position is one on Earth, and a
// field holds text after a zero byte; read loosely, its numbers fall where no
// place is (on the text after the zeros, or on zero bytes). The fields of a
// writer that does not fill them to their width are read loosely, the bytes
// of the next field then follow a text's zero byte inside the width, and
// there the loose reading finds the entry's place.
bool textBrokenByZeros(const Byte_Reader& in, qint64 at, qint64 looseEnd) {
    std::uint8_t nameEnd = 1, secondEnd = 1;
    std::int32_t lon = 0, lat = 0;
    if (!in.u8(at + kFieldWidth - 1, nameEnd) || !in.u8(at + 2 * kFieldWidth - 1, secondEnd) ||
        !in.byte2long(at + 2 * kFieldWidth, lon) || !in.byte2long(at + 2 * kFieldWidth + 4, lat))
        return false;
    if (nameEnd != 0 || secondEnd != 0 || !inRange(lon, lat)) return false;
    if (!brokenByZeros(in, at) && !brokenByZeros(in, at + kFieldWidth)) return false;
    std::int32_t looseLon = 0, looseLat = 0;
    return !in.byte2long(looseEnd, looseLon) || !in.byte2long(looseEnd + 4, looseLat) ||
           !inRange(looseLon, looseLat) || (looseLon == 0 && looseLat == 0);
}

// ---- Writing ----

QByteArray fieldText(const QString& text) {
    QByteArray b = encodeCp1252(text);
    if (b.size() > kMaxText) b.truncate(kMaxText);
    if (b.contains('\0')) b.replace('\0', ' ');
    return b;
}

// The group of POI i for the blocks: its category with commas as blanks for
// modes 0 and 2, the cleaned export key otherwise; and the block's name.
struct Block_Key {
    QString sortKey;
    QString name;
};

Block_Key blockKeyOf(long i, int mode) {
    if (mode == Export_None || mode == Export_Category) {
        const QString category = POI_Array.field(i, PoiField::Category);
        return {QString(category).replace(QLatin1Char(','), QLatin1Char(' ')), category};
    }
    const QString key =
        Clean_Export_Key(Export_Group_Key(i, mode, ExportVariant::Plain), ExportVariant::Plain);
    return {key, key};
}

// Restores GPX_Line_Break when the save ends.
class Line_Break_Override {
public:
    explicit Line_Break_Override(const QString& style) : saved_(GPX_Line_Break) {
        GPX_Line_Break = style;
    }
    ~Line_Break_Override() { GPX_Line_Break = saved_; }

private:
    QString saved_;
};

void appendBlock(Byte_Writer& out, const QString& name, int count, std::int16_t alert) {
    out.append_field(fieldText(filter(name, 5)), kFieldWidth);
    out.append_field("Created with QVN", kFieldWidth);
    out.append_i16(std::int16_t(count));
    out.append_i16(1);
    out.append_u8(1);
    out.append_u8(alert > 0 ? 1 : 0);
    out.append_i16(0);
    out.append_i32(360);
    out.append_i16(alert);
    out.append_field("Bell", kFieldWidth);
    out.append_i16(std::int16_t(alert / 3));
    out.append_field("Chime", kFieldWidth);
    out.append_bytes("gb");
    out.append_field("default", kFieldWidth);
    out.append_i32(1127022592);
    out.append_i32(920840988);
    out.append_i16(16138);
    out.append_zeros(16);
    out.append_i16(std::int16_t(count));
    out.append_zeros(4);
    for (int k = 0; k < count; ++k) out.append_i16(std::int16_t(k));
    out.append_zeros(6);
}

// The name written for a POI: cut to the field, or for a name that occurs
// more than once, its start, "_" and its running number (0 for none), still
// within the field.
QString entryName(const QString& stored, int number) {
    QString name = filter(stored, 5);
    if (number == 0) return name;
    const QString digits = QString::number(number);
    const qsizetype keep = std::min<qsizetype>(30, kMaxText - 1 - digits.size());
    return name.left(keep) + QLatin1Char('_') + digits;
}

// a1 + a2 compared with b1 + b2 by character codes, without joining them.
int compareJoined(QStringView a1, QStringView a2, QStringView b1, QStringView b2) {
    const qsizetype na = a1.size() + a2.size(), nb = b1.size() + b2.size();
    const qsizetype n = std::min(na, nb);
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t ca = k < a1.size() ? a1[k].unicode() : a2[k - a1.size()].unicode();
        const char16_t cb = k < b1.size() ? b1[k].unicode() : b2[k - b1.size()].unicode();
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

void appendEntry(Byte_Writer& out, long i, const QString& name, int number) {
    out.append_field(fieldText(entryName(name, number)), kFieldWidth);
    QString second = POI_Array.field(i, PoiField::Address);
    if (second.isEmpty()) second = POI_Array.field(i, PoiField::Description);
    out.append_field(fieldText(filter(filter(second, 14), 5)), kFieldWidth);
    out.append_i32(Coordinate_To_Units(POI_Array.field(i, PoiField::Longitude)));
    out.append_i32(Coordinate_To_Units(POI_Array.field(i, PoiField::Latitude)));
    double elevation = leading_number(POI_Array.field(i, PoiField::Elevation));
    // In feet when the files are written in imperial units, as the reader
    // takes them when they are read so: else every save and read in feet
    // would shrink the elevation by the factor between the two.
    if (Write_Units_Flag() == 1)
        elevation = leading_number(unit_convert(QString::number(elevation, 'f', 3), 0, 1, 0, 1));
    out.append_i32(std::max(Round_To_Int32(elevation), 0));
}

QString refusal(const QString& why) {
    return why + QStringLiteral(" Nothing was saved.");
}

} // namespace

QString Invalid_MGLN_Text() {
    return QStringLiteral("Invalid or unsupported .MGLN file");
}

QString MGLN_Lost_Text() {
    return QStringLiteral("I'm lost parsing this file. Sorry, but I have to abort!");
}

QString MGLN_Too_Many_Categories_Warning() {
    return QStringLiteral("Warning! More than 10 categories were created. This MGLN file will not "
                          "be compatible with your GPS. Review your POIs and reduce the number of "
                          "categories.");
}

void MGLN_Checksum(QByteArrayView bytes, int& a, int& b) {
    std::uint8_t even = 0, odd = 0;
    const qsizetype n = bytes.size();
    qsizetype k = 0;
    for (; k + 1 < n; k += 2) {
        even ^= std::uint8_t(bytes[k]);
        odd ^= std::uint8_t(bytes[k + 1]);
    }
    if (k < n) even ^= std::uint8_t(bytes[k]);
    MGLN_Check_A = even;
    MGLN_Check_B = odd;
    a = (even + 1) % 256;
    b = odd;
}

void Read_MGLN(QString& path, int mode) {
    const int fileUnits = Read_Units == QLatin1String("Metric") ? 0 : 1;
    auto startsWrong = [](QByteArrayView start) {
        return !start.startsWith(QByteArrayView(kMagic, kMagicSize));
    };
    auto refuse = [&] {
        userIo().message(Invalid_MGLN_Text(), {}, MsgIcon::Exclamation);
        path.clear();
    };
    const std::shared_ptr<const platform::Input_File> input = Open_Reader_Input(path);
    if (!input) return;
    // Its first bytes alone can refuse a file (one of zero bytes, say),
    // however large it is.
    if (QByteArray head; Read_File_Head(*input, kMagicSize, head) && startsWrong(head))
        return refuse();
    // The zero bytes that end the file (a crash, or a copy that set the size
    // first, leaves them behind the blocks written) are never read beyond
    // what the block or entry they cut takes.
    QByteArray bytes;
    if (!Load_File_Bytes_To_Zero_Tail(path, *input, kZeroSlack, bytes)) return;
    const Byte_Reader in(bytes);
    if (startsWrong(bytes)) return refuse();

    Busy_Scope busy;
    // The blocks and entries first, then their POIs.
    struct Block_Info {
        QString category, proximity, symbol;
    };
    struct Entry {
        qint64 name = 0, nameLength = 0, description = 0, descriptionLength = 0;
        std::int32_t lon = 0, lat = 0, elevation = 0;
        std::size_t block = 0;
    };
    std::vector<Block_Info> blocks;
    std::vector<Entry> items;
    items.reserve(std::size_t(in.size() / kEntrySize));
    bool lost = false, endedEarly = false, cutByZeros = false;
    long damaged = 0, outOfRange = 0;
    const qint64 end = in.size();
    const qint64 zeros = input->zeroTail();
    // Where the trailer of a file whose check bytes are right ends, or -1:
    // everything before it is as it was written, zero bytes or not.
    const qint64 checked = checkedEnd(in, zeros, input->size());
    // Whether every entry read so far had text fields of their full width,
    // so that the entries after one that zeros touched stand where the
    // fields' widths put them.
    bool fullWidth = true;
    Mgln_Scan scan{in};
    long left = 0;

    while (scan.pos < end - kTrailerSize) {
        if (left == 0) {
            const qint64 start = scan.pos;
            // Nothing but zero bytes after the trailer means the blocks are
            // over; when the file's check bytes are not right there (and not
            // the first of them either, the second one cut), the bytes taken
            // for the trailer are the start of a block head that the zeros
            // cut.
            if (start + kTrailerSize >= zeros) {
                std::uint8_t first = 0;
                if (checked < 0 && in.u8(start, first) && first != 0 &&
                    first != std::uint8_t((parityXor(in, 0, start) & 0xFF) + 1))
                    cutByZeros = true;
                break;
            }
            // Where the bytes of a whole block head are there, a block whose
            // symbol lies in the zero bytes that end the file, or ends where
            // they begin, was cut before its entries. (A file that ends
            // inside a block head ends early, as ever.)
            if (in.contains(start, kBlockSymbol + kFieldWidth) &&
                start + kBlockSymbol + in.text(start + kBlockSymbol, kFieldWidth).size() >= zeros) {
                cutByZeros = true;
                break;
            }
            // A block head that a run of zeros inside the file touched names
            // no category that can be trusted, nor where its entries begin.
            if (checked < 0 && touchesZeroRun(in, start, start + kBlockSymbol, zeros)) {
                ++damaged;
                lost = true;
                break;
            }
            std::int32_t count = 0, alert = 0;
            bool symbolEnded = false;
            const QByteArrayView symbol = in.text(start + kBlockSymbol, kFieldWidth, &symbolEnded);
            if (!in.byte2int(start + kBlockCount, count) ||
                !in.byte2int(start + kBlockAlert, alert) || !symbolEnded) {
                // The file ends inside the block (or its symbol never ends).
                if (in.contains(start + kBlockSymbol, kFieldWidth))
                    lost = true;
                else
                    endedEarly = true;
                break;
            }
            Block_Info block;
            block.symbol = Garmin_Symbol_For(decodeCp1252(symbol));
            if (block.symbol.isEmpty() || count < 0) {
                lost = true;
                break;
            }
            block.category = filter(decodeCp1252(in.text(start, kFieldWidth)), 3);
            block.proximity = QString::number(alert);
            blocks.push_back(block);
            if (count == 0) {
                // No entries follow: the next block comes right after this one.
                scan.pos = start + kBlockFixedSize;
                continue;
            }
            left = count;
            // Our files and the device's put the first entry right after the
            // block's six closing zero bytes; anything else is searched for.
            const qint64 first = start + kBlockFixedSize + 2 * qint64(count);
            QByteArrayView gap;
            if (in.bytes(first - 6, 6, gap) && allZero(gap) && in.contains(first, 1)) {
                scan.pos = first;
            } else {
                const qint64 symbolEnd = start + kBlockSymbol + symbol.size();
                const qint64 found =
                    in.find_bytes(symbolEnd + 60, end - 10, QByteArrayView("\0\0\0\0\0\0", 6));
                if (found < 0) {
                    lost = true;
                    break;
                }
                scan.pos = found;
                std::uint8_t b = 0;
                while (in.u8(scan.pos, b) && b == 0) ++scan.pos;
            }
        }

        Entry e;
        e.block = blocks.size() - 1;
        const qint64 entryStart = scan.pos;
        e.name = scan.pos;
        e.nameLength = scan.field().size();
        e.description = scan.pos;
        e.descriptionLength = scan.field().size();
        const qint64 entryEnd = scan.pos + 12;
        // A text that zero bytes broke in an entry of full-width fields,
        // where the check bytes do not vouch for the file, is left out; the
        // entries after it stand where the full widths put them.
        if (checked < 0 && fullWidth && entryStart + kEntrySize + kTrailerSize <= zeros &&
            textBrokenByZeros(in, entryStart, scan.pos)) {
            ++damaged;
            --left;
            scan.pos = entryStart + kEntrySize;
            continue;
        }
        // Without check bytes that vouch for the file, zero bytes that end
        // it inside an entry's high bytes cannot be told from a sound
        // entry's own (an elevation under 256, a latitude whose top byte is
        // zero, a trailer another writer left zero) where the file ends with
        // the entry's trailer: the entry was cut there only when its
        // latitude and elevation are all zeros, or when the zeros run on past
        // where its trailer would end.
        const bool zerosInHighBytes = entryEnd - zeros > kElevationHighBytes;
        const bool cutInEntry =
            checked < 0
                ? scan.pos + 4 >= zeros ||
                      (zerosInHighBytes && input->size() > entryEnd + kTrailerSize)
                : zerosInHighBytes && (entryStart >= zeros || entryEnd + kTrailerSize > checked);
        if (cutInEntry && in.contains(scan.pos, 12)) {
            // The zero bytes that end the file begin inside the entry, before
            // the high bytes of its elevation (zero for any elevation above
            // the sea on Earth), and the file's check bytes do not say it was
            // written so: the entry was cut there (in its texts or numbers),
            // and they stand for the rest of it and of the entries after it.
            // (A file that ends before the entry's numbers is lost, as ever.)
            cutByZeros = true;
            left = 0;
            break;
        }
        if (!in.byte2long(scan.pos, e.lon) || !in.byte2long(scan.pos + 4, e.lat) ||
            !in.byte2long(scan.pos + 8, e.elevation)) {
            lost = true;
            break;
        }
        scan.pos += 12;
        --left;
        if (checked < 0) {
            // A run of zeros inside the file (a block a crash zeroed) that
            // touches the entry leaves it out; the entries after it are read
            // where the fields' full widths put them. Once zeros were met,
            // an entry whose position is out of range means the read lost
            // its way, and it stops there.
            if (touchesZeroRun(in, entryStart, entryEnd, zeros)) {
                ++damaged;
                if (!fullWidth) {
                    lost = true;
                    break;
                }
                scan.pos = entryStart + kEntrySize;
                continue;
            }
            if (damaged > 0 && !inRange(e.lon, e.lat)) {
                ++damaged;
                lost = true;
                break;
            }
            fullWidth = fullWidth && entryEnd - entryStart == kEntrySize;
            // When the check bytes do not vouch for the file, an entry
            // without a name, or with a latitude and longitude of zero bytes
            // both, shows where zeros were written over it (as does one of
            // nothing but zero bytes): it is no POI.
            if (e.nameLength == 0 || (e.lon == 0 && e.lat == 0)) {
                ++damaged;
                continue;
            }
        }
        // No place on Earth is no POI, whatever the check bytes say.
        if (!inRange(e.lon, e.lat)) {
            ++outOfRange;
            continue;
        }
        items.push_back(e);
    }
    if (!lost && left > 0) endedEarly = true;

    if (mode == 0) POI_Array.setCount(0);
    const long before = POI_Count();
    const QByteArrayView all(bytes);
    const QString source = path;
    const bool full = !Append_Pois_In_Order(items, [&](const Entry& e, POI_Record& r) {
        const Block_Info& block = blocks[e.block];
        r.Latitude = Units_To_Coordinate_Text(e.lat);
        r.Longitude = Units_To_Coordinate_Text(e.lon);
        r.Elevation = unit_convert(QString::number(e.elevation), fileUnits, 0, 0, 1);
        r.Name = filter(decodeCp1252(all.sliced(e.name, e.nameLength)), 3);
        r.Description = filter(decodeCp1252(all.sliced(e.description, e.descriptionLength)), 3);
        r.Proximity = block.proximity;
        r.Symbol = block.symbol;
        r.Category = block.category;
        r.Source_File = source;
        r.Distance = -1;
        return true;
    });

    if (cutByZeros) Note_Records_Left_Out(Cut_Off_By_Zeros_Reason());
    Note_Records_Left_Out(Damaged_By_Zeros_Reason(), damaged);
    Note_Records_Left_Out(Out_Of_Range_Reason(), outOfRange);
    QStringList categories;
    for (const Block_Info& block : blocks) categories.append(block.category);
    Add_Categories(categories);
    if (lost && !full) {
        Page_Top = 1;
        POI_List_Update();
        Read_Truncated = 1;
        userIo().message(MGLN_Lost_Text(), {}, MsgIcon::Exclamation);
        return;
    }
    End_Read(path, before, full, endedEarly);
}

bool Save_MGLN(const QString& path, int exportMode) {
    if (path.isEmpty()) return false;
    const long n = POI_Count();
    if (n == 0) return Refuse_Empty_List();
    const int mode =
        exportMode >= Export_State && exportMode <= Export_Country ? exportMode : Export_Category;
    Busy_Scope busy;

    // Only the POIs with a usable position are written.
    std::vector<long> order;
    order.reserve(std::size_t(n));
    {
        POI_Stored_Texts texts;
        for (long i = 1; i <= n; ++i) {
            POI_Array.storedTexts(i, texts);
            if (Stored_Position_Usable(texts)) order.push_back(i);
        }
    }
    const long leftOut = n - long(order.size());
    if (order.empty()) return Refuse_Without_Positions(path, leftOut);

    std::vector<QString> names(static_cast<std::size_t>(n) + 1);
    for (long i : order) names[std::size_t(i)] = POI_Array.field(i, PoiField::Name);

    // Names that occur more than once among the POIs written are numbered.
    std::vector<char> duplicate(static_cast<std::size_t>(n) + 1, 0);
    {
        Hash_Map<QStringView, int> seen;
        seen.reserve(order.size());
        for (long i : order) ++seen[names[std::size_t(i)]];
        for (long i : order) duplicate[std::size_t(i)] = seen[names[std::size_t(i)]] > 1;
    }

    // The order of writing: block key immediately followed by the name.
    std::vector<Block_Key> keys(static_cast<std::size_t>(n) + 1);
    for (long i : order) keys[std::size_t(i)] = blockKeyOf(i, mode);
    std::stable_sort(order.begin(), order.end(), [&](long a, long b) {
        return compareJoined(keys[std::size_t(a)].sortKey, names[std::size_t(a)],
                             keys[std::size_t(b)].sortKey, names[std::size_t(b)]) < 0;
    });

    // Blocks: runs of equal block key in that order.
    struct Run {
        std::size_t from, to;
    };
    std::vector<Run> runs;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k == 0 ||
            keys[std::size_t(order[k])].sortKey != keys[std::size_t(order[k - 1])].sortKey)
            runs.push_back({k, k});
        runs.back().to = k + 1;
    }

    // What the format cannot hold is refused before anything is written.
    const std::int32_t alert =
        Round_To_Int32(leading_number(POI_Array.field(1, PoiField::Proximity)));
    QString refused;
    if (runs.size() > std::size_t(kMaxBlocks)) {
        refused = QStringLiteral("This list would need %1 categories in the MGLN file, but the "
                                 "format holds at most %2.")
                      .arg(runs.size())
                      .arg(kMaxBlocks);
    } else if (alert > 32767 || alert < -32768) {
        refused = QStringLiteral("The alert distance %1 m of the first POI is too large for an "
                                 "MGLN file (at most 32767 m).")
                      .arg(alert);
    } else {
        for (const Run& run : runs) {
            if (run.to - run.from > std::size_t(kMaxPerBlock)) {
                refused = QStringLiteral("The category \"%1\" holds %2 POIs, but an MGLN category "
                                         "holds at most %3.")
                              .arg(filter(keys[std::size_t(order[run.from])].name, 5))
                              .arg(run.to - run.from)
                              .arg(kMaxPerBlock);
                break;
            }
        }
    }
    if (!refused.isEmpty()) {
        userIo().message(refusal(refused), {}, MsgIcon::Exclamation);
        return false;
    }

    Byte_Writer out;
    out.reserve(kHeaderSize + qint64(runs.size()) * kBlockFixedSize +
                qint64(order.size()) * (kEntrySize + 2) + kTrailerSize);
    out.append_field(QByteArrayView(kMagic, kMagicSize), 20);
    out.append_i32(4546757);
    out.append_i32(17);
    out.append_i32(1241924);
    out.append_i32(4436793);
    out.append_u8(0x98);
    out.append_u8(std::uint8_t(runs.size()));

    // The POIs with a duplicate name stay marked after the save, and are
    // numbered in the order of writing.
    std::vector<int> number(static_cast<std::size_t>(n) + 1, 0);
    int running = 0;
    for (long i : order)
        if (duplicate[std::size_t(i)]) number[std::size_t(i)] = ++running;
    for (long i = 1; i <= n; ++i) POI_Array.setMarkFlag(i, duplicate[std::size_t(i)]);

    // Slices of a block's entries are built by several threads (the block
    // head with the first slice) while this one gathers them in order. Line
    // breaks of the second field become commas for the time of the save.
    struct Slice {
        std::size_t run, from, to;
    };
    constexpr std::size_t kSlice = 8192;
    std::vector<Slice> slices;
    for (std::size_t r = 0; r < runs.size(); ++r)
        for (std::size_t from = runs[r].from; from < runs[r].to; from += kSlice)
            slices.push_back({r, from, std::min(runs[r].to, from + kSlice)});
    Line_Break_Override commas(QStringLiteral(", (Comma)"));
    Produce_In_Order<Byte_Writer>(
        slices.size(),
        [&](std::size_t k, Byte_Writer& part) {
            part.take();
            const Slice& slice = slices[k];
            const Run& run = runs[slice.run];
            if (slice.from == run.from)
                appendBlock(part, keys[std::size_t(order[run.from])].name, int(run.to - run.from),
                            std::int16_t(alert));
            for (std::size_t j = slice.from; j < slice.to; ++j) {
                const long i = order[j];
                appendEntry(part, i, names[std::size_t(i)], number[std::size_t(i)]);
            }
        },
        [&](std::size_t, const Byte_Writer& part) {
            out.append_bytes(part.bytes());
            return true;
        });
    int a = 0, b = 0;
    MGLN_Checksum(out.bytes(), a, b);
    out.append_u8(std::uint8_t(a));
    out.append_u8(std::uint8_t(b));

    if (!Write_File_Bytes(path, out.bytes())) {
        userIo().message(QStringLiteral("The MGLN file ") + path +
                             QStringLiteral(" could not be written. Make sure the path is valid "
                                            "and the file is not used by another application. "
                                            "Nothing was saved.") +
                             (platform::saveFailure().isEmpty()
                                  ? QString()
                                  : QStringLiteral("\r\n") + platform::saveFailure()),
                         {}, MsgIcon::Exclamation);
        return false;
    }
    report_left_out_without_position(path, leftOut);
    if (runs.size() > std::size_t(kWarnBlocks))
        userIo().message(MGLN_Too_Many_Categories_Warning(), {}, MsgIcon::Exclamation);
    return true;
}

} // namespace qvn
