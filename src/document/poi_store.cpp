#include "document/poi_store.h"

#include "services/huge_pages.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace qvn {

// ---- POI_Record field table ----

QString& POI_Record::field(PoiField f) {
    switch (f) {
    case PoiField::Latitude:
        return Latitude;
    case PoiField::Longitude:
        return Longitude;
    case PoiField::Elevation:
        return Elevation;
    case PoiField::Time:
        return Time;
    case PoiField::Name:
        return Name;
    case PoiField::Comment:
        return Comment;
    case PoiField::Description:
        return Description;
    case PoiField::Link:
        return Link;
    case PoiField::Address:
        return Address;
    case PoiField::City:
        return City;
    case PoiField::State:
        return State;
    case PoiField::Country:
        return Country;
    case PoiField::PostCode:
        return PostCode;
    case PoiField::Phone:
        return Phone;
    case PoiField::Phone2:
        return Phone2;
    case PoiField::Fax:
        return Fax;
    case PoiField::Email:
        return Email;
    case PoiField::Proximity:
        return Proximity;
    case PoiField::Speed:
        return Speed;
    case PoiField::Symbol:
        return Symbol;
    case PoiField::Display:
        return Display;
    case PoiField::Category:
        return Category;
    case PoiField::Source_File:
        return Source_File;
    }
    return Name;
}

const QString& POI_Record::field(PoiField f) const {
    return const_cast<POI_Record*>(this)->field(f);
}

// ---- Packing ----
//
// A packed record is one heap block: for each of the 22 text fields other than
// Source_File a varint byte length and the text as UTF-8 (lone surrogates kept
// as three-byte sequences so every QString survives the round trip), then the
// bearing count and its triples, then the circle count and its triples.
// Source_File is nearly always shared by thousands of POIs, so it stays an
// implicitly shared QString beside the block.
//
// The blocks are carved out of large slabs, many to a slab, by the thread
// that packs them: half a million records cost a hundred slabs instead of
// half a million allocations, and the slabs can be backed by huge pages.
// Any thread may pack records (a reader packs on several). A slab counts the
// blocks alive in it and is freed with the last of them.

namespace {

constexpr std::size_t kSlabBytes = kHugePage;

struct SlabHead {
    // Blocks alive in the slab, plus one while a thread still packs into it.
    std::atomic<long> live{1};
    std::size_t bytes = 0;
};
constexpr std::size_t kSlabHead = (sizeof(SlabHead) + 15) & ~std::size_t(15);

// Maps bytes (a multiple of kSlabBytes) aligned to kSlabBytes.
void* mapSlab(std::size_t bytes) {
    return Map_Huge_Pages(bytes);
}

void unmapSlab(SlabHead* slab) {
    const std::size_t bytes = slab->bytes;
    slab->~SlabHead();
    Unmap_Huge_Pages(slab, bytes);
}

SlabHead* newSlab(std::size_t bytes) {
    return new (mapSlab(bytes)) SlabHead{{1}, bytes};
}

void releaseSlab(SlabHead* slab) {
    if (slab->live.fetch_sub(1, std::memory_order_acq_rel) == 1) unmapSlab(slab);
}

// The slab of a block: every block starts within the first kSlabBytes of its
// slab, and slabs are aligned to kSlabBytes.
SlabHead* slabOf(const std::uint8_t* block) {
    return reinterpret_cast<SlabHead*>(reinterpret_cast<std::uintptr_t>(block) &
                                       ~std::uintptr_t(kSlabBytes - 1));
}

// The slab a thread packs into.
class SlabCursor {
public:
    SlabCursor() = default;
    SlabCursor(const SlabCursor&) = delete;
    SlabCursor& operator=(const SlabCursor&) = delete;
    ~SlabCursor() {
        if (slab_) releaseSlab(slab_);
    }

