// The add commands of the output NIT trees: sections, transport streams,
// delivery descriptors with their defaults, service lists, network names,
// logical channels and private descriptors. Each command reads the stored
// NIT afresh, writes all of its values in one batch or none, and changes
// the tree only once they are written.
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/nit/ProgramDescriptorList.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "platform/CheckTree.h"
#include "platform/IniFile.h"

#include <QAction>

#include <algorithm>

using namespace nitvalues;
using plat::TTreeNode;

namespace {

const QString kTsPrefix = QStringLiteral("transport_stream_id:");
const QString kOnidPrefix = QStringLiteral("original_network_id:");
const QString kServiceList = QStringLiteral("service_list");
const QString kUserDescriptor = QStringLiteral("user_descriptor");
const QString kNetworkDescriptor = QStringLiteral("network_descriptor");
const QString kLcn = QStringLiteral("logical_channel_descriptor");
const QString kTsPrivateDefault = QStringLiteral("254.1.00-.|");
const QString kNetworkPrivateDefault = QStringLiteral("254,1,00.,|");

constexpr int kIdStart = 20; // after "transport_stream_id:" / "original_network_id:"
constexpr int kNoSlot = 1000;
constexpr int kMaxStreams = 80;       // children of one "transport_stream_loop"
constexpr int kMaxServiceBytes = 255; // a descriptor's length byte
constexpr int kMaxServiceId = 0xFFFF;
constexpr int kMaxLcnEntries = 63;    // four bytes each in one descriptor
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
constexpr Message kServicesFull{"A service list holds at most 85 services!", "业务列表最多只能有85个业务！"};
constexpr Message kServiceIdTooBig{"The next service_id would be above 65535!", "下一个service_id将超过65535！"};
constexpr Message kLcnFull{"A logical channel descriptor holds at most 63 entries!", "逻辑频道描述符最多只能有63项！"};
constexpr Message kLcnTooBig{"The next service_id or logical channel number would not fit (65535, 1023)!",
                             "下一个service_id或逻辑频道号将超出范围(65535, 1023)！"};
constexpr Message kTooLong{"The stored NIT of this device would grow too long!", "此设备保存的NIT将会太长！"};

[[noreturn]] void refuse(const Message& m) {
    throw NitEditors::CommandRefused{QString::fromUtf8(m.english), QString::fromUtf8(m.chinese)};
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
    return key.startsWith(QLatin1String("service_list")) || key.startsWith(QLatin1String("private_des"))
               ? DescriptorSlots
               : DeliverySlots;
}

struct DeliveryKind {
    const char* node;
    const char* idKey;
    const char* netKey;
    int countKind; // FindTsIdPosition kind giving the count of used slots
    const QList<DefaultField>& (*defaults)();
};
const DeliveryKind kCable{"QAM_descriptor", "qam_ts_id", "qam_net_id", 3, &CableDefaults};
const DeliveryKind kSatellite{"QPSK_descriptor", "qpsk_ts_id", "qpsk_net_id", 4, &SatelliteDefaults};
const DeliveryKind kTerrestrial{"COFDM_descriptor", "cofdm_ts_id", "cofdm_net_id", 6, &TerrestrialDefaults};
const DeliveryKind& deliveryKind(int kind) {
    return kind == 1 ? kCable : kind == 2 ? kSatellite : kTerrestrial;
}

} // namespace

// ----- Writing a command's values ------------------------------------------------------------

bool NitEditors::RunWrites(const std::function<void()>& writes) {
    try {
        plat::IniBatch batch(frm.SettingsPath);
        writes();
        batch.commit();
        return true;
    } catch (const CommandRefused& r) {
        if (!r.english.isEmpty())
            frm.Say(r.english, r.chinese);
        return false;
    }
}

void NitEditors::PutSlot(const QString& key, int s, int n, const QString& text) {
    const QString stored = ReadValue(key);
    QString section = Section(stored, s);
    // A list not yet made reads as its empty slots.
    if (n <= slotCapacity(key) && SlotCount(section) < n)
        section += QString(n - SlotCount(section), SlotEnd);
    const auto list = ReplaceSlot(section, n, text);
    if (s < 1 || !list || !WriteValue(key, WithSection(stored, s, *list)))
        refuse(kTooLong);
}

void NitEditors::PutSection(const QString& key, int s, const QString& text, bool firstSectionForm) {
    if (!WriteSection(key, s, text, firstSectionForm))
        refuse(kTooLong);
}

plat::TTreeView* NitEditors::EditTree(EditPage page) const {
    switch (page) {
    case EditPage::Scrambler:
        return ScramblerOutputTree();
    case EditPage::EncoderMux:
        return TreeView10;
    case EditPage::Qam4:
        return TreeView12;
    case EditPage::Dvbt:
        return tv2;
    case EditPage::SingleMux:
        return SingleMuxOutputTree();
    }
    return nullptr;
}

// ----- Sections and transport streams ---------------------------------------------------------

