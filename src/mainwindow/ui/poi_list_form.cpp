#include "mainwindow/ui/poi_list_form.h"

#include "document/poi_distance.h"
#include "document/poi_store.h"
#include "document/poi_text.h"
#include "editwindow/symbol_list.h"
#include "formats/gpx/favorites.h"
#include "mainwindow/autosave.h"
#include "mainwindow/card_list.h"
#include "mainwindow/open_dispatch.h"
#include "mainwindow/recovery_file.h"
#include "mainwindow/save_dispatch.h"
#include "mainwindow/ui/autosave_timer.h"
#include "mainwindow/ui/help_command.h"
#include "mainwindow/ui/list_tools.h"
#include "platform/file_names.h"
#include "platform/save_commit.h"
#include "services/settings.h"
#include "services/sound_player.h"
#include "services/transcoder.h"
#include "services/ui/file_dialogs.h"
#include "services/ui/fitted_label.h"
#include "services/ui/progress_frame.h"
#include "services/units.h"
#include "services/user_io.h"
#include "web/ui/poi_page.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace qvn {

namespace {

POI_List_Form* g_form = nullptr;

const QColor kCardWhite(0xFF, 0xFF, 0xFF);
const QColor kCardSelected(0xC0, 0xC0, 0xFF); // &HFFC0C0 in the window library's BGR order

const char* kCardTip = "Click to preview. Double click to edit. Right click for more options.";

// Sets the shown text of a widget of any of the usual text kinds.
void setWidgetText(QWidget* w, const QString& text) {
    if (!w) return;
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable()) c->setEditText(text);
    }
}

// The Windows virtual key code of a Qt key; 0 for keys the list does not use.
int virtualKey(int key) {
    switch (key) {
    case Qt::Key_Home:
        return 36;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    default:
        break;
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    return 0;
}

int shiftMask(Qt::KeyboardModifiers m) {
    int s = 0;
    if (m & Qt::ShiftModifier) s |= 1;
    if (m & Qt::ControlModifier) s |= 2;
    if (m & Qt::AltModifier) s |= 4;
    return s;
}

// The wheel message's key state: mouse buttons and the Shift and Control keys.
int wheelKeys(const QWheelEvent* e) {
    int k = 0;
    if (e->buttons() & Qt::LeftButton) k |= 1;
    if (e->buttons() & Qt::RightButton) k |= 2;
    if (e->modifiers() & Qt::ShiftModifier) k |= 4;
    if (e->modifiers() & Qt::ControlModifier) k |= 8;
    if (e->buttons() & Qt::MiddleButton) k |= 16;
    return k;
}

// The input a disabled widget does not take: the mouse, the wheel and keys.
// Qt refuses it only when it reaches the widget itself, after every event
// filter has seen it. Drags and drops need nothing here: Qt offers them only
// to an enabled widget, before any filter sees them.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

bool isPlainWindow(const QWidget* w) {
    if (!w || !w->isWindow()) return false;
    Qt::WindowType t = w->windowType();
    return t == Qt::Window || t == Qt::Dialog || t == Qt::Sheet || t == Qt::Tool;
}

} // namespace

const QString No_Current_POI_Message =
    QStringLiteral("No POI is selected. Click the card of a POI first.");
const QString No_URL_Position_Notice =
    QStringLiteral("The current POI has no valid position for a URL.");

MainWindowLinks& mainWindowLinks() {
    static MainWindowLinks links;
    return links;
}

POI_List_Form* POI_List_Form::instance() {
    return g_form;
}

bool POI_List_Form::Busy() {
    return userIo().busy();
}

POI_List_Form::POI_List_Form(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("POI_List_Form"));
    setWindowTitle(Plain_Title);
    setProperty("tag", Plain_Title);
    setAcceptDrops(true);
    buildWidgets();
    buildMenus();
    resize(1000, 660);
    g_form = this;
    // A save into a named pipe that nobody reads, or that takes no more,
    // would hold the whole window: it waits under the window's progress box.
    platform::Output_Wait_Hook = &userIoOutputWait();

    Set_POI_List_Update_Hook([this] { POI_List_Update(); });
    Set_Select_Card_Hook([this] { POI_Name1_Click(); });
    Set_Recent_Files_Hook([this] { Refresh_Recent_Menu(); });
    Set_Save_Path_Hook([this](const QString& title, const QString& name, QString& path,
                              int& index) { return Ask_Save_Path(title, name, path, index); });
    Set_Caption_Hook([this](const QString& c) { setWindowTitle(c); });
    setWindowTitle(Caption());

    // Key preview, the wheel over the cards, and windows that disable this one
    // all pass through the application's event stream.
    qApp->installEventFilter(this);
    Install_List_Tools(*this);
    POI_List_Update();
    updateCommandStates();
    frame2_->setFocus(Qt::OtherFocusReason);
}

