#pragma once
// The shared part of the fakes of register devices: a state under a lock,
// read and changed from the test, and rules that cut the byte stream into
// frames by their 16-bit length field (or by a fixed size, for commands
// whose length field does not count all their bytes) and answer each one.
#include "tests/support/FakeTcpDevice.h"

#include <QByteArray>

#include <mutex>
#include <optional>

namespace devmgrtest {

template <class State>
class FakeFramedDevice {
public:
    template <class F>
    void with(F f) {
        std::lock_guard<std::mutex> lock(m_);
        f(state_);
    }
    State snapshot() {
        std::lock_guard<std::mutex> lock(m_);
        return state_;
    }
    // A number as `bytes` big-endian bytes.
    static QByteArray be(quint32 v, int bytes) {
        QByteArray out;
        for (int i = bytes - 1; i >= 0; --i)
            out += char(v >> (8 * i));
        return out;
    }

protected:
    // Frames starting with `start` answered by `answer` under the lock;
    // fixedSize 0 takes the frame's length field.
    template <class Answer>
    void answerFrames(testsupport::FakeTcpDevice& device, const char* start, int fixedSize, Answer answer) {
        using testsupport::ComputedReply;
        device.addRule(testsupport::FakeRule::computed(
            testsupport::hexBytes(start),
            [this, fixedSize, answer](const QByteArray& pending) -> std::optional<ComputedReply> {
                if (pending.size() < 4)
                    return std::nullopt;
                const int size = fixedSize > 0 ? fixedSize : 4 + ((uint8_t(pending[2]) << 8) | uint8_t(pending[3]));
                if (pending.size() < size)
                    return std::nullopt;
                std::lock_guard<std::mutex> lock(m_);
                return ComputedReply{size, {{answer(pending.left(size)), 0}}};
            }));
    }

    std::mutex m_;
    State state_;
};

} // namespace devmgrtest
