// The command line: token meanings and order in process (with stand-in
// formats), and whole conversions by running the built program without a
// display.

#include <gtest/gtest.h>

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/binary/exif_fixture.h"
#include "formats/binary/gpi_media.h"
#include "formats/binary/jpg_reader.h"
#include "formats/binary/mgln_file.h"
#include "formats/binary/ov2_file.h"
#include "formats/csv/csv_profiles.h"
#include "formats/csv/csv_reader.h"
#include "formats/csv/workbook_output.h"
#include "formats/gpx/markup_reading.h"
#include "mainwindow/command_line.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/recovery_file.h"
#include "mainwindow/save_dispatch.h"
#include "services/huge_pages.h"
#include "services/settings.h"
#include "services/settings_store.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QtEndian>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace qvn;

namespace {

// ---- In process, with stand-in formats ----

void fakeRead(QString& path, int mode) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        userIo().message(File_Not_Found_Text());
        path.clear();
        return;
    }
    if (mode == 0) POI_Array.setCount(0);
    for (const QString& n : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
        POI_Record r;
        r.Name = n;
        POI_Array.append(r);
    }
}

// Reads like fakeRead, then reports that the file ended early.
void cutShortRead(QString& path, int mode) {
    fakeRead(path, mode);
    Read_Truncated = 1;
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        Set_Caption(Plain_Title);
        setUserIo(&io);
        savedReaders = Reader_Table();
        savedWriters = Writer_Table();
        Register_Reader({".FKA", "fake", fakeRead, {}});
        Register_Reader({".FKC", "cut short", cutShortRead, {}});
        Register_Writer({".FKA",
                         {},
                         "A",
                         [this](const QString& path, int mode, int index) {
                             writes << QStringLiteral("%1 %2 %3 n=%4")
                                           .arg(path)
                                           .arg(mode)
                                           .arg(index)
                                           .arg(POI_Count());
                             return true;
                         },
                         true,
                         true,
                         true});
        dir = test::newTempDir();
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir);
    }
    void TearDown() override {
        QDir::setCurrent(oldCwd);
        Reader_Table() = savedReaders;
        Writer_Table() = savedWriters;
        setUserIo(nullptr);
    }
    QString file(const QString& name, const QByteArray& content) {
        test::writeAll(dir + "/" + name, content);
        return dir + "/" + name;
    }

    ScriptedUserIo io;
    std::vector<Reader_Entry> savedReaders;
    std::vector<Writer_Entry> savedWriters;
    QStringList writes;
    QString dir, oldCwd;
};

