#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "editwindow/poi_info_record.h"
#include "form_fixture.h"
#include "mainwindow/duplicates.h"
#include "mainwindow/list_search.h"
#include "mainwindow/replace_field.h"
#include "mainwindow/route_filter.h"
#include "mainwindow/sorting.h"
#include "mainwindow/ui/duplicates_panel.h"
#include "mainwindow/ui/list_tool_forms.h"
#include "mainwindow/ui/list_tools.h"
#include "mainwindow/ui/poi_list_form.h"
#include "services/settings.h"
#include "services/user_io.h"
#include "web/ui/poi_page.h"
#include "web/ui/rich_text_box.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QWheelEvent>

using namespace qvn;

namespace {

POI_Record poi(const QString& name, const QString& lat = "10", const QString& lon = "20") {
    POI_Record r;
    r.Name = name;
    r.Latitude = lat;
    r.Longitude = lon;
    r.Distance = -1;
    return r;
}

class ListToolsTest : public test::FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        Find_Text.clear();
        Find_Last_Index = 0;
        Find_Any_Word = 0;
        Dup_Threshold = 0;
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<Tool_Form*>(w)) delete w;
        FormTest::TearDown();
    }
    template <class T> T* child(const char* name) {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QAction* action(const char* name) { return child<QAction>(name); }
    void load(const std::vector<POI_Record>& records) {
        POI_Array.clear();
        for (const POI_Record& r : records) POI_Array.append(r);
        Page_Top = 1;
        form->POI_List_Update();
        form->POI_Name1_Click();
    }
    QStringList names() {
        QStringList out;
        for (long i = 1; i <= POI_Count(); ++i) out << POI_Array.field(i, PoiField::Name);
        return out;
    }
    void setImperial(bool on) { child<QComboBox>("Units")->setCurrentIndex(on ? 1 : 0); }
    Duplicates_Panel* panel() { return Duplicates_Panel_Of(*form); }
};

TEST_F(ListToolsTest, FindOpensFromTheMenuAndTheButtonAndLeavesTheWindowEnabled) {
    load({poi("Alpha"), poi("Beta")});
    action("Menu_Find")->trigger();
    Find_Form* find = window<Find_Form>("Find_Form");
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->windowTitle(), "Find POI Name");
    EXPECT_EQ(find->Label1->text(), "Find what:");
    EXPECT_EQ(find->Option1->text(), "All Words");
    EXPECT_EQ(find->Option2->text(), "Any Word");
    EXPECT_EQ(find->Command1->text(), "Find");
    EXPECT_TRUE(find->Command1->isDefault());
    EXPECT_TRUE(find->Option1->isChecked());
    EXPECT_EQ(find->parentWidget(), nullptr);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(action("Menu_Find")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));

    // "Search by name" brings up the same window.
    QPushButton* search = child<QPushButton>("Command2");
    EXPECT_TRUE(search->isEnabled());
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(window<Find_Form>("Find_Form"), find);

    find->Text2Find->setFocus();
    QTest::keyClicks(find->Text2Find, "Be");
    EXPECT_EQ(Find_Text, "Be");
    Find_Last_Index = 1;
    QTest::keyClicks(find->Text2Find, "t");
    EXPECT_EQ(Find_Last_Index, 0); // a new text searches from the top
    find->Option2->click();
    EXPECT_EQ(Find_Any_Word, 1);

    QPointer<Find_Form> open = find;
    QTest::keyClick(find->Text2Find, Qt::Key_Return); // Enter presses Find
    settle();
    EXPECT_TRUE(open.isNull()); // closed after every search
    EXPECT_EQ(Current_POI, 2);
    EXPECT_NE(config("Win_Find_Top"), "<none>");

    // It opens again empty, in the mode chosen last.
    action("Menu_Find")->trigger();
    find = window<Find_Form>("Find_Form");
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->Text2Find->text().isEmpty());
    EXPECT_TRUE(find->Option2->isChecked());
    EXPECT_EQ(Find_Text, "Bet");
    find->Command2->click();
}

