// The output PAT, PMTs, SDT and CAT of the single-channel multiplexer, built
// from the selected device's values through the section library.
#include "common/HexText.h"
#include "common/SectionLimit.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <functional>
#include <vector>
#include <cstdint>
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/singlemux/TableBuilding.h"
#include "sectora/Sectora.h"

#include <QRegularExpression>

namespace singlemux {

// Reads an unsigned decimal from 0 to max. Empty text, a sign or a blank fails the pattern and
// throws a BuildError; a number above max, or too long for 64 bits, throws one of kind Overflow.
// With max 0x1FFF, "8191" comes back as 8191 and "8192" is an overflow.
int Decimal(const QString& key, const QString& text, int max) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        throw BuildError(key, text);
    bool fits = false;
    const qulonglong v = text.toULongLong(&fits);
    if (!fits || v > qulonglong(max))
        throw BuildError(key, text, BuildError::Kind::Overflow);
    return int(v);
}

// Unlike Decimal, this takes empty text as 0, so a value that was never stored does not stop the
// build. Other text that ParseHexWord cannot read throws, and a number above max throws as
// Overflow.
int Hex(const QString& key, const QString& text, int max) {
    const std::optional<quint32> v = text.isEmpty() ? 0 : hd::ParseHexWord(text);
    if (!v)
        throw BuildError(key, text);
    if (*v > quint32(max))
        throw BuildError(key, text, BuildError::Kind::Overflow);
    return int(*v);
}

// Any number but zero counts as true, so "-1" and "2" are true and "000" is false. Ten digits at
// most keep toLongLong within its range. Empty text throws, so a caller with an optional value has
// to test for it first.
bool Flag(const QString& key, const QString& text) {
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,10}$"));
    if (!number.match(text).hasMatch())
        throw BuildError(key, text);
    return text.toLongLong() != 0;
}

QString field(const QString& text, QChar separator, int n) {
    return SettingsStore::GetField(text, separator, n);
}

// The stated length decides how many items are read, not the list: "1-2-3" with length 2 gives two
// bytes. An item that reads as empty becomes 0 in hex but throws in decimal. The limit of 255
// makes each item fit the one byte it is stored in.
QByteArray ByteList(const QString& key, const QString& list, QChar separator, int length, bool hex) {
    QByteArray bytes;
    for (int j = 1; j <= length; ++j) {
        const QString item = field(list, separator, j);
        bytes += char(hex ? Hex(key, item, 255) : Decimal(key, item, 255));
    }
    return bytes;
}

} // namespace singlemux

namespace {

using singlemux::BuildError;
using singlemux::Decimal;

// The packets a table comes back in: six of them carry a section of 1024
// bytes.
constexpr int kPatScratch = 1128;
constexpr int kPmtScratch = 1128;
// Room for 54 whole transport packets of 188 bytes (10152 bytes) with some left over, against the
// six packets of the other two sizes.
constexpr int kSdtScratch = 10240;

using singlemux::field;

// Item p of entry c (both 1-based) of a per-program value.
QString programItem(const QString& value, int c, int p) {
    // The backslash cut comes first, then the comma cut: for entries "a,b" and "c,d" joined by a
    // backslash, c = 2 and p = 1 give "c".
    return field(field(value, u'\\', c), u',', p);
}

QByteArray decimalBytes(const QString& key, const QString& list, QChar separator, int length) {
    return singlemux::ByteList(key, list, separator, length, false);
}

// A descriptor record; linked by the caller.
TDescriptorInfo* descriptor(int tag, const QByteArray& payload) {
    // The size fits its one-byte field because each caller reads the length through Decimal with a
    // maximum of 255 and builds exactly that many bytes.
    return NewDescriptor(uint8_t(tag), uint8_t(payload.size()), reinterpret_cast<const uint8_t*>(payload.constData()));
}

// The descriptors of a run "tag.length.b-b-." one after the other, in order.
TDescriptorInfo* serviceDescriptors(const QString& key, const QString& run) {
    TDescriptorInfo* head = nullptr;
    // tail points at the slot the next record goes into, first head and then the last record's
    // next, so the first descriptor needs no case of its own.
    TDescriptorInfo** tail = &head;
    try {
        // Each descriptor ends three fields with a dot, so the dots divided by three give the
        // count. "95.4.0-0-0-40-." has three dots and is one descriptor; a second one would be
        // read from fields 4, 5 and 6.
        for (int j = 1; j <= int(run.count(u'.')) / 3; ++j) {
            const int tag = Decimal(key, field(run, u'.', 3 * j - 2), 255);
            const int length = Decimal(key, field(run, u'.', 3 * j - 1), 255);
            *tail = descriptor(tag, decimalBytes(key, field(run, u'.', 3 * j), u'-', length));
            tail = &(*tail)->next;
        }
    } catch (...) {
        // Until the return no record owns this list, so a bad number halfway must free what is
        // already linked. The exception then travels on to HandOverTable, which records the
        // reason.
        FreeDescriptorList(head);
        throw;
    }
    // From here the list belongs to the caller; BuildSdt hangs it on the service record it is
    // filling.
    return head;
}

// Ties a record type to the library function that frees it. The builders need this because reading
// any item can throw while their list is half built.
template <class T, void (*Free)(T*&)>
using Owned = singlemux::OwnedRecord<T, Free>;

} // namespace

