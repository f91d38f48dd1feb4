// The small operations through which the NIT trees, grids, adders, deleters
// and the NIT builder read and change a device's stored NIT.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/nit/NitKeys.h"
#include "hubdesk/nit/NitValues.h"
#include "common/HexText.h"

#include <algorithm>

using namespace nitvalues;

namespace {

// Reads and changes one device's NIT, kept as one string per key: sections within a value, slots
// within a section and, for some keys, entries within a slot or section. A change reads the stored
// string, replaces one part and writes the whole string back, so nothing is held in memory between
// calls. Sections, slots and entries count from 1. Lookups return a position, a count or a marker
// number in the same int, so callers must know which kind they asked for. Methods without a
// section argument mostly work on section 1.
const QString kLcn = QStringLiteral("net_lcn_des");
const QString kNetName = QStringLiteral("net_name");
const QString kPrivateDes = QStringLiteral("private_des");
const QString kInput = QStringLiteral("in_");

// Returned in place of a position when a ts id is not in the list. It lies above the 80 slots a
// list can hold, so it can't be mistaken for a real position; 0 is left for an empty count.
constexpr int kNotFound = 100;
// Marks "no free slot" and "no matching slot" in the descriptor-slot lookups. It differs from
// kNotFound, so a caller must test for the marker of the method it called.
constexpr int kNoSlot = 1000;

// The "_ts_id" list of a delivery kind: 1, 3 cable; 2, 4 satellite; 5, 6
// terrestrial.
QString deliveryIdKey(int kind) {
    // Two kinds share a list because DeliveryPositionOrCount reads them differently: 1, 2 and 5
    // ask for a position, 3, 4 and 6 for a count.
    switch (kind) {
    case 1:
    case 3:
        return QStringLiteral("qam_ts_id");
    case 2:
    case 4:
        return QStringLiteral("qpsk_ts_id");
    case 5:
    case 6:
        return QStringLiteral("cofdm_ts_id");
    default:
        // An empty key tells DeliveryPositionOrCount that the kind is unknown, and it then returns
        // kNotFound without reading anything.
        return QString();
    }
}

QString descriptorIdKey(bool serviceList) {
    return serviceList ? QStringLiteral("service_list_ts_id") : QStringLiteral("private_des_ts_id");
}

// Descriptor-slot lists hold up to 80 slots; some empty forms give them 40.
int growLimit(const QString& key) {
    // The match is on part of the key, so service_list_ts_id and private_des_ts_id qualify as
    // well. The three delivery id lists that WriteTsIdSlot passes get 0.
    return key.contains(QLatin1String("service_list")) || key.contains(QLatin1String("private_des"))
               ? DescriptorSlots
               : 0;
}

} // namespace

// ----- Access to the device's values ----------------------------------------------------

QString NitEditors::Device() const {
    // The page's own device wins over the connected one, so a page keeps working on its device
    // when the link's section is another. The resets use the link's section instead.
    return !PageDevice.isEmpty() ? PageDevice : frm.link.DeviceSection();
}

QString NitEditors::ReadValue(const QString& key) const {
    const QString device = Device();
    // No device and a key that isn't stored both give an empty string, so callers treat them
    // alike.
    if (device.isEmpty())
        return QString();
    return TMyIniFile(frm.store.SettingsPath).ReadString(device, key, QString());
}

bool NitEditors::WriteValue(const QString& key, const QString& value) {
    const QString device = Device();
    // A value that is too long is refused whole, not cut, since a cut could drop the last sections
    // or slots. The stored value then stays as it was.
    if (device.isEmpty() || value.size() > MaxValueLength)
        return false;
    TMyIniFile(frm.store.SettingsPath).WriteString(device, key, value);
    return true;
}

bool NitEditors::WriteSection(const QString& key, int section, const QString& text, bool firstSectionForm) {
    // A section separator inside the text would start another section and push the later ones out
    // of place, so such text is refused.
    if (section < 1 || text.contains(SectionEnd))
        return false;
    // The first-section form is built from the text alone, so whatever the value held in other
    // sections is not carried over. The other form reads the stored value and replaces one section
    // in it. Use the first form just where the NIT has a single section.
    return WriteValue(key, firstSectionForm ? AsFirstSection(text) : WithSection(ReadValue(key), section, text));
}

// ----- Logical channel entries -------------------------------------------------------------

