/*
 * Runs the window of a multiplexer-scrambler: builds its pages, takes in its item replies and
 * sends its settings. StateItem copies a reply into the block of its sub-parameter and records how
 * complete it was; DeviceItem shows that block in the controls. For each setting the window keeps
 * whether it came whole, its last bytes and which fields were typed. A write checks the edits,
 * picks the settings that may go and lays typed fields over the kept bytes. OutstandingCount
 * follows the replies still due, and the trees are enabled again when it reaches 0.
 */
#include "devmgr/devices/From_JRJ_unit.h"

#include "common/HexText.h"
#include "common/IPEdit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/core/TSendTThread.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/NitDescriptorPages.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace scrambler;

namespace {

const QColor kJrjGreen = plat::TShape::FromColorRef(0x008000);

// The CA pages' component names, CA 1 to CA 4.
struct JrjCaNames {
    const char *switchOn, *ip, *ecmgPort, *ecmChannelId, *superCasId, *emmMode, *tcp, *udp, *emmPid, *descriptor,
        *refresh;
};
// Filled by position, so every row must keep the field order of JrjCaNames.
constexpr JrjCaNames kJrjCaNames[4] = {
    {"ComboBox1", "IPEdit1", "Edit7", "Edit8", "Edit9", "ComboBox2", "Edit11", "Edit12", "Edit13", "Edit14",
     "Button22"},
    {"ComboBox3", "IPEdit2", "Edit15", "Edit16", "Edit17", "ComboBox4", "Edit18", "Edit19", "Edit20", "Edit21",
     "Button23"},
    {"ComboBox5", "IPEdit3", "Edit23", "Edit24", "Edit25", "ComboBox6", "Edit26", "Edit27", "Edit28", "Edit29",
     "Button24"},
    {"ComboBox7", "IPEdit4", "Edit31", "Edit32", "Edit33", "ComboBox8", "Edit34", "Edit35", "Edit36", "Edit37",
     "Button25"},
};

// Pads on the left and does not cut: "1f" padded to four digits gives "001F", while five digits
// stay five for the caller to judge.
QString jrjPadHex(const QString& text, int digits) {
    return text.trimmed().rightJustified(digits, QLatin1Char('0')).toUpper();
}

bool jrjIsHex(const QString& text) {
    return !text.isEmpty() && TGlobClass::IsHex(text);
}

// A number as the integer check reads it ("$" hex or decimal), or none.
std::optional<qint64> jrjInteger(const QString& text) {
    return TGlobClass::IntegerValue(text.trimmed());
}

// Text that is no number counts as 0, so a caller that must not send a false 0 has to run the exit
// checks first, as WriteConfig does through CommitTypedFields.
qint64 jrjNumber(const plat::TEdit* edit) {
    return jrjInteger(edit->Text()).value_or(0);
}

} // namespace

// Sets up the texts, the reply rules, the poll and the typed-field tables; the controls are made
// later by CreateContent. The tables come first because WatchTyped relies on entries that already
// have their right size.
TForm_JRJ::TForm_JRJ(QWidget* parent) : TBaseForm(parent) {
    setWindowTitle(QString::fromUtf8("复用加扰机"));
    LocalFiles = true;
    WindowTexts.add({
        {"Caption", QString::fromUtf8("复用加扰机"), "Mux Scrambler"},
        {"TabSheet1", QString::fromUtf8("加扰参数"), "Scrambling Parameters"},
        {"TabSheet2", QString::fromUtf8("通道参数"), "Channel Parameters"},
        {"TabSheet3", QString::fromUtf8("PID 透传"), "PID Map"},
        {"TabSheet4", QString::fromUtf8("AC信息"), "AC Information"},
        {"TabSheet5", QString::fromUtf8("AC和节目关联"), "AC and Programs Associated"},
        {"ReadP", QString::fromUtf8("读取参数..."), "Read Programs...."},
        {"SendConfig", QString::fromUtf8("正在发送配置......"), "Sending  Config......"},
        {"ACandPID", QString::fromUtf8("有节目AC和节目关联配置不正确！"),
         "There are programs the AC and programs associated configuration is incorrect!"},
        {"ReadYes", QString::fromUtf8("读取完成！"), "Read Complete!"},
        {"isint", QString::fromUtf8("请输入正确的整数 ！"), "Please enter the correct integer !"},
        {"isinteger", QString::fromUtf8("请输入正确的Pid！"), "Please enter the correct Pid!"},
        {"ishave", QString::fromUtf8("您输入的Pid已经重复！"), "Pid you entered has been repeated!"},
        {"ProHave", QString::fromUtf8("您输入的节目号已经重复！"), "Program No you entered has been repeated!"},
        {"SearchPro", QString::fromUtf8("搜索节目中..."), "Searching Programs..."},
        // Page 1.
        {"Label_Edit1", QString::fromUtf8("传输流ID(HEX):"), "Transport Stream ID (HEX):"},
        {"Label_Edit2", QString::fromUtf8("原始网络ID(HEX):"), "Original Network ID (HEX):"},
        {"Label_Edit3", QString::fromUtf8("密钥周期:"), "Key cycle:"},
        {"Unit_Edit3", QString::fromUtf8("秒"), "Second"},
        {"Label_Edit4", QString::fromUtf8("输出码率:"), "Output Rate:"},
        {"Unit_Edit4", "Kbps", "Kbps"},
        {"CheckBox1", QString::fromUtf8("插入TDT "), "Insert TDT"},
        {"CheckBox2", QString::fromUtf8("插入TOT "), "Insert TOT"},
        {"Label_Edit5", QString::fromUtf8("时差"), "Time Difference"},
        {"CaSwitch", QString::fromUtf8("Ca系统开关"), "CA Switch"},
        {"EcmgIp", "ECMG IP", "ECMG IP"},
        {"EcmgPort", QString::fromUtf8("ECMG 端口"), "ECMG Port"},
        {"EcmChannelId", "ECM Channel ID", "ECM Channel ID"},
        {"SuperCasId", "SuperCasid(HEX)", "SuperCasid(HEX)"},
        {"EmmMode", QString::fromUtf8("EMM 模式"), "EMM Mode"},
        {"EmmgTcpPort", QString::fromUtf8("EMMG TCP  端口"), "EMMG TCP  Port"},
        {"EmmgUdpPort", QString::fromUtf8("EMMG UDP  端口"), "EMMG UDP  Port"},
        {"EmmPid", "EMM PID(HEX)", "EMM PID(HEX)"},
        {"EmmDescriptor", QString::fromUtf8("EMM 描述(HEX)"), "EMM Description (HEX)"},
        {"EcmgLamp", "ECMG", "ECMG"},
        {"EmmgLamp", "EMMG", "EMMG"},
        {"Refresh", QString::fromUtf8("刷新状态"), "Refresh"},
    });
    for (int k = 1; k <= 4; ++k)
        WindowTexts.add(QStringLiteral("CaTab%1").arg(k), QString::fromUtf8("%1号CA").arg(k),
                        QStringLiteral("CA %1").arg(k));
    WindowTexts.bindWindowTitle(this, "Caption");
    AddChannelTexts();

    // A data frame completes a read or the write's last step; "01080000" a set.
    ReplyRules.dataFrameCompletes = true;
    ReplyRules.dataFrameLog = TDoneLog::Read;
    ReplyRules.completionLog = TDoneLog::Save;
    ReplyRules.readLog = "ReadYes";
    ReplyRules.saveLog = "saveok";
    ReplyRules.ackItems = "0AFF000768617372656365";
    // Whatever answer ends the count, the trees come back.
    ReplyRules.counted = [this] {
        if (OutstandingCount == 0)
            EnableTrees(true);
    };
    PollList.Add(GetStatusCommand());
    // The settings whose fields are typed one by one, at their sizes in
    // their reads' items. Their writes fill the sub-parameter and a CA
    // set's index themselves, the key period's nine bytes after it with
    // zeros and the device time where the version was read.
    const auto fieldsOf = [this](int key, int size, std::initializer_list<std::pair<int, int>> notSent) {
        // try_emplace makes the entry at its size, or finds the one already there. NotSent takes
        // out bytes that no control gives, so that typing all the other fields can cover the
        // setting.
        TTypedFields& fields = m_fieldsTyped.try_emplace(key, size).first->second;
        for (const auto& [at, width] : notSent)
            fields.NotSent(at, width);
    };
    // Sizes and offsets count from the sub-parameter, so the four bytes of item id and length come
    // off the block size. Here bytes 0 and 1 are the sub-parameter, and 12 and 13 belong to the
    // device time.
    fieldsOf(SettingKey(SubTsParameters), BlockSize(SubTsParameters) - 4, {{0, 2}, {12, 2}});
    fieldsOf(SettingKey(SubKeyPeriod), BlockSize(SubKeyPeriod) - 4, {{0, 2}, {4, 9}});
    for (int ca = 0; ca < 4; ++ca)
        fieldsOf(SettingKey(SubCaSet, ca), BlockSize(SubCaSet) - 4, {{0, 3}});
    // A channel's CAT goes from the input and output EMM PIDs of its
    // summary and the entries' flags.
    // The flags word is the entries' one by one; no write sets a bit past
    // the last entry.
    for (int channel : {Input1, Input2}) {
        fieldsOf(SettingKey(SubChannel, channel), BlockSize(SubChannel) - 4, {{0, kCatEmmPidsAt}});
        // Keeps only those bits of the flags word's high byte that belong to an entry. Ten slots,
        // for example, would give 03FF and so 03 for this byte.
        m_fieldsTyped.at(SettingKey(SubChannel, channel)).SentBits(kCatFlagsAt, uint8_t(((1u << Slots) - 1) >> 8));
        // A pass-through list is typed entry by entry, after its channel byte.
        fieldsOf(SettingKey(SubPassThrough, channel), BlockSize(SubPassThrough) - 4, {{0, 3}});
    }
}

