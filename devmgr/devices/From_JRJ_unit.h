#pragma once
// Device window: Multiplexer-scrambler (every scrambler model); the one window
// with local settings files. Every setting travels in item 0x0AFF under a
// sub-parameter (ScramblerBlocks); each read reply is copied into the block
// of its kind and shown from there. Page 1 holds the transport-stream
// parameters and the four CA sets, page 2 the channel tree whose marks say
// what is multiplexed (image 4) and scrambled (checked).
#include "devmgr/core/Base_Form.h"
#include "devmgr/devices/NitMenuClicks.h"
#include "devmgr/devices/ScramblerBlocks.h"
#include "devmgr/devices/ScramblerPidRules.h"

#include <QDateTime>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QLabel;
class QMenu;
class QAction;
class QGroupBox;
namespace plat {
class TListItem;
struct TCustomDrawState;
struct TNodeDraw;
class TCheckBox;
class TCheckTree;
class TListView;
class TShape;
}
namespace psi {
class TNitDescriptorPages;
enum class TNitPlace;
}
struct TDescriptorInfo;
struct TNitInfo;

// A scrambled program's entry on the association page.
struct TAcAssociationEntry {
    int channelIndex = 0; // 0 input channel 1, 1 input channel 2
    int inputProgramNumber = 0;
    int position = 0; // under its channel's "PMT" node
    std::array<int, 4> acIndex{};
    std::array<int, 4> ecmPid{};
    // The CA id the device's item carried, per set; -1 none came.
    std::array<int, 4> caId{-1, -1, -1, -1};
};

class TForm_JRJ : public TBaseForm, public TNitDescriptorItems<TForm_JRJ> {
    Q_OBJECT
public:
    explicit TForm_JRJ(QWidget* parent = nullptr);
    ~TForm_JRJ() override;

    int OutstandingCount = 0;
    int PollReplyCount = 0;
    int NitVersion = 0;
    // Local time for the device clock.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    // Read-back blocks, each the last reply of its kind.
    scrambler::TChannelRecord ChannelBlock;
    scrambler::TProgramRecord ProgramBlock;
    scrambler::TBlockBytes NitBlock{1032};
    scrambler::TBlockBytes PassThroughBlock{71};
    scrambler::TTsParamBlock TsParamBlock;
    scrambler::TCaSetBlock CaSetBlock;
    scrambler::TKeyPeriodBlock KeyPeriodBlock;
    scrambler::TBlockBytes AcInfoBlock{280};
    scrambler::TBlockBytes AssociationBlock{498};
    scrambler::TStatusBlock StatusBlock;
    scrambler::TBlockBytes AcIndexBlock{207};

    plat::TPageControl* PageControl1 = nullptr;
    std::array<QWidget*, 5> TabSheets{};

    // ---- page 1 ----
    plat::TEdit* Edit1 = nullptr; // transport_stream_id
    plat::TEdit* Edit2 = nullptr; // original_network_id
    plat::TEdit* Edit3 = nullptr; // key period
    plat::TEdit* Edit4 = nullptr; // output rate
    plat::TCheckBox* CheckBox1 = nullptr;
    plat::TCheckBox* CheckBox2 = nullptr;
    plat::TEdit* Edit5 = nullptr; // time difference
    plat::TPageControl* PageControl2 = nullptr;
    struct TCaPage {
        QWidget* sheet = nullptr;
        plat::TComboBox* switchOn = nullptr;
        TIPEdit* ecmgIp = nullptr;
        plat::TEdit* ecmgPort = nullptr;
        plat::TEdit* ecmChannelId = nullptr;
        plat::TEdit* superCasId = nullptr;
        plat::TComboBox* emmMode = nullptr;
        plat::TEdit* emmgTcpPort = nullptr;
        plat::TEdit* emmgUdpPort = nullptr;
        plat::TEdit* emmPid = nullptr;
        plat::TEdit* emmDescriptor = nullptr;
        plat::TShape* ecmgLamp = nullptr;
        plat::TShape* emmgLamp = nullptr;
        plat::TButton* refresh = nullptr;
    };
    std::array<TCaPage, 4> CaPages{};

