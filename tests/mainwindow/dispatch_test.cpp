// The open and save dispatchers, the recent-file list, merge, File > New and
// File > Save, driven through stand-in readers and writers registered under
// extensions of their own.

#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/binary/ov2_terms.h"
#include "mainwindow/command_line.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/recovery_file.h"
#include "mainwindow/save_dispatch.h"
#include "services/ordered_parts.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <functional>
#include <new>

// Readable QStrings in failure output.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace qvn;

namespace {

// A stand-in reader for ".FKA"/".FKB" files: one POI per line; a first line
// "#truncated" makes it report an early end, "#bad" makes it refuse the file,
// "#damaged" and "#answered" make it leave out one record more, as damaged or
// at the user's answer.
void fakeRead(QString& path, int mode) {
    QFile f(path);
    if (!f.exists()) {
        userIo().message(File_Not_Found_Text());
        path.clear();
        return;
    }
    f.open(QIODevice::ReadOnly);
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty() && lines.first() == QLatin1String("#bad")) {
        userIo().message(QStringLiteral("Invalid or unsupported file"));
        path.clear();
        return;
    }
    if (mode == 0) POI_Array.setCount(0);
    if (!lines.isEmpty() && lines.first() == QLatin1String("#truncated")) {
        Read_Truncated = 1;
        lines.removeFirst();
    } else if (!lines.isEmpty() && lines.first() == QLatin1String("#damaged")) {
        Note_Records_Left_Out(Damaged_By_Zeros_Reason());
        lines.removeFirst();
    } else if (!lines.isEmpty() && lines.first() == QLatin1String("#answered")) {
        Note_Records_Left_Out(QStringLiteral("discarded at the user's answer"), 1,
                              Left_Out_Cause::Answer);
        lines.removeFirst();
    }
    for (const QString& name : lines) {
        POI_Record r;
        r.Name = name;
        r.Source_File = path;
        POI_Array.append(r);
    }
    Page_Top = 1;
    POI_List_Update();
}

// A stand-in reader that runs out of memory half way, as a large read may on
// any of its threads: it clears the list (mode 0), starts a route and a
// progress, and adds POIs made on several threads until one allocation fails,
// in a thread that makes the POIs or in the one that adds them.
bool g_failWhileAdding = false;
void outOfMemoryRead(QString&, int mode) {
    if (mode == 0) {
        POI_Array.setCount(0);
        Route_Count = 0;
    }
    userIo().enterBusy();
    userIo().progressStart(false);
    Route_Table[++Route_Count].Name = QStringLiteral("half");
    Page_Top = 1;
    Produce_In_Order<POI_Record>(
        64,
        [](std::size_t k, POI_Record& r) {
            if (k == 40 && !g_failWhileAdding) throw std::bad_alloc();
            r.Name = QStringLiteral("M%1").arg(k);
        },
        [](std::size_t k, POI_Record& r) {
            if (k == 40 && g_failWhileAdding) throw std::bad_alloc();
            return POI_Array.append(r);
        });
    userIo().progressEnd();
    userIo().leaveBusy();
}

// What the stand-in writers were asked to do.
struct WriteLog {
    QStringList calls; // "name path mode index"
};
WriteLog g_writes;

Writer_Fn fakeWriter(const QString& name, bool ok) {
    return [name, ok](const QString& path, int mode, int index) {
        g_writes.calls << QStringLiteral("%1 %2 %3 %4").arg(name, path).arg(mode).arg(index);
        if (!ok) userIo().message(QStringLiteral("Cannot save to the specified file name"));
        return ok;
    };
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        Set_Caption(Plain_Title);
        Filter_Index = 0;
        setUserIo(&io);
        savedReaders = Reader_Table();
        savedWriters = Writer_Table();
        Register_Reader({QStringLiteral(".FKA"), QStringLiteral("fake"), fakeRead, {}});
        Register_Reader({QStringLiteral(".FKB"), QStringLiteral("fake"), fakeRead, {}});
        //                ext     filter  name     write                    clears in-place batch
        Register_Writer({".FKA", {}, "A", fakeWriter("A", true), true, true, true});
        Register_Writer({".FKN", {}, "N", fakeWriter("N", true), false, false, true});
        Register_Writer({".FKF", {}, "F", fakeWriter("F", false), true, true, true});
        g_writes = {};
        Set_Select_Card_Hook([this] { ++cardSelections; });
        Set_Save_Path_Hook(
            [this](const QString& title, const QString& def, QString& path, int& index) {
                dialogs << title + QLatin1Char('|') + def;
                if (dialogAnswer.isEmpty()) return false;
                path = dialogAnswer;
                index = dialogIndex;
                return true;
            });
        dir = test::newTempDir();
    }
    void TearDown() override {
        Reader_Table() = savedReaders;
        Writer_Table() = savedWriters;
        Set_Select_Card_Hook({});
        Set_Save_Path_Hook({});
        setUserIo(nullptr);
    }

    QString file(const QString& name, const QByteArray& content) {
        const QString p = dir + QLatin1Char('/') + name;
        test::writeAll(p, content);
        return p;
    }
    QStringList names() const {
        QStringList out;
        for (long i = 1; i <= POI_Count(); ++i) out << POI_Array.field(i, PoiField::Name);
        return out;
    }

    ScriptedUserIo io;
    std::vector<Reader_Entry> savedReaders;
    std::vector<Writer_Entry> savedWriters;
    int cardSelections = 0;
    QStringList dialogs;
    QString dialogAnswer;
    int dialogIndex = 0;
    QString dir;
};

