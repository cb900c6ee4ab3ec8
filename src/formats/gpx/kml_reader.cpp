#include "formats/gpx/kml_reader.h"

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "document/read_status.h"
#include "formats/csv/address_extract.h"
#include "formats/gpx/markup_reading.h"
#include "formats/gpx/utf8_tags.h"
#include "services/settings.h"
#include "services/units.h"

namespace qvn {

namespace {

const QString kPlacemark = QStringLiteral("<Placemark");
const QString kPlacemarkEnd = QStringLiteral("</Placemark>");
const QString kName = QStringLiteral("<name>");
const QString kNameEnd = QStringLiteral("</name>");
const QString kAddress = QStringLiteral("<address>");
const QString kAddressEnd = QStringLiteral("</address>");
const QString kDescription = QStringLiteral("<description>");
const QString kDescriptionEnd = QStringLiteral("</description>");
const QString kCoordinates = QStringLiteral("<coordinates>");
const QString kCoordinatesEnd = QStringLiteral("</coordinates>");
const QString kTrackCoord = QStringLiteral("<gx:coord>");
const QString kTrackCoordEnd = QStringLiteral("</gx:coord>");
// KML 2.3 writes its tracks without the prefix: <Track> and <MultiTrack>.
const QString kTrackCoord23 = QStringLiteral("<coord>");
const QString kTrackCoord23End = QStringLiteral("</coord>");
const QString kSnippet = QStringLiteral("<Snippet");
const QString kSnippetEnd = QStringLiteral("</Snippet>");

// Moves a phone number found in the address, the description or the snippet
// into Phone, cutting it (with a following line break and a preceding blank,
// comma and blank) out of the field it came from.
void extractPhone(POI_Record& r, const QString& snippet) {
    if (!r.Phone.isEmpty() || No_Phone_Extract != QLatin1String("0")) return;
    QString* source = &r.Address;
    QString number = find_phone(r.Address);
    if (number.isEmpty()) {
        source = &r.Description;
        number = find_phone(r.Description);
    }
    if (number.isEmpty()) {
        source = nullptr;
        number = find_phone(snippet);
    }
    if (number.isEmpty()) return;
    r.Phone = number;
    if (!source) return;

    QString s = *source;
    qsizetype p = s.indexOf(number);
    qsizetype e = p + number.size();
    if (QStringView(s).mid(e, 10) == QLatin1String("&lt;br&gt;")) e += 10;
    if (p > 0 && s[p - 1] == QLatin1Char(' ')) --p;
    if (p > 0 && s[p - 1] == QLatin1Char(',')) --p;
    if (p > 0 && s[p - 1] == QLatin1Char(' ')) --p;
    s = s.left(p) + QLatin1Char(' ') + s.mid(e);
    s.remove(QStringLiteral("Phone: "));
    // The line breaks left at the end go, in the stored form too: those
    // before a phone line cut from the end would otherwise come back with
    // the next save, two more each time.
    static const QLatin1String kBreak("&lt;br&gt;");
    for (;;) {
        if (s.endsWith(QLatin1Char('\r')) || s.endsWith(QLatin1Char('\n')))
            s.chop(1);
        else if (s.endsWith(kBreak))
            s.chop(kBreak.size());
        else
            break;
    }
    *source = s;
}

void setName(POI_Record& r, const QString& text, int speedUnits) {
    const QString stored = Stored_From_Element_Text(text);
    const qsizetype at = name_speed_at(stored);
    if (at < 0) {
        r.Name = stored;
        return;
    }
    r.Name = stored.left(at);
    r.Speed = unit_convert(stored.mid(at + 1), speedUnits, 0, 1, 0);
}

// The first tuple of a coordinates text. Tuples are separated by white space
// (blanks, tabs, line ends) and their fields by commas, "lon,lat[,alt]"; a
// blank next to a comma ("1, 2") does not end a tuple.
QString firstTuple(const QString& text) {
    QString tuple;
    qsizetype k = 0;
    const qsizetype n = text.size();
    auto blank = [&](qsizetype i) { return text[i].isSpace(); };
    while (k < n && blank(k)) ++k;
    while (k < n) {
        if (!blank(k)) {
            tuple += text[k++];
            continue;
        }
        qsizetype next = k;
        while (next < n && blank(next)) ++next;
        const bool goesOn =
            tuple.endsWith(QLatin1Char(',')) || (next < n && text[next] == QLatin1Char(','));
        if (!goesOn) break;
        k = next;
    }
    return tuple;
}

// Longitude, latitude and, only when a third part is there, the altitude.
void setPosition(POI_Record& r, const QStringList& parts) {
    auto part = [&](int k) {
        QString v = parts.value(k);
        keep_escaped(v);
        return v;
    };
    r.Longitude = part(0);
    r.Latitude = part(1);
    if (parts.size() > 2) r.Elevation = part(2);
}

// A POI takes the first vertex of its geometry: "lon,lat[,alt]".
void setCoordinates(POI_Record& r, const QString& text) {
    setPosition(r, firstTuple(text).split(QLatin1Char(',')));
}

// The first point of a track: a gx:coord element holds "lon lat [alt]",
// separated by white space.
void setTrackCoordinates(POI_Record& r, const QString& text) {
    setPosition(r, text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// The geometries a Placemark holds, as far as its start tags have been seen.
struct Geometries {
    int points = 0;
    int others = 0; // lines, rings, polygons, tracks, models, collections
    // A POI written back is one point: anything else of the Placemark is lost.
    bool singlePoint() const { return points == 1 && others == 0; }
    bool none() const { return points == 0 && others == 0; }
};

// Counts the geometry start tags in text, with or without attributes.
void countGeometries(QStringView text, Geometries& g) {
    static const QLatin1StringView kOthers[] = {
        QLatin1StringView("LineString"),    QLatin1StringView("LinearRing"),
        QLatin1StringView("Polygon"),       QLatin1StringView("MultiGeometry"),
        QLatin1StringView("Model"),         QLatin1StringView("Track"),
        QLatin1StringView("MultiTrack"),    QLatin1StringView("gx:Track"),
        QLatin1StringView("gx:MultiTrack"),
    };
    auto isTag = [&](qsizetype at, QLatin1StringView name) {
        if (!text.sliced(at).startsWith(name)) return false;
        const qsizetype end = at + name.size();
        if (end == text.size()) return true;
        const QChar next = text[end];
        return next == QLatin1Char('>') || next == QLatin1Char('/') || next.isSpace();
    };
    for (qsizetype lt = text.indexOf(QLatin1Char('<')); lt >= 0;
         lt = text.indexOf(QLatin1Char('<'), lt + 1)) {
        const qsizetype at = lt + 1;
        if (at >= text.size()) break;
        const QChar first = text[at];
        if (first != QLatin1Char('P') && first != QLatin1Char('L') && first != QLatin1Char('M') &&
            first != QLatin1Char('T') && first != QLatin1Char('g'))
            continue;
        if (isTag(at, QLatin1StringView("Point"))) {
            ++g.points;
            continue;
        }
        for (QLatin1StringView name : kOthers) {
            if (isTag(at, name)) {
                ++g.others;
                break;
            }
        }
    }
}

// A "<Snippet .../>" without content: cut it and give true.
bool cutEmptySnippet(QString& line) {
    const qsizetype start = line.indexOf(QLatin1String("<Snippet"));
    const qsizetype gt = line.indexOf(QLatin1Char('>'), start);
    if (start < 0 || gt < 0 || line[gt - 1] != QLatin1Char('/')) return false;
    line.remove(start, gt - start + 1);
    return true;
}

} // namespace

void Read_KML(QString& path, int mode) {
    const int speedUnits = Read_Units_Flag();
    LineReader in;
    in.cutBefore(kPlacemark.toLatin1());
    in.resumeAfterZerosAt({kPlacemark.toLatin1(), "</kml"}, qsizetype(sizeof("<Placemark/>") - 1));
    if (!Begin_Markup_Read(path, mode, in)) return;
    const long before = POI_Count();

    POI_Record cur;
    QString snippet;
    Geometries shapes; // what the Placemark being filled holds
    long notSinglePoints = 0;
    bool have = false;       // a Placemark of this read is being filled
    bool placed = false;     // ... and its first geometry gave its position
    bool open = false;       // ... and its end tag has not come yet
    bool missingEnd = false; // an element ran into the end of the file
    bool full = false;
    bool sawRoot = false, sawRootEnd = false;

    auto finish = [&] {
        if (!have) return;
        extractPhone(cur, snippet);
        if (!POI_Array.append(cur)) full = true;
        if (!shapes.none() && !shapes.singlePoint()) ++notSinglePoints;
        have = false;
    };

    QString line;
    bool first = true;
    for (;;) {
        for (;;) {
            if (!line.contains(kPlacemark)) {
                if (in.atEnd() || !Next_Markup_Line(in, line, first)) break;
                line.replace(QLatin1String("&lt;br/&gt;"), QLatin1String("&lt;br&gt;"));
            }
            if (!sawRoot && line.contains(QLatin1String("<kml"))) sawRoot = true;

            const qsizetype pm = line.indexOf(kPlacemark);
            if (pm >= 0) {
                const qsizetype gt = line.indexOf(QLatin1Char('>'), pm);
                line = gt < 0 ? QString() : line.mid(gt + 1);
                finish();
                if (full || POI_Count() >= kMaxPois) {
                    full = true;
                    break;
                }
                cur = POI_Record{};
                cur.Source_File = path;
                cur.Distance = -1;
                snippet.clear();
                shapes = {};
                have = open = true;
                placed = false;
            }

            if (open) {
                auto take = [&](const QString& startTag, const QString& endTag, QString& value) {
                    if (missingEnd || !InStr2(line, startTag)) return false;
                    value = find_str(line, startTag, endTag, &in, &missingEnd);
                    return !missingEnd;
                };
                QString v;
                if (take(kName, kNameEnd, v)) setName(cur, v, speedUnits);
                if (take(kAddress, kAddressEnd, v)) cur.Address = Stored_From_Element_Text(v);
                if (take(kDescription, kDescriptionEnd, v))
                    cur.Description = Stored_From_Element_Text(v);
                // A MultiGeometry's later geometries leave the position alone.
                if (take(kCoordinates, kCoordinatesEnd, v) && !placed) {
                    setCoordinates(cur, v);
                    placed = true;
                }
                // A track (gx:Track or Track, also inside a gx:MultiTrack or
                // MultiTrack) is placed at its first point.
                if (take(kTrackCoord, kTrackCoordEnd, v) && !placed) {
                    setTrackCoordinates(cur, v);
                    placed = true;
                }
                if (take(kTrackCoord23, kTrackCoord23End, v) && !placed) {
                    setTrackCoordinates(cur, v);
                    placed = true;
                }
                if (!missingEnd && InStr2(line, kSnippet) && !cutEmptySnippet(line) &&
                    take(kSnippet, kSnippetEnd, v))
                    snippet = v;
                if (missingEnd) break;
                // What is left of the line, up to the Placemark's end, holds
                // its geometries' start tags (the values were cut out above).
                const qsizetype end = line.indexOf(kPlacemarkEnd);
                countGeometries(end < 0 ? QStringView(line) : QStringView(line).left(end), shapes);
            }

            const qsizetype close = line.indexOf(kPlacemarkEnd);
            if (close >= 0) {
                open = false;
                line = line.mid(close + kPlacemarkEnd.size());
            }
            if (line.contains(QLatin1String("</kml"))) sawRootEnd = true;
        }
        // Zero bytes (as a crash leaves them) end the line before them: the
        // Placemark they cut is dropped, and so is what follows them up to the
        // next Placemark or the document's end.
        if (full || !in.atZeros()) break;
        const bool cut = have && open;
        if (!in.resumeAfterZeros(cut, missingEnd)) break;
        if (cut) have = open = false;
        missingEnd = false;
        line.clear();
    }
    // The zero bytes that end the file stand for the rest of the Placemark
    // they cut.
    const bool cutOff = in.cutByZeroTail(have && open);
    if (cutOff && open) have = open = false;
    finish();
    Read_Unwritten.placemarks += notSinglePoints;
    Note_Markup_Zero_Damage(in, cutOff);

    const bool endedEarly = missingEnd || open || in.failed() || (sawRoot && !sawRootEnd);
    End_Markup_Read(path, before, full, endedEarly);
}

} // namespace qvn
