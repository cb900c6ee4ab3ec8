#include "mainwindow/save_dispatch.h"

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/poi_text.h"
#include "mainwindow/format_table.h"
#include "mainwindow/open_dispatch.h"
#include "services/settings_file.h"
#include "services/user_io.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace qvn {

namespace {
Save_Path_Fn g_savePath;
// The export mode of the save whose dialog is open.
int g_dialogMode = 0;

bool writesChosenPath(const Writer_Entry* entry, int mode) {
    return mode == Export_None || !entry || !entry->write || !entry->filePerKey;
}

// "1 track", "2 routes": n and the word for one or for many.
QString countOf(long n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}
} // namespace

std::vector<Writer_Entry>& Writer_Table() {
    static std::vector<Writer_Entry> table = [] {
        std::vector<Writer_Entry> t;
        Add_Program_Writers(t);
        return t;
    }();
    return table;
}

void Register_Writer(const Writer_Entry& entry) {
    auto& table = Writer_Table();
    for (Writer_Entry& e : table) {
        if (e.ext == entry.ext && e.filterIndexes == entry.filterIndexes) {
            e = entry;
            return;
        }
    }
    table.push_back(entry);
}

const Writer_Entry* Find_Writer(const QString& path, int filterIndex) {
    const QString ext = File_Extension(path);
    const Writer_Entry* fallback = nullptr;
    for (const Writer_Entry& e : Writer_Table()) {
        if (e.ext != ext) continue;
        if (e.filterIndexes.contains(filterIndex)) return &e;
        if (e.filterIndexes.isEmpty() && !fallback) fallback = &e;
    }
    return fallback;
}

const Writer_Entry* Find_Batch_Writer(const QString& path) {
    const QString ext = File_Extension(path);
    for (const Writer_Entry& e : Writer_Table())
        if (e.ext == ext && e.batch) return &e;
    return nullptr;
}

bool Run_Writer(const Writer_Entry& entry, const QString& path, int mode, int filterIndex) {
    Clear_Pois_Left_Out();
    return Write_Within_Memory(path, mode, [&] { return entry.write(path, mode, filterIndex); });
}

QStringList Writer_Formats(bool batchOnly) {
    QStringList formats;
    for (const Writer_Entry& e : Writer_Table())
        if (e.write && (e.batch || !batchOnly) && !formats.contains(e.ext)) formats << e.ext;
    return formats;
}

QString Save_Unsupported_Text(const QString& path) {
    return Unsupported_File_Text(path, Writer_Formats(false));
}

QString Saved_Count_Text(long count) {
    return QLatin1Char(' ') + Poi_Count_Text(count) + QStringLiteral(" saved!");
}

QString Overwrite_Unwritten_Text(const QString& path, const Unwritten_Content& content) {
    QStringList lines;
    if (content.tracks > 0) lines << countOf(content.tracks, "track", "tracks");
    if (content.routes > 0) lines << countOf(content.routes, "route", "routes");
    QStringList parts;
    if (!lines.isEmpty())
        parts << lines.join(QStringLiteral(" and ")) +
                     (content.tracks + content.routes == 1 ? QStringLiteral(", which is")
                                                           : QStringLiteral(", which are")) +
                     QStringLiteral(" not saved with the POIs");
    // The reader keeps such a placemark as a POI at its first point: the POI
    // is saved, its line or shape is what goes.
    if (content.placemarks > 0)
        parts << (content.placemarks == 1
                      ? QStringLiteral("1 placemark that is not a single point: it is saved as a "
                                       "POI at its first point, but its line or shape is not")
                      : QString::number(content.placemarks) +
                            QStringLiteral(" placemarks that are not single points: each is saved "
                                           "as a POI at its first point, but their lines and "
                                           "shapes are not"));
    const QString name = QFileInfo(path).fileName();
    return name + QStringLiteral(" also holds ") + parts.join(QStringLiteral("; and ")) +
           QStringLiteral(". Overwrite ") + name + QStringLiteral(" with the POIs alone?");
}

QStringList Overwrite_Unwritten_Buttons() {
    return {QStringLiteral("Yes"), QStringLiteral("No")};
}

QString Replace_Other_File_Text(const QString& path, const Unwritten_Content& content) {
    const QString name = QFileInfo(path).fileName();
    QString text =
        name + QStringLiteral(" already exists, and the list was neither read from it nor saved "
                              "to it.");
    // The list's POIs take the place of the file's own, and whatever else it
    // holds goes with them.
    QStringList held;
    if (content.tracks > 0) held << countOf(content.tracks, "track", "tracks");
    if (content.routes > 0) held << countOf(content.routes, "route", "routes");
    if (content.placemarks > 0)
        held << countOf(content.placemarks, "placemark that is not a single point",
                        "placemarks that are not single points");
    if (!held.isEmpty()) {
        const QString last = held.takeLast();
        const QString all = held.isEmpty()
                                ? last
                                : held.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
        const long n = content.tracks + content.routes + content.placemarks;
        text += QStringLiteral(" It also holds ") + all +
                (n == 1 ? QStringLiteral(", which is") : QStringLiteral(", which are")) +
                QStringLiteral(" not saved with the POIs.");
    }
    return text + QStringLiteral("\r\nDo you want to replace it?");
}

