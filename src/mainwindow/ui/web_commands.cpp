#include "mainwindow/ui/web_commands.h"

#include "document/poi_store.h"
#include "mainwindow/ui/poi_list_form.h"
#include "web/geocoding.h"
#include "web/outside_programs.h"
#include "web/reverse_geocoding.h"
#include "web/ui/map_frame.h"
#include "web/ui/request_browser.h"
#include "web/web_work_files.h"

#include <QCoreApplication>
#include <QPointer>

namespace qvn {

namespace {

// Lives with the window: its request browser and, once used, its map view.
class Web_Commands : public QObject {
public:
    explicit Web_Commands(POI_List_Form& form) : QObject(&form), form_(&form) {
        setObjectName(QStringLiteral("Web_Commands"));
        geocoder_ = new RequestBrowser(this);
        geocoder_->setObjectName(QStringLiteral("Geocoder_Browser"));
    }

    Map_Frame_View* view() {
        if (!view_ && form_ && form_->mapFrame()) view_ = new Map_Frame_View(form_->mapFrame());
        return view_;
    }
    RequestBrowser* geocoder() const { return geocoder_; }

    // After a batch: the cards show the changes, and the current POI's card is
    // selected again without moving the page.
    void refreshCards() {
        if (!form_) return;
        form_->POI_List_Update();
        if (Current_POI < 1 || Current_POI > POI_Count()) return;
        const long k = Current_POI - Page_Top;
        if (k >= 0 && k <= 3)
            form_->Select_Card(int(k));
        else
            form_->Select_POI(Current_POI);
    }

private:
    QPointer<POI_List_Form> form_;
    QPointer<Map_Frame_View> view_;
    RequestBrowser* geocoder_ = nullptr;
};

Web_Commands* commands() {
    POI_List_Form* form = POI_List_Form::instance();
    return form ? form->findChild<Web_Commands*>(QStringLiteral("Web_Commands"),
                                                 Qt::FindDirectChildrenOnly)
                : nullptr;
}

} // namespace

void Install_Web_Commands(POI_List_Form& form) {
    if (form.findChild<Web_Commands*>(QStringLiteral("Web_Commands"), Qt::FindDirectChildrenOnly))
        return;
    auto* web = new Web_Commands(form);
    form.setCommand(QStringLiteral("Menu_View_on_Map"),
                    [web] { web->view()->Menu_View_on_Map_Click(); });
    form.setCommand(QStringLiteral("Menu_View_Streetview"),
                    [web] { web->view()->Menu_View_Streetview_Click(); });
    form.setCommand(QStringLiteral("Menu_Tools_Batch_Geocoding"), [web] {
        if (Batch_Geocoding(*web->geocoder()).ran) web->refreshCards();
    });
    form.setCommand(QStringLiteral("Menu_Tools_Batch_Reverse_Geocoding"), [web] {
        if (Batch_Reverse_Geocoding(*web->geocoder()).ran) web->refreshCards();
    });
    form.setCommand(QStringLiteral("Menu_Tools_GoogleEarth"),
                    [] { Menu_Tools_GoogleEarth_Click(); });
    form.setCommand(QStringLiteral("Menu_GoogleEarth_Current"),
                    [] { GoogleEarth_Open(Current_POI); });
    form.setCommand(QStringLiteral("Menu_Tools_MapSource"), [] { Menu_Tools_MapSource_Click(); });
    form.setCommand(QStringLiteral("Menu_Tools_MapSource_Edit"),
                    [] { Menu_Tools_MapSource_Edit_Click(); });
    form.setCommand(QStringLiteral("Menu_Tools_BaseCamp_Edit"),
                    [] { Menu_Tools_BaseCamp_Edit_Click(); });
    form.setCommand(QStringLiteral("Menu_Tools_POILoader"), [] { Menu_Tools_POILoader_Click(); });
    // The pages and the log are the program's own; they go when it ends.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, web, [] { Delete_Web_Work_Files(); });
}

void Show_All_POIs_Map(bool markedOnly) {
    if (Web_Commands* web = commands())
        if (Map_Frame_View* v = web->view()) v->Show_All_POIs_Map(markedOnly);
}

Map_Frame_View* Map_View() {
    Web_Commands* web = commands();
    return web ? web->view() : nullptr;
}

WebBrowser* Geocoder_Browser() {
    Web_Commands* web = commands();
    return web ? web->geocoder() : nullptr;
}

} // namespace qvn
