#pragma once
// A low-rate encoder 4 in 1 with its multiplexer, for the tests of its
// page: it answers "Read Setting" (four channel blocks, the stream settings
// of version 3.0, the network settings and the CVBS input), the PID map and
// the NIT (kept as sent, served back), and records every set frame.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/LowRateEncoderValues.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeNitMux.h"
#include "tests/support/FakeTcpDevice.h"

#include <QTabWidget>

#include <array>
#include <memory>
#include <mutex>

namespace lowratefixture {

inline const QByteArray& header() {
    static const QByteArray h = testsupport::hexBytes("01 06 00 00");
    return h;
}

// Channel n's values as the device holds them: program 000n, PMT 00n0,
// video and PCR 0n01, audio 0n02 (channel 4's audio 01A0).
inline QString channelText(int n) {
    const QString d = QString::number(n);
    const QString audio = n == 4 ? QStringLiteral("01A0") : "0" + d + "02";
    const QStringList f{"5",   "0",      "16",  "1",         "1",        "3",        "3",   "128", "64", "32", "-1",
                        "2",   "9",      "Prog" + d, "Hub", "000" + d, "00" + d + "0", "0" + d + "01", "0" + d + "01",
                        audio, "1"};
    return f.join(';') + ';';
}

class LowRateEncoderFixture : public MainWindowFixture {
protected:
    testsupport::FakeTcpDevice dev;
    std::shared_ptr<testsupport::KeptNitBlocks> kept = std::make_shared<testsupport::KeptNitBlocks>();
    // Each channel's values as the device reports them (channelText at first).
    std::array<QString, 4> channels;
    // The PID map the device reports: five pairs of four bytes.
    QByteArray pidMap = testsupport::hexBytes("01 00 12 34  FF FF FF FF  00 21 00 31  00 00 00 00  FF FF 00 00");

    void SetUp() override {
        MainWindowFixture::SetUp();
        using testsupport::FakeRule;
        using testsupport::hexBytes;
        writeTree({"F", "\tLow Rate Encoder(4 in 1)", "\t\tEnc", "\t\tOther"});
        dev.setGreeting(header());
        for (int n = 1; n <= 4; ++n) {
            channels[std::size_t(n - 1)] = channelText(n);
            dev.addRule(FakeRule::computed(lowrate::ChannelReadRequest(n), [this, n](const QByteArray&) {
                const QByteArray request = lowrate::ChannelReadRequest(n);
                std::lock_guard lk(m);
                const QString text = channels[std::size_t(n - 1)];
                return std::optional<testsupport::ComputedReply>(testsupport::ComputedReply{
                    request.size(), {{header() + request + lowrate::ChannelSetFrame(n, text).mid(9), 0}}});
            }));
        }
        dev.addRule(FakeRule::exact(lowrate::TsConfigRequest(), header() + lowrate::TsConfigRequest() +
                                                                    hexBytes("00 A1 00 01 01 A5 E0 09 03 00")));
        dev.addRule(FakeRule::exact(lowrate::NetConfigRequest(),
                                    header() + lowrate::NetConfigRequest() +
                                        hexBytes("C0 A8 01 0A FF FF FF 00 C0 A8 01 01 00 1A 2B 3C 4D 5E"
                                                 " EF 01 02 03 04 D2 00 11 22 33 44 55")));
        dev.addRule(FakeRule::exact(lowrate::InputInterfaceRequest(),
                                    header() + lowrate::InputInterfaceRequest() + hexBytes("00")));
        dev.addRule(FakeRule::computed(frames::EncoderMuxPidMapRequest(), [this](const QByteArray&) {
            const QByteArray request = frames::EncoderMuxPidMapRequest();
            std::lock_guard lk(m);
            return std::optional<testsupport::ComputedReply>(
                testsupport::ComputedReply{request.size(), {{header() + request + pidMap, 0}}});
        }));
        // The PID map set: three 4-byte replies.
        dev.addRule(FakeRule::computed(hexBytes("01 01 00 05 0B FF 00 05"),
                                       [](const QByteArray& pending) -> std::optional<testsupport::ComputedReply> {
                                           if (pending.size() < 29)
                                               return std::nullopt;
                                           return testsupport::ComputedReply{
                                               29, {{header() + header() + hexBytes("01 08 00 00"), 0}}};
                                       }));
        testsupport::ServeEncoderMuxNit(dev, kept);
        dev.start();
    }

    // The window shown and active, the device's node clicked as the user
    // does ("Read Setting" of the page fills it).
    void openPage(const char* language = "0") {
        set("system", "language", language);
        set("Enc", "IP Address", "");
        openShown();
        frm->window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
        frm->link.IdTCPClient.setReadTimeout(200);
        set("Enc", "IP Address", dev.address());
        set("Enc", "o_pid", QStringLiteral("\\").repeated(9));
        clickNode("Enc");
    }

    static void showTabsOf(QWidget* w) { ::showTabsOf(w); }
    // The user replaces the edit's whole text by typing.
    static void type(QLineEdit* e, const QString& keys) {
        showTabsOf(e);
        e->selectAll();
        if (keys.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, keys);
    }
    static void click(QAbstractButton* b) { clickIndicator(b); }
    QList<QByteArray> setsReceived() const { return sets(dev); }

    std::mutex m;
};

} // namespace lowratefixture
