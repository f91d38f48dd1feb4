// The scrambler console's controls, texts, language, timers, log and the
// scrambler tree's selection.
#include "hubdesk/scrconsole/ScramblerConsoleWindow.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "platform/UdpSocket.h"
#include <QAction>
#include <memory>
#include "hubdesk/devpages/DevicePage.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/Registry.h"
#include "platform/SocketError.h"
#include "platform/Timer.h"
#include "platform/TreeView.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>

#include <algorithm>

// Builds the scrambler console window and sends the commands its buttons, tree and timers ask for.
// The constructor makes the controls, binds their texts, restores the language, opens the socket
// and loads the scrambler list. A click on a scrambler drops the previous one's data, sets edtIP
// and requests its settings, and the replies then fill ChannelList, AcList and the program tree.
// Busy holds back a refresh while a program analysis is awaited, and RebootPending marks a restart
// in progress. Emptying ChannelList also blocks edits and writes until a new configuration has
// come.
QString TJrjFormMain::SocketBindAddress;
// Holds the value "AppLan", which RegOp reads at start-up and FormCloseQuery writes.
const QString TJrjFormMain::RegistryKey = QStringLiteral("\\Software\\Velumak\\");

namespace {

// Draws a lamp, green for up and red for down, on a transparent 24 by 24 pixel picture. The circle
// keeps two pixels of margin so that its smoothed edge is not cut off.
QPixmap linkPicture(bool up) {
    QPixmap p(24, 24);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(up ? QColor(0, 160, 0) : QColor(210, 0, 0));
    painter.drawEllipse(2, 2, 20, 20);
    return p;
}

} // namespace

// The order matters: BuildTexts looks up controls by the object names BuildControls gave them, and
// RegOp changes the language of texts that must already be bound.
TJrjFormMain::TJrjFormMain(const PageServices& host) : QWidget(nullptr), frm(host) {
    setObjectName(QStringLiteral("JrjFormMain"));
    BuildControls();
    BuildTexts();
    // Start-up: the size of the screen, language from the registry, the
    // socket, the scrambler list.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        ScaleToScreen(screen->size());
    // Passes the default language, which is written to the registry if none is stored there yet; a
    // valid stored one replaces it.
    RegOp(QString::number(Texts.language()));
    OpenScramblerSocket();
    LoadEquipmentTree();
    // The channel pages stay locked until RzTreeView1Click has a scrambler to fill them from.
    AdvPanel2->setEnabled(false);
    for (int i = 0; i < 4; ++i) {
        EcmgFailFlags << QStringLiteral("0");
        EmmgFailFlags << QStringLiteral("0");
    }
    AdvReflectionImage1->setPixmap(linkPicture(false));
    // The "linkUp" property repeats the lamp's state in readable form next to the picture;
    // ShowLinkState keeps the two in step.
    AdvReflectionImage1->setProperty("linkUp", false);
    AdvReflectionImage2->setPixmap(linkPicture(false));
    AdvReflectionImage2->setProperty("linkUp", false);
    RebootPending = false;
}

// The bind address is a static member read here, so it has to be set before the console is
// constructed to have an effect.
void TJrjFormMain::OpenScramblerSocket() {
    Socket = std::make_unique<plat::UdpSocket>();
    Socket->setBindAddress(SocketBindAddress);
    Socket->setPort(scr::kScramblerPort);
    // Datagrams are handed to the main window's UDP link instead of being parsed here. Delivery is
    // on the UI thread because handling a reply changes widgets, which Qt allows on that thread
    // alone.
    Socket->setReadHandler([this](const plat::UdpSocket::Datagram& d) { frm.udp.ReadData(d); },
                           plat::UdpSocket::Delivery::UiThread);
    try {
        Socket->activate();
    } catch (const plat::SocketError&) {
        // Not reported: the console works without replies.
    }
}

// Keeps the number, PMT and PCR nodes of a program without a tick; AddProgramNode gave them the
// csNoBox state.
void TJrjFormMain::RzCheckTree1StateChanging(plat::TTreeNode* node, bool& allow) {
    if (node->StateIndex() == plat::csNoBox)
        allow = false;
}

// The socket is stopped first so that no datagram is delivered to a console being taken apart. The
// tree nodes hold plain pointers to their TNodeData, which this class owns and has to delete
// itself.
TJrjFormMain::~TJrjFormMain() {
    if (Socket)
        Socket->deactivate();
    for (plat::TTreeNode* n : RzTreeView1->Items)
        delete static_cast<TNodeData*>(n->Data());
}

// A screen 1024 or 1440 pixels wide, or 900 high, keeps the built size: 1600 by 900 is not scaled,
// 1920 by 1080 is.
bool TJrjFormMain::ScalesWithScreen(const QSize& screen) {
    return screen.width() != 1024 && screen.width() != 1440 && screen.height() != 900;
}

void TJrjFormMain::ScaleToScreen(const QSize& screen) {
    if (!ScalesWithScreen(screen))
        return;
    // The built size is meant for 1024 by 768. Multiplying before dividing keeps the integer
    // result close: on 1920 by 1080 a window of 800 by 600 becomes 1500 by 843.
    resize(screen.width() * width() / 1024, screen.height() * height() / 768);
    // The controls follow the screen's width through their common font.
    QFont scaled = font();
    // Qt reports a point size of -1 for a font set in pixels, so the pixel size is scaled in that
    // case. On a 1920 pixel wide screen 9 points become 16; the lower bound of 1 avoids a size Qt
    // would reject.
    if (scaled.pointSize() > 0)
        scaled.setPointSize(std::max(1, scaled.pointSize() * screen.width() / 1024));
    else
        scaled.setPixelSize(std::max(1, scaled.pixelSize() * screen.width() / 1024));
    setFont(scaled);
}

