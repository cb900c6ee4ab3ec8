#include "mainwindow/ui/poi_list_form.h"

#include "mainwindow/poi_store.h"

namespace qvn {

POI_List_Form::POI_List_Form(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("POI_List_Form"));
    setWindowTitle(Plain_Title);
    resize(1024, 700);
}

} // namespace qvn