    // ---- page 2 ----
    plat::TCheckTree* InPutList = nullptr;
    plat::TPageControl* PageControl3 = nullptr; // editor pages, no tabs
    QWidget* AsiPage = nullptr;
    QWidget* CatPage = nullptr;
    QWidget* PmtPage = nullptr;
    QWidget* StreamPage = nullptr;
    plat::TButton* Button8 = nullptr; // search
    plat::TEdit* Edit56 = nullptr;    // CA system id, input
    plat::TEdit* Edit57 = nullptr;    // CA system id, output
    plat::TEdit* Edit58 = nullptr;    // EMM PID in
    plat::TEdit* Edit59 = nullptr;    // EMM PID out
    plat::TEdit* Edit46 = nullptr;    // program number in
    plat::TEdit* Edit47 = nullptr;    // program number out
    plat::TEdit* Edit45 = nullptr;    // PMT PID in
    plat::TEdit* Edit48 = nullptr;    // PMT PID out
    plat::TEdit* Edit51 = nullptr;    // PCR PID in
    plat::TEdit* Edit52 = nullptr;    // PCR PID out
    plat::TEdit* Edit49 = nullptr;    // name in
    plat::TEdit* Edit54 = nullptr;    // name out
    plat::TEdit* Edit50 = nullptr;    // provider in
    plat::TEdit* Edit55 = nullptr;    // provider out
    // Input column 9..13, output column 14..18: EIT schedule, EIT p/f,
    // running status, free CA mode, service type.
    std::array<plat::TComboBox*, 5> InputFlags{};
    std::array<plat::TComboBox*, 5> OutputFlags{};
    plat::TEdit* Edit63 = nullptr; // stream PID in
    plat::TEdit* Edit64 = nullptr; // stream PID out
    QMenu* PopupMenu1 = nullptr;
    QAction* N2 = nullptr; // multiplex
    QAction* F1 = nullptr; // do not multiplex
    QAction* A2 = nullptr; // multiplex all
    QAction* A1 = nullptr; // multiplex and scramble all
    QAction* S1 = nullptr; // scramble
    QAction* N4 = nullptr; // do not scramble
    // Items 0..9 of the menu: N1, AddTSA1, Add2, Add1, the three delivery
    // systems, AddServicelistdescriptor1, N3, AddLogical_Channel_Descriptor.
    std::array<QAction*, 10> NitMenu{};
    // The NIT pages beside the tree.
    QWidget* NITTab = nullptr;
    plat::TEdit* Edit62 = nullptr; // the network id the output NIT is built with
    std::unique_ptr<psi::TNitDescriptorPages> NitPages;

    // ---- page 3: PID pass-through, channel 1 left, channel 2 right ----
    struct TPassThroughHalf {
        int channel = 0;
        plat::TListView* list = nullptr;
        plat::TEdit* oldPid = nullptr;
        plat::TEdit* newPid = nullptr;
    };
    std::array<TPassThroughHalf, 2> PassThroughHalves{};
    plat::TListView* ListView1 = nullptr;
    plat::TListView* ListView2 = nullptr;
    plat::TEdit* Edit30 = nullptr; // channel 1 old PID
    plat::TEdit* Edit22 = nullptr; // channel 1 new PID
    plat::TEdit* Edit10 = nullptr; // channel 2 old PID
    plat::TEdit* Edit6 = nullptr;  // channel 2 new PID
    plat::TButton* Button1 = nullptr;
    plat::TButton* Button2 = nullptr;
    plat::TButton* Button3 = nullptr;
    plat::TButton* Button4 = nullptr;
    plat::TButton* Button29 = nullptr; // read
    plat::TButton* Button30 = nullptr; // save

    // ---- page 4: access criteria ----
    plat::TListView* ListView3 = nullptr;
    plat::TEdit* Edit39 = nullptr; // AC index
    plat::TEdit* Edit38 = nullptr; // AC data
    plat::TEdit* Edit40 = nullptr; // ECM private description
    plat::TButton* Button5 = nullptr;
    plat::TButton* Button6 = nullptr;

