/*
 * Tests the link list editing helpers: committing typed text, adding picked paths, moving and
 * deleting entries, button states, and choosing what an open request hands to the desktop. typed()
 * builds a list that holds text with nothing selected, which is the state Link_Commit treats as
 * typed input. Link_Open_Target sorts a link into a web address, a plain file resolved beside the
 * source file, or a refusal with an empty target.
 */
#include <gtest/gtest.h>

#include "editwindow/link_list.h"
#include "support/test_env.h"

#include <QFile>

using namespace qvn;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

Link_List typed(const QStringList& entries, const QString& text) {
    Link_List l;
    l.entries = entries;
    l.text = text; // typed: nothing chosen
    return l;
}

} // namespace

TEST(LinkList, CommittingTypedText) {
    struct Case {
        const char* what;
        QStringList entries;
        QString text;
        QStringList after;
        int selected;
    };
    // Commit cuts one trailing separator and then selects an equal entry rather than adding a
    // duplicate. Otherwise it appends the text and selects it. An empty box selects the first
    // entry, or -1 when the list is empty. The text then shows the selected entry.
    const Case cases[] = {
        {"trailing separator cut", {}, "C:\\Pics\\", {"C:\\Pics"}, 0},
        {"trailing slash cut", {"a"}, "/home/me/pics/", {"a", "/home/me/pics"}, 1},
        {"equal entry chosen, not added", {"a", "b"}, "b", {"a", "b"}, 1},
        {"equal after the cut", {"a", "/p"}, "/p/", {"a", "/p"}, 1},
        {"empty box chooses the first", {"a", "b"}, "", {"a", "b"}, 0},
        {"empty box, empty list", {}, "", {}, -1},
        {"new text appended", {"a"}, "http://x.org", {"a", "http://x.org"}, 1},
    };
    for (const Case& c : cases) {
        Link_List l = typed(c.entries, c.text);
        Link_Commit(l);
        EXPECT_EQ(l.entries, c.after) << c.what;
        EXPECT_EQ(l.selected, c.selected) << c.what;
        if (c.selected >= 0) {
            EXPECT_EQ(l.text, c.after.at(c.selected)) << c.what;
        }
    }
    // A chosen entry is left alone: committing again adds nothing.
    Link_List l = typed({"a"}, "b");
    Link_Commit(l);
    Link_Commit(l);
    EXPECT_EQ(l.entries, QStringList({"a", "b"}));
}

TEST(LinkList, PickedPathsAreAddedOnce) {
    Link_List l;
    // The trailing slash is cut before comparing, so both paths make one entry; an empty pick is
    // ignored and the entry is selected.
    Link_Add_Picked(l, "/music/");
    Link_Add_Picked(l, "/music");
    Link_Add_Picked(l, "");
    EXPECT_EQ(l.entries, QStringList({"/music"}));
    EXPECT_EQ(l.selected, 0);
}

TEST(LinkList, UpDownAndDeleteMoveTheChoiceAlong) {
    Link_List l;
    l.entries = {"a", "b", "c"};
    l.select(0);
    EXPECT_FALSE(Link_Up(l)); // already first
    // Down swaps the selected entry with the next one and the selection follows it, so "a" moves
    // from 0 to 1.
    EXPECT_TRUE(Link_Down(l));
    EXPECT_EQ(l.entries, QStringList({"b", "a", "c"}));
    EXPECT_EQ(l.selected, 1);
    EXPECT_TRUE(Link_Down(l));
    EXPECT_FALSE(Link_Down(l)); // now last
    EXPECT_EQ(l.entries, QStringList({"b", "c", "a"}));
    EXPECT_TRUE(Link_Up(l));
    EXPECT_EQ(l.selected, 1);

    // Deleting the last of three chooses the new last one.
    l.select(2);
    EXPECT_TRUE(Link_Delete(l));
    EXPECT_EQ(l.entries, QStringList({"b", "a"}));
    EXPECT_EQ(l.selected, 1);
    EXPECT_EQ(l.text, "a");
    // Deleting the first entry selects the new first; deleting the last remaining one leaves -1
    // and empty text, and a further delete returns false.
    l.select(0);
    EXPECT_TRUE(Link_Delete(l));
    EXPECT_EQ(l.selected, 0);
    EXPECT_TRUE(Link_Delete(l));
    EXPECT_TRUE(l.entries.isEmpty());
    EXPECT_EQ(l.selected, -1);
    EXPECT_EQ(l.text, "");
    EXPECT_FALSE(Link_Delete(l));
}

