// The POI edit window's map pane, its alert-circle and bearing lists, and the
// single-address lookup.

#include "editwindow/address_lookup.h"
#include "editwindow/link_list.h"
#include "editwindow/poi_info_record.h"
#include "editwindow/ui/poi_info.h"
#include "mainwindow/card_list.h"
#include "services/settings.h"
#include "services/ui/refused_box.h"
#include "services/units.h"
#include "services/user_io.h"
#include "web/detail_page.h"
#include "web/geocoding.h"
#include "web/ui/page_browser.h"
#include "web/web_work_files.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace qvn {

namespace {

const QString kBlank = QStringLiteral("about:blank");

QList<int> selectedRows(const QTreeWidget* list) {
    QList<int> rows;
    for (int k = 0; k < list->topLevelItemCount(); ++k)
        if (list->topLevelItem(k)->isSelected()) rows.append(k);
    return rows;
}

int firstSelectedRow(const QTreeWidget* list) {
    const QList<int> rows = selectedRows(list);
    return rows.isEmpty() ? -1 : rows.first();
}

// The display scale of map pages. Windows' display-scaling values have no
// counterpart here: the toolkit already scales page pixels to the screen,
// which is the scale the defaults (scaling in use) give.
double mapScale() {
    return Map_Display_Scale(1, QStringLiteral("96"));
}

void notice(const QString& text, QWidget* focus = nullptr) {
    userIo().message(text, QString(), MsgIcon::None);
    if (focus) focus->setFocus(Qt::OtherFocusReason);
}

// A circle's typed coordinate: refused with the message every typed
// coordinate gets, then selected in its box.
bool circleCoordinateAllowed(QLineEdit* box, Coordinate_Kind kind) {
    if (Typed_Coordinate_Allowed(box->text(), kind)) return true;
    userIo().message(Typed_Coordinate_Refusal(box->text(), kind), Coordinate_Refusal_Title,
                     MsgIcon::Exclamation);
    Refocus_Refused_Box(box);
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// The pane

void POI_Info::setMapSize() {
    const Edit_Map_Size page = Edit_Map_Page_Size(mapMaximized_, mapScale());
    webBrowser1_->view()->setFixedSize(page.width, page.height);
    frame4_->layout()->activate();
    frame4_->adjustSize();
    // The place kept for the pane is the size of the normal pane.
    if (!mapMaximized_) mapHolder_->setFixedSize(frame4_->size());
    placeMapPane();
}

void POI_Info::placeMapPane() {
    if (!frame4_ || !mapHolder_) return;
    const QPoint place = mapHolder_->mapTo(frame5_, QPoint(0, 0));
    // Maximized, the pane starts near the left edge of the field area.
    frame4_->move(mapMaximized_ ? QPoint(Twips_To_Pixels(100, logicalDpiX()), place.y()) : place);
    frame4_->raise();
}

QList<Circle_Row> POI_Info::circleRows() const {
    QList<Circle_Row> rows;
    for (int k = 0; k < listView1_->topLevelItemCount(); ++k) {
        const QTreeWidgetItem* item = listView1_->topLevelItem(k);
        rows.append({item->text(0), item->text(1), item->text(2)});
    }
    return rows;
}

QList<Bearing_Row> POI_Info::bearingRows() const {
    QList<Bearing_Row> rows;
    for (int k = 0; k < listView2_->topLevelItemCount(); ++k) {
        const QTreeWidgetItem* item = listView2_->topLevelItem(k);
        rows.append({item->checkState(0) == Qt::Checked, item->text(1), item->text(2)});
    }
    return rows;
}

void POI_Info::setCircleRows(const QList<Circle_Row>& rows) {
    for (int k = 0; k < rows.size(); ++k) {
        const Circle_Row& r = rows.at(k);
        QTreeWidgetItem* item = listView1_->topLevelItem(k);
        if (!item) item = new QTreeWidgetItem(listView1_);
        item->setText(0, r.Longitude);
        item->setText(1, r.Latitude);
        item->setText(2, r.Radius);
    }
}

Edit_Map_Content POI_Info::mapContent(QWidget* clickedList) const {
    const int u = units();
    Edit_Map_Content c;
    c.Lat = lat_->text();
    c.Lon = lon_->text();
    c.Zoom = Edit_Map_Zoom;
    c.Proximity = Edit_Map_Proximity(proximity_->text(), u);
    c.Circles = Edit_Map_Circles(circleRows(), u,
                                 clickedList == listView1_ ? firstSelectedRow(listView1_) : -1);
    c.Bearings = Edit_Map_Bearings(bearingRows(),
                                   clickedList == listView2_ ? firstSelectedRow(listView2_) : -1);
    const Edit_Map_Size size = Edit_Map_Page_Size(mapMaximized_, mapScale());
    c.Width = size.width;
    c.Height = size.height;
    c.Map_Type = Default_Map_Type;
    return c;
}

void POI_Info::showEditMap(const Edit_Map_Content& content, bool blankFirst) {
    const quint64 request = ++mapRequest_;
    // The page has a work file of its own: the small map of the main window
    // loads Work_File when its timer fires, and must not show this page.
    const QString file = Edit_Map_Page_File();
    QString page;
    if (!Build_Edit_Map_Page(webBrowser1_->Tag, content, page) ||
        !Write_Work_Text(file, page + QStringLiteral("\r\n")) || Internet_Disabled) {
        webBrowser1_->Navigate2(kBlank);
        return;
    }
    if (!blankFirst) {
        webBrowser1_->Navigate2(file);
        return;
    }
    // The page follows the blank page when that is shown. Nothing waits here:
    // a rebuild runs on its way out of a box, often inside a click.
    webBrowser1_->Navigate2(kBlank);
    auto shown = std::make_shared<QMetaObject::Connection>();
    *shown =
        connect(webBrowser1_, &WebBrowser::navigationComplete, this, [this, shown, request, file] {
            disconnect(*shown);
            if (closing_ || request != mapRequest_) return;
            webBrowser1_->Navigate2(file);
        });
}

void POI_Info::Update_Edit_Map(QWidget* clickedList) {
    if (closing_) return;
    showEditMap(mapContent(clickedList), true);
}

void POI_Info::Queue_Map_Rebuild() {
    if (closing_ || rebuildQueued_) return;
    rebuildQueued_ = true;
    // Leaving a box runs inside the mouse press that left it: the rebuild
    // comes after it, so the button still gets its release and the click may
    // close the window or show another POI first.
    const quint64 request = mapRequest_;
    QTimer::singleShot(0, this, [this, request] {
        rebuildQueued_ = false;
        if (closing_ || request != mapRequest_) return; // closed, or another POI shown
        webBrowser1_->BodyTextLater(this, [this, request](const QString& body) {
            if (closing_ || request != mapRequest_) return;
            Edit_Map_Zoom = Edit_Map_Zoom_From(body, Edit_Map_Zoom);
            Update_Edit_Map();
        });
    });
}

void POI_Info::Show_Map_Of_Loaded_POI() {
    showEditMap(mapContent(nullptr), false);
}

int POI_Info::Get_Map_Zoom() {
    return Edit_Map_Zoom_From(webBrowser1_->BodyText(), Edit_Map_Zoom);
}

void POI_Info::Validate_Position(const QString& onFocus, const QString& now) {
    if (filling_ || closing_ || now == onFocus) return;
    Queue_Map_Rebuild();
}

void POI_Info::Lat_Validate() {
    Validate_Position(latOnFocus_, lat_->text());
}

void POI_Info::Lon_Validate() {
    Validate_Position(lonOnFocus_, lon_->text());
}

void POI_Info::Proximity_Change() {
    if (filling_ || closing_) return;
    Queue_Map_Rebuild();
}

void POI_Info::Command5_Click() {
    const QString body = webBrowser1_->BodyText();
    if (body.isEmpty()) return;
    const Edit_Map_Status s = Read_Edit_Map_Status(body);
    if (!s.marker) {
        notice(Move_Marker_First_Notice);
        return;
    }
    lon_->setText(s.markerLon);
    lat_->setText(s.markerLat);
    Edit_Map_Zoom = Positive_Zoom(s).value_or(Edit_Map_Zoom);
}

void POI_Info::Command16_Click() {
    mapMaximized_ = !mapMaximized_;
    command16_->setText(mapMaximized_ ? QStringLiteral("Minimize Map")
                                      : QStringLiteral("Maximize Map"));
    grabCircles_->setVisible(mapMaximized_);
    setMapSize();
    Queue_Map_Rebuild();
}

// ---------------------------------------------------------------------------
// The address lookup

void POI_Info::Command6_Click() {
    if (Internet_Disabled) {
        notice(Internet_Disabled_Message);
        return;
    }
    const POI_Info_Texts t = Read_Texts();
    const QString query = Address_Lookup_Query(t.Address, t.City, t.State, t.Zipcode, t.Country);
    if (query.isEmpty()) {
        notice(No_Address_Notice);
        return;
    }
    // Asked once more only when the first answer was of no use: a usable
    // answer is shown at once, and the service's quota is not spent twice.
    QPointer<POI_Info> self(this);
    const Geocode_Result r =
        Geocode(*webBrowser2_, Geocoding_Request_Url(query.chopped(1)), Geocoder_Min_Commas());
    if (!self || closing_) return;
    if (r.status == Geocode_Status::Refused) {
        userIo().message(Geocoding_Refusal_Message(r), QString(), MsgIcon::Exclamation);
        return;
    }
    if (r.status != Geocode_Status::Found || !r.usable) {
        notice(Geocoding_No_Result);
        return;
    }
    // The position found, not the boxes': the user checks it on the map and
    // takes it with Grab. No sector is drawn around a position not yet taken.
    Edit_Map_Content c = mapContent(nullptr);
    c.Lat = r.lat;
    c.Lon = r.lng;
    c.Bearings.clear();
    showEditMap(c, false);
}

// ---------------------------------------------------------------------------
// Alert circles

void POI_Info::Command17_Click() {
    if (proximity_->text().isEmpty()) {
        notice(QStringLiteral("Missing Proximity. Please put a proximity value first in the "
                              "Proximity field."),
               proximity_);
        return;
    }
    if (text3_->text().isEmpty()) {
        notice(QStringLiteral("Missing circle longitude information"), text3_);
        return;
    }
    if (!circleCoordinateAllowed(text3_, Coordinate_Kind::Longitude)) return;
    if (text4_->text().isEmpty()) {
        notice(QStringLiteral("Missing circle latitude information"), text4_);
        return;
    }
    if (!circleCoordinateAllowed(text4_, Coordinate_Kind::Latitude)) return;
    if (text5_->text().isEmpty() || leading_number(text5_->text()) == 0) {
        notice(QStringLiteral("Missing circle radius information. Must be at least '1'"), text5_);
        return;
    }
    if (listView1_->topLevelItemCount() >= kMaxCircles) {
        notice(Circle_List_Full_Notice);
        return;
    }
    new QTreeWidgetItem(
        listView1_, {Typed_Number(text3_->text()), Typed_Number(text4_->text()), text5_->text()});
    text3_->clear();
    text4_->clear();
    text5_->clear();
    Update_Edit_Map();
}

void POI_Info::Command18_Click() {
    // An empty box leaves its column as it is; any other is checked first.
    if (!circleCoordinateAllowed(text3_, Coordinate_Kind::Longitude) ||
        !circleCoordinateAllowed(text4_, Coordinate_Kind::Latitude))
        return;
    for (int k : selectedRows(listView1_)) {
        QTreeWidgetItem* item = listView1_->topLevelItem(k);
        if (!text3_->text().isEmpty()) item->setText(0, Typed_Number(text3_->text()));
        if (!text4_->text().isEmpty()) item->setText(1, Typed_Number(text4_->text()));
        if (!text5_->text().isEmpty()) item->setText(2, text5_->text());
    }
    Update_Edit_Map();
}

void POI_Info::Command19_Click() {
    if (listView1_->topLevelItemCount() > 0) {
        const QList<int> rows = selectedRows(listView1_);
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            delete listView1_->takeTopLevelItem(*it);
        text3_->clear();
        text4_->clear();
        text5_->clear();
    }
    Update_Edit_Map();
}

void POI_Info::Command23_Click() {
    const Edit_Map_Status s = Read_Edit_Map_Status(webBrowser1_->BodyText());
    Edit_Map_Zoom = Positive_Zoom(s).value_or(Edit_Map_Zoom);
    QList<Circle_Row> rows = circleRows();
    const Circle_Grab g =
        Grab_Circles(s, rows, unit_convert(QStringLiteral("30"), 0, units(), 0, 0));
    if (g.none) {
        notice(No_Circle_To_Grab_Notice);
        return;
    }
    // The page already shows the circles where they are: it is not rebuilt.
    setCircleRows(rows);
    if (g.beyond) notice(Circles_Left_Out_Notice);
}

void POI_Info::Grab_Circles_Click() {
    Command23_Click();
}

void POI_Info::ListView1_Click() {
    const QList<int> rows = selectedRows(listView1_);
    QLineEdit* const boxes[] = {text3_, text4_, text5_};
    for (int n = 0; n < rows.size(); ++n) {
        const QTreeWidgetItem* item = listView1_->topLevelItem(rows.at(n));
        // With several rows the boxes keep only what all of them share.
        for (int c = 0; c < 3; ++c) {
            if (n == 0)
                boxes[c]->setText(item->text(c));
            else if (boxes[c]->text() != item->text(c))
                boxes[c]->clear();
        }
    }
    const QString body = webBrowser1_->BodyText();
    if (!body.contains(QLatin1String("Marker ="))) return; // no map on show
    const Edit_Map_Status s = Read_Edit_Map_Status(body);
    Edit_Map_Zoom = Positive_Zoom(s).value_or(Edit_Map_Zoom);
    Update_Edit_Map(listView1_);
}

// ---------------------------------------------------------------------------
// Bearings

bool POI_Info::bearingInputsComplete() {
    if (text7_->text().isEmpty()) {
        notice(QStringLiteral("Missing bearing angle information"), text7_);
        return false;
    }
    if (combo1_->currentText().isEmpty()) {
        notice(QStringLiteral("Missing bearing angle tolerance information"), combo1_);
        return false;
    }
    return true;
}

void POI_Info::setBearingRow(QTreeWidgetItem* item) {
    item->setText(0, QStringLiteral(" "));
    item->setCheckState(0, check1_->isChecked() ? Qt::Checked : Qt::Unchecked);
    item->setText(1, text7_->text());
    item->setText(2, combo1_->currentText());
}

void POI_Info::clearBearingInputs() {
    check1_->setChecked(false);
    text7_->clear();
    combo1_->setCurrentIndex(-1);
    combo1_->clearEditText();
}

void POI_Info::Command20_Click() {
    if (!bearingInputsComplete()) return;
    if (listView2_->topLevelItemCount() >= kMaxBearings) {
        notice(Bearing_List_Full_Notice);
        return;
    }
    setBearingRow(new QTreeWidgetItem(listView2_));
    clearBearingInputs();
    Update_Edit_Map();
}

void POI_Info::Command21_Click() {
    const int row = firstSelectedRow(listView2_);
    if (row < 0) {
        notice(listView2_->topLevelItemCount() == 0
                   ? QStringLiteral("No bearing yet. Use Add button instead to create new bearing")
                   : QStringLiteral("Select first the bearing to update"));
        return;
    }
    if (!bearingInputsComplete()) return;
    setBearingRow(listView2_->topLevelItem(row));
    clearBearingInputs();
    Update_Edit_Map();
}

void POI_Info::Command22_Click() {
    if (listView2_->topLevelItemCount() == 0) return;
    const int row = firstSelectedRow(listView2_);
    if (row >= 0) delete listView2_->takeTopLevelItem(row);
    clearBearingInputs();
    Update_Edit_Map();
}

void POI_Info::ListView2_Click() {
    for (int k : selectedRows(listView2_)) {
        const QTreeWidgetItem* item = listView2_->topLevelItem(k);
        check1_->setChecked(item->checkState(0) == Qt::Checked);
        text7_->setText(item->text(1));
        combo1_->setEditText(item->text(2));
    }
    const QString body = webBrowser1_->BodyText();
    if (!body.contains(QLatin1String("Marker ="))) return;
    const Edit_Map_Status s = Read_Edit_Map_Status(body);
    Edit_Map_Zoom = Positive_Zoom(s).value_or(Edit_Map_Zoom);
    Update_Edit_Map(listView2_);
}

} // namespace qvn
