#pragma once
// Programs and PID remapping of the multiplexing pages: program trees and
// keys, the program and PID values, the output PID bookkeeping, the PID
// sharing tests and the NIT transport-stream slot deletion. PIDs are
// compared as exact text or by value (HexToInt: "100" is "0100"), each
// routine as noted.
#include "hubdesk/DeviceKind.h"
#include "hubdesk/Subsystem.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"
#include "platform/VerticalGrid.h"

#include <QList>
#include <QProgressBar>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QBoxLayout;
class QLabel;
class QMenu;
class TIPEdit;
namespace plat {
class TMaskEdit;
}

class MuxPrograms : public Subsystem {
public:
    // Puts the scrambling multiplexer's page controls on its page.
    explicit MuxPrograms(const PageServices& frm);

    // ===== Program trees (MuxTrees.cpp; the scrambling multiplexer's in ScramblerTrees.cpp) =====
    // The CAT and PMT content of "CH1" or "CH2" of TreeView8 from the keys
    // (its NIT content is emptied for the NIT editors).
    void BuildInputTreeScrambler(int channel);
    // The CAT and PMT branches of RzCheckTree1 from the output programs,
    // with the boxes the stream states give; the output PIDs booked and
    // propagated, OutputProgramNumberTable filled. A state item that is no
    // number shows that stream kind without nodes.
    void BuildPmtCatTreeScrambler();
    // ===== Low-rate encoder multiplexer trees (EncoderMuxTrees.cpp) =====
    // The input programs of TreeView7 and the "TS" programs of TreeView9
    // deleted (the trees' fixed nodes stay).
    void ClearEncoderMuxTrees();
    // TreeView7 and the EMM PID lists from the keys (channel-1 entries);
    // the output EMM PIDs booked in entry 5 of o_pid.
    void ShowEncoderMuxInputTree();
    // The "TS" branch of TreeView9 from the programs o_mux_info selects,
    // their output PIDs booked in entry 5 of o_pid and followed by the
    // programs sharing their input PIDs; TreeView7's "*" marks, o_i_td and
    // o_i_pg rewritten.
    void RebuildEncoderMuxOutputTree();

    // ===== Output program trees' PID nodes (OutputTreePids.cpp) =====
    // What a PID node of an output program shows, by its label: the detail
    // nodes "PMT_PID", "PCR_PID" and Video (SetDeviceField codes 4, 5, 6)
    // and the members of the Audio, Private and "ECM_PID" groups (code 0:
    // their output list follows PropagatePidChange); bit is the kind's bit
    // of PidConflictMask, inputKey the key of the input PID. None for any
    // other node.
    struct OutputPidNode {
        int code = 0;
        int bit = 0;
        const char* inputKey = nullptr;
    };
    std::optional<OutputPidNode> OutputPidNodeOf(const QString& label, bool member) const;
    // After an output PID changed: every detail node (at detailLevel) of
    // "PCR_PID" or Video ending with the old PID, and every Audio or
    // "ECM_PID" member equal to it, shows the new one.
    void ShowOutputPidChange(plat::TTreeView* tree, int detailLevel, const QString& oldPid, const QString& pid) const;

