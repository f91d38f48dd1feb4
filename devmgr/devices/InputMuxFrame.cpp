/*
 * Runs the input side of a multiplexer's page: it keeps per-input registers in RegisterImage,
 * shows them in the tree and edit controls, and queues the commands that read and write them.
 * Arriving registers reach the Apply, Show and Handle methods through callbacks set up in
 * AddInputPanelRows; the input types also decide which further reads are queued. User edits travel
 * the other way, into the register image first and to the device on Button3. Search runs program
 * reads and searches, while TakeSection stores parsed sections in per-input lists that the tree
 * nodes are built from and that this frame frees.
 */
#include "devmgr/devices/InputMuxFrame.h"
#include "devmgr/devices/TreeColours.h"

#include "devmgr/psi/PsiUpload.h"

#include "common/HexText.h"
#include "devmgr/psi/RecordLists.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/ReadBackArea.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/psi/PsiTree.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "sectora/Sectora.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Tuner item data bytes.
constexpr int kDownlink = 0;
// The offsets count from the first data byte, which is how RegisterImage.Value() takes them. The
// array from RegisterImage.Item() has four bytes in front of the data, so code that edits an item
// adds 4 to the offset.
constexpr int kSymbolRate = 4;
constexpr int kLocalOscillator = 8;
constexpr int kPolarisation = 12;
constexpr int kTone = 13;
constexpr int kDvbMode = 14;
// Three four-byte numbers and three single bytes: 3 * 4 + 3 = 15. SaveInputParams writes the same
// length as 000F in its command, so the two have to change together.
constexpr int kTunerBytes = 15;

// Images of the input trees.
constexpr int kSignalImage = 0;
constexpr int kNoSignalImage = 1;

} // namespace

TInputMuxFrame::TInputMuxFrame(QWidget* parent) : TRegisterFrame(parent) {
    // An entry is a key, the Chinese text and the English text. A %d in a text is a place that the
    // code fills with a number when it shows or logs the text, so both languages need the same
    // places in the same order.
    WindowTexts.add({
        {"InStr", QString::fromUtf8("输入%d:"), "Enter%d:"},
        {"selecttongdao", QString::fromUtf8("参数设置"), "Parameter settings"},
        {"GroupBox78", QString::fromUtf8("参数设置"), "Parameter settings"},
        {"InterfaceType", QString::fromUtf8("接口类型"), "Interface Type"},
        {"EffectiveStream", QString::fromUtf8("有效码流"), "Effective stream"},
        {"Kbps", "Kbps", "Kbps"},
        {"MHz", "MHz", "MHz"},
        {"ASI", "ASI", "ASI"},
        {"Tuner", "Tuner", "Tuner"},
        {"ToneLabel", QString::fromUtf8("22K开关"), "22K "},
        {"PolarisationLabel", QString::fromUtf8("极化方式"), "Polarization"},
        {"LocalLabel", QString::fromUtf8("本振频率"), "Local Frequency"},
        {"DownlinkLabel", QString::fromUtf8("下行频率"), "Downlink Frequency"},
        {"SymbolRateLabel", QString::fromUtf8("符号率"), "Symbol Rate"},
        {"DifferenceLabel", QString::fromUtf8("差值"), "Difference"},
        {"DvbModeLabel", QString::fromUtf8("DVB模式"), "DVB Mode"},
        {"Label6", QString::fromUtf8("本振频率和下行频率差值需设置为 950-2150 之间  "),
         "Local frequency and the downlink frequency difference must be set between 950-2150"},
        {"Button8", QString::fromUtf8("刷新状态"), "Refresh Status"},
        {"Button3", QString::fromUtf8("保存参数"), "Save"},
        {"Button1", QString::fromUtf8("读取节目信息"), "Read"},
        {"Button2", QString::fromUtf8("搜索"), "Search"},
        {"Button6", QString::fromUtf8("全部搜索"), "Search All"},
        {"selectno", QString::fromUtf8("请选择通道后再操作！"), "Please select the channel after the operation!"},
        {"isint", QString::fromUtf8("请输入正确的整数 ！"), "Please enter the correct integer !"},
        {"SaveChs", QString::fromUtf8("保存%d通道参数..."), "Save %d Channel Programs."},
        {"havecmd", QString::fromUtf8("有其它操作正在进行，请稍后。。。"), "Other Operation is in Progress, Please hold on..."},
        {"ReadChs", QString::fromUtf8("读取%d通道参数..."), "Read %d Channel Programs."},
        {"waitforclear", QString::fromUtf8("等待清理节目信息..."), "Wait for Clear Info..."},
        {"Searchchanel", QString::fromUtf8("正在搜索 %d 通道..."), "Search Channel %d  ..."},
        {"SearchCount", QString::fromUtf8("共有%d套节目"), "Total %d TV Programs."},
        {"Program", QString::fromUtf8("搜索节目%d/%d完成 。"), "Searching Program  %d/%d  Finished ."},
        {"ReadProgramDone", QString::fromUtf8("读取节目%d/%d完成 。"), "Reading Program  %d/%d  Finished ."},
        {"SearchYes", QString::fromUtf8("搜索完成！"), "Searching Complete!"},
        {"SearchNo", QString::fromUtf8("搜索失败！"), "Search failed!"},
        {"ReadYes", QString::fromUtf8("读取完成！"), "Read Complete!"},
        {"ReadNo", QString::fromUtf8("读取失败！"), "Read Failed!"},
        {"Label103", QString::fromUtf8("节目号"), "Program No."},
    });
    // The constructor itself creates no controls. The callbacks registered here may therefore meet
    // null trees or a null status tile, which is why several of them test the pointers first.
    AddInputPanelRows();
}

// An index out of range gives 0, the same as an input that is not enabled, so callers can loop
// over eight inputs without checking the size. Type 2 is the tuner; other non-zero types are shown
// as ASI by ChanelListChange.
int TInputMuxFrame::InputType(int input) const {
    return input >= 0 && input < int(InputTypes.size()) ? InputTypes[size_t(input)] : 0;
}

int TInputMuxFrame::OutputSwitch(int channel) const {
    return channel >= 0 && channel < int(OutputSwitches.size()) ? OutputSwitches[size_t(channel)] : 0;
}

