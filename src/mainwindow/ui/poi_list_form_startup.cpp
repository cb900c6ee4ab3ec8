// Start-up, shut-down and the File menu of the main window.

#include "mainwindow/ui/poi_list_form.h"

#include "document/poi_store.h"
#include "formats/csv/csv_profiles.h"
#include "mainwindow/autosave.h"
#include "mainwindow/card_list.h"
#include "mainwindow/command_line.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/save_dispatch.h"
#include "mainwindow/ui/autosave_timer.h"
#include "mainwindow/ui/menu_bitmaps.h"
#include "mainwindow/ui/window_place.h"
#include "services/settings.h"
#include "services/sound_player.h"
#include "services/system_utils.h"
#include "services/ui/eula_form.h"
#include "services/ui/file_dialogs.h"
#include "services/ui/owned_window.h"
#include "services/user_io.h"
#include "web/ui/poi_page.h"
#include "web/web_settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace qvn {

namespace {

const QString kSavePrompt =
    QStringLiteral("The current changes have not been saved. Do you want to save your changes?");

// Closes the windows of ours on screen besides the main window, or only the
// one of that object name. Once the main window has gone the program has
// ended for the user: a window left behind (the search dialog, which does
// not hold the main window) would keep it running on its own.
void closeOtherWindows(const QWidget* main, const QString& name = QString()) {
    QList<QPointer<QWidget>> others;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != main && w->isVisible() && (name.isEmpty() || w->objectName() == name))
            others.append(w);
    for (const QPointer<QWidget>& w : std::as_const(others))
        if (w) w->close();
}

} // namespace

// ---------------------------------------------------------------------------
// Window position

void POI_List_Form::Place_Window() {
    // On a screen smaller than the window's first size (1024 x 600, say) the
    // window takes the screen's room and no more, its frame included.
    resize(size().boundedTo(Room_On_Screen(this)));
    Place_Form(this, QStringLiteral("Win_List"));
}

void POI_List_Form::Store_Window_Position() {
    Store_Form_Position(this, QStringLiteral("Win_List"));
}

// ---------------------------------------------------------------------------
// Save prompt and shut-down

int POI_List_Form::Confirm_Save_Changes() {
    int result = 0;
    const bool ask = Modified_Flag != 0 || (Caption() == Plain_Title && POI_Count() > 0);
    if (ask) {
        const int answer =
            userIo().question(kSavePrompt, QString(), MsgIcon::Question, 3, false,
                              {QStringLiteral("Cancel"), QStringLiteral("    No    "),
                               QStringLiteral("    Yes    ")});
        if (answer == 2) {
            result = 0;
        } else if (answer == 3) {
            // Going on after Yes is only safe when the list really was written.
            result = Menu_File_Save_Click() ? 0 : -1;
        } else {
            result = -1; // Cancel, or the box closed without an answer
        }
    }
    Store_Window_Position();
    return result;
}

void POI_List_Form::Delete_Work_Files(bool withKml) {
    if (!Work_File.isEmpty()) {
        QFile::remove(Work_File);
        QFile::remove(Work_File.left(Work_File.size() - 4) + QStringLiteral(".gpx"));
        if (withKml) QFile::remove(Work_File + QStringLiteral(".kml"));
    }
    if (!recoveryFile_.isEmpty()) QFile::remove(recoveryFile_);
}

void POI_List_Form::Shutdown_Cleanup() {
    Stop_Sound(Sound_Alias);
    timer1_->stop();
    autosave_->Timer2.stop();
}

void POI_List_Form::Menu_File_exit_Click() {
    if (Busy()) return;
    Stop_Sound(Sound_Alias);
    closeOtherWindows(this, QStringLiteral("Find_Form"));
    // The recovery file stays until the question is answered: a cancelled exit
    // keeps the window, and with it the only copy of unsaved POIs.
    if (Confirm_Save_Changes() == -1) return;
    Delete_Work_Files(false);
    Shutdown_Cleanup();
    closingForExit_ = true;
    close();
}

void POI_List_Form::Unload_Form() {
    unloaded_ = true;
    Shutdown_Cleanup();
    closingForExit_ = true;
    close();
}

