// The IP-output multiplexer's three placement registers: which input
// program goes out on which IP output under which number (0x1046), which
// output PIDs go out on which outputs (0x1045) and each output's NIT
// (0x1047). Packed from the outputs' tables for a write or a search, and
// turned back into those tables, trees and pass-through rows when read.
#include "devmgr/devices/FromIpm128.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/PacketRuns.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/RecordLists.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/ChannelSections.h"
#include "devmgr/tseditors/ProgramTransfer.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "sectora/Sectora.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

// Packs the outputs' tables into hex commands for three registers and rebuilds tables, trees and
// pass-through rows from the replies. Large tables travel in numbered blocks: the reply to block 0
// tells how many there are and queues reads for the rest, and the tables change only once the set
// is whole. Order matters on a read. The remap entries must already be in PidMapReadBack when the
// routing is applied, and the routing must be applied before the program map, because it empties
// the PID maps to which the program map then adds the PMT entries. OutstandingCount is raised for
// each command queued along the way.
constexpr int kProgramMapRegister = 0x1046;
constexpr int kPidRoutingRegister = 0x1045;
constexpr int kNitPacketsRegister = 0x1047;
// A full block is 4 header bytes and 220 entries of 6 bytes, 1324 in all, the size
// AddOutputRegisterRows gives this register.
constexpr int kEntriesPerMapBlock = 220;
constexpr int kMapEntryBytes = 6;
// A routing block is 2 header bytes and 70 entries of 18 bytes, 1262 in all. An entry is a 2-byte
// PID and a 16-byte output mask.
constexpr int kEntriesPerRoutingBlock = 70;
constexpr int kRoutingEntryBytes = 18;
constexpr int kNitPlaces = 6;
// The longest NIT run the read-back gathers.
constexpr int kNitRunBytes = 1400;
constexpr int kPlacedProgramImage = 4;

using TOutputMask = std::array<uint8_t, 16>;

// One routing entry: a PID and the set of outputs it goes out on. A new entry starts with no
// output set.
struct TRoutedPid {
    int pid = 0;
    TOutputMask mask{};
};

// Bit o of the 128-bit big-endian mask.
void setMaskBit(TOutputMask& mask, int o) {
    // Output 0 is the lowest bit of the last byte. Output 10 gives byte 15 - 1 = 14 and bit 2, so
    // 0x04 is set there.
    mask[size_t(15 - o / 8)] |= uint8_t(1u << (o % 8));
}

// Mirrors setMaskBit: for output 10 it takes byte 14 and looks at character 5 of its text, which
// is 1 in 00000100.
bool maskBit(const uint8_t* mask, int o) {
    // The byte's bits as text, most significant first.
    return TGlobClass::IntToBin(mask[15 - o / 8], 8).at(7 - o % 8) == QLatin1Char('1');
}

// The first entry of PID x gets bit o; a new one when there is none.
void routePid(std::vector<TRoutedPid>& list, int pid, int o) {
    // Merging here keeps one entry per PID, however many outputs carry it, which keeps the number
    // of blocks down.
    for (TRoutedPid& r : list)
        if (r.pid == pid) {
            setMaskBit(r.mask, o);
            return;
        }
    TRoutedPid r;
    r.pid = pid;
    setMaskBit(r.mask, o);
    list.push_back(r);
}

// Drops the three bits above the PID, where remap entries carry flags: 0xA100 becomes 0x0100.
int low13(const uint8_t (&b)[2]) {
    return PsiGet16(b) & 0x1FFF;
}

// The node's data pointer holds the output's index itself, counted from 0, and must not be
// dereferenced.
int topNodeOutput(const plat::TTreeNode* node) {
    return int(reinterpret_cast<intptr_t>(node->Data()));
}

} // namespace

// The sizes are those of full blocks: 2 + 70 * 18 = 1262, 4 + 220 * 6 = 1324 and 2 + 6 * 188 =
// 1130. They have to change together with the constants above.
void TForm_Ipm128::AddOutputRegisterRows() {
    WindowTexts.add({
        {"Button25", "Button25", "Button25"},
        {"ReadYes", QString::fromUtf8("读取完成！"), "Read Complete!"},
        {"OutMapOver", QString::fromUtf8("输出%d的节目已超过100套，其余节目未读入。"),
         "Output %d carries more than 100 programs; the others were not read."},
    });
    // A program map block carries the entries its byte count names.
    AddRows({{kPidRoutingRegister, 1262, TWhole::KeptSize(), [this] { ShowOutPidRouting(); }},
             {kProgramMapRegister, 1324, TWhole::CountField(2, 2, 1, 4), [this] { ShowOutProgramMap(); }},
             {kNitPacketsRegister, 1130, TWhole::KeptSize(), [this] { ShowOutNitPackets(); }}});
}

