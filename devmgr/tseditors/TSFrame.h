#pragma once
// "Mux 4 Out": the PSI editor of one output of the multi-function
// multiplexer. Its tree holds, per input, the programmes with their input
// and output records, the inputs' CA entries and the output's NIT entries;
// the operator checks what the output carries and edits its numbers, PIDs,
// NIT and transport parameters. The rules over the node data are
// TOutputView's; the tree is turned into one for each rule.
#include "devmgr/core/DeviceTypes.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/tseditors/OutputPidRules.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Timer.h"
#include "platform/Translator.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

class QAction;
class QGridLayout;
class QLabel;
class QMenu;
class QProgressBar;
namespace plat {
class TStringGrid;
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

// A borderless strip over the main form: text on the left, "position/maximum"
// on the right, the bar along the bottom.
class TFormMuxProgressBar : public QWidget {
public:
    explicit TFormMuxProgressBar(QWidget* owner = nullptr);
    QLabel* Label1 = nullptr;
    QLabel* Panel2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    void ShowProgress(int maximum, int minimum, const QString& text, int position);
};

// Images of the output tree.
enum : int {
    OutImageRoot = 2,
    OutImageGroup = 3,
    OutImageInUse = 4,
    OutImageNotInUse = 5,
};

// What a node of the output tree stands for, by its place in the tree.
enum class TOutNode {
    None,
    Root,
    Group, // "CAT", "PMT", "NIT"
    Input,
    Program,
    SdtGroup,
    PmtGroup,
    Stream,
    ServiceDescriptor, // under "SDT_Descriptors"
    ProgramDescriptor, // under "PMT_Descriptors"
    StreamDescriptor,
    CatEntry,
    NitEntry,
    NetworkGroup, // "Network_Descriptors"
    TsGroup,      // "Transport_Stream_Descriptors"
    NetworkDescriptor,
    TsEntry,
    TsDescriptor,
};

const std::vector<plat::TranslatedText>& TSFrameTexts();
// The messages of the PSI upload.
const std::vector<plat::TranslatedText>& TSFrameUploadTexts();

class TTS_TFrom : public QWidget {
public:
    // FormCreate.
    explicit TTS_TFrom(QWidget* parent = nullptr);
    // FormDestroy.
    ~TTS_TFrom() override;

    plat::Translator siLang_TS_TFrom{1};
    QString Text(const QString& key) const { return siLang_TS_TFrom.text(key); }

    // ---- fields ----
    std::unique_ptr<TFormMuxProgressBar> ProgressWindow;
    int OutputIndex = 0;
    uint16_t OriginalNetworkId = 0;
    uint16_t TransportStreamId = 1;
    uint32_t OutputRate = 38014;
    QStringList UploadCommands;
    QString BlockRegister, SlotTableRegister, BitmapRegister, PidTableRegister;
    QString OnidRegister, RateRegister, TsIdRegister;
    uint16_t PsiVersion = 0;
    plat::TStringGrid* RemapGrid = nullptr;
    std::array<uint8_t, 1026> PidTableBuffer{};
    int TimeDifference = 0;
    QStringList LastSectionList;
    QStringList TimeRefreshCommands;
    bool TdtInserted = false;
    bool TotInserted = false;
    // Whether an input's PID table goes with the upload, and whether the
    // device already carries a programme with these pairs: while an input's
    // table stays out, a programme of it the device does not carry so is
    // left out of the upload (its PMT would name PIDs nothing routes); one
    // it carries keeps the device's entries. Unset: every table goes.
    std::function<bool(int input)> PidTableGoes;
    std::function<bool(int input, const std::vector<psi::TPidPair>& pairs)> DeviceHoldsPairs;
    // The pairs of one programme: PCR, CA and elementary PIDs, input to output.
    std::vector<psi::TPidPair> ProgramPairs(plat::TTreeNode* program, const ProgramNodeData* data) const;
    TtreeDate* DeviceRecord = nullptr;
    std::array<uint8_t, 200> ProgramSelections;
    std::array<uint8_t, 50> CatSelections;
    // The output's SDT record (services come from the tree at upload).
    TSdtInfo* OutputSdt = nullptr;

    // ---- controls ----
    plat::TCheckTree* TSTreeView = nullptr;
    plat::TImageList PngImageList1;
    plat::TPageControl* PageControl4 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QAction* AddTSA1 = nullptr;
    QAction* Add2 = nullptr;
    QAction* Add1 = nullptr;
    QAction* AddCabledeliverysystemdescriptor1 = nullptr;
    QAction* AddSatelliteDeliverySystemDescriptor1 = nullptr;
    QAction* AddSatelliteDeliverySystemDescriptorS1 = nullptr;
    QAction* AddServicelistdescriptor1 = nullptr;
    QAction* AddLogical_Channel_Descriptor = nullptr;
    QAction* N3 = nullptr;

