#include "platform/CrossThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QtDebug>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

namespace plat {
namespace detail {

namespace {

// A waiting sender's request. Pending calls are dropped when the receiver
// closes; a running one is always waited for, since it may use the
// sender's data.
struct Call {
    enum class Stage { Pending, Running, Done, Abandoned };
    std::function<void()> fn;
    Stage stage = Stage::Pending;
    // Its own, so that a finished call wakes only its sender, not every
    // thread waiting on the receiver.
    std::condition_variable done;
};

const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

struct ReceiverState {
    std::mutex m;
    bool closed = false;
    // Senders waiting for their call; close() releases them.
    std::vector<Call*> waiting;
    EventReceiver::Handler handler;
    QObject* dispatcher = nullptr;
    QThread* thread = nullptr;
    int dispatching = 0; // calls running on `thread`; only touched there

    void run(const std::shared_ptr<Call>& call);
};

namespace {

class CallEvent : public QEvent {
public:
    CallEvent(std::shared_ptr<ReceiverState> state, std::shared_ptr<Call> call)
        : QEvent(kCallEvent), state(std::move(state)), call(std::move(call)) {}
    std::shared_ptr<ReceiverState> state;
    std::shared_ptr<Call> call;
};

class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != kCallEvent)
            return QObject::event(e);
        auto* ce = static_cast<CallEvent*>(e);
        auto state = ce->state;
        ++state->dispatching;
        state->run(ce->call);
        --state->dispatching;
        return true;
    }
};

} // namespace

void ReceiverState::run(const std::shared_ptr<Call>& call) {
    {
        std::lock_guard lk(m);
        if (closed || call->stage != Call::Stage::Pending)
            return;
        call->stage = Call::Stage::Running;
    }
    try {
        call->fn();
    } catch (const std::exception& e) {
        // Like a window procedure: the event counts as handled.
        qWarning("Unhandled error in a cross-thread event: %s", e.what());
    } catch (...) {
        qWarning("Unhandled error in a cross-thread event");
    }
    {
        std::lock_guard lk(m);
        call->stage = Call::Stage::Done;
    }
    // After the unlock, so the sender does not wake only to wait for the
    // lock; the event still holds the call.
    call->done.notify_one();
}

} // namespace detail

bool EventTarget::isValid() const {
    return state_ != nullptr;
}

bool EventTarget::invoke(const std::function<void()>& fn) const {
    if (!state_)
        return false;
    auto& st = *state_;
    if (QThread::currentThread() == st.thread) {
        {
            std::lock_guard lk(st.m);
            if (st.closed)
                return false;
        }
        fn();
        return true;
    }
    auto call = std::make_shared<detail::Call>();
    call->fn = fn;
    std::unique_lock lk(st.m);
    if (st.closed)
        return false;
    QCoreApplication::postEvent(st.dispatcher, new detail::CallEvent(state_, call));
    using Stage = detail::Call::Stage;
    st.waiting.push_back(call.get());
    call->done.wait(lk, [&] { return call->stage == Stage::Done || (st.closed && call->stage == Stage::Pending); });
    st.waiting.erase(std::find(st.waiting.begin(), st.waiting.end(), call.get()));
    if (call->stage == Stage::Done)
        return true;
    call->stage = Stage::Abandoned;
    return false;
}

std::optional<std::intptr_t> EventTarget::send(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) const {
    if (!state_)
        return std::nullopt;
    {
        std::lock_guard lk(state_->m);
        if (!state_->handler)
            return std::nullopt;
    }
    std::optional<std::intptr_t> result;
    auto state = state_;
    const bool delivered = invoke([&] {
        EventReceiver::Handler handler;
        {
            std::lock_guard lk(state->m);
            handler = state->handler;
        }
        result = handler ? handler(msg, wParam, lParam) : 0;
    });
    return delivered ? result : std::nullopt;
}

EventReceiver::EventReceiver(Handler handler, QThread* thread) : state_(std::make_shared<detail::ReceiverState>()) {
    state_->handler = std::move(handler);
    state_->dispatcher = new detail::Dispatcher;
    state_->thread = thread ? thread : QThread::currentThread();
    if (state_->thread != QThread::currentThread())
        state_->dispatcher->moveToThread(state_->thread);
}

EventReceiver::~EventReceiver() {
    close();
    // A handler may destroy its own receiver; its dispatcher is still busy then.
    if (QThread::currentThread() == state_->thread && state_->dispatching == 0)
        delete state_->dispatcher;
    else
        state_->dispatcher->deleteLater();
}

void EventReceiver::setHandler(Handler handler) {
    std::lock_guard lk(state_->m);
    state_->handler = std::move(handler);
}

EventTarget EventReceiver::target() const {
    return EventTarget(state_);
}

void EventReceiver::close() {
    std::lock_guard lk(state_->m);
    state_->closed = true;
    for (detail::Call* call : state_->waiting)
        call->done.notify_one();
}

bool EventReceiver::isClosed() const {
    std::lock_guard lk(state_->m);
    return state_->closed;
}

} // namespace plat
