#pragma once

// Magellan MGLN files: a 38-byte header, category blocks each followed by the
// 84-byte entries of its POIs, and two check bytes. Texts are fixed-width
// fields of one byte per character, numbers little-endian.

#include <QByteArrayView>
#include <QString>

namespace qvn {

QString Invalid_MGLN_Text();
QString MGLN_Lost_Text();
QString MGLN_Too_Many_Categories_Warning();

// Reads an MGLN file into the list (mode 0 replaces it, any other value
// appends). Each POI takes its category's name, alert distance and (through
// the symbol table) Garmin symbol; new categories join the category list and
// the store. Elevations of files read as imperial (Read_Units not "Metric")
// are converted to metres. A file that does not begin with the MGLN mark says
// so and reads nothing. A file that cannot be followed to its end keeps what
// was read, says so and sets Read_Truncated. Zero bytes that end the file
// after its blocks are passed over unread; an entry or block head that they
// cut, or that a run of zeros inside a file whose check bytes are not right
// touches, is left out and counted (Note_Records_Left_Out), and no POI is
// made of zero bytes: in such a file an entry of nothing but zero bytes is
// left out and counted too. An entry whose latitude lies beyond 90 or
// longitude beyond 180 degrees is no POI either, whatever the check bytes
// say: it is left out and counted. path comes back empty when nothing was
// read.
void Read_MGLN(QString& path, int mode);

// Writes the whole list into one MGLN file, grouped into blocks by the export
// key: the category (modes 0 and 2), or State, Symbol, source file name or
// Country (1, 3, 4, 5). POIs without a usable position are left out (and
// counted in one notice). POIs written whose names occur more than once among
// them are marked (Mark_Flag 1) and written with a running number. A list the
// format cannot hold (more than 255 blocks, more than 32767 POIs in one, an
// alert distance beyond 16 bits) is refused with a message and nothing is
// written; so is an empty list and one in which no POI has a position. The
// file replaces the old one only when it was written completely. True when
// written (more than 10 blocks also give a warning).
bool Save_MGLN(const QString& path, int exportMode);

// The two check bytes of the bytes before them (even offsets XOR'd, plus 1;
// odd offsets XOR'd), as the trailer holds them.
void MGLN_Checksum(QByteArrayView bytes, int& a, int& b);

} // namespace qvn
