#include "platform/work_folder.h"

#include "platform/temp_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn::platform {

namespace {

void say(QString* why, const QString& text) {
    if (why) *why = text;
}

// The folder is acceptable when it is a real folder of ours that nobody else
// can enter. Checked on an open descriptor, so what we check is what we got.
bool isPrivateFolder(const QByteArray& path, QString* why) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        say(why, errno == ELOOP || errno == ENOTDIR
                     ? QStringLiteral("not a folder or a symbolic link")
                     : QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!statted || !S_ISDIR(st.st_mode)) {
        say(why, QStringLiteral("not a folder"));
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        say(why, QStringLiteral("owned by another user"));
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        say(why, QStringLiteral("open to other users"));
        return false;
    }
    return true;
}

QString withSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The names createTempFile gives: up to three characters, one to four
// hexadecimal digits and an extension. The fixed work files ("QVN.tmp",
// "QVN_all_pois.html") have no digits there and are never taken.
bool isWorkTempName(QByteArrayView name) {
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 2 || dot == name.size() - 1) return false;
    qsizetype digits = 0;
    while (digits < 4 && digits < dot - 1 && isHexDigit(name[dot - 1 - digits])) ++digits;
    const qsizetype stem = dot - digits;
    return digits > 0 && stem >= 1 && stem <= 3 && !name.first(stem).contains('.');
}

// Work files left by runs killed outright go when a run first finds the
// folder; a folder shared by runs going at once keeps theirs.
QString swept(const QString& folder) {
    sweepAbandonedTemps(folder, isWorkTempName);
    return folder;
}

} // namespace

QString ensurePrivateFolder(const QString& path, QString* why) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        say(why, QStringLiteral("not an absolute path"));
        return QString();
    }
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        say(why, QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    if (!isPrivateFolder(native, why)) return QString();
    return QDir::cleanPath(path);
}

bool canWriteIn(const QString& folder) {
    if (folder.isEmpty()) return false;
    const QByteArray native = QFile::encodeName(folder);
    return ::access(native.constData(), W_OK | X_OK) == 0;
}

QString userDataFolder() {
    QString base = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    QDir().mkpath(base);
    return ensurePrivateFolder(base + QStringLiteral("/Quorvin"));
}

QString privateWorkFolder() {
    // $XDG_RUNTIME_DIR is the user's own by definition, but only trust it
    // when it really is a private folder of the user.
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) &&
        isPrivateFolder(QFile::encodeName(runtime), nullptr)) {
        const QString p = ensurePrivateFolder(runtime + QStringLiteral("/quorvin"));
        if (!p.isEmpty()) return swept(withSlash(p));
    }
    const QString temp = QDir::tempPath();
    const QString p =
        ensurePrivateFolder(temp + QStringLiteral("/quorvin-%1").arg(qulonglong(::geteuid())));
    if (!p.isEmpty()) return swept(withSlash(p));

    // Someone else holds that name: make a fresh one (mkdtemp creates it with
    // mode 0700 under a name nobody could have planted), once per run.
    static QString fresh;
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    if (fresh.isEmpty() || !isPrivateFolder(QFile::encodeName(fresh), nullptr)) {
        QByteArray tmpl = QFile::encodeName(temp) + "/quorvin-" +
                          QByteArray::number(qulonglong(::geteuid())) + "-XXXXXX";
        if (char* made = ::mkdtemp(tmpl.data()))
            fresh = QFile::decodeName(made);
        else
            fresh.clear();
    }
    return fresh.isEmpty() ? QString() : withSlash(fresh);
}

QString createTempFile(const QString& folder, const QString& prefix, const QString& extension) {
    if (folder.isEmpty()) return QString();
    const QString dir = withSlash(folder);
    const QString stem = prefix.left(3);
    // Windows starts from the clock and counts up to the first free name.
    const unsigned start = unsigned(QDateTime::currentMSecsSinceEpoch()) & 0xFFFF;
    for (unsigned k = 0; k < 0x10000; ++k) {
        const unsigned number = ((start + k) & 0xFFFF) == 0 ? 1 : ((start + k) & 0xFFFF);
        const QString path = dir + stem + QString::number(number, 16).toUpper() + extension;
        const int fd = createOwnTemp(QFile::encodeName(path), 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return QString();
    }
    return QString();
}

void removeTempFile(const QString& path) {
    if (!path.isEmpty()) removeOwnTemp(QFile::encodeName(path));
}

} // namespace qvn::platform
