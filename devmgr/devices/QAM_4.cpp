/*
 * Drives the window of a four-channel QAM modulator: device registers are shown in controls, and
 * the user's settings go back as register writes. A register id carries the channel, from 1, in
 * its high byte and the item in its low byte; high byte 0 holds the common parameters. The
 * constructor links each register to the function that shows it and queues the status polls, while
 * CreateContent makes the controls those functions fill. Reads and saves are refused while replies
 * are outstanding, then set OutstandingCount to the frames they queue. The stream tree and the NIT
 * replacement are passed on to Inputs.
 */
#include "devmgr/devices/QAM_4.h"

#include "common/DecimalText.h"
#include "common/HexText.h"
#include "common/Qam4ChannelPlan.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kModule = 0x0E;
// Constellation and frequency mode codes of items 0..4.
constexpr int kCodes[] = {0x01, 0x02, 0x04, 0x08, 0x10};
// Ranges in thousandths of a MHz (Msymbol/s).
constexpr qint64 kSaveStartLow = 48000, kSaveStartHigh = 836000;
constexpr qint64 kPlanStartHigh = 860000;
// 2.500 to 7.000, the span the hint of Edit3 names.
constexpr qint64 kRateLow = 2500, kRateHigh = 7000;
// Units of the checked texts: a billionth of a MHz.
constexpr int kTextDecimals = 9;

// Turns a register code back into its list position, for the constellation and the frequency mode
// alike: 0x04 gives item 2. An unlisted code gives -1, on which the callers leave the selection as
// it was.
int itemOfCode(quint64 code) {
    for (int i = 0; i < 5; ++i)
        if (quint64(kCodes[i]) == code)
            return i;
    return -1;
}

// An attenuation register (whole dB, hundredths) as an item of k × 0.5 dB.
int attenuationItem(quint64 whole, quint64 hundredths, int items) {
    // Joined in hundredths of a dB so that no fraction is lost: 12 and 50 make 1250, item 25. A
    // value off the half dB grid, such as 12 and 30, or one past the end of the list gives -1
    // rather than a rounded item.
    const quint64 value = whole * 100 + hundredths;
    return value % 50 == 0 && value / 50 < quint64(items) ? int(value / 50) : -1;
}

// Item k of a 0.5 dB list as the register's two bytes.
QByteArray attenuationBytes(int item) {
    // The inverse of attenuationItem: item 25 makes 1250, sent as the bytes 12 and 50. A list with
    // nothing selected has index -1 and is taken as 0 dB.
    const int hundredths = std::max(item, 0) * 50;
    return QByteArray(1, char(hundredths / 100)) + char(hundredths % 100);
}

// Whole part and thousandths as two 16-bit numbers, high byte first: 6.875 becomes 00 06 03 6B.
// ShowStartFrequency and ShowSymbolRate read the same layout back.
QByteArray be16Pair(const hd::WholeThousandths& v) {
    QByteArray out;
    for (quint32 x : {v.whole, v.thousandths})
        out += char((x >> 8) & 0xFF), out += char(x & 0xFF);
    return out;
}

// Builds the read of one channel's registers. The channel is a single digit behind a fixed "0", so
// n must stay below 10; n = 2 asks for 0200 to 0205 and 0208.
QString channelRead(int n, bool withTable) {
    const QString c = "0" + QString::number(n);
    QString ids;
    for (const char* r : {"00", "01", "02", "03", "04", "05", "08"})
        ids += c + r;
    // The tab's read asks for the slot table too, with the length 0x0016.
    return withTable ? "010200160E" + ids + c + "0B" : "010200130E" + ids;
}

// Asks for the common registers 0x0000 to 0x0008 in one frame, which counts as one awaited reply.
const char* const kCommonRead = "010200170E000000010002000300040005000600070008";
// One poll a channel, each for its registers 02 to 05: overflow, lock, input rate and output rate.
// They are the values the user can't set.
const char* const kPolls[] = {"0102000D0E0102010301040105", "0102000D0E0202020302040205",
                              "0102000D0E0302030303040305", "0102000D0E0402040304040405"};

// Only the number of channels is set here; the other rules keep the defaults of
// TModulatorInputRules.
TModulatorInputRules inputRules() {
    TModulatorInputRules rules;
    rules.channels = TForm4QAM::Channels;
    return rules;
}

} // namespace

