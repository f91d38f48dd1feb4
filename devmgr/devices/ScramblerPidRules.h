#pragma once
// The multiplexer-scrambler's output PID and program number rules over the
// records its channel tree holds: which output PIDs are taken, how one input
// PID keeps one output PID within its input channel, and the search for the
// next free value. The window builds a scene from its tree and asks it.
#include "devmgr/devices/ScramblerBlocks.h"

#include <array>
#include <optional>
#include <vector>

namespace scrambler {

// Kinds of PID asked about; only the EMM PID edits' own kinds change a result.
enum TPidKind : int {
    KindPcr = 0,
    KindPmt = 1,
    KindUnknown = 4,
    KindEmm = 28,
    KindEcm = 29,
    KindVideo = 30,
    KindAudio = 31,
    KindUser = 33,
    KindEmmEdit1 = 34, // .. 37 for CA 4
    KindAssociationEcm = 38,
    KindPassThrough = 39,
};

constexpr int MinPid = 0x0020;
constexpr int MaxPid = 0x1FFE;
constexpr int NullPid = 0x1FFF;
constexpr int NoInput = -1;
constexpr int NoChannel = -1;

struct TSceneProgram {
    TProgramRecord* record = nullptr;
    bool multiplexed = false;
};

struct TSceneChannel {
    TChannelRecord* record = nullptr;
    // By the entry's index in the record.
    std::array<bool, Slots> catMultiplexed{};
    std::vector<TSceneProgram> programs;
};

class TScramblerScene {
public:
    // Input channel 1 and 2 (index 0 and 1).
    std::array<TSceneChannel, 2> Channels;
    // The EMM PID edits' texts of CA 1..4.
    std::array<QString, 4> EmmPids;
    std::vector<int> AssociationEcmPids;
    std::vector<int> PassThroughPids;

    // A clash for `candidate`: an output PID equal to it, unless it carries
    // the same input PID in the same input channel (shared).
    bool IsPidInUse(int inputPid, int kind, int channel, int candidate) const;
    bool IsProgramNumberInUse(const TProgramRecord* self, int candidate) const;
    // Every output PID of the channel whose input is inputPid gets newPid
    // (the null PID stays the null PID).
    void ApplyOutputPid(int inputPid, int channel, int newPid);
    // From start on within 0x0020..0x1FFE (wrapping to 0x0020), the first
    // PID nobody uses; nothing after a full cycle.
    std::optional<int> NextFreePid(int start, int kind, int inputPid = NoInput, int channel = NoChannel) const;
    // From start on within 0x0001..0xFFFF, the first number no other
    // multiplexed program uses; nothing after a full cycle.
    std::optional<int> NextFreeProgramNumber(const TProgramRecord* self, int start) const;

    // A program that just became multiplexed: its output number, then its
    // PMT, PCR and video PIDs, then the audio, user and ECM slots in use,
    // each moved to the next free value and applied over its input. False
    // when a value found nothing free (it kept its value).
    bool AllocateProgram(TProgramRecord& record, int channel);
    // A CAT entry that just became multiplexed: its EMM PID likewise.
    bool AllocateCatEntry(int channel, int entry);

private:
    // One output value moved on by one until free (0x1FFE wraps to
    // 0x0020), then applied; false when full.
    bool allocatePid(int inputPid, int kind, int channel, int current);
};

} // namespace scrambler
