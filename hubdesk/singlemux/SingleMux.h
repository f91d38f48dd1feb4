#pragma once
// The single-channel multiplexer's page (UDP): its datagrams (search,
// capture, settings image upload), capture filtering and section assembly,
// the parse wrappers over the section library, the private control tables,
// the output reset, and its input and output program trees.
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SectionRecords.h"
#include "hubdesk/singlemux/ConfigImage.h"
#include "hubdesk/Subsystem.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"
#include "platform/VerticalGrid.h"

#include <QByteArray>
#include <QProgressBar>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QMenu;
namespace hd {
class ContinuityCounters;
}

class InputPidClasses;
class SingleMux : public Subsystem {
public:
    // Puts the program tree on the page.
    explicit SingleMux(const PageServices& frm);

    // The entries below the tables of the input (level 3) and output
    // (level 2) trees, with all below them.
    void ClearMuxTreeNodes();
    // A device clicked: when the page was set up for another, the trees'
    // entries go, the channels lose their capture images and what the last
    // Read left for the trees is forgotten; then the output's "NIT" and
    // "SDT" branches say whether the clicked device sends them, and its NIT
    // is drawn from its keys.
    void ResetForNewDevice(const QString& name);
    // A device renamed to `to`, or gone from the tree (`to` empty): the page
    // and a Read's lists count as the device's under its new name, or as
    // nobody's, so a device later given the old name starts afresh.
    void ReplaceDeviceName(const QString& from, const QString& to);

    // ===== Parse wrappers (SectionWrappers.cpp) =====
    // Each parses the section in frm.sections.SectionBuffer through the section
    // library, loaded by SectoraLibrary for this one call, and stores the
    // version the library reported (and PatTransportStreamId). True when it
    // parsed: the output is then replaced whole (PAT and CAT: LastLength =
    // entries kept; others leave LastLength). False (library or entry
    // missing, section refused): the output stays as it was, LastLength is 0.
    bool ParsePatSection(mux_pat_table& out);
    bool ParsePmtSection(PMT& out);
    bool ParseSdtSection(SDT& out);
    bool ParseNitSection(NIT& out);
    // The same for a NIT section held elsewhere (4096 bytes readable).
    bool ParseNitSection(const uint8_t* section, NIT& out);
    bool ParseCatSection(mux_cat_table& out);
    // Plain name of the section library; tests name one that is missing.
    QString SectoraLibrary = QStringLiteral("Sectora");

    // The NIT of a capture into out: section 0 on PID 0x0010 and, when
    // allSections, the sections after it up to its last_section_number,
    // joined. False, out as it was, when section 0 is missing, a section
    // read fails its CRC or is missing, the joined NIT passes 4096 bytes or
    // the section library refuses it.
    bool ReadCapturedNit(const QByteArray& input, int count, bool allSections, NIT& out);

    // ===== Datagrams (Datagrams.cpp) =====
    // The page's handler opens the main window's UDP socket towards the
    // device before these and closes it afterwards.
    // Channel 0 searches every input, n the input n. 0 when the device
    // reported completion within SearchPollLimit polls 100 ms apart, else 1.
    int SearchInput(int channel);
    // The device's output capture (channel 0x30) or an input channel's
    // (zero-based), segment by segment, into a zeroed 102400-byte capture;
    // true with LastLength = bytes captured. False (LastLength 0, "Error"
    // shown, capture holding what came) after more than 100 rejected
    // replies or when the capture would pass 102400 bytes.
    bool ReadCaptureBuffer(QByteArray& capture);
    bool ReadChannelCaptureBuffer(int channel, QByteArray& capture);
    // The input channel's capture as "Read" asks for it.
    bool ReadChannelCapture(int channel, QByteArray& capture);
    // Writes length bytes (at most 102400) of the image in 1024-byte chunks.
    // Replies are not waited for beyond 300 ms a chunk nor looked at: 0,
    // or 1 when a chunk could not be sent or the length does not fit.
    int UploadImage(const QByteArray& image, int length);
    int SearchPollLimit = 10000;

