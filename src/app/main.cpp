#include <QApplication>
#include <QPointer>

#include "mainwindow/ui/poi_list_form.h"
#include "services/ui/gui_user_io.h"
#include "services/ui/media_sound.h"
#include "services/user_io.h"

namespace {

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
    QApplication app(argc, argv);
    // Questions, notices and progress go through windows from here on.
    MainUserIo io;
    qvn::setUserIo(&io);
    qvn::Install_Media_Sound(&app);

    int status = 0;
    {
        qvn::POI_List_Form w;
        io.form = &w;
        io.setMainWindow(&w);
        io.setProgressFrame(w.progressFrame());
        // The load handler prepares everything before the window first shows;
        // it ends the program instead for "-reset" and for a conversion.
        if (w.Form_Load(app.arguments().mid(1))) {
            w.show();
            status = app.exec();
        }
    }
    qvn::setUserIo(nullptr);
    return status;
}
