/*
 * Copies programmes and CA systems from an input's parsed tables into an output's, giving them
 * free programme numbers and PIDs, and takes them out again. An addition chooses its number and
 * PIDs first, then writes the program map, PID map and tables together; the PID map is what makes
 * a later request for the same input PID get the same output PID. The lists in d only point at
 * records: copies made here belong to d.KeptCopies, so removing means unlinking, not freeing. The
 * prune and compact steps compare the maps with the tables and so belong after the table edits.
 */
#include "devmgr/tseditors/ProgramTransfer.h"

#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/tseditors/OutputPidRules.h"
#include "sectora/Sectora.h"

#include <algorithm>

namespace {

// Four upper-case digits with leading zeros, as RemovePidLine reads them back: 0x2A becomes 002A.
QString hex4(uint32_t v) {
    return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

// The three bits above the 13-bit PID are cut off, so PIDs compare equal whatever those bits hold.
uint16_t pidOf(const uint8_t (&b)[2]) {
    return PsiGet16(b) & 0x1FFF;
}

// The CA PID of a CA descriptor, when it has one.
std::optional<uint16_t> caPidOf(const TDescriptorInfo* d) {
    if (!d || d->descriptor_tag != 0x09 || d->descriptor_length < 4 || !d->payload)
        return std::nullopt;
    return uint16_t(((d->payload[2] << 8) | d->payload[3]) & 0x1FFF);
}

// Walks the address of each link rather than the records, so an empty list needs no case of its
// own: the head itself is then the link written.
template <class T>
void appendAtTail(T*& head, T* record) {
    T** link = &head;
    while (*link)
        link = &(*link)->next;
    *link = record;
}

// Map numbers are stored high byte first.
uint16_t get16(const TProgramMap& map, int at) {
    return uint16_t((map[at] << 8) | map[at + 1]);
}
void set16(TProgramMap& map, int at, uint16_t v) {
    map[at] = uint8_t(v >> 8);
    map[at + 1] = uint8_t(v & 0xFF);
}

uint16_t inputPidOf(const TPID& e) {
    return uint16_t((e.InputPid[0] << 8) | e.InputPid[1]);
}
uint16_t outputPidOf(const TPID& e) {
    return uint16_t((e.OutputPid[0] << 8) | e.OutputPid[1]);
}

} // namespace

// The kept records may still be linked to each other or to parsed records, so each container is
// freed just as far as it owns.
TKeptCopies::~TKeptCopies() {
    for (TPatInfo* p : PatEntries)
        delete p;
    for (TPmtInfo*& p : Pmts)
        FreePmt(p);
    for (TServiceInfo* s : Services) {
        FreeDescriptorList(s->descriptors);
        delete s;
    }
    // Cut from the list first, because FreeCatList would otherwise run on into records that are
    // owned elsewhere or freed by a later turn of this loop.
    for (TCatInfo* c : CaRecords) {
        c->next = nullptr;
        FreeCatList(c);
    }
    for (TNitInfo*& n : Nits)
        FreeNit(n);
    // Only the SDT itself: its services were freed through Services above or belong to someone
    // else.
    for (TSdtInfo* s : Sdts)
        delete s;
    for (TDescriptorInfo*& x : Descriptors)
        FreeDescriptorList(x);
    for (TStreamInfo*& x : Streams)
        FreeStreamList(x);
    for (TTsInfo*& x : TsEntries)
        FreeStreamList(x);
}

int ProgramMapCount(const TProgramMap& map) {
    return get16(map, 0);
}

// Two bytes of count come first, then five per entry: input channel, input number, output number.
// Entry 1 starts at byte 7, with its numbers at 8 and 10. The index is not checked against the
// map's size.
TProgramMapEntry ProgramMapEntry(const TProgramMap& map, int index) {
    const int at = 2 + 5 * index;
    return {map[at], get16(map, at + 1), get16(map, at + 3)};
}

// Channels count from 0 inside and from 1 in the text: channel 0 with 0100 mapped to 002A gives
// the input word followed by "=1;0100->002A". RemovePidLine parses this form, so the two must
// change together.
QString TProgramTransfer::PidLineText(const QString& inputWord, const TPID& entry) {
    return inputWord + "=" + QString::number(entry.InputChannel + 1) + ";" + hex4(inputPidOf(entry)) + "->" +
           hex4(outputPidOf(entry));
}

// The per-channel lists are separate vectors and may differ in length. Passing this test is what
// lets the other methods index them without further checks.
bool TProgramTransfer::validChannel(int channel) const {
    const size_t c = size_t(channel);
    return channel >= 0 && channel < d.ChannelCount() && c < d.PatLists.size() && c < d.PatTsIds.size() &&
           c < d.PmtLists.size() && c < d.SdtActual.size() && c < d.CatLists.size() && c < d.NitActual.size() &&
           c < d.PidLists.size();
}

bool TProgramTransfer::isOutput(int channel) const {
    // A negative ordinal becomes a huge size_t here and fails the size tests below.
    const size_t ordinal = size_t(ordinalOf(channel));
    return d.IsOutputChannel(channel) && validChannel(channel) && ordinal < d.ProgramMaps.size() &&
           ordinal < d.PidMaps.size();
}

// ---- lookups ----

void TProgramTransfer::forEachProgramNumber(int channel, const std::function<void(uint16_t)>& f) const {
    if (!validChannel(channel))
        return;
    // PAT, PMT and SDT are all asked, so a number left in just one of them still counts as used.
    // The callback can get the same number several times.
    for (const TPatInfo* list : d.PatLists[channel])
        for (const TPatInfo* p = list; p; p = p->next)
            f(PsiGet16(p->program_number));
    for (const TPmtInfo* pmt : d.PmtLists[channel])
        if (pmt)
            f(PsiGet16(pmt->program_number));
    for (const TSdtInfo* sdt : d.SdtActual[channel])
        for (const TServiceInfo* s = sdt ? sdt->services : nullptr; s; s = s->next)
            f(PsiGet16(s->service_id));
}

// The CA system filter applies to the CAT entries alone; PMT, PCR, stream and ECM PIDs are
// reported whatever it says.
void TProgramTransfer::forEachUsedPid(int channel, std::optional<uint16_t> caSystemId,
                                      const std::function<void(uint16_t)>& f) const {
    if (!validChannel(channel))
        return;
    auto ca = [&](const TDescriptorInfo* list) {
        for (const TDescriptorInfo* x = list; x; x = x->next)
            if (const std::optional<uint16_t> pid = caPidOf(x))
                f(*pid);
    };
    for (const TPatInfo* list : d.PatLists[channel])
        for (const TPatInfo* p = list; p; p = p->next)
            f(pidOf(p->pid));
    for (const TPmtInfo* pmt : d.PmtLists[channel]) {
        if (!pmt)
            continue;
        f(pidOf(pmt->pcr_pid));
        ca(pmt->descriptors);
        for (const TStreamInfo* s = pmt->streams; s; s = s->next) {
            f(pidOf(s->elementary_pid));
            ca(s->descriptors);
        }
    }
    for (const TCatInfo* list : d.CatLists[channel])
        for (const TCatInfo* c = list; c; c = c->next)
            if (!caSystemId || PsiGet16(c->ca_system_id) == *caSystemId)
                f(pidOf(c->ca_pid));
}

bool TProgramTransfer::TablesUsePid(int channel, uint16_t pid, std::optional<uint16_t> caSystemId) const {
    bool used = false;
    forEachUsedPid(channel, caSystemId, [&](uint16_t p) { used = used || p == pid; });
    return used;
}

// When the PidInChannelTables hook is set, it replaces the built-in answer entirely.
bool TProgramTransfer::tablesUse(int channel, uint16_t pid, std::optional<uint16_t> caSystemId) const {
    return PidInChannelTables ? PidInChannelTables(channel, pid, caSystemId)
                              : IsPidUsedInChannel(channel, pid, caSystemId);
}

std::vector<int> TTsEditorData::PidSpaceOf(int output) const {
    std::vector<int> outputs{output};
    if (Layout.PairedOutputs && IsOutputChannel(output)) {
        const int ordinal = output - InputCount;
        // Flipping the lowest bit pairs ordinals 0 with 1 and 2 with 3. With 4 inputs, output
        // channel 6 has ordinal 2 and its partner is channel 7. The last output of an odd count
        // has no partner, hence the test below.
        const int partner = InputCount + (ordinal ^ 1);
        if (IsOutputChannel(partner))
            outputs.push_back(partner);
    }
    return outputs;
}

// The first match wins, in the order of outputs, so with paired outputs a mapping made on the
// partner is reused too.
std::optional<uint16_t> TProgramTransfer::reusedPid(uint16_t inputPid, const std::vector<int>& outputs,
                                                    int input) const {
    for (int output : outputs)
        for (const TPID& e : d.PidMaps[ordinalOf(output)])
            if (e.InputChannel == input && e.OutputOrdinal == ordinalOf(output) && inputPidOf(e) == inputPid)
                return outputPidOf(e);
    return std::nullopt;
}

// Entries for this very input PID and input are left out, since they are the ones a request may
// share. The table is indexed by raw 16-bit PIDs and must hold 0x10000 flags.
void TProgramTransfer::markTakenPids(uint16_t inputPid, const std::vector<int>& outputs, int input,
                                     std::vector<bool>& taken) const {
    for (int output : outputs)
        for (const TPID& e : d.PidMaps[ordinalOf(output)])
            if (inputPidOf(e) != inputPid || e.InputChannel != input)
                taken[outputPidOf(e)] = true;
    if (!d.ScrambleSelect)
        return;
    // EMM PIDs of the CA sets and ECM PIDs of every output's scrambled streams.
    for (int set = 0; set < 4; ++set)
        if (const uint16_t emm = d.CaSetEmmPid(set); emm >= 0x0020 && emm <= 0x1FFE)
            taken[emm] = true;
    // Associations of all outputs count here, not just those in the PID space asked about.
    for (const TCaAssociation& a : d.CaAssociations)
        taken[TTsEditorData::AssociationEcmPid(a)] = true;
}

bool TProgramTransfer::isTakenIn(uint16_t inputPid, uint16_t& candidate, const std::vector<int>& outputs,
                                  int input) const {
    // The same input PID of the same input always maps to one output PID.
    if (const std::optional<uint16_t> reused = reusedPid(inputPid, outputs, input)) {
        // The caller's candidate is replaced and reported free, which ends the search in firstFree
        // with the reused PID as its result.
        candidate = *reused;
        return false;
    }
    std::vector<bool> taken(0x10000, false);
    markTakenPids(inputPid, outputs, input, taken);
    return takenIn(taken, candidate, outputs);
}

// The gathered flags are asked first, so the tables are searched only for a candidate that no
// mapping holds.
bool TProgramTransfer::takenIn(const std::vector<bool>& taken, uint16_t candidate,
                               const std::vector<int>& outputs) const {
    if (taken[candidate])
        return true;
    for (int output : outputs)
        if (tablesUse(output, candidate, std::nullopt))
            return true;
    return false;
}

// A channel that is not a usable output reports the PID as taken and leaves the candidate
// unchanged. For a valid one the paired output is searched as well.
bool TProgramTransfer::IsOutputPidTaken(uint16_t inputPid, uint16_t& candidate, int output, int input) const {
    if (!isOutput(output))
        return true;
    return isTakenIn(inputPid, candidate, d.PidSpaceOf(output), input);
}

// The same question over all usable outputs, not just the output's own PID space.
bool TProgramTransfer::IsOutputPidUsed(uint16_t inputPid, uint16_t& candidate, int input) const {
    std::vector<int> outputs;
    for (int output = d.InputCount; output < d.ChannelCount(); ++output)
        if (isOutput(output))
            outputs.push_back(output);
    return isTakenIn(inputPid, candidate, outputs, input);
}

bool TProgramTransfer::IsProgramNumberTaken(int channel, uint16_t number) const {
    // While AllocateProgramNumber runs, its gathered flags answer for that channel; at other times
    // the tables are walked afresh.
    if (m_numbersInUse && m_numbersInUse->first == channel)
        return m_numbersInUse->second[number];
    bool taken = false;
    forEachProgramNumber(channel, [&](uint16_t n) { taken = taken || n == number; });
    return taken;
}

// With 5 and 6 in use, an input number of 5 comes out as 7. With AutoSort the input number plays
// no part and the lowest free number from 1 is taken. The result is empty when none is free.
std::optional<uint16_t> TProgramTransfer::AllocateProgramNumber(uint16_t inputNumber, int output) const {
    // The numbers in use, gathered once: nothing changes while the search
    // runs, and a full output is searched in one round.
    std::vector<bool> taken(0x10000, false);
    forEachProgramNumber(output, [&](uint16_t n) { taken[n] = true; });
    m_numbersInUse.emplace(output, std::move(taken));
    const std::optional<uint16_t> number = FirstFreeProgramNumber(
        d.AutoSort ? 0x0001 : inputNumber, [&](uint16_t& n) { return IsProgramNumberTaken(output, n); });
    // Must go before the caller changes any table, or later questions would be answered from old
    // numbers.
    m_numbersInUse.reset();
    return number;
}

// Chooses a PID but records nothing. A caller that needs several must add each mapping before
// asking for the next, or two input PIDs could be given the same output PID.
std::optional<uint16_t> TProgramTransfer::AllocateOutputPid(uint16_t inputPid, uint16_t proposal, int output,
                                                            int input) const {
    if (d.AutoSort && d.Layout.AutoSortMovesPids)
        proposal = 0x0020;
    // The null packet PID passes as it is.
    if (inputPid == 0x1FFF)
        return uint16_t(0x1FFF);
    if (!isOutput(output))
        return std::nullopt;
    // What IsOutputPidTaken answers, gathered once.
    const std::vector<int> outputs = d.PidSpaceOf(output);
    // An existing mapping comes before the proposal, and so before AutoSort's start at 0020 as
    // well.
    if (const std::optional<uint16_t> reused = reusedPid(inputPid, outputs, input))
        return reused;
    std::vector<bool> taken(0x10000, false);
    markTakenPids(inputPid, outputs, input, taken);
    return FirstFreeOutputPid(proposal, [&](uint16_t& c) { return takenIn(taken, c, outputs); });
}

// Prefers the network id of the output's own NIT, then that of an SDT already there. Failing both,
// it is the ordinal plus one, so the first output gets 1.
uint16_t TProgramTransfer::DefaultOriginalNetworkId(int output) const {
    uint16_t id = uint16_t(ordinalOf(output) + 1);
    if (!validChannel(output))
        return id;
    for (const TNitInfo* nit : d.NitActual[output])
        if (nit)
            return PsiGet16(nit->network_id);
    for (const TSdtInfo* sdt : d.SdtActual[output])
        if (sdt)
            return PsiGet16(sdt->original_network_id);
    return id;
}

// ---- taking tables into an output ----

TTransferResult TProgramTransfer::FindProgramRecords(const QString& tableKey, uint16_t number, int input,
                                                     const TPatInfo*& entry, const TPmtInfo*& pmt,
                                                     const TServiceInfo*& service) const {
    // Cleared first so that an early return leaves no old pointers behind. The table key is only
    // checked for being one of the three; the records looked up are the same for each.
    entry = nullptr;
    pmt = nullptr;
    service = nullptr;
    const bool pat = tableKey.compare("PAT", Qt::CaseInsensitive) == 0;
    const bool pmtTable = tableKey.compare("PMT", Qt::CaseInsensitive) == 0;
    const bool sdt = tableKey.compare("SDT_ACTUAL", Qt::CaseInsensitive) == 0;
    if (!(pat || pmtTable || sdt) || !validChannel(input))
        return TTransferResult::NoTable;
    // The last of each that carries the number.
    for (const TPatInfo* list : d.PatLists[input])
        for (const TPatInfo* p = list; p; p = p->next)
            if (PsiGet16(p->program_number) == number)
                entry = p;
    if (!entry)
        return TTransferResult::PatMissing;
    for (const TPmtInfo* p : d.PmtLists[input])
        if (p && PsiGet16(p->program_number) == number)
            pmt = p;
    // The PAT entry found stays set on this return; callers should go by the result, not by the
    // pointers.
    if (!pmt)
        return TTransferResult::PmtMissing;
    for (const TSdtInfo* s : d.SdtActual[input])
        for (const TServiceInfo* x = s ? s->services : nullptr; x; x = x->next)
            if (PsiGet16(x->service_id) == number)
                service = x;
    // A missing service is no failure, and the service then stays null.
    return TTransferResult::Added;
}

// Nothing is changed in the output until a map slot and a number are certain, and the PID step
// that follows can be undone. Past that step there is no failing return, so the tables and maps
// are written as a whole.
TTransferResult TProgramTransfer::AddProgramToOutput(const TPatInfo* patEntry, const TPmtInfo* pmt, int output,
                                                     int input, const TServiceInfo* service) {
    if (!patEntry || !pmt || !isOutput(output) || !validChannel(input))
        return TTransferResult::NoTable;
    const int ordinal = ordinalOf(output);
    TProgramMap& programMap = d.ProgramMaps[ordinal];
    const int count = ProgramMapCount(programMap);
    // Checked before anything is allocated, and against both limits: the device's layout and the
    // slots the map really has.
    if (count >= std::min(d.Layout.MaxOutputPrograms, ProgramMapEntries))
        return TTransferResult::ProgramMapFull;
    const uint16_t inputNumber = PsiGet16(patEntry->program_number);
    const std::optional<uint16_t> number = OutputProgramNumberChoice
                                               ? OutputProgramNumberChoice(inputNumber, output)
                                               : AllocateProgramNumber(inputNumber, output);
    if (!number)
        return TTransferResult::NoProgramNumber;
    const uint16_t n = *number;

    TServiceInfo* record = CopyServiceList(service, true, uint8_t(n >> 8), uint8_t(n & 0xFF));
    PsiSet16(record->service_id, n);
    // The record is spliced into the output's service list later, so it must not bring a tail with
    // it.
    record->next = nullptr;

    // PIDs first, on a copy of the PMT: a PID that cannot be had undoes the
    // remap entries made so far and leaves nothing behind.
    const TPIDS savedMaps = d.PidMaps[ordinal];
    const QStringList savedLines = d.PidLists[output];
    std::vector<QString> lines;
    // While PIDs are being tried, new lines are collected here instead of reaching the listener,
    // which would otherwise show lines that a failure takes back.
    auto savedCallback = std::exchange(OnPidLineAdded, [&](int, const QString& line) { lines.push_back(line); });
    TPmtInfo* copy = CopyPmt(pmt, false);
    // Each PID is mapped as soon as it is chosen, so the next request sees it. If PCR and video
    // both use 0101, the video's request finds the PCR's entry and gets the same output PID.
    auto take = [&](uint16_t inputPid, uint8_t kind, const QString& name) -> std::optional<uint16_t> {
        const std::optional<uint16_t> out = AllocateOutputPid(inputPid, inputPid, output, input);
        if (out)
            AddPidMapping(input, ordinal, true, kind, name, *out, inputPid);
        return out;
    };
    // Works on the copied PMT, so the input's descriptors stay as they are. On false, earlier
    // descriptors may already be rewritten, and the caller then throws the copy away.
    auto takeCa = [&](TDescriptorInfo* list) {
        for (TDescriptorInfo* x = list; x; x = x->next) {
            const std::optional<uint16_t> caPid = caPidOf(x);
            if (!caPid)
                continue;
            const std::optional<uint16_t> out = take(*caPid, PidKindEcm, {});
            if (!out)
                return false;
            // A descriptor whose PID does not change keeps its bytes. Otherwise it is split and
            // put together again with the new PID and the same system and data.
            if (*out != *caPid) {
                QString system, pidText, data;
                psi::SplitCaDescriptor(x, system, pidText, data);
                psi::SetCaDescriptorData(x, system, hex4(*out), data);
            }
        }
        return true;
    };
    // PIDs are claimed in the order PMT, PCR, programme ECMs, then for each stream its ECMs before
    // its own PID. Changing the order can change which element keeps its input PID when they
    // compete.
    const uint16_t pmtPid = pidOf(patEntry->pid);
    std::optional<uint16_t> outPmtPid = take(pmtPid, PidKindPmt, {});
    bool ok = bool(outPmtPid);
    if (ok) {
        const std::optional<uint16_t> pcr = take(pidOf(copy->pcr_pid), PidKindPcr, {});
        ok = bool(pcr);
        if (ok)
            PsiSet16(copy->pcr_pid, *pcr);
    }
    ok = ok && takeCa(copy->descriptors);
    for (TStreamInfo* s = copy->streams; ok && s; s = s->next) {
        // Once a request fails, the checks on ok keep later ones from being made, so the failure
        // is not overwritten by a success.
        ok = takeCa(s->descriptors);
        const std::optional<uint16_t> es = ok ? take(pidOf(s->elementary_pid), PidKindStream, {}) : std::nullopt;
        ok = bool(es);
        if (ok)
            PsiSet16(s->elementary_pid, *es);
    }
    // Restored ahead of the failure test, so the listener is back in place on both ways out.
    OnPidLineAdded = std::move(savedCallback);
    if (!ok) {
        FreePmt(copy);
        FreeServiceList(record);
        // Until here only the PID map and the PID lines of this output were changed, so putting
        // these two back undoes the attempt.
        d.PidMaps[ordinal] = savedMaps;
        d.PidLists[output] = savedLines;
        return TTransferResult::NoOutputPid;
    }
    // Passes on the collected lines now that the additions stand; the lines themselves are already
    // in d.PidLists.
    if (OnPidLineAdded)
        for (const QString& line : lines)
            OnPidLineAdded(output, line);

    // Program map entry.
    const int at = 2 + 5 * count;
    // The new entry goes into the slot after the last counted one: with one entry present it
    // starts at byte 7. The count is raised last.
    programMap[at] = uint8_t(input);
    set16(programMap, at + 1, PsiGet16(patEntry->program_number));
    set16(programMap, at + 3, n);
    set16(programMap, 0, uint16_t(count + 1));

    // PMT copy.
    PsiSet16(copy->program_number, n);
    // Ownership goes to KeptCopies, while the PMT list further down gets a plain pointer.
    d.KeptCopies.Pmts.push_back(copy);

    // PAT.
    auto* entry = new TPatInfo{};
    PsiSet16(entry->program_number, n);
    PsiSet16(entry->pid, *outPmtPid);
    d.KeptCopies.PatEntries.push_back(entry);
    if (d.PatLists[output].empty())
        d.PatLists[output].push_back(nullptr);
    // Must be filled before the SDT step, which reads the last transport stream id from this list.
    // The first output defaults to 1.
    if (d.PatTsIds[output].empty())
        d.PatTsIds[output].push_back(uint32_t(ordinal + 1));
    if (d.PatLists[output][0]) {
        appendAtTail(d.PatLists[output][0], entry);
    } else {
        // A PAT started from nothing gets a network entry ahead of the programme: number 0,
        // pointing at 0010, the PID that carries the NIT. RemoveProgramFromPat drops it again when
        // it is left alone.
        auto* network = new TPatInfo{};
        PsiSet16(network->pid, 0x0010);
        network->next = entry;
        d.KeptCopies.PatEntries.push_back(network);
        d.PatLists[output][0] = network;
    }
    d.PmtLists[output].push_back(copy);

    // SDT.
    if (d.SdtActual[output].empty())
        d.SdtActual[output].push_back(nullptr);
    d.KeptCopies.Services.push_back(record);
    if (TSdtInfo* sdt = d.SdtActual[output][0]) {
        // Joins the existing SDT, whose ids stay untouched; the ids are set only where a new SDT
        // is made below.
        appendAtTail(sdt->services, record);
    } else {
        sdt = new TSdtInfo{};
        PsiSet16(sdt->transport_stream_id, uint16_t(d.PatTsIds[output].back()));
        PsiSet16(sdt->original_network_id, DefaultOriginalNetworkId(output));
        sdt->services = record;
        d.KeptCopies.Sdts.push_back(sdt);
        d.SdtActual[output][0] = sdt;
    }
    return TTransferResult::Added;
}

// Takes one CAT entry, not the list behind it. The PID is settled before anything is copied, so a
// refusal leaves the output unchanged.
TTransferResult TProgramTransfer::PassCaSystem(const TCatInfo* record, int input, int output) {
    if (!record || !isOutput(output) || !validChannel(input))
        return TTransferResult::NoTable;
    const int ordinal = ordinalOf(output);
    const uint16_t inputPid = pidOf(record->ca_pid);
    const std::optional<uint16_t> out = AllocateOutputPid(inputPid, inputPid, output, input);
    if (!out)
        return TTransferResult::NoOutputPid;
    TCatInfo* copy = CopyCatList(record, true);
    // The copy becomes the new tail of the output's list and must end it.
    copy->next = nullptr;
    PsiSet16(copy->ca_pid, *out);
    // The name holds the CA system id as hex text. PrunePidMappings parses it back to look for the
    // PID under that system, so the format is not just for display.
    AddPidMapping(input, ordinal, true, PidKindEmm, hex4(PsiGet16(record->ca_system_id)), *out, inputPid);
    d.KeptCopies.CaRecords.push_back(copy);
    if (d.CatLists[output].empty())
        d.CatLists[output].push_back(nullptr);
    appendAtTail(d.CatLists[output][0], copy);
    return TTransferResult::Added;
}

void TProgramTransfer::AddPidMapping(int input, int ordinal, bool listIt, uint8_t kind, const QString& name,
                                     uint16_t outputPid, uint16_t inputPid) {
    // Takes an ordinal, not a channel, and an ordinal without a map is ignored.
    if (ordinal < 0 || ordinal >= int(d.PidMaps.size()))
        return;
    TPIDS& maps = d.PidMaps[ordinal];
    for (const TPID& e : maps)
        if (e.InputChannel == input && inputPidOf(e) == inputPid && outputPidOf(e) == outputPid && e.Kind != kind &&
            e.Name != name)
            return;
    TPID e;
    e.InputChannel = uint8_t(input);
    e.OutputOrdinal = uint8_t(ordinal);
    e.InputPid[0] = uint8_t(inputPid >> 8);
    e.InputPid[1] = uint8_t(inputPid & 0xFF);
    e.OutputPid[0] = uint8_t(outputPid >> 8);
    e.OutputPid[1] = uint8_t(outputPid & 0xFF);
    e.Name = name;
    e.Kind = kind;
    maps.push_back(e);
    // Without listIt the mapping is stored silently: no text line and no callback.
    // RebuildOutputPidList will still list it.
    if (!listIt)
        return;
    const int channel = d.InputCount + ordinal;
    const QString line = PidLineText(InputWord, e);
    if (channel < int(d.PidLists.size()))
        d.PidLists[channel].append(line);
    if (OnPidLineAdded)
        OnPidLineAdded(channel, line);
}

// ---- removing ----

void TProgramTransfer::RemoveProgramFromPat(int output, uint16_t number) {
    if (!isOutput(output))
        return;
    PPAT_INFOS& pat = d.PatLists[output];
    if (pat.empty())
        return;
    // The survivors are collected before any link is rewritten, since the walk depends on those
    // links. Removed entries are not freed and keep their old next pointer.
    std::vector<TPatInfo*> kept;
    for (TPatInfo* p = pat[0]; p; p = p->next)
        if (PsiGet16(p->program_number) != number)
            kept.push_back(p);
    // A lone network entry describes no program.
    if (kept.size() == 1 && PsiGet16(kept[0]->program_number) == 0)
        kept.clear();
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i]->next = i + 1 < kept.size() ? kept[i + 1] : nullptr;
    pat[0] = kept.empty() ? nullptr : kept[0];
}

