// The main window's one UDP socket: towards a single-channel multiplexer, or
// for the status datagrams of a connected scrambling multiplexer.
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/scrconsole/ScramblerConsoleWindow.h"

#include "platform/SocketUtil.h"

#include <QDateTime>

#include <algorithm>

namespace {

const QByteArray kHello = QByteArray::fromHex("20120001020006009000020000");

} // namespace

int PageHost::OpenUdpSocketWith(const QString& address, int port, plat::UdpSocket::ReadHandler handler) {
    if (port < 0 || port > 65535)
        return 1;
    auto socket = std::make_unique<plat::UdpSocket>();
    socket->setBindAddress(UdpBindAddress);
    socket->setPort(quint16(port));
    if (handler)
        socket->setReadHandler(std::move(handler), plat::UdpSocket::Delivery::UiThread);
    QString peer;
    try {
        peer = plat::detail::addressText(plat::detail::resolveIpv4(address, quint16(port)));
        socket->activate();
    } catch (const plat::SocketError&) {
        return 1;
    }
    UdpSocket = std::move(socket);
    m_udpPeer = peer;
    UdpDeviceAddress = address;
    UdpDevicePort = QString::number(port);
    return 0;
}

int PageHost::OpenUdpSocket(const QString& address, int port) {
    return OpenUdpSocketWith(address, port, {});
}

int PageHost::OpenStatusSocket(const QString& address, int port) {
    return OpenUdpSocketWith(address, port, [this](const plat::UdpSocket::Datagram& d) {
        Guarded([&] { ReadData_scs(d.data, d.address); });
    });
}

void PageHost::CloseUdpSocket() {
    UdpSocket.reset();
}

int PageHost::UdpSend(const QByteArray& bytes) {
    if (!UdpSocket)
        return 1;
    try {
        UdpSocket->sendTo(UdpDeviceAddress, quint16(UdpDevicePort.toUInt()), bytes);
    } catch (const plat::SocketError&) {
        return 1;
    }
    return 0;
}

QByteArray PageHost::UdpReceive(int* length) {
    QByteArray block(1037, '\0');
    if (length)
        *length = -1;
    if (!UdpSocket)
        return block;
    // Only the device the socket was opened for is heard: whatever else
    // waits is dropped, and nobody can turn the socket towards himself.
    while (auto d = UdpSocket->receive(0)) {
        if (d->address != m_udpPeer || QString::number(d->port) != UdpDevicePort)
            continue;
        const qsizetype n = std::min<qsizetype>(d->data.size(), block.size());
        block.replace(0, n, d->data.left(n));
        if (length)
            *length = int(n);
        break;
    }
    return block;
}

int PageHost::ConnectUdpDevice(const QString& name) {
    CheckExchangeDevice("connect", name);
    TMyIniFile& ini = OpenSettings();
    const QString ip = ini.ReadString(name, QStringLiteral("IP Address"), QString());
    const QString portText = ini.ReadString(name, QStringLiteral("port"), QStringLiteral("5849"));
    UdpDeviceAddress = ip;
    UdpDevicePort = portText;
    if (ip.isEmpty())
        return 1;
    bool answered = false;
    bool portOk = false;
    const int port = portText.toInt(&portOk);
    if (portOk && OpenUdpSocket(ip, port) == 0 && UdpSend(kHello) == 0) {
        WaitMs(100);
        QByteArray reply = UdpReceive();
        // Both ends use one port, so an address of this computer hands our
        // own hello back to us; that is no answer of a device.
        if (reply.startsWith(kHello))
            reply = UdpReceive();
        answered = reply.startsWith(QByteArray("\x20\x12", 2));
    }
    if (!answered) {
        ReportUdpDeviceUnreachable(name, ip);
        return 1;
    }
    // The wait served events that may have replaced SettingsObject.
    OpenSettings().WriteString(name, QStringLiteral("Flag"), QStringLiteral("0"));
    UpdateDeviceNodeState(FindDeviceNode(name));
    return 0;
}

void PageHost::ReportUdpDeviceUnreachable(const QString& name, const QString& ip) {
    OpenSettings().WriteString(name, QStringLiteral("Flag"), QStringLiteral("1"));
    ShownDeviceName.clear();
    AddAlarmRow(name, ip, Chinese() ? QStringLiteral("设备连接失败!") : QStringLiteral("Equipment Connecting failed!"));
    UpdateDeviceNodeState(FindDeviceNode(name));
}

QColor PageFrame::LampColour(int index) {
    static const uint32_t colours[3] = {0xFFFF, 0xFF, 0x8000}; // yellow, red, green
    return plat::TShape::FromColorRef(colours[std::clamp(index, 0, 2)]);
}

void PageHost::ReadData(const plat::UdpSocket::Datagram& datagram) {
    if (TJrjFormMain* console = scrConsole().Console)
        Guarded([&] { console->ReadScramblerReply(datagram); });
}

void PageHost::ReadData_scs(const QByteArray& datagram, const QString& senderAddress) {
    QByteArray block(10, '\0');
    block.replace(0, std::min<qsizetype>(datagram.size(), 10), datagram.left(10));
    // The lamps are the shown page's: its device's datagrams, wherever keys
    // have moved the selection.
    const QString device = PageDeviceName.isEmpty() ? SelectedNodeText() : PageDeviceName;
    const QString ip = OpenSettings().ReadString(device, QStringLiteral("IP Address"), QString());
    const QString stated = QStringLiteral("%1.%2.%3.%4")
                               .arg(uint8_t(block[0]))
                               .arg(uint8_t(block[1]))
                               .arg(uint8_t(block[2]))
                               .arg(uint8_t(block[3]));
    // The address written in the datagram is anyone's to write: the
    // datagram must also come from the device.
    if (ip.isEmpty() || stated != ip || senderAddress != ip)
        return;
    for (int n = 0; n < 4; ++n) {
        const int status = uint8_t(block[6 + n]) & 7;
        ecm[n]->SetBrushColor(LampColour(ScramblerConsole::StatusLampColour(status, 1)));
        emm[n]->SetBrushColor(LampColour(ScramblerConsole::StatusLampColour(status, 2)));
    }
}
