/*
 * Connects to many hosts at once with non-blocking sockets and notes for each whether the four
 * greeting bytes came. StartMore fills the free slots, Begin opens a connection, Connected arms
 * the reader and the try timer, and TakeArrived and TryEnded use up the tries. Finish is the
 * common end: it stores the result, frees the slot unless the connection is kept, and calls
 * StartMore again. There is no locking, so calls belong on the thread whose event loop serves the
 * notifiers.
 */
#include "hubdesk/mainwin/GreetingProbes.h"

#include "platform/SocketUtil.h"
#include "platform/TcpClient.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr char kGreeting[4] = {0x01, 0x06, 0x00, 0x00};
constexpr int kMaxInFlight = 512;

} // namespace

struct GreetingProbes::Probe {
    QString host;
    bool keep = false;
    Result result = Result::Pending;
    int fd = -1;
    int tries = 0;
    bool connected = false;
    // Children of context: the probes' destructor ends them all, also when
    // one of them is the sender of the signal being served.
    QObject context;
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;
    QTimer* timer = nullptr;

    ~Probe() {
        // Notifiers go before their descriptor.
        delete readable;
        delete writable;
        if (fd >= 0)
            ::close(fd);
    }
    // Stops the signals without deleting their senders, since Finish may be running inside a slot
    // of one of them.
    void Quiet() {
        if (timer)
            timer->stop();
        if (readable)
            readable->setEnabled(false);
        if (writable)
            writable->setEnabled(false);
    }
};

GreetingProbes::GreetingProbes(const QStringList& hosts, const std::vector<bool>& keep, Options options)
    : m_options(std::move(options)) {
    // With a bound of 0 the loop in StartMore would not start a probe, and the results would stay
    // Pending.
    m_options.maxInFlight = std::max(1, m_options.maxInFlight);
    m_options.tries = std::max(1, m_options.tries);
    for (int i = 0; i < hosts.size(); ++i) {
        // Held by pointer because the lambdas in Begin and Connected capture the Probe by
        // reference: its address must not move when the vector grows.
        auto p = std::make_unique<Probe>();
        p->host = hosts[i];
        p->keep = std::size_t(i) < keep.size() && keep[std::size_t(i)];
        m_probes.push_back(std::move(p));
    }
}

GreetingProbes::~GreetingProbes() = default;

int GreetingProbes::DefaultMaxInFlight() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMaxInFlight;
    const long spare = long(limit.rlim_cur) - plat::TcpClient::DescriptorReserve;
    // With 1000 descriptors above the reserve this gives 500. A limit below the reserve makes
    // spare negative, and the clamp still allows one probe.
    return int(std::clamp<long>(spare / 2, 1, kMaxInFlight));
}

void GreetingProbes::start() {
    StartMore();
}

GreetingProbes::Result GreetingProbes::result(int index) const {
    return m_probes.at(std::size_t(index))->result;
}

// Ownership of the descriptor passes to the caller: fd becomes -1, so the destructor leaves it
// open and a second call returns -1. The notifier must go first, or it would go on watching a
// socket that now belongs to someone else.
int GreetingProbes::takeSocket(int index) {
    Probe& p = *m_probes.at(std::size_t(index));
    if (p.result != Result::Greeted || p.fd < 0)
        return -1;
    delete p.readable;
    p.readable = nullptr;
    const int fd = std::exchange(p.fd, -1);
    --m_inFlight;
    StartMore();
    return fd;
}

void GreetingProbes::StartMore() {
    while (m_inFlight < m_options.maxInFlight && m_next < m_probes.size()) {
        Probe& p = *m_probes[m_next++];
        // Both counters move before Begin, which can fail at once and re-enter StartMore through
        // Finish; the nested call then goes on with the next probe.
        ++m_inFlight;
        Begin(p);
    }
}

