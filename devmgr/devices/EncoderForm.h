#pragma once
// The MPEG-2 and H.264 encoder windows are one window: TEncoderForm holds
// their pages, state and handlers, and each class hands it its row of
// enc::TEncoderModel (what differs). The window reads every parameter at its
// first show, shows the channels, the TS output parameters and status, the
// PID map and the IP output, and writes them back one command each or as
// the write-all sequence.
//
// EncoderForm.cpp: creation, pages, the reply items, read-all, write-all,
// version and edition; EncoderChannelPage.cpp: the channel page;
// EncoderStatusPage.cpp: TS parameters, status, rates and PID map;
// EncoderIpOutput.cpp: the IP output page and the embedded Tsgate window.
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/EncoderSectionSet.h"
#include "devmgr/core/ReadBackArea.h"
#include "devmgr/devices/EncoderValues.h"
#include "devmgr/devices/NitMenuClicks.h"
#include "devmgr/psi/NitSubtree.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class TIPEdit;
namespace psi {
class TNitDescriptorPages;
}
namespace plat {
class TListItem;
struct TCustomDrawState;
struct TNodeDraw;
class TCheckTree;
class TListView;
class TMaskEdit;
class TRadioButton;
} // namespace plat

class TEncoderForm : public TBaseForm, public TNitDescriptorItems<TEncoderForm> {
    Q_OBJECT
public:
    // FormCreate.
    TEncoderForm(const enc::TEncoderModel& model, QWidget* parent);
    ~TEncoderForm() override;

    const enc::TEncoderModel& Model;

    // ---- state ----
    // The encoder's PSI tables, made with the window and freed with it.
    std::unique_ptr<TDTV> SectionSet = std::make_unique<TDTV>();
    uint16_t OutputTsId = 1;
    uint16_t OutputOnid = 0;
    std::array<enc::TChannelRecord, enc::kChannels> ChannelParams{};
    std::array<plat::TTreeNode*, enc::kChannels> ChannelNodes{};
    std::array<plat::TTreeNode*, enc::kChannels> TsChannelNodes{};
    plat::TTreeNode* TsInputRoot = nullptr;
    plat::TTreeNode* TsOutputRoot = nullptr;
    int PendingAcks = 0;
    int PendingPolls = 0;
    int WriteStep = -1;
    int ChannelCount = 4;
    bool ReadBackAfterSave = false;
    uint8_t InputFlag = 0xFF;
    bool PsiChanged = false;
    std::array<bool, enc::kChannels> ChannelChanged{};
    std::array<uint8_t, enc::kChannels> SentOutputFlags{};
    uint8_t DeviceEdition = 0;
    // The PSI search and read-back.
    bool SearchActive = false;
    int SearchFailures = 0;
    std::array<uint8_t, 10> SearchFilter{};
    int SectionIndex = 0; // byte 0 of SearchFilter
    int ProgramsDone = 0;
    int ProgramsTotal = 0;
    int ReadBackBlockCount = 0;
    bool ReadBackValid = false;
    // The stored image's blocks as they come: loaded only once all seven
    // came whole; else the read fails and the selection stays as the read
    // found it (ReadBackValidBefore). Read on behind the configuration
    // read's count: the program read's end judges it.
    TReadBackArea ReadBackBlocks{*this,
                                 {QStringLiteral("0x09B0 read-back blocks"), 7 * 188, 7, char(0), 0, false, true},
                                 [this](int, QByteArrayView blocks) { LoadReadBack(blocks); },
                                 [this](int) { ReadBackValid = ReadBackValidBefore; }};
    bool ReadBackValidBefore = false;
    // The programs under "PMT", one entry a program node (not owned).
    std::vector<TPatInfo*> InputPatList;
    std::vector<TPatInfo*> OutputPatList;
    std::vector<TPmtInfo*> InputPmtList;
    std::vector<TPmtInfo*> OutputPmtList;
    std::vector<TPmtInfo*> PmtCopyList;
    std::vector<TServiceInfo*> InputSdtList;
    std::vector<TServiceInfo*> OutputSdtList;
    std::vector<TServiceInfo*> SdtCopyList;
    // What the window made for the lists (entries for unticked programs,
    // default services): freed when the working tables are reset.
    std::vector<TPatInfo*> MadePatEntries;
    std::vector<TServiceInfo*> MadeServices;
    // Each channel's SDT service and its one service descriptor, made with
    // the window (the descriptor hangs below the service).
    std::array<TServiceInfo*, enc::kChannels> ChannelService{};
    std::array<TDescriptorInfo*, enc::kChannels> ChannelServiceDescriptor{};
    // The window's PID map buffer (0xFF past the last entry).
    QByteArray PidMapBuffer = QByteArray(1024, char(0xFF));
    // The last item of every parameter id of the dispatch table.
    TRegisterImage& ItemCopies = RegisterImage;

