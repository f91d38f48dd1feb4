/*
 * Shows and edits the parameter block of a four-channel encoder and sends the changes back to the
 * device. A reply item fills two copies in StateItem: DeviceBlock keeps what the device sent,
 * while EditedBlock also takes what the controls store through StoreField and StoreText.
 * ReceivedBytes says how far into the block the device's data reaches and Typed says which bytes
 * the operator changed; together they decide which items WriteConfig may send. The channel
 * controls are shared by the channels, so their handlers first ask SelectedChannel whose field
 * they mean. A value entered in an edit reaches the block only when its commit function accepts
 * it, and WriteConfig runs the focused edit's commit before it builds the command.
 */
#include "devmgr/devices/Encoder_4.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/Main.h"
#include "devmgr/devices/EncoderShared.h"
#include "devmgr/psi/DescriptorPages.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace enc4;

namespace {

// Every key of an edit goes through; Enter commits.
constexpr int kAllKeys = -1;

// Each row holds a key, which is also the control's object name, then the Chinese and the English
// text. The captions of GroupBox2, GroupBox3 and GroupBox4 must start with a one-character number,
// because that first character is cut off and replaced by the selected channel's number.
const std::vector<plat::TranslatedText>& Encoder4Texts() {
    static const std::vector<plat::TranslatedText> texts = {
        {"GroupBox12", "参数设置", "Parameter Setting"},
        {"TabSheet1", "通道参数设置", "Channel Parameter Settings"},
        {"TabSheet2", "公用参数设置", "Public Parameter Settings"},
        {"TabSheet3", "MAC", "MAC"},
        {"GroupBox3", "1:视频参数", "1:Video Parameters"},
        {"GroupBox2", "1:音频参数", "1:Audio Parameters"},
        {"GroupBox4", "1:系统参数", "1:System Parameters"},
        {"GroupBox5", "码率", "Bit Rate"},
        {"GroupBox6", "SDT 开关", "Enable SDT"},
        {"GroupBox7", " TS_ID ", " TS_ID "},
        {"Label1", "模式", "Mode"},
        {"Label2", "GOP 结构", "GOP Types"},
        {"Label3", "解析度", "Resolution"},
        {"Label4", "亮度", "Brightness"},
        {"Label5", "对比度", "Contrast"},
        {"Label6", "饱和度", "Saturation"},
        {"Label7", "色调", "Hue"},
        {"Label8", "编码方式", "Layer"},
        {"Label9", "采样率", "Sampling Rate"},
        {"Label14", "输出码率", "Bit Rate"},
        {"Label15", "模式", "Mode"},
        {"Label16", "PMT_PID(Hex)", "PMT_PID(Hex)"},
        {"Label17", "Video_PID(Hex)", "Video_PID(Hex)"},
        {"Label18", "Audio_PID(Hex)", "Audio_PID(Hex)"},
        {"Label19", "PCR_PID(Hex)", "PCR_PID(Hex)"},
        {"Label20", "节目编号", "Program No."},
        {"Label21", "节目名称", "Program Name"},
        {"Label22", "节目提供商", "Program Provider"},
        {"Label23", "通道输出码流", "Output Bit Rate"},
        {"Label24", "Kbps", "Kbps"},
        {"Label25", "总输出码率", "Total Output BitRate"},
        {"Label26", "Kbps", "Kbps"},
        {"Label27", "TS_ID(Hex)", "TS_ID(Hex)"},
        {"RadioButton3", "插入", "Insert"},
        {"RadioButton4", "不插入", "No Insert"},
    };
    return texts;
}

} // namespace

// With four channels the mask is (1 << 4) - 1 = 0x0F, one bit for each channel's switch. The reply
// rules are set here, before a command can be queued.
TEncoder_4_Form::TEncoder_4_Form(QWidget* parent) : TBaseForm(parent) {
    // The switch byte holds a bit per channel.
    Typed.SentBits(OffsetOf(Switches), uint8_t((1 << enc4::kChannels) - 1));
    setWindowTitle(QString::fromUtf8("4路编码器"));
    WindowTexts.add(enc::EncoderTexts());
    WindowTexts.add(Encoder4Texts());
    // A data frame completes a read or the write's read-back; "01080000"
    // completes a write command.
    ReplyRules.dataFrameCompletes = true;
    // The same kind of frame ends a plain read and the read-back after a write, so the log text
    // depends on which of the two is running; WriteConfig sets Writing for that.
    ReplyRules.dataFrameLog = TDoneLog::ByWriting;
    ReplyRules.completionLog = TDoneLog::Save;
    ReplyRules.readLog = "ReadYes";
    ReplyRules.saveLog = "SaveOK";
}

// The object name doubles as the key of the caption, so a group made here needs a row of that name
// in the window's texts.
QGroupBox* TEncoder_4_Form::NewGroup(QWidget* parent, const QString& name) {
    auto* box = new QGroupBox(parent);
    box->setObjectName(name);
    WindowTexts.bind(box, name);
    return box;
}

