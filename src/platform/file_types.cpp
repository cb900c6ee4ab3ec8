#include "platform/file_types.h"

#include "platform/launcher.h"
#include "platform/save_commit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace qvn::platform {

namespace {

const QString kDesktopGroup = QStringLiteral("[Desktop Entry]");
const QString kDefaultsGroup = QStringLiteral("[Default Applications]");
const QString kCacheGroup = QStringLiteral("[MIME Cache]");
const QString kMimeList = QStringLiteral("mimeapps.list");

// The absolute entries of a colon-separated list, or the fallback's.
QStringList absoluteList(const char* variable, const QString& fallback) {
    QStringList out;
    for (const QString& d :
         QString::fromLocal8Bit(qgetenv(variable)).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d)) out << QDir::cleanPath(d);
    if (out.isEmpty())
        for (const QString& d : fallback.split(u':', Qt::SkipEmptyParts)) out << QDir::cleanPath(d);
    return out;
}

QString absoluteOr(const char* variable, const QString& fallback) {
    const QString v = QString::fromLocal8Bit(qgetenv(variable));
    return QDir::isAbsolutePath(v) ? QDir::cleanPath(v) : QDir::cleanPath(fallback);
}

QString applicationsOf(const QString& dataDir) {
    return dataDir + QStringLiteral("/applications");
}

QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n');
}

// Writes text when it differs from what the file holds; true when the file
// holds text afterwards.
bool writeIfChanged(const QString& path, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes) return true;
    current.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    Output_File f(path);
    if (!f.open()) return false;
    if (f.write(bytes) != bytes.size()) return false;
    return commitSaveFile(f);
}

// The value of key in group, from the lines of a desktop-entry style file;
// null when the key is not there.
QString groupValue(const QStringList& lines, const QString& group, const QString& key) {
    bool inGroup = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == group;
            continue;
        }
        if (!inGroup || line.startsWith(u'#')) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == key) return line.mid(eq + 1).trimmed();
    }
    return QString();
}

QStringList listValue(const QString& value) {
    return value.split(u';', Qt::SkipEmptyParts);
}

// The general escapes of string values (\s \n \t \r \\), undone.
QString unescapeString(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        if (n == u's')
            out += u' ';
        else if (n == u'n')
            out += u'\n';
        else if (n == u't')
            out += u'\t';
        else if (n == u'r')
            out += u'\r';
        else if (n == u'\\')
            out += u'\\';
        else {
            out += c;
            out += n;
        }
    }
    return out;
}

// The file of a desktop file id in the applications folders, by the Desktop Entry
// rule that "a-b.desktop" may also live at "a/b.desktop".
QString findInFolder(const QString& folder, const QString& id) {
    if (id.isEmpty() || id.contains(u'/')) return QString();
    const QString direct = folder + u'/' + id;
    if (QFileInfo(direct).isFile()) return direct;
    for (qsizetype dash = id.indexOf(u'-'); dash > 0; dash = id.indexOf(u'-', dash + 1)) {
        const QString sub = folder + u'/' + id.left(dash);
        if (QFileInfo(sub).isDir()) {
            const QString found = findInFolder(sub, id.mid(dash + 1));
            if (!found.isEmpty()) return found;
        }
    }
    return QString();
}

QString desktopFilePath(const QString& id, const Xdg_Folders& dirs) {
    QStringList data{dirs.dataHome};
    data << dirs.dataDirs;
    for (const QString& d : data) {
        const QString found = findInFolder(applicationsOf(d), id);
        if (!found.isEmpty()) return found;
    }
    return QString();
}

// The program a desktop file starts, as an absolute path; empty when the file
// is hidden, has no Exec or names a program that is not there.
QString programOfDesktopFile(const QString& path) {
    const QStringList lines = readLines(path);
    if (groupValue(lines, kDesktopGroup, QStringLiteral("Hidden")) == QLatin1String("true"))
        return QString();
    const QStringList args =
        Desktop_Exec_Split(groupValue(lines, kDesktopGroup, QStringLiteral("Exec")));
    if (args.isEmpty()) return QString();
    const QString program = args.first();
    if (!program.contains(u'/')) return findProgram(program);
    // An opener whose program is gone counts as not installed, as the desktop sees it.
    const QFileInfo fi(program);
    return fi.isAbsolute() && fi.isFile() && fi.isExecutable() ? QDir::cleanPath(program)
                                                               : QString();
}

QString programOfId(const QString& id, const Xdg_Folders& dirs) {
    const QString file = desktopFilePath(id, dirs);
    return file.isEmpty() ? QString() : programOfDesktopFile(file);
}

// Runs one of the cache tools on folder; a missing tool or a failure changes
// nothing for the caller.
void runCacheTool(const char* tool, const QString& folder) {
    const QString program = findProgram(QString::fromLatin1(tool));
    if (program.isEmpty()) return;
    QProcess p;
    p.setProgram(program);
    p.setArguments({folder});
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(5000)) return;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

