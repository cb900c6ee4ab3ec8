#pragma once

// Small helpers shared by the detail page, the edit window, the map pages, the
// readers and the writers: the coordinate text test, the lookup of a POI's
// picture or sound among its links, and the display texts of a POI.

#include <QString>

namespace qvn {

struct POI_Record;
struct POI_Stored_Texts;

// True when text, blanks around it removed, is a plain decimal number: an
// optional "+" or "-", digits, and at most one "." (".5", "5." and "+8.5"
// count; "", "-", "+", "." and "1.2.3" do not). No range check. Files from
// other programs sign positive numbers too ("+48.2662716" in a KML from a
// flight logger; the GPX schema's decimals allow it).
// Positions, speeds and measures all take this one test.
bool is_plain_number(QStringView text);

// Where a name read from a file ends and the speed after it begins: the
// position of its last "@" when what follows is a plain number or nothing
// (blanks aside), else -1. "info@example.com" and "Cafe @ 5th Ave" are whole
// names; "Room@12" and "Cafe@" are not. Every reader splits names by it.
qsizetype name_speed_at(const QString& name);
// A name as written without a speed after it: one that would read back as
// carrying a speed ("Room@12", "Cafe@") gets a bare "@" after it, so that it
// comes back whole.
QString name_kept_whole(const QString& name);
bool valid_coord(const QString& text);

// True when a POI can be placed: both texts pass is_plain_number, the
// latitude lies within +-90 and the longitude within +-180. The list keeps
// whatever texts a file held (a POI may still wait for geocoding); writers of
// formats that need a position ask this before they write one.
bool usable_position(QStringView latitude, QStringView longitude);
bool has_usable_position(const POI_Record& r);
// The same read from the stored texts of a POI (no strings made for the usual
// short numbers): the writers of large lists ask it for every POI.
bool Stored_Position_Usable(const POI_Stored_Texts& texts);

// "1 POI", "2 POIs": a number of POIs in a message.
QString Poi_Count_Text(long count);
// "1 POI was read", "2 POIs were read".
QString Pois_Read_Text(long count);

// What a writer says once after leaving out count POIs without a usable
// position, or after writing them without their position where the format
// allows a place without one (keptWithoutPosition); report_... says nothing
// when count is 0. path names the file written, or for an export into several
// files the files they were left out of (Left_Out_Of_Text).
QString left_out_without_position_text(const QString& path, long count,
                                       bool keptWithoutPosition = false);
void report_left_out_without_position(const QString& path, long count,
                                      bool keptWithoutPosition = false);
// How many POIs the writes since the last Clear_Pois_Left_Out left out of
// their files (as report_left_out_without_position told the user): the save
// dispatchers clear it before a write and keep the list marked as unsaved
// when the write left any POI out, since those POIs are in no file then.
void Clear_Pois_Left_Out();
long Pois_Left_Out();

// Kinds for get_image_mp3.
enum ImageMp3Kind { Kind_Picture = 1, Kind_Sound = 2 };

// The picture (kind 1) or sound (any other kind) of a POI: links is the Link
// field in its display form (filter mode 7) or one link of it, source_file the
// POI's Source_File. Only the first link counts. It names either a file or a
// folder whose first file of the kind is taken. A relative link is resolved
// against the folder of source_file (when that file exists); the process's
// working folder is never changed. Returns the file's path, " " when the link
// names an existing file of another kind, or "" when there is nothing (also
// whenever links holds "http:").
QString get_image_mp3(const QString& links, const QString& source_file, int kind);

// The display texts of POI i: info (the card line), contact (the address and
// phone block) and full (the detail page text), with CR LF line breaks.
void poi_windows_content(long i, QString& info, QString& contact, QString& full);
// filter mode 5 (stored form to plain text); a text that holds none of the
// texts that mode replaces comes back at once.
QString poi_plain_text(const QString& stored);

// The card line (info) of poi_windows_content, for a record.
QString poi_card_info(const POI_Record& r);

// The part of the full text of poi_windows_content after the name and its two
// line breaks (comment, description and contact block), for a record.
QString poi_detail_text(const POI_Record& r);
// The same without the line breaks that end its last part, and without the
// blank that ends a city, state or country line with no post code: the text a
// file carries in one field, which reads back into that same text, so that a
// file saved again does not grow by those line breaks each time.
QString poi_detail_body(const POI_Record& r);

} // namespace qvn
