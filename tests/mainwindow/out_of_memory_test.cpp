// Memory that runs out in the program's own readers and writers, on whatever
// thread: the test makes it run out on demand. A read fails at the slabs the
// list packs its records into; a write fails at its first large allocation.
// Each ends with a message, the run fails, and nothing is left half done.

#include <gtest/gtest.h>

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "mainwindow/command_line.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/recovery_file.h"
#include "mainwindow/save_dispatch.h"
#include "services/huge_pages.h"
#include "services/user_io.h"
#include "support/test_env.h"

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
} // namespace

// The program's allocations, made to fail on demand. Everything else goes to
// malloc as it would. Every plain form is replaced, so that whichever one
// allocates, the delete that frees it is this file's too: a sanitizer's own
// nothrow or array new must not meet this delete.
void* operator new(std::size_t n) {
    const std::size_t from = g_failFrom.load(std::memory_order_relaxed);
    if (from != 0 && n >= from) throw std::bad_alloc();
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
    QStringList files() const { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

    ScriptedUserIo io;
    std::vector<Reader_Entry> savedReaders;
    std::vector<Writer_Entry> savedWriters;
    QString dir;
};

} // namespace

// A workbook and a GPX file that run out of memory while they are read, early
// or late, end the conversion with the read's message and exit status 1;
// nothing is written, and every slab of the records read is let go of.
TEST_F(OutOfMemoryTest, AReadThatRunsOutOfMemoryEndsTheConversion) {
    const QString gpx = dir + "/in.gpx";
    // 12 MB of records: however the read shares them among its threads, and
    // whatever room this thread's slab has left, it takes more than three
    // new slabs.
    test::writeAll(gpx, gpxFile(400, 30000));
    const QString xlsx = dir + "/in.xlsx";
    // (The run also loads the column profiles the workbook is read with.)
    ASSERT_EQ(Run_Batch(Parse_Command_Line({gpx, "-o", xlsx})), 0);
    setUserIo(&io);
    const QString out = dir + "/out.gpx";
    for (const QString& in : {xlsx, gpx}) {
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
        }
    }
    failReads(xlsx, 1);
    EXPECT_EQ(Run_Batch(Parse_Command_Line({xlsx, "-o", out})), 1);
    setUserIo(&io);
    EXPECT_EQ(files(), (QStringList{"in.gpx", "in.xlsx"}));
}

// A writer that runs out of memory, here on the threads that format the
// waypoints, ends with its message and exit status 1; the file it replaces
// stays as it was and no temporary file is left beside it.
TEST_F(OutOfMemoryTest, AWriteThatRunsOutOfMemoryLeavesTheOutputAsItWas) {
    const QString in = dir + "/in.gpx";
    test::writeAll(in, gpxFile(3000, 1000)); // megabytes of waypoint text per slice
    const QString out = dir + "/out.gpx";
    test::writeAll(out, "the old output");
    Writer_Entry entry = *Find_Batch_Writer(out);
    entry.write = [write = entry.write](const QString& path, int mode, int index) {
        g_failFrom = std::size_t(1) << 20;
        const auto end = qScopeGuard([] { g_failFrom = 0; });
        return write(path, mode, index);
    };
    Register_Writer(entry);

    EXPECT_EQ(Run_Batch(Parse_Command_Line({in, "-o", out})), 1);
    setUserIo(&io);
    EXPECT_EQ(test::readAll(out), QByteArray("the old output"));
    EXPECT_EQ(files(), (QStringList{"in.gpx", "out.gpx"}));

    Reset_Document();
    const Command_Line_Result r = Process_Command_Line({in, "-o", out});
    EXPECT_FALSE(r.written);
    EXPECT_EQ(io.messages(), QStringList{Write_Out_Of_Memory_Text(out, 0)});
    EXPECT_FALSE(io.busy());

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
        EXPECT_EQ(io.messages(), QStringList{Write_Out_Of_Memory_Text(out, 0)}) << d.name;
        EXPECT_EQ(Modified_Flag, 1) << d.name;
        EXPECT_EQ(test::readAll(out), QByteArray("the old output")) << d.name;
        EXPECT_EQ(files(), (QStringList{"in.gpx", "out.gpx"})) << d.name;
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
