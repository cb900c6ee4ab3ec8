#pragma once

// The map frame of the main window: the all-POI map and Street View, shown in
// their own browser (WebBrowser3) over the cards, with a "Close Map" button
// (Command22). While the frame is up the window's top menus are off but Help,
// and the main window refuses its own close and keeps the list's keys from
// the list under the frame.

#include "web/ui/page_browser.h"

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace qvn {

class Map_Frame_View : public QWidget {
    Q_OBJECT
public:
    // Places the browser and the button into frame (the main window's
    // Map_Frame, hidden until a map is shown).
    explicit Map_Frame_View(QWidget* frame);

    // View > View All POIs on Map: every POI (or only the marked ones) with
    // the routes.
    void Show_All_POIs_Map(bool markedOnly = false);
    void Menu_View_on_Map_Click() { Show_All_POIs_Map(false); }
    // View > Show Street View: a panorama at the current POI.
    void Menu_View_Streetview_Click();
    // "Close Map".
    void POI_List_Form_Command22_Click();

    PageBrowser* WebBrowser3() const { return browser_; }
    QPushButton* Command22() const { return command22_; }
    // The Street View template (the all-POI template is WebBrowser3's Tag).
    QString Tag;

    // The top menus that are off while a map is shown, by object name.
    static const QStringList& Window_Menus();

private:
    // Shows the page file in the frame, the blank page first.
    void showPage(const QString& path);
    void setWindowMenus(bool enabled);
    void refreshTemplates();

    QPointer<QWidget> frame_;
    PageBrowser* browser_ = nullptr;
    QPushButton* command22_ = nullptr;
};

} // namespace qvn
