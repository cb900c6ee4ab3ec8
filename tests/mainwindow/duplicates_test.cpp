/*
 * Checks the duplicate search against `pairScan`, a plain reference scan, on thousands of random
 * lists and on named edge cases, including a search cancelled partway. It also covers the row
 * texts, deleting checked duplicates, the progress and busy behaviour of `Find_Dup`, and
 * `Remove_POIs`. Every test works on the global `POI_Array`, which `load` refills and the fixture
 * resets. Later assertions identify survivors by the names `load` gives, `P1`, `P2` and so on by
 * position.
 */
#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "list_fixture.h"
#include "mainwindow/duplicates.h"
#include "services/units.h"
#include "services/user_io.h"

#include <random>

using namespace qvn;

namespace {

// Coordinates stay text, so equal values written differently and unreadable text reach the parser
// as they would from a file.
struct Coord {
    QString lat, lon;
};

// Names each record P followed by its 1-based position, so tests can tell which POIs survived a
// deletion.
void load(const std::vector<Coord>& coords) {
    Reset_Document();
    for (std::size_t k = 0; k < coords.size(); ++k) {
        POI_Record r;
        r.Name = QStringLiteral("P%1").arg(k + 1);
        r.Latitude = coords[k].lat;
        r.Longitude = coords[k].lon;
        POI_Array.append(r);
    }
}

// The pair scan as the list was always searched: every pair once, in list
// order, skipping pairs whose two POIs are both listed. stopAfter: the outer
// POI after which a cancel ends the scan.
std::vector<Duplicate_Row> pairScan(double threshold, long stopAfter = -1) {
    const long n = POI_Count();
    // One slot longer than the list, so 1-based POI indices can be used directly and slot 0 stays
    // unused.
    std::vector<double> lat(std::size_t(n) + 1), lon(std::size_t(n) + 1);
    for (long i = 1; i <= n; ++i) {
        // As the edge cases expect, empty or non-numeric text ends up equal to 0 here, so such
        // POIs match a real 0, 0.
        lat[std::size_t(i)] = radians(leading_number(POI_Array.field(i, PoiField::Latitude)));
        lon[std::size_t(i)] = radians(leading_number(POI_Array.field(i, PoiField::Longitude)));
    }
    // Marks each POI that already has a row, so no POI is listed twice.
    std::vector<char> listed(std::size_t(n) + 1, 0);
    std::vector<Duplicate_Row> rows;
    for (long i = 1; i <= n - 1; ++i) {
        for (long j = i + 1; j <= n; ++j) {
            // A pair with only one listed POI is still measured. In the chain case, i=1 lists 1
            // and 2, and i=2 then adds 3 with its distance from 2, without a new group start.
            if (listed[std::size_t(i)] && listed[std::size_t(j)]) continue;
            double d;
            // Exact mode compares the parsed radians, so "10.5" and "10.50" match; 1000 is just a
            // value above the zero threshold.
            if (threshold == 0.0)
                d = lat[std::size_t(i)] == lat[std::size_t(j)] &&
                            lon[std::size_t(i)] == lon[std::size_t(j)]
                        ? 0.0
                        : 1000.0;
            else
                d = Great_Circle_Km(lat[std::size_t(j)], lon[std::size_t(j)], lat[std::size_t(i)],
                                    lon[std::size_t(i)]);
            // With a threshold of -1, even a distance of 0 fails this test, so nothing matches.
            if (d <= threshold) {
                if (!listed[std::size_t(i)]) {
                    listed[std::size_t(i)] = 1;
                    // The group's first POI gets km 0; each member gets its distance from that
                    // outer POI i.
                    rows.push_back({i, true, 0.0});
                }
                if (!listed[std::size_t(j)]) {
                    listed[std::size_t(j)] = 1;
                    rows.push_back({j, false, d});
                }
            }
        }
        // The break comes after the inner loop, so the stopping POI's pairs are all scanned, as a
        // cancel after that step is expected to keep.
        if (i == stopAfter) break;
    }
    return rows;
}

// Writes a group start as "n-" and a member as "n@km", so a failure shows both row lists at a
// glance.
std::string describe(const std::vector<Duplicate_Row>& rows) {
    std::string s;
    for (const Duplicate_Row& r : rows)
        s += std::to_string(r.poi) + (r.groupStart ? "-" : "@" + std::to_string(r.km)) + " ";
    return s;
}

void expectSameRows(const std::vector<Duplicate_Row>& got, const std::vector<Duplicate_Row>& want,
                    const std::string& context) {
    // A hard stop here keeps the per-row loop from indexing past the shorter list.
    ASSERT_EQ(got.size(), want.size())
        << context << "\n got " << describe(got) << "\nwant " << describe(want);
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].poi, want[k].poi) << context << " row " << k;
        EXPECT_EQ(got[k].groupStart, want[k].groupStart) << context << " row " << k;
        // The same function measured the same two points: equal to the last bit.
        EXPECT_EQ(got[k].km, want[k].km) << context << " row " << k;
    }
}