// Sets up texts, register rows and polls but no controls. The handlers given to the rows use
// controls that CreateContent makes, so they must not run before it.
TForm4QAM::TForm4QAM(QWidget* parent) : TBaseForm(parent) {
    setWindowTitle(QStringLiteral("4 QAM"));
    WindowTexts.add({
        {"TabSheet1", QString::fromUtf8("参数设置"), "Parameter Setting"},
        {"TabSheet2", QString::fromUtf8("NIT 替换"), "NIT Replacement"},
        {"Button8", QString::fromUtf8("读取当前通道"), "Read The Current Channel"},
        {"Button7", QString::fromUtf8("读取所有通道"), "Read All Channels"},
        {"Label103", QString::fromUtf8("节目号"), "Program No."},
        {"GroupBox2", QString::fromUtf8("公用参数"), "Common Parameters"},
        {"GroupBox1", "CH 1-4", "CH 1-4"},
        {"Label30", QString::fromUtf8("起始频率(M)"), "Starting frequency(M)"},
        {"Label31", QString::fromUtf8("星座"), "Constellation"},
        {"Label32", QString::fromUtf8("调制码率"), "Modulation bit rate"},
        {"Label33", QString::fromUtf8("调制带宽"), "Modulation bandwidth"},
        {"Label34", QString::fromUtf8("总输出衰减"), "Total output attenuation"},
        {"Label35", QString::fromUtf8("频率模式"), "Frequency mode"},
        {"Column1", QString::fromUtf8("通道"), "Channel"},
        {"Column2", QString::fromUtf8("频率"), "Frequency(M)"},
        {"GroupBox6", QString::fromUtf8("独立参数"), "Independent Parameters"},
        {"Label37", QString::fromUtf8("调制开关"), "Modulation Switch"},
        {"Label38", QString::fromUtf8("衰减(dB)"), "Attenuation (dB)"},
        {"Label40", QString::fromUtf8("溢出报警"), "Overflow alarm"},
        {"Label41", QString::fromUtf8("TS流锁定"), "TS stream lock"},
        {"Label42", QString::fromUtf8("输入通道的有效码流(MB)"), "Input bit stream(MB)"},
        {"Label43", QString::fromUtf8("输出通道的有效码流(MB)"), "Output stream(MB)"},
        {"Button4", QString::fromUtf8("读取"), "Read"},
        {"Button3", QString::fromUtf8("保存"), "Save"},
        {"input", QString::fromUtf8("请输入正确的数值！"), "please input correct value !"},
        {"SaveOK", QString::fromUtf8("保存成功!"), "Save Success!"},
        {"ReadYes", QString::fromUtf8("读取完成！"), "Read Complete!"},
        {"ReadNo", QString::fromUtf8("读取失败！"), "Read Failed!"},
        {"ReadChannel", QString::fromUtf8("读取%d通道%s ..."), "Read Channel %d %s ..."},
        {"ReadRe", QString::fromUtf8("读取失败，正在进行%d 次重复"), "Read failure, the ongoing %d repeated."},
        {"selectno", QString::fromUtf8("请选择通道后再操作！"), "Please select the channel after the operation!"},
        {"IPASI1", "TS 1:", "TS 1:"},
        {"IPASI2", "TS 2:", "TS 2:"},
        {"IPASI3", "TS 3:", "TS 3:"},
        {"IPASI4", "TS 4:", "TS 4:"},
    });
    // Has to exist before the register table is put together, since Inputs->Rows() supplies the
    // last part of it.
    Inputs = std::make_unique<TModulatorInputs>(*this, OutstandingCount, inputRules());
    Inputs->SetReplyRules(ReplyRules);

    using Row = TRegisterImage::Row;
    const TWhole kept = TWhole::KeptSize();
    // Each row gives a register's id, its length in bytes and what to run for it. The lengths must
    // agree with the offsets the Show functions read: a four-byte row is read as two 16-bit
    // halves. Rows 0x0006 and 0x0007 run nothing themselves, because ShowVersion, hung on 0x0008,
    // reads all three.
    std::vector<Row> rows = {
        Row{0x0000, 4, kept, [this] { ShowStartFrequency(); }},
        Row{0x0001, 1, kept, [this] { ShowConstellation(); }},
        Row{0x0002, 4, kept, [this] { ShowSymbolRate(); }},
        Row{0x0003, 1, kept, [this] { ShowBandwidth(); }},
        Row{0x0004, 2, kept, [this] { ShowTotalAttenuation(); }},
        Row{0x0005, 1, kept, [this] { ShowFrequencyMode(); }},
        Row{0x0006, 1, kept},
        Row{0x0007, 1, kept},
        Row{0x0008, 1, kept, {}, [this] { ShowVersion(); }},
    };
    for (int c = 0; c < Channels; ++c) {
        // Channels count from 0 in the code and from 1 in the ids: c = 0 gives 0x0100, c = 3 gives
        // 0x0400.
        const int n = (c + 1) << 8;
        rows.push_back(Row{n | 0x00, 1, kept, [this, c] { ShowRfSwitch(c); }});
        rows.push_back(Row{n | 0x01, 2, kept, [this, c] { ShowChannelAttenuation(c); }});
        std::function<void()> tile;
        // The tile sums up all channels, so it is hung on the last channel's overflow row alone.
        // The polls are queued in channel order, which lets one refresh serve a whole round.
        if (c == Channels - 1)
            tile = [this] { ShowTileStatus(); };
        rows.push_back(Row{n | 0x02, 1, kept, [this, c] { ShowOverflow(c); }, tile});
        rows.push_back(Row{n | 0x03, 1, kept, [this, c] { ShowLock(c); }});
        rows.push_back(Row{n | 0x04, 4, kept, [this, c] { ShowInputRate(c); }});
        rows.push_back(Row{n | 0x05, 4, kept, [this, c] { ShowOutputRate(c); }});
    }
    std::vector<Row> inputs = Inputs->Rows();
    rows.insert(rows.end(), std::make_move_iterator(inputs.begin()), std::make_move_iterator(inputs.end()));
    RegisterImage.AddRows(std::move(rows));
    for (const char* poll : kPolls)
        QueueChecksummed(QString::fromLatin1(poll), true);
}

