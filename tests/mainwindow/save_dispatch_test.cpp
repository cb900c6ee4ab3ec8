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
#include "platform/save_commit.h"
#include "services/settings.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <optional>

#include <unistd.h>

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
    // The one thing shown was File > Save's Yes/No question, No its default
    // and Escape's.
    void expectOnlyQuestion(const QString& question) const {
        ASSERT_EQ(io.shown.size(), 1);
        const ScriptedUserIo::Shown& shown = io.shown.first();
        EXPECT_EQ(shown.kind, ScriptedUserIo::Shown::Question);
        EXPECT_EQ(shown.text, question);
        EXPECT_EQ(shown.captions, (QStringList{"Yes", "No"}));
        EXPECT_EQ(shown.defaultButton, kNo);
        EXPECT_EQ(shown.escapeButton, kNo);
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
    enum Kind {
        Per_Key,   // Export by writes a file per key
        One_File,  // Export by keeps every key in the one file
        Kept_There // the POI is written without a point, so nothing is left out
    };
    struct Writer {
        const char* name;
        int index;
        bool clears; // clears the mark when nothing was left out
        Kind kind;
    } writers[] = {
        {"n.ov2", 7, true, Per_Key},     {"n.csv", 6, true, Per_Key},
        {"n.csv", 9, true, Per_Key},     {"n.csv", 10, true, Per_Key},
        {"n.csv", 11, true, Per_Key},    {"n.csv", 12, true, Per_Key},
        {"n.mgln", 13, false, One_File}, {"n.gpi", 14, false, One_File},
        {"n.kml", 8, true, Kept_There},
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
                const bool leftOut = withoutPosition && w.kind != Kept_There;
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
                    EXPECT_EQ(whole, !leftOut);
                    break;
                }
                EXPECT_EQ(Modified_Flag, leftOut || !w.clears ? 1 : 0);
                EXPECT_EQ(Current_File, dialogPath);
                EXPECT_EQ(Pois_Left_Out(), leftOut ? 1 : 0);
                // The message names the file written: an export by category
                // writes the POIs of "Food" to n_Food.ext.
                QString written = dialogPath;
                if (how == Export_By && w.kind == Per_Key)
                    written = dir + "/n_Food" + QString::fromLatin1(w.name).mid(1);
                ASSERT_TRUE(QFileInfo::exists(written));
                const QString expected =
                    left_out_without_position_text(written, 1, w.kind == Kept_There);
                EXPECT_EQ(io.messages().contains(expected), withoutPosition)
                    << io.messages().join(" | ").toStdString();
            }
        }
    }
}

// An export into a file per key names, of the files it wrote, those that POIs
// were left out of, and a key whose POIs all lack a position gets no file.
TEST_F(SaveDispatchTest, AnExportNamesTheFilesPoisWereLeftOutOf) {
    auto add = [](const char* name, const char* category, bool placed) {
        POI_Record r;
        r.Name = QString::fromLatin1(name);
        r.Category = QString::fromLatin1(category);
        if (placed) {
            r.Latitude = QStringLiteral("47.3");
            r.Longitude = QStringLiteral("8.5");
        }
        POI_Array.append(r);
    };
    add("Zoo", "Food", true);
    add("Inn", "Food", false);
    add("Hut", "", true);
    add("Cave", "", false);
    add("Pit", "Dry", false);
    Modified_Flag = 1;
    dialogPath = dir + "/ex.ov2";
    dialogIndex = 7;
    EXPECT_TRUE(Save_POI_File(Export_Title(Export_Category), Export_Category));
    EXPECT_TRUE(QFileInfo::exists(dir + "/ex_Food.ov2"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/ex_none.ov2"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/ex_Dry.ov2"));
    EXPECT_FALSE(QFileInfo::exists(dialogPath));
    EXPECT_EQ(io.messages().join('\n'),
              "3 POIs were left out of ex_none.ov2, ex_Dry.ov2 (not written) and ex_Food.ov2 in " +
                  dir +
                  ": the format needs a position, and they have no latitude and longitude in "
                  "range.");
    EXPECT_EQ(Modified_Flag, 1);
}

