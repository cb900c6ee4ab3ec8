#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "editwindow/poi_info_record.h"
#include "list_fixture.h"
#include "mainwindow/replace_field.h"
#include "services/user_io.h"

using namespace qvn;

namespace {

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
        {"Latitude", " 12.5", 0, PoiField::Latitude, " 12.5"},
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
        EXPECT_EQ(Replace_Field_Stored_Value(c.entry, QString::fromUtf8(c.value), c.units),
                  QString::fromUtf8(c.stored));
    }
    EXPECT_TRUE(io.shown.isEmpty());
}

TEST_F(ReplaceFieldTest, ModifiedOnlyWhenSomethingChanged) {
    Modified_Flag = 0;
    EXPECT_EQ(Replace_Field_All("Symbol", "Flag", 0), Replace_Outcome::Done);
    EXPECT_EQ(Modified_Flag, 0);
    EXPECT_EQ(Replace_Field_All("Symbol", "Pin", 0), Replace_Outcome::Done);
    EXPECT_EQ(Modified_Flag, 1);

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
        EXPECT_EQ(POI_Array.field(2, PoiField::Name), "P2");
        EXPECT_EQ(Modified_Flag, 0);
    }
    // An "@" is fine in the other fields.
    EXPECT_EQ(Replace_Field_All("Comment", "@home", 0), Replace_Outcome::Done);
    EXPECT_EQ(POI_Array.field(3, PoiField::Comment), "@home");
}

} // namespace
