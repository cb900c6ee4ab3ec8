#pragma once

// What the KML and LOC readers share beyond the line scanner: the encoding
// named by a document's XML declaration, the stored form of XML text, the
// message for a file that ends early, and the common start and end of a read;
// and what the GPX and KML readers and writers share: where a name ends and
// the speed after it begins.

#include "document/read_status.h"

#include <QByteArrayView>
#include <QString>

namespace qvn {

// The UTF8_Flag for a document whose first line is given: 0 when its XML
// declaration names Windows-1252 or ISO-8859-1 (in any letter case), else 1.
// Only the declaration counts: the same words anywhere else in a document
// (a description that quotes them, say) change nothing.
int Declared_UTF8_Flag(QByteArrayView firstLine);

// The stored form of XML character data read outside CDATA: the five
// predefined entities decoded once, then filter mode 3.
QString Stored_From_Xml_Text(const QString& text);

// The stored form of an element text that may hold CDATA sections: the
// section contents are taken literally and the text around them is decoded
// like any text (filter mode 5); the whole then gets filter mode 3. Only a text
// that begins with "<![CDATA[" is read as sections; any other text goes through
// modes 5 and 3 as it is.
QString Stored_From_Element_Text(const QString& text);

// The message shown for a file named .gpx that holds no GPX document.
QString Not_Gpx_Text(const QString& path);

class LineReader;

// The start of a KML or LOC read: UTF8_Flag := 1; an empty path ends the read
// silently, a missing, unreadable or not plain file with a message and the
// path cleared; otherwise the file is open in `in`, the list is emptied in
// mode 0 and the result is true.
bool Begin_Markup_Read(QString& path, int mode, LineReader& in);

// Reads the next line of a KML or LOC file as the readers see it. The first
// line also sets UTF8_Flag from the document's declaration. False at the end,
// and at zero bytes (LineReader::atZeros).
bool Next_Markup_Line(LineReader& in, QString& line, bool& first);

// Notes what the zero bytes of a GPX, KML or LOC read left out: the records
// the runs inside the file damaged (and whether they may have covered whole
// ones), and the one that those that end the file cut off (cutOff).
void Note_Markup_Zero_Damage(const LineReader& in, bool cutOff);

// The end of a KML or LOC read (End_Read).
void End_Markup_Read(const QString& path, long poisBefore, bool listFull, bool endedEarly);

} // namespace qvn
