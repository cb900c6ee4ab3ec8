/*
 * Builds the bitmap and sound records of a GPI file as whole byte arrays. bitmapRecord lays out
 * the header shared by every bitmap record, and the symbol, logo, strip-icon and built-in
 * functions each fill a Bitmap_Rows and a Bitmap_Fields for it. Gpi_Media decides where each
 * group's symbol and the two logos come from, and keeps tables so that each BMP file is read once
 * and each refusal is reported once. The sound is looked up, converted and read only on the first
 * call to sound(); every later call returns that first result.
 */
#include "formats/binary/gpi_media.h"

#include "formats/binary/byte_buffer.h"
#include "formats/binary/symbol_strip.h"
#include "platform/work_folder.h"
#include "services/system_utils.h"
#include "services/user_io.h"

#include <QFile>
#include <QFileInfo>

namespace qvn {

namespace {

// 44 is the 8-byte record header (tag, flags, size) plus the 36 bytes of kBitmapFields.
constexpr std::uint32_t kPixelStart = 44;         // from the start of a bitmap record
constexpr std::uint32_t kBitmapFields = 36;       // after the size field, before the pixels
constexpr std::uint32_t kSymbolKind = 0x00000001; // bytes 01 00 00 00
constexpr std::uint32_t kLogoKind = 0x00000100;   // bytes 00 01 00 00

struct Bitmap_Fields {
    std::uint16_t id = 0;
    std::uint8_t logoIndex = 0;
    std::uint32_t paletteEntries = 0;
    std::uint32_t transparent = 0;
    std::uint32_t kind = kSymbolKind;
    bool trailerOffset = true; // the field at 40 points at the trailer (else 0)
};

// Record layout: header, then id, height, width, row bytes, bits, logo index and two zero bytes
// (12 bytes), then six u32 fields (24 bytes), then the pixels and the trailer. The size field
// counts everything after itself, so it is 36 + pixels + trailer.
QByteArray bitmapRecord(const Bitmap_Rows& rows, const Bitmap_Fields& f, QByteArrayView trailer) {
    const auto p = std::uint32_t(rows.pixels.size());
    Byte_Writer w;
    w.reserve(kPixelStart + p + trailer.size());
    w.append_u16(kGpiBitmapTag);
    w.append_u16(0);
    w.append_u32(kBitmapFields + p + std::uint32_t(trailer.size()));
    w.append_u16(f.id);
    w.append_u16(std::uint16_t(rows.height));
    w.append_u16(std::uint16_t(rows.width));
    w.append_u16(std::uint16_t(rows.rowBytes));
    w.append_u8(std::uint8_t(rows.bits));
    w.append_u8(f.logoIndex);
    w.append_u16(0);
    w.append_u32(p);
    w.append_u32(kPixelStart);
    w.append_u32(f.paletteEntries);
    w.append_u32(f.transparent);
    w.append_u32(f.kind);
    // The offset is counted from the start of the record. For example, 56 pixel bytes put the
    // trailer at 44 + 56 = 100.
    w.append_u32(f.trailerOffset ? kPixelStart + p : 0);
    w.append_bytes(rows.pixels);
    w.append_bytes(trailer);
    return w.take();
}

// The strip's palette as record entries: red, green, blue, 0.
QByteArray stripPalette() {
    // The array holds 256 entries of 4 bytes each. The fourth byte of every entry is left at 0.
    QByteArray out(1024, '\0');
    const auto& palette = Map_Icon_Palette();
    for (int k = 0; k < 256; ++k) {
        // The char conversion keeps only the low byte, so the shifts by 16 and 8 and the unshifted
        // value take the red, green and blue bytes of the palette value.
        out[4 * k] = char(palette[std::size_t(k)] >> 16);
        out[4 * k + 1] = char(palette[std::size_t(k)] >> 8);
        out[4 * k + 2] = char(palette[std::size_t(k)]);
    }
    return out;
}

// Each channel keeps its top 5 bits. For example, (255,255,255) gives 31<<10 | 31<<5 | 31 =
// 0x7FFF, and (24,80,200) gives 3<<10 | 10<<5 | 25 = 0x0D59.
std::uint16_t rgb555(int r, int g, int b) {
    return std::uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}

// Returns false when the file cannot be opened, or when a read error is left after readAll. In
// that case the bytes may be partial.
bool readWhole(const QString& path, QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    bytes = f.readAll();
    return f.error() == QFileDevice::NoError;
}

} // namespace

QString Gpi_Media_Refused_Text(const QString& path, const QString& why) {
    return QStringLiteral("The file '") + path +
           QStringLiteral("' cannot be used in the GPI file: ") + why + QLatin1Char('.');
}

QString Sox_Failed_Text(const QString& wavPath) {
    return QStringLiteral("Sox returned an error code while converting '") + wavPath +
           QStringLiteral("'.");
}

QByteArray GPI_Symbol_Record(const Bitmap_Rows& rows, std::uint16_t id) {
    Bitmap_Fields f;
    f.id = id;
    f.transparent = kGpiMagenta;
    // A 32-bit picture carries no palette. Its trailer is 12 zero bytes, and the trailer-offset
    // field is written as 0.
    if (rows.bits == 32) {
        f.trailerOffset = false;
        return bitmapRecord(rows, f, QByteArray(12, '\0'));
    }
    // The palette bytes themselves form the trailer, so the entry count is their size divided by
    // 4.
    f.paletteEntries = std::uint32_t(rows.palette.size() / 4);
    return bitmapRecord(rows, f, rows.palette);
}

QByteArray GPI_Logo_Record(const Bitmap_Rows& rows, int index) {
    Bitmap_Fields f;
    f.logoIndex = std::uint8_t(index);
    // Logos keep id 0, no palette and transparent colour 0. Their byte plane is the trailer.
    f.kind = kLogoKind;
    return bitmapRecord(rows, f, rows.plane);
}

QByteArray GPI_Icon_Record(int k, std::uint16_t id) {
    Bitmap_Rows rows;
    rows.pixels = Map_Icon_Pixels(k);
    // An empty pixel array means icon k could not be had, and the caller then falls back to
    // another symbol.
    if (rows.pixels.isEmpty()) return {};
    rows.width = rows.height = rows.rowBytes = kMapIconSize;
    rows.bits = 8;
    rows.palette = stripPalette();
    return GPI_Symbol_Record(rows, id);
}

QByteArray GPI_Builtin_Symbol(std::uint16_t id) {
    constexpr int kSide = 7;
    Bitmap_Rows rows;
    rows.width = rows.height = kSide;
    // Rows are padded to 8 bytes, so each row's eighth byte stays 0, the same as the interior
    // pixels.
    rows.rowBytes = 8;
    rows.bits = 8;
    rows.pixels = QByteArray(rows.rowBytes * kSide, '\0');
    for (int r = 0; r < kSide; ++r)
        for (int x = 0; x < kSide; ++x)
            if (r == 0 || r == kSide - 1 || x == 0 || x == kSide - 1)
                rows.pixels[r * rows.rowBytes + x] = char(kMapIconWhite);
    rows.palette = stripPalette();
    return GPI_Symbol_Record(rows, id);
}

QByteArray GPI_Builtin_Logo_Pixels(int index) {
    // A map pin on a plate: logo 0 white on blue, logo 1 blue on white with a
    // blue frame.
    constexpr int W = kGpiLogoWidth, H = kGpiLogoHeight, rowBytes = 2 * (W + W % 2);
    // With W = 67, rowBytes = 2 * 68 = 136. Each row gets one padding pixel to reach an even pixel
    // count, at 2 bytes per pixel.
    QByteArray out(rowBytes * H, '\0');
    const bool first = index == 0;
    // The pin's head is centred at (33, 23) with radius 14. A ring of radius 6 is left open inside
    // it, and the point ends at row 53.
    const int cx = W / 2, cy = 23, radius = 14, hole = 6, tip = 53;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Rounded corners of radius 8 stay white.
            const int dx = std::max({0, 8 - x, x - (W - 9)});
            const int dy = std::max({0, 8 - y, y - (H - 9)});
            // dx and dy are how far a pixel lies into a corner square of side 8. Past radius 8
            // (64) the pixel is outside the plate.
            const bool outside = dx * dx + dy * dy > 64;
            // The frame is a band 2 pixels wide: the outer edges, or beyond radius 6 (36) inside a
            // corner.
            const bool frame =
                !outside && (dx * dx + dy * dy > 36 || x < 2 || y < 2 || x >= W - 2 || y >= H - 2);
            const int px = x - cx, py = y - cy;
            const bool head = px * px + py * py <= radius * radius;
            const bool inHole = px * px + py * py <= hole * hole;
            // The point: from the head's widest row down to the tip.
            const bool point =
                y >= cy && y <= tip && std::abs(px) * (tip - cy) <= radius * (tip - y);
            std::uint16_t c;
            if (outside) {
                c = rgb555(255, 255, 255);
            } else if ((head || point) && !inHole) {
                c = first ? rgb555(255, 255, 255) : rgb555(24, 80, 200);
            } else if (first) {
                // A blue plate, lighter towards the top.
                c = rgb555(24, 80 + (H - y), 160 + (H - y));
            } else {
                c = frame ? rgb555(24, 80, 200) : rgb555(255, 255, 255);
            }
            Patch_Bytes(out, y * rowBytes + 2 * x, Byte_Fields().u16(c).view());
        }
    }
    return out;
}