TEST(LeftOutOfText, NamesOneFileByItsPathAndSeveralInTheirFolder) {
    struct Case {
        std::vector<Left_Out_File> files;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{{"/d/a.ov2", true}}, "/d/a.ov2"},
        {{{"/d/a_x.ov2", false}}, "/d/a_x.ov2 (not written)"},
        {{{"/d/a_x.ov2", true}, {"/d/a_y.ov2", false}}, "a_x.ov2 and a_y.ov2 (not written) in /d"},
        {{{"/d/1.csv", true}, {"/d/2.csv", true}, {"/d/3.csv", true}},
         "1.csv, 2.csv and 3.csv in /d"},
        {{{"/d/1.csv", true}, {"/d/2.csv", true}, {"/d/3.csv", true}, {"/d/4.csv", true}},
         "1.csv, 2.csv, 3.csv and 1 other file in /d"},
        {{{"/d/1.csv", true},
          {"/d/2.csv", true},
          {"/d/3.csv", true},
          {"/d/4.csv", true},
          {"/d/5.csv", false}},
         "1.csv, 2.csv, 3.csv and 2 other files in /d"},
    };
    for (const Case& c : cases) EXPECT_EQ(Left_Out_Of_Text(c.files), QString::fromLatin1(c.text));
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

// ---- An empty list ----

// A save of an empty list either writes a file (GPX: a document without
// POIs) or is refused with the empty-list message: no writer may report a
// save it did not write, for the file would keep the POIs the user deleted
// while the list passed for saved.
TEST_F(SaveDispatchTest, AnEmptyListIsWrittenOrRefusedNeverPassedOffAsSaved) {
    for (const Writer_Entry& e : Writer_Table()) {
        if (!e.write) continue;
        const int index =
            e.filterIndexes.isEmpty() ? (e.ext == ".CSV" ? 6 : 0) : e.filterIndexes.first();
        for (int mode : {int(Export_None), int(Export_Category)}) {
            SCOPED_TRACE(e.name.toStdString() + " index " + std::to_string(index) + " mode " +
                         std::to_string(mode));
            const QString folder = test::newTempDir();
            const QString path =
                folder + "/old" + (e.ext.startsWith('.') ? e.ext.toLower() : "." + e.ext.toLower());
            test::writeAll(path, "old");
            Reset_Document();
            Current_File = dir + "/before.gpx";
            Set_Caption(Document_Caption(Current_File));
            Modified_Flag = 1;
            io.shown.clear();
            const bool writes = e.ext == ".GPX" && mode == Export_None;
            EXPECT_EQ(Save_To_Path(path, index, mode), writes);
            if (writes) {
                EXPECT_NE(test::readAll(path), "old");
                EXPECT_EQ(Current_File, path);
                continue;
            }
            EXPECT_EQ(io.messages(), QStringList{Empty_List_Text()});
            EXPECT_EQ(test::readAll(path), "old");
            EXPECT_EQ(QDir(folder).entryList(QDir::Files),
                      QStringList{"old" + path.mid(path.lastIndexOf('.'))});
            EXPECT_EQ(Current_File, dir + "/before.gpx");
            EXPECT_EQ(Caption(), Document_Caption(dir + "/before.gpx"));
            EXPECT_EQ(Modified_Flag, 1);
        }
    }

    // File > Save of a KML list emptied by deletions: the deletions are not
    // lost unsaid.
    const QByteArray two = kml(kPointPlacemark + kPointPlacemark);
    const QString doc = file("two.kml", two);
    open(doc);
    POI_Array.erase(1);
    POI_Array.erase(1);
    Modified_Flag = 1;
    io.shown.clear();
    EXPECT_FALSE(File_Save());
    EXPECT_EQ(io.messages(), QStringList{Empty_List_Text()});
    EXPECT_EQ(test::readAll(doc), two);
    EXPECT_EQ(Modified_Flag, 1);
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
         "a.gpx also holds 1 placemark that is not a single point: it is saved as a POI at its "
         "first point, but its line or shape is not. Overwrite a.gpx with the POIs alone?"},
        {{0, 0, 2},
         "a.gpx also holds 2 placemarks that are not single points: each is saved as a POI at "
         "its first point, but their lines and shapes are not. Overwrite a.gpx with the POIs "
         "alone?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Overwrite_Unwritten_Text(QStringLiteral("/data/trips/a.gpx"), c.content),
                  QString::fromLatin1(c.text));
    EXPECT_EQ(Overwrite_Unwritten_Buttons(), (QStringList{"Yes", "No"}));
}