// Makes an edit whose value is taken on leaving it or on Enter. `keys` is either a psi::TKeyFilter
// cast to int or kAllKeys, which leaves the typed characters unfiltered. The commit returns false
// when it refuses the value; the event handlers drop that result, but CommitFocusedEdit needs it.
plat::TEdit* TEncoder_4_Form::NewCommitEdit(QWidget* parent, const QString& name, const QString& text,
                                            int maxLength, const QString& hint, int keys,
                                            std::function<bool()> commit) {
    plat::TEdit* edit = NewEdit(parent, name, text, maxLength, hint);
    const auto run = [commit] { commit(); };
    if (keys == kAllKeys) {
        // The key comes by reference, and clearing it tells the caller that Enter has been used
        // up.
        edit->OnKeyPress = [run](QChar& key) {
            if (key == u'\r') {
                key = QChar();
                run();
            }
        };
        edit->OnExit = run;
    } else {
        psi::CommitOnExit(edit, psi::TKeyFilter(keys), run);
    }
    // `run` captured its own copy of `commit` above, so the function may be moved into the list
    // only now; moved earlier, the handlers would hold an empty function and throw when called.
    m_commits.emplace_back(edit, std::move(commit));
    return edit;
}

// Builds the controls group by group and attaches the channel list's handlers last.
// ChanelListChange fills the combo boxes, scroll bars and edits, so these have to exist before a
// selection can be reported.
void TEncoder_4_Form::CreateContent() {
    auto* outer = new QVBoxLayout(this);
    GroupBox12 = NewGroup(this, "GroupBox12");
    outer->addWidget(GroupBox12);
    auto* row = new QHBoxLayout(GroupBox12);

    ChanelList = new plat::TCheckTree(GroupBox12);
    ChanelList->setObjectName("ChanelList");
    ChanelList->SetImages(&SharedTreeImages());
    ChanelList->setFixedWidth(140);
    row->addWidget(ChanelList);
    // Channels count from 0 in the code and from 1 in the texts: channel 0 takes the text
    // \"Node1\". The node pointers are kept in channel order, since SelectedChannel finds the
    // channel by comparing pointers.
    for (int c = 0; c < ChannelCount; ++c) {
        plat::TTreeNode* node = ChanelList->Items.Add(nullptr, QString());
        WindowTexts.bind([node](const QString& t) { node->SetText(t); }, QStringLiteral("Node%1").arg(c + 1),
                         ChanelList);
        node->SetStateIndex(plat::csUnchecked);
        node->SetImageIndex(TreeImageOffline);
        node->SetSelectedIndex(TreeImageOffline);
        ChannelNodes[size_t(c)] = node;
    }

    auto* right = new QWidget(GroupBox12);
    row->addWidget(right, 1);
    PageControl1 = AddPageControl("PageControl1", right);
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    TabSheet3 = AddTabSheet(PageControl1, "TabSheet3");

    // ---- channel parameters ----
    auto* channelPage = new QHBoxLayout(TabSheet1);
    // The bound function reads m_captionChannel when it runs, not when it is bound, so setting the
    // texts again, as for another language, keeps the number. With m_captionChannel 2, \"1:Video
    // Parameters\" becomes \"3:Video Parameters\".
    const auto captioned = [this](QGroupBox* box) {
        // The first character is the selected channel's number.
        WindowTexts.bind([this, box](const QString& t) { box->setTitle(QString::number(m_captionChannel + 1) + t.mid(1)); },
                         box->objectName(), box);
    };
    GroupBox3 = new QGroupBox(TabSheet1);
    GroupBox3->setObjectName("GroupBox3");
    captioned(GroupBox3);
    auto* video = new QGridLayout(GroupBox3);
    int line = 0;
    // Puts a label, its control and an optional third widget in one grid row and moves the row
    // counter on through the reference. The label gets the control's parent, so the control must
    // already sit in its group box.
    const auto add = [this](QGridLayout* grid, int& at, const char* label, QWidget* control, QWidget* after = nullptr) {
        grid->addWidget(NewLabel(control->parentWidget(), label, label), at, 0);
        grid->addWidget(control, at, 1);
        if (after)
            grid->addWidget(after, at, 2);
        ++at;
    };
    ComboBox1 = NewComboBox(GroupBox3, "ComboBox1", {"Automatic", "PAL", "NTSC"}, {}, 0);
    ComboBox3 = NewComboBox(GroupBox3, "ComboBox3", {"IP", "IBP", "IBBP"}, {}, 1);
    ComboBox2 = NewComboBox(GroupBox3, "ComboBox2", {"D1", "HD1", "SIF", "2/3D1", "3/4D1"}, {}, 0);
    for (plat::TComboBox* combo : {ComboBox1, ComboBox3, ComboBox2})
        combo->OnChange = [this, combo] { ComboBoxChange(combo); };
    add(video, line, "Label1", ComboBox1);
    add(video, line, "Label2", ComboBox3);
    add(video, line, "Label3", ComboBox2);
    const char* scrollCaptions[4] = {"Label4", "Label5", "Label6", "Label7"};
    std::array<plat::TScrollBar*, 4> bars{};
    std::array<QLabel*, 4> values{};
    for (int s = 0; s < 4; ++s) {
        // Positions up to 255 suit the first three bars; the fourth gets its own signed range
        // below. The value labels are named Label10 to Label13, in the order of the bars.
        bars[size_t(s)] = NewScrollBar(GroupBox3, QStringLiteral("ScrollBar%1").arg(s + 1), 255, {});
        values[size_t(s)] = new QLabel(QStringLiteral("0"), GroupBox3);
        values[size_t(s)]->setObjectName(QStringLiteral("Label%1").arg(10 + s));
        values[size_t(s)]->setMinimumWidth(30);
    }
    ScrollBar1 = bars[0], ScrollBar2 = bars[1], ScrollBar3 = bars[2], ScrollBar4 = bars[3];
    Label10 = values[0], Label11 = values[1], Label12 = values[2], Label13 = values[3];
    // Hue is signed, unlike the other three picture values. ScrollBarScroll casts it to an
    // unsigned value for storing and ShowChannel reads it back through HueOf.
    ScrollBar4->SetRange(-127, 128);
    for (int s = 0; s < 4; ++s) {
        plat::TScrollBar* bar = bars[size_t(s)];
        // OnChange only refreshes the number beside the bar, while OnScroll stores the value. Kept
        // apart, they let ShowChannel set positions without writing through the change handler.
        bar->OnChange = [this, bar] { ScrollBarChange(bar); };
        bar->OnScroll = [this, bar] { ScrollBarScroll(bar); };
        add(video, line, scrollCaptions[s], bar, values[size_t(s)]);
    }
    video->setRowStretch(line, 1);
    video->setColumnStretch(1, 1);
    channelPage->addWidget(GroupBox3, 1);

    auto* rightColumn = new QVBoxLayout;
    channelPage->addLayout(rightColumn, 1);
    GroupBox2 = new QGroupBox(TabSheet1);
    GroupBox2->setObjectName("GroupBox2");
    captioned(GroupBox2);
    auto* audio = new QGridLayout(GroupBox2);
    line = 0;
    ComboBox4 = NewComboBox(GroupBox2, "ComboBox4", {"Layer1", "Layer2"}, {}, 1);
    ComboBox5 = NewComboBox(GroupBox2, "ComboBox5", {"32K", "44.1K", "48K"}, {}, 1);
    ComboBox7 = NewComboBox(GroupBox2, "ComboBox7", {"128Kbps", "256Kbps", "384Kbps"}, {}, 0);
    ComboBox6 = NewComboBox(GroupBox2, "ComboBox6", {"立体声", "联合立体声", "双声道", "单声道"},
                            {"Stereo", "Combine Stereo", "Dual Audio", "Single Audio"}, 0);
    ComboBox5->OnChange = [this] { ComboBoxChange(ComboBox5); };
    ComboBox4->OnChange = [this] { ComboBox4Change(ComboBox4); };
    ComboBox7->OnChange = [this] { ComboBox7Change(); };
    ComboBox6->OnChange = [this] { ComboBox6Change(); };
    add(audio, line, "Label8", ComboBox4);
    add(audio, line, "Label9", ComboBox5);
    add(audio, line, "Label14", ComboBox7);
    add(audio, line, "Label15", ComboBox6);
    audio->setColumnStretch(1, 1);
    rightColumn->addWidget(GroupBox2);

    GroupBox4 = new QGroupBox(TabSheet1);
    GroupBox4->setObjectName("GroupBox4");
    captioned(GroupBox4);
    auto* system = new QGridLayout(GroupBox4);
    line = 0;
    const int hexKeys = int(psi::TKeyFilter::Hex);
    const int digitKeys = int(psi::TKeyFilter::Digits);
    const QString pidHint = QStringLiteral("0020---1FFE");
    // Takes a pointer to the member, not the edit itself, because the member is assigned only
    // after this call returns. The commit looks it up when it runs, and by then it points to the
    // finished edit.
    const auto pidEdit = [&](const char* name, plat::TEdit* TEncoder_4_Form::*member) {
        return NewCommitEdit(GroupBox4, name, QString(), 4, pidHint, hexKeys,
                             [this, member] { return PidEditExit(this->*member); });
    };
    Edit2 = pidEdit("Edit2", &TEncoder_4_Form::Edit2);
    Edit4 = pidEdit("Edit4", &TEncoder_4_Form::Edit4);
    Edit5 = pidEdit("Edit5", &TEncoder_4_Form::Edit5);
    Edit3 = pidEdit("Edit3", &TEncoder_4_Form::Edit3);
    Edit1 = NewCommitEdit(GroupBox4, "Edit1", QString(), 5, QString(), digitKeys, [this] { return Edit1Exit(); });
    Edit6 = NewCommitEdit(GroupBox4, "Edit6", QString(), 20, QString(), kAllKeys, [this] { return TextEditExit(Edit6); });
    Edit7 = NewCommitEdit(GroupBox4, "Edit7", QString(), 21, QString(), kAllKeys, [this] { return TextEditExit(Edit7); });
    Edit8 = NewCommitEdit(GroupBox4, "Edit8", QStringLiteral("6000"), 5, QStringLiteral("1000Kbps---15000Kbps"),
                          digitKeys, [this] { return Edit8Exit(); });
    add(system, line, "Label16", Edit2);
    add(system, line, "Label17", Edit4);
    add(system, line, "Label18", Edit5);
    add(system, line, "Label19", Edit3);
    add(system, line, "Label20", Edit1);
    add(system, line, "Label21", Edit6);
    add(system, line, "Label22", Edit7);
    add(system, line, "Label23", Edit8, NewLabel(GroupBox4, "Label24", "Label24"));
    system->setColumnStretch(1, 1);
    rightColumn->addWidget(GroupBox4);
    rightColumn->addStretch(1);

    // ---- public parameters ----
    auto* publicPage = new QVBoxLayout(TabSheet2);
    GroupBox5 = NewGroup(TabSheet2, "GroupBox5");
    auto* rate = new QGridLayout(GroupBox5);
    line = 0;
    Edit9 = NewCommitEdit(GroupBox5, "Edit9", QStringLiteral("38000"), 5, QStringLiteral("1000---99999Kbps"),
                          digitKeys, [this] { return Edit9Exit(); });
    add(rate, line, "Label25", Edit9, NewLabel(GroupBox5, "Label26", "Label26"));
    publicPage->addWidget(GroupBox5);
    GroupBox6 = NewGroup(TabSheet2, "GroupBox6");
    auto* sdt = new QHBoxLayout(GroupBox6);
    RadioButton3 = new plat::TRadioButton(GroupBox6);
    RadioButton3->setObjectName("RadioButton3");
    RadioButton4 = new plat::TRadioButton(GroupBox6);
    RadioButton4->setObjectName("RadioButton4");
    for (plat::TRadioButton* r : {RadioButton3, RadioButton4}) {
        WindowTexts.bind(r, r->objectName());
        r->OnClick = [this] { RadioButton4Click(); };
        sdt->addWidget(r);
    }
    publicPage->addWidget(GroupBox6);
    GroupBox7 = NewGroup(TabSheet2, "GroupBox7");
    auto* tsid = new QGridLayout(GroupBox7);
    line = 0;
    Edit10 = NewCommitEdit(GroupBox7, "Edit10", QStringLiteral("0000"), 4, QStringLiteral("0-FFFF"), hexKeys,
                           [this] { return Edit10Exit(); });
    add(tsid, line, "Label27", Edit10);
    publicPage->addWidget(GroupBox7);
    publicPage->addStretch(1);
    // The MAC page is built but kept hidden; FormShow hides it again each time the window is shown
    // with its content made.
    ShowTabSheet(PageControl1, TabSheet3, false);

    ChanelList->OnChanging = [this](plat::TTreeNode* node, bool& allow) { ChanelListChanging(node, allow); };
    ChanelList->OnChange = [this](plat::TTreeNode* node) { ChanelListChange(node); };
    ChanelList->OnStateChange = [this](plat::TTreeNode* node) { ChanelListStateChange(node); };
    // A channel is selected from the start, because the handlers of the channel controls do
    // nothing while SelectedChannel returns -1.
    ChanelList->SetSelected(ChannelNodes[0]);
}

