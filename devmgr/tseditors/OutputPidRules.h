#pragma once
// The output editor's rules over its node data, without the window: which
// output PIDs a checked programme or CA entry takes, when two of them clash,
// how a remap of one input PID spreads over an input, the output programme
// numbers and the renumbering of a whole output.
//
// The editor hands the rules a view of its tree (TOutputView): every
// programme and CA entry in tree order with its input and check state.
#include "sectora/PsiRecords.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// What a node of the output tree carries. Each owns the records it points to.
struct TOutputNodeData {
    virtual ~TOutputNodeData() = default;
};

// Six references: the programme as it arrives at the input, then as it leaves
// the output. The services may be missing.
struct ProgramNodeData : TOutputNodeData {
    TPmtInfo* InputPmt = nullptr;
    TPatInfo* InputPat = nullptr;
    TServiceInfo* InputService = nullptr;
    TPmtInfo* OutputPmt = nullptr;
    TPatInfo* OutputPat = nullptr;
    TServiceInfo* OutputService = nullptr;
    ~ProgramNodeData() override;
};

// A stream of the programme: records inside the programme's input and output
// PMT, owned by those.
struct StreamNodeData : TOutputNodeData {
    TStreamInfo* Input = nullptr;
    TStreamInfo* Output = nullptr;
};

struct CatNodeData : TOutputNodeData {
    TCatInfo* Input = nullptr;
    TCatInfo* Output = nullptr;
    ~CatNodeData() override;
};

struct NitNodeData : TOutputNodeData {
    TNitInfo* Nit = nullptr;
    ~NitNodeData() override;
};

enum class TPidKind { Pmt, Pcr, Stream, Ecm, Emm };

// One PID a programme or CA entry takes on the output.
struct TPidElement {
    TPidKind Kind = TPidKind::Pmt;
    // The node that owns it: the programme (PMT, PCR, ECM), the stream, the
    // CA entry (EMM).
    const TOutputNodeData* Owner = nullptr;
    // The programme it belongs to; null for a CA entry.
    const ProgramNodeData* Program = nullptr;
    int Input = -1; // none: -1
    uint16_t InputPid = 0;
    // Two bytes, high first; an ECM PID keeps the three bits above its 13.
    uint8_t* OutputField = nullptr;

    uint16_t OutputPid() const;
    void SetOutputPid(uint16_t pid) const;
};

struct TOutputProgram {
    int Input = -1;
    bool Checked = false;
    ProgramNodeData* Data = nullptr;
    std::vector<StreamNodeData*> Streams; // in child order
};

struct TOutputCat {
    int Input = -1; // none when the entry's text does not start with a number
    bool Checked = false;
    CatNodeData* Data = nullptr;
};

// Output PIDs run 0020..1FFE; after 1FFE comes 0020. Programme numbers run
// 1..FFFF; after FFFF comes 1.
uint16_t NextOutputPid(uint16_t pid);
uint16_t NextProgramNumber(uint16_t number);
// From start on, the first value `taken` refuses, stepping as above, one
// whole round of the range at most; nothing when every value is taken.
// `taken` may replace the candidate it is asked about and then answer false.
std::optional<uint16_t> FirstFreeOutputPid(uint16_t start, const std::function<bool(uint16_t&)>& taken);
std::optional<uint16_t> FirstFreeProgramNumber(uint16_t start, const std::function<bool(uint16_t&)>& taken);

// The programme number in all three output records that exist.
void SetOutputProgramNumber(ProgramNodeData& p, uint16_t number);
uint16_t OutputProgramNumber(const ProgramNodeData& p);
uint16_t InputProgramNumber(const ProgramNodeData& p);

class TOutputView {
public:
    std::vector<TOutputProgram> Programs; // inputs in order, their programmes in order
    std::vector<TOutputCat> Cats;

    // The elements of a programme in the order they are handed out: PMT PID,
    // PCR PID, the ECM PIDs of the programme's CA descriptors, then per stream
    // its PID and the ECM PIDs of its CA descriptors.
    static std::vector<TPidElement> ElementsOf(const TOutputProgram& p);
    static std::vector<TPidElement> ElementsOf(const TOutputCat& c);
    // An element by owner and kind (the first ECM of a programme for Ecm);
    // Kind stays Pmt and OutputField null when there is none.
    TPidElement ElementOf(const TOutputNodeData* owner, TPidKind kind) const;
    const TOutputProgram* ProgramOf(const TOutputNodeData* data) const;

    // Is output PID `pid` taken for an element like `x`? Only elements of
    // checked entries count; two may share an output PID only when they carry
    // the same input PID of the same input. An element without an input
    // finds everything free.
    bool IsOutputPidTaken(uint16_t pid, const TPidElement& x) const;
    // Every element of x's input (checked or not) and of x's own entry whose
    // input PID is inputPid gets outputPid; 1FFF stays 1FFF.
    void ApplyPidRemap(uint16_t inputPid, uint16_t outputPid, const TPidElement& x);
    // x's output PID, moved on to the first PID not taken for it, remapped
    // over its input. False when no PID is free: nothing changes.
    bool FindFreePid(const TPidElement& x);

    // Another checked programme has this output programme number.
    bool IsProgramNumberTaken(uint16_t number, const ProgramNodeData* x) const;
    // From x's output number on, the first free one, written to its output
    // records. False when none is free: nothing changes.
    bool AssignProgramNumber(ProgramNodeData& x);
    // The number of progress steps of AllocateOutputPids.
    int AllocationSteps() const { return int(Programs.size() + Cats.size()); }
    // Renumbers every programme (checked or not) from 1 and every element
    // from 002A on, then the CA entries' EMM PIDs; `step` after each entry.
    // A number that comes out equal to the programme's input number is not
    // written: the output number stays what it was.
    void AllocateOutputPids(const std::function<void()>& step);

private:
    // The output PIDs of the checked entries' elements that x may not share.
    template <class F>
    void forEachBlocking(const TPidElement& x, const F& f) const;
};