    // ---- page 5 ----
    plat::TCheckTree* RzCheckTree1 = nullptr;
    // The AC index lists of CA 1..4 (ComboBox35, ComboBox38, ComboBox40,
    // ComboBox42) and their ECM PID edits (Edit41 .. Edit44).
    std::array<plat::TComboBox*, 4> AcLists{};
    std::array<plat::TEdit*, 4> EcmPidEdits{};

    // ---- the frame ----
    void HandleDeviceMessage(TMessage& message) override;
    void ReadConfig() override;
    void WriteConfig() override;
    // The settings as the write's command lines, in a .VQCon file.
    void SaveToLocalFile() override;
    void LoadFromLocalFile() override;
    // The file's lines: parameters, CA sets, access criteria, associations,
    // the NIT, the marks and the pass-through lists; false after the box
    // when the associations or the NIT stop it.
    bool LocalFileLines(QStringList& lines);
    // One command line of a file into its read-back block and shown as
    // the device's reply would be.
    void LoadLocalLine(const QString& line);

    // ---- page 1 ----
    void ShowTsParameters();
    void ShowCaSet();
    void ShowKeyPeriod();
    void ShowStatus();
    void Button22Click();
    void Button26Click();
    void Button27Click();
    // The key period and transport-stream commands, the device time of now.
    QStringList ParameterCommands() const;
    QStringList CaSetCommands() const;
    // Every entry's AC index is in its switched-on CA sets' lists: false,
    // after "ACandPID" with the association page shown, when one is not.
    bool AssociationsValid();
    // What the write and the local file run first: the typed values that
    // would not fit their place put right or refused as leaving their edits
    // does; false after the box of a refused one.
    bool CommitTypedFields();
    // The associations, the output NIT, then the marks' writes: start,
    // SetCat and SetProgram of both inputs, finish.
    void Button28Click();
    // The exit checks: false after the box when the entry was refused.
    bool Edit1Exit();
    bool Edit2Exit();
    bool Edit3Exit();
    bool Edit4Exit();
    bool Edit5Exit();
    bool PortExit(plat::TEdit* edit);
    bool SuperCasIdExit(int ca);
    bool EmmPidExit(int ca);
    bool EmmDescriptorExit(int ca);
    bool CheckIntRange(const QString& text, qint64 low, qint64 high);
    bool CheckPidRange(const QString& text, int low, bool show, int high);

    // ---- pages 3 and 4 ----
    // Half 0 is channel 1 (0x10), half 1 channel 2 (0x11).
    void AddPassThrough(int half);
    void DeletePassThrough(int half);
    void PassThroughSelectItem(int half);
    void ListView1SelectItem(plat::TListItem*, bool) { PassThroughSelectItem(0); }
    void ListView2SelectItem(plat::TListItem*, bool) { PassThroughSelectItem(1); }
    void Button1Click() { AddPassThrough(0); }
    void Button3Click() { AddPassThrough(1); }
    void Button2Click() { DeletePassThrough(0); }
    void Button4Click() { DeletePassThrough(1); }
    void Button29Click();
    void Button30Click();
    QString BuildPassThroughCommand(int channel) const;
    void ShowPassThrough();
    void RequestAcInfos();
    void ShowAcInfo();
    void Button5Click();
    void Button6Click();
    void ListView3SelectItem();
    // ClearAcList and one SetAcInfo per row, each counted.
    void QueueAcInfoWrite();
    QStringList AcInfoCommands() const;
    // The AC lists of the association page from the rows of ListView3.
    void FillAcLists();
    // An AC index as typed ("5", "005", "$05"), by its value; -1 for none.
    static int AcIndexOf(const QString& caption);
    // The item of an AC list that holds the index, by value; -1 for none.
    static int AcItemOf(const plat::TComboBox* list, int index);

