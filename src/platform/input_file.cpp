#include "platform/input_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvn::platform {

namespace {

// A hash of bytes by where they stand in the file: the sum over the file's
// 8-byte words w(i) of w(i) * K^(M - i), modulo the prime 2^61 - 1, for a key
// K drawn at random and M the file's count of words. Its terms add up, so
// ranges read in any order, on any thread and cut anywhere (a word cut in two
// adds its two parts) give one sum for all they covered; two different
// contents of the same ranges give the same sum only by a chance of about
// one in 2^61 / M.
class Position_Hash {
public:
    explicit Position_Hash(qint64 size) : words_(std::uint64_t(size / 8 + 1)) {
        std::random_device random;
        key_ = fold((std::uint64_t(random()) << 32) ^ random()) % (kPrime - 2) + 2;
        key2_ = mul(key_, key_);
        key3_ = mul(key2_, key_);
        key4_ = mul(key3_, key_);
    }

    static std::uint64_t add(std::uint64_t a, std::uint64_t b) { return fold(a + b); }

    // The term of the n bytes at offset.
    std::uint64_t of(qint64 offset, const char* data, qint64 n) const {
        if (n <= 0) return 0;
        const qint64 end = offset + n;
        // A word that the range holds only part of: its bytes where they
        // stand in the word, the others zero.
        auto part = [&](qint64 from, qint64 to) {
            std::uint64_t w = 0;
            std::memcpy(reinterpret_cast<char*>(&w) + (from % 8), data + (from - offset),
                        std::size_t(to - from));
            return w;
        };
        auto word = [&](qint64 at) {
            std::uint64_t w;
            std::memcpy(&w, data + (at - offset), sizeof w);
            return w;
        };
        // Horner's rule from the range's first word to its last: acc is then
        // the sum of w(i) * K^(last - i).
        qint64 at = offset;
        std::uint64_t acc = 0;
        if (at % 8 != 0) {
            const qint64 to = std::min(end, (at / 8 + 1) * 8);
            acc = fold(part(at, to));
            at = to;
        }
        for (; end - at >= 32; at += 32) {
            const Wide z = Wide(acc) * key4_ + Wide(word(at)) * key3_ + Wide(word(at + 8)) * key2_ +
                           Wide(word(at + 16)) * key_ + word(at + 24);
            acc = fold(z);
        }
        for (; end - at >= 8; at += 8) acc = fold(Wide(acc) * key_ + word(at));
        if (at < end) acc = fold(Wide(acc) * key_ + part(at, end));
        const std::uint64_t last = std::uint64_t((end - 1) / 8);
        return mul(acc, power(words_ - last));
    }

private:
    using Wide = unsigned __int128;
    static constexpr std::uint64_t kPrime = (std::uint64_t(1) << 61) - 1;

    static std::uint64_t fold(Wide z) {
        const Wide s = (z & kPrime) + (z >> 61);
        const std::uint64_t r = std::uint64_t(s & kPrime) + std::uint64_t(s >> 61);
        return r >= kPrime ? r - kPrime : r;
    }
    static std::uint64_t mul(std::uint64_t a, std::uint64_t b) { return fold(Wide(a) * b); }
    std::uint64_t power(std::uint64_t e) const {
        std::uint64_t result = 1, base = key_;
        for (; e > 0; e >>= 1) {
            if (e & 1) result = mul(result, base);
            base = mul(base, base);
        }
        return result;
    }

    std::uint64_t words_;
    std::uint64_t key_ = 0, key2_ = 0, key3_ = 0, key4_ = 0;
};

constexpr qint64 kBlock = qint64(1) << 20;

} // namespace

// The ranges readAt gave, joined where they meet, and the sum of their
// bytes' hash. Many scattered small reads would make a long list: past
// kMaxRanges the record gives up, and a file whose change time moved can then
// no longer be vouched for.
class Input_File::Read_Record {
public:
    explicit Read_Record(qint64 size) : hash(size) {}

