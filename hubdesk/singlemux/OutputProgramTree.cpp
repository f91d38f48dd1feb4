// The single-channel multiplexer's output tree: the output programs, the
// SDT with its services' descriptor tags, the NIT, the PID map read back
// from the device and the CAT; the PID map's pass-through and output PIDs
// and stream sources go into the device's values on the way.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/SectionRecords.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <vector>
#include <cstdint>
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/singlemux/InputPidClasses.h"
#include "hubdesk/singlemux/ProgramTreeNodes.h"
#include "hubdesk/singlemux/SingleMux.h"

#include <QCoreApplication>
#include <QHash>

#include <map>
#include <memory>
#include <optional>

namespace pr = programrecords;
using namespace programtree;

namespace {

constexpr int kAddedByHand = 9;
constexpr int kUnknownKind = 128;

// Level-1 node of the output tree: the whole text, or its first three
// characters for the branches that may read "SDT*" and "NIT*".
plat::TTreeNode* branch(plat::TTreeView* tree, const QString& text, bool prefix = false) {
    plat::TTreeNode* root = tree->Items.GetFirstNode();
    for (int i = 0; root && i < root->Count(); ++i) {
        plat::TTreeNode* n = root->Item(i);
        if (prefix ? n->Text().startsWith(text) : n->Text() == text)
            return n;
    }
    return nullptr;
}

// The decoded fields of a PID map word.
struct MapWord {
    int kind, channel, oldPid, newPid;
};
MapWord decode(uint32_t w) {
    // The channel field is read in three bits: channel 8 (programs added by
    // hand) reads as 0.
    return {int(w >> 30), int((w >> 26) & 7), int((w >> 13) & 0x1FFF), int(w & 0x1FFF)};
}

// The first name of CH1 is stored behind a guard character.
QString shownName(const MuxPrograms::OutputProgram& p, const QString& name) {
    return p.channel == 1 && p.program == 1 ? name.mid(1) : name;
}

bool isPassedTable(const QString& label) {
    return label == QLatin1String("NIT:") || label == QLatin1String("EIT:") || label == QLatin1String("TDT/TOT:") ||
           label == QLatin1String("SDT/BAT:");
}

} // namespace

