#pragma once
// The one UDP endpoint of the device-management program (local port 5849):
// every datagram goes, as upper-case hex text, to the reply list of the
// device that sent it, followed by DeviceData to the main window, as a
// command channel does; the device windows send hex texts through SendHex.
// Read events run on the user-interface thread in the program and on the
// listener thread when the window is embedded by a host (HostedMode).
#include "platform/CrossThread.h"
#include "platform/Translator.h"
#include "platform/UdpSocket.h"

#include <QString>

class TFromUDP_Server {
public:
    static constexpr int ReceiveBufferSize = 8192;
    static constexpr int SendBufferSize = 2000;

    // The local address the server binds: empty (any address) unless
    // $HUBDESK_UDP_BIND or SetDefaultBindAddress says otherwise (tests give
    // each process a loopback address of its own).
    static QString DefaultBindAddress();
    // Test seam: only the tests use it.
    static void SetDefaultBindAddress(const QString& address);

    // FormCreate: binds the port; when that fails, the "UDP_Port" box, and
    // the program goes on without UDP.
    TFromUDP_Server(plat::EventTarget mainWindow, bool hosted, const QString& bindAddress = DefaultBindAddress(),
                    quint16 port = 5849);
    // FormDestroy.
    ~TFromUDP_Server();
    TFromUDP_Server(const TFromUDP_Server&) = delete;
    TFromUDP_Server& operator=(const TFromUDP_Server&) = delete;

    plat::UdpSocket IdUDPServer1;
    plat::Translator siLang_UDP{1};

    // Binds the port; false when it cannot (no box).
    bool TryActivate();
    // Stops the read events and frees the port. Safe while a read event
    // waits for the user-interface thread.
    void Deactivate();
    // Test seam: only the tests use it.
    bool Active() const { return IdUDPServer1.active(); }

    // Sends the bytes of the hex text to the address and port. The "UDP_Port"
    // box when the port cannot be bound; DeviceDisconnected for the device
    // when the text is not whole hex bytes, is too long, or the send fails.
    void SendHex(const QString& ip, int port, int deviceId, const QString& hex);

    // One datagram: to the device with that address and port, if any.
    void IdUDPServer1UDPRead(const plat::UdpSocket::Datagram& datagram);

private:
    void ShowPortError();
    // On the user-interface thread: appends the text to the reply list of
    // the device that sent it; its id, or 0 when no device did. A text that
    // does not fit the caps of the replies not taken empties the list
    // instead (one warning) and sets `dropped`.
    int AppendToDevice(const QString& address, const QString& hex, bool& dropped);

    plat::EventTarget m_mainWindow;
    bool m_hosted;
};
