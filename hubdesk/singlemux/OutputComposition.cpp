// The single-channel multiplexer's output composed from its inputs: input
// programs, PIDs and CA systems sent to the output, output programs taken
// out and reordered, the output NIT and SDT switched on and off. Each
// command writes all its values in one batch, or none, before it changes a
// tree.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <cstdint>
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/singlemux/ProgramTreeNodes.h"
#include "hubdesk/singlemux/SingleMux.h"

#include <QAction>
#include <QCoreApplication>
#include <QStringList>

#include <stdexcept>
#include <tuple>

namespace pr = programrecords;
using plat::TTreeNode;

namespace {

constexpr int kSendChannels = 8;
constexpr int kHandAddedChannel = 9;
const QString kUnusedPid = QStringLiteral("1FFF");

// Thrown inside a command's batch: nothing it wrote stays, and the user is
// told why.
struct Refused {
    QString english, chinese;
};
// Thrown where a stored value cannot be read or written back: nothing the
// command wrote stays, and it ends without a word.
struct Ended {};

Refused noPid() {
    return {QStringLiteral("PID Repeat,please set other value!"), QStringLiteral("重复！请设置其它值！")};
}

std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok && !text.isEmpty() && v >= 0 ? std::optional(v) : std::nullopt;
}

// Level-1 node of the output tree whose text begins with the text.
TTreeNode* composedBranch(plat::TTreeView* tree, const QString& text) {
    TTreeNode* root = tree->Items.GetFirstNode();
    for (int i = 0; root && i < root->Count(); ++i)
        if (root->Item(i)->Text().startsWith(text))
            return root->Item(i);
    return nullptr;
}

// Whether the node is still one of the tree's.
bool inTree(plat::TTreeView* tree, const TTreeNode* node) {
    for (const TTreeNode* n : tree->Items)
        if (n == node)
            return true;
    return false;
}

// The level-2 table node above a level-3 node of the input tree.
QString inputTable(const TTreeNode* node) { return node->Parent()->Text(); }

// What a program's send decided, for the tree nodes made after the write.
struct SentStream {
    QString label; // "Video_PID:" ... "PCR:"
    QString oldPid, newPid;
};

} // namespace

// ----- Send of the input tree ------------------------------------------------------------------

void SingleMux::Send1Click() {
    TTreeNode* node = TreeView5->Selected();
    if (!node || node->Level() != 3)
        return;
    {
        // The command serves events while it waits: the page's items stay
        // off, and no Read, Search or second Send starts meanwhile.
        const PageCommand command(*this, [this] { Send1Click(); }, QStringLiteral("Send1Click"));
        if (!command.started())
            return;
        const QString table = inputTable(node);
        try {
            if (table == QLatin1String("PMT"))
                SendInputProgram(node);
            else if (table == QLatin1String("PIDs"))
                SendInputPid(node);
            else if (table == QLatin1String("CAT"))
                SendInputCaSystem(node);
        } catch (const Refused& r) {
            frm.text.Say(r.english, r.chinese);
        } catch (const Ended&) {
        }
    }
    Send1->setEnabled(false);
}

