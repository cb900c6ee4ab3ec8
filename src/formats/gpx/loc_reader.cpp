/*
 * Reads the waypoints of a LOC file into the POI list: identifier into Address, name, coord
 * lat/lon, type into Symbol and link into Link. A line is kept while it still holds a waypoint
 * start tag, and each field is cut out of it once taken, so later searches see only what follows.
 * A waypoint is appended by finish when the next one starts or the read ends; the outer loop
 * carries the read past stretches of zero bytes, and End_Markup_Read gets the count from before
 * the read.
 */
#include "formats/gpx/loc_reader.h"

#include "document/poi_store.h"
#include "document/read_status.h"
#include "formats/gpx/markup_reading.h"
#include "formats/gpx/utf8_tags.h"
#include "services/transcoder.h"

namespace qvn {

namespace {

const QString kWaypoint = QStringLiteral("<waypoint>");
const QString kWaypointEnd = QStringLiteral("</waypoint>");
const QString kNameId = QStringLiteral("<name id=\"");
const QString kNameIdEnd = QStringLiteral("\">");
const QString kNameEnd = QStringLiteral("</name>");
const QString kCdata = QStringLiteral("<![CDATA[");
const QString kCdataEnd = QStringLiteral("]]>");
const QString kCoord = QStringLiteral("<coord ");
const QString kType = QStringLiteral("<type>");
const QString kTypeEnd = QStringLiteral("</type>");
const QString kLink = QStringLiteral("<link text=");
const QString kLinkText = QStringLiteral("\">");
const QString kLinkEnd = QStringLiteral("</link>");

// True when tag stands in line before the end of the current waypoint.
bool inWaypoint(const QString& line, const QString& tag) {
    const qsizetype a = line.indexOf(tag);
    if (a < 0) return false;
    // A tag behind the end tag belongs to the next waypoint; with no end tag in the line yet, any
    // match counts.
    const qsizetype b = line.indexOf(kWaypointEnd);
    return b < 0 || a < b;
}

// The value of a double-quoted attribute written name="..." or name ="...".
QString attribute(const QString& tag, const QString& name) {
    // An empty value in the first form falls through to the second; with no closing quote the
    // value is empty, e.g. lat="47.5" gives "47.5".
    for (const QString& form : {name + QStringLiteral("=\""), name + QStringLiteral(" =\"")}) {
        const qsizetype a = tag.indexOf(form);
        if (a < 0) continue;
        const qsizetype from = a + form.size();
        const qsizetype b = tag.indexOf(QLatin1Char('"'), from);
        const QString v = b < 0 ? QString() : tag.mid(from, b - from);
        if (!v.isEmpty()) return v;
    }
    return {};
}

} // namespace

void Read_LOC(QString& path, int mode) {
    LineReader in;
    in.cutBefore(kWaypoint.toLatin1());
    // Reading resumes after zero bytes at a waypoint or the root's end; the size passed is that of
    // the shortest whole waypoint, "<waypoint></waypoint>".
    in.resumeAfterZerosAt({kWaypoint.toLatin1(), "</loc>"},
                          qsizetype(sizeof("<waypoint></waypoint>") - 1));
    if (!Begin_Markup_Read(path, mode, in)) return;
    const long before = POI_Count();

    POI_Record cur;
    bool have = false, open = false, missingEnd = false, full = false;
    bool sawRoot = false, sawRootEnd = false;
    auto finish = [&] {
        // A failed append marks the list full, which stops the read.
        if (have && !POI_Array.append(cur)) full = true;
        have = false;
    };

    QString line;
    bool first = true;
    for (;;) {
        for (;;) {
            // A new line is read only when the rest of this one holds no further waypoint, so
            // several waypoints on one line are each taken.
            if (!line.contains(kWaypoint)) {
                if (in.atEnd() || !Next_Markup_Line(in, line, first)) break;
            }
            if (!sawRoot &&
                (line.contains(QLatin1String("<loc ")) || line.contains(QLatin1String("<loc>"))))
                sawRoot = true;

            const qsizetype wp = line.indexOf(kWaypoint);
            if (wp >= 0) {
                line = line.mid(wp + kWaypoint.size());
                // The previous waypoint is finished here, after its end tag has been passed, and
                // not at the end tag itself.
                finish();
                if (full || POI_Count() >= kMaxPois) {
                    full = true;
                    break;
                }
                cur = POI_Record{};
                cur.Source_File = path;
                cur.Distance = -1;
                have = open = true;
            }

            if (open) {
                if (inWaypoint(line, kNameId)) {
                    // find_str may read further lines from in to reach the end marker; missingEnd
                    // is set when the file ends first.
                    const QString id = find_str(line, kNameId, kNameIdEnd, &in, &missingEnd);
                    if (missingEnd) break;
                    cur.Address = Stored_From_Xml_Text(id);
                    // The name itself follows the identifier: a CDATA section
                    // (taken whole, whatever it holds) or plain text.
                    if (QStringView(line).trimmed().startsWith(kCdata)) {
                        const QString name = find_str(line, kCdata, kCdataEnd, &in, &missingEnd);
                        if (missingEnd) break;
                        cur.Name = filter(name, 3);
                    } else {
                        // A plain name whose end tag is not on this line stays empty.
                        const qsizetype end = line.indexOf(kNameEnd);
                        if (end >= 0) {
                            cur.Name = Stored_From_Xml_Text(line.left(end));
                            line = line.mid(end + kNameEnd.size());
                        }
                    }
                }
                if (inWaypoint(line, kCoord)) {
                    const qsizetype a = line.indexOf(kCoord);
                    const qsizetype gt = line.indexOf(QLatin1Char('>'), a);
                    // Without a closing ">" the rest of the line is taken as the tag; e.g. <coord
                    // lat="47.5" lon="8.2"/> gives Latitude "47.5" and Longitude "8.2".
                    const qsizetype len = gt < 0 ? line.size() - a : gt - a + 1;
                    const QString tag = line.mid(a, len);
                    line.remove(a, len);
                    cur.Latitude = Stored_From_Xml_Text(attribute(tag, QStringLiteral("lat")));
                    cur.Longitude = Stored_From_Xml_Text(attribute(tag, QStringLiteral("lon")));
                }
                if (inWaypoint(line, kType)) {
                    const QString type = find_str(line, kType, kTypeEnd, &in, &missingEnd);
                    if (missingEnd) break;
                    cur.Symbol = Stored_From_Xml_Text(type);
                }
                if (inWaypoint(line, kLink)) {
                    // The address follows the link text attribute.
                    const qsizetype a = line.indexOf(kLink);
                    // Searching from the link tag makes the "\">" found be the one closing this
                    // tag's text attribute, not one of an earlier tag.
                    QString tail = line.mid(a);
                    const QString link = find_str(tail, kLinkText, kLinkEnd, &in, &missingEnd);
                    if (missingEnd) break;
                    // The line is rebuilt from the part before the link and what find_str left of
                    // tail.
                    line = line.left(a) + tail;
                    cur.Link = Stored_From_Xml_Text(link);
                }
            }

            const qsizetype close = line.indexOf(kWaypointEnd);
            if (close >= 0) {
                // Fields after the end tag are no longer read into cur.
                open = false;
                line = line.mid(close + kWaypointEnd.size());
            }
            if (line.contains(QLatin1String("</loc>"))) sawRootEnd = true;
        }
        // Zero bytes (as a crash leaves them) end the line before them: the
        // waypoint they cut is dropped, and so is what follows them up to the
        // next waypoint or the document's end.
        if (full || !in.atZeros()) break;
        // Only a waypoint still open when the zero bytes came is dropped.
        const bool cut = have && open;
        if (!in.resumeAfterZeros(cut, missingEnd)) break;
        if (cut) have = open = false;
        missingEnd = false;
        line.clear();
    }
    // The zero bytes that end the file stand for the rest of the waypoint
    // they cut.
    const bool cutOff = in.cutByZeroTail(have && open);
    if (cutOff && open) have = open = false;
    finish();
    Note_Markup_Zero_Damage(in, cutOff);

    // The read ended early on a missing end marker, a waypoint left open, a reader failure, or a
    // root element opened but never closed.
    const bool endedEarly = missingEnd || open || in.failed() || (sawRoot && !sawRootEnd);
    End_Markup_Read(path, before, full, endedEarly);
}

} // namespace qvn
