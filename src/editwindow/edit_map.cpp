/*
 * Builds the edit window's map page and reads its status text back. Build_Edit_Map_Page fills the
 * template's placeholders from Edit_Map_Content: the POI position, zoom and proximity radius, plus
 * a script object per circle and bearing row, keyed by row number. The page's script draws these
 * and writes status lines ("Marker =", "Circle[n] =", "Zoom =") as text. Read_Edit_Map_Status
 * parses that text; Positive_Zoom and Edit_Map_Zoom_From derive a zoom from it, and Grab_Circles
 * writes circle positions back into the rows, appending rows for circles clicked onto the map.
 * Edit_Map_Circles and Edit_Map_Bearings turn the window's rows into content and mark the
 * highlighted row.
 */
#include "editwindow/edit_map.h"

#include "document/poi_store.h"
#include "services/units.h"
#include "web/all_poi_map.h"
#include "web/detail_page.h"
#include "web/page_text.h"
#include "web/service_query.h"

#include <algorithm>
#include <climits>

namespace qvn {

namespace {

// A coordinate of the page: a number in range, as a number literal.
bool coordinateLiteral(const QString& text, double limit, QString& literal) {
    // Both checks must pass; on false the caller drops the coordinate rather than write it into
    // the script.
    return Coordinate_In_Range(text, limit) && Js_Number(text, literal);
}

QByteArray key(int row) {
    // A blank before the number keeps the keys in row order in the script's object.
    return Js_String(QStringLiteral(" %1").arg(row)).toUtf8();
}

QString modeText(int mode) {
    // The page has three colours, at indices 0 to 2; any other mode is clamped, so 5 gives "2" and
    // -1 gives "0".
    return QString::number(std::clamp(mode, 0, 2));
}

// "lon, lat" after the "=" of a status line, as two numbers in range.
bool readPosition(QStringView rest, QString& lon, QString& lat) {
    // Parts beyond the second are ignored, so " 12.500000, 48.100000, Zoom = 14 " gives lon
    // "12.500000" and lat "48.100000".
    const QList<QStringView> parts = rest.split(u',');
    if (parts.size() < 2) return false;
    lon = parts.at(0).trimmed().toString();
    lat = parts.at(1).trimmed().toString();
    return Coordinate_In_Range(lon, 180) && Coordinate_In_Range(lat, 90);
}

} // namespace

QString Edit_Map_Template() {
    // cList holds one entry per row of the circle list, null for a row that
    // is not drawn, so that a circle's number on the page is its row's index;
    // circles added by a click on the map are numbered after the rows. The
    // status lines are written as text nodes; the page writes nothing else.
    static const char* const kTemplate =
        R"PAGE(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
<head>
<meta http-equiv="X-UA-Compatible" content="IE=Edge" />
<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />
<title>POI Edit Map</title>
<style type="text/css">
html, body { margin: 0; padding: 0; overflow: hidden; font-family: Arial, Helvetica, sans-serif; font-size: 12px; }
.infomsg { display: none; }
</style>
<script type="text/javascript" src="MAP_API_SCRIPT&amp;libraries=geometry"></script>
</head>
<body>
<div id="map-canvas" style="width: MAP_WIDTH; height: MAP_HEIGHT;"></div>
<div class="statusDiv" id="coords">(Lon,Lat)</div>
<script type="text/javascript">
//<![CDATA[
MAP_UNREACHABLE_SCRIPT
var cList = {};
var bList = {};
var CIRCLE_LIST;
var BEARING_LIST;
window.onload = function () {
  var canvas = document.getElementById("map-canvas");
  var coords = document.getElementById("coords");
  if (!window.google || !google.maps || !google.maps.Map || !google.maps.geometry) {
    mapUnreachable(canvas);
    return;
  }
  var maps = google.maps;
  var spherical = maps.geometry.spherical;
  var colours = ["#00ff00", "#0000ff", "#ff0000"];
  var home = new maps.LatLng(GPX_LAT, GPX_LON);
  var radius = GPX_PROX;
  var map = new maps.Map(canvas, {
    center: home,
    zoom: MAP_ZOOM,
    mapTypeId: maps.MapTypeId["MAP_TYPE"] || maps.MapTypeId.ROADMAP
  });
  var marker = new maps.Marker({ position: home, map: map, draggable: true });
  var pin = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="12" height="20" viewBox="0 0 12 20">' +
    '<path d="M6 19 L1 8 A5.5 5.5 0 1 1 11 8 Z" fill="#20b020" stroke="#333333" ' +
    'stroke-width="1"/></svg>');
  var proximity = null;
  var sectors = [];
  var circles = [];
  var nextIndex = 0;

  function shape(mode) {
    var colour = colours[mode] || colours[0];
    return { strokeColor: colour, strokeOpacity: 0.8, strokeWeight: 2, fillColor: colour,
             fillOpacity: 0.10, clickable: false, map: map };
  }
  function line(text) {
    coords.appendChild(document.createTextNode(text));
    coords.appendChild(document.createElement("br"));
  }
  function degrees(x) { return ((x % 360) + 360) % 360; }
  // A sector around centre from angle - range to angle + range, clockwise
  // from north; a tolerance of 0 (start and end alike) gives a full disc.
  function sector(centre, angle, range, mode) {
    var r = Math.min(Math.max(range, 0), 180);
    var start = degrees(angle) - r;
    if (start < 0) start += 360;
    var end = degrees(angle) + r;
    if (end >= 360) end -= 360;
    var span = start < end ? end - start : 360 - start + end;
    var path = [spherical.computeOffset(centre, radius, end), centre,
                spherical.computeOffset(centre, radius, start)];
    for (var k = 1; k <= Math.floor(span / 5); k++)
      path.push(spherical.computeOffset(centre, radius, (start + 5 * k) % 360));
    var options = shape(mode);
    options.paths = path;
    return new maps.Polygon(options);
  }
  function update() {
    var at = marker.getPosition();
    var zoom = map.getZoom();
    while (coords.firstChild) coords.removeChild(coords.firstChild);
    line("Marker =  " + at.lng().toFixed(6) + ", " + at.lat().toFixed(6) + ", Zoom = " + zoom + " ");
    if (proximity) proximity.setMap(null);
    var options = shape(1);
    options.center = at;
    options.radius = radius;
    proximity = new maps.Circle(options);
    sectors.forEach(function (s) { s.setMap(null); });
    sectors = [];
    for (var key in bList) {
      var b = bList[key];
      if (!b) continue;
      sectors.push(sector(at, b.ang, b.range, b.mode));
      if (b.bidir === 1) sectors.push(sector(at, 180 + b.ang, b.range, b.mode));
    }
    circles.forEach(function (c) {
      var p = c.marker.getPosition();
      line("Circle[" + c.index + "] = " + p.lng().toFixed(6) + ", " + p.lat().toFixed(6) + " ");
      c.circle.setCenter(p);
    });
    line("Zoom = " + zoom + " ");
  }
  function addCircle(index, at, rad, mode) {
    var m = new maps.Marker({ position: at, map: map, draggable: true, icon: pin });
    var options = shape(mode);
    options.center = at;
    options.radius = rad;
    var c = { index: index, marker: m, circle: new maps.Circle(options) };
    circles.push(c);
    maps.event.addListener(m, "dragend", update);
    maps.event.addListener(c.circle, "radius_changed", update);
  }

  for (var key in cList) {
    var e = cList[key];
    if (e) addCircle(nextIndex, new maps.LatLng(e.lat, e.lng), e.rad, e.mode);
    nextIndex++;
  }
  update();
  maps.event.addListener(marker, "dragend", update);
  maps.event.addListener(map, "zoom_changed", update);
  maps.event.addListener(map, "click", function (e) {
    addCircle(nextIndex++, e.latLng, 30, 0);
    update();
  });
  maps.event.addListener(map, "rightclick", function (e) {
    marker.setPosition(e.latLng);
    update();
  });
};
//]]>
</script>
</body>
</html>)PAGE";
    // GPX_LAT, MAP_ZOOM, MAP_TYPE and the other words that Build_Edit_Map_Page lists stay in the
    // template for it to replace.
    return Map_Template_With_API(kTemplate);
}

