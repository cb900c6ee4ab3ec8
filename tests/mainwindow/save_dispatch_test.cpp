// The save dispatchers with the program's own writers: what a save records
// when its writer left POIs out.

#include <gtest/gtest.h>

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/poi_text.h"
#include "mainwindow/save_dispatch.h"
#include "services/settings.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QFileInfo>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace qvn;

namespace {

class SaveDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        Reset_Settings_To_Defaults();
        Category_List.clear();
        Set_Caption(Plain_Title);
        setUserIo(&io);
        Set_Save_Path_Hook([this](const QString& title, const QString&, QString& path, int& index) {
            dialogs << title;
            path = dialogPath;
            index = dialogIndex;
            return !path.isEmpty();
        });
        dir = test::newTempDir();
    }
    void TearDown() override {
        Set_Save_Path_Hook({});
        setUserIo(nullptr);
        Reset_Document();
        Reset_Settings_To_Defaults();
    }

    static void addPoi(const QString& name, const QString& lat, const QString& lon) {
        POI_Record r;
        r.Name = name;
        r.Latitude = lat;
        r.Longitude = lon;
        r.Category = QStringLiteral("Food");
        POI_Array.append(r);
    }

    ScriptedUserIo io;
    QString dir;
    QStringList dialogs;
    QString dialogPath;
    int dialogIndex = 0;
};

// ---- A write that left POIs out ----

// A POI without a position (as one added in the edit window and kept without
// a valid position) is left out by the formats that place every POI: after
// such a write the list stays marked as unsaved, whichever way it was saved;
// a write that left nothing out clears the mark as before.
TEST_F(SaveDispatchTest, AWriteThatLeftPoisOutKeepsTheUnsavedMark) {
    struct Writer {
        const char* name;
        int index;
        bool clears; // clears the mark when nothing was left out
    } writers[] = {
        {"n.ov2", 7, true},  {"n.csv", 6, true},  {"n.csv", 9, true},    {"n.csv", 10, true},
        {"n.csv", 11, true}, {"n.csv", 12, true}, {"n.mgln", 13, false}, {"n.gpi", 14, false},
    };
    enum How { Save_As, Export_By, File_Save_Dialog };
    for (bool withoutPosition : {true, false}) {
        for (const Writer& w : writers) {
            for (How how : {Save_As, Export_By, File_Save_Dialog}) {
                SCOPED_TRACE(std::string(w.name) + " index " + std::to_string(w.index) + " how " +
                             std::to_string(how) + (withoutPosition ? " left out" : " whole"));
                Reset_Document();
                Set_Caption(Plain_Title);
                addPoi("Zoo", "47.3", "8.5");
                addPoi("Park", "47.4", "8.6");
                if (withoutPosition) addPoi("New", "", "");
                Modified_Flag = 1;
                io.shown.clear();
                dialogPath = dir + "/" + w.name;
                dialogIndex = w.index;
                bool whole = false;
                switch (how) {
                case Save_As:
                    EXPECT_TRUE(Save_POI_File(QStringLiteral("Save As..."), 0));
                    break;
                case Export_By:
                    EXPECT_TRUE(Save_POI_File(Export_Title(Export_Category), Export_Category));
                    break;
                case File_Save_Dialog:
                    whole = File_Save();
                    EXPECT_EQ(whole, !withoutPosition);
                    break;
                }
                EXPECT_EQ(Modified_Flag, withoutPosition || !w.clears ? 1 : 0);
                EXPECT_EQ(Current_File, dialogPath);
                EXPECT_EQ(Pois_Left_Out(), withoutPosition ? 1 : 0);
                EXPECT_EQ(io.messages().contains(left_out_without_position_text(dialogPath, 1)),
                          withoutPosition);
            }
        }
    }
}

// File > Save rewrites an OV2 document in place: a POI it left out keeps the
// list unsaved, the count names the POIs written, and the save does not count
// as done (so a close that asked for it does not go on).
TEST_F(SaveDispatchTest, FileSaveInPlaceThatLeftPoisOut) {
    for (bool withoutPosition : {true, false}) {
        SCOPED_TRACE(withoutPosition);
        Reset_Document();
        addPoi("Zoo", "47.3", "8.5");
        addPoi("Park", "47.4", "8.6");
        if (withoutPosition) addPoi("New", "", "");
        const QString doc = dir + "/trip.ov2";
        Current_File = doc;
        Set_Caption(Document_Caption(doc));
        Modified_Flag = 1;
        io.shown.clear();
        EXPECT_EQ(File_Save(), !withoutPosition);
        EXPECT_TRUE(dialogs.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(doc));
        EXPECT_EQ(Modified_Flag, withoutPosition ? 1 : 0);
        const QStringList expected =
            withoutPosition
                ? QStringList{left_out_without_position_text(doc, 1), Saved_Count_Text(2)}
                : QStringList{Saved_Count_Text(2)};
        EXPECT_EQ(io.messages(), expected);
    }
}

} // namespace