void TEncoder_4_Form::FormShow() {
    if (ContentBuilt())
        ShowTabSheet(PageControl1, TabSheet3, false);
    TBaseForm::FormShow();
}

// ---- reading and writing ----

void TEncoder_4_Form::ReadConfig() {
    // A new read must not start while replies are outstanding, since the count is set to 1 below
    // and would lose those still expected.
    if (RefuseWhileBusy(OutstandingCount))
        return;
    Log(WindowTexts.text("ReadP"));
    OutstandingCount = 1;
    CommandQueue.Add(QLatin1String(kReadCommand));
}

// Runs the commit of the edit that still has the focus, as when the write is started without
// leaving the edit and its OnExit has not run. Returns true when no commit edit has the focus, and
// false when the value was refused; the caller must then stop, as the block does not hold what was
// typed.
bool TEncoder_4_Form::CommitFocusedEdit() {
    const QWidget* focused = window()->focusWidget();
    for (const auto& [edit, commit] : m_commits)
        if (edit == focused)
            return commit();
    return true;
}

// Commits the focused edit, works out which items may go, builds the command from the edited and
// the device's block, and queues it with a read behind it. The commit has to come first, because
// both the marks and the command are taken from the block it changes.
void TEncoder_4_Form::WriteConfig() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    if (FirstShowPending)
        return;
    // A value typed but not yet confirmed is part of what the user saves.
    if (!CommitFocusedEdit())
        return;
    // A field the device has not sent and the user has not changed holds
    // the window's defaults: it stays out of the write.
    std::vector<int> ids;
    // An item may go for either of two reasons: the device sent the field, so the bytes around a
    // change are real, or the operator typed it. Fields without a channel are visited once, with
    // channel 0.
    std::set<int> fromDevice;
    std::set<int> typed;
    for (int f = 0; f < FieldCount; ++f) {
        for (int c = 0; c < (PerChannel(TField(f)) ? enc4::kChannels : 1); ++c) {
            ids.push_back(WriteIdOf(TField(f), c));
            if (FieldWithin(TField(f), c, ReceivedBytes))
                fromDevice.insert(ids.back());
            if (Typed.Marked(OffsetOf(TField(f), c), Spec(TField(f)).size))
                typed.insert(ids.back());
        }
    }
    // The filter accepts an id found in either set, and the second function turns an id into four
    // hex digits for display. The result becomes a set because WriteCommand asks about one id at a
    // time.
    const std::vector<int> kept = SendableItems(
        ids, [&](int id) { return typed.contains(id) || fromDevice.contains(id); },
        [](int id) { return Hex4(quint32(id)); });
    const std::set<int> sendable(kept.begin(), kept.end());
    const auto include = [&sendable](int id) { return sendable.contains(id); };
    const QString command = WriteCommand(EditedBlock, DeviceBlock, include);
    // Nothing left to send (nothing the device sent whole was changed and
    // nothing was typed): no frame without items, no success.
    if (command.size() <= 8)
        return;
    Log(WindowTexts.text("SendConfig"));
    Writing = true;
    // Sent twice, as the device expects.
    for (int i = 0; i < 2; ++i) {
        // This assigns and does not add, so the two sends count as one outstanding reply. The
        // read-back queued after the loop raises the count to 2.
        OutstandingCount = 1;
        CommandQueue.Add(command);
    }
    OutstandingCount += 1;
    CommandQueue.Add(QLatin1String(kReadCommand));
}