bool Build_Edit_Map_Page(const QString& tmpl, const Edit_Map_Content& c, QString& page) {
    page.clear();
    QString lat, lon;
    // A POI position that is out of range or no number builds no page: page stays empty and the
    // caller gets false.
    if (!coordinateLiteral(c.Lat, 90, lat) || !coordinateLiteral(c.Lon, 180, lon)) return false;

    QList<std::pair<QByteArray, QByteArray>> values = {
        {"GPX_LAT", lat.toUtf8()},
        {"GPX_LON", lon.toUtf8()},
        {"MAP_ZOOM", QByteArray::number(c.Zoom)},
        {"GPX_PROX",
         c.Proximity == 0 ? QByteArray("0.01") : QByteArray::number(qint64(c.Proximity))},
    };
    if (!c.Circles.isEmpty()) {
        QByteArray entries;
        QString clat, clon, rad;
        for (int k = 0; k < c.Circles.size(); ++k) {
            const Edit_Map_Circle& e = c.Circles.at(k);
            // The page numbers circles from 0 in key order, so row k (key k + 1) appears as
            // Circle[k], the index that Grab_Circles writes back to.
            entries += "cList[" + key(k + 1) + "]=";
            // A row with a bad latitude, longitude or radius still gets its key, as null. With
            // three rows and the second one bad, the page draws Circle[0] and Circle[2], and the
            // first map click adds Circle[3].
            if (coordinateLiteral(e.Latitude, 90, clat) &&
                coordinateLiteral(e.Longitude, 180, clon) && Js_Number(e.Radius, rad))
                entries += ("{lat:" + clat + ",lng:" + clon + ",rad:" + rad +
                            ",mode:" + modeText(e.Mode) + "};")
                               .toUtf8();
            else
                entries += "null;";
        }
        // The whole "var CIRCLE_LIST;" line is replaced by the entries; with no rows it stays as
        // an unused declaration and cList stays empty.
        values.append({"var CIRCLE_LIST;", entries});
    }
    if (!c.Bearings.isEmpty()) {
        QByteArray entries;
        QString angle, range;
        for (int k = 0; k < c.Bearings.size(); ++k) {
            const Edit_Map_Bearing& b = c.Bearings.at(k);
            entries += "bList[" + key(k + 1) + "]=";
            // A bearing needs a numeric angle and tolerance; otherwise it is null, and the page
            // skips it and draws no sector.
            if (Js_Number(b.Angle, angle) && Js_Number(b.Tolerance, range))
                entries += ("{ang:" + angle + ",range:" + range +
                            ",bidir:" + (b.BiDir ? QLatin1String("1") : QLatin1String("0")) +
                            ",mode:" + modeText(b.Mode) + "};")
                               .toUtf8();
            else
                entries += "null;";
        }
        values.append({"var BEARING_LIST;", entries});
    }
    values.append({"MAP_WIDTH", QByteArray::number(c.Width) + "px"});
    values.append({"MAP_HEIGHT", QByteArray::number(c.Height) + "px"});
    values.append({"MAP_TYPE", Map_Type_Word(c.Map_Type).toUtf8()});
    // Replacement runs on UTF-8 bytes, and the page is decoded back from them.
    page = QString::fromUtf8(Fill_Template(tmpl.toUtf8(), values));
    return true;
}