void TJrjFormMain::RzCheckTree1MouseEnter() {
    RzCheckTree1->SetFocus();
}

// The event is passed on to the base class after the focus change, so the tree still handles its
// own mouse entry.
bool TJrjFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RzCheckTree1 && event->type() == QEvent::Enter)
        RzCheckTree1MouseEnter();
    return QWidget::eventFilter(watched, event);
}

// Creates the controls and wires their events, leaving most captions empty for BuildTexts. Many
// object names given here are lookup keys there, so renaming a control means changing both
// methods.
void TJrjFormMain::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    MainMenu = new QMenuBar(this);
    outer->addWidget(MainMenu);
    ToolBar = new QToolBar(this);
    outer->addWidget(ToolBar);

    // Takes the handler as a member pointer, so that one helper serves each menu and tool bar
    // command and the same action can stand in several menus.
    const auto action = [this](const char* name, void (TJrjFormMain::*handler)()) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    AddEqu = action("AddEqu", &TJrjFormMain::AddEquExecute);
    modifyequ = action("modifyequ", &TJrjFormMain::modifyequExecute);
    Deleteequ = action("Deleteequ", &TJrjFormMain::DeleteequExecute);
    AdvToolBarButton4 = action("AdvToolBarButton4", &TJrjFormMain::AdvToolBarButton4Click);
    AdvToolBarButton5 = action("AdvToolBarButton5", &TJrjFormMain::AdvToolBarButton5Click);
    AdvToolBarButton6 = action("AdvToolBarButton6", &TJrjFormMain::AdvToolBarButton6Click);
    AdvToolBarButton7 = action("AdvToolBarButton7", &TJrjFormMain::AdvToolBarButton7Click);
    for (QAction* a : {AddEqu, modifyequ, Deleteequ, AdvToolBarButton4, AdvToolBarButton5, AdvToolBarButton6,
                       AdvToolBarButton7})
        ToolBar->addAction(a);
    // These two actions are created and get their texts but are not shown in the tool bar.
    AdvToolBarButton6->setVisible(false);
    AdvToolBarButton7->setVisible(false);

    // The menu has no title yet; BuildTexts finds it by its object name and binds one.
    QMenu* file = MainMenu->addMenu(QString());
    file->setObjectName(QStringLiteral("File1"));
    N9 = action("N9", &TJrjFormMain::N9Click);
    file->addAction(N9);
    QMenu* editMenu = MainMenu->addMenu(QString());
    editMenu->setObjectName(QStringLiteral("Edit1"));
    editMenu->addAction(AddEqu);
    editMenu->addAction(modifyequ);
    QMenu* language = MainMenu->addMenu(QStringLiteral("Language"));
    SimpleChinese1 = language->addAction(QStringLiteral("Simple Chinese"));
    SimpleChinese1->setObjectName(QStringLiteral("SimpleChinese1"));
    English1 = language->addAction(QStringLiteral("English"));
    English1->setObjectName(QStringLiteral("English1"));
    connect(SimpleChinese1, &QAction::triggered, this, [this] { SimpleChinese1Click(); });
    connect(English1, &QAction::triggered, this, [this] { English1Click(); });

    auto* split = new QSplitter(Qt::Vertical, this);
    outer->addWidget(split, 1);
    auto* top = new QSplitter(Qt::Horizontal, split);

    RzTreeView1 = new plat::TTreeView(top);
    RzTreeView1->setObjectName(QStringLiteral("RzTreeView1"));
    // Uses the main window's state pictures, so the states set by SetNodeState look the same in
    // both trees.
    RzTreeView1->SetStateImages(&frm.tree.StateImages);
    RzTreeView1->OnClick = [this] { RzTreeView1Click(); };
    pm1 = new QMenu(RzTreeView1);
    pm1->setObjectName(QStringLiteral("pm1"));
    pm1->addActions({AddEqu, modifyequ, Deleteequ});
    // The requested position is relative to the viewport of the scrolling view, hence the mapping
    // through the viewport in the handler below.
    RzTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RzTreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pm1->popup(RzTreeView1->viewport()->mapToGlobal(p)); });

    auto* middle = new QWidget(top);
    auto* middleLayout = new QVBoxLayout(middle);
    RzCheckTree1 = new plat::TCheckTree(middle);
    RzCheckTree1->setObjectName(QStringLiteral("RzCheckTree1"));
    RzCheckTree1->SetCascade(true);
    RzCheckTree1->OnChange = [this](plat::TTreeNode* n) { RzCheckTree1Change(n); };
    // The tree's own mouse-enter event.
    RzCheckTree1->installEventFilter(this);
    RzCheckTree1->OnStateChanging = [](plat::TTreeNode* n, int, bool& allow) { RzCheckTree1StateChanging(n, allow); };
    middleLayout->addWidget(RzCheckTree1, 1);
    auto* basic = new QGroupBox(middle);
    basic->setObjectName(QStringLiteral("BasicProperty"));
    auto* basicForm = new QFormLayout(basic);
    const auto edit = [](const char* name, QWidget* parent) {
        auto* e = new plat::TEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    edtIP = edit("edtIP", basic);
    edtIP->SetReadOnly(true);
    edtzqi = edit("edtzqi", basic);
    edtmlv = edit("edtmlv", basic);
    c_rate = edit("c_rate", basic);
    c_rate->SetReadOnly(true);
    // Each label's object name is its key for BuildTexts, which finds the label by it and binds
    // the caption.
    for (auto [key, field] : {std::pair{"IpLabel", edtIP}, {"KeyPeriodLabel", edtzqi}, {"OutputRateLabel", edtmlv},
                              {"RateLabel", c_rate}}) {
        auto* label = new QLabel(basic);
        label->setObjectName(QString::fromLatin1(key));
        basicForm->addRow(label, field);
    }
    middleLayout->addWidget(basic);

    AdvPanel2 = new QWidget(top);
    AdvPanel2->setObjectName(QStringLiteral("AdvPanel2"));
    auto* panel = new QVBoxLayout(AdvPanel2);
    AdvOfficePager1 = new plat::TPageControl(AdvPanel2);
    AdvOfficePager1->setObjectName(QStringLiteral("AdvOfficePager1"));
    panel->addWidget(AdvOfficePager1);
    // One row of object names per channel page. The numbers follow no formula, so they are listed;
    // RzEdit9 to RzEdit13 and RzComboBox2 to RzComboBox5 are missing because the program panel
    // below uses them.
    struct Names {
        const char *page, *ip, *port, *cas, *emm, *tcp, *udp, *ecm, *mode, *enable;
    };
    static constexpr Names names[4] = {
        {"AdvOfficePager11", "RzEdit1", "RzEdit2", "RzEdit3", "RzEdit7", "RzEdit4", "RzEdit5", "RzEdit6", "RzComboBox1",
         "RzCheckBox1"},
        {"AdvOfficePager12", "RzEdit8", "RzEdit14", "RzEdit17", "RzEdit15", "RzEdit18", "RzEdit16", "RzEdit19",
         "RzComboBox6", "RzCheckBox2"},
        {"AdvOfficePager13", "RzEdit20", "RzEdit21", "RzEdit24", "RzEdit22", "RzEdit25", "RzEdit23", "RzEdit26",
         "RzComboBox7", "RzCheckBox3"},
        {"AdvOfficePage1", "RzEdit27", "RzEdit28", "RzEdit31", "RzEdit29", "RzEdit32", "RzEdit30", "RzEdit33",
         "RzComboBox8", "RzCheckBox4"},
    };
    using Handler = void (TJrjFormMain::*)();
    // The four handler tables are indexed by channel like the name table, so an entry's place
    // decides which page it serves.
    static constexpr Handler ipExits[4] = {&TJrjFormMain::RzEdit1Exit, &TJrjFormMain::RzEdit8Exit,
                                           &TJrjFormMain::RzEdit20Exit, &TJrjFormMain::RzEdit27Exit};
    static constexpr Handler modeChanges[4] = {&TJrjFormMain::RzComboBox1Change, &TJrjFormMain::RzComboBox6Change,
                                               &TJrjFormMain::RzComboBox7Change, &TJrjFormMain::RzComboBox8Change};
    static constexpr Handler modeExits[4] = {&TJrjFormMain::RzComboBox1Exit, &TJrjFormMain::RzComboBox6Exit,
                                             &TJrjFormMain::RzComboBox7Exit, &TJrjFormMain::RzComboBox8Exit};
    static constexpr Handler enableClicks[4] = {&TJrjFormMain::RzCheckBox1Click, &TJrjFormMain::RzCheckBox2Click,
                                                &TJrjFormMain::RzCheckBox3Click, &TJrjFormMain::RzCheckBox4Click};
    for (int c = 0; c < 4; ++c) {
        ChannelPage& ch = Channels[std::size_t(c)];
        ch.Page = new QWidget;
        ch.Page->setObjectName(QString::fromLatin1(names[c].page));
        AdvOfficePager1->addTab(ch.Page, QString());
        auto* form = new QFormLayout(ch.Page);
        ch.Ip = edit(names[c].ip, ch.Page);
        ch.EcmgPort = edit(names[c].port, ch.Page);
        ch.CasId = edit(names[c].cas, ch.Page);
        ch.EmmPid = edit(names[c].emm, ch.Page);
        ch.TcpPort = edit(names[c].tcp, ch.Page);
        ch.UdpPort = edit(names[c].udp, ch.Page);
        ch.EcmChannelId = edit(names[c].ecm, ch.Page);
        ch.Mode = new plat::TComboBox(ch.Page);
        ch.Mode->setObjectName(QString::fromLatin1(names[c].mode));
        ch.Mode->Items.Add(QStringLiteral("TCP"));
        ch.Mode->Items.Add(QStringLiteral("UDP"));
        // The item data is the form in which a channel record holds the mode. ShowChannelConfig
        // and ModeChanged compare against "00" for TCP, and StoreEmmgMode copies the chosen data
        // into the record.
        ch.Mode->setItemData(0, QStringLiteral("00"));
        ch.Mode->setItemData(1, QStringLiteral("01"));
        ch.Enable = new plat::TCheckBox(ch.Page);
        ch.Enable->setObjectName(QString::fromLatin1(names[c].enable));
        // Five digits are enough for 65535 but also allow 99999, so StoreChannelField still checks
        // the range.
        ch.EcmgPort->SetMaxLength(5);
        ch.CasId->SetMaxLength(8);
        ch.TcpPort->SetMaxLength(5);
        ch.UdpPort->SetMaxLength(5);
        // Labels whose text is the same in both languages pass no key. A key plus the channel
        // number, such as "ModeLabel3", names the labels that BuildTexts translates.
        const auto label = [&](const QString& text, QWidget* field, const char* key = nullptr) {
            auto* l = new QLabel(text, ch.Page);
            if (key)
                l->setObjectName(QString::fromLatin1(key) + QString::number(c + 1));
            form->addRow(l, field);
        };
        label(QStringLiteral("ECMG  IP :"), ch.Ip);
        label(QStringLiteral("ECMG PORT :"), ch.EcmgPort);
        label(QStringLiteral("Super_CAS_ID: 0x"), ch.CasId);
        label(QStringLiteral("EMM PID : 0x"), ch.EmmPid);
        label(QStringLiteral("EMMG TCP PORT:"), ch.TcpPort);
        label(QStringLiteral("EMMG UDP PORT:"), ch.UdpPort);
        label(QString(), ch.EcmChannelId, "EcmChannelLabel");
        label(QString(), ch.Mode, "ModeLabel");
        form->addRow(ch.Enable);

        ch.Ip->OnKeyPress = [](QChar& k) { DevicePage::DecimalKeyPress(k, false, true); };
        for (plat::TEdit* e : {ch.EcmgPort, ch.TcpPort, ch.UdpPort, ch.EcmChannelId})
            e->OnKeyPress = [](QChar& k) { DevicePage::DecimalKeyPress(k, false); };
        ch.CasId->OnKeyPress = [](QChar& k) { HexKeyPress(k); };
        plat::TEdit* emm = ch.EmmPid;
        emm->OnKeyPress = [emm](QChar& k) {
            HexKeyPress(k);
            // The text before this key: a PID above 1FFF becomes 1FFF.
            bool ok = false;
            const uint v = emm->Text().trimmed().toUInt(&ok, 16);
            // With "3ABC" in the field, typing another digit first turns the text into "1FFF"; the
            // length rule below then finds four characters and drops the digit.
            if (ok && v > 0x1FFF)
                emm->SetText(QStringLiteral("1FFF"));
            // Four characters at most (the rule above sees the key first).
            if (k.unicode() >= 0x20 && emm->Text().size() - emm->selectedText().size() >= 4)
                k = QChar(0);
        };
        // The handler pointer and the channel number are captured by value, since the callbacks
        // run long after this loop has ended.
        ch.Ip->OnExit = [this, h = ipExits[c]] { (this->*h)(); };
        ch.EcmgPort->OnExit = [this, c] { StoreChannelField(c, 0); };
        ch.CasId->OnExit = [this, c] { StoreChannelField(c, 1); };
        ch.EmmPid->OnExit = [this, c] { StoreChannelField(c, 2); };
        // Both port fields store under kind 3; StoreChannelField reads whichever of them is
        // enabled.
        ch.TcpPort->OnExit = [this, c] { StoreChannelField(c, 3); };
        ch.UdpPort->OnExit = [this, c] { StoreChannelField(c, 3); };
        ch.EcmChannelId->OnExit = [this, c] { StoreChannelField(c, 4); };
        ch.Mode->OnChange = [this, h = modeChanges[c]] { (this->*h)(); };
        ch.Mode->OnExit = [this, h = modeExits[c]] { (this->*h)(); };
        ch.Enable->OnClick = [this, h = enableClicks[c]] { (this->*h)(); };
    }
    AdvOfficePager1->OnChange = [this] { AdvOfficePager1Change(); };

    auto* program = new QWidget(AdvPanel2);
    auto* programForm = new QFormLayout(program);
    RzEdit13 = edit("RzEdit13", program);
    RzEdit13->SetReadOnly(true);
    auto* nameLabel = new QLabel(program);
    nameLabel->setObjectName(QStringLiteral("ProgramNameLabel"));
    programForm->addRow(nameLabel, RzEdit13);
    // One AC choice and one ECM PID per channel, for the program selected in the tree.
    // RzCheckTree1Change fills them and the program's entries in ChannelList take the edits.
    for (int c = 0; c < 4; ++c) {
        auto* combo = new plat::TComboBox(program);
        combo->setObjectName(QStringLiteral("RzComboBox%1").arg(c + 2));
        combo->setProperty("tag", c);
        combo->OnChange = [this, c] { RzComboBox2Change(c); };
        AcChoices[std::size_t(c)] = combo;
        auto* acLabel = new QLabel(program);
        acLabel->setObjectName(QStringLiteral("AcIndexLabel%1").arg(c + 1));
        programForm->addRow(acLabel, combo);
        plat::TEdit* pid = edit("", program);
        pid->setObjectName(QStringLiteral("RzEdit%1").arg(c + 9));
        pid->SetMaxLength(4);
        pid->OnKeyPress = [](QChar& k) { HexKeyPress(k); };
        pid->OnExit = [this, c] { RzEdit9Exit(c); };
        EcmPidFields[std::size_t(c)] = pid;
        programForm->addRow(new QLabel(QStringLiteral("ECMPID: 0x"), program), pid);
    }
    // A single ECMG and EMMG lamp pair serves the four channel pages. ShowLinkState renumbers the
    // captions when another page opens.
    auto* links = new QHBoxLayout;
    AdvReflectionImage1 = new QLabel(program);
    AdvReflectionImage1->setObjectName(QStringLiteral("AdvReflectionImage1"));
    AdvReflectionImage2 = new QLabel(program);
    AdvReflectionImage2->setObjectName(QStringLiteral("AdvReflectionImage2"));
    Label47 = new QLabel(QStringLiteral("ECMG1"), program);
    Label47->setObjectName(QStringLiteral("Label47"));
    Label48 = new QLabel(QStringLiteral("EMMG1"), program);
    Label48->setObjectName(QStringLiteral("Label48"));
    for (auto [picture, label] : {std::pair{AdvReflectionImage1, Label47}, {AdvReflectionImage2, Label48}}) {
        auto* col = new QVBoxLayout;
        col->addWidget(picture);
        col->addWidget(label);
        links->addLayout(col);
    }
    programForm->addRow(links);
    panel->addWidget(program);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, void (TJrjFormMain::*handler)()) {
        auto* b = new plat::TButton(AdvPanel2);
        b->setObjectName(QString::fromLatin1(name));
        b->OnClick = [this, handler] { (this->*handler)(); };
        buttons->addWidget(b);
        return b;
    };
    AdvGlowButton1 = button("AdvGlowButton1", &TJrjFormMain::AdvGlowButton1Click);
    AdvGlowButton2 = button("AdvGlowButton2", &TJrjFormMain::AdvGlowButton2Click);
    AdvGlowButton3 = button("AdvGlowButton3", &TJrjFormMain::AdvGlowButton3Click);
    AdvGlowButton4 = button("AdvGlowButton4", &TJrjFormMain::AdvGlowButton4Click);
    panel->addLayout(buttons);

    TodoList1 = new plat::TListView(split);
    TodoList1->setObjectName(QStringLiteral("TodoList1"));
    TodoList1->Columns.Add(QString(), 140);
    TodoList1->Columns.Add(QString(), 160);
    TodoList1->Columns.Add(QString(), 360);
    pm2 = new QMenu(TodoList1);
    pm2->setObjectName(QStringLiteral("pm2"));
    N22 = pm2->addAction(QString());
    N22->setObjectName(QStringLiteral("N22"));
    connect(N22, &QAction::triggered, this, [this] { N22Click(); });
    TodoList1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TodoList1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pm2->popup(TodoList1->viewport()->mapToGlobal(p)); });

    // Timer1 is created stopped and is started by a restart command, to ask once a second whether
    // the scrambler is back. Timer2 runs from the start, but its handler sends nothing as long as
    // no scrambler is selected.
    Timer1 = new plat::TTimer(this, 1000, false);
    Timer1->OnTimer = [this] { Timer1Timer(); };
    Timer2 = new plat::TTimer(this, 1500, true);
    Timer2->OnTimer = [this] { Timer2Timer(); };
}