TForm4QAM::~TForm4QAM() = default;

// ---- content ----

void TForm4QAM::CreateContent() {
    // The parameter sheet comes first: Button3 and Button4 are handed to Inputs further down, and
    // ComboBox4Change needs the edits, combo boxes and list made there.
    PageControl1 = AddPageControl("PageControl1", nullptr, true);
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    CreateParameterSheet();
    Inputs->CreateNitEditor(TabSheet2, [this] { ReadNitReplacement(); }, [this] { SendNitReplacement(); });
    NitEditor = Inputs->NitEditor;
    Inputs->ReadButton = Button4;
    Inputs->SaveButton = Button3;
    Inputs->Pages = PageControl1;
    // Fills the channel list from the starting values of the controls, 800.000 with 8M and the
    // first mode, before any register has been read.
    ComboBox4Change();
    PageControl1->SetActivePageIndex(0);
}

void TForm4QAM::CreateParameterSheet() {
    auto* sheet = new QHBoxLayout(TabSheet1);
    sheet->addWidget(Inputs->CreateInputPanel(
        TabSheet1, {[this] { Button8Click(); }, [this] { Button7Click(); },
                    [this](plat::TTreeNode* node) { IN_TS_TreeViewChange(node); }}));
    // Inputs creates the tree and its two buttons; the window keeps the pointers under its own
    // names, and ShowLock repaints through this one.
    IN_TS_TreeView = Inputs->IN_TS_TreeView;
    Button8 = Inputs->Button8;
    Button7 = Inputs->Button7;

    auto* right = new QVBoxLayout;
    sheet->addLayout(right, 1);
    auto* common = new QGroupBox(TabSheet1);
    common->setObjectName("GroupBox2");
    WindowTexts.bind(common, "GroupBox2");
    right->addWidget(common);
    auto* commonRow = new QHBoxLayout(common);
    GroupBox1 = new QGroupBox(common);
    GroupBox1->setObjectName("GroupBox1");
    WindowTexts.bind(GroupBox1, "GroupBox1");
    commonRow->addWidget(GroupBox1);
    QWidget* p = GroupBox1;
    auto* grid = new QGridLayout(GroupBox1);
    Edit1 = NewEdit(p, "Edit1", "800.000", 7, "48--860M");
    Edit1->OnKeyPress = [this](QChar& key) { Edit1KeyPress(key); };
    Edit1->OnExit = [this] { Edit1Exit(); };
    // The order of the items must follow kCodes, as the position is turned into the register code
    // and back. Item 2, 64QAM, stands for 0x04.
    ComboBox1 = NewComboBox(p, "ComboBox1", {"16QAM", "32QAM", "64QAM", "128QAM", "256QAM"}, {}, 2);
    Edit3 = NewEdit(p, "Edit3", "6.875", 5, "2.5M-7M");
    Edit3->OnKeyPress = [this](QChar& key) { Edit3KeyPress(key); };
    Edit3->OnExit = [this] { Edit3Exit(); };
    // Here the position itself is the register byte, 0 for 8M and 1 for 6M, and it also picks the
    // channel spacing in ChannelFrequencyPlan.
    ComboBox2 = NewComboBox(p, "ComboBox2", {"8M", "6M"}, {}, 0);
    ComboBox2->OnChange = [this] { ComboBox2Change(); };
    QStringList total;
    // 41 items from 0.0 to 20.0 dB in half dB steps; k = 25 reads 12.5. ShowTotalAttenuation
    // checks against the same 41, so the two must change together.
    for (int k = 0; k <= 40; ++k)
        total << FixedDecimal(k * 5, 1) + "  dB";
    ComboBox3 = NewComboBox(p, "ComboBox3", total, {}, 0);
    // The position has two uses: through kCodes it gives the register code, and plus one it gives
    // the mode number for the frequency plan.
    ComboBox4 = NewComboBox(p, "ComboBox4",
                            {QString::fromUtf8("模式一"), QString::fromUtf8("模式二"), QString::fromUtf8("模式三"),
                             QString::fromUtf8("模式四"), QString::fromUtf8("模式五")},
                            {"Mode 1", "Mode 2", "Mode 3", "Mode 4", "Mode 5"}, 0);
    ComboBox4->OnChange = [this] { ComboBox4Change(); };
    int row = 0;
    for (auto [label, control] : {std::pair<const char*, QWidget*>{"Label30", Edit1}, {"Label31", ComboBox1},
                                  {"Label32", Edit3}, {"Label33", ComboBox2}, {"Label34", ComboBox3},
                                  {"Label35", ComboBox4}}) {
        // The label and its control share a grid row, so the counter moves on only with the
        // control.
        grid->addWidget(NewLabel(p, label, label), row, 0);
        grid->addWidget(control, row++, 1);
    }
    ListView1 = new plat::TListView(common);
    ListView1->setObjectName("ListView1");
    ListView1->Columns.Add(WindowTexts.text("Column1"), 60);
    ListView1->Columns.Add(WindowTexts.text("Column2"), 100);
    commonRow->addWidget(ListView1);

    GroupBox6 = new QGroupBox(TabSheet1);
    GroupBox6->setObjectName("GroupBox6");
    WindowTexts.bind(GroupBox6, "GroupBox6");
    right->addWidget(GroupBox6);
    auto* columns = new QGridLayout(GroupBox6);
    QWidget* g = GroupBox6;
    QStringList attenuations;
    // Twenty items from 0.0 to 9.5 and then "10" make 21, the limit ShowChannelAttenuation checks
    // against.
    for (int k = 0; k < 20; ++k)
        attenuations << FixedDecimal(k * 5, 1);
    attenuations << "10";
    const char* rowLabels[] = {"Label37", "Label38", "Label40", "Label41", "Label42", "Label43"};
    for (int r = 0; r < 6; ++r)
        columns->addWidget(NewLabel(g, rowLabels[r], rowLabels[r]), r + 1, 0);
    const auto shape = [g](const QString& name) {
        auto* s = new plat::TShape(g);
        s->setObjectName(name);
        s->SetBrushColor(g->palette().color(QPalette::Button));
        return s;
    };
    const auto rateLabel = [g](const QString& name) {
        auto* l = new QLabel(QStringLiteral("000.000"), g);
        l->setObjectName(name);
        return l;
    };
    for (int c = 0; c < Channels; ++c) {
        const QString n = QString::number(c + 1);
        auto* head = new QLabel("CH" + n, g);
        columns->addWidget(head, 0, c + 1);
        ChannelControls& k = ChannelColumns[size_t(c)];
        // Object names run in steps per channel, three for combo boxes and two for shapes and
        // labels: the third channel gets ComboBox15 and 16, Shape5 and 6, Label16 and 17. The
        // items lie in the order of the register values, 0 off and 1 on.
        k.RfSwitch = NewComboBox(g, "ComboBox" + QString::number(9 + 3 * c),
                                 {QString::fromUtf8("关"), QString::fromUtf8("开")}, {"OFF", "ON"}, 1);
        k.Attenuation = NewComboBox(g, "ComboBox" + QString::number(10 + 3 * c), attenuations, {}, 0);
        k.Overflow = shape("Shape" + QString::number(1 + 2 * c));
        k.Lock = shape("Shape" + QString::number(2 + 2 * c));
        k.InputRate = rateLabel("Label" + QString::number(12 + 2 * c));
        k.OutputRate = rateLabel("Label" + QString::number(13 + 2 * c));
        // The same order as rowLabels, since row r of the grid pairs rowLabels[r] with cells[r].
        const QWidget* cells[] = {k.RfSwitch, k.Attenuation, k.Overflow, k.Lock, k.InputRate, k.OutputRate};
        for (int r = 0; r < 6; ++r)
            columns->addWidget(const_cast<QWidget*>(cells[r]), r + 1, c + 1);
    }
    // Ties each settable control to the register it edits. The ids here and in the channel loop
    // below are the ones Button3Click gathers for a save, which asks RegisterImage which of them
    // were typed.
    for (const auto& [control, id] :
         {std::pair<QWidget*, int>{Edit1, 0x0000}, {ComboBox1, 0x0001}, {Edit3, 0x0002}, {ComboBox2, 0x0003},
          {ComboBox3, 0x0004}, {ComboBox4, 0x0005}})
        TypedInto(control, id, 0, TRegisterImage::WholeRegister);
    for (int c = 0; c < Channels; ++c) {
        TypedInto(ChannelColumns[size_t(c)].RfSwitch, ((c + 1) << 8) | 0x00, 0, TRegisterImage::WholeRegister);
        TypedInto(ChannelColumns[size_t(c)].Attenuation, ((c + 1) << 8) | 0x01, 0, TRegisterImage::WholeRegister);
    }
    Button4 = NewButton(TabSheet1, "Button4", "Button4", [this] { Button4Click(); });
    Button3 = NewButton(TabSheet1, "Button3", "Button3", [this] { Button3Click(true); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button4);
    buttons->addWidget(Button3);
    right->addLayout(buttons);
    right->addStretch(1);
}

// ---- reads and writes ----

void TForm4QAM::FormShow() {
    TBaseForm::FormShow();
}

// Reads everything the window shows, the NIT replacement of each channel included. It does nothing
// before the first show is over or while replies are awaited, as the count set here would
// overwrite the running one.
void TForm4QAM::ReadConfig() {
    TBaseForm::ReadConfig();
    if (FirstShowPending || RefuseWhileBusy(OutstandingCount))
        return;
    // No line starts it; the last reply logs "ReadYes".
    OutstandingCount = 13;
    // The count of 13 is 1 common read, 4 channel reads and 4 × 2 NIT pieces. Whoever adds or
    // drops a frame below must change it too.
    QueueChecksummed(QString::fromLatin1(kCommonRead));
    for (int n = 1; n <= Channels; ++n)
        QueueChecksummed(channelRead(n, false));
    for (int c = 0; c < Channels; ++c) {
        // Announced before the channel's own piece reads are queued. The pieces lie in two
        // consecutive registers from firstPieceRegister on.
        Inputs->NitPieces.Expect(c);
        for (int p = 0; p < 2; ++p)
            Inputs->Queue(Inputs->GetFrame({Inputs->Register(c, Inputs->Rules.firstPieceRegister + p)}));
    }
}

// Reads the parameter tab only: 1 common and 4 channel frames make the 5 replies awaited. Unlike
// ReadConfig it leaves the NIT pieces out and logs a starting line.
void TForm4QAM::Button4Click() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    Log(Button4->text() + " " + PageControl1->tabText(PageControl1->indexOf(TabSheet1)));
    OutstandingCount = 5;
    QueueChecksummed(QString::fromLatin1(kCommonRead));
    for (int n = 1; n <= Channels; ++n)
        QueueChecksummed(channelRead(n, true));
}

