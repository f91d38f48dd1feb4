// The single-channel multiplexer's programs added by hand (entry 9 of the
// program keys, "8" in o_i_td) and the order of the output programs.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/singlemux/ProgramTreeNodes.h"
#include "hubdesk/singlemux/SingleMux.h"

#include <vector>

namespace pr = programrecords;

namespace {

// Input channels 1 to 8 are stored as 0 to 7, so "8" cannot be mistaken for one of them.
const QString kAddedChannel = QStringLiteral("8");

// Level-1 node of TreeView6 whose text begins with the text.
plat::TTreeNode* outputBranch(plat::TTreeView* tree, const QString& text) {
    // An empty tree has no root node and gives null, which callers must check.
    plat::TTreeNode* root = tree->Items.GetFirstNode();
    for (int i = 0; root && i < root->Count(); ++i)
        if (root->Item(i)->Text().startsWith(text))
            return root->Item(i);
    return nullptr;
}

// The ended items before the first empty one: the output programs.
int programCount(const QStringList& items) {
    // Items "0", "2", "", "1" count as 2, since nothing after the gap is looked at.
    int n = 0;
    while (n < items.size() && !items[n].isEmpty())
        ++n;
    return n;
}

// Leaves a write batch with nothing written: why.
enum class NotAdded { NoPmtPid, NoItem };

} // namespace

// Gives the highest position among the programs added by hand, not that of the last one listed.
// Item k of both lists describes the same program: channels 0, 8, 8 with positions 3, 1, 0 give
// "1". Without an added program the result is "-1", so that the caller's next position becomes 0.
void SingleMux::FindLastAddedProgramPositionSingleMux(QString& position) const {
    const MuxPrograms& mux = frm.parts.mux();
    const QStringList channels = pr::Items(mux.ReadValue(QStringLiteral("o_i_td")));
    const QStringList positions = pr::Items(mux.ReadValue(QStringLiteral("o_i_pg")));
    int last = -1;
    int seen = 0;
    // The shorter list sets the end, and at most 40 added programs are examined.
    for (qsizetype k = 0; k < channels.size() && k < positions.size() && seen < 40; ++k) {
        if (channels[k] != kAddedChannel)
            continue;
        ++seen;
        bool ok = false;
        const int p = positions[k].toInt(&ok);
        // Text that is no number converts to 0, so without ok it would pass for position 0.
        if (ok && p > last)
            last = p;
    }
    position = QString::number(last);
}

