/*
 * Runs a bound IPv4 datagram socket whose state lives in a shared Binding, so the descriptor can
 * outlast the owner's reference while a listener or a receive() still uses it. activate() builds
 * the Binding from the stored settings and, if a handler is set, starts a thread that loops
 * through next() and deliver(). Without a handler the caller's own thread goes through next()
 * instead. deactivate() takes the parts out under m_, then sets the stop flag and wakes the
 * waiting thread. Settings changed while active wait for the next activation, as the Binding holds
 * its own copies.
 */
#include "platform/UdpSocket.h"
#include "platform/CrossThread.h"
#include "platform/SocketUtil.h"

#include <QCoreApplication>
#include <QThread>
#include <QtDebug>
#include <atomic>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

using Kind = SocketError::Kind;

// One activation: the socket and what its listener needs. The socket closes
// when the last user (owner, listener, a receive() in progress) lets go.
struct UdpSocket::Binding {
    int fd = -1;
    quint16 localPort = 0;
    detail::WakeFd wake;
    std::atomic<bool> stop{false};
    // The thread now inside the handler, or the empty id, which matches no running thread. With
    // UiThread delivery this is not the listener, so deactivate() needs it to notice a call from
    // within the handler.
    std::atomic<std::thread::id> handlerThread{};
    ReadHandler handler;
    Delivery delivery = Delivery::UiThread;
    EventTarget uiThread; // the listener's way to the main thread

    ~Binding() {
        if (fd >= 0)
            ::close(fd);
    }

    // Next datagram; nullopt when woken by deactivate() or on time-out.
    std::optional<Datagram> next(int timeoutMs) {
        // One buffer per thread, so parallel receive() calls do not share it. 65536 bytes exceed
        // the largest IPv4 UDP payload, so no datagram is truncated.
        static thread_local QByteArray buf(65536, Qt::Uninitialized);
        for (;;) {
            if (stop)
                return std::nullopt;
            const int r = detail::pollWithWake(fd, POLLIN, wake, timeoutMs);
            if (r <= 0)
                return std::nullopt;
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            // MSG_DONTWAIT because the datagram that poll saw may be gone by now, taken by another
            // receive() for instance. A blocking read would then wait where the wake signal cannot
            // reach it.
            const ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&peer), &len);
            // Zero is a valid result: an empty datagram, not an end of stream as in TCP. The
            // returned bytes are cut to n, so a 12-byte datagram gives 12 bytes.
            if (n >= 0)
                return Datagram{buf.left(n), detail::addressText(peer), ntohs(peer.sin_port)};
            // An ICMP error of an earlier send or a lost race: look again.
            if (timeoutMs == 0)
                return std::nullopt;
        }
    }

    // Runs the handler on the chosen thread. A std::exception is logged and goes no further, since
    // one leaving the listener's thread function would end the process.
    void deliver(const Datagram& dg) {
        const auto call = [&] {
            handlerThread = std::this_thread::get_id();
            try {
                handler(dg);
            } catch (const std::exception& e) {
                qWarning("Unhandled error in a UDP read event: %s", e.what());
            }
            handlerThread = std::thread::id();
        };
        if (delivery == Delivery::ListenerThread)
            call();
        else
            uiThread.invoke(call);
    }

    void listen() {
        while (!stop) {
            // Waits without limit. An empty result only leads back to the stop test, and stop is
            // tested again after a read so that a datagram arriving during deactivate() is
            // dropped.
            auto dg = next(-1);
            if (dg && !stop)
                deliver(*dg);
        }
    }
};

UdpSocket::UdpSocket() = default;

// The listener must be joined or detached before listener_ is destroyed, as destroying a joinable
// std::thread terminates the program.
UdpSocket::~UdpSocket() {
    deactivate();
}

void UdpSocket::setBindAddress(const QString& address) {
    std::lock_guard lk(m_);
    bindAddress_ = address;
}

QString UdpSocket::bindAddress() const {
    std::lock_guard lk(m_);
    return bindAddress_;
}

void UdpSocket::setPort(quint16 port) {
    std::lock_guard lk(m_);
    port_ = port;
}

quint16 UdpSocket::port() const {
    std::lock_guard lk(m_);
    return port_;
}

void UdpSocket::setBroadcast(bool enabled) {
    std::lock_guard lk(m_);
    broadcast_ = enabled;
}

void UdpSocket::setReadHandler(ReadHandler handler, Delivery delivery) {
    std::lock_guard lk(m_);
    handler_ = std::move(handler);
    delivery_ = delivery;
}