TEST(CommandLineTokens, WhichRunsAreConversions) {
    struct Case {
        QStringList args;
        bool batch;
    } cases[] = {
        {{"a.gpx", "-o", "out.kml"}, true},
        {{"-o", "out.kml"}, true},
        {{"a.gpx", "-o", "-c3", "out.csv"}, true},
        {{"a.gpx", "-output", "out.csv"}, true}, // any token beginning with "-o"
        {{"a.gpx", "-o"}, false},                // "-o" last: the window opens
        {{"a.gpx", "-o", "-c3", "-ini", ""}, false},
        {{"a.gpx", "b.kml"}, false},
        {{}, false},
        {{"-reset"}, false},
        // A bare "-c" takes the number after it.
        {{"a.csv", "-o", "-c", "2", "out.gpx"}, true},
        {{"a.csv", "-o", "-c", "2"}, false},
        {{"a.csv", "-o", "-c", "out.gpx"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Is_Batch_Command_Line(c.args), c.batch) << qPrintable(c.args.join(' '));
    EXPECT_TRUE(Is_Reset_Command_Line({"-reset"}));
    EXPECT_FALSE(Is_Reset_Command_Line({"-reset", "a.gpx"}));
    EXPECT_FALSE(Is_Reset_Command_Line({"-Reset"}));
}

// "-o" given without an output name, or more than once, stops the run before
// anything is read: there is no window to fall back to.
TEST(CommandLineTokens, UsageErrors) {
    const QString noName = "-o needs an output file name";
    const QString twice = "-o is given more than once";
    struct Case {
        QStringList args;
        QString error;
    } cases[] = {
        {{"a.gpx", "-o"}, noName},
        {{"-o"}, noName},
        {{"a.gpx", "-o", "-c3", "-ini", ""}, noName},
        {{"a.csv", "-o", "-c", "2"}, noName},
        {{"a.gpx", "-o", "b.kml", "-o", "c.kml"}, twice},
        {{"a.gpx", "-o", "-o", "c.kml"}, twice},
        {{"a.gpx", "-o", "b.kml", "-output"}, twice},
        {{"a.gpx", "-o", "b.kml"}, ""},
        {{"a.gpx", "-o", "-c", "out.gpx"}, ""},
        {{"a.gpx", "b.kml"}, ""},
        {{}, ""},
        {{"-reset"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Command_Line_Usage_Error(c.args), c.error) << qPrintable(c.args.join(' '));
}

TEST_F(CommandLineTest, TokensInOrder) {
    file("a.fka", "A1\nA2\n");
    file("b.fka", "B1\n");
    // "sub/.." leads back here only through a folder sub that is there.
    QDir().mkpath(dir + "/sub");
    // Relative paths are taken against the current folder; "-c" and "-ini"
    // between "-o" and the output do not end the wait for the output; tokens
    // after the output are not looked at.
    const Command_Line_Result r = Process_Command_Line(
        {"a.fka", "-ini", "", "sub/../b.fka", "-o", "-c3", "-ini", "out.fka", "c.fka", "-c0"});
    EXPECT_EQ(r.inputs, 2);
    EXPECT_TRUE(r.converted);
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.output, dir + "/out.fka");
    EXPECT_EQ(writes, QStringList{dir + "/out.fka 0 0 n=3"});
    EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
    EXPECT_EQ(Current_File, dir + "/b.fka");
    EXPECT_EQ(QDir::currentPath(), dir);
}

TEST_F(CommandLineTest, InvalidProfileValuesAndMissingInputs) {
    file("a.fka", "A\n");
    const Command_Line_Result r = Process_Command_Line(
        {"-c", "-c0", "-c10", "-c2.5", "-cx", "-c9", "-c1", "missing.fka", "a.fka", "x.txt"});
    EXPECT_FALSE(r.converted);
    EXPECT_EQ(r.inputs, 3); // counted whether or not they could be read
    EXPECT_EQ(io.messages(), (QStringList{Invalid_Option_Text("-c"), Invalid_Option_Text("-c0"),
                                          Invalid_Option_Text("-c10"), Invalid_Option_Text("-c2.5"),
                                          Invalid_Option_Text("-cx"), File_Not_Found_Text(),
                                          Open_Unsupported_Text(".TXT")}));
    EXPECT_EQ(POI_Count(), 1);
}

TEST_F(CommandLineTest, ProfileNumberAsItsOwnToken) {
    file("a.fka", "A\n");
    Reg_Write_Value("HKCU", CSV_Fields_Key + "\\CSV Profile 3", "Col1", "S", "Fax");
    Process_Command_Line({"-c", "3", "a.fka"});
    EXPECT_TRUE(io.shown.isEmpty()) << qPrintable(io.messages().join('\n'));
    EXPECT_EQ(CSV_Profile_Current, "3");
    EXPECT_EQ(Column_Table[1], "Fax");
    EXPECT_EQ(POI_Count(), 1);

    // Not followed by a number: "-c" alone is invalid, and what follows is a file.
    Process_Command_Line({"-c", "a.fka", "-c", "10", "-c4"});
    EXPECT_EQ(io.messages(),
              (QStringList{Invalid_Option_Text("-c"), Invalid_Option_Text("-c 10")}));
    EXPECT_EQ(POI_Count(), 2);
    EXPECT_EQ(CSV_Profile_Current, "4");
    EXPECT_EQ(Column_Table[1], "Longitude");
    Reset_CSV_Profiles();
}

// The line is read once; the conversion test, the usage check, the reset test
// and the processing of the tokens all take that one reading.
TEST_F(CommandLineTest, OneReadingOfTheLineForEveryUser) {
    file("a.fka", "A\n");
    using K = Command_Line_Step::Kind;
    const QString noName = "-o needs an output file name";
    const QString twice = "-o is given more than once";
    struct Case {
        QStringList args;
        std::vector<Command_Line_Step> steps;
        QString output; // empty: no conversion
        QString error;
        bool reset = false;
        bool ini = false;
    } cases[] = {
        {{"a.fka", "-c"}, {{K::Input, "a.fka"}, {K::Invalid_Option, "-c"}}, "", ""},
        {{"-c", "x.fka", "a.fka"},
         {{K::Invalid_Option, "-c"}, {K::Input, "x.fka"}, {K::Input, "a.fka"}},
         "",
         ""},
        {{"-c", "7", "a.fka", "-c", "12"},
         {{K::Profile, "7"}, {K::Input, "a.fka"}, {K::Invalid_Option, "-c 12"}},
         "",
         ""},
        {{"a.fka", "-o", "-ini", "out.fka"}, {{K::Input, "a.fka"}}, "out.fka", "", false, true},
        {{"a.fka", "-o", "-c", "out.fka"},
         {{K::Input, "a.fka"}, {K::Invalid_Option, "-c"}},
         "out.fka",
         ""},
        {{"-reset", "a.fka"}, {{K::Input, "-reset"}, {K::Input, "a.fka"}}, "", ""},
        {{" -reset "}, {{K::Input, " -reset "}}, "", "", true},
        {{"-x", "-o", "out.fka"}, {{K::Input, "-x"}}, "out.fka", ""},
        {{"-o", "-reset"}, {}, "-reset", ""},
        {{"a.fka", "-o", "-out.fka"}, {{K::Input, "a.fka"}}, "", twice},
        {{"a.fka", "-o", "-c2.fka"},
         {{K::Input, "a.fka"}, {K::Invalid_Option, "-c2.fka"}},
         "",
         noName},
        {{"a.fka", "-o", "out.fka", "-o"}, {{K::Input, "a.fka"}}, "out.fka", twice},
        {{"a.fka", "-o", "out.fka", "b.fka", "-c3", "-ini"},
         {{K::Input, "a.fka"}},
         "out.fka",
         "",
         false,
         true},
    };
    for (const Case& c : cases) {
        const QString args = c.args.join('|');
        const Command_Line line = Parse_Command_Line(c.args);
        EXPECT_TRUE(line.steps == c.steps) << qPrintable(args);
        EXPECT_EQ(line.converts, !c.output.isEmpty()) << qPrintable(args);
        EXPECT_EQ(line.output, c.output) << qPrintable(args);
        EXPECT_EQ(line.usageError, c.error) << qPrintable(args);
        EXPECT_EQ(line.reset, c.reset) << qPrintable(args);
        EXPECT_EQ(line.ini, c.ini) << qPrintable(args);

        EXPECT_EQ(Is_Batch_Command_Line(c.args), line.converts) << qPrintable(args);
        EXPECT_EQ(Command_Line_Usage_Error(c.args), line.usageError) << qPrintable(args);
        EXPECT_EQ(Is_Reset_Command_Line(c.args), line.reset) << qPrintable(args);

        Reset_Document();
        writes.clear();
        io.shown.clear();
        const Command_Line_Result r = Process_Command_Line(c.args);
        QStringList invalid;
        long inputs = 0;
        for (const Command_Line_Step& s : c.steps) {
            if (s.kind == K::Invalid_Option) invalid << Invalid_Option_Text(s.text);
            if (s.kind == K::Input) ++inputs;
        }
        QStringList said;
        for (const QString& m : io.messages())
            if (m.startsWith(Invalid_Option_Text(""))) said << m;
        EXPECT_EQ(said, invalid) << qPrintable(args);
        EXPECT_EQ(r.inputs, inputs) << qPrintable(args);
        EXPECT_EQ(r.converted, line.converts) << qPrintable(args);
        if (line.converts) {
            EXPECT_EQ(r.output, Command_Line_Path(c.output)) << qPrintable(args);
        }
    }
    Reset_CSV_Profiles();
}

// A conversion writes nothing when an input was not read whole or nothing was
// read: the output would lack POIs (and may be one of the inputs).
TEST_F(CommandLineTest, ConversionWritesNothingUnlessEveryInputWasReadWhole) {
    file("a.fka", "A1\nA2\n");
    file("cut.fkc", "C1\n");
    file("empty.fka", "");
    struct Case {
        QStringList args;
        QString why; // empty: the output is written
    } cases[] = {
        {{"a.fka", "-o", "out.fka"}, ""},
        {{"missing.fka", "-o", "out.fka"}, "the input " + dir + "/missing.fka could not be read"},
        {{"a.fka", "x.txt", "-o", "out.fka"}, "the input " + dir + "/x.txt could not be read"},
        {{"a.fka", "gone.fka", "x.txt", "-o", "out.fka"},
         "the inputs " + dir + "/gone.fka, " + dir + "/x.txt could not be read"},
        {{"a.fka", "cut.fkc", "-o", "out.fka"}, "not every POI of " + dir + "/cut.fkc was read"},
        {{"empty.fka", "-o", "out.fka"}, "no POI was read"},
        {{"-o", "out.fka"}, "no POI was read"},
    };
    for (const Case& c : cases) {
        Reset_Document();
        writes.clear();
        io.shown.clear();
        const Command_Line_Result r = Process_Command_Line(c.args);
        const QString line = c.args.join(' ');
        EXPECT_TRUE(r.converted) << qPrintable(line);
        if (c.why.isEmpty()) {
            EXPECT_TRUE(r.written) << qPrintable(line);
            EXPECT_EQ(writes.size(), 1) << qPrintable(line);
            continue;
        }
        EXPECT_FALSE(r.written) << qPrintable(line);
        EXPECT_TRUE(writes.isEmpty()) << qPrintable(line);
        // The reason an input was cut short was said when its read stopped:
        // this line does not guess at it.
        EXPECT_EQ(io.lastMessage(), "Nothing was written to " + dir + "/out.fka: " + c.why + ".")
            << qPrintable(line);
    }
    // An output extension without a writer is said first, as before.
    io.shown.clear();
    Process_Command_Line({"missing.fka", "-o", "out.txt"});
    EXPECT_EQ(io.lastMessage(), Batch_Unsupported_Text(".TXT"));
}

// A conversion ends each input whose read left records out with one line
// that counts them, and the window's start-up says the same lines.
TEST_F(CommandLineTest, RecordsLeftOutGetOneLinePerInput) {
    Register_Reader({".FKL",
                     "leaves out",
                     [](QString& path, int mode) {
                         fakeRead(path, mode);
                         if (path.isEmpty()) return;
                         Note_Records_Left_Out(QStringLiteral("invalid CSV lines discarded"), 2);
                         Note_Records_Left_Out(QStringLiteral("without a position"));
                     },
                     {}});
    file("a.fkl", "A\n");
    file("b.fka", "B\n");
    file("c.fkl", "C\n");
    // An input that reaches no reader (x.txt) repeats no count of the one before.
    const QStringList args{"a.fkl", "x.txt", "b.fka", "c.fkl"};
    const QString line = " records of %1 were left out: 2 invalid CSV lines discarded, 1 "
                         "without a position.";
    const QStringList said{"3" + line.arg(dir + "/a.fkl"), Open_Unsupported_Text(dir + "/x.txt"),
                           "3" + line.arg(dir + "/c.fkl")};
    Process_Command_Line(args);
    EXPECT_EQ(io.messages(), said);

    Reset_Document();
    io.shown.clear();
    Open_Command_Line_Files(args);
    EXPECT_EQ(io.messages(), said);
}

TEST_F(CommandLineTest, WindowStartUpMarksSeveralFilesAsUnsaved) {
    file("a.fka", "A\n");
    file("b.fka", "B\n");
    Command_Line_Result r = Open_Command_Line_Files({"a.fka"});
    EXPECT_EQ(r.inputs, 1);
    EXPECT_EQ(Modified_Flag, 0);
    EXPECT_EQ(Caption(), Document_Caption(dir + "/a.fka"));

    Reset_Document();
    r = Open_Command_Line_Files({"a.fka", "b.fka", "-o"});
    EXPECT_FALSE(r.converted);
    EXPECT_EQ(POI_Count(), 2);
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(Caption(), Plain_Title);
    // Two files named, one missing: still a list of "several files".
    Reset_Document();
    Set_Caption(Plain_Title);
    Open_Command_Line_Files({"a.fka", "gone.fka"});
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(Caption(), Plain_Title);
}

// ---- The built program ----

using ProgramRun = test::RunResult;

// A copy of the program in a folder of its own, so that its program folder
// (recovery file, INI file) is private to the test.
QString newProgramCopy() {
    return test::copyProgramInto(test::newTempDir() + "/prog");
}
QString privateProgram() {
    static const QString copy = newProgramCopy();
    return copy;
}

ProgramRun runQuorvin(const QStringList& args, const QString& cwd,
                      const QString& program = privateProgram()) {
    return test::runProgram(program, args, cwd);
}

bool builtIn(const char* ext) {
    const Reader_Entry* r = Find_Reader(QStringLiteral("x") + QLatin1String(ext));
    return r != nullptr;
}
bool writerBuiltIn(const char* ext) {
    const Writer_Entry* w = Find_Batch_Writer(QStringLiteral("x") + QLatin1String(ext));
    return w && w->write;
}

// True in an AddressSanitizer build (gcc names it one way, clang another).
constexpr bool sanitizerBuild() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

QString storedText(const QString& key, const QString& name) {
    Reg_Reload_Store();
    QString v;
    Reg_Read_Value("HKCU", key, name, "S", QString(), v);
    return v;
}

// A GPX file of one POI per category list (an empty list: a POI without one).
QByteArray gpxWithCategories(const QList<QStringList>& pois) {
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" "
                     "creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                     "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\n";
    for (qsizetype k = 0; k < pois.size(); ++k) {
        gpx += QStringLiteral("<wpt lat=\"47.%1\" lon=\"8.5\"><name>P%1</name>").arg(k).toUtf8();
        if (!pois[k].isEmpty()) {
            gpx += "<extensions><gpxx:WaypointExtension><gpxx:Categories>";
            for (const QString& c : pois[k])
                gpx += "<gpxx:Category>" + c.toUtf8() + "</gpxx:Category>";
            gpx += "</gpxx:Categories></gpxx:WaypointExtension></extensions>";
        }
        gpx += "</wpt>\n";
    }
    return gpx + "</gpx>\n";
}

// The stored categories as the next run of the window reads them.
QStringList storedCategories() {
    Reg_Reload_Store();
    Category_List.clear();
    Load_Categories();
    return Category_List;
}

// A conversion reads the stored categories (there may be hundreds of
// thousands) only when a file brings categories, and then stores just the
// new ones, as a run that read them all at its start did.
TEST(CommandLineBatch, StoredCategoriesAreReadOnlyWhenAFileBringsSome) {
    if (!builtIn(".GPX") || !writerBuiltIn(".GPX")) GTEST_SKIP() << "GPX is not built in yet";
    const QString dir = test::newTempDir();
    Delete_All_Settings(); // categories stored by a test before it in this process
    Reg_Reload_Store();
    Category_List.clear();
    Add_Categories({"Stored A", "Stored B"});
    Reg_Reload_Store();
    Category_List.clear();
    test::writeAll(dir + "/plain.gpx", gpxWithCategories({{}}));
    test::writeAll(dir + "/tagged.gpx", gpxWithCategories({{"Stored B", "New C"}, {"New C"}}));

    EXPECT_EQ(Run_Batch(Parse_Command_Line({dir + "/plain.gpx", "-o", dir + "/out.gpx"})), 0);
    EXPECT_TRUE(Category_List.isEmpty()) << qPrintable(Category_List.join('|'));

    EXPECT_EQ(Run_Batch(Parse_Command_Line({dir + "/tagged.gpx", "-o", dir + "/out.gpx"})), 0);
    const QStringList all{"Stored A", "Stored B", "New C"};
    EXPECT_EQ(Category_List, all);
    EXPECT_EQ(storedCategories(), all);
    EXPECT_TRUE(test::readAll(dir + "/out.gpx").contains("New C"));
}

// Conversions over a store that one large file filled with 330,000
// categories, in the per-user store and in "QVN.ini": they work, and the
// stored categories are all kept, with a new one added once.
TEST(CommandLineProgram, ConvertsOverAStoreOfManyCategories) {
    if (!builtIn(".GPX") || !writerBuiltIn(".GPX")) GTEST_SKIP() << "GPX is not built in yet";
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/plain.gpx", gpxWithCategories({{}}));
    test::writeAll(dir + "/tagged.gpx", gpxWithCategories({{"K7", "Brand new"}, {}}));
    QStringList many;
    for (int k = 0; k < 330000; ++k) many << QStringLiteral("K%1").arg(k);
    const QString iniProgram = newProgramCopy();
    const QString iniFolder = QFileInfo(iniProgram).absolutePath();
    // The store holds only what this test puts there, whatever ran before it
    // in this process.
    Delete_All_Settings();

    for (const bool ini : {false, true}) {
        SCOPED_TRACE(ini ? "INI" : "registry");
        const QString program = ini ? iniProgram : privateProgram();
        const auto inStore = [&](const std::function<void()>& fn) {
            Set_INI_Folder(ini ? iniFolder : QString());
            INI_Mode = ini ? 1 : 0;
            fn();
            INI_Mode = 0;
            Set_INI_Folder(QString());
        };
        if (ini) test::writeAll(iniFolder + "/QVN.ini", "\r\n");
        inStore([&] {
            Reg_Reload_Store();
            Category_List.clear();
            ASSERT_EQ(Add_Categories(many).size(), many.size());
        });

        ProgramRun r = runQuorvin({"plain.gpx", "-o", "plain-out.gpx"}, dir, program);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(test::readAll(dir + "/plain-out.gpx").contains("<name>P0</name>"));
        inStore([&] { EXPECT_EQ(storedCategories(), many); });

        r = runQuorvin({"tagged.gpx", "-o", "tagged-out.gpx"}, dir, program);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        const QByteArray out = test::readAll(dir + "/tagged-out.gpx");
        EXPECT_TRUE(out.contains("<gpxx:Category>K7</gpxx:Category>")) << out.constData();
        EXPECT_TRUE(out.contains("<gpxx:Category>Brand new</gpxx:Category>")) << out.constData();
        inStore([&] { EXPECT_EQ(storedCategories(), many + QStringList{"Brand new"}); });
    }
}

TEST(CommandLineProgram, ProfileChoiceAndResetReachTheStore) {
    const QString dir = test::newTempDir();
    const QString csvKey = Settings_Key + "\\CSV_Fields";
    // "-c" is stored as the current profile even when the run then fails.
    ProgramRun r = runQuorvin({"-c4", "-o", "out.txt"}, dir);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(storedText(csvKey, "Profile"), "4");

    // "-reset" alone empties the program's settings, says so, and ends.
    r = runQuorvin({"-reset"}, dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(Reset_Done_Text())) << qPrintable(r.err);
    EXPECT_EQ(storedText(csvKey, "Profile"), "");

    // With "QVN.ini" beside the program the settings go there instead, and a
    // reset leaves that file alone.
    const QString program = newProgramCopy();
    const QString ini = QFileInfo(program).absolutePath() + "/QVN.ini";
    test::writeAll(ini, "\r\n");
    r = runQuorvin({"-c7", "-o", "out.txt"}, dir, program);
    EXPECT_EQ(storedText(csvKey, "Profile"), "");
    const QByteArray iniText = test::readAll(ini);
    EXPECT_TRUE(iniText.contains("CSV_Fields")) << iniText.constData();
    EXPECT_TRUE(iniText.contains("Profile=7")) << iniText.constData();
    r = runQuorvin({"-reset"}, dir, program);
    EXPECT_EQ(test::readAll(ini), iniText);
}

// Waypoints that gpsbabel finds in a file; -1 when it cannot read it.
int gpsbabelCount(const QString& format, const QString& path) {
    QProcess p;
    p.start("gpsbabel", {"-i", format, "-f", path, "-o", "unicsv", "-F", "-"});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    return int(lines.size()) - 1; // less the header line
}

bool kmlBuiltIn() {
    return builtIn(".KML") && builtIn(".LOC") && writerBuiltIn(".KML");
}

TEST(CommandLineProgram, FailingConversionsSayWhyAndFail) {
    const QString dir = test::newTempDir();
    struct Case {
        QStringList args;
        QString message;
    } cases[] = {
        {{"-o", "out.txt"}, Batch_Unsupported_Text(".TXT")},
        {{"in.abc", "-o", "out.txt"}, Open_Unsupported_Text(".ABC")},
        {{"-c12", "-o", "out.txt"}, Invalid_Option_Text("-c12")},
        {{"-o", "o_noext"},
         "The file name o_noext has no extension. Only GPX, OV2, KML, CSV, "
         "XLS, XLSX, MGLN and GPI are supported."},
        {{"in.jpeg", "-o", "out.kml"},
         "Unsupported file extension .JPEG. Only GPX, JPG, CSV, "
         "OV2, MGLN, KML, LOC, XLS and XLSX are supported."},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runQuorvin(c.args, dir);
        ASSERT_TRUE(r.finished);
        EXPECT_NE(r.exitCode, 0) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(r.err.contains(c.message)) << qPrintable(r.err);
    }
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
}

QByteArray gpxDocument(int waypoints) {
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                     "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" "
                     "creator=\"t\">\r\n";
    for (int k = 1; k <= waypoints; ++k)
        doc += "<wpt lat=\"48." + QByteArray::number(k) + "\" lon=\"11.5\"><name>P" +
               QByteArray::number(k) + "</name></wpt>\r\n";
    return doc + "</gpx>\r\n";
}

// Tokens after the output name are not read; the run says which, in one
// line, and its status is the one it would have without them.
TEST(CommandLineProgram, TokensAfterTheOutputAreNamedAsNotRead) {
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/a.gpx", gpxDocument(2));
    test::writeAll(dir + "/b.gpx", gpxDocument(3));
    struct Case {
        QStringList args;
        int exitCode;
        QString said;
    } cases[] = {
        {{"a.gpx", "-o", "out.gpx", "b.gpx"},
         0,
         "b.gpx was not read: inputs come before -o OUTPUT"},
        {{"-o", "out.gpx", "a.gpx"}, 1, "a.gpx was not read: inputs come before -o OUTPUT"},
        {{"a.gpx", "-o", "out.gpx", "b.gpx", "-c", "2", "missing.csv"},
         0,
         "b.gpx, -c 2 and missing.csv were not read: inputs come before -o OUTPUT"},
    };
    for (const Case& c : cases) {
        QFile::remove(dir + "/out.gpx");
        const ProgramRun r = runQuorvin(c.args, dir);
        const QString line = c.args.join(' ');
        ASSERT_TRUE(r.finished) << qPrintable(line);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(line) << "\n" << qPrintable(r.err);
        EXPECT_EQ(r.err.count(c.said), 1) << qPrintable(line) << "\n" << qPrintable(r.err);
        if (c.exitCode == 0) {
            // Only the input before the output went into it.
            const QByteArray out = test::readAll(dir + "/out.gpx");
            EXPECT_TRUE(out.contains("<name>P2</name>")) << qPrintable(line);
            EXPECT_FALSE(out.contains("<name>P3</name>")) << qPrintable(line);
        }
    }
    // Without such tokens nothing of the kind is said.
    const ProgramRun plain = runQuorvin({"a.gpx", "-o", "out.gpx"}, dir);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_FALSE(plain.err.contains("not read")) << qPrintable(plain.err);
}

// Every run below fails: it exits non-zero, says why on stderr in a line of
// its own that names the output, and leaves an existing output as it was (or
// makes none).
TEST(CommandLineProgram, ConversionsThatCannotReadTheirInputWriteNothing) {
    if (!kmlBuiltIn() || !builtIn(".GPX") || !writerBuiltIn(".GPX"))
        GTEST_SKIP() << "GPX and KML are not built in yet";
    const QString dir = test::newTempDir();
    const QByteArray kept = "an earlier output that must survive";
    test::writeAll(dir + "/two.gpx", gpxDocument(2));
    QByteArray cut = gpxDocument(3);
    cut.truncate(cut.indexOf("<name>P3") + 8); // ends inside its third waypoint
    test::writeAll(dir + "/cut.gpx", cut);
    test::writeAll(dir + "/tracks.gpx",
                   "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\">\n<trk><name>T"
                   "</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>\n</gpx>\n");
    test::writeAll(dir + "/notes.gpx", "Shopping list\nmilk\nbread\n");
    test::writeAll(dir + "/empty.kml", "");
    test::writeAll(dir + "/page.kml",
                   "<!DOCTYPE html>\n<html><body><p>Not found</p></body></html>\n");
    struct Case {
        QStringList args;
        QString output;      // relative to dir
        bool exists;         // the output is there before the run
        QStringList reasons; // each said on stderr
    } cases[] = {
        {{"missing.gpx", "-o", "keep.gpx"},
         "keep.gpx",
         true,
         {File_Not_Found_Text(), "the input " + dir + "/missing.gpx could not be read"}},
        {{"two.gpx", "missing.gpx", "-o", "keep.kml"}, "keep.kml", true, {"could not be read"}},
        {{"cut.gpx", "-o", "cut.gpx"}, "cut.gpx", true, {"not every POI of " + dir + "/cut.gpx"}},
        {{"tracks.gpx", "-o", "keep.kml"}, "keep.kml", true, {"no POI was read"}},
        {{"tracks.gpx", "-o", "new.gpx"}, "new.gpx", false, {"no POI was read"}},
        {{"empty.kml", "-o", "new.kml"}, "new.kml", false, {"no POI was read"}},
        {{"page.kml", "-o", "new.gpx"}, "new.gpx", false, {"no POI was read"}},
        {{"notes.gpx", "-o", "new.kml"},
         "new.kml",
         false,
         {dir + "/notes.gpx is not a GPX file", "could not be read"}},
    };
    for (const Case& c : cases) {
        const QString out = dir + "/" + c.output;
        QFile::remove(out);
        if (c.exists) test::writeAll(out, c.output == "cut.gpx" ? cut : kept);
        const QByteArray before = test::readAll(out);
        const ProgramRun r = runQuorvin(c.args, dir);
        const QString line = c.args.join(' ');
        ASSERT_TRUE(r.finished) << qPrintable(line);
        EXPECT_NE(r.exitCode, 0) << qPrintable(line);
        EXPECT_TRUE(r.err.contains("Nothing was written to " + out + ": "))
            << qPrintable(line) << "\n"
            << qPrintable(r.err);
        for (const QString& why : c.reasons)
            EXPECT_TRUE(r.err.contains(why)) << qPrintable(line) << "\n" << qPrintable(r.err);
        EXPECT_EQ(QFileInfo::exists(out), c.exists) << qPrintable(line);
        if (c.exists) {
            EXPECT_EQ(test::readAll(out), before) << qPrintable(line);
        }
    }
    // The control: the same inputs read whole are written.
    ProgramRun r = runQuorvin({"two.gpx", "-o", "keep.gpx"}, dir);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
    EXPECT_EQ(test::readAll(dir + "/keep.gpx").count("<wpt "), 2);

    // An output that cannot be written.
    test::writeAll(dir + "/blocker", "a file where a folder should be");
    r = runQuorvin({"two.gpx", "-o", "blocker/out.kml"}, dir);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("Cannot save to the specified file name (")) << qPrintable(r.err);
    EXPECT_EQ(test::readAll(dir + "/blocker"), QByteArray("a file where a folder should be"));
}

// A file of zero bytes, as a crash leaves one, under the name of each input
// type: refused with exit status 1 and the reader's own message, the small
// one and one larger than any memory alike (sparse, so it takes no room on
// disk), which is refused from its start without being read whole.
TEST(CommandLineProgram, FilesOfZeroBytesAreRefusedWithTheirReadersMessage) {
    const QString dir = test::newTempDir();
    const qint64 small = qint64(3) << 20, huge = qint64(1) << 40;
    struct Case {
        QString ext;
        qint64 size;
        QString said; // besides that nothing was written
    } cases[] = {
        {"csv", small, "no POI was read"},
        {"kml", small, "no POI was read"},
        {"loc", small, "no POI was read"},
        {"gpx", small, Not_Gpx_Text(dir + "/z.gpx")},
        {"ov2", small, Invalid_OV2_Text()},
        {"mgln", small, Invalid_MGLN_Text()},
        {"xls", small, "It is no XLS or XLSX workbook."},
        {"xlsx", small, "It is no XLS or XLSX workbook."},
        {"jpg", small, Not_Geocoded_Text("z.jpg")},
        {"csv", huge, "no POI was read"},
        {"ov2", huge, Invalid_OV2_Text()},
        {"mgln", huge, Invalid_MGLN_Text()},
        {"jpg", huge, Not_Geocoded_Text("z.jpg")},
    };
    for (const Case& c : cases) {
        const QString name = "z." + c.ext;
        SCOPED_TRACE(qPrintable(name + " of " + QString::number(c.size) + " bytes"));
        QFile::remove(dir + "/" + name);
        QFile zeros(dir + "/" + name);
        ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
        if (!zeros.resize(c.size)) {
            ASSERT_EQ(c.size, huge);
            GTEST_SKIP() << "the file system of " << qPrintable(dir)
                         << " holds no sparse file of 1 TiB";
        }
        zeros.close();
        const ProgramRun r = runQuorvin({name, "-o", "out.gpx"}, dir);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.said)) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("Nothing was written to " + dir + "/out.gpx"))
            << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("memory")) << qPrintable(r.err);
        EXPECT_FALSE(QFileInfo::exists(dir + "/out.gpx"));
    }
}

