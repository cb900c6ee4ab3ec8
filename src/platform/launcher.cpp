#include "platform/launcher.h"

#include "platform/file_names.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace qvn::platform {

namespace {
Launcher* g_launcher = nullptr;

void give(const Launcher::Verdict& verdict, bool started) {
    if (verdict) verdict(started);
}

void startXdgOpen(const QString& argument, Launcher::Verdict verdict) {
    const QString program = findProgram(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        give(verdict, false);
        return;
    }
    // No parent, so the program's end does not kill an xdg-open still running;
    // each process deletes itself once it has given its verdict.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments({argument});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A process that could not start never finishes; one that crashed reports
    // both an error and its end, and only its end counts.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, verdict](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         process->deleteLater();
                         give(verdict, false);
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, verdict](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         // xdg-open ends with a non-zero status when no program could open it.
                         give(verdict, status == QProcess::NormalExit && code == 0);
                     });
    process->start();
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

void XdgLauncher::openFile(const QString& path, Verdict verdict) {
    if (path.isEmpty()) return give(verdict, false);
    // A file URL, so no file name can read as an option of xdg-open.
    startXdgOpen(QUrl::fromLocalFile(Absolute_File_Name(path)).toString(), std::move(verdict));
}

void XdgLauncher::openUrl(const QString& url, Verdict verdict) {
    // Links come from POI files written by anybody: hand over only the kinds
    // of link a POI carries, never a scheme that would start another program.
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid()) return give(verdict, false);
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("ftp") && scheme != QLatin1String("mailto") &&
        scheme != QLatin1String("file"))
        return give(verdict, false);
    startXdgOpen(u.toString(QUrl::FullyEncoded), std::move(verdict));
}

Launcher& launcher() {
    static XdgLauncher fallback;
    return g_launcher ? *g_launcher : fallback;
}

void setLauncher(Launcher* l) {
    g_launcher = l;
}

} // namespace qvn::platform