// Seventeen significant digits let the text parse back to the same double, so the search and the
// reference read equal points.
QString number(double v) {
    return QString::number(v, 'g', 17);
}

// A small list with the awkward cases: copies, the same position written
// differently, -0 and 0, no coordinates, coordinates too large to measure,
// and points scattered around a place at about the threshold's scale.
std::vector<Coord> randomList(std::mt19937& rng, double threshold) {
    // Zero to 36 POIs, so empty and one-POI lists come up too.
    std::uniform_int_distribution<int> count(0, 36);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int n = count(rng);
    // Near a pole, on the date line or anywhere.
    double lat0 = -89.0 + 178.0 * unit(rng);
    double lon0 = -180.0 + 360.0 * unit(rng);
    const double where = unit(rng);
    // About 15% of lists sit by the pole and 15% by the date line, where longitude differences
    // behave differently.
    if (where < 0.15) lat0 = 89.9999;
    if (where > 0.85) lon0 = 179.99995;
    // Thresholds of 0, -1 and 25000 have no useful scale, so these lists scatter at 0.05 km
    // instead.
    const double km = threshold > 0 && threshold < 1e4 ? threshold : 0.05;
    // A degree of latitude is about 111 km, so the points spread from 0.3 to 2.8 times the
    // threshold. At 1 km that is 0.0027 to 0.025 degrees, which puts pairs on both sides of it.
    const double spread = km / 111.0 * (0.3 + 2.5 * unit(rng));
    std::vector<Coord> out;
    for (int k = 0; k < n; ++k) {
        const double pick = unit(rng);
        if (!out.empty() && pick < 0.18) {
            out.push_back(out[std::size_t(rng() % out.size())]);
        } else if (!out.empty() && pick < 0.24) {
            // The same value written another way.
            const Coord& c = out[std::size_t(rng() % out.size())];
            // The "0" is added only after a decimal point, so the value is unchanged: "10.5"
            // becomes "10.50", but "10" would have become "100".
            out.push_back({c.lat + (c.lat.contains('.') ? "0" : ""), " " + c.lon});
        } else if (pick < 0.29) {
            out.push_back({"", ""});
        } else if (pick < 0.33) {
            // Signed zeros in both coordinates, which must compare as equal positions.
            out.push_back({unit(rng) < 0.5 ? "-0" : "0", unit(rng) < 0.5 ? "-0.0" : "0"});
        } else if (pick < 0.36) {
            // Values the distance formula cannot use; the edge cases expect them never to match at
            // a distance, yet to match in exact mode.
            out.push_back({"1e308", unit(rng) < 0.5 ? "1e308" : "2"});
        } else if (pick < 0.38) {
            out.push_back({"abc", "-1e308"});
        } else if (pick < 0.41) {
            // Within a few metres of each other: under the arc cosine's rounding.
            out.push_back({number(lat0 + 0.00001 * unit(rng)), number(lon0 + 0.00001 * unit(rng))});
        } else {
            double lon = lon0 + spread * (2 * unit(rng) - 1);
            // Pulls longitudes pushed over 180 by the spread back into range.
            if (lon > 180) lon -= 360;
            out.push_back({number(lat0 + spread * (2 * unit(rng) - 1)), number(lon)});
        }
    }
    return out;
}

// Watches the progress steps of the search.
struct WatchingIo : ScriptedUserIo {
    // Records whether the io reported busy inside a progress step; `onStep` lets a test act from
    // within the search.
    bool busyInStep = false;
    std::function<void()> onStep;
    void progressStep(long k, long n) override {
        busyInStep = busy();
        ScriptedUserIo::progressStep(k, n);
        if (onStep) onStep();
    }
};

