/*
 * Routes exceptions that escape Qt event handlers to a handler. TApplication::notify catches them
 * and passes them on with the receiver; the handlers bound to it or its parents are tried first,
 * then the application-wide one, then the error box. Both kinds of handler are kept under
 * handlerLock and copied out, so they run unlocked.
 */
#include "platform/Application.h"

#include "platform/Dialogs.h"

#include <mutex>
#include <vector>

namespace plat {
namespace {
std::mutex handlerLock;
ExceptionHandler& installedHandler() {
    static ExceptionHandler handler;
    return handler;
}

struct Binding {
    QPointer<QObject> root;
    ExceptionHandler handler;
};
std::vector<Binding>& bindings() {
    static std::vector<Binding> list;
    return list;
}

// The handler bound nearest to the receiver, walking out to the top.
ExceptionHandler boundHandler(QObject* receiver) {
    std::lock_guard<std::mutex> l(handlerLock);
    auto& list = bindings();
    std::erase_if(list, [](const Binding& b) { return b.root.isNull(); });
    // The outer loop climbs the parents, so nearness decides and not the order of binding: if a
    // window and a dialog inside it are both bound, a button in the dialog gets the dialog's
    // handler.
    for (QObject* o = receiver; o; o = o->parent())
        for (const Binding& b : list)
            if (b.root == o)
                return b.handler;
    return {};
}

QString messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}
} // namespace

ExceptionHandler setApplicationExceptionHandler(ExceptionHandler handler) {
    std::lock_guard<std::mutex> l(handlerLock);
    ExceptionHandler previous = std::move(installedHandler());
    installedHandler() = std::move(handler);
    return previous;
}

void handleException(std::exception_ptr error) {
    ExceptionHandler handler;
    {
        // The lock covers the copy only: handlerLock is not recursive, so a handler that installs
        // another one would deadlock if called under it.
        std::lock_guard<std::mutex> l(handlerLock);
        handler = installedHandler();
    }
    if (handler)
        handler(error);
    else
        showDefaultExceptionBox(error);
}

void bindExceptionHandler(QObject* root, ExceptionHandler handler) {
    if (!root)
        return;
    std::lock_guard<std::mutex> l(handlerLock);
    auto& list = bindings();
    // Dropping the old entry first keeps one binding per root and lets an empty handler unbind.
    std::erase_if(list, [root](const Binding& b) { return b.root.isNull() || b.root == root; });
    if (handler)
        list.push_back({root, std::move(handler)});
}

void handleException(std::exception_ptr error, QObject* receiver) {
    if (ExceptionHandler handler = boundHandler(receiver))
        handler(error);
    else
        handleException(error);
}

void showDefaultExceptionBox(std::exception_ptr error) {
    messageBox(messageOf(error), QCoreApplication::applicationName(), MsgIcon::Error);
}

void preferFairEventLoop() {
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

// The comma expression sets the variable before the QApplication base is built, yet still passes
// argc itself, which QApplication needs by reference.
TApplication::TApplication(int& argc, char** argv) : QApplication((preferFairEventLoop(), argc), argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The program goes on after the box, as the original's did.
        handleException(std::current_exception(), receiver);
        return false;
    }
}

} // namespace plat
