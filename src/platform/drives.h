#pragma once

// Our stand-in for the Windows drive list and DOS device names. A "drive" is
// the root folder of a mounted volume, written with a trailing "/" (as C:\ has
// its backslash). The device name mimics the Windows form, so that code which
// looks for a connected device's disk ("\Device\HarddiskVolume...") works the
// same: a disk partition (a block device under /dev) gets a name holding
// "\Device\Harddisk", an optical drive "\Device\CdRom", a floppy
// "\Device\Floppy", a loop-mounted image "\Device\Loop" and anything else
// (network or memory file systems) "\Device\" and its file-system type.

#include <QString>
#include <QStringList>

namespace qvn::platform {

// Root folders of the mounted volumes, in the system's mount order.
QStringList mountedRoots();

// The Windows-style device name of the volume mounted exactly at root (with or
// without its trailing "/"), or the empty text when nothing is mounted there.
QString deviceNameOf(const QString& root);

// The name for a volume from its device and file-system type (exposed for tests).
QString deviceNameFor(const QString& device, const QString& fileSystemType);

} // namespace qvn::platform
