/*
 * Reads and writes OLE compound files through libgsf, which is loaded at run time. gsf() looks its
 * functions up once, and open and the writer's constructor report when that failed. The reader
 * checks the eight-byte signature and gives libgsf a duplicated descriptor cut to the file's size.
 * It then finds streams among the container's own children by case-insensitive name, to list them,
 * read one whole under a limit, or read one through to measure it. The writer makes one named
 * stream in a new file, and finish closes the stream before the container.
 */
#include "formats/csv/compound_file.h"

#include "platform/checked_stream.h"
#include "services/loaded_library.h"

#include <QFile>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-proxy.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>

namespace qvn {

namespace {

// Is_Compound_File compares this with the first eight bytes of a file.
const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

constexpr GLogLevelFlags kWarnings = GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL);
void ignoreLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The functions used, looked up once the library is loaded. The GLib and
// GObject ones come in with it.
struct Gsf {
    // Each pointer takes its type from the library's own declaration, so every call through it is
    // checked against the libgsf and GLib headers.
    decltype(&::gsf_init) init = nullptr;
    decltype(&::gsf_input_stdio_new_FILE) inputFile = nullptr;
    decltype(&::gsf_input_proxy_new_section) inputSection = nullptr;
    decltype(&::gsf_infile_msole_new) infileMsole = nullptr;
    decltype(&::gsf_infile_num_children) numChildren = nullptr;
    decltype(&::gsf_infile_name_by_index) nameByIndex = nullptr;
    decltype(&::gsf_infile_child_by_index) childByIndex = nullptr;
    decltype(&::gsf_input_size) inputSize = nullptr;
    decltype(&::gsf_input_read) inputRead = nullptr;
    decltype(&::gsf_output_stdio_new_FILE) outputFile = nullptr;
    decltype(&::gsf_outfile_msole_new) outfileMsole = nullptr;
    decltype(&::gsf_outfile_new_child) newChild = nullptr;
    decltype(&::gsf_output_write) outputWrite = nullptr;
    decltype(&::gsf_output_close) outputClose = nullptr;
    decltype(&::g_object_unref) unref = nullptr;
    decltype(&::g_error_free) errorFree = nullptr;
    decltype(&::g_log_set_handler) logHandler = nullptr;
    decltype(&::g_log_remove_handler) removeLogHandler = nullptr;
    // When this is false, none of the pointers may be called and error holds the reason.
    bool ok = false;
    QString error; // why not, when not ok
};

// The look-up runs once, on the first call, and its result is kept, failure included, so a missing
// library is not tried again. The library object is static so the pointers stay valid, and
// gsf_init runs before any other libgsf call.
const Gsf& gsf() {
    static const Gsf g = [] {
        Gsf l;
        static Loaded_Library so(QStringLiteral(QUORVIN_GSF_SONAME));
        so.get(l.init, "gsf_init");
        so.get(l.inputFile, "gsf_input_stdio_new_FILE");
        so.get(l.inputSection, "gsf_input_proxy_new_section");
        so.get(l.infileMsole, "gsf_infile_msole_new");
        so.get(l.numChildren, "gsf_infile_num_children");
        so.get(l.nameByIndex, "gsf_infile_name_by_index");
        so.get(l.childByIndex, "gsf_infile_child_by_index");
        so.get(l.inputSize, "gsf_input_size");
        so.get(l.inputRead, "gsf_input_read");
        so.get(l.outputFile, "gsf_output_stdio_new_FILE");
        so.get(l.outfileMsole, "gsf_outfile_msole_new");
        so.get(l.newChild, "gsf_outfile_new_child");
        so.get(l.outputWrite, "gsf_output_write");
        so.get(l.outputClose, "gsf_output_close");
        so.get(l.unref, "g_object_unref");
        so.get(l.errorFree, "g_error_free");
        so.get(l.logHandler, "g_log_set_handler");
        so.get(l.removeLogHandler, "g_log_remove_handler");
        l.ok = so.ok();
        if (!l.ok) {
            const QString what = QStringLiteral("The library that reads and writes XLS files");
            // A library that loaded but lacks a function is named by its file name, while one that
            // did not load is described by failureText.
            l.error = so.loaded()
                          ? what + QStringLiteral(" (") + QLatin1String(QUORVIN_GSF_SONAME) +
                                QStringLiteral(") is not usable.")
                          : so.failureText(what);
            return l;
        }
        l.init();
        // Damaged files make the library warn on the console; the reader
        // reports what matters itself.
        for (const char* domain : {"libgsf", "libgsf:msole"})
            l.logHandler(domain, kWarnings, ignoreLog, nullptr);
        return l;
    }();
    return g;
}

// Some of libgsf's warnings come without a domain of their own ("Unable to
// get child[0] ..." for a damaged stream). GLib's default domain belongs to
// everyone, so it is kept quiet only while libgsf works.
class Quiet_Default_Log {
public:
    // id_ stays 0 when the library is unusable, and the destructor removes only a handler that was
    // set, so the default domain is left as it was.
    Quiet_Default_Log() {
        const Gsf& g = gsf();
        if (g.ok) id_ = g.logHandler(nullptr, kWarnings, ignoreLog, nullptr);
    }
    ~Quiet_Default_Log() {
        if (id_ != 0) gsf().removeLogHandler(nullptr, id_);
    }
    Quiet_Default_Log(const Quiet_Default_Log&) = delete;
    Quiet_Default_Log& operator=(const Quiet_Default_Log&) = delete;

private:
    guint id_ = 0;
};

QString libraryFailure() {
    return gsf().error;
}

GsfInfile* infile(void* p) {
    return static_cast<GsfInfile*>(p);
}

} // namespace