QString NitEditors::LcnEntry(const QString& key, int n, int section) {
    // QStringList::value gives an empty string past the end: with two entries stored, n = 3 asks
    // for index 2 and gets an empty string.
    return n < 1 ? QString() : Entries(Section(ReadValue(key), section)).value(n - 1);
}

QString NitEditors::GetLcnEntry(int n, int section) {
    return LcnEntry(kLcn, n, section);
}

QString NitEditors::GetInputLcnEntry(int n, int section) {
    return LcnEntry(kInput + kLcn, n, section);
}

QString NitEditors::GetLcnEntryFirstSection(int n) {
    return LcnEntry(kLcn, n, 1);
}

// Entries after the removed one move up, so numbers held by a caller are stale afterwards: from A,
// B, C, removing 2 leaves C as entry 2. An n out of range removes nothing, yet the section is
// still written and the result is that of the write.
bool NitEditors::RemoveLcnEntry(int n, int section, bool firstSectionForm) {
    QStringList entries = Entries(Section(ReadValue(kLcn), section));
    if (n >= 1 && n <= entries.size())
        entries.removeAt(n - 1);
    return WriteSection(kLcn, section, JoinEntries(entries), firstSectionForm);
}

// Writes the first-section form, so sections after the first are not kept; DeleteLcnEntryInSection
// keeps them, even when called for section 1.
bool NitEditors::DeleteLcnEntry(int n) {
    return RemoveLcnEntry(n, 1, true);
}

bool NitEditors::DeleteLcnEntryInSection(int n, int section) {
    return RemoveLcnEntry(n, section, false);
}

// Empties one section by writing empty text into it; the value's other sections stay.
bool NitEditors::ClearLcnSection(int section) {
    return WriteSection(kLcn, section, QString(), false);
}

// ----- Network descriptors -------------------------------------------------------------------

bool NitEditors::SetNetNameSection(int section, const QString& text) {
    // Replaces the section's whole content, the network name and the user descriptors together, as
    // both live in net_name. To change one descriptor, use SetNetworkUserDescriptor.
    return WriteSection(kNetName, section, text, false);
}

QString NitEditors::GetNetUserDescriptors(int section) {
    // Returns the descriptors in their stored form, joined as entries, not as the grid text that
    // GetNetUserDescriptorText gives.
    return JoinEntries(UserDescriptors(Section(ReadValue(kNetName), section)));
}

QString NitEditors::GetNetUserDescriptorText(int which, int section, int n) {
    // 1 selects the output's value; every other number selects the input's.
    const QString key = which == 1 ? kNetName : kInput + kNetName;
    const QStringList users = UserDescriptors(Section(ReadValue(key), section));
    // Here n counts user descriptors alone, so the network name entry doesn't shift the numbering.
    return n >= 1 && n <= users.size() ? NetworkDescriptorGridText(users[n - 1]) : QString();
}

// Here n counts every entry of the section, the network name included, unlike the user descriptor
// methods. With name, A, B stored, 2 removes A here, while SetNetworkUserDescriptor with empty
// text and 2 removes B.
bool NitEditors::DeleteNetworkDescriptor(int section, int n) {
    QStringList entries = Entries(Section(ReadValue(kNetName), section));
    if (n >= 1 && n <= entries.size())
        entries.removeAt(n - 1);
    return WriteSection(kNetName, section, JoinEntries(entries), false);
}

bool NitEditors::SetNetworkUserDescriptor(const QString& text, int section, int n) {
    // An entry separator in the text would turn one descriptor into two and shift the numbers of
    // those after it.
    if (text.contains(EntryEnd))
        return false;
    QStringList out;
    int user = 0;
    for (const QString& e : Entries(Section(ReadValue(kNetName), section))) {
        // The order of the two tests matters: for a name entry the first is true and the counter
        // is not advanced. With name, A, B and n = 2, the name is kept uncounted, A counts 1 and
        // is kept, and B counts 2 and is replaced, or dropped if the text is empty.
        if (NetworkDescriptorTag(e) == NetworkNameTag || ++user != n)
            out << e;
        else if (!text.isEmpty())
            out << text;
    }
    // An n that matches no user descriptor leaves every entry in place, so the same entries are
    // written back; this method can't append one.
    return WriteSection(kNetName, section, JoinEntries(out), false);
}

// ----- Transport-stream private descriptors ------------------------------------------------

QString NitEditors::TsPrivateDescriptor(const QString& key, int section, int slot, int index) {
    // One slot of the private_des list holds a transport stream's descriptors as entries, so the
    // slot is cut out first and then split.
    const QStringList entries = Entries(SectionSlot(ReadValue(key), section, slot));
    return index >= 1 && index <= entries.size() ? TsDescriptorGridText(entries[index - 1]) : QString();
}

