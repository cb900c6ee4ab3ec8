#include "formats/csv/compound_file.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace qvn {

namespace {

constexpr std::uint32_t kFree = 0xFFFFFFFFu;
constexpr std::uint32_t kEnd = 0xFFFFFFFEu;
constexpr std::uint32_t kFatSector = 0xFFFFFFFDu;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFCu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
constexpr std::uint32_t kMaxRegular = 0xFFFFFFFAu;
const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

std::uint16_t u16(const char* p) {
    return std::uint16_t(uchar(p[0]) | uchar(p[1]) << 8);
}
std::uint32_t u32(const char* p) {
    return std::uint32_t(u16(p)) | std::uint32_t(u16(p + 2)) << 16;
}
void put16(char* p, std::uint32_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
void put32(char* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

} // namespace

bool Is_Compound_File(QByteArrayView head) {
    return head.size() >= 8 && std::memcmp(head.data(), kSignature, 8) == 0;
}

// ---------------------------------------------------------------------------
// Reading

bool Compound_File_Reader::fail(const QString& why) {
    why_ = why;
    return false;
}

bool Compound_File_Reader::sector(std::uint32_t n, char* out) {
    if (n >= sectorCount_) return false;
    const qint64 at = qint64(n + 1) * sectorSize_;
    if (!file_.seek(at)) return false;
    const qint64 got = file_.read(out, sectorSize_);
    if (got < 0) return false;
    // The last sector of a file may be cut short: the rest reads as zeros.
    if (got < qint64(sectorSize_)) std::memset(out + got, 0, std::size_t(sectorSize_ - got));
    return true;
}

bool Compound_File_Reader::chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                 std::size_t limit, std::vector<std::uint32_t>& out) {
    out.clear();
    std::uint32_t n = start;
    while (n != kEnd) {
        // More links than the table has entries can only be a loop.
        if (n >= table.size() || out.size() >= limit || out.size() >= table.size())
            return fail(QStringLiteral("Its sector chains are damaged."));
        out.push_back(n);
        n = table[n];
    }
    return true;
}

bool Compound_File_Reader::open(const QString& path) {
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly)) return fail(QStringLiteral("It cannot be opened."));
    fileSize_ = file_.size();
    char h[512];
    if (file_.read(h, 512) != 512 || !Is_Compound_File(QByteArrayView(h, 8)))
        return fail(QStringLiteral("It is no compound file."));
    const std::uint16_t major = u16(h + 0x1A);
    const std::uint16_t shift = u16(h + 0x1E);
    if (u16(h + 0x1C) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) ||
        u16(h + 0x20) != 6)
        return fail(QStringLiteral("Its header is damaged."));
    sectorSize_ = 1u << shift;
    const qint64 sectors = (fileSize_ - sectorSize_ + sectorSize_ - 1) / sectorSize_;
    if (sectors <= 0) return fail(QStringLiteral("It is cut short."));
    sectorCount_ = std::uint32_t(std::min<qint64>(sectors, kMaxRegular));
    const std::uint32_t fatSectors = u32(h + 0x2C);
    const std::uint32_t firstDir = u32(h + 0x30);
    miniCutoff_ = u32(h + 0x38);
    const std::uint32_t firstMiniFat = u32(h + 0x3C);
    const std::uint32_t miniFatSectors = u32(h + 0x40);
    std::uint32_t difatNext = u32(h + 0x44);
    const std::uint32_t difatSectors = u32(h + 0x48);
    if (fatSectors > sectorCount_ || difatSectors > sectorCount_ || miniFatSectors > sectorCount_)
        return fail(QStringLiteral("Its header is damaged."));

    // The allocation table, through the master table (109 entries in the
    // header, the rest in a chain of its own sectors).
    std::vector<std::uint32_t> fatSectorList;
    for (int i = 0; i < 109 && fatSectorList.size() < fatSectors; ++i)
        fatSectorList.push_back(u32(h + 0x4C + 4 * i));
    std::vector<char> buf(sectorSize_);
    const std::uint32_t perSector = sectorSize_ / 4;
    std::uint32_t difatSeen = 0;
    while (fatSectorList.size() < fatSectors) {
        if (difatNext == kEnd || difatNext == kFree || ++difatSeen > difatSectors ||
            !sector(difatNext, buf.data()))
            return fail(QStringLiteral("Its sector tables are damaged."));
        for (std::uint32_t i = 0; i + 1 < perSector && fatSectorList.size() < fatSectors; ++i)
            fatSectorList.push_back(u32(buf.data() + 4 * i));
        difatNext = u32(buf.data() + 4 * (perSector - 1));
    }
    fat_.clear();
    fat_.reserve(std::size_t(fatSectors) * perSector);
    for (const std::uint32_t s : fatSectorList) {
        if (!sector(s, buf.data())) return fail(QStringLiteral("Its sector tables are damaged."));
        for (std::uint32_t i = 0; i < perSector; ++i) fat_.push_back(u32(buf.data() + 4 * i));
    }
    // Entries for sectors the file does not have are cut off.
    if (fat_.size() > sectorCount_) fat_.resize(sectorCount_);

    // The directory.
    std::vector<std::uint32_t> dirChain;
    if (!chain(fat_, firstDir, sectorCount_, dirChain)) return false;
    entries_.clear();
    for (const std::uint32_t s : dirChain) {
        if (!sector(s, buf.data())) return fail(QStringLiteral("Its directory is damaged."));
        for (std::uint32_t off = 0; off + 128 <= sectorSize_; off += 128) {
            const char* e = buf.data() + off;
            Entry en;
            const int nameBytes = std::min<int>(u16(e + 0x40), 64);
            for (int i = 0; i + 1 < nameBytes; i += 2) {
                const QChar c(u16(e + i));
                if (c.isNull()) break;
                en.name += c;
            }
            en.type = uchar(e[0x42]);
            en.left = u32(e + 0x44);
            en.right = u32(e + 0x48);
            en.child = u32(e + 0x4C);
            en.start = u32(e + 0x74);
            en.size =
                major == 3 ? u32(e + 0x78) : (std::uint64_t(u32(e + 0x7C)) << 32 | u32(e + 0x78));
            entries_.push_back(en);
        }
    }
    if (entries_.empty() || entries_[0].type != 5)
        return fail(QStringLiteral("Its directory is damaged."));

    // The top level: the tree of siblings below the root, each entry visited once.
    topLevel_.clear();
    std::vector<bool> seen(entries_.size(), false);
    std::vector<std::uint32_t> todo{entries_[0].child};
    while (!todo.empty()) {
        const std::uint32_t i = todo.back();
        todo.pop_back();
        if (i == kNoStream) continue;
        if (i >= entries_.size() || seen[i])
            return fail(QStringLiteral("Its directory is damaged."));
        seen[i] = true;
        topLevel_.push_back(i);
        todo.push_back(entries_[i].left);
        todo.push_back(entries_[i].right);
    }

    // The mini table.
    if (miniFatSectors > 0 && firstMiniFat != kEnd) {
        std::vector<std::uint32_t> miniChain;
        if (!chain(fat_, firstMiniFat, sectorCount_, miniChain)) return false;
        for (const std::uint32_t s : miniChain) {
            if (!sector(s, buf.data()))
                return fail(QStringLiteral("Its sector tables are damaged."));
            for (std::uint32_t i = 0; i < perSector; ++i)
                miniFat_.push_back(u32(buf.data() + 4 * i));
        }
    }
    return true;
}

