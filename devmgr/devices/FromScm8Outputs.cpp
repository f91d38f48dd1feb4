// The scrambling multiplexer's output tables on the device: the remap
// blocks of each output pair and input (0x12A0), the pairs' output PID
// words (0x1038) and PID tables (0x1036), the outputs' program tables
// (0x1037), and what the device gives back of them into the channel editor.
#include "devmgr/devices/FromScm8.h"

#include "common/HexText.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/TSClassScm8.h"

#include <algorithm>

namespace {

// Turns the upload plan's remap entries into the commands and tables the device takes per output
// pair, and turns the tables read back into editor entries. Outputs 2p and 2p+1 form pair p; its
// PID table marks them in a word's top two bits. That table names output PIDs alone, so a read
// needs the remap entries in PidMapReadBack before it. A pair or program table that did not come
// whole changes nothing here and sets no whole flag; those flags later decide whether a write may
// touch the pair.
constexpr int kPairPidRegister = 0x1038;
constexpr int kPairTableRegister = 0x1036;
constexpr int kProgramTableRegister = 0x1037;
constexpr int kPairWords = 256;
constexpr uint16_t kFreePairWord = 0x1FFF;
constexpr uint16_t kHandEntered = 0xA000;

// Gives all 16 bits of a stored PID field, flag bits included; callers mask with 0x1FFF where the
// PID number alone counts.
uint16_t word(const uint8_t (&b)[2]) {
    return PsiGet16(b);
}

} // namespace

void TFrom_Scm8::AddOutputTableRows() {
    AddUploadTexts();
    const TWhole kept = TWhole::KeptSize();
    AddRows({{0x1034, 1319, kept, [this] { ShowScmOutBlock(); }},
             {kPairTableRegister, 723, kept, [this] { ShowScmPairTable(); }},
             {kProgramTableRegister, 503, kept, [this] { ShowScmOutPrograms(); }}});
    // 1025 bytes are the item byte and two pairs of 256 two-byte words, the layout BuildScmPidMaps
    // writes.
    AddKeptRows({kPairPidRegister}, 1025);
}

// ---- the remap blocks and the pairs' PID words ----

void TFrom_Scm8::BuildScmPidMaps(QStringList& commands, TPairsLeftOut& leftOut, const std::vector<TPIDS>& maps,
                                 std::vector<TPIDS>* cut) {
    if (!TsClass)
        return;
    const TTSFormScm8* editor = TsClass->Editor();
    QByteArray area;
    for (int k = 0; k < 4; ++k) {
        // One item of 0x1038 holds two pairs: the area is made new at pairs 0 and 2, and pairs 1
        // and 3 fill its second half before it is sent.
        if (k % 2 == 0)
            area = QByteArray(1 + 2 * 2 * kPairWords, char(0));
        // Gathered over all eight inputs, so the limit of 256 counts them together. A PID's place
        // in this list is also the place of its word in the pair's half of the item.
        std::vector<uint16_t> pairPids;
        for (int j = 0; j < 8; ++j) {
            // A pair left to the device keeps its blocks.
            if (InputType(j) == 0 || OutputSwitch(k) == 0 || PairsLeftOut[size_t(k)])
                continue;
            std::vector<psi::TPidPair> pairs;
            for (int o = 2 * k; o <= 2 * k + 1 && o < int(maps.size()); ++o)
                for (const TPID& e : maps[size_t(o)]) {
                    // PMT entries are left out here and in AddPairTablePids alike, so the remap
                    // blocks and the PID table cover the same kinds of entries.
                    if (e.Kind == PidKindPmt || e.InputChannel != j)
                        continue;
                    const uint16_t outPid = word(e.OutputPid);
                    // One output PID once a block.
                    if (std::any_of(pairs.begin(), pairs.end(), [&](const psi::TPidPair& p) {
                            // The mask drops the 0xA000 a stored pair may carry; without it a
                            // hand-entered 0xA200 would not be seen as the same PID as 0x0200.
                            return (p.output & 0x1FFF) == (outPid & 0x1FFF);
                        }))
                        continue;
                    // The pair carries its first 256 output PIDs.
                    if (pairPids.size() >= size_t(kPairWords)) {
                        leftOut[size_t(k)] << PidPairText(j + 1, word(e.InputPid) & 0x1FFF, outPid & 0x1FFF);
                        if (cut && o < int(cut->size()))
                            (*cut)[size_t(o)].push_back(e);
                        continue;
                    }
                    // A user entry carries 0xA000 on both sides: 0x0100 to 0x0200 goes out as
                    // 0xA100 and 0xA200. Other kinds go out with their stored words unchanged.
                    const bool hand = e.Kind == PidKindUser;
                    pairs.push_back({uint16_t(hand ? kHandEntered | (word(e.InputPid) & 0x1FFF) : word(e.InputPid)),
                                     uint16_t(hand ? kHandEntered | (outPid & 0x1FFF) : outPid)});
                    pairPids.push_back(outPid & 0x1FFF);
                }
            // Added for an input that is on even when it has no pairs to send.
            commands << psi::PidTableCommand(QStringLiteral("12A0"), k, j, pairs);
        }
        for (size_t i = 0; i < pairPids.size(); ++i) {
            uint16_t w = pairPids[i];
            // A PID with a CA association on either output of the pair gets the top bit, so 0x0101
            // becomes 0x8101. The association's fifth byte is compared as the output number.
            for (const TCaAssociation& a : editor->CaAssociations)
                if (TTsEditorData::AssociationEsPid(a) == w && (a[4] == 2 * k || a[4] == 2 * k + 1)) {
                    w |= 0x8000;
                    break;
                }
            // The word goes high byte first. For pair 1 and i = 3 it starts at 1 + 512 + 6 = 519.
            const int at = 1 + (k % 2) * 2 * kPairWords + 2 * int(i);
            area[at] = char(w >> 8);
            area[at + 1] = char(w);
        }
        // Pairs 0 and 1 share item 0, pairs 2 and 3 item 1. In the command's head 0x0401 is the
        // area's 1025 bytes, and 0x0405 adds the four bytes of register and length.
        area[0] = char(k / 2);
        // An item of the words carries two pairs: both must go.
        if (k % 2 == 1 && !PairsLeftOut[size_t(k - 1)] && !PairsLeftOut[size_t(k)])
            commands << QStringLiteral("0101040510380401") + psi::BytesToHex(area);
    }
}

