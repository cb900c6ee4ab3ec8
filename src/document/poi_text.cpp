#include "document/poi_text.h"

#include "document/poi_store.h"
#include "platform/file_names.h"
#include "services/transcoder.h"
#include "services/user_io.h"

#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace qvn {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A link in display form uses "\" between folders; the file system here wants "/".
QString toLocal(const QString& link) {
    QString s = link;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

// The folder that relative links of a POI resolve against: the folder of its
// source file when that file exists, else none (the working folder).
QString referenceFolder(const QString& source_file) {
    if (source_file.isEmpty()) return {};
    QString src = source_file;
    src.remove(QStringLiteral("file:\\\\"));
    QFileInfo fi(src);
    if (!fi.exists()) fi = QFileInfo(toLocal(src));
    if (!fi.exists()) return {};
    // As named, with any ".." left for the system to follow.
    return platform::Folder_Of_Name(platform::Absolute_File_Name(fi.filePath()));
}

bool hasKindExtension(const QString& name, int kind) {
    static const QStringList picture = {".jpg", ".JPG", ".bmp", ".BMP"};
    static const QStringList sound = {".mp3", ".MP3", ".wav", ".WAV"};
    for (const QString& ext : kind == Kind_Picture ? picture : sound)
        if (name.contains(ext)) return true;
    return false;
}

} // namespace

QString poi_plain_text(const QString& stored) {
    const QStringView v(stored);
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char16_t c = v[i].unicode();
        if (c != u'&' && c != u'%' && c != u'<') continue;
        const QStringView rest = v.mid(i);
        if (rest.startsWith(u"&amp;") || rest.startsWith(u"&apos;") || rest.startsWith(u"&quot;") ||
            rest.startsWith(u"&lt;") || rest.startsWith(u"&gt;") || rest.startsWith(u"%20") ||
            rest.startsWith(u"<br>") || rest.startsWith(u"<BR>"))
            return filter(stored, 5);
    }
    return stored;
}

bool is_plain_number(QStringView text) {
    qsizetype a = 0, b = text.size();
    while (a < b && text[a] == QLatin1Char(' ')) ++a;
    while (b > a && text[b - 1] == QLatin1Char(' ')) --b;
    if (a < b && (text[a] == QLatin1Char('-') || text[a] == QLatin1Char('+'))) ++a;
    bool digit = false, point = false;
    for (qsizetype k = a; k < b; ++k) {
        const QChar c = text[k];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digit = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

qsizetype name_speed_at(const QString& name) {
    const qsizetype at = name.lastIndexOf(QLatin1Char('@'));
    if (at < 0) return -1;
    const QStringView tail = QStringView(name).mid(at + 1);
    const bool blank = std::all_of(tail.begin(), tail.end(), [](QChar c) { return c == u' '; });
    return blank || is_plain_number(tail) ? at : -1;
}

QString name_kept_whole(const QString& name) {
    return name_speed_at(name) >= 0 ? name + QLatin1Char('@') : name;
}

bool valid_coord(const QString& text) {
    return is_plain_number(text);
}

bool usable_position(QStringView latitude, QStringView longitude) {
    if (!is_plain_number(latitude) || !is_plain_number(longitude)) return false;
    // The number test has already limited both texts to a plain decimal form.
    const double lat = latitude.trimmed().toDouble();
    const double lon = longitude.trimmed().toDouble();
    return lat >= -90.0 && lat <= 90.0 && lon >= -180.0 && lon <= 180.0;
}

bool has_usable_position(const POI_Record& r) {
    return usable_position(r.Latitude, r.Longitude);
}

namespace {

// A stored coordinate handed to usable_position: short ASCII texts through a
// buffer on the stack, anything else as a string made from the stored bytes.
template <class Use> bool withText(QByteArrayView stored, Use use) {
    constexpr qsizetype kShort = 64;
    char16_t u[kShort];
    if (stored.size() <= kShort) {
        qsizetype k = 0;
        for (; k < stored.size() && std::uint8_t(stored[k]) < 0x80; ++k) u[k] = char16_t(stored[k]);
        if (k == stored.size()) return use(QStringView(u, k));
    }
    const QString text = Stored_Text_String(stored);
    return use(QStringView(text));
}

} // namespace

bool Stored_Position_Usable(const POI_Stored_Texts& texts) {
    const QByteArrayView lat = texts.fields[std::size_t(PoiField::Latitude)];
    const QByteArrayView lon = texts.fields[std::size_t(PoiField::Longitude)];
    return withText(lat, [&](QStringView latitude) {
        return withText(
            lon, [&](QStringView longitude) { return usable_position(latitude, longitude); });
    });
}

QString Poi_Count_Text(long count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" POI") : QStringLiteral(" POIs"));
}

QString Pois_Read_Text(long count) {
    return Poi_Count_Text(count) +
           (count == 1 ? QStringLiteral(" was read") : QStringLiteral(" were read"));
}

QString left_out_without_position_text(const QString& path, long count, bool keptWithoutPosition) {
    const bool one = count == 1;
    const QString what =
        keptWithoutPosition
            ? QStringLiteral(" written to ") + path + QStringLiteral(" without a point: ")
            : QStringLiteral(" left out of ") + path +
                  QStringLiteral(": the format needs a position, and ");
    return QString::number(count) +
           (one ? QStringLiteral(" POI was") : QStringLiteral(" POIs were")) + what +
           (one ? QStringLiteral("it has") : QStringLiteral("they have")) +
           QStringLiteral(" no latitude and longitude in range.");
}

