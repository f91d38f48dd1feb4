/*
 * Turns a NIT record, whose descriptors are kept as delimited text, into a StorePlan; the plan is
 * only returned, and nothing is written to the settings here. PlanNitStore runs a new Planner,
 * which goes through the network descriptors first and then the transport streams, decoding
 * delivery descriptors into numbered slots and passing others on as text. The StoreKind decides
 * how logical channels and empty descriptors are treated. Text that cannot be decoded raises
 * Undecodable, which the public functions turn into nullopt, so no partial plan gets out; running
 * out of slots only clears the plan's complete flag.
 */
#include "hubdesk/nit/NitRecordStore.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/SectionRecords.h"
#include <cstdint>

#include "common/DeliveryDescriptors.h"
#include "common/HexText.h"
#include "hubdesk/nit/NitValues.h"

#include <QByteArray>

namespace nitrecord {

namespace {

using nitvalues::DeliverySlots;
using nitvalues::DescriptorSlots;

// Descriptor tags in decimal, as the record's text spells them: 68 is 0x44 and 131 is 0x83.
constexpr int kTagCable = 68;
constexpr int kTagSatellite = 67;
constexpr int kTagTerrestrial = 90;
constexpr int kTagServiceList = 65;
constexpr int kTagLogicalChannels = 131;
// The stores read the first 40 network descriptors of the record.
constexpr int kNetworkDescriptorsRead = 40;

// Raised inside the planning when the record cannot be decoded.
struct Undecodable {};

QString field(const QString& text, QChar sep, int n) {
    return SettingsStore::GetField(text, sep, n);
}

// The default limit suits 16-bit values; tags and lengths pass 255 because each must fit one byte.
int decimal(const QString& text, quint64 max = 0xFFFF) {
    const auto v = hd::ParseDecimal(text, max);
    if (!v)
        throw Undecodable{};
    return int(*v);
}

// Byte fields "HH" split at sep, at most `length` of them, each two hex digits.
QByteArray bytesOf(const QString& text, QChar sep, int length) {
    // A closing separator leaves an empty last part, which is dropped. "0A-FF-" with length 1
    // gives the single byte 0x0A, and the surplus part is not even checked. Too few parts are no
    // error here: the result is shorter than length, and code that needs the bytes must test their
    // size.
    QStringList parts = text.split(sep);
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QByteArray out;
    for (int i = 0; i < parts.size() && i < length; ++i) {
        const auto v = parts[i].size() == 2 ? hd::ParseHex(parts[i], 2) : std::nullopt;
        if (!v)
            throw Undecodable{};
        out.append(char(*v));
    }
    return out;
}

// length is what the text announces, while bytes may hold fewer. text keeps the original spelling
// for descriptors that are stored undecoded.
struct Descriptor {
    int tag;
    int length;
    QByteArray bytes;
    QString text;
};

// Network descriptors read "tag,length,HH.HH". Inside a stream the comma already separates whole
// descriptors, so streamDescriptor expects "tag.length.HH-HH" instead.
Descriptor networkDescriptor(const QString& text) {
    const int length = decimal(field(text, u',', 2), 255);
    return {decimal(field(text, u',', 1), 255), length, bytesOf(field(text, u',', 3), u'.', length), text};
}

Descriptor streamDescriptor(const QString& text) {
    const int length = decimal(field(text, u'.', 2), 255);
    return {decimal(field(text, u'.', 1), 255), length, bytesOf(field(text, u'.', 3), u'-', length), text};
}

// "service,visible,number,|" for each whole 4 bytes the length announces.
QString logicalChannelEntries(const Descriptor& d) {
    // Whole entries only: a length of 10 gives 2, and the last two bytes are ignored.
    const int entries = d.length / 4;
    if (d.bytes.size() < entries * 4)
        throw Undecodable{};
    QString out;
    for (int i = 0; i < entries; ++i) {
        // Going through uint8_t keeps bytes from 0x80 up from turning negative where char is
        // signed.
        const auto byte = [&](int k) { return int(uint8_t(d.bytes[4 * i + k])); };
        // The top bit is the visible flag and the low ten bits are the number. Bytes 00 65 FC 07
        // give service 101, visible, number 7.
        const int word = (byte(2) << 8) | byte(3);
        out += nitvalues::LcnEntryText((byte(0) << 8) | byte(1), (word & 0x8000) != 0, word & 0x3FF) +
               nitvalues::EntryEnd;
    }
    return out;
}

// Packed decimal digits read as a number: every digit must be 0-9.
QString decimalDigits(const QString& digits) {
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            throw Undecodable{};
    return digits;
}

// "0312" + "0000" → "312.0000": the integer digits without leading zeros.
QString pointed(const QString& digits, int intDigits) {
    // The check comes before toInt, which would quietly return 0 for a digit such as A. The
    // fraction keeps its zeros.
    const QString d = decimalDigits(digits);
    return QString::number(d.left(intDigits).toInt()) + u'.' + d.mid(intDigits);
}

// The size check protects the decoders, which get a bare pointer. The pointer refers to the
// descriptor's own bytes and is valid only while that descriptor lives unchanged.
const uint8_t* payload11(const Descriptor& d) {
    if (d.bytes.size() < hd::DeliveryPayloadLength)
        throw Undecodable{};
    return reinterpret_cast<const uint8_t*>(d.bytes.constData());
}

// Good for one record: the plan and the slot counters accumulate in members and are never reset.
// The counters run across all streams, so slot numbers are unique within the record and not per
// stream.
class Planner {
public:
    Planner(StoreKind kind) : m_kind(kind) {}