// A text file whose start is followed by zero bytes up to the end (a crash,
// or a copy that set the size first), and one of nothing but zero bytes: read
// or refused with the same POIs, words and exit status whether the zeros are
// 4 KiB or several GiB, and the latter under an address-space limit of 1 GiB
// (a sparse file, so it takes no room on disk). The zero bytes that end a
// line, or make up lines of their own, are passed over, never held as a line;
// in a UTF-16 file they are never converted with its text.
TEST(CommandLineProgram, ZeroBytesThatEndATextFileAreNeverHeldAsALine) {
    if (sanitizerBuild())
        GTEST_SKIP() << "a sanitizer build reserves more address space than any limit leaves";
    for (const char* ext : {".GPX", ".KML", ".LOC"})
        if (!builtIn(ext)) GTEST_SKIP() << ext << " is not built in";
    const QString prlimit = test::findTool("prlimit");
    if (prlimit.isEmpty()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    const QString dir = test::newTempDir();
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<gpx version=\"1.1\">\r\n";
    QByteArray loc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<loc version=\"1.0\">\r\n";
    for (int k = 0; k < 9; ++k) {
        const QByteArray n = QByteArray::number(k);
        gpx += "<wpt lat=\"47.1" + n + "\" lon=\"8.5\"><name>Stop " + n + "</name></wpt>\r\n";
        loc += "<waypoint>\r\n<name id=\"GC" + n + "\"><![CDATA[Cache " + n +
               "]]></name>\r\n<coord lat=\"47.1" + n + "\" lon=\"8.5\"/>\r\n</waypoint>\r\n";
    }
    test::writeAll(dir + "/made.gpx", gpx + "</gpx>\r\n");
    const ProgramRun made = runQuorvin({"made.gpx", "-o", "made.kml"}, dir);
    ASSERT_TRUE(made.finished && made.exitCode == 0) << qPrintable(made.err);
    const QMap<QString, QByteArray> docs = {{"gpx", gpx + "</gpx>\r\n"},
                                            {"kml", test::readAll(dir + "/made.kml")},
                                            {"loc", loc + "</loc>\r\n"}};
    const qint64 huge = qint64(3) << 30;
    // The zero bytes come after the start, and the end after them: nothing,
    // or a line end and the document's last line, so that they make a line
    // of their own in the middle of the document.
    enum class Start { Nothing, All, All_But_Its_Line_End, Its_First_Half, All_But_Its_Last_Line };
    enum class Text { Utf8, Utf16LE, Utf16BE };
    struct Case {
        QString ext;
        Start start;
        const char* what;
        Text text = Text::Utf8;
    } cases[] = {
        {"kml", Start::Nothing, "nothing"},
        {"loc", Start::Nothing, "nothing"},
        {"kml", Start::All_But_Its_Last_Line, "a line of zeros before the last line"},
        {"loc", Start::All_But_Its_Last_Line, "a line of zeros before the last line"},
        {"kml", Start::All, "the whole document"},
        {"loc", Start::All, "the whole document"},
        {"gpx", Start::All, "the whole document"},
        {"kml", Start::All_But_Its_Line_End, "the document without its last line end"},
        {"loc", Start::All_But_Its_Line_End, "the document without its last line end"},
        {"gpx", Start::All_But_Its_Line_End, "the document without its last line end"},
        {"kml", Start::Its_First_Half, "the first half of the document"},
        {"loc", Start::Its_First_Half, "the first half of the document"},
        {"gpx", Start::Its_First_Half, "the first half of the document"},
        {"gpx", Start::All, "the whole document in UTF-16LE", Text::Utf16LE},
        {"kml", Start::All, "the whole document in UTF-16BE", Text::Utf16BE},
        {"loc", Start::All_But_Its_Line_End, "the document in UTF-16LE", Text::Utf16LE},
        {"kml", Start::Its_First_Half, "the first half in UTF-16LE", Text::Utf16LE},
        {"loc", Start::Its_First_Half, "the first half in UTF-16BE", Text::Utf16BE},
        {"gpx", Start::Its_First_Half, "the first half in UTF-16BE", Text::Utf16BE},
        {"kml", Start::All_But_Its_Last_Line, "a line of zeros in UTF-16LE", Text::Utf16LE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.ext + ": " + c.what));
        QByteArray doc = docs.value(c.ext);
        // A UTF-16 document says so in its declaration, and its zeros come in
        // whole code units.
        if (c.text != Text::Utf8) doc.replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
        auto encode = [&](const QByteArray& utf8, bool bom) {
            if (c.text == Text::Utf8) return utf8;
            QStringEncoder e(
                c.text == Text::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
            return QByteArray(e(QString::fromUtf8(utf8)));
        };
        QByteArray start, end;
        switch (c.start) {
        case Start::Nothing:
            break;
        case Start::All:
            start = doc;
            break;
        case Start::All_But_Its_Line_End:
            start = doc.trimmed();
            break;
        case Start::Its_First_Half:
            start = doc.left(doc.size() / 2);
            break;
        case Start::All_But_Its_Last_Line: {
            const qsizetype last = doc.lastIndexOf('\n', doc.size() - 2) + 1;
            start = doc.left(last);
            end = "\r\n" + doc.mid(last);
            break;
        }
        }
        start = encode(start, true);
        end = encode(end, false);
        const QString in = dir + "/in." + c.ext, out = dir + "/out.gpx";
        test::writeAll(in, start + QByteArray(4096, '\0') + end);
        QFile::remove(out);
        const ProgramRun small = runQuorvin({in, "-o", out}, dir);
        ASSERT_TRUE(small.finished);
        const QByteArray written = test::readAll(out);
        QFile::remove(out);
        test::writeAll(in, start);
        ASSERT_TRUE(QFile::resize(in, huge - end.size()));
        {
            QFile f(in);
            ASSERT_TRUE(f.open(QIODevice::Append));
            ASSERT_EQ(f.write(end), end.size());
        }
        const ProgramRun limited = test::runProgram(
            prlimit, {"--as=" + QString::number(qint64(1) << 30), privateProgram(), in, "-o", out},
            dir);
        ASSERT_TRUE(limited.finished);
        EXPECT_EQ(limited.exitCode, small.exitCode) << qPrintable(limited.err);
        EXPECT_EQ(limited.err, small.err);
        EXPECT_FALSE(limited.err.contains("memory")) << qPrintable(limited.err);
        // The GPX writer stamps the time of the save.
        static const QRegularExpression stamp("<time>[^<]*</time>");
        EXPECT_EQ(QString::fromUtf8(test::readAll(out)).remove(stamp),
                  QString::fromUtf8(written).remove(stamp));
        QFile::remove(in);
    }
}

// A name whose bytes are not UTF-8 would decode to one with U+FFFD in it, the
// name of another file: as an input, as the output on every writer, or as the
// current folder, it is refused with status 1 and a message showing the bytes
// that do not decode, and the file that other name leads to is neither read
// nor written.
TEST(CommandLineProgram, NamesThatAreNotUtf8AreRefusedNotTakenForAnother) {
    if (!builtIn(".GPX") || !writerBuiltIn(".KML")) GTEST_SKIP() << "GPX or KML is not built in";
    const QByteArray dir = QFile::encodeName(test::newTempDir());
    const QByteArray replaced = "\xef\xbf\xbd"; // U+FFFD in UTF-8
    const QByteArray kept = "a file that must stay as it is";
    for (const QByteArray& sub : {QByteArray("d\xff"), "d" + replaced})
        ASSERT_EQ(::mkdir((dir + "/" + sub).constData(), 0755), 0);
    for (const QByteArray& in :
         {QByteArray("in.gpx"), QByteArray("in\xfe.gpx"), QByteArray("d\xff/in.gpx"),
          "in" + replaced + ".gpx", "d" + replaced + "/in.gpx"})
        test::writeAllAt(dir + "/" + in, gpxDocument(in.contains(replaced) ? 2 : 3));
    struct Case {
        QList<QByteArray> args;
        QByteArray cwd;     // relative to dir
        QByteArray lost;    // the file the name would have led to instead
        QByteArray created; // must not be made by the run
        QString shown;      // the name as the message shows it
    };
    std::vector<Case> cases = {
        {{"in\xfe.gpx", "-o", "new.kml"}, ".", {}, "new.kml", "/in\\xFE.gpx"},
        {{"d\xff/in.gpx", "-o", "new.kml"}, ".", {}, "new.kml", "/d\\xFF/in.gpx"},
        {{"in.gpx", "-o", "new.kml"},
         "d\xff",
         "d" + replaced + "/new.kml",
         "d\xff/new.kml",
         "/d\\xFF/new.kml"},
    };
    for (const QString& format : Writer_Formats(true)) {
        const QByteArray ext = format.toLower().toUtf8().replace(".", "");
        cases.push_back({{"in.gpx", "-o", "out\xff." + ext},
                         ".",
                         "out" + replaced + "." + ext,
                         "out\xff." + ext,
                         "/out\\xFF." + QString::fromUtf8(ext)});
    }
    ASSERT_GE(cases.size(), 10u);
    for (const Case& c : cases) {
        const QString line = QString::fromUtf8(c.args.join(' ').toHex(' '));
        if (!c.lost.isEmpty()) test::writeAllAt(dir + "/" + c.lost, kept);
        ::unlink((dir + "/" + c.created).constData());
        const ProgramRun r = test::runProgramWithBytes(privateProgram(), c.args, dir + "/" + c.cwd);
        ASSERT_TRUE(r.finished) << qPrintable(line);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(line) << "\n" << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.shown + " is not valid UTF-8")) << qPrintable(line) << "\n"
                                                                     << qPrintable(r.err);
        EXPECT_FALSE(test::existsAt(dir + "/" + c.created)) << qPrintable(line);
        if (!c.lost.isEmpty()) {
            EXPECT_TRUE(test::readAllAt(dir + "/" + c.lost) == kept) << qPrintable(line);
        }
    }
    // The other names are names like any other: given as they are, they are read.
    const ProgramRun r = test::runProgramWithBytes(
        privateProgram(), {"in" + replaced + ".gpx", "d" + replaced + "/in.gpx", "-o", "new.kml"},
        dir);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(test::readAllAt(dir + "/new.kml").count("<Placemark"), 4);
}

