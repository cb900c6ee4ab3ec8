#pragma once

// How a reader tells its caller that the file ended before the data it had
// started was complete (a waypoint, a placemark or an element whose end never
// came). The POIs read up to that point stay in the list, but the list is then
// no clean copy of the file: the open dispatcher keeps it marked as modified
// and does not name the file in the caption, so File > Save cannot overwrite
// the original with the shorter list. Records left out because the file is
// damaged there (Note_Records_Left_Out) make the list no clean copy the same
// way.
//
// Every reader uses this one flag: the dispatchers clear it before they call
// a reader and look at it afterwards; a reader only ever sets it to 1.

#include <QString>

#include <memory>
#include <vector>

namespace qvn {

namespace platform {
class Input_File;
}

inline int Read_Truncated = 0;

// What a read met in its file beside the POIs that no writer writes back: the
// GPX tracks and routes, the KML placemarks whose geometry is no single point
// (lines, polygons, tracks, several geometries; their POI keeps the first
// vertex). A save of the POIs alone over that file would lose them. Every
// reader adds to this one record; Run_Reader clears it before it calls one.
struct Unwritten_Content {
    long tracks = 0;
    long routes = 0;
    long placemarks = 0;
    bool any() const { return tracks > 0 || routes > 0 || placemarks > 0; }
    bool operator==(const Unwritten_Content&) const = default;
};
inline Unwritten_Content Read_Unwritten;

// The messages every reader shares: a missing file, a path that names no
// plain file, a file that cannot be read (with the system's reason when it
// gave one), a file that ends early, and a list that has no room left.
QString Reader_File_Not_Found_Text();
QString Not_Plain_File_Text(const QString& path);
QString Reader_Cannot_Read_Text(const QString& path);
QString Reader_Cannot_Read_Text(const QString& path, const QString& reason);
QString Ended_Early_Text(const QString& path, long poisRead);
QString List_Full_Text(const QString& path, long poisRead);

// The one open of a reader's input (platform::Input_File), from which the
// whole read reads. An empty path gives null and says nothing. A missing file
// is said with Reader_File_Not_Found_Text, a named pipe, a device or a folder
// with Not_Plain_File_Text, any other file that cannot be opened with
// Reader_Cannot_Read_Text and the system's reason; each empties the path and
// gives null.
std::shared_ptr<const platform::Input_File> Open_Reader_Input(QString& path);

// The inputs that Open_Reader_Input opens while one lives, kept open, so that
// the one who runs a read can ask once the reader is done whether any of them
// changed meanwhile: every reader, whatever threads, libraries or duplicate
// descriptors it reads through, reads from what that open opened. Watches may
// nest; the innermost one sees the opens.
class Read_Inputs_Watch {
public:
    Read_Inputs_Watch();
    ~Read_Inputs_Watch();
    Read_Inputs_Watch(const Read_Inputs_Watch&) = delete;
    Read_Inputs_Watch& operator=(const Read_Inputs_Watch&) = delete;

    // True when a file opened under this watch was rewritten since its open
    // (platform::Input_File::changedSinceOpen).
    bool anyChanged() const;

private:
    friend std::shared_ptr<const platform::Input_File> Open_Reader_Input(QString& path);
    std::vector<std::shared_ptr<const platform::Input_File>> inputs_;
    Read_Inputs_Watch* outer_ = nullptr;
};

// A read whose file changed while it was read keeps nothing of it.
QString Changed_While_Read_Text(const QString& path);
// True when a file opened under the innermost watch has changed since: an
// early end the reader met then says nothing of the file, and is not said;
// the one who runs the read says the file changed.
bool Read_Input_Changed();

// The common end of a read: the cards return to card 1, and a read that
// stopped at the full list or at a file that ended early is reported and
// marked in Read_Truncated.
void End_Read(const QString& path, long poisBefore, bool listFull, bool endedEarly);

// Why records were left out: at an answer (the user's, or the command line's
// in the user's place) to a question about each, or because the file is
// damaged there. A list that lost records to damage is no copy of its file;
// one whose records were left out at an answer still is.
enum class Left_Out_Cause { Damage, Answer };

// Records that a read left out while it went on (lines discarded at the
// user's or the command line's answer, records that zero bytes cut or
// overwrote): a count per reason, reasons in the order they first came. A
// reason not noted as left out at an answer counts as damage, so that no list
// passes for a copy of its file by an omission. The open dispatcher clears
// the tally before it calls a reader and says one line from it after each
// read.
void Note_Records_Left_Out(const QString& why, long count = 1,
                           Left_Out_Cause cause = Left_Out_Cause::Damage);
// The reason for a record of a binary file cut off where zero bytes fill the
// rest of the file.
QString Cut_Off_By_Zeros_Reason();
// The reason for a record that a run of zero bytes inside the file cut or
// overwrote (a block a crash or a bad copy left zeroed), with text or data of
// the file after it.
QString Damaged_By_Zeros_Reason();
// Zero bytes inside a text file were long enough to have covered whole
// records, which leave nothing to count: the count said is then the least
// that was lost, and a read that counted none still says the zeros.
void Note_Zeros_May_Cover_Records();
// The reason for a record whose latitude lies beyond 90 degrees or whose
// longitude lies beyond 180 degrees either way: no place on Earth.
QString Out_Of_Range_Reason();
void Clear_Records_Left_Out();
long Records_Left_Out_Count();
// True when a record was left out because the file is damaged there.
bool Records_Left_Out_For_Damage();
// Empty when nothing was left out, else one line such as
// "3 records of a.csv were left out: 2 invalid CSV lines discarded, 1 without a position."
QString Records_Left_Out_Text(const QString& path);

} // namespace qvn