QStringList Compound_File_Reader::streams() const {
    QStringList out;
    for (const std::size_t i : topLevel_)
        if (entries_[i].type == 2) out << entries_[i].name;
    return out;
}

const Compound_File_Reader::Entry* Compound_File_Reader::find(const QString& name) const {
    for (const std::size_t i : topLevel_)
        if (entries_[i].type == 2 && entries_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return &entries_[i];
    return nullptr;
}

bool Compound_File_Reader::has(const QString& name) const {
    return find(name) != nullptr;
}

bool Compound_File_Reader::readChain(std::uint32_t start, std::uint64_t size, QByteArray& out) {
    std::vector<std::uint32_t> sectors;
    const std::size_t need = std::size_t((size + sectorSize_ - 1) / sectorSize_);
    if (!chain(fat_, start, need, sectors)) return false;
    if (sectors.size() < need) return fail(QStringLiteral("A stream is cut short."));
    out.resize(qsizetype(sectors.size()) * sectorSize_);
    for (std::size_t k = 0; k < sectors.size(); ++k)
        if (!sector(sectors[k], out.data() + qsizetype(k) * sectorSize_))
            return fail(QStringLiteral("A stream lies outside the file."));
    out.resize(qsizetype(size));
    return true;
}

bool Compound_File_Reader::read(const QString& name, QByteArray& out, qint64 limit) {
    out.clear();
    const Entry* e = find(name);
    if (!e) return fail(QStringLiteral("It holds no stream ") + name + QLatin1Char('.'));
    // No stream is longer than the file that holds it.
    if (e->size > std::uint64_t(std::min(limit, fileSize_)))
        return fail(QStringLiteral("A stream is longer than the file."));
    if (e->size >= miniCutoff_) return readChain(e->start, e->size, out);
    // A small stream lies in the mini stream, in 64-byte sectors.
    if (!miniLoaded_) {
        const Entry& root = entries_[0];
        if (root.size > std::uint64_t(fileSize_) || !readChain(root.start, root.size, miniStream_))
            return fail(QStringLiteral("Its mini stream is damaged."));
        miniLoaded_ = true;
    }
    std::vector<std::uint32_t> minis;
    const std::size_t need = std::size_t((e->size + 63) / 64);
    if (!chain(miniFat_, e->start, need, minis)) return false;
    if (minis.size() < need) return fail(QStringLiteral("A stream is cut short."));
    for (const std::uint32_t m : minis) {
        if (qint64(m + 1) * 64 > miniStream_.size())
            return fail(QStringLiteral("A stream lies outside the file."));
        out.append(miniStream_.constData() + qsizetype(m) * 64, 64);
    }
    out.resize(qsizetype(e->size));
    return true;
}

// ---------------------------------------------------------------------------
// Writing

Compound_File_Writer::Compound_File_Writer(QIODevice& out, const QString& streamName,
                                           std::uint64_t streamSize)
    : out_(out), name_(streamName), size_(streamSize), small_(streamSize < 4096) {
    const std::uint32_t per = 128; // table entries per 512-byte sector
    data_ = small_ ? std::uint32_t((size_ + 63) / 64 * 64 + 511) / 512
                   : std::uint32_t((size_ + 511) / 512);
    mini_ = small_ ? 1 : 0;
    // The tables must also cover their own sectors.
    for (;;) {
        const std::uint32_t used = data_ + mini_ + difat_ + fat_ + 1;
        const std::uint32_t f = (used + per - 1) / per;
        const std::uint32_t d = f > 109 ? (f - 109 + 126) / 127 : 0;
        if (f == fat_ && d == difat_) break;
        fat_ = f;
        difat_ = d;
    }
    if (small_) return;
    // The header goes first; the stream follows it sector by sector.
    QByteArray head(512, '\0');
    char* h = head.data();
    std::memcpy(h, kSignature, 8);
    put16(h + 0x18, 0x003E);
    put16(h + 0x1A, 3);
    put16(h + 0x1C, 0xFFFE);
    put16(h + 0x1E, 9);
    put16(h + 0x20, 6);
    put32(h + 0x2C, fat_);
    put32(h + 0x30, data_ + mini_ + difat_ + fat_);
    put32(h + 0x38, 4096);
    put32(h + 0x3C, kEnd);
    put32(h + 0x40, 0);
    put32(h + 0x44, difat_ ? data_ + mini_ : kEnd);
    put32(h + 0x48, difat_);
    for (std::uint32_t i = 0; i < 109; ++i)
        put32(h + 0x4C + 4 * i, i < fat_ ? data_ + mini_ + difat_ + i : kFree);
    ok_ = put(head);
}

bool Compound_File_Writer::put(const QByteArray& bytes) {
    return out_.write(bytes) == bytes.size();
}

bool Compound_File_Writer::write(const char* data, qint64 size) {
    if (!ok_) return false;
    written_ += std::uint64_t(size);
    if (written_ > size_) return ok_ = false;
    if (small_) {
        held_.append(data, qsizetype(size));
        return true;
    }
    return ok_ = out_.write(data, size) == size;
}

bool Compound_File_Writer::finish() {
    if (!ok_ || written_ != size_) return false;
    const std::uint32_t miniAt = data_;
    const std::uint32_t difatAt = data_ + mini_;
    const std::uint32_t fatAt = difatAt + difat_;
    const std::uint32_t dirAt = fatAt + fat_;
    QByteArray tail;
    if (small_) {
        QByteArray head(512, '\0');
        char* h = head.data();
        std::memcpy(h, kSignature, 8);
        put16(h + 0x18, 0x003E);
        put16(h + 0x1A, 3);
        put16(h + 0x1C, 0xFFFE);
        put16(h + 0x1E, 9);
        put16(h + 0x20, 6);
        put32(h + 0x2C, fat_);
        put32(h + 0x30, dirAt);
        put32(h + 0x38, 4096);
        put32(h + 0x3C, miniAt);
        put32(h + 0x40, 1);
        put32(h + 0x44, kEnd);
        put32(h + 0x48, 0);
        for (std::uint32_t i = 0; i < 109; ++i)
            put32(h + 0x4C + 4 * i, i < fat_ ? fatAt + i : kFree);
        tail += head;
        tail += held_;
        tail += QByteArray(qsizetype(data_) * 512 - held_.size(), '\0');
        // The mini table: the stream's 64-byte sectors in one chain.
        QByteArray mini(512, '\xFF');
        const std::uint32_t minis = std::uint32_t((size_ + 63) / 64);
        for (std::uint32_t i = 0; i < minis; ++i)
            put32(mini.data() + 4 * i, i + 1 == minis ? kEnd : i + 1);
        tail += mini;
    } else {
        const std::uint64_t pad = std::uint64_t(data_) * 512 - size_;
        tail += QByteArray(qsizetype(pad), '\0');
    }
    // The master table's own sectors: 127 entries each and the next sector.
    for (std::uint32_t d = 0; d < difat_; ++d) {
        QByteArray s(512, '\xFF');
        for (std::uint32_t i = 0; i < 127; ++i) {
            const std::uint32_t k = 109 + d * 127 + i;
            if (k < fat_) put32(s.data() + 4 * i, fatAt + k);
        }
        put32(s.data() + 508, d + 1 < difat_ ? difatAt + d + 1 : kEnd);
        tail += s;
    }
    // The allocation table.
    QByteArray fat(qsizetype(fat_) * 512, '\xFF');
    auto set = [&](std::uint32_t n, std::uint32_t v) { put32(fat.data() + 4 * n, v); };
    for (std::uint32_t i = 0; i < data_; ++i) set(i, i + 1 == data_ ? kEnd : i + 1);
    if (small_) set(miniAt, kEnd);
    for (std::uint32_t i = 0; i < difat_; ++i) set(difatAt + i, kDifatSector);
    for (std::uint32_t i = 0; i < fat_; ++i) set(fatAt + i, kFatSector);
    set(dirAt, kEnd);
    tail += fat;
    // The directory: the root and the one stream.
    QByteArray dir(512, '\0');
    auto entry = [&](int k, const QString& name, int type, std::uint32_t child, std::uint32_t start,
                     std::uint32_t size) {
        char* e = dir.data() + 128 * k;
        for (qsizetype i = 0; i < name.size() && i < 31; ++i) put16(e + 2 * i, name[i].unicode());
        put16(e + 0x40, std::uint32_t(std::min<qsizetype>(name.size(), 31) + 1) * 2);
        e[0x42] = char(type);
        e[0x43] = 1; // black
        put32(e + 0x44, kNoStream);
        put32(e + 0x48, kNoStream);
        put32(e + 0x4C, child);
        put32(e + 0x74, start);
        put32(e + 0x78, size);
    };
    entry(0, QStringLiteral("Root Entry"), 5, 1, small_ ? 0 : kEnd,
          small_ ? std::uint32_t((size_ + 63) / 64 * 64) : 0);
    entry(1, name_, 2, kNoStream, 0, std::uint32_t(size_));
    for (int k = 2; k < 4; ++k) {
        char* e = dir.data() + 128 * k;
        put32(e + 0x44, kNoStream);
        put32(e + 0x48, kNoStream);
        put32(e + 0x4C, kNoStream);
    }
    tail += dir;
    return ok_ = put(tail);
}

} // namespace qvn