// Fills the text table, each entry being a key, the Chinese text and the English text, and then
// ties controls to keys so that a language change relabels them. Some keys, such as "up" and
// "FieldRefused", are bound to no control and are fetched when a message or log line is made.
void TJrjFormMain::BuildTexts() {
    Texts.add({
        {"ch1", QStringLiteral("通道1的"), QStringLiteral("Channel 1 ")},
        {"ch2", QStringLiteral("通道2的"), QStringLiteral("Channel 2 ")},
        {"ecmg", QStringLiteral("ECMG连接失败!"), QStringLiteral("ECMG Connection Failed!")},
        {"emmg", QStringLiteral("EMMG未连接!"), QStringLiteral("EMMG Unconnected!")},
        {"up", QStringLiteral("设备上线"), QStringLiteral("On Line")},
        {"down", QStringLiteral("设备下线"), QStringLiteral("Off Line")},
        {"ip", QStringLiteral("IP地址格式不正确!"), QStringLiteral("IP Address Error!")},
        {"del", QStringLiteral("当前设备删除成功!"), QStringLiteral("Delete Current Equipment Successfully! ")},
        {"remsave", QStringLiteral("当前设置已成功保存到加扰机!"),
         QStringLiteral("Save Current Setting in Scrambler Successfully!")},
        {"Reset", QStringLiteral("当前设备重启失败!"), QStringLiteral("Restart Current Equipment Faile!")},
        {"Allenable", QStringLiteral("所有通道未使用!"), QStringLiteral("All Channels Unused!")},
        {"Caption", QStringLiteral("独立加扰机网络管理系统"), QStringLiteral("Network Manage Software")},
        {"AddEqu", QStringLiteral("添加设备"), QStringLiteral("Add Equipment")},
        {"modifyequ", QStringLiteral("修改属性"), QStringLiteral("Modify Property")},
        {"Deleteequ", QStringLiteral("删除设备"), QStringLiteral("Delete Equipment")},
        {"Load", QStringLiteral("读取设置"), QStringLiteral("Remote Load")},
        {"Save", QStringLiteral("保存设置"), QStringLiteral("Remote Save")},
        {"Restart", QStringLiteral("重启设备"), QStringLiteral("Restart")},
        {"Quit", QStringLiteral("退出系统"), QStringLiteral("Exit")},
        {"Refresh", QStringLiteral("刷新"), QStringLiteral("Refresh")},
        {"Apply", QStringLiteral("应用"), QStringLiteral("Confirm")},
        {"Parse", QStringLiteral("解析"), QStringLiteral("Parse Prg")},
        {"AcSetting", QStringLiteral("AC设置"), QStringLiteral("AC Setting")},
        {"Basic", QStringLiteral("基本属性"), QStringLiteral("Basic Property")},
        {"IpLabel", QStringLiteral("IP地址:"), QStringLiteral("IP Address:")},
        {"KeyPeriod", QStringLiteral("密钥周期:"), QStringLiteral("Crypto Period:")},
        {"OutputRate", QStringLiteral("输出码率:"), QStringLiteral("Output Stream:")},
        {"Rate", QStringLiteral("当前码率:"), QStringLiteral("Rate:")},
        {"EcmChannel", QStringLiteral("ECM 通道ID:"), QStringLiteral("ECM  CH ID:")},
        {"Mode", QStringLiteral("EMMG模式:"), QStringLiteral("EMMG Mode:")},
        {"ProgramName", QStringLiteral("节目名称 :"), QStringLiteral("Program Name:")},
        {"File", QStringLiteral("文件"), QStringLiteral("File")},
        {"Exit", QStringLiteral("退出"), QStringLiteral("Exit")},
        {"Edit", QStringLiteral("编辑"), QStringLiteral("Edit")},
        {"DeleteAll", QStringLiteral("清空日志"), QStringLiteral("Delete All")},
        {"ColIp", QStringLiteral("IP地址"), QStringLiteral("IP Address")},
        {"ColTime", QStringLiteral("报告时间"), QStringLiteral("Resport Time")},
        {"ColError", QStringLiteral("错误信息"), QStringLiteral("Error Information")},
        {"FieldRefused", QStringLiteral("%1不是可以发送的数值: %2"),
         QStringLiteral("%1 is not a value that can be sent: %2")},
    });
    // These keys are numbered from 1, so channel index 0 uses "Page1", "Enable1" and "AcIndex1".
    for (int c = 1; c <= 4; ++c) {
        Texts.add(QStringLiteral("Page%1").arg(c), QStringLiteral("CH%1").arg(c), QStringLiteral("CH%1 Property").arg(c));
        Texts.add(QStringLiteral("Enable%1").arg(c), QStringLiteral("启用通道%1").arg(c),
                  QStringLiteral("CH%1 Activate Channel Setting").arg(c));
        Texts.add(QStringLiteral("AcIndex%1").arg(c), QStringLiteral("通道%1AC索引 :").arg(c),
                  QStringLiteral("CH%1 AC Index:").arg(c));
    }
    Texts.bindWindowTitle(this, QStringLiteral("Caption"));
    Texts.bind(AddEqu, QStringLiteral("AddEqu"));
    Texts.bind(modifyequ, QStringLiteral("modifyequ"));
    Texts.bind(Deleteequ, QStringLiteral("Deleteequ"));
    Texts.bind(AdvToolBarButton4, QStringLiteral("Load"));
    Texts.bind(AdvToolBarButton5, QStringLiteral("Save"));
    Texts.bind(AdvToolBarButton6, QStringLiteral("Restart"));
    Texts.bind(AdvToolBarButton7, QStringLiteral("Quit"));
    Texts.bind(N9, QStringLiteral("Exit"));
    Texts.bind(N22, QStringLiteral("DeleteAll"));
    // The lookup is by object name; the name must match the one set in BuildControls, or the menu
    // is not found.
    Texts.bind(findChild<QMenu*>(QStringLiteral("File1")), QStringLiteral("File"));
    Texts.bind(findChild<QMenu*>(QStringLiteral("Edit1")), QStringLiteral("Edit"));
    Texts.bind(AdvGlowButton1, QStringLiteral("Refresh"));
    Texts.bind(AdvGlowButton2, QStringLiteral("Apply"));
    Texts.bind(AdvGlowButton3, QStringLiteral("Parse"));
    Texts.bind(AdvGlowButton4, QStringLiteral("AcSetting"));
    Texts.bind(findChild<QGroupBox*>(QStringLiteral("BasicProperty")), QStringLiteral("Basic"));
    Texts.bind(findChild<QLabel*>(QStringLiteral("IpLabel")), QStringLiteral("IpLabel"));
    Texts.bind(findChild<QLabel*>(QStringLiteral("KeyPeriodLabel")), QStringLiteral("KeyPeriod"));
    Texts.bind(findChild<QLabel*>(QStringLiteral("OutputRateLabel")), QStringLiteral("OutputRate"));
    Texts.bind(findChild<QLabel*>(QStringLiteral("RateLabel")), QStringLiteral("Rate"));
    Texts.bind(findChild<QLabel*>(QStringLiteral("ProgramNameLabel")), QStringLiteral("ProgramName"));
    for (int c = 0; c < 4; ++c) {
        const QString n = QString::number(c + 1);
        ChannelPage& ch = Channels[std::size_t(c)];
        Texts.bindTab(AdvOfficePager1, ch.Page, QStringLiteral("Page") + n);
        Texts.bind(ch.Enable, QStringLiteral("Enable") + n);
        Texts.bind(findChild<QLabel*>(QStringLiteral("EcmChannelLabel") + n), QStringLiteral("EcmChannel"));
        Texts.bind(findChild<QLabel*>(QStringLiteral("ModeLabel") + n), QStringLiteral("Mode"));
        Texts.bind(findChild<QLabel*>(QStringLiteral("AcIndexLabel") + n), QStringLiteral("AcIndex") + n);
    }
    Texts.bindColumn(TodoList1, 0, QStringLiteral("ColIp"));
    Texts.bindColumn(TodoList1, 1, QStringLiteral("ColTime"));
    Texts.bindColumn(TodoList1, 2, QStringLiteral("ColError"));
    // Applied after the last binding, so that the captions left empty in BuildControls get their
    // first text.
    Texts.apply();
}

