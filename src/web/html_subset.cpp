#include "web/html_subset.h"

#include <array>

namespace qvn {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

struct NamedTag {
    const char* name;
    HtmlTag kind;
};
constexpr std::array<NamedTag, 28> kNamedTags{{
    {"/a", HtmlTag::CloseA},
    {"b", HtmlTag::Bold},
    {"/b", HtmlTag::CloseBold},
    {"i", HtmlTag::Italic},
    {"/i", HtmlTag::CloseItalic},
    {"u", HtmlTag::Underline},
    {"/u", HtmlTag::CloseUnderline},
    {"li", HtmlTag::ListItem},
    {"/li", HtmlTag::CloseListItem},
    {"sub", HtmlTag::Ignored},
    {"/sub", HtmlTag::Ignored},
    {"sup", HtmlTag::Ignored},
    {"/sup", HtmlTag::Ignored},
    {"left", HtmlTag::Ignored},
    {"/left", HtmlTag::Ignored},
    {"right", HtmlTag::Ignored},
    {"/right", HtmlTag::Ignored},
    {"center", HtmlTag::Center},
    {"/center", HtmlTag::CloseCenter},
    {"strong", HtmlTag::Bold},
    {"/strong", HtmlTag::CloseBold},
    {"indent break=no", HtmlTag::Indent},
    {"indent", HtmlTag::Indent},
    {"/indent", HtmlTag::CloseIndent},
    {"/font", HtmlTag::CloseFont},
    {"p", HtmlTag::Paragraph},
    {"br", HtmlTag::Break},
    {"hr", HtmlTag::Rule},
}};

// Value of a run of hexadecimal digits at the start of s (0 when none).
int leadingHex(const QString& s) {
    int v = 0;
    for (QChar c : s) {
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c.unicode() - u'A' + 10;
        if (d < 0) break;
        v = v * 16 + d;
    }
    return v;
}

constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r | (g << 8) | (b << 16);
}

} // namespace

HtmlTag Classify_Html_Tag(const QString& tag) {
    if (tag.startsWith(QLatin1String("font size="))) return HtmlTag::FontSize;
    if (tag.startsWith(QLatin1String("font color="))) return HtmlTag::FontColor;
    if (tag.startsWith(QLatin1String("a href="))) return HtmlTag::AHref;
    if (tag.isEmpty()) return HtmlTag::Other;
    for (const NamedTag& t : kNamedTags)
        if (tag.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) return t.kind;
    return HtmlTag::Other;
}

void Append_Html_Step(QString& out, const QString& text, const QString& tag) {
    out += text;
    switch (Classify_Html_Tag(tag)) {
    case HtmlTag::Other:
        out += QLatin1Char('<') + tag + QLatin1Char('>');
        break;
    case HtmlTag::Paragraph:
        out += kCrLf + kCrLf;
        break;
    case HtmlTag::Break:
        out += kCrLf;
        break;
    case HtmlTag::Rule:
        out += kCrLf + QString(50, QLatin1Char('_')) + kCrLf + kCrLf;
        break;
    default:
        break;
    }
}

qsizetype
Scan_Html_Subset(const QString& html,
                 const std::function<void(const QString& text, const QString& tag)>& step) {
    // 0-based form of the 1-based scan: the loop runs while the position lies
    // before the last character and the last search found a "<".
    qsizetype pos = 0;
    while (pos + 1 < html.size()) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), pos);
        if (lt < 0) break;
        const qsizetype gt = html.indexOf(QLatin1Char('>'), lt + 1);
        if (gt < 0) break;
        step(html.mid(pos, lt - pos), html.mid(lt + 1, gt - lt - 1));
        pos = gt + 1;
    }
    return pos;
}

QString html2rtb_a(const QString& html) {
    QString out;
    const qsizetype rest = Scan_Html_Subset(html, [&out](const QString& text, const QString& tag) {
        Append_Html_Step(out, text, tag);
    });
    return out + html.mid(rest);
}

std::uint32_t Html_Font_Color(const QString& tag) {
    QString value = tag.mid(11).toLower();
    const qsizetype blank = value.indexOf(QLatin1Char(' '));
    if (blank >= 0) value.truncate(blank);
    static const struct {
        const char* name;
        std::uint32_t colour;
    } kNames[] = {
        {"red", rgb(255, 0, 0)},       {"green", rgb(0, 255, 0)},     {"blue", rgb(0, 0, 255)},
        {"black", rgb(0, 0, 0)},       {"white", rgb(255, 255, 255)}, {"orange", rgb(255, 165, 0)},
        {"magenta", rgb(255, 0, 255)}, {"purple", rgb(128, 0, 128)},  {"yellow", rgb(255, 255, 0)},
    };
    for (const auto& n : kNames)
        if (value == QLatin1String(n.name)) return n.colour;
    // "#rrggbb": characters 2-3, 4-5 and 6-7, each read as far as hex digits go.
    return rgb(leadingHex(value.mid(1, 2)), leadingHex(value.mid(3, 2)),
               leadingHex(value.mid(5, 2)));
}

} // namespace qvn
