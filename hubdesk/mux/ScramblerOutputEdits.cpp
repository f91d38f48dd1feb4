// The scrambling multiplexer's output composed by hand: "Send" puts an input
// program or CA system into the output, "Delete" takes an output node out,
// and a click on the output tree decides what its menu offers.
#include "common/HexText.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <QMenu>
#include <functional>
#include <cstdint>
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/nit/NitEditors.h"

#include <QAction>

namespace pr = programrecords;
using plat::TTreeNode;

namespace {

// Moves programs and CA systems from the input tree (TreeView8) into the output and out again by
// editing the device's settings. A send picks an output number and PIDs, enters the program in the
// parallel lists o_i_td and o_i_pg, and sets its stream states and its flag in o_mux_info, all in
// one batch. A delete finds the program from its node's position in those lists and takes these
// entries back. The menu update changes no settings; it derives the visible actions from the
// selected node's level, text and parents.
constexpr int kMaxOutputPrograms = 32;
// Bounds a PID search, so that a send with every candidate refused ends in a message.
constexpr int kPidTries = 8190;
constexpr int kScramblingMux = pr::ScramblingMux;

// Thrown inside a send's batch: nothing it wrote stays; the texts, when
// given, are told to the user.
struct SendRefused {
    // With english left empty the send is dropped without a message, as the handler in
    // SendProgramScrambler tests only that text.
    QString english, chinese;
};

// Throws SendRefused when the text does not parse as hex, so call it only inside the try block of
// a send.
int64_t HexValue(const QString& text) {
    const std::optional<quint32> v = hd::ParseHexWord(text);
    if (!v)
        throw SendRefused{};
    return *v;
}

// Item n's end in a ","-list: the position after its ",", 0 for n = 0.
int AfterItem(const QString& list, int n) {
    // For n > 0 a result of 0 means that item n has no end in the list, so callers must test n
    // before they take 0 for the front position.
    return n <= 0 ? 0 : SettingsStore::FieldEndPos(list, pr::ItemEnd, n);
}

} // namespace

// Works on a level 3 input node: its parent is the PMT or CAT branch, its grandparent the channel.
// A star at the end of the text marks an entry that is chosen already.
void MuxPrograms::SendToOutputScrambler() {
    Sendjrj->setVisible(false);
    if (TTreeNode* top = RzCheckTree1->Items.GetFirstNode())
        RzCheckTree1->SetSelected(top);
    TTreeNode* node = TreeView8->Selected();
    if (!node || node->Level() != 3 || frm.tree.SelectedNodeText().isEmpty())
        return;
    const QString parent = node->Parent()->Text();
    if (parent == QLatin1String("PMT")) {
        SendProgramScrambler(node);
        return;
    }
    if (parent != QLatin1String("CAT") || node->Text().endsWith(QLatin1Char('*')))
        return; // chosen already
    // Tree indexes start at 0, channels and CA entries at 1. The third CAT entry of the second
    // channel gives c = 2 and k = 3, which sets bit 3, value 4, in that channel's sf_flag entry.
    const int c = node->Parent()->Parent()->Index() + 1;
    const plat::IniBatch batch(frm.store.SettingsPath);
    // The node's text is the CA id itself, so it has to be passed on before the star is appended.
    if (SetEcmOutputForCaScrambler(c, node->Text()) && SetCaSelectedScrambler(c, node->Index() + 1))
        node->SetText(node->Text() + QLatin1Char('*'));
}