// The outputs hold copies of their own, made when the routing is applied and in ShowOutPmts, so
// the device channel's tables can go without taking theirs.
void TForm_Ipm128::FreeGroupTables(int channel) {
    psi::FreeRecords(GroupPmts[size_t(channel)]);
    psi::FreeRecords(GroupCats[size_t(channel)]);
}

// ---- packing ----

void TForm_Ipm128::PackOutProgramMap(QStringList& commands, const std::set<uint16_t>& leftOut) const {
    QStringList entries;
    for (int o = 0; o < TOutputPrograms::Outputs; ++o)
        for (int k = 0; k < Outputs.ProgramCount(o); ++k) {
            // Programs are left out by their number on the output, not by the number they have at
            // the input.
            if (leftOut.count(uint16_t(Outputs.OutputProgramNumberAt(o, k))))
                continue;
            const auto [input, number] = Outputs.ProgramSourceAt(o, k);
            // An entry is input, output, source number and output number: input 2, output 5,
            // 0x0064 and 0x00C8 give 0205006400C8.
            entries << hd::ToHex(input, 2) + hd::ToHex(o, 2) + hd::ToHex(number, 4) +
                           hd::ToHex(Outputs.OutputProgramNumberAt(o, k), 4);
        }
    // An empty map is still sent, as one block with a byte count of 0; with no entries the loop
    // below would produce no command.
    if (entries.isEmpty()) {
        commands << QStringLiteral("0101000810460004" "0100" "0000");
        return;
    }
    // Rounds up, so 221 entries make two blocks, the second with a single entry.
    const int n = int((entries.size() + kEntriesPerMapBlock - 1) / kEntriesPerMapBlock);
    for (int b = 0; b < n; ++b) {
        const QStringList block = entries.mid(b * kEntriesPerMapBlock, kEntriesPerMapBlock);
        // The two lengths count the header bytes that follow them. One entry is 6 bytes, so the
        // fields read 000E, 000A and 0006.
        const int bytes = int(block.size()) * kMapEntryBytes;
        commands << QStringLiteral("0101") + hd::ToHex(bytes + 8, 4) + QStringLiteral("1046") + hd::ToHex(bytes + 4, 4) +
                        hd::ToHex(n, 2) + hd::ToHex(b, 2) + hd::ToHex(bytes, 4) + block.join(QString());
    }
}

void TForm_Ipm128::QueueOutProgramMap() {
    QStringList commands;
    PackOutProgramMap(commands);
    for (const QString& c : commands) {
        // The count is -1 when nothing runs. Raising it to 0 first makes the first command count
        // as 1.
        OutstandingCount = qMax(OutstandingCount, 0) + 1;
        CommandQueue.Add(c);
    }
}

// Counts whole packets up to the six places. PackOutPidRouting routes the NIT's PID only when this
// is not 0.
int TForm_Ipm128::OutputNitPacketCount(int o) const {
    return qMin(int(BuildOutputNitHex(o).size() / psi::kPacketDigits), kNitPlaces);
}

QString TForm_Ipm128::PackOutNitPackets(int o) const {
    const QString nit = BuildOutputNitHex(o);
    // The item has a fixed size of 0x046A = 1130 bytes, so unused places are filled with null
    // packets. With two NIT packets f is 2 and four null packets follow.
    const int f = qMin(int(nit.size() / psi::kPacketDigits), kNitPlaces);
    const QString packets = nit.left(f * psi::kPacketDigits) + psi::NullPacketHex().repeated(kNitPlaces - f);
    return QStringLiteral("0101046E1047046A") + hd::ToHex(o, 2) + hd::ToHex(f, 2) + packets;
}

// Gives output o's PID map without the programs in leftOut, leaving the stored map as it is. Both
// the remap blocks and the routing are built from this, so they speak of the same PIDs.
TPIDS TForm_Ipm128::PlannedPidMap(int o, const std::set<uint16_t>& leftOut) const {
    const PPAT_INFOS& pats = Outputs.OutPatLists[size_t(o)];
    const PPMT_INFOS& pmts = Outputs.OutPmts[size_t(o)];
    return chsect::PidMapWithout(Outputs.OutPidMap[size_t(o)], pats.empty() ? nullptr : pats.front(),
                                 std::vector<const TPmtInfo*>(pmts.begin(), pmts.end()), leftOut);
}

