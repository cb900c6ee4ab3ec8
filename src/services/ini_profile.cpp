#include "services/ini_profile.h"

#include "services/settings_escape.h"

#include <QFile>
#include <QSaveFile>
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

bool Ini_Profile::load(const QString& path) {
    lines_.clear();
    QFile f(path);
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) return false;
    setBytes(f.readAll());
    return f.error() == QFileDevice::NoError;
}

bool Ini_Profile::save(const QString& path) const {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QByteArray data = bytes();
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

void Ini_Profile::setBytes(const QByteArray& bytes) {
    lines_.clear();
    QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString whole = check.decode(bytes); // the decoder runs only when its result is converted
    Q_UNUSED(whole);
    const bool fileIsUtf8 = !check.hasError();
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', start);
        Line line;
        if (nl < 0) {
            line.raw = bytes.mid(start);
            start = bytes.size();
        } else {
            line.raw = bytes.mid(start, nl - start);
            line.eol = "\n";
            start = nl + 1;
        }
        if (line.raw.endsWith('\r')) {
            line.raw.chop(1);
            line.eol.prepend('\r');
        }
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

std::optional<QString> Ini_Profile::value(const QString& section, const QString& name) const {
    const qsizetype s = findSection(section);
    if (s < 0) return std::nullopt;
    for (size_t i = size_t(s) + 1; i < lines_.size(); ++i) {
        const Parsed& p = lines_[i].parsed;
        if (p.kind == Kind::Section) break;
        if (p.kind == Kind::Entry && sameName(p.name, name))
            return p.equals < 0 ? QString() : unescapeValue(lines_[i].text.mid(p.equals + 1));
    }
    return std::nullopt;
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

    const qsizetype s = findSection(section);
    if (s < 0) {
        if (!lines_.empty()) {
            if (lines_.back().eol.isEmpty()) lines_.back().eol = eol;
            if (lines_.back().parsed.kind != Kind::Blank) lines_.push_back(makeLine(QString()));
        }
        lines_.push_back(makeLine(QLatin1Char('[') + escapeSection(section) + QLatin1Char(']')));
        lines_.push_back(makeLine(name + QLatin1Char('=') + stored));
        return;
    }

    size_t lastContent = size_t(s);
    for (size_t i = size_t(s) + 1; i < lines_.size(); ++i) {
        const Parsed& p = lines_[i].parsed;
        if (p.kind == Kind::Section) break;
        if (p.kind != Kind::Entry) continue;
        if (sameName(p.name, name)) {
            Line& l = lines_[i];
            l.text =
                (p.equals < 0 ? l.text + QLatin1Char('=') : l.text.left(p.equals + 1)) + stored;
            l.raw = l.text.toUtf8();
            l.parsed = parse(l.text);
            return;
        }
        lastContent = i;
    }
    if (lines_[lastContent].eol.isEmpty()) lines_[lastContent].eol = eol;
    lines_.insert(lines_.begin() + qsizetype(lastContent) + 1,
                  makeLine(name + QLatin1Char('=') + stored));
}

} // namespace qvn
