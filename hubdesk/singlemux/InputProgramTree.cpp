// The single-channel multiplexer's input tree: per channel the programs,
// the SDT identity, the CA systems and every PID the device reported, with
// the marks of what goes into the output.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <cstdint>
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/singlemux/InputPidClasses.h"
#include "hubdesk/singlemux/ProgramTreeNodes.h"
#include "hubdesk/singlemux/SingleMux.h"

#include <QCoreApplication>
#include <QSet>

namespace pr = programrecords;
using namespace programtree;

namespace {

// Fills the input tree from the device's stored lists. BuildProgramTrees with a channel from 1 to
// 8 refills that channel's PIDs, PMT and SDT groups; with 0 it refills the CAT groups of all
// channels instead. AddInputServiceTagsSingleMux hangs program names below service nodes, and
// UnmarkInputCatEntrySingleMux takes the mark off a CA system. List fields, channels and programs
// count from 1, tree children and text positions from 0.
constexpr int kChannels = 8;
constexpr int kChannelImage = 4;
constexpr int kCapturedImage = 6;

// The items of a list without repeats (the first kept) and empty items.
QStringList distinct(const QStringList& items) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& item : items)
        if (!item.isEmpty() && !seen.contains(item)) {
            seen.insert(item);
            out << item;
        }
    return out;
}

// The "."-ended PIDs of every item of a channel entry, pooled in order.
QStringList pooledSubItems(const QString& entry) {
    QStringList out;
    for (const QString& item : pr::Items(entry))
        out += pr::Items(item, pr::SubItemEnd);
    return out;
}

} // namespace


void SingleMux::BuildProgramTrees(int channel) {
    if (channel < 0 || channel > kChannels)
        return;
    // Only the groups' children go; the groups stay, as they are found by their text below. This
    // empties the channel's CAT group too, which only a call with 0 fills, so that call has to
    // come after the channel's.
    if (plat::TTreeNode* ch = ChannelNode(TreeView5, channel))
        for (int i = 0; i < ch->Count(); ++i)
            ch->Item(i)->DeleteChildren();
    plat::processMessages();
    // Found again: nothing held across the events served.
    plat::TTreeNode* ch = ChannelNode(TreeView5, channel);

    for (int p = 0; p < kChannels; ++p)
        if (plat::TTreeNode* node = ChannelNode(TreeView5, p + 1)) {
            // The mask runs downwards: channel 1 is bit 9, channel 8 is bit 2.
            const int image = CapturedChannelMask & (1u << (9 - p)) ? kCapturedImage : kChannelImage;
            node->SetImageIndex(image);
            node->SetSelectedIndex(image);
        }

    if (channel == 0) {
        MuxPrograms& mux = frm.parts.mux();
        for (int m = 1; m <= kChannels; ++m) {
            plat::TTreeNode* cat = ChildWithText(ChannelNode(TreeView5, m), QStringLiteral("CAT"));
            if (!cat)
                continue;
            // A second call lists each CA system once, not twice.
            cat->DeleteChildren();
            const QString entry = frm.store.GetField(InputCaSystemText, u'\\', m);
            if (entry.trimmed().isEmpty())
                continue;
            const QStringList ids = pr::Items(entry);
            // Repeats are kept here, since i is the CA system's place in the entry and the
            // selection is asked by that place.
            for (int i = 1; i <= ids.size(); ++i)
                TreeView5->Items.AddChild(cat, ids[i - 1] + (mux.IsInputCaSelectedSingleMux(m, i) ? "*" : ""));
        }
        return;
    }
    if (!ch)
        return;
    // Begun only after the last early return, so that EndUpdate is always reached.
    TreeView5->Items.BeginUpdate();

    // "PIDs": the stream PIDs by kind, then what else the device reported.
    plat::TTreeNode* pids = ChildWithText(ch, QStringLiteral("PIDs"));
    QList<int64_t> reported;
    // The reported list is decimal while the stored PIDs are hex: "256" here is the stored "0100".
    // Text that is no number becomes 0 and is skipped further down.
    for (const QString& item : pr::Items(frm.store.GetField(AllPidListText, u'\\', channel)))
        reported << item.toLongLong();
    // Stored PIDs and reported ones meet by value: "100" is "0100".
    auto dropReported = [&reported](const QStringList& stream) {
        QSet<int64_t> values;
        for (const QString& pid : stream)
            if (!pid.isEmpty())
                values.insert(SettingsStore::HexToInt(pid));
        reported.removeIf([&values](int64_t v) { return values.contains(v); });
    };
    auto entry = [&](const char* key) { return pr::ChannelEntry(DeviceValue(QLatin1String(key)), channel); };
    const QStringList video = distinct(pr::Items(entry("O_video_pid")));
    const QStringList audio = distinct(pooledSubItems(entry("O_audio_pid")));
    const QStringList priv = distinct(pooledSubItems(entry("O_Pri_PID")));
    const QStringList pcrAll = pr::Items(entry("O_pcr_pid"));
    QStringList pcr = distinct(pcrAll);
    // A PCR carried in a video PID is listed as video alone; one carried in an audio PID appears
    // under both labels.
    pcr.removeIf([&video](const QString& pid) { return video.contains(pid); });
    const std::pair<const QStringList*, QString> streams[] = {
        {&video, frm.text.VideoPidCaption + ":"},
        {&audio, frm.text.AudioPidCaption + ":"},
        {&priv, frm.text.PrivatePidCaption + ":"},
        {&pcr, QStringLiteral("PCR:")},
    };
    for (const auto& [list, label] : streams) {
        for (const QString& pid : *list)
            TreeView5->Items.AddChild(pids, label + pid);
        // Each kind is taken out of the reported PIDs once listed, so the loop after this one adds
        // only what no stream list named.
        dropReported(list == &pcr ? pcrAll : *list);
    }
    const PidClassesOfFill fill(*this);
    for (const int64_t value : reported) {
        const QString h = PidText(int(value));
        const uint32_t code = ClassifyInputPid(channel, h);
        // Code 0 is a PMT, EMM or ECM PID, which gets no node here; values 0 and 1 are the PAT and
        // the CAT.
        if (code == 0 || value <= 1)
            continue;
        // The kind sits above the 13 PID bits: 0x2011 shifts to 1, an SI PID, while 0x100000
        // shifts to 0x80 and gets the unknown caption.
        const QString label = ((code >> 13) & 0xFF) == 1 ? SiLabel(int(value)) : frm.text.UnknownPidCaption + ":";
        TreeView5->Items.AddChild(pids, label + h);
    }

    // "PMT": the programs, "*" after those put into the output.
    plat::TTreeNode* pmt = ChildWithText(ch, QStringLiteral("PMT"));
    const QString ids = frm.store.GetField(InputServiceIdText, u'\\', channel);
    if (!ids.trimmed().isEmpty()) {
        // The flag position counts from 1 and mid from 0, hence the - 1. The slice holds this
        // channel's flags only, so flags[i - 1] belongs to program i.
        const QString flags = DeviceValue(QStringLiteral("o_mux_info")).mid(pr::SelectionFlagPosition(channel, 1) - 1,
                                                                          pr::FlagsPerChannel);
        const QString names = frm.store.GetField(InputProgramNameText, u'\\', channel);
        // Counts the end marks, so text behind the last one is no program.
        const int count = int(ids.count(pr::ItemEnd));
        for (int i = 1; i <= count; ++i) {
            const QString id = frm.store.GetField(ids, pr::ItemEnd, i), name = frm.store.GetField(names, pr::ItemEnd, i);
            // A missing or short o_mux_info leaves the programs past its end unmarked.
            const bool selected = i <= flags.size() && flags[i - 1] == QLatin1Char('1');
            TreeView5->Items.AddChild(pmt, selected ? id + ":" + name.trimmed() + "*" : id + ":" + name);
        }
    }

    // "SDT": the stream's identity.
    const QString sdt = frm.store.GetField(InputSdtInfoText, u'\\', channel);
    if (!sdt.isEmpty()) {
        plat::TTreeNode* node = ChildWithText(ch, QStringLiteral("SDT"));
        // These two nodes must stay the first children of the group: AddInputServiceTagsSingleMux
        // starts at child 2 and derives the name's place from that.
        TreeView5->Items.AddChild(node, "transport_stream_id:" + frm.store.GetField(sdt, pr::ItemEnd, 1));
        TreeView5->Items.AddChild(node, "network_id:" + frm.store.GetField(sdt, pr::ItemEnd, 2));
    }
    TreeView5->Items.EndUpdate();
}

