#include "formats/csv/xlsx_writer.h"

#include "document/poi_store.h"
#include "formats/csv/sheet_cells.h"
#include "formats/csv/workbook_output.h"
#include "platform/checked_stream.h"
#include "platform/save_commit.h"
#include "platform/work_folder.h"
#include "services/loaded_library.h"
#include "services/system_utils.h"

#include <QFile>
#include <QScopeGuard>

#include <minizip/unzip.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace qvn {

namespace {

// The few functions used, looked up in the library once it is loaded.
struct Xlsxwriter {
    decltype(&::workbook_new_opt) newWorkbook = nullptr;
    decltype(&::workbook_add_worksheet) addSheet = nullptr;
    decltype(&::workbook_set_custom_property_string) setProperty = nullptr;
    decltype(&::worksheet_write_string) writeString = nullptr;
    decltype(&::worksheet_write_number) writeNumber = nullptr;
    decltype(&::workbook_close) close = nullptr;
    decltype(&::lxw_workbook_free) free = nullptr;
    decltype(&::lxw_strerror) strerror = nullptr;
    QString error;
};

const Xlsxwriter& library() {
    static const Xlsxwriter lib = [] {
        Xlsxwriter l;
        Loaded_Library so(QStringLiteral(QUORVIN_XLSXWRITER_SONAME));
        if (!so.loaded()) {
            l.error = so.failureText(QStringLiteral("The library that writes XLSX files"));
            return l;
        }
        so.get(l.newWorkbook, "workbook_new_opt");
        so.get(l.addSheet, "workbook_add_worksheet");
        so.get(l.setProperty, "workbook_set_custom_property_string");
        so.get(l.writeString, "worksheet_write_string");
        so.get(l.writeNumber, "worksheet_write_number");
        so.get(l.close, "workbook_close");
        so.get(l.free, "lxw_workbook_free");
        so.get(l.strerror, "lxw_strerror");
        if (!so.ok()) l.error = QStringLiteral("The library that writes XLSX files is not usable.");
        return l;
    }();
    return lib;
}

// While it lives, what is printed on the standard error goes nowhere. The
// library prints its own lines there when it fails ("[ERROR]..."), which are
// no words for the user: the failure message says what failed, and why.
class Quiet_Stderr {
public:
    Quiet_Stderr() {
        std::fflush(stderr);
        saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && sink >= 0) quiet_ = ::dup2(sink, 2) == 2;
        if (sink >= 0) ::close(sink);
    }
    ~Quiet_Stderr() {
        const int error = errno;
        std::fflush(stderr);
        if (quiet_) ::dup2(saved_, 2);
        if (saved_ >= 0) ::close(saved_);
        errno = error;
    }
    Quiet_Stderr(const Quiet_Stderr&) = delete;
    Quiet_Stderr& operator=(const Quiet_Stderr&) = delete;

private:
    int saved_ = -1;
    bool quiet_ = false;
};

// The most characters one character of a text becomes in Escape_Xlsx_Text
// ("\uFFFE" becomes "_xFFFE_").
constexpr int kMaxEscape = 7;

bool refusedByXml(QChar c) {
    return c.unicode() >= 0xFFFE;
}