// Until both registers are whole, a 0 from InputType or OutputSwitch can mean either off or not
// yet received.
bool TInputMuxFrame::ChannelLayoutWhole() const {
    return RegisterImage.Whole(InputTypeRegister) && RegisterImage.Whole(OutputSwitchRegister);
}

// Inputs count from 0 in the code and from 1 on screen, so input 0 is shown with the number 1.
QString TInputMuxFrame::InputText(int input) const {
    return WindowTexts.text("InStr").replace(QLatin1String("%d"), QString::number(input + 1));
}

// ---- the registers ----

void TInputMuxFrame::AddInputPanelRows() {
    // The rows tie a register to its length and to the method run when it arrives. The tuner
    // callbacks capture i by value, since they run long after this loop has ended.
    const TWhole kept = TWhole::KeptSize();
    std::vector<TRegisterImage::Row> rows;
    for (int i = 0; i < 8; ++i)
        rows.push_back({InputTunerRegister + i, kTunerBytes, kept, [this, i] { RefreshSelectedInput(i); }});
    rows.push_back({StreamStatusRegister, 60, kept, [this] { ApplyStreamStatus(); }});
    rows.push_back({InputTypeRegister, 8, kept, [this] { ApplyInputTypes(); }});
    rows.push_back({OutputSwitchRegister, 4, kept, [this] { ApplyOutputSwitches(); }});
    AddRows(std::move(rows));
    // Starting values for the tuner fields until the device's own arrive: polarisation and tone
    // off, and mode 4, which ChanelListChange turns into combo index 0, DVB-S.
    for (int i = 0; i < 8; ++i) {
        QByteArray item = RegisterImage.Item(InputTunerRegister + i);
        item[4 + kPolarisation] = 0;
        item[4 + kTone] = 0;
        item[4 + kDvbMode] = 4;
        RegisterImage.Seed(InputTunerRegister + i, item);
    }
    // These two registers drive the program search. The section row also has a path for a reply
    // that does not come, so that Search hears of the missing section instead of waiting on it.
    AddRows({{0x1220, 1, kept, [this] { HandleFilterStatus(); }},
             TRegisterImage::Row{0x1230, TProgramSearch::SectionBytes, TWhole::SectionLength(0),
                                 [this] { HandleSectionReply(); }}
                 .WhenMissed([this] { Search.SectionNeverCame(); })});
    // The output channels' PSI blocks, for the output pages.
    AddRows({{0x1110, 1317, kept, [this] { ShowPsiBlock(); }}});
    // Places of a short block read as free (0xFF).
    AddRows({{0x12A0, 1026, kept, [this] { ShowPidRemapBlock(); }, {}, 0xFF}});
    // Eight bytes, one for an input; TablePresence reads them.
    AddKeptRows({0x1380}, 8);
}

// Turns the last block of register 0x12A0 into list entries. Byte 0 is the output and byte 1 the
// input; earlier entries of that same pair are dropped first, so that reading a block again
// replaces its entries instead of doubling them.
void TInputMuxFrame::AppendPidRemapEntries(TPIDS& list) const {
    const QByteArray data = RegisterImage.Data(0x12A0);
    if (data.size() < 2)
        return;
    DropPidRemapEntries(list, uint8_t(data[0]), uint8_t(data[1]));
    for (const psi::TPidPair& p : psi::PidTablePairs(data)) {
        TPID e;
        e.InputChannel = uint8_t(data[1]);
        e.OutputOrdinal = uint8_t(data[0]);
        // The low 13 bits are the PID and the top three a marker. An input word of 0xA123 gives
        // the PID bytes 0x01 and 0x23, and 0xA123 >> 13 is 0b101, so the entry becomes
        // PidKindUser.
        e.InputPid[0] = uint8_t((p.input >> 8) & 0x1F);
        e.InputPid[1] = uint8_t(p.input);
        e.OutputPid[0] = uint8_t((p.output >> 8) & 0x1F);
        e.OutputPid[1] = uint8_t(p.output);
        e.Kind = (p.input >> 13) == 0b101 ? PidKindUser : PidKindOther;
        list.push_back(e);
    }
}

// Matches on output and input together; entries of the same output fed from another input stay.
void TInputMuxFrame::DropPidRemapEntries(TPIDS& list, int output, int input) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const TPID& e) { return e.OutputOrdinal == output && e.InputChannel == input; }),
               list.end());
}

// Counts the command as outstanding whichever way it is queued. With readsBehindHead the first
// read goes in at index 1, the next at 2 and so on, so the entry at index 0 keeps its place and
// the reads keep their order. The caller starts behind at 0 and passes the same variable for the
// whole batch.
void TInputMuxFrame::QueueFollowingRead(const QString& command, int& behind) {
    ++OutstandingCount;
    if (InputRules.readsBehindHead)
        CommandQueue.Insert(++behind, command);
    else
        CommandQueue.Add(command);
}

// Takes over new input types, drops what was gathered for the old ones, rebuilds the tree and
// queues a parameter read for the tuner inputs. The hooks in InputRules are optional and run at
// fixed points between these steps, so moving a step changes what they see.
void TInputMuxFrame::ApplyInputTypes() {
    const QByteArray carried = CarriedBytes(RegisterImage, InputTypeRegister);
    // Bounded by both sizes: after a short reply the inputs past its end keep the type they had.
    for (int i = 0; i < std::min(int(carried.size()), int(InputTypes.size())); ++i)
        InputTypes[size_t(i)] = uint8_t(carried[i]);
    // At this point InputTypes already holds the new values while EnabledInputs still has the
    // count from before.
    if (InputRules.inputTypesArriving)
        InputRules.inputTypesArriving();
    EnabledInputs = 0;
    for (int i = 0; i < 8; ++i)
        if (InputType(i) != 0)
            ++EnabledInputs;
    if (InputRules.inputsCounted)
        InputRules.inputsCounted(EnabledInputs);
    const int cleared = InputRules.clearEveryInput ? 8 : EnabledInputs;
    for (int i = 0; i < cleared; ++i)
        ClearInput(i);
    if (InputRules.inputsCleared)
        InputRules.inputsCleared(EnabledInputs);
    RebuildInputTree();
    int behind = 0;
    // A read command ends in the register number: for input 3 it is 010200021003. One digit is
    // enough, as the inputs run from 0 to 7.
    for (int i = 0; i < 8; ++i)
        if (InputType(i) == 2)
            QueueFollowingRead(QStringLiteral("01020002100") + QString::number(i), behind);
    // Whole() guards this step: a reply that came short must not pass for a device with no inputs
    // and close the connection.
    if (EnabledInputs == 0 && InputRules.dropWhenNothingEnabled && RegisterImage.Whole(InputTypeRegister)) {
        DisconnectChannel();
        CommandQueue.Clear();
        hide();
    }
}

