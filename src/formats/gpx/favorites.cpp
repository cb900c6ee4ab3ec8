#include "formats/gpx/favorites.h"

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "services/settings.h"
#include "services/user_io.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace qvn {

namespace {

std::function<QList<Mounted_Volume>()>& lister() {
    static std::function<QList<Mounted_Volume>()> f;
    return f;
}

FavoritesIo& favoritesIo() {
    static FavoritesIo io;
    return io;
}

// What is really looked for: the candidates on a mounted volume of the
// device (Volume_Qualifies), not a Windows drive letter.
const QString kAssumption = QStringLiteral(
    " Be sure to connect your GPS first and to mount its storage. This program looks for "
    "the Favorites in Garmin/GPX/Current.gpx or GPX/Current.gpx on the mounted storage of the "
    "device (a FAT, exFAT or NTFS volume). If not, it will not work. Report any problem in the "
    "forums.");

} // namespace

const QStringList& Favorites_Candidates() {
    static const QStringList c{
        QStringLiteral("Garmin/GPX/Current.gpx"),
        QStringLiteral("Garmin/GPX/current.gpx"),
        QStringLiteral("GARMIN/GPX/Current.gpx"),
        QStringLiteral("GARMIN/GPX/current.gpx"),
        QStringLiteral("GPX/Current.gpx"),
        QStringLiteral("GPX/current.gpx"),
        QStringLiteral("GPX/Current"),
        QStringLiteral("GPX/current"),
    };
    return c;
}

bool Volume_Qualifies(const Mounted_Volume& v) {
    static const QStringList fileSystems{
        QStringLiteral("vfat"),    QStringLiteral("msdos"), QStringLiteral("fat"),
        QStringLiteral("exfat"),   QStringLiteral("ntfs"),  QStringLiteral("ntfs3"),
        QStringLiteral("fuseblk"),
    };
    return v.device.startsWith(QLatin1String("/dev/")) &&
           fileSystems.contains(v.fsType, Qt::CaseInsensitive);
}

QList<Mounted_Volume> Mounted_Volumes() {
    if (lister()) return lister()();
    QList<Mounted_Volume> out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        if (!s.isValid()) continue;
        out.append({s.rootPath(), QString::fromLocal8Bit(s.device()),
                    QString::fromLatin1(s.fileSystemType())});
    }
    return out;
}

void Set_Volume_Lister(std::function<QList<Mounted_Volume>()> f) {
    lister() = std::move(f);
}

QString Find_Favorites() {
    for (const Mounted_Volume& v : Mounted_Volumes()) {
        if (!Volume_Qualifies(v)) continue;
        const QDir root(v.root);
        for (const QString& candidate : Favorites_Candidates()) {
            const QString path = root.filePath(candidate);
            // Folders do not count; a volume that cannot be read gives no hit.
            if (QFileInfo(path).isFile()) return path;
        }
    }
    return {};
}

QString Favorites_Save_Target(const QString& favorites) {
    const QFileInfo fi(favorites);
    const QString name = fi.fileName();
    if (name != QLatin1String("Current.gpx") && name != QLatin1String("current.gpx")) return {};
    return fi.dir().filePath(QStringLiteral("QVN.gpx"));
}

void Set_Favorites_Io(FavoritesIo io) {
    favoritesIo() = std::move(io);
}

void Menu_File_Open_Favorites_Click() {
    QString path = Find_Favorites();
    if (path.isEmpty()) {
        userIo().message(QStringLiteral("Sorry. I could not find your Favorites.") + kAssumption,
                         {}, MsgIcon::None);
        return;
    }
    // Opened like a file chosen with File > Open; no question about unsaved changes.
    if (favoritesIo().open) favoritesIo().open(path, 0);
}

void Menu_File_Save_Favorites_Click() {
    const QString target = Favorites_Save_Target(Find_Favorites());
    if (target.isEmpty()) {
        userIo().message(QStringLiteral("Sorry. I could not find your Favorites folder.") +
                             kAssumption,
                         {}, MsgIcon::None);
        return;
    }
    // The copy on the device is always UTF-8; the setting itself stays as it is.
    const QString savedEncoding = Text_Encoding;
    Text_Encoding = QStringLiteral("UTF-8");
    bool ok = false;
    try {
        ok = favoritesIo().save && favoritesIo().save(target, 0);
    } catch (...) {
        Text_Encoding = savedEncoding;
        throw;
    }
    Text_Encoding = savedEncoding;
    // A failed write has shown the writer's message; the list keeps its unsaved
    // state and no success is claimed.
    if (!ok) return;
    Modified_Flag = 0;
    userIo().message(QLatin1Char(' ') + Poi_Count_Text(POI_Count()) +
                         QStringLiteral(" saved to your Favorites!"),
                     {}, MsgIcon::None);
}

} // namespace qvn