// Lets hexadecimal digits of either case, Backspace (8) and Enter (13) through unchanged. Any
// other key is replaced by the null character, which marks it as dropped.
void TJrjFormMain::HexKeyPress(QChar& key) {
    const QChar up = key.toUpper();
    const bool pass = key == QChar(8) || key == QChar(13) || (key >= QLatin1Char('0') && key <= QLatin1Char('9')) ||
                      (up >= QLatin1Char('A') && up <= QLatin1Char('F'));
    if (!pass)
        key = QChar();
}

// Any number other than 2 selects language 1, so the text table gets one of its two languages.
void TJrjFormMain::SetLanguage(int language) {
    Texts.setLanguage(language == 2 ? 2 : 1);
}

// A stored language wins over the one passed in. A stored text that is neither 1 nor 2, such as
// "3" or "abc", leaves both the current language and the registry as they are.
void TJrjFormMain::RegOp(const QString& language) {
    if (plat::Registry::valueExists(RegistryKey, QStringLiteral("AppLan"))) {
        bool ok = false;
        const int n = plat::Registry::readString(RegistryKey, QStringLiteral("AppLan")).trimmed().toInt(&ok);
        if (ok && (n == 1 || n == 2))
            SetLanguage(n);
    } else {
        plat::Registry::writeString(RegistryKey, QStringLiteral("AppLan"), language);
    }
}