// Takes the pointers out of the list; the PMT records live on with their owner.
void TProgramTransfer::RemoveProgramFromPmts(int output, uint16_t number) {
    if (!isOutput(output))
        return;
    PPMT_INFOS& pmts = d.PmtLists[output];
    std::erase_if(pmts, [number](const TPmtInfo* p) { return p && PsiGet16(p->program_number) == number; });
}

void TProgramTransfer::RemoveProgramFromSdt(int output, uint16_t number) {
    if (!isOutput(output))
        return;
    PSDT_INFOS& sdts = d.SdtActual[output];
    if (sdts.empty() || !sdts[0])
        return;
    // Relinked in the same way as the PAT, and only in the output's first SDT.
    std::vector<TServiceInfo*> kept;
    for (TServiceInfo* s = sdts[0]->services; s; s = s->next)
        if (PsiGet16(s->service_id) != number)
            kept.push_back(s);
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i]->next = i + 1 < kept.size() ? kept[i + 1] : nullptr;
    sdts[0]->services = kept.empty() ? nullptr : kept[0];
    // The slot is set to null rather than erased, and AddProgramToOutput builds a new SDT in it
    // when needed.
    if (kept.empty())
        sdts[0] = nullptr;
}

void TProgramTransfer::RemoveProgramFromMap(int output, uint16_t number) {
    if (!isOutput(output))
        return;
    TProgramMap& map = d.ProgramMaps[ordinalOf(output)];
    std::vector<TProgramMapEntry> kept;
    // Goes over all slots and ignores the stored count. An output number of 0 marks an unused
    // slot, which holds because writeProgramMap clears what it does not fill.
    for (int i = 0; i < ProgramMapEntries; ++i) {
        const TProgramMapEntry e = ProgramMapEntry(map, i);
        if (e.OutputNumber != number && e.OutputNumber != 0)
            kept.push_back(e);
    }
    writeProgramMap(map, kept);
}

