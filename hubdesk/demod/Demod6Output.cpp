// The six-channel demodulator's output: the tree rebuilt from the keys
// ("Read Out"), a value edited, a program deleted, the output sent.
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "common/HexText.h"
#include <cstdint>
#include "hubdesk/demod/DemodFrames.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/demod/DemodText.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "platform/Codepage.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/SocketError.h"
#include "platform/TreeView.h"

#include <QPoint>
#include <QSet>
#include <QVariant>

using demod::Entry;
using demod::Items;

namespace {

// Item p of entry c of a stored value.
QString ProgramItem(const QString& value, int c, int p) {
    // Both counts start at 1: c 2 and p 3 give the third comma item of channel 2's entry.
    return SettingsStore::GetField(Entry(value, c), QLatin1Char(','), p);
}

// A PID as the output takes it: four hex digits from 0020 to 1FFE.
bool IsOutputPidText(const QString& text) {
    // The length is tested first, so "20" is refused and "0020" taken. A negative result of
    // HexToInt(), which the program number check below treats as bad text, falls under the lower
    // limit here.
    if (text.size() != 4)
        return false;
    const int64_t v = SettingsStore::HexToInt(text);
    return v >= 0x20 && v <= 0x1FFE;
}

bool BreaksList(const QString& text) {
    // Names are stored inside lists joined by these characters. One of them within a name would
    // split it and shift every item after it to the wrong program.
    return text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('\\')) || text.contains(QLatin1Char(';'));
}

} // namespace

namespace {

// Qt leaves the roles from UserRole upwards to the application, so this one does not collide with
// the item's text or icon.
constexpr int SourceRole = Qt::UserRole + 1;

} // namespace

void Demod6Page::SetOutputSource(plat::TTreeNode* program, int c, int p) {
    // A QPoint serves as a ready pair for QVariant: x is the channel c, y the program p, both from
    // 1. The node's own index cannot replace them, since the output shows only the selected
    // programs: its first node may be program 5 of channel 2.
    program->setData(0, SourceRole, QPoint(c, p));
}

// Gives nullopt for a null node and for a node that never got a source, so callers can pass what
// they found and test only the result.
std::optional<std::pair<int, int>> Demod6Page::OutputSource(const plat::TTreeNode* program) {
    const QVariant v = program ? program->data(0, SourceRole) : QVariant();
    if (!v.isValid())
        return std::nullopt;
    const QPoint at = v.toPoint();
    return std::pair{at.x(), at.y()};
}