// Leaves the try block either by the commit or by SendRefused. The PIDs are written before the
// stream states, because the number of streams to switch on is read back from the new PID lists.
void MuxPrograms::SendProgramScrambler(TTreeNode* node) {
    // ch counts channels from 0 and serves for the offsets and o_i_td; c counts from 1 for the
    // helpers. K is 1-based too and is stored in o_i_pg as K - 1.
    const int ch = node->Parent()->Parent()->Index();
    const int c = ch + 1;
    const int K = node->Index() + 1;
    if (K > pr::FlagsPerChannel)
        return;
    const QString flagsKey = QStringLiteral("o_mux_info");
    // Padding with 0 lets a short or empty setting be indexed for both channels. Flag positions
    // are 1-based, hence the - 1 below.
    QString flags = ReadValue(flagsKey).leftJustified(2 * pr::FlagsPerChannel, QLatin1Char('0'));
    if (flags[pr::SelectionFlagPosition(c, K) - 1] == QLatin1Char('1'))
        return; // in the output already
    // At most 32 output programs: "Send" is not offered at 32, but an output
    // read from the device may hold more.
    if (OutputProgramCount() >= kMaxOutputPrograms) {
        frm.text.Say(QStringLiteral("Exceed maximum program number!"), QStringLiteral("超过最大节目数！"));
        return;
    }
    auto item = [&](const char* key) { return ProgramValue(QString::fromLatin1(key), c, K); };
    // The list loop below overwrites NewOutputPidText, and discarding the batch restores settings
    // only, so the old text is kept for the refusal.
    const QString previousNewPids = NewOutputPidText;
    plat::IniBatch batch(frm.store.SettingsPath);
    int numberSlot = -1;
    QString number;
    try {
        auto write = [&](const char* key, const QString& value) {
            if (!WriteProgramItems({{QString::fromLatin1(key), c, K, value}}))
                throw SendRefused{};
        };
        // The output number: the input number moved by the channel, the
        // first one up not taken.
        int64_t n = HexValue(item("O_Pro_No")) + 10 * ch;
        // Input number 0005 on the second channel starts at 5 + 10 = 15, written 000F; if that is
        // taken, 0010 is tried next. The min holds a start such as FFFE + 10, which is 10008 in
        // hex, to four digits.
        while (n <= 0xFFFE && IsOutputProgramNumberTaken(hd::ToHex(quint64(n), 4)))
            ++n;
        number = hd::ToHex(quint64(std::min<int64_t>(n, 0xFFFF)), 4);
        // With no slot free the number is kept in none: the slots may hold
        // numbers of programs no longer in the output.
        numberSlot = int(frm.state.OutputProgramNumberTable.indexOf(QStringLiteral("0")));
        write("N_Pro_No", number);

        // A PID search from start (past 1FFE going on from wrap); refused
        // when every PID is refused.
        auto search = [&](int64_t start, int64_t wrap, const std::function<bool(const QString&)>& accept) {
            // FirstFreePid asks whether a candidate is refused, accept whether it is allowed,
            // hence the negation.
            const std::optional<int> pid = pr::FirstFreePid(int(start), int(wrap), kPidTries, [&](int candidate) {
                return !accept(hd::ToHex(quint64(candidate), 4));
            });
            if (!pid)
                throw SendRefused{QStringLiteral("No free output PID, please delete a program first!"),
                                  QStringLiteral("没有空闲的输出PID，请先删除节目！")};
            return hd::ToHex(quint64(*pid), 4);
        };
        // Candidates another channel (or, for a PID the program does not
        // share, any channel) carries are refused, and those the rules add.
        auto acceptable = [&](int streamKind, const QString& old, bool ownerTest, bool onlyList) {
            // Both sets are built when acceptable is called and copied into the returned test, so
            // each search calls it anew; a test kept from an earlier PID would still hold the
            // earlier sets.
            const QSet<int64_t> used = UsedOutputPidValues(kScramblingMux, c, IsOldPidUnshared(kScramblingMux, c, K,
                                                                                                 streamKind, old));
            const QSet<int64_t> stale = StaleOutputPidValues(onlyList, c, c);
            return [=, this](const QString& candidate) {
                // Compared as numbers, so leading zeros and letter case make no difference.
                const int64_t v = SettingsStore::HexToInt(candidate);
                return !used.contains(v) && !stale.contains(v) &&
                       (!ownerTest || !IsPidTakenByOther(c, old, candidate));
            };
        };
        // Equal input PIDs of the two channels start their searches 0x10 apart: 0100 is tried from
        // 0100 on the first channel and from 0110 on the second.
        const int64_t moved = 16 * ch;

        const QString oldPmt = item("O_pmt_pid");
        const int64_t pmt = HexValue(oldPmt);
        // In hex, a PMT PID of 0123 on the second channel is tried from 0133 up, and past the end
        // from 3 + 20 + 10 = 0033, so both starting points keep the last digit.
        const QString newPmt = search(pmt + moved, (pmt & 0xF) + 0x20 + moved, acceptable(1, oldPmt, false, true));
        write("N_pmt_pid", newPmt);
        AddOutputPid(c, newPmt);

        // PCR and video: a PID another output program shares keeps its
        // output PID.
        struct Single {
            const char *oldKey, *newKey;
            int kind;
        };
        for (const Single& s : {Single{"O_pcr_pid", "N_pcr_pid", 2}, Single{"O_video_pid", "N_video_pid", 3}}) {
            const QString old = item(s.oldKey);
            // A program without video has no video PID to move; the PCR PID has no such exception.
            if (s.kind == 3 && old.isEmpty())
                continue;
            const int64_t v = HexValue(old);
            // When IsOldPidFree says no, the PID already stored under the new key is taken as it
            // is, without a search or a channel offset.
            const QString result = IsOldPidFree(c, old)
                                       ? search(v + moved, (v & 0xF) + 0x20 + moved, acceptable(s.kind, old, true, false))
                                       : item(s.newKey);
            write(s.newKey, result);
            AddOutputPid(c, result);
            PropagatePidChange(c, old, result);
        }

        // Audio, ECM and private PIDs, each list handed out PID by PID.
        struct List {
            const char *oldKey, *newKey;
            int kind;
            bool ownerTest;
        };
        // Only audio PIDs also go through IsPidTakenByOther; ECM and private PIDs are tested
        // against the used and stale sets alone.
        for (const List& l : {List{"O_audio_pid", "N_audio_pid", 4, true}, List{"O_ECM_PID", "N_ECM_PID", 6, false},
                              List{"O_Pri_PID", "N_Pri_PID", 5, false}}) {
            const QString olds = item(l.oldKey);
            const QString news = item(l.newKey);
            QString handed;
            // Each PID is closed by SubItemEnd, so counting the terminators counts the PIDs; an
            // empty list gives 0 and an empty new list.
            const int count = int(olds.count(pr::SubItemEnd));
            for (int f = 1; f <= count; ++f) {
                const QString old = SettingsStore::GetField(olds, pr::SubItemEnd, f);
                const QString result =
                    IsOldPidFree(c, old)
                        ? search(HexValue(old) + moved, 0x20 + moved, acceptable(l.kind, old, l.ownerTest, false))
                        : SettingsStore::GetField(news, pr::SubItemEnd, f);
                AddOutputPid(c, result);
                PropagatePidChange(c, old, result);
                handed += result + pr::SubItemEnd;
                // Seen by the next search of this program.
                NewOutputPidText = handed;
            }
            write(l.newKey, handed);
        }

        // Listed after the output programs there are; empty items stay
        // behind it.
        const QString td = ReadValue(QStringLiteral("o_i_td"));
        const QString pg = ReadValue(QStringLiteral("o_i_pg"));
        // Counting the non-empty items gives the insert position only while they stand in front
        // without gaps, which the delete keeps up by closing its gap.
        const int listed = int(pr::Items(td).size() - pr::Items(td).count(QString()));
        // With td "0,1,,," and pg "4,0,,,", program 3 of the second channel makes them "0,1,1,,,"
        // and "4,0,2,,,".
        const int atTd = AfterItem(td, listed), atPg = AfterItem(pg, listed);
        // An item without an end in either list refuses the send; going on would insert at the
        // front of that list and pair channels with the wrong programs.
        if ((listed > 0 && atTd == 0) || (listed > 0 && atPg == 0))
            throw SendRefused{};
        WriteValue(QStringLiteral("o_i_td"), td.left(atTd) + QString::number(ch) + pr::ItemEnd + td.mid(atTd));
        WriteValue(QStringLiteral("o_i_pg"), pg.left(atPg) + QString::number(K - 1) + pr::ItemEnd + pg.mid(atPg));

        // Every stream of it output.
        if (!SetStreamStateItem(0, c, K, QStringLiteral("1")))
            throw SendRefused{};
        // Written as 3 outright, because SetStreamOutputScrambler leaves a video state of 0 alone,
        // and 0 is what deleting a program leaves behind.
        if (!item("N_video_pid").isEmpty() && !SetStreamStateItem(1, c, K, QStringLiteral("3")))
            throw SendRefused{};
        for (const auto& [key, kind] : {std::pair{"N_audio_pid", 2}, std::pair{"N_Pri_PID", 3}}) {
            // A state word has 16 fields, so a program with more than 16 audio or private PIDs is
            // refused here and its earlier writes are dropped with it.
            const int streams = int(item(key).count(pr::SubItemEnd));
            for (int s = 1; s <= streams; ++s)
                if (!SetStreamOutputScrambler(c, K, kind, s))
                    throw SendRefused{};
        }
        flags[pr::SelectionFlagPosition(c, K) - 1] = QLatin1Char('1');
        WriteValue(flagsKey, flags);
        batch.commit();
    } catch (const SendRefused& refused) {
        batch.discard();
        NewOutputPidText = previousNewPids;
        if (!refused.english.isEmpty())
            frm.text.Say(refused.english, refused.chinese);
        return;
    }
    // Reached only after the commit, so a refused send changes neither the number table nor the
    // input tree.
    if (numberSlot >= 0)
        frm.state.OutputProgramNumberTable[numberSlot] = number;
    node->SetText(node->Text() + QLatin1Char('*'));
}

