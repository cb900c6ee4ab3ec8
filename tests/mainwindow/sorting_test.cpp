#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "list_fixture.h"
#include "mainwindow/sorting.h"
#include "services/user_io.h"

#include <cmath>
#include <random>

using namespace qvn;

namespace {

// Neighbours swapped pass after pass until a pass swaps nothing, as the list
// was always sorted.
template <class Key> std::vector<long> bubbleOrder(const std::vector<Key>& keys) {
    std::vector<long> order(keys.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = long(k) + 1;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (std::size_t j = 0; j + 1 < order.size(); ++j)
            if (keys[std::size_t(order[j] - 1)] > keys[std::size_t(order[j + 1] - 1)]) {
                std::swap(order[j], order[j + 1]);
                swapped = true;
            }
    }
    return order;
}

void load(const std::vector<POI_Record>& records) {
    POI_Array.clear();
    for (const POI_Record& r : records) POI_Array.append(r);
}

POI_Record named(const QString& name, const QString& lat = "0", const QString& lon = "0") {
    POI_Record r;
    r.Name = name;
    r.Latitude = lat;
    r.Longitude = lon;
    return r;
}

QStringList names() {
    QStringList out;
    for (long i = 1; i <= POI_Count(); ++i) out << POI_Array.field(i, PoiField::Name);
    return out;
}

using SortingTest = test::ListTest<>;

TEST(SortOrder, TextOrderIsThePassesOrder) {
    // Code units as stored: capitals first, "&amp;" by its "&", a surrogate
    // pair before the characters above it, a prefix before the longer text.
    const QStringList pool = {"",
                              "a",
                              "B",
                              "b",
                              "ab",
                              "a b",
                              "&amp;",
                              "&lt;",
                              "Z",
                              "é",
                              "\xEF\xBC\xA1" /* fullwidth A */,
                              QString::fromUtf8("\xF0\x9F\x98\x80"),
                              "aa",
                              "A"};
    std::mt19937 rng(5);
    for (int trial = 0; trial < 500; ++trial) {
        std::vector<QString> keys(rng() % 30);
        for (QString& k : keys) k = pool[int(rng() % pool.size())];
        EXPECT_EQ(Text_Sort_Order(keys), bubbleOrder(keys)) << trial;
    }
}

TEST(SortOrder, LongListsSortedOnSeveralThreadsKeepTheOrderOfEqualKeys) {
    std::mt19937 rng(8);
    for (std::size_t n : {65535u, 65536u, 200003u}) {
        std::vector<QString> keys(n);
        for (QString& k : keys) k = QString::number(rng() % 500);
        std::vector<long> want(n);
        for (std::size_t k = 0; k < n; ++k) want[k] = long(k) + 1;
        std::stable_sort(want.begin(), want.end(), [&](long a, long b) {
            return keys[std::size_t(a - 1)] < keys[std::size_t(b - 1)];
        });
        EXPECT_EQ(Text_Sort_Order(keys), want) << n;
    }
}

TEST(SortOrder, DistanceOrderIsThePassesOrderAndNothingCrossesANaN) {
    const double nan = std::nan("");
    const double pool[] = {0, 0, 1.5, 2, 5100, 3, nan, 0.25, 5100};
    std::mt19937 rng(6);
    for (int trial = 0; trial < 500; ++trial) {
        std::vector<double> d(rng() % 30);
        for (double& v : d) v = pool[rng() % std::size(pool)];
        EXPECT_EQ(Distance_Sort_Order(d), bubbleOrder(d)) << trial;
    }
    EXPECT_EQ(Distance_Sort_Order({3, 1, nan, 2, 0, nan, 9, 8}),
              (std::vector<long>{2, 1, 3, 5, 4, 6, 8, 7}));
}

TEST_F(SortingTest, TextSortsByTheirField) {
    struct Case {
        PoiField field;
        std::vector<const char*> values;
        QStringList order;
    };
    const Case cases[] = {
        {PoiField::Name, {"b", "B", "a", ""}, {"P4", "P2", "P3", "P1"}},
        {PoiField::State, {"TX", "CA", "TX", "CA"}, {"P2", "P4", "P1", "P3"}},
        {PoiField::City, {"b&amp;c", "b c", "ba", "b"}, {"P4", "P2", "P1", "P3"}},
        {PoiField::Category, {"x", "", "x,y", "x"}, {"P2", "P1", "P4", "P3"}},
    };
    for (const Case& c : cases) {
        std::vector<POI_Record> records;
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            POI_Record r = named(QStringLiteral("P%1").arg(k + 1));
            r.field(c.field) = QString::fromUtf8(c.values[k]);
            r.Distance = double(k);
            records.push_back(r);
        }
        if (c.field == PoiField::Name)
            for (std::size_t k = 0; k < records.size(); ++k) {
                records[k].Name = QString::fromUtf8(c.values[k]);
                records[k].Comment = QStringLiteral("P%1").arg(k + 1);
            }
        load(records);
        Page_Top = 5;
        Current_POI = 3;
        Modified_Flag = 0;
        Sort_List_By_Text(c.field);
        QStringList got;
        for (long i = 1; i <= POI_Count(); ++i)
            got << POI_Array.field(i,
                                   c.field == PoiField::Name ? PoiField::Comment : PoiField::Name);
        EXPECT_EQ(got, c.order) << int(c.field);
        // Every field moves with its record.
        EXPECT_EQ(POI_Array.distance(1), double(c.order[0].mid(1).toInt() - 1));
        EXPECT_EQ(Page_Top, 1);
        EXPECT_EQ(Current_POI, 1);
        EXPECT_EQ(Modified_Flag, 1);
    }
}

