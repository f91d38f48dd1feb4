// The pass-through and EMM PID maps of the single-channel multiplexer's
// settings image, and the small PID and service tests of its page.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <functional>
#include <vector>
#include <cstdint>
#include "hubdesk/singlemux/ConfigImage.h"
#include "common/MuxControlTables.h"
#include "hubdesk/singlemux/InputPidClasses.h"
#include "hubdesk/singlemux/SingleMux.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace {

constexpr int kChannels = 8;
constexpr int kMaxWords = 1024;

// Keeps words unique in order of first appearance. A word that arrives once kMaxWords are held is
// dropped without a sign to the caller.
void keep(std::vector<uint32_t>& words, uint32_t word) {
    if (words.size() < std::size_t(kMaxWords) && std::find(words.begin(), words.end(), word) == words.end())
        words.push_back(word);
}

} // namespace

QString SingleMux::DeviceValue(const QString& key) const {
    return frm.store.OpenSettings().ReadString(frm.link.DeviceSection(), key, QString());
}

// The returned reader looks each key up once through DeviceValue and then answers from its own
// table, so a setting changed later is not seen by it. Copies of the std::function share that
// table through the shared_ptr. The lambda holds this, so it must not outlive the SingleMux.
std::function<QString(const QString&)> SingleMux::DeviceValueReader() const {
    auto values = std::make_shared<QHash<QString, QString>>();
    return [this, values](const QString& key) {
        auto it = values->constFind(key);
        if (it == values->constEnd())
            it = values->insert(key, DeviceValue(key));
        return *it;
    };
}

