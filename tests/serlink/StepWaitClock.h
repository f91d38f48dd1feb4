#pragma once
// The control's waits without real time: every wait is counted, serves the
// pending events and looks at its condition step by step; its time runs out
// as soon as the test's step hook says so (at once without a hook).
#include "platform/EventLoop.h"
#include "serlink/SerlinkImpl1.h"
#include "serlink/WaitClock.h"
#include "tests/support/FakeSerialDevice.h"

#include <QByteArray>

#include <algorithm>
#include <functional>
#include <vector>

namespace testsupport {

class StepWaitClock : public serlink::WaitClock {
public:
    std::vector<int> waits;                  // each wait's length in ms, in order
    std::vector<QByteArray> receivedAtWait;  // what the device had got when each wait started
    std::function<void(int ms)> onWait;
    std::function<bool(int ms, int step)> onStep; // true: the wait's time is still running

    bool wait(int ms, const std::function<bool()>& done) override {
        waits.push_back(ms);
        if (m_device)
            receivedAtWait.push_back(m_device->received());
        if (onWait)
            onWait(ms);
        for (int step = 0;; ++step) {
            plat::processMessages();
            if (done())
                return true;
            if (!onStep || !onStep(ms, step))
                return false;
        }
    }

    long count(int ms) const { return std::count(waits.begin(), waits.end(), ms); }

    // The device gives its ready sign as each handshake wait starts or steps.
    void attach(FakeSerialDevice& device) {
        m_device = &device;
        onWait = [&device](int ms) {
            if (ms == TSerlink::HandshakeTimeoutMs)
                device.handshakeStarted();
        };
        onStep = [&device](int ms, int step) { return ms == TSerlink::HandshakeTimeoutMs && device.handshakeStep(step); };
    }

private:
    FakeSerialDevice* m_device = nullptr;
};

} // namespace testsupport
