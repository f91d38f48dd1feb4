/*
 * Builds the gateway's window and moves its settings between the device's registers and the
 * controls. The constructor ties six registers to the handlers that show them, and the content
 * functions later create the controls those handlers fill. Reads and writes go out through
 * CommandQueue, with OutstandingCount telling whether a new request must wait. Most of the channel
 * and port work is handed to Ports, while this class adds the layout, the direction, the lamps on
 * a tick and the state tile.
 */
#include "devmgr/devices/IP_To_TS_12.h"

#include "common/IPEdit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/StateFrame.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"
#include "platform/TreeView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {

// These ids serve as keys of the register image, as arguments of the read commands and in the
// choice of what may be written, so a change here reaches all three.
constexpr int kManagement = 0x0100;
constexpr int kGigabit = 0x0110;
constexpr int kVersion = 0x0120;
constexpr int kTable = 0x0200;
constexpr int kEnables = 0x0300;
constexpr int kStatus = 0x0400;

// Tells the shared ports object where this device keeps its settings. The gigabit and version
// registers are not set, so the defaults of TGatewayPortRules stand for them.
TGatewayPortRules portRules() {
    TGatewayPortRules rules;
    rules.managementRegister = kManagement;
    rules.tableRegister = kTable;
    rules.enablesRegister = kEnables;
    rules.channels = TFrom_Net_GateWay::Channels;
    return rules;
}

} // namespace

// Makes no controls yet. Ports has to be created before the hooks are set on it and before its
// Read is called for the poll list.
TFrom_Net_GateWay::TFrom_Net_GateWay(QWidget* parent) : TBaseForm(parent) {
    WindowTexts.add({
        {"Caption", QString::fromUtf8("千兆网关"), "From_Net_GateWay"},
        {"GroupBox12", QString::fromUtf8("通道设置"), "Channel settings"},
        {"GroupBox3", QString::fromUtf8("网管端口设置"), "Network port settings"},
        {"GroupBox2", QString::fromUtf8("千兆网关端口设置"), "The Gigabit gateway port settings"},
        {"LabelIP", "IP", "IP"},
        {"LabelMask", QString::fromUtf8("子网掩码"), "Subnet mask"},
        {"LabelGateway", QString::fromUtf8("网关地址"), "Gateway"},
        {"LabelMac", "MAC", "MAC"},
        {"Button1", QString::fromUtf8("保存"), "Save"},
        {"Button2", QString::fromUtf8("保存"), "Save"},
        {"isint", QString::fromUtf8("请输入正确的整数 ！"), "Please enter the correct integer !"},
        {"input", QString::fromUtf8("请输入正确的数值！"), "please input correct value !"},
        {"MACError", QString::fromUtf8("MAC地址不能全部为0！"), "MAC Address Can Not Set All 0 !"},
        {"readok", QString::fromUtf8("参数读取完成!"), "Read Complete!"},
        {"IP", QString::fromUtf8("开启"), "Enable"},
        {"ip1", "IP%d:", "IP%d:"},
        {"Port", QString::fromUtf8("端口%d:"), "Port%d:"},
        {"Mac", "Mac%d:", "Mac%d:"},
        {"Overflow", QString::fromUtf8("溢出"), "Overflow"},
        {"bytes", QString::fromUtf8("码流"), "Stream"},
        {"Get", QString::fromUtf8("读取"), "Read"},
        {"Send", QString::fromUtf8("发送"), "Send"},
    });
    WindowTexts.bindWindowTitle(this, "Caption");
    Ports = std::make_unique<TGatewayPorts>(*this, OutstandingCount, portRules());
    Ports->AddressExit = [this](TIPEdit* edit) { ServiceIPExit(edit); };
    Ports->MacKeyPress = [this](QChar& key) { MaskEdit1KeyPress(key); };
    // Only "01080000" completes; the last completion of a save follows an
    // address change once the reply is handled.
    ReplyRules.afterDoneLog = [this](bool read) {
        if (!read && Ports->IpChangePending)
            QTimer::singleShot(0, this, [this] { Ports->AddressChangeFollowUp(); });
    };
    using Row = TRegisterImage::Row;
    const TWhole kept = TWhole::KeptSize();
    // Each row gives the register, its size in bytes and what to run for it. With 12 channels the
    // table has 144 bytes, the enables 12 and the status 60. The sizes must agree with the offsets
    // the handlers read.
    RegisterImage.AddRows({
        Row{kManagement, 18, kept, [this] { Ports->ShowManagementPort(); }},
        Row{kGigabit, 10, kept, [this] { Ports->ShowGigabitPort(); }},
        Row{kVersion, 4, kept, [this] { ShowDirection(); }, [this] { ShowVersion(); }},
        Row{kTable, 12 * Channels, kept, [this] { Ports->ShowChannelTable(); }},
        Row{kEnables, Channels, kept, [this] { Ports->ShowEnables(); }},
        Row{kStatus, 5 * Channels, kept, [this] { ShowStatus(); }},
    });
    // The poll asks for the status alone; settings are fetched again through ReadConfig or after a
    // login.
    PollList.Add(Ports->Read(kStatus));
}

