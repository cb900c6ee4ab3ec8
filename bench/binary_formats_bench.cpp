// Writes 500000 POIs as OV2 and as MGLN, reads each file back, and writes
// the same list as KML for comparison; prints the times and the file sizes.
// Goals: writing OV2 no slower than writing KML, each read back under 1 s.
#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/binary/mgln_file.h"
#include "formats/binary/ov2_file.h"
#include "formats/gpx/kml_writer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

using namespace qvn;

namespace {

void fillList() {
    POI_Array.setCount(0);
    for (long i = 1; i <= kMaxPois; ++i) {
        POI_Record r;
        r.Name = QStringLiteral("Starbucks Coffee #%1 &amp; Bakery").arg(i);
        r.Latitude = QString::number(30.0 + double(i % 100000) / 7919.0, 'f', 5);
        r.Longitude = QString::number(-120.0 + double(i % 77777) / 6113.0, 'f', 5);
        r.Elevation = QStringLiteral("123.4");
        r.Description = QStringLiteral("Coffee shop with drive-thru &amp; wifi");
        r.Address = QStringLiteral("%1 Main Street").arg(i % 9000 + 100);
        r.Phone = QStringLiteral("+1-541-555-%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
        // 200 categories of 2500 POIs: within an MGLN file's limits.
        r.Category = QStringLiteral("Category %1").arg(i % 200);
        r.Source_File = QStringLiteral("/home/user/poi.gpx");
        POI_Array.append(r);
    }
}

double seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main() {
    QTemporaryDir dir;
    const QString kml = dir.filePath(QStringLiteral("big.kml"));
    const QString ov2 = dir.filePath(QStringLiteral("big.ov2"));
    const QString mgln = dir.filePath(QStringLiteral("big.mgln"));
    QElapsedTimer t;
    fillList();

    t.start();
    const bool okKml = Save_KML(kml, 0, 0, QString());
    const double writeKml = seconds(t);

    t.start();
    const bool okOv2 = Save_OV2(ov2, 0);
    const double writeOv2 = seconds(t);

    t.start();
    const bool okMgln = Save_MGLN(mgln, 2);
    const double writeMgln = seconds(t);

    t.start();
    QString p = ov2;
    Read_OV2(p, 0);
    const double readOv2 = seconds(t);
    const long ov2Count = POI_Count();
    const int ov2Truncated = Read_Truncated;

    t.start();
    p = mgln;
    Read_MGLN(p, 0);
    const double readMgln = seconds(t);
    const long mglnCount = POI_Count();

    std::printf("pois: %ld\n", kMaxPois);
    std::printf("write KML:  %.3f s (%.1f MB)%s\n", writeKml, double(QFileInfo(kml).size()) / 1e6,
                okKml ? "" : " FAILED");
    std::printf("write OV2:  %.3f s (%.1f MB)%s\n", writeOv2, double(QFileInfo(ov2).size()) / 1e6,
                okOv2 ? "" : " FAILED");
    std::printf("read OV2:   %.3f s, %ld POIs, truncated %d\n", readOv2, ov2Count, ov2Truncated);
    std::printf("write MGLN: %.3f s (%.1f MB)%s\n", writeMgln, double(QFileInfo(mgln).size()) / 1e6,
                okMgln ? "" : " FAILED");
    std::printf("read MGLN:  %.3f s, %ld POIs, truncated %d\n", readMgln, mglnCount,
                Read_Truncated);
    std::printf("OV2 write / KML write: %.2f (goal <= 1)\n", writeOv2 / writeKml);
    const bool ok = okKml && okOv2 && okMgln && ov2Count == kMaxPois && mglnCount == kMaxPois;
    return ok ? 0 : 1;
}
