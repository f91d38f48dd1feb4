// The output tree's edits of the "CH Data" tab: "Delete" of an output
// program, the value edits by double click, and the hexadecimal key filters
// of the page's edits. Nothing goes to the device until "Send".
#include "hubdesk/twomux/MuxValues.h"
#include "common/HexText.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <cstdint>
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/devpages/DevicePage.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"

#include <optional>

using namespace twomux;

namespace {

const QStringList& outputProgramKeys() {
    static const QStringList k{"o_i_td",         "o_i_pg",      "oprogram_id",   "oprogram_name_ca_state",
                               "o_pmt_pid",      "o_pcr_pid",   "o_audio_number", "o_audio_pid",
                               "o_ca_number",    "o_ca_system_id", "o_ecm_pid",  "oprogram_name",
                               "o_program_provider_name", "o_video_pid"};
    return k;
}

// The first n sub-items of an item; all of them when the count is not a number.
QStringList countedSubItems(const QString& item, const QString& count) {
    const QStringList subs = Elements(item, SubItemEnd);
    bool ok = false;
    const int n = count.toInt(&ok, 10);
    return ok ? subs.mid(0, std::max(0, n)) : subs;
}

// One copy of the PID out of the list: the same text first, else the same value.
void removeOneCopy(QStringList& items, const QString& pid) {
    qsizetype at = items.indexOf(pid);
    if (at < 0) {
        const int64_t v = SettingsStore::HexToInt(pid);
        for (qsizetype i = 0; i < items.size() && at < 0 && v >= 0; ++i)
            if (SettingsStore::HexToInt(items[i]) == v)
                at = i;
    }
    if (at >= 0)
        items.removeAt(at);
}

} // namespace

void TwoOutputMux::Button9Click() {
    plat::TTreeNode* program = TreeView3->Selected();
    if (!program || program->Level() != 2 || OutputSlotOf(program) < 1) {
        frm.text.Say(QStringLiteral("You haven＇t Choosed program!"), QStringLiteral("请选择节目！"));
        return;
    }
    const int o = program->Parent()->Index();
    const int output = o + 1;
    const int other = 3 - output;
    const int n = OutputSlotOf(program);
    int c = 0, p = 0;
    bool otherCarries = false;
    try {
        const QString td = ReadMuxValue(QStringLiteral("o_i_td"));
        const QString pg = ReadMuxValue(QStringLiteral("o_i_pg"));
        c = Decimal(Item(td, output, n), QStringLiteral("o_i_td"));
        p = Decimal(Item(pg, output, n), QStringLiteral("o_i_pg"));
        if (c < 0 || c > 7 || p < 0 || p > 29)
            throw ValueError(QStringLiteral("Output program %1 names no input program (o_i_td %2, o_i_pg %3)!")
                                 .arg(n).arg(c).arg(p),
                             QStringLiteral("输出节目%1没有对应的输入节目(o_i_td %2, o_i_pg %3)!").arg(n).arg(c).arg(p));
        for (int m = 1; m <= 29 && !otherCarries; ++m)
            otherCarries = Item(td, other, m) == QString::number(c) && Item(pg, other, m) == QString::number(p);

        QString flags = ReadMuxValue(QStringLiteral("o_mux_info"));
        const qsizetype at = qsizetype(c) * 60 + o * 30 + p;
        if (at < flags.size())
            flags[at] = u'0';

        // One copy of each stream's PID leaves the output's list: a PID
        // another program of the output shares stays booked for it.
        auto item = [&](const char* key) { return Item(ReadMuxValue(QString::fromLatin1(key)), output, n); };
        QStringList streams{item("o_pmt_pid"), item("o_pcr_pid"), item("o_video_pid")};
        streams << countedSubItems(item("o_audio_pid"), item("o_audio_number"));
        streams << countedSubItems(item("o_ca_system_id"), item("o_ca_number"));
        streams << countedSubItems(item("o_ecm_pid"), item("o_ca_number"));
        const QString pids = ReadMuxValue(QStringLiteral("o_pid"));
        QStringList booked = Elements(Field(pids, EntryEnd, output), ItemEnd);
        for (const QString& pid : streams)
            if (!pid.isEmpty())
                removeOneCopy(booked, pid);

        plat::IniBatch batch(frm.store.OpenSettings().FileName());
        WriteMuxValue(flags, QStringLiteral("o_mux_info"));
        for (const QString& key : outputProgramKeys())
            WriteMuxValue(WithoutOutputItem(ReadMuxValue(key), output, n), key);
        WriteMuxValue(WithOutputEntry(pids, output, Joined(booked, ItemEnd)), QStringLiteral("o_pid"));
        batch.commit();
        ForgetNamesFromDevice(output, c, p);
    } catch (const ValueError& e) {
        frm.text.Say(e.english, e.chinese);
        return;
    }

    // The "*" mark goes when no output carries the program any more.
    if (plat::TTreeNode* root = TreeView2->Items.GetFirstNode(); root && !otherCarries)
        if (plat::TTreeNode* channel = root->Item(c))
            if (plat::TTreeNode* in = channel->Item(p))
                in->SetText(frm.text.ProgramCaption + QString::number(p + 1) + QStringLiteral("  ") +
                            Item(ReadMuxValue(QStringLiteral("iprogram_name")), c + 1, p + 1));
    program->Delete();
    ShowOutputPrograms(0);
    plat::TTreeNode* root = TreeView3->Items.GetFirstNode();
    plat::TTreeNode* outputNode = root ? root->Item(o) : nullptr;
    TreeView3->SetSelected(outputNode ? outputNode->Item(0) : nullptr);
}

