#pragma once
// The channel editor of the IP-to-QAM unit and of the scrambling
// multiplexer: the transport-stream editor with input roots of eight
// channels, scrambling (CA sets, CA associations, access criteria) and the
// operations those device windows call by their own names. The two editors
// differ only by their layout (TTsEditorLayout) and the few controls their
// own classes add.
#include "devmgr/tseditors/ChannelSections.h"
#include "devmgr/tseditors/TSForm_Unit.h"

#include <array>
#include <functional>

class QGroupBox;

class TChannelTsForm : public TTSForm {
public:
    // FormCreate with the editor's layout.
    TChannelTsForm(const TTsEditorLayout& layout, QWidget* parent = nullptr);

    // ---- stream page scrambling, one per CA set ----
    QGroupBox* GroupBox1 = nullptr;
    // "OFF" / "ON".
    std::array<plat::TComboBox*, 4> CaSelectors{};
    std::array<QLabel*, 4> AcIndexLabels{};
    std::array<plat::TComboBox*, 4> AcIndexLists{};
    std::array<QLabel*, 4> EcmPidLabels{};
    std::array<plat::TEdit*, 4> EcmPidEdits{};
    plat::TComboBox* CheckBox5 = nullptr;
    plat::TComboBox* CheckBox6 = nullptr;
    plat::TComboBox* CheckBox7 = nullptr;
    plat::TComboBox* CheckBox8 = nullptr;
    plat::TComboBox* ComboBox35 = nullptr;
    plat::TComboBox* ComboBox38 = nullptr;
    plat::TComboBox* ComboBox40 = nullptr;
    plat::TComboBox* ComboBox42 = nullptr;
    plat::TEdit* Edit15 = nullptr;
    plat::TEdit* Edit10 = nullptr;
    plat::TEdit* Edit9 = nullptr;
    plat::TEdit* Edit7 = nullptr;

    // ---- channels and tree ----
    int ChannelIndexOfNode(plat::TTreeNode* channelNode) const { return ChannelIndexOf(channelNode); }
    // The node of channel number - 1 becomes "number--->text" with the image;
    // a number that names no channel changes nothing.
    void SetChannelCaption(int number, const QString& text, int image);
    void SetCaSwitch1(bool on) { CaSwitches[0] = on; }
    void SetCaSwitch2(bool on) { CaSwitches[1] = on; }
    void SetCaSwitch3(bool on) { CaSwitches[2] = on; }
    void SetCaSwitch4(bool on) { CaSwitches[3] = on; }
    // The CA tabs' defaults: every set off, EMM PIDs 1E01-1E04, CA system
    // id 0000, no private data.
    // Test seam: the tests' editors start from it; the windows set their own.
    void SetDefaultCaSets();

    // ---- table nodes: the tree operations under the channel editors' names ----
    // PAT, CAT, PMT, SDT actual, NIT actual (closed), the texts, the PID list.
    void ShowChannelTables(int channel) override;
    void ShowPatNode(int channel) { ShowPat(channel); }
    void ShowCatNode(int channel) { ShowCat(channel); }
    void ShowPmtNode(int channel) { ShowPmt(channel); }
    void ShowSdtActualNode(int channel) { ShowSdtActual(channel); }
    // The NIT nodes of the channel; expand opens each new network node.
    void ShowNitActualNode(int channel, bool expand);
    void ShowNitOtherNode(int channel, bool expand);
    void ShowNitActual(int channel, bool expand) override { ShowNitActualNode(channel, expand); }
    void ShowNitOther(int channel, bool expand) override { ShowNitOtherNode(channel, expand); }
    void RefreshTableNodeTexts(int channel) { RefreshChannelTexts(channel); }
    // The names the refresh gives the program nodes.
    QString ActualServiceName(int channel, const QString& serviceId) const;
    QString OtherServiceName(int channel, const QString& serviceId, const QString& tsId) const;
    QString ServiceNameOf(int channel, const QString& serviceId) const override {
        return ActualServiceName(channel, serviceId);
    }
    QString OtherServiceNameOf(int channel, const QString& serviceId, const QString& tsId) const override {
        return OtherServiceName(channel, serviceId, tsId);
    }
    // The first child whose text is this one, case aside.
    plat::TTreeNode* FindChildByText(plat::TTreeNode* node, const QString& text) const;
    plat::TTreeNode* ChildByText(plat::TTreeNode* node, const QString& text) const override {
        return FindChildByText(node, text);
    }
    // Only the output root, the last, is editable.
    bool IsOutputRoot(int rootIndex) const;
    bool IsEditableRoot(int rootIndex) const override { return IsOutputRoot(rootIndex); }

