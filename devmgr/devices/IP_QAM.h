#pragma once
// Device window: IP-to-QAM unit (all-in-one platform, model 2): up to 128 IP
// inputs, twelve QAM outputs, four CA systems. Built on the register frame
// without a read or write of its own: every page reads and writes with its
// own buttons. Programs, PID maps and scrambling are edited in the channel
// editor on "ASI Parameter". Pages and editor are made at the first show.
#include "devmgr/core/ReadBackArea.h"
#include "devmgr/core/UnansweredFrames.h"
#include "devmgr/devices/AccessCriteriaPage.h"
#include "devmgr/devices/CaSettingsPage.h"
#include "devmgr/devices/IpStreamTable.h"
#include "devmgr/devices/QamParamsPage.h"
#include "devmgr/devices/ScramblingPageHandlers.h"
#include "devmgr/tseditors/CaAssociationBlocks.h"
#include "devmgr/devices/RegisterFrame.h"
#include "devmgr/tseditors/ParsedRecords.h"
#include "devmgr/tseditors/TPid.h"

#include <set>

#include <optional>

struct TParsedSection;

class QAction;
class QLabel;
class QMenu;
class TTS_Class12;
namespace plat {
class TListView;
class TMaskEdit;
}

class TForm_12_IP_QAM : public TRegisterFrame, public TScramblingPageHandlers<TForm_12_IP_QAM> {
    Q_OBJECT
public:
    // FormCreate.
    explicit TForm_12_IP_QAM(QWidget* parent = nullptr);
    // Frees the editor's owner, and with it the editor.
    ~TForm_12_IP_QAM() override;

    // The image of the input PID list that 0x1010 and 0x1012 bring when
    // their first data byte is 0 (else the input table part).
    static constexpr int PidListImage = 0x10000;

    bool ProgramSearchRunning = false;
    // What the input table parts were parsed into (the window frees them).
    TParsedRecords ParsedInputs;
    // The device's IP stream search runs.
    bool IpSearchRunning = false;
    int InputCount = 128;

    // ---- pages (made at the first show) ----
    QWidget* TabSheet1 = nullptr; // network / channel parameters
    QWidget* TabSheet2 = nullptr; // scrambling parameters
    QWidget* TabSheet6 = nullptr; // AC setting
    QWidget* TabSheet3 = nullptr; // the channel editor
    QWidget* TabSheet4 = nullptr; // QAM parameters 1
    QWidget* TabSheet5 = nullptr; // QAM parameters 2
    QWidget* ScrollBox3 = nullptr;
    TTS_Class12* TsClass = nullptr;
    TCaSettingsPage CaTabs;
    TAccessCriteriaPage AcPage;
    TQamParamsPage QamPage;
    QGroupBox* GroupBox2 = nullptr;
    TIPEdit* GigabitIP = nullptr;
    TIPEdit* GigabitSub = nullptr;
    TIPEdit* GigabitGateway = nullptr;
    plat::TMaskEdit* GigabitMAC = nullptr;
    plat::TButton* Button21 = nullptr; // read
    plat::TButton* Button2 = nullptr;  // save
    // The IP search panel and its button.
    QWidget* Panel5 = nullptr;
    plat::TButton* Button1 = nullptr;

    // ---- the input table and the IP stream search (page TabSheet1) ----
    TIpStreamTable IpTable;
    plat::TListView* RzListView2 = nullptr; // found streams
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    plat::TButton* Image1 = nullptr; // the arrow between the lists
    QLabel* Label1 = nullptr;        // the search list's heading
    void Panel4Resize();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ShowIpInTable();
    void ShowIpInStatus();
    // The table's buttons: add, modify, delete, save, read, refresh status.
    void Button3Click() { IpTable.Add(); }
    void Button4Click() { IpTable.Modify(); }
    void Button20Click() { IpTable.Delete(); }
    void Button7Click() { IpTable.Save(); }
    void Button8Click() { IpTable.Read(); }
    void Button9Click() { IpTable.Refresh(); }
    void Edit50Exit() { IpTable.Edit50Exit(); }
    void MaskEdit3KeyPress(QChar& key) { IpTable.MaskEdit3KeyPress(key); }
    void RzListView1Change(plat::TListItem* item) { IpTable.RzListView1Change(item); }
    // Starts the search, or stops it after the question.
    void Button1Click();
    void AddFoundIpStream();
    void LogIpSearchResult();
    // Takes the selected found stream over into the input table.
    void N1Click();
    void PopupMenu1Popup();

