/*
 * Builds and runs the window of an eight-channel QAM modulator: IP inputs, two groups of four QAM
 * outputs, and the network ports. The constructor makes the input engine and the port helper, then
 * fills RegisterImage with rows that tie a register id and length to the function showing it.
 * Button handlers go the other way, turning controls into frames on CommandQueue. OutstandingCount
 * links the two directions: an operation sets it to the replies it expects, and LastCompletion
 * then uses Reading, PartReading and NitReading to choose what is logged. The content functions
 * need Inputs and Ports, so they can run only after the constructor.
 */
#include "devmgr/devices/DVB_C_8QAM_Form.h"

#include "common/DecimalText.h"
#include "common/HexText.h"
#include "common/IPEdit.h"
#include "common/Qam4ChannelPlan.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"

#include <utility>
#include "platform/Controls.h"
#include "platform/MaskEdit.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Ids from 0x1100 up belong to the device as a whole. They cannot meet the group registers (0x0000
// to 0x000E) or the output registers, which end below 0x0900.
constexpr int kVersion = 0x1120;
constexpr int kManagement = 0x1100;
constexpr int kGigabit = 0x1110;
constexpr int kTable = 0x1200;
constexpr int kEnables = 0x1300;
constexpr int kLocks = 0x1400;
constexpr int kOverflows = 0x1500;
// The common registers of group g start here (start, constellation, rate,
// bandwidth, total attenuation, mode).
constexpr int kGroupBase[2] = {0x0000, 0x0009};
// Constellation and frequency mode codes of items 0..4.
constexpr int kCodes[] = {0x01, 0x02, 0x04, 0x08, 0x10};
// MHz (Msymbol/s) ranges in thousandths.
constexpr qint64 kStartLow = 48000, kStartHigh = 860000;
constexpr qint64 kRateLow = 3000, kRateHigh = 7000;

// `output` counts from 0 while the high byte counts from 1: output 0 with low byte 0x02 is 0x0102,
// output 7 with 0x0B is 0x080B. outputRead below takes the number from 1 instead, so the two must
// not be given the same counter.
int outputRegister(int output, int low) {
    return ((output + 1) << 8) | low;
}

// Finds the combo item for a device code, so 0x04 gives item 2. An unknown code gives -1, and the
// callers then leave their combo as it is.
int itemOfCode(quint64 code) {
    for (int i = 0; i < 5; ++i)
        if (quint64(kCodes[i]) == code)
            return i;
    return -1;
}

// Builds one read command for several registers: the head, the length of the id list in bytes (two
// for each id), then the ids as four hex digits. A read of 0x0109 alone is 0102 0002 0109 without
// the spaces; six ids carry the length 12.
QString readOf(std::initializer_list<int> ids) {
    QString body;
    for (const int id : ids)
        body += hd::ToHex(quint64(id), 4);
    return "0102" + hd::ToHex(quint64(2 * ids.size()), 4) + body;
}

// Asks for the six shown registers of output `n`, counted from 1, plus one more whose low byte the
// caller picks: ReadConfig takes 0x08, Button5Click 0x0B. All seven travel in one command and so
// count as one towards OutstandingCount.
QString outputRead(int n, int last) {
    const int c = n << 8;
    return readOf({c | 0x00, c | 0x01, c | 0x02, c | 0x03, c | 0x04, c | 0x05, c | last});
}

// Packs the value as two 16-bit words, high byte first: the whole part, then the thousandths.
// 6.875 becomes 00 06 03 6B, since 875 is 0x036B. The Show functions for frequency and rate read
// the same layout back, two bytes at 0 and two at 2.
QByteArray thousandthsBytes(const hd::WholeThousandths& v) {
    QByteArray out;
    for (const quint32 x : {v.whole, v.thousandths})
        out += char((x >> 8) & 0xFF), out += char(x & 0xFF);
    return out;
}

// The settings with which the shared input engine is fitted to this device; the constructor hands
// them over once, when it makes Inputs.
TModulatorInputRules inputRules() {
    TModulatorInputRules rules;
    rules.channels = TForm_DVB_C8QAM::Channels;
    // Frames without module byte and CRC.
    rules.module = -1;
    rules.keepNitVersions = true;
    rules.sectionCrcChecked = false;
    rules.retries = 0;
    rules.selectorSuffix = "|20000";
    rules.sectionReadCounts = {2, 2, 3};
    rules.statusItem = true;
    return rules;
}

// Enables shown for any byte but 0.
constexpr TGatewayPortRules kPortRules{.managementRegister = kManagement,
                                       .tableRegister = kTable,
                                       .enablesRegister = kEnables,
                                       .channels = TForm_DVB_C8QAM::Channels,
                                       .enableIsOne = false,
                                       .enablesLength = "000c"};

} // namespace

