// The low-rate encoder multiplexer's output programs composed by hand:
// "Select" puts an input program into the output with a free program
// number and output PIDs, the double click on the output tree edits one of
// its values, "Delete" takes it out again. Nothing is sent here.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <functional>
#include <cstdint>
#include "hubdesk/mux/ProgramRecords.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"
#include "platform/EventLoop.h"

namespace {

namespace pr = programrecords;

// Everything the multiplexer's programs use lives in channel 1's entries;
// its output PIDs in entry 5 of o_pid, beside the encoder channels' 1-4.
constexpr int kEntry = 1;
constexpr int kMuxPids = 5;
constexpr int kMaxOutputPrograms = 29;
constexpr int kNameBytes = 20;

enum StreamKind { Pmt = 1, Pcr = 2, Video = 3, Audio = 4, Private = 5, Ecm = 6 };

// No free PID or program number is left: nothing is written.
struct NothingFree {
    QString english, chinese;
};

QString hex4(int64_t v) {
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

QString withItem(const QString& list, int n, const QString& item) {
    QStringList items = pr::Items(list);
    while (items.size() < n)
        items << QString();
    items[n - 1] = item;
    return pr::JoinItems(items);
}

bool isOutputPid(const QString& text) {
    const int64_t v = SettingsStore::HexToInt(text);
    return text.size() == 4 && v >= 0x20 && v <= 0x1FFE;
}

} // namespace

void MuxPrograms::SelectEncoderMuxProgram() {
    if (const int ts = FindFirstTsNode(); ts > 0)
        TreeView9->SetSelected(TreeView9->Items.Item(ts));
    plat::TTreeNode* input = TreeView7->Selected();
    if (!input || input->Level() != 1) {
        frm.text.Say(QStringLiteral("You haven＇t Choosed program!"), QStringLiteral("请选择节目！"));
        return;
    }
    const int pos = input->Index();
    QString flags = ReadValue(QStringLiteral("o_mux_info"));
    if (pos >= pr::FlagsPerChannel || pos >= flags.size()) {
        frm.text.Say(QStringLiteral("Exceed maximum program number!"), QStringLiteral("超过最大节目数！"));
        return;
    }
    if (flags[pos] == QLatin1Char('1')) {
        frm.text.Say(QStringLiteral("program repeat!"), QStringLiteral("节目重复！"));
        return;
    }
    plat::TTreeNode* ts = TreeView9->Selected();
    if (!ts || ts->Level() != 1)
        return; // the output tree has no "TS" branch
    const int n = ts->Count() + 1;
    if (n > kMaxOutputPrograms) {
        frm.text.Say(QStringLiteral("Exceed maximum program number!"), QStringLiteral("超过最大节目数！"));
        return;
    }
    const auto item = [this, pos](const char* key) {
        return pr::Item(ReadValue(QString::fromLatin1(key)), kEntry, pos + 1);
    };
    const auto value = [](const QString& hex) { return SettingsStore::HexToInt(hex); };
    const NothingFree noPid{QStringLiteral("No free output PID is left; the program was not selected."),
                            QStringLiteral("没有空闲的输出PID，未选择节目。")};
    // The first candidate from `start` on that accept() takes, past 1FFE
    // going on from 0020.
    const auto firstFree = [&](int64_t start, const std::function<bool(const QString&)>& accept) {
        const auto pid = pr::FirstFreePid(int(start), 0x20, OutputPidSearchTries,
                                          [&](int v) { return !accept(hex4(v)); });
        if (!pid)
            throw noPid;
        return hex4(*pid);
    };
    // The output PID search for an input PID of a stream kind.
    const auto search = [&](const QString& inputPid, int kind) {
        const int unshared = IsOldPidUnshared(pr::LowRateEncoderMux, kEntry, pos + 1, kind, inputPid);
        return firstFree(value(inputPid), [&](const QString& c) {
            return IsOutputPidUsed(pr::LowRateEncoderMux, kMuxPids, unshared, c) == 0 &&
                   !IsEncoderMuxPidStale(kind == Pmt ? 1 : 0, kEntry, c);
        });
    };

    QString number, pmt, pcr, video;
    QStringList audio, privates, ecm;
    const QString inPcr = item("O_pcr_pid"), inVideo = item("O_video_pid");
    try {
        plat::IniBatch batch(frm.store.SettingsPath);
        WriteValue(QStringLiteral("o_i_td"), withItem(ReadValue(QStringLiteral("o_i_td")), n, QStringLiteral("0")));
        WriteValue(QStringLiteral("o_i_pg"), withItem(ReadValue(QStringLiteral("o_i_pg")), n, QString::number(pos)));

        // Both searches stop at FFFF, which is then taken; with every slot
        // of the number table holding a number the program goes out all the
        // same and its number is kept in none.
        int64_t v = value(item("O_Pro_No"));
        while (v < 0xFFFF && IsOutputProgramNumberTaken(hex4(v)))
            ++v;
        const QString numberLabel = frm.text.ProgramNoCaption + QLatin1Char(':');
        for (plat::TTreeNode* program = ts->getFirstChild(); program; program = program->getNextSibling())
            if (plat::TTreeNode* first = program->getFirstChild();
                first && first->Text().startsWith(numberLabel) &&
                value(first->Text().mid(numberLabel.size())) == v && v < 0xFFFF)
                ++v;
        number = hex4(v);
        frm.store.SetDeviceField(3, kEntry, number, pos + 1);

        const QString searchedPmt = search(item("O_pmt_pid"), Pmt);
        if (n > 1) {
            pmt = searchedPmt;
            frm.store.SetDeviceField(4, kEntry, pmt, pos + 1);
            AddOutputPid(kMuxPids, pmt);
        }
        // A PID another output program takes from the same input PID keeps
        // that program's output PID.
        const auto single = [&](const QString& inputPid, int kind, const char* outputKey, int code) {
            QString pid;
            if (inputPid.isEmpty())
                pid = QString();
            else if (IsOldPidFree(kEntry, inputPid))
                pid = search(inputPid, kind);
            else
                pid = item(outputKey);
            frm.store.SetDeviceField(code, kEntry, pid, pos + 1);
            if (!pid.isEmpty()) {
                AddOutputPid(kMuxPids, pid);
                PropagatePidChange(kEntry, inputPid, pid);
            }
            return pid;
        };
        pcr = single(inPcr, Pcr, "N_pcr_pid", 5);
        video = single(inVideo, Video, "N_video_pid", 6);
        const auto list = [&](const char* inputKey, int kind, const char* outputKey, int code) {
            const QStringList inputs = pr::Items(item(inputKey), pr::SubItemEnd);
            const QStringList present = pr::Items(item(outputKey), pr::SubItemEnd);
            QStringList out;
            for (int i = 0; i < inputs.size(); ++i) {
                const QString pid = IsOldPidFree(kEntry, inputs[i]) ? search(inputs[i], kind) : present.value(i);
                AddOutputPid(kMuxPids, pid);
                PropagatePidChange(kEntry, inputs[i], pid);
                out << pid;
            }
            frm.store.SetDeviceField(code, kEntry, pr::JoinItems(out, pr::SubItemEnd), pos + 1);
            return out;
        };
        audio = list("O_audio_pid", Audio, "N_audio_pid", 7);
        privates = list("O_Pri_PID", Private, "N_Pri_PID", 8);
        ecm = list("O_ECM_PID", Ecm, "N_ECM_PID", 9);
        if (n == 1) {
            // The first program's PMT PID avoids its own PIDs chosen above.
            const QStringList listed = pr::Items(pr::ChannelEntry(ReadValue(QStringLiteral("o_pid")), kMuxPids));
            pmt = firstFree(value(searchedPmt), [&](const QString& c) {
                return IsOutputPidUsed(pr::LowRateEncoderMux, kMuxPids, 0, c) == 0 &&
                       std::none_of(listed.begin(), listed.end(),
                                    [&](const QString& l) { return value(l) == value(c); });
            });
            frm.store.SetDeviceField(4, kEntry, pmt, pos + 1);
            AddOutputPid(kMuxPids, pmt);
        }
        flags[pos] = QLatin1Char('1');
        WriteValue(QStringLiteral("o_mux_info"), flags);
        batch.commit();
    } catch (const NothingFree& refused) {
        frm.text.Say(refused.english, refused.chinese);
        return;
    }
    TakeOutputProgramNumber(number);

    if (!input->Text().endsWith(QLatin1Char('*')))
        input->SetText(input->Text() + QLatin1Char('*'));
    const QString name = item("Pro_Name");
    plat::TTreeNode* program =
        TreeView9->Items.AddChild(ts, frm.text.ProgramCaption + QString::number(n) + QLatin1Char(' ') + name);
    const auto add = [&](const QString& text) { return TreeView9->Items.AddChild(program, text); };
    add(frm.text.ProgramNoCaption + QLatin1Char(':') + number);
    add(frm.text.ProgramNameCaption + QLatin1Char(':') + name.left(kNameBytes));
    add(frm.text.ProviderCaption + QLatin1Char(':') + item("Provider").left(kNameBytes));
    add(QStringLiteral("PMT_PID:") + pmt);
    add(QStringLiteral("PCR_PID:") + pcr);
    add(frm.text.VideoPidCaption + QLatin1Char(':') + video);
    const auto group = [&](const QString& label, const QStringList& members, bool shown = false) {
        if (members.isEmpty() && !shown)
            return;
        plat::TTreeNode* node = add(label);
        for (const QString& m : members)
            TreeView9->Items.AddChild(node, m);
    };
    group(frm.text.AudioPidCaption, audio);
    group(frm.text.PrivatePidCaption, privates);
    const QStringList caIds = pr::Items(item("CA_Sys_ID"), pr::SubItemEnd);
    if (!caIds.isEmpty()) {
        group(QStringLiteral("CA_SYSTEM_ID"), caIds);
        group(QStringLiteral("ECM_PID"), ecm, true);
    }
    if (ts->Count() == 1)
        TreeView9->SetSelected(ts->Parent()->getFirstChild());
}

void MuxPrograms::EditEncoderMuxOutputItem() {
    // Three of the edit's messages exist in English only.
    const auto SayEnglish = [this](const QString& text) { frm.text.Say(text, text); };
    // The output program a detail or member node belongs to; null for
    // any other node.
    const auto programOf = [this](plat::TTreeNode* n) -> plat::TTreeNode* {
        const int tsIndex = FindFirstTsNode();
        if (!n || tsIndex <= 0 || n->Level() < 3 || n->Level() > 4)
            return nullptr;
        plat::TTreeNode* program = n->Level() == 3 ? n->Parent() : n->Parent()->Parent();
        return program->Parent() == TreeView9->Items.Item(tsIndex) ? program : nullptr;
    };
    plat::TTreeNode* node = TreeView9->Selected();
    plat::TTreeNode* program = programOf(node);
    if (!program)
        return;
    QString label, old;
    if (node->Level() == 3) {
        const qsizetype colon = node->Text().indexOf(QLatin1Char(':'));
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
    const QString shown = node->Text();
    const HeldSelection held(frm.tree, node);
    const bool cn = frm.text.Chinese();
    const std::optional<QString> answer =
        cn ? plat::inputBox(QStringLiteral("参数修改"), QStringLiteral("输入参数值"), old)
           : plat::inputBox(QStringLiteral("Parameter revise"), QStringLiteral("Input new parameter"), old);
    if (!answer || answer->isEmpty() || *answer == old)
        return;
    // The box served the window: a tree rebuilt or another device clicked
    // meanwhile leaves nothing of this edit to store.
    node = held.Again();
    program = programOf(node);
    if (!program || node->Text() != shown)
        return;
    const QString v = *answer;
    const int k = program->Index() + 1;
    bool okTd = false, okPg = false;
    pr::Item(ReadValue(QStringLiteral("o_i_td")), 1, k).toInt(&okTd);
    const int pos = pr::Item(ReadValue(QStringLiteral("o_i_pg")), 1, k).toInt(&okPg);
    if (!okTd || !okPg || pos < 0 || pos >= pr::FlagsPerChannel)
        return; // the output order lists lack the program
    const auto item = [this, pos](const char* key) {
        return pr::Item(ReadValue(QString::fromLatin1(key)), kEntry, pos + 1);
    };

    if (node->Level() == 3 && (label == frm.text.ProgramNameCaption || label == frm.text.ProviderCaption)) {
        // The frame carries 20 bytes: a name longer than that would lose
        // its end, half a character perhaps.
        if (plat::toCp936(v).size() > kNameBytes) {
            frm.text.Say(QStringLiteral("Input word within 20"), QStringLiteral("不能超过20个字符！"));
            return;
        }
        if (pr::BreaksList(v) || v.contains(QLatin1Char(';'))) {
            frm.text.Say(QStringLiteral("A name cannot hold \",\", \";\" or \"\\\"."),
                    QStringLiteral("名称不能包含 \",\"、\";\" 或 \"\\\"。"));
            return;
        }
        const bool isName = label == frm.text.ProgramNameCaption;
        if (!frm.store.SetDeviceField(isName ? 1 : 2, kEntry, v, pos + 1))
            return;
        node->SetText(label + QLatin1Char(':') + v);
        if (isName)
            program->SetText(frm.text.ProgramCaption + QString::number(k) + QLatin1Char(' ') + v);
        return;
    }
    if (node->Level() == 3 && label == frm.text.ProgramNoCaption) {
        if (v.size() != 4) {
            SayEnglish(QStringLiteral("Format:\"xxxx\""));
            return;
        }
        if (v == QLatin1String("0000")) {
            SayEnglish(QStringLiteral("Program No cannot equal zero!"));
            return;
        }
        const int64_t number = SettingsStore::HexToInt(v);
        const QString numberLabel = frm.text.ProgramNoCaption + QLatin1Char(':');
        // The encoder channels' programs count too: their numbers share the
        // slots with the output programs', and one number twice in the
        // multiplex would be a wrong output.
        bool repeated = number >= 0 && IsOutputProgramNumberTaken(v) && number != SettingsStore::HexToInt(old);
        for (plat::TTreeNode* other : TreeView9->Items) {
            if (other->Level() != 3 || !other->Text().startsWith(numberLabel))
                continue;
            const QString shown = other->Text().mid(numberLabel.size());
            repeated = repeated || shown == v || (other != node && number >= 0 && SettingsStore::HexToInt(shown) == number);
        }
        if (repeated) {
            frm.text.Say(QStringLiteral("Program No Repeat!"), QStringLiteral("节目号重复！"));
            return;
        }
        if (!frm.store.SetDeviceField(3, kEntry, v, pos + 1))
            return;
        node->SetText(numberLabel + v);
        TakeOutputProgramNumber(v);
        FreeOutputProgramNumber(old);
        return;
    }

    // A PID: its kind's conflict bit, its input PID and where it is stored.
    // A private PID is edited only when its group is the program's eighth
    // node (after the six details and the audio group).
    const std::optional<OutputPidNode> kind = OutputPidNodeOf(label, node->Level() == 4);
    if (!kind || (node->Level() == 4 && label == frm.text.PrivatePidCaption && node->Parent()->Index() != 7))
        return;
    const QString input = node->Level() == 3 ? item(kind->inputKey)
                                             : pr::Items(item(kind->inputKey), pr::SubItemEnd).value(node->Index());
    const int code = kind->code, bit = kind->bit;
    if (!isOutputPid(v)) {
        SayEnglish(QStringLiteral("Please input hex No.(from 0020 to 1FFE)"));
        return;
    }
    if (IsOutputPidUsed(pr::LowRateEncoderMux, kMuxPids, 1, v) == 1 &&
        !((PidConflictMask(1, kEntry, pos + 1, input) & bit) && (PidConflictMask(2, kEntry, pos + 1, v) & bit))) {
        frm.text.Say(QStringLiteral("PID Repeat,please set other value!"), QStringLiteral("重复！请设置其它值！"));
        return;
    }
    {
        const plat::IniBatch batch(frm.store.SettingsPath);
        if (code != 0)
            frm.store.SetDeviceField(code, kEntry, v, pos + 1);
        AddOutputPid(kMuxPids, v);
        RemoveOutputPid(kMuxPids, old);
        if (!input.isEmpty())
            PropagatePidChange(kEntry, input, v);
    }
    node->SetText(node->Level() == 3 ? label + QLatin1Char(':') + v : v);
    ShowOutputPidChange(TreeView9, 3, old, v);
}

void MuxPrograms::DeleteEncoderMuxProgram() {
    // An output program: a child of "TS".
    const auto isProgram = [this](plat::TTreeNode* n) {
        const int tsIndex = FindFirstTsNode();
        return n && tsIndex > 0 && n->Parent() == TreeView9->Items.Item(tsIndex);
    };
    plat::TTreeNode* selected = TreeView9->Selected();
    if (!isProgram(selected)) {
        frm.text.Say(QStringLiteral("You haven＇t Choosed program!"), QStringLiteral("请选择节目！"));
        return;
    }
    const HeldSelection held(frm.tree, selected);
    plat::processMessages();
    // What ran meanwhile (a read that rebuilt the tree, a click on another
    // device) may have taken the program away: nothing is deleted then.
    selected = held.Again();
    if (!isProgram(selected))
        return;
    const int k = selected->Index();
    bool okTd = false, okPg = false;
    const int d = pr::Item(ReadValue(QStringLiteral("o_i_td")), 1, k + 1).toInt(&okTd);
    const int f = pr::Item(ReadValue(QStringLiteral("o_i_pg")), 1, k + 1).toInt(&okPg);
    if (!okTd || !okPg || d != 0 || f < 0 || f >= pr::FlagsPerChannel)
        return; // the output order lists lack the program
    const auto item = [this, f](const char* key) {
        return pr::Item(ReadValue(QString::fromLatin1(key)), kEntry, f + 1);
    };
    {
        const plat::IniBatch batch(frm.store.SettingsPath);
        QString flags = ReadValue(QStringLiteral("o_mux_info"));
        if (f < flags.size()) {
            flags[f] = QLatin1Char('0');
            WriteValue(QStringLiteral("o_mux_info"), flags);
        }
        FreeOutputProgramNumber(item("N_Pro_No"));
        QStringList pids{item("N_pmt_pid"), item("N_pcr_pid"), item("N_video_pid")};
        for (const char* key : {"N_audio_pid", "N_Pri_PID", "N_ECM_PID"})
            pids += pr::Items(item(key), pr::SubItemEnd);
        for (const QString& pid : pids)
            if (!pid.isEmpty())
                RemoveOutputPid(d + kMuxPids, pid);
    }
    if (plat::TTreeNode* inputRoot = TreeView7->Items.GetFirstNode(); inputRoot && f < inputRoot->Count())
        inputRoot->Item(f)->SetText(frm.text.ProgramCaption + QString::number(f + 1) + QStringLiteral("  ") +
                                    item("Pro_Name"));
    selected->Delete();
    RebuildEncoderMuxOutputTree();
}
