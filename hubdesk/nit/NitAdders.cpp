// The add commands of the output NIT trees: sections, transport streams,
// delivery descriptors with their defaults, service lists, network names,
// logical channels and private descriptors. Each command reads the stored
// NIT afresh, writes all of its values in one batch or none, and changes
// the tree only once they are written.
#include "hubdesk/nit/NitEditor.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <functional>
#include <cstdint>
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitValues.h"
#include "platform/CheckTree.h"
#include "platform/IniFile.h"

#include <QAction>

#include <algorithm>

using namespace nitvalues;
using plat::TTreeNode;

namespace {

// Turns an add command on the selected tree node into stored NIT values and a new node. A command
// derives the section number from the node, finds or picks a slot there, and makes its PutSlot and
// PutSection calls inside RunWrites, where a thrown refusal skips the commit and comes back as
// false. Node texts double as data: ids are cut out of them and other commands match on them, so
// their wording must stay in step. AddNitTs stores nothing: a new stream lives in the tree and in
// the stream counter until a descriptor is added to it.
const QString kTsPrefix = QStringLiteral("transport_stream_id:");
const QString kOnidPrefix = QStringLiteral("original_network_id:");
const QString kServiceList = QStringLiteral("service_list");
const QString kUserDescriptor = QStringLiteral("user_descriptor");
const QString kNetworkDescriptor = QStringLiteral("network_descriptor");
const QString kLcn = QStringLiteral("logical_channel_descriptor");
// The two defaults differ in their separators: a stream's entry parts its fields with points, the
// network's with commas. They go into different keys and cannot be swapped. The leading 254 is the
// 0XFE shown in the tree.
const QString kTsPrivateDefault = QStringLiteral("254.1.00-.|");
const QString kNetworkPrivateDefault = QStringLiteral("254,1,00.,|");

// Both prefixes are exactly 20 characters long, which is why one offset cuts the id out of either
// text.
constexpr int kIdStart = 20; // after "transport_stream_id:" / "original_network_id:"
// The slot searches answer with this when there is no slot; the lookups by stream id are tested
// for 0 as well.
constexpr int kNoSlot = 1000;
constexpr int kMaxStreams = 80;       // children of one "transport_stream_loop"
constexpr int kMaxServiceId = 0xFFFF;
constexpr int kMaxChannelNumber = 1023;

// The refusals, in both languages.
struct Message {
    const char* english;
    const char* chinese;
};
constexpr Message kDeliveryFull{"This section holds no more delivery descriptors of this kind!",
                                "本段已没有空位存放此类传送系统描述符！"};
constexpr Message kSlotsFull{"This section holds no more transport streams with descriptors!",
                             "本段已没有空位存放传送流描述符！"};
constexpr Message kServiceIdTooBig{"The next service_id would be above 65535!", "下一个service_id将超过65535！"};
constexpr Message kLcnTooBig{"The next service_id or logical channel number would not fit (65535, 1023)!",
                             "下一个service_id或逻辑频道号将超出范围(65535, 1023)！"};
constexpr Message kTooLong{"The stored NIT of this device would grow too long!", "此设备保存的NIT将会太长！"};

NitEditors::CommandRefused refusal(const Message& m) {
    return {QString::fromUtf8(m.english), QString::fromUtf8(m.chinese)};
}

[[noreturn]] void refuse(const Message& m) {
    throw refusal(m);
}

// A limit of the page's lists: the add is refused, with its message where
// the page says one.
[[noreturn]] void refuseAtLimit(const NitPageTable& t, const Message& m) {
    // The refusal without text still stops the batch and makes RunWrites return false; only the
    // message is left out.
    if (t.quietLimits)
        throw NitEditors::CommandRefused{};
    refuse(m);
}

TTreeNode* topOf(TTreeNode* n) {
    while (n->Parent())
        n = n->Parent();
    return n;
}

// A finder's node: the tree's node at that absolute index; none for 0.
TTreeNode* found(plat::TTreeView* tree, int index) {
    return index > 0 ? tree->Items.Item(index) : nullptr;
}

TTreeNode* childWithText(TTreeNode* parent, const QString& text) {
    for (int i = 0; i < parent->Count(); ++i)
        if (parent->Item(i)->Text() == text)
            return parent->Item(i);
    return nullptr;
}

// Descriptor-slot lists hold 80 slots a section, delivery lists 40.
int slotCapacity(const QString& key) {
    // The test is on the beginning of the key so that the companion lists, such as
    // "service_list_ts_id" and "private_des_net_id", get the same 80 slots as the list they belong
    // to.
    return key.startsWith(QLatin1String("service_list")) || key.startsWith(QLatin1String("private_des"))
               ? DescriptorSlots
               : DeliverySlots;
}

struct DeliveryKind {
    const char* node;
    const char* idKey;
    const char* netKey;
    int countKind; // FindTsIdPosition kind giving the count of used slots
    // A pointer to the function, so the default fields are fetched when a descriptor is added and
    // not while these constants are set up.
    const QList<DefaultField>& (*defaults)();
};
const DeliveryKind kCable{"QAM_descriptor", "qam_ts_id", "qam_net_id", 3, &CableDefaults};
const DeliveryKind kSatellite{"QPSK_descriptor", "qpsk_ts_id", "qpsk_net_id", 4, &SatelliteDefaults};
const DeliveryKind kTerrestrial{"COFDM_descriptor", "cofdm_ts_id", "cofdm_net_id", 6, &TerrestrialDefaults};
const DeliveryKind& deliveryKind(int kind) {
    // The add commands pass 1, 2 or 5, and whatever is not 1 or 2 is taken as terrestrial. These
    // numbers are not the countKind values 3, 4 and 6.
    return kind == 1 ? kCable : kind == 2 ? kSatellite : kTerrestrial;
}

// The menu until the next selection.
void offerAfter(const QList<QAction*>& hide, const QList<QAction*>& show) {
    // Hiding comes first, so an action that stands in both lists ends up visible.
    for (QAction* a : hide)
        a->setVisible(false);
    for (QAction* a : show)
        a->setVisible(true);
}

} // namespace