// Runs one table builder and turns its failures into LastBuildError, LastBuildFailure and
// LastRefusedSize. The block is replaced only on success; on failure it keeps its old bytes while
// LastLength becomes 0, so callers must go by the result. Exceptions of types not caught here pass
// through.
bool SingleMux::HandOverTable(QByteArray& block, const std::function<QByteArray()>& make) {
    // The three fields are cleared before the builder runs, so after a success they do not still
    // describe an earlier failure.
    LastBuildError.clear();
    LastBuildFailure = BuildFailure::None;
    LastRefusedSize = 0;
    QByteArray bytes;
    try {
        bytes = make();
        // A library call that returns nothing without throwing is a failure too, and gets its own
        // kind.
        if (bytes.isEmpty()) {
            LastBuildError = QStringLiteral("the section library built no table");
            LastBuildFailure = BuildFailure::NoTable;
        }
    } catch (const BuildError& e) {
        LastBuildError = e.Describe();
        // Overflow and Refused keep their kind; a BuildError of another kind is reported as text
        // that is no number.
        LastBuildFailure = e.kind == BuildError::Kind::Overflow  ? BuildFailure::Overflow
                           : e.kind == BuildError::Kind::Refused ? BuildFailure::Refused
                                                                 : BuildFailure::NotANumber;
    } catch (const singlemux::SectionTooLong& e) {
        LastBuildError = hd::SectionTooLongMessage(e.table, e.size).english;
        LastBuildFailure = BuildFailure::TooLong;
        LastRefusedSize = e.size;
    }
    // Both ways to fail meet here: a throw leaves bytes as empty as a builder that returned
    // nothing.
    if (bytes.isEmpty()) {
        frm.sections.LastLength = 0;
        return false;
    }
    block = bytes;
    frm.sections.LastLength = int32_t(bytes.size());
    return true;
}

// Gives the output programs in order as pairs of input channel and program, both counted from 0;
// the per-program readers count from 1, so users add 1. This runs outside HandOverTable, so a bad
// number throws a BuildError straight at the caller.
std::vector<std::pair<int, int>> SingleMux::OutputPrograms() const {
    const QString td = DeviceValue(QStringLiteral("o_i_td"));
    const QString pg = DeviceValue(QStringLiteral("o_i_pg"));
    int n = 0;
    // The text's length is a sure upper bound for the number of items, as item k needs at least k
    // characters to exist. Only filled items are counted.
    for (int k = 1; k <= td.size(); ++k)
        if (!field(td, u',', k).isEmpty())
            ++n;
    std::vector<std::pair<int, int>> programs;
    // Items 1 to n are read, so the list must have no gaps: an empty item inside that range
    // throws. With "0,0,1," and "0,2,0," the pairs are (0,0), (0,2) and (1,0).
    for (int k = 1; k <= n; ++k)
        programs.emplace_back(Decimal(QStringLiteral("o_i_td"), field(td, u',', k), 8),
                              Decimal(QStringLiteral("o_i_pg"), field(pg, u',', k), 0xFFFF));
    return programs;
}

