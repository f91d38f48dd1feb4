#pragma once
#include "tests/support/FakeRules.h"
#include "tests/support/FakeServer.h"
#include "tests/support/LoopbackAddress.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace testsupport {

// A UDP device on a loopback address of its own: answers datagrams by rules
// (each reply piece is one datagram back to the sender), records what it
// got, and sends datagrams of its own on request.
class FakeUdpPeer : public FakeServer {
public:
    struct Datagram {
        QByteArray data;
        QString address;
        quint16 port = 0;
    };

    // Port 0 lets the system choose; port() tells which after start().
    explicit FakeUdpPeer(QString address = LoopbackAddress::next(), quint16 port = 0);
    ~FakeUdpPeer() override;

    QString address() const { return address_; }
    quint16 port() const { return port_; }

    FakeRuleSet& rules() { return rules_; }
    void addRule(FakeRule rule) { rules_.add(std::move(rule)); }

    void start(); // throws std::runtime_error when it cannot bind

    // Sends one datagram from the peer's socket.
    void sendTo(const QString& address, quint16 port, const QByteArray& data);

    QList<Datagram> received() const;
    void clearReceived();
    bool waitForDatagrams(int n, int timeoutMs) const;
    // Waits until every datagram that reached the peer has been answered
    // (replies due at once are out); false when timeoutMs passed. A test's
    // wait hook calls it, so the program's next read finds the answer however
    // busy the machine is.
    bool waitIdle(int timeoutMs) const;

private:
    void run() override;

    const QString address_;
    quint16 port_;
    FakeRuleSet rules_;

    QList<Datagram> received_;
    int pending_ = 0; // datagrams in hand and replies not yet sent
};

} // namespace testsupport
