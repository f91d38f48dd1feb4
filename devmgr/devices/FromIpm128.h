#pragma once
// Device window: IP-output multiplexer (all-in-one platform, model 4): eight
// inputs, four internal output channels, up to 128 IP outputs. Built on the
// register frame; its pages are made at the first show.
#include "devmgr/core/ReadBackArea.h"
#include "devmgr/core/UnansweredFrames.h"
#include "devmgr/devices/InputMuxFrame.h"
#include "devmgr/devices/IpStreamTable.h"
#include "devmgr/devices/OutputPrograms.h"
#include "devmgr/psi/PsiUpload.h"

#include <memory>
#include <set>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class TPID_Form;
namespace plat {
struct TCustomDrawState;
struct TNodeDraw;
class TCheckBox;
class TListView;
class TProgressBar;
}
namespace psi {
class TCaDescriptorPage;
class TCableDeliveryPage;
class TLogicalChannelPage;
class TNetworkNamePage;
class TNitDescriptorPages;
class TSatelliteDeliveryPage;
class TServiceListPage;
class TTerrestrialDeliveryPage;
class TTsIdPage;
class TUserDescriptorPage;
} // namespace psi

// The nodes from an output's root (element 0) down to a node.
using NodePath = std::vector<plat::TTreeNode*>;
// The table a level-1 node of the editor tree names.
enum class TOutTable { None, Pat, Pmt, Cat, NitActual, SdtActual, SdtOther, PidList };

class TForm_Ipm128 : public TInputMuxFrame {
    Q_OBJECT
public:
    // FormCreate.
    explicit TForm_Ipm128(QWidget* parent = nullptr);
    ~TForm_Ipm128() override;

    // ---- frame state ----
    // Output channel (0-3) of the chained read-back; -1 when none runs.
    int ReadBackChannel = -1;
    // Version (0-31) of the sections the window builds.
    int TableVersion = 0;
    bool OutputSelectionReading = false;
    // PSI blocks of an output channel arrived so far; a channel's read-back
    // runs (it ends with its completions, whatever blocks came).
    int BlockArrivals = 0;
    bool GroupReading = false;
    // A step of the configuration read's chain (its registers, an input's
    // read, an output channel's blocks) failed: every later stage of the
    // chain ends with the failure text too.
    bool ChainReadFailed = false;
    // Output channels the device has enabled.
    int EnabledOutputChannels = 4;

    // ---- pages (made at the first show) ----
    QWidget* TabSheet1 = nullptr; // input channel
    QWidget* TabSheet5 = nullptr; // IP output settings
    QWidget* TabSheet3 = nullptr; // IP output channel selection
    QWidget* TabSheet4 = nullptr; // IP output channel edit
    QWidget* TabSheet2 = nullptr; // tab hidden
    QWidget* TabSheet6 = nullptr; // PID pass-through
    QWidget* TabSheet7 = nullptr; // IP parameters
    // The output editor's detail pages, switched from code.
    plat::TPageControl* ASIPageControl = nullptr;
    QWidget* ASITab = nullptr;
    plat::TProgressBar* ProgressBar1 = nullptr;
    QLabel* Label7 = nullptr;
    // Gigabit data port.
    QGroupBox* GroupBox3 = nullptr;
    TIPEdit* GigabitIP = nullptr;
    TIPEdit* GigabitSub = nullptr;
    TIPEdit* GigabitGateway = nullptr;
    plat::TEdit* Edit23 = nullptr; // port
    plat::TButton* Button21 = nullptr;
    plat::TButton* Button14 = nullptr;
    plat::TButton* Button23 = nullptr;
    plat::TButton* Button16 = nullptr;
    // The hidden service page: the input types and output switches as
    // lists, written back as they stand.
    std::array<plat::TComboBox*, 8> InputTypeLists{};     // ComboBox3..ComboBox10
    std::array<plat::TComboBox*, 4> OutputSwitchLists{};  // ComboBox11..ComboBox14
    plat::TButton* Button5 = nullptr;
    // The pass-through page's input list.
    plat::TComboBox* ComboBox39 = nullptr;

    void Button5Click();

    // ---- network page ----
    // The management network read and written.
    void Button23Click();
    void Button16Click();
    void Button21Click();
    void Button14Click();
    // The port check; false (after its box, "8192" back) when refused.
    bool Edit23Exit();
    void ShowGigabitPort();