// Saves in two passes: first it works out which registers can go at all, then it checks the typed
// numbers and queues the frames. Any refusal in between returns before a frame is queued or the
// count is touched. withSender is true for the tab's button and false for WriteConfig, which saves
// the NIT replacement as well.
void TForm4QAM::Button3Click(bool withSender) {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    std::vector<int> ids = {0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005};
    for (const int low : {0x00, 0x01})
        for (int c = 0; c < Channels; ++c)
            ids.push_back(((c + 1) << 8) | low);
    // The toolbar's save names the NIT replacement's registers it leaves
    // out in the same box.
    const std::vector<int> nit = Inputs->NitRegisters();
    if (!withSender)
        ids.insert(ids.end(), nit.begin(), nit.end());
    // What the device has not sent whole and the user has not set stays
    // out; what goes is the device's but for what the user set, and only a
    // value he typed is checked (a start the frequency mode put back is not
    // his).
    const auto typed = [this](int id) { return RegisterImage.Typed(id, 0, 4); };
    // With nothing selected the index is -1, which the clamp turns into item 0 and so code 0x01.
    const auto code = [](const plat::TComboBox* combo) {
        return QByteArray(1, char(kCodes[std::clamp(combo->ItemIndex(), 0, 4)]));
    };
    const auto index = [](const plat::TComboBox* combo) { return QByteArray(1, char(std::max(combo->ItemIndex(), 0))); };
    // Still empty during the first pass. bytesOf captures them by reference, so the values split
    // further down are what its second round of calls sends.
    std::optional<hd::WholeThousandths> start;
    std::optional<hd::WholeThousandths> rate;
    // The bytes the controls stand for, by register id. Until start and rate are split it answers
    // four zero bytes for them, which has the right length for choosing the registers but is not
    // yet the value to send.
    const auto bytesOf = [&](int id) {
        // Undoes the id's numbering for the channel columns: 0x0301 gives c = 2. For the common
        // ids c is -1, and their cases don't use it.
        const int c = (id >> 8) - 1;
        switch (id) {
        case 0x0000: return start ? be16Pair(*start) : QByteArray(4, char(0));
        case 0x0001: return code(ComboBox1);
        case 0x0002: return rate ? be16Pair(*rate) : QByteArray(4, char(0));
        case 0x0003: return index(ComboBox2);
        case 0x0004: return attenuationBytes(ComboBox3->ItemIndex());
        case 0x0005: return code(ComboBox4);
        default:
            return (id & 0xFF) == 0x00 ? index(ChannelColumns[size_t(c)].RfSwitch)
                                       : attenuationBytes(ChannelColumns[size_t(c)].Attenuation->ItemIndex());
        }
    };
    // Decides what goes before anything is checked. The NIT registers take part with no bytes of
    // their own, as SendNitReplacement provides their data later.
    const TComposedWrite write = ComposeRegisters(
        ids, [&](int id) { return std::find(nit.begin(), nit.end(), id) != nit.end() ? QByteArray() : bytesOf(id); },
        [this](int id) { return Inputs->Sendable(id); });
    const std::vector<int> send = write.Ids();
    const auto sent = [&write, &typed](int id) { return write.Goes(id) && typed(id); };
    // Only a number that both goes and was typed is checked, so a value from the device can't
    // block the save. A start that fails ends the test before the rate is looked at, and the user
    // gets one message, not two.
    if ((sent(0x0000) && !CheckEdit(Edit1, kSaveStartLow, kSaveStartHigh, "800.000")) ||
        (sent(0x0002) && !CheckEdit(Edit3, kRateLow, kRateHigh, "6.875")))
        return;
    // Split only after CheckEdit, which has rewritten a typed value with three decimals.
    start = hd::SplitThousandths(Edit1->Text());
    rate = hd::SplitThousandths(Edit3->Text());
    if ((sent(0x0000) && !start) || (sent(0x0002) && !rate))
        return;
    // The tab's button ends here without a log line when nothing goes. The toolbar's save carries
    // on even then, so that SendNitReplacement still gets its call.
    if (send.empty() && withSender)
        return;
    Log(Button3->text() + " " + PageControl1->tabText(PageControl1->indexOf(TabSheet1)));
    OutstandingCount = 0;
    // The count grows with each frame queued, so it matches what was really sent. NIT ids are
    // passed over here and left to SendNitReplacement.
    for (const int id : send) {
        if (std::find(nit.begin(), nit.end(), id) != nit.end())
            continue;
        ++OutstandingCount;
        QueueChecksummed(Inputs->SetFrame(id, ComposedData(id, bytesOf(id))));
    }
    // Hands over the choice already made, so the NIT part works from the same list of registers as
    // the parameters.
    if (!withSender)
        SendNitReplacement(false, send);
}

