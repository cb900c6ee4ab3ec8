#include "mainwindow/ui/list_tool_forms.h"

#include "document/poi_store.h"
#include "mainwindow/replace_field.h"
#include "mainwindow/route_filter.h"
#include "mainwindow/ui/poi_list_form.h"
#include "mainwindow/ui/window_place.h"
#include "services/settings.h"
#include "services/ui/owned_window.h"
#include "services/ui/refused_box.h"
#include "services/units.h"
#include "services/user_io.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qvn {

namespace {

int unitsChoice() {
    POI_List_Form* main = POI_List_Form::instance();
    return main ? main->unitsIndex() : Units_Index();
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

template <class T> T* named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The one open window of each kind.
QPointer<Find_Form> g_find;
QPointer<Replace_Field_Form> g_replace;
QPointer<Find_Duplicates_Form> g_duplicates;
QPointer<Find_POI_Route> g_route;

template <class Form, class... Args> Form* showOne(QPointer<Form>& open, Args&&... args) {
    // A window closed a moment ago may still wait for its deletion: a new one opens.
    if (!open || !open->isVisible()) open = new Form(std::forward<Args>(args)...);
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

} // namespace

// ---------------------------------------------------------------------------

Tool_Form::Tool_Form(const QString& name, const QString& caption, const QString& prefix,
                     bool disablesMainWindow)
    : QDialog(nullptr), prefix_(prefix), disables_(disablesMainWindow) {
    setObjectName(name);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
}

void Tool_Form::Form_Load(QSize size) {
    if (size.isValid())
        resize(size.expandedTo(minimumSizeHint()));
    else
        adjustSize();
    if (disables_)
        if (POI_List_Form* main = POI_List_Form::instance()) {
            main->setEnabled(false);
            // Above the main window it holds, or a click on that window would
            // hide this one behind it with no way back.
            Keep_Above_Owner(this, main);
        }
    Place_Form(this, prefix_);
}

void Tool_Form::Store_Position() {
    Store_Form_Position(this, prefix_);
}

void Tool_Form::Enable_Main_Window() {
    if (disables_)
        if (POI_List_Form* main = POI_List_Form::instance()) main->setEnabled(true);
}

void Tool_Form::Unload() {
    unloading_ = true;
    close();
}

void Tool_Form::closeEvent(QCloseEvent* event) {
    if (!unloading_) {
        // Closed by the user through the window's Close box.
        Enable_Main_Window();
        Store_Position();
    }
    // Not the dialog's own handler: that would turn the close into Cancel.
    event->accept();
}

void Tool_Form::reject() {
    Command2_Click();
}

void Tool_Form::Command2_Click() {
    Enable_Main_Window();
    Store_Position();
    Unload();
}

// ---------------------------------------------------------------------------
// Find

Find_Form::Find_Form(std::function<void()> find)
    : Tool_Form(QStringLiteral("Find_Form"), QStringLiteral("Find POI Name"),
                QStringLiteral("Win_Find"), false),
      find_(std::move(find)) {
    Label1 = named(new QLabel(QStringLiteral("Find what:"), this), "Label1");
    Text2Find = named(new QLineEdit(this), "Text2Find");
    Text2Find->setMinimumWidth(260);
    Option1 = named(new QRadioButton(QStringLiteral("All Words"), this), "Option1");
    Option2 = named(new QRadioButton(QStringLiteral("Any Word"), this), "Option2");
    Command1 = button(this, "Command1", QStringLiteral("Find"));
    Command2 = button(this, "Command2", QStringLiteral("Cancel"));
    Command1->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Text2Find, 0, 1, 1, 2);
    grid->addWidget(Command1, 0, 3);
    grid->addWidget(Option1, 1, 1);
    grid->addWidget(Option2, 1, 2);
    grid->addWidget(Command2, 1, 3);

    // The mode chosen last stays while the program runs.
    (Find_Any_Word == 0 ? Option1 : Option2)->setChecked(true);
    connect(Text2Find, &QLineEdit::textChanged, this, [](const QString& t) {
        Find_Text = t;
        Find_Last_Index = 0; // a new text is searched from the top
    });
    const auto mode = [this] { Find_Any_Word = Option1->isChecked() ? 0 : 1; };
    connect(Option1, &QRadioButton::clicked, this, mode);
    connect(Option2, &QRadioButton::clicked, this, mode);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    Form_Load();
}

Find_Form* Find_Form::Show(std::function<void()> find) {
    return showOne(g_find, std::move(find));
}

void Find_Form::Command1_Click() {
    if (find_) find_();
    Command2_Click(); // F3 goes on from here
}

// ---------------------------------------------------------------------------
// Replace Field

Replace_Field_Form::Replace_Field_Form(std::function<void()> done)
    : Tool_Form(QStringLiteral("Replace_Field_Form"), QStringLiteral("Replace Field"),
                QStringLiteral("Win_ReplaceField"), true),
      done_(std::move(done)) {
    Label3 = named(new QLabel(QStringLiteral("Replace the current value in the specified field "
                                             "name by the new field value for ALL POIs loaded."),
                              this),
                   "Label3");
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    Label3->setWordWrap(true);
    Label1 = named(new QLabel(QStringLiteral("Field Name:"), this), "Label1");
    Combo1 = named(new QComboBox(this), "Combo1");
    Combo1->addItems(Replace_Field_Entries());
    Combo1->setCurrentIndex(-1); // no entry chosen
    Label2 = named(new QLabel(QStringLiteral("New Field Value:"), this), "Label2");
    Text1 = named(new QLineEdit(this), "Text1");
    Command1 = button(this, "Command1", QStringLiteral("Replace All"));
    Command1->setToolTip(QStringLiteral(
        "Replace current field  name value with new one for ALL POIs in the editor."));
    Command1->setDefault(true);
    Command2 = button(this, "Command2", QStringLiteral("Cancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label3, 0, 0, 1, 3);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Combo1, 1, 1, 1, 2);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(Text1, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    grid->addLayout(buttons, 3, 0, 1, 3);
    setMinimumWidth(420);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    Form_Load();
}

Replace_Field_Form* Replace_Field_Form::Show(std::function<void()> done) {
    return showOne(g_replace, std::move(done));
}

void Replace_Field_Form::Command1_Click() {
    const Replace_Outcome outcome =
        Replace_Field_All(Combo1->currentText(), Text1->text(), unitsChoice());
    // A value refused for its field is typed over next.
    if (outcome == Replace_Outcome::Refused) Refocus_Refused_Box(Text1);
    if (outcome != Replace_Outcome::Done) return; // told why; the window stays
    Command2_Click();
    if (done_) done_();
}

// ---------------------------------------------------------------------------
// Find Duplicates

Find_Duplicates_Form::Find_Duplicates_Form(std::function<void()> search)
    : Tool_Form(QStringLiteral("Find_Duplicates_Form"), QStringLiteral("Find Duplicates"),
                QStringLiteral("Win_FindDup"), true),
      search_(std::move(search)) {
    Option1 = named(new QRadioButton(QStringLiteral("Exact Coordinates Match"), this), "Option1");
    Option2 = named(new QRadioButton(QStringLiteral("Distance Match"), this), "Option2");
    Text1 = named(new QLineEdit(this), "Text1");
    Text1->setFixedWidth(80);
    Label1 = named(new QLabel(this), "Label1");
    Command1 = button(this, "Command1", QStringLiteral("OK"));
    Command1->setDefault(true);
    Command2 = button(this, "Command2", QStringLiteral("Cancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(Option1, 0, 0, 1, 3);
    grid->addWidget(Option2, 1, 0);
    grid->addWidget(Text1, 1, 1);
    grid->addWidget(Label1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    grid->addLayout(buttons, 2, 0, 1, 3);

    const bool exact = Dup_Threshold == 0.0;
    (exact ? Option1 : Option2)->setChecked(true);
    Text1->setEnabled(!exact);
    const int u = unitsChoice();
    const QString km = QString::number(Dup_Threshold, 'g', 15);
    Label1->setText(u == 0 ? QStringLiteral("km") : QStringLiteral("mi"));
    Text1->setText(u == 0 ? km : unit_convert(km, 0, u, 1, 2));
    connect(Option1, &QRadioButton::clicked, this, [this] { Text1->setEnabled(false); });
    connect(Option2, &QRadioButton::clicked, this, [this] { Text1->setEnabled(true); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    Form_Load();
}

Find_Duplicates_Form* Find_Duplicates_Form::Show(std::function<void()> search) {
    return showOne(g_duplicates, std::move(search));
}

void Find_Duplicates_Form::Command1_Click() {
    if (Option1->isChecked())
        Dup_Threshold = 0.0;
    else
        Dup_Threshold = leading_number(unit_convert(Text1->text(), unitsChoice(), 0, 1, 2));
    Command2_Click();
    if (search_) search_();
}

// ---------------------------------------------------------------------------
// Find POI on Route

Find_POI_Route::Find_POI_Route(std::function<void()> search)
    : Tool_Form(QStringLiteral("Find_POI_Route"), QStringLiteral("Find POI on Route"),
                QStringLiteral("Win_FindPOIRoute"), true),
      search_(std::move(search)) {
    setSizeGripEnabled(true);
    Label3 = named(new QLabel(QStringLiteral("Select one or more routes:"), this), "Label3");
    ListView1 = named(new QTreeWidget(this), "ListView1");
    ListView1->setHeaderLabels({QStringLiteral("Route")});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setToolTip(
        QStringLiteral("Select one or more routes to search. Unselected routes will be deleted."));
    ListView1->header()->setStretchLastSection(true);
    Label2 = named(new QLabel(QStringLiteral("POI distance from route:"), this), "Label2");
    Text1 = named(new QLineEdit(this), "Text1");
    Text1->setFixedWidth(57);
    Text1->setToolTip(
        QStringLiteral("Select a distance from POI to route. Other POI will be deleted."));
    Label1 = named(new QLabel(this), "Label1");
    Command2 = button(this, "Command2", QStringLiteral("Cancel"));
    Command1 = button(this, "Command1", QStringLiteral("OK"));
    Command1->setDefault(true);
    for (QPushButton* b : {Command1, Command2}) b->setFixedWidth(73);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 8, 8, 8);
    box->addWidget(Label3);
    box->addWidget(ListView1, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(Label2);
    row->addWidget(Text1);
    row->addWidget(Label1);
    row->addStretch(1);
    box->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command2);
    buttons->addSpacing(47);
    buttons->addWidget(Command1);
    buttons->addStretch(1);
    box->addLayout(buttons);

    if (unitsChoice() == 0) {
        Label1->setText(QStringLiteral("km"));
        Text1->setText(QStringLiteral("10"));
    } else {
        Label1->setText(QStringLiteral("mi"));
        Text1->setText(unit_convert(QStringLiteral("10"), 0, 1, 1, 0));
    }
    for (long k = 1; k <= Route_Count; ++k)
        new QTreeWidgetItem(ListView1, QStringList(Route_Table[k].Name));
    ListView1->clearSelection();
    ListView1->setCurrentItem(nullptr);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    Form_Load(QSize(355, 224)); // 5325 x 3360 twips
}

Find_POI_Route* Find_POI_Route::Show(std::function<void()> search) {
    if (Route_Point_Count < 1) {
        userIo().message(QStringLiteral("Open a route first!"), QString(), MsgIcon::None);
        return nullptr;
    }
    return showOne(g_route, std::move(search));
}

void Find_POI_Route::Command1_Click() {
    std::vector<bool> selected;
    for (int r = 0; r < ListView1->topLevelItemCount(); ++r)
        selected.push_back(ListView1->topLevelItem(r)->isSelected());
    const Route_OK_Outcome outcome = Find_POI_Route_OK(Text1->text(), unitsChoice(), selected);
    if (outcome == Route_OK_Outcome::Distance_Refused) Refocus_Refused_Box(Text1);
    if (outcome != Route_OK_Outcome::Accepted) return; // told why; the window stays
    Command2_Click();
    if (search_) search_();
}

} // namespace qvn