// A GPX file of POIs at the given latitudes (one POI per latitude).
QByteArray gpxAt(const QList<QByteArray>& latitudes) {
    QByteArray doc = gpxDocument(0).replace("</gpx>\r\n", "");
    for (const QByteArray& lat : latitudes)
        doc += "<wpt lat=\"" + lat + "\" lon=\"11.5\"><name>At " + lat + "</name></wpt>\r\n";
    return doc + "</gpx>\r\n";
}

// A picture taken at latitude 47.5 (north) or 33 south.
QByteArray photographAt(bool north) {
    test::Tiff t(Byte_Order::Little);
    test::TiffDir ifd0;
    ifd0.entries = {test::Tiff::pointer(34853, 1)};
    return test::jpeg(test::exifSegment(t.build(
        {ifd0,
         north
             ? test::gpsDir(t, "N", {{47, 1}, {30, 1}, {0, 1}}, "E", {{8, 1}, {15, 1}, {0, 1}})
             : test::gpsDir(t, "S", {{33, 1}, {0, 1}, {0, 1}}, "W", {{70, 1}, {0, 1}, {0, 1}})})));
}

QByteArray locAt(const QList<QByteArray>& latitudes) {
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<loc version=\"1.0\" "
                     "src=\"Groundspeak\">\r\n";
    for (const QByteArray& lat : latitudes)
        doc += "<waypoint><name id=\"GC" + lat + "\"><![CDATA[At " + lat +
               "]]></name><coord lat=\"" + lat +
               "\" lon=\"11.5\"/><type>Geocache</type>"
               "</waypoint>\r\n";
    return doc + "</loc>\r\n";
}

