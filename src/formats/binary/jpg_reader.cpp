#include "formats/binary/jpg_reader.h"

#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/binary/exif_reader.h"
#include "services/transcoder.h"
#include "services/units.h"
#include "services/user_io.h"

#include <QFileInfo>

#include <cmath>
#include <memory>

namespace qvn {

namespace {

constexpr int kLatitudeRef = 1;
constexpr int kLatitude = 2;
constexpr int kLongitudeRef = 3;
constexpr int kLongitude = 4;
constexpr int kGpsPointer = 34853;

// A tag's value as text: numbers in plain decimal, texts as they are.
QString tagText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// A coordinate in plain decimal with up to 15 significant digits; "0" for zero.
QString coordinateText(double v) {
    if (v == 0.0) return QStringLiteral("0");
    QString s = QString::number(v, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        s = QString::number(v, 'f', 12);
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    return s;
}

} // namespace

QString Not_Geocoded_Text(const QString& fileName) {
    return QStringLiteral("Picture \"") + fileName + QStringLiteral("\" not geocoded");
}

void Read_JPG(QString& path, int mode) {
    if (path.isEmpty()) return;
    const std::shared_ptr<const platform::Input_File> input = Open_Reader_Input(path);
    if (!input) return;
    const QString fileName = QFileInfo(path).fileName();

    ExifReader exif;
    if (exif.Load(*input) == ExifReader::Load_Result::Unreadable) {
        userIo().message(Reader_Cannot_Read_Text(path), {}, MsgIcon::Exclamation);
        path.clear();
        return;
    }
    QString latRef, lat, lonRef, lon;
    if (!tagText(exif.Tag(kGpsPointer)).isEmpty()) {
        latRef = tagText(exif.Tag(kLatitudeRef));
        lat = tagText(exif.Tag(kLatitude));
        lonRef = tagText(exif.Tag(kLongitudeRef));
        lon = tagText(exif.Tag(kLongitude));
    }
    // Without both values there is no position (never a POI at 0,0); nor
    // with a hemisphere that is not named (a reference neither N nor S, E
    // nor W: never a guessed one), nor beyond the poles or the date line.
    const bool north = latRef == QLatin1String("N"), east = lonRef == QLatin1String("E");
    const bool named =
        (north || latRef == QLatin1String("S")) && (east || lonRef == QLatin1String("W"));
    const double y = named ? leading_number(lat) : 0.0, x = named ? leading_number(lon) : 0.0;
    if (lat.isEmpty() || lon.isEmpty() || !named || !(std::fabs(y) <= 90.0) ||
        !(std::fabs(x) <= 180.0)) {
        userIo().message(Not_Geocoded_Text(fileName), {}, MsgIcon::Exclamation);
        path.clear();
        return;
    }
    if (mode == 0) POI_Array.setCount(0);
    if (POI_Count() >= kMaxPois) {
        Read_Truncated = 1;
        userIo().message(List_Full_Text(path, 0), {}, MsgIcon::Exclamation);
        path.clear();
        return;
    }

    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));

    POI_Record r;
    r.Latitude = coordinateText(north ? y : -y);
    r.Longitude = coordinateText(east ? x : -x);
    r.Name = filter(dot < 0 ? fileName : fileName.left(dot), 3);
    r.Link = filter(path, 12);
    r.PostCode = filter(latRef + lat + QStringLiteral("  ") + lonRef + lon, 3);
    r.Symbol = QStringLiteral("Scenic Area");
    r.Source_File = path;
    r.Distance = -1;
    POI_Array.append(r);
    Page_Top = 1;
    POI_List_Update();
}

} // namespace qvn
