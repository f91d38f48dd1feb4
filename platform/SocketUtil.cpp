#include "platform/SocketUtil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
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
    if (inet_pton(AF_INET, text.constData(), &addr.sin_addr) == 1)
        return addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(text.constData(), nullptr, &hints, &found);
    if (rc != 0 || !found)
        throw SocketError(SocketError::Kind::Resolve, "Cannot resolve host \"" + text.toStdString() + "\"");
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

WakeFd::WakeFd() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0)
        throw errorFromErrno(errno, "eventfd");
}

WakeFd::~WakeFd() {
    ::close(fd_);
}

void WakeFd::signal() {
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
        if (fds[1].revents)
            return -1;
        return rc == 0 ? 0 : fds[0].revents;
    }
}

} // namespace plat::detail
