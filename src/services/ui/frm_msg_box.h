#pragma once

// The program's own message box: every question with more than one answer
// goes through it. The caller chooses the captions; the result is the 1-based
// index of the pressed button, negated when "Apply to entire file" was ticked,
// and 0 when the box was closed through its title bar.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QStringList>

namespace qvn {

// The title shown when a caller passes an empty one.
QString MsgBox_Program_Title();

class frmMsgBox : public QDialog {
    Q_OBJECT
public:
    // A rectangle in twips, in the window's client coordinates.
    struct Twips {
        double left = 0, top = 0, width = 0, height = 0;
    };

    explicit frmMsgBox(QWidget* owner = nullptr);

    // Lays the box out, shows it modally and returns the result. defaultButton
    // comes back clamped to 1..captions.
    long MsgCstm(const QString& prompt, const QString& title, int icon, int& defaultButton,
                 bool showCheck, const QStringList& captions);

    // Everything MsgCstm does before showing the box; tests inspect the layout.
    void Prepare(const QString& prompt, const QString& title, int icon, int& defaultButton,
                 bool showCheck, const QStringList& captions);

    // The steps of MsgCstm, in the order it runs them.
    void MsgBox_Set_Title(const QString& title);
    void MsgBox_Set_Icon(int icon);
    void MsgBox_Set_Text(const QString& prompt, int icon);
    void MsgBox_Layout_Buttons(const QStringList& captions, int icon);
    void MsgBox_Show_Check(bool show);
    void MsgBox_Set_Default(int& defaultButton);

    // The result after the box has closed (0 until a button was pressed).
    long Result() const;

    // The button (1-based) that Escape presses. Without one named (0, as
    // without a call), Escape presses the "Cancel" button, else the only
    // button of a box with one, else nothing.
    void Set_Escape_Button(int button) { escapeButton_ = button; }
    // The button (1-based) that Escape presses now; 0 for none.
    int Escape_Button() const;

    // The key code that presses a caption's button (0 for none).
    static int Accelerator_Code(const QString& caption);

    // Width and height of a text in the buttons' font, in twips.
    double Text_Width(const QString& text) const;
    double Text_Height(const QString& text) const;

    // The screen width S the layout works with, in twips; tests can fix it.
    double Screen_Width() const;
    void Set_Screen_Width(double twips) { screenOverride_ = twips; }

    int Twips_To_Pixels(double twips) const;

    // The controls and their layout in twips (window size is the outer size,
    // frame included, as the layout rules count it).
    QLabel* lblMsg = nullptr;
    QList<QPushButton*> btnAction;
    QCheckBox* chkDontAsk = nullptr;
    Twips labelTw;
    QList<Twips> buttonTw;
    Twips checkTw;
    double windowWidthTw = 0;
    double windowHeightTw = 0;
    bool labelWraps = false;
    QList<int> acceleratorCodes;
    int iconShown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void btnAction_Click(int index);
    bool Form_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    void applyGeometry();

    long pressedButton_ = 0;
    bool checkFlag_ = false;
    int escapeButton_ = 0;
    double screenOverride_ = 0;
};

// MsgCstm on a fresh box owned by owner (the active window when null), whose
// Escape presses escapeButton (none when 0).
long MsgCstm(const QString& prompt, const QString& title, int icon, int& defaultButton,
             bool showCheck, const QStringList& captions, QWidget* owner = nullptr,
             int escapeButton = 0);

// The same box with a standard caption set: 0 "Ok", 1 "Ok|Cancel",
// 2 "Abort|Retry|Ignore", 3 "Yes|No|Cancel", 4 "Yes|No", 5 "Retry|Cancel",
// any other "Ok". Returns the 1-based button, never negated.
long Msg(const QString& prompt, int buttons, const QString& title, int icon, int defaultButton,
         bool showCheck, QWidget* owner = nullptr);

} // namespace qvn