void SingleMux::BuildOutputTreeSingleMux() {
    plat::processMessages();
    plat::TTreeNode* root = TreeView6->Items.GetFirstNode();
    for (int i = 0; root && i < root->Count(); ++i)
        root->Item(i)->DeleteChildren();

    MuxPrograms& mux = frm.parts.mux();
    // The values written below are read again by what follows: one parsed
    // copy of the file serves them all, and reaches the file at the end of
    // the step.
    std::optional<plat::IniBatch> batch(std::in_place, frm.store.SettingsPath);
    // Items that are no numbers end the list: the programs before them count.
    const QList<MuxPrograms::OutputProgram> programs = mux.OutputProgramList();
    OutputProgramCount = int(programs.size());
    auto value = [this](const char* key) { return DeviceValue(QLatin1String(key)); };
    const QString serviceIds = value("O_Service_Id"), outServiceIds = value("N_Service_Id"),
                  inputNames = value("O_Pro_Name"), names = value("Pro_Name");

    TreeView6->Items.BeginUpdate();
    plat::TTreeNode* pmt = branch(TreeView6, QStringLiteral("PMT"));
    for (const MuxPrograms::OutputProgram& p : programs) {
        if (p.channel >= kAddedByHand)
            TreeView6->Items.AddChild(pmt, "Add-" + pr::Item(outServiceIds, p.channel, p.program) + ":" +
                                               pr::Item(names, p.channel, p.program));
        else
            TreeView6->Items.AddChild(pmt, QString::number(p.channel) + "-" +
                                               pr::Item(serviceIds, p.channel, p.program) + ":" +
                                               shownName(p, pr::Item(inputNames, p.channel, p.program)));
    }

    FillOutputSdtBranch();
    TreeView6->Items.EndUpdate();
    batch->commit();

    RebuildOutputNitTreeSingleMux();

    batch.emplace(frm.store.SettingsPath);

    // "PIDs": the PID map, with the pass-through and output PIDs it shows
    // and the marks on the input tree.
    plat::TTreeNode* pidsBranch = branch(TreeView6, QStringLiteral("PIDs"));
    const PidClassesOfFill fill(*this);
    // The input tree's level-3 nodes by channel and their texts' first and
    // last four characters, looked up once; a "*" added since changes the
    // last four, which each use checks again.
    QHash<QString, std::vector<plat::TTreeNode*>> byHead, byHeadAndTail;
    for (int c = 1; c <= 8; ++c)
        if (plat::TTreeNode* ch = ChannelNode(TreeView5, c))
            for (int t = 0; t < ch->Count(); ++t)
                for (int i = 0; i < ch->Item(t)->Count(); ++i) {
                    plat::TTreeNode* n = ch->Item(t)->Item(i);
                    const QString text = n->Text(), head = QString::number(c) + '|' + text.left(4);
                    byHead[head].push_back(n);
                    byHeadAndTail[head + '|' + text.right(4)].push_back(n);
                }
    auto mark = [&](int channel, const QString& label, const QString& oldPid) {
        const QString head = QString::number(channel) + '|' + label.left(4);
        if (oldPid.isEmpty()) {
            for (plat::TTreeNode* n : byHead.value(head))
                n->SetText(n->Text() + "*");
            return;
        }
        for (plat::TTreeNode* n : byHeadAndTail.value(head + '|' + oldPid))
            if (n->Text().right(4) == oldPid)
                n->SetText(n->Text() + "*");
    };
    // Pass-through and output PIDs in map order, written once a channel:
    // nothing in this step reads them back.
    std::map<int, QStringList> passed, outputs;
    TreeView6->Items.BeginUpdate();
    for (const QString& item : pr::Items(MapWordText)) {
        bool ok = false;
        const uint32_t w = item.toUInt(&ok);
        if (!ok)
            continue;
        const MapWord word = decode(w);
        const int channel = word.channel + 1;
        const QString oldPid = PidText(word.oldPid), newPid = PidText(word.newPid);
        uint32_t p = ClassifyInputPid(channel, oldPid);
        int k = int((p >> 13) & 0xFF);
        if (k == kUnknownKind && word.channel == 0) {
            p = ClassifyInputPid(kAddedByHand, oldPid);
            k = int((p >> 13) & 0xFF);
        }
        QString label;
        switch (k) {
        case 1: label = SiLabel(word.oldPid); break;
        case 2: label = QStringLiteral("PCR:"); break;
        case 3: label = frm.text.VideoPidCaption + ":"; break;
        case 4: label = frm.text.AudioPidCaption + ":"; break;
        case 5: label = frm.text.PrivatePidCaption + ":"; break;
        case kUnknownKind: label = frm.text.UnknownPidCaption + ":"; break;
        default: break;
        }
        mux.UpdatePidSourceSingleMux(k, word.channel, oldPid, newPid);
        if (p != 0 && word.oldPid > 1 && FindPidsNodeSingleMux(channel, newPid) == 0)
            TreeView6->Items.AddChild(pidsBranch, QString::number(channel) + "-" + label + oldPid + "->" + newPid);
        if (isPassedTable(label)) {
            passed[channel] << oldPid + newPid;
            mark(channel, label, QString());
            continue;
        }
        if (word.kind == 1) {
            passed[channel] << oldPid + newPid;
            outputs[channel] << newPid;
        }
        // A word without a label (a PMT, EMM or ECM PID) marks nothing.
        if (!label.isEmpty())
            mark(channel, label, oldPid);
    }

    for (const auto& [channel, entries] : passed)
        mux.AddPassPids(channel, entries);
    for (const auto& [channel, pids] : outputs)
        mux.AddOutputPids(channel, pids);

    plat::TTreeNode* cat = branch(TreeView6, QStringLiteral("CAT"));
    const QString caIds = value("OUT_CA_Sys_ID");
    if (!caIds.trimmed().isEmpty())
        for (const QString& id : pr::Items(caIds))
            TreeView6->Items.AddChild(cat, id);
    TreeView6->Items.EndUpdate();
    batch->commit();
}

