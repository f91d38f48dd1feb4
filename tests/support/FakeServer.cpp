/*
 * Runs a device's socket and thread as one unit: launch() takes the descriptor over and starts
 * run(), and stop() sets the flag, wakes the thread, joins it and only then closes the descriptor
 * run() was using.
 */
#include "tests/support/FakeServer.h"

#include <arpa/inet.h>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

sockaddr_in FakeServer::loopbackAddress(const QString& address, quint16 port) {
    const sockaddr_in addr = plat::detail::resolveIpv4(address, port);
    if ((ntohl(addr.sin_addr.s_addr) >> 24) != 127)
        throw std::runtime_error("fake devices live on loopback addresses only");
    return addr;
}

FakeServer::~FakeServer() {
    stop();
}

void FakeServer::launch(int fd) {
    fd_ = fd;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void FakeServer::stop() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lk(m_);
        stop_ = true;
    }
    wake_.signal();
    thread_.join();
    ::close(fd_);
    fd_ = -1;
}

} // namespace testsupport
