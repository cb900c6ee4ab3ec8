/*
 * Builds the HTML page that shows every POI, or only the marked ones, together with every route on
 * a Google map, and also a one-point Street View page. Build_All_POIs_Page first passes over the
 * POIs, recording in `kinds` whether each gets a marker and with which icon, and widening the
 * extent. It then passes over the routes to collect their drawable points, and derives the zoom
 * and centre from the extent. Next it fills the template's placeholders on both sides of the MLIST
 * spot. Last, it formats the marker entries part by part through Produce_In_Order, and the second
 * callback appends each part's UTF-8 straight into the page buffer. Fill_Template replaces
 * placeholders in one forward pass, so inserted values are never searched again.
 */
#include "web/all_poi_map.h"

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "services/ordered_parts.h"
#include "services/settings.h"
#include "services/units.h"
#include "web/detail_page.h"
#include "web/html_subset.h"
#include "web/page_text.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace qvn {

namespace {

// The list is cut into parts of this many POIs, formatted on several threads.
constexpr long kPartSize = 4096;

// A number that the page's script reads (the centre of the map).
QByteArray numberLiteral(double v) {
    // Fifteen significant digits, printed in 'g' form.
    return QByteArray::number(v, 'g', 15);
}

// A POI's name as the map shows it: plain text on one line.
QString plainName(const QString& stored) {
    QString name = poi_plain_text(stored);
    // A name that still holds '<' after poi_plain_text goes through html2rtb_a as well.
    if (name.contains(QLatin1Char('<'))) name = html2rtb_a(name);
    for (QChar& c : name)
        if (c == u'|' || c == u'\r' || c == u'\n') c = u' ';
    return name;
}

// The card line as plain text, its lines joined by LF, without a break at its end.
QString plainInfo(const POI_Record& r) {
    QString info = poi_card_info(r);
    // The card line doubles every "&" for a caption.
    if (info.contains(QLatin1String("&&"))) {
        QString single;
        single.reserve(info.size());
        for (qsizetype k = 0; k < info.size(); ++k) {
            single += info[k];
            if (info[k] == u'&' && k + 1 < info.size() && info[k + 1] == u'&') ++k;
        }
        info = std::move(single);
    }
    // A '|' first becomes CRLF, then every CRLF becomes one LF and any lone CR an LF; doing CRLF
    // before CR keeps a CRLF from turning into two breaks.
    info.replace(QLatin1Char('|'), QLatin1String("\r\n"));
    info.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    info.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (info.endsWith(QLatin1Char('\n'))) info.chop(1);
    return info;
}

// A coordinate as a number literal of the page's script. A plain decimal
// ("-12.5") is a literal as it stands; anything else valid_coord lets through
// ("007", "5.", "1.2.3") is read as a number and printed again, or refused.
bool coordinateLiteral(const QString& text, QString& literal) {
    const QStringView t = QStringView(text).trimmed();
    qsizetype k = t.startsWith(u'-') ? 1 : 0;
    const qsizetype intStart = k;
    while (k < t.size() && t[k].isDigit() && t[k].unicode() < 128) ++k;
    // This needs at least one ASCII digit and no leading zero unless the integer part is a single
    // digit: "0.5" and "-3" pass, while "007" and "-" do not.
    bool plain = k > intStart && !(t[intStart] == u'0' && k - intStart > 1);
    if (plain && k < t.size()) {
        // Only a '.' followed by at least one digit, with nothing but digits to the end, stays
        // plain: "5." fails here and "1.2.3" fails at its second '.'.
        plain = t[k] == u'.' && k + 1 < t.size();
        for (++k; plain && k < t.size(); ++k) plain = t[k] >= u'0' && t[k] <= u'9';
    }
    if (plain) {
        literal = t.toString();
        return true;
    }
    // Anything not plain is handed, untrimmed, to Js_Number, which either rewrites it as a literal
    // or refuses it.
    return Js_Number(text, literal);
}

struct Extent {
    // The bounds start inverted, so the first add sets all four; an Extent never added to is never
    // used, since the builder returns earlier.
    double latMin = 256, latMax = -256, lonMin = 256, lonMax = -256;
    void add(double lat, double lon) {
        latMin = std::min(latMin, lat);
        latMax = std::max(latMax, lat);
        lonMin = std::min(lonMin, lon);
        lonMax = std::max(lonMax, lon);
    }
};

// What the list says about each POI before any text is formatted.
constexpr std::uint8_t kNotShown = 255; // not asked for (markedOnly)
constexpr std::uint8_t kNoMarker = 254; // asked for, but no valid position

// One part's output, kept from part to part so its buffers keep their room.
struct Marker_Part {
    QString text;    // the part's entries, each followed by ","
    QByteArray utf8; // the same in UTF-8
};

} // namespace

