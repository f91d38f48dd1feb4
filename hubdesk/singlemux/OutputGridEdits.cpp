// The single-channel multiplexer's output grid edits: a typed value is
// checked against what its row stores, written with everything that follows
// it in one batch, and shown in the node's text; a refused one gives the
// cell its old text back. The rows of the "NIT" branch are the NIT grids'.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <cstdint>
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/ProgramTreeNodes.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "platform/Codepage.h"

#include <QRegularExpression>

namespace pr = programrecords;
using plat::TGridRow;
using plat::TTreeNode;

namespace {


bool fullMatch(const QString& text, const char* pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern))).match(text).hasMatch();
}

// Digits only, of a value up to max: leading zeros count for nothing.
bool digitsUpTo(const QString& text, int max) {
    if (!fullMatch(text, "[0-9]+"))
        return false;
    const QString significant = QString(text).remove(QRegularExpression(QStringLiteral("^0+(?=.)")));
    return significant.size() <= 10 && significant.toLongLong() <= max;
}

// A text holding a separator of the stored lists would shift every later
// item of its key.
bool breaksStoredLists(const QString& text) {
    for (const char* sep : {"\\", ",", "|", ";"})
        if (text.contains(QLatin1String(sep)))
            return true;
    return false;
}

// A stream PID row: its parent caption's bit, output and input keys, and
// whether its value is one element of a list.
struct PidRow {
    int bit = 0;
    const char* key = nullptr; // without the O_ / N_ prefix
    bool list = false;
    bool propagated = true;
};

} // namespace

void SingleMux::cxVerticalGrid2Editing(const std::optional<QString>& oldValue) {
    frm.parts.nit().GridEditing(oldValue);
}

void SingleMux::cxVerticalGrid2Edited(TGridRow* row, const QString& category, int index,
                                      const std::optional<QString>& value) {
    TTreeNode* node = TreeView6->Selected();
    const QString old = frm.parts.nit().EditingOldValue;
    if (!value || !node || !frm.tree.DeviceNodeSelected()) {
        row->SetValue(old);
        return;
    }
    if (*value == old)
        return;
    const TTreeNode* branch = node;
    while (branch->Level() > 1)
        branch = branch->Parent();
    const QString b = branch->Text();
    if (node->Level() >= 2 && b.startsWith(QLatin1String("NIT"))) {
        frm.parts.nit().editor(NitPage::SingleMux).GridEdited(row, category, index, value);
        return;
    }
    bool stored = false; // false: the cell takes its old text back
    try {
        if (!breaksStoredLists(*value)) {
            if (node->Level() == 0)
                stored = EditOutputRoot(category, index, *value);
            else if (b == QLatin1String("PIDs") && node->Level() == 2 && category == frm.text.SelectedPidCaption &&
                     index == 2)
                stored = EditSelectedPid(node, old, *value);
            else if (b.startsWith(QLatin1String("SDT")) && node->Level() == 2 &&
                     !node->Text().startsWith(QLatin1String("service_id:")))
                stored = EditSdtHeader(node, *value);
            else if (b == QLatin1String("PMT") && node->Level() == 2)
                stored = EditOutputProgram(node, row, category, index, old, *value);
            else if (b.startsWith(QLatin1String("SDT")) && node->Level() == 3 &&
                     category == QLatin1String("user_define") && !node->Text().startsWith(QLatin1String("tag:0x48")))
                stored = EditProgramDescriptor(node, index, *value);
        }
    } catch (const plat::EIniFileException& e) {
        frm.text.Say(e.message(), e.message());
        stored = false;
    }
    if (!stored)
        row->SetValue(old);
}

