/*
 * Runs a device window's reads and writes as counted command batches and links the register image
 * to the management network edits and the version label. An operation passes a busy test, then
 * QueueCounted sets OutstandingCount and fills CommandQueue; CountDone, installed in the
 * constructor as the last-completion handler, decides how the operation ends. Flags carry the
 * context across that gap: Reading marks a configuration read, NetworkChangePending an address
 * change still to be followed. The three addresses keep one byte order in the edits, the image and
 * the write command.
 */
#include "devmgr/devices/RegisterFrame.h"
#include "devmgr/devices/SlotFit.h"

#include "common/HexText.h"
#include "common/IPEdit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/psi/PsiUpload.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TRegisterFrame::TRegisterFrame(QWidget* parent) : TBaseForm(parent) {
    // Each entry is a key, the Chinese text and the English text. SlotOver and PidMapOver are
    // filled through arg() and need %1 and %2 in both languages; SectionOver is filled by a plain
    // replace of %s.
    WindowTexts.add({
        {"saveok", QString::fromUtf8("操作完成!"), "Operate  Success!"},
        {"IPLabel", "IP", "IP"},
        {"MaskLabel", QString::fromUtf8("子网掩码"), "Subnet mask"},
        {"GatewayLabel", QString::fromUtf8("网关地址"), "Gateway"},
        {"ReadButton", QString::fromUtf8("读取"), "Read"},
        {"SaveButton", QString::fromUtf8("保存"), "Save"},
        {"SlotOver", QString::fromUtf8("输出%1通道的PSI表超过49个包，%2未发送。"),
         "Output channel %1: its PSI tables need more than 49 packets; %2 were not sent."},
        {"PidMapOver", QString::fromUtf8("输出%1通道的PID映射最多256项，以下未发送：%2"),
         "Output channel %1 maps 256 PIDs at most; these were left out: %2"},
        {"SectionOver", QString::fromUtf8("输出%s通道有PSI段超过9个包，请缩短后再保存。"),
         "A PSI section of output channel %s needs more than 9 packets: shorten it and save again."},
    });
    ReplyRules.completionLog = TDoneLog::ByReading;
    ReplyRules.lastCompletion = [this](int) {
        CountDone();
        return true;
    };
}

// ---- the convention ----

void TRegisterFrame::HandleDeviceMessage(TMessage& message) {
    TBaseForm::HandleDeviceMessage(message);
    HandleConvention(message, OutstandingCount, PollSkipCount);
}

// Not a silent query: when it returns true the user has already been told. A window's own busy
// rule replaces the count test instead of adding to it.
bool TRegisterFrame::Busy() {
    return RefuseWhen(FrameRules.busy ? FrameRules.busy() : OutstandingCount > 0);
}

// True means the caller must stop. An address change still being followed refuses the operation
// even when no command is outstanding.
bool TRegisterFrame::RefuseWhen(bool busy) {
    if (!busy && !FollowingAddress())
        return false;
    Tell(QStringLiteral("havecmd"), plat::MsgIcon::Information);
    return true;
}

// A managementBusy rule stands in for the read and the write test alike, so the writeBusy rule is
// not consulted when it is set.
bool TRegisterFrame::ManagementBusy(bool write) {
    if (FrameRules.managementBusy)
        return RefuseWhen(FrameRules.managementBusy());
    return write ? WriteBusy() : Busy();
}

// Returns right after its own message, so a refused write is not reported a second time by Busy().
bool TRegisterFrame::WriteBusy() {
    if (FrameRules.writeBusy && FrameRules.writeBusy()) {
        Tell(QStringLiteral("havecmd"), plat::MsgIcon::Information);
        return true;
    }
    return Busy();
}

// The count is assigned, not added: queueing three commands makes it 3 whatever it was before.
// Callers therefore test for busy first, or the count of a running operation would be lost.
void TRegisterFrame::QueueCounted(const QStringList& commands) {
    OutstandingCount = int(commands.size());
    CommandQueue.AddStrings(commands);
}

