/*
 * Puts programs of the inputs on outputs and takes them off again, keeping each output's PAT, PMT,
 * SDT and CAT records in step with its program table and PID map. Placing a program copies the
 * input's records, chooses an output number and output PIDs, and notes each choice in the PID map,
 * which later choices consult across all outputs. Removing one deletes its records first and then
 * prunes the PID map by what the remaining records still use. The output lists own their records,
 * while the input tables are only read.
 */
#include "devmgr/devices/OutputPrograms.h"

#include "common/HexText.h"
#include "devmgr/psi/RecordLists.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/tseditors/ProgramTransfer.h"

#include <algorithm>
#include <set>

namespace {

constexpr int kFirstPid = 0x0020;
constexpr int kLastPid = 0x1FFE;
constexpr int kNullPid = 0x1FFF;

int pidOf(const uint8_t (&b)[2]) {
    return PsiGet16(b) & 0x1FFF;
}
int word(const uint8_t* b) {
    return (b[0] << 8) | b[1];
}
void setWord(uint8_t* b, int v) {
    b[0] = uint8_t(v >> 8);
    b[1] = uint8_t(v);
}
// The PIDs an output's own tables send on.
bool reservedPid(int pid) {
    // In order these are the PIDs of the PAT, CAT, NIT, SDT and TDT/TOT.
    return pid == 0x0000 || pid == 0x0001 || pid == 0x0010 || pid == 0x0011 || pid == 0x0014;
}
// The search wraps: 0x1FFE is followed by 0x0020, and a start below the range, such as 0x0012,
// also continues at 0x0020.
int nextPid(int pid) {
    ++pid;
    return pid < kFirstPid || pid > kLastPid ? kFirstPid : pid;
}
// Program number 0 is skipped on wrapping, since in a PAT it marks the network entry: 0xFFFF is
// followed by 1.
int nextNumber(int number) {
    ++number;
    return number < 1 || number > 0xFFFF ? 1 : number;
}
int mapInputPid(const TPID& e) {
    return (e.InputPid[0] << 8) | e.InputPid[1];
}
int mapOutputPid(const TPID& e) {
    return (e.OutputPid[0] << 8) | e.OutputPid[1];
}
// The map's first two bytes hold the entry count, high byte first; the 5-byte entries follow from
// offset 2.
void setCount(TProgramMap& map, int count) {
    setWord(map.data(), count);
}

// CA descriptor fields; false for another tag or a short payload.
struct TCaFields {
    int systemId = 0;
    int pid = 0;
};
bool caFields(const TDescriptorInfo* d, TCaFields& f) {
    if (d->descriptor_tag != 0x09 || d->descriptor_length < 4 || !d->payload)
        return false;
    // A payload of 0B 00 E1 23 gives system id 0x0B00 and PID 0x0123, the three reserved bits
    // masked off.
    f.systemId = word(d->payload);
    f.pid = word(d->payload + 2) & 0x1FFF;
    return true;
}

} // namespace

// The input tables are reached through pointers kept in m_in, so they must stay alive for as long
// as methods that read them are called.
TOutputPrograms::TOutputPrograms(TInputTablesRef inputs)
    : OutPatLists(Outputs), OutTsIds(Outputs), OutPmts(Outputs), OutSdts(Outputs), OutCatLists(Outputs),
      OutNits(Outputs), OutProgramTable(Outputs), OutPidMap(Outputs), OutPidTexts(Outputs), m_in(inputs) {
    // A zeroed map has count 0, so every output starts without programs.
    for (TProgramMap& m : OutProgramTable)
        m.fill(0);
}

TOutputPrograms::~TOutputPrograms() {
    for (int o = 0; o < Outputs; ++o)
        FreeOutput(o);
}

// Frees the records only. The program table, PID map and PID texts are left to the caller, as
// ClearOutputTables does.
void TOutputPrograms::FreeOutput(int o) {
    psi::FreeRecords(OutPatLists[o]);
    psi::FreeRecords(OutPmts[o]);
    psi::FreeRecords(OutSdts[o]);
    psi::FreeRecords(OutCatLists[o]);
    psi::FreeRecords(OutNits[o]);
}

// ---- lookups ----

