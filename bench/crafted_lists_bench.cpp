// The list steps after a read on crafted lists: each shape is built at a base
// size and at twice that, and the line gives both times and their ratio
// (about 2 for growth in proportion to the list). A benchmark, not a test: it
// prints figures and never judges them.
//
//   crafted_lists_bench [base size] [text found in the shapes to run]
#include "document/poi_store.h"
#include "formats/csv/workbook_output.h"
#include "mainwindow/duplicates.h"
#include "mainwindow/route_filter.h"
#include "services/settings.h"
#include "services/user_io.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace qvn;

namespace {

class QuietIo : public UserIo {
public:
    void message(const QString&, const QString&, MsgIcon) override {}
    int question(const QString&, const QString&, MsgIcon, int, bool, const QStringList&,
                 int) override {
        return 1;
    }
    void progressStart(bool) override {}
    void progressStep(long, long) override {}
    void progressEnd() override {}
    void pumpEvents() override {}
};

double timed(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e9;
}

// Export keys that differ only after the 31 characters a sheet name keeps.
QStringList keysSharingPrefix(long n) {
    QStringList keys;
    for (long k = 0; k < n; ++k)
        keys << QStringLiteral("A category with a long name, number %1").arg(k);
    return keys;
}

// Export keys that differ only in letter case.
QStringList keysDifferingInCase(long n) {
    QStringList keys;
    for (long k = 0; k < n; ++k) {
        QString key(31, u'c');
        for (int b = 0; b < 31; ++b)
            if ((k >> b) & 1) key[b] = u'C';
        keys << key;
    }
    return keys;
}

// A POI at a distance and bearing from a centre, in degrees.
POI_Record poiAt(double lat, double lon, double km, double bearing, long i) {
    POI_Record r;
    const double dLat = km * std::cos(bearing) / 111.2;
    const double dLon = km * std::sin(bearing) / (111.2 * std::cos(lat * M_PI / 180.0));
    r.Latitude = QString::number(lat + dLat, 'f', 7);
    r.Longitude = QString::number(lon + dLon, 'f', 7);
    r.Name = QStringLiteral("P%1").arg(i);
    r.Distance = -1;
    return r;
}

// n POIs: the first half on a ring 1.5 km around a centre, the second half
// within 50 m of it. With a reach of 1 km no ring POI is near a centre POI,
// yet the ring's box holds the centre.
void fillRingAndCentre(long n) {
    Reset_Document();
    for (long i = 0; i < n / 2; ++i)
        POI_Array.append(poiAt(47.0, 8.0, 1.5, 2 * M_PI * double(i) / double(n / 2), i));
    for (long i = n / 2; i < n; ++i)
        POI_Array.append(poiAt(47.0, 8.0, 0.05 * double(i % 97) / 97.0, double(i), i));
}

// A route of points points on a ring 1.5 km around the centre, and n POIs
// within 50 m of the centre.
void fillRouteRing(long n, long points) {
    Reset_Document();
    for (long i = 0; i < n; ++i)
        POI_Array.append(poiAt(47.0, 8.0, 0.05 * double(i % 97) / 97.0, double(i), i));
    Route_Table.clear();
    Route_Points.clear();
    for (long p = 1; p <= points; ++p) {
        const POI_Record r = poiAt(47.0, 8.0, 1.5, 2 * M_PI * double(p) / double(points), p);
        Route_Points[p] = Text_Triple{r.Latitude, r.Longitude, QString()};
    }
    Route_Table[1] = Route_Record{QStringLiteral("Ring"), 1, points};
    Route_Count = 1;
    Route_Point_Count = points;
}

QString g_only; // runs only the shapes whose name holds it

void line(const char* shape, long n, const std::function<double(long)>& run) {
    if (!QString::fromLatin1(shape).contains(g_only)) return;
    const double a = run(n);
    const double b = run(2 * n);
    std::printf("%-52s %8ld %8.3f s %8.3f s  ratio %5.2f\n", shape, n, a, b, a > 0 ? b / a : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QuietIo io;
    setUserIo(&io);
    const long base = argc > 1 ? std::atol(argv[1]) : 20000;
    if (argc > 2) g_only = QString::fromLocal8Bit(argv[2]);
    std::printf("%-52s %8s %10s %10s\n", "shape", "size", "time", "time x2");

    line("sheet names: keys sharing their first 31 characters", base, [](long n) {
        const QStringList keys = keysSharingPrefix(n);
        return timed([&] { Workbook_Sheet_Names(keys); });
    });
    line("sheet names: keys differing in letter case only", base, [](long n) {
        const QStringList keys = keysDifferingInCase(n);
        return timed([&] { Workbook_Sheet_Names(keys); });
    });
    line("duplicates within 1 km: a ring around a cluster", base, [](long n) {
        fillRingAndCentre(n);
        return timed([] { Duplicate_Rows(1.0); });
    });
    line("route filter 1 km: POIs inside a ring-shaped route", base, [](long n) {
        fillRouteRing(n, n);
        return timed([] { Find_POI_on_Route(All_Route_Flags(), QStringLiteral("1")); });
    });

    setUserIo(nullptr);
    return 0;
}
