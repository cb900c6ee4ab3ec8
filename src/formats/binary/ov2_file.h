#pragma once

// TomTom OV2 files: a flat run of records with no header. Type 2 holds a POI
// (longitude and latitude in hundred-thousandths of a degree, then the name,
// one byte per character, ended by a zero byte); type 3 is the same with more
// text up to the end given by its length; type 1 is a 21-byte area record and
// types 0 and 100 are deleted records, both skipped. A phone number travels in
// the name behind its last ">".

#include <QString>

namespace qvn {

QString Invalid_OV2_Text();

// Reads an OV2 file into the list (mode 0 replaces it, any other value
// appends). A file that does not begin with a record of type 1, 2 or 3 says so
// and reads nothing. A file that ends inside a record keeps the POIs before
// it, says so and sets Read_Truncated; skipped records and zero bytes of
// padding at the end are no such case. The zero bytes that end the file are
// never read beyond the record they cut; a record that they, or a run of
// zeros inside the file, cut or touch is left out and counted
// (Note_Records_Left_Out), and after a run of zeros the read goes on only
// where whole records check out again (else it stops there and sets
// Read_Truncated). An area or deleted record that those zero bytes cut counts
// as cut off, as a POI record does. A POI record whose latitude lies beyond 90
// or longitude beyond 180 degrees is no POI: it is left out and counted. path
// comes back empty when nothing was read.
void Read_OV2(QString& path, int mode);

// Writes the list as type-2 records: to path (exportMode 0) or one file per
// export key (1 to 5). Each file replaces the old one only when it was written
// completely. POIs without a usable position are left out (and counted in one
// notice); a list without any POI that has one, like an empty list, writes
// nothing and fails. False (after a message) on failure; files finished
// before a failure stay.
bool Save_OV2(const QString& path, int exportMode);

// The longest name-and-phone text of a record, in bytes.
constexpr int kOv2MaxText = 127;

} // namespace qvn
