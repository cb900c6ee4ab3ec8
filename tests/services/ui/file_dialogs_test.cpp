#include "services/ui/file_dialogs.h"

#include "document/poi_store.h"
#include "platform/file_names.h"
#include "support/test_env.h"
#include "support/typing_user.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>

using namespace qvn;

namespace {

const QChar NUL(0);

QString saveFilter() {
    const char* entries[][2] = {
        {"Garmin GPX (*.gpx)", "*.gpx"},      {"M-Column CSV (*.csv)", "*.csv"},
        {"M-Column XLS (*.xls)", "*.xls"},    {"M-Column XLSX (*.xlsx)", "*.xlsx"},
        {"4-Column CSV (*.csv)", "*.csv"},    {"Garmin CSV (*.csv)", "*.csv"},
        {"TomTom OV2 (*.ov2)", "*.ov2"},      {"GoogleEarth KML (*.kml)", "*.kml"},
        {"Mio CSV (*.csv)", "*.csv"},         {"Navman CSV (*.csv)", "*.csv"},
        {"Navigon CSV (*.csv)", "*.csv"},     {"Magellan CSV (*.csv)", "*.csv"},
        {"Magellan MGLN (*.mgln)", "*.mgln"}, {"Garmin GPI (*.gpi)", "*.gpi"},
    };
    QString f;
    for (auto& e : entries) f += QString(e[0]) + NUL + QString(e[1]) + NUL;
    return f + NUL;
}

QString openFilter() {
    return QStringLiteral("All Supported (*.gpx,*.csv)|*.gpx;*.csv|Garmin (*.gpx)|*.gpx|"
                          "CSV (*.csv)|*.csv|");
}

// Answers the dialogs from a script and records what they were asked.
struct ScriptedDialogs : FileDialogBackend {
    struct Reply {
        bool ok;
        QStringList files;
        int filterIndex;
    };
    std::deque<Reply> replies;
    std::deque<bool> replaceAnswers;
    QList<Request> requests;
    QStringList confirmed;

    bool answer(const Request& r, Answer& a) {
        requests.append(r);
        if (replies.empty()) return false;
        Reply rep = replies.front();
        replies.pop_front();
        a.files = rep.files;
        a.filterIndex = rep.filterIndex;
        return rep.ok;
    }
    bool open(const Request& r, Answer& a) override { return answer(r, a); }
    bool save(const Request& r, Answer& a) override { return answer(r, a); }
    QString folder(const Request& r) override {
        requests.append(r);
        return replies.empty() ? QString() : replies.front().files.value(0);
    }
    bool confirmReplace(QWidget*, const QString& path) override {
        confirmed << path;
        bool yes = replaceAnswers.empty() ? false : replaceAnswers.front();
        if (!replaceAnswers.empty()) replaceAnswers.pop_front();
        return yes;
    }
};

struct Dialogs : ::testing::Test {
    ScriptedDialogs script;
    void SetUp() override {
        Filter_Index = 0;
        Set_File_Dialog_Backend(&script);
    }
    void TearDown() override { Set_File_Dialog_Backend(nullptr); }
};

} // namespace

