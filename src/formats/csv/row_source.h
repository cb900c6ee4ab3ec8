#pragma once

// Where the M-Column reader takes its records from. A CSV file hands over the
// bytes of each record; a worksheet would hand over each row's cells joined
// into one CSV record text. Either way the reader cuts, maps and checks the
// records the same way, through the same column profile.

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>

namespace qvn {

struct Source_Record {
    // CSV files: the record's bytes as the file holds them, line breaks
    // inside quoted fields included, in the source's encoding.
    QByteArrayView bytes;
    // Keeps the storage of bytes alive while the record is in use.
    std::shared_ptr<const void> keep;
    // Worksheet rows: the row as one CSV record (used when isText is set).
    QString text;
    bool isText = false;
    long firstLine = 0; // the record's first line (or row), counted from 1
    long lastLine = 0;  // its last line (or row)
    // The record was ended by the end of the input rather than by a line end.
    bool ranIntoEnd = false;
    // Zero bytes touched the record, which is then no POI: it ran into the
    // zero bytes that end the file (its end may be missing), or a run of them
    // stands in it (a block that a crash or a bad copy left zeroed, which
    // replaced its end, the line ends after it and the start of another).
    enum class Zeros : std::uint8_t { None, Cut_Off, Damaged };
    Zeros zeros = Zeros::None;
};

class Row_Source {
public:
    virtual ~Row_Source() = default;

    // The next record; false at the end of the input, or where a record
    // never ended (unfinishedLine() then says where it began).
    virtual bool next(Source_Record& record) = 0;

    // True when record bytes are UTF-8, false for Windows-1252.
    virtual bool utf8() const { return true; }

    // True when a one-field record that ran into the end of the input is
    // noise to drop without a word (a CSV file read with LF line ends).
    virtual bool dropsLoneFieldAtEnd() const { return false; }

    // After next() returned false: the first line of a record whose quoted
    // field never closed, 0 when the input simply ended.
    virtual long unfinishedLine() const { return 0; }

    // After next() returned false: the input ended before its end (a file cut
    // short while it was read, or a read error).
    virtual bool endedEarly() const { return false; }

    // After next() returned false: why the source stopped before the end of
    // an input it could have gone on with (it would take more than a read
    // may); empty when it did not.
    virtual QString stoppedWhy() const { return {}; }
};

} // namespace qvn