// The descriptor lists held in memory belong to the device they were read from. If another device
// is selected now, building from them would mix two devices, so the build is refused. Call it
// inside a HandOverTable builder, which reports the throw as Refused.
void SingleMux::CheckDescriptorListsDevice() const {
    if (DescriptorListsDevice != frm.link.DeviceSection())
        throw BuildError(QStringLiteral("PmtStreamList"), DescriptorListsDevice, BuildError::Kind::Refused);
}

// Takes the zero-based pairs of OutputPrograms and makes one PAT record per pair, in the same
// order.
bool SingleMux::BuildPat(QByteArray& block, const std::vector<std::pair<int, int>>& programs) {
    return HandOverTable(block, [&] {
        const QString info = DeviceValue(QStringLiteral("OUT_SDT_INFO"));
        const QString key = QStringLiteral("OUT_SDT_INFO");
        // Without a stored OUT_SDT_INFO both ids are 1. Otherwise item 1 is decimal and item 2
        // hexadecimal, so "10,10" means 10 and 16.
        const int tsId = info.isEmpty() ? 1 : Decimal(key, field(info, u',', 1), 0xFFFF);
        const int second = info.isEmpty() ? 1 : singlemux::Hex(key, field(info, u',', 2));
        const QString ids = DeviceValue(QStringLiteral("N_Service_Id"));
        const QString pids = DeviceValue(QStringLiteral("N_pmt_pid"));
        Owned<TPatInfo, FreePatList> list;
        TPatInfo** tail = &list.p;
        for (const auto& [c, p] : programs) {
            // The service id is stored in decimal and must be there, while the PMT PID on the next
            // line is hexadecimal and reads as 0 when empty.
            const int number = Decimal(QStringLiteral("N_Service_Id"), programItem(ids, c + 1, p + 1), 0xFFFF);
            const int pid = singlemux::Hex(QStringLiteral("N_pmt_pid"), programItem(pids, c + 1, p + 1), 0x1FFF);
            *tail = new TPatInfo{};
            PsiSet16((*tail)->program_number, uint16_t(number));
            PsiSet16((*tail)->pid, uint16_t(pid));
            tail = &(*tail)->next;
        }
        // The version is asked for after the loop, so a value that throws above ends the build
        // before this step.
        const int version = singlemux::NextVersion(frm.sections.PatVersion);
        return singlemux::CallBuildEntry<CreatePatFn>(SectoraLibrary, "CreatePAT", kPatScratch,
                                                      [&](CreatePatFn create, const uint8_t** out) {
                                                          return create(out, 0, list.p, version, tsId, second);
                                                      });
    });
}