    // ---- the IP output table (page TabSheet5) ----
    TIpStreamTable IpTable;
    // The output rows' nodes in the program selection and editor trees; the
    // pass-through page's output selector.
    plat::TTreeView* ChanelList_Out = nullptr;
    plat::TTreeView* TSTreeView = nullptr;
    plat::TComboBox* ComboBox40 = nullptr;
    std::optional<QStringList> PackIpOutTable(const std::vector<int>& halves) { return IpTable.Pack(halves); }
    // The table's buttons: add, modify, delete, save, read, refresh status.
    void Button13Click() { IpTable.Add(); }
    void Button12Click() { IpTable.Modify(); }
    void Button20Click() { IpTable.Delete(); }
    void Button11Click() { IpTable.Save(); }
    void Button10Click() { IpTable.Read(); }
    void Button9Click() { IpTable.Refresh(); }
    // The channel and port fields: digits; Enter runs the field's exit.
    void Edit50KeyPress(plat::TEdit* edit, QChar& key) { TIpStreamTable::DigitKeyPress(edit, key); }
    void Edit50Exit() { IpTable.Edit50Exit(); }
    void Edit44Exit() { IpTable.Edit44Exit(); }
    void IPEdit8Exit() { IpTable.IPEdit8Exit(); }
    void MaskEdit3KeyPress(QChar& key) { IpTable.MaskEdit3KeyPress(key); }
    void RzListView1Change(plat::TListItem* item) { IpTable.RzListView1Change(item); }
    void ShowIpOutTable();
    void ShowIpOutStatus();

    // ---- the programs of the IP outputs (page TabSheet3) ----
    TOutputPrograms Outputs{{&InPatLists, &InPmts, &InSdts, &InCatLists}};
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* N2 = nullptr;
    plat::TCheckBox* CheckBox2 = nullptr;
    // Puts the program double-clicked on the selected output.
    void ChanelList_InDblClick();
    QPoint ChanelList_InPressAt;
    void N1Click();
    void N2Click();
    // The popups at a point of the trees' viewports.
    void PopupMenu1Popup(const QPoint& viewportPos);
    void PopupMenu2Popup(const QPoint& viewportPos);
    void ChanelList_OutChange(plat::TTreeNode* node);
    void ChanelList_OutStateChange(plat::TTreeNode* node);
    void ChanelList_InCustomDrawItem(plat::TTreeNode* node, const plat::TCustomDrawState& state, plat::TNodeDraw& draw);
    void ChanelList_OutCustomDrawItem(plat::TTreeNode* node, const plat::TCustomDrawState& state, plat::TNodeDraw& draw);
    QLabel* Label31 = nullptr;
    void TabSheet3Resize();
    // The IP output page shown: its list fills what the fields leave.
    void TabSheet5Show();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The program node onto the output node; false after the refusal's box.
    bool AddProgramToOutput(plat::TTreeNode* program, plat::TTreeNode* output);
    void RemoveProgramFromOutput(int output, int number);
    void MarkInputProgramsOfOutput(int output);
    void RefreshOutputTableNodes(int output);
    void RefreshOutputNodeTexts(int output);
    void ShowPidListNode(int output);
    void ShowLastPidListLine(int output, const QString& line);
    // "1_Program No.:2 <service name>".
    QString OutputProgramText(int input, int number) const;

