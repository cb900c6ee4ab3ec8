// Fills the POI store with 500000 POIs shaped like typical GPX waypoints and
// prints the peak memory of the process.
#include "document/poi_store.h"
#include "typical_poi.h"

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
        POI_Record r = Typical_POI(i);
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