int TOutputPrograms::ProgramCount(int o) const {
    return ProgramMapCount(OutProgramTable[o]);
}

// An index outside the table gives 0, which is no valid program number.
int TOutputPrograms::OutputProgramNumberAt(int o, int k) const {
    return k >= 0 && k < ProgramCount(o) ? ProgramMapEntry(OutProgramTable[o], k).OutputNumber : 0;
}

// Makes no range check of its own, unlike OutputProgramNumberAt: k must be below ProgramCount(o).
std::pair<int, int> TOutputPrograms::ProgramSourceAt(int o, int k) const {
    const TProgramMapEntry e = ProgramMapEntry(OutProgramTable[o], k);
    return {e.InputChannel, e.InputNumber};
}

// k counts real programs only. Entries with number 0 do not advance the index, so with PAT numbers
// 0, 5, 9 the index 1 gives 9. Past the end the result is 0.
int TOutputPrograms::InputProgramNumberAt(int i, int k) const {
    int at = 0;
    for (const TPatInfo* head : (*m_in.pats)[i])
        for (const TPatInfo* p = head; p; p = p->next)
            if (const int n = PsiGet16(p->program_number); n != 0 && at++ == k)
                return n;
    return 0;
}


// Output numbers are chosen to be unique over all outputs, so the first output whose SDT knows the
// number decides the name.
QString TOutputPrograms::ServiceNameOf(int n) const {
    for (int o = 0; o < Outputs; ++o)
        if (const auto name = psi::ServiceNameIn(OutSdts[o], n))
            return *name;
    return QStringLiteral("NoName");
}

QString TOutputPrograms::OutputServiceName(int o, int n) const {
    return psi::ServiceNameIn(OutSdts[o], n).value_or(QString());
}

QString TOutputPrograms::PidLine(const TPID& e) const {
    return TProgramTransfer::PidLineText(InputWord, e);
}

// Rebuilds the texts from the map so that line k again describes map entry k, which is needed
// after entries were dropped.
void TOutputPrograms::BuildPidListTexts(int o) {
    OutPidTexts[o].clear();
    for (const TPID& e : OutPidMap[o])
        OutPidTexts[o] << PidLine(e);
}

// ---- the rules ----

int TOutputPrograms::FindOutputProgramNumber(int number, int input) const {
    // Searches all outputs, because a program sent on several of them keeps one output number. The
    // result is -1 when it is on none.
    for (int o = 0; o < Outputs; ++o)
        for (int k = 0; k < ProgramCount(o); ++k) {
            const TProgramMapEntry e = ProgramMapEntry(OutProgramTable[o], k);
            if (e.InputChannel == input && e.InputNumber == number)
                return e.OutputNumber;
        }
    return -1;
}

// Gives the number a program already has on some output, else the first one free on all outputs.
// With AutoSort the search starts at 1, otherwise at the input's own number: for 7 with 7 and 8
// taken the result is 9. Nothing is returned when all 65535 numbers are taken.
std::optional<int> TOutputPrograms::ChooseOutputProgramNumber(int number, int, int input) const {
    if (const int reused = FindOutputProgramNumber(number, input); reused != -1)
        return reused;
    std::set<int> taken;
    for (int o = 0; o < Outputs; ++o)
        for (int k = 0; k < ProgramCount(o); ++k)
            taken.insert(ProgramMapEntry(OutProgramTable[o], k).OutputNumber);
    int candidate = AutoSort ? 1 : number;
    if (candidate < 1 || candidate > 0xFFFF)
        candidate = 1;
    // One round at most.
    for (int tries = 0; tries < 0xFFFF; ++tries, candidate = nextNumber(candidate))
        if (!taken.count(candidate))
            return candidate;
    return std::nullopt;
}