// No control exists yet while this runs. The row functions and handlers set here capture `this`
// and reach the controls only when called, which must be after CreateContent.
TForm_DVB_C8QAM::TForm_DVB_C8QAM(QWidget* parent) : TBaseForm(parent) {
    WindowTexts.add({
        {"Caption", "8路QAM调制器", "8路QAM调制器"},
        {"TabSheet1", "IP ASI 参数", "IP ASI Parameter"},
        {"TabSheet2", "QAM 参数", "QAM Parameter"},
        {"TabSheet3", "网络参数设置", "Network Parameter"},
        {"TabSheet4", "输入", "Input"},
        {"TabSheet5", "NIT", "Nit"},
        {"Button8", "读取当前通道", "Read The Current Channel"},
        {"Button7", "读取所有通道", "Read All Channels"},
        {"Label103", "节目号", "Program No."},
        {"CheckBox", "开启", "Enable"},
        {"PortLabel", "端口:", "Port:"},
        {"MacLabel", "MAC:", "MAC:"},
        {"Label7", "锁定", "Lock"},
        {"Label8", "溢出", "Overflow"},
        {"Button4", "读取", "Read"},
        {"Button3", "保存", "Save"},
        {"GroupBox5", "公用参数", "Common Parameters"},
        {"GroupBox1", "CH 1-4", "CH 1-4"},
        {"GroupBox4", "CH 5-8", "CH 5-8"},
        {"LabelStart", "起始频率(M)", "Starting frequency(M)"},
        {"LabelConstellation", "星座", "Constellation"},
        {"LabelRate", "调制码率", "Modulation bit rate"},
        {"LabelBandwidth", "调制带宽", "Modulation bandwidth"},
        {"LabelTotal", "总输出衰减", "Total output attenuation"},
        {"LabelMode0", "频率模式", "Frequency mode"},
        {"LabelMode1", "频率模式", "Frequency Mode"},
        {"HintStart", "48--860M", "48.000--860.000M"},
        {"HintRate", "5M-7M", "5.000M-7.000M"},
        {"Column1", "通道", "Channel"},
        {"Column2", "频率", "Frequency"},
        {"GroupBox6", "独立参数", "Independent Parameters"},
        {"LabelSwitch", "调制开关", "Modulation Switch"},
        {"LabelAttenuation", "衰减(dB)", "Attenuation (dB)"},
        {"LabelOverflow", "溢出报警器", "Overflow alarm"},
        {"LabelLock", "TS流锁定", "TS stream lock"},
        {"LabelInput", "输入通道的有效码流", "Input bit stream"},
        {"LabelOutput", "输出通道的有效码流", "Output stream"},
        {"Button5", "读取", "Read"},
        {"Button6", "保存", "Save"},
        {"GroupBox3", "网管端口设置", "Network port settings"},
        {"GroupBox2", "千兆网关端口设置", "The Gigabit gateway port settings"},
        {"LabelIP", "IP", "IP"},
        {"LabelMask", "子网掩码", "Subnet mask"},
        {"LabelGateway", "网关地址", "Gateway"},
        {"LabelMac", "MAC", "MAC"},
        {"Button9", "读取", "Read"},
        {"Button1", "保存", "Save"},
        {"Button10", "读取", "Read"},
        {"Button2", "保存", "Save"},
        {"input", "请输入正确的数值！", "please input correct value !"},
        {"isint", "请输入正确的整数 ！", "Please enter the correct integer !"},
        {"FrequencyRe", "频点重复！", "Frequency Repeated!"},
        {"readok", "参数读取完成!", "Read Complete!"},
        {"SaveOK", "保存成功!", "Save Success!"},
        {"MACError", "MAC地址不能全部为0！", "MAC Address Can Not Set All 0 !"},
        {"ReadYes", "读取完成！", "Read Complete!"},
        {"ReadNo", "读取失败！", "Read Failed!"},
        {"ReadChannel", "读取%d通道%s ...", "Read Channel %d %s ..."},
        {"selectno", "请选择通道后再操作！", "Please select the channel after the operation!"},
    });
    for (int n = 1; n <= Channels; ++n)
        WindowTexts.add({{"IPASI" + QString::number(n), "IP TS " + QString::number(n) + ":",
                          "IP TS " + QString::number(n) + ":"}});
    WindowTexts.bindWindowTitle(this, "Caption");
    // Inputs has to exist before the row list is finished below, because part of the rows is taken
    // from it, and Ports before a row that uses it can be shown.
    Inputs = std::make_unique<TModulatorInputs>(*this, OutstandingCount, inputRules());
    Inputs->SetReplyRules(ReplyRules);
    // The form's LastCompletion is asked first and passes the completion on to the engine only
    // when neither a full nor a partial read of the form has just ended.
    ReplyRules.lastCompletion = [this](int firstItemId) { return LastCompletion(firstItemId); };
    Ports = std::make_unique<TGatewayPorts>(*this, OutstandingCount, kPortRules);
    Ports->AddressExit = [this](TIPEdit* edit) { ServiceIPExit(edit); };
    Ports->MacKeyPress = [this](QChar& key) { MaskEdit1KeyPress(key); };

    // The register image in the device's order, at the kept sizes.
    using Row = TRegisterImage::Row;
    const TWhole kept = TWhole::KeptSize();
    // A row gives the item id, its data length and what to run for it. The lengths grow with
    // Channels: the table holds 12 bytes for a channel, 96 in all, while enables, locks and
    // overflows hold one byte for each.
    std::vector<Row> rows = {
        Row{kVersion, 4, kept, {}, [this] { ShowVersion(); }},
        Row{kGigabit, 10, kept, [this] { Ports->ShowGigabitPort(); }},
        Row{kManagement, 18, kept, [this] { Ports->ShowManagementPort(); }},
        Row{kTable, 12 * Channels, kept, [this] { Ports->ShowChannelTable(); }},
        Row{kEnables, Channels, kept, [this] { Ports->ShowEnables(); }},
        Row{kLocks, Channels, kept, [this] { ShowInputLocks(); }},
        Row{kOverflows, Channels, kept, [this] { Ports->ShowOverflows(); }},
    };
    // The six registers of a group sit at its base + 0 to 5, so the second group runs from 0x0009
    // to 0x000E. CreateQamGroup and Button6Click use the same offsets; a change here has to be
    // made there too.
    for (int g = 0; g < 2; ++g) {
        const int b = kGroupBase[g];
        rows.push_back(Row{b + 0, 4, kept, [this, g] { ShowFrequency(g); }});
        rows.push_back(Row{b + 1, 1, kept, [this, g] { ShowConstellation(g); }});
        rows.push_back(Row{b + 2, 4, kept, [this, g] { ShowSymbolRate(g); }});
        rows.push_back(Row{b + 3, 1, kept, [this, g] { ShowBandwidth(g); }});
        rows.push_back(Row{b + 4, 1, kept, [this, g] { ShowTotalAttenuation(g); }});
        // Mode stays behind frequency and bandwidth: ShowFrequencyMode rebuilds the channel list
        // from those two controls, while their own Show functions do not.
        rows.push_back(Row{b + 5, 1, kept, [this, g] { ShowFrequencyMode(g); }});
    }
    using Show = void (TForm_DVB_C8QAM::*)(int);
    // Low byte of the output register and the member function that shows it. One loop can then
    // make all 48 rows, each function taking the output number from 0.
    const std::pair<int, Show> kinds[] = {{0x00, &TForm_DVB_C8QAM::ShowSwitch},    {0x01, &TForm_DVB_C8QAM::ShowAttenuation},
                                          {0x02, &TForm_DVB_C8QAM::ShowOverflow},  {0x03, &TForm_DVB_C8QAM::ShowLock},
                                          {0x04, &TForm_DVB_C8QAM::ShowInputRate}, {0x05, &TForm_DVB_C8QAM::ShowOutputRate}};
    for (const auto& [low, show] : kinds) {
        for (int c = 0; c < Channels; ++c) {
            // Items 0x04 and 0x05 are bit rates of two 16-bit words, hence 4 bytes; the others are
            // a single byte. `c` and `show` are captured by value because the rows outlive both
            // loops.
            Row row{outputRegister(c, low), low >= 0x04 ? 4 : 1, kept, [this, c, show = show] { (this->*show)(c); }};
            if (low == 0x02) {
                // The lamp's colour is kept for the tile, shown or not.
                row.always = [this, c] {
                    // 0x80 marks an overflow and 0x00 its end. Any other byte leaves the flag as
                    // it was, just as ShowOverflow leaves the lamp.
                    const quint64 v = RegisterImage.Value(outputRegister(c, 0x02), 0, 1);
                    if (v == 0x00 || v == 0x80)
                        m_overflowRed[size_t(c)] = v == 0x80;
                    // The outputs are read in channel order, so the tile is worked out once, at
                    // channel 8, when the flags of the seven before it have been taken.
                    if (c == Channels - 1)
                        ShowTileStatus();
                };
            }
            rows.push_back(std::move(row));
        }
    }
    // The engine's rows (switch, slots, slot table, status, section) in the
    // same order.
    std::vector<Row> engine = Inputs->Rows();
    // Moves the engine's rows for one low byte into the list, in channel order. The inner loop
    // goes on over rows already moved from, which does no harm as long as a low byte is taken
    // once: their ids no longer match a later search.
    const auto take = [&](int low) {
        for (int c = 0; c < Channels; ++c)
            for (Row& row : engine)
                if (row.id == outputRegister(c, low))
                    rows.push_back(std::move(row));
    };
    // An engine row whose low byte is not listed here never reaches RegisterImage, so its data
    // would not be shown. A new kind of engine row needs its entry in this list.
    for (const int low : {0x08, 0x09, 0x0A, 0x0B, 0x07, 0x06})
        take(low);
    RegisterImage.AddRows(std::move(rows));
}

