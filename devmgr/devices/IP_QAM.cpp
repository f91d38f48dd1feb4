/*
 * Drives a device window that maps up to 128 IP input streams onto 12 QAM outputs. The constructor
 * ties register numbers to display routines; a reply item is filed under the key ImageKey gives,
 * judged whole or not, and shown from RegisterImage. Clicks go the other way: a handler asks Busy,
 * builds hex commands and queues them, while OutstandingCount holds the completions still awaited.
 * IpSearchRunning and ProgramSearchRunning mark the two device searches and are cleared on
 * disconnect. TsClass, which owns the stream editor, is made late in CreateContent, so display
 * routines that need it test it for null.
 */
#include "devmgr/devices/IP_QAM.h"

#include "common/HexText.h"
#include "common/IPEdit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/TSendTThread.h"
#include "platform/PopupMenu.h"
#include "devmgr/tseditors/CaAssociationBlocks.h"
#include "devmgr/tseditors/TSClass12.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"

#include <QAction>
#include <QEvent>

#include <algorithm>
#include <QGridLayout>
#include <QGroupBox>
#include <QMenu>
#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Twelve bytes: address, mask and gateway, four each. The MAC has a register of its own, so the
// port's save never carries it.
constexpr int kDataPort = 0x1001;
constexpr int kDataPortMac = 0x1002;
// The IP stream search's get, before its start (01) or stop (00) byte.
constexpr const char* kIpSearchCommand = "0102000510050001";

} // namespace

