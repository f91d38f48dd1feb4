#pragma once
// A serial port in the shape of the serial control the code sender was
// written against: a port number, a line-settings text, an open switch,
// and plain output and input.
#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

class QSerialPort;

namespace plat {

// Raised for a port that cannot be opened, a closed port that is used,
// a bad port number or bad line settings. what() is UTF-8.
class ESerialPortError : public std::runtime_error {
public:
    explicit ESerialPortError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

struct SerialLineSettings {
    int baud = 9600;
    char parity = 'n'; // n, e, o, m or s
    int dataBits = 8;  // 5..8
    int stopBits = 1;  // 1 or 2
};

class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Port n is the device named by the per-user registry value "COM<n>"
    // of registryKey(), /dev/ttyS<n-1> when that value is missing or empty.
    static QString registryKey();
    static QString deviceName(int port);
    // Reads "baud,parity,data,stop" ("9600,n,8,1"); false for anything else.
    static bool parseSettings(const QString& text, SerialLineSettings* out);

    int CommPort() const { return m_port; }
    // Numbers below 1, or a change while the port is open, raise.
    void SetCommPort(int port);
    QString Settings() const { return m_settings; }
    // Bad text raises and keeps the old settings; on an open port the new
    // settings take effect at once.
    void SetSettings(const QString& settings);
    bool PortOpen() const;
    // Opening an open port, or closing a closed one, changes nothing.
    // A port that cannot be opened raises, naming its device.
    void SetPortOpen(bool open);

    // A text goes out in code page 936, bytes as they are; both in one
    // write. Raise on a closed port.
    void Output(const QString& text);
    void Output(const QByteArray& bytes);
    // Every byte received and not read yet (then gone). Raises on a
    // closed port.
    QByteArray Input();

private:
    void requireOpen(const char* operation) const;
    void apply(const SerialLineSettings& settings, const QString& text);

    std::unique_ptr<QSerialPort> m_serial;
    int m_port = 1;
    QString m_settings = QStringLiteral("9600,n,8,1");
};

} // namespace plat