// The toolbar's save: the same steps as the tab's button, with the NIT registers added.
void TForm4QAM::WriteConfig() {
    TBaseForm::WriteConfig();
    if (FirstShowPending || RefuseWhileBusy(OutstandingCount))
        return;
    Button3Click(false);
}

// ---- edits ----

std::optional<qint64> TForm4QAM::EditValue(const plat::TEdit* edit, qint64 low, qint64 high) const {
    // "0.000" rounds to the thousandth.
    return hd::ThousandthsWithin(edit->Text(), low, high);
}

// Leaves a usable number in the field either way: a value in range is rewritten with three
// decimals, anything else is reported and replaced by the reset text. The result tells a caller
// such as Button3Click to stop, because the field then no longer holds what the user typed.
bool TForm4QAM::CheckEdit(plat::TEdit* edit, qint64 low, qint64 high, const char* reset) {
    if (const std::optional<qint64> value = EditValue(edit, low, high)) {
        edit->SetText(FixedDecimal(*value, 3));
        return true;
    }
    Tell(QStringLiteral("input"), plat::MsgIcon::Error);
    edit->SetText(QString::fromLatin1(reset));
    return false;
}

// A typed start is held to 836 MHz here before the plan, with its wider limit, sees it. The list
// is rebuilt even after a failed check, since the start was put back to 800.000.
bool TForm4QAM::Edit1Exit() {
    const bool ok = CheckEdit(Edit1, kSaveStartLow, kSaveStartHigh, "800.000");
    ComboBox4Change();
    return ok;
}

