// The main window's one UDP socket towards a single-channel multiplexer.
#include "hubdesk/Hubdesk.h"

#include "platform/SocketUtil.h"

#include <QDateTime>

namespace {
const QByteArray kHello = QByteArray::fromHex("20120001020006009000020000");
} // namespace

int TFrmMain::OpenUdpSocket(const QString& address, int port) {
    if (port < 0 || port > 65535)
        return 1;
    auto socket = std::make_unique<plat::UdpSocket>();
    socket->setBindAddress(UdpBindAddress);
    socket->setPort(quint16(port));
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

void TFrmMain::CloseUdpSocket() {
    UdpSocket.reset();
}

int TFrmMain::UdpSend(const QByteArray& bytes) {
    if (!UdpSocket)
        return 1;
    try {
        UdpSocket->sendTo(UdpDeviceAddress, quint16(UdpDevicePort.toUInt()), bytes);
    } catch (const plat::SocketError&) {
        return 1;
    }
    return 0;
}

QByteArray TFrmMain::UdpReceive(int* length) {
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

int TFrmMain::ConnectUdpDevice(const QString& name) {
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
    // The wait served events that may have replaced SettingsObject.
    OpenSettings().WriteString(name, QStringLiteral("Flag"), answered ? QStringLiteral("0") : QStringLiteral("1"));
    if (!answered) {
        ShownDeviceName.clear();
        AddAlarmRow(name, ip, Chinese() ? QStringLiteral("设备连接失败!") : QStringLiteral("Equipment Connecting failed!"));
    }
    UpdateDeviceNodeState(FindDeviceNode(name));
    return answered ? 0 : 1;
}
