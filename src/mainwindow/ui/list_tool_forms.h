#pragma once

// The small windows of the list tools: Find (Find_Form), Replace Field
// (Replace_Field_Form), Find Duplicates (Find_Duplicates_Form) and Find POI
// on Route (Find_POI_Route). Each is a window of its own, not a child of the
// main window, shown without waiting; all but Find disable the main window
// while they are open and stay above it. Each window and widget has a fixed
// object name (Find_Form, Command1, Text1, ...) by which the main window and
// the tests find it.

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace qvn {

// What the windows share: their stored position and the way they close.
class Tool_Form : public QDialog {
    Q_OBJECT
public:
    // prefix: the name of the stored position pair ("Win_Find", ...).
    Tool_Form(const QString& name, const QString& caption, const QString& prefix,
              bool disablesMainWindow);

    // Closes the window from the program (its Close-box handler does not run).
    void Unload();
    // Cancel (and Escape): gives the main window back, stores the position
    // and closes.
    void Command2_Click();

protected:
    // Sized (to size when given, else to its contents) and placed; call at
    // the end of the constructor.
    void Form_Load(QSize size = {});
    void Store_Position();
    // The Close box: stores the position and gives the main window back.
    void closeEvent(QCloseEvent* event) override;
    // Escape is Cancel.
    void reject() override;
    void Enable_Main_Window();

private:
    QString prefix_;
    bool disables_ = false;
    bool unloading_ = false;
};

class Find_Form : public Tool_Form {
    Q_OBJECT
public:
    // find runs the main window's Find_String.
    explicit Find_Form(std::function<void()> find);

    QLabel* Label1 = nullptr;
    QLineEdit* Text2Find = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    // Menu_Find_Click: the open window, or a new one, shown.
    static Find_Form* Show(std::function<void()> find);

    void Command1_Click();

private:
    std::function<void()> find_;
};

class Replace_Field_Form : public Tool_Form {
    Q_OBJECT
public:
    // done runs after a replacement, once the window has closed.
    explicit Replace_Field_Form(std::function<void()> done);

    QLabel* Label3 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    static Replace_Field_Form* Show(std::function<void()> done);

    void Command1_Click();

private:
    std::function<void()> done_;
};

class Find_Duplicates_Form : public Tool_Form {
    Q_OBJECT
public:
    // search runs Find_Dup once the window has closed.
    explicit Find_Duplicates_Form(std::function<void()> search);

    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    static Find_Duplicates_Form* Show(std::function<void()> search);

    void Command1_Click();

private:
    std::function<void()> search_;
};

class Find_POI_Route : public Tool_Form {
    Q_OBJECT
public:
    // search runs the route search once the window has closed.
    explicit Find_POI_Route(std::function<void()> search);

    QLabel* Label3 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    // Menu_Find_POI_Route_Click: "Open a route first!" without route points,
    // else the window (null then).
    static Find_POI_Route* Show(std::function<void()> search);

    void Command1_Click();

private:
    std::function<void()> search_;
};

} // namespace qvn
