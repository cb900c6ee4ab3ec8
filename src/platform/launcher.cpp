#include "platform/launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace qvn::platform {

namespace {
Launcher* g_launcher = nullptr;

bool startXdgOpen(const QString& argument) {
    const QString program = findProgram(QStringLiteral("xdg-open"));
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, {argument});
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