// Any answer but Yes (No, the default, Escape, the box closed) writes
// nothing and keeps the unsaved mark; Yes writes the POIs alone, and then
// the file holds nothing more to ask about.
TEST_F(SaveDispatchTest, FileSaveAsksBeforeItDropsTracksRoutesAndLines) {
    struct Case {
        const char* name;
        QByteArray doc;
        const char* question;
        std::vector<QByteArray> gone; // what the POIs alone no longer hold
    } cases[] = {
        {"a.gpx",
         gpx(kWaypoint + kTrack + kRoute + kRoute),
         "a.gpx also holds 1 track and 2 routes, which are not saved with the POIs. Overwrite "
         "a.gpx with the POIs alone?",
         {"<trk>", "<rte>"}},
        {"a.gpx",
         gpx(kTrack),
         "a.gpx also holds 1 track, which is not saved with the POIs. Overwrite a.gpx with the "
         "POIs alone?",
         {"<trk>"}},
        {"b.kml",
         kml(kPointPlacemark + kLinePlacemark + kLinePlacemark),
         "b.kml also holds 2 placemarks that are not single points: each is saved as a POI at "
         "its first point, but their lines and shapes are not. Overwrite b.kml with the POIs "
         "alone?",
         {"<LineString>"}},
    };
    struct Answer {
        const char* what;
        std::optional<int> answer; // none: the default
    } refusals[] = {
        {"No", kNo}, {"default", std::nullopt}, {"Escape", ScriptedUserIo::Escape}, {"closed", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        const QString path = file(QString::fromLatin1(c.name), c.doc);
        open(path);
        const QString question = QString::fromLatin1(c.question);
        for (const Answer& a : refusals) {
            SCOPED_TRACE(a.what);
            Modified_Flag = 1;
            io.shown.clear();
            if (a.answer) io.queueAnswer(*a.answer);
            EXPECT_FALSE(File_Save());
            expectOnlyQuestion(question);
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
        for (const QByteArray& tag : c.gone) EXPECT_FALSE(written.contains(tag)) << tag.data();

        // The file holds the POIs alone now.
        Modified_Flag = 1;
        io.shown.clear();
        EXPECT_TRUE(File_Save());
        EXPECT_TRUE(questions().isEmpty());
        EXPECT_EQ(Modified_Flag, 0);
    }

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

// An export to the list's own name writes a file per key beside it (GPX), or
// that very file (KML): what the read of the list's file met counts until
// the file itself is written, so File > Save still asks in the first case and
// has nothing to ask in the second.
TEST_F(SaveDispatchTest, AnExportToTheListsOwnNameKeepsWhatItDidNotWrite) {
    struct Case {
        const char* name;
        QByteArray doc;
        int index;
        const char* written;
        bool asks;
    } cases[] = {
        {"a.gpx", gpx(kWaypoint + kWaypoint + kTrack + kRoute), 1, "a_none.gpx", true},
        {"b.kml", kml(kPointPlacemark + kLinePlacemark), 8, "b.kml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name), c.doc);
        open(path);
        Modified_Flag = 1;
        io.shown.clear();
        dialogPath = path;
        dialogIndex = c.index;
        EXPECT_TRUE(Save_POI_File(Export_Title(Export_Category), Export_Category));
        EXPECT_TRUE(QFileInfo::exists(dir + "/" + c.written));
        EXPECT_EQ(Current_File, path);
        const QByteArray afterExport = test::readAll(path);
        EXPECT_EQ(afterExport == c.doc, c.asks);

        io.shown.clear();
        Modified_Flag = 1;
        const bool saved = File_Save(); // No, the default, when asked
        EXPECT_EQ(questions().size(), c.asks ? 1 : 0);
        EXPECT_EQ(saved, !c.asks);
        EXPECT_EQ(test::readAll(path) == afterExport, c.asks);
        EXPECT_EQ(Modified_Flag, c.asks ? 1 : 0);
    }
}

// The mark of a file that an export named but did not write goes once the
// list is written to that file (Save As) or read from it (Open): File > Save
// then rewrites it unasked.
TEST_F(SaveDispatchTest, TheMarkOfAFileNeverWrittenGoesWithASaveOrAnOpenOfIt) {
    const QString two = file("two.kml", kml(kPointPlacemark + kPointPlacemark));
    const QString a = file("a.gpx", gpx(kWaypoint + kWaypoint));
    dialogIndex = 1;
    for (const bool saveAs : {true, false}) {
        SCOPED_TRACE(saveAs ? "Save As" : "Open");
        open(two);
        dialogPath = a;
        ASSERT_TRUE(Save_POI_File(Export_Title(Export_Category), Export_Category));
        ASSERT_EQ(Current_File_Never_Written, a);
        if (saveAs)
            ASSERT_TRUE(Save_POI_File(QStringLiteral("Save As..."), Export_None));
        else
            open(a);
        Modified_Flag = 1;
        io.shown.clear();
        EXPECT_TRUE(File_Save());
        EXPECT_TRUE(questions().isEmpty()) << qPrintable(questions().join('\n'));
        EXPECT_EQ(io.messages(), QStringList{Saved_Count_Text(2)});
        EXPECT_EQ(Modified_Flag, 0);
    }
}

// File > Save counts what a file the list never wrote holds by reading it;
// a file cut anywhere gives the question and nothing else, and the count
// leaves the list as it was.
TEST_F(SaveDispatchTest, TheCountOfACutFileSaysNothingOfTheCut) {
    const QByteArray whole = gpx(kWaypoint + kTrack + kRoute);
    const QString two = file("two.kml", kml(kPointPlacemark + kPointPlacemark));
    const QString a = dir + "/a.gpx";
    const qsizetype cuts[] = {
        whole.indexOf("<wpt") + 10,
        whole.indexOf("<trkseg>") + 4,
        whole.indexOf("<rtept") + 20,
        whole.size() - 3,
    };
    dialogIndex = 1;
    for (const qsizetype cut : cuts) {
        SCOPED_TRACE(cut);
        const QByteArray bytes = whole.left(cut);
        test::writeAll(a, bytes);
        open(two);
        dialogPath = a;
        ASSERT_TRUE(Save_POI_File(Export_Title(Export_Category), Export_Category));
        Modified_Flag = 1;
        io.shown.clear();
        EXPECT_FALSE(File_Save()); // No, the default
        ASSERT_EQ(io.shown.size(), 1) << qPrintable(io.messages().join('\n'));
        EXPECT_EQ(io.shown[0].kind, ScriptedUserIo::Shown::Question);
        EXPECT_TRUE(io.shown[0].text.startsWith(
            "a.gpx already exists, and the list was neither read from it nor saved to it."))
            << qPrintable(io.shown[0].text);
        EXPECT_EQ(test::readAll(a), bytes);
        ASSERT_EQ(POI_Count(), 2);
        EXPECT_EQ(POI_Array.field(1, PoiField::Name), "Here");
        EXPECT_EQ(Modified_Flag, 1);
    }
}

} // namespace

// ---- Export by: values whose files meet ----

namespace {

// The writers that write one file per value of an Export by.
struct Per_File_Writer {
    const char* ext;
    int index;
};
const Per_File_Writer kPerFileWriters[] = {
    {"gpx", 0}, {"ov2", 7},  {"csv", 2},  {"csv", 5},  {"csv", 6},
    {"csv", 9}, {"csv", 10}, {"csv", 11}, {"csv", 12},
};

// The files that folder holds (links aside) whose bytes hold text.
QStringList filesHolding(const QString& folder, const QByteArray& text) {
    QStringList out;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::System))
        if (!fi.isSymLink() && test::readAll(fi.filePath()).contains(text)) out << fi.fileName();
    return out;
}

} // namespace

// Two values that give one file name (the value "none" and no value, values
// that differ only in characters no file name holds) share that file, and so
// do two or three names that one file answers to, as on a file system that
// ignores case, here made by links: every POI is in exactly one file. The
// third name meets the file as the second name's rewrite left it.
TEST_F(SaveDispatchTest, ExportByValuesThatNameOneFileShareIt) {
    struct Case {
        const char* name;
        const char* values[3]; // the value of each POI
        const char* links[2];  // links from these file names to the file of the first value
    } cases[] = {
        {"none and no value", {"none", "", ""}, {}},
        {"A* and A", {"A*", "A", "A"}, {}},
        {"one file for WA and wa", {"WA", "wa", "wa"}, {"x_wa"}},
        {"one file for WA, Wa and wa", {"WA", "Wa", "wa"}, {"x_Wa", "x_wa"}},
    };
    for (const Per_File_Writer& w : kPerFileWriters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.ext) + " index " + std::to_string(w.index) + ": " + c.name);
            Reset_Document();
            const QStringList names{"Qz1q", "Qz2q", "Qz3q"};
            for (int k = 0; k < names.size(); ++k) {
                addPoi(names[k], "47.3", "8.5");
                POI_Array.setField(k + 1, PoiField::State, QString::fromLatin1(c.values[k]));
            }
            const QString folder = test::newTempDir();
            const QString ext = QString::fromLatin1(w.ext);
            for (const char* link : c.links) {
                if (!link) continue;
                ASSERT_TRUE(
                    QFile::link(folder + "/x_" + QString::fromLatin1(c.values[0]) + "." + ext,
                                folder + "/" + QString::fromLatin1(link) + "." + ext));
            }
            io.shown.clear();
            ASSERT_TRUE(Save_To_Path(folder + "/x." + ext, w.index, Export_State))
                << io.messages().join(" | ").toStdString();
            for (const QString& n : names)
                EXPECT_EQ(filesHolding(folder, n.toLatin1()).size(), 1) << n.toStdString();
        }
    }
}