// Turns each pass_pid item into one packed word and writes the distinct words as decimal text,
// each followed by a comma. out is touched only on success; a refused item leaves it as it was,
// sets the LastBuild fields and zeroes LastLength.
bool SingleMux::BuildPassPidMap(QString& out) {
    static const QRegularExpression pair(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    const QString value = DeviceValue(QStringLiteral("pass_pid"));
    std::vector<uint32_t> words;
    for (int c = 0; c < kChannels; ++c) {
        for (const QString& item : programrecords::Items(programrecords::ChannelEntry(value, c + 1))) {
            // Old and new PID, four hex digits each; anything else would
            // make a word that means nothing to the device.
            const bool hex = pair.match(item).hasMatch();
            // The item "00100011" gives old PID 0x0010 and new PID 0x0011. A malformed item
            // becomes nullopt here, so it takes the same refusal path as numbers PackMapWord will
            // not pack; hex then tells the two failures apart.
            const auto word = hex ? PackMapWord(1, c, int(SettingsStore::HexToInt(item.left(4))),
                                                int(SettingsStore::HexToInt(item.mid(4))))
                                  : std::nullopt;
            if (!word) {
                LastBuildError = QStringLiteral("pass_pid: \"%1\"").arg(item);
                LastBuildFailure = hex ? BuildFailure::Overflow : BuildFailure::NotANumber;
                frm.sections.LastLength = 0;
                return false;
            }
            keep(words, *word);
        }
    }
    out.clear();
    for (uint32_t w : words)
        out += QString::number(w) + u',';
    // LastLength counts words here, not characters of out.
    frm.sections.LastLength = int32_t(words.size());
    return true;
}

// Reads three parallel lists: item n of a channel's CA ids belongs with item n of its input and
// output PIDs. Each accepted id yields one byte record and one packed word. out and EmmMapWords
// change only when every item has passed.
bool SingleMux::BuildEmmPidMap(QByteArray& out) {
    const QString ids = DeviceValue(QStringLiteral("n_ca_sys_id"));
    const QString inPids = DeviceValue(QStringLiteral("O_EMM_PID"));
    const QString outPids = DeviceValue(QStringLiteral("N_EMM_PID"));
    QStringList seen;
    QByteArray records;
    std::vector<uint32_t> words;
    for (int c = 0; c < kChannels; ++c) {
        const QStringList items = programrecords::Items(programrecords::ChannelEntry(ids, c + 1));
        for (int n = 1; n <= items.size(); ++n) {
            const QString id = items[n - 1];
            // Because seen spans all channels, a repeated id is taken only at its first place, and
            // the PIDs beside a later copy are not checked. "1FFF" must be skipped before the
            // decimal parse below, which would refuse it. The loop still counts skipped items,
            // which keeps n aligned with the PID lists.
            if (id == QLatin1String("1FFF") || seen.contains(id))
                continue;
            seen << id;
            bool ok = false;
            const uint caId = id.toUInt(&ok);
            const int inPid = int(SettingsStore::HexToInt(programrecords::Item(inPids, c + 1, n)));
            const int outPid = int(SettingsStore::HexToInt(programrecords::Item(outPids, c + 1, n)));
            const auto word = PackMapWord(0, c, inPid, outPid);
            // Ids are decimal while PIDs are hex. An id of 70000 with good PIDs is reported as
            // Overflow, "12AB" as NotANumber. The error text names the id even when a PID caused
            // the refusal.
            if (!ok || caId > 0xFFFF || !word) {
                LastBuildError = QStringLiteral("n_ca_sys_id: \"%1\"").arg(id);
                LastBuildFailure =
                    !ok || inPid < 0 || outPid < 0 ? BuildFailure::NotANumber : BuildFailure::Overflow;
                frm.sections.LastLength = 0;
                return false;
            }
            records += singlemux::EmmMapRecord{c, inPid, uint16_t(caId), outPid}.Bytes();
            keep(words, *word);
        }
    }
    // Two ids sharing channel and PIDs give two records but a single word, so the word count can
    // be lower than the record count.
    EmmMapWords = words;
    out = records;
    frm.sections.LastLength = int32_t(records.size());
    return true;
}

uint32_t SingleMux::ClassifyInputPid(int channel, const QString& pid) const {
    const auto read = [this](const QString& key) { return DeviceValue(key); };
    // Without m_pidClasses the classes are built afresh for this one call. With it, a channel's
    // classes are built at first use and shared by later calls.
    if (!m_pidClasses)
        return InputPidClasses(read, channel).Classify(pid);
    std::shared_ptr<const InputPidClasses>& classes = (*m_pidClasses)[channel];
    if (!classes)
        classes = std::make_shared<const InputPidClasses>(read, channel);
    return classes->Classify(pid);
}

// Collects which SI PIDs the channels other than this one pass, judged by the old PID alone. Items
// "00100010" and "00140014" on another channel give 4 | 1 = 5. channel counts from 1; a value
// outside 1 to 8 leaves no channel out.
int SingleMux::PassedSiPidMask(int channel) const {
    const QString value = DeviceValue(QStringLiteral("pass_pid"));
    int mask = 0;
    for (int c = 1; c <= kChannels; ++c) {
        if (c == channel)
            continue;
        for (const QString& item : programrecords::Items(programrecords::ChannelEntry(value, c))) {
            const QString old = item.left(4);
            if (old == QLatin1String("0010"))
                mask |= 4;
            else if (old == QLatin1String("0011"))
                mask |= 2;
            else if (old == QLatin1String("0012") || old == QLatin1String("0014"))
                mask |= 1;
        }
    }
    return mask;
}

// Compares numbers rather than text, so "1" matches "0001". At most the first 40 table entries are
// looked at, fewer when the table is shorter.
bool SingleMux::IsServiceIdTaken(const QString& serviceId) const {
    const int64_t wanted = SettingsStore::HexToInt(serviceId);
    const QStringList& table = frm.state.OutputProgramNumberTable;
    for (int i = 0; i < std::min<int>(40, int(table.size())); ++i)
        if (SettingsStore::HexToInt(table[i]) == wanted)
            return true;
    return false;
}

bool SingleMux::IsOutputProgramListFullSingleMux() const {
    const QStringList items = programrecords::Items(DeviceValue(QStringLiteral("o_i_td")));
    return std::count_if(items.begin(), items.end(), [](const QString& i) { return !i.isEmpty(); }) >= 40;
}

bool SingleMux::IsOutputFull() const {
    return IsOutputProgramListFullSingleMux();
}
