#pragma once

// The terms of use, asked once per version. Start-up shows the window without
// waiting while the main window stays minimised and disabled. Accepting stores
// the main window's plain title as "Version" and gives the main window back;
// refusing, or closing the window, ends the program.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qvn {

// The terms as the window shows them.
QString Terms_Text();

class EULA_Form : public QWidget {
    Q_OBJECT
public:
    // endProgram ends the program (the main window unloads without asking).
    EULA_Form(QWidget* mainWindow, const QString& plainTitle, std::function<void()> endProgram);

    void Option1_Click();  // refuse
    void Option2_Click();  // accept
    void Command1_Click(); // "Continue"

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> main_;
    QString plainTitle_;
    std::function<void()> endProgram_;
    QPlainTextEdit* text1_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QRadioButton* option2_ = nullptr;
    QPushButton* command1_ = nullptr;
    bool answered_ = false;
};

// Creates the terms window and shows it, not waiting.
EULA_Form* Show_EULA(QWidget* mainWindow, const QString& plainTitle,
                     std::function<void()> endProgram);

} // namespace qvn
