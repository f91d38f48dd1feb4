/*
 * Keeps a list view of IP streams in step with a device register of 128 fixed-size slots, one
 * table kind for outputs and one for inputs, chosen by Rules.outputTable. The free functions in
 * ipstream convert between slot bytes, entries and cell text. Replies reach the list through
 * ShowTable and ShowStatus; edits go the other way, from the fields into a row by Add, Modify or
 * Delete, and from the rows through Pack into write commands in Save. RowsRead, m_deviceSlots and
 * IpTableChanged record what the device delivered and what the operator changed, and they decide
 * what may be sent or refreshed. Create has to run before the methods that touch the controls.
 */
#include "devmgr/devices/IpStreamTable.h"

#include "common/HexText.h"
#include "common/IPEdit.h"
#include "devmgr/core/ComposedWrite.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/RegisterFrame.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/SectionHelpers.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

namespace ipstream {

namespace {

void putIp(QByteArray& b, const std::array<uint8_t, 4>& ip) {
    for (uint8_t o : ip)
        b += char(o);
}
void putMac(QByteArray& b, const std::array<uint8_t, 6>& mac) {
    for (uint8_t o : mac)
        b += char(o);
}
// Ports travel high byte first: 1234 is 0x04D2 and goes out as 04 D2. wordAt is the reverse.
void putPort(QByteArray& b, int port) {
    b += char(port >> 8), b += char(port);
}
// Bytes past the end of a short block stay zero, so the decoders accept truncated data without
// reading outside it.
template <size_t N>
std::array<uint8_t, N> bytesAt(QByteArrayView b, int at) {
    std::array<uint8_t, N> out{};
    for (size_t k = 0; k < N && at + qsizetype(k) < b.size(); ++k)
        out[k] = uint8_t(b[at + k]);
    return out;
}
// Gives 0 unless both bytes are present; a lone high byte is not used.
int wordAt(QByteArrayView b, int at) {
    return at + 1 < b.size() ? (uint8_t(b[at]) << 8) | uint8_t(b[at + 1]) : 0;
}
// Tests the half-open range from..to-1 and stops at the end of the data, so bytes that are not
// there count as zero.
bool zeroFrom(QByteArrayView b, int from, int to) {
    for (int k = from; k < to && k < b.size(); ++k)
        if (b[k] != 0)
            return false;
    return true;
}

} // namespace

// Lays out the 14 bytes of an output slot: channel index, switch, four address bytes, six MAC
// bytes, two port bytes. DecodeOutEntry reads the same offsets 0, 1, 2, 6 and 12, so the two
// change together.
QByteArray EncodeOutEntry(const TIpStreamEntry& e) {
    QByteArray b;
    b += char(e.channelIndex);
    b += char(e.on ? 1 : 0);
    putIp(b, e.ip);
    putMac(b, e.mac);
    putPort(b, e.port);
    return b;
}

TIpStreamEntry DecodeOutEntry(QByteArrayView b) {
    TIpStreamEntry e;
    e.channelIndex = b.size() > 0 ? uint8_t(b[0]) : 0;
    e.on = b.size() > 1 && b[1] != 0;
    e.ip = bytesAt<4>(b, 2);
    e.mac = bytesAt<6>(b, 6);
    e.port = wordAt(b, 12);
    return e;
}

// An index of 0x80 or more lies outside the 128 slots, and a slot with nothing behind its index
// holds no stream. A switched-on entry with zero address, MAC and port still counts as used,
// because its switch byte is not zero.
bool OutEntryEmpty(QByteArrayView b) {
    return b.isEmpty() || uint8_t(b[0]) >= 0x80 || zeroFrom(b, 1, 14);
}

// An input slot has 13 bytes and no switch, and its port comes before the MAC, unlike the output
// slot: index at 0, address at 1, port at 5, MAC at 7.
QByteArray EncodeInEntry(const TIpStreamEntry& e) {
    QByteArray b;
    b += char(e.channelIndex);
    putIp(b, e.ip);
    putPort(b, e.port);
    putMac(b, e.mac);
    return b;
}

// The entry's switch is left at its default, as the input slot carries none.
TIpStreamEntry DecodeInEntry(QByteArrayView b) {
    TIpStreamEntry e;
    e.channelIndex = b.size() > 0 ? uint8_t(b[0]) : 0;
    e.ip = bytesAt<4>(b, 1);
    e.port = wordAt(b, 5);
    e.mac = bytesAt<6>(b, 7);
    return e;
}

// The index byte is left out of the test because Pack writes it into unused slots as well.
bool InEntryEmpty(QByteArrayView b) {
    return zeroFrom(b, 1, 13);
}

QString IpText(const std::array<uint8_t, 4>& ip) {
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}

// The dash is also what EntryOfCells splits at, so text made here can be parsed back when the row
// is saved.
QString MacText(const std::array<uint8_t, 6>& mac) {
    QStringList groups;
    for (uint8_t o : mac)
        groups << hd::ToHex(o, 2);
    return groups.join(QLatin1Char('-'));
}

QString RateText(double mbps) {
    return QString::number(mbps, 'f', 2) + QStringLiteral("Mbps");
}

// Parses a row's text strictly: four decimal octets, six hexadecimal groups, each at most 255, and
// a port from 0 to 65535; otherwise it returns nullopt. The channel is turned into a zero-based
// index without a range check, so the caller checks it first, as Pack does.
std::optional<TIpStreamEntry> EntryOfCells(int channel, bool on, const QString& ip, const QString& mac,
                                           const QString& port) {
    TIpStreamEntry e;
    e.channelIndex = channel - 1;
    e.on = on;
    const QStringList octets = ip.trimmed().split(QLatin1Char('.'));
    const QStringList groups = mac.trimmed().split(QLatin1Char('-'));
    if (octets.size() != 4 || groups.size() != 6)
        return std::nullopt;
    bool ok = false;
    for (int k = 0; k < 4; ++k) {
        // An empty part, as in "10..0.1", fails the conversion and refuses the whole row instead
        // of passing as 0.
        const uint v = octets[k].trimmed().toUInt(&ok, 10);
        if (!ok || v > 255)
            return std::nullopt;
        e.ip[k] = uint8_t(v);
    }
    for (int k = 0; k < 6; ++k) {
        const uint v = groups[k].trimmed().toUInt(&ok, 16);
        if (!ok || v > 255)
            return std::nullopt;
        e.mac[k] = uint8_t(v);
    }
    const std::optional<qint64> p = TGlobClass::IntegerValue(port.trimmed());
    if (!p || *p < 0 || *p > 0xFFFF)
        return std::nullopt;
    e.port = int(*p);
    return e;
}

} // namespace ipstream

