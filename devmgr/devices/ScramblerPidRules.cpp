/*
 * Decides which output PIDs and program numbers are taken in the scene and moves clashing ones to
 * free values. The allocators start from a record's present output value and step until the in-use
 * test finds no clash. ApplyOutputPid then writes the result to the streams of that channel with
 * the same input PID, so shared inputs stay together. The records are changed in place through the
 * scene's pointers, so later searches see what earlier ones wrote.
 */
#include "devmgr/devices/ScramblerPidRules.h"

#include "common/HexText.h"

namespace scrambler {

namespace {

constexpr TStream kFixedStreams[] = {TStream::Pmt, TStream::Pcr, TStream::Video};
constexpr TStream kSlotStreams[] = {TStream::Audio, TStream::User, TStream::Ecm};

// Unlike nextOutputPid, this jumps from below the range straight into it: 0x0005 gives 0x0020 here
// and 0x0006 there.
int nextPid(int pid) {
    const int next = (pid + 1) & 0xFFFF;
    return next < MinPid || next > MaxPid ? MinPid : next;
}

// A clashing output PID of a program or CAT entry steps up by one, below
// 0x0020 too; only past 0x1FFE does it wrap to 0x0020.
int nextOutputPid(int pid) {
    const int next = pid + 1;
    return next > MaxPid ? MinPid : next;
}

} // namespace

// Streams sharing input and channel may share an output. If input 0x0100 of channel 0 goes out on
// 0x0200, that candidate is free for the same input in channel 0 but taken for channel 1. With
// NoChannel there is no sharing, so an equal output always clashes.
bool TScramblerScene::IsPidInUse(int inputPid, int kind, int channel, int candidate) const {
    const auto clash = [&](int output, int input, int ch) {
        return output == candidate && !(input == inputPid && ch == channel && channel != NoChannel);
    };
    for (int ch = 0; ch < 2; ++ch) {
        const TSceneChannel& c = Channels[ch];
        if (!c.record)
            continue;
        for (int i = 0; i < Slots; ++i)
            if (c.catMultiplexed[i] && clash(c.record->OutputEmmPid(i), c.record->InputEmmPid(i), ch))
                return true;
    }
    for (int ch = 0; ch < 2; ++ch)
        for (const TSceneProgram& p : Channels[ch].programs) {
            if (!p.multiplexed || !p.record)
                continue;
            const TProgramRecord& r = *p.record;
            for (TStream s : kFixedStreams)
                if (clash(r.OutputPid(s), r.InputPid(s), ch))
                    return true;
            // An output PID of 0 marks an unused slot and is skipped; the fixed streams above have
            // no such test.
            for (TStream s : kSlotStreams)
                for (int i = 0; i < Slots; ++i)
                    if (r.OutputPid(s, i) != 0 && clash(r.OutputPid(s, i), r.InputPid(s, i), ch))
                        return true;
        }
    for (int k = 0; k < 4; ++k) {
        const auto pid = hd::ParseHex(EmmPids[k].trimmed(), 4);
        // An EMM edit must not clash with its own text: kind 36 skips the edit at index 2 but
        // still meets the other three.
        if (pid && int(*pid) == candidate && kind != KindEmmEdit1 + k)
            return true;
    }
    for (int pid : AssociationEcmPids)
        if (pid == candidate)
            return true;
    for (int pid : PassThroughPids)
        if (pid == candidate)
            return true;
    return false;
}

bool TScramblerScene::IsProgramNumberInUse(const TProgramRecord* self, int candidate) const {
    for (const TSceneChannel& c : Channels)
        for (const TSceneProgram& p : c.programs)
            if (p.multiplexed && p.record && p.record != self && p.record->OutputProgramNumber() == candidate)
                return true;
    return false;
}

// Entries that are not multiplexed are rewritten too, so they already agree with the shared output
// PID if they are multiplexed later. NoChannel changes nothing.
void TScramblerScene::ApplyOutputPid(int inputPid, int channel, int newPid) {
    if (inputPid == NullPid)
        newPid = NullPid;
    if (channel < 0 || channel > 1)
        return;
    TSceneChannel& c = Channels[channel];
    if (c.record)
        for (int i = 0; i < Slots; ++i)
            if (c.record->InputEmmPid(i) == inputPid)
                c.record->SetOutputEmmPid(i, newPid);
    for (TSceneProgram& p : c.programs) {
        if (!p.record)
            continue;
        TProgramRecord& r = *p.record;
        for (TStream s : kFixedStreams)
            if (r.InputPid(s) == inputPid)
                r.SetOutputPid(s, 0, newPid);
        for (TStream s : kSlotStreams)
            for (int i = 0; i < Slots; ++i)
                if (r.InputPid(s, i) != 0 && r.InputPid(s, i) == inputPid)
                    r.SetOutputPid(s, i, newPid);
    }
}

std::optional<int> TScramblerScene::NextFreePid(int start, int kind, int inputPid, int channel) const {
    int candidate = start;
    // Every PID of the range once, and the start itself when outside it.
    for (int tries = 0; tries <= MaxPid - MinPid + 1; ++tries) {
        if (!IsPidInUse(inputPid, kind, channel, candidate))
            return candidate;
        candidate = nextPid(candidate);
    }
    return std::nullopt;
}

std::optional<int> TScramblerScene::NextFreeProgramNumber(const TProgramRecord* self, int start) const {
    int candidate = start;
    // This makes 65536 tries for the 65535 numbers from 1 on, so a start of 0 still leaves a full
    // cycle.
    for (int tries = 0; tries <= 0xFFFF; ++tries) {
        if (!IsProgramNumberInUse(self, candidate))
            return candidate;
        candidate = candidate >= 0xFFFF ? 0x0001 : candidate + 1;
    }
    return std::nullopt;
}

bool TScramblerScene::allocatePid(int inputPid, int kind, int channel, int current) {
    // Null inputs need no search: many streams may go out on 0x1FFF together.
    if (inputPid == NullPid) {
        ApplyOutputPid(inputPid, channel, NullPid);
        return true;
    }
    // The values below the range once, then the range once.
    int candidate = current;
    for (int tries = 0; tries <= MinPid + MaxPid - MinPid + 1; ++tries) {
        if (!IsPidInUse(inputPid, kind, channel, candidate)) {
            ApplyOutputPid(inputPid, channel, candidate);
            return true;
        }
        candidate = nextOutputPid(candidate);
    }
    return false;
}

// The record must be in the channel's program list, because the PIDs are written through that list
// and not through r.
bool TScramblerScene::AllocateProgram(TProgramRecord& r, int channel) {
    bool ok = true;
    if (const auto number = NextFreeProgramNumber(&r, r.OutputProgramNumber()))
        r.SetOutputProgramNumber(*number);
    else
        ok = false;
    const std::pair<TStream, int> fixed[] = {{TStream::Pmt, KindPmt}, {TStream::Pcr, KindPcr},
                                             {TStream::Video, KindVideo}};
    for (const auto& [s, kind] : fixed)
        ok = allocatePid(r.InputPid(s), kind, channel, r.OutputPid(s)) && ok;
    const std::pair<TStream, int> slotKinds[] = {{TStream::Audio, KindAudio}, {TStream::User, KindUser},
                                             {TStream::Ecm, KindEcm}};
    for (const auto& [s, kind] : slotKinds)
        for (int i = 0; i < Slots; ++i)
            if (r.OutputPid(s, i) != 0)
                ok = allocatePid(r.InputPid(s, i), kind, channel, r.OutputPid(s, i)) && ok;
    return ok;
}

bool TScramblerScene::AllocateCatEntry(int channel, int entry) {
    // With no such entry there is nothing to move, which counts as success.
    if (channel < 0 || channel > 1 || !Channels[channel].record || entry < 0 || entry >= Slots)
        return true;
    const TChannelRecord& rec = *Channels[channel].record;
    return allocatePid(rec.InputEmmPid(entry), KindEmm, channel, rec.OutputEmmPid(entry));
}

} // namespace scrambler
