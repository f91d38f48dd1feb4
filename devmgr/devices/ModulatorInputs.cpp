/*
 * Reads the PAT, SDT and NIT captured on a modulator's inputs into a tree, and reads, shows and
 * writes back a replacement NIT for each channel. A program read is a chain driven by replies:
 * RequestPat writes the selector register, LastCompletion queues the section read, and
 * ParseProgramSection shows the table and requests the next one or, after a failure, goes through
 * failTable. The ProgramRead fields hold the place in that chain, and m_outstanding, a counter
 * owned by the window, holds the replies still awaited. The replacement NIT travels separately:
 * its pieces collect in the register image, load into the NIT editor once whole, and
 * SendNitReplacement cuts the edited section into packets and slots again. Register layout,
 * framing and retry limits come from TModulatorInputRules.
 */
#include "devmgr/devices/ModulatorInputs.h"

#include "common/HexText.h"
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Icons.h"
#include "devmgr/psi/PacketRuns.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/SectionBuffers.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "sectora/Sectora.h"

#include <algorithm>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The read-back walks the slots into a section buffer of this size.
constexpr int kSectionBuffer = 1400;
// Serves both as the declared size of a section register's row and as the cap on the bytes
// ParseProgramSection takes from it.
constexpr int kSectionItemSize = 1029;
// Two hex digits a byte, so a 188-byte transport packet takes 376 digits.
constexpr int kPacketHexDigits = 2 * psi::kTsPacketSize;
// The table's nibble holds the section's packet count.
constexpr int kMaxSectionPackets = 15;

// What one step of the program read needs: the name for the log, the table id the captured section
// must start with, and the selector data that asks for it.
struct TableKind {
    const char* name;
    uint8_t tableId;
    const char* selector; // the 9 bytes of the selector register
};
// The order is the numbering of ProgramReadTable: 1 is the PAT, 2 the SDT, 3 the NIT.
// sectionReadCounts is indexed the same way, so a row moved here would also pair with the wrong
// count.
constexpr TableKind kTables[] = {
    {"PAT", 0x00, "000000000000000000"},
    {"SDT", 0x42, "010011420000000000"},
    {"NIT", 0x40, "000010400000000000"},
};

// Takes the table number counted from 1. Numbers outside the range are clamped rather than read
// past the array: 0 gives the PAT row, 7 the NIT row.
const TableKind& tableOf(int table) {
    return kTables[std::clamp(table, 1, 3) - 1];
}

} // namespace

// Lays a section's packets, given as hex, into a fixed number of slots: the packets first, null
// packets after them, plus a slot table and a bitmap of the used slots. Digits that do not fill a
// whole packet are dropped. Empty input gives k = 0, thus null packets throughout with a zero
// table and bitmap, which is how a channel without a NIT is sent. Nothing is returned when the
// packets exceed the slots or the nibble limit, or when the hex does not convert.
std::optional<TNitSlots> PackNitSlots(const QString& packetsHex, int slotCount, int bitmapBytes) {
    const int k = int(packetsHex.size() / kPacketHexDigits);
    if (k > slotCount || k > kMaxSectionPackets)
        return std::nullopt;
    const std::optional<QByteArray> packets = hd::HexToByteArray(QStringView(packetsHex).left(k * kPacketHexDigits));
    if (!packets)
        return std::nullopt;
    TNitSlots out;
    out.image = *packets + QByteArray::fromHex(psi::NullPacketHex().toLatin1()).repeated(slotCount - k);
    out.table = QByteArray(slotCount, char(0));
    // The high nibble is the number of packets, the low nibble the packet's index. Three packets
    // give 0x30, 0x31, 0x32, and the unused slots stay 0. A count of 16 would no longer fit the
    // byte, hence kMaxSectionPackets.
    for (int i = 0; i < k; ++i)
        out.table[i] = char(k * 16 + i);
    // The lowest k bits are set, and the loop writes them with the most significant byte first.
    // For k = 3 and two bitmap bytes that is 00 07. Bytes beyond the eighth are written as 0,
    // since shifting a 64-bit value by 64 or more is undefined.
    const quint64 bits = (quint64(1) << k) - 1;
    for (int i = bitmapBytes - 1; i >= 0; --i)
        out.bitmap += char(i < 8 ? (bits >> (8 * i)) & 0xFF : 0);
    return out;
}

namespace {

// Every piece but the last has the first one's size.
TReadBackLayout nitPieceLayout(const TModulatorInputRules& rules) {
    const std::vector<int>& sizes = rules.pieceSizes;
    // The layout takes one block size and, if it differs, a separate last one. Sizes of 1024, 1024
    // and 772 give blocks of 1024, three pieces and lastBlockBytes 772; equal sizes leave
    // lastBlockBytes at its default.
    TReadBackLayout layout{QStringLiteral("NIT slot pieces"), sizes.empty() ? 0 : sizes.front(), int(sizes.size())};
    if (!sizes.empty() && sizes.back() != sizes.front())
        layout.lastBlockBytes = sizes.back();
    return layout;
}

} // namespace