QByteArray GPI_Builtin_Logo(int index) {
    Bitmap_Rows rows;
    rows.width = kGpiLogoWidth;
    rows.height = kGpiLogoHeight;
    rows.bits = 16;
    rows.rowBytes = 2 * (kGpiLogoWidth + kGpiLogoWidth % 2);
    rows.pixels = GPI_Builtin_Logo_Pixels(index);
    // The byte plane is one zero byte per pixel (67 x 60 = 4020), with no row padding.
    rows.plane = QByteArray(kGpiLogoWidth * kGpiLogoHeight, '\0');
    return GPI_Logo_Record(rows, index);
}

QByteArray GPI_Sound_Record(const QByteArray& sound) {
    // reserve(25 + n) covers the 8-byte header plus the 17 bytes of fields that precede the sound.
    const auto n = std::uint32_t(sound.size());
    Byte_Writer w;
    w.reserve(25 + n);
    w.append_u16(kGpiSoundTag);
    w.append_u16(0x0008);
    // The size n + 13 covers the three bytes 01 20 00, the length field, "EN", the sound length
    // and the sound (3 + 4 + 2 + 4 + n). It does not count the four-byte 3 that follows.
    w.append_u32(n + 13);
    // With flags bit 3 set, this is the size of the record's own data: the three bytes that
    // follow.
    w.append_u32(3);
    w.append_u8(0x01);
    w.append_u8(0x20);
    w.append_u8(0x00);
    // This field's own four bytes count too, with the language code, the
    // length and the sound: the form the devices were given from the start.
    w.append_u32(n + 10);
    w.append_bytes("EN");
    w.append_u32(n);
    w.append_bytes(sound);
    return w.take();
}

