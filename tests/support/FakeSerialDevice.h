#pragma once
// A device on the far end of a serial line (the master side of a pty pair):
// it keeps every byte the program sends and gives its ready sign "H" the way
// a test scripts it, one way per handshake.
#include "tests/support/PtyPair.h"

#include <QByteArray>
#include <QList>

namespace testsupport {

class FakeSerialDevice {
public:
    enum class Ready {
        AtOnce,      // "H" as the wait starts
        Late,        // "H" a few steps into the wait
        Never,       // silence: the wait runs out
        Twice,       // "HH"
        WithLineEnd, // "H\r\n"
    };

    // Port `port` of the program is this device (registry value COM<port>).
    explicit FakeSerialDevice(int port = 1);

    PtyPair& pty() { return m_pty; }
    QString lineSettings() const { return m_pty.lineSettings(); }
    // Every byte received so far, and the same with the record emptied.
    QByteArray received();
    QByteArray takeReceived();

    // How the next handshakes go, one entry each; AtOnce once they are used up.
    void script(const QList<Ready>& ways) { m_script = ways; }
    // For the test clock: a handshake wait starts, and a step of it.
    // step() says whether the wait's time is still running.
    void handshakeStarted();
    bool handshakeStep(int step);
    static constexpr int LateStep = 3;

private:
    PtyPair m_pty;
    QByteArray m_received;
    QList<Ready> m_script;
    Ready m_current = Ready::AtOnce;
};

} // namespace testsupport
