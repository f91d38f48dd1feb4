#pragma once
// Device window: scrambling multiplexer (all-in-one platform, model 3): eight
// inputs, eight scrambled QAM outputs, four CA systems. Built on the
// register frame; its outputs, PID tables and scrambling are edited in the
// channel editor on "Multiplexing And Scrambler Settings". Pages and editor
// are made at the first show.
#include "devmgr/core/ReadBackArea.h"
#include "devmgr/devices/AccessCriteriaPage.h"
#include "devmgr/devices/CaSettingsPage.h"
#include "devmgr/devices/InputMuxFrame.h"
#include "devmgr/devices/QamParamsPage.h"
#include "devmgr/devices/ScramblingPageHandlers.h"
#include "devmgr/tseditors/CaAssociationBlocks.h"
#include "devmgr/tseditors/ParsedRecords.h"

#include <QDateTime>

#include <array>
#include <functional>
#include <set>

class TTS_ClassScm8;
class TTSFormScm8;
struct TOutputPlan;
namespace plat {
class TTimer;
}

class TFrom_Scm8 : public TInputMuxFrame, public TScramblingPageHandlers<TFrom_Scm8> {
    Q_OBJECT
public:
    // FormCreate.
    explicit TFrom_Scm8(QWidget* parent = nullptr);
    // FormDestroy: frees the editor's owner, and with it the editor.
    ~TFrom_Scm8() override;

    // ---- frame state ----
    // The configuration write runs; its end enables the operation controls.
    bool WriteRunning = false;
    // The final output table reads of the configuration read run.
    bool OutputTablesReading = false;
    // What the window parsed into the editor's outputs.
    TParsedRecords ParsedOutputs;
    // The enabled inputs; 8 until the device tells.
    int InputCount = 8;

    // ---- pages (made at the first show) ----
    QWidget* TabSheet1 = nullptr; // input channel
    QWidget* TabSheet2 = nullptr; // CA settings
    QWidget* TabSheet3 = nullptr; // AC setting
    QWidget* TabSheet4 = nullptr; // multiplexing and scrambling
    QWidget* TabSheet6 = nullptr; // QAM parameters
    QWidget* TabSheet5 = nullptr; // IP parameters
    QWidget* ScrollBox3 = nullptr;
    TTS_ClassScm8* TsClass = nullptr;
    plat::TButton* Button21 = nullptr; // hidden
    plat::TButton* Button7 = nullptr;  // maintenance, hidden
    plat::TEdit* Edit30 = nullptr;
    // The management network read and written.
    plat::TButton* Button20 = nullptr;
    plat::TButton* Button9 = nullptr;
    void Button20Click();
    void Button9Click();
    TCaSettingsPage CaTabs;
    TAccessCriteriaPage AcPage;
    TQamParamsPage QamPage;
    // Time-table insertion, off at creation; its interval may be changed.
    plat::TTimer* Timer1 = nullptr;
    plat::TButton* Button26 = nullptr; // insertion on / off
    plat::TEdit* Edit38 = nullptr;     // scrambling key period, seconds
    plat::TEdit* Edit39 = nullptr;     // time difference, hours
    // Per output, shared by its TDT and TOT packets.
    std::array<int, 8> TimeTableCounters{};
    // Local time the TDT/TOT sections carry.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };
    bool TimeTableInsertion = false;
    // Per output, whether its 0x1039 came whole in its last read, and
    // whether the user clicked its "Insert TDT" and "Insert TOT" boxes since:
    // a tick sends only the outputs that came whole or whose two boxes were
    // both set by the user, so flags the device never sent are not written
    // back as off.
    std::array<bool, 8> TimeTablesWhole{};
    std::array<std::array<bool, 2>, 8> TimeTableBoxesTyped{};

