#pragma once

// The POI detail page beside the cards: the POI's title, its card line
// (Body), its number (POI_Disp), the small map (WebBrowser1), the picture
// (Image1 in the picture frame Frame1 index 6, or "Image Not Found" in
// Label10) and the formatted text (RichTextBox1). The main window embeds it
// and calls Update_POI_Page when a card is clicked.
//
// The play and stop buttons (Command13, Command15), the image button
// (Command12) and the small map's timer (Timer1) are the main window's when it
// has controls of those names; the page then drives those. Without them (a
// page on its own) it uses its own.

#include "web/ui/page_browser.h"
#include "web/ui/rich_text_box.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace qvn {

class POI_Page : public QWidget {
    Q_OBJECT
public:
    explicit POI_Page(QWidget* parent = nullptr);
    ~POI_Page() override;

    // Shows POI i (an index above POI_Count empties the page) and makes it
    // the current POI.
    void Update_POI_Page(long i);

    // Shows the card line (Body) of the POI on the page again, after a refresh
    // of the cards has emptied it.
    void Refresh_Card_Line();

    // Shows or hides the small map and the picture (the duplicates panel takes
    // their room while it is open).
    void Set_Preview_Shown(bool on);

    // Timer1 fired: stops it and loads the small map page from Work_File.
    void Timer1_Timer();
    // Loads the small map page written to Work_File (the main window's Timer1).
    void Small_Map_Load();

    // Play and stop of the page's own buttons.
    void Command13_Click();
    void Command15_Click();

    // Rebuilds the small map template (WebBrowser1's Tag) from the map API
    // settings; done at creation.
    void Refresh_Map_Template();

    PageBrowser* WebBrowser1() const { return browser_; }
    RichTextBox* RichTextBox1() const { return text_; }
    // The controls in use (the main window's where it has them).
    QPushButton* Command12() const;
    QPushButton* Command13() const;
    QPushButton* Command15() const;
    QTimer* Timer1() const;

signals:
    // The picture (or "Image Not Found") was double-clicked: the link picker.
    void imageDoubleClicked();
    // Timer1 loaded the small map.
    void smallMapLoaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class T> T* windowControl(const QString& name, T* own) const;
    void showPicture(const QString& path);
    void showCardLine(QString info, bool listed);

    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    QLabel* disp_ = nullptr;
    QLabel* label10_ = nullptr;
    QLabel* image1_ = nullptr;
    QFrame* frame6_ = nullptr;
    QWidget* preview_ = nullptr;
    QWidget* ownButtons_ = nullptr;
    QPushButton* command12_ = nullptr;
    QPushButton* command13_ = nullptr;
    QPushButton* command15_ = nullptr;
    QTimer* timer1_ = nullptr;
    PageBrowser* browser_ = nullptr;
    RichTextBox* text_ = nullptr;
    long shown_ = 0;     // the POI the page shows
    long failedPoi_ = 0; // the POI whose picture failed last, 0 once another is shown
    QString failedPicture_;
};

// Sets the background of the main window's cards (Frame1, Label3 and Label4,
// index 0 to 3) to white.
void Clear_Card_Highlight(QWidget* mainWindow);

// The text a label shows for a caption: "&&" shows one "&", a single "&"
// (an access-key mark) shows nothing.
QString Caption_Text(const QString& caption);

} // namespace qvn