TForm_JRJ::~TForm_JRJ() {
    // Nothing is shown from the records while the controls go.
    if (InPutList)
        InPutList->OnChange = nullptr;
    FreeNits();
}

void TForm_JRJ::LogKey(const char* key) {
    Log(WindowTexts.text(QString::fromLatin1(key)));
}

// ---- content ----

void TForm_JRJ::CreateContent() {
    // The pages cannot be built in just any order: CreatePassThroughPage registers the texts that
    // CreateAcInfoPage looks up for its columns and labels.
    PageControl1 = AddPageControl("PageControl1", nullptr, true);
    for (int i = 0; i < 5; ++i)
        TabSheets[i] = AddTabSheet(PageControl1, QStringLiteral("TabSheet%1").arg(i + 1));
    CreateParameterPage(TabSheets[0]);
    CreateChannelPage(TabSheets[1]);
    CreatePassThroughPage(TabSheets[2]);
    CreateAcInfoPage(TabSheets[3]);
    CreateAssociationPage(TabSheets[4]);
}

// The controls exist only once BuildContent has run, so the time difference is put into Edit5
// after it. That value is kept by Glob, not read from the device.
void TForm_JRJ::FormShow() {
    if (FirstShowPending) {
        BuildContent();
        if (Glob)
            Edit5->SetText(QString::number(Glob->GetDateDif()));
    }
    TBaseForm::FormShow();
}

void TForm_JRJ::CreateParameterPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* top = new QGridLayout;
    layout->addLayout(top);
    // Puts the label, the field and an optional unit into three columns from c on, so the
    // right-hand group starts at column 3.
    const auto row = [&](int r, int c, const char* key, QWidget* field, const char* unit = nullptr) {
        top->addWidget(NewLabel(page, QString::fromLatin1(key), QString::fromLatin1(key)), r, c);
        top->addWidget(field, r, c + 1);
        if (unit)
            top->addWidget(NewLabel(page, QString::fromLatin1(unit), QString::fromLatin1(unit)), r, c + 2);
    };
    Edit1 = NewEdit(page, "Edit1", "0", 4);
    Edit2 = NewEdit(page, "Edit2", "0", 4);
    Edit3 = NewEdit(page, "Edit3", "0", 5, "0,5-65535");
    // Six characters: 100000 is a valid rate.
    Edit4 = NewEdit(page, "Edit4", "0", 6, "1-100000 Kbps");
    Edit5 = NewEdit(page, "Edit5", "0", 3);
    CheckBox1 = new plat::TCheckBox(page);
    CheckBox1->setObjectName("CheckBox1");
    WindowTexts.bind(CheckBox1, "CheckBox1");
    CheckBox2 = new plat::TCheckBox(page);
    CheckBox2->setObjectName("CheckBox2");
    WindowTexts.bind(CheckBox2, "CheckBox2");
    row(0, 0, "Label_Edit1", Edit1);
    row(0, 3, "Label_Edit2", Edit2);
    row(1, 0, "Label_Edit3", Edit3, "Unit_Edit3");
    row(1, 3, "Label_Edit4", Edit4, "Unit_Edit4");
    top->addWidget(CheckBox1, 2, 1);
    top->addWidget(CheckBox2, 2, 4);
    row(3, 0, "Label_Edit5", Edit5);
    top->setColumnStretch(6, 1);

    // The same check serves the key filter and the loss of focus. Only the time difference may
    // carry a minus sign, as it runs from -24 to 24.
    psi::FilterKeys(Edit1, psi::TKeyFilter::Hex, [this] { Edit1Exit(); });
    psi::FilterKeys(Edit2, psi::TKeyFilter::Hex, [this] { Edit2Exit(); });
    psi::FilterKeys(Edit3, psi::TKeyFilter::Digits, [this] { Edit3Exit(); });
    psi::FilterKeys(Edit4, psi::TKeyFilter::Digits, [this] { Edit4Exit(); });
    psi::FilterKeys(Edit5, psi::TKeyFilter::DigitsMinus, [this] { Edit5Exit(); });
    Edit1->OnExit = [this] { Edit1Exit(); };
    Edit2->OnExit = [this] { Edit2Exit(); };
    Edit3->OnExit = [this] { Edit3Exit(); };
    Edit4->OnExit = [this] { Edit4Exit(); };
    Edit5->OnExit = [this] { Edit5Exit(); };

    PageControl2 = AddPageControl("PageControl2", page);
    for (int ca = 0; ca < 4; ++ca)
        CreateCaPage(ca);
    // Ties each control to its bytes in the setting's data: the identifiers two bytes each, the
    // rate four, the check boxes one each. Edit5 has no bytes of its own; it only shifts the
    // device time, which the write fills in itself.
    WatchTyped(Edit1, SettingKey(SubTsParameters), 2, 2);
    WatchTyped(Edit2, SettingKey(SubTsParameters), 4, 2);
    WatchTyped(Edit4, SettingKey(SubTsParameters), 6, 4);
    WatchTyped(CheckBox1, SettingKey(SubTsParameters), 10, 1);
    WatchTyped(CheckBox2, SettingKey(SubTsParameters), 11, 1);
    WatchTyped(Edit3, SettingKey(SubKeyPeriod), 2, 2);
}

