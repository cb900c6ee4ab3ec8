/*
 * Checks how a stored POI record becomes the edit window's box texts and back, and the list
 * operations behind the window's buttons. POI_Info_Fill turns a record into display texts in the
 * chosen units. A test copies those texts, edits the copy, and hands both to POI_Info_Write_Back,
 * which compares them so that only edited boxes replace the stored text. The checks made before a
 * save (incomplete, no number, refused coordinate, the question text) take the same pair of texts.
 * The list tests share the global POI_Array, Current_POI and Modified_Flag, which Reset_Document
 * clears around each test.
 */
#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "editwindow/poi_info_record.h"

#include <functional>

using namespace qvn;

// gtest finds PrintTo by argument-dependent lookup in the namespace of the argument's type, so it
// must sit in Qt's namespace; failures then print QString values as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The time stamp every write-back with a change is expected to put into Time, so a stamped record
// can be told from an untouched one.
const QString kStamp = QStringLiteral("2024-05-06T07:08:09Z");

// A record with values that display rounding and the text filters would
// change on their way through the boxes.
POI_Record fullRecord() {
    POI_Record r;
    // Latitude and longitude carry seven decimals and Fill shows them as stored, unlike elevation
    // and radius, which are shown with one decimal.
    r.Latitude = "47.6062100";
    r.Longitude = "-122.3320700";
    r.Elevation = "12.34";
    r.Time = "2001-02-03T04:05:06Z";
    // The entities are decoded for the box and %20 becomes a space, so together with the spaces
    // around it the shown name holds three spaces in a row.
    r.Name = "Joe&apos;s &amp; Sons %20 &quot;best&quot;";
    // The escaped br tag is shown as a CRLF line break in the multi-line box.
    r.Comment = "line one&lt;br&gt;line two";
    r.Description = "a &lt;b&gt;bold&lt;/b&gt; one";
    // Links are split at each pipe, and the empty piece between the two pipes stays an empty
    // entry, so the box list holds four entries with %20 and the entity decoded.
    r.Link = "C:/My%20Pics/a%20b.jpg|http://example.com/x?a=1&amp;b=2||/snd/ring.wav";
    r.Address = "1 Main St&lt;br&gt;Suite 5";
    r.City = "Seattle";
    r.State = "WA";
    r.Country = "USA";
    r.PostCode = "98101";
    r.Phone = "+1 206 555 0100";
    r.Phone2 = "(206) 555-0101";
    r.Fax = "206.555.0102";
    r.Email = "joe@example.com";
    r.Proximity = "30.05";
    r.Speed = "57";
    // Bearings and Circles are indexed from 1, and Fill reads only entries 1 to the count. Each
    // bearing is angle, tolerance and a flag: "1" ticks the both-ways box, an empty flag leaves it
    // unticked.
    r.Bearing_Count = 2;
    r.Bearings[1] = {"90", "15", "1"};
    r.Bearings[2] = {"270", "5", ""};
    r.Bearings[3] = {"stale", "kept", "1"}; // above the count: kept as it is
    r.Circle_Count = 2;
    r.Circles[1] = {"47.6", "-122.3", "12.34"};
    r.Circles[2] = {"47.7", "-122.4", "1000"};
    r.Symbol = "Campground";
    r.Display = "SymbolAndName";
    // Food appears twice and "Brand New" is not among kKnown, which covers both the dropping of
    // duplicates and the appending of unknown categories.
    r.Category = "Food,Lodging,Food,Brand New";
    r.Source_File = "/data/in.gpx";
    // Distance has no box: a save with a change resets it to -1, and a save without one keeps
    // 12.5.
    r.Distance = 12.5;
    r.Mark_Flag = 3;
    return r;
}

// The categories the filled list starts with, in this order, before any name taken only from the
// record.
const QStringList kKnown = {"Food", "Fuel", "Lodging"};

} // namespace

