// The two CSV profile windows: opened from the Options menu, modal to the
// whole program and giving the main window back however they close; paging,
// renaming, "Defaults", switching profiles and what reaches the store; the
// 4-Column preview.

#include "form_fixture.h"

#include "formats/csv/column_mapping.h"
#include "formats/csv/csv_profiles.h"
#include "mainwindow/ui/csv_4fields_form.h"
#include "mainwindow/ui/csv_fields_form.h"
#include "web/ui/rich_text_box.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace qvn;

namespace {

class CsvProfileFormsTest : public test::FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        Reset_CSV_Profiles();
        Load_CSV_Profiles();
    }
    void TearDown() override {
        FormTest::TearDown();
        Reset_CSV_Profiles();
    }
    static QString stored(const QString& key, const QString& name) {
        QString v;
        Reg_Read_Value("HKCU", key, name, "S", "<none>", v);
        return v;
    }
    static QString column(int profile, int n) {
        return stored(CSV_Fields_Key + "\\CSV Profile " + QString::number(profile),
                      "Col" + QString::number(n));
    }
    static QString templ(int profile, int n) {
        return stored(CSV4_Fields_Key + "\\CSV Profile " + QString::number(profile),
                      "Col" + QString::number(n));
    }
    template <class T> static T* child(QWidget* w, const QString& name) {
        T* c = w->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    static void click(QWidget* w, const char* name) {
        child<QPushButton>(w, QString::fromLatin1(name))->click();
    }
    static void pickProfile(QWidget* w, const char* name, int index) {
        auto* c = child<QComboBox>(w, QString::fromLatin1(name));
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
    void trigger(const char* action) {
        QAction* a = form->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
    }
};

TEST_F(CsvProfileFormsTest, MenusOpenModalWindowsThatGiveTheMainWindowBack) {
    struct Case {
        const char* action;
        const char* window;
        const char* title;
        void (*close)(QWidget*);
    } cases[] = {
        {"Menu_CSV_Fields", "CSV_Fields_Form", "M-Column CSV Fields Assignment",
         [](QWidget* w) { click(w, "Command1"); }},
        {"Menu_CSV_Fields", "CSV_Fields_Form", "M-Column CSV Fields Assignment",
         [](QWidget* w) { w->close(); }},
        {"Menu_CSV_Fields", "CSV_Fields_Form", "M-Column CSV Fields Assignment",
         [](QWidget* w) { delete w; }},
        {"Menu_CSV_4Fields", "CSV_4Fields_Form", "4-Column CSV Fields Assignment",
         [](QWidget* w) { click(w, "Command1"); }},
        {"Menu_CSV_4Fields", "CSV_4Fields_Form", "4-Column CSV Fields Assignment",
         [](QWidget* w) { w->close(); }},
        {"Menu_CSV_4Fields", "CSV_4Fields_Form", "4-Column CSV Fields Assignment",
         [](QWidget* w) { delete w; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        trigger(c.action);
        QPointer<QWidget> w = window(c.window);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), c.title);
        EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
        EXPECT_FALSE(form->isEnabled());
        c.close(w);
        settle();
        EXPECT_TRUE(w.isNull());
        EXPECT_TRUE(form->isEnabled());
    }
}

TEST_F(CsvProfileFormsTest, MColumnCaptionsAndFieldNames) {
    QPointer<CSV_Fields_Form> w = Show_CSV_Fields(form);
    EXPECT_EQ(child<QGroupBox>(w, "Frame2")->title(), "CSV Column Assignment");
    EXPECT_EQ(child<QGroupBox>(w, "Frame1")->title(),
              "Select CSV Profile for M-Column CSV File Open/Save");
    EXPECT_EQ(child<QLabel>(w, "Label4")->text(), "Field Page:");
    EXPECT_EQ(child<QLabel>(w, "Label3")->text(), "Change Selected Profile Name:");
    EXPECT_EQ(child<QLabel>(w, "Label1")->text(),
              "When reading a CSV file, specify the Quorvin field name to which the value will "
              "be copied. If more than one column are assigned to the same field, then the values "
              "will be merged in the order of appearence and separated by a \" \" (space) "
              "character. When writing to a CSV file, the assignment below will specify how to "
              "format each column.");
    for (const auto& [name, caption] :
         std::vector<std::pair<const char*, const char*>>{{"Command5", "<<"},
                                                          {"Command4", ">>"},
                                                          {"Command3", "OK"},
                                                          {"Command2", "Defaults"},
                                                          {"Command1", "Close"}})
        EXPECT_EQ(child<QPushButton>(w, name)->text(), caption);
    auto* combo = child<QComboBox>(w, "Combo1_0");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    EXPECT_EQ(items, Column_Field_Names());
    EXPECT_EQ(items.size(), 29);
    auto* profiles = child<QComboBox>(w, "CSV_Profile");
    EXPECT_EQ(profiles->count(), 20);
    EXPECT_EQ(profiles->itemText(0), "1- User Profile");
    EXPECT_FALSE(child<QPushButton>(w, "Command3")->isEnabled());
    child<QLineEdit>(w, "Text1")->setText("x");
    EXPECT_TRUE(child<QPushButton>(w, "Command3")->isEnabled());
    delete w;
}

TEST_F(CsvProfileFormsTest, MColumnPagesAndWhatAProfileSwitchStores) {
    QPointer<CSV_Fields_Form> w = Show_CSV_Fields(form);
    auto* first = child<QLabel>(w, "Label2_0");
    auto* prev = child<QPushButton>(w, "Command5");
    auto* next = child<QPushButton>(w, "Command4");
    // Pages of 24 columns: labels, and which page buttons can be pressed.
    struct Step {
        const char* button;
        const char* label;
        bool prev, next;
    } steps[] = {{nullptr, "Col 1", false, true},     {"Command4", "Col 25", true, true},
                 {"Command4", "Col 49", true, false}, {"Command5", "Col 25", true, true},
                 {"Command5", "Col 1", false, true},  {"Command4", "Col 25", true, true}};
    for (const Step& s : steps) {
        if (s.button) click(w, s.button);
        EXPECT_EQ(first->text(), s.label);
        EXPECT_EQ(child<QLabel>(w, "Label2_23")->text(),
                  "Col " + QString::number(QString(s.label).mid(4).toInt() + 23));
        EXPECT_EQ(prev->isEnabled(), s.prev) << s.label;
        EXPECT_EQ(next->isEnabled(), s.next) << s.label;
    }
    // Column 30 on page 2, column 60 on page 3, then another profile.
    child<QComboBox>(w, "Combo1_5")->setCurrentText("City");
    click(w, "Command4");
    child<QComboBox>(w, "Combo1_11")->setCurrentText("Phone");
    pickProfile(w, "CSV_Profile", 2);
    EXPECT_EQ(column(1, 30), "City");
    EXPECT_EQ(column(1, 60), "Phone");
    EXPECT_EQ(column(1, 1), "Longitude");
    EXPECT_EQ(CSV_Profile_Current, "3");
    EXPECT_EQ(stored(CSV_Fields_Key, "Profile"), "3");
    EXPECT_EQ(first->text(), "Col 1");
    EXPECT_FALSE(prev->isEnabled());
    EXPECT_EQ(Column_Table[30], Column_Not_Used); // profile 3 has its own columns
    // Picking the profile that is current changes nothing and keeps the page.
    click(w, "Command4");
    pickProfile(w, "CSV_Profile", 2);
    EXPECT_EQ(first->text(), "Col 25");
    click(w, "Command1");
    settle();
    EXPECT_EQ(CSV_Profile_Current, "3");
    Load_CSV_Profile("1");
    EXPECT_EQ(Column_Table[30], "City");
}

TEST_F(CsvProfileFormsTest, DefaultsThenCloseStoresEveryColumn) {
    // Columns stored on pages 2 and 3 must not come back at the next start.
    Column_Table[30] = "City";
    Column_Table[72] = "Fax";
    Store_CSV_Profile_Columns("1");
    QPointer<CSV_Fields_Form> w = Show_CSV_Fields(form);
    click(w, "Command4");
    click(w, "Command2"); // Defaults: page 1 shown, nothing stored yet
    EXPECT_EQ(child<QLabel>(w, "Label2_0")->text(), "Col 1");
    EXPECT_EQ(column(1, 30), "City");
    click(w, "Command1");
    settle();
    for (int n = 1; n <= kCsvColumns; ++n) EXPECT_EQ(column(1, n), Default_Column(n)) << n;
    Load_CSV_Profiles();
    EXPECT_EQ(Column_Table[30], Column_Not_Used);
    EXPECT_EQ(Column_Table[72], Column_Not_Used);
}

TEST_F(CsvProfileFormsTest, AnUnknownStoredNameIsShownAndKept) {
    Column_Table[2] = "Breite"; // written by hand or by a later version
    Store_CSV_Profile_Columns("1");
    QPointer<CSV_Fields_Form> w = Show_CSV_Fields(form);
    auto* box = child<QComboBox>(w, "Combo1_1");
    EXPECT_EQ(box->currentText(), "Breite");
    EXPECT_EQ(box->count(), 30);
    // Paging away and back keeps it, and Close stores it unchanged.
    click(w, "Command4");
    click(w, "Command5");
    EXPECT_EQ(box->currentText(), "Breite");
    EXPECT_EQ(child<QComboBox>(w, "Combo1_0")->count(), 29);
    w->close();
    settle();
    EXPECT_EQ(column(1, 2), "Breite");
}

TEST_F(CsvProfileFormsTest, RenamesAreStoredAtOnceWithOnePrefix) {
    struct Case {
        const char* family;
        const char* window;
        const char* list;
        QString key;
    } cases[] = {{"M-Column", "CSV_Fields_Form", "CSV_Profile", CSV_Fields_Key},
                 {"4-Column", "CSV_4Fields_Form", "CSV_4Profile", CSV4_Fields_Key}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        QPointer<QWidget> w = QString(c.window) == "CSV_Fields_Form"
                                  ? static_cast<QWidget*>(Show_CSV_Fields(form))
                                  : static_cast<QWidget*>(Show_CSV_4Fields(form));
        auto* list = child<QComboBox>(w, c.list);
        list->setCurrentIndex(2);
        for (const char* name : {"Garmin import", "Mio"}) {
            child<QLineEdit>(w, "Text1")->setText(name);
            click(w, "Command3");
            EXPECT_EQ(list->itemText(2), QString("3- ") + name);
            EXPECT_EQ(stored(c.key, "Profile3"), QString("3- ") + name);
            EXPECT_TRUE(child<QLineEdit>(w, "Text1")->text().isEmpty());
            EXPECT_FALSE(child<QPushButton>(w, "Command3")->isEnabled());
        }
        delete w;
    }
    EXPECT_EQ(CSV_Profile_Names[2], "3- Mio");
    EXPECT_EQ(CSV4_Profile_Names[2], "3- Mio");
}

TEST_F(CsvProfileFormsTest, FourColumnCaptionsPreviewAndProfileSwitch) {
    POI_Record r;
    r.Name = "Cafe";
    r.Address = "1 Main St";
    r.City = "Springfield";
    r.State = "IL";
    r.PostCode = "62701";
    r.Phone = "555";
    r.Description = "Open";
    POI_Array.append(r);
    Current_POI = 1;
    QPointer<CSV_4Fields_Form> w = Show_CSV_4Fields(form);
    EXPECT_EQ(child<QGroupBox>(w, "Frame2")->title(),
              "Select CSV Profile for 4-Column CSV File Save");
    EXPECT_EQ(child<QGroupBox>(w, "Frame1")->title(), "4-Column CSV Assignment");
    EXPECT_EQ(child<QGroupBox>(w, "Frame3")->title(), "Possible Field Names");
    EXPECT_EQ(child<QLabel>(w, "Label4")->text(), "CSV Column Preview:");
    EXPECT_EQ(child<QLabel>(w, "Label5")->text(), "Change Selected Profile Name:");
    EXPECT_TRUE(
        child<QLabel>(w, "Label3")
            ->text()
            .startsWith("When writing to 4-Column CSV files, the column assignments below"));
    auto* names = child<QComboBox>(w, "Combo1_4");
    EXPECT_EQ(names->count(), 22);
    EXPECT_EQ(names->currentText(), "<Longitude>");
    EXPECT_EQ(names->itemText(21), "<Time>");
    auto* which = child<QComboBox>(w, "Combo2");
    EXPECT_EQ(which->currentText(), "Col 4");
    EXPECT_EQ(which->toolTip(), "Select which column you want to preview.");
    auto* box = child<RichTextBox>(w, "RichTextBox1");
    EXPECT_EQ(box->toolTip(), "This preview used the current selected POI in the list.");
    // The default column 4: the address block, then the description after an empty line.
    EXPECT_EQ(box->Text(), "1 Main St\r\nSpringfield\r\nIL 62701\r\nPhone:555\r\n\r\nOpen");

    // Typing into column 1 and previewing it; a "|" is a line break.
    struct Typed {
        const char* templ;
        const char* shown;
    } typed[] = {{"<POI Name> (<City>)", "Cafe (Springfield)"},
                 {"<POI Name>|<City>", "Cafe\r\nSpringfield"}};
    auto* col1 = child<QComboBox>(w, "Combo1_0");
    which->setCurrentIndex(0);
    emit which->activated(0);
    for (const Typed& t : typed) {
        col1->setEditText(t.templ);
        EXPECT_EQ(box->Text(), t.shown);
    }
    // Defaults, then another profile: the defaults go to the profile left.
    click(w, "Command2");
    EXPECT_EQ(col1->currentText(), "<Longitude>");
    pickProfile(w, "CSV_4Profile", 1);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(templ(1, n), Default_CSV4_Template(n)) << n;
    EXPECT_EQ(CSV4_Profile_Current, "2");
    // Close stores the templates as the selected profile.
    col1->setEditText("<City>");
    click(w, "Command1");
    settle();
    EXPECT_EQ(templ(2, 1), "<City>");
    EXPECT_EQ(CSV4_Templates[1], "<City>");
}

TEST_F(CsvProfileFormsTest, FourColumnPreviewWithoutAPoiShowsTheTemplateText) {
    Current_POI = 0;
    CSV4_Templates[4] = "Name: <POI Name>!";
    QPointer<CSV_4Fields_Form> w = Show_CSV_4Fields(form);
    EXPECT_EQ(child<RichTextBox>(w, "RichTextBox1")->Text(), "Name: !");
    delete w;
}

} // namespace