// Gives the output PIDs that lose their last user in the channel when program p goes. If p has
// 0101 and 0102 and another output program has 0102, only 0101 is returned. A PID that p uses
// twice, say for PCR and video, is listed twice.
QStringList MuxPrograms::PidsOnlyOfProgram(int c, int p) const {
    // The output PIDs of every other output program of the channel.
    QSet<QString> kept;
    const QStringList singles{"N_pmt_pid", "N_pcr_pid", "N_video_pid"};
    const QStringList lists{"N_audio_pid", "N_Pri_PID", "N_ECM_PID"};
    for (const OutputProgram& other : OutputProgramList()) {
        if (other.channel != c || other.program == p)
            continue;
        for (const QString& key : singles)
            kept.insert(ProgramValue(key, c, other.program));
        for (const QString& key : lists)
            for (const QString& pid : ProgramSubValues(key, c, other.program))
                kept.insert(pid);
    }
    QStringList out;
    for (const QString& key : singles)
        out << ProgramValue(key, c, p);
    for (const QString& key : lists)
        out << ProgramSubValues(key, c, p);
    // Compared as text, so equal PIDs must be written alike, as the four-digit hex of a send is.
    out.removeIf([&](const QString& pid) { return pid.isEmpty() || kept.contains(pid); });
    return out;
}

