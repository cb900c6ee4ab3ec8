// Fills the POI store with 500000 POIs shaped like typical GPX waypoints and
// prints the peak memory of the process.
#include "document/poi_store.h"

#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

using namespace qvn;

static long peakKb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

int main() {
    const long base = peakKb();
    QElapsedTimer t;
    t.start();
    const QString source = QStringLiteral("/home/user/Documents/poi/north-america-2026.gpx");
    for (long i = 1; i <= kMaxPois; ++i) {
        POI_Record r;
        r.Name = QStringLiteral("Starbucks Coffee #%1").arg(i);
        r.Latitude = QString::number(30.0 + double(i % 100000) / 7919.0, 'f', 6);
        r.Longitude = QString::number(-120.0 + double(i % 77777) / 6113.0, 'f', 6);
        r.Elevation = QStringLiteral("123.4");
        r.Time = QStringLiteral("2026-01-15T10:20:30Z");
        r.Comment = QStringLiteral("Open 6am-9pm");
        r.Description = QStringLiteral("Coffee shop with drive-thru &amp; wifi");
        r.Symbol = QStringLiteral("Restaurant");
        r.Category = QStringLiteral("Coffee");
        r.Address = QStringLiteral("%1 Main Street").arg(i % 9000 + 100);
        r.City = QStringLiteral("Springfield");
        r.State = QStringLiteral("OR");
        r.Country = QStringLiteral("USA");
        r.PostCode = QStringLiteral("97477");
        r.Phone = QStringLiteral("+1-541-555-%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
        r.Proximity = QStringLiteral("50");
        r.Source_File = source;
        POI_Array.append(r);
    }
    const double secs = double(t.elapsed()) / 1000.0;
    const long peak = peakKb();
    std::printf("pois: %ld\nfill time: %.2f s\npacked bytes: %.1f MB\n"
                "peak memory: %.1f MB (baseline %.1f MB)\nlimit: 250 MB -> %s\n",
                POI_Count(), secs, double(POI_Array.packedBytes()) / 1e6, double(peak) / 1024.0,
                double(base) / 1024.0, peak / 1024.0 < 250.0 ? "ok" : "OVER");
    return peak / 1024.0 < 250.0 ? 0 : 1;
}
