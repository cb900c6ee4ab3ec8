/*
 * A window that edits the four column templates of the current 4-column CSV profile and previews
 * one column for the current POI. Combos 0 to 3 hold CSV4_Templates entries 1 to 4: showTemplates
 * copies the entries into the combos, and takeTemplates copies them back. Every edit of a template
 * and every column picked by the user runs CSV4_Preview again. Switching profiles stores the
 * edited templates under the profile being left before it loads the chosen one, and saveAll stores
 * templates, names and the current profile number.
 */
#include "mainwindow/ui/csv_4fields_form.h"

#include "document/poi_store.h"
#include "formats/csv/csv_profiles.h"
#include "formats/csv/template_fields.h"
#include "services/transcoder.h"
#include "services/ui/owned_window.h"
#include "web/html_subset.h"
#include "web/ui/rich_text_box.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvn {

namespace {

// The placeholders offered for reference (choosing one changes no template).
const QStringList& placeholderList() {
    static const QStringList l = {
        "<Longitude>", "<Latitude>", "<Elevation>", "<POI Name>", "<Comment>",   "<Description>",
        "<Address>",   "<City>",     "<State>",     "<Country>",  "<Post Code>", "<Phone>",
        "<Phone2>",    "<Fax>",      "<Email>",     "<Symbol>",   "<Display>",   "<Category>",
        "<Proximity>", "<Speed>",    "<Link>",      "<Time>"};
    return l;
}

} // namespace