void NitEditors::AddNitSectionQam4() { AddNitSection(EditPage::Qam4); }
void NitEditors::AddNitSectionDvbt() { AddNitSection(EditPage::Dvbt); }
void NitEditors::AddNitTsQam4() { AddNitTs(EditPage::Qam4); }
void NitEditors::AddNitTsDvbt() { AddNitTs(EditPage::Dvbt); }

void NitEditors::AddNitSectionSingleMux() { AddNitSection(EditPage::SingleMux); }
void NitEditors::g4SectionClick() { AddNitSection(EditPage::EncoderMux); }
void NitEditors::g4tsClick() { AddNitTs(EditPage::EncoderMux); }
void NitEditors::AddNitTsSingleMux() { AddNitTs(EditPage::SingleMux); }

void NitEditors::AddNitSection(EditPage page) {
    plat::TTreeView* tree = EditTree(page);
    TTreeNode* top = tree->Selected();
    // The single-channel multiplexer's NIT is a branch of its output tree.
    const bool single = page == EditPage::SingleMux;
    const int level = single ? 1 : 0;
    if (!top || top->Level() != level || (single && !top->Text().startsWith(QLatin1String("NIT"))) ||
        top->HasChildren() || frm.SelectedNodeText().isEmpty())
        return;
    const bool qam = page == EditPage::Qam4;
    const int s = qam ? top->Index() + 1 : 1;
    const QString networkId = single ? QStringLiteral("1") : QStringLiteral("0001");
    if (!RunWrites([&] { PutSection(QStringLiteral("net_id"), s, networkId, single); }))
        return;
    const bool dvbt = page == EditPage::Dvbt;
    TTreeNode* section = tree->Items.AddChild(top, dvbt ? QStringLiteral("Section") : QStringLiteral("section:0"));
    for (const QString& child : {"network_id:" + networkId, QStringLiteral("network_descriptor"),
                                 QStringLiteral("transport_stream_loop")})
        tree->Items.AddChild(section, child);
    (qam                           ? q4Section
     : single                      ? frm.singleMux().Section
     : page == EditPage::EncoderMux ? g4Section
                                    : TSection)
        ->setVisible(false);
}

void NitEditors::AddNitTs(EditPage page) {
    plat::TTreeView* tree = EditTree(page);
    TTreeNode* loop = tree->Selected();
    if (!loop || loop->Text() != QLatin1String("transport_stream_loop") || loop->Count() >= kMaxStreams ||
        frm.SelectedNodeText().isEmpty())
        return;
    const bool qam = page == EditPage::Qam4;
    const int c = topOf(loop)->Index();
    if (qam && (c < 0 || c > 3))
        return;
    int& counter = qam ? frm.NextTsIdQam4[std::size_t(c)] : frm.NextTsId;
    // The first stream after a reset goes on from what the device stores.
    const int id = counter != 0 ? counter : (qam ? MaxTsIdInSection(c + 1) : MaxTsId()) + 1;
    TTreeNode* ts = tree->Items.AddChild(loop, kTsPrefix + QString::number(id));
    counter = id + 1;
    tree->Items.AddChild(ts, kOnidPrefix + QStringLiteral("0001"));
}

// ----- Delivery descriptors ---------------------------------------------------------------------

void NitEditors::AddQamDescriptorScrambler() { AddDeliveryDescriptor(EditPage::Scrambler, 1); }
void NitEditors::AddQpskDescriptorScrambler() { AddDeliveryDescriptor(EditPage::Scrambler, 2); }
void NitEditors::AddCofdmDescriptorScrambler() { AddDeliveryDescriptor(EditPage::Scrambler, 5); }
void NitEditors::AddQamDescriptorEncoderMux() { AddDeliveryDescriptor(EditPage::EncoderMux, 1); }
void NitEditors::AddQpskDescriptorEncoderMux() { AddDeliveryDescriptor(EditPage::EncoderMux, 2); }
void NitEditors::AddCofdmDescriptorEncoderMux() { AddDeliveryDescriptor(EditPage::EncoderMux, 5); }
void NitEditors::AddQamDescriptorQam4() { AddDeliveryDescriptor(EditPage::Qam4, 1); }
void NitEditors::AddQpskDescriptorQam4() { AddDeliveryDescriptor(EditPage::Qam4, 2); }
void NitEditors::AddCofdmDescriptorQam4() { AddDeliveryDescriptor(EditPage::Qam4, 5); }
void NitEditors::AddQamDescriptorDvbt() { AddDeliveryDescriptor(EditPage::Dvbt, 1); }
void NitEditors::AddQpskDescriptorDvbt() { AddDeliveryDescriptor(EditPage::Dvbt, 2); }
void NitEditors::AddCofdmDescriptorDvbt() { AddDeliveryDescriptor(EditPage::Dvbt, 5); }
void NitEditors::AddQamDescriptorSingleMux() { AddDeliveryDescriptor(EditPage::SingleMux, 1); }
void NitEditors::AddQpskDescriptorSingleMux() { AddDeliveryDescriptor(EditPage::SingleMux, 2); }
void NitEditors::AddCofdmDescriptorSingleMux() { AddDeliveryDescriptor(EditPage::SingleMux, 5); }