NitEditors::CommandRefused NitEditors::TooLongRefusal() {
    return refusal(kTooLong);
}

// ----- Writing a command's values ------------------------------------------------------------

bool NitEditors::RunWrites(const std::function<void()>& writes) {
    // A callback that simply returns, even without writing, still reaches the commit and counts as
    // success. To stop a command it must throw CommandRefused; exceptions of other types are not
    // caught here.
    try {
        plat::IniBatch batch(frm.store.SettingsPath);
        writes();
        batch.commit();
        return true;
    } catch (const CommandRefused& r) {
        if (!r.english.isEmpty())
            frm.text.Say(r.english, r.chinese);
        return false;
    }
}

void NitEditors::PutSlot(const QString& key, int s, int n, const QString& text) {
    // The whole value is read, one section of it changed, and the whole written back. Padding
    // example: with an empty section and n = 3, three slot ends are appended so that slot 3 exists
    // to be replaced. A number above the key's capacity gets no padding.
    const QString stored = ReadValue(key);
    QString section = Section(stored, s);
    // A list not yet made reads as its empty slots.
    if (n <= slotCapacity(key) && SlotCount(section) < n)
        section += QString(n - SlotCount(section), SlotEnd);
    const auto list = ReplaceSlot(section, n, text);
    // One refusal covers a section number below 1, a slot that could not be replaced and a value
    // that was not written. Throwing here also drops the command's earlier writes in the same
    // batch.
    if (s < 1 || !list || !WriteValue(key, WithSection(stored, s, *list)))
        refuse(kTooLong);
}

void NitEditors::PutSection(const QString& key, int s, const QString& text, bool firstSectionForm) {
    if (!WriteSection(key, s, text, firstSectionForm))
        refuse(kTooLong);
}

