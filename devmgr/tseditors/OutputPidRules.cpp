/*
 * Turns the output tree into a run of PID elements, each tying an input PID to the two output
 * bytes it is written into, and answers clash, search and remap questions over that run. The two
 * forEachOf overloads produce the elements; lookups, the blocking test and remaps are callbacks
 * handed to them, so a remap writes straight into the output records. FindFreePid gathers the
 * blocked PIDs, searches on from the present one and then remaps. AllocateOutputPids counts PIDs
 * upward instead of searching.
 */
#include "devmgr/tseditors/OutputPidRules.h"

namespace {

constexpr uint16_t kFirstPid = 0x0020;
constexpr uint16_t kLastPid = 0x1FFE;
constexpr uint16_t kNullPid = 0x1FFF;
constexpr int kPidCount = kLastPid - kFirstPid + 1;

// The PID is the low 13 bits of payload bytes 2 and 3: E1 23 gives 0123. Call isCa first, since
// neither the pointer nor the length is tested here.
uint16_t caPid(const TDescriptorInfo* d) {
    return uint16_t(((d->payload[2] & 0x1F) << 8) | d->payload[3]);
}
// Four payload bytes are the least that lets caPid read bytes 2 and 3 and lets SetOutputPid write
// them.
bool isCa(const TDescriptorInfo* d) {
    return d && d->descriptor_tag == 0x09 && d->payload && d->descriptor_length >= 4;
}

// Input and output descriptor lists side by side: an ECM element where both
// are CA descriptors.
template <class F>
void forEachEcm(const TDescriptorInfo* in, TDescriptorInfo* out, const TOutputNodeData* owner,
                const ProgramNodeData* program, int input, const F& f) {
    // The lists are paired by position, not by content, and the walk ends with the shorter one. An
    // output list whose order no longer matches the input's would pair the wrong PIDs.
    for (; in && out; in = in->next, out = out->next)
        if (isCa(in) && isCa(out))
            f(TPidElement{TPidKind::Ecm, owner, program, input, caPid(in), out->payload + 2});
}

// The order of the calls is the numbering order of AllocateOutputPids. A record missing on either
// side drops its elements, so a callback can rely on the output field being there.
template <class F>
void forEachOf(const TOutputProgram& p, const F& f) {
    ProgramNodeData* d = p.Data;
    if (!d)
        return;
    if (d->InputPat && d->OutputPat)
        f(TPidElement{TPidKind::Pmt, d, d, p.Input, PsiGet16(d->InputPat->pid), d->OutputPat->pid});
    if (d->InputPmt && d->OutputPmt) {
        f(TPidElement{TPidKind::Pcr, d, d, p.Input, PsiGet16(d->InputPmt->pcr_pid), d->OutputPmt->pcr_pid});
        forEachEcm(d->InputPmt->descriptors, d->OutputPmt->descriptors, d, d, p.Input, f);
    }
    for (StreamNodeData* s : p.Streams) {
        if (!s || !s->Input || !s->Output)
            continue;
        f(TPidElement{TPidKind::Stream, s, d, p.Input, PsiGet16(s->Input->elementary_pid),
                      s->Output->elementary_pid});
        // The ECMs of a stream are owned by the programme, not by the stream, so forEachBlocking
        // treats all ECMs of one programme as one owner and kind.
        forEachEcm(s->Input->descriptors, s->Output->descriptors, d, d, p.Input, f);
    }
}

template <class F>
void forEachOf(const TOutputCat& c, const F& f) {
    if (c.Data && c.Data->Input && c.Data->Output)
        f(TPidElement{TPidKind::Emm, c.Data, nullptr, c.Input, PsiGet16(c.Data->Input->ca_pid),
                      c.Data->Output->ca_pid});
}

} // namespace

// Only the programme's records are freed here. Stream nodes point into these PMTs and must not be
// used afterwards.
ProgramNodeData::~ProgramNodeData() {
    FreePmt(InputPmt);
    FreePmt(OutputPmt);
    FreePatList(InputPat);
    FreePatList(OutputPat);
    FreeServiceList(InputService);
    FreeServiceList(OutputService);
}

CatNodeData::~CatNodeData() {
    FreeCatList(Input);
    FreeCatList(Output);
}

NitNodeData::~NitNodeData() {
    FreeNit(Nit);
}

uint16_t TPidElement::OutputPid() const {
    if (!OutputField)
        return 0;
    // An ECM field shares its first byte with three other bits, which must not leak into the PID.
    // Other kinds are read as a full 16-bit value.
    const int mask = Kind == TPidKind::Ecm ? 0x1F : 0xFF;
    return uint16_t(((OutputField[0] & mask) << 8) | OutputField[1]);
}

