#pragma once

// The start and end of every whole-file write. A plain file is written into a
// temporary file beside it, which takes the place of the old one only when
// all of it reached the disk, and then carries the old file's owner, group
// and mode. The temporary file has a short name of its own (".QVN", eight
// hexadecimal digits, ".tmp"), so that it fits in the folder whenever the
// output itself does, and is one of the run's own files (temp_files.h). An output that is not a
// plain file (a named pipe, a device, a socket) is written straight into, as any Unix tool does:
// putting a plain file in its place would take the node away from whoever uses it.

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace qvn::platform {

// The call that syncs a file to the disk, fsync(2) unless a test puts in one
// that fails, as a disk does that cannot keep what it was given.
inline int (*Sync_File)(int fd) = nullptr;

// How a write waits on a node (a named pipe, a device) that takes no more
// bytes for now, handed in from above: this floor knows no window. The
// window installs one while it exists (Output_Wait_Hook), so that a save never
// freezes it: opening a named pipe that no program reads from is refused at
// once with the reason, and a node that takes nothing is polled between the
// window's events under its progress box, whose Cancel ends the save. With
// none installed, as on the command line, opening a pipe waits for a reader
// and writes wait for room, as Unix tools do.
class Output_Wait {
public:
    virtual ~Output_Wait() = default;
    // The node took nothing: the waiting box comes up (once a write).
    virtual void begin() = 0;
    // Between two polls: lets the window's events run, and tells whether the
    // user has cancelled the save meanwhile.
    virtual bool cancelled() = 0;
    // The output is closed: the waiting box goes (only after begin()).
    virtual void end() = 0;
};
inline Output_Wait* Output_Wait_Hook = nullptr;

// One output file: a temporary file beside a plain file (or a new one), the
// node itself for anything else. A failure of open, write or commit is noted as
// the thread's save failure (see saveFailure()).
class Output_File {
public:
    explicit Output_File(const QString& path);
    ~Output_File();
    Output_File(const Output_File&) = delete;
    Output_File& operator=(const Output_File&) = delete;

    // Opens for writing; false (with the failure noted) when the path cannot
    // be written, also when it is a link that leads nowhere (a loop).
    bool open();
    // True when the output is written straight into: it cannot be read
    // back or sought in, and a failure cannot keep what it held.
    bool direct() const { return direct_; }
    qint64 write(const char* data, qint64 size);
    qint64 write(QByteArrayView bytes) { return write(bytes.data(), bytes.size()); }
    qint64 write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    bool seek(qint64 pos) { return device().seek(pos); }
    bool flush() { return device().flush(); }
    int handle() const { return device().handle(); }
    QFileDevice::FileError error() const { return device().error(); }
    QString errorString() const { return device().errorString(); }
    bool isOpen() const { return device().isOpen(); }
    // Drops what was written: the old file stays as it was. A direct
    // output just closes.
    void cancelWriting();
    QFileDevice& device() { return direct_ ? node_ : temp_; }
    const QFileDevice& device() const { return direct_ ? node_ : temp_; }

private:
    friend bool commitSaveFile(Output_File& file, QString* why);
    void fail(const QString& why);
    bool openNode(const QByteArray& native, bool fifo);
    qint64 writeBetweenEvents(const char* data, qint64 size);
    bool waitForRoom();
    void closeNode();
    bool makeTemp(const QByteArray& target);
    bool closeTemp();
    void dropTemp();
    QString path_;
    QFile temp_;
    int tempFd_ = -1;
    QByteArray tempPath_; // the temporary file's name while it is ours
    QByteArray target_;   // what it takes the place of, after the links
    QFile node_;
    bool direct_ = false;
    bool fifo_ = false;
    Output_Wait* wait_ = nullptr; // a node written without blocking waits with it
    bool waitShown_ = false;      // the waiting box is up while the node takes nothing
    bool writeFailed_ = false;    // a write between events failed: nothing may be committed
    bool done_ = false;
};

// True when path, after its links, names an existing node that is neither a
// plain file nor a folder (a pipe, a device, a socket): one that Output_File
// writes straight into, so that nothing written there can be taken back.
bool writesStraightInto(const QString& path);

// Writes out what file still holds in its buffer, checks that it and every
// earlier write succeeded, syncs it to the disk, and only then puts it in
// place of the old file. On any failure the new file is dropped and the old
// one (or none) stays as it was; false then, and *why (when given) says what
// failed in the system's words ("No space left on device"), also for the
// last buffered bytes, which a plain close would write without a word.
bool commitSaveFile(Output_File& file, QString* why = nullptr);

// Why a write or flush of file failed, given errno as the call left it (set to
// 0 before the call): the system's words for that error, or the file's own
// error text when the call set none. Qt keeps no words of its own for a write
// that the system cut short after part of it was written (a file-size limit).
QString writeFailureText(const QFileDevice& file, int error);

// Why the last save of this thread failed, in the system's words, for the
// message that reports it; empty when nothing was noted since the last
// clearSaveFailure() or the opening of an output. The first failure noted
// stays: what follows it (dropping the new file) is no cause.
QString saveFailure();
void noteSaveFailure(const QString& why);
void clearSaveFailure();

} // namespace qvn::platform
