#pragma once
// Small socket pieces shared by TcpClient, UdpSocket and the fake devices
// of the tests.
#include "platform/SocketError.h"

#include <QString>
#include <csignal>
#include <cstdint>
#include <netinet/in.h>
#include <pthread.h>
#include <vector>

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

// Wakes the threads polling one socket from another thread without a
// descriptor of its own, so a program with a thousand device links does not
// hold a thousand more. A waiter keeps a signal blocked outside its poll and
// takes it only inside (ppoll): a wake sent just before the poll is kept for
// it. enter(), leave() and wake() run under the owner's lock; poll() without.
class ThreadWaker {
public:
    struct Waiter {
        sigset_t saved;
    };
    ThreadWaker();
    ThreadWaker(const ThreadWaker&) = delete;
    ThreadWaker& operator=(const ThreadWaker&) = delete;

    void enter(Waiter& w);
    void leave(Waiter& w);
    // Every thread between enter() and leave() returns from its poll.
    void wake();
    // poll() on fd for events. Returns the revents, 0 on time-out, -1 when
    // woken (or interrupted by any signal). timeoutMs < 0 waits without limit.
    static int poll(int fd, short events, int timeoutMs, const Waiter& w);

private:
    std::vector<pthread_t> waiting_;
};

// poll() on `fd` for `events` and on the wake fd. Returns the revents of
// fd, 0 on time-out, -1 when woken. timeoutMs < 0 waits without limit.
int pollWithWake(int fd, short events, const WakeFd& wake, int timeoutMs);

} // namespace plat::detail
