/*
 * Runs a rule-driven TCP device on one thread that polls a wake-up descriptor, the listening
 * socket and the open connections. Public calls leave work in fields under m_ and signal wake_;
 * run() collects it at the top of a round. Received bytes go into a connection's pending buffer,
 * serve() cuts requests off it and queues the replies, and the end of the round sends what is due.
 * StalledListener has no thread: it fills an accept queue so that later connects hang.
 */
#include "tests/support/FakeTcpDevice.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// How long input that matches a rule but could still grow into a longer
// pattern waits for more bytes before the shorter rule is used.
constexpr auto kGrace = std::chrono::milliseconds(50);

int listenOn(const sockaddr_in& addr, int backlog) {
    // Non-blocking, so that acceptAll() can call accept until the queue is empty without getting
    // stuck.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets a device bind its port again while old connections on it are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0 || ::listen(fd, backlog) < 0) {
        // Saved first, because close() may overwrite errno.
        const int err = errno;
        ::close(fd);
        throw plat::detail::errorFromErrno(err, "fake device listen on " + plat::detail::addressText(addr).toStdString());
    }
    return fd;
}

void closeWithReset(int fd) {
    // Lingering switched on with a time of zero makes close() discard unsent data and send a reset
    // instead of an orderly end.
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
}

} // namespace

// One accepted client. Only the device thread touches it, so it needs no lock.
struct FakeTcpDevice::Connection {
    int fd = -1;
    QByteArray pending;
    // Set while pending already matches a rule but may still grow into a longer one; when it
    // passes, serve() runs with final set.
    std::optional<FakeClock::time_point> graceUntil;
    std::deque<Outgoing> out;
    // Closing only marks the entry. It is erased between passes, because the loops in run() are
    // still walking the list.
    bool closed = false;
};

FakeTcpDevice::FakeTcpDevice(QString address, quint16 port)
    : address_(std::move(address)), port_(port), greeting_(hexBytes("01 06 00 00")) {}

FakeTcpDevice::~FakeTcpDevice() {
    stop();
}

void FakeTcpDevice::setGreeting(const QByteArray& bytes) {
    std::lock_guard lk(m_);
    greeting_ = bytes;
}

void FakeTcpDevice::setNoDelay(bool on) {
    std::lock_guard lk(m_);
    noDelay_ = on;
}

void FakeTcpDevice::start() {
    if (!running())
        launch(listenOn(loopbackAddress(address_, port_), 128));
}

void FakeTcpDevice::push(const QByteArray& bytes) {
    {
        std::lock_guard lk(m_);
        // Handed over instead of sent here, as the connections belong to the device thread. The
        // signal is needed because that thread may be in a poll without a timeout.
        pushes_.append(bytes);
    }
    wake_.signal();
}

void FakeTcpDevice::releaseHeld() {
    {
        std::lock_guard lk(m_);
        releaseRequest_ = true;
    }
    wake_.signal();
}

bool FakeTcpDevice::settle(int timeoutMs) {
    quint64 round = 0;
    {
        std::lock_guard lk(m_);
        // If 4 rounds were asked for, this call waits for number 5. run() copies the number at the
        // start of a round and reports it at the end, so a round already under way cannot satisfy
        // the call.
        round = ++roundsAsked_;
    }
    wake_.signal();
    return waitUntil(timeoutMs, [&] { return roundsDone_ >= round; });
}

void FakeTcpDevice::dropConnections(bool reset) {
    {
        std::lock_guard lk(m_);
        // One field, not a queue: of two calls made before the thread looks, the later one decides
        // how the connections close.
        dropRequest_ = reset ? 2 : 1;
    }
    wake_.signal();
}

QByteArray FakeTcpDevice::received() const {
    std::lock_guard lk(m_);
    return received_;
}

QList<QByteArray> FakeTcpDevice::requests() const {
    std::lock_guard lk(m_);
    return requests_;
}

void FakeTcpDevice::clearReceived() {
    std::lock_guard lk(m_);
    received_.clear();
    requests_.clear();
}

int FakeTcpDevice::connectionCount() const {
    std::lock_guard lk(m_);
    return accepted_;
}

int FakeTcpDevice::openConnections() const {
    std::lock_guard lk(m_);
    return open_;
}

