/*
 * Serves one UDP socket from the run() loop: each datagram is recorded, matched against the rules
 * and answered to its sender once the reply is due. Test code calls the other methods meanwhile;
 * received_ and pending_ are shared with the loop under m_, and changed_ wakes the waiters.
 * start() must come before sendTo(), which uses the same socket as the replies.
 */
#include "tests/support/FakeUdpPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

FakeUdpPeer::FakeUdpPeer(QString address, quint16 port) : address_(std::move(address)), port_(port) {}

// Stops here rather than leaving it to the base, because run() uses rules_ and received_, which
// are gone before the base destructor runs.
FakeUdpPeer::~FakeUdpPeer() {
    stop();
}

void FakeUdpPeer::start() {
    if (running())
        return;
    const sockaddr_in addr = loopbackAddress(address_, port_);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0) {
        // close() may overwrite errno, so it is kept first.
        const int err = errno;
        ::close(fd);
        throw plat::detail::errorFromErrno(err, "fake UDP peer bind " + address_.toStdString());
    }
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    // With port 0 the system has picked one; storing it also means a later start() asks for the
    // same port again.
    port_ = ntohs(bound.sin_port);
    launch(fd);
}

void FakeUdpPeer::sendTo(const QString& address, quint16 port, const QByteArray& data) {
    const sockaddr_in to = plat::detail::resolveIpv4(address, port);
    if (::sendto(fd_, data.constData(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to) != data.size())
        throw plat::detail::errorFromErrno(errno, "fake UDP peer send");
}

QList<FakeUdpPeer::Datagram> FakeUdpPeer::received() const {
    std::lock_guard lk(m_);
    return received_;
}

void FakeUdpPeer::clearReceived() {
    std::lock_guard lk(m_);
    received_.clear();
}

// Counts since the last clearReceived(), not since the call. A datagram is recorded before its
// replies are sent, so true does not mean the answer is out; waitIdle() covers that.
bool FakeUdpPeer::waitForDatagrams(int n, int timeoutMs) const {
    return waitUntil(timeoutMs, [&] { return received_.size() >= n; });
}

bool FakeUdpPeer::waitIdle(int timeoutMs) const {
    const auto end = FakeClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (!running())
            return true;
        pollfd fd{fd_, POLLIN, 0};
        // A poll with time-out 0 only looks; the datagram stays in the socket for run().
        const bool waiting = fd_ >= 0 && ::poll(&fd, 1, 0) > 0;
        {
            std::unique_lock lk(m_);
            if (!waiting && pending_ == 0)
                return true;
            if (FakeClock::now() >= end)
                return false;
            // A datagram reaching the socket does not signal changed_, so the wait is cut to 1 ms
            // and the socket looked at again.
            changed_.wait_for(lk, std::chrono::milliseconds(1));
        }
    }
}

void FakeUdpPeer::run() {
    std::deque<Outgoing> queue; // due order; addressed by `targets`
    std::deque<sockaddr_in> targets;
    for (;;) {
        if (stopRequested())
            return;
        pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
        // With no reply queued, only a datagram or wake_ ends the poll.
        const int timeout = queue.empty() ? -1 : pollTimeout(-1, queue.front().due);
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            wake_.drain();
        if (fds[1].revents) {
            {
                std::lock_guard lk(m_);
                // Set before recvfrom() empties the socket: otherwise waitIdle() could find
                // neither a waiting datagram nor a pending one while this one is still unanswered.
                pending_ = int(queue.size()) + 1;
            }
            char buf[65536];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n >= 0) {
                const QByteArray data(buf, n);
                {
                    std::lock_guard lk(m_);
                    received_.append({data, plat::detail::addressText(from), ntohs(from.sin_port)});
                    changed_.notify_all();
                }
                const auto before = queue.size();
                scheduleReplies(queue, rules_.decideDatagram(data).rule);
                // One sender per queued piece keeps both deques the same length: if the rule grows
                // the queue from 2 to 5, three copies of from are added.
                targets.insert(targets.end(), queue.size() - before, from);
            }
        }
        const auto now = FakeClock::now();
        while (!queue.empty() && queue.front().due <= now) {
            if (!queue.front().close)
                ::sendto(fd_, queue.front().bytes.constData(), queue.front().bytes.size(), MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&targets.front()), sizeof(sockaddr_in));
            queue.pop_front();
            targets.pop_front();
        }
        std::lock_guard lk(m_);
        pending_ = int(queue.size());
        changed_.notify_all();
    }
}

} // namespace testsupport
