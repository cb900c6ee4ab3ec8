#pragma once

// Options > "M-Column CSV Fields...": the user picks the current M-Column
// profile, renames profiles and names the field of each of the 72 columns,
// 24 to a page.
//
// Leaving a profile (Close, the close box, a switch to another profile)
// stores all 72 of its columns, not just the page shown, so "Defaults"
// followed by Close keeps the defaults of every page. A stored column name
// that is none of the field names is offered as an extra item of its box,
// so that it survives a visit to the window unchanged.

#include "mainwindow/ui/profile_window.h"

#include <array>

class QLabel;

namespace qvn {

class CSV_Fields_Form : public Profile_Window {
    Q_OBJECT
public:
    explicit CSV_Fields_Form(QWidget* mainWindow);

    static constexpr int kRows = 24;

    void Command4_Click(); // ">>"
    void Command5_Click(); // "<<"

    // The column offset of the page shown: 0, 24 or 48.
    int pageOffset() const { return offset_; }

protected:
    void saveAll() override;
    QString rename(int number, const QString& text) override;
    void profileChosen() override;
    void defaults() override;

private:
    void showPage(int offset);
    void savePage();

    std::array<QLabel*, kRows> labels_{};
    std::array<QComboBox*, kRows> combos_{};
    QPushButton* next_ = nullptr;
    QPushButton* prev_ = nullptr;
    int offset_ = 0;
};

// Shows the window for mainWindow (without waiting) and returns it.
CSV_Fields_Form* Show_CSV_Fields(QWidget* mainWindow);

} // namespace qvn