void POI_List_Form::closeEvent(QCloseEvent* event) {
    if (closingForExit_) {
        closeOtherWindows(this);
        event->accept();
        return;
    }
    // A question or message waiting for its answer (the save's, the edit
    // window's) has an operation pending under it, and so has a window that
    // holds this one disabled (the edit window, Preferences, a tool window,
    // the terms): closing under it would end the program and lose that work.
    // The close waits for it, and shows what it waits for.
    if (QWidget* box = Waiting_Box(); box && box != this) {
        event->ignore();
        Bring_Forward(box, this);
        return;
    }
    if (!isEnabled()) {
        event->ignore();
        if (QWidget* holder = Holding_Window()) Bring_Forward(holder, this);
        return;
    }
    // While a map covers the cards the Close box is off; so it is during a
    // long operation, which still runs inside this window.
    if (Map_Shown() || Busy()) {
        event->ignore();
        return;
    }
    if (Confirm_Save_Changes() == -1) {
        event->ignore();
        return;
    }
    Delete_Work_Files(true);
    Shutdown_Cleanup();
    closeOtherWindows(this);
    event->accept();
}

} // namespace qvn

// ---------------------------------------------------------------------------
// Start-up

namespace qvn {

bool POI_List_Form::Form_Load(const QStringList& arguments) {
    MainWindowLinks& links = mainWindowLinks();

    // 1. Shift held: every window opens centred once (acts on the per-user store).
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) Forget_Window_Positions();

    // 2. The program folder is the first folder of the open dialogs; the menus get their pictures.
    Last_Folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!Last_Folder.endsWith(QDir::separator())) Last_Folder += QDir::separator();
    Set_Menu_Bitmaps(this);

    // 3. "-reset" alone deletes every stored value and ends the program.
    const Command_Line line = Parse_Command_Line(arguments);
    if (Is_Reset_Command_Line(line)) {
        Run_Reset();
        return false;
    }

    // 5. "QVN.ini" beside the program takes the settings for this run.
    Switch_To_INI_If_Present();

    // 6-7. Window placement and map zoom.
    Place_Window();
    Load_Zoom_Level();

    // 8-9. Plain title and the shared work file.
    setProperty("tag", Plain_Title);
    Set_Work_File();

    // 10-13. Categories, column profiles and every Config setting.
    Load_Categories();
    Load_CSV_Profiles();
    Load_Config_Settings();
    Load_Web_Settings();
    page_->Refresh_Map_Template(); // the map page takes the address and key just read
    units_->blockSignals(true);
    units_->setCurrentIndex(Units_Index());
    units_->blockSignals(false);
    if (Internet_Disabled) {
        Command12_Click();
        command6_->setEnabled(false);
    }
    internet_->setChecked(!Internet_Disabled);

    // 14. A new version shows its terms first; the window waits minimised and
    // disabled. A conversion never asks.
    unloaded_ = false;
    if (!Is_Batch_Command_Line(line) &&
        Check_Stored_Version(Plain_Title) == Version_Check::Show_Terms) {
        setWindowState(windowState() | Qt::WindowMinimized);
        setEnabled(false);
        if (links.Show_Terms)
            links.Show_Terms();
        else
            Show_EULA(this, Plain_Title, [self = QPointer<POI_List_Form>(this)] {
                if (self) self->Unload_Form();
            });
    }

    // 15. Recent files.
    Load_Recent_Files();
    Refresh_Recent_Menu();

    // 16. A run that ended abnormally left its POIs behind.
    Offer_Recovery(recoveryFile_, line);
    // A file the answer kept holds the last session's POIs for the next start:
    // this run neither writes its own recovery saves over it nor deletes it
    // at its end.
    if (!Is_Batch_Command_Line(line) && QFileInfo::exists(recoveryFile_))
        setRecoveryFile(QString());
    if (unloaded_) return false; // the terms were refused meanwhile

    // 17-19. The command line: its files are merged into the list, and a list
    // of several files is unsaved work under the plain title. A conversion
    // ends the program here.
    const Command_Line_Result opened = Open_Command_Line_Files(line);
    if (opened.converted || unloaded_) return false;

    // 20. First page, card 1.
    POI_List_Update();
    POI_Name1_Click();
    updateCommandStates(); // the windows that install commands have done so by now
    return true;
}

