// The windowed program. It lives in its own shared library, which the
// executable loads only when a window is wanted, so that conversions and other
// runs without a display never pay for loading the widgets and the web engine.

#include <QApplication>
#include <QPointer>

#include "app/window_entry.h"
#include "editwindow/ui/poi_info.h"
#include "mainwindow/format_table.h"
#include "mainwindow/ui/poi_list_form.h"
#include "mainwindow/ui/web_commands.h"
#include "services/ui/gui_user_io.h"
#include "services/ui/media_sound.h"
#include "services/user_io.h"

#include <cstdio>
#include <unistd.h>

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// The web engine cannot sandbox its helper processes for root and refuses to
// start unless told to run without the sandbox; other users keep it.
void allowWebEngineForRoot() {
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fputs("quorvin: running as root, so web pages are shown without the web engine's "
               "sandbox.\n",
               stderr);
}

// The window's list commands go off while a long operation runs.
class MainUserIo : public qvn::GuiUserIo {
public:
    QPointer<qvn::POI_List_Form> form;

protected:
    void busyChanged(bool busy) override {
        GuiUserIo::busyChanged(busy);
        if (form) form->Busy_Changed();
    }
};

} // namespace

extern "C" int quorvin_window_main(int argc, char** argv) {
    allowWebEngineForRoot();
    QApplication app(argc, argv);
    // Questions, notices and progress go through windows from here on.
    MainUserIo io;
    qvn::setUserIo(&io);
    qvn::Install_Media_Sound(&app);
    qvn::Install_File_Hooks();

    int status = 0;
    {
        qvn::POI_List_Form w;
        qvn::Install_POI_Info(w);
        qvn::Install_Web_Commands(w);
        io.form = &w;
        io.setMainWindow(&w);
        io.setProgressFrame(w.progressFrame());
        // The load handler prepares everything before the window first shows.
        // QApplication has taken its own options out of argv by now.
        if (w.Form_Load(argumentsOf(argc, argv))) {
            w.show();
            status = app.exec();
        }
    }
    qvn::setUserIo(nullptr);
    return status;
}
