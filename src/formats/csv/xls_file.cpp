#include "formats/csv/xls_file.h"

#include "document/poi_store.h"
#include "formats/binary/byte_buffer.h"
#include "formats/csv/compound_file.h"
#include "formats/csv/csv_tokens.h"
#include "formats/csv/workbook_output.h"
#include "platform/checked_stream.h"
#include "platform/work_folder.h"
#include "services/hash_tables.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <vector>

namespace qvn {

namespace {

// Record types.
enum : std::uint16_t {
    R_FORMULA = 0x0006,
    R_EOF = 0x000A,
    R_CALCCOUNT = 0x000C,
    R_CALCMODE = 0x000D,
    R_PRECISION = 0x000E,
    R_REFMODE = 0x000F,
    R_DELTA = 0x0010,
    R_ITERATION = 0x0011,
    R_PROTECT = 0x0012,
    R_PASSWORD = 0x0013,
    R_WINDOWPROTECT = 0x0019,
    R_DATEMODE = 0x0022,
    R_FILEPASS = 0x002F,
    R_FONT = 0x0031,
    R_CONTINUE = 0x003C,
    R_WINDOW1 = 0x003D,
    R_BACKUP = 0x0040,
    R_CODEPAGE = 0x0042,
    R_WRITEACCESS = 0x005C,
    R_BOUNDSHEET = 0x0085,
    R_HIDEOBJ = 0x008D,
    R_COUNTRY = 0x008C,
    R_MULRK = 0x00BD,
    R_MMS = 0x00C1,
    R_RSTRING = 0x00D6,
    R_BOOKBOOL = 0x00DA,
    R_XF = 0x00E0,
    R_INTERFACEHDR = 0x00E1,
    R_INTERFACEEND = 0x00E2,
    R_SST = 0x00FC,
    R_LABELSST = 0x00FD,
    R_EXTSST = 0x00FF,
    R_USESELFS = 0x0160,
    R_DSF = 0x0161,
    R_REFRESHALL = 0x01B7,
    R_DIMENSIONS = 0x0200,
    R_NUMBER = 0x0203,
    R_LABEL = 0x0204,
    R_BOOLERR = 0x0205,
    R_STRING = 0x0207,
    R_WINDOW2 = 0x023E,
    R_RK = 0x027E,
    R_STYLE = 0x0293,
    R_FORMAT = 0x041E,
    R_BOF = 0x0809,
};

constexpr int kMaxRecordData = 8224;
constexpr long kGridColumns = 256;

double rkValue(std::uint32_t rk) {
    const double v = (rk & 2) ? double(std::int32_t(rk) >> 2)
                              : std::bit_cast<double>(std::uint64_t(rk & 0xFFFFFFFCu) << 32);
    return (rk & 1) ? v / 100 : v;
}

// One record of the stream: its data alone, so that no read of it can reach
// into the next record.
struct Record {
    std::uint16_t type = 0;
    Byte_Reader data;
    qint64 size() const { return data.size(); }
};

class Records {
public:
    explicit Records(QByteArrayView stream) : in_(stream) {}
    void seek(qint64 at) { pos_ = at; }
    qint64 pos() const { return pos_; }
    // The next record; false at the end of the stream or where a record
    // would reach beyond it (broken() then), or where its head is zero bytes
    // (zeroed() then).
    bool next(Record& r) {
        std::uint16_t type = 0, size = 0;
        if (!in_.u16(pos_, type) || !in_.u16(pos_ + 2, size)) {
            broken_ = pos_ < in_.size();
            return false;
        }
        if (type == 0 && size == 0) {
            // No record of a workbook has type 0: zeros stand where records
            // were (a crash, or a bad copy), and what follows them may start
            // inside a record. Nothing past them is taken for cells.
            broken_ = zeroed_ = true;
            return false;
        }
        if (!in_.sub(pos_ + 4, size, r.data)) {
            broken_ = true;
            return false;
        }
        r.type = type;
        pos_ += 4 + size;
        return true;
    }
    bool peek(Record& r) {
        const qint64 keep = pos_;
        const bool got = next(r);
        pos_ = keep;
        return got;
    }
    bool broken() const { return broken_; }
    bool zeroed() const { return zeroed_; }

private:
    Byte_Reader in_;
    qint64 pos_ = 0;
    bool broken_ = false;
    bool zeroed_ = false;
};

QString zeroedWhy() {
    return QStringLiteral("a stretch of it is zero bytes where records were, as a crash or a bad "
                          "copy leaves it");
}

// Reads across a record and the CONTINUE records after it: a string's
// characters may go on in the next record, which then starts with a new
// options byte (compressed or not) for the rest of them.
class Continued {
public:
    Continued(Records& recs, const Record& first) : recs_(recs) { parts_.push_back(first); }
    bool atEnd() {
        while (off_ >= part().size()) {
            if (!advance()) return true;
        }
        return false;
    }
    bool byte(std::uint8_t& b) {
        if (atEnd() || !part().u8(off_, b)) return false;
        ++off_;
        return true;
    }
    // A field whose bytes may go on in the next record.
    bool u16v(std::uint16_t& v) {
        char b[2];
        return take(b, 2) && Byte_Reader(QByteArrayView(b, 2)).u16(0, v);
    }
    bool u32v(std::uint32_t& v) {
        char b[4];
        return take(b, 4) && Byte_Reader(QByteArrayView(b, 4)).u32(0, v);
    }
    bool skip(std::uint32_t n) {
        while (n > 0) {
            if (atEnd()) return false;
            const auto step = std::min<std::uint32_t>(n, std::uint32_t(part().size() - off_));
            off_ += step;
            n -= step;
        }
        return true;
    }
    // An XLUnicodeRichExtendedString (count, options, characters, runs, extra).
    bool string(QString& out, bool countIs8Bit = false) {
        std::uint16_t cch = 0;
        if (countIs8Bit) {
            std::uint8_t c;
            if (!byte(c)) return false;
            cch = c;
        } else if (!u16v(cch)) {
            return false;
        }
        std::uint8_t flags;
        if (!byte(flags)) return false;
        std::uint16_t runs = 0;
        std::uint32_t ext = 0;
        if ((flags & 0x08) && !u16v(runs)) return false;
        if ((flags & 0x04) && !u32v(ext)) return false;
        bool high = flags & 0x01;
        out.clear();
        out.reserve(cch);
        while (out.size() < cch) {
            if (off_ >= part().size()) {
                // The characters go on in the next record, after a new options byte.
                if (!advance()) return false;
                std::uint8_t options;
                if (!part().u8(off_, options)) continue;
                ++off_;
                high = options & 0x01;
                continue;
            }
            const Byte_Reader& r = part();
            const qint64 want = cch - out.size();
            if (high) {
                // A character cut in two by the record's end is a damaged string.
                const qint64 n = std::min(want, (r.size() - off_) / 2);
                if (n == 0) return false;
                for (qint64 k = 0; k < n; ++k, off_ += 2) {
                    std::uint16_t c = 0;
                    r.u16(off_, c);
                    out += QChar(c);
                }
            } else {
                QByteArrayView chars;
                r.bytes(off_, std::min(want, r.size() - off_), chars);
                out += QLatin1String(chars.data(), chars.size());
                off_ += chars.size();
            }
        }
        return skip(std::uint32_t(runs) * 4) && skip(ext);
    }

private:
    const Byte_Reader& part() const { return parts_[k_].data; }
    bool take(char* out, int n) {
        for (int k = 0; k < n; ++k) {
            std::uint8_t b;
            if (!byte(b)) return false;
            out[k] = char(b);
        }
        return true;
    }
    bool advance() {
        if (k_ + 1 < parts_.size()) {
            ++k_;
            off_ = 0;
            return true;
        }
        Record next;
        if (!recs_.peek(next) || next.type != R_CONTINUE) return false;
        recs_.next(next);
        parts_.push_back(next);
        ++k_;
        off_ = 0;
        return true;
    }

public:
    // True when the records read so far hold kCsvZeroRun zero bytes in a
    // row: no string holds so many NULs, while zeros that a crash or a bad
    // copy left inside a record read as empty strings and then as strings
    // cut from the middle of others.
    bool holdsZeroRun() const {
        for (const Record& p : parts_) {
            int run = 0;
            std::uint8_t b = 0;
            for (qint64 i = 0; i < p.size() && run < kCsvZeroRun; ++i)
                run = p.data.u8(i, b) && b == 0 ? run + 1 : 0;
            if (run >= kCsvZeroRun) return true;
        }
        return false;
    }

private:
    Records& recs_;
    std::vector<Record> parts_;
    std::size_t k_ = 0;
    qint64 off_ = 0;
};

// A string of one record that does not go on (LABEL, FORMAT, BOUNDSHEET names).
QString plainString(const Record& r, qint64 offset, bool countIs8Bit) {
    Record part = r;
    if (!r.data.sub(offset, r.size() - offset, part.data)) return {};
    Records none{QByteArrayView()};
    Continued c(none, part);
    QString s;
    c.string(s, countIs8Bit);
    return s;
}

} // namespace

struct Xls_Workbook::State {
    QByteArray stream;
    bool epoch1904 = false;
    Shared_Strings sst;
    std::vector<std::uint16_t> xfFormat; // number format of each XF
    Hash_Map<int, QString> formats;      // custom number formats by id
    std::vector<bool> xfIsDate;          // of each XF, once the globals are read
    struct Sheet {
        QString name;
        std::uint32_t offset = 0;
        qint64 end = 0; // where the next sheet starts, or the stream ends
    };
    std::vector<Sheet> sheets;