bool SingleMux::EditOutputRoot(const QString& category, int index, const QString& value) {
    MuxPrograms& mux = frm.parts.mux();
    if (category == QLatin1String("IE") && index == 1) {
        if (!fullMatch(value, "[0-9]+"))
            return false;
        // The device's UDP port: a number past 16 bits opens no socket.
        if (!digitsUpTo(value, 65535)) {
            frm.parts.nit().Invalid();
            return false;
        }
        mux.WriteValue(QStringLiteral("port"), value);
        // The next selection of the device sets its page up again.
        frm.tree.ShownDeviceName.clear();
        return true;
    }
    if (category == QLatin1String("TS")) {
        // A rate that is no number at all stores nothing and stays in the
        // cell; only a number outside 1 to 100 is undone.
        if (!fullMatch(value, "[-+]?[0-9]+"))
            return true;
        if (!digitsUpTo(value, 100) || value.toInt() < 1)
            return false;
        mux.WriteValue(QStringLiteral("max_ts"), value);
        return true;
    }
    return false;
}

bool SingleMux::EditSelectedPid(TTreeNode* node, const QString& old, const QString& value) {
    if (!fullMatch(value, "[0-9A-Fa-f]{4}")) {
        frm.text.Say(QStringLiteral("Please input hex No."), QStringLiteral("请输入16进制数！"));
        return false;
    }
    MuxPrograms& mux = frm.parts.mux();
    const int c = node->Text().left(1).toInt();
    if (mux.IsOutputPidUsed(pr::SingleChannelMux, c, 1, value)) {
        frm.text.Say(QStringLiteral("PID Repeat,please set other value!"), QStringLiteral("重复！请设置其它值！"));
        return false;
    }
    plat::IniBatch batch(frm.store.SettingsPath);
    if (!mux.ReplacePassPidTarget(c, old, value) || !mux.AddOutputPid(c, value) || !mux.RemoveOutputPid(c, old)) {
        batch.discard();
        return false;
    }
    batch.commit();
    node->SetText(node->Text().chopped(4) + value);
    return true;
}

bool SingleMux::EditSdtHeader(TTreeNode* node, const QString& value) {
    const QString info = DeviceValue(QStringLiteral("OUT_SDT_INFO"));
    const QString tsId = frm.store.GetField(info, pr::ItemEnd, 1), networkId = frm.store.GetField(info, pr::ItemEnd, 2);
    const bool ts = node->Text().startsWith(QLatin1String("transport_stream_id:"));
    // The network id is stored as typed; a number either 16-bit field of
    // the SDT cannot hold is refused.
    if (ts && !fullMatch(value, "[0-9]+"))
        return false;
    if (ts ? nitvalues::DecimalTooWide(value, 0xFFFF) : nitvalues::HexTooWide(value, 0xFFFF)) {
        frm.parts.nit().Invalid();
        return false;
    }
    frm.parts.mux().WriteValue(QStringLiteral("OUT_SDT_INFO"),
                         (ts ? value : tsId) + pr::ItemEnd + (ts ? networkId : value) + pr::ItemEnd);
    node->SetText((ts ? QStringLiteral("transport_stream_id:") : QStringLiteral("network_id:")) + value);
    return true;
}

bool SingleMux::EditOutputProgram(TTreeNode* node, TGridRow* row, const QString& category, int index,
                                  const QString& old, const QString& value) {
    MuxPrograms& mux = frm.parts.mux();
    const QList<MuxPrograms::OutputProgram> programs = mux.OutputProgramList();
    if (node->Index() >= programs.size())
        return false;
    const int c = programs[node->Index()].channel, p = programs[node->Index()].program;
    PidRow pid;
    if (category == QLatin1String("1.PAT") && index == 1)
        pid = {32, "pmt_pid", false, false};
    else if (category == QLatin1String("2.PMT") && index == 0)
        pid = {16, "pcr_pid"};
    else if (category == QLatin1String("2.PMT") && index == 2)
        pid = {8, "video_pid"};
    else if (category == QLatin1String("2.ECM_PID"))
        pid = {1, "ECM_PID", true};
    else if (category == "4." + frm.text.AudioPidCaption)
        pid = {4, "audio_pid", true};
    else if (category == "5." + frm.text.PrivatePidCaption)
        pid = {2, "Pri_PID", true};
    if (pid.key) {
        if (!EditProgramPid(c, p, pid.bit, QString::fromLatin1(pid.key), pid.list, pid.propagated, index, old, value))
            return false;
        // The propagation may have changed other rows.
        if (category == QLatin1String("2.PMT"))
            TreeView6Click();
        return true;
    }
    if (category == QLatin1String("2.PMT")) {
        // The list rows store nothing.
        TreeView6Click();
        return true;
    }
    if (category == QLatin1String("1.PAT") && index == 0)
        return EditProgramNumber(c, p, old, value);
    if (category == QLatin1String("3.SDT"))
        return EditProgramService(c, p, row->Caption(), value);
    return false;
}