QString NitEditors::GetTsPrivateDescriptor(int section, int slot, int index) {
    return TsPrivateDescriptor(kPrivateDes, section, slot, index);
}

QString NitEditors::GetInputTsPrivateDescriptor(int section, int slot, int index) {
    return TsPrivateDescriptor(kInput + kPrivateDes, section, slot, index);
}

bool NitEditors::SetTsPrivateDescriptor(const QString& text, int section, int slot, int index) {
    if (text.contains(EntryEnd))
        return false;
    QStringList entries = Entries(SectionSlot(ReadValue(kPrivateDes), section, slot));
    // Empty text deletes the descriptor and moves the later ones up; other text replaces it. An
    // index out of range changes nothing, so a new descriptor can't be added this way.
    if (index >= 1 && index <= entries.size()) {
        if (text.isEmpty())
            entries.removeAt(index - 1);
        else
            entries[index - 1] = text;
    }
    // Writes the whole slot back through the store's numbered fields instead of WriteSection. The
    // slot number comes last, after the text.
    return frm.store.SetDeviceField(66, section, JoinEntries(entries), slot);
}

// ----- Descriptor slots ----------------------------------------------------------------------

int NitEditors::NextFreeSlot(const QString& key, int section) {
    // Free means free in the "_ts_id" list, which decides whether a slot is taken. The helper's 0
    // for a full list becomes kNoSlot, so the result must be compared with that before it is used
    // as a slot.
    const int slot = FirstFreeSlot(Section(ReadValue(key), section), DescriptorSlots);
    return slot == 0 ? kNoSlot : slot;
}

int NitEditors::NextServiceListSlot() {
    return NextFreeSlot(descriptorIdKey(true), 1);
}

int NitEditors::NextServiceListSlotInSection(int section) {
    return NextFreeSlot(descriptorIdKey(true), section);
}

int NitEditors::NextPrivateDesSlot() {
    return NextFreeSlot(descriptorIdKey(false), 1);
}

int NitEditors::NextPrivateDesSlotInSection(int section) {
    return NextFreeSlot(descriptorIdKey(false), section);
}

// Writes the service list alone; the slot's ids are separate fields, cleared by
// ClearServiceListSlotIds.
bool NitEditors::SetServiceListSlot(const QString& text, int section, int slot) {
    return frm.store.SetDeviceField(63, section, text, slot);
}

bool NitEditors::ClearServiceListSlotIds(int section, int slot) {
    // Both writes are made before their results are combined, so a failure of the first doesn't
    // keep the second from being tried. The service list text in field 63 is not touched.
    const bool id = frm.store.SetDeviceField(61, section, QString(), slot);
    const bool net = frm.store.SetDeviceField(62, section, QString(), slot);
    return id && net;
}

// Works like ClearServiceListSlotIds on the private descriptor slots; the descriptors themselves,
// in field 66, stay.
bool NitEditors::ClearPrivateDesSlotIds(int section, int slot) {
    const bool id = frm.store.SetDeviceField(64, section, QString(), slot);
    const bool net = frm.store.SetDeviceField(65, section, QString(), slot);
    return id && net;
}

// ----- Finding a transport stream -----------------------------------------------------------

int NitEditors::DeliveryPositionOrCount(const QString& prefix, int kind, const QString& tsId, int section) {
    const QString key = deliveryIdKey(kind);
    if (key.isEmpty())
        return kNotFound;
    const QString list = Section(ReadValue(prefix + key), section);
    // The count kinds ignore tsId, and 0 is a normal answer here. With 10 and 20 stored in
    // qam_ts_id, kind 3 gives 2, kind 1 gives 2 for id 20 and 100 for id 30.
    if (kind == 3 || kind == 4 || kind == 6)
        return NonEmptyCount(list);
    const int p = PositionInFirstCount(list, tsId);
    return p == 0 ? kNotFound : p;
}

int NitEditors::FindTsIdPosition(int kind, const QString& tsId) {
    return DeliveryPositionOrCount(QString(), kind, tsId, 1);
}

int NitEditors::FindTsIdPositionInSection(int kind, const QString& tsId, int section) {
    return DeliveryPositionOrCount(QString(), kind, tsId, section);
}

// Follows the full kind table, so 5 and 6 reach the input's terrestrial list;
// FindInputTsIdPosition doesn't.
int NitEditors::FindInputTsIdPositionInSection(int kind, const QString& tsId, int section) {
    return DeliveryPositionOrCount(kInput, kind, tsId, section);
}