// Takes over the output switches and queues a PID remap read for each pair of a switched-on output
// and an enabled input. Two outputs on and three inputs enabled make six reads. The input types
// must have been applied before this, since with all of them at 0 no read is queued.
void TInputMuxFrame::ApplyOutputSwitches() {
    const QByteArray carried = CarriedBytes(RegisterImage, OutputSwitchRegister);
    for (int j = 0; j < std::min(int(carried.size()), int(OutputSwitches.size())); ++j)
        OutputSwitches[size_t(j)] = uint8_t(carried[j]);
    if (InputRules.outputSwitchesArriving)
        InputRules.outputSwitchesArriving();
    int behind = 0;
    bool anyOn = false;
    for (int j = 0; j < 4; ++j) {
        if (OutputSwitch(j) == 0)
            continue;
        anyOn = true;
        // The two closing bytes are the output and the input: output 1 with input 3 gives
        // 0102000612A000020103. The length 0006 covers the register number, the 0002 and these two
        // bytes. The block that comes back names the same pair in its first two bytes.
        for (int k = 0; k < 8; ++k)
            if (InputType(k) != 0)
                QueueFollowingRead(QStringLiteral("0102000612A00002") + hd::ToHex(j, 2) + hd::ToHex(k, 2), behind);
    }
    if (!anyOn && InputRules.dropWhenNothingEnabled && RegisterImage.Whole(OutputSwitchRegister)) {
        DisconnectChannel();
        CommandQueue.Clear();
        hide();
    }
}

// Rebuilds both trees from InputTypes. An enabled input gets a channel node with empty CAT, PMT
// and NIT groups, which the section methods fill later through TableGroup; the second tree gets
// the channel node alone.
void TInputMuxFrame::RebuildInputTree() {
    // Has to come first, because ChanelList is used below without a null test. ChanelList_In stays
    // optional and is tested.
    BuildContent();
    ChanelList->Items.Clear();
    if (ChanelList_In)
        ChanelList_In->Items.Clear();
    for (int i = 0; i < 8; ++i) {
        if (InputType(i) == 0)
            continue;
        const QString text = InputText(i);
        if (ChanelList_In)
            psi::AddChannelNode(text, ChanelList_In, i, kSignalImage, 0);
        plat::TTreeNode* root = psi::AddChannelNode(text, ChanelList, i, kSignalImage, 0);
        for (const char* table : {"CAT", "PMT", "NIT"})
            psi::AddTreeNode(ChanelList, root, QString::fromLatin1(table), psi::kTableNodeImage, 0);
    }
    if (plat::TTreeNode* first = ChanelList->Items.GetFirstNode())
        ChanelList->SetSelected(first);
}

// Frees the input's records and empties its nodes but leaves the channel node and the three groups
// standing, so new sections find their place. An index outside 0 to 7 is ignored, as it would
// reach past the per-input lists.
void TInputMuxFrame::ClearInput(int input) {
    if (input < 0 || input > 7)
        return;
    FreeInputLists(input);
    if (ChanelList_In)
        if (plat::TTreeNode* root = psi::FindChannelNode(ChanelList_In, input))
            root->DeleteChildren();
    for (const char* group : {"CAT", "NIT", "PMT"})
        if (plat::TTreeNode* node = TableGroup(input, group))
            node->DeleteChildren();
}

// Gives the input that the selection belongs to, or -1 with no tree or no selection. Any node
// below an input counts for it: the loop climbs to the channel node, whose Data holds the input
// index as a number and not as a pointer to follow.
int TInputMuxFrame::SelectedInputIndex(plat::TTreeView* tree) {
    plat::TTreeNode* node = tree ? tree->Selected() : nullptr;
    if (!node)
        return -1;
    while (node->Parent())
        node = node->Parent();
    return int(reinterpret_cast<intptr_t>(node->Data()));
}

// Redraws the fields when the register that arrived belongs to the input on show. With nothing
// selected the index is -1, which matches no input, so Selected() is not null in the call.
void TInputMuxFrame::RefreshSelectedInput(int input) {
    if (ChanelList && SelectedInputIndex(ChanelList) == input)
        ChanelListChange(ChanelList->Selected());
}

// ---- showing an input ----

void TInputMuxFrame::ChanelListChange(plat::TTreeNode* node) {
    if (!node)
        return;
    while (node->Parent())
        node = node->Parent();
    const int i = int(reinterpret_cast<intptr_t>(node->Data()));
    if (i < 0 || i > 7)
        return;
    GroupBox78->setTitle(QString::number(i + 1) + ":" + WindowTexts.text("selecttongdao"));
    const int id = InputTunerRegister + i;
    // A tuner input takes its fields from the register image. For other types the fields show 0,
    // which leaves the stored register as it is. In both cases the radio button of the other type
    // is disabled, so the type is shown here and not chosen.
    if (InputType(i) == 2) {
        RadioButton2->SetChecked(true);
        RadioButton1->setEnabled(false);
        RadioButton2->setEnabled(true);
        ComboBox1->SetItemIndex(int(RegisterImage.Value(id, kTone, 1)));
        ComboBox2->SetItemIndex(int(RegisterImage.Value(id, kPolarisation, 1)));
        Edit1->SetText(QString::number(RegisterImage.Value(id, kLocalOscillator, 4)));
        Edit2->SetText(QString::number(RegisterImage.Value(id, kDownlink, 4)));
        Edit3->SetText(QString::number(RegisterImage.Value(id, kSymbolRate, 4)));
        // The register holds 4 for DVB-S and 5 for DVB-S2, while the combo counts from 0.
        // ComboBox15Change adds the 4 back.
        ComboBox15->SetItemIndex(int(RegisterImage.Value(id, kDvbMode, 1)) - 4);
        // Works from the texts of Edit1 and Edit2, so both must be set before it.
        ShowDifference();
    } else {
        RadioButton1->SetChecked(true);
        for (plat::TEdit* e : {Edit1, Edit2, Edit3, Edit4})
            e->SetText(QStringLiteral("0"));
        RadioButton2->setEnabled(false);
        RadioButton1->setEnabled(true);
    }
    Label24->setText(QString::number(RegisterImage.Value(StreamStatusRegister, 4 + 4 * i, 4)));
}