QString mimePackageText() {
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    for (const Associated_Type& t : Associated_Types()) {
        if (t.description.isEmpty()) continue;
        xml += QStringLiteral("  <mime-type type=\"%1\">\n"
                              "    <comment>%2</comment>\n"
                              "    <glob pattern=\"*.%3\"/>\n"
                              "  </mime-type>\n")
                   .arg(t.mimeType, t.description.toHtmlEscaped(), t.extension);
    }
    xml += QStringLiteral("</mime-info>\n");
    return xml;
}

QString desktopFileText(const QString& program, const QStringList& mimeTypes) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quorvin\n"
                          "GenericName=POI Editor\n"
                          "Comment=Edit and convert GPS points of interest\n"
                          "Exec=%1 %f\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=%2;\n")
        .arg(Desktop_Exec_Argument(program), mimeTypes.join(u';'));
}

QString ownDesktopFile(const Xdg_Folders& dirs) {
    return applicationsOf(dirs.dataHome) + u'/' + Desktop_File_Id;
}

// The types our desktop file lists now, in the order of Associated_Types().
QStringList listedTypes(const Xdg_Folders& dirs) {
    const QStringList listed = listValue(
        groupValue(readLines(ownDesktopFile(dirs)), kDesktopGroup, QStringLiteral("MimeType")));
    QStringList out;
    for (const Associated_Type& t : Associated_Types())
        if (listed.contains(t.mimeType)) out << t.mimeType;
    return out;
}

// Puts our desktop file first in (or takes it out of) the default list of
// mimeType in the user's mimeapps.list; every other line stays as it was.
bool setUserDefault(const Xdg_Folders& dirs, const QString& mimeType, bool ours) {
    const QString path = dirs.configHome + u'/' + kMimeList;
    QStringList lines = readLines(path);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    qsizetype groupAt = -1, keyAt = -1, groupEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(u'[')) {
            if (groupAt >= 0 && groupEnd == lines.size()) groupEnd = i;
            if (line == kDefaultsGroup && groupAt < 0) groupAt = i;
            continue;
        }
        if (groupAt < 0 || groupEnd != lines.size() || keyAt >= 0) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == mimeType) keyAt = i;
    }
    QStringList apps;
    if (keyAt >= 0) {
        const QString line = lines.at(keyAt);
        apps = listValue(line.mid(line.indexOf(u'=') + 1).trimmed());
    }
    apps.removeAll(Desktop_File_Id);
    if (ours) apps.prepend(Desktop_File_Id);
    const QString entry = mimeType + u'=' + apps.join(u';') + u';';
    if (keyAt >= 0) {
        if (apps.isEmpty())
            lines.removeAt(keyAt);
        else
            lines[keyAt] = entry;
    } else if (ours) {
        if (groupAt < 0) {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
            lines << kDefaultsGroup << entry;
        } else {
            // After the group's last entry, before the blank lines that part it from the next.
            qsizetype at = groupEnd;
            while (at > groupAt + 1 && lines.at(at - 1).trimmed().isEmpty()) --at;
            lines.insert(at, entry);
        }
    } else {
        return true; // nothing of ours to take out
    }
    return writeIfChanged(path, lines.join(u'\n') + u'\n');
}

void rebuildCaches(const Xdg_Folders& dirs, bool mime) {
    if (mime) runCacheTool("update-mime-database", dirs.dataHome + QStringLiteral("/mime"));
    runCacheTool("update-desktop-database", applicationsOf(dirs.dataHome));
}

} // namespace

Xdg_Folders Xdg_Folders::fromEnvironment() {
    Xdg_Folders f;
    const QString home = QDir::homePath();
    f.dataHome = absoluteOr("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    f.configHome = absoluteOr("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    f.dataDirs = absoluteList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    f.configDirs = absoluteList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    for (const QString& d :
         QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts))
        f.currentDesktops << d.toLower();
    return f;
}

const std::vector<Associated_Type>& Associated_Types() {
    // GPX is in the shared database already; the two device formats are not.
    static const std::vector<Associated_Type> types = {
        {QStringLiteral("gpx"), QStringLiteral("application/gpx+xml"), QString()},
        {QStringLiteral("ov2"), QStringLiteral("application/x-ov2"), QStringLiteral("OV2 File")},
        {QStringLiteral("mgln"), QStringLiteral("application/x-mgln"), QStringLiteral("MGLN File")},
    };
    return types;
}