    // ===== Capture filtering and section assembly (SectionWrappers.cpp) =====
    // As the plain functions of SectionAssembly.h; each also leaves its
    // result in LastLength.
    int FilterTsSection(const QByteArray& packets, int count, int pid, int tableId, int sectionNumber,
                        int tableIdExtension, QByteArray& out);
    int AssembleSection(const QByteArray& packets, int count, QByteArray& out);
    // Also sets SectionCount, SectionLengthList and SectionProgramList.
    int AssemblePmtSections(const QByteArray& packets, int count, QByteArray& out);
    static uint32_t ComputeSourceCompareParameter(const uint8_t* section, int n);
    int SectionCount = 0;
    QString SectionLengthList;
    QString SectionProgramList;

    // ===== Private control tables (SectionWrappers.cpp) =====
    // As the plain functions of ControlTables.h; the builders and the
    // packetizer leave the byte count in LastLength, the readers the count
    // of words or PIDs.
    static std::optional<uint32_t> PackMapWord(int kind, int channel, int oldPid, int newPid);
    static QByteArray PackServiceMapRecord(uint8_t channel, uint16_t newServiceId, uint16_t oldServiceId,
                                           uint32_t sourceCompareParameter);
    QByteArray BuildWordTableSection(uint16_t tableIdExtension, uint8_t version, uint8_t sectionNumber,
                                     uint8_t lastSectionNumber, const std::vector<uint32_t>& words);
    QByteArray BuildByteTableSection(uint8_t version, uint8_t sectionNumber, uint8_t lastSectionNumber,
                                     const QByteArray& bytes);
    // counters: those of the image the packets go into.
    QByteArray PacketizeSection(const QByteArray& section, int count, int pid, hd::ContinuityCounters& counters);
    QString ReadWordTableText(const QByteArray& section, int length);
    QStringList ReadPidPairTable(const QByteArray& section, int length);
    // The same readers as "Read" asks for them: an input channel's PID
    // list, the settings image's map words.
    QStringList DecodeInputPidList(const QByteArray& section, int length);
    QString DecodeMapWordTable(const QByteArray& section, int length);
    // The map words of the device's output capture, each decimal and ","-ended.
    QString MapWordText;

    // ===== Input commands (InputCommands.cpp) =====
    // "Search": after the user's Yes, the device scans all inputs (the root
    // of TreeView5 selected) or one (a channel node), then the output tree's
    // details go and the output is emptied (ResetSingleMuxOutputImage);
    // "Finish", or "Error!" when the device did not report completion; a
    // socket that cannot be opened ends it without a word.
    void Search1Click();
    // True while "Read" or "Search" runs: a second start is ignored.
    bool PageCommandRunning = false;
    // "Read" (ReadCommand.cpp, ImageReadBack.cpp): after the device answers
    // its hello, captures the eight inputs and parses their tables into the
    // device's program keys, reads the running settings image back into the
    // output keys, then rebuilds both trees. Every key reaches the file in
    // one write when all of it worked; a Read that stops (an input PAT or an
    // image table failing its CRC) leaves the file and the page as they were.
    void Read1Click();

    // ===== Output reset (OutputReset.cpp) =====
    // After a search: empties the selected device's output keys and uploads
    // an image of empty control tables. Nothing is written when the device
    // does not answer; a max_ts that is no number throws EConvertError
    // after the keys are emptied, one past 16 bits is refused with a box;
    // either way no image goes out.
    void ResetSingleMuxOutputImage();

    // ===== Settings image (SendImage.cpp) =====
    // The image of the selected device's keys, or why none was made (a
    // number too large for its field, the image past the device's buffer).
    // A key that is no number throws nitvalues::EConvertError; a table too
    // long for its section or its packets is left out alone, said. The
    // descriptor edits of the selected programs go to copies made for this
    // build: PmtStreamList and [Mux_Descriptor] stay as they were.
    struct ConfigImageBuild {
        std::optional<singlemux::MuxConfigImage> image;
        singlemux::ImageRefusal refusal;
    };
    ConfigImageBuild BuildMuxConfigImage();
    // "Send Setting": after the device's hello, the image built whole, then
    // uploaded. Stopped: the device unreachable (its alarm row), a refusal
    // said, or a Read or Search of the page running. Failed: a chunk could
    // not be sent. A key that is no number throws, the socket closed.
    enum class SendOutcome { Finished, Stopped, Failed };
    SendOutcome SendMuxConfigImage(const QString& name);