    std::uint8_t* allocate(std::size_t n) {
        if (n > kSlabBytes / 8) {
            // A large record gets a slab of its own.
            const std::size_t bytes = (kSlabHead + n + kSlabBytes - 1) & ~(kSlabBytes - 1);
            return reinterpret_cast<std::uint8_t*>(newSlab(bytes)) + kSlabHead;
        }
        if (!slab_ || n > std::size_t(end_ - next_)) {
            // The cursor lets go of its slab before it asks for the next: when
            // that fails, the records still in the old slab hold it, and
            // neither this cursor nor its end may let go of it again.
            if (slab_) releaseSlab(std::exchange(slab_, nullptr));
            next_ = end_ = nullptr;
            slab_ = newSlab(kSlabBytes);
            next_ = reinterpret_cast<std::uint8_t*>(slab_) + kSlabHead;
            end_ = reinterpret_cast<std::uint8_t*>(slab_) + kSlabBytes;
        }
        slab_->live.fetch_add(1, std::memory_order_relaxed);
        std::uint8_t* block = next_;
        next_ += n;
        return block;
    }

private:
    SlabHead* slab_ = nullptr;
    std::uint8_t* next_ = nullptr;
    std::uint8_t* end_ = nullptr;
};

std::uint8_t* allocateBlock(std::size_t n) {
    thread_local SlabCursor cursor;
    return cursor.allocate(n);
}

struct ReleaseBlock {
    void operator()(std::uint8_t* block) const { releaseSlab(slabOf(block)); }
};

} // namespace

struct PoiArray::Packed {
    std::unique_ptr<std::uint8_t[], ReleaseBlock> blob;
    std::uint32_t blobSize = 0;
    std::int16_t mark = 0;
    double distance = 0.0;
    QString source;
};

