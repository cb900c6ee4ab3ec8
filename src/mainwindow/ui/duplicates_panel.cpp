#include "mainwindow/ui/duplicates_panel.h"

#include "document/poi_store.h"
#include "mainwindow/ui/poi_list_form.h"
#include "services/transcoder.h"
#include "services/user_io.h"
#include "web/ui/poi_page.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace qvn {

namespace {

const QString kChanged = QStringLiteral(
    "The POI list has changed since the duplicates were listed (sorted, edited, POIs added or "
    "removed), so the rows may name other POIs now. ");
const QString kRefresh =
    QStringLiteral("Click \"Refresh List\" (or press Ctrl+D) to list the duplicates again.");

const char* const kHeaders[] = {"POI #", "POI Name", "Longitude", "Latitude", "Address", "Dist"};

// Lays out w and the widgets around it up to its window now, rather than
// when the event loop next runs.
void layOutAt(QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (w->layout()) w->layout()->activate();
        if (w->isWindow()) break;
    }
}

} // namespace

const QString Duplicates_Changed_Message =
    kChanged + QStringLiteral("Nothing was deleted. ") + kRefresh;
const QString Duplicates_Rows_Changed_Message = kChanged + kRefresh;

// ---------------------------------------------------------------------------
// Model

void Duplicates_Model::setSearch(Duplicate_Search search) {
    beginResetModel();
    search_ = std::move(search);
    checked_.assign(search_.rows.size(), 0);
    for (std::size_t r = 0; r < search_.rows.size(); ++r)
        checked_[r] = search_.rows[r].groupStart ? 0 : 1;
    endResetModel();
}

void Duplicates_Model::setAllChecked(bool on) {
    std::fill(checked_.begin(), checked_.end(), on ? 1 : 0);
    if (!checked_.empty())
        emit dataChanged(index(0, 0), index(int(checked_.size()) - 1, 0), {Qt::CheckStateRole});
}

long Duplicates_Model::poiAt(int row) const {
    if (row < 0 || std::size_t(row) >= search_.rows.size()) return 0;
    return search_.rows[std::size_t(row)].poi;
}

int Duplicates_Model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(search_.rows.size());
}

int Duplicates_Model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 6;
}

QVariant Duplicates_Model::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || std::size_t(index.row()) >= search_.rows.size()) return {};
    const Duplicate_Row& row = search_.rows[std::size_t(index.row())];
    if (role == Qt::CheckStateRole && index.column() == 0)
        return checked_[std::size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole) return {};
    // The texts are the POI's now; the numbers are those of the search.
    switch (index.column()) {
    case 0:
        return Duplicate_Number_Text(row.poi, search_.digits);
    case 1:
        return filter(POI_Array.field(row.poi, PoiField::Name), 5);
    case 2:
        return POI_Array.field(row.poi, PoiField::Longitude);
    case 3:
        return POI_Array.field(row.poi, PoiField::Latitude);
    case 4:
        return filter(POI_Array.field(row.poi, PoiField::Address), 5);
    case 5:
        return Duplicate_Distance_Text(row, search_.units);
    default:
        return {};
    }
}

bool Duplicates_Model::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != 0 || !index.isValid() ||
        std::size_t(index.row()) >= checked_.size())
        return false;
    checked_[std::size_t(index.row())] = value.toInt() == Qt::Checked ? 1 : 0;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags Duplicates_Model::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant Duplicates_Model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 5)
        return {};
    return QString::fromLatin1(kHeaders[section]);
}

// ---------------------------------------------------------------------------
// Panel