TForm_DVB_C8QAM::~TForm_DVB_C8QAM() = default;

// ---- content ----

void TForm_DVB_C8QAM::CreateContent() {
    // The order matters: the pages come first as parents, CreateInputSheet makes the buttons that
    // Inputs is given below, and the NIT editor must exist before its pointer is copied into
    // NitEditor.
    PageControl1 = AddPageControl("PageControl1", nullptr, true);
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    TabSheet3 = AddTabSheet(PageControl1, "TabSheet3");
    PageControl2 = AddPageControl("PageControl2", TabSheet1, true);
    TabSheet4 = AddTabSheet(PageControl2, "TabSheet4");
    TabSheet5 = AddTabSheet(PageControl2, "TabSheet5");
    CreateInputSheet();
    Inputs->CreateNitEditor(TabSheet5, [this] { ReadNitReplacement(); }, [this] { SendNitReplacement(); });
    Inputs->Pages = PageControl2;
    Inputs->ReadButton = Button4;
    Inputs->SaveButton = Button3;
    NitEditor = Inputs->NitEditor;
    CreateQamSheet();
    CreateNetworkSheet();
    // Connected only after the sheets are filled. Adding the first page to a QTabWidget already
    // emits currentChanged, and the handler should not run for half-built pages.
    QObject::connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    PageControl1->SetActivePageIndex(0);
    PageControl2->SetActivePageIndex(0);
}

// Lays out the input tree on the left and a scrolled block of eight gateway rows on the right. The
// tree and its two read buttons belong to Inputs and the row controls to Ports; the form keeps
// pointers to the former and adds the handlers and positions.
void TForm_DVB_C8QAM::CreateInputSheet() {
    auto* sheet = new QHBoxLayout(TabSheet4);
    sheet->addWidget(Inputs->CreateInputPanel(TabSheet4, {[this] { Button8Click(); }, [this] { Button7Click(); }, {}}));
    IN_TS_TreeView = Inputs->IN_TS_TreeView;
    IN_TS_TreeView->OnStateChange = [this](plat::TTreeNode* node) { IN_TS_TreeViewStateChange(node); };
    Button8 = Inputs->Button8;
    Button7 = Inputs->Button7;

    auto* scroll = new QScrollArea(TabSheet4);
    scroll->setFrameShape(QFrame::NoFrame);
    sheet->addWidget(scroll, 1);
    auto* rows = new QWidget;
    rows->setObjectName("InputRows");
    constexpr TGatewayRowNames names{"CheckBox", "IPLabe", "IP", "PortLabel", "Port", "MacLabel", "MAC", "ShapeIP", "Oer"};
    // The running sum of everything left of the lamps: margin, check box, IP label, IP field, port
    // label and edit, MAC label and edit, and the gaps. It must agree with portLeft and macLeft in
    // the loop, so a changed width has to be changed in both places.
    const int lampLeft = 8 + 60 + 36 + TIPEdit::DesignSize.width() + 8 + 40 + 50 + 8 + 40 + 120 + 12;
    for (int n = 1; n <= Channels; ++n) {
        // Rows are 37 pixels apart from 23 down: row 1 is at 23, row 8 at 282, and the buttons
        // follow at 323.
        const int top = 23 + 37 * (n - 1);
        TGatewayChannelRow& row = Ports->AddRow(rows, n, names);
        // The handlers below capture the control pointers rather than `row`, so they do not depend
        // on where Ports keeps its rows.
        plat::TCheckBox* box = row.Check;
        box->OnClick = [this, box] { CheckBox1Click(box); };
        plat::TEdit* port = row.Port;
        port->OnKeyPress = [this, port](QChar& key) { Port1KeyPress(port, key); };
        port->OnExit = [this, port] { Port1Exit(port); };
        WindowTexts.bind(row.Check, "CheckBox");
        row.Check->setGeometry(8, top, 60, 20);
        row.IpLabel->setText("IP" + QString::number(n) + ":");
        row.IpLabel->setGeometry(68, top + 2, 34, 17);
        row.Ip->move(104, top - 1);
        row.Ip->resize(TIPEdit::DesignSize);
        const int portLeft = 104 + TIPEdit::DesignSize.width() + 8;
        WindowTexts.bind(row.PortLabel, "PortLabel");
        row.PortLabel->setGeometry(portLeft, top + 2, 40, 17);
        row.Port->setGeometry(portLeft + 40, top - 1, 50, 21);
        const int macLeft = portLeft + 40 + 50 + 8;
        WindowTexts.bind(row.MacLabel, "MacLabel");
        row.MacLabel->setGeometry(macLeft, top + 2, 40, 17);
        row.Mac->setGeometry(macLeft + 40, top - 1, 120, 21);
        row.Lock->move(lampLeft, top - 1);
        row.Overflow->move(lampLeft + 45, top - 1);
    }
    for (auto [name, x] : {std::pair<const char*, int>{"Label7", lampLeft - 4}, {"Label8", lampLeft + 40}}) {
        QLabel* head = NewLabel(rows, QString::fromLatin1(name), QString::fromLatin1(name));
        head->setStyleSheet(QStringLiteral("color: blue"));
        head->move(x, 4);
    }
    const int buttonsTop = 23 + 37 * Channels + 4;
    Button4 = NewButton(rows, "Button4", "Button4", [this] { Button4Click(); });
    Button3 = NewButton(rows, "Button3", "Button3", [this] { Button3Click(); });
    Button3->setGeometry(lampLeft, buttonsTop, 60, 22);
    Button4->setGeometry(lampLeft - 80, buttonsTop, 60, 22);
    // QScrollArea leaves its widget's size alone unless told to resize it, so this fixed size
    // decides when scroll bars appear.
    rows->setFixedSize(lampLeft + 80, buttonsTop + 36);
    scroll->setWidget(rows);
}

