// Conversions ended in the middle of a save: by a signal that lets the
// program clean up, and by one that does not. The program is held where the
// new output is written whole but not yet in place, when its temporary files
// all exist (the work files and the new file beside the output).

#include <gtest/gtest.h>

#include "support/test_env.h"

#include <QDir>
#include <QProcess>

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace qvn;

namespace {

const char kGpx[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<gpx version=\"1.1\" creator=\"t\" "
                    "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                    "<wpt lat=\"48.1\" lon=\"11.5\"><name>A</name></wpt>\n"
                    "<wpt lat=\"48.2\" lon=\"11.6\"><name>B</name></wpt>\n"
                    "</gpx>\n";
const QByteArray kOld = "the old output";

// A folder with an input and an old output, a work folder of its own, and
// runs of the program converting there.
class Run_Folder {
public:
    Run_Folder() : dir_(QDir(test::newTempDir()).canonicalPath()) {
        QDir().mkpath(dir_ + "/out");
        QDir().mkpath(dir_ + "/run");
        ::chmod(QFile::encodeName(dir_ + "/run").constData(), 0700);
        test::writeAll(dir_ + "/in.gpx", kGpx);
    }
    QString out(const char* name) const { return dir_ + "/out/" + name; }
    // A file of the work folder ("work/…") or beside the outputs ("out/…").
    QString at(const QString& shown) const {
        return shown.startsWith("work/") ? dir_ + "/run/quorvin/" + shown.mid(5)
                                         : dir_ + '/' + shown;
    }
    // Every file of the work folder and of the outputs' folder, as at() names them.
    QStringList files() const {
        QStringList all;
        for (const QString& name :
             QDir(dir_ + "/run/quorvin").entryList(QDir::Files | QDir::Hidden))
            all << "work/" + name;
        for (const QString& name : QDir(dir_ + "/out").entryList(QDir::Files | QDir::Hidden))
            all << "out/" + name;
        return all;
    }
    QString mark() const { return dir_ + "/held"; }
    // The temporary files: those of the work folder and those beside the outputs.
    QStringList temps() const {
        QStringList all;
        for (const QString& name : QDir(dir_ + "/run/quorvin").entryList(QDir::Files))
            if (name.startsWith("QVN") && name.endsWith(".tmp")) all << "work/" + name;
        for (const QString& name :
             QDir(dir_ + "/out").entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.startsWith('.')) all << "out/" + name;
        return all;
    }
    // Starts a conversion into out/name with the signals' usual handling
    // (whatever the test runner ignores), but for those in ignored, which it
    // starts with ignored, as nohup and a script's background job start it;
    // held, it stops at its save.
    void start(QProcess& p, const char* name, bool held,
               std::initializer_list<int> ignored = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(v));
        env.insert("XDG_RUNTIME_DIR", dir_ + "/run");
        if (held) {
            env.insert("LD_PRELOAD", QStringLiteral(QUORVIN_HOLD_AT_SYNC));
            // A program built with AddressSanitizer wants its runtime loaded
            // first and would end at once with a preload in front of it.
            const QString asan = env.value("ASAN_OPTIONS");
            env.insert("ASAN_OPTIONS",
                       (asan.isEmpty() ? QString() : asan + ':') + "verify_asan_link_order=0");
            env.insert("QVN_HOLD_FOLDER", dir_ + "/out");
            env.insert("QVN_HOLD_MARK", mark());
        }
        p.setProcessEnvironment(env);
        const std::vector<int> ignore(ignored);
        p.setChildProcessModifier([ignore] {
            for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
            for (int sig : ignore) ::signal(sig, SIG_IGN);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
        });
        p.start(test::quorvinBinary(), {dir_ + "/in.gpx", "-o", out(name)});
    }
    // Starts a held conversion and waits until it stands at its save.
    bool startHeld(QProcess& p, const char* name, std::initializer_list<int> ignored = {}) const {
        QFile::remove(mark());
        start(p, name, true, ignored);
        return p.waitForStarted(test::kEventWaitMs) && test::waitFor([&] {
                   return QFile::exists(mark()) || p.state() == QProcess::NotRunning;
               }) &&
               QFile::exists(mark());
    }
    // A whole conversion; its exit status.
    int convert(const char* name) const {
        QProcess p;
        start(p, name, false);
        if (!p.waitForFinished(test::kEventWaitMs)) return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private:
    QString dir_;
};

} // namespace

// SIGTERM, SIGINT and SIGHUP: the run removes its temporary files and ends
// by the signal (a shell then shows 128 + the signal); the old output stays.
TEST(EndingSignal, ARunEndedBySignalLeavesNoTemporaryFile) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // A workbook has a work file of its own besides the run's.
        for (const char* name : {"out.kml", "out.xlsx"}) {
            const std::string what = std::string(name) + " by " + ::strsignal(sig);
            const Run_Folder f;
            test::writeAll(f.out(name), kOld);
            QProcess p;
            ASSERT_TRUE(f.startHeld(p, name)) << what << "\n"
                                              << p.readAllStandardError().constData();
            const QStringList during = f.temps();
            EXPECT_TRUE(!during.filter("work/").isEmpty() && !during.filter("out/").isEmpty())
                << what << ": " << qPrintable(during.join(' '));
            ::kill(pid_t(p.processId()), sig);
            ASSERT_TRUE(p.waitForFinished(test::kEventWaitMs)) << what;
            EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << what;
            EXPECT_EQ(p.exitCode(), sig) << what;
            EXPECT_EQ(f.temps(), QStringList{}) << what;
            EXPECT_EQ(test::readAll(f.out(name)), kOld) << what;
        }
    }
}