void NitEditors::AddDeliveryDescriptor(EditPage page, int kind) {
    plat::TTreeView* tree = EditTree(page);
    TTreeNode* ts = tree->Selected();
    if (!ts || !ts->Text().startsWith(kTsPrefix) || !ts->HasChildren() || frm.SelectedNodeText().isEmpty())
        return;
    int s = 1;
    if (page == EditPage::Qam4) {
        s = topOf(ts)->Index() + 1;
    } else if (page == EditPage::Scrambler || page == EditPage::EncoderMux) {
        // The section the stream's section node shows ("section:k" is
        // section k + 1, sections without a network being left out).
        TTreeNode* section = ts->Parent() ? ts->Parent()->Parent() : nullptr;
        if (!section)
            return;
        bool ok = false;
        const int k = section->Text().mid(8).toInt(&ok);
        s = section->Text().startsWith(QLatin1String("section:")) && ok ? k + 1 : section->Index() + 1;
    }
    const DeliveryKind& d = deliveryKind(kind);
    const int item = FindTsIdPositionInSection(d.countKind, QString(), s) + 1;
    if (item > DeliverySlots) {
        RunWrites([] { refuse(kDeliveryFull); });
        return;
    }
    const bool written = RunWrites([&] {
        for (const DefaultField& f : d.defaults())
            PutSlot(f.key, s, item, f.text);
        PutSlot(QLatin1String(d.idKey), s, item, ts->Text().mid(kIdStart));
        PutSlot(QLatin1String(d.netKey), s, item, ts->Item(0)->Text().mid(kIdStart));
    });
    if (!written)
        return;
    tree->Items.AddChild(ts, QString::fromLatin1(d.node));
    if (page == EditPage::SingleMux) {
        // Until the next selection the menu offers what fits a stream with
        // its delivery.
        SingleMux& sm = frm.singleMux();
        for (QAction* a : {sm.Send2, sm.Section, sm.Addnetworkname, sm.QAM, sm.QPSK, sm.AddCOFDMdescriptor1, sm.AddTs,
                           sm.Disable2})
            a->setVisible(false);
        for (QAction* a : {sm.private_descriptor, sm.serivice_list, sm.Delete})
            a->setVisible(true);
    } else if (page == EditPage::Scrambler) {
        for (QAction* a : {frm.mux().jrjqam, frm.mux().jrjqpsk, frm.mux().jrjCOFDM})
            a->setVisible(false);
    } else {
        const bool qam = page == EditPage::Qam4;
        const bool dvbt = page == EditPage::Dvbt;
        for (QAction* a : {qam ? q4qam : dvbt ? Tqam : g4qam, qam ? q4qpsk : dvbt ? Tqpsk : g4qpsk,
                           qam ? q4COFDM : dvbt ? TCOFDM : g4COFDM})
            a->setVisible(false);
    }
}

void NitEditors::ClearNitCheckStatesScrambler() {
    for (TTreeNode* n : ScramblerOutputTree()->Items) {
        if (n->Level() < 2 || n->Level() > 6)
            continue;
        TTreeNode* a = n;
        while (a->Level() > 1)
            a = a->Parent();
        if (a->Text() == QLatin1String("NIT"))
            n->SetStateIndex(plat::csNoBox);
    }
}

// ----- Service lists ---------------------------------------------------------------------------

void NitEditors::AddServiceListScrambler() { AddServiceList(EditPage::Scrambler); }
void NitEditors::AddServiceListEncoderMux() { AddServiceList(EditPage::EncoderMux); }
void NitEditors::AddServiceListQam4() { AddServiceList(EditPage::Qam4); }
void NitEditors::AddServiceListDvbt() { AddServiceList(EditPage::Dvbt); }
void NitEditors::AddServiceListSingleMux() { AddServiceList(EditPage::SingleMux); }
bool NitEditors::AddServiceScrambler(const QString& tsId) { return AddService(EditPage::Scrambler, tsId, 0); }
bool NitEditors::AddServiceEncoderMux(const QString& tsId) { return AddService(EditPage::EncoderMux, tsId, 0); }
bool NitEditors::AddServiceQam4(const QString& tsId, int t) { return AddService(EditPage::Qam4, tsId, t); }
bool NitEditors::AddServiceDvbt(const QString& tsId) { return AddService(EditPage::Dvbt, tsId, 0); }
bool NitEditors::AddServiceSingleMux(const QString& tsId) { return AddService(EditPage::SingleMux, tsId, 0); }

