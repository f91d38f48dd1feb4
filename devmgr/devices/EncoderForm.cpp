/*
 * Runs the window of an encoder device: it keeps one parameter record per channel, shows what the
 * device sends and sends back what the user changed. Received items land in ItemCopies, and the
 * rows built from the model's dispatch table lead from there to RunEffect, which updates the
 * matching controls. A read-all queues the model's commands after clearing the old tables; a
 * write-all is a state machine on WriteStep, moved on by acknowledgements through CountDone.
 * PendingAcks is shared by both, so either is refused while replies are outstanding. Controls
 * exist only after BuildContent, which the first FormShow runs, so handlers that can come earlier
 * test for that.
 */
#include "devmgr/devices/EncoderForm.h"
#include "devmgr/devices/TreeColours.h"

#include "common/HexText.h"
#include "common/IPEdit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/Main.h"
#include "devmgr/devices/EncoderShared.h"
#include "devmgr/psi/DescriptorCommits.h"
#include "devmgr/psi/NitDescriptorPages.h"
#include "platform/Application.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tsgate/Tsgate.h"

#include <algorithm>
#include <exception>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace enc;

namespace {

// Handed to PollList in the constructor. The ids 09AB and 09AA that end two of these commands are
// the items the status tile is drawn from in AddDispatchRows.
const QStringList kPolls = {"0102000209AB", "0102000209A9", "0102000209AA",
                            "0102000209D4", "0102000209A8", "0102000209A4"};

} // namespace

