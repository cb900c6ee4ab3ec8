#pragma once

// Options > "4-Column CSV Fields": the user picks the current 4-Column
// profile, renames profiles and edits its four column templates, with a
// preview of one column for the POI shown on the detail page. The window is
// application-modal and disables the main window while it is open; however
// it closes, the main window is enabled again.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qvn {

class RichTextBox;

class CSV_4Fields_Form : public QWidget {
    Q_OBJECT
public:
    explicit CSV_4Fields_Form(QWidget* mainWindow);
    ~CSV_4Fields_Form() override;

    static const QString kWindow; // "Win_CSV4Fields"

    void Command1_Click(); // "Close"
    void Command2_Click(); // "Defaults"
    void Command3_Click(); // "OK": rename the selected profile
    void CSV_4Profile_Click();
    // Shows the chosen column's template expanded for the current POI.
    void CSV4_Preview();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showTemplates();
    void takeTemplates();
    void saveAll();
    void giveBack();

    QPointer<QWidget> main_;
    std::array<QComboBox*, 4> templates_{};
    QComboBox* fieldNames_ = nullptr;
    QComboBox* column_ = nullptr;
    RichTextBox* preview_ = nullptr;
    QComboBox* profile_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool saved_ = false;
};

// Shows the window for mainWindow (without waiting) and returns it.
CSV_4Fields_Form* Show_CSV_4Fields(QWidget* mainWindow);

} // namespace qvn