// Looks at the records, not at the PID map, which is what lets PrunePidMappings find entries that
// no record needs any more. caSystemId narrows the CAT comparison alone; a match in the PAT, a
// PMT's PCR, streams or CA descriptors counts whatever its value.
bool TOutputPrograms::IsPidUsedByOutput(int o, int pid, std::optional<int> caSystemId) const {
    for (const TPatInfo* head : OutPatLists[o])
        for (const TPatInfo* p = head; p; p = p->next)
            if (pidOf(p->pid) == pid)
                return true;
    const auto caUses = [pid](const TDescriptorInfo* list) {
        TCaFields f;
        for (const TDescriptorInfo* d = list; d; d = d->next)
            if (caFields(d, f) && f.pid == pid)
                return true;
        return false;
    };
    for (const TPmtInfo* pmt : OutPmts[o]) {
        if (!pmt)
            continue;
        // ECM PIDs appear only inside CA descriptors, at program level here and at stream level
        // below, so both lists are searched.
        if (pidOf(pmt->pcr_pid) == pid || caUses(pmt->descriptors))
            return true;
        for (const TStreamInfo* s = pmt->streams; s; s = s->next)
            if (pidOf(s->elementary_pid) == pid || caUses(s->descriptors))
                return true;
    }
    for (const TCatInfo* head : OutCatLists[o])
        for (const TCatInfo* c = head; c; c = c->next)
            if (pidOf(c->ca_pid) == pid && (!caSystemId || PsiGet16(c->ca_system_id) == *caSystemId))
                return true;
    return false;
}

// A false result means candidate can be used, but candidate may have been changed: when the input
// PID is already mapped on any output, it is replaced by that output PID. Without an input PID
// only the check for a free PID is made.
bool TOutputPrograms::IsOutputPidTaken(std::optional<int> inputPid, int& candidate, int o, int input) const {
    if (inputPid)
        for (const TPIDS& map : OutPidMap)
            for (const TPID& e : map)
                if (e.InputChannel == input && mapInputPid(e) == *inputPid) {
                    candidate = mapOutputPid(e);
                    return false;
                }
    // A PID mapped on another output counts as taken too, so different input PIDs do not end up on
    // one output PID.
    for (const TPIDS& map : OutPidMap)
        for (const TPID& e : map)
            if (mapOutputPid(e) == candidate)
                return true;
    return IsPidUsedByOutput(o, candidate);
}

// Tries start first and then walks upwards with wrapping. If input PID 0x0100 is unmapped and
// 0x0100 and 0x0101 are taken, the result is 0x0102. Nothing is returned when no PID is left.
std::optional<int> TOutputPrograms::ChooseOutputPid(int inputPid, int start, int o, int input) const {
    // 0x1FFF in a PMT's PCR field means that the program has no PCR, so it is passed through and
    // not given a real PID.
    if (inputPid == kNullPid)
        return kNullPid;
    // The output's own tables go out on these.
    int candidate = reservedPid(start) ? kFirstPid : start;
    // One try more than the range has PIDs, because start itself may lie below the range.
    for (int tries = 0; tries <= kLastPid - kFirstPid + 1; ++tries) {
        // IsOutputPidTaken may overwrite its argument, so it gets a copy and the walk goes on from
        // the untouched candidate.
        int chosen = candidate;
        if (!IsOutputPidTaken(inputPid, chosen, o, input))
            return chosen;
        candidate = nextPid(candidate);
    }
    return std::nullopt;
}

void TOutputPrograms::AddOutputPidMapping(int input, int o, bool listed, int kind, const QString& name,
                                          int outputPid, int inputPid) {
    for (const TPID& e : OutPidMap[o])
        if (e.InputChannel == input && mapInputPid(e) == inputPid && mapOutputPid(e) == outputPid && e.Kind != kind &&
            e.Name != name)
            return;
    TPID e;
    e.InputChannel = uint8_t(input);
    e.OutputOrdinal = uint8_t(o);
    setWord(e.InputPid, inputPid);
    setWord(e.OutputPid, outputPid);
    e.Name = name;
    e.Kind = uint8_t(kind);
    OutPidMap[o].push_back(e);
    if (!listed)
        return;
    // The text is stored before the callback runs, so a listener already finds the line in
    // OutPidTexts.
    const QString line = PidLine(e);
    OutPidTexts[o] << line;
    if (OnPidLineAdded)
        OnPidLineAdded(o, line);
}

