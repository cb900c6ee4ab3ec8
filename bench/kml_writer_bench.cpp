// Writes 500000 POIs as KML (plain and grouped by state), reads the file back
// and prints the times and the file size.
#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/gpx/kml_reader.h"
#include "formats/gpx/kml_writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

using namespace qvn;

int main() {
    for (long i = 1; i <= kMaxPois; ++i) {
        POI_Record r;
        r.Name = QStringLiteral("Starbucks Coffee #%1 &amp; Bakery").arg(i);
        r.Latitude = QString::number(30.0 + double(i % 100000) / 7919.0, 'f', 6);
        r.Longitude = QString::number(-120.0 + double(i % 77777) / 6113.0, 'f', 6);
        r.Elevation = QStringLiteral("123.4");
        r.Comment = QStringLiteral("Open 6am-9pm");
        r.Description = QStringLiteral("Coffee shop with drive-thru &amp; wifi");
        r.Address = QStringLiteral("%1 Main Street").arg(i % 9000 + 100);
        r.City = QStringLiteral("Springfield");
        r.State = QStringLiteral("S%1").arg(i % 50);
        r.PostCode = QStringLiteral("97477");
        r.Phone = QStringLiteral("+1-541-555-%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
        r.Source_File = QStringLiteral("/home/user/poi.gpx");
        POI_Array.append(r);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.kml"));
    QElapsedTimer t;

    t.start();
    const bool ok0 = Save_KML(path, 0, 0, QString());
    const double plain = double(t.elapsed()) / 1000.0;
    const double mb = double(QFileInfo(path).size()) / 1e6;

    t.start();
    const bool ok1 = Save_KML(path, 1, 0, QString());
    const double grouped = double(t.elapsed()) / 1000.0;

    t.start();
    QString p = path;
    Read_KML(p, 0);
    const double read = double(t.elapsed()) / 1000.0;

    std::printf("pois: %ld\nwrite plain: %.2f s (%s, %.1f MB)\nwrite by state: %.2f s (%s)\n"
                "read back: %.2f s, %ld POIs, truncated %d\n",
                kMaxPois, plain, ok0 ? "ok" : "FAILED", mb, grouped, ok1 ? "ok" : "FAILED", read,
                POI_Count(), Read_Truncated);
    return ok0 && ok1 && POI_Count() == kMaxPois ? 0 : 1;
}