void TForm_JRJ::CatTyped(int channel, int at, int width) {
    m_fieldsTyped[SettingKey(SubChannel, channel)].Mark(at, width);
}

// Entry 3 is bit 08 of the byte at kCatFlagsAt + 1, and entry 9 is bit 02 of the byte at
// kCatFlagsAt. A number outside 0 to 15 marks nothing.
void TForm_JRJ::CatEntryTyped(int channel, int entry) {
    // High byte first: entry 0's flag is the low bit of the second byte.
    if (entry >= 0 && entry < 16)
        m_fieldsTyped[SettingKey(SubChannel, channel)].MarkBits(kCatFlagsAt + 1 - entry / 8, uint8_t(1u << (entry % 8)));
}

// Keeps those keys whose write would not put the window's defaults over unknown device values. A
// setting passes when it came whole, was set or loaded as a whole, or has had all its sent fields
// typed. Associations and the AC list also pass when the operator's entries cover what is missing.
std::vector<int> TForm_JRJ::SendableSettings(const std::vector<int>& keys) {
    return SendableItems(
        keys,
        [this](int key) {
            const auto fields = m_fieldsTyped.find(key);
            return m_settingsWhole.contains(key) || m_settingsTyped.contains(key) ||
                   (fields != m_fieldsTyped.end() && fields->second.Covered()) || AssociationCovered(key) ||
                   (key == SettingKey(SubAcInfo) && AcInfosCovered());
        },
        [](int key) { return hd::ToHex(quint64(key), 4); });
}

// Lets the AC list go although some criteria never came whole. The index list must not have been
// cut, and every criterion still pending must have been added or deleted by the operator: with 2
// and 5 pending, a typed 2 is not enough, but 2 and 5 are. Without a typed index the answer is
// false.
bool TForm_JRJ::AcInfosCovered() const {
    return !m_acInfoShort && !m_acInfosTyped.empty() &&
           std::all_of(m_acInfosPending.begin(), m_acInfosPending.end(),
                       [this](int index) { return m_acInfosTyped.contains(index); });
}

// Three bytes, the sub-parameter and the channel, come before the entries, and an entry is two
// PIDs of two bytes each. Entry 2 is therefore bytes 11 to 14.
void TForm_JRJ::PassThroughEntryTyped(int channel, int entry) {
    m_fieldsTyped[SettingKey(SubPassThrough, channel)].Mark(3 + 4 * entry, 4);
}

// Marks the control's bytes when it is typed into. The key has to be one the constructor
// registered; operator[] would otherwise make an entry without the setting's size.
void TForm_JRJ::WatchTyped(QWidget* control, int key, int at, int width) {
    TypedInto(control, [this, key, at, width] { m_fieldsTyped[key].Mark(at, width); });
}

// Builds one CA tab from its row of kJrjCaNames. ca runs from 0 to 3, while the tab texts and lamp
// names count from 1. The default EMM PIDs follow ca, from 0020 to 0023, so that the four do not
// clash.
void TForm_JRJ::CreateCaPage(int ca) {
    const JrjCaNames& n = kJrjCaNames[ca];
    TCaPage& p = CaPages[ca];
    QWidget* tab = p.sheet = AddTabSheet(PageControl2, QStringLiteral("CaTab%1").arg(ca + 1));
    auto* grid = new QGridLayout(tab);
    p.switchOn = NewComboBox(tab, n.switchOn, {"OFF", "ON"}, {}, 0);
    p.ecmgIp = NewIPEdit(tab, n.ip);
    p.ecmgPort = NewEdit(tab, n.ecmgPort, "0", 6);
    p.ecmChannelId = NewEdit(tab, n.ecmChannelId, "0", 4);
    p.superCasId = NewEdit(tab, n.superCasId, "00000000", 8);
    p.emmMode = NewComboBox(tab, n.emmMode, {"TCP", "TCP + UDP"}, {}, 0);
    p.emmgTcpPort = NewEdit(tab, n.tcp, "0", 6);
    p.emmgUdpPort = NewEdit(tab, n.udp, "0", 6);
    p.emmPid = NewEdit(tab, n.emmPid, hd::ToHex(0x0020 + ca, 4), 4, "0020~1FFE");
    // The limit is in hex digits: 16 bytes for CA 1 and 8 for each of the others.
    p.emmDescriptor = NewEdit(tab, n.descriptor, QString(), ca == 0 ? 32 : 16);
    p.ecmgLamp = new plat::TShape(tab);
    p.ecmgLamp->setObjectName(QStringLiteral("EcmgLamp%1").arg(ca + 1));
    p.ecmgLamp->SetState(false);
    p.emmgLamp = new plat::TShape(tab);
    p.emmgLamp->setObjectName(QStringLiteral("EmmgLamp%1").arg(ca + 1));
    p.emmgLamp->SetState(false);
    p.refresh = NewButton(tab, n.refresh, "Refresh", [this] { Button22Click(); });

    const std::pair<const char*, QWidget*> rows[] = {
        {"CaSwitch", p.switchOn},         {"EcmgIp", p.ecmgIp},       {"EcmgPort", p.ecmgPort},
        {"EcmChannelId", p.ecmChannelId}, {"SuperCasId", p.superCasId}, {"EmmMode", p.emmMode},
        {"EmmgTcpPort", p.emmgTcpPort},   {"EmmgUdpPort", p.emmgUdpPort}, {"EmmPid", p.emmPid},
        {"EmmDescriptor", p.emmDescriptor}};
    int r = 0;
    for (const auto& [key, field] : rows) {
        grid->addWidget(NewLabel(tab, QStringLiteral("Label_") + field->objectName(), QString::fromLatin1(key)), r,
                        0);
        grid->addWidget(field, r++, 1);
    }
    auto* lamps = new QHBoxLayout;
    lamps->addWidget(p.ecmgLamp);
    lamps->addWidget(NewLabel(tab, QStringLiteral("EcmgLabel%1").arg(ca + 1), "EcmgLamp"));
    lamps->addWidget(p.emmgLamp);
    lamps->addWidget(NewLabel(tab, QStringLiteral("EmmgLabel%1").arg(ca + 1), "EmmgLamp"));
    lamps->addWidget(p.refresh);
    lamps->addStretch(1);
    grid->addLayout(lamps, r, 0, 1, 2);
    grid->setRowStretch(r + 1, 1);
    grid->setColumnStretch(2, 1);

    for (plat::TEdit* e : {p.ecmgPort, p.ecmChannelId, p.emmgTcpPort, p.emmgUdpPort}) {
        psi::FilterKeys(e, psi::TKeyFilter::Digits, [this, e] { PortExit(e); });
        e->OnExit = [this, e] { PortExit(e); };
    }
    psi::FilterKeys(p.superCasId, psi::TKeyFilter::Hex, [this, ca] { SuperCasIdExit(ca); });
    p.superCasId->OnExit = [this, ca] { SuperCasIdExit(ca); };
    psi::FilterKeys(p.emmPid, psi::TKeyFilter::Hex, [this, ca] { EmmPidExit(ca); });
    p.emmPid->OnExit = [this, ca] { EmmPidExit(ca); };
    psi::FilterKeys(p.emmDescriptor, psi::TKeyFilter::Hex, [this, ca] { EmmDescriptorExit(ca); });
    p.emmDescriptor->OnExit = [this, ca] { EmmDescriptorExit(ca); };
    // Read and written back, which normalises the address.
    TIPEdit* ip = p.ecmgIp;
    ip->OnExit = [ip] { ip->SetIPString(ip->GetIPString()); };
    // Each field its own bytes of the set (after the sub-parameter and the
    // CA index); the descriptor edit gives its length byte and all 16.
    const int key = SettingKey(SubCaSet, ca);
    // The fields follow each other without a gap from byte 3, the switch, to byte 39, the last of
    // the descriptor. A gap would leave a byte that no typing could mark.
    const std::pair<QWidget*, std::pair<int, int>> fields[] = {
        {p.switchOn, {3, 1}},    {p.ecmgIp, {4, 4}},       {p.ecmgPort, {8, 2}},     {p.ecmChannelId, {10, 2}},
        {p.superCasId, {12, 4}}, {p.emmMode, {16, 1}},     {p.emmgTcpPort, {17, 2}}, {p.emmgUdpPort, {19, 2}},
        {p.emmPid, {21, 2}},     {p.emmDescriptor, {23, 17}}};
    for (const auto& [control, field] : fields)
        WatchTyped(control, key, field.first, field.second);
}

