#include "mainwindow/autosave.h"

#include "mainwindow/command_line.h"

#include "document/poi_store.h"
#include "services/user_io.h"

#include <QFile>
#include <QFileInfo>

namespace qvn {

namespace {
RecoveryIo& recoveryIo() {
    static RecoveryIo io;
    return io;
}
} // namespace

void Set_Recovery_Io(RecoveryIo io) {
    recoveryIo() = std::move(io);
}

bool Autosave_Tick(const QString& recoveryPath) {
    if (recoveryPath.isEmpty()) return false; // no recovery file in this run
    UserIo& io = userIo();
    if (io.busy()) return false;
    if (POI_Count() >= 1 && Modified_Flag == 1) {
        ++Autosave_Counter;
        if (Autosave_Counter < kAutosaveTicks) return false;
        Autosave_Counter = 0;
        io.enterBusy();
        io.pumpEvents();
        // A failed write shows the writer's message; ten ticks later it is tried again.
        if (recoveryIo().write) recoveryIo().write(recoveryPath);
        io.leaveBusy();
        return true;
    }
    Autosave_Counter = 0;
    return false;
}

QString Recovery_Prompt() {
    return QStringLiteral("The previous session of Quorvin seems to have terminated abnormally. "
                          "Do you want to recover unsaved POIs from the previous session?");
}

QStringList Recovery_Captions() {
    return {QStringLiteral("Cancel"), QStringLiteral("    No    "), QStringLiteral("    Yes    ")};
}

QString Recovery_Kept_Text(const QString& recoveryPath) {
    return QStringLiteral("The POIs of the previous session could not all be read from the "
                          "recovery file ") +
           recoveryPath +
           QStringLiteral(". The file is kept, so they can be recovered at the next start.");
}

int Offer_Recovery(const QString& recoveryPath, const QStringList& args) {
    return Offer_Recovery(recoveryPath, Parse_Command_Line(args));
}

int Offer_Recovery(const QString& recoveryPath, const Command_Line& line) {
    // A conversion run neither offers nor deletes the recovery file.
    if (Is_Batch_Command_Line(line)) return 0;
    if (!QFileInfo::exists(recoveryPath)) return 0;
    const int answer = userIo().question(Recovery_Prompt(), QString(), MsgIcon::Question, 3, false,
                                         Recovery_Captions());
    // The file is the only copy of those POIs: it goes only when the user
    // declined them or when they are all in the list.
    if (answer == 2) {
        QFile::remove(recoveryPath);
    } else if (answer == 3) {
        if (recoveryIo().read && recoveryIo().read(recoveryPath))
            QFile::remove(recoveryPath);
        else
            userIo().message(Recovery_Kept_Text(recoveryPath), QString(), MsgIcon::Exclamation);
    }
    return answer;
}

} // namespace qvn