// Builds the controls of one group, 0 for CH 1-4 and 1 for CH 5-8. The object names of the two
// groups follow no common step, so each is given as a pair.
void TForm_DVB_C8QAM::CreateQamGroup(int g, QWidget* parent) {
    QamGroup& q = Groups[size_t(g)];
    const QString box = g == 0 ? "GroupBox1" : "GroupBox4";
    q.Box = new QGroupBox(parent);
    q.Box->setObjectName(box);
    WindowTexts.bind(q.Box, box);
    const auto name = [g](int first, int second) { return "ComboBox" + QString::number(g == 0 ? first : second); };
    QWidget* p = q.Box;
    q.Frequency = NewEdit(p, g == 0 ? "Edit1" : "Edit4", "800.000", 7);
    q.Constellation = NewComboBox(p, name(1, 7), {"16QAM", "32QAM", "64QAM", "128QAM", "256QAM"}, {}, 2);
    q.SymbolRate = NewEdit(p, g == 0 ? "Edit3" : "Edit2", "6.875", 5);
    q.Bandwidth = NewComboBox(p, name(2, 6), {"8M", "6M"}, {}, 0);
    // 41 entries from 0.0 to 20.0 dB in steps of 0.5. The item index itself is the register byte,
    // so 1.5 dB is item 3 and goes out as 0x03; inserting or reordering entries would change what
    // is sent.
    QStringList total;
    for (int k = 0; k <= 40; ++k)
        total << FixedDecimal(k * 5, 1) + "  dB";
    q.Attenuation = NewComboBox(p, name(3, 8), total, {}, 0);
    // The object name has a job here: ComboBox4Change tells the first group from the second by the
    // name ComboBox4. Renaming this combo would send the first group's changes to the second.
    q.Mode = NewComboBox(p, name(4, 5), {"模式一", "模式二", "模式三", "模式四", "模式五"},
                         {"Mode 1", "Mode 2", "Mode 3", "Mode 4", "Mode 5"}, 0);
    WindowTexts.bindHint(q.Frequency, "HintStart");
    WindowTexts.bindHint(q.SymbolRate, "HintRate");
    // The order is that of the registers, because the loop ties control `i` to base + `i`: the
    // symbol rate, at place 2, belongs to 0x0002 or 0x000B. This link is what later lets
    // Button6Click ask whether a value was typed.
    QWidget* const controls[] = {q.Frequency, q.Constellation, q.SymbolRate, q.Bandwidth, q.Attenuation, q.Mode};
    for (int i = 0; i < 6; ++i)
        TypedInto(controls[i], kGroupBase[g] + i, 0, TRegisterImage::WholeRegister);
    plat::TEdit* frequency = q.Frequency;
    plat::TEdit* rate = q.SymbolRate;
    frequency->OnKeyPress = [this, frequency](QChar& key) { Edit1KeyPress(frequency, key); };
    frequency->OnExit = [this, frequency] { Edit1Exit(frequency); };
    rate->OnKeyPress = [this, rate](QChar& key) { Edit3KeyPress(rate, key); };
    rate->OnExit = [this, rate] { Edit3Exit(rate); };
    // Bandwidth sets the channel spacing, so a change rebuilds the group's frequency list.
    // Constellation, symbol rate and attenuation do not enter the list and need no such handler.
    q.Bandwidth->OnChange = [this, g] { g == 0 ? ComboBox2Change() : ComboBox6Change(); };
    plat::TComboBox* mode = q.Mode;
    q.Mode->OnChange = [this, mode] { ComboBox4Change(mode); };
    const int tops[] = {16, 43, 69, 96, 122, 148};
    const std::pair<const char*, QWidget*> rows[] = {{"LabelStart", q.Frequency}, {"LabelConstellation", q.Constellation},
                                                     {"LabelRate", q.SymbolRate}, {"LabelBandwidth", q.Bandwidth},
                                                     {"LabelTotal", q.Attenuation}, {"LabelMode", q.Mode}};
    for (int r = 0; r < 6; ++r) {
        QString key = QString::fromLatin1(rows[r].first);
        if (r == 5)
            key += QString::number(g);
        // Both groups use the same text keys, so the box name is added to keep the object names
        // apart. Only the mode label has a key for each group, LabelMode0 and LabelMode1.
        NewLabel(p, key + box, key)->setGeometry(14, tops[r] + 3, 120, 17);
        rows[r].second->setGeometry(136, tops[r], 121, 21);
    }
    q.Plan = new plat::TListView(p);
    q.Plan->setObjectName(g == 0 ? "ListView1" : "ListView2");
    q.Plan->Columns.Add(WindowTexts.text("Column1"), 50);
    q.Plan->Columns.Add(WindowTexts.text("Column2"), 70);
    q.Plan->setGeometry(263, 16, 123, 152);
}

// Puts the two groups into GroupBox5 and the eight output columns into GroupBox6, both on one
// scrolled widget. Only the insides of GroupBox6 have fixed places; the boxes themselves are
// placed by TabSheet2Resize.
void TForm_DVB_C8QAM::CreateQamSheet() {
    auto* sheet = new QVBoxLayout(TabSheet2);
    sheet->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(TabSheet2);
    scroll->setObjectName("ScrollBox2");
    scroll->setFrameShape(QFrame::NoFrame);
    sheet->addWidget(scroll);
    auto* content = new QWidget;
    content->setObjectName("QamContent");
    GroupBox5 = new QGroupBox(content);
    GroupBox5->setObjectName("GroupBox5");
    WindowTexts.bind(GroupBox5, "GroupBox5");
    CreateQamGroup(0, GroupBox5);
    CreateQamGroup(1, GroupBox5);

    GroupBox6 = new QGroupBox(content);
    GroupBox6->setObjectName("GroupBox6");
    WindowTexts.bind(GroupBox6, "GroupBox6");
    QWidget* g = GroupBox6;
    constexpr int lefts[] = {152, 228, 305, 380, 456, 530, 606, 681};
    constexpr int lampLefts[] = {160, 236, 313, 388, 464, 538, 614, 689};
    const std::pair<const char*, int> rowLabels[] = {{"LabelSwitch", 31},  {"LabelAttenuation", 68}, {"LabelOverflow", 104},
                                                     {"LabelInput", 140},  {"LabelOutput", 168},     {"LabelLock", 104}};
    for (const auto& [key, top] : rowLabels) {
        QLabel* label = NewLabel(g, QString::fromLatin1(key), QString::fromLatin1(key));
        label->setGeometry(8, top + 3, 140, 17);
        // LabelLock has the same place as LabelOverflow, so it stays hidden, as do the lock lamps
        // further down. ShowLock still sets those lamps.
        label->setVisible(QLatin1String(key) != QLatin1String("LabelLock"));
    }
    QStringList attenuations;
    // 0.0 to 9.5 dB in steps of 0.5, then 10 as the last of 21 entries. As with the total
    // attenuation, the item index is the byte sent, so 10 dB is 20.
    for (int k = 0; k < 20; ++k)
        attenuations << FixedDecimal(k * 5, 1);
    attenuations << "10";
    for (int c = 0; c < Channels; ++c) {
        const QString n = QString::number(c + 1);
        (new QLabel("CH" + n, g))->setGeometry(lefts[c] + 8, 14, 40, 15);
        OutputControls& o = Outputs[size_t(c)];
        // ON is item 0, and the index goes to the device unchanged, so a byte of 0 means switched
        // on. The names run from ComboBox9 to ComboBox31 and keep clear of the groups' ComboBox1
        // to ComboBox8.
        o.Switch = NewComboBox(g, "ComboBox" + QString::number(9 + 3 * c), {"开", "关"}, {"ON", "OFF"}, 0);
        o.Switch->setGeometry(lefts[c], 31, 41, 21);
        o.Attenuation = NewComboBox(g, "ComboBox" + QString::number(10 + 3 * c), attenuations, {}, 0);
        TypedInto(o.Switch, outputRegister(c, 0x00), 0, TRegisterImage::WholeRegister);
        TypedInto(o.Attenuation, outputRegister(c, 0x01), 0, TRegisterImage::WholeRegister);
        o.Attenuation->setGeometry(lefts[c], 68, 41, 21);
        o.Overflow = new plat::TShape(g);
        o.Overflow->setObjectName("Shape" + QString::number(1 + 2 * c));
        o.Overflow->setGeometry(lampLefts[c], 104, 20, 20);
        TGatewayPorts::SetLamp(o.Overflow, -1);
        o.Lock = new plat::TShape(g);
        o.Lock->setObjectName("Shape" + QString::number(2 + 2 * c));
        o.Lock->setGeometry(lampLefts[c], 104, 20, 20);
        o.Lock->hide();
        o.InputRate = new QLabel(QStringLiteral("000.000"), g);
        o.InputRate->setObjectName("Label" + QString::number(12 + 2 * c));
        o.InputRate->setGeometry(lefts[c], 140, 60, 17);
        o.OutputRate = new QLabel(QStringLiteral("000.000"), g);
        o.OutputRate->setObjectName("Label" + QString::number(13 + 2 * c));
        o.OutputRate->setGeometry(lefts[c], 168, 60, 17);
    }
    for (auto [name, top] : {std::pair<const char*, int>{"Label28", 140}, {"Label29", 168}}) {
        auto* unit = new QLabel(QStringLiteral("MB/S"), g);
        unit->setObjectName(name);
        unit->setGeometry(740, top, 40, 17);
    }
    Button5 = NewButton(g, "Button5", "Button5", [this] { Button5Click(); });
    Button5->setGeometry(583, 192, 60, 22);
    Button6 = NewButton(g, "Button6", "Button6", [this] { Button6Click(); });
    Button6->setGeometry(663, 192, 60, 22);
    scroll->setWidget(content);
    // The tab has no layout for the boxes themselves; eventFilter sees its resize events and
    // places them again.
    TabSheet2->installEventFilter(this);
    // The plans of the form's defaults.
    ComboBox4Change(Groups[0].Mode);
    ComboBox4Change(Groups[1].Mode);
    TabSheet2Resize();
}

