#pragma once
// The NIT, SDT and service-list trees of the device pages and the NIT kept
// as keys of a device's section (the key groups are in NitKeys.h, the value
// layout in NitValues.h).
//
// The operations on the stored NIT work on the device selected in the
// equipment tree: each opens Setting.vqs, reads what it needs and writes a
// change back before it returns. Twins: the plain form works on section 1,
// "InSection" on section s, "Input" on the "in_" keys. A writer returns
// whether it wrote; it writes nothing when the section or slot it names is
// missing, when a text would break the layout or when the value would grow
// past what the store reads back. A stored number that is not decimal throws
// nitvalues::EConvertError before anything is written; the event guard of
// the main window drops it.
#include "hubdesk/Subsystem.h"

#include <QString>

class NitEditors : public Subsystem {
public:
    using Subsystem::Subsystem;

    // The scrambling multiplexer page's input NIT tree, both channels.
    void BuildInputNitTreeScrambler(int channels);
    // Empty single-channel multiplexer program, NIT and SDT keys of that device.
    void ResetDeviceTables(const QString& name);

    // ===== Logical channel entries, "net_lcn_des" (NitOperations.cpp) =====
    // Entry n without its bar; empty when there is none.
    QString GetLcnEntry(int n, int section);
    QString GetInputLcnEntry(int n, int section);
    QString GetLcnEntryFirstSection(int n);
    bool DeleteLcnEntry(int n);
    bool DeleteLcnEntryInSection(int n, int section);
    bool ClearLcnSection(int section);

    // ===== Network descriptors, "net_name" =====
    bool SetNetNameSection(int section, const QString& text);
    // The descriptors other than network_name, each with its bar.
    QString GetNetUserDescriptors(int section);
    // The n-th of them as grid text ("FE,1,00,"); which 1 the output NIT,
    // else the input NIT.
    QString GetNetUserDescriptorText(int which, int section, int n);
    // n counts every descriptor, network_name included.
    bool DeleteNetworkDescriptor(int section, int n);
    // n counts the descriptors other than network_name; an empty text
    // removes the descriptor.
    bool SetNetworkUserDescriptor(const QString& text, int section, int n);

    // ===== Transport-stream private descriptors, "private_des" =====
    // Descriptor `index` of the slot as grid text; empty when there is none.
    QString GetTsPrivateDescriptor(int section, int slot, int index);
    QString GetInputTsPrivateDescriptor(int section, int slot, int index);
    bool SetTsPrivateDescriptor(const QString& text, int section, int slot, int index);

    // ===== Descriptor slots =====
    // First empty slot of 1..80 of the "_ts_id" list; 1000 when all are taken.
    int NextServiceListSlot();
    int NextServiceListSlotInSection(int section);
    int NextPrivateDesSlot();
    int NextPrivateDesSlotInSection(int section);
    bool SetServiceListSlot(const QString& text, int section, int slot);
    // The slot's ts id and network id become empty; its descriptor stays.
    bool ClearServiceListSlotIds(int section, int slot);
    bool ClearPrivateDesSlotIds(int section, int slot);

    // ===== Finding a transport stream =====
    // Kinds 1 cable, 2 satellite, 5 terrestrial: position among the occupied
    // slots, 100 when absent; 3, 4, 6: the number of occupied slots.
    int FindTsIdPosition(int kind, const QString& tsId);
    int FindTsIdPositionInSection(int kind, const QString& tsId, int section);
    int FindInputTsIdPositionInSection(int kind, const QString& tsId, int section);
    // Kinds 1 cable and 2 satellite position (100 when absent); 3 cable,
    // any other satellite count.
    int FindInputTsIdPosition(int section, int kind, const QString& tsId);
    // The same, 0 instead of 100 when the list holds no entry.
    int InputTsIdPosition(int kind, int section, const QString& tsId);
    // Kinds 1 service list and 2 private: the slot holding the ts id, every
    // slot searched (free slots may lie before taken ones), 100 when none;
    // 3 service-list, other kinds private count.
    int TsDescriptorSlotOrCount(int kind, const QString& tsId);
    int TsDescriptorSlotOrCountInSection(int kind, const QString& tsId, int section);
    // Kind 1 service list, other kinds private: the first slot equal to the
    // ts id; 1000 when none is, 0 when the section has no slot.
    int FindTsDescriptorSlot(int kind, const QString& tsId);
    int FindTsDescriptorSlotInSection(int kind, const QString& tsId, int section);
    int FindInputTsDescriptorSlotInSection(int kind, const QString& tsId, int section);
    // Position among the occupied input slots; 1000 when absent.
    int FindInputTsDescriptorSlot(int kind, int section, const QString& tsId);
    bool IsTsIdInDeliveryLists(const QString& tsId);
    bool IsTsIdInDeliveryListsInSection(const QString& tsId, int section);
    // The largest ts id of the delivery and descriptor-slot lists; 0 when
    // all are empty.
    int MaxTsId();
    int MaxTsIdInSection(int section);

    // ===== Writing ts ids, deleting transport streams =====
    // Kinds 1 "qam_ts_id", 2 "qpsk_ts_id", 3 "service_list_ts_id",
    // 4 "private_des_ts_id", 5 "cofdm_ts_id"; the text "," empties the slot.
    bool SetTsIdSlot(int kind, const QString& text, int slot);
    bool SetTsIdSlotInSection(int kind, const QString& text, int slot, int section);
    // Kinds 1 cable, 2 satellite, 5 terrestrial: the slot leaves every list
    // of the group, the later ones move up, the section keeps 40 slots.
    bool DeleteDeliveryTsEntry(int kind, int slot);
    bool DeleteDeliveryTsEntryInSection(int kind, int slot, int section);

private:
    // The selected device's value of a key; empty when none is selected.
    QString ReadValue(const QString& key) const;
    // Writes the whole value; false when no device is selected or the value
    // is longer than the store reads back.
    bool WriteValue(const QString& key, const QString& value);
    // Section s of a key rewritten: the section-1 form writes section 1 and
    // three empty sections, the others keep every other section.
    bool WriteSection(const QString& key, int section, const QString& text, bool firstSectionForm);
    int DeliveryPositionOrCount(const QString& prefix, int kind, const QString& tsId, int section);
    int DescriptorSlotOrCount(int kind, const QString& tsId, int section);
    int MatchingDescriptorSlot(const QString& prefix, int kind, const QString& tsId, int section);
    int NextFreeSlot(const QString& key, int section);
    bool InDeliveryLists(const QString& tsId, int section);
    int LargestTsId(int section);
    bool WriteTsIdSlot(int kind, const QString& text, int slot, int section, bool firstSectionForm);
    bool DeleteDeliveryEntry(int kind, int slot, int section, bool firstSectionForm);
    QString LcnEntry(const QString& key, int n, int section);
    bool RemoveLcnEntry(int n, int section, bool firstSectionForm);
    QString TsPrivateDescriptor(const QString& key, int section, int slot, int index);
};
