// Whether an input PID is shared between programs or stream kinds, which
// kinds already use a PID, and a new output PID carried over to every
// program of the channel that shares the input PID.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <cstdint>
#include "hubdesk/mux/ProgramRecords.h"

#include <algorithm>

namespace pr = programrecords;

namespace {

// The stream kinds 1-6: PMT, PCR, video (one PID a program), audio, private
// data, ECM ("."-lists), and their conflict bits.
struct StreamKind {
    const char* key; // without its O_ / N_ prefix
    bool list;
    int bit;
};
// Stream kind k sits at index k - 1, and IsOldPidFree and PropagatePidChange pick kinds by index,
// so the order must stay. Each kind has its own bit, so that one mask can hold several.
const StreamKind kStreams[6] = {{"pmt_pid", false, 32},  {"pcr_pid", false, 16}, {"video_pid", false, 8},
                                {"audio_pid", true, 4}, {"Pri_PID", true, 2},   {"ECM_PID", true, 1}};

QString keyOf(const StreamKind& s, const char* prefix) {
    return QString::fromLatin1(prefix) + QString::fromLatin1(s.key);
}

// The PIDs of one program's item: the item, or its sub-items.
QStringList pidsOf(const QString& item, bool list) {
    // A single PID comes back as a list of one, so callers loop over both shapes in the same way.
    return list ? pr::Items(item, pr::SubItemEnd) : QStringList{item};
}

} // namespace

// Answers 1 for unshared and 0 for shared; a channel or stream kind out of range counts as
// unshared. PIDs are compared as numbers, so the case of the hex digits does not matter.
int MuxPrograms::IsOldPidUnshared(int kind, int c, int program, int streamKind, const QString& pid) const {
    if (c < 1 || c > pr::ChannelsOf(kind).sharing || streamKind < 1 || streamKind > 6)
        return 1;
    const int64_t target = SettingsStore::HexToInt(pid);
    // Same kind: the other programs, and for ECM the program itself too.
    const StreamKind& own = kStreams[streamKind - 1];
    const QStringList items = pr::Items(pr::ChannelEntry(ReadValue(keyOf(own, "O_")), c));
    for (int n = 1; n <= items.size(); ++n) {
        // The item under test would match itself, hence the skip. For ECM nothing is skipped, so a
        // PID standing in any ECM list of the channel is reported as shared.
        if (n == program && streamKind != 6)
            continue;
        for (const QString& p : pidsOf(items[n - 1], own.list))
            if (SettingsStore::HexToInt(p) == target)
                return 0;
    }
    // Other kinds: every program, the given one included.
    for (int k = 1; k <= 6; ++k) {
        if (k == streamKind)
            continue;
        const StreamKind& other = kStreams[k - 1];
        for (const QString& item : pr::Items(pr::ChannelEntry(ReadValue(keyOf(other, "O_")), c)))
            for (const QString& p : pidsOf(item, other.list))
                if (SettingsStore::HexToInt(p) == target)
                    return 0;
    }
    return 1;
}

// Tells whether no selected program of channel c uses the input PID as PCR, video, audio, private
// data or ECM; PMT PIDs are not looked at. The comparison is by text, so pid has to be spelled as
// the section stores it.
bool MuxPrograms::IsOldPidFree(int c, const QString& pid) const {
    if (c < 1)
        return true;
    const QString flags = ReadValue(QStringLiteral("o_mux_info"));
    QString values[5];
    // Read before the loop, since ReadValue goes back to the settings on each call and the loop
    // runs over 70 programs. Index k + 1 leaves out PMT.
    for (int k = 0; k < 5; ++k)
        values[k] = pr::ChannelEntry(ReadValue(keyOf(kStreams[k + 1], "O_")), c);
    for (int p = 1; p <= pr::FlagsPerChannel; ++p) {
        const int at = pr::SelectionFlagPosition(c, p) - 1;
        if (at >= flags.size() || flags[at] != QLatin1Char('1'))
            continue;
        for (int k = 0; k < 5; ++k)
            if (pidsOf(SettingsStore::GetField(values[k], pr::ItemEnd, p), kStreams[k + 1].list).contains(pid))
                return false;
    }
    return true;
}

// Collects the bits of the kinds in which other programs of the channel use the PID, at the input
// for side 1, otherwise at the output. A PID that is one program's PCR and another's audio gives
// 16 | 4 = 20. The given program is left out for every kind, while IsOldPidUnshared leaves it out
// for its own kind only.
int MuxPrograms::PidConflictMask(int side, int c, int program, const QString& pid) const {
    if (c < 1 || c > 8)
        return 0;
    const char* prefix = side == 1 ? "O_" : "N_";
    const int64_t target = SettingsStore::HexToInt(pid);
    int mask = 0;
    for (const StreamKind& s : kStreams) {
        const QStringList items = pr::Items(pr::ChannelEntry(ReadValue(keyOf(s, prefix)), c));
        bool found = false;
        for (int n = 1; n <= items.size() && !found; ++n) {
            if (n == program)
                continue;
            for (const QString& p : pidsOf(items[n - 1], s.list))
                found = found || SettingsStore::HexToInt(p) == target;
        }
        if (found)
            mask |= s.bit;
    }
    return mask;
}

