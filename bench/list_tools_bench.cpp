// The list tools on 500000 generated POIs (5% without coordinates, 10% exact
// copies of others): prints the time of each tool next to its target.
//
//   list_tools_bench [POIs]
#include "document/poi_store.h"
#include "mainwindow/best_route.h"
#include "mainwindow/duplicates.h"
#include "mainwindow/list_scan.h"
#include "mainwindow/list_search.h"
#include "mainwindow/replace_field.h"
#include "mainwindow/route_filter.h"
#include "mainwindow/sorting.h"
#include "services/settings.h"
#include "services/user_io.h"
#include "web/web_browser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <time.h>

using namespace qvn;

namespace {

// Quiet, and says Yes to the long-run warning of the best route.
class BenchIo : public UserIo {
public:
    void message(const QString&, const QString&, MsgIcon) override {}
    int question(const QString& prompt, const QString&, MsgIcon, int defaultButton, bool,
                 const QStringList&, int) override {
        return prompt == Best_Route_Warning ? 2 : 1;
    }
    void progressStart(bool cancellable) override {
        if (cancellable) setCancelRequested(false);
    }
    void progressStep(long, long) override {}
    void progressEnd() override {}
    void pumpEvents() override {}
};

// POIs around 3000 towns of a continent, a few km from their town's centre.
void fillList(long n) {
    Reset_Document();
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> spread(0.0, 1.0);
    struct Town {
        double lat, lon, km;
    };
    std::vector<Town> towns(3000);
    for (Town& t : towns)
        t = {25.0 + 24.0 * unit(rng), -124.0 + 57.0 * unit(rng), 1.0 + 15.0 * unit(rng)};
    const QString source = QStringLiteral("/home/user/poi/north-america.gpx");
    const QStringList states = {"CA", "TX", "NY", "WA", "OR", "FL", "IL", "CO", "AZ", "NV"};
    const QStringList kinds = {"Coffee", "Fuel", "Hotel", "Camping", "Museum", "Parking"};
    std::vector<long> copies;
    for (long i = 1; i <= n; ++i) {
        if (i > 10 && unit(rng) < 0.10) {
            copies.push_back(i);
            POI_Array.append(POI_Array.get(1 + long(rng() % std::uint32_t(i - 1))));
            continue;
        }
        POI_Record r;
        const Town& t = towns[rng() % towns.size()];
        if (unit(rng) >= 0.05) {
            const double lat = t.lat + spread(rng) * t.km / 111.0;
            const double lon = t.lon + spread(rng) * t.km / (111.0 * std::cos(t.lat * M_PI / 180));
            r.Latitude = QString::number(lat, 'f', 6);
            r.Longitude = QString::number(lon, 'f', 6);
        }
        const QString& kind = kinds[int(rng() % kinds.size())];
        r.Name = QStringLiteral("%1 %2 #%3").arg(kind).arg(rng() % 5000).arg(i);
        r.Comment = QStringLiteral("Open 6am-9pm");
        r.Description = kind + QStringLiteral(" with parking &amp; wifi");
        r.Address = QStringLiteral("%1 Main Street").arg(rng() % 9000 + 100);
        r.City = QStringLiteral("Town %1").arg(rng() % 3000);
        r.State = states[int(rng() % states.size())];
        r.Country = QStringLiteral("USA");
        r.PostCode = QString::number(10000 + rng() % 89999);
        r.Phone = QStringLiteral("+1-541-555-%1").arg(rng() % 10000, 4, 10, QLatin1Char('0'));
        r.Elevation = QStringLiteral("123.4");
        r.Time = QStringLiteral("2026-01-15T10:20:30Z");
        r.Symbol = QStringLiteral("Flag, Blue");
        r.Category = kind;
        r.Source_File = source;
        r.Distance = -1;
        POI_Array.append(r);
    }
}

// A route of points about 100 m apart wandering from town to town.
void fillRoute(long points) {
    Route_Table.clear();
    Route_Points.clear();
    std::mt19937 rng(777);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    double lat = 37.0, lon = -100.0, heading = 0.3;
    for (long p = 1; p <= points; ++p) {
        heading += 0.05 * unit(rng);
        lat += 0.0009 * std::cos(heading);
        lon += 0.0009 * std::sin(heading) / std::cos(lat * M_PI / 180);
        if (lat > 49 || lat < 25) heading += M_PI;
        Route_Points[p] =
            Text_Triple{QString::number(lat, 'f', 6), QString::number(lon, 'f', 6), QString()};
    }
    Route_Table[1] = Route_Record{QStringLiteral("Long drive"), 1, points};
    Route_Count = 1;
    Route_Point_Count = points;
}

// Answers every request at once; raises the cancel flag when the first step is done.
class StubBrowser : public WebBrowser {
public:
    long requests = 0;
    long firstStep = 0;
    QElapsedTimer* clock = nullptr;
    double firstStepSeconds = 0;
    void Navigate2(const QString& target) override {
        setLocation(target);
        if (Is_Blank_Target(target)) return;
        if (++requests == firstStep) {
            firstStepSeconds = double(clock->nsecsElapsed()) / 1e9;
            userIo().setCancelRequested(true);
        }
    }
    bool Busy() const override { return false; }
    QString BodyText() override { return QStringLiteral("Drive (~12.3 km - about 15 mins)"); }
    void Stop() override {}
};

int failures = 0;
double lastCpu = 0; // processor seconds of every thread during the last timed() call

double processCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The machine's load: other programs running at the same time slow every figure.
QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2)
                                       : QStringLiteral("unknown");
}

