#include "mainwindow/ui/csv_fields_form.h"

#include "formats/csv/column_mapping.h"
#include "formats/csv/csv_profiles.h"
#include "services/ui/owned_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvn {

namespace {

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
    : Profile_Window(mainWindow, QStringLiteral("CSV_Fields_Form"),
                     QStringLiteral("M-Column CSV Fields Assignment"),
                     QStringLiteral("Win_CSVFields")) {
    auto* outer = new QVBoxLayout(this);

    auto* frame2 = new QGroupBox(QStringLiteral("CSV Column Assignment"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto* grid = new QGridLayout(frame2);
    const int perColumn = kRows / 2;
    for (int i = 0; i < kRows; ++i) {
        labels_[std::size_t(i)] =
            Named_Label(frame2, QStringLiteral("Label2_%1").arg(i), QString());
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
    paging->addWidget(Named_Label(this, QStringLiteral("Label4"), QStringLiteral("Field Page:")));
    prev_ = Named_Button(this, QStringLiteral("Command5"), QStringLiteral("<<"));
    next_ = Named_Button(this, QStringLiteral("Command4"), QStringLiteral(">>"));
    paging->addWidget(prev_);
    paging->addWidget(next_);
    paging->addStretch(1);
    outer->addLayout(paging);
    connect(next_, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(prev_, &QPushButton::clicked, this, [this] { Command5_Click(); });

    auto* explain = Named_Label(
        this, QStringLiteral("Label1"),
        QStringLiteral("When reading a CSV file, specify the Quorvin field name to which the "
                       "value will be copied. If more than one column are assigned to the same "
                       "field, then the values will be merged in the order of appearence and "
                       "separated by a \" \" (space) character. When writing to a CSV file, the "
                       "assignment below will specify how to format each column."));
    explain->setWordWrap(true);
    outer->addWidget(explain);

    QGroupBox* frame1 =
        profileFrame(QStringLiteral("Select CSV Profile for M-Column CSV File Open/Save"),
                     QStringLiteral("CSV_Profile"), QStringLiteral("Label3"));
    frame1->setObjectName(QStringLiteral("Frame1"));
    outer->addWidget(frame1);
    addButtons(outer);

    // Page 1, then the profile names with the current profile selected.
    showPage(0);
    fillProfiles(QStringList(CSV_Profile_Names.begin(), CSV_Profile_Names.end()),
                 CSV_Profile_Current.toInt());
    place();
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
    savePage();
    const QString n = QString::number(selectedProfile());
    Store_CSV_Profile_Columns(n);
    const QStringList names = profileNames();
    for (int k = 0; k < kCsvProfiles && k < names.size(); ++k)
        CSV_Profile_Names[std::size_t(k)] = names.at(k);
    CSV_Profile_Current = n;
}

QString CSV_Fields_Form::rename(int number, const QString& text) {
    return Rename_CSV_Profile(number, text);
}

void CSV_Fields_Form::Command4_Click() {
    savePage();
    showPage(std::min(offset_ + kRows, 2 * kRows));
}

void CSV_Fields_Form::Command5_Click() {
    savePage();
    showPage(std::max(offset_ - kRows, 0));
}

void CSV_Fields_Form::profileChosen() {
    const int chosen = selectedProfile();
    if (chosen == CSV_Profile_Current.toInt()) return;
    // The profile being left keeps every column, also those of the pages not shown.
    savePage();
    Store_CSV_Profile_Columns(CSV_Profile_Current);
    CSV_Profile_Current = QString::number(chosen);
    Load_CSV_Profile(CSV_Profile_Current);
    showPage(0);
}

void CSV_Fields_Form::defaults() {
    for (int n = 1; n <= kCsvColumns; ++n) Column_Table[std::size_t(n)] = Default_Column(n);
    showPage(0);
}

CSV_Fields_Form* Show_CSV_Fields(QWidget* mainWindow) {
    auto* form = new CSV_Fields_Form(mainWindow);
    Show_Above_Owner(form, mainWindow);
    return form;
}

} // namespace qvn
