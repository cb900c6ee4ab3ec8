// A file saved, opened and saved again is the same file, in every format the
// program reads back: nothing grows or drifts from one save to the next. The
// list goes through the dispatchers as a user's saves and opens do.

#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "formats/binary/ov2_terms.h"
#include "formats/csv/xls_file.h"
#include "formats/csv/xlsx_reader.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/save_dispatch.h"
#include "services/settings.h"
#include "services/transcoder.h"
#include "services/user_io.h"
#include "support/test_env.h"

#include <QDir>

#include <memory>

using namespace qvn;

namespace {

class RoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Document();
        Reset_Settings_To_Defaults();
        Set_Caption(Plain_Title);
        setUserIo(&io);
        Set_OV2_Terms_Window([] { return OV2_Terms_Answer::Warned; });
        dir = test::newTempDir();
    }
    void TearDown() override {
        Set_OV2_Terms_Window({});
        setUserIo(nullptr);
        Reset_Document();
        Reset_Settings_To_Defaults();
    }

    // A POI as the edit window stores it: every text typed as plain text.
    static void addPoi(std::initializer_list<std::pair<PoiField, const char*>> fields) {
        POI_Record r;
        for (const auto& [f, text] : fields) r.field(f) = filter(QString::fromUtf8(text), 3);
        POI_Array.append(r);
    }
    // Line breaks inside texts, empty fields, letters beyond ASCII, commas,
    // quotes and the contact fields that some formats carry in the text, an
    // email among them with no phone before it.
    static void addSamples() {
        using F = PoiField;
        addPoi({{F::Name, "First"},
                {F::Latitude, "47.5"},
                {F::Longitude, "8.25"},
                {F::Description, "first"}});
        addPoi({{F::Name, "Caf\u00e9 Z\u00fcrich \u2013 \u6771\u4eac"},
                {F::Latitude, "-33.8675"},
                {F::Longitude, "151.207"},
                {F::Elevation, "410.5"},
                {F::Comment, "see\r\nhere"},
                {F::Description, "line one\r\nline two\r\n\r\nline four"},
                {F::Category, "Food"},
                {F::Symbol, "Restaurant"}});
        addPoi({{F::Name, "Tom's \"Diner\", Bar & Grill"},
                {F::Latitude, "40.7128"},
                {F::Longitude, "-74.006"},
                {F::Description, "a, b; \"c\" <d> 100%"},
                {F::Category, "Food,Fuel"}});
        addPoi({{F::Name, "Bare"}, {F::Latitude, "0.5"}, {F::Longitude, "-0.5"}});
        addPoi({{F::Name, "Office"},
                {F::Latitude, "39.7817"},
                {F::Longitude, "-89.6501"},
                {F::Description, "Open 9\u20135"},
                {F::Address, "1 Main St"},
                {F::City, "Springfield"},
                {F::State, "IL"},
                {F::Country, "USA"},
                {F::PostCode, "62701"},
                {F::Phone, "217 555 0100"},
                {F::Email, "info@example.com"}});
        addPoi({{F::Name, " Trail  end "},
                {F::Latitude, "-12.25"},
                {F::Longitude, "130.5"},
                {F::Elevation, "-12.5"},
                {F::Description, "ends with a break\r\n"},
                {F::Link, "http://x/a b.jpg"},
                {F::Proximity, "100"},
                {F::Speed, "50"},
                {F::Time, "2024-05-06T07:08:09Z"},
                {F::Symbol, "Flag, Blue"}});
        addPoi({{F::Name, "Mail desk"},
                {F::Latitude, "48.125"},
                {F::Longitude, "11.5"},
                {F::Email, "desk@example.org"}});
        addPoi({{F::Name, "A@home"},
                {F::Latitude, "1"},
                {F::Longitude, "2"},
                {F::Comment, "x ]]> y"},
                {F::City, "Zug"},
                {F::Phone2, "+41 41 555 01 02"}});
    }

    // What must not change between two saves: the bytes, but for a GPX
    // file's time of writing; the cells of a workbook, whose container may
    // carry its own time stamps.
    static QByteArray contentOf(const QString& path) {
        const QString ext = QFileInfo(path).suffix();
        if (ext == QLatin1String("xls") || ext == QLatin1String("xlsx")) {
            std::unique_ptr<Sheet_Row_Source> book;
            QString why;
            if (ext == QLatin1String("xls")) {
                auto b = std::make_unique<Xls_Workbook>();
                if (!b->open(path)) why = b->why();
                book = std::move(b);
            } else {
                auto b = std::make_unique<Xlsx_Workbook>();
                if (!b->open(path)) why = b->why();
                book = std::move(b);
            }
            if (!why.isEmpty()) return "unreadable: " + why.toUtf8();
            QByteArray rows;
            Source_Record rec;
            while (book->next(rec)) rows += rec.text.toUtf8() + '\n';
            return rows;
        }
        return test::withoutTimeOfWriting(test::readAll(path));
    }

    static bool anyFieldHolds(const QString& text) {
        for (long i = 1; i <= POI_Count(); ++i)
            for (int k = 0; k < kPoiTextFields; ++k)
                if (POI_Array.field(i, PoiField(k)).contains(text)) return true;
        return false;
    }

    void saveThreeTimes(const struct Format& f, const QString& folder, int firstSame);

    ScriptedUserIo io;
    QString dir;
};