    StorePlan plan(const NIT& record) {
        m_plan.networkId = record.network_id;
        // Its logical channels stay in the network loop: an older list
        // would go out beside them.
        if (m_kind == StoreKind::SingleMuxOutput)
            m_plan.logicalChannels = QString();
        // Must precede the streams. The network loop takes a channel list only while none is set,
        // and the streams then append to it; the other way round, a list from a stream would shut
        // out the network's.
        networkLoop(record);
        for (const QString& ts : record.transport_streams)
            if (!ts.isEmpty())
                stream(ts);
        return m_plan;
    }

private:
    // For the remaining kinds a logical channel descriptor is kept as text, like one with an
    // unknown tag.
    bool decodesLcn() const { return m_kind == StoreKind::Output || m_kind == StoreKind::OutputInSection; }
    bool skipsEmptyAndFilled() const { return m_kind == StoreKind::OutputInSection || m_kind == StoreKind::Input; }

    void networkLoop(const NIT& record) {
        // An empty entry is skipped and does not end the loop, so gaps are allowed. Even a
        // descriptor that is only copied gets parsed, and a malformed one rejects the whole
        // record.
        for (int i = 0; i < kNetworkDescriptorsRead; ++i) {
            const QString& text = record.descriptors[i];
            if (text.isEmpty())
                continue;
            const Descriptor d = networkDescriptor(text);
            if (decodesLcn() && d.tag == kTagLogicalChannels) {
                // Only the first one of the network loop.
                if (!m_plan.logicalChannels)
                    m_plan.logicalChannels = logicalChannelEntries(d);
                continue;
            }
            m_plan.networkDescriptors += text + nitvalues::EntryEnd;
        }
    }