void TInputMuxFrame::ChanelListChanging() {
    // An edit being left stores its value into the input still selected.
    if (ChanelList->isVisible() && ChanelList->isEnabled() && !ChanelList->hasFocus())
        ChanelList->setFocus(Qt::OtherFocusReason);
}

// No boxes: any state goes back to none.
void TInputMuxFrame::ChanelListStateChange(plat::TTreeNode* node) {
    node->SetStateIndex(0);
}

// In Qt a child that was disabled by its own setEnabled stays disabled when its parent is enabled
// again. The loop therefore sets the children one by one, which also undoes any separate state
// they had.
void TInputMuxFrame::SetGroupEnabled(bool on) {
    GroupBox78->setEnabled(on);
    for (QWidget* w : GroupBox78->findChildren<QWidget*>())
        w->setEnabled(on);
}

void TInputMuxFrame::RadioButton2Click() {
    SetGroupEnabled(true);
    // Must follow SetGroupEnabled, which has just enabled these two along with the rest.
    Label6->setEnabled(false);
    Edit4->setEnabled(false);
}

void TInputMuxFrame::RadioButton1Click() {
    SetGroupEnabled(false);
}

// Sets the caption without the input number that ChanelListChange puts in front of it. It is bound
// to the text table and so may be called before the box exists.
void TInputMuxFrame::ShowGroupCaption() {
    if (GroupBox78)
        GroupBox78->setTitle(WindowTexts.text("GroupBox78"));
}

// Shows the distance between the local oscillator and the downlink frequency, whichever is larger:
// 5150 and 3840 give 1310. If one of the texts is not an integer, Edit4 keeps its last value.
void TInputMuxFrame::ShowDifference() {
    const auto a = TGlobClass::IntegerValue(Edit1->Text().trimmed());
    const auto b = TGlobClass::IntegerValue(Edit2->Text().trimmed());
    if (a && b)
        Edit4->SetText(QString::number(qAbs(*a - *b)));
}

// ---- editing the selected input ----

void TInputMuxFrame::StoreTunerByte(int at, int value) {
    const int input = SelectedInputIndex(ChanelList);
    if (input < 0) {
        Tell(QStringLiteral("selectno"), plat::MsgIcon::Information);
        return;
    }
    QByteArray item = RegisterImage.Item(InputTunerRegister + input);
    item[4 + at] = char(value);
    RegisterImage.Seed(InputTunerRegister + input, item);
}

// Stores an edit's number as four bytes in the selected input's register. False means that nothing
// was stored, after a message to the user, and the callers then leave the shown difference alone.
bool TInputMuxFrame::StoreTunerValue(plat::TEdit* edit, int at) {
    const int input = SelectedInputIndex(ChanelList);
    if (input < 0) {
        Tell(QStringLiteral("selectno"), plat::MsgIcon::Information);
        return false;
    }
    const auto value = TGlobClass::IntegerValue(edit->Text().trimmed());
    if (!value) {
        Tell(QStringLiteral("isint"), plat::MsgIcon::Error);
        return false;
    }
    QByteArray item = RegisterImage.Item(InputTunerRegister + input);
    const quint32 v = quint32(*value);
    // Highest byte first: a symbol rate of 27500 is 0x6B6C and is stored as 00 00 6B 6C.
    for (int k = 0; k < 4; ++k)
        item[4 + at + k] = char(v >> (24 - 8 * k));
    RegisterImage.Seed(InputTunerRegister + input, item);
    return true;
}

// The tone and polarisation bytes are the combo indexes themselves, so the order of the entries in
// CreateInputPage is part of the register format: 1 is 13V and 2 is 18V.
void TInputMuxFrame::ComboBox1Change() { StoreTunerByte(kTone, ComboBox1->ItemIndex()); }
void TInputMuxFrame::ComboBox2Change() { StoreTunerByte(kPolarisation, ComboBox2->ItemIndex()); }
void TInputMuxFrame::ComboBox15Change() { StoreTunerByte(kDvbMode, ComboBox15->ItemIndex() + 4); }

void TInputMuxFrame::Edit1Exit() {
    if (StoreTunerValue(Edit1, kLocalOscillator))
        ShowDifference();
}

void TInputMuxFrame::Edit2Exit() {
    if (StoreTunerValue(Edit2, kDownlink))
        ShowDifference();
}

void TInputMuxFrame::Edit3Exit() {
    StoreTunerValue(Edit3, kSymbolRate);
}

void TInputMuxFrame::Edit1KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit1, key, psi::TKeyFilter::Digits);
}

void TInputMuxFrame::Edit2KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit2, key, psi::TKeyFilter::Digits);
}

void TInputMuxFrame::Edit3KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit3, key, psi::TKeyFilter::Digits);
}

// ---- the buttons ----

void TInputMuxFrame::Button8Click() {
    if (Busy())
        return;
    QueueCounted({QStringLiteral("010200021310")});
}

void TInputMuxFrame::Button3Click() {
    if (Busy())
        return;
    // Edit4 is read-only and holds the difference worked out by ShowDifference. Both limits are
    // allowed, so 950 and 2150 pass while 949 and 2151 stop the save with the text of Label6.
    if (const auto d = TGlobClass::IntegerValue(Edit4->Text().trimmed()); d && (*d < 950 || *d > 2150)) {
        plat::messageBox(Label6->text(), Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Error,
                         plat::MsgButtons::OK, this);
        return;
    }
    const int input = SelectedInputIndex(ChanelList);
    if (input < 0) {
        Tell(QStringLiteral("selectno"), plat::MsgIcon::Information);
        return;
    }
    // Zeros where the device's bytes did not come would go out as its values.
    if (SendableRegisters({InputTunerRegister + input}).empty())
        return;
    SaveInputParams(input);
}

