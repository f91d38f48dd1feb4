#pragma once
// The two-output multiplexer's page: its register reads and writes over the
// device link, its settings values and their operations, the PID map, the
// NIT section, its input and output program trees and its program keys.
// Every operation works on the section of the device selected in the
// equipment tree and reads the settings file afresh at each call.
#include "hubdesk/RateChartState.h"
#include "hubdesk/Subsystem.h"
#include "hubdesk/UnansweredSteps.h"
#include "platform/Chart.h"
#include "platform/Timer.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>

class QBoxLayout;
class QWidget;
namespace nitedit {
struct NitEditTarget;
}

class TwoOutputMux : public Subsystem {
public:
    // Puts the program trees on the page.
    explicit TwoOutputMux(const PageServices& frm);

    // ===== Settings values (MuxSettings.cpp) =====
    // One key of the selected device's section (its default when absent).
    QString ReadMuxValue(const QString& key);
    void WriteMuxValue(const QString& value, const QString& key);
    // 0 no program of the channel chosen, 1 for output 1 only, 2 for
    // output 2 only, 3 for both. withinSlots: only the programs the
    // outputs' 29 slots hold, as a send carries them.
    int GetChannelOutputUse(int channel, bool withinSlots = false);
    bool HasSelectedScrambledProgram(int channel, bool withinSlots = false);
    // "o_pid": 1 when an item of the output's entry has the PID's value.
    int IsPidInChannelList(int output, const QString& pid);
    // "oprogram_id": 100 when an item of the output's entry has the
    // number's value (an edited number may stand in lower case), else 0.
    int IsOutputProgramNumberUsed(const QString& number, int output);
    // False when an item of the output's entry of "o_pid" (of the section
    // named, the selected device's when none) has the PID's value.
    bool IsOutputPidFree(const QString& pid, int output, const QString& section = QString());
    // Both always return false.
    bool AppendChannelPid(int output, const QString& pid);
    bool RemoveChannelPid(int output, const QString& pid);
    // The page's names of the two: the PID and "," at the end of the
    // output's entry; every item equal to the PID out of it.
    void AppendMuxOutputPid(int output, const QString& pid) { AppendChannelPid(output, pid); }
    void RemoveMuxOutputPid(int output, const QString& pid) { RemoveChannelPid(output, pid); }
    // After an edit of an output PID: old becomes new in the output's PCR,
    // video and audio items (each counted in PidChangeCount) and leaves
    // "o_pid"; all the keys are written or none.
    void ReplaceOutputStreamPid(int output, const QString& oldPid, const QString& newPid);
    void ReplaceOutputEcmPid(int output, const QString& oldPid, const QString& newPid);
    void ReplaceSharedOutputPid(int channel, int output, const QString& oldPid, const QString& newPid);
    // The output tree's edits call these by the page's names.
    void PropagateMuxPid(int output, const QString& oldPid, const QString& newPid) {
        ReplaceOutputStreamPid(output, oldPid, newPid);
    }
    void ReplaceMuxEcmPid(int output, const QString& oldPid, const QString& newPid) {
        ReplaceOutputEcmPid(output, oldPid, newPid);
    }
    void ReplaceMuxSharedPid(int entry, int output, const QString& newPid, const QString& oldPid) {
        ReplaceSharedOutputPid(entry, output, oldPid, newPid);
    }
    // True when old is one of the output's shared output PIDs: it is then
    // replaced in the output's PCR, video and "o_pid" entries and in the
    // shared key, all or none (the caller draws the output tree again). False, nothing
    // written, otherwise. Works on the section named (the selected
    // device's when none).
    bool ReplaceSharedPid(int output, const QString& oldPid, const QString& newPid,
                          const QString& section = QString());
    // The PID-repeat test that the PMT, PCR and video edits run first, and
    // the shared-PID rewrite they run with an accepted value; they look in
    // the section "Multiplexer", so they take effect only for a device of
    // that name.
    bool IsPidFreeInMuxSection(const QString& pid, int output);
    bool RenameSharedPidInMuxSection(int output, const QString& oldPid, const QString& newPid);
    bool IsInputEcmPid(int channel, const QString& pid);
    // PID pair records of the channel's EMM PIDs.
    QString GetInputEmmRecords(int channel);
    QString GetOutputEmmRecords(int channel);
    // The EMM PIDs of input index (0..7) of a device section.
    QStringList ListInputEmmPids(const QString& section, int index);
    QStringList ListOutputEmmPids(const QString& section, int index);
    // The channel click's names of the two.
    QStringList ReadInputEmmPids(const QString& section, int index) { return ListInputEmmPids(section, index); }
    QStringList ReadOutputEmmPids(const QString& section, int index) { return ListOutputEmmPids(section, index); }
    static QString PairPidColumns(const QString& text);
    // Items ReplaceOutputStreamPid replaced since the start.
    int PidChangeCount = 0;