// An export that cannot write one of its files stops there and says which of
// its files it wrote and which not; a save of one file says what it said.
TEST_F(SaveDispatchTest, AnExportThatStopsNamesTheFilesWrittenAndNot) {
    for (const Per_File_Writer& w : kPerFileWriters) {
        SCOPED_TRACE(std::string(w.ext) + " index " + std::to_string(w.index));
        Reset_Document();
        for (const char* state : {"A", "B", "C"}) {
            addPoi(QString::fromLatin1("In") + state, "47.3", "8.5");
            POI_Array.setField(POI_Count(), PoiField::State, QString::fromLatin1(state));
        }
        const QString folder = test::newTempDir();
        const QString ext = QString::fromLatin1(w.ext);
        // A folder where the file of "B" would go.
        ASSERT_TRUE(QDir(folder).mkdir("x_B." + ext));
        io.shown.clear();
        EXPECT_FALSE(Save_To_Path(folder + "/x." + ext, w.index, Export_State));
        ASSERT_EQ(io.messages().size(), 1);
        const QString said = io.messages()[0];
        EXPECT_TRUE(said.startsWith("Cannot save to the specified file name (" + folder + "/x_B." +
                                    ext + ")."))
            << said.toStdString();
        EXPECT_TRUE(said.contains("The export stopped there: " + folder + "/x_A." + ext +
                                  " was written; x_B." + ext + " and 1 other file were not."))
            << said.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder + "/x_A." + ext));
        EXPECT_FALSE(QFileInfo::exists(folder + "/x_C." + ext));
        io.shown.clear();
        EXPECT_FALSE(Save_To_Path(folder + "/x_B." + ext, w.index, Export_None));
        EXPECT_EQ(io.messages(), QStringList{Save_Failure_Text(folder + "/x_B." + ext)});
    }
}