    // The table nodes of an input go, an output's lose their children.
    void RemoveChannelTableNodes(int channel) override;
    void DeletePatNode(int channel) { RemovePatNode(channel); }
    void DeleteCatNode(int channel) { RemoveCatNode(channel); }
    void DeletePmtNode(int channel) { RemovePmtNode(channel); }
    void DeleteSdtActualNode(int channel) { RemoveSdtActualNode(channel); }
    void DeleteSdtOtherNode(int channel) { RemoveSdtOtherNode(channel); }
    void DeleteNitActualNode(int channel) { RemoveNitActualNode(channel); }
    void DeleteNitOtherNode(int channel) { RemoveNitOtherNode(channel); }
    void DeleteEitActualNode(int channel) { RemoveEitActualNode(channel); }
    void DeleteEitActualScheduleNode(int channel) { RemoveEitActualScheduleNode(channel); }
    void DeleteEitOtherNode(int channel) { RemoveEitOtherNode(channel); }
    void DeleteEitOtherScheduleNode(int channel) { RemoveEitOtherScheduleNode(channel); }
    void DeletePidListNode(int channel) { RemovePidListNode(channel); }

    void ClearCatTable(int channel) { ClearCat(channel); }
    void ClearPatTable(int channel) { ClearPat(channel); }
    void ClearSdtActualTable(int channel) { ClearSdtActual(channel); }
    void ClearSdtOtherTable(int channel) { ClearSdtOther(channel); }
    void ClearPmtTable(int channel) { ClearPmt(channel); }
    void ClearNitActualTable(int channel) { ClearNitActual(channel); }
    void ClearNitOtherTable(int channel) { ClearNitOther(channel); }
    void ClearEitActualTable(int channel) { ClearEitActual(channel); }
    void ClearEitActualScheduleTable(int channel) { ClearEitActualSchedule(channel); }
    void ClearEitOtherTable(int channel) { ClearEitOther(channel); }
    void ClearEitOtherScheduleTable(int channel) { ClearEitOtherSchedule(channel); }
    void ClearOutputPrograms(int channel) { ClearOutputMaps(channel); }
    void ClearChannelTsIds(int channel) { ClearPatTsIds(channel); }
    // The output's CA associations go; the others keep their order.
    void RemoveOutputCaAssociations(int channel);
    // The channel's lists, then, with scrambling, its CA associations.
    void ClearChannelTables(int channel) override;

    // CAT lists merged into element 0 first.
    void ShowCat(int channel) override;
    // Output programs with scrambling get boxes: a stream ticked when an
    // association scrambles it, its program from its streams.
    void ShowPmt(int channel) override;
    // A stream is scrambled on this output under its program.
    bool IsScrambledStream(const TStreamInfo* stream, int output, uint16_t programNumber) const;
    // Unlinks the CA descriptors the section builder generates for the
    // stream's associations (they are kept until the editor goes).
    void StripGeneratedCaDescriptors(TStreamInfo* stream);

    // ---- stream page ----
    // Every selector "OFF"; a set that is on is enabled, its AC index and
    // ECM PID controls as asked; a set that is off is disabled and its ECM
    // PID emptied.
    void ResetScramblingSelectors(bool enable);
    // Each CA set's AC index list: "0" to the last AC index, the first
    // selected.
    void FillAcIndexLists();

