#include "formats/gpx/gpx_reader.h"

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "document/read_status.h"
#include "formats/csv/address_extract.h"
#include "formats/gpx/gpx_numbers.h"
#include "formats/gpx/markup_reading.h"
#include "formats/gpx/utf8_tags.h"
#include "platform/input_file.h"
#include "services/codepage.h"
#include "services/hash_tables.h"
#include "services/ordered_parts.h"
#include "services/settings.h"
#include "services/units.h"
#include "services/user_io.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace qvn {

namespace {

// The tags the scan looks for, one bit each.
enum : std::uint64_t {
    T_WPT = 1ull << 0,       // "<wpt ", "<wpt>" or "<wpt/>"
    T_METADATA = 1ull << 1,  // "<metadata>"
    T_RTE = 1ull << 2,       // "<rte>"
    T_RTE_START = 1ull << 3, // "<rte>" opening the line
    T_TRK_START = 1ull << 4, // "<trk>" opening the line
    T_RTEPT = 1ull << 5,     // "<rtept "
    T_RPT = 1ull << 6,       // "<gpxx:rpt "
    T_NAME = 1ull << 7,
    T_ELE = 1ull << 8,
    T_TIME = 1ull << 9,
    T_CMT = 1ull << 10,
    T_DESC = 1ull << 11,
    T_LINK_DQ = 1ull << 12,
    T_LINK_SQ = 1ull << 13,
    T_SYM = 1ull << 14,
    T_PROXIMITY = 1ull << 15,
    T_BEARING = 1ull << 16, // "<gpxx:Bearing>" or "<gpxx:Bearing "
    T_BIDIR = 1ull << 17,   // "<gpxx:Bearing BiDir=\""
    T_ANGLE = 1ull << 18,
    T_WIDTH = 1ull << 19,
    T_CIRCLE = 1ull << 20, // "<gpxx:Circle "
    T_RADIUS = 1ull << 21,
    T_DISPLAY = 1ull << 22,
    T_CATEGORY = 1ull << 23,
    T_STREET = 1ull << 24,
    T_CITY = 1ull << 25,
    T_STATE = 1ull << 26,
    T_COUNTRY = 1ull << 27,
    T_POSTAL = 1ull << 28,
    T_PHONE = 1ull << 29,    // "<gpxx:PhoneNumber>"
    T_PH_PHONE = 1ull << 30, // "<gpxx:PhoneNumber Category=\"Phone\">"
    T_PH_PHONE2 = 1ull << 31,
    T_PH_WORK = 1ull << 32,
    T_PH_FAX = 1ull << 33,
    T_PH_EMAIL = 1ull << 34,
    T_GPX_END = 1ull << 35, // "</gpx>"
};

// Which tags a line holds: anywhere, and before its first "</wpt>" (the
// InStr1 test).
// A line's start tags of tracks and routes are counted too, wherever they
// stand: no writer writes them back.
struct Tags {
    std::uint64_t any = 0;
    std::uint64_t before = 0;
    int tracks = 0;
    int routes = 0;
    bool wptEnd = false; // a "</wpt>"
};

// A line's characters: UTF-16 text, or raw bytes before decoding (the tags
// are ASCII, so both show them at the same places).
// Bit masks over the bytes of a short line.
using Mask = unsigned __int128;
constexpr qsizetype kMarked = 128;

qsizetype lowestBit(Mask m) {
    const auto low = std::uint64_t(m);
    return low ? __builtin_ctzll(low) : 64 + __builtin_ctzll(std::uint64_t(m >> 64));
}

template <class Ch> struct Chars {
    const Ch* p;
    qsizetype n;
    // For a byte line of at most kMarked bytes: bit k set when byte k is "<".
    Mask lt = 0;
    bool masked = false;

    char16_t operator[](qsizetype k) const { return char16_t(p[k]); }
    Chars sliced(qsizetype k) const { return {p + k, n - k, 0, false}; }
    // True when the text begins with the ASCII text lit.
    template <std::size_t N> bool at(const char (&lit)[N]) const {
        constexpr qsizetype m = qsizetype(N - 1);
        if (n < m) return false;
        if constexpr (sizeof(Ch) == 1) return std::memcmp(p, lit, std::size_t(m)) == 0;
        for (qsizetype k = 0; k < m; ++k)
            if (char16_t(p[k]) != char16_t(static_cast<unsigned char>(lit[k]))) return false;
        return true;
    }
    qsizetype find(Ch c, qsizetype from) const {
        if (masked && c == Ch('<')) {
            const Mask m = from >= kMarked ? 0 : lt & (~Mask(0) << from);
            return m ? lowestBit(m) : -1;
        }
        if constexpr (sizeof(Ch) == 2) {
            return find_char16(p, from, n, c);
        } else {
            return find_byte(p, from, n, c);
        }
    }
    bool onlyBlanks(qsizetype upTo) const {
        for (qsizetype k = 0; k < upTo; ++k)
            if (p[k] != Ch(' ') && p[k] != Ch('\t')) return false;
        return true;
    }
};

// True when the text after a "<" is a waypoint's start tag: "wpt" followed by
// its attributes, or by the end of a tag that has none ("<wpt>", "<wpt/>"),
// which starts a waypoint without a position. A longer name ("<wptx>") is
// another element.
template <class Ch> bool waypointTag(Chars<Ch> r) {
    return r.at("wpt ") || r.at("wpt>") || r.at("wpt/>");
}

// True when the text after a "<" is the start tag of the element name, with
// or without attributes.
template <class Ch, std::size_t N> bool startTagOf(Chars<Ch> r, const char (&name)[N]) {
    constexpr qsizetype m = qsizetype(N - 1);
    if (!r.at(name)) return false;
    if (r.n == m) return true;
    const char16_t next = r[m];
    return next == u'>' || next == u'/' || next == u' ' || next == u'\t' || next == u'\r' ||
           next == u'\n';
}

template <class Ch> Tags classify(Chars<Ch> line) {
    Tags t;
    bool pastWptEnd = false;
    bool sawRte = false;
    bool sawTrk = false;
    for (qsizetype i = line.find(Ch('<'), 0); i >= 0; i = line.find(Ch('<'), i + 1)) {
        const Chars<Ch> r = line.sliced(i + 1);
        if (r.n == 0) break;
        std::uint64_t bit = 0;
        switch (r[0]) {
        case u'/':
            if (r.at("/wpt>"))
                pastWptEnd = true;
            else if (r.at("/gpx>"))
                bit = T_GPX_END;
            break;
        case u'w':
            if (waypointTag(r)) bit = T_WPT;
            break;
        case u'm':
            if (r.at("metadata>")) bit = T_METADATA;
            break;
        case u'r':
            if (startTagOf(r, "rte")) ++t.routes;
            if (r.at("rte>")) {
                bit = T_RTE;
                // A route ends the waypoints when its tag opens the line (within
                // its first four characters, or after nothing but indentation).
                if (!sawRte && (i <= 3 || line.onlyBlanks(i))) bit |= T_RTE_START;
                sawRte = true;
            } else if (r.at("rtept ")) {
                bit = T_RTEPT;
            }
            break;
        case u't':
            if (startTagOf(r, "trk")) ++t.tracks;
            if (r.at("trk>")) {
                if (!sawTrk && (i <= 3 || line.onlyBlanks(i))) bit = T_TRK_START;
                sawTrk = true;
            } else if (r.at("time>")) {
                bit = T_TIME;
            }
            break;
        case u'n':
            if (r.at("name>")) bit = T_NAME;
            break;
        case u'e':
            if (r.at("ele>")) bit = T_ELE;
            break;
        case u'c':
            if (r.at("cmt>")) bit = T_CMT;
            break;
        case u'd':
            if (r.at("desc>")) bit = T_DESC;
            break;
        case u'l':
            if (r.at("link href=\""))
                bit = T_LINK_DQ;
            else if (r.at("link href='"))
                bit = T_LINK_SQ;
            break;
        case u's':
            if (r.at("sym>")) bit = T_SYM;
            break;
        case u'g': {
            if (!r.at("gpxx:")) break;
            const Chars<Ch> g = r.sliced(5);
            if (g.n == 0) break;
            switch (g[0]) {
            case u'P':
                if (g.at("Proximity>")) {
                    bit = T_PROXIMITY;
                } else if (g.at("PhoneNumber>")) {
                    bit = T_PHONE;
                } else if (g.at("PhoneNumber Category=\"")) {
                    const Chars<Ch> c = g.sliced(22);
                    if (c.at("Phone\">"))
                        bit = T_PH_PHONE;
                    else if (c.at("Phone2\">"))
                        bit = T_PH_PHONE2;
                    else if (c.at("Work\">"))
                        bit = T_PH_WORK;
                    else if (c.at("Fax\">"))
                        bit = T_PH_FAX;
                    else if (c.at("Email\">"))
                        bit = T_PH_EMAIL;
                } else if (g.at("PostalCode>")) {
                    bit = T_POSTAL;
                }
                break;
            case u'B':
                if (g.at("Bearing>")) {
                    bit = T_BEARING;
                } else if (g.at("Bearing ")) {
                    bit = T_BEARING;
                    if (g.at("Bearing BiDir=\"")) bit |= T_BIDIR;
                }
                break;
            case u'A':
                if (g.at("Angle>")) bit = T_ANGLE;
                break;
            case u'W':
                if (g.at("Width>")) bit = T_WIDTH;
                break;
            case u'C':
                if (g.at("Circle "))
                    bit = T_CIRCLE;
                else if (g.at("Category>"))
                    bit = T_CATEGORY;
                else if (g.at("City>"))
                    bit = T_CITY;
                else if (g.at("Country>"))
                    bit = T_COUNTRY;
                break;
            case u'R':
                if (g.at("Radius>")) bit = T_RADIUS;
                break;
            case u'D':
                if (g.at("DisplayMode>")) bit = T_DISPLAY;
                break;
            case u'S':
                if (g.at("StreetAddress>"))
                    bit = T_STREET;
                else if (g.at("State>"))
                    bit = T_STATE;
                break;
            case u'r':
                if (g.at("rpt ")) bit = T_RPT;
                break;
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
        t.any |= bit;
        if (!pastWptEnd) t.before |= bit;
    }
    t.wptEnd = pastWptEnd;
    return t;
}

Tags classify(QStringView line) {
    return classify(Chars<char16_t>{line.utf16(), line.size()});
}

// Where the first waypoint start tag of a line stands, -1 when it holds none.
qsizetype waypointTagAt(QStringView line) {
    const Chars<char16_t> c{line.utf16(), line.size()};
    for (qsizetype i = c.find(u'<', 0); i >= 0; i = c.find(u'<', i + 1))
        if (waypointTag(c.sliced(i + 1))) return i;
    return -1;
}

// Where "<" and ">" stand in a line of at most kMarked bytes, one bit per byte.
struct ByteMarks {
    Mask lt = 0;
    Mask gt = 0;
};

ByteMarks markBytes(const char* p, qsizetype n) {
    ByteMarks m;
#if defined(__SSE2__)
    alignas(16) char pad[kMarked] = {};
    std::memcpy(pad, p, std::size_t(n));
    const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
    for (int k = 0; k * 16 < n; ++k) {
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(pad + k * 16));
        m.lt |= Mask(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lt)))) << (k * 16);
        m.gt |= Mask(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, gt)))) << (k * 16);
    }