bool FakeTcpDevice::waitForReceived(qsizetype n, int timeoutMs) const {
    // Counts what is in the record now, including bytes from before the call; clearReceived()
    // starts the count again.
    return waitUntil(timeoutMs, [&] { return received_.size() >= n; });
}

bool FakeTcpDevice::waitForRequests(int n, const QByteArray& prefix, int timeoutMs) const {
    return waitUntil(timeoutMs, [&] {
        return std::count_if(requests_.begin(), requests_.end(), [&](const QByteArray& r) { return r.startsWith(prefix); }) >= n;
    });
}

bool FakeTcpDevice::waitForConnections(int n, int timeoutMs) const {
    return waitUntil(timeoutMs, [&] { return accepted_ >= n; });
}

// Takes requests off the front of pending until it is empty or the rules need more bytes. `final`
// tells the rules that the grace time is over. Each call clears the old grace time, so new bytes
// start a fresh 50 ms.
void FakeTcpDevice::serve(Connection& c, bool final) {
    c.graceUntil.reset();
    while (!c.pending.isEmpty()) {
        const auto d = rules_.decideStream(c.pending, final);
        if (d.kind == FakeRuleSet::Decision::Kind::NeedMore) {
            // Without a shorter rule to fall back on there is no deadline: the bytes stay until
            // more arrive.
            if (d.canSettle)
                c.graceUntil = FakeClock::now() + kGrace;
            return;
        }
        {
            std::lock_guard lk(m_);
            // Recorded before the reply is queued, so waitForRequests() can return before the
            // client has its answer.
            requests_.append(c.pending.left(d.consumed));
            changed_.notify_all();
        }
        c.pending.remove(0, d.consumed);
        scheduleReplies(c.out, d.rule);
    }
}

