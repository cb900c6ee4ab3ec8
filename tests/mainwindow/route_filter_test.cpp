/*
 * Tests the route filter, which keeps only the POIs within a search distance of the points of the
 * selected routes. The fixtures fill POI_Array, Route_Table and Route_Points directly, and
 * Route_Visit_Order turns one flag per route into the list of point numbers to visit.
 * measureEveryPair is a brute-force model of First_Route_Points: random lists, including points
 * met twice, must give the same first point per POI, and after a cancel they must match up to the
 * point reached. The other tests drive Find_POI_on_Route and Find_POI_Route_OK through the
 * scripted user I/O of the fixture.
 */
#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "list_fixture.h"
#include "mainwindow/route_filter.h"
#include "services/units.h"
#include "services/user_io.h"

#include <random>

using namespace qvn;

namespace {

struct Coord {
    QString lat, lon;
};

void loadPois(const std::vector<Coord>& coords) {
    POI_Array.clear();
    for (std::size_t k = 0; k < coords.size(); ++k) {
        POI_Record r;
        r.Name = QStringLiteral("P%1").arg(k + 1);
        r.Latitude = coords[k].lat;
        r.Longitude = coords[k].lon;
        // A distance other than -1; the search test expects every kept POI to have -1 afterwards.
        r.Distance = 12.0;
        POI_Array.append(r);
    }
}

// Routes one after another in Route_Points.
void loadRoutes(const std::vector<std::vector<Coord>>& routes) {
    // Route and point numbers are 1-based: the first point stored goes to index 1.
    Route_Table.clear();
    Route_Points.clear();
    Route_Count = 0;
    Route_Point_Count = 0;
    for (const auto& points : routes) {
        Route_Record r;
        r.Name = QStringLiteral("R%1").arg(Route_Count + 1);
        if (!points.empty()) {
            // A route without points leaves First_Point and Last_Point as Route_Record gives them.
            r.First_Point = Route_Point_Count + 1;
            for (const Coord& c : points)
                Route_Points[++Route_Point_Count] = Text_Triple{c.lat, c.lon, QString()};
            r.Last_Point = Route_Point_Count;
        }
        Route_Table[++Route_Count] = r;
    }
}

// Every POI measured from every visited point in turn, as the list's
// distances are (from the POI to the point, capped at 5100 km): the number of
// the first point within reach, 0 for none.
std::vector<std::uint32_t> measureEveryPair(const std::vector<long>& visit, double km,
                                            std::uint32_t upTo) {
    const long n = POI_Count();
    std::vector<std::uint32_t> first(std::size_t(n), 0);
    // v is the 1-based position in visit, so a POI's entry names the first visited point in reach,
    // not the point's number in Route_Points.
    for (std::uint32_t v = 1; v <= upTo && v <= visit.size(); ++v) {
        const Text_Triple& p = Route_Points[visit[v - 1]];
        const double plat = radians(leading_number(p.Latitude()));
        const double plon = radians(leading_number(p.Longitude()));
        for (long i = 1; i <= n; ++i) {
            const double lat = radians(leading_number(POI_Array.field(i, PoiField::Latitude)));
            const double lon = radians(leading_number(POI_Array.field(i, PoiField::Longitude)));
            double d = Great_Circle_Km(lat, lon, plat, plon);
            // With the cap, any km of kDistanceCapKm or more keeps every POI whose distance could
            // be measured.
            if (d > kDistanceCapKm) d = kDistanceCapKm;
            // The <= keeps a POI lying exactly at km, and the == 0 check lets a later point, or
            // the same point met again, never replace an earlier one.
            if (d <= km && first[std::size_t(i - 1)] == 0) first[std::size_t(i - 1)] = v;
        }
    }
    return first;
}

QString number(double v) {
    // 17 significant digits, so the text reads back as the same double.
    return QString::number(v, 'g', 17);
}

// About 4% of the points have no position, 3% are "-0","0", and 2% have latitude 1e308, which is
// out of range. The rest fall in a box of half-width spread degrees around lat0, lon0.
Coord randomCoord(std::mt19937& rng, double lat0, double lon0, double spread) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double pick = unit(rng);
    if (pick < 0.04) return {"", ""};
    if (pick < 0.07) return {"-0", "0"};
    if (pick < 0.09) return {"1e308", "3"};
    return {number(lat0 + spread * (2 * unit(rng) - 1)),
            number(lon0 + spread * (2 * unit(rng) - 1))};
}