namespace {

// Entries in one item of either table; two items cover the 128 channels. The command literals in
// Pack depend on these sizes.
constexpr int kOutHalfEntries = 64;
constexpr int kOutEntryBytes = 14;
constexpr int kInEntryBytes = 13;
constexpr int kOutTableRegister = 0x1042;
constexpr int kInTableRegister = 0x1003;

} // namespace

TIpStreamTable::TIpStreamTable(TRegisterFrame& owner, TIpTableRules rules) : Rules(std::move(rules)), m_owner(owner) {
    const bool out = Rules.outputTable;
    // Reads the member Rules, since the parameter was moved from in the initializer list.
    RowsRead.Belongs(owner, out ? QStringLiteral("0x1042 IP output table halves")
                                : QStringLiteral("0x1003 IP input table items"));
    owner.WindowTexts.add({
        {"IpChannelLabel", QString::fromUtf8("通道"), "Channel"},
        {"IpAddressLabel", "IP", "IP"},
        {"IpPortLabel", QString::fromUtf8("端口"), "Port"},
        {"IpMacLabel", "MAC", "MAC"},
        {"IpOnOffLabel", QString::fromUtf8("使能"), "On/Off Switch"},
        {"IpRateColumn", QString::fromUtf8("码流"), "Mbps"},
        {"IpAdd", QString::fromUtf8("添加"), "Add"},
        {"IpModify", QString::fromUtf8("修改"), "Modify"},
        {"IpDelete", QString::fromUtf8("删除"), "Del"},
        {"IpSave", QString::fromUtf8("保存"), "Save"},
        {"IpRead", QString::fromUtf8("读取"), "Read"},
        {"IpRefresh", QString::fromUtf8("刷新状态"), "Refresh Status"},
        {"isint", QString::fromUtf8("请输入正确的整数 ！"), "Please enter the correct integer !"},
        {"PIDOver", QString::fromUtf8("已超过系统最大值！"), "More than the system maximum!"},
        {"selectadded", QString::fromUtf8("IP参数不能重复添加！"), "IP Programs has been repeated!"},
        {"addindehave", QString::fromUtf8("通道号已经存在，请输入其它通道号。"), "Channel ID has been repeated!"},
        {"IN_Info_Change", QString::fromUtf8("输入通道信息已经修改，请重新发送或读取通道信息后再进行操作！"),
         out ? QStringLiteral("Input Channel Information has been changed; Please resend or re read channel info "
                              "first and operate it.")
             : QString::fromUtf8("输入通道信息已经修改，请重新发送或读取通道信息后再进行操作！")},
    });
    // These keys exist for both kinds or just for the output table, but their wording depends on
    // the kind, so they are kept apart from the shared texts above.
    if (out) {
        owner.WindowTexts.add({
            {"IpFields", QString::fromUtf8("输出IP参数"), "Output IP Settings"},
            // The window's own range message words its port; the channel's
            // range has a key of its own.
            {"ChannelOver", QString::fromUtf8("通道范围为1-128！"), "Channel range is 1-128 !"},
            {"selectright", QString::fromUtf8("请选择通道后再进行操作！"),
             "Please select the channel after the operation!"},
            {"ReadChOne", QString::fromUtf8("读取IP通道信息会清除所有复用信息，是否继续？"),
             "Reading the IP information will clear the All channel multiplexing information, will it continue?"},
        });
    } else {
        owner.WindowTexts.add({
            {"IpFields", QString::fromUtf8("输入通道参数"), "Input Channel Settings"},
            {"ChannelOver", QString::fromUtf8("最大值为128！"), "Max Value 128 !"},
            {"selectright", QString::fromUtf8("请在右边通道列表中选择通道后再进行操作！"),
             "Please select a channel in the input list on the right first!"},
        });
    }
}

// ---- rows ----

int TIpStreamTable::RowChannel(plat::TListItem* item) const {
    // Gives 0 for no item or a caption that is not a number; channel numbers start at 1, so 0 can
    // stand for "none".
    return item ? item->Caption().trimmed().toInt() : 0;
}