void TRegisterFrame::LogKey(const char* key) {
    Log(WindowTexts.text(QString::fromLatin1(key)));
}

bool TRegisterFrame::SelectedInTree() const {
    return TreeNode && TreeNode->TreeView() && TreeNode->TreeView()->Selected() == TreeNode;
}

// An empty readGets is tested before Busy(), so a window with nothing to read shows no message.
// Reading is set before the commands are queued because ConfigurationReadCase recognises the
// completion by it.
void TRegisterFrame::ReadConfig() {
    TBaseForm::ReadConfig();
    if (FrameRules.readGets.isEmpty() || Busy())
        return;
    if (FrameRules.beforeRead)
        FrameRules.beforeRead();
    Reading = true;
    LogKey("Reading");
    QueueCounted(FrameRules.readGets);
}

void TRegisterFrame::WriteConfig() {
    TBaseForm::WriteConfig();
    if (FirstShowPending || Busy())
        return;
    if (FrameRules.beforeWrite)
        FrameRules.beforeWrite();
    // Built whole first: a step that refuses leaves the queue, the flags
    // and the connection as they were.
    TWritePlan plan;
    // Steps run in order and fill the plan; empty ones are skipped. If the third refuses, the undo
    // entries gathered so far run last to first, and neither a commit nor a command takes effect.
    for (const TWriteStep& step : WriteSteps)
        if (step && !step(plan)) {
            for (auto u = plan.undo.rbegin(); u != plan.undo.rend(); ++u)
                (*u)();
            return;
        }
    // Commits run once every step has agreed, also when the plan turns out to hold no commands.
    for (const auto& commit : plan.commits)
        commit();
    // A write with nothing to send starts nothing that would wait for it.
    if (plan.commands.isEmpty())
        return;
    QueueCounted(plan.commands);
    if (FrameRules.writeQueued)
        FrameRules.writeQueued();
}

void TRegisterFrame::CountDone() {
    if (FrameRules.beforeCases)
        FrameRules.beforeCases();
    // The first case that applies ends the completion, so the order of the list matters and the
    // save handling below is skipped.
    for (const TCompletionCase& c : FrameRules.completionCases)
        if (c.applies && c.applies()) {
            c.run();
            return;
        }
    // A page's read whose item came short ends with the failure text.
    LogReadDone(QStringLiteral("saveok"));
    if (FrameRules.afterSave)
        FrameRules.afterSave();
    // The flag stays set when FollowAddress returns false, so a later completion that gets this
    // far tries again.
    if (NetworkChangePending && FollowAddress(WrittenAddress))
        NetworkChangePending = false;
}

void TRegisterFrame::DeviceLoggedInDone() {
    if (FrameRules.loggedIn)
        FrameRules.loggedIn();
    if (PageControl1)
        PageControl1->show();
    // Their completions find the window idle or are taken off before an
    // operation's own.
    if (FrameRules.identityReadsAtLogin && !FirstShowPending)
        QueueUncounted({QStringLiteral("01020002FFF0"), QStringLiteral("01020002FFF5")});
}

void TRegisterFrame::DeviceDisconnectedDone() {
    // Cleared here so that a completion after the next login is not taken for the end of the
    // interrupted read.
    Reading = false;
    if (PageControl1 && FrameRules.pagesHiddenWhileDisconnected)
        PageControl1->hide();
    if (FrameRules.disconnected)
        FrameRules.disconnected();
}

// ---- the register image ----

void TRegisterFrame::AddRows(std::vector<TRegisterImage::Row> rows) {
    // Rows asking for KeepOld are changed to fill 0 before they reach the image; other fill values
    // pass unchanged.
    for (TRegisterImage::Row& row : rows)
        if (row.fill == TRegisterImage::KeepOld)
            row.fill = 0;
    RegisterImage.AddRows(std::move(rows));
}

void TRegisterFrame::AddKeptRows(std::initializer_list<int> ids, int dataBytes) {
    std::vector<TRegisterImage::Row> rows;
    for (int id : ids)
        rows.push_back({id, dataBytes, TWhole::KeptSize()});
    AddRows(std::move(rows));
}