QString Find_Sound_File(const QString& path) {
    // The last four characters are dropped as the extension. For example, "a/cafes.csv" yields
    // "a/cafes.wav" or "a/cafes.mp3".
    if (path.size() < 4) return {};
    const QString stem = path.left(path.size() - 4);
    for (const char* ext : {".wav", ".mp3"}) {
        const QString p = stem + QLatin1String(ext);
        if (QFileInfo(p).isFile()) return p;
    }
    return {};
}

Gpi_Media::Gpi_Media(bool extended, Pixel_Form16 form, QString iconsFolder)
    : extended_(extended), form_(form), iconsFolder_(std::move(iconsFolder)) {}

const Bmp_Image* Gpi_Media::image(const QString& path) {
    const auto found = images_.find(path);
    if (found != images_.end()) return &found->second;
    // A path refused once stays refused. The message is not repeated, and the file is not read
    // again.
    if (refused_.count(path) != 0) return nullptr;
    QByteArray bytes;
    Bmp_Image img;
    QString why;
    if (!readWhole(path, bytes))
        why = QStringLiteral("it cannot be read");
    else
        why = Read_BMP(bytes, img);
    if (!why.isEmpty()) {
        refused_.emplace(path, why);
        userIo().message(Gpi_Media_Refused_Text(path, why), {}, MsgIcon::Exclamation);
        return nullptr;
    }
    return &images_.emplace(path, std::move(img)).first->second;
}

QString Gpi_Media::besideSource(const QString& mediaPath, const QString& suffix) const {
    // "cafes.csv" with suffix "1.bmp" gives "cafes1.bmp". A path shorter than four characters
    // finds nothing.
    if (mediaPath.size() < 4) return {};
    const QString p = mediaPath.left(mediaPath.size() - 4) + suffix;
    return QFileInfo(p).isFile() ? p : QString();
}

QString Gpi_Media::inIconsFolder(const QString& name) const {
    if (iconsFolder_.isEmpty()) return {};
    const QString p = iconsFolder_ + QLatin1Char('/') + name;
    return QFileInfo(p).isFile() ? p : QString();
}