// Adds the stored program name as a tag below each service_id node of the channel's SDT group. The
// group is looked up after the events are served, since they may change the tree. A service that
// already has children is passed over, so a second call adds no second tag.
void SingleMux::AddInputServiceTagsSingleMux(int channel) {
    plat::processMessages();
    plat::TTreeNode* sdt = ChildWithText(ChannelNode(TreeView5, channel), QStringLiteral("SDT"));
    if (!sdt)
        return;
    const QString names = frm.store.GetField(InputProgramNameText, u'\\', channel);
    for (int q = 2; q < sdt->Count(); ++q) {
        plat::TTreeNode* service = sdt->Item(q);
        if (!service->Text().startsWith(QLatin1String("service_id:")) || service->HasChildren())
            continue;
        // The first two places hold the stream's identity.
        const QString name = frm.store.GetField(names, pr::ItemEnd, q - 1);
        if (!name.isEmpty())
            TreeView5->Items.AddChild(service, "tag:0x48(" + name + ")");
    }
}

// Takes the "*" off the first marked CAT entry with this id, in whichever channel it stands, and
// stops there; the same id marked further down keeps its mark. Only the node's text changes.
void SingleMux::UnmarkInputCatEntrySingleMux(const QString& id) {
    for (plat::TTreeNode* n : TreeView5->Items) {
        const QString text = n->Text();
        // The whole id: CA system 12 is not "1234*".
        if (n->Level() == 3 && n->Parent()->Text() == QLatin1String("CAT") && text.endsWith(QLatin1Char('*')) &&
            text.chopped(1) == id) {
            n->SetText(text.chopped(1));
            return;
        }
    }
}