// Rebuilds the output tree from the stored keys, but does more than show: it enters the PIDs in
// the output list, carries input to output PID changes through mux, and writes o_i_td and o_i_pg.
// Calling it just to repaint therefore also changes the stored settings.
void Demod6Page::ShowDemodOutputPrograms() {
    plat::TTreeNode* root = OutputRoot();
    TreeView361->Items.BeginUpdate();
    root->DeleteChildren();
    const QString name = Section();
    MuxPrograms& mux = frm.parts.mux();
    const plat::IniBatch batch(frm.store.SettingsPath);
    TMyIniFile ini(frm.store.SettingsPath);
    auto value = [&](const char* key) { return ini.ReadString(name, QString::fromLatin1(key), QString()); };
    const QString flags = value("o_mux_info");
    int n = 0;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 70; ++j) {
            // o_mux_info is one string of 70 flags per channel. Program 5 of channel 2 has i 1 and
            // j 4 and so stands at 74. Past the end mid() gives an empty string, so a short or
            // missing value simply means "not selected".
            if (flags.mid(70 * i + j, 1) != QLatin1String("1"))
                continue;
            // n numbers the output programs through all six channels without gaps and is for
            // display only; c and p say where the program's data lie.
            ++n;
            const int c = i + 1, p = j + 1;
            auto item = [&](const char* key) { return ProgramItem(value(key), c, p); };
            plat::TTreeNode* program = TreeView361->Items.AddChild(
                root, frm.text.ProgramCaption + QString::number(n) + QStringLiteral("  ") + item("Pro_Name"));
            // BitBtn39Click() and TreeView361DblClick() depend on this mark; without it they do
            // nothing for the program.
            SetOutputSource(program, c, p);
            auto add = [&](const QString& text) { return TreeView361->Items.AddChild(program, text); };
            add(frm.text.ProgramNoCaption + QLatin1Char(':') + item("N_Pro_No"));
            add(frm.text.ProgramNameCaption + QLatin1Char(':') + item("Pro_Name"));
            add(frm.text.ProviderCaption + QLatin1Char(':') + item("Provider"));
            add(QStringLiteral("PMT_PID:") + item("N_pmt_pid"));
            mux.AddOutputPid(c, item("N_pmt_pid"));
            add(QStringLiteral("PCR_PID:") + item("N_pcr_pid"));
            mux.AddOutputPid(c, item("N_pcr_pid"));
            // The O_ keys hold the input PIDs and the N_ keys the output PIDs. With no input PID
            // there is nothing to map from, so only the output list is served.
            if (!item("O_pcr_pid").isEmpty())
                mux.PropagatePidChange(c, item("O_pcr_pid"), item("N_pcr_pid"));
            add(frm.text.VideoPidCaption + QLatin1Char(':') + item("N_video_pid"));
            mux.AddOutputPid(c, item("N_video_pid"));
            if (!item("O_video_pid").isEmpty())
                mux.PropagatePidChange(c, item("O_video_pid"), item("N_video_pid"));
            struct Group {
                QString label;
                const char* outputKey;
                const char* inputKey; // null: the items are only shown
            };
            // The labels are read back: TreeView361DblClick() takes the parent's text as the kind
            // of the value and knows "CA_SYSTEM_ID" by its text. A label changed here must be
            // changed there too.
            const Group groups[] = {{frm.text.AudioPidCaption, "N_audio_pid", "O_audio_pid"},
                                    {frm.text.PrivatePidCaption, "N_Pri_PID", "O_Pri_PID"},
                                    {QStringLiteral("CA_SYSTEM_ID"), "CA_Sys_ID", nullptr},
                                    {QStringLiteral("ECM_PID"), "N_ECM_PID", "O_ECM_PID"}};
            for (const Group& g : groups) {
                const QStringList pids = Items(item(g.outputKey), QLatin1Char('.'));
                // A program without such items gets no empty group node.
                if (pids.isEmpty())
                    continue;
                plat::TTreeNode* node = add(g.label);
                // Input and output items are paired by position: outputs "0101.0102" with inputs
                // "0201.0202" map 0201 to 0101 and 0202 to 0102. The input list may be shorter;
                // the items left over are still shown and entered in the output list.
                const QStringList inputs = g.inputKey ? Items(item(g.inputKey), QLatin1Char('.')) : QStringList();
                for (int k = 0; k < pids.size(); ++k) {
                    TreeView361->Items.AddChild(node, pids[k]);
                    // CA system IDs are not PIDs, so they must not enter the output PID list.
                    if (!g.inputKey)
                        continue;
                    mux.AddOutputPid(c, pids[k]);
                    // The input PID of this item, not the whole list.
                    if (k < inputs.size() && !inputs[k].isEmpty())
                        mux.PropagatePidChange(c, inputs[k], pids[k]);
                }
            }
        }
    }
    TreeView361->Items.EndUpdate();

    // The second half marks the selected programs in the input tree with "*" and lists them in two
    // strings of equal length in items. Both count from 0 and end in a comma: program 5 of channel
    // 2 adds "1," to td and "4," to pg.
    QString td, pg;
    plat::TTreeNode* inputRoot = InputRoot();
    for (int ch = 0; ch < inputRoot->Count(); ++ch) {
        plat::TTreeNode* channel = inputRoot->Item(ch);
        for (int q = 0; q < channel->Count(); ++q) {
            plat::TTreeNode* node = channel->Item(q);
            QString text = node->Text();
            // The old mark comes off first. Otherwise repeated rebuilds would add star after star,
            // and a program no longer selected would keep its mark.
            if (text.endsWith(QLatin1Char('*')))
                text.chop(1);
            // Without the limit of 70 an input node further down would read the flags of the next
            // channel: q 70 of channel 0 is flag 70, the first of channel 1.
            if (q < 70 && flags.mid(70 * ch + q, 1) == QLatin1String("1")) {
                text += QLatin1Char('*');
                td += QString::number(ch) + QLatin1Char(',');
                pg += QString::number(q) + QLatin1Char(',');
            }
            node->SetText(text);
        }
    }
    ini.WriteString(name, QStringLiteral("o_i_td"), td);
    ini.WriteString(name, QStringLiteral("o_i_pg"), pg);
}

