#pragma once

// The edit window's category check list without widgets: the entries in the
// order of the program's category list, their ticks, a hashed lookup by name
// (a file can bring thousands of categories), and adding and deleting
// categories, which reaches the program's list and the settings store at once.
// Entries are kept in their stored form, as Category_List and the POI's
// Category hold them; the window shows each as Category_Shown gives it.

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
    // The index of the entry named exactly name (stored form), -1 when there is none.
    int find(const QString& name) const { return index_.value(name, -1); }
    // Entry i as the window shows it.
    QString shown(int i) const;

    // The ticked entries in list order.
    QStringList tickedNames() const;
    // What the "Selected:" box shows: the ticked entries, as shown, joined by ", ".
    QString selectedText() const;

    enum class Add_Result { Empty, Added, Existing, Refused };
    // Adds a category typed as the user reads it: appended to this list and to
    // Category_List in its stored form, and to the settings store ("On" under
    // the Categories key) by its shown form; an existing name is only found.
    // A name holding "," is refused: it would come back as two categories.
    // index is the entry to select.
    Add_Result add(const QString& typed, int& index);

    // Deletes entry i here, from Category_List and from the settings store
    // (emptied in INI mode), whichever form an older version stored it by.
    // False when i is no entry.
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