namespace {

// A disk that cannot keep a file holding the POI "Qz3q": the file is read
// through the descriptor's own entry, which any open file has.
int failSyncOfAFileWithQz3q(int fd) {
    if (test::readAll(QStringLiteral("/proc/self/fd/%1").arg(fd)).contains("Qz3q")) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

} // namespace

// The second name of a file already written (a link here, as a file system
// that ignores case gives) adds its POIs to that file, which is written again
// whole. When that rewrite cannot be finished the export stops there as at
// any other file: the file keeps what its first write gave it, no temporary
// file stays, the list stays unsaved, and the message names the file and
// those written before it.
TEST_F(SaveDispatchTest, AnExportWhoseRewriteOfASharedFileFailsStopsThere) {
    for (const Per_File_Writer& w : kPerFileWriters) {
        SCOPED_TRACE(std::string(w.ext) + " index " + std::to_string(w.index));
        Reset_Document();
        const char* values[] = {"A", "WA", "wa"};
        for (int k = 0; k < 3; ++k) {
            addPoi(QStringLiteral("Qz%1q").arg(k + 1), "47.3", "8.5");
            POI_Array.setField(k + 1, PoiField::State, QString::fromLatin1(values[k]));
        }
        const QString folder = test::newTempDir();
        const QString ext = QString::fromLatin1(w.ext);
        ASSERT_TRUE(QFile::link(folder + "/x_WA." + ext, folder + "/x_wa." + ext));
        io.shown.clear();
        Modified_Flag = 1;
        {
            platform::Sync_File = failSyncOfAFileWithQz3q;
            const auto end = qScopeGuard([] { platform::Sync_File = nullptr; });
            EXPECT_FALSE(Save_To_Path(folder + "/x." + ext, w.index, Export_State));
        }
        ASSERT_EQ(io.messages().size(), 1);
        const QString said = io.messages()[0];
        EXPECT_TRUE(said.startsWith("Cannot save to the specified file name (" + folder + "/x_WA." +
                                    ext + ")."))
            << said.toStdString();
        EXPECT_TRUE(said.split("\r\n").contains("Input/output error")) << said.toStdString();
        EXPECT_TRUE(said.contains("The export stopped there: " + folder + "/x_A." + ext +
                                  " was written; x_WA." + ext + " was not."))
            << said.toStdString();
        EXPECT_EQ(filesHolding(folder, "Qz1q"), QStringList{"x_A." + ext});
        EXPECT_EQ(filesHolding(folder, "Qz2q"), QStringList{"x_WA." + ext});
        EXPECT_TRUE(filesHolding(folder, "Qz3q").isEmpty());
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        left.sort();
        EXPECT_EQ(left, (QStringList{"x_A." + ext, "x_WA." + ext, "x_wa." + ext}));
        EXPECT_EQ(Modified_Flag, 1);
    }
}

TEST(ExportStoppedText, NamesTheFilesWrittenAndTheOneThatWasNot) {
    const QString cannot = "Cannot save to the specified file name (/d/x_C.gpx). Make sure the "
                           "path is valid and the file is not already used by another "
                           "application.\r\n";
    EXPECT_EQ(Export_Stopped_Text("/d/x_C.gpx", {}, 2), Save_Failure_Text("/d/x_C.gpx"));
    EXPECT_EQ(Export_Stopped_Text("/d/x_C.gpx", {"/d/x_A.gpx"}, 0),
              cannot + "The export stopped there: /d/x_A.gpx was written; x_C.gpx was not.");
    EXPECT_EQ(Export_Stopped_Text("/d/x_C.gpx", {"/d/x_A.gpx"}, 1),
              cannot + "The export stopped there: /d/x_A.gpx was written; x_C.gpx and 1 other "
                       "file were not.");
    EXPECT_EQ(Export_Stopped_Text("/d/x_C.gpx", {"/d/x_A.gpx", "/d/x_B.gpx"}, 3),
              cannot + "The export stopped there: x_A.gpx and x_B.gpx in /d were written; "
                       "x_C.gpx and 3 other files were not.");
}

// A file that one value's POIs all lacking a position left empty is still
// written when another value of the same file name kept its POIs.
TEST_F(SaveDispatchTest, AFileAnotherValueFilledIsNotCalledNotWritten) {
    for (int index : {7, 6}) {
        SCOPED_TRACE(index);
        Reset_Document();
        addPoi("Kept", "47.3", "8.5");
        addPoi("Lost", "", "");
        POI_Array.setField(2, PoiField::State, QStringLiteral("none"));
        const QString folder = test::newTempDir();
        const QString path = folder + (index == 7 ? "/x.ov2" : "/x.csv");
        io.shown.clear();
        ASSERT_TRUE(Save_To_Path(path, index, Export_State));
        const QString none = folder + (index == 7 ? "/x_none.ov2" : "/x_none.csv");
        EXPECT_TRUE(QFileInfo::exists(none));
        EXPECT_EQ(io.messages(), QStringList{left_out_without_position_text(none, 1, false)});
    }
}

// ---- A file that the list was neither read from nor written to ----

TEST(ReplaceOtherFileText, NamesTheFileAndWhatElseItHolds) {
    const char* head =
        "a.gpx already exists, and the list was neither read from it nor saved to it.";
    struct Case {
        Unwritten_Content content;
        const char* held;
    } cases[] = {
        {{0, 0, 0}, ""},
        {{1, 0, 0}, " It also holds 1 track, which is not saved with the POIs."},
        {{1, 1, 0}, " It also holds 1 track and 1 route, which are not saved with the POIs."},
        {{2, 3, 0}, " It also holds 2 tracks and 3 routes, which are not saved with the POIs."},
        {{0, 0, 1},
         " It also holds 1 placemark that is not a single point, which is not saved with the "
         "POIs."},
        {{1, 2, 2},
         " It also holds 1 track, 2 routes and 2 placemarks that are not single points, which "
         "are not saved with the POIs."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Replace_Other_File_Text(QStringLiteral("/data/a.gpx"), c.content),
                  QString::fromLatin1(head) + QString::fromLatin1(c.held) +
                      "\r\nDo you want to replace it?");
}

// Export by writes one file per key through GPX, OV2 and the CSV writers,
// never the chosen path; through KML, XLS, XLSX, MGLN and GPI it writes the
// chosen path itself, as every plain save does.
TEST(SaveWritesChosenPath, EveryWriterAndMode) {
    struct Case {
        const char* path;
        int index;
        bool byKey, plain;
    } cases[] = {
        {"/d/a.gpx", 1, false, true}, {"/d/a.ov2", 7, false, true}, {"/d/a.csv", 2, false, true},
        {"/d/a.csv", 5, false, true}, {"/d/a.csv", 6, false, true}, {"/d/a.kml", 8, true, true},
        {"/d/a.xls", 3, true, true},  {"/d/a.xlsx", 4, true, true}, {"/d/a.mgln", 13, true, true},
        {"/d/a.gpi", 14, true, true}, {"/d/a.xyz", 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Save_Writes_Chosen_Path(c.path, c.index, Export_None), c.plain);
        for (int mode = Export_State; mode <= Export_Country; ++mode)
            EXPECT_EQ(Save_Writes_Chosen_Path(c.path, c.index, mode), c.byKey) << mode;
    }
}

// The save dialog learns, for the name chosen, whether the save it asks for
// writes that file: an Export by to a.gpx does not.
TEST_F(SaveDispatchTest, TheDialogAsksOnlyAboutAFileTheSaveWrites) {
    addPoi("Zoo", "47.3", "8.5");
    QList<bool> writes;
    Set_Save_Path_Hook([&](const QString&, const QString&, QString& path, int& index) {
        path = dialogPath;
        index = dialogIndex;
        writes << Save_Dialog_Writes(path, index);
        return true;
    });
    dialogPath = dir + "/a.gpx";
    dialogIndex = 1;
    EXPECT_TRUE(Save_POI_File(Export_Title(Export_Category), Export_Category));
    EXPECT_TRUE(Save_POI_File(QStringLiteral("Save As..."), Export_None));
    dialogPath = dir + "/a.kml";
    dialogIndex = 8;
    EXPECT_TRUE(Save_POI_File(Export_Title(Export_Category), Export_Category));
    EXPECT_EQ(writes, (QList<bool>{false, true, true}));
}

// Open two.kml, Export by Category to a.gpx, which holds a waypoint, a track
// and a route: the export writes a_none.gpx and names a.gpx the list's file.
// File > Save then asks before it replaces a.gpx, says what goes with it, and
// any answer but Yes writes nothing; the read that counted leaves the list as
// it was. A file that the list was read from or saved to is not asked about.
TEST_F(SaveDispatchTest, FileSaveAfterAnExportAsksBeforeItReplacesAnotherFile) {
    const QByteArray other =
        gpx(kWaypoint + kTrack + kRoute +
            "  <wpt lat=\"47.4\" lon=\"8.6\"><name>Bar</name><extensions>"
            "<gpxx:WaypointExtension><gpxx:Categories><gpxx:Category>Pubs</gpxx:Category>"
            "</gpxx:Categories></gpxx:WaypointExtension></extensions></wpt>\n");
    const QString question = Replace_Other_File_Text(dir + "/a.gpx", {1, 1, 0});
    struct Answer {
        const char* what;
        std::optional<int> answer; // none: the default
    } refusals[] = {
        {"No", kNo}, {"default", std::nullopt}, {"Escape", ScriptedUserIo::Escape}, {"closed", 0}};

    const QString two = file("two.kml", kml(kPointPlacemark + kPointPlacemark));
    const QString a = file("a.gpx", other);
    open(two);
    dialogPath = a;
    dialogIndex = 1;
    EXPECT_TRUE(Save_POI_File(Export_Title(Export_Category), Export_Category));
    EXPECT_TRUE(QFileInfo::exists(dir + "/a_none.gpx"));
    EXPECT_EQ(test::readAll(a), other);
    EXPECT_EQ(Current_File, a);
    EXPECT_EQ(Caption(), Document_Caption(a));

    Current_POI = 2;
    dialogs.clear();
    for (const Answer& r : refusals) {
        SCOPED_TRACE(r.what);
        Modified_Flag = 1;
        io.shown.clear();
        if (r.answer) io.queueAnswer(*r.answer);
        EXPECT_FALSE(File_Save());
        expectOnlyQuestion(question);
        EXPECT_EQ(test::readAll(a), other);
        EXPECT_EQ(Modified_Flag, 1);
        EXPECT_TRUE(dialogs.isEmpty());
        // The count read a.gpx on a list of its own.
        ASSERT_EQ(POI_Count(), 2);
        EXPECT_EQ(POI_Array.field(1, PoiField::Name), "Here");
        EXPECT_EQ(Route_Count, 0);
        EXPECT_EQ(Current_POI, 2);
        EXPECT_TRUE(Category_List.isEmpty()) << Category_List.join(',').toStdString();
    }

    io.shown.clear();
    io.queueAnswer(kYes);
    EXPECT_TRUE(File_Save());
    EXPECT_EQ(questions(), QStringList{question});
    EXPECT_EQ(io.lastMessage(), Saved_Count_Text(2));
    const QByteArray written = test::readAll(a);
    EXPECT_FALSE(written.contains("<trk>"));
    EXPECT_TRUE(written.contains("Here"));
    // Written now: the next File > Save has nothing to ask.
    io.shown.clear();
    EXPECT_TRUE(File_Save());
    EXPECT_TRUE(questions().isEmpty());

    // Exported under the name of a file that is not there: nothing to replace.
    open(two);
    dialogPath = dir + "/fresh.gpx";
    EXPECT_TRUE(Save_POI_File(Export_Title(Export_Category), Export_Category));
    io.shown.clear();
    EXPECT_TRUE(File_Save());
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir + "/fresh.gpx"));