// Packs the entries from slot 0 on and sets the count to match. The caller must not pass more than
// ProgramMapEntries; both callers take theirs from the map itself.
void TProgramTransfer::writeProgramMap(TProgramMap& map, const std::vector<TProgramMapEntry>& entries) {
    // Clearing first removes what a longer earlier map left behind the new end.
    map.fill(0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const int at = 2 + 5 * int(i);
        map[at] = uint8_t(entries[i].InputChannel);
        set16(map, at + 1, entries[i].InputNumber);
        set16(map, at + 3, entries[i].OutputNumber);
    }
    set16(map, 0, uint16_t(entries.size()));
}

// Drops map entries that no longer link two existing programmes, going by the PMTs on both sides.
// The tables are only read, so removals from them have to come first.
void TProgramTransfer::CompactOutputPrograms(int output) {
    if (!isOutput(output))
        return;
    auto hasPmt = [this](int channel, uint16_t number) {
        for (const TPmtInfo* p : d.PmtLists[channel])
            if (p && PsiGet16(p->program_number) == number)
                return true;
        return false;
    };
    TProgramMap& map = d.ProgramMaps[ordinalOf(output)];
    // The stored count is limited to the real slots, so a count that is too high cannot lead the
    // reads past the map.
    const int count = std::min(ProgramMapCount(map), ProgramMapEntries);
    std::vector<TProgramMapEntry> kept;
    for (int i = 0; i < count; ++i) {
        const TProgramMapEntry e = ProgramMapEntry(map, i);
        // Only a match in all three fields is a repeat; one input programme sent out under two
        // numbers keeps both entries.
        const bool repeated = std::any_of(kept.begin(), kept.end(), [&](const TProgramMapEntry& k) {
            return k.InputChannel == e.InputChannel && k.InputNumber == e.InputNumber &&
                   k.OutputNumber == e.OutputNumber;
        });
        // The order matters: the input channel is checked before hasPmt uses it as an index.
        if (e.InputNumber != 0 && e.OutputNumber != 0 && hasPmt(output, e.OutputNumber) &&
            e.InputChannel < d.InputCount && validChannel(e.InputChannel) && hasPmt(e.InputChannel, e.InputNumber) &&
            !repeated)
            kept.push_back(e);
    }
    writeProgramMap(map, kept);
}

