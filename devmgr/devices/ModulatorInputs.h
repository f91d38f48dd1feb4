#pragma once
// What the modulator windows with inputs share: the program information of
// their inputs (a section selector written per table, the captured section
// read back, checked, parsed and shown in the input tree) and the
// replacement NIT (switch, packet slots and slot table per channel, read
// back into the NIT editor and sent from it). One engine, owned by each
// window, over a table of what the windows do differently; the windows keep
// the operations' names and call it.
//
// Registers of channel n (1-based) are 0x0n00 + the table's low byte.
// Frames are "01", the operation, the length, the module byte (when the
// table has one) and the items; with a module byte the window appends a
// CRC-32/MPEG-2 and the length counts it, except in the frames the table
// says leave it out.
//
// Records: the window owns what it parses. A PAT or SDT lives while the
// tree is filled; a channel's NIT stays with the engine while its nodes show
// it, and goes when the channel's NIT is read again or the window goes. The
// NIT editor keeps its own copies (ChannelNits) and the NITs it shows.
#include "devmgr/core/ReadBackArea.h"
#include "devmgr/core/RegisterImage.h"
#include "sectora/PsiRecords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QWidget;
class TBaseForm;
struct TReplyRules;
class TForm_NIT;
namespace plat {
class TButton;
class TCheckTree;
class TPageControl;
class TTreeNode;
} // namespace plat

struct TModulatorInputRules {
    int channels = 4;
    // The frames' module byte; -1 for frames without module byte and CRC.
    int module = 0x0E;
    // Low bytes of the channel registers.
    int sectionRegister = 0x06;
    int selectorRegister = 0x07;
    int switchRegister = 0x08;
    int firstPieceRegister = 0x09;
    int tableRegister = 0x0B;
    // The packet slots travel in pieces of these sizes, one register each
    // from firstPieceRegister on (slotCount × 188 bytes together).
    std::vector<int> pieceSizes = {940, 940};
    int slotCount = 10;
    int bitmapBytes = 2;
    // The piece writes' length field counts the CRC (the table write's never).
    bool pieceLengthCountsCrc = true;
    // The captured section's CRC is checked before its table_id.
    bool sectionCrcChecked = true;
    // A PAT needs one of its bytes 1..4 other than 0.
    bool patNeedsIdBytes = false;
    int retries = 5;
    // The versions of the NITs read go to the editor's NitVersions.
    bool keepNitVersions = false;
    // "读取所有通道" and the selected channel's read; else the read button
    // reads channel 1.
    bool readAllButton = true;
    // The NIT read's log text by key; empty: the read button's caption and
    // the NIT tab's.
    const char* nitReadLogKey = "";
    // Appended to the selector writes (the channel's own resend time).
    const char* selectorSuffix = "";
    // Completions come after the items of their reply ("01080000" alone
    // completes): the section read queued after a selector write is counted
    // with this count per table (PAT, SDT, NIT) and awaited on its own; the
    // read's end sets the count to 0. Empty: the count of 1, the read's
    // state kept until the section comes.
    std::vector<int> sectionReadCounts = {};
    // The channel's table read status item (one byte at the selector
    // register): 1 reads the section, anything else fails the read.
    bool statusItem = false;
};

// The NIT's packets put into the slots: slot image (slotCount × 188 bytes,
// null packets after the NIT's), slot table (k × 16 + i for the NIT's k
// packets) and bitmap (2^k − 1 in `bitmapBytes` bytes, high byte first).
// None when the NIT needs more packets than the slots or than the table's
// nibble holds (15); a tail shorter than a packet is dropped.
struct TNitSlots {
    QByteArray image;
    QByteArray table;
    QByteArray bitmap;
};
std::optional<TNitSlots> PackNitSlots(const QString& packetsHex, int slotCount, int bitmapBytes);

class TModulatorInputs {
public:
    TModulatorInputs(TBaseForm& window, int& outstandingCount, TModulatorInputRules rules);
    ~TModulatorInputs();
    TModulatorInputs(const TModulatorInputs&) = delete;
    TModulatorInputs& operator=(const TModulatorInputs&) = delete;

    const TModulatorInputRules Rules;

    // ---- the read's state ----
    bool ProgramReadRunning = false;
    int ProgramReadChannel = 0;
    int ProgramReadTable = 0; // 1 PAT, 2 SDT, 3 NIT
    int ProgramReadRetries = 0;
    bool ReadAllChannels = false;
    // The section read of sectionReadCounts' rule is on its way.
    bool SectionReadPending = false;

    // ---- controls, made with the window's content ----
    QWidget* Panel2 = nullptr;
    plat::TCheckTree* IN_TS_TreeView = nullptr;
    QLabel* Label103 = nullptr; // hidden: the word before a program number
    plat::TButton* Button8 = nullptr;
    plat::TButton* Button7 = nullptr; // with readAllButton
    TForm_NIT* NitEditor = nullptr;
    // Whose captions the log lines take: the tab's read and save buttons
    // (none: the texts "Button4" and "Button3") and the NIT tab.
    plat::TButton* ReadButton = nullptr;
    plat::TButton* SaveButton = nullptr;
    plat::TPageControl* Pages = nullptr;
    QWidget* NitTab = nullptr;