QStringList TForm_Ipm128::PackOutPidRouting(const std::set<uint16_t>& leftOut) const {
    // Collects the PIDs of the outputs that have a top node in ChanelList_Out; other outputs are
    // reached only by the PAT entry.
    std::vector<TRoutedPid> list;
    for (const plat::TTreeNode* node = ChanelList_Out ? ChanelList_Out->Items.GetFirstNode() : nullptr; node;
         node = node->getNextSibling()) {
        const int o = topNodeOutput(node);
        if (o < 0 || o >= TOutputPrograms::Outputs)
            continue;
        // The tables' PIDs are fixed by the standards, 0x0001 for CAT, 0x0010 for NIT and 0x0011
        // for SDT. Each is routed only to outputs that have such a table to send.
        const PCAT_INFOS& cats = Outputs.OutCatLists[size_t(o)];
        if (!cats.empty() && cats.front())
            routePid(list, 0x0001, o);
        if (!BuildOutputSdtHex(o, leftOut).isEmpty())
            routePid(list, 0x0011, o);
        if (OutputNitPacketCount(o) != 0)
            routePid(list, 0x0010, o);
        // The flag bits have to go before the comparison in routePid, or one PID could get two
        // entries.
        for (const TPID& e : PlannedPidMap(o, leftOut))
            routePid(list, low13(e.OutputPid), o);
        // Pass-through streams are in no PID map, so their new PIDs are routed from the rows,
        // whose output numbers count from 1.
        for (int i = 0; ListView1 && i < ListView1->Items.Count(); ++i) {
            const plat::TListItem* row = ListView1->Items[i];
            if (row->SubItems.Count() >= 3 && row->SubItems[0].toInt() == o + 1)
                routePid(list, row->SubItems[2].toInt(nullptr, 16), o);
        }
    }
    // PID 0 with a full mask sends the PAT to all 128 outputs. Since this entry is always there,
    // at least one block goes out.
    TRoutedPid pat;
    pat.mask.fill(0xFF);
    list.insert(list.begin(), pat);
    // Fillers equal to the PAT entry complete the last block.
    while (list.size() % kEntriesPerRoutingBlock != 0)
        list.push_back(pat);
    // The list is a multiple of 70 by now: 71 entries were filled up to 140 and make two blocks.
    const int n = int(list.size() / kEntriesPerRoutingBlock);
    QStringList commands;
    for (int b = 0; b < n; ++b) {
        // The block length 0x04EE is 1262 for a full block, which holds because the fillers leave
        // no block short.
        QString text = QStringLiteral("010104F2104504EE") + hd::ToHex(n, 2) + hd::ToHex(b, 2);
        for (int k = 0; k < kEntriesPerRoutingBlock; ++k) {
            const TRoutedPid& r = list[size_t(b * kEntriesPerRoutingBlock + k)];
            text += hd::ToHex(r.pid, 4) +
                    psi::BytesToHex(QByteArrayView(reinterpret_cast<const char*>(r.mask.data()), 16));
        }
        commands << text;
    }
    return commands;
}

// ---- the reads ----

void TForm_Ipm128::ReadOutputSelection() {
    // The controls stay off while the read runs; when there is nothing to read they are switched
    // back on below.
    EnableSearchControls(false);
    OutstandingCount = 0;
    OutputSelectionReading = true;
    ForgetDevicePlacements();
    QStringList reads;
    for (int i = IpTable.RzListView1->Items.Count() - 1; i >= 0; --i) {
        bool ok = false;
        const int o = IpTable.RzListView1->Items[i]->Caption().toInt(&ok) - 1;
        // A caption that is no number is skipped, as is an output beyond the 128 the mask can
        // name.
        if (!ok || o < 0 || o > 127)
            continue;
        // The PAT places are asked for before the NIT, since the NIT's reply also looks up PMTs
        // for the programs in the output's PAT.
        reads << QStringLiteral("0102000510430002") + hd::ToHex(o, 4)
              << QStringLiteral("0102000510470001") + hd::ToHex(o, 2);
    }
    // No reply will come to end the read, so its state is undone here.
    if (reads.isEmpty()) {
        OutstandingCount = -1;
        EnableSearchControls(true);
        OutputSelectionReading = false;
        ChainReadFailed = false;
        return;
    }
    // Routing before program map: applying the routing empties the PID maps, and applying the
    // program map then adds the PMT entries to them.
    reads << QStringLiteral("01020006104500020100") << QStringLiteral("01020006104600020100");
    OutstandingCount = int(reads.size());
    CommandQueue.AddStrings(reads);
}

