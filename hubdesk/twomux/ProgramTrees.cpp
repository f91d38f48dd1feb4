// The input and output program trees of the "CH Data" tab, rebuilt from
// the selected device's program keys.
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/DeviceKind.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "hubdesk/twomux/TwoOutputMux.h"

#include <optional>

using namespace twomux;

namespace {

// The program nodes under the tree's channel nodes "CH1".."CH<channels>"
// (only "CH<channel>" when channel is not 0).
void clearChannelNodes(plat::TTreeView* tree, int channels, int channel) {
    for (plat::TTreeNode* n : tree->Items)
        for (int c = 1; c <= channels; ++c)
            if (n->Level() == 1 && (channel == 0 || channel == c) && n->Text() == QStringLiteral("CH%1").arg(c))
                n->DeleteChildren();
}

std::optional<int> count(const QString& item) {
    bool ok = false;
    const int n = item.toInt(&ok, 10);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// What one program's detail nodes read from: the items of its keys.
struct ProgramItems {
    QString name, number, provider, state, pmt, pcr, video, audioCount, audio, caCount, caIds, ecm;
};

} // namespace

void TwoOutputMux::ClearInputTree(int channel) {
    clearChannelNodes(TreeView2, 8, channel);
}

void TwoOutputMux::ClearOutputTree() {
    clearChannelNodes(TreeView3, 2, 0);
}

namespace {

// Adds the detail nodes of a program node (level 3) and the PIDs and CA
// system ids below them (level 4). A count item that is not a number leaves
// out that group alone.
void addDetails(const PageServices& frm, plat::TTreeView* tree, plat::TTreeNode* program, const ProgramItems& p, bool input) {
    auto add = [&](plat::TTreeNode* parent, const QString& text) { return tree->Items.AddChild(parent, text); };
    auto subs = [&](plat::TTreeNode* parent, const QString& item, int n) {
        for (int k = 1; k <= n; ++k)
            add(parent, Field(item, SubItemEnd, k));
    };
    const QString colon = QStringLiteral(":");
    add(program, frm.text.ProgramNameCaption + colon + p.name);
    add(program, frm.text.ProgramNoCaption + colon + p.number);
    add(program, frm.text.ProviderCaption + colon + p.provider);
    if (input) {
        const bool free = p.state == QLatin1String("0");
        add(program, frm.text.EncryptCaption + colon +
                         (frm.text.Chinese() ? (free ? QStringLiteral("否") : QStringLiteral("是"))
                                        : (free ? QStringLiteral("No") : QStringLiteral("Yes"))));
    }
    add(program, QStringLiteral("PMT_PID:") + p.pmt);
    add(program, QStringLiteral("PCR_PID:") + p.pcr);
    if (p.video != QLatin1String("1FFF"))
        add(program, frm.text.VideoPidCaption + colon + p.video);
    if (const auto n = count(p.audioCount); n && *n > 0)
        subs(add(program, frm.text.AudioPidCaption), p.audio, *n);
    if (const auto n = count(p.caCount); n && *n > 0) {
        subs(add(program, QStringLiteral("CA_SYSTEM_PID")), p.caIds, *n);
        subs(add(program, QStringLiteral("ECM_PID")), p.ecm, *n);
    }
}

// The preconditions of both Show methods: a device node of a two-output
// multiplexer selected.
bool twoMuxNodeSelected(const PageServices& frm) {
    plat::TTreeNode* node = frm.tree.TreeView1->Selected();
    return frm.tree.TreeView1->Items.Count() > 0 && node && !node->HasChildren() &&
           frm.tree.DeviceTypeCode == DeviceKind::TwoOutputMux;
}

// Both trees from one table: the tree, its channel nodes and the keys of
// a program's details (empty: a detail the tree does not show).
void showPrograms(TwoOutputMux& m, const PageServices& frm, bool input) {
    if (!twoMuxNodeSelected(frm))
        return;
    frm.frame.ShowDevicePages(DeviceKind::TwoOutputMux);
    m.SelectTwoMuxProgramNodes();
    // The programs are rebuilt only while "CH Data" is shown: adding details
    // to the nodes already there would show them twice.
    if (m.PageControl2->ActivePageIndex() != 0)
        return;
    static const char* const inputKeys[] = {"iprogram_id",    "iprogram_name", "i_program_provider_name",
                                            "iprogram_name_ca_state", "i_pmt_pid", "i_pcr_pid",
                                            "i_video_pid",    "i_audio_number", "i_audio_pid",
                                            "i_ca_number",    "i_ca_system_id", "i_ecm_pid"};
    static const char* const outputKeys[] = {"oprogram_id",    "oprogram_name", "o_program_provider_name",
                                             "",               "o_pmt_pid",     "o_pcr_pid",
                                             "o_video_pid",    "o_audio_number", "o_audio_pid",
                                             "o_ca_number",    "o_ca_system_id", "o_ecm_pid"};
    plat::TTreeView* tree = input ? m.TreeView2 : m.TreeView3;
    if (input)
        m.ClearInputTree(0);
    else
        m.ClearOutputTree();
    const char* const* keys = input ? inputKeys : outputKeys;
    QStringList v;
    for (int i = 0; i < 12; ++i)
        v << (*keys[i] ? m.ReadMuxValue(QString::fromLatin1(keys[i])) : QString());
    plat::TTreeNode* root = tree->Items.GetFirstNode();
    for (int c = 1; c <= (input ? 8 : 2) && root; ++c) {
        plat::TTreeNode* channel = root->Item(c - 1);
        if (!channel)
            continue;
        // An input lists its programs first; an output shows each of its
        // 29 slots that holds a program number, its node keeping the slot.
        const QString ids = Field(v[0], EntryEnd, c);
        QList<int> numbers;
        if (input) {
            for (int k = 1, n = ids.trimmed().isEmpty() ? 0 : int(ids.count(ItemEnd)); k <= n; ++k)
                numbers << k;
        } else {
            for (int s = 1; s <= 29; ++s)
                if (!Field(ids, ItemEnd, s).isEmpty())
                    numbers << s;
        }
        for (qsizetype k = 1; k <= numbers.size(); ++k) {
            const int s = numbers[k - 1];
            auto it = [&](int key) { return Item(v[key], c, s); };
            plat::TTreeNode* program =
                tree->Items.AddChild(channel, frm.text.ProgramCaption + QString::number(k) + QStringLiteral("  ") + it(1));
            if (!input)
                TwoOutputMux::SetOutputSlot(program, s);
            addDetails(frm, tree, program,
                       {it(1), it(0), it(2), it(3), it(4), it(5), it(6), it(7), it(8), it(9), it(10), it(11)}, input);
        }
    }
}

} // namespace

namespace {
constexpr int OutputSlotRole = Qt::UserRole + 0x3a1;
} // namespace

int TwoOutputMux::OutputSlotOf(const plat::TTreeNode* program) {
    return program->data(0, OutputSlotRole).toInt();
}

void TwoOutputMux::SetOutputSlot(plat::TTreeNode* program, int slot) {
    program->setData(0, OutputSlotRole, slot);
}

void TwoOutputMux::ShowInputPrograms() {
    showPrograms(*this, frm, true);
}

void TwoOutputMux::ShowOutputPrograms(int) {
    showPrograms(*this, frm, false);
}
