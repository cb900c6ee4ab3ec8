#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// What a program run gave: whether it ended within two minutes, its exit
// code (-1 after a crash), its output and its error output.
struct RunResult {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QString err;
};
// Runs program with an argument list in cwd (the current folder when empty),
// without a display.
RunResult runProgram(const QString& program, const QStringList& args, const QString& cwd = {});
// The path of an installed tool; empty when it is not installed.
QString findTool(const QString& name);

QByteArray readAll(const QString& path);
// A mono 8 kHz 16-bit PCM WAV file of the given samples (little-endian).
QByteArray pcmWav(const QByteArray& samples);
void writeAll(const QString& path, const QByteArray& bytes);

} // namespace qvn::test
