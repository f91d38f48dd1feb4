// The scrambling multiplexer's program trees: the input tree's CAT and PMT
// content per channel and the output check tree's CAT and PMT branches,
// rebuilt from the device's keys. Building the output tree books its PIDs.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <cstdint>
#include "hubdesk/mux/ProgramRecords.h"

#include <algorithm>

namespace pr = programrecords;

namespace {

// The "."-ended sub-items that are not empty.
QStringList PresentSubItems(const QString& item) {
    QStringList out = pr::Items(item, pr::SubItemEnd);
    out.removeAll(QString());
    return out;
}

// Hands the new node back so that BuildPmtCatTreeScrambler can keep a program's node and fill it
// in later passes.
plat::TTreeNode* AddNode(plat::TTreeView* tree, plat::TTreeNode* parent, const QString& text, int state) {
    plat::TTreeNode* n = tree->Items.AddChild(parent, text);
    n->SetStateIndex(state);
    return n;
}

} // namespace

// Compares captions exactly and returns the first match. An empty tree or an unknown caption gives
// nullptr, which callers must test.
plat::TTreeNode* MuxPrograms::ScramblerBranch(plat::TTreeView* tree, const QString& text, int level1Index) const {
    // Below the root ("Output Information"), or below channel node level1Index
    // of the input tree.
    plat::TTreeNode* root = tree->Items.GetFirstNode();
    // level1Index counts from 0 while channels count from 1, so callers pass channel - 1. A
    // negative index searches directly below the root.
    if (root && level1Index >= 0)
        root = root->Item(level1Index);
    for (int i = 0; root && i < root->Count(); ++i)
        if (root->Item(i)->Text() == text)
            return root->Item(i);
    return nullptr;
}

// Refills one input channel's branches from the stored settings. The branch nodes themselves stay
// and lose their children first, so a repeated call does not double the entries.
void MuxPrograms::BuildInputTreeScrambler(int channel) {
    // Must come before channel - 1 serves as a node index and as the offset into the flags.
    if (channel < 1 || channel > 2)
        return;
    plat::TTreeNode* root = TreeView8->Items.GetFirstNode();
    plat::TTreeNode* channelNode = root ? root->Item(channel - 1) : nullptr;
    if (!channelNode)
        return;
    TreeView8->Items.BeginUpdate();
    for (int i = 0; i < channelNode->Count(); ++i)
        channelNode->Item(i)->DeleteChildren();

    if (plat::TTreeNode* pmt = ScramblerBranch(TreeView8, QStringLiteral("PMT"), channel - 1)) {
        // One flag character per program, FlagsPerChannel characters to a channel: channel 1
        // starts at 0, channel 2 at FlagsPerChannel.
        const QString flags = ReadValue(QStringLiteral("o_mux_info")).mid((channel - 1) * pr::FlagsPerChannel,
                                                                          pr::FlagsPerChannel);
        const QString numbers = pr::ChannelEntry(ReadValue(QStringLiteral("O_Pro_No")), channel);
        const QString names = pr::ChannelEntry(ReadValue(QStringLiteral("O_Pro_Name")), channel);
        if (!numbers.trimmed().isEmpty()) {
            const bool named = !names.trimmed().isEmpty();
            // Counts terminators, so two ended items give 2 and text after the last terminator is
            // not an item. Fields count from 1, the flag characters from 0.
            const int count = int(numbers.count(pr::ItemEnd));
            for (int k = 1; k <= count; ++k) {
                const QString number = SettingsStore::GetField(numbers, pr::ItemEnd, k);
                const QString name = named ? SettingsStore::GetField(names, pr::ItemEnd, k) : QString();
                // mid past the end yields an empty string, so a program without a flag counts as
                // not output.
                const bool out = flags.mid(k - 1, 1) == QLatin1String("1");
                // The name is trimmed when a star follows, so that padding does not part them:
                // number 101, name "News " and flag 1 give 101:News*.
                TreeView8->Items.AddChild(pmt, number + QLatin1Char(':') +
                                                   (out ? name.trimmed() + QLatin1Char('*') : name));
            }
        }
    }
    SetChannelNodeImages(channel);
    if (plat::TTreeNode* cat = ScramblerBranch(TreeView8, QStringLiteral("CAT"), channel - 1)) {
        const QString ids = pr::ChannelEntry(ReadValue(QStringLiteral("CA_ID")), channel);
        if (!ids.trimmed().isEmpty()) {
            const int count = int(ids.count(pr::ItemEnd));
            for (int k = 1; k <= count; ++k)
                TreeView8->Items.AddChild(cat, SettingsStore::GetField(ids, pr::ItemEnd, k) +
                                                   (IsCaSelectedScrambler(channel, k) ? QStringLiteral("*")
                                                                                      : QString()));
        }
    }
    TreeView8->Items.EndUpdate();
}