// A head shorter than eight bytes, such as that of an empty file, is not a compound file.
bool Is_Compound_File(QByteArrayView head) {
    return head.size() >= 8 && std::memcmp(head.data(), kSignature, 8) == 0;
}

// ---------------------------------------------------------------------------
// Reading

Compound_File_Reader::~Compound_File_Reader() {
    // Dropping the container may make libgsf warn, so the default domain is kept quiet around it.
    const Quiet_Default_Log quiet;
    if (infile_) gsf().unref(infile_);
}

bool Compound_File_Reader::fail(const QString& why) {
    why_ = why;
    return false;
}

bool Compound_File_Reader::open(const platform::Input_File& input) {
    const Gsf& g = gsf();
    if (!g.ok) return fail(libraryFailure());
    const Quiet_Default_Log quiet;
    // A container from an earlier open is dropped first, so each failure below leaves infile_
    // null.
    if (infile_) g.unref(std::exchange(infile_, nullptr));
    if (!input.isOpen()) return fail(QStringLiteral("It cannot be opened."));
    char head[8];
    const qint64 got = input.readAt(0, head, sizeof head);
    if (got < 0) return fail(QStringLiteral("It cannot be opened."));
    if (!Is_Compound_File(QByteArrayView(head, got)))
        return fail(QStringLiteral("It is no compound file."));
    // The library reads through a stream of its own on the same open file,
    // from its start, and no further than the file's size when it was opened.
    const int fd = input.duplicate();
    FILE* stream = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!stream) {
        // Once fdopen succeeds the FILE owns the descriptor, so only a failed fdopen leaves it to
        // be closed by hand.
        if (fd >= 0) ::close(fd);
        return fail(QStringLiteral("It cannot be opened."));
    }
    std::rewind(stream);
    // With keep_open FALSE, the input closes the FILE when it is finalized; when no input is made,
    // the FILE is closed here.
    GsfInput* whole = g.inputFile("input", stream, FALSE);
    if (!whole) {
        std::fclose(stream);
        return fail(QStringLiteral("It cannot be opened."));
    }
    GsfInput* in = g.inputSection(whole, 0, std::min<gsf_off_t>(g.inputSize(whole), input.size()));
    g.unref(whole); // the section keeps its own reference
    if (!in) return fail(QStringLiteral("It cannot be opened."));
    GError* err = nullptr;
    // The library's error is freed unread, and the reader reports its own fixed text instead.
    GsfInfile* ole = g.infileMsole(in, &err);
    g.unref(in); // the container keeps its own reference
    if (!ole) {
        if (err) g.errorFree(err);
        return fail(QStringLiteral("Its compound file structure is damaged."));
    }
    infile_ = ole;
    return true;
}

