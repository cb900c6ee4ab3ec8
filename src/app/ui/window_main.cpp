// The windowed program. It lives in its own shared library, which the
// executable loads only when a window is wanted, so that conversions and other
// runs without a display never pay for loading the widgets and the web engine.

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>

#include "app/window_entry.h"
#include "editwindow/ui/poi_info.h"
#include "formats/binary/ui/ov2_terms_form.h"
#include "mainwindow/command_line.h"
#include "mainwindow/format_table.h"
#include "mainwindow/ui/poi_list_form.h"
#include "mainwindow/ui/web_commands.h"
#include "services/ui/gui_user_io.h"
#include "services/ui/media_sound.h"
#include "services/ui/owned_window.h"
#include "services/user_io.h"

#include <cstdio>
#include <unistd.h>

namespace {

// The web engine cannot sandbox its helper processes for root and refuses to
// start unless told to run without the sandbox; other users keep it.
void allowWebEngineForRoot() {
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fputs("quorvin: running as root, so web pages are shown without the web engine's "
               "sandbox.\n",
               stderr);
}

QtMessageHandler g_nextHandler = nullptr;

// Lines of a plain start that tell of nothing wrong: the web engine confirming
// that its sandbox is off (root is told why in the line above; anyone else
// asked for it), and Qt falling back to a private runtime folder when the
// session names none.
bool knownHarmless(QtMsgType type, const QString& text) {
    if (type == QtInfoMsg && text == QLatin1String("Sandboxing disabled by user.")) return true;
    return type == QtWarningMsg && text.startsWith(QLatin1String(
                                       "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to "));
}

void passOnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!knownHarmless(type, text)) g_nextHandler(type, context, text);
}

// A start with nothing wrong prints nothing. The web engine reports its whole
// set-up (graphics, switches) as information at every start: that category's
// information is off, its warnings are not, and a user's own QT_LOGGING_RULES
// come after this rule and win.
void quietenStart() {
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    g_nextHandler = qInstallMessageHandler(passOnMessage);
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
    quietenStart();
    allowWebEngineForRoot();
    QApplication app(argc, argv);
    // Questions, notices and progress go through windows from here on.
    MainUserIo io;
    qvn::setUserIo(&io);
    qvn::Install_Media_Sound(&app);
    qvn::Install_File_Hooks();
    // A close of a window under a waiting question brings the question back.
    qvn::Watch_Blocked_Closes();

    int status = 0;
    {
        qvn::POI_List_Form w;
        qvn::Install_POI_Info(w);
        qvn::Install_Web_Commands(w);
        io.form = &w;
        io.setMainWindow(&w);
        io.setProgressFrame(w.progressFrame());
        qvn::Install_OV2_Terms_Form(&w);
        // The load handler prepares everything before the window first shows.
        // QApplication has taken its own options out of argv by now.
        if (w.Form_Load(qvn::Command_Line_Arguments(argc, argv))) {
            w.show();
            status = app.exec();
        }
    }
    qvn::setUserIo(nullptr);
    return status;
}