// Sets up texts, reply rules and data only; widgets wait for CreateContent. The channel records
// have to be filled before the picture items are seeded at the end, because those items are copied
// out of the records.
TEncoderForm::TEncoderForm(const TEncoderModel& model, QWidget* parent) : TBaseForm(parent), Model(model) {
    setWindowTitle(QString::fromUtf8(model.caption));
    WindowTexts.add(EncoderTexts());
    // Each row is a lookup key, then the Chinese text, then the English one. The keys of tab
    // sheets, buttons and labels match the object names, so renaming a control means renaming its
    // row too.
    WindowTexts.add({
        {"TabSheet1", "编码通道参数", "Channel Parameter"},
        {"TabSheet3", "复用信息参数", "Multiplexing Parameters"},
        {"TabSheet2", "参数设置", "Parameter Settings"},
        {"TabSheet5", "TS_IP参数设置", "TS_IP Parameters"},
        {"TabSheet4", "TS流输入通道参数", "TS流输入通道参数"},
        {"TabSheet6", QString::fromUtf8(model.pidMapCaption), model.h264Picture ? "PID映射" : "PID Map"},
        {"Button3", "发送配置", "Send Config"},
        {"Button15", "读取节目", "Read Program"},
        {"Button16", "搜索节目", "Search Program"},
        {"Button6", "PID映射", "PID映射"},
        {"Button1", "nill", "nill"},
        {"Button11", "发送节目信息", "Send Program Info"},
        {"GroupBox1", "通道参数设置", "Channel parameter settings"},
        {"Button8", "发送通道配置", "Sending Channel Config"},
        {"RadioButton1", "复用", "Multiplexing"},
        {"RadioButton2", "不复用", "Not Multiplexing"},
        {"Label9", "视频模式", "Video Mode"},
        {"Label11", "视频码率", "Video Bit Rate"},
        {"Label12", "音频码率", "Audio Bit Rate"},
        {"Label13", "PMT PID", "PMT PID"},
        {"Label14", "PCR PID", "PCR PID"},
        {"Label15", "视频PID", "Video PID"},
        {"Label16", "音频PID", "Audio PID"},
        {"Label17", "节目号", "Program No"},
        {"Label30", "音频层", "Audio Layer"},
        {"Label31", "音频采样率", "Audio Sampling Rate"},
        {"Label32", "音频模式", "Audio Mode"},
        {"Label42", "视频接口", "Video Interface"},
        {"Label43", "视频制式", "Video Standard"},
        {"Label92", "亮度", "亮度"},
        {"Label93", "对比度", "对比度"},
        {"Label94", "色调", "色调"},
        {"Button19", "默认", "默认"},
        {"Label18", "TS输出码率", "TS stream output Rate"},
        {"Label19", "传输流ID", "Transport stream ID"},
        {"Label20", "原始网络ID", "The original network ID"},
        {"Label21", "TS输出有效码流", "TS stream output valid"},
        {"Kbps", "Kbps", "Kbps"},
        {"Button14", "保存", "Save"},
        {"Label34", "目标IP地址", "Destination IP address"},
        {"Label35", "本机IP地址", "IP address of the machine"},
        {"Label36", "网关地址", "Gateway address"},
        {"Label37", "子网掩码", "Subnet mask"},
        {"Label38", "目标端口", "Destination port"},
        {"Label39", "目标MAC地址", "Destination MAC address"},
        {"Label40", "源的MAC地址", "Source MAC address"},
        {"Button17", "保存", "Save"},
        {"GroupBox11", "PAT", "PAT"},
        {"GroupBox14", "PMT", "PMT"},
        {"GroupBox13", "SDT", "SDT"},
        {"GroupBox3", "Stream_ID", "Stream_ID"},
        {"TreeInput", "输入", "Input"},
        {"TreeOutput", "输出", "Output"},
        {"TreeProgram", "节目号", "Program No"},
        {"TreePmtPid", "PMT PID", "PMT PID"},
        {"TreePcrPid", "PCR PID", "PCR PID"},
        {"TreeEitSchedule", "EIT_schedule_flag", "EIT_schedule_flag"},
        {"TreeEitPresent", "EIT_present_following_flag", "EIT_present_following_flag"},
        {"TreeRunning", "running_status", "running_status"},
        {"TreeFreeCa", "free_CA_mode", "free_CA_mode"},
        {"TreeServiceType", "service_type", "service_type"},
        {"TreeServiceName", "节目名称", "Service Name"},
        {"TreeProvider", "提供商", "Provider Name"},
        {"TreeStreamType", "stream_type", "stream_type"},
        {"TreeStreamPid", "PID", "PID"},
        {"TreeCaSystem", "CA_system_ID", "CA_system_ID"},
        {"TreeEmmPid", "EMM PID", "EMM PID"},
        {"TreeEcmPid", "CA PID", "CA PID"},
        {"TreePrivate", "private_data", "private_data"},
        {"TreeTag", "descriptor_tag", "descriptor_tag"},
        {"TreePayload", "descriptor_data", "descriptor_data"},
        {"PidMapOld", "旧PID (Hex(0001-1FFE))", "Old  PID (Hex(0001-1FFE))"},
        {"PidMapNew", "新PID (Hex(0001-1FFE))", "New PID (Hex(0001-1FFE))"},
        {"PIDADD", "添加", "Add"},
        {"PIDDELL", "删除", "Del"},
        {"NetworkIdLabel", "Network_id", "Network_id"},
        {"OnidLabel", "Original_Network_id", "Original_Network_id"},
    });
    WindowTexts.add(psi::NitMenuTexts("Delete (&D)", QString::fromUtf8(model.logicalChannelMenuZh),
                                      QString::fromUtf8(model.logicalChannelMenuEn)));
    // Polls absorbed; at 0 "readok" and "ReadCh", or the read-back,
    // "saveok" and the next step of a write-all.
    ReplyRules.readFollowLog = "ReadCh";
    // The last acknowledgement of a PSI upload reads the programs back.
    ReplyRules.beforeDoneLog = [this](bool read) {
        // The flag is cleared before the click, so one upload gives one read-back and the read's
        // own completion cannot start another.
        if (!read && std::exchange(ReadBackAfterSave, false))
            Button15Click();
    };
    // This is what drives a write-all: each finished write reaches CountDone, which starts the
    // next step.
    ReplyRules.afterDoneLog = [this](bool read) { CountDone(read); };
    // Gives every channel slot a default record and a service of its own, whatever number of
    // channels the device later reports; KeepChannelNodes clears the surplus ones.
    for (int k = 0; k < kChannels; ++k) {
        ChannelParams[size_t(k)] = DefaultRecord(Model, k);
        const uint16_t number = uint16_t(Get(ChannelParams[size_t(k)], rec::ProgramNumber, 2));
        // The service list takes the program number as two bytes, high one first: number 258 is
        // 0x0102 and goes in as 1 and 2.
        ChannelService[size_t(k)] = CopyServiceList(nullptr, true, uint8_t(number >> 8), uint8_t(number));
        // Points into the list just made, so it is valid only as long as that ChannelService entry
        // is.
        ChannelServiceDescriptor[size_t(k)] = ChannelService[size_t(k)]->descriptors;
        // Each channel goes out as provider "DTV", named by its number.
        psi::SetServiceDescriptor(ChannelServiceDescriptor[size_t(k)], 0x01, QString::number(k + 1),
                                  QStringLiteral("DTV"));
    }
    PollList.AddStrings(kPolls);
    AddDispatchRows();
    // The output flag byte holds a bit per channel; the bits of channels
    // the device lacks go as it sent them, the high four as 0
    // (OutputFlagByte).
    ItemCopies.SentBits(0x09AC, 0, uint8_t((1 << kChannels) - 1));
    // Models without the H.264 picture item start with a picture item per channel built from the
    // default record, so there are values to work from before the device sends its own.
    if (!Model.h264Picture)
        for (int n = 0; n < kChannels; ++n) {
            // The item is laid out as id, length, data. For n = 1 the text is "0981000C", which
            // becomes the bytes 09 81 00 0C; 000C is the length of the 12 record bytes appended
            // next, so the two must change together.
            QByteArray item = QByteArray::fromHex(hd::ToHex(quint64(0x0980 + n), 4).toLatin1() + "000C");
            item += QByteArray(reinterpret_cast<const char*>(ChannelParams[size_t(n)].data()) + rec::Picture, 12);
            ItemCopies.Seed(0x0980 + n, item);
        }
}

// The form owns the service list of each channel and frees it here. ChannelServiceDescriptor was
// taken from inside these lists and is not freed on its own.
TEncoderForm::~TEncoderForm() {
    FreeMadeRecords();
    for (TServiceInfo*& service : ChannelService)
        FreeServiceList(service);
}

// The key under which the IP output library's window is shown and hidden; 0 stands for a form
// without a device entry.
int TEncoderForm::DeviceKey() const {
    return TreeDate ? TreeDate->DeviceId : 0;
}

// Finds the channel by comparing node pointers, so it depends on ChannelNodes being current. Gives
// -1 without a list, without a selection or for a node that is no channel. The test of node
// matters: slots of removed channels are null and would otherwise match an empty selection.
int TEncoderForm::SelectedChannel() const {
    if (!ChanelList)
        return -1;
    plat::TTreeNode* node = ChanelList->Selected();
    for (int k = 0; k < kChannels; ++k)
        if (node && ChannelNodes[size_t(k)] == node)
            return k;
    return -1;
}

