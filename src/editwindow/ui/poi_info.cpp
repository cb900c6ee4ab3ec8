// The POI edit window.

#include "editwindow/ui/poi_info.h"

#include "document/poi_text.h"
#include "editwindow/symbol_list.h"
#include "formats/binary/symbol_strip.h"
#include "mainwindow/card_list.h"
#include "mainwindow/ui/poi_list_form.h"
#include "mainwindow/ui/window_place.h"
#include "platform/launcher.h"
#include "services/settings.h"
#include "services/sound_player.h"
#include "services/system_utils.h"
#include "services/transcoder.h"
#include "services/ui/file_dialogs.h"
#include "services/ui/owned_window.h"
#include "services/ui/refused_box.h"
#include "services/user_io.h"
#include "web/ui/page_browser.h"
#include "web/ui/request_browser.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace qvn {

namespace {

// There is one edit window at a time. Each constructor overwrites this pointer, and QPointer turns
// it to null by itself when the window is deleted. instance() and Install_POI_Info read it.
QPointer<POI_Info> g_info;

// Scroll steps of the field area, in twips.
constexpr long kWheelStepTwips = 400;
// The two scroll bars of the field area share the arrow and page steps. The page step is raised
// later to at least the visible size.
constexpr long kArrowStepTwips = 200;
constexpr long kPageStepTwips = 1000;

// The link box: committing its text also when its list is opened.
class LinkCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // This is called from showPopup before the list opens, so a typed link is committed into the
    // entries the user is about to see. An empty function is skipped.
    std::function<void()> beforePopup;
    void showPopup() override {
        if (beforePopup) beforePopup();
        QComboBox::showPopup();
    }
};

// The object name is set and the same pointer is returned, so a widget can be made, named and
// stored in one expression.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The caption is right-aligned so that it ends against its box. The buddy links it to that box for
// keyboard focus through a mnemonic.
QLabel* caption(const QString& text, QWidget* buddy = nullptr) {
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (buddy) l->setBuddy(buddy);
    return l;
}

// The height is lines × line spacing, plus both frame widths, plus 8. For example, with a 16-pixel
// spacing and a 1-pixel frame, 3 lines give 48 + 2 + 8 = 58 pixels.
QPlainTextEdit* multiLine(const char* name, int lines) {
    auto* e = named(new QPlainTextEdit, name);
    e->setTabChangesFocus(true);
    const int h = e->fontMetrics().lineSpacing() * lines + 2 * e->frameWidth() + 8;
    e->setFixedHeight(h);
    // As wide as the one-line boxes beside it, not as a text area would be.
    e->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return e;
}

// Every button made here has autoDefault switched off and starts enabled unless told otherwise.
QPushButton* button(const char* name, const QString& text, bool enabled = true) {
    auto* b = named(new QPushButton(text), name);
    b->setEnabled(enabled);
    b->setAutoDefault(false);
    return b;
}

// The text of a multi-line box with CR LF line breaks, as the stored texts
// came in, so that a box nobody touched reads back as it was filled.
QString plain(const QPlainTextEdit* e) {
    // Example: stored "a\r\nb" is shown as "a\nb" by setPlain and read back here as "a\r\nb". A
    // lone "\r" in the box is left as it is.
    QString s = e->toPlainText();
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s;
}

// Only CR LF pairs are folded to "\n" before the text goes into the box. plain() undoes exactly
// this folding.
void setPlain(QPlainTextEdit* e, const QString& text) {
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    e->setPlainText(s);
}

// The vertical logical DPI is used for both scroll bars. The floor of one pixel keeps a step from
// rounding to zero on a low-DPI screen, which would make the arrows and the wheel do nothing.
int pixelsOf(long twips, const QWidget* w) {
    return std::max(1, Twips_To_Pixels(twips, w->logicalDpiY()));
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and layout

POI_Info::POI_Info(POI_List_Form* main) : QWidget(nullptr, Qt::Window), main_(main) {
    // The new window becomes the instance at once, so a callback arriving while it is being built
    // already finds it.
    g_info = this;
    setObjectName(QStringLiteral("POI_Info"));
    // With this attribute, close() in Close_Window deletes the window. The destructor then runs
    // and re-enables the held windows.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("POI Edit"));
    // Each new edit window starts its map at the default zoom.
    Edit_Map_Zoom = Default_Zoom;
    buildWidgets();

    // Form_Load: placement, then the record's position and caption.
    fitToScreen();
    // fitToScreen first sizes the window to the field area. The placement stored under "Win_Info"
    // by Close_Window then overrides it where it applies.
    Place_Form(this, QStringLiteral("Win_Info"));
    // Above the main window, which it disables, without being its child (a
    // child window would be disabled along with it).
    if (main_) Keep_Above_Owner(this, main_);
    // Current_POI is read here, which is why Install_POI_Info sets it before constructing the
    // window.
    index_ = Current_POI;
    // Add New POI made this window on the slot after the list: a new POI
    // that is never saved leaves the POI that was current before.
    if (main_ && index_ > POI_Count()) returnTo_ = main_->POI_Before_Add();
    // The record is copied. Save_POI_Info writes back against this copy and replaces it after a
    // successful store.
    record_ = POI_Array.get(index_);
    // At this point the boxes are still empty. Update_POI_Info takes this snapshot again once it
    // has filled them, and Save_POI_Info compares the typed texts against it.
    filled_ = Read_Texts();
    Load_POI_Info();
}

// The held windows are released even when the window goes away without Close_Window. The pointer
// is cleared only if it still names this window, so a newer window's pointer is left alone.
POI_Info::~POI_Info() {
    Release_Other_Windows();
    if (g_info == this) g_info = nullptr;
}

// The method disables each visible, enabled top-level Window, Dialog or Tool except this window
// and the main window, and remembers it in held_. Load_POI_Info calls it for every POI shown.
// Windows disabled by an earlier call are no longer enabled, so they are skipped and never listed
// twice.
void POI_Info::Hold_Other_Windows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || w == main_ || !w->isVisible() || !w->isEnabled()) continue;
        const Qt::WindowType t = w->windowType();
        if (t != Qt::Window && t != Qt::Dialog && t != Qt::Tool) continue;
        w->setEnabled(false);
        held_.append(w);
    }
}

// Only the windows held here are re-enabled. Windows that were already disabled stay disabled, and
// a held window deleted in the meantime shows up as a null QPointer and is skipped.
void POI_Info::Release_Other_Windows() {
    for (const QPointer<QWidget>& w : std::as_const(held_))
        if (w) w->setEnabled(true);
    held_.clear();
}

POI_Info* POI_Info::instance() {
    return g_info;
}

