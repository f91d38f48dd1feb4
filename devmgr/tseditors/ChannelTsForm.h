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

    // ---- table nodes ----
    void ShowCatNode(int channel) { ShowCat(channel); }

    void DeleteCatNode(int channel) { RemoveCatNode(channel); }

    void ClearCatTable(int channel) { ClearCat(channel); }
    void ClearPatTable(int channel) { ClearPat(channel); }
    void ClearSdtActualTable(int channel) { ClearSdtActual(channel); }
    void ClearPmtTable(int channel) { ClearPmt(channel); }
    void ClearNitActualTable(int channel) { ClearNitActual(channel); }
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

    // ---- sections of an output, as the hex text of whole packets ----
    // Each is false when it could not build what the records ask for;
    // BuildFailureText says why, in the editor's language.
    bool BuildPatSection(int channel, QString& out);
    bool BuildCatSections(int channel, QStringList& lines);
    bool BuildPmtSections(int channel, QStringList& lines);
    bool BuildSdtSection(int channel, QString& out);
    bool BuildNitSections(int channel, QString& out);
    QString BuildFailureText() const { return m_buildFailure; }
    // The CA record is one the CA sets make (switched on or not): the
    // windows drop those from a CAT they read back.
    bool IsConfiguredCaDescriptor(const TCatInfo* record) const;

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
    // Set k's selector applied to an output stream's node.
    void ApplyCaSet(int set, plat::TTreeNode* node);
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
    void createScramblingControls();
    void hookScrambling();
    bool buildDone(int channel, const chsect::TBuildResult& result);
    QString m_buildFailure;
};