TEST(SaveName, ExtensionAppendedUnlessTheNameEndsWithIt) {
    struct Case {
        const char *name, *ext, *result;
    } cases[] = {
        {"C:/maps/home", ".gpx", "C:/maps/home.gpx"},
        {"C:/maps/home.GPX", ".gpx", "C:/maps/home.GPX"},
        {"C:/maps/home.gpx.bak", ".gpx", "C:/maps/home.gpx.bak.gpx"},
        // The extension earlier in the path does not count; the end does.
        {"/data/old.gpx/home.gpx", ".gpx", "/data/old.gpx/home.gpx"},
        {"/data/a.gpx/home", ".gpx", "/data/a.gpx/home.gpx"},
        {"trip.Mgln", ".mgln", "trip.Mgln"},
        {"trip.xls", ".xlsx", "trip.xls.xlsx"},
        {"trip.xlsx", ".xls", "trip.xlsx.xls"},
        {"x", "", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Complete_Save_Name(c.name, c.ext), QString(c.result)) << c.name;
}

TEST(SaveName, FilterEntriesAndExtensions) {
    EXPECT_EQ(Filter_Extension(saveFilter(), 1), QString(".gpx"));
    EXPECT_EQ(Filter_Extension(saveFilter(), 13), QString(".mgln"));
    EXPECT_EQ(Filter_Extension(saveFilter(), 15), QString());
    EXPECT_EQ(Filter_Extension(saveFilter(), 0), QString());
    const auto open = Parse_Filter(openFilter());
    ASSERT_EQ(open.size(), 3);
    EXPECT_EQ(open[0].patterns, QString("*.gpx;*.csv"));
    EXPECT_EQ(Qt_Name_Filter(open[0]), QString("All Supported (*.gpx,*.csv) (*.gpx *.csv)"));
}

TEST_F(Dialogs, OpenReturnsPathsWithNulsAndSetsTheFilterIndex) {
    script.replies.push_back({true, {"/maps/a.gpx"}, 1});
    EXPECT_EQ(OpenFileDialog("Open POI File...", openFilter(), OFN_HIDEREADONLY, "/maps", nullptr),
              QString("/maps/a.gpx") + NUL);
    EXPECT_EQ(Filter_Index, 2);
    EXPECT_EQ(script.requests.last().filterIndex, 0); // the open dialog starts on entry 1
    EXPECT_FALSE(script.requests.last().multiple);

    script.replies.push_back({true, {"/maps/a.gpx", "/maps/b.csv"}, 2});
    EXPECT_EQ(OpenFileDialog("Merge Open POI File(s)...", openFilter(), 0x80204, "/maps", nullptr),
              QString("/maps") + NUL + "a.gpx" + NUL + "b.csv" + NUL + NUL);
    EXPECT_TRUE(script.requests.last().multiple);
    EXPECT_EQ(Filter_Index, 3);

    // Cancel: empty text, index unchanged.
    script.replies.push_back({false, {}, 0});
    EXPECT_EQ(OpenFileDialog("Open POI File...", openFilter(), 4, "/maps", nullptr), QString());
    EXPECT_EQ(Filter_Index, 3);

    // The next save dialog starts on its own third entry.
    int index = 0;
    script.replies.push_back({true, {"/maps/out"}, 2});
    EXPECT_EQ(SaveFileDialog("Save As...", saveFilter(), 6, "/maps", "trip", nullptr, index),
              QString("/maps/out.xls"));
    EXPECT_EQ(script.requests.last().filterIndex, 2);
    EXPECT_EQ(script.requests.last().fileName, QString("trip"));
    EXPECT_TRUE(script.requests.last().confirmOverwrite);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(Filter_Index, 3);
}

TEST_F(Dialogs, SaveAsksBeforeReplacingAFileThatTheExtensionNames) {
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/home.kml", "old");
    int index = 0;

    // Refused: the dialog comes back on the typed name; cancelling it saves nothing.
    script.replies.push_back({true, {dir + "/home"}, 7});
    script.replies.push_back({false, {}, 0});
    script.replaceAnswers.push_back(false);
    EXPECT_EQ(SaveFileDialog("Save As...", saveFilter(), 6, dir, "", nullptr, index), QString());
    EXPECT_EQ(script.confirmed, QStringList{dir + "/home.kml"});
    ASSERT_EQ(script.requests.size(), 2);
    EXPECT_EQ(script.requests[1].fileName, dir + "/home");
    EXPECT_EQ(script.requests[1].filterIndex, 7);
    EXPECT_EQ(Filter_Index, 0);
    EXPECT_EQ(index, 0);

    // Accepted.
    script.replies.push_back({true, {dir + "/home"}, 7});
    script.replaceAnswers.push_back(true);
    EXPECT_EQ(SaveFileDialog("Save As...", saveFilter(), 6, dir, "", nullptr, index),
              dir + "/home.kml");
    EXPECT_EQ(index, 8);

    // The dialog already asked about a name typed with its extension; without the
    // overwrite flag nobody asks.
    script.confirmed.clear();
    script.replies.push_back({true, {dir + "/home.kml"}, 7});
    EXPECT_EQ(SaveFileDialog("Save As...", saveFilter(), 6, dir, "", nullptr, index),
              dir + "/home.kml");
    script.replies.push_back({true, {dir + "/home"}, 7});
    EXPECT_EQ(SaveFileDialog("Save As...", saveFilter(), OFN_HIDEREADONLY, dir, "", nullptr, index),
              dir + "/home.kml");
    EXPECT_TRUE(script.confirmed.isEmpty());
}

// Told which files the save writes, the dialog leaves the question to the
// end: it asks, whether the extension was typed or added, only about a file
// the save writes, and No brings the dialog back.
TEST_F(Dialogs, SaveAsksOnlyAboutAFileTheSaveWrites) {
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/home.gpx", "old");
    QStringList told;
    bool written = false;
    const Save_Writes_Fn writes = [&](const QString& path, int index) {
        told << path + QString::number(index);
        return written;
    };
    int index = 0;
    for (const char* typed : {"/home", "/home.gpx"}) {
        SCOPED_TRACE(typed);
        script.confirmed.clear();
        told.clear();
        written = false;
        script.replies.push_back({true, {dir + typed}, 0});
        EXPECT_EQ(
            SaveFileDialog("Export by State...", saveFilter(), 6, dir, "", nullptr, index, writes),
            dir + "/home.gpx");
        EXPECT_FALSE(script.requests.last().confirmOverwrite);
        EXPECT_EQ(told, QStringList{dir + "/home.gpx1"});
        EXPECT_TRUE(script.confirmed.isEmpty());

        written = true;
        script.replies.push_back({true, {dir + typed}, 0});
        script.replies.push_back({false, {}, 0});
        script.replaceAnswers.push_back(false);
        EXPECT_EQ(SaveFileDialog("Save As...", saveFilter(), 6, dir, "", nullptr, index, writes),
                  QString());
        EXPECT_EQ(script.confirmed, QStringList{dir + "/home.gpx"});
    }
}

TEST_F(Dialogs, FolderPickerPassesItsArguments) {
    script.replies.push_back({true, {"/pics/a.jpg"}, 0});
    EXPECT_EQ(Browse_Folder(nullptr, "/pics", "Select a folder, a JPG, BMP or MP3 File", true),
              QString("/pics/a.jpg"));
    EXPECT_TRUE(script.requests.last().includeFiles);
    EXPECT_EQ(script.requests.last().folder, QString("/pics"));
    script.replies.clear();
    EXPECT_EQ(Browse_Folder(nullptr, "", "Select the GPI file icons path", false), QString());
    EXPECT_FALSE(script.requests.last().includeFiles);
}

// The real (non-native) Qt dialogs, driven as a user would.
namespace {
template <class Dlg> void whenShown(std::function<void(Dlg*)> act) {
    QTimer::singleShot(0, [act] {
        auto* d = qobject_cast<Dlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        act(d);
    });
}
} // namespace

TEST(QtDialogs, SaveDialogShowsTheEntriesAndReportsTheChosenOne) {
    Filter_Index = 3;
    const QString dir = test::newTempDir();
    whenShown<QFileDialog>([dir](QFileDialog* d) {
        auto* combo = d->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->count(), 14);
        EXPECT_EQ(combo->itemText(7), QString("GoogleEarth KML (*.kml)"));
        EXPECT_EQ(combo->currentIndex(), 2);
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QString("trip"));
        combo->setCurrentIndex(7);
        combo->activated(7);
        name->setText("home");
        static_cast<QDialog*>(d)->accept();
    });
    int index = 0;
    EXPECT_EQ(SaveFileDialog("Save As...", saveFilter(), 6, dir, "trip", nullptr, index),
              dir + "/home.kml");
    EXPECT_EQ(index, 8);
    EXPECT_EQ(Filter_Index, 8);
}

