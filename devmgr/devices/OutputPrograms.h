#pragma once
// The programs the IP-output multiplexer puts on its 128 IP outputs: per
// output its own PAT, PMT, SDT, CAT and NIT records, its program table and
// its PID map, kept so that one input program has one output program
// number on every output, one input PID one output PID, and no two pairs
// share a number or a PID anywhere on the device. No window: the page adds
// the trees and the messages. The model owns every record it holds and
// frees what it removes or replaces; the input tables are the window's.
#include "devmgr/tseditors/TPid.h"
#include "sectora/PsiRecords.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// The window's per-input lists, read only.
struct TInputTablesRef {
    const std::array<PPAT_INFOS, 8>* pats = nullptr;
    const std::array<PPMT_INFOS, 8>* pmts = nullptr;
    const std::array<PSDT_INFOS, 8>* sdts = nullptr;
    const std::array<PCAT_INFOS, 8>* cats = nullptr;
};

enum class TPlaceResult { Added, PatMissing, PmtMissing, NoRoom };

class TOutputPrograms {
public:
    static constexpr int Outputs = 128;
    static constexpr int MaxPrograms = 40;

    explicit TOutputPrograms(TInputTablesRef inputs);
    ~TOutputPrograms();
    TOutputPrograms(const TOutputPrograms&) = delete;
    TOutputPrograms& operator=(const TOutputPrograms&) = delete;

    std::vector<PPAT_INFOS> OutPatLists;
    TArray_of_Array_of_Unit OutTsIds;
    std::vector<PPMT_INFOS> OutPmts;
    std::vector<PSDT_INFOS> OutSdts;
    std::vector<PCAT_INFOS> OutCatLists;
    std::vector<PNIT_INFOS> OutNits;
    std::vector<TProgramMap> OutProgramTable;
    std::vector<TPIDS> OutPidMap;
    std::vector<QStringList> OutPidTexts;

    // New output program numbers counted from 1 ("节目自动排序").
    bool AutoSort = false;
    // The word of the PID list lines ("输入" / "Input").
    QString InputWord = QStringLiteral("Input");
    // A line was added to an output's PID list.
    std::function<void(int output, const QString& line)> OnPidLineAdded;
    // Another output's CAT changed while a program was put on.
    std::function<void(int output)> OnOtherCatChanged;

    // ---- putting on and taking off ----
    // Input program `number` of input i onto output o; all tests before any
    // change. The output program number in `outNumber`.
    TPlaceResult BuildOutputTables(int input, int output, int number, int& outNumber);
    // The index of the program-table entry that went; -1 when none.
    int RemoveProgramFromOutput(int output, int outNumber);
    // Every program of the input off the output.
    void RemoveInputFromOutput(int input, int output);
    void PrunePidMappings(int output);
    void ClearOutputTables(int output);
    // Every table of one output to another index (the row's channel changed).
    void MoveOutputTables(int from, int to);

    // ---- the rules ----
    int FindOutputProgramNumber(int number, int input) const;
    std::optional<int> ChooseOutputProgramNumber(int number, int output, int input) const;
    std::optional<int> ChooseOutputPid(int inputPid, int start, int output, int input) const;
    // No input PID (and input -1): is the PID used by any map or the
    // output's tables.
    bool IsOutputPidTaken(std::optional<int> inputPid, int& candidate, int output, int input) const;
    bool IsPidUsedByOutput(int output, int pid, std::optional<int> caSystemId = {}) const;
    void AddOutputPidMapping(int input, int output, bool listed, int kind, const QString& name, int outputPid,
                             int inputPid);
    bool AddCatToOutput(const TCatInfo* entry, int input, int output);

    // ---- edits of the output tables ----
    // Any output's program list holds this output program number.
    bool IsProgramNumberUsed(int number) const;
    // Every PAT entry, PMT, service and program-list entry numbered `from`
    // on every output; the outputs whose program lists then hold `to`.
    std::vector<int> RenameProgramNumber(int from, int to);
    // `to` is an output PID of any map, or is used on an output that uses
    // `from` (the edited one included): the rename would make two streams
    // share a PID there.
    bool IsPidRenameTaken(int output, int from, int to) const;
    // `from` becomes `to` on every output (1FFF stays); the outputs changed.
    std::vector<int> RenamePid(int from, int to);
    // Every other output's PMT of the same program number replaced by a
    // copy of this one; the outputs changed.
    std::vector<int> CopyPmtToOtherOutputs(int output, const TPmtInfo* pmt);
    // The entries of other outputs with the same CA system and EMM PID get
    // this entry's private data; the outputs changed.
    std::vector<int> CopyCaDataToOtherOutputs(int output, const TCatInfo* entry);
    // The NIT's network id, and the original network id of every SDT of the output.
    void SetNetworkId(int output, TNitInfo* nit, int networkId);
    // One TS id and original network id for the output's SDTs, TS ids and NITs.
    void SetOutputTsIds(int output, int tsId, int originalNetworkId);
    // The output's NIT replaced: a new empty one (`source` null) with the
    // network id of its first SDT, else the output number; or a copy of
    // `source` given that network id when the output has an SDT.
    TNitInfo* ReplaceOutputNit(int output, const TNitInfo* source);
    // A custom pass-through: an input PID already mapped keeps its output
    // PID; else `outputPid` must be free. False (nothing added) on a clash.
    bool AddCustomPid(int output, int input, int inputPid, int& outputPid);

    // ---- lookups ----
    int ProgramCount(int output) const;
    int InputProgramNumberAt(int input, int k) const;
    int OutputProgramNumberAt(int output, int k) const;
    // Source input and input number of program-table entry k.
    std::pair<int, int> ProgramSourceAt(int output, int k) const;
    QString ServiceNameOf(int outNumber) const;
    QString OutputServiceName(int output, int serviceId) const;
    // The PID list lines of the output's map.
    void BuildPidListTexts(int output);
    QString PidLine(const TPID& e) const;

    // The input PID of the first map entry, over all outputs, of that input
    // and output PID; none when no entry has them.
    std::optional<int> MappedInputPid(int input, int outputPid) const;

private:
    void FreeOutput(int output);
    // PIDs that a program of this input could still take on this output.
    int FreePidCount(int output) const;
    int PidsNeeded(const TPmtInfo* pmt, int input) const;
    // The input PID that an output copy's PID stands for: the mapped one,
    // else the PID itself.
    int FindInputPid(int input, int outputPid) const;
    void MapCaDescriptors(TDescriptorInfo* list, int input, int output, bool fromOutputCopy, bool& scrambled);

    TInputTablesRef m_in;
};
