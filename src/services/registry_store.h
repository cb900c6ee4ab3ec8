#pragma once

// The per-user registry of this program: a tree of keys holding typed values,
// saved as one text file ($XDG_CONFIG_HOME/Drennix/Quorvin/settings.reg). Key
// and value names match without regard to case and keep the spelling they
// were created with. Several copies of the program share the file: every read
// sees the file as it is now (the tree is parsed again only when its bytes
// changed, and the values of a key only when they are first looked at), and
// every change reads the current file and writes it back under a lock file
// (once at the end of a batch of changes).

#include "services/hash_tables.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qvn::registry {

struct Value {
    QString name;    // an escaped name (Reg_Escape_Name): no "=", brackets or control characters
    char type = 'S'; // 'S' text, 'B' 2-byte binary, 'D' 32-bit number
    QString text;    // for 'S'
    std::uint32_t bits = 0; // for 'B' (low 16 bits) and 'D'
};

struct Key {
    QString name;
    std::vector<std::unique_ptr<Key>> keys; // in creation order

    // The values in creation order. A key read from the store file keeps its
    // value lines as they are until one of these first looks at them: a store
    // may hold hundreds of thousands of categories that a run never needs.
    const std::vector<Value>& values();
    bool hasValues();
    Value* value(const QString& name);
    Value& addValue(const Value& v); // a new name, at the end
    // Stores v: a new name at the end, an existing one in its place with the
    // spelling it was created with.
    void put(const Value& v);
    Key* subkey(const QString& name);
    Key* addSubkey(const QString& name);
    bool removeValue(const QString& name);
    bool removeSubkey(const QString& name);
    void clear();

    // Value lines [from, to) of bytes (whole lines, each ending in a line
    // break but perhaps the last of the file), to be read on first use.
    void keepLines(const QByteArray& bytes, qsizetype from, qsizetype to);
    // True while the value lines are kept unread: they are then written back
    // as they are.
    bool unread() const { return !lines_.empty(); }
    // The kept value lines, each with its line break.
    void appendLines(QByteArray& out) const;

private:
    void read();
    void index();
    void compact();
    // Appends v under its case-folded name; when there is no room for
    // either, neither the values nor the index change.
    void appendIndexed(const QString& folded, Value&& v);

    std::vector<Value> values_;
    // Case-folded name -> position in values_.
    Hash_Map<QString, size_t> index_;
    bool indexed_ = false;
    size_t removed_ = 0; // values_ entries removed and not yet taken out (type 0)
    QByteArray source_;  // holds the bytes the kept lines are in
    std::vector<std::pair<qsizetype, qsizetype>> lines_;
};

// The key at path (components separated by "\", empty ones ignored) as the
// store file holds it now, re-read when another process changed it; null when
// it does not exist. Inside a batch that has changes, the batch's tree.
Key* find(const QString& path);
// The same within a tree of one's own; with create, missing keys are made.
Key* findIn(Key& root, const QString& path, bool create);

// A change of the tree. It is applied to the file's current tree while the
// store's lock file is held, and the file is written at once; inside a batch
// it is applied to the batch's tree, and applied again to the file's tree as
// it is then when the batch ends, so that changes other processes made
// meanwhile stay. False when the file could not be read or written; *why,
// when given, then says why.
using Change = std::function<void(Key& root)>;
bool change(Change fn, QString* why = nullptr);
void beginBatch();
bool endBatch(QString* why = nullptr);

// Where the tree lives.
QString storePath();
// Drops what this process remembers of the file.
void forget();

} // namespace qvn::registry