// Channels count from 0 in the code and from 1 in the text keys, so k = 0 reads "Node1".
QString TEncoderForm::ChannelText(int k) const {
    return WindowTexts.text(QStringLiteral("Node%1").arg(k + 1));
}

void TEncoderForm::TellKey(const QString& key) {
    const plat::MsgIcon icon = key == QLatin1String("havecmd") ? plat::MsgIcon::Information : plat::MsgIcon::Error;
    Tell(key, icon);
}

// ---- the dispatch ----

void TEncoderForm::AddDispatchRows() {
    std::vector<TRegisterImage::Row> rows;
    for (const TDispatchRow& d : DispatchTable(Model)) {
        // A copy by id, from which ItemSendable and NoteTyped later learn whether an item is known
        // and what effect it has.
        m_dispatch[d.id] = d;
        TRegisterImage::Row row{d.id, d.kept, d.whole, {}, {}, 0};
        // A shorter item is kept (zero-filled) but shows nothing of it; of
        // the picture item, a value a byte, the values it carried.
        const auto whole = [this, d] { return ItemCopies.Length(d.id) >= d.needs; };
        // Items that are merely kept get no display function, so RunEffect is not reached for
        // them.
        if (d.effect != TEffect::KeptOnly)
            row.display = [this, d, whole] {
                if (whole() || d.effect == TEffect::Picture)
                    RunEffect(d);
            };
        switch (d.effect) {
        case TEffect::AlarmState:
        case TEffect::OutputRate:
            // The rate and the alarm state share one tile, so the row of either redraws it from
            // both items. The model decides how the four rate bytes are read: FFFFFFFF is -1 when
            // signed and 4294967295 when not.
            row.always = [this, whole] {
                if (whole())
                    ShowEncoderStatus(StateTile, Model.signedOutputRate ? qint64(int32_t(ItemCopies.Value(0x09AB, 0, 4)))
                                                                        : qint64(ItemCopies.Value(0x09AB, 0, 4)),
                                      int(ItemCopies.Value(0x09AA, 0, 1)), Glob && Glob->IsChinese());
            };
            break;
        case TEffect::Version:
            // The label is changed only if VersionLabel can make a text from the bytes; the main
            // window is told either way, provided the form has a device entry.
            row.always = [this, whole] {
                if (!whole())
                    return;
                if (const auto label = VersionLabel(ItemCopies.Data(0xFFF0)))
                    Label79->setText(*label);
                if (FormMain && TreeDate)
                    FormMain->ShowDeviceVersion(TreeDate->DeviceId);
            };
            break;
        default:
            break;
        }
        rows.push_back(std::move(row));
    }
    ItemCopies.AddRows(std::move(rows));
}

// Decides whether an item may go out. An item the device sent whole may, and so may one the user
// has set, or one the dispatch table does not know; an item that came short or not at all stays
// out, so that filler does not overwrite the device's real value.
bool TEncoderForm::ItemSendable(int id) const {
    // The stored image, and the PID map that goes with it (its list rows
    // are the device's only when its item came whole).
    if (id == 0x09B0)
        return m_imageSendable;
    if (id == 0x09D5)
        return m_imageSendable && ItemCopies.Sendable(id);
    if (ItemCopies.Whole(id) || ItemCopies.Typed(id) || !m_dispatch.contains(id))
        return true;
    // The IPTV block is edited in the library's window, not in this one.
    return id == 0x09F2 && !m_loadedIpBlock.isEmpty() && IpOutputWindowBlock() != m_loadedIpBlock;
}

// For one channel it is enough that its own bit was set by the user, even if the flag byte never
// came from the device.
bool TEncoderForm::OutputFlagSendable(int k) const {
    return ItemSendable(0x09AC) || ItemCopies.TypedBits(0x09AC, 0, OutputFlagBit(k));
}

// Mixes the window's bits with the device's. With records 0x05, channels 0x03 and device 0x0A,
// bits 0 and 1 come from the records (0x01) and the rest from the device (0x08), giving 0x09.
uint8_t TEncoderForm::OutputFlagByte() const {
    const uint8_t records = OutputFlags(ChannelParams);
    const std::optional<TTypedFields> marks = ItemCopies.TypedMarks(0x09AC);
    // Without the device's byte there is nothing to mix in, so the records decide alone. This
    // return also guards the read of byte 0 further down.
    if (!marks || !ItemCopies.Whole(0x09AC))
        return records;
    const uint8_t channels = marks->SentAt(0);
    const uint8_t device = uint8_t(ItemCopies.Data(0x09AC).at(0));
    // Bits 4-7 are no channel's: always 0 on the wire.
    return uint8_t(((records & channels) | (device & ~channels)) & 0x0F);
}

// For saves of a single page. WriteStep is -1 when no write-all runs; during one the list in
// m_saveLeftOut is told instead, so the user gets one box and not one per step.
void TEncoderForm::TellLeftOut(const std::vector<int>& ids) {
    // A save all judged what it leaves out when it started.
    if (WriteStep != -1)
        return;
    TellNotWhole(ids, [this](int id) { return ItemSendable(id); });
}

void TEncoderForm::TellSaveLeftOut() {
    // Emptied before the box opens: events run under the box, and a second call from there must
    // find nothing left to tell.
    const std::vector<int> ids = std::exchange(m_saveLeftOut, {});
    if (!ids.empty())
        TellNotWhole(ids, [](int) { return false; });
}

