#pragma once

// The recovery auto-save and the recovery offer at start-up. While the list
// has unsaved changes it is written every tenth tick of the one-minute timer to
// the recovery file; a clean exit deletes that file, so finding it at start-up
// means the last run ended abnormally and the user is offered its POIs back.

#include <QString>
#include <QStringList>

#include <functional>

namespace qvn {

struct Command_Line;

inline const QString Recovery_File_Name = QStringLiteral("QVN_temp_poi.gpx");

// Writes the whole list to the recovery file (the GPX writer, export mode 0)
// and reads it back in replace mode (the GPX reader); read is true only when
// the whole file was read. Installed by the program; without them the tick and
// the offer still count and ask but move no data.
struct RecoveryIo {
    std::function<bool(const QString& path)> write;
    std::function<bool(const QString& path)> read;
};
void Set_Recovery_Io(RecoveryIo io);

// Ticks with unsaved changes before a recovery save.
constexpr int kAutosaveTicks = 10;

// One tick of the auto-save timer. Returns true when it wrote the file. An
// empty path (a run that keeps the last session's file) writes nothing.
// A tick while a long operation runs (userIo().busy()) is skipped: the list may
// be half-built, and the writer must not run inside another operation.
bool Autosave_Tick(const QString& recoveryPath);

// The offer at start-up: when the recovery file exists, ask; on "Yes" read it
// in replace mode. Only "No" and a "Yes" whose read took the whole file delete
// it: "Cancel" (and so Escape) keeps it for the next start, and a read that
// failed or stopped early keeps it and says so. Returns the answer (0 when
// nothing was asked).
int Offer_Recovery(const QString& recoveryPath, const QStringList& args);
int Offer_Recovery(const QString& recoveryPath, const Command_Line& line);

// The prompt and buttons of the offer.
QString Recovery_Prompt();
QStringList Recovery_Captions();
// Said after "Yes" when the file could not be read whole.
QString Recovery_Kept_Text(const QString& recoveryPath);

} // namespace qvn
