#pragma once
// What the fake scrambling multiplexers of the page's tests share: the
// transport stream parameters "Read Setting" reads, with the version bytes
// a test may change while the device runs.
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "tests/support/FakeNitMux.h"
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

// The CA settings the fake reports: CA1 on, CA2 off, CA3 and CA4 unused.
inline const QString kScramblerCa1 = QStringLiteral("1;10.0.0.5;5000;1;0B000001;1;6000;6001;1FF0;9F01;");
inline const QString kScramblerCa2 = QStringLiteral("0;10.0.0.6;5002;2;0C000002;0;6002;6003;1FF1;;");
inline const QString kScramblerCaUnused = QStringLiteral("0;0.0.0.0;0;0;00000000;0;0;0;0000;;");

// What "Read Setting" reads (without the transport stream parameters the
// version is never read), each answer delayMs after its request; every set
// acknowledged, the NIT blocks kept.
inline void ServeScramblerSettings(FakeTcpDevice& dev, const std::shared_ptr<std::atomic<int>>& version, int delayMs,
                                   bool tsParameters = true) {
    const QByteArray header = hexBytes("01 06 00 00");
    const auto answerGet = [&](const QByteArray& request, const QByteArray& data) {
        dev.addRule(FakeRule::exact(request, std::vector<ReplyPiece>{{header + request + data, delayMs}}));
    };
    answerGet(frames::ScramblerRateRequest(), QByteArray(4, '\0') + hexBytes("00 00 0F 0A"));
    if (tsParameters)
        ServeScramblerTsParameters(dev, version);
    answerGet(frames::ScramblerCryptoPeriodRequest(), hexBytes("00 0A") + QByteArray(9, '\0'));
    answerGet(frames::ScramblerNetConfigRequest(),
              hexBytes("0A 01 02 03 FF FF FF 00 0A 01 02 01 00 1A 2B 3C 4D 5E EF 01 01 01 04 D2 01 00 5E 01 01 01 01"));
    answerGet(frames::ScramblerCaSettingsRequest(0), frames::CaSettingsBlock(kScramblerCa1));
    answerGet(frames::ScramblerCaSettingsRequest(1), frames::CaSettingsBlock(kScramblerCa2));
    for (int ca = 2; ca < 4; ++ca)
        answerGet(frames::ScramblerCaSettingsRequest(ca), frames::CaSettingsBlock(kScramblerCaUnused));
    dev.addRule(FakeRule::prefix(hexBytes("01 01"),
                                 std::vector<ReplyPiece>{{header + QByteArray(8, '\0') + "hasrece", delayMs}}));
    ServeScramblerNit(dev, std::make_shared<KeptNitBlocks>());
}

} // namespace testsupport