TEST(POIInfoFill, ShowsEveryFieldInTheDisplayUnits) {
    const POI_Record r = fullRecord();
    struct Case {
        int units;
        const char *elev, *prox, *speed, *radius;
    };
    // Units 0 is metric and 1 imperial. Elevation 12.34 m shows as 12.3, or as 40.5 ft (12.34 ×
    // 3.2808 ≈ 40.49). Proximity 30.05 m shows as 30.1 or 98.6 ft, and speed 57 as 57 or 35 (57 /
    // 1.609 ≈ 35.4). A circle radius is converted like the elevation.
    for (const Case& c :
         {Case{0, "12.3", "30.1", "57", "12.3"}, Case{1, "40.5", "98.6", "35", "40.5"}}) {
        const POI_Info_Texts t = POI_Info_Fill(r, c.units, kKnown);
        EXPECT_EQ(t.Elev, c.elev) << c.units;
        EXPECT_EQ(t.Proximity, c.prox) << c.units;
        EXPECT_EQ(t.Speed, c.speed) << c.units;
        ASSERT_EQ(t.Circles.size(), 2);
        EXPECT_EQ(t.Circles[0].Radius, c.radius) << c.units;
        // Only the radius depends on the units; circle positions pass through as stored.
        EXPECT_EQ(t.Circles[0].Longitude, "-122.3");
        EXPECT_EQ(t.Circles[0].Latitude, "47.6");
    }
    const POI_Info_Texts t = POI_Info_Fill(r, 0, kKnown);
    EXPECT_EQ(t.Lat, "47.6062100");
    EXPECT_EQ(t.Lon, "-122.3320700");
    EXPECT_EQ(t.Time, "2001-02-03T04:05:06Z");
    EXPECT_EQ(t.Name1, "Joe's & Sons   \"best\"");
    EXPECT_EQ(t.Comment, "line one\r\nline two");
    EXPECT_EQ(t.Desc, "a <b>bold</b> one");
    EXPECT_EQ(t.Address, "1 Main St\r\nSuite 5");
    EXPECT_EQ(t.Zipcode, "98101");
    EXPECT_EQ(t.Email, "joe@example.com");
    EXPECT_EQ(t.Links, QStringList({"C:/My Pics/a b.jpg", "http://example.com/x?a=1&b=2", "",
                                    "/snd/ring.wav"}));
    ASSERT_EQ(t.Bearings.size(), 2);
    EXPECT_EQ(t.Bearings[0], (Bearing_Row{true, "90", "15"}));
    EXPECT_EQ(t.Bearings[1], (Bearing_Row{false, "270", "5"}));
    EXPECT_EQ(t.Symbol, "Campground");
    EXPECT_EQ(t.Display, "SymbolAndName");
    // A known category named twice is ticked once; an unknown one is appended once.
    EXPECT_EQ(t.Categories, QStringList({"Food", "Fuel", "Lodging", "Brand New"}));
    // Ticked follows the record's order with the duplicate dropped, while Categories keeps the
    // known order and appends the unknown name.
    EXPECT_EQ(t.Ticked, QStringList({"Food", "Lodging", "Brand New"}));
}

TEST(POIInfoFill, EmptyAndUnknownValuesShowEmpty) {
    // A default record has every text empty, and an empty number must show empty in either unit
    // system rather than as 0.
    POI_Record r;
    r.Display = "SymbolAndSomething";
    const POI_Info_Texts t = POI_Info_Fill(r, 1, kKnown);
    EXPECT_EQ(t.Elev, "");
    EXPECT_EQ(t.Proximity, "");
    EXPECT_EQ(t.Speed, "");
    EXPECT_TRUE(t.Links.isEmpty());
    EXPECT_EQ(t.Display, ""); // not one of the three names: the empty entry
    // With no categories in the record, the list is just the known names and none is ticked.
    EXPECT_EQ(t.Categories, kKnown);
    EXPECT_TRUE(t.Ticked.isEmpty());
}

// Showing a POI and saving it without an edit must give the very same record,
// with no new time stamp and nothing to write, in either unit system.
TEST(POIInfoSave, RoundTripWithoutEditsKeepsTheRecordExactly) {
    // Each of these values would be changed by Fill on display. They survive only because
    // write-back keeps the stored text of every box whose text still equals its filled text.
    POI_Record odd;
    odd.Elevation = "abc"; // what a file brought along stays as it is
    odd.Speed = "12,5";
    odd.Name = "%20plain";
    odd.Category = "A,A";
    odd.Display = "foo";
    odd.Link = "a||b";
    for (const POI_Record& r : {fullRecord(), POI_Record{}, odd})
        for (int units : {0, 1}) {
            const POI_Info_Texts t = POI_Info_Fill(r, units, kKnown);
            // Passing the same texts as current and filled means no box was edited; false says the
            // POI already exists.
            const POI_Info_Save s = POI_Info_Write_Back(t, t, r, units, kStamp, false);
            EXPECT_FALSE(s.changed) << units;
            EXPECT_TRUE(s.record == r) << "units " << units << " name " << r.Name.toStdString();
            EXPECT_EQ(s.record.Time, r.Time);
            EXPECT_EQ(s.record.Distance, r.Distance);
        }
}

