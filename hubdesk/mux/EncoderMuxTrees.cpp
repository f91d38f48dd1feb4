// The low-rate encoder multiplexer's "Program control" tab: its controls,
// and the input and output program trees built from the device's keys.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/DeviceKind.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "hubdesk/mux/ProgramRecords.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Builds the tab's controls and fills its two program trees from the selected device's stored
// keys. The input tree shows each input program with the O_ values; the output tree shows the
// programs whose flag in o_mux_info is '1', with the N_ values. Both sides share the 0-based input
// position, which picks the flag, the item in each key and the node under the input root. The
// controls have to be built first, since the other methods work on the root nodes made here. The
// input tree has to be filled before the output tree is rebuilt, because the rebuild walks its
// nodes to write the output order lists o_i_td and o_i_pg.
void MuxPrograms::BuildEncoderMuxProgramTab() {
    EncoderMuxProgramPanel = Named(new QWidget, "EncoderMuxProgramPanel");

    TreeView7 = Named(new plat::TTreeView, "TreeView7");
    // ShowEncoderMuxInputTree uses this root without a null check, so it must stay in place for
    // the life of the tree; refreshes delete just its children.
    TreeView7->Items.Add(nullptr, QStringLiteral("TS Input Programs Information"));
    TreeView9 = Named(new plat::TTreeView, "TreeView9");
    plat::TTreeNode* root = TreeView9->Items.Add(nullptr, QStringLiteral("Output Programs Information"));
    plat::TTreeNode* encoder = TreeView9->Items.AddChild(root, QStringLiteral("Encoder"));
    for (int n = 1; n <= 4; ++n)
        TreeView9->Items.AddChild(encoder, QStringLiteral("CH%1").arg(n));
    // TS sits at level 1, which puts output programs at level 2, their details at 3 and group
    // members at 4. Selecting and editing test these levels, so another layer here would break
    // them.
    TreeView9->Items.AddChild(root, QStringLiteral("TS"));

    // An EMM PID list in its group, its rate text below.
    const auto emmList = [this](const char* name, const char* caption, QLabel*& rate) {
        auto* group = new QGroupBox(QString::fromLatin1(caption));
        auto* column = new QVBoxLayout(group);
        auto* list = Named(new plat::TListView, name);
        for (const char* title : {"No.", "CA_ID", "EMM_PID"})
            list->Columns.Add(QString::fromLatin1(title), 70);
        column->addWidget(list);
        column->addWidget(rate);
        return std::pair{group, list};
    };
    // Both rate labels have to exist before emmList runs, as it puts the pointer it is given into
    // the column at once.
    Label370 = Named(new QLabel, "Label370");
    Label371 = Named(new QLabel, "Label371");
    QGroupBox* inputGroup = nullptr;
    QGroupBox* outputGroup = nullptr;
    // The group box goes to a local for the grid below, the list to the member that
    // ShowEncoderMuxInputTree fills.
    std::tie(inputGroup, ListView13) = emmList("ListView13", "CH Originality EMM_PID Table", Label370);
    std::tie(outputGroup, ListView14) = emmList("ListView14", "CH New EMM_PID Table", Label371);

    ProgressBar11 = Named(new QProgressBar, "ProgressBar11");
    ProgressBar14 = Named(new QProgressBar, "ProgressBar14");
    for (QProgressBar* bar : {ProgressBar11, ProgressBar14})
        bar->setValue(0);
    const auto button = [this](const char* name, const char* caption) {
        return Named(new plat::TButton(QString::fromLatin1(caption)), name);
    };
    BitBtn72 = button("BitBtn72", "Read");
    BitBtn73 = button("BitBtn73", "Select");
    BitBtn74 = button("BitBtn74", "Read Out");
    // Hidden explicitly, the button stays hidden when the panel is shown and takes no room in the
    // button row.
    BitBtn74->setVisible(false);
    BitBtn75 = button("BitBtn75", "Send");
    BitBtn76 = button("BitBtn76", "Delete");
    BitBtn77 = button("BitBtn77", "Search");
    // Read, Search and Send talk to the device: the multiplexer page wires
    // them to its handlers.
    BitBtn73->OnClick = [this] { frm.text.Guarded([this] { BitBtn73Click(); }); };
    BitBtn76->OnClick = [this] { frm.text.Guarded([this] { BitBtn76Click(); }); };
    TreeView9->OnDblClick = [this] { frm.text.Guarded([this] { TreeView9DblClick(); }); };

    // Input tree and its buttons | output tree and its buttons.
    auto* grid = new QGridLayout(EncoderMuxProgramPanel);
    grid->addWidget(TreeView7, 0, 0);
    grid->addWidget(TreeView9, 0, 1);
    grid->addWidget(inputGroup, 1, 0);
    grid->addWidget(outputGroup, 1, 1);
    grid->addWidget(ProgressBar11, 2, 0);
    grid->addWidget(ProgressBar14, 2, 1);
    auto* inputButtons = new QHBoxLayout;
    for (plat::TButton* b : {BitBtn77, BitBtn72, BitBtn73, BitBtn74})
        inputButtons->addWidget(b);
    auto* outputButtons = new QHBoxLayout;
    for (plat::TButton* b : {BitBtn76, BitBtn75})
        outputButtons->addWidget(b);
    grid->addLayout(inputButtons, 3, 0);
    grid->addLayout(outputButtons, 3, 1);
    // The row of the trees takes the spare height; the tables, bars and buttons below keep theirs.
    grid->setRowStretch(0, 1);
}

