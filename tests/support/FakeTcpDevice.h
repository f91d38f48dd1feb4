#pragma once
#include "tests/support/FakeRules.h"
#include "tests/support/FakeServer.h"
#include "tests/support/LoopbackAddress.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <mutex>
#include <optional>

namespace testsupport {

// A device on a loopback address of its own that accepts TCP connections,
// greets each with 01 06 00 00 (or other bytes, or nothing) and answers by
// rules. Several connections may be open at once. Nothing listens until
// start(); a device never started is a refusing address.
class FakeTcpDevice : public FakeServer {
public:
    explicit FakeTcpDevice(QString address = LoopbackAddress::next(), quint16 port = 8192);
    ~FakeTcpDevice() override;

    QString address() const { return address_; }
    quint16 port() const { return port_; }

    // Bytes sent to each new connection; empty for none.
    void setGreeting(const QByteArray& bytes);
    // Each reply piece leaves at once on the connections accepted from now
    // on, instead of the second of two small pieces waiting for the
    // client's delayed acknowledgement of the first (some 40 ms).
    void setNoDelay(bool on);
    FakeRuleSet& rules() { return rules_; }
    void addRule(FakeRule rule) { rules_.add(std::move(rule)); }

    // Binds and listens (throws std::runtime_error when it cannot), then
    // serves on its own thread until stop() or destruction.
    void start();

    // Sends bytes now to every open connection, whatever was asked.
    void push(const QByteArray& bytes);
    // Sends now what is held (kHeldUntilReleased), in its order.
    void releaseHeld();
    // Returns once the device's thread has gone round its loop after the
    // call: what it had been sent by then is answered, except the pieces
    // held or given a delay. False when timeoutMs passed first.
    bool settle(int timeoutMs = 10000);
    // Closes every open connection; `reset` makes the peer see a reset
    // instead of an orderly close.
    void dropConnections(bool reset = false);

    // Everything received, over all connections, in arrival order.
    QByteArray received() const;
    // The requests as the rules split them (unmatched input included).
    QList<QByteArray> requests() const;
    void clearReceived();
    int connectionCount() const; // accepted so far
    int openConnections() const;

    // What a register nobody set holds, for the register fakes that serve
    // this device (none: a fake answers such a get its own way).
    void setRegisterDefaults(std::map<int, QByteArray> defaults) {
        std::lock_guard lk(defaultsM_);
        defaults_ = std::move(defaults);
    }
    std::optional<QByteArray> registerDefault(int id) const {
        std::lock_guard lk(defaultsM_);
        const auto it = defaults_.find(id);
        return it == defaults_.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }

    // Wait (blocking the caller) until at least n bytes were received or n
    // connections accepted; false when timeoutMs passed first.
    bool waitForReceived(qsizetype n, int timeoutMs) const;
    bool waitForConnections(int n, int timeoutMs) const;
    // Waits until at least n requests begin with prefix; false when
    // timeoutMs passed first.
    bool waitForRequests(int n, const QByteArray& prefix, int timeoutMs) const;

private:
    struct Connection;
    void run() override;
    void serve(Connection& c, bool final);

    const QString address_;
    const quint16 port_;
    FakeRuleSet rules_;

    QByteArray greeting_;
    bool noDelay_ = false;
    QByteArray received_;
    QList<QByteArray> requests_;
    int accepted_ = 0;
    int open_ = 0;
    // Work for the device thread, handed over under m_.
    QList<QByteArray> pushes_;
    int dropRequest_ = 0; // 1 close, 2 reset
    bool releaseRequest_ = false;
    // Rounds of the loop asked for by settle(), and the last one finished.
    quint64 roundsAsked_ = 0;
    quint64 roundsDone_ = 0;
    // Its own lock: the fakes read it inside their rules.
    mutable std::mutex defaultsM_;
    std::map<int, QByteArray> defaults_;
};

// A loopback address whose connects never complete: the port listens with
// its backlog filled and is never accepted, so new connection requests are
// dropped and the caller's connect runs into its time-out.
class StalledListener {
public:
    explicit StalledListener(QString address = LoopbackAddress::next(), quint16 port = 8192);
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    QString address() const { return address_; }
    quint16 port() const { return port_; }

private:
    const QString address_;
    const quint16 port_;
    int listenFd_ = -1;
    QList<int> fillers_;
};

} // namespace testsupport
