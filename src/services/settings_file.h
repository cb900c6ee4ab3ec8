#pragma once

// The files behind the settings store (the per-user store and "QVN.ini") are
// shared by every running copy of the program: a window and a conversion run
// may change settings at the same time. Each change therefore reads the file
// as it is now and writes it back while holding a lock file beside it, and
// every read looks at the file as it is now.

#include <QByteArray>
#include <QString>

#include <functional>

namespace qvn::settings_file {

enum class Read_Result { Ok, Missing, Failed };

// Which file a path names and when it last changed. Every writer of these
// files puts a whole new file in place (a new file renamed over the old one),
// and an editor changing one in place moves its times, so while the stamp of
// a path stays the same so do its bytes: a reader that still has the bytes of
// that stamp need not read them again. Settings are read a hundred times and
// more at start-up.
struct Stamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1; // -1: no file
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool known() const { return size >= 0; }
    bool operator==(const Stamp&) const = default;
};

// The stamp of path now; unknown when there is no such file.
Stamp Stamp_Of(const QString& path);

// The bytes of path: Ok, Missing (bytes empty) or Failed (it exists but
// could not be read; it must then not be written over). stamp, when given,
// receives the stamp of the file that was read (unknown unless Ok); why, the
// system's reason of a failure.
Read_Result Read(const QString& path, QByteArray& bytes, Stamp* stamp = nullptr,
                 QString* why = nullptr);

// Replaces path with bytes atomically (a temporary file beside it, then a
// rename), making its folder first. False when it could not be written.
// ownerOnly and why: see Write_File_Whole.
bool Write(const QString& path, const QByteArray& bytes, bool ownerOnly = false,
           QString* why = nullptr);

// One change of a shared file: while holding its lock, reads it as it is now
// and writes back what change makes of those bytes. False when the lock was
// not had, the file could not be read (it is then never written over) or not
// be written; *written then holds nothing. A change that leaves the bytes as
// they are writes nothing. *stamp receives the stamp of the file as the change
// left it (unknown on failure); *why, when given, why it failed.
bool Rewrite(const QString& path, const std::function<QByteArray(const QByteArray& now)>& change,
             QByteArray* written, bool ownerOnly = false, Stamp* stamp = nullptr,
             QString* why = nullptr);

// Holds a lock on "<path>.lock" while it lives, so that one process at a time
// reads, changes and writes path. The lock is the system's (flock): it ends
// with the process that held it, so a process that died leaves none behind.
// held() is false when another process kept it for too long, or when the lock
// file cannot be made (then path cannot be written either); why() then says
// which.
class Lock {
public:
    explicit Lock(const QString& path);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool held() const { return held_; }
    QString why() const { return why_; }

private:
    int fd_ = -1;
    bool held_ = false;
    QString why_;
};

} // namespace qvn::settings_file