void TForm_Ipm128::Button25Click() {
    plat::TTreeNode* node = TSTreeView ? TSTreeView->Selected() : nullptr;
    if (!node)
        return;
    // Any node below an output will do: the climb ends at the top node, which holds the output's
    // index.
    while (node->Parent())
        node = node->Parent();
    const int c = topNodeOutput(node);
    // Its replies would mix with those of an exchange that runs.
    if (c < 0 || c > 127 || Busy())
        return;
    // Set only after the checks above, so a refused click changes nothing. Only output c's
    // placements are forgotten, though the routing and program map reads cover all outputs.
    OutputSelectionReading = true;
    ForgetDevicePlacements(c);
    QueueCounted({QStringLiteral("0102000510430002") + hd::ToHex(c, 4),
                  QStringLiteral("0102000510470001") + hd::ToHex(c, 2), QStringLiteral("01020006104500020100"),
                  QStringLiteral("01020006104600020100")});
}

// ---- the replies ----

void TForm_Ipm128::ShowOutPidRouting() {
    const QByteArray data = CarriedBytes(RegisterImage, kPidRoutingRegister);
    if (data.size() < 2)
        return;
    const int n = uint8_t(data[0]);
    const int index = uint8_t(data[1]);
    // Only the reply to block 0 asks for more; otherwise each further block would queue the whole
    // set again.
    if (index == 0) {
        // Blocks 1 .. n - 1 go out next, in that order.
        for (int b = n - 1; b >= 1; --b) {
            // Inserting at the front from the last block down leaves block 1 first: for n = 3,
            // block 2 goes in and then block 1 ahead of it. They also pass the program map read
            // already waiting, which has to come after the routing.
            OutstandingCount = qMax(OutstandingCount, 0) + 1;
            CommandQueue.Insert(0, QStringLiteral("0102000610450002") + hd::ToHex(n, 2) + hd::ToHex(b, 2));
        }
    }
    // Taken once every block came whole; else the maps stay as they were.
    RoutingBlocks.Take(0, index, qMax(n, 1), data);
}

// Replaces all pass-through rows and PID maps with what the device reported. Rows the operator
// added and did not write are lost here.
void TForm_Ipm128::ApplyOutPidRouting(QByteArrayView blocks) {
    if (ListView1)
        ListView1->Items.Clear();
    for (TPIDS& map : Outputs.OutPidMap)
        map.clear();
    const int blockBytes = RoutingBlocks.Layout.blockBytes;
    for (qsizetype at = 0; at + blockBytes <= blocks.size(); at += blockBytes)
        ApplyOutPidRoutingBlock(blocks.sliced(at, blockBytes));
}

