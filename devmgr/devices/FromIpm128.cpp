/*
 * Runs the window of a multiplexer with 128 IP outputs: registers arrive in RegisterImage, the
 * handlers registered per row copy them into controls, and the buttons turn controls back into hex
 * commands. The constructor supplies mostly rules and callbacks, while the controls are made later
 * in CreateContent, so code that may run earlier builds the content or tests a pointer first. A
 * full read is a chain: the inputs, then the output groups one by one, then the output selection,
 * with ReadBackChannel and ChainReadFailed carrying its state between completions. A full write
 * runs WriteSteps in order on one plan, and OutstandingCount drives both the completions and the
 * progress bar.
 */
#include "devmgr/devices/FromIpm128.h"

#include "common/HexText.h"
#include "common/IPEdit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "platform/CheckTree.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/NitDescriptorPages.h"
#include "devmgr/psi/PsiTree.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>


namespace {

// Keys the register image; the read and write commands for this item spell the same id inside
// their hex strings, so a change here has to be made there too.
constexpr int kGigabitPort = 0x1040;
// Put back whenever the port field is left empty or its entry is refused.
const QString kDefaultPort = QStringLiteral("8192");

} // namespace

// IpTable takes its rules in the initialiser list, before any control exists. That works because
// OutputTableRules only stores lambdas holding `this`, and they look the controls up when they
// run.
TForm_Ipm128::TForm_Ipm128(QWidget* parent) : TInputMuxFrame(parent), IpTable(*this, OutputTableRules()) {
    WindowTexts.add({
        {"Ipm128Caption", QString::fromUtf8("IP输出复用器"), "IP Output Multiplexer"},
        {"TabSheet1", QString::fromUtf8("输入通道"), "Input Channel"},
        {"TabSheet5", QString::fromUtf8("IP输出设置"), "IP Output Settings"},
        {"TabSheet3", QString::fromUtf8("IP输出节目选择"), "IP Output Channel Selection"},
        {"TabSheet4", QString::fromUtf8("IP输出节目编辑"), "IP Output Channel Edit"},
        {"TabSheet2", "TabSheet2", "TabSheet2"},
        {"TabSheet6", QString::fromUtf8("PID透传"), "PID Passby"},
        {"TabSheet7", QString::fromUtf8("IP参数"), "IP Parameter"},
        {"ASITab", "ASI", "ASI"},
        {"GroupBox3", QString::fromUtf8("千兆网口IP参数"), "The Gigabit IP Settings"},
        {"GroupBox11", QString::fromUtf8("网管网络参数设置"), "NMS NetWork Parameter Setting"},
        {"PortLabel", QString::fromUtf8("端口"), "Port"},
        {"readok", QString::fromUtf8("参数读取完成!"), "Read Complete!"},
        {"isint", QString::fromUtf8("请输入正确的整数 ！"), "Please enter the correct integer !"},
        {"IndOver", QString::fromUtf8("端口范围为1-65535！"), "Port range is 1-65535 !"},
        {"touchuanpid", QString::fromUtf8("透传PID重复！"), "PID Passby  has been repeated!"},
    });
    WindowTexts.bindWindowTitle(this, "Ipm128Caption");

    AddNetworkRows(true);
    const TWhole kept = TWhole::KeptSize();
    // The 14 bytes are 4 of mask, 4 of gateway, 2 of port and 4 of address, the layout that
    // ShowGigabitPort reads and Button14Click writes.
    AddRows({{kGigabitPort, 14, kept, [this] { ShowGigabitPort(); }}});
    AddKeptRows({0x1041}, 6);
    // The 257 bytes of 0x1044 end with the byte at index 256, which InputRules.extraOverflow tests
    // on its own; a shorter size here would leave that test without its byte.
    AddRows({{0x1042, 898, kept, [this] { ShowIpOutTable(); }}, {0x1044, 257, kept, [this] { ShowIpOutStatus(); }}});
    AddRows({{0x1043, 1320, kept, [this] { ShowIpOutPsi(); }}});
    AddOutputRegisterRows();

    // The IP output status and the stream status while monitoring.
    PollList.AddStrings({QStringLiteral("010200021044"), QStringLiteral("010200021310")});

    // The four digits after 0102 are a length in bytes. The two reads of 0x1042 carry 0006 for the
    // id, 0002 and a selector of 0000 or 0001, two bytes each, and so fetch the table in its two
    // halves.
    FrameRules.readGets = {"01020002FFF0", "01020002FFF5", "01020002FFF2", "010200021040", "010200021350",
                           "010200021360", "010200021310", "01020006104200020000", "01020006104200020001",
                           // The length counts the id alone; the device takes it so.
                           "0102000210440000"};
    // The remap entries read back are this read's only, whichever blocks
    // it brings; so are the output table's halves.
    FrameRules.beforeRead = [this] {
        PidMapReadBack.clear();
        IpTable.ReadStarts();
    };
    FrameRules.writeBusy = [this] { return SearchRunning; };
    FrameRules.identityReadsAtLogin = true;
    FrameRules.pagesHiddenWhileDisconnected = true;
    ReplyRules.counted = [this] { ShowProgress(); };
    ReplyRules.answered.push_back([this](const QString& command) { PlacementsAnswered(command); });
    FrameRules.completionCases = {
        ConfigurationReadCase(),
        {[this] { return BlockArrivals == 7 || GroupReading; },
         [this] {
             // ReadBackChannel is -1 outside the chain, so a single group read reports only its
             // own result. Inside the chain a failure is remembered in ChainReadFailed, and every
             // later stage then reports "ReadNo" as well.
             const bool chained = ReadBackChannel != -1;
             if (!LogReadDone(QString::fromLatin1(chained && ChainReadFailed ? "ReadNo" : "readok")) && chained)
                 ChainReadFailed = true;
             // Both are reset before the next ReadOutputGroup call below; resetting them
             // afterwards could wipe out what that call has set up for its own replies.
             BlockArrivals = 0;
             GroupReading = false;
             if (ReadBackChannel == -1) {
                 EnableSearchControls(true);
             } else if (ReadBackChannel < EnabledOutputChannels - 1) {
                 // The chain enters with channel 0 already read. With three outputs enabled, 0 and
                 // 1 are below 2 and lead to groups 1 and 2; after group 2 the test fails and the
                 // chain ends. With one or none enabled it ends after group 0.
                 ReadOutputGroup(++ReadBackChannel);
             } else {
                 // The group chain is over but the read is not: the output selection follows, and
                 // ChainReadFailed is kept so that its completion can report a failure from any
                 // earlier stage.
                 ReadBackChannel = -1;
                 EnableSearchControls(true);
                 ReadOutputSelection();
             }
         }},
        {[this] { return OutputSelectionReading; },
         [this] {
             EnableSearchControls(true);
             // The exchange reports the remembered failure and clears it in one step, so it does
             // not colour the next read.
             LogReadDone(QString::fromLatin1(std::exchange(ChainReadFailed, false) ? "ReadNo" : "readok"));
             OutputSelectionReading = false;
         }},
    };
    FrameRules.afterSave = [this] { HideProgress(); };
    FrameRules.writeQueued = [this] {
        BuildContent();
        // The outstanding count is taken as the bar's full length at this moment, before replies
        // reduce it; ShowProgress later measures what is done against this maximum.
        ProgressBar1->SetMax(OutstandingCount);
        ProgressBar1->SetPosition(0);
        ProgressBar1->show();
        Label7->show();
        ShowProgress();
        PageControl1->SetActivePage(TabSheet4);
        showEditorPage(ASITab);
        // The whole window stays disabled while the write runs. HideProgress enables it again, and
        // only if the bar is still showing, so the bar must be shown whenever the window is
        // disabled here.
        setEnabled(false);
    };
    // A login starts from idle: the chain and search positions return to -1 and the running flags
    // drop, so nothing left from an earlier session keeps the controls locked.
    FrameRules.loggedIn = [this] {
        HideProgress();
        SearchRunning = false;
        ReadAllRunning = false;
        EnableSearchControls(true);
        ReadBackChannel = -1;
        SearchAllIndex = -1;
    };
    // Replies still awaited will not finish their stages now, so each stage flag is dropped by
    // hand. A flag left set would make a completion case match in the next session. The search
    // controls stay off until login.
    FrameRules.disconnected = [this] {
        HideProgress();
        GroupReading = false;
        ChainReadFailed = false;
        SearchRunning = false;
        ReadAllRunning = false;
        OutputSelectionReading = false;
        ReadBackChannel = -1;
        SearchAllIndex = -1;
        EnableSearchControls(false);
    };
    InputRules.inputsCleared = [this](int enabled) {
        BuildContent();
        // The list offers the inputs by their one-based number: with `enabled` at 3 it holds 1, 2
        // and 3.
        ComboBox39->Items.Clear();
        for (int n = 1; n <= enabled; ++n)
            ComboBox39->Items.Add(QString::number(n));
        ComboBox39->SetItemIndex(0);
        for (int i = 0; i < 8; ++i)
            InputTypeLists[i]->SetItemIndex(InputType(i));
    };
    InputRules.outputSwitchesArriving = [this] {
        BuildContent();
        // The remap blocks of the output channels and inputs on are read
        // anew: nothing of an earlier read stands in for one.
        PidMapReadBack.clear();
        // Recounted from zero on each arrival, since this count is what ends the output chain in
        // the completion cases.
        EnabledOutputChannels = 0;
        for (int j = 0; j < 4; ++j) {
            // What an output channel held is read again after its switch.
            FreeGroupTables(j);
            if (OutputSwitch(j) != 0)
                ++EnabledOutputChannels;
            OutputSwitchLists[j]->SetItemIndex(OutputSwitch(j));
        }
    };
    InputRules.extraOverflow = [this] { return RegisterImage.Value(0x1044, 256, 1) != 0; };
    AddOutputSelectionTexts();
    AddEditorTexts();
    AddUploadTexts();
    Outputs.OnPidLineAdded = [this](int o, const QString& line) { ShowLastPidListLine(o, line); };
    Outputs.OnOtherCatChanged = [this](int o) {
        psi::ClearTableNode(TSTreeView, o, QStringLiteral("CAT"));
        psi::ShowCatInTree(TSTreeView, Outputs.OutCatLists, o);
    };
    // The inputs read, the outputs are read back from the first.
    InputRules.chainEnded = [this](bool replyPending, bool whole) {
        // A read whose registers came short, or an input's section cut,
        // is not complete at any later stage.
        ChainReadFailed = !whole || std::exchange(ConfigurationReadFailed, false);
        // Leaving -1 is what marks the chain as running for the completion case, so it is set
        // before the first group is asked for.
        ReadBackChannel = 0;
        ReadOutputGroup(0, replyPending);
    };
    // The pages' builders plug in here, in the order the write sends.
    WriteSteps = {
        [this](TWritePlan&) { return CheckPassThroughRows(); },
        [this](TWritePlan& plan) {
            // An unchanged table adds nothing to the plan, and returning true lets the later steps
            // still run.
            if (!IpTable.IpTableChanged)
                return true;
            // A half that did not come whole stays the device's, as on the page.
            const std::vector<int> halves = IpTable.SendableHalves();
            if (halves.empty())
                return true;
            // No value means the table could not be packed; the step then returns false and adds
            // no command to the plan.
            const auto commands = PackIpOutTable(halves);
            if (!commands)
                return false;
            plan.commands << *commands;
            // The changed flag is cleared by a commit and not here, so a plan that is given up
            // leaves the table marked for the next write.
            plan.commits.push_back([this] { IpTable.IpTableChanged = false; });
            return true;
        },
        // The sections below are built with the raised version.
        [this](TWritePlan& plan) {
            const int before = TableVersion;
            // The PSI version number has five bits, so it runs from 0 to 31 and wraps: 30 becomes
            // 31, and 31 becomes 0. The undo entry restores the old number if the plan is dropped.
            TableVersion = TableVersion >= 31 ? 0 : TableVersion + 1;
            plan.undo.push_back([this, before] { TableVersion = before; });
            return true;
        },
        [this](TWritePlan& plan) { return BuildOutputWrites(plan); },
    };
}

