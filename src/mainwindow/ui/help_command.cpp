#include "mainwindow/ui/help_command.h"

#include "platform/launcher.h"
#include "services/user_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qvn {

QString Help_File_Path() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(Help_File_Name);
}

void Show_Help(const QString& helpFile) {
    const QString native = QDir::toNativeSeparators(helpFile);
    if (!QFileInfo(helpFile).isFile()) {
        userIo().message(QStringLiteral("Could not find the help file ") + native +
                             QLatin1Char('.'),
                         {}, MsgIcon::Exclamation);
        return;
    }
    if (!platform::launcher().openFile(QFileInfo(helpFile).absoluteFilePath()))
        userIo().message(QStringLiteral("Could not open the help file ") + native +
                             QStringLiteral(". No viewer for .chm files is installed."),
                         {}, MsgIcon::Exclamation);
}

} // namespace qvn
