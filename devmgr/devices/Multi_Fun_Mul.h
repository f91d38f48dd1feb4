#pragma once
// Device window: Multi-function multiplexer (demodulator models 3 and 4, multiplexer model 3).
// Up to eight inputs and four outputs; each output has a "Mux 4 Out" editor
// on a page of its own, whose input side the window fills from the tables
// it reads or searches.
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/ReadBackArea.h"

#include <array>
#include <map>
#include <set>
#include <memory>
#include <vector>

class QGroupBox;
class QLabel;
class TTS_TFrom;
namespace plat {
struct TCustomDrawState;
struct TNodeDraw;
class TButton;
class TCheckBox;
class TCheckTree;
class TComboBox;
class TEdit;
class TPageControl;
class TRadioButton;
class TStringGrid;
class TTreeNode;
}

// The tuner item's fields in their order (bytes 0..14).
enum TTunerField { TunerDownlink, TunerSymbolRate, TunerLocalOscillator, TunerPolarization, TunerSwitch22k,
                   TunerDvbMode, TunerFieldCount };

// One input of the device: its kind, tuner settings and the tables read
// from it (owned by the record).
struct ChanelNodeDate {
    ChanelNodeDate() = default;
    ChanelNodeDate(const ChanelNodeDate&) = delete;
    ChanelNodeDate& operator=(const ChanelNodeDate&) = delete;
    ~ChanelNodeDate();
    // The tables read, freed.
    void ClearTables();

    uint8_t Kind = 0; // 0 not enabled, 1 ASI, 2 tuner
    uint32_t LocalOscillator = 0; // MHz
    uint8_t Switch22k = 0;
    uint8_t Polarization = 0; // 0 off, 1 13 V, 2 18 V
    uint32_t Downlink = 0;   // MHz
    uint32_t SymbolRate = 0; // kbit/s
    uint8_t DvbMode = 4;     // 4 DVB-S, 5 DVB-S2
    uint16_t PatTsId = 0;
    int SectionVersion = 0;
    TPatInfo* Pat = nullptr;
    TSdtInfo* Sdt = nullptr;
    TNitInfo* Nit = nullptr;
    TSdtInfo* OtherSdt = nullptr;
    std::vector<TPmtInfo*> Pmts;
    TCatInfo* Cat = nullptr;
    bool ReadComplete = false;
};

class TForm_Multi_Fun_MuL : public TBaseForm {
    Q_OBJECT
public:
    // FormCreate: the status poll, the register image, the grid's header.
    explicit TForm_Multi_Fun_MuL(QWidget* parent = nullptr);
    ~TForm_Multi_Fun_MuL() override;

    // Pages, grid and buttons: made at the first show.
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;  // inputs
    QWidget* TabSheet45 = nullptr; // PID pass-through
    // PID pass-through pairs: output, input (both from 1), old and new PID.
    // Row 0 holds the headers; the last row stays empty.
    plat::TStringGrid* StringGrid1 = nullptr;
    plat::TButton* PIDADD = nullptr;
    plat::TButton* PIDDELL = nullptr;
    QLabel* Label89 = nullptr;
    // Switches the time-table insertion of every output.
    plat::TButton* Button7 = nullptr;

    // ---- the input page ----
    plat::TCheckTree* ChanelList = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    plat::TRadioButton* RadioButton1 = nullptr; // ASI
    plat::TRadioButton* RadioButton2 = nullptr; // tuner
    QLabel* Label24 = nullptr;            // the selected input's rate
    QLabel* Label103 = nullptr;           // hidden: the word before a program number
    QGroupBox* GroupBox78 = nullptr;      // tuner settings
    plat::TComboBox* ComboBox1 = nullptr;  // 22K
    plat::TComboBox* ComboBox2 = nullptr;  // polarization
    plat::TComboBox* ComboBox15 = nullptr; // DVB mode
    plat::TEdit* Edit1 = nullptr;          // local oscillator, MHz
    plat::TEdit* Edit2 = nullptr;          // downlink, MHz
    plat::TEdit* Edit3 = nullptr;          // symbol rate, kbit/s
    plat::TEdit* Edit4 = nullptr;          // their difference (read only)
    QLabel* Label6 = nullptr;
    plat::TButton* Button3 = nullptr; // "保存参数"
    plat::TButton* Button8 = nullptr; // "刷新状态"
    plat::TButton* Button2 = nullptr; // "搜索"
    plat::TButton* Button6 = nullptr; // "全部搜索"
    plat::TButton* Button1 = nullptr; // "读取节目信息"
    plat::TCheckBox* CheckBox1 = nullptr; // PIDs allocated after a search or read