TFrom_Net_GateWay::~TFrom_Net_GateWay() = default;

// ---- content ----

void TFrom_Net_GateWay::CreateContent() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GroupBox12 = new QGroupBox(this);
    GroupBox12->setObjectName("GroupBox12");
    WindowTexts.bind(GroupBox12, "GroupBox12");
    layout->addWidget(GroupBox12, 1);
    auto* channels = new QVBoxLayout(GroupBox12);
    GroupBox1 = new QScrollArea(GroupBox12);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setFrameShape(QFrame::NoFrame);
    channels->addWidget(GroupBox1);
    // GroupBox1 must exist by now, because the rows are placed into it, and Panel1 is null until
    // CreatePortPanel has run.
    CreateChannelRows();
    CreatePortPanel();
    layout->addWidget(Panel1);
}

// Places the rows by fixed coordinates, row n at 30 * n, with each field's x derived from the one
// before it. Names and captions count from 1, while Ports->Rows counts from 0.
void TFrom_Net_GateWay::CreateChannelRows() {
    Rows = new QWidget;
    Rows->setObjectName("GroupBox1Rows");
    Label4 = new QLabel(Rows);
    Label4->setObjectName("Label4");
    Label4->setStyleSheet(QStringLiteral("color: blue"));
    Label4->move(9, 4);
    const auto text = [this](const char* key, int n) {
        return WindowTexts.text(QString::fromLatin1(key)).replace("%d", QString::number(n));
    };
    constexpr TGatewayRowNames names{"CheckBox", "ip", "IPEdit", "label", "Edit", "maclabel", "Mac", "TSShape", "Overflow"};
    int lastTop = 0;
    for (int n = 1; n <= Channels; ++n) {
        const QString k = QString::number(n);
        const int top = 30 * n;
        // The handlers below capture the control pointers and not this reference, so they do not
        // depend on where the row is stored once further rows are added.
        TGatewayChannelRow& row = Ports->AddRow(Rows, n, names);
        plat::TCheckBox* box = row.Check;
        box->OnClick = [this, box] { ChannelCheckClick(box); };
        TIPEdit* ip = row.Ip;
        ip->OnExit = [this, ip] { ChannelIPExit(ip); };
        plat::TEdit* port = row.Port;
        port->OnKeyPress = [this, port](QChar& key) { PortKeyPress(port, key); };
        port->OnExit = [this, port] { PortExit(port); };
        row.Check->setText(WindowTexts.text("IP"));
        row.Check->setGeometry(10, top, 55, 20);
        row.IpLabel->setText(text("ip1", n));
        row.IpLabel->setGeometry(65, top + 2, 20, 17);
        row.Ip->move(85, top - 1);
        row.Ip->resize(TIPEdit::DesignSize);
        // The fields to the right hang on this edge, so a wider address edit shifts them along:
        // the MAC field starts 40 + 38 + 50 = 128 further on.
        const int ipRight = 85 + TIPEdit::DesignSize.width();
        row.PortLabel->setText(text("Port", n));
        row.PortLabel->setGeometry(ipRight + 5, top + 2, 30, 17);
        row.Port->SetHint(QStringLiteral("1--65535"));
        row.Port->setGeometry(ipRight + 40, top - 1, 38, 21);
        const int portRight = ipRight + 40 + 38;
        row.MacLabel->setText(text("Mac", n));
        row.MacLabel->setGeometry(portRight + 5, top + 2, 40, 17);
        const int macLeft = portRight + 50;
        row.Mac->setGeometry(macLeft, top - 1, 110, 21);
        row.Lock->move(macLeft + 118, top - 1);
        row.Overflow->move(macLeft + 155, top - 1);
        row.Rate = new QLabel(Rows);
        row.Rate->setObjectName("bytes" + k);
        row.Rate->move(macLeft + 190, top + 4);
        row.Rate->resize(80, 17);
        lastTop = top;
        // The column heads are made once, from the first row's positions: its top of 30 puts them
        // at 11.
        if (n == 1) {
            const int headTop = top - 1 - 18;
            for (auto [caption, x] : {std::pair<QString, int>{"IP/TS", macLeft + 115},
                                      {WindowTexts.text("Overflow"), macLeft + 153},
                                      {WindowTexts.text("bytes"), macLeft + 200}}) {
                auto* head = new QLabel(caption, Rows);
                head->setStyleSheet(QStringLiteral("color: blue"));
                head->move(x, headTop);
            }
        }
    }
    const int width = 700;
    GetButton = NewButton(Rows, "GetButton", "Get", [this] { GetButtonClick(); });
    SendButton = NewButton(Rows, "SendButton", "Send", [this] { SendButtonClick(); });
    // Send is placed first because Get is set to the left of it. Their right edge is 700 - 60 =
    // 640, and with the last row at 360 they stand at 410.
    SendButton->move(width - 60 - SendButton->sizeHint().width(), lastTop + 50);
    GetButton->move(SendButton->x() - 20 - GetButton->sizeHint().width(), lastTop + 50);
    Rows->setFixedSize(width, lastTop + 90);
    // Rows was created without a parent; the scroll area takes ownership here.
    GroupBox1->setWidget(Rows);
}

