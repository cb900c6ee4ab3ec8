#include "formats/csv/xls_file.h"

#include "document/poi_store.h"
#include "formats/csv/compound_file.h"
#include "formats/csv/workbook_output.h"

#include <QFile>
#include <QHash>

#include <cmath>
#include <cstring>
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

std::uint16_t u16(const char* p) {
    return std::uint16_t(uchar(p[0]) | uchar(p[1]) << 8);
}
std::uint32_t u32(const char* p) {
    return std::uint32_t(u16(p)) | std::uint32_t(u16(p + 2)) << 16;
}
double f64(const char* p) {
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

double rkValue(std::uint32_t rk) {
    double v;
    if (rk & 2) {
        v = double(std::int32_t(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100 : v;
}

// One record of the stream.
struct Record {
    std::uint16_t type = 0;
    const char* data = nullptr;
    int size = 0;
    qsizetype at = 0; // the record's position in the stream
};

class Records {
public:
    explicit Records(const QByteArray& s) : s_(s) {}
    void seek(qsizetype at) { pos_ = at; }
    qsizetype pos() const { return pos_; }
    // The next record; false at the end of the stream or where a record
    // would reach beyond it (broken() then).
    bool next(Record& r) {
        if (pos_ + 4 > s_.size()) {
            broken_ = pos_ < s_.size();
            return false;
        }
        const char* p = s_.constData() + pos_;
        r.type = u16(p);
        r.size = u16(p + 2);
        if (pos_ + 4 + r.size > s_.size()) {
            broken_ = true;
            return false;
        }
        r.data = p + 4;
        r.at = pos_;
        pos_ += 4 + r.size;
        return true;
    }
    bool peek(Record& r) {
        const qsizetype keep = pos_;
        const bool got = next(r);
        pos_ = keep;
        return got;
    }
    bool broken() const { return broken_; }

private:
    const QByteArray& s_;
    qsizetype pos_ = 0;
    bool broken_ = false;
};

// Reads across a record and the CONTINUE records after it: a string's
// characters may go on in the next record, which then starts with a new
// options byte (compressed or not) for the rest of them.
class Continued {
public:
    Continued(Records& recs, const Record& first) : recs_(recs) { parts_.push_back(first); }
    bool atEnd() {
        while (off_ >= parts_[k_].size) {
            if (!advance()) return true;
        }
        return false;
    }
    bool byte(uchar& b) {
        if (atEnd()) return false;
        b = uchar(parts_[k_].data[off_++]);
        return true;
    }
    bool u16v(std::uint16_t& v) {
        uchar a, b;
        if (!byte(a) || !byte(b)) return false;
        v = std::uint16_t(a | b << 8);
        return true;
    }
    bool u32v(std::uint32_t& v) {
        std::uint16_t a, b;
        if (!u16v(a) || !u16v(b)) return false;
        v = std::uint32_t(a) | std::uint32_t(b) << 16;
        return true;
    }
    bool skip(std::uint32_t n) {
        while (n > 0) {
            if (atEnd()) return false;
            const int take = int(std::min<std::uint32_t>(n, std::uint32_t(parts_[k_].size - off_)));
            off_ += take;
            n -= std::uint32_t(take);
        }
        return true;
    }
    // An XLUnicodeRichExtendedString (count, options, characters, runs, extra).
    bool string(QString& out, bool countIs8Bit = false) {
        std::uint16_t cch = 0;
        if (countIs8Bit) {
            uchar c;
            if (!byte(c)) return false;
            cch = c;
        } else if (!u16v(cch)) {
            return false;
        }
        uchar flags;
        if (!byte(flags)) return false;
        std::uint16_t runs = 0;
        std::uint32_t ext = 0;
        if ((flags & 0x08) && !u16v(runs)) return false;
        if ((flags & 0x04) && !u32v(ext)) return false;
        bool high = flags & 0x01;
        out.clear();
        out.reserve(cch);
        while (out.size() < cch) {
            if (off_ >= parts_[k_].size) {
                // The characters go on in the next record, after a new options byte.
                if (!advance()) return false;
                if (parts_[k_].size == 0) continue;
                high = parts_[k_].data[off_++] & 0x01;
                continue;
            }
            const Record& r = parts_[k_];
            if (high) {
                if (off_ + 2 > r.size) return false;
                out += QChar(u16(r.data + off_));
                off_ += 2;
            } else {
                out += QChar(uchar(r.data[off_]));
                off_ += 1;
            }
        }
        return skip(std::uint32_t(runs) * 4) && skip(ext);
    }

private:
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
    Records& recs_;
    std::vector<Record> parts_;
    std::size_t k_ = 0;
    int off_ = 0;
};

// A string of one record that does not go on (LABEL, FORMAT, BOUNDSHEET names).
QString plainString(const Record& r, int offset, bool countIs8Bit) {
    if (offset > r.size) return {};
    Record part = r;
    part.data += offset;
    part.size -= offset;
    QByteArray none;
    Records empty(none);
    Continued c(empty, part);
    QString s;
    c.string(s, countIs8Bit);
    return s;
}

} // namespace

struct Xls_Workbook::State {
    QByteArray stream;
    bool epoch1904 = false;
    std::vector<QString> sst;
    std::vector<std::uint16_t> xfFormat; // number format of each XF
    QHash<int, QString> formats;         // custom number formats by id
    struct Sheet {
        QString name;
        std::uint32_t offset = 0;
    };
    std::vector<Sheet> sheets;

    // The sheet being read.
    int sheet = -1;
    std::unique_ptr<Records> recs;
    bool inSheet = false;
    long pendingRow = -1; // a formula row waiting for its STRING record
    long pendingColumn = -1;

    bool isDate(std::uint16_t xf) const {
        if (xf >= xfFormat.size()) return false;
        const int id = xfFormat[xf];
        const auto code = formats.constFind(id);
        return code != formats.constEnd() ? Is_Date_Format(-1, *code) : Is_Date_Format(id, {});
    }
    QString number(double v, std::uint16_t xf) const {
        return isDate(xf) ? Cell_Date_Text(v, epoch1904) : Cell_Number_Text(v);
    }
};

Xls_Workbook::Xls_Workbook() : s_(std::make_unique<State>()) {}
Xls_Workbook::~Xls_Workbook() = default;

QStringList Xls_Workbook::sheetNames() const {
    QStringList out;
    for (const auto& sh : s_->sheets) out << sh.name;
    return out;
}

bool Xls_Workbook::open(const QString& path) {
    Compound_File_Reader cf;
    if (!cf.open(path)) {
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
    if (r.type != R_BOF || r.size < 4 || u16(r.data) != 0x0600)
        return failWith(
            QStringLiteral("It is an XLS workbook older than Excel 97 (BIFF5 or before)."));
    while (recs.next(r)) {
        switch (r.type) {
        case R_FILEPASS:
            return failWith(QStringLiteral("It is protected by a password."));
        case R_DATEMODE:
            if (r.size >= 2) s.epoch1904 = u16(r.data) == 1;
            break;
        case R_FORMAT:
            if (r.size >= 2) s.formats.insert(u16(r.data), plainString(r, 2, false));
            break;
        case R_XF:
            if (r.size >= 4) s.xfFormat.push_back(u16(r.data + 2));
            break;
        case R_BOUNDSHEET:
            // Worksheets only: macro sheets, charts and modules hold no rows.
            if (r.size >= 8 && uchar(r.data[5]) == 0)
                s.sheets.push_back({plainString(r, 6, true), u32(r.data)});
            break;
        case R_SST: {
            if (r.size < 8) return failWith(QStringLiteral("Its shared strings are damaged."));
            const std::uint32_t unique = u32(r.data + 4);
            Record body = r;
            body.data += 8;
            body.size -= 8;
            Continued c(recs, body);
            // No more strings than bytes: a count beyond that is not believed.
            const std::uint32_t most =
                std::uint32_t(std::min<qsizetype>(unique, s.stream.size() / 3));
            s.sst.reserve(most);
            QString str;
            for (std::uint32_t k = 0; k < most && !c.atEnd(); ++k) {
                if (!c.string(str))
                    return failWith(QStringLiteral("Its shared strings are damaged."));
                s.sst.push_back(str);
            }
            // CONTINUE records the strings did not use are passed by.
            break;
        }
        case R_EOF:
            goto globalsDone;
        default:
            break;
        }
    }
    if (recs.broken()) return failWith(QStringLiteral("Its records are damaged."));
globalsDone:
    // Sheets whose start is no worksheet's BOF are left out.
    std::vector<State::Sheet> ok;
    for (const auto& sh : s.sheets) {
        Records at(s.stream);
        at.seek(sh.offset);
        Record bof;
        if (at.next(bof) && bof.type == R_BOF && bof.size >= 4 && u16(bof.data + 2) == 0x0010)
            ok.push_back(sh);
    }
    s.sheets = ok;
    if (s.sheets.empty()) return failWith(QStringLiteral("It holds no worksheet."));
    return true;
}

bool Xls_Workbook::nextRow(long& rowNumber, Sheet_Row& row) {
    State& s = *s_;
    for (;;) {
        if (!s.recs) {
            if (++s.sheet >= int(s.sheets.size())) return false;
            s.recs = std::make_unique<Records>(s.stream);
            s.recs->seek(s.sheets[std::size_t(s.sheet)].offset);
            Record bof;
            s.recs->next(bof);
            s.pendingRow = -1;
        }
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
            const qsizetype at = recs.pos();
            if (!recs.next(r)) {
                // The stream ended inside the sheet.
                s.recs.reset();
                endedEarly_ = true;
                s.sheet = int(s.sheets.size());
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
                break; // the next sheet
            }
            if (nested > 0) continue;
            const bool cell = r.type == R_LABELSST || r.type == R_LABEL || r.type == R_RSTRING ||
                              r.type == R_RK || r.type == R_MULRK || r.type == R_NUMBER ||
                              r.type == R_BOOLERR || r.type == R_FORMULA;
            if (cell) {
                if (r.size < 6) continue;
                if (!cellRow(u16(r.data))) {
                    recs.seek(at);
                    rowNumber = current + 1;
                    return true;
                }
            }
            const long col = r.size >= 4 ? std::min<long>(u16(r.data + 2), kGridColumns - 1) : 0;
            const std::uint16_t xf = r.size >= 6 ? u16(r.data + 4) : 0;
            switch (r.type) {
            case R_LABELSST:
                if (r.size >= 10) {
                    const std::uint32_t i = u32(r.data + 6);
                    row.set(col, i < s.sst.size() ? s.sst[i] : QString());
                }
                break;
            case R_LABEL:
            case R_RSTRING:
                row.set(col, plainString(r, 6, false));
                break;
            case R_RK:
                if (r.size >= 10) row.set(col, s.number(rkValue(u32(r.data + 6)), xf));
                break;
            case R_MULRK: {
                const int n = (r.size - 6) / 6;
                for (int k = 0; k < n; ++k) {
                    const char* p = r.data + 4 + 6 * k;
                    row.set(std::min<long>(col + k, kGridColumns - 1),
                            s.number(rkValue(u32(p + 2)), u16(p)));
                }
                break;
            }
            case R_NUMBER:
                if (r.size >= 14) row.set(col, s.number(f64(r.data + 6), xf));
                break;
            case R_BOOLERR:
                if (r.size >= 8 && r.data[7] == 0) row.set(col, Cell_Bool_Text(r.data[6] != 0));
                break;
            case R_FORMULA:
                if (r.size >= 14) {
                    const char* v = r.data + 6;
                    if (u16(v + 6) != 0xFFFF) {
                        row.set(col, s.number(f64(v), xf));
                    } else if (uchar(v[0]) == 0) {
                        // A text result: the STRING record that follows holds it.
                        s.pendingRow = current;
                        s.pendingColumn = col;
                    } else if (uchar(v[0]) == 1) {
                        row.set(col, Cell_Bool_Text(v[2] != 0));
                    }
                }
                break;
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
    void record(std::uint16_t type, const QByteArray& data) {
        char head[4];
        put16(head, type);
        put16(head + 2, std::uint16_t(data.size()));
        bytes(head, 4);
        bytes(data.constData(), data.size());
    }
    bool flush() {
        if (out_ && !buf_.isEmpty()) ok_ = ok_ && out_->write(buf_.constData(), buf_.size());
        buf_.clear();
        return ok_;
    }
    static void put16(char* p, std::uint32_t v) {
        p[0] = char(v & 0xFF);
        p[1] = char((v >> 8) & 0xFF);
    }

private:
    void bytes(const char* p, qsizetype n) {
        pos_ += n;
        if (!out_) return;
        buf_.append(p, n);
        if (buf_.size() >= (1 << 20)) flush();
    }
    Compound_File_Writer* out_;
    QByteArray buf_;
    qint64 pos_ = 0;
    bool ok_ = true;
};

struct Le {
    QByteArray b;
    Le& u8(unsigned v) {
        b += char(v & 0xFF);
        return *this;
    }
    Le& u16(unsigned v) {
        u8(v);
        return u8(v >> 8);
    }
    Le& u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        return u16(v >> 16);
    }
    Le& f64(double v) {
        char p[8];
        std::memcpy(p, &v, 8);
        b.append(p, 8);
        return *this;
    }
    Le& zeros(int n) {
        b.append(n, '\0');
        return *this;
    }
    // Characters of a string: one byte each when all fit, else UTF-16.
    static bool compressed(const QString& s) {
        for (const QChar c : s)
            if (c.unicode() > 0xFF) return false;
        return true;
    }
    Le& chars(const QString& s, bool narrow) {
        for (const QChar c : s) narrow ? u8(c.unicode()) : u16(c.unicode());
        return *this;
    }
    // XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count).
    Le& str(const QString& s, bool shortCount) {
        const bool narrow = compressed(s);
        shortCount ? u8(unsigned(s.size())) : u16(unsigned(s.size()));
        u8(narrow ? 0 : 1);
        return chars(s, narrow);
    }
};

// The shared string table: unique cell texts in first-use order.
struct Sst {
    QHash<QString, std::uint32_t> index;
    std::vector<QString> strings;
    std::uint32_t total = 0;
    std::uint32_t add(const QString& s) {
        ++total;
        const auto it = index.constFind(s);
        if (it != index.constEnd()) return *it;
        const auto k = std::uint32_t(strings.size());
        index.insert(s, k);
        strings.push_back(s);
        return k;
    }
};

// The SST record with its CONTINUE records, starting at stream position at,
// and the EXTSST record that indexes it.
void sstRecords(const Sst& sst, qint64 at, std::vector<std::pair<std::uint16_t, QByteArray>>& out) {
    const std::uint32_t bucket =
        std::max<std::uint32_t>(8, std::uint32_t((sst.strings.size() + 127) / 128));
    Le ext;
    ext.u16(bucket);
    Le cur;
    cur.u32(sst.total).u32(std::uint32_t(sst.strings.size()));
    std::uint16_t type = R_SST;
    qint64 recordAt = at; // where the current record's header starts
    auto close = [&] {
        out.emplace_back(type, cur.b);
        recordAt += 4 + cur.b.size();
        cur.b.clear();
        type = R_CONTINUE;
    };
    for (std::size_t k = 0; k < sst.strings.size(); ++k) {
        const QString& s = sst.strings[k];
        const bool narrow = Le::compressed(s);
        const int unit = narrow ? 1 : 2;
        // The count and options never part from the first character.
        if (cur.b.size() + 3 + unit > kMaxRecordData) close();
        if (k % bucket == 0) {
            ext.u32(std::uint32_t(recordAt + 4 + cur.b.size()));
            ext.u16(unsigned(4 + cur.b.size()));
            ext.u16(0);
        }
        cur.u16(unsigned(s.size())).u8(narrow ? 0 : 1);
        qsizetype done = 0;
        while (done < s.size()) {
            const qsizetype room = (kMaxRecordData - cur.b.size()) / unit;
            if (room <= 0) {
                close();
                cur.u8(narrow ? 0 : 1); // the characters go on after a new options byte
                continue;
            }
            const qsizetype take = std::min(room, s.size() - done);
            cur.chars(s.mid(done, take), narrow);
            done += take;
        }
    }
    close();
    out.emplace_back(R_EXTSST, ext.b);
}

QByteArray font() {
    Le f;
    f.u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0);
    f.str(QStringLiteral("Arial"), true);
    return f.b;
}

QByteArray xf(bool style) {
    Le x;
    x.u16(0).u16(0).u16(style ? 0xFFF5 : 0x0001).u8(0x20).u8(0).u8(0).u8(style ? 0xF4 : 0);
    x.u32(0).u32(0).u16(0x20C0);
    return x.b;
}

// The globals up to the sheet list, and after it.
std::vector<std::pair<std::uint16_t, QByteArray>> globalsHead() {
    std::vector<std::pair<std::uint16_t, QByteArray>> g;
    auto add = [&](std::uint16_t t, const Le& d) { g.emplace_back(t, d.b); };
    add(R_BOF, Le().u16(0x0600).u16(0x0005).u16(0x0DBB).u16(0x07CC).u32(0x41).u32(0x06));
    add(R_INTERFACEHDR, Le().u16(0x04B0));
    add(R_MMS, Le().u16(0));
    add(R_INTERFACEEND, Le());
    Le who;
    who.str(QStringLiteral("Quorvin"), false);
    who.b.append(112 - who.b.size(), ' ');
    add(R_WRITEACCESS, who);
    add(R_CODEPAGE, Le().u16(0x04B0));
    add(R_DSF, Le().u16(0));
    add(R_WINDOWPROTECT, Le().u16(0));
    add(R_PROTECT, Le().u16(0));
    add(R_PASSWORD, Le().u16(0));
    add(R_WINDOW1,
        Le().u16(0x0168).u16(0x001E).u16(0x3A5C).u16(0x23BE).u16(0x0038).u16(0).u16(0).u16(1).u16(
            0x0258));
    add(R_BACKUP, Le().u16(0));
    add(R_HIDEOBJ, Le().u16(0));
    add(R_DATEMODE, Le().u16(0));
    add(R_PRECISION, Le().u16(1));
    add(R_REFRESHALL, Le().u16(0));
    add(R_BOOKBOOL, Le().u16(0));
    for (int k = 0; k < 4; ++k) g.emplace_back(R_FONT, font());
    for (int k = 0; k < 15; ++k) g.emplace_back(R_XF, xf(true));
    g.emplace_back(R_XF, xf(false)); // 15: the cells' format
    add(R_STYLE, Le().u16(0x8000).u8(0).u8(0xFF));
    add(R_USESELFS, Le().u16(1));
    return g;
}

// One worksheet's records. Counting and writing run the same code, so the
// sizes the first pass finds are the sizes written.
void sheetRecords(Biff_Out& out, const Workbook_Plan& plan, const Workbook_Sheet& sheet, bool first,
                  Sst& sst, bool collect) {
    out.record(R_BOF, Le().u16(0x0600).u16(0x0010).u16(0x0DBB).u16(0x07CC).u32(0x41).u32(0x06).b);
    out.record(R_CALCMODE, Le().u16(1).b);
    out.record(R_CALCCOUNT, Le().u16(100).b);
    out.record(R_REFMODE, Le().u16(1).b);
    out.record(R_ITERATION, Le().u16(0).b);
    out.record(R_DELTA, Le().f64(0.001).b);
    const long rows = plan.rows(sheet);
    out.record(R_DIMENSIONS,
               Le().u32(0).u32(std::uint32_t(rows)).u16(0).u16(unsigned(plan.columns)).u16(0).b);
    long r = 0;
    auto cell = [&](int c, const QString& text) {
        if (text.isEmpty()) return;
        double v = 0;
        if (Is_Canonical_Number(text, v)) {
            out.record(R_NUMBER, Le().u16(unsigned(r)).u16(unsigned(c)).u16(15).f64(v).b);
            return;
        }
        const std::uint32_t k = collect ? sst.add(text) : sst.index.value(text);
        out.record(R_LABELSST, Le().u16(unsigned(r)).u16(unsigned(c)).u16(15).u32(k).b);
    };
    if (plan.header) {
        for (int c = 0; c < plan.columns; ++c) cell(c, plan.headerCell(c));
        ++r;
    }
    for (const long i : sheet.items) {
        const POI_Record& p = POI_Array.get(i);
        for (int c = 0; c < plan.columns; ++c) cell(c, plan.cell(c, p));
        ++r;
    }
    out.record(R_WINDOW2,
               Le().u16(first ? 0x06B6 : 0x00B6).u16(0).u16(0).u32(64).u16(0).u16(0).u32(0).b);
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
    for (const Workbook_Sheet& sh : plan.sheets)
        sheetRecs.push_back(Le().u32(0).u8(0).u8(0).str(sh.name, true).b);
    for (const QByteArray& b : sheetRecs) globals += 4 + b.size();
    globals += 4 + 4; // COUNTRY
    const qint64 sstAt = globals;
    std::vector<std::pair<std::uint16_t, QByteArray>> sstRecs;
    sstRecords(sst, sstAt, sstRecs);
    for (const auto& [t, d] : sstRecs) globals += 4 + d.size();
    globals += 4; // EOF
    qint64 total = globals;
    for (std::size_t k = 0; k < sheetRecs.size(); ++k) {
        const auto at = std::uint32_t(total);
        Biff_Out::put16(sheetRecs[k].data(), at & 0xFFFF);
        Biff_Out::put16(sheetRecs[k].data() + 2, at >> 16);
        total += sheetSizes[k];
    }

    const QString temp = Workbook_Temp_Path(path);
    if (temp.isEmpty()) return false;
    Compound_File_Writer cf(temp, QStringLiteral("Workbook"));
    Biff_Out out(&cf);
    for (const auto& [t, d] : head) out.record(t, d);
    for (const QByteArray& b : sheetRecs) out.record(R_BOUNDSHEET, b);
    out.record(R_COUNTRY, Le().u16(1).u16(1).b);
    for (const auto& [t, d] : sstRecs) out.record(t, d);
    out.record(R_EOF, {});
    for (std::size_t k = 0; k < plan.sheets.size(); ++k)
        sheetRecords(out, plan, plan.sheets[k], k == 0, sst, false);
    // The sheets must start where the sheet list says they do.
    const bool ok = out.flush() && out.pos() == total && cf.finish();
    if (!ok) {
        why = cf.why();
        QFile::remove(temp);
        return false;
    }
    return Workbook_Replace(temp, path);
}

} // namespace qvn