// ---- the frame ----

void TForm_JRJ::EnableTrees(bool on) {
    if (InPutList)
        InPutList->setEnabled(on);
    if (RzCheckTree1)
        RzCheckTree1->setEnabled(on);
}

void TForm_JRJ::ReadConfig() {
    TBaseForm::ReadConfig();
    if (FirstShowPending || RefuseWhileBusy(OutstandingCount))
        return;
    BuildContent();
    EnableTrees(false);
    LogKey("ReadP");
    // The trees come back only when the count reaches 0, so this number has to agree with the
    // commands ReadCommands gives. An AC index reply raises it later, by one for each criterion it
    // names.
    OutstandingCount = 23;
    CommandQueue.AddStrings(ReadCommands());
}

void TForm_JRJ::HandleDeviceMessage(TMessage& message) {
    TBaseForm::HandleDeviceMessage(message);
    HandleConvention(message, OutstandingCount, PollReplyCount);
}

void TForm_JRJ::DeviceDisconnectedDone() {
    if (StateTile)
        StateTile->SetStatusColour(TFormStates::NormalColour);
}

// There is one block per sub-parameter, not one per channel or CA, so the next reply of the same
// kind overwrites it. What has to outlast that is kept by setting key, as in m_settingImages. A
// sub-parameter without a block gives null, and StateItem drops the item.
TBlockBytes* TForm_JRJ::BlockOf(int sub) {
    switch (sub) {
    case SubChannel: return &ChannelBlock;
    case SubProgram: return &ProgramBlock;
    case SubNit: return &NitBlock;
    case SubPassThrough: return &PassThroughBlock;
    case SubTsParameters: return &TsParamBlock;
    case SubCaSet: return &CaSetBlock;
    case SubKeyPeriod: return &KeyPeriodBlock;
    case SubAcInfo: return &AcInfoBlock;
    case SubAssociation: return &AssociationBlock;
    case SubStatus: return &StatusBlock;
    case SubAcIndex: return &AcIndexBlock;
    default: return nullptr;
    }
}

// Takes in one reply item: finds its block, stores the bytes and updates the records of what came
// whole, which later decide what a write may send. An item too short to name its setting is
// charged to the last get instead.
void TForm_JRJ::StateItem(int parameterId, const QString& data) {
    if (parameterId != ParameterId)
        return;
    // Search answers have their own form. A channel that was found is asked for its summary and
    // the status is read again, so two more replies are due.
    if (const auto answer = SearchAnswer(data)) {
        if (answer->found) {
            OutstandingCount += 2;
            CommandQueue.Add(GetChannelSummaryCommand(answer->channel));
            CommandQueue.Add(GetStatusCommand());
        }
        return;
    }
    const QByteArray bytes = QByteArray::fromHex(data.toLatin1());
    if (bytes.size() < 2) {
        // Not even its sub-parameter came (or nothing at all): the get's.
        KeylessItemCame(-1);
        return;
    }
    const int sub = (uint8_t(bytes[0]) << 8) | uint8_t(bytes[1]);
    TBlockBytes* block = BlockOf(sub);
    if (!block)
        return;
    // Judged before the copy below, so that a cut section cannot replace the one NitBlock already
    // holds.
    if (block == &NitBlock && !ItemWhole(parameterId, bytes)) {
        // A section cut inside is no NIT: nothing of it is kept, and the
        // output's (or, unnamed, any channel's) is not the device's.
        if (bytes.size() < 3 || uint8_t(bytes[2]) == Output)
            m_settingsWhole.erase(OutputNitKey());
        return;
    }
    if (bytes.size() < 2 + KeyBytes(sub)) {
        // Cut before it says which set or record it is of: it is none's.
        KeylessItemCame(sub);
        return;
    }
    // The item in a buffer of zeros, cut to the block.
    QByteArray item;
    // The item's head, id and length with the high byte first, is put back before the data. Block
    // offsets are therefore data offsets plus 4: the channel or CA index, byte 2 of the data, is
    // byte 6 of the block.
    item += char(parameterId >> 8), item += char(parameterId);
    item += char(bytes.size() >> 8), item += char(bytes.size());
    item += bytes;
    block->CopyFrom(item.leftJustified(block->Size(), '\0', true));
    if (sub == SubTsParameters || sub == SubKeyPeriod || sub == SubCaSet || sub == SubChannel ||
        sub == SubPassThrough) {
        // The zeros past a short item replace what an earlier one brought.
        const int key = SettingKey(sub, sub == SubCaSet         ? CaSetBlock.CaIndex()
                                        : sub == SubChannel     ? ChannelBlock.Channel()
                                        : sub == SubPassThrough ? PassThroughBlock.U8(6)
                                                                : 0);
        if (ItemWhole(parameterId, bytes))
            m_settingsWhole.insert(key);
        else
            m_settingsWhole.erase(key);
        // Kept even for a short item: ComposedSetting starts from these bytes, and Carried below
        // is told how many of them the device really sent.
        KeepSettingImage(key, *block);
        // A read's block shows the device's values again: what was typed or
        // loaded before it is no longer the operator's.
        const bool read = !ItemsOfPoll();
        if (read)
            m_settingsTyped.erase(key);
        if (const auto fields = m_fieldsTyped.find(key); fields != m_fieldsTyped.end()) {
            fields->second.Carried(int(bytes.size()));
            if (read)
                fields->second.Unmark();
        }
        // The summary's program count sits in its bytes 9 and 10.
        if (const int index = ChannelBlock.Channel() - Input1; sub == SubChannel && (index == 0 || index == 1))
            m_programsToCome[index] = bytes.size() + 4 > 10 ? ChannelBlock.ProgramCount() : -1;
    } else if (sub == SubProgram) {
        // The channel's summary sets this to the number of programs it lists, and each program
        // item takes one off. After a summary with 3 programs, three items bring it to 0, which
        // ProgramsCameWhole wants; -1, an unknown number, is not counted down and does not pass.
        const int index = ProgramBlock.InputChannel() - Input1;
        if ((index == 0 || index == 1) && m_programsToCome[index] > 0)
            --m_programsToCome[index];
        m_programCameShort = !ItemWhole(parameterId, bytes);
    } else if (sub == SubNit) {
        if (NitBlock.U8(6) == Output)
            m_settingsWhole.insert(OutputNitKey());
    } else if (sub == SubAssociation) {
        // Entries the block does not name would go out with their defaults.
        const int key = AssociationKey(AssociationBlock.U8(6), AssociationBlock.U8(7));
        if (ItemWhole(parameterId, bytes))
            m_settingsWhole.insert(key);
        else
            m_settingsWhole.erase(key);
        // A read's block is the device's again: what was set before it is
        // no longer the operator's.
        if (!ItemsOfPoll())
            m_associationsTyped.erase(key);
        std::set<int>& came = m_associationsCame[key];
        came.clear();
        for (const TAssociationItem& item : CarriedAssociationItems())
            came.insert(item.programNumber);
    } else if (sub == SubAcIndex || sub == SubAcInfo) {
        // The list is whole once each criterion it names has come whole.
        if (sub == SubAcIndex) {
            // An index list starts the record of criteria anew. With indexes 1 and 4 the AC list
            // becomes whole once both criteria have come whole; an uncut list without indexes is
            // whole at once.
            const std::vector<int> indexes = AcIndexesOf(AcIndexBlock);
            m_acInfosPending = std::set<int>(indexes.begin(), indexes.end());
            m_acInfosTyped.clear();
            // A list cut inside its indexes is not whole, whatever comes of
            // the criteria it carried.
            m_acInfoShort = !ItemWhole(parameterId, bytes);
        } else if (ItemWhole(parameterId, bytes)) {
            m_acInfosPending.erase(AcInfoOf(AcInfoBlock).index);
        }
        // A criterion cut short stays to come, as one that never came.
        if (m_acInfosPending.empty() && !m_acInfoShort)
            m_settingsWhole.insert(SettingKey(SubAcInfo));
        else
            m_settingsWhole.erase(SettingKey(SubAcInfo));
    }
    if (block == &StatusBlock && StateTile) {
        StateTile->SetStatusColour(kJrjGreen);
        StateTile->SetStatusText(RateMbps(StatusBlock.OutputRate()) + "/Mbps");
    }
}

