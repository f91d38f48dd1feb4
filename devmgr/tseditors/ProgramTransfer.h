#pragma once
// The transport-stream editor's tables and the rules that take programs and
// CA systems from its inputs into its outputs, without the window: program
// number and output PID allocation, the PID remap entries of each output and
// their list lines, and removing programs again.
//
// Channel indexes run over the inputs first (0 .. InputCount-1), then the
// outputs; an output's ordinal is its channel less InputCount.
#include "devmgr/tseditors/TPid.h"
#include "sectora/PsiRecords.h"

#include <QString>
#include <QStringList>

#include <array>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Records made for outputs. The editor owns them and frees them when it goes:
// nothing else refers to them then (tree nodes carry no records). Records
// unlinked from an output's lists are kept here too, not freed on the spot.
// A copy may be linked at the tail of a list someone else parsed into an
// output: whoever frees those parsed records frees them one by one, not the
// whole list.
class TKeptCopies {
public:
    TKeptCopies() = default;
    TKeptCopies(const TKeptCopies&) = delete;
    TKeptCopies& operator=(const TKeptCopies&) = delete;
    ~TKeptCopies();

    std::vector<TPatInfo*> PatEntries;  // entries only; `next` links other kept entries
    std::vector<TPmtInfo*> Pmts;        // with their descriptors and streams
    std::vector<TServiceInfo*> Services; // with their descriptors, not `next`
    std::vector<TCatInfo*> CaRecords;   // with their private data, not `next`
    std::vector<TNitInfo*> Nits;        // with their descriptors and entries
    std::vector<TSdtInfo*> Sdts;        // headers; services are kept apart
    // Unlinked from a list, each alone (its `next` is null).
    std::vector<TDescriptorInfo*> Descriptors;
    std::vector<TStreamInfo*> Streams;
    std::vector<TTsInfo*> TsEntries;
};

// What the editors of one design do differently: the single-channel
// multiplexer's editor keeps the defaults; the IP-to-QAM unit's and the
// scrambling multiplexer's channel editors set their own.
struct TTsEditorLayout {
    // 0: one input root "Input"; n: one root per n inputs ("Input: 1---8").
    int InputGroupSize = 0;
    // No root at all when there is no input, outputs or not.
    bool OutputRootNeedsInputs = false;
    // Outputs 1-2, 3-4, ... share one PID space.
    bool PairedOutputs = false;
    // AutoSort starts every PID search at 0020 (else it moves program
    // numbers only).
    bool AutoSortMovesPids = true;
    // CA associations: a 16-bit AC index at bytes 6-7 and the program number
    // at 8-9; else an 8-bit AC index at 6 and the program number at 7-8.
    bool WideAcIndex = false;
    // A tree built again with the same counts keeps versions, TS ids and
    // rates; else everything starts anew.
    bool KeepChannelValues = false;
    // Every output's program table and PID map start empty at each build.
    bool EmptyOutputsOnBuild = false;
    // Per-output TDT and TOT insertion boxes.
    bool TimeTableBoxes = false;
    // The PMT group opens whenever a program is shown under it.
    bool ExpandPmtGroup = false;
    // CA lists of a channel are merged into one before they are shown.
    bool MergeCatLists = false;
    // Blue node texts on grey selection backgrounds.
    bool CustomDraw = false;
    // A double click on the empty label shows "Send PMT".
    bool SendPmtLabel = true;
    // The six read, search and save buttons (else read and search only).
    bool SixButtons = false;
    // Network PID shown for a PAT without a program-0 entry (what its
    // section carries); empty shows nothing.
    QString DefaultNetworkPid;
    // Programs an output takes (its program map holds ProgramMapEntries).
    int MaxOutputPrograms = 100;
    // An input's CA record is offered to an output unless the output maps
    // its EMM PID from that input already, under the same CA system name
    // (else whatever the name).
    bool CaOfferComparesSystem = true;
    // A new AC index reaches every stream of the program sharing the
    // stream's ECM PID under the set (else the stream's own associations).
    bool AcIndexByEcmPid = false;
    // A private descriptor added to a stream opens the stream node; a new
    // NIT opens with everything below it (else the table node only).
    bool ExpandWhatMenusAdd = false;
    // A program number is read as the integer check reads it: decimal or
    // "$" hex (else decimal digits only).
    bool ProgramNumberTakesHexForm = false;
};

// Scrambling records, bytes high first.
constexpr int CaSetSize = 261;          // CA_system_id, EMM PID, length, private data
constexpr int CaAssociationSize = 10;   // ES PID, ECM PID, output, CA set, AC index, program number
constexpr int AccessCriteriaSize = 514; // AC length, AC data, ECM length, ECM private data
using TCaSet = std::array<uint8_t, CaSetSize>;
using TCaAssociation = std::array<uint8_t, CaAssociationSize>;
using TAccessCriteria = std::array<uint8_t, AccessCriteriaSize>;