bool SingleMux::SendInputProgram(TTreeNode* node) {
    MuxPrograms& mux = frm.parts.mux();
    const int c = node->Parent()->Parent()->Index() + 1;
    const int p = node->Index() + 1;
    TreeView6->SetSelected(TreeView6->Items.GetFirstNode());
    if (c < 1 || c > kSendChannels || p < 1 || p > pr::FlagsPerChannel || mux.IsProgramSelected(c, p) ||
        node->Text().endsWith(QLatin1Char('*')))
        return false;
    auto item = [&](const char* key) { return mux.ProgramValue(QString::fromLatin1(key), c, p); };
    auto write = [&](const char* key, const QString& value) {
        if (!mux.WriteProgramItems({{QString::fromLatin1(key), c, p, value}}))
            throw Ended{};
    };
    auto search = [&](int kind, const QString& oldPid) {
        const std::optional<QString> pid = mux.SearchProgramOutputPidSingleMux(c, p, kind, oldPid);
        if (!pid)
            throw noPid();
        return *pid;
    };
    auto addOutputPid = [&](const QString& pid) {
        if (!mux.AddOutputPid(c, pid))
            throw Ended{};
    };
    // A stream PID the channel's programs in the output use already keeps
    // the output PID they have for it.
    auto sendStream = [&](int kind, const QString& oldPid, const QString& current) {
        const QString newPid = mux.IsOldPidFree(c, oldPid) || current.isEmpty()
                                   ? (kind == 2 && oldPid == kUnusedPid ? kUnusedPid : search(kind, oldPid))
                                   : current;
        addOutputPid(newPid);
        if (!mux.PropagatePidChange(c, oldPid, newPid))
            throw Ended{};
        return newPid;
    };

    const QStringList numbersBefore = frm.state.OutputProgramNumberTable;
    QString serviceId;
    QList<SentStream> streams;
    try {
        plat::IniBatch batch(frm.store.SettingsPath);
        // 1. The service id, apart from the other channels' and free. An
        // input service id that is no number ends the command.
        const std::optional<int> inputId = wholeNumber(item("O_Service_Id"));
        if (!inputId)
            return false;
        int s = *inputId + 10 * (c - 1);
        while (s < 65535 && IsServiceIdTaken(QString::number(s)))
            ++s;
        serviceId = QString::number(s);
        // Without a free entry the table does not record it.
        mux.TakeOutputProgramNumber(serviceId);
        write("N_Service_Id", serviceId);

        // 2. PMT PID.
        const QString pmtPid = search(1, item("O_pmt_pid"));
        write("N_pmt_pid", pmtPid);
        addOutputPid(pmtPid);

        // 3. PCR (a program without one keeps its output value), 4. video.
        const QString pcr = item("O_pcr_pid");
        if (!pcr.isEmpty())
            write("N_pcr_pid", sendStream(2, pcr, item("N_pcr_pid")));
        const QString video = item("O_video_pid");
        if (!video.isEmpty())
            write("N_video_pid", sendStream(3, video, item("N_video_pid")));

        // 5. audio, 6. ECM, 7. private PIDs, each in its list's order.
        for (const auto& [kind, in, out] : {std::tuple{4, "O_audio_pid", "N_audio_pid"},
                                            std::tuple{6, "O_ECM_PID", "N_ECM_PID"},
                                            std::tuple{5, "O_Pri_PID", "N_Pri_PID"}}) {
            const QStringList olds = mux.ProgramSubValues(QString::fromLatin1(in), c, p);
            QString list;
            for (int i = 0; i < olds.size(); ++i) {
                const QStringList current = mux.ProgramSubValues(QString::fromLatin1(out), c, p);
                list += sendStream(kind, olds[i], current.value(i)) + pr::SubItemEnd;
            }
            write(out, list);
        }

        // 8. Output order: after the programs the "PMT" branch shows.
        const TTreeNode* pmt = composedBranch(TreeView6, QStringLiteral("PMT"));
        const int n = pmt ? pmt->Count() : 0;
        QStringList channels = pr::Items(mux.ReadValue(QStringLiteral("o_i_td")));
        QStringList positions = pr::Items(mux.ReadValue(QStringLiteral("o_i_pg")));
        channels.insert(std::min<qsizetype>(n, channels.size()), QString::number(c - 1));
        positions.insert(std::min<qsizetype>(n, positions.size()), QString::number(p - 1));
        // 10. The input program's selection flag.
        QString flags = mux.ReadValue(QStringLiteral("o_mux_info"));
        if (flags.size() < kSendChannels * pr::FlagsPerChannel)
            flags = flags.leftJustified(kSendChannels * pr::FlagsPerChannel, QLatin1Char('0'));
        flags[pr::SelectionFlagPosition(c, p) - 1] = QLatin1Char('1');
        if (!mux.WriteProgramItems({}, {{QStringLiteral("o_i_td"), pr::JoinItems(channels)},
                                        {QStringLiteral("o_i_pg"), pr::JoinItems(positions)},
                                        {QStringLiteral("o_mux_info"), flags}}))
            throw Ended{};

        // The nodes show the PIDs as stored.
        const QString newVideo = item("N_video_pid");
        if (!video.isEmpty())
            streams.append({frm.text.VideoPidCaption + ":", video, newVideo});
        for (const auto& [label, in, out] : {std::tuple{frm.text.AudioPidCaption, "O_audio_pid", "N_audio_pid"},
                                             std::tuple{frm.text.PrivatePidCaption, "O_Pri_PID", "N_Pri_PID"}}) {
            const QStringList olds = mux.ProgramSubValues(QString::fromLatin1(in), c, p);
            const QStringList news = mux.ProgramSubValues(QString::fromLatin1(out), c, p);
            for (int i = 0; i < olds.size(); ++i)
                streams.append({label + ":", olds[i], news.value(i)});
        }
        if (!pcr.isEmpty())
            streams.append({QStringLiteral("PCR:"), pcr, item("N_pcr_pid")});
        batch.commit();
    } catch (...) {
        frm.state.OutputProgramNumberTable = numbersBefore;
        throw;
    }

    // 9. The output tree.
    const QString channel = QString::number(c);
    if (TTreeNode* pmt = composedBranch(TreeView6, QStringLiteral("PMT")))
        TreeView6->Items.AddChild(pmt, channel + "-" + node->Text());
    if (TTreeNode* pids = composedBranch(TreeView6, QStringLiteral("PIDs")))
        for (const SentStream& st : streams)
            TreeView6->Items.AddChild(pids, channel + "-" + st.label + st.oldPid + "->" + st.newPid);
    QString name = item("Pro_Name");
    if (c == 1 && p == 1)
        name = name.mid(1);
    if (TTreeNode* sdt = composedBranch(TreeView6, QStringLiteral("SDT")); sdt && !name.isEmpty()) {
        TTreeNode* service = TreeView6->Items.AddChild(sdt, "service_id:" + serviceId);
        programtree::KeepServiceProgram(service, c, p);
        TreeView6->Items.AddChild(service, "tag:0x48(" + name + ")");
        QString tags;
        try {
            tags = ListProgramDescriptorTags(c, p);
        } catch (const std::exception&) {
            tags.clear(); // descriptors that cannot be read show no tag
        }
        programtree::AddDescriptorTagNodes(TreeView6, service, pr::Items(tags));
    }
    // 11. The input program marked.
    node->SetText(node->Text() + "*");
    ++OutputProgramCount;
    return true;
}

