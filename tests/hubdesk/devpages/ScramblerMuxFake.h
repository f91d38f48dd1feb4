#pragma once
// What the fake scrambling multiplexers of the page's tests share: the
// transport stream parameters "Read Setting" reads, with the version bytes
// a test may change while the device runs.
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "tests/support/FakeTcpDevice.h"

#include <atomic>
#include <memory>

namespace testsupport {

// TS id 00A1, network id 0002, 60000 kbps, TDT on, TOT off, then the two
// version bytes `version` holds (a, b: version a.b).
inline void ServeScramblerTsParameters(FakeTcpDevice& dev, const std::shared_ptr<std::atomic<int>>& version) {
    const QByteArray header = hexBytes("01 06 00 00");
    const QByteArray ts = frames::ScramblerTsParametersRequest();
    dev.addRule(FakeRule::computed(ts, [ts, header, version](const QByteArray& pending) -> std::optional<ComputedReply> {
        if (pending.size() < ts.size())
            return std::nullopt;
        QByteArray data = hexBytes("00 A1 00 02 00 00 EA 60 01 00");
        data.append(char(version->load() >> 8));
        data.append(char(version->load() & 0xFF));
        return ComputedReply{ts.size(), {{header + ts + data, 0}}, false};
    }));
}

} // namespace testsupport
