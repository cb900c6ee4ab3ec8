#pragma once

// The EXIF block of a JPEG photograph: the entries of its TIFF directories
// (IFD0 and the directories chained to it, the Exif directory and the GPS
// directory) with their values converted to numbers or texts, asked for by
// tag number. One reader per picture.
//
// A value is converted when it is first asked for (the directory pointers
// while the directories are walked), and the values converted from one
// picture hold at most kMaxDecodedBytes of its bytes in all: a damaged or
// hostile block can make many entries point at the same large value, and
// only a few tags are ever asked for.

#include "platform/input_file.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace qvn {

class ExifReader {
public:
    enum class Load_Result { Unreadable, Not_Exif, Exif };

    // The most value bytes converted from one picture; a value that would go
    // beyond stays empty. An EXIF block fits in one 64 KB segment.
    static constexpr qint64 kMaxDecodedBytes = 1 << 20;

    // Names the picture that the first Tag() call loads.
    void picFile(const QString& path) { Picture_File = path; }

    // The value of a maker-note entry; maker-note directories are not read,
    // so it is always empty.
    QVariant MakerNoteTag(int id);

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
    // The same from a file opened already, read from its start.
    Load_Result Load(const platform::Input_File& input);

    // The value bytes converted so far (at most kMaxDecodedBytes).
    qint64 decodedBytes() const { return Decoded_Bytes; }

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
        qint64 Entry_Position = 0; // of the entry in Picture_Bytes
        bool Decoded = false;      // Value holds the converted value
    };

    bool LoadFileBytes(const platform::Input_File& input);
    // Reads more of the file being loaded, so that Picture_Bytes holds its
    // first end bytes (all of it when it is shorter).
    void HaveBytes(qint64 end);
    bool IsExifJpeg();
    bool IsIntelOrder() const;
    void ReadIFDs(qint64 position);
    void readEntry(qint64 e, Exif_Tag_Record& record) const;
    // The record's converted value, converted now when it was not yet.
    const QVariant& valueOf(Exif_Tag_Record& record);

    QString Picture_File;
    bool Is_Loaded = false;
    QByteArray Picture_Bytes; // the file's start, as far as the walk needed it
    const platform::Input_File* Loading_Input = nullptr; // while Load runs
    qint64 App1_Position = 0;
    qint64 Tiff_Base = 0;
    qint64 Next_IFD_Offset = 0;
    qint64 Exif_IFD_Offset = 0;
    qint64 GPS_IFD_Offset = 0;
    std::vector<Exif_Tag_Record> Tag_Table;
    bool Table_Allocated = false;
    qint64 Decoded_Bytes = 0; // value bytes converted so far
};

} // namespace qvn
