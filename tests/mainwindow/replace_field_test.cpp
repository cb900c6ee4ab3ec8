/*
 * These tests check how one field is replaced in every POI of the list. The list of entries the
 * user picks from is checked in its order. A typed value must reach every POI in the same stored
 * form Replace_Field_Stored_Value reports, including unit conversion, escaping, link encoding and
 * number clean-up. Modified_Flag may rise only when a value actually changes. A refused entry, a
 * rejected "@" or a bad coordinate must show exactly one message and leave every POI as it was.
 */
#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "editwindow/poi_info_record.h"
#include "list_fixture.h"
#include "mainwindow/replace_field.h"
#include "services/user_io.h"

using namespace qvn;

namespace {

// On top of the ListTest setup there are three POIs, P1 to P3, each with elevation "5" and symbol
// "Flag". The refusal checks compare against those values.
class ReplaceFieldTest : public test::ListTest<> {
protected:
    void SetUp() override {
        ListTest::SetUp();
        for (int k = 1; k <= 3; ++k) {
            POI_Record r;
            r.Name = QStringLiteral("P%1").arg(k);
            r.Elevation = "5";
            r.Symbol = "Flag";
            POI_Array.append(r);
        }
    }
};

TEST(ReplaceFieldEntries, TheListInItsOrder) {
    // The first entry is the empty one; replacing with it is refused as No_Field.
    EXPECT_EQ(Replace_Field_Entries(),
              QStringList({"",        "Longitude",   "Latitude", "Elevation", "POI Name",
                           "Comment", "Description", "Address",  "City",      "State",
                           "Country", "Post Code",   "Phone",    "Phone2",    "Fax",
                           "Email",   "Symbol",      "Display",  "Category",  "Proximity",
                           "Speed",   "Link",        "Time"}));
}

TEST_F(ReplaceFieldTest, EveryPOIGetsTheValueInItsStoredForm) {
    struct Case {
        const char* entry;
        const char* value;
        int units;
        PoiField field;
        const char* stored;
    };
    // With units 1 the typed number is converted before it is stored: elevation 100 becomes "30.5"
    // and speed 60 becomes "97". With units 0, elevation 12.34 is cut to one decimal, "12.3". A
    // proximity loses its leading zero, and one that is no number becomes "0". Text fields are
    // XML-escaped, and a line break in a comment becomes an escaped <br>. A link gets forward
    // slashes, with space and plus percent-encoded. A symbol is stored exactly as typed.
    const Case cases[] = {
        {"Elevation", "100", 1, PoiField::Elevation, "30.5"},
        {"Elevation", "12.34", 0, PoiField::Elevation, "12.3"},
        {"Proximity", "0.2", 0, PoiField::Proximity, ".2"},
        {"Proximity", "abc", 0, PoiField::Proximity, "0"},
        {"Speed", "60", 1, PoiField::Speed, "97"},
        {"Speed", "", 1, PoiField::Speed, ""},
        {"POI Name", "", 0, PoiField::Name, ""},
        {"POI Name", "1 < 2 & 'x'", 0, PoiField::Name, "1 &lt; 2 &amp; &apos;x&apos;"},
        {"Comment", "one\r\ntwo", 0, PoiField::Comment, "one&lt;br&gt;two"},
        {"Post Code", "A&B", 0, PoiField::PostCode, "A&amp;B"},
        {"Email", "a<b>@c", 0, PoiField::Email, "a&lt;b&gt;@c"},
        {"Link", "C:\\My Maps\\a+b.jpg", 0, PoiField::Link, "C:/My%20Maps/a%2Bb.jpg"},
        {"Link", "C:/My%20Maps/a&b.jpg|x y", 0, PoiField::Link, "C:/My%20Maps/a&amp;b.jpg|x%20y"},
        {"Symbol", "Car & <Boat>", 0, PoiField::Symbol, "Car & <Boat>"},
        {"Latitude", " 12.5", 0, PoiField::Latitude, "12.5"},
        {"Time", "2024-01-01T00:00:00Z", 0, PoiField::Time, "2024-01-01T00:00:00Z"},
        {"Category", "a,b", 0, PoiField::Category, "a,b"},
    };
    for (const Case& c : cases) {
        Modified_Flag = 0;
        EXPECT_EQ(Replace_Field_All(c.entry, QString::fromUtf8(c.value), c.units),
                  Replace_Outcome::Done);
        for (long i = 1; i <= 3; ++i)
            EXPECT_EQ(POI_Array.field(i, c.field), QString::fromUtf8(c.stored))
                << c.entry << " " << c.value;
        // The stored form is also asked for without touching the list, and it must match what
        // every POI got.
        EXPECT_EQ(Replace_Field_Stored_Value(c.entry, QString::fromUtf8(c.value), c.units),
                  QString::fromUtf8(c.stored));
    }
    // None of these values is refused, so no message is shown.
    EXPECT_TRUE(io.shown.isEmpty());
}

TEST_F(ReplaceFieldTest, ModifiedOnlyWhenSomethingChanged) {
    Modified_Flag = 0;
    // Every POI already has "Flag", so the replace changes nothing and the flag stays 0.
    EXPECT_EQ(Replace_Field_All("Symbol", "Flag", 0), Replace_Outcome::Done);
    EXPECT_EQ(Modified_Flag, 0);
    EXPECT_EQ(Replace_Field_All("Symbol", "Pin", 0), Replace_Outcome::Done);
    EXPECT_EQ(Modified_Flag, 1);

    // An empty list still returns Done, but with nothing changed the flag stays 0.
    POI_Array.clear();
    Modified_Flag = 0;
    EXPECT_EQ(Replace_Field_All("City", "x", 0), Replace_Outcome::Done);
    EXPECT_EQ(Modified_Flag, 0);
}

TEST_F(ReplaceFieldTest, RefusalsChangeNothing) {
    struct Case {
        const char* entry;
        const char* value;
        Replace_Outcome outcome;
        QString title;
        QString message;
    };
    // The empty entry is refused with an empty title. An "@" in a POI name is refused under the
    // "@" rule's title and message.
    const Case cases[] = {
        {"", "x", Replace_Outcome::No_Field, "", Replace_No_Field_Message},
        {"POI Name", "Camera @50", Replace_Outcome::Refused, At_Rule_Title, At_Rule_Message},
    };
    for (const Case& c : cases) {
        io.shown.clear();
        EXPECT_EQ(Replace_Field_All(c.entry, c.value, 0), c.outcome);
        ASSERT_EQ(io.shown.size(), 1);
        EXPECT_EQ(io.shown[0].text, c.message);
        EXPECT_EQ(io.shown[0].title, c.title);
        // After either refusal, P2 keeps its name and the document stays unmodified.
        EXPECT_EQ(POI_Array.field(2, PoiField::Name), "P2");
        EXPECT_EQ(Modified_Flag, 0);
    }
    // An "@" is fine in the other fields.
    EXPECT_EQ(Replace_Field_All("Comment", "@home", 0), Replace_Outcome::Done);
    EXPECT_EQ(POI_Array.field(3, PoiField::Comment), "@home");
}

// A typed latitude or longitude is refused, with the one message every typed
// coordinate gets, unless it is empty or a number in range; an allowed one is
// stored as the edit window stores it.
TEST_F(ReplaceFieldTest, PositionsThatCannotBeAreRefused) {
    // A null stored value means the entry must be refused. Otherwise it is the text every POI must
    // end up with: a decimal comma becomes a dot, surrounding spaces are trimmed, "+12" and
    // "-90.0000" stay as typed, and a blank becomes empty.
    const struct {
        const char* entry;
        const char* value;
        const char* stored; // null: refused
    } cases[] = {
        {"Latitude", "abc", nullptr},
        {"Latitude", "95", nullptr},
        {"Latitude", "-90.0001", nullptr},
        {"Latitude", "90.5", nullptr},
        {"Latitude", "1e1", nullptr},
        {"Latitude", "12.5.1", nullptr},
        {"Latitude", "N 45", nullptr},
        {"Longitude", "180.5", nullptr},
        {"Longitude", "-181", nullptr},
        {"Longitude", "east", nullptr},
        {"Latitude", "", ""},
        {"Longitude", " ", ""},
        {"Latitude", "45.5", "45.5"},
        {"Latitude", "90", "90"},
        {"Latitude", "-90", "-90"},
        {"Latitude", "-90.0000", "-90.0000"},
        {"Latitude", "+12", "+12"},
        {"Latitude", "47,5", "47.5"},
        {"Longitude", "-180", "-180"},
        {"Longitude", "180", "180"},
        {"Longitude", " -122,25 ", "-122.25"},
        {"Longitude", "95", "95"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " [" + c.value + "]");
        const PoiField field = QLatin1String(c.entry) == QLatin1String("Latitude")
                                   ? PoiField::Latitude
                                   : PoiField::Longitude;
        const Coordinate_Kind kind =
            field == PoiField::Latitude ? Coordinate_Kind::Latitude : Coordinate_Kind::Longitude;
        // Both coordinates are set back before each case, so a value stored by one case cannot
        // make the next one look unchanged.
        for (long i = 1; i <= 3; ++i) {
            POI_Array.setField(i, PoiField::Latitude, "47.2");
            POI_Array.setField(i, PoiField::Longitude, "-122.2");
        }
        Modified_Flag = 0;
        io.shown.clear();
        const QString value = QString::fromUtf8(c.value);
        const Replace_Outcome outcome = Replace_Field_All(c.entry, value, 0);
        if (!c.stored) {
            EXPECT_EQ(outcome, Replace_Outcome::Refused);
            ASSERT_EQ(io.shown.size(), 1);
            EXPECT_EQ(io.shown[0].text, Typed_Coordinate_Refusal(value, kind));
            EXPECT_EQ(io.shown[0].title, Coordinate_Refusal_Title);
            // A refused value must leave the field as it was before the case, 47.2 for latitude or
            // -122.2 for longitude.
            EXPECT_EQ(POI_Array.field(2, field), field == PoiField::Latitude ? "47.2" : "-122.2");
            EXPECT_EQ(Modified_Flag, 0);
        } else {
            EXPECT_EQ(outcome, Replace_Outcome::Done);
            EXPECT_TRUE(io.shown.isEmpty());
            for (long i = 1; i <= 3; ++i)
                EXPECT_EQ(POI_Array.field(i, field), QString::fromUtf8(c.stored));
            EXPECT_EQ(Modified_Flag, 1);
        }
    }
    // The message quotes the value trimmed, as "  east " shows, and names the range of that kind
    // of coordinate. 95 is refused as a latitude but accepted as a longitude.
    EXPECT_EQ(Typed_Coordinate_Refusal("95", Coordinate_Kind::Latitude),
              "\"95\" is not a valid latitude: a latitude is a number of degrees from -90 to 90, "
              "such as 45.5.");
    EXPECT_EQ(Typed_Coordinate_Refusal("  east ", Coordinate_Kind::Longitude),
              "\"east\" is not a valid longitude: a longitude is a number of degrees from -180 to "
              "180, such as 45.5.");
}

} // namespace
