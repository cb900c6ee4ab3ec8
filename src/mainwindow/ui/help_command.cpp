#include "mainwindow/ui/help_command.h"

#include "services/user_io.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace qvn {

namespace {
std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> f;
    return f;
}
} // namespace

QString Help_File_Path() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(Help_File_Name);
}

void Set_Help_Opener(std::function<bool(const QUrl&)> f) {
    opener() = std::move(f);
}

void Show_Help(const QString& helpFile) {
    const QString native = QDir::toNativeSeparators(helpFile);
    if (!QFileInfo(helpFile).isFile()) {
        userIo().message(QStringLiteral("Could not find the help file ") + native +
                             QLatin1Char('.'),
                         {}, MsgIcon::Exclamation);
        return;
    }
    const QUrl url = QUrl::fromLocalFile(QFileInfo(helpFile).absoluteFilePath());
    const bool ok = opener() ? opener()(url) : QDesktopServices::openUrl(url);
    if (!ok)
        userIo().message(QStringLiteral("Could not open the help file ") + native +
                             QStringLiteral(". No viewer for .chm files is installed."),
                         {}, MsgIcon::Exclamation);
}

} // namespace qvn