    // ---- pages and controls ----
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // channels
    QWidget* TabSheet3 = nullptr; // multiplexing
    QWidget* TabSheet2 = nullptr; // TS parameters
    QWidget* TabSheet5 = nullptr; // IP output
    QWidget* TabSheet4 = nullptr; // never shown
    QWidget* TabSheet6 = nullptr; // PID map

    // Channel page.
    plat::TCheckTree* ChanelList = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label45 = nullptr;
    plat::TComboBox* ComboBox2 = nullptr; // video mode
    plat::TEdit* Edit1 = nullptr;         // video bit rate
    plat::TComboBox* ComboBox1 = nullptr; // audio rate
    plat::TEdit* Edit2 = nullptr;         // PMT PID
    plat::TEdit* Edit3 = nullptr;         // PCR PID
    plat::TEdit* Edit4 = nullptr;         // video PID
    plat::TEdit* Edit5 = nullptr;         // audio PID
    plat::TEdit* Edit8 = nullptr;         // program number
    plat::TComboBox* ComboBox34 = nullptr; // audio layer (MPEG-2)
    plat::TComboBox* ComboBox35 = nullptr; // sampling rate (MPEG-2)
    plat::TComboBox* ComboBox36 = nullptr; // audio mode (MPEG-2)
    plat::TRadioButton* RadioButton1 = nullptr;
    plat::TRadioButton* RadioButton2 = nullptr;
    plat::TButton* Button8 = nullptr;
    QLabel* Label10 = nullptr; // video input
    QLabel* Label41 = nullptr; // video standard
    QGroupBox* GroupBox24 = nullptr;
    std::array<plat::TScrollBar*, 3> ScrollBars{}; // brightness, contrast, hue
    std::array<QLabel*, 3> ValueLabels{};
    std::array<QLabel*, 3> SliderCaptions{};
    plat::TButton* Button19 = nullptr;
    plat::TButton* Button3 = nullptr;
    plat::TScrollBar*& ScrollBar1 = ScrollBars[0];
    plat::TScrollBar*& ScrollBar2 = ScrollBars[1];
    plat::TScrollBar*& ScrollBar3 = ScrollBars[2];
    QLabel*& Label91 = ValueLabels[0];

    // Multiplexing page.
    plat::TCheckTree* TSTreeView = nullptr;
    plat::TPageControl* PageControl4 = nullptr;
    QWidget* CATTab = nullptr;
    QWidget* NITTab = nullptr;
    QWidget* Stream_ID = nullptr;
    plat::TButton* Button15 = nullptr;
    plat::TButton* Button16 = nullptr;
    plat::TButton* Button6 = nullptr;
    plat::TButton* Button1 = nullptr; // "nill", hidden: the clearing upload
    plat::TButton* Button11 = nullptr;
    QGroupBox* GroupBox11 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QGroupBox* GroupBox14 = nullptr;
    QGroupBox* GroupBox13 = nullptr;
    // The tree's pages (PageControl4 shows no tabs): input values on the
    // left, shown only, output values on the right.
    QWidget* PMTTab = nullptr;
    QWidget* PMT_ECM_PID = nullptr;
    QWidget* PMT_or_SDT_User_Descriptor = nullptr;
    plat::TEdit* Edit38 = nullptr; // program number
    plat::TEdit* Edit39 = nullptr; // PMT PID
    plat::TEdit* Edit40 = nullptr; // PCR PID
    plat::TEdit* Edit45 = nullptr; // service name
    plat::TEdit* Edit46 = nullptr; // provider name
    plat::TEdit* Edit47 = nullptr;
    plat::TEdit* Edit48 = nullptr;
    plat::TEdit* Edit49 = nullptr;
    plat::TEdit* Edit54 = nullptr;
    plat::TEdit* Edit55 = nullptr;
    // ComboBox9..ComboBox13 (input), ComboBox14..ComboBox18 (output): EIT
    // schedule, EIT present/following, running status, free CA, service type.
    std::array<plat::TComboBox*, 10> SdtCombos{};
    plat::TComboBox* SdtCombo(int n) const { return SdtCombos[size_t(n - 9)]; }
    plat::TEdit* Edit20 = nullptr; // stream type, input
    plat::TEdit* Edit21 = nullptr; // stream type, output
    plat::TEdit* Edit6 = nullptr;  // elementary PID, input
    plat::TEdit* Edit7 = nullptr;  // elementary PID, output
    plat::TEdit* Edit57 = nullptr; // CA system id
    plat::TEdit* Edit58 = nullptr; // EMM PID
    plat::TEdit* Edit50 = nullptr; // private data
    plat::TEdit* Edit56 = nullptr; // CA descriptor: CA system id
    plat::TEdit* Edit53 = nullptr; // CA descriptor: PID
    plat::TEdit* Edit59 = nullptr; // CA descriptor: private data
    plat::TEdit* Edit61 = nullptr; // descriptor tag
    plat::TEdit* Edit60 = nullptr; // descriptor payload
    // The NIT page: the network id page and the NIT editors' shared pages.
    plat::TEdit* Edit18 = nullptr; // network_id
    plat::TEdit* Edit19 = nullptr; // the window's original network id
    std::unique_ptr<psi::TNitDescriptorPages> NitPages;
    QMenu* PopupMenu1 = nullptr;
    // N1, AddTSA1, Add2, Add1, AddCabledeliverysystemdescriptor1,
    // AddSatelliteDeliverySystemDescriptor1,
    // AddSatelliteDeliverySystemDescriptorS1, AddServicelistdescriptor1, N3,
    // AddLogical_Channel_Descriptor.
    std::array<QAction*, 10> NitMenu{};