// ---- Tables ----

TEST(DispatchTables, ReaderChosenByLastFourCharactersInAnyCase) {
    struct Case {
        const char* path;
        const char* reader; // "" = unsupported
    } cases[] = {
        {"/d/a.gpx", "Read_GPX"},  {"/d/a.GPX", "Read_GPX"},
        {"/d/a.jpg", "Read_JPG"},  {"/d/a.csv", "Read_CSV"},
        {"/d/a.ov2", "Read_OV2"},  {"/d/a.mgln", "Read_MGLN"},
        {"/d/amgln", "Read_MGLN"}, {"/d/a.kml", "Read_KML"},
        {"/d/a.loc", "Read_LOC"},  {"/d/a.xls", "Read_CSV"},
        {"/d/a.xlsx", "Read_CSV"}, {"/d/a.txt", ""},
        {"/d/a.gpx.bak", ""},      {"/d/gpx", ""},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromLatin1(c.path);
        const Reader_Entry* found = nullptr;
        for (const Reader_Entry& e : Reader_Table())
            if (e.ext == File_Extension(path)) found = &e;
        EXPECT_EQ(found ? found->name : QString(), QString::fromLatin1(c.reader))
            << qPrintable(c.path);
    }
}

TEST(DispatchTables, WriterChosenByExtensionAndFilterIndex) {
    struct Case {
        const char* path;
        int index;
        const char* writer;
        bool clears;
    } cases[] = {
        {"/o/x.gpx", 1, "Save_GPX", true},         {"/o/x.GPX", 0, "Save_GPX", true},
        {"/o/x.ov2", 7, "Save_OV2", true},         {"/o/x.kml", 8, "Save_KML", true},
        {"/o/x.csv", 2, "Save_MColumn", true},     {"/o/x.csv", 3, "Save_MColumn", true},
        {"/o/x.csv", 4, "Save_MColumn", true},     {"/o/x.csv", 5, "Save_CSV_4Col", true},
        {"/o/x.csv", 6, "Save_Device_CSV", true},  {"/o/x.csv", 9, "Save_Device_CSV", true},
        {"/o/x.csv", 12, "Save_Device_CSV", true}, {"/o/x.csv", 1, "Save_Device_CSV", true},
        {"/o/x.csv", 0, "Save_Device_CSV", true},  {"/o/x.xls", 3, "Save_MColumn", false},
        {"/o/x.xlsx", 4, "Save_MColumn", false},   {"/o/x.mgln", 13, "Save_MGLN", false},
        {"/o/x.gpi", 14, "Save_GPI", false},
    };
    for (const Case& c : cases) {
        const Writer_Entry* w = Find_Writer(QString::fromLatin1(c.path), c.index);
        ASSERT_NE(w, nullptr) << qPrintable(c.path);
        EXPECT_EQ(w->name, QString::fromLatin1(c.writer)) << c.path << " " << c.index;
        EXPECT_EQ(w->clearsModified, c.clears) << qPrintable(c.path);
    }
    EXPECT_EQ(Find_Writer(QStringLiteral("/o/x.txt"), 1), nullptr);
    EXPECT_EQ(Find_Writer(QStringLiteral("/o/x.gpx.bak"), 1), nullptr);

    // File > Save rewrites only GPX, OV2 and KML documents in place.
    QStringList inPlace;
    for (const Writer_Entry& e : Writer_Table())
        if (e.savesInPlace) inPlace << e.ext;
    EXPECT_EQ(inPlace, (QStringList{".GPX", ".OV2", ".KML"}));

    // The command line: a CSV output always goes to the M-Column writer.
    struct Batch {
        const char* path;
        const char* writer;
    } batch[] = {{"x.gpx", "Save_GPX"},     {"x.ov2", "Save_OV2"},     {"x.kml", "Save_KML"},
                 {"x.csv", "Save_MColumn"}, {"x.xls", "Save_MColumn"}, {"x.xlsx", "Save_MColumn"},
                 {"x.mgln", "Save_MGLN"},   {"x.gpi", "Save_GPI"}};
    for (const Batch& b : batch) {
        const Writer_Entry* w = Find_Batch_Writer(QString::fromLatin1(b.path));
        ASSERT_NE(w, nullptr) << b.path;
        EXPECT_EQ(w->name, QString::fromLatin1(b.writer)) << b.path;
    }
    EXPECT_EQ(Find_Batch_Writer(QStringLiteral("x.loc")), nullptr);
}