// Appends one CAT entry to the output under its output PID and maps that PID. entry must carry the
// input's PID, not an output's. Without a free PID the result is false and nothing has changed.
bool TOutputPrograms::AddCatToOutput(const TCatInfo* entry, int input, int o) {
    const int in = pidOf(entry->ca_pid);
    const std::optional<int> out = ChooseOutputPid(in, in, o, input);
    if (!out)
        return false;
    // The CA system id is kept as hex text in the mapping's name; PrunePidMappings reads it back
    // to find the matching CAT entry.
    AddOutputPidMapping(input, o, true, PidKindEmm, hd::ToHex(PsiGet16(entry->ca_system_id), 4), *out, in);
    TCatInfo* copy = CopyCatList(entry, true);
    copy->next = nullptr;
    PsiSet16(copy->ca_pid, uint16_t(*out));
    if (OutCatLists[o].empty())
        OutCatLists[o].push_back(nullptr);
    // Walking the address of the link instead of the record makes an empty list and a filled one
    // the same case.
    TCatInfo** tail = &OutCatLists[o][0];
    while (*tail)
        tail = &(*tail)->next;
    *tail = copy;
    return true;
}

// The reverse of the PID choice: from an output PID back to the PID it has on this input. All
// outputs are searched, as a copied PMT may come from any of them.
std::optional<int> TOutputPrograms::MappedInputPid(int input, int outputPid) const {
    for (const TPIDS& map : OutPidMap)
        for (const TPID& e : map)
            if (e.InputChannel == input && mapOutputPid(e) == outputPid)
                return mapInputPid(e);
    return std::nullopt;
}

// A PID without a mapping is taken to be unchanged and returned as it is.
int TOutputPrograms::FindInputPid(int input, int outputPid) const {
    return MappedInputPid(input, outputPid).value_or(outputPid);
}

// ---- putting a program on ----

int TOutputPrograms::PidsNeeded(const TPmtInfo* pmt, int input) const {
    int n = 2;
    const auto cas = [](const TDescriptorInfo* list) {
        int k = 0;
        TCaFields f;
        for (const TDescriptorInfo* d = list; d; d = d->next)
            k += caFields(d, f) ? 1 : 0;
        return k;
    };
    n += cas(pmt->descriptors);
    for (const TStreamInfo* s = pmt->streams; s; s = s->next)
        n += 1 + cas(s->descriptors);
    for (const TCatInfo* head : (*m_in.cats)[input])
        for (const TCatInfo* c = head; c; c = c->next)
            ++n;
    return n;
}

int TOutputPrograms::FreePidCount(int o) const {
    // Far from full the exact count is not needed: every map entry and every
    // PID the output's records carry takes one PID at most.
    size_t bound = 0;
    for (const TPIDS& map : OutPidMap)
        bound += map.size();
    for (const TPatInfo* head : OutPatLists[o])
        for (const TPatInfo* p = head; p; p = p->next)
            ++bound;
    for (const TPmtInfo* pmt : OutPmts[o])
        for (const TStreamInfo* s = pmt ? pmt->streams : nullptr; s; s = s->next)
            bound += 3;
    bound += 2 * OutPmts[o].size();
    for (const TCatInfo* head : OutCatLists[o])
        for (const TCatInfo* c = head; c; c = c->next)
            ++bound;
    // The range holds 0x1FFE - 0x0020 + 1 = 8159 PIDs, so the quick answer is given while bound is
    // below 7135. It counts a PID again for each place that names it, for instance in the map and
    // in a PMT.
    const int range = kLastPid - kFirstPid + 1;
    if (bound + 1024 < size_t(range))
        return range - int(bound);
    // The exact count follows the rule of IsOutputPidTaken: mappings of all outputs block a PID,
    // records only those of output o.
    std::vector<bool> used(kLastPid + 1, false);
    for (const TPIDS& map : OutPidMap)
        for (const TPID& e : map)
            if (const int p = mapOutputPid(e); p <= kLastPid)
                used[p] = true;
    int free = 0;
    for (int p = kFirstPid; p <= kLastPid; ++p)
        if (!used[p] && !IsPidUsedByOutput(o, p))
            ++free;
    return free;
}

