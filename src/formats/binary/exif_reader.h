#pragma once

// The EXIF block of a JPEG photograph: the entries of its TIFF directories
// (IFD0 and the directories chained to it, the Exif directory and the GPS
// directory) with their values converted to numbers or texts, asked for by
// tag number. One reader per picture.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace qvn {

class ExifReader {
public:
    enum class Load_Result { Unreadable, Not_Exif, Exif };

    // Names the picture that the first Tag() call loads.
    void picFile(const QString& path) { Picture_File = path; }

    // The value of a maker-note entry; maker-note directories are not read,
    // so it is always empty.
    QVariant MakerNoteTag(int id) const;

    // The value of the first entry with this tag number, in the order IFD0,
    // its chain, Exif directory, GPS directory: an integer (SHORT, LONG with
    // one value), a double (a whole-number RATIONAL sum) or a text; empty when
    // no entry has it (or its value could not be read). A picture that is no
    // EXIF JPEG answers "". Tag(0) gives the number of entries read. Loads
    // the picture named by picFile first when nothing was loaded yet.
    QVariant Tag(int id);

    // Reads the picture (the one named by picFile when that was set) and
    // walks its directories. A damaged block keeps the entries read before
    // the damage. Loading again adds to what was read.
    Load_Result Load(const QString& fileName);

    // What one rational value of count parts gives: a text of seven decimals
    // (cut, not rounded) or, for a whole number, the double itself. Parts
    // after the first are minutes and seconds.
    static QVariant Rational_Value(const std::vector<double>& numerators,
                                   const std::vector<double>& denominators);

private:
    struct Exif_Tag_Record {
        std::int32_t Tag_Id = 0;
        std::int16_t Maker_Note = 0;
        std::int32_t Tag_Type = 0;
        qint64 Value_Count = 0;
        qint64 Value_Offset = 0;
        QVariant Value;
    };

    bool LoadFileBytes(const QString& path);
    bool IsExifJpeg();
    bool IsIntelOrder() const;
    void ReadIFDs(qint64 position);
    void readEntry(qint64 e, Exif_Tag_Record& record) const;

    QString Picture_File;
    bool Is_Loaded = false;
    QByteArray Picture_Bytes;
    qint64 App1_Position = 0;
    qint64 Tiff_Base = 0;
    qint64 Next_IFD_Offset = 0;
    qint64 Exif_IFD_Offset = 0;
    qint64 GPS_IFD_Offset = 0;
    std::vector<Exif_Tag_Record> Tag_Table;
    bool Table_Allocated = false;
};

} // namespace qvn
