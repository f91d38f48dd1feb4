// The scrambling multiplexer's output selection: the per-program stream
// states, the per-channel CA choice and the collectors that turn the output
// tree's boxes into them. States are decimal items; their bits are worked as
// integers.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <functional>
#include <cstdint>
#include "hubdesk/mux/ProgramRecords.h"

namespace pr = programrecords;

namespace {

// Keeps what is put out of each program as numbers stored in decimal text, and changes them by
// reading, altering bits and writing back. Audio and private states hold 16 fields of two bits,
// the low bit for present and the high bit for output; ECM states and the CA choice in sf_flag use
// one bit per entry. Setters go through UpdateStreamState or UpdateCaSelected, which refuse a
// value that is no number. CollectScrambler walks the output tree, maps nodes to programs and
// fields by position, and calls those setters according to the boxes.
constexpr int kKindEnaOut = 0, kKindVideo = 1, kKindAudio = 2, kKindPrivate = 3, kKindEcm = 4;
constexpr int kScramblerChannels = 2;

// A kind without a PID key gives an empty string, so callers check the kind first.
const char* OutputPidKey(int kind) {
    switch (kind) {
    case kKindVideo: return "N_video_pid";
    case kKindAudio: return "N_audio_pid";
    case kKindPrivate: return "N_Pri_PID";
    default: return "";
    }
}

} // namespace

// Bits count from 1 at the low end: n = 3 tests value 4. Other n give 0, which also keeps the
// shift below 32, where it would be undefined.
int MuxPrograms::BitOfWord(uint32_t value, int n) {
    return n >= 1 && n <= 32 ? int((value >> (n - 1)) & 1u) : 0;
}

// Field n of a stream state: 0 absent, 1 present, 3 output; 2 when only the
// high bit is set.
int MuxPrograms::TwoBitFieldOfWord(uint32_t value, int n) {
    // The state 13, binary 1101, has field 1 = 1 (present) and field 2 = 3 (output).
    return n >= 1 && n <= 16 ? int((value >> (2 * n - 2)) & 3u) : 0;
}

QString MuxPrograms::StreamStateKey(int kind) {
    static const char* const keys[] = {"ena_out", "video_pid_stat", "audio_pid_stat", "Pri_PID_stat", "ECM_PID_stat"};
    // The order of the keys has to follow the kind constants, as the kind is the index.
    return kind >= kKindEnaOut && kind <= kKindEcm ? QString::fromLatin1(keys[kind]) : QString();
}

bool MuxPrograms::SetStreamStateItem(int kind, int channel, int item, const QString& text) {
    const QString key = StreamStateKey(kind);
    return !key.isEmpty() && WriteProgramItems({{key, channel, item, text}});
}

std::optional<uint32_t> MuxPrograms::StreamState(int kind, int c, int p) const {
    return pr::DecimalWord(ProgramValue(StreamStateKey(kind), c, p));
}

// Gives true without writing when f changes nothing. False means that the state is no number or
// that the write failed.
bool MuxPrograms::UpdateStreamState(int kind, int c, int p, const std::function<uint32_t(uint32_t)>& f) {
    const std::optional<uint32_t> v = StreamState(kind, c, p);
    if (!v)
        return false;
    const uint32_t changed = f(*v);
    return changed == *v || SetStreamStateItem(kind, c, p, QString::number(changed));
}

// Video has a single state, so stream is ignored, and a state of 0, no video, stays 0. For the
// other kinds both bits are set, also in a field that was absent: stream 2 turns 1 into 1 + 12 =
// 13.
bool MuxPrograms::SetStreamOutputScrambler(int c, int p, int kind, int stream) {
    if (kind == kKindVideo)
        return UpdateStreamState(kKindVideo, c, p, [](uint32_t v) { return v > 0 ? 3u : v; });
    if ((kind != kKindAudio && kind != kKindPrivate) || stream < 1 || stream > 16)
        return false;
    return UpdateStreamState(kind, c, p, [stream](uint32_t v) { return v | (3u << (2 * stream - 2)); });
}

// Takes only the high bit away, so the stream stays present: clearing stream 2 turns 13 into 5.
bool MuxPrograms::ClearStreamOutputScrambler(int c, int p, int kind, int stream) {
    if (kind == kKindVideo)
        return UpdateStreamState(kKindVideo, c, p, [](uint32_t v) { return v > 0 ? 1u : v; });
    if ((kind != kKindAudio && kind != kKindPrivate) || stream < 1 || stream > 16)
        return false;
    return UpdateStreamState(kind, c, p, [stream](uint32_t v) { return v & ~(1u << (2 * stream - 1)); });
}