bool isHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The shape of an XML part as the library writes it: elements that nest
// and close in order, with one root and nothing after it, attributes whose
// quotes pair, no "<" inside a tag and no ">" in text (the library escapes
// both). A part that lost bytes somewhere in the middle breaks one of these
// unless the bytes lost were whole elements, which the count of cells then
// shows. The bytes come in pieces; a tag cut between two is kept for the next.
class Part_Shape {
public:
    void feed(const char* p, const char* end) {
        while (ok_ && p < end) {
            if (inTag_) {
                const char* gt =
                    static_cast<const char*>(std::memchr(p, '>', std::size_t(end - p)));
                if (!gt) {
                    tag_.append(p, end);
                    return;
                }
                // A tag within one piece is looked at where it lies.
                if (tag_.empty()) {
                    takeTag(p, gt);
                } else {
                    tag_.append(p, gt);
                    takeTag(tag_.data(), tag_.data() + tag_.size());
                    tag_.clear();
                }
                inTag_ = false;
                p = gt + 1;
                continue;
            }
            // Text up to the next tag: inside the root any text without a
            // ">", outside it blanks only.
            const char* next = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
            const char* lt = next ? next : end;
            if (stack_.empty())
                ok_ = std::all_of(p, lt, isSpace);
            else
                ok_ = !std::memchr(p, '>', std::size_t(lt - p));
            if (!next) return;
            inTag_ = true;
            p = lt + 1;
        }
    }
    // True when the part ended whole.
    bool whole() const { return ok_ && !inTag_ && closed_ && stack_.empty(); }
    long cells() const { return cells_; }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    // The text between "<" and ">".
    void takeTag(const char* b, const char* e) {
        int quotes = 0;
        for (const char* q = b; q < e; ++q) {
            if (*q == '"') ++quotes;
            if (*q == '<') quotes = 1;
        }
        if (b == e || quotes % 2 != 0) {
            ok_ = false;
            return;
        }
        if (*b == '?') {
            ok_ = stack_.empty() && !closed_ && e - b >= 2 && e[-1] == '?';
            return;
        }
        if (*b == '/') {
            while (e - b > 1 && isSpace(e[-1])) --e;
            if (stack_.empty() ||
                stack_.back() != std::string_view(b + 1, std::size_t(e - b - 1))) {
                ok_ = false;
                return;
            }
            stack_.pop_back();
            closed_ = stack_.empty();
            return;
        }
        // A start tag (the library writes no comments, sections or declarations).
        if (*b == '!' || isSpace(*b) || closed_) {
            ok_ = false;
            return;
        }
        const bool empty = e[-1] == '/';
        const char* n = b;
        while (n < e && !isSpace(*n) && *n != '/') ++n;
        if (n - b == 1 && *b == 'c') ++cells_;
        if (empty)
            closed_ = stack_.empty();
        else
            stack_.emplace_back(b, n);
    }

    std::vector<std::string> stack_;
    std::string tag_; // a tag cut between two pieces
    bool inTag_ = false;
    bool closed_ = false; // the root has ended
    bool ok_ = true;
    long cells_ = 0;
};

// Address space held back for a library call that cannot survive a failed
// allocation. When adding a sheet fails to allocate, the library frees the
// half-made sheet through lists it has not made yet and ends the program
// with a signal. Under a limit on the address space (ulimit -v) the room a
// sheet needs (a 128 KiB column table, a file and a few lists; up to 1 MiB
// when the heap has to grow by a mapping) is given back just before the
// call and taken again after it; when it cannot be taken again, memory has
// run out, and the write ends as any write that runs out of memory does,
// before the library is called again. The mapping has no access and no
// backing: without a limit it costs nothing.
class Address_Reserve {
public:
    static constexpr std::size_t kBytes = std::size_t(2) << 20;

    // Throws std::bad_alloc when the room is not there.
    Address_Reserve() { take(); }
    ~Address_Reserve() { release(); }
    Address_Reserve(const Address_Reserve&) = delete;
    Address_Reserve& operator=(const Address_Reserve&) = delete;

    void release() {
#if defined(__unix__)
        if (room_) munmap(room_, kBytes);
#endif
        room_ = nullptr;
    }
    void take() {
#if defined(__unix__)
        void* m =
            mmap(nullptr, kBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        room_ = m;
#endif
    }

private:
    void* room_ = nullptr;
};

} // namespace

} // namespace qvn

// The library makes every file it writes before the workbook itself (the rows
// of each sheet, and each part before it is packed) through this call, which
// it exports and reaches through the loader. This definition comes before the
// library's own in the order the loader looks in, so the library's calls come
// here: the files are made in the work folder alone, never in the folders the
// library would try next, leave no name behind, and are checked streams, so
// that the reason of a write that the library lets pass is kept.
extern "C" FILE* lxw_tmpfile(char* tmpdir) {
    const QByteArray folder = tmpdir ? QByteArray(tmpdir) : QFile::encodeName(qvn::Temp_Folder());
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        // A file system without unnamed files: a named one, unlinked at once.
        QByteArray name = folder + "/QVNXXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.constData());
    }
    if (fd < 0) {
        qvn::platform::noteStreamFailure(errno);
        return nullptr;
    }
    return qvn::platform::openCheckedStream(fd);
}

