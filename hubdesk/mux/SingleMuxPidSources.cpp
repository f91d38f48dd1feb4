// The single-channel multiplexer's output streams as values: where each
// output PID comes from, a new output PID followed by every program that
// shares the input PID, and the search for a free output PID.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include <cstdint>
#include "hubdesk/mux/ProgramRecords.h"

#include <map>

namespace pr = programrecords;

namespace {

constexpr int kDeviceKind = pr::SingleChannelMux;

// Four upper-case hex digits, zero-filled: 419 becomes 01A3.
QString pidText(int pid) {
    return QStringLiteral("%1").arg(pid, 4, 16, QLatin1Char('0')).toUpper();
}

// The keys of a stream kind: output, input, source channel; a list kind
// holds several "."-ended PIDs a program.
struct SourceKeys {
    QString output, input, source;
    bool list = false;
};
// PropagatePidChangeSingleMux dereferences the result untested, so the range of its loop and the
// cases here must stay in step.
std::optional<SourceKeys> sourceKeys(int kind) {
    switch (kind) {
    case 2: return SourceKeys{"N_pcr_pid", "O_pcr_pid", "PCR_sch", false};
    case 3: return SourceKeys{"N_video_pid", "O_video_pid", "V_sch", false};
    case 4: return SourceKeys{"N_audio_pid", "O_audio_pid", "A_sch", true};
    case 5: return SourceKeys{"N_Pri_PID", "O_Pri_PID", "P_sch", true};
    default: return std::nullopt;
    }
}

// The "."-list with sub-item k (from 1) set, empty sub-items added before it
// when the list is shorter: every stream keeps its own place.
QString withSubItem(const QString& list, int k, const QString& value) {
    // k must be at least 1. Setting place 3 of a list that holds just 0100 gives 0100, an empty
    // place, then the value.
    QStringList subs = pr::Items(list, pr::SubItemEnd);
    while (subs.size() < k)
        subs.append(QString());
    subs[k - 1] = value;
    return pr::JoinItems(subs, pr::SubItemEnd);
}

} // namespace

// Points an existing output PID at a new input: programs on any channel that send outPid get inPid
// and source channel c at the matching place. A kind without keys has nothing to update and counts
// as success.
bool MuxPrograms::UpdatePidSourceSingleMux(int kind, int c, const QString& inPid, const QString& outPid) {
    const std::optional<SourceKeys> keys = sourceKeys(kind);
    if (!keys)
        return true;
    // A separator inside the PID would split it into extra items and shift the places behind it.
    if (pr::BreaksList(inPid) || inPid.contains(pr::SubItemEnd))
        return false;
    const QString channel = QString::number(c);
    // The output PIDs do not change here: one read serves every program.
    const QString outputValue = ReadValue(keys->output);
    std::map<int, QStringList> outputItems;
    bool all = true;
    for (const OutputProgram& program : OutputProgramList()) {
        const int e = program.channel, p = program.program;
        // try_emplace tells whether channel e is new, so its entry is split once and reused for
        // its other programs.
        auto [it, added] = outputItems.try_emplace(e);
        if (added)
            it->second = pr::Items(pr::ChannelEntry(outputValue, e));
        const QString outputs = it->second.value(p - 1);
        if (!keys->list ? outputs != outPid : !pr::Items(outputs, pr::SubItemEnd).contains(outPid))
            continue;
        const QString oldInput = ProgramValue(keys->input, e, p), oldSource = ProgramValue(keys->source, e, p);
        QString input = oldInput, source = oldSource;
        bool changed = false;
        if (!keys->list) {
            input = inPid;
            source = channel;
            changed = input != oldInput || source != oldSource;
        } else {
            const QStringList outs = pr::Items(outputs, pr::SubItemEnd);
            for (int k = 1; k <= outs.size(); ++k) {
                // Several places may carry outPid: with outputs 0201, 0202, 0201 both places 1 and
                // 3 are candidates. input is split anew each time because withSubItem may have
                // changed it.
                if (outs[k - 1] != outPid || pr::Items(input, pr::SubItemEnd).value(k - 1) == inPid)
                    continue;
                input = withSubItem(input, k, inPid);
                source = withSubItem(source, k, channel);
                changed = true;
            }
        }
        // Input and source go into one call, as they describe the same places. A failed write is
        // remembered, but the remaining programs are still tried.
        if (changed && !WriteProgramItems({{keys->input, e, p, input}, {keys->source, e, p, source}}))
            all = false;
    }
    return all;
}

// Uses its own numbering: kind 1 is audio and 2 private, mapped to key sets 4 and 5. Other kinds
// write nothing and return true.
bool MuxPrograms::AppendStreamPidPairSingleMux(int e, int p, int kind, const QString& inPid, const QString& outPid) {
    if (kind != 1 && kind != 2)
        return true;
    const std::optional<SourceKeys> keys = sourceKeys(kind == 1 ? 4 : 5);
    for (const QString& pid : {inPid, outPid})
        if (pr::BreaksList(pid) || pid.contains(pr::SubItemEnd))
            return false;
    // The pair lands on the same place in both lists provided they were equally long before.
    return WriteProgramItems({{keys->input, e, p, ProgramValue(keys->input, e, p) + inPid + pr::SubItemEnd},
                              {keys->output, e, p, ProgramValue(keys->output, e, p) + outPid + pr::SubItemEnd}});
}

