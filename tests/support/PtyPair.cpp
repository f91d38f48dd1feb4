/*
 * Opens a pseudo-terminal pair and moves bytes through its master side, while the slave descriptor
 * serves to look at the program's end: how much input is queued there and which line settings are
 * in force. The master is non-blocking, so read() and write() loop over partial transfers, and
 * waitForQueued() supplies the bounded waiting for both directions.
 */
#include "tests/support/PtyPair.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

PtyPair::PtyPair() {
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        // Both at -1 make isOpen() false and keep the destructor from closing anything.
        m_master = m_slave = -1;
        return;
    }
    m_slaveName = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

namespace {

// Waits until fd has `count` bytes queued for reading, or the bound passes.
bool waitForQueued(int fd, int count) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        int queued = 0;
        // FIONREAD only counts the queued bytes and takes none, so the reader still gets them all.
        if (::ioctl(fd, FIONREAD, &queued) != 0)
            return false;
        if (queued >= count)
            return true;
        if (Clock::now() >= deadline)
            return false;
        pollfd p{fd, POLLIN, 0};
        // poll() helps only while nothing is queued. With 4 of 10 bytes there it would return at
        // once, so the loop yields instead.
        if (queued == 0)
            ::poll(&p, 1, 100); // woken by the first byte
        else
            std::this_thread::yield(); // the rest is in flight
    }
}

} // namespace

bool PtyPair::waitForProgramInput(int count) {
    return waitForQueued(m_slave, count);
}

// The outcome of the wait is not passed on: after the time-out this returns what has come, perhaps
// less than atLeast. It can also return more, since it reads until the master has nothing left.
QByteArray PtyPair::read(qsizetype atLeast) {
    QByteArray out;
    char buffer[4096];
    if (atLeast > 0)
        waitForQueued(m_master, int(atLeast));
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return out;
}

void PtyPair::write(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // The master may take only part: if 6 of 10 bytes go, the next turn starts at offset 6.
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            return;
    }
}

// Settings belong to the terminal, not to a descriptor, so what the program set through its own
// shows on m_slave. A speed outside the table gives 0. Seven data bits, PARENB without PARODD, and
// CSTOPB at 9600 give "9600,e,7,2".
QString PtyPair::lineSettings() const {
    termios t{};
    if (::tcgetattr(m_slave, &t) != 0)
        return QString();
    static const std::pair<speed_t, int> speeds[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},
                                                     {B9600, 9600},   {B19200, 19200}, {B38400, 38400},
                                                     {B57600, 57600}, {B115200, 115200}};
    int baud = 0;
    for (const auto& [code, value] : speeds) {
        if (cfgetospeed(&t) == code)
            baud = value;
    }
    char parity = 'n';
    if (t.c_cflag & PARENB) {
        // CMSPAR changes what PARODD selects: mark or space instead of odd or even.
        if (t.c_cflag & CMSPAR)
            parity = (t.c_cflag & PARODD) ? 'm' : 's';
        else
            parity = (t.c_cflag & PARODD) ? 'o' : 'e';
    }
    const tcflag_t size = t.c_cflag & CSIZE;
    const int data = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    return QStringLiteral("%1,%2,%3,%4").arg(baud).arg(QLatin1Char(parity)).arg(data).arg((t.c_cflag & CSTOPB) ? 2 : 1);
}

} // namespace testsupport
