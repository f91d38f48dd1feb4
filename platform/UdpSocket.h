#pragma once
#include "platform/SocketError.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace plat {

class EventReceiver;

// One bound UDP socket (IPv4). Either a read handler gets every datagram
// from a listener thread, or, without a handler, the caller polls with
// receive(). Sends go out from the bound socket, so peers see our port.
//
// Every failure is a SocketError.
class UdpSocket {
public:
    enum class Delivery {
        ListenerThread, // the handler runs on the listener thread
        UiThread,       // it runs on the application's main thread; the
                        // listener waits until it has run
    };

    struct Datagram {
        QByteArray data;
        QString address;
        quint16 port = 0;
    };
    using ReadHandler = std::function<void(const Datagram&)>;

    UdpSocket();
    ~UdpSocket(); // deactivates
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Local address to bind; empty (the default) is any address.
    void setBindAddress(const QString& address);
    QString bindAddress() const;
    // Local port to bind; 0 lets the system choose.
    void setPort(quint16 port);
    quint16 port() const;
    void setBroadcast(bool enabled);

    // Takes effect at the next activate(). An empty handler means no
    // listener thread: the caller reads with receive().
    void setReadHandler(ReadHandler handler, Delivery delivery);

    // Binds the socket (no effect when active). Throws SocketError, of kind
    // AddressInUse when the port is taken.
    void activate();
    // Stops read events and closes the socket; no effect when inactive.
    // When a handler is waiting for the main thread, it is released and its
    // datagram dropped. May be called from inside the read handler.
    void deactivate();
    bool active() const;
    // Port actually bound while active, else 0.
    quint16 localPort() const;

    // Sends the bytes as one datagram; throws unless all of them went out.
    void sendTo(const QString& address, quint16 port, const void* data, std::size_t size);
    void sendTo(const QString& address, quint16 port, const QByteArray& data);

    // One datagram, waiting at most timeoutMs (0: only look, < 0: no limit);
    // nullopt when none came. Only without a read handler (logic_error
    // otherwise); deactivate() from another thread ends the wait.
    std::optional<Datagram> receive(int timeoutMs);

private:
    struct Binding;
    mutable std::mutex m_;
    QString bindAddress_;
    quint16 port_ = 0;
    bool broadcast_ = false;
    ReadHandler handler_;
    Delivery delivery_ = Delivery::UiThread;
    std::shared_ptr<Binding> binding_;
    std::thread listener_;
    std::unique_ptr<EventReceiver> receiver_; // main-thread delivery
};

} // namespace plat
