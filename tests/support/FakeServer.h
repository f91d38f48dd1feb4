#pragma once
#include "platform/SocketUtil.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

// The socket, thread and wake-up that every fake device has. A derived
// class serves fd_ in run() until stop_ is set, and calls stop() in its
// destructor, before its own members go.
class FakeServer {
public:
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Ends the thread and closes the socket; no effect when not running.
    void stop();

    // The socket address of a fake device; throws unless it is loopback.
    static sockaddr_in loopbackAddress(const QString& address, quint16 port);

protected:
    FakeServer() = default;
    virtual ~FakeServer();

    bool running() const { return thread_.joinable(); }
    // Takes the socket and starts run() on the device's own thread.
    void launch(int fd);
    virtual void run() = 0;

    // Waits until pred (run under m_) holds; false when timeoutMs passed.
    template <typename Pred>
    bool waitUntil(int timeoutMs, Pred pred) const {
        std::unique_lock lk(m_);
        return changed_.wait_for(lk, std::chrono::milliseconds(timeoutMs), pred);
    }
    bool stopRequested() const {
        std::lock_guard lk(m_);
        return stop_;
    }

    mutable std::mutex m_;
    mutable std::condition_variable changed_; // notify under m_ when records change
    int fd_ = -1;
    plat::detail::WakeFd wake_;

private:
    bool stop_ = false;
    std::thread thread_;
};

} // namespace testsupport