bool SingleMux::SendInputPid(TTreeNode* node) {
    MuxPrograms& mux = frm.parts.mux();
    const int c = node->Parent()->Parent()->Index() + 1;
    const QString text = node->Text();
    if (c < 1 || c > kSendChannels || text.endsWith(QLatin1Char('*')))
        return false;
    const QString channel = QString::number(c);
    QString label, oldPid, newPid;
    bool passedTable = true;
    if (text.startsWith(QLatin1String("NIT")) || text.startsWith(QLatin1String("EIT"))) {
        label = text.left(3) + ":";
        oldPid = text.mid(4, 4);
    } else if (text.startsWith(QLatin1String("TDT/TOT")) || text.startsWith(QLatin1String("SDT/BAT"))) {
        label = text.left(7) + ":";
        oldPid = text.mid(8, 4);
    } else {
        passedTable = false;
        oldPid = text.right(4);
    }
    const int64_t value = SettingsStore::HexToInt(oldPid);
    if (value < 0 || value > 0x1FFF || oldPid.size() != 4)
        throw Ended{};
    oldPid = programtree::PidText(int(value));
    if (passedTable) {
        // A table passes through on its own PID.
        newPid = oldPid;
        if (!mux.AddPassPid(c, oldPid + newPid))
            throw Ended{};
        TreeView6->Items.AddChild(composedBranch(TreeView6, QStringLiteral("PIDs")),
                                  channel + "-" + label + text.mid(label.size(), 4) + "->" + newPid);
    } else {
        const std::optional<QString> allocated =
            mux.AllocateOutputPidSingleMux(c - 1, oldPid, int(value) + 16 * (c - 1));
        if (!allocated)
            throw noPid();
        newPid = *allocated;
        const QString device = frm.link.DeviceSection();
        frm.link.WaitMs(50);
        // Another device chosen, or the node gone, while the window served
        // events: nothing was written, and nothing is.
        if (frm.link.DeviceSection() != device || !inTree(TreeView5, node))
            return false;
        plat::IniBatch batch(frm.store.SettingsPath);
        if (!mux.AddPassPid(c, oldPid + newPid) || !mux.PropagatePidChangeSingleMux(c, oldPid, newPid) ||
            !mux.AddOutputPid(c, newPid)) {
            batch.discard();
            throw Ended{};
        }
        batch.commit();
        TreeView6->Items.AddChild(composedBranch(TreeView6, QStringLiteral("PIDs")),
                                  channel + "-" + text + "->" + newPid);
    }
    node->SetText(text.trimmed() + "*");
    return true;
}