// Below a branch at level 1, level 2 is a program or CA entry, level 3 a kind of stream and level
// 4 a single stream. The settings are changed before the node is deleted, because its index and
// text are needed to find them.
void MuxPrograms::DeleteOutputNodeScrambler() {
    TTreeNode* node = RzCheckTree1->Selected();
    // A kind or frequency-point node selected leaves the page shown; its
    // section is no device's.
    if (!node || node->Level() < 2 || !frm.tree.DeviceNodeSelected())
        return;
    TTreeNode* branch = AncestorAt(node, 1);
    const QString parent = node->Parent()->Text();
    const int level = node->Level();
    bool gone = false;
    if (branch->Text().startsWith(QLatin1String("NIT"))) {
        // The NIT editor deletes its node itself and reports whether it did; if not, the refresh
        // at the end is skipped.
        gone = frm.parts.nit().editor(NitPage::Scrambler).DeleteNitNode();
    } else if (branch->Text() == QLatin1String("PMT")) {
        TTreeNode* programNode = AncestorAt(node, 2);
        const QString td = ReadValue(QStringLiteral("o_i_td"));
        const QString pg = ReadValue(QStringLiteral("o_i_pg"));
        const std::optional<OutputProgram> out = OutputProgramOfNode(programNode, pr::Items(td), pr::Items(pg));
        // Without a list entry for this position nothing is written and the node stays.
        if (!out)
            return;
        const int c = out->channel, p = out->program;
        const plat::IniBatch batch(frm.store.SettingsPath);
        if (level == 2) {
            const int k = programNode->Index() + 1;
            QString flags = ReadValue(QStringLiteral("o_mux_info"));
            // Here the setting is indexed at its own length, not padded as in a send, so the
            // position has to be checked first.
            if (c <= 2 && p <= pr::FlagsPerChannel && pr::SelectionFlagPosition(c, p) <= flags.size())
                flags[pr::SelectionFlagPosition(c, p) - 1] = QLatin1Char('0');
            // Item k out of both lists, one "," more at the end.
            auto without = [&](const QString& list) {
                // Taking item 2 out of "0,1,1,," leaves "0,1,,,": later items move up just as the
                // nodes do, and the number of items stays the same. A list in which item k has no
                // end is returned unchanged.
                const int start = AfterItem(list, k - 1), end = AfterItem(list, k);
                return end == 0 ? list : list.left(start) + list.mid(end) + pr::ItemEnd;
            };
            // Worked out before the first write, from the settings as they stood with the program
            // in the output.
            const QStringList pids = PidsOnlyOfProgram(c, p);
            WriteValue(QStringLiteral("o_mux_info"), flags);
            WriteValue(QStringLiteral("o_i_td"), without(td));
            WriteValue(QStringLiteral("o_i_pg"), without(pg));
            for (int kind = 0; kind <= 4; ++kind)
                SetStreamStateItem(kind, c, p, QStringLiteral("0"));
            FreeOutputProgramNumber(ProgramValue(QStringLiteral("N_Pro_No"), c, p));
            // Only what no other output program of the channel carries.
            for (const QString& pid : pids)
                RemoveOutputPid(c, pid);
            // Rebuilding the input node's text from its number and name takes the star off.
            if (TTreeNode* root = TreeView8->Items.GetFirstNode())
                if (TTreeNode* channel = root->Item(c - 1))
                    for (int i = 0; i < channel->Count(); ++i)
                        if (channel->Item(i)->Text() == QLatin1String("PMT"))
                            if (TTreeNode* input = channel->Item(i)->Item(p - 1))
                                input->SetText(ProgramValue(QStringLiteral("O_Pro_No"), c, p) + QLatin1Char(':') +
                                               ProgramValue(QStringLiteral("O_Pro_Name"), c, p));
        } else if (level == 3) {
            const QString text = node->Text();
            // The video node's text goes on after a ":", so only the part in front is compared,
            // while audio and private headings must match whole. With kind 0 no setting changes
            // and the node just leaves the tree.
            const int kind = text.section(QLatin1Char(':'), 0, 0) == frm.text.VideoPidCaption ? 1
                             : text == frm.text.AudioPidCaption                            ? 2
                             : text == frm.text.PrivatePidCaption                          ? 3
                                                                                      : 0;
            if (kind)
                SetStreamStateItem(kind, c, p, QStringLiteral("0"));
        } else if (level == 4 && (parent == frm.text.AudioPidCaption || parent == frm.text.PrivatePidCaption)) {
            const int kind = parent == frm.text.AudioPidCaption ? 1 : 2;
            // Audio is 1 and private 2 here, not 2 and 3 as in the stream state kinds. The node's
            // position is first turned into a field, because removed fields have no node.
            RemoveStreamScrambler(c, p, kind, StreamFieldOfNode(c, p, kind, node->Index() + 1));
        }
        RzCheckTree1->Items.Delete(node);
        gone = true;
    } else if (branch->Text() == QLatin1String("CAT") && level == 2) {
        // "channel-k-id": unmarked on that channel's entry k of the input.
        const QString text = node->Text();
        bool okC = false, okK = false;
        // A node "2-3-1234" clears entry 3 in channel 2's sf_flag entry and that channel's ECM
        // bits for CA id 1234.
        const int c = text.section(QLatin1Char('-'), 0, 0).toInt(&okC);
        const int k = text.section(QLatin1Char('-'), 1, 1).toInt(&okK);
        const plat::IniBatch batch(frm.store.SettingsPath);
        if (okC && okK) {
            ClearCaSelectedScrambler(c, k);
            ClearEcmOutputForCaScrambler(c, text.right(4));
            if (TTreeNode* root = TreeView8->Items.GetFirstNode())
                if (TTreeNode* channel = root->Item(c - 1))
                    for (int i = 0; i < channel->Count(); ++i)
                        if (channel->Item(i)->Text() == QLatin1String("CAT"))
                            if (TTreeNode* input = channel->Item(i)->Item(k - 1))
                                if (input->Text().endsWith(QLatin1Char('*')))
                                    input->SetText(input->Text().chopped(1));
        }
        RzCheckTree1->Items.Delete(node);
        gone = true;
    }
    if (!gone)
        return;
    // Asked for anew, since the deleted node must not be used any more.
    TTreeNode* now = RzCheckTree1->Selected();
    N12->setVisible(now && now->Level() >= 2);
    if (now && now->Level() == 1 && now->Text() == QLatin1String("CAT"))
        BuildPmtCatTreeScrambler();
    ShowScramblerOutputGrid();
}

