// Memory that runs out in the program's own readers and writers, on whatever
// thread: the test makes it run out on demand. A read fails at the slabs the
// list packs its records into; a write fails at its first large allocation,
// a workbook as it makes a row. Each ends with a message, the run fails, and
// nothing is left half done: no progress shown and no busy state outlives it.

#include <gtest/gtest.h>

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "formats/csv/csv_profiles.h"
#include "formats/csv/workbook_output.h"
#include "formats/gpx/favorites.h"
#include "mainwindow/autosave.h"
#include "mainwindow/command_line.h"
#include "mainwindow/format_table.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/recovery_file.h"
#include "mainwindow/save_dispatch.h"
#include "services/huge_pages.h"
#include "services/settings.h"
#include "services/settings_store.h"
#include "services/system_utils.h"
#include "services/user_io.h"
#include "support/test_env.h"
#include "web/outside_programs.h"
#include "web/web_work_files.h"

#include <QDir>
#include <QScopeGuard>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

// Readable QStrings in failure output.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
// While not 0, every operator new of at least this many bytes fails.
std::atomic<std::size_t> g_failFrom{0};
// When set, the next operator new fails, and only that one: the large
// allocation that did not fit, with room left for what follows it.
std::atomic<bool> g_failNext{false};

} // namespace

// The program's allocations, made to fail on demand. Everything else goes to
// malloc as it would. Every plain form is replaced, so that whichever one
// allocates, the delete that frees it is this file's too: a sanitizer's own
// nothrow or array new must not meet this delete.
void* operator new(std::size_t n) {
    const std::size_t from = g_failFrom.load(std::memory_order_relaxed);
    if (from != 0 && n >= from) throw std::bad_alloc();
    if (g_failNext.load(std::memory_order_relaxed) && g_failNext.exchange(false))
        throw std::bad_alloc();
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return ::operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return ::operator new(n, t);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

using namespace qvn;

namespace {

// A GPX file of count waypoints whose names take nameChars characters.
QByteArray gpxFile(int count, int nameChars) {
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                      "<gpx version=\"1.1\" creator=\"test\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\">\r\n";
    const QByteArray name(nameChars, 'n');
    for (int k = 0; k < count; ++k)
        text += "<wpt lat=\"48." + QByteArray::number(k) + "\" lon=\"11.5\"><name>" +
                QByteArray::number(k) + name + "</name></wpt>\r\n";
    return text + "</gpx>\r\n";
}

// What the user is told, word for word: a plain write wrote nothing; an
// export by a field keeps the files it had finished.
QString saveText(const QString& path) {
    return "The file " + path +
           " could not be written: there was not enough memory to write it. Nothing was "
           "written; a file of that name is as it was before.";
}
QString exportText(const QString& path) {
    return "The export to " + path +
           " could not be written: there was not enough memory to write it. The files of the "
           "export finished before stay; the one it was writing was not kept.";
}

// count POIs of category whose names take nameChars characters.
void addPois(int count, int nameChars, const QString& category) {
    const QString name(nameChars, QLatin1Char('n'));
    for (int k = 0; k < count; ++k) {
        POI_Record r;
        r.Latitude = QString::number(48 + k % 1000 / 1000.0, 'f', 6);
        r.Longitude = QStringLiteral("11.5");
        r.Name = QString::number(k) + name;
        r.Comment = QStringLiteral("a comment");
        r.Category = category;
        POI_Array.append(r);
    }
}

// Megabytes of waypoint text in every slice the GPX writer formats.
constexpr int kLargeNames = 1000;
constexpr int kManyPois = 3000;
constexpr std::size_t kLarge = std::size_t(1) << 20;

class OutOfMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        setUserIo(&io);
        savedReaders = Reader_Table();
        savedWriters = Writer_Table();
        dir = test::newTempDir();
    }
    void TearDown() override {
        Fail_Huge_Pages_After(-1);
        g_failFrom = 0;
        Workbook_Row_Hook = nullptr;
        Reader_Table() = savedReaders;
        Writer_Table() = savedWriters;
        setUserIo(nullptr);
    }
    // The program's reader of path, with the slabs failing after the first
    // maps mappings while it reads.
    void failReads(const QString& path, long maps) {
        Reader_Entry entry = *Find_Reader(path);
        entry.read = [read = entry.read, maps](QString& path, int mode) {
            Fail_Huge_Pages_After(maps);
            const auto end = qScopeGuard([] { Fail_Huge_Pages_After(-1); });
            read(path, mode);
        };
        Register_Reader(entry);
    }
    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden);
    }
    QStringList files() const { return filesIn(dir); }
    // What this process has open (the targets of its file descriptors).
    static QStringList filesOpen() {
        QStringList open;
        for (const QFileInfo& fd : QDir("/proc/self/fd")
                                       .entryInfoList(QDir::AllEntries | QDir::System |
                                                      QDir::Hidden | QDir::NoDotAndDotDot))
            open << fd.symLinkTarget();
        open.sort();
        return open;
    }

    // Puts in place of the writer of path one that shows its progress, as a
    // long write does, and ends it only when it returns; arm makes memory
    // run out during the write. A progress and a busy state left open by a
    // write that memory ended are the door's to end.
    static void failWrites(const QString& path, const std::function<void()>& arm) {
        Writer_Entry entry = *Find_Writer(path, 0);
        entry.write = [write = entry.write, arm](const QString& path, int mode, int index) {
            UserIo& io = userIo();
            io.progressStart(false);
            io.enterBusy();
            arm();
            const auto end = qScopeGuard([] {
                g_failFrom = 0;
                Workbook_Row_Hook = nullptr;
            });
            const bool ok = write(path, mode, index);
            io.leaveBusy();
            io.progressEnd();
            return ok;
        };
        Register_Writer(entry);
    }
    static void failLarge() { g_failFrom = kLarge; }
    // Memory runs out as the workbook writers make the row of POI number
    // row (from 0) of the export, in their temporary file.
    static std::function<void()> failAtRow(int row) {
        return [row] {
            Workbook_Row_Hook = [left = row]() mutable {
                if (left-- == 0) throw std::bad_alloc();
            };
        };
    }
    // No progress and no busy state outlives a failed operation.
    void expectIdle(const std::string& what) const {
        EXPECT_FALSE(io.busy()) << what;
        EXPECT_EQ(io.progressStarts, io.progressEnds) << what;
    }

    ScriptedUserIo io;
    std::vector<Reader_Entry> savedReaders;
    std::vector<Writer_Entry> savedWriters;
    QString dir;
};

} // namespace