TEST_F(ListToolsTest, AHitIsBroughtOntoTheCardsAndItsWordsMarked) {
    std::vector<POI_Record> records;
    for (int k = 1; k <= 8; ++k) records.push_back(poi(QStringLiteral("Place %1").arg(k)));
    records[6].Comment = "Fresh BREAD and Coffee";
    records[3].Phone = "555";
    load(records);
    Find_Text = "bread coffee";
    action("Menu_Find_Next")->trigger();
    EXPECT_EQ(Find_Last_Index, 7);
    EXPECT_EQ(Page_Top, 5);
    EXPECT_EQ(highlighted(), 2);
    EXPECT_EQ(Current_POI, 7);
    RichTextBox* box = form->detailPage()->RichTextBox1();
    const QString text = box->Text();
    const QColor magenta(255, 0, 255);
    const int bread = int(text.indexOf("BREAD"));
    const int coffee = int(text.indexOf("Coffee"));
    ASSERT_GE(bread, 0);
    for (int p : {bread, bread + 4, coffee, coffee + 5})
        EXPECT_EQ(box->charFormatAt(p).background().color(), magenta) << p;
    EXPECT_NE(box->charFormatAt(bread + 5).background().color(), magenta);

    // A hit on POI 4 shows the first page with the fourth card.
    Find_Text = "phone";
    Find_Last_Index = 0;
    action("Menu_Find_Next")->trigger();
    EXPECT_EQ(Page_Top, 1);
    EXPECT_EQ(highlighted(), 3);

    // No further hit: the message, and the cards stay.
    action("Menu_Find_Next")->trigger();
    EXPECT_EQ(io.lastMessage(), Find_Not_Found_Message);
    EXPECT_EQ(Find_Last_Index, 0);
    EXPECT_EQ(highlighted(), 3);
}