// frame5_ holds all three columns and sits in viewport_. The scroll bars and the button bar are
// children of the window itself and are positioned by resizeEvent and Scroll_POI_Info, outside any
// layout.
void POI_Info::buildWidgets() {
    viewport_ = new QWidget(this);
    viewport_->setObjectName(QStringLiteral("Viewport"));
    frame5_ = named(new QFrame(viewport_), "Frame5");
    vscroll2_ = named(new QScrollBar(Qt::Vertical, this), "VScroll2");
    vscroll2_->hide();
    connect(vscroll2_, &QScrollBar::valueChanged, this, [this] { Scroll_POI_Info(); });
    // A screen narrower than the field area scrolls it sideways too.
    hscroll2_ = named(new QScrollBar(Qt::Horizontal, this), "HScroll2");
    hscroll2_->hide();
    connect(hscroll2_, &QScrollBar::valueChanged, this, [this] { Scroll_POI_Info(); });

    auto* columns = new QHBoxLayout(frame5_);
    // The fixed-size constraint makes frame5_ take its layout's full size hint. frame5_->size() is
    // therefore the whole field area, which fitToScreen and Scroll_POI_Info compare with the
    // window.
    columns->setSizeConstraint(QLayout::SetFixedSize);
    auto* left = new QVBoxLayout;
    auto* middle = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(middle);
    columns->addLayout(right);

    // ---- The POI itself ----
    auto* top = new QGridLayout;
    // The top grid is kept so that alignColumns can widen its margins after the first layout.
    topGrid_ = top;
    left->addLayout(top);
    name1_ = named(new QLineEdit, "Name1");
    comment_ = multiLine("Comment", 3);
    desc_ = multiLine("Desc", 3);
    lat_ = named(new QLineEdit, "Lat");
    lon_ = named(new QLineEdit, "Lon");
    time_ = named(new QLineEdit, "Time");
    time_->setReadOnly(true);
    time_->setToolTip(QStringLiteral("This field cannot be modified for now."));
    elev_ = named(new QLineEdit, "Elev");
    label23_ = named(new QLabel(QStringLiteral("meters")), "Label23");
    int row = 0;
    top->addWidget(caption(QStringLiteral("Name:"), name1_), row, 0);
    top->addWidget(name1_, row++, 1, 1, 2);
    top->addWidget(caption(QStringLiteral("Comment:"), comment_), row, 0, Qt::AlignTop);
    top->addWidget(comment_, row++, 1, 1, 2);
    top->addWidget(caption(QStringLiteral("Description:"), desc_), row, 0, Qt::AlignTop);
    top->addWidget(desc_, row++, 1, 1, 2);
    top->addWidget(caption(QStringLiteral("Lat:"), lat_), row, 0);
    top->addWidget(lat_, row++, 1, 1, 2);
    top->addWidget(caption(QStringLiteral("Long:"), lon_), row, 0);
    top->addWidget(lon_, row++, 1, 1, 2);
    top->addWidget(caption(QStringLiteral("Time:"), time_), row, 0);
    top->addWidget(time_, row++, 1, 1, 2);
    top->addWidget(caption(QStringLiteral("Elevation:"), elev_), row, 0);
    top->addWidget(elev_, row, 1);
    top->addWidget(label23_, row++, 2);
    top->setColumnMinimumWidth(1, 150);

    // ---- Contact Info ----
    auto* contact = named(new QGroupBox(QStringLiteral("Contact Info")), "Frame1");
    left->addWidget(contact);
    auto* cg = new QGridLayout(contact);
    address_ = multiLine("Address", 3);
    city_ = named(new QLineEdit, "City");
    state_ = named(new QLineEdit, "State");
    zipcode_ = named(new QLineEdit, "Zipcode");
    country_ = named(new QLineEdit, "Country");
    phone_ = named(new QLineEdit, "Phone");
    phone2_ = named(new QLineEdit, "Phone2");
    fax_ = named(new QLineEdit, "Fax");
    email_ = named(new QLineEdit, "Email");
    row = 0;
    cg->addWidget(caption(QStringLiteral("Address:"), address_), row, 0, Qt::AlignTop);
    cg->addWidget(address_, row++, 1);
    // Each pair becomes one caption and box row below the address, in this order.
    const std::pair<const char*, QLineEdit*> contactRows[] = {
        {"City:", city_},   {"State:", state_},   {"Post Code:", zipcode_}, {"Country:", country_},
        {"Phone:", phone_}, {"Phone2:", phone2_}, {"Fax:", fax_},           {"Email:", email_},
    };
    for (const auto& [text, box] : contactRows) {
        cg->addWidget(caption(QString::fromLatin1(text), box), row, 0);
        cg->addWidget(box, row++, 1);
    }
    command6_ = button("Command6", QStringLiteral("Geocoding"));
    command6_->setToolTip(
        QStringLiteral("Find the address on the map; Grab then takes the position"));
    cg->addWidget(command6_, row++, 1, Qt::AlignRight);
    connect(command6_, &QPushButton::clicked, this, [this] { Command6_Click(); });
    left->addStretch(1);
    // The captions of the POI and of its contact block line up.
    int captionWidth = 0;
    // The widest caption over column 0 of both grids sets the minimum width of both. Rows with
    // nothing in column 0 are skipped by the null test.
    for (QGridLayout* g : {top, cg})
        for (int r = 0; r < g->rowCount(); ++r)
            if (QLayoutItem* it = g->itemAtPosition(r, 0); it && it->widget())
                captionWidth = std::max(captionWidth, it->widget()->sizeHint().width());
    for (QGridLayout* g : {top, cg}) g->setColumnMinimumWidth(0, captionWidth);

    // ---- TourGuide Info ----
    auto* tour = named(new QGroupBox(QStringLiteral("TourGuide Info")), "Frame2");
    middle->addWidget(tour);
    auto* tg = new QGridLayout(tour);
    auto* link = new LinkCombo;
    link2_ = named(link, "Link2");
    link2_->setEditable(true);
    // With NoInsert, Enter does not add the typed text as an item. returnPressed runs
    // Link2_LeftClick instead, which commits it through Link_Commit.
    link2_->setInsertPolicy(QComboBox::NoInsert);
    link2_->setToolTip(QStringLiteral("Select MP3/JPG/BMP files, folder and/or http web link. "
                                      "More than one is allowed."));
    link2_->setMinimumContentsLength(20);
    link2_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    link->beforePopup = [this] { Link2_LeftClick(); };
    tg->addWidget(caption(QStringLiteral("Link:"), link2_), 0, 0);
    tg->addWidget(link2_, 0, 1, 1, 2);
    auto* linkButtons = new QHBoxLayout;
    auto* browse = button("Command1", QStringLiteral("Browse..."));
    browse->setToolTip(QStringLiteral("Click to add an image file, a music file or a directory."));
    command9_ = button("Command9", QStringLiteral("Up"));
    command10_ = button("Command10", QStringLiteral("Dn"));
    command11_ = button("Command11", QStringLiteral("Delete"));
    auto* open = button("Command12", QStringLiteral("Open..."));
    command7_ = button("Command7", QString());
    command7_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    command8_ = button("Command8", QString());
    command8_->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    // The play and stop buttons start hidden. Update_Link_Buttons shows play only when the first
    // link resolves to a sound.
    for (QPushButton* b : {command7_, command8_}) {
        b->setToolTip(QStringLiteral("Play WAV or MP3 files"));
        b->hide();
    }
    // Two rows, so that the column leaves the map its width.
    for (QPushButton* b : {browse, open, command7_, command8_}) linkButtons->addWidget(b);
    linkButtons->addStretch(1);
    auto* orderButtons = new QHBoxLayout;
    for (QPushButton* b : {command9_, command10_, command11_}) orderButtons->addWidget(b);
    orderButtons->addStretch(1);
    auto* allLinkButtons = new QVBoxLayout;
    allLinkButtons->addLayout(linkButtons);
    allLinkButtons->addLayout(orderButtons);
    tg->addLayout(allLinkButtons, 1, 0, 1, 3);
    proximity_ = named(new QLineEdit, "Proximity");
    label20_ = named(new QLabel(QStringLiteral("meters")), "Label20");
    speed_ = named(new QLineEdit, "Speed");
    label21_ = named(new QLabel(QStringLiteral("km/h")), "Label21");
    tg->addWidget(caption(QStringLiteral("Proximity:"), proximity_), 2, 0);
    tg->addWidget(proximity_, 2, 1);
    tg->addWidget(label20_, 2, 2);
    // The unit captions are as wide in either unit system, so the window
    // keeps its width when the units change.
    const auto fitUnits = [](QLabel* l, const QStringList& texts) {
        const QString shown = l->text();
        int w = 0;
        for (const QString& t : texts) {
            l->setText(t);
            w = std::max(w, l->sizeHint().width());
        }
        l->setText(shown);
        l->setMinimumWidth(w);
    };
    // Each unit caption is measured with both of its texts and keeps the wider one as its minimum.
    // For example, "meters" is usually wider than "feet", so the Proximity and Elevation captions
    // keep that width when the units switch to feet.
    fitUnits(label20_, {QStringLiteral("meters"), QStringLiteral("feet")});
    fitUnits(label21_, {QStringLiteral("km/h"), QStringLiteral("mph")});
    fitUnits(label23_, {QStringLiteral("meters"), QStringLiteral("feet")});
    tg->addWidget(caption(QStringLiteral("Speed:"), speed_), 3, 0);
    tg->addWidget(speed_, 3, 1);
    tg->addWidget(label21_, 3, 2);
    tg->setColumnStretch(1, 1);

    connect(browse, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(command9_, &QPushButton::clicked, this, [this] { Command9_Click(); });
    connect(command10_, &QPushButton::clicked, this, [this] { Command10_Click(); });
    connect(command11_, &QPushButton::clicked, this, [this] { Command11_Click(); });
    connect(open, &QPushButton::clicked, this, [this] { Command12_Click(); });
    connect(command7_, &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(command8_, &QPushButton::clicked, this, [this] { Command8_Click(); });
    connect(link2_, &QComboBox::currentIndexChanged, this, [this] { Update_Link_Buttons(); });
    connect(link2_, &QComboBox::editTextChanged, this, [this] { Update_Link_Buttons(); });
    connect(link2_->lineEdit(), &QLineEdit::returnPressed, this, [this] { Link2_LeftClick(); });
    // The filter on both the combo and its line edit catches FocusOut, so leaving the box by
    // either commits the typed link.
    link2_->installEventFilter(this);
    link2_->lineEdit()->installEventFilter(this);

    // ---- Display Preferences ----
    auto* prefs = named(new QGroupBox(QStringLiteral("Display Preferences")), "Frame3");
    middle->addWidget(prefs);
    auto* pg = new QGridLayout(prefs);
    symbol1_ = named(new QComboBox, "Symbol1");
    symbol1_->setEditable(true);
    symbol1_->setInsertPolicy(QComboBox::NoInsert);
    symbol1_->setMinimumContentsLength(16);
    symbol1_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Item data is the strip cell that HScroll1_Change reads. The empty entry, custom entries and
    // a POI's own symbol carry -1, so they show no strip icon.
    symbol1_->addItem(QString(), -1);
    for (const QString& n : Builtin_Symbol_Names()) symbol1_->addItem(n, Builtin_Symbol_Cell(n));
    picture2_ = named(new QLabel, "Picture2");
    picture2_->setFixedSize(28, 28);
    picture2_->setAlignment(Qt::AlignCenter);
    picture2_->setFrameShape(QFrame::Box);
    picture2_->setStyleSheet(QStringLiteral("background: white"));
    picture3_ = named(new QLabel(picture2_), "Picture3");
    picture3_->setGeometry(0, 0, 28, 28);
    picture3_->setAlignment(Qt::AlignCenter);
    picture3_->setStyleSheet(QStringLiteral("background: white"));
    picture3_->hide();
    // Scroll position p stands for item p + 1, so -1 is the empty entry. The top position, count -
    // 1, is one past the last item. HScroll1_Change uses it for typed text and moves the bar back
    // one step when it is reached.
    hscroll1_ = named(new QScrollBar(Qt::Horizontal), "HScroll1");
    hscroll1_->setRange(-1, symbol1_->count() - 1);
    hscroll1_->setValue(-1);
    hscroll1_->setFixedWidth(60);
    display1_ = named(new QComboBox, "Display1");
    display1_->addItems(Display_Entries());
    pg->addWidget(caption(QStringLiteral("Symbol:"), symbol1_), 0, 0);
    pg->addWidget(symbol1_, 0, 1);
    pg->addWidget(picture2_, 0, 2);
    pg->addWidget(hscroll1_, 0, 3);
    pg->addWidget(caption(QStringLiteral("Display:"), display1_), 1, 0);
    pg->addWidget(display1_, 1, 1);
    pg->setColumnStretch(1, 1);
    // activated fires only when the user picks an entry. editTextChanged also fires when the code
    // sets the current index, which is why the symbol handlers guard with inSymbol_ and signal
    // blockers.
    connect(symbol1_, &QComboBox::activated, this, [this](int i) { Symbol1_Click(i); });
    connect(symbol1_, &QComboBox::editTextChanged, this,
            [this](const QString& t) { Symbol1_Change(t); });
    connect(hscroll1_, &QScrollBar::valueChanged, this, [this](int p) { HScroll1_Change(p); });

    // ---- Categories ----
    auto* cats = named(new QGroupBox(QStringLiteral("Categories")), "Frame6");
    middle->addWidget(cats);
    auto* kg = new QGridLayout(cats);
    categories_ = named(new QListWidget, "Categories");
    // The list is as tall as six lines plus 10 pixels.
    categories_->setFixedHeight(categories_->fontMetrics().lineSpacing() * 6 + 10);
    text1_ = named(new QLineEdit, "Text1");
    text1_->setReadOnly(true);
    text2_ = named(new QLineEdit, "Text2");
    auto* addCat = button("Command15", QStringLiteral("Add"));
    auto* delCat = button("Command24", QStringLiteral("Delete"));
    kg->addWidget(categories_, 0, 0, 1, 4);
    kg->addWidget(caption(QStringLiteral("Selected:"), text1_), 1, 0);
    kg->addWidget(text1_, 1, 1, 1, 3);
    kg->addWidget(text2_, 2, 0, 1, 2);
    kg->addWidget(addCat, 2, 2);
    kg->addWidget(delCat, 2, 3);
    kg->setColumnStretch(1, 1);
    // itemChanged fires when a check box is toggled, which refreshes the Selected box.
    connect(categories_, &QListWidget::itemChanged, this, [this] { Categories_ItemCheck(); });
    // Entries put in by others (Add New POI fills the list) get their check box too.
    connect(categories_->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                // Blocking the list's signals keeps setCheckState from firing itemChanged for each
                // new row. Rows that already carry a check state are left as they are.
                const QSignalBlocker block(categories_);
                for (int i = first; i <= last; ++i) {
                    QListWidgetItem* item = categories_->item(i);
                    if (!item || item->data(Qt::CheckStateRole).isValid()) continue;
                    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                    item->setCheckState(Qt::Unchecked);
                }
            });
    connect(addCat, &QPushButton::clicked, this, [this] { Command15_Click(); });
    connect(delCat, &QPushButton::clicked, this, [this] { Command24_Click(); });
    connect(text2_, &QLineEdit::returnPressed, this, [this] { Command15_Click(); });
    // ---- Bearing List ----
    auto* bearings = named(new QGroupBox(QStringLiteral("Bearing List")), "Frame8");
    middle->addWidget(bearings);
    auto* bg = new QGridLayout(bearings);
    listView2_ = named(new QTreeWidget, "ListView2");
    listView2_->setHeaderLabels(
        {QStringLiteral("Bidir"), QStringLiteral("Angle"), QStringLiteral("Tolerance")});
    listView2_->setRootIsDecorated(false);
    listView2_->setSelectionMode(QAbstractItemView::SingleSelection);
    listView2_->setFixedHeight(listView2_->fontMetrics().lineSpacing() * 4 + 30);
    bg->addWidget(listView2_, 0, 0, 1, 4);
    text7_ = named(new QLineEdit, "Text7");
    text7_->setToolTip(QStringLiteral("Angle in degrees towards the POI: 0 is North, 90 is East"));
    combo1_ = named(new QComboBox, "Combo1");
    combo1_->setEditable(true);
    combo1_->setInsertPolicy(QComboBox::NoInsert);
    // The box offers the 15 tolerances 5, 10, …, 75. Index -1 leaves it empty until the user picks
    // or types one.
    for (int t = 5; t <= 75; t += 5) combo1_->addItem(QString::number(t));
    combo1_->setCurrentIndex(-1);
    combo1_->setToolTip(QStringLiteral("Tolerance in degrees on each side of the angle"));
    combo1_->setMinimumContentsLength(3);
    combo1_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    check1_ = named(new QCheckBox(QStringLiteral("Bidir")), "Check1");
    check1_->setToolTip(QStringLiteral("The alert applies in both directions"));
    // The angle box is as wide as seven zeros plus 12 pixels.
    text7_->setMaximumWidth(text7_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) +
                            12);
    auto* bearingInputs = new QHBoxLayout;
    bearingInputs->addWidget(caption(QStringLiteral("Angle:"), text7_));
    bearingInputs->addWidget(text7_);
    bearingInputs->addWidget(caption(QStringLiteral("Tolerance:"), combo1_));
    bearingInputs->addWidget(combo1_);
    bearingInputs->addWidget(check1_);
    bearingInputs->addStretch(1);
    bg->addLayout(bearingInputs, 1, 0, 1, 4);
    auto* bearingButtons = new QHBoxLayout;
    command20_ = button("Command20", QStringLiteral("Add"));
    command21_ = button("Command21", QStringLiteral("Update"));
    command22_ = button("Command22", QStringLiteral("Delete"));
    for (QPushButton* b : {command20_, command21_, command22_}) bearingButtons->addWidget(b);
    bearingButtons->addStretch(1);
    bg->addLayout(bearingButtons, 2, 0, 1, 4);
    middle->addStretch(1);

    // ---- The map pane ----
    // The pane lies over the field area, at the place kept for it in the right
    // column, or over most of the field area while the map is maximized.
    mapHolder_ = new QWidget;
    mapHolder_->setObjectName(QStringLiteral("MapPlace"));
    // The placeholder takes the map's room in the right column. frame4_ is a child of frame5_ but
    // sits outside every layout, and placeMapPane moves it over the placeholder whenever the
    // placeholder moves or resizes.
    right->addWidget(mapHolder_);
    frame4_ = named(new QFrame(frame5_), "Frame4");
    frame4_->setFrameShape(QFrame::StyledPanel);
    frame4_->setAutoFillBackground(true); // maximized, it covers the controls under it
    auto* mg = new QVBoxLayout(frame4_);
    // The fixed-size constraint sizes frame4_ to the map view and its button row, so the
    // placeholder can be sized to match.
    mg->setSizeConstraint(QLayout::SetFixedSize);
    webBrowser1_ = new PageBrowser(frame4_);
    webBrowser1_->view()->setObjectName(QStringLiteral("WebBrowser1"));
    webBrowser1_->Tag = Edit_Map_Template();
    mg->addWidget(webBrowser1_->view());
    webBrowser2_ = new RequestBrowser(this);
    webBrowser2_->setObjectName(QStringLiteral("WebBrowser2"));
    auto* mapButtons = new QHBoxLayout;
    command5_ = button("Command5", QStringLiteral("Grab"));
    command5_->setToolTip(QStringLiteral("Copy the marker's position into Lat and Long"));
    command16_ = button("Command16", QStringLiteral("Maximize Map"));
    grabCircles_ = button("Grab_Circles", QStringLiteral("Grab Circles"));
    grabCircles_->hide();
    for (QPushButton* b : {command5_, command16_, grabCircles_}) mapButtons->addWidget(b);
    mapButtons->addStretch(1);
    mg->addLayout(mapButtons);
    setMapSize();
    connect(command5_, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(command16_, &QPushButton::clicked, this, [this] { Command16_Click(); });
    connect(grabCircles_, &QPushButton::clicked, this, [this] { Grab_Circles_Click(); });

    // ---- Circle List ----
    auto* circles = named(new QGroupBox(QStringLiteral("Circle List")), "Frame7");
    right->addWidget(circles);
    auto* ccg = new QGridLayout(circles);
    listView1_ = named(new QTreeWidget, "ListView1");
    listView1_->setHeaderLabels(
        {QStringLiteral("Longitude"), QStringLiteral("Latitude"), QStringLiteral("Radius")});
    listView1_->setRootIsDecorated(false);
    listView1_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView1_->setFixedHeight(listView1_->fontMetrics().lineSpacing() * 5 + 30);
    ccg->addWidget(listView1_, 0, 0, 1, 3);
    text3_ = named(new QLineEdit, "Text3");
    text3_->setPlaceholderText(QStringLiteral("Longitude"));
    text4_ = named(new QLineEdit, "Text4");
    text4_->setPlaceholderText(QStringLiteral("Latitude"));
    text5_ = named(new QLineEdit, "Text5");
    text5_->setPlaceholderText(QStringLiteral("Radius"));
    ccg->addWidget(text3_, 1, 0);
    ccg->addWidget(text4_, 1, 1);
    ccg->addWidget(text5_, 1, 2);
    auto* circleButtons = new QHBoxLayout;
    command17_ = button("Command17", QStringLiteral("Add"));
    command18_ = button("Command18", QStringLiteral("Update"));
    command19_ = button("Command19", QStringLiteral("Delete"));
    command23_ = button("Command23", QStringLiteral("Grab"));
    command23_->setToolTip(QStringLiteral("Read the circles from the map into the list"));
    for (QPushButton* b : {command17_, command18_, command19_, command23_})
        circleButtons->addWidget(b);
    circleButtons->addStretch(1);
    ccg->addLayout(circleButtons, 2, 0, 1, 3);
    right->addStretch(1);

    connect(command17_, &QPushButton::clicked, this, [this] { Command17_Click(); });
    connect(command18_, &QPushButton::clicked, this, [this] { Command18_Click(); });
    connect(command19_, &QPushButton::clicked, this, [this] { Command19_Click(); });
    connect(command23_, &QPushButton::clicked, this, [this] { Command23_Click(); });
    connect(command20_, &QPushButton::clicked, this, [this] { Command20_Click(); });
    connect(command21_, &QPushButton::clicked, this, [this] { Command21_Click(); });
    connect(command22_, &QPushButton::clicked, this, [this] { Command22_Click(); });
    connect(listView1_, &QTreeWidget::itemClicked, this, [this] { ListView1_Click(); });
    connect(listView2_, &QTreeWidget::itemClicked, this, [this] { ListView2_Click(); });
    connect(proximity_, &QLineEdit::textChanged, this, [this] { Proximity_Change(); });

    // ---- The bar under the field area ----
    auto* bar = new QWidget(this);
    // The bar lives outside frame5_ and is pinned to the bottom by resizeEvent, so it stays in
    // view while the field area scrolls.
    bar->setObjectName(QStringLiteral("ButtonBar"));
    auto* bl = new QHBoxLayout(bar);
    label27_ = named(new QLabel(QStringLiteral("New POI")), "Label27");
    command14_ = button("Command14", QStringLiteral("Prev. POI"));
    command14_->setToolTip(
        QStringLiteral("Display the previous POI. Changes will be saved automatically."));
    command13_ = button("Command13", QStringLiteral("Next POI"));
    command13_->setToolTip(
        QStringLiteral("Display the next POI. Changes will be saved automatically."));
    auto* ok = button("Command3", QStringLiteral("OK"));
    auto* cancel = button("Command2", QStringLiteral("Cancel"));
    auto* del = button("Command4", QStringLiteral("Delete"));
    bl->addWidget(label27_);
    bl->addStretch(1);
    for (QPushButton* b : {command14_, command13_, ok, cancel, del}) bl->addWidget(b);
    connect(command14_, &QPushButton::clicked, this, [this] { Command14_Click(); });
    connect(command13_, &QPushButton::clicked, this, [this] { Command13_Click(); });
    connect(ok, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(del, &QPushButton::clicked, this, [this] { Command4_Click(); });

    connect(name1_, &QLineEdit::textChanged, this, [this] { Name1_Change(); });
    // Lat and Long remember their text when they get the focus (the map pane compares).
    lat_->installEventFilter(this);
    lon_->installEventFilter(this);

    // Escape behaves exactly like the Cancel button. Ctrl+W forwards to the main window's Internet
    // menu handler, if there is a main window.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] { Command2_Click(); });
    auto* ctrlW = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(ctrlW, &QShortcut::activated, this, [this] {
        if (main_) main_->Menu_Options_Internet_Click();
    });

    // The wheel: an inner list or text box first, then the field area.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

    // frame5_ must have its layout size before fitToScreen and Scroll_POI_Info read it. The link
    // buttons then get their state for the still empty link list.
    frame5_->adjustSize();
    Update_Link_Buttons();
}

void POI_Info::fitToScreen() {
    // The layout is activated first so that adjustSize uses the current size hints, including the
    // margins set by alignColumns.
    frame5_->layout()->activate();
    frame5_->adjustSize();
    const QWidget* bar = findChild<QWidget*>(QStringLiteral("ButtonBar"));
    const int barHeight = bar ? bar->sizeHint().height() : 0;
    const QSize frame = frame5_->size();
    // The room the screen leaves, less the title bar and the borders the
    // window manager adds.
    const QSize room = Room_On_Screen(this, main_ && main_->screen() ? main_->screen() : nullptr);
    // Example: a field area 900 tall with a 40-pixel bar, on a screen leaving 800, gives a height
    // of 800. The window then scrolls and is widened by the vertical scroll bar.
    const int height = std::min(frame.height() + barHeight, room.height());
    const bool scrolls = height < frame.height() + barHeight;
    const int width = frame.width() + (scrolls ? vscroll2_->sizeHint().width() : 0);
    // Narrower than the field area, the window scrolls it sideways.
    resize(std::min(width, room.width()), height);
}

void POI_Info::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    auto* bar = findChild<QWidget*>(QStringLiteral("ButtonBar"));
    const int barHeight = bar ? bar->sizeHint().height() : 0;
    // The bar spans the full width at the bottom. Scroll_POI_Info then sizes the viewport and the
    // bars to the room left above it.
    if (bar) bar->setGeometry(0, height() - barHeight, width(), barHeight);
    Scroll_POI_Info();
}

void POI_Info::Scroll_POI_Info() {
    auto* bar = findChild<QWidget*>(QStringLiteral("ButtonBar"));
    const int barHeight = bar ? bar->sizeHint().height() : 0;
    const QSize frame = frame5_->size();
    const int barWidth = vscroll2_->sizeHint().width();
    const int hBarHeight = hscroll2_->sizeHint().height();
    // Each bar takes room that the other may then need. Maximized, the frame
    // shows from its top; the sideways bar stays, so that no column is out
    // of reach on a narrow screen.
    const bool maximized = windowState() & Qt::WindowMaximized;
    bool down = false;
    bool across = false;
    // Two passes settle the case where one bar makes room for the other. Example: window 1000×700,
    // bar 40, bars 16 thick, frame 1100×800. Pass one gives down (660 < 800) and across (984 <
    // 1100). Pass two gives down again (644 < 800), so the inner area is 984×644.
    for (int pass = 0; pass < 2; ++pass) {
        down = !maximized && height() - barHeight - (across ? hBarHeight : 0) < frame.height();
        across = width() - (down ? barWidth : 0) < frame.width();
    }
    const int innerWidth = std::max(0, width() - (down ? barWidth : 0));
    const int inner = std::max(0, height() - barHeight - (across ? hBarHeight : 0));
    vscroll2_->setVisible(down);
    if (down) {
        vscroll2_->setGeometry(width() - barWidth, 0, barWidth, inner);
        // With the numbers above, the range is 0..156 vertically and 0..116 sideways: the frame
        // size less the visible size.
        vscroll2_->setRange(0, frame.height() - inner);
        vscroll2_->setSingleStep(pixelsOf(kArrowStepTwips, this));
        // The page step is never smaller than the visible height, so one page turn moves a full
        // view.
        vscroll2_->setPageStep(std::max(pixelsOf(kPageStepTwips, this), inner));
    }
    hscroll2_->setVisible(across);
    if (across) {
        hscroll2_->setGeometry(0, inner, innerWidth, hBarHeight);
        hscroll2_->setRange(0, frame.width() - innerWidth);
        hscroll2_->setSingleStep(pixelsOf(kArrowStepTwips, this));
        hscroll2_->setPageStep(std::max(pixelsOf(kPageStepTwips, this), innerWidth));
    }
    viewport_->setGeometry(0, 0, innerWidth, inner);
    // The frame is shifted by the negated bar values. A hidden bar's value is ignored, so that
    // axis stays at 0.
    frame5_->move(across ? -hscroll2_->value() : 0, down ? -vscroll2_->value() : 0);
}

void POI_Info::MouseWheel(long keys, long rotation, long x, long y) {
    (void)keys;
    (void)x;
    (void)y;
    // Only vertical scrolling is done here. The keys and position are not used. A positive
    // rotation moves up by one step, clamped to the bar's range.
    if (!vscroll2_->isVisible()) return;
    const int step = pixelsOf(kWheelStepTwips, this);
    const int v = vscroll2_->value();
    vscroll2_->setValue(rotation > 0 ? std::max(vscroll2_->minimum(), v - step)
                                     : std::min(vscroll2_->maximum(), v + step));
}

void POI_Info::alignColumns() {
    // The boxes of the POI and of its contact block start and end at one x,
    // though the contact block sits inside a frame; known once laid out.
    const int shift = city_->mapTo(frame5_, QPoint()).x() - name1_->mapTo(frame5_, QPoint()).x();
    // The shift is the x distance from the name box to the city box, measured in frame5_. With no
    // top grid, or a shift that is not positive, nothing changes.
    if (!topGrid_ || shift <= 0) return;
    const QMargins m = topGrid_->contentsMargins();
    // The top grid's left and right margins both grow by the shift, so its boxes start and end at
    // the same x as the contact boxes. The window is then refitted to the wider frame.
    topGrid_->setContentsMargins(m.left() + shift, m.top(), m.right() + shift, m.bottom());
    frame5_->layout()->activate();
    fitToScreen();
}

void POI_Info::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Positions exist only once the window has been laid out for showing, so alignment runs on the
    // first show alone. The name box gets the focus on every show.
    if (!aligned_) {
        aligned_ = true;
        alignColumns();
    }
    name1_->setFocus(Qt::OtherFocusReason);
}