int NitEditor::SectionOf(TTreeNode* node) const {
    // On channel pages the place of the top node decides: the third top node has index 2 and
    // stands for section 3. Other pages work in section 1.
    return t.channels ? topOf(node)->Index() + 1 : 1;
}

int& NitEditor::TsCounter(int s) {
    // Returned by reference because callers assign through it: AddNitTs moves the counter on, and
    // deleting a section can set it back to 0. Sections count from 1 and the array from 0, so s
    // must be at least 1.
    return t.channels ? frm.state.NextTsIdQam4[std::size_t(s - 1)] : frm.state.NextTsId;
}

void NitEditor::AfterAdd() {
    // The scrambling multiplexer's check tree: its NIT branch shows no boxes.
    if (t.checkTree)
        nit.ClearNitCheckStatesScrambler();
}

// ----- Sections and transport streams ---------------------------------------------------------

void NitEditor::AddNitSection() {
    const NitPageControls c = Controls();
    plat::TTreeView* tree = c.tree;
    TTreeNode* top = tree->Selected();
    // A NIT that is a branch of its output tree gets its section below it.
    if (!top || top->Level() != t.shift || (t.shift > 0 && !top->Text().startsWith(QLatin1String("NIT"))) ||
        top->HasChildren() || !OnPageDevice())
        return;
    // Only a node without children gets this far, so a top node cannot receive a second section.
    const int s = SectionOf(top);
    const QString networkId = QString::fromLatin1(t.newNetworkId);
    if (!nit.RunWrites([&] { nit.PutSection(QStringLiteral("net_id"), s, networkId, t.newSectionFirstForm); }))
        return;
    TTreeNode* section = tree->Items.AddChild(top, QString::fromLatin1(t.sectionText));
    // Later commands recognise "network_descriptor" and "transport_stream_loop" by exactly these
    // texts.
    for (const QString& child : {"network_id:" + networkId, QStringLiteral("network_descriptor"),
                                 QStringLiteral("transport_stream_loop")})
        tree->Items.AddChild(section, child);
    c.section->setVisible(false);
}

void NitEditor::AddNitTs() {
    plat::TTreeView* tree = Controls().tree;
    TTreeNode* loop = tree->Selected();
    if (!loop || loop->Text() != QLatin1String("transport_stream_loop") || loop->Count() >= kMaxStreams ||
        !OnPageDevice())
        return;
    const int c = topOf(loop)->Index();
    // Checked before TsCounter is called, since the index of the top node selects the array
    // element.
    if (t.channels && (c < 0 || c > 3))
        return;
    const int s = t.channels ? c + 1 : 1;
    int& counter = TsCounter(s);
    // The first stream after a reset goes on from what the device stores.
    const int id = counter != 0 ? counter : nit.MaxTsIdInSection(s) + 1;
    TTreeNode* ts = tree->Items.AddChild(loop, kTsPrefix + QString::number(id));
    // With a counter of 0 and a highest stored id of 7, the new stream gets 8 and the counter
    // becomes 9. The next add then takes 9, although stream 8 may not have been stored yet.
    counter = id + 1;
    // This must be the stream's first child: AddDeliveryDescriptor reads the network id from child
    // 0.
    tree->Items.AddChild(ts, kOnidPrefix + QStringLiteral("0001"));
}

// ----- Delivery descriptors ---------------------------------------------------------------------

void NitEditor::AddQamDescriptor() { AddDeliveryDescriptor(1); }
void NitEditor::AddQpskDescriptor() { AddDeliveryDescriptor(2); }
void NitEditor::AddCofdmDescriptor() { AddDeliveryDescriptor(5); }