TEST(QtDialogs, FolderPickerTakesAFileOnlyWhenAllowed) {
    const QString dir = test::newTempDir();
    QDir(dir).mkdir("sub");
    test::writeAll(dir + "/a.jpg", "x");
    whenShown<QFileDialog>([](QFileDialog* d) {
        d->findChild<QLineEdit*>("fileNameEdit")->setText("a.jpg");
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(Browse_Folder(nullptr, dir, "Select a folder, a JPG, BMP or MP3 File", true),
              dir + "/a.jpg");

    whenShown<QFileDialog>([](QFileDialog* d) {
        d->findChild<QLineEdit*>("fileNameEdit")->setText("sub");
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(Browse_Folder(nullptr, dir, "Select the GPI file icons path", false), dir + "/sub");

    // With a JPG selected, the "Choose" button is on and takes it; a folder
    // selected turns it on as well.
    bool chooseWasOn = false;
    whenShown<QFileDialog>([dir, &chooseWasOn](QFileDialog* d) {
        d->selectFile(dir + "/a.jpg");
        QApplication::processEvents();
        auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(box, nullptr);
        QPushButton* choose = box->button(QDialogButtonBox::Open);
        ASSERT_NE(choose, nullptr);
        chooseWasOn = choose->isEnabled();
        if (chooseWasOn)
            choose->click();
        else
            d->reject();
    });
    EXPECT_EQ(Browse_Folder(nullptr, dir, "Select a folder, a JPG, BMP or MP3 File", true),
              dir + "/a.jpg");
    EXPECT_TRUE(chooseWasOn);
    whenShown<QFileDialog>([dir](QFileDialog* d) {
        d->selectFile(dir + "/sub");
        QApplication::processEvents();
        QPushButton* choose =
            d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
        EXPECT_TRUE(choose->isEnabled());
        choose->click();
    });
    EXPECT_EQ(Browse_Folder(nullptr, dir, "Select a folder, a JPG, BMP or MP3 File", true),
              dir + "/sub");

    whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(Browse_Folder(nullptr, dir, "Select the GPI file icons path", false), QString());
}

TEST(QtDialogs, OpenDialogTakesSeveralFilesForMerge) {
    Filter_Index = 0;
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/a.gpx", "x");
    test::writeAll(dir + "/b.csv", "x");
    whenShown<QFileDialog>([](QFileDialog* d) {
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
        d->findChild<QLineEdit*>("fileNameEdit")->setText("\"a.gpx\" \"b.csv\"");
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(OpenFileDialog("Merge Open POI File(s)...", openFilter(), 0x80204, dir, nullptr),
              dir + NUL + "a.gpx" + NUL + "b.csv" + NUL + NUL);
    EXPECT_EQ(Filter_Index, 1);
}

// A name typed into the real dialogs' name field leads where the system says,
// as on the command line: with L a link to real/inner, "L/../a.gpx" is
// real/a.gpx, not ./a.gpx, typed relative to the dialog's folder or whole.
// The question whether to replace a file asks about that file, and only when
// it exists. A name that leads nowhere is said, by itself, and nothing is
// chosen.
namespace {
using test::Typing_User;

// The name as the system finds it: a folder's own name, or the file in the
// folder the system finds its folder in.
QString systemName(const QString& name) {
    const QFileInfo info(name);
    return info.isDir() ? info.canonicalFilePath() : platform::Real_File_Name(name);
}
} // namespace

TEST(QtDialogs, ATypedNameLeadsWhereTheSystemFindsIt) {
    const QString dir = test::newTempDir();
    ASSERT_TRUE(QDir().mkpath(dir + "/real/inner"));
    ASSERT_TRUE(QFile::link("real/inner", dir + "/L"));
    ASSERT_TRUE(QDir().mkpath(dir + "/real/sub") && QDir().mkpath(dir + "/sub"));
    // Only ./nothing is a folder: "L/../nothing", its text cleaned of "..", names it.
    ASSERT_TRUE(QDir().mkpath(dir + "/nothing"));
    ASSERT_TRUE(QDir().mkpath(dir + "/a") && QDir().mkpath(dir + "/ab"));
    test::writeAll(dir + "/a/g.gpx", "a");
    test::writeAll(dir + "/ab/f.gpx", "ab");
    for (const char* name : {"a.gpx", "o.gpx", "p.gpx"}) test::writeAll(dir + "/" + name, "dot");
    for (const char* name : {"a.gpx", "o.gpx", "b.gpx"})
        test::writeAll(dir + "/real/" + name, "real");
    const QString real = QFileInfo(dir + "/real").canonicalFilePath();
    const QString here = QFileInfo(dir).canonicalFilePath();
    ASSERT_FALSE(real.isEmpty());
    // A file of another top folder than the test's own: the folder that holds
    // it and one of the test's is "/".
    QString elsewhere;
    for (const char* f : {"/etc/passwd", "/etc/hostname", "/bin/sh"})
        if (elsewhere.isEmpty() && QFileInfo(f).isFile() &&
            !here.startsWith(QString(f).section('/', 0, 1) + "/"))
            elsewhere = QFileInfo(f).canonicalFilePath();
    ASSERT_FALSE(elsewhere.isEmpty()) << "no file outside " << qPrintable(here);
    const QString title = "Select a folder, a JPG, BMP or MP3 File";
    const QString fileNotFound =
        "\nFile not found.\nPlease verify the correct file name was given.";
    // The chosen names, as "|"-separated text.
    const auto opened = [&](int flags) {
        return [&, flags] {
            const QStringList parts = OpenFileDialog("Open", openFilter(), flags, dir, nullptr)
                                          .split(NUL, Qt::SkipEmptyParts);
            if (parts.size() <= 1) return parts.value(0);
            const QString folder =
                parts.first().endsWith('/') ? parts.first() : parts.first() + "/";
            QStringList names;
            for (const QString& n : parts.mid(1)) names << folder + n;
            return names.join('|');
        };
    };
    // Told what the save writes, the question comes after the dialog;
    // without, from the dialog itself.
    const Save_Writes_Fn all = [](const QString&, int) { return true; };
    const Save_Writes_Fn none = [](const QString&, int) { return false; };
    const auto saved = [&](const QString& title, const Save_Writes_Fn& writes) {
        return [&, title, writes] {
            int index = 0;
            return SaveFileDialog(title, saveFilter(), 6, dir, "", nullptr, index, writes);
        };
    };
    const auto no = QMessageBox::No;
    struct Case {
        const char* way;
        std::function<QString()> run;
        QStringList typed; // into each dialog, as it shows
        QStringList leadsTo;
        QStringList questions; // the files the replace questions name
        QList<QMessageBox::StandardButton> answers = {};
        QStringList folders = {}; // when given, the folder each dialog showed
        // The name chosen is the system's own, as text (a picker's choice
        // is kept as a setting or a link).
        bool asText = false;
        QStringList said = {}; // the other boxes shown, after the questions
        bool stays = false;    // the dialog stays open on the last name typed
    } cases[] = {
        {"Open", opened(OFN_HIDEREADONLY), {"L/../a.gpx"}, {real + "/a.gpx"}, {}},
        {"Open, whole name",
         opened(OFN_HIDEREADONLY),
         {dir + "/L/../a.gpx"},
         {real + "/a.gpx"},
         {}},
        {"Open, only there", opened(OFN_HIDEREADONLY), {"L/../b.gpx"}, {real + "/b.gpx"}, {}},
        {"Merge", opened(0x80204), {"L/../a.gpx"}, {real + "/a.gpx"}, {}},
        {"Merge, two names",
         opened(0x80204),
         {"\"L/../a.gpx\" \"a.gpx\""},
         {real + "/a.gpx", here + "/a.gpx"},
         {}},
        {"Save As", saved("Save As...", all), {"L/../o.gpx"}, {real + "/o.gpx"}, {real + "/o.gpx"}},
        // No brings the dialog back where the system found the file, on its
        // name; Enter there asks about it as the dialog lists it.
        {"Save As, No, then Yes",
         saved("Save As...", all),
         {"L/../o.gpx", ""},
         {real + "/o.gpx"},
         {real + "/o.gpx", "o.gpx"},
         {no},
         {here, real}},
        {"Save As, the dialog asks",
         saved("Save As...", {}),
         {dir + "/L/../o.gpx"},
         {real + "/o.gpx"},
         {real + "/o.gpx"}},
        // The entry's extension, added to the name, names the file asked about.
        {"Save As, the extension added",
         saved("Save As...", all),
         {"L/../o"},
         {real + "/o.gpx"},
         {real + "/o.gpx"}},
        // Only ./p.gpx exists: real/p.gpx is new, and nothing is asked.
        {"Save As, a new file", saved("Save As...", all), {"L/../p.gpx"}, {real + "/p.gpx"}, {}},
        {"Save As, a new file, the dialog asks",
         saved("Save As...", {}),
         {"L/../p.gpx"},
         {real + "/p.gpx"},
         {}},
        {"Export by", saved("Export by State...", none), {"L/../a.gpx"}, {real + "/a.gpx"}, {}},
        {"folder picker",
         [&] { return Browse_Folder(nullptr, dir, "Select the GPI file icons path", false); },
         {"L/.."},
         {real},
         {},
         {},
         {},
         true},
        {"folder picker, a folder there",
         [&] { return Browse_Folder(nullptr, dir, "Select the GPI file icons path", false); },
         {"L/../sub"},
         {real + "/sub"},
         {},
         {},
         {},
         true},
        {"folder picker, a file",
         [&] { return Browse_Folder(nullptr, dir, title, true); },
         {"L/../a.gpx"},
         {real + "/a.gpx"},
         {},
         {},
         {},
         true},
        {.way = "folder picker, a file where files are not taken",
         .run =
             [&] { return Browse_Folder(nullptr, dir, "Select the GPI file icons path", false); },
         .typed = {"L/../a.gpx"},
         .leadsTo = {},
         .questions = {},
         .stays = true},
        {.way = "folder picker, nothing there",
         .run =
             [&] { return Browse_Folder(nullptr, dir, "Select the GPI file icons path", false); },
         .typed = {"L/../nothing"},
         .leadsTo = {},
         .questions = {},
         .said = {"L/../nothing\nDirectory not found.\nPlease verify the correct directory name "
                  "was given."},
         .stays = true},
        // A folder typed is gone into, and the name typed next is in it.
        {.way = "Save As, a folder",
         .run = saved("Save As...", {}),
         .typed = {"L/../sub\nn.gpx"},
         .leadsTo = {real + "/sub/n.gpx"},
         .questions = {}},
        {.way = "Merge, folders whose names start alike",
         .run = opened(0x80204),
         .typed = {"\"a/g.gpx\" \"ab/f.gpx\""},
         .leadsTo = {here + "/a/g.gpx", here + "/ab/f.gpx"},
         .questions = {}},
        {.way = "Merge, names whose common folder is the top",
         .run = opened(0x80204),
         .typed = {"\"" + elsewhere + "\" \"a.gpx\""},
         .leadsTo = {elsewhere, here + "/a.gpx"},
         .questions = {}},
        {.way = "Merge, a name that leads nowhere",
         .run = opened(0x80204),
         .typed = {"\"a.gpx\" \"nosuch.gpx\""},
         .leadsTo = {},
         .questions = {},
         .said = {"nosuch.gpx" + fileNotFound},
         .stays = true},
        {.way = "Merge, a name with its folder and one that leads nowhere",
         .run = opened(0x80204),
         .typed = {"\"" + dir + "/L/../a.gpx\" \"nosuch.gpx\""},
         .leadsTo = {},
         .questions = {},
         .said = {"nosuch.gpx" + fileNotFound},
         .stays = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        Typing_User user;
        user.typed = c.typed;
        user.answers = c.answers;
        user.mayStay = c.stays;
        QStringList leads;
        for (const QString& name : c.run().split('|', Qt::SkipEmptyParts))
            leads << (c.asText ? name : systemName(name));
        EXPECT_EQ(leads.join('|').toStdString(), c.leadsTo.join('|').toStdString());
        QStringList expected;
        for (const QString& f : c.questions)
            expected << f + " already exists.\nDo you want to replace it?";
        expected << c.said;
        EXPECT_EQ(user.boxes.join('|').toStdString(), expected.join('|').toStdString());
        EXPECT_EQ(user.stayed, c.stays);
        if (!c.folders.isEmpty()) {
            EXPECT_EQ(user.folders.join('|').toStdString(), c.folders.join('|').toStdString());
        }
    }
    for (const char* name : {"a.gpx", "o.gpx", "p.gpx"})
        EXPECT_EQ(test::readAll(dir + "/" + name), "dot") << name;
    EXPECT_TRUE(QDir(dir + "/real/inner").isEmpty());
}