    // ---- copies into outputs ----
    // "PIDOver" for an output that takes no more programs.
    void ShowTransferResult(TTransferResult result) override;
    // The copy items of an input node: one per output, disabled for the
    // outputs that carry the node's program already.
    void AddOutputMenuItems(QMenu* menu, const NodeLists& path) override;
    void AddCopyMenuItems(QMenu* menu, const NodeLists& path);
    // A program of an input under a PAT, PMT or SDT-actual node into an
    // output: its records found ("PATNIL", "PMTNIL") and copied.
    void AddProgramByNumber(const NodeLists& path, const QString& programNumberHex, int output, int input) override;
    void CopyProgramToOutput(const NodeLists& path, const QString& programNumberHex, int output, int input);
    void AddProgramToOutput(const TPatInfo* patEntry, const TPmtInfo* pmt, int output, int input,
                            const TServiceInfo* service) override;
    void CopyProgramRecords(const TPatInfo* patEntry, const TPmtInfo* pmt, int output, int input,
                            const TServiceInfo* service);
    // The copy's program number at the output (4 hex digits): from the
    // input's number (0001 with AutoSort) up to the first the output does
    // not use; empty when every number is used.
    QString ChooseOutputProgramNumber(const QString& inputNumberHex, int output) const;
    // A PAT entry (program 0 included), a PMT or an actual SDT service of
    // the channel has the number (4 hex digits).
    bool IsProgramNumberUsed(int channel, const QString& numberHex) const;
    using TTSForm::IsProgramNumberUsed;
    void PassCaSystem(TCatInfo* record, int input, int output) override;
    void CopyCatEntryToOutput(TCatInfo* record, int input, int output);
    // The nodes of the records a copy appended last.
    void ShowAddedPatEntry(int channel) override { AppendPatNode(channel); }
    void ShowAddedPmt(int channel) override { AppendPmtNode(channel); }
    void ShowAddedService(int channel) override { AppendSdtNode(channel); }
    void ShowAddedCaRecord(int channel) override { AppendCatNode(channel); }
    void AppendPatNode(int channel) { TTSForm::ShowAddedPatEntry(channel); }
    void AppendPmtNode(int channel) { TTSForm::ShowAddedPmt(channel); }
    void AppendSdtNode(int channel) { TTSForm::ShowAddedService(channel); }
    void AppendCatNode(int channel) { TTSForm::ShowAddedCaRecord(channel); }

    // ---- deleting programs ----
    // From every table of the output, its program map, its PID map and,
    // with scrambling, its CA associations.
    void RemoveProgram(int channel, const QString& programNumber) override { DeleteProgram(channel, programNumber); }
    void DeleteProgram(int channel, const QString& programNumber);
    void DeleteProgramNodes(int channel, uint16_t number) { RemoveProgramNodes(channel, number); }
    void RemovePatEntriesOfProgram(int channel, uint16_t number) { RemoveProgramFromPat(channel, number); }
    void RemovePmtOfProgram(int channel, uint16_t number) { RemoveProgramFromPmts(channel, number); }
    void RemoveServicesOfProgram(int channel, uint16_t number) { RemoveProgramFromSdt(channel, number); }
    void RemoveOutputProgramEntries(int channel, uint16_t number) { RemoveProgramFromMap(channel, number); }
    // program: 4 hex digits; output: the output index.
    void RemoveCaAssociationsOfProgram(const QString& program, int output);
    void RemoveProgramsOfInput(int input, int output) override { RemoveInputProgramsFromOutput(input, output); }
    void RemoveInputProgramsFromOutput(int input, int output) { TTSForm::RemoveProgramsOfInput(input, output); }

    // ---- PID remap list ----
    // A table of the channel uses the PID (a CA record only under that CA
    // system when one is given).
    bool IsPidInChannelTables(int channel, const QString& pid, const QString& caSystemId = {}) const;
    // An input's PID list line: the PID and the roles its tables give it.
    QString DescribeInputPid(const QString& pid, int channel) const;
    QString PidRoleText(const QString& pid, int channel) const override { return DescribeInputPid(pid, channel); }
    // The pass-through dialog's OK and Cancel.
    void PidDialogOk() override { PidDialogOkClick(); }
    void PidDialogCancel() override { ClosePidForm(); }
    void PidDialogOkClick() { TTSForm::PidDialogOk(); }
    void ClosePidForm() { TTSForm::PidDialogCancel(); }