// Every box, edited, reaches its field in the stored form.
TEST(POIInfoSave, EditedBoxesReachTheirFieldsInStoredForm) {
    struct Case {
        const char* what;
        int units;
        std::function<void(POI_Info_Texts&)> edit;
        std::function<QString(const POI_Record&)> field;
        QString expected;
    };
    using T = POI_Info_Texts;
    using R = POI_Record;
    // Each case edits one box on a copy of the filled texts and names the record field that must
    // receive it. Traced: 328.1 ft / 3.2808 ≈ 100.0 m is stored as "100"; 98.4 ft ≈ 29.99 m is
    // stored as "30"; 62 mph × 1.609 ≈ 99.8 is stored as "100". Elevation keeps one decimal, so
    // 12.34 is stored as "12.3".
    const std::vector<Case> cases = {
        {"Lat", 0, [](T& t) { t.Lat = " 45.5 "; }, [](const R& r) { return r.Latitude; }, "45.5"},
        {"Lon", 0, [](T& t) { t.Lon = "-73.25"; }, [](const R& r) { return r.Longitude; },
         "-73.25"},
        {"Lat decimal comma", 0, [](T& t) { t.Lat = " 45,5 "; },
         [](const R& r) { return r.Latitude; }, "45.5"},
        {"Lon decimal comma", 0, [](T& t) { t.Lon = "-73,25"; },
         [](const R& r) { return r.Longitude; }, "-73.25"},
        {"Lat not a number", 0, [](T& t) { t.Lat = "45,5,1"; },
         [](const R& r) { return r.Latitude; }, ""},
        {"Elev decimal comma", 0, [](T& t) { t.Elev = "12,34"; },
         [](const R& r) { return r.Elevation; }, "12.3"},
        {"Proximity decimal comma in feet", 1, [](T& t) { t.Proximity = "98,4"; },
         [](const R& r) { return r.Proximity; }, "30"},
        {"Speed decimal comma", 0, [](T& t) { t.Speed = "50,5"; },
         [](const R& r) { return r.Speed; }, "50"},
        {"Elev metric", 0, [](T& t) { t.Elev = "12.34"; }, [](const R& r) { return r.Elevation; },
         "12.3"},
        {"Elev feet", 1, [](T& t) { t.Elev = "328.1"; }, [](const R& r) { return r.Elevation; },
         "100"},
        {"Elev not a number", 0, [](T& t) { t.Elev = "high"; },
         [](const R& r) { return r.Elevation; }, ""},
        {"Elev emptied", 1, [](T& t) { t.Elev = ""; }, [](const R& r) { return r.Elevation; }, ""},
        {"Proximity feet", 1, [](T& t) { t.Proximity = "98.4"; },
         [](const R& r) { return r.Proximity; }, "30"},
        {"Proximity text", 0, [](T& t) { t.Proximity = "near"; },
         [](const R& r) { return r.Proximity; }, ""},
        {"Speed metric halves to even", 0, [](T& t) { t.Speed = "50.5"; },
         [](const R& r) { return r.Speed; }, "50"},
        {"Speed mph", 1, [](T& t) { t.Speed = "62"; }, [](const R& r) { return r.Speed; }, "100"},
        {"Speed text", 1, [](T& t) { t.Speed = "fast"; }, [](const R& r) { return r.Speed; }, ""},
        {"Name", 0, [](T& t) { t.Name1 = "A < B & C's"; }, [](const R& r) { return r.Name; },
         "A &lt; B &amp; C&apos;s"},
        {"Comment two lines", 0, [](T& t) { t.Comment = "one\r\ntwo"; },
         [](const R& r) { return r.Comment; }, "one&lt;br&gt;two"},
        {"Desc", 0, [](T& t) { t.Desc = "x>y"; }, [](const R& r) { return r.Description; },
         "x&gt;y"},
        {"Address", 0, [](T& t) { t.Address = "a\nb"; }, [](const R& r) { return r.Address; },
         "a&lt;br&gt;b"},
        {"City", 0, [](T& t) { t.City = "Ma&Pa"; }, [](const R& r) { return r.City; }, "Ma&amp;Pa"},
        {"State", 0, [](T& t) { t.State = "OR"; }, [](const R& r) { return r.State; }, "OR"},
        {"Zipcode", 0, [](T& t) { t.Zipcode = "97201"; }, [](const R& r) { return r.PostCode; },
         "97201"},
        {"Country", 0, [](T& t) { t.Country = "Canada"; }, [](const R& r) { return r.Country; },
         "Canada"},
        {"Phone", 0, [](T& t) { t.Phone = "1"; }, [](const R& r) { return r.Phone; }, "1"},
        {"Phone2", 0, [](T& t) { t.Phone2 = "2"; }, [](const R& r) { return r.Phone2; }, "2"},
        {"Fax", 0, [](T& t) { t.Fax = "3"; }, [](const R& r) { return r.Fax; }, "3"},
        {"Email", 0, [](T& t) { t.Email = "a@b.c"; }, [](const R& r) { return r.Email; }, "a@b.c"},
        {"Links", 0,
         [](T& t) {
             // Backslashes become slashes, space, apostrophe and parentheses are percent-encoded,
             // and the entries are joined with pipes.
             t.Links = {"C:\\My Pics\\a b.jpg", "/x/it's (1).mp3"};
         },
         [](const R& r) { return r.Link; }, "C:/My%20Pics/a%20b.jpg|/x/it%27s%20%281%29.mp3"},
        {"Links emptied", 0, [](T& t) { t.Links.clear(); }, [](const R& r) { return r.Link; }, ""},
        {"Symbol", 0, [](T& t) { t.Symbol = "Bank"; }, [](const R& r) { return r.Symbol; }, "Bank"},
        {"Display", 0, [](T& t) { t.Display = ""; }, [](const R& r) { return r.Display; }, ""},
        {"Ticks", 0,
         [](T& t) {
             // Category is stored as the ticked names joined with commas, in the order of Ticked.
             t.Ticked = {"Fuel", "Brand New"};
         },
         [](const R& r) { return r.Category; }, "Fuel,Brand New"},
        {"No ticks", 0, [](T& t) { t.Ticked.clear(); }, [](const R& r) { return r.Category; }, ""},
    };
    const POI_Record old = fullRecord();
    for (const Case& c : cases) {
        // Filled anew for each case in that case's units, so the unedited boxes match what
        // write-back compares against.
        const POI_Info_Texts filled = POI_Info_Fill(old, c.units, kKnown);
        POI_Info_Texts now = filled;
        c.edit(now);
        const POI_Info_Save s = POI_Info_Write_Back(now, filled, old, c.units, kStamp, false);
        EXPECT_EQ(c.field(s.record), c.expected) << c.what;
        EXPECT_TRUE(s.changed) << c.what;
        // Any edit stamps Time with kStamp and resets Distance to -1.
        EXPECT_EQ(s.record.Time, kStamp) << c.what;
        EXPECT_EQ(s.record.Distance, -1) << c.what;
        // Nothing else moved: the other fields keep the stored text.
        POI_Record rest = s.record;
        // Time is put back because its stamp is an expected change, not the edited field.
        rest.Time = old.Time;
        int differing = 0;
        // Walks every text field by index: at most one may differ from the old record, and only to
        // the expected value.
        for (int f = 0; f < kPoiTextFields; ++f) {
            const auto pf = PoiField(f);
            if (rest.field(pf) == old.field(pf)) continue;
            ++differing;
            EXPECT_EQ(rest.field(pf), c.expected) << c.what << ": field " << f << " changed";
        }
        EXPECT_LE(differing, 1) << c.what;
        // The circle and bearing lists and the mark flag lie outside the text fields, so they are
        // compared on their own.
        EXPECT_EQ(rest.Circles, old.Circles) << c.what;
        EXPECT_EQ(rest.Bearings, old.Bearings) << c.what;
        EXPECT_EQ(rest.Mark_Flag, old.Mark_Flag);
    }
}

