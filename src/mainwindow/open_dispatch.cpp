#include "mainwindow/open_dispatch.h"

#include "document/poi_store.h"
#include "document/read_status.h"
#include "mainwindow/format_table.h"
#include "platform/file_names.h"
#include "services/settings.h"
#include "services/user_io.h"

#include <QFileInfo>

#include <new>
#include <optional>
#include <utility>

namespace qvn {

namespace {
std::function<void()> g_selectCard;
std::function<void()> g_recentHook;

// Last_Folder after a file was named: its folder with the trailing separator,
// or empty when the file does not exist. The folder is the one the system
// found the file in, whatever links and ".." the name went through.
void rememberFolder(const QString& path) {
    const QString folder = QFileInfo::exists(path) ? platform::Real_Folder_Of(path) : QString();
    Last_Folder =
        folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A name that kept bytes which do not decode leads to no file that could be
// read, and to another one if its text were taken as it stands.
bool refusedName(const QString& refusal) {
    if (refusal.isEmpty()) return false;
    userIo().message(refusal, {}, MsgIcon::Exclamation);
    return true;
}

// Run_Reader, and with keep false the same read whose POIs are let go of
// once it is over, whatever it met.
Read_Outcome readFile(const Reader_Entry& entry, QString& path, int mode, bool keep) {
    Read_Truncated = 0;
    Clear_Records_Left_Out();
    Read_Unwritten = {};
    Read_Outcome outcome;
    const QString named = path;
    const long poisBefore = mode == 0 ? 0 : POI_Count();
    const UserIo::Operation_Mark mark = userIo().operationMark();
    std::optional<List_Before_Read> before;
    const Read_Inputs_Watch inputs;
    // What the read had read is let go of, the list put back as it was and
    // the file named nowhere; why is said.
    auto letGo = [&](const QString& why) {
        if (before) before->restore();
        before.reset();
        Read_Truncated = 0;
        Clear_Records_Left_Out();
        Read_Unwritten = {};
        path.clear();
        POI_List_Update();
        userIo().message(why, {}, MsgIcon::Exclamation);
        return outcome;
    };
    try {
        before.emplace(mode);
        entry.read(path, mode);
    } catch (const std::bad_alloc&) {
        // The read stops where memory ran out, on whatever thread; the list
        // comes back before the boxes the read opened close.
        if (before) before->restore();
        before.reset();
        userIo().unwindTo(mark);
        return letGo(Read_Out_Of_Memory_Text(named));
    }
    // A file written again while it was read (in place, so the one open file
    // saw the new bytes) may have given POIs of both versions, or of the new
    // one under the old one's size: none of them is the file as it was, and
    // none stays.
    if (inputs.anyChanged()) {
        outcome.changed = true;
        return letGo(Changed_While_Read_Text(named));
    }
    // A reader that read nothing left the list as it was; a replacing one
    // found it empty, so the list it replaced comes back.
    if (!keep || (path.isEmpty() && mode == 0)) before->restore();
    outcome.read = !path.isEmpty();
    outcome.pois = outcome.read ? POI_Count() - poisBefore : 0;
    outcome.cutShort = Read_Truncated != 0;
    Read_Truncated = 0;
    outcome.leftOut = Records_Left_Out_Count();
    outcome.damaged = Records_Left_Out_For_Damage();
    // What the read left out is said however the file came in, as the file
    // was named.
    const QString leftOut = Records_Left_Out_Text(named);
    if (keep && !leftOut.isEmpty()) userIo().message(leftOut, {}, MsgIcon::Exclamation);
    return outcome;
}

// Takes the user's place while a count reads a file: the reader's messages
// are about a list that is let go of, so none is shown, a question gets its
// default, and no event runs that could change the list meanwhile.
class Quiet_Io : public UserIo {
public:
    void message(const QString&, const QString&, MsgIcon) override {}
    int question(const QString&, const QString&, MsgIcon, int defaultButton, bool,
                 const QStringList&, int) override {
        return defaultButton;
    }
    void progressStart(bool) override {}
    void progressStep(long, long) override {}
    void progressEnd() override {}
    void pumpEvents() override {}
};

} // namespace

QString Known_File_Name(const QString& path) {
    const QString real = platform::Real_File_Name(path);
    return real.isEmpty() ? path : real;
}

Read_Outcome Run_Reader(const Reader_Entry& entry, QString& path, int mode) {
    return readFile(entry, path, mode, true);
}

bool Count_Unwritten(const QString& path, Unwritten_Content& content) {
    content = {};
    const Reader_Entry* entry = Find_Reader(path);
    if (!entry || !QFileInfo(path).isFile()) return false;
    // The wait cursor shows on the window while the file is read; the
    // file's categories are not the program's.
    const Busy_Scope busy;
    const Categories_Held categories;
    UserIo& user = userIo();
    Quiet_Io quiet;
    setUserIo(&quiet);
    QString read = path;
    const bool ok = readFile(*entry, read, 0, false).read;
    setUserIo(&user);
    if (ok) content = Read_Unwritten;
    // The count leaves nothing of its read behind for the next one.
    Read_Unwritten = {};
    Clear_Records_Left_Out();
    POI_List_Update();
    return ok;
}

QString Read_Out_Of_Memory_Text(const QString& path) {
    return QStringLiteral("The file ") + path +
           QStringLiteral(" could not be read: there was not enough memory to read it. Nothing "
                          "of it was kept; the list is as it was before.");
}

QString File_Extension(const QString& path) {
    return path.right(4).toUpper();
}

QString Shown_Extension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1) return {};
    return name.mid(dot).toUpper();
}