// Handles a reply that cannot say which setting it belongs to; sub is -1 when not even the
// sub-parameter came. The last command sent tells it instead: bytes 4 and 5 are the parameter, 8
// and 9 the sub-parameter, and the key follows from byte 10.
void TForm_JRJ::KeylessItemCame(int sub) {
    // The get it answers names the set or record; what it held before
    // is no longer known to be the device's.
    const QByteArray asked = SendThread ? QByteArray::fromHex(SendThread->LastCommand().toLatin1()) : QByteArray();
    // Without a send thread, or after a command that is no get of this parameter, nothing is known
    // about the item and the records stay as they are.
    if (asked.size() < 10 || asked[1] != 0x02 || ((uint8_t(asked[4]) << 8) | uint8_t(asked[5])) != ParameterId)
        return;
    const int askedSub = (uint8_t(asked[8]) << 8) | uint8_t(asked[9]);
    if (sub < 0)
        sub = askedSub;
    const QByteArray key = asked.mid(10, KeyBytes(sub));
    // The item's sub-parameter must match the get, and the get must hold the whole key; otherwise
    // the item cannot be placed.
    if (askedSub != sub || key.size() < KeyBytes(sub))
        return;
    const int first = key.isEmpty() ? 0 : uint8_t(key[0]);
    // Stays -1 where nothing is to be forgotten after the switch: the NIT's mark is erased inside
    // it, and a program item needs no change.
    int setting = -1;
    switch (sub) {
    case SubTsParameters:
    case SubKeyPeriod: setting = SettingKey(sub); break;
    case SubNit:
        if (first == Output)
            m_settingsWhole.erase(OutputNitKey());
        break;
    case SubCaSet:
    case SubPassThrough: setting = SettingKey(sub, first); break;
    case SubChannel:
        setting = SettingKey(sub, first);
        // Its programs were not asked.
        if (const int index = first - Input1; index == 0 || index == 1)
            m_programsToCome[index] = -1;
        break;
    case SubAssociation: setting = AssociationKey(first, uint8_t(key[1])); break;
    case SubAcIndex:
        m_acInfoShort = true;
        setting = SettingKey(SubAcInfo);
        break;
    // A criterion that never came stays to come, its index in the list.
    case SubAcInfo: setting = SettingKey(SubAcInfo); break;
    // A program that never came is still to come: its channel's list is
    // not whole.
    default: break;
    }
    if (setting < 0)
        return;
    // Forgets what is held for the setting: that it came whole, the bytes ComposedSetting would
    // start from and the programs its association block named. Without an image a later write
    // takes its values from the controls alone.
    m_settingsWhole.erase(setting);
    m_settingImages.erase(setting);
    m_associationsCame.erase(setting);
    if (const auto fields = m_fieldsTyped.find(setting); fields != m_fieldsTyped.end())
        fields->second.Carried(0);
}

void TForm_JRJ::AskedItemNeverCame(int parameterId) {
    if (parameterId == ParameterId)
        KeylessItemCame(-1);
}

// Says whether an item came with all its bytes. Items of other parameters pass, and fewer than two
// data bytes do not. The block size includes the four-byte head, which data lacks, hence the 4
// taken off.
bool TForm_JRJ::ItemWhole(int parameterId, const QByteArray& data) const {
    if (parameterId != ParameterId)
        return true;
    if (data.size() < 2)
        return false;
    const int sub = (uint8_t(data[0]) << 8) | uint8_t(data[1]);
    // A reply no block keeps leaves nothing to judge.
    const int size = BlockSize(sub);
    return size == 0 || ReplyWhole(sub).Judge(data, size - 4);
}

// The Show methods read the blocks and not data, so StateItem has to have stored the item first.
// The tests here match the ones there, which keeps an item it dropped from being shown. data is
// hex text, two characters to a byte.
void TForm_JRJ::DeviceItem(int parameterId, const QString& data) {
    if (parameterId != ParameterId || data.size() < 4 || SearchAnswer(data))
        return;
    // One cut before its key was kept for no set or record.
    const int sub = data.left(4).toInt(nullptr, 16);
    if (data.size() / 2 < 2 + KeyBytes(sub))
        return;
    switch (sub) {
    case SubChannel: ShowChannelSummary(); break;
    case SubProgram: ShowProgram(); break;
    case SubTsParameters: ShowTsParameters(); break;
    case SubCaSet: ShowCaSet(); break;
    case SubKeyPeriod: ShowKeyPeriod(); break;
    case SubStatus: ShowStatus(); break;
    case SubPassThrough: ShowPassThrough(); break;
    case SubNit:
        // A cut one leaves the channel's NIT as it was.
        if (ItemWhole(parameterId, QByteArray::fromHex(data.toLatin1())))
            ShowNit();
        break;
    case SubAcIndex: RequestAcInfos(); break;
    case SubAcInfo: ShowAcInfo(); break;
    case SubAssociation: ShowAssociation(); break;
    default: break;
    }
}