QString All_POIs_Map_Template() {
    // MLIST and RLIST become the two lists: mList holds [latitude, longitude,
    // number, name, card line, icon] per POI, rList {color, width, latlngs}
    // per route with its points as "lat,lng" joined by "|".
    static const char* const kTemplate = R"PAGE(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="X-UA-Compatible" content="IE=Edge" />
<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />
<title>Maps with all POIs</title>
<style type="text/css">
html, body { margin: 0; padding: 0; font-family: Arial, Helvetica, sans-serif; font-size: 12px; }
#side_bar { width: 250px; height: 535px; overflow: auto; }
#side_bar a { color: #0000cc; text-decoration: underline; cursor: pointer; }
</style>
<script type="text/javascript" src="MAP_API_SCRIPT"></script>
<script type="text/javascript">
//<![CDATA[
var MLIST;
var RLIST;
MAP_UNREACHABLE_SCRIPT
// Ten marker pins by source file: blue, red, green, orange, purple, yellow,
// brown, grey, white and black.
var pinColours = ["#2050ff", "#ff2020", "#20b020", "#ff9900", "#9933cc",
                  "#ffee00", "#996633", "#999999", "#ffffff", "#000000"];
function pinImage(k) {
  var svg = '<svg xmlns="http://www.w3.org/2000/svg" width="12" height="20" viewBox="0 0 12 20">' +
            '<path d="M6 19 L1 8 A5.5 5.5 0 1 1 11 8 Z" fill="' + pinColours[k] +
            '" stroke="#333333" stroke-width="1"/></svg>';
  return "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
}
function cardContent(entry) {
  var box = document.createElement("div");
  box.appendChild(document.createTextNode(entry[2] + "- "));
  var name = document.createElement("b");
  name.appendChild(document.createTextNode(entry[3]));
  box.appendChild(name);
  var lines = entry[4] === "" ? [] : entry[4].split("\n");
  for (var k = 0; k < lines.length; k++) {
    box.appendChild(document.createElement("br"));
    box.appendChild(document.createTextNode(lines[k]));
  }
  return box;
}
function initialize() {
  var canvas = document.getElementById("map_canvas");
  if (!window.google || !google.maps || !google.maps.Map) {
    mapUnreachable(canvas);
    return;
  }
  var map = new google.maps.Map(canvas, {
    zoom: TMP_ZOOM,
    center: new google.maps.LatLng(TMP_LAT, TMP_LON),
    mapTypeId: google.maps.MapTypeId["MAP_TYPE"],
    mapTypeControl: true,
    mapTypeControlOptions: { style: google.maps.MapTypeControlStyle.DROPDOWN_MENU },
    navigationControl: true,
    zoomControl: true
  });
  var info = new google.maps.InfoWindow({ size: new google.maps.Size(150, 50) });
  google.maps.event.addListener(map, "click", function () { info.close(); });
  var pins = [];
  for (var k = 0; k < 10; k++) pins.push(pinImage(k));
  var side = document.getElementById("side_bar");
  mList.forEach(function (entry) {
    var position = new google.maps.LatLng(entry[0], entry[1]);
    // Southern markers in front of northern ones.
    var marker = new google.maps.Marker({ position: position, map: map, icon: pins[entry[5]],
                                          zIndex: Math.round(entry[0] * -100000) << 5 });
    google.maps.event.addListener(marker, "click", function () {
      info.setContent(cardContent(entry));
      info.open(map, marker);
    });
    var link = document.createElement("a");
    link.appendChild(document.createTextNode(entry[2] + "- " + entry[3]));
    link.addEventListener("click", function (e) {
      e.preventDefault();
      google.maps.event.trigger(marker, "click");
    });
    side.appendChild(link);
    side.appendChild(document.createElement("br"));
  });
  rList.forEach(function (route) {
    var path = [];
    route.latlngs.split("|").forEach(function (point) {
      var ll = point.split(",");
      path.push(new google.maps.LatLng(parseFloat(ll[0]), parseFloat(ll[1])));
    });
    new google.maps.Polyline({ path: path, strokeColor: route.color, strokeOpacity: 0.8,
                               strokeWeight: route.width, map: map });
  });
}
window.onload = initialize;
//]]>
</script>
</head>
<body>
<table><tr>
<td><div id="map_canvas" style="width: 560px; height: 535px"></div></td>
<td valign="top"><div id="side_bar"></div></td>
</tr></table>
</body>
</html>)PAGE";
    // The raw page still holds MLIST, RLIST, TMP_LAT, TMP_LON, TMP_ZOOM and MAP_TYPE; "var MLIST;"
    // becomes "var mList=[...];" once filled.
    return Map_Template_With_API(kTemplate);
}