void TEncoder_4_Form::HandleDeviceMessage(TMessage& message) {
    TBaseForm::HandleDeviceMessage(message);
    HandleConvention(message, OutstandingCount, PollCount);
}

// Only the parameter block has a size to check: it is whole from kDataSize bytes on. Items with
// another id count as whole at any length.
bool TEncoder_4_Form::ItemWhole(int parameterId, const QByteArray& data) const {
    return parameterId != kItemId || data.size() >= kDataSize;
}

// Neither block is cleared, so the controls keep their values. With the count at 0 no field passes
// as sent by the device, and WriteConfig is left with what the operator typed.
void TEncoder_4_Form::AskedItemNeverCame(int parameterId) {
    if (parameterId != kItemId)
        return;
    // Nothing came: none of the block is the device's now.
    ReceivedBytes = 0;
    Typed.Carried(0);
}

// Decodes the hex text and lets both blocks take the same bytes, so that edited and device values
// start out equal. ReceivedBytes is the length DeviceBlock reports as taken, counted from the
// start of the block; FieldWithin and ShowParameters measure offsets against it.
void TEncoder_4_Form::StateItem(int parameterId, const QString& data) {
    if (parameterId != kItemId)
        return;
    const QByteArray bytes = QByteArray::fromHex(data.toLatin1());
    EditedBlock.Take(bytes);
    // What this item did not carry is not the device's, whatever an earlier
    // item left there.
    ReceivedBytes = DeviceBlock.Take(bytes);
    Typed.Carried(ReceivedBytes);
    // The controls show the device's values again: what was typed before a
    // read is no longer the operator's.
    if (!ItemsOfPoll())
        Typed.Unmark();
    // Without the controls the version and the tile are shown now; the
    // controls follow when the content is made.
    if (!ContentBuilt())
        ShowParameters();
}

