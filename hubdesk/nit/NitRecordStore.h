#pragma once
// A parsed NIT record turned into the new contents of a device's NIT values,
// without touching the settings file: the delivery descriptors decoded into
// the display texts of their keys, the logical channel descriptor into
// "|"-ended entries, service lists and other descriptors kept as their text.
// The whole record is decoded before anything is returned, so a store either
// has every value or knows it cannot store the record.
#include "hubdesk/SectionRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace nitrecord {

enum class StoreKind {
    Output,          // output keys, section 1, network descriptors of tag 131 decoded
    OutputInSection, // the same in section s, length-0 and FF-filled descriptors skipped
    Input,           // "in_" keys, tag 131 kept as a descriptor, the same skips
    // Output keys, section 1, of the single-channel multiplexer's NIT file
    // import: tag 131 kept as a descriptor (net_name, or a stream's private
    // ones), no skips; section 1 of "net_lcn_des" emptied.
    SingleMuxOutput,
};

// Keys whose slot n describe one delivery or descriptor slot, and the slots a
// section of them holds at most.
struct SlotGroup {
    QStringList keys; // output names; the input store puts "in_" in front
    int capacity;
};
const SlotGroup& CableSlots();
const SlotGroup& SatelliteSlots();
const SlotGroup& TerrestrialSlots();
const SlotGroup& ServiceListSlots();
const SlotGroup& PrivateSlots();

struct SlotWrite {
    const SlotGroup* group;
    QString key; // output name
    int slot;    // from 1
    QString text;
};

struct StorePlan {
    QString networkId;          // the whole section of "net_id"
    QString networkDescriptors; // the whole section of "net_name"
    // The whole section of "net_lcn_des"; none when the record has no
    // logical channel descriptor the store decodes (empty for
    // SingleMuxOutput).
    std::optional<QString> logicalChannels;
    // In the order met; every slot within its group's capacity.
    QList<SlotWrite> slotWrites;
    // False when a slot did not fit its group's capacity and was left out.
    bool complete = true;
};

// The values a store of this kind writes for the record; none when a
// descriptor cannot be decoded (a number that is not decimal, a byte that is
// not two hex digits, a packed decimal digit that is not 0-9, a cable or
// satellite descriptor shorter than its 11 bytes, a logical channel entry
// missing bytes).
std::optional<StorePlan> PlanNitStore(const NIT& record, StoreKind kind);

// One descriptor item of a transport-stream entry, "tag.length.b-b-…-.";
// none when a number is not decimal or a byte not two hex digits.
struct StreamItem {
    int tag = 0;
    int length = 0;
    QByteArray bytes; // at most length of them
};
std::optional<StreamItem> ParseStreamItem(const QString& text);
// Packed decimal digits as a number text, intDigits before the point
// without leading zeros ("03060000", 4 → "306.0000"); none when a digit is
// not 0-9.
std::optional<QString> PointedDigits(const QString& digits, int intDigits);

} // namespace nitrecord