// A workbook, a CSV file and a GPX file that run out of memory while they are
// read, early or late, on whatever thread, end the conversion with the read's
// message and exit status 1; nothing is written, and every slab of the
// records read is let go of.
TEST_F(OutOfMemoryTest, AReadThatRunsOutOfMemoryEndsTheConversion) {
    const QString gpx = dir + "/in.gpx";
    // 12 MB of records: however the read shares them among its threads, and
    // whatever room this thread's slab has left, it takes more than three
    // new slabs.
    test::writeAll(gpx, gpxFile(400, 30000));
    const QString xlsx = dir + "/in.xlsx";
    // (The run also loads the column profiles the workbook is read with.)
    ASSERT_EQ(Run_Batch(Parse_Command_Line({gpx, "-o", xlsx})), 0);
    const QString csv = dir + "/in.csv";
    ASSERT_EQ(Run_Batch(Parse_Command_Line({gpx, "-o", csv})), 0);
    setUserIo(&io);
    const QString out = dir + "/out.gpx";
    for (const QString& in : {xlsx, csv, gpx}) {
        for (const long maps : {0L, 1L, 3L}) {
            const std::string what = in.toStdString() + " after " + std::to_string(maps);
            Reset_Document();
            io.shown.clear();
            const std::size_t mapped = Huge_Pages_Mapped();
            failReads(in, maps);
            const Command_Line_Result r = Process_Command_Line({in, "-o", out});
            Reader_Table() = savedReaders;
            EXPECT_EQ(r.unread, QStringList{in}) << what;
            EXPECT_FALSE(r.written) << what;
            EXPECT_EQ(io.messages().count(Read_Out_Of_Memory_Text(in)), 1)
                << what << "\n"
                << qPrintable(io.messages().join('\n'));
            EXPECT_EQ(POI_Count(), 0) << what;
            // This thread may have taken one new slab for records of its own.
            EXPECT_LE(Huge_Pages_Mapped(), mapped + kHugePage) << what;
            // The reader's progress and busy state end with it.
            expectIdle(what);
        }
    }
    failReads(xlsx, 1);
    EXPECT_EQ(Run_Batch(Parse_Command_Line({xlsx, "-o", out})), 1);
    setUserIo(&io);
    EXPECT_EQ(files(), (QStringList{"in.csv", "in.gpx", "in.xlsx"}));
}

