#include <QApplication>
#include <QCoreApplication>
#include <QPointer>

#include "mainwindow/command_line.h"
#include "mainwindow/format_table.h"
#include "mainwindow/ui/poi_list_form.h"
#include "services/ui/gui_user_io.h"
#include "services/ui/media_sound.h"
#include "services/user_io.h"

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args;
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

int main(int argc, char** argv) {
    // A conversion ("-o" with an output) and the reset run without a display,
    // so they are decided before anything graphical exists.
    const QStringList args = argumentsOf(argc, argv);
    if (qvn::Is_Reset_Command_Line(args)) {
        QCoreApplication app(argc, argv);
        return qvn::Run_Reset();
    }
    if (qvn::Is_Batch_Command_Line(args)) {
        QCoreApplication app(argc, argv);
        return qvn::Run_Batch(args);
    }

    QApplication app(argc, argv);
    // Questions, notices and progress go through windows from here on.
    MainUserIo io;
    qvn::setUserIo(&io);
    qvn::Install_Media_Sound(&app);
    qvn::Install_File_Hooks();

    int status = 0;
    {
        qvn::POI_List_Form w;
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