    // ===== Register reads (MuxQuery.cpp) =====
    // "0".."7": the EMM tables of all inputs and the program table of that
    // input into the section, written together once all eleven exchanges
    // succeeded. Every other code: its result text (empty when the device
    // refused or its reply does not fit). A code outside the table sends
    // nothing. A lost link or a read time-out throws plat::SocketError.
    void MuxQuery(const QString& code, int part, QString& text);
    // MuxQuery that tells whether the device answered in full: false, with
    // an empty text, for a refused or short reply.
    bool TryMuxQuery(const QString& code, int part, QString& text);
    // MuxQuery of input 1..8's code: false, nothing written, when a reply
    // was refused.
    bool ReadInputPrograms(int input);

    // ===== Register writes (MuxCommand.cpp) =====
    // One set frame for the code, and its first reply read (both replies
    // for the NIT slots). True when the frame went out and the reply came
    // (an input selection the reply refuses says "Message Error!" and the
    // completion wait follows all the same); false, with LastMuxError when a
    // value was refused, otherwise.
    bool MuxCommand(const QString& code, int number);
    // 1 when the device's completion 01 07 00 00 came within MuxAckTries
    // tries; 0 when it did not, the link was lost, another device was
    // selected or the window closed.
    int WaitMuxAck();
    // A wait for the completion reply: up to `rounds` reads of up to a
    // second, each unanswered one followed by a pause of pauseMs and
    // eachRound; ends at once when the link is lost, another device is
    // selected or the window closes.
    enum class Completion { Arrived, RoundsOut, Lost };
    Completion WaitCompletion(int rounds, int pauseMs, const std::function<void()>& eachRound);
    static constexpr int MuxAckTries = 10001;
    // The tries WaitMuxAck makes; tests shorten it.
    int MuxAckTryLimit = MuxAckTries;
    // 1: output 2 carries output 1's NIT.
    int SharedNitFlag = 0;
    // Why the last MuxCommand sent nothing, in the window's language.
    QString LastMuxError;
    // The data bytes of the last register read (TryMuxQuery).
    QByteArray LastMuxReply;
    // Set with LastMuxError when what was refused is a stored key that is
    // no number (not a value too large for its field).
    bool LastMuxNoNumber = false;
    // The frame of the last MuxCommand (or SendEmptyInsertion) went out
    // whole, whether or not the device answered it.
    bool LastMuxWritten = false;

    // ===== Configuration sends (MuxSendSetting.cpp) =====
    // One register write of a send: Bar2 steps before the completion wait
    // when stepBeforeAck, after it otherwise, and once more after the row
    // when extraStep.
    struct MuxRow {
        QString code;
        int number = 0;
        bool stepBeforeAck = false;
        bool extraStep = false;
    };
    // Writes the rows in order, each followed by its completion wait, and
    // steps Bar2 for each. A completion that does not come ends the rows,
    // or with carryOn is reported ("Sending Setting failed!" naming the row,
    // "Send Setting" usable, Bar2 at 0) and the next row follows; so does a
    // row whose value does not fit its field. Stops at a row whose frame
    // did not go or whose reply did not come, at a stored key that is no
    // number, at a lost link and at an exception: false then, nothing after
    // it sent.
    bool SendMuxRows(const QList<MuxRow>& rows, bool carryOn);
    // The rows Send Setting went on past.
    UnansweredSteps Unanswered;
    // "Send Setting" of the selected two-output multiplexer: both outputs'
    // names, then the selection and PID tables of the input chosen in
    // TreeView2 (all inputs when none or the root is chosen). False when
    // the device could not be connected.
    bool SendTwoOutputMux(const QString& name);
    // The input (0..7) of the node selected in TreeView2, or of the input
    // channel it lies under; -1 for all inputs.
    int SelectedInput() const;
    // "Send" of the "CH Data" tab: the whole configuration, 30 writes.
    void Button34Click();

    // ===== Reading the inputs (InputReadOut.cpp) =====
    // "Read out input": the program tables of all eight inputs into the
    // section, each as it is read (a failed read keeps the inputs before
    // it), then the input tree; "out" becomes "0" either way.
    void BitBtn2Click();