// Both outputs of a pair share one word per PID. With PID 0x0100 on outputs 0 and 1, the first
// call turns a free word into 0x4100 and the second makes it 0xC100, so the table must be handed
// from one output's call to the next.
void TFrom_Scm8::AddPairTablePids(int o, std::array<uint16_t, 256>& table, QStringList& leftOut, const TPIDS& map,
                                  TPIDS* cut) {
    const uint16_t bit = o % 2 ? 0x8000 : 0x4000;
    for (const TPID& e : map) {
        if (e.Kind == PidKindPmt)
            continue;
        const uint16_t pid = word(e.OutputPid);
        // The PID is looked for before a free word is taken; the other way round, a PID on both
        // outputs would use up two words.
        auto same = std::find_if(table.begin(), table.end(), [&](uint16_t w) { return (w & 0x1FFF) == (pid & 0x1FFF); });
        if (same == table.end())
            same = std::find(table.begin(), table.end(), kFreePairWord);
        // A full table leaves the entry out of it alone.
        if (same == table.end()) {
            leftOut << PidPairText(e.InputChannel + 1, word(e.InputPid) & 0x1FFF, pid & 0x1FFF);
            if (cut)
                cut->push_back(e);
            continue;
        }
        *same = uint16_t((*same == kFreePairWord ? pid : *same) | bit);
    }
}

// Each word gives an output PID and the outputs that carry it; the input, input PID and kind come
// from the matching entry in PidMapReadBack. A PID without such an entry adds nothing.
void TFrom_Scm8::ShowScmPairTable() {
    if (!TsClass)
        return;
    TTSFormScm8* editor = TsClass->Editor();
    const QByteArray data = RegisterImage.Data(kPairTableRegister);
    // A short table's words are not the device's: it adds nothing.
    if (data.size() < 1 + 2 * kPairWords || !RegisterImage.Whole(kPairTableRegister))
        return;
    const auto* b = reinterpret_cast<const uint8_t*>(data.constData());
    const int p = b[0];
    if (p > 3)
        return;
    PairTablesWhole[size_t(p)] = true;
    const auto add = [&](int pid, int o) {
        if (o >= editor->OutputCount || o >= int(editor->PidMaps.size()))
            return;
        const auto e = std::find_if(PidMapReadBack.begin(), PidMapReadBack.end(), [&](const TPID& r) {
            return r.OutputOrdinal == p && (word(r.OutputPid) & 0x1FFF) == pid;
        });
        if (e == PidMapReadBack.end())
            return;
        // A table read again adds nothing it added before.
        const TPIDS& map = editor->PidMaps[size_t(o)];
        if (std::any_of(map.begin(), map.end(), [&](const TPID& m) {
                return m.InputChannel == e->InputChannel && word(m.InputPid) == word(e->InputPid) &&
                       word(m.OutputPid) == pid;
            }))
            return;
        editor->AddPidMapping(e->InputChannel, o, false, e->Kind, QString(), hd::ToHex(pid, 4),
                              hd::ToHex(word(e->InputPid), 4));
    };
    for (int i = 0; i < kPairWords; ++i) {
        // For pair 1, 0xC100 adds PID 0x0100 to outputs 3 and 2. A free word 0x1FFF has neither
        // output bit and so adds nothing.
        const int w = (b[1 + 2 * i] << 8) | b[2 + 2 * i];
        const int pid = w & 0x1FFF;
        if (pid == 0)
            continue;
        if (w & 0x8000)
            add(pid, 2 * p + 1);
        if (w & 0x4000)
            add(pid, 2 * p);
    }
}