// The item's text is not parsed here, because ShowParameters reads the block that StateItem fills.
void TEncoder_4_Form::DeviceItem(int parameterId, const QString&) {
    if (parameterId == kItemId)
        ShowParameters();
}

// Works with or without the controls: the version label and the tile are updated in both cases,
// the pages only once the content is built. The fields without a channel are shown first, then the
// switches and the selected channel.
void TEncoder_4_Form::ShowParameters() {
    const bool controls = ContentBuilt();
    if (controls) {
        if (SelectedChannel() < 0)
            ChanelList->SetSelected(ChannelNodes[0]);
        (EditedBlock.Value(SdtInsertion) == 1 ? RadioButton4 : RadioButton3)->SetChecked(true);
        Edit9->SetText(QString::number(EditedBlock.Value(TotalRate)));
        Edit10->SetText(Hex4(EditedBlock.Value(TsId)));
    }
    // The version and the alarm state only as an item carried them.
    if (ReceivedBytes > enc4::kVersionMinorAt) {
        Label79->setText(VersionText(EditedBlock));
        if (FormMain && TreeDate)
            FormMain->ShowDeviceVersion(TreeDate->DeviceId);
    }
    // An offset has arrived only when the count is greater than it: for a byte at offset 5, five
    // bytes reach offsets 0 to 4 and six are needed. Otherwise the tile keeps the state it shows.
    if (ReceivedBytes > kAlarmAt)
        if (const auto alarm = AlarmText(EditedBlock.Byte(kAlarmAt), Glob && Glob->GetLanguage() == 1))
            enc::ShowTileStatus(StateTile, alarm->alarm, alarm->text);
    if (!controls)
        return;
    ShowChannelSwitches();
    if (const int c = SelectedChannel(); c >= 0)
        ShowChannel(c);
}

