#pragma once

// Opens files and links with the desktop's own programs: logs in the text
// viewer, help files, web pages and e-mail addresses. Tests install a
// recording launcher so nothing starts on the machine that runs them.

#include <QString>

namespace qvn::platform {

class Launcher {
public:
    virtual ~Launcher() = default;
    // Opens a local file with the desktop's default program for its type.
    // Returns false when nothing could be started.
    virtual bool openFile(const QString& path) = 0;
    // Opens a link (http, https, ftp, mailto or file) with the desktop's default
    // program. Returns false for anything else and when nothing could be started.
    virtual bool openUrl(const QString& url) = 0;
};

// Runs xdg-open with the file or link as its one argument. The answer is
// false when xdg-open is missing, cannot start, or ends with a failure (the
// desktop has no program for the file or link); it waits a few seconds at
// most for that verdict, running no user input meanwhile, and leaves an
// xdg-open that is still running to go on by itself.
class XdgLauncher : public Launcher {
public:
    bool openFile(const QString& path) override;
    bool openUrl(const QString& url) override;
};

// The launcher in use; an XdgLauncher unless another was installed.
Launcher& launcher();
// Installs another launcher (not owned); nullptr restores the default.
void setLauncher(Launcher* l);

// The absolute path of a program found in the absolute folders of $PATH
// (relative entries such as "." are never searched), or the empty text.
QString findProgram(const QString& name);

} // namespace qvn::platform
