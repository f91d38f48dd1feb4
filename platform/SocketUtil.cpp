/*
 * Turns host texts into IPv4 addresses and errno values into SocketError, and offers two ways to
 * interrupt a thread blocked on a socket. WakeFd with pollWithWake() watches an extra descriptor
 * next to the socket. ThreadWaker instead signals the registered threads, whose wait must go
 * enter(), poll(), leave() on one thread with the same Waiter.
 */
#include "platform/SocketUtil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <algorithm>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace plat::detail {

sockaddr_in resolveIpv4(const QString& host, quint16 port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    const QByteArray text = host.trimmed().toLatin1();
    if (text.isEmpty()) {
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        return addr;
    }
    // Dotted text is settled here without a name lookup.
    if (inet_pton(AF_INET, text.constData(), &addr.sin_addr) == 1)
        return addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(text.constData(), nullptr, &hints, &found);
    if (rc != 0 || !found)
        throw SocketError(SocketError::Kind::Resolve, "Cannot resolve host \"" + text.toStdString() + "\"");
    // The first result is used, and it is copied out before the list is freed. The AF_INET hint is
    // what makes the cast valid.
    addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return addr;
}

QString addressText(const sockaddr_in& addr) {
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

SocketError errorFromErrno(int err, const std::string& what) {
    using K = SocketError::Kind;
    K kind = K::Other;
    switch (err) {
    case ECONNREFUSED: kind = K::Refused; break;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EADDRNOTAVAIL: kind = K::Unreachable; break;
    case ETIMEDOUT: kind = K::Timeout; break;
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED: kind = K::Closed; break;
    case EADDRINUSE: kind = K::AddressInUse; break;
    case ENOTCONN: kind = K::NotConnected; break;
    default: break;
    }
    return SocketError(kind, what + ": " + std::strerror(err), err);
}

// Non-blocking, so drain() returns at once when no signal is waiting.
WakeFd::WakeFd() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0)
        throw errorFromErrno(errno, "eventfd");
}

WakeFd::~WakeFd() {
    ::close(fd_);
}

void WakeFd::signal() {
    // Signals add up in the eventfd counter and one read resets it: three signal() calls before a
    // drain() need only that one drain().
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
}

void WakeFd::drain() {
    uint64_t value;
    [[maybe_unused]] auto n = ::read(fd_, &value, sizeof value);
}

int pollWithWake(int fd, short events, const WakeFd& wake, int timeoutMs) {
    pollfd fds[2] = {{fd, events, 0}, {wake.fd(), POLLIN, 0}};
    for (;;) {
        const int rc = ::poll(fds, 2, timeoutMs);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            throw errorFromErrno(errno, "poll");
        }
        // A wake wins over socket events that arrive together with it. It is not consumed here, so
        // further calls also return -1 until drain() is called.
        if (fds[1].revents)
            return -1;
        return rc == 0 ? 0 : fds[0].revents;
    }
}

namespace {

// A real-time signal no library of ours uses; its handler does nothing, it
// only ends a ppoll().
int wakeSignal() {
    // The static initialiser installs the handler once per process, even when threads race here.
    // Without a handler the signal's default action would end the process.
    static const int sig = [] {
        const int s = SIGRTMIN + 4;
        struct sigaction sa {};
        sa.sa_handler = [](int) {};
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        ::sigaction(s, &sa, nullptr);
        return s;
    }();
    return sig;
}

} // namespace

ThreadWaker::ThreadWaker() {
    wakeSignal();
}

void ThreadWaker::enter(Waiter& w) {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, wakeSignal());
    // Blocked before the thread joins the list, so a wake() from then on stays pending until
    // ppoll() lets it in. The previous mask goes to w.saved for poll() and leave().
    pthread_sigmask(SIG_BLOCK, &block, &w.saved);
    waiting_.push_back(pthread_self());
}

void ThreadWaker::leave(Waiter& w) {
    // The thread leaves the list before its mask is restored, so wake() no longer signals a thread
    // that has finished waiting.
    const auto self = std::find_if(waiting_.begin(), waiting_.end(), [](pthread_t t) { return pthread_equal(t, pthread_self()); });
    if (self != waiting_.end())
        waiting_.erase(self);
    // A wake that came after the poll is taken here by the empty handler.
    pthread_sigmask(SIG_SETMASK, &w.saved, nullptr);
}

void ThreadWaker::wake() {
    for (const pthread_t t : waiting_)
        pthread_kill(t, wakeSignal());
}

int ThreadWaker::poll(int fd, short events, int timeoutMs, const Waiter& w) {
    // Works on a copy, since leave() still needs the saved mask. The signal is removed from the
    // copy in case the caller already had it blocked, which would keep wakes out of the poll too.
    sigset_t during = w.saved;
    sigdelset(&during, wakeSignal());
    pollfd pfd{fd, events, 0};
    timespec limit{};
    if (timeoutMs >= 0) {
        limit.tv_sec = timeoutMs / 1000;
        // 2500 ms becomes 2 s and 500000000 ns, keeping the nanoseconds below one second as
        // ppoll() requires.
        limit.tv_nsec = long(timeoutMs % 1000) * 1000000L;
    }
    // ppoll() swaps the mask and starts waiting in one step, so a pending wake ends it at once
    // with EINTR.
    const int rc = ::ppoll(&pfd, 1, timeoutMs >= 0 ? &limit : nullptr, &during);
    if (rc < 0) {
        if (errno == EINTR)
            return -1;
        throw errorFromErrno(errno, "poll");
    }
    return rc == 0 ? 0 : pfd.revents;
}

} // namespace plat::detail