// The symbol rate has no part in the frequency plan, so the channel list stays as it is.
bool TForm4QAM::Edit3Exit() {
    return CheckEdit(Edit3, kRateLow, kRateHigh, "6.875");
}

// Enter applies the value just as leaving the field does; Edit3KeyPress does the same for the
// rate.
void TForm4QAM::Edit1KeyPress(QChar& key) {
    if (psi::IsEnterKey(key, psi::TKeyFilter::DigitsDot))
        Edit1Exit();
}

void TForm4QAM::Edit3KeyPress(QChar& key) {
    if (psi::IsEnterKey(key, psi::TKeyFilter::DigitsDot))
        Edit3Exit();
}

// Start in thousandths of a MHz, spacing in whole MHz, mode from 1. A start that can't be read
// counts as 0, and a bandwidth with nothing selected gives a spacing of 0.
std::vector<qint64> TForm4QAM::ChannelFrequencyPlan() const {
    const std::optional<qint64> start = ScaledDecimal(Edit1->Text(), 3);
    const int index = ComboBox2->ItemIndex();
    const int spacing = index == 0 ? 8 : index == 1 ? 6 : 0;
    return hd::ChannelFrequencyPlan(start.value_or(0), spacing, ComboBox4->ItemIndex() + 1);
}

// Rebuilds the channel list and may rewrite Edit1 on the way. Text that is no number is reported
// and becomes 800.000; a number outside 48 to 860 becomes 800.000 without a message. So 850 stays
// as 850.000, while 900 turns into 800.000.
void TForm4QAM::ComboBox4Change() {
    // The plan alone takes starts up to 860 MHz, and quietly.
    if (!ScaledDecimal(Edit1->Text(), kTextDecimals, true)) {
        Tell(QStringLiteral("input"), plat::MsgIcon::Error);
        Edit1->SetText(QStringLiteral("800.000"));
    } else if (const std::optional<qint64> value = EditValue(Edit1, kSaveStartLow, kPlanStartHigh)) {
        Edit1->SetText(FixedDecimal(*value, 3));
    } else {
        Edit1->SetText(QStringLiteral("800.000"));
    }
    ListView1->Items.Clear();
    const std::vector<qint64> plan = ChannelFrequencyPlan();
    // Bounded by the plan's length too, so a plan with fewer entries gives a shorter list instead
    // of a read past its end.
    for (int c = 0; c < Channels && c < int(plan.size()); ++c) {
        plat::TListItem* item = ListView1->Items.Add();
        item->SetCaption("CH" + QString::number(c + 1));
        item->SubItems.Add(FixedDecimal(plan[size_t(c)], 3));
    }
}

