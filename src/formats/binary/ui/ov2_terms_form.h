#pragma once

// The window that shows the OV2 terms of use and takes the user's answer:
// one of two choices, then "Continue". It is modal, so the main window stays
// disabled while it is open.

#include "formats/binary/ov2_terms.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qvn {

class OV2_Terms_Form : public QDialog {
    Q_OBJECT
public:
    explicit OV2_Terms_Form(QWidget* parent = nullptr);

    // Closed until "Continue" was pressed with a choice made.
    OV2_Terms_Answer answer() const { return answer_; }

private:
    void Command1_Click();

    QPlainTextEdit* Text1;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QPushButton* Command1;
    OV2_Terms_Answer answer_ = OV2_Terms_Answer::Closed;
};

// Makes the window the way the OV2 terms are asked. When they are accepted,
// mainWindow (if still there) returns to its normal state.
void Install_OV2_Terms_Form(QWidget* mainWindow);

} // namespace qvn