// A writer that runs out of memory, here on the threads that format the
// waypoints, ends with its message and exit status 1; the file it replaces
// stays as it was, no temporary file is left beside it, and the progress the
// write showed is ended.
TEST_F(OutOfMemoryTest, AWriteThatRunsOutOfMemoryLeavesTheOutputAsItWas) {
    const QString in = dir + "/in.gpx";
    test::writeAll(in, gpxFile(kManyPois, kLargeNames));
    const QString out = dir + "/out.gpx";
    test::writeAll(out, "the old output");
    failWrites(out, failLarge);

    EXPECT_EQ(Run_Batch(Parse_Command_Line({in, "-o", out})), 1);
    setUserIo(&io);
    EXPECT_EQ(test::readAll(out), QByteArray("the old output"));
    EXPECT_EQ(files(), (QStringList{"in.gpx", "out.gpx"}));

    Reset_Document();
    const Command_Line_Result r = Process_Command_Line({in, "-o", out});
    EXPECT_FALSE(r.written);
    EXPECT_EQ(io.messages(), QStringList{saveText(out)});
    expectIdle("command line");

    // The window's saves and the recovery file go through the same door;
    // nothing is recorded as saved.
    struct Door {
        const char* name;
        std::function<bool()> write;
    } doors[] = {
        {"save as", [&] { return Save_To_Path(out, 0, 0); }},
        {"save",
         [&] {
             Current_File = out;
             Set_Caption(Document_Caption(out));
             return File_Save();
         }},
        {"recovery", [&] { return Write_Recovery_File(out); }},
    };
    for (const Door& d : doors) {
        io.shown.clear();
        Current_File.clear();
        Modified_Flag = 1;
        EXPECT_FALSE(d.write()) << d.name;
        EXPECT_EQ(io.messages(), QStringList{saveText(out)}) << d.name;
        EXPECT_EQ(Modified_Flag, 1) << d.name;
        EXPECT_EQ(test::readAll(out), QByteArray("the old output")) << d.name;
        EXPECT_EQ(files(), (QStringList{"in.gpx", "out.gpx"})) << d.name;
        expectIdle(d.name);
    }
}

// An export by a field that runs out of memory keeps the files it had
// finished and says so; the file it was writing stays as it was before.
TEST_F(OutOfMemoryTest, AnExportThatRunsOutOfMemoryKeepsTheFilesItFinished) {
    addPois(2, 10, "a");
    addPois(kManyPois, kLargeNames, "b"); // the second file needs megabytes
    const QString out = dir + "/out.gpx";
    test::writeAll(dir + "/out_b.gpx", "the old output");
    failWrites(out, failLarge);
    Set_Save_Path_Hook([&](const QString&, const QString&, QString& path, int& filterIndex) {
        path = out;
        filterIndex = 0;
        return true;
    });
    const auto end = qScopeGuard([] { Set_Save_Path_Hook(nullptr); });
    Modified_Flag = 1;

    EXPECT_FALSE(Save_POI_File(Export_Title(Export_Category), Export_Category));
    EXPECT_EQ(io.messages(), QStringList{exportText(out)});
    EXPECT_EQ(files(), (QStringList{"out_a.gpx", "out_b.gpx"}));
    EXPECT_TRUE(test::readAll(dir + "/out_a.gpx").contains("0nnnnnnnnnn"));
    EXPECT_EQ(test::readAll(dir + "/out_b.gpx"), QByteArray("the old output"));
    EXPECT_EQ(Modified_Flag, 1);
    expectIdle("export");
}

