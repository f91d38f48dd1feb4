/*
 * Publishes the slave end of the pty as a COM port in the registry, collects what arrives on the
 * master end, and writes the ready sign back. handshakeStarted() uses up one script entry, and
 * handshakeStep() then acts only when that entry was Late.
 */
#include "tests/support/FakeSerialDevice.h"

#include "platform/Registry.h"
#include "platform/SerialPort.h"

namespace testsupport {

FakeSerialDevice::FakeSerialDevice(int port) {
    plat::Registry::writeString(plat::SerialPort::registryKey(), QStringLiteral("COM%1").arg(port), m_pty.slaveName());
}

QByteArray FakeSerialDevice::received() {
    m_received += m_pty.read();
    return m_received;
}

QByteArray FakeSerialDevice::takeReceived() {
    QByteArray all = received();
    m_received.clear();
    return all;
}

void FakeSerialDevice::handshakeStarted() {
    m_current = m_script.isEmpty() ? Ready::AtOnce : m_script.takeFirst();
    switch (m_current) {
    case Ready::AtOnce: m_pty.write("H"); break;
    case Ready::Twice: m_pty.write("HH"); break;
    case Ready::WithLineEnd: m_pty.write("H\r\n"); break;
    case Ready::Late:
    case Ready::Never: break;
    }
}

bool FakeSerialDevice::handshakeStep(int step) {
    if (m_current != Ready::Late)
        return false;
    // With LateStep at 3, step 2 only keeps the wait open, step 3 sends "H" and keeps it open, and
    // step 4 ends it.
    if (step == LateStep)
        m_pty.write("H");
    return step <= LateStep;
}

} // namespace testsupport