bool SingleMux::EditProgramPid(int c, int p, int bit, const QString& key, bool list, bool propagated, int q,
                               const QString& old, const QString& value) {
    const int64_t v = SettingsStore::HexToInt(value);
    if (!fullMatch(value, "[0-9A-Fa-f]{4}") || v < 0x20 || v > 0x1FFE) {
        frm.text.Say(QStringLiteral("Please input hex No.(from 0020 to 1FFE)"), QStringLiteral("参数值范围：0x0020至0x1FFE！"));
        return false;
    }
    MuxPrograms& mux = frm.parts.mux();
    const QString inKey = "O_" + key, outKey = "N_" + key;
    const QString input = list ? mux.ProgramSubValues(inKey, c, p).value(q) : mux.ProgramValue(inKey, c, p);
    // A PID in the output is taken only where this program shares it: the
    // input PID and the new one used in that role by another program.
    if (mux.IsOutputPidUsed(pr::SingleChannelMux, c, 1, value) &&
        !((mux.PidConflictMask(1, c, p, input) & bit) && (mux.PidConflictMask(2, c, p, value) & bit))) {
        frm.text.Say(QStringLiteral("PID Repeat,please set other value!"), QStringLiteral("重复！请设置其它值！"));
        return false;
    }
    QString item = value;
    if (list) {
        QStringList outs = mux.ProgramSubValues(outKey, c, p);
        if (q < 0 || q >= outs.size())
            return false;
        outs[q] = value;
        item = pr::JoinItems(outs, pr::SubItemEnd);
    }
    plat::IniBatch batch(frm.store.SettingsPath);
    bool written = mux.WriteProgramItems({{outKey, c, p, item}});
    if (written && propagated && !input.isEmpty())
        written = mux.PropagatePidChange(c, input, value);
    if (written && bit == 1) {
        // A CA descriptor whose CA_PID bytes cannot be read refuses the edit.
        try {
            ReplaceCaDescriptorPid(c, p, old, value);
        } catch (const nitvalues::EConvertError&) {
            batch.discard();
            return false;
        }
    }
    written = written && mux.AddOutputPid(c, value) && (old.isEmpty() || mux.RemoveOutputPid(c, old));
    if (!written) {
        batch.discard();
        return false;
    }
    batch.commit();
    return true;
}

bool SingleMux::EditProgramNumber(int c, int p, const QString& old, const QString& value) {
    if (!fullMatch(value, "[0-9]+"))
        return false;
    if (nitvalues::DecimalTooWide(value, 0xFFFF)) {
        frm.parts.nit().Invalid();
        return false;
    }
    if (IsServiceIdTaken(value)) {
        frm.text.Say(QStringLiteral("Repeat,please set other value!"), QStringLiteral("重复！请设置其它值！"));
        return false;
    }
    MuxPrograms& mux = frm.parts.mux();
    QString part;
    const QString stored = frm.store.GetField(frm.store.GetField(DescriptorList(0), u'\\', c), u'|', p);
    plat::IniBatch batch(frm.store.SettingsPath);
    if (!mux.WriteProgramItems({{QStringLiteral("N_Service_Id"), c, p, value}}) ||
        (!stored.isEmpty() && (!MuxPrograms::SetSubItem(stored, value, part, false, 1) || !SetDescriptorListItem(0, c, p, part)))) {
        batch.discard();
        return false;
    }
    batch.commit();
    QStringList& table = frm.state.OutputProgramNumberTable;
    qsizetype slot = table.indexOf(old);
    if (slot < 0)
        slot = table.indexOf(QStringLiteral("0"));
    if (slot >= 0)
        table[slot] = value;
    return true;
}