// InputTableRules runs before this body and before TsClass exists. That works because the rules
// are lambdas that look at the window's members when called, not when made.
TForm_12_IP_QAM::TForm_12_IP_QAM(QWidget* parent) : TRegisterFrame(parent), IpTable(*this, InputTableRules()) {
    CaAssociationBlocks.Belongs(*this);
    // A program table write is answered by the counted completion of its frame.
    ReplyRules.answered.push_back([this](const QString& command) { ProgramTableAnswered(command); });
    WindowTexts.add({
        {"IpQamCaption", "IP QAM", "IP QAM"},
        {"TabSheet1", "Network Parameter", "Channel Parameter"},
        {"TabSheet2", "Scrambling Parameters", "Scrambling Parameters"},
        {"TabSheet6", "AC Setting", "AC Setting"},
        {"TabSheet3", "ASI Parameter", "ASI Parameter"},
        {"TabSheet4", "QAM Parameter 1", "QAM Parameter 1"},
        {"TabSheet5", "QAM Parameter 2", "QAM Parameter 2"},
        {"GroupBox2", "The Gigabit IP and Port settings", "The Gigabit IP and Port settings"},
        {"MaskLabel", "Subnet mask", "Subnet mask"},
        {"GatewayLabel", "Gateway", "Gateway"},
        {"MacLabel", "MAC", "MAC"},
        {"ReadButton", "Read", "Read"},
        {"SaveButton", "Save", "Save"},
        {"StartSearch", QString::fromUtf8("开始搜索IP参数"), "Start IP Search"},
        {"StopSearch", QString::fromUtf8("停止搜索IP参数"), "Stop IP Search"},
        {"IndOver", QString::fromUtf8("最大值为128！"), "Max Value 128 !"},
        {"selectip", QString::fromUtf8("请在左边列表中选择IP参数后再进行操作！"),
         "Please select an IP stream in the list on the left first!"},
        {"Inf", QString::fromUtf8("注意：搜索IP参数过程中，请勿进行其他操作，如果停止搜索，再次点击按钮即可。"),
         "Note: do not start other operations while IP streams are searched; click the button again to stop the search."},
        {"stopsend", QString::fromUtf8("注意：中断IP参数搜索，同时也会中断其他等待发送的命令，是否需要继续？"),
         "Note: stopping the IP stream search also drops every other command waiting to be sent. Continue?"},
        {"SearchYes", QString::fromUtf8("搜索完成！"), "Searching Complete!"},
        {"SearchNo", QString::fromUtf8("搜索失败！"), "Search failed!"},
        {"N1", QString::fromUtf8("使用(&A)--->>> "), "Use(&A)--->>> "},
        {"SearchList", QString::fromUtf8("搜索列表"), "Search List"},
        {"InputList", QString::fromUtf8("输入通道列表"), "Input Channel List"},
        {"ReadALL", QString::fromUtf8("读取输入输出全部节目流信息..."),
         "Reading the programs of every input and output ..."},
        {"ReadChannel", QString::fromUtf8("读取%s通道..."), "Read Channel %s ..."},
        {"ReadCh", QString::fromUtf8("读取通道%s信息会清除复用信息，需要重新生成复用信息，是否继续？"),
         "Reading channel %s clears the multiplexing information, which has to be made again. Continue?"},
        {"InputChannel", QString::fromUtf8("输入"), "Input"},
        {"OutChannel", QString::fromUtf8("输出"), "Out"},
        {"SearchALL1", QString::fromUtf8("搜索%d-%d节目将会清除复用信息，是否继续？"),
         "The search %d-%d program will clear multiplexing information, will it continue?"},
        {"SearchALL", QString::fromUtf8("搜索通道%d将会清除复用信息，是否继续？"),
         "The search Channel %d program will clear multiplexing information, will it continue?"},
        {"Searching", QString::fromUtf8("搜索%s通道..."), "Searching %s ... "},
        {"selectno", QString::fromUtf8("请选择通道后再操作！"), "Please select the channel after the operation!"},
        {"selectoutno", QString::fromUtf8("请选择输出通道后再操作！"),
         "Please select the output channel after the operation!"},
    });
    WindowTexts.bindWindowTitle(this, "IpQamCaption");

    // Rows that use this rule are measured against the size given beside them, so that number must
    // match the item the device sends.
    const TWhole kept = TWhole::KeptSize();
    AddRows({{kDataPort, 12, kept, [this] { ShowDataPort(); }}, {kDataPortMac, 6, kept, [this] { ShowDataPortMac(); }}});
    AddRows({{0x1003, 832, kept, [this] { ShowIpInTable(); }},
             {0x1004, 640, kept, [this] { ShowIpInStatus(); }},
             {0x1005, 16, kept, [this] { AddFoundIpStream(); }},
             {0x1011, 2, kept, [this] { LogIpSearchResult(); }}});
    // A part carries whole packets, seven but in the last part.
    const TWhole part = TWhole::By([](const QByteArray& data, int keptSize) {
        // Four head bytes come before the 188-byte transport packets: a full part is 4 + 7 * 188 =
        // 1320 bytes, the kept size given below.
        const qsizetype packets = data.size() - 4;
        // Refusing anything without a packet also guarantees that bytes 2 and 3, read next, exist.
        if (packets <= 0 || packets % 188 != 0)
            return false;
        // Byte 2 is the number of parts and byte 3 this part's index from 0. A part of 380 bytes
        // (two packets) with count 3 is whole at index 2, since 2 + 1 >= 3, but cut short at index
        // 1.
        return data.size() >= keptSize || uint8_t(data[3]) + 1 >= uint8_t(data[2]);
    });
    AddRows({{0x1010, 1320, part, [this] { HandleInputTablePart(0x1010); }},
             {0x1012, 1320, part, [this] { HandleInputTablePart(0x1012); }}});
    // These PID lists are kept with no display routine of their own. 1026 bytes are two head bytes
    // and 1024 bytes of bits, one bit for each of the 8192 PIDs.
    AddKeptRows({PidListImage | 0x1010}, 1026);
    AddRows({{PidListImage | 0x1012, 1026, kept, [this] { ShowInputPidList(); }}});
    AddRows({{0x1013, 503, kept, [this] { ShowQamOutPrograms(); }}, {0x1021, 1318, kept, [this] { ShowQamOutBlock(); }}});
    // The output index, then whole five-byte entries.
    AddRows({{0x1023, 1281, TWhole::By([](const QByteArray& data, int) {
                  // The index byte alone passes, as 0 % 5 is 0: that is an output whose map is
                  // empty. The kept size 1281 is 1 + 256 * 5.
                  return !data.isEmpty() && (data.size() - 1) % 5 == 0;
              }),
              [this] { ShowQamPidMap(); }}});
    AddKeptRows({0x1024}, 60);
    AddRows({{0x1030, 1120, kept, [this] { ShowCaSettings(); }},
             {0x1032, 516, kept, [this] { ShowAccessCriteria(); }},
             {0x1035, 8, kept, [this] { ShowCaLinkStatus(); }},
             {0x1040, 126, kept, [this] { ApplyQamParams(); }}});
    AddRows({{0x1033, 1402, tsedit::CaAssociationBlockWhole(CaAssociationBlocks.Layout),
              [this] { ShowCaAssociations(); }}});

    AddOutputTexts();
    // Foreign bytes in front of a completion still leave it counted.
    ReplyRules.foreignTextKeepsTail = true;
    // The program search has its own flag here, so the window stays busy while the search runs
    // even if no completion is outstanding.
    FrameRules.busy = [this] { return OutstandingCount > 0 || ProgramSearchRunning; };
    FrameRules.beforeCases = [this] {
        if (IpSearchRunning)
            EndIpSearch();
        // The program search's request completed: the device has searched.
        ProgramSearchRunning = false;
    };
    // A flag left over from a broken session would keep the window busy for good, as the busy rule
    // above reads it.
    FrameRules.loggedIn = [this] { ProgramSearchRunning = false; };
    // No answer can end a search once the link is gone, so both are ended here; EndIpSearch also
    // gives the button its start caption back.
    FrameRules.disconnected = [this] {
        ProgramSearchRunning = false;
        EndIpSearch();
    };
}