void NitEditors::AddServiceList(EditPage page) {
    plat::TTreeView* tree = EditTree(page);
    TTreeNode* node = tree->Selected();
    const bool hidesAlways = page == EditPage::Scrambler || page == EditPage::SingleMux;
    QAction* item = page == EditPage::Scrambler    ? frm.mux().jrjSerivicelist
                    : page == EditPage::EncoderMux ? g4Serivicelist
                    : page == EditPage::Qam4       ? q4Serivicelist
                    : page == EditPage::SingleMux  ? frm.singleMux().serivice_list
                                                   : TSerivicelist;
    if (node) {
        const int t = topOf(node)->Index();
        if (node->Text().startsWith(kTsPrefix) && !childWithText(node, kServiceList)) {
            TTreeNode* list = tree->Items.AddChild(node, kServiceList);
            if (AddService(page, node->Text().mid(kIdStart), t)) {
                if (!hidesAlways)
                    item->setVisible(false);
            } else {
                list->Delete();
            }
        } else if (node->Text().startsWith(kServiceList) && node->Parent()) {
            AddService(page, node->Parent()->Text().mid(kIdStart), t);
        }
    }
    if (hidesAlways)
        item->setVisible(false);
}

bool NitEditors::AddService(EditPage page, const QString& tsId, int t) {
    const bool qam = page == EditPage::Qam4;
    const int s = qam ? t + 1 : 1;
    const QString tsText = kTsPrefix + tsId;
    plat::TTreeView* tree = EditTree(page);
    TTreeNode* list = found(tree, page == EditPage::Scrambler    ? FindTsServiceListNodeScrambler(tsText)
                                  : page == EditPage::EncoderMux ? FindTsServiceListNodeEncoderMux(tsText)
                                  : qam                          ? FindTsServiceListNodeQam4(tsText, t)
                                  : page == EditPage::Dvbt       ? FindTsServiceListNodeDvbt(tsText)
                                                                 : FindTsServiceListNodeSingleMux(tsText));
    TTreeNode* onid = found(tree, page == EditPage::Scrambler    ? FindOrigNetIdNodeScrambler(tsId)
                                  : page == EditPage::EncoderMux ? FindOrigNetIdNodeEncoderMux(tsId)
                                  : qam                          ? FindOrigNetIdNodeQam4(tsId, t)
                                  : page == EditPage::Dvbt       ? FindOrigNetIdNodeDvbt(tsId)
                                                                 : FindOrigNetIdNodeSingleMux(tsId));
    if (!list || !onid || frm.SelectedNodeText().isEmpty() || (qam && (t < 0 || t > 3)))
        return false;
    const int n = FindTsDescriptorSlotInSection(1, tsId, s);
    const QString stored = n == 0 || n == kNoSlot ? QString() : SectionSlot(ReadValue(kServiceList), s, n);
    int serviceId = 1;
    const bool written = RunWrites([&] {
        if (stored.isEmpty()) {
            const int m = NextServiceListSlotInSection(s);
            if (m == kNoSlot)
                refuse(kSlotsFull);
            PutSlot(kServiceList, s, m, QStringLiteral("65.3.00-01-01-."));
            PutSlot(QStringLiteral("service_list_ts_id"), s, m, tsId);
            PutSlot(QStringLiteral("service_list_net_id"), s, m, onid->Text().mid(kIdStart));
            return;
        }
        // The next service is one past the list's last one.
        const int length = DecimalValue(SettingsStore::GetField(stored, QLatin1Char('.'), 2));
        const QString bytes = SettingsStore::GetField(stored, QLatin1Char('.'), 3);
        if (length >= 3) {
            const int last = (length / 3 - 1) * 3;
            const int64_t high = SettingsStore::HexToInt(SettingsStore::GetField(bytes, QLatin1Char('-'), last + 1));
            const int64_t low = SettingsStore::HexToInt(SettingsStore::GetField(bytes, QLatin1Char('-'), last + 2));
            if (high < 0 || low < 0 || high > 0xFF || low > 0xFF)
                throw EConvertError(stored);
            serviceId = int(high * 256 + low + 1);
        }
        if (length + 3 > kMaxServiceBytes)
            refuse(kServicesFull);
        if (serviceId > kMaxServiceId)
            refuse(kServiceIdTooBig);
        const QString added = QStringLiteral("%1-%2-01-.")
                                  .arg(serviceId >> 8, 2, 16, QLatin1Char('0'))
                                  .arg(serviceId & 0xFF, 2, 16, QLatin1Char('0'))
                                  .toUpper();
        PutSlot(kServiceList, s, n,
                SettingsStore::GetField(stored, QLatin1Char('.'), 1) + QLatin1Char('.') + QString::number(length + 3) +
                    QLatin1Char('.') + bytes + added);
    });
    if (!written)
        return false;
    tree->Items.AddChild(list, QStringLiteral("service_id:%1->Digital-TV").arg(serviceId));
    return true;
}

// ----- Network names ---------------------------------------------------------------------------