// A signal ignored when the run started (nohup, a script's background job)
// stays ignored: the run goes on with its temporary files and its output to
// come. A signal it was left to take still ends it without them.
TEST(EndingSignal, SignalsIgnoredAtTheStartStayIgnored) {
    const Run_Folder f;
    test::writeAll(f.out("out.xlsx"), kOld);
    QProcess p;
    ASSERT_TRUE(f.startHeld(p, "out.xlsx", {SIGHUP, SIGINT}))
        << p.readAllStandardError().constData();
    const QStringList during = f.temps();
    ASSERT_FALSE(during.isEmpty());
    for (const int sig : {SIGHUP, SIGINT}) ::kill(pid_t(p.processId()), sig);
    EXPECT_EQ(f.temps(), during);
    // Had either been taken, the run would have ended by it: it came first,
    // and of signals pending together the lowest is taken first.
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(test::kEventWaitMs));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(p.exitCode(), SIGTERM) << ::strsignal(p.exitCode());
    EXPECT_EQ(f.temps(), QStringList{});
    EXPECT_EQ(test::readAll(f.out("out.xlsx")), kOld);
}

// A run killed outright leaves its files; a later run removes them, but
// not while the run that made them still goes, nor those of a run going
// beside it now.
TEST(EndingSignal, AKilledRunsFilesGoWithALaterRunOnly) {
    const Run_Folder f;
    QProcess killed;
    ASSERT_TRUE(f.startHeld(killed, "killed.xlsx")) << killed.readAllStandardError().constData();
    const QStringList left = f.temps();
    ASSERT_FALSE(left.isEmpty());
    EXPECT_EQ(f.convert("beside.kml"), 0);
    EXPECT_EQ(f.temps(), left) << "removed while their run still went";

    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(test::kEventWaitMs));
    EXPECT_EQ(f.temps(), left);
    QProcess going;
    ASSERT_TRUE(f.startHeld(going, "going.xlsx")) << going.readAllStandardError().constData();
    EXPECT_EQ(f.convert("later.kml"), 0);
    const QStringList now = f.temps();
    for (const QString& name : left) EXPECT_FALSE(now.contains(name)) << qPrintable(name);
    EXPECT_FALSE(now.isEmpty()) << "the files of the run still going went too";
    ::kill(pid_t(going.processId()), SIGKILL);
    going.waitForFinished(test::kEventWaitMs);
}

// What a later run removes is what runs killed outright left: every
// temporary file a run makes, and files of names like theirs that no run
// holds. The window's work files of fixed names stay, which it may be using
// this very moment, and so do files of names close to a temporary's that
// another program may have made beside the outputs.
TEST(EndingSignal, ALaterRunRemovesOnlyWhatKilledRunsLeft) {
    const Run_Folder f;
    const QStringList kept = {
        "work/QVN.tmp",           "work/QVN.gpx",
        "work/QVN_all_pois.html", "work/QVN_streetview.html",
        "work/QVN_edit_map.html", "work/QVN_geocoding_log.txt",
        "work/QVN_mapsource.gpx", "work/QVN_best_route.txt",
        "out/.QVN0000abcd.tmp",   "out/.QVN000ABCD.tmp",
    };
    const QStringList abandoned = {"work/QVN1A2B.tmp", "out/.QVN1A2B3C4D.tmp"};
    ASSERT_TRUE(QDir().mkpath(f.at("work/")));
    ::chmod(QFile::encodeName(f.at("work/")).constData(), 0700);
    for (const QString& name : kept + abandoned) test::writeAll(f.at(name), "planted");

    QProcess killed;
    ASSERT_TRUE(f.startHeld(killed, "killed.xlsx")) << killed.readAllStandardError().constData();
    QStringList made = f.files();
    for (const QString& name : kept + abandoned) made.removeOne(name);
    EXPECT_TRUE(!made.filter("work/").isEmpty() && !made.filter("out/").isEmpty())
        << qPrintable(made.join(' '));
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(test::kEventWaitMs));

    EXPECT_EQ(f.convert("later.kml"), 0);
    QStringList want = kept + QStringList{"out/later.kml"};
    QStringList now = f.files();
    want.sort();
    now.sort();
    EXPECT_EQ(now, want) << "made by the killed run: " << qPrintable(made.join(' '));
}
