#include <gtest/gtest.h>

#include "platform/file_types.h"
#include "platform/launcher.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QScopeGuard>

#include <cstdio>

using namespace qvn;
using namespace qvn::platform;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Private XDG folders: a user's data and config, and "system" folders that
// hold nothing but the shared MIME database (for GPX), so no program
// installed on the machine takes part.
class FileTypesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = test::newTempDir();
        dirs.dataHome = root + "/data";
        dirs.configHome = root + "/config";
        dirs.dataDirs = {root + "/sysdata", "/usr/share"};
        dirs.configDirs = {root + "/sysconfig"};
        for (const QString& d :
             {dirs.dataHome + "/applications", dirs.configHome, dirs.dataDirs.first()})
            QDir().mkpath(d);
        program = makeProgram(root + "/bin dir/quorvin");
    }

    // An executable file standing for a program.
    static QString makeProgram(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeAll(path, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", root);
        env.insert("XDG_DATA_HOME", dirs.dataHome);
        env.insert("XDG_CONFIG_HOME", dirs.configHome);
        env.insert("XDG_DATA_DIRS", dirs.dataDirs.join(':'));
        env.insert("XDG_CONFIG_DIRS", dirs.configDirs.join(':'));
        return env;
    }

    // Runs a tool with the private folders; its standard output, trimmed.
    QString run(const QString& tool, const QStringList& args, int* exitCode = nullptr,
                const QProcessEnvironment& extra = {}) const {
        QProcess p;
        QProcessEnvironment env = environment();
        for (const QString& k : extra.keys()) env.insert(k, extra.value(k));
        p.setProcessEnvironment(env);
        p.start(tool, args);
        p.waitForFinished(30000);
        if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())
            .trimmed();
    }

    QString desktopFile() const { return dirs.dataHome + "/applications/quorvin.desktop"; }
    QString mimeapps() const { return dirs.configHome + "/mimeapps.list"; }
    QString desktopText() const { return QString::fromUtf8(test::readAll(desktopFile())); }

    // What the desktop's own query answers for a MIME type.
    QString xdgDefault(const QString& mime) const {
        return run("xdg-mime", {"query", "default", mime});
    }

    QString root;
    Xdg_Folders dirs;
    QString program;
};

bool haveTool(const char* name) {
    return !findProgram(QString::fromLatin1(name)).isEmpty();
}

#define REQUIRE_TOOL(name)                                                                         \
    if (!haveTool(name)) GTEST_SKIP() << name << " is not installed (scripts/setup.sh installs it)"

} // namespace