// Rebuilds the channel's output entry of each kind but PMT, putting newPid wherever the input has
// oldPid. With input audio 0100.0101.,0100., and output 0200.0201.,0200., a change of 0100 to 0300
// gives 0300.0201.,0300., as the new entry. False means at least one kind was not written; the
// others still are, so all or nothing needs a batch around the call.
bool MuxPrograms::PropagatePidChange(int c, const QString& oldPid, const QString& newPid) {
    bool all = true;
    // PCR, video, audio, ECM, private data.
    for (const int k : {1, 2, 3, 5, 4}) {
        const StreamKind& s = kStreams[k];
        const QString oValue = ReadValue(keyOf(s, "O_"));
        const QString nKey = keyOf(s, "N_");
        const QString nValue = ReadValue(nKey);
        if (!pr::HasChannelEntry(oValue, c) || !pr::HasChannelEntry(nValue, c)) {
            all = false;
            continue;
        }
        // The output entry takes the shape of the input entry.
        const QString nEntry = pr::ChannelEntry(nValue, c);
        const QStringList oItems = pr::Items(pr::ChannelEntry(oValue, c));
        QString built;
        for (int n = 1; n <= oItems.size(); ++n) {
            // An output entry with fewer items yields empty texts here, and one with more loses
            // the surplus, because the loop counts input items.
            const QString nItem = SettingsStore::GetField(nEntry, pr::ItemEnd, n);
            if (!s.list) {
                built += (oItems[n - 1] == oldPid ? newPid : nItem) + pr::ItemEnd;
                continue;
            }
            const QStringList oSubs = pr::Items(oItems[n - 1], pr::SubItemEnd);
            for (int j = 1; j <= oSubs.size(); ++j)
                built += (oSubs[j - 1] == oldPid ? newPid : SettingsStore::GetField(nItem, pr::SubItemEnd, j)) +
                         pr::SubItemEnd;
            built += pr::ItemEnd;
        }
        all &= WriteChannelEntry(nKey, c, built);
    }
    return all;
}

// Adds source to the end of the program's "."-list: 1.2. with source 3 becomes 1.2.3. in field 81
// for kind 1 or field 82 for kind 2. Other kinds succeed without a write.
bool MuxPrograms::AppendStreamSourceChannel(int c, int program, int kind, const QString& source) {
    if (kind != 1 && kind != 2)
        return true;
    const QString key = kind == 1 ? QStringLiteral("A_sch") : QStringLiteral("P_sch");
    const QString v = ReadValue(key);
    const QString entry = pr::ChannelEntry(v, c);
    if (!pr::HasChannelEntry(v, c) || program < 1 || program > entry.count(pr::ItemEnd) ||
        pr::BreaksList(source))
        return false;
    const QString item = SettingsStore::GetField(entry, pr::ItemEnd, program);
    return frm.store.SetDeviceField(kind == 1 ? 81 : 82, c, item + source + pr::SubItemEnd, program);
}

// A PID already on the output is not taken by another if it comes from this same source, that is,
// if the input list has source at the position where the output list has pid. For source 0100 and
// pid 0200, N_pcr_pid 0200, beside O_pcr_pid 0100, answers false. Only the first match in each
// list is checked.
bool MuxPrograms::IsPidTakenByOther(int c, const QString& source, const QString& pid) const {
    const int64_t value = SettingsStore::HexToInt(pid);
    auto same = [](const QString& a, int64_t b) { return SettingsStore::HexToInt(a) == b; };
    const QStringList listed = pr::Items(pr::ChannelEntry(ReadValue(QStringLiteral("o_pid")), c));
    if (std::none_of(listed.begin(), listed.end(), [&](const QString& p) { return same(p, value); }))
        return false;
    const int64_t sourceValue = SettingsStore::HexToInt(source);
    for (const auto& [newKey, oldKey] : {std::pair{"N_pmt_pid", "O_pmt_pid"}, std::pair{"N_pcr_pid", "O_pcr_pid"},
                                         std::pair{"N_video_pid", "O_video_pid"}}) {
        const QStringList news = pr::Items(pr::ChannelEntry(ReadValue(QLatin1String(newKey)), c));
        const QStringList olds = pr::Items(pr::ChannelEntry(ReadValue(QLatin1String(oldKey)), c));
        const auto at = std::find_if(news.begin(), news.end(), [&](const QString& p) { return same(p, value); });
        const qsizetype i = at - news.begin();
        if (at != news.end() && i < olds.size() && same(olds[i], sourceValue))
            return false;
    }
    for (const auto& [newKey, oldKey] : {std::pair{"N_audio_pid", "O_audio_pid"}, std::pair{"N_Pri_PID", "O_Pri_PID"}}) {
        const QString news = ReadValue(QLatin1String(newKey));
        const QString olds = ReadValue(QLatin1String(oldKey));
        const int programs = pr::ProgramCount(news, c);
        for (int p = 1; p <= programs; ++p) {
            const QStringList newPids = pr::SubItems(news, c, p);
            const QStringList oldPids = pr::SubItems(olds, c, p);
            const auto at =
                std::find_if(newPids.begin(), newPids.end(), [&](const QString& x) { return same(x, value); });
            const qsizetype i = at - newPids.begin();
            if (at != newPids.end() && i < oldPids.size() && same(oldPids[i], sourceValue))
                return false;
        }
    }
    return true;
}
