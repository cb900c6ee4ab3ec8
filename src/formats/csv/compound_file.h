#pragma once

// The compound file container of XLS workbooks (and of password-protected
// XLSX packages), read and written through libgsf, the structured-file
// library behind gnumeric. The library, with the GLib, GIO and libxml2 it
// brings, is loaded the first time a compound file is read or written, not at
// start-up, so that other conversions do not pay for it.
//
// libgsf checks the container itself: sectors outside the file, loops in the
// sector chains and the directory, and streams longer than the file are
// refused or left out, and its warnings about them are kept off the console.
// Only the streams at the top level are used.

#include "platform/input_file.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qvn {

// True when bytes begin with the compound file signature.
bool Is_Compound_File(QByteArrayView head);

class Compound_File_Reader {
public:
    Compound_File_Reader() = default;
    Compound_File_Reader(const Compound_File_Reader&) = delete;
    Compound_File_Reader& operator=(const Compound_File_Reader&) = delete;
    ~Compound_File_Reader();

    // Opens an input file, read as it was when it was opened; false, with the
    // reason in why(), when it is no readable compound file.
    bool open(const platform::Input_File& input);
    // The same for the file at path, opened here.
    bool open(const QString& path) { return open(*platform::Input_File::open(path)); }
    QString why() const { return why_; }

    // The names of the streams at the top level.
    QStringList streams() const;
    // True when a top-level stream of that name (any letter case) exists.
    bool has(const QString& name) const;
    // The whole stream; false (with why()) when missing, damaged or longer than limit.
    bool read(const QString& name, QByteArray& out, qint64 limit);
    // Reads the whole stream through, a piece at a time, keeping nothing:
    // its size, or -1 (with why()) when it is missing or damaged.
    qint64 readThrough(const QString& name);

private:
    bool fail(const QString& why);
    int find(const QString& name) const;
    void* infile_ = nullptr; // GsfInfile
    QString why_;
};

// Writes a compound file that holds one stream at the top level, its bytes
// handed over in order. finish() completes the file; false when anything
// could not be written. The file is a checked stream: the reason of its
// first failed write (or of an open that failed) is the thread's
// platform::streamFailure().
class Compound_File_Writer {
public:
    Compound_File_Writer(const QString& path, const QString& streamName);
    Compound_File_Writer(const Compound_File_Writer&) = delete;
    Compound_File_Writer& operator=(const Compound_File_Writer&) = delete;
    ~Compound_File_Writer();

    bool write(const char* data, qint64 size);
    bool finish();
    QString why() const { return why_; }

private:
    void release();
    void* sink_ = nullptr;    // GsfOutput
    void* outfile_ = nullptr; // GsfOutfile
    void* stream_ = nullptr;  // GsfOutput
    bool ok_ = false;
    bool closed_ = false; // finish() has closed the stream and the container
    QString why_;
};

} // namespace qvn
