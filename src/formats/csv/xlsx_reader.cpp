#include "formats/csv/xlsx_reader.h"

#include "formats/csv/csv_tokens.h"
#include "services/hash_tables.h"

#include <QDateTime>
#include <QStringList>

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace qvn {

namespace {

// Why a part that holds a run of zero bytes is not read (the part named, or
// the workbook's part that was being read).
QString Zeroed_Part_Why(const QString& part) {
    return (part.isEmpty() ? QStringLiteral("a stretch of it")
                           : QStringLiteral("a stretch of its part ") + part) +
           QStringLiteral(" is zero bytes, as a crash or a bad copy leaves it");
}

// Why a part whose bytes are damaged is not read (the part named, or the
// workbook's part that was being read).
QString Damaged_Part_Why(const QString& part = {}) {
    return (part.isEmpty()
                ? QStringLiteral("its bytes do")
                : QStringLiteral("the bytes of its part ") + part + QStringLiteral(" do")) +
           QStringLiteral(" not inflate to what the checksum and size in the archive give");
}

// ---------------------------------------------------------------------------
// The zip archive: one entry at a time, inflated as it is read.

// The zip library's reads of an archive, all from the one open input file:
// an archive's directory and parts are read at many places of it, and a file
// put in its place meanwhile must not be read from.
struct Zip_Stream {
    std::shared_ptr<const platform::Input_File> file;
    ZPOS64_T at = 0;
    bool failed = false;
};

voidpf ZCALLBACK zipOpen(voidpf opaque, const void*, int mode) {
    const auto* file = static_cast<const std::shared_ptr<const platform::Input_File>*>(opaque);
    if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0 || !*file || !(*file)->isOpen()) return nullptr;
    return new Zip_Stream{*file};
}

uLong ZCALLBACK zipRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<Zip_Stream*>(stream);
    const qint64 got = s->file->readAt(qint64(s->at), static_cast<char*>(buf), qint64(size));
    if (got < 0) {
        s->failed = true;
        return 0;
    }
    s->at += ZPOS64_T(got);
    return uLong(got);
}

uLong ZCALLBACK zipWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T ZCALLBACK zipTell(voidpf, voidpf stream) {
    return static_cast<Zip_Stream*>(stream)->at;
}

// The end of an archive as its directory is looked for from it: zero bytes
// after it (a crash, or a copy that set the size first) would put its end
// record beyond the reach of that look. The end record's signature is no
// zero byte, and the record is 22 bytes long, its comment after it.
qint64 archiveEnd(const platform::Input_File& file) {
    return std::min(file.size(), file.zeroTail() + 22);
}

long ZCALLBACK zipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<Zip_Stream*>(stream);
    const auto size = ZPOS64_T(archiveEnd(*s->file));
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        s->at = offset;
        return 0;
    case ZLIB_FILEFUNC_SEEK_CUR:
        s->at += offset;
        return 0;
    case ZLIB_FILEFUNC_SEEK_END:
        s->at = size + offset;
        return 0;
    default:
        return -1;
    }
}

int ZCALLBACK zipClose(voidpf, voidpf stream) {
    delete static_cast<Zip_Stream*>(stream);
    return 0;
}

int ZCALLBACK zipError(voidpf, voidpf stream) {
    return static_cast<Zip_Stream*>(stream)->failed ? 1 : 0;
}

