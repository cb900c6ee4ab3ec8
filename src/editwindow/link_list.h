#pragma once

// The edit window's link list without widgets: the entries of the link
// drop-down, which one is chosen and the text in its box, with the edits the
// window's buttons make and the choice of what "Open..." may hand to the
// desktop.

#include <QString>
#include <QStringList>

namespace qvn {

struct Link_List {
    QStringList entries;
    int selected = -1; // the chosen entry, -1 while the box holds typed text
    QString text;      // the text in the box

    void select(int i) {
        selected = i >= 0 && i < entries.size() ? i : -1;
        if (selected >= 0) text = entries.at(selected);
    }
};

// Commits the typed text: a trailing "/" or "\" is cut, an equal entry is
// chosen, other text is appended and chosen; an empty box chooses the first
// entry. Nothing changes while an entry is chosen.
void Link_Commit(Link_List& l);

// Adds a path picked in the file browser (trailing separator cut), or chooses
// the entry equal to it. An empty path changes nothing.
void Link_Add_Picked(Link_List& l, QString path);

// The chosen entry one place up or down, or removed (the next one chosen,
// the new last one when it was the last). False when nothing moved.
bool Link_Up(Link_List& l);
bool Link_Down(Link_List& l);
bool Link_Delete(Link_List& l);

struct Link_Buttons {
    bool up = false;
    bool down = false;
    bool remove = false;
};
Link_Buttons Link_Button_States(const Link_List& l);

// What "Open..." does with a link text, in display form. Web and mail links
// (http, https, ftp, mailto) go to the desktop as links; an existing file or
// folder (a relative one taken from the folder of sourceFile) is opened when
// it is not a program; an address with "@" becomes a mailto link and a bare
// host name an http one. Anything else is refused, so a link read from a file
// can never start a program.
struct Link_Open {
    enum Kind { Refused, Url, File } kind = Refused;
    QString target;
};
Link_Open Link_Open_Target(const QString& text, const QString& sourceFile);

inline const QString Link_Refused_Message = QStringLiteral(
    "This link cannot be opened. Only web addresses (http, https, ftp), e-mail addresses and "
    "existing files or folders that are not programs can be opened:\r\n");
inline const QString Internet_Disabled_Message =
    QStringLiteral("Internet is disabled. See the Preferences to enable it.");

} // namespace qvn