// Books the PMT, PCR and video PIDs and creates the stream group nodes. The groups stay childless
// until AddScramblerPidNodes is called for them, found again by caption, so the captions used in
// both methods must agree.
void MuxPrograms::AddScramblerProgramStreams(plat::TTreeNode* program, int c, int p) {
    auto item = [&](const char* key) { return ProgramValue(QString::fromLatin1(key), c, p); };
    // The PMT PID is booked alone: unlike PCR and video below, no old PID is propagated for it.
    AddOutputPid(c, item("N_pmt_pid"));
    BookScramblerPid(c, item("O_pcr_pid"), item("N_pcr_pid"));
    // A stream kind whose state is no number is shown without nodes.
    const std::optional<uint32_t> video = pr::DecimalWord(item("video_pid_stat"));
    // State 0 gives no node and books nothing, 1 gives an unchecked node, 2 or more a checked one.
    if (video && *video != 0) {
        AddNode(RzCheckTree1, program, frm.text.VideoPidCaption + QLatin1Char(':') + item("N_video_pid"),
                *video < 2 ? plat::csUnchecked : plat::csChecked);
        BookScramblerPid(c, item("O_video_pid"), item("N_video_pid"));
    }
    const std::pair<QString, const char*> groups[] = {{frm.text.AudioPidCaption, "audio_pid_stat"},
                                                      {frm.text.PrivatePidCaption, "Pri_PID_stat"}};
    for (const auto& [caption, key] : groups) {
        const std::optional<uint32_t> s = pr::DecimalWord(item(key));
        if (s && *s != 0)
            AddNode(RzCheckTree1, program, caption, plat::csPartlyChecked); // its box comes with its PIDs
    }
    // One state word governs both groups: nonzero adds them together, and AddScramblerPidNodes
    // then tests its bits entry by entry.
    const std::optional<uint32_t> ecm = pr::DecimalWord(item("ECM_PID_stat"));
    if (ecm && *ecm != 0) {
        AddNode(RzCheckTree1, program, QStringLiteral("CA_SYS_ID"), plat::csNoBox);
        AddNode(RzCheckTree1, program, QStringLiteral("ECM"), plat::csNoBox);
    }
}

// An empty old PID means there is nothing to replace, so the new PID is booked without
// propagation.
void MuxPrograms::BookScramblerPid(int c, const QString& oldPid, const QString& newPid) {
    AddOutputPid(c, newPid);
    if (!oldPid.isEmpty())
        PropagatePidChange(c, oldPid, newPid);
}

// Fills one group node and books its PIDs on the way. The caption selects the lists to read; one
// that is none of the three tested here is handled as ECM, so other nodes must not be passed in.
void MuxPrograms::AddScramblerPidNodes(plat::TTreeNode* group, int c, int p) {
    auto item = [&](const char* key) { return ProgramValue(QString::fromLatin1(key), c, p); };
    const bool audio = group->Text() == frm.text.AudioPidCaption;
    const bool isPrivate = !audio && group->Text() == frm.text.PrivatePidCaption;
    const bool ids = group->Text() == QLatin1String("CA_SYS_ID");
    if (audio || isPrivate) {
        const std::optional<uint32_t> s = pr::DecimalWord(item(audio ? "audio_pid_stat" : "Pri_PID_stat"));
        const QStringList pids = PresentSubItems(item(audio ? "N_audio_pid" : "N_Pri_PID"));
        const QStringList olds = pr::Items(item(audio ? "O_audio_pid" : "O_Pri_PID"), pr::SubItemEnd);
        int shown = 0;
        // A state that is no number ends the loop at once: no nodes are added and no PIDs booked.
        for (int n = 1; s && n <= pids.size(); ++n) {
            if (TwoBitFieldOfWord(*s, n) != 0) {
                // The box is found through the node's own number: shown counts the nodes added so
                // far, and StreamFieldOfNode turns that into a field. With fields 1, 0, 2 the
                // third PID becomes node 2.
                const int f = StreamFieldOfNode(c, p, audio ? 1 : 2, ++shown);
                const bool output = TwoBitFieldOfWord(*s, f) >= 2;
                AddNode(RzCheckTree1, group, pids[n - 1], output ? plat::csChecked : plat::csUnchecked);
            }
            // Runs for streams without a node too, so a PID whose field is 0 is still booked. A
            // missing old PID becomes an empty string, which skips the propagation.
            BookScramblerPid(c, n <= olds.size() ? olds[n - 1] : QString(), pids[n - 1]);
        }
        return;
    }
    // ECM entries take one bit each, not two, and the same word serves both the CA ids and the ECM
    // PIDs.
    const std::optional<uint32_t> e = pr::DecimalWord(item("ECM_PID_stat"));
    const QStringList values = PresentSubItems(item(ids ? "CA_Sys_ID" : "N_ECM_PID"));
    const QStringList olds = pr::Items(item("O_ECM_PID"), pr::SubItemEnd);
    for (int n = 1; e && n <= values.size(); ++n) {
        if (BitOfWord(*e, n))
            AddNode(RzCheckTree1, group, values[n - 1], plat::csNoBox);
        // CA ids are no PIDs and are not booked. ECM PIDs are, even where the bit is clear and no
        // node was added.
        if (!ids)
            BookScramblerPid(c, n <= olds.size() ? olds[n - 1] : QString(), values[n - 1]);
    }
}