// Starts with every action hidden and then applies rules that do not exclude each other, so their
// order counts: a later one can override an earlier one.
void MuxPrograms::UpdateOutputTreeMenuScrambler() {
    for (QAction* a : PopupMenu7->actions())
        a->setVisible(false);
    TTreeNode* node = RzCheckTree1->Selected();
    if (!node)
        return;
    const int level = node->Level();
    const QString text = node->Text();
    TTreeNode* parentNode = node->Parent();
    const QString parent = parentNode ? parentNode->Text() : QString();
    const QString branch = level >= 1 ? AncestorAt(node, 1)->Text() : QString();
    // With on false the action is left as it is, not hidden, so a rule that does not apply cannot
    // undo an earlier one.
    auto show = [](QAction* a, bool on = true) {
        if (on)
            a->setVisible(true);
    };
    // Picks a section's child by its index, so these rules depend on the order in which the
    // section's children are built.
    auto childOfSection = [&](int index) {
        return level == 3 && node->Index() == index && parent.startsWith(QLatin1String("section:"));
    };
    // Expects the level 4 node, whose parent should be the loop; callers climb one step from level
    // 5 and two from level 6.
    auto underLoop = [&](TTreeNode* ts) {
        return ts && ts->Parent() && ts->Parent()->Text() == QLatin1String("transport_stream_loop");
    };
    const NitEditor& nit = frm.parts.nit().editor(NitPage::Scrambler);
    if (branch == QLatin1String("PMT")) {
        // CA_SYS_ID and ECM nodes and their children do not get N12; the delete has no setting to
        // change for them.
        show(N12, level == 2 || (level == 3 && text != QLatin1String("CA_SYS_ID") && text != QLatin1String("ECM")) ||
                      (level == 4 && parent != QLatin1String("CA_SYS_ID") && parent != QLatin1String("ECM")));
    } else if (branch == QLatin1String("CAT")) {
        show(N12, level == 2);
    }
    if (level == 1 && text == QLatin1String("NIT"))
        show(jrjSection);
    if (level == 2 && parent.startsWith(QLatin1String("NIT")))
        show(N12);
    if (childOfSection(2))
        show(jrjts);
    if (level == 4 && text.startsWith(QLatin1String("network_name:")))
        show(N12);
    else if (level == 4 && text.startsWith(QLatin1String("user_descriptor:")))
        show(N12);
    if (childOfSection(1)) {
        // Offered only while the section has no network name node, which the search reports as 0.
        show(jrjnetname, nit.FindNitNetworkNameNode() == 0);
        show(jrjprivatedescriptor);
    }
    if (level == 6 && underLoop(parentNode->Parent()))
        show(N12);
    if (level == 5 && text == QLatin1String("service_list") && underLoop(parentNode)) {
        show(jrjSerivicelist);
        show(N12);
        jrjprivatedescriptor->setVisible(false);
    }
    if (level == 5 && text == QLatin1String("user_descriptor") && underLoop(parentNode)) {
        show(jrjprivatedescriptor);
        show(N12);
        jrjSerivicelist->setVisible(false);
    }
    if (level == 4 && parent == QLatin1String("transport_stream_loop")) {
        // The id is what follows the first 20 characters, so it depends on the exact caption in
        // front of it; the service list search takes the whole text instead.
        const QString id = text.mid(20);
        const bool noDelivery = nit.FindTsDeliveryNode(id) == 0;
        // The three delivery actions go together: once the stream has a delivery node, none of
        // them is offered.
        for (QAction* a : {jrjqam, jrjqpsk, jrjCOFDM})
            a->setVisible(noDelivery);
        jrjSerivicelist->setVisible(nit.FindTsServiceListNode(text) == 0);
        jrjprivatedescriptor->setVisible(nit.FindTsUserDescriptorNode(id) == 0);
        show(N12);
    }
}