namespace qvn {

bool Xlsx_Parts_Whole(const QString& path, const std::vector<long>& cells) {
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip) return false;
    const auto closeZip = qScopeGuard([&] { unzClose(zip); });
    std::vector<bool> seen(cells.size(), false);
    bool book = false;
    std::vector<char> buf(static_cast<std::size_t>(kXlsxCheckPiece));
    std::vector<char> name(1024);
    int r = unzGoToFirstFile(zip);
    for (; r == UNZ_OK; r = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK)
            return false;
        Part_Shape shape;
        int n;
        while ((n = unzReadCurrentFile(zip, buf.data(), unsigned(buf.size()))) > 0)
            shape.feed(buf.data(), buf.data() + n);
        // Closing a part read to its end compares its checksum.
        if (unzCloseCurrentFile(zip) != UNZ_OK || n < 0 || !shape.whole()) return false;
        const std::string part = name.data();
        if (part == "xl/workbook.xml") book = true;
        const std::string sheet = "xl/worksheets/sheet";
        if (part.compare(0, sheet.size(), sheet) == 0) {
            const std::size_t k = std::size_t(std::atol(part.c_str() + sheet.size())) - 1;
            if (k >= cells.size() || seen[k] || shape.cells() != cells[k]) return false;
            seen[k] = true;
        }
    }
    return r == UNZ_END_OF_LIST_OF_FILE && book &&
           std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
}

QString Escape_Xlsx_Text(const QString& input) {
    // NUL is no XML character, and no escape brings it through: the library
    // takes C strings, so a text would end at it (and one starting with it
    // would be no cell at all). It is dropped, as the GPX and KML writers
    // drop it. Every other character XML refuses still reads back as
    // written: the library writes the other control characters as _xHHHH_.
    QString text = input;
    text.remove(QChar(0));
    // U+FFFE and U+FFFF are no XML characters: a sheet holding one raw is
    // damaged to every reader. They go as _xHHHH_, as the library writes
    // control characters, so they still read back as written.
    const bool refused = std::any_of(text.cbegin(), text.cend(), refusedByXml);
    qsizetype at = text.indexOf(QLatin1String("_x"));
    if (at < 0 && !refused) return text;
    QString out;
    qsizetype from = 0;
    for (; at >= 0; at = text.indexOf(QLatin1String("_x"), at + 1)) {
        // A refused character after four hex digits becomes an escape that
        // starts with the underscore closing them.
        if (at + 6 >= text.size() || (text[at + 6] != u'_' && !refusedByXml(text[at + 6])))
            continue;
        bool hex = true;
        for (int k = 2; k < 6; ++k) hex = hex && isHex(text[at + k]);
        if (!hex) continue;
        out += QStringView(text).mid(from, at - from);
        out += QLatin1String("_x005F");
        from = at;
    }
    out += QStringView(text).mid(from);
    if (!refused) return out;
    QString escaped;
    escaped.reserve(out.size() + 8);
    for (const QChar c : std::as_const(out)) {
        if (refusedByXml(c))
            escaped += QLatin1String(c.unicode() == 0xFFFE ? "_xFFFE_" : "_xFFFF_");
        else
            escaped += c;
    }
    return escaped;
}

