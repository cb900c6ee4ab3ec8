#include "services/sound_player.h"

#include <QFileInfo>

namespace qvn {

namespace {
SoundBackend* g_sound = nullptr;
} // namespace

void Set_Sound_Backend(SoundBackend* backend) {
    g_sound = backend;
}

SoundBackend* Sound_Backend() {
    return g_sound;
}

bool Play_Sound(const QString& path, const QString& alias) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    if (!g_sound) return false;
    if (!g_sound->open(alias, path)) return false;
    // A sound that opened but does not start stays open until Stop_Sound, as
    // a failed play leaves it.
    return g_sound->play(alias);
}

void Stop_Sound(const QString& alias) {
    if (!g_sound) return;
    g_sound->stop(alias);
    g_sound->close(alias);
}

} // namespace qvn
