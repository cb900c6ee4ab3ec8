// Writes GPI files of 50,000 and 500,000 POIs and prints the times: one
// group (Save As), 5,000 category groups with a WAV sound beside the source
// (converted once by sox when it is installed), and the Where-To layout; the
// same lists as OV2 for comparison.
// Goal: 500k no more than 12x the time of 50k in every form (linear time).
// The command-line comparison with OV2 is bench/gpi_convert_bench.sh.
//
// usage: gpi_bench [small] [large]
#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "formats/binary/gpi_file.h"
#include "formats/binary/ov2_file.h"
#include "services/settings.h"
#include "services/system_utils.h"
#include "typical_poi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace qvn;

namespace {

void fillList(long n, const QString& source) {
    POI_Array.setCount(0);
    for (long i = 1; i <= n; ++i) {
        POI_Record r = Typical_POI(i);
        r.Proximity = i % 3 ? QString() : QStringLiteral("250");
        // 5,000 categories of n / 5,000 POIs each.
        r.Category = QStringLiteral("Category %1").arg(i % 5000);
        r.Source_File = source;
        POI_Array.append(r);
    }
}

double seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

struct Times {
    double ov2 = 0, one = 0, groups = 0, whereTo = 0;
};

Times run(long n, const QTemporaryDir& dir, const QString& source) {
    fillList(n, source);
    Times t;
    QElapsedTimer clock;
    const QString ov2 = dir.filePath(QStringLiteral("out.ov2"));
    const QString gpi = dir.filePath(QStringLiteral("out.gpi"));
    bool ok = true;
    Emulate_POI_Loader = 1;
    clock.start();
    ok &= Save_OV2(ov2, 0);
    t.ov2 = seconds(clock);
    clock.start();
    ok &= Save_GPI(gpi, 0);
    t.one = seconds(clock);
    const double oneMb = double(QFileInfo(gpi).size()) / 1e6;
    clock.start();
    ok &= Save_GPI(gpi, Export_Category);
    t.groups = seconds(clock);
    Emulate_POI_Loader = 0;
    clock.start();
    ok &= Save_GPI(gpi, Export_Category);
    t.whereTo = seconds(clock);
    std::printf("%7ld POIs: OV2 %.3f s, GPI one group %.3f s (%.1f MB), 5000 groups + sound "
                "%.3f s, Where-To %.3f s%s\n",
                n, t.ov2, t.one, oneMb, t.groups, t.whereTo, ok ? "" : "  FAILED");
    return t;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const long small = argc > 1 ? std::atol(argv[1]) : 50000;
    const long large = argc > 2 ? std::atol(argv[2]) : kMaxPois;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("cams.gpx"));
    // A quarter-second tone beside the source, made by sox itself.
    QProcess::execute(QStringLiteral("sox"),
                      {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                       dir.filePath(QStringLiteral("cams.wav")), QStringLiteral("synth"),
                       QStringLiteral("0.25"), QStringLiteral("sine"), QStringLiteral("440")});
    std::printf("sox %s\n", Sox_Present() ? "installed: the WAV is converted once per file"
                                          : "missing: no sound record");

    const Times a = run(small, dir, source);
    const Times b = run(large, dir, source);
    const double scale = double(large) / double(small);
    auto ratio = [&](const char* what, double x, double y) {
        const double r = y / x;
        std::printf("%-22s %ldk / %ldk: %.2fx (goal <= %.0fx: %s)\n", what, large / 1000,
                    small / 1000, r, scale * 1.2, r <= scale * 1.2 ? "met" : "NOT met");
        return r <= scale * 1.2;
    };
    bool met = true;
    met &= ratio("one group", a.one, b.one);
    met &= ratio("5000 groups + sound", a.groups, b.groups);
    met &= ratio("Where-To", a.whereTo, b.whereTo);
    return met ? 0 : 1;
}