    // ===== Descriptor lists (DescriptorLists.cpp) =====
    // The streams of the programs: one "\"-ended entry per input channel,
    // one "|"-ended item per program, each stream ";"-ended.
    QString PmtStreamList;
    // The same list as the device's Read left it, before any edit.
    QString SavedPmtStreamList;
    // The device whose Read filled PmtStreamList and [Mux_Descriptor]: the
    // PMT and SDT builders read them for that device only.
    QString DescriptorListsDevice;
    // List 0 [Mux_Descriptor] pdes, 1 [Mux_Descriptor] Descriptor, 2
    // PmtStreamList.
    QString DescriptorList(int list) const;
    // Item p of entry c of the list replaced by text and stored; false
    // (nothing written) when the list lacks entry c or item p, or a stored
    // list would grow past what the settings store reads back.
    bool SetDescriptorListItem(int list, int c, int p, const QString& text);
    // Stream kinds: 2 the first video stream, 3 and 4 the n-th audio or
    // other stream of item p of entry c; no such stream changes nothing.
    void RemoveStreamDescriptor(int c, int p, int n, int kind);
    // A PID that is not hex changes nothing.
    void SetDescriptorPid(int c, int p, int n, int kind, const QString& pid);
    // oldPid compared as 4 upper-case hex digits; the first program
    // descriptor carrying it, else every stream descriptor carrying it
    // (written anew with length 4, its private bytes dropped). A CA
    // descriptor whose CA_PID bytes are not decimal throws
    // nitvalues::EConvertError before anything is stored.
    void ReplaceCaDescriptorPid(int c, int p, const QString& oldPid, const QString& newPid);

    // ===== Program descriptor lists, [Mux_Descriptor] pdes (ProgramDescriptors.cpp) =====
    // Program p of channel entry c; n counts the program's descriptors other
    // than the service descriptor (tag 72), all from 1. The writers store
    // through SetDescriptorListItem and return whether they wrote: nothing
    // is written for an entry or part the list lacks, nor for a replacement
    // that is not one descriptor ("254.2.0-0-.", decimal numbers; empty
    // removes). A number that is not decimal throws nitvalues::EConvertError
    // before anything is written.
    bool AddProgramPrivateDescriptor(int c, int p);
    bool ReplaceProgramDescriptor(const QString& text, int c, int n, int p);
    // "FE,2,00-00,"; "," when the program has no descriptor n.
    QString GetProgramDescriptor(int c, int p, int n);
    // "FE,0A,"; empty when the program has no such descriptor.
    QString ListProgramDescriptorTags(int c, int p);
    // On a service node of TreeView6's "SDT" branch: "tag:0xFE" below it
    // and a private descriptor on the part of [Mux_Descriptor] pdes of the
    // program the node was made for; the NIT editors' command rules (one
    // batch, refusal said). False when nothing was added.
    bool AddProgramDescriptorSingleMux();
    // The CAT node of TreeView6 with that text: its absolute index, 0 when
    // none.
    int FindCatNodeSingleMux(const QString& text);

    // ===== Single-channel multiplexer programs added by hand (AddedPrograms.cpp) =====
    // A program "unknown" in entry 9 of the program keys (service number and
    // PMT PID handed out, PCR and video 1FFF, one video stream whose PID is
    // chosen at Send, a service descriptor in [Mux_Descriptor] pdes), put
    // into the output after the programs the "PMT" branch shows, with its
    // nodes under that branch and under "SDT". When no number or PMT PID is
    // free, or the device's lists lack the item, it says so (false) and
    // writes nothing; otherwise every value goes to the file in one write.
    bool AddUnknownProgramSingleMux();
    // The highest o_i_pg item of the output programs added by hand, "-1"
    // when there is none.
    void FindLastAddedProgramPositionSingleMux(QString& position) const;
    // Output program p (from 1) moved one place up (direction 0) or down (1)
    // in o_i_td and o_i_pg, written together; false, nothing written, when
    // it has no neighbour that way or the lists hold no program p.
    bool MoveOutputProgramSingleMux(int p, int direction);
    // Every node of TreeView6 below the level of the branches' entries.
    void ClearOutputTreeDetailsSingleMux();
    // The SDT branch of TreeView6 rebuilt from the values
    // (FillOutputSdtBranch). Always 0.
    int RebuildOutputSdtSingleMux();