const Associated_Type* Find_Associated_Type(const QString& extension) {
    for (const Associated_Type& t : Associated_Types())
        if (t.extension.compare(extension, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

QString Desktop_Exec_Argument(const QString& argument) {
    // Quoting rules: inside double quotes, " ` $ and \ take a backslash.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // A literal percent sign is written twice, so it never reads as a field code.
    quoted.replace(u'%', QStringLiteral("%%"));
    // The general string escapes apply on top of the quoting.
    QString out;
    for (const QChar c : quoted) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QStringList Desktop_Exec_Split(const QString& execValue) {
    const QString value = unescapeString(execValue);
    QStringList args;
    QString current;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (quoted) {
            if (c == u'\\' && i + 1 < value.size()) {
                current += value.at(++i);
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArg) args << current;
            current.clear();
            inArg = false;
            continue;
        }
        inArg = true;
        if (c == u'"')
            quoted = true;
        else
            current += c;
    }
    if (inArg) args << current;
    for (QString& a : args) a.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

bool Associate_Extension(const QString& extension, const QString& program,
                         const Xdg_Folders& dirs) {
    const Associated_Type* type = Find_Associated_Type(extension);
    if (!type || program.isEmpty()) return false;
    bool ok = true;
    bool newTypes = false;
    if (!type->description.isEmpty()) {
        const QString package = dirs.dataHome + QStringLiteral("/mime/packages/quorvin.xml");
        const QString text = mimePackageText();
        // The MIME cache is rebuilt only when the definitions are new to it.
        newTypes = readLines(package).join(u'\n') != text ||
                   !QFileInfo::exists(dirs.dataHome + QStringLiteral("/mime/mime.cache"));
        ok = writeIfChanged(package, text) && ok;
    }
    QStringList types = listedTypes(dirs);
    if (!types.contains(type->mimeType)) types << type->mimeType;
    QStringList ordered;
    for (const Associated_Type& t : Associated_Types())
        if (types.contains(t.mimeType)) ordered << t.mimeType;
    ok = writeIfChanged(ownDesktopFile(dirs), desktopFileText(program, ordered)) && ok;
    ok = setUserDefault(dirs, type->mimeType, true) && ok;
    rebuildCaches(dirs, newTypes);
    return ok;
}

bool Dissociate_Extension(const QString& extension, const Xdg_Folders& dirs) {
    const Associated_Type* type = Find_Associated_Type(extension);
    if (!type) return false;
    bool ok = setUserDefault(dirs, type->mimeType, false);
    const QString file = ownDesktopFile(dirs);
    if (QFileInfo::exists(file)) {
        QStringList types = listedTypes(dirs);
        types.removeAll(type->mimeType);
        if (types.isEmpty()) {
            ok = QFile::remove(file) && ok;
        } else {
            const QStringList args = Desktop_Exec_Split(
                groupValue(readLines(file), kDesktopGroup, QStringLiteral("Exec")));
            const QString program = args.isEmpty() ? QString() : args.first();
            ok = writeIfChanged(file, desktopFileText(program, types)) && ok;
        }
    }
    rebuildCaches(dirs, false);
    return ok;
}

QString Default_Program(const QString& extension, const Xdg_Folders& dirs) {
    const Associated_Type* type = Find_Associated_Type(extension);
    if (!type) return QString();
    const QString& mime = type->mimeType;

    // 1. The defaults, in the order of precedence of their files; the first
    //    installed entry of a list wins.
    QStringList listFolders{dirs.configHome};
    listFolders << dirs.configDirs << applicationsOf(dirs.dataHome);
    for (const QString& d : dirs.dataDirs) listFolders << applicationsOf(d);
    QStringList prefixes;
    for (const QString& desktop : dirs.currentDesktops) prefixes << desktop + u'-';
    prefixes << QString();
    for (const QString& folder : listFolders) {
        for (const QString& prefix : prefixes) {
            const QStringList lines = readLines(folder + u'/' + prefix + kMimeList);
            for (const QString& id : listValue(groupValue(lines, kDefaultsGroup, mime))) {
                const QString program = programOfId(id, dirs);
                if (!program.isEmpty()) return program;
            }
        }
    }

    // 2. The desktop caches, user's first.
    QStringList data{dirs.dataHome};
    data << dirs.dataDirs;
    for (const QString& d : data) {
        const QStringList ids = listValue(groupValue(
            readLines(applicationsOf(d) + QStringLiteral("/mimeinfo.cache")), kCacheGroup, mime));
        for (const QString& id : ids) {
            const QString program = programOfId(id, dirs);
            if (!program.isEmpty()) return program;
        }
    }

    // 3. Any desktop file that lists the type.
    for (const QString& d : data) {
        QDir apps(applicationsOf(d));
        for (const QString& name :
             apps.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const QString path = apps.filePath(name);
            const QStringList lines = readLines(path);
            if (!listValue(groupValue(lines, kDesktopGroup, QStringLiteral("MimeType")))
                     .contains(mime))
                continue;
            const QString program = programOfDesktopFile(path);
            if (!program.isEmpty()) return program;
        }
    }
    return QString();
}

} // namespace qvn::platform
