// Inputs replaced while a conversion reads them: another file renamed over
// the input (as editors and sync tools save), or a named pipe put in its
// place. The program is held right where it first looks at its input by name,
// while the test replaces it; the run then reads the file it opened, whole,
// and nothing of what took its place.

#include <gtest/gtest.h>

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <sys/stat.h>

using namespace qvn;

namespace {

// A GPX document of count waypoints named prefix1, prefix2...; each has a
// description, so that a few thousand of them make a file that the GPX
// reader reads in several chunks.
QByteArray gpxOf(char prefix, int count) {
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" "
                     "creator=\"t\">\n";
    const QByteArray desc(100, 'd');
    for (int k = 1; k <= count; ++k)
        doc += "<wpt lat=\"48." + QByteArray::number(k) + "\" lon=\"11.5\"><name>" + prefix +
               QByteArray::number(k) + "</name><desc>" + desc + "</desc></wpt>\n";
    return doc + "</gpx>\n";
}

// How many names of the GPX text start with prefix.
int namesOf(const QByteArray& gpx, char prefix) {
    return int(gpx.count(QByteArray("<name>") + prefix));
}

QProcessEnvironment programEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(v));
    return env;
}

int convert(const QString& in, const QString& out) {
    QProcess p;
    p.setProcessEnvironment(programEnvironment());
    p.start(test::quorvinBinary(), {in, "-o", out});
    if (!p.waitForFinished(test::kEventWaitMs)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(InputReplaced, ARunReadsTheFileItOpenedAndNothingOfWhatTookItsPlace) {
    const QString dir = QDir(test::newTempDir()).canonicalPath();
    // Several chunks of GPX; the other formats as their writers make them.
    const struct {
        const char* ext;
        int first;
        int second;
    } formats[] = {
        {"gpx", 40000, 30000}, {"csv", 3000, 2000}, {"kml", 300, 200},  {"ov2", 300, 200},
        {"mgln", 300, 200},    {"xls", 300, 200},   {"xlsx", 300, 200},
    };
    enum class Replacement { Renamed_Over, Named_Pipe };
    const struct {
        Replacement kind;
        const char* name;
    } replacements[] = {
        {Replacement::Renamed_Over, "another file renamed over it"},
        {Replacement::Named_Pipe, "a named pipe put in its place"},
    };
    const QString mark = dir + "/held";
    // A refusal or a whole read takes a second or two; a run still going
    // after this long is waiting on its input.
    constexpr int kWaitMs = 30000;
    for (const auto& f : formats) {
        const QString ext = QString::fromLatin1(f.ext);
        const QString first = dir + "/first." + ext;
        const QString second = dir + "/second." + ext;
        test::writeAll(dir + "/first.gpx", gpxOf('A', f.first));
        test::writeAll(dir + "/second.gpx", gpxOf('B', f.second));
        if (ext != "gpx") {
            ASSERT_EQ(convert(dir + "/first.gpx", first), 0) << f.ext;
            ASSERT_EQ(convert(dir + "/second.gpx", second), 0) << f.ext;
        }
        for (const auto& r : replacements) {
            const std::string what = std::string(f.ext) + " replaced by " + r.name;
            const QString in = dir + "/in." + ext;
            const QString out = dir + "/out.gpx";
            QFile::remove(in);
            QFile::remove(out);
            ASSERT_TRUE(QFile::copy(first, in)) << what;

            QProcess p;
            QProcessEnvironment env = programEnvironment();
            env.insert("LD_PRELOAD", QStringLiteral(QUORVIN_HOLD_AT_OPEN));
            // A program built with AddressSanitizer wants its runtime loaded
            // first and would end at once with a preload in front of it.
            const QString asan = env.value("ASAN_OPTIONS");
            env.insert("ASAN_OPTIONS",
                       (asan.isEmpty() ? QString() : asan + ':') + "verify_asan_link_order=0");
            env.insert("QVN_HOLD_INPUT", in);
            env.insert("QVN_HOLD_MARK", mark);
            p.setProcessEnvironment(env);
            p.start(test::quorvinBinary(), {in, "-o", out});
            ASSERT_TRUE(p.waitForStarted(test::kEventWaitMs)) << what;
            ASSERT_TRUE(test::waitFor([&] {
                            return QFile::exists(mark) || p.state() == QProcess::NotRunning;
                        }) &&
                        QFile::exists(mark))
                << what << ": the run never looked at its input\n"
                << p.readAllStandardError().constData();

            const QString next = dir + "/next";
            QFile::remove(next);
            if (r.kind == Replacement::Renamed_Over)
                ASSERT_TRUE(QFile::copy(second, next)) << what;
            else
                ASSERT_EQ(::mkfifo(QFile::encodeName(next).constData(), 0600), 0) << what;
            ASSERT_EQ(
                std::rename(QFile::encodeName(next).constData(), QFile::encodeName(in).constData()),
                0)
                << what;
            ASSERT_TRUE(QFile::remove(mark)) << what;

            // A run that opens the pipe in the input's place waits there for
            // a writer: it is ended, for the test to go on.
            const bool finished = p.waitForFinished(kWaitMs);
            if (!finished) {
                p.kill();
                p.waitForFinished(test::kEventWaitMs);
            }
            EXPECT_TRUE(finished) << what << ": the run waited on what took the input's place";
            if (!finished) continue;
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what;
            EXPECT_EQ(p.exitCode(), 0) << what << "\n" << qPrintable(err);
            const QByteArray written = test::readAll(out);
            EXPECT_EQ(namesOf(written, 'A'), f.first) << what << "\n" << qPrintable(err);
            EXPECT_EQ(namesOf(written, 'B'), 0) << what;
        }
    }
}