    void stream(const QString& ts) {
        // Counting commas means that each field must be closed by one: "1,2,a,b," has four, so k
        // runs over 3 and 4. Without the final comma, b would not be read.
        const int fields = int(ts.count(u','));
        const QString tsId = field(ts, u',', 1);
        const QString onId = field(ts, u',', 2);
        QString privates;
        // 0 means that this stream has no private slot yet. The number is taken at its first
        // private descriptor, so streams without one use up no slot.
        int privateSlot = 0;
        for (int k = 3; k <= fields; ++k) {
            const Descriptor d = streamDescriptor(field(ts, u',', k));
            // For the other kinds an empty cable or satellite descriptor goes on to payload11,
            // which rejects the record.
            if (skipsEmptyAndFilled() && d.length == 0)
                continue;
            switch (d.tag) {
            case kTagCable:
                cable(d, tsId, onId);
                continue;
            case kTagSatellite:
                satellite(d, tsId, onId);
                continue;
            case kTagTerrestrial:
                terrestrial(d, tsId, onId);
                continue;
            case kTagServiceList: {
                const int n = ++m_serviceLists;
                put(ServiceListSlots(), n, {tsId, onId, d.text});
                continue;
            }
            case kTagLogicalChannels:
                if (decodesLcn()) {
                    // Appends to what the network loop or earlier streams left. The continue moves
                    // on to the next descriptor; the break below falls through to the private
                    // text.
                    m_plan.logicalChannels = m_plan.logicalChannels.value_or(QString()) + logicalChannelEntries(d);
                    continue;
                }
                break;
            default:
                break;
            }
            if (privateSlot == 0)
                privateSlot = ++m_privates;
            privates += d.text + nitvalues::EntryEnd;
        }
        // Written after the loop, when the text holds all the private descriptors of this stream.
        if (privateSlot != 0)
            put(PrivateSlots(), privateSlot, {tsId, onId, privates});
    }

    // The group's keys in order, each with its text; an empty text (a code
    // the key's list does not name) leaves that slot of the key alone.
    void put(const SlotGroup& group, int n, const QStringList& texts) {
        // Slots count from 1, so n equal to the capacity still fits. Beyond it this entry is
        // dropped whole, while planning goes on with the rest. texts must follow the order of
        // group.keys and be at least as long.
        if (n > group.capacity) {
            m_plan.complete = false;
            return;
        }
        for (int i = 0; i < group.keys.size(); ++i)
            if (!texts[i].isEmpty())
                m_plan.slotWrites.append({&group, group.keys[i], n, texts[i]});
    }

    QString named(const QString& key, int code) const { return nitvalues::EnumerationName(key, code); }

    void cable(const Descriptor& d, const QString& tsId, const QString& onId) {
        const hd::CableDeliveryFields f = hd::DecodeCableDeliveryFields(payload11(d));
        // Only the low four bits are the modulation code, so 0x13 is looked up as 3.
        const int modulation = f.modulation & 0x0F;
        // Code 0 "Undefined" is a modulation only for the output store of a section.
        const QString parameter =
            modulation == 0 && m_kind != StoreKind::OutputInSection ? QString() : named("qam_parameter", modulation);
        const QStringList texts{tsId,
                                onId,
                                pointed(f.frequency, 4),
                                named("qam_FEC_outer", f.fecOuter),
                                parameter,
                                pointed(f.symbolRate, 3),
                                named("qam_FEC_inner", f.fecInner)};
        put(CableSlots(), ++m_cables, texts);
    }

    void satellite(const Descriptor& d, const QString& tsId, const QString& onId) {
        // An 0xFF within the payload marks the descriptor as filler for these kinds. Returning
        // before the counter is raised leaves no gap in the slot numbers.
        if (skipsEmptyAndFilled() && d.bytes.left(hd::DeliveryPayloadLength).contains(char(0xFF)))
            return;
        const hd::SatelliteDeliveryFields f = hd::DecodeSatelliteDeliveryFields(payload11(d));
        const QStringList texts{tsId,
                                onId,
                                pointed(f.frequency, 3),
                                pointed(f.orbitalPosition, 3),
                                named("qpsk_west_east_flag", f.westEastFlag),
                                named("qpsk_parameter", f.polarization),
                                named("qpsk_modulation", f.modulation),
                                pointed(f.symbolRate, 3),
                                named("qpsk_FEC_inner", f.fecInner)};
        put(SatelliteSlots(), ++m_satellites, texts);
    }

