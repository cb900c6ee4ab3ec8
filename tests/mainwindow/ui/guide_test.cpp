#include "form_fixture.h"

#include "mainwindow/ui/help_command.h"
#include "web/ui/map_frame.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>

#include <functional>

using namespace qvn;

namespace {
using GuideTest = test::FormTest;
}

// A user who meets a command or a button of the main window can look it up:
// the guide beside the program names every one of them.
TEST_F(GuideTest, NamesEveryCommandAndButtonOfTheMainWindow) {
    const QString folder = QFileInfo(test::quorvinBinary()).absolutePath() + "/" + Help_Folder_Name;
    QString html;
    for (const QString& page : QDir(folder).entryList({"*.html"}, QDir::Files))
        html += QString::fromUtf8(test::readAll(folder + "/" + page));
    ASSERT_FALSE(html.isEmpty()) << "no guide in " << folder.toStdString();
    // The text as a reader sees it: no tags, entities decoded, blanks as one.
    QTextDocument doc;
    doc.setHtml(html);
    const QString guide = doc.toPlainText().simplified();

    QStringList captions;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            captions << a->text();
            if (a->menu()) walk(a->menu());
        }
    };
    for (QAction* a : form->menuBar()->actions())
        if (a->menu()) walk(a->menu());
    walk(form->contextMenu());
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (!b->text().isEmpty() && b->text().at(0).isLetter()) captions << b->text();
    ASSERT_GT(captions.size(), 40);

    for (QString c : captions) {
        c.remove(QLatin1Char('&'));
        if (c.endsWith(QLatin1String("..."))) c.chop(3);
        EXPECT_TRUE(guide.contains(c.trimmed())) << c.toStdString();
    }
}

// The guide says which menus the map turns off, by the names the menu bar
// shows, and that the Help menu stays on.
TEST_F(GuideTest, SaysWhichMenusAreOffWhileTheMapIsShown) {
    const QString folder = QFileInfo(test::quorvinBinary()).absolutePath() + "/" + Help_Folder_Name;
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(test::readAll(folder + "/index.html")));
    const QString guide = doc.toPlainText().simplified();
    const qsizetype at = guide.indexOf(QLatin1String("While the map is shown"));
    ASSERT_GE(at, 0) << "the guide does not say what the map turns off";
    const QString said = guide.mid(at, 300); // that sentence and the next
    for (const QString& name : Map_Frame_View::Window_Menus()) {
        auto* menu = form->findChild<QMenu*>(name);
        ASSERT_TRUE(menu) << name.toStdString();
        const QString title = menu->title().remove(QLatin1Char('&'));
        EXPECT_TRUE(said.contains(QRegularExpression("\\b" + title + "\\b"))) << name.toStdString();
    }
    EXPECT_FALSE(Map_Frame_View::Window_Menus().contains(QStringLiteral("Menu_Help")));
    EXPECT_TRUE(said.contains(QLatin1String("The Help menu stays on")));
}

// Every writer that puts texts in Windows-1252 turns the characters that code
// page lacks into "?"; the guide names each of them where it says so.
TEST_F(GuideTest, NamesEveryFormatWrittenInWindows1252) {
    const QString folder = QFileInfo(test::quorvinBinary()).absolutePath() + "/" + Help_Folder_Name;
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(test::readAll(folder + "/index.html")));
    const QString guide = doc.toPlainText().simplified();
    const qsizetype at = guide.indexOf(QLatin1String("written in Windows-1252"));
    ASSERT_GE(at, 0) << "the guide does not say which files are written in Windows-1252";
    const qsizetype from = guide.lastIndexOf(QLatin1Char('.'), at) + 1;
    const QString said = guide.mid(from, guide.indexOf(QLatin1Char('.'), at) - from);
    EXPECT_TRUE(said.contains(QLatin1String("become \"?\""))) << said.toStdString();
    for (const char* format : {"OV2", "MGLN", "GPI", "CSV files of Garmin"})
        EXPECT_TRUE(said.contains(QLatin1String(format))) << format;
}
