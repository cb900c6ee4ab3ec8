#pragma once

// What the two CSV profile windows share: the profile list with its rename
// box, "Defaults" and "Close", and their life. A window is application-modal
// and disables the main window while it is open; "Close" and the close box
// store the window's content as the selected profile, and however the window
// ends (also when it is deleted) the main window is enabled again.

#include <QPointer>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qvn {

class Profile_Window : public QWidget {
    Q_OBJECT
public:
    ~Profile_Window() override;

    void Command1_Click(); // "Close"
    void Command3_Click(); // "OK": rename the selected profile

protected:
    // window: the Config name of the stored position ("Win_CSVFields").
    Profile_Window(QWidget* mainWindow, const QString& objectName, const QString& title,
                   const QString& window);

    // The frame of the profile list: the list (named listName), the label
    // labelName "Change Selected Profile Name:", the text box "Text1" and "OK".
    QGroupBox* profileFrame(const QString& caption, const QString& listName,
                            const QString& labelName);
    // "Defaults" and "Close", right-aligned.
    void addButtons(QBoxLayout* layout);
    // Fills the list with names and selects the current profile (from 1).
    void fillProfiles(const QStringList& names, int current);
    // Places the window where it was last left.
    void place();

    // The selected profile, from 1.
    int selectedProfile() const;
    // The names as the list holds them.
    QStringList profileNames() const;

    // Stores the window's content as the selected profile; runs once.
    virtual void saveAll() = 0;
    // Renames profile number to number, "- " and text; returns the new name.
    virtual QString rename(int number, const QString& text) = 0;
    virtual void profileChosen() = 0;
    virtual void defaults() = 0;

    void closeEvent(QCloseEvent* event) override;

    QComboBox* profile_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QPushButton* ok_ = nullptr;

private:
    void finish();

    QPointer<QWidget> main_;
    QString window_;
    bool finished_ = false;
};

// A push button and a label with their object names.
QPushButton* Named_Button(QWidget* parent, const QString& name, const QString& caption);
QLabel* Named_Label(QWidget* parent, const QString& name, const QString& caption);

} // namespace qvn