    // TS parameters page.
    plat::TEdit* Edit9 = nullptr;  // transport_stream_id
    plat::TEdit* Edit10 = nullptr; // original_network_id
    plat::TEdit* Edit15 = nullptr; // TS output rate
    QLabel* Label24 = nullptr;     // effective output rate
    plat::TButton* Button14 = nullptr;

    // IP output page (basic board).
    TIPEdit* IPEdit1 = nullptr;
    TIPEdit* IPEdit2 = nullptr;
    TIPEdit* IPEdit3 = nullptr;
    TIPEdit* IPEdit4 = nullptr;
    plat::TEdit* Edit30 = nullptr;
    plat::TMaskEdit* MaskEdit1 = nullptr;
    plat::TMaskEdit* MaskEdit2 = nullptr;
    std::vector<QWidget*> BasicIpControls; // Label34..Label40 and the edits
    plat::TButton* Button17 = nullptr;

    // PID map page.
    plat::TListView* ListView1 = nullptr;
    plat::TEdit* Edit14 = nullptr; // old PID
    plat::TEdit* Edit27 = nullptr; // new PID
    plat::TButton* PIDADD = nullptr;
    plat::TButton* PIDDELL = nullptr;

    // ---- operations of the main window ----
    void HandleDeviceMessage(TMessage& message) override;
    void WriteConfig() override;
    void ReadConfig() override;

    // ---- the core ----
    void ReadAll();
    void ApplyEdition();
    void ApplyVersion();
    void PageControl1Change();
    void ChanelListChanging(plat::TTreeNode* node, bool& allowChange);
    void IPEdit1Exit(TIPEdit* edit);

    // ---- channels ----
    void ChanelListChange(plat::TTreeNode* node);
    // Also the drawing of ServiceList and TSTreeView.
    void ChanelListCustomDrawItem(plat::TTreeNode* node, const plat::TCustomDrawState& state, plat::TNodeDraw& draw);
    void EnableChannelControls(bool enabled);
    void Edit1Exit(plat::TEdit* sender);
    void Edit4Exit(plat::TEdit* sender);
    void Edit1KeyPress(plat::TEdit* sender, QChar& key);
    void Edit2KeyPress(plat::TEdit* sender, QChar& key);
    void ComboBox2Change();
    void ComboBox1Change();
    void ComboBox34Change();
    void ComboBox35Change();
    void ComboBox36Change();
    void RadioButton2Click();
    // The brightness, contrast and hue sliders; each runs ScrollBarChange.
    void ScrollBar1Change();
    void ScrollBar2Change();
    void ScrollBar3Change();
    void ScrollBarChange(int slider);
    void Button19Click();
    void Button8Click();
    int QueueChangedChannels();
    void ShowVideoInputs();
    void ShowVideoStandards();
    void ShowInputStates();
    void ShowOutputFlags();
    // The PSI upload (the configuration send calls it too).
    void Button3Click();

