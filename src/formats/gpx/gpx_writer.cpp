/*
 * Writes the POI list as GPX 1.1 documents, either one document or one per group that the export
 * mode splits it into, with extension elements for proximity, display mode, categories, address
 * and phone numbers. Save_GPX sets the encoding flag and options from the settings, asks
 * Export_Groups for each file and its items, and passes each pair to writeDocument. writeDocument
 * writes the head from writeHead, then the waypoint blocks that writeWaypoints has formatted slice
 * by slice, then the closing tag, and commits the file only if every write succeeded.
 * writeWaypoint formats each waypoint straight into a TextBlock that is sized beforehand from the
 * lengths of its texts, so the writes inside a block do no bounds checks.
 */
#include "formats/gpx/gpx_writer.h"

#include "document/export_by_field.h"
#include "document/poi_store.h"
#include "document/poi_text.h"
#include "formats/gpx/gpx_numbers.h"
#include "formats/gpx/markup_reading.h"
#include "formats/gpx/utf8_tags.h"
#include "platform/save_commit.h"
#include "services/ordered_parts.h"
#include "services/settings.h"
#include "services/system_utils.h"
#include "services/transcoder.h"
#include "services/units.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qvn {

namespace {

// The root element declares the default namespace and the gpxx prefix that the extension tags
// below use. It is copied byte for byte, so it must stay valid XML as written.
const char* const kGpxRoot =
    "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
    "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\" creator=\"Quorvin\" "
    "version=\"1.1\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
    "http://www.topografix.com/GPX/1/1/gpx.xsd "
    "http://www.garmin.com/xmlschemas/GpxExtensions/v3 "
    "http://www8.garmin.com/xmlschemas/GpxExtensionsv3.xsd\">\r\n";

// Written inside the XML comment in the metadata element, so it must never contain "--".
const char* const kNotice = "This file was written by Quorvin, the POI editor made by Drennix.";
const char* const kMakerPage = "https://www.drennix.example/quorvin";

// filter mode 14, skipped for texts without anything it would change (a line
// break, a "|", a "<" or an escaped "&lt;").
QString lineBreaks(const QString& text) {
    // The scan stops at the first character that filter mode 14 would change. For example "a&lt;b"
    // goes through filter, while "a&amp;b" comes back as the same string without calling filter.
    const QStringView v(text);
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char16_t u = v[i].unicode();
        if (u == u'\r' || u == u'\n' || u == u'|' || u == u'<' ||
            (u == u'&' && v.sliced(i + 1).startsWith(u"lt;")))
            return filter(text, 14);
    }
    return text;
}

// A stored length (metres) with one decimal, as unit_convert gives it. Most
// stored values already have that form, which unit_convert gives back as it is.
QString metres(const QString& value) {
    // Values that is_rounded_number accepts skip the conversion call.
    return is_rounded_number(value) ? value : unit_convert(value, 0, 0, 0, 1);
}

// Formatted text waiting to be written: it grows as needed, and room() hands
// out space for a whole waypoint at once.
class TextBlock {
public:
    // The pointer returned stays valid only until the next room() call. The caller must write at
    // most n bytes and then call done() before asking again.
    char* room(qsizetype n) {
        if (len_ + n > cap_) {
            // The buffer grows to the largest of: double the capacity, the length needed, and 64
            // KiB. For example, an empty block asking for 5000 bytes gets 65536, and a block
            // holding 60000 of 65536 that asks for 10000 grows to 131072.
            const qsizetype cap = std::max({cap_ * 2, len_ + n, qsizetype(64) << 10});
            std::unique_ptr<char[]> mem(new char[std::size_t(cap)]);
            // Text already formatted is copied into the new buffer, so earlier waypoints in the
            // block survive the growth.
            if (len_ > 0) std::memcpy(mem.get(), mem_.get(), std::size_t(len_));
            mem_ = std::move(mem);
            cap_ = cap;
        }
        return mem_.get() + len_;
    }
    // end must point into the buffer that the latest room() returned.
    void done(const char* end) { len_ = end - mem_.get(); }
    const char* data() const { return mem_.get(); }
    qsizetype size() const { return len_; }
    void clear() { len_ = 0; }
    bool writeTo(platform::Output_File& file) const {
        // An empty block counts as written. A short write returns false.
        return len_ == 0 || file.write(data(), len_) == len_;
    }

private:
    std::unique_ptr<char[]> mem_;
    qsizetype cap_ = 0;
    qsizetype len_ = 0;
};

