#include <gtest/gtest.h>

#include "services/file_assoc.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

using namespace qvn;

namespace {

// Private XDG folders for the association calls, which read them from the
// environment as the program does.
class FileAssocTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = test::newTempDir();
        for (const char* v :
             {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
            saved.append(qgetenv(v));
        qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
        qputenv("XDG_DATA_DIRS", (root + "/sysdata").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root + "/sysconfig").toUtf8());
        program = root + "/bin/quorvin";
        QDir().mkpath(root + "/bin");
        test::writeAll(program, "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setUserIo(&io);
    }
    void TearDown() override {
        setUserIo(nullptr);
        int i = 0;
        for (const char* v :
             {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
            qputenv(v, saved.at(i++));
    }

    QString root, program;
    QList<QByteArray> saved;
    ScriptedUserIo io;
};

} // namespace

TEST_F(FileAssocTest, AnExtensionWithItsDotIsRefusedWithAMessage) {
    Create_File_Assoc(".gpx", program);
    Remove_File_Assoc("o.v2");
    EXPECT_EQ(io.messages(), QStringList({Extension_Dot_Message, Extension_Dot_Message}));
    EXPECT_FALSE(QFile::exists(root + "/data/applications/quorvin.desktop"));
    EXPECT_FALSE(QFile::exists(root + "/config/mimeapps.list"));
}

// The box is ticked when the opener is this program, by whatever path it is
// named; another program, or another kind of answer, is not this program.
TEST_F(FileAssocTest, TheOpenerIsComparedAsAFile) {
    EXPECT_FALSE(Is_Associated_With(".ov2", program));
    Create_File_Assoc("ov2", program);
    EXPECT_TRUE(io.shown.isEmpty());
    EXPECT_EQ(Get_File_Assoc(".ov2"), program);
    EXPECT_EQ(Get_File_Assoc(".ov2", 1), "");
    EXPECT_EQ(Get_File_Assoc("ov2"), "");
    EXPECT_TRUE(Is_Associated_With(".ov2", program));
    QFile::link(program, root + "/quorvin-link");
    EXPECT_TRUE(Is_Associated_With(".ov2", root + "/quorvin-link"));
    EXPECT_TRUE(Is_Associated_With(".ov2", root + "/bin/../bin/quorvin"));
    EXPECT_FALSE(Is_Associated_With(".ov2", root + "/bin/quorvin2"));
    EXPECT_FALSE(Is_Associated_With(".gpx", program));
    Remove_File_Assoc("ov2");
    EXPECT_FALSE(Is_Associated_With(".ov2", program));
}