bool SingleMux::EditProgramService(int c, int p, const QString& caption, const QString& value) {
    MuxPrograms& mux = frm.parts.mux();
    // The row's key, the item of the program's pdes entry it mirrors, and
    // the stored text; none for a text that is not one of the row's items.
    QString key, stored;
    int pdesItem = 0;
    // A true flag is stored "-1".
    auto flag = [&](const char* yes, const char* no) -> std::optional<QString> {
        if (value == QLatin1String(yes))
            return QStringLiteral("-1");
        if (value == QLatin1String(no))
            return QStringLiteral("0");
        return std::nullopt;
    };
    std::optional<QString> v;
    if (caption == QLatin1String("1.EIT_schedule_flag"))
        key = "EIT_schedule_flag", pdesItem = 2, v = flag("YES", "NO");
    else if (caption == QLatin1String("2.EIT_present_following_flag"))
        key = "EIT_present_following_flag", pdesItem = 3, v = flag("YES", "NO");
    else if (caption == QLatin1String("3.running_status"))
        key = "running_status", pdesItem = 4,
        v = RunningStatusNames().contains(value) ? std::optional(QString::number(RunningStatusNames().indexOf(value) + 1))
                                               : std::nullopt;
    else if (caption == QLatin1String("4.free_CA_mode"))
        key = "free_CA_mode", pdesItem = 5, v = flag("Scramble", "Free");
    else if (caption == QLatin1String("5.Service_Type"))
        key = "Service_Type",
        v = ServiceTypeNames().contains(value) ? std::optional(QString::number(ServiceTypeNames().indexOf(value) + 1))
                                              : std::nullopt;
    else if (caption == "6." + frm.text.ProgramNameCaption)
        key = "Pro_Name", v = value;
    else if (caption == "7." + frm.text.ProviderCaption)
        key = "Provider", v = value;
    if (!v)
        return false;
    // The first name and provider of CH1 keep their guard character.
    const QString item = (key == QLatin1String("Pro_Name") || key == QLatin1String("Provider")) && c == 1 && p == 1
                             ? "a" + *v
                             : *v;
    const QString part = frm.store.GetField(frm.store.GetField(DescriptorList(0), u'\\', c), u'|', p);
    QString newPart = part;
    if (!part.isEmpty()) {
        if (pdesItem != 0 && !MuxPrograms::SetSubItem(part, *v, newPart, false, pdesItem))
            return false;
        if (pdesItem == 0) {
            const auto descriptors = ServiceDescriptorRebuilt(c, p, frm.store.GetField(part, pr::ItemEnd, 6), key, *v);
            if (!descriptors || !MuxPrograms::SetSubItem(part, *descriptors, newPart, false, 6))
                return false;
        }
    }
    plat::IniBatch batch(frm.store.SettingsPath);
    if (!mux.WriteProgramItems({{key, c, p, item}}) || (!part.isEmpty() && !SetDescriptorListItem(0, c, p, newPart))) {
        batch.discard();
        return false;
    }
    batch.commit();
    return true;
}