TEST(LinkList, ButtonStates) {
    struct Case {
        int n, s;
        bool up, down, remove;
    };
    // Up needs a selection above 0, down a selection before the last, and remove any selection; -1
    // disables all three.
    const Case cases[] = {
        {0, -1, false, false, false}, {1, 0, false, false, true}, {3, 0, false, true, true},
        {3, 1, true, true, true},     {3, 2, true, false, true},  {3, -1, false, false, false},
    };
    for (const Case& c : cases) {
        Link_List l;
        for (int i = 0; i < c.n; ++i) l.entries.append(QString::number(i));
        l.selected = c.s;
        const Link_Buttons b = Link_Button_States(l);
        EXPECT_EQ(b.up, c.up) << c.n << "/" << c.s;
        EXPECT_EQ(b.down, c.down) << c.n << "/" << c.s;
        EXPECT_EQ(b.remove, c.remove) << c.n << "/" << c.s;
    }
}

// Open hands the desktop only links and plain files: a link read from a file
// must not start a program.
TEST(LinkList, OpenTargets) {
    // Fixture: a plain photo, an executable script, a .desktop file and an empty source file in
    // one temporary folder.
    const QString dir = test::newTempDir();
    test::writeAll(dir + "/photo.jpg", "x");
    test::writeAll(dir + "/run.sh", "#!/bin/sh\n");
    QFile::setPermissions(dir + "/run.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::writeAll(dir + "/app.desktop", "[Desktop Entry]\n");
    const QString source = dir + "/in.gpx";
    test::writeAll(source, "");

    struct Case {
        QString text;
        Link_Open::Kind kind;
        QString target;
    };
    const Case cases[] = {
        {"http://example.com/a?b=1", Link_Open::Url, "http://example.com/a?b=1"},
        {"HTTPS://example.com", Link_Open::Url, "HTTPS://example.com"},
        {"ftp://files.example.com/x", Link_Open::Url, "ftp://files.example.com/x"},
        {"mailto:joe@example.com", Link_Open::Url, "mailto:joe@example.com"},
        {"joe@example.com", Link_Open::Url, "mailto:joe@example.com"},
        {"www.example.com", Link_Open::Url, "http://www.example.com"},
        {"example.com/page", Link_Open::Url, "http://example.com/page"},
        {dir + "/photo.jpg", Link_Open::File, dir + "/photo.jpg"},
        {"photo.jpg", Link_Open::File, dir + "/photo.jpg"}, // beside the source file
        {dir, Link_Open::File, dir},
        {"file://" + dir + "/photo.jpg", Link_Open::File, dir + "/photo.jpg"},
        {dir + "/run.sh", Link_Open::Refused, ""},
        {"run.sh", Link_Open::Refused, ""},
        {dir + "/app.desktop", Link_Open::Refused, ""},
        {"file://" + dir + "/run.sh", Link_Open::Refused, ""},
        {"/usr/bin/env", Link_Open::Refused, ""},
        {"javascript:alert(1)", Link_Open::Refused, ""},
        {"smb://server/share", Link_Open::Refused, ""},
        {dir + "/missing.jpg", Link_Open::Refused, ""},
        {"C:\\Pics\\a.jpg", Link_Open::Refused, ""},
        {"two words", Link_Open::Refused, ""},
        {"", Link_Open::Refused, ""},
    };
    for (const Case& c : cases) {
        const Link_Open o = Link_Open_Target(c.text, source);
        EXPECT_EQ(o.kind, c.kind) << c.text.toStdString();
        EXPECT_EQ(o.target, c.target) << c.text.toStdString();
    }
    // Without a source file a relative link names no file; like any bare
    // host name it is tried as a web address.
    EXPECT_EQ(Link_Open_Target("photo.jpg", QString()).target, "http://photo.jpg");
    // A relative path containing a slash is neither a file nor a host name here, so it is refused.
    EXPECT_EQ(Link_Open_Target("pics/photo.jpg", QString()).kind, Link_Open::Refused);
}
