// Expanding 4-Column templates.

#include "csv_test_support.h"

#include "formats/csv/template_fields.h"

namespace qvn::test {
namespace {

// Expands 4-Column templates with parse_fields(template, entry), against the record SetUp puts at
// entry 1 with every field set. Each placeholder, in its exact spelling and case, is replaced by
// that record's value in a single left-to-right pass. An inserted value is never scanned again,
// and unknown names and all other text are copied as they stand. Write_Units decides whether
// elevation, proximity and speed are converted; entry 0 holds no record.
class TemplateTest : public CsvTest {
protected:
    void SetUp() override {
        CsvTest::SetUp();
        // Metric shows elevation, proximity and speed as stored.
        Write_Units = QStringLiteral("Metric");
        POI_Record r;
        r.Longitude = "8.5";
        r.Latitude = "47.3";
        r.Elevation = "10";
        r.Time = "2024-01-02T03:04:05Z";
        r.Name = "Zoo";
        r.Comment = "&lt;City&gt; is not a placeholder";
        r.Description = "Big &amp; old";
        // The link's "%20" is decoded to a space in the output. The entities in Comment and
        // Description are left as they are.
        r.Link = "http://x/a%20b.jpg";
        r.Address = "Main St 1";
        r.City = "Bern";
        r.State = "BE";
        r.Country = "CH";
        r.PostCode = "3000";
        r.Phone = "031";
        r.Phone2 = "032";
        r.Fax = "033";
        r.Email = "z@x";
        r.Proximity = "100";
        r.Speed = "50";
        r.Bearing_Count = 1;
        // One bearing only: <Angle1> and <Tol1> give 90 and 15, while <Angle2> and <Tol2> expand
        // to nothing.
        r.Bearings[1] = {"90", "15", "1"};
        r.Symbol = "Zoo";
        r.Display = "SymbolOnly";
        r.Category = "Parks";
        POI_Array.append(r);
    }
};

TEST_F(TemplateTest, PlaceholdersAndLiterals) {
    struct Case {
        const char* templ;
        const char* result;
    } cases[] = {
        {"<Longitude>,<Latitude>", "8.5,47.3"},
        {"<POI Name> (<City>)", "Zoo (Bern)"},
        {"<Elevation> ft", "10 ft"},
        {"<Link>", "http://x/a b.jpg"},
        {"<Angle1>/<Tol1>/<Angle2>/<Tol2>", "90/15//"},
        {"<Speed>|<Proximity>", "50|100"},
        {"<Symbol> <Display> <Category>", "Zoo SymbolOnly Parks"},
        {"<Address><br><Post Code> <State> <Country>", "Main St 1<br>3000 BE CH"},
        {"<Phone>/<Phone2>/<Fax>/<Email>", "031/032/033/z@x"},
        {"<Time>", "2024-01-02T03:04:05Z"},
        {"<Description>", "Big &amp; old"},
        {"<longitude>", "<longitude>"},
        {"no placeholders", "no placeholders"},
        {"<<POI Name>>", "<Zoo>"},
        {"<<Longitude>City>", "<8.5City>"}, // read once: no placeholder forms afterwards
        // A value is never read as a placeholder, whatever it holds.
        {"<Comment>", "&lt;City&gt; is not a placeholder"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_fields(c.templ, 1), c.result) << c.templ;
}

TEST_F(TemplateTest, ValuesHoldingPlaceholdersStayLiteral) {
    POI_Record r = poi(1);
    r.Comment = "<City>";
    r.Name = "<Comment>";
    POI_Array.set(1, r);
    // Name "<Comment>" and Comment "<City>" appear literally. Only the template's own third
    // placeholder becomes Bern.
    EXPECT_EQ(parse_fields("<POI Name>|<Comment>|<City>", 1), "<Comment>|<City>|Bern");
}

TEST_F(TemplateTest, ImperialAndTheEmptyEntry) {
    Write_Units = QStringLiteral("Imperial/US");
    // Imperial: elevation 10 m becomes 32.8 ft, proximity 100 m becomes 328.1, speed 50 km/h
    // becomes 31.
    EXPECT_EQ(parse_fields("<Elevation> ft <Proximity> <Speed>", 1), "32.8 ft 328.1 31");
    // Any units text other than "Metric" converts, as this value shows.
    Write_Units = QStringLiteral("anything but Metric");
    EXPECT_EQ(parse_fields("<Elevation>", 1), "32.8");
    // Entry 0 holds no POI: every placeholder is emptied.
    EXPECT_EQ(parse_fields("<Address><br><City><br><State> <Post Code><br>Phone:<Phone><br><br>"
                           "<Description>",
                           0),
              "<br><br> <br>Phone:<br><br>");
}

} // namespace
} // namespace qvn::test