void TForm_DVB_C8QAM::CreateNetworkSheet() {
    auto* column = new QVBoxLayout(TabSheet3);
    std::tie(GroupBox3, GroupBox2) = Ports->CreatePortBoxes(TabSheet3);
    // Adds a row with a read and a save button at the foot of a port box. The name of each button
    // is also its text key.
    const auto buttons = [this](QGroupBox* box, const char* read, const char* save, std::function<void()> onRead,
                                std::function<void()> onSave) {
        auto* row = new QHBoxLayout;
        plat::TButton* r = NewButton(box, read, read, std::move(onRead));
        plat::TButton* s = NewButton(box, save, save, std::move(onSave));
        row->addStretch(1);
        row->addWidget(r);
        row->addWidget(s);
        // The cast is unchecked: it relies on CreatePortBoxes giving its boxes a QVBoxLayout.
        static_cast<QVBoxLayout*>(box->layout())->addLayout(row);
        return std::pair{r, s};
    };
    std::tie(Button9, Button1) = buttons(GroupBox3, "Button9", "Button1", [this] { Button9Click(); },
                                         [this] { Button1Click(); });
    std::tie(Button10, Button2) = buttons(GroupBox2, "Button10", "Button2", [this] { Button10Click(); },
                                          [this] { Button2Click(); });
    for (QGroupBox* box : {GroupBox3, GroupBox2}) {
        box->setMaximumWidth(360);
        column->addWidget(box);
    }
    column->addStretch(1);
}

void TForm_DVB_C8QAM::FormShow() {
    TBaseForm::FormShow();
    Ports->LockPortMacs();
}

// Only watches the resize and passes the event on, so the tab still handles it itself.
bool TForm_DVB_C8QAM::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TabSheet2 && event->type() == QEvent::Resize)
        TabSheet2Resize();
    return TBaseForm::eventFilter(watched, event);
}

void TForm_DVB_C8QAM::PageControl1Change() {
    if (PageControl1->currentWidget() == TabSheet2)
        TabSheet2Resize();
}

// Places the boxes by hand. With a tab of 1000 by 600, GroupBox5 is 1000 by 280, the two groups
// are 500 wide each, GroupBox6 starts at 280 and the content is 504 high. It does nothing before
// GroupBox5 exists; once that is set, the group boxes and GroupBox6 are used without a test, so
// the first call must wait until they are made.
void TForm_DVB_C8QAM::TabSheet2Resize() {
    if (!GroupBox5)
        return;
    // Below 800 pixels the content stops shrinking and the scroll area takes over, because the
    // output columns have fixed places up to about 780.
    const int width = std::max(TabSheet2->width(), 800);
    GroupBox5->setGeometry(0, 0, width, std::max(TabSheet2->height() / 2 - 20, 0));
    // The second group gets the rounded-down half and the first the rest, so an odd width leaves
    // no gap: 801 is split into 401 and 400.
    const int right = GroupBox5->width() / 2;
    Groups[1].Box->setGeometry(GroupBox5->width() - right, 16, right, GroupBox5->height() - 16);
    Groups[0].Box->setGeometry(0, 16, GroupBox5->width() - right, GroupBox5->height() - 16);
    GroupBox6->setGeometry(0, GroupBox5->height(), width, 224);
    // The scroll area does not size its widget, so the content must be given its new size here or
    // the scroll range would stay the old one.
    GroupBox6->parentWidget()->resize(width, GroupBox5->height() + 224);
}

// Lets digits and backspace through and replaces any other character with a null one.
void TForm_DVB_C8QAM::Port1KeyPress(plat::TEdit*, QChar& key) {
    if (key != u'\b' && (key < u'0' || key > u'9'))
        key = QChar();
}

void TForm_DVB_C8QAM::CheckBox1Click(plat::TCheckBox* sender) {
    // Tags count from 1 and rows from 0. A box with tag 0 gives -1 and is ignored by the range
    // test.
    const int channel = sender->Tag - 1;
    // The lamps show the lock and overflow items only.
    if (channel >= 0 && channel < int(Ports->Rows.size()))
        Ports->Rows[size_t(channel)].EnableFields(sender->Checked());
}

// Puts the state index back to 0 after a change, so a node of this tree keeps no other state.
void TForm_DVB_C8QAM::IN_TS_TreeViewStateChange(plat::TTreeNode* node) {
    if (node)
        node->SetStateIndex(0);
}

// ---- reads and writes ----

void TForm_DVB_C8QAM::ReadConfig() {
    // Queues the full read: 7 common registers, 2 group reads, 8 output reads and 16 single reads
    // for the inputs, 33 commands in all. While the first show is still pending only the base
    // class part runs.
    TBaseForm::ReadConfig();
    if (FirstShowPending)
        return;
    QStringList reads;
    for (const int id : {kVersion, kManagement, kGigabit, kTable, kEnables, kLocks, kOverflows})
        reads << Ports->Read(id);
    reads << readOf({0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005})
          << readOf({0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E});
    for (int n = 1; n <= Channels; ++n)
        reads << outputRead(n, 0x08);
    for (int c = 0; c < Channels; ++c) {
        // The engine is told to expect the input's pieces before the two reads for them are
        // queued, so it is ready when their replies come.
        Inputs->NitPieces.Expect(c);
        reads << readOf({outputRegister(c, 0x09)}) << readOf({outputRegister(c, 0x0A)});
    }
    QueueRead(reads, OutstandingCount);
}

