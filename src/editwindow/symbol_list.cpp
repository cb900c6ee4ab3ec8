// The symbol choices of the edit window.

#include "editwindow/symbol_list.h"

#include "formats/binary/symbol_strip.h"
#include "services/system_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace qvn {

// The names are built into a function-local static on the first call and returned by reference, so
// every caller shares one list. The symbol box adds them in this order after its empty first
// entry, and the symbol scroll bar counts positions along that order.
const QStringList& Builtin_Symbol_Names() {
    static const QStringList names = {
        QStringLiteral("Waypoint"),
        QStringLiteral("Geocache"),
        QStringLiteral("Geocache Found"),
        QStringLiteral("Restroom"),
        QStringLiteral("Telephone"),
        QStringLiteral("Trail Head"),
        QStringLiteral("Residence"),
        QStringLiteral("Gas Station"),
        QStringLiteral("Bike Trail"),
        QStringLiteral("Car"),
        QStringLiteral("Car Repair"),
        QStringLiteral("Car Rental"),
        QStringLiteral("Fitness Center"),
        QStringLiteral("Lodging"),
        QStringLiteral("Picnic Area"),
        QStringLiteral("Bank"),
        QStringLiteral("Post Office"),
        QStringLiteral("Medical Facility"),
        QStringLiteral("Flag, Blue"),
        QStringLiteral("Flag, Green"),
        QStringLiteral("Flag, Red"),
        QStringLiteral("Shopping Center"),
        QStringLiteral("Skiing Area"),
        QStringLiteral("Bridge"),
        QStringLiteral("Amusement Park"),
        QStringLiteral("Department Store"),
        QStringLiteral("Live Theater"),
        QStringLiteral("Pin, Blue"),
        QStringLiteral("Pin, Green"),
        QStringLiteral("Pin, Red"),
        QStringLiteral("Restaurant"),
        QStringLiteral("Shower"),
        QStringLiteral("Swimming Area"),
        QStringLiteral("Bowling"),
        QStringLiteral("Ball Park"),
        QStringLiteral("Golf Course"),
        QStringLiteral("Block, Blue"),
        QStringLiteral("Block, Green"),
        QStringLiteral("Block, Red"),
        QStringLiteral("Skull and Crossbones"),
        QStringLiteral("Boat Ramp"),
        QStringLiteral("Dam"),
        QStringLiteral("Stadium"),
        QStringLiteral("Zoo"),
        QStringLiteral("Information"),
        QStringLiteral("Truck Stop"),
        QStringLiteral("Scales"),
        QStringLiteral("Toll Booth"),
        QStringLiteral("RV Park"),
        QStringLiteral("Parking Area"),
        QStringLiteral("Parachute Area"),
        QStringLiteral("Glider Area"),
        QStringLiteral("Ultralight Area"),
        QStringLiteral("Airport"),
        QStringLiteral("City (Large)"),
        QStringLiteral("City (Medium)"),
        QStringLiteral("City (Small)"),
        QStringLiteral("Crossing"),
        QStringLiteral("Building"),
        QStringLiteral("Campground"),
        QStringLiteral("Church"),
        QStringLiteral("Danger Area"),
        QStringLiteral("Bar"),
        QStringLiteral("Movie Theater"),
        QStringLiteral("Oil Field"),
        QStringLiteral("Fast Food"),
        QStringLiteral("Cemetery"),
        QStringLiteral("Mine"),
        QStringLiteral("Drinking Water"),
        QStringLiteral("Fishing Area"),
        QStringLiteral("Hunting Area"),
        QStringLiteral("Museum"),
        QStringLiteral("Tunnel"),
        QStringLiteral("Pharmacy"),
        QStringLiteral("Pizza"),
        QStringLiteral("Scenic Area"),
        QStringLiteral("School"),
        QStringLiteral("Summit"),
        QStringLiteral("Park"),
        QStringLiteral("Forest"),
        QStringLiteral("Short Tower"),
        QStringLiteral("Tall Tower"),
        QStringLiteral("Anchor"),
        QStringLiteral("Man Overboard"),
        QStringLiteral("Shipwreck"),
    };
    return names;
}

int Builtin_Symbol_Cell(const QString& entry) {
    // The set is filled once from the names list, so each later lookup is a hash test rather than
    // a scan. The test is exact and case-sensitive: "Car" gets a cell, while "car", "" and "Custom
    // 3" get -1.
    static const QSet<QString> builtin(Builtin_Symbol_Names().begin(),
                                       Builtin_Symbol_Names().end());
    // The cell is the icon of the same name in the strip, so the preview and
    // the devices' icons can never disagree.
    if (!builtin.contains(entry)) return -1;
    // Example: for "Car", the cell is whatever Map_Icon_Number("Car") returns, less one. The
    // preview in the edit window later asks Map_Icon_Colours for cell + 1, which gives that icon
    // number back.
    return Map_Icon_Number(entry) - 1;
}

QStringList Custom_Symbol_Entries(const QString& folder) {
    QStringList out;
    // An empty folder name returns the empty list without searching the disk.
    if (folder.isEmpty()) return out;
    QStringList files;
    int count = 0;
    // The pattern's "?" matches any character, not only digits, so a name such as "0a5.bmp" is
    // found too. The parse below deals with it. The file count filled in here is not used.
    Find_Files(folder, QStringLiteral("0??.bmp"), files, count, false);
    QSet<QString> seen;
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        int n = 0;
        // The code drops the four-character extension and keeps the three characters before it. It
        // reads digits until the first non-digit. Examples: "012.bmp" gives "012", which is 12, so
        // "Custom 12". "0a5.bmp" stops at 'a' after "0", so "Custom 0".
        for (QChar c : name.left(name.size() - 4).right(3)) {
            if (!c.isDigit()) break;
            n = n * 10 + c.digitValue();
        }
        const QString entry = QStringLiteral("Custom ") + QString::number(n);
        // Files that parse to the same number, such as "007.bmp" and "07x.bmp" (both 7), give one
        // entry. The first file in Find_Files order wins.
        if (seen.contains(entry)) continue;
        seen.insert(entry);
        out.append(entry);
    }
    return out;
}

QString Custom_Symbol_File(const QString& folder, const QString& entry) {
    // Any text containing "Custom" counts. mid(7) then takes what follows the seven characters of
    // "Custom ".
    if (!entry.contains(QLatin1String("Custom")) || folder.isEmpty()) return {};
    // The number is padded to three digits with "00" and the last three characters are kept.
    // "Custom 5" gives "005", "Custom 12" gives "012", and "Custom 123" gives "123".
    const QString digits = (QStringLiteral("00") + entry.mid(7)).right(3);
    return QDir(folder).filePath(digits + QStringLiteral(".bmp"));
}

} // namespace qvn