// "Save to Garmin Favorites" that runs out of memory leaves the copy on the
// device as it was and the list unsaved, and claims no success.
TEST_F(OutOfMemoryTest, AFavoritesSaveThatRunsOutOfMemoryLeavesTheDeviceCopyAsItWas) {
    const QString garmin = dir + "/Garmin/GPX";
    QDir().mkpath(garmin);
    test::writeAll(garmin + "/Current.gpx", "<gpx/>");
    const QString target = garmin + "/QVN.gpx";
    test::writeAll(target, "the old output");
    Set_Volume_Lister([this] { return QList<Mounted_Volume>{{dir, "/dev/sdb1", "vfat"}}; });
    Install_File_Hooks();
    const auto end = qScopeGuard([] {
        Set_Volume_Lister(nullptr);
        Set_Favorites_Io({});
        Set_Recovery_Io({});
    });
    addPois(kManyPois, kLargeNames, "");
    Modified_Flag = 1;
    failWrites(target, failLarge);

    Menu_File_Save_Favorites_Click();
    EXPECT_EQ(io.messages(), QStringList{saveText(target)});
    EXPECT_EQ(test::readAll(target), QByteArray("the old output"));
    EXPECT_EQ(filesIn(garmin), (QStringList{"Current.gpx", "QVN.gpx"}));
    EXPECT_EQ(Modified_Flag, 1);
    expectIdle("favorites");
}

// The GPX file handed over to MapSource or BaseCamp that runs out of memory:
// the file of an earlier hand-over stays as it was, nothing is left in the
// work folder, and no program starts.
TEST_F(OutOfMemoryTest, AHandOverThatRunsOutOfMemoryStartsNoProgram) {
    struct Starter : Program_Starter {
        QStringList started;
        QString locate(Outside_Program) override { return QStringLiteral("/bin/true"); }
        bool start(const QString& program, const QStringList&) override {
            started << program;
            return true;
        }
    } starter;
    const QString work = dir + "/work";
    QDir().mkpath(work);
    const QString savedWorkFile = Work_File;
    Work_File = work + "/QVN.tmp";
    setProgramStarter(&starter);
    const auto end = qScopeGuard([&] {
        setProgramStarter(nullptr);
        Work_File = savedWorkFile;
    });
    addPois(kManyPois, kLargeNames, "");
    struct Case {
        const char* name;
        void (*click)();
        QString file;
    } cases[] = {
        {"MapSource", Menu_Tools_MapSource_Edit_Click, MapSource_Handover_File()},
        {"BaseCamp", Menu_Tools_BaseCamp_Edit_Click, BaseCamp_Handover_File()},
    };
    for (const Case& c : cases) {
        io.shown.clear();
        test::writeAll(c.file, "an earlier hand-over");
        const QStringList before = filesIn(work);
        g_failFrom = kLarge;
        c.click();
        g_failFrom = 0;
        EXPECT_EQ(io.messages(), QStringList{saveText(c.file)}) << c.name;
        EXPECT_EQ(test::readAll(c.file), QByteArray("an earlier hand-over")) << c.name;
        EXPECT_EQ(filesIn(work), before) << c.name;
        EXPECT_EQ(starter.started, QStringList()) << c.name;
        expectIdle(c.name);
    }
}

