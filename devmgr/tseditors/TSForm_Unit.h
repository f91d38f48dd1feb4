#pragma once
// The transport-stream editor of a multiplexing device window: the PSI
// tables of every input and output channel as one tree, and the fields of
// the selected item on an editing panel. Inputs are read-only views of what
// the device window read; outputs are edited.
//
// Channel indexes run over the inputs first: 0 .. InputCount-1 are the
// inputs, InputCount .. InputCount+OutputCount-1 the outputs. No tree node
// carries a record: a node's path, turned into indexes, names its record.
#include "devmgr/core/DeviceTypes.h"
#include "devmgr/tseditors/ProgramTransfer.h"
#include "devmgr/tseditors/TPid.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Translator.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QMenu;
class QAction;
class QPoint;
class TPID_Form;
namespace psi {
class TCaDescriptorPage;
class TCableDeliveryPage;
class TLogicalChannelPage;
class TNetworkNamePage;
class TSatelliteDeliveryPage;
class TServiceListPage;
class TTerrestrialDeliveryPage;
class TTsIdPage;
class TUserDescriptorPage;
} // namespace psi

// A node's path: element 0 the root, the last the node itself.
using NodeLists = std::vector<plat::TTreeNode*>;

// Tables as the level-2 nodes name them.
enum class TTableKind {
    None,
    Pat,
    Cat,
    Pmt,
    SdtActual,
    SdtOther,
    NitActual,
    NitOther,
    EitActual,
    EitActualSchedule,
    EitOther,
    EitOtherSchedule,
    PidList,
};

// Tree images.
enum : int {
    TsImageInputChannel = 0,
    TsImageOutputChannel = 1,
    TsImageTable = 3,
    TsImageOutputItem = 4,
    TsImageInputItem = 5,
    TsImageInputRoot = 6,
    TsImageOutputRoot = 7,
};

// The texts of the editor by key (language 1 Chinese, 2 English).
const std::vector<plat::TranslatedText>& TSFormTexts();

class TTSForm : public QWidget, public TTsEditorData {
public:
    // FormCreate.
    explicit TTSForm(QWidget* parent = nullptr);
    // FormDestroy: frees the kept copies.
    ~TTSForm() override;

    plat::Translator siLang_Encoder2644in1Form{1};

    // ---- data: the channels' tables, maps and kept copies (TTsEditorData) ----
    TtreeDate* Device = nullptr;
    plat::TTreeNode* DeviceNode = nullptr;

    // ---- controls ----
    plat::TCheckTree* TSTreeView = nullptr;
    plat::TImageList PngImageList1;
    plat::TPageControl* ASIPageControl = nullptr;
    QMenu* AddTO = nullptr;

    QWidget* ASITab = nullptr;
    QLabel* Label27 = nullptr; // caption-less, top left
    plat::TEdit* Edit2 = nullptr;
    plat::TCheckBox* CheckBox1 = nullptr;
    plat::TCheckBox* CheckBox2 = nullptr;
    plat::TCheckBox* CheckBox3 = nullptr;
    plat::TCheckBox* CheckBox4 = nullptr;
    plat::TButton* ReadButton = nullptr;
    plat::TButton* SearchButton = nullptr;
    // Hidden unless the device window's editor has all six.
    plat::TButton* ReadAllButton = nullptr;
    plat::TButton* SearchAllButton = nullptr;
    plat::TButton* SaveButton = nullptr;
    plat::TButton* SaveAllButton = nullptr;
    QLabel* Label23 = nullptr;