using RouteFilterTest = test::ListTest<>;

TEST_F(RouteFilterTest, RandomListsKeepWhatMeasuringEveryPairKeeps) {
    // Covers zero, a negative distance, the 5100 km cap and a distance past it. The trials cycle
    // through these values in order.
    const double distances[] = {0.0, 0.001, 0.02, 0.0285, 0.05, 0.3, 1.0, 25.0, 5100.0, 9000.0, -1};
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 1500; ++trial) {
        const double km = distances[std::size_t(trial) % std::size(distances)];
        // In one trial of five, the centre sits beside the pole, and in one of five beside the
        // antimeridian, so the spread can reach past 90 or 180.
        const double lat0 = unit(rng) < 0.2 ? 89.9999 : -80 + 160 * unit(rng);
        const double lon0 = unit(rng) < 0.2 ? 179.9999 : -180 + 360 * unit(rng);
        // About 111 km per degree: for km 0.3 this is 0.0027 degrees times 0.5 to 3.5, so the
        // points fall on both sides of the search distance.
        const double spread = (km > 0 && km < 100 ? km : 0.05) / 111.0 * (0.5 + 3 * unit(rng));
        std::vector<Coord> pois;
        for (int k = int(rng() % 30); k > 0; --k)
            pois.push_back(randomCoord(rng, lat0, lon0, spread));
        std::vector<std::vector<Coord>> routes(1 + rng() % 3);
        for (auto& r : routes) {
            for (int k = int(rng() % 12); k > 0; --k) {
                if (!r.empty() && unit(rng) < 0.15)
                    r.push_back(r[rng() % r.size()]); // a point met again
                else
                    r.push_back(randomCoord(rng, lat0, lon0, spread));
            }
        }
        loadPois(pois);
        loadRoutes(routes);
        QString flags;
        // One flag per route, each route selected with a chance of 70%.
        for (long k = 0; k < Route_Count; ++k) flags += unit(rng) < 0.7 ? '1' : '0';
        const std::vector<long> visit = Route_Visit_Order(flags);
        const auto want = measureEveryPair(visit, km, std::uint32_t(visit.size()));
        EXPECT_EQ(First_Route_Points(visit, km), want)
            << "trial " << trial << " distance " << km << " flags " << flags.toStdString();
        // Stops at the first failing trial, so its trace is the only one reported.
        if (HasFailure()) return;
    }
}

TEST_F(RouteFilterTest, ACancelKeepsThePOIsNearThePointsReached) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<Coord> pois, route;
        for (int k = 1 + int(rng() % 25); k > 0; --k)
            pois.push_back(randomCoord(rng, 10, 20, 0.02));
        for (int k = 1 + int(rng() % 20); k > 0; --k)
            route.push_back(randomCoord(rng, 10, 20, 0.02));
        loadPois(pois);
        loadRoutes({route});
        const std::vector<long> visit = Route_Visit_Order("1");
        // The callback returns true stopAt times and then false, so the search is cancelled within
        // its first six steps.
        const int stopAt = int(rng() % 6);
        int calls = 0;
        std::uint32_t reached = 0;
        auto first = First_Route_Points(
            visit, 0.5, [&](long, long) { return calls++ < stopAt; }, &reached, 1);
        // The search may or may not have counted points past the one reached. Only entries up to
        // reached are compared.
        for (auto& f : first)
            if (f > reached) f = 0;
        EXPECT_EQ(first, measureEveryPair(visit, 0.5, reached)) << "trial " << trial;
        if (HasFailure()) return;
    }
}