void TRegisterFrame::AddNetworkRows(bool checkIdentity) {
    const TWhole kept = TWhole::KeptSize();
    // Without checkIdentity the 0xFFF5 row is still added, just with no handler. The explicit
    // std::function is needed because a lambda and nullptr have no common type.
    AddRows({
        {0xFFF0, 5, kept, {}, [this] { ShowVersion(); }},
        {0xFFF2, 12, kept, [this] { ShowManagementNetwork(); }},
        {0xFFF5, 65, kept, {}, checkIdentity ? std::function<void()>([this] { CheckIdentityItem(); }) : nullptr},
    });
}

TCompletionCase TRegisterFrame::ConfigurationReadCase() {
    // Reading is tested at completion time, not when the case is built.
    return {[this] { return Reading; },
            [this] {
                ConfigurationReadFailed = !LogReadDone(QStringLiteral("readok"));
                ReadAllRunning = true;
                // Reading is still true during this call and is cleared after it, so code run from
                // here sees the configuration read as in progress.
                ReadNextInput(0);
                Reading = false;
            }};
}

void TRegisterFrame::ReadNextInput(int) {}
void TRegisterFrame::EnableSearchControls(bool) {}

// ---- management network, version, identity ----

void TRegisterFrame::ReadManagementNetwork() {
    if (ManagementBusy(false))
        return;
    QueueCounted({QStringLiteral("01020002FFF2")});
}

void TRegisterFrame::WriteManagementNetwork() {
    // The busy test comes first, so its message appears before the register is checked for being
    // sendable.
    if (ManagementBusy(true) || SendableRegisters({0xFFF2}).empty())
        return;
    const auto text = AddressesHex({ServiceIP, IPEdit3, IPEdit1});
    if (!text)
        return;
    // FFF2 is the register and 000C its 12 data bytes: address, mask and gateway at four bytes
    // each, in the order of the list above.
    QueueCounted({QStringLiteral("01010010FFF2000C") + *text});
    // The address is remembered as sent, so typing in ServiceIP before the completion does not
    // change the one CountDone follows.
    WrittenAddress = ServiceIP->GetIPString();
    NetworkChangePending = true;
}

QString TRegisterFrame::AddressAt(int id, int at) const {
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << QString::number(RegisterImage.Value(id, at + i, 1));
    return parts.join(QLatin1Char('.'));
}

void TRegisterFrame::ShowManagementNetwork() {
    if (!ServiceIP)
        return;
    ShowAddresses(0xFFF2, {{ServiceIP, 0}, {IPEdit3, 4}, {IPEdit1, 8}});
}

void TRegisterFrame::ShowAddresses(int id, std::initializer_list<std::pair<TIPEdit*, int>> edits) {
    for (const auto& [edit, at] : edits)
        if (edit)
            edit->SetIPString(AddressAt(id, at));
}

// All or nothing: one edit without a usable address gives nullopt, so a partial register is not
// built.
std::optional<QString> TRegisterFrame::AddressesHex(std::initializer_list<TIPEdit*> edits) {
    QString text;
    for (TIPEdit* edit : edits) {
        const auto hex = AddressHex(edit);
        if (!hex)
            return std::nullopt;
        text += *hex;
    }
    return text;
}

void TRegisterFrame::ShowVersion() {
    // Software bytes come first in the register but are shown last: 01 02 03 04 05 reads
    // "HW:03.04.05   SW:01.02".
    const auto hex = [this](int at) { return hd::ToHex(RegisterImage.Value(0xFFF0, at, 1), 2); };
    Label79->setText(QStringLiteral("HW:") + hex(2) + "." + hex(3) + "." + hex(4) + "   SW:" + hex(0) + "." +
                     hex(1));
    if (FormMain && TreeDate)
        FormMain->ShowDeviceVersion(TreeDate->DeviceId);
}

void TRegisterFrame::CheckIdentityItem() {
    CheckDeviceIdentity(int(RegisterImage.Value(0xFFF5, 1, 1)), int(RegisterImage.Value(0xFFF5, 2, 1)));
}