    // ---- sections of an output, as the hex text of whole packets ----
    // What cannot be built (a PMT without PAT entry, a table too long) is
    // left out alone and named in one box; the rest of the output is built.
    // The result is true (the windows send what was built);
    // BuildFailureText holds the last text shown.
    // With an upload's plan, the PAT, PMTs and SDT leave out its programs,
    // whose reasons the upload's own box tells (PlanTexts).
    bool BuildPatSection(int channel, QString& out, const chsect::TChannelPlan* plan = nullptr);
    bool BuildCatSections(int channel, QStringList& lines, const chsect::TChannelPlan* plan = nullptr);
    bool BuildPmtSections(int channel, QStringList& lines, const chsect::TChannelPlan* plan = nullptr);
    bool BuildSdtSection(int channel, QString& out, const chsect::TChannelPlan* plan = nullptr);
    bool BuildNitSections(int channel, QString& out);
    QString BuildFailureText() const { return m_buildFailure; }
    // Why the plan's programs whose PMT cannot be built were left out, one
    // text a program, in the editor's language.
    QStringList PlanTexts(int channel, const chsect::TChannelPlan& plan) const;
    // The CA record is one the CA sets make (switched on or not): the
    // windows drop those from a CAT they read back.
    bool IsConfiguredCaDescriptor(const TCatInfo* record) const;

    // ---- editing PAT, PMT, SDT and CAT entries ----
    // The program-number fields run ChangeProgramNumber, the PID fields
    // ChangePid.
    void Int_Exit(plat::TEdit* edit) override;
    void Hex_Exit(plat::TEdit* edit) override;
    void ChangeProgramNumber(plat::TTreeNode* node, const QString& text, plat::TEdit* edit);
    // The selected entry's number (decimal) and, for an SDT service, its
    // SDT's TS id (4 hex); both empty when the path names none.
    void SelectedProgramNumber(const NodeLists& path, QString& number, QString& tsId) const;
    bool ProgramNumberExists(const NodeLists& path, const QString& number) const;
    // newNumberHex: 4 hex digits.
    void ReplaceProgramNumber(const NodeLists& path, const QString& oldNumber, int channel, const QString& tsId,
                              const QString& newNumberHex);
    // A new PID is refused when IsOutputPidTaken(old, new, c, -1) finds it
    // on the output: any remap entry's output PID, a table's PID, and with
    // scrambling an EMM PID of a CA set or an ECM PID of an association.
    void ChangePid(plat::TTreeNode* node, const QString& text, plat::TEdit* edit);
    QString SelectedPid(const NodeLists& path) const;
    void ReplacePid(const QString& oldPid, const QString& newPid, int channel);

    // The descriptor the path names as hex texts (tag 2 digits); empty when none.
    void GetSelectedDescriptorHex(const NodeLists& path, QString& tag, QString& payload) const;
    void DescriptorHexOfNode(const NodeLists& path, QString& tag, QString& payload) const override {
        GetSelectedDescriptorHex(path, tag, payload);
    }

    // ---- deletes ----
    // A position past the channel's CA list changes nothing.
    void DeleteCatDescriptor(int channel, int position);