TEST_F(RouteFilterTest, SearchKeepsTheNearPOIsInOrderAndMarksThem) {
    // P2 lies exactly at the search distance from the point: kept.
    const double at = Great_Circle_Km(radians(50.01), radians(8), radians(50), radians(8));
    // P1 is about 111 km away and P4 has no position, so both go. P5, only metres away, stays.
    loadPois({{"51", "8"}, {"50.01", "8"}, {"50", "8"}, {"", ""}, {"50.0001", "8.0001"}});
    loadRoutes({{{"50", "8"}}});
    // Only P1, which the search removes, is marked. The checks below show that the search marks
    // every POI it keeps.
    POI_Array.setMarkFlag(1, 1);
    // The current POI is set past the kept count. The search makes it 1.
    Current_POI = 4;
    Find_POI_on_Route("1", number(at));
    ASSERT_EQ(POI_Count(), 3);
    const char* names[] = {"P2", "P3", "P5"};
    for (long i = 1; i <= 3; ++i) {
        EXPECT_EQ(POI_Array.field(i, PoiField::Name), names[i - 1]);
        EXPECT_EQ(POI_Array.markFlag(i), 1);
        EXPECT_EQ(POI_Array.distance(i), -1.0);
    }
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(Current_POI, 1);
    EXPECT_EQ(io.progressStarts, 1);
    EXPECT_EQ(io.progressEnds, 1);
}

TEST_F(RouteFilterTest, EverySelectedRouteIsSearchedAndTheOthersRemoved) {
    // Twenty routes of one point each, one POI beside each point.
    std::vector<std::vector<Coord>> routes;
    std::vector<Coord> pois;
    for (int k = 0; k < 20; ++k) {
        routes.push_back({{number(10 + k), "5"}});
        // 0.001 degrees north of its route's point, about 0.11 km, well inside the 2 km used
        // below.
        pois.push_back({number(10 + k + 0.001), "5"});
    }
    loadPois(pois);
    loadRoutes(routes);
    std::vector<bool> selected(20, true);
    // R2 and R5 go. Their points stay in Route_Points but are not visited, so P2 and P5 are
    // removed as well.
    selected[1] = false;
    selected[4] = false;
    ASSERT_EQ(Find_POI_Route_OK("2", 0, selected), Route_OK_Outcome::Accepted);
    EXPECT_EQ(Route_Search_Distance, "2");
    ASSERT_EQ(Route_Count, 18);
    EXPECT_EQ(Route_Table[1].Name, "R1");
    EXPECT_EQ(Route_Table[2].Name, "R3");
    EXPECT_EQ(Route_Table[18].Name, "R20");
    EXPECT_EQ(Route_Point_Count, 20); // the points stay
    Find_POI_on_Route(All_Route_Flags(), Route_Search_Distance);
    // The POIs of routes 17 to 20 are kept as well.
    ASSERT_EQ(POI_Count(), 18);
    EXPECT_EQ(POI_Array.field(18, PoiField::Name), "P20");
    EXPECT_EQ(POI_Array.field(2, PoiField::Name), "P3");
}

TEST_F(RouteFilterTest, OKRefusesAnEmptyDistanceOrNoNumberOrNoRoute) {
    struct Case {
        QString distance;
        std::vector<bool> selected;
        const QString* message;
        Route_OK_Outcome outcome;
    };
    // A refused distance puts the focus back in the box; no route does not.
    const auto refused = Route_OK_Outcome::Distance_Refused;
    const auto noRoute = Route_OK_Outcome::No_Selection;
    const Case cases[] = {
        {"", {true, true}, &Route_No_Distance_Message, refused},
        {"   ", {true, false}, &Route_No_Distance_Message, refused},
        {"abc", {true, true}, &Route_Distance_Not_Number_Message, refused},
        {"-5", {true, true}, &Route_Distance_Not_Number_Message, refused},
        {"-0,5", {true, true}, &Route_Distance_Not_Number_Message, refused},
        {"6km", {true, true}, &Route_Distance_Not_Number_Message, refused},
        {"1e3", {true, true}, &Route_Distance_Not_Number_Message, refused},
        {"1,5.0", {true, true}, &Route_Distance_Not_Number_Message, refused},
        {".", {true, true}, &Route_Distance_Not_Number_Message, refused},
        // Too long to be read as a number.
        {"1" + QString(400, u'0'), {true, true}, &Route_Distance_Not_Number_Message, refused},
        {"10", {false, false}, &Route_No_Selection_Message, noRoute},
        {"10", {}, &Route_No_Selection_Message, noRoute},
    };
    for (const Case& c : cases) {
        loadPois({{"1", "1"}, {"2", "2"}});
        loadRoutes({{{"1", "1"}}, {{"2", "2"}}});
        // Each case starts from the same lists and stored distance, so the checks below show that
        // a refused OK changes nothing.
        Route_Search_Distance = "7";
        io.shown.clear();
        EXPECT_EQ(Find_POI_Route_OK(c.distance, 0, c.selected), c.outcome)
            << c.distance.toStdString();
        EXPECT_EQ(io.lastMessage(), *c.message);
        EXPECT_EQ(Route_Count, 2);
        EXPECT_EQ(POI_Count(), 2);
        EXPECT_EQ(Route_Search_Distance, "7");
    }
}