    void terrestrial(const Descriptor& d, const QString& tsId, const QString& onId) {
        // Bytes the descriptor lacks read as 0.
        QByteArray bytes = d.bytes.left(hd::DeliveryPayloadLength);
        // The left() above caps the size, so the count of zeros cannot be negative. Unlike cable
        // and satellite, a short terrestrial descriptor therefore does not reject the record.
        bytes.append(QByteArray(hd::DeliveryPayloadLength - bytes.size(), '\0'));
        const hd::TerrestrialDeliveryFields f =
            hd::DecodeTerrestrialDeliveryFields(reinterpret_cast<const uint8_t*>(bytes.constData()));
        const QStringList texts{tsId,
                                onId,
                                QString::number(f.centreFrequency),
                                named("cofdm_width", f.bandwidth),
                                named("cofdm_constellation", f.constellation),
                                named("cofdm_hierarchy", 0),
                                named("cofdm_rate", f.codeRateHp),
                                named("cofdm_interval", f.guardInterval),
                                named("cofdm_mode", f.transmissionMode),
                                named("cofdm_other", f.otherFrequencyFlag)};
        put(TerrestrialSlots(), ++m_terrestrials, texts);
    }

    StoreKind m_kind;
    StorePlan m_plan;
    // Numbers given out so far per group; they keep rising past the capacity, so later entries are
    // refused too.
    int m_cables = 0;
    int m_satellites = 0;
    int m_terrestrials = 0;
    int m_serviceLists = 0;
    int m_privates = 0;
};

} // namespace

// The key order is a contract with the texts list in Planner::cable; the other groups are tied to
// their callers in the same way. The group must be static, because each slot write keeps a pointer
// to it after the planner is gone.
const SlotGroup& CableSlots() {
    static const SlotGroup g{{"qam_ts_id", "qam_net_id", "qam_rf", "qam_FEC_outer", "qam_parameter", "qam_symbol_rate",
                              "qam_FEC_inner"},
                             DeliverySlots};
    return g;
}

const SlotGroup& SatelliteSlots() {
    static const SlotGroup g{{"qpsk_ts_id", "qpsk_net_id", "qpsk_rf", "qpsk_oribital_position", "qpsk_west_east_flag",
                              "qpsk_parameter", "qpsk_modulation", "qpsk_symbol_rate", "qpsk_FEC_inner"},
                             DeliverySlots};
    return g;
}

const SlotGroup& TerrestrialSlots() {
    static const SlotGroup g{{"cofdm_ts_id", "cofdm_net_id", "cofdm_rf", "cofdm_width", "cofdm_constellation",
                              "cofdm_hierarchy", "cofdm_rate", "cofdm_interval", "cofdm_mode", "cofdm_other"},
                             DeliverySlots};
    return g;
}

// Service lists and private descriptors are limited by DescriptorSlots, the delivery groups by
// DeliverySlots.
const SlotGroup& ServiceListSlots() {
    static const SlotGroup g{{"service_list_ts_id", "service_list_net_id", "service_list"}, DescriptorSlots};
    return g;
}

const SlotGroup& PrivateSlots() {
    static const SlotGroup g{{"private_des_ts_id", "private_des_net_id", "private_des"}, DescriptorSlots};
    return g;
}

// Success does not promise a full payload: the bytes may be fewer than the length in the item.
std::optional<StreamItem> ParseStreamItem(const QString& text) {
    try {
        const Descriptor d = streamDescriptor(text);
        return StreamItem{d.tag, d.length, d.bytes};
    } catch (const Undecodable&) {
        return std::nullopt;
    }
}

// "03120000" with 4 gives "312.0000", a digit A gives nullopt, and empty text gives "0.".
std::optional<QString> PointedDigits(const QString& digits, int intDigits) {
    try {
        return pointed(digits, intDigits);
    } catch (const Undecodable&) {
        return std::nullopt;
    }
}

// nullopt means that the record could not be read at all; a plan with complete false is usable but
// lacks the entries that found no slot.
std::optional<StorePlan> PlanNitStore(const NIT& record, StoreKind kind) {
    try {
        return Planner(kind).plan(record);
    } catch (const Undecodable&) {
        return std::nullopt;
    }
}

} // namespace nitrecord