bool Write_XLSX(const QString& path, const Workbook_Plan& plan, QString& why) {
    const Xlsxwriter& x = library();
    if (!x.error.isEmpty()) {
        why = x.error;
        return false;
    }
    const QString temp = Workbook_Temp_Path();
    // A failed allocation throws past the checks below: the half-written file goes too.
    const auto removeTemp = qScopeGuard([&] { platform::removeTempFile(temp); });
    const QString folder = Temp_Folder();
    if (temp.isEmpty() || folder.isEmpty()) return false;
    QByteArray tmpdir = QFile::encodeName(folder);
    long cells = 0;
    for (const Workbook_Sheet& s : plan.sheets) cells += plan.rows(s) * plan.columns;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    // Parts past 4 GB need the 64-bit zip records.
    options.use_zip64 = cells > 40'000'000 ? LXW_TRUE : LXW_FALSE;
    // The sheet names, and room for the library calls that cannot survive
    // a failed allocation, are taken before the workbook is made.
    std::vector<QByteArray> names;
    names.reserve(plan.sheets.size());
    for (const Workbook_Sheet& s : plan.sheets) names.push_back(s.name.toUtf8());
    std::vector<lxw_worksheet*> sheets(plan.sheets.size(), nullptr);
    const QByteArray writer = Workbook_Writer_Name().toUtf8();
    std::optional<Address_Reserve> room(std::in_place);
    room->release();
    lxw_workbook* book = nullptr;
    {
        const Quiet_Stderr quiet;
        errno = 0;
        book = x.newWorkbook(QFile::encodeName(temp).constData(), &options);
    }
    // The first write of the work files that failed is the cause, whatever
    // the library made of it.
    auto noteFailedWrite = [] {
        const int error = platform::streamFailure();
        if (error != 0) Note_Work_Folder_Failure(error);
        return error != 0;
    };
    if (!book) {
        if (!noteFailedWrite()) Note_Work_Folder_Failure(errno);
        return false;
    }
    // Closing is how the library frees a workbook, also one left by a throw;
    // but closing one without sheets adds a sheet, which may be what no
    // longer fits: that one is only freed.
    bool sheetAdded = false;
    auto closeBook = qScopeGuard([&] {
        const Quiet_Stderr quiet;
        sheetAdded ? void(x.close(book)) : x.free(book);
    });
    room->take();
    // The library names Excel as the application that wrote the file; our
    // name goes into a property of its own, so that the reader knows the
    // columns start at A.
    bool ok = x.setProperty(book, "Application", writer.constData()) == LXW_NO_ERROR;
    // The sheets are added before any is written, each with the room given
    // back, so that the rows fill none of it.
    for (std::size_t k = 0; k < sheets.size() && ok; ++k) {
        room->release();
        sheets[k] = x.addSheet(book, names[k].constData());
        ok = sheets[k] != nullptr;
        sheetAdded = sheetAdded || ok;
        // The last sheet needs no room after it.
        if (ok && k + 1 < sheets.size()) room->take();
    }
    room.reset();
    // The cells written to each sheet, which the finished file must hold.
    std::vector<long> cellsWritten;
    for (std::size_t k = 0; k < sheets.size() && ok; ++k) {
        const Workbook_Sheet& s = plan.sheets[k];
        lxw_worksheet* sheet = sheets[k];
        long& written = cellsWritten.emplace_back(0);
        lxw_row_t r = 0;
        auto put = [&](int c, const QString& text, bool header) {
            if (text.isEmpty() || !ok) return;
            double v = 0;
            lxw_error e;
            if (header ? Is_Canonical_Number(text, v) : plan.numberCell(c, text, v)) {
                e = x.writeNumber(sheet, r, lxw_col_t(c), v, nullptr);
            } else {
                // The escapes count against the cell's length too. No
                // character escapes to more than seven, so a text of a
                // seventh of the cell always fits: the cut never goes below
                // that, and every round makes the text shorter.
                QString escaped = Escape_Xlsx_Text(text);
                for (QString t = text; escaped.size() > kCellMaxChars;) {
                    const qsizetype over = escaped.size() - kCellMaxChars;
                    t = Cut_Cell_Text(
                        t, int(std::max<qsizetype>(t.size() - over, kCellMaxChars / kMaxEscape)));
                    escaped = Escape_Xlsx_Text(t);
                }
                // The library writes no cell for an empty text: a text of
                // NULs alone is none, and is not counted.
                const QByteArray utf8 = escaped.toUtf8();
                if (utf8.isEmpty()) return;
                e = x.writeString(sheet, r, lxw_col_t(c), utf8.constData(), nullptr);
            }
            if (e != LXW_NO_ERROR) {
                why = QString::fromUtf8(x.strerror(e));
                ok = false;
            }
            ++written;
        };
        if (plan.header) {
            for (int c = 0; c < plan.columns; ++c) put(c, plan.headerCell(c), true);
            ++r;
        }
        for (const long i : s.items) {
            if (Workbook_Row_Hook) Workbook_Row_Hook();
            const POI_Record& p = POI_Array.get(i);
            for (int c = 0; c < plan.columns; ++c) put(c, plan.cell(c, p), false);
            ++r;
        }
    }
    // Closing writes the file; it also frees the workbook after a failure.
    if (!sheetAdded) {
        noteFailedWrite();
        return false;
    }
    closeBook.dismiss();
    // A file that cannot be finished fails as any other write does, with
    // the shared message alone.
    lxw_error closed;
    {
        const Quiet_Stderr quiet;
        errno = 0;
        closed = x.close(book);
    }
    if (noteFailedWrite()) {
        ok = false;
    } else if (closed != LXW_NO_ERROR) {
        // The library's words name its own step; the system's name the cause.
        if (errno != 0)
            Note_Work_Folder_Failure(errno);
        else
            platform::noteSaveFailure(QString::fromUtf8(x.strerror(closed)));
        ok = false;
    }
    if (!ok) return false;
    if (!Xlsx_Parts_Whole(temp, cellsWritten)) {
        // A part cut short in the work folder: the library kept no cause of
        // the write it lost, so this says where.
        Note_Work_Folder_Failure(0);
        return false;
    }
    return Workbook_Commit(temp, path);
}

} // namespace qvn