    // ---- PSI search and read-back ----
    void Button16Click(); // Search Program
    void Button15Click(); // Read Program
    void StartPatSearch();
    void StartSdtSearch();
    void StartCatSearch();
    void StartNitSearch();
    void StartPmtSearch();
    void StoreReadBackBlock();
    // The seven blocks, all come whole, into the section set's image.
    void LoadReadBack(QByteArrayView blocks);
    // A read of the stored image starts: the selection the window holds is
    // the one a failed image leaves.
    void BeginReadBack();
    void HandleSearchStatus();
    void HandleSectionReply();
    void ShowProgramNodes();
    void ShowPmtNodes();
    void ShowServiceNames();
    void ShowCatNodes();
    void ShowNitNodes();
    void ApplyProgramSelection();
    plat::TTreeNode* AddTreeChild(plat::TTreeNode* parent, const QString& text, int image);
    // The first node in tree order with this text ("PMT", "CAT", "NIT").
    plat::TTreeNode* PsiGroup(const QString& text) const;
    void DisablePsiControls();
    void EnablePsiControls();
    void SetPsiControls(bool on);

    // ---- PSI upload and PID map ----
    void ClearPsiUpload();
    // The PID map command of every program's pairs; the window's buffer
    // takes the map.
    QString BuildPidMap();
    // The map of these automatic pairs, the CAT pairs against the CAT sent,
    // and the rows of ListView1: the first 256 entries; one box names those
    // left out, or a line of `told` when given (an upload's one box).
    QString BuildPidMapFrom(std::vector<std::pair<int, int>> pairs, const TCatInfo* sentCat,
                            QStringList* told = nullptr);
    void Button6Click();
    void Button1Click();
    // True when the hex text's value lies within low..high (hex texts);
    // otherwise false, with "isinteger" when report is set. A text that is
    // no hex number raises the conversion error.
    bool IsHexInRange(const QString& text, const QString& low, const QString& high, bool report);

    // ---- transport-stream tree ----
    void TSTreeViewChange(plat::TTreeNode* node);
    void TSTreeViewChanging(plat::TTreeNode* node, bool& allowChange);
    void TSTreeViewStateChange(plat::TTreeNode* node);
    void ShowPageForNode(plat::TTreeNode* node);
    void Edit47Exit();
    void Edit48Exit();
    void Edit49Exit();
    void Edit7Exit();
    void Edit55Change();
    // The output service flags, each through the shared routine.
    void ComboBox14Change() { SdtComboChange(14); }
    void ComboBox15Change() { SdtComboChange(15); }
    void ComboBox16Change() { SdtComboChange(16); }
    void ComboBox17Change() { SdtComboChange(17); }
    void ComboBox18Change() { SdtComboChange(18); }
    void SdtComboChange(int n);
    void Edit56Exit();
    void Edit61Exit();
    void Edit60Exit();
    void Edit58Exit();
    // The pages' key filters; Enter runs the field's exit.
    void Edit47KeyPress(QChar& key);
    void Edit48KeyPress(QChar& key);
    void Edit49KeyPress(QChar& key);
    void Edit7KeyPress(QChar& key);
    void Edit58KeyPress(QChar& key);
    void Edit56KeyPress(QChar& key);
    void Edit61KeyPress(QChar& key);
    void Edit60KeyPress(QChar& key);
    void PIDADDClick();
    void PIDDELLClick();

    // ---- the NIT page ----
    void PopupMenu1Popup(const QPoint& viewportPos);
    void N1Click();
    void AddTSA1Click();
    // What the menu's descriptor items run (TNitDescriptorItems): a
    // descriptor of this tag below the selected node.
    void AddNitDescriptorClick(int tag);
    void N3Click();
    void Edit32Change();
    void Edit33Change();
    void Edit44Exit();
    // The NIT pages' controls, by the pages: network name; tag and private
    // bytes; transport stream id and original network id; cable (Edit34,
    // Edit35), satellite (Edit36, Edit41, Edit37) and terrestrial (Edit42)
    // delivery; service list; logical channels.
    void Edit22Change();
    void Edit44KeyPress(QChar& key);
    void Edit31KeyPress(QChar& key);
    void Edit31Exit();
    void Edit31Change();
    void Edit32KeyPress(QChar& key);
    void Edit32Exit();
    void Edit33KeyPress(QChar& key);
    void Edit33Exit();
    void Edit34KeyPress(QChar& key);
    void Edit35KeyPress(QChar& key);
    void Edit34Exit();
    void Edit36KeyPress(QChar& key);
    void Edit36Exit();
    void Edit42KeyPress(QChar& key);
    void Edit42Exit();
    void ServiceListChange(plat::TTreeNode* node);
    void Edit43KeyPress(QChar& key);
    void ComboBox28Change();
    void Button4Click();
    void Button5Click();
    void Button9Click();
    void Button10Click();
    // The logical channel page's two edits (the H.264 window's name for it).
    void Edit28KeyPress(QChar& key);
    void Edit52KeyPress(QChar& key);
    // Does nothing.
    void Logical_Channel_Number_ListViewChange(plat::TListItem* item);
    // The NIT the upload sends: copies of the subtree's records in tree order.
    TNitInfo* NitFromTree() const;
    // A ticked program's number and PIDs that clash move to the next free
    // ones, for that program alone; false (a box shown) when nothing is free.
    bool MakeProgramUnique(int program);