void MuxPrograms::BitBtn73Click() { SelectEncoderMuxProgram(); }

void MuxPrograms::BitBtn76Click() { DeleteEncoderMuxProgram(); }

void MuxPrograms::TreeView9DblClick() { EditEncoderMuxOutputItem(); }

// Empties the view and leaves the stored keys alone. The input root, the "TS" node and the
// "Encoder" branch stay, because later fills add below them.
void MuxPrograms::ClearEncoderMuxTrees() {
    if (plat::TTreeNode* root = TreeView7->Items.GetFirstNode())
        root->DeleteChildren();
    if (const int ts = FindFirstTsNode(); ts > 0)
        TreeView9->Items.Item(ts)->DeleteChildren();
}

namespace {

namespace pr = programrecords;

// The program keys' channel-1 items of input position p (0-based).
class ProgramItems {
public:
    ProgramItems(const MuxPrograms& mux, int p) : m_mux(mux), m_p(p) {}
    // Items count from 1 and positions from 0, hence the + 1: position 0 reads item 1 of channel
    // 1's entry.
    QString operator()(const char* key) const {
        return pr::Item(m_mux.ReadValue(QString::fromLatin1(key)), 1, m_p + 1);
    }
    QStringList members(const char* key) const { return pr::Items((*this)(key), pr::SubItemEnd); }

private:
    const MuxPrograms& m_mux;
    int m_p;
};

} // namespace