// The section comes first here, while InputTsIdPosition takes the kind first; swapped ints would
// compile unnoticed. Kind 5 becomes 4 and so gives the satellite count, whatever the ts id.
int NitEditors::FindInputTsIdPosition(int section, int kind, const QString& tsId) {
    // Cable for kinds 1 and 3, satellite for every other kind.
    const int deliveryKind = kind == 1 || kind == 3 ? kind : (kind == 2 ? 2 : 4);
    return DeliveryPositionOrCount(kInput, deliveryKind, tsId, section);
}

int NitEditors::InputTsIdPosition(int kind, int section, const QString& tsId) {
    const int countKind = kind == 1 || kind == 3 ? 3 : 4;
    // Separates two failures: 0 means the input list is empty, kNotFound that it has ids but not
    // this one. The count kinds skip the test, since their answer is the count itself.
    if ((kind == 1 || kind == 2) && FindInputTsIdPosition(section, countKind, tsId) == 0)
        return 0;
    return FindInputTsIdPosition(section, kind, tsId);
}

int NitEditors::DescriptorSlotOrCount(int kind, const QString& tsId, int section) {
    // Kinds 1 and 3 read the service-list ids, other kinds the private descriptor ids. Of these, 1
    // and 2 look for the stream and the rest count taken slots.
    const QString list = Section(ReadValue(descriptorIdKey(kind == 1 || kind == 3)), section);
    if (kind != 1 && kind != 2)
        return NonEmptyCount(list);
    // Every slot: a freed slot may lie before the stream's.
    const int slot = tsId.isEmpty() ? 0 : MatchingSlot(list, tsId);
    // An empty ts id also ends up here as not found; searched for as text, it could match a free
    // slot.
    return slot == 0 ? kNotFound : slot;
}

int NitEditors::TsDescriptorSlotOrCount(int kind, const QString& tsId) {
    return DescriptorSlotOrCount(kind, tsId, 1);
}

int NitEditors::TsDescriptorSlotOrCountInSection(int kind, const QString& tsId, int section) {
    return DescriptorSlotOrCount(kind, tsId, section);
}

// Has three outcomes: 0 when the list has no slots at all, kNoSlot when none matches, and
// otherwise the slot. Just kind 1 means service lists here, so kind 3 reads the private descriptor
// ids, unlike in DescriptorSlotOrCount.
int NitEditors::MatchingDescriptorSlot(const QString& prefix, int kind, const QString& tsId, int section) {
    const QString list = Section(ReadValue(prefix + descriptorIdKey(kind == 1)), section);
    if (SlotCount(list) == 0)
        return 0;
    const int slot = MatchingSlot(list, tsId);
    return slot == 0 ? kNoSlot : slot;
}

int NitEditors::FindTsDescriptorSlot(int kind, const QString& tsId) {
    return MatchingDescriptorSlot(QString(), kind, tsId, 1);
}

int NitEditors::FindTsDescriptorSlotInSection(int kind, const QString& tsId, int section) {
    return MatchingDescriptorSlot(QString(), kind, tsId, section);
}

int NitEditors::FindInputTsDescriptorSlotInSection(int kind, const QString& tsId, int section) {
    return MatchingDescriptorSlot(kInput, kind, tsId, section);
}

// Differs from FindInputTsDescriptorSlotInSection in argument order and in the empty case: an
// empty list gives kNoSlot here, not 0.
int NitEditors::FindInputTsDescriptorSlot(int kind, int section, const QString& tsId) {
    const int p = PositionInFirstCount(Section(ReadValue(kInput + descriptorIdKey(kind == 1)), section), tsId);
    return p == 0 ? kNoSlot : p;
}

bool NitEditors::TsIdInDeliveryLists(const QString& tsId, int section, const QString& own) {
    // Has no value when the id isn't a decimal number within 32 bits; then just the exact text
    // comparison can find a duplicate.
    const std::optional<quint64> number = hd::ParseDecimal(tsId, 0xFFFFFFFFu);
    for (const char* key : {"qam_ts_id", "qpsk_ts_id", "cofdm_ts_id"}) {
        const QString list = Section(ReadValue(QLatin1String(key)), section);
        // Ids are compared as text first and then as numbers, and own exempts just the numeric
        // match. With own 5 and tsId 05, the stored 5 is passed over, so the stream may respell
        // its own id; with own 7, the same stored 5 counts as taken. An exact text match is
        // reported even when it equals own.
        for (const QString& id : Slots(list, NonEmptyCount(list))) {
            if (id == tsId)
                return true;
            // Two streams with one id, however it is written, would be one
            // stream twice in the NIT.
            if (number && id != own && hd::ParseDecimal(id, 0xFFFFFFFFu) == number)
                return true;
        }
    }
    return false;
}