// Gives each ECM PID in the list an output PID and writes it into the descriptor. The list must
// belong to the output's own copy, as it is changed in place. scrambled is only ever set to true,
// so one flag collects the program's list and those of its streams.
void TOutputPrograms::MapCaDescriptors(TDescriptorInfo* list, int input, int o, bool fromOutputCopy,
                                       bool& scrambled) {
    for (TDescriptorInfo* d = list; d; d = d->next) {
        TCaFields f;
        if (!caFields(d, f))
            continue;
        scrambled = true;
        // ChooseOutputPid recognises a known PID by its input side, so a PID taken from an
        // output's PMT is translated back first.
        const int inEcm = fromOutputCopy ? FindInputPid(input, f.pid) : f.pid;
        const int out = ChooseOutputPid(inEcm, f.pid, o, input).value_or(f.pid);
        AddOutputPidMapping(input, o, true, PidKindEcm, QString(), out, inEcm);
        if (out == inEcm)
            continue;
        // CA_system_id, the new PID with the reserved bits 0, the private data.
        const int privateLength = d->descriptor_length - 4;
        setWord(d->payload + 2, out);
        d->descriptor_length = uint8_t(4 + privateLength);
    }
}

// Puts program a of input i on output o. All lookups and the check for room come before the first
// change, so a result other than Added leaves the tables and outNumber as they were. After that
// the PMT PID is chosen before the PAT entry that carries it, and the CAT comes last because it
// depends on whether a CA descriptor was found.
TPlaceResult TOutputPrograms::BuildOutputTables(int i, int o, int a, int& outNumber) {
    const TPatInfo* patEntry = nullptr;
    for (const TPatInfo* head : (*m_in.pats)[i]) {
        for (const TPatInfo* p = head; p && !patEntry; p = p->next)
            if (PsiGet16(p->program_number) == a)
                patEntry = p;
        if (patEntry)
            break;
    }
    if (!patEntry)
        return TPlaceResult::PatMissing;
    // A program that is already on an output is copied from that output's PMT, so what was changed
    // there carries over. Its PIDs are then output PIDs, which fromOutputCopy records.
    const int p = FindOutputProgramNumber(a, i);
    const TPmtInfo* source = nullptr;
    bool fromOutputCopy = false;
    if (p != -1)
        for (int k = 0; k < Outputs && !source; ++k)
            for (const TPmtInfo* pmt : OutPmts[k])
                if (pmt && PsiGet16(pmt->program_number) == p) {
                    source = pmt;
                    fromOutputCopy = true;
                    break;
                }
    if (!source)
        for (const TPmtInfo* pmt : (*m_in.pmts)[i])
            if (pmt && PsiGet16(pmt->program_number) == a) {
                source = pmt;
                break;
            }
    if (!source)
        return TPlaceResult::PmtMissing;
    // The service may be missing: the program is placed all the same, with a service entry made
    // from the number alone.
    const TServiceInfo* service = nullptr;
    for (const TSdtInfo* sdt : (*m_in.sdts)[i]) {
        for (const TServiceInfo* s = sdt ? sdt->services : nullptr; s && !service; s = s->next)
            if (PsiGet16(s->service_id) == a)
                service = s;
        if (service)
            break;
    }
    const std::optional<int> chosen = ChooseOutputProgramNumber(a, o, i);
    // Room for the number, the table entry and every PID it may take: else
    // nothing changes.
    if (!chosen || ProgramCount(o) >= ProgramMapEntries || FreePidCount(o) < PidsNeeded(source, i))
        return TPlaceResult::NoRoom;
    const int n = *chosen;
    outNumber = n;

    // Program table.
    TProgramMap& table = OutProgramTable[o];
    const int count = ProgramCount(o);
    // Entry layout is input, input number, output number. Input 2, program 0x0101 as number 5
    // gives 02 01 01 00 05; with three entries present it goes to offset 2 + 15 = 17.
    uint8_t* entry = table.data() + 2 + 5 * count;
    entry[0] = uint8_t(i);
    setWord(entry + 1, a);
    setWord(entry + 3, n);
    setCount(table, count + 1);

    // PMT PID.
    const int inPmt = pidOf(patEntry->pid);
    const int outPmt = ChooseOutputPid(inPmt, inPmt, o, i).value_or(inPmt);
    AddOutputPidMapping(i, o, true, PidKindPmt, QString(), outPmt, inPmt);

    // PMT with PCR, ECMs and streams.
    TPmtInfo* copy = CopyPmt(source, false);
    const int startPcr = pidOf(copy->pcr_pid);
    // If input PID 0x0100 already goes out on 0x0200, the copied PMT says 0x0200. That is turned
    // back into 0x0100, whose mapping then gives 0x0200 again, so both outputs agree.
    const int inPcr = fromOutputCopy ? FindInputPid(i, startPcr) : startPcr;
    const int outPcr = ChooseOutputPid(inPcr, startPcr, o, i).value_or(startPcr);
    PsiSet16(copy->program_number, uint16_t(n));
    // The upper three bits of the field are reserved and kept: 0xE100 moved to PID 0x0200 becomes
    // 0xE200.
    PsiSet16(copy->pcr_pid, uint16_t(outPcr | (PsiGet16(copy->pcr_pid) & 0xE000)));
    AddOutputPidMapping(i, o, true, PidKindPcr, QString(), outPcr, inPcr);
    bool scrambled = false;
    MapCaDescriptors(copy->descriptors, i, o, fromOutputCopy, scrambled);
    for (TStreamInfo* s = copy->streams; s; s = s->next) {
        MapCaDescriptors(s->descriptors, i, o, fromOutputCopy, scrambled);
        const int start = pidOf(s->elementary_pid);
        const int in = fromOutputCopy ? FindInputPid(i, start) : start;
        // A stream that also carries the PCR was mapped above under the same input PID, so it gets
        // the same output PID here and the two fields stay equal.
        const int out = ChooseOutputPid(in, start, o, i).value_or(start);
        AddOutputPidMapping(i, o, true, PidKindStream, QString(), out, in);
        PsiSet16(s->elementary_pid, uint16_t(out | (PsiGet16(s->elementary_pid) & 0xE000)));
    }
    // Added only now: IsPidUsedByOutput searches this list, and a copy still holding its old PIDs
    // would make them look taken to its own program.
    OutPmts[o].push_back(copy);

    // PAT.
    TPatInfo* pat = CopyPatList(patEntry, true);
    pat->next = nullptr;
    PsiSet16(pat->program_number, uint16_t(n));
    PsiSet16(pat->pid, uint16_t(outPmt));
    if (OutPatLists[o].empty())
        OutPatLists[o].push_back(nullptr);
    // Without an id of its own the output's transport stream gets its index plus 1; the new SDT
    // below reads it from here.
    if (OutTsIds[o].empty())
        OutTsIds[o].push_back(uint32_t(o + 1));
    if (TPatInfo* head = OutPatLists[o][0]) {
        while (head->next)
            head = head->next;
        head->next = pat;
    } else {
        // The first program also brings the network entry, number 0 on the NIT's PID 0x0010, which
        // heads the list.
        TPatInfo* network = CopyPatList(patEntry, true);
        network->next = pat;
        PsiSet16(network->program_number, 0);
        PsiSet16(network->pid, 0x0010);
        OutPatLists[o][0] = network;
    }

    // SDT.
    if (OutSdts[o].empty())
        OutSdts[o].push_back(nullptr);
    TServiceInfo* newService = nullptr;
    if (service) {
        newService = CopyServiceList(service, true, uint8_t(n >> 8), uint8_t(n));
        newService->next = nullptr;
        PsiSet16(newService->service_id, uint16_t(n));
    } else {
        newService = CopyServiceList(nullptr, true, uint8_t(n >> 8), uint8_t(n));
    }
    if (TSdtInfo* sdt = OutSdts[o][0]) {
        TServiceInfo** tail = &sdt->services;
        while (*tail)
            tail = &(*tail)->next;
        *tail = newService;
    } else {
        TSdtInfo header{};
        PsiSet16(header.transport_stream_id, uint16_t(OutTsIds[o].back()));
        // The SDT names the network of the output's NIT when there is one, else the output's index
        // plus 1.
        const TNitInfo* nit = OutNits[o].empty() ? nullptr : OutNits[o].front();
        PsiSet16(header.original_network_id, nit ? PsiGet16(nit->network_id) : uint16_t(o + 1));
        sdt = CopySdt(&header, true);
        sdt->services = newService;
        OutSdts[o][0] = sdt;
    }

    // CAT, for a scrambled program.
    if (scrambled) {
        // An output without a CAT first takes over the entries of another output, which may
        // include inputs other than i. The first output that gives at least one ends the search.
        if (OutCatLists[o].empty()) {
            for (int k = 0; k < Outputs; ++k) {
                if (k == o)
                    continue;
                bool gave = false;
                for (const TCatInfo* head : OutCatLists[k])
                    for (const TCatInfo* c = head; c; c = c->next)
                        for (const TPID& e : OutPidMap[k])
                            if (mapOutputPid(e) == pidOf(c->ca_pid)) {
                                TCatInfo* one = CopyCatList(c, true);
                                one->next = nullptr;
                                // The copied entry holds an output PID; AddCatToOutput expects the
                                // input's, so that is restored first and then mapped to the same
                                // output PID again.
                                PsiSet16(one->ca_pid, uint16_t(mapInputPid(e)));
                                // The call stands before the || so that it runs for each entry,
                                // also after one was added.
                                gave = AddCatToOutput(one, e.InputChannel, o) || gave;
                                FreeCatList(one);
                                break;
                            }
                if (gave)
                    break;
            }
        }
        for (const TCatInfo* head : (*m_in.cats)[i])
            for (const TCatInfo* r = head; r; r = r->next) {
                // Tests whether output k already maps this entry's PID from input i, which keeps
                // the entry from being added there twice.
                const auto maps = [&](int k) {
                    for (const TPID& e : OutPidMap[k])
                        if (e.InputChannel == i && mapInputPid(e) == pidOf(r->ca_pid))
                            return true;
                    return false;
                };
                if (maps(o))
                    continue;
                // The entry goes to every output that carries programs, not just to o. Output o
                // takes part because its program count was raised above.
                for (int k = 0; k < Outputs; ++k) {
                    // An output that maps the entry already keeps its one.
                    if (ProgramCount(k) == 0 || maps(k))
                        continue;
                    AddCatToOutput(r, i, k);
                    // The caller knows that it changed o; other outputs are reported so that their
                    // CAT can be shown anew.
                    if (k != o && OnOtherCatChanged)
                        OnOtherCatChanged(k);
                }
            }
    }
    return TPlaceResult::Added;
}

