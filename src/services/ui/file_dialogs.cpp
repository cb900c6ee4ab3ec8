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

// The folder the system finds at name (every link and ".." in it followed);
// name itself when there is none. Qt's dialog takes a folder's name as text
// and removes ".." from it, which leads elsewhere once a link comes before it.
QString systemFolder(const QString& name) {
    const QString real = platform::Real_Folder_Of(name + QLatin1Char('/'));
    return real.isEmpty() ? name : real;
}

// The name the system gives what name leads to: the real name of its folder
// and its last part as it is; a name ending in "." or ".." is the folder's
// own real name.
QString systemName(const QString& name) {
    const QString real = platform::Real_File_Name(name);
    return real.isEmpty() ? systemFolder(name) : real;
}

// The question before an existing file is replaced. The file is named as the
// dialog lists it when it is in the folder that was shown; one reached
// elsewhere (by a name typed with its folder) by its whole name, as the
// system finds it.
QString replaceText(const QString& path, const QString& shownFolder) {
    QString shown = QFileInfo(path).fileName();
    const QString folder = platform::Real_Folder_Of(path);
    if (shownFolder.isEmpty() || folder != systemFolder(shownFolder)) {
        const QString real = platform::Real_File_Name(path);
        shown = real.isEmpty() ? path : real;
    }
    return shown + QStringLiteral(" already exists.\nDo you want to replace it?");
}

