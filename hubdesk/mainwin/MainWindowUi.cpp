// The main window's controls: menus, tool buttons, the equipment tree, the
// information panel, the alarm list and one tab per device kind.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/NodeKinds.h"

#include <QToolBar>
#include <QDateTime>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <functional>
#include <type_traits>

namespace {

// Draws a 14 by 14 lamp: a circle 10 wide with a margin of 2 on each side. An invalid colour
// leaves the picture fully transparent, so a node without a state still takes the same room as one
// with a lamp.
QIcon stateIcon(const QColor& colour) {
    QPixmap pm(14, 14);
    // A new pixmap's content is undefined, so it is cleared even when no circle follows.
    pm.fill(Qt::transparent);
    if (colour.isValid()) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colour);
        p.setPen(colour.darker(150));
        p.drawEllipse(2, 2, 10, 10);
    }
    return QIcon(pm);
}

} // namespace

// The width a column needs to show the text uncut. With a text 100 pixels wide and a style margin
// of 3 the result is 100 + 6 + 12 = 118.
int PageHost::TextColumnWidth(const QTreeWidget* view, const QString& text) {
    // The cell's margins and the grid line beside the text.
    return view->fontMetrics().horizontalAdvance(text) + 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
}

// The name serves three times: as the widget's object name, as the key of the caption in Lang and
// as the key in Pages. It must therefore be unique; a second page of the same name would replace
// the first in Pages. The tab is added without text and gets its caption through the binding.
QWidget* TFrmMain::AddPage(const QString& name, const QString& english, const QString& chinese) {
    auto* page = new QWidget;
    page->setObjectName(name);
    PageControl1->addTab(page, QString());
    Lang.add(name, english, chinese);
    Lang.bindTab(PageControl1, page, name);
    Pages[name] = page;
    return page;
}