// Copies the literal without its terminating NUL. For example, "</ele>\r\n" has N = 9 and puts 8
// bytes.
template <std::size_t N> char* put(char* p, const char (&lit)[N]) {
    std::memcpy(p, lit, N - 1);
    return p + (N - 1);
}

// An element on a line of its own: indent and start tag, value, end tag, CR LF.
template <std::size_t A, std::size_t B>
char* element(char* p, const char (&open)[A], QStringView value, const char (&close)[B],
              bool utf8Line, XmlPlace place = XmlPlace::Text) {
    p = put(p, open);
    p = write_xml(p, value, place, utf8Line);
    return put(p, close);
}

void writeHead(TextBlock& out) {
    // The timestamp is left out only when GPX_Time_Option is "Disabled".
    const QString time =
        GPX_Time_Option != QLatin1String("Disabled") ? Get_UTC_Timestamp() : QString();
    // The room is 4096 bytes for the fixed text plus kXmlBytesPerUnit bytes for each UTF-16 unit
    // of the timestamp.
    char* p = out.room(4096 + time.size() * kXmlBytesPerUnit);
    p = put(p, "<?xml version=\"1.0\" encoding=\"");
    // Any UTF8_Flag other than 1 declares Windows-1252.
    p = UTF8_Flag == 1 ? put(p, "UTF-8") : put(p, "Windows-1252");
    p = put(p, "\" standalone=\"no\" ?>\r\n");
    std::memcpy(p, kGpxRoot, std::strlen(kGpxRoot));
    p += std::strlen(kGpxRoot);
    p = put(p, "  <metadata><!--\r\n");
    std::memset(p, ' ', 247);
    p += 247;
    std::memcpy(p, kNotice, std::strlen(kNotice));
    p += std::strlen(kNotice);
    p = put(p, "\r\n  --><link href=\"");
    std::memcpy(p, kMakerPage, std::strlen(kMakerPage));
    p += std::strlen(kMakerPage);
    p = put(p, "\"></link>\r\n");
    if (!time.isEmpty()) p = element(p, "    <time>", time, "</time>\r\n", true);
    p = put(p, "  </metadata>\r\n\r\n");
    out.done(p);
}

// Built once per save in Save_GPX and then only read, including by every formatting thread.
struct WriteOptions {
    bool speedImperial = false;
    bool handover = false;
    bool poiTimes = false;
    bool keepEmptyComment = true;
};