    // ===== Low-rate encoder multiplexer output programs (EncoderMuxOutputEdits.cpp) =====
    // "Select": the input program selected in TreeView7 into the output
    // with a free program number and output PIDs; all written in one write
    // or, refused with a message, nothing.
    void SelectEncoderMuxProgram();
    // The double click on TreeView9: a name, provider, program number or
    // PID of an output program edited through an input box.
    void EditEncoderMuxOutputItem();
    // "Delete": the selected output program out of the output.
    void DeleteEncoderMuxProgram();
    // The "Program control" tab's handlers of these: "Select", "Delete" and
    // the output tree's double click.
    void BitBtn73Click();
    void BitBtn76Click();
    void TreeView9DblClick();
    // By value: the PID is in entry 5 of o_pid and (unless onlyList) no
    // output PID of channel c's programs nor NewOutputPidText uses it.
    bool IsEncoderMuxPidStale(int onlyList, int c, const QString& pid) const;
    // Input tree node "CH<channel>": image 6 when the channel has programs
    // (entry of O_Pro_No), else 4.
    void SetChannelNodeImages(int channel);
    // Absolute position in TreeView9 of the first node that is its
    // parent's second child and whose text begins with "TS"; 0 when none.
    int FindFirstTsNode() const;
    // The non-empty ","-separated fields of o_i_td.
    int OutputProgramCount() const;
    // Whether o_i_td holds exactly 32 of them: the scrambling multiplexer's
    // input tree offers "Send" for a program only while it does not.
    bool IsOutputProgramListFull() const;
    // ===== Scrambling multiplexer output selection (ScramblerSelection.cpp) =====
    // The stream states of RzCheckTree1's stream nodes into the keys, and
    // SelectionFlagsText ("1" for each checked program node) rebuilt; the
    // second does only the latter. A program whose o_i_td item is not 0 or
    // 1 sets no flag; a node whose output program or state is no number is
    // passed over.
    void CollectOutputSelectionScrambler();
    void CollectSelectionFlagsScrambler();
    // Item `item` of entry `channel` of ena_out (kind 0), video_pid_stat (1),
    // audio_pid_stat (2), Pri_PID_stat (3) or ECM_PID_stat (4) replaced,
    // every other character kept; false, nothing written, when the value
    // lacks that item or the text holds a separator.
    bool SetStreamStateItem(int kind, int channel, int item, const QString& text);
    // Program p of channel c. Kind 1 video: "3" (set) or "1" (clear) when it
    // has video, "0" stays. Kind 2 audio, 3 private: stream n's field set to
    // 11, or its high bit cleared. False when nothing was written.
    bool SetStreamOutputScrambler(int c, int p, int kind, int stream);
    bool ClearStreamOutputScrambler(int c, int p, int kind, int stream);
    // Kind 1 audio, 2 private: field n (1..16) to 00.
    bool RemoveStreamScrambler(int c, int p, int kind, int field);
    // sf_flag entry c: bit k - 1 set (k 1..31), cleared within a 16-bit
    // mask (bits above the sixteenth dropped), tested (false when empty).
    bool SetCaSelectedScrambler(int c, int k);
    bool ClearCaSelectedScrambler(int c, int k);
    bool IsCaSelectedScrambler(int c, int k) const;
    // Program p of channel c: the ECM of its CA descriptor n (1..32) put
    // into the output, or taken out (bit n - 1 of its ECM_PID_stat item).
    // False when nothing was written.
    bool SetEcmOutputScrambler(int c, int p, int n);
    bool ClearEcmOutputScrambler(int c, int p, int n);
    // The ECM bit of that CA id set or cleared in every program of channel c
    // carrying it (ids compared as exact text), all in one write.
    bool SetEcmOutputForCaScrambler(int c, const QString& caId);
    bool ClearEcmOutputForCaScrambler(int c, const QString& caId);
    // Kind 1 audio, 2 private: the field (1..16) of the n-th present stream
    // (low bit set); 17 when there are fewer.
    int StreamFieldOfNode(int c, int p, int kind, int n) const;
    // Kind 1 video, 2 audio, 3 private: 100 without an output PID item, 1
    // when every present stream is output (video "0" too), 0 when none is,
    // 2 when some are.
    int StreamKindOutputState(int c, int p, int kind) const;
    // Positions (1..70) of channel c (1 or 2) that a 140-flag text selects.
    static QList<int> SelectedPositions(const QString& flags, int c);
    // Bit n - 1 (n 1..32) of a stream state value, 0 or 1; the 2-bit field
    // of bits 2n - 2 and 2n - 1 (n 1..16), 0 to 3. Any other n gives 0.
    static int BitOfWord(uint32_t value, int n);
    static int TwoBitFieldOfWord(uint32_t value, int n);