POI_List_Form::~POI_List_Form() {
    qApp->removeEventFilter(this);
    if (g_form == this) {
        g_form = nullptr;
        Set_POI_List_Update_Hook({});
        Set_Caption_Hook({});
        Set_Select_Card_Hook({});
        Set_Recent_Files_Hook({});
        Set_Save_Path_Hook({});
        platform::Output_Wait_Hook = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Widgets

void POI_List_Form::buildWidgets() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    setCentralWidget(central);
    auto* outer = new QHBoxLayout(central);

    // ---- Left: the cards ----
    auto* left = new QVBoxLayout;
    outer->addLayout(left, 0);

    auto* top = new QHBoxLayout;
    units_ = new QComboBox(central);
    units_->setObjectName(QStringLiteral("Units"));
    units_->addItems({QStringLiteral("Metric"), QStringLiteral("Imperial/US")});
    units_->setCurrentIndex(Units_Index());
    // The list's keys (Page Down, the arrows, Home, End) must not flip the
    // units too: the box takes keys only after a click into it.
    units_->setFocusPolicy(Qt::ClickFocus);
    connect(units_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Keep the unit global in step with the box the cards read.
        if (i >= 0) Display_Units = units_->itemText(i);
        POI_List_Update();
        // The refresh empties the detail page's card line; the POI shown has not changed.
        page_->Refresh_Card_Line();
    });
    // A unit chosen, the keys go back to the list (once its list has closed).
    connect(units_, &QComboBox::activated, this, [this] {
        QTimer::singleShot(0, this, [this] { frame2_->setFocus(Qt::OtherFocusReason); });
    });
    top->addWidget(units_);
    top->addStretch(1);
    auto* cntCaption = new QLabel(QStringLiteral("POIs:"), central);
    cntCaption->setObjectName(QStringLiteral("POI_Cnt_Caption"));
    top->addWidget(cntCaption);
    poiCnt_ = new QLabel(QStringLiteral("0"), central);
    poiCnt_->setObjectName(QStringLiteral("POI_Cnt"));
    poiCnt_->setMinimumWidth(60);
    top->addWidget(poiCnt_);
    left->addLayout(top);

    auto* cardsRow = new QHBoxLayout;
    frame2_ = new QFrame(central);
    frame2_->setObjectName(QStringLiteral("Frame2"));
    // The cards are 420 pixels wide where there is room, and narrower (their
    // texts cut) in a small window, so that no part of it lies over another.
    frame2_->setMinimumWidth(300);
    frame2_->setMaximumWidth(420);
    // The card list holds the keyboard focus: the first place in the window
    // that takes it, at start-up and whenever the window gets it back.
    frame2_->setFocusPolicy(Qt::StrongFocus);
    auto* cards = new QVBoxLayout(frame2_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(6);
    cards->addSpacerItem(new QSpacerItem(420, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    for (int k = 0; k < 4; ++k) {
        auto* f = new QFrame(frame2_);
        f->setObjectName(QStringLiteral("Frame1"));
        f->setProperty("index", k);
        f->setFrameShape(QFrame::Box);
        f->setAutoFillBackground(true);
        f->setMinimumHeight(64);
        QSizePolicy fp(QSizePolicy::Preferred, QSizePolicy::Expanding);
        fp.setRetainSizeWhenHidden(true); // an empty card keeps its place on the page
        f->setSizePolicy(fp);
        auto* row = new QHBoxLayout(f);
        row->setContentsMargins(0, 0, 6, 0);
        auto* strip = new QLabel(f);
        strip->setObjectName(QStringLiteral("Label3"));
        strip->setProperty("index", k);
        strip->setFixedWidth(10);
        strip->setAutoFillBackground(true);
        row->addWidget(strip);
        auto* texts = new QVBoxLayout;
        // Long names and addresses are cut with "..." at the card's edge.
        QLabel* name = new FittedLabel(f);
        name->setObjectName(QStringLiteral("POI_Name%1").arg(k + 1));
        QFont nf = name->font();
        nf.setBold(true);
        nf.setPointSizeF(nf.pointSizeF() * 1.25);
        name->setFont(nf);
        name->setTextFormat(Qt::PlainText);
        QLabel* addr = new FittedLabel(f);
        addr->setObjectName(QStringLiteral("POI_Addr%1").arg(k + 1));
        addr->setTextFormat(Qt::PlainText);
        for (QLabel* l : {name, addr}) {
            l->setToolTip(QString::fromLatin1(kCardTip));
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        texts->addStretch(1);
        texts->addWidget(name);
        texts->addWidget(addr);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        auto* dist = new QLabel(f);
        dist->setObjectName(QStringLiteral("Label4"));
        dist->setProperty("index", k);
        dist->setAutoFillBackground(true);
        dist->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        dist->setFixedWidth(80);
        row->addWidget(dist);
        for (QLabel* l : {strip, name, addr, dist}) l->installEventFilter(this);
        // The card's own margins answer like its labels, so the whole card is one target.
        f->installEventFilter(this);
        name->setAcceptDrops(k == 0);
        frame1_[size_t(k)] = f;
        name_[size_t(k)] = name;
        addr_[size_t(k)] = addr;
        label3_[size_t(k)] = strip;
        label4_[size_t(k)] = dist;
        cards->addWidget(f, 1);
        applyHighlight(k, false);
    }
    cardsRow->addWidget(frame2_);

    auto* bar = new QVBoxLayout;
    command3_ = new QPushButton(QStringLiteral("\u25B2"), central);
    command3_->setObjectName(QStringLiteral("Command3"));
    vscroll1_ = new QScrollBar(Qt::Vertical, central);
    vscroll1_->setObjectName(QStringLiteral("VScroll1"));
    vscroll1_->setMinimum(1);
    vscroll1_->setPageStep(4);
    vscroll1_->setSingleStep(1);
    {
        // The paging buttons keep their places when the bar is hidden.
        QSizePolicy sp = vscroll1_->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        vscroll1_->setSizePolicy(sp);
    }
    command4_ = new QPushButton(QStringLiteral("\u25BC"), central);
    command4_->setObjectName(QStringLiteral("Command4"));
    for (QPushButton* b : {command3_, command4_}) b->setFixedWidth(40);
    bar->addWidget(command3_);
    bar->addWidget(vscroll1_, 1, Qt::AlignHCenter);
    bar->addWidget(command4_);
    cardsRow->addLayout(bar);
    left->addLayout(cardsRow, 1);
    connect(command3_, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(command4_, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(vscroll1_, &QScrollBar::valueChanged, this, [this] {
        if (!updatingScroll_) VScroll1_Change();
    });

    progressHost_ = new QWidget(central);
    progressHost_->setObjectName(QStringLiteral("Progress_Host"));
    auto* ph = new QVBoxLayout(progressHost_);
    ph->setContentsMargins(0, 0, 0, 0);
    left->addWidget(progressHost_);
    progress_ = new ProgressFrame(progressHost_);
    ph->addWidget(progress_);
    progress_->hide();

    auto makeButton = [&](const QString& name, const QString& caption, QLayout* into) {
        auto* b = new QPushButton(caption, central);
        b->setObjectName(name);
        into->addWidget(b);
        return b;
    };
    auto* buttons = new QHBoxLayout;
    auto* command5 = makeButton(QStringLiteral("Command5"), QStringLiteral("Previous"), buttons);
    auto* command1 = makeButton(QStringLiteral("Command1"), QStringLiteral("Add New POI"), buttons);
    command2_ = makeButton(QStringLiteral("Command2"), QStringLiteral("Search by name"), buttons);
    auto* command8 = makeButton(QStringLiteral("Command8"), QStringLiteral("More"), buttons);
    left->addLayout(buttons);
    connect(command5, &QPushButton::clicked, this,
            [this] { Hint(QStringLiteral("Turn your head left! LOL!")); });
    connect(command8, &QPushButton::clicked, this, [this] { Hint(QStringLiteral("Look below!")); });
    connect(command1, &QPushButton::clicked, this,
            [this] { runCommand(QStringLiteral("Command1")); });
    connect(command2_, &QPushButton::clicked, this,
            [this] { runCommand(QStringLiteral("Command2")); });

    // ---- Right: the detail page ----
    auto* right = new QVBoxLayout;
    outer->addLayout(right, 1);
    auto* head = new QHBoxLayout;
    label20_ = new QLabel(QStringLiteral("Map"), central);
    label20_->setObjectName(QStringLiteral("Label20"));
    QFont hf = label20_->font();
    hf.setBold(true);
    label20_->setFont(hf);
    head->addWidget(label20_);
    head->addStretch(1);
    command6_ = makeButton(QStringLiteral("Command6"), QStringLiteral("Map"), head);
    command6_->setToolTip(QStringLiteral("Click this button to display the Map"));
    command12_ = makeButton(QStringLiteral("Command12"), QStringLiteral("Image"), head);
    command12_->setToolTip(QStringLiteral("Click this button to display the Image"));
    command13_ = makeButton(QStringLiteral("Command13"), QString(), head);
    command13_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    command13_->setToolTip(QStringLiteral("Play WAV or MP3 files"));
    command15_ = makeButton(QStringLiteral("Command15"), QString(), head);
    command15_->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    command15_->setToolTip(QStringLiteral("Play WAV or MP3 files"));
    command15_->setVisible(false);
    auto* command10 = makeButton(QStringLiteral("Command10"), QStringLiteral("\u25B2"), head);
    auto* command11 = makeButton(QStringLiteral("Command11"), QStringLiteral("\u25BC"), head);
    for (QPushButton* b : {command13_, command15_, command10, command11}) b->setFixedWidth(36);
    right->addLayout(head);
    connect(command6_, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(command12_, &QPushButton::clicked, this, [this] { Command12_Click(); });
    connect(command13_, &QPushButton::clicked, this, [this] { Command13_Click(); });
    connect(command15_, &QPushButton::clicked, this, [this] { Command15_Click(); });
    connect(command10, &QPushButton::clicked, this,
            [this] { Hint(QStringLiteral("Use the scroll bar if needed")); });
    connect(command11, &QPushButton::clicked, this,
            [this] { Hint(QStringLiteral("Use the scroll bar if needed!")); });

    detailHost_ = new QFrame(central);
    detailHost_->setObjectName(QStringLiteral("Detail_Host"));
    static_cast<QFrame*>(detailHost_)->setFrameShape(QFrame::StyledPanel);
    auto* dh = new QVBoxLayout(detailHost_);
    dh->setContentsMargins(0, 0, 0, 0);
    right->addWidget(detailHost_, 1);
    // The detail page: it drives this window's Command12, Command13, Command15
    // and Timer1, which it finds by their names.
    page_ = new POI_Page(detailHost_);
    dh->addWidget(page_);
    connect(page_, &POI_Page::imageDoubleClicked, this, [this] { Image1_DblClick(); });

    dupHost_ = new QWidget(central);
    dupHost_->setObjectName(QStringLiteral("Duplicates_Host"));
    auto* duh = new QVBoxLayout(dupHost_);
    duh->setContentsMargins(0, 0, 0, 0);
    // Shown with the panel it holds, whose list then takes most of the room.
    right->addWidget(dupHost_, 2);
    dupHost_->hide();

    auto* foot = new QHBoxLayout;
    auto* command14 = makeButton(QStringLiteral("Command14"), QStringLiteral("Previous"), foot);
    foot->addStretch(1);
    auto* command7 = makeButton(QStringLiteral("Command7"), QStringLiteral("Save"), foot);
    auto* command9 = makeButton(QStringLiteral("Command9"), QStringLiteral("Go !"), foot);
    right->addLayout(foot);
    connect(command14, &QPushButton::clicked, this,
            [this] { Hint(QStringLiteral("Just look up!")); });
    connect(command9, &QPushButton::clicked, this,
            [this] { Hint(QStringLiteral("Have a nice trip!")); });
    connect(command7, &QPushButton::clicked, this,
            [this] { runCommand(QStringLiteral("Command7")); });

    // The focus parks here after the small map loads, so keys keep reaching the list.
    text3_ = new QLineEdit(central);
    text3_->setObjectName(QStringLiteral("Text3"));
    text3_->setFixedSize(1, 1);
    text3_->setFrame(false);
    foot->addWidget(text3_);

    // The all-POI map and Street View cover the cards in this frame.
    mapFrame_ = new QWidget(central);
    mapFrame_->setObjectName(QStringLiteral("Map_Frame"));
    mapFrame_->setAutoFillBackground(true);
    auto* mh = new QVBoxLayout(mapFrame_);
    mh->setContentsMargins(0, 0, 0, 0);
    mapFrame_->hide();

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setSingleShot(true);
    connect(timer1_, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    // The recovery auto-save (Timer2) ticks from the start.
    recoveryFile_ = Recovery_File();
    autosave_ = new AutosaveTimer(recoveryFile_, this);
}

void POI_List_Form::setRecoveryFile(const QString& path) {
    recoveryFile_ = path;
    autosave_->recoveryPath = path;
}

void POI_List_Form::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (mapFrame_ && centralWidget()) mapFrame_->setGeometry(centralWidget()->rect());
}

// ---------------------------------------------------------------------------
// Menus

QAction* POI_List_Form::addItem(QMenu* menu, const QString& name, const QString& caption,
                                const QKeySequence& shortcut) {
    QAction* a = nullptr;
    if (caption == QLatin1String("-")) {
        a = menu->addSeparator();
    } else {
        a = menu->addAction(caption);
        if (!shortcut.isEmpty()) a->setShortcut(shortcut);
        connect(a, &QAction::triggered, this, [this, name] { runCommand(name); });
    }
    a->setObjectName(name);
    return a;
}

void POI_List_Form::buildMenus() {
    QMenuBar* bar = menuBar();
    auto menu = [&](const QString& name, const QString& caption) {
        QMenu* m = bar->addMenu(caption);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        connect(m, &QMenu::aboutToShow, this, [this] { updateCommandStates(); });
        return m;
    };
    const auto ctrl = [](char c) {
        return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_A + (c - 'A')));
    };

    QMenu* file = menu(QStringLiteral("Menu_File"), QStringLiteral("&File"));
    addItem(file, QStringLiteral("Menu_File_New"), QStringLiteral("&New"));
    addItem(file, QStringLiteral("Menu_File_Open"), QStringLiteral("&Open..."), ctrl('O'));
    addItem(file, QStringLiteral("Menu_file_Append"), QStringLiteral("&Merge Open..."), ctrl('M'));
    QAction* openDir =
        addItem(file, QStringLiteral("Menu_File_Open_Dir"), QStringLiteral("Open Recursive"));
    openDir->setVisible(false);
    openDir->setEnabled(false);
    addItem(file, QStringLiteral("Menu_File_Save"), QStringLiteral("&Save"), ctrl('S'));
    addItem(file, QStringLiteral("Menu_File_Save_As"), QStringLiteral("Save &As..."), ctrl('A'));
    addItem(file, QStringLiteral("sep8"), QStringLiteral("-"));
    QMenu* saveBy = file->addMenu(QStringLiteral("Export by"));
    saveBy->setObjectName(QStringLiteral("Menu_File_Save_By1"));
    saveBy->menuAction()->setObjectName(QStringLiteral("Menu_File_Save_By1"));
    const QStringList byCaptions = {QStringLiteral("State..."), QStringLiteral("Category..."),
                                    QStringLiteral("Symbol..."), QStringLiteral("Filename..."),
                                    QStringLiteral("Country...")};
    for (int i = 1; i <= 5; ++i) {
        QAction* a = saveBy->addAction(byCaptions.at(i - 1));
        a->setObjectName(QStringLiteral("Menu_File_Save_By"));
        a->setProperty("index", i);
        connect(a, &QAction::triggered, this, [this, i] {
            if (!Busy()) Menu_File_Save_By_Click(i);
        });
    }
    addItem(file, QStringLiteral("sep7"), QStringLiteral("-"));
    addItem(file, QStringLiteral("Menu_File_Open_Favorites"),
            QStringLiteral("Open Garmin Favorites"), ctrl('G'));
    addItem(file, QStringLiteral("Menu_File_Save_Favorites"),
            QStringLiteral("Save to Garmin Favorites"));
    sep1_ = addItem(file, QStringLiteral("sep1"), QStringLiteral("-"));
    sep1_->setVisible(false);
    for (int i = 0; i <= 10; ++i) {
        QAction* a = i == 0 ? file->addSeparator() : file->addAction(QString());
        a->setObjectName(QStringLiteral("File_Open_History"));
        a->setProperty("index", i);
        a->setVisible(false);
        if (i > 0)
            connect(a, &QAction::triggered, this, [this, i] {
                if (!Busy()) File_Open_History_Click(i);
            });
        history_[size_t(i)] = a;
    }
    sep2_ = addItem(file, QStringLiteral("Sep2"), QStringLiteral("-"));
    sep2_->setVisible(false);
    addItem(file, QStringLiteral("Menu_File_exit"), QStringLiteral("E&xit"), ctrl('X'));

    QMenu* edit = menu(QStringLiteral("Menu_Edit"), QStringLiteral("&Edit"));
    addItem(edit, QStringLiteral("Menu_Find"), QStringLiteral("&Find..."), ctrl('F'));
    addItem(edit, QStringLiteral("Menu_Find_Next"), QStringLiteral("Find Next"), Qt::Key_F3);
    addItem(edit, QStringLiteral("Menu_Replace_Field"), QStringLiteral("&Replace Field..."),
            ctrl('R'));
    addItem(edit, QStringLiteral("Menu_Find_Duplicates"), QStringLiteral("Find &Duplicates..."),
            ctrl('D'));
    addItem(edit, QStringLiteral("Menu_Find_POI_Route"), QStringLiteral("Find &POI on Route"));

    QMenu* opt = menu(QStringLiteral("MEnu_Option"), QStringLiteral("&Options"));
    addItem(opt, QStringLiteral("Menu_CSV_4Fields"), QStringLiteral("4-Column CSV Fields"));
    addItem(opt, QStringLiteral("Menu_CSV_Fields"), QStringLiteral("M-Column CSV Fields..."));
    addItem(opt, QStringLiteral("Menu_Preferences"), QStringLiteral("&Preferences..."), ctrl('P'));
    addItem(opt, QStringLiteral("sep9"), QStringLiteral("-"));
    internet_ = addItem(opt, QStringLiteral("Menu_Options_Internet"),
                        QStringLiteral("Enable Internet"), ctrl('W'));
    internet_->setCheckable(true);
    internet_->setChecked(true);

    QMenu* tools = menu(QStringLiteral("Menu_Tools"), QStringLiteral("&Tools"));
    addItem(tools, QStringLiteral("Menu_Sort_Name"), QStringLiteral("Sort by &Name"), ctrl('N'));
    addItem(tools, QStringLiteral("Menu_Sort_Location"), QStringLiteral("Sort by &Location"),
            ctrl('L'));
    addItem(tools, QStringLiteral("Menu_Sort_State"), QStringLiteral("Sort by S&tate"), ctrl('T'));
    addItem(tools, QStringLiteral("Menu_Sort_City"), QStringLiteral("Sort by C&ity"), ctrl('I'));
    addItem(tools, QStringLiteral("Menu_Sort_Route"), QStringLiteral("Sort by &Best Route"),
            ctrl('B'));
    addItem(tools, QStringLiteral("Menu_Sort_Category"), QStringLiteral("Sort by Categor&y"),
            ctrl('Y'));
    addItem(tools, QStringLiteral("sep3"), QStringLiteral("-"));
    addItem(tools, QStringLiteral("Menu_Tools_GoogleEarth"),
            QStringLiteral("Open in GoogleEarth(tm)"), Qt::Key_F9);
    addItem(tools, QStringLiteral("Menu_Tools_MapSource_Edit"), QStringLiteral("Open in MapSource"),
            Qt::Key_F6);
    addItem(tools, QStringLiteral("Menu_Tools_BaseCamp_Edit"), QStringLiteral("Open in BaseCamp"),
            Qt::Key_F11);
    addItem(tools, QStringLiteral("sep5"), QStringLiteral("-"));
    addItem(tools, QStringLiteral("Menu_Tools_POILoader"), QStringLiteral("Start POILoader"),
            Qt::Key_F8);
    addItem(tools, QStringLiteral("Menu_Tools_MapSource"), QStringLiteral("Start MapSource"),
            Qt::Key_F7);
    addItem(tools, QStringLiteral("sep6"), QStringLiteral("-"));
    addItem(tools, QStringLiteral("Menu_Tools_Batch_Reverse_Geocoding"),
            QStringLiteral("Batch Reverse Geocoding"), Qt::Key_F4);
    addItem(tools, QStringLiteral("Menu_Tools_Batch_Geocoding"), QStringLiteral("Batch Geocoding"),
            Qt::Key_F5);

    QMenu* view = menu(QStringLiteral("Menu_View"), QStringLiteral("&View"));
    addItem(view, QStringLiteral("Menu_View_on_Map"), QStringLiteral("View All POIs on Map"),
            ctrl('V'));
    addItem(view, QStringLiteral("Menu_View_Streetview"), QStringLiteral("Show Street View"));

    QMenu* help = menu(QStringLiteral("Menu_Help"), QStringLiteral("&Help"));
    addItem(help, QStringLiteral("mnuShowHelp"), QStringLiteral("Contents..."));
    addItem(help, QStringLiteral("mnuShowHelpContents"), QStringLiteral("Index..."));
    addItem(help, QStringLiteral("mnuShowHelpSearch"), QStringLiteral("Search..."));
    addItem(help, QStringLiteral("Menu_About_Help"), QStringLiteral("About Help..."));
    addItem(help, QStringLiteral("sep4"), QStringLiteral("-"));
    addItem(help, QStringLiteral("Menu_Help_About"), QStringLiteral("About..."));

    // The card menu: a top-level menu of its own that only ever pops up.
    menuRightClick_ = new QMenu(QStringLiteral("Right_Click"), this);
    menuRightClick_->setObjectName(QStringLiteral("Menu_Right_Click"));
    connect(menuRightClick_, &QMenu::aboutToShow, this, [this] { updateCommandStates(); });
    addItem(menuRightClick_, QStringLiteral("Menu_Add_New_POI"), QStringLiteral("Add New POI"));
    addItem(menuRightClick_, QStringLiteral("Menu_Delete_POI"),
            QStringLiteral("Delete Highlighted POI"));
    addItem(menuRightClick_, QStringLiteral("Menu_Set_Location"),
            QStringLiteral("Set as Current Location"));
    addItem(menuRightClick_, QStringLiteral("Menu_Copy_Clipboard"),
            QStringLiteral("Copy POI Info to Clipboard"));
    addItem(menuRightClick_, QStringLiteral("Menu_URL_Clipboard"),
            QStringLiteral("Copy POI as URL to Clipboard"));
    addItem(menuRightClick_, QStringLiteral("Menu_GoogleEarth_Current"),
            QStringLiteral("Open in GoogleEarth(tm)"));
    addItem(menuRightClick_, QStringLiteral("Menu_View_Streetview2"),
            QStringLiteral("Open in StreetView(tm)"));

    // The window's own commands.
    bindCommand(
        QStringLiteral("Command1"), [this] { Command1_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_Add_New_POI"), [this] { Command1_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_Delete_POI"), [this] { Menu_Delete_POI_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_Set_Location"), [this] { Menu_Set_Location_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_Copy_Clipboard"), [this] { Menu_Copy_Clipboard_Click(); }, false);
    bindCommand(
        QStringLiteral("Menu_URL_Clipboard"), [this] { Menu_URL_Clipboard_Click(); }, false);
    bindCommand(
        QStringLiteral("Menu_View_Streetview2"),
        [this] { runCommand(QStringLiteral("Menu_View_Streetview")); }, false);
    bindCommand(
        QStringLiteral("Menu_Options_Internet"), [this] { Menu_Options_Internet_Click(); }, false);
    bindCommand(
        QStringLiteral("Menu_Preferences"), [this] { Menu_Preferences_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_CSV_Fields"), [this] { Menu_CSV_Fields_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_CSV_4Fields"), [this] { Menu_CSV_4Fields_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_Help_About"), [this] { Menu_Help_About_Click(); }, false);
    bindCommand(
        QStringLiteral("mnuShowHelp"), [this] { Help_Command(1); }, false);
    bindCommand(
        QStringLiteral("mnuShowHelpContents"), [this] { Help_Command(2); }, false);
    bindCommand(
        QStringLiteral("mnuShowHelpSearch"), [this] { Help_Command(3); }, false);
    bindCommand(
        QStringLiteral("Menu_About_Help"), [this] { Help_Command(15); }, false);
    bindCommand(
        QStringLiteral("Menu_File_New"), [this] { Menu_File_New_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_File_Open"), [this] { Menu_File_Open_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_file_Append"), [this] { Menu_file_Append_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_File_Save"), [this] { Menu_File_Save_Click(); }, true);
    bindCommand(
        QStringLiteral("Command7"), [this] { Menu_File_Save_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_File_Save_As"), [this] { Menu_File_Save_As_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_File_exit"), [this] { Menu_File_exit_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_File_Open_Favorites"), [] { Menu_File_Open_Favorites_Click(); }, true);
    bindCommand(
        QStringLiteral("Menu_File_Save_Favorites"), [] { Menu_File_Save_Favorites_Click(); }, true);
}

void POI_List_Form::bindCommand(const QString& name, std::function<void()> fn, bool changesList) {
    commands_[name] = Command{std::move(fn), changesList};
}

void POI_List_Form::setCommand(const QString& name, std::function<void()> fn, bool changesList) {
    bindCommand(name, std::move(fn), changesList);
    updateCommandStates();
}

void POI_List_Form::runCommand(const QString& name) {
    auto it = commands_.find(name);
    if (it == commands_.end() || !it->second.fn) return;
    // A command that changes the list must not run inside a long operation
    // that is walking the same list.
    if (it->second.changesList && Busy()) return;
    auto fn = it->second.fn; // the command may replace itself
    fn();
}

void POI_List_Form::updateCommandStates() {
    const bool busy = Busy();
    internet_->setChecked(!Internet_Disabled); // also after Preferences changed it
    for (const char* name : {"Command1", "Command7"})
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(name)))
            b->setEnabled(!busy && Command_Available(QString::fromLatin1(name)));
    for (QAction* a : findChildren<QAction*>()) {
        const QString name = a->objectName();
        if (name.isEmpty() || a->isSeparator() || a->menu()) continue;
        if (name == QLatin1String("Menu_File_Open_Dir")) continue;
        if (name == QLatin1String("File_Open_History") ||
            name == QLatin1String("Menu_File_Save_By")) {
            a->setEnabled(!busy);
            continue;
        }
        auto it = commands_.find(name);
        if (it == commands_.end() || !it->second.fn || !Command_Available(name)) {
            // Its window is not part of the program yet.
            a->setEnabled(false);
            continue;
        }
        a->setEnabled(!(busy && it->second.changesList));
    }
}

bool POI_List_Form::Command_Available(const QString& name) const {
    // Commands that only pass on to another window's command.
    if (name == QLatin1String("Menu_View_Streetview2")) {
        auto it = commands_.find(QStringLiteral("Menu_View_Streetview"));
        return it != commands_.end() && it->second.fn;
    }
    if (name == QLatin1String("Menu_Add_New_POI") || name == QLatin1String("Command1"))
        return bool(mainWindowLinks().Create_POI_Info);
    return true;
}

// ---------------------------------------------------------------------------
// Cards and paging

int POI_List_Form::unitsIndex() const {
    return units_->currentIndex();
}

void POI_List_Form::POI_List_Update() {
    const long count = POI_Count();
    // A list that shrank under the page (a delete, a route filter, a
    // duplicates delete) shows its last page: never empty cards over POIs.
    if (Page_Top > count) Page_Top = Page_Of(count);
    const int units = unitsIndex();
    for (int k = 0; k < 4; ++k) {
        const long i = Page_Top + k;
        // Mode 1 writes label captions, whose "&&" stands for one "&"; these
        // labels show plain text.
        name_[size_t(k)]->setText(Caption_Text(filter(POI_Array.field(i, PoiField::Name), 1)));
        addr_[size_t(k)]->setText(Caption_Text(filter(get_second_line(i), 1)));
        label4_[size_t(k)]->setText(Distance_Caption(POI_Array.distance(i), units));
    }
    poiCnt_->setText(QString::number(count));

    const ScrollFigures sf = Scroll_Figures(count, Page_Top);
    Scroll_Step = sf.step;
    updatingScroll_ = true;
    vscroll1_->setVisible(sf.visible);
    vscroll1_->setRange(1, int(sf.maximum < 1 ? 1 : sf.maximum));
    vscroll1_->setValue(int(sf.value));
    updatingScroll_ = false;

    for (int k = 0; k < 4; ++k)
        frame1_[size_t(k)]->setVisible(!(count == 0 || Page_Top + k > count));
    command4_->setEnabled(Page_Top + 3 < count && count >= 5);
    command3_->setEnabled(Page_Top >= 2);
    command2_->setEnabled(count >= 1);

    if (QWidget* body = detailHost_->findChild<QWidget*>(QStringLiteral("Body"))) {
        setWidgetText(body, QString());
        body->setVisible(true);
    }
}

void POI_List_Form::applyHighlight(int k, bool on) {
    const QColor c = on ? kCardSelected : kCardWhite;
    for (QWidget* w :
         {static_cast<QWidget*>(frame1_[size_t(k)]), static_cast<QWidget*>(label3_[size_t(k)]),
          static_cast<QWidget*>(label4_[size_t(k)])}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, c);
        w->setPalette(p);
    }
}

void POI_List_Form::Clear_Card_Highlight() {
    for (int k = 0; k < 4; ++k) applyHighlight(k, false);
}

void POI_List_Form::Select_Card(int k) {
    if (k < 0 || k > 3) return;
    // A card past the end of a list that holds POIs stands for the last one,
    // so the detail page shows a POI whenever there is one.
    const long count = POI_Count();
    if (count > 0 && Page_Top <= count && Page_Top + k > count) k = int(count - Page_Top);
    Clear_Card_Highlight();
    applyHighlight(k, true);
    page_->Update_POI_Page(Page_Top + k);
}

void POI_List_Form::Select_POI(long i) {
    Page_Top = Page_Of(i);
    POI_List_Update();
    const long d = i - Page_Top;
    if (d >= 0) Select_Card(int(d % 4));
}

void POI_List_Form::Command3_Click() {
    Page_Top = Page_Top >= 5 ? Page_Top - 4 : 1;
    POI_List_Update();
    POI_Name1_Click();
}

void POI_List_Form::Command4_Click() {
    const long count = POI_Count();
    if (Page_Top < count - 3) {
        Page_Top += 4;
    } else {
        Page_Top = count - 3;
        if (Page_Top < 1) Page_Top = 1;
        if (count == 0) Page_Top = 0;
    }
    POI_List_Update();
    POI_Name1_Click();
}

void POI_List_Form::VScroll1_Change() {
    const long count = POI_Count();
    if (count <= 4) return;
    Current_POI = long(vscroll1_->value()) * Scroll_Step;
    if (Current_POI < 1 || Current_POI > count) return;
    Page_Top = Page_Of(Current_POI);
    POI_List_Update();
    Select_Card(int((Current_POI - Page_Top) % 4));
}

void POI_List_Form::Timer1_Timer() {
    timer1_->stop();
    page_->Small_Map_Load();
    // While the map covers the list its keys are the map's: the search box
    // under it takes the focus only when it can be seen.
    if (isEnabled() && text3_->isVisible() && !Map_Shown()) text3_->setFocus();
}

// ---------------------------------------------------------------------------
// Keyboard and wheel

void POI_List_Form::Form_KeyDown(int keyCode, int shift) {
    const long count = POI_Count();
    switch (keyCode) {
    case 36: // Home
        Current_POI = 1;
        Select_POI(1);
        break;
    case 35: // End
        Current_POI = count;
        Select_POI(count);
        break;
    case 46: // Delete
        if (count > 0 && !Busy()) Menu_Delete_POI_Click();
        break;
    case 38: // Up
        if (Current_POI >= 2) {
            Current_POI -= 1;
            Select_POI(Current_POI);
        }
        break;
    case 40: // Down
        if (Current_POI < count) {
            Current_POI += 1;
            Select_POI(Current_POI);
        }
        break;
    case 33: // Page Up
        if (command3_->isEnabled()) Command3_Click();
        break;
    case 34: // Page Down
        if (command4_->isEnabled()) Command4_Click();
        break;
    default:
        break;
    }
    if (shift != 0 || keyCode < 65 || keyCode > 90) return;
    const long found = Find_Letter_POI(keyCode, Current_POI);
    if (found > 0) {
        Current_POI = found;
        Select_POI(found);
    }
}

bool POI_List_Form::Over_Cards(long x, long y) const {
    // The card area on the screen, whatever the layout and the window's place.
    const QRect band(frame2_->mapToGlobal(QPoint(0, 0)), frame2_->size());
    return x > band.left() && x < band.right() && y > band.top() && y < band.bottom();
}

void POI_List_Form::MouseWheel(long keys, long rotation, long x, long y) {
    if (Over_Cards(x, y)) {
        const int min = vscroll1_->minimum();
        const int max = vscroll1_->maximum();
        int v = vscroll1_->value();
        if (rotation > 0) {
            v -= 4;
            if (v < min) v = min;
        } else {
            v += 4;
            if (v > max - 3) v = max - 3;
        }
        vscroll1_->setValue(v); // runs VScroll1_Change when the value moves
        return;
    }
    if (mainWindowLinks().Duplicates_Wheel) mainWindowLinks().Duplicates_Wheel(rotation);
}

// ---------------------------------------------------------------------------
// Event stream: card mouse handling, key preview, wheel, disabling windows

bool POI_List_Form::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();

    // While another window holds this one disabled (the edit window,
    // Preferences, a tool window), nothing in it takes input. The card
    // handling below, the wheel hook and the detail page's picture all come
    // before Qt's own check of the disabled state; as the application's
    // filter this sees each event first, so one check here covers them all.
    if (!isEnabled() && isInput(type)) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Ends here as taken, so that it goes on to no parent either.
        if (w && w->window() == this) return true;
    }

    // Card labels: click, double-click, right button.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        for (int k = 0; k < 4; ++k) {
            if (watched != name_[size_t(k)] && watched != addr_[size_t(k)] &&
                watched != label3_[size_t(k)] && watched != label4_[size_t(k)] &&
                watched != frame1_[size_t(k)])
                continue;
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::RightButton) {
                // The menu acts on the POI of the card clicked.
                if (type == QEvent::MouseButtonPress && Page_Top + k <= POI_Count()) Select_Card(k);
                menuRightClick_->popup(me->globalPosition().toPoint());
                return true;
            }
            if (me->button() != Qt::LeftButton) return false;
            if (type == QEvent::MouseButtonPress) {
                Select_Card(k);
            } else {
                // The press before the double-click has already selected the card.
                long i = Page_Top + k;
                if (mainWindowLinks().Update_POI_Info && !Busy())
                    mainWindowLinks().Update_POI_Info(i);
            }
            return true;
        }
    }

    // Text dropped on the first card's name is shown as it came.
    if (watched == name_[0] && (type == QEvent::DragEnter || type == QEvent::Drop)) {
        auto* de = static_cast<QDropEvent*>(event);
        if (de->mimeData()->hasUrls()) return false; // files go to the window
        if (type == QEvent::DragEnter) {
            de->acceptProposedAction();
            return true;
        }
        de->acceptProposedAction();
        userIo().message(de->mimeData()->text());
        return true;
    }

    if (type == QEvent::ShortcutOverride) {
        // The menus' shortcuts come before a text box's own keys (Ctrl+X is
        // Exit, Ctrl+A Save As, Ctrl+V the map), as they always did.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            auto* ke = static_cast<QKeyEvent*>(event);
            const QKeySequence pressed(ke->keyCombination());
            for (QAction* a : findChildren<QAction*>())
                if (!a->shortcut().isEmpty() && a->shortcut() == pressed) {
                    event->ignore();
                    return true;
                }
        }
        return false;
    }

    // While the map frame covers the cards, the list and every control under
    // the frame take no keys: nobody sees what they would change. The map's
    // own controls keep theirs, and so does the menu bar.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && Map_Shown()) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            if (centralWidget()->isAncestorOf(w) && !mapFrame_->isAncestorOf(w)) return true;
            return false;
        }
    }
    // The map frame closed: the keys go back to the list.
    if (watched == mapFrame_ && type == QEvent::Hide && !event->spontaneous() && isEnabled() &&
        isVisible())
        frame2_->setFocus(Qt::OtherFocusReason);

    if (type == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            // Each key once: at the widget that has the focus (or the window itself).
            QWidget* focus = QApplication::focusWidget();
            if (w == focus || (!focus && w == this)) {
                auto* ke = static_cast<QKeyEvent*>(event);
                const int vk = virtualKey(ke->key());
                if (vk) Form_KeyDown(vk, shiftMask(ke->modifiers()));
            }
        }
        return false; // key preview: the focused control still gets the key
    }

    if (type == QEvent::Wheel) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != this) return false;
        // Over the map the wheel is the map's.
        if (Map_Shown()) return false;
        auto* we = static_cast<QWheelEvent*>(event);
        // Propagation hands the same event to the parents: act on it once.
        if (event == lastWheel_ && we->timestamp() == lastWheelTime_) return false;
        lastWheel_ = event;
        lastWheelTime_ = we->timestamp();
        const int rotation = we->angleDelta().y();
        if (rotation == 0) return false; // not a turn of the wheel
        const QPoint g = we->globalPosition().toPoint();
        const bool over = Over_Cards(g.x(), g.y());
        MouseWheel(wheelKeys(we), rotation, g.x(), g.y());
        return over; // over the cards the wheel belongs to the list alone
    }

    trackDisabling(event, watched);
    return false;
}