void TForm_Ipm128::ApplyOutPidRoutingBlock(QByteArrayView data) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    // Bounded by the bytes present as well as by 70, so a short block is not read past its end.
    const int entries = qMin(kEntriesPerRoutingBlock, int((data.size() - 2) / kRoutingEntryBytes));
    for (int k = 0; k < entries; ++k) {
        const uint8_t* entry = bytes + 2 + k * kRoutingEntryBytes;
        const int pid = (entry[0] << 8) | entry[1];
        // PID 0 is the PAT entry or one of the fillers that complete a block; neither belongs in a
        // PID map.
        if (pid == 0)
            continue;
        for (int o = 0; o < TOutputPrograms::Outputs; ++o) {
            if (!maskBit(entry + 2, o))
                continue;
            if (pid == 0x0001) {
                // The CAT has no remap entry. The output gets a copy of the CAT held for the
                // device's first output channel, and keeps what it has when there is none.
                const PCAT_INFOS& device = GroupCats[0];
                if (device.empty() || !device.front())
                    continue;
                PCAT_INFOS& cats = Outputs.OutCatLists[size_t(o)];
                // Makes sure there is a first place, so that the old list can be freed and its
                // pointer replaced in the same slot.
                if (cats.empty())
                    cats.push_back(nullptr);
                FreeCatList(cats.front());
                cats.front() = CopyCatList(device.front(), false);
                if (TSTreeView) {
                    // The old CAT node is cleared first, so that repeated reads do not pile up
                    // nodes.
                    psi::ClearTableNode(TSTreeView, o, QStringLiteral("CAT"));
                    psi::ShowCatInTree(TSTreeView, Outputs.OutCatLists, o);
                }
                continue;
            }
            // The routing names only output PIDs; the input and its PID come from the first remap
            // entry with the same 13-bit output PID. A PID without such an entry has no known
            // source and is passed over.
            const TPID* remap = nullptr;
            for (const TPID& e : PidMapReadBack)
                if (low13(e.OutputPid) == (pid & 0x1FFF)) {
                    remap = &e;
                    break;
                }
            if (!remap)
                continue;
            // Hand-entered mappings go back to the page as rows and not into the PID map. Input
            // and output are shown from 1, and PIDs as four hex digits, as PIDADDClick writes
            // them.
            if (remap->Kind == PidKindUser) {
                if (!ListView1)
                    continue;
                plat::TListItem* row = ListView1->Items.Add();
                row->SetCaption(QString::number(remap->InputChannel + 1));
                row->SubItems.Add(QString::number(o + 1));
                row->SubItems.Add(hd::ToHex(low13(remap->InputPid), 4));
                row->SubItems.Add(hd::ToHex(low13(remap->OutputPid), 4));
                continue;
            }
            TPID e;
            e.InputChannel = remap->InputChannel;
            e.OutputOrdinal = uint8_t(o);
            e.InputPid[0] = remap->InputPid[0];
            e.InputPid[1] = remap->InputPid[1];
            // The output PID comes from the routing entry, without the flags the remap entry may
            // carry above its PID.
            PsiSet16(e.OutputPid, uint16_t(pid));
            e.Kind = PidKindOther;
            Outputs.OutPidMap[size_t(o)].push_back(e);
        }
    }
}

void TForm_Ipm128::ShowOutProgramMap() {
    const QByteArray data = CarriedBytes(RegisterImage, kProgramMapRegister);
    if (data.size() < 2)
        return;
    const int n = uint8_t(data[0]);
    const int index = uint8_t(data[1]);
    // These reads go to the end of the queue, in rising order, unlike the routing's, which go to
    // the front.
    if (index == 0)
        for (int b = 1; b < n; ++b) {
            OutstandingCount = qMax(OutstandingCount, 0) + 1;
            CommandQueue.Add(QStringLiteral("0102000610460002") + hd::ToHex(n, 2) + hd::ToHex(b, 2));
        }
    // A block whose count passes what it carries is no block: nothing of
    // the map is taken until every block came whole, and the maps, the
    // trees and the programs on the outputs stay as they were. A block of
    // fewer entries fills its place.
    const int blockBytes = ProgramMapBlocks.Layout.blockBytes;
    // The last block is usually shorter, so it is padded to the full size: 3 entries make 22
    // bytes, filled up to 1324. The padding is not taken for entries, because the block's own byte
    // count still bounds them.
    ProgramMapBlocks.Take(0, index, qMax(n, 1),
                          RegisterImage.Whole(kProgramMapRegister) ? data.leftJustified(blockBytes, char(0), true)
                                                                   : QByteArray());
}

void TForm_Ipm128::ApplyOutProgramMap(QByteArrayView blocks) {
    // The blocks only append nodes and entries, so the program nodes and the tables are emptied
    // first.
    for (plat::TTreeNode* node = ChanelList_Out ? ChanelList_Out->Items.GetFirstNode() : nullptr; node;
         node = node->getNextSibling())
        node->DeleteChildren();
    for (TProgramMap& map : Outputs.OutProgramTable)
        map.fill(0);
    // Shared by all blocks, so an output with too many programs is logged once even when its
    // entries are spread over several.
    std::set<int> overfull;
    const int blockBytes = ProgramMapBlocks.Layout.blockBytes;
    for (qsizetype at = 0; at + blockBytes <= blocks.size(); at += blockBytes)
        ApplyOutProgramMapBlock(blocks.sliced(at, blockBytes), overfull);
    // Needs the new tables in place: PMT mappings are added for programs the map lists, and
    // programs it does not list are then taken off the outputs.
    DropStalePassThroughRows();
    AddPmtPidMappings();
    for (int o = 0; o < TOutputPrograms::Outputs; ++o)
        RemoveUnlistedPrograms(o);
    // Comes last, because the placements are worked out from the tables as the steps above leave
    // them.
    KeepDevicePlacements(PlacementsReadWhole);
}