// Creates the tabs in the order they stand in the control. Apart from the title page they are
// empty here; whoever fills one asks PageLayout for its layout. The names are looked up with
// Pages.at elsewhere, so renaming a page here means changing those lookups too.
void TFrmMain::BuildPages() {
    PageControl1 = new plat::TPageControl;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // No caption in either language, so this tab has an empty heading.
    QWidget* picture = AddPage(QStringLiteral("TabSheet35"), QString(), QString());
    auto* pictureLayout = new QVBoxLayout(picture);
    auto* title = new QLabel(QStringLiteral("Vurerud Ozaravodad Erevuv"));
    QFont f = title->font();
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    pictureLayout->addWidget(title);

    AddPage(QStringLiteral("TabSheet1"), QStringLiteral("public Parameters"), QStringLiteral("公共参数"));
    // Channel 1 becomes TabSheet6 and channel 4 TabSheet9.
    for (int c = 1; c <= 4; ++c)
        AddPage(QStringLiteral("TabSheet%1").arg(5 + c), QStringLiteral("CH%1").arg(c), QStringLiteral("通道%1").arg(c));
    AddPage(QStringLiteral("TabSheet5"), QStringLiteral("mpeg-2 Encoder"), QStringLiteral("单路编码器"));
    AddPage(QStringLiteral("TabSheet2"), QStringLiteral("Two Separate Outputs Mux"), QStringLiteral("复用器"));
    AddPage(QStringLiteral("TabSheet32"), QStringLiteral("single channel Mux"), QStringLiteral("单路复用器"));
    AddPage(QStringLiteral("TabSheet3"), QStringLiteral("QAM Modulator"), QStringLiteral("QAM调制器"));
    AddPage(QStringLiteral("TabSheet4"), QStringLiteral("QPSK Modulator"), QStringLiteral("QPSK调制器"));
    AddPage(QStringLiteral("TabSheet17"), QStringLiteral("QPSK Demodulator-4"), QStringLiteral("QPSK解调器-4"));
    AddPage(QStringLiteral("TabSheet18"), QStringLiteral("QPSK Demodulator-6(6B)"), QStringLiteral("QPSK解调器-6(6B)"));
    AddPage(QStringLiteral("TabSheet25"), QStringLiteral("Demodulator(7 in 1)"), QStringLiteral("解调器(7 in 1)"));
    AddPage(QStringLiteral("jrj"), QStringLiteral("Stand Alone Scrambler"), QStringLiteral("标准独立加扰机"));
    AddPage(QStringLiteral("TabSheet36"), QStringLiteral("Stand Alone Scrambler(Mux)"), QStringLiteral("标准独立加扰机(复用)"));
    AddPage(QStringLiteral("TabSheet46"), QStringLiteral("H.264 HD Encoder"), QStringLiteral("H.264 HD 编码器"));
    AddPage(QStringLiteral("TabSheet52"), QStringLiteral("Low Rate Encoder"), QStringLiteral("超级编码器"));
    AddPage(QStringLiteral("TabSheet76"), QStringLiteral("DVB-T modulator"), QStringLiteral("DVB-T 欧标调制器"));
    AddPage(QStringLiteral("TabSheet78"), QStringLiteral("QAM Modulator(4in1)"), QStringLiteral("QAM 调制器(四合一)"));
    AddPage(QStringLiteral("h264"), QStringLiteral("SD/HD H.264 Encoder(ALL in 1)"), QStringLiteral("H.264 编码器(多合一)"));

    // The time difference of the time tables; the two-output page puts it
    // on its tab.
    mux_t = new plat::TEdit;
    // Created without a parent; it gets one when a page puts it into its layout. It exists from
    // here on because FormCreate sets its text from the settings.
    mux_t->setObjectName(QStringLiteral("mux_t"));
    mux_t->setMaximumWidth(80);
    Lang.add(QStringLiteral("TimeDifference"), QStringLiteral("Time difference (h):"), QStringLiteral("时差(小时)："));
    // textChanged also fires for changes made by code, so the value FormCreate loads reaches the
    // snapshot in the same way as typing does.
    QObject::connect(mux_t, &QLineEdit::textChanged, this, [this] { RefreshTdtSnapshot(); });

    // The status lamps of the scrambling multiplexer's CA systems; its page
    // puts them on its CA tabs.
    for (int n = 0; n < 4; ++n) {
        // The array counts from 0, the object names from 1: ecm[0] is "ecm1" and emm[3] is "emm4".
        // Like the edit above, the lamps have no parent yet.
        ecm[n] = new plat::TShape;
        ecm[n]->setObjectName(QStringLiteral("ecm%1").arg(n + 1));
        emm[n] = new plat::TShape;
        emm[n]->setObjectName(QStringLiteral("emm%1").arg(n + 1));
    }
}

// Returns the layout a page's controls go into and builds a scrolling one on the first call for a
// page that has none. Later calls for the same page return the same layout, so several callers can
// add to it.
QBoxLayout* PageHost::PageLayout(const QString& page) {
    // This lookup must come first. A page that was given a scroll area also has a layout of its
    // own, the outer one, and the check below would return that instead of the layout inside the
    // scroll area.
    if (const auto it = m_pageLayouts.find(page); it != m_pageLayouts.end())
        return it->second;
    // A name that AddPage never registered throws here.
    QWidget* w = Pages.at(page);
    // A page that brought its own layout, such as the title page, keeps it and does not scroll.
    // The cast is unchecked, so such a layout has to be a box layout, not a grid or a form.
    if (w->layout())
        return static_cast<QBoxLayout*>(w->layout());
    // A page taller than the room the window leaves it scrolls, so the
    // alarm list below keeps its rows.
    auto* outer = new QVBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the size of the tab; without it the content would stay at its own
    // size hint.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // The inner layout is remembered, not the outer one that holds only the scroll area.
    m_pageLayouts[page] = layout;
    return layout;
}

// Only watches: the event is passed on to the base class in both cases, so the page still resizes
// and the tree still gets its click. The event type is tested first, which spares the page lookup
// for the many other events.
bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == Pages.at(QStringLiteral("h264")))
        Guarded([this] { h264Resize(); });
    // TreeView1 can still be null, since BuildUi installs this filter on the h264 page before it
    // creates the tree. Mouse events of a scrolling view arrive at its viewport, not at the view
    // itself.
    if (event->type() == QEvent::MouseButtonPress && TreeView1 && watched == TreeView1->viewport())
        Guarded([this] { TreeView1MouseDown(); });
    return QMainWindow::eventFilter(watched, event);
}