void NitEditors::AddNetworkNameScrambler() { AddNetworkName(EditPage::Scrambler); }
void NitEditors::AddNetworkNameEncoderMux() { AddNetworkName(EditPage::EncoderMux); }
void NitEditors::AddNetworkNameQam4() { AddNetworkName(EditPage::Qam4); }
void NitEditors::AddNetworkNameDvbt() { AddNetworkName(EditPage::Dvbt); }
void NitEditors::AddNetworkNameSingleMux() { AddNetworkName(EditPage::SingleMux); }

void NitEditors::AddNetworkName(EditPage page) {
    plat::TTreeView* tree = EditTree(page);
    TTreeNode* node = tree->Selected();
    if (!node || node->Text() != kNetworkDescriptor || frm.SelectedNodeText().isEmpty())
        return;
    const int s = page == EditPage::Qam4 ? topOf(node)->Index() + 1 : 1;
    // The one name first, every other descriptor kept in its order.
    if (!RunWrites([&] { PutSection(QStringLiteral("net_name"), s, DefaultNetworkNameEntry() + GetNetUserDescriptors(s)); }))
        return;
    const QString text = QStringLiteral("network_name:default");
    if (node->HasChildren())
        tree->Items.Insert(node->getFirstChild(), text);
    else
        tree->Items.AddChild(node, text);
    if (page == EditPage::SingleMux) {
        // Until the next selection the menu offers one more descriptor.
        SingleMux& sm = frm.singleMux();
        for (QAction* a : {sm.Send2, sm.Section, sm.Addnetworkname, sm.QAM, sm.QPSK, sm.serivice_list, sm.Delete,
                           sm.AddTs, sm.Disable2})
            a->setVisible(false);
        sm.private_descriptor->setVisible(true);
        return;
    }
    (page == EditPage::Scrambler    ? frm.mux().jrjnetname
     : page == EditPage::EncoderMux ? g4netname
     : page == EditPage::Qam4       ? q4netname
                                    : Tnetname)
        ->setVisible(false);
}

// ----- Logical channels ------------------------------------------------------------------------

void NitEditors::AddLcnDescriptorEncoderMux() { AddLcnDescriptor(EditPage::EncoderMux); }
void NitEditors::AddLcnDescriptorQam4() { AddLcnDescriptor(EditPage::Qam4); }
void NitEditors::AddLcnDescriptorDvbt() { AddLcnDescriptor(EditPage::Dvbt); }
void NitEditors::AddLcnDescriptorSingleMux() { AddLcnDescriptor(EditPage::SingleMux); }
bool NitEditors::AddLcnEntryEncoderMux() { return AddLcnEntry(EditPage::EncoderMux, 1); }
bool NitEditors::AddLcnEntryQam4(int s) { return AddLcnEntry(EditPage::Qam4, s); }
bool NitEditors::AddLcnEntryDvbt(int s) { return AddLcnEntry(EditPage::Dvbt, s); }
bool NitEditors::AddLcnEntrySingleMux() { return AddLcnEntry(EditPage::SingleMux, 1); }

