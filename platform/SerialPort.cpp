/*
 * Puts a synchronous port with a number and a settings text on top of QSerialPort. Number and
 * settings are kept while the port is closed; opening looks up the device, opens it and then
 * applies the parsed settings. Sending and receiving first check that the port is open, and
 * failures surface as ESerialPortError.
 */
#include "platform/SerialPort.h"

#include "platform/Codepage.h"
#include "platform/Registry.h"

#include <QSerialPort>
#include <QStringList>

namespace plat {

ESerialPortError::ESerialPortError(const QString& message) : std::runtime_error(message.toStdString()) {}

SerialPort::SerialPort() : m_serial(std::make_unique<QSerialPort>()) {}

SerialPort::~SerialPort() = default;

QString SerialPort::registryKey() {
    return QStringLiteral("\\Software\\Hubdesk\\SerialPorts");
}

QString SerialPort::deviceName(int port) {
    const QString named = Registry::readString(registryKey(), QStringLiteral("COM%1").arg(port)).trimmed();
    // COM1 falls back to /dev/ttyS0; a value of blanks only counts as missing because it was
    // trimmed.
    return named.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(port - 1) : named;
}

bool SerialPort::parseSettings(const QString& text, SerialLineSettings* out) {
    const QStringList parts = text.split(QLatin1Char(','));
    // Empty fields are kept by the split, so a trailing comma as in "9600,n,8,1," makes five parts
    // and fails.
    if (parts.size() != 4)
        return false;
    SerialLineSettings s;
    bool ok = false;
    s.baud = parts[0].trimmed().toInt(&ok);
    if (!ok || s.baud <= 0)
        return false;
    const QString parity = parts[1].trimmed().toLower();
    // The length is tested first because contains() would also accept an empty text or a run such
    // as "ne".
    if (parity.size() != 1 || !QStringLiteral("neoms").contains(parity))
        return false;
    s.parity = parity[0].toLatin1();
    s.dataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || s.dataBits < 5 || s.dataBits > 8)
        return false;
    s.stopBits = parts[3].trimmed().toInt(&ok);
    if (!ok || (s.stopBits != 1 && s.stopBits != 2))
        return false;
    // The result is written only after all four fields passed, so a failed parse leaves the
    // caller's struct untouched; null just checks the text.
    if (out)
        *out = s;
    return true;
}

void SerialPort::SetCommPort(int port) {
    if (port < 1)
        throw ESerialPortError(QStringLiteral("Invalid port number %1").arg(port));
    // Setting the current number again is accepted even while the port is open, since this comes
    // before the open check.
    if (port == m_port)
        return;
    if (PortOpen())
        throw ESerialPortError(QStringLiteral("Port already open"));
    m_port = port;
}

void SerialPort::SetSettings(const QString& settings) {
    SerialLineSettings parsed;
    if (!parseSettings(settings, &parsed))
        throw ESerialPortError(QStringLiteral("Invalid Settings \"%1\": expected baud,parity,data,stop such as \"9600,n,8,1\"").arg(settings));
    // Applied before the text is stored: if the port refuses, the exception leaves m_settings as
    // it was.
    if (PortOpen())
        apply(parsed, settings);
    m_settings = settings;
}

bool SerialPort::PortOpen() const {
    return m_serial->isOpen();
}

void SerialPort::apply(const SerialLineSettings& s, const QString& text) {
    QSerialPort& port = *m_serial;
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::EvenParity, QSerialPort::OddParity,
                                                   QSerialPort::MarkParity, QSerialPort::SpaceParity};
    // The table follows the letter order of "neoms": 'o' is at index 2 and gives OddParity. Only
    // letters accepted by parseSettings() may arrive here, as any other would give index -1.
    const auto parity = parities[QByteArrayLiteral("neoms").indexOf(s.parity)];
    // The chain stops at the first refused setting, so errorString() below describes that one. The
    // data bits can be cast because Qt's enum values equal the bit counts.
    const bool ok = port.setBaudRate(s.baud) && port.setParity(parity)
        && port.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits))
        && port.setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)
        && port.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok)
        throw ESerialPortError(QStringLiteral("Cannot set %1 on %2: %3").arg(text, port.portName(), port.errorString()));
}

void SerialPort::SetPortOpen(bool open) {
    if (open == PortOpen())
        return;
    if (!open) {
        m_serial->close();
        return;
    }
    SerialLineSettings parsed;
    parseSettings(m_settings, &parsed); // kept settings always parse
    const QString device = deviceName(m_port);
    m_serial->setPortName(device);
    if (!m_serial->open(QIODevice::ReadWrite))
        throw ESerialPortError(QStringLiteral("Cannot open COM%1 (%2): %3").arg(m_port).arg(device, m_serial->errorString()));
    // A port that opened but refused its settings is closed again, so PortOpen() is false after
    // the exception and a later attempt starts afresh.
    try {
        apply(parsed, m_settings);
    } catch (...) {
        m_serial->close();
        throw;
    }
}

void SerialPort::requireOpen(const char* operation) const {
    if (!PortOpen())
        throw ESerialPortError(QStringLiteral("%1 needs an open port: COM%2 is closed").arg(QLatin1String(operation)).arg(m_port));
}

void SerialPort::Output(const QString& text) {
    Output(toCp936(text));
}

void SerialPort::Output(const QByteArray& bytes) {
    // Checked before the empty case, so even an empty output raises on a closed port.
    requireOpen("Output");
    if (bytes.isEmpty())
        return;
    // write() only queues the bytes in QSerialPort's buffer; the loop below pushes them out.
    if (m_serial->write(bytes) != bytes.size())
        throw ESerialPortError(QStringLiteral("Cannot write to COM%1: %2").arg(m_port).arg(m_serial->errorString()));
    // Out before the call returns, so a frame is never left half in a buffer.
    while (m_serial->bytesToWrite() > 0) {
        // The 2000 ms limit holds for each wait, not for the whole frame, so a long frame at a low
        // baud rate may take longer in total.
        if (!m_serial->waitForBytesWritten(2000))
            throw ESerialPortError(QStringLiteral("Cannot write to COM%1: %2").arg(m_port).arg(m_serial->errorString()));
    }
}

QByteArray SerialPort::Input() {
    requireOpen("Input");
    // Takes what the device has sent by now, without waiting for the event loop.
    if (!m_serial->waitForReadyRead(0))
        m_serial->clearError();
    // Read whether or not the wait saw new data, because bytes buffered earlier may still be
    // there; with none the result is empty.
    return m_serial->readAll();
}

} // namespace plat