TForm_12_IP_QAM::~TForm_12_IP_QAM() {
    // The parsed tables are freed against the editor's KeptCopies, so this has to come before
    // TsClass, through which the editor is reached, is deleted.
    if (TsClass) {
        ParsedOutputs.FreeAll(TsClass->Editor()->KeptCopies);
        ParsedInputs.FreeAll(TsClass->Editor()->KeptCopies);
    }
    // The member is null before the delete begins, so a callback that runs during the teardown
    // finds no editor instead of a half-destroyed one.
    delete std::exchange(TsClass, nullptr);
}

void TForm_12_IP_QAM::AfterCreate() {
    TRegisterFrame::AfterCreate();
    // The input table's channelLimit rule reads this count; it is set after the base's step so
    // that this value is the one that stands.
    InputCount = 128;
}

void TForm_12_IP_QAM::FormShow() {
    TRegisterFrame::FormShow();
}

// One parameter number brings two kinds of answer, told apart by the first byte. An item 0x1012
// that starts 00 05 is the PID list of input 5 and goes under PidListImage to ShowInputPidList;
// one that starts 01 stays under 0x1012 and goes to HandleInputTablePart. Without the split, a
// list would overwrite the kept table part.
int TForm_12_IP_QAM::ImageKey(int parameterId, const QByteArray& data) const {
    // An item too short to be a table part answers the PID list get.
    if ((parameterId == 0x1010 || parameterId == 0x1012) && (data.size() < 2 || data.at(0) == 0))
        return PidListImage | parameterId;
    return parameterId;
}

// Names the items a command's answer is expected to bring. Items that may rightly be absent are
// taken out, so that their absence does not count as a missing answer.
std::vector<int> TForm_12_IP_QAM::AskedItems(const QString& command) const {
    // A search (its start or its stop) brings as many streams as it finds,
    // none too.
    if (command.startsWith(QLatin1String(kIpSearchCommand)))
        return {};
    std::vector<int> ids = TRegisterFrame::AskedItems(command);
    // The inputs' tables asked by channel: an input with no stream has no
    // part to send. The association blocks: an empty table may have none.
    if (command.size() > 12)
        std::erase(ids, 0x1012);
    // Here the whole command is judged by its first two bytes, 01 03, whatever items it names.
    if (command.startsWith(QLatin1String("0103")))
        std::erase(ids, 0x1033);
    return ids;
}