    int InputCount = 0;
    int OutputCount = 0;
    // From the version item: the device's first hardware number; -1 until
    // one came whole.
    int HardwareVersion = -1;
    // Commands queued and not yet completed; -1 after a disconnection.
    int OutstandingCount = 0;
    int PollReplyCount = 0;
    bool Searching = false;
    bool ReadingAllInputs = false;
    // The read of the current input took its PAT.
    bool ReadTookPat = false;
    int OutputReadIndex = -1;
    int SearchAllIndex = -1;
    bool PidFixedOperation = false;
    int PsiBlocksReceived = 0;
    // The search or read in progress.
    int SkippedTables = 0;
    int ProgramsDone = 0;
    int ProgramsExpected = 0;
    int CurrentInput = 0;
    bool SdtMerged = false;
    int CurrentOutput = 0;
    // The 49 packets of an output read back.
    QByteArray PsiReadBuffer;
    // The output's blocks as they come: the buffer takes them only once all
    // seven came whole; else the output's read fails and its editor stays
    // as it was.
    TReadBackArea PsiBlocks{*this,
                            {QStringLiteral("0x1110 output PSI blocks"), 7 * 188, 7},
                            [this](int output, QByteArrayView blocks) {
                                PsiReadBuffer = blocks.toByteArray();
                                ParseOutputPsi();
                                SlotsSet.erase(output);
                            },
                            [this](int output) { NoteOutputSlots(output); }};
    // What an output's slots carry, by kind: each is the operator's only
    // once he set that kind (ticked an entry of it, or changed it from what
    // the editor held when its slots were last left without a whole read).
    enum TSlotKind { SlotPrograms, SlotCat, SlotNit, SlotKinds };
    struct TSlotsSet {
        std::array<bool, SlotKinds> ticked{};
        bool noted = false;
        std::array<QByteArray, SlotKinds> content;
    };
    std::map<int, TSlotsSet> SlotsSet;
    // The output's slot content of each kind, as a write would build it.
    std::array<QByteArray, SlotKinds> SlotContentByKind(int output);
    // An output's PSI read-back runs.
    bool OutputPsiReading = false;
    // The section request; byte 0 is the capture buffer (SectionIndex).
    std::array<uint8_t, 10> SectionFilter{};
    std::vector<plat::TTreeNode*> InputNodes;
    std::vector<std::unique_ptr<ChanelNodeDate>> InputRecords;
    // Item 0x1140 as sent: header 11 40 05 24, then per output its programme
    // pairs (200 bytes at 200 o), time-table flags and hours (800 + 3 o) and
    // CA positions (50 bytes at 812 + 50 o).
    std::array<uint8_t, 1320> OutputSelectionBlock{};
    // Per output: its bytes of the block are the device's (the item came
    // whole in the last read, or the output was sent since).
    std::array<bool, 4> SelectionCame{};
    // The output read back now cannot restore its selection: its read fails.
    bool OutputSelectionMissing = false;
    // Each output and input's PID map (8 × output + input) as last read:
    // whether its item came whole, and the grid's rows of it then.
    struct TPidMapRead {
        bool whole = false;
        QStringList rows;
    };
    std::map<int, TPidMapRead> PidMapsRead;
    // Per output and input: the pairs of the programmes the output's tables
    // carried as last read back, the device's own values of them.
    std::map<int, std::set<std::pair<int, int>>> HeldPairs;
    std::vector<TTS_TFrom*> OutputEditors; // owned by their sheets
    std::vector<QWidget*> OutputSheets;

