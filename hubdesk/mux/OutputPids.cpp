// The PIDs a multiplexer's output carries per channel (o_pid), the
// pass-through entries (pass_pid), the tests the pages ask before they hand
// out a PID, and the PMT PID and program number of a program added by hand.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <cstdint>
#include "hubdesk/mux/ProgramRecords.h"

#include <QSet>

namespace pr = programrecords;

namespace {

const QString kOutputPids = QStringLiteral("o_pid");
const QString kPassPids = QStringLiteral("pass_pid");
const QString kNoPid = QStringLiteral("1FFF");
constexpr int kFirstPid = 0x0020;
constexpr int kLastPid = 0x1FFE;

QString pidText(int pid) {
    return QStringLiteral("%1").arg(pid, 4, 16, QLatin1Char('0')).toUpper();
}

// Every ended item of the list equal to `from` turned into `to`; the text
// after the last separator stays.
QString replaceItems(const QString& list, QChar end, const QString& from, const QString& to) {
    QStringList parts = list.split(end);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (parts[i] == from)
            parts[i] = to;
    return parts.join(end);
}

// The same on the "."-sub-items of every item.
QString replaceSubItems(const QString& entry, const QString& from, const QString& to) {
    QStringList items = entry.split(pr::ItemEnd);
    for (qsizetype i = 0; i + 1 < items.size(); ++i)
        items[i] = replaceItems(items[i], pr::SubItemEnd, from, to);
    return items.join(pr::ItemEnd);
}

} // namespace

// ----- o_pid and pass_pid ----------------------------------------------------

namespace {

// Each text + "," at the end of entry c unless an item is that text
// already; a text that would break the list refuses them all.
bool addItems(MuxPrograms& mux, const QString& key, int c, const QStringList& texts) {
    QStringList wanted;
    for (const QString& text : texts) {
        if (text.trimmed().isEmpty())
            continue;
        if (pr::BreaksList(text))
            return false;
        wanted << text;
    }
    if (wanted.isEmpty())
        return true;
    const QString v = mux.ReadValue(key);
    if (!pr::HasChannelEntry(v, c))
        return false;
    const QString entry = pr::ChannelEntry(v, c);
    const QStringList items = pr::Items(entry);
    QSet<QString> present(items.begin(), items.end());
    QString added;
    for (const QString& text : wanted)
        if (!present.contains(text)) {
            present.insert(text);
            added += text + pr::ItemEnd;
        }
    return added.isEmpty() || mux.WriteChannelEntry(key, c, entry + added);
}

// Every item equal to text taken out with its ",".
bool removeItems(MuxPrograms& mux, const QString& key, int c, const QString& text) {
    const QString v = mux.ReadValue(key);
    if (!pr::HasChannelEntry(v, c))
        return false;
    QStringList parts = pr::ChannelEntry(v, c).split(pr::ItemEnd);
    const QString tail = parts.takeLast();
    parts.removeAll(text);
    return mux.WriteChannelEntry(key, c, pr::JoinItems(parts) + tail);
}

} // namespace

bool MuxPrograms::AddOutputPid(int c, const QString& pid) {
    return addItems(*this, kOutputPids, c, {pid});
}

bool MuxPrograms::AddOutputPids(int c, const QStringList& pids) {
    return addItems(*this, kOutputPids, c, pids);
}

bool MuxPrograms::RemoveOutputPid(int c, const QString& pid) {
    return removeItems(*this, kOutputPids, c, pid);
}

bool MuxPrograms::AddPassPid(int c, const QString& entry) {
    return addItems(*this, kPassPids, c, {entry});
}

bool MuxPrograms::AddPassPids(int c, const QStringList& entries) {
    return addItems(*this, kPassPids, c, entries);
}

bool MuxPrograms::RemovePassPid(int c, const QString& entry) {
    return removeItems(*this, kPassPids, c, entry);
}

bool MuxPrograms::ReplacePassPidTarget(int c, const QString& outputPid, const QString& newOutputPid) {
    if (newOutputPid.trimmed().isEmpty())
        return true;
    const QString v = ReadValue(kPassPids);
    if (pr::BreaksList(newOutputPid) || !pr::HasChannelEntry(v, c))
        return false;
    for (const QString& item : pr::Items(pr::ChannelEntry(v, c))) {
        if (item.mid(4, 4) != outputPid)
            continue;
        // The entry moves to the end of the channel's list with its new target.
        RemovePassPid(c, item);
        const QString entry = pr::ChannelEntry(ReadValue(kPassPids), c);
        return WriteChannelEntry(kPassPids, c, entry + item.left(4) + newOutputPid + pr::ItemEnd);
    }
    return true;
}

