#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace plat {

namespace detail {
struct ReceiverState;
}

// A handle to an EventReceiver that worker threads keep and send through,
// like a window handle: it stays valid after the receiver is gone, and
// sends through it then report "not delivered" at once.
class EventTarget {
public:
    EventTarget() = default;

    // Hands the event to the receiver's thread and waits until its handler
    // has run; returns the handler's result. On the receiver's own thread
    // the handler runs directly. Returns nullopt when the event was not
    // delivered: the receiver is closed or destroyed (also while waiting),
    // has no handler, or this handle is empty.
    std::optional<std::intptr_t> send(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) const;

    // Runs fn on the receiver's thread and waits for it, with the same
    // delivery rules as send(). Returns false when not delivered.
    bool invoke(const std::function<void()>& fn) const;

    bool isValid() const;

private:
    friend class EventReceiver;
    explicit EventTarget(std::shared_ptr<detail::ReceiverState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::ReceiverState> state_;
};

// Receives events from other threads on the thread it lives on (by default
// the one that creates it; that thread must serve its event loop, for
// instance through processMessages()). Destroying or closing it releases
// every sender still waiting.
class EventReceiver {
public:
    using Handler = std::function<std::intptr_t(unsigned msg, std::intptr_t wParam, std::intptr_t lParam)>;

    explicit EventReceiver(Handler handler = {}, QThread* thread = nullptr);
    ~EventReceiver();
    EventReceiver(const EventReceiver&) = delete;
    EventReceiver& operator=(const EventReceiver&) = delete;

    void setHandler(Handler handler);
    EventTarget target() const;

    // Refuses every further event and releases waiting senders.
    void close();
    bool isClosed() const;

private:
    std::shared_ptr<detail::ReceiverState> state_;
};

} // namespace plat