#else
    for (qsizetype k = 0; k < n; ++k) {
        if (p[k] == '<') m.lt |= Mask(1) << k;
        if (p[k] == '>') m.gt |= Mask(1) << k;
    }
#endif
    return m;
}

// The elements that usually stand alone on a line, one value between a start
// and an end tag. The scan takes such a line without decoding all of it.
struct SimpleElement {
    std::uint64_t bit;
    std::string_view start;
    std::string_view end;
};
constexpr SimpleElement kSimpleElements[] = {
    {T_ELE, "<ele>", "</ele>"},
    {T_TIME, "<time>", "</time>"},
    {T_NAME, "<name>", "</name>"},
    {T_CMT, "<cmt>", "</cmt>"},
    {T_DESC, "<desc>", "</desc>"},
    {T_SYM, "<sym>", "</sym>"},
    {T_PROXIMITY, "<gpxx:Proximity>", "</gpxx:Proximity>"},
    {T_ANGLE, "<gpxx:Angle>", "</gpxx:Angle>"},
    {T_WIDTH, "<gpxx:Width>", "</gpxx:Width>"},
    {T_RADIUS, "<gpxx:Radius>", "</gpxx:Radius>"},
    {T_DISPLAY, "<gpxx:DisplayMode>", "</gpxx:DisplayMode>"},
    {T_CATEGORY, "<gpxx:Category>", "</gpxx:Category>"},
    {T_STREET, "<gpxx:StreetAddress>", "</gpxx:StreetAddress>"},
    {T_CITY, "<gpxx:City>", "</gpxx:City>"},
    {T_STATE, "<gpxx:State>", "</gpxx:State>"},
    {T_COUNTRY, "<gpxx:Country>", "</gpxx:Country>"},
    {T_POSTAL, "<gpxx:PostalCode>", "</gpxx:PostalCode>"},
    {T_PHONE, "<gpxx:PhoneNumber>", "</gpxx:PhoneNumber>"},
    {T_PH_PHONE, "<gpxx:PhoneNumber Category=\"Phone\">", "</gpxx:PhoneNumber>"},
    {T_PH_PHONE2, "<gpxx:PhoneNumber Category=\"Phone2\">", "</gpxx:PhoneNumber>"},
    {T_PH_WORK, "<gpxx:PhoneNumber Category=\"Work\">", "</gpxx:PhoneNumber>"},
    {T_PH_FAX, "<gpxx:PhoneNumber Category=\"Fax\">", "</gpxx:PhoneNumber>"},
    {T_PH_EMAIL, "<gpxx:PhoneNumber Category=\"Email\">", "</gpxx:PhoneNumber>"},
};

bool bytesAre(QByteArrayView v, std::string_view text) {
    return std::string_view(v.data(), std::size_t(v.size())) == text;
}

// When raw is a line of one simple element (its start tag, a value without
// "<", its own end tag, and nothing but text around them), the element's bit
// and its value bytes; else 0. The line holds one tag of the scan, and taking
// that element leaves none, so the value decoded on its own is all the line
// gives.
std::uint64_t simpleElement(QByteArrayView raw, const ByteMarks& marks, std::uint64_t tag,
                            QByteArrayView& value) {
    // Exactly two "<", and a ">" between them.
    const Mask second = marks.lt & (marks.lt - 1);
    if (marks.lt == 0 || second == 0 || (second & (second - 1)) != 0) return 0;
    const qsizetype open = lowestBit(marks.lt);
    const qsizetype next = lowestBit(second);
    const Mask gts = marks.gt & (~Mask(0) << open);
    if (gts == 0) return 0;
    const qsizetype close = lowestBit(gts);
    if (close > next) return 0;
    for (const SimpleElement& e : kSimpleElements) {
        if (e.bit != tag) continue;
        const qsizetype endLen = qsizetype(e.end.size());
        if (!bytesAre(raw.sliced(open, close + 1 - open), e.start) ||
            !bytesAre(raw.sliced(next, std::min(endLen, raw.size() - next)), e.end))
            return 0;
        value = raw.sliced(close + 1, next - close - 1);
        return tag;
    }
    return 0;
}