// Sends the 15 tuner bytes as one write. The length 0013 is 19: two bytes of register number, two
// of data length and the 15 of data. For input 2 the command starts 010100131002000F and goes on
// with 30 hex digits.
void TInputMuxFrame::SaveInputParams(int input) {
    const QString command = QStringLiteral("01010013100") + QString::number(input) + QStringLiteral("000F") +
                            hd::BytesToHex(RegisterImage.Data(InputTunerRegister + input).left(kTunerBytes));
    Log(WindowTexts.text("SaveChs").replace(QLatin1String("%d"), QString::number(input + 1)));
    QueueCounted({command});
}

// ---- the status ----

void TInputMuxFrame::ApplyStreamStatus() {
    // Returns false when the tree has no node for the input. The loop below uses that to skip
    // inputs that are not enabled.
    const auto update = [&](plat::TTreeView* tree, int i, bool signal, const QString& text) {
        plat::TTreeNode* node = tree ? psi::FindChannelNode(tree, i) : nullptr;
        if (!node)
            return false;
        node->SetImageIndex(signal ? kSignalImage : kNoSignalImage);
        node->SetSelectedIndex(signal ? kSignalImage : kNoSignalImage);
        node->SetText(text);
        return true;
    };
    for (int i = 0; ChanelList && i < 8; ++i) {
        const bool signal = RegisterImage.Value(StreamStatusRegister, 52 + i, 1) == 1;
        const quint64 rate = RegisterImage.Value(StreamStatusRegister, 4 + 4 * i, 4);
        // The whole node text is built anew, so the last rate is replaced and not added to. A rate
        // of 38250 is shown as 38.25/Mbps.
        const QString text = InputText(i) + QString::number(double(rate) / 1000.0, 'f', 2) + "/Mbps";
        if (!update(ChanelList, i, signal, text))
            continue;
        update(ChanelList_In, i, signal, text);
        if (InputRules.signalShown)
            InputRules.signalShown(i, signal);
        Label24->setText(QString::number(rate));
    }
    if (ChanelList) {
        // Must come after the loop, which leaves the rate of the last input shown in Label24; this
        // puts back the selected input's.
        if (const int selected = SelectedInputIndex(ChanelList); selected >= 0)
            Label24->setText(QString::number(RegisterImage.Value(StreamStatusRegister, 4 + 4 * selected, 4)));
    }
    if (!StateTile)
        return;
    // A device can report an overflow of its own through extraOverflow. The alarm is then raised
    // even if the list of channels is empty.
    bool overflow = InputRules.extraOverflow && InputRules.extraOverflow();
    QStringList channels;
    for (int j = 0; j < 4; ++j) {
        const quint64 flag = RegisterImage.Value(StreamStatusRegister, j, 1);
        overflow = overflow || flag != 0;
        // The list names outputs counted from 1: flags 1, 0, 1, 0 give TS 1,3.
        if (flag == 1)
            channels << QString::number(j + 1);
    }
    const bool chinese = Glob && Glob->GetLanguage() == 1;
    if (overflow) {
        StateTile->SetStatusColour(TFormStates::AlarmColour);
        StateTile->SetStatusText("TS " + channels.join(QLatin1Char(',')) +
                                 (chinese ? QString::fromUtf8(" 码流溢出 ") : QStringLiteral(" Stream Overflow ")));
    } else {
        StateTile->SetStatusColour(TFormStates::LampOnline);
        StateTile->SetStatusText(chinese ? QString::fromUtf8("状态正常") : QStringLiteral("Status:Normal"));
    }
}

// ---- the page ----

void TInputMuxFrame::ChanelListCustomDrawItem(plat::TTreeNode*, const plat::TCustomDrawState& state,
                                              plat::TNodeDraw& draw) {
    DrawBlueNode(state, draw, TNodeShade::SelectedWins);
}

