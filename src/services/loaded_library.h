#pragma once

// A library that the core loads only when a feature first needs it (by its
// versioned file name), and the functions looked up in it by name. Loading
// it late keeps the start of the program, and of conversions that never need
// it, free of the library and of everything it pulls in.

#include <QLibrary>
#include <QString>

namespace qvn {

class Loaded_Library {
public:
    explicit Loaded_Library(const QString& fileName) : lib_(fileName) {
        lib_.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        ok_ = lib_.load();
    }
    // Looks up a function; a missing one makes ok() false.
    template <class F> void get(F& fn, const char* name) {
        fn = ok_ ? reinterpret_cast<F>(lib_.resolve(name)) : nullptr;
        if (!fn) ok_ = false;
    }
    // True when the library was loaded and every function asked for was found.
    bool ok() const { return ok_; }
    bool loaded() const { return lib_.isLoaded(); }

private:
    QLibrary lib_;
    bool ok_ = false;
};

} // namespace qvn