    // ---- the output table editor (page TabSheet4) ----
    QWidget* PATtab = nullptr;
    plat::TEdit *Edit7 = nullptr, *Edit12 = nullptr;
    QWidget* PMTTab = nullptr;
    plat::TEdit *Edit14 = nullptr, *Edit16 = nullptr;
    QWidget* Stream_ID = nullptr;
    plat::TEdit *Edit20 = nullptr, *Edit15 = nullptr;
    psi::TCaDescriptorPage* CA_Descriptor = nullptr;
    plat::TEdit *Edit10 = nullptr, *Edit9 = nullptr, *Edit11 = nullptr;
    QWidget* CATTab = nullptr;
    plat::TEdit *Edit57 = nullptr, *Edit58 = nullptr, *Edit13 = nullptr;
    QWidget* NITTab = nullptr;
    plat::TEdit* Edit19 = nullptr;
    QWidget* Transport_Stream_ID = nullptr;
    plat::TEdit *Edit17 = nullptr, *Edit18 = nullptr;
    QWidget* SDTtab = nullptr;
    plat::TEdit* Edit8 = nullptr;
    plat::TComboBox *ComboBox17 = nullptr, *ComboBox18 = nullptr, *ComboBox19 = nullptr, *ComboBox20 = nullptr;
    QWidget* SDT_Descriptor = nullptr;
    plat::TComboBox* ComboBox21 = nullptr;
    plat::TEdit *Edit54 = nullptr, *Edit55 = nullptr;
    // The NIT's descriptor pages, named below as this window names them.
    std::unique_ptr<psi::TNitDescriptorPages> NitPages;
    psi::TNetworkNamePage* Network_Name = nullptr;
    plat::TEdit* Edit22 = nullptr;
    psi::TUserDescriptorPage* User_Descriptor = nullptr;
    plat::TEdit *Edit21 = nullptr, *Edit31 = nullptr;
    psi::TTsIdPage* TS_ID_Tab = nullptr;
    plat::TEdit *Edit32 = nullptr, *Edit33 = nullptr;
    psi::TCableDeliveryPage* cable_delivery_system_descriptor = nullptr;
    plat::TEdit *Edit34 = nullptr, *Edit35 = nullptr;
    plat::TComboBox *ComboBox22 = nullptr, *ComboBox23 = nullptr, *ComboBox24 = nullptr;
    psi::TSatelliteDeliveryPage* satellite_delivery_system_descriptor = nullptr;
    plat::TEdit *Edit36 = nullptr, *Edit37 = nullptr, *Edit41 = nullptr;
    plat::TComboBox *ComboBox25 = nullptr, *ComboBox26 = nullptr, *ComboBox27 = nullptr, *ComboBox28 = nullptr;
    psi::TTerrestrialDeliveryPage* terrestrial_delivery_system_descriptor = nullptr;
    plat::TEdit* Edit42 = nullptr;
    psi::TServiceListPage* service_list_descriptor = nullptr;
    plat::TTreeView* ServiceList = nullptr;
    plat::TEdit* Edit43 = nullptr;
    plat::TComboBox* ComboBox37 = nullptr;
    plat::TButton *Button17 = nullptr, *Button18 = nullptr;
    psi::TLogicalChannelPage* Logical_Channel_Descriptor = nullptr;
    plat::TListView* Logical_Channel_Number_ListView = nullptr;
    plat::TEdit *Edit28 = nullptr, *Edit52 = nullptr;
    plat::TComboBox* ComboBox38 = nullptr;
    plat::TButton *Button19 = nullptr, *Button22 = nullptr;

    NodePath GetNodePath(plat::TTreeNode* node) const;
    TOutTable TableOf(const NodePath& path) const;
    void TSTreeViewChanging(plat::TTreeNode* node, bool& allowChange);
    void TSTreeViewChange(plat::TTreeNode* node);
    void ShowNodePage(const NodePath& path, int level);
    // The detail page showing; null when none.
    QWidget* EditorPage() const;

    // Program numbers (Edit7 PAT, Edit14 PMT, Edit8 SDT), decimal.
    void Int_Exit(plat::TEdit* edit);
    // The program-number fields: digits; the hex fields: hex digits; Enter
    // runs the field's exit.
    void Int_KeyPress(plat::TEdit* edit, QChar& key);
    void HEXKeyPress(plat::TEdit* edit, QChar& key);
    QString CurrentProgramNumber(const NodePath& path) const;
    bool CheckIntRange(const QString& text, qint64 low, qint64 high);
    bool IsProgramNumberUsed(const NodePath& path, const QString& number) const;
    void ApplyProgramNumber(plat::TTreeNode* node, const QString& text, plat::TEdit* edit);
    void RenameProgramNumber(const QString& oldNumber, const QString& newHex);
    // PIDs (Edit12, Edit16, Edit15, Edit9, Edit58), 4 hex digits.
    void HEXExit(plat::TEdit* edit);
    QString CurrentPid(const NodePath& path) const;
    bool CheckHexRange(const QString& text, const QString& low, bool show, const QString& high);
    void ApplyPid(plat::TTreeNode* node, const QString& text, plat::TEdit* edit);
    // Every use of the old PID on every output takes the new one; 1FFF stays.
    void RenamePid(const QString& oldPid, const QString& newPid);
    // (tag, payload) of the descriptor a path names; both empty for none.
    std::pair<QString, QString> CurrentDescriptorHex(const NodePath& path) const;
    void Edit10Exit();
    void Edit13Exit();
    void Edit17Exit();
    void Edit19Exit();
    void Edit21Exit();
    void Edit32Exit();
    // The NIT descriptor pages: the shared pages' commits run by this
    // window's handlers (cable, satellite, terrestrial; service list add and
    // delete; logical channel add and delete). The key filters let digits,
    // "." and backspace through; Enter commits the page.
    void Edit34Exit();
    void Edit36Exit();
    void Edit42Exit();
    void Edit34KeyPress(QChar& key);
    void Edit36KeyPress(QChar& key);
    void Edit42KeyPress(QChar& key);
    void Button17Click();
    void Button18Click();
    void Button19Click();
    void Button22Click();
    void PROG_INFOChange();
    void Program_Nname_Pdes();
    void ClearPidListNode(int output);
    // The OK button of the custom pass-through dialog.
    void CustomPidOkClick();
    TPID_Form* PidDialog = nullptr;
    // The dialog opened for the selected output, from the "PID 列表" menu.
    void ShowCustomPidDialog();