// The text of an element value in the stored form: a CDATA section's content
// (from the tenth character up to its closing "]]>") is escaped like typed
// text; any other value is already escaped XML, of which only what the numeric
// references produced needs escaping again.
QString elementText(QString v) {
    if (v.startsWith(QLatin1String("<![CDATA["))) {
        const qsizetype close = v.lastIndexOf(QLatin1String("]]>"));
        const qsizetype n = close >= 9 ? close - 9 : std::max<qsizetype>(0, v.size() - 12);
        return stored_form(v.mid(9, n));
    }
    keep_escaped(v);
    return v;
}

// A length in metres rounded to one decimal (unit_convert without a change of
// units), skipped for values that already have that form.
QString metres(const QString& value) {
    return is_rounded_number(value) ? value : unit_convert(value, 0, 0, 0, 1);
}

// Removes a phone number found in text together with the separators around it,
// leaving one blank in its place.
void cutPhone(QString& text, const QString& ph) {
    const qsizetype at = text.indexOf(ph);
    if (at < 0) return;
    qsizetype start = at;
    qsizetype end = at + ph.size();
    if (QStringView(text).sliced(end).startsWith(u"&lt;br&gt;")) end += 10;
    if (start > 0 && text[start - 1] == u' ') --start;
    if (start > 0 && text[start - 1] == u',') --start;
    if (start > 0 && text[start - 1] == u' ') --start;
    text = text.left(start) + QLatin1Char(' ') + text.mid(end);
}

// What one chunk of a large file gave when parsed on its own (see
// GpxScan::readChunks).
struct ChunkResult {
    // The chunk: bytes [start, end) of the file; the bytes read for it start
    // at byte bytesAt.
    qint64 start = 0;
    qint64 end = 0;
    qint64 bytesAt = 0;
    QByteArray bytes;
    // True when the chunk was parsed exactly as the sequential scan parses it
    // when it reads its first line afresh: it holds waypoints only, every
    // value ends within it, and its last waypoint ends with it (the line after
    // it starts a waypoint, or the file ends).
    bool clean = false;
    bool sawGpxEnd = false;
    // The tracks and routes its lines start.
    long tracks = 0;
    long routes = 0;
    // Its waypoints, the last one included, and the categories they name in
    // the order first seen, each with the index of its waypoint.
    PoiBatch records;
    std::vector<std::pair<std::size_t, QString>> categories;
};

class GpxScan {
public:
    // Reads input, the open file of path; a scanner of one chunk has none.
    GpxScan(const QString& path, int mode,
            std::shared_ptr<const platform::Input_File> input = nullptr)
        : path_(path), mode_(mode), input_(std::move(input)) {
        // Every waypoint starts a line: a document written on one line, or
        // with text between its waypoints, reads in time that grows with its
        // size, not with its square.
        in_.cutBefore("<wpt", " >/");
        // Zero bytes cut what they touch; reading goes on at the next
        // element the scan starts afresh at.
        in_.resumeAfterZerosAt({"<wpt ", "<wpt>", "<wpt/", "<rte>", "<rte ", "<rtept ",
                                "<gpxx:rpt ", "<trk>", "<trk ", "</gpx>"},
                               qsizetype(sizeof("<wpt/>") - 1));
    }
    // False when the file could not be opened.
    bool run();

    long poisRead = 0;
    bool endedEarly = false;
    bool overLimit = false;
    // The tracks and routes the lines read start (values that span lines
    // are no lines of their own): the writer writes neither.
    long tracks = 0;
    long routes = 0;
    // Notes the waypoints the zero bytes left out: cut or overwritten by
    // those inside the file, and cut off by those that end it.
    void noteZeroDamage() const { Note_Markup_Zero_Damage(in_, cutOffByZeros_); }

private:
    void reclassify() { tags_ = classify(line_); }
    void countUnwritten(const Tags& t) {
        tracks += t.tracks;
        routes += t.routes;
    }
    bool has(std::uint64_t bit) const { return (tags_.before & bit) != 0; }
    // find_str on the current line; false when the input ended before the end tag.
    bool take(QStringView startTag, QStringView endTag, QString& value);
    template <std::size_t A, std::size_t B>
    bool take(const char16_t (&startTag)[A], const char16_t (&endTag)[B], QString& value) {
        return take(QStringView(startTag, qsizetype(A - 1)), QStringView(endTag, qsizetype(B - 1)),
                    value);
    }
    void takeEach(std::uint64_t bit, QStringView startTag, QStringView endTag);
    bool takeCoordinates(QString& lat, QString& lon);
    bool step();
    bool stepOnce();
    bool passZeros();
    // A waypoint of this file is being read and its end has not come: no
    // end tag, and no route or track after it.
    bool waypointOpen() const { return haveCurrent_ && waypointMode_ && !waypointClosed_; }
    // True when the next step starts by reading a new line at in_.position().
    bool atLineStart() const {
        return !missingEnd_ && !stopped_ && !(tags_.any & T_WPT) && !has(T_METADATA);
    }
    void scanTo(qint64 pos);
    void readChunks();
    void parseChunk(qint64 from, qint64 to, qint64 size, bool utf8, ChunkResult& out) const;
    void takeChunk(ChunkResult& chunk, bool utf8);
    bool utf8() const { return chunk_ ? chunkUtf8_ : UTF8_Flag == 1; }
    void decode(QByteArrayView bytes, QString& out) const { decode_line_into(bytes, out, utf8()); }
    QString decode(QByteArrayView bytes) const {
        QString s;
        decode(bytes, s);
        return s;
    }
    void readLine();
    void progress();
    void startWaypoint();
    void scanWaypoint();
    void applyWaypoint(std::uint64_t bit, const QString& value);
    void applySimple(std::uint64_t bit, QByteArrayView bytes);
    void clearRecord(POI_Record& r);
    void scanRoute();
    void applyRouteName(const QString& value);
    void finishRecord(POI_Record& r);
    void flushWaypoint();
    void thinRoutes();
    void noteCategory(const QString& category);

    QString path_;
    int mode_;
    // Every read of the file, also on the chunks' threads, is a read of this
    // one open file.
    std::shared_ptr<const platform::Input_File> input_;
    LineReader in_{LineReader::Split::LinesAndTags};
    QString line_;
    Tags tags_;
    // A line of one simple element read without decoding the whole line: its
    // element and value (line_ is then empty).
    std::uint64_t simpleBit_ = 0;
    QByteArrayView simpleBytes_;
    QString scratch_;
    bool missingEnd_ = false;
    bool cutOffByZeros_ = false;
    bool sawGpxEnd_ = false;
    // No line but blank ones read yet: the next one may be the declaration.
    bool beforeFirstLine_ = true;
    bool waypointMode_ = true;
    bool speedImperial_ = false;
    bool removeDupComment_ = false;
    bool extractPhones_ = false;
    int lastPercent_ = 0;
    qint64 nextStep_ = 0;

    // The waypoint being read. Until the first waypoint of this file starts,
    // and for waypoints beyond the list's limit, elements go to a record that
    // is thrown away, so they never change a POI of the list.
    POI_Record current_;
    POI_Record discard_;
    bool haveCurrent_ = false;
    POI_Record* target_ = &discard_;
    // The waypoint being read has met its end tag (or had none to wait for).
    bool waypointClosed_ = false;
    // The line read last holds a "</wpt>".
    bool lineEndsWaypoint_ = false;
    bool bearingLive_ = false;
    bool circleLive_ = false;

