// Times filter over the fields of 500000 POIs shaped like typical GPX
// waypoints, mode by mode, mode 4 over long texts of references, and
// Compute_Distance over the same list.
#include "document/poi_distance.h"
#include "document/poi_store.h"
#include "services/transcoder.h"
#include "services/units.h"

#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>

using namespace qvn;

int main() {
    const long n = kMaxPois;
    // Nineteen fields of one POI in the stored form; a few hold entities,
    // breaks and escaped links, most are plain.
    QStringList fields = {"47.123456",
                          "-122.456789",
                          "123.4",
                          "2026-01-15T10:20:30Z",
                          "Starbucks Coffee #1234",
                          "Open 6am-9pm",
                          "Coffee shop with drive-thru &amp; wifi&lt;br&gt;Second line",
                          "/home/user/Pictures/My%20Maps/starbucks.jpg",
                          "1234 Main Street",
                          "Springfield",
                          "OR",
                          "USA",
                          "97477",
                          "+1-541-555-1234",
                          "",
                          "",
                          "store1234@example.com",
                          "50",
                          ""};
    QStringList raw = fields; // the same texts as a reader meets them
    raw[6] = "Coffee shop with drive-thru &amp; wifi&#233;\r\nSecond line";
    long chars = 0;
    for (const QString& f : fields) chars += f.size();

    std::printf("%ld POIs x %lld fields (%.1f MB of text per run)\n", n, (long long)fields.size(),
                double(chars) * double(n) * 2 / 1e6);
    for (int mode : {3, 4, 5, 7, 14, 15, 1}) {
        const QStringList& in = mode == 3 || mode == 4 ? raw : fields;
        QElapsedTimer t;
        t.start();
        long total = 0;
        for (long i = 0; i < n; ++i)
            for (const QString& f : in) total += filter(f, mode).size();
        std::printf("mode %2d: %6.0f ms (%ld chars out)\n", mode, double(t.nsecsElapsed()) / 1e6,
                    total);
    }
    // One long text of references of one form, as a description a hostile
    // or generated file may hold.
    for (const char* ref : {"&#233;", "&amp;#233;"}) {
        const QString text = QString::fromLatin1(ref).repeated(200000);
        QElapsedTimer t;
        t.start();
        const qsizetype out = filter(text, 4).size();
        std::printf("mode  4, 200000 x %-10s: %6.0f ms (%lld chars out)\n", ref,
                    double(t.nsecsElapsed()) / 1e6, (long long)out);
    }
    QElapsedTimer t;
    t.start();
    long total = 0;
    for (long i = 0; i < n; ++i)
        for (const QString& f : fields) total += to_CSV(filter(f, 15)).size();
    std::printf("to_CSV(mode 15): %6.0f ms\n", double(t.nsecsElapsed()) / 1e6);

    for (long i = 1; i <= n; ++i) {
        POI_Record r;
        r.Latitude = QString::number(30.0 + double(i % 100000) / 7919.0, 'f', 6);
        r.Longitude = QString::number(-120.0 + double(i % 77777) / 6113.0, 'f', 6);
        r.Name = fields[4];
        POI_Array.append(r);
    }
    t.restart();
    Compute_Distance("-122.5", "47.1");
    std::printf("Compute_Distance over %ld POIs: %6.0f ms\n", POI_Count(),
                double(t.nsecsElapsed()) / 1e6);
    return total > 0 ? 0 : 1;
}
