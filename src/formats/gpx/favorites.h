#pragma once

// The Favorites file of a connected Garmin device ("Garmin/GPX/Current.gpx"
// on the device's volume): found, opened as the current document, and the list
// saved beside it as "QVN.gpx".
//
// A device counts when it is mounted as a local block device (/dev/...) with a
// file system that such devices carry (FAT, exFAT, NTFS). Devices that show up
// only through MTP have no such mount and cannot be found.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace qvn {

struct Mounted_Volume {
    QString root;   // mount point
    QString device; // "/dev/sdb1"
    QString fsType; // "vfat"
};

// The candidate paths, relative to a volume's root, in the order tried.
const QStringList& Favorites_Candidates();

// Whether a mounted volume may be a device's.
bool Volume_Qualifies(const Mounted_Volume& v);

// The mounted volumes in mount order (QStorageInfo), or those of the lister
// that tests install; nullptr restores the system's list.
QList<Mounted_Volume> Mounted_Volumes();
void Set_Volume_Lister(std::function<QList<Mounted_Volume>()> lister);

// The path of the Favorites file: the first qualifying volume, in mount order,
// on which a candidate exists as an ordinary file, candidates in table order.
// "" when none.
QString Find_Favorites();

// The file that "Save to Garmin Favorites" writes for a Favorites path: "QVN.gpx"
// in its folder; "" when the path names no ".gpx" Favorites file.
QString Favorites_Save_Target(const QString& favorites);

// How the commands reach the open dispatcher and the GPX writer.
struct FavoritesIo {
    std::function<void(QString& path, int mode)> open;             // Open_POI_File
    std::function<bool(const QString& path, int exportMode)> save; // Save_GPX
};
void Set_Favorites_Io(FavoritesIo io);

// File > "Open Garmin Favorites" (Ctrl+G).
void Menu_File_Open_Favorites_Click();
// File > "Save to Garmin Favorites".
void Menu_File_Save_Favorites_Click();

} // namespace qvn
