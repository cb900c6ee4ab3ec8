#include "services/file_assoc.h"

#include "platform/file_types.h"
#include "services/user_io.h"

#include <QFileInfo>

namespace qvn {

namespace {
bool refuseDot(const QString& extension) {
    if (!extension.contains(u'.')) return false;
    userIo().message(Extension_Dot_Message, QString(), MsgIcon::None);
    return true;
}

// The same file whatever path led to it (links, "..", a second slash).
QString samePathKey(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}
} // namespace

void Create_File_Assoc(const QString& extension, const QString& commandPath) {
    if (refuseDot(extension)) return;
    // Failures are not reported: the box shows the real state the next time.
    platform::Associate_Extension(extension, commandPath);
}

void Remove_File_Assoc(const QString& extension) {
    if (refuseDot(extension)) return;
    platform::Dissociate_Extension(extension);
}

QString Get_File_Assoc(const QString& extensionWithDot, int kind) {
    if (kind != ASSOCSTR_EXECUTABLE || !extensionWithDot.startsWith(u'.')) return QString();
    return platform::Default_Program(extensionWithDot.mid(1));
}

bool Is_Associated_With(const QString& extensionWithDot, const QString& program) {
    const QString opener = Get_File_Assoc(extensionWithDot);
    return !opener.isEmpty() && !program.isEmpty() && samePathKey(opener) == samePathKey(program);
}

} // namespace qvn