// The tab sheets come first because the page builders use them as parents, and SearchControls is
// filled after the builders because it copies pointers that they set.
void TForm_Ipm128::CreateContent() {
    PageControl1 = AddPageControl("PageControl1", nullptr, true);
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    TabSheet5 = AddTabSheet(PageControl1, "TabSheet5");
    TabSheet3 = AddTabSheet(PageControl1, "TabSheet3");
    TabSheet4 = AddTabSheet(PageControl1, "TabSheet4");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    TabSheet6 = AddTabSheet(PageControl1, "TabSheet6");
    TabSheet7 = AddTabSheet(PageControl1, "TabSheet7");
    // The service page is built like the others but its tab is hidden; its lists still exist, so
    // the register callbacks can fill them.
    ShowTabSheet(PageControl1, TabSheet2, false);

    ASIPageControl = AddPageControl("ASIPageControl", TabSheet4, false, false);
    ASITab = AddTabSheet(ASIPageControl, "ASITab");
    auto* progress = new QVBoxLayout(ASITab);
    ProgressBar1 = new plat::TProgressBar(ASITab);
    ProgressBar1->setObjectName("ProgressBar1");
    Label7 = new QLabel(ASITab);
    Label7->setObjectName("Label7");
    progress->addWidget(ProgressBar1);
    progress->addWidget(Label7);
    Button25 = NewButton(ASITab, "Button25", "Button25", [this] { Button25Click(); });
    progress->addWidget(Button25, 0, Qt::AlignLeft);
    progress->addStretch(1);
    ProgressBar1->hide();
    Label7->hide();

    CreateInputPage(TabSheet1);
    CreateOutputSelectionPage();
    CreateEditorPages();
    CreatePassThroughPage();
    CreateServicePage();
    CreateOutputPage();
    CreateNetworkPage();
    // These pointers are copied, so a control created after this line would have to be added to
    // the list separately.
    SearchControls = {Button1,  Button2,   Button6,        ChanelList, ChanelList_In, IpTable.RzListView1,
                      IpTable.Fields, GroupBox3, ChanelList_Out, TSTreeView, ListView1};
    PageControl1->SetActivePage(TabSheet1);
    // Without a connection and with no replies awaited (-1), there is nothing to show yet.
    if (!ChannelConnected() && OutstandingCount == -1)
        PageControl1->hide();
}