    // ---- CA settings ----
    // The switches of CA sets 1-4, the EMM PID exit and the decimal key
    // filter (also of the QAM page's start frequencies) of this window.
    void ComboBox3Change() { CaTabs.SwitchChange(0); }
    void ComboBox5Change() { CaTabs.SwitchChange(1); }
    void ComboBox7Change() { CaTabs.SwitchChange(2); }
    void ComboBox9Change() { CaTabs.SwitchChange(3); }
    void Edit13Exit(plat::TEdit* edit) { CaTabs.EmmPidExit(edit); }
    void integerKeyPress(plat::TEdit* edit, QChar& key) { TCaSettingsPage::DecimalKeyPress(edit, key); }
    void ShowCaSettings() { CaTabs.Show(CarriedBytes(RegisterImage, 0x1030)); }
    void ShowCaLinkStatus() { CaTabs.ShowLinkStatus(RegisterImage.Data(0x1035)); }
    // ---- access criteria ----
    void ShowAccessCriteria() { AcPage.ShowAccessCriteria(CarriedBytes(RegisterImage, 0x1032)); }
    // ---- QAM parameters ----
    void ApplyQamParams() { QamPage.Apply(RegisterImage.Data(0x1050)); }
    void Edit5Exit(const QString& senderName) { QamPage.StartExit(senderName); }
    void Button4Click() { QamPage.Save(); }
    void Edit6KeyPress(plat::TEdit* edit, QChar& key) { TQamParamsPage::DigitKeyPress(edit, key); }
    void Edit10KeyPress(plat::TEdit* edit, QChar& key) { TQamParamsPage::DigitKeyPress(edit, key); }
    // "CH 1-4" keeps half the width of the common parameters.
    void TabSheet6Resize();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // ---- time tables ----
    void Button26Click();
    void Timer1Timer();
    void ShowTimeTableFlags();
    void Edit38Exit();
    void Edit39Exit();
    void Edit38KeyPress(QChar& key);
    void Edit39KeyPress(QChar& key);

    // ---- steps the output, CA and time-table pages fill ----
    void SetTimeTableInsertion(bool on);
    // Also clears the input in the channel editor and takes its programs
    // off the editor's outputs.
    void ClearInput(int input) override;
    // Behind the editor's "读取节目".
    void RequestOutputTables();
    // The editor's CA associations as 0x1033 blocks (the last filled with
    // 0xFF entries; an empty list one block of them), for the output upload:
    // none of the programs the upload leaves out of their output, and the
    // device's own of the outputs whose slots stay.
    QStringList SendCaAssociations(const tsedit::TProgramsLeftOut& leftOut = {}, const std::set<int>& outputsKept = {});
    // A 0x1033 block read back into the editor's associations.
    void ShowCaAssociations();
    // The remap entries read back (0x12A0), for the pair tables of 0x1036.
    TPIDS PidMapReadBack;
    void ShowPidRemapBlock() override;

    // ---- the output tables (0x1034, 0x1036, 0x1037, 0x1038) ----
    // Per output pair, the remap entries ("input:in->out") its tables could
    // not take.
    using TPairsLeftOut = std::array<QStringList, 4>;
    // The 0x12A0 blocks of every output pair k and input j that are on (the
    // remap entries of input j on outputs 2k and 2k+1 as the upload's plan
    // keeps them in `maps`, one per output PID) and the pairs' output PID
    // words (0x1038). A pair carries its first 256 output PIDs; the entries
    // past them go to `leftOut` (and, by output, to `cut`).
    void BuildScmPidMaps(QStringList& commands, TPairsLeftOut& leftOut, const std::vector<TPIDS>& maps,
                         std::vector<TPIDS>* cut = nullptr);
    // Output o's remap entries (as the plan keeps them) into its pair's PID
    // table (0x1FFF free); an entry that finds no free word goes to `leftOut`
    // (and to `cut`).
    void AddPairTablePids(int output, std::array<uint16_t, 256>& table, QStringList& leftOut, const TPIDS& map,
                          TPIDS* cut = nullptr);
    // The pair's PID words read back: the remap entries read back that
    // they name become the editor's entries of the pair's outputs.
    void ShowScmPairTable();
    // An output's program table read back into the editor.
    void ShowScmOutPrograms();
    // The write's output step: the cleared slot areas, every output's
    // sections in 0x1034 blocks, the pairs' PID and slot tables, the program
    // tables, the remap blocks and the CA associations. False, after its
    // box, when the editor's associations have no access criteria ("NOAC");
    // `commands` is then left as it was. What an output's places or a
    // pair's PID tables cannot take is left out alone, named in a box.
    bool BuildScmOutputUpload(QStringList& commands);
    // An output's 0x1034 block read back; the last one parsed into the
    // editor when every block of the output came whole, else the output's
    // tables are left empty and its read fails.
    void ShowScmOutBlock();
    // The blocks of the output being read back (15 × 1316 bytes), keyed by
    // output; an output whose blocks did not all come whole in its last
    // read has not come whole (OutputCameWhole).
    TReadBackArea OutReadBack{*this,
                              {QStringLiteral("0x1034 output blocks"), 7 * 188, 15},
                              [this](int o, QByteArrayView blocks) { ParseScmOutBlocks(o, blocks); },
                              [this](int o) { ScmOutputNotRead(o); }};