void TFrom_Net_GateWay::CreatePortPanel() {
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedWidth(219);
    auto* column = new QVBoxLayout(Panel1);
    column->setContentsMargins(0, 0, 0, 0);
    // The pair's order matters: the first box takes the management port's button, the second the
    // gigabit port's.
    std::tie(GroupBox3, GroupBox2) = Ports->CreatePortBoxes(Panel1);
    Button1 = NewButton(GroupBox3, "Button1", "Button1", [this] { Button1Click(); });
    GroupBox3->layout()->addWidget(Button1);
    // The cast is unchecked, so CreatePortBoxes must go on giving this box a QVBoxLayout.
    static_cast<QVBoxLayout*>(GroupBox3->layout())->addStretch(1);
    column->addWidget(GroupBox3, 1);
    GroupBox2->setFixedHeight(181);
    Button2 = NewButton(GroupBox2, "Button2", "Button2", [this] { Button2Click(); });
    GroupBox2->layout()->addWidget(Button2);
    column->addWidget(GroupBox2);
}

// Searches the direct children of Rows and returns the first match, so names differing in case
// alone would hide one another. Before the rows are made the answer is null.
QWidget* TFrom_Net_GateWay::ChannelControl(const QString& name) const {
    if (!Rows)
        return nullptr;
    for (QWidget* w : Rows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

void TFrom_Net_GateWay::FormShow() {
    TBaseForm::FormShow();
    // Comes after the base class's show, as the MAC fields must exist before they can be locked.
    Ports->LockPortMacs();
}

// ---- reads and writes ----

void TFrom_Net_GateWay::ReadConfig() {
    TBaseForm::ReadConfig();
    // Until the first show is over there are no controls for the replies to fill.
    if (FirstShowPending)
        return;
    QueueRead({Ports->Read(kVersion), Ports->Read(kGigabit), Ports->Read(kManagement), Ports->Read(kTable),
               Ports->Read(kEnables), Ports->Read(kStatus)},
              OutstandingCount);
}

void TFrom_Net_GateWay::GetButtonClick() {
    // ReadConfig itself does not test for a request under way, so the button has to.
    if (RefuseWhileBusy(OutstandingCount))
        return;
    ReadConfig();
}

void TFrom_Net_GateWay::SendButtonClick() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    // Without a value or with an empty list nothing is queued and the count stays as it was.
    const std::optional<QStringList> channels = Ports->SendableChannelWrites();
    if (!channels || channels->isEmpty())
        return;
    // The extra one is the status read queued behind the writes: three channel writes make 4.
    OutstandingCount = int(channels->size()) + 1;
    CommandQueue.AddStrings(*channels);
    CommandQueue.Add(Ports->Read(kStatus));
}

// Builds the gigabit, channel and management commands in turn. If one of them gives no value the
// method returns with nothing queued, so the device does not get half a save.
void TFrom_Net_GateWay::WriteConfig() {
    TBaseForm::WriteConfig();
    if (FirstShowPending || RefuseWhileBusy(OutstandingCount))
        return;
    // A register the device did not send whole and the user did not type
    // into stays out; everything else is built before the first command is
    // queued.
    const std::vector<int> send = SendableRegisters({kGigabit, kTable, kEnables, kManagement});
    const auto has = [&send](int id) { return std::find(send.begin(), send.end(), id) != send.end(); };
    std::optional<QString> gigabit;
    // A register that may not be sent skips its builder and leaves the value empty, which is not a
    // refusal; only a builder that was run and gave nothing ends the save.
    if (has(kGigabit) && !(gigabit = Ports->GigabitWrite()))
        return;
    const std::optional<QStringList> channels = Ports->ChannelWrites(nullptr, has(kTable), has(kEnables));
    if (!channels)
        return;
    std::optional<QString> management;
    if (has(kManagement) && !(management = Ports->ManagementWrite()))
        return;
    QStringList commands;
    if (gigabit)
        commands << *gigabit;
    commands << *channels;
    // Management goes last, so the other writes are through before a changed address takes the
    // follow-up.
    if (management)
        commands << *management;
    if (commands.isEmpty())
        return;
    CommandQueue.AddStrings(commands);
    OutstandingCount = int(commands.size());
    // Also cleared when this save has no management write, so a mark from before cannot set off
    // the follow-up in ReplyRules.
    Ports->IpChangePending = management.has_value();
}

void TFrom_Net_GateWay::Button1Click() {
    Ports->Button1Click();
}

void TFrom_Net_GateWay::Button2Click() {
    Ports->Button2Click();
}

void TFrom_Net_GateWay::PortKeyPress(plat::TEdit* edit, QChar& key) {
    const char16_t c = key.unicode();
    if (c == u'\r') {
        // A null key swallows the keystroke, so the Enter does not reach the edit as well.
        key = QChar();
        if (QWidget* next = edit->nextInFocusChain())
            next->setFocus(Qt::TabFocusReason);
        return;
    }
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' || c == u'.')
        key = QChar();
}

void TFrom_Net_GateWay::ChannelCheckClick(plat::TCheckBox* sender) {
    // The tag counts from 1 and the rows from 0; a tag outside the rows is ignored.
    const int channel = sender->Tag - 1;
    if (channel < 0 || channel >= int(Ports->Rows.size()))
        return;
    const TGatewayChannelRow& row = Ports->Rows[size_t(channel)];
    const bool on = row.Check->Checked();
    row.EnableFields(on);
    // Lock byte 1 green, overflow byte 1 red; button face while not ticked.
    TGatewayPorts::SetLamp(row.Lock, on ? int(RegisterImage.Value(kStatus, channel, 1) == 1) : -1);
    TGatewayPorts::SetLamp(row.Overflow, on ? int(RegisterImage.Value(kStatus, Channels + channel, 1) != 1) : -1);
}

// ---- the channel's events ----

void TFrom_Net_GateWay::HandleDeviceMessage(TMessage& message) {
    // The base class handles the message before HandleConvention brings the two counters up to
    // date.
    TBaseForm::HandleDeviceMessage(message);
    HandleConvention(message, OutstandingCount, PollReplyCount);
}

void TFrom_Net_GateWay::DeviceLoggedInDone() {
    // Counted down from 0 past it: no log line.
    if (!FirstShowPending)
        CommandQueue.AddStrings({Ports->Read(kGigabit), Ports->Read(kManagement)});
}

// ---- items ----

void TFrom_Net_GateWay::ShowVersion() {
    // When the ports object finds no usable version, the tree entry is left alone too.
    if (!Ports->ShowVersion())
        return; // the label stays
    const quint64 direction = RegisterImage.Value(kVersion, 0, 1);
    // The text is rebuilt from the device's name, so repeated reads do not pile up suffixes. A
    // direction other than 1 or 2 leaves the entry unchanged.
    if (TreeNode && TreeDate && (direction == 1 || direction == 2))
        TreeNode->SetText(TreeDate->Name() + (direction == 1 ? "( IP to ASI )" : "( ASI to IP )"));
}

void TFrom_Net_GateWay::ShowDirection() {
    // VersionText serves purely as a test here: data without a readable version is not trusted for
    // the direction either.
    if (!gateway::VersionText(RegisterImage.Data(kVersion)))
        return;
    const quint64 direction = RegisterImage.Value(kVersion, 0, 1);
    if (direction == 1 || direction == 2)
        Label4->setText(direction == 1 ? " IP to ASI" : " ASI to IP");
    // The label stands in no layout, so it has to be fitted to its new text by hand.
    Label4->adjustSize();
}

void TFrom_Net_GateWay::ShowStatus() {
    // Runs before the tile is tested, so the window's lamps and rates are updated even without a
    // tile.
    const bool overflow = Ports->ShowGatewayStatus(kStatus);
    if (!StateTile)
        return;
    const bool chinese = Glob && Glob->GetLanguage() == 1;
    // Colour and text are set on each status, so the first one without overflow clears an earlier
    // alarm.
    StateTile->SetStatusColour(overflow ? TFormStates::AlarmColour : TFormStates::LampOnline);
    StateTile->SetStatusText(overflow ? (chinese ? QString::fromUtf8("有数据溢出! ") : QStringLiteral("Data Overflow!"))
                                      : QString());
}
