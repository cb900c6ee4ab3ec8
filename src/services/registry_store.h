#pragma once

// The per-user registry of this program: a tree of keys holding typed values,
// kept in memory and saved as one text file
// ($XDG_CONFIG_HOME/Drennix/Quorvin/settings.reg). Key and value names match
// without regard to case and keep the spelling they were created with. The
// file is read once, on first use, and rewritten atomically after each change
// (or once at the end of a batch of changes).

#include <QHash>
#include <QString>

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

// The root of the current user's tree ("HKCU"), loaded on first use.
Key& userRoot();
// The key at path (components separated by "\", empty ones ignored); null
// when it does not exist. With create, missing keys are made.
Key* find(const QString& path, bool create = false);

// Saves the tree unless a batch is open (then it is saved when the batch
// ends). False when the file could not be written.
bool changed();
void beginBatch();
bool endBatch();

// Where the tree lives.
QString storePath();
// Drops the tree from memory; the next use reads the file again.
void forget();

} // namespace qvn::registry
