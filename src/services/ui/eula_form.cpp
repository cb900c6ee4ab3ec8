/*
 * Shows the terms from Terms_Text in a read-only text box, with accept and refuse choices and a
 * Continue button that stays disabled until one of them is clicked. On accept, Continue stores the
 * plain title under "Version", enables the main window, clears its minimised state and brings it
 * to the front. On refuse, it calls endProgram. The answered_ flag makes closeEvent treat a close
 * without an answer as a refusal, so endProgram runs at most once. Show_EULA shows the window
 * without waiting and does not disable the main window itself.
 */
#include "services/ui/eula_form.h"

#include "services/settings.h"
#include "services/ui/about_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qvn {

QString Terms_Text() {
    // The web address is put in place of %1 by arg(). The text holds no other % sign, so nothing
    // else is replaced.
    return QStringLiteral(
               "Quorvin - editor and converter for GPS points of interest\n"
               "Author: Drennix\n"
               "Web: %1\n"
               "Contact: through the contact page of the web site above\n"
               "----------------------------------------------------------------------\n"
               "\n"
               "END-USER LICENSE AGREEMENT\n"
               "\n"
               "This End-User License Agreement (the \"Agreement\") is an agreement between "
               "you, the person or organisation that installs or uses Quorvin (the "
               "\"User\"), and Drennix, the author of Quorvin (the \"Author\"), about the "
               "program Quorvin, its help file and every file that comes with it (the "
               "\"Software\"). By choosing \"I ACCEPT\" below you agree to be bound by this "
               "Agreement. If you do not agree, choose \"I REFUSE\": the Software then "
               "ends and you may not use it.\n"
               "\n"
               "1. GRANT OF LICENSE\n"
               "The Author grants the User a free, non-exclusive licence to install the "
               "Software on any number of computers, to make any number of copies of it "
               "and to use it, for private and non-commercial purposes only. Copies must "
               "be complete and unchanged and include this Agreement. The Software may "
               "not be sold, rented, leased or lent, alone or together with another "
               "product or service, and may not be used to provide a paid service, "
               "without the Author's written permission.\n"
               "\n"
               "2. OWNERSHIP\n"
               "The Software is licensed, not sold. The Author keeps the copyright and "
               "every other right in the Software that this Agreement does not expressly "
               "grant. Points of interest, maps and other data that the User opens, "
               "edits or creates with the Software remain the property of their owners; "
               "the User is responsible for respecting the terms under which such data "
               "was obtained.\n"
               "\n"
               "3. MISCELLANEOUS\n"
               "This Agreement is the entire agreement between the User and the Author "
               "about the Software. If any part of it is found invalid, the remaining "
               "parts stay in force. The licence ends automatically when the User breaks "
               "any of its terms; the User must then delete every copy of the Software. "
               "Features that use the Internet rely on services of third parties, whose "
               "own terms apply to their use.\n"
               "\n"
               "4. NO WARRANTY\n"
               "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS "
               "OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF "
               "MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NON-INFRINGEMENT. "
               "Positions, addresses, routes and distances shown or computed by the "
               "Software may be wrong; never rely on them alone for navigation or where "
               "safety is concerned. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR ANY "
               "CLAIM, DAMAGES, LOSS OF DATA OR OTHER LIABILITY ARISING FROM THE USE OF, "
               "OR THE INABILITY TO USE, THE SOFTWARE.\n")
        .arg(Maker_Web_Address);
}

EULA_Form::EULA_Form(QWidget* mainWindow, const QString& plainTitle,
                     std::function<void()> endProgram)
    : QWidget(nullptr, Qt::Window), main_(mainWindow), plainTitle_(plainTitle),
      endProgram_(std::move(endProgram)) {
    setObjectName(QStringLiteral("EULA_Form"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("End-User License Agreement"));
    // The window gets a fixed starting size because the text box, not its content, sets the
    // layout's size.
    resize(620, 520);

    auto* layout = new QVBoxLayout(this);
    text1_ = new QPlainTextEdit(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setReadOnly(true);
    text1_->setPlainText(Terms_Text());
    // The cursor is moved to the start so the text is shown from its first line and not scrolled.
    text1_->moveCursor(QTextCursor::Start);
    // A stretch of 1 gives all extra height to the text box, which keeps the choices and the
    // button at the bottom.
    layout->addWidget(text1_, 1);

    // Both radio buttons share this window as parent, so Qt keeps them mutually exclusive. Accept
    // is added first, so it appears above refuse.
    option2_ = new QRadioButton(QStringLiteral("I ACCEPT the terms of the EULA"), this);
    option2_->setObjectName(QStringLiteral("Option2"));
    option1_ = new QRadioButton(QStringLiteral("I REFUSE the terms of the EULA"), this);
    option1_->setObjectName(QStringLiteral("Option1"));
    layout->addWidget(option2_);
    layout->addWidget(option1_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    command1_ = new QPushButton(QStringLiteral("Continue"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    // Continue starts disabled, so it cannot be pressed before either choice is clicked.
    command1_->setEnabled(false);
    row->addWidget(command1_);
    layout->addLayout(row);

    connect(option1_, &QRadioButton::clicked, this, [this] { Option1_Click(); });
    connect(option2_, &QRadioButton::clicked, this, [this] { Option2_Click(); });
    connect(command1_, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void EULA_Form::Option1_Click() {
    option1_->setChecked(true);
    command1_->setEnabled(true);
}

void EULA_Form::Option2_Click() {
    option2_->setChecked(true);
    command1_->setEnabled(true);
}

void EULA_Form::Command1_Click() {
    // Continue is also reachable directly, as a public method. With no choice made it returns
    // early and leaves answered_ false.
    if (!option1_->isChecked() && !option2_->isChecked()) return;
    // The flag is set before close(), so closeEvent does not call endProgram a second time.
    answered_ = true;
    if (option2_->isChecked()) {
        // A failed store is not reported: the terms come again at the next start.
        Write_Config(QStringLiteral("Version"), plainTitle_);
        if (main_) {
            main_->setEnabled(true);
            // Only the minimised bit is cleared; a main window that was minimised and maximised
            // comes back maximised.
            main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
            if (main_->isVisible()) {
                main_->raise();
                main_->activateWindow();
            }
        }
    } else if (endProgram_) {
        // With no endProgram given, refusing only closes this window.
        endProgram_();
    }
    // close() runs closeEvent, which with answered_ set only accepts the close, and the window is
    // then deleted.
    close();
}

void EULA_Form::closeEvent(QCloseEvent* event) {
    // Closing the window without an answer is a refusal: the main window must
    // not wait disabled with nothing left to answer.
    if (!answered_) {
        answered_ = true;
        // The flag is set before the call, so endProgram cannot run again if it closes this window
        // in turn.
        if (endProgram_) endProgram_();
    }
    event->accept();
}

EULA_Form* Show_EULA(QWidget* mainWindow, const QString& plainTitle,
                     std::function<void()> endProgram) {
    auto* eula = new EULA_Form(mainWindow, plainTitle, std::move(endProgram));
    // The window is raised and activated so that it comes in front of the minimised main window
    // and takes the keyboard.
    eula->show();
    eula->raise();
    eula->activateWindow();
    return eula;
}

} // namespace qvn