plat::TListItem* TIpStreamTable::RowOfChannel(int channel) const {
    for (int i = 0; i < RzListView1->Items.Count(); ++i)
        if (RowChannel(RzListView1->Items[i]) == channel)
            return RzListView1->Items[i];
    return nullptr;
}

QString TIpStreamTable::NodeText(plat::TListItem* item) {
    return item->Caption() + " " + item->SubItems[0] + ":" + item->SubItems[1] + "->" + item->SubItems[2];
}

// Compares text, not parsed values, and trims just the row's side, so the arguments have to come
// in the form the cells use. The channel is not part of the comparison.
bool TIpStreamTable::SameStream(plat::TListItem* row, const QString& ip, const QString& port, const QString& mac) {
    return row->SubItems.Count() >= 3 && row->SubItems[0].trimmed() == ip && row->SubItems[1].trimmed() == port &&
           row->SubItems[2].trimmed() == mac;
}

plat::TListItem* TIpStreamTable::DuplicateRow(const QString& ip, const QString& port, const QString& mac,
                                              plat::TListItem* except) const {
    for (int i = 0; i < RzListView1->Items.Count(); ++i) {
        plat::TListItem* row = RzListView1->Items[i];
        if (row != except && SameStream(row, ip, port, mac))
            return row;
    }
    return nullptr;
}

// Returns the lowest unused channel from 1 to limit, or 0 when all are taken: with rows 1, 2 and 4
// it gives 3.
int TIpStreamTable::FreeChannel(int limit) const {
    for (int c = 1; c <= limit; ++c)
        if (!RowOfChannel(c))
            return c;
    return 0;
}

// Pads the row with empty cells up to the wanted one, so a row with fewer cells can be written to
// directly.
void TIpStreamTable::SetCell(plat::TListItem* item, int cell, const QString& text) {
    while (item->SubItems.Count() <= cell)
        item->SubItems.Add(QString());
    item->SubItems.SetStrings(cell, text);
}

plat::TListItem* TIpStreamTable::AppendRow(int channel, int image, const QString& ip, const QString& port,
                                           const QString& mac) {
    plat::TListItem* item = RzListView1->Items.Add();
    item->SetCaption(QString::number(channel));
    item->SetImageIndex(image);
    // The empty fourth cell is the rate, filled later by ShowStatus. RzListView1Change ignores
    // rows with fewer than four cells, so it has to exist from the start.
    item->SubItems.Assign({ip, port, mac, QString()});
    if (Rules.rowAdded)
        Rules.rowAdded(channel, NodeText(item), image);
    return item;
}

void TIpStreamTable::RemoveAllRows() {
    // Runs from the end so that deleting a row does not shift those still to be visited. The
    // channel is read before its row goes, and rowsChanged follows once, also for a list that was
    // empty.
    for (int i = RzListView1->Items.Count() - 1; i >= 0; --i) {
        const int channel = RowChannel(RzListView1->Items[i]);
        if (Rules.rowRemoved)
            Rules.rowRemoved(channel);
        RzListView1->Items.Delete(i);
    }
    if (Rules.rowsChanged)
        Rules.rowsChanged();
}

// Exchanges the contents of rows, not the items, with at most one exchange per position. A row
// appended to an ordered list moves into place this way: 1 2 5 6 3 becomes 1 2 3 6 5, then 1 2 3 5
// 6.
void TIpStreamTable::SortIpInRows() {
    const int n = RzListView1->Items.Count();
    for (int i = 0; i < n; ++i) {
        plat::TListItem* a = RzListView1->Items[i];
        for (int j = i + 1; j < n; ++j) {
            plat::TListItem* b = RzListView1->Items[j];
            if (RowChannel(b) >= RowChannel(a))
                continue;
            const QString caption = a->Caption();
            const QStringList cells = a->SubItems.ToStringList();
            a->SetCaption(b->Caption());
            a->SubItems.Assign(b->SubItems.ToStringList());
            b->SetCaption(caption);
            b->SubItems.Assign(cells);
            break;
        }
    }
}

// ---- fields ----

void TIpStreamTable::Edit50Exit() {
    // An emptied field silently becomes 1. Text that is no number and values outside 1 to 128 are
    // reported, then replaced by 1; 129, for example, gives the range message.
    const QString text = Edit50->Text().trimmed();
    if (text.isEmpty()) {
        Edit50->SetText(QStringLiteral("1"));
        return;
    }
    const char* refusal = nullptr;
    plat::MsgIcon icon = plat::MsgIcon::Information;
    const std::optional<qint64> v = TGlobClass::IntegerValue(text);
    if (!v) {
        refusal = "isint";
        icon = plat::MsgIcon::Error;
    } else if (*v < 1 || *v > 128) {
        refusal = "ChannelOver";
    }
    if (!refusal)
        return;
    m_owner.Tell(QString::fromLatin1(refusal), icon);
    Edit50->SetText(QStringLiteral("1"));
    // The focus goes back to the field just when it is visible, since the exit may come from its
    // page being hidden.
    if (Edit50->isVisible())
        Edit50->SetFocus();
}

