#pragma once
// Small socket pieces shared by TcpClient, UdpSocket and the fake devices
// of the tests.
#include "platform/SocketError.h"

#include <QString>
#include <cstdint>
#include <netinet/in.h>

namespace plat::detail {

// IPv4 address of a host given as dotted text or a name; throws
// SocketError(Resolve). An empty text gives the any-address.
sockaddr_in resolveIpv4(const QString& host, quint16 port);

QString addressText(const sockaddr_in& addr);

// SocketError of the kind that matches errno `err`.
SocketError errorFromErrno(int err, const std::string& what);

// A file descriptor that wakes poll() from another thread.
class WakeFd {
public:
    WakeFd();
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;

    int fd() const { return fd_; }
    void signal();
    void drain();

private:
    int fd_;
};

// poll() on `fd` for `events` and on the wake fd. Returns the revents of
// fd, 0 on time-out, -1 when woken. timeoutMs < 0 waits without limit.
int pollWithWake(int fd, short events, const WakeFd& wake, int timeoutMs);

} // namespace plat::detail