// Program is the number that AssociationProgramNumber returns for the entry, and byte 4 is matched
// with the output's ordinal, so the same stream on another output keeps its association.
void TProgramTransfer::RemoveCaAssociationsOfStream(uint16_t esPid, uint16_t program, int ordinal) {
    std::erase_if(d.CaAssociations, [&](const TCaAssociation& a) {
        return a[4] == ordinal && d.AssociationProgramNumber(a) == program &&
               TTsEditorData::AssociationEsPid(a) == esPid;
    });
}

void TProgramTransfer::RemoveCaAssociationsOfProgram(uint16_t program, int ordinal) {
    std::erase_if(d.CaAssociations, [&](const TCaAssociation& a) {
        return a[4] == ordinal && d.AssociationProgramNumber(a) == program;
    });
}

// Returns output numbers, in the order of the input's PAT. With input programme 5 mapped to 5 and
// 12, both are listed; a programme that is not mapped adds nothing.
std::vector<uint16_t> TProgramTransfer::ProgramsOfInput(int input, int output) const {
    std::vector<uint16_t> numbers;
    if (!validChannel(input) || !isOutput(output))
        return numbers;
    const TProgramMap& map = d.ProgramMaps[ordinalOf(output)];
    const int count = std::min(ProgramMapCount(map), ProgramMapEntries);
    for (const TPatInfo* list : d.PatLists[input])
        for (const TPatInfo* p = list; p; p = p->next) {
            const uint16_t program = PsiGet16(p->program_number);
            // Number 0 is the network entry, not a programme.
            if (program == 0)
                continue;
            for (int i = 0; i < count; ++i) {
                const TProgramMapEntry e = ProgramMapEntry(map, i);
                if (e.InputChannel == input && e.InputNumber == program)
                    numbers.push_back(e.OutputNumber);
            }
        }
    return numbers;
}

