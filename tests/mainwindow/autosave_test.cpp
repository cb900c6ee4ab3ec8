/*
 * Tests the periodic autosave of unsaved POIs to a recovery file and the offer to recover them at
 * start. The Recovery fixture resets the shared document globals and installs ScriptedUserIo to
 * script answers and record what is shown. It also swaps recovery writing and reading for lambdas
 * that only record paths. TearDown undoes all three. Tests drive Autosave_Tick through ticks()
 * against path in a fresh temp folder, then check Autosave_Counter, the recorded writes and reads,
 * and the questions and messages shown.
 */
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
    bool readWhole = true;
    QString path;

    void SetUp() override {
        Reset_Document();
        setUserIo(&io);
        path = test::newTempDir() + "/" + Recovery_File_Name;
        // The write stub always reports success and the read stub reports readWhole, so each case
        // can choose whether a recovery read counts as complete.
        Set_Recovery_Io({[this](const QString& p) {
                             writes << p;
                             return true;
                         },
                         [this](const QString& p) {
                             reads << p;
                             return readWhole;
                         }});
    }
    void TearDown() override {
        // The lambdas capture this, so they must be removed before the fixture is destroyed, and
        // the null user IO keeps later tests off this fixture's io.
        Set_Recovery_Io({});
        setUserIo(nullptr);
        Reset_Document();
    }
    // A tick writes only when the list holds at least one POI, as the empty-list part of a later
    // test shows.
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
    // Nine ticks with unsaved changes only count up to 9. The tenth writes once to path, resets
    // the counter to 0, pumps io once and leaves it not busy.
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
    // A single tick with Modified_Flag 0 resets the count, so a full ten ticks are needed again
    // before the next write.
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
    // While io is busy, ticks neither count nor write, so the counter stays at 9 and the first
    // tick after leaveBusy is the tenth.
    io.enterBusy();
    ticks(5); // skipped: they neither count nor write
    EXPECT_EQ(Autosave_Counter, 9);
    EXPECT_TRUE(writes.isEmpty());
    io.leaveBusy();
    ticks(1);
    EXPECT_EQ(writes.size(), 1);
}

// The recovery file is the only copy of the last session's POIs: it goes
// when the user declines them, or once they are all in the list.
TEST_F(Recovery, OfferAsksReadsOnYesAndDeletesOnlyWhatIsNoLongerNeeded) {
    // answer is queued for the question, and button is what Offer_Recovery must return. For
    // example, Yes with a broken read returns 3, reads path once, keeps the file and shows
    // Recovery_Kept_Text.
    struct Case {
        const char* what;
        int answer; // as the user gives it
        int button; // the button that answer presses
        bool readWhole;
        bool read;
        bool kept;
        bool said;
    } cases[] = {
        {"Cancel", 1, 1, true, false, true, false},
        {"Escape (the box presses Cancel)", ScriptedUserIo::Escape, 1, true, false, true, false},
        {"a box closed unanswered", 0, 0, true, false, true, false},
        {"No", 2, 2, true, false, false, false},
        {"Yes, read whole", 3, 3, true, true, false, false},
        {"Yes, read broken or not at all", 3, 3, false, true, true, true},
    };
    for (const Case& c : cases) {
        // The file is rewritten for each case because No and a whole Yes delete it.
        test::writeAll(path, "<gpx/>");
        reads.clear();
        readWhole = c.readWhole;
        io.shown.clear();
        io.queueAnswer(c.answer);
        EXPECT_EQ(Offer_Recovery(path, {"quorvin"}), c.button) << c.what;
        ASSERT_GE(io.shown.size(), 1) << c.what;
        const auto& q = io.shown[0];
        EXPECT_EQ(q.kind, ScriptedUserIo::Shown::Question);
        EXPECT_EQ(q.text, QString("The previous session of Quorvin seems to have terminated "
                                  "abnormally. Do you want to recover unsaved POIs from the "
                                  "previous session?"));
        EXPECT_EQ(q.title, QString());
        // Cancel, No and Yes are buttons 1, 2 and 3, so the default, 3, is Yes.
        EXPECT_EQ(q.captions, (QStringList{"Cancel", "    No    ", "    Yes    "}));
        EXPECT_EQ(q.defaultButton, 3);
        EXPECT_FALSE(q.showApplyAll);
        EXPECT_EQ(reads, c.read ? QStringList{path} : QStringList{}) << c.what;
        EXPECT_EQ(QFile::exists(path), c.kept) << c.what;
        EXPECT_EQ(io.messages(), c.said ? QStringList{Recovery_Kept_Text(path)} : QStringList{})
            << c.what;
    }
    EXPECT_EQ(Recovery_Kept_Text("/p/QVN_temp_poi.gpx"),
              "The POIs of the previous session could not all be read from the recovery file "
              "/p/QVN_temp_poi.gpx. The file is kept, so they can be recovered at the next start.");
}

TEST_F(Recovery, NoFileOrAConversionRunAsksNothing) {
    // With no recovery file there is nothing to offer, and a run given extra command-line
    // arguments also returns 0 without asking, reading or deleting.
    EXPECT_EQ(Offer_Recovery(path, {"quorvin"}), 0);
    test::writeAll(path, "<gpx/>");
    EXPECT_EQ(Offer_Recovery(path, {"quorvin", "a.gpx", "-o", "b.csv"}), 0);
    EXPECT_TRUE(io.shown.isEmpty());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(reads.isEmpty());
}