    // The sheet being read.
    std::unique_ptr<Records> recs;
    bool zeroed = false;  // a sheet's records gave way to zero bytes
    long pendingRow = -1; // a formula row waiting for its STRING record
    long pendingColumn = -1;

    // Which XFs show dates. Each number format is looked at once, however
    // many XFs and cells name it.
    void settleDates() {
        Hash_Map<int, bool> isDate;
        for (const auto& [id, format] : formats) isDate.emplace(id, Is_Date_Format(-1, format));
        xfIsDate.clear();
        for (const std::uint16_t id : xfFormat) {
            const auto custom = isDate.find(id);
            xfIsDate.push_back(custom != isDate.end() ? custom->second : Is_Date_Format(id, {}));
        }
    }
    QString number(double v, std::uint16_t xf) const {
        const bool date = xf < xfIsDate.size() && xfIsDate[xf];
        return date ? Cell_Date_Text(v, epoch1904) : Cell_Number_Text(v);
    }
};

Xls_Workbook::Xls_Workbook() : s_(std::make_unique<State>()) {}
Xls_Workbook::~Xls_Workbook() = default;

QStringList Xls_Workbook::sheetNames() const {
    QStringList out;
    for (const auto& sh : s_->sheets) out << sh.name;
    return out;
}

bool Xls_Workbook::open(std::shared_ptr<const platform::Input_File> input) {
    Compound_File_Reader cf;
    if (!input || !cf.open(*input)) {
        why_ = cf.why();
        return false;
    }
    if (cf.has(QStringLiteral("EncryptedPackage")) || cf.has(QStringLiteral("EncryptionInfo"))) {
        why_ = QStringLiteral("It is protected by a password.");
        return false;
    }
    if (!cf.has(QStringLiteral("Workbook"))) {
        why_ = cf.has(QStringLiteral("Book"))
                   ? QStringLiteral("It is an XLS workbook older than Excel 97 (BIFF5 or before).")
                   : QStringLiteral("It holds no workbook.");
        return false;
    }
    QByteArray stream;
    if (!cf.read(QStringLiteral("Workbook"), stream, kMaxStream)) {
        why_ = cf.why();
        return false;
    }
    return openStream(stream);
}

bool Xls_Workbook::openStream(const QByteArray& stream) {
    State& s = *s_;
    s.stream = stream;
    auto failWith = [this](const QString& why) {
        why_ = why;
        return false;
    };
    Records recs(s.stream);
    Record r;
    if (!recs.next(r) || (r.type & 0xFF) != 0x09)
        return failWith(QStringLiteral("It is no XLS workbook."));
    std::uint16_t version = 0;
    if (r.type != R_BOF || r.size() < 4 || !r.data.u16(0, version) || version != 0x0600)
        return failWith(
            QStringLiteral("It is an XLS workbook older than Excel 97 (BIFF5 or before)."));
    while (recs.next(r)) {
        switch (r.type) {
        case R_FILEPASS:
            return failWith(QStringLiteral("It is protected by a password."));
        case R_DATEMODE: {
            std::uint16_t mode = 0;
            if (r.data.u16(0, mode)) s.epoch1904 = mode == 1;
            break;
        }
        case R_FORMAT: {
            std::uint16_t id = 0;
            if (r.data.u16(0, id)) s.formats.insert_or_assign(id, plainString(r, 2, false));
            break;
        }
        case R_WRITEACCESS:
            // A workbook we wrote names us as its last writer.
            fromColumnA_ = plainString(r, 0, false).trimmed() == Workbook_Writer_Name();
            break;
        case R_XF: {
            std::uint16_t format = 0;
            if (r.data.u16(2, format)) s.xfFormat.push_back(format);
            break;
        }
        case R_BOUNDSHEET: {
            // Worksheets only: macro sheets, charts and modules hold no rows.
            std::uint32_t offset = 0;
            std::uint8_t kind = 0;
            if (r.size() >= 8 && r.data.u8(5, kind) && kind == 0 && r.data.u32(0, offset))
                s.sheets.push_back({plainString(r, 6, true), offset});
            break;
        }
        case R_SST: {
            std::uint32_t unique = 0;
            Record body = r;
            if (!r.data.u32(4, unique) || !r.data.sub(8, r.size() - 8, body.data))
                return failWith(QStringLiteral("Its shared strings are damaged."));
            Continued c(recs, body);
            // No more strings than bytes: a count beyond that is not believed.
            const std::uint32_t most =
                std::uint32_t(std::min<qsizetype>(unique, s.stream.size() / 3));
            QString str;
            std::uint32_t k = 0;
            for (; k < most && !c.atEnd(); ++k) {
                if (!c.string(str))
                    return failWith(recs.zeroed() || c.holdsZeroRun()
                                        ? QStringLiteral("Its shared strings are damaged: ") +
                                              zeroedWhy() + QLatin1Char('.')
                                        : QStringLiteral("Its shared strings are damaged."));
                if (!s.sst.append(str))
                    return failWith(QStringLiteral("Its shared strings exceed what is read."));
            }
            if (c.holdsZeroRun())
                return failWith(QStringLiteral("Its shared strings are damaged: ") + zeroedWhy() +
                                QLatin1Char('.'));
            // The strings come out to the count the workbook gives and fill
            // their records to the last byte. Zeros over a string's head (a
            // crash, or a bad copy) read as empty strings and then as strings
            // cut from the middle of others: every cell after them would name
            // the wrong string, or none.
            if (k < unique)
                return failWith(QStringLiteral("Its shared strings are damaged: the workbook "
                                               "gives %1 strings, their records hold %2.")
                                    .arg(unique)
                                    .arg(k));
            if (!c.atEnd())
                return failWith(QStringLiteral("Its shared strings are damaged: their records "
                                               "hold more than the %1 strings the workbook gives.")
                                    .arg(unique));
            break;
        }
        case R_EOF:
            goto globalsDone;
        default:
            break;
        }
    }
    if (recs.zeroed())
        return failWith(QStringLiteral("Its records are damaged: ") + zeroedWhy() +
                        QLatin1Char('.'));
    if (recs.broken()) return failWith(QStringLiteral("Its records are damaged."));
globalsDone:
    s.settleDates();
    heldText_ = s.sst.bytes();
    // Sheets whose start is no worksheet's BOF are left out. A sheet named
    // more than once is read once, under its first name.
    std::vector<State::Sheet> ok;
    Hash_Set<std::uint32_t> seen;
    for (const auto& sh : s.sheets) {
        if (!seen.insert(sh.offset).second) continue;
        Records at(s.stream);
        at.seek(sh.offset);
        Record bof;
        std::uint16_t kind = 0;
        if (at.next(bof) && bof.type == R_BOF && bof.data.u16(2, kind) && kind == 0x0010)
            ok.push_back(sh);
    }
    s.sheets = ok;
    if (s.sheets.empty()) return failWith(QStringLiteral("It holds no worksheet."));
    // A sheet's records end where the next sheet's begin, so that sheets
    // whose starts lie inside one another cannot make the read go over the
    // same records again and again.
    std::vector<std::uint32_t> starts;
    for (const auto& sh : s.sheets) starts.push_back(sh.offset);
    std::sort(starts.begin(), starts.end());
    for (auto& sh : s.sheets) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), sh.offset);
        sh.end = next == starts.end() ? s.stream.size() : qint64(*next);
    }
    return true;
}