    // One page and editor per output, the first page shown at the end.
    void CreateOutputEditors();

    // Test seam: the input side of an editor from input n's parsed tables in
    // one call, in the order a search brings them (PAT, SDT, each PMT, CAT).
    void ShowInputInEditor(TTS_TFrom* editor, int input, const TPatInfo* pat, const TSdtInfo* sdt,
                           const std::vector<const TPmtInfo*>& pmts, const TCatInfo* cat);
    void ShowInputPat(TTS_TFrom* editor, int input, const TPatInfo* pat);
    void ShowInputSdt(TTS_TFrom* editor, int input, const TSdtInfo* sdt);
    void ShowInputPmt(TTS_TFrom* editor, int input, const TPmtInfo* pmt);
    void ShowInputCat(TTS_TFrom* editor, int input, const TCatInfo* cat);
    void ShowInputNit(TTS_TFrom* editor, int input, const TNitInfo* nit);

    // The editors' buttons.
    void ReadOutputClick(int output);
    void SendOutputClick(int output);
    void SendTimeTablesClick(int output);
    // Time-table insertion of all outputs.
    void SetTimeInsertion(bool on);
    void Button7Click();

    // The grid's rows.
    void AddGridRow(int output, int input, const QString& oldPid, const QString& newPid);
    void DeleteGridRow(int row);
    void PIDADDClick();
    // The PID grid's rules: editable cells, the drop-down lists of the
    // channel columns, the PID columns' keys, colour, hint and the headers'
    // alignment.
    bool StringGrid1CanEditCell(int col, int row) const;
    QStringList StringGrid1GetEditorType(int col, int row) const;
    static void StringGrid1KeyPress(QChar& key);
    void StringGrid1GetCellColor(int col, int row, QColor& colour) const;
    QString StringGrid1GridHint(int col, int row) const;
    static Qt::Alignment StringGrid1GetAlignment(int col, int row);
    void PIDDELLClick();
    // "$" + text as hex within low..high.
    static bool IsHexInRange(const QString& text, int low, int high);

    // ---- reads and replies ----
    void ReadConfig() override;
    void HandleDeviceMessage(TMessage& message) override;
    void ShowVersion();
    void ShowVersionDotted();
    void CheckDeviceModel();
    void ShowStatus();
    // The status block's values.
    quint32 InputRate(int input) const;
    quint32 OutputRateOf(int output) const;

    // ---- inputs and tuners ----
    void ShowInputKinds();
    void BuildInputTree();
    plat::TTreeNode* AddInputNode(plat::TTreeNode* parent, const QString& text, int image);
    void ShowTunerParameters(int input);
    // The input of the selected node (its top-level ancestor), -1 when none.
    int SelectedInput() const;
    void ChanelListChange(plat::TTreeNode* node);
    void ChanelListChanging(plat::TTreeNode* node, bool& allowChange);
    void ChanelListStateChange(plat::TTreeNode* node);
    void ChanelListCustomDrawItem(plat::TTreeNode* node, const plat::TCustomDrawState& state, plat::TNodeDraw& draw);
    void RadioButton1Click();
    void RadioButton2Click();
    bool Edit1Exit();
    // Enter runs the edit's exit check; only backspace and digits pass.
    void Edit1KeyPress(QChar& key);
    bool Edit2Exit();
    void Edit2KeyPress(QChar& key);
    bool Edit3Exit();
    void Edit3KeyPress(QChar& key);
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox15Change();
    void Button3Click();
    void WriteTunerParameters(int input);
    void Button8Click();
    // The input's tables freed (the input read again or gone).
    void ClearInput(int input);
    // The operations a search or read blocks.
    void EnableOperations(bool on);