struct TTsEditorData {
    TTsEditorLayout Layout;
    int InputCount = 0;
    int OutputCount = 0;
    int ChannelCount() const { return InputCount + OutputCount; }
    bool IsOutputChannel(int channel) const { return channel >= InputCount && channel < ChannelCount(); }

    std::vector<PPAT_INFOS> PatLists;
    TArray_of_Array_of_Unit PatTsIds;
    std::vector<PCAT_INFOS> CatLists;
    std::vector<PPMT_INFOS> PmtLists;
    std::vector<PSDT_INFOS> SdtActual;
    std::vector<PSDT_INFOS> SdtOther;
    std::vector<PNIT_INFOS> NitActual;
    std::vector<PNIT_INFOS> NitOther;
    std::vector<PEIT_INFOS> EitActual;
    std::vector<PEIT_INFOS> EitActualSchedule;
    std::vector<PEIT_INFOS> EitOther;
    std::vector<PEIT_INFOS> EitOtherSchedule;
    std::vector<QStringList> PidLists;
    std::vector<uint32_t> Versions;
    TRateS Rates;

    // Per output (index = output ordinal).
    std::vector<TProgramMap> ProgramMaps;
    std::vector<TPIDS> PidMaps;
    std::vector<bool> SendSdt;
    std::vector<bool> SendNit;
    // Per input.
    std::vector<bool> SendPmt;

    bool AutoSort = false;
    bool ScrambleSelect = false;
    TKeptCopies KeptCopies;

    // Scrambling: the four CA sets and whether each is on, the scrambled
    // streams of every output, and the access criteria (index = AC index).
    std::array<bool, 4> CaSwitches{};
    std::array<TCaSet, 4> CaSets{};
    std::vector<TCaAssociation> CaAssociations;
    std::vector<TAccessCriteria> AccessCriteriaList;

    uint16_t CaSetEmmPid(int set) const { return uint16_t((CaSets[set][2] << 8) | CaSets[set][3]); }
    uint16_t CaSetSystemId(int set) const { return uint16_t((CaSets[set][0] << 8) | CaSets[set][1]); }
    // The fields of an association in this editor's layout.
    static uint16_t AssociationEsPid(const TCaAssociation& a) { return uint16_t((a[0] << 8) | a[1]); }
    static uint16_t AssociationEcmPid(const TCaAssociation& a) { return uint16_t((a[2] << 8) | a[3]); }
    int AssociationAcIndex(const TCaAssociation& a) const { return Layout.WideAcIndex ? (a[6] << 8) | a[7] : a[6]; }
    uint16_t AssociationProgramNumber(const TCaAssociation& a) const {
        return Layout.WideAcIndex ? uint16_t((a[8] << 8) | a[9]) : uint16_t((a[7] << 8) | a[8]);
    }
    // The output channels whose PIDs one output shares: itself, and its
    // partner when outputs go in pairs.
    std::vector<int> PidSpaceOf(int output) const;
};

// Program map block: count, then (input channel, input number, output number).
int ProgramMapCount(const TProgramMap& map);
struct TProgramMapEntry {
    int InputChannel = 0;
    uint16_t InputNumber = 0;
    uint16_t OutputNumber = 0;
};
TProgramMapEntry ProgramMapEntry(const TProgramMap& map, int index);

enum class TTransferResult {
    Added,
    NoTable,          // the path's table takes nothing
    PatMissing,       // "PATNIL"
    PmtMissing,       // "PMTNIL"
    ProgramMapFull,   // the output holds as many programs as its layout takes
    NoProgramNumber,  // every number 0001-FFFF is taken
    NoOutputPid,      // every PID 0020-1FFE is taken
};

class TProgramTransfer {
public:
    explicit TProgramTransfer(TTsEditorData& data) : d(data) {}

    // A remap entry's list line: "Input=2;0100->0021" with the word given.
    static QString PidLineText(const QString& inputWord, const TPID& entry);
    // Called with the output channel and the line of each listed entry.
    std::function<void(int channel, const QString& line)> OnPidLineAdded;
    // The word before "=" in list lines.
    QString InputWord = QStringLiteral("Input");

    // ---- lookups ----
    // A table of the channel uses the PID (a CA record only under that CA
    // system when one is given).
    bool IsPidUsedInChannel(int channel, uint16_t pid, std::optional<uint16_t> caSystemId = {}) const {
        return TablesUsePid(channel, pid, caSystemId);
    }
    bool TablesUsePid(int channel, uint16_t pid, std::optional<uint16_t> caSystemId) const;
    // An editor's own test of a channel's tables, which the free-PID test
    // and the prune run; IsPidUsedInChannel when none is set.
    std::function<bool(int channel, uint16_t pid, std::optional<uint16_t> caSystemId)> PidInChannelTables;
    // False with `candidate` replaced when this input PID of this input
    // already maps to an output PID on the output.
    bool IsOutputPidTaken(uint16_t inputPid, uint16_t& candidate, int output, int input) const;
    // The same test over every output.
    bool IsOutputPidUsed(uint16_t inputPid, uint16_t& candidate, int input) const;
    // A PAT entry, a PMT or an SDT-actual service of the channel carries
    // the number.
    bool IsProgramNumberTaken(int channel, uint16_t number) const;
    std::optional<uint16_t> AllocateProgramNumber(uint16_t inputNumber, int output) const;
    // An editor's own choice of a copied program's output number, which the
    // copy runs; AllocateProgramNumber when none is set.
    std::function<std::optional<uint16_t>(uint16_t inputNumber, int output)> OutputProgramNumberChoice;
    std::optional<uint16_t> AllocateOutputPid(uint16_t inputPid, uint16_t proposal, int output, int input) const;
    uint16_t DefaultOriginalNetworkId(int output) const;