using DuplicatesTest = test::ListTest<WatchingIo>;

// Fourteen thresholds in turn over 4000 trials, about 285 lists each. The fixed seed repeats the
// same lists on every run.
TEST_F(DuplicatesTest, RandomListsGiveThePairScansRows) {
    const double thresholds[] = {0.0, 0.001, 0.01, 0.02, 0.0285, 0.03,   0.05,
                                 0.1, 1.0,   10.0, 300,  5000,   25000., -1.0};
    std::mt19937 rng(20240611);
    for (int trial = 0; trial < 4000; ++trial) {
        const double t = thresholds[std::size_t(trial) % std::size(thresholds)];
        load(randomList(rng, t));
        const std::string context =
            "trial " + std::to_string(trial) + " threshold " + std::to_string(t);
        expectSameRows(Duplicate_Rows(t), pairScan(t), context);
        // Stops at the first failing list instead of reporting thousands.
        if (HasFailure()) return;
    }
}

TEST_F(DuplicatesTest, ACancelKeepsTheRowsOfTheStepsDone) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 300; ++trial) {
        const double t = trial % 2 ? 0.05 : 1.0;
        load(randomList(rng, t));
        // Cancels on call `stopAt`+1, so 0 cancels at the first step.
        const int stopAt = int(rng() % 8);
        int calls = 0;
        long stoppedAt = -1;
        const std::vector<Duplicate_Row> rows = Duplicate_Rows(
            t,
            [&](long i) {
                if (calls++ < stopAt) return true;
                // The POI passed at the cancel is where the test expects the rows to end: the pair
                // scan stopped after that outer POI.
                stoppedAt = i;
                return false;
            },
            1);
        const std::string context = "trial " + std::to_string(trial);
        if (stoppedAt < 0) {
            // Fewer positions than calls before the cancel: the search ran to its end.
            expectSameRows(rows, pairScan(t), context);
            continue;
        }
        expectSameRows(rows, pairScan(t, stoppedAt),
                       context + " stopped at " + std::to_string(stoppedAt));
        if (HasFailure()) return;
    }
}

TEST_F(DuplicatesTest, EdgeCasesOfTheList) {
    struct Case {
        const char* what;
        std::vector<Coord> coords;
        double threshold;
        std::vector<Duplicate_Row> rows;
    };
    // On the equator 0.001 degrees is about 0.111 km, under 0.15, while 0.002 is about 0.222 km,
    // over it.
    const double chain = 0.15; // 1 and 2, 2 and 3 within it; 1 and 3 not
    const Case cases[] = {
        {"empty list", {}, 1.0, {}},
        {"one POI", {{"1", "2"}}, 1.0, {}},
        {"equal values written differently",
         {{"10.5", "3"}, {"11", "3"}, {"10.50", "3.0"}},
         0.0,
         {{1, true, 0}, {3, false, 0}}},
        {"no coordinates are 0, 0 in exact mode",
         {{"", ""}, {"0", "0"}, {"5", "5"}, {"abc", ""}},
         0.0,
         {{1, true, 0}, {2, false, 0}, {4, false, 0}}},
        {"no coordinates are 0, 0 at any distance",
         {{"", ""}, {"5", "5"}, {"", ""}},
         0.001,
         {{1, true, 0}, {3, false, 0}}},
        {"a listed POI starts no group of its own",
         {{"0", "0"}, {"0", "0.001"}, {"0", "0.002"}},
         chain,
         {{1, true, 0},
          {2, false, Great_Circle_Km(0, radians(0.001), 0, 0)},
          {3, false, Great_Circle_Km(0, radians(0.002), 0, radians(0.001))}}},
        {"closer than 28.5 m is 0 km",
         {{"45", "7"}, {"45.0002", "7"}},
         0.001,
         {{1, true, 0}, {2, false, 0}}},
        {"coordinates too large to measure never match",
         {{"1e308", "1"}, {"1e308", "1"}},
         25000,
         {}},
        {"but are equal in exact mode",
         {{"1e308", "1"}, {"1e308", "1"}},
         0.0,
         {{1, true, 0}, {2, false, 0}}},
        {"a distance below 0 matches nothing", {{"1", "1"}, {"1", "1"}}, -1.0, {}},
    };
    // Each case also checks `pairScan` itself, so the reference used by the random tests is pinned
    // to known answers.
    for (const Case& c : cases) {
        load(c.coords);
        expectSameRows(Duplicate_Rows(c.threshold), c.rows, c.what);
        expectSameRows(pairScan(c.threshold), c.rows, std::string("pair scan: ") + c.what);
    }
}