// Builds the menu bar, the tool bar and the two popup menus. The English text is also the key in
// Lang, so a text used in several places, such as "Exit" in the menu and on the tool bar, must be
// given the same Chinese each time.
void TFrmMain::BuildMenus() {
    auto text = [this](const QString& en, const QString& cn) {
        Lang.add(en, en, cn);
        return en;
    };
    // The handler may be a member function of TFrmMain or a lambda that takes the window;
    // std::invoke calls both. It is captured by copy because it runs long after this function's
    // locals are gone.
    auto action = [&](QMenu* menu, const QString& en, const QString& cn, auto handler) {
        QAction* a = menu->addAction(QString());
        Lang.bind(a, text(en, cn));
        QObject::connect(a, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { std::invoke(handler, this); }); });
        return a;
    };
    // Without a parent the menu goes to the menu bar, otherwise it becomes a submenu.
    auto menu = [&](QMenu* parent, const QString& en, const QString& cn) {
        QMenu* m = parent ? parent->addMenu(QString()) : menuBar()->addMenu(QString());
        Lang.bind(m, text(en, cn));
        return m;
    };

    QMenu* equipment = menu(nullptr, QStringLiteral("Equipment"), QStringLiteral("设备"));
    Undo1 = action(equipment, QStringLiteral("Add Freq Point"), QStringLiteral("增加频点"), &TFrmMain::Undo1Click);
    Undo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    Repeatcommand1 = action(equipment, QStringLiteral("Add Equipmen"), QStringLiteral("增加设备"), &TFrmMain::N3Click);
    Repeatcommand1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    Cut1 = action(equipment, QStringLiteral("Edit Equipment"), QStringLiteral("修改设备"), &TFrmMain::N7Click);
    Cut1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    Copy1 = action(equipment, QStringLiteral("Delete Equipment"), QStringLiteral("删除设备"), &TFrmMain::N4Click);
    Copy1->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    equipment->addSeparator();
    Exit1 = action(equipment, QStringLiteral("Exit"), QStringLiteral("退出"), &TFrmMain::Exit1Click);

    QMenu* params = menu(nullptr, QStringLiteral("Equipment Parameters"), QStringLiteral("设备参数"));
    Open1 = menu(params, QStringLiteral("Read Equipment Parameters"), QStringLiteral("导入设备参数"));
    // Open1 is a submenu and has no triggered handler of its own; its routine runs just before the
    // submenu opens, in time to change the items it shows.
    QObject::connect(Open1, &QMenu::aboutToShow, this, [this] { Guarded([this] { Open1Click(); }); });
    Nit1 = action(Open1, QStringLiteral("NIT Table"), QStringLiteral("NIT表"), &TFrmMain::Nit1Click);
    Save1 = menu(params, QStringLiteral("Save Equipment Parameters"), QStringLiteral("导出设备参数"));
    Nit2 = action(Save1, QStringLiteral("NIT Table"), QStringLiteral("NIT表"), &TFrmMain::Nit2Click);
    Microcode1 = action(params, QStringLiteral("Microcode DownLoad"), QStringLiteral("微码下载"), &TFrmMain::N1Click);
    ReadMicrocode1 = params->addAction(QString());
    Lang.bind(ReadMicrocode1, text(QStringLiteral("Read Microcode"), QStringLiteral("读取微码")));
    // English in both languages, as every text of the command.
    N11 = action(params, QStringLiteral("Factory Setting"), QStringLiteral("Factory Setting"),
                 [](TFrmMain* f) { f->twoMux().N11Click(); });

    QMenu* setting = menu(nullptr, QStringLiteral("Setting"), QStringLiteral("设置"));
    // Both language items are created here; FormCreate then hides the one already in use.
    Chinese1 = action(setting, QStringLiteral("Chinese"), QStringLiteral("中文"), &TFrmMain::Chinese1Click);
    English1 = action(setting, QStringLiteral("English"), QStringLiteral("English"), &TFrmMain::English1Click);
    AlarmTime1 = action(setting, QStringLiteral("AlarmTime"), QStringLiteral("报警时间"), &TFrmMain::Show1Click);
    N10 = action(setting, QStringLiteral("Auto Register"), QStringLiteral("自动登陆"), &TFrmMain::N10Click);
    // Must be checkable for FormCreate's setChecked to have an effect. That call does not run
    // N10Click, as triggered fires for the user's click and not for a state set by code.
    N10->setCheckable(true);

    QMenu* help = menu(nullptr, QStringLiteral("Help"), QStringLiteral("帮助"));
    About1 = action(help, QStringLiteral("About"), QStringLiteral("关于"), &TFrmMain::About1Click);

    QToolBar* bar = addToolBar(QStringLiteral("ToolBar1"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    // A right click where no control has a menu of its own opens none: no
    // switch that hides the tool bar.
    setContextMenuPolicy(Qt::NoContextMenu);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Like action, but for the tool bar. A null member function gives a button without a handler;
    // the test is compiled only for member pointers, since a lambda is never null.
    auto button = [&](const QString& en, const QString& cn, auto handler) {
        QAction* a = bar->addAction(QString());
        Lang.bind(a, text(en, cn));
        if constexpr (std::is_member_function_pointer_v<decltype(handler)>)
            if (!handler)
                return a;
        QObject::connect(a, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { std::invoke(handler, this); }); });
        return a;
    };
    using H = void (TFrmMain::*)();
    BitBtn1 = button(QStringLiteral("Connect"), QStringLiteral("连接"), H(&TFrmMain::ToolButton1Click));
    SpeedButton1 = button(QStringLiteral("DisConnect"), QStringLiteral("断开"), H(&TFrmMain::ToolButton2Click));
    // devPages() is asked for at the click, not while the menu is built, so the pages' subsystem
    // need not exist yet when BuildMenus runs.
    ReadButton = button(QStringLiteral("Read Setting"), QStringLiteral("读取参数"), [](TFrmMain* f) { f->devPages().refurClick(); });
    SendButton = button(QStringLiteral("Send Setting"), QStringLiteral("发送参数"), [](TFrmMain* f) { f->devPages().N5Click(); });
    ExitButton = button(QStringLiteral("Exit"), QStringLiteral("退出"), H(&TFrmMain::Exit1Click));

    PopupMenu1 = new QMenu(this);
    // The first three items run the same handlers as those of the Equipment menu; the shortcuts
    // are set on the menu bar's items alone.
    N3 = action(PopupMenu1, QStringLiteral("Add Equipment"), QStringLiteral("增加设备"), &TFrmMain::N3Click);
    N7 = action(PopupMenu1, QStringLiteral("Edit Equipment"), QStringLiteral("修改设备"), &TFrmMain::N7Click);
    N4 = action(PopupMenu1, QStringLiteral("Delete Equipment"), QStringLiteral("删除设备"), &TFrmMain::N4Click);
    MAC1 = action(PopupMenu1, QStringLiteral("Edit MAC Address"), QStringLiteral("修改MAC地址"), &TFrmMain::MAC1Click);
    PopRead = action(PopupMenu1, QStringLiteral("Read Setting"), QStringLiteral("读取参数"), [](TFrmMain* f) { f->devPages().refurClick(); });
    PopSend = action(PopupMenu1, QStringLiteral("Send Setting"), QStringLiteral("发送参数"), [](TFrmMain* f) { f->devPages().N5Click(); });

    AlarmPopup = new QMenu(this);
    action(AlarmPopup, QStringLiteral("Alarm Setting"), QStringLiteral("报警设置"), &TFrmMain::Show1Click);
    action(AlarmPopup, QStringLiteral("Delete information"), QStringLiteral("删除信息"), &TFrmMain::N6Click);
    action(AlarmPopup, QStringLiteral("Clear informations"), QStringLiteral("清除信息"), &TFrmMain::MenuItem5Click);
    // The same routine as a tick of Timer1, but called with true where the tick leaves the
    // argument at its default.
    action(AlarmPopup, QStringLiteral("Refresh Alarm"), QStringLiteral("刷新报警"),
           [](TFrmMain* f) { f->Timer1Timer(true); });
}