// Formats one waypoint into out. The texts are prepared first, their total size sets the room, and
// then the elements are written in schema order without further size checks.
void writeWaypoint(TextBlock& out, long index, const POI_Record& r, const WriteOptions& opt) {
    // The texts as they are written, and room enough for all of them.
    const QString elevation = r.Elevation.isEmpty() ? QString() : metres(r.Elevation);
    QString name = lineBreaks(r.Name);
    // The reader splits a speed off at the last "@", so a name followed by
    // one always comes back whole; one without it may need a bare "@".
    if (!r.Speed.isEmpty() && leading_number(r.Speed) > 0)
        name += QLatin1Char('@') + unit_convert(r.Speed, 0, opt.speedImperial ? 1 : 0, 1, 0);
    else
        name = name_kept_whole(name);
    QString comment = r.Comment;
    if (opt.handover) {
        QString info, contact, full;
        poi_windows_content(index, info, contact, full);
        const bool own = !comment.isEmpty() && comment != QLatin1String(" ");
        // With handover, the contact text from poi_windows_content follows the POI's own comment
        // after a CR LF, or replaces a comment that is empty or a single space.
        comment = own ? comment + QLatin1String("\r\n") + contact : contact;
    }
    // A single space counts as no comment, as it does when written back below.
    const bool hasComment = !comment.isEmpty() && comment != QLatin1String(" ");
    if (hasComment) comment = lineBreaks(comment);
    const QString description = lineBreaks(r.Description);
    QStringList links;
    if (!r.Link.isEmpty()) {
        // The Link field holds several links separated by "|", and each one becomes its own link
        // element.
        links = r.Link.split(QLatin1Char('|'));
        if (opt.handover) {
            for (QString& link : links) {
                const QString lower = link.toLower();
                if (lower.contains(QLatin1Char('@')) && lower.contains(QLatin1Char('.')) &&
                    !lower.contains(QLatin1String("mailto:")))
                    link.prepend(QLatin1String("mailto:"));
            }
        }
    }
    const QString proximity = r.Proximity.isEmpty() ? QString() : metres(r.Proximity);
    QStringList categories;
    if (!r.Category.isEmpty()) {
        // Categories are split at commas, one Category element each.
        categories = r.Category.split(QLatin1Char(','));
        for (QString& c : categories)
            if (c.contains(QLatin1Char('&')))
                c.replace(QLatin1String(" & "), QLatin1String(" &amp; "));
    }
    const QString street = lineBreaks(r.Address);
    const QString postCode = lineBreaks(r.PostCode);
    // The clamp stops a negative or oversized count from indexing past Bearings or Circles, whose
    // entries are used from index 1. It also keeps the room estimate matching what is written.
    const int bearings = std::clamp<int>(r.Bearing_Count, 0, kMaxBearings);
    const int circles = std::clamp<int>(r.Circle_Count, 0, kMaxCircles);

    // The room estimate must count every text written below. A field added without its size here
    // can write past the room that was handed out. The estimate is 4096 bytes for the fixed tags,
    // 64 per link or category for their markup, and 160 per bearing or circle.
    qsizetype units = r.Latitude.size() + r.Longitude.size() + elevation.size() + r.Time.size() +
                      name.size() + comment.size() + description.size() + r.Symbol.size() +
                      proximity.size() + r.Display.size() + street.size() + r.City.size() +
                      r.State.size() + r.Country.size() + postCode.size() + r.Phone.size() +
                      r.Phone2.size() + r.Fax.size() + r.Email.size();
    for (const QString& l : links) units += l.size();
    for (const QString& c : categories) units += c.size();
    for (int k = 1; k <= bearings; ++k)
        units += r.Bearings[k].Angle().size() + r.Bearings[k].Width().size();
    for (int k = 1; k <= circles; ++k)
        units += r.Circles[k].Latitude().size() + r.Circles[k].Longitude().size() +
                 r.Circles[k].Radius().size();
    char* p = out.room(4096 + units * kXmlBytesPerUnit +
                       qsizetype(links.size() + categories.size()) * 64 +
                       qsizetype(bearings + circles) * 160);

    p = put(p, "  <wpt lat=\"");
    p = write_xml(p, r.Latitude, XmlPlace::Attribute, false);
    p = put(p, "\" lon=\"");
    p = write_xml(p, r.Longitude, XmlPlace::Attribute, false);
    p = put(p, "\">\r\n");
    if (!elevation.isEmpty()) p = element(p, "    <ele>", elevation, "</ele>\r\n", true);
    if (opt.poiTimes && !r.Time.isEmpty())
        p = element(p, "    <time>", r.Time, "</time>\r\n", true);
    p = element(p, "    <name>", name, "</name>\r\n", true);
    if (hasComment)
        p = element(p, "    <cmt>", comment, "</cmt>\r\n", true);
    else if (opt.keepEmptyComment)
        p = put(p, "    <cmt> </cmt>\r\n");
    if (!r.Description.isEmpty()) p = element(p, "    <desc>", description, "</desc>\r\n", true);
    for (const QString& link : links) {
        p = put(p, "    <link href=\"");
        p = write_xml(p, link, XmlPlace::Attribute, true);
        p = put(p, "\"/>\r\n");
    }
    if (!r.Symbol.isEmpty()) p = element(p, "    <sym>", r.Symbol, "</sym>\r\n", false);
    p = put(p, "    <extensions>\r\n      <gpxx:WaypointExtension>\r\n");
    if (!proximity.isEmpty())
        p = element(p, "        <gpxx:Proximity>", proximity, "</gpxx:Proximity>\r\n", false);
    if (!r.Display.isEmpty())
        p = element(p, "        <gpxx:DisplayMode>", r.Display, "</gpxx:DisplayMode>\r\n", false);
    if (!categories.isEmpty()) {
        p = put(p, "        <gpxx:Categories>\r\n");
        for (const QString& c : categories)
            p = element(p, "          <gpxx:Category>", c, "</gpxx:Category>\r\n", false);
        p = put(p, "        </gpxx:Categories>\r\n");
    }
    // The Address group appears when any of its five fields is set. It is written in the order
    // street, city, state, country, postal code.
    if (!r.Address.isEmpty() || !r.City.isEmpty() || !r.State.isEmpty() || !r.PostCode.isEmpty() ||
        !r.Country.isEmpty()) {
        p = put(p, "        <gpxx:Address>\r\n");
        if (!r.Address.isEmpty())
            p = element(p, "          <gpxx:StreetAddress>", street, "</gpxx:StreetAddress>\r\n",
                        true);
        if (!r.City.isEmpty())
            p = element(p, "          <gpxx:City>", r.City, "</gpxx:City>\r\n", true);
        if (!r.State.isEmpty())
            p = element(p, "          <gpxx:State>", r.State, "</gpxx:State>\r\n", true);
        if (!r.Country.isEmpty())
            p = element(p, "          <gpxx:Country>", r.Country, "</gpxx:Country>\r\n", true);
        if (!r.PostCode.isEmpty())
            p = element(p, "          <gpxx:PostalCode>", postCode, "</gpxx:PostalCode>\r\n", true);
        p = put(p, "        </gpxx:Address>\r\n");
    }
    const bool more = !r.Phone2.isEmpty() || !r.Fax.isEmpty() || !r.Email.isEmpty();
    if (!r.Phone.isEmpty()) {
        // A lone phone number gets no Category attribute. As soon as Phone2, Fax or Email is
        // present, it is marked "Phone" so it can be told apart from them.
        if (more)
            p = element(p, "        <gpxx:PhoneNumber Category=\"Phone\">", r.Phone,
                        "</gpxx:PhoneNumber>\r\n", true);
        else
            p = element(p, "        <gpxx:PhoneNumber>", r.Phone, "</gpxx:PhoneNumber>\r\n", true);
    }
    if (!r.Phone2.isEmpty())
        p = element(p, "        <gpxx:PhoneNumber Category=\"Phone2\">", r.Phone2,
                    "</gpxx:PhoneNumber>\r\n", true);
    if (!r.Fax.isEmpty())
        p = element(p, "        <gpxx:PhoneNumber Category=\"Fax\">", r.Fax,
                    "</gpxx:PhoneNumber>\r\n", true);
    if (!r.Email.isEmpty())
        p = element(p, "        <gpxx:PhoneNumber Category=\"Email\">", r.Email,
                    "</gpxx:PhoneNumber>\r\n", true);

    // Bearings and alert circles are not in the Garmin schema: they travel in
    // comments, which this program reads back all the same.
    if (bearings > 0) {
        p = put(p, "        <!--\r\n        <gpxx:BearingList>\r\n");
        for (int k = 1; k <= bearings; ++k) {
            const Text_Triple& t = r.Bearings[k];
            // Only the text "1" gives BiDir "true". Any other value writes "false".
            p = t.BiDir() == QLatin1String("1")
                    ? put(p, "          <gpxx:Bearing BiDir =\"true\">\r\n")
                    : put(p, "          <gpxx:Bearing BiDir =\"false\">\r\n");
            // XmlPlace::Comment is used because these values sit inside an XML comment rather than
            // in element text.
            p = element(p, "            <gpxx:Angle>", t.Angle(), "</gpxx:Angle>\r\n", false,
                        XmlPlace::Comment);
            p = element(p, "            <gpxx:Width>", t.Width(), "</gpxx:Width>\r\n", false,
                        XmlPlace::Comment);
            p = put(p, "          </gpxx:Bearing>\r\n");
        }
        p = put(p, "        </gpxx:BearingList>\r\n        -->\r\n");
    }
    if (circles > 0) {
        p = put(p, "        <!--\r\n        <gpxx:AlertCircleList>\r\n");
        for (int k = 1; k <= circles; ++k) {
            const Text_Triple& t = r.Circles[k];
            p = put(p, "          <gpxx:Circle lat=\"");
            p = write_xml(p, t.Latitude(), XmlPlace::Comment, false);
            p = put(p, "\" lon=\"");
            p = write_xml(p, t.Longitude(), XmlPlace::Comment, false);
            p = put(p, "\">\r\n");
            p = element(p, "            <gpxx:Radius>", t.Radius(), "</gpxx:Radius>\r\n", false,
                        XmlPlace::Comment);
            p = put(p, "          </gpxx:Circle>\r\n");
        }
        p = put(p, "        </gpxx:AlertCircleList>\r\n        -->\r\n");
    }
    p = put(p, "      </gpxx:WaypointExtension>\r\n    </extensions>\r\n  </wpt>\r\n\r\n");
    out.done(p);
}

