#include "services/registry_store.h"

#include "services/settings_escape.h"
#include "services/settings_file.h"

#include <QDir>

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

// What this process knows of the store file: its bytes as last read or
// written and their tree; and the open batch.
struct State {
    std::unique_ptr<Key> root = std::make_unique<Key>();
    QByteArray bytes;
    settings_file::Stamp stamp; // of the file that held bytes
    bool valid = false;         // root is the tree of bytes
    int batch = 0;
    // The changes of the open batch, in order, and the bytes its tree started from.
    std::vector<Change> journal;
    QByteArray batchBase;
    bool batchBroken = false; // the file could not be read when the batch began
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

// Makes root the tree of bytes.
void adopt(const QByteArray& bytes) {
    State& s = state();
    if (s.valid && bytes == s.bytes) return;
    s.root = std::make_unique<Key>();
    parse(bytes, *s.root);
    s.bytes = bytes;
    s.valid = true;
}

// Brings the tree up to the file as it is now. False when the file exists but
// cannot be read (the tree is then empty: reads give their defaults).
bool refresh() {
    State& s = state();
    const QString path = storePath();
    if (s.valid && s.stamp.known() && settings_file::Stamp_Of(path) == s.stamp) return true;
    QByteArray bytes;
    settings_file::Stamp stamp;
    const settings_file::Read_Result r = settings_file::Read(path, bytes, &stamp);
    if (r == settings_file::Read_Result::Failed) {
        s.root = std::make_unique<Key>();
        s.bytes.clear();
        s.stamp = {};
        s.valid = false;
        return false;
    }
    adopt(bytes);
    s.stamp = stamp;
    return true;
}

QByteArray serialized(const Key& root) {
    QByteArray out = "; Quorvin settings\n";
    serialize(root, QString(), out);
    return out;
}

// Writes changes into the file under its lock: read it as it is now, bring
// the tree up to it (then apply the changes; unless the tree already holds
// them on top of exactly these bytes), write it back.
bool commit(const std::vector<Change>& changes, const QByteArray* appliedOn) {
    State& s = state();
    QByteArray out;
    settings_file::Stamp stamp;
    const bool ok = settings_file::Rewrite(
        storePath(),
        [&](const QByteArray& now) {
            if (!appliedOn || now != *appliedOn) {
                adopt(now);
                for (const Change& c : changes) c(*s.root);
            }
            return serialized(*s.root);
        },
        // The store holds the map service's key: readable by its user alone.
        &out, /*ownerOnly=*/true, &stamp);
    s.valid = ok;
    s.stamp = stamp;
    if (ok) s.bytes = out;
    return ok;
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

Key* findIn(Key& root, const QString& path, bool create) {
    Key* k = &root;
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

Key* find(const QString& path) {
    State& s = state();
    // An open batch with changes reads its own tree: the file does not hold them yet.
    if (s.batch == 0 || s.journal.empty()) refresh();
    return findIn(*s.root, path, false);
}

bool change(const Change& fn) {
    State& s = state();
    if (s.batch == 0) return commit({fn}, nullptr);
    if (s.journal.empty()) {
        s.batchBroken = !refresh();
        s.batchBase = s.bytes;
        s.valid = false; // from now on the tree is the batch's, no longer the file's
    }
    fn(*s.root);
    s.journal.push_back(fn);
    return !s.batchBroken;
}

void beginBatch() {
    ++state().batch;
}

bool endBatch() {
    State& s = state();
    if (s.batch > 0) --s.batch;
    if (s.batch > 0 || s.journal.empty()) return true;
    const std::vector<Change> journal = std::move(s.journal);
    s.journal.clear();
    if (s.batchBroken) {
        s.valid = false;
        return false;
    }
    return commit(journal, &s.batchBase);
}

QString storePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Drennix/Quorvin/settings.reg");
}

void forget() {
    State& s = state();
    s.root = std::make_unique<Key>();
    s.bytes.clear();
    s.stamp = {};
    s.valid = false;
    s.batch = 0;
    s.journal.clear();
    s.batchBroken = false;
}

} // namespace qvn::registry