// The bandwidth sets the spacing between channels, so the list has to follow it.
void TForm4QAM::ComboBox2Change() {
    ComboBox4Change();
}

// ---- the channel's events ----

void TForm4QAM::HandleDeviceMessage(TMessage& message) {
    TBaseForm::HandleDeviceMessage(message);
    HandleConvention(message, OutstandingCount, PollReplyCount);
}

void TForm4QAM::DeviceLoggedInDone() {
    // Ended on login as well as on disconnection, so that a read begun on one connection is not
    // carried into the next.
    Inputs->EndRead();
}

void TForm4QAM::DeviceDisconnectedDone() {
    Inputs->EndRead();
}

// ---- registers ----

void TForm4QAM::ShowStartFrequency() {
    // Bytes 0 and 1 hold whole MHz, bytes 2 and 3 the thousandths: 03 20 01 F4 is 800 and 500. The
    // channel list is not rebuilt here; ShowFrequencyMode does that.
    Edit1->SetText(hd::ThousandthsText(quint32(RegisterImage.Value(0x0000, 0, 2)),
                                       quint32(RegisterImage.Value(0x0000, 2, 2))));
}

void TForm4QAM::ShowConstellation() {
    const int item = itemOfCode(RegisterImage.Value(0x0001, 0, 1));
    if (item >= 0)
        ComboBox1->SetItemIndex(item);
}

void TForm4QAM::ShowSymbolRate() {
    Edit3->SetText(hd::ThousandthsText(quint32(RegisterImage.Value(0x0002, 0, 2)),
                                       quint32(RegisterImage.Value(0x0002, 2, 2))));
}

void TForm4QAM::ShowBandwidth() {
    // Values above 1 have no item in the list and leave the selection alone.
    const quint64 value = RegisterImage.Value(0x0003, 0, 1);
    if (value <= 1)
        ComboBox2->SetItemIndex(int(value));
}

void TForm4QAM::ShowTotalAttenuation() {
    const int item = attenuationItem(RegisterImage.Value(0x0004, 0, 1), RegisterImage.Value(0x0004, 1, 1), 41);
    if (item >= 0)
        ComboBox3->SetItemIndex(item);
}

void TForm4QAM::ShowFrequencyMode() {
    const int item = itemOfCode(RegisterImage.Value(0x0005, 0, 1));
    if (item >= 0)
        ComboBox4->SetItemIndex(item);
    // Runs even for an unknown code, because the start and the bandwidth shown by their own
    // registers also shape the list.
    ComboBox4Change();
}

void TForm4QAM::ShowVersion() {
    // Each byte's two hex digits read as a decimal number.
    QStringList parts;
    // The version's parts come from registers 7, 8 and 6, in that order: 0x01, 0x02 and 0x10 show
    // as 1.2.10. A byte with a hex letter, such as 0x1A, is no decimal number and ends the
    // function before anything is shown.
    for (const int id : {0x0007, 0x0008, 0x0006}) {
        bool ok = false;
        const int value = hd::ToHex(RegisterImage.Value(id, 0, 1), 2).toInt(&ok, 10);
        if (!ok)
            return; // the label stays
        parts << QString::number(value);
    }
    Label79->setText(parts.join('.'));
    if (FormMain && TreeDate)
        FormMain->ShowDeviceVersion(TreeDate->DeviceId);
}