    // ===== Program selection and output editing (ProgramSelection.cpp,
    // OutputEditing.cpp) =====
    // "Select": the input program selected in TreeView2 into the output
    // selected in TreeView3, with a free number and free PIDs there. Every
    // number and PID is settled before the first key is written; a refusal
    // changes neither keys nor trees.
    void Button6Click();
    // "Delete": the output program selected in TreeView3 out of its output;
    // one copy of each of its PIDs leaves the output's PID list, so a PID
    // another program shares stays booked.
    void Button9Click();
    // A double click on a value of the output tree: the value edited through
    // an input box, checked first; PCR, video and audio PIDs renamed in the
    // output's other programs and shared-PID list, ECM PIDs in the output.
    void TreeView3DblClick();
    // Key filters of the hexadecimal edits ("Remote Data" tab, the
    // six-channel demodulator's "TS Data" tab): hexadecimal digits and
    // Backspace pass, every other key is dropped.
    static void Edit4KeyPress(QChar& key);
    static void Edit24KeyPress(QChar& key);
    static void Edit25KeyPress(QChar& key);
    static void Edit26KeyPress(QChar& key);
    static void Edit27KeyPress(QChar& key);
    static void Edit28KeyPress(QChar& key);

    // ===== Output read-back (OutputReadBack.cpp) =====
    // "Refresh Output": the outputs' selections, names, numbers and PIDs
    // read back from the device into the output keys, then the
    // pass-through PIDs ("Acquire"); every key written together, or none
    // when a reply was refused, short or did not fit.
    void Button7Click();

    // ===== Input search (InputSearch.cpp) =====
    // "Search input": the device searches all inputs (root selected) or the
    // selected input channel, after the user's confirmation.
    void Button4Click();
    // The EMM PIDs of the selected input channel into ListView5/ListView6.
    void TreeView2Click();
    static constexpr int SearchRounds = 50001;
    // The completion rounds a search waits; tests shorten it.
    int SearchRoundLimit = SearchRounds;

    // ===== Pass-through PIDs read back (PassPidTables.cpp) =====
    // The PID tables of the eight inputs read back into "pass_pid" and the
    // output PID lists. Runs inside the caller's exchange; throws when a
    // reply was refused, short or does not fit the tables.
    void AcquirePassPids();
    // "PID" tab: "Delete" of the selected row (channel 1 its first equal
    // item, the others their last), "Clear" of every row, "Acquire" (the
    // tables read back, all or nothing) and "FreeSend" (the sixteen PID
    // tables written; a write not completed is told at the end).
    void Button24Click();
    void Button26Click();
    void Button27Click();
    void Button25Click();

    // ===== "Remote Data" tab (RemoteData.cpp) =====
    // "Read" and "Set" of each output's bit rate ("2C"/"2D", Mbit/s in the
    // box), transport_stream_id ("28"/"29") and original_network_id
    // ("2A"/"2B"); a value that cannot go out whole is refused before the
    // link is touched.
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();
    void Button15Click();
    void Button16Click();
    void Button17Click();
    void Button18Click();
    void Button19Click();
    void Button20Click();
    void Button21Click();

    // ===== The page's exchanges (PageExchange.cpp) =====
    // Takes the time-table sender's flag TwoMuxBusy. False when the sender
    // (or another command) has it: `again` (the command again) then waits
    // its turn, with the window served, until the flag is let go (a later
    // one of the same key replaces it).
    bool TakeTwoMuxBusy(std::function<void()> again, const QString& key);
    // Runs an exchange of the page: the buttons disabled, DeviceBusy and
    // TwoMuxBusy held and the alarm poll stopped while it runs, all put back
    // however it ends (the poll not when the exchange set PollStaysStopped).
    // Nothing runs while another exchange holds the link or the sender
    // keeps its flag: then `again` (the command again) waits for them to
    // let go (a later one of the same key replaces it).
    void RunPageExchange(std::initializer_list<QWidget*> buttons, const std::function<void()>& exchange,
                         std::function<void()> again, const QString& key);
    // Set by an exchange that leaves the alarm poll stopped when it ends.
    bool PollStaysStopped = false;
    // Bar2 one step on; past its maximum it starts again from 0.
    static void StepBar(plat::TProgressBar* bar);