// Clears both bits, so the stream counts as absent and loses its node: field 2 out of 13 leaves 1.
// The kinds are 1 for audio and 2 for private, as in StreamFieldOfNode.
bool MuxPrograms::RemoveStreamScrambler(int c, int p, int kind, int field) {
    if ((kind != 1 && kind != 2) || field < 1 || field > 16)
        return false;
    return UpdateStreamState(kind == 1 ? kKindAudio : kKindPrivate, c, p,
                             [field](uint32_t v) { return v & ~(3u << (2 * field - 2)); });
}

bool MuxPrograms::UpdateCaSelected(int c, const std::function<uint32_t(uint32_t)>& f) {
    const QString key = QStringLiteral("sf_flag");
    const QString value = ReadValue(key);
    // A value without an entry for this channel is refused, whereas an entry that is there but
    // blank counts as 0.
    if (!pr::HasChannelEntry(value, c))
        return false;
    const QString entry = pr::ChannelEntry(value, c);
    // An empty entry is the empty choice.
    const std::optional<uint32_t> v = entry.trimmed().isEmpty() ? std::optional<uint32_t>(0) : pr::DecimalWord(entry);
    return v && WriteChannelEntry(key, c, QString::number(f(*v)));
}

bool MuxPrograms::SetCaSelectedScrambler(int c, int k) {
    return k >= 1 && k <= 31 && UpdateCaSelected(c, [k](uint32_t v) { return v | (1u << (k - 1)); });
}

bool MuxPrograms::ClearCaSelectedScrambler(int c, int k) {
    return k >= 1 && UpdateCaSelected(c, [k](uint32_t v) {
               const uint32_t bit = k <= 16 ? 1u << (k - 1) : 0u;
               return v & (0xFFFFu & ~bit);
           });
}

bool MuxPrograms::IsCaSelectedScrambler(int c, int k) const {
    if (k < 1 || k > 31)
        return false;
    const std::optional<uint32_t> v = pr::DecimalWord(pr::ChannelEntry(ReadValue(QStringLiteral("sf_flag")), c));
    return v && BitOfWord(*v, k);
}

// An ECM takes one bit, not two, so 32 of them fit: n = 3 adds 4.
bool MuxPrograms::SetEcmOutputScrambler(int c, int p, int n) {
    return n >= 1 && n <= 32 && UpdateStreamState(kKindEcm, c, p, [n](uint32_t v) { return v | (1u << (n - 1)); });
}

bool MuxPrograms::ClearEcmOutputScrambler(int c, int p, int n) {
    return n >= 1 && n <= 32 && UpdateStreamState(kKindEcm, c, p, [n](uint32_t v) { return v & ~(1u << (n - 1)); });
}

// The position of a CA id in a program's CA_Sys_ID list is also its ECM bit, so an id at places 1
// and 3 changes bits 1 and 3. If one write fails, the changes to all programs are dropped. A
// channel in which no program has the id still gives true.
bool MuxPrograms::UpdateEcmForCa(int c, const QString& caId, bool set) {
    const QString ids = ReadValue(QStringLiteral("CA_Sys_ID"));
    plat::IniBatch batch(frm.store.SettingsPath);
    const int programs = pr::ProgramCount(ids, c);
    for (int p = 1; p <= programs; ++p) {
        // A program whose state is no number is passed over.
        if (!StreamState(kKindEcm, c, p))
            continue;
        const QStringList programIds = pr::SubItems(ids, c, p);
        for (int n = 1; n <= programIds.size() && n <= 32; ++n) {
            if (programIds[n - 1] == caId && !(set ? SetEcmOutputScrambler(c, p, n) : ClearEcmOutputScrambler(c, p, n))) {
                batch.discard();
                return false;
            }
        }
    }
    return true;
}

bool MuxPrograms::SetEcmOutputForCaScrambler(int c, const QString& caId) {
    return UpdateEcmForCa(c, caId, true);
}

bool MuxPrograms::ClearEcmOutputForCaScrambler(int c, const QString& caId) {
    return UpdateEcmForCa(c, caId, false);
}

// Turns the n-th visible stream node into its field, since absent fields show no node: in state 12
// field 1 is absent, so node 1 is field 2. The result 17 means none, and the setters refuse it as
// out of range.
int MuxPrograms::StreamFieldOfNode(int c, int p, int kind, int n) const {
    const std::optional<uint32_t> v = StreamState(kind == 1 ? kKindAudio : kKindPrivate, c, p);
    if ((kind != 1 && kind != 2) || !v)
        return 17;
    int present = 0;
    // The low bit decides what is counted, so a field with only its high bit set has no node.
    for (int field = 1; field <= 16; ++field)
        if ((TwoBitFieldOfWord(*v, field) & 1) && ++present == n)
            return field;
    return 17;
}

