#include "platform/TcpClient.h"
#include "platform/SocketUtil.h"
#include "platform/SteadyClock.h"
#include "platform/TcpHoldProbe.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

namespace {

std::mutex g_probeMutex;
const TcpClient* g_probed = nullptr;
std::function<void(int, bool)> g_probe;

void TellHold(const TcpClient* client, int ms, bool whole) {
    std::function<void(int, bool)> probe;
    {
        std::lock_guard lk(g_probeMutex);
        if (client != g_probed || !g_probe)
            return;
        probe = g_probe;
    }
    probe(ms, whole);
}

} // namespace

void setTcpHoldProbe(const TcpClient* client, std::function<void(int ms, bool whole)> probe) {
    std::lock_guard lk(g_probeMutex);
    g_probed = probe ? client : nullptr;
    g_probe = std::move(probe);
}

using Kind = SocketError::Kind;

struct TcpClient::Impl {
    const TcpClient* owner = nullptr; // for the hold probe
    // Closing: a disconnect waits for the threads still polling the socket.
    enum class State { Closed, Connecting, Open, Closing };

    mutable std::mutex m;
    std::condition_variable idle; // users dropped to 0, or Closing ended
    // Wakes the threads polling the socket: a disconnect and interruptWait().
    // No descriptor: a client holds only its socket.
    detail::ThreadWaker waker;
    // interruptWait() asked; only waitForBytes() takes it.
    bool interruptPending = false;
    State state = State::Closed;
    int fd = -1;
    int users = 0; // threads polling fd without the lock
    mutable bool peerGone = false;
    mutable QByteArray buf;
    QString host;
    quint16 port = 0;
    int readTimeout = 0;
    // Raised by every connect: a wait whose hook saw another connection
    // come and go must not go on with the new one.
    unsigned generation = 0;
    std::function<void()> waitHook;
    int hookSliceMs = 10;
    std::function<void()> onConnected;
    std::function<void()> onDisconnected;
    std::function<void(int)> onStatus;

    std::string target() const { return host.toStdString() + ":" + std::to_string(port); }

    void requireOpen() const {
        if (state == State::Closing)
            throw SocketError(Kind::Disconnected, "Disconnected");
        if (state != State::Open)
            throw SocketError(Kind::NotConnected, "Not connected");
    }

    // Polls fd without holding the lock, in slices with the wait hook run
    // between them when there is one. Returns the revents, 0 on time-out.
    // Throws Disconnected when disconnect() ran meanwhile.
    int waitOn(std::unique_lock<std::mutex>& lk, short events, int timeoutMs, bool interruptible = false) {
        if (!waitHook) {
            const int r = pollOnce(lk, events, timeoutMs, interruptible);
            TellHold(owner, timeoutMs, true);
            return r < 0 ? 0 : r;
        }
        const State expected = state;
        const unsigned gen = generation;
        // On the steady clock in use, so a test's clock decides when it ends.
        const std::int64_t deadline = steadyMs() + (timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            int slice = hookSliceMs;
            if (timeoutMs >= 0)
                slice = int(std::clamp<std::int64_t>(deadline - steadyMs(), 0, hookSliceMs));
            const int r = pollOnce(lk, events, slice, interruptible);
            TellHold(owner, slice, r == 0);
            if (r)
                return r < 0 ? 0 : r;
            if (timeoutMs >= 0 && steadyMs() >= deadline)
                return 0;
            const auto hook = waitHook;
            lk.unlock();
            hook();
            lk.lock();
            if (state != expected || generation != gen)
                throw SocketError(Kind::Disconnected, "Disconnected");
        }
    }

