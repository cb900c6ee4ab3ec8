#pragma once

// Playing and stopping a sound by alias. Every caller uses the one alias
// "POIPlay1", so at most one sound plays at a time; a caller stops the alias
// before it plays another sound. The media back end is installed by the GUI;
// without one nothing plays.

#include <QString>

namespace qvn {

inline const QString Sound_Alias = QStringLiteral("POIPlay1");

class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    // Opens the file under the alias; false when the alias is already open or
    // the file is no sound the back end can play.
    virtual bool open(const QString& alias, const QString& path) = 0;
    // Plays the open alias from its start; false when it does not start.
    virtual bool play(const QString& alias) = 0;
    // Stops and closes the alias; nothing happens when it is not open.
    virtual void stop(const QString& alias) = 0;
    virtual void close(const QString& alias) = 0;
};

// Installs the back end (not owned); nullptr removes it.
void Set_Sound_Backend(SoundBackend* backend);
SoundBackend* Sound_Backend();

// Opens the file under the alias and starts it from its beginning. False, with
// nothing opened, when the file does not exist; false when the alias is still
// open or the sound does not start. The sound plays on after the return.
bool Play_Sound(const QString& path, const QString& alias);

// Stops and closes the alias; stopping an alias that is not open does nothing.
void Stop_Sound(const QString& alias);

} // namespace qvn