class Zip_Reader {
public:
    ~Zip_Reader() {
        closeEntry();
        if (zip_) unzClose(zip_);
    }
    // Opens the archive and takes its directory once: a workbook may hold
    // thousands of parts, and every lookup after this one costs no walk
    // through the directory.
    bool open(std::shared_ptr<const platform::Input_File> input) {
        input_ = std::move(input);
        zlib_filefunc64_def functions{zipOpen, zipRead,  zipWrite, zipTell,
                                      zipSeek, zipClose, zipError, &input_};
        zip_ = unzOpen2_64("", &functions);
        if (!zip_) return false;
        std::vector<char> name(65536);
        int r = unzGoToFirstFile(zip_);
        for (; r == UNZ_OK; r = unzGoToNextFile(zip_)) {
            unz_file_info64 info;
            unz64_file_pos pos;
            r = unzGetCurrentFileInfo64(zip_, &info, name.data(), uLong(name.size()), nullptr, 0,
                                        nullptr, 0);
            if (r == UNZ_OK) r = unzGetFilePos64(zip_, &pos);
            if (r != UNZ_OK) break;
            const QByteArrayView n(name.data(),
                                   qsizetype(std::min<uLong>(info.size_filename, name.size())));
            // No part's name holds a zero byte: zeros over a name in the
            // directory would leave its part out as if it were not there.
            if (n.contains('\0')) {
                r = UNZ_BADZIPFILE;
                break;
            }
            // The first entry of a name is the one found, as a search
            // through the directory would find it.
            entries_.emplace(key(n), pos);
        }
        // A directory that breaks off before the count of entries its end
        // record gives (zeros over it, say) would hide the parts after the
        // break: sheets left out without a word.
        directoryDamaged_ = r != UNZ_END_OF_LIST_OF_FILE;
        return !directoryDamaged_;
    }
    // True once open() found the archive's directory broken off.
    bool directoryDamaged() const { return directoryDamaged_; }
    bool has(const QString& name) const { return entries_.count(key(name.toUtf8())) != 0; }
    // Where the compressed data of an entry starts in the archive: two
    // names whose data starts at the same place are one part. -1 when the
    // entry cannot be read.
    qint64 dataOffset(const QString& name) {
        Entry e;
        return locate(name, e) == Found::Yes ? e.data : -1;
    }
    // Starts reading an entry that may inflate to at most limit bytes, and
    // to no more than what is left of the read's allowance of inflated bytes
    // (Workbook_Limits::inflated). False when it is missing, encrypted or
    // stored in a way that cannot be inflated.
    //
    // Sizes are checked as the entry inflates, not by what the directory
    // says. A part of 4 GiB or more never gets past the allowance, so the
    // zip library's one gap there is never met: it does not take the 64-bit
    // sizes of a ZIP64 directory.
    bool openEntry(const QString& name, qint64 limit) {
        overLimit_ = false;
        broken_ = false;
        damaged_ = false;
        zeroed_ = false;
        closeEntry();
        if (const Found f = locate(name, entry_); f != Found::Yes) {
            // Named in the directory, yet not to be inflated.
            broken_ = f != Found::Missing;
            damaged_ = f == Found::Damaged;
            return false;
        }
        const qint64 left = Workbook_Read_Limits.inflated - inflated_;
        room_ = std::min(limit, left);
        fromAllowance_ = left <= limit;
        read_ = 0;
        failed_ = false;
        // Zeros over its compressed bytes (a crash, or a bad copy) inflate
        // to something, often for a long way, before the checksum at its end
        // finds them: rows made of that would be read first. XML holds no
        // run of zero bytes, and compressed data only where what it holds
        // repeats over and over: such an entry is inflated once to its
        // checksum before it is read.
        if (zeroRunIn(entry_.data, entry_.compressed) && !inflatesWhole()) {
            zeroed_ = broken_ = damaged_ = true;
            return false;
        }
        if (!begin()) {
            broken_ = true;
            return false;
        }
        return true;
    }
    // Up to cap bytes of the entry; 0 at its end, -1 on a broken or too large entry.
    // The end comes only once what the entry inflated to matches its
    // checksum and its size: zeros over its compressed bytes may inflate to
    // a stream that ends well, only shorter than the part was.
    qint64 read(char* buf, qint64 cap) {
        if (!inEntry_ || failed_) return -1;
        // One byte past the limit is asked for, to see whether the entry
        // goes on: what inflates is checked as it inflates.
        const qint64 want = std::min<qint64>({cap, 1 << 20, room_ - read_ + 1});
        qint64 n = inflateSome(buf, want);
        if (n < 0) {
            failed_ = broken_ = damaged_ = true;
            closeEntry();
            return -1;
        }
        if (read_ + n > room_) {
            // What lies within the limit is still handed over; the next read fails.
            failed_ = true;
            overLimit_ = fromAllowance_;
            n = room_ - read_;
            read_ = room_;
            inflated_ += n;
            return n > 0 ? n : -1;
        }
        read_ += n;
        inflated_ += n;
        if (n == 0) closeEntry();
        return n;
    }
    // True once the entry being read went on beyond the read's allowance of
    // inflated bytes.
    bool overLimit() const { return overLimit_; }
    // True once the entry last opened holds a run of zero bytes and failed
    // its checksum (and so was not read).
    bool zeroed() const { return zeroed_; }
    // True once the entry last opened could not be read: encrypted or
    // compressed in another way, or damaged().
    bool broken() const { return broken_; }
    // True once the entry last opened was found damaged: its head does not
    // match the directory, its bytes do not inflate, or what they inflate to
    // fails the checksum or the size the archive gives (zeros over its
    // bytes, say).
    bool damaged() const { return damaged_; }
    // After its XML broke off: true when the entry being read is damaged,
    // which the rest of it, inflated on in the same pass up to its limit,
    // tells. Zeros over its compressed bytes inflate to something that may
    // break the XML before its end is met; that is damage, not a cut.
    bool damagedToEnd() {
        if (damaged_ || !inEntry_ || failed_) return damaged_;
        std::vector<char> scratch(std::size_t(1) << 16);
        qint64 n = 0;
        while (read_ <= room_ &&
               (n = inflateSome(scratch.data(),
                                std::min<qint64>(qint64(scratch.size()), room_ - read_ + 1))) > 0)
            read_ += n;
        if (n < 0) damaged_ = broken_ = true;
        closeEntry();
        return damaged_;
    }
    // A whole entry, for the small parts; false when missing or broken.
    bool readAll(const QString& name, QByteArray& out, qint64 limit) {
        out.clear();
        if (!openEntry(name, limit)) return false;
        char buf[1 << 16];
        for (;;) {
            const qint64 n = read(buf, sizeof buf);
            if (n < 0) return false;
            if (n == 0) return true;
            out.append(buf, qsizetype(n));
        }
    }
    void closeEntry() {
        if (streamOpen_) inflateEnd(&z_);
        streamOpen_ = false;
        inEntry_ = false;
    }

private:
    // An entry as the directory and its own head give it.
    struct Entry {
        qint64 data = 0;       // where its compressed bytes start in the archive
        qint64 compressed = 0; // how many there are
        qint64 size = 0;       // what they inflate to
        quint32 crc = 0;
        bool deflated = false;   // else stored as it is
        bool descriptor = false; // its checksum and sizes follow its data as well
    };
    // Finds an entry and reads its head, which the zip library holds
    // against the directory's checksum and sizes.
    enum class Found { Yes, Missing, Unreadable, Damaged };
    Found locate(const QString& name, Entry& e) {
        const auto it = entries_.find(key(name.toUtf8()));
        if (it == entries_.end()) return Found::Missing;
        unz64_file_pos pos = it->second;
        if (unzGoToFilePos64(zip_, &pos) != UNZ_OK) return Found::Damaged;
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return Found::Damaged;
        if ((info.flag & 1) != 0) return Found::Unreadable; // encrypted
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
            return Found::Unreadable;
        // Opened raw: the bytes are inflated here, where their checksum and
        // size are held to what the archive says of them.
        if (unzOpenCurrentFile2(zip_, nullptr, nullptr, 1) != UNZ_OK) return Found::Damaged;
        e.data = qint64(unzGetCurrentFileZStreamPos64(zip_));
        unzCloseCurrentFile(zip_);
        e.compressed = qint64(info.compressed_size);
        e.size = qint64(info.uncompressed_size);
        e.crc = quint32(info.crc);
        e.deflated = info.compression_method == Z_DEFLATED;
        e.descriptor = (info.flag & 8) != 0;
        return e.data > 0 && e.compressed >= 0 && e.size >= 0 ? Found::Yes : Found::Damaged;
    }
    // Starts inflating entry_ from its first byte.
    bool begin() {
        closeEntry();
        at_ = entry_.data;
        compressedLeft_ = entry_.compressed;
        crc_ = crc32(0, nullptr, 0);
        total_ = 0;
        ended_ = whole_ = false;
        if (entry_.deflated) {
            z_ = z_stream{};
            if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return false;
            streamOpen_ = true;
            if (in_.empty()) in_.resize(std::size_t(1) << 18);
        }
        inEntry_ = true;
        return true;
    }
    // Inflates up to want (> 0) bytes of the entry into out, its checksum
    // taken on the way: the count, 0 at the end of an entry found whole, -1
    // when it does not inflate or is not whole.
    qint64 inflateSome(char* out, qint64 want) {
        if (ended_) return whole_ ? 0 : -1;
        qint64 produced = 0;
        if (!entry_.deflated) {
            const qint64 n = std::min(want, compressedLeft_);
            if (n > 0) {
                produced = input_->readAt(at_, out, n);
                if (produced <= 0) return -1;
                at_ += produced;
                compressedLeft_ -= produced;
            } else {
                ended_ = true;
            }
        } else {
            z_.next_out = reinterpret_cast<Bytef*>(out);
            z_.avail_out = uInt(want);
            while (z_.avail_out > 0) {
                if (z_.avail_in == 0) {
                    // The stream has not ended, and its compressed bytes have.
                    if (compressedLeft_ == 0) return -1;
                    const qint64 n = input_->readAt(at_, in_.data(),
                                                    std::min(compressedLeft_, qint64(in_.size())));
                    if (n <= 0) return -1;
                    at_ += n;
                    compressedLeft_ -= n;
                    z_.next_in = reinterpret_cast<Bytef*>(in_.data());
                    z_.avail_in = uInt(n);
                }
                const int r = inflate(&z_, Z_NO_FLUSH);
                if (r == Z_STREAM_END) {
                    ended_ = true;
                    break;
                }
                if (r != Z_OK) return -1;
            }
            produced = want - qint64(z_.avail_out);
        }
        crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(out), uInt(produced));
        total_ += produced;
        if (!ended_) return produced;
        whole_ = total_ == entry_.size && crc_ == entry_.crc && compressedLeft_ == 0 &&
                 (!entry_.deflated || z_.avail_in == 0) && descriptorMatches();
        return whole_ ? produced : -1;
    }
    // The checksum and sizes after an entry's data, where its head leaves
    // them to it, are those of the directory (with or without their
    // signature, in 4 or, for ZIP64, 8 bytes each).
    bool descriptorMatches() const {
        if (!entry_.descriptor) return true;
        uchar d[28] = {};
        const qint64 got =
            input_->readAt(entry_.data + entry_.compressed, reinterpret_cast<char*>(d), sizeof d);
        const auto le = [&](int at, int bytes) {
            quint64 v = 0;
            for (int k = bytes; k-- > 0;) v = v << 8 | d[at + k];
            return v;
        };
        const auto matches = [&](int at) {
            if (got < at + 12) return false;
            if (le(at, 4) != entry_.crc) return false;
            if (le(at + 4, 4) == quint64(entry_.compressed) &&
                le(at + 8, 4) == quint64(entry_.size))
                return true;
            return got >= at + 20 && le(at + 4, 8) == quint64(entry_.compressed) &&
                   le(at + 12, 8) == quint64(entry_.size);
        };
        return (le(0, 4) == 0x08074B50 && matches(4)) || matches(0);
    }
    // Inflates entry_ to its end, up to room_ bytes: false when it does not
    // inflate, inflates to another size than the archive gives, or fails its
    // checksum. An entry longer than room_ is not judged here; its read
    // stops at room_.
    bool inflatesWhole() {
        if (!begin()) return false;
        std::vector<char> scratch(std::size_t(1) << 16);
        qint64 n = 0;
        while (total_ <= room_ && (n = inflateSome(scratch.data(), qint64(scratch.size()))) > 0) {
        }
        closeEntry();
        return n >= 0;
    }
    // True when bytes [at, at + size) of the archive hold kCsvZeroRun zero
    // bytes in a row.
    bool zeroRunIn(qint64 at, qint64 size) const {
        std::vector<char> buf(std::size_t(std::min<qint64>(size, 1 << 20)));
        int run = 0;
        for (qint64 done = 0; done < size;) {
            const qint64 n = input_->readAt(at + done, buf.data(),
                                            std::min<qint64>(size - done, qint64(buf.size())));
            if (n <= 0) return false; // the inflate meets what is missing
            for (qint64 i = 0; i < n; ++i) {
                run = buf[std::size_t(i)] == 0 ? run + 1 : 0;
                if (run >= kCsvZeroRun) return true;
            }
            done += n;
        }
        return false;
    }

    // Part names compare without regard to the case of ASCII letters.
    static QByteArray key(QByteArrayView name) { return name.toByteArray().toLower(); }

    std::shared_ptr<const platform::Input_File> input_;
    unzFile zip_ = nullptr;
    Hash_Map<QByteArray, unz64_file_pos> entries_;
    bool directoryDamaged_ = false;
    bool inEntry_ = false;
    bool failed_ = false;
    bool overLimit_ = false;
    bool broken_ = false;
    bool damaged_ = false;
    bool zeroed_ = false;
    bool fromAllowance_ = false; // room_ is what is left of the read's allowance
    qint64 room_ = 0;
    qint64 read_ = 0;
    qint64 inflated_ = 0; // by every entry of this read so far

    // The entry being inflated.
    Entry entry_;
    z_stream z_{};
    bool streamOpen_ = false;
    std::vector<char> in_;      // its compressed bytes as they are read
    qint64 at_ = 0;             // the next of them in the archive
    qint64 compressedLeft_ = 0; // and how many are still to come
    uLong crc_ = 0;             // of what it inflated to so far
    qint64 total_ = 0;          // how many bytes that is
    bool ended_ = false;        // its stream has ended
    bool whole_ = false;        // and it ended whole
};