// Compares the channel's record with its state before an edit and marks the items whose bytes
// differ as set by the user. ItemSendable relies on these marks, so code that changes a record for
// the user has to pass the old copy here.
void TEncoderForm::NoteTyped(int k, const TChannelRecord& before) {
    const TChannelRecord& now = ChannelParams[size_t(k)];
    // The channel's own bit of the output flags: the other channels' bits
    // that never came stay the window's.
    if (now[rec::Carried] != before[rec::Carried])
        ItemCopies.MarkTypedBits(0x09AC, 0, OutputFlagBit(k));
    for (const int id : ChannelItemIds(k)) {
        const auto it = m_dispatch.find(id);
        if (it == m_dispatch.end())
            continue;
        // The picture item holds a value a byte (brightness, contrast, hue):
        // each marks its own byte, so a short item stays out until every
        // byte it lacked was set. The other items are one value each.
        const bool byteFields = it->second.effect == TEffect::Picture;
        // The positions in the record that make up this item, in item order, so j is the offset
        // within the item and i the one within the record.
        const std::vector<int> bytes = RecordBytesOf(Model, it->second.effect);
        for (int j = 0; j < int(bytes.size()); ++j) {
            const size_t i = size_t(bytes[size_t(j)]);
            if (now[i] == before[i])
                continue;
            // For a change in the third picture byte j is 2, and just one byte at offset 2 is
            // marked. For another item, such as a rate, a change in any of its bytes marks the
            // whole register, and the loop can stop at the first.
            ItemCopies.MarkTyped(id, byteFields ? j : 0, byteFields ? 1 : TRegisterImage::WholeRegister);
            if (!byteFields)
                break;
        }
    }
}

// The ids run in blocks with one id per channel, so channel 2 has 0x0902, 0x0912, 0x0922 and so
// on. The base of the picture item differs by model and is taken from there.
std::vector<int> TEncoderForm::ChannelItemIds(int k) const {
    std::vector<int> ids;
    for (const int base : {0x0900, 0x0910, 0x0920, 0x0930, 0x0940, 0x0950, 0x0960, Model.pictureItem, 0x0990})
        ids.push_back(base + k);
    return ids;
}

// Called from the display functions made in AddDispatchRows, which have checked the length first,
// except for picture items: their handling has to cope with a short one.
void TEncoderForm::RunEffect(const TDispatchRow& row) {
    const QByteArray data = ItemCopies.Data(row.id);
    switch (row.effect) {
    case TEffect::VideoMode:
    case TEffect::VideoRate:
    case TEffect::AudioCode:
    case TEffect::PmtPid:
    case TEffect::VideoPid:
    case TEffect::AudioPid:
    case TEffect::PcrPid:
    case TEffect::Picture:
    case TEffect::ProgramNumber:
        // All per-channel values share one handler, which gets the row to tell them apart.
        ChannelItem(row);
        break;
    case TEffect::TsRate:
        // The rate is shown in decimal, while the two ids below are shown as four hex digits.
        Edit15->SetText(QString::number(ItemCopies.Value(row.id, 0, 4)));
        break;
    case TEffect::TsId:
        // Kept as a number as well as shown, so later code need not parse the edit.
        OutputTsId = uint16_t(ItemCopies.Value(row.id, 0, 2));
        Edit9->SetText(hd::ToHex(OutputTsId, 4));
        break;
    case TEffect::Onid:
        OutputOnid = uint16_t(ItemCopies.Value(row.id, 0, 2));
        Edit10->SetText(hd::ToHex(OutputOnid, 4));
        break;
    case TEffect::VideoInputs:
        ShowVideoInputs();
        break;
    case TEffect::VideoStandards:
        ShowVideoStandards();
        break;
    case TEffect::InputStates:
        ShowInputStates();
        break;
    case TEffect::OutputFlags:
        ShowOutputFlags();
        break;
    case TEffect::Edition:
        ApplyEdition();
        break;
    case TEffect::AlarmState:
        ShowAlarmState();
        break;
    case TEffect::OutputRate:
        ShowOutputRate();
        break;
    case TEffect::InputRate:
        ShowInputRate();
        break;
    case TEffect::PidMap:
        ShowPidMap();
        break;
    case TEffect::BasicIpOutput:
        ShowBasicIpOutput();
        break;
    case TEffect::IpOutputBlock:
        LoadIpOutputBlock();
        break;
    case TEffect::Version:
        ApplyVersion();
        break;
    case TEffect::ReadBackBlock:
        StoreReadBackBlock();
        break;
    case TEffect::SearchStatus:
        HandleSearchStatus();
        break;
    case TEffect::SectionReply:
        HandleSectionReply();
        break;
    case TEffect::KeptOnly:
        break;
    }
}

// ---- content ----

void TEncoderForm::CreateContent() {
    PageControl1 = AddPageControl("PageControl1");
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    TabSheet3 = AddTabSheet(PageControl1, "TabSheet3");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    TabSheet5 = AddTabSheet(PageControl1, "TabSheet5");
    TabSheet4 = AddTabSheet(PageControl1, "TabSheet4");
    TabSheet6 = AddTabSheet(PageControl1, "TabSheet6");
    CreateChannelPage();
    CreateMultiplexPage();
    CreateParameterPage();
    CreateIpOutputPage();
    CreatePidMapPage();
    // Both start hidden; ApplyEdition shows TabSheet5 again when the device's edition has an IP
    // output.
    for (QWidget* sheet : {TabSheet4, TabSheet5})
        ShowTabSheet(PageControl1, sheet, false);
    PageControl1->SetActivePage(TabSheet1);
    // Attached after the first page is chosen, so choosing it does not run the handler.
    PageControl1->OnChange = [this] { PageControl1Change(); };
    // The device's connection, as the channel found it before the content.
    EnableLinkControls(ChannelConnected());
}