    // ===== Factory reset (FactoryReset.cpp) =====
    // "Factory Setting": the selected two-output multiplexer back to its
    // factory settings, after the user's confirmation.
    void N11Click();
    // The device's "restore finished" reply may take this long.
    static constexpr int FactoryResetMs = 100000;

    // ===== PID map and output lists (PidMap.cpp) =====
    // The channel's input and output PID map tables as hexadecimal texts,
    // each followed by "\": their first 256 records (the input PIDs of the
    // others noted in PidRecordsLeftOut). Throws twomux::ValueError naming
    // the key when a record would be shifted.
    QString BuildMuxPidMap(int channel);
    // Input channel (1..8) to the input PIDs of the records past the 256
    // its PID map has room for, as the maps built since it was emptied left
    // them out.
    std::map<int, QStringList> PidRecordsLeftOut;
    // One message naming the records the maps of a send left out, if any;
    // the list emptied.
    void TellPidRecordsLeftOut();
    int ProgramPidCount(int channel, int program);
    // The output programs' name (kind 0) and provider (kind 1) records as
    // the device sent them in the last "Refresh Output", by (output 1..2,
    // input channel index, program index, kind), with the text their key
    // item was given. While the item still holds that text, Send writes the
    // record back as it came: an empty one empty (not the blank an empty
    // name is otherwise sent as), and bytes no item text holds whole (the
    // keys' delimiters, "FF", bytes the code page cannot decode). A Select
    // or Delete of the program, or another device shown, forgets them.
    struct DeviceNameRecord {
        QString text;
        QByteArray record;
    };
    std::map<std::array<int, 4>, DeviceNameRecord> NamesFromDevice;
    void ForgetNamesFromDevice(int output, int channel, int program);
    // The page's name of it (selection and "Acquire").
    int CountProgramPids(int channel, int program) { return ProgramPidCount(channel, program); }
    // Map records input channel index (0..7) needs.
    int CountOutputPids(int index);
    QString BuildOutputProgramIds();
    // records: per list (names, providers), in the lists' order, the
    // device's record where that one goes as it came.
    QString BuildOutputProgramNames(int output,
                                    std::array<QList<std::optional<QByteArray>>, 2>* records = nullptr);

    // ===== NIT section (MuxNit.cpp) =====
    // The output's NIT as one section in hexadecimal; its version key steps
    // on. Throws twomux::ValueError, writing nothing, for a section the
    // settings cannot make (TooLarge past 1024 bytes).
    void BuildNitHex(int output, QString& text);
    // The NIT slot of output index 0 or 1 blanked: six null packets for
    // register 0x2E + index written (1132 bytes), a reply read, a second
    // one after 1000 ms. False when the index names no output or the frame
    // or a reply did not go through.
    bool DisableMuxNit(int index);
    // "Disable"'s name of it.
    bool SendEmptyInsertion(int index) { return DisableMuxNit(index); }

    // ===== Program trees and keys (ProgramTrees.cpp, ProgramKeys.cpp) =====
    // Program nodes of the input tree (channel 1..8, 0 all) and output tree.
    void ClearInputTree(int channel);
    void ClearOutputTree();
    // The input and output programs of the selected device into the trees.
    void ShowInputPrograms();
    void ShowOutputPrograms(int mode);
    // The item (from 1) of the output keys an output program node stands
    // for (0 for any other node): a slot before it without a program
    // number has no node.
    static int OutputSlotOf(const plat::TTreeNode* program);
    static void SetOutputSlot(plat::TTreeNode* program, int slot);
    // The program keys a new two-output multiplexer starts with, and their values.
    static QList<QPair<QString, QString>> NewDeviceValues();
    // The temporary program keys of a two-output multiplexer and its emptied
    // program trees.
    void ResetTwoMuxPrograms(const QString& name);
    // The program keys a new two-output multiplexer gets (its shared-PID
    // keys stay), "input" "1", and the EMM PID lists too when emmLists.
    void WriteTwoMuxProgramKeys(const QString& name, bool emmLists);
    // Node 1 of the program trees selected, each tree expanded when it holds
    // only its channel nodes.
    void SelectTwoMuxProgramNodes();
    // Another device clicked: the program trees, EMM and pass-through lists,
    // "Remote Data" edits and rate chart emptied (the click resets the
    // program keys they come from); a shown "NIT Parameters" tab shows the
    // clicked device's own slot choice.
    void ResetForNewDevice();

    // ===== "PID" tab (PassPids.cpp) =====
    // ListView2 refilled from pass_pid: one row per whole 12-digit entry of
    // inputs 1..8, an output's column empty for "FFFF".
    void ShowPassPids();
    // "Add": the PID dialog TForm6, the main window disabled until it closes.
    void Button23Click();

