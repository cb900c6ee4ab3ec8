#pragma once

// What the CSV writers share: the files of an export (one per key), each
// written to a temporary file beside its target that takes the target's place
// only when complete, lines formatted by several threads while the finished
// ones are written, every line ended by CR LF.

#include "document/export_by_field.h"

#include <QString>

#include <functional>

namespace qvn {

struct POI_Record;

enum class Csv_Charset {
    Ansi,        // Windows-1252; a character it lacks becomes "?"
    Ansi_Or_UTF8 // Windows-1252 while every character has a byte there, else
                 // the whole file as UTF-8 after a byte-order mark
};

struct Csv_Write {
    // The header line without its line end; no header when empty and
    // writeHeader is false.
    QString header;
    bool writeHeader = false;
    // Appends the data line of POI index (record r) to out, without its line
    // end. Called on several threads at once: it may only read.
    std::function<void(long index, const POI_Record& r, QString& out)> line;
    Csv_Charset charset = Csv_Charset::Ansi;
    // The format places every POI: a POI without a usable position is left
    // out, and the write says once how many were.
    bool needsPosition = false;
};

// Writes the list to path (mode 0) or one file per key (modes 1 to 5, named
// as export by field names them). False, after the shared failure message
// naming the file, when a file could not be written; the files finished
// before it stay.
bool Write_CSV_Export(const QString& path, int mode, ExportVariant variant, const Csv_Write& w);

} // namespace qvn
