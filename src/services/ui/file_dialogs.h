#pragma once

// The open and save file dialogs and the folder picker. Callers pass the filter
// list as pairs of a description and its patterns ("Garmin GPX (*.gpx)", "*.gpx"),
// each text ended by a NUL character ("|" is accepted in place of NUL), and the
// flags of the common dialogs below. Filter_Index (services/file_history.h) keeps the
// 1-based filter entry of the last confirmed dialog.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace qvn {

// Flags the callers pass.
constexpr int OFN_OVERWRITEPROMPT = 0x2;
constexpr int OFN_HIDEREADONLY = 0x4;
constexpr int OFN_ALLOWMULTISELECT = 0x200;
constexpr int OFN_EXPLORER = 0x80000;

struct FilterEntry {
    QString description;
    QString patterns; // "*.gpx;*.csv"
};

// The entries of a filter text.
QList<FilterEntry> Parse_Filter(const QString& filter);
// The Qt name filter of an entry: the description, then its patterns in
// parentheses (hidden in the dialog, which shows the description as given).
QString Qt_Name_Filter(const FilterEntry& e);
// The extension of entry index (1-based): its pattern without the "*" (".gpx");
// empty when the index is out of range.
QString Filter_Extension(const QString& filter, int index);
// The save dialog's completion of a chosen name: the extension is appended
// unless the name already ends with it (compared without regard to case).
QString Complete_Save_Name(const QString& name, const QString& extension, bool* appended = nullptr);

// What the dialogs ask of the platform; tests put a scripted one in.
class FileDialogBackend {
public:
    struct Request {
        QWidget* owner = nullptr;
        QString title;
        QStringList nameFilters; // Qt name filters, one per entry
        int filterIndex = 0;     // 0-based entry to start on
        QString folder;          // initial folder ("" = the dialog's choice)
        QString fileName;        // default file name (save)
        bool multiple = false;   // several files (open)
        bool confirmOverwrite = false;
        bool includeFiles = false; // folder picker: files may be chosen too
    };
    struct Answer {
        QStringList files; // absolute paths
        int filterIndex = 0;
    };

    virtual ~FileDialogBackend() = default;
    virtual bool open(const Request& r, Answer& a) = 0;
    virtual bool save(const Request& r, Answer& a) = 0;
    virtual QString folder(const Request& r) = 0;
    // Asks before an existing file is replaced; true to replace.
    virtual bool confirmReplace(QWidget* owner, const QString& path) = 0;
};

// Non-native Qt dialogs.
class QtFileDialogBackend : public FileDialogBackend {
public:
    bool open(const Request& r, Answer& a) override;
    bool save(const Request& r, Answer& a) override;
    QString folder(const Request& r) override;
    bool confirmReplace(QWidget* owner, const QString& path) override;

private:
    // The folder the last save dialog showed: the question names a file
    // there as the dialog lists it.
    QString shownFolder_;
};

// Installs another backend (not owned); nullptr restores the Qt dialogs.
void Set_File_Dialog_Backend(FileDialogBackend* backend);
FileDialogBackend& File_Dialog_Backend();

// The open dialog. One file: its full path followed by one NUL. Several files
// (OFN_ALLOWMULTISELECT): the folder, a NUL, each name followed by a NUL, and
// one more NUL. Cancel: "". Sets Filter_Index on success. A name typed with
// its folder comes back as typed, made whole from the folder shown, and
// leads where the system finds it ("L/../a.gpx" is a.gpx beside where the
// link L leads); names in several folders come with the folder that holds
// them all, each name from there.
QString OpenFileDialog(const QString& title, const QString& filter, int flags,
                       const QString& initialFolder, QWidget* owner);

// Whether the save will write the completed path with that 1-based entry.
using Save_Writes_Fn = std::function<bool(const QString& path, int filterIndex)>;

// The save dialog, starting on entry Filter_Index. Returns the chosen path
// completed with the chosen entry's extension, or "" on cancel; on success the
// 1-based entry goes to filterIndex and Filter_Index. With OFN_OVERWRITEPROMPT
// it asks before an existing file is replaced; given writes, it asks only
// when writes says that the save writes that file (an export may write files
// of other names alone), and No goes back to the dialog.
QString SaveFileDialog(const QString& title, const QString& filter, int flags,
                       const QString& initialFolder, const QString& defaultName, QWidget* owner,
                       int& filterIndex, const Save_Writes_Fn& writes = {});

// The folder picker: a folder, or with includeFiles a folder or a file, as a
// full path; "" on cancel. A name typed with its folder comes back by the
// name the system gives it ("L/.." is the folder above where L leads).
QString Browse_Folder(QWidget* owner, const QString& initialFolder, const QString& title,
                      bool includeFiles);

} // namespace qvn