    // ===== "Real Time Data" tab (RateMonitor.cpp) =====
    // One tick of the rate monitor: both outputs' current rates read and
    // drawn over the last 26 samples; a failed tick stops the alarm poll and
    // leaves the curves stopped until the tab is entered again.
    void Timer3Timer();
    // The rate chart of output 2 (output 1's is the shell's RateChart).
    RateChartState RateChart2;
    // What a change of the page's tab prepares: the rate monitor started
    // on "Real Time Data" and stopped on leaving it, the "PID" tab's list
    // and "FreeSend", the NIT menu items.
    void PageControl2Change();
    // "Real Time Data" entered: the rate chart started on the device.
    void StartRateChart();

    // ===== "NIT Parameters" tab (MuxNitTab.cpp) =====
    // The tab as the entry dialog stores into it: output 1 with "CH1".
    nitedit::NitEditTarget NitTarget() const;
    // "Add" of a cable and of a satellite entry: the entry dialog in add mode.
    void Button28Click();
    void Button32Click();
    // "Edit": the dialog for the selected row, filled from it.
    void Button29Click();
    // Entering the tab: the NIT file items shown, "CH1" chosen, the edits
    // and lists from the keys.
    void EnterNitTab();
    // "CH1" / "CH2": the output's time-table choice and its buttons, and
    // the lists of that output's entries.
    void td1Click();
    void Radiobutton9Click();
    // "Delete": the selected row out of its output's keys. "Clear": every
    // entry of both outputs.
    void Button30Click();
    void Button31Click();
    // "Send": the NIT into the chosen output's slot ("2E"/"2F"), both with
    // "same NIT" and output 1; "Disable": null packets into it.
    void Button33Click();
    void disNITClick();
    // "Insert TDT" / "Insert NIT" of the chosen output; "same NIT".
    void TDT1Click();
    void TDT2Click();
    // The time tables' targets: every two-output multiplexer of the tree
    // with its IP address and its outputs' "TDT" keys.
    void BuildTdtTargetList();
    void snitClick();
    // The time difference box: digits, "-", "." and Backspace pass.
    static void mux_tKeyPress(QChar& key);
    // One selected row across both lists.
    void ListView3Click();
    void ListView4Click();