void TIpStreamTable::Edit44Exit() {
    const QString text = Edit44->Text().trimmed();
    if (text.isEmpty()) {
        Edit44->SetText(QStringLiteral("0"));
        return;
    }
    // Typed ports from 1 to 65535 stay as they are; anything else, 0 and 65536 included, is
    // reported and replaced by 1234. An emptied field took the earlier branch and became 0 without
    // a message.
    if (const std::optional<qint64> v = TGlobClass::IntegerValue(text); v && *v >= 1 && *v <= 65535)
        return;
    m_owner.Tell(QStringLiteral("isint"), plat::MsgIcon::Error);
    Edit44->SetText(QStringLiteral("1234"));
    if (Edit44->isVisible())
        Edit44->SetFocus();
}

void TIpStreamTable::MaskEdit3KeyPress(QChar& key) {
    // Letters beyond F become the null character. Digits and control keys are not letters and pass
    // unchanged.
    if (key.isLetter() && !(key.toUpper() >= u'A' && key.toUpper() <= u'F'))
        key = QChar();
}

void TIpStreamTable::DigitKeyPress(plat::TEdit* edit, QChar& key) {
    psi::EnterRunsExit(edit, key, psi::TKeyFilter::Digits);
}

void TIpStreamTable::IPEdit8Exit() {
    // Writing the address back makes the control show the form that GetIPString returns, which is
    // also the form stored in the cells.
    const QString ip = IPEdit8->GetIPString();
    IPEdit8->SetIPString(ip);
    if (!Rules.outputTable)
        return;
    // First octets 224 to 239 are the IPv4 multicast range, where the MAC follows from the
    // address. For other addresses the operator's MAC stays, because it cannot be computed from
    // the address.
    const int first = ip.section(QLatin1Char('.'), 0, 0).toInt();
    QString mac;
    if (first >= 224 && first <= 239 && psi::MulticastMacFromIp(ip, mac))
        MaskEdit3->SetText(mac);
}

void TIpStreamTable::RzListView1Change(plat::TListItem* item) {
    // Also skips the deselection half of a selection change and rows whose cells are not complete
    // yet.
    if (!item || !item->Selected() || item->SubItems.Count() <= 3)
        return;
    Edit50->SetText(item->Caption());
    IPEdit8->SetIPString(item->SubItems[0]);
    Edit44->SetText(item->SubItems[1]);
    MaskEdit3->SetText(item->SubItems[2]);
    // Image and combo box count in opposite directions: image 0 means on, which is combo item 1.
    // The input table has no ComboBox16, hence the null test.
    if (ComboBox16)
        ComboBox16->SetItemIndex(item->ImageIndex() == 0 ? 1 : 0);
}

// Checks that the field holds a number, not its range. Edit50Exit holds the field to 1 to 128,
// Modify applies Rules.channelLimit, and Pack refuses a row outside 1 to 128.
std::optional<int> TIpStreamTable::FieldChannel() {
    const QString text = Edit50->Text().trimmed();
    const std::optional<qint64> v = TGlobClass::IntegerValue(text);
    if (!v) {
        m_owner.Tell(QStringLiteral("isint"), plat::MsgIcon::Information);
        return std::nullopt;
    }
    return int(*v);
}

// ---- add, modify, delete ----

void TIpStreamTable::Add() {
    if (RzListView1->Items.Count() >= Rules.rowLimit()) {
        m_owner.Tell(QStringLiteral("PIDOver"), plat::MsgIcon::Information);
        return;
    }
    const QString ip = IPEdit8->GetIPString();
    const QString mac = MaskEdit3->Text();
    const QString port = Edit44->Text().trimmed();
    // Without the switch box, as in the input table, a new stream counts as on.
    const bool on = !ComboBox16 || ComboBox16->ItemIndex() == 1;
    const auto channel = FieldChannel();
    if (!channel)
        return;
    // Both the stream and the channel must be unique. The first clashing row decides which message
    // appears, and nothing has been changed by then.
    for (int i = 0; i < RzListView1->Items.Count(); ++i) {
        plat::TListItem* row = RzListView1->Items[i];
        if (SameStream(row, ip, port, mac)) {
            m_owner.Tell(QStringLiteral("selectadded"), plat::MsgIcon::Information);
            return;
        }
        if (RowChannel(row) == *channel) {
            m_owner.Tell(QStringLiteral("addindehave"), plat::MsgIcon::Information);
            return;
        }
    }
    AppendRow(*channel, Rules.outputTable ? (on ? 0 : 1) : 0, ip, port, mac);
    // Marks the new slot as typed, so that Pack sends this row's bytes instead of what the device
    // last reported for the slot.
    RowsEdited({*channel});
    if (Rules.outputTable) {
        if (Rules.rowsChanged)
            Rules.rowsChanged();
        // Prepares the next channel for adding a series; at 128 the field stays put.
        if (*channel < 128)
            Edit50->SetText(QString::number(*channel + 1));
    } else {
        SortIpInRows();
        // The sort moves contents between items, so the new row is looked up by channel instead of
        // using the pointer AppendRow returned.
        RzListView1->SetSelected(RowOfChannel(*channel));
    }
}

