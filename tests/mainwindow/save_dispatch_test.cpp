// The save dispatchers with the program's own readers and writers: what a
// save records when its writer left POIs out, and File > Save over a file
// that holds more than the POIs the writers write back.

#include <gtest/gtest.h>

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/poi_text.h"
#include "document/read_status.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/save_dispatch.h"
#include "services/settings.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QFileInfo>

#include <optional>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace qvn;

namespace {

constexpr int kYes = 1, kNo = 2;

class SaveDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        Reset_Settings_To_Defaults();
        Category_List.clear();
        Current_File_Unwritten = {};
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
        Current_File_Unwritten = {};
        Reset_Document();
        Reset_Settings_To_Defaults();
    }

    QString file(const QString& name, const QByteArray& bytes) const {
        const QString path = dir + QLatin1Char('/') + name;
        test::writeAll(path, bytes);
        return path;
    }
    // Opens path as File > Open does.
    void open(QString path) {
        ASSERT_EQ(Open_POI_File(path, 0), Open_Outcome::Read) << path.toStdString();
    }
    static void addPoi(const QString& name, const QString& lat, const QString& lon) {
        POI_Record r;
        r.Name = name;
        r.Latitude = lat;
        r.Longitude = lon;
        r.Category = QStringLiteral("Food");
        POI_Array.append(r);
    }
    QStringList questions() const {
        QStringList out;
        for (const ScriptedUserIo::Shown& s : io.shown)
            if (s.kind == ScriptedUserIo::Shown::Question) out << s.text;
        return out;
    }

    ScriptedUserIo io;
    QString dir;
    QStringList dialogs;
    QString dialogPath;
    int dialogIndex = 0;
};

const QByteArray kGpxHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<gpx version=\"1.1\" creator=\"t\" "
                            "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
const QByteArray kWaypoint = "  <wpt lat=\"47.3\" lon=\"8.5\">\n    <name>Zoo</name>\n  </wpt>\n";
const QByteArray kTrack = "  <trk>\n    <name>Walk</name>\n    <trkseg>\n"
                          "      <trkpt lat=\"47.1\" lon=\"8.1\"></trkpt>\n"
                          "      <trkpt lat=\"47.2\" lon=\"8.2\"></trkpt>\n"
                          "    </trkseg>\n  </trk>\n";
const QByteArray kRoute = "  <rte>\n    <name>Drive</name>\n"
                          "    <rtept lat=\"47.1\" lon=\"8.1\"><name>A</name></rtept>\n"
                          "    <rtept lat=\"47.2\" lon=\"8.2\"><name>B</name></rtept>\n  </rte>\n";

QByteArray gpx(const QByteArray& body) {
    return kGpxHead + body + "</gpx>\n";
}

QByteArray kml(const QByteArray& placemarks) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n" +
           placemarks + "</Document>\n</kml>\n";
}

const QByteArray kPointPlacemark =
    "<Placemark><name>Here</name><Point><coordinates>8.5,47.3,0</coordinates></Point>"
    "</Placemark>\n";
const QByteArray kLinePlacemark =
    "<Placemark><name>Way</name><LineString><coordinates>8.5,47.3,0 8.6,47.4,0"
    "</coordinates></LineString></Placemark>\n";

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

// ---- File > Save over a file with more than the POIs ----

