#include "platform/file_names.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

namespace qvn::platform {

namespace {

constexpr char16_t kKeptByte = 0xDC00; // + the byte, 0x80..0xFF

bool isKeptByte(QChar c) {
    return c.unicode() >= kKeptByte + 0x80 && c.unicode() <= kKeptByte + 0xFF;
}

// The length of the UTF-8 sequence that lead starts; 0 for a byte that starts
// none.
int sequenceLength(uchar lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

QString refusalText(const QString& shown) {
    return QStringLiteral("The file name ") + shown +
           QStringLiteral(" is not valid UTF-8: the program would take it for another file, so "
                          "it is neither read nor written. Use a name in UTF-8.");
}

// The entry of folder (bytes) that is not named exactly but is shown as name;
// empty when there is none or the folder cannot be listed.
QByteArray otherEntryShownAs(const QByteArray& folder, const QString& name) {
    const QByteArray exact = QFile::encodeName(name);
    DIR* dir = opendir(folder.constData());
    if (!dir) return {};
    QByteArray found;
    while (const dirent* e = readdir(dir)) {
        const QByteArray entry(e->d_name);
        if (entry != exact && Decoded_File_Name(entry) == name) {
            found = entry;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

QString Decoded_File_Name(const QByteArray& bytes) {
    // The usual decoding drops a leading U+FEFF, and the name would then lead
    // to another file.
    QStringDecoder decode(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                    QStringConverter::Flag::Stateless);
    return decode(bytes);
}

bool File_Name_Survives(const QByteArray& bytes) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                    QStringConverter::Flag::Stateless);
    const QString text = decode(bytes);
    return !decode.hasError() && QFile::encodeName(text) == bytes;
}

QString File_Name_From_Bytes(const QByteArray& bytes) {
    if (File_Name_Survives(bytes)) return Decoded_File_Name(bytes);
    QString name;
    for (qsizetype at = 0; at < bytes.size();) {
        const int n = sequenceLength(uchar(bytes.at(at)));
        if (n > 0 && at + n <= bytes.size()) {
            // Each sequence is held to the same test as the whole name, so
            // overlong forms and encoded surrogates are kept as bytes too.
            const QByteArray sequence = bytes.mid(at, n);
            if (File_Name_Survives(sequence)) {
                name += Decoded_File_Name(sequence);
                at += n;
                continue;
            }
        }
        name += QChar(char16_t(kKeptByte + uchar(bytes.at(at))));
        ++at;
    }
    return name;
}

QString File_Name_From_Url(const QUrl& url) {
    return File_Name_From_Bytes(
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString Current_Folder_Name() {
    QByteArray path(4096, '\0');
    while (!::getcwd(path.data(), size_t(path.size()))) {
        if (errno != ERANGE) return QDir::currentPath();
        path.resize(path.size() * 2);
    }
    return File_Name_From_Bytes(QByteArray(path.constData()));
}

QString Absolute_File_Name(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return name;
    const QString folder = Current_Folder_Name();
    const QString absolute =
        folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
    // PATH_MAX counts the closing NUL.
    if (QFile::encodeName(absolute).size() >= PATH_MAX && QFile::encodeName(name).size() < PATH_MAX)
        return name;
    return absolute;
}

QString Folder_Of_Name(const QString& name) {
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : name.left(slash);
}

QString Real_Folder_Of(const QString& name) {
    if (name.isEmpty()) return {};
    char* real = ::realpath(QFile::encodeName(Folder_Of_Name(name)).constData(), nullptr);
    if (!real) return {};
    const QString text = File_Name_From_Bytes(QByteArray(real));
    std::free(real);
    return text;
}

QString Real_File_Name(const QString& name) {
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    // A name that ends in a folder's own entry is that folder.
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..")) return {};
    const QString folder = Real_Folder_Of(name);
    if (folder.isEmpty()) return {};
    const QString real =
        folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + last;
    return QFile::encodeName(real).size() < PATH_MAX ? real : QString();
}

QString Shown_File_Name(const QString& name) {
    QString shown;
    for (QChar c : name) {
        if (isKeptByte(c))
            shown += QStringLiteral("\\x") + QString::number(c.unicode() - kKeptByte, 16).toUpper();
        else
            shown += c;
    }
    return shown;
}

QString Undecodable_Name_Text(const QString& name) {
    // No decoded name holds a lone surrogate; a kept byte is one.
    if (name.isValidUtf16()) return {};
    return refusalText(Shown_File_Name(name));
}

QString Unsure_Name_Text(const QString& path) {
    const QString undecodable = Undecodable_Name_Text(path);
    if (!undecodable.isEmpty()) return undecodable;
    const QChar replaced(QChar::ReplacementCharacter);
    if (!path.contains(replaced)) return {};
    // Each folder is listed where the system finds it, through its links and "..".
    const QString absolute = Absolute_File_Name(path);
    QByteArray folder(absolute.startsWith(QLatin1Char('/')) ? "/" : ".");
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part.contains(replaced)) {
            const QByteArray other = otherEntryShownAs(folder, part);
            if (!other.isEmpty())
                return refusalText(Shown_File_Name(
                    File_Name_From_Bytes(folder + (folder.endsWith('/') ? "" : "/") + other)));
        }
        if (!folder.endsWith('/')) folder += '/';
        folder += QFile::encodeName(part);
    }
    return {};
}

} // namespace qvn::platform