// Workbooks that run out of memory while their rows are written, at the
// first row or in the second sheet of an export: the workbook of that name
// stays as it was, and neither the temporary file beside it nor a work file
// of the writer is left, nor a file of either left open.
TEST_F(OutOfMemoryTest, AWorkbookThatRunsOutOfMemoryLeavesNoTemporaryFile) {
    const auto columns = Column_Table;
    const auto end = qScopeGuard([columns] { Column_Table = columns; });
    for (int n = 1; n <= kCsvColumns; ++n) Column_Table[std::size_t(n)] = Default_Column(n);
    addPois(100, 20, "a");
    addPois(100, 20, "b");
    const QString work = Temp_Folder();
    ASSERT_FALSE(work.isEmpty());
    struct Case {
        const char* file;
        int mode;
        int row;
    } cases[] = {{"out.xls", 0, 0},
                 {"out.xlsx", 0, 0},
                 {"out.xls", Export_Category, 150},
                 {"out.xlsx", Export_Category, 150}};
    for (const Case& c : cases) {
        const std::string what = std::string(c.file) + " mode " + std::to_string(c.mode);
        const QString out = dir + "/" + c.file;
        test::writeAll(out, "the old output");
        const QStringList before = files();
        const QStringList workBefore = filesIn(work);
        const QStringList openBefore = filesOpen();
        io.shown.clear();
        Modified_Flag = 1;
        failWrites(out, failAtRow(c.row));
        EXPECT_FALSE(Save_To_Path(out, 0, c.mode)) << what;
        Writer_Table() = savedWriters;
        EXPECT_EQ(io.messages(), QStringList{c.mode == 0 ? saveText(out) : exportText(out)})
            << what;
        EXPECT_EQ(test::readAll(out), QByteArray("the old output")) << what;
        EXPECT_EQ(files(), before) << what;
        EXPECT_EQ(filesIn(work), workBefore) << what;
        EXPECT_EQ(filesOpen(), openBefore) << what;
        EXPECT_EQ(Modified_Flag, 1) << what;
        expectIdle(what);
    }
}

// A batch of settings changes (the recent-file list is stored as one) that
// runs out of memory while it is written at its end: the batch ends with the
// message of a write that memory ended instead of ending the program, the
// store file stays as it was, and the next change is written at once again.
TEST_F(OutOfMemoryTest, ASettingsBatchThatRunsOutOfMemoryEndsWithItsMessage) {
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (dir + "/config").toUtf8());
    Set_INI_Folder(dir);
    const auto end = qScopeGuard([&] {
        g_failNext = false;
        INI_Mode = 0;
        Set_INI_Folder(QString());
        qputenv("XDG_CONFIG_HOME", savedConfig);
        Reg_Reload_Store();
    });
    const QString hkcu = "HKCU";
    for (int ini = 0; ini <= 1; ++ini) {
        const std::string what = ini ? "INI" : "registry";
        Reg_Reload_Store();
        INI_Mode = ini;
        const QString file = ini ? INI_File_Path() : dir + "/config/Drennix/Quorvin/settings.reg";
        ASSERT_EQ(Reg_Write_Value(hkcu, Config_Key, "Before", "S", "1"), Reg_OK) << what;
        const QByteArray before = test::readAll(file);
        io.shown.clear();
        {
            Reg_Batch batch;
            Reg_Write_Value(hkcu, Settings_Key, "File0", "S", dir + "/in.gpx");
            g_failNext = true; // the first allocation of the batch's write
        }
        EXPECT_FALSE(g_failNext) << what;
        EXPECT_EQ(io.messages(), QStringList{Write_Out_Of_Memory_Text(file, 0)}) << what;
        EXPECT_EQ(test::readAll(file), before) << what;
        QString value;
        Reg_Read_Value(hkcu, Settings_Key, "File0", "S", "none", value);
        EXPECT_EQ(value, "none") << what;
        // No batch is left open: a change goes to the file at once.
        ASSERT_EQ(Reg_Write_Value(hkcu, Config_Key, "After", "S", "1"), Reg_OK) << what;
        EXPECT_TRUE(test::readAll(file).contains("After")) << what;
    }
}

// A batch whose room for one more entry cannot be had keeps every record it
// held, and takes the next one once there is room again.
TEST(PoiBatchOutOfMemory, AnEntryThatCannotBeAddedTakesNoOtherWithIt) {
    POI_Record r;
    r.field(PoiField::Name) = "n";
    for (const std::size_t held : {std::size_t(0), std::size_t(1), std::size_t(4)}) {
        PoiBatch batch;
        for (std::size_t k = 0; k < held; ++k) batch.add(r);
        g_failFrom = 1; // the entry's room is asked for first: it fails there
        EXPECT_THROW(batch.add(r), std::bad_alloc) << held;
        g_failFrom = 0;
        EXPECT_EQ(batch.size(), held);
        batch.add(r);
        EXPECT_EQ(batch.size(), held + 1);
    }
}
