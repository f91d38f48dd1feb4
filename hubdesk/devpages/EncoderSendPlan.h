#pragma once
// What "Send Setting" of the MPEG-2 encoders checks and builds, as plain
// functions over the page's texts: the PID checks made before anything goes
// out, the flags and values of the parameter frame, and the PID batch that
// moves every changed stream through a PID nothing uses.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace encodersend {

// Each PID text as the 4 upper-case hex digits of its value: "0000" for an
// empty text, "FFFFFFFF" (value -1) for one that is not hex.
QStringList NormalisePids(const QStringList& texts);
// Which PIDs the checks judge (the operator's); a PID the device sent is
// never refused. Empty: every PID.
using Judged = std::vector<bool>;
// Position of the first judged PID outside 0x0020..0x1FFE; -1 when all are inside.
int FirstPidOutOfRange(const QStringList& normalised, const Judged& judged = {});
// The PIDs of channels one after the other, four each: PMT, video, audio,
// PCR. A PMT or audio PID may equal no other PID; video and PCR PIDs may
// be shared, within a channel and across. "0000" repeats nothing, nor do two
// PIDs neither of which is judged. The 0-based channel of the first repeat
// found, -1 when none.
int FirstRepeatedChannel(const QStringList& normalised, const Judged& judged = {});

// Two program-number texts name one program: the same text (two empty
// ones included) or the same hexadecimal value ("00a1" and "00A1").
bool SameProgramNumber(const QString& a, const QString& b);

// Flags and values of one parameter frame (85 flags, 243 values).
struct ParameterRequest {
    std::vector<int32_t> flags = std::vector<int32_t>(85, 0);
    std::vector<int32_t> values = std::vector<int32_t>(243, 0);
    void set(int flag, int valueAt, int32_t value);
    void setBytes(int flag, int firstValueAt, const uint8_t* bytes, int count);
    bool isSet(int flag) const { return flags[std::size_t(flag)] == 1; }
};

// A changed PID: its register and the text the page holds.
struct PidChange {
    int reg = 0;
    QString text;
};
// Batch entries (register + 1, "\", PID, "\"): first one to a temporary PID
// per change, each the first PID not in inUse and then added to it, then
// one per change to the page's PID, in the order given.
QStringList PidBatch(const std::vector<PidChange>& changes, QStringList& inUse);

} // namespace encodersend