// The initialisers after Rules read the member, because the parameter has been moved from by then.
// A negative channel count gives empty vectors. The callbacks given to NitPieces capture this, so
// the object must stay at its address while they can run.
TModulatorInputs::TModulatorInputs(TBaseForm& window, int& outstandingCount, TModulatorInputRules rules)
    : Rules(std::move(rules)), m_window(window), m_outstanding(outstandingCount),
      m_shownNits(size_t(std::max(Rules.channels, 0)), nullptr), m_loadedNits(size_t(std::max(Rules.channels, 0))),
      NitPieces(window, nitPieceLayout(Rules),
                [this](int channel, QByteArrayView) {
                    LoadNitPackets(channel);
                    // The snapshot is taken after loading and from the editor, so it holds the NIT
                    // as the editor renders it. NitUntouched compares like with like; the raw
                    // pieces could differ from the rendering without any edit.
                    if (NitEditor && channel >= 0 && channel < int(m_loadedNits.size()))
                        m_loadedNits[size_t(channel)] = NitEditor->NitContent(channel);
                },
                [this](int channel) { noteNit(channel); }) {}

// The records behind the tree's NIT nodes belong to this object; see ShowNitTree.
TModulatorInputs::~TModulatorInputs() {
    for (TNitInfo*& nit : m_shownNits)
        FreeNit(nit);
}

QString TModulatorInputs::text(const char* key) const {
    return m_window.WindowTexts.text(QString::fromLatin1(key));
}

// The caption the operator sees goes into the log. A window that made no such button falls back to
// the text stored under the key.
QString TModulatorInputs::buttonText(const plat::TButton* button, const char* key) const {
    return button ? button->text() : text(key);
}

// Describes the registers of each channel to the window's register image, with the handler that
// runs when an item arrives. The handlers capture the channel by value and this by pointer, so the
// rows must not be used after this object is gone.
std::vector<TRegisterImage::Row> TModulatorInputs::Rows() {
    using Row = TRegisterImage::Row;
    const TWhole kept = TWhole::KeptSize();
    std::vector<Row> rows;
    for (int c = 0; c < Rules.channels; ++c) {
        // The section row has two outcomes, parsed or missed, and both move the program read on.
        // Without the missed handler a section that never arrives would leave the chain waiting.
        rows.push_back(Row{Register(c, Rules.sectionRegister), kSectionItemSize, TWhole::SectionLength(0),
                           [this, c] { ParseProgramSection(c); }}
                           .WhenMissed([this, c] { SectionNeverCame(c); }));
        rows.push_back(Row{Register(c, Rules.switchRegister), 1, kept, [this, c] { ShowNitSwitch(c); }});
        const int pieces = int(Rules.pieceSizes.size());
        for (int p = 0; p < pieces; ++p)
            rows.push_back(Row{Register(c, Rules.firstPieceRegister + p), Rules.pieceSizes[size_t(p)], kept,
                               [this, c, p] { TakeNitPiece(c, p); }});
        // No handler here: ReadNitReplacement does not ask for the slot table, and
        // SendNitReplacement writes it with the bitmap in front, which gives this row its size.
        rows.push_back(Row{Register(c, Rules.tableRegister), Rules.bitmapBytes + Rules.slotCount, kept});
        // The selector register is written with nine bytes, but a device that reports the capture
        // sends back a single status byte under the same id.
        if (Rules.statusItem)
            rows.push_back(Row{Register(c, Rules.selectorRegister), 1, kept, [this, c] { ProgramReadStatus(c); }});
    }
    return rows;
}

// ---- controls ----

QWidget* TModulatorInputs::CreateInputPanel(QWidget* parent, TPanelHandlers handlers) {
    Panel2 = new QWidget(parent);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedWidth(232);
    auto* column = new QVBoxLayout(Panel2);
    column->setContentsMargins(0, 0, 0, 0);
    IN_TS_TreeView = new plat::TCheckTree(Panel2);
    IN_TS_TreeView->setObjectName("IN_TS_TreeView");
    IN_TS_TreeView->SetImages(&SharedTreeImages());
    column->addWidget(IN_TS_TreeView);
    // Never shown; it only holds the text that ShowPatTree hands to the PAT display.
    Label103 = m_window.NewLabel(Panel2, "Label103", "Label103");
    Label103->hide();
    Button8 = m_window.NewButton(Panel2, "Button8", "Button8", std::move(handlers.button8Click));
    column->addWidget(Button8);
    if (Rules.readAllButton) {
        Button7 = m_window.NewButton(Panel2, "Button7", "Button7", std::move(handlers.button7Click));
        column->addWidget(Button7);
    }
    // Roots are added in channel order, so a root's index is its channel number; InputRoot and
    // Button8Click depend on that. Image 0 stands for an input without lock, so reading starts out
    // unavailable until the image changes.
    for (int n = 1; n <= Rules.channels; ++n) {
        plat::TTreeNode* root =
            psi::AddTreeNode(IN_TS_TreeView, nullptr, m_window.WindowTexts.text("IPASI" + QString::number(n)), 0, 0);
        for (const char* group : {"PMT", "NIT"})
            AddInputNode(root, QString::fromLatin1(group), psi::kTableNodeImage);
    }
    // Set before the first selection so that a change raised by it reaches the handler, and after
    // Button8 exists, since IN_TS_TreeViewChange uses that button without a check.
    IN_TS_TreeView->OnChange = std::move(handlers.treeChange);
    IN_TS_TreeView->SetSelected(InputRoot(0));
    return Panel2;
}

