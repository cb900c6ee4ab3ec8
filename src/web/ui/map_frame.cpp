#include "web/ui/map_frame.h"

#include "document/poi_store.h"
#include "services/settings.h"
#include "services/user_io.h"
#include "web/all_poi_map.h"
#include "web/web_work_files.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvn {

namespace {

const QString kInternetOff =
    QStringLiteral("Internet is disabled. See the Preferences to enable it.");
const QString kNothingLoaded = QStringLiteral("Load some POIs first!");

bool writePageFile(const QString& path, const QByteArray& page) {
    if (path.isEmpty()) return false;
    if (Write_Work_Bytes(path, page)) return true;
    userIo().message(QStringLiteral("Could not write the map page ") + path + QLatin1Char('.'),
                     QString(), MsgIcon::Exclamation);
    return false;
}

} // namespace

const QStringList& Map_Frame_View::Window_Menus() {
    static const QStringList names = {QStringLiteral("Menu_File"), QStringLiteral("Menu_Edit"),
                                      QStringLiteral("MEnu_Option"), QStringLiteral("Menu_Tools"),
                                      QStringLiteral("Menu_View")};
    return names;
}

Map_Frame_View::Map_Frame_View(QWidget* frame) : QWidget(frame), frame_(frame) {
    setObjectName(QStringLiteral("Map_Frame_View"));
    if (frame && !frame->layout()) new QVBoxLayout(frame);
    if (frame) frame->layout()->addWidget(this);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    command22_ = new QPushButton(QStringLiteral("Close Map"), this);
    command22_->setObjectName(QStringLiteral("Command22"));
    bar->addWidget(command22_);
    box->addLayout(bar);
    browser_ = new PageBrowser(this);
    browser_->view()->setObjectName(QStringLiteral("WebBrowser3"));
    box->addWidget(browser_->view(), 1);
    connect(command22_, &QPushButton::clicked, this,
            &Map_Frame_View::POI_List_Form_Command22_Click);
    refreshTemplates();
}

void Map_Frame_View::refreshTemplates() {
    // The templates carry the map API's address and key, which the settings may change.
    browser_->Tag = All_POIs_Map_Template();
    Tag = StreetView_Template();
}

void Map_Frame_View::setWindowMenus(bool enabled) {
    QWidget* w = window();
    if (!w) return;
    for (const QString& name : Window_Menus())
        for (QMenu* m : w->findChildren<QMenu*>(name)) {
            m->menuAction()->setEnabled(enabled);
            m->setEnabled(enabled);
        }
}

void Map_Frame_View::showPage(const QString& path) {
    setWindowMenus(false);
    if (frame_) {
        frame_->show();
        frame_->raise();
    }
    // The keys go to the map, not to the list under it.
    browser_->view()->setFocus(Qt::OtherFocusReason);
    browser_->Navigate2(QStringLiteral("about:blank"));
    browser_->WaitWhileBusy();
    browser_->Navigate2(path);
}

void Map_Frame_View::Show_All_POIs_Map(bool markedOnly) {
    if (Internet_Disabled) {
        userIo().message(kInternetOff, QString(), MsgIcon::None);
        return;
    }
    refreshTemplates();
    All_POIs_Page built;
    switch (Build_All_POIs_Page(browser_->Tag, markedOnly, built)) {
    case All_POIs_Page_Status::Nothing_Loaded:
        userIo().message(kNothingLoaded, QString(), MsgIcon::None);
        return;
    case All_POIs_Page_Status::Nothing_To_Show:
        userIo().message(No_Map_Position_Notice, QString(), MsgIcon::None);
        return;
    case All_POIs_Page_Status::Built:
        break;
    }
    const QString path = All_POIs_Page_File();
    if (!writePageFile(path, built.page)) return;
    showPage(path);
}

void Map_Frame_View::Menu_View_Streetview_Click() {
    if (Internet_Disabled) {
        userIo().message(kInternetOff, QString(), MsgIcon::None);
        return;
    }
    if (POI_Count() == 0) {
        userIo().message(kNothingLoaded, QString(), MsgIcon::None);
        return;
    }
    refreshTemplates();
    QByteArray page;
    const bool listed = Current_POI >= 1 && Current_POI <= POI_Count();
    if (!listed ||
        !Build_Street_View_Page(Tag, POI_Array.field(Current_POI, PoiField::Latitude),
                                POI_Array.field(Current_POI, PoiField::Longitude), page)) {
        userIo().message(No_Street_View_Position_Notice, QString(), MsgIcon::None);
        return;
    }
    const QString path = Street_View_Page_File();
    if (!writePageFile(path, page)) return;
    showPage(path);
}

void Map_Frame_View::POI_List_Form_Command22_Click() {
    browser_->Navigate2(QStringLiteral("about:blank"));
    browser_->WaitWhileBusy();
    for (const QString& path : {All_POIs_Page_File(), Street_View_Page_File()})
        if (!path.isEmpty()) QFile::remove(path);
    if (frame_) frame_->hide();
    setWindowMenus(true);
}

} // namespace qvn
