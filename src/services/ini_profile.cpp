#include "services/ini_profile.h"

#include "services/settings_escape.h"

#include <QStringDecoder>

namespace qvn {

namespace {
using namespace settings_escape;

// Section headers are built from key paths; backslashes stay, the characters
// that would end or break the header line are escaped.
QString escapeSection(const QString& s) {
    return escape(
        s, [](QChar c) { return isControl(c) || c == '[' || c == ']'; }, true);
}

QString escapeValue(const QString& s) {
    return escape(
        s, [](QChar c) { return isControl(c); }, false);
}

QString unescapeValue(const QString& s) {
    return unescape(s, [](char16_t u) { return u < 0x20 || u == 0x7F || u == '%'; });
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Files written by other tools may be in the ANSI code page; a line that is
// not valid UTF-8 is read as Windows-1252 so that its names still match.
QString decodeLine(QByteArrayView raw, bool fileIsUtf8) {
    if (fileIsUtf8) return QString::fromUtf8(raw);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (!utf8.hasError()) return text;
    QStringDecoder ansi("windows-1252", QStringDecoder::Flag::Stateless);
    if (ansi.isValid()) return ansi.decode(raw);
    return QString::fromLatin1(raw);
}
} // namespace

namespace {
// The line ends a line may have, by Line::eol.
const QByteArray kLineEnds[] = {QByteArray(), QByteArrayLiteral("\n"), QByteArrayLiteral("\r\n"),
                                QByteArrayLiteral("\r")};
constexpr std::uint8_t kCrLf = 2;

bool asciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}
} // namespace

void Ini_Profile::setBytes(const QByteArray& bytes) {
    lines_.clear();
    made_.clear();
    recent_ = {};
    source_ = bytes;
    utf8_ = QByteArrayView(bytes).isValidUtf8();
    // CR LF, LF and a lone CR (older Mac tools) all end a line; each line
    // keeps its own end, so the file is written back in its own style.
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    const char* d = bytes.constData();
    while (start < n) {
        qsizetype end = start;
        while (end < n && d[end] != '\n' && d[end] != '\r') ++end;
        Line line;
        line.start = start;
        line.size = end - start;
        if (end < n) {
            const bool crlf = d[end] == '\r' && end + 1 < n && d[end + 1] == '\n';
            line.eol = crlf ? kCrLf : d[end] == '\n' ? 1 : 3;
            end += crlf ? 2 : 1;
        }
        start = end;
        line.kind = kindOf(raw(line), utf8_);
        lines_.push_back(line);
    }
}

QByteArray Ini_Profile::bytes() const {
    QByteArray out;
    out.reserve(source_.size() + made_.size());
    for (const Line& l : lines_) {
        out.append(raw(l));
        out.append(kLineEnds[l.eol]);
    }
    return out;
}

QByteArrayView Ini_Profile::raw(const Line& l) const {
    return QByteArrayView((l.made ? made_.constData() : source_.constData()) + l.start, l.size);
}

QString Ini_Profile::text(const Line& l) const {
    // Lines made here are UTF-8 whatever the file is.
    return decodeLine(raw(l), utf8_ || l.made);
}

Ini_Profile::Line Ini_Profile::makeLine(const QString& text, std::uint8_t eol) {
    const QByteArray bytes = text.toUtf8();
    Line l;
    l.start = made_.size();
    l.size = bytes.size();
    l.made = true;
    l.eol = eol;
    made_ += bytes;
    l.kind = parse(text).kind;
    return l;
}

// What parse() would say of the decoded line, read from its bytes where they
// settle it: blanks, then "[" or any other ASCII character.
Ini_Profile::Kind Ini_Profile::kindOf(QByteArrayView raw, bool utf8) {
    qsizetype i = 0;
    while (i < raw.size() && asciiBlank(raw[i])) ++i;
    if (i < raw.size() && static_cast<unsigned char>(raw[i]) >= 0x80)
        return parse(decodeLine(raw, utf8)).kind; // perhaps a blank beyond ASCII
    if (i == raw.size()) return Kind::Blank;
    return raw[i] == '[' ? Kind::Section : Kind::Entry;
}

Ini_Profile::Parsed Ini_Profile::parse(const QString& text) {
    Parsed p;
    const QString t = text.trimmed();
    if (t.isEmpty()) return p;
    if (t.startsWith(QLatin1Char('['))) {
        p.kind = Kind::Section;
        qsizetype close = t.indexOf(QLatin1Char(']'));
        p.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
        return p;
    }
    p.kind = Kind::Entry;
    p.equals = text.indexOf(QLatin1Char('='));
    p.name = (p.equals < 0 ? text : text.left(p.equals)).trimmed();
    return p;
}

qsizetype Ini_Profile::findSection(const QString& section) const {
    const QString wanted = escapeSection(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Section) continue;
        if (sameName(parse(text(lines_[i])).name, wanted)) return qsizetype(i);
    }
    return -1;
}

std::uint8_t Ini_Profile::lineEnd() const {
    for (const Line& l : lines_)
        if (l.eol != 0) return l.eol;
    return kCrLf;
}

