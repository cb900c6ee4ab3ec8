#include "services/system_utils.h"

#include "platform/drives.h"
#include "platform/file_names.h"
#include "platform/launcher.h"
#include "platform/save_commit.h"
#include "platform/work_folder.h"
#include "services/user_io.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace qvn {

namespace {

// sox normally takes a fraction of a second for an alert sound.
constexpr int kSoxTimeoutMs = 60000;

QString soxProgram() {
    return platform::findProgram(QStringLiteral("sox"));
}

// Case-insensitive name order; names equal but for case in a fixed order.
bool nameLess(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

QStringList sortedEntries(const QDir& dir, const QStringList& nameFilters, QDir::Filters which) {
    QDir d(dir);
    d.setNameFilters(nameFilters);
    d.setFilter(which);
    d.setSorting(QDir::Unsorted);
    QStringList names = d.entryList();
    std::sort(names.begin(), names.end(), nameLess);
    return names;
}

} // namespace

QString Temp_Folder() {
    return platform::privateWorkFolder();
}

bool Set_Work_File() {
    const QString folder = Temp_Folder();
    if (folder.isEmpty()) {
        Work_File.clear();
        return false;
    }
    Work_File = folder + QStringLiteral("QVN.tmp");
    return true;
}

bool Write_File_Whole(const QString& path, const QByteArray& bytes, bool ownerOnly, QString* why) {
    if (path.isEmpty()) return false;
    QDir().mkpath(platform::Folder_Of_Name(path));
    platform::Output_File f(path);
    if (!f.open()) {
        if (why) *why = platform::saveFailure();
        return false;
    }
    // The rights are set on the unnamed new file before anything is written
    // into it, so the secret is never readable by others, not even briefly.
    if (ownerOnly && !f.direct() && ::fchmod(f.handle(), S_IRUSR | S_IWUSR) != 0) {
        if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
        f.cancelWriting();
        return false;
    }
    errno = 0;
    if (f.write(bytes) != bytes.size()) {
        // Taken before cancelWriting puts its own words there.
        if (why) *why = platform::saveFailure();
        f.cancelWriting();
        return false;
    }
    return platform::commitSaveFile(f, why);
}

QString Get_Temp_File_Name(const QString& prefix, const QString& extension) {
    return platform::createTempFile(Temp_Folder(), prefix, extension);
}

QDateTime Get_UTC_Now() {
    return QDateTime::currentDateTimeUtc();
}

QString UTC_Timestamp(const QDateTime& time) {
    const QDateTime t = time.toUTC();
    const QDate d = t.date();
    const QTime h = t.time();
    return QString::asprintf("%d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(), h.hour(),
                             h.minute(), h.second());
}

QString Get_UTC_Timestamp() {
    return UTC_Timestamp(Get_UTC_Now());
}

void Open_In_Notepad(const QString& path) {
    platform::launcher().openFile(path, [path](bool started) {
        if (!started)
            userIo().message(QStringLiteral("Could not start a program to show the file ") + path +
                                 QStringLiteral(". Please open it with a text editor."),
                             QString(), MsgIcon::None);
    });
}

std::int16_t Convert_WAV_Sox(const QString& inputPath, const QString& outputPath) {
    const QString sox = soxProgram();
    if (sox.isEmpty()) {
        userIo().message(QStringLiteral("Could not find sox to convert the wav files. "
                                        "Install sox (Debian package \"sox\") and try again."),
                         QString(), MsgIcon::None);
        return -1;
    }
    // Names that start with a folder, so no name can read as an option ("-n")
    // or a pipe ("|cmd"), and no globbing by sox of names holding "*" or "?".
    auto fromFolder = [](const QString& path) {
        const QString name = platform::Absolute_File_Name(path);
        return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("./") + name;
    };
    const QString in = fromFolder(inputPath);
    const QString out = fromFolder(outputPath);
    QProcess proc;
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    // "-e unsigned-integer" is the current spelling of the old "-u" (unsigned
    // samples); for WAV output sox then writes 8-bit unsigned PCM.
    proc.start(sox, {QStringLiteral("--no-glob"), in, QStringLiteral("-e"),
                     QStringLiteral("unsigned-integer"), QStringLiteral("-r"),
                     QStringLiteral("44100"), QStringLiteral("--no-glob"), out});
    if (!proc.waitForStarted(10000)) return -2;
    QElapsedTimer clock;
    clock.start();
    while (!proc.waitForFinished(100)) {
        if (proc.state() == QProcess::NotRunning) break;
        userIo().pumpEvents();
        if (clock.elapsed() > kSoxTimeoutMs) {
            proc.kill();
            proc.waitForFinished(5000);
            QFile::remove(out);
            return -2;
        }
    }
    if (proc.exitStatus() != QProcess::NormalExit) {
        QFile::remove(out);
        return -2;
    }
    return std::int16_t(proc.exitCode());
}

int Sox_Present() {
    return soxProgram().isEmpty() ? 0 : 1;
}

void Find_Files(const QString& folder, const QString& patterns, QStringList& files, int& count,
                bool recurse) {
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    const QDir dir(base);
    for (const QString& pattern : patterns.split(u';')) {
        if (pattern.isEmpty()) continue;
        for (const QString& name : sortedEntries(dir, {pattern}, QDir::Files)) {
            if (count < 0) count = 0;
            while (files.size() <= count) files.append(QString());
            files[count] = base + name;
            ++count;
        }
    }
    if (!recurse) return;
    // The folder's whole listing first, then its subfolders. Folder links are
    // not followed: one pointing upwards would never end.
    const QStringList subs =
        sortedEntries(dir, {}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& sub : subs) Find_Files(base + sub, patterns, files, count, true);
}

QStringList Get_Drives() {
    return platform::mountedRoots();
}

QString Get_Drive_Device(const QString& drive) {
    return platform::deviceNameOf(drive);
}

int List_Find_Item(const QStringList& list, const QString& text) {
    return int(list.indexOf(text));
}

} // namespace qvn