void POI_List_Form::Refresh_Recent_Menu() {
    bool any = false;
    for (int i = 0; i < 10; ++i) {
        QAction* a = history_[size_t(i + 1)];
        const QString& path = Recent_Files[size_t(i)];
        if (path.isEmpty()) {
            a->setVisible(false);
            continue;
        }
        a->setText(Recent_File_Caption(i));
        a->setVisible(true);
        a->setEnabled(true);
        any = true;
    }
    sep1_->setVisible(any);
    sep2_->setVisible(any);
}

// ---------------------------------------------------------------------------
// File menu

namespace {
const QString kOpenFilter =
    QStringLiteral("All Supported (*.gpx,*.csv,*.jpg,*.ov2,*.mgln,*.kml,*.loc,*.xls,*.xlsx)|"
                   "*.gpx;*.csv;*.jpg;*.ov2;*.mgln;*.kml;*.loc;*.xls;*.xlsx|"
                   "Garmin (*.gpx)|*.gpx|CSV (*.csv)|*.csv|Excel (*.xls,*.xlsx)|*.xls;*.xlsx|"
                   "TomTom (*.ov2)|*.ov2|Magellan (*.mgln)|*.mgln|GoogleEarth (*.kml)|*.kml|"
                   "Geocaching (*.loc)|*.loc|");

const QString kSaveFilter = QStringLiteral(
    "Garmin GPX (*.gpx)|*.gpx|M-Column CSV (*.csv)|*.csv|M-Column XLS (*.xls)|*.xls|"
    "M-Column XLSX (*.xlsx)|*.xlsx|4-Column CSV (*.csv)|*.csv|Garmin CSV (*.csv)|*.csv|"
    "TomTom OV2 (*.ov2)|*.ov2|GoogleEarth KML (*.kml)|*.kml|Mio CSV (*.csv)|*.csv|"
    "Navman CSV (*.csv)|*.csv|Navigon CSV (*.csv)|*.csv|Magellan CSV (*.csv)|*.csv|"
    "Magellan MGLN (*.mgln)|*.mgln|Garmin GPI (*.gpi)|*.gpi|");
} // namespace

void POI_List_Form::Menu_File_New_Click() {
    if (Confirm_Save_Changes() == -1) return;
    File_New();
}

void POI_List_Form::Menu_File_Open_Click() {
    if (Confirm_Save_Changes() == -1) return;
    QString path = OpenFileDialog(QStringLiteral("Open POI File..."), kOpenFilter, OFN_HIDEREADONLY,
                                  Last_Folder, this);
    Open_POI_File(path, 0);
}

void POI_List_Form::Menu_file_Append_Click() {
    const QString answer =
        OpenFileDialog(QStringLiteral("Merge Open POI File(s)..."), kOpenFilter,
                       OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY, Last_Folder, this);
    if (answer.isEmpty()) return;
    Merge_Files(Split_Open_Selection(answer));
}

void POI_List_Form::File_Open_History_Click(int index) {
    if (index < 1 || index > 10) return;
    // Opening a recent file replaces the list like File > Open: ask first.
    if (Confirm_Save_Changes() == -1) return;
    Open_Recent_File(index - 1);
}

bool POI_List_Form::Menu_File_Save_Click() {
    return File_Save();
}

void POI_List_Form::Menu_File_Save_As_Click() {
    Save_POI_File(QStringLiteral("Save As..."), 0);
}

void POI_List_Form::Menu_File_Save_By_Click(int index) {
    Save_POI_File(Export_Title(index), index);
}

void POI_List_Form::Open_Dropped(const QStringList& paths) {
    if (Confirm_Save_Changes() == -1) return;
    Open_Dropped_Files(paths);
}

bool POI_List_Form::Ask_Save_Path(const QString& title, const QString& defaultName, QString& path,
                                  int& filterIndex) {
    // The save dialog starts in the process's current folder.
    // It asks before it replaces a file only when the save writes that file:
    // an Export by to a.gpx writes a_Food.gpx and a_none.gpx, never a.gpx.
    path = SaveFileDialog(title, kSaveFilter, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                          QDir::currentPath(), defaultName, this, filterIndex, Save_Dialog_Writes);
    return !path.isEmpty();
}

} // namespace qvn