    long routesBefore_ = 0;
    bool routeOpen_ = false;    // a route of this file is open
    bool routeSkipped_ = false; // the open route is beyond the table's limit
    long pointsBefore_ = 0;

    Hash_Set<QString> knownCategories_;
    QStringList newCategories_;

    // Set on a scanner that parses one chunk of a large file on another
    // thread: what it reads goes into the chunk, the list is left alone, and
    // it stops (stopped_) at anything it leaves to the sequential scan.
    ChunkResult* chunk_ = nullptr;
    bool chunkUtf8_ = true;
    bool stopped_ = false;
};

bool GpxScan::take(QStringView startTag, QStringView endTag, QString& value) {
    bool missing = false;
    value = find_str(line_, startTag, endTag, &in_, &missing);
    if (missing) {
        missingEnd_ = true;
        return false;
    }
    reclassify();
    return true;
}

// Takes the elements of a kind that may repeat (links, categories) from the
// current line in order, as long as one starts before the waypoint's end, as
// taking them one by one does; but the line is put together once, without
// them, rather than once for every element, so a line of many takes time that
// grows with its length. (A start tag that only cutting out the element
// around it would put together is not looked for.) An element whose end tag
// is not on the line is left for take(), which reads on for it.
void GpxScan::takeEach(std::uint64_t bit, QStringView startTag, QStringView endTag) {
    static constexpr QStringView kWptEnd = u"</wpt>";
    const QStringView line(line_);
    QString kept;       // the line without the elements, once there are two
    qsizetype cuts = 0; // elements taken
    qsizetype first = 0;
    qsizetype from = 0; // where the line goes on after the last element taken
    // The first "</wpt>" at or after from, -1 when none.
    qsizetype limit = line.indexOf(kWptEnd);
    for (;;) {
        const qsizetype s = line.indexOf(startTag, from);
        if (s < 0) break;
        if (limit >= 0 && limit < from) limit = line.indexOf(kWptEnd, from);
        if (limit >= 0 && limit < s) break;
        const qsizetype p = s + startTag.size();
        const qsizetype e = line.indexOf(endTag, p);
        if (e < 0) break;
        applyWaypoint(bit, line.sliced(p, e - p).toString());
        if (cuts == 0) {
            first = s;
        } else {
            if (cuts == 1) kept = line.first(first).toString();
            kept += line.sliced(from, s - from);
        }
        ++cuts;
        from = e + endTag.size();
    }
    if (cuts == 0) return;
    if (cuts == 1) {
        line_.remove(first, from - first);
    } else {
        kept += line.sliced(from);
        line_ = std::move(kept);
    }
    reclassify();
}

// The lat and lon attributes of a waypoint or route point on the current line:
// quoted with apostrophes when one stands in its first ten characters, else
// with double quotes; "lat=" or "lat =", the same for lon. (The line reader
// has given every value in apostrophes that ends on its line double quotes.)
bool GpxScan::takeCoordinates(QString& lat, QString& lon) {
    const bool apostrophe = InStr1(QStringView(line_).left(10), QStringView(u"'", 1)) > 0;
    const char16_t* quote =
        apostrophe ? u"'lat='lat ='lon='lon ='" : u"\"lat=\"lat =\"lon=\"lon =\"";
    const QStringView q(quote, 1);
    const QStringView latA(quote + 1, 5), latB(quote + 6, 6), lonA(quote + 12, 5),
        lonB(quote + 17, 6);
    if (!take(latA, q, lat)) return false;
    if (lat.isEmpty() && !take(latB, q, lat)) return false;
    if (!take(lonA, q, lon)) return false;
    if (lon.isEmpty() && !take(lonB, q, lon)) return false;
    lat.remove(QChar(0x00B0));
    lon.remove(QChar(0x00B0));
    keep_escaped(lat);
    keep_escaped(lon);
    return true;
}

void GpxScan::progress() {
    if (chunk_) return;
    const qint64 at = in_.position();
    if (at < nextStep_ || in_.size() <= 0) return;
    const int p = int((at * 100) / in_.size());
    if (p >= lastPercent_ + 1) {
        lastPercent_ = p;
        userIo().progressStep(p, 100);
        userIo().pumpEvents();
    }
    // The byte position at which the shown percentage grows next.
    nextStep_ = ((lastPercent_ + 1) * in_.size() + 99) / 100;
}

// True when a line holds nothing but blanks (and a byte-order mark).
bool blankLine(QByteArrayView raw) {
    if (raw.startsWith("\xEF\xBB\xBF")) raw = raw.sliced(3);
    for (const char c : raw)
        if (c != ' ' && c != '\t') return false;
    return true;
}

// Reads the next line. The document's encoding comes from its XML declaration
// alone, which is looked at before its line is decoded; the same words later
// in the file (a description quoting them) change nothing.
void GpxScan::readLine() {
    QByteArrayView raw;
    simpleBit_ = 0;
    lineEndsWaypoint_ = false;
    if (!in_.readRaw(raw)) {
        line_.clear();
        tags_ = {};
        return;
    }
    if (beforeFirstLine_ && !blankLine(raw)) {
        beforeFirstLine_ = false;
        // A UTF-16 file reaches the scan as UTF-8, whatever its declaration says.
        if (!in_.transcoded() && Declared_UTF8_Flag(raw) == 0) UTF8_Flag = 0;
    }
    const bool references = in_.lastMayHoldReferences();
    if (!references) {
        // Resolving references would change nothing, so the bytes show the
        // tags as the decoded line would. A line without any, or with one
        // simple element, needs no decoding as a whole.
        const bool shortLine = raw.size() <= kMarked;
        const ByteMarks marks = shortLine ? markBytes(raw.data(), raw.size()) : ByteMarks{};
        const Tags raws = classify(Chars<char>{raw.data(), raw.size(), marks.lt, shortLine});
        lineEndsWaypoint_ = raws.wptEnd;
        if (raws.any & T_GPX_END) sawGpxEnd_ = true;
        countUnwritten(raws);
        if (raws.any == 0) {
            line_.resize(0);
            tags_ = {};
            return;
        }
        if (shortLine && (raws.any & (raws.any - 1)) == 0 && raws.any == raws.before) {
            QByteArrayView value;
            if (simpleElement(raw, marks, raws.any, value)) {
                simpleBit_ = raws.any;
                simpleBytes_ = value;
                line_.resize(0);
                tags_ = {};
                return;
            }
        }
    }
    decode(raw, line_);
    if (references) resolve_references(line_);
    reclassify();
    lineEndsWaypoint_ = tags_.wptEnd;
    if (references) countUnwritten(tags_);
    if (tags_.any & T_GPX_END) sawGpxEnd_ = true;
}

void GpxScan::finishRecord(POI_Record& r) {
    if (removeDupComment_ && r.Comment == r.Description) r.Comment.clear();
    if (r.Phone.isEmpty() && extractPhones_) {
        QString* from = &r.Address;
        QString ph = find_phone(r.Address);
        if (ph.isEmpty()) {
            from = &r.Description;
            ph = find_phone(r.Description);
        }
        if (!ph.isEmpty()) {
            r.Phone = ph;
            cutPhone(*from, ph);
        }
    }
}

// Completes the waypoint read so far and adds it to the list.
void GpxScan::flushWaypoint() {
    if (!haveCurrent_) return;
    haveCurrent_ = false;
    finishRecord(current_);
    if (chunk_)
        chunk_->records.add(current_);
    else if (POI_Array.append(current_))
        ++poisRead;
}

