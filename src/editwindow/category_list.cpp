// The edit window's category check list.

#include "editwindow/category_list.h"

#include "services/settings.h"

namespace qvn {

void Category_Checklist::load(const QStringList& entries, const QStringList& ticked) {
    entries_ = entries;
    // Every tick starts cleared; only names in ticked that match an entry exactly get ticked,
    // since find gives -1 for the rest and setTicked ignores -1.
    ticks_ = QList<bool>(entries_.size(), false);
    reindex();
    for (const QString& t : ticked) setTicked(find(t), true);
}

void Category_Checklist::reindex() {
    // index_ is rebuilt whole from entries_: entries a, b, a give a → 0 and b → 1, since the later
    // insert of index 0 replaces index 2.
    index_.clear();
    index_.reserve(entries_.size());
    // The first of equal names is the one found.
    for (int i = int(entries_.size()) - 1; i >= 0; --i) index_.insert(entries_.at(i), i);
}

void Category_Checklist::setTicked(int i, bool on) {
    if (i >= 0 && i < ticks_.size()) ticks_[i] = on;
}

QStringList Category_Checklist::tickedNames() const {
    QStringList out;
    for (int i = 0; i < entries_.size(); ++i)
        if (ticks_.at(i)) out.append(entries_.at(i));
    return out;
}

QString Category_Checklist::shown(int i) const {
    return i >= 0 && i < entries_.size() ? Category_Shown(entries_.at(i)) : QString();
}

QString Category_Checklist::selectedText() const {
    QStringList out;
    for (int i = 0; i < entries_.size(); ++i)
        if (ticks_.at(i)) out.append(shown(i));
    return out.join(QStringLiteral(", "));
}

Category_Checklist::Add_Result Category_Checklist::add(const QString& typed, int& index) {
    index = -1;
    if (typed.isEmpty()) return Add_Result::Empty;
    if (typed.contains(QLatin1Char(','))) return Add_Result::Refused;
    // Names are compared in stored form, so a typed name that Category_Key maps onto an existing
    // entry is only found, not added a second time.
    const QString name = Category_Key(typed);
    index = find(name);
    if (index >= 0) return Add_Result::Existing;
    entries_.append(name);
    ticks_.append(false);
    index = int(entries_.size()) - 1;
    index_.insert(name, index);
    // Category_List gains the name only when it lacks it, so a name it already holds is not added
    // again.
    if (!Category_List.contains(name)) Add_Categories({name});
    return Add_Result::Added;
}

bool Category_Checklist::remove(int i) {
    if (i < 0 || i >= entries_.size()) return false;
    const QString name = entries_.at(i);
    Delete_Stored_Category(name);
    // By name: entries the record brought along are in no program list.
    const qsizetype known = Category_List.indexOf(name);
    if (known >= 0) Category_List.removeAt(known);
    entries_.removeAt(i);
    ticks_.removeAt(i);
    // Entries after i move down one place, so the whole index is rebuilt rather than one key being
    // removed.
    reindex();
    return true;
}

} // namespace qvn