bool MuxPrograms::NullOutputPid(int c, const QString& pid) {
    if (pid.trimmed().isEmpty())
        return true;
    bool all = true;
    for (const char* key : {"N_pcr_pid", "N_video_pid", "N_audio_pid", "N_Pri_PID"}) {
        const QString k = QString::fromLatin1(key);
        const QString entry = pr::ChannelEntry(ReadValue(k), c);
        const bool subItems = k == QLatin1String("N_audio_pid") || k == QLatin1String("N_Pri_PID");
        all &= WriteChannelEntry(k, c, subItems ? replaceSubItems(entry, pid, kNoPid)
                                                : replaceItems(entry, pr::ItemEnd, pid, kNoPid));
    }
    return all;
}

// ----- Tests before a PID is handed out ----------------------------------------

QSet<int64_t> MuxPrograms::UsedOutputPidValues(int kind, int c, int allChannels) const {
    QSet<int64_t> used;
    const QString v = ReadValue(kOutputPids);
    const int channels = pr::ChannelsOf(kind).outputPid;
    for (int ch = 1; ch <= channels; ++ch) {
        if (allChannels != 1 && ch == c)
            continue;
        for (const QString& t : pr::Items(pr::ChannelEntry(v, ch)))
            used.insert(SettingsStore::HexToInt(t));
    }
    return used;
}

QSet<int64_t> MuxPrograms::StaleOutputPidValues(bool onlyList, int c, int entry) const {
    QSet<int64_t> stale;
    for (const QString& t : pr::Items(pr::ChannelEntry(ReadValue(kOutputPids), entry)))
        stale.insert(SettingsStore::HexToInt(t));
    if (onlyList || stale.isEmpty())
        return stale;
    auto drop = [&stale](const QStringList& pids) {
        for (const QString& t : pids)
            stale.remove(SettingsStore::HexToInt(t));
    };
    for (const char* key : {"N_pcr_pid", "N_video_pid"})
        drop(pr::Items(pr::ChannelEntry(ReadValue(QString::fromLatin1(key)), c)));
    for (const char* key : {"N_audio_pid", "N_ECM_PID", "N_Pri_PID"})
        for (const QString& item : pr::Items(pr::ChannelEntry(ReadValue(QString::fromLatin1(key)), c)))
            drop(pr::Items(item, pr::SubItemEnd));
    drop(pr::Items(NewOutputPidText, pr::SubItemEnd));
    return stale;
}

int MuxPrograms::IsOutputPidUsed(int kind, int c, int allChannels, const QString& pid) const {
    return UsedOutputPidValues(kind, c, allChannels).contains(SettingsStore::HexToInt(pid)) ? 1 : 0;
}

bool MuxPrograms::IsOutputPidStale(bool onlyList, int c, const QString& pid) const {
    return StaleOutputPidValues(onlyList, c, c).contains(SettingsStore::HexToInt(pid));
}

QString MuxPrograms::FindFreePid(const QStringList& taken) {
    const QSet<QString> set(taken.begin(), taken.end());
    for (int pid = kFirstPid; pid <= kLastPid; ++pid)
        if (!set.contains(pidText(pid)))
            return pidText(pid);
    return kNoPid;
}

// ----- Programs added by hand --------------------------------------------------

std::optional<QString> MuxPrograms::AllocateAddedProgramPmtPid() {
    const QString v = ReadValue(kOutputPids);
    // Every PID of the entries counts, not only the first 256.
    OutputPidTable = QStringList(256, QStringLiteral("0"));
    int slot = 0;
    for (int ch = 1; ch <= pr::AddedByHandChannel; ++ch) {
        for (const QString& item : pr::Items(pr::ChannelEntry(v, ch))) {
            if (slot < OutputPidTable.size())
                OutputPidTable[slot] = item;
            else
                OutputPidTable.append(item);
            ++slot;
        }
    }
    for (int pid = kFirstPid; pid <= kLastPid; ++pid) {
        const QString text = pidText(pid);
        if (!IsPidInOutputPidTable(text)) {
            // A device added in this session, or one whose output an input
            // search reset, has no entry for added programs yet: it read as
            // empty, and the booking gives the value its missing entries.
            const qsizetype ended = v.count(pr::EntryEnd);
            if (ended < pr::AddedByHandChannel)
                WriteValue(kOutputPids, v + QString(pr::AddedByHandChannel - ended, pr::EntryEnd));
            AddOutputPid(pr::AddedByHandChannel, text);
            return text;
        }
    }
    return std::nullopt;
}

bool MuxPrograms::IsPidInOutputPidTable(const QString& pid) const {
    return OutputPidTable.contains(pid);
}

std::optional<QString> MuxPrograms::AllocateAddedProgramNumber() {
    // Without a free slot the number is still given, only not recorded.
    for (int n = 1; n <= 65535; ++n) {
        const QString text = QString::number(n);
        if (!IsOutputProgramNumberTaken(text)) {
            TakeOutputProgramNumber(text);
            return text;
        }
    }
    return std::nullopt;
}

// ----- Entry checks ------------------------------------------------------------

bool MuxPrograms::IsEncoderMuxPidStale(int onlyList, int c, const QString& pid) const {
    // The multiplexer's output PIDs are listed in entry 5.
    return StaleOutputPidValues(onlyList != 0, c, 5).contains(SettingsStore::HexToInt(pid));
}