void TFrom_Scm8::ShowScmOutPrograms() {
    if (!TsClass)
        return;
    TTSFormScm8* editor = TsClass->Editor();
    const QByteArray data = RegisterImage.Data(kProgramTableRegister);
    // A short table leaves the output's as it was.
    if (data.isEmpty() || !RegisterImage.Whole(kProgramTableRegister))
        return;
    const int o = uint8_t(data[0]);
    if (o >= editor->OutputCount || o >= int(editor->ProgramMaps.size()))
        return;
    ProgramTablesWhole[size_t(o)] = true;
    TProgramMap& map = editor->ProgramMaps[size_t(o)];
    // Zeroed first, so a reply shorter than the map leaves no old entries behind its end.
    map.fill(0);
    std::copy_n(data.constData() + 1, std::min<qsizetype>(ProgramMapSize, data.size() - 1), map.begin());
    // A count past the table's 100 entries would read past it.
    if (ProgramMapCount(map) > ProgramMapEntries) {
        map[0] = 0;
        map[1] = uint8_t(ProgramMapEntries);
    }
}

// ---- an input cleared ----

void TFrom_Scm8::RemoveInputEmmPids(int input) {
    TTSFormScm8* editor = TsClass->Editor();
    // The caller must have made the editor: TsClass is used above without a check.
    if (InCatLists[size_t(input)].empty())
        return;
    for (const TCatInfo* r = InCatLists[size_t(input)].front(); r; r = r->next)
        for (int o = 0; o < editor->OutputCount && o < int(editor->PidMaps.size()); ++o) {
            // Output channels follow the inputs: with 8 inputs, output 3 is channel 11.
            const int channel = editor->InputCount + o;
            // The CAT of an output names the EMM PID as remapped there, so the input's PID is
            // first translated through the output's entries. They are copied out because the
            // pruning below changes that list.
            std::vector<uint16_t> mapped;
            for (const TPID& e : editor->PidMaps[size_t(o)])
                if (e.InputChannel == input && (word(e.InputPid) & 0x1FFF) == (PsiGet16(r->ca_pid) & 0x1FFF))
                    mapped.push_back(word(e.OutputPid) & 0x1FFF);
            if (mapped.empty() || channel >= int(editor->CatLists.size()))
                continue;
            bool changed = false;
            for (uint16_t pid : mapped) {
                // Each deletion starts the scan again at the head.
                for (bool again = true; again;) {
                    again = false;
                    PCAT_INFOS& cats = editor->CatLists[size_t(channel)];
                    if (cats.empty())
                        break;
                    // DeleteCatDescriptor takes the place in the list, so the count must advance
                    // with every record, matching or not.
                    int position = 0;
                    for (const TCatInfo* c = cats.front(); c; c = c->next, ++position)
                        if ((PsiGet16(c->ca_pid) & 0x1FFF) == pid) {
                            editor->DeleteCatDescriptor(channel, position);
                            changed = again = true;
                            break;
                        }
                    // A null head left by the deletion is taken out, so that the empty test ends
                    // the next scan.
                    if (!cats.empty() && !cats.front())
                        cats.erase(cats.begin());
                }
            }
            if (!changed)
                continue;
            // The node is rebuilt from the shortened list, and the mappings are pruned only after
            // the descriptors are gone.
            editor->DeleteCatNode(channel);
            editor->ShowCatNode(channel);
            editor->PrunePidMappings(channel);
        }
}

// ---- the editor's "读取节目" ----

void TFrom_Scm8::RequestOutputTables() {
    // Its replies would mix with those of an exchange that runs.
    if (!TsClass || Busy())
        return;
    // With false, the program and pair tables keep their whole flags, since only output 0's
    // sections are asked for.
    OutputTablesAsked({0}, false);
    TTSFormScm8* editor = TsClass->Editor();
    // The first output follows the inputs the device has.
    const int channel = editor->InputCount;
    // The old tables, tree nodes and parsed records of the channel go before the read, so the
    // reply does not add to what was there.
    TsClass->ClearChannelTables(channel);
    TsClass->RemoveChannelTableNodes(channel);
    ParsedOutputs.Free(channel, editor->KeptCopies);
    OutputTablesReading = true;
    EnableSearchControls(false);
    // The block area is set to expect output 0 before the command is queued, so the first reply
    // finds it ready.
    OutReadBack.Expect(0);
    QueueCounted({QStringLiteral("0102000710340003000000")});
}
