// The position test the device writers read from the stored texts, and how
// leaving POIs out of the export groups keeps their order and their files.

#include <gtest/gtest.h>

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/poi_text.h"

using namespace qvn;

namespace {

class PoiPositionsTest : public ::testing::Test {
protected:
    void SetUp() override { Reset_Document(); }
    void TearDown() override { Reset_Document(); }
    static void add(const QString& lat, const QString& lon) {
        POI_Record r;
        r.Name = QStringLiteral("P");
        r.Latitude = lat;
        r.Longitude = lon;
        POI_Array.append(r);
    }
};

// The stored texts give the answer of the record's own test, also for texts
// not made of short ASCII.
TEST_F(PoiPositionsTest, StoredTextsAnswerLikeTheRecord) {
    const QString cases[][2] = {
        {"47.5", "8.25"},
        {"95.5", "200"},
        {"abc", "8"},
        {"8.5.3", "1"},
        {"", "8"},
        {"47", ""},
        {"-90", "-180"},
        {"1e1", "2"},
        {" 0.5 ", ".5"},
        {"47", "-180.5"},
        // Longer than a short text, digits of another script, a blank of another kind.
        {QString(70, '0') + "1", "2"},
        {"1", QString(70, '0') + "200"},
        {"\u0661\u0662", "1"},
        {"47.5", "8\u00a0"},
        {QString(100, ' ') + "-1", "-.0"},
    };
    for (const auto& c : cases) add(c[0], c[1]);
    POI_Stored_Texts texts;
    for (long i = 1; i <= POI_Count(); ++i) {
        const POI_Record r = POI_Array.get(i);
        POI_Array.storedTexts(i, texts);
        EXPECT_EQ(Stored_Position_Usable(texts), has_usable_position(r))
            << qPrintable(r.Latitude) << " " << qPrintable(r.Longitude);
    }
}

TEST_F(PoiPositionsTest, GroupsKeepTheirOrderAndLoseOnlyTheUnplaced) {
    for (const char* lat : {"1", "x", "2", "91", "3", "", "4"}) add(lat, "0");
    // Group keys and paths as a writer has them: "b" between two "a" runs
    // holds only unplaced POIs; its neighbours become one run.
    std::vector<ExportGroup> groups = {{"a", "f", {1, 2}},
                                       {"b", "f", {4, 6}},
                                       {"a", "f", {3, 5}},
                                       {"c", "g", {7}},
                                       {"d", "g", {2}}};
    EXPECT_EQ(Leave_Out_Without_Position(groups), 4);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].key, "a");
    EXPECT_EQ(groups[0].items, (std::vector<long>{1, 3, 5}));
    EXPECT_EQ(groups[1].key, "c");
    EXPECT_EQ(groups[1].items, (std::vector<long>{7}));
}

} // namespace