QString Unsupported_File_Text(const QString& path, const QStringList& formats) {
    QStringList names;
    for (const QString& ext : formats) {
        const QString name = ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
        if (!names.contains(name)) names << name;
    }
    QString list = names.join(QStringLiteral(", "));
    if (names.size() > 1) {
        const qsizetype last = list.lastIndexOf(QStringLiteral(", "));
        list.replace(last, 2, QStringLiteral(" and "));
    }
    const QString ext = Shown_Extension(path);
    const QString head = ext.isEmpty()
                             ? QStringLiteral("The file name ") + QFileInfo(path).fileName() +
                                   QStringLiteral(" has no extension")
                             : QStringLiteral("Unsupported file extension ") + ext;
    return head + QStringLiteral(". Only ") + list +
           (names.size() > 1 ? QStringLiteral(" are supported.")
                             : QStringLiteral(" is supported."));
}

std::vector<Reader_Entry>& Reader_Table() {
    static std::vector<Reader_Entry> table = [] {
        std::vector<Reader_Entry> t;
        Add_Program_Readers(t);
        return t;
    }();
    return table;
}

void Register_Reader(const Reader_Entry& entry) {
    auto& table = Reader_Table();
    for (Reader_Entry& e : table) {
        if (e.ext == entry.ext) {
            e = entry;
            return;
        }
    }
    table.push_back(entry);
}

const Reader_Entry* Find_Reader(const QString& path) {
    const QString ext = File_Extension(path);
    for (const Reader_Entry& e : Reader_Table())
        if (e.ext == ext && e.read) return &e;
    return nullptr;
}

QString File_Not_Found_Text() {
    return Reader_File_Not_Found_Text();
}

QStringList Reader_Formats() {
    QStringList formats;
    for (const Reader_Entry& e : Reader_Table())
        if (e.read && !formats.contains(e.ext)) formats << e.ext;
    return formats;
}

// Both list every format that is read, so neither can fall behind the table.
QString Open_Unsupported_Text(const QString& path) {
    return Unsupported_File_Text(path, Reader_Formats());
}

QString Merge_Unsupported_Text(const QString& path) {
    return Unsupported_File_Text(path, Reader_Formats());
}

Open_Outcome Open_POI_File(QString& path, int mode) {
    if (path.isEmpty()) return Open_Outcome::Not_Read;
    if (path.endsWith(QChar(0))) path.chop(1);
    if (refusedName(platform::Undecodable_Name_Text(path))) {
        path.clear();
        Select_First_Card();
        return Open_Outcome::Not_Read;
    }
    rememberFolder(path);

    const Reader_Entry* entry = Find_Reader(path);
    if (!entry) {
        userIo().message(Open_Unsupported_Text(path), {}, MsgIcon::Exclamation);
        Select_First_Card();
        return Open_Outcome::Not_Read;
    }
    Read_Outcome outcome;
    if (!entry->openCheck || entry->openCheck()) {
        outcome = Run_Reader(*entry, path, mode);
    } else {
        path.clear();
    }
    Select_First_Card();
    if (!outcome.read) return Open_Outcome::Not_Read;

    const QString known = Known_File_Name(path);
    Current_File = known;
    Current_File_Unwritten = {known, Read_Unwritten};
    Current_File_Never_Written.clear();
    if (!outcome.whole()) {
        // What was read stays, but it is not the file: keep it unsaved and
        // away from File > Save's in-place rewrite.
        Modified_Flag = 1;
        Set_Caption(Plain_Title);
    } else {
        Modified_Flag = 0;
        Set_Caption(Document_Caption(known));
    }
    // A name kept relative (the current folder's own name is as long as the
    // system takes) stands for the file only from here.
    if (known.startsWith(QLatin1Char('/'))) Remember_Recent_File(known);
    if (outcome.cutShort) return Open_Outcome::Cut_Short;
    return outcome.damaged ? Open_Outcome::Damaged : Open_Outcome::Read;
}