// Bit c of the switch field belongs to channel c: a value of 5 (binary 0101) checks the first and
// third nodes. Should setting a node's state run ChanelListStateChange, the bit stored there
// equals the one already in the block, so NoteTyped marks nothing.
void TEncoder_4_Form::ShowChannelSwitches() {
    const quint32 switches = EditedBlock.Value(Switches);
    for (int c = 0; c < ChannelCount; ++c) {
        const bool on = (switches >> c) & 1;
        plat::TTreeNode* node = ChannelNodes[size_t(c)];
        node->SetStateIndex(on ? plat::csChecked : plat::csUnchecked);
        node->SetImageIndex(on ? TreeImageOnline : TreeImageOffline);
        node->SetSelectedIndex(on ? TreeImageOnline : TreeImageOffline);
    }
}

// ---- channels ----

int TEncoder_4_Form::SelectedChannel() const {
    // The list does not exist until the content is built. The result is -1 then, and also when the
    // selected node is no channel; callers take that as nothing to show or store.
    if (!ChanelList)
        return -1;
    const plat::TTreeNode* node = ChanelList->Selected();
    for (int c = 0; c < ChannelCount; ++c)
        if (ChannelNodes[size_t(c)] == node)
            return c;
    return -1;
}

// Taking the focus from an edit runs its commit while SelectedChannel still gives the old channel.
// If the commit ran after the change, the value would be stored in the newly selected channel.
// `allow` is left as it came, so a refused value does not stop the change.
void TEncoder_4_Form::ChanelListChanging(plat::TTreeNode*, bool&) {
    // The edit being left commits to the channel still selected.
    if (isVisible())
        ChanelList->setFocus(Qt::OtherFocusReason);
}

void TEncoder_4_Form::ChanelListChange(plat::TTreeNode*) {
    const int c = SelectedChannel();
    if (c < 0)
        return;
    SetGroupCaptions(c);
    ShowChannel(c);
}

// Remembers the channel for the caption bindings made in CreateContent and changes the present
// titles at once. Just one character is replaced, which holds as long as channel numbers have a
// single digit.
void TEncoder_4_Form::SetGroupCaptions(int c) {
    m_captionChannel = c;
    for (QGroupBox* box : {GroupBox2, GroupBox3, GroupBox4})
        box->setTitle(QString::number(c + 1) + box->title().mid(1));
}

// Fills the controls from EditedBlock, not DeviceBlock, so changes not yet sent are still there
// when the operator comes back to a channel.
void TEncoder_4_Form::ShowChannel(int c) {
    const Encoder4Block& b = EditedBlock;
    ComboBox1->SetItemIndex(int(b.Value(VideoMode, c)));
    // The GOP field counts from 1 and the list from 0: a stored 3 selects index 2, \"IBBP\".
    // ComboBoxChange adds the 1 again.
    ComboBox3->SetItemIndex(int(b.Value(Gop, c)) - 1);
    ComboBox2->SetItemIndex(int(b.Value(Resolution, c)));
    ComboBox4->SetItemIndex(int(b.Value(Layer, c)));
    ComboBox5->SetItemIndex(int(b.Value(SamplingRate, c)));
    ComboBox7->SetItemIndex(int(b.Value(AudioRate, c)));
    ComboBox6->SetItemIndex(int(b.Value(AudioMode, c)));
    const std::pair<plat::TScrollBar*, int> positions[] = {{ScrollBar1, int(b.Value(Brightness, c))},
                                                          {ScrollBar2, int(b.Value(Contrast, c))},
                                                          {ScrollBar3, int(b.Value(Saturation, c))},
                                                          {ScrollBar4, b.HueOf(c)}};
    // The label is refreshed by a direct call, so it is right even when the new position equals
    // the old one and the bar has no change to report.
    for (const auto& [bar, position] : positions) {
        bar->SetPosition(position);
        ScrollBarChange(bar);
    }
    Edit2->SetText(Hex4(b.Value(PmtPid, c)));
    Edit4->SetText(Hex4(b.Value(VideoPid, c)));
    Edit5->SetText(Hex4(b.Value(AudioPid, c)));
    Edit3->SetText(Hex4(b.Value(PcrPid, c)));
    Edit1->SetText(QString::number(b.Value(ProgramNumber, c)));
    Edit8->SetText(QString::number(b.Value(ChannelRate, c)));
    Edit6->SetText(b.Text(ProgramName, c));
    Edit7->SetText(b.Text(Provider, c));
}