// Here c and p count from 1, unlike the pairs given to BuildPat and BuildSdt.
bool SingleMux::BuildPmt(int c, int p, QByteArray& block) {
    return HandOverTable(block, [&] {
        CheckDescriptorListsDevice();
        const int pmtPid =
            singlemux::Hex(QStringLiteral("N_pmt_pid"), programItem(DeviceValue(QStringLiteral("N_pmt_pid")), c, p), 0x1FFF);
        const int number = Decimal(QStringLiteral("N_Service_Id"),
                                   programItem(DeviceValue(QStringLiteral("N_Service_Id")), c, p), 0xFFFF);
        const int pcrPid =
            singlemux::Hex(QStringLiteral("N_pcr_pid"), programItem(DeviceValue(QStringLiteral("N_pcr_pid")), c, p), 0x1FFF);
        Owned<TPmtInfo, FreePmt> pmt;
        pmt.p = new TPmtInfo{};
        PsiSet16(pmt.p->program_number, uint16_t(number));
        PsiSet16(pmt.p->pcr_pid, uint16_t(pcrPid));

        const QString descriptorKey = QStringLiteral("Descriptor");
        const QString program = field(field(DescriptorList(1), u'\\', c), u'|', p);
        TDescriptorInfo** tail = &pmt.p->descriptors;
        // Semicolons are counted, so each descriptor must end with one; text after the last
        // semicolon is not read.
        for (int i = 1; i <= int(program.count(u';')); ++i) {
            const QString d = field(program, u';', i);
            const int tag = Decimal(descriptorKey, field(d, u',', 1), 255);
            const int length = Decimal(descriptorKey, field(d, u',', 2), 255);
            *tail = descriptor(tag, decimalBytes(descriptorKey, field(d, u',', 3), u'.', length));
            tail = &(*tail)->next;
        }

        const QString streamKey = QStringLiteral("PmtStreamList");
        const QString streams = field(field(PmtStreamList, u'\\', c), u'|', p);
        TStreamInfo** streamTail = &pmt.p->streams;
        for (int i = 1; i <= int(streams.count(u';')); ++i) {
            const QString s = field(streams, u';', i);
            *streamTail = new TStreamInfo{};
            TStreamInfo* stream = *streamTail;
            // The record is linked and the tail moved on before its values are read, so if one of
            // them throws, pmt already holds the record.
            streamTail = &stream->next;
            stream->stream_type = uint8_t(Decimal(streamKey, field(s, u',', 1), 255));
            // The PID in this list is decimal, unlike the hexadecimal N_ values above: "256" here
            // is PID 0x100.
            PsiSet16(stream->elementary_pid, uint16_t(Decimal(streamKey, field(s, u',', 2), 0x1FFF)));
            // The library takes a stream's descriptors last first.
            for (int k = 3; k <= int(s.count(u',')); ++k) {
                const QString d = field(s, u',', k);
                const int tag = Decimal(streamKey, field(d, u'.', 1), 255);
                const int length = Decimal(streamKey, field(d, u'.', 2), 255);
                TDescriptorInfo* made = descriptor(tag, decimalBytes(streamKey, field(d, u'.', 3), u'-', length));
                // Each new descriptor goes in front of the earlier ones, so A then B in the text
                // becomes B, A in the record.
                made->next = stream->descriptors;
                stream->descriptors = made;
            }
        }
        const int version = singlemux::NextVersion(frm.sections.PmtVersion);
        return singlemux::CallBuildEntry<CreatePmtFn>(SectoraLibrary, "CreatePMT", kPmtScratch,
                                                      [&](CreatePmtFn create, const uint8_t** out) {
                                                          return create(out, pmtPid, version, 0, pmt.p);
                                                      });
    });
}

// Works from the same pairs and the same OUT_SDT_INFO ids as BuildPat; its second item becomes the
// original network id here.
bool SingleMux::BuildSdt(QByteArray& block, const std::vector<std::pair<int, int>>& programs) {
    return HandOverTable(block, [&] {
        const QString info = DeviceValue(QStringLiteral("OUT_SDT_INFO"));
        const QString key = QStringLiteral("OUT_SDT_INFO");
        const int tsId = info.isEmpty() ? 1 : Decimal(key, field(info, u',', 1), 0xFFFF);
        const int networkId = info.isEmpty() ? 1 : singlemux::Hex(key, field(info, u',', 2));
        const QString ids = DeviceValue(QStringLiteral("N_Service_Id"));
        const QString schedule = DeviceValue(QStringLiteral("EIT_schedule_flag"));
        const QString present = DeviceValue(QStringLiteral("EIT_present_following_flag"));
        const QString running = DeviceValue(QStringLiteral("running_status"));
        const QString freeCa = DeviceValue(QStringLiteral("free_CA_mode"));
        const QString pdes = DescriptorList(0);
        // A list without "|" holds no program entries. The services then go out without
        // descriptors, and it does not matter which device the list came from.
        if (pdes.contains(u'|'))
            CheckDescriptorListsDevice();
        Owned<TSdtInfo, FreeSdt> sdt;
        sdt.p = new TSdtInfo{};
        PsiSet16(sdt.p->transport_stream_id, uint16_t(tsId));
        PsiSet16(sdt.p->original_network_id, uint16_t(networkId));
        TServiceInfo** tail = &sdt.p->services;
        for (const auto& [c, p] : programs) {
            *tail = new TServiceInfo{};
            TServiceInfo* s = *tail;
            tail = &s->next;
            PsiSet16(s->service_id, uint16_t(Decimal(QStringLiteral("N_Service_Id"), programItem(ids, c + 1, p + 1), 0xFFFF)));
            // An empty item leaves the field as the new record has it, since Flag would throw on
            // empty text. Any non-zero number is stored as 1.
            const auto flag = [&](const QString& value, const char* name, uint8_t& target) {
                const QString item = programItem(value, c + 1, p + 1);
                if (!item.isEmpty())
                    target = singlemux::Flag(QLatin1String(name), item) ? 1 : 0;
            };
            flag(schedule, "EIT_schedule_flag", s->eit_schedule_flag);
            flag(present, "EIT_present_following_flag", s->eit_present_following_flag);
            flag(freeCa, "free_CA_mode", s->free_ca_mode);
            const QString status = programItem(running, c + 1, p + 1);
            // running_status is a three-bit field in the SDT, hence the limit of 7.
            if (!status.isEmpty())
                s->running_status = uint8_t(Decimal(QStringLiteral("running_status"), status, 7));
            // Field 6 of the program's entry holds its descriptors as one run of
            // "tag.length.b-b-." pieces.
            if (pdes.contains(u'|'))
                s->descriptors = serviceDescriptors(QStringLiteral("pdes"),
                                                    field(field(field(pdes, u'\\', c + 1), u'|', p + 1), u',', 6));
        }
        const int version = singlemux::NextVersion(frm.sections.SdtVersion);
        intptr_t cell = 0;
        return singlemux::CallBuildEntry<CreateSdtFn>(SectoraLibrary, "CreateSDT", kSdtScratch,
                                                      [&](CreateSdtFn create, const uint8_t** out) {
                                                          return create(out, sdt.p, &cell, version);
                                                      });
    });
}

