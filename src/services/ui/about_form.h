#pragma once

// The About window: the program's title and version, and a link to the
// maker's web site. It disables the main window while it is open.

#include "services/settings.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace qvn {

class About_Form : public QWidget {
    Q_OBJECT
public:
    // plainTitle is the main window's caption without a document name.
    About_Form(QWidget* mainWindow, const QString& plainTitle);

    // Opens the maker's web site with the desktop's browser; when none can be
    // started the user is told so and the window stays.
    void Label4_Click();
    // Enables the main window and closes.
    void Command1_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> main_;
    QLabel* label1_ = nullptr;
    QLabel* label4_ = nullptr;
};

// Creates the About window for the main window and shows it, not waiting.
About_Form* Show_About(QWidget* mainWindow, const QString& plainTitle);

} // namespace qvn
