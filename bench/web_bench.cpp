// Runs batch geocoding and batch reverse geocoding over 500000 POIs that
// already have their positions (and their post code, state and city), so no
// request is made and the runs measure their own walk over the list with its
// progress display and event pumping; then builds the all-POI map page for
// the same list. Prints the times; the runs should take under a second each
// and the page under two.
#include "document/poi_store.h"
#include "services/user_io.h"
#include "web/all_poi_map.h"
#include "web/geocoding.h"
#include "web/reverse_geocoding.h"
#include "web/web_browser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <ctime>

using namespace qvn;

namespace {

// Counts the requests a run makes (there should be none).
class CountingBrowser : public WebBrowser {
public:
    long requests = 0;
    void Navigate2(const QString& target) override {
        if (!Is_Blank_Target(target)) ++requests;
    }
    bool Busy() const override { return false; }
    QString BodyText() override { return {}; }
    void Stop() override {}
};

// Progress that costs what the window's does: each step runs the event loop.
class PumpingUserIo : public HeadlessUserIo {
public:
    long steps = 0;
    void progressStep(long, long) override { ++steps; }
    void pumpEvents() override { QCoreApplication::processEvents(); }
};

// Processor time of the whole process (all threads), in seconds.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    PumpingUserIo io;
    setUserIo(&io);
    for (long i = 1; i <= kMaxPois; ++i) {
        POI_Record r;
        r.Name = QStringLiteral("Starbucks Coffee #%1 &amp; Bakery").arg(i);
        r.Latitude = QString::number(30.0 + double(i % 100000) / 7919.0, 'f', 6);
        r.Longitude = QString::number(-120.0 + double(i % 77777) / 6113.0, 'f', 6);
        r.Comment = QStringLiteral("Open 6am-9pm");
        r.Address = QStringLiteral("%1 Main Street").arg(i % 9000 + 100);
        r.City = QStringLiteral("Springfield");
        r.State = QStringLiteral("OR");
        r.PostCode = QStringLiteral("97477");
        r.Phone = QStringLiteral("+1-541-555-%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
        r.Source_File = QStringLiteral("/home/user/poi-%1.gpx").arg(i % 12);
        POI_Array.append(r);
    }
    CountingBrowser browser;
    QElapsedTimer t;

    t.start();
    const Batch_Geocoding_Run geo = Batch_Geocoding(browser);
    const double geoSecs = double(t.elapsed()) / 1000.0;
    const long geoSteps = io.steps;

    io.steps = 0;
    t.start();
    const Batch_Reverse_Run rev = Batch_Reverse_Geocoding(browser);
    const double revSecs = double(t.elapsed()) / 1000.0;

    t.start();
    const double cpu0 = cpuSeconds();
    All_POIs_Page page;
    const All_POIs_Page_Status status = Build_All_POIs_Page(All_POIs_Map_Template(), false, page);
    const double pageSecs = double(t.elapsed()) / 1000.0;
    const double pageCpu = cpuSeconds() - cpu0;

    const bool ok = geo.ran && rev.ran && browser.requests == 0 && geoSecs < 1.0 && revSecs < 1.0 &&
                    status == All_POIs_Page_Status::Built && page.markers == kMaxPois &&
                    pageSecs < 2.0;
    std::printf(
        "pois: %ld\nbatch geocoding: %.3f s (%ld progress steps, %ld requests)\n"
        "batch reverse geocoding: %.3f s (%ld progress steps)\n"
        "all-POI page: %.3f s (%.3f s of processor time on all threads; %ld markers, %.1f MB)\n"
        "limits: 1 s, 1 s, 2 s -> %s\n",
        POI_Count(), geoSecs, geoSteps, browser.requests, revSecs, io.steps, pageSecs, pageCpu,
        page.markers, double(page.page.size()) / 1e6, ok ? "ok" : "OVER");
    setUserIo(nullptr);
    return ok ? 0 : 1;
}
