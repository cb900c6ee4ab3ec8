#pragma once

// The temporary files of a run: the work files in the work folder and the new
// file written beside an output before it takes the output's place. Each is
// this run's own from its making to its removal (or its rename into place):
// the run holds a lock on it for that long, and a run ended by SIGTERM,
// SIGINT or SIGHUP removes every one before it ends. A run killed outright
// cannot remove anything; what it left holds no lock any more, and a later
// run removes it when it looks into that folder (sweepAbandonedTemps).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

namespace qvn::platform {

// Makes path as a new file (never over anything that exists, never through
// a link) with mode less the umask, locks it and notes it as this run's own.
// Returns a descriptor open for reading and writing, which the caller
// closes when it likes (the lock is held apart from it), or -1 with errno.
int createOwnTemp(const QByteArray& path, mode_t mode);

// The file is this run's temporary no more (it took the place of an output):
// it is forgotten and its lock let go.
void releaseOwnTemp(const QByteArray& path);

// Removes a temporary file of this run and forgets it. A path this run does
// not hold is removed all the same.
void removeOwnTemp(const QByteArray& path);

// Removes the files in folder whose names isTempName accepts and that no
// running program holds: what runs killed outright left behind. Files of
// this run and of every run still going stay. Done once a run for each
// folder; later calls for it do nothing.
void sweepAbandonedTemps(const QString& folder, bool (*isTempName)(QByteArrayView name));

// From now on SIGTERM, SIGINT and SIGHUP remove this run's temporary files
// and then end it by the same signal, as it would have ended without them.
// A signal that was ignored when the program started stays ignored.
void removeTempsOnEndingSignals();

} // namespace qvn::platform