void TPidElement::SetOutputPid(uint16_t pid) const {
    if (!OutputField)
        return;
    // Keeps the upper three bits of a CA descriptor's byte: field E0 29 set to 1234 becomes F2 34.
    // This holds for PIDs up to 1FFF; a larger one would spill into the kept bits.
    const uint8_t keep = Kind == TPidKind::Ecm ? (OutputField[0] & 0xE0) : 0;
    OutputField[0] = uint8_t(keep | (pid >> 8));
    OutputField[1] = uint8_t(pid & 0xFF);
}

uint16_t NextOutputPid(uint16_t pid) {
    // Computed as int so that FFFF steps to 10000 and wraps like the rest instead of becoming 0. A
    // value below the range also lands on its start: 0010 gives 0020.
    const int next = pid + 1;
    return next >= kFirstPid && next <= kLastPid ? uint16_t(next) : kFirstPid;
}

uint16_t NextProgramNumber(uint16_t number) {
    // Zero is skipped because a PAT uses programme number 0 for the network entry.
    return number == 0xFFFF ? 1 : uint16_t(number + 1);
}

namespace {
// The start itself may lie outside the range, so one more than its size.
std::optional<uint16_t> firstFree(uint16_t value, int rangeSize, uint16_t (*next)(uint16_t),
                                  const std::function<bool(uint16_t&)>& taken) {
    // The value goes to the callback by reference, so a replacement made there is what gets
    // returned or stepped on from. With a range of N the callback is asked at most N + 1 times.
    for (int tried = 0; taken(value); ++tried) {
        if (tried >= rangeSize)
            return std::nullopt;
        value = next(value);
    }
    return value;
}
} // namespace

std::optional<uint16_t> FirstFreeOutputPid(uint16_t start, const std::function<bool(uint16_t&)>& taken) {
    return firstFree(start, kPidCount, NextOutputPid, taken);
}

std::optional<uint16_t> FirstFreeProgramNumber(uint16_t start, const std::function<bool(uint16_t&)>& taken) {
    return firstFree(start, 0xFFFF, NextProgramNumber, taken);
}

void SetOutputProgramNumber(ProgramNodeData& p, uint16_t number) {
    if (p.OutputPat)
        PsiSet16(p.OutputPat->program_number, number);
    if (p.OutputPmt)
        PsiSet16(p.OutputPmt->program_number, number);
    if (p.OutputService)
        PsiSet16(p.OutputService->service_id, number);
}

uint16_t OutputProgramNumber(const ProgramNodeData& p) {
    // Without an output PAT entry the number reads as 0, and the taken tests below then count the
    // programme under 0.
    return p.OutputPat ? PsiGet16(p.OutputPat->program_number) : 0;
}

uint16_t InputProgramNumber(const ProgramNodeData& p) {
    return p.InputPat ? PsiGet16(p.InputPat->program_number) : 0;
}

std::vector<TPidElement> TOutputView::ElementsOf(const TOutputProgram& p) {
    // The elements are copies, but their OutputField still points into the records, so a later
    // SetOutputPid on a copy changes the programme itself.
    std::vector<TPidElement> out;
    forEachOf(p, [&](const TPidElement& e) { out.push_back(e); });
    return out;
}

std::vector<TPidElement> TOutputView::ElementsOf(const TOutputCat& c) {
    std::vector<TPidElement> out;
    forEachOf(c, [&](const TPidElement& e) { out.push_back(e); });
    return out;
}

// Accepts either the programme's own node or one of its stream nodes. The pointer returned goes
// stale when Programs is changed.
const TOutputProgram* TOutputView::ProgramOf(const TOutputNodeData* data) const {
    for (const TOutputProgram& p : Programs) {
        if (p.Data == data)
            return &p;
        for (const StreamNodeData* s : p.Streams)
            if (s == data)
                return &p;
    }
    return nullptr;
}

TPidElement TOutputView::ElementOf(const TOutputNodeData* owner, TPidKind kind) const {
    TPidElement found;
    // forEachOf cannot be stopped early, so this flag makes the first match win over later ECMs of
    // the same programme.
    bool done = false;
    auto take = [&](const TPidElement& e) {
        if (!done && e.Owner == owner && e.Kind == kind) {
            found = e;
            done = true;
        }
    };
    if (const TOutputProgram* p = ProgramOf(owner))
        forEachOf(*p, take);
    for (const TOutputCat& c : Cats)
        if (c.Data == owner)
            forEachOf(c, take);
    return found;
}

template <class F>
void TOutputView::forEachBlocking(const TPidElement& x, const F& f) const {
    if (x.Input < 0)
        return;
    auto look = [&](const TPidElement& e) {
        // An element does not block itself. For an ECM this passes over the programme's other ECMs
        // too, as they have the same owner and kind.
        if (e.Owner == x.Owner && e.Kind == x.Kind)
            return;
        if (x.Kind == TPidKind::Ecm && e.Kind == TPidKind::Ecm && e.Program && e.Program == x.Program)
            return;
        // With x on input 0 and PID 0100, another element of input 0 with 0100 may share the
        // output PID, while 0100 on input 1 blocks it.
        if (e.Input != x.Input || e.InputPid != x.InputPid)
            f(e.OutputPid());
    };
    for (const TOutputProgram& p : Programs)
        if (p.Checked)
            forEachOf(p, look);
    for (const TOutputCat& c : Cats)
        if (c.Checked)
            forEachOf(c, look);
}