TEST(POIInfoSave, CirclesAndBearingsAreWrittenWithinTheRecordLimits) {
    const POI_Record old = fullRecord();
    const POI_Info_Texts filled = POI_Info_Fill(old, 1, kKnown);
    POI_Info_Texts now = filled;
    now.Circles.clear();
    // 25 rows in feet against a limit of 20: only the first 20 are written, each 98.4 ft radius
    // becoming 29.99 m, stored as "30".
    for (int k = 0; k < 25; ++k) now.Circles.append({"1", "2", "98.4"});
    // List index 1 is record entry 2, since the record counts from 1; its radius, which is no
    // number, is stored empty.
    now.Circles[1].Radius = "wide";
    // The two filled bearings plus seven new ones make nine rows, of which five are written. Entry
    // 3 is therefore the row for k = 0, ticked and written as "1", and entry 4 is the unticked k =
    // 1, written as "0".
    for (int k = 0; k < 7; ++k) now.Bearings.append({k % 2 == 0, QString::number(k), "10"});
    const POI_Info_Save s = POI_Info_Write_Back(now, filled, old, 1, kStamp, false);
    EXPECT_EQ(s.record.Circle_Count, 20);
    EXPECT_EQ(s.record.Circles[1].Radius(), "30"); // feet to metres
    EXPECT_EQ(s.record.Circles[2].Radius(), "");   // not a number
    EXPECT_EQ(s.record.Bearing_Count, 5);
    EXPECT_EQ(s.record.Bearings[3].BiDir(), "1"); // the first added row
    EXPECT_EQ(s.record.Bearings[3].Angle(), "0");
    EXPECT_EQ(s.record.Bearings[4].BiDir(), "0");

    // Fewer rows: the count drops, the entries above it keep what they held.
    now = filled;
    // One bearing row fewer: Bearing_Count becomes 1, while entry 2 still holds its old values.
    now.Bearings.removeLast();
    const POI_Info_Save fewer = POI_Info_Write_Back(now, filled, old, 1, kStamp, false);
    EXPECT_EQ(fewer.record.Bearing_Count, 1);
    EXPECT_EQ(fewer.record.Bearings[2], old.Bearings[2]);
    EXPECT_EQ(fewer.record.Circles, old.Circles); // untouched list: exactly as stored
}