void GreetingProbes::Begin(Probe& p) {
    sockaddr_in addr{};
    try {
        addr = plat::detail::resolveIpv4(p.host, 8192);
    } catch (const plat::SocketError&) {
        Finish(p, Result::Failed);
        return;
    }
    p.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (p.fd < 0) {
        Finish(p, Result::Failed);
        return;
    }
    const int one = 1;
    ::setsockopt(p.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // One timer serves both phases: until connected is set its time-out fails the probe,
    // afterwards it ends a try.
    p.timer = new QTimer(&p.context);
    p.timer->setSingleShot(true);
    QObject::connect(p.timer, &QTimer::timeout, &p.context, [this, &p] {
        if (p.connected)
            TryEnded(p);
        else
            Finish(p, Result::Failed); // connect timed out
    });
    if (::connect(p.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        Connected(p);
        return;
    }
    if (errno != EINPROGRESS) {
        Finish(p, Result::Failed);
        return;
    }
    p.writable = new QSocketNotifier(qintptr(p.fd), QSocketNotifier::Write, &p.context);
    QObject::connect(p.writable, &QSocketNotifier::activated, &p.context, [this, &p] {
        // A connected socket stays writable, so the notifier would otherwise fire again and again.
        // Writable also follows a failed connect; SO_ERROR tells the two apart.
        p.writable->setEnabled(false);
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0)
            Finish(p, Result::Failed);
        else
            Connected(p);
    });
    p.timer->start(m_options.connectMs);
}

void GreetingProbes::Connected(Probe& p) {
    p.connected = true;
    p.timer->stop();
    p.readable = new QSocketNotifier(qintptr(p.fd), QSocketNotifier::Read, &p.context);
    QObject::connect(p.readable, &QSocketNotifier::activated, &p.context, [this, &p] {
        int available = 0;
        if (::ioctl(p.fd, FIONREAD, &available) != 0 || available == 0) {
            // Readable with nothing to read: the peer has gone.
            char c = 0;
            // Peeking leaves a byte that has just come in place, so the groups of four don't
            // shift.
            const ssize_t n = ::recv(p.fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                Finish(p, Result::Silent);
            return;
        }
        // A part of four bytes left: looked at again when the try ends.
        if (TakeArrived(p) && available % 4 != 0)
            p.readable->setEnabled(false);
    });
    if (m_options.onTryWait)
        m_options.onTryWait(m_options.tryMs);
    p.timer->start(m_options.tryMs);
}

// A false return means Finish has run, so callers must not touch p.readable, which may be null by
// then. With 10 bytes waiting, two groups are taken as two tries and 2 bytes stay in the socket.
bool GreetingProbes::TakeArrived(Probe& p) {
    int available = 0;
    if (::ioctl(p.fd, FIONREAD, &available) != 0)
        available = 0;
    bool took = false;
    while (available >= 4) {
        char bytes[4];
        if (::recv(p.fd, bytes, 4, MSG_DONTWAIT) != 4)
            break;
        available -= 4;
        took = true;
        ++p.tries;
        // Groups are cut from the start of the stream: 00 01 06 00 00 gives 00 01 06 00 and does
        // not match.
        if (std::memcmp(bytes, kGreeting, 4) == 0) {
            Finish(p, Result::Greeted);
            return false;
        }
        if (p.tries >= m_options.tries) {
            Finish(p, Result::Silent);
            return false;
        }
    }
    if (took) {
        // The try ended with its four bytes: the next one starts now.
        if (m_options.onTryWait)
            m_options.onTryWait(m_options.tryMs);
        p.timer->start(m_options.tryMs);
    }
    return true;
}

void GreetingProbes::TryEnded(Probe& p) {
    // The read at the end of the try takes four bytes when they are there.
    int available = 0;
    if (::ioctl(p.fd, FIONREAD, &available) == 0 && available >= 4) {
        if (TakeArrived(p))
            p.readable->setEnabled(true);
        return;
    }
    // A wait without four bytes costs a try too. By the default options a silent peer is given up
    // after 100 waits of 20 ms, about 2 seconds.
    if (++p.tries >= m_options.tries) {
        Finish(p, Result::Silent);
        return;
    }
    // The notifier may be off because of 1 to 3 leftover bytes; it has to be on again to see the
    // rest of the group.
    p.readable->setEnabled(true);
    if (m_options.onTryWait)
        m_options.onTryWait(m_options.tryMs);
    p.timer->start(m_options.tryMs);
}

// Notifiers are released with deleteLater because one of them may be the sender of the current
// signal. A kept connection still counts in m_inFlight until takeSocket, so uncollected ones hold
// back the probes that wait for a slot.
void GreetingProbes::Finish(Probe& p, Result r) {
    p.Quiet();
    p.result = r;
    const bool kept = r == Result::Greeted && p.keep;
    if (!kept) {
        if (p.readable)
            p.readable->deleteLater();
        p.readable = nullptr;
        if (p.fd >= 0)
            ::close(p.fd);
        p.fd = -1;
        --m_inFlight;
    }
    if (p.writable)
        p.writable->deleteLater();
    p.writable = nullptr;
    StartMore();
}