bool Save_Writes_Chosen_Path(const QString& path, int filterIndex, int mode) {
    return writesChosenPath(Find_Writer(path, filterIndex), mode);
}

bool Save_Dialog_Writes(const QString& path, int filterIndex) {
    return Save_Writes_Chosen_Path(path, filterIndex, g_dialogMode);
}

QString Default_Save_Name(const QString& currentFile) {
    const qsizetype cut = std::max(currentFile.lastIndexOf(QLatin1Char('/')),
                                   currentFile.lastIndexOf(QLatin1Char('\\')));
    QString name = currentFile.mid(cut + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && dot == name.size() - 4) name.truncate(dot);
    return name;
}

QString Export_Title(int index) {
    switch (index) {
    case 1:
        return QStringLiteral("Export by State...");
    case 2:
        return QStringLiteral("Export by Category...");
    case 3:
        return QStringLiteral("Export by Symbol...");
    case 4:
        return QStringLiteral("Export by Filename...");
    case 5:
        return QStringLiteral("Export by Country...");
    default:
        return QStringLiteral("Export by...");
    }
}

void Set_Save_Path_Hook(Save_Path_Fn hook) {
    g_savePath = std::move(hook);
}

bool Save_To_Path(const QString& path, int filterIndex, int mode) {
    const Writer_Entry* entry = Find_Writer(path, filterIndex);
    if (!entry || !entry->write) {
        // Nothing was written, so the list is not that file: it is not
        // recorded as the current document.
        userIo().message(Save_Unsupported_Text(path), {}, MsgIcon::Exclamation);
        return false;
    }
    // What the read of the list's file met stays in that file until the file
    // itself is written; an export writes files of its own names, and a writer
    // replaces the file it writes (a new file, so a new stamp).
    const settings_file::Stamp counted = settings_file::Stamp_Of(Current_File_Unwritten.path);
    if (!Run_Writer(*entry, path, mode, filterIndex)) return false;
    // POIs that the writer left out are in no file: the list keeps its mark.
    if (entry->clearsModified && Pois_Left_Out() == 0) Modified_Flag = 0;
    // An export that wrote only files of other names leaves the chosen path
    // as it was: unless the list was that file already, File > Save must not
    // take it for the list's own file.
    const QString known = Known_File_Name(path);
    if (writesChosenPath(entry, mode))
        Current_File_Never_Written.clear();
    else if (known != Current_File)
        Current_File_Never_Written = known;
    Current_File = known;
    if (settings_file::Stamp_Of(Current_File_Unwritten.path) != counted)
        Current_File_Unwritten = {};
    Set_Caption(Document_Caption(known));
    return true;
}

bool Save_POI_File(const QString& title, int mode) {
    if (!g_savePath) return false;
    QString path;
    int filterIndex = Filter_Index;
    g_dialogMode = mode;
    const bool chosen = g_savePath(title, Default_Save_Name(Current_File), path, filterIndex);
    g_dialogMode = Export_None;
    if (!chosen) return false;
    if (path.isEmpty()) return false;
    return Save_To_Path(path, filterIndex, mode);
}

bool File_Save() {
    auto throughDialog = [] {
        return Save_POI_File(QStringLiteral("Save File Dialog"), 0) && Pois_Left_Out() == 0;
    };
    // A list gathered from several files (or recovered, or read from a file
    // that ended early) is no copy of Current_File: never overwrite it unasked.
    if (Caption() == Plain_Title || Current_File.isEmpty()) return throughDialog();

    const Writer_Entry* entry = nullptr;
    for (const Writer_Entry& e : Writer_Table()) {
        if (e.savesInPlace && e.write && e.ext == File_Extension(Current_File)) {
            entry = &e;
            break;
        }
    }
    if (!entry) return throughDialog();

    // The writers write the POIs alone: what else the file held when the list
    // was read from it would go, so the user decides. Save As names its file
    // and is not asked.
    const Unwritten_In_File& unwritten = Current_File_Unwritten;
    constexpr int kYes = 1, kNo = 2;
    auto confirm = [&](const QString& question) {
        return userIo().question(question, QString(), MsgIcon::Question, kNo, false,
                                 Overwrite_Unwritten_Buttons(), kNo) == kYes;
    };
    if (Current_File_Never_Written == Current_File) {
        // An Export by named this file but wrote files of other names: it is
        // no copy of the list, and whatever it holds would go unasked.
        if (QFileInfo::exists(Current_File)) {
            Unwritten_Content held;
            Count_Unwritten(Current_File, held);
            if (!confirm(Replace_Other_File_Text(Current_File, held))) return false;
        }
    } else if (unwritten.path == Current_File && unwritten.content.any()) {
        if (!confirm(Overwrite_Unwritten_Text(Current_File, unwritten.content))) return false;
    }

    if (!Run_Writer(*entry, Current_File, 0, Filter_Index)) return false;
    // The file holds the POIs alone now: the next save has nothing to ask.
    Current_File_Unwritten = {};
    Current_File_Never_Written.clear();
    const long leftOut = Pois_Left_Out();
    if (leftOut == 0) Modified_Flag = 0;
    userIo().message(Saved_Count_Text(POI_Count() - leftOut), {}, MsgIcon::Information);
    return leftOut == 0;
}

} // namespace qvn