// The leading :: calls the free function of the same name; without it the member would be looked
// up instead.
void TModulatorInputs::CreateNitEditor(QWidget* tab, std::function<void()> readClick,
                                       std::function<void()> sendClick) {
    NitTab = tab;
    NitEditor = ::CreateNitEditor(tab, Rules.channels, std::move(readClick), std::move(sendClick));
    // A click on a switch is recorded as typed, so the register image can tell an operator's
    // choice from a value that was never read.
    NitEditor->OnSwitchClicked = [this](int channel) {
        m_window.RegisterImage.MarkTyped(Register(channel, Rules.switchRegister));
    };
    // Nothing of a channel is shown as its pieces came yet.
    for (int c = 0; c < Rules.channels; ++c)
        noteNit(c);
}

// Forgets the channel's snapshot. NitUntouched then answers false until the pieces have come whole
// and been loaded again. Channels out of range are ignored.
void TModulatorInputs::noteNit(int channel) {
    if (channel >= 0 && channel < int(m_loadedNits.size()))
        m_loadedNits[size_t(channel)].reset();
}

// ---- frames ----

QString TModulatorInputs::GetFrame(const std::vector<int>& ids) const {
    // A module number of 0 or more selects the checksummed framing, which adds a module byte here
    // and a CRC when the command is queued.
    const bool checksummed = Rules.module >= 0;
    QString body;
    for (const int id : ids)
        body += hd::ToHex(quint64(id), 4);
    // Counts bytes, not digits: two for each id and, when checksummed, one module byte and four
    // CRC bytes. Two ids give 4 without a module and 9 with one.
    const int length = (checksummed ? 5 : 0) + 2 * int(ids.size());
    return "0102" + hd::ToHex(quint64(length), 4) + (checksummed ? hd::ToHex(quint64(Rules.module), 2) : QString()) + body;
}

// Builds a write command as hex: command, length, optional module byte, id, data size, data. The 4
// in the length covers the id and size fields, so one data byte without a module gives length 5
// and size 1. lengthCountsCrc adds the four CRC bytes to the length and matters only for
// checksummed frames.
QString TModulatorInputs::SetFrame(int id, const QByteArray& data, bool lengthCountsCrc) const {
    const bool checksummed = Rules.module >= 0;
    const int length = (checksummed ? 1 : 0) + 4 + int(data.size()) + (checksummed && lengthCountsCrc ? 4 : 0);
    return "0101" + hd::ToHex(quint64(length), 4) + (checksummed ? hd::ToHex(quint64(Rules.module), 2) : QString()) +
           hd::ToHex(quint64(id), 4) + hd::ToHex(quint64(data.size()), 4) + hd::BytesToHex(data);
}

// Commands must go out through here, so that the checksummed path is taken exactly when the frame
// carries a module byte.
void TModulatorInputs::Queue(const QString& command) {
    if (Rules.module >= 0)
        m_window.QueueChecksummed(command);
    else
        m_window.CommandQueue.Add(command);
}

// ---- the program read ----

void TModulatorInputs::Button8Click() {
    if (m_window.RefuseWhileBusy(m_outstanding))
        return;
    // Without a read-all button the read starts at channel 0 whatever is selected. ReadAllChannels
    // is not set here, so RequestPat does not look at that input's lock.
    if (!Rules.readAllButton) {
        m_outstanding = 1;
        RequestPat(0);
        return;
    }
    plat::TTreeNode* node = IN_TS_TreeView->Selected();
    if (!node) {
        m_window.Tell(QStringLiteral("selectno"), plat::MsgIcon::Information);
        return;
    }
    // Any node below an input stands for that input, so the walk goes up to the root, whose index
    // is the channel.
    while (node->Parent())
        node = node->Parent();
    RequestPat(node->Index());
}

void TModulatorInputs::Button7Click() {
    if (m_window.RefuseWhileBusy(m_outstanding))
        return;
    // Set before RequestPat, which skips inputs without lock only while this flag is set, and
    // endChannel uses it to move on.
    ReadAllChannels = true;
    RequestPat(0);
}

// Reading is offered only for an input whose root shows a lock, whichever of its nodes is
// selected. With nothing selected the button is disabled.
void TModulatorInputs::IN_TS_TreeViewChange(plat::TTreeNode* node) {
    while (node && node->Parent())
        node = node->Parent();
    Button8->SetEnabled(node && node->ImageIndex() != 0);
}