TEST(POIInfoSave, CategoriesKeepTheirValueWhenTheListIsEmpty) {
    POI_Record old;
    old.Category = "Mine,Yours";
    // An empty known list, so the category list holds only the record's two names.
    const POI_Info_Texts filled = POI_Info_Fill(old, 0, {});
    POI_Info_Texts now = filled;
    // Both the list and the ticks are cleared; write-back must not turn that into an empty
    // Category.
    now.Categories.clear();
    now.Ticked.clear();
    EXPECT_EQ(POI_Info_Write_Back(now, filled, old, 0, kStamp, false).record.Category,
              "Mine,Yours");
}

TEST(POIInfoSave, ANewPoiIsAlwaysWrittenAndStamped) {
    const POI_Record empty;
    const POI_Info_Texts t = POI_Info_Fill(empty, 0, kKnown);
    // The true flag marks a new POI, which is written and stamped even though no box was edited.
    const POI_Info_Save s = POI_Info_Write_Back(t, t, empty, 0, kStamp, true);
    EXPECT_TRUE(s.changed);
    EXPECT_EQ(s.record.Time, kStamp);
    EXPECT_EQ(s.record.Distance, -1);
}

TEST(POIInfoSave, IncompleteMeansNoNameOrNoUsablePosition) {
    struct Case {
        const char *name, *lat, *lon;
        bool incomplete;
    };
    // A position counts when, trimmed, it holds an optional sign, digits and at most one decimal
    // point or comma, with a leading dot allowed. "1e3", "1.2.3", "1,5,0", a trailing comma or a
    // lone "-" make the POI incomplete, as do an empty name or an empty box.
    const Case cases[] = {
        {"A", "1.5", "-2", false}, {"", "1.5", "-2", true},    {"A", "", "-2", true},
        {"A", "1.5", "", true},    {"A", "abc", "-2", true},   {"A", "1,5", "2", false},
        {"A", "1,5,0", "2", true}, {"A", "1,5", "2.0,", true}, {"A", " 1.5 ", "+2", false},
        {"A", ".5", "-.5", false}, {"A", "-", "2", true},      {"A", "1.2.3", "2", true},
        {"A", "1e3", "2", true},
    };
    for (const Case& c : cases) {
        POI_Info_Texts t;
        t.Name1 = c.name;
        t.Lat = c.lat;
        t.Lon = c.lon;
        EXPECT_EQ(POI_Info_Incomplete(t), c.incomplete) << c.name << "|" << c.lat << "|" << c.lon;
    }
}

