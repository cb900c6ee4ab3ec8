#include "document/poi_store.h"
#include "mainwindow/autosave.h"
#include "services/user_io.h"

#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qvn;

namespace {

struct Recovery : ::testing::Test {
    ScriptedUserIo io;
    QStringList writes;
    QStringList reads;
    QString path;

    void SetUp() override {
        Reset_Document();
        setUserIo(&io);
        path = test::newTempDir() + "/" + Recovery_File_Name;
        Set_Recovery_Io({[this](const QString& p) {
                             writes << p;
                             return true;
                         },
                         [this](QString& p) { reads << p; }});
    }
    void TearDown() override {
        Set_Recovery_Io({});
        setUserIo(nullptr);
        Reset_Document();
    }
    void addPoi() {
        POI_Record r;
        r.Name = "x";
        POI_Array.append(r);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) Autosave_Tick(path);
    }
};

} // namespace

TEST_F(Recovery, EveryTenthTickWithUnsavedChangesWrites) {
    addPoi();
    Modified_Flag = 1;
    ticks(9);
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(Autosave_Counter, 9);
    ticks(1);
    EXPECT_EQ(writes, QStringList{path});
    EXPECT_EQ(Autosave_Counter, 0);
    EXPECT_EQ(io.pumps, 1);
    EXPECT_FALSE(io.busy());
    ticks(10);
    EXPECT_EQ(writes.size(), 2);
}

TEST_F(Recovery, ATickWithoutChangesStartsTheCountAgain) {
    addPoi();
    Modified_Flag = 1;
    ticks(5);
    Modified_Flag = 0;
    ticks(1);
    EXPECT_EQ(Autosave_Counter, 0);
    Modified_Flag = 1;
    ticks(9);
    EXPECT_TRUE(writes.isEmpty());
    ticks(1);
    EXPECT_EQ(writes.size(), 1);
}

TEST_F(Recovery, NothingIsWrittenForAnEmptyOrSavedListOrDuringALongOperation) {
    Modified_Flag = 1; // empty list
    ticks(25);
    addPoi();
    Modified_Flag = 0; // saved list
    ticks(25);
    EXPECT_TRUE(writes.isEmpty());

    Modified_Flag = 1;
    ticks(9);
    io.enterBusy();
    ticks(5); // skipped: they neither count nor write
    EXPECT_EQ(Autosave_Counter, 9);
    EXPECT_TRUE(writes.isEmpty());
    io.leaveBusy();
    ticks(1);
    EXPECT_EQ(writes.size(), 1);
}

TEST_F(Recovery, OfferAsksReadsOnYesAndAlwaysDeletes) {
    struct Case {
        int answer;
        bool read;
    } cases[] = {{1, false}, {2, false}, {3, true}, {0, false}};
    for (const Case& c : cases) {
        test::writeAll(path, "<gpx/>");
        reads.clear();
        io.shown.clear();
        io.queueAnswer(c.answer);
        EXPECT_EQ(Offer_Recovery(path, {"quorvin"}), c.answer);
        ASSERT_EQ(io.shown.size(), 1);
        const auto& q = io.shown[0];
        EXPECT_EQ(q.kind, ScriptedUserIo::Shown::Question);
        EXPECT_EQ(q.text, QString("The previous session of Quorvin seems to have terminated "
                                  "abnormally. Do you want to recover unsaved POIs from the "
                                  "previous session?"));
        EXPECT_EQ(q.title, QString());
        EXPECT_EQ(q.captions, (QStringList{"Cancel", "    No    ", "    Yes    "}));
        EXPECT_EQ(q.defaultButton, 3);
        EXPECT_FALSE(q.showApplyAll);
        EXPECT_EQ(reads, c.read ? QStringList{path} : QStringList{}) << c.answer;
        EXPECT_FALSE(QFile::exists(path)) << c.answer;
    }
}

TEST_F(Recovery, NoFileOrAConversionRunAsksNothing) {
    EXPECT_EQ(Offer_Recovery(path, {"quorvin"}), 0);
    test::writeAll(path, "<gpx/>");
    EXPECT_EQ(Offer_Recovery(path, {"quorvin", "a.gpx", "-o", "b.csv"}), 0);
    EXPECT_TRUE(io.shown.isEmpty());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(reads.isEmpty());
}