    void AfterCreate() override;
    // Nothing is read or written as a whole: the pages' buttons do it.
    void ReadConfig() override {}
    void WriteConfig() override {}

    // ---- the gigabit data port ----
    void Button21Click();
    void Button2Click();
    void NMSIPExit(TIPEdit* edit);
    void ShowDataPort();
    void ShowDataPortMac();

    // ---- CA settings, access criteria, QAM parameters ----
    // The switches of CA sets 1-4, the EMM PID exit and the decimal key
    // filter (also of the QAM page's start frequencies) of this window.
    void ComboBox1Change() { CaTabs.SwitchChange(0); }
    void ComboBox3Change() { CaTabs.SwitchChange(1); }
    void ComboBox5Change() { CaTabs.SwitchChange(2); }
    void ComboBox7Change() { CaTabs.SwitchChange(3); }
    void HEX_Exit(plat::TEdit* edit) { CaTabs.EmmPidExit(edit); }
    void Int_KeyPress(plat::TEdit* edit, QChar& key) { TCaSettingsPage::DecimalKeyPress(edit, key); }
    void ShowCaSettings() { CaTabs.Show(CarriedBytes(RegisterImage, 0x1030)); }
    void ShowCaLinkStatus() { CaTabs.ShowLinkStatus(RegisterImage.Data(0x1035)); }
    void ShowAccessCriteria() { AcPage.ShowAccessCriteria(CarriedBytes(RegisterImage, 0x1032)); }
    void ApplyQamParams() { QamPage.Apply(RegisterImage.Data(0x1040)); }
    void Edit2Exit(const QString& senderName) { QamPage.StartExit(senderName); }
    void Button6Click() { QamPage.Save(); }