bool POI_Info::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The placeholder gets this filter in the sweep over all children at the end of buildWidgets.
    // No event is ever consumed here except the wheel.
    if (watched == mapHolder_ && (type == QEvent::Move || type == QEvent::Resize)) {
        placeMapPane();
        return false;
    }
    // Lat and Long are validated on FocusOut against the text they held on FocusIn.
    if ((watched == lat_ || watched == lon_) &&
        (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        // A box left for another window (a message, another program) is not
        // left for another control: it is compared when the user really leaves it.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus changes caused by a window switch or a popup are ignored in both directions, so
        // neither a remembered text is overwritten nor a validation run.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
        if (type == QEvent::FocusIn)
            (watched == lat_ ? latOnFocus_ : lonOnFocus_) =
                static_cast<QLineEdit*>(watched)->text();
        else if (watched == lat_)
            Lat_Validate();
        else
            Lon_Validate();
        return false;
    }
    if (type == QEvent::Wheel) {
        // The map takes the wheel for its zoom.
        for (QObject* o = watched; o; o = o->parent())
            if (o == frame4_) return false;
        // A wheel event with no vertical part, such as a sideways tilt, is passed on untouched.
        auto* we = static_cast<QWheelEvent*>(event);
        const int rotation = we->angleDelta().y();
        if (rotation == 0) return false;
        // A list or text box that can still scroll that way takes the turn.
        for (QObject* o = watched; o && o != frame5_; o = o->parent()) {
            // Only the nearest scroll area on the way up to frame5_ decides, and the loop breaks
            // after it. Example: a Comment box scrolled to its end, turned further down, falls
            // through to the field area.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(o)) {
                const QScrollBar* sb = area->verticalScrollBar();
                if (sb && sb->maximum() > sb->minimum() &&
                    (rotation > 0 ? sb->value() > sb->minimum() : sb->value() < sb->maximum()))
                    return false;
                break;
            }
        }
        // Drop-downs and the symbol scroll bar do not change under a passing wheel.
        const QPoint g = we->globalPosition().toPoint();
        MouseWheel(0, rotation, g.x(), g.y());
        return true;
    }
    // The Link box commits its text when the focus leaves it, except when its own list takes the
    // focus.
    if ((watched == link2_ || watched == link2_->lineEdit()) && type == QEvent::FocusOut) {
        auto* fe = static_cast<QFocusEvent*>(event);
        // The link box's own list taking the focus is no leaving.
        if (fe->reason() != Qt::PopupFocusReason) Link2_LeftClick();
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Showing a POI

void POI_Info::Update_POI_Info(long i) {
    // Current_POI and index_ follow the POI shown. filling_ is true while the boxes are being
    // filled. The unit captions are set from units(), where 1 selects feet and mph.
    Current_POI = i;
    index_ = i;
    filling_ = true;
    const int units = this->units();
    label20_->setText(units == 1 ? QStringLiteral("feet") : QStringLiteral("meters"));
    label21_->setText(units == 1 ? QStringLiteral("mph") : QStringLiteral("km/h"));
    label23_->setText(units == 1 ? QStringLiteral("feet") : QStringLiteral("meters"));

    record_ = POI_Array.get(i);
    const POI_Info_Texts t = POI_Info_Fill(record_, units, Category_List);
    lat_->setText(t.Lat);
    lon_->setText(t.Lon);
    time_->setText(t.Time);
    elev_->setText(t.Elev);
    {
        // The name was checked when it was stored; a file's "@" is not typed here.
        const QSignalBlocker block(name1_);
        // The blocker keeps Name1_Change from running for the stored name.
        name1_->setText(t.Name1);
    }
    setPlain(comment_, t.Comment);
    setPlain(desc_, t.Desc);
    text1_->clear();
    Link_List links;
    links.entries = t.Links;
    // The link list is shown with its first entry selected.
    links.select(0);
    setLinkList(links);
    setPlain(address_, t.Address);
    city_->setText(t.City);
    zipcode_->setText(t.Zipcode);
    state_->setText(t.State);
    country_->setText(t.Country);
    phone_->setText(t.Phone);
    phone2_->setText(t.Phone2);
    fax_->setText(t.Fax);
    email_->setText(t.Email);

    listView2_->clear();
    for (const Bearing_Row& b : t.Bearings) {
        // Column 0 holds only a space and the check box for Bidir. Read_Texts reads Bidir back
        // from this check state.
        auto* item = new QTreeWidgetItem(listView2_, {QStringLiteral(" "), b.Angle, b.Width});
        item->setCheckState(0, b.BiDir ? Qt::Checked : Qt::Unchecked);
    }
    listView1_->clear();
    for (const Circle_Row& c : t.Circles)
        new QTreeWidgetItem(listView1_, {c.Longitude, c.Latitude, c.Radius});
    proximity_->setText(t.Proximity);
    speed_->setText(t.Speed);

    // Custom symbols, then the POI's own symbol when the list lacks it.
    {
        const QSignalBlocker block(symbol1_);
        // Custom entries are appended once each (matched exactly and case-sensitively), and
        // nothing is ever removed. Entries added for one POI stay in the list for the POIs shown
        // after it.
        for (const QString& e : Custom_Symbol_Entries(Custom_Symbol_Folder))
            if (symbol1_->findText(e, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
                symbol1_->addItem(e, -1);
        // The loop keeps the last exact match. A symbol not in the list is appended with cell -1
        // and selected.
        int at = -1;
        for (int k = 0; k < symbol1_->count(); ++k)
            if (symbol1_->itemText(k) == t.Symbol) at = k;
        if (at < 0) {
            symbol1_->addItem(t.Symbol, -1);
            at = symbol1_->count() - 1;
        }
        symbol1_->setCurrentIndex(at);
    }
    // The scroll range follows the new item count. The preview is refreshed by hand because the
    // box's signals were blocked while it changed.
    hscroll1_->setMaximum(symbol1_->count() - 1);
    Symbol1_Click(symbol1_->currentIndex());

    // A Display text that is not among the entries falls back to the first entry.
    display1_->setCurrentIndex(std::max(0, int(Display_Entries().indexOf(t.Display))));
    loadCategories(t.Categories, t.Ticked);

    // The snapshot taken after filling is the baseline Save_POI_Info compares against, so
    // untouched boxes count as unchanged.
    filled_ = Read_Texts();
    filling_ = false;
    Load_POI_Info();
    if (!isVisible()) show();
    Show_Map_Of_Loaded_POI();
}

void POI_Info::Load_POI_Info() {
    const POI_Record& r = record_;
    // A new POI, not counted until it is saved, is shown at the place it will
    // take: the last of a list one longer.
    label27_->setText(
        QStringLiteral("POI %1 of %2").arg(index_).arg(std::max<long>(index_, POI_Count())));
    setWindowTitle(QStringLiteral("POI Edit - ") +
                   (r.Name.isEmpty() ? name1_->text() : filter(r.Name, 15)));
    Update_Link_Buttons();
    // The main window is disabled and the other windows are held again for each POI shown.
    // Close_Window undoes both.
    if (main_) main_->setEnabled(false);
    Hold_Other_Windows();
    // A new POI has nothing after it: Next stays off (Prev. saves and counts it).
    command13_->setEnabled(index_ >= 1 && index_ < POI_Count());
    // Prev. is on from the second POI up, including a new POI on the slot after the list.
    command14_->setEnabled(index_ > 1);
}

// Multi-line boxes are read with CR LF breaks. Categories are read in their stored form, not as
// the list shows them.
POI_Info_Texts POI_Info::Read_Texts() const {
    POI_Info_Texts t;
    t.Name1 = name1_->text();
    t.Comment = plain(comment_);
    t.Desc = plain(desc_);
    t.Lat = lat_->text();
    t.Lon = lon_->text();
    t.Time = time_->text();
    t.Elev = elev_->text();
    t.Address = plain(address_);
    t.City = city_->text();
    t.State = state_->text();
    t.Zipcode = zipcode_->text();
    t.Country = country_->text();
    t.Phone = phone_->text();
    t.Phone2 = phone2_->text();
    t.Fax = fax_->text();
    t.Email = email_->text();
    t.Links = linkList().entries;
    t.Proximity = proximity_->text();
    t.Speed = speed_->text();
    for (int k = 0; k < listView1_->topLevelItemCount(); ++k) {
        const QTreeWidgetItem* item = listView1_->topLevelItem(k);
        t.Circles.append({item->text(0), item->text(1), item->text(2)});
    }
    for (int k = 0; k < listView2_->topLevelItemCount(); ++k) {
        const QTreeWidgetItem* item = listView2_->topLevelItem(k);
        t.Bearings.append({item->checkState(0) == Qt::Checked, item->text(1), item->text(2)});
    }
    t.Symbol = symbol1_->currentText();
    t.Display = display1_->currentText();
    const Category_Checklist cats = categoryModel();
    t.Categories = cats.entries();
    t.Ticked = cats.tickedNames();
    return t;
}

// ---------------------------------------------------------------------------
// Saving, moving on, closing

bool POI_Info::Save_POI_Info() {
    // The steps run in this order: commit the link, refuse an impossible coordinate, ask about an
    // incomplete POI, write back, store. Any refusal or Cancel returns false and leaves the boxes
    // as typed. true means nothing needed saving or the POI was stored.
    Link2_LeftClick(); // what is typed in the link box belongs to the list
    const POI_Info_Texts now = Read_Texts();
    // A typed position that cannot be is refused outright: saved, it would
    // put the POI nowhere or off the globe.
    if (const auto bad = POI_Info_Refused_Coordinate(now, filled_)) {
        // The refused box gets the message with its own text, then the focus.
        QLineEdit* box = *bad == Coordinate_Kind::Latitude ? lat_ : lon_;
        userIo().message(Typed_Coordinate_Refusal(box->text(), *bad), Coordinate_Refusal_Title,
                         MsgIcon::Exclamation);
        Refocus_Refused_Box(box);
        return false;
    }
    // An incomplete POI, or a number box holding no number, is asked about
    // first; Cancel leaves every box as typed.
    if (const QString question = POI_Info_Save_Question(now, filled_); !question.isEmpty()) {
        // An answer of 1 or 0 stops the save. Any other answer goes on to write the POI back.
        const int answer =
            userIo().question(question, QString(), MsgIcon::Question, 2, false, Incomplete_Buttons);
        // Cancel, or the box closed without an answer: go on editing.
        if (answer == 1 || answer == 0) return false;
    }
    // index_ beyond the count is the new-POI slot made by Add New POI, which the write-back is
    // told about.
    const bool isNew = index_ > POI_Count();
    const int units = this->units();
    const POI_Info_Save s =
        POI_Info_Write_Back(now, filled_, record_, units, Get_UTC_Timestamp(), isNew);
    // When nothing changed, Current_POI, record_ and filled_ are left untouched.
    if (!s.changed) return true;
    Current_POI = index_; // the POI shown here, whatever became current meanwhile
    if (!POI_Info_Store(s.record)) {
        userIo().message(
            QStringLiteral("The list is full: it cannot hold more than %1 POIs.").arg(kMaxPois),
            QString(), MsgIcon::Exclamation);
        return false;
    }
    // The record and the baseline are updated only after a successful store, so a second save
    // compares against what was stored.
    record_ = s.record;
    filled_ = now;
    return true;
}

// A save that fails or is cancelled keeps the window open.
void POI_Info::Command3_Click() {
    if (closing_) return; // a second click while the window closes
    if (!Save_POI_Info()) return;
    Close_Window();
}

void POI_Info::Command2_Click() {
    if (closing_) return;
    Close_Window();
}

// closing_ is set before anything else, so clicks while POI_Info_Delete runs are ignored. Whatever
// POI it leaves current becomes index_, and Close_Window returns to it.
void POI_Info::Command4_Click() {
    if (closing_) return;
    closing_ = true;
    Current_POI = index_; // the POI shown here, whatever became current meanwhile
    POI_Info_Delete();
    index_ = Current_POI;
    Close_Window();
}

// The guard repeats the button's enabled rule. A failed save keeps the current POI on view.
void POI_Info::Command13_Click() {
    if (closing_ || index_ < 1 || index_ >= POI_Count()) return;
    if (Save_POI_Info()) Update_POI_Info(index_ + 1);
}

// On a new POI, Prev. first stores it, making it counted, then shows the POI before it.
void POI_Info::Command14_Click() {
    if (closing_ || index_ <= 1) return;
    if (Save_POI_Info()) Update_POI_Info(index_ - 1);
}

// Without a main window, the global units setting is used.
int POI_Info::units() const {
    return main_ ? main_->unitsIndex() : Units_Index();
}

// closing_ is set first, so the closeEvent raised by close() below goes straight to QWidget. Sound
// stops and the map page is blanked before the window is deleted.
void POI_Info::Close_Window() {
    closing_ = true;
    Release_Other_Windows();
    // Back to the POI shown here; a new POI never saved goes back to the POI
    // that was current before it.
    Current_POI = index_ > POI_Count() ? returnTo_ : index_;
    Stop_Sound(Sound_Alias);
    webBrowser1_->Navigate2(QStringLiteral("about:blank"));
    if (main_) {
        main_->setEnabled(true);
        Page_Top = Page_Of(Current_POI);
        main_->POI_List_Update();
        // Example: Current_POI 23 on a page starting at 21 gives card 3, selected as index 2. A
        // card below 1 is clamped to the first.
        long card = Current_POI - Page_Top + 1;
        if (card < 1) card = 1;
        main_->Select_Card(int(card - 1));
    }
    Store_Form_Position(this, QStringLiteral("Win_Info"));
    close();
}

// Closing the window any other way runs Close_Window, which returns with closing_ set and calls
// close() again. That nested call takes the QWidget path.
void POI_Info::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        // The Close box: like Cancel.
        Close_Window();
        event->accept();
        return;
    }
    QWidget::closeEvent(event);
}

// setText below fires textChanged again, and inName_ stops that re-entry.
void POI_Info::Name1_Change() {
    if (inName_) return;
    inName_ = true;
    // Each "@" is taken out with its own message, as typed or pasted.
    while (name1_->text().contains(QLatin1Char('@'))) {
        // Example: pasting "a@b@" shows two messages and leaves "ab". The cursor is put where each
        // removed "@" stood.
        userIo().message(At_Rule_Message, At_Rule_Title, MsgIcon::None);
        const int cursor = int(name1_->text().indexOf(QLatin1Char('@')));
        name1_->setText(Remove_First_At(name1_->text()));
        name1_->setCursorPosition(cursor);
    }
    inName_ = false;
}

// ---------------------------------------------------------------------------
// Links and sound

Link_List POI_Info::linkList() const {
    // Example: for entries "a.mp3" and "b.jpg" with index 1 and text "b.jpg", selected is 1. If
    // the text was edited to "c", selected is -1, which marks free typed text.
    Link_List l;
    for (int k = 0; k < link2_->count(); ++k) l.entries.append(link2_->itemText(k));
    l.text = link2_->currentText();
    const int i = link2_->currentIndex();
    l.selected = i >= 0 && i < l.entries.size() && l.entries.at(i) == l.text ? i : -1;
    return l;
}

// Signals are blocked while the box is rebuilt, so the button states are updated once, at the end.
// The edit text is the selected entry, or the free text when nothing is selected.
void POI_Info::setLinkList(const Link_List& l) {
    const QSignalBlocker block(link2_);
    link2_->clear();
    link2_->addItems(l.entries);
    link2_->setCurrentIndex(l.selected);
    link2_->setEditText(l.selected >= 0 ? l.entries.at(l.selected) : l.text);
    Update_Link_Buttons();
}

void POI_Info::Link2_LeftClick() {
    Link_List l = linkList();
    const Link_List before = l;
    Link_Commit(l);
    // The box is rewritten only when Link_Commit changed something, so committing unchanged text
    // leaves the box and its cursor alone.
    if (l.entries != before.entries || l.selected != before.selected || l.text != before.text)
        setLinkList(l);
}

void POI_Info::Update_Link_Buttons() {
    // The method returns early when the link box has not been made yet.
    if (!link2_) return;
    const Link_List l = linkList();
    const Link_Buttons b = Link_Button_States(l);
    command9_->setEnabled(b.up);
    command10_->setEnabled(b.down);
    command11_->setEnabled(b.remove);
    bool sound = false;
    if (!l.entries.isEmpty())
        sound = get_image_mp3(l.entries.first(), record_.Source_File, Kind_Sound).size() >= 2;
    command7_->setVisible(sound);
    command8_->setVisible(false);
}

// Any sound is stopped. Play stays shown if either sound button was shown.
void POI_Info::Command1_Click() {
    Stop_Sound(Sound_Alias);
    const bool playing = command7_->isVisible() || command8_->isVisible();
    command7_->setVisible(playing);
    command8_->setVisible(false);
    const QString path = Browse_Folder(
        this, Last_Folder, QStringLiteral("Select a folder, a JPG, BMP or MP3 File"), true);
    // A cancelled dialog adds nothing. A picked path is added with native separators.
    if (!path.isEmpty()) {
        Link_List l = linkList();
        Link_Add_Picked(l, QDir::toNativeSeparators(path));
        setLinkList(l);
    }
    Link2_LeftClick();
}

void POI_Info::Command9_Click() {
    Link_List l = linkList();
    // Up and Down rewrite the box only when the entry actually moved. Delete always rewrites it.
    if (Link_Up(l)) setLinkList(l);
}

void POI_Info::Command10_Click() {
    Link_List l = linkList();
    if (Link_Down(l)) setLinkList(l);
}

void POI_Info::Command11_Click() {
    Link_List l = linkList();
    Link_Delete(l);
    setLinkList(l);
}

// With internet access turned off, this button does nothing, even for a file link.
void POI_Info::Command12_Click() {
    if (Internet_Disabled) {
        userIo().message(Internet_Disabled_Message, QString(), MsgIcon::None);
        return;
    }
    const QString text = link2_->currentText();
    const Link_Open target = Link_Open_Target(text, record_.Source_File);
    if (target.kind == Link_Open::Refused) {
        userIo().message(Link_Refused_Message + text, QString(), MsgIcon::Exclamation);
        return;
    }
    // The callback captures the target by value, so it can report the outcome after this click has
    // returned.
    const auto verdict = [opened = target.target](bool started) {
        if (!started)
            userIo().message(QStringLiteral("No program could be started to open ") + opened,
                             QString(), MsgIcon::Exclamation);
    };
    if (target.kind == Link_Open::Url)
        platform::launcher().openUrl(target.target, verdict);
    else
        platform::launcher().openFile(target.target, verdict);
}

void POI_Info::Command7_Click() {
    const Link_List l = linkList();
    if (l.entries.isEmpty()) return;
    // A relative link is taken from the folder of the POI's file.
    const QString t = get_image_mp3(filter(l.entries.first(), 7), record_.Source_File, Kind_Sound);
    if (t.size() <= 1) return;
    Stop_Sound(Sound_Alias);
    // Any sound still playing is stopped before the new one starts. Play and stop then swap, and
    // Command8_Click swaps them back.
    Play_Sound(t, Sound_Alias);
    command7_->hide();
    command8_->show();
}

void POI_Info::Command8_Click() {
    Stop_Sound(Sound_Alias);
    command7_->show();
    command8_->hide();
}

// ---------------------------------------------------------------------------
// Categories

void POI_Info::loadCategories(const QStringList& entries, const QStringList& ticked) {
    // The items are rebuilt with itemChanged blocked. No row is left current, and the Selected box
    // shows the model's text for the ticked names.
    Category_Checklist model;
    model.load(entries, ticked);
    const QSignalBlocker block(categories_);
    categories_->clear();
    for (int i = 0; i < model.count(); ++i) {
        auto* item = new QListWidgetItem(model.shown(i), categories_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(model.ticked(i) ? Qt::Checked : Qt::Unchecked);
    }
    categories_->setCurrentRow(-1);
    categories_->clearSelection();
    text1_->setText(model.selectedText());
}

// The widget is the only store of the categories. The model is rebuilt from its rows on every
// call, so list rows and model indices match.
Category_Checklist POI_Info::categoryModel() const {
    QStringList entries;
    QStringList ticked;
    entries.reserve(categories_->count());
    // The list shows each category as the user reads it; the model keeps the stored form.
    for (int i = 0; i < categories_->count(); ++i) {
        const QListWidgetItem* item = categories_->item(i);
        const QString name = Category_Stored(item->text());
        entries.append(name);
        if (item->checkState() == Qt::Checked) ticked.append(name);
    }
    Category_Checklist model;
    model.load(entries, ticked);
    return model;
}

void POI_Info::Categories_ItemCheck() {
    text1_->setText(categoryModel().selectedText());
}

void POI_Info::Command15_Click() {
    const QString name = text2_->text();
    if (name.isEmpty()) return;
    Category_Checklist model = categoryModel();
    int at = -1;
    // A refused name shows the comma message and stays in the box. Added appends a row. Any other
    // result adds no row, and when at is set that existing row becomes current.
    switch (model.add(name, at)) {
    case Category_Checklist::Add_Result::Refused:
        userIo().message(Category_Checklist::Comma_Message, QString(), MsgIcon::Exclamation);
        return; // the name stays in the box to be mended
    case Category_Checklist::Add_Result::Added: {
        const QSignalBlocker block(categories_);
        auto* item = new QListWidgetItem(model.shown(at), categories_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        break;
    }
    default:
        break;
    }
    if (at >= 0) categories_->setCurrentRow(at);
    text2_->clear();
}

void POI_Info::Command24_Click() {
    const QList<QListWidgetItem*> chosen = categories_->selectedItems();
    if (!chosen.isEmpty()) {
        const int row = categories_->row(chosen.first());
        Category_Checklist model = categoryModel();
        // Only the first selected row is deleted, and only if the model agrees to remove it.
        if (model.remove(row)) delete categories_->takeItem(row);
    }
    Categories_ItemCheck();
    text2_->clear();
}

// ---------------------------------------------------------------------------
// Symbols

bool POI_Info::symbolChosen() const {
    // The symbol counts as chosen when the edit text equals the current item's text. Typed text
    // that matches no item is not chosen.
    const int i = symbol1_->currentIndex();
    return i >= 0 && symbol1_->itemText(i) == symbol1_->currentText();
}

// Visibility is tested relative to picture2_, so the result does not depend on whether the window
// itself is shown.
bool POI_Info::customPictureShown() const {
    return picture3_->isVisibleTo(picture2_);
}

void POI_Info::Symbol1_Click(int index) {
    if (index < 0) return;
    // Item index i maps to scroll position i - 1, so the empty entry 0 is -1. If the value
    // changes, valueChanged refreshes the preview. Otherwise it is refreshed directly.
    const int p = std::min(index - 1, hscroll1_->maximum());
    if (hscroll1_->value() != p) {
        hscroll1_->setValue(p); // refreshes the preview
        return;
    }
    HScroll1_Change(p);
}

void POI_Info::Symbol1_Change(const QString& text) {
    if (inSymbol_) return;
    (void)text;
    if (symbolChosen()) {
        Symbol1_Click(symbol1_->currentIndex());
        return;
    }
    // Typed text moves the bar to its top, the one-past-last position. Nothing is chosen there, so
    // the cell is -1 and the strip preview is cleared.
    if (hscroll1_->value() != hscroll1_->maximum())
        hscroll1_->setValue(hscroll1_->maximum());
    else
        HScroll1_Change(hscroll1_->value());
}

void POI_Info::HScroll1_Change(int p) {
    if (inSymbol_) return;
    // inSymbol_ blocks the re-entry caused by setCurrentIndex below, which fires editTextChanged
    // and valueChanged.
    inSymbol_ = true;
    const QString text = symbol1_->currentText();
    // A custom symbol's own bitmap covers the strip.
    picture3_->clear();
    // For a custom entry the overlay is shown even when its file is missing or fails to load,
    // which leaves it blank over the strip.
    if (text.contains(QLatin1String("Custom"))) {
        const QString file = Custom_Symbol_File(Custom_Symbol_Folder, text);
        QPixmap custom;
        if (!file.isEmpty() && QFileInfo::exists(file) && custom.load(file))
            picture3_->setPixmap(custom.scaled(24, 24, Qt::KeepAspectRatio));
        picture3_->show();
    } else {
        picture3_->hide();
    }

    const bool chosen = symbolChosen();
    const int last = symbol1_->count() - 1;
    int cell = -1;
    if (chosen && p + 1 >= 0 && p + 1 <= last) {
        const QVariant data = symbol1_->itemData(p + 1);
        cell = data.isValid() ? data.toInt() : -1;
    }
    previewCell_ = cell;
    if (cell >= 0) {
        // The icon is built pixel by pixel from the colour list. Missing pixels take 0xFFFFFFFF,
        // which is opaque white in ARGB32.
        const QList<std::uint32_t> colours = Map_Icon_Colours(cell + 1, 0xFFFFFFFFu);
        QImage icon(kMapIconSize, kMapIconSize, QImage::Format_ARGB32);
        for (int y = 0; y < kMapIconSize; ++y)
            for (int x = 0; x < kMapIconSize; ++x)
                icon.setPixel(x, y, colours.value(y * kMapIconSize + x, 0xFFFFFFFFu));
        picture2_->setPixmap(QPixmap::fromImage(icon));
    } else {
        picture2_->clear();
    }

    // The list follows the scroll bar; past the last entry the bar settles
    // one place back, on the last entry.
    const bool pastLast = chosen && p + 1 > last;
    if (chosen) symbol1_->setCurrentIndex(std::min(p + 1, last));
    inSymbol_ = false;
    // Example with the 85 built-in names plus the empty entry: the range is -1..85, and position
    // 85 would be item 86. After the guard is released, the bar moves to 84, which re-enters and
    // shows item 85, the last.
    if (pastLast && last >= 0) hscroll1_->setValue(last - 1);
}

// ---------------------------------------------------------------------------
// The main window's links

void Install_POI_Info(POI_List_Form& main) {
    // Both callbacks keep a pointer to the main window. Update reuses the open edit window or
    // makes one, then shows POI i. Create returns the open window, or a new one that is not yet
    // filled.
    MainWindowLinks& links = mainWindowLinks();
    POI_List_Form* form = &main;
    links.Update_POI_Info = [form](long& i) {
        // Current_POI first: the window being made shows that POI.
        Current_POI = i;
        POI_Info* info = POI_Info::instance();
        if (!info) info = new POI_Info(form);
        info->Update_POI_Info(i);
    };
    links.Create_POI_Info = [form]() -> QWidget* {
        if (POI_Info* open = POI_Info::instance()) return open;
        return new POI_Info(form);
    };
}

} // namespace qvn
