#pragma once
// The frame of the two all-in-one multiplexers with eight satellite or ASI
// inputs (the IP-output and the scrambling multiplexer): the input page
// ("输入通道") with its input tree, the tuner parameters of the selected
// input, the status refresh and the device tile's overflow state, and the
// input-type and output-switch registers that decide which inputs and
// output channels exist. What the two windows do differently is their
// TInputPanelRules.
#include "devmgr/devices/ProgramSearch.h"
#include "devmgr/devices/RegisterFrame.h"
#include "devmgr/tseditors/TPid.h"
#include "sectora/PsiRecords.h"

#include <array>

class QLabel;
namespace plat {
struct TCustomDrawState;
struct TNodeDraw;
class TCheckTree;
class TRadioButton;
class TTreeView;
}

// One input section parsed: the records of its table (the one of its
// table_id set, the caller owns them), its version, a PAT's
// transport_stream_id and what the parser returned.
struct TParsedSection {
    int tableId = -1;
    TPatInfo* pat = nullptr;
    TCatInfo* cat = nullptr;
    TPmtInfo* pmt = nullptr;
    TSdtInfo* sdt = nullptr;
    TNitInfo* nit = nullptr;
    int32_t version = 0;
    int32_t tsId = 0;
    int result = 0;
};
// PAT, SDT actual, CAT, NIT actual or PMT; any other table_id parses to
// nothing.
TParsedSection ParseInputSection(const QByteArray& section);

struct TInputPanelRules {
    // The reads the input types and output switches call for go right
    // behind the queue's head (else to its end).
    bool readsBehindHead = false;
    // No enabled input, or no enabled output channel: the device is
    // dropped, its queue emptied and the window hidden.
    bool dropWhenNothingEnabled = false;
    // The programs of every input are cleared when the types arrive (else
    // those of the enabled count only).
    bool clearEveryInput = true;
    // Before anything else when the input types arrive.
    std::function<void()> inputTypesArriving;
    // With the enabled input count: before the programs are cleared, and
    // once they are.
    std::function<void(int enabled)> inputsCounted;
    std::function<void(int enabled)> inputsCleared;
    // Before the remap reads when the output switches arrive.
    std::function<void()> outputSwitchesArriving;
    // An input's signal flag was shown (0 no signal, 1 signal).
    std::function<void(int input, bool signal)> signalShown;
    // Another source of the device's overflow besides the four TS flags.
    std::function<bool()> extraOverflow;

    // ---- the programs' read and search ----
    // A read whose slot 0 holds no known table ends there; "ReadYes" is
    // logged before the next input's read starts.
    bool slotZeroEmptyEndsRead = false;
    bool readYesBeforeNextInput = false;
    // Before a read or search starts; a section parsed into the input's
    // lists (for a second parse); an input read or searched; the chained
    // read passed the last input.
    std::function<void()> beforeProgramStart;
    std::function<void(int input, const QByteArray& section)> sectionParsed;
    std::function<void(int input)> inputFinished;
    // `whole`: no input's read of the chain ended on a section cut short.
    std::function<void(bool replyPending, bool whole)> chainEnded;
};

class TInputMuxFrame : public TRegisterFrame, public TProgramSearchHost {
    Q_OBJECT
public:
    explicit TInputMuxFrame(QWidget* parent = nullptr);
    // Frees the inputs' records.
    ~TInputMuxFrame() override;

    static constexpr int InputTypeRegister = 0x1350;
    static constexpr int OutputSwitchRegister = 0x1360;
    static constexpr int InputTunerRegister = 0x1000;
    static constexpr int StreamStatusRegister = 0x1310;

    TInputPanelRules InputRules;
    // Inputs whose type is not 0, as the last input types gave them.
    int EnabledInputs = 0;

    // ---- the input page (made at the first show) ----
    plat::TCheckTree* ChanelList = nullptr;
    // The program selection page's input tree, rebuilt with ChanelList
    // (the IP-output multiplexer only).
    plat::TTreeView* ChanelList_In = nullptr;
    plat::TRadioButton* RadioButton1 = nullptr; // ASI
    plat::TRadioButton* RadioButton2 = nullptr; // tuner
    QLabel* Label24 = nullptr;                  // effective rate
    QGroupBox* GroupBox78 = nullptr;
    plat::TComboBox* ComboBox1 = nullptr;  // 22 kHz
    plat::TComboBox* ComboBox2 = nullptr;  // polarisation
    plat::TComboBox* ComboBox15 = nullptr; // DVB mode, never visible
    plat::TEdit* Edit1 = nullptr;          // local oscillator
    plat::TEdit* Edit2 = nullptr;          // downlink
    plat::TEdit* Edit3 = nullptr;          // symbol rate
    plat::TEdit* Edit4 = nullptr;          // their difference
    QLabel* Label6 = nullptr;              // the difference's hint
    plat::TButton* Button8 = nullptr;      // refresh status
    plat::TButton* Button3 = nullptr;      // save parameters
    plat::TButton* Button1 = nullptr;      // read the input's programs
    plat::TButton* Button2 = nullptr;      // search the input
    plat::TButton* Button6 = nullptr;      // search every input

    // The switch of output channel j.
    int OutputSwitch(int channel) const;
    // The input types and output switches came whole in their last items:
    // only then does the window know every remap block and pair table the
    // device holds, and what it read of them can count as the device's.
    bool ChannelLayoutWhole() const;
    // The controls a program read or search disables.
    std::vector<QWidget*> SearchControls;