void UdpSocket::activate() {
    std::lock_guard lk(m_);
    if (binding_)
        return;
    const sockaddr_in addr = detail::resolveIpv4(bindAddress_, port_);
    // Until the end of this method only b owns the new socket, so a throw on a failed step closes
    // it through ~Binding and leaves the object inactive, ready for another try.
    auto b = std::make_shared<Binding>();
    b->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (b->fd < 0)
        throw detail::errorFromErrno(errno, "socket");
    if (broadcast_) {
        const int one = 1;
        ::setsockopt(b->fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    }
    // No SO_REUSEADDR: with it Linux lets a second socket bind the same UDP
    // port, and a port in use must be reported.
    if (::bind(b->fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0) {
        // Kept at once, because building the message below may change errno. With no bind address
        // and port 5000 the text reads "*:5000".
        const int err = errno;
        const std::string where = (bindAddress_.isEmpty() ? QStringLiteral("*") : bindAddress_).toStdString() + ":" + std::to_string(port_);
        if (err == EADDRINUSE)
            throw SocketError(Kind::AddressInUse, "UDP port " + where + " is in use", err);
        throw detail::errorFromErrno(err, "Bind UDP " + where);
    }
    // Asks the system for the real port: with port_ 0 it is known only after the bind.
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ::getsockname(b->fd, reinterpret_cast<sockaddr*>(&bound), &len);
    b->localPort = ntohs(bound.sin_port);

    if (handler_) {
        b->handler = handler_;
        b->delivery = delivery_;
        if (delivery_ == Delivery::UiThread) {
            QThread* ui = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
            receiver_ = std::make_unique<EventReceiver>(EventReceiver::Handler{}, ui);
            b->uiThread = receiver_->target();
        }
        // The lambda holds its own reference, so the Binding stays alive even when the thread is
        // detached and the owner has let go.
        listener_ = std::thread([b] { b->listen(); });
    }
    binding_ = std::move(b);
}

void UdpSocket::deactivate() {
    // Moved out under the lock but finished without it: a handler still running may call a method
    // that takes m_, and joining while holding m_ would deadlock. A second call finds binding_
    // empty and returns.
    std::shared_ptr<Binding> b;
    std::thread listener;
    std::unique_ptr<EventReceiver> receiver;
    {
        std::lock_guard lk(m_);
        b = std::move(binding_);
        listener = std::move(listener_);
        receiver = std::move(receiver_);
    }
    if (!b)
        return;
    // Set before the wake signal, so that the woken thread sees it and leaves instead of polling
    // again.
    b->stop = true;
    // Must come before the join: the listener may be waiting for the main thread, and if that is
    // the thread calling here, neither would ever go on.
    if (receiver)
        receiver->close();
    b->wake.signal();
    if (listener.joinable()) {
        const auto self = std::this_thread::get_id();
        // From inside the read handler the listener cannot be waited for;
        // it ends by itself once the handler returns, without touching the
        // socket again, so the port is given back at once.
        if (listener.get_id() == self || b->handlerThread.load() == self) {
            listener.detach();
            ::close(b->fd);
            // Keeps ~Binding from closing the same number again, which may belong to another file
            // by then.
            b->fd = -1;
        } else {
            listener.join();
        }
    }
}

bool UdpSocket::active() const {
    std::lock_guard lk(m_);
    return binding_ != nullptr;
}

quint16 UdpSocket::localPort() const {
    std::lock_guard lk(m_);
    return binding_ ? binding_->localPort : 0;
}

void UdpSocket::sendTo(const QString& address, quint16 port, const QByteArray& data) {
    sendTo(address, port, data.constData(), static_cast<std::size_t>(data.size()));
}

void UdpSocket::sendTo(const QString& address, quint16 port, const void* data, std::size_t size) {
    // Resolved before the lock is taken, so the time this needs holds up no other call. The send
    // itself stays under m_, which keeps deactivate() from taking the socket away halfway.
    const sockaddr_in to = detail::resolveIpv4(address, port);
    std::lock_guard lk(m_);
    if (!binding_)
        throw SocketError(Kind::NotConnected, "UDP socket is not active");
    const ssize_t n = ::sendto(binding_->fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n < 0)
        throw detail::errorFromErrno(errno, "Send UDP to " + address.toStdString() + ":" + std::to_string(port));
    if (static_cast<std::size_t>(n) != size)
        throw SocketError(Kind::Other, "UDP datagram cut short");
}

std::optional<UdpSocket::Datagram> UdpSocket::receive(int timeoutMs) {
    std::shared_ptr<Binding> b;
    {
        std::lock_guard lk(m_);
        if (!binding_)
            throw SocketError(Kind::NotConnected, "UDP socket is not active");
        // Tests the handler this activation started with, not handler_, which may have been
        // changed since.
        if (binding_->handler)
            throw std::logic_error("UdpSocket::receive() while a read handler is installed");
        // The copy keeps the socket open during the wait, and the wait runs without m_ so that
        // deactivate() can get in to end it.
        b = binding_;
    }
    return b->next(timeoutMs < 0 ? -1 : timeoutMs);
}

} // namespace plat