Edit_Map_Size Edit_Map_Page_Size(bool maximized, double scale) {
    Edit_Map_Size s;
    // Scale 2.0 gives 1022 × 636 when not maximized and 1808 × 1198 when maximized.
    s.width = int(Round_Half_Even((maximized ? 904 : 511) * scale));
    s.height = int(Round_Half_Even((maximized ? 599 : 318) * scale));
    return s;
}

long Edit_Map_Proximity(const QString& proximityText, int units) {
    const double metres = leading_number(unit_convert(proximityText, units, 0, 0, 0));
    // The metres are clamped to the int range before the cast, so a huge converted value becomes
    // INT_MAX instead of an out-of-range conversion.
    return long(std::clamp(metres, double(INT_MIN), double(INT_MAX)));
}

QList<Edit_Map_Circle> Edit_Map_Circles(const QList<Circle_Row>& rows, int units, int highlighted) {
    QList<Edit_Map_Circle> out;
    out.reserve(rows.size());
    for (int k = 0; k < rows.size(); ++k) {
        const Circle_Row& row = rows.at(k);
        Edit_Map_Circle c;
        c.Latitude = row.Latitude;
        c.Longitude = row.Longitude;
        // A radius that is no number stays one, so the circle is not drawn.
        c.Radius = Is_Number_Text(row.Radius) ? unit_convert(row.Radius.trimmed(), units, 0, 0, 0)
                                              : row.Radius;
        // Only the row whose index equals highlighted is highlighted; -1, or any index past the
        // rows, highlights none.
        c.Mode = k == highlighted ? Map_Mode_Highlight : Map_Mode_Plain;
        out.append(c);
    }
    return out;
}

QList<Edit_Map_Bearing> Edit_Map_Bearings(const QList<Bearing_Row>& rows, int highlighted) {
    QList<Edit_Map_Bearing> out;
    out.reserve(rows.size());
    for (int k = 0; k < rows.size(); ++k) {
        const Bearing_Row& row = rows.at(k);
        // A row's Width becomes the tolerance, which the page draws from angle - width to angle +
        // width, with the width clamped to 0..180.
        out.append({row.Angle, row.Width, row.BiDir,
                    k == highlighted ? Map_Mode_Highlight : Map_Mode_Plain});
    }
    return out;
}

