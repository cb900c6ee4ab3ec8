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
QString unescapeAny(const QString& s) {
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
    QString batchWhy;         // and why
};

State& state() {
    static State s;
    return s;
}

QStringList components(const QString& path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// One value line of a key, into v; false for a line that is no value.
bool parseValueLine(QByteArrayView raw, Value& v, QString& lastText, QByteArrayView& lastData) {
    if (raw.endsWith('\r')) raw.chop(1);
    const qsizetype eq = raw.indexOf('=');
    if (eq < 0 || raw.size() < eq + 3 || raw[eq + 2] != ':') return false;
    const QByteArrayView data = raw.sliced(eq + 3);
    switch (raw[eq + 1]) {
    case 'S':
        v.type = 'S';
        // Most values of a large key hold the same text ("On"): they share it.
        if (data != lastData || lastText.isNull()) {
            lastText = unescapeAny(QString::fromUtf8(data));
            lastData = data;
        }
        v.text = lastText;
        break;
    case 'B':
    case 'D': {
        bool ok = false;
        v.type = raw[eq + 1];
        v.bits = QString::fromUtf8(data).toUInt(&ok);
        if (!ok) return false;
        break;
    }
    default:
        return false;
    }
    v.name = QString::fromUtf8(raw.first(eq));
    return true;
}

// The tree of a store file: its keys at once, each key's value lines kept
// for the key to read on first use.
void parse(const QByteArray& bytes, Key& root) {
    Key* current = nullptr;
    qsizetype values = 0; // where the value lines of current begin
    const qsizetype n = bytes.size();
    qsizetype at = 0;
    while (at < n) {
        qsizetype end = bytes.indexOf('\n', at);
        const qsizetype next = end < 0 ? n : end + 1;
        if (end < 0) end = n;
        QByteArrayView line(bytes.constData() + at, end - at);
        if (line.endsWith('\r')) line.chop(1);
        if (line.startsWith('[') && line.endsWith(']')) {
            if (current && values < at) current->keepLines(bytes, values, at);
            current = &root;
            const QString path = unescapeAny(QString::fromUtf8(line.sliced(1, line.size() - 2)));
            for (const QString& part : components(path)) {
                Key* sub = current->subkey(part);
                current = sub ? sub : current->addSubkey(part);
            }
            values = next;
        }
        at = next;
    }
    if (current && values < n) current->keepLines(bytes, values, n);
}

void serialize(Key& key, const QString& path, QByteArray& out) {
    if (!path.isEmpty() || key.hasValues()) {
        out += '[' + escapePath(path).toUtf8() + "]\n";
        if (key.unread()) {
            // Never read, so never changed: written back as they are.
            key.appendLines(out);
        } else {
            for (const Value& v : key.values()) {
                out += v.name.toUtf8();
                out += '=';
                out += v.type;
                out += ':';
                if (v.type == 'S')
                    out += escapeData(v.text).toUtf8();
                else
                    out += QByteArray::number(v.bits);
                out += '\n';
            }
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
// cannot be read (the tree is then empty: reads give their defaults), and
// *why says why.
bool refresh(QString* why = nullptr) {
    State& s = state();
    const QString path = storePath();
    if (s.valid && s.stamp.known() && settings_file::Stamp_Of(path) == s.stamp) return true;
    QByteArray bytes;
    settings_file::Stamp stamp;
    QString unread;
    const settings_file::Read_Result r = settings_file::Read(path, bytes, &stamp, &unread);
    if (r == settings_file::Read_Result::Failed) {
        if (why) *why = QStringLiteral("it could not be read (") + unread + QLatin1Char(')');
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

QByteArray serialized(Key& root, qsizetype sizeHint) {
    QByteArray out;
    out.reserve(sizeHint + 4096);
    out += "; Quorvin settings\n";
    serialize(root, QString(), out);
    return out;
}

// Writes changes into the file under its lock: read it as it is now, bring
// the tree up to it (then apply the changes; unless the tree already holds
// them on top of exactly these bytes), write it back.
bool commit(const std::vector<Change>& changes, const QByteArray* appliedOn, QString* why) {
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
            return serialized(*s.root, now.size());
        },
        // The store holds the map service's key: readable by its user alone.
        &out, /*ownerOnly=*/true, &stamp, why);
    s.valid = ok;
    s.stamp = stamp;
    if (ok) s.bytes = out;
    return ok;
}
} // namespace

void Key::keepLines(const QByteArray& bytes, qsizetype from, qsizetype to) {
    source_ = bytes;
    lines_.emplace_back(from, to);
}

void Key::appendLines(QByteArray& out) const {
    for (const auto& [from, to] : lines_) {
        out.append(source_.constData() + from, to - from);
        if (!out.endsWith('\n')) out += '\n'; // the file's last line
    }
}

void Key::read() {
    if (lines_.empty()) return;
    const auto lines = std::move(lines_);
    lines_.clear();
    const QByteArray source = std::move(source_);
    source_.clear();
    index();
    qsizetype count = 0; // lines, at most as many values
    for (const auto& [from, to] : lines)
        count += QByteArrayView(source.constData() + from, to - from).count('\n') + 1;
    values_.reserve(values_.size() + size_t(count));
    index_.reserve(index_.size() + size_t(count));
    QString lastText;
    QByteArrayView lastData;
    for (const auto& [from, to] : lines) {
        qsizetype at = from;
        while (at < to) {
            qsizetype end = source.indexOf('\n', at);
            if (end < 0 || end > to) end = to;
            Value v;
            if (parseValueLine(QByteArrayView(source.constData() + at, end - at), v, lastText,
                               lastData)) {
                // A name written twice: the later line holds, in the place of the first.
                const QString folded = v.name.toCaseFolded();
                const auto it = index_.find(folded);
                if (it != index_.end())
                    values_[it->second] = std::move(v);
                else
                    appendIndexed(folded, std::move(v));
            }
            at = end + 1;
        }
    }
}

void Key::appendIndexed(const QString& folded, Value&& v) {
    values_.push_back(std::move(v));
    try {
        index_.insert_or_assign(folded, values_.size() - 1);
    } catch (...) {
        // No value the index does not know of.
        values_.pop_back();
        throw;
    }
}

void Key::index() {
    if (indexed_) return;
    compact();
    index_.clear();
    index_.reserve(values_.size());
    for (size_t i = 0; i < values_.size(); ++i)
        index_.insert_or_assign(values_[i].name.toCaseFolded(), i);
    indexed_ = true;
}

// Takes the removed values out (they stay in place until the next look at
// the whole list, so that removing many values costs no more than one).
void Key::compact() {
    if (removed_ == 0) return;
    std::erase_if(values_, [](const Value& v) { return v.type == 0; });
    removed_ = 0;
    indexed_ = false;
}

const std::vector<Value>& Key::values() {
    read();
    compact();
    return values_;
}

bool Key::hasValues() {
    return !lines_.empty() || values_.size() > removed_;
}

Value* Key::value(const QString& n) {
    read();
    index();
    const auto it = index_.find(n.toCaseFolded());
    return it == index_.end() ? nullptr : &values_[it->second];
}

Value& Key::addValue(const Value& v) {
    read();
    index();
    appendIndexed(v.name.toCaseFolded(), Value(v));
    return values_.back();
}

void Key::put(const Value& v) {
    read();
    index();
    const QString folded = v.name.toCaseFolded();
    const auto it = index_.find(folded);
    if (it != index_.end()) {
        Value& old = values_[it->second];
        const QString spelling = old.name;
        old = v;
        old.name = spelling;
        return;
    }
    appendIndexed(folded, Value(v));
}

void Key::clear() {
    values_.clear();
    keys.clear();
    index_.clear();
    indexed_ = false;
    removed_ = 0;
    lines_.clear();
    source_.clear();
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
    read();
    index();
    const auto it = index_.find(n.toCaseFolded());
    if (it == index_.end()) return false;
    Value& v = values_[it->second];
    v = Value();
    v.type = 0;
    ++removed_;
    index_.erase(it);
    return true;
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

bool change(Change fn, QString* why) {
    State& s = state();
    if (s.batch == 0) {
        std::vector<Change> one;
        one.push_back(std::move(fn)); // a change may carry many values: never copied
        return commit(one, nullptr, why);
    }
    if (s.journal.empty()) {
        s.batchWhy.clear();
        s.batchBroken = !refresh(&s.batchWhy);
        s.batchBase = s.bytes;
        s.valid = false; // from now on the tree is the batch's, no longer the file's
    }
    fn(*s.root);
    s.journal.push_back(std::move(fn));
    if (s.batchBroken && why) *why = s.batchWhy;
    return !s.batchBroken;
}

void beginBatch() {
    ++state().batch;
}

bool endBatch(QString* why) {
    State& s = state();
    if (s.batch > 0) --s.batch;
    if (s.batch > 0 || s.journal.empty()) return true;
    const std::vector<Change> journal = std::move(s.journal);
    s.journal.clear();
    if (s.batchBroken) {
        s.valid = false;
        if (why) *why = s.batchWhy;
        return false;
    }
    return commit(journal, &s.batchBase, why);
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
    s.batchWhy.clear();
}

} // namespace qvn::registry