// Writes the waypoint blocks of items to file, in order. Large lists are
// formatted by several threads, a slice of POIs each, while this thread
// writes the finished slices; the list is only read meanwhile (events run
// during a save only while a pipe waits for its reader, under the progress
// box, when commands that change the list are off). False when writing failed.
bool writeWaypoints(platform::Output_File& file, const std::vector<long>& items,
                    const WriteOptions& opt) {
    constexpr std::size_t kSlice = 2048;
    // The number of slices is rounded up. For example, 5000 items give 3 slices (0-2047,
    // 2048-4095, 4096-4999), and 0 items give no slices, so nothing is written between the head
    // and the end tag.
    const std::size_t slices = (items.size() + kSlice - 1) / kSlice;
    return Produce_In_Order<TextBlock>(
        slices,
        [&](std::size_t slice, TextBlock& out) {
            // Clearing keeps the capacity but drops any text a block held from an earlier slice.
            out.clear();
            const std::size_t end = std::min(items.size(), (slice + 1) * kSlice);
            for (std::size_t k = slice * kSlice; k < end; ++k)
                writeWaypoint(out, items[k], POI_Array.get(items[k]), opt);
        },
        [&](std::size_t, const TextBlock& out) { return out.writeTo(file); });
}

// Writes one document; false when it could not be written completely, in
// which case the file at path is left as it was.
bool writeDocument(const QString& path, const std::vector<long>& items, const WriteOptions& opt) {
    platform::Output_File file(path);
    if (!file.open()) return false;
    TextBlock head;
    writeHead(head);
    static const char kEnd[] = "</gpx>\r\n";
    // The && chain stops at the first failed step, so a failed waypoint write skips both the end
    // tag and the commit.
    const bool ok = head.writeTo(file) && writeWaypoints(file, items, opt) &&
                    file.write(kEnd, sizeof kEnd - 1) == qint64(sizeof kEnd - 1) &&
                    platform::commitSaveFile(file);
    // cancelWriting discards the partly written output, so a failed save never replaces the file
    // at path.
    if (!ok) file.cancelWriting();
    return ok;
}

} // namespace

