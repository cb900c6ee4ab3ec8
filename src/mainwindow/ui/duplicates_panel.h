#pragma once

// The duplicates panel of the main window: the list of duplicate groups with
// a check box on every row, and its five buttons. The rows come from the
// display-free search (mainwindow/duplicates.h) and are shown through a model,
// so half a million rows cost no widgets.

#include "mainwindow/duplicates.h"

#include <QAbstractTableModel>
#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;
class QTreeView;

namespace qvn {

class POI_List_Form;

class Duplicates_Model : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setSearch(Duplicate_Search search);
    const Duplicate_Search& search() const { return search_; }
    const std::vector<char>& checked() const { return checked_; }
    void setAllChecked(bool on);
    // The POI number of a row, 0 outside the list.
    long poiAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    Duplicate_Search search_;
    std::vector<char> checked_;
};

class Duplicates_Panel : public QFrame {
    Q_OBJECT
public:
    explicit Duplicates_Panel(POI_List_Form& form, QWidget* parent = nullptr);

    QLabel* Label = nullptr;
    QTreeView* lstVw1 = nullptr;
    Duplicates_Model* model = nullptr;
    QPushButton* Command17 = nullptr; // Delete Checked Duplicates
    QPushButton* Command18 = nullptr; // Uncheck All
    QPushButton* Command19 = nullptr; // Check All
    QPushButton* Command20 = nullptr; // Refresh List
    QPushButton* Command16 = nullptr; // Close Window

    // The search with the current threshold, shown in the list.
    void Find_Dup();
    void Command16_Click();
    void Command17_Click();
    // Shows the POI of the selected row on the cards.
    void select_lstVw1_POI();
    void lstVw1_DblClick();
    // The wheel outside the cards: one row down (rotation 0 or below) or up.
    bool Wheel(long rotation);

    void setVisible(bool visible) override;

private:
    // True while the list is the one the rows were made from; else says why
    // a row cannot be shown or edited.
    bool Rows_Still_Hold();

    POI_List_Form& form_;
};

// The list changed since the search: the delete refuses, and so do the rows.
extern const QString Duplicates_Changed_Message;
extern const QString Duplicates_Rows_Changed_Message;

} // namespace qvn
