#pragma once

// Hash tables for whatever grows with a file being read or written.
//
// Qt's own hash containers grow inside functions declared noexcept: an
// allocation that fails there ends the program (std::terminate) instead of
// reaching the out-of-memory handling that ends a read or a write with its
// message. The standard containers throw std::bad_alloc like every other
// allocation. Their hash is Qt's, seeded per run as Qt's own tables are, so
// that no file can be made whose keys all fall into one bucket.

#include <QHashFunctions>

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

namespace qvn {

struct Seeded_Hash {
    template <class Key> std::size_t operator()(const Key& key) const noexcept {
        return qHash(key, QHashSeed::globalSeed());
    }
};

template <class Key, class Value> using Hash_Map = std::unordered_map<Key, Value, Seeded_Hash>;

template <class Key> using Hash_Set = std::unordered_set<Key, Seeded_Hash>;

} // namespace qvn
