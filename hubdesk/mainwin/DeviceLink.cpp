// The TCP link to the selected device and the cooperative wait that keeps the
// window serving input during every exchange.
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "platform/EventLoop.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <stdexcept>

namespace {

const QByteArray kGreeting("\x01\x06\x00\x00", 4);
const QByteArray kCompletion("\x01\x08\x00\x00", 4);

// Lowers the link's read time-out for a loop of short tries and puts the
// old one back however the loop ends.
class ReadTimeoutScope {
public:
    ReadTimeoutScope(plat::TcpClient& client, int ms) : m_client(client), m_saved(client.readTimeout()) {
        client.setReadTimeout(ms);
    }
    ~ReadTimeoutScope() { m_client.setReadTimeout(m_saved); }
    ReadTimeoutScope(const ReadTimeoutScope&) = delete;
    ReadTimeoutScope& operator=(const ReadTimeoutScope&) = delete;

private:
    plat::TcpClient& m_client;
    int m_saved;
};

// No more bytes can come: waiting on would only keep the page busy.
bool linkGone(const plat::SocketError& e) {
    using K = plat::SocketError::Kind;
    return e.kind() == K::Closed || e.kind() == K::NotConnected || e.kind() == K::Disconnected;
}

} // namespace

BusyHold::BusyHold(std::atomic<int>& busy) : m_busy(busy) {
    int free = 0;
    m_held = m_owner = busy.compare_exchange_strong(free, 1);
}

BusyHold::BusyHold(ExchangeFlag& busy) : m_busy(busy), m_exchange(&busy) {
    const int depth = plat::servingDepth();
    int free = 0;
    if (busy.compare_exchange_strong(free, 1)) {
        m_held = m_owner = true;
        busy.m_ownerDepth = depth;
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        // Called by the handler that runs the exchange: part of it.
        m_held = busy.m_ownerDepth == depth;
    }
}

BusyHold::~BusyHold() {
    if (!m_owner)
        return;
    if (m_exchange) {
        m_exchange->m_ownerDepth = -1;
        QGuiApplication::restoreOverrideCursor();
    }
    m_busy.store(0);
}

int DeviceLink::ScaledMs(int ms) const {
    return std::max(1, int(qint64(ms) * WaitPercent / 100));
}

void DeviceLink::WaitMs(int ms) {
    if (Closing)
        return;
    if (OnWaitMs)
        OnWaitMs(ms);
    WaitMarker.clear();
    // Interval 0 would never fire.
    m_window.Timer2->SetInterval(ScaledMs(ms));
    m_window.Timer2->SetEnabled(true);
    plat::pumpUntil([this] { return WaitMarker == QLatin1String("return"); }, -1);
}

void DeviceLink::Timer2Timer() {
    WaitMarker = QStringLiteral("return");
    m_window.Timer2->SetEnabled(false);
    m_window.Timer2->SetInterval(0);
}

int DeviceLink::KeepLinkTo(const QString& name) {
    const QString ip = m_window.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
    if (!ip.isEmpty() && IdTCPClient.connected() && IdTCPClient.host() == ip && IdTCPClient.port() == 8192)
        return 0;
    return ConnectTcpDevice(name);
}

bool DeviceLink::TryTakeTwoMuxBusy() {
    int expected = 0;
    return TwoMuxBusy.compare_exchange_strong(expected, 1);
}

void DeviceLink::WaitLinkBytesMs(int ms, std::size_t bytes) {
    if (Closing)
        return;
    if (OnWaitMs)
        OnWaitMs(ms);
    if (Closing)
        return;
    ReadTimeoutScope scope(IdTCPClient, ScaledMs(ms));
    try {
        IdTCPClient.waitForBytes(bytes);
    } catch (const plat::SocketError&) {
        // The read after it finds out.
    }
}

int DeviceLink::WaitDeviceReady() {
    // Each try waits up to 20 ms for the greeting's four bytes and looks at
    // them once they are all there, so a device that answers at once costs
    // no fixed wait, and one that sends a part of it or nothing costs the
    // whole 100 tries. The link's wait hook keeps the window served.
    ReadTimeoutScope scope(IdTCPClient, 1);
    for (int attempt = 0; attempt < 100 && !Closing; ++attempt) {
        WaitLinkBytesMs(20, 4);
        if (Closing)
            break;
        if (IdTCPClient.buffered() < 4) {
            if (!IdTCPClient.connected())
                return 1; // gone: the rest can never come
            continue;
        }
        try {
            if (IdTCPClient.read(4) == kGreeting)
                return 0;
        } catch (const plat::SocketError& e) {
            if (linkGone(e))
                return 1;
        }
    }
    return 1;
}