// Names are followed as the system follows them. L is a link to real/inner:
// "L/../x" is real/x, where cat and ls find it, though ./x is what the name
// gives with "L/.." taken out as text; a name that starts with U+FEFF is that
// name, not the one without it. Every reader reads the file so named (never
// the one at ./x, which holds other POIs), and every writer writes it and
// leaves ./x as it was, also through a link whose own text holds "..", and
// through a relative link in another folder.
TEST(CommandLineProgram, NamesLeadWhereTheSystemFindsThem) {
    if (!builtIn(".GPX") || !writerBuiltIn(".GPX")) GTEST_SKIP() << "GPX is not built in";
    const QString dir = test::newTempDir();
    const QByteArray raw = QFile::encodeName(dir);
    const QByteArray bom = "\xef\xbb\xbf"; // U+FEFF in UTF-8
    ASSERT_TRUE(QDir().mkpath(dir + "/real/inner"));
    ASSERT_EQ(::symlink("real/inner", (raw + "/L").constData()), 0);
    // The files the names lead to hold POIs in the north; the others, which
    // they must not lead to, hold one in the south.
    const QList<QByteArray> north = {"47.1", "47.2", "47.3"}, south = {"-33.1"};
    test::writeAll(dir + "/north.gpx", gpxAt(north));
    test::writeAll(dir + "/south.gpx", gpxAt(south));
    const auto kept = [](const QByteArray& content) {
        return !content.isEmpty() && content.contains("lat=\"47.") && !content.contains("-33");
    };

    struct Case {
        QList<QByteArray> args;
        QByteArray written; // relative to dir: the file the run must write
        int pois;           // as many POIs in the north that it must hold (GPX), or -1
        QByteArray other;   // relative to dir: the file that must stay as it was
    };
    std::vector<Case> cases;
    for (const QString& format : Reader_Formats()) {
        const QByteArray ext = format.toLower().toUtf8().replace(".", "");
        const QByteArray in = "in." + ext;
        int pois = int(north.size());
        if (ext == "jpg") {
            test::writeAll(dir + "/real/" + in, photographAt(true));
            test::writeAll(dir + "/" + in, photographAt(false));
            pois = 1;
        } else if (ext == "loc") {
            test::writeAll(dir + "/real/" + in, locAt(north));
            test::writeAll(dir + "/" + in, locAt(south));
        } else {
            ASSERT_TRUE(writerBuiltIn(qPrintable("." + ext))) << ext.constData();
            for (const auto& [from, to] :
                 {std::pair{"north.gpx", "real/" + in}, std::pair{"south.gpx", QByteArray(in)}}) {
                const ProgramRun r = runQuorvin({from, "-o", QString::fromUtf8(to)}, dir);
                ASSERT_EQ(r.exitCode, 0) << to.constData() << "\n" << qPrintable(r.err);
            }
        }
        cases.push_back(
            {{"L/../" + in, "-o", "from-" + ext + ".gpx"}, "from-" + ext + ".gpx", pois, in});
    }
    test::writeAllAt(raw + "/" + bom + "in.gpx", gpxAt(north));
    test::writeAll(dir + "/in.gpx", gpxAt(south));
    cases.push_back({{bom + "in.gpx", "-o", "from-bom.gpx"}, "from-bom.gpx", 3, "in.gpx"});
    for (const QString& format : Writer_Formats(true)) {
        const QByteArray ext = format.toLower().toUtf8().replace(".", "");
        cases.push_back({{"north.gpx", "-o", "L/../out." + ext},
                         "real/out." + ext,
                         ext == "gpx" ? 3 : -1,
                         "out." + ext});
        cases.push_back({{"north.gpx", "-o", bom + "out." + ext},
                         bom + "out." + ext,
                         ext == "gpx" ? 3 : -1,
                         "out." + ext});
    }
    // A link whose text holds "..": the new file takes the place of the one
    // it leads to, and the link stays.
    ASSERT_EQ(::symlink("L/../linked.gpx", (raw + "/via.gpx").constData()), 0);
    cases.push_back({{"north.gpx", "-o", "via.gpx"}, "real/linked.gpx", 3, "linked.gpx"});
    // A relative link in another folder leads on from that folder, not from
    // the current one.
    ASSERT_TRUE(QDir().mkpath(dir + "/sub"));
    ASSERT_EQ(::symlink("target.gpx", (raw + "/sub/via.gpx").constData()), 0);
    cases.push_back({{"north.gpx", "-o", "sub/via.gpx"}, "sub/target.gpx", 3, "target.gpx"});
    ASSERT_GE(cases.size(), 27u);

    const QByteArray old = "a file that must stay as it is";
    for (const Case& c : cases) {
        const std::string line = c.args.join(' ').toStdString();
        SCOPED_TRACE(line);
        if (!test::existsAt(raw + "/" + c.other)) test::writeAllAt(raw + "/" + c.other, old);
        const QByteArray otherBefore = test::readAllAt(raw + "/" + c.other);
        test::writeAllAt(raw + "/" + c.written, old);
        const ProgramRun r = test::runProgramWithBytes(privateProgram(), c.args, raw);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        const QByteArray written = test::readAllAt(raw + "/" + c.written);
        EXPECT_FALSE(written.isEmpty() || written == old) << "not written";
        if (c.pois >= 0) {
            EXPECT_TRUE(kept(written)) << written.constData();
            EXPECT_EQ(written.count("<wpt "), c.pois) << written.constData();
        }
        EXPECT_EQ(test::readAllAt(raw + "/" + c.other), otherBefore);
        EXPECT_TRUE(QDir(dir + "/real/inner")
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
    EXPECT_TRUE(QFileInfo(dir + "/via.gpx").isSymLink());
    EXPECT_TRUE(QFileInfo(dir + "/sub/via.gpx").isSymLink());
    for (const QString& folder : {dir, dir + "/real", dir + "/sub"})
        EXPECT_TRUE(QDir(folder).entryList({".QVN*"}, QDir::Files | QDir::Hidden).isEmpty())
            << qPrintable(folder);
}

// A file in the current folder is read and written by its name as given,
// as cat and a redirection do, also when the current folder's own name is
// nearly as long as the system takes, so that the current folder put before
// it would make a name longer than that: one byte longer, or exactly PATH_MAX
// bytes, which with the closing NUL the system counts is already too long.
// Such a name stands for the file only in that run: the recent files stay as
// they were.
TEST(CommandLineProgram, FilesOfADeepCurrentFolderAreReadAndWritten) {
    if (!builtIn(".GPX") || !writerBuiltIn(".KML")) GTEST_SKIP() << "GPX or KML is not built in";
    Reg_Write_Value("HKCU", Settings_Key, "File0", "S", "/data/a.gpx");
    Reg_Write_Value("HKCU", Settings_Key, "File1", "S", "/data/b.gpx");
    const auto recentFiles = [] {
        QStringList files;
        for (int i = 0; i < kMaxRecentFiles; ++i)
            files << storedText(Settings_Key, QStringLiteral("File%1").arg(i));
        return files.join('\n').toStdString();
    };
    const std::string recentBefore = recentFiles();
    ASSERT_EQ(recentBefore.substr(0, 24), "/data/a.gpx\n/data/b.gpx\n");
    for (const int beyond : {1, 0}) {
        // The length of the current folder's name and "/in.gpx".
        const int whole = PATH_MAX + beyond;
        SCOPED_TRACE(whole);
        const int deepSize = whole - 7;
        QByteArray deep = QFile::encodeName(test::newTempDir());
        while (deep.size() < deepSize) {
            // Parts of 200 bytes, none left of a single '/'.
            const qsizetype room = deepSize - deep.size() - 1;
            deep += '/' + QByteArray(room == 201 ? 150 : std::min<qsizetype>(room, 200), 'd');
            ASSERT_EQ(::mkdir(deep.constData(), 0755), 0) << std::strerror(errno);
        }
        ASSERT_EQ(deep.size() + 7, whole);
        const int folder = ::open(deep.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0) << std::strerror(errno);
        const auto close = qScopeGuard([folder] { ::close(folder); });
        const auto writeHere = [folder](const char* name, const QByteArray& bytes) {
            const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0) << std::strerror(errno);
            EXPECT_EQ(::write(fd, bytes.constData(), std::size_t(bytes.size())), bytes.size());
            ::close(fd);
        };
        const auto readHere = [folder](const char* name) {
            QByteArray bytes;
            const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
            if (fd < 0) return bytes;
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
            ::close(fd);
            return bytes;
        };
        writeHere("in.gpx", gpxDocument(3));
        for (const char* out : {"out.kml", "out.gpx"}) {
            writeHere(out, "old");
            const ProgramRun r = runQuorvin({"in.gpx", "-o", out}, QFile::decodeName(deep));
            ASSERT_TRUE(r.finished) << out;
            EXPECT_EQ(r.exitCode, 0) << out << "\n" << qPrintable(r.err);
            EXPECT_EQ(readHere(out).count(QByteArray(out).endsWith("kml") ? "<Placemark" : "<wpt "),
                      3)
                << out;
            EXPECT_EQ(recentFiles(), recentBefore) << out;
        }
        EXPECT_EQ(readHere("in.gpx"), gpxDocument(3));
    }
}

// Writes bytes into a named pipe as `cat file > fifo` does: it waits for a
// reader, writes and closes. When no reader came, the end of its scope comes
// as a reader itself, so the writer never outlives the test.
class Fifo_Writer {
public:
    Fifo_Writer(const QString& fifo, const QByteArray& bytes)
        : path_(QFile::encodeName(fifo)), bytes_(bytes), thread_([this] {
              const int fd = ::open(path_.constData(), O_WRONLY | O_CLOEXEC);
              if (fd < 0) return;
              // Less than a pipe holds: the write never waits for the reader.
              [[maybe_unused]] const ssize_t n =
                  ::write(fd, bytes_.constData(), std::size_t(bytes_.size()));
              ::close(fd);
          }) {}
    ~Fifo_Writer() {
        const int fd = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_.join();
        if (fd >= 0) ::close(fd);
    }
    Fifo_Writer(const Fifo_Writer&) = delete;
    Fifo_Writer& operator=(const Fifo_Writer&) = delete;

private:
    QByteArray path_;
    QByteArray bytes_;
    std::thread thread_;
};

// An input that is no plain file (a named pipe with or without a writer, a
// device behind a link, the program's own standard input, a Unix socket, which
// cannot be opened at all) is refused at once, before it is opened, by every
// reader: a pipe opened waits for a writer, and a device may never end. The run ends with status 1,
// names the input and writes nothing. A plain file behind links is read as the file itself.
TEST(CommandLineProgram, InputsThatAreNoPlainFilesAreRefusedAtOnce) {
    if (!builtIn(".GPX") || !writerBuiltIn(".GPX")) GTEST_SKIP() << "GPX is not built in yet";
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/two.gpx", gpxDocument(2));
    // A refusal takes a fraction of a second; a run still going after this
    // long is waiting on its input or reading it without end.
    constexpr int kWaitMs = 30000;
    // What a writer sends is the reader's own format where a writer makes it.
    QStringList extensions;
    QMap<QString, QByteArray> content;
    for (const QString& format : Reader_Formats()) {
        const QString ext = (format.startsWith('.') ? format.mid(1) : format).toLower();
        extensions << ext;
        const QString seed = dir + "/seed." + ext;
        content[ext] = gpxDocument(2);
        if (writerBuiltIn(qPrintable("." + ext))) {
            const ProgramRun r = runQuorvin({"two.gpx", "-o", seed}, dir);
            ASSERT_EQ(r.exitCode, 0) << qPrintable(ext) << "\n" << qPrintable(r.err);
            content[ext] = test::readAll(seed);
        }
        ASSERT_LT(content[ext].size(), 16384) << qPrintable(ext);
    }
    // The formats that are read but not written.
    content["loc"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<loc version=\"1.0\">\n"
                     "<waypoint><name id=\"GC1\"><![CDATA[One]]></name>"
                     "<coord lat=\"47.1\" lon=\"8.1\"/></waypoint>\n"
                     "<waypoint><name id=\"GC2\"><![CDATA[Two]]></name>"
                     "<coord lat=\"47.2\" lon=\"8.2\"/></waypoint>\n</loc>\n";
    {
        const test::Tiff t(Byte_Order::Little);
        test::TiffDir ifd0;
        ifd0.entries = {test::Tiff::pointer(34853, 1)};
        content["jpg"] = test::jpeg(
            test::exifSegment(t.build({ifd0, test::gpsDir(t, "N", {{47, 1}, {30, 1}, {0, 1}}, "E",
                                                          {{8, 1}, {15, 1}, {0, 1}})})));
    }
    const QString zero = dir + "/zero";
    const bool haveZero =
        ::mknod(QFile::encodeName(zero).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    const std::string noZero = std::strerror(errno);
    const bool haveStdin = QFileInfo::exists("/proc/self/fd/0");
    // A writer's broken pipe must not end the test.
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    const auto restorePipe = qScopeGuard([&] { std::signal(SIGPIPE, oldPipe); });

    enum class Kind {
        Fifo_With_Writer,
        Fifo_Without_Writer,
        Zero_Device,
        Standard_Input,
        Socket,
        Plain_Behind_Links
    };
    const struct {
        Kind kind;
        const char* name;
    } kinds[] = {
        {Kind::Fifo_With_Writer, "a named pipe with a writer"},
        {Kind::Fifo_Without_Writer, "a named pipe without a writer"},
        {Kind::Zero_Device, "a link to a zero device"},
        {Kind::Standard_Input, "a link to standard input"},
        {Kind::Socket, "a Unix socket"},
        {Kind::Plain_Behind_Links, "a plain file behind two relative links"},
    };
    QDir().mkpath(dir + "/files/links");
    for (const QString& ext : extensions) {
        for (const auto& k : kinds) {
            if ((k.kind == Kind::Zero_Device && !haveZero) ||
                (k.kind == Kind::Standard_Input && !haveStdin))
                continue;
            const std::string what = ext.toStdString() + " as " + k.name;
            const QString in = dir + "/in." + ext;
            const QString out = dir + "/out.gpx";
            QFile::remove(in);
            std::optional<Fifo_Writer> writer;
            std::optional<QByteArray> input;
            switch (k.kind) {
            case Kind::Fifo_With_Writer:
                ASSERT_EQ(::mkfifo(QFile::encodeName(in).constData(), 0600), 0) << what;
                writer.emplace(in, content[ext]);
                break;
            case Kind::Fifo_Without_Writer:
                ASSERT_EQ(::mkfifo(QFile::encodeName(in).constData(), 0600), 0) << what;
                break;
            case Kind::Zero_Device:
                ASSERT_TRUE(QFile::link(zero, in)) << what;
                break;
            case Kind::Standard_Input:
                ASSERT_TRUE(QFile::link("/proc/self/fd/0", in)) << what;
                input = content[ext];
                break;
            case Kind::Socket:
                ASSERT_TRUE(test::makeSocketNode(in)) << what;
                break;
            case Kind::Plain_Behind_Links: {
                const QByteArray name = "in." + ext.toUtf8();
                test::writeAll(dir + "/files/" + name, content[ext]);
                QFile::remove(dir + "/files/links/" + name);
                ASSERT_EQ(::symlink("../" + name, QFile::encodeName(dir + "/files/links/" + name)),
                          0)
                    << what;
                ASSERT_EQ(::symlink("files/links/" + name, QFile::encodeName(in)), 0) << what;
                break;
            }
            }
            const ProgramRun r = test::runProgram(privateProgram(), {"in." + ext, "-o", "out.gpx"},
                                                  dir, input, kWaitMs);
            writer.reset();
            EXPECT_TRUE(r.finished) << what << ": the run waited on its input";
            if (!r.finished) continue;
            if (k.kind == Kind::Plain_Behind_Links) {
                // As the file read by its own name (a picture's POI names
                // the picture by the name it was read by).
                const ProgramRun plain = test::runProgram(
                    privateProgram(), {"files/in." + ext, "-o", "plain.gpx"}, dir, {}, kWaitMs);
                EXPECT_EQ(plain.exitCode, 0) << what << "\n" << qPrintable(plain.err);
                EXPECT_EQ(r.exitCode, 0) << what << "\n" << qPrintable(r.err);
                const qsizetype pois = test::readAll(dir + "/plain.gpx").count("<wpt ");
                EXPECT_GT(pois, 0) << what;
                EXPECT_EQ(test::readAll(out).count("<wpt "), pois) << what;
                QFile::remove(out);
                continue;
            }
            EXPECT_EQ(r.exitCode, 1) << what;
            EXPECT_TRUE(r.err.contains(Not_Plain_File_Text(in))) << what << "\n"
                                                                 << qPrintable(r.err);
            EXPECT_TRUE(r.err.contains("Nothing was written to " + out + ": "))
                << what << "\n"
                << qPrintable(r.err);
            EXPECT_FALSE(QFileInfo::exists(out)) << what;
        }
    }
    if (!haveZero)
        GTEST_SKIP() << "the rows of a zero device were left out: cannot make a device node ("
                     << noZero << "); that takes root's rights";
}

// A file that reads on past its size (a kernel file of size 0 such as
// /proc/self/pagemap, behind a link with a reader's extension) is read no
// further than that size by every reader: the run ends at once, and says and
// does what it does for an empty file of the same name.
TEST(CommandLineProgram, InputsThatReadOnPastTheirSizeEndThere) {
    const QString endless = QStringLiteral("/proc/self/pagemap");
    if (!QFileInfo::exists(endless)) GTEST_SKIP() << "there is no " << qPrintable(endless);
    const QString dir = test::newTempDir();
    // An empty file is refused at once; a run still going after this long
    // reads on.
    constexpr int kWaitMs = 30000;
    for (const QString& format : Reader_Formats()) {
        const QString ext = (format.startsWith('.') ? format.mid(1) : format).toLower();
        const std::string what = ext.toStdString();
        const QString in = dir + "/in." + ext;
        const QStringList args{"in." + ext, "-o", "out.gpx"};
        QFile::remove(in);
        test::writeAll(in, {});
        const ProgramRun empty = test::runProgram(privateProgram(), args, dir, {}, kWaitMs);
        ASSERT_TRUE(empty.finished) << what;
        ASSERT_TRUE(QFile::remove(in)) << what;
        ASSERT_TRUE(QFile::link(endless, in)) << what;
        const ProgramRun r = test::runProgram(privateProgram(), args, dir, {}, kWaitMs);
        EXPECT_TRUE(r.finished) << what << ": the run read on past the file's size";
        if (!r.finished) continue;
        EXPECT_EQ(r.exitCode, empty.exitCode) << what;
        EXPECT_EQ(r.err, empty.err) << what;
        EXPECT_FALSE(QFileInfo::exists(dir + "/out.gpx")) << what;
    }
}

// An input that the system will not open for a reason other than its absence
// (a part of its name longer than a folder entry may be) is refused by every
// reader with the system's reason, not sent to be looked for.
TEST(CommandLineProgram, InputsThatCannotBeOpenedSayTheSystemsReason) {
    const QString dir = test::newTempDir();
    const QString reason = QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
    for (const QString& format : Reader_Formats()) {
        const QString ext = (format.startsWith('.') ? format.mid(1) : format).toLower();
        const std::string what = ext.toStdString();
        const QString in = dir + "/" + QString(256, 'n') + "." + ext;
        const ProgramRun r = runQuorvin({in, "-o", "out.gpx"}, dir);
        EXPECT_EQ(r.exitCode, 1) << what;
        // Printed with its line ends as the system's.
        EXPECT_TRUE(r.err.contains(Reader_Cannot_Read_Text(in, reason).replace("\r\n", "\n")))
            << what << "\n"
            << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains(File_Not_Found_Text())) << what;
        EXPECT_FALSE(QFileInfo::exists(dir + "/out.gpx")) << what;
    }
}

// "-o" without a name or twice is a usage error: status 2 and a line or two,
// before anything is read (there is no window to fall back to).
TEST(CommandLineProgram, UsageErrorsEndWithStatusTwo) {
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/in.gpx", gpxDocument(1));
    struct Case {
        QStringList args;
        QString says;
    } cases[] = {
        {{"in.gpx", "-o"}, "quorvin: -o needs an output file name\n"},
        {{"-c2", "in.gpx", "-o", "-c3"}, "quorvin: -o needs an output file name\n"},
        {{"in.gpx", "-o", "a.kml", "-o", "b.kml"}, "quorvin: -o is given more than once\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runQuorvin(c.args, dir);
        const QString line = c.args.join(' ');
        ASSERT_TRUE(r.finished) << qPrintable(line);
        EXPECT_EQ(r.exitCode, 2) << qPrintable(line) << "\n" << qPrintable(r.err);
        EXPECT_TRUE(r.err.startsWith(c.says)) << qPrintable(r.err);
        EXPECT_LE(r.err.trimmed().count('\n'), 1) << qPrintable(r.err);
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"in.gpx"});
}

// The exit status says whether the output was written: warnings and notices
// on the way reach stderr and leave it 0.
TEST(CommandLineProgram, WarningsOnTheWayLeaveTheStatusZero) {
    const QString dir = test::newTempDir();
    QByteArray categories = gpxDocument(0).replace("</gpx>\r\n", "");
    for (int k = 1; k <= 11; ++k)
        categories += "<wpt lat=\"48." + QByteArray::number(k) +
                      "\" lon=\"11.5\"><name>P</name><extensions><gpxx:WaypointExtension "
                      "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">"
                      "<gpxx:Categories><gpxx:Category>C" +
                      QByteArray::number(k) +
                      "</gpxx:Category></gpxx:Categories></gpxx:WaypointExtension></extensions>"
                      "</wpt>\r\n";
    test::writeAll(dir + "/cats.gpx", categories + "</gpx>\r\n");
    test::writeAll(
        dir + "/long.gpx",
        gpxDocument(1).replace("<name>P1</name>", "<name>" + QByteArray(40000, 'N') + "</name>"));
    test::writeAll(dir + "/one.gpx", gpxDocument(1));
    // A 1-bit picture beside the source: the GPI file takes its own symbol.
    test::writeAll(dir + "/icon.gpx", gpxDocument(1));
    QByteArray bmp = QByteArray::fromHex("424d5e000000000000003e000000280000000800000008000000"
                                         "0100010000000000200000000000000000000000020000000000"
                                         "000000000000ffffff00");
    bmp += QByteArray::fromHex("aa000000").repeated(8);
    test::writeAll(dir + "/icon.bmp", bmp);
    struct Case {
        QStringList args;
        QString output;
        QString warning;
    } cases[] = {
        {{"cats.gpx", "-o", "cats.mgln"}, "cats.mgln", MGLN_Too_Many_Categories_Warning()},
        {{"long.gpx", "-o", "long.xlsx"}, "long.xlsx", Cells_Cut_Text()},
        {{"long.gpx", "-o", "long.xls"}, "long.xls", Cells_Cut_Text()},
        {{"icon.gpx", "-o", "icon.gpi"},
         "icon.gpi",
         Gpi_Media_Refused_Text(dir + "/icon.bmp", {}).chopped(1)},
        {{"-c", "0", "one.gpx", "-o", "one.kml"}, "one.kml", Invalid_Option_Text("-c 0")},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runQuorvin(c.args, dir);
        const QString line = c.args.join(' ');
        ASSERT_TRUE(r.finished) << qPrintable(line);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(line) << "\n" << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.warning)) << qPrintable(line) << "\n" << qPrintable(r.err);
        EXPECT_GT(QFileInfo(dir + "/" + c.output).size(), 0) << qPrintable(line);
    }
}