// Builds the tree with its buttons on the left and the type and parameter boxes on the right. The
// widgets are children of the page or of its boxes, so Qt deletes them with it.
void TInputMuxFrame::CreateInputPage(QWidget* page) {
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    ChanelList = new plat::TCheckTree(page);
    ChanelList->setObjectName("ChanelList");
    ChanelList->setHeaderHidden(true);
    // The read and search buttons work on an input right-clicked too.
    ChanelList->RightClickSelect = true;
    ChanelList->SetImages(&SharedTreeImages());
    ChanelList->OnChanging = [this](plat::TTreeNode*, bool&) { ChanelListChanging(); };
    ChanelList->OnChange = [this](plat::TTreeNode* node) { ChanelListChange(node); };
    ChanelList->OnStateChange = [this](plat::TTreeNode* node) { ChanelListStateChange(node); };
    ChanelList->OnCustomDrawItem = [this](plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                          plat::TNodeDraw& draw) { ChanelListCustomDrawItem(node, state, draw); };
    left->addWidget(ChanelList, 1);
    auto* buttons = new QHBoxLayout;
    Button1 = NewButton(page, "Button1", "Button1", [this] { Button1Click(); });
    Button2 = NewButton(page, "Button2", "Button2", [this] { Button2Click(); });
    Button6 = NewButton(page, "Button6", "Button6", [this] { Button6Click(); });
    for (plat::TButton* b : {Button1, Button2, Button6})
        buttons->addWidget(b);
    left->addLayout(buttons);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* type = new QGroupBox(page);
    type->setObjectName("GroupBoxType");
    WindowTexts.bind(type, "InterfaceType");
    auto* typeRows = new QGridLayout(type);
    RadioButton1 = new plat::TRadioButton(type);
    RadioButton1->setObjectName("RadioButton1");
    WindowTexts.bind(RadioButton1, "ASI");
    RadioButton2 = new plat::TRadioButton(type);
    RadioButton2->setObjectName("RadioButton2");
    WindowTexts.bind(RadioButton2, "Tuner");
    // Both stay off until an input is selected; ChanelListChange then enables the one that fits
    // the input's type.
    RadioButton1->setEnabled(false);
    RadioButton2->setEnabled(false);
    RadioButton1->OnClick = [this] { RadioButton1Click(); };
    RadioButton2->OnClick = [this] { RadioButton2Click(); };
    Label24 = new QLabel(QStringLiteral("0"), type);
    Label24->setObjectName("Label24");
    typeRows->addWidget(RadioButton1, 0, 0);
    typeRows->addWidget(RadioButton2, 0, 1);
    typeRows->addWidget(NewLabel(type, "Label23", "EffectiveStream"), 1, 0);
    typeRows->addWidget(Label24, 1, 1);
    typeRows->addWidget(NewLabel(type, "Label25", "Kbps"), 1, 2);
    right->addWidget(type);

    GroupBox78 = new QGroupBox(page);
    GroupBox78->setObjectName("GroupBox78");
    WindowTexts.bind([this](const QString&) { ShowGroupCaption(); }, "GroupBox78", GroupBox78);
    ComboBox1 = NewComboBox(GroupBox78, "ComboBox1", {QString::fromUtf8("关"), QString::fromUtf8("开")}, {"OFF", "ON"}, 0);
    ComboBox2 = NewComboBox(GroupBox78, "ComboBox2", {QString::fromUtf8("关"), "13V", "18V"}, {"OFF", "13V", "18V"}, 0);
    ComboBox15 = NewComboBox(GroupBox78, "ComboBox15", {"DVB-S", "DVB-S2"}, {}, 0);
    ComboBox1->OnChange = [this] { ComboBox1Change(); };
    ComboBox2->OnChange = [this] { ComboBox2Change(); };
    ComboBox15->OnChange = [this] { ComboBox15Change(); };
    Edit1 = NewEdit(GroupBox78, "Edit1", "0", 6);
    Edit2 = NewEdit(GroupBox78, "Edit2", "0", 6);
    Edit3 = NewEdit(GroupBox78, "Edit3", "0", 5, "1000-45000KBPS");
    Edit4 = NewEdit(GroupBox78, "Edit4", "0", 6);
    Edit4->SetReadOnly(true);
    Edit1->OnExit = [this] { Edit1Exit(); };
    Edit1->OnKeyPress = [this](QChar& key) { Edit1KeyPress(key); };
    Edit2->OnExit = [this] { Edit2Exit(); };
    Edit2->OnKeyPress = [this](QChar& key) { Edit2KeyPress(key); };
    Edit3->OnExit = [this] { Edit3Exit(); };
    Edit3->OnKeyPress = [this](QChar& key) { Edit3KeyPress(key); };
    // The user's values go into their fields of the tuner register of the
    // input selected.
    const std::pair<QWidget*, std::pair<int, int>> fields[] = {
        {ComboBox1, {kTone, 1}},       {ComboBox2, {kPolarisation, 1}}, {ComboBox15, {kDvbMode, 1}},
        {Edit1, {kLocalOscillator, 4}}, {Edit2, {kDownlink, 4}},        {Edit3, {kSymbolRate, 4}}};
    for (const auto& [control, field] : fields)
        TypedInto(control, [this, field] {
            if (const int input = SelectedInputIndex(ChanelList); input >= 0)
                RegisterImage.MarkTyped(InputTunerRegister + input, field.first, field.second);
        });
    auto* grid = new QGridLayout(GroupBox78);
    // Adds a caption, a field and an optional unit below the rows already there, so the order of
    // the calls is the order on screen. It returns the caption so that a row can be hidden whole.
    const auto row = [&](const char* key, QWidget* field, const char* unit) {
        const int r = grid->rowCount();
        QLabel* caption = NewLabel(GroupBox78, "Label_" + field->objectName(), QString::fromLatin1(key));
        grid->addWidget(caption, r, 0);
        grid->addWidget(field, r, 1);
        if (unit)
            grid->addWidget(NewLabel(GroupBox78, "Unit_" + field->objectName(), QString::fromLatin1(unit)), r, 2);
        return caption;
    };
    row("ToneLabel", ComboBox1, nullptr);
    row("PolarisationLabel", ComboBox2, nullptr);
    row("LocalLabel", Edit1, "MHz");
    row("DownlinkLabel", Edit2, "MHz");
    row("DifferenceLabel", Edit4, "MHz");
    row("SymbolRateLabel", Edit3, "Kbps");
    // Hidden, but still in use: ChanelListChange fills the combo, and the mode byte goes out with
    // the others on a save.
    row("DvbModeLabel", ComboBox15, nullptr)->hide();
    ComboBox15->hide();
    Label6 = NewLabel(GroupBox78, "Label6", "Label6");
    Label6->setWordWrap(true);
    grid->addWidget(Label6, grid->rowCount(), 0, 1, 3);
    Button8 = NewButton(GroupBox78, "Button8", "Button8", [this] { Button8Click(); });
    Button3 = NewButton(GroupBox78, "Button3", "Button3", [this] { Button3Click(); });
    auto* actions = new QHBoxLayout;
    actions->addWidget(Button8);
    actions->addWidget(Button3);
    actions->addStretch(1);
    grid->addLayout(actions, grid->rowCount(), 0, 1, 3);
    // Needs the children to exist already, since it finds them through the box; a control added
    // after this line would start enabled.
    SetGroupEnabled(false);
    right->addWidget(GroupBox78);
    right->addStretch(1);
    layout->addLayout(right, 1);
}

// ---- the programs' read and search ----

TInputMuxFrame::~TInputMuxFrame() {
    for (int i = 0; i < 8; ++i)
        FreeInputLists(i);
}

// Gives the input for the read and search buttons, or -1 if they should do nothing, which is the
// case while the device is busy or when no input is selected.
int TInputMuxFrame::InputToWorkOn() {
    if (Busy())
        return -1;
    const int input = SelectedInputIndex(ChanelList);
    if (input < 0)
        Tell(QStringLiteral("selectno"), plat::MsgIcon::Information);
    return input;
}

void TInputMuxFrame::Button1Click() {
    if (const int input = InputToWorkOn(); input >= 0)
        Search.ReadInput(input);
}

void TInputMuxFrame::Button2Click() {
    if (const int input = InputToWorkOn(); input >= 0)
        Search.SearchInput(input);
}

void TInputMuxFrame::Button6Click() {
    if (Busy())
        return;
    ChanelList->FullCollapse();
    Search.SearchAll();
}