void TForm_Ipm128::ApplyOutProgramMapBlock(QByteArrayView data, std::set<int>& overfull) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    // Never past what the item carried.
    const int entries = qMin(((bytes[2] << 8) | bytes[3]) / kMapEntryBytes, int((data.size() - 4) / kMapEntryBytes));
    for (int k = 0; k < entries; ++k) {
        const uint8_t* e = bytes + 4 + k * kMapEntryBytes;
        // Outputs from 0x80 up have no table here, so the entry is skipped before it is used as an
        // index.
        const int o = e[1];
        if (o >= 0x80)
            continue;
        TProgramMap& map = Outputs.OutProgramTable[size_t(o)];
        const int count = ProgramMapCount(map);
        if (count >= ProgramMapEntries) {
            // A program table holds 100 entries; the rest is dropped.
            if (overfull.insert(o).second)
                LogKey("OutMapOver", {o + 1});
            continue;
        }
        // A table is a 2-byte count followed by 5-byte records, so with 3 programs held the next
        // record starts at byte 17. The entry's output byte is not stored, as the table itself
        // stands for the output.
        uint8_t* at = map.data() + 2 + count * 5;
        at[0] = e[0];
        at[1] = e[2];
        at[2] = e[3];
        at[3] = e[4];
        at[4] = e[5];
        // The count is written after the record, high byte first, as ProgramMapCount and the next
        // entry expect it.
        map[0] = uint8_t((count + 1) >> 8);
        map[1] = uint8_t(count + 1);
        if (plat::TTreeNode* output = ChanelList_Out ? psi::FindChannelNode(ChanelList_Out, o) : nullptr) {
            const int number = (e[4] << 8) | e[5];
            plat::TTreeNode* node =
                psi::AddTreeNode(ChanelList_Out, output, OutputProgramText(e[0], number), kPlacedProgramImage, 0);
            // Program nodes hold the program's number on the output in their data pointer, whereas
            // top nodes hold the output's index.
            node->SetData(reinterpret_cast<void*>(intptr_t(number)));
        }
    }
}

// Adds the mapping from a program's PMT PID at its input to its PMT PID on the output. It needs
// the program in the output's PAT, in the program map and in the source input's PAT; where one is
// missing, nothing is added.
void TForm_Ipm128::AddPmtPidMappings() {
    for (int o = 0; o < TOutputPrograms::Outputs; ++o)
        for (const TPatInfo* list : Outputs.OutPatLists[size_t(o)])
            for (const TPatInfo* p = list; p; p = p->next) {
                const int program = PsiGet16(p->program_number);
                // Program 0 in a PAT points to the NIT and has no PMT.
                if (program == 0)
                    continue;
                int k = 0;
                while (k < Outputs.ProgramCount(o) && Outputs.OutputProgramNumberAt(o, k) != program)
                    ++k;
                if (k == Outputs.ProgramCount(o))
                    continue;
                const auto [s, q] = Outputs.ProgramSourceAt(o, k);
                // The input number came from the device and is about to index the inputs' PAT
                // lists, so it is bounded first.
                if (s < 0 || s >= 8)
                    continue;
                const TPatInfo* source = nullptr;
                for (const TPatInfo* in : InPatLists[size_t(s)])
                    for (const TPatInfo* e = in; e && !source; e = e->next)
                        if (PsiGet16(e->program_number) == q)
                            source = e;
                if (!source)
                    continue;
                TPID e;
                e.InputChannel = uint8_t(s);
                e.OutputOrdinal = uint8_t(o);
                e.InputPid[0] = source->pid[0];
                e.InputPid[1] = source->pid[1];
                e.OutputPid[0] = p->pid[0];
                e.OutputPid[1] = p->pid[1];
                // This kind keeps the pair out of the remap blocks, as RemapBlockPairs skips it,
                // while the routing still sends its output PID.
                e.Kind = PidKindPmt;
                // A map the routing read left as it was holds it already.
                TPIDS& map = Outputs.OutPidMap[size_t(o)];
                const bool held = std::any_of(map.begin(), map.end(), [&e](const TPID& m) {
                    return m.Kind == e.Kind && m.InputChannel == e.InputChannel && PsiGet16(m.InputPid) == PsiGet16(e.InputPid) &&
                           PsiGet16(m.OutputPid) == PsiGet16(e.OutputPid);
                });
                if (!held)
                    map.push_back(e);
            }
}