void TForm_Ipm128::FormShow() {
    TInputMuxFrame::FormShow();
}

void TForm_Ipm128::CreateNetworkPage() {
    auto* page = new QVBoxLayout(TabSheet7);
    GroupBox3 = new QGroupBox(TabSheet7);
    GroupBox3->setObjectName("GroupBox3");
    WindowTexts.bind(GroupBox3, "GroupBox3");
    GigabitIP = NewIPEdit(GroupBox3, "GigabitIP");
    GigabitSub = NewIPEdit(GroupBox3, "GigabitSub");
    GigabitGateway = NewIPEdit(GroupBox3, "GigabitGateway");
    Edit23 = NewEdit(GroupBox3, "Edit23", kDefaultPort, 5, "1-65535");
    Edit23->OnKeyPress = [](QChar& key) { psi::IsEnterKey(key, psi::TKeyFilter::Digits); };
    Edit23->OnExit = [this] { Edit23Exit(); };
    // Mask (4), gateway (4), data port (2), address (4).
    TypedInto(GigabitSub, kGigabitPort, 0, 4);
    // The offsets must match those in ShowGigabitPort and the order in Button14Click: 0, 4, 8 and
    // 10, with lengths 4, 4, 2 and 4, cover the 14 bytes without a gap.
    TypedInto(GigabitGateway, kGigabitPort, 4, 4);
    TypedInto(Edit23, kGigabitPort, 8, 2);
    TypedInto(GigabitIP, kGigabitPort, 10, 4);
    Button21 = NewButton(GroupBox3, "Button21", "ReadButton", [this] { Button21Click(); });
    Button14 = NewButton(GroupBox3, "Button14", "SaveButton", [this] { Button14Click(); });
    AddFormRows(GroupBox3,
                {{"IPLabel", GigabitIP}, {"MaskLabel", GigabitSub}, {"GatewayLabel", GigabitGateway},
                 {"PortLabel", Edit23}},
                {Button21, Button14});
    page->addWidget(GroupBox3);

    page->addWidget(CreateManagementGroup(TabSheet7, "Button23", Button23, [this] { Button23Click(); }, "Button16", Button16,
                                          [this] { Button16Click(); }));
    page->addStretch(1);
}