TEST_F(RouteFilterTest, DistanceBoxInTheUnitsChoice) {
    struct Case {
        const char* text;
        int units;
        const char* stored;
    };
    // A decimal comma is read as the point, as in the edit window's number boxes.
    for (const Case& c :
         {Case{"6", 1, "9.7"}, Case{"10", 0, "10"}, Case{"0.5", 0, ".5"}, Case{"0,5", 0, ".5"},
          Case{" 2.25", 0, "2.2"}, Case{"3,", 1, "4.8"}, Case{"+0", 0, "0"}, Case{"-0", 0, "0"}}) {
        // Unit choice 1 converts: 6 becomes 9.7 and 3 becomes 4.8, about 1.609 each. The stored
        // text keeps at most one decimal and drops a leading zero.
        loadRoutes({{{"1", "1"}}});
        ASSERT_EQ(Find_POI_Route_OK(c.text, c.units, {true}), Route_OK_Outcome::Accepted) << c.text;
        EXPECT_EQ(Route_Search_Distance, c.stored) << c.text;
    }
}

TEST_F(RouteFilterTest, LimitsOfTheSearch) {
    // From 5100 km on, every POI with a position is kept (distances are capped).
    loadPois({{"0", "0"}, {"-60", "170"}, {"1e308", "0"}});
    // Both POIs with a position are kept, though (-60,170) lies nearly across the globe from the
    // point. The latitude 1e308 is dropped.
    loadRoutes({{{"60", "-10"}}});
    Find_POI_on_Route("1", "5100");
    EXPECT_EQ(POI_Count(), 2);

    // A route without points contributes nothing: nothing is near.
    loadPois({{"0", "0"}});
    loadRoutes({{}});
    Find_POI_on_Route("1", "10");
    EXPECT_EQ(POI_Count(), 0);

    // An empty list: nothing happens at all.
    POI_Array.clear();
    loadRoutes({{{"1", "1"}}});
    io.progressStarts = 0;
    Find_POI_on_Route("1", "10");
    EXPECT_EQ(io.progressStarts, 0);
}

TEST_F(RouteFilterTest, CancelDuringTheSearch) {
    std::vector<Coord> pois;
    // POIs about 1.1 m apart, and route points about 33 m apart, searched within 10 m.
    for (int k = 0; k < 30000; ++k) pois.push_back({number(40 + k * 1e-5), "3"});
    loadPois(pois);
    std::vector<Coord> route;
    for (int k = 0; k < 1000; ++k) route.push_back({number(40 + k * 3e-4), "3"});
    loadRoutes({route});
    // Asks for a cancel at the first progress step, so the search stops long before the last
    // point.
    struct StepCancel : ScriptedUserIo {
        void progressStep(long k, long n) override {
            ScriptedUserIo::progressStep(k, n);
            setCancelRequested(true);
        }
    } cancelling;
    setUserIo(&cancelling);
    Find_POI_on_Route("1", "0.01");
    setUserIo(&io);
    // Only the POIs near the points reached stay: fewer than all.
    EXPECT_GT(POI_Count(), 0);
    EXPECT_LT(POI_Count(), 30000);
    // P1 shares the first route point's position, so the points reached before the cancel include
    // its point.
    EXPECT_EQ(POI_Array.field(1, PoiField::Name), "P1");
}

} // namespace