// Gathers the CA systems of the eight input channels into one list, with one record for each
// different id.
bool SingleMux::BuildCat(QByteArray& block) {
    return HandOverTable(block, [&] {
        const QString ids = DeviceValue(QStringLiteral("n_ca_sys_id"));
        const QString pids = DeviceValue(QStringLiteral("N_EMM_PID"));
        const QString privates = DeviceValue(QStringLiteral("private_data"));
        QStringList seen;
        Owned<TCatInfo, FreeCatList> list;
        TCatInfo** tail = &list.p;
        for (int c = 1; c <= 8; ++c) {
            const QString entry = field(ids, u'\\', c);
            // Commas are counted, so each id must be followed by one: "256,512," gives two ids.
            for (int i = 1; i <= int(entry.count(u',')); ++i) {
                const QString id = field(entry, u',', i);
                // "1FFF" has to be skipped before Decimal sees it, as its letters would throw. For
                // a repeated id the first one found wins, with its own PID and private bytes. Ids
                // are compared as text, and no more than 1024 are taken.
                if (id == QLatin1String("1FFF") || seen.contains(id) || seen.size() >= 1024)
                    continue;
                seen << id;
                const int caId = Decimal(QStringLiteral("n_ca_sys_id"), id, 0xFFFF);
                const int emmPid = singlemux::Hex(QStringLiteral("N_EMM_PID"), programItem(pids, c, i), 0x1FFF);
                const QString data = programItem(privates, c, i);
                QByteArray bytes;
                if (!data.isEmpty()) {
                    // The first item is the count and the bytes follow it: "3-1-2-3" gives the
                    // bytes 1, 2 and 3, read from items 2 to 4.
                    const int count = Decimal(QStringLiteral("private_data"), field(data, u'-', 1), 255);
                    for (int j = 2; j <= count + 1; ++j)
                        bytes += char(Decimal(QStringLiteral("private_data"), field(data, u'-', j), 255));
                }
                // The page's Read keeps the whole CA descriptor (tag 9,
                // length, id, PID, private bytes): the CAT takes its private
                // bytes alone, or it would repeat the header.
                if (bytes.size() >= 6 && uint8_t(bytes[0]) == 9 && uint8_t(bytes[1]) == bytes.size() - 2)
                    bytes = bytes.mid(6);
                *tail = NewCatInfo(uint16_t(caId), uint16_t(emmPid), uint8_t(bytes.size()),
                                   reinterpret_cast<const uint8_t*>(bytes.constData()));
                tail = &(*tail)->next;
            }
        }
        const int version = singlemux::NextVersion(frm.sections.CatVersion);
        return singlemux::CallBuildEntry<CreateCatFn>(SectoraLibrary, "CreateCAT", kPatScratch,
                                                      [&](CreateCatFn create, const uint8_t** out) {
                                                          return create(out, list.p, 0, version);
                                                      });
    });
}
