// The NIT section as tree nodes. Each list is split once and read by
// position; a field beyond the last separator reads as an empty text, as
// SettingsStore::GetField gives it.
#include "hubdesk/nit/NitTreeShapes.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <vector>
#include "hubdesk/nit/NitValues.h"
#include "platform/Codepage.h"

#include <algorithm>

using namespace nitvalues;

namespace nittree {

namespace {

// The node texts are also read back: tsId cuts this prefix off again, and the tree lookups search
// for it.
const QString kTsPrefix = QStringLiteral("transport_stream_id:");
const QString kOnidPrefix = QStringLiteral("original_network_id:");
// Must stay the length of kTsPrefix, or tsId returns a wrong id.
constexpr int kTsPrefixLength = 20;

// A descriptor's length is one byte: a larger stored number would only
// make the loops run on over bytes that are not there.
constexpr int kMaxDescriptorLength = 255;

// Gives positions counted from 1 over a text split once. A text whose entries each end with the
// separator has one more field than entries: two ended entries give size() 3, the last field
// empty. Loops over such entries therefore run while k < size().
class Fields {
public:
    Fields(const QString& text, QChar separator) : m_fields(text.split(separator)) {}
    // Field n from 1; empty beyond the text.
    QString operator[](int n) const { return n < 1 ? QString() : m_fields.value(n - 1); }
    int size() const { return int(m_fields.size()); }

private:
    QStringList m_fields;
};

int hexByte(const QString& text) {
    return int(SettingsStore::HexToInt(text));
}

// Only for nodes whose text was made with kTsPrefix; the id stays text and is compared as text.
QString tsId(const Node& ts) {
    return ts.text.mid(kTsPrefixLength);
}

// Whether a "transport_stream_id:" node with that id stands in one of the
// loops.
bool TsNodeExists(const std::vector<Node*>& loops, const QString& id) {
    return std::any_of(loops.begin(), loops.end(), [&](const Node* loop) {
        return std::any_of(loop->children.begin(), loop->children.end(),
                           [&](const Node& ts) { return tsId(ts) == id; });
    });
}

// Streams listed only in a descriptor-slot list, tested against every loop
// given before any is added (so one id listed twice gives two streams) and
// added to each.
void appendListedOnly(const std::vector<Node*>& loops, const QString& idList) {
    // Collected before the first add, as the test would otherwise see the new nodes. An id that
    // already stands in any one of the loops is added to none of them.
    QStringList kept;
    for (const QString& id : idList.split(SlotEnd))
        if (!id.isEmpty() && !TsNodeExists(loops, id))
            kept << id;
    for (Node* loop : loops)
        for (const QString& id : kept)
            loop->add(kTsPrefix + id);
}

// The walk of one delivery kind: each stream still without a descriptor
// takes one while the counter k stays within the kind's streams and the
// counter's slot holds an original network id.
void giveDescriptors(Node& loop, const Fields& netIds, int limit, const QString& descriptor, int& k) {
    // With a limit of 2 and ids in slots 1 and 2, the first two streams get the descriptor and k
    // stops at 3. The caller owns k, so a further call can go on from there.
    for (Node& ts : loop.children) {
        if (k > limit)
            break;
        // One child means the stream has only its original network id. A stream with a descriptor,
        // or with no child yet, uses up no count.
        if (ts.children.size() != 1)
            continue;
        // The counter moves on even when the slot is empty; that stream stays at one child, and
        // the walk of a later kind can still serve it.
        if (!netIds[k].isEmpty())
            ts.add(descriptor);
        ++k;
    }
}

// Streams without any child are passed over too: they come from a descriptor-slot list and have no
// delivery of their own.
void giveRest(Node& loop, const QString& descriptor) {
    for (Node& ts : loop.children)
        if (ts.children.size() == 1)
            ts.add(descriptor);
}

} // namespace

// Holds each key the section builders below read; a key newly read there belongs here as well.
const QStringList& SourceKeys() {
    static const QStringList k{"net_id",           "net_name",           "net_lcn_des",        "qam_ts_id",
                               "qpsk_ts_id",       "cofdm_ts_id",        "qam_net_id",         "qpsk_net_id",
                               "cofdm_net_id",     "service_list_ts_id", "service_list_net_id", "service_list",
                               "private_des_ts_id", "private_des_net_id", "private_des"};
    return k;
}

Options OutputTree() {
    return Options{};
}

// Stored order and the logical channel node exclude each other: addNetworkDescriptors creates that
// node only when it sorts the descriptors.
Options ScramblerOutputTree() {
    Options o;
    o.storedOrder = true;
    o.lcnNode = false;
    return o;
}

// With no terrestrial streams, whatever the cable walk leaves over is satellite, so one pass
// serves the rest. Descriptor slots are found by position, and private descriptors below streams
// are not shown.
Options ChannelInputTree() {
    Options o;
    o.descriptorFields = 40;
    o.lcnNode = false;
    o.deliveryEntries = 40;
    o.terrestrial = false;
    o.satelliteToRest = true;
    o.slotByPosition = true;
    o.tsPrivate = Options::TsPrivate::None;
    return o;
}

// Builds on the scrambler's options, so stored order and the missing logical channel node hold
// here too. Private descriptors hang directly below their stream, without a grouping node.
Options CopiedOutputTree(int descriptorFields) {
    Options o = ScramblerOutputTree();
    o.descriptorFields = descriptorFields;
    o.terrestrial = false;
    o.satelliteToRest = true;
    o.tsPrivate = Options::TsPrivate::Direct;
    return o;
}

// With shared walks the counters run on from section to section, and the descriptor lists of the
// first section serve them all.
Options SingleMuxOutputTree() {
    Options o;
    o.sharedWalks = true;
    return o;
}

// At least two digits: "131" gives "83" and "9" gives "09".
QString TagHex(const QString& decimalTag) {
    return QStringLiteral("%1").arg(DecimalValue(decimalTag), 2, 16, QLatin1Char('0')).toUpper();
}

// The third field of the entry is the length and the fourth the hex bytes, separated by dots:
// length 3 with "44.54.56." gives "DTV". The length decides how many bytes are read, and the bytes
// are decoded as code page 936.
QString NetworkName(const QString& entry) {
    const Fields parts(entry, SlotEnd);
    const int length = std::min(DecimalValue(parts[2]), kMaxDescriptorLength);
    const Fields bytes(parts[3], QLatin1Char('.'));
    QByteArray name;
    for (int j = 1; j <= length; ++j)
        name.append(char(hexByte(bytes[j]) & 0xFF));
    return plat::fromCp936(name);
}

// Types 0 to 12 have names, so 1 gives "Digital-TV"; 13 gives "Type-0X0D". A negative number is
// reported as invalid.
QString ServiceTypeName(int type) {
    static const char* const names[] = {"Undefined",    "Digital-TV",  "Digital-audio",  "Teletext",  "NVOD-reference",
                                        "NVOD-timer-shift", "Mosaic", "PAL-encode",     "SECAM-encode", "D/D2-MAC",
                                        "FM-wireless",  "NTSC-encode", "Data-broadcast"};
    if (type >= 0 && type < int(std::size(names)))
        return QString::fromLatin1(names[type]);
    if (type < 0)
        return QStringLiteral("Type-invalid");
    return QStringLiteral("Type-0X") + QStringLiteral("%1").arg(type, 2, 16, QLatin1Char('0')).toUpper();
}

// Leaves out type 0, so index i here lies at type i + 1 in ServiceTypeName. Some spellings differ
// between the two lists, so their texts cannot be compared with each other.
const QStringList& ServiceTypeChoices() {
    static const QStringList names{"Digital-TV",   "Digital-audio", "teletext",    "NVOD-reference",
                                   "NVOD-timer-shift", "mosaic",  "PAL-encode",  "SECAM-encode",
                                   "D/D2-AC",      "FM-wireless",   "NTSC-encode", "data-broadcast"};
    return names;
}

// Returns a flat text in which every field ends with EntryEnd. Kind 1 gives two fields for each
// service, id and type name: "65.6.00-65-01-00-66-02-." yields 101, Digital-TV, 102,
// Digital-audio. Any other kind gives one hex tag for each descriptor in the slot.
QString DecodeDescriptorSlot(int kind, const QString& slotText) {
    QString out;
    if (kind == 1) {
        const Fields parts(slotText, QLatin1Char('.'));
        // A free slot has no services.
        if (slotText.isEmpty())
            return out;
        const int length = std::min(DecimalValue(parts[2]), kMaxDescriptorLength);
        const Fields bytes(parts[3], QLatin1Char('-'));
        // A service takes three bytes, and an incomplete one at the end is dropped: length 7 gives
        // two services.
        for (int i = 0; i < length / 3; ++i) {
            // High byte first: 01 and 2D give 1 * 256 + 45 = 301.
            const int id = hexByte(bytes[3 * i + 1]) * 256 + hexByte(bytes[3 * i + 2]);
            out += QString::number(id) + EntryEnd + ServiceTypeName(hexByte(bytes[3 * i + 3])) + EntryEnd;
        }
        return out;
    }
    const Fields entries(slotText, EntryEnd);
    // Stops before the last field, which is the text behind the last EntryEnd and not an entry.
    for (int k = 1; k < entries.size(); ++k) {
        const QString tag = entries[k].section(QLatin1Char('.'), 0, 0);
        if (!tag.isEmpty())
            out += TagHex(tag) + EntryEnd;
    }
    return out;
}

// The section node must come without children, because the builder finds its three parts by their
// position.
void BuildSection(const SectionValues& values, const Options& options, Node& section) {
    BuildSections({values}, options, {&section});
}

namespace {

// One section under construction: its values and its three nodes.
struct Part {
    const SectionValues* v;
    Node* section;
    QString value(const char* key) const { return v->value(QLatin1String(key)); }
    // Valid only after BuildSections has added the three nodes in their fixed order: network id at
    // 0, descriptors at 1, stream loop at 2.
    Node& descriptors() const { return section->children[1]; }
    Node& loop() const { return section->children[2]; }
};

// Turns the stored entries into nodes, either as they stand or sorted: names first, then the
// logical channel node, then the other descriptors.
void addNetworkDescriptors(const Part& part, const Options& o) {
    Node& descriptors = part.descriptors();
    const Fields names(part.value("net_name"), EntryEnd);
    const QString lcn = part.value("net_lcn_des");
    auto isName = [](const QString& entry) { return NetworkDescriptorTag(entry) == NetworkNameTag; };
    auto addDescriptor = [&](const QString& entry) {
        descriptors.add(isName(entry) ? QStringLiteral("network_name:") + NetworkName(entry)
                                      : QStringLiteral("user_descriptor:0X") + TagHex(NetworkDescriptorTag(entry)));
    };
    if (o.storedOrder) {
        // Looks at a fixed number of positions and skips empty ones, so a gap does not hide later
        // entries; entries past descriptorFields are not shown.
        for (int j = 1; j <= o.descriptorFields; ++j)
            if (!names[j].isEmpty())
                addDescriptor(names[j]);
    } else {
        for (int j = 1; j <= o.descriptorFields; ++j)
            if (!names[j].isEmpty() && isName(names[j]))
                addDescriptor(names[j]);
        if (o.lcnNode && !lcn.isEmpty())
            descriptors.add(QStringLiteral("logical_channel_descriptor"));
        for (int j = 1; j <= o.descriptorFields; ++j)
            if (!names[j].isEmpty() && !isName(names[j]))
                addDescriptor(names[j]);
    }
    // The search below relies on the node having been added in the sorted branch. An option set
    // with storedOrder must therefore have lcnNode off, or find_if returns the end and is
    // dereferenced.
    if (o.lcnNode && !lcn.isEmpty()) {
        Node& lcnNode = *std::find_if(descriptors.children.begin(), descriptors.children.end(),
                                      [](const Node& n) { return n.text == QLatin1String("logical_channel_descriptor"); });
        const Fields entries(lcn, EntryEnd);
        // The first part of each entry is the service id; the rest of the entry is not shown in
        // the tree.
        for (int k = 1; k < entries.size(); ++k)
            lcnNode.add(QStringLiteral("service_id:") + entries[k].section(SlotEnd, 0, 0));
    }
}

// Adds all cable streams, then satellite, then terrestrial. The network id and descriptor walks
// tell the kinds apart by this order alone.
void addDeliveryStreams(const Part& part, const Options& o) {
    QStringList deliveryKeys{"qam", "qpsk"};
    if (o.terrestrial)
        deliveryKeys << QStringLiteral("cofdm");
    for (const QString& kind : deliveryKeys) {
        const Fields ids(part.v->value(kind + QStringLiteral("_ts_id")), SlotEnd);
        // Empty slots are skipped, so the streams stand close together in the loop even where the
        // stored slots have gaps.
        for (int k = 1; k <= o.deliveryEntries; ++k)
            if (!ids[k].isEmpty())
                part.loop().add(kTsPrefix + ids[k]);
    }
}

// Original network ids of the delivery streams in list order.
void addDeliveryNetworkIds(const Part& part, const Options& o, int& q, int& p, int& c) {
    // Has to run before the listed-only streams are added: it gives a network id to every stream
    // in the loop, and those must stay without children until addListedStreamDetails.
    const Fields qamNet(part.value("qam_net_id"), SlotEnd), qpskNet(part.value("qpsk_net_id"), SlotEnd),
        cofdmNet(part.value("cofdm_net_id"), SlotEnd);
    for (Node& ts : part.loop().children) {
        // An empty slot ends a kind. With two cable ids and one satellite id, streams 1 and 2 take
        // cable slots 1 and 2, and stream 3 finds cable slot 3 empty and takes satellite slot 1.
        // The last kind is taken without a test, so its id text may be empty.
        if (!qamNet[q].isEmpty())
            ts.add(kOnidPrefix + qamNet[q++]);
        else if (!o.terrestrial)
            ts.add(kOnidPrefix + qpskNet[p++]);
        else if (!qpskNet[p].isEmpty())
            ts.add(kOnidPrefix + qpskNet[p++]);
        else
            ts.add(kOnidPrefix + cofdmNet[c++]);
    }
}

// Delivery descriptors: cable streams come first, then satellite, then
// terrestrial, so each walk reaches its own kind's streams. qamLimit and
// qpskLimit: the streams of those kinds; k the walks' counters.
void addDeliveryDescriptors(const Part& part, const Options& o, int qamLimit, int qpskLimit, int& kQam, int& kQpsk) {
    const Fields qamNet(part.value("qam_net_id"), SlotEnd), qpskNet(part.value("qpsk_net_id"), SlotEnd),
        cofdmNet(part.value("cofdm_net_id"), SlotEnd);
    Node& loop = part.loop();
    // Cable goes first, because the later passes take whatever streams still have only their
    // network id.
    giveDescriptors(loop, qamNet, qamLimit, QStringLiteral("QAM_descriptor"), kQam);
    // Either satellite has a counted walk like cable, or it takes all remaining streams at once.
    // The second way needs an id in its first slot and, when slots go by position, at least one
    // satellite stream.
    if (!o.satelliteToRest)
        giveDescriptors(loop, qpskNet, qpskLimit, QStringLiteral("QPSK_descriptor"), kQpsk);
    else if (!qpskNet[1].isEmpty() && (qpskLimit >= 1 || !o.slotByPosition))
        giveRest(loop, QStringLiteral("QPSK_descriptor"));
    // Terrestrial comes last and needs no counter: the streams still at one child are its own.
    if (o.terrestrial && !cofdmNet[1].isEmpty())
        giveRest(loop, QStringLiteral("COFDM_descriptor"));
}

// Completes the streams from the two descriptor-slot lists, first the missing network ids, then
// services, then private descriptors. The ids go first so that they stay the first child of each
// stream.
void addListedStreamDetails(const Part& part, const Options& o) {
    const QString serviceIds = part.value("service_list_ts_id"), privateIds = part.value("private_des_ts_id");
    Node& loop = part.loop();
    // The slot of a stream in a descriptor-slot list (kind 1 the service
    // lists, 2 the private descriptors); 0 when it has none.
    auto slotOf = [&o](int kind, const QString& idList, const QString& id) {
        // Two ways to find a slot: by matching the id in the list, or by position, for which the
        // options may bring their own function. The position lookups report 1000 for no slot,
        // which becomes 0 here.
        if (!o.slotByPosition)
            return MatchingSlot(idList, id);
        const int slot = o.descriptorSlotByPosition ? o.descriptorSlotByPosition(kind, id)
                                                    : PositionInFirstCount(idList, id);
        return slot == 1000 ? 0 : slot;
    };
    const Fields serviceNet(part.value("service_list_net_id"), SlotEnd),
        privateNet(part.value("private_des_net_id"), SlotEnd);
    // Streams without children are the listed-only ones, since the delivery streams got their ids
    // earlier.
    for (Node& ts : loop.children)
        if (ts.children.empty())
            if (const int slot = slotOf(1, serviceIds, tsId(ts)))
                ts.add(kOnidPrefix + serviceNet[slot]);
    // Reaches only streams the service lists did not serve: one that got its id above now has a
    // child, so it never gets two.
    for (Node& ts : loop.children)
        if (ts.children.empty())
            if (const int slot = slotOf(2, privateIds, tsId(ts)))
                ts.add(kOnidPrefix + privateNet[slot]);

    const Fields serviceLists(part.value("service_list"), SlotEnd), privateLists(part.value("private_des"), SlotEnd);
    // Goes over all streams, delivery streams included, as each may have a service list.
    for (Node& ts : loop.children) {
        const int slot = slotOf(1, serviceIds, tsId(ts));
        if (slot == 0)
            continue;
        const Fields services(DecodeDescriptorSlot(1, serviceLists[slot]), EntryEnd);
        // The field behind the last EntryEnd is not counted; an empty slot gives 0 here and gets
        // no "service_list" node.
        const int fields = services.size() - 1;
        if (fields <= 0)
            continue;
        Node& list = ts.add(QStringLiteral("service_list"));
        // Fields go in pairs: four fields give two nodes, the first from fields 1 and 2, such as
        // "service_id:101->Digital-TV".
        for (int i = 1; i <= fields / 2; ++i)
            list.add(QStringLiteral("service_id:") + services[2 * i - 1] + QStringLiteral("->") + services[2 * i]);
    }
    if (o.tsPrivate == Options::TsPrivate::None)
        return;
    for (Node& ts : loop.children) {
        const int slot = slotOf(2, privateIds, tsId(ts));
        if (slot == 0)
            continue;
        const Fields tags(DecodeDescriptorSlot(2, privateLists[slot]), EntryEnd);
        // A single field means the slot held no tags, so no empty group node is made.
        if (tags.size() <= 1)
            continue;
        // Direct puts each tag below the stream as a node of its own; otherwise the tags are
        // gathered below one "user_descriptor" node.
        if (o.tsPrivate == Options::TsPrivate::Direct) {
            for (int i = 1; i < tags.size(); ++i)
                ts.add(QStringLiteral("user_descriptor:0X") + tags[i]);
        } else {
            Node& node = ts.add(QStringLiteral("user_descriptor"));
            for (int i = 1; i < tags.size(); ++i)
                node.add(QStringLiteral("tag:0X") + tags[i]);
        }
    }
}

} // namespace

// Builds all sections in step, one phase after the other, since each phase depends on the children
// the earlier ones left. Values and sections are paired by index, and surplus ones on either side
// are ignored. The section nodes must come without children.
void BuildSections(const std::vector<SectionValues>& values, const Options& o, const std::vector<Node*>& sections,
                   const SectionValues* first) {
    if (values.empty() || sections.empty())
        return;
    // Without a given first section, the front of the list supplies the shared values.
    if (!first)
        first = &values.front();
    // Shared walks read these of the first section whatever section they serve.
    std::vector<SectionValues> own(values);
    // Only the descriptor lists are replaced; network id, names and delivery lists stay each
    // section's own.
    if (o.sharedWalks)
        for (SectionValues& v : own)
            for (const char* key : {"net_lcn_des", "service_list_ts_id", "service_list_net_id", "service_list",
                                    "private_des_ts_id", "private_des_net_id", "private_des"})
                v.insert(QLatin1String(key), first->value(QLatin1String(key)));
    // Each part points into own, so own must not grow or shrink from here on.
    std::vector<Part> parts;
    for (size_t i = 0; i < own.size() && i < sections.size(); ++i)
        parts.push_back(Part{&own[i], sections[i]});
    // The three nodes are added before the fill functions run, as those reach them by position.
    for (const Part& part : parts) {
        part.section->add(QStringLiteral("network_id:") + part.value("net_id"));
        part.section->add(QStringLiteral("network_descriptor"));
        part.section->add(QStringLiteral("transport_stream_loop"));
        addNetworkDescriptors(part, o);
        addDeliveryStreams(part, o);
    }
    // Unless the walks are shared, each section starts its counters anew.
    int q = 1, p = 1, c = 1;
    // Shared counters go on where the previous section stopped: if that one used cable slots 1 and
    // 2, the next starts at slot 3 of its own list.
    for (const Part& part : parts) {
        if (!o.sharedWalks)
            q = p = c = 1;
        addDeliveryNetworkIds(part, o, q, p, c);
    }
    // The service list ids come first; an id that is also in the private list is then found in the
    // loop and not added again.
    for (const char* key : {"service_list_ts_id", "private_des_ts_id"}) {
        if (o.sharedWalks) {
            // All loops are tested together, so a stream present in one section is not added to
            // another, while a new id is added to every section.
            std::vector<Node*> loops;
            for (const Part& part : parts)
                loops.push_back(&part.loop());
            appendListedOnly(loops, parts.front().value(key));
        } else {
            for (const Part& part : parts)
                appendListedOnly({&part.loop()}, part.value(key));
        }
    }
    int kQam = 1, kQpsk = 1;
    for (const Part& part : parts) {
        // The limits count the first section's streams when the walks are shared, but the slots
        // tested for an id are still those of the section being served.
        const SectionValues& counted = o.sharedWalks ? *first : *part.v;
        if (!o.sharedWalks)
            kQam = kQpsk = 1;
        addDeliveryDescriptors(part, o, NonEmptyCount(counted.value(QStringLiteral("qam_ts_id"))),
                               NonEmptyCount(counted.value(QStringLiteral("qpsk_ts_id"))), kQam, kQpsk);
    }
    // Last of all, because a service list or private descriptor added earlier would count as a
    // child and keep the delivery walks away from that stream.
    for (const Part& part : parts)
        addListedStreamDetails(part, o);
}

} // namespace nittree