// The number is zero-padded to the digit count of the list size: 7 in a list of 12 gives "07", in
// 123456 gives "00007". A 9-POI list needs no padding.
TEST(DuplicateTexts, NumbersAndDistances) {
    struct NumberCase {
        long poi;
        long count;
        const char* text;
    };
    for (const NumberCase& c : {NumberCase{7, 12, "07"}, NumberCase{7, 123, "007"},
                                NumberCase{7, 1234, "0007"}, NumberCase{7, 123456, "00007"},
                                NumberCase{123456, 123456, "123456"}, NumberCase{3, 9, "3"}})
        EXPECT_EQ(Duplicate_Number_Text(c.poi, int(QString::number(c.count).size())), c.text)
            << c.count;

    // Distances show at most two decimals with no leading zero and trailing zeros dropped, and a
    // group start shows "-". 0.25 km is about 0.155 mi, so ".16 mi"; 1.005 km comes out as "1 km".
    struct DistanceCase {
        Duplicate_Row row;
        int units;
        const char* text;
    };
    for (const DistanceCase& c :
         {DistanceCase{{1, true, 0}, 0, "-"}, DistanceCase{{2, false, 0}, 0, "0 km"},
          DistanceCase{{2, false, 0}, 1, "0 mi"}, DistanceCase{{2, false, 0.25}, 0, ".25 km"},
          DistanceCase{{2, false, 0.25}, 1, ".16 mi"},
          DistanceCase{{2, false, 12.345678}, 0, "12.35 km"},
          DistanceCase{{2, false, 1.005}, 0, "1 km"}})
        EXPECT_EQ(Duplicate_Distance_Text(c.row, c.units), c.text) << c.row.km;
}

TEST_F(DuplicatesTest, DeleteRemovesTheCheckedPOIsOfAnUnchangedList) {
    // Positions 1, 3 and 5 are equal and 2 and 4 are equal, so the rows are 1-, 3, 5, 2-, 4, five
    // in all. A six-POI list needs one digit.
    load({{"1", "1"}, {"2", "2"}, {"1", "1"}, {"2", "2"}, {"1", "1"}, {"3", "3"}});
    Dup_Threshold = 0.0;
    Duplicate_Search s = Find_Dup(0);
    ASSERT_EQ(s.rows.size(), 5u);
    EXPECT_FALSE(s.cancelled);
    EXPECT_EQ(s.digits, 1);

    // Nothing checked: nothing removed, not marked modified.
    std::vector<char> none(s.rows.size(), 0);
    EXPECT_EQ(Delete_Checked_Duplicates(s, none), 0);
    EXPECT_EQ(POI_Count(), 6);
    EXPECT_EQ(Modified_Flag, 0);

    // A numbered row that no longer exists removes nothing.
    Duplicate_Search stale = s;
    // POI 40 is past the list's end. Checking every row except POI 1 and POI 2 removes 3, 5 and 4
    // and skips 40, leaving P1, P2 and P6.
    stale.rows.push_back({40, false, 0});
    std::vector<char> all(stale.rows.size(), 1);
    all[0] = 0; // POI 1 kept
    all[3] = 0; // POI 2 kept
    EXPECT_EQ(Delete_Checked_Duplicates(stale, all), 3);
    EXPECT_EQ(Modified_Flag, 1);
    ASSERT_EQ(POI_Count(), 3);
    EXPECT_EQ(POI_Array.field(1, PoiField::Name), "P1");
    EXPECT_EQ(POI_Array.field(2, PoiField::Name), "P2");
    EXPECT_EQ(POI_Array.field(3, PoiField::Name), "P6");
}

