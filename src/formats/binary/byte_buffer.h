#pragma once

// Bytes of binary files in memory: reading a file whole and taking it apart
// with reads that can never leave the buffer (Byte_Reader), and building a
// file from little-endian fields, with sizes patched in once they are known,
// then writing it in one piece (Byte_Writer). Every binary reader and writer
// (OV2, MGLN, EXIF, GPI, BMP, the XLS workbook records) goes through these.

#include "platform/input_file.h"
#include "platform/save_commit.h"
#include "services/ordered_parts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <bit>
#include <cstdint>
#include <utility>

namespace qvn {

enum class Byte_Order { Little, Big };

// A read-only view of a file's bytes. Positions are 64-bit, so a position
// plus a length taken from the file cannot wrap around. Every read checks that
// all its bytes lie inside the buffer: a read that would leave it fails
// (returns false) and leaves its result untouched.
class Byte_Reader {
public:
    Byte_Reader() = default;
    explicit Byte_Reader(QByteArrayView bytes, Byte_Order order = Byte_Order::Little)
        : data_(reinterpret_cast<const std::uint8_t*>(bytes.data())), size_(bytes.size()),
          order_(order) {}

    qint64 size() const { return size_; }
    Byte_Order order() const { return order_; }
    void setOrder(Byte_Order order) { order_ = order; }

    // True when the count bytes from pos all lie inside the buffer.
    bool contains(qint64 pos, qint64 count) const {
        return pos >= 0 && count >= 0 && pos <= size_ && count <= size_ - pos;
    }

    bool u8(qint64 pos, std::uint8_t& value) const {
        if (!contains(pos, 1)) return false;
        value = data_[pos];
        return true;
    }
    bool u16(qint64 pos, std::uint16_t& value) const {
        if (!contains(pos, 2)) return false;
        const std::uint8_t* p = data_ + pos;
        value = order_ == Byte_Order::Little ? std::uint16_t(p[0] | (p[1] << 8))
                                             : std::uint16_t((p[0] << 8) | p[1]);
        return true;
    }
    bool u32(qint64 pos, std::uint32_t& value) const {
        if (!contains(pos, 4)) return false;
        const std::uint8_t* p = data_ + pos;
        value = order_ == Byte_Order::Little
                    ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                          std::uint32_t(p[3]) << 24
                    : std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 |
                          std::uint32_t(p[0]) << 24;
        return true;
    }
    // The IEEE 754 double of the eight bytes at pos.
    bool f64(qint64 pos, double& value) const {
        std::uint32_t a = 0, b = 0;
        if (!contains(pos, 8)) return false;
        u32(pos, a);
        u32(pos + 4, b);
        const std::uint64_t bits =
            order_ == Byte_Order::Little ? std::uint64_t(b) << 32 | a : std::uint64_t(a) << 32 | b;
        value = std::bit_cast<double>(bits);
        return true;
    }
    // The signed 32-bit value of the four bytes at pos (-2147483648 to 2147483647).
    bool byte2long(qint64 pos, std::int32_t& value) const {
        std::uint32_t u = 0;
        if (!u32(pos, u)) return false;
        value = std::int32_t(u);
        return true;
    }
    // The signed 16-bit value of the two bytes at pos (-32768 to 32767).
    bool byte2int(qint64 pos, std::int32_t& value) const {
        std::uint16_t u = 0;
        if (!u16(pos, u)) return false;
        value = std::int16_t(u);
        return true;
    }

    // The first position p, from start upwards, where the pattern's bytes
    // stand. Positions start to limit + 1 are tried (start itself always, even
    // when it lies beyond limit); a pattern that would run past the end of the
    // buffer never matches. -1 when none matched. Byte for byte, so letters
    // differ by case.
    qint64 find_bytes(qint64 start, qint64 limit, QByteArrayView pattern) const;

    // The first position from pos on whose byte is not zero, or size() when
    // only zero bytes follow.
    qint64 first_nonzero(qint64 pos) const;

    // The count bytes at pos, or false when they do not all lie inside.
    bool bytes(qint64 pos, qint64 count, QByteArrayView& out) const {
        if (!contains(pos, count)) return false;
        out = QByteArrayView(reinterpret_cast<const char*>(data_) + pos, count);
        return true;
    }

    // A reader of the count bytes at pos alone (in the same byte order), so
    // that a part of the file, a record say, can be read without any read
    // leaving it; false (out untouched) when they do not all lie inside.
    bool sub(qint64 pos, qint64 count, Byte_Reader& out) const {
        if (!contains(pos, count)) return false;
        out.data_ = data_ + pos;
        out.size_ = count;
        out.order_ = order_;
        return true;
    }

    // A text of one byte per character stored from pos: the bytes up to the
    // first zero byte, at most maxLength of them, never past the end of the
    // buffer. terminated tells whether a zero byte ended it (false when the
    // length limit or the end of the buffer did). Empty when pos lies outside.
    QByteArrayView text(qint64 pos, qint64 maxLength, bool* terminated = nullptr) const;

private:
    const std::uint8_t* data_ = nullptr;
    qint64 size_ = 0;
    Byte_Order order_ = Byte_Order::Little;
};

class Byte_Writer;

// A few fields gathered on the stack and then appended, or written over bytes
// already there, in one piece: many small records (POIs, cells) are built
// with few appends. It holds at most kCapacity bytes; a field that would not
// fit is left out (a fault of the caller, who knows the record's layout).
class Byte_Fields {
public:
    static constexpr int kCapacity = 64;

    explicit Byte_Fields(Byte_Order order = Byte_Order::Little) : order_(order) {}