bool SingleMux::SendInputCaSystem(TTreeNode* node) {
    const int c = node->Parent()->Parent()->Index() + 1;
    const int e = node->Index() + 1;
    const QString text = node->Text();
    // The same CA system from another channel is in the output already.
    if (text.endsWith(QLatin1Char('*')) || FindCatNodeSingleMux(text) != 0)
        return false;
    if (!frm.parts.mux().AddOutputCaSystemSingleMux(c, e))
        throw Ended{};
    TreeView6->Items.AddChild(composedBranch(TreeView6, QStringLiteral("CAT")), text);
    node->SetText(text + "*");
    return true;
}

// ----- Commands of the output tree -------------------------------------------------------------

void SingleMux::Send2Click() {
    TTreeNode* node = TreeView6->Selected();
    if (!node || node->Level() != 1 || !frm.tree.DeviceNodeSelected())
        return;
    const QString text = node->Text();
    if (text != QLatin1String("NIT") && text != QLatin1String("SDT"))
        return;
    frm.parts.mux().WriteValue(text == QLatin1String("NIT") ? QStringLiteral("nitsw") : QStringLiteral("sdtsw"),
                         QStringLiteral("1"));
    node->SetText(text + "*");
    Disable2->setVisible(true);
    Send2->setVisible(false);
}

