#pragma once

// A launcher that starts nothing and records the files and links it was
// asked to open, for tests of commands that show a log or a page.

#include "platform/launcher.h"

#include <QStringList>

namespace qvn::test {

struct RecordingLauncher : platform::Launcher {
    QStringList opened; // files
    QStringList links;
    bool openFile(const QString& path) override {
        opened << path;
        return true;
    }
    bool openUrl(const QString& url) override {
        links << url;
        return true;
    }
};

} // namespace qvn::test