    // ---- taking tables into an output ----
    // tableKey: "PAT", "PMT" or "SDT_ACTUAL" (any case); number as on the
    // node. The input's records of a program number under a PAT, PMT or
    // SDT-actual node: the last PAT entry, the last PMT and the last service
    // (may be none) that carry it. Added when the PAT entry and the PMT were
    // found, else why not.
    TTransferResult FindProgramRecords(const QString& tableKey, uint16_t number, int input, const TPatInfo*& entry,
                                       const TPmtInfo*& pmt, const TServiceInfo*& service) const;
    // All or nothing: a refusal leaves every record, map and list as it was.
    TTransferResult AddProgramToOutput(const TPatInfo* patEntry, const TPmtInfo* pmt, int output, int input,
                                       const TServiceInfo* service);
    TTransferResult PassCaSystem(const TCatInfo* record, int input, int output);
    void AddPidMapping(int input, int ordinal, bool listIt, uint8_t kind, const QString& name, uint16_t outputPid,
                       uint16_t inputPid);

    // ---- removing a program from an output ----
    // PAT section 0 without the program (a lone network entry goes too).
    void RemoveProgramFromPat(int output, uint16_t number);
    // The PMTs of the program leave the list; the others close up.
    void RemoveProgramFromPmts(int output, uint16_t number);
    // Section 0's services without it; a section left without services goes.
    void RemoveProgramFromSdt(int output, uint16_t number);
    // The map keeps its other entries (number neither this nor 0) in order.
    void RemoveProgramFromMap(int output, uint16_t number);
    // The output numbers of the programs the output took from this input.
    std::vector<uint16_t> ProgramsOfInput(int input, int output) const;
    // Keeps user entries (kind 33) and entries whose output PID the output
    // still uses.
    void PrunePidMappings(int output);
    // Keeps the first 100 entries of the output's program map whose numbers
    // are set, whose program the output and its input still carry, and that
    // no kept entry repeats; the rest of the map is zeroed.
    void CompactOutputPrograms(int output);
    // Drop the output's CA associations of a stream, or of a whole program.
    void RemoveCaAssociationsOfStream(uint16_t esPid, uint16_t program, int ordinal);
    void RemoveCaAssociationsOfProgram(uint16_t program, int ordinal);
    // Removes every remap entry a list line names; false when the line does
    // not read as one.
    bool RemovePidLine(int output, const QString& line);

    // ---- PID list ----
    void RebuildOutputPidList(int output);
    // "0100:_Pmt_pid"; `unknown` ends a label without roles.
    QString PidRoleText(uint16_t pid, int channel, const QString& unknown) const;

private:
    TTsEditorData& d;
    // The channel's program numbers while AllocateProgramNumber searches.
    mutable std::optional<std::pair<int, std::vector<bool>>> m_numbersInUse;
    static void writeProgramMap(TProgramMap& map, const std::vector<TProgramMapEntry>& entries);
    // The arrays are laid out for the channel (or output).
    bool validChannel(int channel) const;
    bool isOutput(int channel) const;
    int ordinalOf(int output) const { return output - d.InputCount; }
    void forEachProgramNumber(int channel, const std::function<void(uint16_t)>& f) const;
    // Every PID the channel's records use (CAT records of this CA system only,
    // when one is given).
    void forEachUsedPid(int channel, std::optional<uint16_t> caSystemId, const std::function<void(uint16_t)>& f) const;
    // The output PID this input PID of this input already has on one of the
    // outputs; none when it has none.
    std::optional<uint16_t> reusedPid(uint16_t inputPid, const std::vector<int>& outputs, int input) const;
    bool tablesUse(int channel, uint16_t pid, std::optional<uint16_t> caSystemId) const;
    // Marks every output PID the outputs' maps (and, with scrambling, the
    // CA sets and associations) keep from this input PID.
    void markTakenPids(uint16_t inputPid, const std::vector<int>& outputs, int input, std::vector<bool>& taken) const;
    // The candidate is marked or one of the outputs' tables uses it.
    bool takenIn(const std::vector<bool>& taken, uint16_t candidate, const std::vector<int>& outputs) const;
    // The collision test over these outputs.
    bool isTakenIn(uint16_t inputPid, uint16_t& candidate, const std::vector<int>& outputs, int input) const;
};