void TEncoderForm::CreateMultiplexPage() {
    auto* sheet = new QHBoxLayout(TabSheet3);
    auto* left = new QVBoxLayout;
    TSTreeView = new plat::TCheckTree(TabSheet3);
    TSTreeView->setObjectName("TSTreeView");
    TSTreeView->SetImages(&SharedTreeImages());
    left->addWidget(TSTreeView, 1);
    auto* buttons = new QHBoxLayout;
    Button15 = NewButton(TabSheet3, "Button15", "Button15", [this] { Button15Click(); });
    Button16 = NewButton(TabSheet3, "Button16", "Button16", [this] { Button16Click(); });
    Button6 = NewButton(TabSheet3, "Button6", "Button6", [this] { Button6Click(); });
    Button6->hide();
    Button1 = NewButton(TabSheet3, "Button1", "Button1", [this] { Button1Click(); });
    Button1->hide();
    // Wired to Button3Click, the same upload that the PsiUpload step of a write-all runs.
    Button11 = NewButton(TabSheet3, "Button11", "Button11", [this] { Button3Click(); });
    TSTreeView->OnChange = [this](plat::TTreeNode* node) { TSTreeViewChange(node); };
    TSTreeView->OnChanging = [this](plat::TTreeNode* node, bool& allow) { TSTreeViewChanging(node, allow); };
    TSTreeView->OnStateChange = [this](plat::TTreeNode* node) { TSTreeViewStateChange(node); };
    for (plat::TButton* b : {Button15, Button16, Button6, Button1, Button11})
        buttons->addWidget(b);
    left->addLayout(buttons);
    sheet->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    auto* pages = new QWidget(TabSheet3);
    right->addWidget(pages, 1);
    CreateTreePages(pages);
    sheet->addLayout(right, 1);

    // The form's nodes, in the window's language.
    plat::TTreeNode* input = TSTreeView->Items.AddChild(nullptr, WindowTexts.text("TSIN"));
    for (const char* group : {"CAT", "PMT", "NIT"})
        TSTreeView->Items.AddChild(input, QString::fromLatin1(group));
    plat::TTreeNode* channels = TSTreeView->Items.AddChild(nullptr, WindowTexts.text("ENChannel"));
    for (int k = 0; k < kChannels; ++k) {
        // The node carries a pointer straight into ChannelParams, so the records have to stay
        // where they are for as long as the tree lives.
        TsChannelNodes[size_t(k)] = TSTreeView->Items.AddChildObject(channels, ChannelText(k), &ChannelParams[size_t(k)]);
        TsChannelNodes[size_t(k)]->SetStateIndex(ChannelParams[size_t(k)][rec::Carried] ? plat::csChecked
                                                                                         : plat::csUnchecked);
    }
    TsOutputRoot = TSTreeView->Items.AddChild(nullptr, WindowTexts.text("TSOUT"));
    TsInputRoot = input;
    for (plat::TTreeNode* node : TSTreeView->Items)
        node->Expand(false);
    for (plat::TCheckTree* tree : {TSTreeView, ChanelList})
        tree->OnCustomDrawItem = [this](plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                        plat::TNodeDraw& draw) { ChanelListCustomDrawItem(node, state, draw); };
}

void TEncoderForm::ChanelListCustomDrawItem(plat::TTreeNode*, const plat::TCustomDrawState& state,
                                            plat::TNodeDraw& draw) {
    DrawBlueNode(state, draw, TNodeShade::SelectedWins);
}


// Takes the node pointers afresh from both trees, matching them to channels by order. With a
// ChannelCount of 2, slots 0 and 1 get the first two nodes and the others become null. A count
// outside 1 to kChannels leaves everything as it was.
void TEncoderForm::ChannelNodesFromTrees() {
    if (ChannelCount < 1 || ChannelCount > kChannels)
        return;
    plat::TTreeNode* node = ChanelList->Items.GetFirstNode();
    for (int k = 0; k < kChannels; ++k) {
        ChannelNodes[size_t(k)] = k < ChannelCount ? node : nullptr;
        if (node)
            node = node->getNextSibling();
    }
    // The channels hang under the second root, after the input.
    plat::TTreeNode* channels = TSTreeView->Items.GetFirstNode() ? TSTreeView->Items.GetFirstNode()->getNextSibling()
                                                                 : nullptr;
    plat::TTreeNode* ts = channels ? channels->getFirstChild() : nullptr;
    for (int k = 0; k < kChannels; ++k) {
        TsChannelNodes[size_t(k)] = k < ChannelCount ? ts : nullptr;
        if (ts) {
            if (k < ChannelCount)
                ts->SetData(&ChannelParams[size_t(k)]);
            ts = ts->getNextSibling();
        }
    }
}