    QWidget* PATtab = nullptr;
    plat::TEdit* Edit4 = nullptr;
    plat::TEdit* Edit12 = nullptr;
    QWidget* PMTTab = nullptr;
    plat::TEdit* Edit14 = nullptr;
    plat::TEdit* Edit16 = nullptr;
    QWidget* Stream_ID = nullptr;
    plat::TEdit* Edit20 = nullptr;
    plat::TEdit* Edit6 = nullptr;
    psi::TCaDescriptorPage* CA_Descriptor = nullptr;
    plat::TEdit* Edit8 = nullptr;
    plat::TEdit* Edit5 = nullptr;
    plat::TEdit* Edit11 = nullptr;
    QWidget* CATTab = nullptr;
    plat::TEdit* Edit57 = nullptr;
    plat::TEdit* Edit58 = nullptr;
    plat::TEdit* Edit50 = nullptr;
    QWidget* NITTab = nullptr;
    plat::TEdit* Edit19 = nullptr;
    QWidget* Transport_Stream_ID = nullptr;
    plat::TEdit* Edit13 = nullptr;
    plat::TEdit* Edit3 = nullptr;
    psi::TNetworkNamePage* Network_Name = nullptr;
    plat::TEdit* Edit22 = nullptr;
    psi::TUserDescriptorPage* User_Descriptor = nullptr;
    plat::TEdit* Edit44 = nullptr;
    plat::TEdit* Edit31 = nullptr;
    psi::TTsIdPage* TS_ID_Tab = nullptr;
    plat::TEdit* Edit32 = nullptr;
    plat::TEdit* Edit33 = nullptr;
    QWidget* SDTtab = nullptr;
    plat::TEdit* Edit1 = nullptr;
    plat::TComboBox* ComboBox14 = nullptr;
    plat::TComboBox* ComboBox15 = nullptr;
    plat::TComboBox* ComboBox16 = nullptr;
    plat::TComboBox* ComboBox17 = nullptr;
    QWidget* SDT_Descriptor = nullptr;
    plat::TComboBox* ComboBox18 = nullptr;
    plat::TEdit* Edit54 = nullptr;
    plat::TEdit* Edit55 = nullptr;
    psi::TCableDeliveryPage* cable_delivery_system_descriptor = nullptr;
    plat::TEdit* Edit34 = nullptr; // frequency
    plat::TEdit* Edit35 = nullptr; // symbol rate
    plat::TComboBox* ComboBox3 = nullptr;
    plat::TComboBox* ComboBox4 = nullptr;
    plat::TComboBox* ComboBox5 = nullptr;
    psi::TSatelliteDeliveryPage* satellite_delivery_system_descriptor = nullptr;
    plat::TEdit* Edit36 = nullptr; // frequency
    plat::TEdit* Edit37 = nullptr; // symbol rate
    plat::TEdit* Edit41 = nullptr; // orbital position
    plat::TComboBox* ComboBox6 = nullptr;
    plat::TComboBox* ComboBox7 = nullptr;
    plat::TComboBox* ComboBox8 = nullptr;
    plat::TComboBox* ComboBox19 = nullptr;
    psi::TTerrestrialDeliveryPage* terrestrial_delivery_system_descriptor = nullptr;
    plat::TEdit* Edit42 = nullptr;
    plat::TComboBox* ComboBox20 = nullptr;
    plat::TComboBox* ComboBox21 = nullptr;
    plat::TComboBox* ComboBox22 = nullptr;
    plat::TComboBox* ComboBox23 = nullptr;
    plat::TComboBox* ComboBox24 = nullptr;
    plat::TComboBox* ComboBox25 = nullptr;
    plat::TComboBox* ComboBox26 = nullptr;
    plat::TComboBox* ComboBox27 = nullptr;
    psi::TServiceListPage* service_list_descriptor = nullptr;
    plat::TTreeView* ServiceList = nullptr;
    plat::TEdit* Edit43 = nullptr;
    plat::TComboBox* ComboBox28 = nullptr;
    plat::TButton* Button4 = nullptr;
    plat::TButton* Button5 = nullptr;
    psi::TLogicalChannelPage* Logical_Channel_Descriptor = nullptr;
    plat::TEdit* Edit28 = nullptr; // service id
    plat::TEdit* Edit52 = nullptr; // logical channel number
    plat::TComboBox* ComboBox37 = nullptr;
    plat::TButton* Button13 = nullptr;
    plat::TButton* Button14 = nullptr;

    // The panel's pages in their order (18).
    QList<QWidget*> Pages() const;
    // The page showing; null when none does.
    // Test seam: only the tests use it.
    QWidget* ActivePage() const { return m_activePage; }
    void SetActivePage(QWidget* page);