void SingleMux::Disable2Click() {
    TTreeNode* node = TreeView6->Selected();
    if (!node || !frm.tree.DeviceNodeSelected())
        return;
    const QString text = node->Text();
    if (node->Level() == 1 && (text == QLatin1String("NIT*") || text == QLatin1String("SDT*"))) {
        frm.parts.mux().WriteValue(text == QLatin1String("NIT*") ? QStringLiteral("nitsw") : QStringLiteral("sdtsw"),
                             QStringLiteral("0"));
        node->SetText(text.chopped(1));
        Disable2->setVisible(false);
        Send2->setVisible(true);
        return;
    }
    const HeldSelection held(frm.tree, node);
    plat::processMessages();
    // The node may have gone while events were served, or another device
    // been clicked.
    node = held.Again();
    if (!node || node->Level() != 2 || node->Parent()->Text() != QLatin1String("PMT"))
        return;
    MuxPrograms& mux = frm.parts.mux();
    const int k = node->Index() + 1;
    QStringList channels = pr::Items(mux.ReadValue(QStringLiteral("o_i_td")));
    QStringList positions = pr::Items(mux.ReadValue(QStringLiteral("o_i_pg")));
    // An order item that is no number ends the command.
    const std::optional<int> ci = wholeNumber(channels.value(k - 1)), pi = wholeNumber(positions.value(k - 1));
    if (!ci || !pi || *ci >= kHandAddedChannel)
        return;
    const int c = *ci + 1, p = *pi + 1;
    auto item = [&](const char* key) { return mux.ProgramValue(QString::fromLatin1(key), c, p); };
    auto subs = [&](const char* key) { return mux.ProgramSubValues(QString::fromLatin1(key), c, p); };
    const QString serviceId = item("N_Service_Id");
    // The program's pairs of input and output PIDs, as its nodes show them.
    QList<std::pair<QString, QString>> pairs{{item("O_video_pid"), item("N_video_pid")},
                                             {item("O_pcr_pid"), item("N_pcr_pid")}};
    for (const auto& [in, out] : {std::pair{"O_audio_pid", "N_audio_pid"}, std::pair{"O_Pri_PID", "N_Pri_PID"}}) {
        const QStringList olds = subs(in), news = subs(out);
        for (int i = 0; i < olds.size(); ++i)
            pairs.append({olds[i], news.value(i)});
    }
    {
        plat::IniBatch batch(frm.store.SettingsPath);
        QList<QPair<QString, QString>> values;
        if (c <= kSendChannels) {
            QString flags = mux.ReadValue(QStringLiteral("o_mux_info"));
            const int at = pr::SelectionFlagPosition(c, p) - 1;
            if (at < flags.size())
                flags[at] = QLatin1Char('0');
            values.append({QStringLiteral("o_mux_info"), flags});
        }
        channels.removeAt(k - 1);
        positions.removeAt(k - 1);
        channels.append(QString());
        positions.append(QString());
        values.append({QStringLiteral("o_i_td"), pr::JoinItems(channels)});
        values.append({QStringLiteral("o_i_pg"), pr::JoinItems(positions)});
        // A PID the channel's list does not hold has nothing to leave.
        QStringList pids{item("N_pmt_pid"), item("N_pcr_pid"), item("N_video_pid")};
        pids += subs("N_audio_pid") + subs("N_Pri_PID") + subs("N_ECM_PID");
        for (const QString& pid : pids)
            mux.RemoveOutputPid(c, pid);
        if (!mux.WriteProgramItems({}, values)) {
            batch.discard();
            return;
        }
        batch.commit();
    }
    CopyProgramDescriptorItemSingleMux(c, p);
    mux.FreeOutputProgramNumber(serviceId);
    --OutputProgramCount;

    node->Delete();
    // The input program without its mark, under its own (input) name.
    if (c <= kSendChannels)
        if (TTreeNode* ch = programtree::ChannelNode(TreeView5, c))
            if (TTreeNode* pmt = programtree::ChildWithText(ch, QStringLiteral("PMT")); pmt && p <= pmt->Count()) {
                const QString name = item("Pro_Name");
                pmt->Item(p - 1)->SetText(item("O_Service_Id") + ":" + (c == 1 && p == 1 ? name.mid(1) : name));
            }
    // Its PID nodes, by channel and pair.
    const QString channel = QString::number(c);
    if (TTreeNode* pids = composedBranch(TreeView6, QStringLiteral("PIDs")))
        for (int i = 0; i < pids->Count();) {
            const QString t = pids->Item(i)->Text();
            const std::pair<QString, QString> pair{t.right(10).left(4), t.right(4)};
            if (t.left(1) == channel && pairs.contains(pair))
                pids->Item(i)->Delete();
            else
                ++i;
        }
    // Its service, the node that stands for this program.
    if (TTreeNode* sdt = composedBranch(TreeView6, QStringLiteral("SDT")))
        for (int i = 0; i < sdt->Count(); ++i)
            if (programtree::ServiceProgramOf(sdt->Item(i)) == std::pair(c, p)) {
                sdt->Item(i)->Delete();
                break;
            }
}

void SingleMux::Up1Click() {
    TTreeNode* node = TreeView6->Selected();
    if (!node || node->Level() != 2 || node->Parent()->Text() != QLatin1String("PMT"))
        return;
    const int k = node->Index();
    if (k == 0 || !MoveOutputProgramSingleMux(k + 1, 0))
        return;
    TTreeNode* moved = TreeView6->Items.Insert(node->Parent()->Item(k - 1), node->Text());
    node->Delete();
    TreeView6->SetSelected(moved);
    RebuildOutputSdtSingleMux();
}

void SingleMux::Down1Click() {
    TTreeNode* node = TreeView6->Selected();
    if (!node || node->Level() != 2 || node->Parent()->Text() != QLatin1String("PMT"))
        return;
    const int k = node->Index();
    // The last two stay: moving the last one up gives the same order.
    if (k > OutputProgramCount - 3 || k + 2 >= node->Parent()->Count() ||
        !MoveOutputProgramSingleMux(k + 1, 1))
        return;
    TTreeNode* moved = TreeView6->Items.Insert(node->Parent()->Item(k + 2), node->Text());
    node->Delete();
    TreeView6->SetSelected(moved);
    RebuildOutputSdtSingleMux();
}

void SingleMux::Add_programClick() {
    const TTreeNode* node = TreeView6->Selected();
    if (!node || node->Level() != 1 || node->Text() != QLatin1String("PMT"))
        return;
    // The output program count stays: only "Send" and "Disable" move it.
    AddUnknownProgramSingleMux();
    Add_program->setEnabled(false);
}

