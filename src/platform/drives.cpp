#include "platform/drives.h"

#include <QDir>
#include <QStorageInfo>

namespace qvn::platform {

namespace {
QString withSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}
} // namespace

QStringList mountedRoots() {
    QStringList roots;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid()) continue;
        const QString root = withSlash(v.rootPath());
        if (!roots.contains(root)) roots.append(root);
    }
    return roots;
}

QString deviceNameFor(const QString& device, const QString& fileSystemType) {
    if (device.startsWith(QLatin1String("/dev/"))) {
        const QString base = device.mid(5);
        if (base.startsWith(QLatin1String("sr")) || base.startsWith(QLatin1String("scd")) ||
            base.startsWith(QLatin1String("cdrom")))
            return QStringLiteral("\\Device\\CdRom-") + base;
        if (base.startsWith(QLatin1String("fd"))) return QStringLiteral("\\Device\\Floppy-") + base;
        if (base.startsWith(QLatin1String("loop"))) return QStringLiteral("\\Device\\Loop-") + base;
        return QStringLiteral("\\Device\\HarddiskVolume-") + base;
    }
    return QStringLiteral("\\Device\\") + fileSystemType + u'\\' + device;
}

QString deviceNameOf(const QString& root) {
    if (root.isEmpty()) return QString();
    const QString wanted = QDir::cleanPath(root);
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || QDir::cleanPath(v.rootPath()) != wanted) continue;
        return deviceNameFor(QString::fromLocal8Bit(v.device()),
                             QString::fromLocal8Bit(v.fileSystemType()));
    }
    return QString();
}

} // namespace qvn::platform
