#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace qvn::test {

// The longest a test waits for an event that normally comes within a second
// or two (a page loaded, a process ended, an answer over the loopback): far
// beyond what a busy machine delays it by, so it is reached only when the
// event never comes.
constexpr int kEventWaitMs = 120000;
// Runs the event loop until done() holds or ms pass; returns done().
bool waitFor(const std::function<bool()>& done, int ms = kEventWaitMs);

// Points the per-user folders (config, runtime, cache) at a fresh private
// folder, so no test reads or writes the real user's settings.
void isolateEnvironment();
// The end of a test program: the private folder goes when every test passed
// (a run of the suite would otherwise leave one per test in the temporary
// folder) and stays after a failure, to be looked at. Returns result.
int finishRun(int result);

// Removes path and, for a folder, everything under it, however deep and
// whatever bytes the names hold; true when nothing of it is left.
bool removeTree(const QByteArray& path);

// Keeps the Mesa drivers (.../dri/*_dri.so) that the X11 platform loaded in
// memory until the process ends, instead of letting the application's end
// unload them: LeakSanitizer, which reports after that, then names the
// driver that made a block it finds lost, so that its suppressions can name
// the driver. Called at the end of a test program, before the application
// goes; does nothing where no driver was loaded.
void keepGraphicsDriversLoaded();

// The private folder made by isolateEnvironment(); tests make subfolders in it.
QString scratchDir();
// A new empty folder inside scratchDir().
QString newTempDir();

QString fixturePath(const QString& name);
// A file of the shared folder that CI lays out beside the clone (../shared):
// schemas and samples written by other programs.
QString sharedPath(const QString& name);
// True when sharedPath(name) exists; a clone on its own has no ../shared.
bool haveShared(const QString& name);
// True when an outside program (an oracle such as gpsbabel or xmllint) is on the PATH.
bool haveTool(const QString& program);
QString quorvinBinary();
// A copy of the program with its libraries in folder, so that its program
// folder (recovery file, INI file) is private to the test. Returns its path.
QString copyProgramInto(const QString& folder);

// What a program run gave: whether it ended within the wait, its exit code
// (-1 after a crash or when it was killed), its output and its error output.
struct RunResult {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QString err;
};
// Runs program with an argument list in cwd (the current folder when empty),
// without a display. With input, the program's standard input holds those
// bytes and then ends. A program still running after waitMs is killed, so
// one that waits for ever cannot hold the test up.
RunResult runProgram(const QString& program, const QStringList& args, const QString& cwd = {},
                     const std::optional<QByteArray>& input = std::nullopt,
                     int waitMs = kEventWaitMs);
// runProgram with arguments given as bytes, which need not be valid UTF-8.
RunResult runProgramWithBytes(const QString& program, const QList<QByteArray>& args,
                              const QByteArray& cwd = {});
// The path of an installed tool; empty when it is not installed.
QString findTool(const QString& name);

// The rows of gpsbabel's unicsv output as field name -> value maps, each
// value without the blanks around it.
QList<QMap<QString, QString>> unicsvRows(const QByteArray& csv);

// A check that shows only for an ordinary user (a refused read-only file)
// runs everywhere, also where the tests run as root: as root, this runs the
// test named by filter again in this test program, which drops to the user
// "nobody" before it starts anything, and returns true with how it ended in
// *result; as any other user it runs nothing and returns false.
bool rerunAsOrdinaryUser(const QString& filter, RunResult* result);
// The first call of the test programs' main: drops root's rights when the
// run was started by rerunAsOrdinaryUser, before any thread exists.
void dropRightsWhenAsked();

// While it lives, this process (and every program it starts) may write no
// file beyond bytes: a write past the limit fails with EFBIG instead of
// ending the process, as on a disk that is full. Only the soft limit is
// lowered; the limit and the signal's handling are put back at the end.
class File_Size_Limit {
public:
    explicit File_Size_Limit(qint64 bytes);
    ~File_Size_Limit();
    File_Size_Limit(const File_Size_Limit&) = delete;
    File_Size_Limit& operator=(const File_Size_Limit&) = delete;

private:
    qint64 oldSoft_ = -1;
    void (*oldHandler_)(int) = nullptr;
};

QByteArray readAll(const QString& path);
// A written file less its time of writing, the <time> in a GPX file's
// <metadata>, so that two saves of one list made a moment apart compare
// alike; anything else comes back as it is.
QByteArray withoutTimeOfWriting(QByteArray bytes);
// A mono 8 kHz 16-bit PCM WAV file of the given samples (little-endian).
QByteArray pcmWav(const QByteArray& samples);
void writeAll(const QString& path, const QByteArray& bytes);
// The same for a path given as bytes, which need not be valid UTF-8 (readAllAt
// gives nothing for a file that cannot be read).
QByteArray readAllAt(const QByteArray& path);
bool existsAt(const QByteArray& path);
void writeAllAt(const QByteArray& path, const QByteArray& bytes);
// Leaves the node of a Unix socket at path, as a server that ended leaves it;
// false when it cannot. The path may be of any length, though a socket's
// address holds some 108 bytes: it is bound through its folder's descriptor.
bool makeSocketNode(const QString& path);

// Stands by while a test writes into a named pipe that the write must not
// wait on: should the write still be going after the longest wait, a reader
// comes and drains the pipe, so that the test ends instead of hanging. done()
// ends the watch and tells whether the reader had to come.
class Pipe_Rescue {
public:
    explicit Pipe_Rescue(const QString& fifo);
    ~Pipe_Rescue() { done(); }
    Pipe_Rescue(const Pipe_Rescue&) = delete;
    Pipe_Rescue& operator=(const Pipe_Rescue&) = delete;
    bool done();

private:
    std::promise<void> finished_;
    bool waited_ = false;
    std::thread thread_;
};

} // namespace qvn::test

// Skip the running test, with the reason, when a file of ../shared or an
// outside program it needs is missing, so that a clone on its own passes.
#define QVN_NEED_SHARED(name)                                                                      \
    do {                                                                                           \
        if (!::qvn::test::haveShared(name))                                                        \
            GTEST_SKIP() << "needs " << ::qvn::test::sharedPath(name).toStdString()                \
                         << ", which is missing (no ../shared beside this clone)";                 \
    } while (0)
#define QVN_NEED_TOOL(program)                                                                     \
    do {                                                                                           \
        if (!::qvn::test::haveTool(program))                                                       \
            GTEST_SKIP() << "needs " << QString(program).toStdString()                             \
                         << ", which is not installed";                                            \
    } while (0)