    // ===== Scrambling multiplexer property grids (ScramblerGrids.cpp) =====
    // cxVerticalGrid4 for the node selected in RzCheckTree1: the NIT version
    // (while it is set by hand), an output program's PAT, PMT and SDT rows,
    // or an output NIT node's rows. A stored item that is no number shows
    // its row empty.
    void ShowScramblerOutputGrid();
    // PopupMenu6's commands for the node selected in TreeView8, and
    // cxVerticalGrid3 with its input program, CA system or input NIT rows;
    // nothing there is ever stored.
    void ShowScramblerInputGrid();
    // The edit of cxVerticalGrid4 the NIT grids' edit state describes,
    // checked and stored in one write, the grid shown again where a change
    // may have moved other rows; true when refused (nothing written), said
    // where the value's form or a clash is the reason.
    bool ApplyScramblerOutputGridEdit(const QString& oldValue);
    plat::TVerticalGrid* cxVerticalGrid3 = nullptr; // beside TreeView8
    plat::TVerticalGrid* cxVerticalGrid4 = nullptr; // beside RzCheckTree1
    // The handlers of the input tree and the two grids: a click on or a new
    // selection of TreeView8 shows its grid; an edit of cxVerticalGrid4
    // goes to the NIT grids' edit state and is stored (ApplyScramblerOutputGridEdit
    // for the version and the programs); an edit of cxVerticalGrid3 is
    // taken back (the value the editing began with, as for cxVerticalGrid4).
    void TreeView8Click();
    void TreeView8Change();
    // A new selection in RzCheckTree1 shows its grid.
    void RzCheckTree1Change();
    void cxVerticalGrid4Editing(const std::optional<QString>& oldValue);
    void cxVerticalGrid4Edited(plat::TGridRow* row, const QString& category, int index,
                               const std::optional<QString>& value);
    void cxVerticalGrid3Edited(plat::TGridRow* row);

    // ===== Scrambling multiplexer output editing (ScramblerOutputEdits.cpp) =====
    // "Send" of the input tree: the selected input program put into the
    // output (output number and PIDs handed out, streams output, listed
    // after the output programs, "*" on its node), or the selected CA
    // system chosen. Everything in one write; nothing, said, when no number
    // or PID is free, and nothing when an item is no number or the output
    // holds 32 programs.
    void SendToOutputScrambler();
    // "Delete" of the output tree: the selected program (its PIDs no other
    // output program of the channel uses leave o_pid), stream, PID, CA
    // system or NIT node taken out.
    void DeleteOutputNodeScrambler();
    // PopupMenu7's commands for RzCheckTree1's selected node.
    void UpdateOutputTreeMenuScrambler();

    // ===== Program keys (ScramblerReset.cpp) =====
    void ResetScramblerSettings();
    // The per-program keys of a scrambling multiplexer, both channels.
    static const QStringList& ScramblerProgramKeys();

    // ===== New-device values (NewDeviceValues.cpp) =====
    // The per-program keys of a single-channel multiplexer but CA_State.
    static const QStringList& SingleMuxProgramKeys();
    // The program, PID and output keys a new scrambling multiplexer or
    // single-channel multiplexer starts with, and their values; none for
    // any other kind.
    static QList<QPair<QString, QString>> NewDeviceValues(DeviceKind kind);

    // ===== TS-over-IP network settings (NetworkSettings.cpp) =====
    // The page's network settings text (stream IP, mask, gateway, MAC,
    // destination IP, port, target MAC, each ";"-ended; the scrambling
    // multiplexer adds "0" when "Scramble" is ticked, else "1"). Each MAC box
    // must hold six hex pairs: one that does not is said ("MAC Address
    // error"), gets the MAC accepted last back, and that one is given. The
    // multiplexer pages send it (SendEncoderNetSettings,
    // SendScramblerNetSettings).
    QString EncoderNetSettingsText();
    QString ScramblerNetSettingsText();

    // ===== List text helpers (ListTextHelpers.cpp) =====
    // Each replaces one item of a delimiter-ended list and puts the outcome
    // in result; text itself is not changed. Items and entries count from 1.
    // An item (or entry) the text does not hold is never made up: result is
    // then the text unchanged and the call returns false.
    // Item a (",") of entry b ("\").
    static bool SetListItem(const QString& text, const QString& item, QString& result, int a, int b);
    // Item a of a "|"-ended list; an empty item removes item a with its "|".
    static bool SetBarItem(const QString& text, const QString& item, QString& result, int a);
    // Item a of a ";"-ended list; an empty item removes item a with its ";".
    static bool SetSemicolonItem(const QString& text, const QString& item, QString& result, int a);
    // Item a of a "."-ended list (dot set) or ","-ended list; an empty item
    // stays as an empty item.
    static bool SetSubItem(const QString& text, const QString& item, QString& result, bool dot, int a);