    // Behind the editor's read, search and save buttons (single and all).
    // Told apart by the sender's name ("ReadAllButton", "SearchAllButton",
    // "SaveAllButton").
    void EditorReadClick(QObject* sender);
    void EditorSearchClick(QObject* sender);
    void EditorSaveClick(QObject* sender);
    // An input's table packets (0x1010 or 0x1012 with byte 0 not 0): the
    // parts put together, split into sections and parsed into the editor
    // once every part of the input came whole; else the input's tables stay
    // empty and its read fails.
    void HandleInputTablePart(int parameterId);
    // The part store (7 slots of 1316 bytes) and the run being collected.
    static constexpr int PartSize = 1316;
    static constexpr int PartSlots = 7;
    static constexpr int RunArea = 8192;
    // The parts of the input being put together, keyed by input.
    TReadBackArea PartStore{*this,
                            {QStringLiteral("0x1010/0x1012 input table parts"), PartSize, PartSlots, char(0), -1},
                            [this](int channel, QByteArrayView stream) { SplitInputStream(channel, stream); },
                            [this](int channel) { ClearEditorChannel(channel, false); }};
    // The editor's CA associations as 0x1033 blocks (the last with its
    // entries only; nothing for an empty list), queued, one count a block;
    // nothing when the save leaves them out (QamOutputsNotRead); none of
    // the programs the save's uploads leave out of their output; the
    // device's own of the outputs whose slots stay.
    void SendCaAssociations(const tsedit::TProgramsLeftOut& leftOut = {}, const std::set<int>& outputsKept = {});
    // A 0x1033 block read back into the editor's associations when whole.
    void ShowCaAssociations();
    // The association blocks of the last read, as one list (an entry's
    // tenth byte 0, the AC index one byte).
    tsedit::TCaAssociationList CaAssociationBlocks{{/*FilledBlocks=*/false, /*NineBytesAndZero=*/true,
                                                    /*WideAcIndex=*/false}};
    // Output channel `channel` (the editor's numbering) written: its
    // sections in 49 slots (0x1021, 0x1022), its PID remap table (0x1023)
    // and program table (0x1013), queued and counted. False, after the
    // box, when its tables do not fit (nothing queued). The caller queues
    // the CA associations after it. The slots and the program table of an
    // output the device did not send whole, and the operator has not
    // changed since, stay as the device holds them (QamOutputsNotRead
    // names them). The programs its plan leaves out go into `leftOut`.
    bool BuildQamOutputUpload(int channel, tsedit::TProgramsLeftOut* leftOut = nullptr);
    // Of these output channels, those whose slots a save leaves out, named
    // in one box with the program tables, PID maps and association list it
    // leaves out and the CA and AC registers it lacks. An output's slots go
    // when it came whole or was changed since, and, when it scrambles, with
    // the CA sets and AC list come whole or set and its associations the
    // device's or the operator's; its PID map when it came whole since or
    // was changed.
    std::vector<int> QamOutputsNotRead(const std::vector<int>& channels);
    // 0x1021 replies: the blocks of an output read back and parsed into the
    // editor's lists once block 1 is in, and again once the last (block 6)
    // is, each section once, when every block before came whole; else the
    // output's tables are left empty and its read fails.
    void ShowQamOutBlock();
    // 0x1013 replies: an output's program table read back; a short one
    // leaves the output's table as it was.
    void ShowQamOutPrograms();
    // An output's PID remap table read back (0x1023): each entry a kind-39
    // mapping of that output in the editor.
    void ShowQamPidMap();
    // An input's PID list read back (0x1012 with byte 0 = 0): the editor's
    // PID lines of that input, one per PID present, and its node; none
    // when the list came short. An item without the input number is the
    // input's the get asked.
    void ShowInputPidList();

protected:
    // The pages and the channel editor, made at the first show.
    void CreateContent() override;
    // Panel5 keeps to the bottom of its page by its layout; the window has
    // no read of its own, so nothing is read.
    void FormShow() override;
    int ImageKey(int parameterId, const QByteArray& data) const override;
    std::vector<int> AskedItems(const QString& command) const override;

private:
    // Clears an input's tables and nodes, with its programs on the outputs
    // when asked; an output's tables and nodes.
    void ClearEditorChannel(int channel, bool withPrograms);
    // The get or set of 0x1010/0x1012 naming the channels.
    static QString ChannelRequest(const char* op, int parameterId, const std::vector<int>& channels);
    // The three read-backs of an output; its blocks are expected.
    QStringList OutputReadBacks(int output);
    void SplitInputStream(int channel, QByteArrayView stream);
    void ParseInputRun(int channel, const QByteArray& run);
    void NoteParsed(int channel, const TParsedSection& p);
    QString Formatted(const char* key, const QString& argument) const;
    // The editor's input count and selection when its buttons may act;
    // none without an editor, while busy or with the IP table unsaved.
    struct TEditorPick {
        int inputs = 0;
        int group = 0;
        int selected = -1;
    };
    std::optional<TEditorPick> EditorPick();
    TIpTableRules InputTableRules();
    void AddOutputTexts();
    // The records parsed from the output blocks into the editor's outputs.
    TParsedRecords ParsedOutputs;
    // The blocks of the output being read back (49 packets), keyed by
    // output: a device stops after block 1 or goes on to block 6.
    TReadBackArea QamReadBackArea{*this,
                                  {QStringLiteral("0x1021 output blocks"), 7 * 188, 7, char(0xFF), 0, true},
                                  [this](int o, QByteArrayView blocks) { ParseQamOutBlocks(o, blocks); },
                                  [this](int o) { QamOutputNotRead(o); }};
    void ParseQamOutBlocks(int o, QByteArrayView blocks);
    void QamOutputNotRead(int o);
    // The outputs' program tables (0x1013), one item an output.
    TReadBackArea QamProgramTables{*this,
                                   {QStringLiteral("0x1013 output program tables"), ProgramMapSize, 1, char(0)},
                                   [this](int o, QByteArrayView table) { TakeQamOutPrograms(o, table); },
                                   {}};
    void TakeQamOutPrograms(int o, QByteArrayView table);
    // Per output, its program table as it last came whole or as the device
    // answered its write: what the device carries while a save leaves the
    // table as it holds it.
    std::array<std::optional<TProgramMap>, 12> HeldProgramTables;
    // Per output, a table write the device has not answered yet, and the
    // table it sends: until the answer the device may hold either table.
    struct TProgramTableSent {
        TUnansweredFrames frame;
        TProgramMap table;
    };
    std::array<std::optional<TProgramTableSent>, 12> UnansweredProgramTables;
    void ProgramTableSending(int o, const QString& command, const TProgramMap& table);
    // A counted completion answered `command`, the channel's last.
    void ProgramTableAnswered(const QString& command);
    // The save's judgement, per output: slots and PID map left out; the
    // association list left out.
    std::array<bool, 12> SlotsLeftOut{};
    std::array<bool, 12> PidMapLeftOut{};
    bool AssociationsLeftOut = false;
    // Per output, its PID map came whole in its last read.
    std::array<bool, 12> PidMapsWhole{};
    void CreateInputTablePage(QWidget* page);
    void EndIpSearch();
};
