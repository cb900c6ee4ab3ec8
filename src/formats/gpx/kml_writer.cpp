#include "formats/gpx/kml_writer.h"

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/poi_text.h"
#include "formats/gpx/markup_reading.h"
#include "formats/gpx/utf8_tags.h"
#include "platform/save_commit.h"
#include "services/ordered_parts.h"
#include "services/transcoder.h"
#include "services/units.h"

#include <algorithm>
#include <atomic>

namespace qvn {

namespace {

// The name of a file without its folder and its last four characters.
QString documentNameOf(const QString& path) {
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(cut + 1);
    return name.left(std::max<qsizetype>(0, name.size() - 4));
}

// The two ampersand steps of utf8_encode_xml, then "&amp;" back to "&": the
// text goes into a CDATA section, where no entity is read.
QString cdataAmpersands(QString s) {
    if (!s.contains(QLatin1Char('&'))) return s;
    s.replace(QLatin1String("&&"), QLatin1String("&amp;"));
    s.replace(QLatin1String("& "), QLatin1String("&amp; "));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

bool xmlAllowed(char32_t u) {
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
           (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
}

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

// A CDATA section holding text in UTF-8: characters XML does not allow are
// dropped (a lone surrogate becomes U+FFFD) and every "]]>" is split across two
// sections, so the section always ends where it should.
void appendCdata(QByteArray& out, QStringView text) {
    out.append("<![CDATA[");
    const qsizetype n = text.size();
    const char16_t* s = text.utf16();
    // Most texts hold nothing to drop or split: convert them in one go.
    bool plain = true;
    for (qsizetype k = 0; k < n && plain; ++k) {
        const char16_t c = s[k];
        plain = c >= 0x20 ? (c < 0xD800 || (c >= 0xE000 && c < 0xFFFE)) &&
                                (c != u'>' || k < 2 || s[k - 1] != u']' || s[k - 2] != u']')
                          : (c == 0x9 || c == 0xA || c == 0xD);
    }
    if (plain) {
        out.append(text.toUtf8());
        out.append("]]>");
        return;
    }
    int brackets = 0; // "]" written just before, as far as it matters
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = s[k];
        if (c >= 0x20 && c < 0x80) {
            if (c == u'>' && brackets >= 2)
                out.append("]]><![CDATA[>");
            else
                out.append(char(c));
            brackets = c == u']' ? std::min(brackets + 1, 2) : 0;
            continue;
        }
        char32_t code = c;
        if (c >= 0xD800 && c < 0xDC00 && k + 1 < n && s[k + 1] >= 0xDC00 && s[k + 1] < 0xE000) {
            code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[k + 1]) - 0xDC00);
            ++k;
        } else if (c >= 0xD800 && c < 0xE000) {
            code = 0xFFFD;
        }
        if (!xmlAllowed(code)) continue;
        appendUtf8(out, code);
        brackets = 0;
    }
    out.append("]]>");
}

// The altitude in metres with at most one decimal, written as a decimal
// number; 0 for an empty or non-numeric elevation.
QString altitudeOf(const QString& elevation) {
    QString m = unit_convert(elevation, 0, 0, 0, 1);
    if (m.isEmpty()) return QStringLiteral("0");
    for (QChar c : m)
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
              c == QLatin1Char('+') || c == QLatin1Char('e')))
            return QStringLiteral("0"); // "inf", "nan"
    if (m.startsWith(QLatin1Char('.')))
        m.prepend(QLatin1Char('0'));
    else if (m.startsWith(QLatin1String("-.")))
        m.insert(1, QLatin1Char('0'));
    return m;
}