namespace {

// True when child i of a container is a stream: storages have children of
// their own (a count of 0 or more).
bool isStream(GsfInfile* parent, int i) {
    const Gsf& g = gsf();
    // Each test opens the child and then releases it. A child that cannot be opened counts as no
    // stream, so it is left out of streams() and find().
    GsfInput* child = g.childByIndex(parent, i);
    if (!child) return false;
    const bool stream = g.numChildren(reinterpret_cast<GsfInfile*>(child)) < 0;
    g.unref(child);
    return stream;
}

} // namespace

QStringList Compound_File_Reader::streams() const {
    QStringList out;
    if (!infile_) return out;
    const Quiet_Default_Log quiet;
    const Gsf& g = gsf();
    const int n = g.numChildren(infile(infile_));
    for (int i = 0; i < n; ++i)
        if (isStream(infile(infile_), i))
            out << QString::fromUtf8(g.nameByIndex(infile(infile_), i));
    return out;
}

// Names are compared case-insensitively before a child is opened for the stream test, so only
// matching names cost an open; for example, "workbook" finds "Workbook". A storage with the name
// is passed over, so a later stream with the same name can still match.
int Compound_File_Reader::find(const QString& name) const {
    if (!infile_) return -1;
    const Quiet_Default_Log quiet;
    const Gsf& g = gsf();
    const int n = g.numChildren(infile(infile_));
    for (int i = 0; i < n; ++i) {
        const QString child = QString::fromUtf8(g.nameByIndex(infile(infile_), i));
        if (child.compare(name, Qt::CaseInsensitive) == 0 && isStream(infile(infile_), i)) return i;
    }
    return -1;
}

bool Compound_File_Reader::has(const QString& name) const {
    return find(name) >= 0;
}

// out is cleared first, so it is empty after every failure. A stream longer than limit fails
// before anything is allocated. Otherwise it is read in pieces of at most 1 MiB, so a 2.5 MiB
// stream takes reads of 1, 1 and 0.5 MiB.
bool Compound_File_Reader::read(const QString& name, QByteArray& out, qint64 limit) {
    out.clear();
    const int i = find(name);
    if (i < 0) return fail(QStringLiteral("It holds no stream ") + name + QLatin1Char('.'));
    const Gsf& g = gsf();
    const Quiet_Default_Log quiet;
    GsfInput* s = g.childByIndex(infile(infile_), i);
    if (!s) return fail(QStringLiteral("A stream is damaged."));
    const gsf_off_t size = g.inputSize(s);
    bool ok = size >= 0 && size <= limit;
    if (!ok) {
        g.unref(s);
        return fail(QStringLiteral("A stream is longer than what is read."));
    }
    out.resize(qsizetype(size));
    for (gsf_off_t done = 0; ok && done < size;) {
        const auto n = std::size_t(std::min<gsf_off_t>(size - done, 1 << 20));
        ok = g.inputRead(s, n, reinterpret_cast<guint8*>(out.data() + done)) != nullptr;
        done += gsf_off_t(n);
    }
    g.unref(s);
    if (!ok) {
        out.clear();
        return fail(QStringLiteral("A stream is damaged."));
    }
    return true;
}