    // ===== Program and PID values of the selected device (ProgramValues.cpp) =====
    // The value of a key in the selected device's section ("" when missing).
    QString ReadValue(const QString& key) const;
    void WriteValue(const QString& key, const QString& value);
    // Entry c of a key replaced; false, nothing written, without entry c or
    // when the value would grow past what the store reads back.
    bool WriteChannelEntry(const QString& key, int c, const QString& entry);
    // Value v of program n of channel c: the item, or its "."-sub-items.
    QString ProgramValue(const QString& key, int c, int n) const;
    QStringList ProgramSubValues(const QString& key, int c, int n) const;
    // Whether program p of channel c is put into the output (o_mux_info).
    bool IsProgramSelected(int c, int p) const;
    struct OutputProgram {
        int channel = 0; // input channel from 1; 9: added by hand
        int program = 0; // place among the channel's programs, from 1
        bool operator==(const OutputProgram&) const = default;
    };
    // The output programs (o_i_td, o_i_pg) in output order, up to the first
    // item that is empty or no number.
    QList<OutputProgram> OutputProgramList() const;
    // The shell's OutputProgramNumberTable: a number is taken into the first
    // "0" slot (false when none is free), freed from the first slot holding
    // that text, and looked up by value (a free slot matches 0).
    bool TakeOutputProgramNumber(const QString& number);
    void FreeOutputProgramNumber(const QString& number);
    bool IsOutputProgramNumberTaken(const QString& number) const;

    // ===== Output PID bookkeeping (OutputPids.cpp) =====
    // The writers change only the channel entry named. They return false and
    // write nothing when the value does not hold that entry, the text holds
    // a "," or "\", or the value would outgrow the store; a call with
    // nothing to do returns true.
    // Exact text, as are the pass-through writers and NullOutputPid.
    bool AddOutputPid(int c, const QString& pid);
    bool RemoveOutputPid(int c, const QString& pid);
    bool AddPassPid(int c, const QString& entry);
    // The same for several, in order, with one write.
    bool AddOutputPids(int c, const QStringList& pids);
    bool AddPassPids(int c, const QStringList& entries);
    bool RemovePassPid(int c, const QString& entry);
    bool ReplacePassPidTarget(int c, const QString& outputPid, const QString& newOutputPid);
    bool NullOutputPid(int c, const QString& pid);
    // By value: 1 when an o_pid entry of the kind's channels (all, or all but
    // c) holds the PID.
    int IsOutputPidUsed(int kind, int c, int allChannels, const QString& pid) const;
    // By value: channel c's o_pid lists the PID and (unless onlyList) no
    // output PID of its programs nor NewOutputPidText uses it.
    bool IsOutputPidStale(bool onlyList, int c, const QString& pid) const;
    // Exact text: the first of 0020..1FFE not in the list, else "1FFF".
    static QString FindFreePid(const QStringList& taken);
    // Every PID of o_pid entries 1-9 booked in OutputPidTable (a missing
    // entry reads as empty) and the first free one from 0020 added to entry
    // 9, the entries up to 9 made first; none (nothing added) when
    // 0020..1FFE are all taken.
    std::optional<QString> AllocateAddedProgramPmtPid();
    // Exact text.
    bool IsPidInOutputPidTable(const QString& pid) const;
    // The first program number from 1 not in OutputProgramNumberTable,
    // taken into its first free slot (not recorded when none is free).
    std::optional<QString> AllocateAddedProgramNumber();