    // One wait without the hook. Returns the revents, 0 on time-out, -1
    // when interrupted (only an interruptible wait takes the interrupt; any
    // other wait goes on for the rest of its time and leaves it pending).
    int pollOnce(std::unique_lock<std::mutex>& lk, short events, int timeoutMs, bool interruptible) {
        const std::int64_t deadline = steadyMs() + std::max(timeoutMs, 0);
        for (;;) {
            if (interruptible && interruptPending) {
                interruptPending = false;
                return -1;
            }
            const int r = pollSocket(lk, events, timeoutMs);
            if (r >= 0)
                return r;
            // Woken with the socket unchanged: an interrupt (or a stray
            // signal); the rest of the time is waited for.
            if (timeoutMs > 0) {
                const std::int64_t left = deadline - steadyMs();
                if (left <= 0 && !(interruptible && interruptPending))
                    return 0;
                timeoutMs = int(std::max<std::int64_t>(left, 0));
            }
        }
    }

    // poll() on the socket without holding the lock, wakeable by waker.
    // Returns the revents, 0 on time-out, -1 when woken. Throws
    // Disconnected when disconnect() ran meanwhile.
    int pollSocket(std::unique_lock<std::mutex>& lk, short events, int timeoutMs) {
        const State expected = state;
        const int fdNow = fd;
        ++users;
        detail::ThreadWaker::Waiter self;
        waker.enter(self);
        lk.unlock();
        int r = 0;
        bool failed = false;
        SocketError error(Kind::Other, "");
        try {
            r = detail::ThreadWaker::poll(fdNow, events, timeoutMs, self);
        } catch (const SocketError& e) {
            failed = true;
            error = e;
        }
        lk.lock();
        waker.leave(self);
        if (--users == 0)
            idle.notify_all();
        if (state != expected)
            throw SocketError(Kind::Disconnected, "Disconnected");
        if (failed)
            throw error;
        return r;
    }

    // Moves the bytes that have arrived into buf, at most PullLimit of them,
    // so a peer that sends without pause cannot keep the lock (and every
    // other user of the client) waiting; notes a closed or reset
    // connection. Never blocks. Needs the lock.
    void pullAvailable() const {
        if (fd < 0 || peerGone)
            return;
        char chunk[65536];
        std::size_t pulled = 0;
        while (pulled < PullLimit) {
            const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, PullLimit - pulled), MSG_DONTWAIT);
            if (n > 0) {
                buf.append(chunk, n);
                pulled += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) {
                peerGone = true;
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                peerGone = true;
            return;
        }
    }

    void throwLost() const {
        throw SocketError(Kind::Closed, "Connection to " + target() + " closed by the peer");
    }

    // Ends the socket of any state but Closed; threads blocked on it are
    // woken and fail with Disconnected. Returns whether it was open.
    bool shutDown(std::unique_lock<std::mutex>& lk) {
        const bool wasOpen = state == State::Open;
        state = State::Closing;
        ::shutdown(fd, SHUT_RDWR);
        waker.wake();
        idle.wait(lk, [this] { return users == 0; });
        ::close(fd);
        fd = -1;
        buf.clear();
        peerGone = false;
        state = State::Closed;
        idle.notify_all();
        return wasOpen;
    }

    // The connection is open; its events fire outside the lock.
    void announceOpen(std::unique_lock<std::mutex>& lk) {
        state = State::Open;
        auto status = onStatus;
        auto connected = onConnected;
        lk.unlock();
        if (status)
            status(StatusConnected);
        if (connected)
            connected();
    }

    void failConnect() {
        ::close(fd);
        fd = -1;
        state = State::Closed;
        idle.notify_all();
    }
};

TcpClient::TcpClient() : d(std::make_unique<Impl>()) {
    d->owner = this;
}

TcpClient::~TcpClient() {
    std::unique_lock lk(d->m);
    d->idle.wait(lk, [this] { return d->state != Impl::State::Closing; });
    if (d->state != Impl::State::Closed)
        d->shutDown(lk);
}

void TcpClient::setHost(const QString& host) {
    std::lock_guard lk(d->m);
    d->host = host;
}