// Works in the opposite direction to UpdatePidSourceSingleMux: within channel entry e, output
// places whose input is inPid receive outPid. A failure in one kind shows in the result but does
// not stop the others.
bool MuxPrograms::PropagatePidChangeSingleMux(int e, const QString& inPid, const QString& outPid) {
    // An empty input PID would otherwise match places that have no input.
    if (inPid.trimmed().isEmpty())
        return true;
    if (pr::BreaksList(outPid) || outPid.contains(pr::SubItemEnd))
        return false;
    bool all = true;
    for (int kind = 2; kind <= 5; ++kind) {
        const SourceKeys keys = *sourceKeys(kind);
        const QString inputs = pr::ChannelEntry(ReadValue(keys.input), e);
        const QString outputValue = ReadValue(keys.output);
        if (!pr::HasChannelEntry(outputValue, e)) {
            all = false;
            continue;
        }
        // Only the places the output entry holds change; its shape stays.
        QStringList items = pr::ChannelEntry(outputValue, e).split(pr::ItemEnd);
        const QStringList inItems = pr::Items(inputs);
        bool changed = false;
        // split leaves the text after the last terminator as a final piece: two ended items give
        // three pieces. Stopping below items.size() keeps that tail out of the comparison, and the
        // join puts it back unchanged.
        for (int n = 1; n < items.size() && n <= inItems.size(); ++n) {
            if (!keys.list) {
                if (inItems[n - 1] == inPid && items[n - 1] != outPid) {
                    items[n - 1] = outPid;
                    changed = true;
                }
                continue;
            }
            QStringList subs = items[n - 1].split(pr::SubItemEnd);
            const QStringList inSubs = pr::Items(inItems[n - 1], pr::SubItemEnd);
            for (int k = 1; k < subs.size() && k <= inSubs.size(); ++k)
                if (inSubs[k - 1] == inPid && subs[k - 1] != outPid) {
                    subs[k - 1] = outPid;
                    changed = true;
                }
            items[n - 1] = subs.join(pr::SubItemEnd);
        }
        // One write per stream kind, however many places changed; &= keeps an earlier failure.
        if (changed)
            all &= WriteChannelEntry(keys.output, e, items.join(pr::ItemEnd));
    }
    return all;
}

// c counts from 0 here, the channel entries from 1. PCR and video are counted separately, so one
// use in each still passes as unshared. Audio is counted by program: a PID listed twice in one
// program counts once.
bool MuxPrograms::IsInputPidUnsharedSingleMux(int c, const QString& pid) const {
    const int e = c + 1;
    for (const char* key : {"O_pcr_pid", "O_video_pid"})
        if (pr::Items(pr::ChannelEntry(ReadValue(QString::fromLatin1(key)), e)).count(pid) >= 2)
            return false;
    int programs = 0;
    for (const QString& item : pr::Items(pr::ChannelEntry(ReadValue(QStringLiteral("O_audio_pid")), e)))
        if (pr::Items(item, pr::SubItemEnd).contains(pid))
            ++programs;
    return programs < 2;
}

std::optional<QString> MuxPrograms::AllocateOutputPidSingleMux(int c, const QString& inPid, int start) const {
    const bool unshared = IsInputPidUnsharedSingleMux(c, inPid);
    const int64_t in = SettingsStore::HexToInt(inPid);
    // A block of 16 per channel above 0x20, plus the input PID's last hex digit: c = 2 and 0105
    // give 0x20 + 0x20 + 5 = 0x45. A negative value from HexToInt counts as digit 0.
    const int restart = 0x20 + 16 * c + int(in < 0 ? 0 : in % 16);
    return FirstFreeOutputPidSingleMux(c + 1, start, restart, unshared ? 1 : 0, false);
}

// c counts from 1, unlike in AllocateOutputPidSingleMux, hence c - 1 in both sums. A negative
// value from HexToInt is refused here, not replaced by 0.
std::optional<QString> MuxPrograms::SearchProgramOutputPidSingleMux(int c, int p, int streamKind,
                                                                    const QString& inPid) const {
    const int64_t in = SettingsStore::HexToInt(inPid);
    if (in < 0 || c < 1 || streamKind < 1 || streamKind > 6)
        return std::nullopt;
    const int unshared = IsOldPidUnshared(kDeviceKind, c, p, streamKind, inPid);
    // PMT, PCR and video restart on the input PID's last hex digit.
    const int restart = 0x20 + 16 * (c - 1) + (streamKind <= 3 ? int(in % 16) : 0);
    // Channel 3 with video PID 0105 starts at 0x105 + 0x20 = 0x125 and restarts at 0x45; an audio
    // stream with that PID restarts at 0x40.
    return FirstFreeOutputPidSingleMux(c, int(in) + 16 * (c - 1), restart, unshared, streamKind == 1);
}

std::optional<QString> MuxPrograms::FirstFreeOutputPidSingleMux(int c, int start, int restart, int allChannels,
                                                                bool onlyList) const {
    // The lists do not change during the search: read them once.
    const QSet<int64_t> used = UsedOutputPidValues(kDeviceKind, c, allChannels);
    const QSet<int64_t> stale = StaleOutputPidValues(onlyList, c, c);
    // A candidate must be in neither set. OutputPidSearchTries bounds the search, so callers must
    // be ready for an empty result.
    const std::optional<int> pid = pr::FirstFreePid(start, restart, OutputPidSearchTries, [&](int candidate) {
        return used.contains(candidate) || stale.contains(candidate);
    });
    // Every candidate taken: handing one out would put it on two streams.
    return pid ? std::optional(pidText(*pid)) : std::nullopt;
}