void SingleMux::FillOutputSdtBranch() {
    plat::TTreeNode* sdt = branch(TreeView6, QStringLiteral("SDT"), true);
    if (!sdt)
        return;
    sdt->DeleteChildren();
    MuxPrograms& mux = frm.parts.mux();
    const QList<MuxPrograms::OutputProgram> programs = mux.OutputProgramList();
    const QString outServiceIds = DeviceValue(QStringLiteral("N_Service_Id")), names = DeviceValue(QStringLiteral("Pro_Name"));
    const QString sdtInfo = DeviceValue(QStringLiteral("OUT_SDT_INFO"));
    if (!programs.isEmpty() && !sdtInfo.isEmpty()) {
        TreeView6->Items.AddChild(sdt, "transport_stream_id:" + frm.store.GetField(sdtInfo, pr::ItemEnd, 1));
        TreeView6->Items.AddChild(sdt, "network_id:" + frm.store.GetField(sdtInfo, pr::ItemEnd, 2));
    }
    // Each program's service node, kept with its program, so its tags go
    // under its own service and its editors find that program.
    std::vector<plat::TTreeNode*> services;
    for (const MuxPrograms::OutputProgram& p : programs) {
        plat::TTreeNode* service = nullptr;
        if (!pr::ChannelEntry(names, p.channel).trimmed().isEmpty()) {
            service = TreeView6->Items.AddChild(sdt, "service_id:" + pr::Item(outServiceIds, p.channel, p.program));
            KeepServiceProgram(service, p.channel, p.program);
        }
        services.push_back(service);
    }
    if (TMyIniFile(frm.store.SettingsPath).ReadString(frm.link.DeviceSection(), QStringLiteral("sdtsw"), QStringLiteral("1")) ==
        QLatin1String("1"))
        sdt->SetText(QStringLiteral("SDT*"));
    if (programs.isEmpty()) {
        TreeView6->Items.AddChild(sdt, QStringLiteral("transport_stream_id:1"));
        TreeView6->Items.AddChild(sdt, QStringLiteral("network_id:0001"));
        mux.WriteValue(QStringLiteral("OUT_SDT_INFO"), QStringLiteral("1,0001"));
    }
    for (qsizetype m = 0; m < programs.size(); ++m) {
        const MuxPrograms::OutputProgram& p = programs[m];
        const QString name = pr::Item(names, p.channel, p.program);
        if (!services[m] || name.isEmpty())
            continue;
        TreeView6->Items.AddChild(services[m], "tag:0x48(" + shownName(p, name) + ")");
        AddDescriptorTagNodes(TreeView6, services[m], pr::Items(ListProgramDescriptorTags(p.channel, p.program)));
    }
}

void SingleMux::BuildOutputProgramTreeSingleMux() {
    BuildOutputTreeSingleMux();
}

int SingleMux::FindPidsNodeSingleMux(int c, const QString& pid) const {
    // The "PIDs" entries are the level-2 nodes below a branch whose text
    // begins "PIDs"; the first in tree order that matches.
    const QString channel = QString::number(c);
    const plat::TTreeNode* root = TreeView6->Items.GetFirstNode();
    for (int b = 0; root && b < root->Count(); ++b) {
        const plat::TTreeNode* pids = root->Item(b);
        if (!pids->Text().startsWith(QLatin1String("PIDs")))
            continue;
        for (int i = 0; i < pids->Count(); ++i) {
            const plat::TTreeNode* n = pids->Item(i);
            const QString text = n->Text();
            if (pid.size() == 4 && text.endsWith(pid) && text.startsWith(channel))
                return n->AbsoluteIndex();
        }
    }
    return 0;
}
