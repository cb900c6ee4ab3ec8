#include "platform/input_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvn::platform {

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
    file->size_ = qint64(st.st_size);
    file->opened_ = stampOf(st);
    file->outcome_ = Outcome::Open;
    return file;
}

Input_File::~Input_File() {
    if (fd_ >= 0) ::close(fd_);
}

QString Input_File::reason() const {
    return error_ != 0 ? QString::fromLocal8Bit(std::strerror(error_)) : QString();
}

qint64 Input_File::readAt(qint64 offset, char* data, qint64 n) const {
    if (fd_ < 0 || offset < 0 || n < 0) return -1;
    if (offset >= size_) return 0;
    n = std::min(n, size_ - offset);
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
    return fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
}

qint64 Input_File::zeroTail() const {
    std::call_once(tailOnce_, [this] { tail_ = findZeroTail(); });
    return tail_;
}

qint64 Input_File::findZeroTail() const {
    if (fd_ < 0) return 0;
    constexpr qint64 kBlock = qint64(1) << 20;
    std::vector<char> block;
    qint64 end = size_;
    while (end > 0) {
        // The blocks are aligned, so after the first one each is a whole
        // one; the first stays small for the many files that end in text.
        const qint64 start = end == size_ ? std::max<qint64>(0, (end - 1) & ~qint64(4095))
                                          : std::max<qint64>(0, end - kBlock);
        // A hole reads as zeros without being read. SEEK_DATA moves the
        // descriptor's offset, which no read here uses (all are pread).
        const off_t data = ::lseek(fd_, off_t(start), SEEK_DATA);
        if ((data < 0 && errno == ENXIO) || (data >= 0 && qint64(data) >= end)) {
            end = start;
            continue;
        }
        block.resize(std::size_t(end - start));
        const qint64 got = readAt(start, block.data(), end - start);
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
        if (k > 0) return start + k;
        end = start;
    }
    return 0;
}

Input_File::Stamp Input_File::stampOf(const struct stat& st) {
    constexpr qint64 kNano = 1000000000;
    Stamp s;
    s.size = qint64(st.st_size);
    s.modified = qint64(st.st_mtim.tv_sec) * kNano + qint64(st.st_mtim.tv_nsec);
    s.changed = qint64(st.st_ctim.tv_sec) * kNano + qint64(st.st_ctim.tv_nsec);
    s.links = qint64(st.st_nlink);
    return s;
}

bool Input_File::changedSinceOpen() const {
    if (fd_ < 0) return false;
    struct stat st {};
    // An open file whose state the system no longer gives cannot be vouched
    // for.
    if (::fstat(fd_, &st) != 0) return true;
    const Stamp now = stampOf(st);
    // A write or a cut changes the size or the modification time. The
    // modification time can be set back after a rewrite (a copy that keeps
    // the times, a sync tool), but then the change time still moves, and
    // nobody can set it. The change time also moves when a name of the file
    // goes or comes: another file renamed over it (as editors and sync tools
    // save) or its name deleted, and then its bytes are those of the open,
    // so a change time that moved together with the count of names is no
    // rewrite. The inode and device of an open descriptor never change, so
    // they tell nothing here.
    if (now.size != opened_.size || now.modified != opened_.modified) return true;
    return now.changed != opened_.changed && now.links == opened_.links;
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