void TJrjFormMain::FormCloseQuery() {
    plat::Registry::writeString(RegistryKey, QStringLiteral("AppLan"), QString::number(Texts.language()));
}

// Saves the language and hides the window. The object stays alive, so its selection and data are
// still there when it is shown again.
void TJrjFormMain::AdvToolBarButton7Click() {
    FormCloseQuery();
    hide();
}

// The trimmed address doubles as the sign that a scrambler is selected: polling and reply handling
// stop when it is empty.
QString TJrjFormMain::edtIP_Text() const { return edtIP->Text().trimmed(); }

// Gives the node's place, or -1 without a selection. SetNodeState uses the same number to index
// the whole tree, which holds as long as the scrambler list has a single level.
int TJrjFormMain::SelectedScrambler() const {
    plat::TTreeNode* n = RzTreeView1->Selected();
    return n ? n->Index() : -1;
}

// The range test also takes care of -1, so callers can pass the result of SelectedScrambler
// unchecked.
void TJrjFormMain::SetNodeState(int index, int state) {
    if (index >= 0 && index < RzTreeView1->Items.Count())
        RzTreeView1->Items.Item(index)->SetStateIndex(state);
}

// The node is fixed at the first traffic after a click and keeps receiving the marks until
// RzTreeView1Click sets MarkedNodeIndex back to -1.
void TJrjFormMain::MarkTraffic(int state) {
    if (MarkedNodeIndex == -1)
        MarkedNodeIndex = SelectedScrambler();
    SetNodeState(MarkedNodeIndex, state);
}

