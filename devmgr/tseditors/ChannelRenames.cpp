/*
 * Renumbers programs and PIDs and sets stream ids of one channel in place, walking its tables'
 * linked lists. The channel functions check the index, collect pointers to the channel's tables
 * and pass them to the table functions, which pass over null members. CA associations lie in one
 * list for all outputs, outside those pointers, so the channel functions rename them afterwards.
 * Whether the new value is already taken is not checked while renaming; a caller has to ask first,
 * or two programs or streams end up with one number.
 */
#include "devmgr/tseditors/ChannelRenames.h"

#include "devmgr/psi/DescriptorCodecs.h"

#include <algorithm>

namespace tsedit {

namespace {

constexpr uint16_t kNullPid = 0x1FFF;

// The functions below index these vectors without a further check, so the channel must lie within
// all of them. Program and PID maps are indexed by output ordinal and are checked where they are
// used.
bool validChannel(const TTsEditorData& d, int channel) {
    return channel >= 0 && channel < int(d.PatLists.size()) && channel < int(d.PmtLists.size()) &&
           channel < int(d.SdtActual.size()) && channel < int(d.SdtOther.size()) && channel < int(d.CatLists.size()) &&
           channel < int(d.NitActual.size()) && channel < int(d.PatTsIds.size());
}

// Outputs are numbered after the inputs: with InputCount 4, channel 5 is ordinal 1. An input, or
// an output without a map, gives null, which the rename passes over.
TPIDS* pidMapOf(TTsEditorData& d, int channel) {
    const int ordinal = channel - d.InputCount;
    return d.IsOutputChannel(channel) && ordinal < int(d.PidMaps.size()) ? &d.PidMaps[ordinal] : nullptr;
}

uint16_t get16(const uint8_t* b) {
    return uint16_t((b[0] << 8) | b[1]);
}

// The payload begins with the two-byte CA system id, then three reserved bits and the 13-bit PID,
// hence at least four bytes. E1 23 is masked to 0123 before it is compared.
void renameCaDescriptors(TDescriptorInfo* list, uint16_t from, uint16_t to) {
    for (TDescriptorInfo* d = list; d; d = d->next)
        // The three reserved bits above the PID become 0.
        if (d->descriptor_tag == 0x09 && d->descriptor_length >= 4 && d->payload &&
            (get16(d->payload + 2) & 0x1FFF) == from)
            psi::SetCaDescriptorPid(d, uint8_t(to >> 8), uint8_t(to & 0xFF));
}

} // namespace

bool IsProgramNumberUsed(const TTsEditorData& d, int channel, TNumberScope scope, uint16_t number) {
    if (!validChannel(d, channel))
        return false;
    auto inServices = [number](const PSDT_INFOS& sections) {
        for (const TSdtInfo* sdt : sections)
            for (const TServiceInfo* s = sdt ? sdt->services : nullptr; s; s = s->next)
                if (PsiGet16(s->service_id) == number)
                    return true;
        return false;
    };
    // SDT-other services form a number space of their own, so a number used by the PAT, a PMT or
    // SDT-actual does not count here.
    if (scope == TNumberScope::Other)
        return inServices(d.SdtOther[channel]);
    for (const TPatInfo* list : d.PatLists[channel])
        for (const TPatInfo* p = list; p; p = p->next)
            if (PsiGet16(p->program_number) == number)
                return true;
    for (const TPmtInfo* pmt : d.PmtLists[channel])
        if (pmt && PsiGet16(pmt->program_number) == number)
            return true;
    return inServices(d.SdtActual[channel]);
}

namespace {

// The channel must have passed validChannel. The pointers lead into the editor's own vectors, so
// they hold only until one of those is resized.
TChannelTables renamedTablesOf(TTsEditorData& d, int channel) {
    TChannelTables t{&d.PatLists[channel], &d.PmtLists[channel], &d.SdtActual[channel], &d.CatLists[channel],
                     &d.NitActual[channel], &d.PatTsIds[channel]};
    const int ordinal = channel - d.InputCount;
    if (d.IsOutputChannel(channel) && ordinal < int(d.ProgramMaps.size()))
        t.Programs = &d.ProgramMaps[ordinal];
    t.PidMap = pidMapOf(d, channel);
    return t;
}

void renamePut16(uint8_t* b, uint16_t v) {
    b[0] = uint8_t(v >> 8);
    b[1] = uint8_t(v & 0xFF);
}

} // namespace

void RenumberInTables(const TChannelTables& t, uint16_t from, uint16_t to) {
    if (t.Pats)
        for (TPatInfo* list : *t.Pats)
            for (TPatInfo* p = list; p; p = p->next)
                if (PsiGet16(p->program_number) == from)
                    PsiSet16(p->program_number, to);
    if (t.Pmts)
        for (TPmtInfo* pmt : *t.Pmts)
            if (pmt && PsiGet16(pmt->program_number) == from)
                PsiSet16(pmt->program_number, to);
    if (t.Sdts)
        for (TSdtInfo* sdt : *t.Sdts)
            for (TServiceInfo* s = sdt ? sdt->services : nullptr; s; s = s->next)
                if (PsiGet16(s->service_id) == from)
                    PsiSet16(s->service_id, to);
    if (!t.Programs)
        return;
    // Two leading bytes, then five bytes an entry with the output number in the last two: entry 2
    // has it at 2 + 10 + 3 = 15. The cap keeps a larger count from running past the array.
    const int count = std::min(ProgramMapCount(*t.Programs), ProgramMapEntries);
    for (int i = 0; i < count; ++i) {
        uint8_t* out = t.Programs->data() + 2 + 5 * i + 3;
        if (get16(out) == from)
            renamePut16(out, to);
    }
}

void RenumberProgram(TTsEditorData& d, int channel, TNumberScope scope, uint16_t from, uint16_t tsId, uint16_t to) {
    if (!validChannel(d, channel))
        return;
    if (scope == TNumberScope::Other) {
        for (TSdtInfo* sdt : d.SdtOther[channel]) {
            // Different transport streams may use the same service id, so just the sections of the
            // given one are touched.
            if (!sdt || PsiGet16(sdt->transport_stream_id) != tsId)
                continue;
            for (TServiceInfo* s = sdt->services; s; s = s->next)
                if (PsiGet16(s->service_id) == from)
                    PsiSet16(s->service_id, to);
        }
        return;
    }
    RenumberInTables(renamedTablesOf(d, channel), from, to);
    const int ordinal = channel - d.InputCount;
    if (!d.ScrambleSelect || !d.IsOutputChannel(channel) || ordinal >= int(d.ProgramMaps.size()))
        return;
    // Byte 4 names the output; without that test, a program with the same number on another output
    // would be renumbered too.
    for (TCaAssociation& a : d.CaAssociations)
        if (a[4] == ordinal && d.AssociationProgramNumber(a) == from)
            renamePut16(a.data() + (d.Layout.WideAcIndex ? 8 : 7), to);
}

void RenamePidInTables(const TChannelTables& t, uint16_t from, uint16_t to) {
    if (from == kNullPid)
        return;
    if (t.Pats)
        for (TPatInfo* list : *t.Pats)
            for (TPatInfo* p = list; p; p = p->next)
                if (PsiGet16(p->pid) == from)
                    PsiSet16(p->pid, to);
    if (t.Pmts)
        for (TPmtInfo* pmt : *t.Pmts) {
            if (!pmt)
                continue;
            // The PCR may come on a PID of its own or on one of the streams, so it is compared
            // apart from them.
            if (PsiGet16(pmt->pcr_pid) == from)
                PsiSet16(pmt->pcr_pid, to);
            for (TStreamInfo* s = pmt->streams; s; s = s->next) {
                renameCaDescriptors(s->descriptors, from, to);
                if (PsiGet16(s->elementary_pid) == from)
                    PsiSet16(s->elementary_pid, to);
            }
            renameCaDescriptors(pmt->descriptors, from, to);
        }
    if (t.Cats)
        for (TCatInfo* list : *t.Cats)
            for (TCatInfo* r = list; r; r = r->next)
                if (PsiGet16(r->ca_pid) == from)
                    PsiSet16(r->ca_pid, to);
    // Just the output side of a remap entry moves.
    if (t.PidMap)
        for (TPID& e : *t.PidMap)
            if (get16(e.OutputPid) == from)
                renamePut16(e.OutputPid, to);
}

void RenamePid(TTsEditorData& d, int channel, uint16_t from, uint16_t to) {
    if (from == kNullPid || !validChannel(d, channel))
        return;
    RenamePidInTables(renamedTablesOf(d, channel), from, to);
    // Bytes 0-1 are the stream's PID; unless they follow, the association would name a stream the
    // PMT no longer lists.
    if (d.ScrambleSelect && d.IsOutputChannel(channel))
        for (TCaAssociation& a : d.CaAssociations)
            if (a[4] == channel - d.InputCount && TTsEditorData::AssociationEsPid(a) == from)
                renamePut16(a.data(), to);
}

bool IsUserPassedPid(const TTsEditorData& d, int channel, uint16_t pid) {
    const int ordinal = channel - d.InputCount;
    if (!d.IsOutputChannel(channel) || ordinal >= int(d.PidMaps.size()))
        return false;
    // Entries of other kinds may send out the same PID and do not count.
    for (const TPID& e : d.PidMaps[ordinal])
        if (e.Kind == PidKindUser && get16(e.OutputPid) == pid)
            return true;
    return false;
}

void SetTsIdInTables(const TChannelTables& t, uint16_t tsId, uint16_t originalNetworkId) {
    if (t.Sdts)
        for (TSdtInfo* sdt : *t.Sdts) {
            if (!sdt)
                continue;
            PsiSet16(sdt->transport_stream_id, tsId);
            PsiSet16(sdt->original_network_id, originalNetworkId);
        }
    if (t.TsIds)
        for (uint32_t& id : *t.TsIds)
            id = tsId;
    // The NIT's network id takes the original network id, so both tables name the same network.
    if (t.Nits)
        for (TNitInfo* nit : *t.Nits)
            if (nit)
                PsiSet16(nit->network_id, originalNetworkId);
}

void SetChannelTsId(TTsEditorData& d, int channel, uint16_t tsId, uint16_t originalNetworkId) {
    if (validChannel(d, channel))
        SetTsIdInTables(renamedTablesOf(d, channel), tsId, originalNetworkId);
}

} // namespace tsedit
