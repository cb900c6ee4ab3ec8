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
QString decodeLine(const QByteArray& raw, bool fileIsUtf8) {
    if (fileIsUtf8) return QString::fromUtf8(raw);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (!utf8.hasError()) return text;
    QStringDecoder ansi("windows-1252", QStringDecoder::Flag::Stateless);
    if (ansi.isValid()) return ansi.decode(raw);
    return QString::fromLatin1(raw);
}
} // namespace

void Ini_Profile::setBytes(const QByteArray& bytes) {
    lines_.clear();
    recent_ = {};
    QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString whole = check.decode(bytes); // the decoder runs only when its result is converted
    Q_UNUSED(whole);
    const bool fileIsUtf8 = !check.hasError();
    // CR LF, LF and a lone CR (older Mac tools) all end a line; each line
    // keeps its own end, so the file is written back in its own style.
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        Line line;
        line.raw = bytes.mid(start, end - start);
        if (end < n) {
            const bool crlf = bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n';
            line.eol = bytes.mid(end, crlf ? 2 : 1);
            end += crlf ? 2 : 1;
        }
        start = end;
        line.text = decodeLine(line.raw, fileIsUtf8);
        line.parsed = parse(line.text);
        lines_.push_back(std::move(line));
    }
}

QByteArray Ini_Profile::bytes() const {
    QByteArray out;
    for (const Line& l : lines_) {
        out += l.raw;
        out += l.eol;
    }
    return out;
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
        const Parsed& p = lines_[i].parsed;
        if (p.kind == Kind::Section && sameName(p.name, wanted)) return qsizetype(i);
    }
    return -1;
}

QByteArray Ini_Profile::lineEnd() const {
    for (const Line& l : lines_)
        if (!l.eol.isEmpty()) return l.eol;
    return QByteArrayLiteral("\r\n");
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
        const Parsed& p = lines_[i].parsed;
        if (p.kind == Kind::Section) break;
        if (p.kind != Kind::Entry) continue;
        recent_.names.insert(p.name.toCaseFolded(), i); // keeps the first of equal names
        recent_.last = i;
    }
    return recent_;
}

std::optional<QString> Ini_Profile::value(const QString& section, const QString& name) const {
    const SectionIndex& index = indexOf(section);
    if (index.header < 0) return std::nullopt;
    const auto it = index.names.constFind(name.toCaseFolded());
    if (it == index.names.cend()) return std::nullopt;
    const Line& l = lines_[*it];
    return l.parsed.equals < 0 ? QString() : unescapeValue(l.text.mid(l.parsed.equals + 1));
}

std::vector<Ini_Profile::Entry> Ini_Profile::entries(const QString& section) const {
    std::vector<Entry> out;
    const qsizetype s = findSection(section);
    if (s < 0) return out;
    for (size_t i = size_t(s) + 1; i < lines_.size(); ++i) {
        const Parsed& p = lines_[i].parsed;
        if (p.kind == Kind::Section) break;
        if (p.kind != Kind::Entry) continue;
        out.push_back(
            {p.name, p.equals < 0 ? QString() : unescapeValue(lines_[i].text.mid(p.equals + 1))});
    }
    return out;
}

void Ini_Profile::setValue(const QString& section, const QString& name, const QString& value) {
    const QByteArray eol = lineEnd();
    const QString stored = escapeValue(value);
    auto makeLine = [&](const QString& text) {
        Line l;
        l.text = text;
        l.raw = text.toUtf8();
        l.eol = eol;
        l.parsed = parse(text);
        return l;
    };

    const SectionIndex& index = indexOf(section);
    if (index.header < 0) {
        if (!lines_.empty()) {
            if (lines_.back().eol.isEmpty()) lines_.back().eol = eol;
            if (lines_.back().parsed.kind != Kind::Blank) lines_.push_back(makeLine(QString()));
        }
        lines_.push_back(makeLine(QLatin1Char('[') + escapeSection(section) + QLatin1Char(']')));
        lines_.push_back(makeLine(name + QLatin1Char('=') + stored));
        recent_ = {};
        return;
    }

    const auto it = index.names.constFind(name.toCaseFolded());
    if (it != index.names.cend()) {
        Line& l = lines_[*it];
        const Parsed& p = l.parsed;
        l.text = (p.equals < 0 ? l.text + QLatin1Char('=') : l.text.left(p.equals + 1)) + stored;
        l.raw = l.text.toUtf8();
        l.parsed = parse(l.text);
        return;
    }
    const size_t lastContent = index.last;
    if (lines_[lastContent].eol.isEmpty()) lines_[lastContent].eol = eol;
    lines_.insert(lines_.begin() + qsizetype(lastContent) + 1,
                  makeLine(name + QLatin1Char('=') + stored));
    // Only lines after this section moved; the index of this one grows by its new line.
    recent_.names.insert(lines_[lastContent + 1].parsed.name.toCaseFolded(), lastContent + 1);
    recent_.last = lastContent + 1;
}

} // namespace qvn