// Null for an index out of range or before the panel exists; callers rely on that instead of
// checking the channel themselves.
plat::TTreeNode* TModulatorInputs::InputRoot(int n) const {
    return IN_TS_TreeView && n >= 0 && n < IN_TS_TreeView->topLevelItemCount()
               ? static_cast<plat::TTreeNode*>(IN_TS_TreeView->topLevelItem(n))
               : nullptr;
}

plat::TTreeNode* TModulatorInputs::AddInputNode(plat::TTreeNode* parent, const QString& nodeText, int image) {
    return psi::AddTreeNode(IN_TS_TreeView, parent, nodeText, image, 0);
}

// Asks the device to capture a table. The counter is set to 1, not raised, because the selector
// write is the one reply the chain waits for.
void TModulatorInputs::selectTable(int channel, int table) {
    m_outstanding = 1;
    Queue(SetFrame(Register(channel, Rules.selectorRegister), QByteArray::fromHex(tableOf(table).selector)) +
          QString::fromLatin1(Rules.selectorSuffix));
}

// Starts a channel with its PAT and clears what its tree showed. The nodes go before the NIT
// record they were built from. While reading all, inputs without lock are cleared and passed over:
// with four channels and lock on 0 and 2, a call with 1 clears 1 and requests 2, and a later call
// with 3 clears 3 and ends the read.
void TModulatorInputs::RequestPat(int channel) {
    for (;;) {
        plat::TTreeNode* root = InputRoot(channel);
        for (int i = 0; root && i < root->Count(); ++i)
            root->Item(i)->DeleteChildren();
        // No node shows the channel's NIT any more.
        if (channel >= 0 && channel < int(m_shownNits.size()))
            FreeNit(m_shownNits[size_t(channel)]);
        if (!ReadAllChannels || (root && root->ImageIndex() != 0)) {
            requestTable(channel, 1);
            return;
        }
        // Reading all: an input without lock is passed over.
        ProgramReadChannel = channel;
        if (channel >= Rules.channels - 1) {
            endRead();
            return;
        }
        ++channel;
    }
}

// Starts a table from a clean state, with the retry count at 0. The fields are set before the
// command is queued, because the reply handlers find the channel and table only in them. The log
// counts channels from 1.
void TModulatorInputs::requestTable(int channel, int table) {
    ProgramReadRunning = true;
    ProgramReadChannel = channel;
    ProgramReadRetries = 0;
    ProgramReadTable = table;
    selectTable(channel, table);
    m_window.Log(text("ReadChannel")
                     .replace("%d", QString::number(channel + 1))
                     .replace("%s", QString::fromLatin1(tableOf(table).name)));
}

void TModulatorInputs::RequestSdt(int channel) {
    requestTable(channel, 2);
}

void TModulatorInputs::RequestNit(int channel) {
    requestTable(channel, 3);
}

// Called with the id of the first item of a completing reply, or -1 when it carried none, as after
// a write. True says the completion belongs to the program read. On -1 it queues the section read
// for the current channel and table; on an item it only classifies the reply.
bool TModulatorInputs::LastCompletion(int firstItemId) {
    if (firstItemId == -1) {
        // A selector write done: the captured section is read.
        if (!ProgramReadRunning)
            return false;
        // Two ways of counting. With no counts given, one reply is awaited and ProgramReadRunning
        // stays set until the chain ends. Otherwise the table's own count applies, so {1, 3, 2}
        // awaits three replies for the SDT, and SectionReadPending takes over as the mark that a
        // section is due.
        if (Rules.sectionReadCounts.empty()) {
            m_outstanding = 1;
        } else {
            const int table = ProgramReadTable;
            m_outstanding = table >= 1 && table <= int(Rules.sectionReadCounts.size())
                                ? Rules.sectionReadCounts[size_t(table - 1)]
                                : 1;
            ProgramReadRunning = false;
            SectionReadPending = true;
        }
        Queue(GetFrame({Register(ProgramReadChannel, Rules.sectionRegister)}));
        return true;
    }
    if (ProgramReadRunning)
        return true;
    // With counted reads ProgramReadRunning is already cleared when the section arrives, so the
    // reply is recognised by its register instead.
    for (int c = 0; c < Rules.channels; ++c)
        if (firstItemId == Register(c, Rules.sectionRegister))
            return true;
    return false;
}

// Tells the window's reply handling how this device completes commands and what to log. The
// choices follow the framing, so they must agree with GetFrame, SetFrame and Queue.
void TModulatorInputs::SetReplyRules(TReplyRules& rules) {
    const bool checksummed = Rules.module >= 0;
    // Without a module byte only "01080000" completes, logging the read
    // while Reading is set.
    rules.dataFrameCompletes = checksummed;
    rules.dataFrameLog = TDoneLog::Read;
    rules.completionLog = checksummed ? TDoneLog::Save : TDoneLog::ByReading;
    rules.moduleByte = checksummed;
    rules.trailingCrc = checksummed;
    rules.readLog = checksummed ? "ReadYes" : "readok";
    rules.saveLog = "saveok";
    rules.lastCompletion = [this](int firstItemId) { return LastCompletion(firstItemId); };
}