// ---- taking programs off ----

int TOutputPrograms::RemoveProgramFromOutput(int o, int n) {
    // The index is looked up before the table is compacted, and is returned so that the caller can
    // tell which row went; -1 means that the table had no such number.
    int removedAt = -1;
    for (int k = 0; k < ProgramCount(o); ++k)
        if (OutputProgramNumberAt(o, k) == n) {
            removedAt = k;
            break;
        }
    // PAT.
    if (!OutPatLists[o].empty() && OutPatLists[o][0]) {
        // link points at the pointer that leads to the current record, so the head is unlinked
        // like any other. It stays put after a removal, as the next record has moved into its
        // place.
        TPatInfo** link = &OutPatLists[o][0];
        while (*link) {
            if (PsiGet16((*link)->program_number) == n) {
                TPatInfo* gone = *link;
                *link = gone->next;
                // Cut from the chain first: the free function takes a whole list and would
                // otherwise take the records behind it too.
                gone->next = nullptr;
                FreePatList(gone);
            } else {
                link = &(*link)->next;
            }
        }
        TPatInfo* head = OutPatLists[o][0];
        // A network entry left alone serves no program, so the PAT then goes completely. The next
        // program placed brings a new one.
        if (head && !head->next && PsiGet16(head->program_number) == 0)
            FreePatList(OutPatLists[o][0]);
    }
    // PMT.
    auto& pmts = OutPmts[o];
    for (auto it = pmts.begin(); it != pmts.end();) {
        if (*it && PsiGet16((*it)->program_number) == n) {
            FreePmt(*it);
            it = pmts.erase(it);
        } else {
            ++it;
        }
    }
    // SDT.
    if (!OutSdts[o].empty() && OutSdts[o][0]) {
        TServiceInfo** link = &OutSdts[o][0]->services;
        while (*link) {
            if (PsiGet16((*link)->service_id) == n) {
                TServiceInfo* gone = *link;
                *link = gone->next;
                gone->next = nullptr;
                FreeServiceList(gone);
            } else {
                link = &(*link)->next;
            }
        }
        if (!OutSdts[o][0]->services)
            FreeSdt(OutSdts[o][0]);
    }
    // Program table: the entries of N and any of number 0 go.
    TProgramMap& table = OutProgramTable[o];
    // The kept entries are copied out first because the table is cleared and refilled from its
    // start, leaving no gaps and zeros behind the last entry.
    std::vector<std::array<uint8_t, 5>> kept;
    for (int k = 0; k < ProgramCount(o); ++k) {
        const uint8_t* e = table.data() + 2 + 5 * k;
        const int number = word(e + 3);
        if (number != n && number != 0)
            kept.push_back({e[0], e[1], e[2], e[3], e[4]});
    }
    table.fill(0);
    for (size_t k = 0; k < kept.size(); ++k)
        std::copy(kept[k].begin(), kept[k].end(), table.begin() + 2 + 5 * k);
    setCount(table, int(kept.size()));
    // CAT entries belong to no single program, so they stay until the output has no program at
    // all.
    if (kept.empty())
        psi::FreeRecords(OutCatLists[o]);
    // Must come last: it keeps a mapping by asking the PAT, PMTs and CAT, which have to be without
    // the program by now.
    PrunePidMappings(o);
    return removedAt;
}