void report(const char* what, double seconds, double target, const QString& extra = {}) {
    const bool ok = seconds <= target;
    if (!ok) ++failures;
    std::printf("%-44s %7.3f s  cpu %6.3f s  (target <= %.1f s) %s %s\n", what, seconds, lastCpu,
                target, ok ? "ok" : "SLOW", extra.toLocal8Bit().constData());
    std::fflush(stdout);
}

double timed(const std::function<void()>& fn) {
    QElapsedTimer t;
    const double cpu = processCpu();
    t.start();
    fn();
    lastCpu = processCpu() - cpu;
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchIo io;
    setUserIo(&io);
    const long n = argc > 1 ? std::atol(argv[1]) : kMaxPois;
    std::printf("POIs: %ld, threads: %zu, load average: %s\n", n, Part_Threads(),
                loadAverage().toLatin1().constData());

    QElapsedTimer gen;
    gen.start();
    fillList(n);
    std::printf("%-44s %7.3f s\n", "generating the list", double(gen.nsecsElapsed()) / 1e9);

    report("sort by name", timed([] { Sort_List_By_Text(PoiField::Name); }), 1.5);
    Current_POI = 1;
    report("sort by location", timed([] { Sort_List_By_Location(); }), 1.0);

    fillList(n);
    for (double km : {0.0, 0.05, 1.0, 10.0}) {
        std::size_t rows = 0;
        const double s = timed([&] { rows = Duplicate_Rows(km).size(); });
        const QString what = km == 0.0 ? QStringLiteral("duplicates, exact coordinates")
                                       : QStringLiteral("duplicates within %1 km").arg(km);
        report(what.toLatin1().constData(), s, km == 0.0 ? 1.0 : 2.0,
               QStringLiteral("(%1 rows)").arg(rows));
    }

    report("search without a hit",
           timed([] { Find_Next_Hit(Find_Words(QStringLiteral("zqxj nowhere")), 0, false); }), 1.0);

    report("replace field (City)", timed([] {
               Replace_Field_All(QStringLiteral("City"), QStringLiteral("Springfield"), 0);
           }),
           1.0);

    {
        Internet_Disabled = false;
        StubBrowser browser;
        QElapsedTimer clock;
        browser.clock = &clock;
        browser.firstStep = POI_Count() - 1;
        Current_POI = 1;
        clock.start();
        const double cpu = processCpu();
        Sort_By_Best_Route(browser, {});
        lastCpu = processCpu() - cpu; // the whole run: the first step and the rest in list order
        report("best route, one step with a stub answer", browser.firstStepSeconds, 1.0,
               QStringLiteral("(%1 requests)").arg(browser.firstStep));
    }

    fillList(n);
    fillRoute(100000);
    long kept = 0;
    const double route = timed([&] {
        Find_POI_on_Route(All_Route_Flags(), QStringLiteral("1"));
        kept = POI_Count();
    });
    report("POIs within 1 km of a 100000-point route", route, 1.0,
           QStringLiteral("(%1 kept)").arg(kept));

    setUserIo(nullptr);
    std::printf("load average at the end: %s\n", loadAverage().toLatin1().constData());
    std::printf("%s\n", failures == 0 ? "all within their targets" : "SOME OVER THEIR TARGETS");
    return failures == 0 ? 0 : 1;
}