void NitEditor::AddDeliveryDescriptor(int kind) {
    const NitPageControls c = Controls();
    plat::TTreeView* tree = c.tree;
    TTreeNode* ts = tree->Selected();
    // A stream without children is turned away because the text of its first child is needed
    // below. AfterAdd runs on this and every other way out.
    if (!ts || !ts->Text().startsWith(kTsPrefix) || !ts->HasChildren() || !OnPageDevice()) {
        AfterAdd();
        return;
    }
    int s = SectionOf(ts);
    if (t.encoderRules) {
        // The section the stream's section node shows ("section:k" is
        // section k + 1, sections without a network being left out).
        TTreeNode* section = ts->Parent() ? ts->Parent()->Parent() : nullptr;
        if (!section) {
            AfterAdd();
            return;
        }
        bool ok = false;
        // "section:" is 8 characters long, so "section:2" gives k = 2 and section 3. A text that
        // does not parse falls back on the node's position.
        const int k = section->Text().mid(8).toInt(&ok);
        s = section->Text().startsWith(QLatin1String("section:")) && ok ? k + 1 : section->Index() + 1;
    }
    const DeliveryKind& d = deliveryKind(kind);
    // The search with an empty id yields the number of used slots, so the new descriptor goes
    // right behind them: 12 used gives slot 13. With 40 used the result is 41 and the add is
    // refused.
    const int item = nit.FindTsIdPositionInSection(d.countKind, QString(), s) + 1;
    if (item > DeliverySlots) {
        // Nothing is written here; RunWrites serves only to turn the refusal into its message.
        nit.RunWrites([this] { refuseAtLimit(t, kDeliveryFull); });
        AfterAdd();
        return;
    }
    const bool written = nit.RunWrites([&] {
        // All fields and both ids go to the same slot number in their own keys. That shared number
        // is what holds one descriptor together.
        for (const DefaultField& f : d.defaults())
            nit.PutSlot(f.key, s, item, f.text);
        nit.PutSlot(QLatin1String(d.idKey), s, item, ts->Text().mid(kIdStart));
        nit.PutSlot(QLatin1String(d.netKey), s, item, ts->Item(0)->Text().mid(kIdStart));
    });
    if (written) {
        tree->Items.AddChild(ts, QString::fromLatin1(d.node));
        offerAfter(c.hideAfterDelivery, c.showAfterDelivery);
    }
    AfterAdd();
}

// ----- Service lists ---------------------------------------------------------------------------

void NitEditor::AddServiceList() {
    const NitPageControls c = Controls();
    plat::TTreeView* tree = c.tree;
    TTreeNode* node = tree->Selected();
    if (node) {
        const int s = SectionOf(node);
        if (node->Text().startsWith(kTsPrefix) && !childWithText(node, kServiceList)) {
            // The node has to exist before AddService runs, because AddService looks it up in the
            // tree and hangs the service below it. If the service is not stored, the node is taken
            // out again.
            TTreeNode* list = tree->Items.AddChild(node, kServiceList);
            if (AddService(node->Text().mid(kIdStart), s)) {
                if (!t.itemsHideAfterUse)
                    c.services->setVisible(false);
            } else {
                list->Delete();
            }
        } else if (node->Text().startsWith(kServiceList) && node->Parent()) {
            AddService(node->Parent()->Text().mid(kIdStart), s);
        }
    }
    // On these pages the item goes away whatever the outcome, even when nothing was added.
    if (t.itemsHideAfterUse)
        c.services->setVisible(false);
    AfterAdd();
}