void TInputMuxFrame::HandleFilterStatus() {
    Search.HandleFilterStatus(int(RegisterImage.Value(0x1220, 0, 1)));
}

// Caps the length at SectionBytes, so that a longer reported length does not reach past what the
// row keeps. Whether the section came whole is passed on for Search to judge.
void TInputMuxFrame::HandleSectionReply() {
    Search.HandleSectionReply(RegisterImage.Data(0x1230),
                              qMin(RegisterImage.Length(0x1230), int(TProgramSearch::SectionBytes)),
                              RegisterImage.Whole(0x1230));
}

void TInputMuxFrame::ReadNextInput(int first) {
    Search.ReadNextInput(first);
}


void TInputMuxFrame::FreeInputLists(int input) {
    psi::FreeRecords(InPatLists[input]);
    psi::FreeRecords(InCatLists[input]);
    psi::FreeRecords(InPmts[input]);
    psi::FreeRecords(InNits[input]);
    psi::FreeRecords(InSdts[input]);
}

void TInputMuxFrame::EmptyInputPmts(int input) {
    psi::FreeRecords(InPmts[input]);
}

// ---- the host's side ----

void TInputMuxFrame::QueueCommand(const QString& command) { CommandQueue.Add(command); }
void TInputMuxFrame::EmptyCommandQueue() { CommandQueue.Clear(); }
bool TInputMuxFrame::DropQueuedCommand(const QString& command) { return CommandQueue.RemoveFirst(command); }
QStringList TInputMuxFrame::QueuedCommands() const { return CommandQueue.Snapshot(); }
void TInputMuxFrame::SetOutstanding(int count) { OutstandingCount = count; }

// The numbers fill the %d places of the text in the order given.
void TInputMuxFrame::LogKey(const char* key, std::initializer_list<int> numbers) {
    Log(WithNumbers(WindowTexts.text(QString::fromLatin1(key)), numbers));
}

void TInputMuxFrame::LogText(const QString& text) { Log(text); }

// The caption can be asked for before the page is built; the text table then stands in for the
// button.
QString TInputMuxFrame::SearchCaption() const {
    return Button2 ? Button2->text() : WindowTexts.text("Button2");
}

void TInputMuxFrame::EnableSearchControls(bool enable) {
    for (QWidget* w : SearchControls)
        if (w)
            w->setEnabled(enable);
}

// Returns -1 while the register is not whole, so that a caller can tell unknown from a byte that
// is really 0.
int TInputMuxFrame::TablePresence(int input) const {
    if (!RegisterImage.Whole(0x1380))
        return -1;
    return int(RegisterImage.Value(0x1380, input, 1));
}

void TInputMuxFrame::BeforeStart() {
    if (InputRules.beforeProgramStart)
        InputRules.beforeProgramStart();
}

void TInputMuxFrame::ClearInputForSearch(int input) {
    ClearInput(input);
}

// Lists program number and PMT PID pairs from the first stored PAT section, unlike InputPrograms,
// which goes through all of them. Program number 0 is left out because in a PAT it points to the
// network table. The mask drops the three reserved bits, so 0xE100 becomes PID 0x0100.
std::vector<std::pair<int, int>> TInputMuxFrame::FirstPatPrograms(int input) const {
    std::vector<std::pair<int, int>> out;
    if (InPatLists[input].empty())
        return out;
    for (const TPatInfo* p = InPatLists[input].front(); p; p = p->next)
        if (PsiGet16(p->program_number) != 0)
            out.emplace_back(PsiGet16(p->program_number), PsiGet16(p->pid) & 0x1FFF);
    return out;
}

// Chooses the parser by the table id in the first byte: PAT, CAT, PMT, or the NIT and SDT of the
// actual stream. Other ids come back as -1. The record list in the result belongs to the caller,
// which has to store or free it.
TParsedSection ParseInputSection(const QByteArray& section) {
    TParsedSection p;
    if (section.isEmpty())
        return p;
    // The parsers that take a bare pointer are not told a length, so they work on a copy with room
    // behind it. The copy ends with this call.
    const std::vector<uint8_t> s = psi::SectionWithParseRoom(section, 0);
    p.tableId = uint8_t(section[0]);
    switch (p.tableId) {
    case 0x00: p.result = ParsePAT(&p.version, s.data(), &p.pat, &p.tsId); break;
    case 0x42: p.result = ParseSDT(&p.version, s.data(), &p.sdt); break;
    case 0x01: p.result = psi::ParseCatSection(p.version, QByteArrayView(section), p.cat); break;
    case 0x40: p.result = ParseNIT(&p.version, s.data(), &p.nit); break;
    case 0x02: p.result = ParsePMT(&p.version, s.data(), &p.pmt); break;
    default: p.tableId = -1; break;
    }
    return p;
}

// Stores a parsed section for the input and updates its nodes. For a PAT it returns the number of
// programs over all PAT sections stored so far, and for other tables 0. The PAT has to come before
// the SDT and PMT, because names and streams are put on the program nodes it creates.
int TInputMuxFrame::TakeSection(int input, const QByteArray& section) {
    const TParsedSection p = ParseInputSection(section);
    int programs = 0;
    switch (p.tableId) {
    case 0x00:
        InPatLists[input].push_back(p.pat);
        InTsId = p.tsId;
        ShowPatPrograms(input);
        programs = int(InputPrograms(input).size());
        break;
    case 0x42:
        InSdts[input].push_back(p.sdt);
        ShowServiceNames(input);
        break;
    case 0x01:
        // The record is stored before the result is tested, so that FreeInputLists releases it
        // even if parsing failed; a failed one just does not redraw the group.
        InCatLists[input].push_back(p.cat);
        if (p.result)
            ShowInputCat(input);
        break;
    case 0x40:
        InNits[input].push_back(p.nit);
        if (p.result)
            ShowInputNit(input);
        break;
    case 0x02:
        InPmts[input].push_back(p.pmt);
        ShowPmtStreams(input);
        break;
    default:
        // Leaves before the version and the hook, so an unknown table changes nothing.
        return 0;
    }
    // A section's version number has five bits.
    InVersions[input] = p.version & 0x1F;
    if (InputRules.sectionParsed)
        InputRules.sectionParsed(input, section);
    return programs;
}