QString StreetView_Template() {
    static const char* const kTemplate =
        R"PAGE(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
<head>
<meta http-equiv="X-UA-Compatible" content="IE=Edge" />
<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />
<title>Streetview no map</title>
<style type="text/css">
html, body { margin: 0; padding: 0; }
</style>
<script type="text/javascript" src="MAP_API_SCRIPT"></script>
<script type="text/javascript">
//<![CDATA[
MAP_UNREACHABLE_SCRIPT
function initialize() {
  var pano = document.getElementById("mappano");
  if (!window.google || !google.maps || !google.maps.StreetViewPanorama) {
    mapUnreachable(pano);
    return;
  }
  new google.maps.StreetViewPanorama(pano, {
    position: new google.maps.LatLng(GPX_LAT, GPX_LON),
    pov: { heading: 34, pitch: 10 }
  });
}
window.onload = initialize;
//]]>
</script>
</head>
<body>
<div id="mappano" style="width: 825px; height: 450px"></div>
</body>
</html>)PAGE";
    // GPX_LAT and GPX_LON are filled by Build_Street_View_Page.
    return Map_Template_With_API(kTemplate);
}

QByteArray Fill_Template(const QByteArray& tmpl,
                         const QList<std::pair<QByteArray, QByteArray>>& values) {
    // The room reserved counts each value once, so it is exact when each key occurs once.
    qsizetype size = tmpl.size();
    for (const auto& v : values) size += v.second.size();
    QByteArray out;
    out.reserve(size);
    qsizetype at = 0;
    for (;;) {
        qsizetype next = -1;
        const std::pair<QByteArray, QByteArray>* which = nullptr;
        // Each round looks for the earliest occurrence of any key from `at` onward; on a tie, the
        // key listed first wins, because only a strictly earlier position replaces it.
        for (const auto& v : values) {
            const qsizetype p = tmpl.indexOf(v.first, at);
            if (p >= 0 && (next < 0 || p < next)) {
                next = p;
                which = &v;
            }
        }
        if (!which) break;
        out.append(tmpl.constData() + at, next - at);
        out.append(which->second);
        // Scanning resumes after the key, not after the inserted value, so a value that contains a
        // key is left as it is.
        at = next + which->first.size();
    }
    out.append(tmpl.constData() + at, tmpl.size() - at);
    return out;
}

int All_POIs_Zoom(double spanKm) {
    const struct {
        double below;
        int zoom;
    } steps[] = {{15, 12}, {30, 11}, {60, 10},  {125, 9}, {225, 8},
                 {450, 7}, {900, 6}, {1800, 5}, {3600, 4}};
    // The first threshold above the span gives the zoom: 100 km gives 9, and 3600 km or more gives
    // 3.
    for (const auto& s : steps)
        if (spanKm < s.below) return s.zoom;
    return 3;
}

QString Route_Colour(long r) {
    static const char* const kColours[16] = {
        "#FF0000", "#00FF00", "#0000FF", "#FFFF00", "#00FFFF", "#FF00FF", "#800000", "#008000",
        "#000080", "#808000", "#008080", "#800080", "#808080", "#000000", "#FFFFFF", "#000000"};
    // Routes 1 to 16 get the table in order and then it repeats: 17 gets "#FF0000" again, as does
    // any r below 1.
    const long k = r < 1 ? 0 : (r - 1) % 16;
    return QString::fromLatin1(kColours[k]);
}