    // ===== Output streams and CA marks of the trees (DescriptorLists.cpp, the program tree files) =====
    // Item p of entry e of SavedPmtStreamList back into PmtStreamList.
    bool CopyProgramDescriptorItemSingleMux(int e, int p);
    // A stream of that type on PID 8191 (chosen at Send): types 1 and 2
    // replace the program's video streams, others are appended.
    bool AddStreamEntrySingleMux(int e, int p, int streamType);
    // Absolute index in TreeView6 of the "PIDs" node of channel c (1-8) that
    // ends with the PID; 0 when none.
    int FindPidsNodeSingleMux(int c, const QString& pid) const;
    // The CAT node of TreeView5 that reads id + "*" loses its "*".
    void UnmarkInputCatEntrySingleMux(const QString& id);

    // ===== PID maps (PidMaps.cpp) =====
    // Each false, with LastLength 0 and LastBuildError, on a value that
    // would make a meaningless word.
    bool BuildPassPidMap(QString& out);
    bool BuildEmmPidMap(QByteArray& out);
    std::vector<uint32_t> EmmMapWords;
    // 0x2000 + PID an SI PID, 0x4000 PCR, 0x6000 video, 0x8000 audio,
    // 0xA000 private, 0 PMT, EMM or ECM, 0x100000 none.
    uint32_t ClassifyInputPid(int channel, const QString& pid) const;
    // Bit 2: 0010, bit 1: 0011, bit 0: 0012 or 0014 passed from another channel.
    int PassedSiPidMask(int channel) const;
    bool IsServiceIdTaken(const QString& serviceId) const;
    // 40 or more output programs.
    bool IsOutputProgramListFullSingleMux() const;
    // The same test as the trees' menus ask it.
    bool IsOutputFull() const;

    // ===== Output tables (OutputTables.cpp, NitBuilder.cpp) =====
    // Each builds its table from the selected device's values through the
    // section library and returns whether it built: then block holds the
    // packets and LastLength their count. Otherwise block is as it was,
    // LastLength 0 and LastBuildError names the key and value (or says the
    // library built nothing); a table refused for being longer than a
    // section holds leaves the stored versions as they were and its size in
    // LastRefusedSize (0 after any other outcome).
    // Channel and position (0-based) of each output program; throws
    // singlemux::BuildError on an item that is not decimal.
    std::vector<std::pair<int, int>> OutputPrograms() const;
    // The PAT and SDT list the programs an upload's plan sends (input
    // channel and position, 0-based, in output order).
    bool BuildPat(QByteArray& block, const std::vector<std::pair<int, int>>& programs);
    bool BuildPmt(int c, int p, QByteArray& block);
    bool BuildSdt(QByteArray& block, const std::vector<std::pair<int, int>>& programs);
    bool BuildCat(QByteArray& block);
    // lookupSection 1: the descriptor slots looked up in section s (else
    // section 1); inputKeys nonzero: the in_ keys. No network_id: one null
    // packet.
    bool BuildNit(int lookupSection, int s, int inputKeys, QByteArray& block);
    QString LastBuildError;
    int LastRefusedSize = 0;
    // What made the last table or map fail: a value that is no number (or
    // none its key takes), a number too large for its field, a value refused
    // otherwise, no table from the library, a table longer than a section.
    enum class BuildFailure { None, NotANumber, Overflow, Refused, NoTable, TooLong };
    BuildFailure LastBuildFailure = BuildFailure::None;