// The order matters in several places: the CA tabs' editor getter is set before the AC page copies
// it, ConnectPageHandlers fills the three rule sets before the pages are created from them, and
// the TS editor comes last because the getter returns null until TsClass exists.
void TForm_12_IP_QAM::CreateContent() {
    PageControl1 = AddPageControl("PageControl1", nullptr, true);
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    TabSheet6 = AddTabSheet(PageControl1, "TabSheet6");
    TabSheet3 = AddTabSheet(PageControl1, "TabSheet3");
    TabSheet4 = AddTabSheet(PageControl1, "TabSheet4");
    TabSheet5 = AddTabSheet(PageControl1, "TabSheet5");

    auto* network = new QVBoxLayout(TabSheet1);
    GroupBox2 = new QGroupBox(TabSheet1);
    GroupBox2->setObjectName("GroupBox2");
    WindowTexts.bind(GroupBox2, "GroupBox2");
    GigabitIP = NewIPEdit(GroupBox2, "GigabitIP");
    GigabitSub = NewIPEdit(GroupBox2, "GigabitSub");
    GigabitGateway = NewIPEdit(GroupBox2, "GigabitGateway");
    // Address, mask and gateway, four bytes each.
    int at = 0;
    // The running offset gives 0, 4 and 8, the same places ShowDataPort reads; the two must stay
    // in step, or typed fields would be credited to the wrong bytes.
    for (TIPEdit* edit : {GigabitIP, GigabitSub, GigabitGateway}) {
        edit->OnExit = [this, edit] { NMSIPExit(edit); };
        TypedInto(edit, kDataPort, at, 4);
        at += 4;
    }
    GigabitMAC = new plat::TMaskEdit(GroupBox2);
    GigabitMAC->setObjectName("GigabitMAC");
    GigabitMAC->SetEditMask(QStringLiteral("!AA-AA-AA-AA-AA-AA;"));
    GigabitMAC->SetText(QStringLiteral("00-00-00-00-00-00"));
    // The MAC is for display: ShowDataPortMac fills it and Button2Click does not send it.
    GigabitMAC->setEnabled(false);
    Button21 = NewButton(GroupBox2, "Button21", "ReadButton", [this] { Button21Click(); });
    Button2 = NewButton(GroupBox2, "Button2", "SaveButton", [this] { Button2Click(); });
    AddFormRows(GroupBox2,
                {{"IPLabel", GigabitIP}, {"MaskLabel", GigabitSub}, {"GatewayLabel", GigabitGateway},
                 {"MacLabel", GigabitMAC}},
                {Button21, Button2});
    network->addWidget(GroupBox2);
    // The IP search's panel at the bottom of its page.
    Panel5 = new QWidget(TabSheet1);
    Panel5->setObjectName("Panel5");
    auto* search = new QHBoxLayout(Panel5);
    Button1 = new plat::TButton(Panel5);
    Button1->setObjectName("Button1");
    WindowTexts.bind([this](const QString& text) { Button1->setText(text); }, "StartSearch", Button1);
    Button1->OnClick = [this] { Button1Click(); };
    search->addWidget(Button1);
    search->addStretch(1);
    // This adds the lists and fields to the page's layout, so it comes between GroupBox2 and
    // Panel5; called later, it would put the search panel above the lists.
    CreateInputTablePage(TabSheet1);
    network->addWidget(Panel5);

    TCaPageRules ca;
    ca.switchNames = {"ComboBox1", "ComboBox3", "ComboBox5", "ComboBox7"};
    ca.modeNames = {"ComboBox2", "ComboBox4", "ComboBox6", "ComboBox8"};
    // The last two bytes, 0460, are 1120, the size of register 0x1030's data, and 0464 is that
    // plus the four bytes of register number and length. A change of the data's size has to change
    // both.
    ca.saveHead = QStringLiteral("0101046410300460");
    ca.buttonsVisible = true;
    ca.switchChange = {[this] { ComboBox1Change(); }, [this] { ComboBox3Change(); }, [this] { ComboBox5Change(); },
                       [this] { ComboBox7Change(); }};
    ca.emmPidExit = [this](plat::TEdit* edit) { HEX_Exit(edit); };
    ca.decimalKeyPress = [this](plat::TEdit* edit, QChar& key) { Int_KeyPress(edit, key); };
    CaTabs.editor = [this]() -> TChannelTsForm* { return TsClass ? TsClass->Editor() : nullptr; };
    TAcPageRules ac;
    TQamPageRules qam;
    ConnectPageHandlers(qam, ca, ac);
    CaTabs.Create(*this, TabSheet2, ca);
    ac.maxEntries = 16;
    ac.wideEntries = false;
    ac.selectionFillsEcm = false;
    ac.buttonsVisible = true;
    ac.deleteKey = "AcDeleteFull";
    AcPage.editor = CaTabs.editor;
    AcPage.Create(*this, TabSheet6, ac);
    for (plat::TEdit* e : {AcPage.Edit45, AcPage.Edit51})
        e->OnKeyPress = [this, e](QChar& key) { Hex_KeyPress(e, key); };
    qam.parameterId = 0x1040;
    qam.readCommand = QStringLiteral("010200051040000100");
    qam.groups = {{"ComboBox15", "Edit6", "ComboBox33", "Edit2", "ComboBox20", "ComboBox13", "ListView1"},
                  {"ComboBox9", "Edit1", "ComboBox10", "Edit4", "ComboBox22", "ComboBox16", "ListView2"},
                  {"ComboBox11", "Edit3", "ComboBox12", "Edit5", "ComboBox24", "ComboBox17", "ListView4"}};
    qam.attenuations = {"ComboBox18", "ComboBox14", "ComboBox19", "ComboBox21", "ComboBox23", "ComboBox25",
                        "ComboBox27", "ComboBox29", "ComboBox31", "ComboBox34", "ComboBox36", "ComboBox38"};
    qam.rateLabels = {"Label73", "Label83", "Label85",  "Label87",  "Label92",  "Label94",
                      "Label96", "Label98", "Label103", "Label105", "Label107", "Label109"};
    qam.busyFirst = false;
    qam.rateInPackets = false;
    qam.modeOneShownLower = true;
    qam.sameTextsInBothLanguages = true;
    qam.saveName = "Button6";
    qam.secondButtons = true;
    qam.startExit = [this](const QString& senderName) { Edit2Exit(senderName); };
    qam.saveClick = [this] { Button6Click(); };
    qam.startKeyPress = [this](plat::TEdit* edit, QChar& key) { Int_KeyPress(edit, key); };
    QamPage.Create(*this, TabSheet4, TabSheet5, qam);

    ScrollBox3 = new QWidget(TabSheet3);
    ScrollBox3->setObjectName("ScrollBox3");
    auto* layout = new QVBoxLayout(TabSheet3);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollBox3);
    // From here on the editor getter of the CA and AC pages returns a real editor, which is why
    // ApplyToEditor can run only further down.
    TsClass = new TTS_Class12(ScrollBox3, TreeNode, TreeDate);
    TTSForm12* editor = TsClass->Editor();
    editor->InputCount = 128;
    // The window keeps its own count beside the editor's: the table's rowLimit reads the editor's
    // and channelLimit this one, so the two are set together.
    InputCount = 128;
    editor->OutputCount = 12;
    editor->ReadButton->OnClick = [this, editor] { EditorReadClick(editor->ReadButton); };
    editor->ReadAllButton->OnClick = [this, editor] { EditorReadClick(editor->ReadAllButton); };
    editor->SearchButton->OnClick = [this, editor] { EditorSearchClick(editor->SearchButton); };
    editor->SearchAllButton->OnClick = [this, editor] { EditorSearchClick(editor->SearchAllButton); };
    editor->SaveButton->OnClick = [this, editor] { EditorSaveClick(editor->SaveButton); };
    editor->SaveAllButton->OnClick = [this, editor] { EditorSaveClick(editor->SaveAllButton); };
    editor->ScrambleSelect = true;
    editor->CheckBox2->setVisible(false);
    editor->CheckBox3->setVisible(false);
    TsClass->BuildChannelTree();
    CaTabs.ApplyToEditor();
    PageControl1->SetActivePage(TabSheet1);
}