All_POIs_Page_Status Build_All_POIs_Page(const QString& tmpl, bool markedOnly, All_POIs_Page& out) {
    out = All_POIs_Page();
    const long count = POI_Count();

    // First the facts of every POI: whether it is shown and with which icon
    // (by its source file, in order of first appearance), and the extent.
    std::vector<std::uint8_t> kinds(std::size_t(count) + 1, kNotShown);
    Extent extent;
    long considered = 0;
    {
        QHash<QString, std::uint8_t> files;
        QString lat, lon, literal;
        for (long i = 1; i <= count; ++i) {
            // Only a mark flag of exactly 1 counts as marked.
            if (markedOnly && POI_Array.markFlag(i) != 1) continue;
            ++considered;
            lat = POI_Array.field(i, PoiField::Latitude);
            lon = POI_Array.field(i, PoiField::Longitude);
            // The extent also takes POIs that end up without a marker, using leading_number, which
            // gives 0 for text without a number.
            extent.add(leading_number(lat), leading_number(lon));
            // Every POI asked for counts for the order of the files, with a marker or without.
            const QString source = POI_Array.field(i, PoiField::Source_File);
            auto it = files.constFind(source);
            // Only the first ten source files get icons 0 to 9; later files are not inserted and
            // fall to icon 9, sharing it with the tenth.
            if (it == files.constEnd() && files.size() < 10)
                it = files.insert(source, std::uint8_t(files.size()));
            // literal is only scratch here; the part workers format both coordinates again.
            if (!valid_coord(lat) || !valid_coord(lon) || !coordinateLiteral(lat, literal) ||
                !coordinateLiteral(lon, literal)) {
                kinds[std::size_t(i)] = kNoMarker;
                continue;
            }
            ++out.markers;
            kinds[std::size_t(i)] = it == files.constEnd() ? 9 : *it;
        }
    }

    QByteArray routes;
    long routePoints = 0;
    QString lat, lon;
    for (long r = 1; r <= Route_Count; ++r) {
        const Route_Record& route = Route_Table[r];
        // A route without points has nothing to draw.
        if (route.First_Point < 0 || route.Last_Point < route.First_Point) continue;
        QByteArray points;
        for (long p = route.First_Point; p <= route.Last_Point; ++p) {
            const Text_Triple& point = Route_Points[p];
            // Every point counts and widens the extent, even one whose coordinate is refused and
            // left off the line.
            ++routePoints;
            extent.add(leading_number(point.Latitude()), leading_number(point.Longitude()));
            if (!coordinateLiteral(point.Latitude(), lat) ||
                !coordinateLiteral(point.Longitude(), lon))
                continue;
            if (!points.isEmpty()) points += '|';
            points += lat.toLatin1() + ',' + lon.toLatin1();
        }
        if (points.isEmpty()) continue;
        ++out.routes;
        // Each entry ends with ",\r\n", and the last one is trimmed further down.
        routes += "{ \"color\": " + Js_String(Route_Colour(r)).toLatin1() +
                  ", \"width\": 4, \"latlngs\": \"" + points + "\" },\r\n";
    }

    // Nothing_Loaded means no POI was asked for and no route has a point; Nothing_To_Show means
    // there were some, but none could be drawn.
    if (considered == 0 && routePoints == 0) return All_POIs_Page_Status::Nothing_Loaded;
    if (out.markers == 0 && out.routes == 0) return All_POIs_Page_Status::Nothing_To_Show;

    // The map's span: the great-circle distance across the extent's corners.
    const double latMax = radians(extent.latMax), latMin = radians(extent.latMin);
    // The spherical law of cosines over the extent's corners; qvn::acos keeps rounding past 1 from
    // giving NaN, so a single point gives span 0 and zoom 12.
    const double x = std::cos(latMax) * std::cos(latMin) *
                         std::cos(radians(extent.lonMax) - radians(extent.lonMin)) +
                     std::sin(latMax) * std::sin(latMin);
    const double span = std::min(qvn::acos(x) * 6371.0, 10000.0);
    out.zoom = All_POIs_Zoom(span);
    // The centre is the midpoint of the extent in degrees.
    out.centreLat = (extent.latMin + extent.latMax) / 2;
    out.centreLon = (extent.lonMin + extent.lonMax) / 2;

    // After the chop, the RLIST value puts "\r\n" back before the closing "]".
    if (!routes.isEmpty()) routes.chop(3); // the last ",\r\n"
    const QList<std::pair<QByteArray, QByteArray>> values = {
        {"TMP_LAT", numberLiteral(out.centreLat)},
        {"TMP_LON", numberLiteral(out.centreLon)},
        {"TMP_ZOOM", QByteArray::number(out.zoom)},
        {"MAP_TYPE", Map_Type_Word(Default_Map_Type).toLatin1()},
        {"RLIST", "rList=[" + (routes.isEmpty() ? QByteArray() : routes + "\r\n") + "]"}};

    // The page is written in one buffer, the marker list in its place: a
    // page of half a million POIs is neither searched nor copied again.
    const QByteArray text = tmpl.toUtf8() + "\r\n";
    // The template is split at MLIST, and each side is filled on its own; mid(at + 5) skips the
    // five letters. Without MLIST the whole text is the head and no part is produced.
    const qsizetype at = text.indexOf("MLIST");
    const QByteArray head = Fill_Template(at < 0 ? text : text.left(at), values);
    const QByteArray tail = at < 0 ? QByteArray() : Fill_Template(text.mid(at + 5), values);
    // Room is guessed at 150 bytes per marker on top of the filled head and tail.
    out.page.reserve(head.size() + tail.size() + qsizetype(out.markers) * 150 + 16);
    out.page += head;
    if (at >= 0) out.page += "mList=[";

    // Ceiling division: 10000 POIs give 3 parts, covering 1-4096, 4097-8192 and 8193-10000; zero
    // POIs give none.
    const std::size_t parts = std::size_t((count + kPartSize - 1) / kPartSize);
    Produce_In_Order<Marker_Part>(
        at < 0 ? 0 : parts,
        [&](std::size_t k, Marker_Part& part) {
            part.text.resize(0); // keeps its room for the next part
            const long first = long(k) * kPartSize + 1;
            const long last = std::min(count, first + kPartSize - 1);
            QString lat, lon;
            for (long i = first; i <= last; ++i) {
                const std::uint8_t kind = kinds[std::size_t(i)];
                // Skips both kNotShown and kNoMarker, since icons are 0 to 9.
                if (kind >= kNoMarker) continue;
                const POI_Record r = POI_Array.get(i);
                // Results are not checked: the first pass has already accepted both coordinates of
                // every POI that has an icon.
                coordinateLiteral(r.Latitude, lat);
                coordinateLiteral(r.Longitude, lon);
                part.text += QLatin1String("\r\n[");
                part.text += lat;
                part.text += QLatin1Char(',');
                part.text += lon;
                part.text += QLatin1Char(',');
                // The POI's 1-based number, which the page shows as "number- name".
                part.text += QString::number(i);
                part.text += QLatin1Char(',');
                Append_Js_String(part.text, plainName(r.Name));
                part.text += QLatin1Char(',');
                Append_Js_String(part.text, plainInfo(r));
                part.text += QLatin1Char(',');
                // The icon index 0 to 9 becomes a single digit, which the script uses to index
                // pins.
                part.text += QChar(u'0' + kind);
                part.text += QLatin1String("],");
            }
            // Converted here, so the appending step only copies bytes.
            part.utf8 = part.text.toUtf8();
        },
        [&](std::size_t, Marker_Part& part) {
            out.page += part.utf8;
            return true;
        });

    if (at >= 0) {
        // With no markers the page ends in "mList=[", so there is nothing to chop.
        if (out.page.endsWith(',')) out.page.chop(1); // the last ","
        out.page += ']';
    }
    out.page += tail;
    UTF8_Flag = 1;
    return All_POIs_Page_Status::Built;
}

bool Build_Street_View_Page(const QString& tmpl, const QString& lat, const QString& lon,
                            QByteArray& page) {
    page.clear();
    QString latText, lonText;
    // Both coordinates must pass valid_coord and Js_Number; otherwise the page stays empty and
    // false is returned.
    if (!valid_coord(lat) || !valid_coord(lon) || !Js_Number(lat, latText) ||
        !Js_Number(lon, lonText))
        return false;
    page = Fill_Template(tmpl.toUtf8(),
                         {{"GPX_LAT", latText.toLatin1()}, {"GPX_LON", lonText.toLatin1()}});
    // The page ends with CRLF, like the all-POIs page.
    page += "\r\n";
    return true;
}

} // namespace qvn