    // ===== PID sharing (PidSharing.cpp) =====
    // Stream kinds 1 PMT, 2 PCR, 3 video, 4 audio, 5 private data, 6 ECM.
    // By value: 1 when no other program's PID of that kind (for ECM: no
    // program's) and no PID of another kind of channel c is the PID, else 0.
    int IsOldPidUnshared(int kind, int c, int program, int streamKind, const QString& pid) const;
    // Exact text: no selected program of channel c takes the PID as its
    // input PCR, video, audio, private or ECM PID.
    bool IsOldPidFree(int c, const QString& pid) const;
    // By value: 32 PMT, 16 PCR, 8 video, 4 audio, 2 private, 1 ECM, for each
    // kind another program of channel c (1-8) uses the PID in; side 1 the
    // input (O_) keys, else the output (N_) keys.
    int PidConflictMask(int side, int c, int program, const QString& pid) const;
    // Exact text: every output PCR, video, audio, ECM and private PID whose
    // input PID is oldPid becomes newPid; channel c's N_ entries take the
    // shape of the O_ entries. False, nothing written to that key, for a key
    // without entry c.
    bool PropagatePidChange(int c, const QString& oldPid, const QString& newPid);
    // True when channel c's o_pid lists the PID (by value) and no program's
    // stream whose output PID it is (the first program found per key, the
    // first place per audio or private list) has the source as its input PID.
    bool IsPidTakenByOther(int c, const QString& source, const QString& pid) const;
    // False when A_sch / P_sch has no item `program` in entry c.
    bool AppendStreamSourceChannel(int c, int program, int kind, const QString& source);

    // ===== Single-channel multiplexer CA systems (SingleMuxCaSystems.cpp) =====
    // The input CA entries (o_ca_sys_id, n_emm_pid, marks in n_ca_sys_id:
    // "1FFF" unselected, else the id) and the output CAT lists OUT_CA_Sys_ID
    // and OUT_EMM_PID, kept in step; ids and PIDs compared as exact text.
    // Writers write all their keys or none: false when an entry or item they
    // name is missing.
    // Entry j of channel c marked and appended to the output lists.
    bool AddOutputCaSystemSingleMux(int c, int j);
    // Output entry k dropped from the output lists; the first input entry
    // (channel 1 up) with its id and EMM PID unmarked.
    bool RemoveOutputCaSystemSingleMux(int k);
    // Item j of entry c of n_ca_sys_id is there and not "1FFF".
    bool IsInputCaSelectedSingleMux(int c, int j) const;
    // The first input entry with that id and EMM PID marked; false when none.
    bool MarkInputCaSelectedSingleMux(const QString& id, const QString& emm);
    // A CA descriptor text ("6-9-4-11-0-225-0-": the byte count, then each
    // byte, decimal, "-"-ended) with its CA_PID (bytes 5 and 6) set. A text
    // of fewer than 6 bytes, one whose count is not its bytes, or a PID
    // above 1FFF comes back unchanged.
    static QString SetCaPidInDescriptorText(const QString& text, int pid);
    // The ","-list without item `position` when it equals value; empty
    // items are dropped either way.
    static QString RemoveListItemIfEqual(const QString& list, const QString& value, int position);

    // ===== Single-channel multiplexer PID sources (SingleMuxPidSources.cpp) =====
    // PIDs compared as exact text. Channel entries e count from 1, program
    // items p from 1; input channels c from 0 where noted.
    // Stream kind 2 PCR, 3 video, 4 audio, 5 private: every output program
    // whose output PID of that kind is outPid takes inPid as its input PID
    // and c (0-based) as its source, at the place of the output PID, so the
    // O_, N_ and _sch items stay parallel. False when a program lacks an
    // item it would write (that program is left as it was).
    bool UpdatePidSourceSingleMux(int kind, int c, const QString& inPid, const QString& outPid);
    // Kind 1 audio, 2 private: inPid + "." to the program's O_ item, outPid
    // + "." to its N_ item, both or neither; other kinds change nothing.
    bool AppendStreamPidPairSingleMux(int e, int p, int kind, const QString& inPid, const QString& outPid);
    // Channel entry e: every output PCR, video, audio and private PID whose
    // input PID is inPid becomes outPid (ECM PIDs stay); nothing for an
    // empty inPid.
    bool PropagatePidChangeSingleMux(int e, const QString& inPid, const QString& outPid);
    // Input channel c (0-based): false when two programs share the PID as
    // PCR, as video, or among their audio PIDs.
    bool IsInputPidUnsharedSingleMux(int c, const QString& pid) const;
    // The first output PID from start on that channel c (0-based) may take
    // for inPid (past 1FFE the search goes on from 0020 + 16c + inPid mod
    // 16); none when 8190 candidates were refused. Writes nothing.
    std::optional<QString> AllocateOutputPidSingleMux(int c, const QString& inPid, int start) const;
    // The output PID of stream kind 1-6 (as IsOldPidUnshared) of program p of
    // channel c (1-8) whose input PID is inPid: from inPid + 16 (c - 1) on,
    // past 1FFE from 0020 + 16 (c - 1) (+ inPid mod 16 for PMT, PCR and
    // video); refused are PIDs of the other channels' o_pid lists (and of
    // channel c's when inPid is not shared) and channel c's listed PIDs no
    // output PID uses (for PMT: every listed one). None when 8190
    // candidates were refused or inPid is no hex. Writes nothing.
    std::optional<QString> SearchProgramOutputPidSingleMux(int c, int p, int streamKind, const QString& inPid) const;