void GpxScan::noteCategory(const QString& category) {
    if (category.isEmpty() || !knownCategories_.insert(category).second) return;
    if (chunk_)
        chunk_->categories.emplace_back(chunk_->records.size(), category);
    else
        newCategories_.append(category);
}

void GpxScan::startWaypoint() {
    waypointMode_ = true;
    const qsizetype at = waypointTagAt(line_);
    // A start tag without attributes gives the waypoint no position, as
    // empty lat and lon attributes do: the ones further on the line belong
    // to other elements.
    const bool positioned = line_[at + 4] == u' ';
    line_.remove(0, at + 4);
    reclassify();
    flushWaypoint();
    // A chunk's waypoints are counted against the limit when they are added.
    if (!chunk_ && POI_Count() >= kMaxPois) {
        overLimit = true;
        target_ = &discard_;
    } else {
        target_ = &current_;
        haveCurrent_ = true;
    }
    POI_Record& r = *target_;
    clearRecord(r);
    bearingLive_ = circleLive_ = false;
    if (positioned) takeCoordinates(r.Latitude, r.Longitude);
    // "<wpt .../>" ends where it starts.
    waypointClosed_ = !missingEnd_ && QStringView(line_).trimmed().startsWith(u"/>");
}

// Empties a record for the next waypoint. Its texts keep their storage, so
// that reading the next waypoint's values needs no new memory.
void GpxScan::clearRecord(POI_Record& r) {
    auto clear = [](QString& s) {
        if (s.isDetached())
            s.resize(0);
        else
            s = QString();
    };
    for (int f = 0; f < kPoiTextFields; ++f)
        if (PoiField(f) != PoiField::Source_File) clear(r.field(PoiField(f)));
    for (int k = 1; k <= r.Bearing_Count; ++k) r.Bearings[k] = Text_Triple{};
    for (int k = 1; k <= r.Circle_Count; ++k) r.Circles[k] = Text_Triple{};
    r.Bearing_Count = 0;
    r.Circle_Count = 0;
    r.Source_File = path_;
    r.Distance = -1;
    r.Mark_Flag = 0;
}

// Stores the value of a line of one simple element. The value holds neither
// "<" nor "&", so it is in the stored form as it stands (what applyWaypoint
// would store), and it is decoded straight into the field it goes to.
void GpxScan::applySimple(std::uint64_t bit, QByteArrayView bytes) {
    POI_Record& r = *target_;
    auto into = [&](QString& field) { decode(bytes, field); };
    auto inMetres = [&](QString& field) {
        into(field);
        if (!is_rounded_number(field)) field = unit_convert(field, 0, 0, 0, 1);
    };
    switch (bit) {
    case T_ELE:
        inMetres(r.Elevation);
        break;
    case T_PROXIMITY:
        inMetres(r.Proximity);
        break;
    case T_TIME:
        into(r.Time);
        break;
    case T_NAME: {
        into(r.Name);
        const qsizetype at = name_speed_at(r.Name);
        if (at >= 0) {
            r.Speed = unit_convert(r.Name.mid(at + 1), speedImperial_ ? 1 : 0, 0, 1, 0);
            r.Name.truncate(at);
        }
        break;
    }
    case T_CMT:
        into(r.Comment);
        break;
    case T_DESC:
        into(r.Description);
        break;
    case T_SYM:
        into(r.Symbol);
        break;
    case T_DISPLAY:
        into(r.Display);
        break;
    case T_CITY:
        into(r.City);
        break;
    case T_STATE:
        into(r.State);
        break;
    case T_COUNTRY:
        into(r.Country);
        break;
    case T_POSTAL:
        into(r.PostCode);
        break;
    case T_PHONE:
    case T_PH_PHONE:
        into(r.Phone);
        break;
    case T_PH_PHONE2:
    case T_PH_WORK:
        into(r.Phone2);
        break;
    case T_PH_FAX:
        into(r.Fax);
        break;
    case T_PH_EMAIL:
        into(r.Email);
        break;
    case T_CATEGORY:
        decode(bytes, scratch_);
        if (target_ == &current_) noteCategory(scratch_);
        if (!r.Category.isEmpty()) r.Category += QLatin1Char(',');
        r.Category += scratch_;
        break;
    case T_STREET:
        decode(bytes, scratch_);
        if (!r.Address.isEmpty()) r.Address += QLatin1String("\r\n");
        r.Address += scratch_;
        break;
    default:
        applyWaypoint(bit, decode(bytes));
        break;
    }
}

// Stores the value of a waypoint element in the record being read.
void GpxScan::applyWaypoint(std::uint64_t bit, const QString& v) {
    POI_Record& r = *target_;
    switch (bit) {
    case T_ELE:
        r.Elevation = metres(elementText(v));
        break;
    case T_TIME:
        r.Time = elementText(v);
        break;
    case T_NAME: {
        const QString name = elementText(v);
        const qsizetype at = name_speed_at(name);
        if (at < 0) {
            r.Name = name;
        } else {
            r.Name = name.left(at);
            r.Speed = unit_convert(name.mid(at + 1), speedImperial_ ? 1 : 0, 0, 1, 0);
        }
        break;
    }
    case T_CMT:
        r.Comment = elementText(v);
        break;
    case T_DESC:
        r.Description = elementText(v);
        break;
    case T_LINK_DQ:
    case T_LINK_SQ: {
        // Appended in place: a waypoint of many links, categories or street
        // lines is read in time that grows with their number, not its square.
        QString link = v;
        keep_escaped(link);
        if (!r.Link.isEmpty()) r.Link += QLatin1Char('|');
        r.Link += link;
        break;
    }
    case T_SYM:
        r.Symbol = elementText(v);
        break;
    case T_PROXIMITY:
        r.Proximity = metres(elementText(v));
        break;
    case T_ANGLE:
        if (bearingLive_) r.Bearings[r.Bearing_Count].Angle() = elementText(v);
        break;
    case T_WIDTH:
        if (bearingLive_) r.Bearings[r.Bearing_Count].Width() = elementText(v);
        break;
    case T_RADIUS:
        if (circleLive_) r.Circles[r.Circle_Count].Radius() = elementText(v);
        break;
    case T_DISPLAY:
        r.Display = elementText(v);
        break;
    case T_CATEGORY: {
        const QString c = elementText(v);
        if (target_ == &current_) noteCategory(c);
        if (!r.Category.isEmpty()) r.Category += QLatin1Char(',');
        r.Category += c;
        break;
    }
    case T_STREET: {
        if (!r.Address.isEmpty()) r.Address += QLatin1String("\r\n");
        r.Address += elementText(v);
        break;
    }
    case T_CITY:
        r.City = elementText(v);
        break;
    case T_STATE:
        r.State = elementText(v);
        break;
    case T_COUNTRY:
        r.Country = elementText(v);
        break;
    case T_POSTAL:
        r.PostCode = elementText(v);
        break;
    case T_PHONE:
    case T_PH_PHONE:
        r.Phone = elementText(v);
        break;
    case T_PH_PHONE2:
    case T_PH_WORK:
        r.Phone2 = elementText(v);
        break;
    case T_PH_FAX:
        r.Fax = elementText(v);
        break;
    case T_PH_EMAIL:
        r.Email = elementText(v);
        break;
    default:
        break;
    }
}