    // The page's tabs: 0 "CH Data", 1 "Remote Data", 2 "Real Time Data",
    // 3 "NIT Parameters", 4 "PID".
    plat::TPageControl* PageControl2 = nullptr;
    plat::TTreeView* TreeView2 = nullptr; // input tree
    plat::TTreeView* TreeView3 = nullptr; // output tree
    plat::TProgressBar* Bar2 = nullptr;   // progress of a configuration send
    plat::TButton* Button34 = nullptr;    // "Send"
    plat::TButton* BitBtn2 = nullptr;     // "Read out input"
    plat::TProgressBar* Bar1 = nullptr;   // progress of the input read-out
    plat::TButton* Button4 = nullptr;     // "Search input"
    plat::TButton* BitBtn6 = nullptr;     // "Select"
    plat::TButton* BitBtn8 = nullptr;     // "Delete"
    plat::TButton* Button7 = nullptr;     // "Refresh Output"
    plat::TListView* ListView5 = nullptr; // the input EMM PIDs of a channel
    plat::TListView* ListView6 = nullptr; // their output PIDs
    plat::TProgressBar* Bar3 = nullptr;   // progress of the "PID" tab
    plat::TButton* BitBtn26 = nullptr;    // "Delete"
    plat::TButton* BitBtn27 = nullptr;    // "Clear"
    plat::TButton* BitBtn28 = nullptr;    // "Acquire"
    plat::TButton* Button25 = nullptr;    // "FreeSend"
    // "Real Time Data": the chart, output 1 red and output 2 green, the
    // current and highest rates, the one-second tick.
    plat::TChart* Chart1 = nullptr;
    plat::TChartSeries* Series1 = nullptr;
    plat::TChartSeries* Series2 = nullptr;
    plat::TEdit* Edit30 = nullptr;
    plat::TEdit* Edit31 = nullptr;
    plat::TEdit* edt291 = nullptr;
    plat::TEdit* edt311 = nullptr;
    plat::TTimer* Timer3 = nullptr;
    // "OutPut CH1" and "OutPut CH2" under the chart; unchecked whenever
    // another tab is entered.
    plat::TRadioButton* RadioButton7 = nullptr;
    plat::TRadioButton* RadioButton8 = nullptr;
    // "Remote Data": CH1/CH2 bit rate, ts_id_1/2, original_network_id_1/2.
    plat::TEdit* Edit4 = nullptr;
    plat::TEdit* Edit24 = nullptr;
    plat::TEdit* Edit25 = nullptr;
    plat::TEdit* Edit26 = nullptr;
    plat::TEdit* Edit27 = nullptr;
    plat::TEdit* Edit28 = nullptr;
    plat::TEdit* pgver = nullptr;         // NIT linkage byte
    // "NIT Parameters": the network id and name, the output chosen, the
    // cable (ListView3) and satellite (ListView4) entries, "Add" (cable
    // BitBtn19, satellite BitBtn23), "Edit", "Delete", "Clear", "Send".
    plat::TEdit* net_id = nullptr;
    plat::TEdit* net_name = nullptr;
    plat::TRadioButton* td1 = nullptr;
    plat::TRadioButton* Radiobutton9 = nullptr;
    plat::TListView* ListView3 = nullptr;
    plat::TListView* ListView4 = nullptr;
    plat::TButton *BitBtn19 = nullptr, *BitBtn23 = nullptr, *BitBtn20 = nullptr, *BitBtn21 = nullptr,
                  *BitBtn22 = nullptr, *BitBtn24 = nullptr;
    plat::TRadioButton* TDT1 = nullptr; // "Insert TDT"
    plat::TRadioButton* TDT2 = nullptr; // "Insert NIT"
    plat::TCheckBox* snit = nullptr;    // "same NIT"
    plat::TButton* disNIT = nullptr;    // "Disable"
    // "PID" tab: the pass-through PIDs and "Add".
    plat::TListView* ListView2 = nullptr;
    plat::TButton* BitBtn25 = nullptr;

private:
    void BuildPidTab(QBoxLayout* tab);
    void BuildRemoteDataTab(QBoxLayout* tab);
    void BuildRealTimeTab(QBoxLayout* tab);
    void BuildNitTab(QBoxLayout* tab);
    // The lists refilled from the keys of the output chosen.
    void ShowNitEntries();
    // The chosen output (1 or 2) and its "TDT"/"disNIT" device keys.
    int NitOutput() const;
    // "Send" and "Disable" usable, mux_t not, while the output carries its NIT.
    void ShowSlotChoice(bool timeTables);
    // The current rate of output 1 or 2 in Mbit/s, read afresh; throws when
    // a reply was refused or is no number.
    int CurrentRate(int output);
    // A device node of a two-output multiplexer selected.
    bool RemoteDeviceSelected() const;
    void ReadRemoteValue(int row);
    void SetRemoteValue(int row);
    std::array<plat::TEdit*, 6> RemoteEdits{};
    // TryMuxQuery's text; throws when the device refused or answered short.
    QString QueryOrThrow(const QString& code, int part);
    // Registers "10".."17": the 480 selection flags.
    QString ReadSelectionFlags();
    // The output keys rebuilt from the device (inside the caller's batch);
    // the selection flags read.
    QString ReadBackOutputs();
    // "*" on exactly the input programs an output carries.
    void MarkSelectedInputs(const QString& flags);
    // One message naming the programs a read-back stored past an output's
    // 29 slots, if any: the page neither shows nor sends them.
    void TellOutputProgramsLeftOut();
    // A text in the plain box, whatever the window's language.
    void ShowPlain(const QString& text);
    // The message of a failed send (with what was refused, if a value was),
    // Bar2 back to 0.
    void SendFailed(const QString& text);
    QString Section() const;
    // "o_mux_info", or only the flags of the programs the outputs' slots
    // hold when withinSlots.
    QString SelectionFlags(bool withinSlots);
    // Writes the keys of a group of operations in one write of the file.
    void WriteAllOrNone(const std::function<void()>& writes);
    // One get exchange: false when the reply header was not 01 06 00 00;
    // L of the data head otherwise.
    bool Exchange(int reg, int& length);
    QByteArray CommandData(const QString& code, int reg, int number);
    // A NIT slot frame written, its reply read, the second one after 1000 ms.
    void WriteSlotFrame(const QByteArray& frame);
};

namespace twomux {
// "Finish!" ("完成！"), or the message for a frame that could not be written;
// the demodulator pages' sends say their "Finish!" through it too.
void SayFinished(const PageServices& frm, bool ok);
} // namespace twomux