    Byte_Fields& u8(std::uint8_t v) { return put(v, 1); }
    Byte_Fields& u16(std::uint16_t v) { return put(v, 2); }
    Byte_Fields& u32(std::uint32_t v) { return put(v, 4); }
    Byte_Fields& i32(std::int32_t v) { return put(std::uint32_t(v), 4); }
    Byte_Fields& f64(double v) { return put(std::bit_cast<std::uint64_t>(v), 8); }

    qint64 size() const { return n_; }
    // The bytes gathered; they live as long as this object.
    QByteArrayView view() const { return QByteArrayView(b_, n_); }
    // Appends the fields gathered to out and starts again empty.
    void append_to(QByteArray& out) {
        out.append(b_, n_);
        n_ = 0;
    }
    void append_to(Byte_Writer& out);

private:
    Byte_Fields& put(std::uint64_t v, int width) {
        Q_ASSERT(n_ + width <= kCapacity);
        if (n_ + width > kCapacity) return *this;
        for (int k = 0; k < width; ++k) {
            const int shift = order_ == Byte_Order::Little ? 8 * k : 8 * (width - 1 - k);
            b_[n_ + k] = char(v >> shift);
        }
        n_ += width;
        return *this;
    }
    char b_[kCapacity];
    int n_ = 0;
    Byte_Order order_;
};

// Writes with's bytes over those of bytes from pos; false (nothing written)
// when they do not all lie inside bytes.
bool Patch_Bytes(QByteArray& bytes, qint64 pos, QByteArrayView with);

// A file being built in memory, field after field, in one byte order
// (little-endian unless told otherwise). A size that is only known later is
// written as a placeholder first and patched afterwards.
class Byte_Writer {
public:
    explicit Byte_Writer(Byte_Order order = Byte_Order::Little) : order_(order) {}

    qint64 size() const { return bytes_.size(); }
    const QByteArray& bytes() const { return bytes_; }
    QByteArray take() { return std::exchange(bytes_, QByteArray()); }
    void reserve(qint64 n) { bytes_.reserve(n); }

    void append_u8(std::uint8_t v) { bytes_.append(char(v)); }
    void append_u16(std::uint16_t v) { append_bytes(Byte_Fields(order_).u16(v).view()); }
    void append_u32(std::uint32_t v) { append_bytes(Byte_Fields(order_).u32(v).view()); }
    void append_i16(std::int16_t v) { append_u16(std::uint16_t(v)); }
    void append_i32(std::int32_t v) { append_u32(std::uint32_t(v)); }
    void append_f64(double v) { append_bytes(Byte_Fields(order_).f64(v).view()); }
    void append_bytes(QByteArrayView b) { bytes_.append(b.data(), b.size()); }
    void append_zeros(qint64 n) {
        if (n > 0) bytes_.append(n, '\0');
    }
    // A text field of a fixed width: the text's bytes, cut to the width when
    // longer (so no later field moves), then zero bytes up to the width.
    void append_field(QByteArrayView text, qint64 width);

    // Four (two, one) bytes of 0 to be patched later; returns their position.
    qint64 placeholder_u32() {
        const qint64 at = size();
        append_u32(0);
        return at;
    }
    // Writes over bytes already appended; false (nothing written) when they do
    // not all lie inside what was written so far.
    bool patch_u8(qint64 pos, std::uint8_t v);
    bool patch_u16(qint64 pos, std::uint16_t v);
    bool patch_u32(qint64 pos, std::uint32_t v);
    bool patch(qint64 pos, QByteArrayView bytes) { return Patch_Bytes(bytes_, pos, bytes); }

private:
    QByteArray bytes_;
    Byte_Order order_;
};

inline void Byte_Fields::append_to(Byte_Writer& out) {
    out.append_bytes(view());
    n_ = 0;
}

// The whole of an open input, as it was at the open; false when it could not
// all be read.
bool Read_Whole_Input(const platform::Input_File& input, QByteArray& bytes);
// The whole of a binary reader's input, opened by Open_Reader_Input: bytes
// holds it as it was when it was opened and the result is true. A file that
// cannot be read whole says so with a message and clears path.
bool Load_File_Bytes(QString& path, const platform::Input_File& input, QByteArray& bytes);

// The input up to where the zero bytes that end it begin
// (Input_File::zeroTail), and at most slack of those zeros after it: a record
// that the zeros cut is judged with a few of them, and the rest, known to be
// zeros, is never read or held. The same message and result as
// Load_File_Bytes.
bool Load_File_Bytes_To_Zero_Tail(QString& path, const platform::Input_File& input, qint64 slack,
                                  QByteArray& bytes);

// The first count bytes of the input (fewer when it is shorter), read without
// the rest: a reader refuses a file whose start no file of its format has
// before it loads the file whole. False when its start cannot be read; the
// whole read then says why.
bool Read_File_Head(const platform::Input_File& input, qint64 count, QByteArray& head);

// Writes bytes to path in one piece, through a temporary file beside it that
// replaces the old file only when everything was written: a failure leaves the
// old file (or no file) as it was. True on success.
bool Write_File_Bytes(const QString& path, QByteArrayView bytes);

// The same for a file made of count parts that produce(k, part) builds on
// several threads (each part starts empty); this thread writes each part as
// soon as it and the parts before it are done.
template <class Produce>
bool Write_File_In_Parts(const QString& path, std::size_t count, Produce&& produce) {
    platform::Output_File file(path);
    if (!file.open()) return false;
    const bool written = Produce_In_Order<Byte_Writer>(
        count,
        [&](std::size_t k, Byte_Writer& part) {
            part.take();
            produce(k, part);
        },
        [&](std::size_t, const Byte_Writer& part) {
            return file.write(part.bytes()) == part.size();
        });
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return platform::commitSaveFile(file);
}

} // namespace qvn
