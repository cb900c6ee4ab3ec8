#pragma once

// The media records of a GPI file: the symbol bitmap of each group (from a
// BMP file beside the source or in the icons folder, from the symbol strip,
// or the built-in symbol), the alert sound (a WAV file converted with sox, or
// an MP3 file) and the two Where-To logos. Each record is built whole in
// memory; Gpi_Media reads every file once per GPI file and says each problem
// once.

#include "formats/binary/bmp_image.h"
#include "services/hash_tables.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qvn {

// Record tags and the transparent colour of symbols (magenta).
constexpr std::uint16_t kGpiBitmapTag = 0x0005;
constexpr std::uint16_t kGpiSoundTag = 0x0012;
constexpr std::uint32_t kGpiMagenta = 0x00FF00FF;

// The built-in Where-To logos: 67 x 60 pixels, 16-bit 5-5-5.
constexpr int kGpiLogoWidth = 67;
constexpr int kGpiLogoHeight = 60;

// The bitmap record of a group symbol (8, 4 or 32 bits per pixel) with the
// given bitmap id.
QByteArray GPI_Symbol_Record(const Bitmap_Rows& rows, std::uint16_t id);
// The bitmap record of logo index 0 or 1 (16 bits per pixel, byte plane).
QByteArray GPI_Logo_Record(const Bitmap_Rows& rows, int index);
// The bitmap record of icon k (1..249) of the symbol strip; empty when k is
// out of range or the strip is missing.
QByteArray GPI_Icon_Record(int k, std::uint16_t id);
// The built-in symbol: a 7 x 7 white square outline on black.
QByteArray GPI_Builtin_Symbol(std::uint16_t id);
// The pixels of built-in logo 0 or 1 as 5-5-5 rows of 136 bytes, top row first.
QByteArray GPI_Builtin_Logo_Pixels(int index);
QByteArray GPI_Builtin_Logo(int index);
// The sound record holding a sound file's bytes.
QByteArray GPI_Sound_Record(const QByteArray& sound);

// The sound file beside a source file: its path less the last four
// characters followed by ".wav" when that file exists, else by ".mp3", else
// the empty text (also for a path shorter than four characters).
QString Find_Sound_File(const QString& path);

// The media of one GPI file being written.
class Gpi_Media {
public:
    // extended: the Where-To layout (symbol ids 1, else 0); form: the 16-bit
    // form of logos read from files; iconsFolder: the folder searched for
    // "<group>.bmp" and "<base>1.bmp"/"<base>2.bmp" when nothing lies beside
    // the source.
    Gpi_Media(bool extended, Pixel_Form16 form, QString iconsFolder);

    // The symbol record of a group whose last POI came from mediaPath.
    QByteArray symbol(const QString& mediaPath, const QString& groupName);
    // The two logo records (index 0, then 1).
    QByteArray logos(const QString& mediaPath, const QString& baseName);
    // The sound record of the file: looked up beside soundSource and, for a
    // WAV file, converted with sox into the private work folder, all on the
    // first call; the same bytes (or none) on every later call.
    QByteArray sound(const QString& soundSource);

private:
    // A BMP file read and checked once; nullptr (after saying why, once) when
    // it cannot be used.
    const Bmp_Image* image(const QString& path);
    QString besideSource(const QString& mediaPath, const QString& suffix) const;
    QString inIconsFolder(const QString& name) const;

    bool extended_;
    Pixel_Form16 form_;
    QString iconsFolder_;
    // Standard containers: a table that cannot grow must throw, as every
    // other allocation of a write does, for the write to end with its message.
    Hash_Map<QString, Bmp_Image> images_;
    Hash_Map<QString, QString> refused_;
    Hash_Map<QString, QByteArray> symbols_;
    Hash_Map<int, QByteArray> icons_;
    QByteArray builtinSymbol_;
    bool soundLooked_ = false;
    QByteArray sound_;
};

// Says that a media file cannot be used and why.
QString Gpi_Media_Refused_Text(const QString& path, const QString& why);
// What the user is told when sox failed on a WAV file.
QString Sox_Failed_Text(const QString& wavPath);

} // namespace qvn