QString Xls_Workbook::stoppedWhy() const {
    return s_->zeroed ? zeroedWhy() : Sheet_Row_Source::stoppedWhy();
}

int Xls_Workbook::sheetCount() const {
    return int(s_->sheets.size());
}

bool Xls_Workbook::openSheet(int k) {
    State& s = *s_;
    if (k < 0 || k >= int(s.sheets.size())) {
        s.recs.reset();
        endedEarly_ = true;
        return false;
    }
    const State::Sheet& sh = s.sheets[std::size_t(k)];
    s.recs = std::make_unique<Records>(QByteArrayView(s.stream).first(sh.end));
    s.recs->seek(sh.offset);
    Record bof;
    s.recs->next(bof);
    s.pendingRow = -1;
    s.pendingColumn = -1;
    return true;
}

bool Xls_Workbook::sheetRow(long& rowNumber, Sheet_Row& row) {
    State& s = *s_;
    if (!s.recs) return false;
    Records& recs = *s.recs;
    long current = -1;
    int nested = 0; // charts inside the sheet have their own BOF .. EOF
    Record r;
    // A cell of another row ends the row gathered so far; it is read again next time.
    auto cellRow = [&](std::uint16_t rw) {
        if (current >= 0 && rw != current) return false;
        current = rw;
        return true;
    };
    for (;;) {
        const qint64 at = recs.pos();
        if (!recs.next(r)) {
            // The stream ended inside the sheet, or the next sheet began.
            if (recs.zeroed()) s.zeroed = true;
            s.recs.reset();
            endedEarly_ = true;
            if (current >= 0) {
                rowNumber = current + 1;
                return true;
            }
            return false;
        }
        if (r.type == R_BOF) {
            ++nested;
            continue;
        }
        if (r.type == R_EOF) {
            if (nested > 0) {
                --nested;
                continue;
            }
            s.recs.reset();
            if (current >= 0) {
                rowNumber = current + 1;
                return true;
            }
            return false; // the end of the sheet
        }
        if (nested > 0) continue;
        const bool cell = r.type == R_LABELSST || r.type == R_LABEL || r.type == R_RSTRING ||
                          r.type == R_RK || r.type == R_MULRK || r.type == R_NUMBER ||
                          r.type == R_BOOLERR || r.type == R_FORMULA;
        const Byte_Reader& d = r.data;
        if (cell) {
            std::uint16_t rw = 0;
            if (d.size() < 6 || !d.u16(0, rw)) continue;
            if (!cellRow(rw)) {
                recs.seek(at);
                rowNumber = current + 1;
                return true;
            }
        }
        // Fields a record is too short for stay 0.
        std::uint16_t column = 0, xf = 0;
        d.u16(2, column);
        d.u16(4, xf);
        const long col = std::min<long>(column, kGridColumns - 1);
        switch (r.type) {
        case R_LABELSST: {
            std::uint32_t i = 0;
            if (!d.u32(6, i)) break;
            // A shared string is copied out only for a cell the row keeps:
            // thousands of cells may name one long one.
            if (!row.keeps(col)) {
                if (i < s.sst.size() && s.sst.length(i) > 0) row.used(col);
            } else {
                row.set(col, i < s.sst.size() ? s.sst.at(i) : QString());
            }
            break;
        }
        case R_LABEL:
        case R_RSTRING:
            row.set(col, plainString(r, 6, false));
            break;
        case R_RK: {
            std::uint32_t rk = 0;
            if (d.u32(6, rk)) row.set(col, s.number(rkValue(rk), xf));
            break;
        }
        case R_MULRK: {
            // Cells of six bytes (XF, RK) from offset 4, and the last column at the end.
            const qint64 n = (d.size() - 6) / 6;
            for (qint64 k = 0; k < n; ++k) {
                std::uint16_t cellXf = 0;
                std::uint32_t rk = 0;
                if (!d.u16(4 + 6 * k, cellXf) || !d.u32(6 + 6 * k, rk)) break;
                row.set(std::min<long>(col + long(k), kGridColumns - 1),
                        s.number(rkValue(rk), cellXf));
            }
            break;
        }
        case R_NUMBER: {
            double v = 0;
            if (d.f64(6, v)) row.set(col, s.number(v, xf));
            break;
        }
        case R_BOOLERR: {
            std::uint8_t value = 0, isError = 1;
            if (d.u8(6, value) && d.u8(7, isError) && isError == 0)
                row.set(col, Cell_Bool_Text(value != 0));
            break;
        }
        case R_FORMULA: {
            // The cached result: a number, or a kind (0 text, 1 Boolean)
            // marked by 0xFFFF in its last two bytes.
            std::uint16_t marker = 0;
            std::uint8_t kind = 0, flag = 0;
            double v = 0;
            if (d.size() < 14 || !d.u16(12, marker)) break;
            if (marker != 0xFFFF) {
                if (d.f64(6, v)) row.set(col, s.number(v, xf));
            } else if (d.u8(6, kind) && kind == 0) {
                // A text result: the STRING record that follows holds it.
                s.pendingRow = current;
                s.pendingColumn = col;
            } else if (kind == 1 && d.u8(8, flag)) {
                row.set(col, Cell_Bool_Text(flag != 0));
            }
            break;
        }
        case R_STRING:
            if (s.pendingRow == current && s.pendingColumn >= 0) {
                Continued c(recs, r);
                QString text;
                c.string(text);
                row.set(s.pendingColumn, text);
            }
            s.pendingRow = -1;
            s.pendingColumn = -1;
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// The workbook stream as records, counted (first pass) or written.
class Biff_Out {
public:
    explicit Biff_Out(Compound_File_Writer* out = nullptr) : out_(out) {}
    qint64 pos() const { return pos_; }
    bool ok() const { return ok_; }
    void record(std::uint16_t type, QByteArrayView data) {
        pos_ += 4 + data.size();
        if (!out_) return;
        Byte_Fields().u16(type).u16(std::uint16_t(data.size())).append_to(buf_);
        buf_.append(data);
        if (buf_.size() >= (1 << 20)) flush();
    }
    bool flush() {
        if (out_ && !buf_.isEmpty()) ok_ = ok_ && out_->write(buf_.constData(), buf_.size());
        buf_.clear();
        return ok_;
    }

private:
    Compound_File_Writer* out_;
    QByteArray buf_;
    qint64 pos_ = 0;
    bool ok_ = true;
};

// Characters of a string: one byte each when all fit, else UTF-16.
bool compressed(QStringView s) {
    for (const QChar c : s)
        if (c.unicode() > 0xFF) return false;
    return true;
}
void appendChars(Byte_Writer& w, QStringView s, bool narrow) {
    for (const QChar c : s)
        narrow ? w.append_u8(std::uint8_t(c.unicode())) : w.append_u16(c.unicode());
}
// XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count).
void appendString(Byte_Writer& w, const QString& s, bool shortCount) {
    const bool narrow = compressed(s);
    shortCount ? w.append_u8(std::uint8_t(s.size())) : w.append_u16(std::uint16_t(s.size()));
    w.append_u8(narrow ? 0 : 1);
    appendChars(w, s, narrow);
}

// The shared string table: unique cell texts in first-use order.
struct Sst {
    Hash_Map<QString, std::uint32_t> index;
    std::vector<QString> strings;
    std::uint32_t total = 0;
    std::uint32_t add(const QString& s) {
        ++total;
        const auto it = index.find(s);
        if (it != index.end()) return it->second;
        const auto k = std::uint32_t(strings.size());
        index.emplace(s, k);
        strings.push_back(s);
        return k;
    }
    // The number of a text added before (0 for one never added).
    std::uint32_t numberOf(const QString& s) const {
        const auto it = index.find(s);
        return it == index.end() ? 0 : it->second;
    }
};

// The SST record with its CONTINUE records, starting at stream position at,
// and the EXTSST record that indexes it.
void sstRecords(const Sst& sst, qint64 at, std::vector<std::pair<std::uint16_t, QByteArray>>& out) {
    const std::uint32_t bucket =
        std::max<std::uint32_t>(8, std::uint32_t((sst.strings.size() + 127) / 128));
    Byte_Writer ext;
    ext.append_u16(std::uint16_t(bucket));
    Byte_Writer cur;
    cur.append_u32(sst.total);
    cur.append_u32(std::uint32_t(sst.strings.size()));
    std::uint16_t type = R_SST;
    qint64 recordAt = at; // where the current record's header starts
    auto close = [&] {
        recordAt += 4 + cur.size();
        out.emplace_back(type, cur.take());
        type = R_CONTINUE;
    };
    for (std::size_t k = 0; k < sst.strings.size(); ++k) {
        const QString& s = sst.strings[k];
        const bool narrow = compressed(s);
        const int unit = narrow ? 1 : 2;
        // The count and options never part from the first character.
        if (cur.size() + 3 + unit > kMaxRecordData) close();
        if (k % bucket == 0) {
            ext.append_u32(std::uint32_t(recordAt + 4 + cur.size()));
            ext.append_u16(std::uint16_t(4 + cur.size()));
            ext.append_u16(0);
        }
        cur.append_u16(std::uint16_t(s.size()));
        cur.append_u8(narrow ? 0 : 1);
        qsizetype done = 0;
        while (done < s.size()) {
            const qsizetype room = (kMaxRecordData - cur.size()) / unit;
            if (room <= 0) {
                close();
                cur.append_u8(narrow ? 0 : 1); // the characters go on after a new options byte
                continue;
            }
            const qsizetype take = std::min(room, s.size() - done);
            appendChars(cur, QStringView(s).mid(done, take), narrow);
            done += take;
        }
    }
    close();
    out.emplace_back(R_EXTSST, ext.take());
}

QByteArray font() {
    Byte_Writer f;
    f.append_bytes(Byte_Fields().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u32(0).view());
    appendString(f, QStringLiteral("Arial"), true);
    return f.take();
}

Byte_Fields xf(bool style) {
    Byte_Fields x;
    x.u16(0).u16(0).u16(style ? 0xFFF5 : 0x0001).u8(0x20).u8(0).u8(0).u8(style ? 0xF4 : 0);
    x.u32(0).u32(0).u16(0x20C0);
    return x;
}

// The globals up to the sheet list, and after it.
std::vector<std::pair<std::uint16_t, QByteArray>> globalsHead() {
    std::vector<std::pair<std::uint16_t, QByteArray>> g;
    auto add = [&](std::uint16_t t, const Byte_Fields& d) {
        g.emplace_back(t, d.view().toByteArray());
    };
    add(R_BOF, Byte_Fields().u16(0x0600).u16(0x0005).u16(0x0DBB).u16(0x07CC).u32(0x41).u32(0x06));
    add(R_INTERFACEHDR, Byte_Fields().u16(0x04B0));
    add(R_MMS, Byte_Fields().u16(0));
    add(R_INTERFACEEND, Byte_Fields());
    Byte_Writer who;
    appendString(who, Workbook_Writer_Name(), false);
    while (who.size() < 112) who.append_u8(' ');
    g.emplace_back(R_WRITEACCESS, who.take());
    add(R_CODEPAGE, Byte_Fields().u16(0x04B0));
    add(R_DSF, Byte_Fields().u16(0));
    add(R_WINDOWPROTECT, Byte_Fields().u16(0));
    add(R_PROTECT, Byte_Fields().u16(0));
    add(R_PASSWORD, Byte_Fields().u16(0));
    add(R_WINDOW1, Byte_Fields()
                       .u16(0x0168)
                       .u16(0x001E)
                       .u16(0x3A5C)
                       .u16(0x23BE)
                       .u16(0x0038)
                       .u16(0)
                       .u16(0)
                       .u16(1)
                       .u16(0x0258));
    add(R_BACKUP, Byte_Fields().u16(0));
    add(R_HIDEOBJ, Byte_Fields().u16(0));
    add(R_DATEMODE, Byte_Fields().u16(0));
    add(R_PRECISION, Byte_Fields().u16(1));
    add(R_REFRESHALL, Byte_Fields().u16(0));
    add(R_BOOKBOOL, Byte_Fields().u16(0));
    for (int k = 0; k < 4; ++k) g.emplace_back(R_FONT, font());
    for (int k = 0; k < 15; ++k) add(R_XF, xf(true));
    add(R_XF, xf(false)); // 15: the cells' format
    add(R_STYLE, Byte_Fields().u16(0x8000).u8(0).u8(0xFF));
    add(R_USESELFS, Byte_Fields().u16(1));
    return g;
}

// One worksheet's records. Counting and writing run the same code, so the
// sizes the first pass finds are the sizes written.
void sheetRecords(Biff_Out& out, const Workbook_Plan& plan, const Workbook_Sheet& sheet, bool first,
                  Sst& sst, bool collect) {
    out.record(
        R_BOF,
        Byte_Fields().u16(0x0600).u16(0x0010).u16(0x0DBB).u16(0x07CC).u32(0x41).u32(0x06).view());
    out.record(R_CALCMODE, Byte_Fields().u16(1).view());
    out.record(R_CALCCOUNT, Byte_Fields().u16(100).view());
    out.record(R_REFMODE, Byte_Fields().u16(1).view());
    out.record(R_ITERATION, Byte_Fields().u16(0).view());
    out.record(R_DELTA, Byte_Fields().f64(0.001).view());
    const long rows = plan.rows(sheet);
    out.record(R_DIMENSIONS, Byte_Fields()
                                 .u32(0)
                                 .u32(std::uint32_t(rows))
                                 .u16(0)
                                 .u16(std::uint16_t(plan.columns))
                                 .u16(0)
                                 .view());
    long r = 0;
    auto cell = [&](int c, const QString& text, bool header) {
        if (text.isEmpty()) return;
        double v = 0;
        Byte_Fields f;
        f.u16(std::uint16_t(r)).u16(std::uint16_t(c)).u16(15);
        if (header ? Is_Canonical_Number(text, v) : plan.numberCell(c, text, v)) {
            out.record(R_NUMBER, f.f64(v).view());
            return;
        }
        const std::uint32_t k = collect ? sst.add(text) : sst.numberOf(text);
        out.record(R_LABELSST, f.u32(k).view());
    };
    if (plan.header) {
        for (int c = 0; c < plan.columns; ++c) cell(c, plan.headerCell(c), true);
        ++r;
    }
    for (const long i : sheet.items) {
        if (!collect && Workbook_Row_Hook) Workbook_Row_Hook();
        const POI_Record& p = POI_Array.get(i);
        for (int c = 0; c < plan.columns; ++c) cell(c, plan.cell(c, p), false);
        ++r;
    }
    out.record(R_WINDOW2, Byte_Fields()
                              .u16(first ? 0x06B6 : 0x00B6)
                              .u16(0)
                              .u16(0)
                              .u32(64)
                              .u16(0)
                              .u16(0)
                              .u32(0)
                              .view());
    out.record(R_EOF, {});
}

} // namespace

bool Write_XLS(const QString& path, const Workbook_Plan& plan, QString& why) {
    // First pass: the shared strings and the size of every sheet.
    Sst sst;
    std::vector<qint64> sheetSizes;
    for (std::size_t k = 0; k < plan.sheets.size(); ++k) {
        Biff_Out count;
        sheetRecords(count, plan, plan.sheets[k], k == 0, sst, true);
        sheetSizes.push_back(count.pos());
    }
    // The globals, and where each sheet will start.
    const auto head = globalsHead();
    qint64 globals = 0;
    for (const auto& [t, d] : head) globals += 4 + d.size();
    std::vector<QByteArray> sheetRecs;
    for (const Workbook_Sheet& sh : plan.sheets) {
        Byte_Writer b;
        b.append_bytes(Byte_Fields().u32(0).u8(0).u8(0).view()); // offset filled in below
        appendString(b, sh.name, true);
        sheetRecs.push_back(b.take());
    }
    for (const QByteArray& b : sheetRecs) globals += 4 + b.size();
    globals += 4 + 4; // COUNTRY
    const qint64 sstAt = globals;
    std::vector<std::pair<std::uint16_t, QByteArray>> sstRecs;
    sstRecords(sst, sstAt, sstRecs);
    for (const auto& [t, d] : sstRecs) globals += 4 + d.size();
    globals += 4; // EOF
    qint64 total = globals;
    for (std::size_t k = 0; k < sheetRecs.size(); ++k) {
        Patch_Bytes(sheetRecs[k], 0, Byte_Fields().u32(std::uint32_t(total)).view());
        total += sheetSizes[k];
    }

    const QString temp = Workbook_Temp_Path();
    if (temp.isEmpty()) return false;
    // A failed allocation throws past the checks below: the half-written file goes too.
    const auto removeTemp = qScopeGuard([&] { platform::removeTempFile(temp); });
    Compound_File_Writer cf(temp, QStringLiteral("Workbook"));
    Biff_Out out(&cf);
    for (const auto& [t, d] : head) out.record(t, d);
    for (const QByteArray& b : sheetRecs) out.record(R_BOUNDSHEET, b);
    out.record(R_COUNTRY, Byte_Fields().u16(1).u16(1).view());
    for (const auto& [t, d] : sstRecs) out.record(t, d);
    out.record(R_EOF, {});
    for (std::size_t k = 0; k < plan.sheets.size(); ++k)
        sheetRecords(out, plan, plan.sheets[k], k == 0, sst, false);
    // The sheets must start where the sheet list says they do.
    const bool ok = out.flush() && out.pos() == total && cf.finish();
    // A write the library let pass still leaves the file short.
    const int failedWrite = platform::streamFailure();
    if (!ok || failedWrite != 0) {
        why = cf.why();
        // A library that could not be loaded says so itself.
        if (failedWrite != 0 || why.isEmpty()) Note_Work_Folder_Failure(failedWrite);
        return false;
    }
    // The finished file must open as a compound file holding the whole stream.
    if (!Xls_Stream_Whole(temp, total)) {
        // Every write said it was done, yet the file lost some: this says where.
        Note_Work_Folder_Failure(0);
        return false;
    }
    return Workbook_Commit(temp, path);
}

bool Xls_Stream_Whole(const QString& path, qint64 length) {
    Compound_File_Reader check;
    return check.open(*platform::Input_File::open(path)) &&
           check.readThrough(QStringLiteral("Workbook")) == length;
}

} // namespace qvn