// Appends the Placemark of POI i. A POI without a usable position gets no
// Point (KML allows a Placemark without geometry): the file never claims a
// position the POI does not have. Returns whether it got one.
bool writePlacemark(QByteArray& out, long i) {
    const POI_Record r = POI_Array.get(i);
    const QString name = poi_plain_text(name_kept_whole(r.Name));
    // The detail text of the POI without its name and the two line breaks
    // after it, nor the line breaks that end it: the reader keeps a
    // description's line breaks, so these would be added again on every save.
    const QString description = poi_plain_text(poi_detail_body(r));

    out += "        <Placemark>\r\n            <name>";
    appendCdata(out, cdataAmpersands(name));
    out += "</name>\r\n            <description>";
    appendCdata(out, cdataAmpersands(description));
    out += "</description>\r\n";
    const bool placed = has_usable_position(r);
    if (placed) {
        // Blanks around a number would split the tuple: KML separates
        // tuples by white space.
        out += "            <Point><coordinates>";
        const QString coordinates = r.Longitude.trimmed() + QLatin1Char(',') +
                                    r.Latitude.trimmed() + QLatin1Char(',') +
                                    altitudeOf(r.Elevation);
        append_xml(out, coordinates, XmlPlace::Text, false);
        out += "</coordinates></Point>\r\n";
    }
    out += "        </Placemark>\r\n";
    return placed;
}

} // namespace

bool Save_KML(const QString& path, int exportMode, long poiIndex, const QString& documentName) {
    UTF8_Flag = 1;
    if (path.isEmpty()) return false;

    const bool byKey = exportMode >= Export_State && exportMode <= Export_Country;
    std::vector<ExportGroup> groups;
    if (poiIndex != 0) {
        if (poiIndex < 1 || poiIndex > POI_Count()) return true;
        ExportGroup g;
        if (byKey)
            g.key = Clean_Export_Key(Export_Group_Key(poiIndex, exportMode, ExportVariant::Plain),
                                     ExportVariant::Plain);
        g.items.push_back(poiIndex);
        groups.push_back(std::move(g));
    } else {
        // Nothing written must not pass for a save: the file would keep the
        // POIs the user deleted, and the list would be marked as saved.
        if (POI_Count() == 0) return Refuse_Empty_List();
        groups = Export_Groups(path, byKey ? exportMode : Export_None, ExportVariant::Plain);
    }

    platform::Output_File file(path);
    if (!file.open()) {
        Show_Save_Failure(path);
        return false;
    }
    auto write = [&file](const QByteArray& bytes) { return file.write(bytes) == bytes.size(); };
    QByteArray head;
    head += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"";
    head += Kml_Namespace.toUtf8();
    head += "\">\r\n  <Document>\r\n        <name>";
    append_xml(head, documentName.isEmpty() ? documentNameOf(path) : documentName, XmlPlace::Text,
               true);
    head += "</name>\r\n        <open>1</open>\r\n";

    // The Placemarks are formatted by several threads, a slice of POIs each,
    // while this thread writes the finished slices; the list is only read
    // meanwhile. A slice never spans two folders.
    struct Slice {
        const ExportGroup* group;
        std::size_t from, to; // items [from, to) of the group
    };
    constexpr std::size_t kSlice = 2048;
    std::vector<Slice> slices;
    for (const ExportGroup& g : groups) {
        std::size_t from = 0;
        do {
            const std::size_t to = std::min(g.items.size(), from + kSlice);
            slices.push_back({&g, from, to});
            from = to;
        } while (from < g.items.size());
    }
    std::atomic<long> unplaced{0};
    auto format = [&](std::size_t k, QByteArray& out) {
        out.resize(0);
        const Slice& s = slices[k];
        if (byKey && s.from == 0) {
            out += "      <Folder>\r\n          <name>";
            append_xml(out, s.group->key, XmlPlace::Text, true);
            out += "</name>\r\n";
        }
        for (std::size_t j = s.from; j < s.to; ++j)
            if (!writePlacemark(out, s.group->items[j])) ++unplaced;
        if (byKey && s.to == s.group->items.size()) out += "      </Folder>\r\n";
    };

    const bool ok = write(head) &&
                    Produce_In_Order<QByteArray>(
                        slices.size(), format,
                        [&](std::size_t, const QByteArray& part) { return write(part); }) &&
                    write(QByteArrayLiteral("  </Document>\r\n</kml>\r\n")) &&
                    platform::commitSaveFile(file);
    if (!ok) {
        file.cancelWriting();
        Show_Save_Failure(path);
        return false;
    }
    report_left_out_without_position(path, unplaced.load(), true);
    return true;
}

} // namespace qvn