// Refills the input tree and both EMM tables when a device without child nodes is selected and it
// is a low-rate encoder multiplexer; otherwise they stay as they are. The new captions carry no
// '*': RebuildEncoderMuxOutputTree adds the marks afterwards.
void MuxPrograms::ShowEncoderMuxInputTree() {
    if (frm.tree.TreeView1->Items.Count() == 0 || !frm.tree.TreeView1->Selected() || frm.tree.TreeView1->Selected()->HasChildren() ||
        frm.tree.DeviceTypeCode != DeviceKind::LowRateEncoderMux)
        return;
    plat::TTreeNode* root = TreeView7->Items.GetFirstNode();
    // Moves the selection to the root, so it does not rest on a program node that is about to be
    // deleted.
    TreeView7->SetSelected(root);
    TreeView7->Items.BeginUpdate();
    root->DeleteChildren();
    const bool cn = frm.text.Chinese();
    // A blank program number entry means no input programs: the tree keeps its bare root, whatever
    // the name key holds.
    if (!pr::ChannelEntry(ReadValue(QStringLiteral("O_Pro_No")), 1).trimmed().isEmpty()) {
        // The number of names decides how many programs are shown; the other keys are read by the
        // same position.
        const QStringList names = pr::Items(pr::ChannelEntry(ReadValue(QStringLiteral("Pro_Name")), 1));
        for (int p = 0; p < names.size(); ++p) {
            const ProgramItems item(*this, p);
            plat::TTreeNode* program = TreeView7->Items.AddChild(
                root, frm.text.ProgramCaption + QString::number(p + 1) + QStringLiteral("  ") + names[p]);
            const auto add = [&](const QString& text) { return TreeView7->Items.AddChild(program, text); };
            const QString yes = cn ? QStringLiteral("是") : QStringLiteral("Yes");
            const QString no = cn ? QStringLiteral("否") : QStringLiteral("No");
            add(frm.text.ProgramNoCaption + QLatin1Char(':') + item("O_Pro_No"));
            add(frm.text.ProgramNameCaption + QLatin1Char(':') + item("Pro_Name"));
            add(frm.text.ProviderCaption + QLatin1Char(':') + item("Provider"));
            add(frm.text.EncryptCaption + QLatin1Char(':') + (item("CA_State") != QLatin1String("0") ? yes : no));
            add(QStringLiteral("PMT_PID:") + item("O_pmt_pid"));
            add(QStringLiteral("PCR_PID:") + item("O_pcr_pid"));
            add(frm.text.VideoPidCaption + QLatin1Char(':') + item("O_video_pid"));
            const auto group = [&](const QString& label, const char* key, const char* testKey) {
                // A member list without a single terminator has no members and gets no node.
                // ECM_PID is tested on CA_Sys_ID, so its node appears together with CA_SYSTEM_ID
                // even when it has no PIDs to show.
                if (!item(testKey).contains(pr::SubItemEnd))
                    return;
                plat::TTreeNode* node = add(label);
                for (const QString& m : item.members(key))
                    TreeView7->Items.AddChild(node, m);
            };
            group(frm.text.AudioPidCaption, "O_audio_pid", "O_audio_pid");
            group(frm.text.PrivatePidCaption, "O_Pri_PID", "O_Pri_PID");
            group(QStringLiteral("CA_SYSTEM_ID"), "CA_Sys_ID", "CA_Sys_ID");
            group(QStringLiteral("ECM_PID"), "O_ECM_PID", "CA_Sys_ID");
        }
    }
    TreeView7->Items.EndUpdate();

    ListView13->Items.Clear();
    ListView14->Items.Clear();
    const QStringList ids = pr::Items(pr::ChannelEntry(ReadValue(QStringLiteral("CA_ID")), 1));
    const QStringList inputEmm = pr::Items(pr::ChannelEntry(ReadValue(QStringLiteral("O_EMM_PID")), 1));
    const QStringList outputEmm = pr::Items(pr::ChannelEntry(ReadValue(QStringLiteral("N_EMM_PID")), 1));
    const plat::IniBatch batch(frm.store.SettingsPath);
    // CA_ID sets the number of rows. Where an EMM list is shorter, value(k) gives an empty cell,
    // and an empty output PID is not booked below.
    for (int k = 0; k < ids.size(); ++k) {
        for (auto [list, emm] : {std::pair{ListView13, inputEmm.value(k)}, {ListView14, outputEmm.value(k)}}) {
            plat::TListItem* row = list->Items.Add();
            row->SetCaption(QString::number(k + 1));
            row->SubItems.Add(ids[k]);
            row->SubItems.Add(emm);
        }
        if (!outputEmm.value(k).isEmpty())
            AddOutputPid(5, outputEmm.value(k));
    }
}

