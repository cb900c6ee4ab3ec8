#include "formats/csv/csv_output.h"

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "platform/save_commit.h"
#include "services/codepage.h"
#include "services/ordered_parts.h"
#include "services/user_io.h"

#include <algorithm>
#include <vector>

namespace qvn {

namespace {

// The bytes of a text in the file's character set. False when Windows-1252
// lacks a character and the file may take UTF-8 instead.
bool encode(const QString& text, bool utf8, Csv_Charset charset, QByteArray& out) {
    if (utf8) {
        out = text.toUtf8();
        return true;
    }
    // Plain ASCII, by far the most common text, has the same bytes in
    // Latin-1, whose conversion is the faster one.
    char16_t any = 0;
    for (const QChar c : text) any |= c.unicode();
    if (any < 0x80) {
        out = text.toLatin1();
        return true;
    }
    qsizetype unmapped = 0;
    out = encodeCp1252(text, '?', &unmapped);
    return unmapped == 0 || charset == Csv_Charset::Ansi;
}

struct Slice {
    QString text;
    QByteArray bytes;
    bool fits = true;
};

enum class Attempt { Written, Failed, Needs_UTF8 };

Attempt writeFile(const QString& path, const std::vector<long>& items, const Csv_Write& w,
                  bool utf8) {
    platform::Output_File file(path);
    // What went into a pipe or device cannot be taken back when the text
    // turns out to need UTF-8 after all: there the whole file is made first,
    // and the output opened only once it is known to fit.
    const bool hold = platform::writesStraightInto(path);
    QByteArray held;
    auto put = [&](QByteArrayView bytes) {
        if (!hold) return file.write(bytes) == bytes.size();
        held.append(bytes);
        return true;
    };
    if (!hold && !file.open()) return Attempt::Failed;
    if (utf8 && !put(QByteArrayView("\xEF\xBB\xBF", 3))) return Attempt::Failed;
    if (w.writeHeader) {
        QByteArray head;
        if (!encode(w.header + QLatin1String("\r\n"), utf8, w.charset, head))
            return Attempt::Needs_UTF8;
        if (!put(head)) return Attempt::Failed;
    }
    constexpr std::size_t kSlice = 1024;
    const std::size_t slices = (items.size() + kSlice - 1) / kSlice;
    bool needsUtf8 = false;
    const bool ok = Produce_In_Order<Slice>(
        slices,
        [&](std::size_t s, Slice& out) {
            out.text.resize(0); // keeps its room for the next slice
            const std::size_t end = std::min(items.size(), (s + 1) * kSlice);
            for (std::size_t k = s * kSlice; k < end; ++k) {
                const long i = items[k];
                w.line(i, POI_Array.get(i), out.text);
                out.text += QLatin1String("\r\n");
            }
            out.fits = encode(out.text, utf8, w.charset, out.bytes);
        },
        [&](std::size_t, const Slice& out) {
            if (!out.fits) {
                needsUtf8 = true;
                return false;
            }
            return put(out.bytes);
        });
    if (needsUtf8) return Attempt::Needs_UTF8;
    if (ok && hold && (!file.open() || file.write(held) != held.size())) return Attempt::Failed;
    return ok && platform::commitSaveFile(file) ? Attempt::Written : Attempt::Failed;
}

} // namespace

bool Write_CSV_Export(const QString& path, int mode, ExportVariant variant, const Csv_Write& w) {
    std::vector<ExportGroup> groups = Export_Groups(path, mode, variant);
    long leftOut = 0;
    QString leftOutOf;
    if (w.needsPosition) {
        leftOut = Leave_Out_Without_Position(groups, &leftOutOf);
        if (groups.empty() && leftOut > 0) return Refuse_Without_Positions(path, leftOut);
    }
    const bool written =
        Write_Export_Files(path, groups, [&](const QString& file, const std::vector<long>& items) {
            Attempt a = writeFile(file, items, w, false);
            if (a == Attempt::Needs_UTF8) a = writeFile(file, items, w, true);
            return a == Attempt::Written;
        });
    if (!written) return false;
    report_left_out_without_position(leftOutOf, leftOut);
    return true;
}

} // namespace qvn
