#pragma once

// Garmin GPI files: custom points of interest for a navigation device. Every
// record starts with a tag, flags and the size of what follows (and, with
// flags bit 3, the size of its own data, the rest being records nested in
// it). The file holds a file header, a POI header, one group record per
// group (an area record with the group's POI records, in the Where-To layout
// a category record, then the group's symbol, sound and Where-To records)
// and an end record. Two layouts: the loader-compatible one (the setting
// Emulate_POI_Loader, default) lists the file among the device's custom POIs;
// the Where-To one adds a Where-To entry with two logos.

#include "formats/binary/byte_buffer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace qvn {

struct POI_Record;

// Writes the list into one GPI file: one group in export mode 0 (named after
// the file), one group per run of POIs with the same export key in modes 1 to
// 5. POIs without a usable position are left out (and counted in one
// notice); the groups, their counts and boxes are those of the POIs written.
// The file replaces an old one only when it was written completely. An empty
// list, or one in which no POI has a position, is refused with a message and
// writes nothing. False (after a message) on failure.
bool Save_GPI(const QString& path, int exportMode);

// ---- The pieces, for the writer and its tests ----

// The code page that every text of the file is written in (Windows-1252).
constexpr std::uint32_t kGpiCodePage = 1252;
inline constexpr char kGpiPartNumber[] = "006-D9999-00";

// Degrees as semicircles (degrees x 2^31 / 180, halves to even). +180 is
// written as -2^31 (the same meridian); values beyond the field are clamped.
std::int32_t GPI_Coord(double degrees);
// Whole seconds from 1990-01-01 00:00:00 to a local date and time.
std::uint32_t GPI_Time_Stamp(const QDateTime& local);
// The output file's name without its folder and without everything from its
// first "." on.
QString GPI_Base_Name(const QString& path);
// A stored POI text as the file's bytes: through filter mode 15, in the code
// page, cut to the 65535 bytes a length field can count.
QByteArray GPI_Text(const QString& stored);

// A text as a localised string: its length + 4, "EN", its length, the bytes.
void GPI_Put_LString(Byte_Writer& out, QByteArrayView text);

// The header records of the two layouts and the end record.
void GPI_Write_Header00(Byte_Writer& out, std::uint32_t stamp);
void GPI_Write_Header01(Byte_Writer& out, QByteArrayView name, std::uint32_t stamp);
void GPI_Write_POI_Header01(Byte_Writer& out, QByteArrayView name, QByteArrayView partNumber);
void GPI_Write_End(Byte_Writer& out);

// How the POI records of one file are written.
struct Gpi_Poi_Style {
    bool extended = false; // Where-To layout: category reference, else bitmap reference
    bool sound = false;    // the file carries an alert sound
};
// Appends one POI record with its alert, comment, address, contact and description.
void GPI_Write_POI(QByteArray& out, const POI_Record& poi, const Gpi_Poi_Style& style);

} // namespace qvn