    // ---- the editor tree's menu ----
    QMenu* PopupMenu3 = nullptr;
    QMenu* SDT_POP = nullptr;
    QMenu* NIT_POP = nullptr;
    QMenu* PMT_POP = nullptr;
    QMenu* PIDListPOP = nullptr;
    // Rebuilt for the node at a point of the tree's viewport.
    void PopupMenu3Popup(const QPoint& viewportPos);
    void PrivateDescriptorA2Click();
    void A1Click();
    void D3Click();
    void NITA1Click();
    void SA1Click();
    void NetworkNameN1Click();
    void PrivateDescriptorA3Click();
    void CableDeliverySystemDescriptorC1Click();
    void SatelliteDeliverySystemDescriptorS1Click();
    void errestrialDeliverySystemDescriptorT1Click();
    void ServiceListDescriptorE1Click();
    void LogicalChannelDescriptorAddLogicalChannelDescriptorL1Click();
    void D5Click();
    void Add1Click(int input);
    void PrivateDescriptorA1Click();
    void D1Click();

    // ---- the PID pass-through page (TabSheet6) ----
    // One row per hand-entered pass-through: input channel (caption), IP
    // output channel, old PID, new PID.
    plat::TListView* ListView1 = nullptr;
    plat::TEdit* Edit6 = nullptr;  // old PID
    plat::TEdit* Edit27 = nullptr; // new PID
    plat::TButton* PIDADD = nullptr;
    plat::TButton* PIDDELL = nullptr;
    void PIDADDClick();
    void PIDDELLClick();
    void ListView1Change();
    // The write's check: a row whose new PID its output already sends is
    // focused after the "touchuanpid" box; false then.
    bool CheckPassThroughRows();
    // The remap entries read back (0x12A0): kind 33 hand-entered, else 39.
    TPIDS PidMapReadBack;
    void ShowPidRemapBlock() override;
    void ShowPsiBlock() override { StoreGroupBlock(); }
    // The 0x12A0 blocks of every output channel k and input j that are on:
    // the IP outputs' map entries of input j (each pair once) when output
    // channel k carries input j, and the pass-through rows of input j + 1.
    // A block takes its first 256 pairs; one box an output channel names the rest.
    // A write leaves out the PIDs of the programs its plan leaves out, and
    // the blocks the device did not send whole.
    void BuildIpmPidMaps(QStringList& commands, const std::set<uint16_t>& leftOut = {});
    // The pairs of output channel k's block of input j, as a write builds
    // them (the first 256 go).
    std::vector<psi::TPidPair> RemapBlockPairs(int k, int j, const std::vector<TPIDS>& maps) const;

    // ---- what the other pages call ----
    void ClearOutputTables(int output);
    void MoveOutputTables(int from, int to);
    void DropStalePassThroughRows();
    // The input's programs taken off one IP output.
    void RemoveInputFromOutput(int input, int output);
    // The output program map packed and queued, each command counted.
    void QueueOutProgramMap();
    // Also takes the input's programs off all 128 IP outputs.
    void ClearInput(int input) override;
    // A search's clearing sends the output program map without the input's
    // programs, when the map came whole or the operator changed it;
    // otherwise it stays the device's, named in one box (once a search of
    // all inputs).
    void ClearInputForSearch(int input) override;
    // The read-back of output channel n's PSI blocks; replyPending: a
    // completion of the read before is still to come and is counted too.
    void ReadOutputGroup(int channel, bool replyPending = false);
    // The last reads of a full read: every IP output's PAT, SDT and NIT
    // (last row first), then the routing and the program placement.
    void ReadOutputSelection();