namespace {
long g_poisLeftOut = 0;
} // namespace

void report_left_out_without_position(const QString& path, long count, bool keptWithoutPosition) {
    if (count <= 0) return;
    if (!keptWithoutPosition) g_poisLeftOut += count;
    userIo().message(left_out_without_position_text(path, count, keptWithoutPosition), {},
                     MsgIcon::Exclamation);
}

void Clear_Pois_Left_Out() {
    g_poisLeftOut = 0;
}

long Pois_Left_Out() {
    return g_poisLeftOut;
}

QString get_image_mp3(const QString& links, const QString& source_file, int kind) {
    if (links.isEmpty() || links.contains(QLatin1String("http:"))) return {};

    const QString base = referenceFolder(source_file);

    QString link = links;
    if (link.startsWith(QLatin1String("file:\\\\"))) link.remove(0, 7);
    link = link.section(QLatin1Char('|'), 0, 0);
    if (link.isEmpty()) return {};

    const QString local = toLocal(link);
    const QString resolved =
        base.isEmpty() || QDir::isAbsolutePath(local) ? local : QDir(base).filePath(local);

    if (!link.endsWith(QLatin1Char('\\')) && !link.endsWith(QLatin1Char('/'))) {
        const QFileInfo fi(resolved);
        if (fi.isFile()) return hasKindExtension(link, kind) ? resolved : QStringLiteral(" ");
    }

    // The link names a folder: its first file of the kind, in the order the
    // file system lists them.
    QString folder = resolved;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const QDir dir(folder);
    if (!dir.exists()) return {};
    const QStringList names = dir.entryList(QDir::Files, QDir::Unsorted);
    for (const QString& name : names)
        if (hasKindExtension(name, kind)) return folder + name;
    return {};
}

namespace {

// The address block and the contact text of a record (steps 1 to 3).
// lineEndBlank: whether a city, state or country line without a post code
// keeps the blank after its last word, as the cards and the detail page show
// it; a text written to a file ends that line at the word.
void contactBlocks(const POI_Record& r, QString& block, QString& contact,
                   bool lineEndBlank = true) {
    block.clear();
    if (!r.Address.isEmpty()) block += r.Address + kCrLf;
    if (!r.City.isEmpty()) block += r.City + QLatin1Char(' ');
    if (!r.State.isEmpty()) block += r.State + QLatin1Char(' ');
    if (!r.Country.isEmpty()) block += r.Country + QLatin1Char(' ');

    if (!r.PostCode.isEmpty()) {
        block += r.PostCode + kCrLf;
        contact = block + kCrLf;
    } else if (!block.isEmpty()) {
        // Only the blank added after the last of City, State and Country.
        if (!lineEndBlank && (!r.City.isEmpty() || !r.State.isEmpty() || !r.Country.isEmpty()))
            block.chop(1);
        block += kCrLf;
        contact = block + kCrLf;
    } else {
        contact.clear();
    }

    const struct {
        const QString& value;
        const char* label;
    } lines[] = {{r.Phone, "Phone: "}, {r.Phone2, "Phone2: "}, {r.Fax, "Fax: "}, {r.Email, ""}};
    for (const auto& l : lines) {
        if (l.value.isEmpty()) continue;
        const QString line = QLatin1String(l.label) + l.value + kCrLf;
        block += line;
        contact += line;
    }
}

// The full text after the name and its two line breaks (step 5).
QString detailText(const POI_Record& r, const QString& contact) {
    QString detail;
    if (!r.Comment.isEmpty()) detail += poi_plain_text(r.Comment) + kCrLf + kCrLf;
    if (!r.Description.isEmpty()) detail += poi_plain_text(r.Description) + kCrLf + kCrLf;
    detail += poi_plain_text(contact);
    return detail;
}

} // namespace

namespace {

// The card line from the address block (step 4).
QString cardInfo(const POI_Record& r, const QString& block) {
    QString info = block;
    if (info.isEmpty()) info = r.Comment;
    if (info.isEmpty()) info = r.Description;
    info = filter(info, 1);
    info.remove(QStringLiteral("<b>"));
    info.remove(QStringLiteral("</b>"));
    return info;
}

} // namespace

void poi_windows_content(long i, QString& info, QString& contact, QString& full) {
    const POI_Record r = POI_Array.get(i);
    QString block;
    contactBlocks(r, block, contact);
    info = cardInfo(r, block);
    full = poi_plain_text(r.Name) + kCrLf + kCrLf + detailText(r, contact);
}

QString poi_card_info(const POI_Record& r) {
    QString block, contact;
    contactBlocks(r, block, contact);
    return cardInfo(r, block);
}

QString poi_detail_text(const POI_Record& r) {
    QString block, contact;
    contactBlocks(r, block, contact);
    return detailText(r, contact);
}

QString poi_detail_body(const POI_Record& r) {
    QString block, contact;
    // A blank that ended the address line would be read back as part of the text.
    contactBlocks(r, block, contact, false);
    QString detail = detailText(r, contact);
    // The line breaks that end the last part: one after a contact line, two
    // after the address block or after a comment or description.
    const bool contactLine =
        !r.Phone.isEmpty() || !r.Phone2.isEmpty() || !r.Fax.isEmpty() || !r.Email.isEmpty();
    const qsizetype ending = contactLine ? 2 : detail.isEmpty() ? 0 : 4;
    detail.chop(ending);
    return detail;
}

} // namespace qvn