Open_Outcome Open_Recent_File(int i) {
    if (i < 0 || i >= kMaxRecentFiles) return Open_Outcome::Not_Read;
    QString path = Recent_Files[std::size_t(i)];
    if (refusedName(platform::Unsure_Name_Text(path))) return Open_Outcome::Not_Read;
    return Open_POI_File(path, 0);
}

void Open_Dropped_Files(const QStringList& paths) {
    // The list is replaced by the first file read, not by the first file
    // dropped: one that is refused leaves the old list, which the others
    // must not be merged into.
    bool replaced = false;
    for (const QString& path : paths) {
        QString p = path;
        if (Open_POI_File(p, replaced ? 1 : 0) != Open_Outcome::Not_Read) replaced = true;
    }
    if (paths.size() >= 2) Set_Caption(Plain_Title);
}

QStringList Split_Open_Selection(const QString& selection) {
    QStringList parts = selection.split(QChar(0));
    while (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    if (parts.size() <= 1) return parts;
    QString folder = parts.takeFirst();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    QStringList out;
    for (const QString& name : parts) {
        const QString n = name.trimmed();
        if (!n.isEmpty()) out << folder + n;
    }
    return out;
}

int Merge_Files(const QStringList& paths) {
    int read = 0;
    for (QString path : paths) {
        if (path.isEmpty() || refusedName(platform::Undecodable_Name_Text(path))) continue;
        rememberFolder(path);
        const Reader_Entry* entry = Find_Reader(path);
        if (!entry) {
            userIo().message(Merge_Unsupported_Text(path), {}, MsgIcon::Exclamation);
            continue;
        }
        if (Run_Reader(*entry, path, 1).read) ++read;
    }
    if (read > 0) Modified_Flag = 1;
    Select_First_Card();
    return read;
}

void File_New() {
    Modified_Flag = 0;
    POI_Array.setCount(0);
    Current_POI = 0;
    // The new list is no copy of any file: File > Save must ask where it goes
    // rather than write the empty list over the file opened last.
    Current_File.clear();
    Set_Caption(Plain_Title);
    POI_List_Update();
    Select_First_Card();
}

void Remember_Recent_File(const QString& path) {
    int i = int(kMaxRecentFiles) - 1;
    for (int k = 0; k < kMaxRecentFiles; ++k) {
        if (Recent_Files[std::size_t(k)] == path) {
            i = k;
            break;
        }
    }
    for (int k = i; k >= 1; --k) Recent_Files[std::size_t(k)] = Recent_Files[std::size_t(k - 1)];
    Recent_Files[0] = path;
    Store_Recent_Files();
    if (g_recentHook) g_recentHook();
}

QString Recent_File_Caption(int i) {
    if (i < 0 || i >= kMaxRecentFiles) return {};
    const QString& path = Recent_Files[std::size_t(i)];
    if (path.isEmpty()) return {};
    const QString shown = path.size() > 40 ? QStringLiteral("...") + path.right(35) : path;
    if (i == 9) return QStringLiteral("1&0 ") + shown;
    return QStringLiteral("&%1 ").arg(i + 1) + shown;
}

void Set_Select_Card_Hook(std::function<void()> hook) {
    g_selectCard = std::move(hook);
}

void Set_Recent_Files_Hook(std::function<void()> hook) {
    g_recentHook = std::move(hook);
}

void Select_First_Card() {
    if (g_selectCard) g_selectCard();
}

void Show_List_From_First_Card() {
    Page_Top = 1;
    Current_POI = 1;
    Modified_Flag = 1;
    POI_List_Update();
    Select_First_Card();
}

} // namespace qvn
