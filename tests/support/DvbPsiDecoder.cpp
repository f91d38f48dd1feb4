/*
 * Runs sections through libdvbpsi and copies what it reports into plain structs. Sections are
 * first cut into transport packets, then pushed into a fresh decoder handle, whose callback
 * converts the library's table and frees it. PAT, PMT and CAT use a decoder attached directly to
 * the handle, while SDT, NIT and TDT/TOT go through the library's subtable demultiplexer.
 * DecodePrograms works the other way round, from packets back to sections, and combines the PAT,
 * PMT and SDT results.
 */
#include "tests/support/DvbPsiDecoder.h"

#include "tests/support/SectionDemux.h"

#include <sys/types.h>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/cat.h>
#include <dvbpsi/tot.h>
}

#include <algorithm>

namespace fixtures {
namespace {

// Sections are pushed to the decoder on this PID whatever table they hold, so it need not match
// the PID the table uses in a real stream.
constexpr int kCarrierPid = 0x0100;

// Copies the linked list, so the result stays valid after the library's table is freed.
std::vector<PsiDescriptor> Descriptors(const dvbpsi_descriptor_t* d) {
    std::vector<PsiDescriptor> out;
    for (; d; d = d->p_next) out.push_back({d->i_tag, std::vector<uint8_t>(d->p_data, d->p_data + d->i_length)});
    return out;
}

// Owns the library handle for one decode. The decoder attached to it has to be detached before
// this goes out of scope, which is why the users below detach explicitly instead of relying on the
// destructor.
struct Handle {
    dvbpsi_t* h = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
    ~Handle() { dvbpsi_delete(h); }
};

void Push(dvbpsi_t* h, const SectionList& sections) {
    std::vector<uint8_t> packets = PacketsFromSections(sections, kCarrierPid);
    for (std::size_t at = 0; at + 188 <= packets.size(); at += 188) dvbpsi_packet_push(h, packets.data() + at);
}

} // namespace

// A section always starts in a new packet, and the rest of its last packet is stuffed. The first
// packet holds 183 section bytes, later ones 184: a 200-byte section takes two packets, with 183
// and 17 bytes, the second ending in 167 bytes of 0xFF.
std::vector<uint8_t> PacketsFromSections(const SectionList& sections, int pid) {
    std::vector<uint8_t> out;
    int counter = 0;
    for (const auto& section : sections) {
        std::size_t at = 0;
        bool first = true;
        // Testing `first` lets an empty section still produce one packet, holding just the pointer
        // field and stuffing.
        while (first || at < section.size()) {
            uint8_t p[188];
            p[0] = 0x47;
            // 0x40 is payload_unit_start, and the mask keeps the top 5 of the 13 PID bits: PID
            // 0x0100 gives 0x41 on a first packet and 0x01 on the ones that follow.
            p[1] = static_cast<uint8_t>((first ? 0x40 : 0x00) | ((pid >> 8) & 0x1F));
            p[2] = static_cast<uint8_t>(pid & 0xFF);
            // 0x10 says payload without adaptation field. The counter runs on across sections, as
            // the decoder would take a restart for lost packets.
            p[3] = static_cast<uint8_t>(0x10 | counter);
            counter = (counter + 1) & 0x0F;
            std::size_t pos = 4;
            if (first) p[pos++] = 0; // pointer_field
            const std::size_t room = 188 - pos;
            const std::size_t take = std::min(room, section.size() - at);
            std::copy(section.begin() + at, section.begin() + at + take, p + pos);
            std::fill(p + pos + take, p + 188, 0xFF);
            at += take;
            first = false;
            out.insert(out.end(), p, p + 188);
        }
    }
    return out;
}

SectionList SectionsFromPackets(const std::vector<uint8_t>& packets, int pid) {
    SectionDemux demux;
    demux.Feed(packets.data(), packets.size());
    SectionList out;
    for (const auto& s : demux.sections())
        if (s.pid == pid) out.push_back(s.bytes);
    return out;
}

namespace {

// Tables with a decoder of their own on the PID (PAT, PMT, CAT): `attach`
// hooks the callback in, the table is converted and freed as it comes.
template <class Table, class Result>
struct TableRun {
    void (*free)(Table*);
    Result (*convert)(const Table*);
    std::optional<Result> result;