TEST_F(ListToolsTest, ReplaceFieldDisablesTheWindowUntilItCloses) {
    load({poi("A"), poi("B"), poi("C")});
    Current_POI = 3;
    setImperial(true);
    action("Menu_Replace_Field")->trigger();
    Replace_Field_Form* rf = window<Replace_Field_Form>("Replace_Field_Form");
    ASSERT_NE(rf, nullptr);
    EXPECT_EQ(rf->windowTitle(), "Replace Field");
    EXPECT_FALSE(form->isEnabled());
    EXPECT_EQ(rf->Combo1->currentIndex(), -1);
    EXPECT_EQ(rf->Combo1->count(), 23);
    EXPECT_FALSE(rf->Combo1->isEditable());
    EXPECT_TRUE(rf->Label3->font().bold());
    EXPECT_EQ(rf->Command1->text(), "Replace All");
    EXPECT_EQ(rf->Command1->toolTip(),
              "Replace current field  name value with new one for ALL POIs in the editor.");

    // Enter with no field chosen: the message, and the window stays.
    rf->Text1->setFocus();
    QTest::keyClick(rf->Text1, Qt::Key_Return);
    EXPECT_EQ(io.lastMessage(), "Please specify a field name first.");
    ASSERT_EQ(window<Replace_Field_Form>("Replace_Field_Form"), rf);

    // An "@" in a name is refused the edit window's way.
    rf->Combo1->setCurrentText("POI Name");
    rf->Text1->setText("Cam@60");
    rf->Command1->click();
    EXPECT_EQ(io.shown.last().title, "Invalid Character entry");
    ASSERT_EQ(window<Replace_Field_Form>("Replace_Field_Form"), rf);
    EXPECT_EQ(POI_Array.field(1, PoiField::Name), "A");
    EXPECT_EQ(Modified_Flag, 0);

    rf->Combo1->setCurrentText("Elevation");
    rf->Text1->setText("100");
    QPointer<Replace_Field_Form> open = rf;
    QTest::keyClick(rf->Text1, Qt::Key_Return);
    settle();
    EXPECT_TRUE(open.isNull());
    EXPECT_TRUE(form->isEnabled());
    for (long i = 1; i <= 3; ++i) EXPECT_EQ(POI_Array.field(i, PoiField::Elevation), "30.5");
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(highlighted(), 2); // the card of the current POI
    EXPECT_NE(config("Win_ReplaceField_Top"), "<none>");

    // The Close box gives the window back and keeps the place.
    Write_Config("Win_ReplaceField_Top", "-1");
    action("Menu_Replace_Field")->trigger();
    rf = window<Replace_Field_Form>("Replace_Field_Form");
    ASSERT_NE(rf, nullptr);
    EXPECT_FALSE(form->isEnabled());
    rf->close();
    settle();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_NE(config("Win_ReplaceField_Top"), "-1");

    // Cancel and Escape give the window back too.
    action("Menu_Replace_Field")->trigger();
    rf = window<Replace_Field_Form>("Replace_Field_Form");
    ASSERT_NE(rf, nullptr);
    QTest::keyClick(rf, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(form->isEnabled());
}

// After a refused position the value box holds the focus with its text
// selected: what is typed next replaces it.
TEST_F(ListToolsTest, ReplaceFieldRefusedPositionLeavesTheFocusInTheValue) {
    load({poi("A"), poi("B")});
    struct Case {
        const char* field;
        const char* typed;
        PoiField stored;
        const char* before;
    } cases[] = {
        {"Latitude", "95", PoiField::Latitude, "10"},
        {"Longitude", "abc", PoiField::Longitude, "20"},
        {"Latitude", "1,2,3", PoiField::Latitude, "4.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        action("Menu_Replace_Field")->trigger();
        QPointer<Replace_Field_Form> rf = window<Replace_Field_Form>("Replace_Field_Form");
        ASSERT_NE(rf, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == rf; }));
        rf->Combo1->setCurrentText(c.field);
        rf->Text1->setText(c.typed);
        rf->Combo1->setFocus();
        io.shown.clear();
        rf->Command1->click();
        settle();
        ASSERT_EQ(io.shown.size(), 1);
        EXPECT_EQ(io.shown.last().title, Coordinate_Refusal_Title);
        ASSERT_FALSE(rf.isNull());
        EXPECT_EQ(QApplication::focusWidget(), rf->Text1);
        EXPECT_EQ(rf->Text1->selectedText(), c.typed);
        EXPECT_EQ(POI_Array.field(1, c.stored), c.before);
        // Typing goes into the box, over the refused text.
        QTest::keyClicks(QApplication::focusWidget(), "4,5");
        EXPECT_EQ(rf->Text1->text(), "4,5");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        EXPECT_TRUE(rf.isNull());
        EXPECT_EQ(POI_Array.field(2, c.stored), "4.5");
        EXPECT_TRUE(form->isEnabled());
    }
}