    // ---- TS parameters, status, rates, PID map ----
    void Button14Click();
    void Edit9Exit();
    void Edit10Exit();
    void Edit15Exit();
    void Edit9KeyPress(QChar& key);
    void Edit10KeyPress(QChar& key);
    void Edit15KeyPress(QChar& key);
    void ShowAlarmState();
    void ShowOutputRate();
    void ShowInputRate();
    void ShowPidMap();

    // ---- IP output ----
    void LoadIpOutputBlock();
    void ShowBasicIpOutput();
    void Button17Click();
    void SendProgramsToIpOutput();
    void ClearIpOutputPids();
    void Edit30Exit();
    void MaskEdit1KeyPress(QChar& key);
    // The one "Send" callback of the Tsgate library: the encoder window of
    // the device selected in the main window sends its IP output.
    static void IpOutputSendHandler();
    QString BuildIpOutputPatBlock(const QByteArray& block);
    // The IPTV board's page is in use (the Tsgate window in TabSheet5).
    bool IpOutputIptv() const;
    bool IpOutputShown() const;

    // ---- uniqueness ----
    enc::TValueView ValueView();
    bool IsValueInUse(const QString& value, int kind, int position, int code, int program);
    std::optional<QString> NextFreeValue(const QString& start, int kind, int position, int code, int program);
    void ReplacePid(const QString& oldPid, const QString& newPid);

