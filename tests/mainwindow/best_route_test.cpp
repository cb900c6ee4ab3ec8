#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "list_fixture.h"
#include "mainwindow/best_route.h"
#include "services/codepage.h"
#include "services/settings.h"
#include "services/system_utils.h"
#include "services/user_io.h"
#include "support/recording_launcher.h"
#include "support/test_env.h"
#include "web/service_query.h"
#include "web/web_browser.h"

#include <QHash>
#include <QUrlQuery>

using namespace qvn;

namespace {

// A browser that answers at once, by the POI names behind saddr and daddr.
class StandInBrowser : public WebBrowser {
public:
    // Answers by "from>to" (POI names); a missing pair gets fallbackAnswer.
    QHash<QString, QStringList> answers; // several answers are used up in turn
    QString fallbackAnswer = QStringLiteral("Nothing to see here");
    QStringList asked;  // "from>to" of every request, blank pages left out
    bool hang = false;  // stays busy: every wait runs out of time
    int reachable = -1; // requests answered before the service goes away (-1: all)

    void Navigate2(const QString& target) override {
        setLocation(target);
        body_.clear();
        if (Is_Blank_Target(target)) return;
        const QUrlQuery q(QUrl(target).query());
        const QString pair =
            nameAt(q.queryItemValue("saddr")) + ">" + nameAt(q.queryItemValue("daddr"));
        asked << pair;
        if (hang) return;
        if (reachable >= 0 && asked.size() > reachable) {
            setUnreachable();
            return;
        }
        QStringList& queue = answers[pair];
        body_ =
            queue.isEmpty() ? fallbackAnswer : (queue.size() > 1 ? queue.takeFirst() : queue[0]);
    }
    bool Busy() const override { return hang && !Is_Blank_Target(LocationURL()); }
    QString BodyText() override { return Busy() ? QString() : body_; }
    // A hung service stays hung when the wait for it gives up.
    void Stop() override {}

    // POIs sit at latitude k, longitude k for P<k>.
    static QString nameAt(const QString& latLon) {
        return "P" + QString::number(int(latLon.section(',', 0, 0).toDouble()));
    }

private:
    QString body_;
};

QString km(double v) {
    return QStringLiteral("Drive (~%1 km - about 9 mins)").arg(v);
}

class BestRouteTest : public test::ListTest<> {
protected:
    void SetUp() override {
        ListTest::SetUp();
        platform::setLauncher(&launcher);
        Internet_Disabled = false;
        Directions_Address = "https://directions.example";
    }
    void TearDown() override {
        platform::setLauncher(nullptr);
        ListTest::TearDown();
        Internet_Disabled = false;
        Web_Timeout_Seconds = 30;
    }
    // n POIs named P1..Pn at latitude and longitude k.
    void load(int n) {
        POI_Array.clear();
        for (int k = 1; k <= n; ++k) {
            POI_Record r;
            r.Name = QStringLiteral("P%1").arg(k);
            r.Latitude = QString::number(k);
            r.Longitude = QString::number(k);
            r.Distance = k;
            POI_Array.append(r);
        }
    }
    QStringList names() const {
        QStringList out;
        for (long i = 1; i <= POI_Count(); ++i) out << POI_Array.field(i, PoiField::Name);
        return out;
    }
    // Runs the command answering No to the log and to the map.
    void run() {
        io.queueAnswer(1);
        io.queueAnswer(1);
        Sort_By_Best_Route(browser, [this] { ++mapShown; });
    }