    // ===== Program trees (InputProgramTree.cpp, OutputProgramTree.cpp) =====
    // What the page's Read leaves for the trees, one "\"-ended entry per
    // input channel: the PIDs the device reported (decimal, ","-ended), the
    // programs' service ids (decimal) and names, the CAT's CA_system_ids
    // (decimal), the SDT's "transport_stream_id,original_network_id".
    QString AllPidListText;
    QString InputServiceIdText;
    QString InputProgramNameText;
    QString InputCaSystemText;
    QString InputSdtInfoText;
    // Bit 9 - i set when input channel i (from 0) delivered captured data.
    uint32_t CapturedChannelMask = 0;
    // Output programs counted by the last output tree fill.
    int32_t OutputProgramCount = 0;
    // Channel n (1-8) of the input tree refilled: its "PIDs", "PMT" and
    // "SDT" branches (its "CAT" and "NIT" left empty); 0: the "CAT" branch
    // of every channel. Every call renews the channel images.
    void BuildProgramTrees(int channel);
    // "tag:0x48(name)" under the childless "service_id:" nodes of channel
    // n's input "SDT" branch, the name by the node's place.
    void AddInputServiceTagsSingleMux(int channel);
    // The output tree rebuilt from the selected device's values and
    // MapWordText; writes the default SDT identity when there is no output
    // program, the pass-through and output PIDs the map shows, the stream
    // sources, and marks the input tree.
    void BuildOutputTreeSingleMux();
    // The output tree as "Read" rebuilds it.
    void BuildOutputProgramTreeSingleMux();
    // The output tree's SDT branch refilled from the values: the identity and
    // one "service_id:" node per output program whose channel has names,
    // each with its own descriptor tags; "SDT*" when sdtsw is "1" (or
    // missing). Without an output program: the default identity, also
    // written as OUT_SDT_INFO "1,0001".
    void FillOutputSdtBranch();
    // "Add to PMT" on a node under "PIDs": the "Add PID To PMT" dialog with
    // the node's output PID, the stream kind its label names chosen (video,
    // audio, private), else the PCR.
    void AddtoPMT1Click();

    // ===== Output NIT commands (OutputCommands.cpp) =====
    // The items of the output tree's menu that build the output NIT: each
    // runs the NIT editor's operation on the selected node.
    void SectionClick();
    void AddTsClick();
    void QAMClick();
    void QPSKClick();
    void AddCOFDMdescriptor1Click();
    void AddnetworknameClick();
    void serivice_listClick();
    void muxlncClick();
    // The "NIT" branch of TreeView6 rebuilt from the output NIT keys.
    void RebuildOutputNitTreeSingleMux();

    // ===== Output composition (OutputComposition.cpp) =====
    // Each changes the device's values and the two trees only; the device
    // gets them with "Send Setting". A command given on a node it does not
    // handle changes nothing. What cannot be done whole (no output PID or
    // program number left, a stored value that is no number) is said and
    // changes nothing.
    // "Send" of the input tree: the selected program (its service id and
    // every PID into the output), PID (passed through) or CA system (into
    // the output CAT).
    void Send1Click();
    // "Disable": the output NIT or SDT switched off, or the selected output
    // program taken out.
    void Disable2Click();
    // "Send" of the output tree: the output NIT or SDT switched on.
    void Send2Click();
    // The selected output program one place up or down.
    void Up1Click();
    void Down1Click();
    // A program of the page's own ("unknown") into the output.
    void Add_programClick();
    // "Add private_descriptor": on a service of the SDT branch a program
    // descriptor, elsewhere a NIT private descriptor.
    void private_descriptorClick();
    // "Delete": an output CA system, a program descriptor, a passed or
    // remapped PID, or a node of the output NIT, with what it stands for in
    // the values; a value that cannot be changed keeps the node.
    void DeleteClick();

    // ===== Output grid edits (OutputGridEdits.cpp) =====
    // The value before the user's edit, then the edit: checked, stored with
    // all that follows from it in one batch and shown in the node's text,
    // or refused (a message where the value is of the wrong form or taken)
    // with the old text back. Rows that take no edits give it back too.
    void cxVerticalGrid2Editing(const std::optional<QString>& oldValue);
    void cxVerticalGrid2Edited(plat::TGridRow* row, const QString& category, int index,
                               const std::optional<QString>& value);