    // ---- tree and index rules ----
    // The first input root; null without inputs.
    // Test seam: only the tests use it.
    plat::TTreeNode* InputRoot() const { return m_inputRoots.empty() ? nullptr : m_inputRoots.front(); }
    const std::vector<plat::TTreeNode*>& InputRoots() const { return m_inputRoots; }
    plat::TTreeNode* OutputRoot() const { return m_outputRoot; }
    bool IsInputRoot(const plat::TTreeNode* node) const;
    // Sizes the channels' data for InputCount and OutputCount and lays out
    // the tree: input roots with their channels, the output root with each
    // output's six table groups, one Add-to item per output.
    void BuildChannelTree();
    NodeLists NodePath(plat::TTreeNode* node) const;
    // A channel node's channel index, by the root it is under.
    int ChannelIndexOf(plat::TTreeNode* channelNode) const;
    plat::TTreeNode* ChannelNode(int channel) const;
    // The editors of other designs run these under their own names.
    virtual plat::TTreeNode* ChildByText(plat::TTreeNode* node, const QString& text) const {
        return childWithText(node, text);
    }
    // Only the output root's nodes are editable.
    virtual bool IsEditableRoot(int rootIndex) const { return rootIsOutput(rootIndex); }
    // Program number (decimal) and TS id (4 hex) a path names; both empty
    // when it names nothing.
    void ProgramNumberOfNode(const NodeLists& path, QString& programNumber, QString& tsId) const;
    TTableKind TableKindOf(const QString& tableNodeText) const;
    QString TableKey(TTableKind kind) const;
    QString TableText(TTableKind kind) const;
    // The table node of a channel, made with image 3 when missing.
    plat::TTreeNode* TableNode(int channel, TTableKind kind, bool create);
    QString Text(const QString& key) const { return siLang_Encoder2644in1Form.text(key); }

    virtual QString ServiceNameOf(int channel, const QString& serviceId) const {
        return sdtActualServiceName(channel, serviceId);
    }
    virtual QString OtherServiceNameOf(int channel, const QString& serviceId, const QString& tsId) const {
        return sdtOtherServiceName(channel, serviceId, tsId);
    }
    void RefreshChannelTexts(int channel);
    void ShowNodeDetails(const NodeLists& path, int level);

    // ---- tree handlers ----
    void TSTreeViewChanging(plat::TTreeNode* node, bool& allowChange);
    void TSTreeViewChange(plat::TTreeNode* node);
    void TSTreeViewStateChanging(plat::TTreeNode* node, int newState, bool& allow);

    // ---- showing, removing and clearing tables ----
    void ShowPat(int channel);
    virtual void ShowCat(int channel);
    virtual void ShowPmt(int channel);
    void ShowSdtActual(int channel);
    virtual void ShowNitActual(int channel, bool expand);
    virtual void ShowNitOther(int channel, bool expand);
    void ShowPidList(int channel);
    virtual void ShowChannelTables(int channel);

    void RemovePatNode(int channel);
    void RemovePmtNode(int channel);
    void RemoveCatNode(int channel);
    void RemoveSdtActualNode(int channel);
    void RemoveSdtOtherNode(int channel);
    void RemoveNitActualNode(int channel);
    void RemoveNitOtherNode(int channel);
    void RemoveEitActualNode(int channel);
    void RemoveEitActualScheduleNode(int channel);
    void RemoveEitOtherNode(int channel);
    void RemoveEitOtherScheduleNode(int channel);
    void RemovePidListNode(int channel);
    virtual void RemoveChannelTableNodes(int channel);

    void ClearPat(int channel);
    void ClearCat(int channel);
    void ClearPmt(int channel);
    void ClearSdtActual(int channel);
    void ClearSdtOther(int channel);
    void ClearNitActual(int channel);
    void ClearNitOther(int channel);
    void ClearEitActual(int channel);
    void ClearEitActualSchedule(int channel);
    void ClearEitOther(int channel);
    void ClearEitOtherSchedule(int channel);
    void ClearOutputMaps(int channel);
    void ClearPatTsIds(int channel);
    virtual void ClearChannelTables(int channel);

