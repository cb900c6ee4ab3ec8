#pragma once

// The small pictures at the left of seventeen items of the main window's
// drop-down menus. Every picture is drawn here, at its fixed size, and given
// to its item by the item's object name (a menu keeps its hidden items among
// its actions, so counting places would hit the wrong items).

#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

class QWidget;

namespace qvn {

struct Menu_Bitmap_Row {
    QString item;    // the menu item's object name
    QString picture; // the picture's name
    QSize size;
};
const std::vector<Menu_Bitmap_Row>& Menu_Bitmap_Rows();

// The picture of that name at its size; a null image for an unknown name.
QImage Menu_Bitmap(const QString& picture);

// Gives every item of the table found under mainWindow its picture; an item
// that is not there is passed over.
void Set_Menu_Bitmaps(QWidget* mainWindow);

} // namespace qvn