// ---------------------------------------------------------------------------
// The XML scanner: tags and text pulled from a window over a byte stream.

class Xml_Pull {
public:
    using Read = std::function<qint64(char*, qint64)>;
    enum Kind { Start, End, Text, Eof, Error };
    static constexpr qsizetype kMaxToken = qsizetype(16) << 20;

    explicit Xml_Pull(Read read) : read_(std::move(read)) { buf_.resize(1 << 18); }
    explicit Xml_Pull(const QByteArray& whole) : buf_(whole), end_(whole.size()), eof_(true) {}

    Kind next() {
        if (failed_) return Error;
        if (first_) {
            first_ = false;
            // A part whose first read fails is broken, not empty.
            if (!ensure(3)) return failed_ ? Error : end_ > pos_ ? textToken() : Eof;
            if (std::memcmp(buf_.constData() + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
        }
        // Comments and processing instructions are passed by in a loop: a
        // file may hold millions of them in a row.
        for (;;) {
            if (!ensure(1)) return eof_ && !failed_ ? Eof : Error;
            if (buf_.constData()[pos_] != '<') return textToken();
            if (!ensure(2)) return fail();
            const char c = buf_.constData()[pos_ + 1];
            if (c == '?') {
                if (!skipPast("?>")) return fail();
                continue;
            }
            if (c == '!') {
                if (startsWith("<!--")) {
                    if (!skipPast("-->")) return fail();
                    continue;
                }
                if (startsWith("<![CDATA[")) return cdata();
                return fail(); // a document type declaration: not taken
            }
            return tag();
        }
    }
    QByteArrayView name() const { return name_; }
    QByteArrayView raw() const { return raw_; }
    bool selfClosing() const { return selfClosing_; }
    bool cdataText() const { return cdata_; }
    // Calls fn(name, value) for each attribute of the current start tag, its
    // name without a prefix, its value raw.
    template <class Fn> void attributes(Fn fn) const {
        eachAttribute(false, [&](QByteArrayView name, QByteArrayView value) {
            fn(name, value);
            return false;
        });
    }
    // The raw value of an attribute of the current start tag (empty when absent).
    template <std::size_t N> QByteArrayView attr(const char (&want)[N]) const {
        return attr(QByteArrayView(want, N - 1));
    }
    QByteArrayView attr(QByteArrayView want) const {
        // "r:id" is the one prefixed attribute asked for by its full name.
        QByteArrayView found;
        eachAttribute(want.contains(':'), [&](QByteArrayView name, QByteArrayView value) {
            if (name != want) return false;
            found = value;
            return true;
        });
        return found;
    }
    bool failed() const { return failed_; }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // A name without its namespace prefix.
    static QByteArrayView localName(QByteArrayView n) {
        for (qsizetype k = n.size(); k-- > 0;)
            if (n.data()[k] == ':') return n.sliced(k + 1);
        return n;
    }

private:
    // One pass over the current start tag's attributes; fn returns true to stop.
    template <class Fn> void eachAttribute(bool keepPrefix, Fn fn) const {
        const char* p = raw_.data();
        const char* end = p + raw_.size();
        while (p < end) {
            while (p < end && isSpace(*p)) ++p;
            const char* n = p;
            while (p < end && *p != '=' && !isSpace(*p)) ++p;
            QByteArrayView name(n, p - n);
            if (!keepPrefix) name = localName(name);
            while (p < end && (isSpace(*p) || *p == '=')) ++p;
            if (p >= end) break;
            const char q = *p;
            if (q != '"' && q != '\'') break;
            const char* v = ++p;
            while (p < end && *p != q) ++p;
            const QByteArrayView value(v, p - v);
            if (p < end) ++p;
            if (fn(name, value)) return;
        }
    }
    Kind fail() {
        failed_ = true;
        return Error;
    }
    // At least n bytes from pos_ in the window; false at the end of the input.
    bool ensure(qsizetype n) {
        while (end_ - pos_ < n) {
            if (!more()) return false;
        }
        return true;
    }
    // Reads more of the input behind what the window holds.
    bool more() {
        if (eof_ || failed_ || !read_) return false;
        if (pos_ > 0) {
            std::memmove(buf_.data(), buf_.constData() + pos_, std::size_t(end_ - pos_));
            end_ -= pos_;
            pos_ = 0;
        }
        if (end_ == buf_.size()) {
            if (buf_.size() >= kMaxToken) {
                failed_ = true;
                return false;
            }
            buf_.resize(std::min(buf_.size() * 2, kMaxToken));
        }
        const qint64 n = read_(buf_.data() + end_, buf_.size() - end_);
        if (n < 0) {
            failed_ = true;
            return false;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        end_ += qsizetype(n);
        return true;
    }
    bool startsWith(const char* s) {
        const qsizetype n = qsizetype(std::strlen(s));
        return ensure(n) && std::memcmp(buf_.constData() + pos_, s, std::size_t(n)) == 0;
    }
    // The position (from pos_) of s at or after from; -1 at the end of the input.
    qsizetype find(const char* s, qsizetype from) {
        const qsizetype n = qsizetype(std::strlen(s));
        for (;;) {
            const QByteArrayView w(buf_.constData() + pos_, end_ - pos_);
            const qsizetype at = w.indexOf(QByteArrayView(s, n), from);
            if (at >= 0) return at;
            // Positions count from pos_, which stays the same byte when the
            // window moves to the front: what was searched is not searched again.
            from = std::max<qsizetype>(from, w.size() - n + 1);
            if (!more()) return -1;
        }
    }
    bool skipPast(const char* s) {
        const qsizetype at = find(s, 2);
        if (at < 0) return false;
        pos_ += at + qsizetype(std::strlen(s));
        return true;
    }
    Kind textToken() {
        const qsizetype at = find("<", 0);
        const qsizetype len = at < 0 ? end_ - pos_ : at;
        raw_ = QByteArrayView(buf_.constData() + pos_, len);
        pos_ += len;
        cdata_ = false;
        name_ = {};
        return failed_ ? Error : Text;
    }
    Kind cdata() {
        const qsizetype at = find("]]>", 9);
        if (at < 0) return fail();
        raw_ = QByteArrayView(buf_.constData() + pos_ + 9, at - 9);
        pos_ += at + 3;
        cdata_ = true;
        name_ = {};
        return Text;
    }
    Kind tag() {
        // The closing ">" of the tag, not one inside a quoted attribute value.
        qsizetype i = 1;
        char quote = 0;
        for (bool found = false; !found;) {
            const char* d = buf_.constData() + pos_;
            const qsizetype n = end_ - pos_;
            for (; i < n; ++i) {
                const char c = d[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    found = true;
                    break;
                }
            }
            if (!found && !more()) return fail();
        }
        const char* s = buf_.constData() + pos_;
        const bool end = s[1] == '/';
        qsizetype b = end ? 2 : 1;
        qsizetype e = b;
        while (e < i && !isSpace(s[e]) && s[e] != '/' && s[e] != '>') ++e;
        name_ = localName(QByteArrayView(s + b, e - b));
        selfClosing_ = !end && s[i - 1] == '/';
        raw_ = QByteArrayView(s + e, (selfClosing_ ? i - 1 : i) - e);
        pos_ += i + 1;
        cdata_ = false;
        return end ? End : Start;
    }

    Read read_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    qsizetype end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    bool first_ = true;
    QByteArrayView name_, raw_;
    bool selfClosing_ = false;
    bool cdata_ = false;
};

// True when a name is the literal s (a quick test for the names met most).
template <std::size_t N> bool is(QByteArrayView name, const char (&s)[N]) {
    return name.size() == qsizetype(N - 1) && std::memcmp(name.data(), s, N - 1) == 0;
}

void appendCodePoint(QString& out, char32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
    const char32_t one[1] = {cp};
    out += QString::fromUcs4(one, 1);
}

// Appends text of the document (entities and character references decoded,
// line ends as an XML reader reports them) to out.
void appendDecoded(QString& out, QByteArrayView raw, bool cdata) {
    const bool plain = cdata || raw.indexOf('&') < 0;
    if (plain && raw.indexOf('\r') < 0) {
        out += QString::fromUtf8(raw);
        return;
    }
    QByteArray bytes;
    bytes.reserve(raw.size());
    qsizetype i = 0;
    auto flush = [&] {
        out += QString::fromUtf8(bytes);
        bytes.clear();
    };
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\r') {
            bytes += '\n';
            i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        if (c != '&' || cdata) {
            bytes += c;
            ++i;
            continue;
        }
        // A reference is short: its ";" is looked for nearby only, so that a
        // text of many "&" is not searched to its end for each of them.
        const qsizetype near = raw.sliced(i, std::min<qsizetype>(raw.size() - i, 13)).indexOf(';');
        if (near < 0) {
            bytes += c;
            ++i;
            continue;
        }
        const qsizetype semi = i + near;
        const QByteArrayView ent = raw.sliced(i + 1, semi - i - 1);
        char single = 0;
        if (ent == "lt")
            single = '<';
        else if (ent == "gt")
            single = '>';
        else if (ent == "amp")
            single = '&';
        else if (ent == "quot")
            single = '"';
        else if (ent == "apos")
            single = '\'';
        if (single) {
            bytes += single;
        } else if (ent.startsWith('#')) {
            const bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
            const QByteArrayView digits = ent.sliced(hex ? 2 : 1);
            unsigned long cp = 0;
            const auto r =
                std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (r.ec == std::errc() && r.ptr == digits.data() + digits.size()) {
                flush();
                appendCodePoint(out, char32_t(std::min<unsigned long>(cp, 0x110000)));
            }
        } else {
            bytes.append(raw.sliced(i, semi - i + 1)); // not a known entity: kept as written
        }
        i = semi + 1;
    }
    flush();
}

QString decoded(QByteArrayView raw) {
    QString s;
    appendDecoded(s, raw, false);
    return s;
}

// Excel writes characters that XML cannot carry as _xHHHH_ (and a literal
// "_x" sequence of that form with its underscore escaped as _x005F_).
QString unescapeCellText(const QString& s) {
    if (!s.contains(QLatin1String("_x"))) return s;
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const ushort v = s.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(v);
                i += 7;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// A cell reference ("BC12"): column from 0 and row from 1, clamped to the grid.
constexpr long kGridColumns = 16384;
constexpr long kGridRows = 1048576;
bool parseRef(QByteArrayView ref, long& column, long& row) {
    qsizetype i = 0;
    long c = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
        c = std::min<long>(c * 26 + (ref[i] - 'A' + 1), kGridColumns);
        ++i;
    }
    long r = 0;
    const qsizetype digitsFrom = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
        r = std::min<long>(r * 10 + (ref[i] - '0'), kGridRows);
        ++i;
    }
    if (c == 0 || i != ref.size()) return false;
    column = c - 1;
    row = i > digitsFrom ? std::max<long>(r, 1) : 0;
    return true;
}

long parseRow(QByteArrayView text, long fallback) {
    long r = 0;
    fallback = std::min(fallback, kGridRows);
    if (text.isEmpty()) return fallback;
    for (const char c : text) {
        if (c < '0' || c > '9') return fallback;
        r = std::min<long>(r * 10 + (c - '0'), kGridRows);
    }
    return std::max<long>(r, 1);
}

QString joinPath(const QString& base, const QString& target) {
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    QStringList parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (p != QLatin1String(".")) {
            parts << p;
        }
    }
    return parts.join(QLatin1Char('/'));
}