    // ---- popup menus of output channels ----
    QMenu* PAT_POP = nullptr;
    QMenu* PMT_POP = nullptr;
    QMenu* SDT_POP = nullptr;
    QMenu* NIT_POP = nullptr;
    QMenu* CAT_POP = nullptr;
    QMenu* PIDListPOP = nullptr;
    // PMT_POP
    void PrivateDescriptorA1Click();
    void D1Click();
    // PAT_POP
    void D2Click();
    // SDT_POP
    void PrivateDescriptorA2Click();
    void A1Click();
    void D3Click();
    // CAT_POP
    void D4Click();
    // NIT_POP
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
    // PIDListPOP
    void N1Click();
    void N2Click();

    // Set while a PMT program child or stream descriptor goes: no box
    // changes meanwhile.
    bool DeletingPmtChild = false;
    // The node's parent, when it has a box, from its children's boxes:
    // unticked when none is ticked, ticked when all are, else partly.
    void UpdateParentCheckState(plat::TTreeNode* node);

    // Record edits behind the menus; an unlinked record is kept until the
    // editor goes.
    void DeletePmtItem(TPmtInfo* pmt, int index);
    // A program descriptor or a stream by its place under the program; an
    // output stream's CA associations go first when scrambling is on.
    void DeletePmtChild(TPmtInfo* pmt, int position, int channel);
    void DeleteStreamDescriptor(TStreamInfo* stream, int index);
    void DeleteServiceDescriptor(TServiceInfo* service, int index);
    void DeleteCaRecord(int channel, int index);

    // ---- key filters ----
    // Digits (and backspace) or hex digits pass; Enter runs the sender's
    // own exit handler.
    void Int_KeyPress(plat::TEdit* sender, QChar& key);
    void Hex_KeyPress(plat::TEdit* sender, QChar& key);
    // Digits, "." and backspace pass; Enter commits the delivery page.
    void Edit34KeyPress(QChar& key);
    void Edit36KeyPress(QChar& key);
    void Edit42KeyPress(QChar& key);
    // Digits and backspace pass; Enter is dropped.
    void Edit43KeyPress(QChar& key);
    void Edit28KeyPress(QChar& key);

    // ---- editing panel commits ----
    void Edit3Exit();
    void Edit8Exit();
    // low <= text <= high as hex; "isinteger" when not and asked.
    bool CheckHexRange(const QString& text, const QString& low, const QString& high, bool show);
    // A whole number from min to max; else "isint" and false.
    bool CheckIntRange(const QString& text, qint64 min, qint64 max);
    std::optional<qint64> typedInteger(const QString& text) const;

    // Program numbers (Edit4 PAT, Edit14 PMT, Edit1 SDT service), decimal.
    virtual void Int_Exit(plat::TEdit* edit);
    void CommitProgramNumber(plat::TTreeNode* node, const QString& text, plat::TEdit* edit);
    bool IsProgramNumberUsed(const NodeLists& path, const QString& number) const;
    // tsId: 4 hex digits (SDT other); newNumberHex: 4 hex digits.
    void RenumberProgram(const NodeLists& path, const QString& oldNumber, int channel, const QString& tsId,
                         const QString& newNumberHex);
    // PIDs (Edit12 PMT PID, Edit16 PCR, Edit5 ECM, Edit58 EMM, Edit6 stream).
    virtual void Hex_Exit(plat::TEdit* edit);
    void CommitPid(plat::TTreeNode* node, const QString& text, plat::TEdit* edit);
    // The PID a node stands for as 4 hex digits; empty for none.
    QString PidOfNode(const NodeLists& path) const;
    bool IsPidUsed(const NodeLists& path, const QString& pid) const;
    void RenamePid(const QString& oldPid, const QString& newPid, int channel);

