#include "formats/binary/mgln_file.h"

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/binary/byte_buffer.h"
#include "formats/binary/device_numbers.h"
#include "formats/binary/mgln_symbols.h"
#include "services/codepage.h"
#include "services/settings.h"
#include "services/transcoder.h"
#include "services/units.h"
#include "services/user_io.h"

#include <QHash>

#include <algorithm>
#include <numeric>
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

// The name written for POI i: cut to the field, or for a name that occurs
// more than once, its start, "_" and the running number, still within the field.
QString entryName(long i, bool marked, int& running) {
    QString name = filter(POI_Array.field(i, PoiField::Name), 5);
    if (!marked) return name;
    const QString number = QString::number(++running);
    const qsizetype keep = std::min<qsizetype>(30, kMaxText - 1 - number.size());
    return name.left(keep) + QLatin1Char('_') + number;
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
    QByteArray bytes;
    if (!Load_File_Bytes(path, bytes)) return;
    const Byte_Reader in(bytes);
    QByteArrayView magic;
    if (!in.bytes(0, kMagicSize, magic) || magic != QByteArrayView(kMagic, kMagicSize)) {
        userIo().message(Invalid_MGLN_Text(), {}, MsgIcon::Exclamation);
        path.clear();
        return;
    }

    Busy_Scope busy;
    if (mode == 0) POI_Array.setCount(0);
    const long before = POI_Count();
    QStringList categories;
    bool lost = false, full = false, endedEarly = false;
    const qint64 end = in.size();
    Mgln_Scan scan{in};
    long left = 0;
    POI_Record block; // what every POI of the current block shares

    while (!lost && !full && scan.pos < end - kTrailerSize) {
        if (left == 0) {
            const qint64 start = scan.pos;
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
            block.Symbol = Garmin_Symbol_For(decodeCp1252(symbol));
            if (block.Symbol.isEmpty() || count < 0) {
                lost = true;
                break;
            }
            block.Category = filter(decodeCp1252(in.text(start, kFieldWidth)), 3);
            block.Proximity = QString::number(alert);
            categories.append(block.Category);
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

        const QByteArrayView name = scan.field();
        const QByteArrayView description = scan.field();
        std::int32_t lon = 0, lat = 0, elevation = 0;
        if (!in.byte2long(scan.pos, lon) || !in.byte2long(scan.pos + 4, lat) ||
            !in.byte2long(scan.pos + 8, elevation)) {
            lost = true;
            break;
        }
        scan.pos += 12;
        --left;
        if (POI_Count() >= kMaxPois) {
            full = true;
            break;
        }
        POI_Record r;
        r.Latitude = Units_To_Coordinate_Text(lat);
        r.Longitude = Units_To_Coordinate_Text(lon);
        r.Elevation = unit_convert(QString::number(elevation), fileUnits, 0, 0, 1);
        r.Name = filter(decodeCp1252(name), 3);
        r.Description = filter(decodeCp1252(description), 3);
        r.Proximity = block.Proximity;
        r.Symbol = block.Symbol;
        r.Category = block.Category;
        r.Source_File = path;
        r.Distance = -1;
        POI_Array.append(r);
    }
    if (!lost && !full && left > 0) endedEarly = true;

    Add_Categories(categories);
    if (lost) {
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
    if (n == 0) {
        userIo().message(Empty_List_Text(), {}, MsgIcon::Exclamation);
        return false;
    }
    const int mode =
        exportMode >= Export_State && exportMode <= Export_Country ? exportMode : Export_Category;
    Busy_Scope busy;

    // Names that occur more than once are numbered when written.
    std::vector<char> duplicate(static_cast<std::size_t>(n) + 1, 0);
    {
        QHash<QString, int> seen;
        seen.reserve(n);
        for (long i = 1; i <= n; ++i) ++seen[POI_Array.field(i, PoiField::Name)];
        for (long i = 1; i <= n; ++i)
            duplicate[std::size_t(i)] = seen.value(POI_Array.field(i, PoiField::Name)) > 1;
    }

    // The order of writing: block key immediately followed by the name.
    std::vector<Block_Key> keys(std::size_t(n) + 1);
    std::vector<QString> sortKeys(std::size_t(n) + 1);
    for (long i = 1; i <= n; ++i) {
        keys[std::size_t(i)] = blockKeyOf(i, mode);
        sortKeys[std::size_t(i)] =
            keys[std::size_t(i)].sortKey + POI_Array.field(i, PoiField::Name);
    }
    std::vector<long> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 1L);
    std::stable_sort(order.begin(), order.end(), [&](long a, long b) {
        return QString::compare(sortKeys[std::size_t(a)], sortKeys[std::size_t(b)],
                                Qt::CaseSensitive) < 0;
    });
    sortKeys.clear();
    sortKeys.shrink_to_fit();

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
    out.reserve(kHeaderSize + qint64(runs.size()) * kBlockFixedSize + n * (kEntrySize + 2) +
                kTrailerSize);
    out.append_field(QByteArrayView(kMagic, kMagicSize), 20);
    out.append_i32(4546757);
    out.append_i32(17);
    out.append_i32(1241924);
    out.append_i32(4436793);
    out.append_u8(0x98);
    out.append_u8(std::uint8_t(runs.size()));

    // The POIs with a duplicate name stay marked after the save.
    for (long i = 1; i <= n; ++i) POI_Array.setMarkFlag(i, duplicate[std::size_t(i)]);

    // Line breaks of the second field become commas for the time of the save.
    Line_Break_Override commas(QStringLiteral(", (Comma)"));
    int running = 0;
    for (const Run& run : runs) {
        appendBlock(out, keys[std::size_t(order[run.from])].name, int(run.to - run.from),
                    std::int16_t(alert));
        for (std::size_t k = run.from; k < run.to; ++k) {
            const long i = order[k];
            out.append_field(fieldText(entryName(i, duplicate[std::size_t(i)] != 0, running)),
                             kFieldWidth);
            QString second = POI_Array.field(i, PoiField::Address);
            if (second.isEmpty()) second = POI_Array.field(i, PoiField::Description);
            out.append_field(fieldText(filter(filter(second, 14), 5)), kFieldWidth);
            out.append_i32(Coordinate_To_Units(POI_Array.field(i, PoiField::Longitude)));
            out.append_i32(Coordinate_To_Units(POI_Array.field(i, PoiField::Latitude)));
            const std::int32_t elevation =
                Round_To_Int32(leading_number(POI_Array.field(i, PoiField::Elevation)));
            out.append_i32(std::max(elevation, 0));
        }
    }
    int a = 0, b = 0;
    MGLN_Checksum(out.bytes(), a, b);
    out.append_u8(std::uint8_t(a));
    out.append_u8(std::uint8_t(b));

    if (!Write_File_Bytes(path, out.bytes())) {
        userIo().message(QStringLiteral("The MGLN file ") + path +
                             QStringLiteral(" could not be written. Make sure the path is valid "
                                            "and the file is not used by another application. "
                                            "Nothing was saved."),
                         {}, MsgIcon::Exclamation);
        return false;
    }
    if (runs.size() > std::size_t(kWarnBlocks))
        userIo().message(MGLN_Too_Many_Categories_Warning(), {}, MsgIcon::Exclamation);
    return true;
}

} // namespace qvn