void Demod6Page::BitBtn37Click() {
    // The root outlives the rebuild, while its children are deleted; moving the selection there
    // first keeps it off a node about to go.
    TreeView361->SetSelected(OutputRoot());
    ShowDemodOutputPrograms();
}

void Demod6Page::BitBtn39Click() {
    plat::TTreeNode* selected = TreeView361->Selected();
    // Level 1 is the program itself; with one of its values or the root selected, the user is
    // asked to choose.
    if (!selected || selected->Level() != 1) {
        frm.text.Say(QStringLiteral("You haven＇t Choosed program!"), QStringLiteral("请选择节目！"));
        return;
    }
    const HeldSelection held(frm.tree, selected);
    plat::processMessages();
    // What ran meanwhile (a second Delete, a click on another device) may have
    // taken the program away: nothing left to delete here.
    selected = held.Again();
    if (!selected || selected->Parent() != OutputRoot())
        return;
    const auto source = OutputSource(selected);
    if (!source)
        return;
    const auto [c, p] = *source;
    const QString name = Section();
    TMyIniFile ini(frm.store.SettingsPath);
    auto value = [&](const char* key) { return ini.ReadString(name, QString::fromLatin1(key), QString()); };
    {
        const plat::IniBatch batch(frm.store.SettingsPath);
        QString flags = value("o_mux_info");
        // Turns the counts from 1 into a place from 0: channel 2, program 5 gives 70 + 5 - 1 = 74.
        // This flag is what takes the program out of the output; the rebuild at the end follows
        // it.
        const int at = 70 * (c - 1) + p - 1;
        if (at < flags.size()) {
            flags[at] = QLatin1Char('0');
            ini.WriteString(name, QStringLiteral("o_mux_info"), flags);
        }
        // A PID another output program of the channel still uses (a shared
        // PCR), a pass-through or an EMM PID stays in the output list.
        const char* pidKeys[] = {"N_pmt_pid", "N_pcr_pid", "N_video_pid", "N_audio_pid", "N_Pri_PID", "N_ECM_PID"};
        // Gathers the output PIDs of one program of channel c under all six keys, splitting those
        // that hold several joined by dots.
        auto programPids = [&](int program) {
            QStringList out;
            for (const char* key : pidKeys) {
                const QString item = ProgramItem(value(key), c, program);
                if (item.contains(QLatin1Char('.')))
                    out += Items(item, QLatin1Char('.'));
                else if (!item.isEmpty())
                    out << item;
            }
            return out;
        };
        // Everything still needed is collected first, and only then are the program's PIDs
        // removed. Removing them straight away would take a shared PID from the programs that
        // stay.
        QSet<QString> kept;
        for (int other = 1; other <= 70; ++other)
            if (other != p && flags.mid(70 * (c - 1) + other - 1, 1) == QLatin1String("1"))
                for (const QString& pid : programPids(other))
                    kept.insert(pid);
        const QString pass = Entry(value("pass_pid"), c);
        // pass_pid is a run of records of eight characters, and the last four of each are the PID
        // to keep: "00200100" keeps "0100". An incomplete record at the end is passed over.
        for (int k = 0; k + 8 <= pass.size(); k += 8)
            kept.insert(pass.mid(k + 4, 4));
        // The EMM PIDs are stored without the channel's offset of 16 per channel, so it is added
        // before comparing: "0100" on channel 3 is 0x100 + 32, which is 0120.
        for (const QString& emm : Items(Entry(value("O_EMM_PID"), c), QLatin1Char(',')))
            kept.insert(demod::Hex4(int(SettingsStore::HexToInt(emm)) + 16 * (c - 1)));
        for (const QString& pid : programPids(p))
            if (!kept.contains(pid))
                frm.parts.mux().RemoveOutputPid(c, pid);
    }
    // Gives the input node its plain caption again, without the star. The node may be absent, for
    // instance when the input tree holds fewer programs, and then there is nothing to restore.
    plat::TTreeNode* channel = InputRoot()->Item(c - 1);
    if (channel && p - 1 < channel->Count())
        channel->Item(p - 1)->SetText(frm.text.ProgramCaption + QString::number(p) + QStringLiteral("  ") +
                                      ProgramItem(value("Pro_Name"), c, p));
    // After this, selected points to nothing and must not be used. The rebuild numbers the
    // remaining programs anew and rewrites o_i_td and o_i_pg.
    selected->Delete();
    BitBtn37Click();
}