const Ini_Profile::SectionIndex& Ini_Profile::indexOf(const QString& section) const {
    if (recent_.valid && recent_.section == section) return recent_;
    recent_ = {};
    recent_.valid = true;
    recent_.section = section;
    recent_.header = findSection(section);
    if (recent_.header < 0) return recent_;
    recent_.last = size_t(recent_.header);
    for (size_t i = size_t(recent_.header) + 1; i < lines_.size(); ++i) {
        const Kind kind = lines_[i].kind;
        if (kind == Kind::Section) break;
        if (kind != Kind::Entry) continue;
        // Of equal names the first is read and rewritten, as the private-profile
        // functions do; a later one stays as it is.
        recent_.names.try_emplace(parse(text(lines_[i])).name.toCaseFolded(), i);
        recent_.last = i;
    }
    return recent_;
}

std::optional<QString> Ini_Profile::value(const QString& section, const QString& name) const {
    const SectionIndex& index = indexOf(section);
    if (index.header < 0) return std::nullopt;
    const auto it = index.names.find(name.toCaseFolded());
    if (it == index.names.end()) return std::nullopt;
    const QString t = text(lines_[it->second]);
    const qsizetype equals = t.indexOf(QLatin1Char('='));
    return equals < 0 ? QString() : unescapeValue(t.mid(equals + 1));
}

std::vector<Ini_Profile::Entry> Ini_Profile::entries(const QString& section) const {
    std::vector<Entry> out;
    const qsizetype s = findSection(section);
    if (s < 0) return out;
    for (size_t i = size_t(s) + 1; i < lines_.size(); ++i) {
        const Kind kind = lines_[i].kind;
        if (kind == Kind::Section) break;
        if (kind != Kind::Entry) continue;
        const QString t = text(lines_[i]);
        const Parsed p = parse(t);
        out.push_back({p.name, p.equals < 0 ? QString() : unescapeValue(t.mid(p.equals + 1))});
    }
    return out;
}

// Rewrites the value of entry line i in place, keeping its name as written.
void Ini_Profile::rewriteValue(size_t i, const QString& stored) {
    const QString t = text(lines_[i]);
    const qsizetype equals = t.indexOf(QLatin1Char('='));
    lines_[i] =
        makeLine((equals < 0 ? t + QLatin1Char('=') : t.left(equals + 1)) + stored, lines_[i].eol);
}

void Ini_Profile::setValue(const QString& section, const QString& name, const QString& value) {
    setValues(section, {{name, value}});
}

void Ini_Profile::setValues(const QString& section,
                            const std::vector<std::pair<QString, QString>>& values) {
    if (values.empty()) return;
    const std::uint8_t eol = lineEnd();
    size_t k = 0;
    if (indexOf(section).header < 0) {
        // A new section at the end, after a blank line, with the first value.
        if (!lines_.empty()) {
            if (lines_.back().eol == 0) lines_.back().eol = eol;
            if (lines_.back().kind != Kind::Blank) lines_.push_back(makeLine(QString(), eol));
        }
        lines_.push_back(
            makeLine(QLatin1Char('[') + escapeSection(section) + QLatin1Char(']'), eol));
        lines_.push_back(
            makeLine(values[0].first + QLatin1Char('=') + escapeValue(values[0].second), eol));
        recent_ = {};
        k = 1;
    }
    indexOf(section);
    SectionIndex& index = recent_;
    // The new names, in the order they come; a name that comes twice is set twice.
    std::vector<Line> fresh;
    Hash_Map<QString, size_t> freshAt;
    for (; k < values.size(); ++k) {
        const QString& name = values[k].first;
        const QString stored = escapeValue(values[k].second);
        const QString folded = name.toCaseFolded();
        if (const auto it = index.names.find(folded); it != index.names.end()) {
            rewriteValue(it->second, stored);
            continue;
        }
        if (const auto it = freshAt.find(folded); it != freshAt.end()) {
            Line& l = fresh[it->second];
            const QString t = decodeLine(raw(l), true);
            l = makeLine(t.left(t.indexOf(QLatin1Char('=')) + 1) + stored, eol);
            continue;
        }
        const QString line = name + QLatin1Char('=') + stored;
        freshAt.insert_or_assign(parse(line).name.toCaseFolded(), fresh.size());
        fresh.push_back(makeLine(line, eol));
    }
    if (fresh.empty()) return;
    const size_t lastContent = index.last;
    if (lines_[lastContent].eol == 0) lines_[lastContent].eol = eol;
    lines_.insert(lines_.begin() + qsizetype(lastContent) + 1, fresh.begin(), fresh.end());
    // Only lines after this section moved; the index of this one grows by its new lines.
    try {
        for (const auto& [name, at] : freshAt)
            index.names.insert_or_assign(name, lastContent + 1 + at);
    } catch (...) {
        // An index that misses lines would add their names again.
        recent_ = {};
        throw;
    }
    index.last = lastContent + fresh.size();
}

} // namespace qvn