    // An OV2 file holds nothing beside its POIs: the question names the file alone.
    const QString c = dir + "/c.ov2";
    open(two);
    dialogPath = c;
    dialogIndex = 7;
    EXPECT_TRUE(Save_POI_File(QStringLiteral("Save As..."), Export_None));
    open(two);
    EXPECT_TRUE(Save_POI_File(Export_Title(Export_Category), Export_Category));
    io.shown.clear();
    EXPECT_FALSE(File_Save());
    EXPECT_EQ(questions(), QStringList{Replace_Other_File_Text(c, {})});

    // Export by to the name of the list's own file, or of the file it was
    // saved to: File > Save asks nothing new.
    const QString plain = file("plain.gpx", gpx(kWaypoint));
    open(plain);
    dialogPath = plain;
    dialogIndex = 1;
    EXPECT_TRUE(Save_POI_File(Export_Title(Export_Category), Export_Category));
    io.shown.clear();
    EXPECT_TRUE(File_Save());
    EXPECT_TRUE(questions().isEmpty());
    open(two);
    dialogPath = dir + "/saved.gpx";
    file("saved.gpx", other);
    EXPECT_TRUE(Save_POI_File(QStringLiteral("Save As..."), Export_None));
    EXPECT_TRUE(Save_POI_File(Export_Title(Export_Category), Export_Category));
    io.shown.clear();
    EXPECT_TRUE(File_Save());
    EXPECT_TRUE(questions().isEmpty());
}
