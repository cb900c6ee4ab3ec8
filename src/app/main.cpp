#include <QApplication>
#include <QCoreApplication>

#include "mainwindow/command_line.h"
#include "mainwindow/format_table.h"
#include "mainwindow/ui/poi_list_form.h"

namespace {
QStringList argumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args;
}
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
    qvn::Install_File_Hooks();
    qvn::POI_List_Form w;
    // QApplication has taken its own options out of argv by now.
    qvn::Open_Command_Line_Files(argumentsOf(argc, argv));
    w.show();
    return app.exec();
}