QString TcpClient::host() const {
    std::lock_guard lk(d->m);
    return d->host;
}

void TcpClient::setPort(quint16 port) {
    std::lock_guard lk(d->m);
    d->port = port;
}

quint16 TcpClient::port() const {
    std::lock_guard lk(d->m);
    return d->port;
}

void TcpClient::setReadTimeout(int ms) {
    std::lock_guard lk(d->m);
    d->readTimeout = ms < 0 ? 0 : ms;
}

int TcpClient::readTimeout() const {
    std::lock_guard lk(d->m);
    return d->readTimeout;
}

void TcpClient::setWaitHook(std::function<void()> hook, int sliceMs) {
    std::lock_guard lk(d->m);
    d->waitHook = std::move(hook);
    d->hookSliceMs = std::max(1, sliceMs);
}

void TcpClient::setOnConnected(std::function<void()> handler) {
    std::lock_guard lk(d->m);
    d->onConnected = std::move(handler);
}

void TcpClient::setOnDisconnected(std::function<void()> handler) {
    std::lock_guard lk(d->m);
    d->onDisconnected = std::move(handler);
}

void TcpClient::setOnStatus(std::function<void(int)> handler) {
    std::lock_guard lk(d->m);
    d->onStatus = std::move(handler);
}

void TcpClient::connect(int timeoutMs) {
    std::unique_lock lk(d->m);
    d->idle.wait(lk, [this] { return d->state != Impl::State::Closing; });
    if (d->state != Impl::State::Closed)
        throw SocketError(Kind::AlreadyConnected, "Already connected");
    const std::string target = d->target();
    if (d->host.trimmed().isEmpty())
        throw SocketError(Kind::Resolve, "No host to connect to");
    const sockaddr_in addr = detail::resolveIpv4(d->host, d->port);

    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        throw detail::errorFromErrno(errno, "socket");
    // A new descriptor is the lowest free one: one this high means the
    // table is full up to the reserve.
    if (rlimit limit{}; ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                        rlim_t(s) + DescriptorReserve >= limit.rlim_cur) {
        ::close(s);
        throw detail::errorFromErrno(EMFILE, "socket");
    }
    // Commands are small frames answered one by one; don't let Nagle hold them.
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    d->fd = s;
    d->state = Impl::State::Connecting;
    ++d->generation;
    d->buf.clear();
    d->peerGone = false;

    if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0) {
        if (errno != EINPROGRESS) {
            const int err = errno;
            d->failConnect();
            throw detail::errorFromErrno(err, "Connect to " + target);
        }
        int revents = 0;
        try {
            revents = d->waitOn(lk, POLLOUT, timeoutMs > 0 ? timeoutMs : -1);
        } catch (const SocketError&) {
            if (d->state == Impl::State::Connecting) // not ended by disconnect()
                d->failConnect();
            throw;
        }
        if (revents == 0) {
            d->failConnect();
            throw SocketError(Kind::Timeout, "Connect to " + target + " timed out", ETIMEDOUT);
        }
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            d->failConnect();
            throw detail::errorFromErrno(err, "Connect to " + target);
        }
    }
    d->announceOpen(lk);
}

