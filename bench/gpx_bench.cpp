// Converts a GPX file of 500000 waypoints with Garmin extensions (read, then
// write) and compares time and peak memory with gpsbabel doing the same
// conversion, when gpsbabel is installed.
//
//   gpx_bench [waypoints] [folder] [read]   ("read": read only, for profiling)
//
// With GPX_BENCH_KEEP=1 in the environment the generated input is kept and
// reused by the next run, so that a profile shows the conversion alone.
#include "document/poi_store.h"
#include "formats/gpx/gpx_reader.h"
#include "formats/gpx/gpx_writer.h"
#include "services/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <sys/resource.h>

using namespace qvn;

namespace {

// CPU seconds (user and system) used so far by this process or its children.
double cpuSeconds(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double peakMb(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

bool generate(const QString& path, long n) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray b;
    b.reserve(8 << 20);
    b += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
         "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\" creator=\"bench\" "
         "version=\"1.1\">\r\n  <metadata>\r\n    <time>2026-01-01T00:00:00Z</time>\r\n"
         "  </metadata>\r\n";
    for (long i = 0; i < n; ++i) {
        const QByteArray k = QByteArray::number(qlonglong(i));
        b += "  <wpt lat=\"" + QByteArray::number(30.0 + double(i % 100000) / 7919.0, 'f', 6) +
             "\" lon=\"" + QByteArray::number(-120.0 + double(i % 77777) / 6113.0, 'f', 6) +
             "\">\r\n    <ele>123.4</ele>\r\n    <time>2026-01-15T10:20:30Z</time>\r\n"
             "    <name>Starbucks Coffee #" +
             k +
             "</name>\r\n    <cmt>Open 6am-9pm</cmt>\r\n"
             "    <desc>Coffee shop with drive-thru &amp; wifi</desc>\r\n"
             "    <sym>Restaurant</sym>\r\n    <extensions>\r\n"
             "      <gpxx:WaypointExtension>\r\n"
             "        <gpxx:Proximity>50</gpxx:Proximity>\r\n"
             "        <gpxx:DisplayMode>SymbolAndName</gpxx:DisplayMode>\r\n"
             "        <gpxx:Categories>\r\n          <gpxx:Category>Coffee</gpxx:Category>\r\n"
             "        </gpxx:Categories>\r\n        <gpxx:Address>\r\n"
             "          <gpxx:StreetAddress>" +
             QByteArray::number(qlonglong(i % 9000 + 100)) +
             " Main Street</gpxx:StreetAddress>\r\n"
             "          <gpxx:City>Springfield</gpxx:City>\r\n"
             "          <gpxx:State>OR</gpxx:State>\r\n"
             "          <gpxx:Country>USA</gpxx:Country>\r\n"
             "          <gpxx:PostalCode>97477</gpxx:PostalCode>\r\n"
             "        </gpxx:Address>\r\n"
             "        <gpxx:PhoneNumber>+1-541-555-" +
             QByteArray::number(qlonglong(i % 10000)).rightJustified(4, '0') +
             "</gpxx:PhoneNumber>\r\n      </gpxx:WaypointExtension>\r\n"
             "    </extensions>\r\n  </wpt>\r\n";
        if (b.size() > (8 << 20) - 4096) {
            if (f.write(b) != b.size()) return false;
            b.clear();
        }
    }
    b += "</gpx>\r\n";
    return f.write(b) == b.size();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const long n = argc > 1 ? std::atol(argv[1]) : kMaxPois;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const QString in = folder + "/gpx_bench_in.gpx";
    const QString out = folder + "/gpx_bench_out.gpx";
    const bool keep = qEnvironmentVariableIntValue("GPX_BENCH_KEEP") == 1;
    if (!(keep && QFile::exists(in)) && !generate(in, n)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(in));
        return 2;
    }
    const double base = peakMb(RUSAGE_SELF);

    QElapsedTimer t;
    t.start();
    double cpu = cpuSeconds(RUSAGE_SELF);
    QString path = in;
    Read_GPX(path, 0);
    const double readS = double(t.nsecsElapsed()) / 1e9;
    const double readCpu = cpuSeconds(RUSAGE_SELF) - cpu;
    if (argc > 3 && QByteArray(argv[3]) == "read") {
        std::printf("read: %.2f s (cpu %.2f s), %ld waypoints, peak %.1f MB\n", readS, readCpu,
                    POI_Count(), peakMb(RUSAGE_SELF));
        if (!keep) QFile::remove(in);
        return 0;
    }
    t.restart();
    cpu = cpuSeconds(RUSAGE_SELF);
    const bool saved = Save_GPX(out, 0);
    const double writeS = double(t.nsecsElapsed()) / 1e9;
    const double writeCpu = cpuSeconds(RUSAGE_SELF) - cpu;
    const double peak = peakMb(RUSAGE_SELF);

    std::printf("waypoints: %ld (file %.1f MB)\n", POI_Count(), double(QFile(in).size()) / 1e6);
    std::printf(
        "read:  %.2f s (cpu %.2f s)\nwrite: %.2f s (cpu %.2f s)%s\ntotal: %.2f s (cpu %.2f s)\n",
        readS, readCpu, writeS, writeCpu, saved ? "" : " (FAILED)", readS + writeS,
        readCpu + writeCpu);
    std::printf("peak memory: %.1f MB (%.1f MB before reading)\n", peak, base);

    int rc = saved && POI_Count() == n ? 0 : 1;
    if (!QStandardPaths::findExecutable("gpsbabel").isEmpty()) {
        t.restart();
        const int code = QProcess::execute("gpsbabel", {"-i", "gpx", "-f", in, "-o", "gpx", "-F",
                                                        folder + "/gpx_bench_babel.gpx"});
        const double babelS = double(t.nsecsElapsed()) / 1e9;
        const double babelCpu = cpuSeconds(RUSAGE_CHILDREN);
        const double babelPeak = peakMb(RUSAGE_CHILDREN);
        std::printf("gpsbabel: %.2f s (cpu %.2f s), peak %.1f MB (exit %d)\n", babelS, babelCpu,
                    babelPeak, code);
        std::printf("speed-up: %.1fx wall, %.1fx cpu (target 5x); memory: %.2fx of gpsbabel "
                    "(target 0.6x)\n",
                    babelS / (readS + writeS), babelCpu / (readCpu + writeCpu), peak / babelPeak);
        QFile::remove(folder + "/gpx_bench_babel.gpx");
    }
    if (!keep) QFile::remove(in);
    QFile::remove(out);
    return rc;
}
