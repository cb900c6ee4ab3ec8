#include "form_fixture.h"

#include "mainwindow/ui/menu_bitmaps.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

using namespace qvn;

namespace {

using MenuBitmapsTest = test::FormTest;

// The items of a drop-down menu that the user sees, separators included.
QList<QAction*> shownItems(QMenu* menu) {
    QList<QAction*> out;
    for (QAction* a : menu->actions())
        if (a->isVisible()) out << a;
    return out;
}

} // namespace

// Each picture at its size, given to the item at its place in the menu as
// the user sees it (the items hidden at start are not counted), and to no
// other item.
TEST_F(MenuBitmapsTest, PicturesGoToTheirItemsAtTheirSizes) {
    ASSERT_TRUE(form->Form_Load({}));
    struct Place {
        const char* menu;
        int position;
        const char* picture;
        QSize size;
    };
    const Place places[] = {
        {"Menu_File", 0, "iNew", {13, 14}},    {"Menu_File", 1, "iOpen", {16, 15}},
        {"Menu_File", 3, "iSave", {13, 14}},   {"Menu_File", 8, "iFav", {13, 14}},
        {"Menu_File", 10, "iExit", {15, 15}},  {"Menu_Edit", 0, "iFind", {15, 13}},
        {"Menu_Edit", 1, "iFindn", {13, 15}},  {"MEnu_Option", 0, "i4col", {13, 14}},
        {"MEnu_Option", 1, "iMcol", {13, 14}}, {"MEnu_Option", 2, "iPref", {14, 14}},
        {"Menu_Tools", 0, "iSortN", {13, 14}}, {"Menu_Tools", 1, "iSortL", {13, 14}},
        {"Menu_Tools", 2, "iSortS", {13, 14}}, {"Menu_Tools", 3, "iSortC", {13, 14}},
        {"Menu_Tools", 4, "iSortR", {13, 14}}, {"Menu_Help", 0, "iHelp", {14, 15}},
        {"Menu_Help", 2, "iSearch", {13, 15}},
    };
    QSet<QAction*> pictured;
    QSet<QByteArray> distinct;
    for (const Place& p : places) {
        SCOPED_TRACE(p.picture);
        QMenu* menu = form->findChild<QMenu*>(p.menu);
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> items = shownItems(menu);
        ASSERT_LT(p.position, items.size());
        QAction* item = items.at(p.position);
        const QIcon icon = item->icon();
        ASSERT_FALSE(icon.isNull()) << qPrintable(item->text());
        EXPECT_EQ(icon.availableSizes(), QList<QSize>({p.size}));
        const QImage drawn = Menu_Bitmap(p.picture);
        EXPECT_EQ(drawn.size(), p.size);
        EXPECT_EQ(icon.pixmap(p.size).toImage().convertToFormat(drawn.format()), drawn);
        // A picture, not a blank or a filled box: some pixels drawn, some left clear.
        int opaque = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) opaque += drawn.pixelColor(x, y).alpha() > 128;
        EXPECT_GT(opaque, drawn.width() * drawn.height() / 5);
        EXPECT_LT(opaque, drawn.width() * drawn.height());
        distinct.insert(
            QByteArray(reinterpret_cast<const char*>(drawn.constBits()), drawn.sizeInBytes()));
        pictured.insert(item);
    }
    EXPECT_EQ(distinct.size(), int(std::size(places))); // no two pictures alike

    for (QAction* a : form->findChildren<QAction*>()) {
        if (pictured.contains(a)) continue;
        EXPECT_TRUE(a->icon().isNull()) << qPrintable(a->objectName() + " " + a->text());
    }
    EXPECT_TRUE(Menu_Bitmap("iNothing").isNull());
}

// Once recent files fill the File menu the pictures stay on their items.
TEST_F(MenuBitmapsTest, RecentFilesDoNotMoveThePictures) {
    Recent_Files[0] = "/data/a.gpx";
    Recent_Files[1] = "/data/b.gpx";
    Set_Menu_Bitmaps(form);
    form->Refresh_Recent_Menu();
    for (const char* name : {"Menu_File_Save", "Menu_File_exit"})
        EXPECT_FALSE(form->findChild<QAction*>(name)->icon().isNull()) << name;
    for (QAction* a : form->findChildren<QAction*>("File_Open_History"))
        EXPECT_TRUE(a->icon().isNull());
    Recent_Files.fill(QString());
}
