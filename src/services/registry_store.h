#pragma once

// The per-user registry of this program: a tree of keys holding typed values,
// saved as one text file ($XDG_CONFIG_HOME/Drennix/Quorvin/settings.reg). Key
// and value names match without regard to case and keep the spelling they
// were created with. Several copies of the program share the file: every read
// sees the file as it is now (the tree is parsed again only when its bytes
// changed), and every change reads the current file and writes it back under
// a lock file (once at the end of a batch of changes).

#include <QHash>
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
    std::vector<Value> values;              // in creation order
    std::vector<std::unique_ptr<Key>> keys; // in creation order

    Value* value(const QString& name);
    Value& addValue(const Value& v); // a new name, at the end
    Key* subkey(const QString& name);
    Key* addSubkey(const QString& name);
    bool removeValue(const QString& name);
    bool removeSubkey(const QString& name);
    void clear();

private:
    // Case-folded name -> position in values, rebuilt after a removal.
    QHash<QString, size_t> index_;
    bool indexed_ = false;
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
// meanwhile stay. False when the file could not be read or written.
using Change = std::function<void(Key& root)>;
bool change(const Change& fn);
void beginBatch();
bool endBatch();

// Where the tree lives.
QString storePath();
// Drops what this process remembers of the file.
void forget();

} // namespace qvn::registry