// Queues nothing of its own; after the base class part it only applies the busy check. The writes
// of this window start from the save buttons.
void TForm_DVB_C8QAM::WriteConfig() {
    TBaseForm::WriteConfig();
    RefuseWhileBusy(OutstandingCount);
}

void TForm_DVB_C8QAM::Button4Click() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    // The count must equal the number of reads queued below, since the end of the operation is
    // recognised by it. PartReading makes LastCompletion log a finished read instead of a save.
    OutstandingCount = 4;
    PartReading = true;
    CommandQueue.AddStrings({Ports->Read(kTable), Ports->Read(kEnables), Ports->Read(kLocks), Ports->Read(kOverflows)});
}

void TForm_DVB_C8QAM::Button3Click() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    // Every row is checked before anything is queued.
    const std::optional<QStringList> writes = Ports->SendableChannelWrites(&RegisterImage);
    // No value means a row was refused, an empty list that there is nothing to send. In both cases
    // the count is left alone, since no reply will come to bring it down.
    if (!writes || writes->isEmpty())
        return;
    // One reply for each write plus two for the lock and overflow reads that follow, so three
    // writes give 5. PartReading is not set, and the end is therefore logged as a save.
    OutstandingCount = int(writes->size()) + 2;
    CommandQueue.AddStrings(*writes);
    CommandQueue.AddStrings({Ports->Read(kLocks), Ports->Read(kOverflows)});
}

void TForm_DVB_C8QAM::Button5Click() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    PartReading = true;
    // Two group reads and eight output reads. An output read asks for seven registers but is one
    // command.
    OutstandingCount = 10;
    QStringList reads = {readOf({0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005}),
                         readOf({0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E})};
    for (int n = 1; n <= Channels; ++n)
        reads << outputRead(n, 0x0B);
    CommandQueue.AddStrings(reads);
}

// Saves both groups and all output settings. The checks run first and the first failure ends it
// with nothing queued; then the bytes of all 28 registers are collected, and ComposeRegisters
// decides which of them go out. The frequency lists are compared as text, which works because
// ComboBox4Change writes both with three decimals.
void TForm_DVB_C8QAM::Button6Click() {
    // The two groups' lists may not share a frequency.
    for (int i = 0; i < Groups[0].Plan->Items.Count(); ++i)
        for (int j = 0; j < Groups[1].Plan->Items.Count(); ++j)
            if (Groups[0].Plan->Items[i]->SubItems.Strings(0) == Groups[1].Plan->Items[j]->SubItems.Strings(0)) {
                Tell(QStringLiteral("FrequencyRe"), plat::MsgIcon::Information);
                return;
            }
    // The count is -1 after a login, which passes here as idle.
    if (OutstandingCount >= 1) {
        Tell(QStringLiteral("havecmd"), plat::MsgIcon::Information);
        return;
    }
    // The count was answered just above with its own message, so 0 is passed to keep it out of
    // this second check.
    if (RefuseWhileBusy(0))
        return;
    // Only a value typed is refused: one the user did not set goes as the
    // device sent it, whatever the edit shows of it.
    const auto typed = [this](int id) { return RegisterImage.Typed(id, 0, 4); };
    // A value that was not typed and is out of range passes without a message and without being
    // changed. Everything else goes through CheckEdit, which rewrites a good value to seven
    // characters and resets a bad one, ending the save.
    const auto check = [&](int id, plat::TEdit* edit, qint64 low, qint64 high, const char* reset) {
        if (!typed(id) && !hd::ThousandthsWithin(edit->Text(), low, high))
            return true;
        return CheckEdit(edit, low, high, reset, true);
    };
    for (int g = 0; g < 2; ++g)
        if (!check(kGroupBase[g] + 0, Groups[size_t(g)].Frequency, kStartLow, kStartHigh, "800.000"))
            return;
    for (int g = 0; g < 2; ++g)
        if (!check(kGroupBase[g] + 2, Groups[size_t(g)].SymbolRate, kRateLow, kRateHigh, "006.875"))
            return;
    // With nothing selected the index is -1 and is raised to 0, giving the code 0x01. Item 2,
    // 64QAM, gives 0x04.
    const auto code = [](const plat::TComboBox* combo) {
        return QByteArray(1, char(kCodes[std::clamp(combo->ItemIndex(), 0, 4)]));
    };
    // For registers that hold the item index itself. No selection counts as item 0, which for an
    // output switch means ON.
    const auto index = [](const plat::TComboBox* combo) { return QByteArray(1, char(std::max(combo->ItemIndex(), 0))); };
    const TModulatorInputs& f = *Inputs;
    std::vector<std::pair<int, QByteArray>> writes;
    for (int g = 0; g < 2; ++g) {
        const QamGroup& q = Groups[size_t(g)];
        const int b = kGroupBase[g];
        const std::optional<hd::WholeThousandths> start = hd::SplitThousandths(q.Frequency->Text());
        const std::optional<hd::WholeThousandths> rate = hd::SplitThousandths(q.SymbolRate->Text());
        // A typed value must split into whole and thousandths, or nothing is sent. A value that
        // was not typed may fail to split, and four zero bytes then fill its place in the list.
        if ((typed(b + 0) && !start) || (typed(b + 2) && !rate))
            return;
        const QByteArray none(4, char(0));
        writes.insert(writes.end(), {{b + 0, start ? thousandthsBytes(*start) : none},
                                     {b + 1, code(q.Constellation)},
                                     {b + 2, rate ? thousandthsBytes(*rate) : none},
                                     {b + 3, index(q.Bandwidth)},
                                     {b + 4, index(q.Attenuation)},
                                     {b + 5, code(q.Mode)}});
    }
    for (int c = 0; c < Channels; ++c)
        writes.emplace_back(outputRegister(c, 0x00), index(Outputs[size_t(c)].Switch));
    for (int c = 0; c < Channels; ++c)
        writes.emplace_back(outputRegister(c, 0x01), index(Outputs[size_t(c)].Attenuation));
    // What the device has not sent whole and the user has not set stays out.
    std::vector<int> ids;
    for (const auto& write : writes)
        ids.push_back(write.first);
    // The function looks the bytes up by id. The ids were taken from the same list, so a match is
    // always found and the empty result at the end is not reached.
    const TComposedWrite write = ComposeRegisters(ids, [&writes](int id) {
        for (const auto& [item, bytes] : writes)
            if (item == id)
                return bytes;
        return QByteArray();
    });
    QStringList frames;
    for (const auto& [id, bytes] : write.Items())
        frames << f.SetFrame(id, bytes);
    // With nothing to send the count stays as it is; setting it to 0 or queueing nothing under a
    // raised count would leave the window in a wrong state.
    if (frames.isEmpty())
        return;
    OutstandingCount = int(frames.size());
    CommandQueue.AddStrings(frames);
}

// Reads the management port only. As with the other partial reads, the flag and the count are set
// before the command is queued, so that the reply finds them in place.
void TForm_DVB_C8QAM::Button9Click() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    PartReading = true;
    OutstandingCount = 1;
    CommandQueue.Add(Ports->Read(kManagement));
}