// Every unsupported-file message lists the formats its table really reads or
// writes, and names the extension as the file name has it.
TEST(DispatchTables, UnsupportedFileMessagesFollowTheTables) {
    const QString read = ". Only GPX, JPG, CSV, OV2, MGLN, KML, LOC, XLS and XLSX are supported.";
    const QString written = ". Only GPX, OV2, KML, CSV, XLS, XLSX, MGLN and GPI are supported.";
    struct Case {
        QString (*text)(const QString&);
        QString list;
    } cases[] = {{Open_Unsupported_Text, read},
                 {Merge_Unsupported_Text, read},
                 {Save_Unsupported_Text, written},
                 {Batch_Unsupported_Text, written}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.text("/d/notes.txt"), "Unsupported file extension .TXT" + c.list);
        EXPECT_EQ(c.text("/d/a.gpx.bak"), "Unsupported file extension .BAK" + c.list);
        EXPECT_EQ(c.text("/d/photo.jpeg"), "Unsupported file extension .JPEG" + c.list);
        EXPECT_EQ(c.text("/d.v2/o_noext"), "The file name o_noext has no extension" + c.list);
        EXPECT_EQ(c.text("/d/trailing."), "The file name trailing. has no extension" + c.list);
    }

    // A format joins the lists with its reader or writer, and not before.
    const auto readers = Reader_Table();
    const auto writers = Writer_Table();
    Register_Reader({".FKR", "r", {}, {}});
    Register_Writer({".FKW", {}, "w", {}, true, false, true});
    EXPECT_EQ(Open_Unsupported_Text("x.txt"), "Unsupported file extension .TXT" + read);
    EXPECT_EQ(Batch_Unsupported_Text("x.txt"), "Unsupported file extension .TXT" + written);
    Register_Reader({".FKR", "r", [](QString&, int) {}, {}});
    Register_Writer(
        {".FKW", {}, "w", [](const QString&, int, int) { return true; }, true, false, false});
    EXPECT_TRUE(Merge_Unsupported_Text("x.txt").endsWith(" XLSX and FKR are supported."));
    EXPECT_TRUE(Save_Unsupported_Text("x.txt").endsWith(" GPI and FKW are supported."));
    EXPECT_EQ(Batch_Unsupported_Text("x.txt"), "Unsupported file extension .TXT" + written);
    Reader_Table() = readers;
    Writer_Table() = writers;
    EXPECT_EQ(Unsupported_File_Text("x.txt", {".GPX"}),
              "Unsupported file extension .TXT. Only GPX is supported.");
}

TEST(DispatchTables, MessagesAndNames) {
    EXPECT_EQ(Saved_Count_Text(125), " 125 POIs saved!");
    EXPECT_EQ(Saved_Count_Text(1), " 1 POI saved!");
    EXPECT_EQ(Saved_Count_Text(0), " 0 POIs saved!");

    EXPECT_EQ(Default_Save_Name("/data/trip.gpx"), "trip");
    EXPECT_EQ(Default_Save_Name("/data/trip.mgln"), "trip.mgln");
    EXPECT_EQ(Default_Save_Name("/data/my.trip"), "my.trip");
    EXPECT_EQ(Default_Save_Name(""), "");
    EXPECT_EQ(Export_Title(2), "Export by Category...");
    EXPECT_EQ(Export_Title(6), "Export by...");
}

// ---- Open dispatcher and the reader convention ----