    // Candidates the single-channel multiplexer's output PID searches try
    // (a channel's PID list cannot hold every PID: tests try fewer).
    int OutputPidSearchTries = 8190;
    // Output PIDs handed out by the page's latest "Send", each with ".".
    QString NewOutputPidText;
    // PIDs of o_pid entries 1-9 as the latest allocation found them; at
    // least 256 slots, "0" = free.
    QStringList OutputPidTable = QStringList(256, QStringLiteral("0"));

    // The scrambling multiplexer's input tree ("Input Information", "CH1"
    // and "CH2" each with "CAT", "PMT", "NIT") and output check tree
    // ("Output Information" with "CAT", "PMT", "NIT"), with their menus.
    plat::TTreeView* TreeView8 = nullptr;
    QMenu* PopupMenu6 = nullptr;
    QAction *Searchjrj = nullptr, *Sendjrj = nullptr, *Readjrj = nullptr, *Readlasttimeinfo1 = nullptr,
            *Savetooutput2 = nullptr;
    plat::TCheckTree* RzCheckTree1 = nullptr;
    QMenu* PopupMenu7 = nullptr;
    QAction *jrjSection = nullptr, *jrjts = nullptr, *jrjnetname = nullptr, *jrjprivatedescriptor = nullptr,
            *jrjqam = nullptr, *jrjqpsk = nullptr, *jrjCOFDM = nullptr, *jrjSerivicelist = nullptr, *N12 = nullptr;
    // "Parameter", "input", "Output", "AC Info", "PID", "Program AC", "TS
    // over IP"; ScramblerTab(i) is the layout of tab i.
    plat::TPageControl* PageControl7 = nullptr;
    QBoxLayout* ScramblerTab(int index) const;
    plat::TPageControl* PageControl8 = nullptr;
    // "Time difference" (hours, may have a fraction), the AC table's "Set"
    // button and the send progress bars of the scrambling multiplexer page.
    plat::TEdit* tdttime = nullptr;
    plat::TButton* acset = nullptr;
    QProgressBar* ProgressBar12 = nullptr;
    QProgressBar* ProgressBar13 = nullptr;
    // What the low-rate encoder multiplexer page's "Program control" tab
    // shows, in one panel: the input tree, the output tree (root, "Encoder"
    // with "CH1".."CH4", "TS"), the EMM PID lists, the rates, the progress
    // bars of Read/Search and Send, and the buttons "Read", "Select", "Read
    // Out" (never shown), "Send", "Delete" and "Search".
    QWidget* EncoderMuxProgramPanel = nullptr;
    plat::TTreeView* TreeView7 = nullptr;
    plat::TTreeView* TreeView9 = nullptr;
    plat::TListView *ListView13 = nullptr, *ListView14 = nullptr;
    QLabel *Label370 = nullptr, *Label371 = nullptr;
    QProgressBar* ProgressBar11 = nullptr;
    QProgressBar* ProgressBar14 = nullptr;
    plat::TButton *BitBtn72 = nullptr, *BitBtn73 = nullptr, *BitBtn74 = nullptr, *BitBtn75 = nullptr,
                  *BitBtn76 = nullptr, *BitBtn77 = nullptr;