void NitEditors::AddLcnDescriptor(EditPage page) {
    plat::TTreeView* tree = EditTree(page);
    TTreeNode* node = tree->Selected();
    if (!node)
        return;
    const bool qam = page == EditPage::Qam4;
    const int s = qam ? topOf(node)->Index() + 1 : 1;
    const int lcnNode = qam                          ? FindLcnNodeQam4(s)
                        : page == EditPage::Dvbt     ? FindLcnNodeDvbt()
                        : page == EditPage::EncoderMux ? FindLcnNodeEncoderMux()
                                                       : FindLcnNodeSingleMux();
    TTreeNode* added = nullptr;
    if (node->Text().startsWith(kNetworkDescriptor) && lcnNode == 0) {
        const bool hasName = (qam                          ? FindNetworkNameNodeQam4(s)
                              : page == EditPage::Dvbt     ? FindNetworkNameNodeDvbt()
                              : page == EditPage::EncoderMux ? FindNetworkNameNodeEncoderMux()
                                                             : FindNetworkNameNodeSingleMux()) != 0;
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
    if (!AddLcnEntry(page, s)) {
        if (added)
            added->Delete();
        return;
    }
    if (added)
        (qam                          ? q4lnc
         : page == EditPage::Dvbt     ? Tlnc
         : page == EditPage::SingleMux ? frm.singleMux().muxlnc
                                       : g4lnc)
            ->setVisible(false);
}

bool NitEditors::AddLcnEntry(EditPage page, int s) {
    const bool qam = page == EditPage::Qam4;
    plat::TTreeView* tree = EditTree(page);
    TTreeNode* lcnNode = found(tree, qam                            ? FindLcnNodeQam4(s)
                                     : page == EditPage::Dvbt       ? FindLcnNodeDvbt()
                                     : page == EditPage::EncoderMux ? FindLcnNodeEncoderMux()
                                                                    : FindLcnNodeSingleMux());
    if (!lcnNode || frm.SelectedNodeText().isEmpty() || s < 1 || s > 4)
        return false;
    const QString key = QStringLiteral("net_lcn_des");
    const QString stored = Section(ReadValue(key), s);
    int serviceId = 1;
    const bool written = RunWrites([&] {
        QString next = DefaultLcnEntry();
        if (!stored.isEmpty()) {
            const QStringList entries = Entries(stored);
            QString ids, numbers;
            for (const QString& e : entries) {
                ids += SettingsStore::GetField(e, SlotEnd, 1) + SlotEnd;
                numbers += SettingsStore::GetField(e, SlotEnd, 3) + SlotEnd;
            }
            serviceId = MaxListValue(ids) + 1;
            const int number = MaxListValue(numbers) + 1;
            if (entries.size() >= kMaxLcnEntries)
                refuse(kLcnFull);
            if (serviceId > kMaxServiceId || number > kMaxChannelNumber)
                refuse(kLcnTooBig);
            next = stored + LcnEntryText(serviceId, true, number) + EntryEnd;
        }
        // The one-NIT pages keep their logical channels in section 1 alone.
        PutSection(key, s, next, page == EditPage::EncoderMux || page == EditPage::SingleMux);
    });
    if (!written)
        return false;
    tree->Items.AddChild(lcnNode, QStringLiteral("service_id:%1").arg(serviceId));
    return true;
}

// ----- Private descriptors ---------------------------------------------------------------------

void NitEditors::AddPrivateDescriptorScrambler() { AddPrivateDescriptor(EditPage::Scrambler); }
void NitEditors::AddPrivateDescriptorEncoderMux() { AddPrivateDescriptor(EditPage::EncoderMux); }
void NitEditors::AddPrivateDescriptorQam4() { AddPrivateDescriptor(EditPage::Qam4); }
void NitEditors::AddPrivateDescriptorDvbt() { AddPrivateDescriptor(EditPage::Dvbt); }
void NitEditors::AddPrivateDescriptorSingleMux() { AddPrivateDescriptor(EditPage::SingleMux); }
bool NitEditors::AddTsPrivateDescriptorScrambler(const QString& tsId) {
    return AddTsPrivateDescriptor(EditPage::Scrambler, tsId, 0);
}
bool NitEditors::AddTsPrivateDescriptorEncoderMux(const QString& tsId) {
    return AddTsPrivateDescriptor(EditPage::EncoderMux, tsId, 0);
}
bool NitEditors::AddTsPrivateDescriptorQam4(const QString& tsId, int t) {
    return AddTsPrivateDescriptor(EditPage::Qam4, tsId, t);
}
bool NitEditors::AddTsPrivateDescriptorDvbt(const QString& tsId) {
    return AddTsPrivateDescriptor(EditPage::Dvbt, tsId, 0);
}
bool NitEditors::AddTsPrivateDescriptorSingleMux(const QString& tsId) {
    return AddTsPrivateDescriptor(EditPage::SingleMux, tsId, 0);
}
bool NitEditors::AddNetworkPrivateDescriptorScrambler() { return AddNetworkPrivateDescriptor(EditPage::Scrambler, 1); }
bool NitEditors::AddNetworkPrivateDescriptorEncoderMux() { return AddNetworkPrivateDescriptor(EditPage::EncoderMux, 1); }
bool NitEditors::AddNetworkPrivateDescriptorQam4(int s) { return AddNetworkPrivateDescriptor(EditPage::Qam4, s); }
bool NitEditors::AddNetworkPrivateDescriptorDvbt() { return AddNetworkPrivateDescriptor(EditPage::Dvbt, 1); }
bool NitEditors::AddNetworkPrivateDescriptorSingleMux() { return AddNetworkPrivateDescriptor(EditPage::SingleMux, 1); }

void NitEditors::AddPrivateDescriptor(EditPage page) {
    plat::TTreeView* tree = EditTree(page);
    TTreeNode* node = tree->Selected();
    const bool scrambler = page == EditPage::Scrambler;
    QAction* item = scrambler                      ? frm.mux().jrjprivatedescriptor
                    : page == EditPage::EncoderMux ? g4privatedescriptor
                    : page == EditPage::Qam4       ? q4privatedescriptor
                    : page == EditPage::SingleMux  ? frm.singleMux().private_descriptor
                                                   : nullptr; // DVB-T keeps it
    if (node) {
        const int t = topOf(node)->Index();
        const QString text = node->Text();
        if (text.startsWith(kTsPrefix) && !childWithText(node, kUserDescriptor)) {
            TTreeNode* added = tree->Items.AddChild(node, kUserDescriptor);
            if (!AddTsPrivateDescriptor(page, text.mid(kIdStart), t))
                added->Delete();
            else if (item)
                item->setVisible(false);
        } else if (text.startsWith(kUserDescriptor) && node->Parent() && node->Parent()->Text().startsWith(kTsPrefix)) {
            if (AddTsPrivateDescriptor(page, node->Parent()->Text().mid(kIdStart), t) &&
                (scrambler || page == EditPage::SingleMux))
                item->setVisible(false);
        } else if (text == kNetworkDescriptor) {
            AddNetworkPrivateDescriptor(page, t + 1);
        }
    }
    if (scrambler)
        ClearNitCheckStatesScrambler();
}

bool NitEditors::AddTsPrivateDescriptor(EditPage page, const QString& tsId, int t) {
    const bool qam = page == EditPage::Qam4;
    const int s = qam ? t + 1 : 1;
    plat::TTreeView* tree = EditTree(page);
    TTreeNode* user = found(tree, page == EditPage::Scrambler    ? FindTsUserDescriptorNodeScrambler(tsId)
                                  : page == EditPage::EncoderMux ? FindTsUserDescriptorNodeEncoderMux(tsId)
                                  : qam                          ? FindTsUserDescriptorNodeQam4(tsId, t)
                                  : page == EditPage::Dvbt       ? FindTsUserDescriptorNodeDvbt(tsId)
                                                                 : FindTsUserDescriptorNodeSingleMux(tsId));
    TTreeNode* onid = found(tree, page == EditPage::Scrambler    ? FindOrigNetIdNodeScrambler(tsId)
                                  : page == EditPage::EncoderMux ? FindOrigNetIdNodeEncoderMux(tsId)
                                  : qam                          ? FindOrigNetIdNodeQam4(tsId, t)
                                  : page == EditPage::Dvbt       ? FindOrigNetIdNodeDvbt(tsId)
                                                                 : FindOrigNetIdNodeSingleMux(tsId));
    if (!user || !onid || frm.SelectedNodeText().isEmpty() || (qam && (t < 0 || t > 3)))
        return false;
    const QString key = QStringLiteral("private_des");
    const int n = FindTsDescriptorSlotInSection(2, tsId, s);
    const bool written = RunWrites([&] {
        // A stream that has its slot keeps it, also when its last
        // descriptor was removed: a second slot would never be read.
        if (n != 0 && n != kNoSlot) {
            PutSlot(key, s, n, SectionSlot(ReadValue(key), s, n) + kTsPrivateDefault);
            return;
        }
        const int m = NextPrivateDesSlotInSection(s);
        if (m == kNoSlot)
            refuse(kSlotsFull);
        PutSlot(key, s, m, kTsPrivateDefault);
        PutSlot(QStringLiteral("private_des_ts_id"), s, m, tsId);
        PutSlot(QStringLiteral("private_des_net_id"), s, m, onid->Text().mid(kIdStart));
    });
    if (!written)
        return false;
    tree->Items.AddChild(user, QStringLiteral("tag:0XFE"));
    return true;
}

bool NitEditors::AddNetworkPrivateDescriptor(EditPage page, int s) {
    plat::TTreeView* tree = EditTree(page);
    TTreeNode* node = tree->Selected();
    if (!node || frm.SelectedNodeText().isEmpty())
        return false;
    const QString key = QStringLiteral("net_name");
    if (!RunWrites([&] { PutSection(key, s, Section(ReadValue(key), s) + kNetworkPrivateDefault); }))
        return false;
    tree->Items.AddChild(node, QStringLiteral("user_descriptor:0XFE"));
    return true;
}

bool NitEditors::AddProgramDescriptorSingleMux() {
    plat::TTreeView* tree = SingleMuxOutputTree();
    TTreeNode* service = tree->Selected();
    if (!service || !service->Text().startsWith(QLatin1String("service_id:")) || frm.SelectedNodeText().isEmpty())
        return false;
    const int p = service->Index() - 1;
    if (p < 1)
        return false;
    const bool written = RunWrites([&] {
        // Both lists hold 0-based numbers.
        const int c = DecimalValue(SettingsStore::GetField(ReadValue(QStringLiteral("o_i_td")), SlotEnd, p)) + 1;
        const int program = DecimalValue(SettingsStore::GetField(ReadValue(QStringLiteral("o_i_pg")), SlotEnd, p)) + 1;
        if (AddProgramPrivateDescriptor(c, program))
            return;
        // Refused: a program the list does not hold, or a list that would
        // grow past what the store reads back.
        const int grown = int(frm.singleMux().DescriptorList(0).size() + progdesc::NewPrivateDescriptor.size() + 1);
        if (grown >= TMyIniFile::ValueBufferSize)
            refuse(kTooLong);
        throw CommandRefused{};
    });
    if (!written)
        return false;
    tree->Items.AddChild(service, QStringLiteral("tag:0xFE"));
    return true;
}

// ----- Menu handlers ---------------------------------------------------------------------------

void NitEditors::q4SectionClick() { AddNitSectionQam4(); }
void NitEditors::q4tsClick() { AddNitTsQam4(); }
void NitEditors::TSectionClick() { AddNitSectionDvbt(); }
void NitEditors::TtsClick() { AddNitTsDvbt(); }
void NitEditors::jrjqamClick() {
    AddQamDescriptorScrambler();
    ClearNitCheckStatesScrambler();
}
void NitEditors::jrjqpskClick() {
    AddQpskDescriptorScrambler();
    ClearNitCheckStatesScrambler();
}
void NitEditors::jrjCOFDMClick() {
    AddCofdmDescriptorScrambler();
    ClearNitCheckStatesScrambler();
}
void NitEditors::g4qamClick() { AddQamDescriptorEncoderMux(); }
void NitEditors::g4qpskClick() { AddQpskDescriptorEncoderMux(); }
void NitEditors::g4COFDMClick() { AddCofdmDescriptorEncoderMux(); }
void NitEditors::q4qamClick() { AddQamDescriptorQam4(); }
void NitEditors::q4qpskClick() { AddQpskDescriptorQam4(); }
void NitEditors::q4COFDMClick() { AddCofdmDescriptorQam4(); }
void NitEditors::TqamClick() { AddQamDescriptorDvbt(); }
void NitEditors::TqpskClick() { AddQpskDescriptorDvbt(); }
void NitEditors::TCOFDMClick() { AddCofdmDescriptorDvbt(); }
void NitEditors::jrjSerivicelistClick() {
    AddServiceListScrambler();
    ClearNitCheckStatesScrambler();
}
void NitEditors::g4SerivicelistClick() { AddServiceListEncoderMux(); }
void NitEditors::q4SerivicelistClick() { AddServiceListQam4(); }
void NitEditors::TSerivicelistClick() { AddServiceListDvbt(); }
void NitEditors::jrjnetnameClick() {
    AddNetworkNameScrambler();
    ClearNitCheckStatesScrambler();
}
void NitEditors::g4netnameClick() { AddNetworkNameEncoderMux(); }
void NitEditors::q4netnameClick() { AddNetworkNameQam4(); }
void NitEditors::TnetnameClick() { AddNetworkNameDvbt(); }
void NitEditors::g4lncClick() { AddLcnDescriptorEncoderMux(); }
void NitEditors::q4lncClick() { AddLcnDescriptorQam4(); }
void NitEditors::TlncClick() { AddLcnDescriptorDvbt(); }
void NitEditors::privatedescriptor1Click() { AddPrivateDescriptorScrambler(); }
void NitEditors::g4privatedescriptorClick() { AddPrivateDescriptorEncoderMux(); }
void NitEditors::q4privatedescriptorClick() { AddPrivateDescriptorQam4(); }
void NitEditors::TprivatedescriptorClick() { AddPrivateDescriptorDvbt(); }

void NitEditors::ConnectNitCommands() {
    // The items stay hidden until a selection offers them.
    const std::pair<QAction*, void (NitEditors::*)()> commands[] = {
        {q4Section, &NitEditors::q4SectionClick},
        {q4ts, &NitEditors::q4tsClick},
        {TSection, &NitEditors::TSectionClick},
        {Tts, &NitEditors::TtsClick},
        {g4qam, &NitEditors::g4qamClick},
        {g4qpsk, &NitEditors::g4qpskClick},
        {g4COFDM, &NitEditors::g4COFDMClick},
        {q4qam, &NitEditors::q4qamClick},
        {q4qpsk, &NitEditors::q4qpskClick},
        {q4COFDM, &NitEditors::q4COFDMClick},
        {Tqam, &NitEditors::TqamClick},
        {Tqpsk, &NitEditors::TqpskClick},
        {TCOFDM, &NitEditors::TCOFDMClick},
        {g4Serivicelist, &NitEditors::g4SerivicelistClick},
        {q4Serivicelist, &NitEditors::q4SerivicelistClick},
        {TSerivicelist, &NitEditors::TSerivicelistClick},
        {g4netname, &NitEditors::g4netnameClick},
        {q4netname, &NitEditors::q4netnameClick},
        {Tnetname, &NitEditors::TnetnameClick},
        {g4lnc, &NitEditors::g4lncClick},
        {q4lnc, &NitEditors::q4lncClick},
        {Tlnc, &NitEditors::TlncClick},
        {g4privatedescriptor, &NitEditors::g4privatedescriptorClick},
        {q4privatedescriptor, &NitEditors::q4privatedescriptorClick},
        {Tprivatedescriptor, &NitEditors::TprivatedescriptorClick},
        {q4delete, &NitEditors::q4deleteClick},
        {Tdelete, &NitEditors::TdeleteClick},
        {g4delete, &NitEditors::g4deleteClick},
        {g4Section, &NitEditors::g4SectionClick},
        {g4ts, &NitEditors::g4tsClick},
    };
    for (const auto& [action, handler] : commands)
        QObject::connect(action, &QAction::triggered, action,
                         [this, handler = handler] { frm.Guarded([this, handler] { (this->*handler)(); }); });
}