bool NitEditors::IsTsIdInDeliveryLists(const QString& tsId, const QString& own) {
    return TsIdInDeliveryLists(tsId, 1, own);
}

bool NitEditors::IsTsIdInDeliveryListsInSection(const QString& tsId, int section, const QString& own) {
    return TsIdInDeliveryLists(tsId, section, own);
}

int NitEditors::LargestTsId(int section) {
    // Stays 0 when no list holds an id, so a caller can't tell an empty section from one whose
    // largest id is 0.
    int best = 0;
    for (const char* key : {"qam_ts_id", "qpsk_ts_id", "service_list_ts_id", "private_des_ts_id", "cofdm_ts_id"}) {
        // Every taken slot: the descriptor-slot lists may have free slots
        // before taken ones.
        for (const QString& id : Section(ReadValue(QLatin1String(key)), section).split(SlotEnd))
            if (!id.isEmpty())
                best = std::max(best, DecimalValue(id));
    }
    return best;
}

int NitEditors::MaxTsId() {
    return LargestTsId(1);
}

int NitEditors::MaxTsIdInSection(int section) {
    return LargestTsId(section);
}

// ----- Writing ts ids, deleting transport streams ----------------------------------------

bool NitEditors::WriteTsIdSlot(int kind, const QString& text, int slot, int section, bool firstSectionForm) {
    // The kinds are numbered differently from deliveryIdKey: 3 and 4 are descriptor-slot lists
    // here, not delivery counts. Kind 5 is terrestrial in both.
    static const char* const keys[] = {"qam_ts_id", "qpsk_ts_id", "service_list_ts_id", "private_des_ts_id",
                                       "cofdm_ts_id"};
    // The range check must come before the table is indexed with kind - 1.
    if (kind < 1 || kind > 5 || section < 1)
        return false;
    const QString key = QLatin1String(keys[kind - 1]);
    // A text of a single comma stands for an empty slot, as a comma is the slot separator and
    // can't be an id.
    const std::optional<QString> list =
        ReplaceSlot(Section(ReadValue(key), section), slot, text == QLatin1String(",") ? QString() : text,
                    growLimit(key));
    // Without a list from ReplaceSlot nothing is written and the result is false.
    return list && WriteSection(key, section, *list, firstSectionForm);
}

bool NitEditors::SetTsIdSlot(int kind, const QString& text, int slot) {
    return WriteTsIdSlot(kind, text, slot, 1, true);
}

bool NitEditors::SetTsIdSlotInSection(int kind, const QString& text, int slot, int section) {
    return WriteTsIdSlot(kind, text, slot, section, false);
}

bool NitEditors::DeleteDeliveryEntry(int kind, int slot, int section, bool firstSectionForm) {
    const QStringList* group = kind == 1   ? &nitkeys::CableGroup()
                               : kind == 2 ? &nitkeys::SatelliteGroup()
                               : kind == 5 ? &nitkeys::TerrestrialGroup()
                                           : nullptr;
    // Kinds 3 and 4 have no delivery group, so they are refused here although WriteTsIdSlot takes
    // them.
    if (!group || slot < 1 || slot > DeliverySlots || section < 1)
        return false;
    bool all = true;
    for (const QString& key : *group) {
        // The private lists of a group are written only whole.
        if (key.endsWith(QLatin1String("_ts_private_des")))
            continue;
        const QString list = RemoveSlot(Section(ReadValue(key), section), slot, DeliverySlots);
        // The write stands before the && so that it runs for each list even after one has failed;
        // all just remembers the failure. False can therefore mean that some of the lists were
        // changed.
        all = WriteSection(key, section, list, firstSectionForm) && all;
    }
    return all;
}

// Takes section 1 and writes the first-section form for each list, so other sections are not kept.
bool NitEditors::DeleteDeliveryTsEntry(int kind, int slot) {
    return DeleteDeliveryEntry(kind, slot, 1, true);
}

bool NitEditors::DeleteDeliveryTsEntryInSection(int kind, int slot, int section) {
    return DeleteDeliveryEntry(kind, slot, section, false);
}