void TForm4QAM::ShowRfSwitch(int channel) {
    const quint64 value = RegisterImage.Value(((channel + 1) << 8) | 0x00, 0, 1);
    if (value <= 1)
        ChannelColumns[size_t(channel)].RfSwitch->SetItemIndex(int(value));
}

void TForm4QAM::ShowChannelAttenuation(int channel) {
    const int id = ((channel + 1) << 8) | 0x01;
    // Item 20, 10 dB, is the last one allowed; 10.5 dB would be item 21 and is ignored.
    const int item = attenuationItem(RegisterImage.Value(id, 0, 1), RegisterImage.Value(id, 1, 1), 21);
    if (item >= 0)
        ChannelColumns[size_t(channel)].Attenuation->SetItemIndex(item);
}

void TForm4QAM::ShowOverflow(int channel) {
    const quint64 value = RegisterImage.Value(((channel + 1) << 8) | 0x02, 0, 1);
    // Only 0x00 and 0x80 change the shape, with 0x00 as the good state; on other values it keeps
    // what it showed.
    if (value == 0x00 || value == 0x80)
        ChannelColumns[size_t(channel)].Overflow->SetState(value == 0x00);
}

void TForm4QAM::ShowTileStatus() {
    if (!StateTile)
        return;
    bool overflow = false;
    // One channel is enough to raise the alarm, and any value but 0 counts, whereas ShowOverflow
    // reacts to two values only.
    for (int c = 0; c < Channels; ++c)
        overflow = overflow || RegisterImage.Value(((c + 1) << 8) | 0x02, 0, 1) != 0;
    StateTile->SetStatusColour(overflow ? TFormStates::AlarmColour : TFormStates::LampOnline);
    const bool chinese = Glob && Glob->GetLanguage() == 1;
    // An empty text when no channel overflows, so an earlier warning is taken off the tile again.
    StateTile->SetStatusText(overflow ? (chinese ? QString::fromUtf8("有数据溢出! ") : QStringLiteral("Data Overflow!"))
                                      : QString());
}

void TForm4QAM::ShowLock(int channel) {
    const quint64 value = RegisterImage.Value(((channel + 1) << 8) | 0x03, 0, 1);
    if (value <= 1) {
        ChannelColumns[size_t(channel)].Lock->SetState(value == 1);
        // The lock value doubles as the image index of the tree node, 0 or 1, set for the selected
        // state too so that the picture doesn't change on selection. Without a root node only the
        // shape is updated.
        if (plat::TTreeNode* root = InputRoot(channel)) {
            root->SetImageIndex(int(value));
            root->SetSelectedIndex(int(value));
        }
    }
    IN_TS_TreeView->viewport()->update();
}

void TForm4QAM::ShowInputRate(int channel) {
    const int id = ((channel + 1) << 8) | 0x04;
    ChannelColumns[size_t(channel)].InputRate->setText(
        hd::ThousandthsText(quint32(RegisterImage.Value(id, 0, 2)), quint32(RegisterImage.Value(id, 2, 2))));
}

void TForm4QAM::ShowOutputRate(int channel) {
    const int id = ((channel + 1) << 8) | 0x05;
    const QString rate =
        hd::ThousandthsText(quint32(RegisterImage.Value(id, 0, 2)), quint32(RegisterImage.Value(id, 2, 2)));
    ChannelColumns[size_t(channel)].OutputRate->setText(rate);
    // The output rate is shown twice, in the channel's column and behind the "TS n:" text of its
    // tree root. The caption is built anew each time, so rates don't pile up in it.
    if (plat::TTreeNode* root = InputRoot(channel))
        root->SetText(WindowTexts.text("IPASI" + QString::number(channel + 1)) + rate + "/Mbps");
}

// ---- the shared engine under the window's names ----

void TForm4QAM::Button8Click() { Inputs->Button8Click(); }
void TForm4QAM::Button7Click() { Inputs->Button7Click(); }
void TForm4QAM::IN_TS_TreeViewChange(plat::TTreeNode* node) { Inputs->IN_TS_TreeViewChange(node); }
plat::TTreeNode* TForm4QAM::InputRoot(int n) const { return Inputs->InputRoot(n); }
void TForm4QAM::ReadNitReplacement() { Inputs->ReadNitReplacement(); }
// Button3Click passes the registers it found fit to send; the NIT tab's own button calls this with
// the default arguments.
void TForm4QAM::SendNitReplacement(bool withSender, std::optional<std::vector<int>> sendable) {
    Inputs->SendNitReplacement(withSender, std::move(sendable));
}