Duplicates_Panel::Duplicates_Panel(POI_List_Form& form, QWidget* parent)
    : QFrame(parent), form_(form) {
    setObjectName(QStringLiteral("Duplicates_Panel"));
    setFrameShape(QFrame::StyledPanel);
    Label = new QLabel(QStringLiteral("Duplicates"), this);
    Label->setObjectName(QStringLiteral("Label_Duplicates"));
    QFont bold = Label->font();
    bold.setBold(true);
    Label->setFont(bold);

    model = new Duplicates_Model(this);
    lstVw1 = new QTreeView(this);
    lstVw1->setObjectName(QStringLiteral("lstVw1"));
    lstVw1->setModel(model);
    lstVw1->setRootIsDecorated(false);
    lstVw1->setUniformRowHeights(true); // half a million rows scroll at once
    lstVw1->setSortingEnabled(false);   // never re-sorted by a column
    lstVw1->setSelectionMode(QAbstractItemView::SingleSelection);
    lstVw1->setAlternatingRowColors(true);
    lstVw1->setToolTip(QStringLiteral(
        "List of duplicate POIs. Checked items will be deleted, others will be preserved."));
    lstVw1->setMinimumHeight(100);
    // The number, position and distance columns are as wide as their longest
    // texts (a POI number up to 500000 beside its check box); the name and the
    // address share the rest, so every column fits the panel.
    QHeaderView* header = lstVw1->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(30);
    const QFontMetrics fm = lstVw1->fontMetrics();
    const int pad =
        2 * (lstVw1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lstVw1) + 1) + 8;
    const int check =
        lstVw1->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, lstVw1) +
        lstVw1->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, lstVw1);
    const auto fit = [&](int column, const QString& longest) {
        const int text = std::max(
            fm.horizontalAdvance(longest),
            header->fontMetrics().horizontalAdvance(QString::fromLatin1(kHeaders[column])) + 8);
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        lstVw1->setColumnWidth(column, text + pad + (column == 0 ? check : 0));
    };
    fit(0, QStringLiteral("000000"));
    fit(2, QStringLiteral("-000.000000"));
    fit(3, QStringLiteral("-00.000000"));
    fit(5, QStringLiteral("0000.00 km"));
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(4, QHeaderView::Stretch);

    auto makeButton = [this](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        if (!tip.isEmpty()) b->setToolTip(tip);
        return b;
    };
    Command17 = makeButton("Command17", QStringLiteral("Delete Checked Duplicates"),
                           QStringLiteral("This will delete all checked POIs. If you edited some "
                                          "of the POI, you should uncheck them or do Ctrl-D again "
                                          "to update the list."));
    Command18 = makeButton("Command18", QStringLiteral("Uncheck All"), QString());
    Command19 = makeButton("Command19", QStringLiteral("Check All"), QString());
    Command20 = makeButton("Command20", QStringLiteral("Refresh List"),
                           QStringLiteral("Scan the entire POI list to find all duplicates (same "
                                          "as Ctrl-D). This will reset all checkmarks to their "
                                          "default value."));
    Command16 = makeButton("Command16", QStringLiteral("Close Window"),
                           QStringLiteral("Close the Duplicates window without deleting any POI."));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    box->addWidget(Label);
    box->addWidget(lstVw1, 1);
    // Two buttons a row: in one row they would be wider than the detail page
    // beside the cards, and showing the panel would widen the window.
    auto* rows = new QGridLayout;
    int at = 0;
    for (QPushButton* b : {Command17, Command18, Command19, Command20, Command16}) {
        rows->addWidget(b, at / 2, at % 2);
        ++at;
    }
    box->addLayout(rows);

    connect(Command17, &QPushButton::clicked, this, [this] {
        if (!POI_List_Form::Busy()) Command17_Click();
    });
    connect(Command18, &QPushButton::clicked, this, [this] { model->setAllChecked(false); });
    connect(Command19, &QPushButton::clicked, this, [this] { model->setAllChecked(true); });
    connect(Command20, &QPushButton::clicked, this, [this] {
        if (!POI_List_Form::Busy()) Find_Dup();
    });
    connect(Command16, &QPushButton::clicked, this, [this] { Command16_Click(); });
    connect(lstVw1, &QTreeView::clicked, this, [this] { select_lstVw1_POI(); });
    connect(lstVw1, &QTreeView::doubleClicked, this, [this] { lstVw1_DblClick(); });
    hide();
}

void Duplicates_Panel::setVisible(bool visible) {
    // The panel takes the room of the small map and the picture beside the
    // cards, so the window keeps its size: the room is given before the panel
    // shows and taken back after it has gone. A widget shown lays out the
    // window at once, so the room given or taken back must be laid out first.
    // The panel's host in the window comes and goes with it.
    POI_Page* page = form_.detailPage();
    QWidget* host = parentWidget() == form_.duplicatesHost() ? parentWidget() : nullptr;
    if (visible && page) {
        page->Set_Preview_Shown(false);
        layOutAt(page);
    }
    QFrame::setVisible(visible);
    if (host) host->setVisible(visible);
    if (!visible) {
        layOutAt(host ? host->parentWidget() : parentWidget());
        if (page) page->Set_Preview_Shown(true);
    }
}

void Duplicates_Panel::Find_Dup() {
    show();
    userIo().pumpEvents();
    model->setSearch(Duplicate_Search{});
    model->setSearch(qvn::Find_Dup(form_.unitsIndex()));
}

void Duplicates_Panel::Command16_Click() {
    userIo().setCancelRequested(true);
    hide();
}

void Duplicates_Panel::Command17_Click() {
    const long removed = Delete_Checked_Duplicates(model->search(), model->checked());
    if (removed < 0) {
        userIo().message(Duplicates_Changed_Message, QString(), MsgIcon::Exclamation);
        return;
    }
    form_.POI_List_Update();
    if (Current_POI != 0) form_.Select_Card(int((Current_POI - 1) % 4));
    Find_Dup();
}

bool Duplicates_Panel::Rows_Still_Hold() {
    if (POI_Array.version() == model->search().listVersion) return true;
    userIo().message(Duplicates_Rows_Changed_Message, QString(), MsgIcon::Exclamation);
    return false;
}

void Duplicates_Panel::select_lstVw1_POI() {
    const long poi = model->poiAt(lstVw1->currentIndex().row());
    if (poi < 1 || !Rows_Still_Hold()) return;
    Current_POI = poi;
    Page_Top = poi - ((poi - 1) % 4);
    form_.POI_List_Update();
    Current_POI = poi;
    form_.Select_Card(int((poi - 1) % 4));
}

void Duplicates_Panel::lstVw1_DblClick() {
    long poi = model->poiAt(lstVw1->currentIndex().row());
    if (poi < 1) return; // no row selected: nothing to edit
    if (!Rows_Still_Hold()) return;
    Current_POI = poi;
    if (mainWindowLinks().Update_POI_Info && !POI_List_Form::Busy())
        mainWindowLinks().Update_POI_Info(Current_POI);
}

bool Duplicates_Panel::Wheel(long rotation) {
    if (!isVisible() || model->rowCount() == 0) return false;
    int row = lstVw1->currentIndex().isValid() ? lstVw1->currentIndex().row() : -1;
    row += rotation > 0 ? -1 : 1;
    row = std::clamp(row, 0, model->rowCount() - 1);
    lstVw1->setCurrentIndex(model->index(row, 0));
    lstVw1->scrollTo(model->index(row, 0));
    select_lstVw1_POI();
    return true;
}

} // namespace qvn