    // ---- page 5 ----
    // The selected entry into the four rows.
    void RzCheckTree1Change(plat::TTreeNode* node);
    // The AC lists of CA 1..4.
    void ComboBox35Change() { AcIndexChange(0); }
    void ComboBox38Change() { AcIndexChange(1); }
    void ComboBox40Change() { AcIndexChange(2); }
    void ComboBox42Change() { AcIndexChange(3); }
    void AcIndexChange(int caSet);
    // The ECM PID edits of CA 1..4: only hex keys, Enter runs the exit.
    bool Edit41Exit() { return EcmPidExit(0); }
    bool Edit42Exit() { return EcmPidExit(1); }
    bool Edit43Exit() { return EcmPidExit(2); }
    bool Edit44Exit() { return EcmPidExit(3); }
    void Edit41KeyPress(QChar& key) { EcmPidKeyPress(0, key); }
    void Edit42KeyPress(QChar& key) { EcmPidKeyPress(1, key); }
    void Edit43KeyPress(QChar& key) { EcmPidKeyPress(2, key); }
    void Edit44KeyPress(QChar& key) { EcmPidKeyPress(3, key); }
    bool EcmPidExit(int caSet);
    void EcmPidKeyPress(int caSet, QChar& key);
    // The CA switches of CA 1..4: the association page follows.
    void ComboBox1Change() { CaSwitchChange(); }
    void ComboBox3Change() { CaSwitchChange(); }
    void ComboBox5Change() { CaSwitchChange(); }
    void ComboBox7Change() { CaSwitchChange(); }
    void CaSwitchChange();
    QString BuildAssociationCommand(int channel, int caSet) const;
    void QueueAssociationWrite(int channel, int caSet);
    void AddAssociationWrites(int channel, int caSet, QStringList& list) const;
    void ShowAssociation();
    // The items of the association block that its last item carried whole.
    std::vector<scrambler::TAssociationItem> CarriedAssociationItems() const;
    // An association block that came short goes once every program of its
    // write came in it or had both its AC index and ECM PID set by the user
    // (a program's part set inside what came sends nothing of the rest).
    bool AssociationCovered(int key) const;
    static constexpr int AssociationAcPart = 0;
    static constexpr int AssociationEcmPart = 1;
    // With a CA set on, one box per channel naming the programs whose
    // associations its 70-item blocks leave out.
    void TellAssociationsLeftOut();

    // ---- page 2: the NIT subtrees ----
    // The "NIT" node of a channel (0x10, 0x11, 0x99).
    plat::TTreeNode* NitNodeOf(int channelByte) const;
    void ShowNit();
    // Hides every item, selects the node under the point and shows its items.
    void PopupMenu1Popup(const QPoint& viewportPos);
    void N1Click();
    void AddTSA1Click();
    void AddNitDescriptorClick(int tag);
    void N3Click();
    // Multiplexes the selected node; on an input's "NIT" node, after the
    // question, the output takes a copy of that channel's NIT as read.
    void N2Click();
    void CopyNitToOutput(plat::TTreeNode* inputNit);
    // The SetNit command of the output NIT (its version raised); "" after
    // the box when its section would not fit.
    QString NitWriteCommand();
    // Builds the output NIT and queues its SetNit; after the box, nothing.
    void QueueNitWrite();
    void AddNitWrite(QStringList& list);
    void Edit67Change();
    void Edit68Change();
    void Edit68KeyPress(QChar& key);
    void Edit68Exit();
    void Edit69KeyPress(QChar& key);
    void Edit69Exit();
    void Edit70KeyPress(QChar& key);
    void Edit70Exit();
    void Edit70Change();
    void Edit71KeyPress(QChar& key);
    void Edit71Exit();
    void Edit71Change();
    // The cable page (Edit72 and Edit73), the satellite page (Edit74 to
    // Edit76) and the terrestrial page (Edit77), with their lists.
    void Edit72KeyPress(QChar& key);
    void Edit73KeyPress(QChar& key);
    void Edit72Exit();
    void Edit74KeyPress(QChar& key);
    void Edit74Exit();
    void Edit77KeyPress(QChar& key);
    void Edit77Exit();
    // The service list page.
    void ServiceListChange(plat::TTreeNode* node);
    void ServiceListCustomDrawItem(plat::TTreeNode* node, const plat::TCustomDrawState& state, plat::TNodeDraw& draw);
    void ComboBox34Change();
    void Edit78KeyPress(QChar& key);
    void Button18Click();
    void Button19Click();
    // The logical channel page (Edit79 and Edit80).
    void Edit79KeyPress(QChar& key);
    void Button20Click();
    void Button21Click();