// Rebuilds the "TS" branch from the flags and then rewrites o_i_td and o_i_pg to match. Programs
// come out in input order, not in the order they were selected: flags "0101" give output programs
// 1 and 2 from positions 1 and 3, with o_i_td "0,0," and o_i_pg "1,3,". Editing and deleting look
// up the k-th program node in the k-th list item, so tree and lists must change together.
void MuxPrograms::RebuildEncoderMuxOutputTree() {
    const int tsIndex = FindFirstTsNode();
    // Without a "TS" node nothing is written, and the order lists keep their contents.
    if (tsIndex <= 0)
        return;
    plat::TTreeNode* ts = TreeView9->Items.Item(tsIndex);
    TreeView9->Items.BeginUpdate();
    ts->DeleteChildren();
    const plat::IniBatch batch(frm.store.SettingsPath);
    // One copy of the flags serves both the tree and the order lists, so the two agree.
    const QString flags = ReadValue(QStringLiteral("o_mux_info"));
    int k = 0;
    for (int p = 0; p < pr::FlagsPerChannel && p < flags.size(); ++p) {
        if (flags[p] != QLatin1Char('1'))
            continue;
        const ProgramItems item(*this, p);
        // The caption counts the selected programs through k, while the values come from input
        // position p.
        plat::TTreeNode* program = TreeView9->Items.AddChild(
            ts, frm.text.ProgramCaption + QString::number(++k) + QStringLiteral("  ") + item("Pro_Name"));
        const auto add = [&](const QString& text) { return TreeView9->Items.AddChild(program, text); };
        // Books an output PID in entry 5 of o_pid and passes the input and output pair on to
        // PropagatePidChange. An empty output PID is skipped; one without an input PID is booked
        // alone.
        const auto book = [this](const QString& input, const QString& output) {
            if (output.isEmpty())
                return;
            AddOutputPid(5, output);
            if (!input.isEmpty())
                PropagatePidChange(1, input, output);
        };
        add(frm.text.ProgramNoCaption + QLatin1Char(':') + item("N_Pro_No"));
        add(frm.text.ProgramNameCaption + QLatin1Char(':') + item("Pro_Name"));
        add(frm.text.ProviderCaption + QLatin1Char(':') + item("Provider"));
        add(QStringLiteral("PMT_PID:") + item("N_pmt_pid"));
        // The PMT PID is booked without its input PID, as in SelectEncoderMuxProgram, which
        // propagates no PMT PID either.
        if (!item("N_pmt_pid").isEmpty())
            AddOutputPid(5, item("N_pmt_pid"));
        add(QStringLiteral("PCR_PID:") + item("N_pcr_pid"));
        book(item("O_pcr_pid"), item("N_pcr_pid"));
        add(frm.text.VideoPidCaption + QLatin1Char(':') + item("N_video_pid"));
        book(item("O_video_pid"), item("N_video_pid"));
        struct Group {
            QString label;
            const char* outputKey;
            const char* inputKey; // null: shown only
        };
        // The order matters: after six details (0 to 5) and the audio group (6), the private group
        // lands at index 7, the one place where EditEncoderMuxOutputItem accepts a private PID.
        const Group groups[] = {{frm.text.AudioPidCaption, "N_audio_pid", "O_audio_pid"},
                                {frm.text.PrivatePidCaption, "N_Pri_PID", "O_Pri_PID"},
                                {QStringLiteral("CA_SYSTEM_ID"), "CA_Sys_ID", nullptr},
                                {QStringLiteral("ECM_PID"), "N_ECM_PID", "O_ECM_PID"}};
        for (const Group& g : groups) {
            const QStringList members = item.members(g.outputKey);
            if (members.isEmpty())
                continue;
            plat::TTreeNode* node = add(g.label);
            const QStringList inputs = g.inputKey ? item.members(g.inputKey) : QStringList();
            for (int m = 0; m < members.size(); ++m) {
                TreeView9->Items.AddChild(node, members[m]);
                // Members pair up by position: the second output audio PID goes with the second
                // input one. If the input list is shorter, value(m) is empty and book adds the
                // output PID alone.
                if (g.inputKey)
                    book(inputs.value(m), members[m]);
            }
        }
    }
    TreeView9->Items.EndUpdate();

    QString td, pg;
    plat::TTreeNode* root = TreeView7->Items.GetFirstNode();
    // Without an input root the loop does not run, and both order lists are written empty.
    for (plat::TTreeNode* node = root ? root->getFirstChild() : nullptr; node; node = node->getNextSibling()) {
        QString text = node->Text();
        // The old mark goes first, so repeated rebuilds do not pile up stars and a program no
        // longer selected loses its own.
        if (text.endsWith(QLatin1Char('*')))
            text.chop(1);
        // mid gives an empty string past the end of the flags, so a program beyond them counts as
        // not selected instead of being read out of range.
        if (flags.mid(node->Index(), 1) == QLatin1String("1")) {
            text += QLatin1Char('*');
            // DeleteEncoderMuxProgram goes on only if this item reads 0, and takes the flag
            // position from the o_i_pg item beside it.
            td += QStringLiteral("0,");
            pg += QString::number(node->Index()) + QLatin1Char(',');
        }
        node->SetText(text);
    }
    WriteValue(QStringLiteral("o_i_td"), td);
    WriteValue(QStringLiteral("o_i_pg"), pg);
}