namespace {

// A PID typed into the output tree: four hexadecimal digits, 0x0020..0x1FFE.
bool isOutputPidText(const QString& text) {
    const int64_t v = SettingsStore::HexToInt(text);
    return text.size() == 4 && v >= 0x20 && v <= 0x1FFE;
}

// Sub-item i (from 1) of item n of the output's entry replaced.
QString withSubItem(const QString& value, int output, int n, int i, const QString& sub) {
    QStringList subs = Elements(Item(value, output, n), SubItemEnd);
    while (subs.size() < i)
        subs << QString();
    subs[i - 1] = sub;
    return WithOutputItem(value, output, n, Joined(subs, SubItemEnd));
}

} // namespace

void TwoOutputMux::TreeView3DblClick() {
    plat::TTreeNode* node = TreeView3->Selected();
    if (!node || (node->Level() != 3 && node->Level() != 4) || node->HasChildren()) {
        if (PidChangeCount > 1)
            ShowOutputPrograms(0);
        return;
    }
    const bool level3 = node->Level() == 3;
    const auto programOf = [level3](plat::TTreeNode* n) { return level3 ? n->Parent() : n->Parent()->Parent(); };
    if (OutputSlotOf(programOf(node)) < 1)
        return;
    const QString label = level3 ? node->Text().section(u':', 0, 0) : QString();
    const QString old = level3 ? node->Text().section(u':', 1) : node->Text();
    const QString shown = node->Text();
    const HeldSelection held(frm.tree, node);
    const bool chinese = frm.text.Chinese();
    const std::optional<QString> typed =
        plat::inputBox(chinese ? QStringLiteral("参数修改") : QStringLiteral("Parameter revise"),
                       chinese ? QStringLiteral("输入参数值") : QStringLiteral("Input new parameter"), old,
                       plat::EchoMode::Normal, &frm.window);
    if (!typed || typed->isEmpty() || *typed == old)
        return;
    // The box served the window: a tree rebuilt or another device clicked
    // meanwhile leaves nothing of this edit to store.
    node = held.Again();
    if (!node || node->Text() != shown)
        return;
    plat::TTreeNode* program = programOf(node);
    const int output = program->Parent()->Index() + 1;
    const int n = OutputSlotOf(program);
    if (n < 1)
        return;
    const QString value = *typed;
    auto plain = [this](const char* text) { ShowPlain(QString::fromUtf8(text)); };
    auto pidRefused = [&]() {
        if (!isOutputPidText(value)) {
            plain("Please input hex No.(from 0020 to 1FFE)");
            return true;
        }
        if (IsPidInChannelList(output, value) == 1) {
            frm.text.Say(QStringLiteral("PID Repeat,please set other value!"), QStringLiteral("重复！"));
            return true;
        }
        return false;
    };
    // A "," or "\" in a name would shift every later item of its key.
    auto listBreaking = [&]() {
        if (!value.contains(ItemEnd) && !value.contains(EntryEnd))
            return false;
        frm.text.Say(QStringLiteral("A name or provider cannot hold \",\" or \"\\\"!"),
                QStringLiteral("名称或提供商不能含有“,”或“\\”！"));
        return true;
    };
    const QString colon = QStringLiteral(":");
    const int index = node->Index();
    auto write = [this, output, n](const char* key, const QString& v) {
        const QString k = QString::fromLatin1(key);
        WriteMuxValue(WithOutputItem(ReadMuxValue(k), output, n, v), k);
    };
    // The output's PID list, old out and new in, and the rename of a
    // stream PID in the output's other programs and its shared-PID list.
    auto swapPid = [&]() {
        RemoveMuxOutputPid(output, old);
        AppendMuxOutputPid(output, value);
    };
    auto propagate = [&]() {
        const int c = Item(ReadMuxValue(QStringLiteral("o_i_td")), output, n).toInt();
        PropagateMuxPid(output, old, value);
        ReplaceMuxSharedPid(c + 1, output, value, old);
    };

    if (level3) {
        const bool isName = label == frm.text.ProgramNameCaption, isProvider = label == frm.text.ProviderCaption;
        if (isName && plat::toCp936(value).size() > 9)
            return plain("Input word within 9");
        if (isProvider && plat::toCp936(value).size() > 8)
            return plain("Input word within 8");
        if ((isName || isProvider) && listBreaking())
            return;
        const bool isNumber = index == 1 && label == frm.text.ProgramNoCaption;
        if (isNumber) {
            // Four hexadecimal digits: anything else goes out as a free position.
            if (value.size() != 4 || SettingsStore::HexToInt(value) < 0)
                return plain("Format:\"xxxx\"");
            if (SettingsStore::HexToInt(value) == 0)
                return plain("Program No cannot equal zero!");
            // By value, beside the other programs: its own number typed
            // in another case is no repeat.
            const QStringList ids = Elements(Field(ReadMuxValue(QStringLiteral("oprogram_id")), EntryEnd, output), ItemEnd);
            for (qsizetype k = 0; k < ids.size(); ++k)
                if (k != n - 1 && !ids[k].isEmpty() && hd::SameHexNumber(ids[k], value))
                    return plain("Program No Repeat!");
        }
        const char* pidKey = label == QLatin1String("PMT_PID")   ? "o_pmt_pid"
                             : label == QLatin1String("PCR_PID") ? "o_pcr_pid"
                             : label == frm.text.VideoPidCaption      ? "o_video_pid"
                                                                 : nullptr;
        if (pidKey) {
            // The repeat test of the section named "Multiplexer" comes first;
            // it acts only for a device of that name.
            if (!IsPidFreeInMuxSection(value, output))
                return frm.text.Say(output == 1 ? QStringLiteral("PID Repeat!") : QStringLiteral("PID Repeat"),
                                    QStringLiteral("重复！"));
            if (pidRefused())
                return;
        }
        if (!isName && !isProvider && !isNumber && !pidKey)
            return;
        // Set when that section's shared PIDs were renamed: the tree is then
        // drawn again from the keys, and this node is gone.
        bool rebuilt = false;
        WriteAllOrNone([&] {
            if (isName)
                write("oprogram_name", value);
            else if (isNumber)
                write("oprogram_id", value);
            else if (isProvider)
                write("o_program_provider_name", value);
            else {
                rebuilt = RenameSharedPidInMuxSection(output, old, value);
                swapPid();
                write(pidKey, value);
                if (label == QLatin1String("PCR_PID"))
                    ++PidChangeCount;
                if (label != QLatin1String("PMT_PID"))
                    propagate();
            }
        });
        if (rebuilt)
            return ShowOutputPrograms(0);
        node->SetText(label + colon + value);
        if (isName)
            program->SetText(frm.text.ProgramCaption + QString::number(program->Index() + 1) + QStringLiteral("  ") +
                             value);
    } else {
        const QString group = node->Parent()->Text();
        const int i = index + 1;
        const bool audio = group == frm.text.AudioPidCaption;
        const bool ca = group == QLatin1String("CA_SYSTEM_PID");
        const bool ecm = group == QLatin1String("ECM_PID");
        if ((!audio && !ca && !ecm) || pidRefused())
            return;
        WriteAllOrNone([&] {
            swapPid();
            const char* key = audio ? "o_audio_pid" : ca ? "o_ca_system_id" : "o_ecm_pid";
            if (audio)
                propagate();
            if (ecm)
                ReplaceMuxEcmPid(output, old, value);
            const QString k = QString::fromLatin1(key);
            WriteMuxValue(withSubItem(ReadMuxValue(k), output, n, i, value), k);
        });
        node->SetText(value);
        if (ecm)
            for (plat::TTreeNode* other : TreeView3->Items)
                if (other->Level() == 4 && other->Text() == old && other->Parent()->Text() == group &&
                    other->Parent()->Parent()->Parent() == program->Parent())
                    other->SetText(value);
    }
    if (PidChangeCount > 1)
        ShowOutputPrograms(0);
}

void TwoOutputMux::Edit4KeyPress(QChar& key) {
    DevicePage::HexKeyPress(key);
}
void TwoOutputMux::Edit24KeyPress(QChar& key) {
    DevicePage::HexKeyPress(key);
}
void TwoOutputMux::Edit25KeyPress(QChar& key) {
    DevicePage::HexKeyPress(key);
}
void TwoOutputMux::Edit26KeyPress(QChar& key) {
    DevicePage::HexKeyPress(key);
}
void TwoOutputMux::Edit27KeyPress(QChar& key) {
    DevicePage::HexKeyPress(key);
}
void TwoOutputMux::Edit28KeyPress(QChar& key) {
    DevicePage::HexKeyPress(key);
}