    void note(qint64 offset, const char* data, qint64 n) {
        if (n <= 0) return;
        const qint64 end = offset + n;
        {
            const std::lock_guard lock(mutex);
            if (gaveUp || covered(offset, end)) return;
        }
        // Most reads cover bytes read before by no one: their sum is taken
        // without holding up the other threads' reads.
        const std::uint64_t whole = hash.of(offset, data, n);
        const std::lock_guard lock(mutex);
        if (gaveUp) return;
        const std::vector<std::pair<qint64, qint64>> gaps = gapsIn(offset, end);
        if (gaps.size() == 1 && gaps[0] == std::pair(offset, end)) {
            sum = Position_Hash::add(sum, whole);
        } else {
            // Bytes read twice count once: as the first read gave them (a
            // later read that met other bytes there met a changed file, and
            // the comparison at the end finds it).
            for (const auto& [from, to] : gaps)
                sum = Position_Hash::add(sum, hash.of(from, data + (from - offset), to - from));
        }
        for (const auto& [from, to] : gaps) insert(from, to);
        if (ranges.size() > kMaxRanges) {
            gaveUp = true;
            ranges.clear();
        }
    }

    static constexpr std::size_t kMaxRanges = 1 << 14;
    std::mutex mutex;
    Position_Hash hash;
    std::map<qint64, qint64> ranges; // start -> end, neither touching another
    std::uint64_t sum = 0;
    bool gaveUp = false;
    // The change time at which the bytes last compared equal.
    qint64 vouchedAt = -1;
    // A write to the file was seen since its open.
    bool written = false;

private:
    bool covered(qint64 from, qint64 to) const {
        auto it = ranges.upper_bound(from);
        if (it == ranges.begin()) return false;
        --it;
        return it->first <= from && it->second >= to;
    }
    std::vector<std::pair<qint64, qint64>> gapsIn(qint64 from, qint64 to) const {
        std::vector<std::pair<qint64, qint64>> gaps;
        auto it = ranges.upper_bound(from);
        if (it != ranges.begin() && std::prev(it)->second > from) from = std::prev(it)->second;
        for (; from < to; ++it) {
            if (it == ranges.end() || it->first >= to) {
                gaps.emplace_back(from, to);
                break;
            }
            if (it->first > from) gaps.emplace_back(from, it->first);
            from = std::max(from, it->second);
        }
        return gaps;
    }
    void insert(qint64 from, qint64 to) {
        auto next = ranges.lower_bound(from);
        if (next != ranges.begin() && std::prev(next)->second == from) {
            --next;
            from = next->first;
            next = ranges.erase(next);
        }
        if (next != ranges.end() && next->first == to) {
            to = next->second;
            ranges.erase(next);
        }
        ranges.emplace(from, to);
    }
};

Input_File::Input_File() = default;

std::shared_ptr<const Input_File> Input_File::open(const QString& path) {
    std::shared_ptr<Input_File> file(new Input_File);
    if (path.isEmpty()) return file;
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK a named pipe would hold the open until a writer
    // came; a terminal must not become the program's own.
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return file;
        // Some nodes cannot be opened at all (a socket); they are said to be
        // what they are. Nothing is read from the name after this.
        struct stat st {};
        if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            file->outcome_ = Outcome::Not_Plain;
            return file;
        }
        file->outcome_ = Outcome::Failed;
        file->error_ = error;
        return file;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        file->outcome_ = Outcome::Failed;
        file->error_ = errno;
        ::close(fd);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file->outcome_ = Outcome::Not_Plain;
        ::close(fd);
        return file;
    }
    // A plain file never waits; its reads are then made as on any file.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file->fd_ = fd;
    // Writes to the open file from now on are told, whatever name they come
    // through and whatever times they put back; the state the comparisons
    // start from is taken after the watch began.
    file->writes_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (file->writes_ >= 0) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::inotify_add_watch(file->writes_, self.constData(), IN_MODIFY) < 0) {
            ::close(file->writes_);
            file->writes_ = -1;
        }
    }
    if (::fstat(fd, &st) != 0) {
        file->outcome_ = Outcome::Failed;
        file->error_ = errno;
        file->fd_ = -1;
        ::close(fd);
        return file;
    }
    file->size_ = qint64(st.st_size);
    file->opened_ = stampOf(st);
    file->record_ = std::make_unique<Read_Record>(file->size_);
    file->outcome_ = Outcome::Open;
    return file;
}