struct Relation {
    QString type; // the last part of the relationship type ("worksheet", "styles", ...)
    QString target;
};

// The relations of a part: id -> relation, targets resolved against folder.
Hash_Map<QString, Relation> readRelations(const QByteArray& xml, const QString& folder) {
    Hash_Map<QString, Relation> out;
    Xml_Pull x(xml);
    for (Xml_Pull::Kind k; (k = x.next()) != Xml_Pull::Eof && k != Xml_Pull::Error;) {
        if (k != Xml_Pull::Start || x.name() != "Relationship") continue;
        if (decoded(x.attr("TargetMode")) == QLatin1String("External")) continue;
        Relation r;
        const QString type = decoded(x.attr("Type"));
        r.type = type.mid(type.lastIndexOf(QLatin1Char('/')) + 1);
        r.target = joinPath(folder, decoded(x.attr("Target")));
        out.insert_or_assign(decoded(x.attr("Id")), r);
    }
    return out;
}

QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

QString relsOf(const QString& part) {
    const QString folder = folderOf(part);
    const QString file = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") +
           file + QStringLiteral(".rels");
}

QString sharedTooLarge() {
    return QStringLiteral("Its shared strings inflate to more than a workbook read inflates in "
                          "all.");
}

// True when the custom properties part names us as the application that
// wrote the workbook.
bool writtenByUs(const QByteArray& xml) {
    Xml_Pull x(xml);
    bool inProperty = false, inValue = false;
    QString value;
    for (Xml_Pull::Kind k; (k = x.next()) != Xml_Pull::Eof && k != Xml_Pull::Error;) {
        if (k == Xml_Pull::Start && x.name() == "property") {
            inProperty =
                !x.selfClosing() && decoded(x.attr("name")) == QLatin1String("Application");
            value.clear();
        } else if (k == Xml_Pull::Start && inProperty && x.name() == "lpwstr") {
            inValue = !x.selfClosing();
        } else if (k == Xml_Pull::Text && inValue && value.size() < 64) {
            appendDecoded(value, x.raw(), x.cdataText());
        } else if (k == Xml_Pull::End && x.name() == "lpwstr") {
            inValue = false;
        } else if (k == Xml_Pull::End && x.name() == "property") {
            if (inProperty && value == Workbook_Writer_Name()) return true;
            inProperty = false;
        }
    }
    return false;
}

} // namespace