    // The register of a 0-based channel.
    int Register(int channel, int low) const { return ((channel + 1) << 8) | low; }
    // Rows of the section, switch and slot registers (switch: `showSwitch`
    // shows it; the last piece: LoadNitPackets).
    std::vector<TRegisterImage::Row> Rows();

    // The input panel (tree with a root "IPASI<n>" and groups "PMT", "NIT"
    // per channel, the word, the read buttons) on `parent`, and the NIT
    // editor on the NIT tab. The read buttons and the tree's selection run
    // the window's handlers, which call those below.
    struct TPanelHandlers {
        std::function<void()> button8Click;
        std::function<void()> button7Click;
        std::function<void(plat::TTreeNode*)> treeChange;
    };
    QWidget* CreateInputPanel(QWidget* parent, TPanelHandlers handlers);
    // The editor's read and send buttons run the window's routines.
    void CreateNitEditor(QWidget* tab, std::function<void()> readClick, std::function<void()> sendClick);

    // ---- frames ----
    QString GetFrame(const std::vector<int>& ids) const;
    QString SetFrame(int id, const QByteArray& data, bool lengthCountsCrc = true) const;
    // Through the window's checksummed queue, or as it stands.
    void Queue(const QString& command);

    // ---- the program read ----
    // "读取当前通道" (with readAllButton; else the one read button reads
    // channel 1), "读取所有通道", and the read button following the lock
    // image of the selected input.
    void Button8Click();
    void Button7Click();
    void IN_TS_TreeViewChange(plat::TTreeNode* node);
    plat::TTreeNode* InputRoot(int n) const;
    plat::TTreeNode* AddInputNode(plat::TTreeNode* parent, const QString& text, int image);
    void RequestPat(int channel);
    void RequestSdt(int channel);
    void RequestNit(int channel);
    void ParseProgramSection(int channel);
    // The section read answered without its item.
    void SectionNeverCame(int channel);
    // The status item of a channel (statusItem).
    void ProgramReadStatus(int channel);
    void ShowPatTree(const TPatInfo* pat, int channel);
    void ShowSdtTree(const TSdtInfo* sdt, int channel);
    // The tree shows the record from now on; the engine keeps it.
    void ShowNitTree(TNitInfo* nit, int channel);
    // Login and disconnection: no read runs any more.
    void EndRead();

    // ---- the replacement NIT ----
    void ReadNitReplacement();
    // The channel's slots walked into the editor; true when a NIT was found.
    bool LoadNitPackets(int channel);
    // A slot piece of a channel: the channel's slots are walked once every
    // piece of it came whole in this read; else its read fails and its NIT
    // stays as it was.
    void TakeNitPiece(int channel, int piece);
    // With a sender: refused while busy, the count set; without one the
    // count grows by the commands queued. A channel whose NIT cannot be
    // built or does not fit the slots is left out alone; the others go.
    // A channel's switch, and its pieces with its slot table, go when
    // `sendable` holds their registers; without it, when Sendable says so
    // (the rest named in one box).
    void SendNitReplacement(bool withSender, std::optional<std::vector<int>> sendable = std::nullopt);
    // What the replacement writes: the switches, then each channel's
    // pieces and slot table.
    std::vector<int> NitRegisters() const;
    // A switch goes when the device sent it whole or the user clicked it; a
    // channel's pieces and slot table when all its pieces came whole in its
    // last read or the user changed its NIT since; any other register of
    // the window when it came whole or was typed into.
    bool Sendable(int id);
    void ShowNitSwitch(int channel);

    // The window's last completion: the section read queued after a
    // selector write, no log while the read runs or for a section item.
    bool LastCompletion(int firstItemId);
    // The window's reply rules: checksummed data frames and "01080000"
    // complete commands, logging "ReadYes" and "saveok" (without a module
    // byte "01080000" alone, logging "readok" or "saveok"), the last
    // completion asked of LastCompletion.
    void SetReplyRules(TReplyRules& rules);

private:
    QString text(const char* key) const;
    // The caption of the tab's button, or the window's text of `key`.
    QString buttonText(const plat::TButton* button, const char* key) const;
    void selectTable(int channel, int table);
    // The SDT's or NIT's capture (a PAT's clears and may skip: RequestPat).
    void requestTable(int channel, int table);
    void retry();
    void endChannel();
    void endRead();
    void failTable();
    // The section the running read waits for is of `channel`: it is taken.
    bool takeAwaitedSection(int channel);
    bool sectionOk(const QByteArray& section) const;
    QByteArray slotImage(int channel) const;
    std::vector<int> switchRegisters() const;
    // The 0-based channel whose pieces or slot table `id` is; -1 for none.
    int slotChannelOf(int id) const;
    // The channel's pieces no longer stand as they were shown.
    void noteNit(int channel);

    TBaseForm& m_window;
    int& m_outstanding;
    std::vector<TNitInfo*> m_shownNits;
    // Per channel, what the editor showed of the pieces that came whole, as
    // they were shown (none while they did not come whole): an unchanged
    // channel goes back as the device sent its pieces.
    std::vector<std::optional<QByteArray>> m_loadedNits;
    bool NitUntouched(int channel) const;

public:
    // The pieces of the channel being read, keyed by channel.
    TReadBackArea NitPieces;
};