// ---- the gigabit data port ----

void TForm_12_IP_QAM::Button21Click() {
    if (Busy())
        return;
    // Two separate gets, one for each register of the port, both with a data length of zero; their
    // answers arrive through ShowDataPort and ShowDataPortMac.
    QueueCounted({QStringLiteral("0102000410010000"), QStringLiteral("0102000410020000")});
}

void TForm_12_IP_QAM::Button2Click() {
    // Nothing goes out when SendableRegisters does not let the port's register through.
    if (Busy() || SendableRegisters({kDataPort}).empty())
        return;
    const auto text = AddressesHex({GigabitIP, GigabitSub, GigabitGateway});
    // An address that gives no hex text stops the whole write. In the head, 000C is the 12 data
    // bytes and 0010 the 16 that remain once register number and length are added.
    if (text)
        QueueCounted({QStringLiteral("010100101001000C") + *text});
}

void TForm_12_IP_QAM::NMSIPExit(TIPEdit* edit) {
    edit->SetIPString(edit->GetIPString());
}

void TForm_12_IP_QAM::ShowDataPort() {
    if (!GigabitIP)
        return;
    ShowAddresses(kDataPort, {{GigabitIP, 0}, {GigabitSub, 4}, {GigabitGateway, 8}});
}

void TForm_12_IP_QAM::ShowDataPortMac() {
    if (!GigabitMAC)
        return;
    QStringList parts;
    // Two upper-case digits a byte, padded with a zero to fit the edit mask: 0x0A becomes "0A",
    // not "A".
    for (int i = 0; i < 6; ++i)
        parts << QStringLiteral("%1").arg(RegisterImage.Value(kDataPortMac, i, 1), 2, 16, QLatin1Char('0')).toUpper();
    GigabitMAC->SetText(parts.join(QLatin1Char('-')));
}

// ---- the input table ----

TIpTableRules TForm_12_IP_QAM::InputTableRules() {
    // Runs during construction, so it may only store lambdas and plain values. rowLimit falls back
    // to 128 while there is no editor, the same number the editor is given later.
    TIpTableRules r;
    r.outputTable = false;
    r.rowLimit = [this] { return TsClass ? TsClass->Editor()->InputCount : 128; };
    r.channelLimit = [this] { return InputCount; };
    r.searchRunning = [this] { return ProgramSearchRunning; };
    r.statusShown = [this] {
        if (!TsClass)
            return;
        // Carries sub-items 0 and 3 and the image of each table row over to the editor's caption
        // for that channel, so that the tree shows what the table shows.
        for (int i = 0; i < IpTable.RzListView1->Items.Count(); ++i) {
            plat::TListItem* row = IpTable.RzListView1->Items[i];
            TsClass->Editor()->SetChannelCaption(IpTable.RowChannel(row), row->SubItems[0], row->SubItems[3],
                                                 row->ImageIndex());
        }
    };
    return r;
}