// A writer that cannot write its output fails the run, and says so naming the
// output; no file is left there.
TEST(CommandLineProgram, AWriterThatFailsFailsTheRun) {
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/in.gpx", gpxDocument(2));
    test::writeAll(dir + "/blocker", "a file where a folder should be");
    const QStringList formats = Writer_Formats(true);
    ASSERT_EQ(formats.size(), 8) << qPrintable(formats.join(' '));
    for (const QString& ext : formats) {
        const QString out = dir + "/blocker/out" + (ext.startsWith('.') ? "" : ".") + ext.toLower();
        const ProgramRun r = runQuorvin({"in.gpx", "-o", out}, dir);
        ASSERT_TRUE(r.finished) << qPrintable(ext);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(ext) << "\n" << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(out)) << qPrintable(ext) << "\n" << qPrintable(r.err);
    }
    EXPECT_EQ(test::readAll(dir + "/blocker"), QByteArray("a file where a folder should be"));
}

// A conversion whose output cannot be finished (here a limit on the size of
// the files it may write, as a full disk does) fails the run, names the file,
// and leaves the old output as it was, with no temporary file beside it. The
// limit is the program's alone and its signal has its default action, which
// ends a process that does not take it: the program must take it itself.
TEST(CommandLineProgram, AWriteThatCannotFinishKeepsTheOldOutput) {
    const QString prlimit = test::findTool("prlimit");
    if (prlimit.isEmpty()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    const QString env = test::findTool("env");
    const QStringList defaultSignals = {"--default-signal=XFSZ,PIPE"};
    if (env.isEmpty() || test::runProgram(env, defaultSignals + QStringList{"true"}).exitCode != 0)
        GTEST_SKIP() << "env cannot give signals their default action (coreutils 8.31 or later)";
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/in.gpx", gpxDocument(2));
    const QString out = dir + "/out.gpx";
    test::writeAll(out, "old!");
    const ProgramRun r = test::runProgram(
        env,
        defaultSignals + QStringList{prlimit, "--fsize=8", privateProgram(), "in.gpx", "-o", out},
        dir);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Cannot save to the specified file name (" + out + ")"))
        << qPrintable(r.err);
    EXPECT_EQ(test::readAll(out), QByteArray("old!"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{"in.gpx", "out.gpx"}));
}

// Settings that a run cannot write (a full disk; here a limit on file sizes
// that the settings file is larger than and the output is not) are said once
// on stderr, with the settings file and the reason, and the file stays as it
// was: "-c" keeps no profile for later runs, and a conversion's status is its
// own. A reset, which makes the file smaller, is kept from writing it by a
// folder where its lock file goes: it deletes nothing, says nothing of having
// done so, and fails.
TEST(CommandLineProgram, SettingsThatCannotBeWrittenAreSaidOnce) {
    if (!builtIn(".GPX") || !writerBuiltIn(".GPX")) GTEST_SKIP() << "GPX is not built in yet";
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/in.gpx", gpxDocument(2));
    const QString program = privateProgram(); // copied before the limit
    const QString iniProgram = newProgramCopy();
    const QString iniFile = QFileInfo(iniProgram).absolutePath() + "/QVN.ini";
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const auto end = qScopeGuard([&] {
        qputenv("XDG_CONFIG_HOME", savedConfig);
        Reg_Reload_Store();
    });
    const QByteArray pad(64 * 1024, 'x');
    struct Case {
        const char* name;
        bool ini;
        QStringList args;
        int exitCode;
        bool written;
        bool lockBlocked = false;
        bool folder = false; // a folder in place of the settings file: unreadable even to root
    };
    const Case cases[] = {
        {"-c and a conversion", false, {"-c", "3", "in.gpx", "-o", "out.gpx"}, 0, true},
        {"-c and a conversion, INI", true, {"-c3", "in.gpx", "-o", "out.gpx"}, 0, true},
        {"-c and a conversion that fails", false, {"-c3", "none.gpx", "-o", "out.gpx"}, 1, false},
        {"reset", false, {"-reset"}, 1, false, true},
        {"a folder, -c and a conversion",
         false,
         {"-c3", "in.gpx", "-o", "out.gpx"},
         0,
         true,
         false,
         true},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString config = dir + QStringLiteral("/config%1").arg(++k);
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        const QString store = config + "/Drennix/Quorvin/settings.reg";
        QDir().mkpath(QFileInfo(store).absolutePath());
        test::writeAll(
            store, "; Quorvin settings\n[Software\\Drennix\\Quorvin\\Config]\nPad=S:" + pad + "\n");
        if (c.ini) test::writeAll(iniFile, "[Pad]\r\nPad=" + pad + "\r\n");
        const QString file = c.ini ? iniFile : store;
        if (c.lockBlocked) QDir().mkpath(file + ".lock");
        if (c.folder) {
            QFile::remove(file);
            QDir().mkpath(file);
        }
        const QString reason =
            c.folder ? QStringLiteral("it could not be read (")
                     : QString::fromLocal8Bit(std::strerror(c.lockBlocked ? EISDIR : EFBIG));
        const QByteArray before = test::readAll(file);
        QFile::remove(dir + "/out.gpx");
        ProgramRun r;
        {
            const test::File_Size_Limit limit(32 * 1024);
            r = runQuorvin(c.args, dir, c.ini ? iniProgram : program);
        }
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(r.err);
        EXPECT_EQ(r.err.count("The settings file "), 1) << qPrintable(r.err);
        const QString said = "The settings file " + file + " could not be written: ";
        EXPECT_EQ(r.err.count(said), 1) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QRegularExpression(QRegularExpression::escape(said) + "[^\n]*" +
                                                      QRegularExpression::escape(reason))))
            << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains(Reset_Done_Text())) << qPrintable(r.err);
        EXPECT_EQ(test::readAll(file), before);
        EXPECT_EQ(QFileInfo(file).isDir(), c.folder);
        if (c.folder) {
            EXPECT_TRUE(r.err.contains("directory")) << qPrintable(r.err);
        }
        EXPECT_EQ(QFileInfo::exists(dir + "/out.gpx"), c.written);
    }
}