void TEncoder_4_Form::ChanelListStateChange(plat::TTreeNode* node) {
    int c = -1;
    for (int i = 0; i < ChannelCount; ++i)
        if (ChannelNodes[size_t(i)] == node)
            c = i;
    if (c < 0)
        return;
    const bool on = node->StateIndex() == plat::csChecked;
    node->SetImageIndex(on ? TreeImageOnline : TreeImageOffline);
    node->SetSelectedIndex(on ? TreeImageOnline : TreeImageOffline);
    // Only this channel's bit changes. With switches 0011, turning on channel 2 gives 0111, and
    // turning off channel 0 gives 0010.
    const quint32 bit = 1u << c;
    const quint32 switches = EditedBlock.Value(Switches);
    StoreField(Switches, 0, on ? (switches | bit) : (switches & ~bit));
}

// ---- selectors ----

void TEncoder_4_Form::ComboBoxChange(plat::TComboBox* sender) {
    // Without a selected channel there is no field to store to, so the choice stays in the control
    // alone. Three lists store their index as it is; the GOP list stores index + 1.
    const int c = SelectedChannel();
    if (c < 0)
        return;
    const int index = sender->ItemIndex();
    if (sender == ComboBox1)
        StoreField(VideoMode, c, quint32(index));
    else if (sender == ComboBox2)
        StoreField(Resolution, c, quint32(index));
    else if (sender == ComboBox5)
        StoreField(SamplingRate, c, quint32(index));
    else if (sender == ComboBox3)
        StoreField(Gop, c, quint32(index + 1));
}

void TEncoder_4_Form::ComboBox4Change(plat::TComboBox* sender) {
    const int c = SelectedChannel();
    if (c < 0)
        return;
    // The sender decides the field: a sender other than ComboBox4 and ComboBox7 stores the audio
    // mode.
    const TField field = sender == ComboBox4 ? Layer : sender == ComboBox7 ? AudioRate : AudioMode;
    StoreField(field, c, quint32(sender->ItemIndex()));
    // Layer I at 128 kbit/s carries one audio channel only.
    if (ComboBox4->ItemIndex() == 0 && ComboBox7->ItemIndex() == 0) {
        // Index 3 is the single-channel mode. This runs after the store above, so choosing stereo
        // while Layer1 and 128Kbps are selected is stored first and then replaced by 3, both in
        // the list and in the block.
        ComboBox6->SetItemIndex(3);
        StoreField(AudioMode, c, 3);
    }
}

void TEncoder_4_Form::ScrollBarChange(plat::TScrollBar* sender) {
    QLabel* label = sender == ScrollBar1   ? Label10
                    : sender == ScrollBar2 ? Label11
                    : sender == ScrollBar3 ? Label12
                                           : Label13;
    label->setText(QString::number(sender->Position()));
}

void TEncoder_4_Form::ScrollBarScroll(plat::TScrollBar* sender) {
    const int c = SelectedChannel();
    if (c < 0)
        return;
    const int position = sender->Position();
    // A negative hue keeps its two's complement bits in the cast: -5 becomes 0xFFFFFFFB. The other
    // bars have no negative positions.
    if (sender == ScrollBar4)
        StoreField(Hue, c, quint32(int32_t(position)));
    else
        StoreField(sender == ScrollBar1 ? Brightness : sender == ScrollBar2 ? Contrast : Saturation, c,
                             quint32(position));
}

// The stored value runs against the field's name: 0 means the SDT is inserted (RadioButton3) and 1
// means it is not. ShowParameters reads it the same way.
void TEncoder_4_Form::RadioButton4Click() {
    StoreField(SdtInsertion, 0, RadioButton3->Checked() ? 0 : 1);
}

// ---- edits ----

void TEncoder_4_Form::StoreField(TField field, int c, quint32 value) {
    // The bytes are taken before the change so that NoteTyped can tell whether the store altered
    // anything. Leaving an edit with its value unchanged therefore does not mark the field as
    // typed.
    const QByteArray before = EditedBlock.FieldBytes(field, c);
    EditedBlock.SetValue(field, c, value);
    NoteTyped(field, c, before);
}

// Compares with the bytes just before the store, not with the device's block. A field changed and
// then changed back is therefore still marked as typed.
void TEncoder_4_Form::NoteTyped(TField field, int c, const QByteArray& before) {
    const QByteArray now = EditedBlock.FieldBytes(field, c);
    if (now == before)
        return;
    // A switch changes its channel's bit alone: the other channels' bits
    // that never came stay the window's.
    if (field == Switches)
        Typed.MarkBits(OffsetOf(field, c), uint8_t(now[0] ^ before[0]));
    else
        Typed.Mark(OffsetOf(field, c), Spec(field).size);
}

// Returns false when the block refuses the text, and nothing is marked then. The caller tells the
// operator and restores the old text.
bool TEncoder_4_Form::StoreText(TField field, int c, const QString& text) {
    const QByteArray before = EditedBlock.FieldBytes(field, c);
    if (!EditedBlock.SetText(field, c, text))
        return false;
    NoteTyped(field, c, before);
    return true;
}

void TEncoder_4_Form::TellKey(const QString& key) {
    Tell(key, plat::MsgIcon::Error);
}

// Compares within EditedBlock, so a PID entered for another channel but not yet sent already
// counts as taken.
bool TEncoder_4_Form::IsDuplicate(int channel, TField field, const QString& fourHexDigits) const {
    return enc4::IsDuplicate(EditedBlock, channel, field, fourHexDigits);
}

