#pragma once

#include <QByteArray>
#include <QString>

namespace qvn::test {

// Points the per-user folders (config, runtime, cache) at a fresh private
// folder, so no test reads or writes the real user's settings.
void isolateEnvironment();

// The private folder made by isolateEnvironment(); tests make subfolders in it.
QString scratchDir();
// A new empty folder inside scratchDir().
QString newTempDir();

QString fixturePath(const QString& name);
QString sharedPath(const QString& name);
QString quorvinBinary();
// A copy of the program with its libraries in folder, so that its program
// folder (recovery file, INI file) is private to the test. Returns its path.
QString copyProgramInto(const QString& folder);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

} // namespace qvn::test
