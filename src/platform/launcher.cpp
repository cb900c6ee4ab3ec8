#include "platform/launcher.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace qvn::platform {

namespace {
Launcher* g_launcher = nullptr;

// How long xdg-open is given to say whether the desktop has a program for
// the file or link. It hands the work over and ends at once on most desktops;
// where it runs the program itself it is still running afterwards, and then
// the program has started.
constexpr int kVerdictMs = 5000;

bool startXdgOpen(const QString& argument) {
    const QString program = findProgram(QStringLiteral("xdg-open"));
    if (program.isEmpty()) return false;
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments({argument});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(kVerdictMs);
    if (process->state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (process->state() == QProcess::NotRunning) {
        // xdg-open ends with a non-zero status when no program could open it.
        const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        delete process;
        return ok;
    }
    // Left running on its own (no parent, so the program's end does not kill it).
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return true;
}
} // namespace

QString findProgram(const QString& name) {
    QStringList dirs;
    const QString path = QString::fromLocal8Bit(qgetenv("PATH"));
    for (const QString& d : path.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d)) dirs.append(d);
    if (dirs.isEmpty()) return QString();
    return QStandardPaths::findExecutable(name, dirs);
}

bool XdgLauncher::openFile(const QString& path) {
    if (path.isEmpty()) return false;
    // A file URL, so no file name can read as an option of xdg-open.
    return startXdgOpen(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString());
}

bool XdgLauncher::openUrl(const QString& url) {
    // Links come from POI files written by anybody: hand over only the kinds
    // of link a POI carries, never a scheme that would start another program.
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid()) return false;
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("ftp") && scheme != QLatin1String("mailto") &&
        scheme != QLatin1String("file"))
        return false;
    return startXdgOpen(u.toString(QUrl::FullyEncoded));
}

Launcher& launcher() {
    static XdgLauncher fallback;
    return g_launcher ? *g_launcher : fallback;
}

void setLauncher(Launcher* l) {
    g_launcher = l;
}

} // namespace qvn::platform