// Edits one value of an output program. The node's depth tells its form: level 2 is "label:value",
// level 3 a bare value whose label is the group node above it. After the input box the node is
// looked up again, then names, program numbers and PIDs each go through their own checks before
// anything is stored.
void Demod6Page::TreeView361DblClick() {
    plat::TTreeNode* node = TreeView361->Selected();
    if (!node || node->Level() < 2)
        return;
    QString label, old;
    if (node->Level() == 2) {
        // Split at the first colon, so a name that contains one stays whole: "PMT_PID:0100" gives
        // the label "PMT_PID" and the old value "0100".
        const int colon = int(node->Text().indexOf(QLatin1Char(':')));
        if (colon < 0)
            return; // a group node
        label = node->Text().left(colon);
        old = node->Text().mid(colon + 1);
    } else {
        label = node->Parent()->Text();
        if (label == QLatin1String("CA_SYSTEM_ID"))
            return;
        old = node->Text();
    }
    // Compared once the box has closed: a node that now shows another text is not the one the user
    // was editing.
    const QString shown = node->Text();
    const HeldSelection held(frm.tree, node);
    const std::optional<QString> answer =
        frm.text.Chinese() ? plat::inputBox(QStringLiteral("参数修改"), QStringLiteral("输入参数值"), old)
                      : plat::inputBox(QStringLiteral("Parameter revise"), QStringLiteral("Input new parameter"), old);
    if (!answer || answer->isEmpty() || *answer == old)
        return;
    // The box served the window: a tree rebuilt or another device clicked
    // meanwhile leaves nothing of this edit to store.
    node = held.Again();
    if (!node || node->Text() != shown)
        return;
    // n is the number shown in the tree, used only for the caption; the keys are addressed by c
    // and p from OutputSource().
    plat::TTreeNode* program = node->Level() == 2 ? node->Parent() : node->Parent()->Parent();
    const int n = program->Index() + 1;
    const QString v = *answer;
    try {
        const auto source = OutputSource(program);
        if (!source)
            return;
        const auto [c, p] = *source;
        const QString name = Section();
        TMyIniFile ini(frm.store.SettingsPath);
        auto value = [&](const char* key) { return ini.ReadString(name, QString::fromLatin1(key), QString()); };
        auto item = [&](const char* key) { return ProgramItem(value(key), c, p); };

        // The limit counts bytes, not characters: a Chinese character takes two in code page 936,
        // so ten of them fill the field.
        if (node->Level() == 2 && (label == frm.text.ProgramNameCaption || label == frm.text.ProviderCaption)) {
            // The device's field holds 20 bytes of code page 936.
            if (plat::toCp936(v).size() > demod::NameFieldBytes) {
                frm.text.Say(QStringLiteral("Input word within 20"), QStringLiteral("不能超过20个字符！"));
                return;
            }
            if (BreaksList(v)) {
                frm.text.Say(QStringLiteral("A name cannot hold \",\", \";\" or \"\\\"."), QStringLiteral("名称不能包含 \",\"、\";\" 或 \"\\\"。"));
                return;
            }
            const bool isName = label == frm.text.ProgramNameCaption;
            // The tree is changed only after the value was stored, so a failed store leaves the
            // old text showing.
            if (!frm.store.SetDeviceField(isName ? 1 : 2, c, v, p))
                return;
            node->SetText(label + QLatin1Char(':') + v);
            // The name stands in two places, in its own node and in the program's caption.
            if (isName)
                program->SetText(frm.text.ProgramCaption + QString::number(n) + QLatin1Char(' ') + v);
            return;
        }
        if (node->Level() == 2 && label == frm.text.ProgramNoCaption) {
            // Exactly four hex digits: "12" is refused, "0012" taken.
            if (v.size() != 4 || SettingsStore::HexToInt(v) < 0) {
                ShowPlain(QStringLiteral("Format:\"xxxx\""));
                return;
            }
            // In an MPEG program association table number 0 is reserved for the network PID, so no
            // program can carry it.
            if (SettingsStore::HexToInt(v) == 0) {
                ShowPlain(QStringLiteral("Program No cannot equal zero!"));
                return;
            }
            // By value: "00a1" is the number another program shows as "00A1".
            const QString numberLabel = frm.text.ProgramNoCaption + QLatin1Char(':');
            // Searches the whole output tree, so a number must be unique across all six channels
            // and not just within its own. The edited node is left out, or changing only the case
            // of its digits would count as a repeat.
            for (plat::TTreeNode* other : TreeView361->Items)
                if (other != node && other->Level() == 2 && other->Text().startsWith(numberLabel) &&
                    hd::SameHexNumber(QStringView(other->Text()).mid(numberLabel.size()), v)) {
                    frm.text.Say(QStringLiteral("Program No Repeat!"), QStringLiteral("节目号重复！"));
                    return;
                }
            if (frm.store.SetDeviceField(3, c, v, p))
                node->SetText(label + QLatin1Char(':') + v);
            return;
        }

        // A PID: which kind, its input PID and its conflict bit.
        MuxPrograms& mux = frm.parts.mux();
        const std::optional<MuxPrograms::OutputPidNode> kind = mux.OutputPidNodeOf(label, node->Level() == 3);
        if (!kind)
            return;
        // GetField() counts from 1 and Index() from 0: the third audio PID has index 2 and takes
        // field 3 of the input list.
        const QString input = node->Level() == 2
                                  ? item(kind->inputKey)
                                  : SettingsStore::GetField(item(kind->inputKey), QLatin1Char('.'), node->Index() + 1);
        const int code = kind->code, bit = kind->bit;
        if (!IsOutputPidText(v)) {
            ShowPlain(QStringLiteral("Please input hex No.(from 0020 to 1FFE)"));
            return;
        }
        const QString& pid = v; // stored and shown as typed
        // A PID already in use is still accepted if this kind's bit is set in both masks, the one
        // for the input PID and the one for the new output PID. One of the two is not enough.
        if (mux.IsOutputPidUsed(1, c, 1, pid) == 1 &&
            !((mux.PidConflictMask(1, c, p, input) & bit) && (mux.PidConflictMask(2, c, p, pid) & bit))) {
            frm.text.Say(QStringLiteral("PID Repeat,please set other value!"), QStringLiteral("重复！"));
            return;
        }
        {
            const plat::IniBatch batch(frm.store.SettingsPath);
            // Kinds with code 0 skip this store; the output list and the mapping are updated for
            // them all the same.
            if (code != 0)
                frm.store.SetDeviceField(code, c, pid, p);
            mux.AddOutputPid(c, pid);
            mux.RemoveOutputPid(c, old);
            if (!input.isEmpty())
                mux.PropagatePidChange(c, input, pid);
        }
        if (node->Level() == 2)
            node->SetText(label + QLatin1Char(':') + pid);
        else
            node->SetText(pid);
        mux.ShowOutputPidChange(TreeView361, 2, old, pid);
    } catch (const std::exception&) {
        // An output order list without the program: nothing changes.
    }
}