// ---- controls ----

void TRegisterFrame::AddFormRows(QWidget* parent, std::initializer_list<std::pair<const char*, QWidget*>> rows,
                                 std::initializer_list<QWidget*> buttons) {
    auto* grid = qobject_cast<QGridLayout*>(parent->layout());
    if (!grid)
        grid = new QGridLayout(parent);
    for (const auto& [key, field] : rows) {
        // Read anew for each row, since adding widgets grows the grid. A new QGridLayout already
        // counts one row, so three fields land in rows 1 to 3 and the buttons in row 4.
        const int row = grid->rowCount();
        grid->addWidget(NewLabel(parent, "Label_" + field->objectName(), QString::fromLatin1(key)), row, 0);
        grid->addWidget(field, row, 1);
    }
    if (buttons.size() == 0)
        return;
    auto* row = new QHBoxLayout;
    for (QWidget* b : buttons)
        row->addWidget(b);
    row->addStretch(1);
    grid->addLayout(row, grid->rowCount(), 1);
}

QGroupBox* TRegisterFrame::CreateManagementGroup(QWidget* parent, const QString& readName, plat::TButton*& read,
                                                 std::function<void()> onRead, const QString& saveName,
                                                 plat::TButton*& save, std::function<void()> onSave) {
    GroupBox11 = new QGroupBox(parent);
    GroupBox11->setObjectName("GroupBox11");
    WindowTexts.bind(GroupBox11, "GroupBox11");
    ServiceIP = NewIPEdit(GroupBox11, "ServiceIP");
    IPEdit3 = NewIPEdit(GroupBox11, "IPEdit3");
    IPEdit1 = NewIPEdit(GroupBox11, "IPEdit1");
    // Address, mask and gateway, four bytes each.
    int at = 0;
    // This order fixes the offsets 0, 4 and 8, which must match ShowManagementNetwork and
    // WriteManagementNetwork.
    for (TIPEdit* edit : {ServiceIP, IPEdit3, IPEdit1}) {
        TypedInto(edit, 0xFFF2, at, 4);
        at += 4;
    }
    read = NewButton(GroupBox11, readName, "ReadButton", std::move(onRead));
    save = NewButton(GroupBox11, saveName, "SaveButton", std::move(onSave));
    AddFormRows(GroupBox11, {{"IPLabel", ServiceIP}, {"MaskLabel", IPEdit3}, {"GatewayLabel", IPEdit1}},
                {read, save});
    return GroupBox11;
}

// Gives up to two texts, the section one first, and an empty list when neither flag is set. The
// channel number is printed as passed.
QStringList TRegisterFrame::SlotsLeftOutTexts(const TSlotsLeftOut& left, const QStringList& noRoom,
                                              int channelNumber) {
    QStringList texts;
    if (left.longEntry)
        texts << WindowTexts.text("SectionOver").replace(QLatin1String("%s"), QString::number(channelNumber));
    if (left.overflow)
        texts << WindowTexts.text("SlotOver").arg(QString::number(channelNumber), noRoom.join(QStringLiteral(", ")));
    return texts;
}

void TRegisterFrame::TellPidMapLeftOut(int channelNumber, const QStringList& leftOut) {
    TellPidMapLeftOut(QString::number(channelNumber), leftOut);
}

void TRegisterFrame::TellPidMapLeftOut(const QString& channels, const QStringList& leftOut) {
    TellText(WindowTexts.text("PidMapOver").arg(channels, leftOut.join(QStringLiteral(", "))),
             plat::MsgIcon::Information);
}

// Input 2 with PIDs 256 and 512 gives "2:0100->0200": the input number is decimal, the PIDs four
// hex digits.
QString TRegisterFrame::PidPairText(int inputNumber, int inputPid, int outputPid) {
    return QString::number(inputNumber) + QLatin1Char(':') + hd::ToHex(quint64(inputPid), 4) + QStringLiteral("->") +
           hd::ToHex(quint64(outputPid), 4);
}