    // The device id the Tsgate window is kept by.
    int DeviceKey() const;
    // The selected channel (0..3), -1 when none.
    int SelectedChannel() const;

protected:
    void CreateContent() override;
    void DeviceLoggedInDone() override;
    void DeviceDisconnectedDone() override;
    // Every show finds the tree nodes again; later shows refresh the
    // input states, the first reads the device. Errors are swallowed.
    void FormShow() override;

private:
    // After a read whose stored PAT lacks selected programs (left out of
    // their upload): each stored entry with its own program's lists.
    void AlignStoredPrograms();
    void hexKeysEnterDropped(QChar& key, void (TEncoderForm::*exit)());
    void hexKeysEnterKept(QChar& key, void (TEncoderForm::*exit)());
    void CreateChannelPage();
    void CreateMultiplexPage();
    void CreateParameterPage();
    void CreateIpOutputPage();
    void CreatePidMapPage();
    void CreateTreePages(QWidget* parent);
    void CreateNitPage();
    using TNitPlace = psi::TNitPlace;
    TNitPlace NitPlaceOf(plat::TTreeNode* node) const;
    void ShowNitNode(plat::TTreeNode* node, TNitPlace place);
    TDescriptorInfo* NitPageDescriptor() const;
    // Records the NIT page made (freed with the other made records).
    std::vector<TNitInfo*> MadeNits;
    std::vector<TTsInfo*> MadeTsEntries;
    std::vector<TDescriptorInfo*> MadeNitDescriptors;
    // The program node (index under "PMT") or channel (0..3) a node is, or
    // belongs to; -1 when none.
    int ProgramOfNode(plat::TTreeNode* node) const;
    int ChannelOfNode(plat::TTreeNode* node) const;
    bool ProgramTicked(int program) const;
    // The output descriptor a descriptor node stands for.
    TDescriptorInfo* OutputDescriptorOf(plat::TTreeNode* node) const;
    void ClearTreeFields();
    void EnableOutputFields(bool on);
    void ShowServiceFields(const TServiceInfo* service, const TDescriptorInfo* descriptors, int firstCombo,
                           plat::TEdit* name, plat::TEdit* provider);
    // A PMT PID (pmt) or PCR PID edit left.
    void OutputPidExit(plat::TEdit* edit, bool pmt);
    // An output PID typed over `stored`: checked, and every output use of
    // the old PID moved to it; false when refused or unchanged.
    bool MoveOutputPid(plat::TEdit* edit, int stored, int position, int code, int program);
    void ShowProgramNode(plat::TTreeNode* node);
    void ShowChannelNode(int channel);
    // The selected node's program (its output records) or channel.
    struct TSelectedOutput {
        int program = -1;
        int channel = -1;
        TPatInfo* pat = nullptr;
        TPmtInfo* pmt = nullptr;
        TServiceInfo* service = nullptr;
    };
    TSelectedOutput SelectedOutput() const;
    bool m_showingNode = false;
    void AddDispatchRows();
    std::map<int, enc::TDispatchRow> m_dispatch;
    // An item of a write the device sent whole or the user changed.
    bool ItemSendable(int id) const;
    // Channel k's bit of the output flags (item 0x09AC) came with the item
    // or the user set it.
    static uint8_t OutputFlagBit(int k) { return uint8_t(1 << k); }
    bool OutputFlagSendable(int k) const;
    // The output flag byte a channel's command carries: the channels' bits
    // from their records, the bits of channels the device lacks as it sent
    // them (zeros when the item never came whole), bits 4-7 always 0.
    uint8_t OutputFlagByte() const;
    // Names those of the items that are not sendable in the window's one
    // box (TellNotWhole): a save all names its own in one box of the save.
    void TellLeftOut(const std::vector<int>& ids);
    // The items a save all found not sendable at its start: named in its
    // upload's box, or in a box of their own when the save ends without one.
    std::vector<int> m_saveLeftOut;
    void TellSaveLeftOut();
    // After a user's change to channel k's record: each item whose bytes
    // now differ from `before` counts as typed.
    void NoteTyped(int k, const enc::TChannelRecord& before);
    // The user's changes to channel k's record made while one lives.
    class TTypedNote {
    public:
        TTypedNote(TEncoderForm& form, int k) : m_form(form), m_k(k), m_before(form.ChannelParams[size_t(k)]) {}
        ~TTypedNote() { m_form.NoteTyped(m_k, m_before); }
        TTypedNote(const TTypedNote&) = delete;
        TTypedNote& operator=(const TTypedNote&) = delete;

    private:
        TEncoderForm& m_form;
        int m_k;
        enc::TChannelRecord m_before;
    };
    // The IP output block the library's window holds; and what it held when
    // the window last loaded one (the operator's edits make them differ).
    QByteArray IpOutputWindowBlock() const;
    QByteArray m_loadedIpBlock;
    // The items of channel k's write.
    std::vector<int> ChannelItemIds(int k) const;
    // Set by a step of a save whose items were all left out.
    bool m_stepLeftOut = false;
    // Whether a PSI upload may replace the device's stored image and the PID
    // map sent with it (item 0x09B0 stands for both): the image's last read
    // came whole and the tree shows what it holds (or it held no tables), or
    // the operator chose the programs since (a tick, a search).
    bool m_imageSendable = false;
    // A save's PSI upload that sent nothing: its end gives the tree back.
    bool m_psiLeftOut = false;
    // The read of the image and of the sections after it came to its end
    // with every item whole.
    void ImageReadDone();
    void RunEffect(const enc::TDispatchRow& row);
    void ChannelItem(const enc::TDispatchRow& row);
    void ShowChannelValue(enc::TEffect effect);
    void ShowPicture(int k);
    void ShowVideoInput(int k, bool full);
    void SetCarried(bool checked);
    // The PSI and channel controls a connection enables.
    void EnableLinkControls(bool on);
    void ResetWorkingTables();
    void FreeMadeRecords();
    void QueueSearchFilter(const char* table);
    void QueueSectionGet(bool resend);
    void EndSearch(bool failed);
    void HandleSection(const uint8_t* data, int length);
    void ReadFailed();
    void RestoreChannelServices();
    // The stored selection's program count (0: none).
    int StoredSelection() const;
    void CountDone(bool read);
    void CheckTsNode(int k);
    void ChannelNodesFromTrees();
    // The channel nodes of both trees up to `count`; the others go.
    void KeepChannelNodes(int count);
    QString ChannelText(int k) const;
    void TellKey(const QString& key);
    bool m_showingChannel = false;
};