bool TOutputView::IsOutputPidTaken(uint16_t pid, const TPidElement& x) const {
    bool taken = false;
    forEachBlocking(x, [&](uint16_t out) { taken = taken || out == pid; });
    return taken;
}

void TOutputView::ApplyPidRemap(uint16_t inputPid, uint16_t outputPid, const TPidElement& x) {
    if (inputPid == kNullPid)
        outputPid = kNullPid;
    // Works by input PID alone, whatever the kind, so a PCR that rides on a video PID moves
    // together with the video stream.
    auto remap = [&](const TPidElement& e) {
        if (e.InputPid == inputPid)
            e.SetOutputPid(outputPid);
    };
    // The second test reaches x's own programme even when it has no input number.
    for (const TOutputProgram& p : Programs)
        if ((x.Input >= 0 && p.Input == x.Input) || (x.Program && p.Data == x.Program))
            forEachOf(p, remap);
    for (const TOutputCat& c : Cats)
        if ((x.Input >= 0 && c.Input == x.Input) || c.Data == x.Owner)
            forEachOf(c, remap);
}

bool TOutputView::FindFreePid(const TPidElement& x) {
    if (!x.OutputField)
        return true;
    // Sized for any 16-bit value, because the output PID of a non-ECM element is read without a
    // mask.
    std::vector<bool> taken(0x10000, false);
    forEachBlocking(x, [&](uint16_t out) { taken[out] = true; });
    const std::optional<uint16_t> free = FirstFreeOutputPid(x.OutputPid(), [&](uint16_t& p) { return bool(taken[p]); });
    if (!free)
        return false;
    const uint16_t pid = *free;
    // A search that ends on the input PID may leave an output PID another
    // input's element now holds: that one is written too.
    if (pid != x.InputPid || pid != x.OutputPid())
        ApplyPidRemap(x.InputPid, pid, x);
    return true;
}

bool TOutputView::IsProgramNumberTaken(uint16_t number, const ProgramNodeData* x) const {
    for (const TOutputProgram& p : Programs)
        if (p.Checked && p.Data && p.Data != x && OutputProgramNumber(*p.Data) == number)
            return true;
    return false;
}

bool TOutputView::AssignProgramNumber(ProgramNodeData& x) {
    std::vector<bool> taken(0x10000, false);
    // Gathered once, so the search costs one table lookup per number rather than a walk over all
    // programmes.
    for (const TOutputProgram& p : Programs)
        if (p.Checked && p.Data && p.Data != &x)
            taken[OutputProgramNumber(*p.Data)] = true;
    const std::optional<uint16_t> number =
        FirstFreeProgramNumber(OutputProgramNumber(x), [&](uint16_t& n) { return bool(taken[n]); });
    if (!number)
        return false;
    SetOutputProgramNumber(x, *number);
    return true;
}

void TOutputView::AllocateOutputPids(const std::function<void()>& step) {
    // The counter is stepped before use, so the first element gets 002A.
    uint16_t pidCounter = 0x0029;
    uint16_t programCounter = 1;
    for (TOutputProgram& p : Programs) {
        if (p.Data) {
            uint16_t candidate = programCounter;
            bool taken = IsProgramNumberTaken(candidate, p.Data);
            // The counter moves in step with the candidate, here and in the loop, and ends one
            // past it. If 1 and 2 are held by other checked programmes, this one gets 3 and the
            // next starts at 4.
            programCounter = NextProgramNumber(programCounter);
            for (int tried = 0; taken && tried <= 0xFFFF; ++tried) {
                candidate = NextProgramNumber(candidate);
                taken = IsProgramNumberTaken(candidate, p.Data);
                programCounter = NextProgramNumber(programCounter);
            }
            // Every number taken: the programme keeps its own. A candidate
            // equal to the input number leaves the output number as it is.
            if (!taken && candidate != InputProgramNumber(*p.Data))
                SetOutputProgramNumber(*p.Data, candidate);
            for (const TPidElement& e : ElementsOf(p)) {
                pidCounter = NextOutputPid(pidCounter);
                // Elements with the same input PID stay equal and the last one decides: if PCR and
                // video share 0101, the PCR step writes 002B to both and the video step then
                // writes 002C to both. An input PID of 1FFF uses up a count but is written as
                // 1FFF.
                ApplyPidRemap(e.InputPid, pidCounter, e);
            }
        }
        if (step)
            step();
    }
    for (TOutputCat& c : Cats) {
        for (const TPidElement& e : ElementsOf(c)) {
            pidCounter = NextOutputPid(pidCounter);
            ApplyPidRemap(e.InputPid, pidCounter, e);
        }
        if (step)
            step();
    }
}
