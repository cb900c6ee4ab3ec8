#include "form_fixture.h"

#include "formats/binary/mgln_file.h"
#include "formats/binary/ov2_file.h"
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
// shows, and that the Help menu stays on: the menus the map frame turns off
// are those the guide names, and every other menu of the bar is Help.
TEST_F(GuideTest, SaysWhichMenusAreOffWhileTheMapIsShown) {
    const QString folder = QFileInfo(test::quorvinBinary()).absolutePath() + "/" + Help_Folder_Name;
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(test::readAll(folder + "/index.html")));
    const QString guide = doc.toPlainText().simplified();
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("While the map is shown the ([A-Za-z, ]+) menus are off"))
            .match(guide);
    ASSERT_TRUE(said.hasMatch()) << "the guide does not say what the map turns off";
    QStringList named = said.captured(1).split(QRegularExpression(QStringLiteral(",? and |, ")));
    named.sort();
    EXPECT_EQ(named, QStringList({"Edit", "File", "Options", "Tools", "View"}));
    EXPECT_TRUE(
        guide.mid(said.capturedEnd(), 200).contains(QLatin1String("The Help menu stays on")));

    QStringList off;
    for (const QString& name : Map_Frame_View::Window_Menus()) {
        auto* menu = form->findChild<QMenu*>(name);
        ASSERT_TRUE(menu) << name.toStdString();
        off << menu->title().remove(QLatin1Char('&'));
    }
    off.sort();
    EXPECT_EQ(off, named);
    QStringList on;
    for (QAction* a : form->menuBar()->actions())
        if (a->menu() && !off.contains(a->text().remove(QLatin1Char('&')))) on << a->text();
    EXPECT_EQ(on, QStringList{"&Help"});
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

// What MGLN and OV2 files keep of a POI, and that the CSV and workbook readers
// do not take a POI at 0,0: the guide gives the numbers the writers use.
TEST_F(GuideTest, SaysWhatMglnAndOv2KeepAndThatZeroZeroIsNoPosition) {
    const QString folder = QFileInfo(test::quorvinBinary()).absolutePath() + "/" + Help_Folder_Name;
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(test::readAll(folder + "/index.html")));
    const QString guide = doc.toPlainText().simplified();

    // What an MGLN file keeps, measured: a long name and address line and an
    // elevation below 0 written and read back.
    POI_Array.clear();
    POI_Record r;
    r.Name = QString(60, u'N');
    r.Address = QString(60, u'A');
    r.Latitude = "1";
    r.Longitude = "2";
    r.Elevation = "-12";
    POI_Array.append(r);
    QString path = dir + "/kept.mgln";
    ASSERT_TRUE(Save_MGLN(path, 0));
    POI_Array.clear();
    Read_MGLN(path, 0);
    ASSERT_EQ(POI_Count(), 1);
    const qsizetype kept = POI_Array.field(1, PoiField::Name).size();
    EXPECT_EQ(POI_Array.field(1, PoiField::Description).size(), kept);
    EXPECT_EQ(POI_Array.field(1, PoiField::Elevation), "0");
    EXPECT_TRUE(guide.contains(
        QStringLiteral("It keeps the first %1 characters of a name and of the address line")
            .arg(kept)))
        << kept;
    EXPECT_TRUE(guide.contains(QLatin1String("An elevation below 0 is written as 0.")));

    EXPECT_TRUE(guide.contains(
        QStringLiteral("An OV2 file keeps %1 characters of a name and its phone together")
            .arg(kOv2MaxText)));
    EXPECT_TRUE(guide.contains(QLatin1String("The CSV and workbook readers take a POI at latitude "
                                             "0 and longitude 0 as one without a position")));
    EXPECT_TRUE(
        guide.contains(QLatin1String("a POI at 0,0 saved as CSV, XLS or XLSX is not read back")));
}
