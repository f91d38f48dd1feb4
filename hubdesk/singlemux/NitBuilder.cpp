// One section of a device's NIT values as a network information table: the
// network loop, one transport stream per delivery slot and per service-list
// or private slot without one, the delivery, service-list, private and
// logical-channel descriptors, through the section library.
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/DeviceKind.h"
#include <cstdint>
#include "hubdesk/singlemux/SectionAssembly.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/singlemux/TableBuilding.h"
#include "sectora/Sectora.h"

#include <QHash>
#include <QRegularExpression>

namespace {

using singlemux::BuildError;
using singlemux::Decimal;

constexpr int kNitScratch = 10240;
// Answer of slotOf for an id its list does not hold; privates and serviceList test for it and then
// add nothing from that list.
constexpr int kNoSlot = 100;
// A descriptor's length is one byte and a channel entry takes four: 63 entries make 252 bytes,
// while 64 would make 256 and no longer fit.
constexpr int kMaxLcnEntries = 63;

using singlemux::field;

QByteArray hexBytes(const QString& key, const QString& list, QChar separator, int length) {
    return singlemux::ByteList(key, list, separator, length, true);
}

// The payload excludes the tag and length bytes. The length is taken from the payload's size when
// the library's record is made, so it must not exceed 255.
struct Descriptor {
    int tag;
    QByteArray payload;
};

// "tag.length.HH-HH-." descriptors, each "|"-ended.
QList<Descriptor> tsDescriptors(const QString& key, const QString& text) {
    QList<Descriptor> out;
    // Counting the bars means text after the last one is ignored and an empty text gives no
    // descriptors. With "131.2.0A-0B-.|" the one pass yields tag 131 and the two bytes 0A 0B.
    for (int i = 1; i <= int(text.count(u'|')); ++i) {
        const QString d = field(text, u'|', i);
        const int tag = Decimal(key, field(d, u'.', 1), 255);
        const int length = Decimal(key, field(d, u'.', 2), 255);
        out.append({tag, hexBytes(key, field(d, u'.', 3), u'-', length)});
    }
    return out;
}

// The digits of a G.F value: G padded in front to g digits, F behind to f.
// Without "." the whole text is G (the orbital position: its first three
// characters, then F).
QString bcdDigits(const QString& key, const QString& text, int g, int f, bool orbital = false) {
    QString whole = text;
    QString fraction;
    const int dot = text.indexOf(u'.');
    if (dot >= 0) {
        whole = text.left(dot);
        fraction = text.mid(dot + 1);
    } else if (orbital) {
        // An orbital position such as "1105" has no point, so it is cut after three characters
        // into "110" and "5". Without the orbital flag the same text would be four whole digits
        // and overflow a three-digit field.
        whole = text.left(3);
        fraction = text.mid(3);
    }
    // The pattern also accepts an empty part, which the padding below then fills with zeros.
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    // A part wider than its field would shift every digit after it.
    if (!digits.match(whole).hasMatch() || !digits.match(fraction).hasMatch())
        throw BuildError(key, text);
    if (whole.size() > g || fraction.size() > f)
        throw BuildError(key, text, BuildError::Kind::Overflow);
    // Zeros go in front of the whole part and behind the fraction, so the value is unchanged:
    // "27.5" with widths 3 and 4 becomes "0275000".
    return whole.rightJustified(g, u'0') + fraction.leftJustified(f, u'0');
}

// Packed decimal: two digits a byte.
QByteArray packed(const QString& digits) {
    // The digits are read as hex, so "02750003" becomes the bytes 02 75 00 03. Callers must bring
    // an even number of digits to keep the pairs aligned.
    return QByteArray::fromHex(digits.toLatin1());
}

// Two keys are needed because the list of allowed texts is found without the "in_" prefix, while
// an error has to name the value actually read.
int choice(const QString& key, const QString& listKey, const QString& text) {
    const auto value = nitvalues::EnumerationValue(listKey, text);
    if (!value)
        throw BuildError(key, text);
    return *value;
}

} // namespace