void TIpStreamTable::Modify() {
    plat::TListItem* selected = RzListView1->Selected();
    if (!selected) {
        m_owner.Tell(QStringLiteral("selectright"), plat::MsgIcon::Information);
        return;
    }
    const auto channel = FieldChannel();
    if (!channel)
        return;
    if (*channel > Rules.channelLimit()) {
        m_owner.Tell(QStringLiteral("ChannelOver"), plat::MsgIcon::Information);
        return;
    }
    const QString ip = IPEdit8->GetIPString();
    const QString mac = MaskEdit3->Text();
    const QString port = Edit44->Text().trimmed();
    for (int i = 0; i < RzListView1->Items.Count(); ++i) {
        plat::TListItem* row = RzListView1->Items[i];
        // The row being changed may keep its own channel or stream, so it is left out of the
        // duplicate checks.
        if (row == selected)
            continue;
        if (SameStream(row, ip, port, mac)) {
            m_owner.Tell(QStringLiteral("selectadded"), plat::MsgIcon::Information);
            return;
        }
        if (RowChannel(row) == *channel) {
            m_owner.Tell(QStringLiteral("addindehave"), plat::MsgIcon::Information);
            // Puts the row's current channel back into the field, as the typed one belongs to
            // another row.
            Edit50->SetText(selected->Caption());
            if (Edit50->isVisible())
                Edit50->SetFocus();
            return;
        }
    }
    // Taken before the caption is overwritten; both the slot marks and rowModified need the former
    // channel.
    const int oldChannel = RowChannel(selected);
    if (ComboBox16)
        selected->SetImageIndex(ComboBox16->ItemIndex() == 1 ? 0 : 1);
    selected->SetCaption(QString::number(*channel));
    SetCell(selected, 0, ip);
    SetCell(selected, 1, port);
    SetCell(selected, 2, mac);
    // The shown rate belonged to the former stream, so it is blanked until the next status
    // arrives.
    SetCell(selected, 3, QString());
    // Marks the former slot as well as the new one. Moving channel 5 to 9 marks slots 4 and 8;
    // without slot 4 the save would put the device's old entry back there and the stream would
    // exist twice.
    RowsEdited({oldChannel, *channel});
    if (!Rules.outputTable)
        return;
    if (Rules.rowModified)
        Rules.rowModified(oldChannel, *channel, NodeText(selected), selected->ImageIndex());
    if (Rules.rowsChanged)
        Rules.rowsChanged();
    if (Rules.staleRowsDropped)
        Rules.staleRowsDropped();
}

void TIpStreamTable::Delete() {
    plat::TListItem* selected = RzListView1->Selected();
    if (!selected) {
        m_owner.Tell(QStringLiteral("selectright"), plat::MsgIcon::Information);
        return;
    }
    // Index and channel are read first because the item is gone after the deletion.
    const int at = RzListView1->Items.IndexOf(selected);
    const int channel = RowChannel(selected);
    if (Rules.rowRemoved)
        Rules.rowRemoved(channel);
    RzListView1->Items.Delete(at);
    // Selects the row that moved into the gap, or the new last one: deleting index 4 of five rows
    // leaves four, and min(4, 3) selects index 3.
    if (const int n = RzListView1->Items.Count(); n > 0)
        RzListView1->SetSelected(RzListView1->Items[qMin(at, n - 1)]);
    // The slot has no row now, so Pack sends it with its index and zeros, which clears it in the
    // device.
    RowsEdited({channel});
    if (!Rules.outputTable)
        return;
    if (Rules.rowsChanged)
        Rules.rowsChanged();
    if (Rules.staleRowsDropped)
        Rules.staleRowsDropped();
}

// ---- save, read, refresh ----

bool TIpStreamTable::Busy() {
    // Commands still outstanding or a running program search block the caller, and the operator is
    // told. The searchRunning rule is optional.
    if (m_owner.OutstandingCount <= 0 && !(Rules.searchRunning && Rules.searchRunning()))
        return false;
    m_owner.Tell(QStringLiteral("havecmd"), plat::MsgIcon::Information);
    return true;
}

// Turns the rows into one write command per requested half. All rows are checked, including those
// of a half not requested, and a single invalid row gives nullopt, so no partial set of commands
// comes out.
std::optional<QStringList> TIpStreamTable::Pack(const std::vector<int>& halves) {
    const int entryBytes = Rules.outputTable ? kOutEntryBytes : kInEntryBytes;
    // Starts with 128 unused slots, each holding its own index and zeros. Rows then overwrite
    // theirs by channel, not by list position: channel 6 fills slot 5 wherever it stands in the
    // list.
    std::array<QByteArray, 128> entries;
    for (int s = 0; s < 128; ++s) {
        entries[s] = QByteArray(entryBytes, char(0));
        entries[s][0] = char(s);
    }
    for (int i = 0; i < RzListView1->Items.Count(); ++i) {
        plat::TListItem* row = RzListView1->Items[i];
        const int channel = RowChannel(row);
        std::optional<TIpStreamEntry> e;
        if (row->SubItems.Count() >= 3 && channel >= 1 && channel <= 128)
            e = ipstream::EntryOfCells(channel, row->ImageIndex() == 0, row->SubItems[0], row->SubItems[2],
                                       row->SubItems[1]);
        if (!e) {
            plat::messageBox(QStringLiteral("'%1' is not a valid row").arg(NodeText(row)),
                             Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Error, plat::MsgButtons::OK,
                             &m_owner);
            return std::nullopt;
        }
        // The image index of an input row shows its status, not a switch; this does no harm to the
        // data because EncodeInEntry does not write the switch.
        entries[channel - 1] = Rules.outputTable ? ipstream::EncodeOutEntry(*e) : ipstream::EncodeInEntry(*e);
    }
    QStringList commands;
    for (const int half : halves) {
        QByteArray rows;
        // Half 0 takes slots 0 to 63 and half 1 takes slots 64 to 127.
        for (int s = 64 * half; s < 64 * half + 64; ++s)
            rows += entries[s];
        // A slot nobody set goes as the device sent it, also one the rows
        // cannot show (an empty slot, an entry of another channel). The
        // input table's items carry their channels, not slots: its rows say
        // where each goes.
        TTypedFields typed(int(rows.size()));
        // m_deviceSlots holds the entries without the two head bytes, so its offsets match those
        // of rows.
        const QByteArray device = Rules.outputTable ? m_deviceSlots[size_t(half)] : QByteArray();
        typed.Carried(int(device.size()));
        // Marks whole slots by their offset within the half. In the second half of the output
        // table s = 3 is slot 67 and marks 14 bytes from offset 42.
        for (int s = 0; s < 64; ++s)
            if (RowsRead.RowsTyped(64 * half + s, 1))
                typed.Mark(s * entryBytes, entryBytes);
        const QByteArray data = LaidOn(device, typed, rows);
        // The lengths in the literals follow from the entry sizes: 0x0382 is 898, two head bytes
        // plus 64 times 14, and 0x0340 is 832, 64 times 13. A change of entry size has to change
        // them too.
        if (Rules.outputTable)
            commands << QStringLiteral("0101038610420382") + hd::ToHex(0, 2) + hd::ToHex(half, 2) + hd::BytesToHex(data);
        else
            commands << QStringLiteral("0101034410030340") + hd::BytesToHex(data);
    }
    return commands;
}