bool NitEditor::AddService(const QString& tsId, int s) {
    const QString tsText = kTsPrefix + tsId;
    plat::TTreeView* tree = Controls().tree;
    TTreeNode* list = found(tree, FindTsServiceListNode(tsText, s));
    TTreeNode* onid = found(tree, FindOrigNetIdNode(tsId, s));
    if (!list || !onid || !OnPageDevice() || (t.channels && (s < 1 || s > 4)))
        return false;
    if (!t.channels)
        s = 1;
    // Kind 1 looks among the service lists; AddTsPrivateDescriptor uses kind 2 for the private
    // descriptors.
    const int n = nit.FindTsDescriptorSlotInSection(1, tsId, s);
    const QString stored = n == 0 || n == kNoSlot ? QString() : SectionSlot(nit.ReadValue(kServiceList), s, n);
    int serviceId = 1;
    const bool written = nit.RunWrites([&] {
        if (stored.isEmpty()) {
            const int m = t.channels ? nit.NextServiceListSlotInSection(s) : nit.NextServiceListSlot();
            // On such pages a full list is no refusal: the callback returns normally, nothing is
            // stored, and the node is still added.
            if (m == kNoSlot && t.fullSlotsAddNodes)
                return;
            if (m == kNoSlot)
                refuse(kSlotsFull);
            // The fields are parted by points: a leading number, the byte count and the bytes in
            // hex. Each service takes three bytes, the high and low byte of its id and then 01, so
            // this is service 1 alone.
            nit.PutSlot(kServiceList, s, m, QStringLiteral("65.3.00-01-01-."));
            nit.PutSlot(QStringLiteral("service_list_ts_id"), s, m, tsId);
            nit.PutSlot(QStringLiteral("service_list_net_id"), s, m, onid->Text().mid(kIdStart));
            return;
        }
        // The next service is one past the list's last one.
        const int length = DecimalValue(SettingsStore::GetField(stored, QLatin1Char('.'), 2));
        const QString bytes = SettingsStore::GetField(stored, QLatin1Char('.'), 3);
        if (length >= 3) {
            // For "65.6.00-01-01-01-FF-01-." the length 6 gives last = 3, so fields 4 and 5 are
            // read: 01 and FF make 511, and the new id is 512. "02-00-01-." is appended and the
            // length becomes 9. The id follows the last entry, not the highest.
            const int last = (length / 3 - 1) * 3;
            const int64_t high = SettingsStore::HexToInt(SettingsStore::GetField(bytes, QLatin1Char('-'), last + 1));
            const int64_t low = SettingsStore::HexToInt(SettingsStore::GetField(bytes, QLatin1Char('-'), last + 2));
            if (high < 0 || low < 0 || high > 0xFF || low > 0xFF)
                throw EConvertError(stored);
            serviceId = int(high * 256 + low + 1);
        }
        if (serviceId > kMaxServiceId)
            refuseAtLimit(t, kServiceIdTooBig);
        // Each byte is padded to two digits, so 300 becomes "01-2C-01-.". The final point closes
        // the byte field again, since bytes was read without it.
        const QString added = QStringLiteral("%1-%2-01-.")
                                  .arg(serviceId >> 8, 2, 16, QLatin1Char('0'))
                                  .arg(serviceId & 0xFF, 2, 16, QLatin1Char('0'))
                                  .toUpper();
        nit.PutSlot(kServiceList, s, n,
                SettingsStore::GetField(stored, QLatin1Char('.'), 1) + QLatin1Char('.') + QString::number(length + 3) +
                    QLatin1Char('.') + bytes + added);
    });
    if (!written)
        return false;
    tree->Items.AddChild(list, QStringLiteral("service_id:%1->Digital-TV").arg(serviceId));
    return true;
}

// ----- Network names ---------------------------------------------------------------------------

void NitEditor::AddNetworkName() {
    const NitPageControls c = Controls();
    plat::TTreeView* tree = c.tree;
    TTreeNode* node = tree->Selected();
    if (!node || node->Text() != kNetworkDescriptor || !OnPageDevice()) {
        AfterAdd();
        return;
    }
    const int s = SectionOf(node);
    // The one name first, every other descriptor kept in its order.
    if (nit.RunWrites([&] {
            // The section is rebuilt from the default name and the stored descriptors that are not
            // names, so a name stored earlier is replaced.
            nit.PutSection(QStringLiteral("net_name"), s, DefaultNetworkNameEntry() + nit.GetNetUserDescriptors(s));
        })) {
        const QString text = QStringLiteral("network_name:default");
        // The name node goes in front of the others, as the name does in the stored section.
        if (node->HasChildren())
            tree->Items.Insert(node->getFirstChild(), text);
        else
            tree->Items.AddChild(node, text);
        offerAfter(c.hideAfterName, c.showAfterName);
    }
    AfterAdd();
}