// ---- the IP output table ----

TIpTableRules TForm_Ipm128::OutputTableRules() {
    // Rows count channels from 1, while the tree nodes and the output tables count from 0, hence
    // the `- 1` in each callback that crosses between them.
    TIpTableRules r;
    r.outputTable = true;
    r.rowLimit = [] { return 128; };
    r.channelLimit = [] { return 128; };
    r.searchRunning = [this] { return SearchRunning; };
    r.rowAdded = [this](int channel, const QString& text, int image) {
        psi::AddChannelNode(text, ChanelList_Out, channel - 1, image, 0);
        psi::AddChannelNode(text, TSTreeView, channel - 1, image, 0);
    };
    // For a row changed from channel 5 to 9, the node for index 4 is found in both trees, its data
    // becomes 8, and the output tables move from 4 to 8. The lookup uses the old number, so it has
    // to come before SetData.
    r.rowModified = [this](int oldChannel, int newChannel, const QString& text, int image) {
        for (plat::TTreeView* tree : {ChanelList_Out, TSTreeView}) {
            plat::TTreeNode* node = psi::FindChannelNode(tree, oldChannel - 1);
            if (!node)
                continue;
            node->SetText(text);
            node->SetImageIndex(image);
            node->SetSelectedIndex(image);
            node->SetData(reinterpret_cast<void*>(intptr_t(newChannel - 1)));
        }
        if (newChannel != oldChannel)
            MoveOutputTables(oldChannel - 1, newChannel - 1);
        // The page follows the node now selected: the tables it showed may
        // have moved.
        TSTreeViewChange(TSTreeView->Selected());
    };
    r.rowRemoved = [this](int channel) {
        // The tables are cleared before the node goes. The second tree is searched separately,
        // since its node is a different object and may be absent.
        if (plat::TTreeNode* node = psi::FindChannelNode(ChanelList_Out, channel - 1)) {
            ClearOutputTables(channel - 1);
            node->Delete();
        }
        if (plat::TTreeNode* node = psi::FindChannelNode(TSTreeView, channel - 1))
            node->Delete();
    };
    // Refilled on every change of the rows, so it never offers an output
    // without a row.
    r.rowsChanged = [this] {
        ComboBox40->Items.Clear();
        for (int i = 0; i < IpTable.RzListView1->Items.Count(); ++i)
            ComboBox40->Items.Add(IpTable.RzListView1->Items[i]->Caption());
        ComboBox40->SetItemIndex(0);
    };
    r.staleRowsDropped = [this] { DropStalePassThroughRows(); };
    return r;
}

