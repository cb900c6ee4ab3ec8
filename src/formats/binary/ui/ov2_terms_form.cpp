/*
 * Builds the modal OV2 terms dialog: read-only terms text, two radio choices, and a "Continue"
 * button that is enabled once either choice is made. Pressing Continue stores Accepted or Refused
 * and closes the dialog. Install_OV2_Terms_Form registers a callback that shows the dialog and
 * returns the answer; the answer stays Closed if the window is closed any other way.
 */
#include "formats/binary/ui/ov2_terms_form.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qvn {

OV2_Terms_Form::OV2_Terms_Form(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OV2_Terms_Form"));
    setWindowTitle(OV2_Terms_Caption());
    setModal(true);

    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    // Line ends are changed from CRLF to LF before the text is shown.
    Text1->setPlainText(
        QString(OV2_Terms_Text()).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    Text1->setMinimumSize(420, 180);

    Option1 = new QRadioButton(OV2_Terms_Refuse_Caption(), this);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2 = new QRadioButton(OV2_Terms_Accept_Caption(), this);
    Option2->setObjectName(QStringLiteral("Option2"));

    Command1 = new QPushButton(QStringLiteral("Continue"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    // Continue starts disabled; the toggled connections below are what enable it.
    Command1->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text1, 1);
    layout->addWidget(Option1);
    layout->addWidget(Option2);
    layout->addLayout(buttons);

    // A choice enables "Continue".
    for (QRadioButton* option : {Option1, Option2})
        connect(option, &QRadioButton::toggled, Command1, [this](bool on) {
            // Only a button being switched on matters. Nothing here disables Continue again after
            // the first choice.
            if (on) Command1->setEnabled(true);
        });
    connect(Command1, &QPushButton::clicked, this, &OV2_Terms_Form::Command1_Click);
}

// If neither option is checked, the method returns without closing the dialog, and answer_ keeps
// its previous value.
void OV2_Terms_Form::Command1_Click() {
    if (Option2->isChecked())
        answer_ = OV2_Terms_Answer::Accepted;
    else if (Option1->isChecked())
        answer_ = OV2_Terms_Answer::Refused;
    else
        return;
    accept();
}

void Install_OV2_Terms_Form(QWidget* mainWindow) {
    // The callback may run long after installation; QPointer becomes null if the main window has
    // been deleted by then.
    QPointer<QWidget> main(mainWindow);
    Set_OV2_Terms_Window([main]() {
        // The dialog lives on the stack, and exec blocks until it closes, so answer() is read
        // after the user has finished.
        OV2_Terms_Form form(main);
        form.exec();
        const OV2_Terms_Answer answer = form.answer();
        // Clears only the minimized and maximized bits and leaves the other window state flags as
        // they are.
        if (answer == OV2_Terms_Answer::Accepted && main)
            main->setWindowState(main->windowState() &
                                 ~(Qt::WindowMinimized | Qt::WindowMaximized));
        return answer;
    });
}

} // namespace qvn