// A workbook library that is there but cannot be loaded (here a damaged file
// found first on the library path; too little memory fails the same way) is
// not called missing: the message gives the loader's own reason.
TEST(CommandLineProgram, AWorkbookLibraryThatCannotBeLoadedSaysWhy) {
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/in.gpx", gpxDocument(2));
    const QString program = privateProgram();
    const QByteArray savedPath = qgetenv("LD_LIBRARY_PATH");
    const auto end = qScopeGuard([&] {
        if (savedPath.isNull())
            qunsetenv("LD_LIBRARY_PATH");
        else
            qputenv("LD_LIBRARY_PATH", savedPath);
    });
    struct Case {
        const char* output;
        const char* library;
    } cases[] = {{"out.xlsx", QUORVIN_XLSXWRITER_SONAME}, {"out.xls", QUORVIN_GSF_SONAME}};
    for (const Case& c : cases) {
        const QString libs = dir + "/libs-" + c.output;
        const QString damaged = libs + "/" + c.library;
        QDir().mkpath(libs);
        test::writeAll(damaged, "not a library");
        // What the loader says of that file.
        ASSERT_EQ(dlopen(QFile::encodeName(damaged).constData(), RTLD_NOW | RTLD_LOCAL), nullptr);
        const QString reason = QString::fromLocal8Bit(dlerror());
        ASSERT_FALSE(reason.isEmpty());
        qputenv("LD_LIBRARY_PATH", libs.toLocal8Bit());
        const ProgramRun r = runQuorvin({"in.gpx", "-o", c.output}, dir, program);
        ASSERT_TRUE(r.finished) << c.output;
        EXPECT_EQ(r.exitCode, 1) << c.output;
        EXPECT_TRUE(r.err.contains(QStringLiteral("(") + c.library +
                                   ") could not be loaded: " + reason + "."))
            << c.output << "\n"
            << qPrintable(r.err) << "\nexpected the reason: " << qPrintable(reason);
        EXPECT_FALSE(r.err.contains("not installed")) << c.output << "\n" << qPrintable(r.err);
        EXPECT_FALSE(QFileInfo::exists(dir + "/" + c.output)) << c.output;
    }
}

TEST(CommandLineProgram, ConvertsSeveralInputsFromRelativePaths) {
    if (!kmlBuiltIn()) GTEST_SKIP() << "KML is not built in yet";
    QVN_NEED_SHARED("samples/kml-points.kml");
    QVN_NEED_SHARED("samples/geocaching.loc");
    QVN_NEED_TOOL("gpsbabel");
    const QString dir = test::newTempDir();
    QDir().mkpath(dir + "/in");
    QFile::copy(test::sharedPath("samples/kml-points.kml"), dir + "/in/a.kml");
    QFile::copy(test::sharedPath("samples/geocaching.loc"), dir + "/in/b.loc");
    // The recovery file of a window run is no business of a conversion.
    const QString recovery = QFileInfo(privateProgram()).absolutePath() + "/QVN_temp_poi.gpx";
    test::writeAll(recovery, "left by a window run");

    const ProgramRun r = runQuorvin({"in/a.kml", "./in/../in/b.loc", "-o", "out.kml"}, dir);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
    EXPECT_EQ(gpsbabelCount("kml", dir + "/out.kml"), 18);
    EXPECT_EQ(test::readAll(recovery), QByteArray("left by a window run"));
    QFile::remove(recovery);
    // Each file read went to the recent list, by its absolute path.
    EXPECT_EQ(storedText(Settings_Key, "File0"), dir + "/in/b.loc");
    EXPECT_EQ(storedText(Settings_Key, "File1"), dir + "/in/a.kml");
}

TEST(CommandLineProgram, ConvertsCsvWithAChosenProfileAndBack) {
    const QString dir = test::newTempDir();
    const QString profile2 = CSV_Fields_Key + "\\CSV Profile 2";
    const QStringList columns{"POI Name", "Latitude", "Longitude", "City", "Speed"};
    for (int n = 1; n <= columns.size(); ++n)
        Reg_Write_Value("HKCU", profile2, QStringLiteral("Col%1").arg(n), "S", columns.at(n - 1));
    Reg_Write_Value("HKCU", CSV_Fields_Key, "Profile", "S", "1");
    test::writeAll(dir + "/a.csv", "Name,Lat,Lon,City,Speed\r\n"
                                   "Zoo,47.3,8.5,Z\xC3\xBCrich,50\r\n"
                                   "\"Bar, Grill\",46.9,7.4,Bern,\r\n");

    ProgramRun r = runQuorvin({"-c", "2", "a.csv", "-o", "a.gpx"}, dir);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
    EXPECT_EQ(storedText(CSV_Fields_Key, "Profile"), "2");
    const QByteArray gpx = test::readAll(dir + "/a.gpx");
    EXPECT_EQ(gpx.count("<wpt "), 2) << gpx.constData();
    EXPECT_TRUE(gpx.contains("<wpt lat=\"47.3\" lon=\"8.5\">")) << gpx.constData();
    EXPECT_TRUE(gpx.contains("<name>Zoo@50</name>")) << gpx.constData();
    EXPECT_TRUE(gpx.contains("Z\xC3\xBCrich")) << gpx.constData();
    if (const int n = gpsbabelCount("gpx", dir + "/a.gpx"); n >= 0) {
        EXPECT_EQ(n, 2);
    }

    // The chosen profile stays current: the way back writes its columns.
    r = runQuorvin({"a.gpx", "-o", "b.csv"}, dir);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
    EXPECT_EQ(test::readAll(dir + "/b.csv"), QByteArray("POI Name,Latitude,Longitude,City,Speed\r\n"
                                                        "Zoo@50,47.3,8.5,Z\xFCrich,50\r\n"
                                                        "\"Bar, Grill\",46.9,7.4,Bern,\r\n"));
}

TEST(CommandLineProgram, ConvertsGpxKmlAndLocToGpxAndKml) {
    if (!kmlBuiltIn() || !builtIn(".GPX") || !writerBuiltIn(".GPX"))
        GTEST_SKIP() << "GPX is not built in yet";
    QVN_NEED_SHARED("samples/garmincategories.gpx");
    QVN_NEED_SHARED("samples/kml-points.kml");
    QVN_NEED_SHARED("samples/geocaching.loc");
    QVN_NEED_TOOL("gpsbabel");
    const QString dir = test::newTempDir();
    QFile::copy(test::sharedPath("samples/garmincategories.gpx"), dir + "/a.gpx");
    QFile::copy(test::sharedPath("samples/kml-points.kml"), dir + "/b.kml");
    QFile::copy(test::sharedPath("samples/geocaching.loc"), dir + "/c.loc");
    const int expected = gpsbabelCount("gpx", dir + "/a.gpx") + 18;
    for (const char* out : {"out.gpx", "out.kml"}) {
        const ProgramRun r = runQuorvin({"a.gpx", "b.kml", "c.loc", "-o", out}, dir);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
        const QString format = QString::fromLatin1(out).endsWith("gpx") ? "gpx" : "kml";
        EXPECT_EQ(gpsbabelCount(format, dir + "/" + out), expected) << out;
    }
}

// A waypoint whose start tag has no attributes is converted as one of its own
// without a position, exactly as one with empty lat and lon attributes: the
// waypoint before it keeps its name, comment and position.
TEST(CommandLineProgram, WaypointsWithoutAttributesConvertLikeEmptyPositions) {
    if (!builtIn(".GPX") || !writerBuiltIn(".GPX")) GTEST_SKIP() << "GPX is not built in yet";
    const QString dir = test::newTempDir();
    const QByteArray head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    const QByteArray two =
        "<wpt lat=\"47.1\" lon=\"8.1\"><name>Alpha</name><cmt>a1</cmt></wpt>\n"
        "<wpt lat=\"47.3\" lon=\"8.3\"><name>Charlie</name><cmt>c1</cmt></wpt>\n";
    const QByteArray delta = "<wpt><name>Delta</name><cmt>d1</cmt></wpt>\n";
    const QByteArray echo = "<wpt/>\n";
    auto written = [&](const QString& name) {
        return test::withoutTimeOfWriting(test::readAll(dir + "/" + name));
    };
    struct Case {
        const char* what;
        QByteArray body;
        int pois;
    } cases[] = {
        {"after two waypoints", two + delta, 3},
        {"alone", delta + echo, 2},
    };
    for (const Case& c : cases) {
        test::writeAll(dir + "/a.gpx", head + c.body + "</gpx>\n");
        QByteArray empty = c.body;
        empty.replace("<wpt>", "<wpt lat=\"\" lon=\"\">")
            .replace("<wpt/>", "<wpt lat=\"\" lon=\"\"/>");
        test::writeAll(dir + "/e.gpx", head + empty + "</gpx>\n");
        for (const char* in : {"a.gpx", "e.gpx"}) {
            const QString out = QString::fromLatin1(in).replace(".gpx", ".out.gpx");
            const ProgramRun r = runQuorvin({in, "-o", out}, dir);
            ASSERT_TRUE(r.finished) << c.what;
            EXPECT_EQ(r.exitCode, 0) << c.what << " " << in << "\n" << qPrintable(r.err);
            EXPECT_EQ(written(out).count("<wpt "), c.pois) << c.what << " " << in;
        }
        const QByteArray b = written("a.out.gpx");
        EXPECT_EQ(QString::fromUtf8(b), QString::fromUtf8(written("e.out.gpx"))) << c.what;
        const QRegularExpression deltaAlone(
            "<wpt lat=\"\" lon=\"\">\\s*<name>Delta</name>\\s*<cmt>d1</cmt>");
        EXPECT_TRUE(deltaAlone.match(QString::fromUtf8(b)).hasMatch()) << c.what << b.constData();
        if (c.pois == 3) {
            const QRegularExpression charlie(
                "<wpt lat=\"47.3\" lon=\"8.3\">\\s*<name>Charlie</name>\\s*<cmt>c1</cmt>");
            EXPECT_TRUE(charlie.match(QString::fromUtf8(b)).hasMatch()) << b.constData();
        }
    }
}

} // namespace

