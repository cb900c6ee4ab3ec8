#pragma once

// The main window: four cards over the POI list with paging, keys and the
// mouse wheel, the detail page beside them, the menus and the context menu,
// start-up and shut-down. Each widget and menu item has a fixed object name
// (POI_Name1, Command3, Menu_File_Open, ...) by which the command wiring,
// other windows and the tests find it; control arrays (Frame1, Label3, Label4,
// File_Open_History, Menu_File_Save_By) share one name and tell their element
// by the dynamic property "index".

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>
#include <functional>
#include <map>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QTimer;

namespace qvn {

class AutosaveTimer;
class POI_Page;
class ProgressFrame;

// What the main window calls in windows and pages that are built on their
// own. Each entry stays empty until its window installs it; the commands that
// need it do nothing meanwhile.
struct MainWindowLinks {
    // The edit window: fills it from record i and shows it.
    std::function<void(long& i)> Update_POI_Info;
    // The edit window, created afresh and not shown yet, for Add New POI.
    std::function<QWidget*()> Create_POI_Info;
    // The terms window, shown without waiting; it enables and restores the
    // main window when accepted and ends the program when refused.
    std::function<void()> Show_Terms;
    // The duplicates panel under the wheel: true when the panel is open and
    // moved its selection by the rotation.
    std::function<bool(long rotation)> Duplicates_Wheel;
};
MainWindowLinks& mainWindowLinks();

// What a command on the current POI says when there is none.
extern const QString No_Current_POI_Message;
// What Copy POI as URL to Clipboard says when the POI has no position to link to.
extern const QString No_URL_Position_Notice;

class POI_List_Form : public QMainWindow {
    Q_OBJECT
public:
    explicit POI_List_Form(QWidget* parent = nullptr);
    ~POI_List_Form() override;

    // The window that other windows and modules talk to; null when none exists.
    static POI_List_Form* instance();

    // ---- Start-up and shut-down ----
    // Prepares the program before the window first shows. False when the
    // program is to end without showing it ("-reset", a conversion).
    bool Form_Load(const QStringList& arguments);
    // 0 to go on (saved, or the user said No), -1 to stay (Cancel, the box
    // closed, or the save did not happen).
    int Confirm_Save_Changes();
    void Menu_File_exit_Click();
    // Ends the program without asking (the terms were refused): the window
    // closes, and a start-up still under way stops where it is.
    void Unload_Form();
    bool Unloaded() const { return unloaded_; }

    // ---- Cards and paging ----
    void POI_List_Update();
    void POI_Name1_Click() { Select_Card(0); }
    void POI_Name2_Click() { Select_Card(1); }
    void POI_Name3_Click() { Select_Card(2); }
    void POI_Name4_Click() { Select_Card(3); }
    // Selects card k (0..3): highlight and detail page of POI Page_Top + k.
    void Select_Card(int k);
    // Shows POI i: its page, the refresh and a click on its card.
    void Select_POI(long i);
    void Clear_Card_Highlight();
    void Command3_Click();
    void Command4_Click();
    void VScroll1_Change();
    void Timer1_Timer();

    // ---- Keyboard and wheel ----
    // keyCode is the Windows virtual key code, shift 1 Shift, 2 Ctrl, 4 Alt.
    void Form_KeyDown(int keyCode, int shift);
    // rotation > 0 away from the user; x, y in screen pixels.
    void MouseWheel(long keys, long rotation, long x, long y);

    // ---- Commands ----
    void Command1_Click();
    // The POI that was current when Add New POI last ran.
    long POI_Before_Add() const { return beforeAdd_; }
    void Menu_Delete_POI_Click();
    void Menu_Set_Location_Click();
    void Menu_Copy_Clipboard_Click();
    void Menu_URL_Clipboard_Click();
    void Command6_Click();
    void Command12_Click();
    void Command13_Click();
    void Command15_Click();
    void Image1_DblClick();
    void Menu_Options_Internet_Click();
    void Menu_Preferences_Click();
    void Menu_CSV_Fields_Click();
    void Menu_CSV_4Fields_Click();
    void Menu_Help_About_Click();
    void Hint(const QString& text);
    void Help_Command(int command);

    // ---- File menu ----
    void Menu_File_New_Click();
    void Menu_File_Open_Click();
    void Menu_file_Append_Click();
    void File_Open_History_Click(int index);
    bool Menu_File_Save_Click();
    void Menu_File_Save_As_Click();
    void Menu_File_Save_By_Click(int index);
    void Open_Dropped(const QStringList& paths);
    // Rebuilds the recent-file items from Recent_Files.
    void Refresh_Recent_Menu();