// Sends the window's settings except the pass-through lists, which have their own button. All
// checks come before the first command is queued, so a refusal sends nothing. The trees stay
// disabled until the count is back at 0.
void TForm_JRJ::WriteConfig() {
    TBaseForm::WriteConfig();
    if (RefuseWhileBusy(OutstandingCount) || FirstShowPending)
        return;
    BuildContent();
    if (!CommitTypedFields())
        return;
    LogKey("SendConfig");
    if (!AssociationsValid())
        return;
    TellAssociationsLeftOut();
    ChooseSettingsSent(false);
    EnableTrees(false);
    // These three must keep their order: Button26Click sets the count afresh and the other two add
    // to it. Called later, it would wipe out their share.
    Button26Click();
    Button27Click();
    Button28Click();
}

// Fills m_settingsSent with what this write may send. It puts 19 keys to SendableSettings: three
// single settings, four CA sets, eight associations, the output NIT, two channel summaries and the
// programs. The two pass-through lists make it 21.
void TForm_JRJ::ChooseSettingsSent(bool withPassThrough) {
    // Settings the device did not send whole and nobody set would write the
    // window's defaults over the device's own (the access-criteria list is
    // cleared on the device before its rows go, an output NIT cut inside
    // would go as none).
    std::vector<int> settings{SettingKey(SubKeyPeriod), SettingKey(SubTsParameters), SettingKey(SubAcInfo)};
    for (int ca = 0; ca < 4; ++ca)
        settings.push_back(SettingKey(SubCaSet, ca));
    for (int channel : {Input1, Input2})
        for (int caSet = 0; caSet < 4; ++caSet)
            settings.push_back(AssociationKey(channel, caSet));
    settings.push_back(OutputNitKey());
    // Each input's CAT goes from its channel summary.
    for (int channel : {Input1, Input2})
        settings.push_back(SettingKey(SubChannel, channel));
    settings.push_back(SettingKey(SubProgram));
    if (withPassThrough)
        for (int channel : {Input1, Input2})
            settings.push_back(SettingKey(SubPassThrough, channel));
    // No single reply says that all programs came, so their mark is worked out here from the
    // counters, just before it is used.
    if (ProgramsCameWhole())
        m_settingsWhole.insert(SettingKey(SubProgram));
    else
        m_settingsWhole.erase(SettingKey(SubProgram));
    const std::vector<int> sent = SendableSettings(settings);
    m_settingsSent = std::set<int>(sent.begin(), sent.end());
}

bool TForm_JRJ::CommitTypedFields() {
    // Values the user never confirmed go as they stand, their ranges
    // unchecked (the time difference is the stored one). Only what would
    // not fit its place in the frame is put right or refused as leaving
    // its edit does: an id of fewer than four digits or none, a number that
    // is none or past its field, an odd-length descriptor, an address with
    // a bad octet. One refused stops before anything is queued or saved.
    const auto fits = [](plat::TEdit* edit, qint64 high) {
        // A key period of 3 fits its two bytes and goes out, though Edit3Exit would refuse it as
        // below 5; 70000 does not fit and is handed to Edit3Exit.
        const std::optional<qint64> v = jrjInteger(edit->Text());
        return v && *v >= 0 && *v <= high;
    };
    if (!Edit1Exit() || !Edit2Exit() || (!fits(Edit3, 0xFFFF) && !Edit3Exit()) ||
        (!fits(Edit4, 0xFFFFFFFF) && !Edit4Exit()))
        return false;
    for (int ca = 0; ca < 4; ++ca) {
        const TCaPage& p = CaPages[ca];
        for (plat::TEdit* e : {p.ecmgPort, p.ecmChannelId, p.emmgTcpPort, p.emmgUdpPort})
            if (!PortExit(e))
                return false;
        if (!SuperCasIdExit(ca) || !EmmDescriptorExit(ca) || !AddressHex(p.ecmgIp))
            return false;
    }
    return true;
}

// For every CA whose switch shows ON, each program's association must name a criterion the CA's
// box offers. The first that does not gets the message, the association page is brought up and
// that box is focused if it can be. Nodes without an entry are skipped.
bool TForm_JRJ::AssociationsValid() {
    for (int i = 0; i < RzCheckTree1->topLevelItemCount(); ++i) {
        const TAcAssociationEntry* entry = AssociationOf(static_cast<plat::TTreeNode*>(RzCheckTree1->topLevelItem(i)));
        if (!entry)
            continue;
        for (int ca = 0; ca < 4; ++ca) {
            // Checked where the switch shows ON: the associations of a
            // switch byte no item shows go as the device holds them.
            if (CaPages[ca].switchOn->ItemIndex() != 1)
                continue;
            if (AcItemOf(AcLists[ca], entry->acIndex[ca]) >= 0)
                continue;
            Tell(QStringLiteral("ACandPID"), plat::MsgIcon::Information);
            PageControl1->SetActivePage(TabSheets[4]);
            if (AcLists[ca]->isVisible() && AcLists[ca]->isEnabled())
                AcLists[ca]->SetFocus();
            return false;
        }
    }
    return true;
}

// Queues the associations, the output NIT and then the programs. The programs go between a start
// and a finish command, so once the start is queued the finish has to follow, after everything
// else.
void TForm_JRJ::Button28Click() {
    for (int channel : {Input1, Input2})
        for (int caSet = 0; caSet < 4; ++caSet)
            if (SettingSent(AssociationKey(channel, caSet)))
                QueueAssociationWrite(channel, caSet);
    // A NIT that does not fit or cannot be built is left out, after its
    // box; everything else goes.
    if (SettingSent(OutputNitKey()))
        QueueNitWrite();
    // The start takes every program out of the output until it is sent.
    if (!SettingSent(SettingKey(SubProgram)))
        return;
    OutstandingCount += 1;
    CommandQueue.Add(StartProgramWriteCommand());
    // A channel's CAT goes only if its summary may be sent, but its programs are queued either
    // way, since the start applies to both channels.
    for (int channel : {Input1, Input2}) {
        if (SettingSent(SettingKey(SubChannel, channel))) {
            OutstandingCount += 1;
            CommandQueue.Add(BuildCatCommand(channel));
        }
        QueueProgramWrites(channel);
    }
    OutstandingCount += 1;
    CommandQueue.Add(FinishWriteCommand());
}

// Both channels must have had every program their summary announced, and none may be recorded as
// short.
bool TForm_JRJ::ProgramsCameWhole() const {
    return m_programsShort.empty() && m_programsToCome == std::array<int, 2>{0, 0};
}

// ---- page 1: display ----

void TForm_JRJ::ShowTsParameters() {
    Edit1->SetText(hd::ToHex(TsParamBlock.TransportStreamId(), 4));
    Edit2->SetText(hd::ToHex(TsParamBlock.OriginalNetworkId(), 4));
    Edit4->SetText(QString::number(TsParamBlock.OutputRate()));
    CheckBox1->SetChecked(TsParamBlock.Tdt());
    CheckBox2->SetChecked(TsParamBlock.Tot());
    Label79->setText(TsParamBlock.Version());
    if (FormMain && TreeDate)
        FormMain->ShowDeviceVersion(TreeDate->DeviceId);
}