void TcpClient::adopt(int socketFd) {
    std::unique_lock lk(d->m);
    d->idle.wait(lk, [this] { return d->state != Impl::State::Closing; });
    if (d->state != Impl::State::Closed) {
        ::close(socketFd);
        throw SocketError(Kind::AlreadyConnected, "Already connected");
    }
    const int one = 1;
    ::setsockopt(socketFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    d->fd = socketFd;
    ++d->generation;
    d->buf.clear();
    d->peerGone = false;
    d->announceOpen(lk);
}

void TcpClient::disconnect() {
    std::unique_lock lk(d->m);
    if (d->state == Impl::State::Closed || d->state == Impl::State::Closing)
        return;
    if (!d->shutDown(lk))
        return;
    auto status = d->onStatus;
    auto disconnected = d->onDisconnected;
    lk.unlock();
    if (status)
        status(StatusDisconnected);
    if (disconnected)
        disconnected();
}

bool TcpClient::connected() const {
    std::lock_guard lk(d->m);
    if (d->state != Impl::State::Open)
        return false;
    d->pullAvailable();
    return !d->peerGone;
}

void TcpClient::write(const QByteArray& data) {
    write(data.constData(), static_cast<std::size_t>(data.size()));
}

void TcpClient::write(const void* data, std::size_t size) {
    std::unique_lock lk(d->m);
    d->requireOpen();
    d->pullAvailable();
    if (d->peerGone)
        d->throwLost();
    const char* p = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(d->fd, p + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            d->waitOn(lk, POLLOUT, -1);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            const int err = errno;
            d->peerGone = true;
            throw detail::errorFromErrno(err, "Write to " + d->target());
        }
    }
}

QByteArray TcpClient::read(std::size_t n) {
    QByteArray out(static_cast<qsizetype>(n), Qt::Uninitialized);
    read(out.data(), n);
    return out;
}

void TcpClient::read(void* out, std::size_t n) {
    std::unique_lock lk(d->m);
    for (;;) {
        if (static_cast<std::size_t>(d->buf.size()) >= n) {
            std::copy_n(d->buf.constData(), n, static_cast<char*>(out));
            d->buf.remove(0, static_cast<qsizetype>(n));
            return;
        }
        d->requireOpen();
        d->pullAvailable();
        if (static_cast<std::size_t>(d->buf.size()) >= n)
            continue;
        if (d->peerGone)
            d->throwLost();
        if (d->waitOn(lk, POLLIN, d->readTimeout > 0 ? d->readTimeout : -1) == 0)
            throw SocketError(Kind::Timeout, "Read from " + d->target() + " timed out", ETIMEDOUT);
    }
}

std::size_t TcpClient::waitForBytes() {
    return waitForBytes(1);
}

std::size_t TcpClient::waitForBytes(std::size_t atLeast) {
    std::unique_lock lk(d->m);
    d->requireOpen();
    d->pullAvailable();
    const int timeout = d->readTimeout;
    const std::int64_t deadline = steadyMs() + timeout;
    while (static_cast<std::size_t>(d->buf.size()) < std::max<std::size_t>(atLeast, 1) && !d->peerGone) {
        int left = -1;
        if (timeout > 0) {
            left = int(std::max<std::int64_t>(deadline - steadyMs(), 0));
            if (left <= 0)
                break;
        }
        if (d->waitOn(lk, POLLIN, left, true) == 0)
            break; // timed out or interrupted
        d->pullAvailable();
    }
    if (d->buf.isEmpty() && d->peerGone)
        d->throwLost();
    return static_cast<std::size_t>(d->buf.size());
}

void TcpClient::interruptWait() {
    std::lock_guard lk(d->m);
    d->interruptPending = true;
    d->waker.wake();
}

std::size_t TcpClient::buffered() const {
    std::lock_guard lk(d->m);
    return static_cast<std::size_t>(d->buf.size());
}

std::size_t TcpClient::pullArrived() {
    std::lock_guard lk(d->m);
    d->pullAvailable();
    return static_cast<std::size_t>(d->buf.size());
}

QByteArray TcpClient::take(std::size_t n) {
    std::lock_guard lk(d->m);
    const QByteArray out = d->buf.left(static_cast<qsizetype>(n));
    d->buf.remove(0, out.size());
    return out;
}

QByteArray TcpClient::takeAll() {
    std::lock_guard lk(d->m);
    QByteArray out;
    out.swap(d->buf);
    return out;
}

QByteArray TcpClient::peek(std::size_t n) const {
    std::lock_guard lk(d->m);
    return d->buf.left(static_cast<qsizetype>(n));
}

} // namespace plat