// Finds the programs through the input's PAT, so it has to run while that PAT is still loaded; a
// program no longer listed there stays on the output.
void TOutputPrograms::RemoveInputFromOutput(int input, int o) {
    // The numbers are collected before any removal, since each removal compacts the program table
    // and shifts the indices being walked.
    std::vector<int> numbers;
    for (const TPatInfo* head : (*m_in.pats)[input])
        for (const TPatInfo* p = head; p; p = p->next) {
            const int a = PsiGet16(p->program_number);
            if (a == 0)
                continue;
            for (int k = 0; k < ProgramCount(o); ++k)
                if (const auto [in, number] = ProgramSourceAt(o, k); in == input && number == a)
                    numbers.push_back(OutputProgramNumberAt(o, k));
        }
    for (const int n : numbers)
        RemoveProgramFromOutput(o, n);
}

// Drops the mappings whose output PID no record of the output uses any more. Entries of the kind
// PidKindUser stay regardless, as no table refers to them.
void TOutputPrograms::PrunePidMappings(int o) {
    TPIDS kept;
    for (const TPID& e : OutPidMap[o]) {
        bool keep = false;
        if (e.Kind == PidKindUser)
            keep = true;
        else if (e.Kind == PidKindEmm)
            keep = IsPidUsedByOutput(o, mapOutputPid(e), int(e.Name.toUInt(nullptr, 16)));
        else
            keep = IsPidUsedByOutput(o, mapOutputPid(e));
        if (keep)
            kept.push_back(e);
    }
    OutPidMap[o] = std::move(kept);
    BuildPidListTexts(o);
}

