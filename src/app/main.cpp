// The executable needs only the display-free core. Conversions ("-o") and the
// reset run here directly; a window run loads the window library, with the
// widgets and the web engine behind it, only then.

#include <QCoreApplication>
#include <QStringList>

#include "app/window_entry.h"
#include "mainwindow/command_line.h"
#include "platform/temp_files.h"
#include "services/huge_pages.h"

#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

// The folder of this executable; the window library sits beside it.
std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return ".";
    path.resize(std::size_t(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

int runWindow(int argc, char** argv) {
    const std::string library = programFolder() + "/libquorvin_gui.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        std::fprintf(stderr, "quorvin: cannot load the window library: %s\n", dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(dlsym(handle, QUORVIN_WINDOW_ENTRY));
    if (!entry) {
        std::fprintf(stderr, "quorvin: the window library %s has no entry point\n",
                     library.c_str());
        return 1;
    }
    // The library stays loaded until the process ends: Qt's own clean-up at
    // exit still runs code from it.
    return entry(argc, argv);
}

// The window needs a display: an X server, a Wayland compositor, or a Qt
// platform named in the environment or with "-platform". Without any of them
// Qt would abort while starting.
bool displayNamed(const QStringList& args) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name)) return true;
    return args.contains(QLatin1String("-platform")) || args.contains(QLatin1String("--platform"));
}

void noteSignal(int) {}

// A write past the limit on file sizes or into a pipe nobody reads any more
// kills the process unless the signal is taken: a failed write then returns
// its error (EFBIG, EPIPE), and the save fails with its message, keeping the
// list. A handler rather than ignoring: programs started from here get the
// usual behaviour back when they start.
void takeWriteSignals() {
    struct sigaction sa {};
    sa.sa_handler = noteSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGXFSZ, SIGPIPE}) sigaction(sig, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    qvn::Share_Heap_Under_Address_Limit();
    takeWriteSignals();
    qvn::platform::removeTempsOnEndingSignals();
    // A conversion ("-o" with an output) and the reset run without a display,
    // so they are decided before anything graphical exists.
    const QStringList args = qvn::Command_Line_Arguments(argc, argv);
    const qvn::Command_Line line = qvn::Parse_Command_Line(args);
    if (qvn::Is_Reset_Command_Line(line)) {
        QCoreApplication app(argc, argv);
        return qvn::Run_Reset();
    }
    const QString usage = qvn::Command_Line_Usage_Error(line);
    if (!usage.isEmpty()) {
        std::fprintf(stderr, "quorvin: %s\n%s\n", usage.toLocal8Bit().constData(),
                     qvn::Command_Line_Usage_Text().toLocal8Bit().constData());
        return 2;
    }
    if (qvn::Is_Batch_Command_Line(line)) {
        QCoreApplication app(argc, argv);
        return qvn::Run_Batch(line);
    }
    if (!displayNamed(args)) {
        std::fputs("quorvin: no display to show the window on (DISPLAY, WAYLAND_DISPLAY and "
                   "QT_QPA_PLATFORM are unset); convert files without one with -o OUTPUT\n",
                   stderr);
        return 1;
    }
    return runWindow(argc, argv);
}