    // ---- the output program registers (0x1045, 0x1046, 0x1047) ----
    // What the device's PSI blocks of output channel k hold, read back:
    // owned PMT and CAT records.
    std::array<PPMT_INFOS, 4> GroupPmts;
    std::array<PCAT_INFOS, 4> GroupCats;
    void FreeGroupTables(int channel);
    // Every output's program table in blocks of 220 entries (one empty
    // block when nothing is placed); the caller queues and counts them.
    // A write leaves out the entries of the programs its plan leaves out.
    void PackOutProgramMap(QStringList& commands, const std::set<uint16_t>& leftOut = {}) const;
    // The PIDs each output of the output tree carries, headed by the PAT
    // entry for all outputs, in blocks of 70; without those only the
    // programs a write's plan leaves out use.
    QStringList PackOutPidRouting(const std::set<uint16_t>& leftOut = {}) const;
    // Output o's PID map without the PIDs only those programs use.
    TPIDS PlannedPidMap(int output, const std::set<uint16_t>& leftOut) const;
    // Output o's NIT in its six packets.
    QString PackOutNitPackets(int output) const;
    // The packets of output o's NIT (0 when it has none).
    int OutputNitPacketCount(int output) const;
    void ShowOutPidRouting();
    void ShowOutProgramMap();
    void ShowOutNitPackets();
    void AddPmtPidMappings();
    void RemoveUnlistedPrograms(int output);
    // The ASI page's read of the shown output's tables.
    plat::TButton* Button25 = nullptr;
    void Button25Click();

    // ---- the output channels' PSI (0x1043, 0x1100-0x1130, 0x1301-0x130A) ----
    // The output channel being read back, and its 49 packets.
    int ReadGroup = 0;
    QByteArray ReadBackArea;
    // The channel's blocks as they come: the area takes them only once all
    // seven came whole; else the channel's read fails and its tables are
    // left empty.
    TReadBackArea GroupBlocks{*this,
                              {QStringLiteral("0x1110 output channel blocks"), 7 * 188, 7, char(0)},
                              [this](int, QByteArrayView blocks) {
                                  ReadBackArea = blocks.toByteArray();
                                  ParseGroupBlocks();
                              },
                              [this](int channel) { FreeGroupTables(channel); }};
    // IP output o's PAT, first SDT and first NIT as section packet text
    // with TableVersion; empty when the output has none. The PAT and SDT
    // leave out the programs a write's plan leaves out.
    QString BuildOutputPatHex(int output, const std::set<uint16_t>& leftOut = {}) const;
    QString BuildOutputSdtHex(int output, const std::set<uint16_t>& leftOut = {}) const;
    QString BuildOutputNitHex(int output) const;
    // The 0x1043 write of IP output o (PAT and SDT packets); the SDT's
    // packet count in sdtPackets.
    QString IpOutPsiCommand(int output, int& sdtPackets, const std::set<uint16_t>& leftOut) const;
    // Copies of the IP outputs' PMTs, but those of the programs left out,
    // over the four output channels (30, 42, 42, 42; a program number once
    // a channel); false when one finds no room. The caller owns the copies.
    // The channels in `kept` (their slots stay the device's) take none, and
    // no PMT the full spread gives them goes to another.
    bool DistributeGroupPmts(std::array<PPMT_INFOS, 4>& groups, const std::set<uint16_t>& leftOut = {},
                             const std::set<int>& kept = {}) const;
    // A write's plan: the programs (by number) whose PMT cannot be built or
    // finds no slot in its output channel, left out of every IP output's
    // PAT, SDT, routing, remap blocks and program map too; what each output
    // channel's slots left out over the plan's trials.
    struct TGroupPlan {
        std::set<uint16_t> leftOut;
        // The output channels whose blocks did not come whole: their slots
        // stay the device's, and the programs the distribution gives them
        // are left out.
        std::set<int> keptGroups;
        std::array<TSlotsLeftOut, 4> fits;
        std::array<std::vector<uint16_t>, 4> withoutRoom;
    };
    // False when the PMTs find no room in the output channels at all.
    bool PlanGroupUpload(TGroupPlan& plan) const;
    // Output channel k's section entries for a write, merged by PID: the
    // reserved tables of channel 0, then the group's PMTs.
    QStringList GroupSections(int channel, const PPMT_INFOS& group, int largestSdt, int largestNit,
                              QStringList& missing) const;
    // A copy (the caller's) of the first CAT list of the IP outputs; null
    // when none has one.
    TCatInfo* FirstOutputCatCopy() const;
    // One section text a PMT of the group, on the PID its program has in
    // the first output PAT that names it. A PMT no PAT names is left out
    // (on PID 0 it would replace the PAT), its program number added to
    // `missing`.
    void BuildGroupPmtHex(const PPMT_INFOS& group, QStringList& list, QStringList& missing) const;
    // The four output channels' PSI blocks, the value registers and the
    // PID remap blocks into the plan; false after the refusal's box.
    bool BuildOutputUpload(int largestSdt, int largestNit, TWritePlan& plan, const TGroupPlan& groupPlan);
    // The write's output steps: per output node 0x1043 and 0x1047, then
    // BuildOutputUpload, the routing and the program map.
    bool BuildOutputWrites(TWritePlan& plan);
    // 0x1110 replies: the seventh is parsed into GroupPmts / GroupCats
    // when every block came whole.
    void StoreGroupBlock();
    // 0x1043 replies: the output's PAT and SDT read back.
    void ShowIpOutPsi();