    // ---- page 2 ----
    plat::TTreeNode* ChannelRoot(int channelByte) const;
    // A summary from the device reads its programs; one from a file does not.
    void ShowChannelSummary(bool readPrograms = true);
    void ShowProgram();
    void InPutListChange(plat::TTreeNode* node);
    void InPutListChanging(plat::TTreeNode* node, bool& allowChange);
    // Only a node that has a box may change it.
    void InPutListStateChanging(plat::TTreeNode* node, int newState, bool& allowChange);
    // Also the drawing of the association tree.
    void InPutListCustomDrawItem(plat::TTreeNode* node, const plat::TCustomDrawState& state, plat::TNodeDraw& draw);
    // The popup's program items: not multiplexed; all multiplexed; all
    // multiplexed and scrambled; scrambled; not scrambled.
    void F1Click();
    void A2Click();
    void A1Click();
    void S1Click();
    void N4Click();
    void SetMultiplexed(plat::TTreeNode* node, int image);
    void SetScrambled(plat::TTreeNode* node, int state);
    void InPutListStateChange(plat::TTreeNode* node);
    bool IsPidInUse(int inputPid, int kind, plat::TTreeNode* node, int candidate);
    bool IsProgramNumberInUse(plat::TTreeNode* node, int candidate);
    void ApplyOutputPid(int inputPid, plat::TTreeNode* node, int newPid);
    // The first free PID from start on; start itself when none is free.
    int NextFreePid(int start, int kind);
    void AddAssociationEntry(plat::TTreeNode* program);
    void RemoveAssociationEntry(plat::TTreeNode* program);
    void Button15Click();
    QString BuildCatCommand(int channel);
    void QueueProgramWrites(int channel);
    void AddProgramWrites(int channel, QStringList& list);
    bool Edit47Exit();
    bool Edit48Exit();
    bool Edit52Exit();
    bool Edit59Exit();
    bool Edit64Exit();
    // Digits for the program number, hex digits for the PIDs; Enter runs the exit.
    void Edit47KeyPress(QChar& key);
    void Edit48KeyPress(QChar& key) { PidKeyPress(key, &TForm_JRJ::Edit48Exit); }
    void Edit52KeyPress(QChar& key) { PidKeyPress(key, &TForm_JRJ::Edit52Exit); }
    void Edit59KeyPress(QChar& key) { PidKeyPress(key, &TForm_JRJ::Edit59Exit); }
    void Edit64KeyPress(QChar& key) { PidKeyPress(key, &TForm_JRJ::Edit64Exit); }
    void PidKeyPress(QChar& key, bool (TForm_JRJ::*exit)());
    // The output service flags and names.
    void ComboBox14Change() { FlagChanged(0); }
    void ComboBox15Change() { FlagChanged(1); }
    void ComboBox16Change() { FlagChanged(2); }
    void ComboBox17Change() { FlagChanged(3); }
    void ComboBox18Change() { FlagChanged(4); }
    void Edit54Change();
    void Edit55Change();
    // A stream's input and output PID by its kind and slot.
    std::pair<int, int> StreamPids(plat::TTreeNode* stream) const;
    scrambler::TProgramRecord* ProgramOf(plat::TTreeNode* node) const;
    // The record entry a CAT node stands for.
    static int CatEntryOf(plat::TTreeNode* node);
    TAcAssociationEntry* AssociationOf(plat::TTreeNode* node) const;
    static QStringList ServiceTypes();

protected:
    void CreateContent() override;
    // The first show takes the stored time difference and reads the device.
    void FormShow() override;
    void StateItem(int parameterId, const QString& data) override;
    void DeviceItem(int parameterId, const QString& data) override;
    void DeviceDisconnectedDone() override;
    // A reply a block keeps is whole by its sub-parameter's rule
    // (ReplyWhole).
    bool ItemWhole(int parameterId, const QByteArray& data) const override;
    void AskedItemNeverCame(int parameterId) override;

private:
    void AddChannelTexts();
    scrambler::TBlockBytes* BlockOf(int sub);
    bool HexIdExit(plat::TEdit* edit, int lastRead);
    void CreateParameterPage(QWidget* page);
    void CreateCaPage(int ca);
    void CreateChannelPage(QWidget* page);
    void CreateEditorPages();
    void CreateAssociationPage(QWidget* page);
    void CreatePassThroughPage(QWidget* page);
    void CreateAcInfoPage(QWidget* page);
    void CreateNitPages();
    // The "NIT" node above the node (or the node itself); null outside them.
    plat::TTreeNode* NitNodeAbove(plat::TTreeNode* node) const;
    psi::TNitPlace NitPlaceOf(plat::TTreeNode* node) const;
    // Chooses and fills the page of a node below a "NIT" node; false for
    // the nodes that choose none.
    void ShowNitNode(plat::TTreeNode* node);
    TDescriptorInfo* NitPageDescriptor() const;
    // The channel's subtree rebuilt from the record, which the window keeps.
    void ShowNitRecord(int index, TNitInfo* nit);
    void FreeNits();
    void LogKey(const char* key);
    void EnableTrees(bool on);
    // The records and marks of the tree as the PID rules see them.
    scrambler::TScramblerScene Scene() const;
    // The input channel (0, 1) of a node under an input root; -1 otherwise.
    int ChannelIndexOf(plat::TTreeNode* node) const;
    bool IsProgramNode(plat::TTreeNode* node) const;
    bool IsStreamNode(plat::TTreeNode* node) const;
    bool IsCatEntryNode(plat::TTreeNode* node) const;
    void FreeProgramRecords(plat::TTreeNode* pmtGroup);
    void SetNodeImage(plat::TTreeNode* node, int image);
    void ShowPopupFor(plat::TTreeNode* node);
    void FillPmtPage(plat::TTreeNode* program);
    bool PidEditExit(plat::TEdit* edit, int kind, int inputPid, int outputPid, plat::TTreeNode* node);
    scrambler::TCaSetValues CaValues(int ca) const;
    void FlagChanged(int which);
    QString EmmPidText(int ca) const;
    void RefuseEdit(plat::TEdit* edit, const char* key, const QString& value);

