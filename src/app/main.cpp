#include <QApplication>

#include "mainwindow/ui/poi_list_form.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qvn::POI_List_Form w;
    w.show();
    return app.exec();
}