TEST_F(SortingTest, ListsOfLessThanTwoAreLeftAlone) {
    for (int n : {0, 1}) {
        load(std::vector<POI_Record>(std::size_t(n), named("x")));
        Page_Top = 3;
        Current_POI = n;
        Modified_Flag = 0;
        Sort_List_By_Text(PoiField::Name);
        Sort_List_By_Location();
        EXPECT_EQ(Page_Top, 3);
        EXPECT_EQ(Modified_Flag, 0);
        EXPECT_TRUE(io.shown.isEmpty());
    }
}

TEST_F(SortingTest, LocationSortMeasuresFromTheCurrentPOI) {
    load({named("P1", "10", "10"), named("P2", "0.5", "0"), named("P3", "", ""),
          named("P4", "1e308", "0"), named("P5", "3", "3"), named("P6", "1", "1"),
          named("P7", "1", "1"), named("P8", "0", "0")});
    Current_POI = 7;
    Sort_List_By_Location();
    // P4 cannot be measured: it stays fourth and nothing passes it. P6 lies
    // where P7 does and came first.
    EXPECT_EQ(names(), QStringList({"P2", "P3", "P1", "P4", "P6", "P7", "P8", "P5"}));
    EXPECT_EQ(POI_Array.distance(6), 0.0);
    EXPECT_TRUE(std::isnan(POI_Array.distance(4)));
    EXPECT_EQ(POI_Array.distance(2), POI_Array.distance(7)); // no coordinates: 0, 0
    EXPECT_EQ(Current_POI, 1);
    EXPECT_EQ(Page_Top, 1);
    EXPECT_EQ(Modified_Flag, 1);
}

TEST_F(SortingTest, LocationSortWithoutACurrentPOIRefuses) {
    for (long current : {0L, 9L}) {
        load({named("P1", "10", "10"), named("P2", "0", "0")});
        Current_POI = current;
        io.shown.clear();
        Sort_List_By_Location();
        EXPECT_EQ(names(), QStringList({"P1", "P2"}));
        EXPECT_EQ(io.lastMessage(), Sort_No_Current_POI_Message);
        EXPECT_EQ(Modified_Flag, 0);
        EXPECT_EQ(POI_Array.distance(1), 0.0); // not measured
    }
}

} // namespace