    QWidget* ASITab = nullptr;
    plat::TEdit* Edit10 = nullptr;
    plat::TEdit* Edit9 = nullptr;
    plat::TEdit* Edit15 = nullptr;
    plat::TCheckBox* CheckBox1 = nullptr;
    plat::TCheckBox* CheckBox2 = nullptr;
    plat::TEdit* Edit4 = nullptr;
    plat::TButton* Button1 = nullptr;
    plat::TButton* Button2 = nullptr;
    plat::TButton* Button12 = nullptr; // hidden
    // The time refresh: 30 s, off until the host switches it on.
    plat::TTimer* Timer1 = nullptr;

    QWidget* PMTTab = nullptr;
    plat::TEdit *Edit38 = nullptr, *Edit47 = nullptr, *Edit39 = nullptr, *Edit48 = nullptr;
    plat::TEdit *Edit40 = nullptr, *Edit49 = nullptr;
    plat::TComboBox *ComboBox9 = nullptr, *ComboBox14 = nullptr, *ComboBox10 = nullptr, *ComboBox15 = nullptr;
    plat::TComboBox *ComboBox11 = nullptr, *ComboBox16 = nullptr, *ComboBox12 = nullptr, *ComboBox17 = nullptr;
    plat::TComboBox *ComboBox13 = nullptr, *ComboBox18 = nullptr;
    plat::TEdit *Edit45 = nullptr, *Edit54 = nullptr, *Edit46 = nullptr, *Edit55 = nullptr;
    plat::TButton *Button15 = nullptr, *Button11 = nullptr;

    QWidget* CATTab = nullptr;
    plat::TEdit *Edit57 = nullptr, *Edit1 = nullptr, *Edit58 = nullptr, *Edit2 = nullptr;
    plat::TEdit *Edit50 = nullptr, *Edit3 = nullptr;
    plat::TButton *Button3 = nullptr, *Button6 = nullptr;

    QWidget* NITTab = nullptr;
    plat::TEdit *Edit18 = nullptr, *Edit19 = nullptr;
    plat::TButton *Button7 = nullptr, *Button8 = nullptr;

    QWidget* Stream_ID = nullptr;
    plat::TEdit *Edit20 = nullptr, *Edit21 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr;
    plat::TButton *Button9 = nullptr, *Button10 = nullptr;

    // The pages of the NIT's descriptors, named below as the editor's own.
    std::unique_ptr<psi::TNitDescriptorPages> DescriptorPages;
    psi::TNetworkNamePage* Network_Name = nullptr;
    plat::TEdit* Edit22 = nullptr;
    psi::TUserDescriptorPage* User_Descriptor = nullptr;
    plat::TEdit *Edit44 = nullptr, *Edit31 = nullptr;
    psi::TTsIdPage* TS_ID_Tab = nullptr;
    plat::TEdit *Edit32 = nullptr, *Edit33 = nullptr;
    psi::TCableDeliveryPage* cable_delivery_system_descriptor = nullptr;
    psi::TSatelliteDeliveryPage* satellite_delivery_system_descriptor = nullptr;
    psi::TTerrestrialDeliveryPage* terrestrial_delivery_system_descriptor = nullptr;
    psi::TServiceListPage* service_list_descriptor = nullptr;
    psi::TLogicalChannelPage* Logical_Channel_Descriptor = nullptr;
    psi::TCaDescriptorPage* CA_Descriptor = nullptr;
    plat::TEdit *Edit12 = nullptr, *Edit8 = nullptr, *Edit5 = nullptr, *Edit11 = nullptr;
    plat::TCheckBox* CheckBox3 = nullptr;

    QList<QWidget*> Pages() const;
    // Test seam: only the tests use it.
    QWidget* ActivePage() const;

    // ---- the tree ----
    // Levels 0 to 2: root, "CAT", "PMT", "NIT", and one node per input.
    void AddOutputNode(int inputCount);
    plat::TTreeNode* RootNode() const;
    plat::TTreeNode* GroupNode(const QString& text) const;
    plat::TTreeNode* InputNode(int input) const;
    // A child without a check box, with the parent's image (or `image`).
    plat::TTreeNode* AddChildNode(plat::TTreeNode* parent, const QString& text, int image = -1);
    // The node owns the data from now on.
    void SetNodeData(plat::TTreeNode* node, std::unique_ptr<TOutputNodeData> data);
    // Deletes the node and its subtree with the data they own.
    void DeleteNode(plat::TTreeNode* node);
    void SetImageDeep(plat::TTreeNode* node, int image);

