#pragma once

// The POI edit window: one POI of the list in boxes and lists, saved back on
// OK, Next POI and Prev. POI, with its links, sound, categories, symbol, alert
// circles and bearings, and a map page of the POI (WebBrowser1) on which the
// marker and the circles can be moved and from which Grab takes them back.
// Each widget has a fixed object name (Name1, Lat, Command3, ...) by which the
// main window's Add New POI, the commands and the tests find it.
//
// While the window is open the main window is disabled; every way of closing
// it gives the main window back on the page of the edited POI.

#include "editwindow/category_list.h"
#include "editwindow/edit_map.h"
#include "editwindow/link_list.h"
#include "editwindow/poi_info_record.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace qvn {

class POI_List_Form;
class PageBrowser;
class WebBrowser;

class POI_Info : public QWidget {
    Q_OBJECT
public:
    // Creates the window (not shown): places it, and shows POI Current_POI in
    // its position label and caption, with the main window disabled.
    explicit POI_Info(POI_List_Form* main);
    ~POI_Info() override;

    // The open window; null when there is none.
    static POI_Info* instance();

    // Makes POI i current, fills every field from it and shows the window.
    void Update_POI_Info(long i);
    // The position label, the caption, the sound and navigation buttons.
    void Load_POI_Info();
    // Validates and writes the record; false when the user went on editing.
    bool Save_POI_Info();

    // The window's content as the save table reads it.
    POI_Info_Texts Read_Texts() const;

    // ---- Buttons ----
    void Command3_Click();  // OK
    void Command2_Click();  // Cancel
    void Command4_Click();  // Delete
    void Command13_Click(); // Next POI
    void Command14_Click(); // Prev. POI
    void Link2_LeftClick(); // commits the text typed into the link box
    void Command1_Click();  // Browse...
    void Command9_Click();  // Up
    void Command10_Click(); // Dn
    void Command11_Click(); // Delete (link)
    void Command12_Click(); // Open...
    void Command7_Click();  // play
    void Command8_Click();  // stop
    void Command15_Click(); // Add (category)
    void Command24_Click(); // Delete (category)

    // ---- The map pane ----
    // Builds the map page from the window's content and loads it. A list
    // passed as clickedList (the user has just clicked a row in it) draws its
    // first selected row in red.
    void Update_Edit_Map(QWidget* clickedList = nullptr);
    // Takes the zoom the page shows and builds the page again, once the
    // event in hand has been handled.
    void Queue_Map_Rebuild();
    // The zoom the page shows, as the window keeps it (see Edit_Map_Zoom_From).
    int Get_Map_Zoom();
    void Lat_Validate();     // leaving Lat: a changed position is drawn again
    void Lon_Validate();     // leaving Long: the same
    void Proximity_Change(); // every change of the proximity box
    void Command5_Click();   // Grab: the marker's position into Lat and Long
    void Command16_Click();  // Maximize Map / Minimize Map
    void Command6_Click();   // Geocoding: the address shown on the map
    // ---- Alert circles and bearings ----
    void Command17_Click(); // Add (circle)
    void Command18_Click(); // Update (circles)
    void Command19_Click(); // Delete (circles)
    void Command23_Click(); // Grab (circles from the map)
    void Grab_Circles_Click();
    void ListView1_Click();
    void Command20_Click(); // Add (bearing)
    void Command21_Click(); // Update (bearing)
    void Command22_Click(); // Delete (bearing)
    void ListView2_Click();

    PageBrowser* WebBrowser1() const { return webBrowser1_; }
    WebBrowser* WebBrowser2() const { return webBrowser2_; }
    bool mapMaximized() const { return mapMaximized_; }
    // The zoom written into the map page; kept from one POI to the next.
    int Edit_Map_Zoom = 0;

    // One wheel turn over the field area (rotation > 0: away from the user).
    void MouseWheel(long keys, long rotation, long x, long y);

    // The symbol preview: the strip cell shown (-1 for none) and whether a
    // custom bitmap is shown over it.
    int previewCell() const { return previewCell_; }
    bool customPictureShown() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void Scroll_POI_Info();
    void fitToScreen();
    void alignColumns();
    // Closing: the main window back on the page of Current_POI, the window gone.
    void Close_Window();
    int units() const;