void GpxScan::scanWaypoint() {
    POI_Record& r = *target_;
    QString v;
    // Elements looked for in this order; each one once per line, links and
    // categories as long as the line holds one.
    struct Step {
        std::uint64_t bit;
        const char16_t* start;
        const char16_t* end;
        bool repeat;
    };
    static constexpr char16_t kPhoneEnd[] = u"</gpxx:PhoneNumber>";
    static const Step kBefore[] = {
        {T_ELE, u"<ele>", u"</ele>", false},
        {T_TIME, u"<time>", u"</time>", false},
        {T_NAME, u"<name>", u"</name>", false},
        {T_CMT, u"<cmt>", u"</cmt>", false},
        {T_DESC, u"<desc>", u"</desc>", false},
        {T_LINK_DQ, u"<link href=\"", u"\"", true},
        {T_LINK_SQ, u"<link href='", u"'", true},
        {T_SYM, u"<sym>", u"</sym>", false},
        {T_PROXIMITY, u"<gpxx:Proximity>", u"</gpxx:Proximity>", false},
    };
    static const Step kAfter[] = {
        {T_RADIUS, u"<gpxx:Radius>", u"</gpxx:Radius>", false},
        {T_DISPLAY, u"<gpxx:DisplayMode>", u"</gpxx:DisplayMode>", false},
        {T_CATEGORY, u"<gpxx:Category>", u"</gpxx:Category>", true},
        {T_STREET, u"<gpxx:StreetAddress>", u"</gpxx:StreetAddress>", false},
        {T_CITY, u"<gpxx:City>", u"</gpxx:City>", false},
        {T_STATE, u"<gpxx:State>", u"</gpxx:State>", false},
        {T_COUNTRY, u"<gpxx:Country>", u"</gpxx:Country>", false},
        {T_POSTAL, u"<gpxx:PostalCode>", u"</gpxx:PostalCode>", false},
        {T_PHONE, u"<gpxx:PhoneNumber>", kPhoneEnd, false},
        {T_PH_PHONE, u"<gpxx:PhoneNumber Category=\"Phone\">", kPhoneEnd, false},
        {T_PH_PHONE2, u"<gpxx:PhoneNumber Category=\"Phone2\">", kPhoneEnd, false},
        {T_PH_WORK, u"<gpxx:PhoneNumber Category=\"Work\">", kPhoneEnd, false},
        {T_PH_FAX, u"<gpxx:PhoneNumber Category=\"Fax\">", kPhoneEnd, false},
        {T_PH_EMAIL, u"<gpxx:PhoneNumber Category=\"Email\">", kPhoneEnd, false},
    };
    auto run = [&](const Step& step) {
        if (step.repeat && has(step.bit)) takeEach(step.bit, step.start, step.end);
        while (has(step.bit)) {
            if (!take(QStringView(step.start), QStringView(step.end), v)) return false;
            applyWaypoint(step.bit, v);
            if (!step.repeat) break;
        }
        return true;
    };
    for (const Step& step : kBefore)
        if (!run(step)) return;

    if (has(T_BEARING)) {
        bearingLive_ = r.Bearing_Count < kMaxBearings;
        if (bearingLive_) r.Bearings[++r.Bearing_Count] = Text_Triple{};
        if (has(T_BIDIR)) {
            // The line reader has taken the blank before "=" that this
            // program's own files carry.
            if (take(u"<gpxx:Bearing BiDir=\"", u"\"", v) && bearingLive_ &&
                v.toUpper() == QLatin1String("TRUE"))
                r.Bearings[r.Bearing_Count].BiDir() = QStringLiteral("1");
        } else {
            take(u"<gpxx:Bearing", u">", v);
        }
        if (missingEnd_) return;
    }
    if (!run({T_ANGLE, u"<gpxx:Angle>", u"</gpxx:Angle>", false})) return;
    if (!run({T_WIDTH, u"<gpxx:Width>", u"</gpxx:Width>", false})) return;
    if (has(T_CIRCLE)) {
        circleLive_ = r.Circle_Count < kMaxCircles;
        QString lat, lon;
        if (take(u"lat=\"", u"\"", lat) && lat.isEmpty()) take(u"lat =\"", u"\"", lat);
        if (!missingEnd_ && take(u"lon=\"", u"\"", lon) && lon.isEmpty())
            take(u"lon =\"", u"\"", lon);
        if (missingEnd_) return;
        if (circleLive_) {
            Text_Triple& c = r.Circles[++r.Circle_Count];
            c = Text_Triple{};
            keep_escaped(lat);
            keep_escaped(lon);
            c.Latitude() = lat;
            c.Longitude() = lon;
        }
    }
    for (const Step& step : kAfter)
        if (!run(step)) return;
}

void GpxScan::scanRoute() {
    QString v;
    if (has(T_RTE)) {
        if (routeOpen_ && !routeSkipped_) Route_Table[Route_Count].Last_Point = Route_Point_Count;
        routeOpen_ = true;
        routeSkipped_ = Route_Count >= kMaxRoutes;
        if (!routeSkipped_) {
            ++Route_Count;
            Route_Table[Route_Count] = Route_Record{QString(), -1, 0};
        }
    }
    if (tags_.any & (T_RTEPT | T_RPT)) {
        const bool rtept = (tags_.any & T_RTEPT) != 0;
        const qsizetype at =
            line_.indexOf(rtept ? QLatin1String("<rtept") : QLatin1String("<gpxx:rpt"));
        line_.remove(0, at + (rtept ? 6 : 9));
        reclassify();
        QString lat, lon;
        if (!takeCoordinates(lat, lon)) return;
        if (!routeSkipped_ && Route_Point_Count < kMaxRoutePoints) {
            ++Route_Point_Count;
            if (routeOpen_ && Route_Table[Route_Count].First_Point == -1)
                Route_Table[Route_Count].First_Point = Route_Point_Count;
            Route_Points[Route_Point_Count] = Text_Triple{lat, lon, QString()};
        }
    }
    if (has(T_NAME) && take(u"<name>", u"</name>", v)) applyRouteName(v);
}

// A name outside a waypoint names the open route until it has a point, then
// the latest route point.
void GpxScan::applyRouteName(const QString& v) {
    if (routeSkipped_) return;
    const QString name = elementText(v);
    if (routeOpen_ && Route_Table[Route_Count].First_Point == -1)
        Route_Table[Route_Count].Name = name;
    else if (Route_Point_Count > pointsBefore_)
        Route_Points[Route_Point_Count].Name() = name;
}

// Drops the inner points of the routes of this file that lie on the straight
// way between their neighbours, keeping turns and close points.
void GpxScan::thinRoutes() {
    if (Route_Count <= routesBefore_) return;
    if (routeOpen_ && !routeSkipped_) Route_Table[Route_Count].Last_Point = Route_Point_Count;
    for (long r = routesBefore_ + 1; r <= Route_Count; ++r) {
        Route_Record& route = Route_Table[r];
        const long first = route.First_Point;
        const long last = route.Last_Point;
        if (first == -1 || last - first < 2) continue;
        auto dist = [](long a, long b) {
            const Text_Triple& pa = Route_Points[a];
            const Text_Triple& pb = Route_Points[b];
            return Compute_Distance_AB(pa.Longitude(), pa.Latitude(), pb.Longitude(),
                                       pb.Latitude());
        };
        auto moveTo = [](long w, long from) {
            if (w == from) return;
            const Text_Triple src = Route_Points[from];
            Text_Triple& dst = Route_Points[w];
            dst.Latitude() = src.Latitude();
            dst.Longitude() = src.Longitude();
        };
        long w = first + 1;
        bool skip = false;
        for (long k = first + 1; k <= last - 1; ++k) {
            if (skip) {
                skip = false;
                continue;
            }
            const double d1 = dist(k - 1, k);
            const double d2 = dist(k, k + 1);
            const double d13 = dist(k - 1, k + 1);
            if (d1 * 1000 <= 100 || d2 * 1000 <= 100 || std::fabs(d1 + d2 - d13) >= 20.0) {
                moveTo(w, k);
            } else {
                moveTo(w, k + 1);
                skip = true;
            }
            ++w;
        }
        moveTo(w, last);
        route.Last_Point = w;
    }
}

