#pragma once

// A library that the core loads only when a feature first needs it (by its
// versioned file name), and the functions looked up in it by name. Loading
// it late keeps the start of the program, and of conversions that never need
// it, free of the library and of everything it pulls in.

#include <QString>

namespace qvn {

class Loaded_Library {
public:
    // Loads the library at once; it stays loaded for the rest of the run.
    explicit Loaded_Library(const QString& fileName);
    // Looks up a function; a missing one makes ok() false.
    template <class F> void get(F& fn, const char* name) {
        fn = ok_ ? reinterpret_cast<F>(symbol(name)) : nullptr;
        if (!fn) ok_ = false;
    }
    // True when the library was loaded and every function asked for was found.
    bool ok() const { return ok_; }
    bool loaded() const { return handle_ != nullptr; }
    // Why the library could not be loaded, in the loader's own words.
    const QString& error() const { return error_; }
    // The message for a library that could not be loaded; what names the
    // library by its use ("The library that writes XLSX files"). It says
    // "is not installed" only when the loader found no file of that name,
    // and gives the loader's reason otherwise (too little memory, a damaged
    // file).
    QString failureText(const QString& what) const;

private:
    void* symbol(const char* name) const;

    QString fileName_;
    void* handle_ = nullptr;
    QString error_;
    bool ok_ = false;
};

} // namespace qvn