// Any of these changes after the search makes the delete return -1 and leaves the count as it was.
TEST_F(DuplicatesTest, DeleteRefusesAListChangedSinceTheSearch) {
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"sorted",
         [] {
             POI_Array.permute({2, 1, 3});
         }},
        {"edited", [] { POI_Array.setField(2, PoiField::Name, "edited"); }},
        {"one removed", [] { POI_Array.erase(3); }},
        {"replaced by another list",
         [] {
             POI_Array.clear();
             for (int k = 0; k < 3; ++k) POI_Array.append(POI_Record{});
         }},
    };
    for (const Change& c : changes) {
        load({{"1", "1"}, {"1", "1"}, {"1", "1"}});
        const Duplicate_Search s = Find_Dup(0);
        c.apply();
        const long before = POI_Count();
        EXPECT_EQ(Delete_Checked_Duplicates(s, std::vector<char>(s.rows.size(), 1)), -1) << c.what;
        EXPECT_EQ(POI_Count(), before) << c.what;
    }
    // Distances and marks are not edits of the list.
    load({{"1", "1"}, {"1", "1"}});
    const Duplicate_Search s = Find_Dup(0);
    POI_Array.setDistance(1, 3.0);
    POI_Array.setMarkFlag(2, 1);
    // Only row 1, POI 2, is checked, so exactly one POI goes.
    EXPECT_EQ(Delete_Checked_Duplicates(s, {0, 1}), 1);
}

// Lists of 1500 and 1501 POIs: only the longer one opens a progress frame, both run busy during
// the steps, and neither is busy after. A cancel left from before must not stop the search.
TEST_F(DuplicatesTest, FindDupRunsBusyWithTheFrameOnlyForLongLists) {
    for (long n : {1500L, 1501L}) {
        std::vector<Coord> coords(std::size_t(n), Coord{"1", "1"});
        load(coords);
        io.progressStarts = 0;
        io.busyInStep = false;
        io.setCancelRequested(true); // a stale cancel of an earlier operation
        const Duplicate_Search s = Find_Dup(1);
        EXPECT_EQ(io.progressStarts, n > 1500 ? 1 : 0) << n;
        EXPECT_TRUE(io.busyInStep) << n;
        EXPECT_FALSE(io.busy());
        // All POIs share one position, so every POI has a row in a single group; 1500 and 1501
        // both need four digits.
        EXPECT_EQ(long(s.rows.size()), n);
        EXPECT_EQ(s.digits, 4);
        EXPECT_EQ(s.units, 1);
        EXPECT_FALSE(s.cancelled);
    }
}

// A 200 by 100 grid with 0.0001-degree steps, about 11 m apart in latitude, so a 0.05 km threshold
// links many neighbours. The list is long enough for a progress frame.
TEST_F(DuplicatesTest, CloseWindowDuringTheSearchStopsIt) {
    std::vector<Coord> coords;
    for (int k = 0; k < 20000; ++k)
        coords.push_back({number(40 + (k % 200) * 0.0001), number(-3 + (k / 200) * 0.0001)});
    load(coords);
    Dup_Threshold = 0.05;
    // Requests a cancel at the first progress step, as closing the window during the search would.
    io.onStep = [&] { io.setCancelRequested(true); };
    const Duplicate_Search s = Find_Dup(0);
    EXPECT_TRUE(s.cancelled);
    // The search stops after the step where the cancel came, with fewer rows than a full search.
    EXPECT_EQ(io.progressSteps.size(), 1);
    EXPECT_LT(s.rows.size(), Duplicate_Rows(0.05).size());
}

TEST_F(DuplicatesTest, RemovePOIsKeepsTheOrderOfTheRest) {
    load({{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}});
    // Zero, -1, 9 (past the end) and the repeated 2 remove nothing extra, so only POIs 4 and 2 go;
    // the rest keep their order.
    EXPECT_EQ(Remove_POIs({4, 2, 2, 0, 9, -1}), 2);
    ASSERT_EQ(POI_Count(), 3);
    EXPECT_EQ(POI_Array.field(1, PoiField::Name), "P1");
    EXPECT_EQ(POI_Array.field(2, PoiField::Name), "P3");
    EXPECT_EQ(POI_Array.field(3, PoiField::Name), "P5");
    EXPECT_EQ(Remove_POIs({}), 0);
    EXPECT_EQ(POI_Count(), 3);
}

} // namespace