TEST(OverwriteUnwrittenText, NamesWhatGoesWithCountsAndTheFileName) {
    struct Case {
        Unwritten_Content content;
        const char* text;
    } cases[] = {
        {{1, 2, 0},
         "a.gpx also holds 1 track and 2 routes, which are not saved with the POIs. Overwrite "
         "a.gpx with the POIs alone?"},
        {{1, 0, 0},
         "a.gpx also holds 1 track, which is not saved with the POIs. Overwrite a.gpx with the "
         "POIs alone?"},
        {{2, 0, 0},
         "a.gpx also holds 2 tracks, which are not saved with the POIs. Overwrite a.gpx with the "
         "POIs alone?"},
        {{0, 1, 0},
         "a.gpx also holds 1 route, which is not saved with the POIs. Overwrite a.gpx with the "
         "POIs alone?"},
        {{0, 3, 0},
         "a.gpx also holds 3 routes, which are not saved with the POIs. Overwrite a.gpx with the "
         "POIs alone?"},
        {{2, 1, 0},
         "a.gpx also holds 2 tracks and 1 route, which are not saved with the POIs. Overwrite "
         "a.gpx with the POIs alone?"},
        {{0, 0, 1},
         "a.gpx also holds 1 placemark that is not a single point, which is not saved with the "
         "POIs. Overwrite a.gpx with the POIs alone?"},
        {{0, 0, 2},
         "a.gpx also holds 2 placemarks that are not single points, which are not saved with the "
         "POIs. Overwrite a.gpx with the POIs alone?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Overwrite_Unwritten_Text(QStringLiteral("/data/trips/a.gpx"), c.content),
                  QString::fromLatin1(c.text));
    EXPECT_EQ(Overwrite_Unwritten_Buttons(), (QStringList{"Yes", "No"}));
}

// Any answer but Yes (No, the default, Escape, the box closed) writes
// nothing and keeps the unsaved mark; Yes writes the POIs alone, and then
// the file holds nothing more to ask about.
TEST_F(SaveDispatchTest, FileSaveAsksBeforeItDropsTracksAndRoutes) {
    struct Case {
        const char* what;
        QByteArray doc;
        const char* question;
    } cases[] = {
        {"waypoint, track and routes", gpx(kWaypoint + kTrack + kRoute + kRoute),
         "a.gpx also holds 1 track and 2 routes, which are not saved with the POIs. Overwrite "
         "a.gpx with the POIs alone?"},
        {"a track alone", gpx(kTrack),
         "a.gpx also holds 1 track, which is not saved with the POIs. Overwrite a.gpx with the "
         "POIs alone?"},
    };
    struct Answer {
        const char* what;
        std::optional<int> answer; // none: the default
    } refusals[] = {
        {"No", kNo}, {"default", std::nullopt}, {"Escape", ScriptedUserIo::Escape}, {"closed", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = file("a.gpx", c.doc);
        open(path);
        const QString question = QString::fromLatin1(c.question);
        for (const Answer& a : refusals) {
            SCOPED_TRACE(a.what);
            Modified_Flag = 1;
            io.shown.clear();
            if (a.answer) io.queueAnswer(*a.answer);
            EXPECT_FALSE(File_Save());
            ASSERT_EQ(io.shown.size(), 1);
            const ScriptedUserIo::Shown& shown = io.shown.first();
            EXPECT_EQ(shown.kind, ScriptedUserIo::Shown::Question);
            EXPECT_EQ(shown.text, question);
            EXPECT_EQ(shown.captions, (QStringList{"Yes", "No"}));
            EXPECT_EQ(shown.defaultButton, kNo);
            EXPECT_EQ(shown.escapeButton, kNo);
            EXPECT_EQ(test::readAll(path), c.doc);
            EXPECT_EQ(Modified_Flag, 1);
            EXPECT_TRUE(dialogs.isEmpty());
        }

        io.shown.clear();
        io.queueAnswer(kYes);
        EXPECT_TRUE(File_Save());
        EXPECT_EQ(questions(), QStringList{question});
        EXPECT_EQ(io.lastMessage(), Saved_Count_Text(POI_Count()));
        EXPECT_EQ(Modified_Flag, 0);
        const QByteArray written = test::readAll(path);
        EXPECT_NE(written, c.doc);
        EXPECT_FALSE(written.contains("<trk>"));
        EXPECT_FALSE(written.contains("<rte>"));

        // The file holds the POIs alone now.
        Modified_Flag = 1;
        io.shown.clear();
        EXPECT_TRUE(File_Save());
        EXPECT_TRUE(questions().isEmpty());
        EXPECT_EQ(Modified_Flag, 0);
    }
}

TEST_F(SaveDispatchTest, FileSaveAsksBeforeItWritesPointsOverLines) {
    const QByteArray doc = kml(kPointPlacemark + kLinePlacemark + kLinePlacemark);
    const QString path = file("b.kml", doc);
    open(path);
    EXPECT_EQ(POI_Count(), 3);
    io.shown.clear();
    EXPECT_FALSE(File_Save());
    EXPECT_EQ(questions(), QStringList{"b.kml also holds 2 placemarks that are not single points, "
                                       "which are not saved with the POIs. Overwrite b.kml with "
                                       "the POIs alone?"});
    EXPECT_EQ(test::readAll(path), doc);

    // A document of points alone is written back unasked.
    const QString points = file("points.kml", kml(kPointPlacemark + kPointPlacemark));
    open(points);
    io.shown.clear();
    EXPECT_TRUE(File_Save());
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(io.messages(), QStringList{Saved_Count_Text(2)});
}

// Only the read of the list's own file counts: Merge Open leaves it, a new
// Open replaces it, and a save to a chosen name (the user named the file)
// neither asks nor leaves anything to ask about.
TEST_F(SaveDispatchTest, WhatCountsIsTheReadOfTheListsOwnFile) {
    const QByteArray withTrack = gpx(kWaypoint + kTrack);
    const QString a = file("a.gpx", withTrack);
    const QString plain = file("plain.gpx", gpx(kWaypoint));
    const QString c = file("c.gpx", gpx(kWaypoint + kRoute));
    const QString trackQuestion = QStringLiteral(
        "a.gpx also holds 1 track, which is not saved with the POIs. Overwrite a.gpx with the "
        "POIs alone?");

    // A merged file's route is not lost from a.gpx: only a.gpx's track counts.
    open(a);
    EXPECT_EQ(Merge_Files({c}), 1);
    io.shown.clear();
    EXPECT_FALSE(File_Save());
    EXPECT_EQ(questions(), QStringList{trackQuestion});

    // A list of a plain file with a merged file's route: nothing to ask.
    open(plain);
    EXPECT_EQ(Merge_Files({a, c}), 2);
    io.shown.clear();
    EXPECT_TRUE(File_Save());
    EXPECT_TRUE(questions().isEmpty());

    // A new Open replaces what the one before met.
    test::writeAll(plain, gpx(kWaypoint));
    open(a);
    open(plain);
    io.shown.clear();
    EXPECT_TRUE(File_Save());
    EXPECT_TRUE(questions().isEmpty());

    // Save As, to another name or to the list's own, and Export by ask
    // nothing: the user named the file; File > Save then has nothing to ask.
    for (const QString& target : {dir + "/other.gpx", a}) {
        test::writeAll(a, withTrack);
        open(a);
        io.shown.clear();
        dialogPath = target;
        dialogIndex = 1;
        EXPECT_TRUE(Save_POI_File(QStringLiteral("Save As..."), 0));
        EXPECT_TRUE(questions().isEmpty());
        EXPECT_EQ(Current_File, target);
        EXPECT_TRUE(File_Save());
        EXPECT_TRUE(questions().isEmpty());
    }
    test::writeAll(a, withTrack);
    open(a);
    io.shown.clear();
    dialogPath = dir + "/by.gpx";
    EXPECT_TRUE(Save_POI_File(Export_Title(Export_Category), Export_Category));
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(test::readAll(a), withTrack);
}

} // namespace