CSV_4Fields_Form::CSV_4Fields_Form(QWidget* mainWindow)
    : Profile_Window(mainWindow, QStringLiteral("CSV_4Fields_Form"),
                     QStringLiteral("4-Column CSV Fields Assignment"),
                     QStringLiteral("Win_CSV4Fields")) {
    auto* outer = new QVBoxLayout(this);

    QGroupBox* frame2 =
        profileFrame(QStringLiteral("Select CSV Profile for 4-Column CSV File Save"),
                     QStringLiteral("CSV_4Profile"), QStringLiteral("Label5"));
    frame2->setObjectName(QStringLiteral("Frame2"));
    outer->addWidget(frame2);

    auto* frame1 = new QGroupBox(QStringLiteral("4-Column CSV Assignment"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* inFrame1 = new QVBoxLayout(frame1);
    auto* grid = new QGridLayout;
    inFrame1->addLayout(grid);
    grid->setColumnStretch(1, 1);
    // Row i is "Col i+1". NoInsert keeps a typed template as edit text only, so it is never added
    // to the combo's list.
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(Named_Label(frame1, QStringLiteral("Label2_%1").arg(i),
                                    QStringLiteral("Col ") + QString::number(i + 1)),
                        i, 0);
        auto* c = new QComboBox(frame1);
        c->setObjectName(QStringLiteral("Combo1_%1").arg(i));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumContentsLength(50);
        templates_[std::size_t(i)] = c;
        grid->addWidget(c, i, 1);
    }
    auto* explain = Named_Label(
        frame1, QStringLiteral("Label3"),
        QStringLiteral("When writing to 4-Column CSV files, the column assignments below will be "
                       "used to define how each column will be formatted. Use the \"Possible "
                       "Field Names\" combo below for a list of possible field names. More than "
                       "one field can be assigned to a column. Use the keyword <br> or | (pipe) "
                       "to insert a line break. If a column is not used, just leave the field "
                       "empty."));
    // Plain text, so the "<br>" in the help shows as written instead of breaking the line.
    explain->setTextFormat(Qt::PlainText);
    explain->setWordWrap(true);
    // Room for the wrapped text at the narrowest width the window takes.
    explain->setMinimumHeight(explain->heightForWidth(560));
    inFrame1->addWidget(explain);
    outer->addWidget(frame1);

    auto* frame3 = new QGroupBox(QStringLiteral("Possible Field Names"), this);
    frame3->setObjectName(QStringLiteral("Frame3"));
    auto* names = new QHBoxLayout(frame3);
    auto* fieldNames = new QComboBox(frame3);
    fieldNames->setObjectName(QStringLiteral("Combo1_4"));
    fieldNames->addItems(placeholderList());
    fieldNames->setToolTip(
        QStringLiteral("This combo will list the current GPX field names. Just cut&paste them to "
                       "the desired column(s). Type them exactly as shown otherwise it will not "
                       "work."));
    names->addWidget(fieldNames);
    names->addStretch(1);
    outer->addWidget(frame3);

    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(
        Named_Label(this, QStringLiteral("Label4"), QStringLiteral("CSV Column Preview:")));
    column_ = new QComboBox(this);
    column_->setObjectName(QStringLiteral("Combo2"));
    column_->addItems({"Col 1", "Col 2", "Col 3", "Col 4"});
    column_->setToolTip(QStringLiteral("Select which column you want to preview."));
    previewRow->addWidget(column_);
    previewRow->addStretch(1);
    outer->addLayout(previewRow);
    preview_ = new RichTextBox(this);
    preview_->setObjectName(QStringLiteral("RichTextBox1"));
    preview_->setToolTip(QStringLiteral("This preview used the current selected POI in the list."));
    preview_->setMinimumHeight(120);
    outer->addWidget(preview_, 1);

    addButtons(outer);

    // Column 4 previewed, the templates, the profile names with the current one.
    column_->setCurrentIndex(3);
    showTemplates();
    // CSV4_Profile_Current holds the profile number as text.
    fillProfiles(QStringList(CSV4_Profile_Names.begin(), CSV4_Profile_Names.end()),
                 CSV4_Profile_Current.toInt());
    // Connected after the templates are shown, so filling the combos triggers no preview.
    // activated fires only on a user's choice, not on setCurrentIndex.
    for (QComboBox* c : templates_)
        connect(c, &QComboBox::editTextChanged, this, [this] { CSV4_Preview(); });
    connect(column_, &QComboBox::activated, this, [this] { CSV4_Preview(); });

    setMinimumWidth(600);
    place();
}

void CSV_4Fields_Form::showTemplates() {
    for (int i = 0; i < 4; ++i) {
        QComboBox* c = templates_[std::size_t(i)];
        const QSignalBlocker quiet(c);
        // The blocker stops one preview per combo; a single preview runs after the loop instead.
        c->setEditText(CSV4_Templates[std::size_t(i + 1)]);
    }
    CSV4_Preview();
}

void CSV_4Fields_Form::takeTemplates() {
    for (int i = 0; i < 4; ++i)
        CSV4_Templates[std::size_t(i + 1)] = templates_[std::size_t(i)]->currentText();
}

void CSV_4Fields_Form::CSV4_Preview() {
    // Returns while the preview box does not exist yet.
    if (!preview_) return;
    const QString templ =
        templates_[std::size_t(qBound(0, column_->currentIndex(), 3))]->currentText();
    QString text = filter(parse_fields(templ, Current_POI), 5);
    // The pipe is the line break the help text offers: "<City>|<State>" previews the city, then
    // the state on the next line.
    text.replace(QLatin1Char('|'), QStringLiteral("\r\n"));
    // The box is hidden while its content is replaced and is shown again before html2rtb_b works
    // on it.
    preview_->hide();
    preview_->SetSelStart(0);
    preview_->SetSelLength(2000);
    preview_->SetSelFontSize(8);
    preview_->SetSelBold(false);
    preview_->ClearTextRTF();
    preview_->SetText(html2rtb_a(text));
    preview_->show();
    html2rtb_b(text, *preview_);
}

void CSV_4Fields_Form::saveAll() {
    // The chosen number is read first, and the open templates are stored under it. Names are
    // copied only up to kCsv4Profiles; a slot without a name is left unchanged.
    const QString n = QString::number(selectedProfile());
    takeTemplates();
    Store_CSV4_Profile_Templates(n);
    const QStringList names = profileNames();
    for (int k = 0; k < kCsv4Profiles && k < names.size(); ++k)
        CSV4_Profile_Names[std::size_t(k)] = names.at(k);
    CSV4_Profile_Current = n;
}

QString CSV_4Fields_Form::rename(int number, const QString& text) {
    return Rename_CSV4_Profile(number, text);
}

void CSV_4Fields_Form::profileChosen() {
    const int chosen = selectedProfile();
    // Choosing the current profile again does nothing, so the edits are not reloaded over.
    if (chosen == CSV4_Profile_Current.toInt()) return;
    // The templates go to the profile being left.
    takeTemplates();
    // Stored before CSV4_Profile_Current changes. In the other order, the edits would overwrite
    // the profile being opened.
    Store_CSV4_Profile_Templates(CSV4_Profile_Current);
    CSV4_Profile_Current = QString::number(chosen);
    Load_CSV4_Profile(CSV4_Profile_Current);
    showTemplates();
}

void CSV_4Fields_Form::defaults() {
    // Not blocked, so each combo's change runs the preview. Nothing is stored until takeTemplates
    // runs.
    for (int i = 0; i < 4; ++i)
        templates_[std::size_t(i)]->setEditText(Default_CSV4_Template(i + 1));
}

CSV_4Fields_Form* Show_CSV_4Fields(QWidget* mainWindow) {
    auto* form = new CSV_4Fields_Form(mainWindow);
    Show_Above_Owner(form, mainWindow);
    return form;
}

} // namespace qvn