    // The service type names (types 1 to 12) and running states (1 to 4)
    // of the program rows, in their lists' order.
    static const QStringList& ServiceTypeNames();
    static const QStringList& RunningStatusNames();

    // ===== Input and output views (PageViews.cpp) =====
    // The selected node of a tree shown in the grid beside it, every value
    // read afresh, and the tree's menu offering the commands that fit it.
    // A stored number that cannot be read shows its input row empty and
    // ends the output rows at that point.
    void TreeView5Click();
    void TreeView5Change();
    void TreeView5MouseDown();
    // Below the selected node when it is a channel's "SDT": the services'
    // names, once.
    void TreeView5Expanded();
    void TreeView6Click();
    void TreeView6Change();
    void TreeView6MouseDown();
    // The tab switch: "Output" shows the NIT file commands and the root's
    // rows (address, port, rate), "Input" hides the commands.
    void PageControl6Change();
    // The output root's rows.
    void ShowOutputRootRows();
    // "Add" and "Edit" of the form's PopupMenu3, which no control uses: they
    // do nothing.
    void MenuItem1Click();
    void MenuItem2Click();
    // What the output tree's selection leaves for the grid edits and the
    // node deletions (the NIT's part is NitEditors::CurrentDescriptorText):
    // the selected program descriptor in the stored form of
    // [Mux_Descriptor] pdes, and its service's channel and program (from 1).
    QString CurrentProgramDescriptorText;
    int SelectedServiceChannel = 0;
    int SelectedServiceProgram = 0;

