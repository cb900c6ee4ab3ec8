#include "mainwindow/ui/csv_fields_form.h"

#include "formats/csv/column_mapping.h"
#include "formats/csv/csv_profiles.h"
#include "mainwindow/ui/window_place.h"
#include "services/ui/owned_window.h"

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

const QString CSV_Fields_Form::kWindow = QStringLiteral("Win_CSVFields");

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

// Shows name in box: one of the field names, or an item of its own for a
// name that is none of them.
void showName(QComboBox* box, const QString& name) {
    while (box->count() > Column_Field_Names().size()) box->removeItem(box->count() - 1);
    int i = box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0) {
        box->addItem(name);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

} // namespace

CSV_Fields_Form::CSV_Fields_Form(QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window), main_(mainWindow) {
    setObjectName(QStringLiteral("CSV_Fields_Form"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("M-Column CSV Fields Assignment"));
    if (main_) main_->setEnabled(false);

    auto* outer = new QVBoxLayout(this);

    auto* frame2 = new QGroupBox(QStringLiteral("CSV Column Assignment"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto* grid = new QGridLayout(frame2);
    const int perColumn = kRows / 2;
    for (int i = 0; i < kRows; ++i) {
        labels_[std::size_t(i)] = label(frame2, QStringLiteral("Label2_%1").arg(i), QString());
        auto* c = new QComboBox(frame2);
        c->setObjectName(QStringLiteral("Combo1_%1").arg(i));
        c->addItems(Column_Field_Names());
        combos_[std::size_t(i)] = c;
        const int row = i % perColumn;
        const int col = (i / perColumn) * 2;
        grid->addWidget(labels_[std::size_t(i)], row, col);
        grid->addWidget(c, row, col + 1);
    }
    outer->addWidget(frame2);

    auto* paging = new QHBoxLayout;
    paging->addWidget(label(this, QStringLiteral("Label4"), QStringLiteral("Field Page:")));
    prev_ = button(this, "Command5", QStringLiteral("<<"));
    next_ = button(this, "Command4", QStringLiteral(">>"));
    paging->addWidget(prev_);
    paging->addWidget(next_);
    paging->addStretch(1);
    outer->addLayout(paging);

    auto* explain = label(
        this, QStringLiteral("Label1"),
        QStringLiteral("When reading a CSV file, specify the Quorvin field name to which the "
                       "value will be copied. If more than one column are assigned to the same "
                       "field, then the values will be merged in the order of appearence and "
                       "separated by a \" \" (space) character. When writing to a CSV file, the "
                       "assignment below will specify how to format each column."));
    explain->setWordWrap(true);
    outer->addWidget(explain);

    auto* frame1 =
        new QGroupBox(QStringLiteral("Select CSV Profile for M-Column CSV File Open/Save"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* pick = new QGridLayout(frame1);
    profile_ = new QComboBox(frame1);
    profile_->setObjectName(QStringLiteral("CSV_Profile"));
    pick->addWidget(profile_, 0, 0, 1, 3);
    pick->addWidget(
        label(frame1, QStringLiteral("Label3"), QStringLiteral("Change Selected Profile Name:")), 1,
        0);
    text1_ = new QLineEdit(frame1);
    text1_->setObjectName(QStringLiteral("Text1"));
    pick->addWidget(text1_, 1, 1);
    ok_ = button(frame1, "Command3", QStringLiteral("OK"));
    pick->addWidget(ok_, 1, 2);
    outer->addWidget(frame1);

    auto* buttons = new QHBoxLayout;
    auto* defaults = button(this, "Command2", QStringLiteral("Defaults"));
    auto* close = button(this, "Command1", QStringLiteral("Close"));
    buttons->addStretch(1);
    buttons->addWidget(defaults);
    buttons->addWidget(close);
    outer->addLayout(buttons);

    connect(next_, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(prev_, &QPushButton::clicked, this, [this] { Command5_Click(); });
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

    // Load: page 1, the profile names, the current profile selected.
    ok_->setEnabled(false);
    showPage(0);
    for (const QString& name : CSV_Profile_Names) profile_->addItem(name);
    profile_->setCurrentIndex(qBound(0, CSV_Profile_Current.toInt() - 1, kCsvProfiles - 1));
    connect(profile_, &QComboBox::activated, this, [this] { CSV_Profile_Click(); });

    adjustSize();
    Place_Form(this, kWindow);
}

CSV_Fields_Form::~CSV_Fields_Form() {
    giveBack();
}

void CSV_Fields_Form::giveBack() {
    if (main_) main_->setEnabled(true);
}

void CSV_Fields_Form::showPage(int offset) {
    offset_ = offset;
    for (int i = 0; i < kRows; ++i) {
        showName(combos_[std::size_t(i)], Column_Table[std::size_t(offset + i + 1)]);
        labels_[std::size_t(i)]->setText(QStringLiteral("Col ") + QString::number(offset + i + 1));
    }
    prev_->setEnabled(offset > 0);
    next_->setEnabled(offset < 2 * kRows);
}

void CSV_Fields_Form::savePage() {
    for (int i = 0; i < kRows; ++i)
        Column_Table[std::size_t(offset_ + i + 1)] = combos_[std::size_t(i)]->currentText();
}

void CSV_Fields_Form::saveAll() {
    if (saved_) return;
    saved_ = true;
    savePage();
    const QString n = QString::number(profile_->currentIndex() + 1);
    Store_CSV_Profile_Columns(n);
    for (int k = 0; k < kCsvProfiles && k < profile_->count(); ++k)
        CSV_Profile_Names[std::size_t(k)] = profile_->itemText(k);
    CSV_Profile_Current = n;
    giveBack();
}

void CSV_Fields_Form::Command4_Click() {
    savePage();
    showPage(std::min(offset_ + kRows, 2 * kRows));
}

void CSV_Fields_Form::Command5_Click() {
    savePage();
    showPage(std::max(offset_ - kRows, 0));
}

void CSV_Fields_Form::CSV_Profile_Click() {
    ok_->setEnabled(false);
    text1_->clear();
    const QString chosen = QString::number(profile_->currentIndex() + 1);
    if (chosen.toInt() == CSV_Profile_Current.toInt()) return;
    // The profile being left keeps every column, also those of the pages not shown.
    savePage();
    Store_CSV_Profile_Columns(CSV_Profile_Current);
    CSV_Profile_Current = chosen;
    Load_CSV_Profile(CSV_Profile_Current);
    showPage(0);
}

void CSV_Fields_Form::Command3_Click() {
    const int n = profile_->currentIndex() + 1;
    const QString name = Rename_CSV_Profile(n, text1_->text());
    if (!name.isEmpty()) profile_->setItemText(n - 1, name);
    ok_->setEnabled(false);
    text1_->clear();
}

void CSV_Fields_Form::Command2_Click() {
    for (int n = 1; n <= kCsvColumns; ++n) Column_Table[std::size_t(n)] = Default_Column(n);
    showPage(0);
}

void CSV_Fields_Form::Command1_Click() {
    saveAll();
    Store_Form_Position(this, kWindow);
    close();
}

void CSV_Fields_Form::closeEvent(QCloseEvent* event) {
    if (!saved_) {
        saveAll();
        Store_Form_Position(this, kWindow);
    }
    event->accept();
}

CSV_Fields_Form* Show_CSV_Fields(QWidget* mainWindow) {
    auto* form = new CSV_Fields_Form(mainWindow);
    Keep_Above_Owner(form, mainWindow);
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

} // namespace qvn