void TForm_DVB_C8QAM::Button10Click() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    PartReading = true;
    OutstandingCount = 1;
    CommandQueue.Add(Ports->Read(kGigabit));
}

void TForm_DVB_C8QAM::Button1Click() {
    Ports->Button1Click();
}

void TForm_DVB_C8QAM::Button2Click() {
    Ports->Button2Click();
}

// Closes an operation and picks its log entry. A full read comes first and returns at once; then a
// partial read; only then is the engine asked, and the form logs for itself when the engine did
// not handle it. The address follow-up is put off with a zero timer, so it runs from the event
// loop after this call has returned, and not at all if the form is destroyed before.
bool TForm_DVB_C8QAM::LastCompletion(int firstItemId) {
    if (Reading) {
        Reading = false;
        LogReadDone(QStringLiteral("readok"));
        return true;
    }
    if (PartReading) {
        PartReading = false;
        LogReadDone(QStringLiteral("readok"));
    } else if (!Inputs->LastCompletion(firstItemId)) {
        if (std::exchange(NitReading, false))
            LogReadDone(QStringLiteral("saveok"));
        else
            Log(WindowTexts.text("saveok"));
    }
    // A new management address is followed once the reply is handled.
    if (Ports->IpChangePending)
        QTimer::singleShot(0, this, [this] { Ports->AddressChangeFollowUp(); });
    return true;
}

// ---- edits and the frequency plans ----

bool TForm_DVB_C8QAM::CheckEdit(plat::TEdit* edit, qint64 low, qint64 high, const char* reset, bool padded) {
    // Checks and tidies in one step: 800 is rewritten as 800.000, and with `padded` 6.875 becomes
    // 006.875. A value out of range or unreadable brings the message and is replaced by `reset`,
    // so the edit holds a usable number either way. Callers pass `reset` in the same width as the
    // padding they ask for.
    if (const std::optional<qint64> value = hd::ThousandthsWithin(edit->Text(), low, high)) {
        QString text = FixedDecimal(*value, 3);
        if (padded)
            text = text.rightJustified(7, QLatin1Char('0'));
        edit->SetText(text);
        return true;
    }
    Tell(QStringLiteral("input"), plat::MsgIcon::Error);
    edit->SetText(QString::fromLatin1(reset));
    return false;
}

bool TForm_DVB_C8QAM::Edit1Exit(plat::TEdit* edit) {
    const bool ok = CheckEdit(edit, kStartLow, kStartHigh, "800.000", false);
    // The list is rebuilt after a refusal too, because CheckEdit has then put 800.000 into the
    // edit.
    ComboBox4Change(edit == Groups[0].Frequency ? Groups[0].Mode : Groups[1].Mode);
    return ok;
}

bool TForm_DVB_C8QAM::Edit3Exit(plat::TEdit* edit) {
    return CheckEdit(edit, kRateLow, kRateHigh, "6.875", false);
}

void TForm_DVB_C8QAM::Edit1KeyPress(plat::TEdit* edit, QChar& key) {
    // Enter runs the same check as leaving the field. Leaving it afterwards runs the check again,
    // which changes nothing, as the text is already valid and in its final form.
    if (psi::IsEnterKey(key, psi::TKeyFilter::DigitsDot))
        Edit1Exit(edit);
}

void TForm_DVB_C8QAM::Edit3KeyPress(plat::TEdit* edit, QChar& key) {
    if (psi::IsEnterKey(key, psi::TKeyFilter::DigitsDot))
        Edit3Exit(edit);
}

// Computes the group's channel frequencies in thousandths of a MHz from the start frequency, the
// spacing and the mode. 800.000 is passed on as 800000, the spacing as 8 or 6, and mode items 0 to
// 4 as modes 1 to 5. Without a selected mode the list is empty; an unreadable frequency counts as
// 0.
std::vector<qint64> TForm_DVB_C8QAM::FrequencyPlan(int group) const {
    const QamGroup& q = Groups[size_t(group)];
    const int index = q.Bandwidth->ItemIndex();
    const int step = index == 0 ? 8 : index == 1 ? 6 : 0;
    const int mode = q.Mode->ItemIndex();
    if (mode < 0 || mode > 4)
        return {};
    return hd::ChannelFrequencyPlan(ScaledDecimal(q.Frequency->Text(), 3).value_or(0), step, mode + 1);
}

// Checks a group's start frequency and rebuilds its list. The group comes from the sender's object
// name: ComboBox4 is the first, and anything else, null included, is the second. Callers without a
// real sender must therefore pass the mode combo of the group they mean.
void TForm_DVB_C8QAM::ComboBox4Change(const QObject* sender) {
    const int g = sender && sender->objectName().toLower() == QLatin1String("combobox4") ? 0 : 1;
    plat::TEdit* edit = Groups[size_t(g)].Frequency;
    // Out of range quietly to the default; no number with the box.
    if (!ScaledDecimal(edit->Text(), 9, true)) {
        Tell(QStringLiteral("input"), plat::MsgIcon::Error);
        edit->SetText(QStringLiteral("800.000"));
    } else if (const std::optional<qint64> value = hd::ThousandthsWithin(edit->Text(), kStartLow, kStartHigh)) {
        // In range the text is only brought to three decimals, 474.5 becoming 474.500. A number
        // such as 900 goes to the branch below and becomes 800.000 without a message.
        edit->SetText(FixedDecimal(*value, 3));
    } else {
        edit->SetText(QStringLiteral("800.000"));
    }
    plat::TListView* list = Groups[size_t(g)].Plan;
    list->Items.Clear();
    const std::vector<qint64> plan = FrequencyPlan(g);
    // Shows four channels at most, or fewer when the plan is shorter; an empty plan leaves the
    // list cleared.
    for (int c = 0; c < 4 && c < int(plan.size()); ++c) {
        plat::TListItem* item = list->Items.Add();
        item->SetCaption("CH" + QString::number(c + 1));
        item->SubItems.Add(FixedDecimal(plan[size_t(c)], 3));
    }
}

// The mode combo is passed although the bandwidth changed, because ComboBox4Change finds the group
// by the mode combo's name.
void TForm_DVB_C8QAM::ComboBox2Change() {
    ComboBox4Change(Groups[0].Mode);
}

void TForm_DVB_C8QAM::ComboBox6Change() {
    ComboBox4Change(Groups[1].Mode);
}

// ---- the channel's events ----

void TForm_DVB_C8QAM::HandleDeviceMessage(TMessage& message) {
    TBaseForm::HandleDeviceMessage(message);
    HandleConvention(message, OutstandingCount, PollReplyCount);
}

void TForm_DVB_C8QAM::DeviceLoggedInDone() {
    // Flags left from an earlier connection would make the first completion of the new one be
    // logged as the end of a read that never finished.
    PartReading = false;
    NitReading = false;
    Inputs->EndRead();
    // Completions log nothing until an operation sets the count again.
    OutstandingCount = -1;
    if (!FirstShowPending)
        CommandQueue.AddStrings({Ports->Read(kManagement), Ports->Read(kGigabit)});
}