    // Static so that it fits the library's C callback; `data` is the TableRun passed to attach.
    // The table belongs to the callback, so it is converted before it is freed. A later table
    // replaces an earlier result.
    static void OnTable(void* data, Table* table) {
        auto* run = static_cast<TableRun*>(data);
        run->result = run->convert(table);
        run->free(table);
    }

    template <class Attach>
    std::optional<Result> Decode(const SectionList& sections, Attach attach, void (*detach)(dvbpsi_t*)) {
        Handle d;
        attach(d.h, &OnTable, this);
        Push(d.h, sections);
        // Must come before `d` is destroyed, while the handle is still valid. The result is
        // already a copy by then.
        detach(d.h);
        return result;
    }
};

DecodedPat ToPat(const dvbpsi_pat_t* pat) {
    DecodedPat r;
    r.tsId = pat->i_ts_id;
    r.version = pat->i_version;
    r.currentNext = pat->b_current_next;
    // Program 0, the network PID entry, is kept here like the others; DecodePrograms skips it.
    for (auto* p = pat->p_first_program; p; p = p->p_next) r.programs.emplace_back(p->i_number, p->i_pid);
    return r;
}

DecodedPmt ToPmt(const dvbpsi_pmt_t* pmt) {
    DecodedPmt r;
    r.programNumber = pmt->i_program_number;
    r.version = pmt->i_version;
    r.pcrPid = pmt->i_pcr_pid;
    r.descriptors = Descriptors(pmt->p_first_descriptor);
    for (auto* es = pmt->p_first_es; es; es = es->p_next)
        r.streams.push_back({es->i_type, es->i_pid, Descriptors(es->p_first_descriptor)});
    return r;
}

DecodedCat ToCat(const dvbpsi_cat_t* cat) {
    DecodedCat r;
    r.version = cat->i_version;
    r.descriptors = Descriptors(cat->p_first_descriptor);
    return r;
}

} // namespace

namespace {

// Sections as the decoder's own packet layer accepts them (CRC checked,
// header read), before any table decoder looks at them.
struct RawSection {
    int tableId = 0;
    int extension = 0;
    int version = 0;
    bool currentNext = false;
    int number = 0;
    int lastNumber = 0;
    std::vector<uint8_t> payload;
};

// The common members have to come first: the library treats the object as its own decoder type,
// and GatherRaw casts it back to reach `sections`.
struct RawDecoder {
    DVBPSI_DECODER_COMMON
    std::vector<RawSection>* sections;
};

// Receives a chain of accepted sections and owns it, so the payloads are copied before the whole
// chain is deleted.
void GatherRaw(dvbpsi_t* h, dvbpsi_psi_section_t* section) {
    auto* decoder = reinterpret_cast<RawDecoder*>(h->p_decoder);
    for (auto* s = section; s; s = s->p_next)
        decoder->sections->push_back({s->i_table_id, s->i_extension, s->i_version, s->b_current_next, s->i_number,
                                      s->i_last_number,
                                      std::vector<uint8_t>(s->p_payload_start, s->p_payload_end)});
    dvbpsi_DeletePSISections(section);
}

std::vector<RawSection> RawSections(const SectionList& sections) {
    std::vector<RawSection> out;
    Handle d;
    // The size argument makes the library allocate room for the extra `sections` pointer behind
    // its own fields. 1024 is the largest section accepted.
    auto* decoder = static_cast<RawDecoder*>(dvbpsi_decoder_new(&GatherRaw, 1024, true, sizeof(RawDecoder)));
    // Has to be set before Push, because GatherRaw writes through it during the push.
    decoder->sections = &out;
    d.h->p_decoder = DVBPSI_DECODER(decoder);
    Push(d.h, sections);
    dvbpsi_decoder_delete(d.h->p_decoder);
    // Cleared so that the handle does not hold a pointer to the deleted decoder when it is
    // destroyed.
    d.h->p_decoder = nullptr;
    return out;
}

} // namespace

std::optional<DecodedPat> DecodePat(const SectionList& sections) {
    TableRun<dvbpsi_pat_t, DecodedPat> run{&dvbpsi_pat_delete, &ToPat, {}};
    if (auto pat = run.Decode(sections, &dvbpsi_pat_attach, &dvbpsi_pat_detach))
        return pat;
    // libdvbpsi's PAT decoder passes over a PAT without programs; its packet
    // layer still checks such a section and reads its header.
    const std::vector<RawSection> raw = RawSections(sections);
    // The fallback accepts exactly one section, numbered 0 of 0, with table id 0 and no payload.
    // Anything else, such as a PAT with programs that the table decoder refused, still gives no
    // value. The extension field of a PAT is its transport stream id.
    if (raw.size() == 1 && raw[0].tableId == 0x00 && raw[0].payload.empty() && raw[0].number == 0 &&
        raw[0].lastNumber == 0)
        return DecodedPat{raw[0].extension, raw[0].version, raw[0].currentNext, {}};
    return std::nullopt;
}

std::optional<DecodedPmt> DecodePmt(const SectionList& sections, int programNumber) {
    TableRun<dvbpsi_pmt_t, DecodedPmt> run{&dvbpsi_pmt_delete, &ToPmt, {}};
    // Binds the program number, so that the PMT attach fits the three-argument call in
    // TableRun::Decode. The decoder then takes sections of that program and not of others sharing
    // the PID.
    auto attach = [programNumber](dvbpsi_t* h, dvbpsi_pmt_callback cb, void* data) {
        return dvbpsi_pmt_attach(h, static_cast<uint16_t>(programNumber), cb, data);
    };
    return run.Decode(sections, attach, &dvbpsi_pmt_detach);
}

std::optional<DecodedCat> DecodeCat(const SectionList& sections) {
    TableRun<dvbpsi_cat_t, DecodedCat> run{&dvbpsi_cat_delete, &ToCat, {}};
    return run.Decode(sections, &dvbpsi_cat_attach, &dvbpsi_cat_detach);
}

namespace {

// Tables reached through the decoder's subtable demultiplexer (SDT, NIT,
// TDT/TOT): a decoder is attached for each new subtable of an accepted table
// id, and each is detached before the handle goes.
template <class Table, class Result>
struct SubtableRun {
    using Callback = void (*)(void*, Table*);
    bool (*attach)(dvbpsi_t*, uint8_t, uint16_t, Callback, void*);
    void (*detach)(dvbpsi_t*, uint8_t, uint16_t);
    void (*free)(Table*);
    Result (*convert)(const Table*);
    std::vector<uint8_t> tableIds;
    std::optional<Result> result;
    // The subtables whose attach succeeded, as table id and extension; Decode walks this list to
    // detach them.
    std::vector<std::pair<uint8_t, uint16_t>> attached;