// The program's file dialog. Qt's dialog selects, as a name is typed, the
// entry of its list that the name's text with ".." taken out names, and hands
// back that entry rather than the name: with L a link to real/inner,
// "L/../a.gpx" would be ./a.gpx. A name typed with a folder in it is taken
// here as typed, relative to the folder shown, and the system follows it;
// entries clicked and plain names go Qt's own way.
class Name_Dialog : public QFileDialog {
public:
    // The accept mode is set here: setting it makes the buttons anew.
    Name_Dialog(QWidget* owner, QFileDialog::AcceptMode mode) : QFileDialog(owner) {
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(mode);
        edit_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            accept_ = box->button(mode == QFileDialog::AcceptOpen ? QDialogButtonBox::Open
                                                                  : QDialogButtonBox::Save);
        // Qt turns the button off when the name's text, ".." taken out,
        // names no entry; the name typed may still lead to one.
        if (accept_) accept_->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == accept_ && event->type() == QEvent::EnabledChange && !accept_->isEnabled() &&
            choiceMade())
            accept_->setEnabled(true);
        return QFileDialog::eventFilter(watched, event);
    }

    // What was chosen: the names typed, or Qt's selection.
    QStringList chosenFiles() const { return chosen_.isEmpty() ? selectedFiles() : chosen_; }

    void accept() override {
        const QStringList typed = typedTexts();
        const QStringList names = typedNames();
        if (names.isEmpty()) {
            acceptSelection();
            return;
        }
        switch (fileMode()) {
        case QFileDialog::Directory: {
            // What a picker chooses is kept as a setting or a link: by the
            // name the system gives it, which no later use can take apart.
            const QFileInfo info(names.first());
            if (isChoice(info)) {
                take({systemName(names.first())});
            } else if (!info.exists()) {
                notFound(QStringLiteral("%1\nDirectory not found.\nPlease verify the correct "
                                        "directory name was given."),
                         typed.first());
            }
            return;
        }
        case QFileDialog::AnyFile: {
            const QString& name = names.first();
            const QFileInfo info(name);
            if (info.isDir()) {
                goTo(name);
                return;
            }
            if (info.exists() && acceptMode() == QFileDialog::AcceptSave &&
                !testOption(QFileDialog::DontConfirmOverwrite) &&
                QMessageBox::warning(
                    this, windowTitle(), replaceText(name, directory().absolutePath()),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return;
            take({name});
            return;
        }
        default: {
            const QStringList files =
                fileMode() == QFileDialog::ExistingFiles ? names : names.mid(0, 1);
            for (qsizetype i = 0; i < files.size(); ++i) {
                const QString& f = files.at(i);
                const QFileInfo info(f);
                if (!info.exists()) {
                    notFound(QStringLiteral("%1\nFile not found.\nPlease verify the correct file "
                                            "name was given."),
                             typed.at(i));
                    return;
                }
                if (info.isDir()) {
                    goTo(f);
                    return;
                }
            }
            take(files);
            return;
        }
        }
    }

protected:
    // Whether a folder dialog takes a file too.
    virtual bool takesFiles() const { return false; }
    // Whether a folder dialog takes what a name typed leads to.
    bool isChoice(const QFileInfo& info) const {
        return info.isDir() || (info.isFile() && takesFiles());
    }
    // Whether the names typed lead to what the dialog takes.
    virtual bool choiceMade() const {
        const QStringList names = typedNames();
        if (names.isEmpty()) return false;
        switch (fileMode()) {
        case QFileDialog::Directory:
            return isChoice(QFileInfo(names.first()));
        case QFileDialog::AnyFile:
            return !platform::Real_Folder_Of(names.first()).isEmpty();
        default:
            for (const QString& f : names)
                if (!QFileInfo::exists(f)) return false;
            return true;
        }
    }
    // An entry clicked or a plain name typed: Qt's own accept.
    virtual void acceptSelection() { QFileDialog::accept(); }

    void take(const QStringList& files) {
        chosen_ = files;
        QDialog::accept();
    }

    // The names in the name box as they were typed, the empty ones left out.
    QStringList typedTexts() const {
        if (!edit_) return {};
        const QString text = edit_->text();
        QStringList tokens;
        if (text.contains(QLatin1Char('"'))) {
            // "a.gpx" "b.gpx": every second part is a name.
            const QStringList parts = text.split(QLatin1Char('"'));
            for (int i = 1; i < parts.size(); i += 2)
                if (!parts.at(i).isEmpty()) tokens << parts.at(i);
        } else if (!text.isEmpty()) {
            tokens << text;
        }
        return tokens;
    }

    // The names in the name box, in the order of typedTexts(), when one of
    // them holds a folder or, where several files are taken, when several
    // are typed: each one whole, or relative to the folder shown. Empty
    // otherwise. Qt's dialog takes, of several names, those that name an
    // entry of its list and says nothing of the others.
    QStringList typedNames() const {
        const QStringList tokens = typedTexts();
        bool folderTyped = false;
        for (const QString& t : tokens) folderTyped = folderTyped || t.contains(QLatin1Char('/'));
        const bool several = fileMode() == QFileDialog::ExistingFiles && tokens.size() > 1;
        if (!folderTyped && !several) return {};
        QString folder = directory().absolutePath();
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        QStringList names;
        for (const QString& t : tokens) {
            if (t.startsWith(QLatin1Char('/')))
                names << t;
            else if ((t == QLatin1String("~") || t.startsWith(QLatin1String("~/"))) &&
                     !QFileInfo::exists(folder + t))
                names << QDir::homePath() + t.mid(1);
            else
                names << folder + t;
        }
        return names;
    }

private:
    // A folder named: the dialog goes there, by the name the system gives it.
    void goTo(const QString& folder) {
        setDirectory(systemFolder(folder));
        if (edit_) edit_->clear();
    }

    // The name that leads nowhere is said as it was typed, by itself: of
    // several names typed, the user sees which one.
    void notFound(const QString& text, const QString& typed) {
        QMessageBox::warning(this, windowTitle(), text.arg(typed));
    }

protected:
    QLineEdit* edit_ = nullptr;
    QPushButton* accept_ = nullptr;

private:
    QStringList chosen_;
};

// A folder picker that also takes a file when the caller allows files.
class FolderPicker : public Name_Dialog {
public:
    FolderPicker(QWidget* owner, const QString& title, const QString& folder, bool includeFiles)
        : Name_Dialog(owner, QFileDialog::AcceptOpen), includeFiles_(includeFiles) {
        setWindowTitle(title);
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, !includeFiles);
        if (!folder.isEmpty()) setDirectory(systemFolder(folder));
    }

protected:
    bool takesFiles() const override { return includeFiles_; }
    // A folder dialog turns its "Choose" button off whenever a file is
    // selected; where files may be picked, a file is a choice like a folder.
    bool choiceMade() const override {
        return Name_Dialog::choiceMade() || (includeFiles_ && fileIsSelected());
    }

    void acceptSelection() override {
        const QStringList files = selectedFiles();
        if (includeFiles_ && !files.isEmpty() && QFileInfo(files.first()).isFile()) {
            take({files.first()});
            return;
        }
        QFileDialog::accept();
    }

private:
    // True when the name box names an existing file of the folder shown.
    bool fileIsSelected() const {
        if (!edit_ || edit_->text().isEmpty()) return false;
        return QFileInfo(directory().absoluteFilePath(edit_->text())).isFile();
    }

    bool includeFiles_;
};

