#include <gtest/gtest.h>

#include "support/test_env.h"

#include <QDir>
#include <QProcess>
#include <QThread>

#include <unistd.h>

using namespace qvn;

namespace {

QProcessEnvironment cleanEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LD_DEBUG",
                          "QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS"})
        env.remove(QString::fromLatin1(v));
    return env;
}

const char kTinyGpx[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<gpx version=\"1.1\" creator=\"t\" "
                        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                        "<wpt lat=\"48.1\" lon=\"11.5\"><name>A</name></wpt>\n"
                        "</gpx>\n";

} // namespace

// A conversion must not load the window library or anything graphical: the
// dynamic loader's own list of the objects it opened decides.
TEST(ProgramStart, ConversionLoadsOnlyTheCore) {
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/in.gpx", kTinyGpx);
    QProcess p;
    QProcessEnvironment env = cleanEnvironment();
    env.insert("LD_DEBUG", "files");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    p.start(test::quorvinBinary(), {"in.gpx", "-o", "out.kml"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString trace = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(trace.contains("libquorvin_core.so")) << "no loader trace";
    for (const char* lib : {"libquorvin_gui", "libQt6Gui", "libQt6Widgets", "libQt6WebEngine",
                            "libQt6Multimedia", "libQt6Network"})
        EXPECT_FALSE(trace.contains(QLatin1String(lib))) << lib;
    EXPECT_TRUE(QFile::exists(dir + "/out.kml"));
}

// The window needs a display; with none named it says so in one line and
// ends, rather than aborting inside Qt.
TEST(ProgramStart, WindowWithoutADisplaySaysSoInOneLine) {
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/in.gpx", kTinyGpx);
    for (const QStringList& args : {QStringList{}, QStringList{"in.gpx"}}) {
        QProcess p;
        p.setProcessEnvironment(cleanEnvironment());
        p.setWorkingDirectory(dir);
        p.start(test::quorvinBinary(), args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << qPrintable(err);
        EXPECT_EQ(p.exitCode(), 1) << qPrintable(err);
        EXPECT_TRUE(err.startsWith("quorvin: no display to show the window on")) << qPrintable(err);
        EXPECT_EQ(err.count('\n'), 1) << qPrintable(err);
    }
}

// Root cannot have the web engine's sandbox; the window must start anyway and
// say once that it runs without it.
TEST(ProgramStart, WindowStartsForRootWithoutTheSandboxVariable) {
    if (geteuid() != 0) GTEST_SKIP() << "only root is refused the web engine's sandbox";
    const QString dir = test::newTempDir();
    const QString program = test::copyProgramInto(dir + "/prog");
    QProcess p;
    QProcessEnvironment env = cleanEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    p.start(program, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The web engine's helper refuses root at its first page; give it time.
    const bool ended = p.waitForFinished(6000);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    EXPECT_FALSE(ended) << "the window closed by itself: " << qPrintable(err);
    EXPECT_FALSE(err.contains("not supported")) << qPrintable(err);
    EXPECT_EQ(err.count("without the web engine's sandbox"), 1) << qPrintable(err);
}