// ----- Logical channels ------------------------------------------------------------------------

void NitEditor::AddLcnDescriptor() {
    const NitPageControls c = Controls();
    plat::TTreeView* tree = c.tree;
    TTreeNode* node = tree->Selected();
    if (!node)
        return;
    const int s = SectionOf(node);
    const int lcnNode = FindLcnNode(s);
    TTreeNode* added = nullptr;
    if (node->Text().startsWith(kNetworkDescriptor) && lcnNode == 0) {
        // The new node goes directly behind the network name, or in front of all children when
        // there is no name. Insert needs a node to stand before, so AddChild serves when the name
        // is the last child or there are no children.
        const bool hasName = FindNetworkNameNode(s) != 0;
        TTreeNode* name = nullptr;
        for (int i = 0; i < node->Count() && !name; ++i)
            if (node->Item(i)->Text().startsWith(QLatin1String("network_name")))
                name = node->Item(i);
        if (!node->HasChildren())
            added = tree->Items.AddChild(node, kLcn);
        else if (hasName && name && name->getNextSibling())
            added = tree->Items.Insert(name->getNextSibling(), kLcn);
        else if (hasName && name)
            added = tree->Items.AddChild(node, kLcn);
        else
            added = tree->Items.Insert(node->getFirstChild(), kLcn);
    } else if (node->Text() != kLcn) {
        return;
    }
    // AddLcnEntry finds its parent node through the tree, so the descriptor node is already in
    // place and is removed again on failure.
    if (!AddLcnEntry(s)) {
        if (added)
            added->Delete();
        return;
    }
    // Hidden only when the descriptor node itself was created; on an existing one the item stays,
    // so more entries can follow.
    if (added)
        c.lcn->setVisible(false);
}

bool NitEditor::AddLcnEntry(int s) {
    plat::TTreeView* tree = Controls().tree;
    TTreeNode* lcnNode = found(tree, FindLcnNode(s));
    if (!lcnNode || !OnPageDevice() || s < 1 || s > 4)
        return false;
    const QString key = QStringLiteral("net_lcn_des");
    const QString stored = Section(nit.ReadValue(key), s);
    int serviceId = 1;
    const bool written = nit.RunWrites([&] {
        QString next = DefaultLcnEntry();
        if (!stored.isEmpty()) {
            const QStringList entries = Entries(stored);
            QString ids, numbers;
            for (const QString& e : entries) {
                // Field 1 of an entry is the service id and field 3 the channel number. Each is
                // gathered into a list of its own so that MaxListValue can find the highest.
                ids += SettingsStore::GetField(e, SlotEnd, 1) + SlotEnd;
                numbers += SettingsStore::GetField(e, SlotEnd, 3) + SlotEnd;
            }
            // Both numbers go one past their own highest value, independently: ids 1 and 5 with
            // channels 2 and 9 give id 6 and channel 10. Gaps are not filled, so a stored channel
            // 1023 ends the adding even if lower numbers are free.
            serviceId = MaxListValue(ids) + 1;
            const int number = MaxListValue(numbers) + 1;
            if (serviceId > kMaxServiceId || number > kMaxChannelNumber)
                refuseAtLimit(t, kLcnTooBig);
            next = stored + LcnEntryText(serviceId, true, number) + EntryEnd;
        }
        // The one-NIT pages keep their logical channels in section 1 alone.
        nit.PutSection(key, s, next, t.firstSection);
    });
    if (!written)
        return false;
    tree->Items.AddChild(lcnNode, QStringLiteral("service_id:%1").arg(serviceId));
    return true;
}

// ----- Private descriptors ---------------------------------------------------------------------