// Adds a program with no input behind it: reserves a service number and a PMT PID, stores its
// items, lists and descriptors in one batch, and adds the tree nodes only after the commit. On
// false the settings, the lists in memory and the tree are as before.
bool SingleMux::AddUnknownProgramSingleMux() {
    QString last;
    FindLastAddedProgramPositionSingleMux(last);
    // The position counts from 0 and the item number n from 1: a highest position of 1 gives
    // position 2 and n 3. Gaps below the highest are not filled.
    const int position = last.toInt() + 1;
    const int n = position + 1;
    MuxPrograms& mux = frm.parts.mux();
    plat::TTreeNode* pmt = outputBranch(TreeView6, QStringLiteral("PMT"));
    // The new node becomes the last child of the "PMT" branch, so this count is also the place of
    // the program in the order lists.
    const int shown = pmt ? pmt->Count() : 0;

    // These two live in memory, outside the batch, and are put back by hand in both handlers.
    const QStringList tablesBefore = frm.state.OutputProgramNumberTable;
    const QString streamsBefore = PmtStreamList;
    std::optional<QString> number;
    try {
        plat::IniBatch batch(frm.store.SettingsPath);
        number = mux.AllocateAddedProgramNumber();
        // The throw destroys the batch uncommitted before a handler runs, so the message and the
        // restoring come after the writes are dropped.
        if (!number)
            throw NotAdded::NoItem;
        const std::optional<QString> pmtPid = mux.AllocateAddedProgramPmtPid();
        if (!pmtPid)
            throw NotAdded::NoPmtPid;
        const QString x = *number, y = *pmtPid;
        auto item = [n](const char* key, const QString& value) {
            return MuxPrograms::ItemWrite{QString::fromLatin1(key), pr::AddedByHandChannel, n, value};
        };
        QStringList channels = pr::Items(mux.ReadValue(QStringLiteral("o_i_td")));
        QStringList positions = pr::Items(mux.ReadValue(QStringLiteral("o_i_pg")));
        // Both lists take the insertion at the same place to keep channel and position paired. The
        // limit to the list's size guards against a tree that shows more programs than the list
        // holds.
        channels.insert(std::min<qsizetype>(shown, channels.size()), kAddedChannel);
        positions.insert(std::min<qsizetype>(shown, positions.size()), QString::number(position));
        // 1FFF stands for no stream, and 8191 is the same PID in decimal. The O_ and N_ values are
        // equal because no input program is remapped. The first call that fails ends the chain,
        // and the throw drops what the earlier ones wrote.
        if (!mux.WriteProgramItems({item("N_pcr_pid", "1FFF"), item("O_pcr_pid", "1FFF"), item("PCR_sch", "8"),
                                item("N_video_pid", "1FFF"), item("O_video_pid", "1FFF"), item("V_sch", "8"),
                                item("O_Service_Id", x), item("N_Service_Id", x), item("O_pmt_pid", y),
                                item("N_pmt_pid", y), item("Pro_Name", "unknown"), item("EIT_schedule_flag", "0"),
                                item("EIT_present_following_flag", "0"), item("running_status", "4"),
                                item("free_CA_mode", "0"), item("Service_Type", "1")},
                               {{QStringLiteral("o_i_td"), pr::JoinItems(channels)},
                                {QStringLiteral("o_i_pg"), pr::JoinItems(positions)}}) ||
            !SetDescriptorListItem(2, pr::AddedByHandChannel, n, QStringLiteral("2,8191,;")) ||
            !SetDescriptorListItem(0, pr::AddedByHandChannel, n,
                                      x + QStringLiteral(",0,0,4,0,72.10.1-0-7-117-110-107-110-111-119-110-.,")))
            throw NotAdded::NoItem;
        batch.commit();
    } catch (NotAdded why) {
        frm.state.OutputProgramNumberTable = tablesBefore;
        PmtStreamList = streamsBefore;
        // Lists without the item the program needs end the command
        // without a word.
        if (why == NotAdded::NoPmtPid)
            frm.text.Say(QStringLiteral("No program can be added: every PMT PID from 0020 to 1FFE is in use."),
                    QStringLiteral("无法增加节目：0020至1FFE的PMT PID都已使用。"));
        return false;
    } catch (...) {
        frm.state.OutputProgramNumberTable = tablesBefore;
        PmtStreamList = streamsBefore;
        throw;
    }

    const QString x = *number;
    // Under the "PMT" branch, where the command is given, also when a
    // program added before is the selected node.
    if (pmt)
        TreeView6->SetSelected(TreeView6->Items.AddChild(pmt, "Add-" + x + ":unknown"));
    if (plat::TTreeNode* sdt = outputBranch(TreeView6, QStringLiteral("SDT"))) {
        // The name is read back from the settings; if it is empty, the SDT branch gets no node.
        const QString name = mux.ProgramValue(QStringLiteral("Pro_Name"), pr::AddedByHandChannel, n);
        if (!name.isEmpty()) {
            plat::TTreeNode* service = TreeView6->Items.AddChild(sdt, "service_id:" + x);
            // The node's text carries just the service_id, so the channel and item number are kept
            // with the node.
            programtree::KeepServiceProgram(service, pr::AddedByHandChannel, n);
            TreeView6->Items.AddChild(service, "tag:0x48(" + name + ")");
            programtree::AddDescriptorTagNodes(TreeView6, service,
                                               pr::Items(ListProgramDescriptorTags(pr::AddedByHandChannel, n)));
        }
    }
    return true;
}

// Moves program p, counted from 1, one place up for direction 0 and down for any other value.
// Moving the first up or the last down returns false with nothing written.
bool SingleMux::MoveOutputProgramSingleMux(int p, int direction) {
    MuxPrograms& mux = frm.parts.mux();
    QStringList channels = pr::Items(mux.ReadValue(QStringLiteral("o_i_td")));
    QStringList positions = pr::Items(mux.ReadValue(QStringLiteral("o_i_pg")));
    // A program counts only if both lists have an item for it.
    const int count = std::min(programCount(channels), programCount(positions));
    const int to = direction == 0 ? p - 1 : p + 1;
    if (p < 1 || p > count || to < 1 || to > count)
        return false;
    // The same move in both lists keeps the pairs together: channels 0, 8, 1 with p 2 and
    // direction 0 become 8, 0, 1.
    channels.move(p - 1, to - 1);
    positions.move(p - 1, to - 1);
    // One batch stores both lists, so a new channel order is not left beside old positions.
    plat::IniBatch batch(frm.store.SettingsPath);
    mux.WriteValue(QStringLiteral("o_i_td"), pr::JoinItems(channels));
    mux.WriteValue(QStringLiteral("o_i_pg"), pr::JoinItems(positions));
    batch.commit();
    return true;
}

void SingleMux::ClearOutputTreeDetailsSingleMux() {
    plat::TTreeView* tree = TreeView6;
    // Nodes are collected first because deleting children changes the Items being walked. Nodes of
    // one level are never inside each other, so the pointers still to come stay valid.
    std::vector<plat::TTreeNode*> doomed;
    for (plat::TTreeNode* n : tree->Items)
        if (n->Level() == 2)
            doomed.push_back(n);
    tree->Items.BeginUpdate();
    for (plat::TTreeNode* n : doomed)
        n->DeleteChildren();
    tree->Items.EndUpdate();
}

// Always returns 0; a failure in filling the branch can show only as an exception.
int SingleMux::RebuildOutputSdtSingleMux() {
    const plat::IniBatch batch(frm.store.SettingsPath);
    FillOutputSdtBranch();
    return 0;
}