void TForm_12_IP_QAM::CreateInputTablePage(QWidget* page) {
    // The page must already have a vertical box layout, which CreateContent gives it; otherwise
    // the cast yields null and the addLayout call below would fail.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    IpTable.Create(page, page,
                   {{{"Button3", [this] { Button3Click(); }},
                     {"Button4", [this] { Button4Click(); }},
                     {"Button20", [this] { Button20Click(); }},
                     {"Button7", [this] { Button7Click(); }},
                     {"Button8", [this] { Button8Click(); }},
                     {"Button9", [this] { Button9Click(); }}}});
    for (plat::TEdit* e : {IpTable.Edit50, IpTable.Edit44})
        e->OnKeyPress = [this, e](QChar& key) { Int_KeyPress(e, key); };
    IpTable.Edit50->OnExit = [this] { Edit50Exit(); };
    // The port's check is the decimal fields' of the CA tabs, the address's
    // the management addresses'.
    IpTable.Edit44->OnExit = [this] { Int_Exit(IpTable.Edit44); };
    IpTable.IPEdit8->OnExit = [this] { NMSIPExit(IpTable.IPEdit8); };
    IpTable.MaskEdit3->OnKeyPress = [this](QChar& key) { MaskEdit3KeyPress(key); };
    IpTable.RzListView1->OnChange = [this](plat::TListItem* item) { RzListView1Change(item); };
    // Image 0 red (new, or not receiving), 1 green.
    IpTable.RzListView1->SetSmallImages(&SharedTreeImages());
    WindowTexts.bindColumn(IpTable.RzListView1, 0, "IpChannelLabel");

    RzListView2 = new plat::TListView(page);
    RzListView2->setObjectName("RzListView2");
    RzListView2->setRootIsDecorated(false);
    RzListView2->setSortingEnabled(false);
    // The address is the caption and the later columns are sub-items 0 (port), 1 (MAC) and 2
    // (rate). AddFoundIpStream writes and N1Click reads by these positions, so columns cannot be
    // moved on their own.
    RzListView2->Columns.Add("IP", 100);
    RzListView2->Columns.Add(QString(), 45);
    RzListView2->Columns.Add("MAC", 120);
    RzListView2->Columns.Add(QString(), 68);
    WindowTexts.bindColumn(RzListView2, 1, "IpPortLabel");
    WindowTexts.bindColumn(RzListView2, 3, "IpRateColumn");
    PopupMenu1 = new QMenu(RzListView2);
    PopupMenu1->setObjectName("PopupMenu1");
    N1 = PopupMenu1->addAction(QString());
    N1->setObjectName("N1");
    WindowTexts.bind(N1, "N1");
    QObject::connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    // Decided before the menu opens: after the press has selected the row.
    plat::SetPopupMenu(RzListView2, PopupMenu1, [this](const QPoint&) { PopupMenu1Popup(); });
    Image1 = new plat::TButton(QStringLiteral("--->>>"), page);
    Image1->setObjectName("Image1");
    Image1->OnClick = [this] { N1Click(); };

    auto* lists = new QGridLayout;
    Label1 = NewLabel(page, "Label_RzListView2", "SearchList");
    lists->addWidget(Label1, 0, 0, 1, 2);
    lists->addWidget(NewLabel(page, "Label_RzListView1", "InputList"), 0, 2);
    lists->addWidget(RzListView2, 1, 0);
    lists->addWidget(Image1, 1, 1);
    lists->addWidget(IpTable.RzListView1, 1, 2);
    lists->setColumnStretch(2, 1);
    layout->addLayout(lists, 1);
    layout->addWidget(IpTable.Fields);
    page->installEventFilter(this);
}

// With the list's heading at x 10 and the arrow at x 300, 60 wide, the heading becomes 300 + 60 -
// 10 = 350 wide. The floor of 0 covers a layout not yet settled, where the difference could be
// negative.
void TForm_12_IP_QAM::Panel4Resize() {
    // The search list's heading spans the list and the arrow.
    if (Label1 && Image1)
        Label1->setFixedWidth(std::max(Image1->x() + Image1->width() - Label1->x(), 0));
}

bool TForm_12_IP_QAM::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only watched: the event still goes on to the base class and the page.
    if (watched == TabSheet1 && event->type() == QEvent::Resize)
        Panel4Resize();
    return TRegisterFrame::eventFilter(watched, event);
}

void TForm_12_IP_QAM::ShowIpInTable() {
    IpTable.ShowTable(RegisterImage.Data(0x1003));
}

void TForm_12_IP_QAM::ShowIpInStatus() {
    IpTable.ShowStatus(RegisterImage.Data(0x1004), QByteArray());
}

// ---- the IP stream search ----

void TForm_12_IP_QAM::EndIpSearch() {
    // Also called on a disconnect with no search running or before the content is made, hence the
    // test of the button.
    IpSearchRunning = false;
    if (Button1)
        Button1->setText(WindowTexts.text("StartSearch"));
}