// Drops mappings whose output PID no table of the output uses any more. Run before the programme
// is out of the tables, it would find the PIDs still in use and keep them. Entries of the user
// kind stay regardless.
void TProgramTransfer::PrunePidMappings(int output) {
    if (!isOutput(output))
        return;
    std::erase_if(d.PidMaps[ordinalOf(output)], [&](const TPID& e) {
        if (e.Kind == PidKindUser)
            return false;
        std::optional<uint16_t> system;
        bool ok = false;
        // An EMM mapping counts as used only under its own CA system, read from the name as hex.
        // If the name does not parse, the system stays empty and the PID is looked up without that
        // filter.
        if (e.Kind == PidKindEmm) {
            const uint16_t v = uint16_t(e.Name.toUInt(&ok, 16));
            if (ok)
                system = v;
        }
        return !tablesUse(output, outputPidOf(e), system);
    });
}

// True means the line could be parsed, even if no mapping matched. The text line itself stays in
// d.PidLists for the caller to remove or rebuild.
bool TProgramTransfer::RemovePidLine(int output, const QString& line) {
    if (!isOutput(output))
        return false;
    // Each mark is searched for behind the one before it. The first equals sign ends the input
    // word, so that word must not contain one itself.
    const int eq = line.indexOf('=');
    const int semi = line.indexOf(';', eq + 1);
    const int arrow = line.indexOf("->", semi + 1);
    if (eq < 0 || semi < 0 || arrow < 0)
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    // The text counts inputs from 1, the map from 0: "=1;0100->002A" looks for channel 0, input
    // PID 0100 and output PID 002A.
    const int channel = line.mid(eq + 1, semi - eq - 1).toInt(&ok1) - 1;
    const uint16_t inputPid = uint16_t(line.mid(semi + 1, arrow - semi - 1).toUInt(&ok2, 16));
    const uint16_t outputPid = uint16_t(line.mid(arrow + 2).toUInt(&ok3, 16));
    if (!ok1 || !ok2 || !ok3)
        return false;
    // Kind and name are not in the line, so all mappings with these three values go, for example a
    // PCR and a stream sharing one PID.
    std::erase_if(d.PidMaps[ordinalOf(output)], [&](const TPID& e) {
        return e.InputChannel == channel && inputPidOf(e) == inputPid && outputPidOf(e) == outputPid;
    });
    return true;
}