// Records edits by channel for the following save and sets the flag that holds back Refresh.
// Channels are counted from 1 and slots from 0, hence the subtraction.
void TIpStreamTable::RowsEdited(std::initializer_list<int> channels) {
    IpTableChanged = true;
    // Each row sets every field of its slot (an empty one when removed).
    for (const int channel : channels)
        RowsRead.MarkTyped(channel - 1);
}

std::vector<int> TIpStreamTable::SendableHalves() {
    if (!Rules.outputTable) {
        // The input table's items carry their channels, not a half: one cut
        // short may have held any slot, and its commands are told apart by
        // their order alone. Both go, or neither.
        const auto everySlotTyped = [this] { return RowsRead.RowsTyped(0, 128); };
        if (m_owner.SendableRegisters({TableRegister()}, [&](int) { return RowsRead.Whole() || everySlotTyped(); })
                .empty())
            return {};
        return {0, 1};
    }
    // Output halves carry their number, so each is judged by itself and one may be sent without
    // the other. The label counts from 1: half 0 is named "half 1".
    return m_owner.SendableItems(
        {0, 1}, [this](int half) { return RowsRead.Sendable(half); },
        [this](int half) { return QStringLiteral("%1 (half %2)").arg(hd::ToHex(TableRegister(), 4)).arg(half + 1); });
}

int TIpStreamTable::TableRegister() const {
    return Rules.outputTable ? kOutTableRegister : kInTableRegister;
}

void TIpStreamTable::Save() {
    if (Busy())
        return;
    // Streams the device holds but did not send whole would go out empty.
    const std::vector<int> halves = SendableHalves();
    // Nothing is queued until the halves and all rows have passed, so a refusal leaves
    // IpTableChanged set and the edits in the list.
    if (halves.empty())
        return;
    const auto commands = Pack(halves);
    if (!commands)
        return;
    // The edits count as saved once the commands are queued, not when the device has answered.
    m_owner.QueueCounted(*commands);
    IpTableChanged = false;
}

void TIpStreamTable::Read() {
    if (Rules.outputTable) {
        if (m_owner.OutstandingCount > 0) {
            m_owner.Tell(QStringLiteral("havecmd"), plat::MsgIcon::Information);
            return;
        }
        const QString text = m_owner.WindowTexts.text("ReadChOne");
        if (plat::messageBox(text, Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Question,
                             plat::MsgButtons::YesNo, &m_owner) != plat::MsgResult::Yes)
            return;
        // Goes through rowRemoved for every row, so the window's own view of the channels is
        // emptied too; that loss is what the question before it asks about.
        RemoveAllRows();
        ReadStarts();
        // One request per half; ShowTable takes the two replies separately.
        m_owner.QueueCounted({QStringLiteral("01020006104200020000"), QStringLiteral("01020006104200020001")});
        return;
    }
    if (Busy())
        return;
    RzListView1->Items.Clear();
    RowsRead.Emptied();
    m_deviceSlots = {};
    // ShowTable numbers the input items by arrival, so the count has to restart with each read.
    m_itemsTaken = 0;
    IpTableChanged = false;
    m_owner.QueueCounted({QStringLiteral("0102000410030000")});
}

void TIpStreamTable::ReadStarts() {
    // Each half is judged by what this read brings: one that never comes
    // is not the device's, and what was typed before the read is no longer
    // the operator's (the rows show the device's values again).
    RowsRead.Emptied();
    m_deviceSlots = {};
    IpTableChanged = false;
}

void TIpStreamTable::Refresh() {
    if (Busy())
        return;
    // Status data is matched to rows by channel number. With unsaved edits a rate could appear
    // beside a stream the device does not have yet, so the request is held back.
    if (IpTableChanged) {
        m_owner.Tell(QStringLiteral("IN_Info_Change"), plat::MsgIcon::Information);
        return;
    }
    m_owner.QueueCounted({Rules.outputTable ? QStringLiteral("0102000410440000") : QStringLiteral("0102000410040000")});
}

