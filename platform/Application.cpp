#include "platform/Application.h"

#include "platform/Dialogs.h"

#include <mutex>

namespace plat {
namespace {
std::mutex handlerLock;
ExceptionHandler& installedHandler() {
    static ExceptionHandler handler;
    return handler;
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
        std::lock_guard<std::mutex> l(handlerLock);
        handler = installedHandler();
    }
    if (handler)
        handler(error);
    else
        showDefaultExceptionBox(error);
}

void showDefaultExceptionBox(std::exception_ptr error) {
    messageBox(messageOf(error), QCoreApplication::applicationName(), MsgIcon::Error);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The program goes on after the box, as the original's did.
        handleException(std::current_exception());
        return false;
    }
}

} // namespace plat
