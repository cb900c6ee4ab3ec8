#pragma once

// The main window's recovery timer (Timer2): ticks every minute and runs the
// auto-save; the tick disables the timer while it runs so it never nests.

#include <QObject>
#include <QString>
#include <QTimer>

namespace qvn {

class AutosaveTimer : public QObject {
    Q_OBJECT
public:
    AutosaveTimer(const QString& recoveryPath, QObject* parent = nullptr);

    static constexpr int kIntervalMs = 60000;

    QTimer Timer2;
    QString recoveryPath;

    // The tick handler (public so tests can tick without waiting).
    void Timer2_Timer();
};

} // namespace qvn