// Under a limit on its address space, a conversion whose reader and writer
// work on several threads reads and writes all of it, as it does without the
// limit. The limit leaves no room for a heap of the C library's own for each
// thread; a thread without one got by on a mapping per allocation, which
// failed the read at once or took minutes.
TEST(CommandLineProgram, ConvertsUnderATightAddressLimit) {
    if (sanitizerBuild())
        GTEST_SKIP() << "a sanitizer build reserves more address space than any limit leaves";
    if (!builtIn(".OV2") || !writerBuiltIn(".KML")) GTEST_SKIP() << "OV2 or KML is not built in";
    const QString prlimit = test::findTool("prlimit");
    if (prlimit.isEmpty()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    const QString dir = test::newTempDir();
    // A megabyte of tiny records: enough for the reader to share them out.
    QByteArray ov2;
    for (int k = 0; ov2.size() < (1 << 20); ++k) {
        const qint32 head[] = {qToLittleEndian<qint32>(15),
                               qToLittleEndian<qint32>(810000 + k % 1000),
                               qToLittleEndian<qint32>(4710000 + k % 997)};
        ov2.append(char(2)).append(reinterpret_cast<const char*>(head), sizeof head).append("P", 2);
    }
    test::writeAll(dir + "/in.ov2", ov2);
    QDir().mkpath(dir + "/free");
    QDir().mkpath(dir + "/limited");
    for (const char* out : {"out.kml", "out.csv"}) {
        const ProgramRun free = runQuorvin({"../in.ov2", "-o", out}, dir + "/free");
        ASSERT_TRUE(free.finished && free.exitCode == 0) << out << qPrintable(free.err);
        const ProgramRun limited =
            test::runProgram(prlimit, {"--as=268435456", privateProgram(), "../in.ov2", "-o", out},
                             dir + "/limited");
        ASSERT_TRUE(limited.finished) << out;
        EXPECT_EQ(limited.exitCode, 0) << out << "\n" << qPrintable(limited.err);
        EXPECT_EQ(test::readAll(dir + "/limited/" + out), test::readAll(dir + "/free/" + out))
            << out;
    }
}

// A CSV file read under so tight a limit that its reading thread, or its
// buffers, find no room: the run reads it, or says that memory ran out, as
// every reader does; never that the file cannot be read or was cut short.
TEST(CommandLineProgram, ACsvReadThatRunsOutOfMemorySaysSo) {
    if (sanitizerBuild())
        GTEST_SKIP() << "a sanitizer build reserves more address space than any limit leaves";
    if (!builtIn(".GPX") || !writerBuiltIn(".CSV")) GTEST_SKIP() << "GPX or CSV is not built in";
    const QString prlimit = test::findTool("prlimit");
    if (prlimit.isEmpty()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    const QString dir = test::newTempDir();
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<gpx version=\"1.1\">\r\n";
    for (int k = 0; k < 5000; ++k)
        gpx += "<wpt lat=\"48." + QByteArray::number(k) + "\" lon=\"11.5\"><name>POI " +
               QByteArray::number(k) + "</name></wpt>\r\n";
    test::writeAll(dir + "/in.gpx", gpx + "</gpx>\r\n");
    const ProgramRun made = runQuorvin({"in.gpx", "-o", "in.csv"}, dir);
    ASSERT_TRUE(made.finished && made.exitCode == 0) << qPrintable(made.err);
    auto limited = [&](int mib) {
        return test::runProgram(
            prlimit,
            {"--as=" + QString::number(mib << 20), privateProgram(), "in.csv", "-o", "out.gpx"},
            dir);
    };
    // The first limit is the smallest that the program starts under, in
    // steps of 2 MiB (its libraries alone take tens of MiB, how many depends
    // on the system): what starting leaves cannot hold the read, so at least
    // that run runs out of memory. The others lie near what the read needs.
    int least = 0;
    for (int mib = 16; mib <= 1024 && least == 0; mib += 2) {
        const ProgramRun run = limited(mib);
        ASSERT_TRUE(run.finished) << mib;
        if (run.exitCode != 127 || !run.err.contains("error while loading shared libraries"))
            least = mib;
    }
    ASSERT_NE(least, 0) << "the program does not start under 1 GiB";
    int ranOut = 0;
    for (const int mib : {least, 60, 61, 62, 63, 64}) {
        const ProgramRun run = limited(mib);
        ASSERT_TRUE(run.finished) << mib;
        if (run.exitCode == 0) continue;
        ++ranOut;
        EXPECT_EQ(run.exitCode, 1) << mib;
        EXPECT_TRUE(run.err.contains("there was not enough memory to read it"))
            << mib << " MiB: " << qPrintable(run.err);
        EXPECT_FALSE(run.err.contains("cannot be read")) << mib;
        EXPECT_FALSE(run.err.contains("cut short")) << mib;
    }
    EXPECT_GE(ranOut, 1) << "the read never ran out of memory; least limit " << least << " MiB";
}

// The work folder of ExportUnderALimit.WritesAWorkbookByCategory, which
// runs only when it is set.
constexpr char kExportRuntime[] = "QUORVIN_TEST_EXPORT_RUNTIME";
constexpr char kByCategoryInput[] = "by-category.gpx";

// Under every address-space limit from where the read fits to where the
// whole conversion does, 50,000 POIs read from KML or GPX and written as XLS,
// XLSX or MGLN, and 5,000 POIs exported by category into the 500 sheets of
// one XLSX workbook, end with exit status 0, or with 1 and the out-of-memory
// message: never with a signal, as a hash table that could not grow once
// ended the program, and the XLSX library did when the sheets it had made
// left it no room for the rows. A failed run leaves the old output byte for byte and no
// temporary file in the work folder. Each limit where memory runs out is
// found first, so that the sweep stays short and really meets failures.
TEST(CommandLineProgram, RunsThatRunOutOfMemoryEndWithTheMessage) {
    if (sanitizerBuild())
        GTEST_SKIP() << "a sanitizer build reserves more address space than any limit leaves";
    for (const char* ext : {".GPX", ".KML"})
        if (!builtIn(ext)) GTEST_SKIP() << ext << " is not built in";
    for (const char* ext : {".KML", ".XLS", ".XLSX", "MGLN"})
        if (!writerBuiltIn(ext)) GTEST_SKIP() << ext << " is not built in";
    const QString prlimit = test::findTool("prlimit");
    if (prlimit.isEmpty()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    const QString dir = test::newTempDir();
    // count POIs in categories categories.
    auto gpxOf = [](int count, int categories) {
        QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<gpx version=\"1.1\" "
                         "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\r\n";
        for (int k = 0; k < count; ++k)
            gpx += "<wpt lat=\"47." + QByteArray::number(k) + "\" lon=\"11." +
                   QByteArray::number(k % 977) + "\"><name>POI " + QByteArray::number(k) +
                   "</name><cmt>comment " + QByteArray::number(k % 97) +
                   "</cmt><extensions><gpxx:WaypointExtension><gpxx:Categories><gpxx:Category>cat" +
                   QByteArray::number(k % categories) +
                   "</gpxx:Category></gpxx:Categories></gpxx:WaypointExtension></extensions>"
                   "</wpt>\r\n";
        return gpx + "</gpx>\r\n";
    };
    // 50,000 POIs in 100 categories (an MGLN category holds at most 32,767).
    test::writeAll(dir + "/in.gpx", gpxOf(50000, 100));
    // A workbook of 500 sheets, which need more room than the read.
    test::writeAll(dir + "/" + kByCategoryInput, gpxOf(5000, 500));
    const ProgramRun made = runQuorvin({"in.gpx", "-o", "in.kml"}, dir);
    ASSERT_TRUE(made.finished && made.exitCode == 0) << qPrintable(made.err);
    // The work folder of the limited runs, to be looked into.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const auto end = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", savedRuntime); });
    const QString runtime = dir + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    const QByteArray old = "the old output";
    struct Case {
        const char* in;
        const char* out;
        bool byCategory; // an export by category, one sheet per category
    } cases[] = {{"in.kml", "out.xls", false},
                 {"in.gpx", "out.mgln", false},
                 // Adding a sheet that finds no room ends the XLSX library with a signal.
                 {"in.kml", "out.xlsx", false},
                 {kByCategoryInput, "out.xlsx", true}};
    for (const Case& c : cases) {
        const QString out = dir + "/" + c.out;
        int failed = 0;
        // The command line exports by no field: that run is this test
        // program's own, through the writer the command line uses.
        const QStringList command =
            c.byCategory ? QStringList{QCoreApplication::applicationFilePath(),
                                       "--gtest_filter=ExportUnderALimit.WritesAWorkbookByCategory"}
                         : QStringList{privateProgram(), c.in, "-o", c.out};
        if (c.byCategory) qputenv(kExportRuntime, runtime.toUtf8());
        const auto endExport = qScopeGuard([] { qunsetenv(kExportRuntime); });
        // The run under a limit of mib MiB, checked as it goes.
        auto runAt = [&](int mib) {
            const std::string what = std::string(c.in) + " to " + c.out +
                                     (c.byCategory ? " by category" : "") + " under " +
                                     std::to_string(mib) + " MiB";
            test::writeAll(out, old);
            const ProgramRun r = test::runProgram(
                prlimit, QStringList{"--as=" + QString::number(qint64(mib) << 20)} + command, dir);
            EXPECT_TRUE(r.finished) << what;
            EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1)
                << what << ": exit " << r.exitCode << "\n"
                << qPrintable(r.err);
            QDir work(runtime + "/quorvin");
            const QStringList left = work.entryList({"QVN*.tmp"}, QDir::Files);
            EXPECT_TRUE(left.isEmpty()) << what << ": " << qPrintable(left.join(' '));
            for (const QString& name : left) work.remove(name);
            if (r.exitCode != 0) {
                ++failed;
                // (The XLS library loaded on first use may itself find no room.)
                EXPECT_TRUE(r.err.contains("there was not enough memory to") ||
                            r.err.contains("could not be loaded"))
                    << what << "\n"
                    << qPrintable(r.err);
                EXPECT_EQ(test::readAll(out), old) << what;
            }
            return r;
        };
        // The least limit the conversion fits in, then every MiB below it
        // down to where the read itself no longer fits.
        int fails = 32, fits = 384;
        ASSERT_EQ(runAt(fits).exitCode, 0) << c.in << " to " << c.out;
        while (fits - fails > 1) {
            const int mid = (fails + fits) / 2;
            (runAt(mid).exitCode == 0 ? fits : fails) = mid;
        }
        for (int mib = fits - 1; mib > 16; --mib) {
            const ProgramRun r = runAt(mib);
            if (r.err.contains("not enough memory to read") || ::testing::Test::HasFailure()) break;
        }
        EXPECT_GT(failed, 0) << c.in << " to " << c.out;
    }
}

// The export of RunsThatRunOutOfMemoryEndWithTheMessage: kByCategoryInput
// of the current folder read, and written by category into the sheets of
// out.xlsx, as a conversion reads and writes; the exit status is the
// conversion's.
TEST(ExportUnderALimit, WritesAWorkbookByCategory) {
    const QByteArray runtime = qgetenv(kExportRuntime);
    if (runtime.isEmpty())
        GTEST_SKIP() << "runs only as a child of RunsThatRunOutOfMemoryEndWithTheMessage";
    qputenv("XDG_RUNTIME_DIR", runtime);
    // As the program starts under a limit.
    Share_Heap_Under_Address_Limit();
    HeadlessUserIo io;
    setUserIo(&io);
    const Command_Line_Result read =
        Process_Command_Line(QStringList{QString::fromLatin1(kByCategoryInput)});
    const QString out = Command_Line_Path("out.xlsx");
    const Writer_Entry* writer = Find_Batch_Writer(out);
    const bool ok = writer && read.unread.isEmpty() && read.cutShort.isEmpty() &&
                    Run_Writer(*writer, out, Export_Category, 0);
    setUserIo(nullptr);
    // Straight out, without the test framework's report, which would need
    // memory the limit may not leave.
    std::fflush(nullptr);
    QDir(test::scratchDir()).removeRecursively();
    std::_Exit(ok ? 0 : 1);
}