    // "TS over IP" of the low-rate encoder page (g41..g47) and of the
    // scrambling multiplexer page (scs1..scs8): stream IP, netmask,
    // gateway, stream MAC (not typed into), destination IP, UDP port,
    // target MAC, and "Scramble".
    struct NetworkBoxes {
        TIPEdit *ip = nullptr, *mask = nullptr, *gateway = nullptr, *destination = nullptr;
        plat::TMaskEdit *streamMac = nullptr, *targetMac = nullptr;
        plat::TEdit* port = nullptr;
    };
    NetworkBoxes EncoderNet;   // g41..g47
    NetworkBoxes ScramblerNet; // scs1..scs7
    // The boxes as a device not read yet shows them, the MACs accepted
    // back at their start.
    void ResetNetworkBoxes(NetworkBoxes& b);
    // Fields 1 to 7 of a device's network settings text into the boxes, the
    // two MACs also as the MACs accepted; a field the text lacks is empty
    // (an address box keeps what it shows).
    void FillNetworkBoxes(const NetworkBoxes& b, const QString& text);
    plat::TCheckBox* scs8 = nullptr;

    // Items n of entries c replaced, and whole values set, all together or,
    // when a value lacks an item, an item holds a separator or a value would
    // outgrow the store, none of them.
    struct ItemWrite {
        QString key;
        int c = 0;
        int n = 0;
        QString item;
    };
    bool WriteProgramItems(const QList<ItemWrite>& items, const QList<QPair<QString, QString>>& values = {});

private:
    // Stream state key of a kind of SetStreamStateItem.
    static QString StreamStateKey(int kind);
    // A state item of program p as a 32-bit value; none when not a number.
    std::optional<uint32_t> StreamState(int kind, int c, int p) const;
    // The state item with f applied, written when it changes.
    bool UpdateStreamState(int kind, int c, int p, const std::function<uint32_t(uint32_t)>& f);
    bool UpdateEcmForCa(int c, const QString& caId, bool set);
    bool UpdateCaSelected(int c, const std::function<uint32_t(uint32_t)>& f);
    // The program node's output program: channel and program from 1.
    std::optional<OutputProgram> OutputProgramOfNode(const plat::TTreeNode* programNode, const QStringList& td,
                                                     const QStringList& pg) const;
    void CollectScrambler(bool streams);
    // The node's ancestor (or itself) at that level.
    static plat::TTreeNode* AncestorAt(plat::TTreeNode* n, int level);
    void SendProgramScrambler(plat::TTreeNode* node);
    // The output PIDs of channel c no output program but program p uses.
    QStringList PidsOnlyOfProgram(int c, int p) const;
    // The PAT, PMT and SDT rows of program p of channel c (input: its O_
    // values, every stream, SDT choices read-only).
    void ShowScramblerProgramRows(plat::TVerticalGrid* grid, int c, int p, bool input);
    bool ApplyScramblerProgramEdit(const plat::TTreeNode* node, const QString& oldValue);
    // A PID row's edit: the PID check and the store rule; false when refused.
    bool StoreScramblerPid(int c, int p, int kindBit, const QString& inputPid, const QString& key,
                           const QString& item, const QString& pid, bool propagate, const QString& oldValue);
    plat::TTreeNode* ScramblerBranch(plat::TTreeView* tree, const QString& text, int level1Index = -1) const;
    // Output tree build: a program's PMT, PCR and video PIDs booked and its
    // stream nodes added; then, per stream node, its PID nodes.
    void AddScramblerProgramStreams(plat::TTreeNode* program, int c, int p);
    void AddScramblerPidNodes(plat::TTreeNode* group, int c, int p);
    // The output PID booked; programs sharing the input PID follow it.
    void BookScramblerPid(int c, const QString& oldPid, const QString& newPid);

    // The PID values IsOutputPidUsed and IsOutputPidStale find, for tests of
    // many candidates.
    QSet<int64_t> UsedOutputPidValues(int kind, int c, int allChannels) const;
    // Listed in o_pid entry `entry`, unused by channel c's output PIDs.
    QSet<int64_t> StaleOutputPidValues(bool onlyList, int c, int entry) const;
    std::optional<QString> FirstFreeOutputPidSingleMux(int c, int start, int restart, int allChannels,
                                                       bool onlyList) const;
    void BuildNetworkSettingsControls();
    void BuildEncoderMuxProgramTab();
    QString NetSettingsText(const NetworkBoxes& boxes);
};