// Gives 100 when there is nothing to show, 0 when no stream is output, 1 when none is held back
// and 2 for a mixture. For audio, state 5 gives 0, 15 gives 1 and 13 gives 2.
int MuxPrograms::StreamKindOutputState(int c, int p, int kind) const {
    if (kind < kKindVideo || kind > kKindPrivate || ProgramValue(QString::fromLatin1(OutputPidKey(kind)), c, p).isEmpty())
        return 100;
    // A state that is no number shows no stream nodes: it counts as none.
    const std::optional<uint32_t> v = StreamState(kind, c, p);
    if (!v)
        return 100;
    if (kind == kKindVideo)
        return *v == 1 ? 0 : 1;
    bool anyOutput = false, anyPartial = false;
    for (int field = 1; field <= 16; ++field) {
        const int f = TwoBitFieldOfWord(*v, field);
        anyOutput |= f == 3;
        anyPartial |= f == 1 || f == 2;
    }
    if (!anyPartial)
        return 1;
    return anyOutput ? 2 : 0;
}

std::optional<MuxPrograms::OutputProgram> MuxPrograms::OutputProgramOfNode(const plat::TTreeNode* programNode,
                                                                           const QStringList& td,
                                                                           const QStringList& pg) const {
    // The node's index is its only link to the lists, so the nodes below PMT must keep the order
    // of o_i_td and o_i_pg. Both lists count from 0: "1" and "4" make channel 2, program 5.
    const int k = programNode->Index();
    if (k >= td.size() || k >= pg.size())
        return std::nullopt;
    bool okT = false, okG = false;
    const int t = td[k].toInt(&okT);
    const int g = pg[k].toInt(&okG);
    if (!okT || !okG || t < 0 || g < 0)
        return std::nullopt;
    return OutputProgram{t + 1, g + 1};
}

// Starts from flags of all 0, so only programs checked in the tree end up with a 1. The flags go
// to the shared SelectionFlagsText, not to the settings; stream states are written only when
// streams is true.
void MuxPrograms::CollectScrambler(bool streams) {
    QString flags(kScramblerChannels * pr::FlagsPerChannel, QLatin1Char('0'));
    const QStringList td = pr::Items(ReadValue(QStringLiteral("o_i_td")));
    const QStringList pg = pr::Items(ReadValue(QStringLiteral("o_i_pg")));
    plat::TTreeNode* pmt = ScramblerBranch(RzCheckTree1, QStringLiteral("PMT"));
    // Every state written in one go.
    const plat::IniBatch batch(frm.store.SettingsPath);
    for (int i = 0; pmt && i < pmt->Count(); ++i) {
        plat::TTreeNode* program = pmt->Item(i);
        const std::optional<OutputProgram> out = OutputProgramOfNode(program, td, pg);
        if (!out)
            continue;
        const int ch = out->channel, p = out->program;
        for (int s = 0; streams && s < program->Count(); ++s) {
            plat::TTreeNode* stream = program->Item(s);
            const bool checked = stream->StateIndex() == plat::csChecked;
            if (stream->Text().section(QLatin1Char(':'), 0, 0) == frm.text.VideoPidCaption) {
                checked ? SetStreamOutputScrambler(ch, p, kKindVideo, 0)
                        : ClearStreamOutputScrambler(ch, p, kKindVideo, 0);
                continue;
            }
            const int group = stream->Text() == frm.text.AudioPidCaption     ? 1
                              : stream->Text() == frm.text.PrivatePidCaption ? 2
                                                                        : 0;
            for (int n = 0; group && n < stream->Count(); ++n) {
                // Setting or clearing the output leaves the low bit of a present field set, so the
                // mapping from nodes to fields stays the same while this loop writes.
                const int f = StreamFieldOfNode(ch, p, group, n + 1);
                const int kind = group == 1 ? kKindAudio : kKindPrivate;
                stream->Item(n)->StateIndex() == plat::csChecked ? SetStreamOutputScrambler(ch, p, kind, f)
                                                                 : ClearStreamOutputScrambler(ch, p, kind, f);
            }
        }
        // Only the device's two channels have flags.
        if (program->StateIndex() == plat::csChecked && ch <= kScramblerChannels && p <= pr::FlagsPerChannel)
            flags[pr::SelectionFlagPosition(ch, p) - 1] = QLatin1Char('1');
    }
    frm.state.SelectionFlagsText = flags;
}

// Writes the stream states from the boxes and also refreshes the selection flags.
void MuxPrograms::CollectOutputSelectionScrambler() {
    CollectScrambler(true);
}

// Refreshes the flags alone and leaves the stored stream states as they are.
void MuxPrograms::CollectSelectionFlagsScrambler() {
    CollectScrambler(false);
}