// Drops the program read's state, including a section still due, and leaves m_outstanding alone.
// It differs from endRead only by the capital letter: that one closes the chain from inside and
// may zero the counter.
void TModulatorInputs::EndRead() {
    ProgramReadRunning = false;
    ReadAllChannels = false;
    SectionReadPending = false;
}

// Decides whether a capture is usable. An empty section, as results from a cut capture, fails the
// length check first, so the reads of its bytes below stay in range.
bool TModulatorInputs::sectionOk(const QByteArray& section) const {
    if (section.size() < 3)
        return false;
    if (Rules.sectionCrcChecked && !psi::SectionCrcOk(section))
        return false;
    // Another table than the selector asked for is a failed capture too.
    if (uint8_t(section[0]) != tableOf(ProgramReadTable).tableId)
        return false;
    // The PAT's table id is 0x00, so a zeroed buffer would pass the check above. At least one of
    // bytes 1 to 4, the length and transport stream id fields, must therefore be non-zero.
    if (Rules.patNeedsIdBytes && ProgramReadTable == 1) {
        bool any = false;
        for (int i = 1; i <= 4 && i < section.size(); ++i)
            any = any || section[i] != 0;
        return any;
    }
    return true;
}

// Goes through selectTable and not requestTable, which would set the retry count back to 0 and
// make failTable's limit unreachable.
void TModulatorInputs::retry() {
    ++ProgramReadRetries;
    selectTable(ProgramReadChannel, ProgramReadTable);
    m_window.Log(text("ReadRe").replace("%d", QString::number(ProgramReadRetries)));
}

// Moves on to the next channel while all are being read, otherwise ends. RequestPat may pass over
// further channels and end the read itself.
void TModulatorInputs::endChannel() {
    if (ReadAllChannels && ProgramReadChannel < Rules.channels - 1) {
        RequestPat(ProgramReadChannel + 1);
        return;
    }
    endRead();
}

void TModulatorInputs::endRead() {
    ProgramReadRunning = false;
    ReadAllChannels = false;
    // What the section reads were counted with is over.
    if (!Rules.sectionReadCounts.empty())
        m_outstanding = 0;
}

// Repeats the capture until the limit, then logs the failure and goes on. With a limit of 3,
// failures at counts 0, 1 and 2 are retried and the next one is final.
void TModulatorInputs::failTable() {
    if (ProgramReadRetries < Rules.retries) {
        retry();
        return;
    }
    m_window.Log(QString::fromLatin1(tableOf(ProgramReadTable).name) + " " + text("ReadNo"));
    // A failed SDT still leads to the NIT; a failed PAT or NIT ends the channel.
    if (ProgramReadTable == 2)
        RequestNit(ProgramReadChannel);
    else
        endChannel();
}

// Tells whether an arriving section belongs to the program read, and consumes the pending mark so
// that a second copy is not parsed again when reads are counted. A section read for another
// purpose, or of another channel, is left alone.
bool TModulatorInputs::takeAwaitedSection(int channel) {
    // Only the section the running read asked for.
    const bool awaited = Rules.sectionReadCounts.empty() ? ProgramReadRunning : SectionReadPending;
    if (!awaited || channel != ProgramReadChannel)
        return false;
    SectionReadPending = false;
    return true;
}

void TModulatorInputs::SectionNeverCame(int channel) {
    // Nothing was captured for the table: it failed, as a cut one.
    if (takeAwaitedSection(channel))
        failTable();
}