// Exec values by the Desktop Entry rules: quoted, with " ` $ \ escaped inside
// the quotes, "%" doubled, and the string escapes on top (so one backslash in
// a path is four in the file).
TEST(DesktopExec, QuotesEveryArgumentSoLaunchersHandItOverWhole) {
    struct Case {
        const char* argument;
        const char* written;
    };
    const Case cases[] = {
        {"/usr/bin/quorvin", "\"/usr/bin/quorvin\""},
        {"/home/a b/quorvin", "\"/home/a b/quorvin\""},
        {"/opt/$HOME/q", "\"/opt/\\\\$HOME/q\""},
        {"/opt/\"q\"", "\"/opt/\\\\\"q\\\\\"\""},
        {"/opt/`id`", "\"/opt/\\\\`id\\\\`\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/100%/q", "\"/opt/100%%/q\""},
        {"/opt/it's;(x)|&<>~*?#", "\"/opt/it's;(x)|&<>~*?#\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const QString written = Desktop_Exec_Argument(QString::fromUtf8(c.argument));
        EXPECT_EQ(written, QString::fromUtf8(c.written));
        EXPECT_EQ(Desktop_Exec_Split(written + " %f"),
                  QStringList({QString::fromUtf8(c.argument), "%f"}));
    }
    EXPECT_EQ(Desktop_Exec_Split("gedit --new-window %U"),
              QStringList({"gedit", "--new-window", "%U"}));
    EXPECT_EQ(Desktop_Exec_Split("\"/a\\sb\" x"), QStringList({"/a b", "x"}));
}

TEST_F(FileTypesTest, DesktopFileIsValidForEveryKindOfProgramPath) {
    REQUIRE_TOOL("desktop-file-validate");
    for (const char* path : {"plain/quorvin", "with blank/quorvin", "d$ll`ar\"/quorvin",
                             "back\\slash/quorvin", "100%/quorvin", "it's (x)/quorvin"}) {
        SCOPED_TRACE(path);
        const QString p = makeProgram(root + "/" + QString::fromUtf8(path));
        ASSERT_TRUE(Associate_Extension("gpx", p, dirs));
        int rc = -1;
        const QString out = run("desktop-file-validate", {desktopFile()}, &rc);
        EXPECT_EQ(rc, 0) << qPrintable(out);
        EXPECT_TRUE(out.isEmpty()) << qPrintable(out);
        EXPECT_EQ(Default_Program("gpx", dirs), p);
    }
}

// The whole round: tick OV2, then GPX, clear OV2, clear GPX. The desktop's
// own query, our reading of the same files and the MIME database agree.
TEST_F(FileTypesTest, AssociationsFollowTheTicksAndTheDesktopAgrees) {
    REQUIRE_TOOL("xdg-mime");
    REQUIRE_TOOL("update-desktop-database");
    REQUIRE_TOOL("update-mime-database");

    EXPECT_EQ(Default_Program("ov2", dirs), "");
    ASSERT_TRUE(Associate_Extension("ov2", program, dirs));
    EXPECT_TRUE(desktopText().contains("\nMimeType=application/x-ov2;\n"));
    EXPECT_TRUE(desktopText().contains("\nExec=\"" + program + "\" %f\n"));
    EXPECT_EQ(xdgDefault("application/x-ov2"), "quorvin.desktop");
    EXPECT_EQ(Default_Program("ov2", dirs), program);
    // Unticked types are not listed, so the desktop does not fall back on us.
    EXPECT_EQ(xdgDefault("application/gpx+xml"), "");
    EXPECT_EQ(xdgDefault("application/x-mgln"), "");
    EXPECT_EQ(Default_Program("mgln", dirs), "");
    EXPECT_TRUE(QFile::exists(dirs.dataHome + "/mime/mime.cache"));

    ASSERT_TRUE(Associate_Extension("GPX", program, dirs));
    EXPECT_TRUE(desktopText().contains("\nMimeType=application/gpx+xml;application/x-ov2;\n"));
    EXPECT_EQ(xdgDefault("application/gpx+xml"), "quorvin.desktop");
    EXPECT_EQ(Default_Program("gpx", dirs), program);

    ASSERT_TRUE(Dissociate_Extension("ov2", dirs));
    EXPECT_TRUE(desktopText().contains("\nMimeType=application/gpx+xml;\n"));
    EXPECT_EQ(xdgDefault("application/x-ov2"), "");
    EXPECT_EQ(Default_Program("ov2", dirs), "");
    EXPECT_EQ(Default_Program("gpx", dirs), program);

    ASSERT_TRUE(Dissociate_Extension("gpx", dirs));
    EXPECT_FALSE(QFile::exists(desktopFile()));
    EXPECT_EQ(xdgDefault("application/gpx+xml"), "");
    EXPECT_FALSE(QString::fromUtf8(test::readAll(mimeapps())).contains("quorvin"));
    // Clearing a box that was never ticked changes nothing.
    EXPECT_TRUE(Dissociate_Extension("mgln", dirs));
}

// The user's other choices stay: other types, other groups, comments, and the
// program that was the default before, which becomes the default again.
TEST_F(FileTypesTest, OtherEntriesOfTheUsersDefaultsStay) {
    REQUIRE_TOOL("xdg-mime");
    const QString other = makeProgram(root + "/other/viewer");
    test::writeAll(dirs.dataHome + "/applications/viewer.desktop",
                   ("[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + other +
                    " %f\nMimeType=application/x-ov2;\n")
                       .toUtf8());
    const QByteArray before = "# mine\n"
                              "[Added Associations]\n"
                              "application/x-ov2=viewer.desktop;\n"
                              "\n"
                              "[Default Applications]\n"
                              "text/plain=gedit.desktop;\n"
                              "application/x-ov2=viewer.desktop;\n"
                              "\n"
                              "[Removed Associations]\n"
                              "image/png=x.desktop;\n";
    test::writeAll(mimeapps(), before);
    EXPECT_EQ(Default_Program("ov2", dirs), other);
    EXPECT_EQ(xdgDefault("application/x-ov2"), "viewer.desktop");

    ASSERT_TRUE(Associate_Extension("ov2", program, dirs));
    const QString during = QString::fromUtf8(test::readAll(mimeapps()));
    EXPECT_TRUE(during.contains("[Default Applications]\ntext/plain=gedit.desktop;\n"
                                "application/x-ov2=quorvin.desktop;viewer.desktop;\n"))
        << qPrintable(during);
    EXPECT_TRUE(during.contains("[Added Associations]\napplication/x-ov2=viewer.desktop;\n"));
    EXPECT_EQ(xdgDefault("application/x-ov2"), "quorvin.desktop");
    EXPECT_EQ(Default_Program("ov2", dirs), program);

    // A type ticked while the group had no entry for it goes inside the group.
    ASSERT_TRUE(Associate_Extension("mgln", program, dirs));
    EXPECT_TRUE(QString::fromUtf8(test::readAll(mimeapps()))
                    .contains("application/x-ov2=quorvin.desktop;viewer.desktop;\n"
                              "application/x-mgln=quorvin.desktop;\n\n[Removed Associations]"));
    ASSERT_TRUE(Dissociate_Extension("mgln", dirs));

    ASSERT_TRUE(Dissociate_Extension("ov2", dirs));
    EXPECT_EQ(test::readAll(mimeapps()), before);
    EXPECT_EQ(Default_Program("ov2", dirs), other);
}

// Without a mimeapps.list the defaults come from a file of the shared config
// folders; a default whose program is gone does not count, as for the desktop.
TEST_F(FileTypesTest, DefaultsFollowTheOrderOfTheirFiles) {
    REQUIRE_TOOL("xdg-mime");
    const QString viewer = makeProgram(root + "/other/viewer");
    test::writeAll(
        dirs.dataHome + "/applications/viewer.desktop",
        ("[Desktop Entry]\nType=Application\nName=V\nExec=" + viewer + " %f\n").toUtf8());
    test::writeAll(dirs.dataHome + "/applications/gone.desktop",
                   "[Desktop Entry]\nType=Application\nName=G\nExec=/nonexistent/gone %f\n");
    QDir().mkpath(dirs.configDirs.first());
    test::writeAll(dirs.configDirs.first() + "/mimeapps.list",
                   "[Default Applications]\napplication/x-mgln=gone.desktop;viewer.desktop;\n");
    // (xdg-mime 1.1.3 looks only at the first entry of a list, so it is not
    // asked here; the desktop file rules and GLib take the first installed one.)
    EXPECT_EQ(Default_Program("mgln", dirs), viewer);

    // The user's own file comes first.
    ASSERT_TRUE(Associate_Extension("mgln", program, dirs));
    EXPECT_EQ(Default_Program("mgln", dirs), program);
    EXPECT_EQ(xdgDefault("application/x-mgln"), "quorvin.desktop");
}

// The MIME package makes *.ov2 and *.mgln known types for any program that
// starts afterwards; a fresh process reads the database the way Qt programs do.
TEST_F(FileTypesTest, NewProcessesKnowTheTypes) {
    REQUIRE_TOOL("update-mime-database");
    ASSERT_TRUE(Associate_Extension("ov2", program, dirs));
    ASSERT_TRUE(Associate_Extension("mgln", program, dirs));
    const QString package = dirs.dataHome + "/mime/packages/quorvin.xml";
    ASSERT_TRUE(QFile::exists(package));
    if (haveTool("xmllint")) {
        int rc = -1;
        const QString out = run("xmllint", {"--noout", package}, &rc);
        EXPECT_EQ(rc, 0) << qPrintable(out);
    }
    struct Case {
        const char* file;
        const char* mime;
        const char* comment;
    };
    for (const Case& c : {Case{"a.ov2", "application/x-ov2", "OV2 File"},
                          Case{"B.MGLN", "application/x-mgln", "MGLN File"},
                          Case{"c.gpx", "application/gpx+xml", nullptr}}) {
        SCOPED_TRACE(c.file);
        QProcessEnvironment probe;
        probe.insert("QVN_MIME_PROBE", root + "/" + c.file);
        const QString out = run(QCoreApplication::applicationFilePath(),
                                {"--gtest_filter=MimeProbe.*"}, nullptr, probe);
        EXPECT_TRUE(out.contains(QStringLiteral("MIME=%1\n").arg(c.mime))) << qPrintable(out);
        if (c.comment) {
            EXPECT_TRUE(out.contains(QStringLiteral("COMMENT=%1\n").arg(c.comment)))
                << qPrintable(out);
        }
    }
}

// The child process of the test above: it prints what the MIME database says
// about one file name.
TEST(MimeProbe, PrintsTheTypeOfAFileName) {
    const QString file = qEnvironmentVariable("QVN_MIME_PROBE");
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as the child process of NewProcessesKnowTheTypes";
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    std::printf("MIME=%s\nCOMMENT=%s\n", qPrintable(type.name()), qPrintable(type.comment()));
    std::fflush(stdout);
}

// A tool that is missing or failing does not stop the association; a file
// that cannot be written makes it fail, without a crash.
TEST_F(FileTypesTest, MissingToolsAreIgnoredAndUnwritableFoldersFail) {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", (root + "/empty").toUtf8());
    const bool ok = Associate_Extension("ov2", program, dirs);
    qputenv("PATH", path);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(QFile::exists(desktopFile()));
    EXPECT_FALSE(QFile::exists(dirs.dataHome + "/mime/mime.cache"));
    EXPECT_EQ(Default_Program("ov2", dirs), program); // found through the defaults alone

    Xdg_Folders blocked = dirs;
    blocked.configHome = root + "/a file";
    test::writeAll(blocked.configHome, "not a folder");
    EXPECT_FALSE(Associate_Extension("gpx", program, blocked));
    EXPECT_FALSE(Associate_Extension("txt", program, dirs)); // not one of ours
    EXPECT_FALSE(Associate_Extension("gpx", QString(), dirs));
}

// A file of the association that cannot be written whole, as on a full disk,
// fails the association and stays as it was.
TEST_F(FileTypesTest, AFileThatCannotBeFinishedStaysAsItWas) {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", (root + "/empty").toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    ASSERT_TRUE(Associate_Extension("ov2", program, dirs));
    const QByteArray desktop = test::readAll(desktopFile());
    const QByteArray defaults = test::readAll(mimeapps());
    bool ok = true;
    {
        test::File_Size_Limit limit(8);
        ok = Associate_Extension("gpx", program, dirs);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(test::readAll(desktopFile()), desktop);
    EXPECT_EQ(test::readAll(mimeapps()), defaults);
}