std::optional<QString> SingleMux::ServiceDescriptorRebuilt(int c, int p, const QString& run, const QString& key,
                                                           const QString& value) const {
    // The run of descriptors: tag, ".", length, ".", bytes each "-"-ended,
    // "." for each; the service descriptor (tag 72) first.
    const QStringList fields = run.split(QLatin1Char('.'));
    int type = 0;
    QByteArray provider, name;
    QString after = run;
    if (fields[0] == QLatin1String("72")) {
        if (fields.size() < 4)
            return std::nullopt;
        QList<int> bytes;
        for (const QString& b : pr::Items(fields[2], QLatin1Char('-')))
            bytes << b.toInt();
        if (bytes.size() < 3)
            return std::nullopt;
        const int providerLength = bytes[1];
        if (bytes.size() < 3 + providerLength)
            return std::nullopt;
        type = bytes[0];
        for (int i = 0; i < providerLength; ++i)
            provider += char(bytes[2 + i]);
        for (int i = 3 + providerLength; i < bytes.size(); ++i)
            name += char(bytes[i]);
        after = QStringList(fields.mid(3)).join(QLatin1Char('.'));
    } else {
        // No service descriptor yet: one made from the program's values goes
        // in front of the descriptors it has.
        MuxPrograms& mux = frm.parts.mux();
        auto stored = [&](const char* k) {
            const QString v = mux.ProgramValue(QLatin1String(k), c, p);
            return c == 1 && p == 1 ? v.mid(1) : v;
        };
        bool ok = false;
        type = mux.ProgramValue(QStringLiteral("Service_Type"), c, p).toInt(&ok);
        // A stored type that is no byte: a digital television service.
        if (!ok || type < 0 || type > 255)
            type = 1;
        provider = plat::toCp936(stored("Provider"));
        name = plat::toCp936(stored("Pro_Name"));
    }
    if (key == QLatin1String("Service_Type"))
        type = value.toInt();
    else if (key == QLatin1String("Pro_Name"))
        name = plat::toCp936(value);
    else
        provider = plat::toCp936(value);
    // Each text has a length byte, the whole descriptor too.
    if (provider.size() > 255 || name.size() > 255 || provider.size() + name.size() + 3 > 255)
        return std::nullopt;
    QString out = QStringLiteral("72.%1.%2-%3-").arg(provider.size() + name.size() + 3).arg(type).arg(provider.size());
    for (char ch : provider)
        out += QString::number(uint8_t(ch)) + "-";
    out += QString::number(name.size()) + "-";
    for (char ch : name)
        out += QString::number(uint8_t(ch)) + "-";
    out += ".";
    return out + after;
}

bool SingleMux::EditProgramDescriptor(TTreeNode* node, int index, const QString& value) {
    // The context the selection left: the descriptor as pdes stores it.
    const QStringList fields = CurrentProgramDescriptorText.split(QLatin1Char('.'));
    if (fields.size() < 4 || SelectedServiceChannel < 1 || SelectedServiceProgram < 1 || index == 1)
        return false;
    QString text;
    QString tag = fields[0];
    if (index == 0) {
        // A tag is one byte.
        if (!fullMatch(value, "[0-9A-Fa-f]{1,2}")) {
            frm.text.Say(QStringLiteral("Format:00-00"), QStringLiteral("格式为：00-00"));
            return false;
        }
        tag = QString::number(SettingsStore::HexToInt(value));
        text = tag + "." + fields[1] + "." + fields[2] + ".";
    } else {
        const int count = nitvalues::CountDashHexBytes(value);
        if (count == 0 || count > 255 || !fullMatch(value, "[0-9A-Fa-f]{2}(-[0-9A-Fa-f]{2})*")) {
            frm.text.Say(QStringLiteral("Format:00-00"), QStringLiteral("格式为：00-00"));
            return false;
        }
        text = tag + "." + QString::number(count) + ".";
        for (const QString& b : value.split(QLatin1Char('-')))
            text += QString::number(SettingsStore::HexToInt(b)) + "-";
        text += ".";
    }
    const std::optional<int> n = programtree::DescriptorNumberOf(node);
    if (!n || !ReplaceProgramDescriptor(text, SelectedServiceChannel, *n, SelectedServiceProgram))
        return false;
    CurrentProgramDescriptorText = text;
    if (index == 0)
        node->SetText("tag:0x" + value);
    TreeView6Click();
    return true;
}
