#include "services/registry_store.h"

#include "services/settings_escape.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// File layout, one item per line, UTF-8:
//   [Software\Drennix\Quorvin\Config]     a key, by its full path
//   Units=S:Metric                         a value of that key: name, "=", type, ":", data
// Key paths and data use "%" escapes for "[", "]", "%" before hex digits and
// control characters, so any text fits on one line. Value names are written as
// they are: the settings store only hands over escaped names (Reg_Escape_Name),
// which hold no "=", brackets or control characters. Empty keys are kept.

namespace qvn::registry {

namespace {
using namespace settings_escape;

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString escapePath(const QString& s) {
    return escape(
        s, [](QChar c) { return isControl(c) || c == '[' || c == ']'; }, false);
}
QString escapeData(const QString& s) {
    return escape(
        s, [](QChar c) { return isControl(c); }, false);
}
QString unescapeAny(QStringView s) {
    return unescape(s, [](char16_t u) { return u < 0x80; });
}

struct State {
    std::unique_ptr<Key> root;
    QString path;
    bool loaded = false;
    bool unreadable = false; // the file exists but could not be read: never overwrite it
    int batch = 0;
    bool dirty = false;
};

State& state() {
    static State s;
    return s;
}

QStringList components(const QString& path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

void parse(const QByteArray& bytes, Key& root) {
    Key* current = nullptr;
    const QString text = QString::fromUtf8(bytes);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = &root;
            for (const QString& part : components(unescapeAny(line.mid(1, line.size() - 2)))) {
                Key* next = current->subkey(part);
                current = next ? next : current->addSubkey(part);
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq < 0 || line.size() < eq + 3 || line[eq + 2] != QLatin1Char(':'))
            continue;
        Value v;
        v.name = line.left(eq).toString();
        const QStringView data = line.mid(eq + 3);
        switch (line[eq + 1].unicode()) {
        case 'S':
            v.type = 'S';
            v.text = unescapeAny(data);
            break;
        case 'B':
        case 'D': {
            bool ok = false;
            v.type = char(line[eq + 1].unicode());
            v.bits = data.toUInt(&ok);
            if (!ok) continue;
            break;
        }
        default:
            continue;
        }
        if (Value* old = current->value(v.name))
            *old = v;
        else
            current->addValue(v);
    }
}

void serialize(const Key& key, const QString& path, QByteArray& out) {
    if (!path.isEmpty() || !key.values.empty()) {
        out += '[' + escapePath(path).toUtf8() + "]\n";
        for (const Value& v : key.values) {
            out += v.name.toUtf8() + '=' + v.type + ':';
            out += v.type == 'S' ? escapeData(v.text).toUtf8() : QByteArray::number(v.bits);
            out += '\n';
        }
    }
    for (const auto& sub : key.keys)
        serialize(*sub, path.isEmpty() ? sub->name : path + QLatin1Char('\\') + sub->name, out);
}

void load() {
    State& s = state();
    if (s.loaded) return;
    s.loaded = true;
    s.root = std::make_unique<Key>();
    s.path = storePath();
    s.unreadable = false;
    QFile f(s.path);
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly)) {
        s.unreadable = true;
        return;
    }
    parse(f.readAll(), *s.root);
}

bool save() {
    State& s = state();
    if (s.unreadable) return false;
    QByteArray out = "; Quorvin settings\n";
    serialize(*s.root, QString(), out);
    QDir().mkpath(QFileInfo(s.path).absolutePath());
    QSaveFile f(s.path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(out) != out.size()) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) return false;
    s.dirty = false;
    return true;
}
} // namespace

Value* Key::value(const QString& n) {
    if (!indexed_) {
        index_.clear();
        for (size_t i = 0; i < values.size(); ++i) index_.insert(values[i].name.toCaseFolded(), i);
        indexed_ = true;
    }
    const auto it = index_.constFind(n.toCaseFolded());
    return it == index_.cend() ? nullptr : &values[*it];
}

Value& Key::addValue(const Value& v) {
    values.push_back(v);
    if (indexed_) index_.insert(v.name.toCaseFolded(), values.size() - 1);
    return values.back();
}

void Key::clear() {
    values.clear();
    keys.clear();
    index_.clear();
    indexed_ = false;
}

Key* Key::subkey(const QString& n) {
    for (auto& k : keys)
        if (sameName(k->name, n)) return k.get();
    return nullptr;
}

Key* Key::addSubkey(const QString& n) {
    keys.push_back(std::make_unique<Key>());
    keys.back()->name = n;
    return keys.back().get();
}

bool Key::removeValue(const QString& n) {
    for (auto it = values.begin(); it != values.end(); ++it)
        if (sameName(it->name, n)) {
            values.erase(it);
            indexed_ = false;
            return true;
        }
    return false;
}

bool Key::removeSubkey(const QString& n) {
    for (auto it = keys.begin(); it != keys.end(); ++it)
        if (sameName((*it)->name, n)) {
            keys.erase(it);
            return true;
        }
    return false;
}

Key& userRoot() {
    load();
    return *state().root;
}

Key* find(const QString& path, bool create) {
    Key* k = &userRoot();
    for (const QString& part : components(path)) {
        Key* next = k->subkey(part);
        if (!next) {
            if (!create) return nullptr;
            next = k->addSubkey(part);
        }
        k = next;
    }
    return k;
}

bool changed() {
    State& s = state();
    s.dirty = true;
    if (s.batch > 0) return true;
    return save();
}

void beginBatch() {
    ++state().batch;
}

bool endBatch() {
    State& s = state();
    if (s.batch > 0) --s.batch;
    if (s.batch > 0 || !s.dirty) return true;
    return save();
}

QString storePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Drennix/Quorvin/settings.reg");
}

void forget() {
    State& s = state();
    s.root.reset();
    s.loaded = false;
    s.unreadable = false;
    s.dirty = false;
    s.batch = 0;
}

} // namespace qvn::registry