struct Xlsx_Workbook::State {
    Zip_Reader zip;
    QStringList sheetParts, sheetNames;
    Shared_Strings shared;
    std::vector<bool> dateStyle; // by cell style index
    bool epoch1904 = false;

    // The sheet being read.
    std::unique_ptr<Xml_Pull> xml;
    int sheet = -1;
    long lastRow = 0;
    bool inSheetData = false;
};

Xlsx_Workbook::Xlsx_Workbook() : s_(std::make_unique<State>()) {}
Xlsx_Workbook::~Xlsx_Workbook() = default;

QStringList Xlsx_Workbook::sheetNames() const {
    return s_->sheetNames;
}

bool Xlsx_Workbook::open(std::shared_ptr<const platform::Input_File> input) {
    State& s = *s_;
    const Workbook_Limits& limits = Workbook_Read_Limits;
    auto failWith = [this](const QString& why) {
        why_ = why;
        return false;
    };
    if (!s.zip.open(std::move(input)))
        return failWith(s.zip.directoryDamaged()
                            ? QStringLiteral("Its zip directory is damaged.")
                            : QStringLiteral("It is no readable zip archive."));
    // Every part the read takes something from is taken whole or not at
    // all: one that is there but damaged would lead the read astray without
    // a word (to the wrong sheets, or the wrong first column).
    auto damagedPart = [&s](const QString& part) {
        return QStringLiteral("Its part ") + part + QStringLiteral(" is damaged: ") +
               (s.zip.zeroed() ? Zeroed_Part_Why({}) : Damaged_Part_Why()) + QLatin1Char('.');
    };
    QByteArray xml;
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    QString customPart = QStringLiteral("docProps/custom.xml");
    const QString packageRels = QStringLiteral("_rels/.rels");
    if (s.zip.readAll(packageRels, xml, limits.heldPart)) {
        for (const auto& idAndRelation : readRelations(xml, QString())) {
            const Relation& r = idAndRelation.second;
            if (r.type == QLatin1String("officeDocument")) workbookPart = r.target;
            if (r.type == QLatin1String("custom-properties")) customPart = r.target;
        }
    } else if (s.zip.damaged()) {
        return failWith(damagedPart(packageRels));
    }
    fromColumnA_ = s.zip.readAll(customPart, xml, limits.heldPart) && writtenByUs(xml);
    if (s.zip.damaged()) return failWith(damagedPart(customPart));
    if (!s.zip.readAll(workbookPart, xml, limits.heldPart))
        return failWith(s.zip.damaged() ? damagedPart(workbookPart)
                                        : QStringLiteral("It holds no workbook."));
    QByteArray relsXml;
    const QString workbookRels = relsOf(workbookPart);
    if (!s.zip.readAll(workbookRels, relsXml, limits.heldPart) && s.zip.damaged())
        return failWith(damagedPart(workbookRels));
    const Hash_Map<QString, Relation> rels = readRelations(relsXml, folderOf(workbookPart));

    {
        // A part named by more than one sheet entry is read once, under its
        // first name: a workbook cannot make the read go over it again and
        // again. Two names of the archive whose data is the same are one part.
        Hash_Set<QString> named;
        Hash_Set<qint64> data;
        Xml_Pull x(xml);
        for (Xml_Pull::Kind k; (k = x.next()) != Xml_Pull::Eof;) {
            if (k == Xml_Pull::Error) return failWith(QStringLiteral("Its workbook is damaged."));
            if (k != Xml_Pull::Start) continue;
            if (x.name() == "workbookPr") {
                const QByteArrayView d = x.attr("date1904");
                s.epoch1904 = d == "1" || d == "true";
            } else if (x.name() == "sheet") {
                // Only worksheets hold rows; chart, dialog and macro sheets are skipped.
                const auto it = rels.find(decoded(x.attr("r:id")));
                if (it == rels.end() || it->second.type != QLatin1String("worksheet")) continue;
                const QString& target = it->second.target;
                if (!named.insert(target.toLower()).second) continue;
                if (!s.zip.has(target)) continue;
                const qint64 at = s.zip.dataOffset(target);
                if (at >= 0 && !data.insert(at).second) continue;
                s.sheetParts << target;
                s.sheetNames << decoded(x.attr("name"));
            }
        }
    }
    if (s.sheetParts.isEmpty()) return failWith(QStringLiteral("It holds no worksheet."));

    QString sharedPart = QStringLiteral("xl/sharedStrings.xml");
    QString stylesPart = QStringLiteral("xl/styles.xml");
    for (const auto& idAndRelation : rels) {
        const Relation& r = idAndRelation.second;
        if (r.type == QLatin1String("sharedStrings")) sharedPart = r.target;
        if (r.type == QLatin1String("styles")) stylesPart = r.target;
    }

    // Number formats: which cell styles show dates. Each format is looked
    // at once, however many styles name it.
    // Styles that are there but damaged would show dates as bare numbers
    // without a word: the workbook is refused instead.
    const bool styles = s.zip.readAll(stylesPart, xml, limits.heldPart);
    if (!styles && s.zip.zeroed())
        return failWith(QStringLiteral("Its styles are damaged: ") + Zeroed_Part_Why({}) +
                        QLatin1Char('.'));
    if (!styles && s.zip.broken()) return failWith(QStringLiteral("Its styles are damaged."));
    if (styles) {
        Hash_Map<int, bool> customIsDate;
        Xml_Pull x(xml);
        bool inCellXfs = false;
        for (Xml_Pull::Kind k; (k = x.next()) != Xml_Pull::Eof && k != Xml_Pull::Error;) {
            if (k == Xml_Pull::End && x.name() == "cellXfs") inCellXfs = false;
            if (k != Xml_Pull::Start) continue;
            if (x.name() == "numFmt") {
                customIsDate.insert_or_assign(decoded(x.attr("numFmtId")).toInt(),
                                              Is_Date_Format(-1, decoded(x.attr("formatCode"))));
            } else if (x.name() == "cellXfs") {
                inCellXfs = !x.selfClosing();
            } else if (inCellXfs && x.name() == "xf") {
                const int id = decoded(x.attr("numFmtId")).toInt();
                const auto custom = customIsDate.find(id);
                s.dateStyle.push_back(custom != customIsDate.end() ? custom->second
                                                                   : Is_Date_Format(id, {}));
            }
        }
    }

    // Shared strings, held for the sheets; there but not to be read, they
    // would leave the cells that name them empty.
    const bool shared = s.zip.openEntry(sharedPart, limits.inflated);
    if (!shared && s.zip.zeroed())
        return failWith(QStringLiteral("Its shared strings are damaged: ") + Zeroed_Part_Why({}) +
                        QLatin1Char('.'));
    if (!shared && s.zip.broken())
        return failWith(QStringLiteral("Its shared strings are damaged."));
    if (shared) {
        Zip_Reader& zip = s.zip;
        Xml_Pull x([&zip](char* b, qint64 n) { return zip.read(b, n); });
        QString cur;
        bool inSi = false, inT = false;
        int phonetic = 0;
        const QString tooMany = QStringLiteral("Its shared strings exceed what is read.");
        for (Xml_Pull::Kind k; (k = x.next()) != Xml_Pull::Eof;) {
            if (k == Xml_Pull::Error) {
                if (zip.overLimit()) return failWith(sharedTooLarge());
                return failWith(QStringLiteral("Its shared strings are damaged."));
            }
            if (k == Xml_Pull::Start) {
                if (x.name() == "si") {
                    // The count is checked on every entry, empty ones too.
                    inSi = !x.selfClosing();
                    cur.clear();
                    if (!inSi && !s.shared.append({})) return failWith(tooMany);
                } else if (x.name() == "rPh") {
                    if (!x.selfClosing()) ++phonetic;
                } else if (x.name() == "t") {
                    inT = inSi && !x.selfClosing();
                }
            } else if (k == Xml_Pull::End) {
                if (x.name() == "t") {
                    inT = false;
                } else if (x.name() == "rPh") {
                    phonetic = std::max(0, phonetic - 1);
                } else if (x.name() == "si" && inSi) {
                    inSi = false;
                    if (!s.shared.append(unescapeCellText(cur))) return failWith(tooMany);
                }
            } else if (k == Xml_Pull::Text && inT && phonetic == 0) {
                appendDecoded(cur, x.raw(), x.cdataText());
                if (cur.size() > kCellMaxChars * 4)
                    return failWith(QStringLiteral("Its shared strings are damaged."));
            }
        }
        s.zip.closeEntry();
    }
    heldText_ = s.shared.bytes();
    return true;
}

