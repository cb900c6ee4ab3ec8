#pragma once

// A file that is to be read, opened once. The name is followed (through any
// links) only by that one open, which does not wait: a named pipe without a
// writer would hold an ordinary open for ever. What was opened is then looked
// at, not the name, so nothing put in the name's place afterwards (a pipe, or
// another file renamed over it, as editors and sync tools save) is ever read.
// Only a plain file is kept open: it can be looked into and then read from its
// start. A named pipe's bytes come only once, and a device such as the zero
// device never ends.
//
// Every read of a file goes through its one Input_File, also from several
// threads at once, and never past the size the file had when it was opened:
// a file that reads on past its size (some of /proc) ends there, and one that
// grows while it is read gives what it held at the open.

#include <QIODevice>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

struct stat;

namespace qvn::platform {

class Input_File {
public:
    enum class Outcome {
        Open,      // a plain file, perhaps behind links, open for reading
        Missing,   // nothing there, or a part of the path is no folder
        Not_Plain, // a named pipe, a device, a socket or a folder
        Failed,    // the system refused the open; error() says why
    };

    // Opens path for reading. The result is never null; its outcome says
    // whether the file is open.
    static std::shared_ptr<const Input_File> open(const QString& path);
    ~Input_File();
    Input_File(const Input_File&) = delete;
    Input_File& operator=(const Input_File&) = delete;

    Outcome outcome() const { return outcome_; }
    bool isOpen() const { return outcome_ == Outcome::Open; }
    // The system's error number of a failed open, else 0.
    int error() const { return error_; }
    // The system's words for error() ("File name too long").
    QString reason() const;
    // The file's size when it was opened: no read goes beyond it.
    qint64 size() const { return size_; }

    // Reads up to n bytes at offset into data, never past size(); safe from
    // any thread. What it gave is taken note of for changedSinceOpen(), in
    // ranges joined where they meet and a hash of their bytes. The count read: less than n only
    // where the file ends (size(), or sooner when it was cut short meanwhile); -1 when the read
    // failed.
    qint64 readAt(qint64 offset, char* data, qint64 n) const;
    // A descriptor of its own for the same open file, closed by whoever takes
    // it (a library that reads through a stdio stream); -1 when none is to
    // be had. It reads the same file, but without the size limit, and past
    // what readAt takes note of: the file up to its zero tail is read through
    // readAt first, once, so that changedSinceOpen() can vouch for what the
    // descriptor gives.
    int duplicate() const;
    // Where the zero bytes that end the file begin: size() when its last byte
    // is not zero, 0 for a file of zero bytes only. A crash, or a copy that
    // sets the size before the bytes, leaves such a tail behind a sound
    // start; a text reader ends there, and a binary one knows that nothing
    // past it is to be read. Found once, from the end backwards, passing over
    // holes without reading them, so a tail costs at most a read of itself;
    // safe from any thread.
    qint64 zeroTail() const;

    // ---- Whether the file changed while it was read ----
    // True when what was read from the open file may not be what was opened:
    // its size or its modification time moved since the open (it was written
    // again in place, as a copy onto it or an editor that saves in place
    // does, with the same inode, so the one open file sees the new bytes), or
    // only its change time moved and a write to it was seen since the open
    // (its times put back after it) or the bytes read (every range readAt
    // gave, the zero bytes found to end it, and the whole file once a
    // duplicate() was taken) now read otherwise, or the system cannot tell
    // any more. A change of its mode, its access time or its names (another
    // file renamed over it, its name removed, a link made) leaves what was
    // read as it was: the system keeps its bytes for as long as it is open.
    // Safe from any thread, once the reads it is asked about are done.
    bool changedSinceOpen() const;

private:
    // The end of the last byte that is not zero in [floor, size()), floor
    // when there is none.
    qint64 endOfLastByte(qint64 floor) const;
    // pread of the whole count, without taking note of the bytes.
    qint64 readRaw(qint64 offset, char* data, qint64 n) const;
    // What the open file said of itself at the open, as changedSinceOpen()
    // compares it.
    struct Stamp {
        qint64 size = 0;
        qint64 modified = 0; // st_mtim, in nanoseconds
        qint64 changed = 0;  // st_ctim, in nanoseconds
    };
    static Stamp stampOf(const struct stat& st);
    Stamp opened_;
    // An inotify descriptor that watches the open file for writes, -1 when
    // the system gave none (input_file.cpp).
    int writes_ = -1;
    bool writtenSinceOpen() const;
    // What the reads gave, to be compared with the file as it stands once
    // its change time moved (input_file.cpp).
    class Read_Record;
    std::unique_ptr<Read_Record> record_;
    // Reads the file up to its zero tail, once, through readAt, so that the
    // record holds what another descriptor may read.
    void recordWhole() const;
    mutable std::once_flag wholeOnce_;
    bool sameBytesAsRead() const;

    Input_File();
    int fd_ = -1;
    qint64 size_ = 0;
    Outcome outcome_ = Outcome::Missing;
    int error_ = 0;
    mutable std::once_flag tailOnce_;
    mutable qint64 tail_ = 0;
    mutable std::atomic<bool> tailFound_{false};
};

// An Input_File as a device for the readers that read through one: random
// access, its size the file's size at the open, each read a readAt at the
// device's own position.
class Input_Device : public QIODevice {
public:
    Input_Device() = default;
    explicit Input_Device(std::shared_ptr<const Input_File> file) : file_(std::move(file)) {}
    ~Input_Device() override;

    // The file read from the next open().
    void setFile(std::shared_ptr<const Input_File> file);
    const std::shared_ptr<const Input_File>& file() const { return file_; }

    // Read-only, and only while the file is open.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;
    // True when a read failed since the open.
    bool failed() const { return failed_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<const Input_File> file_;
    qint64 at_ = 0;
    bool failed_ = false;
};

} // namespace qvn::platform