// The formats the program writes and reads back, by the save dialog's entry.
// Not here: GPI files are written for devices only, and 4-Column CSV files
// hold texts built from templates; the program reads neither.
struct Format {
    const char* ext;
    int filterIndex;
    const char* what;
    bool carriesEmail; // with the settings as they come
};
const Format kFormats[] = {
    {"gpx", 1, "GPX", true},
    {"kml", 8, "KML", true},
    {"csv", 2, "M-Column CSV", false},
    {"xls", 3, "M-Column XLS", false},
    {"xlsx", 4, "M-Column XLSX", false},
    {"csv", 6, "Garmin CSV", true},
    {"csv", 9, "Mio CSV", true},
    {"csv", 10, "Navman CSV", false},
    {"csv", 11, "Navigon CSV", false},
    {"csv", 12, "Magellan CSV", false},
    {"ov2", 7, "TomTom OV2", false},
    {"mgln", 13, "Magellan MGLN", false},
};

// Saves the sample list in format f three times with an open of the file
// between each; checks that every save from firstSame on is the save before.
void RoundTripTest::saveThreeTimes(const Format& f, const QString& folder, int firstSame) {
    Reset_Document();
    addSamples();
    QByteArray saved;
    for (int round = 1; round <= 3; ++round) {
        const QString path = folder + QStringLiteral("/%1/%2/list.%3")
                                          .arg(f.filterIndex)
                                          .arg(round)
                                          .arg(QLatin1String(f.ext));
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(Save_To_Path(path, f.filterIndex, 0))
            << round << "\n"
            << io.messages().join(QLatin1Char('\n')).toStdString();
        const QByteArray content = contentOf(path);
        if (round >= firstSame) {
            EXPECT_EQ(content.toStdString(), saved.toStdString()) << "save " << round;
        }
        saved = content;
        QString opened = path;
        ASSERT_EQ(Open_POI_File(opened, 0), Open_Outcome::Read) << round;
        // Saves that agree with each other could still have lost a text on
        // the first one: the email travels whole, in its field or in a text.
        if (round == 1 && f.carriesEmail) {
            EXPECT_TRUE(anyFieldHolds(QStringLiteral("desk@example.org")));
        }
    }
}

} // namespace

// The second and the third save are the first one again, with the settings
// as they come and with imperial units.
TEST_F(RoundTripTest, EveryFormatReadBackIsWrittenAgainAsItWas) {
    for (const bool imperial : {false, true}) {
        for (const Format& f : kFormats) {
            SCOPED_TRACE(std::string(f.what) + (imperial ? ", imperial units" : ""));
            Reset_Settings_To_Defaults();
            if (imperial) Read_Units = Write_Units = QStringLiteral("Imperial/US");
            saveThreeTimes(f, dir + (imperial ? "/imperial" : "/metric"), 2);
        }
    }
}

// With the phone, state and post code taken from the texts they were read
// in, the first read moves them into their fields, and the files change
// once; the third save is then the second again. Left out: the Garmin and Mio
// files, which carry the phone at the end of a text column, where each read
// leaves a blank in the number's place.
TEST_F(RoundTripTest, TextsReadIntoTheirFieldsStayThereFromTheSecondSaveOn) {
    No_Phone_Extract = No_StateZip_Extract = QStringLiteral("0");
    for (const Format& f : kFormats) {
        if (f.filterIndex == 6 || f.filterIndex == 9) continue;
        SCOPED_TRACE(f.what);
        saveThreeTimes(f, dir, 3);
    }
}
