#include "services/ui/file_dialogs.h"

#include "platform/file_names.h"
#include "services/file_history.h"
#include "services/user_io.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace qvn {

namespace {

FileDialogBackend* g_backend = nullptr;

QStringList filterParts(const QString& filter) {
    QString f = filter;
    f.replace(QLatin1Char('|'), QChar(0));
    QStringList parts = f.split(QChar(0));
    while (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    return parts;
}

QStringList nameFilters(const QString& filter) {
    QStringList out;
    for (const FilterEntry& e : Parse_Filter(filter)) out << Qt_Name_Filter(e);
    return out;
}

// A folder picker that also takes a file when the caller allows files.
class FolderPicker : public QFileDialog {
public:
    FolderPicker(QWidget* owner, const QString& title, const QString& folder, bool includeFiles)
        : QFileDialog(owner, title, folder), includeFiles_(includeFiles) {
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, !includeFiles);
        setAcceptMode(QFileDialog::AcceptOpen);
        // A folder dialog turns its "Choose" button off whenever a file is
        // selected; where files may be picked, a file is a choice like a folder.
        if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            choose_ = box->button(QDialogButtonBox::Open);
        if (includeFiles_ && choose_) choose_->installEventFilter(this);
    }
    QString chosen;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == choose_ && event->type() == QEvent::EnabledChange && !choose_->isEnabled() &&
            fileIsSelected())
            choose_->setEnabled(true);
        return QFileDialog::eventFilter(watched, event);
    }

    void accept() override {
        const QStringList files = selectedFiles();
        if (includeFiles_ && !files.isEmpty() && QFileInfo(files.first()).isFile()) {
            chosen = files.first();
            QDialog::accept();
            return;
        }
        if (!files.isEmpty()) chosen = files.first();
        QFileDialog::accept();
    }

private:
    // True when the name box names an existing file of the folder shown.
    bool fileIsSelected() const {
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit || edit->text().isEmpty()) return false;
        return QFileInfo(directory().absoluteFilePath(edit->text())).isFile();
    }

    bool includeFiles_;
    QPushButton* choose_ = nullptr;
};

void prepare(QFileDialog& dlg, const FileDialogBackend::Request& r) {
    dlg.setWindowTitle(r.title);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // The entries show their descriptions exactly as the caller wrote them.
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    if (!r.folder.isEmpty()) dlg.setDirectory(r.folder);
    if (!r.nameFilters.isEmpty()) {
        dlg.setNameFilters(r.nameFilters);
        const int i =
            r.filterIndex >= 0 && r.filterIndex < r.nameFilters.size() ? r.filterIndex : 0;
        dlg.selectNameFilter(r.nameFilters.at(i));
    }
}

int chosenFilter(const QFileDialog& dlg, const QStringList& filters) {
    const QString chosen = dlg.selectedNameFilter();
    int i = int(filters.indexOf(chosen));
    // With the details hidden the dialog may report the entry as shown: the
    // description without the patterns that Qt_Name_Filter added.
    for (int k = 0; i < 0 && k < filters.size(); ++k)
        if (filters.at(k).left(filters.at(k).lastIndexOf(QLatin1String(" ("))) == chosen) i = k;
    return i < 0 ? 0 : i;
}

// The dialog lists names as text, and a name whose bytes are not UTF-8 shows
// as another one: a choice that may stand for such a file is refused, as if
// the dialog had been cancelled.
bool refused(const QStringList& files) {
    for (const QString& f : files) {
        const QString refusal = platform::Unsure_Name_Text(f);
        if (!refusal.isEmpty()) {
            userIo().message(refusal, {}, MsgIcon::Exclamation);
            return true;
        }
    }
    return false;
}

} // namespace

QList<FilterEntry> Parse_Filter(const QString& filter) {
    const QStringList parts = filterParts(filter);
    QList<FilterEntry> out;
    for (int i = 0; i + 1 < parts.size(); i += 2) out.append({parts.at(i), parts.at(i + 1)});
    return out;
}

QString Qt_Name_Filter(const FilterEntry& e) {
    QString patterns = e.patterns;
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return e.description + QLatin1String(" (") + patterns + QLatin1Char(')');
}

QString Filter_Extension(const QString& filter, int index) {
    const QStringList parts = filterParts(filter);
    const int at = (index - 1) * 2 + 1;
    if (index < 1 || at >= parts.size()) return {};
    return parts.at(at).mid(1);
}

QString Complete_Save_Name(const QString& name, const QString& extension, bool* appended) {
    // A name that merely holds the extension further left (home.gpx.bak, or a
    // folder named like it) still gets it; one that ends with it is kept.
    const bool add = !extension.isEmpty() && !name.endsWith(extension, Qt::CaseInsensitive);
    if (appended) *appended = add;
    return add ? name + extension : name;
}