int Xlsx_Workbook::sheetCount() const {
    return int(s_->sheetParts.size());
}

bool Xlsx_Workbook::openSheet(int k) {
    State& s = *s_;
    s.xml.reset();
    s.zip.closeEntry();
    if (k < 0 || k >= s.sheetParts.size() ||
        !s.zip.openEntry(s.sheetParts[k], Workbook_Read_Limits.inflated)) {
        if (s.zip.overLimit())
            stoppedWhy_ = Part_Allowance_Why(s.sheetParts[k]);
        else if (s.zip.zeroed())
            stoppedWhy_ = Zeroed_Part_Why(s.sheetParts[k]);
        else if (s.zip.damaged())
            stoppedWhy_ = Damaged_Part_Why(s.sheetParts[k]);
        else
            endedEarly_ = true;
        return false;
    }
    Zip_Reader& zip = s.zip;
    s.xml = std::make_unique<Xml_Pull>([&zip](char* b, qint64 n) { return zip.read(b, n); });
    s.sheet = k;
    s.lastRow = 0;
    s.inSheetData = false;
    return true;
}

bool Xlsx_Workbook::sheetRow(long& rowNumber, Sheet_Row& row) {
    State& s = *s_;
    if (!s.xml) return false;
    Xml_Pull& x = *s.xml;
    // Within a row: the cell being read.
    bool inRow = false, inCell = false, inValue = false, inInline = false, inT = false;
    int phonetic = 0;
    long column = -1, cellColumn = 0;
    enum class Type { Number, Shared, Inline, Formula, Bool, Error, Date, Other } type{};
    int style = 0;
    QByteArray value; // the raw text of <v>
    QString text;     // the decoded text of an inline string
    for (Xml_Pull::Kind k; (k = x.next()) != Xml_Pull::Eof;) {
        if (k == Xml_Pull::Error) {
            // A part that inflates beyond what a read takes stops the read,
            // as does one whose bytes are damaged: they do not inflate, or
            // what they inflate to fails the checksum or the size (the rest
            // is inflated on to tell, when the XML broke off first). Any
            // other break is a cut sheet.
            if (s.zip.overLimit())
                stoppedWhy_ = Part_Allowance_Why(s.sheetParts[s.sheet]);
            else if (s.zip.damagedToEnd())
                stoppedWhy_ = Damaged_Part_Why(s.sheetParts[s.sheet]);
            else
                endedEarly_ = true;
            s.xml.reset();
            s.zip.closeEntry();
            return false;
        }
        const QByteArrayView n = x.name();
        if (k == Xml_Pull::Start) {
            if (is(n, "sheetData")) {
                s.inSheetData = !x.selfClosing();
            } else if (!s.inSheetData) {
                continue;
            } else if (is(n, "row")) {
                rowNumber = parseRow(x.attr("r"), s.lastRow + 1);
                s.lastRow = rowNumber;
                column = -1;
                if (x.selfClosing()) continue;
                inRow = true;
            } else if (is(n, "c") && inRow) {
                // Its attributes in one pass: a sheet holds millions of cells.
                QByteArrayView ref, t, st;
                bool haveRef = false, haveT = false, haveS = false;
                x.attributes([&](QByteArrayView name, QByteArrayView v) {
                    // The first of a name counts, as attr() takes it.
                    if (is(name, "r") && !std::exchange(haveRef, true))
                        ref = v;
                    else if (is(name, "t") && !std::exchange(haveT, true))
                        t = v;
                    else if (is(name, "s") && !std::exchange(haveS, true))
                        st = v;
                });
                long refRow = 0;
                if (!parseRef(ref, cellColumn, refRow)) cellColumn = column + 1;
                cellColumn = std::min(cellColumn, kGridColumns - 1);
                column = cellColumn;
                type = t.isEmpty() || is(t, "n") ? Type::Number
                       : is(t, "s")              ? Type::Shared
                       : is(t, "inlineStr")      ? Type::Inline
                       : is(t, "str")            ? Type::Formula
                       : is(t, "b")              ? Type::Bool
                       : is(t, "e")              ? Type::Error
                       : is(t, "d")              ? Type::Date
                                                 : Type::Other;
                style = 0;
                std::from_chars(st.data(), st.data() + st.size(), style);
                if (!value.isEmpty()) value.clear();
                if (!text.isEmpty()) text.clear();
                inCell = !x.selfClosing();
            } else if (inCell && is(n, "v")) {
                inValue = !x.selfClosing();
            } else if (inCell && is(n, "is")) {
                inInline = !x.selfClosing();
            } else if (inInline && is(n, "rPh")) {
                if (!x.selfClosing()) ++phonetic;
            } else if (inInline && is(n, "t")) {
                inT = !x.selfClosing();
            }
        } else if (k == Xml_Pull::Text) {
            if (inValue) {
                if (value.size() < kCellMaxChars * 8) value.append(x.raw());
            } else if (inT && phonetic == 0 && text.size() < kCellMaxChars * 2) {
                appendDecoded(text, x.raw(), x.cdataText());
            }
        } else if (k == Xml_Pull::End) {
            if (is(n, "v")) {
                inValue = false;
            } else if (is(n, "t")) {
                inT = false;
            } else if (is(n, "rPh")) {
                phonetic = std::max(0, phonetic - 1);
            } else if (is(n, "is")) {
                inInline = false;
            } else if (is(n, "c") && inCell) {
                inCell = false;
                QString cell;
                if (type == Type::Shared) {
                    bool ok = false;
                    const qulonglong i = decoded(value).trimmed().toULongLong(&ok);
                    if (ok && i < qulonglong(s.shared.size())) {
                        // A shared string is copied out only for a cell the
                        // row keeps: thousands of cells may name one long one.
                        if (!row.keeps(cellColumn)) {
                            if (s.shared.length(qsizetype(i)) > 0) row.used(cellColumn);
                            continue;
                        }
                        cell = s.shared.at(qsizetype(i));
                    }
                } else if (type == Type::Inline) {
                    cell = unescapeCellText(text);
                } else if (type == Type::Formula) {
                    cell = unescapeCellText(decoded(value));
                } else if (type == Type::Bool) {
                    cell = Cell_Bool_Text(decoded(value).trimmed() == QLatin1String("1"));
                } else if (type == Type::Error) {
                    // error values read as empty cells
                } else if (type == Type::Date) {
                    const QDateTime t =
                        QDateTime::fromString(decoded(value).trimmed(), Qt::ISODate);
                    cell = t.isValid() ? t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
                                             QLatin1Char('Z')
                                       : decoded(value);
                } else {
                    const QString v = decoded(value).trimmed();
                    bool ok = false;
                    const double d = v.toDouble(&ok);
                    if (!ok)
                        cell = v;
                    else if (style >= 0 && std::size_t(style) < s.dateStyle.size() &&
                             s.dateStyle[std::size_t(style)])
                        cell = Cell_Date_Text(d, s.epoch1904);
                    else
                        cell = Cell_Number_Text(d);
                }
                row.set(cellColumn, cell);
            } else if (is(n, "row") && inRow) {
                return true;
            } else if (is(n, "sheetData")) {
                s.inSheetData = false;
            }
        }
    }
    // The end of this sheet's XML. One that ends inside its rows was cut
    // short: what it gave stays, the read ends.
    const bool failed = x.failed();
    const bool cut = failed || s.inSheetData;
    s.xml.reset();
    s.zip.closeEntry();
    if (cut) endedEarly_ = true;
    return cut && inRow && !failed;
}

} // namespace qvn