// Windows that disable the main window while they are open do not always give
// it back (a window closed through its Close box, or one that fails while it
// loads). When the last window that was opened since the main window was
// disabled goes away, the main window is enabled again.
void POI_List_Form::trackDisabling(QEvent* event, QObject* watched) {
    const QEvent::Type type = event->type();
    if (watched == this && type == QEvent::EnabledChange) {
        if (!isEnabled()) {
            openAtDisable_.clear();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != this && isPlainWindow(w) && w->isVisible() && w != lastShown_)
                    openAtDisable_.append(w);
        }
        return;
    }
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Close &&
        type != QEvent::Destroy)
        return;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w == this || !isPlainWindow(w)) return;
    if (type == QEvent::Show) {
        // A window that disables us as it shows is one of ours, not an
        // onlooker; remember it until the event loop next turns.
        lastShown_ = w;
        QTimer::singleShot(0, this, [this] { lastShown_ = nullptr; });
        return;
    }
    if (isEnabled()) return;
    if (openAtDisable_.contains(w)) return; // it was open before: not the one that disabled us
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other == this || other == w || !isPlainWindow(other) || !other->isVisible()) continue;
        if (openAtDisable_.contains(other)) continue;
        return; // another window opened since still holds the main window
    }
    // Leave the window's own handlers a chance to enable us first.
    QTimer::singleShot(0, this, [this] {
        if (isEnabled()) return;
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != this && isPlainWindow(other) && other->isVisible() &&
                !openAtDisable_.contains(other))
                return;
        setEnabled(true);
    });
}