    // Input tree: "Input Information" holding "CH1".."CH8", each with
    // "CAT", "PMT", "SDT", "NIT", "PIDs"; output tree: "Output Information"
    // with the same five tables.
    plat::TTreeView* TreeView5 = nullptr;
    QMenu* PopupMenu4 = nullptr;
    QAction *Search1 = nullptr, *Read1 = nullptr, *Send1 = nullptr, *Savetooutput1 = nullptr;
    plat::TTreeView* TreeView6 = nullptr;
    QProgressBar* ProgressBar9 = nullptr; // search progress
    // "Input" (TreeView5) and "Output" (TreeView6), each tree with its grid.
    plat::TPageControl* PageControl6 = nullptr;
    plat::TVerticalGrid* cxVerticalGrid1 = nullptr; // shows only
    plat::TVerticalGrid* cxVerticalGrid2 = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QAction *MenuItem1 = nullptr, *MenuItem2 = nullptr;
    QMenu* PopupMenu5 = nullptr;
    QAction *Send2 = nullptr, *Section = nullptr, *Addnetworkname = nullptr, *private_descriptor = nullptr,
            *muxlnc = nullptr, *QAM = nullptr, *QPSK = nullptr, *AddCOFDMdescriptor1 = nullptr,
            *serivice_list = nullptr, *Delete = nullptr, *AddTs = nullptr, *Disable2 = nullptr, *AddtoPMT1 = nullptr,
            *Up1 = nullptr, *Down1 = nullptr, *Add_program = nullptr;

private:
    // The device the page was last set up for.
    QString PageDevice;
    // While a tree fill runs, ClassifyInputPid reads each channel's stream
    // PIDs once for the whole fill, not once a PID.
    using PidClassMap = std::map<int, std::shared_ptr<const InputPidClasses>>;
    struct PidClassesOfFill {
        explicit PidClassesOfFill(const SingleMux& m) : mux(m), kept(m.m_pidClasses) { mux.m_pidClasses = &classes; }
        ~PidClassesOfFill() { mux.m_pidClasses = kept; }
        PidClassesOfFill(const PidClassesOfFill&) = delete;
        PidClassesOfFill& operator=(const PidClassesOfFill&) = delete;
        const SingleMux& mux;
        PidClassMap* kept;
        PidClassMap classes;
    };
    mutable PidClassMap* m_pidClasses = nullptr;
    // The rows of an input (O_ values) or output program.
    void ShowProgramRows(plat::TVerticalGrid* grid, bool input, int c, int p);
    void ShowOutputNodeRows(plat::TTreeNode* node);
    void SetOutputMenu(plat::TTreeNode* node);
    void SetInputMenu(plat::TTreeNode* node);
    bool EditOutputRoot(const QString& category, int index, const QString& value);
    bool EditSelectedPid(plat::TTreeNode* node, const QString& old, const QString& value);
    bool EditSdtHeader(plat::TTreeNode* node, const QString& value);
    bool EditOutputProgram(plat::TTreeNode* node, plat::TGridRow* row, const QString& category, int index,
                           const QString& old, const QString& value);
    bool EditProgramPid(int c, int p, int bit, const QString& key, bool list, bool propagated, int q,
                        const QString& old, const QString& value);
    bool EditProgramNumber(int c, int p, const QString& old, const QString& value);
    bool EditProgramService(int c, int p, const QString& caption, const QString& value);
    bool EditProgramDescriptor(plat::TTreeNode* node, int index, const QString& value);
    // A run of program descriptors of program p of channel c with its
    // service descriptor's type, name or provider replaced; a run that does
    // not start with one gets one in front, made from the program's stored
    // type, provider and name. None when its service descriptor cannot be
    // read or a text does not fit its length byte.
    std::optional<QString> ServiceDescriptorRebuilt(int c, int p, const QString& run, const QString& key,
                                                    const QString& value) const;
    // Send1Click's three kinds; false when nothing was changed.
    bool SendInputProgram(plat::TTreeNode* node);
    bool SendInputPid(plat::TTreeNode* node);
    bool SendInputCaSystem(plat::TTreeNode* node);
    void DeleteOutputPidNode(plat::TTreeNode* node);
    struct ReadValues;
    // How an input channel's read ended: read (a capture without data
    // included), its PAT failing its CRC, or its capture lost (the capture
    // said "Error"). Either of the last two stops the Read.
    enum class ChannelRead { Read, SignalError, CaptureLost };
    ChannelRead ReadInputChannel(int c, const QString& device, ReadValues& v);
    void WriteChannelValues(const QString& device, const ReadValues& v);
    // False after "Error!" (a table of the image failed its CRC, or its
    // service map names a channel the device lacks) or after the capture's
    // own "Error" (the image never came): the Read stores nothing.
    bool ReadBackSettingsImage(const QString& device);
    void RebuildTreesAfterRead();
    // SDT sections joined one behind the other, each parsed on its own: the
    // first that parses gives the record, the services of the later ones
    // follow its own (70 at most). False when none parsed (record as it was).
    bool ParseJoinedSdt(const QByteArray& joined, SDT& record);
    // Filtered from the first count bytes of input and assembled; the
    // section's bytes (3 when absent), LastLength its length.
    QByteArray TakeSection(const QByteArray& input, int count, int pid, int tableId, int sectionNumber,
                           int tableIdExtension);
    // Held by "Read" and "Search": the popup items disabled while it lives
    // and put back as they were; started() false when one runs already.
    class PageCommand {
    public:
        // It holds the device link too: a command that comes during another
        // exchange runs again (`again`) once that one has ended.
        explicit PageCommand(SingleMux& page, std::function<void()> again = {}, const QString& key = {});
        ~PageCommand();
        bool started() const { return m_started; }

    private:
        SingleMux& m_page;
        BusyHold m_link;
        bool m_started;
        std::vector<bool> m_enabled;
    };
    bool ReadCapture(uint8_t channelByte, int waitMs, bool waitAfterReject, QByteArray& capture);
    // A value of the selected device; empty when missing.
    QString DeviceValue(const QString& key) const;
    // The same, each key read from the store once for the reader's life.
    std::function<QString(const QString&)> DeviceValueReader() const;
    int FindStream(const QString& program, int n, int kind) const;
    void CheckDescriptorListsDevice() const;
    QString ProgramDescriptorPart(int c, int p) const;
    bool HandOverTable(QByteArray& block, const std::function<QByteArray()>& make);
    // While set, list 1 is this copy, not the stored value.
    std::optional<QString> m_workingProgramDescriptors;
    // The image's packets; throws the refusal.
    QByteArray ComposeConfigImage(const QString& name);
};
