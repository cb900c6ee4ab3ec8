#pragma once

// Options > "M-Column CSV Fields...": the user picks the current M-Column
// profile, renames profiles and names the field of each of the 72 columns,
// 24 to a page. The window is application-modal and disables the main window
// while it is open; however it closes, the main window is enabled again.
//
// Leaving a profile (Close, the close box, a switch to another profile)
// stores all 72 of its columns, not just the page shown, so "Defaults"
// followed by Close keeps the defaults of every page. A stored column name
// that is none of the field names is offered as an extra item of its box,
// so that it survives a visit to the window unchanged.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qvn {

class CSV_Fields_Form : public QWidget {
    Q_OBJECT
public:
    explicit CSV_Fields_Form(QWidget* mainWindow);
    ~CSV_Fields_Form() override;

    static const QString kWindow; // "Win_CSVFields"
    static constexpr int kRows = 24;

    // The buttons' handlers.
    void Command1_Click(); // "Close"
    void Command2_Click(); // "Defaults"
    void Command3_Click(); // "OK": rename the selected profile
    void Command4_Click(); // ">>"
    void Command5_Click(); // "<<"
    void CSV_Profile_Click();

    // The column offset of the page shown: 0, 24 or 48.
    int pageOffset() const { return offset_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showPage(int offset);
    void savePage();
    // Stores the whole table as the selected profile, with the names and the
    // current number; gives the main window back.
    void saveAll();
    void giveBack();

    QPointer<QWidget> main_;
    std::array<QLabel*, kRows> labels_{};
    std::array<QComboBox*, kRows> combos_{};
    QComboBox* profile_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* prev_ = nullptr;
    int offset_ = 0;
    bool saved_ = false;
};

// Shows the window for mainWindow (without waiting) and returns it.
CSV_Fields_Form* Show_CSV_Fields(QWidget* mainWindow);

} // namespace qvn