// Checks and parses the captured section, shows it, then requests the table that follows: PAT to
// SDT, SDT to NIT, NIT to the end of the channel. A section that fails the checks goes to
// failTable and changes neither the tree nor the editor.
void TModulatorInputs::ParseProgramSection(int channel) {
    if (!takeAwaitedSection(channel))
        return;
    const int id = Register(channel, Rules.sectionRegister);
    // Only the bytes this item carried, and of them a section that came
    // whole: one cut there was not captured.
    const QByteArray carried =
        m_window.RegisterImage.Data(id).left(std::min(m_window.RegisterImage.Length(id), kSectionItemSize));
    const QByteArray section =
        psi::ReadSections(psi::SectionBuffer::ModulatorCapture, carried).FirstSection().toByteArray();
    if (!sectionOk(section)) {
        failTable();
        return;
    }
    // The parsers take a pointer to writable data without a length, so they work on a copy with
    // room behind the section.
    std::vector<uint8_t> s = psi::SectionWithParseRoom(section);
    int32_t version = 0;
    const QString done = QString::fromLatin1(tableOf(ProgramReadTable).name) + " " + text("ReadYes");
    switch (ProgramReadTable) {
    case 1: {
        TPatInfo* pat = nullptr;
        int32_t tsId = 0;
        ParsePAT(&version, s.data(), &pat, &tsId);
        // The list is needed only while the nodes are built and is freed straight after; the next
        // request is queued last, when the tree is complete.
        ShowPatTree(pat, channel);
        FreePatList(pat);
        m_window.Log(done);
        RequestSdt(channel);
        break;
    }
    case 2: {
        TSdtInfo* sdt = nullptr;
        ParseSDT(&version, s.data(), &sdt);
        // The editor keeps the SDT's original network id for the channel as four hex digits,
        // 0x0001 becoming "0001".
        if (sdt && NitEditor && channel < int(NitEditor->SdtNetworkIds.size()))
            NitEditor->SdtNetworkIds[size_t(channel)] = hd::ToHex(PsiGet16(sdt->original_network_id), 4);
        ShowSdtTree(sdt, channel);
        FreeSdt(sdt);
        m_window.Log(done);
        RequestNit(channel);
        break;
    }
    default: {
        TNitInfo* nit = nullptr;
        ParseNIT(&version, s.data(), &nit);
        ShowNitTree(nit, channel);
        if (nit && NitEditor && channel < int(NitEditor->ChannelNits.size())) {
            nit->word = 0;
            // The editor holds a copy of its own, separate from the record the tree keeps, so each
            // can be replaced and freed without the other. The previous copy is freed before its
            // pointer is overwritten.
            TNitInfo*& copy = NitEditor->ChannelNits[size_t(channel)];
            FreeNit(copy);
            copy = CopyNit(nit, false);
            if (Rules.keepNitVersions && channel < int(NitEditor->NitVersions.size()))
                NitEditor->NitVersions[size_t(channel)] = uint8_t(version);
        }
        m_window.Log(done);
        endChannel();
        break;
    }
    }
}

// Handles the one-byte capture report: 1 means a section is ready and its read is queued, with the
// counter left as it stands. Other values count as a failed capture.
void TModulatorInputs::ProgramReadStatus(int channel) {
    const int id = Register(channel, Rules.selectorRegister);
    // A status item without its byte is a failed capture, not the last one's.
    if (m_window.RegisterImage.Whole(id) && m_window.RegisterImage.Value(id, 0, 1) == 1) {
        Queue(GetFrame({Register(channel, Rules.sectionRegister)}));
        m_window.Log(text("ReadYes"));
        return;
    }
    // A failed capture takes its one completion off, whatever else waits.
    if (m_outstanding > 0)
        --m_outstanding;
    m_window.Log(text("ReadNo"));
}

void TModulatorInputs::ShowPatTree(const TPatInfo* pat, int channel) {
    plat::TTreeNode* root = InputRoot(channel);
    if (!root)
        return;
    root->SetExpanded(true);
    psi::ShowInputPat(IN_TS_TreeView, root, pat, Label103->text(), psi::kEntryNodeImage);
}

void TModulatorInputs::ShowSdtTree(const TSdtInfo* sdt, int channel) {
    plat::TTreeNode* root = InputRoot(channel);
    if (!root)
        return;
    root->SetExpanded(true);
    psi::ShowInputSdt(IN_TS_TreeView, root, sdt);
}

// Takes ownership of the record: it is kept in m_shownNits while the tree shows it, or freed at
// once when there is no place for it. Callers must not free it.
void TModulatorInputs::ShowNitTree(TNitInfo* nit, int channel) {
    plat::TTreeNode* root = InputRoot(channel);
    if (!root || channel >= int(m_shownNits.size())) {
        FreeNit(nit);
        return;
    }
    psi::ShowInputNit(IN_TS_TreeView, root, nit, psi::kEntryNodeImage);
    // The nodes that showed the old record are gone.
    TNitInfo*& shown = m_shownNits[size_t(channel)];
    // The old record goes only after the new nodes have replaced those built from it. The
    // comparison keeps a record that is shown again from being freed while in use.
    if (shown != nit)
        FreeNit(shown);
    shown = nit;
}

// ---- the replacement NIT ----

void TModulatorInputs::ReadNitReplacement() {
    if (m_window.RefuseWhileBusy(m_outstanding))
        return;
    m_window.Log(*Rules.nitReadLogKey ? text(Rules.nitReadLogKey)
                                      : buttonText(ReadButton, "Button4") + " " + Pages->tabText(Pages->indexOf(NitTab)));
    const int pieces = int(Rules.pieceSizes.size());
    // One reply for the switches, which are read together in a single frame, and one for each
    // piece: four channels of three pieces await 13.
    m_outstanding = 1 + Rules.channels * pieces;
    std::vector<int> switches;
    for (int c = 0; c < Rules.channels; ++c)
        switches.push_back(Register(c, Rules.switchRegister));
    Queue(GetFrame(switches));
    for (int c = 0; c < Rules.channels; ++c) {
        // Announced before the channel's reads are queued, so that pieces are counted towards this
        // read and not towards an earlier one.
        NitPieces.Expect(c);
        for (int p = 0; p < pieces; ++p)
            Queue(GetFrame({Register(c, Rules.firstPieceRegister + p)}));
    }
}