// A number box edited to a text that is no number is named before the save,
// so it is never emptied without a word; a decimal comma is a number.
TEST(POIInfoSave, BoxesHoldingNoNumberAreNamedBeforeTheSave) {
    POI_Record old;
    old.Name = "A";
    old.Latitude = "1";
    old.Longitude = "2";
    old.Elevation = "high"; // from a file: kept as it is while the box is not edited
    // No known categories are needed here; only the number and position boxes matter.
    const POI_Info_Texts filled = POI_Info_Fill(old, 0, {});
    // The closing line of the question when only number boxes are at fault.
    const QString choice = "Click OK to continue or Cancel to continue editing this POI.";
    const struct {
        std::function<void(POI_Info_Texts&)> edit;
        QStringList named;
        QString question;
    } cases[] = {
        {[](POI_Info_Texts&) {}, {}, ""},
        {[](POI_Info_Texts& t) { t.Elev = "47,5"; }, {}, ""},
        {[](POI_Info_Texts& t) { t.Speed = ""; }, {}, ""},
        {[](POI_Info_Texts& t) { t.Speed = "fast"; },
         {"Speed"},
         "Warning: Speed holds no number and would be saved empty.\r\n\r\n" + choice},
        {[](POI_Info_Texts& t) {
             // With two boxes at fault, both are named in field order and the verb changes from
             // "holds" to "hold".
             t.Elev = "12 m";
             t.Proximity = "1,2,3";
         },
         {"Elevation", "Proximity"},
         "Warning: Elevation, Proximity hold no number and would be saved empty.\r\n\r\n" + choice},
        {[](POI_Info_Texts& t) { t.Lat = "N 47"; },
         {"Lat"},
         "Warning: Lat holds no number and would be saved empty.\r\n\r\n" + Incomplete_Prompt},
        {[](POI_Info_Texts& t) { t.Name1.clear(); }, {}, Incomplete_Prompt},
    };
    // An emptied Speed is not named. A Lat holding no number also makes the POI incomplete, so its
    // question ends with Incomplete_Prompt instead of the OK/Cancel line.
    for (const auto& c : cases) {
        POI_Info_Texts now = filled;
        c.edit(now);
        EXPECT_EQ(POI_Info_Not_Numbers(now, filled), c.named);
        EXPECT_EQ(POI_Info_Save_Question(now, filled), c.question);
    }
}

// Lat and Long refuse a typed text that is no number in range; a box as it
// was filled (a file's value) is not the user's typing and is let through.
TEST(POIInfoSave, TypedPositionsThatCannotBeAreRefused) {
    // Latitude 95 is out of range but passes while unedited. "95.0" is a different text, so it
    // counts as typed and is refused.
    POI_Record old;
    old.Name = "A";
    old.Latitude = "95"; // from a file
    old.Longitude = "2";
    const POI_Info_Texts filled = POI_Info_Fill(old, 0, {});
    const auto lat = Coordinate_Kind::Latitude;
    const auto lon = Coordinate_Kind::Longitude;
    const struct {
        const char* lat;
        const char* lon;
        std::optional<Coordinate_Kind> refused;
    } cases[] = {
        {"95", "2", std::nullopt}, // neither box edited
        {"abc", "2", lat},
        {"95.0", "2", lat},
        {"-90.0001", "2", lat},
        {"1e1", "2", lat},
        {"45.5", "180.5", lon},
        {"45.5", "-181", lon},
        {"45.5", "east", lon},
        {"abc", "east", lat},
        {"", "2", std::nullopt},
        {"45.5", "", std::nullopt},
        {" 45,5 ", "-180", std::nullopt},
        {"90", "180", std::nullopt},
        {"-90", "-180.000", std::nullopt},
        {"+.5", "95", std::nullopt},
    };
    // Latitude is checked first, so with both boxes bad the answer is Latitude. Empty boxes are
    // not refused here, since they make the POI incomplete instead. The limits ±90 and ±180 are
    // inclusive, and a decimal comma or a leading sign and dot are accepted.
    for (const auto& c : cases) {
        POI_Info_Texts now = filled;
        now.Lat = c.lat;
        now.Lon = c.lon;
        EXPECT_EQ(POI_Info_Refused_Coordinate(now, filled), c.refused) << c.lat << "|" << c.lon;
    }
}