void TForm_JRJ::ShowCaSet() {
    const int ca = CaSetBlock.CaIndex();
    if (ca < 0 || ca > 3)
        return;
    TCaPage& p = CaPages[ca];
    // A byte other than 0 or 1 has no item to show. ComposedSetting still sends the device's own
    // byte back unless the operator uses the box.
    p.switchOn->SetItemIndex(CaSetBlock.Switch());
    p.ecmgIp->SetIPString(CaSetBlock.EcmgIp());
    p.ecmgPort->SetText(QString::number(CaSetBlock.EcmgPort()));
    p.ecmChannelId->SetText(QString::number(CaSetBlock.EcmChannelId()));
    p.superCasId->SetText(hd::ToHex(CaSetBlock.SuperCasId(), 8));
    p.emmMode->SetItemIndex(CaSetBlock.EmmMode());
    p.emmgTcpPort->SetText(QString::number(CaSetBlock.EmmgTcpPort()));
    p.emmgUdpPort->SetText(QString::number(CaSetBlock.EmmgUdpPort()));
    p.emmPid->SetText(hd::ToHex(CaSetBlock.EmmPid(), 4));
    p.emmDescriptor->SetText(CaSetBlock.EmmDescriptorHex());
    RzCheckTree1Change(RzCheckTree1->Selected());
}

void TForm_JRJ::ShowKeyPeriod() {
    Edit3->SetText(QString::number(KeyPeriodBlock.KeyPeriod()));
}

void TForm_JRJ::ShowStatus() {
    if (plat::TTreeNode* out = ChannelRoot(Output))
        out->SetText(WindowTexts.text("OutChannel") + ":" + RateMbps(StatusBlock.OutputRate()) + "/Mbps");
    for (int ca = 0; ca < 4; ++ca) {
        CaPages[ca].ecmgLamp->SetState(StatusBlock.EcmgConnected(ca));
        CaPages[ca].emmgLamp->SetState(StatusBlock.EmmgConnected(ca));
    }
}

void TForm_JRJ::Button22Click() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    // Its answer ends no operation.
    QueueUncounted({GetStatusCommand()});
}

// ---- page 1: writes ----

QStringList TForm_JRJ::ParameterCommands() const {
    const QString time = DeviceTimeDigits(Clock(), Glob ? Glob->GetDateDif() : 0);
    return {ComposedSetting(SettingKey(SubKeyPeriod), KeyPeriodCommand(int(jrjNumber(Edit3)))),
            ComposedSetting(SettingKey(SubTsParameters),
                            TsParametersCommand(jrjPadHex(Edit1->Text(), 4), jrjPadHex(Edit2->Text(), 4),
                                                quint64(jrjNumber(Edit4)), CheckBox1->Checked(),
                                                CheckBox2->Checked(), time))};
}

// Relies on the order ParameterCommands gives: 0 is the key period, 1 the transport stream
// parameters.
QStringList TForm_JRJ::SentParameterCommands() const {
    const QStringList commands = ParameterCommands();
    QStringList kept;
    if (SettingSent(SettingKey(SubKeyPeriod)))
        kept << commands[0];
    if (SettingSent(SettingKey(SubTsParameters)))
        kept << commands[1];
    return kept;
}

void TForm_JRJ::Button26Click() {
    const QStringList kept = SentParameterCommands();
    // Assigned before the AC commands are queued, because QueueAcInfoWrite adds its own number to
    // it.
    OutstandingCount = int(kept.size());
    CommandQueue.AddStrings(kept);
    if (SettingSent(SettingKey(SubAcInfo)))
        QueueAcInfoWrite();
}

// A box with no item chosen counts as 0, and with fewer than four octets the rest keep their
// defaults. In a full write CommitTypedFields has already checked the address, the ports and the
// descriptor.
TCaSetValues TForm_JRJ::CaValues(int ca) const {
    const TCaPage& p = CaPages[ca];
    TCaSetValues v;
    v.switchOn = qMax(p.switchOn->ItemIndex(), 0);
    const QStringList octets = p.ecmgIp->GetIPString().split(QLatin1Char('.'));
    for (int i = 0; i < 4 && i < octets.size(); ++i)
        v.ecmgIp[i] = octets[i].toInt();
    v.ecmgPort = int(jrjNumber(p.ecmgPort));
    v.ecmChannelId = int(jrjNumber(p.ecmChannelId));
    v.superCasId = p.superCasId->Text().trimmed();
    v.emmMode = qMax(p.emmMode->ItemIndex(), 0);
    v.emmgTcpPort = int(jrjNumber(p.emmgTcpPort));
    v.emmgUdpPort = int(jrjNumber(p.emmgUdpPort));
    v.emmPid = p.emmPid->Text().trimmed();
    v.emmDescriptor = p.emmDescriptor->Text().trimmed();
    return v;
}

// Drops the item id and length, so that offset 0 is the sub-parameter, as in the typed marks.
void TForm_JRJ::KeepSettingImage(int key, const TBlockBytes& block) {
    m_settingImages[key] = block.Bytes().mid(4);
}

// Lays the typed fields over the kept bytes, so that what the operator did not touch goes back as
// the device or the file held it. After a read with only Edit4 typed, bytes 6 to 9 come from the
// controls and the two identifiers from the image. Without an image the command goes as the
// controls give it.
QString TForm_JRJ::ComposedSetting(int key, const QString& fromControls) const {
    // The frame's head (set, length, item, item length) stays; the data
    // starts with the sub-parameter, as the typed marks count it.
    constexpr int head = 16;
    const QByteArray controls = QByteArray::fromHex(fromControls.mid(head).toLatin1());
    const auto image = m_settingImages.find(key);
    const auto fields = m_fieldsTyped.find(key);
    if (image == m_settingImages.end() || fields == m_fieldsTyped.end())
        return fromControls;
    return fromControls.left(head) + hd::BytesToHex(LaidOn(image->second, fields->second, controls));
}

// Takes a setting from a file: all of it counts as set by the operator, and its bytes become the
// image a write starts from. The marks on single fields are cleared, or the controls' values would
// be laid over the file's bytes.
void TForm_JRJ::SettingLoaded(int key, const TBlockBytes& block) {
    m_settingsTyped.insert(key);
    KeepSettingImage(key, block);
    // The file's bytes are what the write starts from: a value the page
    // cannot show goes back as the file holds it.
    if (const auto fields = m_fieldsTyped.find(key); fields != m_fieldsTyped.end()) {
        TTypedFields none = fields->second;
        none.Forget();
        fields->second.PutBackMarks(none);
    }
}

// Gives the data of a CA set as it would go out, without the sixteen hex digits of head, so its
// offsets match the typed marks.
QByteArray TForm_JRJ::ComposedCaSet(int ca) const {
    return QByteArray::fromHex(
        ComposedSetting(SettingKey(SubCaSet, ca), CaSetCommand(ca, CaValues(ca))).mid(16).toLatin1());
}

// Byte 3 is the switch, after the sub-parameter and the CA index. It is taken from the composed
// set and not from the box, so a device byte of 2, which the box cannot show, still counts as on.
bool TForm_JRJ::CaSwitchOn(int ca) const {
    // A switch byte the list cannot show (neither OFF nor ON) leaves the
    // set's associations as the device holds them.
    const QByteArray set = ComposedCaSet(ca);
    return set.size() > 3 && set[3] != 0;
}

// Gives all four commands in CA order, because SentCaSetCommands picks them by index.
QStringList TForm_JRJ::CaSetCommands() const {
    QStringList commands;
    for (int ca = 0; ca < 4; ++ca)
        commands << ComposedSetting(SettingKey(SubCaSet, ca), CaSetCommand(ca, CaValues(ca)));
    return commands;
}