void SingleMux::private_descriptorClick() {
    const TTreeNode* node = TreeView6->Selected();
    if (!node || node->Level() < 1 || !frm.tree.DeviceNodeSelected())
        return;
    const TTreeNode* branch = node;
    while (branch->Level() > 1)
        branch = branch->Parent();
    if (node->Level() == 2 && branch->Text().startsWith(QLatin1String("SDT")) &&
        node->Text().startsWith(QLatin1String("service_id:")))
        AddProgramDescriptorSingleMux();
    else
        frm.parts.nit().editor(NitPage::SingleMux).AddPrivateDescriptor();
}

// ----- Delete ------------------------------------------------------------------------------------

void SingleMux::DeleteClick() {
    TTreeNode* node = TreeView6->Selected();
    if (!node || node->Level() < 2 || !frm.tree.DeviceNodeSelected())
        return;
    const TTreeNode* branch = node;
    while (branch->Level() > 1)
        branch = branch->Parent();
    const QString b = branch->Text();
    const QString text = node->Text();
    MuxPrograms& mux = frm.parts.mux();
    // The values change first, all or none; the node goes only then.
    try {
        if (b.startsWith(QLatin1String("NIT"))) {
            frm.parts.nit().editor(NitPage::SingleMux).DeleteNitNode();
        } else if (b == QLatin1String("CAT") && node->Level() == 2) {
            if (!mux.RemoveOutputCaSystemSingleMux(node->Index() + 1))
                throw Ended{};
            UnmarkInputCatEntrySingleMux(text);
            node->Delete();
        } else if (b.startsWith(QLatin1String("SDT")) && node->Level() == 3 &&
                   !text.startsWith(QLatin1String("tag:0x48"))) {
            // The program the service node stands for.
            const auto program = programtree::ServiceProgramOf(node->Parent());
            const std::optional<int> n = programtree::DescriptorNumberOf(node);
            if (!program || !n || !ReplaceProgramDescriptor(QString(), program->first, *n, program->second))
                throw Ended{};
            // The program's later descriptors move up one.
            for (int i = 0; i < node->Parent()->Count(); ++i) {
                TTreeNode* other = node->Parent()->Item(i);
                if (const std::optional<int> m = programtree::DescriptorNumberOf(other); m && *m > *n)
                    programtree::KeepDescriptorNumber(other, *m - 1);
            }
            node->Delete();
        } else if (b == QLatin1String("PIDs") && node->Level() == 2) {
            DeleteOutputPidNode(node);
        }
    } catch (const Ended&) {
        // The node stays, and nothing was stored.
    } catch (const plat::EIniFileException& e) {
        frm.text.Say(e.message(), e.message());
    }
}

void SingleMux::DeleteOutputPidNode(TTreeNode* node) {
    MuxPrograms& mux = frm.parts.mux();
    const QString text = node->Text();
    const std::optional<int> c = wholeNumber(text.left(1));
    if (!c || *c < 1 || *c > kHandAddedChannel || text.size() < 12)
        throw Ended{};
    const QString oldPid = text.right(10).left(4), newPid = text.right(4);
    const bool table = QStringList{"NIT:", "EIT:"}.contains(text.mid(2, 4)) ||
                       QStringList{"TDT/TOT:", "SDT/BAT:"}.contains(text.mid(2, 8));
    {
        plat::IniBatch batch(frm.store.SettingsPath);
        bool written = mux.RemovePassPid(*c, oldPid + newPid);
        // A stream PID leaves its programs' output lists too.
        if (!table)
            written = written && mux.NullOutputPid(*c, newPid) && mux.RemoveOutputPid(*c, newPid);
        if (!written) {
            batch.discard();
            throw Ended{};
        }
        batch.commit();
    }
    if (TTreeNode* ch = programtree::ChannelNode(TreeView5, *c))
        for (int t = 0; t < ch->Count(); ++t)
            for (int i = 0; i < ch->Item(t)->Count(); ++i) {
                TTreeNode* in = ch->Item(t)->Item(i);
                const QString inText = in->Text();
                if (inText.endsWith(QLatin1Char('*')) &&
                    (table ? inText.left(4) == text.mid(2, 4) : inText.endsWith(oldPid + "*")))
                    in->SetText(inText.chopped(1));
            }
    node->Delete();
}