// Up to `tries` of a 20 ms wait and a look for the completion. A try reads
// only what has arrived, so a silent device never holds the window up.
int DeviceLink::WaitForCompletion(int tries) {
    ReadTimeoutScope scope(IdTCPClient, 1);
    for (int attempt = 0; attempt < tries; ++attempt) {
        WaitMs(20);
        try {
            if (IdTCPClient.read(4) == kCompletion)
                return 0;
        } catch (const plat::SocketError& e) {
            if (linkGone(e))
                return 1;
        }
    }
    return 1;
}

int DeviceLink::WaitTcpAck() {
    return WaitForCompletion(10800);
}

int DeviceLink::WaitEncoderAck() {
    // Serves the window like every other wait: a silent encoder must not
    // freeze it for minutes.
    return WaitForCompletion(10000);
}

bool DeviceLink::ReadReply(int skip, int count, DeviceBlock& block, int limit) {
    PageHost& f = m_window;
    if (skip < 0 || count < 1 || count > 1024 || skip + count > 2048)
        throw std::invalid_argument("reply length out of range");
    const QString name = f.SelectedNodeText();
    const QString ip = f.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
    {
        ReadTimeoutScope scope(IdTCPClient, ScaledMs(10));
        for (int failures = 0; failures < limit;) {
            WaitMs(5);
            try {
                const QByteArray bytes = IdTCPClient.read(std::size_t(skip + count));
                block.fill(0);
                std::copy_n(reinterpret_cast<const uint8_t*>(bytes.constData()) + skip, count, block.begin());
                return true;
            } catch (const plat::SocketError& e) {
                if (linkGone(e))
                    break;
                ++failures;
            }
        }
    }
    // An exchange that holds the link ends it, and its wait cursor, itself;
    // a page that set the flag by hand has it cleared here.
    if (!DeviceBusy.HeldByExchange()) {
        DeviceBusy.store(0);
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
    f.ShownDeviceName.clear();
    f.AddAlarmRow(name, ip, f.Chinese() ? QStringLiteral("读取设备信息错误!") : QStringLiteral("Read error!"));
    return false;
}

bool DeviceLink::ReadDeviceReply(int skip, int count, DeviceBlock& block) {
    return ReadReply(skip, count, block, 400);
}

bool DeviceLink::ReadDeviceReplyLong(int skip, int count, DeviceBlock& block) {
    return ReadReply(skip, count, block, 2000);
}

int DeviceLink::ConnectTcpDevice(const QString& name) {
    PageHost& f = m_window;
    TMyIniFile& ini = f.OpenSettings();
    const QString ip = ini.ReadString(name, QStringLiteral("IP Address"), QString());
    if (ip.isEmpty())
        return 1;
    const bool scramblerMux = !f.devPages().IsNotScramblerMux(name);
    int result = 0;
    try {
        // The time-table sender reconnects by itself; the multiplexer takes
        // one connection at a time.
        if (!f.devPages().IsNotTwoOutputMux(name))
            idtcpclnt_TDT.disconnect();
        if (scramblerMux)
            f.CloseUdpSocket();
        IdTCPClient.disconnect();
        IdTCPClient.setHost(ip);
        IdTCPClient.setPort(8192);
        WaitMs(10);
        IdTCPClient.connect(5000);
        f.SettingsObject->WriteString(name, QStringLiteral("Flag"), QStringLiteral("0"));
        IdTCPClient.read(4);
    } catch (const std::exception&) {
        f.SettingsObject->WriteString(name, QStringLiteral("Flag"), QStringLiteral("1"));
        f.ShownDeviceName.clear();
        f.AddAlarmRow(name, ip, f.Chinese() ? QStringLiteral("设备连接失败!") : QStringLiteral("Equipment Connecting failed!"));
        result = 1;
    }
    f.UpdateDeviceNodeState(f.FindDeviceNode(name));
    // Its link states come as datagrams to port 8191, connected or not.
    if (scramblerMux)
        f.OpenStatusSocket(ip, 8191);
    return result;
}