void NitEditor::AddPrivateDescriptor() {
    const NitPageControls c = Controls();
    plat::TTreeView* tree = c.tree;
    TTreeNode* node = tree->Selected();
    QAction* item = t.keepsPrivateItem ? nullptr : c.priv;
    if (node) {
        const int s = SectionOf(node);
        // The network's "user_descriptor:0XFE" nodes begin like a stream's "user_descriptor". The
        // test of the parent below tells them apart, and a selected network one adds nothing.
        const QString text = node->Text();
        if (text.startsWith(kTsPrefix) && !childWithText(node, kUserDescriptor)) {
            // Added first because AddTsPrivateDescriptor searches the tree for it, and deleted if
            // the write is refused.
            TTreeNode* added = tree->Items.AddChild(node, kUserDescriptor);
            if (!AddTsPrivateDescriptor(text.mid(kIdStart), s))
                added->Delete();
            else if (item)
                item->setVisible(false);
        } else if (text.startsWith(kUserDescriptor) && node->Parent() && node->Parent()->Text().startsWith(kTsPrefix)) {
            if (AddTsPrivateDescriptor(node->Parent()->Text().mid(kIdStart), s) && t.itemsHideAfterUse)
                item->setVisible(false);
        } else if (text == kNetworkDescriptor) {
            AddNetworkPrivateDescriptor(s);
        }
    }
    AfterAdd();
}

bool NitEditor::AddTsPrivateDescriptor(const QString& tsId, int s) {
    plat::TTreeView* tree = Controls().tree;
    TTreeNode* user = found(tree, FindTsUserDescriptorNode(tsId, s));
    TTreeNode* onid = found(tree, FindOrigNetIdNode(tsId, s));
    if (!user || !onid || !OnPageDevice() || (t.channels && (s < 1 || s > 4)))
        return false;
    if (!t.channels)
        s = 1;
    const QString key = QStringLiteral("private_des");
    const int n = nit.FindTsDescriptorSlotInSection(2, tsId, s);
    const bool written = nit.RunWrites([&] {
        // A stream that has its slot keeps it, also when its last
        // descriptor was removed: a second slot would never be read.
        if (n != 0 && n != kNoSlot) {
            // One slot holds all private descriptors of a stream, so the default is appended to
            // the text already there: one entry becomes "254.1.00-.|254.1.00-.|".
            nit.PutSlot(key, s, n, SectionSlot(nit.ReadValue(key), s, n) + kTsPrivateDefault);
            return;
        }
        const int m = t.channels ? nit.NextPrivateDesSlotInSection(s) : nit.NextPrivateDesSlot();
        if (m == kNoSlot && t.fullSlotsAddNodes)
            return;
        if (m == kNoSlot)
            refuse(kSlotsFull);
        nit.PutSlot(key, s, m, kTsPrivateDefault);
        // The stream id is stored under the same slot number as the descriptor, so that a later
        // search by id leads back to this slot.
        nit.PutSlot(QStringLiteral("private_des_ts_id"), s, m, tsId);
        nit.PutSlot(QStringLiteral("private_des_net_id"), s, m, onid->Text().mid(kIdStart));
    });
    if (!written)
        return false;
    tree->Items.AddChild(user, QStringLiteral("tag:0XFE"));
    return true;
}

bool NitEditor::AddNetworkPrivateDescriptor(int s) {
    plat::TTreeView* tree = Controls().tree;
    TTreeNode* node = tree->Selected();
    if (!node || !OnPageDevice())
        return false;
    const QString key = QStringLiteral("net_name");
    const bool written = nit.RunWrites([&] {
        // The network's names and other descriptors share this one section. The new entry is
        // appended at its end, and the new node likewise becomes the last child.
        if (!nit.SetNetNameSection(s, Section(nit.ReadValue(key), s) + kNetworkPrivateDefault))
            refuse(kTooLong);
    });
    if (!written)
        return false;
    tree->Items.AddChild(node, QStringLiteral("user_descriptor:0XFE"));
    return true;
}