    StandInBrowser browser;
    test::RecordingLauncher launcher;
    int mapShown = 0;
};

TEST(DirectionsPage, TheDistanceBeforeAbout) {
    struct Case {
        const char* text;
        Directions_Reading::Kind kind;
        double value;
    };
    const Case cases[] = {
        {"Drive (~12.3 km - about 15 mins)", Directions_Reading::Distance, 12.3},
        {"Drive (~1,234.5 mi - about 20 hours)", Directions_Reading::Distance, 1234.5},
        {"Walk (~500 m - about 6 mins)", Directions_Reading::Distance, 0.5},
        {"Walk (~5,280 ft - about 2 mins)", Directions_Reading::Distance, 1.0},
        {"Row (~7 yd - about 1 min)", Directions_Reading::Distance, 7.0},
        {"Drive (~abc km - about 2 mins)", Directions_Reading::Distance, 0.0},
        {"x 12.5 km - about 3", Directions_Reading::Distance, 0.5},
        {"x 12.5 km - about", Directions_Reading::Other, 0.0},
        {"12 km - about 3 mins", Directions_Reading::Other, 0.0},
        {"km - about 3 mins", Directions_Reading::Other, 0.0},
        {" - about 3 mins", Directions_Reading::Other, 0.0},
        {"Sorry. The start address and destination address are the same.",
         Directions_Reading::Same_Place, 0.0},
        {"We could not calculate directions between A and B.", Directions_Reading::No_Route, 0.0},
        {"we could not calculate directions", Directions_Reading::Other, 0.0},
        {"Welcome to the map", Directions_Reading::Other, 0.0},
        {"", Directions_Reading::Empty, 0.0},
    };
    for (const Case& c : cases) {
        const Directions_Reading r = Read_Directions_Page(QString::fromUtf8(c.text));
        EXPECT_EQ(r.kind, c.kind) << c.text;
        EXPECT_DOUBLE_EQ(r.value, c.value) << c.text;
    }
}

TEST(DirectionsPage, RequestsCarryTrimmedEncodedCoordinates) {
    Directions_Address = "https://maps.example.org/";
    EXPECT_EQ(Directions_Request_URL(" 47.5 ", "-122.25", "1 2", "a&b=c#d"),
              "https://maps.example.org/m/directions?saddr=47.5,-122.25&daddr=1%202,"
              "a%26b%3Dc%23d&doflg=ptm");
    Directions_Address = "http://127.0.0.1:8080";
    EXPECT_EQ(Directions_Request_URL("1", "2", "3", "4"),
              "http://127.0.0.1:8080/m/directions?saddr=1,2&daddr=3,4&doflg=ptm");
    Directions_Address = "https://maps.google.com";
}

TEST_F(BestRouteTest, NothingHappensWithoutInternetOrWithFewPOIs) {
    load(3);
    Internet_Disabled = true;
    Sort_By_Best_Route(browser, {});
    EXPECT_EQ(io.messages(), QStringList({"Internet disabled. See the Preferences to enable it."}));
    EXPECT_TRUE(browser.asked.isEmpty());
    EXPECT_EQ(Modified_Flag, 0);

    Internet_Disabled = false;
    for (int n : {0, 1}) {
        load(n);
        io.shown.clear();
        Sort_By_Best_Route(browser, {});
        EXPECT_TRUE(io.shown.isEmpty()) << n;
        EXPECT_EQ(Modified_Flag, 0);
    }
}

TEST_F(BestRouteTest, MoreThanFiftyPOIsAskFirst) {
    for (int answer : {1, 0}) {
        load(51);
        io.shown.clear();
        io.queueAnswer(answer);
        Sort_By_Best_Route(browser, {});
        ASSERT_EQ(io.shown.size(), 1);
        EXPECT_EQ(io.shown[0].text, Best_Route_Warning);
        EXPECT_EQ(io.shown[0].title, "Warning! Long Processing!");
        EXPECT_EQ(io.shown[0].captions, QStringList({"No", "Yes"}));
        EXPECT_EQ(io.shown[0].defaultButton, 1);
        EXPECT_TRUE(browser.asked.isEmpty());
        EXPECT_EQ(Modified_Flag, 0);
    }
    load(50);
    io.shown.clear();
    run();
    EXPECT_EQ(io.shown[0].text, Best_Route_Log_Question);
}

TEST_F(BestRouteTest, TheTourGoesToTheNearestByDrivingDistance) {
    load(4);
    Current_POI = 2;
    browser.answers["P2>P1"] = {km(5)};
    browser.answers["P2>P3"] = {"Walk (~900 m - about 9 mins)"};
    browser.answers["P2>P4"] = {"Walk (~3,000 ft - about 9 mins)"}; // 0.568 mi, below 0.9
    browser.answers["P4>P1"] = {"Drive (~2 mi - about 9 mins)"};
    browser.answers["P4>P3"] = {"Drive (~2 km - about 9 mins)"}; // a tie goes to the earlier POI
    run();
    EXPECT_EQ(names(), QStringList({"P2", "P4", "P1", "P3"}));
    EXPECT_EQ(browser.asked, QStringList({"P2>P1", "P2>P3", "P2>P4", "P4>P1", "P4>P3", "P1>P3"}));
    EXPECT_EQ(Current_POI, 1);
    EXPECT_EQ(Page_Top, 1);
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(POI_Array.distance(2), 4.0); // every field moves with its record
    EXPECT_EQ(io.progressSteps, QList<long>({2, 3, 4}));
    EXPECT_EQ(io.progressStarts, 1);
    EXPECT_EQ(io.progressEnds, 1);
    EXPECT_EQ(mapShown, 0);
}

TEST_F(BestRouteTest, PagesWithoutADistance) {
    struct Case {
        const char* what;
        QHash<QString, QStringList> answers;
        QStringList order;
    };
    const QString same = "The start address and destination address are the same";
    const QString none = "We could not calculate directions";
    const Case cases[] = {
        // The same address counts the distance as the crow flies (P3 is nearer than P4).
        {"same address",
         {{"P1>P2", {km(400)}}, {"P1>P3", {same}}, {"P1>P4", {same}}},
         {"P1", "P3", "P2", "P4"}},
        // A page of unexpected content is taken next; the last of them wins.
        {"other pages",
         {{"P1>P2", {"odd"}}, {"P1>P3", {km(1)}}, {"P1>P4", {"odd"}}},
         {"P1", "P4", "P2", "P3"}},
        // No directions: the last such POI, when no distance came.
        {"no directions",
         {{"P1>P2", {none}}, {"P1>P3", {none}}, {"P1>P4", {none}}},
         {"P1", "P4", "P2", "P3"}},
        {"no directions and a distance",
         {{"P1>P2", {km(90)}}, {"P1>P3", {none}}, {"P1>P4", {none}}},
         {"P1", "P2", "P3", "P4"}},
    };
    for (const Case& c : cases) {
        load(4);
        Current_POI = 1;
        browser.answers = c.answers;
        browser.fallbackAnswer = km(10);
        run();
        EXPECT_EQ(names(), c.order) << c.what;
    }
}

TEST_F(BestRouteTest, WithoutACurrentPOITheTourStartsAtTheFirst) {
    load(3);
    Current_POI = 0;
    browser.fallbackAnswer = km(1);
    run();
    EXPECT_EQ(names(), QStringList({"P1", "P2", "P3"}));
    EXPECT_EQ(browser.asked.first(), "P1>P2");
}

TEST_F(BestRouteTest, AnEmptyAnswerIsAskedOnceMoreThenTheRunGoesOnInListOrder) {
    load(4);
    Current_POI = 3;
    // P3>P1 is empty twice: "Retry", then "nothing found" ends the step at
    // once. The step has no answer: the first POI off the route comes next.
    browser.answers["P3>P1"] = {"", ""};
    browser.answers["P1>P2"] = {km(50)};
    browser.answers["P1>P4"] = {km(1)};
    run();
    EXPECT_EQ(names(), QStringList({"P3", "P1", "P2", "P4"}));
    // After the cancel every step asks once, for the first POI off the route.
    EXPECT_EQ(browser.asked, QStringList({"P3>P1", "P3>P1", "P1>P2", "P2>P4"}));
    EXPECT_EQ(io.messages(), QStringList({"Retry", "nothing found"}));

    // An answer on the second try is used.
    load(3);
    Current_POI = 1;
    io.shown.clear();
    browser.asked.clear();
    browser.answers.clear();
    browser.answers["P1>P2"] = {"", km(9)};
    browser.answers["P1>P3"] = {km(3)};
    browser.fallbackAnswer = km(1);
    run();
    EXPECT_EQ(io.messages(), QStringList({"Retry"}));
    EXPECT_EQ(names(), QStringList({"P1", "P3", "P2"}));
}

// A request that runs out of time finds no service: one message, no retry,
// and with nothing found yet the list stays as it was.
TEST_F(BestRouteTest, ARequestThatTimesOutEndsTheRunWithOneMessage) {
    load(3);
    Current_POI = 2;
    Web_Timeout_Seconds = 1;
    browser.hang = true;
    Sort_By_Best_Route(browser, [this] { ++mapShown; });
    EXPECT_EQ(io.messages(), QStringList({Service_Unreachable_Text(Directions_Address)}));
    EXPECT_EQ(browser.asked, QStringList({"P2>P1"}));
    EXPECT_EQ(names(), QStringList({"P1", "P2", "P3"}));
    EXPECT_EQ(Modified_Flag, 0);
    EXPECT_EQ(mapShown, 0);
}

// The service goes away during the run: the route found so far stays in
// front, the rest follows in list order, and one message says why.
TEST_F(BestRouteTest, AServiceThatGoesAwayKeepsTheRouteFoundSoFar) {
    load(5);
    Current_POI = 4;
    browser.answers["P4>P1"] = {km(30)};
    browser.answers["P4>P2"] = {km(10)};
    browser.answers["P4>P3"] = {km(20)};
    browser.answers["P4>P5"] = {km(40)};
    browser.reachable = 5;
    Sort_By_Best_Route(browser, [this] { ++mapShown; });
    EXPECT_EQ(io.messages(), QStringList({Service_Unreachable_Text(Directions_Address)}));
    EXPECT_EQ(io.shown.size(), 1); // neither the log nor the map is offered
    EXPECT_EQ(browser.asked, QStringList({"P4>P1", "P4>P2", "P4>P3", "P4>P5", "P2>P1", "P2>P3"}));
    EXPECT_EQ(names(), QStringList({"P4", "P2", "P1", "P3", "P5"}));
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(Current_POI, 1);
    EXPECT_EQ(mapShown, 0);
}

TEST_F(BestRouteTest, CancelDuringTheFirstStep) {
    load(5);
    Current_POI = 4;
    browser.answers["P4>P1"] = {km(30)};
    browser.answers["P4>P2"] = {km(10)};
    browser.answers["P4>P3"] = {km(20)};
    int requests = 0;
    io.onPump = [&] {
        if (++requests == 3) io.setCancelRequested(true); // after the third request
    };
    run();
    // The start, the best found so far, then the rest in list order.
    EXPECT_EQ(names(), QStringList({"P4", "P2", "P1", "P3", "P5"}));
    EXPECT_EQ(browser.asked, QStringList({"P4>P1", "P4>P2", "P4>P3", "P2>P1", "P1>P3", "P3>P5"}));
}

TEST_F(BestRouteTest, TheLogAndTheMap) {
    load(3);
    POI_Array.setField(2, PoiField::Name, "Caf\u00e9 &amp; Bar");
    Current_POI = 2;
    browser.fallbackAnswer = km(1);
    io.queueAnswer(2); // the log
    io.queueAnswer(2); // the map
    Sort_By_Best_Route(browser, [this] { ++mapShown; });
    const QList<ScriptedUserIo::Shown> questions = [&] {
        QList<ScriptedUserIo::Shown> q;
        for (const auto& s : io.shown)
            if (s.kind == ScriptedUserIo::Shown::Question) q << s;
        return q;
    }();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0].title, "Best Route Log");
    EXPECT_EQ(questions[0].defaultButton, 2);
    EXPECT_EQ(questions[1].text, Best_Route_Map_Question);
    EXPECT_EQ(questions[1].title, "View All POIs on Map");
    EXPECT_EQ(mapShown, 1);
    EXPECT_EQ(launcher.opened, QStringList({Best_Route_Log_File()}));
    EXPECT_EQ(test::readAll(Best_Route_Log_File()),
              encodeCp1252(QString("All POIs are listed as an optimized route. Click on "
                                   "'View->View All POIs on Map to see them on the map'.\r\n\r\n"
                                   " 1- Caf\u00e9 &amp; Bar\r\n 2- P1\r\n 3- P3\r\n")));
}

// A log that cannot be written whole, as on a full disk, leaves the last
// one as it was, says so, and is not shown.
TEST_F(BestRouteTest, ALogThatCannotBeFinishedKeepsTheLastOne) {
    load(3);
    browser.fallbackAnswer = km(1);
    test::writeAll(Best_Route_Log_File(), "the last log");
    io.queueAnswer(2); // the log
    io.queueAnswer(1); // no map
    {
        test::File_Size_Limit limit(8);
        Sort_By_Best_Route(browser, [this] { ++mapShown; });
    }
    EXPECT_TRUE(
        io.messages().contains("The log could not be written to " + Best_Route_Log_File() + "."))
        << qPrintable(io.messages().join('\n'));
    EXPECT_EQ(test::readAll(Best_Route_Log_File()), "the last log");
    EXPECT_TRUE(launcher.opened.isEmpty());
}

} // namespace
