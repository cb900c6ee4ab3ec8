/*
 * Tests the list's text search: lowering each character without changing its position, splitting
 * the search text into words, the text built from a POI's detail panel, and the all-word and
 * any-word hit rules. It also tests how `Find_String_Next` moves through hits and wraps to the top
 * with a message, and that `Find_Next_Hit` returns hits in list order on a long list.
 */
#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "list_fixture.h"
#include "mainwindow/list_search.h"
#include "services/user_io.h"

using namespace qvn;

namespace {

POI_Record poi(const QString& name, const QString& comment = {}, const QString& phone = {}) {
    POI_Record r;
    r.Name = name;
    r.Comment = comment;
    r.Phone = phone;
    r.Latitude = "12.5";
    return r;
}

// POI k of the list is the k-th record given.
void load(const std::vector<POI_Record>& records) {
    POI_Array.clear();
    for (const POI_Record& r : records) POI_Array.append(r);
}

using SearchTest = test::ListTest<>;

// Each character is lowered on its own, so an index found in the lowered text is valid in the
// original. In the expected text "İ" comes back unchanged.
TEST(SearchText, LowerCasingKeepsEveryPosition) {
    const QString text = QString::fromUtf8("İSTANBUL Straße ẞ ǅ Ünïcode \xF0\x90\x90\x80 AbC");
    const QString lower = Lower_Per_Char(text);
    ASSERT_EQ(lower.size(), text.size());
    EXPECT_EQ(lower, QString::fromUtf8("İstanbul straße ß ǆ ünïcode \xF0\x90\x90\xA8 abc"));
    // The whole-text lower case grows here, which would shift every later position.
    EXPECT_GT(text.toLower().size(), text.size());
    EXPECT_EQ(lower.indexOf("abc"), text.size() - 3);
}

// Every single blank splits, so two blanks give an empty word and a blank at either end an empty
// first or last word. Words come back lower case.
TEST(SearchText, WordsAreThePiecesBetweenBlanks) {
    struct Case {
        const char* text;
        QStringList words;
    };
    for (const Case& c : {Case{"", {}}, Case{"Coffee", {"coffee"}}, Case{"A  b", {"a", "", "b"}},
                          Case{" x", {"", "x"}}, Case{"x ", {"x", ""}}, Case{" ", {"", ""}}})
        EXPECT_EQ(Find_Words(QString::fromUtf8(c.text)), c.words) << c.text;
}

// Entities are decoded and the decoded line break becomes a line break; the symbol and latitude do
// not appear in the expected text.
TEST(SearchText, TheDetailPanelIsSearched) {
    POI_Record r = poi("Caf&amp;e", "Open&lt;br&gt;daily", "555");
    r.City = "Springfield";
    r.Email = "x@y.z";
    r.Symbol = "Restaurant";
    r.Latitude = "44.1";
    EXPECT_EQ(Search_Text(r), "Caf&e\r\n\r\nOpen\r\ndaily\r\n\r\nSpringfield \r\n\r\nPhone: "
                              "555\r\nx@y.z\r\n");
}

// A word hits anywhere inside the text, as "art" does in "martin's". An empty word from a doubled
// blank hits in any-word mode, and empty search text never hits.
TEST(SearchText, HitsInBothModes) {
    struct Case {
        const char* text;
        const char* words;
        bool any;
        bool hit;
    };
    const Case cases[] = {
        {"martin's art shop", "art", false, true},
        {"martin's art shop", "ART SHOP", false, true},
        {"martin's art shop", "art cafe", false, false},
        {"martin's art shop", "art cafe", true, true},
        {"martin's art shop", "cafe bar", true, false},
        {"anything", "", false, false},
        {"anything", "x  y", true, true},
        {"anything", "any  thing", false, true},
        {"anything", "x  y", false, false},
        {"a", "a a", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Is_Find_Hit(c.text, Find_Words(c.words), c.any), c.hit)
            << c.text << " / " << c.words << " any " << c.any;
}

TEST_F(SearchTest, FindNextWalksThroughTheHitsAndStartsAgainAtTheTop) {
    // Phones "1" and "2" put "Phone:" into the text of Alpha and Gamma, and Eta's comment holds
    // "phone", so the hits are 1, 3 and 7.
    load({poi("Alpha", {}, "1"), poi("Beta"), poi("Gamma", {}, "2"), poi("Delta"), poi("Epsilon"),
          poi("Zeta"), poi("Eta", "phone booth")});
    Find_Text = "PHONE";
    Find_Any_Word = 0;
    Find_Last_Index = 0;
    EXPECT_EQ(Find_String_Next(), 1);
    EXPECT_EQ(Find_String_Next(), 3);
    EXPECT_EQ(Find_String_Next(), 7);
    // No message is shown while hits are still found.
    EXPECT_TRUE(io.shown.isEmpty());
    EXPECT_EQ(Find_String_Next(), 0);
    EXPECT_EQ(io.lastMessage(), "Search item not found. Next search start at the top.");
    EXPECT_EQ(Find_Last_Index, 0);
    EXPECT_EQ(Find_String_Next(), 1);

    // POIs removed behind the starting point.
    Find_Last_Index = 40;
    // A starting point past the list's end finds nothing and resets to the top.
    EXPECT_EQ(Find_String_Next(), 0);
    EXPECT_EQ(Find_Last_Index, 0);

    // An empty word in any-word mode: the next POI is a hit.
    Find_Text = "x  ";
    Find_Any_Word = 1;
    Find_Last_Index = 4;
    EXPECT_EQ(Find_String_Next(), 5);

    // No words at all.
    Find_Text.clear();
    io.shown.clear();
    EXPECT_EQ(Find_String_Next(), 0);
    EXPECT_EQ(io.shown.size(), 1);

    POI_Array.clear();
    Find_Text = "a";
    EXPECT_EQ(Find_String_Next(), 0);
}

// With 60000 POIs, each call must return the first hit after `after`, and 0 after the last one.
TEST_F(SearchTest, TheFirstHitOfALongListIsTheFirstInListOrder) {
    std::vector<POI_Record> records;
    for (int k = 1; k <= 60000; ++k) records.push_back(poi(QStringLiteral("Place %1").arg(k)));
    for (int k : {17, 9000, 9001, 33333, 59999}) records[std::size_t(k - 1)].Comment = "needle";
    load(records);
    const QStringList words = Find_Words("Needle");
    long after = 0;
    for (long expected : {17L, 9000L, 9001L, 33333L, 59999L, 0L}) {
        const long hit = Find_Next_Hit(words, after, false);
        EXPECT_EQ(hit, expected);
        after = hit;
    }
    // "place" and "4" are both in "place 5004", but not in 5001 to 5003, so the hit after 5000 is
    // 5004.
    EXPECT_EQ(Find_Next_Hit(Find_Words("place 4"), 5000, false), 5004);
}

} // namespace