// Puts the window together. Menus and pages come first, then the tree and the lists, because the
// splitters near the end need all of them; the start sizes are set last, once the splitters hold
// their parts.
void TFrmMain::BuildUi() {
    // The order of these three gives the state images their numbers: blank, green, red.
    StateImages.Add(stateIcon(QColor()));
    StateImages.Add(stateIcon(QColor(0, 160, 0)));
    StateImages.Add(stateIcon(QColor(210, 0, 0)));

    BuildMenus();
    BuildPages();
    Pages.at(QStringLiteral("h264"))->installEventFilter(this);

    TreeView1 = new plat::TTreeView;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    devkind::KeepWithNodes(TreeView1);
    TreeView1->setHeaderHidden(true);
    TreeView1->SetStateImages(&StateImages);
    TreeView1->OnClick = [this] { Guarded([this] { TreeView1Click(); }); };
    TreeView1->OnDblClick = [this] { Guarded([this] { TreeView1DblClick(); }); };
    // The snapshot is renewed first and outside the guarded call, so it follows the selection
    // however TreeView1Change ends.
    TreeView1->OnChange = [this](plat::TTreeNode* n) {
        RefreshTdtSnapshot();
        Guarded([this, n] { TreeView1Change(n); });
    };
    // allow is passed by reference, so the handler can refuse the change of selection.
    TreeView1->OnChanging = [this](plat::TTreeNode* n, bool& allow) { TreeView1Changing(n, allow); };
    TreeView1->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) {
        Guarded([&] { TreeView1KeyDown(key, shift); });
    };
    // The tree's menu is attached when a mouse button goes down on it.
    TreeView1->viewport()->installEventFilter(this);

    ListView7 = new plat::TListView;
    ListView7->setObjectName(QStringLiteral("ListView7"));
    ListView7->setRootIsDecorated(false);
    ListView7->Columns.Add(QString(), 240);
    Lang.add(QStringLiteral("Equipment info"), QStringLiteral("  Equipment info"), QStringLiteral("设备信息"));
    Lang.bindColumn(ListView7, 0, QStringLiteral("Equipment info"));

    ListView1 = new plat::TListView;
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    // A grid between the cells, as the alarm list has always shown; a
    // selected row keeps the selection colours, so its text stays readable.
    ListView1->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-right: 1px solid #d4d4d4; border-bottom: 1px solid #d4d4d4; }"
        "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
    // Each row holds the key in Lang, the English heading and the Chinese one. The loop below uses
    // the texts to measure the column and the key to bind its heading.
    const std::array<std::array<QString, 3>, 4> columns{{
        {QStringLiteral("AlarmName"), QStringLiteral("EquipmentName"), QStringLiteral("设备名称")},
        {QStringLiteral("AlarmIP"), QStringLiteral("IPAddress"), QStringLiteral("IP地址")},
        {QStringLiteral("AlarmText"), QStringLiteral("     Information"), QStringLiteral("    信息")},
        {QStringLiteral("AlarmReportTime"), QStringLiteral("Report Time"), QStringLiteral("报告时间")},
    }};
    // Each column as wide as its heading in either language and what it
    // usually holds; longer rows widen it when they come.
    const QString samples[4] = {
        QString(), QStringLiteral("255.255.255.255"), QStringLiteral("Equipment Connecting failed!"),
        QLocale::system().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat)};
    // The widest of the three texts decides. The first column has an empty sample, so its headings
    // alone set its width; the sample date has a two-digit day, month and hour, so it comes out
    // about as long as a short date gets.
    for (int c = 0; c < 4; ++c) {
        const int width = std::max({TextColumnWidth(ListView1, columns[c][1]), TextColumnWidth(ListView1, columns[c][2]),
                                    TextColumnWidth(ListView1, samples[c])});
        // Added without a heading; the binding two lines on supplies it in the current language.
        ListView1->Columns.Add(QString(), width);
        Lang.add(columns[c][0], columns[c][1], columns[c][2]);
        Lang.bindColumn(ListView1, c, columns[c][0]);
    }
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling view the point is given in viewport coordinates. Mapped through the list
    // itself, the menu would open too high by the height of the headings.
    QObject::connect(ListView1, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& p) { AlarmPopup->popup(ListView1->viewport()->mapToGlobal(p)); });
    RzSizePanel1 = new QWidget;
    RzSizePanel1->setObjectName(QStringLiteral("RzSizePanel1"));
    auto* alarmLayout = new QVBoxLayout(RzSizePanel1);
    alarmLayout->setContentsMargins(0, 0, 0, 0);
    alarmLayout->addWidget(ListView1);

    // Host and port the device link starts from.
    EditHost = new plat::TEdit(this);
    EditHost->SetText(QStringLiteral("101.101.101.210"));
    EditHost->hide();
    EditPort = new plat::TEdit(this);
    EditPort->SetText(QStringLiteral("8192"));
    EditPort->hide();

    // The alarm list keeps room for a few rows under its headings; the pages
    // above take what the window gains.
    const int rowHeight = ListView1->fontMetrics().height() + 6;
    // Height of the list with the given number of rows. With headings of 24, rows of 20 and a
    // frame of 1, five rows need 24 + 100 + 2 = 126 and six need 146.
    const auto alarmRows = [&](int rows) {
        return ListView1->header()->sizeHint().height() + rows * rowHeight + 2 * ListView1->frameWidth();
    };
    // Five rows are the least the splitter can squeeze the list to; six are what it starts with.
    RzSizePanel1->setMinimumHeight(alarmRows(5));
    const int alarmHeight = alarmRows(6);

    // Two vertical splitters inside a horizontal one: tree over information panel on the left,
    // pages over alarm list on the right. Adding the widgets gives them their parent, as most were
    // created without one.
    auto* left = new QSplitter(Qt::Vertical);
    left->addWidget(TreeView1);
    left->addWidget(ListView7);
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 1);
    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(PageControl1);
    right->addWidget(RzSizePanel1);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 0);
    auto* main = new QSplitter(Qt::Horizontal);
    main->addWidget(left);
    main->addWidget(right);
    // The left side keeps its width; the pages take what the window gains.
    main->setStretchFactor(0, 0);
    main->setStretchFactor(1, 1);
    setCentralWidget(main);

    // The firmware download's state and progress.
    StatusLabel = new QLabel;
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    ProgressBar1 = new plat::TProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMaximumWidth(300);
    // Hidden at the start, so the bar takes no room until it is made visible.
    ProgressBar1->SetVisible(false);
    statusBar()->addWidget(StatusLabel, 1);
    statusBar()->addPermanentWidget(ProgressBar1);
    resize(1024, 768);
    // Room for the kind names and the information rows.
    const int leftWidth = TextColumnWidth(ListView7, QStringLiteral("  Equipment Type:Stand Alone Scrambler(2 in 1)")) +
                          2 * ListView7->frameWidth() + ListView7->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The sizes match the 1024 by 768 set above: a left side of 320 leaves 704 for the pages. Menu
    // bar, tool bar and status bar take part of the height, so the splitter scales the heights
    // below to what is really there.
    main->setSizes({leftWidth, 1024 - leftWidth});
    right->setSizes({768 - alarmHeight, alarmHeight});

    // Timer1 runs its tick through Guarded, Timer2 calls its routine directly. Timer4 and Timer6
    // get no handler here, so their ticks do nothing until one is set.
    Timer1 = new plat::TTimer(this, 0, false);
    Timer1->OnTimer = [this] { Guarded([this] { Timer1Timer(); }); };
    Timer2 = new plat::TTimer(this, 0, false);
    Timer2->OnTimer = [this] { Timer2Timer(); };
    Timer4 = new plat::TTimer(this, 1000, false);
    Timer6 = new plat::TTimer(this, 1000, false);
}