    // ---- register arrivals ----
    // An item cut short changes only the inputs or outputs it carried, and
    // drops the device only when whole.
    void ApplyInputTypes();
    void ApplyOutputSwitches();
    void RefreshSelectedInput(int input);
    void ApplyStreamStatus();

    void RebuildInputTree();
    // The data of the selected node's top-level ancestor; -1 for none.
    static int SelectedInputIndex(plat::TTreeView* tree);
    void SaveInputParams(int input);

    // ---- handlers of the page ----
    void ChanelListChange(plat::TTreeNode* node);
    void ChanelListChanging();
    void ChanelListStateChange(plat::TTreeNode* node);
    void ChanelListCustomDrawItem(plat::TTreeNode* node, const plat::TCustomDrawState& state, plat::TNodeDraw& draw);
    void RadioButton1Click();
    void RadioButton2Click();
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox15Change();
    void Edit1Exit();
    void Edit2Exit();
    void Edit3Exit();
    // Enter runs the edit's exit handler; only backspace and digits pass.
    void Edit1KeyPress(QChar& key);
    void Edit2KeyPress(QChar& key);
    void Edit3KeyPress(QChar& key);
    void Button8Click();
    void Button3Click();

    // ---- the inputs' programs ----
    TProgramSearch Search{*this, SearchRunning, ReadAllRunning, SearchAllIndex};
    // Per input, what its sections parsed to (the window owns the records);
    // the version of the last section of each input and the last PAT's
    // transport_stream_id.
    std::array<PPAT_INFOS, 8> InPatLists;
    std::array<PCAT_INFOS, 8> InCatLists;
    std::array<PPMT_INFOS, 8> InPmts;
    std::array<PNIT_INFOS, 8> InNits;
    std::array<PSDT_INFOS, 8> InSdts;
    std::array<int, 8> InVersions{};
    int InTsId = 0;

    // The selected input; -1 after the window's refusal or "selectno".
    int InputToWorkOn();
    void Button1Click();
    void Button2Click();
    void Button6Click();
    void HandleFilterStatus();
    void HandleSectionReply();
    void ReadNextInput(int first) override;

    // Empties the input's lists and table nodes.
    void ClearInput(int input) override;
    // A PID remap block (0x12A0) read back; the output pages take it.
    virtual void ShowPidRemapBlock() {}
    // An output channel's PSI block (0x1110) read back; likewise.
    virtual void ShowPsiBlock() {}
    // The block's used places appended to `list`: input channel and output
    // from the block's head, both PIDs (13 bits), kind 33 for a
    // hand-entered entry (flags 101), else 39. They replace what `list`
    // held of that output and input (a block read again adds nothing twice).
    void AppendPidRemapEntries(TPIDS& list) const;
    // The entries of `list` of that output (pair) and input taken out.
    static void DropPidRemapEntries(TPIDS& list, int output, int input);
    // Frees every record of the input's lists.
    void FreeInputLists(int input);

    // The program numbers of the input's PATs, program 0 left out.
    std::vector<int> InputPrograms(int input) const;

    // ---- the inputs' table nodes ----
    void ShowPatPrograms(int input);
    void ShowServiceNames(int input);
    QString InputServiceName(int input, int programNumber) const;
    void ShowInputCat(int input);
    void ShowInputNit(int input);
    void ShowPmtStreams(int input);
    void AddStreamNodes(plat::TTreeView* tree, plat::TTreeNode* programNode, int programNumber, int input);
    plat::TTreeNode* TableGroup(int input, const char* group) const;

    // ---- TProgramSearchHost ----
    void QueueCommand(const QString& command) override;
    void EmptyCommandQueue() override;
    bool DropQueuedCommand(const QString& command) override;
    QStringList QueuedCommands() const override;
    void SetOutstanding(int count) override;
    void LogKey(const char* key, std::initializer_list<int> numbers = {}) override;
    void LogText(const QString& text) override;
    QString SearchCaption() const override;
    void EnableSearchControls(bool enable) override;
    int InputType(int input) const override;
    int EnabledInputCount() const override { return EnabledInputs; }
    int TablePresence(int input) const override;
    void BeforeStart() override;
    void ClearInputForSearch(int input) override;
    void EmptyInputPmts(int input) override;
    std::vector<std::pair<int, int>> FirstPatPrograms(int input) const override;
    int TakeSection(int input, const QByteArray& section) override;
    void InputFinished(int input) override;
    void ChainEnded(bool replyPending, bool whole) override;
    bool SlotZeroEmptyEndsRead() const override { return InputRules.slotZeroEmptyEndsRead; }
    bool ReadYesBeforeNextInput() const override { return InputRules.readYesBeforeNextInput; }

protected:
    // The input page on `page`; English captions of the refresh button and
    // the parameter group as the window words them.
    void CreateInputPage(QWidget* page);
    // The input registers with their handlers.
    void AddInputPanelRows();
    // Queues a read the input registers call for, counted, where the rules
    // put it; `behind` counts the reads put behind the head so far.
    void QueueFollowingRead(const QString& command, int& behind);
    // The window's own caption of the parameter group before an input is
    // shown.
    void ShowGroupCaption();

private:
    // The input types and output switches as the device's items carried
    // them (an item cut short leaves the rest as they were).
    std::array<uint8_t, 8> InputTypes{};
    std::array<uint8_t, 4> OutputSwitches{};
    // Writes the edit's value into four bytes of the input's tuner item;
    // false after "isint".
    bool StoreTunerValue(plat::TEdit* edit, int at);
    void StoreTunerByte(int at, int value);
    void ShowDifference();
    void SetGroupEnabled(bool on);
    QString InputText(int input) const;
};
