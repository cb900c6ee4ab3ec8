/*
 * Holds the state and texts that every reader and its dispatcher share. Read_Inputs_Watch objects
 * form a chain through outer_, headed by g_watch under g_watchLock. Each construction makes the
 * new watch innermost, and Open_Reader_Input hands each successful open to the innermost watch, so
 * its anyChanged can later ask whether a file was rewritten during the read. End_Read marks and
 * reports a full list or an early end, but stays silent about an early end when Read_Input_Changed
 * holds. A separate tally of records left out, kept per reason text along with a zeros flag, is
 * filled by the Note_ calls, reset by Clear_Records_Left_Out, and turned into one line by
 * Records_Left_Out_Text.
 */
#include "document/read_status.h"

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "platform/input_file.h"
#include "services/user_io.h"

#include <mutex>
#include <utility>
#include <vector>

namespace qvn {

QString Reader_File_Not_Found_Text() {
    return QStringLiteral("File not found. Use File->Open instead and search for it.");
}

QString Not_Plain_File_Text(const QString& path) {
    return path + QStringLiteral(" is not a plain file; it was not read.");
}

namespace {
// The innermost Read_Inputs_Watch, and what guards it: a reader may open its
// input on a thread of its own.
std::mutex g_watchLock;
// Null while no watch lives; opens made then are still returned to the reader but are recorded
// nowhere.
Read_Inputs_Watch* g_watch = nullptr;
} // namespace

Read_Inputs_Watch::Read_Inputs_Watch() {
    const std::lock_guard lock(g_watchLock);
    // The previous innermost watch (or null) is kept in outer_ and this one takes its place, so a
    // nested watch hides the outer one until it is destroyed.
    outer_ = std::exchange(g_watch, this);
}

Read_Inputs_Watch::~Read_Inputs_Watch() {
    const std::lock_guard lock(g_watchLock);
    // Only the innermost watch hands the head back to its outer one; the check keeps a watch that
    // is no longer innermost from overwriting g_watch.
    if (g_watch == this) g_watch = outer_;
}

bool Read_Inputs_Watch::anyChanged() const {
    // The lock is held across the loop because Open_Reader_Input may append to inputs_ from a
    // reader's thread meanwhile.
    const std::lock_guard lock(g_watchLock);
    for (const auto& input : inputs_)
        if (input->changedSinceOpen()) return true;
    return false;
}

bool Read_Input_Changed() {
    const Read_Inputs_Watch* watch = nullptr;
    {
        // The lock is released before anyChanged is called, since anyChanged takes the same
        // non-recursive std::mutex and would block forever on this thread.
        const std::lock_guard lock(g_watchLock);
        watch = g_watch;
    }
    return watch && watch->anyChanged();
}

QString Changed_While_Read_Text(const QString& path) {
    return QStringLiteral("The file ") + path +
           QStringLiteral(" changed while it was read. Nothing of it was kept; the list is as it "
                          "was before. Open it again once it is no longer being written.");
}

std::shared_ptr<const platform::Input_File> Open_Reader_Input(QString& path) {
    using platform::Input_File;
    // An empty path is no request to open: nothing is said, and the path is already empty.
    if (path.isEmpty()) return nullptr;
    std::shared_ptr<const Input_File> input = Input_File::open(path);
    switch (input->outcome()) {
    case Input_File::Outcome::Open: {
        const std::lock_guard lock(g_watchLock);
        // The shared_ptr kept here keeps the input alive after the reader drops its own pointer,
        // so changedSinceOpen can still be asked once the read is over.
        if (g_watch) g_watch->inputs_.push_back(input);
        return input;
    }
    case Input_File::Outcome::Missing:
        userIo().message(Reader_File_Not_Found_Text(), {}, MsgIcon::Exclamation);
        break;
    case Input_File::Outcome::Not_Plain:
        userIo().message(Not_Plain_File_Text(path), {}, MsgIcon::Exclamation);
        break;
    case Input_File::Outcome::Failed:
        userIo().message(Reader_Cannot_Read_Text(path, input->reason()), {}, MsgIcon::Exclamation);
        break;
    }
    // Each failure has been reported above; the emptied path tells the caller that no file was
    // read.
    path.clear();
    return nullptr;
}

QString Reader_Cannot_Read_Text(const QString& path) {
    return QStringLiteral("The file cannot be read: ") + path;
}

QString Reader_Cannot_Read_Text(const QString& path, const QString& reason) {
    // The system's reason goes on a line of its own below the path.
    return Reader_Cannot_Read_Text(path) + QStringLiteral("\r\n") + reason;
}

QString Ended_Early_Text(const QString& path, long poisRead) {
    return QStringLiteral("The file ") + path +
           QStringLiteral(" ends before its last element is complete; it may have been cut "
                          "short.\r\n") +
           Pois_Read_Text(poisRead) +
           QStringLiteral(". The list is not marked as a copy of that file.");
}

QString List_Full_Text(const QString& path, long poisRead) {
    return QStringLiteral("The list is full: ") + Pois_Read_Text(poisRead) +
           QStringLiteral(" from ") + path + QStringLiteral(". The list holds at most ") +
           QString::number(kMaxPois) + QStringLiteral(" POIs; the rest of the file was not read.");
}

void End_Read(const QString& path, long poisBefore, bool listFull, bool endedEarly) {
    // A read always returns the view to the first card, whether or not anything was cut short.
    Page_Top = 1;
    POI_List_Update();
    if (listFull) {
        Read_Truncated = 1;
        // The POIs this read added are the count now minus the count before: 40 before and 52
        // after reports 12. A full list wins over an early end, so only one message is shown.
        userIo().message(List_Full_Text(path, POI_Count() - poisBefore), {}, MsgIcon::Exclamation);
    } else if (endedEarly) {
        Read_Truncated = 1;
        // When the input changed, the early end is still marked in Read_Truncated but not
        // reported; the one who runs the read says the file changed.
        if (!Read_Input_Changed())
            userIo().message(Ended_Early_Text(path, POI_Count() - poisBefore), {},
                             MsgIcon::Exclamation);
    }
}

namespace {
// One tally entry per distinct reason text; damage turns true once any note for that reason was
// damage, and never turns back.
struct Left_Out_Reason {
    QString why;
    long count = 0;
    bool damage = false;
};
std::vector<Left_Out_Reason> g_leftOut;
bool g_zerosMayCover = false; // Note_Zeros_May_Cover_Records
} // namespace

void Note_Records_Left_Out(const QString& why, long count, Left_Out_Cause cause) {
    // A count of zero or less adds no entry, so every entry's count is positive and the total is
    // zero only when the tally is empty.
    if (count <= 0) return;
    const bool damage = cause == Left_Out_Cause::Damage;
    for (Left_Out_Reason& reason : g_leftOut) {
        // Reasons match by exact text: noting "x" with 2 and then with 3 leaves one entry "x" with
        // count 5.
        if (reason.why == why) {
            reason.count += count;
            reason.damage = reason.damage || damage;
            return;
        }
    }
    g_leftOut.push_back({why, count, damage});
}

QString Cut_Off_By_Zeros_Reason() {
    return QStringLiteral("cut off by the zero bytes that end the file");
}

QString Damaged_By_Zeros_Reason() {
    return QStringLiteral("damaged by zero bytes inside the file");
}

void Note_Zeros_May_Cover_Records() {
    g_zerosMayCover = true;
}

QString Out_Of_Range_Reason() {
    return QStringLiteral("with a position out of range");
}

void Clear_Records_Left_Out() {
    // The tally and the zeros flag are reset together, so no note from an earlier read reaches the
    // next line.
    g_leftOut.clear();
    g_zerosMayCover = false;
}

namespace {
// The count line as Records_Left_Out_Text makes it from counted, the line
// without its full stop (empty when nothing was counted), when zero bytes may
// have covered whole records: the count is then the least that was lost.
QString With_Zeros_Covering(const QString& path, const QString& counted) {
    // Without the zeros flag the line only gets its full stop, and an empty line stays empty; this
    // is how Records_Left_Out_Text yields nothing when nothing was left out.
    if (!g_zerosMayCover) return counted.isEmpty() ? counted : counted + QLatin1Char('.');
    if (counted.isEmpty())
        return QStringLiteral("Records of ") + path +
               QStringLiteral(" may have been left out: zero bytes inside the file may have "
                              "covered whole records.");
    // E.g. "3 records of a.csv were left out: 3 with a position out of range" becomes "At least 3
    // records … out of range; the zero bytes may also have covered whole records."
    return QStringLiteral("At least ") + counted +
           QStringLiteral("; the zero bytes may also have covered whole records.");
}
} // namespace

long Records_Left_Out_Count() {
    long total = 0;
    for (const Left_Out_Reason& reason : g_leftOut) total += reason.count;
    return total;
}

bool Records_Left_Out_For_Damage() {
    // Zeros that may have covered whole records are damage even when no
    // record could be counted.
    if (g_zerosMayCover) return true;
    for (const Left_Out_Reason& reason : g_leftOut)
        if (reason.damage) return true;
    return false;
}

QString Records_Left_Out_Text(const QString& path) {
    const long total = Records_Left_Out_Count();
    if (total == 0) return With_Zeros_Covering(path, {});
    // Singular and plural follow the total: 1 gives "1 record of a.csv was left out: ", and 2
    // gives "2 records of a.csv were left out: ".
    QString text = QString::number(total) +
                   (total == 1 ? QStringLiteral(" record of ") : QStringLiteral(" records of ")) +
                   path + (total == 1 ? QStringLiteral(" was") : QStringLiteral(" were")) +
                   QStringLiteral(" left out: ");
    // Each reason follows as its count and text, in the order first noted, joined by ", ".
    for (std::size_t k = 0; k < g_leftOut.size(); ++k) {
        if (k > 0) text += QStringLiteral(", ");
        text += QString::number(g_leftOut[k].count) + QLatin1Char(' ') + g_leftOut[k].why;
    }
    return With_Zeros_Covering(path, text);
}

} // namespace qvn