void TForm_Ipm128::CreateOutputPage() {
    auto* page = new QHBoxLayout(TabSheet5);
    IpTable.Create(TabSheet5, TabSheet5,
                   {{{"Button13", [this] { Button13Click(); }},
                     {"Button12", [this] { Button12Click(); }},
                     {"Button20", [this] { Button20Click(); }},
                     {"Button11", [this] { Button11Click(); }},
                     {"Button10", [this] { Button10Click(); }},
                     {"Button9", [this] { Button9Click(); }}}});
    for (plat::TEdit* e : {IpTable.Edit50, IpTable.Edit44})
        e->OnKeyPress = [this, e](QChar& key) { Edit50KeyPress(e, key); };
    IpTable.Edit50->OnExit = [this] { Edit50Exit(); };
    IpTable.Edit44->OnExit = [this] { Edit44Exit(); };
    IpTable.IPEdit8->OnExit = [this] { IPEdit8Exit(); };
    IpTable.MaskEdit3->OnKeyPress = [this](QChar& key) { MaskEdit3KeyPress(key); };
    IpTable.RzListView1->OnChange = [this](plat::TListItem* item) { RzListView1Change(item); };
    TabSheet5->installEventFilter(this);
    // Images 0 (on) green, 1 (off) red.
    static const plat::TImageList lamps({SharedTreeImages().Icon(TreeImageOnline),
                                         SharedTreeImages().Icon(TreeImageOffline)});
    IpTable.RzListView1->SetSmallImages(&lamps);
    page->addWidget(IpTable.RzListView1, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(IpTable.Fields);
    right->addStretch(1);
    page->addLayout(right);
}

// The input is taken out of all 128 outputs before the base class clears the input itself.
void TForm_Ipm128::ClearInput(int input) {
    for (int o = 0; o < 128; ++o)
        RemoveInputFromOutput(input, o);
    TInputMuxFrame::ClearInput(input);
}

void TForm_Ipm128::ShowIpOutTable() {
    IpTable.ShowTable(RegisterImage.Data(0x1042));
}

// The lamps need two registers, the output status and the stream status, so the poll list asks for
// both.
void TForm_Ipm128::ShowIpOutStatus() {
    IpTable.ShowStatus(RegisterImage.Data(0x1044), RegisterImage.Data(StreamStatusRegister));
}

void TForm_Ipm128::CreateServicePage() {
    WindowTexts.add({
        {"Button5", QString::fromUtf8("保存"), "Save"},
    });
    auto* grid = new QGridLayout(TabSheet2);
    const QStringList types = {QString::fromUtf8("没有启用"), QString::fromUtf8("ASI接口"), "Tuner"};
    for (int i = 0; i < 8; ++i) {
        const QString key = QStringLiteral("InputTypeList%1").arg(i + 1);
        WindowTexts.add(key, QString::fromUtf8("输入%1通道").arg(i + 1), QString::fromUtf8("输入%1通道").arg(i + 1));
        // Object names continue across the two loops: inputs take ComboBox3 to ComboBox10 and
        // outputs ComboBox11 to ComboBox14.
        InputTypeLists[i] = NewComboBox(TabSheet2, QStringLiteral("ComboBox%1").arg(3 + i), types, {}, 0);
        grid->addWidget(NewLabel(TabSheet2, "Label_" + InputTypeLists[i]->objectName(), key), i, 0);
        grid->addWidget(InputTypeLists[i], i, 1);
    }
    const QStringList switches = {QString::fromUtf8("0x00：关闭 "), QString::fromUtf8("0x01： 开启")};
    for (int j = 0; j < 4; ++j) {
        const QString key = QStringLiteral("OutputSwitchList%1").arg(j + 1);
        WindowTexts.add(key, QString::fromUtf8("输出%1通道").arg(j + 1), QString::fromUtf8("输出%1通道").arg(j + 1));
        OutputSwitchLists[j] = NewComboBox(TabSheet2, QStringLiteral("ComboBox%1").arg(11 + j), switches, {}, 0);
        grid->addWidget(NewLabel(TabSheet2, "Label_" + OutputSwitchLists[j]->objectName(), key), j, 2);
        grid->addWidget(OutputSwitchLists[j], j, 3);
    }
    Button5 = NewButton(TabSheet2, "Button5", "Button5", [this] { Button5Click(); });
    grid->addWidget(Button5, 8, 3);
    // One byte per input and per output.
    for (int i = 0; i < int(InputTypeLists.size()); ++i)
        TypedInto(InputTypeLists[size_t(i)], InputTypeRegister, i, 1);
    for (int j = 0; j < int(OutputSwitchLists.size()); ++j)
        TypedInto(OutputSwitchLists[size_t(j)], OutputSwitchRegister, j, 1);
}

void TForm_Ipm128::Button5Click() {
    // No busy test: the service page writes whatever runs. A register the
    // device did not send whole would switch inputs and outputs off; a list
    // nobody picked sends the device's byte, also one past its items.
    const auto fromControls = [this](int id) {
        QByteArray bytes;
        const auto add = [&bytes](const auto& lists) {
            // A list without a selection has index -1, which would become the byte 0xFF; qMax
            // turns it into 0.
            for (plat::TComboBox* c : lists)
                bytes += char(qMax(c->ItemIndex(), 0));
        };
        if (id == InputTypeRegister)
            add(InputTypeLists);
        else
            add(OutputSwitchLists);
        return bytes;
    };
    const TComposedWrite write = ComposeRegisters({InputTypeRegister, OutputSwitchRegister}, fromControls);
    OutstandingCount = int(write.Items().size());
    // In each prefix the length covers the id, the count and the data: 000C is 2 + 2 + 8 for the
    // inputs, and 0008 is 2 + 2 + 4 for the outputs.
    for (const auto& [id, data] : write.Items())
        CommandQueue.Add((id == InputTypeRegister ? QStringLiteral("0101000C13500008")
                                                  : QStringLiteral("0101000813600004")) +
                         hd::BytesToHex(data));
}

// ---- progress ----

void TForm_Ipm128::ShowProgress() {
    if (!ProgressBar1 || ProgressBar1->isHidden())
        return;
    // With a maximum of 40 and 12 replies outstanding, the bar stands at 28 and the label reads
    // 28/40. The idle value -1 counts as 0, so the bar ends full and not one past it.
    ProgressBar1->SetPosition(ProgressBar1->Max() - qMax(OutstandingCount, 0));
    Label7->setText(QStringLiteral("%1/%2").arg(ProgressBar1->Position()).arg(ProgressBar1->Max()));
}

void TForm_Ipm128::HideProgress() {
    if (!ProgressBar1)
        return;
    // Qt's isHidden tells whether the bar itself was hidden, not whether it is on screen, so this
    // still works when another tab covers it. A bar already hidden means that no write had
    // disabled the window.
    if (!ProgressBar1->isHidden())
        setEnabled(true);
    ProgressBar1->hide();
    Label7->hide();
}

// ---- the management network ----

void TForm_Ipm128::Button23Click() {
    ReadManagementNetwork();
}

void TForm_Ipm128::Button16Click() {
    WriteManagementNetwork();
}

// ---- the gigabit data port ----

void TForm_Ipm128::Button21Click() {
    if (Busy())
        return;
    QueueCounted({QStringLiteral("010200021040")});
}

void TForm_Ipm128::Button14Click() {
    // With no sendable gigabit register there is nothing to write, and the click ends without a
    // command.
    if (WriteBusy() || SendableRegisters({kGigabitPort}).empty())
        return;
    // A port typed but never left is checked as if it were.
    if (!Edit23Exit())
        return;
    const auto route = AddressesHex({GigabitSub, GigabitGateway});
    // The addresses are converted in two calls because the port goes between them on the wire. A
    // failed mask or gateway skips the second call, and the single test of `ip` then covers all
    // three.
    const auto ip = route ? AddressesHex({GigabitIP}) : std::nullopt;
    if (!ip)
        return;
    // Length 0012 is 18 bytes: 2 of id, 2 of count and the 14 (000E) of data. The port is sent as
    // four hex digits, so 8192 goes out as 2000.
    QueueCounted({QStringLiteral("010100121040000E") + *route +
                  hd::ToHex(quint64(TGlobClass::IntegerValue(Edit23->Text().trimmed()).value_or(0)), 4) + *ip});
}

// An empty field takes the default and counts as accepted. A refused entry is also replaced by the
// default but returns false, so Button14Click stops and does not send a port the user did not
// enter.
bool TForm_Ipm128::Edit23Exit() {
    const QString text = Edit23->Text().trimmed();
    if (text.isEmpty()) {
        Edit23->SetText(kDefaultPort);
        return true;
    }
    const char* refusal = nullptr;
    plat::MsgIcon icon = plat::MsgIcon::Information;
    const std::optional<qint64> port = TGlobClass::IntegerValue(text);
    if (!port) {
        // Text that is not an integer is reported as an error, a number out of range only as
        // information: 0 and 65536 are refused, 1 and 65535 pass.
        refusal = "isint";
        icon = plat::MsgIcon::Error;
    } else if (*port <= 0 || *port >= 65536) {
        refusal = "IndOver";
    }
    if (!refusal)
        return true;
    Tell(QString::fromLatin1(refusal), icon);
    Edit23->SetText(kDefaultPort);
    // Focus returns to the field only while it can be seen; when the user has moved to another
    // tab, it is left alone.
    if (Edit23->isVisible())
        Edit23->SetFocus();
    return false;
}

// The register can arrive before the window's content is built, and then there are no fields to
// fill yet.
void TForm_Ipm128::ShowGigabitPort() {
    if (!GigabitIP)
        return;
    ShowAddresses(kGigabitPort, {{GigabitSub, 0}, {GigabitGateway, 4}, {GigabitIP, 10}});
    Edit23->SetText(QString::number(RegisterImage.Value(kGigabitPort, 8, 2)));
}