// Joins the channel's pieces from the register image in slot order, each cut to its declared size.
// It does not check that they came; callers that need whole pieces ask NitPieces first.
QByteArray TModulatorInputs::slotImage(int channel) const {
    QByteArray image;
    for (size_t p = 0; p < Rules.pieceSizes.size(); ++p)
        image += m_window.RegisterImage.Data(Register(channel, Rules.firstPieceRegister + int(p)))
                     .left(Rules.pieceSizes[p]);
    return image;
}

// Parses the NIT out of the slot packets and hands it to the editor, also when none was found, so
// that an older NIT does not stay for the channel. The packet count is limited by both the slots
// and the bytes present. The record passes to LoadNit and is not freed here. Returns whether a NIT
// was found.
bool TModulatorInputs::LoadNitPackets(int channel) {
    const QByteArray image = slotImage(channel);
    const int packets = std::min(Rules.slotCount, int(image.size() / psi::kTsPacketSize));
    TNitInfo* found = psi::ParseLastNit(reinterpret_cast<const uint8_t*>(image.constData()), packets, packets,
                                        kSectionBuffer, [&](int32_t version) {
                                            if (Rules.keepNitVersions && channel < int(NitEditor->NitVersions.size()))
                                                NitEditor->NitVersions[size_t(channel)] = uint8_t(version);
                                        });
    const bool any = found != nullptr;
    NitEditor->LoadNit(found, channel);
    return any;
}

void TModulatorInputs::TakeNitPiece(int channel, int piece) {
    // All pieces came whole in this read: the image holds just them.
    NitPieces.Take(channel, piece, int(Rules.pieceSizes.size()),
                   CarriedBytes(m_window.RegisterImage, Register(channel, Rules.firstPieceRegister + piece)));
}

// The register is inverted: 0x00 is on, 0xFF off. Any other value leaves the tick and the images
// as they are. SendNitReplacement writes the same two values.
void TModulatorInputs::ShowNitSwitch(int channel) {
    plat::TTreeNode* root = NitEditor ? NitEditor->ChannelRoot(channel) : nullptr;
    const quint64 value = m_window.RegisterImage.Value(Register(channel, Rules.switchRegister), 0, 1);
    if (!root || (value != 0x00 && value != 0xFF))
        return;
    const bool on = value == 0x00;
    root->SetStateIndex(on ? plat::csChecked : plat::csUnchecked);
    root->SetImageIndex(on ? NitImageRootOn : NitImageRootOff);
    root->SetSelectedIndex(on ? NitImageRootOn : NitImageRootOff);
}

std::vector<int> TModulatorInputs::switchRegisters() const {
    std::vector<int> ids;
    for (int c = 0; c < Rules.channels; ++c)
        ids.push_back(Register(c, Rules.switchRegister));
    return ids;
}

// The registers a replacement NIT write may touch: the switches first, then the pieces and the
// slot table of each channel. SendNitReplacement has this list judged for what may be sent.
std::vector<int> TModulatorInputs::NitRegisters() const {
    std::vector<int> ids = switchRegisters();
    for (int c = 0; c < Rules.channels; ++c) {
        for (size_t p = 0; p < Rules.pieceSizes.size(); ++p)
            ids.push_back(Register(c, Rules.firstPieceRegister + int(p)));
        ids.push_back(Register(c, Rules.tableRegister));
    }
    return ids;
}

// Finds the channel whose pieces or slot table the register belongs to, by its offset from the
// channel's base. With three pieces from offset 0x10, offsets 0x10 to 0x12 match and 0x13 does
// not, unless it is the table. Switches and foreign registers give -1.
int TModulatorInputs::slotChannelOf(int id) const {
    for (int c = 0; c < Rules.channels; ++c) {
        const int low = id - Register(c, 0);
        if (low == Rules.tableRegister ||
            (low >= Rules.firstPieceRegister && low < Rules.firstPieceRegister + int(Rules.pieceSizes.size())))
            return c;
    }
    return -1;
}

// True when the editor still renders the channel's NIT exactly as it did after loading whole
// pieces. The channel is used as an index unchecked, so it must be in range.
bool TModulatorInputs::NitUntouched(int channel) const {
    const std::optional<QByteArray>& loaded = m_loadedNits[size_t(channel)];
    if (!NitEditor || !NitPieces.CameWhole(channel) || !loaded)
        return false;
    return *loaded == NitEditor->NitContent(channel);
}

// Pieces and slot table are judged together through NitPieces, because a table sent without its
// pieces would describe packets the device does not hold. Other registers, such as the switch,
// follow the register image's own rule.
bool TModulatorInputs::Sendable(int id) {
    const int channel = slotChannelOf(id);
    if (channel < 0)
        return m_window.RegisterImage.Sendable(id);
    // A NIT changed in the editor says nothing of the pieces that never came.
    return NitEditor && NitPieces.Sendable(channel);
}