namespace {

constexpr int kBlobFields = kPoiTextFields - 1; // all but Source_File

void putVarint(std::string& out, std::uint32_t v) {
    while (v >= 0x80) {
        out.push_back(char(v | 0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}

std::uint32_t getVarint(const std::uint8_t*& p) {
    std::uint32_t v = 0;
    int shift = 0;
    while (*p & 0x80) {
        v |= std::uint32_t(*p++ & 0x7F) << shift;
        shift += 7;
    }
    v |= std::uint32_t(*p++) << shift;
    return v;
}

void putText(std::string& out, const QString& s) {
    const qsizetype n = s.size();
    const char16_t* u = reinterpret_cast<const char16_t*>(s.constData());
    // Plain ASCII, by far the usual case, goes straight into out.
    qsizetype ascii = 0;
    while (ascii < n && u[ascii] < 0x80) ++ascii;
    if (ascii == n) {
        putVarint(out, std::uint32_t(n));
        const std::size_t at = out.size();
        out.resize(at + std::size_t(n));
        for (qsizetype i = 0; i < n; ++i) out[at + std::size_t(i)] = char(u[i]);
        return;
    }
    // Worst case three bytes per UTF-16 unit.
    std::string buf;
    buf.reserve(std::size_t(n) * 3);
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = u[i];
        if (c < 0x80) {
            buf.push_back(char(c));
        } else if (c < 0x800) {
            buf.push_back(char(0xC0 | (c >> 6)));
            buf.push_back(char(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && u[i + 1] >= 0xDC00 &&
                   u[i + 1] < 0xE000) {
            char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
            buf.push_back(char(0xF0 | (cp >> 18)));
            buf.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            buf.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            buf.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            buf.push_back(char(0xE0 | (c >> 12)));
            buf.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            buf.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    putVarint(out, std::uint32_t(buf.size()));
    out += buf;
}

QString decodeText(const std::uint8_t* p, std::uint32_t len) {
    if (len == 0) return {};
    const std::uint8_t* end = p + len;
    QString s(qsizetype(len), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(s.data());
    qsizetype k = 0;
    while (p < end) {
        std::uint8_t b = *p;
        if (b < 0x80) {
            out[k++] = b;
            ++p;
        } else if (b < 0xE0) {
            out[k++] = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (b < 0xF0) {
            out[k++] = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            char32_t cp = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                          (char32_t(p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
            cp -= 0x10000;
            out[k++] = char16_t(0xD800 + (cp >> 10));
            out[k++] = char16_t(0xDC00 + (cp & 0x3FF));
            p += 4;
        }
    }
    s.truncate(k);
    s.squeeze();
    return s;
}

QString getText(const std::uint8_t*& p) {
    const std::uint32_t len = getVarint(p);
    const std::uint8_t* text = p;
    p += len;
    return decodeText(text, len);
}

QByteArrayView viewText(const std::uint8_t*& p) {
    const std::uint32_t len = getVarint(p);
    const QByteArrayView text(p, qsizetype(len));
    p += len;
    return text;
}

void skipText(const std::uint8_t*& p) {
    const std::uint32_t len = getVarint(p);
    p += len;
}

bool isEmptyRecord(const POI_Record& r) {
    if (r.Bearing_Count > 0 || r.Circle_Count > 0) return false;
    for (int f = 0; f < kBlobFields; ++f)
        if (!r.field(PoiField(f)).isEmpty()) return false;
    return true;
}

void pack(const POI_Record& r, PoiArray::Packed& out) {
    // The record changes only once its block is made: a failed allocation
    // leaves it whole as it was.
    std::uint8_t* block = nullptr;
    std::uint32_t size = 0;
    if (!isEmptyRecord(r)) {
        thread_local std::string buf;
        buf.clear();
        for (int f = 0; f < kBlobFields; ++f) putText(buf, r.field(PoiField(f)));
        const int bc = std::clamp<int>(r.Bearing_Count, 0, kMaxBearings);
        putVarint(buf, std::uint32_t(bc));
        for (int k = 1; k <= bc; ++k) {
            putText(buf, r.Bearings[k].m1);
            putText(buf, r.Bearings[k].m2);
            putText(buf, r.Bearings[k].m3);
        }
        const int cc = std::clamp<int>(r.Circle_Count, 0, kMaxCircles);
        putVarint(buf, std::uint32_t(cc));
        for (int k = 1; k <= cc; ++k) {
            putText(buf, r.Circles[k].m1);
            putText(buf, r.Circles[k].m2);
            putText(buf, r.Circles[k].m3);
        }
        block = allocateBlock(buf.size());
        std::memcpy(block, buf.data(), buf.size());
        size = std::uint32_t(buf.size());
    }
    out.blob.reset(block);
    out.blobSize = size;
    out.distance = r.Distance;
    out.mark = r.Mark_Flag;
    out.source = r.Source_File;
}

void unpack(const PoiArray::Packed& in, POI_Record& r) {
    r.Distance = in.distance;
    r.Mark_Flag = in.mark;
    r.Source_File = in.source;
    if (!in.blob) return;
    const std::uint8_t* p = in.blob.get();
    for (int f = 0; f < kBlobFields; ++f) r.field(PoiField(f)) = getText(p);
    r.Bearing_Count = std::int16_t(getVarint(p));
    for (int k = 1; k <= r.Bearing_Count; ++k) {
        r.Bearings[k].m1 = getText(p);
        r.Bearings[k].m2 = getText(p);
        r.Bearings[k].m3 = getText(p);
    }
    r.Circle_Count = std::int16_t(getVarint(p));
    for (int k = 1; k <= r.Circle_Count; ++k) {
        r.Circles[k].m1 = getText(p);
        r.Circles[k].m2 = getText(p);
        r.Circles[k].m3 = getText(p);
    }
}

// Position of the counts after the text fields.
const std::uint8_t* afterFields(const std::uint8_t* p) {
    for (int f = 0; f < kBlobFields; ++f) skipText(p);
    return p;
}

} // namespace

// ---- PoiArray ----

PoiArray::PoiArray() = default;
PoiArray::~PoiArray() = default;

PoiArray::Packed* PoiArray::slot(long i) {
    if (i < 1 || i > kMaxPois) return nullptr;
    if (std::size_t(i) > slots_.size()) {
        // Room for the longest list at once: that is address space only (its
        // pages are touched as the list grows), and the slots never move.
        slots_.reserve(std::size_t(kMaxPois));
        slots_.resize(std::size_t(i));
    }
    return &slots_[std::size_t(i - 1)];
}

const PoiArray::Packed* PoiArray::slot(long i) const {
    if (i < 1 || i > count_ || std::size_t(i) > slots_.size()) return nullptr;
    return &slots_[std::size_t(i - 1)];
}

void PoiArray::setCount(long n) {
    ++version_;
    n = std::clamp<long>(n, 0, kMaxPois);
    if (std::size_t(n) < slots_.size()) {
        slots_.resize(std::size_t(n));
        if (n == 0) slots_.shrink_to_fit();
    }
    count_ = n;
}

POI_Record PoiArray::get(long i) const {
    POI_Record r;
    if (const Packed* p = slot(i)) unpack(*p, r);
    return r;
}

void PoiArray::set(long i, const POI_Record& r) {
    ++version_;
    if (Packed* p = slot(i)) pack(r, *p);
}

bool PoiArray::append(const POI_Record& r) {
    if (count_ >= kMaxPois) return false;
    set(count_ + 1, r);
    ++count_;
    return true;
}

bool PoiArray::appendFrom(PoiBatch& batch, std::size_t k) {
    ++version_;
    if (count_ >= kMaxPois || k >= batch.items_.size()) return false;
    *slot(count_ + 1) = std::move(batch.items_[k]);
    ++count_;
    return true;
}

QString PoiArray::field(long i, PoiField f) const {
    const Packed* p = slot(i);
    if (!p) return {};
    if (f == PoiField::Source_File) return p->source;
    if (!p->blob) return {};
    const std::uint8_t* q = p->blob.get();
    for (int k = 0; k < int(f); ++k) skipText(q);
    return getText(q);
}

void PoiArray::setField(long i, PoiField f, const QString& v) {
    ++version_;
    Packed* p = slot(i);
    if (!p) return;
    if (f == PoiField::Source_File) {
        p->source = v;
        return;
    }
    if (!p->blob) {
        POI_Record r;
        unpack(*p, r);
        r.field(f) = v;
        pack(r, *p);
        return;
    }
    // The new text goes between the bytes before and after the old one; the
    // other fields are copied as they are, not decoded and encoded again.
    const std::uint8_t* base = p->blob.get();
    const std::uint8_t* at = base;
    for (int k = 0; k < int(f); ++k) skipText(at);
    const std::uint8_t* after = at;
    skipText(after);
    thread_local std::string text;
    text.clear();
    putText(text, v);
    const std::size_t head = std::size_t(at - base);
    const std::size_t tail = p->blobSize - std::size_t(after - base);
    const std::size_t size = head + text.size() + tail;
    std::uint8_t* block = allocateBlock(size);
    std::memcpy(block, base, head);
    std::memcpy(block + head, text.data(), text.size());
    std::memcpy(block + head + text.size(), after, tail);
    p->blob.reset(block);
    p->blobSize = std::uint32_t(size);
}

double PoiArray::distance(long i) const {
    const Packed* p = slot(i);
    return p ? p->distance : 0.0;
}

void PoiArray::setDistance(long i, double km) {
    if (Packed* p = slot(i)) p->distance = km;
}

std::int16_t PoiArray::markFlag(long i) const {
    const Packed* p = slot(i);
    return p ? p->mark : 0;
}

void PoiArray::setMarkFlag(long i, std::int16_t v) {
    if (Packed* p = slot(i)) p->mark = v;
}

std::int16_t PoiArray::bearingCount(long i) const {
    const Packed* p = slot(i);
    if (!p || !p->blob) return 0;
    const std::uint8_t* q = afterFields(p->blob.get());
    return std::int16_t(getVarint(q));
}

std::int16_t PoiArray::circleCount(long i) const {
    const Packed* p = slot(i);
    if (!p || !p->blob) return 0;
    const std::uint8_t* q = afterFields(p->blob.get());
    const std::uint32_t bc = getVarint(q);
    for (std::uint32_t k = 0; k < bc * 3; ++k) skipText(q);
    return std::int16_t(getVarint(q));
}

void PoiArray::swap(long i, long j) {
    ++version_;
    Packed* a = slot(i);
    Packed* b = slot(j);
    if (a && b && a != b) std::swap(*a, *b);
}

void PoiArray::copy(long from, long to) {
    ++version_;
    if (from == to) return;
    Packed* src = slot(from);
    Packed* dst = slot(to);
    if (!src || !dst) return;
    // The block first: should it fail, the record is left whole as it was.
    std::uint8_t* block = nullptr;
    if (src->blob) {
        block = allocateBlock(src->blobSize);
        std::memcpy(block, src->blob.get(), src->blobSize);
    }
    dst->blob.reset(block);
    dst->blobSize = src->blobSize;
    dst->distance = src->distance;
    dst->mark = src->mark;
    dst->source = src->source;
}

void PoiArray::erase(long i) {
    ++version_;
    if (i < 1 || i > count_) return;
    if (std::size_t(i) <= slots_.size()) slots_.erase(slots_.begin() + (i - 1));
    --count_;
}

void PoiArray::permute(const std::vector<long>& order) {
    ++version_;
    const std::size_t n = slots_.size();
    if (order.size() == n) {
        // A permutation of every entry moves the records along its cycles,
        // without a second array of them.
        std::vector<char> seen(n, 0);
        bool whole = true;
        for (long from : order) {
            if (from < 1 || std::size_t(from) > n || seen[std::size_t(from - 1)]) {
                whole = false;
                break;
            }
            seen[std::size_t(from - 1)] = 1;
        }
        if (whole) {
            std::fill(seen.begin(), seen.end(), 0);
            for (std::size_t start = 0; start < n; ++start) {
                if (seen[start]) continue;
                Packed held = std::move(slots_[start]);
                std::size_t to = start;
                for (;;) {
                    seen[to] = 1;
                    const std::size_t from = std::size_t(order[to] - 1);
                    if (from == start) break;
                    slots_[to] = std::move(slots_[from]);
                    to = from;
                }
                slots_[to] = std::move(held);
            }
            return;
        }
    }
    std::vector<Packed> moved;
    moved.resize(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        long from = order[k];
        if (from >= 1 && std::size_t(from) <= slots_.size())
            moved[k] = std::move(slots_[std::size_t(from - 1)]);
    }
    for (std::size_t k = 0; k < moved.size() && k < slots_.size(); ++k)
        slots_[k] = std::move(moved[k]);
}

void PoiArray::clear() {
    ++version_;
    slots_.clear();
    slots_.shrink_to_fit();
    count_ = 0;
}

void PoiArray::exchange(PoiArray& other) noexcept {
    std::swap(count_, other.count_);
    slots_.swap(other.slots_);
    version_ = other.version_ = std::max(version_, other.version_) + 1;
}

void PoiArray::storedTexts(long i, POI_Stored_Texts& out) const {
    const Packed* p = slot(i);
    if (!p || !p->blob) {
        out.fields.fill({});
        out.bearingCount = out.circleCount = 0;
        return;
    }
    const std::uint8_t* q = p->blob.get();
    for (QByteArrayView& f : out.fields) f = viewText(q);
    out.bearingCount = int(getVarint(q));
    for (int k = 1; k <= out.bearingCount; ++k)
        for (QByteArrayView& t : out.bearings[std::size_t(k)]) t = viewText(q);
    out.circleCount = int(getVarint(q));
    for (int k = 1; k <= out.circleCount; ++k)
        for (QByteArrayView& t : out.circles[std::size_t(k)]) t = viewText(q);
}

QString Stored_Text_String(QByteArrayView stored) {
    return decodeText(reinterpret_cast<const std::uint8_t*>(stored.data()),
                      std::uint32_t(stored.size()));
}

std::size_t PoiArray::packedBytes() const {
    // The slots in use: the rest of the reserved room is untouched address space.
    std::size_t total = slots_.size() * sizeof(Packed);
    for (const Packed& p : slots_) total += p.blobSize;
    return total;
}

// ---- PoiBatch ----

PoiBatch::PoiBatch() = default;
PoiBatch::~PoiBatch() = default;
PoiBatch::PoiBatch(PoiBatch&&) noexcept = default;
PoiBatch& PoiBatch::operator=(PoiBatch&&) noexcept = default;

void PoiBatch::add(const POI_Record& r) {
    // Should the room for the entry itself not be had, nothing was added and
    // nothing is taken back.
    PoiArray::Packed& entry = items_.emplace_back();
    try {
        pack(r, entry);
    } catch (...) {
        items_.pop_back(); // a record that could not be packed is not added
        throw;
    }
}

std::size_t PoiBatch::size() const {
    return items_.size();
}

void PoiBatch::clear() {
    items_.clear();
}

// ---- Caption and refresh hooks ----

namespace {
QString g_caption = Plain_Title;
std::function<void()> g_listHook;
std::function<void(const QString&)> g_captionHook;
} // namespace

QString Caption() {
    return g_caption;
}

void Set_Caption(const QString& caption) {
    g_caption = caption;
    if (g_captionHook) g_captionHook(caption);
}

QString Document_Caption(const QString& path) {
    QString shown = path.size() > 70 ? QStringLiteral("...") + path.right(65) : path;
    return shown + QStringLiteral(" - ") + Plain_Title;
}

void POI_List_Update() {
    if (g_listHook) g_listHook();
}

void Set_POI_List_Update_Hook(std::function<void()> hook) {
    g_listHook = std::move(hook);
}
void Set_Caption_Hook(std::function<void(const QString&)> hook) {
    g_captionHook = std::move(hook);
}

List_Before_Read::List_Before_Read(int mode)
    : replacing_(mode == 0), pois_(POI_Count()), routes_(Route_Table), points_(Route_Points),
      routeCount_(Route_Count), pointCount_(Route_Point_Count), currentPoi_(Current_POI),
      pageTop_(Page_Top) {
    if (replacing_) POI_Array.exchange(kept_);
}

List_Before_Read::~List_Before_Read() = default;

void List_Before_Read::restore() noexcept {
    if (replacing_)
        POI_Array.exchange(kept_);
    else
        POI_Array.setCount(pois_);
    // Both swaps only trade buffers: nothing to allocate when memory has run out.
    std::swap(Route_Table, routes_);
    std::swap(Route_Points, points_);
    Route_Count = routeCount_;
    Route_Point_Count = pointCount_;
    Current_POI = currentPoi_;
    Page_Top = pageTop_;
}

void Reset_Document() {
    POI_Array.clear();
    Route_Table.clear();
    Route_Points.clear();
    Route_Count = 0;
    Route_Point_Count = 0;
    Recent_Files.fill(QString());
    Current_POI = 0;
    Page_Top = 0;
    Modified_Flag = 0;
    Current_File.clear();
    Last_Folder.clear();
    UTF8_Flag = 0;
    Scroll_Step = 1;
    Screen_Size.clear();
    Find_Text.clear();
    Find_Last_Index = 0;
    Find_Any_Word = 0;
    Dup_Threshold = 0.0;
    Route_Search_Distance.clear();
    Autosave_Counter = 0;
    Filter_Index = 0;
    GPX_Handover_Flag = 0;
    MGLN_Check_A = 0;
    MGLN_Check_B = 0;
    g_caption = Plain_Title;
}

} // namespace qvn