    // Installs the command of a menu item or button that another window owns,
    // by its control name; changesList marks commands kept off while a long
    // operation runs.
    void setCommand(const QString& name, std::function<void()> fn, bool changesList = true);

    // ---- Places for the panes that other windows build ----
    POI_Page* detailPage() const { return page_; }
    ProgressFrame* progressFrame() const { return progress_; }
    QWidget* detailHost() const { return detailHost_; }
    QWidget* progressHost() const { return progressHost_; }
    QWidget* mapFrame() const { return mapFrame_; }
    QWidget* duplicatesHost() const { return dupHost_; }
    // True while the all-POI map or Street View covers the cards.
    bool Map_Shown() const;

    QMenu* contextMenu() const { return menuRightClick_; }
    QTimer* timer1() const { return timer1_; }
    AutosaveTimer* autosave() const { return autosave_; }
    // The recovery file: written while the list has unsaved changes, offered
    // back at the next start, deleted on a clean exit. Empty when the start
    // kept the last session's file: this run then leaves it alone.
    QString recoveryFile() const { return recoveryFile_; }
    void setRecoveryFile(const QString& path);
    int unitsIndex() const;

    // True while a long operation runs; commands that change the list wait.
    static bool Busy();
    // A long operation started or ended: the list commands go off or on again.
    void Busy_Changed() { updateCommandStates(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildWidgets();
    void buildMenus();
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption,
                     const QKeySequence& shortcut = {});
    void bindCommand(const QString& name, std::function<void()> fn, bool changesList);
    void runCommand(const QString& name);
    void updateCommandStates();
    void Place_Window();
    void Store_Window_Position();
    void Delete_Work_Files(bool withKml);
    void Shutdown_Cleanup();
    bool Ask_Save_Path(const QString& title, const QString& defaultName, QString& path,
                       int& filterIndex);
    void applyHighlight(int k, bool on);
    void trackDisabling(QEvent* event, QObject* watched);
    QWidget* Holding_Window() const;
    bool Over_Cards(long x, long y) const;
    // True when Current_POI is a POI of the list; else says so.
    bool Current_POI_Listed() const;
    bool Command_Available(const QString& name) const;

    QFrame* frame2_ = nullptr;
    std::array<QFrame*, 4> frame1_{};
    std::array<QLabel*, 4> name_{};
    std::array<QLabel*, 4> addr_{};
    std::array<QLabel*, 4> label3_{};
    std::array<QLabel*, 4> label4_{};
    QLabel* poiCnt_ = nullptr;
    QScrollBar* vscroll1_ = nullptr;
    QPushButton* command3_ = nullptr;
    QPushButton* command4_ = nullptr;
    QPushButton* command2_ = nullptr;
    QPushButton* command6_ = nullptr;
    QPushButton* command12_ = nullptr;
    QPushButton* command13_ = nullptr;
    QPushButton* command15_ = nullptr;
    QComboBox* units_ = nullptr;
    QLabel* label20_ = nullptr;
    QLineEdit* text3_ = nullptr;
    QWidget* detailHost_ = nullptr;
    POI_Page* page_ = nullptr;
    QWidget* progressHost_ = nullptr;
    QWidget* mapFrame_ = nullptr;
    QWidget* dupHost_ = nullptr;
    QTimer* timer1_ = nullptr;
    AutosaveTimer* autosave_ = nullptr;
    ProgressFrame* progress_ = nullptr;
    QString recoveryFile_;
    QMenu* menuRightClick_ = nullptr;
    QAction* internet_ = nullptr;
    QAction* sep1_ = nullptr;
    QAction* sep2_ = nullptr;
    std::array<QAction*, 11> history_{};

    struct Command {
        std::function<void()> fn;
        bool changesList = true;
    };
    std::map<QString, Command> commands_;

    long beforeAdd_ = 0;
    bool updatingScroll_ = false;
    bool closingForExit_ = false;
    bool unloaded_ = false;
    const QEvent* lastWheel_ = nullptr;
    quint64 lastWheelTime_ = 0;
    // Windows open when the main window was last disabled, and the window shown last.
    QList<QPointer<QWidget>> openAtDisable_;
    QPointer<QWidget> lastShown_;
};

} // namespace qvn
