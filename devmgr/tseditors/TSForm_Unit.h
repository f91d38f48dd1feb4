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
#include "devmgr/tseditors/TPid.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/Translator.h"

#include <QWidget>

#include <vector>

class QLabel;
class QMenu;
class QAction;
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

class TTSForm : public QWidget {
public:
    // FormCreate.
    explicit TTSForm(QWidget* parent = nullptr);
    // FormDestroy: frees the kept copies.
    ~TTSForm() override;

    plat::Translator siLang_Encoder2644in1Form{1};

    // ---- data ----
    int InputCount = 0;
    int OutputCount = 0;
    int ChannelCount() const { return InputCount + OutputCount; }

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
    TtreeDate* Device = nullptr;
    plat::TTreeNode* DeviceNode = nullptr;

    // Record copies made for outputs, freed with the editor (each block
    // itself, not what it points to).
    struct TKeptCopies {
        std::vector<TPatInfo*> PatEntries;
        std::vector<TPmtInfo*> Pmts;
        std::vector<TServiceInfo*> Services;
        std::vector<TCatInfo*> CaRecords;
        std::vector<TNitInfo*> Nits;
    } KeptCopies;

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
    psi::TSatelliteDeliveryPage* satellite_delivery_system_descriptor = nullptr;
    psi::TTerrestrialDeliveryPage* terrestrial_delivery_system_descriptor = nullptr;
    psi::TServiceListPage* service_list_descriptor = nullptr;
    psi::TLogicalChannelPage* Logical_Channel_Descriptor = nullptr;

    // The panel's pages in their order (18).
    QList<QWidget*> Pages() const;
    // The page showing; null when none does.
    QWidget* ActivePage() const { return m_activePage; }
    void SetActivePage(QWidget* page);

    // ---- tree and index rules ----
    plat::TTreeNode* InputRoot() const { return m_inputRoot; }
    plat::TTreeNode* OutputRoot() const { return m_outputRoot; }
    NodeLists NodePath(plat::TTreeNode* node) const;
    // A channel node's channel index, by the root it is under.
    int ChannelIndexOf(plat::TTreeNode* channelNode) const;
    plat::TTreeNode* ChannelNode(int channel) const;
    plat::TTreeNode* ChildByText(plat::TTreeNode* node, const QString& text) const;
    // Only the output root's nodes are editable.
    bool IsEditableRoot(int rootIndex) const;
    bool IsOutputChannel(int channel) const { return channel >= InputCount && channel < ChannelCount(); }
    // Program number (decimal) and TS id (4 hex) a path names; both empty
    // when it names nothing.
    void ProgramNumberOfNode(const NodeLists& path, QString& programNumber, QString& tsId) const;
    TTableKind TableKindOf(const QString& tableNodeText) const;
    QString TableKey(TTableKind kind) const;
    QString TableText(TTableKind kind) const;
    // The table node of a channel, made with image 3 when missing.
    plat::TTreeNode* TableNode(int channel, TTableKind kind, bool create);
    QString Text(const QString& key) const { return siLang_Encoder2644in1Form.text(key); }

    QString ServiceNameOf(int channel, const QString& serviceId) const;
    QString OtherServiceNameOf(int channel, const QString& serviceId, const QString& tsId) const;
    void RefreshChannelTexts(int channel);
    void ShowNodeDetails(const NodeLists& path, int level);

    // ---- tree handlers ----
    void TSTreeViewChanging(plat::TTreeNode* node, bool& allowChange);
    void TSTreeViewChange(plat::TTreeNode* node);
    void TSTreeViewStateChanging(plat::TTreeNode* node, int newState, bool& allow);

    // ---- showing, removing and clearing tables ----
    void ShowPat(int channel);
    void ShowCat(int channel);
    void ShowPmt(int channel);
    void ShowSdtActual(int channel);
    void ShowNitActual(int channel, bool expand);
    void ShowNitOther(int channel, bool expand);
    void ShowPidList(int channel);
    void ShowChannelTables(int channel);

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
    void RemoveChannelTableNodes(int channel);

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
    void ClearChannelTables(int channel);

    // ---- for the device window ----
    TRateS GetRates() const { return Rates; }
    void SetRates(const TRateS& rates);
    void SetChannelImage(int channel, int image);
    // -1 nothing selected, -2 the input root, -3 the output root.
    int GetSelectedChannel() const;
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

private:
    friend class TTS_Class;
    void CreateControls();
    QWidget* addPage(QWidget* page, const QString& caption);
    void removeTableNode(int channel, TTableKind kind);
    // The channel of a path (its level-1 node), -1 without one.
    int channelOfPath(const NodeLists& path) const;
    // The selected node's channel, -1 for none or a root.
    int selectedNodeChannel() const;
    plat::TTreeNode* addItem(plat::TTreeNode* parent, const QString& text, int channel);
    void addDescriptorNodes(plat::TTreeNode* parent, const TDescriptorInfo* list, int channel);
    void showAsiPageFor(plat::TTreeNode* node, int level);

    QWidget* m_activePage = nullptr;
    plat::TTreeNode* m_inputRoot = nullptr;
    plat::TTreeNode* m_outputRoot = nullptr;
};
