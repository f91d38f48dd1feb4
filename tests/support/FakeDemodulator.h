#pragma once
// A QPSK demodulator on a FakeTcpDevice's computed rules: the four-channel
// (class 0x05) or six-channel (class 0x06) device. It answers status, TS
// data, real time, channel blocks, program records, pass-through PIDs and
// the four-channel program lists from its tables, and every set frame with
// its usual reply (the tuner's "OK", the send steps' "ok"); a script may
// answer any frame instead. Every frame is recorded as received; frame
// lengths are told by the frame kind (the length fields of several frames
// do not count their bytes), the tuner frame's by the device's version.
#include "tests/support/FakeTcpDevice.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace testsupport {

class FakeDemodulator {
public:
    struct Tuner {
        int frequency = 12000, symbolRate = 27500, local = 10750;
        int polarisation = 1, lnb = 1, lock = 245, power = 100, quality = 80, tone = 1;
    };

    FakeDemodulator(FakeTcpDevice& dev, int deviceClass);

    // Four-channel: the status head's first byte (1: 11 status bytes, else 12).
    void SetStatusVersion(int v);
    // Six-channel: the version code the TS data tell ("26", "34", ...), two
    // decimal digits in the hex digits of two bytes.
    void SetVersionCode(int code);
    void SetTsData(int tsid, int onid, int rate);
    // Six-channel real-time reply: the status (128 a rate overflow) and the
    // stuffing packet count.
    void SetRealTime(int status, int stuffing);
    void SetTuner(int channel, const Tuner& t);
    // A channel block (63 bytes) of channel index i.
    void SetChannelBlock(int i, const QByteArray& block);
    void SetProgram(int i, int j, const QByteArray& record);
    void SetPassReply(int i, const QByteArray& reply49);
    // Four-channel program entries (25 bytes each) of channel n.
    void SetDemod4Programs(int n, const QByteArray& entries);
    // Delay before the search reply of a channel.
    void SetSearchDelayMs(int ms);
    // Answers a whole frame instead of the table when it returns a reply.
    using Script = std::function<std::optional<ComputedReply>(const QByteArray& frame)>;
    void SetScript(Script script);

    QList<QByteArray> Frames() const;
    void ClearLog();

    // Helpers for the tables.
    static QByteArray Block(int programs, const QList<int>& caIds, const QList<int>& inputEmm,
                            const QList<int>& outputEmm);
    static QByteArray Status(const Tuner& t, int bytes);

private:
    struct State;
    std::shared_ptr<State> s_;
};

} // namespace testsupport