    // ---- what of the outputs came whole ----
    // Each IP output's PAT and SDT places (0x1043) and NIT (0x1047), one
    // item an output; the routing (0x1045) and program map (0x1046) blocks,
    // one list each (key 0); the PID remap blocks (0x12A0) of output channel
    // k and input j (key k * 8 + j). What comes short or never is taken
    // nowhere: the window's tables stay as they were. A write sends of each
    // what came whole in its last read; the rest is named in one box and
    // left to the device.
    TReadBackArea OutPsiItems{*this,
                              {QStringLiteral("0x1043 IP output PAT and SDT"), 1320, 1, char(0xFF)},
                              [this](int o, QByteArrayView data) { ParseIpOutPsi(o, data); },
                              {}};
    TReadBackArea OutNitItems{*this,
                              {QStringLiteral("0x1047 IP output NITs"), 1130, 1, char(0xFF)},
                              [this](int o, QByteArrayView data) { ParseOutNitPackets(o, data); },
                              {}};
    TReadBackArea RoutingBlocks{*this,
                                {QStringLiteral("0x1045 PID routing blocks"), 1262, 118, char(0)},
                                [this](int, QByteArrayView blocks) { ApplyOutPidRouting(blocks); },
                                {}};
    TReadBackArea ProgramMapBlocks{*this,
                                   {QStringLiteral("0x1046 program map blocks"), 1324, 59, char(0)},
                                   [this](int, QByteArrayView blocks) { ApplyOutProgramMap(blocks); },
                                   {}};
    TReadBackArea RemapBlocks{*this,
                              {QStringLiteral("0x12A0 PID remap blocks"), 1026, 1, char(0xFF)},
                              [this](int key, QByteArrayView) { TakePidRemapBlock(key); },
                              {}};
    // The pieces a write leaves out, judged once at its start (named in
    // one box). The routing and the remap blocks go together: the blocks'
    // pairs reach the outputs' maps through the routing.
    struct TPiecesLeftOut {
        std::set<int> psi;
        std::set<int> nits;
        std::set<int> remapBlocks;
        bool routing = false;
        bool programMap = false;
    };
    TPiecesLeftOut PiecesLeftOut;
    void JudgeOutputPieces();
    // What the device carried at the last read of its placements: per IP
    // output whose PAT and SDT came whole in that read, each program its
    // program map places there, with the PIDs its PAT entry and PMT name.
    // Each read starts it afresh; only a program map that came whole fills
    // it, so after a read that did not nothing counts as carried. An output
    // the read did not read keeps its own, as far as the map still places
    // them so. A write that sends the routing and the map whole leaves the
    // device carrying what it sent once it answered (PlacementsSending).
    struct TDevicePlacement {
        int output = 0;
        int input = 0;
        int inputNumber = 0;
        int number = 0;
        std::set<uint16_t> pids;
        bool operator==(const TDevicePlacement&) const = default;
    };
    std::vector<TDevicePlacement> DevicePlacements;
    // The IP outputs whose PAT and SDT came whole in the read that runs.
    std::set<int> PlacementsReadWhole;
    // The program goes, on every IP output that holds its PMT, as the
    // device carried it at the last read: same source, same PIDs.
    bool CarriedAsAtRead(uint16_t number) const;
    // The output channels whose blocks (0x1110) did not come whole in
    // their last read: a write leaves each of them out alone.
    std::set<int> GroupsLeftOut() const;
    // The most SDT (of at most six) and NIT packets an IP output in the tree needs.
    std::pair<int, int> LargestOutputPackets(const std::set<uint16_t>& leftOut) const;

protected:
    void CreateContent() override;
    // The first show reads the device.
    void FormShow() override;

private:
    // ReadBackArea's sections into GroupPmts / GroupCats of ReadGroup.
    void ParseGroupBlocks();
    // The items and blocks of the areas above, once whole.
    void ParseIpOutPsi(int o, QByteArrayView data);
    void ParseOutNitPackets(int o, QByteArrayView data);
    void ApplyOutPidRouting(QByteArrayView blocks);
    void ApplyOutPidRoutingBlock(QByteArrayView data);
    void ApplyOutProgramMap(QByteArrayView blocks);
    void ApplyOutProgramMapBlock(QByteArrayView data, std::set<int>& overfull);
    // DevicePlacements of the outputs in `fresh` from what the window holds
    // of them, as a whole program map read left them.
    void KeepDevicePlacements(const std::set<int>& fresh);
    // A write that places the programs of the outputs in `sent` (those in
    // `leftOut` aside) by these commands: until the device answered each,
    // it may carry the old placements or the new, so only what both hold
    // counts; then the new.
    struct TPlacementsSent {
        TUnansweredFrames unanswered;
        std::set<int> outputs;
        std::vector<TDevicePlacement> placements;
    };
    std::optional<TPlacementsSent> UnansweredPlacements;
    void PlacementsSending(const std::set<int>& sent, const std::set<uint16_t>& leftOut, const QStringList& commands);
    // A counted completion answered `command`, the channel's last.
    void PlacementsAnswered(const QString& command);
    // The placements the read to come replaces: every output's, or only
    // `output`'s for a read of that output alone (the others keep theirs).
    void ForgetDevicePlacements(int output = -1);
    // The output's PMTs from the device's output channels, one per program
    // its PAT names.
    void ShowOutPmts(int o);
    void TakePidRemapBlock(int key);
    void CreateNetworkPage();
    void CreateServicePage();
    void CreateOutputPage();
    void AddOutputSelectionTexts();
    void CreateOutputSelectionPage();
    void PutProgramOn(plat::TTreeNode* program);
    void RebuildOutputProgramNodes(int output);
    plat::TTreeNode* PidListNode(int output, bool make);
    TIpTableRules OutputTableRules();
    void ShowProgress();
    void HideProgress();
    void AddUploadTexts();
    // The rows of 0x1045, 0x1046 and 0x1047 with their handlers.
    void AddOutputRegisterRows();
    // The output table editor's pages, key filters and menus.
    void AddEditorTexts();
    void CreatePassThroughPage();
    void CreateEditorPages();
    void CreateEditorMenus();
    // The NIT descriptor pages' fields and buttons to this window's handlers.
    void HookNitDescriptorPages();
    QWidget* addEditorPage(QWidget* page, const char* name);
    void showEditorPage(QWidget* page);
    // The record behind a path; null when the path names none.
    TPatInfo* patEntryOf(const NodePath& path) const;
    TPmtInfo* pmtOf(const NodePath& path) const;
    TStreamInfo* streamOf(const NodePath& path) const;
    TCatInfo* catEntryOf(const NodePath& path) const;
    TNitInfo* nitOf(const NodePath& path) const;
    TTsInfo* tsEntryOf(const NodePath& path) const;
    TSdtInfo* sdtOf(const NodePath& path) const;
    TServiceInfo* serviceOf(const NodePath& path) const;
    TDescriptorInfo* descriptorOf(const NodePath& path) const;
    // The selected node's path when it lies at `minLevel` or deeper.
    bool selectedPath(NodePath& path, int minLevel = 2) const;
    // The PMT behind the path copied to the other outputs that carry it.
    void copyPmtToOtherOutputs(const NodePath& path, bool rebuild);
    void putBack(plat::TEdit* edit, const QString& stored);
    bool m_editorFilling = false;
};