bool POI_List_Form::Map_Shown() const {
    return mapFrame_ && mapFrame_->isVisible();
}

// The window that holds this one disabled: one opened since it was disabled,
// else any other window of ours on screen.
QWidget* POI_List_Form::Holding_Window() const {
    QWidget* any = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !isPlainWindow(w) || !w->isVisible()) continue;
        if (!openAtDisable_.contains(w)) return w;
        any = w;
    }
    return any;
}

// ---------------------------------------------------------------------------
// Commands

void POI_List_Form::Command1_Click() {
    if (POI_Count() >= kMaxPois) {
        userIo().message(
            QStringLiteral("The list is full: it cannot hold more than %1 POIs.").arg(kMaxPois),
            QString(), MsgIcon::Exclamation);
        return;
    }
    if (!mainWindowLinks().Create_POI_Info) return;
    // The new slot first: the edit window shows Current_POI as it is made.
    beforeAdd_ = Current_POI;
    Current_POI = POI_Count() + 1;
    QWidget* info = mainWindowLinks().Create_POI_Info();
    if (!info) return;

    auto child = [info](const char* name) {
        return info->findChild<QWidget*>(QString::fromLatin1(name));
    };
    const bool imperial = unitsIndex() == 1;
    setWidgetText(child("Label20"), imperial ? QStringLiteral("feet") : QStringLiteral("meters"));
    setWidgetText(child("Label23"), imperial ? QStringLiteral("feet") : QStringLiteral("meters"));
    setWidgetText(child("Label21"), imperial ? QStringLiteral("mph") : QStringLiteral("km/h"));
    for (const char* n : {"Lat",    "Lon",     "Time",  "Elev",      "Name1",   "Comment", "Desc",
                          "Link2",  "Address", "City",  "State",     "Country", "Zipcode", "Phone",
                          "Phone2", "Fax",     "Email", "Proximity", "Speed",   "Text1"})
        setWidgetText(child(n), QString());

    auto* symbols = qobject_cast<QComboBox*>(child("Symbol1"));
    auto* hscroll = qobject_cast<QScrollBar*>(child("HScroll1"));
    if (symbols && symbols->count() > 0) symbols->setCurrentIndex(0);
    if (hscroll) hscroll->setValue(hscroll->minimum());
    if (auto* display = qobject_cast<QComboBox*>(child("Display1"));
        display && display->count() > 0)
        display->setCurrentIndex(0);

    if (!Custom_Symbol_Folder.isEmpty() && symbols) {
        // Custom symbols are files named 0??.bmp; each entry has no strip cell.
        for (const QString& entry : Custom_Symbol_Entries(Custom_Symbol_Folder))
            if (symbols->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
                symbols->addItem(entry, -1);
        if (hscroll) hscroll->setMaximum(symbols->count() - 1);
    }

    if (auto* cats = qobject_cast<QListWidget*>(child("Categories"))) {
        cats->clear();
        for (const QString& c : Category_List) cats->addItem(Category_Shown(c));
    }
    if (auto* cat1 = qobject_cast<QComboBox*>(child("Category1"))) cat1->setCurrentIndex(-1);

    info->show();
    POI_List_Update();
}

bool POI_List_Form::Current_POI_Listed() const {
    if (Current_POI >= 1 && Current_POI <= POI_Count()) return true;
    userIo().message(No_Current_POI_Message, QString(), MsgIcon::Exclamation);
    return false;
}

void POI_List_Form::Menu_Delete_POI_Click() {
    if (!Current_POI_Listed()) return;
    POI_Array.erase(Current_POI);
    Modified_Flag = 1;
    if (Current_POI > POI_Count()) Current_POI = POI_Count();
    POI_List_Update();
    const long card = Current_POI >= 1 ? (Current_POI - 1) % 4 : 0;
    Select_Card(int(card));
    Stop_Sound(Sound_Alias);
}

void POI_List_Form::Menu_Set_Location_Click() {
    if (!Current_POI_Listed()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Compute_Distance(POI_Array.field(Current_POI, PoiField::Longitude),
                     POI_Array.field(Current_POI, PoiField::Latitude));
    QApplication::restoreOverrideCursor();
    POI_List_Update();
    Select_Card(int((Current_POI - 1) % 4));
}

void POI_List_Form::Menu_Copy_Clipboard_Click() {
    if (!Current_POI_Listed()) return;
    QString info, contact, full;
    poi_windows_content(Current_POI, info, contact, full);
    // The texts come in the form of captions, where "&&" stands for one "&".
    const QString name = Caption_Text(filter(POI_Array.field(Current_POI, PoiField::Name), 1));
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(
        QStringLiteral("(Lon, Lat)= ") + POI_Array.field(Current_POI, PoiField::Longitude) +
        QStringLiteral(", ") + POI_Array.field(Current_POI, PoiField::Latitude) +
        QStringLiteral("\r\n") + name + QStringLiteral("\r\n") + Caption_Text(info));
}

void POI_List_Form::Menu_URL_Clipboard_Click() {
    if (!Current_POI_Listed()) return;
    const QString lat = POI_Array.field(Current_POI, PoiField::Latitude);
    const QString lon = POI_Array.field(Current_POI, PoiField::Longitude);
    // A link without a position, or with one off the globe, would open the
    // map site on nothing; the clipboard keeps what it held.
    if (!usable_position(lat, lon)) {
        userIo().message(No_URL_Position_Notice, QString(), MsgIcon::None);
        return;
    }
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(QStringLiteral("https://maps.google.com/?ie=UTF8&q=") + lat +
                                       QLatin1Char(',') + lon + QStringLiteral("&ll=") + lat +
                                       QLatin1Char(',') + lon + QStringLiteral("&mrt=kmlkmz"));
}

void POI_List_Form::Command6_Click() {
    label20_->setText(QStringLiteral("Map"));
    if (QWidget* map = detailHost_->findChild<QWidget*>(QStringLiteral("WebBrowser1")))
        map->setVisible(true);
}

void POI_List_Form::Command12_Click() {
    label20_->setText(QStringLiteral("Image"));
    if (QWidget* map = detailHost_->findChild<QWidget*>(QStringLiteral("WebBrowser1")))
        map->setVisible(false);
}

void POI_List_Form::Command13_Click() {
    page_->Command13_Click();
}

void POI_List_Form::Command15_Click() {
    page_->Command15_Click();
}

void POI_List_Form::Image1_DblClick() {
    if (Current_POI == 0 || Busy()) return;
    QString picked = Browse_Folder(this, QDir::currentPath(),
                                   QStringLiteral("Select a folder, a JPG, BMP or MP3 File"), true);
    if (picked.isEmpty()) return;
    if (picked.endsWith(QLatin1Char('/')) || picked.endsWith(QLatin1Char('\\'))) picked.chop(1);
    // The link is kept in its stored form, like every other link of the list.
    if (Current_POI >= 1 && Current_POI <= POI_Count()) {
        POI_Array.setField(Current_POI, PoiField::Link, filter(picked, 2));
        Modified_Flag = 1;
    }
    QDir::setCurrent(QFileInfo(picked).isFile() ? platform::Real_Folder_Of(picked) : picked);
}

void POI_List_Form::Menu_Options_Internet_Click() {
    // The flag is what flips: the menu item is checkable, so a click or Ctrl+W
    // has already flipped its tick by the time this runs, while the edit
    // window's Ctrl+W comes here directly. The tick then follows the flag.
    Internet_Disabled = !Internet_Disabled;
    internet_->setChecked(!Internet_Disabled);
    Write_Config(QStringLiteral("Internet"),
                 Internet_Disabled ? QStringLiteral("Disabled") : QStringLiteral("Enabled"));
}

void POI_List_Form::Hint(const QString& text) {
    userIo().message(text, Plain_Title, MsgIcon::None);
}

void POI_List_Form::Help_Command(int command) {
    Show_Help(command);
}

// ---------------------------------------------------------------------------
// Drag and drop of files

void POI_List_Form::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void POI_List_Form::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& u : event->mimeData()->urls())
        if (u.isLocalFile()) paths << platform::File_Name_From_Url(u);
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    if (!Busy()) Open_Dropped(paths);
}

} // namespace qvn
