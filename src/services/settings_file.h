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

// The bytes of path: Ok, Missing (bytes empty) or Failed (it exists but
// could not be read; it must then not be written over).
Read_Result Read(const QString& path, QByteArray& bytes);

// Replaces path with bytes atomically (a temporary file beside it, then a
// rename), making its folder first. False when it could not be written.
// ownerOnly: see Write_File_Whole.
bool Write(const QString& path, const QByteArray& bytes, bool ownerOnly = false);

// One change of a shared file: while holding its lock, reads it as it is now
// and writes back what change makes of those bytes. False when the lock was
// not had, the file could not be read (it is then never written over) or not
// be written; *written then holds nothing.
bool Rewrite(const QString& path, const std::function<QByteArray(const QByteArray& now)>& change,
             QByteArray* written, bool ownerOnly = false);

// Holds a lock on "<path>.lock" while it lives, so that one process at a time
// reads, changes and writes path. The lock is the system's (flock): it ends
// with the process that held it, so a process that died leaves none behind.
// held() is false when another process kept it for too long, or when the lock
// file cannot be made (then path cannot be written either).
class Lock {
public:
    explicit Lock(const QString& path);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

} // namespace qvn::settings_file