    // ---- program search and read ----
    void Button2Click();
    void Button6Click();
    void Button1Click();
    void CheckBox1Click();
    void RequestPat();
    void RequestSdt();
    void SkipOtherSdt();
    void RequestCat();
    void RequestNit();
    void RequestPmts();
    void SearchStatus();
    void ParseSection();
    void SearchNextInput();
    void ReadNextInput(int input);
    void ClearDevicePsi();
    void EnableSearchButtons(bool on);
    void ShowPatTree();
    void MergeSdtServices();
    void ShowSdtTree();
    void ShowPmtTree();
    void ShowCatTree();
    void ShowNitTree();
    void ShowOtherSdtTree();
    int SectionIndex() const { return SectionFilter[0]; }

    // ---- outputs ----
    void ShowOutputEnables();
    void ShowOutputParameter(int id);
    void ShowTimeInsertion();
    void ShowPidMap();
    // An output's tables as its editor holds them are the device's only
    // when its read-back came whole: a change from them is the user's.
    void NoteOutputSlots(int output);
    // The output's slots (blocks, slot table, bitmap) may be written: its
    // read-back came whole, or the user set every kind of what they carry
    // (programmes, CAT, NIT) since; one kind set leaves the others the
    // window's, and the slots would write them over the device's. Never
    // while the output's network or TS id is the window's (the tables carry
    // them). Send Program Info and the time refresh both judge by it.
    bool OutputSlotsSendable(int output);
    // An output and input's PID map may be written: its item came whole in
    // the last read, or the user changed its rows in the grid since.
    bool PidMapSendable(int output, int input) const;
    // The grid's rows of an output and input, as "old new" texts.
    QStringList PidMapRows(int output, int input) const;
    // A read-back of the output's PSI; `replyDue`: a completion of the
    // reply being handled is still to come and is counted.
    void ReadOutput(int output, bool replyDue = false);
    void StorePsiBlock();
    void ParseOutputPsi();

    void WriteConfig() override {}
    void SaveToLocalFile() override {}
    void LoadFromLocalFile() override {}

protected:
    void CreateContent() override;
    // The first show reads the device.
    void FormShow() override;
    void DeviceLoggedInDone() override;
    void DeviceDisconnectedDone() override;

private:
    void CreateInputPage();
    // One section (and the PMTs behind it) of a captured item.
    void parseSection(const QByteArray& data);
    QString selectInputCommand(int input) const;
    QString fetchCommand(int buffer, const char* resend) const;
    QString requestCommand() const;
    // The counts of an input's read set for its first buffer.
    void startInputRead();
    // The next capture buffer fetched (a read).
    void nextBuffer();
    // The next buffer after a table of a read, within the read's limit.
    void nextTableBuffer();
    // "ReadNo" and the read of the current input ends.
    void endFailedRead();
    // A table parsed: the search's next request, or the read's next buffer.
    void tableDone(void (TForm_Multi_Fun_MuL::*next)());
    void logRequest(const char* table);
    // The request of a table by the hardware and the presence bit; false
    // (index taken back, table skipped) when it is not sent.
    bool sendRequest(const char* bytes, int presenceBit, const char* table);
    void endSearchOfInput();
    // The selected input of a search or read about to start; -1 after the
    // "havecmd" or "selectno" box.
    int inputToStart();
    void endReadOfInput(bool complete);
    void allocatePidsIfAsked();
    // After the inputs of the read chain: the outputs' read-backs.
    void readOutputs(bool replyDue);
    // A tuner edit's value into the record's field, set by the operator;
    // false after the box.
    bool StoreTunerEdit(plat::TEdit* edit, uint32_t ChanelNodeDate::*field, TTunerField which);
    // The field of the selected input's tuner register is the operator's.
    void TunerFieldTyped(TTunerField which);
    // The field holds the device's value (its last tuner item carried it)
    // or the operator's.
    bool TunerFieldKnown(int input, TTunerField which) const;
    void ShowDifference();
    bool LastCompletion();
    // The current tuner record, or null after "selectno".
    ChanelNodeDate* SelectedRecord();
    // Counts the calls of CreateOutputEditors: one that finds a later call
    // made the editors stops.
    int m_editorsGeneration = 0;
};