TEST_F(DispatchTest, SuccessfulOpenRecordsTheDocument) {
    const QString p = file("trip.fka", "A\nB\n");
    Modified_Flag = 1;
    QString path = p;
    Open_POI_File(path, 0);
    EXPECT_EQ(path, p);
    EXPECT_EQ(names(), (QStringList{"A", "B"}));
    EXPECT_EQ(Modified_Flag, 0);
    EXPECT_EQ(Current_File, p);
    EXPECT_EQ(Caption(), Document_Caption(p));
    EXPECT_EQ(Recent_Files[0], p);
    EXPECT_EQ(Last_Folder, QFileInfo(dir).absoluteFilePath() + "/");
    EXPECT_EQ(cardSelections, 1);
    EXPECT_TRUE(io.shown.isEmpty());

    // A trailing NUL from the open dialog is dropped; mode 1 appends.
    path = file("more.fkb", "C\n") + QChar(0);
    Open_POI_File(path, 1);
    EXPECT_EQ(names(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(Current_File, dir + "/more.fkb");
}

TEST_F(DispatchTest, NothingReadLeavesTheDocumentAlone) {
    const QString good = file("good.fka", "A\n");
    QString path = good;
    Open_POI_File(path, 0);
    Modified_Flag = 1; // an edit after the open

    struct Case {
        QString path;
        QString message;
    } cases[] = {
        {dir + "/missing.fka", File_Not_Found_Text()},
        {file("bad.fka", "#bad\n"), "Invalid or unsupported file"},
        {file("notes.txt", "X\n"), Open_Unsupported_Text(".TXT")},
        {file("a.gpx.bak", "X\n"), Open_Unsupported_Text(".BAK")},
    };
    for (const Case& c : cases) {
        io.shown.clear();
        const int cards = cardSelections;
        QString p = c.path;
        Open_POI_File(p, 0);
        EXPECT_EQ(io.lastMessage(), c.message) << qPrintable(c.path);
        EXPECT_EQ(names(), QStringList{"A"}) << qPrintable(c.path);
        EXPECT_EQ(Current_File, good);
        EXPECT_EQ(Caption(), Document_Caption(good));
        EXPECT_EQ(Modified_Flag, 1);
        EXPECT_EQ(Recent_Files[0], good);
        EXPECT_TRUE(Recent_Files[1].isEmpty());
        EXPECT_EQ(cardSelections, cards + 1) << "card 1 is selected in every case";
    }
    // An empty path does nothing at all.
    QString empty;
    const int cards = cardSelections;
    Open_POI_File(empty, 0);
    EXPECT_EQ(cardSelections, cards);
}

// In the window too, every reader refuses a path that names no plain file
// (here a link to the null device, which can be read without waiting), by
// File > Open, a drop or a recent file as by Merge Open: the list and the
// document stay as they were.
TEST_F(DispatchTest, EveryReaderRefusesAPathThatIsNoPlainFile) {
    const QString good = file("good.fka", "A\n");
    QString path = good;
    Open_POI_File(path, 0);
    // Nobody is asked about the OV2 terms here: the read is what is looked at.
    Set_OV2_Terms_Window([] { return OV2_Terms_Answer::Warned; });
    const auto noTermsWindow = qScopeGuard([] { Set_OV2_Terms_Window({}); });
    for (const QString& format : Reader_Formats()) {
        if (format.startsWith(".FK")) continue;
        const QString device = dir + "/in" + (format.startsWith('.') ? "" : ".") + format;
        ASSERT_TRUE(QFile::link("/dev/null", device)) << qPrintable(format);
        for (const bool merge : {false, true}) {
            const std::string what = format.toStdString() + (merge ? " merged" : " opened");
            io.shown.clear();
            QString p = device;
            if (merge)
                EXPECT_EQ(Merge_Files({p}), 0) << what;
            else
                EXPECT_EQ(Open_POI_File(p, 0), Open_Outcome::Not_Read) << what;
            EXPECT_EQ(io.lastMessage(), Not_Plain_File_Text(device)) << what;
            EXPECT_EQ(names(), QStringList{"A"}) << what;
            EXPECT_EQ(Current_File, good) << what;
            EXPECT_EQ(Modified_Flag, 0) << what;
            EXPECT_EQ(Recent_Files[0], good) << what;
        }
    }
}

// Memory that runs out anywhere in a read ends that read with a message:
// nothing of the file stays, the list, its routes and the document are as
// they were, nothing stays busy, and the program goes on.
TEST_F(DispatchTest, AReadThatRunsOutOfMemoryKeepsNothingOfTheFile) {
    Register_Reader({QStringLiteral(".FKM"), QStringLiteral("memory"), outOfMemoryRead, {}});
    const QString good = file("good.fka", "A\nB\n");
    const QString big = file("big.fkm", "");
    const QString out = dir + "/out.fka";
    for (const bool whileAdding : {false, true}) {
        g_failWhileAdding = whileAdding;
        Reset_Document();
        QString path = good;
        Open_POI_File(path, 0);
        Route_Count = 1;
        Route_Table[1].Name = QStringLiteral("kept");
        Modified_Flag = 1;
        const int cards = cardSelections;

        struct Entry {
            const char* name;
            std::function<bool()> read; // true: something was read
        } entries[] = {
            {"open",
             [&] {
                 QString p = big;
                 return Open_POI_File(p, 0) != Open_Outcome::Not_Read || !p.isEmpty();
             }},
            {"open appending",
             [&] {
                 QString p = big;
                 return Open_POI_File(p, 1) != Open_Outcome::Not_Read || !p.isEmpty();
             }},
            {"merge", [&] { return Merge_Files({big}) != 0; }},
            {"drop",
             [&] {
                 Open_Dropped_Files({big});
                 return Current_File != good;
             }},
        };
        for (const Entry& e : entries) {
            const std::string what = std::string(e.name) + (whileAdding ? ", adding" : "");
            io.shown.clear();
            EXPECT_FALSE(e.read()) << what;
            EXPECT_EQ(io.messages(), QStringList{Read_Out_Of_Memory_Text(big)}) << what;
            EXPECT_EQ(names(), (QStringList{"A", "B"})) << what;
            EXPECT_EQ(Route_Count, 1) << what;
            EXPECT_EQ(Route_Table[1].Name, "kept") << what;
            EXPECT_EQ(Current_File, good) << what;
            EXPECT_EQ(Caption(), Document_Caption(good)) << what;
            EXPECT_EQ(Modified_Flag, 1) << what;
            EXPECT_FALSE(io.busy()) << what;
            EXPECT_EQ(io.progressStarts, io.progressEnds) << what;
            EXPECT_EQ(Read_Truncated, 0) << what;
        }
        EXPECT_GT(cardSelections, cards);
        EXPECT_EQ(Recent_Files[0], good);

        // The recovery offer reads through the same door.
        const auto readers = Reader_Table();
        Register_Reader({QStringLiteral(".GPX"), QStringLiteral("memory"), outOfMemoryRead, {}});
        EXPECT_FALSE(Read_Recovery_File(file("QVN_temp_poi.gpx", "")));
        EXPECT_EQ(names(), (QStringList{"A", "B"}));
        Reader_Table() = readers;

        // A conversion writes nothing and fails.
        Reset_Document();
        io.shown.clear();
        const Command_Line_Result r = Process_Command_Line({good, big, "-o", out});
        EXPECT_EQ(r.unread, QStringList{big});
        EXPECT_FALSE(r.written);
        EXPECT_TRUE(g_writes.calls.isEmpty());
        ASSERT_EQ(io.messages().size(), 2);
        EXPECT_EQ(io.messages().at(0), Read_Out_Of_Memory_Text(big));
    }
    g_failWhileAdding = false;
    EXPECT_EQ(Run_Batch(Parse_Command_Line({good, big, "-o", out})), 1);
    EXPECT_TRUE(g_writes.calls.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out));
}

// A read that ended early, or that left records out because the file is
// damaged there, is not the file: the list stays unsaved under the plain title
// and File > Save asks for a path rather than write it over the file. Records
// left out at an answer leave a copy of the file, which File > Save writes in
// place. What was left out is said either way.
TEST_F(DispatchTest, AReadThatIsNotTheWholeFileIsNotACleanCopyOfIt) {
    const struct {
        const char* head;
        Open_Outcome outcome;
        QString leftOut; // the count line, with %1 for the path
    } cases[] = {
        {"#truncated", Open_Outcome::Cut_Short, {}},
        {"#damaged", Open_Outcome::Damaged,
         "1 record of %1 was left out: 1 " + Damaged_By_Zeros_Reason() + "."},
        {"#answered", Open_Outcome::Read,
         "1 record of %1 was left out: 1 discarded at the user's answer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        Reset_Document();
        Set_Caption(Plain_Title);
        dialogs.clear();
        g_writes = {};
        io.shown.clear();
        const QByteArray bytes = c.head + QByteArray("\nA\nB\n");
        const QString p = file("cut.fka", bytes);
        // What the read came to, as every reader's caller is told it: two
        // POIs added to the one there, and the record left out and why.
        POI_Array.append(POI_Record{});
        QString path = p;
        const Read_Outcome read = Run_Reader(*Find_Reader(p), path, 1);
        EXPECT_TRUE(read.read);
        EXPECT_EQ(read.pois, 2);
        EXPECT_EQ(read.leftOut, c.leftOut.isEmpty() ? 0 : 1);
        EXPECT_EQ(read.damaged, c.outcome == Open_Outcome::Damaged);
        EXPECT_EQ(read.cutShort, c.outcome == Open_Outcome::Cut_Short);
        EXPECT_FALSE(read.changed);
        EXPECT_EQ(read.whole(), c.outcome == Open_Outcome::Read);

        io.shown.clear();
        path = p;
        EXPECT_EQ(Open_POI_File(path, 0), c.outcome);
        EXPECT_EQ(names(), (QStringList{"A", "B"}));
        EXPECT_EQ(Read_Truncated, 0) << "the flag is consumed by the dispatcher";
        EXPECT_EQ(io.messages(),
                  c.leftOut.isEmpty() ? QStringList() : QStringList{c.leftOut.arg(p)});

        if (c.outcome == Open_Outcome::Read) {
            EXPECT_EQ(Modified_Flag, 0);
            EXPECT_EQ(Caption(), Document_Caption(Current_File));
            EXPECT_TRUE(File_Save());
            EXPECT_TRUE(dialogs.isEmpty());
            EXPECT_EQ(g_writes.calls, QStringList{"A " + Current_File + " 0 0"});
        } else {
            EXPECT_EQ(Modified_Flag, 1);
            EXPECT_EQ(Caption(), Plain_Title);
            // File > Save does not overwrite the original: it asks for a path.
            EXPECT_FALSE(File_Save());
            EXPECT_EQ(dialogs, QStringList{"Save File Dialog|cut"});
            EXPECT_TRUE(g_writes.calls.isEmpty());
        }
        EXPECT_EQ(test::readAll(p), bytes);

        // The next complete read is clean again.
        path = file("whole.fka", "C\n");
        Open_POI_File(path, 0);
        EXPECT_EQ(Modified_Flag, 0);
        EXPECT_EQ(Caption(), Document_Caption(path));
    }
}

TEST_F(DispatchTest, OpenCheckRunsOnlyForTheOpenDispatcher) {
    int checks = 0;
    bool accept = false;
    Register_Reader({".FKA", "fake", fakeRead, [&] {
                         ++checks;
                         return accept;
                     }});
    QString path = file("t.fka", "A\n");
    Open_POI_File(path, 0);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(POI_Count(), 0);
    EXPECT_TRUE(Current_File.isEmpty());
    accept = true;
    path = dir + "/t.fka";
    Open_POI_File(path, 0);
    EXPECT_EQ(POI_Count(), 1);
    EXPECT_EQ(checks, 2);
    Merge_Files({dir + "/t.fka"});
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(POI_Count(), 2);
}

// ---- Recent files ----

TEST_F(DispatchTest, RecentListOrder) {
    auto list = [] {
        QStringList out;
        for (int i = 0; i < 10; ++i) out << Recent_Files[std::size_t(i)];
        return out;
    };
    for (int k = 0; k < 10; ++k) Remember_Recent_File(QStringLiteral("/f%1").arg(k));
    EXPECT_EQ(list(),
              (QStringList{"/f9", "/f8", "/f7", "/f6", "/f5", "/f4", "/f3", "/f2", "/f1", "/f0"}));
    Remember_Recent_File("/f5"); // entry 4 moves to the top, 5..9 stay
    EXPECT_EQ(list(),
              (QStringList{"/f5", "/f9", "/f8", "/f7", "/f6", "/f4", "/f3", "/f2", "/f1", "/f0"}));
    Remember_Recent_File("/new"); // an eleventh file drops the last entry
    EXPECT_EQ(list(),
              (QStringList{"/new", "/f5", "/f9", "/f8", "/f7", "/f6", "/f4", "/f3", "/f2", "/f1"}));
    EXPECT_TRUE(Recent_Files[10].isEmpty());

    // The same file with another letter case is another entry.
    const QString upper = file("Trip.FKA", "A\n"), lower = file("trip.fka", "A\n");
    QString p = upper;
    Open_POI_File(p, 0);
    p = lower;
    Open_POI_File(p, 0);
    EXPECT_EQ(Recent_Files[0], lower);
    EXPECT_EQ(Recent_Files[1], upper);
    EXPECT_EQ(POI_Count(), 1);

    // Menu captions: "..." and the last 35 characters above 40; item 10 is "1&0".
    const QString p40 = "/" + QString(39, 'a'), p41 = "/" + QString(39, 'a') + "b";
    Recent_Files[0] = p40;
    Recent_Files[9] = p41;
    Recent_Files[5].clear();
    EXPECT_EQ(Recent_File_Caption(0), "&1 " + p40);
    EXPECT_EQ(Recent_File_Caption(9), "1&0 ..." + p41.right(35));
    EXPECT_EQ(Recent_File_Caption(5), "");
}

// ---- Merge, drop, New ----

TEST_F(DispatchTest, MergeAppendsAndKeepsTheDocument) {
    const QString first = file("first.fka", "A\n");
    QString p = first;
    Open_POI_File(p, 0);
    const QString b = file("b.fkb", "B\n"), c = file("c.fka", "C\n");
    EXPECT_EQ(
        Split_Open_Selection(dir + QChar(0) + "b.fkb" + QChar(0) + " c.fka " + QChar(0) + QChar(0)),
        (QStringList{b, c}));
    EXPECT_EQ(Split_Open_Selection(b + QChar(0)), QStringList{b});

    EXPECT_EQ(Merge_Files({b, dir + "/x.txt", dir + "/gone.fka", c}), 2);
    EXPECT_EQ(names(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(io.messages(), (QStringList{Merge_Unsupported_Text(".TXT"), File_Not_Found_Text()}));
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(Current_File, first);
    EXPECT_EQ(Caption(), Document_Caption(first));
    EXPECT_EQ(Recent_Files[0], first);
    EXPECT_TRUE(Recent_Files[1].isEmpty());
    // File > Save writes the merged list over the file opened first, unasked.
    EXPECT_TRUE(File_Save());
    EXPECT_EQ(g_writes.calls, QStringList{"A " + first + " 0 0"});
    EXPECT_TRUE(dialogs.isEmpty());

    // Nothing read: the flag stays as it was.
    Modified_Flag = 0;
    EXPECT_EQ(Merge_Files({dir + "/gone.fka"}), 0);
    EXPECT_EQ(Modified_Flag, 0);
}

TEST_F(DispatchTest, DropOfSeveralFilesGivesThePlainTitleAndSaveAsksForAPath) {
    const QString a = file("a.fka", "A\n"), b = file("b.fka", "B\n"), c = file("c.fka", "C\n");
    POI_Array.append(POI_Record{});
    Open_Dropped_Files({a, b, c});
    EXPECT_EQ(names(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(Caption(), Plain_Title);
    EXPECT_EQ(Current_File, c);
    EXPECT_EQ(Modified_Flag, 0);

    // File > Save must not put the three files' POIs into c.fka.
    EXPECT_FALSE(File_Save());
    EXPECT_EQ(dialogs, QStringList{"Save File Dialog|c"});
    EXPECT_TRUE(g_writes.calls.isEmpty());

    // One dropped file is an ordinary open.
    Open_Dropped_Files({a});
    EXPECT_EQ(names(), QStringList{"A"});
    EXPECT_EQ(Caption(), Document_Caption(a));
}

// After File > New there is no current file: File > Save asks where to
// save, and never writes the empty list over the file opened last.
TEST_F(DispatchTest, FileNewLeavesNoCurrentFile) {
    const QString a = file("a.fka", "A\nB\n");
    QString p = a;
    Open_POI_File(p, 0);
    Modified_Flag = 1;
    Current_POI = 2;
    Route_Count = 1;
    File_New();
    EXPECT_EQ(POI_Count(), 0);
    EXPECT_EQ(Current_POI, 0);
    EXPECT_EQ(Modified_Flag, 0);
    EXPECT_TRUE(Current_File.isEmpty());
    EXPECT_EQ(Caption(), Plain_Title);
    EXPECT_EQ(Route_Count, 1);
    EXPECT_EQ(Recent_Files[0], a); // the recent list stays

    EXPECT_FALSE(File_Save()); // the dialog is cancelled
    EXPECT_EQ(dialogs, QStringList{"Save File Dialog|"});
    EXPECT_TRUE(g_writes.calls.isEmpty());
    EXPECT_EQ(test::readAll(a), QByteArray("A\nB\n"));
}

// ---- Save side ----

TEST_F(DispatchTest, SaveToPathRecordsOnlyWhatWasWritten) {
    for (int k = 0; k < 3; ++k) POI_Array.append(POI_Record{});

    Modified_Flag = 1;
    EXPECT_TRUE(Save_To_Path(dir + "/out.fka", 1, 2));
    EXPECT_EQ(g_writes.calls.last(), "A " + dir + "/out.fka 2 1");
    EXPECT_EQ(Modified_Flag, 0);
    EXPECT_EQ(Current_File, dir + "/out.fka");
    EXPECT_EQ(Caption(), Document_Caption(dir + "/out.fka"));

    // A writer that keeps the unsaved changes (as the spreadsheet, MGLN and GPI ones).
    Modified_Flag = 1;
    EXPECT_TRUE(Save_To_Path(dir + "/out.fkn", 13, 0));
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(Current_File, dir + "/out.fkn");

    // A failed write and an unsupported extension record nothing.
    for (const QString& bad : {dir + "/out.fkf", dir + "/out.txt"}) {
        io.shown.clear();
        EXPECT_FALSE(Save_To_Path(bad, 1, 0));
        EXPECT_EQ(Modified_Flag, 1);
        EXPECT_EQ(Current_File, dir + "/out.fkn");
        EXPECT_EQ(Caption(), Document_Caption(dir + "/out.fkn"));
        EXPECT_EQ(io.messages().size(), 1);
    }
    EXPECT_EQ(io.lastMessage(), Save_Unsupported_Text(".TXT"));
    // A format whose writer is not built in yet counts as unsupported.
    Register_Writer({".FKZ", {}, "Z", {}, true, true, true});
    EXPECT_FALSE(Save_To_Path(dir + "/out.fkz", 1, 0));
    EXPECT_EQ(io.lastMessage(), Save_Unsupported_Text(".FKZ"));
}

TEST_F(DispatchTest, SaveAsUsesTheDialogHook) {
    Current_File = "/data/trip.fka";
    dialogAnswer.clear();
    EXPECT_FALSE(Save_POI_File("Save As...", 0));
    EXPECT_EQ(dialogs, QStringList{"Save As...|trip"});
    EXPECT_TRUE(g_writes.calls.isEmpty());
    EXPECT_EQ(Current_File, "/data/trip.fka");

    dialogAnswer = dir + "/x.fkn";
    dialogIndex = 4;
    EXPECT_TRUE(Save_POI_File(Export_Title(2), 2));
    EXPECT_EQ(g_writes.calls, QStringList{"N " + dir + "/x.fkn 2 4"});
    EXPECT_EQ(Current_File, dir + "/x.fkn");

    // After an export to a format saved in place, File > Save writes the
    // whole list, not split, to the name chosen for the export.
    dialogAnswer = dir + "/y.fka";
    dialogIndex = 0;
    EXPECT_TRUE(Save_POI_File(Export_Title(1), 1));
    g_writes.calls.clear();
    EXPECT_TRUE(File_Save());
    EXPECT_EQ(g_writes.calls, QStringList{"A " + dir + "/y.fka 0 0"});
}

TEST_F(DispatchTest, FileSaveInPlace) {
    for (int k = 0; k < 125; ++k) POI_Array.append(POI_Record{});
    const QString doc = dir + "/trip.fka";
    Current_File = doc;
    Set_Caption(Document_Caption(doc));
    Modified_Flag = 1;
    EXPECT_TRUE(File_Save());
    EXPECT_EQ(g_writes.calls, QStringList{"A " + doc + " 0 0"});
    EXPECT_EQ(io.messages(), QStringList{" 125 POIs saved!"});
    EXPECT_EQ(Modified_Flag, 0);
    EXPECT_TRUE(dialogs.isEmpty());

    // A failed in-place write keeps the changes and claims nothing.
    const QString failing = dir + "/trip.fkf";
    Current_File = failing;
    Set_Caption(Document_Caption(failing));
    Modified_Flag = 1;
    io.shown.clear();
    EXPECT_FALSE(File_Save());
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_FALSE(io.messages().join("").contains("POIs saved"));

    // A document of another format, or no document: the save dialog.
    Current_File = "/data/trip.fkn";
    Set_Caption(Document_Caption(Current_File));
    EXPECT_FALSE(File_Save());
    Current_File.clear();
    EXPECT_FALSE(File_Save());
    EXPECT_EQ(dialogs, (QStringList{"Save File Dialog|trip", "Save File Dialog|"}));
}

} // namespace