    // Map pane
    void setMapSize();
    void placeMapPane();
    // Writes the page of content into its work file and loads it (the blank
    // page first when asked); a position that cannot be drawn gives the blank page.
    void showEditMap(const Edit_Map_Content& content, bool blankFirst);
    // Counts the pages asked for: a later one makes an earlier one that still
    // waits (for the blank page, or for its turn) stale.
    quint64 mapRequest_ = 0;
    bool rebuildQueued_ = false;
    Edit_Map_Content mapContent(QWidget* clickedList) const;
    void Show_Map_Of_Loaded_POI();
    void Validate_Position(const QString& onFocus, const QString& now);
    QList<Circle_Row> circleRows() const;
    QList<Bearing_Row> bearingRows() const;
    void setCircleRows(const QList<Circle_Row>& rows);
    // The bearing inputs: checked with their messages, put into a row, cleared.
    bool bearingInputsComplete();
    void setBearingRow(QTreeWidgetItem* item);
    void clearBearingInputs();
    // Links
    Link_List linkList() const;
    void setLinkList(const Link_List& l);
    void Update_Link_Buttons();
    // Categories
    void loadCategories(const QStringList& entries, const QStringList& ticked);
    Category_Checklist categoryModel() const;
    void Categories_ItemCheck();
    // Symbols
    void Symbol1_Click(int index);
    void Symbol1_Change(const QString& text);
    void HScroll1_Change(int p);
    bool symbolChosen() const;
    void Name1_Change();

    // The windows disabled while this one is open, so that nothing else
    // changes the list or the current POI meanwhile.
    void Hold_Other_Windows();
    void Release_Other_Windows();
    QList<QPointer<QWidget>> held_;

    POI_List_Form* main_ = nullptr;
    long index_ = 0;        // the POI shown, saved and deleted here
    long returnTo_ = 0;     // the POI current before Add New POI made this window
    POI_Record record_;     // the record as it stood when the window was filled
    POI_Info_Texts filled_; // what the boxes showed then
    bool closing_ = false;
    bool inSymbol_ = false;
    bool inName_ = false;
    bool aligned_ = false;
    bool filling_ = false; // the boxes are being filled from a record
    int previewCell_ = -1;
    bool mapMaximized_ = false;
    QString latOnFocus_, lonOnFocus_;

    QWidget* viewport_ = nullptr;
    QGridLayout* topGrid_ = nullptr;
    QFrame* frame5_ = nullptr;
    QScrollBar* vscroll2_ = nullptr;
    QScrollBar* hscroll2_ = nullptr;

    QLineEdit* name1_ = nullptr;
    QPlainTextEdit* comment_ = nullptr;
    QPlainTextEdit* desc_ = nullptr;
    QLineEdit* lat_ = nullptr;
    QLineEdit* lon_ = nullptr;
    QLineEdit* time_ = nullptr;
    QLineEdit* elev_ = nullptr;
    QLabel* label23_ = nullptr;
    QPlainTextEdit* address_ = nullptr;
    QLineEdit* city_ = nullptr;
    QLineEdit* state_ = nullptr;
    QLineEdit* zipcode_ = nullptr;
    QLineEdit* country_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* phone2_ = nullptr;
    QLineEdit* fax_ = nullptr;
    QLineEdit* email_ = nullptr;
    QComboBox* link2_ = nullptr;
    QPushButton* command7_ = nullptr;
    QPushButton* command8_ = nullptr;
    QPushButton* command9_ = nullptr;
    QPushButton* command10_ = nullptr;
    QPushButton* command11_ = nullptr;
    QLineEdit* proximity_ = nullptr;
    QLabel* label20_ = nullptr;
    QLineEdit* speed_ = nullptr;
    QLabel* label21_ = nullptr;
    QComboBox* symbol1_ = nullptr;
    QLabel* picture2_ = nullptr;
    QLabel* picture3_ = nullptr;
    QScrollBar* hscroll1_ = nullptr;
    QComboBox* display1_ = nullptr;
    QListWidget* categories_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QTreeWidget* listView1_ = nullptr;
    QTreeWidget* listView2_ = nullptr;
    QLineEdit* text3_ = nullptr;
    QLineEdit* text4_ = nullptr;
    QLineEdit* text5_ = nullptr;
    QLineEdit* text7_ = nullptr;
    QComboBox* combo1_ = nullptr;
    QCheckBox* check1_ = nullptr;
    QPushButton* command5_ = nullptr;
    QPushButton* command6_ = nullptr;
    QPushButton* command16_ = nullptr;
    QPushButton* command17_ = nullptr;
    QPushButton* command18_ = nullptr;
    QPushButton* command19_ = nullptr;
    QPushButton* command20_ = nullptr;
    QPushButton* command21_ = nullptr;
    QPushButton* command22_ = nullptr;
    QPushButton* command23_ = nullptr;
    QPushButton* grabCircles_ = nullptr;
    QWidget* mapHolder_ = nullptr;
    QFrame* frame4_ = nullptr;
    PageBrowser* webBrowser1_ = nullptr;
    WebBrowser* webBrowser2_ = nullptr;
    QLabel* label27_ = nullptr;
    QPushButton* command13_ = nullptr;
    QPushButton* command14_ = nullptr;
};

// Installs the main window's links to the edit window (a card's double-click,
// Add New POI).
void Install_POI_Info(POI_List_Form& main);

} // namespace qvn