// One button both starts and stops the search, and IpSearchRunning decides which. The stop is
// handled before Busy is asked, because the running search itself keeps a completion outstanding
// and would block it.
void TForm_12_IP_QAM::Button1Click() {
    const QString caption = Glob ? Glob->GetSelfCaption() : QString();
    if (IpSearchRunning) {
        if (plat::messageBox(WindowTexts.text("stopsend"), caption, plat::MsgIcon::Question, plat::MsgButtons::YesNo,
                             this) != plat::MsgResult::Yes)
            return;
        EndIpSearch();
        // The queue is emptied next and just the stop command put in it, so one completion is
        // awaited, whatever was counted before; the old count would wait for commands that were
        // dropped.
        OutstandingCount = 1;
        CommandQueue.Clear();
        CommandQueue.Add(QLatin1String(kIpSearchCommand) + QLatin1String("00|3600000"));
        // Out at once, not behind the running search command's completion.
        if (SendThread)
            SendThread->ReadyToSend = true;
        return;
    }
    if (Busy())
        return;
    Tell(QStringLiteral("Inf"), plat::MsgIcon::Information);
    IpSearchRunning = true;
    Button1->setText(WindowTexts.text("StopSearch"));
    // Cleared before the start command is queued, so the list holds the streams of this search and
    // not of the last.
    RzListView2->Items.Clear();
    QueueCounted({QLatin1String(kIpSearchCommand) + QLatin1String("01|3600000")});
}

void TForm_12_IP_QAM::AddFoundIpStream() {
    // A stream whose address or port never came is no stream to copy.
    if (!RzListView2 || !RegisterImage.Whole(0x1005))
        return;
    // Bytes 0 to 3 are the address, 4 and 5 the port, 6 to 11 the MAC and 12 to 15 the rate in
    // bytes per second.
    const QByteArray d = RegisterImage.Data(0x1005);
    std::array<uint8_t, 4> ip{};
    std::array<uint8_t, 6> mac{};
    for (int k = 0; k < 4; ++k)
        ip[k] = uint8_t(d[k]);
    for (int k = 0; k < 6; ++k)
        mac[k] = uint8_t(d[6 + k]);
    plat::TListItem* item = RzListView2->Items.Add();
    item->SetCaption(ipstream::IpText(ip));
    // A rate of 4750000 bytes per second is shown as 4750000 * 8 / 1000000 = 38 megabits. The
    // conversion to double comes first, so the product cannot overflow an integer.
    item->SubItems.Assign({QString::number(RegisterImage.Value(0x1005, 4, 2)), ipstream::MacText(mac),
                           ipstream::RateText(double(RegisterImage.Value(0x1005, 12, 4)) * 8 / 1000000.0)});
}

void TForm_12_IP_QAM::LogIpSearchResult() {
    // The first byte counts from 0 and is shown from 1; the second is 1 for success. Bytes 04 01
    // are logged as "IP5" followed by the SearchYes text.
    Log(QStringLiteral("IP") + QString::number(RegisterImage.Value(0x1011, 0, 1) + 1) +
        WindowTexts.text(RegisterImage.Value(0x1011, 1, 1) == 1 ? "SearchYes" : "SearchNo"));
}

void TForm_12_IP_QAM::PopupMenu1Popup() {
    N1->setVisible(RzListView2->Selected() != nullptr);
}

// Moves the selected found stream into the input table. The menu hides its entry when nothing is
// selected, but the arrow button calls this too, so the selection is tested here as well. The row
// limit and the duplicate check come before any change, so a refusal leaves both lists as they
// were.
void TForm_12_IP_QAM::N1Click() {
    plat::TListItem* found = RzListView2->Selected();
    if (!found) {
        Tell(QStringLiteral("selectip"), plat::MsgIcon::Information);
        return;
    }
    const int limit = IpTable.Rules.rowLimit();
    if (IpTable.RzListView1->Items.Count() >= limit) {
        Tell(QStringLiteral("PIDOver"), plat::MsgIcon::Information);
        return;
    }
    const QString ip = found->Caption();
    const QString port = found->SubItems[0];
    const QString mac = found->SubItems[1];
    if (IpTable.DuplicateRow(ip, port, mac)) {
        Tell(QStringLiteral("selectadded"), plat::MsgIcon::Information);
        return;
    }
    const int channel = IpTable.FreeChannel(limit);
    // The row starts with image 0, red, as nothing has yet been received on it. The found item is
    // deleted only after its texts are in the table, and the sort comes last so that the new row
    // takes part in it.
    IpTable.AppendRow(channel, 0, ip, port, mac);
    found->Delete();
    IpTable.RowsEdited({channel});
    IpTable.SortIpInRows();
}

// ---- the CA association table ----

void TForm_12_IP_QAM::SendCaAssociations(const tsedit::TProgramsLeftOut& leftOut, const std::set<int>& outputsKept) {
    // With AssociationsLeftOut set, no association block goes out at all, whatever outputs are
    // named.
    if (!TsClass || AssociationsLeftOut)
        return;
    const std::vector<TCaAssociation> going = CaAssociationBlocks.Going(*TsClass->Editor(), leftOut, outputsKept);
    const QStringList commands = tsedit::CaAssociationCommands(going, CaAssociationBlocks.Layout);
    CaAssociationBlocks.Sending(going, commands);
    CommandQueue.AddStrings(commands);
    // These commands join those already awaited, so the count is raised, not replaced. A negative
    // count is taken as 0: with -1 and three commands it becomes 3.
    OutstandingCount = std::max(OutstandingCount, 0) + int(commands.size());
}