Input_File::~Input_File() {
    if (writes_ >= 0) ::close(writes_);
    if (fd_ >= 0) ::close(fd_);
}

QString Input_File::reason() const {
    return error_ != 0 ? QString::fromLocal8Bit(std::strerror(error_)) : QString();
}

qint64 Input_File::readAt(qint64 offset, char* data, qint64 n) const {
    if (fd_ < 0 || offset < 0 || n < 0) return -1;
    if (offset >= size_) return 0;
    const qint64 got = readRaw(offset, data, std::min(n, size_ - offset));
    if (got > 0) record_->note(offset, data, got);
    return got;
}

qint64 Input_File::readRaw(qint64 offset, char* data, qint64 n) const {
    qint64 done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, data + done, std::size_t(n - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        if (got == 0) break; // cut short since the open
        done += got;
    }
    return done;
}

int Input_File::duplicate() const {
    if (fd_ < 0) return -1;
    recordWhole();
    return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

void Input_File::recordWhole() const {
    std::call_once(wholeOnce_, [this] {
        std::vector<char> block;
        const qint64 end = zeroTail();
        for (qint64 at = 0; at < end;) {
            block.resize(std::size_t(std::min(kBlock, end - at)));
            const qint64 got = readAt(at, block.data(), qint64(block.size()));
            if (got <= 0) {
                // What the descriptor will give cannot be vouched for.
                const std::lock_guard lock(record_->mutex);
                record_->gaveUp = true;
                record_->ranges.clear();
                return;
            }
            at += got;
        }
    });
}

qint64 Input_File::zeroTail() const {
    std::call_once(tailOnce_, [this] {
        tail_ = endOfLastByte(0);
        tailFound_ = true;
    });
    return tail_;
}

qint64 Input_File::endOfLastByte(qint64 floor) const {
    if (fd_ < 0) return floor;
    constexpr qint64 kPage = 4096;
    std::vector<char> block;
    qint64 end = size_;
    // How far below end the next look for data reaches: it doubles over each
    // stretch found to be a hole, so that a hole of any size costs a few
    // looks; reads stay a block long.
    qint64 reach = kBlock;
    // The first data at or after at, or -1 when there is none below end; at
    // itself where the file system cannot tell.
    auto dataFrom = [&](qint64 at) -> qint64 {
        // SEEK_DATA moves the descriptor's offset, which no read here uses
        // (all are pread).
        const off_t data = ::lseek(fd_, off_t(at), SEEK_DATA);
        if (data < 0) return errno == ENXIO ? -1 : at;
        return qint64(data) < end ? qint64(data) : -1;
    };
    while (end > floor) {
        // The blocks are aligned, so after the first one each is a whole
        // one; the first stays small for the many files that end in text.
        const qint64 start =
            end == size_ ? std::max(floor, (end - 1) & ~(kPage - 1)) : std::max(floor, end - reach);
        // A hole reads as zeros without being read.
        const qint64 data = dataFrom(start);
        if (data < 0) {
            end = start;
            reach = std::min(reach * 2, qint64(1) << 50);
            continue;
        }
        reach = kBlock;
        // Far below end: the holes between the last data and end are found
        // by halving, down to a page, not read.
        const bool far = end - data > kBlock;
        for (qint64 low = data; far && end - low > kPage;) {
            const qint64 mid = (low + (end - low) / 2) & ~(kPage - 1);
            if (mid <= low) break;
            const qint64 next = dataFrom(mid);
            if (next < 0)
                end = mid;
            else
                low = next;
        }
        const qint64 from = std::max({start, end - kBlock, data});
        block.resize(std::size_t(end - from));
        const qint64 got = readRaw(from, block.data(), end - from);
        // A file cut short meanwhile ends where it now ends; a failed read
        // is left to the reader's own read to say.
        if (got < 0) return end;
        const char* b = block.data();
        qint64 k = got;
        while (k >= 8) {
            std::uint64_t w = 0;
            std::memcpy(&w, b + k - 8, sizeof w);
            if (w != 0) break;
            k -= 8;
        }
        while (k > 0 && b[k - 1] == 0) --k;
        if (k > 0) return from + k;
        // Below the data found, down to start, is a hole.
        end = from == data ? start : from;
    }
    return floor;
}

Input_File::Stamp Input_File::stampOf(const struct stat& st) {
    constexpr qint64 kNano = 1000000000;
    Stamp s;
    s.size = qint64(st.st_size);
    s.modified = qint64(st.st_mtim.tv_sec) * kNano + qint64(st.st_mtim.tv_nsec);
    s.changed = qint64(st.st_ctim.tv_sec) * kNano + qint64(st.st_ctim.tv_nsec);
    return s;
}

bool Input_File::sameBytesAsRead() const {
    Read_Record& r = *record_;
    if (r.gaveUp) return false;
    std::vector<char> block;
    std::uint64_t sum = 0;
    for (const auto& [from, to] : r.ranges) {
        for (qint64 at = from; at < to;) {
            block.resize(std::size_t(std::min(kBlock, to - at)));
            const qint64 got = readRaw(at, block.data(), qint64(block.size()));
            if (got <= 0) return false;
            sum = Position_Hash::add(sum, r.hash.of(at, block.data(), got));
            at += got;
        }
    }
    if (sum != r.sum) return false;
    // The readers stop where the zeros that end the file begin: those zeros
    // must still be all there is after it.
    return !tailFound_ || endOfLastByte(tail_) == tail_;
}

bool Input_File::writtenSinceOpen() const {
    Read_Record& r = *record_;
    if (writes_ < 0 || r.written) return r.written;
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t got = ::read(writes_, events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            // An overflowed queue may have lost a write.
            if (e->mask & (IN_MODIFY | IN_Q_OVERFLOW)) r.written = true;
            at += ssize_t(sizeof(inotify_event)) + ssize_t(e->len);
        }
    }
    return r.written;
}

