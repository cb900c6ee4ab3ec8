/*
 * Checks whether each POI's stored latitude and longitude make a usable position, and drops the
 * POIs that fail from the export groups before a device format is written. Each coordinate's
 * stored bytes go to withText, which hands usable_position a QStringView without building a
 * QString in the common case. Leave_Out_Without_Position counts what it drops, and the two message
 * functions tell the user when nothing is left to write.
 */
#include "formats/binary/poi_positions.h"

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "services/user_io.h"

#include <QByteArrayView>
#include <QStringView>

namespace qvn {

namespace {

// A stored coordinate handed to usable_position: short ASCII texts through a
// buffer on the stack, anything else as a string made from the stored bytes.
template <class Use> bool withText(QByteArrayView stored, Use use) {
    // Only texts of at most 64 bytes that are all ASCII go through the stack buffer, widened byte
    // by byte. For example, "52.5" becomes four char16_t values and no QString is built.
    constexpr qsizetype kShort = 64;
    char16_t u[kShort];
    if (stored.size() <= kShort) {
        qsizetype k = 0;
        for (; k < stored.size() && std::uint8_t(stored[k]) < 0x80; ++k) u[k] = char16_t(stored[k]);
        // k reaches stored.size() only when no byte was 0x80 or above, so any other text falls
        // through to Stored_Text_String.
        if (k == stored.size()) return use(QStringView(u, k));
    }
    const QString text = Stored_Text_String(stored);
    return use(QStringView(text));
}

} // namespace

bool Stored_Position_Usable(const POI_Stored_Texts& texts) {
    const QByteArrayView lat = texts.fields[std::size_t(PoiField::Latitude)];
    const QByteArrayView lon = texts.fields[std::size_t(PoiField::Longitude)];
    // Longitude is converted inside the latitude callback, so both views are still valid while
    // usable_position runs; the stack buffers exist only during their own withText call.
    return withText(lat, [&](QStringView latitude) {
        return withText(
            lon, [&](QStringView longitude) { return usable_position(latitude, longitude); });
    });
}

long Leave_Out_Without_Position(std::vector<ExportGroup>& groups) {
    long left = 0;
    // texts is reused for every item, so storedTexts refills the same buffer rather than creating
    // a new one per POI.
    POI_Stored_Texts texts;
    std::vector<ExportGroup> kept;
    kept.reserve(groups.size());
    for (ExportGroup& group : groups) {
        std::vector<long> items;
        items.reserve(group.items.size());
        for (long i : group.items) {
            POI_Array.storedTexts(i, texts);
            if (Stored_Position_Usable(texts))
                items.push_back(i);
            else
                ++left;
        }
        if (items.empty()) continue;
        // Dropping an empty group can leave two kept groups next to each other with the same key
        // and path. For example, A(1,2), B(no usable POI), A(3) becomes A(1,2,3).
        if (!kept.empty() && kept.back().key == group.key && kept.back().path == group.path) {
            kept.back().items.insert(kept.back().items.end(), items.begin(), items.end());
            continue;
        }
        group.items = std::move(items);
        kept.push_back(std::move(group));
    }
    groups = std::move(kept);
    return left;
}

QString No_Usable_Position_Text(const QString& path, long count) {
    const QString which = count == 1 ? QStringLiteral("the one POI of the list has no")
                                     : QStringLiteral("none of the ") + QString::number(count) +
                                           QStringLiteral(" POIs of the list has a");
    return QStringLiteral("Nothing was saved to ") + path +
           QStringLiteral(": the format needs a position, and ") + which +
           QStringLiteral(" latitude and longitude in range.");
}

// The message always ends in false, so a writer can return this call's result as its own.
bool Refuse_Without_Positions(const QString& path, long count) {
    userIo().message(No_Usable_Position_Text(path, count), {}, MsgIcon::Exclamation);
    return false;
}

} // namespace qvn
