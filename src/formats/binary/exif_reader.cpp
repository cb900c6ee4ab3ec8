#include "formats/binary/exif_reader.h"

#include "formats/binary/byte_buffer.h"
#include "services/codepage.h"

#include <QScopeGuard>

#include <cmath>
#include <set>

namespace qvn {

namespace {

// TIFF field types.
enum : int {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSByte = 6,
    kUndefined = 7,
    kSShort = 8,
    kSLong = 9,
    kSRational = 10,
};

constexpr int kExifPointer = 34665;
constexpr int kGpsPointer = 34853;
constexpr qint64 kEntrySize = 12;
// A damaged or hostile block could chain directories without end or overlap
// them to multiply their entries: the walk stops at these. Four full
// directories fit, so a full IFD0 cannot crowd out the GPS directory.
constexpr int kMaxDirectories = 64;
constexpr qint64 kMaxEntries = 4 * 65536;

int sizeOfType(int type) {
    switch (type) {
    case kByte:
    case kAscii:
    case kSByte:
    case kUndefined:
        return 1;
    case kShort:
    case kSShort:
        return 2;
    case kLong:
    case kSLong:
        return 4;
    case kRational:
    case kSRational:
        return 8;
    default:
        return 0;
    }
}

QString withoutNuls(QByteArrayView bytes) {
    QString s = decodeCp1252(bytes);
    s.remove(QChar(0));
    return s;
}

qint64 pointerValue(const QVariant& v) {
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

// A directory pointer is a number; a value of more bytes than any number's
// text needs is no pointer, and is not converted for the walk.
constexpr qint64 kMaxPointerBytes = 32;

} // namespace

QVariant ExifReader::MakerNoteTag(int id) {
    if (!Is_Loaded) return {};
    for (Exif_Tag_Record& r : Tag_Table)
        if (r.Tag_Id == id && r.Maker_Note == -1) return valueOf(r);
    return {};
}

QVariant ExifReader::Tag(int id) {
    if (!Is_Loaded) {
        if (Picture_File.isEmpty()) return {};
        Load(Picture_File);
    }
    if (id == 0) return Table_Allocated ? QVariant(qint64(Tag_Table.size())) : QVariant();
    if (!Is_Loaded) return QVariant(QString());
    for (Exif_Tag_Record& r : Tag_Table)
        if (r.Tag_Id == id) return valueOf(r);
    return {};
}

ExifReader::Load_Result ExifReader::Load(const QString& fileName) {
    if (Picture_File.isEmpty()) Picture_File = fileName;
    if (Picture_File.isEmpty()) return Load_Result::Unreadable;
    return Load(*platform::Input_File::open(Picture_File));
}

ExifReader::Load_Result ExifReader::Load(const platform::Input_File& input) {
    // The directories are walked while the file is at hand: they, and the
    // values their entries name, are read as far as they reach.
    Loading_Input = &input;
    const auto done = qScopeGuard([this] { Loading_Input = nullptr; });
    if (!LoadFileBytes(input)) {
        Is_Loaded = false;
        return Load_Result::Unreadable;
    }
    if (!IsExifJpeg()) {
        Is_Loaded = false;
        return Load_Result::Not_Exif;
    }
    const Byte_Reader in(Picture_Bytes, IsIntelOrder() ? Byte_Order::Little : Byte_Order::Big);
    std::uint32_t ifd0 = 0;
    if (!in.u32(Tiff_Base + 4, ifd0)) {
        Is_Loaded = false;
        return Load_Result::Not_Exif;
    }
    Is_Loaded = true;
    ReadIFDs(Tiff_Base + qint64(ifd0));
    // The values that may be converted later: those that lie inside the
    // file and fit the picture's allowance.
    qint64 valuesEnd = 0;
    for (const Exif_Tag_Record& r : Tag_Table) {
        const qint64 total = r.Value_Count * sizeOfType(r.Tag_Type);
        const qint64 from = Tiff_Base + r.Value_Offset;
        if (total <= kMaxDecodedBytes && from + total <= input.size())
            valuesEnd = std::max(valuesEnd, from + total);
    }
    HaveBytes(valuesEnd);
    return Load_Result::Exif;
}

void ExifReader::HaveBytes(qint64 end) {
    const qint64 have = Picture_Bytes.size();
    if (!Loading_Input || end <= have) return;
    // Twice as much as held, so that a walk of many directories costs few
    // reads; never the zero bytes that end the file beyond what was asked.
    const qint64 size = Loading_Input->size();
    qint64 want = std::min(size, std::max(end, 2 * have));
    if (want > end) want = std::max(end, std::min(want, Loading_Input->zeroTail()));
    want = std::min(want, size);
    if (want <= have) return;
    Picture_Bytes.resize(qsizetype(want));
    const qint64 got = Loading_Input->readAt(have, Picture_Bytes.data() + have, want - have);
    Picture_Bytes.resize(qsizetype(have + std::max<qint64>(got, 0)));
}

bool ExifReader::LoadFileBytes(const platform::Input_File& input) {
    // A file that does not start as a JPEG does (one of zero bytes, say)
    // holds no EXIF block: its first two bytes say so, however large it is.
    QByteArray head;
    if (!input.isOpen() || !Read_File_Head(input, 2, head)) return false;
    if (head != QByteArrayView("\xFF\xD8")) {
        Picture_Bytes = head;
        return true;
    }
    // Only the segments up to the end of the EXIF block are read (the
    // picture, and any zero bytes a crash left after it, are not): the
    // segments' heads are walked as IsExifJpeg walks them, through a window
    // of the file, and the file is then held from its start to the end of
    // the first EXIF segment; the directories read on from there only as
    // far as they reach (HaveBytes). Where there is none, its first bytes
    // alone say so.
    QByteArray window;
    qint64 windowStart = 0;
    bool failed = false;
    auto byteAt = [&](qint64 p, std::uint8_t& b) {
        if (p < windowStart || p >= windowStart + window.size()) {
            constexpr qint64 kWindow = 64 * 1024;
            if (p < 0 || p >= input.size()) return false;
            window.resize(qsizetype(std::min(kWindow, input.size() - p)));
            const qint64 got = input.readAt(p, window.data(), window.size());
            if (got <= 0) {
                failed = got < 0;
                window.clear();
                return false;
            }
            window.resize(qsizetype(got));
            windowStart = p;
        }
        b = std::uint8_t(window.at(qsizetype(p - windowStart)));
        return true;
    };
    qint64 pos = 2;
    for (;;) {
        std::uint8_t b = 0;
        if (!byteAt(pos, b) || b != 0xFF) break;
        while (byteAt(pos + 1, b) && b == 0xFF) ++pos;
        std::uint8_t marker = 0, high = 0, low = 0;
        if (!byteAt(pos + 1, marker) || marker == 0xDA || marker == 0xD9) break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (!byteAt(pos + 2, high) || !byteAt(pos + 3, low)) break;
        const qint64 length = qint64(high) << 8 | low;
        if (length < 2 || pos + 2 + length > input.size()) break;
        if (marker == 0xE1 && length >= 8) {
            char exif[6] = {};
            for (int k = 0; k < 6; ++k)
                byteAt(pos + 4 + k, reinterpret_cast<std::uint8_t&>(exif[k]));
            if (QByteArrayView(exif, 6) == QByteArrayView("Exif\0\0", 6)) {
                Picture_Bytes.resize(qsizetype(pos + 2 + length));
                return input.readAt(0, Picture_Bytes.data(), Picture_Bytes.size()) ==
                       Picture_Bytes.size();
            }
        }
        pos += 2 + length;
    }
    Picture_Bytes = head;
    return !failed;
}

bool ExifReader::IsExifJpeg() {
    // The segments from the start of image up to the start of the scan; the
    // first APP1 segment that holds EXIF data counts, whatever comes before.
    const Byte_Reader in(Picture_Bytes, Byte_Order::Big);
    std::uint16_t soi = 0;
    if (!in.u16(0, soi) || soi != 0xFFD8) return false;
    qint64 pos = 2;
    for (;;) {
        std::uint8_t b = 0;
        if (!in.u8(pos, b) || b != 0xFF) return false;
        // Fill bytes before a marker.
        while (in.u8(pos + 1, b) && b == 0xFF) ++pos;
        std::uint8_t marker = 0;
        if (!in.u8(pos + 1, marker)) return false;
        if (marker == 0xDA || marker == 0xD9) return false; // scan or end: no EXIF
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2; // markers without a length
            continue;
        }
        std::uint16_t length = 0;
        if (!in.u16(pos + 2, length) || length < 2 || !in.contains(pos + 2, length)) return false;
        QByteArrayView head;
        if (marker == 0xE1 && length >= 8 && in.bytes(pos + 4, 6, head) &&
            head == QByteArrayView("Exif\0\0", 6)) {
            App1_Position = pos;
            Tiff_Base = pos + 10;
            return true;
        }
        pos += 2 + qint64(length);
    }
}

bool ExifReader::IsIntelOrder() const {
    return Tiff_Base >= 0 && Tiff_Base < Picture_Bytes.size() &&
           std::uint8_t(Picture_Bytes.at(Tiff_Base)) == 0x49;
}

void ExifReader::readEntry(qint64 e, Exif_Tag_Record& record) const {
    const Byte_Reader in(Picture_Bytes, IsIntelOrder() ? Byte_Order::Little : Byte_Order::Big);
    std::uint16_t tag = 0, type = 0;
    std::uint32_t count = 0;
    in.u16(e, tag);
    in.u16(e + 2, type);
    in.u32(e + 4, count);
    record.Tag_Id = tag;
    record.Tag_Type = type;
    record.Value_Count = count;
    record.Entry_Position = e;
    const int size = sizeOfType(type);
    if (size == 0) return;
    if (qint64(count) * size > 4 || type == kRational || type == kSRational) {
        std::uint32_t offset = 0;
        in.u32(e + 8, offset);
        record.Value_Offset = offset;
    }
}

const QVariant& ExifReader::valueOf(Exif_Tag_Record& record) {
    if (record.Decoded) return record.Value;
    record.Decoded = true;
    const int type = record.Tag_Type;
    const int size = sizeOfType(type);
    if (size == 0) return record.Value; // FLOAT, DOUBLE and unknown types keep no value
    const qint64 count = record.Value_Count;
    const qint64 total = count * size;
    const bool fits = total <= 4 && type != kRational && type != kSRational;
    // Values in their entry cost nothing worth counting; data elsewhere is
    // converted only while the picture's allowance lasts.
    if (!fits) {
        if (total > kMaxDecodedBytes - Decoded_Bytes) return record.Value;
        Decoded_Bytes += total;
    }
    const Byte_Reader in(Picture_Bytes, IsIntelOrder() ? Byte_Order::Little : Byte_Order::Big);
    const qint64 e = record.Entry_Position;
    const qint64 data = fits ? e + 8 : Tiff_Base + record.Value_Offset;
    QByteArrayView bytes;
    switch (type) {
    case kByte:
    case kSByte:
        if (fits) {
            std::uint32_t field = 0;
            in.u32(e + 8, field);
            record.Value = QStringLiteral("%1").arg(field, 8, 16, QLatin1Char('0')).toUpper();
        } else if (in.bytes(data, total, bytes)) {
            QString digits;
            digits.reserve(3 * bytes.size());
            for (char c : bytes) digits += QString::number(std::uint8_t(c));
            record.Value = digits;
        }
        break;
    case kAscii:
    case kUndefined:
        if (in.bytes(data, fits ? 4 : total, bytes)) record.Value = withoutNuls(bytes);
        break;
    case kShort:
    case kSShort:
    case kLong:
    case kSLong:
        // One value in the entry itself; more are not kept.
        if (count == 1) {
            std::uint16_t narrow = 0;
            std::uint32_t wide = 0;
            if (size == 2 ? in.u16(e + 8, narrow) : in.u32(e + 8, wide))
                record.Value = size == 2 ? qint64(narrow) : qint64(wide);
        }
        break;
    case kRational:
    case kSRational:
        if (count >= 1 && in.contains(data, total)) {
            const auto parts = std::size_t(count);
            std::vector<double> num(parts), den(parts);
            for (qint64 j = 0; j < count; ++j) {
                std::uint32_t a = 0, b = 0;
                in.u32(data + 8 * j, a);
                in.u32(data + 8 * j + 4, b);
                num[std::size_t(j)] = a;
                den[std::size_t(j)] = b;
            }
            record.Value = Rational_Value(num, den);
        }
        break;
    default:
        break;
    }
    return record.Value;
}

QVariant ExifReader::Rational_Value(const std::vector<double>& numerators,
                                    const std::vector<double>& denominators) {
    if (numerators.empty() || numerators.size() != denominators.size()) return {};
    double sum = 0.0;
    for (std::size_t j = 0; j < numerators.size(); ++j) {
        // "Unknown" is written as 0/0: this value stays empty.
        if (denominators[j] == 0.0) return {};
        const double part = numerators[j] / denominators[j];
        sum += j == 0 ? part : j == 1 ? part / 60.0 : part / 3600.0;
    }
    QString text = QString::number(sum, 'g', 15);
    if (text.contains(QLatin1Char('e'))) {
        // Only tiny values are written with an exponent here; they are
        // written out in full, so their seven decimals are right.
        if (std::fabs(sum) >= 1.0) return sum;
        text = QString::number(sum, 'f', 12);
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) return sum;
    text.truncate(dot + 8);
    while (text.size() < dot + 8) text += QLatin1Char('0');
    return text;
}

void ExifReader::ReadIFDs(qint64 position) {
    const Byte_Order order = IsIntelOrder() ? Byte_Order::Little : Byte_Order::Big;
    std::set<qint64> visited;
    bool exifEntered = false, gpsEntered = false;
    qint64 pos = position;
    for (int directories = 0; directories < kMaxDirectories * 2; ++directories) {
        qint64 link = 0;
        std::uint16_t n = 0;
        const bool fresh = visited.insert(pos).second && int(visited.size()) <= kMaxDirectories;
        if (fresh) HaveBytes(pos + 2);
        if (fresh && Byte_Reader(Picture_Bytes, order).u16(pos, n)) {
            // The directory's entries and its link, as far as the file holds
            // them.
            HaveBytes(pos + 2 + kEntrySize * n + 4);
            const Byte_Reader in(Picture_Bytes, order);
            // Only the entries that lie inside the file, and no more than the
            // walk allows in all.
            const qint64 fit = std::max<qint64>(0, (in.size() - (pos + 2)) / kEntrySize);
            const qint64 room = kMaxEntries - qint64(Tag_Table.size());
            const qint64 take = std::min<qint64>({qint64(n), fit, std::max<qint64>(0, room)});
            const std::size_t k = Tag_Table.size();
            Table_Allocated = true;
            Tag_Table.resize(k + std::size_t(take));
            for (qint64 i = 0; i < take; ++i) {
                Exif_Tag_Record& r = Tag_Table[k + std::size_t(i)];
                readEntry(pos + 2 + kEntrySize * i, r);
                if (r.Tag_Id != kExifPointer && r.Tag_Id != kGpsPointer) continue;
                const qint64 bytes = r.Value_Count * sizeOfType(r.Tag_Type);
                if (bytes <= kMaxPointerBytes) HaveBytes(Tiff_Base + r.Value_Offset + bytes);
                const qint64 pointer = bytes <= kMaxPointerBytes ? pointerValue(valueOf(r)) : 0;
                (r.Tag_Id == kExifPointer ? Exif_IFD_Offset : GPS_IFD_Offset) = pointer;
            }
            std::uint32_t next = 0;
            if (take == n && Byte_Reader(Picture_Bytes, order).u32(pos + 2 + kEntrySize * n, next))
                link = next;
        }
        // The chain from IFD0 is followed; the links of the Exif and GPS
        // directories are not.
        Next_IFD_Offset = exifEntered ? 0 : link;
        if (Next_IFD_Offset == 0 && !exifEntered) {
            Next_IFD_Offset = Exif_IFD_Offset;
            exifEntered = true;
        }
        if (Next_IFD_Offset == 0 && exifEntered && !gpsEntered) {
            Next_IFD_Offset = GPS_IFD_Offset;
            gpsEntered = true;
        }
        if (Next_IFD_Offset == 0) return;
        pos = Tiff_Base + Next_IFD_Offset;
    }
}

} // namespace qvn