void TForm_12_IP_QAM::ShowCaAssociations() {
    if (TsClass)
        CaAssociationBlocks.ShowBlock(RegisterImage, TsClass->Editor()->CaAssociations);
}

// ---- PID tables read back ----

void TForm_12_IP_QAM::ShowQamPidMap() {
    TTSForm12* editor = TsClass ? TsClass->Editor() : nullptr;
    const QByteArray data = RegisterImage.Data(0x1023);
    if (!editor || data.isEmpty())
        return;
    const int o = uint8_t(data[0]);
    // The index comes from the device, so it is held against both the output count and the real
    // size of PidMaps before it is used.
    if (o >= editor->OutputCount || o >= int(editor->PidMaps.size()))
        return;
    // A table cut short is not the device's: nothing of it is taken.
    if (!RegisterImage.Whole(0x1023))
        return;
    // Set even when the table has no entries: an empty map received whole is still known to be the
    // device's.
    PidMapsWhole[size_t(o)] = true;
    // What the device gave, never past the bytes kept (256 entries).
    const int count = std::min((RegisterImage.Length(0x1023) - 1) / 5, int(data.size() - 1) / 5);
    // Five bytes an entry: input channel, input PID, output PID, high byte first. 03 01 00 02 00
    // maps PID 0100 of input 3 to PID 0200. AddPidMapping takes the output PID before the input
    // PID, the reverse of the order here.
    const auto* b = reinterpret_cast<const uint8_t*>(data.constData()) + 1;
    for (int k = 0; k < count; ++k, b += 5) {
        // A table read again adds nothing it added before.
        const auto same = [b](const TPID& e) {
            return e.InputChannel == b[0] && e.InputPid[0] == b[1] && e.InputPid[1] == b[2] &&
                   e.OutputPid[0] == b[3] && e.OutputPid[1] == b[4];
        };
        // Looked up afresh for each entry, so a mapping added earlier in this same table is found
        // as well. Mappings the editor has and the device did not send are left in place.
        const TPIDS& map = editor->PidMaps[size_t(o)];
        if (std::none_of(map.begin(), map.end(), same))
            editor->AddPidMapping(b[0], o, false, PidKindOther, QString(), hd::ToHex((b[3] << 8) | b[4], 4),
                                  hd::ToHex((b[1] << 8) | b[2], 4));
    }
}

void TForm_12_IP_QAM::ShowInputPidList() {
    TTSForm12* editor = TsClass ? TsClass->Editor() : nullptr;
    const QByteArray data = RegisterImage.Data(PidListImage | 0x1012);
    if (!editor)
        return;
    // The image keeps older bytes: an item without its input number is
    // taken for the one input the get asked, never another's.
    int channel = -1;
    // The length is that of the item just received, while the data may be longer from an earlier
    // one; testing the data alone would accept an old input number.
    if (RegisterImage.Length(PidListImage | 0x1012) >= 2 && data.size() >= 2) {
        channel = uint8_t(data[1]);
    } else {
        const QByteArray asked = SendThread ? QByteArray::fromHex(SendThread->LastCommand().toLatin1()) : QByteArray();
        // Accepts a nine-byte command of one item, register 0x1012 with one data byte: 01 02 00 05
        // 10 12 00 01 05 gives input 5. Anything else leaves the channel at -1 and the list is
        // dropped below.
        if (asked.size() == 9 && asked[0] == 0x01 && (asked[1] == 0x01 || asked[1] == 0x02) &&
            uint8_t(asked[4]) == 0x10 && uint8_t(asked[5]) == 0x12 && asked[6] == 0 && asked[7] == 1)
            channel = uint8_t(asked[8]);
    }
    if (channel < 0 || channel >= editor->InputCount || channel >= int(editor->PidLists.size()))
        return;
    // An input list ends any output read-back under way.
    QamReadBackArea.Clear();
    // A reference into the editor, emptied before the completeness test: a short list leaves the
    // input with no lines rather than with its former ones.
    QStringList& lines = editor->PidLists[size_t(channel)];
    lines.clear();
    // A short list is not the input's: nothing of it is shown or offered.
    const bool whole = RegisterImage.Whole(PidListImage | 0x1012);
    // Bits run from the lowest upwards in each byte, after the two head bytes. PID 0x0101 is 257,
    // so it sits in byte 2 + 32 = 34, bit 1. The size test ends the loop early if fewer bytes are
    // kept.
    for (int pid = 0; whole && pid < 8192 && 2 + pid / 8 < data.size(); ++pid)
        if (uint8_t(data[2 + pid / 8]) & (1 << (pid % 8)))
            lines << hd::ToHex(pid, 4);
    // A list read again replaces its node's lines.
    editor->RemovePidListNode(channel);
    editor->ShowPidList(channel);
}