void Demod6Page::BitBtn38Click() {
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn38Click(); }, QStringLiteral("BitBtn38Click"));
    if (!hold.held())
        return;
    if (frm.link.ConnectTcpDevice(Section()) != 0)
        return;
    DemodPages& link = frm.parts.demod();
    // Read once, so the check and the send below go through the same set of programs.
    const QString flags = frm.store.OpenSettings().ReadString(Section(), QStringLiteral("o_mux_info"), QString());
    auto flagged = [&flags](int i, int j) { return flags.mid(70 * i + j, 1) == QLatin1String("1"); };
    // Every frame is built before the first goes out: a value that is not
    // in its form sends nothing.
    try {
        const QString emm = frm.store.OpenSettings().ReadString(Section(), QStringLiteral("O_EMM_PID"), QString());
        for (int i = 0; i < 6; ++i) {
            // The frames built here are thrown away; the calls matter only for the BadValue they
            // raise. The EMM entry of each of the six channels is checked, even where no program
            // is selected. i counts from 0, Entry() from 1.
            demod::EmmPidFrame(i, Entry(emm, i + 1));
            for (int j = 0; j < 70; ++j)
                if (flagged(i, j))
                    link.DemodProgramRecord(i, j);
        }
    } catch (const frames::BadValue& e) {
        ShowPlain(QStringLiteral("Error! %1 holds \"%2\", which is not a value of its kind. Nothing was sent.")
                      .arg(e.field, e.text));
        return;
    }
    // Lives to the end of the method, so it covers the early returns and the final wait as well.
    const demod::ButtonOff off(BitBtn38);
    try {
        for (int i = 0; i < 6; ++i) {
            // Each channel is sent as begin, EMM PIDs, selected programs, end, and a channel
            // without programs goes through the same steps. A result other than 0 is thrown, so
            // that it leaves both loops at once and ends in the handler below.
            if (link.BeginDemodChannelSend(i) != 0)
                throw std::runtime_error("begin");
            link.SendDemodEmmPids(i);
            for (int j = 0; j < 70; ++j)
                if (flagged(i, j))
                    link.SendDemodProgram(i, j);
            if (link.EndDemodChannelSend() != 0)
                throw std::runtime_error("end");
            ProgressBar3->SetPosition(ProgressBar3->Position() + 1);
        }
        // Sent once, after all six channels have ended; a failure earlier on leaves without it.
        if (link.ApplyDemodOutput() != 0)
            throw std::runtime_error("apply");
    } catch (const plat::SocketError&) {
        // A lost link or a device that does not answer ends the send
        // without a word; the channels before it stay sent, and the bar
        // shows how many.
        return;
    } catch (const std::exception&) {
        // Takes the begin, end and apply failures thrown above. The bar is left where it stood, as
        // with a lost link.
        ShowPlain(QStringLiteral("Error!"));
        return;
    }
    // The six channels moved the bar one step each; it now jumps to 10 and stays there for 300 ms,
    // so the finished state can be seen before it returns to 0.
    ProgressBar3->SetPosition(10);
    frm.link.WaitMs(300);
    ProgressBar3->SetPosition(0);
}