// The first show builds the controls and starts a full read; later ones just refresh the input
// states. FirstShowPending also holds back ReadConfig and WriteConfig until then.
void TEncoderForm::FormShow() {
    const bool first = FirstShowPending;
    if (first) {
        FirstShowPending = false;
        BuildContent();
    }
    try {
        ChannelNodesFromTrees();
        // The output root is the third one, hence two steps from the input root; the check in
        // between avoids stepping on from a null node.
        TsInputRoot = TSTreeView->Items.GetFirstNode();
        if (TsInputRoot && TsInputRoot->getNextSibling())
            TsOutputRoot = TsInputRoot->getNextSibling()->getNextSibling();
        if (OwnFlag && !first) {
            ShowInputStates();
            RadioButton2Click();
        }
        if (first) {
            Reading = true;
            OwnFlag = true;
            ReadAll();
            Log(WindowTexts.text("ReadingParameter"));
        }
    } catch (const std::exception&) {
    }
}

// ---- the channel's events ----

void TEncoderForm::HandleDeviceMessage(TMessage& message) {
    // The base class handles the message first; the convention shared by the encoder windows then
    // works with this form's own counters.
    TBaseForm::HandleDeviceMessage(message);
    try {
        HandleConvention(message, PendingAcks, PendingPolls);
    } catch (const std::exception&) {
    }
}

// Follows the device's connection. GroupBox1 is switched on here but not off, unlike in
// SetPsiControls, which in turn leaves ChanelList alone.
void TEncoderForm::EnableLinkControls(bool on) {
    if (!ContentBuilt())
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{TSTreeView, ChanelList, Button15, Button16, Button11, GroupBox11,
                                                      GroupBox3, GroupBox14, GroupBox13})
        w->setEnabled(on);
    if (on)
        GroupBox1->setEnabled(true);
}

// Locks the controls during a read-all. The guard is needed because the widgets do not exist
// before the content is built.
void TEncoderForm::SetPsiControls(bool on) {
    if (!ContentBuilt())
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{TSTreeView, GroupBox1, Button15, Button16, Button11, GroupBox11,
                                                      GroupBox3, GroupBox14, GroupBox13})
        w->setEnabled(on);
}

void TEncoderForm::EnablePsiControls() {
    SetPsiControls(true);
}

void TEncoderForm::DisablePsiControls() {
    SetPsiControls(false);
}

// A save these end names what it left out last: events run under its box,
// and the window must already stand as the link does.
void TEncoderForm::DeviceLoggedInDone() {
    // A new login ends any write-all under way, since the acknowledgements it was waiting for
    // belong to the old connection.
    WriteStep = -1;
    SearchActive = false;
    EnableLinkControls(true);
    // Before the first show nothing is queued, as FormShow starts its own full read.
    if (!FirstShowPending)
        CommandQueue.AddStrings(Model.loggedInReads);
    TellSaveLeftOut();
}

void TEncoderForm::DeviceDisconnectedDone() {
    // Dropped with the link, so the first write after a reconnect does not set off a read-back
    // meant for the earlier upload.
    ReadBackAfterSave = false;
    WriteStep = -1;
    SearchActive = false;
    if (OwnFlag)
        EnableLinkControls(false);
    TellSaveLeftOut();
}

// Only finished writes move a write-all on; outside one, with WriteStep at -1, nothing happens.
void TEncoderForm::CountDone(bool read) {
    // A read's PSI controls come back with its last program (or its failure).
    if (read)
        return;
    if (WriteStep != -1)
        WriteConfig();
}

// ---- read-all and write-all ----

void TEncoderForm::ReadAll() {
    // The nodes can carry pointers to table entries, as the CAT nodes do, so they go before
    // ResetWorkingTables clears the tables.
    for (const char* group : {"PMT", "CAT", "NIT"})
        if (plat::TTreeNode* node = PsiGroup(QString::fromLatin1(group)))
            node->DeleteChildren();
    // Set, not added to, so what was counted before is dropped. The count and the command list are
    // obtained separately from the model; a change to one has to be checked against the other.
    PendingAcks = Model.readAllCount;
    const QStringList commands = ReadAllCommands(Model);
    DisablePsiControls();
    BeginReadBack();
    SearchActive = false;
    ResetWorkingTables();
    ReadBackBlockCount = 0;
    SectionIndex = 0;
    // Queued last, when the tables, counters and flags are ready for the first reply.
    CommandQueue.AddStrings(commands);
}

void TEncoderForm::ReadConfig() {
    if (FirstShowPending)
        return;
    if (RefuseWhileBusy(PendingAcks))
        return;
    Log(WindowTexts.text("ReadingConfig"));
    Reading = true;
    ReadAll();
}