    // ---- what of the outputs came whole, and what the user changed ----
    // The remap blocks (pair k, input j: k * 8 + j), pair tables and program
    // tables whose last read came whole.
    std::set<int> RemapBlocksWhole;
    std::array<bool, 4> PairTablesWhole{};
    std::array<bool, 8> ProgramTablesWhole{};
    // The CA association blocks of the last read, as one list (the last
    // block filled with 0xFF entries, the AC index two bytes).
    tsedit::TCaAssociationList CaAssociationBlocks{{/*FilledBlocks=*/true, /*NineBytesAndZero=*/false,
                                                    /*WideAcIndex=*/true}};
    // Every table of the output that the write builds from the device's
    // came whole in its last read (its pair's remap blocks and PID table
    // included).
    bool OutputCameWhole(int output) const;
    // A write sends a pair's blocks and tables only when each of its
    // outputs came whole (a change in the editor says nothing of what the
    // device holds there); else the device keeps them. The write's first
    // step judges it for the whole write.
    std::array<bool, 4> PairsLeftOut{};
    bool AssociationsLeftOut = false;

protected:
    // The pages and the channel editor, made at the first show.
    void CreateContent() override;
    // Every show hides the maintenance buttons; the first also takes the
    // stored time difference and reads the device.
    void FormShow() override;

private:
    // Each output's plan for the upload, the pairs' PID tables taken into
    // account.
    std::vector<TOutputPlan> PlanScmOutputs(TTSFormScm8& editor);
    // The registers the write sends from the device's CA, AC and QAM pages,
    // and the association blocks and output pairs it may send; the rest is
    // named in one box. Sets PairsLeftOut and AssociationsLeftOut.
    std::vector<int> SendableWriteParts();
    // The outputs' sections are read anew, with their program and pair
    // tables when `tables`: none of them counts as come whole or changed
    // until the read gives it.
    void OutputTablesAsked(const std::vector<int>& outputs, bool tables);
    void AddOutputTableRows();
    void AddUploadTexts();
    // Output o's blocks, all come whole, into the editor; its read failed:
    // its tables empty.
    void ParseScmOutBlocks(int o, QByteArrayView blocks);
    void ScmOutputNotRead(int o);
    // An input's EMM PIDs, as the outputs map them, out of their CATs.
    void RemoveInputEmmPids(int input);
    // Button26, Edit38 and Edit39 on the input page.
    void CreateTimeTableGroup();
    // The user's clicks on the editor's "Insert TDT" and "Insert TOT".
    void WatchTimeTableBoxes();
    // The output whose node (or a node below it) the editor has selected,
    // -1 for none.
    int SelectedOutput() const;
    bool TimeTableSendable(int output) const;
    // Edit38 as it stands, four hex digits; empty, after its box, when it
    // is no number of four hex digits.
    QString KeyPeriodHex();
    // The refusal: only while the device is connected, and then while
    // commands are outstanding or a program read runs.
    bool Refuses() const;
    // Commands outstanding, or a program read or search running.
    bool ProgramWorkBusy() const;
    // The window shows itself again at a connection event only when its
    // device is the one the user looks at.
    void ShowIfSelected();
    void EmptyAccessCriteria();
    // A section into the editor's lists of a channel: an input's parsed a
    // second time, an output's read back (noted in ParsedOutputs).
    void ParseIntoEditor(int channel, const QByteArray& section);
    // Frees the records the editor's lists of the input hold (parsed here).
    void FreeEditorInput(int input);
};