QStringList TForm_JRJ::SentCaSetCommands() const {
    const QStringList commands = CaSetCommands();
    QStringList kept;
    for (int ca = 0; ca < 4; ++ca)
        if (SettingSent(SettingKey(SubCaSet, ca)))
            kept << commands[ca];
    return kept;
}

void TForm_JRJ::Button27Click() {
    const QStringList kept = SentCaSetCommands();
    OutstandingCount += int(kept.size());
    CommandQueue.AddStrings(kept);
}

// ---- page 1: checks ----

void TForm_JRJ::RefuseEdit(plat::TEdit* edit, const char* key, const QString& value) {
    Tell(QString::fromLatin1(key), plat::MsgIcon::Error);
    edit->SetText(value);
    if (edit->isVisible())
        edit->SetFocus();
}

bool TForm_JRJ::CheckIntRange(const QString& text, qint64 low, qint64 high) {
    const std::optional<qint64> v = TGlobClass::IntegerValue(text.trimmed());
    if (v && *v >= low && *v <= high)
        return true;
    Tell(QStringLiteral("isint"), plat::MsgIcon::Error);
    return false;
}

// Both bounds belong to the range. With show false the caller tells the failure itself, as
// EmmPidExit does before it proposes a free PID.
bool TForm_JRJ::CheckPidRange(const QString& text, int low, bool show, int high) {
    const auto v = hd::ParseHex(text.trimmed(), 4);
    if (v && int(*v) >= low && int(*v) <= high)
        return true;
    if (show)
        Tell(QStringLiteral("isinteger"), plat::MsgIcon::Error);
    return false;
}

// "1a" becomes "001A", while "12G" is refused and lastRead put back. False stops a write even
// though the edit then holds a valid text, so the operator sees the changed value first.
bool TForm_JRJ::HexIdExit(plat::TEdit* edit, int lastRead) {
    // Empty takes the last read; then 4 digits, upper case.
    const QString last = hd::ToHex(lastRead, 4);
    QString text = edit->Text().trimmed();
    if (text.isEmpty())
        text = last;
    text = jrjPadHex(text, 4);
    if (!jrjIsHex(text) || text.size() > 4) {
        RefuseEdit(edit, "isinteger", last);
        return false;
    }
    edit->SetText(text);
    return true;
}

bool TForm_JRJ::Edit1Exit() {
    return HexIdExit(Edit1, TsParamBlock.TransportStreamId());
}

bool TForm_JRJ::Edit2Exit() {
    return HexIdExit(Edit2, TsParamBlock.OriginalNetworkId());
}

bool TForm_JRJ::Edit3Exit() {
    const QString last = QString::number(KeyPeriodBlock.KeyPeriod());
    const QString text = Edit3->Text().trimmed();
    if (text.isEmpty()) {
        Edit3->SetText(last);
        return true;
    }
    const std::optional<qint64> v = jrjInteger(text);
    // Zero is allowed on its own, 1 to 4 are not, and 5 to 65535 are. A typed 3 is refused and the
    // last read value returns.
    if (v && (*v == 0 || (*v >= 5 && *v <= 65535)))
        return true;
    RefuseEdit(Edit3, "isint", last);
    return false;
}

bool TForm_JRJ::Edit4Exit() {
    const QString last = QString::number(TsParamBlock.OutputRate());
    const QString text = Edit4->Text().trimmed();
    if (text.isEmpty()) {
        Edit4->SetText(last);
        return true;
    }
    const std::optional<qint64> v = jrjInteger(text);
    if (v && *v >= 0 && *v <= 100000)
        return true;
    RefuseEdit(Edit4, "isint", last);
    return false;
}

// Checks the time difference and stores a changed one in Glob at once, without waiting for a
// write. Empty or refused text goes back to the stored value.
bool TForm_JRJ::Edit5Exit() {
    const int stored = Glob ? Glob->GetDateDif() : 0;
    const QString text = Edit5->Text().trimmed();
    if (text.isEmpty()) {
        Edit5->SetText(QString::number(stored));
        return true;
    }
    const std::optional<qint64> v = jrjInteger(text);
    if (!v || *v < -24 || *v > 24) {
        RefuseEdit(Edit5, "isint", QString::number(stored));
        return false;
    }
    if (Glob && *v != stored)
        Glob->SetDateDif(int(*v));
    return true;
}

// Serves the ports and the ECM channel id alike. It knows no last read value, so empty and refused
// texts become 0.
bool TForm_JRJ::PortExit(plat::TEdit* edit) {
    const QString text = edit->Text().trimmed();
    if (text.isEmpty()) {
        edit->SetText("0");
        return true;
    }
    const std::optional<qint64> v = jrjInteger(text);
    if (v && *v >= 0 && *v <= 65535)
        return true;
    RefuseEdit(edit, "isint", "0");
    return false;
}

bool TForm_JRJ::SuperCasIdExit(int ca) {
    plat::TEdit* e = CaPages[ca].superCasId;
    QString text = e->Text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("00000000");
    if (!jrjIsHex(text) || text.size() > 8) {
        RefuseEdit(e, "isinteger", "00000000");
        return false;
    }
    // Padded on the right, unlike the PIDs and identifiers: "4A02" becomes "4A020000", not
    // "00004A02".
    e->SetText(text.leftJustified(8, QLatin1Char('0')).toUpper());
    return true;
}

// An empty descriptor is valid. An odd number of digits gets a zero in front to make whole bytes,
// so "123" becomes "0123"; text that is not hex is replaced by "0000".
bool TForm_JRJ::EmmDescriptorExit(int ca) {
    plat::TEdit* e = CaPages[ca].emmDescriptor;
    QString text = e->Text().trimmed();
    if (text.isEmpty())
        return true;
    if (!jrjIsHex(text)) {
        RefuseEdit(e, "isinteger", "0000");
        return false;
    }
    if (text.size() % 2)
        text.prepend(QLatin1Char('0'));
    e->SetText(text.toUpper());
    return true;
}

QString TForm_JRJ::EmmPidText(int ca) const {
    return CaPages[ca].emmPid ? jrjPadHex(CaPages[ca].emmPid->Text(), 4) : QString();
}

// Normalises the edit, checks the range and then whether the PID is in use. A refused PID is
// replaced by a proposal with its text selected, yet the result is false, because the operator has
// not confirmed it.
bool TForm_JRJ::EmmPidExit(int ca) {
    plat::TEdit* e = CaPages[ca].emmPid;
    QString text = e->Text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("0020");
    text = jrjPadHex(text, 4);
    e->SetText(text);
    const auto refuse = [&](const char* key, int from) {
        Tell(QString::fromLatin1(key), plat::MsgIcon::Error);
        if (e->isVisible())
            e->SetFocus();
        e->SelectAll();
        // The search starts at MinPid after a bad range, or at the PID that was found in use. If
        // there is no free one, that starting number is shown.
        const auto free = Scene().NextFreePid(from, KindEmmEdit1 + ca);
        e->SetText(hd::ToHex(free.value_or(from), 4));
        e->SelectAll();
        return false;
    };
    if (!CheckPidRange(text, MinPid, false, MaxPid))
        return refuse("isinteger", MinPid);
    const int pid = int(hd::ParseHex(text, 4).value_or(0));
    if (Scene().IsPidInUse(NoInput, KindEmmEdit1 + ca, NoChannel, pid))
        return refuse("ishave", pid);
    return true;
}