    static void OnTable(void* data, Table* table) {
        auto* run = static_cast<SubtableRun*>(data);
        run->result = run->convert(table);
        run->free(table);
    }

    // Called by the demultiplexer when it meets a table id and extension it has no decoder for.
    // Returning without attaching leaves that subtable undecoded, so a BAT (0x4A) on the SDT's PID
    // does not disturb DecodeSdt.
    static void OnSubtable(dvbpsi_t* h, uint8_t table, uint16_t extension, void* data) {
        auto* run = static_cast<SubtableRun*>(data);
        if (std::find(run->tableIds.begin(), run->tableIds.end(), table) == run->tableIds.end()) return;
        if (run->attach(h, table, extension, &OnTable, run)) run->attached.emplace_back(table, extension);
    }

    std::optional<Result> Decode(const SectionList& sections) {
        Handle d;
        dvbpsi_AttachDemux(d.h, &OnSubtable, this);
        Push(d.h, sections);
        // Subtable decoders hang off the demultiplexer, so they are detached before it is. If
        // several subtables completed, the result is the one that completed last.
        for (const auto& [table, extension] : attached) detach(d.h, table, extension);
        dvbpsi_DetachDemux(d.h);
        return result;
    }
};

DecodedSdt ToSdt(const dvbpsi_sdt_t* sdt) {
    DecodedSdt r;
    r.tableId = sdt->i_table_id;
    r.tsId = sdt->i_extension;
    r.version = sdt->i_version;
    r.originalNetworkId = sdt->i_network_id;
    for (auto* s = sdt->p_first_service; s; s = s->p_next)
        r.services.push_back({s->i_service_id, s->b_eit_schedule, s->b_eit_present, s->i_running_status, s->b_free_ca,
                              Descriptors(s->p_first_descriptor)});
    return r;
}

DecodedNit ToNit(const dvbpsi_nit_t* nit) {
    DecodedNit r;
    r.tableId = nit->i_table_id;
    r.networkId = nit->i_network_id;
    r.version = nit->i_version;
    r.descriptors = Descriptors(nit->p_first_descriptor);
    for (auto* ts = nit->p_first_ts; ts; ts = ts->p_next)
        r.streams.push_back({ts->i_ts_id, ts->i_orig_network_id, Descriptors(ts->p_first_descriptor)});
    return r;
}

DecodedTot ToTot(const dvbpsi_tot_t* tot) {
    DecodedTot r;
    r.tableId = tot->i_table_id;
    r.utcTime = tot->i_utc_time;
    r.descriptors = Descriptors(tot->p_first_descriptor);
    return r;
}

} // namespace

// 0x42 describes the actual transport stream and 0x46 another one; the caller tells them apart by
// tableId.
std::optional<DecodedSdt> DecodeSdt(const SectionList& sections) {
    SubtableRun<dvbpsi_sdt_t, DecodedSdt> run{&dvbpsi_sdt_attach, &dvbpsi_sdt_detach, &dvbpsi_sdt_delete, &ToSdt,
                                              {0x42, 0x46}, {}, {}};
    return run.Decode(sections);
}

// 0x40 is the actual network and 0x41 another one, again reported in tableId.
std::optional<DecodedNit> DecodeNit(const SectionList& sections) {
    SubtableRun<dvbpsi_nit_t, DecodedNit> run{&dvbpsi_nit_attach, &dvbpsi_nit_detach, &dvbpsi_nit_delete, &ToNit,
                                              {0x40, 0x41}, {}, {}};
    return run.Decode(sections);
}

// One library decoder serves both tables, so the two ids share a run and the result type.
std::optional<DecodedTot> DecodeTot(const SectionList& sections) {
    SubtableRun<dvbpsi_tot_t, DecodedTot> run{&dvbpsi_tot_attach, &dvbpsi_tot_detach, &dvbpsi_tot_delete, &ToTot,
                                              {0x70, 0x73}, {}, {}};
    return run.Decode(sections);
}

DecodedPrograms DecodePrograms(const std::vector<uint8_t>& packets) {
    DecodedPrograms out;
    if (const auto pat = DecodePat(SectionsFromPackets(packets, 0)))
        for (const auto& [number, pid] : pat->programs) {
            if (number == 0)
                continue;
            // Recorded before the PMT is tried, so a program in `pat` but not in `withPmt` is one
            // whose PMT did not decode.
            out.pat.push_back(number);
            const auto pmt = DecodePmt(SectionsFromPackets(packets, pid), number);
            if (!pmt)
                continue;
            out.withPmt.push_back(number);
            // A set, so shared PIDs count once: a PMT on 0x100 with its PCR on the video PID 0x101
            // and audio on 0x102 gives three entries.
            out.pids.insert({pid, pmt->pcrPid});
            for (const auto& s : pmt->streams)
                out.pids.insert(s.pid);
        }
    // Read from PID 0x11 independently of the PAT, so services are listed even when no PAT
    // decodes.
    if (const auto sdt = DecodeSdt(SectionsFromPackets(packets, 0x11)))
        for (const auto& s : sdt->services)
            out.sdt.push_back(s.serviceId);
    return out;
}

} // namespace fixtures
