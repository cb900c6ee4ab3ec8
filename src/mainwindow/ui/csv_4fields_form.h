#pragma once

// Options > "4-Column CSV Fields": the user picks the current 4-Column
// profile, renames profiles and edits its four column templates, with a
// preview of one column for the POI shown on the detail page.

#include "mainwindow/ui/profile_window.h"

#include <array>

namespace qvn {

class RichTextBox;

class CSV_4Fields_Form : public Profile_Window {
    Q_OBJECT
public:
    explicit CSV_4Fields_Form(QWidget* mainWindow);

    // Shows the chosen column's template expanded for the current POI.
    void CSV4_Preview();

protected:
    void saveAll() override;
    QString rename(int number, const QString& text) override;
    void profileChosen() override;
    void defaults() override;

private:
    void showTemplates();
    void takeTemplates();

    std::array<QComboBox*, 4> templates_{};
    QComboBox* column_ = nullptr;
    RichTextBox* preview_ = nullptr;
};

// Shows the window for mainWindow (without waiting) and returns it.
CSV_4Fields_Form* Show_CSV_4Fields(QWidget* mainWindow);

} // namespace qvn