bool Save_GPX(const QString& path, int exportMode) {
    WriteOptions opt;
    opt.speedImperial = Write_Units_Flag() == 1;
    // Any other Text_Encoding leaves UTF8_Flag as it was. The flag is set before the empty-path
    // check, so it changes even when nothing is saved.
    if (Text_Encoding == QLatin1String("UTF-8"))
        UTF8_Flag = 1;
    else if (Text_Encoding == QLatin1String("Windows-1252"))
        UTF8_Flag = 0;
    if (path.isEmpty()) return false;
    opt.handover = GPX_Handover_Flag == 1;
    // POI timestamps are written only for the exact setting "File and POI". The file's own
    // metadata time depends only on whether the option is "Disabled".
    opt.poiTimes = GPX_Time_Option == QLatin1String("File and POI");
    opt.keepEmptyComment = Remove_Empty_Comment == QLatin1String("0");

    // An empty list saved whole is a document without waypoints; split by a
    // field it has no group and so no file, which must not pass for a save.
    const std::vector<ExportGroup> groups =
        Export_Groups(path, exportMode, ExportVariant::CommaToBlank);
    // An empty group list returns whatever Refuse_Empty_List gives, so it is never reported as a
    // normal save.
    if (groups.empty()) return Refuse_Empty_List();
    // Each group's file path and item indexes go to writeDocument with the same options. The
    // result of Write_Export_Files is the result of the save.
    return Write_Export_Files(path, groups,
                              [&](const QString& file, const std::vector<long>& items) {
                                  return writeDocument(file, items, opt);
                              });
}

} // namespace qvn
