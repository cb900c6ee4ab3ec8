#include "mainwindow/ui/csv_4fields_form.h"

#include "document/poi_store.h"
#include "formats/csv/csv_profiles.h"
#include "formats/csv/template_fields.h"
#include "mainwindow/ui/window_place.h"
#include "services/transcoder.h"
#include "services/ui/owned_window.h"
#include "web/html_subset.h"
#include "web/ui/rich_text_box.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvn {

const QString CSV_4Fields_Form::kWindow = QStringLiteral("Win_CSV4Fields");

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel* label(QWidget* parent, const QString& name, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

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
    : QWidget(nullptr, Qt::Window), main_(mainWindow) {
    setObjectName(QStringLiteral("CSV_4Fields_Form"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("4-Column CSV Fields Assignment"));
    if (main_) main_->setEnabled(false);

    auto* outer = new QVBoxLayout(this);

    auto* frame2 =
        new QGroupBox(QStringLiteral("Select CSV Profile for 4-Column CSV File Save"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto* pick = new QGridLayout(frame2);
    profile_ = new QComboBox(frame2);
    profile_->setObjectName(QStringLiteral("CSV_4Profile"));
    pick->addWidget(profile_, 0, 0, 1, 3);
    pick->addWidget(
        label(frame2, QStringLiteral("Label5"), QStringLiteral("Change Selected Profile Name:")), 1,
        0);
    text1_ = new QLineEdit(frame2);
    text1_->setObjectName(QStringLiteral("Text1"));
    pick->addWidget(text1_, 1, 1);
    ok_ = button(frame2, "Command3", QStringLiteral("OK"));
    pick->addWidget(ok_, 1, 2);
    outer->addWidget(frame2);

    auto* frame1 = new QGroupBox(QStringLiteral("4-Column CSV Assignment"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* inFrame1 = new QVBoxLayout(frame1);
    auto* grid = new QGridLayout;
    inFrame1->addLayout(grid);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(label(frame1, QStringLiteral("Label2_%1").arg(i),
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
    auto* explain = label(
        frame1, QStringLiteral("Label3"),
        QStringLiteral("When writing to 4-Column CSV files, the column assignments below will be "
                       "used to define how each column will be formatted. Use the \"Possible "
                       "Field Names\" combo below for a list of possible field names. More than "
                       "one field can be assigned to a column. Use the keyword <br> or | (pipe) "
                       "to insert a line break. If a column is not used, just leave the field "
                       "empty."));
    explain->setTextFormat(Qt::PlainText);
    explain->setWordWrap(true);
    // Room for the wrapped text at the narrowest width the window takes.
    explain->setMinimumHeight(explain->heightForWidth(560));
    inFrame1->addWidget(explain);
    outer->addWidget(frame1);

    auto* frame3 = new QGroupBox(QStringLiteral("Possible Field Names"), this);
    frame3->setObjectName(QStringLiteral("Frame3"));
    auto* names = new QHBoxLayout(frame3);
    fieldNames_ = new QComboBox(frame3);
    fieldNames_->setObjectName(QStringLiteral("Combo1_4"));
    fieldNames_->addItems(placeholderList());
    fieldNames_->setToolTip(
        QStringLiteral("This combo will list the current GPX field names. Just cut&paste them to "
                       "the desired column(s). Type them exactly as shown otherwise it will not "
                       "work."));
    names->addWidget(fieldNames_);
    names->addStretch(1);
    outer->addWidget(frame3);

    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(
        label(this, QStringLiteral("Label4"), QStringLiteral("CSV Column Preview:")));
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

    auto* buttons = new QHBoxLayout;
    auto* defaults = button(this, "Command2", QStringLiteral("Defaults"));
    auto* close = button(this, "Command1", QStringLiteral("Close"));
    buttons->addStretch(1);
    buttons->addWidget(defaults);
    buttons->addWidget(close);
    outer->addLayout(buttons);

    // Load: column 4 previewed, the templates, the profile names, the current profile.
    column_->setCurrentIndex(3);
    ok_->setEnabled(false);
    showTemplates();
    for (const QString& name : CSV4_Profile_Names) profile_->addItem(name);
    profile_->setCurrentIndex(qBound(0, CSV4_Profile_Current.toInt() - 1, kCsv4Profiles - 1));
    CSV4_Preview();

    for (QComboBox* c : templates_)
        connect(c, &QComboBox::editTextChanged, this, [this] { CSV4_Preview(); });
    connect(column_, &QComboBox::activated, this, [this] { CSV4_Preview(); });
    connect(profile_, &QComboBox::activated, this, [this] { CSV_4Profile_Click(); });
    connect(ok_, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(defaults, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(close, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(text1_, &QLineEdit::textChanged, this, [this](const QString& t) {
        ok_->setEnabled(!t.isEmpty());
        ok_->setDefault(!t.isEmpty());
    });
    connect(text1_, &QLineEdit::returnPressed, this, [this] {
        if (ok_->isEnabled()) Command3_Click();
    });

    setMinimumWidth(600);
    adjustSize();
    Place_Form(this, kWindow);
}

CSV_4Fields_Form::~CSV_4Fields_Form() {
    giveBack();
}

void CSV_4Fields_Form::giveBack() {
    if (main_) main_->setEnabled(true);
}

void CSV_4Fields_Form::showTemplates() {
    for (int i = 0; i < 4; ++i) {
        QComboBox* c = templates_[std::size_t(i)];
        const QSignalBlocker quiet(c);
        c->setEditText(CSV4_Templates[std::size_t(i + 1)]);
    }
    CSV4_Preview();
}

void CSV_4Fields_Form::takeTemplates() {
    for (int i = 0; i < 4; ++i)
        CSV4_Templates[std::size_t(i + 1)] = templates_[std::size_t(i)]->currentText();
}

void CSV_4Fields_Form::CSV4_Preview() {
    if (!preview_) return;
    const QString templ =
        templates_[std::size_t(qBound(0, column_->currentIndex(), 3))]->currentText();
    QString text = filter(parse_fields(templ, Current_POI), 5);
    text.replace(QLatin1Char('|'), QStringLiteral("\r\n"));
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
    if (saved_) return;
    saved_ = true;
    const QString n = QString::number(profile_->currentIndex() + 1);
    takeTemplates();
    Store_CSV4_Profile_Templates(n);
    for (int k = 0; k < kCsv4Profiles && k < profile_->count(); ++k)
        CSV4_Profile_Names[std::size_t(k)] = profile_->itemText(k);
    CSV4_Profile_Current = n;
    giveBack();
}

void CSV_4Fields_Form::CSV_4Profile_Click() {
    ok_->setEnabled(false);
    text1_->clear();
    const QString chosen = QString::number(profile_->currentIndex() + 1);
    if (chosen.toInt() == CSV4_Profile_Current.toInt()) return;
    // The templates go to the profile being left.
    takeTemplates();
    Store_CSV4_Profile_Templates(CSV4_Profile_Current);
    CSV4_Profile_Current = chosen;
    Load_CSV4_Profile(CSV4_Profile_Current);
    showTemplates();
}

void CSV_4Fields_Form::Command3_Click() {
    const int n = profile_->currentIndex() + 1;
    const QString name = Rename_CSV4_Profile(n, text1_->text());
    if (!name.isEmpty()) profile_->setItemText(n - 1, name);
    ok_->setEnabled(false);
    text1_->clear();
}

void CSV_4Fields_Form::Command2_Click() {
    for (int i = 0; i < 4; ++i)
        templates_[std::size_t(i)]->setEditText(Default_CSV4_Template(i + 1));
}

void CSV_4Fields_Form::Command1_Click() {
    saveAll();
    Store_Form_Position(this, kWindow);
    close();
}

void CSV_4Fields_Form::closeEvent(QCloseEvent* event) {
    if (!saved_) {
        saveAll();
        Store_Form_Position(this, kWindow);
    }
    event->accept();
}

CSV_4Fields_Form* Show_CSV_4Fields(QWidget* mainWindow) {
    auto* form = new CSV_4Fields_Form(mainWindow);
    Keep_Above_Owner(form, mainWindow);
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

} // namespace qvn