// Works in passes: CA entries, program nodes with their groups, program boxes, PID nodes, group
// boxes. The PID pass needs the groups that the program pass made, and PIDs are booked in the
// order of the passes.
void MuxPrograms::BuildPmtCatTreeScrambler() {
    plat::TTreeNode* cat = ScramblerBranch(RzCheckTree1, QStringLiteral("CAT"));
    plat::TTreeNode* pmt = ScramblerBranch(RzCheckTree1, QStringLiteral("PMT"));
    if (!cat || !pmt)
        return;
    RzCheckTree1->Items.BeginUpdate();
    cat->DeleteChildren();
    pmt->DeleteChildren();
    // The PIDs booked and propagated go to the file in one write.
    const plat::IniBatch batch(frm.store.SettingsPath);

    const QString caIds = ReadValue(QStringLiteral("CA_ID"));
    for (int c = 1; c <= 2; ++c) {
        const int count = pr::ProgramCount(caIds, c);
        for (int k = 1; k <= count; ++k) {
            if (!IsCaSelectedScrambler(c, k))
                continue;
            const QString id = pr::Item(caIds, c, k);
            // Channel 2, entry 3 with id 0B00 reads 2-3-0B00. k counts unselected entries as well,
            // so it matches the place in the input list.
            AddNode(RzCheckTree1, cat, QStringLiteral("%1-%2-").arg(c).arg(k) + id, plat::csNoBox);
            SetEcmOutputForCaScrambler(c, id);
        }
    }

    // Ties a program's node to its channel and program number, so later passes need not parse the
    // caption. Hand-added programs are not entered and so get no stream nodes.
    struct Shown {
        plat::TTreeNode* node;
        int c, p;
    };
    QList<Shown> shown;
    const QList<OutputProgram> programs = OutputProgramList();
    for (int k = 0; k < programs.size(); ++k) {
        const int c = programs[k].channel, p = programs[k].program;
        auto item = [&](const char* key) { return ProgramValue(QString::fromLatin1(key), c, p); };
        if (c >= 9) {
            // Added by hand: shown by its output number and name alone.
            AddNode(RzCheckTree1, pmt, QStringLiteral("Add-") + item("N_Pro_No") + QLatin1Char(':') + item("N_Pro_Name"),
                    plat::csChecked);
            continue;
        }
        plat::TTreeNode* program = AddNode(RzCheckTree1, pmt,
                                           QString::number(c) + QLatin1Char('-') + item("O_Pro_No") +
                                               QLatin1Char(':') + item("O_Pro_Name"),
                                           plat::csPartlyChecked);
        // k is the place in the whole program list, hand-added ones included. The size test guards
        // against a list longer than the table.
        if (k < frm.state.OutputProgramNumberTable.size())
            frm.state.OutputProgramNumberTable[k] = item("N_Pro_No");
        AddScramblerProgramStreams(program, c, p);
        shown.append({program, c, p});
    }
    // Checked when every stream kind is all output, unchecked when none is.
    for (const Shown& s : shown) {
        int states[3];
        for (int kind = 1; kind <= 3; ++kind)
            states[kind - 1] = StreamKindOutputState(s.c, s.p, kind);
        // 100 agrees with either answer: states 1, 100, 1 check the box, 0, 100, 0 clear it, and
        // 1, 0, 100 leave it partly checked. Three times 100 meets the first test and ends up
        // checked.
        auto all = [&](int a, int b) {
            return std::all_of(std::begin(states), std::end(states), [&](int v) { return v == a || v == b; });
        };
        if (all(1, 100))
            s.node->SetStateIndex(plat::csChecked);
        else if (all(0, 100))
            s.node->SetStateIndex(plat::csUnchecked);
    }
    // The PIDs of every program's audio streams, then private streams, CA
    // ids and ECM PIDs, in that order of passes.
    for (const QString& caption :
         {frm.text.AudioPidCaption, frm.text.PrivatePidCaption, QStringLiteral("CA_SYS_ID"), QStringLiteral("ECM")})
        for (const Shown& s : shown)
            for (int i = 0; i < s.node->Count(); ++i)
                if (s.node->Item(i)->Text() == caption)
                    AddScramblerPidNodes(s.node->Item(i), s.c, s.p);
    for (const Shown& s : shown)
        for (int i = 0; i < s.node->Count(); ++i) {
            plat::TTreeNode* group = s.node->Item(i);
            // Kind 0 passes over the video, CA_SYS_ID and ECM nodes, which keep the state they
            // were added with.
            const int kind = group->Text() == frm.text.AudioPidCaption     ? 2
                             : group->Text() == frm.text.PrivatePidCaption ? 3
                                                                      : 0;
            if (!kind)
                continue;
            const int state = StreamKindOutputState(s.c, s.p, kind);
            // 100 is not neutral here as it is for the program box: anything but 1 or 0 leaves the
            // group partly checked.
            group->SetStateIndex(state == 1 ? plat::csChecked : state == 0 ? plat::csUnchecked : plat::csPartlyChecked);
        }
    RzCheckTree1->Items.EndUpdate();
}