// Drops the reads in progress. OutstandingCount keeps its value here; the next login sets it to
// -1.
void TForm_DVB_C8QAM::DeviceDisconnectedDone() {
    PartReading = false;
    NitReading = false;
    Inputs->EndRead();
}

// ---- registers ----

void TForm_DVB_C8QAM::ShowFrequency(int g) {
    // The first word is whole MHz, the second the thousandths: 03 20 00 00 shows as 800. The list
    // beside it is not touched here but rebuilt when the mode is shown.
    const int id = kGroupBase[g] + 0;
    Groups[size_t(g)].Frequency->SetText(
        hd::ThousandthsText(quint32(RegisterImage.Value(id, 0, 2)), quint32(RegisterImage.Value(id, 2, 2))));
}

void TForm_DVB_C8QAM::ShowConstellation(int g) {
    const int item = itemOfCode(RegisterImage.Value(kGroupBase[g] + 1, 0, 1));
    if (item >= 0)
        Groups[size_t(g)].Constellation->SetItemIndex(item);
}

void TForm_DVB_C8QAM::ShowSymbolRate(int g) {
    const int id = kGroupBase[g] + 2;
    Groups[size_t(g)].SymbolRate->SetText(
        hd::ThousandthsText(quint32(RegisterImage.Value(id, 0, 2)), quint32(RegisterImage.Value(id, 2, 2))));
}

void TForm_DVB_C8QAM::ShowBandwidth(int g) {
    // 0 is 8M and 1 is 6M, the order of the combo's items. Other values leave the selection alone.
    const quint64 value = RegisterImage.Value(kGroupBase[g] + 3, 0, 1);
    if (value <= 1)
        Groups[size_t(g)].Bandwidth->SetItemIndex(int(value));
}

namespace {
// Selects the item whose index is the byte. A byte past the last entry, such as 41 in the list of
// 41 total attenuations, changes nothing.
void selectByte(plat::TComboBox* combo, quint64 value) {
    if (value < quint64(combo->Items.Count()))
        combo->SetItemIndex(int(value));
}
} // namespace

void TForm_DVB_C8QAM::ShowTotalAttenuation(int g) {
    selectByte(Groups[size_t(g)].Attenuation, RegisterImage.Value(kGroupBase[g] + 4, 0, 1));
}

void TForm_DVB_C8QAM::ShowFrequencyMode(int g) {
    const int item = itemOfCode(RegisterImage.Value(kGroupBase[g] + 5, 0, 1));
    if (item >= 0)
        Groups[size_t(g)].Mode->SetItemIndex(item);
    // Runs even when the mode code is unknown, since the start frequency or bandwidth shown before
    // may have changed the list.
    ComboBox4Change(Groups[size_t(g)].Mode);
}

void TForm_DVB_C8QAM::ShowSwitch(int output) {
    selectByte(Outputs[size_t(output)].Switch, RegisterImage.Value(outputRegister(output, 0x00), 0, 1));
}

void TForm_DVB_C8QAM::ShowAttenuation(int output) {
    selectByte(Outputs[size_t(output)].Attenuation, RegisterImage.Value(outputRegister(output, 0x01), 0, 1));
}

void TForm_DVB_C8QAM::ShowOverflow(int output) {
    // The lamp's state is true when there is no overflow, so 0x00 gives true and 0x80 false.
    // ShowLock works the other way round, with 1 as the good value.
    const quint64 value = RegisterImage.Value(outputRegister(output, 0x02), 0, 1);
    if (value == 0x00 || value == 0x80)
        Outputs[size_t(output)].Overflow->SetState(value == 0x00);
}

void TForm_DVB_C8QAM::ShowLock(int output) {
    const quint64 value = RegisterImage.Value(outputRegister(output, 0x03), 0, 1);
    if (value <= 1)
        Outputs[size_t(output)].Lock->SetState(value == 1);
}

void TForm_DVB_C8QAM::ShowInputRate(int output) {
    const int id = outputRegister(output, 0x04);
    Outputs[size_t(output)].InputRate->setText(
        hd::ThousandthsText(quint32(RegisterImage.Value(id, 0, 2)), quint32(RegisterImage.Value(id, 2, 2))));
}

void TForm_DVB_C8QAM::ShowOutputRate(int output) {
    const int id = outputRegister(output, 0x05);
    Outputs[size_t(output)].OutputRate->setText(
        hd::ThousandthsText(quint32(RegisterImage.Value(id, 0, 2)), quint32(RegisterImage.Value(id, 2, 2))));
}

void TForm_DVB_C8QAM::ShowInputLocks() {
    Ports->ShowLocks();
    for (int c = 0; c < Channels; ++c) {
        // Any value but 1 counts as not locked and gets image 0, where the output lock lamps
        // ignore unknown values.
        const int image = RegisterImage.Value(kLocks, c, 1) == 1 ? 1 : 0;
        if (plat::TTreeNode* root = Inputs->InputRoot(c)) {
            root->SetImageIndex(image);
            // The selected image is set to the same one, so that selecting an input does not hide
            // its lock state.
            root->SetSelectedIndex(image);
        }
    }
    IN_TS_TreeView->viewport()->update();
}

void TForm_DVB_C8QAM::ShowVersion() {
    Ports->ShowVersion();
}

// Sums up the overflow flags on the device's tile: a single red channel is enough for the alarm
// colour. The flags are kept between replies, so one channel clearing does not hide another that
// still overflows.
void TForm_DVB_C8QAM::ShowTileStatus() {
    if (!StateTile)
        return;
    bool overflow = false;
    for (const bool red : m_overflowRed)
        overflow = overflow || red;
    // Without Glob, or with any language but 1, the English text is used.
    const bool chinese = Glob && Glob->GetLanguage() == 1;
    StateTile->SetStatusColour(overflow ? TFormStates::AlarmColour : TFormStates::LampOnline);
    // Without an overflow the empty text replaces any warning still standing on the tile.
    StateTile->SetStatusText(overflow ? (chinese ? QString::fromUtf8("有数据溢出! ") : QStringLiteral("Data Overflow!"))
                                      : QString());
}

void TForm_DVB_C8QAM::Button8Click() { Inputs->Button8Click(); }
void TForm_DVB_C8QAM::Button7Click() { Inputs->Button7Click(); }
void TForm_DVB_C8QAM::ReadNitReplacement() {
    // The engine gives no result to test, so a changed count is taken as the sign that the read
    // was queued. NitReading is set only then; after a refusal it would wrongly mark the next
    // completion.
    const int before = OutstandingCount;
    Inputs->ReadNitReplacement();
    // Not refused: the count is the read's.
    if (OutstandingCount != before)
        NitReading = true;
}
void TForm_DVB_C8QAM::SendNitReplacement(bool withSender) { Inputs->SendNitReplacement(withSender); }

// Accepts one reply under a different id than asked: a read of item 0x06 may be answered by item
// 0x07 of the same input. Asked 0x0306, a reply 0x0307 fits, but 0x0407 does not, and inputs
// outside 1 to 8 are turned down.
bool TForm_DVB_C8QAM::AnsweredBy(int askedId, int cameId) const {
    const int input = askedId >> 8;
    return input >= 1 && input <= 8 && (askedId & 0xFF) == 0x06 && cameId == ((input << 8) | 0x07);
}