void Set_File_Dialog_Backend(FileDialogBackend* backend) {
    g_backend = backend;
}

FileDialogBackend& File_Dialog_Backend() {
    static QtFileDialogBackend qt;
    return g_backend ? *g_backend : qt;
}

bool QtFileDialogBackend::open(const Request& r, Answer& a) {
    QFileDialog dlg(r.owner);
    prepare(dlg, r);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(r.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    a.files = dlg.selectedFiles();
    a.filterIndex = chosenFilter(dlg, r.nameFilters);
    return true;
}

bool QtFileDialogBackend::save(const Request& r, Answer& a) {
    QFileDialog dlg(r.owner);
    prepare(dlg, r);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
    if (!r.fileName.isEmpty()) dlg.selectFile(r.fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    a.files = dlg.selectedFiles();
    a.filterIndex = chosenFilter(dlg, r.nameFilters);
    return true;
}

QString QtFileDialogBackend::folder(const Request& r) {
    FolderPicker dlg(r.owner, r.title, r.folder, r.includeFiles);
    if (dlg.exec() != QDialog::Accepted) return {};
    return dlg.chosen;
}

bool QtFileDialogBackend::confirmReplace(QWidget* owner, const QString& path) {
    const QString text =
        QFileInfo(path).fileName() + QStringLiteral(" already exists.\nDo you want to replace it?");
    return QMessageBox::warning(owner, QStringLiteral("Confirm Save As"), text,
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

QString OpenFileDialog(const QString& title, const QString& filter, int flags,
                       const QString& initialFolder, QWidget* owner) {
    FileDialogBackend::Request r;
    r.owner = owner;
    r.title = title;
    r.nameFilters = nameFilters(filter);
    r.filterIndex = 0;
    r.folder = initialFolder;
    r.multiple = (flags & OFN_ALLOWMULTISELECT) != 0;
    FileDialogBackend::Answer a;
    if (!File_Dialog_Backend().open(r, a) || a.files.isEmpty() || refused(a.files)) return {};
    Filter_Index = a.filterIndex + 1;
    const QChar nul(0);
    if (a.files.size() == 1) return a.files.first() + nul;
    // The folder as the dialog named it: "L/.." is where the system finds
    // the files, which a folder cleaned as text may not be.
    QString out = platform::Folder_Of_Name(a.files.first()) + nul;
    for (const QString& f : a.files) out += QFileInfo(f).fileName() + nul;
    return out + nul;
}

QString SaveFileDialog(const QString& title, const QString& filter, int flags,
                       const QString& initialFolder, const QString& defaultName, QWidget* owner,
                       int& filterIndex, const Save_Writes_Fn& writes) {
    FileDialogBackend::Request r;
    r.owner = owner;
    r.title = title;
    r.nameFilters = nameFilters(filter);
    r.filterIndex = Filter_Index - 1;
    r.folder = initialFolder;
    r.fileName = defaultName;
    const bool prompt = (flags & OFN_OVERWRITEPROMPT) != 0;
    // The dialog itself would ask about any existing name: when only some
    // are written, the question comes here, once the name is complete.
    r.confirmOverwrite = prompt && !writes;
    for (;;) {
        FileDialogBackend::Answer a;
        if (!File_Dialog_Backend().save(r, a) || a.files.isEmpty()) return {};
        QString name = a.files.first();
        const int nul = int(name.indexOf(QChar(0)));
        if (nul >= 0) name.truncate(nul);
        const int index = a.filterIndex + 1;
        bool appended = false;
        const QString path = Complete_Save_Name(name, Filter_Extension(filter, index), &appended);
        if (refused({path})) return {};
        // Without writes the dialog asked only about the name as typed; a
        // file that the added extension makes us replace is asked about here.
        const bool ask = prompt && (writes ? writes(path, index) : appended);
        if (ask && QFileInfo::exists(path) && !File_Dialog_Backend().confirmReplace(owner, path)) {
            r.fileName = name;
            r.filterIndex = a.filterIndex;
            r.folder = platform::Folder_Of_Name(name);
            continue;
        }
        filterIndex = index;
        Filter_Index = index;
        return path;
    }
}

QString Browse_Folder(QWidget* owner, const QString& initialFolder, const QString& title,
                      bool includeFiles) {
    FileDialogBackend::Request r;
    r.owner = owner;
    r.title = title;
    r.folder = initialFolder;
    r.includeFiles = includeFiles;
    QString path = File_Dialog_Backend().folder(r);
    const int nul = int(path.indexOf(QChar(0)));
    if (nul >= 0) path.truncate(nul);
    if (!path.isEmpty() && refused({path})) return {};
    return path;
}

} // namespace qvn