void FakeTcpDevice::run() {
    std::vector<std::unique_ptr<Connection>> conns;
    auto closeConn = [&](Connection& c, bool reset) {
        // Keeps open_ right when a connection is closed twice. The lambda takes m_ itself, so
        // callers must not hold it.
        if (c.closed)
            return;
        reset ? closeWithReset(c.fd) : (void)::close(c.fd);
        c.closed = true;
        std::lock_guard lk(m_);
        --open_;
        changed_.notify_all();
    };

    // Takes every waiting connection: a client that reconnects in a tight
    // loop must not overflow the accept queue.
    // The greeting is the one set when the connection is taken, not when
    // the round began: a connect that comes in the same wake-up as a new
    // greeting gets the new one.
    auto acceptAll = [&] {
        for (;;) {
            const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            bool noDelay = false;
            QByteArray greeting;
            {
                std::lock_guard lk(m_);
                noDelay = noDelay_;
                greeting = greeting_;
            }
            if (noDelay) {
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            }
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            // Queued as the first piece, so it goes out ahead of any push or reply on this
            // connection.
            if (!greeting.isEmpty())
                c->out.push_back({FakeClock::now(), greeting, false});
            conns.push_back(std::move(c));
            std::lock_guard lk(m_);
            ++accepted_;
            ++open_;
            changed_.notify_all();
        }
    };

    for (;;) {
        QList<QByteArray> pushes;
        int drop = 0;
        bool release = false;
        // The rounds settle() asked for before this one starts: a round owed
        // does not wait in poll (its wake-up may be taken already).
        quint64 round = 0;
        bool owed = false;
        if (stopRequested())
            break;
        {
            std::lock_guard lk(m_);
            round = roundsAsked_;
            owed = roundsDone_ < round;
            // Swapping with empty values takes the work and clears it under one lock, so no
            // request is served twice or lost.
            pushes.swap(pushes_);
            std::swap(drop, dropRequest_);
            std::swap(release, releaseRequest_);
        }
        // Only the due time changes. A released piece keeps its place and still waits behind
        // earlier pieces that are not yet due.
        if (release)
            for (auto& c : conns)
                for (Outgoing& o : c->out)
                    if (o.due == Outgoing::held())
                        o.due = FakeClock::now();
        // A client whose connect returned before push() was called gets
        // the bytes even when its connection was not taken yet.
        if (!pushes.isEmpty() || drop)
            acceptAll();
        for (auto& c : conns) {
            for (const QByteArray& bytes : pushes)
                c->out.push_back({FakeClock::now(), bytes, false});
            // When a push and a drop meet in one round, the drop wins and the pushed bytes are
            // discarded with the queue.
            if (drop)
                closeConn(*c, drop == 2);
        }
        // Closed entries must go before fds is built, so that fds[i + 2] belongs to conns[i].
        std::erase_if(conns, [](const auto& c) { return c->closed; });

        std::vector<pollfd> fds{{wake_.fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
        int timeout = -1;
        for (auto& c : conns) {
            fds.push_back({c->fd, POLLIN, 0});
            // Only the front piece counts, because pieces leave in order: a later one never
            // overtakes a delayed one.
            if (!c->out.empty())
                timeout = pollTimeout(timeout, c->out.front().due);
            if (c->graceUntil)
                timeout = pollTimeout(timeout, *c->graceUntil);
        }
        if (::poll(fds.data(), fds.size(), owed ? 0 : timeout) < 0 && errno != EINTR)
            break;
        // Draining loses no work: a request is stored before its signal, and the next round reads
        // the fields before it polls.
        if (fds[0].revents)
            wake_.drain();
        if (fds[1].revents)
            acceptAll();
        // Bounded by fds, not conns: acceptAll() may just have added connections that have no poll
        // entry, and those are read from the next round on.
        for (std::size_t i = 0; i + 2 < fds.size(); ++i) {
            Connection& c = *conns[i];
            if (!fds[i + 2].revents)
                continue;
            char buf[65536];
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n <= 0) {
                // Zero means the client closed its end. EAGAIN and EINTR only mean nothing was
                // read this time.
                if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    closeConn(c, false);
                continue;
            }
            {
                std::lock_guard lk(m_);
                received_.append(buf, n);
                changed_.notify_all();
            }
            c.pending.append(buf, n);
            serve(c, false);
        }
        // Taken after the reads, so that pieces they queued as due at once can leave in this same
        // round.
        const auto now = FakeClock::now();
        for (auto& c : conns) {
            if (c->closed)
                continue;
            if (c->graceUntil && *c->graceUntil <= now)
                serve(*c, true);
            while (!c->out.empty() && c->out.front().due <= now && !c->closed) {
                Outgoing& o = c->out.front();
                if (o.close) {
                    closeConn(*c, false);
                    break;
                }
                // MSG_NOSIGNAL turns a vanished client into an error return; a SIGPIPE would by
                // default end the whole test process.
                const ssize_t n = ::send(c->fd, o.bytes.constData(), o.bytes.size(), MSG_NOSIGNAL);
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    break; // retried on the next turn
                if (n < 0) {
                    closeConn(*c, false);
                    break;
                }
                // After a short send the rest stays at the front and goes out first in the next
                // round.
                o.bytes.remove(0, n);
                if (!o.bytes.isEmpty())
                    break;
                c->out.pop_front();
            }
        }
        std::erase_if(conns, [](const auto& c) { return c->closed; });
        if (owed) {
            std::lock_guard lk(m_);
            // The number copied at the top, not the current roundsAsked_: a settle() that came in
            // meanwhile must get a round of its own.
            roundsDone_ = round;
            changed_.notify_all();
        }
    }
    for (auto& c : conns)
        closeConn(*c, false);
}

StalledListener::StalledListener(QString address, quint16 port) : address_(std::move(address)), port_(port) {
    const sockaddr_in addr = FakeServer::loopbackAddress(address_, port_);
    listenFd_ = listenOn(addr, 0);
    // Fill the accept queue until a connect no longer completes; from then
    // on every new one hangs. The first always fits, so it may take its time.
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        pollfd p{fd, POLLOUT, 0};
        // A result of 0 means this connect neither completed nor failed in time, so the queue is
        // full. This socket is not needed; the fillers stay open to keep their places.
        if (::poll(&p, 1, i == 0 ? 2000 : 100) == 0) {
            ::close(fd);
            return;
        }
        fillers_.append(fd);
    }
    // A constructor that throws gets no destructor call, so the descriptors are closed here.
    for (int fd : fillers_)
        ::close(fd);
    ::close(listenFd_);
    throw std::runtime_error("could not stall the listener's accept queue");
}

StalledListener::~StalledListener() {
    for (int fd : fillers_)
        ::close(fd);
    ::close(listenFd_);
}

} // namespace testsupport