// ---- replies ----

void TIpStreamTable::ShowTable(const QByteArray& data) {
    const bool out = Rules.outputTable;
    // An output item starts with the number of halves and the number of this half; input items
    // begin directly with entries.
    const int first = out ? 2 : 0;
    const int entryBytes = out ? kOutEntryBytes : kInEntryBytes;
    // Half 0 starts a new table, so rows and read records of the earlier one go first. The second
    // half has to add to the first and skips this.
    if (out && data.size() > 1 && data[1] == 0) {
        IpTableChanged = false;
        RemoveAllRows();
        RowsRead.Emptied();
        m_deviceSlots = {};
    }
    // The output table's last half says so; the input table comes in items
    // each merged by itself, one after the other.
    const bool lastHalf = data.size() > 1 && uint8_t(data[1]) + 1 == uint8_t(data[0]);
    const bool whole = m_owner.RegisterImage.Whole(TableRegister());
    // A half that was cut short is stored as empty, so that Pack does not take its missing bytes
    // for device values.
    if (const int half = out && data.size() > 1 ? uint8_t(data[1]) : -1; half >= 0 && half < int(m_deviceSlots.size()))
        m_deviceSlots[size_t(half)] = whole ? data.mid(first, 64 * entryBytes) : QByteArray();
    if (!out) {
        // The input items announce no total, so the expected count grows by one with each arrival,
        // before that item is recorded.
        RowsRead.Counted(m_itemsTaken + 1);
        RowsRead.Took(m_itemsTaken++, whole);
    } else if (data.size() > 1) {
        // Each half at its own index: one that never came stays a gap.
        RowsRead.Counted(std::max(int(uint8_t(data[0])), uint8_t(data[1]) + 1));
        RowsRead.Took(uint8_t(data[1]), whole);
    }
    bool added = false;
    for (int k = 0; k < kOutHalfEntries; ++k) {
        const QByteArray b = data.mid(first + k * entryBytes, entryBytes);
        // A partial entry at the end of a short item is skipped along with the unused slots, so no
        // row is built from missing bytes.
        if (b.size() < entryBytes || (out ? ipstream::OutEntryEmpty(b) : ipstream::InEntryEmpty(b)))
            continue;
        const TIpStreamEntry e = out ? ipstream::DecodeOutEntry(b) : ipstream::DecodeInEntry(b);
        const QString ip = ipstream::IpText(e.ip);
        const QString port = QString::number(e.port);
        const QString mac = ipstream::MacText(e.mac);
        // A channel already listed is updated in place, which keeps one row per channel when a
        // block arrives again.
        if (plat::TListItem* row = RowOfChannel(e.channelIndex + 1)) {
            SetCell(row, 0, ip);
            SetCell(row, 1, port);
            SetCell(row, 2, mac);
            SetCell(row, 3, QString());
            continue;
        }
        AppendRow(e.channelIndex + 1, out ? (e.on ? 0 : 1) : 0, ip, port, mac);
        added = true;
    }
    if (!out) {
        SortIpInRows();
        return;
    }
    if (added && Rules.rowsChanged)
        Rules.rowsChanged();
    // Waits for the last half because until then the streams of later halves are not in the list.
    if (lastHalf && Rules.staleRowsDropped)
        Rules.staleRowsDropped();
}

void TIpStreamTable::ShowStatus(const QByteArray& data, const QByteArray& streamStatus) {
    // Reads a big-endian number of the given width and takes missing bytes as zero, so a short
    // status shows zero rates.
    const auto at = [&](int offset, int width) {
        quint64 v = 0;
        for (int k = 0; k < width; ++k)
            v = (v << 8) | (offset + k < data.size() ? uint8_t(data[offset + k]) : 0);
        return v;
    };
    for (int i = 0; i < RzListView1->Items.Count(); ++i) {
        plat::TListItem* row = RzListView1->Items[i];
        const int n = RowChannel(row);
        // Keeps the offsets below from becoming negative or running past the 128 channels.
        if (n < 1 || n > 128)
            continue;
        if (Rules.outputTable) {
            // Two bytes per channel count transport stream packets of 188 bytes: 5000 packets per
            // second are 5000 * 188 * 8 / 1000000 = 7.52Mbps. Channel 3 is read from offset 4.
            SetCell(row, 3, ipstream::RateText(double(at(2 * (n - 1), 2)) * 188 * 8 / 1000000.0));
        } else {
            // Five bytes per channel: a status byte that picks the image, then a four-byte count
            // of bytes per second. For channel 3 they start at offset 10, and a count of 1250000
            // shows as 10.00Mbps.
            row->SetImageIndex(at(5 * (n - 1), 1) == 1 ? 1 : 0);
            SetCell(row, 3, ipstream::RateText(double(at(5 * (n - 1) + 1, 4)) * 8 / 1000000.0));
        }
    }
    if (Rules.statusShown)
        Rules.statusShown();
    if (!Rules.outputTable || !m_owner.StateTile)
        return;
    // Byte 256 comes right after the 128 two-byte rates. It or any of the first four stream status
    // bytes being nonzero raises the alarm on the tile.
    bool overflow = at(256, 1) != 0;
    for (int j = 0; j < 4 && j < streamStatus.size(); ++j)
        overflow = overflow || streamStatus[j] != 0;
    // Without Glob the English text is used.
    const bool chinese = Glob && Glob->GetLanguage() == 1;
    if (overflow) {
        m_owner.StateTile->SetStatusColour(TFormStates::AlarmColour);
        m_owner.StateTile->SetStatusText(chinese ? QString::fromUtf8("输出码流溢出 ")
                                                 : QStringLiteral("Output Stream Overflow "));
    } else {
        m_owner.StateTile->SetStatusColour(TFormStates::LampOnline);
        m_owner.StateTile->SetStatusText(chinese ? QString::fromUtf8("状态正常") : QStringLiteral("Status:Normal"));
    }
}

