/*
 * Splits the POI list into export files by one key field, names each file after the chosen path,
 * writes the files through a writer the caller supplies and builds the messages for refused or
 * failed saves. Export_Groups or Export_Runs sorts the POI numbers on Export_Sort_Key and groups
 * them on the cleaned Export_Group_Key. Leave_Out_Without_Position may then drop the POIs without
 * a usable position, and Write_Export_Files merges the groups that share a path and writes one
 * file after another. All of it reads the shared POI_Array and reports through userIo().
 */
#include "document/export_by_field.h"

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "platform/file_names.h"
#include "platform/save_commit.h"
#include "services/hash_tables.h"
#include "services/settings.h"
#include "services/settings_file.h"
#include "services/user_io.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <new>
#include <numeric>

namespace qvn {

namespace {

// The file name of a source path: the part after its last separator.
QString fileNamePart(const QString& path) {
    // Either search gives -1 when the separator is absent, so a path with neither yields the whole
    // text: "/home/user/poi-3.gpx" gives "poi-3.gpx".
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

namespace {

// A text field's key as the user reads it: a file named after the category
// "A &amp; B" is named "A & B", as the list shows it.
QString shownField(long i, PoiField f) {
    return poi_plain_text(POI_Array.field(i, f));
}

} // namespace

// The sort key can differ from the group key: category and symbol lose their commas here, and file
// mode sorts on the whole source path, so POIs from two folders with the same file name need not
// sit side by side. Unknown modes give an empty key, which leaves the stable sort in list order.
QString Export_Sort_Key(long i, int mode) {
    switch (mode) {
    case Export_State:
        return shownField(i, PoiField::State);
    case Export_Category:
        return shownField(i, PoiField::Category).replace(QLatin1Char(','), QLatin1Char(' '));
    case Export_Symbol:
        return shownField(i, PoiField::Symbol).replace(QLatin1Char(','), QLatin1Char(' '));
    case Export_Filename:
        return POI_Array.field(i, PoiField::Source_File);
    case Export_Country:
        return shownField(i, PoiField::Country);
    default:
        return {};
    }
}

QString Export_Group_Key(long i, int mode, ExportVariant variant) {
    switch (mode) {
    case Export_State:
        return shownField(i, PoiField::State);
    case Export_Category:
        return shownField(i, PoiField::Category);
    case Export_Symbol:
        return shownField(i, PoiField::Symbol);
    case Export_Filename: {
        const QString source = POI_Array.field(i, PoiField::Source_File);
        // A POI made by hand has no source file: it goes with the POIs without a key.
        if (source.size() < 4) return {};
        const QString name = fileNamePart(source);
        if (variant == ExportVariant::KeepFileExtension) return name;
        // Drops the last four characters as the extension: "poi-3.gpx" gives "poi-3", and a name
        // of four characters or fewer gives an empty key.
        return name.left(std::max<qsizetype>(0, name.size() - 4));
    }
    case Export_Country:
        return shownField(i, PoiField::Country);
    default:
        return {};
    }
}

// Prefix occurrences are removed anywhere in the key, not only at its start. "A/B?" becomes "A-B",
// and commas become blanks only for the CommaToBlank variant.
QString Clean_Export_Key(const QString& key, ExportVariant variant) {
    QString k = key;
    if (!Geo_Field_Prefix.isEmpty()) k.remove(Geo_Field_Prefix);
    for (QChar c :
         {QLatin1Char('*'), QLatin1Char('<'), QLatin1Char('>'), QLatin1Char('|'), QLatin1Char('?')})
        k.remove(c);
    if (variant == ExportVariant::CommaToBlank) k.replace(QLatin1Char(','), QLatin1Char(' '));
    k.replace(QLatin1Char('/'), QLatin1Char('-'));
    // Keys come from file content and end up in file names: keep them to one
    // name component with no control characters.
    k.replace(QLatin1Char('\\'), QLatin1Char('-'));
    k.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return k;
}

// The last four characters of the chosen path are taken as its extension: "/out/pois.gpx" with key
// "OR" gives "/out/pois_OR.gpx", and an empty key gives "/out/pois_none.gpx". When the base is a
// bare folder, as in "/out/.gpx", no underscore is added: "/out/OR.gpx".
QString Export_File_Name(const QString& chosenPath, const QString& cleanedKey, int mode) {
    if (mode == Export_None) return chosenPath;
    const QString ext = chosenPath.right(4);
    const QString base = chosenPath.left(std::max<qsizetype>(0, chosenPath.size() - 4));
    QString suffix = cleanedKey.isEmpty() ? QStringLiteral("none") : cleanedKey;
    const bool bare = base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\'));
    return base + (bare ? QString() : QStringLiteral("_")) + suffix + ext;
}

namespace {

// POIs 1..POI_Count() ordered by a stable sort on their sort keys.
std::vector<long> sortedByKey(int mode) {
    const long n = POI_Count();
    // Keys are computed once, indexed by POI number; slot 0 stays unused.
    std::vector<QString> sortKeys(static_cast<std::size_t>(n) + 1);
    for (long i = 1; i <= n; ++i) sortKeys[std::size_t(i)] = Export_Sort_Key(i, mode);
    std::vector<long> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 1L);
    // Stable, so POIs with equal keys keep their list order. The case-sensitive compare keeps "or"
    // and "OR" apart.
    std::stable_sort(order.begin(), order.end(), [&](long a, long b) {
        return QString::compare(sortKeys[std::size_t(a)], sortKeys[std::size_t(b)],
                                Qt::CaseSensitive) < 0;
    });
    return order;
}

bool isKeyMode(int mode) {
    return mode >= Export_State && mode <= Export_Country;
}

// One group with an empty key that holds POIs 1 to POI_Count() in list order.
ExportGroup everyPoi(const QString& path) {
    ExportGroup all;
    all.path = path;
    all.items.resize(std::size_t(POI_Count()));
    std::iota(all.items.begin(), all.items.end(), 1L);
    return all;
}

} // namespace

std::vector<ExportGroup> Export_Groups(const QString& chosenPath, int mode, ExportVariant variant) {
    std::vector<ExportGroup> groups;
    if (!isKeyMode(mode)) {
        groups.push_back(everyPoi(chosenPath));
        return groups;
    }

    // Equal cleaned keys need not be adjacent, because sorting uses the raw key: "A-B", "A.B" and
    // "A/B" sort in that order, yet the first and the third both clean to "A-B". The map sends
    // both to one group.
    Hash_Map<QString, std::size_t> byKey;
    QString previous;
    bool first = true;
    std::size_t current = 0;
    for (long i : sortedByKey(mode)) {
        const QString key = Clean_Export_Key(Export_Group_Key(i, mode, variant), variant);
        // The map is consulted only when the key changes, since consecutive POIs with the same key
        // stay in the current group.
        if (first || key != previous) {
            first = false;
            previous = key;
            auto it = byKey.find(key);
            if (it != byKey.end()) {
                current = it->second;
            } else {
                current = groups.size();
                byKey.emplace(key, current);
                ExportGroup g;
                g.key = key;
                g.path = Export_File_Name(chosenPath, key, mode);
                groups.push_back(std::move(g));
            }
        }
        groups[current].items.push_back(i);
    }
    return groups;
}

// Unlike Export_Groups, nothing is merged: each run of consecutive equal cleaned keys is its own
// entry with an empty path, so one key can appear in several runs.
std::vector<ExportGroup> Export_Runs(int mode, ExportVariant variant) {
    std::vector<ExportGroup> runs;
    if (!isKeyMode(mode)) {
        runs.push_back(everyPoi(QString()));
        return runs;
    }
    for (long i : sortedByKey(mode)) {
        QString key = Clean_Export_Key(Export_Group_Key(i, mode, variant), variant);
        if (runs.empty() || key != runs.back().key) {
            runs.emplace_back();
            runs.back().key = std::move(key);
        }
        runs.back().items.push_back(i);
    }
    return runs;
}

bool Export_Path_Allowed(const QString& chosenPath, const QString& path) {
    // The folders are compared as written: a ".." taken out of them as text
    // could hide a link that leads elsewhere.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The name is taken after the last '/' only, and it must sit in the same folder text as the
    // chosen path.
    return platform::Folder_Of_Name(chosenPath) == platform::Folder_Of_Name(path) &&
           !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

QString Empty_List_Text() {
    return QStringLiteral("The list holds no POIs: nothing was saved.");
}

// Always returns false, so a caller can return its result directly.
bool Refuse_Empty_List() {
    userIo().message(Empty_List_Text(), {}, MsgIcon::Exclamation);
    return false;
}

namespace {

QString cannotSaveText(const QString& path) {
    return QStringLiteral("Cannot save to the specified file name (") + path +
           QStringLiteral("). Make sure the path is valid and the file is not already used by "
                          "another application.\r\n");
}

// Which file path names now: its device and inode, or none when there is no file.
struct File_Identity {
    quint64 device = 0;
    quint64 inode = 0;
    bool known = false;
    bool operator==(const File_Identity&) const = default;
};

File_Identity identityOf(const QString& path) {
    const settings_file::Stamp s = settings_file::Stamp_Of(path);
    return {s.device, s.inode, s.known()};
}

} // namespace

QString Save_Failure_Reason_Line() {
    const QString why = platform::saveFailure();
    return why.isEmpty() ? QString() : why + QStringLiteral("\r\n");
}

QString Save_Failure_Text(const QString& path) {
    return cannotSaveText(path) + Save_Failure_Reason_Line() +
           QStringLiteral("Save operation aborted!");
}

QString Export_Stopped_Text(const QString& failedPath, const QStringList& written,
                            long notWritten) {
    if (written.isEmpty()) return Save_Failure_Text(failedPath);
    std::vector<Left_Out_File> files;
    for (const QString& w : written) files.push_back({w, true});
    QString text = cannotSaveText(failedPath) + Save_Failure_Reason_Line() +
                   QStringLiteral("The export stopped there: ") + Left_Out_Of_Text(files) +
                   (written.size() == 1 ? QStringLiteral(" was written; ")
                                        : QStringLiteral(" were written; ")) +
                   QFileInfo(failedPath).fileName();
    if (notWritten == 0) return text + QStringLiteral(" was not.");
    return text + QStringLiteral(" and ") + QString::number(notWritten) +
           (notWritten == 1 ? QStringLiteral(" other file were not.")
                            : QStringLiteral(" other files were not."));
}

bool Write_Export_Files(const QString& chosenPath, const std::vector<ExportGroup>& groups,
                        const Export_File_Write& write) {
    // One file per path text, its groups' POIs in visiting order.
    std::vector<ExportGroup> files;
    // Different keys can share a path: an empty key and the key "none" both give "..._none.gpx".
    // Such groups become one file, with their POIs in the order the groups come.
    Hash_Map<QString, std::size_t> byPath;
    for (const ExportGroup& g : groups) {
        auto it = byPath.find(g.path);
        if (it == byPath.end()) {
            byPath.emplace(g.path, files.size());
            files.push_back(g);
        } else {
            std::vector<long>& items = files[it->second].items;
            items.insert(items.end(), g.items.begin(), g.items.end());
        }
    }
    struct Written {
        std::size_t file;
        File_Identity identity;
    };
    std::vector<Written> written;
    // Lists the files written before, minus the failed one, and counts the files after k as not
    // written: with five files and a failure at k = 2, two others.
    auto fail = [&](std::size_t k, const QString& path) {
        QStringList names;
        for (const Written& w : written)
            if (files[w.file].path != path) names << files[w.file].path;
        userIo().message(Export_Stopped_Text(path, names, long(files.size() - k - 1)), {},
                         MsgIcon::Exclamation);
        return false;
    };
    for (std::size_t k = 0; k < files.size(); ++k) {
        const QString& path = files[k].path;
        if (!Export_Path_Allowed(chosenPath, path)) return fail(k, path);
        // A path that names a file already written here adds its POIs to that
        // file, which is then written again whole.
        const File_Identity now = identityOf(path);
        auto same = std::find_if(written.begin(), written.end(),
                                 [&](const Written& w) { return now.known && w.identity == now; });
        if (same != written.end()) {
            ExportGroup& into = files[same->file];
            into.items.insert(into.items.end(), files[k].items.begin(), files[k].items.end());
            if (!write(into.path, into.items)) return fail(k, into.path);
            // The file was replaced by a new one: a new identity.
            same->identity = identityOf(into.path);
            continue;
        }
        if (!write(path, files[k].items)) return fail(k, path);
        // The identity is read after the write, because the file may not have existed before it.
        written.push_back({k, identityOf(path)});
    }
    return true;
}

void Show_Save_Failure(const QString& path) {
    userIo().message(Save_Failure_Text(path), {}, MsgIcon::Exclamation);
}

// Only an allocation failure is caught: the user interface is returned to its state at the mark
// and the reason is shown. Any other exception passes to the caller.
bool Write_Within_Memory(const QString& path, int mode, const std::function<bool()>& write) {
    const UserIo::Operation_Mark mark = userIo().operationMark();
    try {
        return write();
    } catch (const std::bad_alloc&) {
        userIo().unwindTo(mark);
        userIo().message(Write_Out_Of_Memory_Text(path, mode), {}, MsgIcon::Exclamation);
        return false;
    }
}

// Returns how many POIs were dropped for lacking a usable stored position and removes the groups
// left empty. When leftOutOf is not null, it receives a text naming each path that lost POIs,
// once.
long Leave_Out_Without_Position(std::vector<ExportGroup>& groups, QString* leftOutOf) {
    long left = 0;
    std::vector<Left_Out_File> files;
    POI_Stored_Texts texts;
    std::vector<ExportGroup> kept;
    kept.reserve(groups.size());
    Hash_Set<QString> keptPaths;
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
        if (!items.empty()) keptPaths.insert(group.path);
        if (leftOutOf && items.size() < group.items.size()) {
            auto same = [&](const Left_Out_File& f) { return f.path == group.path; };
            if (std::find_if(files.begin(), files.end(), same) == files.end())
                files.push_back({group.path, false});
        }
        if (items.empty()) continue;
        // After a removal, neighbours with the same key and path are joined into one group.
        if (!kept.empty() && kept.back().key == group.key && kept.back().path == group.path) {
            kept.back().items.insert(kept.back().items.end(), items.begin(), items.end());
            continue;
        }
        group.items = std::move(items);
        kept.push_back(std::move(group));
    }
    groups = std::move(kept);
    // A file is written when any group of its path kept a POI, whether or not
    // that group lost any.
    for (Left_Out_File& f : files) f.written = keptPaths.count(f.path) != 0;
    if (leftOutOf) *leftOutOf = Left_Out_Of_Text(files);
    return left;
}

QString Left_Out_Of_Text(const std::vector<Left_Out_File>& files) {
    auto named = [](const Left_Out_File& f, const QString& name) {
        return f.written ? name : name + QStringLiteral(" (not written)");
    };
    if (files.empty()) return {};
    // A single file is named by its full path. More files are named by up to three file names and
    // a count, then the folder of the first: "a.gpx, b.gpx, c.gpx and 2 other files in /out".
    if (files.size() == 1) return named(files.front(), files.front().path);
    constexpr std::size_t kNamed = 3;
    QStringList names;
    for (std::size_t k = 0; k < files.size() && k < kNamed; ++k)
        names << named(files[k], QFileInfo(files[k].path).fileName());
    if (files.size() > kNamed) {
        const std::size_t more = files.size() - kNamed;
        names << QString::number(more) +
                     (more == 1 ? QStringLiteral(" other file") : QStringLiteral(" other files"));
    }
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last +
           QStringLiteral(" in ") + platform::Folder_Of_Name(files.front().path);
}

QString No_Usable_Position_Text(const QString& path, long count) {
    // A count of 3 reads "none of the 3 POIs of the list has a latitude and longitude in range".
    const QString which = count == 1 ? QStringLiteral("the one POI of the list has no")
                                     : QStringLiteral("none of the ") + QString::number(count) +
                                           QStringLiteral(" POIs of the list has a");
    return QStringLiteral("Nothing was saved to ") + path +
           QStringLiteral(": the format needs a position, and ") + which +
           QStringLiteral(" latitude and longitude in range.");
}

// Always returns false, like Refuse_Empty_List.
bool Refuse_Without_Positions(const QString& path, long count) {
    userIo().message(No_Usable_Position_Text(path, count), {}, MsgIcon::Exclamation);
    return false;
}

} // namespace qvn