    void Edit13Exit();
    void Edit19Exit();
    void Edit32Exit();
    void Edit22Change();
    void Edit44Exit();
    void Edit50Exit();
    void PROG_INFOChange();
    void Program_Nname_Pdes();
    void Edit34Exit();
    void Edit36Exit();
    void Edit42Exit();
    void ComboBox28Change();
    void Button4Click();
    void Button5Click();
    void Button13Click();
    void Button14Click();
    // The descriptor a node names as hex texts (tag 2 digits); empty when none.
    virtual void DescriptorHexOfNode(const NodeLists& path, QString& tag, QString& payload) const {
        descriptorHexOf(path, tag, payload);
    }
    // False, and the descriptor unchanged, when a text is not its form.
    bool SetDescriptorHex(TDescriptorInfo* descriptor, const QString& tag, const QString& payload);

    // ---- the tree's popup menu ----
    QMenu* PopupMenu1 = nullptr;
    // Fills PopupMenu1 for the node at the point (the tree's viewport).
    void PopupMenu1Popup(const QPoint& viewportPos);
    virtual void AddOutputMenuItems(QMenu* menu, const NodeLists& path);
    // Takes the selected input node into the output of the item's position.
    void AddToOutputClick(QAction* item);

    // ---- what the add operations just appended ----
    virtual void ShowAddedPatEntry(int channel);
    virtual void ShowAddedPmt(int channel);
    virtual void ShowAddedService(int channel);
    virtual void ShowAddedCaRecord(int channel);

    // ---- program transfer and the PID remap list ----
    TProgramTransfer Transfer{*this};
    TPID_Form* PidDialog = nullptr;
    // programNumberHex: 4 hex digits.
    virtual void AddProgramByNumber(const NodeLists& path, const QString& programNumberHex, int output, int input);
    virtual void AddProgramToOutput(const TPatInfo* patEntry, const TPmtInfo* pmt, int output, int input,
                                    const TServiceInfo* service);
    virtual void PassCaSystem(TCatInfo* record, int input, int output);
    bool IsOutputPidTaken(const QString& inputPid, QString& candidate, int output, int input);
    void AddPidMapping(int input, int ordinal, bool listIt, uint8_t kind, const QString& name,
                       const QString& outputPid, const QString& inputPid);
    void AppendPidListNode(int channel, const QString& line);
    // programNumber in decimal.
    virtual void RemoveProgram(int channel, const QString& programNumber);
    void RemoveProgramNodes(int channel, uint16_t number);
    void RemoveProgramFromPat(int channel, uint16_t number);
    void RemoveProgramFromPmts(int channel, uint16_t number);
    void RemoveProgramFromSdt(int channel, uint16_t number);
    void RemoveProgramFromMap(int channel, uint16_t number);
    virtual void RemoveProgramsOfInput(int input, int output);
    void PrunePidMappings(int channel);
    void RebuildOutputPidList(int channel);
    virtual QString PidRoleText(const QString& pid, int channel) const { return inputPidRoles(pid, channel); }
    virtual void PidDialogOk();
    virtual void PidDialogCancel();
    // The message of a refused transfer (none for Added).
    virtual void ShowTransferResult(TTransferResult result);
    void ShowMessage(const QString& key, plat::MsgIcon icon = plat::MsgIcon::Error);

    // ---- for the device window ----
    TRateS GetRates() const { return Rates; }
    void SetRates(const TRateS& rates);
    void SetChannelImage(int channel, int image);
    // -1 nothing selected, -2 an input root (its position among the input
    // roots in `group`), -3 the output root.
    int GetSelectedChannel() const;
    int GetSelectedChannel(int& group) const;
    void ShowSendFlags();