// Performs one step of a write-all per call. The first call finds WriteStep at -1 and starts at 0;
// each step queues its commands and raises WriteStep, and CountDone calls again when they are
// acknowledged, until the End action puts it back to -1.
void TEncoderForm::WriteConfig() {
    if (FirstShowPending)
        return;
    BuildContent();
    if (RefuseWhileBusy(PendingAcks))
        return;
    if (WriteStep == -1) {
        WriteStep = 0;
        m_psiLeftOut = false;
        // One box for the whole save: what the device has not sent whole
        // and the user has not changed stays out of every step; the upload's
        // box names it, or its own as the save ends.
        std::vector<int> ids;
        for (int k = 0; k < ChannelCount; ++k)
            for (const int id : ChannelItemIds(k))
                ids.push_back(id);
        ids.insert(ids.end(), {0x09AC, 0x09A1, 0x09A2, 0x09A3});
        // Only the IP output item of the device's kind is judged, and none if the page is not
        // shown.
        if (IpOutputShown())
            ids.push_back(IpOutputIptv() ? 0x09F2 : 0x09F0);
        ids.insert(ids.end(), {0x09B0, 0x09D5});
        m_saveLeftOut.clear();
        for (const int id : ids)
            if (!ItemSendable(id) && std::find(m_saveLeftOut.begin(), m_saveLeftOut.end(), id) == m_saveLeftOut.end())
                m_saveLeftOut.push_back(id);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{ChanelList, TSTreeView, GroupBox1})
        w->setEnabled(false);
    const TWriteAction action = WriteStepAction(WriteStep, ChannelCount);
    // Remembered because a step may open a box and let events run: a login or disconnect then sets
    // WriteStep to -1, and the comparisons below notice it.
    const int step = WriteStep;
    m_stepLeftOut = false;
    std::exception_ptr failure;
    try {
        switch (action.kind) {
        case TWriteAction::Channel:
            // Button8Click takes no channel, so the channel of this step is made the selected one
            // first.
            if (plat::TTreeNode* node = ChannelNodes[size_t(action.channel)])
                ChanelList->SetSelected(node);
            Button8Click();
            break;
        case TWriteAction::TsParameters:
            Button14Click();
            break;
        case TWriteAction::IpOutput:
            Button17Click();
            break;
        case TWriteAction::PsiUpload:
            Button3Click();
            break;
        case TWriteAction::End:
            // The PSI controls come back with the read-back of the upload,
            // or here when the upload sent nothing.
            ChanelList->setEnabled(true);
            if (std::exchange(m_psiLeftOut, false))
                for (QWidget* w : std::initializer_list<QWidget*>{TSTreeView, GroupBox1})
                    w->setEnabled(true);
            // Cleared before the box, so events under it already see the save as over. It also
            // makes the checks below fail, and the method ends without another step.
            WriteStep = -1;
            TellSaveLeftOut();
            break;
        }
    } catch (const std::exception&) {
        // A step's conversion error ends the save like a refusal; its box
        // is the application's.
        failure = std::current_exception();
    }
    // A step with nothing to send goes on with the next.
    if (std::exchange(m_stepLeftOut, false) && !failure && WriteStep == step && PendingAcks < 1) {
        // Counted from 0 from here on, as after a step that queued.
        PendingAcks = 0;
        ++WriteStep;
        WriteConfig();
        return;
    }
    // A step that refused (and queued nothing) gets no acknowledgement to go
    // on from: the save ends here.
    if (WriteStep == step && PendingAcks < 1) {
        WriteStep = -1;
        for (QWidget* w : std::initializer_list<QWidget*>{ChanelList, TSTreeView, GroupBox1})
            w->setEnabled(true);
        Log(WindowTexts.text("ConError"));
        if (failure) {
            // The application's box alone.
            m_saveLeftOut.clear();
            plat::handleException(failure);
        } else {
            TellSaveLeftOut();
        }
        return;
    }
    // Reached when the step failed after it had queued something: the error is shown, and the
    // acknowledgements still carry the save on.
    if (failure)
        plat::handleException(failure);
    // Raised after the step, so the next acknowledgement finds the following one. A save that has
    // ended meanwhile must stay at -1.
    if (WriteStep != -1)
        ++WriteStep;
}

// ---- edition and version ----

void TEncoderForm::ApplyEdition() {
    DeviceEdition = uint8_t(ItemCopies.Value(0x09A6, 0, 1));
    const TEdition edition = EditionOf(DeviceEdition);
    ShowTabSheet(PageControl1, TabSheet5, edition.ipOutput);
    if (!edition.ipOutput)
        return;
    const bool iptv = edition.iptv;
    if (iptv) {
        ShowForm(DeviceKey(), TabSheet5, Glob ? Glob->GetLanguage() : 2, 6, &TEncoderForm::IpOutputSendHandler);
        // What the library's new window starts from is not the operator's.
        if (m_loadedIpBlock.isEmpty())
            m_loadedIpBlock = IpOutputWindowBlock();
    }
    // Put at the front, so the IP block is asked for ahead of what is already queued; the extra
    // count is for its reply.
    CommandQueue.Insert(0, iptv ? QStringLiteral("0102000409F20000") : QStringLiteral("0102000409F00000"));
    PendingAcks += 1;
    for (QWidget* w : BasicIpControls)
        w->setVisible(!iptv);
    Button17->setVisible(!iptv);
    if (!iptv)
        HideForm(DeviceKey());
}

void TEncoderForm::ApplyVersion() {
    const QByteArray bytes = ItemCopies.Data(0xFFF0);
    const auto b = [&bytes](int i) { return uint8_t(bytes[i]); };
    // A device whose first version byte is not the model's locks the whole window.
    if (b(0) == Model.versionByte) {
        setEnabled(true);
    } else {
        setEnabled(false);
        Tell(QStringLiteral("vererror"), plat::MsgIcon::Error);
    }
    GroupBox24->setVisible(b(Model.pictureRuleByte) >= Model.pictureRuleMin);
    const int k = ChannelCountOf(b(3));
    // Zero or an impossible count removes nothing, and a full set has nothing to remove.
    if (k >= 1 && k < kChannels)
        KeepChannelNodes(k);
    // Compares with the old count, so it must stay ahead of the assignment below. If the window
    // was cut to 2 channels and the device now reports 4, the deleted nodes cannot be brought back
    // here; the connections are closed and so is the main window.
    if (ChannelCount < k) {
        // The window is built again with all its channels by a new start;
        // embedded in a host there is no program of our own to start.
        if (!HostedMode)
            RestartFlag = 1;
        if (Glob)
            Glob->DisconnectAll();
        if (FormMain)
            FormMain->close();
    }
    ChannelCount = k;
    // The bits of channels the device does not have are no channel's: they
    // go as the device sent them.
    if (k >= 1 && k <= kChannels)
        ItemCopies.SentBits(0x09AC, 0, uint8_t((1 << k) - 1));
}