TEST_F(ListToolsTest, FindDuplicatesDialogAndPanel) {
    load({poi("A", "1", "1"), poi("B", "2", "2"), poi("C", "1.0", "1"), poi("D", "3", "3"),
          poi("E", "2", "2.00")});
    ASSERT_NE(panel(), nullptr);
    EXPECT_FALSE(panel()->isVisible());
    action("Menu_Find_Duplicates")->trigger();
    Find_Duplicates_Form* fd = window<Find_Duplicates_Form>("Find_Duplicates_Form");
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->windowTitle(), "Find Duplicates");
    EXPECT_FALSE(form->isEnabled());
    EXPECT_TRUE(fd->Option1->isChecked());
    EXPECT_FALSE(fd->Text1->isEnabled());
    EXPECT_EQ(fd->Label1->text(), "km");
    fd->Option2->click();
    EXPECT_TRUE(fd->Text1->isEnabled());
    fd->Text1->setText("0.004"); // rounds to 0: exact coordinates
    fd->Command1->click();
    settle();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(Dup_Threshold, 0.0);
    ASSERT_TRUE(panel()->isVisible());

    Duplicates_Model* m = panel()->model;
    ASSERT_EQ(m->rowCount(), 4);
    const char* expected[4][6] = {{"1", "A", "1", "1", "", "-"},
                                  {"3", "C", "1", "1.0", "", "0 km"},
                                  {"2", "B", "2", "2", "", "-"},
                                  {"5", "E", "2.00", "2", "", "0 km"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(m->data(m->index(r, c), Qt::DisplayRole).toString(), expected[r][c])
                << r << "," << c;
    EXPECT_EQ(m->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), "Dist");
    EXPECT_EQ(m->data(m->index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(m->data(m->index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(panel()->lstVw1->toolTip(),
              "List of duplicate POIs. Checked items will be deleted, others will be preserved.");

    panel()->Command19->click(); // Check All
    EXPECT_EQ(m->data(m->index(0, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    panel()->Command18->click(); // Uncheck All
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(m->data(m->index(r, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    panel()->Command17->click(); // nothing checked: nothing removed
    EXPECT_EQ(POI_Count(), 5);
    EXPECT_EQ(Modified_Flag, 0);

    // A row's click shows its POI on the cards.
    panel()->lstVw1->setCurrentIndex(m->index(3, 0));
    panel()->select_lstVw1_POI();
    EXPECT_EQ(Current_POI, 5);
    EXPECT_EQ(Page_Top, 5);
    EXPECT_EQ(highlighted(), 0);
    // The wheel outside the cards moves through the rows.
    form->MouseWheel(0, 120, -10000, -10000);
    EXPECT_EQ(panel()->lstVw1->currentIndex().row(), 2);
    EXPECT_EQ(Current_POI, 2);
    // A double-click opens the edit window on the row's POI.
    long edited = 0;
    mainWindowLinks().Update_POI_Info = [&](long& i) { edited = i; };
    panel()->lstVw1_DblClick();
    EXPECT_EQ(edited, 2);

    // Sorted since the search: the delete refuses.
    m->setData(m->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    action("Menu_Sort_Name")->trigger();
    io.shown.clear();
    panel()->Command17->click();
    EXPECT_EQ(io.lastMessage(), Duplicates_Changed_Message);
    EXPECT_EQ(POI_Count(), 5);

    // Refreshed, the checked members go and the list is searched again.
    panel()->Command20->click();
    ASSERT_EQ(m->rowCount(), 4);
    Modified_Flag = 0;
    panel()->Command17->click();
    EXPECT_EQ(names(), QStringList({"A", "B", "D"}));
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_TRUE(panel()->isVisible());

    // Close Window hides the panel and stops a running search.
    io.setCancelRequested(false);
    panel()->Command16->click();
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_TRUE(io.cancelRequested());
}

// Rows of a list that changed since the search name other POIs, or none:
// a click or a double-click on one is refused the way the delete is.
TEST_F(ListToolsTest, DuplicateRowsOfAChangedListAreRefused) {
    const struct {
        const char* change;
        std::function<void(POI_List_Form*)> run;
    } cases[] = {
        {"sorted", [](POI_List_Form* f) { f->findChild<QAction*>("Menu_Sort_Name")->trigger(); }},
        {"deleted", [](POI_List_Form* f) { f->Menu_Delete_POI_Click(); }},
        {"edited", [](POI_List_Form*) { POI_Array.setField(21, PoiField::Name, "Edited"); }},
        {"filtered",
         [](POI_List_Form* f) {
             POI_Array.setCount(7);
             f->POI_List_Update();
             f->POI_Name1_Click();
         }},
    };
    for (const auto& c : cases) {
        std::vector<POI_Record> records;
        for (int k = 1; k <= 24; ++k)
            records.push_back(poi(QStringLiteral("P%1").arg(k), QString::number(k), "20"));
        records[22].Latitude = "21"; // POI 23 lies on POI 21
        load(records);
        panel()->Find_Dup();
        ASSERT_EQ(panel()->model->rowCount(), 2);
        c.run(form);
        const long current = Current_POI, top = Page_Top;
        const int card = highlighted();
        long edited = 0;
        mainWindowLinks().Update_POI_Info = [&](long& i) { edited = i; };
        io.shown.clear();

        QTreeView* view = panel()->lstVw1;
        const QPoint row = view->visualRect(panel()->model->index(0, 1)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row);
        EXPECT_EQ(io.messages(), QStringList(2, Duplicates_Rows_Changed_Message)) << c.change;
        EXPECT_EQ(edited, 0) << c.change;
        EXPECT_EQ(Current_POI, current) << c.change;
        EXPECT_EQ(Page_Top, top) << c.change;
        EXPECT_EQ(highlighted(), card) << c.change;
    }
}

TEST_F(ListToolsTest, FindDuplicatesDialogInMiles) {
    setImperial(true);
    Dup_Threshold = 1.0;
    action("Menu_Find_Duplicates")->trigger();
    Find_Duplicates_Form* fd = window<Find_Duplicates_Form>("Find_Duplicates_Form");
    ASSERT_NE(fd, nullptr);
    EXPECT_TRUE(fd->Option2->isChecked());
    EXPECT_EQ(fd->Label1->text(), "mi");
    EXPECT_EQ(fd->Text1->text(), ".62");
    fd->Text1->setText("2");
    fd->Command1->click();
    EXPECT_DOUBLE_EQ(Dup_Threshold, 3.22);
    EXPECT_NE(config("Win_FindDup_Top"), "<none>");
}

TEST_F(ListToolsTest, FindPOIOnRoute) {
    load({poi("A")});
    action("Menu_Find_POI_Route")->trigger();
    EXPECT_EQ(io.lastMessage(), "Open a route first!");
    EXPECT_EQ(window<Find_POI_Route>("Find_POI_Route"), nullptr);

    // Three routes of one point each, a POI beside each and one far away.
    load({poi("Far", "50", "50"), poi("Near1", "10.001", "20"), poi("Near2", "11.001", "20"),
          poi("Near3", "12.001", "20")});
    for (int k = 1; k <= 3; ++k) {
        Route_Points[k] = Text_Triple{QString::number(9 + k), "20", QString()};
        Route_Table[k] = Route_Record{QStringLiteral("Route %1").arg(k), k, k};
    }
    Route_Count = 3;
    Route_Point_Count = 3;

    for (int units : {1, 0}) {
        setImperial(units == 1);
        action("Menu_Find_POI_Route")->trigger();
        Find_POI_Route* fr = window<Find_POI_Route>("Find_POI_Route");
        ASSERT_NE(fr, nullptr);
        EXPECT_EQ(fr->windowTitle(), "Find POI on Route");
        EXPECT_FALSE(form->isEnabled());
        EXPECT_EQ(fr->Label1->text(), units ? "mi" : "km");
        EXPECT_EQ(fr->Text1->text(), units ? "6" : "10");
        ASSERT_EQ(fr->ListView1->topLevelItemCount(), 3);
        EXPECT_EQ(fr->ListView1->topLevelItem(2)->text(0), "Route 3");
        EXPECT_TRUE(fr->ListView1->selectedItems().isEmpty());
        // Cancel: nothing changes.
        fr->Command2->click();
        settle();
        EXPECT_TRUE(form->isEnabled());
        EXPECT_EQ(POI_Count(), 4);
        EXPECT_EQ(Route_Count, 3);
    }

    action("Menu_Find_POI_Route")->trigger();
    Find_POI_Route* fr = window<Find_POI_Route>("Find_POI_Route");
    ASSERT_NE(fr, nullptr);
    // No row selected: refused, the window stays.
    fr->Command1->click();
    EXPECT_EQ(io.lastMessage(), Route_No_Selection_Message);
    ASSERT_EQ(window<Find_POI_Route>("Find_POI_Route"), fr);
    fr->ListView1->topLevelItem(0)->setSelected(true);
    fr->ListView1->topLevelItem(2)->setSelected(true);
    fr->Text1->setText("");
    fr->Command1->click();
    EXPECT_EQ(io.lastMessage(), Route_No_Distance_Message);
    fr->Text1->setText("1");
    fr->Command1->click();
    settle();
    EXPECT_EQ(window<Find_POI_Route>("Find_POI_Route"), nullptr);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(Route_Count, 2);
    EXPECT_EQ(Route_Table[2].Name, "Route 3");
    EXPECT_EQ(names(), QStringList({"Near1", "Near3"}));
    EXPECT_EQ(Modified_Flag, 1);
    EXPECT_EQ(highlighted(), 0);
    EXPECT_NE(config("Win_FindPOIRoute_Top"), "<none>");
}

// A distance that is no number of 0 or more is refused as an empty one is:
// nothing removed, the window stays, its box holds the focus with the text
// selected. A decimal comma is read as the point.
TEST_F(ListToolsTest, FindPOIOnRouteDistances) {
    struct Case {
        const char* typed;
        const QString* refusal; // nullptr: searched
        const char* stored;     // Route_Search_Distance after a search
        QStringList kept;
    };
    const Case cases[] = {
        {"abc", &Route_Distance_Not_Number_Message, nullptr, {}},
        {"-5", &Route_Distance_Not_Number_Message, nullptr, {}},
        {"6km", &Route_Distance_Not_Number_Message, nullptr, {}},
        {"1e3", &Route_Distance_Not_Number_Message, nullptr, {}},
        {"", &Route_No_Distance_Message, nullptr, {}},
        {" ", &Route_No_Distance_Message, nullptr, {}},
        {"0,5", nullptr, ".5", {"Near"}},
        {"0.5", nullptr, ".5", {"Near"}},
        {" 20 ", nullptr, "20", {"Near", "Mid"}},
        {"0", nullptr, "0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // POIs about 0.1 km and 11 km from the one route point, and one far away.
        load({poi("Near", "10.001", "20"), poi("Mid", "10.1", "20"), poi("Far", "50", "50")});
        Route_Points[1] = Text_Triple{"10", "20", QString()};
        Route_Table[1] = Route_Record{"Route", 1, 1};
        Route_Count = 1;
        Route_Point_Count = 1;
        Route_Search_Distance = "7";
        io.shown.clear();

        action("Menu_Find_POI_Route")->trigger();
        QPointer<Find_POI_Route> fr = window<Find_POI_Route>("Find_POI_Route");
        ASSERT_NE(fr, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == fr; }));
        fr->ListView1->topLevelItem(0)->setSelected(true);
        fr->Text1->setText(QString::fromUtf8(c.typed));
        fr->ListView1->setFocus();
        fr->Command1->click();
        settle();
        if (c.refusal) {
            EXPECT_EQ(io.lastMessage(), *c.refusal);
            ASSERT_FALSE(fr.isNull());
            EXPECT_TRUE(fr->isVisible());
            EXPECT_EQ(names(), QStringList({"Near", "Mid", "Far"}));
            EXPECT_EQ(Route_Count, 1);
            EXPECT_EQ(Route_Search_Distance, "7");
            EXPECT_FALSE(form->isEnabled());
            EXPECT_EQ(QApplication::focusWidget(), fr->Text1);
            EXPECT_EQ(fr->Text1->selectedText(), fr->Text1->text());
            fr->Command2->click();
            settle();
        } else {
            EXPECT_TRUE(io.shown.isEmpty());
            EXPECT_TRUE(fr.isNull());
            EXPECT_EQ(Route_Search_Distance, c.stored);
            EXPECT_EQ(names(), c.kept);
        }
        EXPECT_TRUE(form->isEnabled());
    }
}

// Run from the last page of a long list, the route search leaves a short
// list that still shows its cards, with one selected.
TEST_F(ListToolsTest, RouteSearchFromTheLastPageLeavesCardsShown) {
    std::vector<POI_Record> records;
    for (int k = 1; k <= 24; ++k)
        records.push_back(poi(QStringLiteral("P%1").arg(k), k % 3 == 0 ? "10.001" : "50", "20"));
    load(records);
    Route_Points[1] = Text_Triple{"10", "20", QString()};
    Route_Table[1] = Route_Record{"Route", 1, 1};
    Route_Count = 1;
    Route_Point_Count = 1;
    form->Select_POI(24);
    ASSERT_EQ(Page_Top, 21);
    Find_POI_on_Route(All_Route_Flags(), "1");
    ASSERT_EQ(POI_Count(), 8);
    EXPECT_EQ(child<QLabel>("POI_Cnt")->text(), "8");
    EXPECT_TRUE(child<QWidget>("POI_Name1")->isVisibleTo(form));
    ASSERT_GE(highlighted(), 0);
    EXPECT_EQ(Current_POI, Page_Top + highlighted());
    EXPECT_EQ(Page_Top, 1);
    EXPECT_EQ(Current_POI, 1);
}

TEST_F(ListToolsTest, SortCommandsOfTheToolsMenu) {
    struct Case {
        const char* action;
        QKeySequence keys;
        QStringList order;
    };
    const Case cases[] = {
        {"Menu_Sort_Name", QKeySequence(Qt::CTRL | Qt::Key_N), {"a", "b", "c"}},
        {"Menu_Sort_Location", QKeySequence(Qt::CTRL | Qt::Key_L), {"b", "c", "a"}},
        {"Menu_Sort_State", QKeySequence(Qt::CTRL | Qt::Key_T), {"a", "b", "c"}},
        {"Menu_Sort_City", QKeySequence(Qt::CTRL | Qt::Key_I), {"c", "b", "a"}},
        {"Menu_Sort_Category", QKeySequence(Qt::CTRL | Qt::Key_Y), {"b", "c", "a"}},
    };
    for (const Case& c : cases) {
        POI_Record a = poi("a", "5", "5"), b = poi("b", "0", "0"), cc = poi("c", "1", "1");
        a.State = "A", b.State = "B", cc.State = "C";
        a.City = "z", b.City = "y", cc.City = "x";
        a.Category = "z", b.Category = "", cc.Category = "m";
        load({cc, a, b});
        form->Select_POI(3); // b is current
        Modified_Flag = 0;
        EXPECT_EQ(action(c.action)->shortcut(), c.keys);
        action(c.action)->trigger();
        EXPECT_EQ(names(), c.order) << c.action;
        EXPECT_EQ(Current_POI, 1);
        EXPECT_EQ(highlighted(), 0);
        EXPECT_EQ(Modified_Flag, 1);
    }
}

} // namespace

// The duplicates panel fits the window as it is: showing and closing it
// leaves the window's size alone, at the smallest size and at common screen
// sizes, and its columns fit the list, POI numbers up to 500000 included.
TEST_F(ListToolsTest, DuplicatesPanelFitsTheWindowAndItsColumnsFitThePanel) {
    load({poi("A", "1", "1"), poi("B", "1", "1"), poi("C", "2", "2")});
    Duplicates_Panel* p = panel();
    ASSERT_NE(p, nullptr);
    for (const QSize size : {QSize(1, 1), QSize(800, 500), QSize(1024, 570), QSize(1600, 970)}) {
        SCOPED_TRACE(size.width());
        form->resize(size);
        QApplication::processEvents();
        const QSize before = form->size();
        p->Find_Dup();
        QApplication::processEvents();
        EXPECT_EQ(form->size(), before);
        ASSERT_TRUE(p->isVisible());

        // The longest number of the largest list, beside its check box.
        Duplicate_Search s;
        s.digits = 6;
        s.rows = {{500000, true, 0.0}, {499999, false, 1234.56}};
        p->model->setSearch(s);
        QApplication::processEvents();
        QTreeView* list = p->lstVw1;
        // What the rows need (the view's own measure, check box and margins in).
        const QAbstractItemView* view = list;
        EXPECT_LE(view->sizeHintForColumn(0), list->columnWidth(0));
        EXPECT_LE(view->sizeHintForColumn(5), list->columnWidth(5));
        // From the window's first width on, no column is cut off or scrolled
        // to; a smaller window scrolls the list sideways.
        int right = 0;
        for (int c = 0; c < 6; ++c)
            right = std::max(right, list->columnViewportPosition(c) + list->columnWidth(c));
        if (form->width() >= 1000) {
            EXPECT_LE(right, list->viewport()->width());
        }
        const QRect panelAt(p->mapTo(form, QPoint()), p->size());
        EXPECT_TRUE(form->rect().contains(panelAt));
        for (QPushButton* b :
             {p->Command17, p->Command18, p->Command19, p->Command20, p->Command16})
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 8)
                << b->text().toStdString();

        p->Command16->click();
        QApplication::processEvents();
        EXPECT_EQ(form->size(), before);
    }
    // Made as small as it goes while the panel is open, the window keeps its
    // width when the panel closes (and its height within a few pixels).
    p->Find_Dup();
    form->resize(1, 1);
    QApplication::processEvents();
    const QSize smallest = form->size();
    p->Command16->click();
    QApplication::processEvents();
    EXPECT_EQ(form->width(), smallest.width());
    EXPECT_NEAR(form->height(), smallest.height(), 4);
}

// A window manager frames a window only once it shows: the tool windows that
// hold the main window make their native window before they are placed, and
// each Escape used to store their frame a title bar higher than they had
// opened. The offscreen platform knows a frame from the start, so the test
// runs itself again on a virtual X display with a window manager.
TEST_F(ListToolsTest, ToolWindowsKeepTheirPlaceUnderAWindowManager) {
    if (!qEnvironmentVariableIsSet("QVN_FRAMED_RUN")) {
        const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
        const QString wm = QStandardPaths::findExecutable("openbox");
        if (xvfbRun.isEmpty() || wm.isEmpty())
            GTEST_SKIP() << "needs xvfb-run and openbox (scripts/setup.sh installs both)";
        const QString ready = dir + "/wm_ready";
        // The window manager says it has started by touching ready; the run
        // ends if it dies first.
        const QString script = QStringLiteral(
            "XDG_CONFIG_DIRS=/etc/xdg XDG_DATA_DIRS=/usr/share openbox --startup \"touch '$1'\" & "
            "wm=$!\n"
            "while [ ! -e \"$1\" ]; do kill -0 $wm 2>/dev/null || exit 3; sleep 0.1; done\n"
            "QVN_FRAMED_RUN=1 QT_QPA_PLATFORM=xcb \"$2\" --gtest_filter=\"$3\"; rc=$?\n"
            "kill $wm; wait $wm; exit $rc\n");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(xvfbRun, {"-a", "-s", "-screen 0 1280x1024x24 -nolisten tcp", "bash", "-c",
                            script, "bash", ready, QCoreApplication::applicationFilePath(),
                            QString::fromLatin1(info->test_suite_name()) + "." + info->name()});
        ASSERT_TRUE(run.waitForFinished(300000));
        const QString out = QString::fromLocal8Bit(run.readAll());
        EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    const struct {
        const char* menu;
        const char* window;
        const char* prefix;
    } windows[] = {
        {"Menu_Replace_Field", "Replace_Field_Form", "Win_ReplaceField"},
        {"Menu_Find_Duplicates", "Find_Duplicates_Form", "Win_FindDup"},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        Write_Config(QString::fromLatin1(w.prefix) + "_Top", " 2835");
        Write_Config(QString::fromLatin1(w.prefix) + "_Left", " 3000");
        for (int k = 0; k < 3; ++k) {
            action(w.menu)->trigger();
            auto* open = window<Tool_Form>(w.window);
            ASSERT_NE(open, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(open));
            ASSERT_TRUE(QTest::qWaitFor(
                [open] { return open->frameGeometry() != open->geometry(); }, 30000))
                << "the window manager framed no window";
            QTest::keyClick(open, Qt::Key_Escape);
            settle();
            EXPECT_EQ(config(QString::fromLatin1(w.prefix) + "_Top"), " 2835")
                << "closing " << k + 1;
            EXPECT_EQ(config(QString::fromLatin1(w.prefix) + "_Left"), " 3000")
                << "closing " << k + 1;
        }
    }
}
