/*
 * Checks the card list's helpers against tables: distance captions, scroll bar figures, second
 * lines and page tops of POI records, and twip conversions.
 */
#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "mainwindow/card_list.h"

using namespace qvn;

TEST(CardList, DistanceCaptions) {
    struct Case {
        double km;
        int units;
        const char* caption;
    };
    // Negative distances get no caption; from 5100 km the caption is capped with '>', shown in
    // miles for units 1.
    for (const Case& c :
         {Case{-1, 0, ""}, Case{0.04, 0, "0 km"}, Case{0.5, 0, "0.5 km"}, Case{12.34, 0, "12.3 km"},
          Case{1234.56, 0, "1234 km"}, Case{5099, 0, "5099 km"}, Case{5100, 0, ">5100 km"},
          Case{5100, 1, ">3169 mi"}})
        EXPECT_EQ(Distance_Caption(c.km, c.units), QString::fromLatin1(c.caption)) << c.km;
}

TEST(CardList, ScrollFiguresKeepTheBarInItsRange) {
    struct Case {
        long count, pageTop;
        bool visible;
        long step, maximum, value;
    };
    // Past 32699 cards the step grows: 32700 give step 2, maximum 16350, and page top 13 becomes
    // value 6; 500000 give step 16, with 499997/16 rounded down to 31249.
    for (const Case& c :
         {Case{0, 1, false, 1, 0, 1}, Case{25, 21, false, 1, 25, 21}, Case{26, 25, true, 1, 26, 25},
          Case{32699, 1, true, 1, 32699, 1}, Case{32700, 13, true, 2, 16350, 6},
          Case{500000, 499997, true, 16, 31250, 31249}, Case{500000, 1, true, 16, 31250, 1}}) {
        const ScrollFigures f = Scroll_Figures(c.count, c.pageTop);
        EXPECT_EQ(f.visible, c.visible) << c.count;
        EXPECT_EQ(f.step, c.step) << c.count;
        EXPECT_EQ(f.maximum, c.maximum) << c.count;
        EXPECT_EQ(f.value, c.value) << c.count;
    }
}

TEST(CardList, SecondLineAndPages) {
    Reset_Document();
    POI_Record r;
    r.State = "TX";
    r.PostCode = "75001";
    POI_Array.append(r);
    r.City = "Dallas";
    POI_Array.append(r);
    POI_Array.append(POI_Record{});
    // Record 1 has no city, so its state shows; index 7 lies past the three records.
    EXPECT_EQ(get_second_line(1), "TX");
    EXPECT_EQ(get_second_line(2), "Dallas");
    EXPECT_EQ(get_second_line(3), "");
    EXPECT_EQ(get_second_line(7), "");
    EXPECT_EQ(Page_Of(1), 1);
    EXPECT_EQ(Page_Of(4), 1);
    EXPECT_EQ(Page_Of(5), 5);
    EXPECT_EQ(Page_Of(500000), 499997);
    Reset_Document();
}

TEST(CardList, Twips) {
    // At 1440 twips per inch, 96 px at 96 dpi make 1440.
    EXPECT_EQ(Pixels_To_Twips(96, 96), 1440);
    EXPECT_EQ(Pixels_To_Twips(-8, 96), -120);
    EXPECT_EQ(Twips_To_Pixels(1440, 120), 120);
}