    // ---- ASI page ----
    void ASITabShow();
    void Edit2Exit();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void Label27DblClick();
    // Do nothing: the device window points the buttons at its own handlers.
    void ReadButtonClick() {}
    void SearchButtonClick() {}

protected:
    // How a program-number or PID field finds the value its node stands for
    // (and an SDT service's TS id), tests a new one, replaces it in the
    // channel's tables, and refreshes an output's PID list after a PID moved.
    struct TFieldSteps {
        std::function<QString(const NodeLists& path, QString& tsId)> current;
        std::function<bool(const NodeLists& path, const QString& oldValue, const QString& newValue)> taken;
        std::function<void(const NodeLists& path, const QString& oldValue, int channel, const QString& tsId,
                           const QString& newValue)>
            replace;
        std::function<void(int output)> listChanged;
        // A value typed again as it stands (leading zeros, lower case)
        // leaves the field as typed; else the field shows it normalised.
        bool keepsTypedWhenSame = false;
    };
    // The commit of a program-number field (1..65535, "isint", "ProHave")
    // and of a PID field (0020..1FFE, "isinteger", "ishave"), over the
    // editor's own steps.
    void commitProgramNumberField(plat::TTreeNode* node, const QString& text, plat::TEdit* edit,
                                  const TFieldSteps& steps);
    void commitPidField(plat::TTreeNode* node, const QString& text, plat::TEdit* edit, const TFieldSteps& steps);
    // A refused program number or PID: the field shows the stored value
    // again, its text selected.
    static void showStoredValue(plat::TEdit* edit, const QString& stored);
    int inputGroupSize() const;
    // After BuildChannelTree has sized the data and laid out the tree.
    virtual void ChannelTreeBuilt() {}
    // After the ASI page is set up for a root (channel -1), channel or table
    // group.
    virtual void AsiPageShown(plat::TTreeNode* node, int level, int channel) {
        (void)node;
        (void)level;
        (void)channel;
    }
    // After a program was copied into the output (its records and nodes
    // are the last ones).
    virtual void programCopied(int output) { (void)output; }
    // After a PMT stream's page is filled.
    virtual void StreamPageShown(const TStreamInfo* stream, int channel) {
        (void)stream;
        (void)channel;
    }
    // After the page of a record node (level 3 or more) is filled.
    virtual void RecordPageShown(const NodeLists& path) { (void)path; }
    int itemImage(int channel) const;
    int programBox(int channel) const;
    // What both editors' routines of those names do.
    plat::TTreeNode* childWithText(plat::TTreeNode* node, const QString& text) const;
    bool rootIsOutput(int rootIndex) const;
    QString sdtActualServiceName(int channel, const QString& serviceId) const;
    QString sdtOtherServiceName(int channel, const QString& serviceId, const QString& tsId) const;
    void showNit(int channel, bool expand, TTableKind kind, const std::vector<PNIT_INFOS>& arrays);
    void descriptorHexOf(const NodeLists& path, QString& tag, QString& payload) const;
    QString inputPidRoles(const QString& pid, int channel) const;
    plat::TTreeNode* addItem(plat::TTreeNode* parent, const QString& text, int channel);
    // The channel of a path (its level-1 node), -1 without one.
    int channelOfPath(const NodeLists& path) const;
    // The selected node's channel, -1 for none or a root.
    int selectedNodeChannel() const;
    TDescriptorInfo* descriptorOfPath(const NodeLists& path, int channel) const;

private:
    friend class TTS_Class;
    void CreateControls();
    QWidget* addPage(QWidget* page, const QString& caption);
    void removeTableNode(int channel, TTableKind kind);
    void showAsiPageFor(plat::TTreeNode* node, int level);
    void createMenus();
    void hookFieldEdits();
    void createPopupMenu();
    // The selected output node's descriptor of this tag at this level.
    TDescriptorInfo* selectedDescriptor(int level, uint8_t tag) const;
    void addNitToOutput(TTableKind kind, const TNitInfo* nit, int output);
    void addPidLineToOutput(const QString& line, int input, int output);
    // The selected node's path and channel when it lies in an output; false
    // otherwise.
    bool selectedOutputPath(NodeLists& path, int& channel, int& level) const;
    TPmtInfo* pmtOfPath(const NodeLists& path, int channel) const;
    TServiceInfo* serviceOfPath(const NodeLists& path, int channel) const;
    TNitInfo* nitOfPath(const NodeLists& path, int channel) const;
    void keep(TDescriptorInfo* d);

    QWidget* m_activePage = nullptr;
    bool m_caCommitRunning = false;
    // The panel is being filled from a record, or a commit puts the stored
    // value back: change events store nothing.
    bool m_filling = false;
    std::vector<plat::TTreeNode*> m_inputRoots;
    plat::TTreeNode* m_outputRoot = nullptr;
};
