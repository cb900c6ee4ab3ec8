/*
 * Holds the out-of-line parts of the byte reader and writer, and the file loading and saving they
 * are used with. Reader searches work on the raw buffer with memchr, memcmp and word-sized
 * compares, bounded by size_. Writer patches turn a value into bytes of the writer's byte order
 * through Byte_Fields, then go through Patch_Bytes, which refuses any range outside the bytes.
 * Loading reads the input's start into a buffer sized beforehand; on a failed read, loaded tells
 * the user and clears both the buffer and the path. Saving writes to an Output_File that is
 * committed only after a complete write.
 */
#include "formats/binary/byte_buffer.h"

#include "document/read_status.h"
#include "platform/input_file.h"
#include "platform/save_commit.h"
#include "services/huge_pages.h"
#include "services/user_io.h"

#include <algorithm>
#include <cstring>

namespace qvn {

qint64 Byte_Reader::find_bytes(qint64 start, qint64 limit, QByteArrayView pattern) const {
    const qint64 n = pattern.size();
    if (start < 0) start = 0;
    if (n == 0) return contains(start, 0) ? start : -1;
    // The last position tried is limit + 1, and never one whose pattern would
    // run past the end.
    const qint64 last = std::min(std::max(limit, start - 1) + 1, size_ - n);
    const auto* pat = reinterpret_cast<const std::uint8_t*>(pattern.data());
    for (qint64 p = start; p <= last; ++p) {
        // memchr jumps to the next byte equal to the pattern's first, and only there is the whole
        // pattern compared. Example: a 10-byte buffer, a 3-byte pattern, start 0 and limit 20 give
        // last = min(21, 7) = 7, so p runs from 0 to 7 and memcmp never reads past byte 9. A
        // pattern longer than the buffer makes last negative, so nothing is tried.
        const void* hit = std::memchr(data_ + p, pat[0], std::size_t(last - p + 1));
        if (!hit) return -1;
        // After a mismatch at the hit, the loop's ++p resumes the search one byte past it.
        p = static_cast<const std::uint8_t*>(hit) - data_;
        if (std::memcmp(data_ + p, pat, std::size_t(n)) == 0) return p;
    }
    return -1;
}

qint64 Byte_Reader::first_nonzero(qint64 pos) const {
    if (pos < 0) pos = 0;
    // Eight bytes at a time: a run of zero bytes may be as long as the file.
    while (pos + 8 <= size_) {
        std::uint64_t w = 0;
        std::memcpy(&w, data_ + pos, sizeof w);
        if (w != 0) break;
        pos += 8;
    }
    while (pos < size_ && data_[pos] == 0) ++pos;
    return std::min(pos, size_);
}

QByteArrayView Byte_Reader::text(qint64 pos, qint64 maxLength, bool* terminated) const {
    if (terminated) *terminated = false;
    if (pos < 0 || pos >= size_ || maxLength <= 0) return {};
    const qint64 span = std::min(maxLength, size_ - pos);
    const auto* start = reinterpret_cast<const char*>(data_) + pos;
    const void* zero = std::memchr(start, 0, std::size_t(span));
    // Without a zero byte the whole span is the text, and terminated stays false.
    const qint64 len = zero ? static_cast<const char*>(zero) - start : span;
    if (terminated) *terminated = zero != nullptr;
    return QByteArrayView(start, len);
}

void Byte_Writer::append_field(QByteArrayView text, qint64 width) {
    if (width <= 0) return;
    const qint64 n = std::min<qint64>(text.size(), width);
    bytes_.append(text.data(), n);
    append_zeros(width - n);
}

bool Byte_Writer::patch_u8(qint64 pos, std::uint8_t v) {
    const char b = char(v);
    return patch(pos, QByteArrayView(&b, 1));
}

bool Byte_Writer::patch_u16(qint64 pos, std::uint16_t v) {
    // Byte_Fields gives the value's bytes in this writer's byte order, so patched fields match
    // appended ones.
    return patch(pos, Byte_Fields(order_).u16(v).view());
}

bool Byte_Writer::patch_u32(qint64 pos, std::uint32_t v) {
    return patch(pos, Byte_Fields(order_).u32(v).view());
}

bool Patch_Bytes(QByteArray& bytes, qint64 pos, QByteArrayView with) {
    // Comparing pos with the size minus the patch length, rather than adding them, keeps the check
    // from overflowing.
    if (pos < 0 || pos > bytes.size() - with.size()) return false;
    // An empty view may have no data at all, and memcpy takes no null pointer.
    if (with.isEmpty()) return true;
    std::memcpy(bytes.data() + pos, with.data(), std::size_t(with.size()));
    return true;
}

namespace {

// The first count bytes of the input into bytes.
bool readInputStart(const platform::Input_File& input, qint64 count, QByteArray& bytes) {
    bytes.clear();
    bytes.resize(qsizetype(count));
    // Filled at once: backed by huge pages, a file of hundreds of MiB costs a
    // few hundred faults instead of one per 4 KiB.
    Advise_Huge_Pages(bytes.data(), std::size_t(bytes.size()));
    // A short or failed read gives false while the buffer keeps its full size; loaded then clears
    // it.
    return input.readAt(0, bytes.data(), bytes.size()) == bytes.size();
}

bool loaded(bool read, QString& path, QByteArray& bytes) {
    if (read) return true;
    bytes.clear();
    // The bytes and the path are cleared after the user is told, so a caller never keeps a partial
    // file.
    userIo().message(Reader_Cannot_Read_Text(path), {}, MsgIcon::Exclamation);
    path.clear();
    return false;
}

} // namespace

bool Read_Whole_Input(const platform::Input_File& input, QByteArray& bytes) {
    return readInputStart(input, input.size(), bytes);
}

bool Load_File_Bytes(QString& path, const platform::Input_File& input, QByteArray& bytes) {
    return loaded(Read_Whole_Input(input, bytes), path, bytes);
}

bool Load_File_Bytes_To_Zero_Tail(QString& path, const platform::Input_File& input, qint64 slack,
                                  QByteArray& bytes) {
    // Example: size 1000, zeroTail 600 and slack 16 give 616 bytes. A negative slack counts as 0,
    // and the count never exceeds the file's size.
    const qint64 count = std::min(input.size(), input.zeroTail() + std::max<qint64>(slack, 0));
    return loaded(readInputStart(input, count, bytes), path, bytes);
}

bool Read_File_Head(const platform::Input_File& input, qint64 count, QByteArray& head) {
    head.resize(qsizetype(std::min(count, input.size())));
    const qint64 got = input.readAt(0, head.data(), head.size());
    // A failed read (a negative count) leaves head empty and gives false; a short read keeps only
    // the bytes read and gives true.
    head.resize(qsizetype(std::max<qint64>(got, 0)));
    return got >= 0;
}

bool Write_File_Bytes(const QString& path, QByteArrayView bytes) {
    platform::Output_File file(path);
    if (!file.open()) return false;
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        // cancelWriting drops the partial output, so the old file stays as it was.
        file.cancelWriting();
        return false;
    }
    return platform::commitSaveFile(file);
}

} // namespace qvn