// The sender decides which of the four PID fields is meant. CommitPidEdit checks the entry against
// the stored value and the duplicates; unless it reports Taken, the stored PID returns to the
// edit, the focus goes back and the block stays unchanged.
bool TEncoder_4_Form::PidEditExit(plat::TEdit* sender) {
    const int c = SelectedChannel();
    if (c < 0)
        return true;
    const TField field = sender == Edit2 ? PmtPid : sender == Edit4 ? VideoPid : sender == Edit5 ? AudioPid : PcrPid;
    const enc::TCommit commit = enc::CommitPidEdit(
        sender, uint16_t(EditedBlock.Value(field, c)),
        [this, c, field](const QString& hex) { return IsDuplicate(c, field, hex); },
        [this](const QString& key) { TellKey(key); });
    if (commit.kind != enc::TCommit::Taken) {
        sender->SetText(Hex4(EditedBlock.Value(field, c)));
        enc::FocusAndSelect(sender);
        return false;
    }
    StoreField(field, c, commit.value);
    return true;
}

bool TEncoder_4_Form::Edit1Exit() {
    const int c = SelectedChannel();
    if (c < 0)
        return true;
    // What is no number is out of range: "isint" like any other.
    if (!hd::ParseDecimal(Edit1->Text().trimmed(), 65535))
        Edit1->SetText(QStringLiteral("0"));
    // The lowest number accepted is 1, so the \"0\" set above for unreadable input is refused here
    // with the usual message. For example, \"70000\" exceeds 65535, becomes \"0\", is refused, and
    // the stored number is shown again.
    const enc::TCommit commit = enc::CommitProgramEdit(
        Edit1, uint16_t(EditedBlock.Value(ProgramNumber, c)), 1, 65535,
        [this, c](const QString& hex) { return ProgramInUse(EditedBlock, c, hex); },
        [this](const QString& key) { TellKey(key); });
    if (commit.kind != enc::TCommit::Taken) {
        Edit1->SetText(QString::number(EditedBlock.Value(ProgramNumber, c)));
        enc::FocusAndSelect(Edit1);
        return false;
    }
    StoreField(ProgramNumber, c, commit.value);
    return true;
}

bool TEncoder_4_Form::TextEditExit(plat::TEdit* sender) {
    const int c = SelectedChannel();
    if (c < 0)
        return true;
    const TField field = sender == Edit6 ? ProgramName : Provider;
    // The length is judged by the block when it stores the text, not by the edit's character
    // limit, so a text that fitted the edit can still be refused here.
    if (StoreText(field, c, sender->Text()))
        return true;
    TellKey(QStringLiteral("length"));
    sender->SetText(EditedBlock.Text(field, c));
    enc::FocusAndSelect(sender);
    return false;
}

namespace {

// A decimal between low and high, or the box, the fallback text, focus.
std::optional<quint32> DecimalEntry(plat::TEdit* edit, quint32 low, quint32 high, const QString& fallback,
                                    const std::function<void(const QString&)>& tell) {
    // The parser applies the upper limit and the next test the lower one. For the channel rate,
    // 15001 fails in the parser, 999 fails the test, and 1000 and 15000 are both accepted.
    const auto value = hd::ParseDecimal(edit->Text().trimmed(), high);
    if (value && *value >= low)
        return quint32(*value);
    tell(QStringLiteral("isint"));
    edit->SetText(fallback);
    enc::FocusAndSelect(edit);
    return std::nullopt;
}

} // namespace

bool TEncoder_4_Form::Edit8Exit() {
    const int c = SelectedChannel();
    if (c < 0)
        return true;
    const auto value =
        DecimalEntry(Edit8, 1000, 15000, QStringLiteral("6000"), [this](const QString& key) { TellKey(key); });
    if (value)
        StoreField(ChannelRate, c, *value);
    return value.has_value();
}

// The total rate belongs to the whole device, so no channel has to be selected and the field is
// stored under channel 0.
bool TEncoder_4_Form::Edit9Exit() {
    const auto value =
        DecimalEntry(Edit9, 1000, 99999, QStringLiteral("38000"), [this](const QString& key) { TellKey(key); });
    if (value)
        StoreField(TotalRate, 0, *value);
    return value.has_value();
}

// Short input is filled with zeros on the left before parsing: \"1a\" becomes \"001A\", and an
// empty edit becomes \"0000\" and stores 0. Text that is not hex brings back the stored id.
bool TEncoder_4_Form::Edit10Exit() {
    const QString padded = Edit10->Text().trimmed().rightJustified(4, QLatin1Char('0')).toUpper();
    const auto value = hd::ParseHex(padded, 4);
    if (!value) {
        TellKey(QStringLiteral("isinteger"));
        Edit10->SetText(Hex4(EditedBlock.Value(TsId)));
        enc::FocusAndSelect(Edit10);
        return false;
    }
    Edit10->SetText(padded);
    StoreField(TsId, 0, quint32(*value));
    return true;
}