    // ---- scrambling ----
    // A change of a box: refused without a box, with no CA set on ("NOCA"),
    // without access criteria ("NOAC") and while a PMT child goes.
    void TSTreeViewStateChanging(plat::TTreeNode* node, int newState, bool& allow);
    // A program ticked without streams ("NOStream"); a stream ticked or
    // unticked under every switched-on set.
    void TSTreeViewStateChange(plat::TTreeNode* node);
    // Set k's selector applied to an output stream's node: ApplyCaSet1 to
    // ApplyCaSet4 by the set's index.
    void ApplyCaSet(int set, plat::TTreeNode* node);
    void ApplyCaSet1(plat::TTreeNode* node) { applyCaSet(0, node); }
    void ApplyCaSet2(plat::TTreeNode* node) { applyCaSet(1, node); }
    void ApplyCaSet3(plat::TTreeNode* node) { applyCaSet(2, node); }
    void ApplyCaSet4(plat::TTreeNode* node) { applyCaSet(3, node); }
    // The user changed set k's ON/OFF selector, AC index or ECM PID.
    virtual void CaSelectorChange(int set);
    void CheckBox5Change() { CaSelectorChange(0); }
    void CheckBox6Change() { CaSelectorChange(1); }
    void CheckBox7Change() { CaSelectorChange(2); }
    void CheckBox8Change() { CaSelectorChange(3); }
    void ComboBox35Change(plat::TComboBox* sender);
    void Edit15Exit(plat::TEdit* sender);
    // False, and nothing appended, for more than 255 bytes of either.
    bool AddAccessCriteria(const QString& acHex, const QString& ecmHex);
    // AC indexes past the list become 0, with one "ac_index" box.
    void CheckAcIndexes();
    // PIDs and program numbers as 4 hex digits; none added twice.
    void AddCaAssociation(const QString& esPid, const QString& ecmPid, int acIndex, int set, int output,
                          const QString& program);
    void RemoveCaAssociations(int set);
    void RefreshScrambledTicks();
    void FindProgramEcmPid(const QString& program, int output, int set, QString& ecmPid) const;
    void RemoveStreamCaAssociation(const QString& esPid, const QString& program, int output, int set);
    bool IsStreamScrambled(const QString& program, const QString& esPid, int output) const;
    bool HasProgramStreamCaAssociation(const QString& esPid, const QString& program, int output) const;

    // ---- PID remapping ----
    // The output PID for the input PID, 4 hex digits; empty when none is
    // free after one full round.
    QString AllocateOutputPid(const QString& inputPid, const QString& start, int output, int input);
    // IsOutputPidTaken over every output; `unused` is not read.
    bool IsOutputPidUsed(const QString& inputPid, QString& candidate, int unused, int input);

protected:
    void ChannelTreeBuilt() override;
    void AsiPageShown(plat::TTreeNode* node, int level, int channel) override;
    void StreamPageShown(const TStreamInfo* stream, int channel) override;
    // Filling the name fields of a service or network name descriptor
    // stores the names back without blanks at their ends, on inputs and
    // outputs alike.
    void RecordPageShown(const NodeLists& path) override;

protected:
    // The output stream a level-4 PMT node stands for; false for anything
    // else, inputs included (no association may name an input).
    bool outputStreamOfNode(plat::TTreeNode* node, int& channel, TPmtInfo*& pmt, TStreamInfo*& stream) const;
    // A stream node ticked or unticked: set k runs unless the twin says not.
    virtual bool runsCaSet(int set) const { return CaSwitches[set]; }
    // Around set k's ON or OFF action on an output stream, and after a
    // stream node's change: where the twin mirrors it.
    virtual void caSetApplying(int set) { (void)set; }
    virtual void caSetApplied(int set, const QString& esPid, const QString& program, int channel, bool on) {
        (void)set;
        (void)esPid;
        (void)program;
        (void)channel;
        (void)on;
    }
    virtual void streamNodeChanged(plat::TTreeNode* node) { (void)node; }
    void scramblingMessage(const QString& key);
    // The selected output stream, for a handler of set 0-3.
    struct TSelectedStream {
        int channel = -1;
        int output = -1;
        uint16_t pid = 0;
        uint16_t program = 0;
    };
    bool selectedStreamOfSet(int set, TSelectedStream& stream) const;
    // Set k's selector on the selected output stream ("NOAC" without access
    // criteria): the stream's node, or null when nothing was applied.
    plat::TTreeNode* applySelectorToSelected(int set, TSelectedStream& selected,
                                             const std::function<void()>& beforeApply);

private:
    void applyCaSet(int set, plat::TTreeNode* node);
    void createScramblingControls();
    void hookScrambling();
    bool buildDone(int channel, const chsect::TBuildResult& result);
    QStringList buildTexts(int channel, const chsect::TBuildResult& result) const;
    QString m_buildFailure;
};
