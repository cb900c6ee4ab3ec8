// What each M-Column column name does with one field of a record.

#include "csv_test_support.h"

#include "formats/csv/column_mapping.h"

#include <memory>

namespace qvn::test {
namespace {

// The POI fields that a mapping filled, as "Field=value" in record order.
QStringList filled(const POI_Record& r) {
    QStringList out;
    // The entries hold references into r, so they read the record's values as they are now; the
    // fixed order here is the order that every expected list in the cases follows, and empty
    // fields are left out.
    const struct {
        const char* name;
        const QString& value;
    } fields[] = {{"Latitude", r.Latitude},
                  {"Longitude", r.Longitude},
                  {"Elevation", r.Elevation},
                  {"Time", r.Time},
                  {"Name", r.Name},
                  {"Comment", r.Comment},
                  {"Description", r.Description},
                  {"Link", r.Link},
                  {"Address", r.Address},
                  {"City", r.City},
                  {"State", r.State},
                  {"Country", r.Country},
                  {"PostCode", r.PostCode},
                  {"Phone", r.Phone},
                  {"Phone2", r.Phone2},
                  {"Fax", r.Fax},
                  {"Email", r.Email},
                  {"Proximity", r.Proximity},
                  {"Speed", r.Speed},
                  {"Symbol", r.Symbol},
                  {"Display", r.Display},
                  {"Category", r.Category}};
    for (const auto& f : fields)
        if (!f.value.isEmpty()) out << QString::fromLatin1(f.name) + "=" + f.value;
    return out;
}

struct Column {
    const char* name;
    const char* field;
};

// Each column name goes through Column_Kind_Of and then Map_Column into one record, in the order
// given, so later columns see what earlier ones filled. A mapping passed in keeps its state, such
// as the categories found, across calls; without one, each call starts from a fresh mapping.
POI_Record mapAll(std::initializer_list<Column> columns, bool imperial = false,
                  Column_Mapping* mapping = nullptr) {
    Column_Mapping local;
    Column_Mapping& m = mapping ? *mapping : local;
    m.imperial = imperial;
    POI_Record r;
    for (const Column& c : columns)
        Map_Column(r, Column_Kind_Of(QString::fromUtf8(c.name)), QString::fromUtf8(c.field), m);
    return r;
}

TEST(ColumnMapping, NamesAndKinds) {
    // The first of the 29 names is "(not used)" and maps to None; each of the other 28 must name a
    // kind. Lookup is by exact spelling, so "poi name" in lower case maps to None.
    EXPECT_EQ(Column_Field_Names().size(), 29);
    EXPECT_EQ(Column_Field_Names().first(), "(not used)");
    EXPECT_EQ(Column_Field_Names().last(), "State PostCode");
    for (const QString& n : Column_Field_Names().mid(1))
        EXPECT_NE(Column_Kind_Of(n), Column_Kind::None) << qPrintable(n);
    EXPECT_EQ(Column_Kind_Of("poi name"), Column_Kind::None); // exact spelling only
    EXPECT_EQ(Column_Kind_Of(""), Column_Kind::None);
}

TEST(ColumnMapping, OneRecordPerCase) {
    struct Case {
        const char* what;
        std::initializer_list<Column> columns;
        bool imperial;
        // The expected fields follow the order of filled(), not the order of the columns.
        QStringList fields;
    } cases[] = {
        {"simple columns",
         {{"Time", "2024-01-02T03:04:05Z"},
          {"Comment", "c"},
          {"Description", "d"},
          {"City", "Bern"},
          {"State", "BE"},
          {"Country", "CH"},
          {"Post Code", "3000"},
          {"Phone", "1"},
          {"Phone2", "2"},
          {"Fax", "3"},
          {"Email", "e@x"},
          {"Symbol", "Flag"},
          {"Display", "SymbolOnly"}},
         false,
         {"Time=2024-01-02T03:04:05Z", "Comment=c", "Description=d", "City=Bern", "State=BE",
          "Country=CH", "PostCode=3000", "Phone=1", "Phone2=2", "Fax=3", "Email=e@x", "Symbol=Flag",
          "Display=SymbolOnly"}},
        {"two Address columns",
         {{"Address", "1 Main"}, {"Address", "St"}},
         false,
         {"Address=1 Main St"}},
        {"empty second Address",
         {{"Address", "1 Main"}, {"Address", ""}},
         false,
         {"Address=1 Main "}},
        {"degrees and decimal commas",
         {{"Longitude", "12,5\u00b0"}, {"Latitude", "-3\u00b0"}},
         false,
         {"Latitude=-3", "Longitude=12.5"}},
        {"units, metric",
         {{"Elevation", "12.34"}, {"Proximity", "abc"}, {"Speed", "49.6"}},
         false,
         {"Elevation=12.3", "Proximity=0", "Speed=50"}},
        {"units, imperial",
         {{"Elevation", "100"}, {"Proximity", "328.1"}, {"Speed", "31"}},
         true,
         {"Elevation=30.5", "Proximity=100", "Speed=50"}},
        {"empty unit fields", {{"Elevation", ""}, {"Speed", ""}}, false, {}},
        {"name and speed", {{"POI Name", "Cafe@50"}}, false, {"Name=Cafe", "Speed=50"}},
        {"name and speed, imperial", {{"POI Name", "Cafe@50"}}, true, {"Name=Cafe", "Speed=80"}},
        {"name and no speed", {{"POI Name", "Cafe@"}}, false, {"Name=Cafe"}},
        // Only a number (or nothing) after the last "@" is a speed.
        {"an address is no speed", {{"POI Name", "Joe@Home"}}, false, {"Name=Joe@Home"}},
        {"the last @ counts", {{"POI Name", "Joe@Home@30"}}, false, {"Name=Joe@Home", "Speed=30"}},
        {"a name keeps an earlier Speed",
         {{"Speed", "40"}, {"POI Name", "Cafe"}},
         false,
         {"Name=Cafe", "Speed=40"}},
        {"a name with a speed replaces it",
         {{"Speed", "40"}, {"POI Name", "Cafe@60"}},
         false,
         {"Name=Cafe", "Speed=60"}},
        {"links",
         {{"Link", "C:\\My Pics\\a (1).jpg"}, {"Link", ""}, {"Link", "http://x/y"}},
         false,
         {"Link=C:/My%20Pics/a%20%281%29.jpg|http://x/y"}},
        {"Address, City, State",
         {{"Address, City, State", "1 Main St, Springfield, IL, USA"}},
         false,
         {"Address=1 Main St", "City=Springfield", "State=IL"}},
        {"Address, City, State: too few parts",
         {{"Address, City, State", "1 Main St"}},
         false,
         {"Address=1 Main St"}},
        {"Address, City, State, Phone",
         {{"Address, City, State, Phone", "1 Main St, Springfield, IL, 217 555 0100"}},
         false,
         {"Address=1 Main St", "City=Springfield", "State=IL", "Phone=217 555 0100"}},
        {"Address, City, State PostCode, Phone",
         {{"Address, City, State PostCode, Phone", "1 Main St, Ottawa, ON  K1A 0B1, 613 555 0100"}},
         false,
         {"Address=1 Main St", "City=Ottawa", "State=ON", "PostCode=K1A 0B1",
          "Phone=613 555 0100"}},
        {"City, State PostCode",
         {{"City, State PostCode", "Springfield, IL   62701"}},
         false,
         {"City=Springfield", "State=IL", "PostCode=62701"}},
        {"City, State PostCode without a comma",
         {{"City, State PostCode", "Springfield"}},
         false,
         {"Address=Springfield"}},
        {"State PostCode",
         {{"State PostCode", "IL  62701"}},
         false,
         {"State=IL", "PostCode=62701"}},
        {"State PostCode, one piece", {{"State PostCode", "IL"}}, false, {"State=IL"}},
        {"address lines",
         {{"Address | City State PostCode | Phone",
           "1 Main St | Springfield IL 62701 | 217 555 0100 | Open daily"}},
         false,
         {"Description=Open daily", "Address=1 Main St", "City=Springfield", "State=IL",
          "PostCode=62701", "Phone=217 555 0100"}},
        {"address lines without a state code",
         {{"Address | City State PostCode | Phone",
           "1 Main St&lt;br&gt;Little Rock Springs 12345&lt;br&gt;555"}},
         false,
         {"Address=1 Main St", "City=Little Rock", "State=Springs", "PostCode=12345", "Phone=555"}},
        {"address lines, a province",
         {{"Address | City State PostCode | Phone", "1 Rue|Ottawa, ON K1A 0B1|613"}},
         false,
         {"Address=1 Rue", "City=Ottawa", "State=ON", "PostCode=K1A 0B1", "Phone=613"}},
        {"address lines, two parts",
         {{"Address | City State PostCode | Phone", "1 Main St | Springfield"}},
         false,
         {"Address=1 Main St | Springfield"}},
        {"not used and unknown names",
         {{"(not used)", "x"}, {"", "y"}, {"Nonsense", "z"}},
         false,
         {}},
    };
    // Worked examples: two Address columns are joined with one blank, so an empty second one
    // leaves a blank at the end; "12,5°" becomes "12.5"; metric Elevation keeps one decimal (12.34
    // gives 12.3), Speed is rounded to a whole number (49.6 gives 50), and a Proximity that is no
    // number gives 0; imperial input is turned into metric (100 gives 30.5, 328.1 gives 100, 31
    // gives 50). Links have backslashes turned into slashes and blanks and brackets
    // percent-encoded, and they are joined by "|" with the empty ones skipped.
    for (const Case& c : cases)
        EXPECT_EQ(filled(mapAll(c.columns, c.imperial)), c.fields) << c.what;
}

TEST(ColumnMapping, CategoriesMetOnceInOrderAndNotOnHeaderRows) {
    const Hash_Set<QString> known{"Fuel"};
    Column_Mapping m;
    m.known = &known;
    // The second Category column is empty, yet it still adds a joining blank, which gives "Food,
    // Fuel ".
    POI_Record r =
        mapAll({{"Longitude", "8.5"}, {"Category", "Food, Fuel"}, {"Category", ""}}, false, &m);
    EXPECT_EQ(r.Category, "Food, Fuel ");
    mapAll({{"Category", "Parks,Food"}}, false, &m);
    // Fuel is in the known set, so it is never found; Food, met again in the second record, is not
    // added twice, and Parks is added after it.
    EXPECT_EQ(m.found, (QStringList{"Food", "Parks"}));

    Column_Mapping header;
    header.known = &known;
    // The Longitude column comes first and holds a header-like value, so the row counts as a
    // header and its Category adds nothing to found.
    mapAll({{"Longitude", "Longitude"}, {"Category", "Category"}}, false, &header);
    EXPECT_TRUE(header.found.isEmpty());
    // Columns before the Longitude column do not know yet that it is a header.
    mapAll({{"Category", "Category"}, {"Longitude", "Longitude"}}, false, &header);
    EXPECT_EQ(header.found, QStringList{"Category"});
}

// Twelve names in five rounds, each paired with the name five places further on. Round one gives A
// F, B G, C H, D I, E J; then F comes again with K, which is known, and G with L, which is new.
// Every later round finds nothing new.
TEST(ColumnMapping, ManyCategoriesOverManyRecordsAreFoundOnceInOrder) {
    // More names than are kept at hand, met again and again, with a known one
    // among them and new ones late.
    const Hash_Set<QString> known{"K"};
    Column_Mapping m;
    m.known = &known;
    const QStringList cycle{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
    for (int round = 0; round < 5; ++round)
        for (const QString& name : cycle)
            Map_Column(*std::make_unique<POI_Record>(), Column_Kind::Category,
                       name + "," + cycle.at((cycle.indexOf(name) + 5) % cycle.size()), m);
    POI_Record late;
    // The parts are trimmed, so " A " is A, which was met before; M is new; and the two empty
    // parts add a single empty name, because each name is kept once.
    Map_Column(late, Column_Kind::Category, " A , M,,", m);
    EXPECT_EQ(m.found,
              (QStringList{"A", "F", "B", "G", "C", "H", "D", "I", "E", "J", "L", "M", ""}));
}

TEST(ColumnMapping, HeaderLongitude) {
    const struct {
        const char* field;
        bool header;
    } cases[] = {
        {"Longitude", true}, {"my LON", true},     {"lOn", true},
        {"8.5", false},      {"lo n", false},      {"", false},
        {"Länge", false},    {"LONGITUDE°", true}, // not plain ASCII
        {"Łon", false},
    };
    // A field counts as a header when the letters "lon" stand together in it in any case, whatever
    // surrounds them, even a character outside ASCII; a blank between them, or Ł in place of L,
    // means no header.
    for (const auto& c : cases)
        EXPECT_EQ(Is_Header_Longitude(QString::fromUtf8(c.field)), c.header) << c.field;
}

TEST(ColumnMapping, AppendHelpers) {
    QString t;
    // append_word puts a blank before each word once the text is not empty, even when the word is
    // empty, so "a", "" and "b" give two blanks.
    append_word(t, "a");
    append_word(t, "");
    append_word(t, "b");
    EXPECT_EQ(t, "a  b");
    QString links;
    // append_with_sep skips empty parts entirely and puts the separator only between parts that
    // are not empty.
    append_with_sep(links, "", "|");
    append_with_sep(links, "x", "|");
    append_with_sep(links, "", "|");
    append_with_sep(links, "y", "|");
    EXPECT_EQ(links, "x|y");
}

} // namespace
} // namespace qvn::test