    // The settings the writes send, by the key of their read: the get
    // sub-parameter in the high byte, a CA set's index or a channel byte in
    // the low.
    static int SettingKey(int sub, int ca = 0) { return sub << 8 | ca; }
    // An association block's: its input (0 or 1) and CA set in the low byte.
    static int AssociationKey(int channel, int caSet) {
        return SettingKey(scrambler::SubAssociation, (channel - scrambler::Input1) << 4 | caSet);
    }
    // The output NIT's: the device sent it whole, or the operator changed it.
    static int OutputNitKey() { return SettingKey(scrambler::SubNit, scrambler::Output); }
    // Marks the field of `width` data bytes at `at` of the settings of
    // `key` (in its read's item, sub-parameter first) typed whenever
    // `control` is changed by hand.
    void WatchTyped(QWidget* control, int key, int at, int width);
    // The same for a field of a channel summary's CAT: the input EMM PIDs
    // from data byte kCatEmmPidsAt, the output's 20 bytes after them, the
    // entries' flags at kCatFlagsAt.
    static constexpr int kCatEmmPidsAt = 31;
    static constexpr int kCatFlagsAt = 71;
    void CatTyped(int channel, int at, int width);
    // The user set CAT entry `entry` (multiplexed or not): its flag bit alone.
    void CatEntryTyped(int channel, int entry);
    // Marks the output NIT the operator's when a NIT page is changed by
    // hand while a node of it is selected.
    void WatchOutputNitTyped();
    void OutputNitTyped() { m_settingsTyped.insert(OutputNitKey()); }
    // A reply of `sub` cut before the bytes that say which channel, CA set,
    // record or criterion it is of (-1: before its sub-parameter, or none
    // came): nothing of it is kept, and what the get asked for has not come
    // whole.
    void KeylessItemCame(int sub);
    // Of the settings the write sends (and the pass-through lists, which
    // the local file holds too), those the device sent whole or the
    // operator set; the others are named in one box and left out.
    void ChooseSettingsSent(bool withPassThrough);
    // The key period and transport-stream commands, and the CA sets, that
    // go.
    QStringList SentParameterCommands() const;
    QStringList SentCaSetCommands() const;
    // A setting's data bytes (sub-parameter first) as the device last sent
    // them, or as a loaded file holds them: what its write starts from.
    std::map<int, QByteArray> m_settingImages;
    void KeepSettingImage(int key, const scrambler::TBlockBytes& block);
    // A setting's write (`fromControls`, the command as the page gives it)
    // with the data bytes the device sent and only the typed fields laid
    // on them.
    QString ComposedSetting(int key, const QString& fromControls) const;
    // A file's line of the setting was loaded into `block`: the file's
    // bytes are the setting's, nothing of it typed since.
    void SettingLoaded(int key, const scrambler::TBlockBytes& block);
    // A CA set's data bytes as its write sends them: the device's, with the
    // fields the operator typed taken from the page.
    QByteArray ComposedCaSet(int ca) const;
    // The switch its write sends is not OFF; the associations of a set
    // switched on go with the write.
    bool CaSwitchOn(int ca) const;
    // The channel's programs and associations go: the file's program list
    // takes their place.
    void ClearPrograms(int index);
    // Of those settings, those the device sent whole since the window
    // opened, or the operator set (loaded from a file, a list changed, or
    // typed into every field its last item did not carry); the write
    // leaves out the others, naming them once.
    std::set<int> m_settingsWhole;
    std::set<int> m_settingsTyped;
    std::map<int, TTypedFields> m_fieldsTyped;
    // Per association block, the program numbers whose items its last item
    // carried whole, and the parts (program number, AC or ECM part) the user
    // set.
    std::map<int, std::set<int>> m_associationsCame;
    std::map<int, std::set<std::pair<int, int>>> m_associationsTyped;
    std::set<int> m_settingsSent;
    bool SettingSent(int key) const { return m_settingsSent.contains(key); }
    // The criteria the last list read named that have not come whole yet;
    // whether the list of their indexes came short (or none came yet); the
    // criteria the user added or deleted since. A list that did not come
    // whole goes only once each criterion still to come was set by the user.
    std::set<int> m_acInfosPending;
    bool m_acInfoShort = true;
    std::set<int> m_acInfosTyped;
    bool AcInfosCovered() const;
    // The user set pass-through entry `entry` of the input's list.
    void PassThroughEntryTyped(int channel, int entry);
    // The program list (start, the CATs and programs, finish) goes only when
    // each record an input's summary named has come, none short but those
    // whose multiplexed state the user set since: a short record loses its
    // flag and the program would drop out of the device's output.
    std::set<const plat::TTreeNode*> m_programsShort;
    // Per input, the records still to come; -1 until a summary said how many.
    std::array<int, 2> m_programsToCome{-1, -1};
    bool m_programCameShort = false;
    bool ProgramsCameWhole() const;
    // The user chose the multiplexed state of the program (or of its stream).
    void ProgramSetByUser(plat::TTreeNode* node);
    // The programs whose marks the user set: only their flag words are
    // built from the tree.
    std::set<const plat::TTreeNode*> m_programsSetByUser;
    // Of these keys, those the device sent whole or the operator set; the
    // others are named in one box.
    std::vector<int> SendableSettings(const std::vector<int>& keys);

    std::array<std::unique_ptr<scrambler::TChannelRecord>, 2> m_channelRecords;
    std::map<const plat::TTreeNode*, std::unique_ptr<scrambler::TProgramRecord>> m_programRecords;
    std::map<const plat::TTreeNode*, std::unique_ptr<TAcAssociationEntry>> m_associations;
    bool m_fillingPage = false;
    // The NIT each channel's subtree shows, and each channel's NIT as last
    // read (the data of its "NIT" node); the window owns both.
    std::array<TNitInfo*, 3> m_nits{};
    std::array<TNitInfo*, 3> m_nitCopies{};
};
