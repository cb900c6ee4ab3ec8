/*
 * A one-minute timer, started as soon as it is built, that runs the auto-save for one recovery
 * path.
 */
#include "mainwindow/ui/autosave_timer.h"

#include "mainwindow/autosave.h"

namespace qvn {

AutosaveTimer::AutosaveTimer(const QString& path, QObject* parent)
    : QObject(parent), recoveryPath(path) {
    Timer2.setObjectName(QStringLiteral("Timer2"));
    Timer2.setInterval(kIntervalMs);
    connect(&Timer2, &QTimer::timeout, this, &AutosaveTimer::Timer2_Timer);
    Timer2.start();
}

void AutosaveTimer::Timer2_Timer() {
    // Stopped while the tick runs, so a slow save cannot start another; the next minute counts
    // from the end of the tick.
    Timer2.stop();
    Autosave_Tick(recoveryPath);
    Timer2.start();
}

} // namespace qvn