QByteArray Gpi_Media::symbol(const QString& mediaPath, const QString& groupName) {
    // Lookup order: a BMP beside the source, then "<group>.bmp" in the icons folder, then the
    // strip icon named like the group, then the built-in symbol.
    const std::uint16_t id = extended_ ? 1 : 0;
    QString path = besideSource(mediaPath, QStringLiteral(".bmp"));
    if (path.isEmpty()) path = inIconsFolder(groupName + QStringLiteral(".bmp"));
    if (!path.isEmpty()) {
        const auto done = symbols_.find(path);
        if (done != symbols_.end()) return done->second;
        QByteArray record;
        if (const Bmp_Image* img = image(path)) {
            // 16-bit pictures have no symbol form: the built-in symbol stands in.
            if (img->bits == 8)
                record = GPI_Symbol_Record(Bitmap_Rows_8bit(*img), id);
            else if (img->bits == 4)
                record = GPI_Symbol_Record(Bitmap_Rows_4bit(*img), id);
            else if (img->bits != 16)
                record = GPI_Symbol_Record(Bitmap_Rows_32bit(*img), id);
        }
        // Every POI of the group refers to the group's symbol, so a file that
        // cannot be used is replaced, never left out.
        if (record.isEmpty()) {
            if (builtinSymbol_.isEmpty()) builtinSymbol_ = GPI_Builtin_Symbol(id);
            record = builtinSymbol_;
        }
        symbols_.emplace(path, record);
        return record;
    }
    // A nonzero number is taken as a strip icon matching the group name. A failed icon is not
    // cached and is tried again on the next call.
    if (const int k = Map_Icon_Number_Any_Case(groupName)) {
        const auto done = icons_.find(k);
        if (done != icons_.end()) return done->second;
        const QByteArray record = GPI_Icon_Record(k, id);
        if (!record.isEmpty()) return icons_.emplace(k, record).first->second;
    }
    if (builtinSymbol_.isEmpty()) builtinSymbol_ = GPI_Builtin_Symbol(id);
    return builtinSymbol_;
}

QByteArray Gpi_Media::logos(const QString& mediaPath, const QString& baseName) {
    QByteArray out;
    for (int index = 0; index < 2; ++index) {
        // Index 0 looks for "1.bmp" and index 1 for "2.bmp". Each index falls back to its own
        // built-in logo on its own.
        const QString suffix = QString::number(index + 1) + QStringLiteral(".bmp");
        QString path = besideSource(mediaPath, suffix);
        if (path.isEmpty()) path = inIconsFolder(baseName + suffix);
        const Bmp_Image* img = path.isEmpty() ? nullptr : image(path);
        out +=
            img ? GPI_Logo_Record(Bitmap_Rows_16bit(*img, form_), index) : GPI_Builtin_Logo(index);
    }
    return out;
}

QByteArray Gpi_Media::sound(const QString& soundSource) {
    if (soundLooked_) return sound_;
    // The flag is set before any work, so a failed lookup or conversion is also reported once.
    // Later calls then return the empty sound_.
    soundLooked_ = true;
    const QString found = Find_Sound_File(soundSource);
    if (found.isEmpty()) return {};
    // Find_Sound_File prefers ".wav", so this file exists exactly when found is the WAV file. An
    // MP3 file is read as it is.
    const QString wav = found.left(found.size() - 4) + QStringLiteral(".wav");
    QByteArray bytes;
    if (QFileInfo(wav).isFile()) {
        // sox writes into the private work folder under a name of its own,
        // never beside the user's files.
        const QString converted = Get_Temp_File_Name(QStringLiteral("snd"), QStringLiteral(".wav"));
        if (converted.isEmpty()) {
            userIo().message(Gpi_Media_Refused_Text(
                                 wav, QStringLiteral("there is no work folder to convert it in")),
                             {}, MsgIcon::Exclamation);
            return {};
        }
        const std::int16_t code = Convert_WAV_Sox(wav, converted);
        const bool read = code == 0 && readWhole(converted, bytes);
        // The converted copy is removed before any outcome is reported, whether sox succeeded or
        // failed.
        platform::removeTempFile(converted);
        if (code != 0) {
            userIo().message(Sox_Failed_Text(wav), {}, MsgIcon::Exclamation);
            return {};
        }
        if (!read) {
            userIo().message(
                Gpi_Media_Refused_Text(wav, QStringLiteral("its converted copy cannot be read")),
                {}, MsgIcon::Exclamation);
            return {};
        }
    } else if (!readWhole(found, bytes)) {
        userIo().message(Gpi_Media_Refused_Text(found, QStringLiteral("it cannot be read")), {},
                         MsgIcon::Exclamation);
        return {};
    }
    // The 64-byte margin keeps n + 13 and n + 10 within the record's u32 fields.
    if (bytes.size() > qint64(UINT32_MAX) - 64) {
        userIo().message(Gpi_Media_Refused_Text(found, QStringLiteral("it is too large")), {},
                         MsgIcon::Exclamation);
        return {};
    }
    sound_ = GPI_Sound_Record(bytes);
    return sound_;
}

} // namespace qvn