// Writes the switches and NIT slots of the channels that may be sent. With withSender it is a
// command of its own: it refuses while replies are outstanding and sets the counter. Without it,
// it joins a larger write and adds to the counter. A caller that has already asked which registers
// may go passes them in, so the question is not put twice.
void TModulatorInputs::SendNitReplacement(bool withSender, std::optional<std::vector<int>> sendable) {
    if (withSender && m_window.RefuseWhileBusy(m_outstanding))
        return;
    if (!sendable)
        sendable = m_window.SendableRegisters(NitRegisters(), [this](int id) { return Sendable(id); });
    const auto goes = [&](int id) { return std::find(sendable->begin(), sendable->end(), id) != sendable->end(); };
    const auto switchGoes = [&](int c) { return goes(Register(c, Rules.switchRegister)); };
    // The pieces and the slot table of a channel are judged as one.
    const auto slotsGo = [&](int c) { return goes(Register(c, Rules.tableRegister)); };
    // Every channel is built before anything is queued. A NIT that cannot be
    // built (the editor said why when it refused the section) or does not fit
    // its slots is left out alone: its channel goes as one without a NIT, the
    // switch as its root is ticked.
    std::vector<TNitSlots> packed;
    bool told = false;
    for (int c = 0; c < Rules.channels; ++c) {
        if (!slotsGo(c)) {
            // An empty entry keeps packed indexed by channel; the loops below skip it through
            // slotsGo.
            packed.emplace_back();
            continue;
        }
        const QString packets = NitEditor->BuildNitSection(c);
        std::optional<TNitSlots> fitted = PackNitSlots(packets, Rules.slotCount, Rules.bitmapBytes);
        if (!fitted) {
            // One message is enough, however many channels have a NIT that does not fit.
            if (!told)
                m_window.Tell(QStringLiteral("input"), plat::MsgIcon::Error);
            told = true;
            fitted = PackNitSlots(QString(), Rules.slotCount, Rules.bitmapBytes);
        }
        packed.push_back(*fitted);
    }
    const int pieces = int(Rules.pieceSizes.size());
    // A channel whose NIT nobody changed since its pieces came whole, and
    // whose pieces the editor's section would not rebuild as they came (the
    // walk could not show all of them), goes back as the device sent them;
    // its slot table, never read, stays the device's.
    std::vector<bool> asRead;
    for (int c = 0; c < Rules.channels; ++c)
        asRead.push_back(slotsGo(c) && NitUntouched(c) && packed[size_t(c)].image != slotImage(c));
    int commands = 0;
    // Must match what the loop below queues, or the counter never returns to zero. With three
    // pieces, a channel sending its switch and a rebuilt NIT counts 1 + 3 + 1 = 5; one going back
    // as read has no slot table and counts 4.
    for (int c = 0; c < Rules.channels; ++c)
        commands += (switchGoes(c) ? 1 : 0) + (slotsGo(c) ? pieces + (asRead[size_t(c)] ? 0 : 1) : 0);
    m_outstanding = withSender ? commands : std::max(m_outstanding, 0) + commands;
    if (commands == 0)
        return;
    m_window.Log(buttonText(SaveButton, "Button3") + " " + Pages->tabText(Pages->indexOf(NitTab)));
    for (int c = 0; c < Rules.channels; ++c) {
        const TNitSlots& channelSlots = packed[size_t(c)];
        const plat::TTreeNode* root = NitEditor->ChannelRoot(c);
        const bool on = root && root->StateIndex() == plat::csChecked;
        if (switchGoes(c)) {
            const int id = Register(c, Rules.switchRegister);
            Queue(SetFrame(id, m_window.ComposedData(id, QByteArray(1, char(on ? 0x00 : 0xFF)))));
        }
        if (!slotsGo(c))
            continue;
        if (asRead[size_t(c)]) {
            for (int p = 0; p < pieces; ++p) {
                const int id = Register(c, Rules.firstPieceRegister + p);
                Queue(SetFrame(id, m_window.RegisterImage.Data(id).left(Rules.pieceSizes[size_t(p)]),
                               Rules.pieceLengthCountsCrc));
            }
            continue;
        }
        // Cuts the slot image at the piece boundaries. The piece sizes have to add up to the slot
        // count times 188 for the whole image to go out: 15 slots are 2820 bytes, which 1024, 1024
        // and 772 cover exactly.
        int at = 0;
        for (int p = 0; p < pieces; ++p) {
            const int size = Rules.pieceSizes[size_t(p)];
            Queue(SetFrame(Register(c, Rules.firstPieceRegister + p), channelSlots.image.mid(at, size),
                           Rules.pieceLengthCountsCrc));
            at += size;
        }
        // The bitmap precedes the slot table in one register, as the size given in Rows expects.
        // Its length field leaves the CRC out whatever pieceLengthCountsCrc says for the pieces.
        Queue(SetFrame(Register(c, Rules.tableRegister), channelSlots.bitmap + channelSlots.table, false));
    }
}