// Leaves the output's transport stream id in place, so programs added later go out under the same
// id.
void TOutputPrograms::ClearOutputTables(int o) {
    FreeOutput(o);
    OutProgramTable[o].fill(0);
    OutPidMap[o].clear();
    OutPidTexts[o].clear();
}

// Moves everything of one output to another and leaves the source empty. The target's former
// content is freed, not exchanged.
void TOutputPrograms::MoveOutputTables(int from, int to) {
    // Equal indices must stop here, as clearing the target would otherwise wipe the output that is
    // to be moved.
    if (from == to || from < 0 || to < 0 || from >= Outputs || to >= Outputs)
        return;
    ClearOutputTables(to);
    std::swap(OutPatLists[from], OutPatLists[to]);
    std::swap(OutTsIds[from], OutTsIds[to]);
    std::swap(OutPmts[from], OutPmts[to]);
    std::swap(OutSdts[from], OutSdts[to]);
    std::swap(OutCatLists[from], OutCatLists[to]);
    std::swap(OutNits[from], OutNits[to]);
    std::swap(OutProgramTable[from], OutProgramTable[to]);
    std::swap(OutPidMap[from], OutPidMap[to]);
    std::swap(OutPidTexts[from], OutPidTexts[to]);
    // Each mapping carries the index of its output, which still names the old one after the swap.
    for (TPID& e : OutPidMap[to])
        e.OutputOrdinal = uint8_t(to);
    // The swap brought the target's former ids here, as ClearOutputTables does not remove them.
    OutTsIds[from].clear();
}