void TInputMuxFrame::InputFinished(int input) {
    if (InputRules.inputFinished)
        InputRules.inputFinished(input);
}

void TInputMuxFrame::ChainEnded(bool replyPending, bool whole) {
    if (InputRules.chainEnded)
        InputRules.chainEnded(replyPending, whole);
}

// ---- the inputs' table nodes ----

plat::TTreeNode* TInputMuxFrame::TableGroup(int input, const char* group) const {
    plat::TTreeNode* root = ChanelList ? psi::FindChannelNode(ChanelList, input) : nullptr;
    return root ? psi::FindChildExact(root, QString::fromLatin1(group)) : nullptr;
}

// Rebuilds the program nodes from all stored PAT sections, so a further section extends the list
// without doubling it. Names and streams on the old nodes go with them. The nodes stand in the
// order of InputPrograms, which the methods for names and streams rely on.
void TInputMuxFrame::ShowPatPrograms(int input) {
    plat::TTreeNode* root = ChanelList ? psi::FindChannelNode(ChanelList, input) : nullptr;
    plat::TTreeNode* pmt = TableGroup(input, "PMT");
    if (!root || !pmt)
        return;
    root->SetExpanded(true);
    pmt->DeleteChildren();
    plat::TTreeNode* second = ChanelList_In ? psi::FindChannelNode(ChanelList_In, input) : nullptr;
    if (second)
        second->DeleteChildren();
    const QString word = WindowTexts.text("Label103") + ":";
    for (const int number : InputPrograms(input)) {
        psi::AddTreeNode(ChanelList, pmt, word + QString::number(number), psi::kEntryNodeImage, 0);
        if (second)
            psi::AddTreeNode(ChanelList_In, second, word + QString::number(number), 5, 0);
    }
    pmt->SetExpanded(true);
    if (second)
        second->SetExpanded(true);
}

QString TInputMuxFrame::InputServiceName(int input, int programNumber) const {
    return psi::ServiceNameIn(InSdts[input], programNumber).value_or(QStringLiteral("NoName"));
}

// Walks the linked records of each stored PAT section in order of arrival. The order matters:
// position k here is program node k in the tree. Number 0, the network entry, is skipped.
std::vector<int> TInputMuxFrame::InputPrograms(int input) const {
    std::vector<int> numbers;
    for (const TPatInfo* head : InPatLists[input])
        for (const TPatInfo* p = head; p; p = p->next)
            if (const int number = PsiGet16(p->program_number); number != 0)
                numbers.push_back(number);
    return numbers;
}

// Matches names to nodes by position and not by the node's text. The checks against Count() cover
// a tree whose nodes have not been built for all programs.
void TInputMuxFrame::ShowServiceNames(int input) {
    plat::TTreeNode* pmt = TableGroup(input, "PMT");
    plat::TTreeNode* second = ChanelList_In ? psi::FindChannelNode(ChanelList_In, input) : nullptr;
    const std::vector<int> programs = InputPrograms(input);
    for (int k = 0; k < int(programs.size()); ++k) {
        const QString name = " " + InputServiceName(input, programs[k]);
        if (pmt && k < pmt->Count())
            pmt->Item(k)->SetText(pmt->Item(k)->Text() + name);
        if (second && k < second->Count())
            second->Item(k)->SetText(second->Item(k)->Text() + name);
    }
}

// The group is emptied and filled again from all stored CAT sections, so entries of earlier
// sections are kept and not repeated.
void TInputMuxFrame::ShowInputCat(int input) {
    plat::TTreeNode* cat = TableGroup(input, "CAT");
    if (!cat)
        return;
    cat->DeleteChildren();
    for (const TCatInfo* head : InCatLists[input])
        for (const TCatInfo* c = head; c; c = c->next)
            psi::AddTreeNode(ChanelList, cat,
                             "SYS_ID:" + hd::ToHex(PsiGet16(c->ca_system_id), 4) + " EMM_PID:" +
                                 hd::ToHex(PsiGet16(c->ca_pid), 4),
                             psi::kEntryNodeImage, 0);
}

void TInputMuxFrame::ShowInputNit(int input) {
    plat::TTreeNode* nit = TableGroup(input, "NIT");
    if (!nit)
        return;
    nit->DeleteChildren();
    psi::TNitNodeStyle style;
    style.networkWord = QStringLiteral("Network_id");
    style.streamWord = QStringLiteral("transport_stream_id:");
    style.decimalStreamIds = true;
    style.nameAloneForLogicalChannel = true;
    for (const TNitInfo* n : InNits[input])
        if (n)
            psi::AddNitNode(ChanelList, nit, n, psi::kEntryNodeImage, style);
    nit->SetExpanded(true);
}

// Fills only program nodes that have no children yet. PMT sections arrive one after another, and
// without this test each new one would add the streams of the earlier programs again.
void TInputMuxFrame::ShowPmtStreams(int input) {
    plat::TTreeNode* pmt = TableGroup(input, "PMT");
    if (!pmt)
        return;
    const std::vector<int> programs = InputPrograms(input);
    for (int k = 0; k < int(programs.size()) && k < pmt->Count(); ++k)
        if (!pmt->Item(k)->HasChildren())
            AddStreamNodes(ChanelList, pmt->Item(k), programs[k], input);
}

// Adds a node for each stream of the program, found by program number among the input's stored
// PMTs. The tree is a parameter, so the nodes can go under a program node of either tree. A PID
// field of 0xE101 is shown as 0101, without its reserved bits.
void TInputMuxFrame::AddStreamNodes(plat::TTreeView* tree, plat::TTreeNode* programNode, int programNumber,
                                    int input) {
    for (const TPmtInfo* pmt : InPmts[input]) {
        if (!pmt || PsiGet16(pmt->program_number) != programNumber)
            continue;
        for (const TStreamInfo* st = pmt->streams; st; st = st->next)
            psi::AddTreeNode(tree, programNode,
                             psi::StreamTypeName(st->stream_type) + ":" +
                                 hd::ToHex(PsiGet16(st->elementary_pid) & 0x1FFF, 4),
                             psi::kEntryNodeImage, 0);
    }
}