void prepare(QFileDialog& dlg, const FileDialogBackend::Request& r) {
    dlg.setWindowTitle(r.title);
    // The entries show their descriptions exactly as the caller wrote them.
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    if (!r.folder.isEmpty()) dlg.setDirectory(systemFolder(r.folder));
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
    Name_Dialog dlg(r.owner, QFileDialog::AcceptOpen);
    prepare(dlg, r);
    dlg.setFileMode(r.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.chosenFiles().isEmpty()) return false;
    a.files = dlg.chosenFiles();
    a.filterIndex = chosenFilter(dlg, r.nameFilters);
    return true;
}

bool QtFileDialogBackend::save(const Request& r, Answer& a) {
    Name_Dialog dlg(r.owner, QFileDialog::AcceptSave);
    prepare(dlg, r);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
    if (r.fileName.contains(QLatin1Char('/'))) {
        // The dialog would take the name's folder as text; it shows the
        // folder the system finds instead, with the name's last part.
        dlg.setDirectory(systemFolder(platform::Folder_Of_Name(r.fileName)));
        dlg.selectFile(r.fileName.mid(r.fileName.lastIndexOf(QLatin1Char('/')) + 1));
    } else if (!r.fileName.isEmpty()) {
        dlg.selectFile(r.fileName);
    }
    const bool accepted = dlg.exec() == QDialog::Accepted;
    shownFolder_ = dlg.directory().absolutePath();
    if (!accepted || dlg.chosenFiles().isEmpty()) return false;
    a.files = dlg.chosenFiles();
    a.filterIndex = chosenFilter(dlg, r.nameFilters);
    return true;
}

QString QtFileDialogBackend::folder(const Request& r) {
    FolderPicker dlg(r.owner, r.title, r.folder, r.includeFiles);
    if (dlg.exec() != QDialog::Accepted) return {};
    return dlg.chosenFiles().value(0);
}

bool QtFileDialogBackend::confirmReplace(QWidget* owner, const QString& path) {
    return QMessageBox::warning(owner, QStringLiteral("Confirm Save As"),
                                replaceText(path, shownFolder_), QMessageBox::Yes | QMessageBox::No,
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
    // the files, which a folder cleaned as text may not be. Names typed with
    // their folders may lie in several: the folder that holds them all, and
    // each name from there.
    QString folder = platform::Folder_Of_Name(a.files.first());
    const auto under = [&folder](const QString& f) {
        return folder == QLatin1String("/") || f.startsWith(folder + QLatin1Char('/'));
    };
    for (const QString& f : a.files)
        while (!under(f) && folder != QLatin1String("/") && folder != QLatin1String("."))
            folder = platform::Folder_Of_Name(folder);
    QString out = folder + nul;
    const qsizetype skip = folder == QLatin1String("/") ? 1 : folder.size() + 1;
    for (const QString& f : a.files) out += f.mid(skip) + nul;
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