// Removes the channels from count upwards: with a count of 2 out of 4, slots 2 and 3 lose their
// nodes and their record contents.
void TEncoderForm::KeepChannelNodes(int count) {
    for (int k = count; k < kChannels; ++k) {
        if (ChannelNodes[size_t(k)])
            std::exchange(ChannelNodes[size_t(k)], nullptr)->Delete();
        if (TsChannelNodes[size_t(k)])
            std::exchange(TsChannelNodes[size_t(k)], nullptr)->Delete();
        ClearRecord(ChannelParams[size_t(k)]);
        // Nor is it carried: its output flag goes as the write's own.
        ChannelParams[size_t(k)][rec::Carried] = 0;
        SentOutputFlags[size_t(k)] = 0;
    }
}

// Brings the check mark in line with the record; channels that were removed have no node and are
// passed over.
void TEncoderForm::CheckTsNode(int k) {
    if (plat::TTreeNode* node = TsChannelNodes[size_t(k)])
        node->SetStateIndex(ChannelParams[size_t(k)][rec::Carried] ? plat::csChecked : plat::csUnchecked);
}

// ---- small handlers ----

void TEncoderForm::PageControl1Change() {
    // The tree is disabled during a read-all, when its nodes are being replaced, so the selection
    // is not shown again then.
    if (TSTreeView->isEnabled())
        TSTreeViewChange(TSTreeView->Selected());
    if (PageControl1->ActivePage() == TabSheet5)
        SendProgramsToIpOutput();
}

// Commits a half-typed value before the selection moves; afterwards it would be stored in the
// newly chosen channel. An empty edit is passed over.
void TEncoderForm::ChanelListChanging(plat::TTreeNode*, bool&) {
    for (plat::TEdit* edit : {Edit1, Edit8, Edit2, Edit3, Edit4, Edit5})
        if (edit->hasFocus() && !edit->Text().isEmpty()) {
            // The edit's exit check stores the value in the channel being left.
            ChanelList->setFocus(Qt::OtherFocusReason);
            // Normally the change of focus runs the exit check. If the edit kept the focus, the
            // check is called directly.
            if (edit->hasFocus() && edit->OnExit)
                edit->OnExit();
            break;
        }
}

void TEncoderForm::IPEdit1Exit(TIPEdit* edit) {
    edit->SetIPString(edit->IPString());
}

// ---- uniqueness ----

TValueView TEncoderForm::ValueView() {
    TValueView view;
    for (int k = 0; k < kChannels; ++k)
        view.channels[size_t(k)] = &ChannelParams[size_t(k)];
    const size_t programs = OutputPatList.size();
    // The output PAT list sets the number of rows; the other lists may be shorter. With 3 output
    // and 2 input programs, the third row has null for its input entries, so users of the view
    // must allow for that.
    for (size_t j = 0; j < programs; ++j)
        view.programs.push_back({j < InputPatList.size() ? InputPatList[j] : nullptr, OutputPatList[j],
                                 j < InputPmtList.size() ? InputPmtList[j] : nullptr,
                                 j < OutputPmtList.size() ? OutputPmtList[j] : nullptr});
    if (TSTreeView)
        for (plat::TTreeNode* node : TSTreeView->Items)
            if (node->Text() == QLatin1String("CAT") && node->Level() == 1)
                for (plat::TTreeNode* c = node->getFirstChild(); c; c = c->getNextSibling())
                    view.cat.push_back(static_cast<TCatInfo*>(c->Data()));
    for (const TCatInfo* c = SectionSet ? SectionSet->FoundCat : nullptr; c; c = c->next)
        view.inputCat.push_back(c);
    if (ListView1)
        for (int i = 0; i < ListView1->Items.Count(); ++i) {
            const plat::TListItem* item = ListView1->Items[i];
            // A row without a new PID still adds an empty string, so positions in the view stay
            // equal to rows in the list.
            view.pidMapNewPids << (item->SubItems.Count() > 0 ? item->SubItems[0] : QString());
        }
    return view;
}

// Builds a fresh view on each call, so the answer reflects the records and the tree as they are
// now.
bool TEncoderForm::IsValueInUse(const QString& value, int kind, int position, int code, int program) {
    return enc::IsValueInUse(ValueView(), value, kind, position, code, program);
}

// The result is empty when the search finds no free value, so callers have to test it.
std::optional<QString> TEncoderForm::NextFreeValue(const QString& start, int kind, int position, int code,
                                                   int program) {
    return enc::NextFreeValue(ValueView(), start, kind, position, code, program);
}

void TEncoderForm::ReplacePid(const QString& oldPid, const QString& newPid) {
    // Channels, programs and CAT entries are reached through pointers, so replacements there
    // change the form's own data. The PIDs of the map list are copies of its texts.
    TValueView view = ValueView();
    enc::ReplacePid(view, oldPid, newPid);
}
