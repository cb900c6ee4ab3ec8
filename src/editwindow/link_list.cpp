// The edit window's link list.

#include "editwindow/link_list.h"

#include "platform/file_names.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace qvn {

namespace {

bool endsWithSeparator(const QString& s) {
    return s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('\\'));
}

void chooseOrAppend(Link_List& l, const QString& t) {
    const int i = int(l.entries.indexOf(t));
    if (i >= 0) {
        l.select(i);
    } else {
        l.entries.append(t);
        l.select(int(l.entries.size()) - 1);
    }
}

// A file or folder named by a link; relative links are taken from the folder
// of the POI's source file, never from the program's working folder.
QFileInfo linkedPath(const QString& path, const QString& sourceFile) {
    QString local = path;
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(local)) return QFileInfo(local);
    if (sourceFile.isEmpty() || !QFileInfo::exists(sourceFile)) return QFileInfo();
    // From the folder the source file's name leads to: a ".." in it is left
    // for the system to follow.
    return QFileInfo(platform::Folder_Of_Name(platform::Absolute_File_Name(sourceFile)) +
                     QLatin1Char('/') + local);
}

// A link to an existing file or folder; exists tells whether it named one.
Link_Open openPath(const QString& path, const QString& sourceFile, bool* exists = nullptr) {
    const QFileInfo fi = linkedPath(path, sourceFile);
    const bool found = !fi.filePath().isEmpty() && fi.exists();
    if (exists) *exists = found;
    if (!found) return {};
    const QString absolute = platform::Absolute_File_Name(fi.filePath());
    if (fi.isDir()) return {Link_Open::File, absolute};
    // The desktop would run a program or a launcher file instead of showing it.
    if (fi.isExecutable() ||
        fi.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return {};
    return {Link_Open::File, absolute};
}

} // namespace

void Link_Commit(Link_List& l) {
    if (l.selected >= 0 && l.selected < l.entries.size() && l.entries.at(l.selected) == l.text)
        return;
    l.selected = -1;
    QString t = l.text;
    if (!t.isEmpty() && endsWithSeparator(t)) t.chop(1);
    l.text = t;
    if (t.isEmpty()) {
        if (!l.entries.isEmpty()) l.select(0);
        return;
    }
    chooseOrAppend(l, t);
}

void Link_Add_Picked(Link_List& l, QString path) {
    if (path.isEmpty()) return;
    if (endsWithSeparator(path)) path.chop(1);
    if (path.isEmpty()) return;
    chooseOrAppend(l, path);
}

bool Link_Up(Link_List& l) {
    const int s = l.selected;
    if (s < 1 || s >= l.entries.size()) return false;
    l.entries.swapItemsAt(s, s - 1);
    l.select(s - 1);
    return true;
}

bool Link_Down(Link_List& l) {
    const int s = l.selected;
    if (s < 0 || s >= l.entries.size() - 1) return false;
    l.entries.swapItemsAt(s, s + 1);
    l.select(s + 1);
    return true;
}

bool Link_Delete(Link_List& l) {
    int j = l.selected;
    if (l.entries.isEmpty() || j < 0 || j >= l.entries.size()) return false;
    l.entries.removeAt(j);
    if (j > l.entries.size() - 1) j = int(l.entries.size()) - 1;
    l.text.clear();
    l.select(j);
    return true;
}

Link_Buttons Link_Button_States(const Link_List& l) {
    const int n = int(l.entries.size());
    const int s = l.selected;
    // Down needs a chosen entry with one below it.
    return {s > 0, s >= 0 && s < n - 1, n >= 1 && s >= 0};
}

Link_Open Link_Open_Target(const QString& text, const QString& sourceFile) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};

    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    const QRegularExpressionMatch m = scheme.match(t);
    if (m.hasMatch()) {
        const QString s = m.captured(1).toLower();
        if (s == QLatin1String("http") || s == QLatin1String("https") ||
            s == QLatin1String("ftp") || s == QLatin1String("mailto")) {
            const QUrl url(t);
            if (url.isValid()) return {Link_Open::Url, t};
            return {};
        }
        if (s == QLatin1String("file")) return openPath(QUrl(t).toLocalFile(), sourceFile);
        return {}; // any other scheme could start a program
    }

    bool exists = false;
    const Link_Open local = openPath(t, sourceFile, &exists);
    if (exists) return local; // a program stays refused, whatever else it looks like

    static const QRegularExpression mail(QStringLiteral("^[^\\s@/\\\\]+@[^\\s@/\\\\]+$"));
    if (mail.match(t).hasMatch()) return {Link_Open::Url, QStringLiteral("mailto:") + t};
    static const QRegularExpression host(
        QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+(:[0-9]+)?(/\\S*)?$"));
    if (host.match(t).hasMatch()) return {Link_Open::Url, QStringLiteral("http://") + t};
    return {};
}

} // namespace qvn