// One round of the scan: the next line, or what is left of the current one,
// taken apart. False when the scan is over.
bool GpxScan::step() {
    if (stepOnce()) return true;
    // A value that zero bytes cut: the next round passes over them.
    return missingEnd_ && !stopped_ && in_.atZeros();
}

bool GpxScan::stepOnce() {
    if (stopped_) return false;
    if (in_.atZeros() && (missingEnd_ || !(tags_.any & T_WPT))) {
        // A chunk with zero bytes in it is the sequential scan's, so that a
        // run of them reads alike wherever the chunks were cut.
        if (chunk_) {
            stopped_ = true;
            return false;
        }
        if (!passZeros()) return false;
    }
    if (missingEnd_) return false;
    if (!(tags_.any & T_WPT) && in_.atEnd()) return false;
    progress();
    if (has(T_METADATA)) {
        QString ignored;
        take(u"<metadata>", u"</metadata>", ignored);
        if (missingEnd_) return false;
    }
    bool fresh = false;
    if (!(tags_.any & T_WPT)) {
        readLine();
        fresh = true;
    }
    if (tags_.any & T_WPT) startWaypoint();
    if (fresh && lineEndsWaypoint_) waypointClosed_ = true;
    if (missingEnd_ || stopped_) return false;
    if (simpleBit_ != 0) {
        if (waypointMode_)
            applySimple(simpleBit_, simpleBytes_);
        else if (simpleBit_ == T_NAME)
            applyRouteName(decode(simpleBytes_));
    } else if (waypointMode_ && !(tags_.any & (T_RTE_START | T_TRK_START))) {
        scanWaypoint();
    } else if (chunk_) {
        // Routes and tracks are the sequential scan's.
        stopped_ = true;
        return false;
    } else {
        waypointMode_ = false;
        scanRoute();
    }
    return true;
}

// At zero bytes: the waypoint they cut is dropped, and so is the rest of one
// that follows them; the scan goes on at the next element it starts afresh at.
// False when it may not go on: the read ends there as at the end of the file.
bool GpxScan::passZeros() {
    const bool open = waypointOpen();
    if (!in_.resumeAfterZeros(open, missingEnd_)) return false;
    if (open) {
        haveCurrent_ = false;
        target_ = &discard_;
    }
    missingEnd_ = false;
    line_.clear();
    tags_ = {};
    simpleBit_ = 0;
    return true;
}

// Scans on until the next step would read a new line at pos or later.
void GpxScan::scanTo(qint64 pos) {
    while (!(atLineStart() && in_.position() >= pos) && step()) {
    }
}

// The first position p >= from where a line starts with a waypoint tag. The
// line reader ends a line right before every "<wpt " that follows anything
// but indentation; after a line end or after the ">" of the tag before it,
// the line starts with the blanks in front of it. bytes hold the file from
// byte `at` on (at < from); -1 when they hold no such position.
qint64 waypointLineAt(QByteArrayView bytes, qint64 at, qint64 from) {
    const std::string_view b(bytes.data(), std::size_t(bytes.size()));
    constexpr std::string_view tag = "<wpt ";
    for (std::size_t q = b.find(tag, std::size_t(from - at)); q != b.npos; q = b.find(tag, q + 1)) {
        std::size_t p = q;
        while (p > 0 && (b[p - 1] == ' ' || b[p - 1] == '\t')) --p;
        if (p == 0) continue; // what stands before is not known
        const char before = b[p - 1];
        const std::size_t start = before == '\n' || before == '\r' || before == '>' ? p : q;
        if (at + qint64(start) >= from) return at + qint64(start);
    }
    return -1;
}

// Reads the chunk that stands for bytes [from, to) of a file of size bytes
// (0 < from < to <= size): from the first waypoint line at or after from up
// to the first one at or after to, or to the end of the file. False when
// there is no such chunk: no waypoint line in [from, to), one that reaches
// too far past to, or a failed read.
bool readChunk(const platform::Input_File& file, qint64 from, qint64 to, qint64 size,
               ChunkResult& c) {
    constexpr qint64 kLookAhead = 16 << 10;
    // How far past its planned end a chunk may reach for its last waypoint.
    const qint64 overrun = std::max(to - from, qint64(1) << 20);
    c.bytesAt = from - 1; // the byte before from tells whether a line starts at from
    auto readUpTo = [&](qint64 until) {
        const qint64 have = c.bytesAt + c.bytes.size();
        const qint64 want = until - have;
        c.bytes.resize(c.bytes.size() + want);
        return file.readAt(have, c.bytes.data() + (c.bytes.size() - want), want) == want;
    };
    c.bytes.resize(0);
    if (!readUpTo(std::min(size, to + kLookAhead))) return false;
    c.start = waypointLineAt(c.bytes, c.bytesAt, from);
    if (c.start < 0 || c.start >= to) return false;
    c.end = to >= size ? size : waypointLineAt(c.bytes, c.bytesAt, to);
    while (c.end < 0) {
        const qint64 have = c.bytesAt + c.bytes.size();
        if (have >= size) {
            c.end = size;
        } else {
            if (have - to > overrun || !readUpTo(std::min(size, have + kLookAhead))) return false;
            c.end = waypointLineAt(c.bytes, c.bytesAt, to);
        }
    }
    // The line after the chunk is read too: only it tells whether the
    // chunk's last waypoint ends where the chunk does.
    constexpr qint64 kNextLine = 4 << 10;
    const qint64 have = c.bytesAt + c.bytes.size();
    return have >= std::min(size, c.end + kNextLine) ||
           readUpTo(std::min(size, c.end + kLookAhead));
}

// Parses the chunk for bytes [from, to) of the file as a scanner of its own
// would, decoding as utf8 says. Runs on another thread: it reads nothing that
// the scan on the main thread changes meanwhile.
void GpxScan::parseChunk(qint64 from, qint64 to, qint64 size, bool utf8, ChunkResult& c) const {
    c.clean = false;
    c.sawGpxEnd = false;
    c.tracks = c.routes = 0;
    c.records.clear();
    c.categories.clear();
    if (!readChunk(*input_, from, to, size, c)) {
        // Nothing to add: the sequential scan reads on through these bytes.
        c.start = c.end = from;
        return;
    }

    // The chunk's records share a copy of the path of their own: threads that
    // shared one string would all contend for its reference count.
    QString path = path_;
    path.detach();
    GpxScan scan(path, mode_);
    scan.chunk_ = &c;
    scan.beforeFirstLine_ = false; // a chunk starts at a waypoint, past any declaration
    scan.chunkUtf8_ = utf8;
    scan.speedImperial_ = speedImperial_;
    scan.removeDupComment_ = removeDupComment_;
    scan.extractPhones_ = extractPhones_;
    // The scanner reads on past the chunk's end, as the sequential scan
    // would, so that it sees where the lines around that end really start.
    const qint64 held = c.bytesAt + c.bytes.size();
    scan.in_.setData(
        QByteArray::fromRawData(c.bytes.constData() + (c.start - c.bytesAt), held - c.start));
    scan.in_.fixEncoding(utf8);
    // The first line starts a waypoint, which is where the chunk was cut.
    if (!scan.step() || !scan.haveCurrent_) return;
    const qint64 end = c.end - c.start;
    scan.scanTo(end);
    // The chunk is what a read in one go gives only when that read starts a
    // line right at its end, outside any CDATA section, and that line starts
    // a waypoint: a line that only looks like one in the file's bytes (its
    // tag reads "<wpt=" once tidied, or it is cut short) carries the last
    // waypoint on, and its further values would be lost.
    if (!scan.atLineStart() || scan.in_.position() != end || scan.in_.insideCdata()) return;
    scan.flushWaypoint();
    c.sawGpxEnd = scan.sawGpxEnd_;
    c.tracks = scan.tracks;
    c.routes = scan.routes;
    if (c.end < size) {
        scan.readLine();
        // A line that runs to the end of the bytes held may go on beyond them.
        if (!(scan.tags_.any & T_WPT) || (scan.in_.atEnd() && held < size)) return;
    } else if (in_.endedAtZeroTail()) {
        // The chunk ends where the zeros that end the file begin: only the
        // sequential scan knows whether they cut its last waypoint.
        return;
    }
    c.clean = true;
}

