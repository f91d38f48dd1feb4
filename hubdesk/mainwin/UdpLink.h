#pragma once
// The main window's one UDP socket as the pages see it: towards a
// single-channel multiplexer, or for the status datagrams of a connected
// scrambling multiplexer. The main window implements it (PageHost,
// mainwin/UdpLink.cpp).
#include "platform/UdpSocket.h"

#include <QByteArray>
#include <QString>

#include <memory>

class UdpLink {
public:
    UdpLink() = default;
    UdpLink(const UdpLink&) = delete;
    UdpLink& operator=(const UdpLink&) = delete;

    // Binds UdpBindAddress and the port, sends to address and the port:
    // 0 open, 1 failed. The new socket replaces the one before once it is
    // bound; a port still bound by that one fails (close it first).
    virtual int OpenUdpSocket(const QString& address, int port) = 0;
    // The same for the status datagrams of a scrambling multiplexer, which
    // go to ReadData_scs.
    virtual int OpenStatusSocket(const QString& address, int port) = 0;
    virtual void CloseUdpSocket() = 0;
    virtual int UdpSend(const QByteArray& bytes) = 0;
    // One waiting datagram of the device the socket was opened for, in a
    // zeroed 1037-byte block; datagrams from anyone else are dropped. length
    // (when given) receives the datagram's byte count, -1 when none waited.
    virtual QByteArray UdpReceive(int* length = nullptr) = 0;
    virtual int ConnectUdpDevice(const QString& name) = 0;
    // What a device that did not answer its hello leaves: Flag "1", the
    // node's state and an alarm row.
    virtual void ReportUdpDeviceUnreachable(const QString& name, const QString& ip) = 0;
    // A status datagram: the lamps of the four CA systems follow it when its
    // sender and its bytes 0-3 are the selected device's "IP Address".
    virtual void ReadData_scs(const QByteArray& datagram, const QString& senderAddress) = 0;
    // A datagram of the scrambler console's socket, passed to the console.
    virtual void ReadData(const plat::UdpSocket::Datagram& datagram) = 0;

    std::unique_ptr<plat::UdpSocket> UdpSocket;
    QString UdpDeviceAddress;
    QString UdpDevicePort = QStringLiteral("5849");
    // Local address the UDP socket binds (empty: every address), so a test's
    // window and its fake multiplexer share one port on two addresses.
    QString UdpBindAddress;

protected:
    ~UdpLink() = default;
};