void TForm_Ipm128::RemoveUnlistedPrograms(int o) {
    // Gathered first and removed afterwards, because a removal changes the PAT lists this loop
    // walks.
    std::vector<int> unlisted;
    for (const TPatInfo* list : Outputs.OutPatLists[size_t(o)])
        for (const TPatInfo* p = list; p; p = p->next) {
            const int program = PsiGet16(p->program_number);
            if (program == 0)
                continue;
            bool listed = false;
            for (int k = 0; k < Outputs.ProgramCount(o) && !listed; ++k)
                listed = Outputs.OutputProgramNumberAt(o, k) == program;
            if (!listed)
                unlisted.push_back(program);
        }
    for (int program : unlisted) {
        RemoveProgramFromOutput(o, program);
        RefreshOutputTableNodes(o);
    }
}

void TForm_Ipm128::ShowOutNitPackets() {
    const QByteArray data = CarriedBytes(RegisterImage, kNitPacketsRegister);
    if (data.isEmpty())
        return;
    const int o = uint8_t(data[0]);
    if (o >= 0x80)
        return;
    // A short item leaves the output's NIT as it was.
    OutNitItems.Take(o, 0, 1, data);
    // Runs even after a short item, since the PMTs come from the output channels' tables and not
    // from this reply.
    ShowOutPmts(o);
    if (OutNitItems.CameWhole(o))
        LogText(QStringLiteral("IP ") + QString::number(o + 1) + " " + WindowTexts.text("ReadYes"));
}

void TForm_Ipm128::ParseOutNitPackets(int o, QByteArrayView data) {
    if (data.size() < 2 || o < 0 || o >= TOutputPrograms::Outputs)
        return;
    PNIT_INFOS& nits = Outputs.OutNits[size_t(o)];
    psi::FreeRecords(nits);
    // The number of packets follows from the size of the data, (1130 - 2) / 188 = 6 for a full
    // item, and not from the count in byte 1.
    const int packets = qMin(kNitPlaces, int((data.size() - 2) / psi::kTsPacketSize));
    psi::TRunWalk walk;
    walk.packetCount = walk.walkedPackets = packets;
    walk.maxRunBytes = kNitRunBytes;
    psi::WalkSections(reinterpret_cast<const uint8_t*>(data.data()) + 2, walk,
                        [&](uint8_t tableId, QByteArrayView whole) {
                            // Table id 0x40 is the NIT of the actual network; sections with
                            // another id are ignored.
                            if (tableId != 0x40)
                                return;
                            std::vector<uint8_t> section = psi::SectionWithParseRoom(whole);
                            int32_t version = 0;
                            TNitInfo* nit = nullptr;
                            ParseNIT(&version, section.data(), &nit);
                            nits.push_back(nit);
                            // The version number is a 5-bit field. With several sections, the last
                            // one parsed sets it.
                            TableVersion = version & 0x1F;
                        });
}

// Only fills gaps: a PMT the output already holds for a program stays, even when the device's
// channels carry another.
void TForm_Ipm128::ShowOutPmts(int o) {
    // The output's PMTs from the device's output channels, one per program.
    PPMT_INFOS& pmts = Outputs.OutPmts[size_t(o)];
    for (const TPatInfo* list : Outputs.OutPatLists[size_t(o)])
        for (const TPatInfo* p = list; p; p = p->next) {
            const int program = PsiGet16(p->program_number);
            if (program == 0)
                continue;
            bool held = false;
            for (const TPmtInfo* pmt : pmts)
                held = held || (pmt && PsiGet16(pmt->program_number) == program);
            // The first match in channel order wins when several output channels carry the same
            // program number.
            const TPmtInfo* found = nullptr;
            for (const PPMT_INFOS& group : GroupPmts)
                for (const TPmtInfo* pmt : group)
                    if (!found && pmt && PsiGet16(pmt->program_number) == program)
                        found = pmt;
            // The copy belongs to the output, so FreeGroupTables can later release the one it was
            // made from.
            if (!held && found)
                pmts.push_back(CopyPmt(found, false));
        }
    RefreshOutputTableNodes(o);
}