void TJrjFormMain::SendToScrambler(const QString& ip, const QByteArray& bytes) {
    // Returns when neither a selected scrambler nor a target address is there; one of the two is
    // enough to go on.
    if (edtIP_Text().isEmpty() && ip.trimmed().isEmpty())
        return;
    try {
        Socket->sendTo(scr::ScramblerAddress(ip), scr::kScramblerPort, bytes);
    } catch (const plat::SocketError&) {
        // Send errors are not reported: the node stays waiting.
    }
    // State 2 stands for waiting and is set after a failed send as well. The next accepted reply
    // sets the node to 1.
    MarkTraffic(2);
}

void TJrjFormMain::AddLogEntry(const QString& ip, const QString& text) {
    // Rows stay sorted by IP; a new row goes after those of the same IP.
    int at = TodoList1->Items.Count();
    for (int i = 0; i < TodoList1->Items.Count(); ++i)
        if (TodoList1->Items.Item(i)->Caption() > ip) {
            at = i;
            break;
        }
    plat::TListItem* row = TodoList1->Items.Insert(at);
    row->SetCaption(ip);
    row->SubItems.Add(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    row->SubItems.Add(text);
}

void TJrjFormMain::N22Click() { TodoList1->Items.Clear(); }

void TJrjFormMain::RzTreeView1Click() {
    plat::TTreeNode* n = RzTreeView1->Selected();
    if (!n)
        return;
    // Polling pauses while the selection changes, and is switched on again at the end of this
    // method.
    Timer2->SetEnabled(false);
    MarkedNodeIndex = -1;
    AdvPanel2->setEnabled(true);
    const QString ip = static_cast<TNodeData*>(n->Data())->Ip.trimmed();
    // Compared in normalised form, so clicking the same scrambler again, even with its address
    // written differently, does not reset the pages. The comparison has to come before edtIP
    // receives the new address.
    if (scr::ScramblerAddress(ip) != scr::ScramblerAddress(edtIP_Text())) {
        // The wait of "解析" was for the scrambler left: its list is
        // dropped when it comes, so the new one is read now.
        EndBusy();
        ResetForNewDevice();
    }
    // Set before the refresh, because ReadScramblerReply drops configuration, AC and rate replies
    // from any address other than the one in edtIP.
    edtIP->SetText(ip);
    // While "解析" waits for its program list the refresh sends nothing.
    AdvGlowButton1Click();
    Timer2->SetEnabled(true);
}

// Qt stacks override cursors, so each one set needs exactly one restore. The flag ensures this,
// and a call while nothing is awaited does nothing.
void TJrjFormMain::EndBusy() {
    if (Busy) {
        Busy = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

// Goes further than ClearConsole, which a plain refresh uses: the channel pages, scramble bits,
// alarm flags and restart state also belong to the scrambler being left.
void TJrjFormMain::ResetForNewDevice() {
    ClearConsole();
    for (ChannelPage& page : Channels) {
        for (plat::TEdit* e : {page.Ip, page.EcmgPort, page.CasId, page.EmmPid, page.TcpPort, page.UdpPort,
                               page.EcmChannelId})
            e->SetText(QString());
        page.Mode->SetItemIndex(-1);
        page.Enable->SetChecked(false);
        // Marks the channel as disabled, so the ShowLinkState call at the end draws both lamps red
        // until the new scrambler has reported.
        page.Tag = 1;
    }
    for (plat::TEdit* e : EcmPidFields)
        e->SetText(QString());
    c_rate->SetText(QString());
    ProgramScrambleBits.clear();
    KeyPeriod = 0;
    OutputRateKbps = 0;
    // A fresh assembler forgets the list parts collected so far, so they cannot be joined with
    // parts from the next scrambler.
    ProgramLists = scr::ProgramListAssembler();
    RebootPending = false;
    EcmgFailFlags.clear();
    EmmgFailFlags.clear();
    ShowLinkState(AdvOfficePager1->ActivePageIndex());
}

// Empties what a refresh reads again. While ChannelList is empty, the Store methods have no record
// to change and AdvGlowButton2Click refuses to write; the texts on the channel pages stay until
// the new configuration overwrites them.
void TJrjFormMain::ClearConsole() {
    AcList.clear();
    for (plat::TComboBox* c : AcChoices)
        c->Items.Clear();
    RzCheckTree1->Items.Clear();
    ShownProgram = -1;
    RzEdit13->SetText(QString());
    ChannelList.clear();
    edtzqi->SetText(QString());
    edtmlv->SetText(QString());
}

// The configuration is requested first because the replies after it build on it: AddProgramNode
// needs ProgramScrambleBits and FillAcCombos needs the channels' enable states. While a program
// analysis is awaited nothing is cleared or sent.
void TJrjFormMain::AdvGlowButton1Click() {
    if (Busy)
        return;
    ClearConsole();
    AcListRead = true;
    Send(scr::ScramblerCommand::ReadConfiguration);
    Send(scr::ScramblerCommand::ReadProgramList);
    Send(scr::ScramblerCommand::ReadAcList);
    Send(scr::ScramblerCommand::ReadOutputRate);
}

// May be clicked again during the wait: the commands go out once more, but the wait cursor is set
// a single time. The wait ends in EndBusy, on a program list reply or when another scrambler is
// selected.
void TJrjFormMain::AdvGlowButton3Click() {
    Send(scr::ScramblerCommand::ReadConfiguration);
    Send(scr::ScramblerCommand::AnalyseInput);
    if (!Busy) {
        Busy = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

// Requests the same settings as the refresh, apart from the rate, and leaves the present contents
// in place until the replies replace them.
void TJrjFormMain::AdvToolBarButton4Click() {
    Send(scr::ScramblerCommand::ReadConfiguration);
    Send(scr::ScramblerCommand::ReadProgramList);
    Send(scr::ScramblerCommand::ReadAcList);
}

void TJrjFormMain::AdvToolBarButton5Click() { Send(scr::ScramblerCommand::SaveToFlash); }

void TJrjFormMain::AdvToolBarButton6Click() {
    if (!RzTreeView1->Selected())
        return;
    // A second restart request while the first is unanswered is not sent; it adds a failure line
    // to the log instead.
    if (RebootPending) {
        AddLogEntry(edtIP->Text(), Texts.text(QStringLiteral("Reset")));
        return;
    }
    Send(scr::ScramblerCommand::RebootDevice);
    RebootPending = true;
    Timer1->SetEnabled(true);
}

// The request itself is a probe: the rate reply it brings tells ReadScramblerReply that the
// scrambler is up again.
void TJrjFormMain::Timer1Timer() { Send(scr::ScramblerCommand::ReadOutputRate); }

// Runs every 1.5 seconds. The log is emptied once it holds 100 rows, which keeps it from growing
// without limit in a long session; this happens without a selected scrambler too.
void TJrjFormMain::Timer2Timer() {
    if (TodoList1->Items.Count() >= 100)
        TodoList1->Items.Clear();
    ++TickCount;
    if (edtIP_Text().isEmpty())
        return;
    Send(scr::ScramblerCommand::ReadOutputRate);
    // Alarms are requested on even ticks, so every 3 seconds, while the rate is requested on each
    // tick.
    if (TickCount % 2 == 0)
        Send(scr::ScramblerCommand::ReadAlarms);
}

void TJrjFormMain::AdvOfficePager1Change() { ShowLinkState(AdvOfficePager1->ActivePageIndex()); }

// Takes the page index from 0 and shows it from 1, so index 0 is labelled "ECMG1" and "EMMG1".
void TJrjFormMain::ShowLinkState(int k) {
    Label47->setText(QStringLiteral("ECMG%1").arg(k + 1));
    Label48->setText(QStringLiteral("EMMG%1").arg(k + 1));
    bool ecmgUp = false, emmgUp = false;
    if (k == 0 || k == 1) {
        const bool tagOn = Channels[std::size_t(k)].Tag == 0;
        // Green needs an enabled channel and a failure flag of "0". After a reset the lists are
        // empty, value() returns an empty text, and the lamp stays red until an alarm reply fills
        // them.
        ecmgUp = tagOn && EcmgFailFlags.value(k) == QLatin1String("0");
        emmgUp = tagOn && EmmgFailFlags.value(k) == QLatin1String("0");
    }
    AdvReflectionImage1->setPixmap(linkPicture(ecmgUp));
    AdvReflectionImage1->setProperty("linkUp", ecmgUp);
    AdvReflectionImage2->setPixmap(linkPicture(emmgUp));
    AdvReflectionImage2->setProperty("linkUp", emmgUp);
}