bool Input_File::changedSinceOpen() const {
    if (fd_ < 0) return false;
    // An open file whose state the system no longer gives cannot be vouched
    // for.
    auto stampNow = [this](Stamp& s) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return false;
        s = stampOf(st);
        return true;
    };
    Stamp now;
    if (!stampNow(now)) return true;
    // A write or a cut changes the size or the modification time.
    if (now.size != opened_.size || now.modified != opened_.modified) return true;
    if (now.changed == opened_.changed) return false;
    // The modification time can be set back after a rewrite (a copy that
    // keeps the times, a sync tool), but then the change time still moves,
    // and nobody can set it. It also moves for what leaves the bytes as they
    // were: a new mode, a new access time, a name of the file that comes or
    // goes (another file renamed over it). Which of them it was, the bytes
    // read tell: compared with the file as it now stands, they must be the
    // same. The comparison holds for as long as the change time stays.
    // A write since the open may have put other bytes where the reads were
    // still to come, so that what was read is the same as what the file now
    // holds, and yet no longer what was opened.
    const std::lock_guard lock(record_->mutex);
    if (writtenSinceOpen()) return true;
    if (record_->vouchedAt == now.changed) return false;
    if (!sameBytesAsRead()) return true;
    Stamp after;
    if (!stampNow(after) || after.size != now.size || after.modified != now.modified ||
        after.changed != now.changed)
        return true;
    record_->vouchedAt = now.changed;
    return false;
}

Input_Device::~Input_Device() = default;

void Input_Device::setFile(std::shared_ptr<const Input_File> file) {
    close();
    file_ = std::move(file);
}

bool Input_Device::open(OpenMode mode) {
    if (!file_ || !file_->isOpen() || (mode & WriteOnly)) return false;
    at_ = 0;
    failed_ = false;
    return QIODevice::open(mode);
}

void Input_Device::close() {
    if (isOpen()) QIODevice::close();
}

qint64 Input_Device::size() const {
    return file_ ? file_->size() : 0;
}

bool Input_Device::seek(qint64 pos) {
    if (!QIODevice::seek(pos)) return false;
    at_ = pos;
    return true;
}

qint64 Input_Device::readData(char* data, qint64 maxSize) {
    const qint64 got = file_ ? file_->readAt(at_, data, maxSize) : -1;
    if (got < 0) {
        failed_ = true;
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    at_ += got;
    return got;
}

} // namespace qvn::platform