// ---- the controls ----

void TIpStreamTable::Create(QWidget* page, QWidget* listParent, const std::array<TButtonSpec, 6>& buttons) {
    TRegisterFrame& w = m_owner;
    // Every save fills the output table's half head (count and half); the
    // input table's items carry their channels where the rows put them.
    if (Rules.outputTable) {
        // These head bytes and the channel bytes below are written by Pack itself, so they are
        // declared to the register image as not coming from the operator's fields.
        w.RegisterImage.NotSent(TableRegister(), 0, 2);
    } else {
        for (int s = 0; s < 64; ++s)
            w.RegisterImage.NotSent(TableRegister(), s * kInEntryBytes, 1);
    }
    RzListView1 = new plat::TListView(listParent);
    RzListView1->setObjectName("RzListView1");
    RzListView1->setRootIsDecorated(false);
    RzListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzListView1->setSortingEnabled(false);
    const bool out = Rules.outputTable;
    // The first column is the row's caption and the others are its cells, so cell 3, the rate,
    // appears in column 4.
    RzListView1->Columns.Add(QString(), out ? 55 : 40);
    RzListView1->Columns.Add("IP", 110);
    RzListView1->Columns.Add(QString(), out ? 60 : 45);
    RzListView1->Columns.Add("MAC", 120);
    RzListView1->Columns.Add(QString(), out ? 114 : 95);
    w.WindowTexts.bindColumn(RzListView1, 0, "IpChannelLabel");
    w.WindowTexts.bindColumn(RzListView1, 2, "IpPortLabel");
    w.WindowTexts.bindColumn(RzListView1, 4, "IpRateColumn");

    Fields = new QGroupBox(page);
    Fields->setObjectName(out ? "GroupBox2" : "GroupBoxIpIn");
    w.WindowTexts.bind(Fields, "IpFields");
    auto* grid = new QGridLayout(Fields);
    // Appends a label and field pair. The row number is taken once, before the label is added,
    // because adding a widget raises rowCount. The field needs its object name beforehand, as the
    // label's name is built from it.
    const auto row = [&](const char* key, QWidget* field) {
        const int r = grid->rowCount();
        grid->addWidget(w.NewLabel(Fields, "Label_" + field->objectName(), QString::fromLatin1(key)), r, 0);
        grid->addWidget(field, r, 1);
    };
    // ComboBox16 is made for the output table alone; Add, Modify and RzListView1Change test the
    // pointer to tell whether there is a switch.
    if (out) {
        ComboBox16 = w.NewComboBox(Fields, "ComboBox16", {QString::fromUtf8("关闭"), QString::fromUtf8("开启")},
                                   {"OFF", "ON"}, 1);
        row("IpOnOffLabel", ComboBox16);
    }
    Edit50 = w.NewEdit(Fields, "Edit50", "1", 3, "1-128");
    IPEdit8 = w.NewIPEdit(Fields, "IPEdit8");
    Edit44 = w.NewEdit(Fields, "Edit44", "3000", 5, "1-65535");
    MaskEdit3 = new plat::TMaskEdit(Fields);
    MaskEdit3->setObjectName("MaskEdit3");
    MaskEdit3->SetEditMask(QStringLiteral("!AA-AA-AA-AA-AA-AA;"));
    MaskEdit3->SetText(QStringLiteral("00-00-00-00-00-00"));
    // The windows connect the list and the fields to their own handlers,
    // which call those below (the IP-to-QAM unit's port check is its CA
    // page's, its address check the management addresses').
    row("IpChannelLabel", Edit50);
    row("IpAddressLabel", IPEdit8);
    row("IpPortLabel", Edit44);
    row("IpMacLabel", MaskEdit3);
    // The caller's specs are taken by position: add, modify, delete, save, read, refresh.
    AddButton = w.NewButton(Fields, buttons[0].first, "IpAdd", buttons[0].second);
    ModifyButton = w.NewButton(Fields, buttons[1].first, "IpModify", buttons[1].second);
    DeleteButton = w.NewButton(Fields, buttons[2].first, "IpDelete", buttons[2].second);
    SaveButton = w.NewButton(Fields, buttons[3].first, "IpSave", buttons[3].second);
    ReadButton = w.NewButton(Fields, buttons[4].first, "IpRead", buttons[4].second);
    RefreshButton = w.NewButton(Fields, buttons[5].first, "IpRefresh", buttons[5].second);
    auto* buttonRows = new QGridLayout;
    const std::array<plat::TButton*, 6> all = {AddButton, ModifyButton, DeleteButton, SaveButton, ReadButton,
                                               RefreshButton};
    // Fills two rows of three: k = 4, the read button, lands in row 1, column 1.
    for (int k = 0; k < 6; ++k)
        buttonRows->addWidget(all[k], k / 3, k % 3);
    grid->addLayout(buttonRows, grid->rowCount(), 0, 1, 2);
}