Edit_Map_Status Read_Edit_Map_Status(const QString& bodyText) {
    Edit_Map_Status s;
    std::optional<double> markerZoom, lastZoom;
    QString text = bodyText;
    // Carriage returns become line feeds, so CR LF, CR and LF endings all split; the empty lines
    // this leaves match no prefix.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (QStringView raw : QStringView(text).split(u'\n')) {
        const QStringView line = raw.trimmed();
        if (line.startsWith(u"Marker =")) {
            s.markerLine = true;
            // "Marker =" is 8 characters. "Marker =  12.500000, 48.100000, Zoom = 14" gives the
            // marker 12.500000, 48.100000 and a marker zoom of 14.
            const QStringView rest = line.mid(8);
            QString lon, lat;
            // Only the first marker line with a valid position is kept; markerLine records that a
            // marker line came at all, valid or not.
            if (!s.marker && readPosition(rest, lon, lat)) {
                s.marker = true;
                s.markerLon = lon;
                s.markerLat = lat;
            }
            const QList<QStringView> parts = rest.split(u',');
            if (parts.size() >= 3) {
                const QStringView z = parts.at(2).trimmed();
                // "Zoom =" is 6 characters, so leading_number reads what follows it.
                if (z.startsWith(u"Zoom =")) markerZoom = leading_number(z.mid(6));
            }
        } else if (line.startsWith(u"Circle[")) {
            const qsizetype close = line.indexOf(u']');
            // "Circle[" is 7 characters, so a "]" before index 8 leaves no digit between the
            // brackets: "Circle[]" is skipped.
            if (close < 8) continue;
            const QStringView number = line.mid(7, close - 7);
            // Only plain digits count; a sign, a blank or a letter between the brackets skips the
            // line.
            if (!std::all_of(number.begin(), number.end(),
                             [](QChar ch) { return ch >= u'0' && ch <= u'9'; }))
                continue;
            const QStringView rest = line.mid(close + 1).trimmed();
            if (!rest.startsWith(u'=')) continue;
            bool ok = false;
            const int index = number.toInt(&ok);
            QString lon, lat;
            // toInt fails on a number too large for int. The first valid line for an index wins,
            // and later ones are ignored.
            if (ok && !s.circles.contains(index) && readPosition(rest.mid(1), lon, lat))
                s.circles.insert(index, Circle_Row{lon, lat, QString()});
        } else if (line.startsWith(u"Zoom =")) {
            lastZoom = leading_number(line.mid(6));
        }
    }
    // The closing "Zoom =" line is preferred; the zoom from the marker line is used only when no
    // such line was read.
    s.zoom = lastZoom ? lastZoom : markerZoom;
    return s;
}

std::optional<int> Positive_Zoom(const Edit_Map_Status& status) {
    // !(z > 0) also rejects NaN. Values above 32767 are capped before rounding, so the result fits
    // the int.
    if (!status.zoom || !(*status.zoom > 0)) return std::nullopt;
    return int(Round_Half_Even(std::min(*status.zoom, 32767.0)));
}

int Edit_Map_Zoom_From(const QString& bodyText, int current) {
    const Edit_Map_Status s = Read_Edit_Map_Status(bodyText);
    // Text with no zoom keeps the current zoom; a zoom that is present but not positive gives 0.
    if (!s.zoom) return current;
    return Positive_Zoom(s).value_or(0);
}

Circle_Grab Grab_Circles(const Edit_Map_Status& status, QList<Circle_Row>& rows,
                         const QString& newRadius) {
    Circle_Grab g;
    if (status.circles.isEmpty()) {
        // none tells the caller that no circle position was read at all.
        g.none = true;
        return g;
    }
    for (auto it = status.circles.constBegin(); it != status.circles.constEnd(); ++it) {
        const int i = it.key();
        // Circles numbered kMaxCircles or more are not taken; beyond tells the caller that some
        // were dropped.
        if (i >= kMaxCircles) {
            g.beyond = true;
            continue;
        }
        if (i < rows.size()) {
            // An existing row gets the new position only; its radius stays as typed.
            rows[i].Longitude = it->Longitude;
            rows[i].Latitude = it->Latitude;
            ++g.updated;
        } else {
            // A circle past the rows is appended with newRadius: with three rows, Circle[3]
            // becomes row 3.
            rows.append(Circle_Row{it->Longitude, it->Latitude, newRadius});
            ++g.added;
        }
    }
    return g;
}

} // namespace qvn