// Adds the records of a chunk when the scan stands right where the chunk
// starts, about to read its first line, and decodes as the chunk was decoded.
// Otherwise the scan reads the chunk's bytes itself as it goes on.
void GpxScan::takeChunk(ChunkResult& c, bool utf8) {
    scanTo(c.start);
    if (!c.clean || !atLineStart() || in_.position() != c.start || in_.insideCdata() ||
        (UTF8_Flag == 1) != utf8)
        return;
    // The chunk's first line would complete the waypoint read so far.
    flushWaypoint();
    std::size_t note = 0;
    for (std::size_t k = 0; k < c.records.size(); ++k) {
        if (!POI_Array.appendFrom(c.records, k)) {
            overLimit = true;
            break;
        }
        ++poisRead;
        for (; note < c.categories.size() && c.categories[note].first == k; ++note)
            noteCategory(c.categories[note].second);
    }
    sawGpxEnd_ = sawGpxEnd_ || c.sawGpxEnd;
    tracks += c.tracks;
    routes += c.routes;
    in_.skipTo(c.end);
    ++GPX_Chunks_Taken;
    progress();
}

// Large files are parsed by several threads. Once the scan has read the head
// and started the first waypoint (so that the encoding is settled), the rest
// of the file is cut into chunks at waypoint lines, which other threads parse
// while this one adds their records in order. A chunk that its thread could
// not parse exactly as the sequential scan would there (routes, tracks, a
// declaration, a value or a waypoint that runs on past the chunk) is read by
// the sequential scan instead, so the result is the same as reading in one go.
void GpxScan::readChunks() {
    while (!haveCurrent_ && step()) {
    }
    GPX_Chunks_Taken = 0;
    const qint64 base = in_.position();
    const qint64 size = in_.size();
    const qint64 chunk = GPX_Chunk_Bytes;
    // The chunks are read from the file itself, which a UTF-16 file is not in
    // the form the scan reads.
    if (!haveCurrent_ || chunk <= 0 || size - base < 2 * chunk || in_.transcoded()) return;
    const bool utf8 = UTF8_Flag == 1;
    const auto count = std::size_t((size - base + chunk - 1) / chunk);
    Produce_In_Order<ChunkResult>(
        count,
        [&](std::size_t k, ChunkResult& c) {
            const qint64 from = base + qint64(k) * chunk;
            parseChunk(from, std::min(size, from + chunk), size, utf8, c);
        },
        [&](std::size_t, ChunkResult& c) {
            takeChunk(c, utf8);
            return true;
        });
}

bool GpxScan::run() {
    if (!in_.open(input_)) return false;
    if (mode_ == 0) {
        POI_Array.setCount(0);
        Route_Point_Count = 0;
        Route_Count = 0;
        Route_Table.clear();
        Route_Points.clear();
    }
    speedImperial_ = Read_Units_Flag() == 1;
    removeDupComment_ = Remove_Dup_Comment == QLatin1String("1");
    extractPhones_ = No_Phone_Extract == QLatin1String("0");
    routesBefore_ = Route_Count;
    pointsBefore_ = Route_Point_Count;
    for (const QString& c : Category_List) knownCategories_.insert(c);

    userIo().progressStart(false);
    userIo().pumpEvents();

    readChunks();
    while (step()) {
    }

    userIo().pumpEvents();
    thinRoutes();
    if (in_.cutByZeroTail(waypointOpen())) {
        // The zero bytes that end the file stand for the rest of the
        // waypoint they cut.
        if (waypointOpen()) haveCurrent_ = false;
        cutOffByZeros_ = true;
    }
    flushWaypoint();
    userIo().progressEnd();
    endedEarly = missingEnd_ || !sawGpxEnd_ || in_.failed();
    if (!newCategories_.isEmpty()) Add_Categories(newCategories_);
    return true;
}

// True when the file holds a "<gpx" start tag; a GPX document has it within
// its first bytes, so only a file that is no GPX document is read through.
// An unreadable file counts as GPX here: the read then says it cannot be read.
bool holdsGpxElement(const std::shared_ptr<const platform::Input_File>& input) {
    platform::Input_Device f(input);
    if (!f.open(QIODevice::ReadOnly)) return true;
    if (utf16_byte_order(f.peek(2)) != 0) {
        // Looked for in the text as the scan will read it.
        LineReader in;
        if (!in.open(input)) return true;
        QByteArrayView line;
        while (in.readRaw(line)) {
            for (qsizetype at = line.indexOf("<gpx"); at >= 0; at = line.indexOf("<gpx", at + 1)) {
                const char next = at + 4 < line.size() ? line[at + 4] : ' ';
                if (next == ' ' || next == '>' || next == '/') return true;
            }
        }
        return false;
    }
    constexpr qint64 kBlock = 64 << 10;
    QByteArray carry;
    // The zero bytes that end the file hold no element.
    for (qint64 left = input->zeroTail(); left > 0;) {
        const QByteArray block = f.read(std::min(kBlock, left));
        left -= block.size();
        if (block.isEmpty()) return false;
        const QByteArray text = carry + block;
        for (qsizetype at = text.indexOf("<gpx"); at >= 0; at = text.indexOf("<gpx", at + 1)) {
            if (at + 4 >= text.size()) break; // its next byte is still to come
            const char next = text[at + 4];
            if (next == ' ' || next == '>' || next == '\t' || next == '\r' || next == '\n' ||
                next == '/')
                return true;
        }
        carry = text.right(4);
    }
    return false;
}

} // namespace

void Read_GPX(QString& path, int mode) {
    UTF8_Flag = 1;
    if (path.isEmpty()) return;
    const std::shared_ptr<const platform::Input_File> input = Open_Reader_Input(path);
    if (!input) return;
    if (!holdsGpxElement(input)) {
        // Plain text, a web page or a file of another format under a .gpx
        // name: said as such, and the list stays as it was.
        userIo().message(Not_Gpx_Text(path), {}, MsgIcon::Exclamation);
        path.clear();
        return;
    }
    userIo().enterBusy();
    GpxScan scan(path, mode, input);
    const bool opened = scan.run();
    userIo().leaveBusy();
    if (!opened) {
        userIo().message(Reader_Cannot_Read_Text(path), {}, MsgIcon::Exclamation);
        path.clear();
        return;
    }
    Read_Unwritten.tracks += scan.tracks;
    Read_Unwritten.routes += scan.routes;
    scan.noteZeroDamage();
    Page_Top = 1;
    POI_List_Update();
    if (scan.endedEarly) {
        Read_Truncated = 1;
        if (!Read_Input_Changed())
            userIo().message(Ended_Early_Text(path, scan.poisRead), {}, MsgIcon::Exclamation);
    } else if (scan.overLimit) {
        Read_Truncated = 1;
        userIo().message(List_Full_Text(path, scan.poisRead), {}, MsgIcon::Exclamation);
    }
}

} // namespace qvn