    TOutNode KindOf(const plat::TTreeNode* node) const;
    // Programme of a node at or below a programme; null elsewhere.
    plat::TTreeNode* ProgramNodeOf(plat::TTreeNode* node) const;
    // For a CA entry the number before the first "_" less 1; for a
    // programme and below, its input node's index; -1 otherwise.
    int InputIndexOf(const plat::TTreeNode* node) const;
    ProgramNodeData* ProgramDataOf(const plat::TTreeNode* node) const;
    StreamNodeData* StreamDataOf(const plat::TTreeNode* node) const;
    CatNodeData* CatDataOf(const plat::TTreeNode* node) const;
    NitNodeData* NitDataOf(const plat::TTreeNode* node) const;
    // The descriptor a descriptor node stands for (by position under a
    // programme); null for other nodes.
    TDescriptorInfo* DescriptorOf(const plat::TTreeNode* node) const;

    // The tree as the rules see it.
    TOutputView View() const;

    // ---- tree handlers ----
    void TSTreeViewChange(plat::TTreeNode* node);
    void TSTreeViewChanging(plat::TTreeNode* node, bool& allowChange);
    void TSTreeViewStateChange(plat::TTreeNode* node);
    void TSTreeViewCustomDrawItem(plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                  plat::TNodeDraw& draw);

    // ---- rules through the tree ----
    bool IsOutputPidTaken(uint16_t pid, const TPidElement& element) const;
    void ApplyPidRemap(uint16_t inputPid, uint16_t outputPid, const TPidElement& element);
    bool IsProgramNumberTaken(uint16_t number, const ProgramNodeData* program) const;
    void AllocateOutputPids();
    static bool CheckHexRange(const QString& text, int low, int high);
    static bool CheckIntRange(const QString& text, int low, int high);
    bool IsTsIdUsed(const TNitInfo* nit, int id, const TTsInfo* except = nullptr) const;

    // ---- pages ----
    void ShowMessage(const QString& key, plat::MsgIcon icon = plat::MsgIcon::Error);
    void Edit48Commit();
    void Edit49Commit();
    void Edit7Commit();
    void Edit2Commit();
    void Edit47Commit();
    void Edit3Commit();
    void Edit9Commit();
    void Edit10Commit();
    void Edit15Exit();
    void Edit4Commit();
    void SdtFieldChange(plat::TComboBox* combo);
    void ServiceNamesChange();
    void Edit22Change();
    void Edit32Commit();
    void Edit33Commit();
    void TagCommit(plat::TEdit* edit);
    void Button4Click();
    void Button5Click();
    void ServiceListChange();
    void Button13Click();
    void Button14Click();
    void CaDescriptorCommit();
    void CheckBox3Click();

    // ---- the upload of the output's PSI ----
    // Sections, slots, PID tables and stream parameters into UploadCommands.
    // False, after a message and with nothing to send, when more programmes
    // or CA entries are checked than the device's selection tables hold.
    // Else true: a table that cannot be built, an entry the 49 slots cannot
    // take and the PID pairs past 256 of an input are left out, and so is a
    // programme whose PMT is not in the slots, from its PAT, SDT, PID table
    // and selection too (tables, programmes and pairs named in one box); the
    // rest goes. With `told` the box's lines go there instead, for the
    // caller's one box of the upload.
    bool BuildPsiUpload(QStringList* told = nullptr);
    // 47 1F FF 10 and 184 × FF: the packet of an empty slot.
    static void FillNullPacket(uint8_t (&buffer)[188]);
    // The tables the slots would carry, without what every upload or read
    // changes by itself (the version, the stream ids, the time packets):
    // equal contents are one selection of programmes, CA entries and NIT.
    QByteArray SlotContent();
    // The section list of the tree into LastSectionList, without a new
    // version; the time packets follow TdtInserted and TotInserted.
    void RebuildSectionList();
    void BuildTimeRefreshUpload();
    // Every 30 s while on: fresh time packets in the last section list and
    // the slots sent again through Button12.
    void Timer1Timer();
    void TimeInsertionOn(bool on) { Timer1->SetEnabled(on); }

