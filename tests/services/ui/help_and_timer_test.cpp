#include "document/poi_store.h"
#include "mainwindow/autosave.h"
#include "mainwindow/ui/autosave_timer.h"
#include "mainwindow/ui/help_command.h"
#include "platform/launcher.h"
#include "services/user_io.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace qvn;

namespace {
struct RecordingLauncher : platform::Launcher {
    QStringList opened;
    bool works = true;
    bool openFile(const QString& path) override {
        opened << path;
        return works;
    }
    bool openUrl(const QString&) override { return false; }
};
} // namespace

TEST(Help, OpensTheFileOrSaysItIsMissing) {
    ScriptedUserIo io;
    setUserIo(&io);
    RecordingLauncher launcher;
    platform::setLauncher(&launcher);

    EXPECT_TRUE(Help_File_Path().endsWith("/Quorvin_Help.chm"));
    const QString dir = test::newTempDir();
    Show_Help(dir + "/Quorvin_Help.chm");
    EXPECT_TRUE(launcher.opened.isEmpty());
    ASSERT_EQ(io.messages().size(), 1);
    EXPECT_TRUE(io.lastMessage().contains("Quorvin_Help.chm"));

    test::writeAll(dir + "/Quorvin_Help.chm", "ITSF");
    Show_Help(dir + "/Quorvin_Help.chm");
    EXPECT_EQ(launcher.opened, QStringList{dir + "/Quorvin_Help.chm"});
    EXPECT_EQ(io.messages().size(), 1);

    launcher.works = false;
    Show_Help(dir + "/Quorvin_Help.chm");
    EXPECT_EQ(io.messages().size(), 2);

    platform::setLauncher(nullptr);
    setUserIo(nullptr);
}

TEST(AutosaveTimer, TicksEveryMinuteAndStaysArmed) {
    Reset_Document();
    int writes = 0;
    Set_Recovery_Io({[&](const QString&) { return ++writes, true; }, nullptr});
    POI_Record r;
    r.Name = "a";
    POI_Array.append(r);
    Modified_Flag = 1;
    AutosaveTimer t(test::scratchDir() + "/" + Recovery_File_Name);
    EXPECT_EQ(t.Timer2.interval(), 60000);
    EXPECT_TRUE(t.Timer2.isActive());
    for (int i = 0; i < 10; ++i) t.Timer2_Timer();
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(t.Timer2.isActive());
    Set_Recovery_Io({});
    Reset_Document();
}
