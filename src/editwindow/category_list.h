#pragma once

// The edit window's category check list without widgets: the entries in the
// order of the program's category list, their ticks, a hashed lookup by name
// (a file can bring thousands of categories), and adding and deleting
// categories, which reaches the program's list and the settings store at once.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace qvn {

class Category_Checklist {
public:
    // The entries and ticks as the window shows them.
    void load(const QStringList& entries, const QStringList& ticked);

    const QStringList& entries() const { return entries_; }
    int count() const { return int(entries_.size()); }
    bool ticked(int i) const { return i >= 0 && i < ticks_.size() && ticks_.at(i); }
    void setTicked(int i, bool on);
    // The index of the entry named exactly name, -1 when there is none.
    int find(const QString& name) const { return index_.value(name, -1); }

    // The ticked entries in list order.
    QStringList tickedNames() const;
    // What the "Selected:" box shows: the ticked entries joined by ", ".
    QString selectedText() const;

    enum class Add_Result { Empty, Added, Existing, Refused };
    // Adds a category: appended to this list, to Category_List and to the
    // settings store ("On" under the Categories key); an existing name is only
    // found. A name holding "," is refused: it would come back as two
    // categories. index is the entry to select.
    Add_Result add(const QString& name, int& index);

    // Deletes entry i here, from Category_List and from the settings store
    // (emptied in INI mode). False when i is no entry.
    bool remove(int i);

    inline static const QString Comma_Message = QStringLiteral(
        "A category name cannot contain a comma (\",\"): categories are kept joined by commas.");

private:
    void reindex();

    QStringList entries_;
    QList<bool> ticks_;
    QHash<QString, int> index_;
};

} // namespace qvn