    // ---- pop-up menu ----
    // Opens at a point of the tree's viewport: the node there is selected
    // and decides the items shown.
    void PopupMenu1Popup(const QPoint& viewportPos);
    void N1Click();
    void AddTSA1Click();
    void Add2Click();
    void Add1Click();
    void AddDescriptorClick(int tag);
    void N3Click();

private:
    void CreateControls();
    // The records of the checked entries, copied out of the tree.
    struct UploadRecords;
    // The tables left out of an upload: name and size the library gave.
    using TLeftOut = std::vector<std::pair<QString, int>>;
    // The checked programmes that do not go out with an upload.
    using TProgramsLeftOut = std::set<const ProgramNodeData*>;
    void forEachCheckedProgram(const std::function<void(plat::TTreeNode*, ProgramNodeData*)>& f);
    // The checked programmes not left out of these records.
    void forEachSentProgram(const UploadRecords& records,
                            const std::function<void(plat::TTreeNode*, ProgramNodeData*)>& f);
    // The records of the upload, in tree order; the PAT and CAT lists false
    // when more are checked than the device's selection tables hold.
    bool BuildPatList(UploadRecords& records);
    void BuildServiceList(UploadRecords& records);
    void BuildPmtList(UploadRecords& records);
    bool BuildCatList(UploadRecords& records);
    void BuildNitList(UploadRecords& records);
    // The key of the message when more are checked than the device's
    // selection tables hold; "" when all are collected.
    QString collectRecords(UploadRecords& records);
    // The section entries of the upload, each appended as the library built
    // it; a table it refuses is added to `leftOut`.
    void AddPatSection(QStringList& list, const UploadRecords& records) const;
    void AddSdtSection(QStringList& list, const UploadRecords& records, TLeftOut& leftOut) const;
    void AddCatSection(QStringList& list, const UploadRecords& records, TLeftOut& leftOut) const;
    void AddPmtSection(QStringList& list, const UploadRecords& records, const TPmtInfo* pmt,
                       TLeftOut& leftOut) const;
    void AddNitSection(QStringList& list, const UploadRecords& records, TLeftOut& leftOut) const;
    void AddTdtPacket(QStringList& list, int hours) const;
    void AddTotPacket(QStringList& list, int hours, bool afterTdt) const;
    void addBuilt(QStringList& list, const QString& entry, const char* table, TLeftOut& leftOut) const;
    QStringList buildSectionList(const UploadRecords& records, int hours, bool tdt, bool tot,
                                 TLeftOut& leftOut) const;
    // The records and section list of an upload in which every programme
    // sent has its PMT in the slots: the others are left out of the records
    // one at a time, the last first, until the rest fits. Null with the key
    // of the refusal in `refusal` when more are checked than the device's
    // selection tables hold.
    std::unique_ptr<UploadRecords> collectSentRecords(int hours, bool tdt, bool tot, QStringList& sections,
                                                      TLeftOut& leftOut, QString& refusal);
    // How the box names the programmes left out of these records.
    QStringList programsLeftOutNames(const UploadRecords& records);
    // The entries the 49 slots can take, packed.
    QStringList packSlots(QStringList entries) const;
    // The PID table commands, one per input; ProgramSelections refilled. An
    // input's pairs past 256 are left out and named in `leftOut`; a
    // programme left out of the upload gets no selection and no pairs.
    void AddPidTableCommands(QStringList& commands, QStringList& leftOut, const TProgramsLeftOut& programsLeftOut);
    std::vector<psi::TPidPair> pidPairsOf(int input, int& selection, const TProgramsLeftOut& programsLeftOut);
    // The slot options of the upload and the time refresh.
    psi::TSlotOptions slotOptions() const;
    QWidget* addPage(QWidget* page, const QString& name);
    void setActivePage(QWidget* page);
    // The page of a node filled and shown, its output fields enabled as they may be.
    void showProgram(plat::TTreeNode* node);
    void showService(const TServiceInfo* service, plat::TComboBox* eitSchedule, plat::TComboBox* eitPf,
                     plat::TComboBox* running, plat::TComboBox* freeCa, plat::TComboBox* type,
                     plat::TEdit* name, plat::TEdit* provider);
    void enableProgramFields(bool on);
    void enableCatFields(bool on);
    void enableStreamFields(bool on);
    void showAsi();
    // An output PID field's commit for one element.
    void commitOutputPid(plat::TEdit* edit, const TPidElement& element);
    void failField(plat::TEdit* edit, const QString& key, const QString& restore);
    TDescriptorInfo* selectedDescriptor() const;
    // Where a descriptor node's record sits, to unlink it: the list head.
    TDescriptorInfo** descriptorListOf(const plat::TTreeNode* node) const;
    void addDescriptor(int tag);
    // Key filters: which characters a field takes and whether Enter commits.
    using Keys = psi::TKeyFilter;
    void filterKeys(plat::TEdit* edit, Keys keys, std::function<void()> commit);

    std::map<const plat::TTreeNode*, std::unique_ptr<TOutputNodeData>> m_data;
    QWidget* m_activePage = nullptr;
    plat::TTreeNode* m_pageNode = nullptr; // the node the page shows
    bool m_filling = false; // pages are being filled: change events store nothing
};