// ---- PID list ----

void TProgramTransfer::RebuildOutputPidList(int output) {
    if (!isOutput(output) || output >= int(d.PidLists.size()))
        return;
    QStringList& lines = d.PidLists[output];
    lines.clear();
    // One line per mapping in map order, so PIDs mapped under two kinds appear twice.
    // OnPidLineAdded is not called, so a window has to reread the list itself.
    for (const TPID& e : d.PidMaps[ordinalOf(output)])
        lines.append(PidLineText(InputWord, e));
}

// Roles are strung together without choosing one: a PID that is both PCR and a stream gives
// "_Pcr_pid" followed by "_" and the stream type's name. The text for an unknown PID appears only
// when no role was found.
QString TProgramTransfer::PidRoleText(uint16_t pid, int channel, const QString& unknown) const {
    QString roles;
    if (pid == 0x0011)
        roles += "SDT/BAT";
    else if (pid == 0x0001)
        roles += "CAT";
    else if (pid == 0x0000)
        roles += "PAT";
    if (validChannel(channel)) {
        for (const TPatInfo* list : d.PatLists[channel])
            for (const TPatInfo* p = list; p; p = p->next)
                if (pidOf(p->pid) == pid)
                    roles += PsiGet16(p->program_number) != 0 ? "_Pmt_pid" : "NIT";
        // caPidOf gives nothing for other descriptors, and an empty optional does not equal any
        // PID, so they need no separate test.
        auto ecm = [&](const TDescriptorInfo* list) {
            for (; list; list = list->next)
                if (caPidOf(list) == pid)
                    roles += "_Ecm_pid";
        };
        for (const TPmtInfo* pmt : d.PmtLists[channel]) {
            if (!pmt)
                continue;
            if (pidOf(pmt->pcr_pid) == pid)
                roles += "_Pcr_pid";
            ecm(pmt->descriptors);
            for (const TStreamInfo* s = pmt->streams; s; s = s->next) {
                if (pidOf(s->elementary_pid) == pid)
                    roles += "_" + psi::StreamTypeName(s->stream_type);
                ecm(s->descriptors);
            }
        }
        for (const TCatInfo* list : d.CatLists[channel])
            for (const TCatInfo* c = list; c; c = c->next)
                if (pidOf(c->ca_pid) == pid)
                    roles += "_Emm_pid";
    }
    return hex4(pid) + ":" + (roles.isEmpty() ? unknown : roles);
}