// Reads section s of the stored values, collects the streams in memory, and only then makes the
// library's records and calls CreateNIT. The work runs in the function given to HandOverTable; a
// value that cannot be used leaves it as a BuildError, before the stored version changes.
bool SingleMux::BuildNit(int lookupSection, int s, int inputKeys, QByteArray& block) {
    const QString prefix = inputKeys != 0 ? QStringLiteral("in_") : QString();
    // Every key read once for this build.
    const auto value = DeviceValueReader();
    const auto name = [&](const char* key) -> QString { return prefix + QLatin1String(key); };
    const auto entry = [&](const char* key, int section) -> QString { return nitvalues::Section(value(name(key)), section); };
    // Only the lists of stream and network ids for the service-list and private slots follow this
    // choice; the descriptors themselves come from section s. With s = 3 and lookupSection 0, ids
    // are matched in section 1 but their descriptors are taken from section 3.
    const int lookup = lookupSection == 1 ? s : 1;

    // No network in this section: one null packet stands for it.
    const QString netId = entry("net_id", s);
    if (SettingsStore::HexToInt(netId) == 0) {
        // This path does not go through HandOverTable, so it sets the error state and the length
        // itself. It counts as a success and leaves the NIT version alone.
        LastBuildError.clear();
        LastBuildFailure = BuildFailure::None;
        block = singlemux::NullPacket();
        frm.sections.LastLength = int32_t(block.size());
        return true;
    }
    return HandOverTable(block, [&] {
        const int networkId = singlemux::Hex(name("net_id"), netId);

        // Logical channels: one descriptor of four bytes an entry.
        const QString lcnKey = name("net_lcn_des");
        const QString lcn = entry("net_lcn_des", s);
        const int lcnEntries = int(lcn.count(u'|'));
        if (lcnEntries > kMaxLcnEntries)
            throw BuildError(lcnKey, lcn, BuildError::Kind::Overflow);
        QByteArray lcnBytes;
        for (int i = 1; i <= lcnEntries; ++i) {
            const QString e = field(lcn, u'|', i);
            const int service = Decimal(lcnKey, field(e, u',', 1), 0xFFFF);
            const int visible = Decimal(lcnKey, field(e, u',', 2), 1);
            const int number = Decimal(lcnKey, field(e, u',', 3), 1023);
            // Bit 15 is the visible flag, the next five bits are set, and the low ten hold the
            // number, hence its limit of 1023. A visible channel 5 gives 0xFC05.
            const int word = visible * 0x8000 + 0x7C00 + number;
            lcnBytes += char(service >> 8);
            lcnBytes += char(service & 0xFF);
            lcnBytes += char(word >> 8);
            lcnBytes += char(word & 0xFF);
        }
        // Starting as placed when there are no entries keeps an empty 0x83 descriptor out of the
        // table.
        bool lcnPlaced = lcnEntries == 0;

        // Network loop.
        QList<Descriptor> network;
        const QString names = entry("net_name", s);
        // Here the fields are parted by commas and the bytes by points, as in "64,2,41.42.|",
        // unlike the private descriptors, which use points and dashes.
        for (int i = 1; i <= int(names.count(u'|')); ++i) {
            const QString d = field(names, u'|', i);
            const int tag = Decimal(name("net_name"), field(d, u',', 1), 255);
            const int length = Decimal(name("net_name"), field(d, u',', 2), 255);
            network.append({tag, hexBytes(name("net_name"), field(d, u',', 3), u'.', length)});
        }

        struct Stream {
            int tsId;
            int onId;
            QList<Descriptor> descriptors;
        };
        QList<Stream> built; // in the order they are made; the loop lists them the other way round
        // Ids already listed through a delivery slot, each ended by a comma; the later groups skip
        // them so that a stream is not listed again.
        QString delivered;

        const QString privateIds = entry("private_des_ts_id", lookup);
        const QString serviceIds = entry("service_list_ts_id", lookup);
        const auto slotOf = [](const QString& list, const QString& id) {
            const int slot = nitvalues::MatchingSlot(list, id);
            return slot == 0 ? kNoSlot : slot;
        };
        // The private descriptors of a stream, the logical channels last when
        // this stream takes them.
        const auto privates = [&](const QString& id, bool takesLcn) {
            const int p = slotOf(privateIds, id);
            QList<Descriptor> out =
                p == kNoSlot ? QList<Descriptor>()
                             : tsDescriptors(name("private_des"), nitvalues::Slot(entry("private_des", s), p));
            // The flag is shared by the whole build, so the first stream that asks takes the
            // channels and later ones get none. Changing the order in which streams are built
            // therefore changes which one carries them.
            if (takesLcn && !lcnPlaced) {
                out.append({0x83, lcnBytes});
                lcnPlaced = true;
            }
            return out;
        };
        const auto serviceList = [&](const QString& id) {
            QList<Descriptor> out;
            const int q = slotOf(serviceIds, id);
            if (q != kNoSlot) {
                // The first field of the slot's text is not read: the tag is fixed at 0x41, the
                // DVB service list descriptor.
                const QString d = nitvalues::Slot(entry("service_list", s), q);
                const int length = Decimal(name("service_list"), field(d, u'.', 2), 255);
                out.append({0x41, hexBytes(name("service_list"), field(d, u'.', 3), u'-', length)});
            }
            return out;
        };

        // Delivery slots: terrestrial, satellite, cable, each from its last
        // slot to its first.
        struct System {
            const char* prefix;
            int tag;
        };
        for (const System& system : {System{"cofdm", 0x5A}, System{"qpsk", 0x43}, System{"qam", 0x44}}) {
            const auto key = [&](const char* k) -> QString {
                return QLatin1String(system.prefix) + QLatin1Char('_') + QLatin1String(k);
            };
            const auto slotValue = [&](const char* k, int i) -> QString {
                return nitvalues::Slot(nitvalues::Section(value(prefix + key(k)), s), i);
            };
            const QString ids = nitvalues::Section(value(prefix + key("ts_id")), s);
            QList<int> used;
            // The text's length is a sufficient bound, since a filled slot i has i - 1 separators
            // before it and at least one character of its own. Empty slots are skipped, so slots 1
            // and 3 give the list 1, 3.
            for (int i = 1; i <= ids.size(); ++i)
                if (!nitvalues::Slot(ids, i).isEmpty())
                    used << i;
            for (int at = int(used.size()) - 1; at >= 0; --at) {
                const int i = used[at];
                const QString id = nitvalues::Slot(ids, i);
                Stream stream{Decimal(prefix + key("ts_id"), id, 0xFFFF),
                              singlemux::Hex(prefix + key("net_id"), slotValue("net_id", i)), {}};
                delivered += id + u',';
                QByteArray d;
                const auto text = [&](const char* k) -> QString { return slotValue(k, i); };
                const auto named = [&](const char* k) -> QString { return prefix + key(k); };
                // The code is written as a hex digit to complete the seven digits of the symbol
                // rate to four bytes. It has to be below 16, or a ninth digit would break the
                // pairing.
                const auto fec = [&]() -> QString {
                    return QString::number(choice(named("FEC_inner"), key("FEC_inner"), text("FEC_inner")), 16).toUpper();
                };
                // Cable: four bytes of frequency, two for the set bits and outer FEC, one for the
                // parameter, four for rate and inner FEC, eleven in total. A rate of "6.875" with
                // inner FEC 3 packs as 00 68 75 03.
                if (system.tag == 0x44) {
                    d = packed(bcdDigits(named("rf"), text("rf"), 4, 4));
                    d += char(0xFF);
                    d += char(0xF0 | choice(named("FEC_outer"), key("FEC_outer"), text("FEC_outer")));
                    d += char(choice(named("parameter"), key("parameter"), text("parameter")));
                    d += packed(bcdDigits(named("symbol_rate"), text("symbol_rate"), 3, 4) + fec());
                } else if (system.tag == 0x43) {
                    // Satellite splits its eight frequency digits 3 and 5 where cable has 4 and 4:
                    // "11.7275" packs as 01 17 27 50.
                    d = packed(bcdDigits(named("rf"), text("rf"), 3, 5));
                    d += packed(bcdDigits(named("oribital_position"), text("oribital_position"), 3, 1, true));
                    // The three values are added, not masked, so each must stay within its own
                    // bits: flag 1, parameter 2 and modulation 1 give 0xC1.
                    d += char(choice(named("west_east_flag"), key("west_east_flag"), text("west_east_flag")) * 0x80 +
                              choice(named("parameter"), key("parameter"), text("parameter")) * 0x20 +
                              choice(named("modulation"), key("modulation"), text("modulation")));
                    d += packed(bcdDigits(named("symbol_rate"), text("symbol_rate"), 3, 4) + fec());
                } else {
                    // The terrestrial frequency is a plain binary number, high byte first, not
                    // packed decimal: 47400000 becomes 02 D3 44 40.
                    const uint32_t rf = uint32_t(Decimal(named("rf"), text("rf")));
                    for (int shift = 24; shift >= 0; shift -= 8)
                        d += char((rf >> shift) & 0xFF);
                    // The width sits in the top three bits and the low five are set, so width 1
                    // gives 0x3F.
                    d += char(0x1F + 0x20 * choice(named("width"), key("width"), text("width")));
                    d += char(0x40 * choice(named("constellation"), key("constellation"), text("constellation")) +
                              choice(named("rate"), key("rate"), text("rate")));
                    d += char(0x08 * choice(named("interval"), key("interval"), text("interval")) +
                              2 * choice(named("mode"), key("mode"), text("mode")) +
                              choice(named("other"), key("other"), text("other")));
                    // Four bytes of set bits bring the terrestrial payload to eleven bytes, the
                    // same as the other two.
                    d += QByteArray(4, char(0xFF));
                }
                stream.descriptors.append({system.tag, d});
                stream.descriptors += serviceList(id);
                // Index 0 is the first filled slot, visited last, so the channels go to that slot
                // of the first system that has any.
                stream.descriptors += privates(id, at == 0);
                built.append(stream);
            }
        }

        // Streams without a delivery slot: shared, private, then service-list
        // group, each from its last id to its first.
        QStringList collected;
        for (const QString& list : {serviceIds, privateIds})
            for (int i = 1; i <= nitvalues::DescriptorSlots; ++i) {
                const QString id = nitvalues::Slot(list, i);
                if (!id.isEmpty() && nitvalues::ListContains(delivered, id) == 0)
                    collected << id;
            }
        QStringList shared, servicesOnly, privatesOnly;
        // With service ids 1, 2 and private ids 2, 3 the collected ids are 1, 2, 2, 3: 2 is
        // shared, 1 has services only and 3 privates only. A zero answer is taken as yes in these
        // two tests, but as "not there" from ListContains above.
        for (const QString& id : collected) {
            if (nitvalues::InBothLists(serviceIds, privateIds, id) == 0) {
                // A shared id was collected once from each list, and must give one stream.
                if (!shared.contains(id))
                    shared << id;
            } else if (nitvalues::InFirstListOnly(serviceIds, privateIds, id) == 0) {
                servicesOnly << id;
            } else {
                privatesOnly << id;
            }
        }
        const QString privateNets = entry("private_des_net_id", lookup);
        const QString serviceNets = entry("service_list_net_id", lookup);
        const auto group = [&](const QStringList& ids, bool withServices, bool withPrivates) {
            for (int at = int(ids.size()) - 1; at >= 0; --at) {
                const QString& id = ids[at];
                // For an id in both lists the network id comes from the private list, not from the
                // service list.
                const QString onId = withPrivates ? nitvalues::Slot(privateNets, slotOf(privateIds, id))
                                                  : nitvalues::Slot(serviceNets, slotOf(serviceIds, id));
                Stream stream{Decimal(name("service_list_ts_id"), id, 0xFFFF),
                              singlemux::Hex(withPrivates ? name("private_des_net_id") : name("service_list_net_id"), onId),
                              {}};
                if (withServices)
                    stream.descriptors += serviceList(id);
                if (withPrivates)
                    stream.descriptors += privates(id, at == 0);
                built.append(stream);
            }
        };
        // Shared ids go first so that, without delivery slots, one of them takes the logical
        // channels before a private-only stream can.
        group(shared, true, true);
        group(privatesOnly, false, true);
        group(servicesOnly, true, false);

        int version = 0;
        // Only here does the user's stored version count, an empty one as 0; the limit of 31 is
        // what the five-bit version field holds.
        if (frm.tree.DeviceTypeCode == DeviceKind::ScramblerMux && frm.state.NitVersionAutoOff == 1)
            version = Decimal(QStringLiteral("nit_version"), DeviceValue(QStringLiteral("nit_version")).isEmpty()
                                                                  ? QStringLiteral("0")
                                                                  : DeviceValue(QStringLiteral("nit_version")),
                              31);
        else
            version = singlemux::NextVersion(frm.sections.NitVersion);

        // The records, streams in loop order.
        const auto records = [](const QList<Descriptor>& list) {
            TDescriptorInfo* head = nullptr;
            // tail points at the link to fill next, so the first record needs no special case and
            // the list keeps its order.
            TDescriptorInfo** tail = &head;
            for (const Descriptor& d : list) {
                *tail = NewDescriptor(uint8_t(d.tag), uint8_t(d.payload.size()),
                                      reinterpret_cast<const uint8_t*>(d.payload.constData()));
                tail = &(*tail)->next;
            }
            return head;
        };
        singlemux::OwnedRecord<TNitInfo, FreeNit> owned;
        owned.p = new TNitInfo{};
        TNitInfo* nit = owned.p;
        PsiSet16(nit->network_id, uint16_t(networkId));
        nit->descriptors = records(network);
        TTsInfo** tail = &nit->transport_streams;
        // Walking backwards undoes the reversed building: slots and ids come out first to last,
        // but the groups are turned round, from service-list-only streams down to terrestrial
        // ones.
        for (int at = int(built.size()) - 1; at >= 0; --at) {
            *tail = new TTsInfo{};
            PsiSet16((*tail)->transport_stream_id, uint16_t(built[at].tsId));
            PsiSet16((*tail)->original_network_id, uint16_t(built[at].onId));
            (*tail)->descriptors = records(built[at].descriptors);
            tail = &(*tail)->next;
        }
        intptr_t cell = 0;
        // A NIT refused for its length throws past this: its version stays.
        QByteArray bytes = singlemux::CallBuildEntry<CreateNitFn>(
            SectoraLibrary, "CreateNIT", kNitScratch,
            [&](CreateNitFn create, const uint8_t** out) { return create(out, nit, &cell, version, networkId); });
        frm.sections.NitVersion = version;
        return bytes;
    });
}
