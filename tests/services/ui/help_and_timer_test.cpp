#include "mainwindow/autosave.h"
#include "mainwindow/poi_store.h"
#include "mainwindow/ui/autosave_timer.h"
#include "mainwindow/ui/help_command.h"
#include "services/user_io.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace qvn;

TEST(Help, OpensTheFileOrSaysItIsMissing) {
    ScriptedUserIo io;
    setUserIo(&io);
    QList<QUrl> opened;
    bool viewerWorks = true;
    Set_Help_Opener([&](const QUrl& u) {
        opened << u;
        return viewerWorks;
    });

    EXPECT_TRUE(Help_File_Path().endsWith("/Quorvin_Help.chm"));
    const QString dir = test::newTempDir();
    Show_Help(dir + "/Quorvin_Help.chm");
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(io.messages().size(), 1);
    EXPECT_TRUE(io.lastMessage().contains("Quorvin_Help.chm"));

    test::writeAll(dir + "/Quorvin_Help.chm", "ITSF");
    Show_Help(dir + "/Quorvin_Help.chm");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir + "/Quorvin_Help.chm"));
    EXPECT_EQ(io.messages().size(), 1);

    viewerWorks = false;
    Show_Help(dir + "/Quorvin_Help.chm");
    EXPECT_EQ(io.messages().size(), 2);

    Set_Help_Opener(nullptr);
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
