// The TCP link to the selected device and the cooperative wait that keeps the
// window serving input during every exchange.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/Unit14.h"
#include "platform/EventLoop.h"

#include <algorithm>

namespace {
const QByteArray kGreeting("\x01\x06\x00\x00", 4);
} // namespace

void TFrmMain::WaitMs(int ms) {
    // Interval 0 would never fire.
    const int scaled = std::max(1, int(qint64(ms) * WaitPercent / 100));
    WaitMarker.clear();
    Timer2->SetInterval(scaled);
    Timer2->SetEnabled(true);
    plat::pumpUntil([this] { return WaitMarker == QLatin1String("return"); }, -1);
}

void TFrmMain::Timer2Timer() {
    WaitMarker = QStringLiteral("return");
    Timer2->SetEnabled(false);
    Timer2->SetInterval(0);
}

bool TFrmMain::TryTakeTwoMuxBusy() {
    int expected = 0;
    return TwoMuxBusy.compare_exchange_strong(expected, 1);
}

int TFrmMain::WaitDeviceReady() {
    // Each try looks at what has arrived instead of blocking for the link's
    // whole read time-out, so a silent device costs about 100 waits.
    const int saved = IdTCPClient.readTimeout();
    IdTCPClient.setReadTimeout(1);
    int result = 1;
    for (int attempt = 0; attempt < 100 && result != 0; ++attempt) {
        WaitMs(20);
        try {
            if (IdTCPClient.read(4) == kGreeting)
                result = 0;
        } catch (const plat::SocketError&) {
        }
    }
    IdTCPClient.setReadTimeout(saved);
    return result;
}

int TFrmMain::ConnectTcpDevice(const QString& name) {
    TMyIniFile& ini = OpenSettings();
    const QString ip = ini.ReadString(name, QStringLiteral("IP Address"), QString());
    if (ip.isEmpty())
        return 1;
    const bool scramblerMux = !IsNotScramblerMux(name);
    int result = 0;
    try {
        // A two-output multiplexer's time-table connection is dropped by the
        // time-table sender itself before the page connects.
        if (scramblerMux)
            CloseUdpSocket();
        IdTCPClient.disconnect();
        IdTCPClient.setHost(ip);
        IdTCPClient.setPort(8192);
        WaitMs(10);
        IdTCPClient.connect(5000);
        SettingsObject->WriteString(name, QStringLiteral("Flag"), QStringLiteral("0"));
        IdTCPClient.read(4);
    } catch (const std::exception&) {
        SettingsObject->WriteString(name, QStringLiteral("Flag"), QStringLiteral("1"));
        ShownDeviceName.clear();
        AddAlarmRow(name, ip, Chinese() ? QStringLiteral("设备连接失败!") : QStringLiteral("Equipment Connecting failed!"));
        result = 1;
    }
    UpdateDeviceNodeState(FindDeviceNode(name));
    return result;
}
