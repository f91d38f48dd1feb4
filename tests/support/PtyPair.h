#pragma once
// A pseudo-terminal pair standing in for a serial line: the program opens
// the slave side as its port, the test reads and writes the master side.
// Both sides are raw (no echo, no line editing), and the slave stays held
// open so the pair lives on while the program closes and reopens its port.
#include <QByteArray>
#include <QString>

namespace testsupport {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isOpen() const { return m_master >= 0; }
    QString slaveName() const { return m_slaveName; }
    // What the program has written since the last read. A pseudo-terminal
    // hands bytes across asynchronously: `atLeast` waits (bounded) until that
    // many have come through.
    QByteArray read(qsizetype atLeast = 0);
    void write(const QByteArray& bytes);
    // Waits (bounded) until the program's side has `count` bytes to read, so
    // a read there right after write() does not race the transfer.
    bool waitForProgramInput(int count);
    // The slave's line settings as "baud,parity,data,stop" ("9600,n,8,1").
    QString lineSettings() const;

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slaveName;
};

} // namespace testsupport