// Reads a whole stream through one reused 1 MiB buffer and keeps nothing. It returns the stream's
// size, or -1 with why_ set when the stream is missing or a read fails.
qint64 Compound_File_Reader::readThrough(const QString& name) {
    const int i = find(name);
    if (i < 0) {
        fail(QStringLiteral("It holds no stream ") + name + QLatin1Char('.'));
        return -1;
    }
    const Gsf& g = gsf();
    const Quiet_Default_Log quiet;
    GsfInput* s = g.childByIndex(infile(infile_), i);
    if (!s) {
        fail(QStringLiteral("A stream is damaged."));
        return -1;
    }
    const gsf_off_t size = g.inputSize(s);
    bool ok = size >= 0;
    std::vector<guint8> piece(std::size_t(1) << 20);
    for (gsf_off_t done = 0; ok && done < size;) {
        const auto n = std::size_t(std::min<gsf_off_t>(size - done, gsf_off_t(piece.size())));
        ok = g.inputRead(s, n, piece.data()) != nullptr;
        done += gsf_off_t(n);
    }
    g.unref(s);
    if (!ok) {
        fail(QStringLiteral("A stream is damaged."));
        return -1;
    }
    return qint64(size);
}

// ---------------------------------------------------------------------------
// Writing

Compound_File_Writer::Compound_File_Writer(const QString& path, const QString& streamName) {
    // Only a library failure sets why_ here; for the other failures below, ok_ stays false and
    // why_ is left as it was.
    const Gsf& g = gsf();
    if (!g.ok) {
        why_ = libraryFailure();
        return;
    }
    const Quiet_Default_Log quiet;
    // The library keeps no reason of a failed write: a checked stream does.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        platform::noteStreamFailure(errno);
        return;
    }
    FILE* f = platform::openCheckedStream(fd);
    if (!f) return;
    sink_ = g.outputFile(QFile::encodeName(path).constData(), f, FALSE);
    if (!sink_) {
        std::fclose(f);
        return;
    }
    // Each object is made only when the one before it exists, and whatever was made is kept for
    // release to close and drop.
    outfile_ = g.outfileMsole(static_cast<GsfOutput*>(sink_));
    if (outfile_)
        stream_ =
            g.newChild(static_cast<GsfOutfile*>(outfile_), streamName.toUtf8().constData(), FALSE);
    ok_ = stream_ != nullptr;
}

Compound_File_Writer::~Compound_File_Writer() {
    release();
}

// release can run twice, from finish and from the destructor. closed_ stops a second close, and
// exchange nulls each pointer after it is dropped, so nothing is released twice.
void Compound_File_Writer::release() {
    const Gsf& g = gsf();
    const Quiet_Default_Log quiet;
    // An open container and its stream hold each other, so dropping our
    // references would keep them, and the file, open for good: a write that
    // failed or was abandoned closes them first. Dropping the last reference
    // then closes the file.
    if (!closed_) {
        for (void* p : {stream_, outfile_})
            if (p) g.outputClose(static_cast<GsfOutput*>(p));
        closed_ = true;
    }
    for (void** p : {&stream_, &outfile_, &sink_})
        if (*p) g.unref(std::exchange(*p, nullptr));
}

// ok_ is overwritten with each write's result, so after one failed write every later write is
// refused.
bool Compound_File_Writer::write(const char* data, qint64 size) {
    if (!ok_) return false;
    const Quiet_Default_Log quiet;
    return ok_ = gsf().outputWrite(static_cast<GsfOutput*>(stream_), std::size_t(size),
                                   reinterpret_cast<const guint8*>(data));
}

// A writer that failed earlier is released and reports false. The container is closed even when
// closing the stream failed, because its close is called before ok_ is tested. closed_ then lets
// release only drop the references.
bool Compound_File_Writer::finish() {
    if (!ok_) {
        release();
        return false;
    }
    const Gsf& g = gsf();
    const Quiet_Default_Log quiet;
    // The stream, then the container (which writes its tables and closes the file).
    ok_ = g.outputClose(static_cast<GsfOutput*>(stream_));
    ok_ = g.outputClose(static_cast<GsfOutput*>(outfile_)) && ok_;
    closed_ = true;
    release();
    return ok_;
}

} // namespace qvn