TEST(POIInfoSave, AtSignsAreTakenOutOneAtATime) {
    // Only the first @ goes per call, and a text without one comes back unchanged.
    EXPECT_EQ(Remove_First_At("a@b@c"), "ab@c");
    EXPECT_EQ(Remove_First_At(Remove_First_At("a@b@c")), "abc");
    EXPECT_EQ(Remove_First_At("@"), "");
    EXPECT_EQ(Remove_First_At("plain"), "plain");
}

class POIInfoListTest : public ::testing::Test {
protected:
    // Reset_Document runs before and after each test because the POI list, Current_POI and
    // Modified_Flag are globals that would otherwise carry over between tests.
    void SetUp() override { Reset_Document(); }
    void TearDown() override { Reset_Document(); }
    static void fill(long n) {
        // POIs are numbered from 1 and named after their number, so a name shows where a POI ended
        // up after a delete.
        for (long i = 1; i <= n; ++i) {
            POI_Record r;
            r.Name = QString::number(i);
            POI_Array.append(r);
        }
    }
    static QString name(long i) { return POI_Array.field(i, PoiField::Name); }
};

TEST_F(POIInfoListTest, StoreWritesInPlaceOrAppendsANewPoi) {
    fill(8);
    POI_Record r;
    r.Name = "edited";
    // A Current_POI within 1 to the count stores in place, and count + 1 appends a new POI.
    Current_POI = 3;
    ASSERT_TRUE(POI_Info_Store(r));
    EXPECT_EQ(name(3), "edited");
    EXPECT_EQ(POI_Count(), 8);
    EXPECT_EQ(Modified_Flag, 1);

    Modified_Flag = 0;
    Current_POI = 9;
    r.Name = "new";
    ASSERT_TRUE(POI_Info_Store(r));
    EXPECT_EQ(POI_Count(), 9);
    EXPECT_EQ(name(9), "new");
    EXPECT_EQ(Modified_Flag, 1);

    // 11 lies beyond count + 1 (10) and 0 below the first POI; both are refused and the list stays
    // as it was.
    Current_POI = 11; // beyond the new slot
    EXPECT_FALSE(POI_Info_Store(r));
    Current_POI = 0;
    EXPECT_FALSE(POI_Info_Store(r));
    EXPECT_EQ(POI_Count(), 9);
}

TEST_F(POIInfoListTest, DeleteCases) {
    struct Case {
        const char* what;
        long count, current;
        long countAfter, currentAfter;
        int modifiedAfter;
    };
    // For a current POI at count + 1, one never stored, nothing is removed and Modified_Flag stays
    // 0, but Current_POI still steps back to the last stored POI. Deleting the last of nine also
    // moves Current_POI to 8, and deleting the only one leaves 0.
    const Case cases[] = {
        {"middle", 9, 4, 8, 4, 1},
        {"last of nine", 9, 9, 8, 8, 1},
        {"the only one", 1, 1, 0, 0, 1},
        {"new POI, never saved", 8, 9, 8, 8, 0},
        {"new POI in an empty list", 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Reset_Document();
        fill(c.count);
        Modified_Flag = 0;
        Current_POI = c.current;
        POI_Info_Delete();
        EXPECT_EQ(POI_Count(), c.countAfter) << c.what;
        EXPECT_EQ(Current_POI, c.currentAfter) << c.what;
        EXPECT_EQ(Modified_Flag, c.modifiedAfter) << c.what;
    }
    Reset_Document();
    fill(9);
    Current_POI = 4;
    POI_Info_Delete();
    // Deleting POI 4 of 9 shifts the later POIs down by one, so the former 5 is now at 4 and the
    // former 9 at 8.
    EXPECT_EQ(name(4), "5"); // the POIs above moved down
    EXPECT_EQ(name(8), "9");
}

TEST_F(POIInfoListTest, AFullListTakesNoNewPoi) {
    // At kMaxPois the slot after the last is refused without touching Modified_Flag.
    fill(kMaxPois);
    Current_POI = kMaxPois + 1;
    POI_Record r;
    r.Name = "one too many";
    EXPECT_FALSE(POI_Info_Store(r));
    EXPECT_EQ(POI_Count(), kMaxPois);
    EXPECT_EQ(Modified_Flag, 0);
    // The last POI can still be edited and deleted.
    Current_POI = kMaxPois;
    EXPECT_TRUE(POI_Info_Store(r));
    EXPECT_EQ(name(kMaxPois), "one too many");
    POI_Info_Delete();
    EXPECT_EQ(POI_Count(), kMaxPois - 1);
    EXPECT_EQ(Current_POI, kMaxPois - 1);
}
