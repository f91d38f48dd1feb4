#pragma once
// The application-wide exception handler of the original toolkit: an
// exception that no event handler caught ends up here instead of ending the
// program. Programs run a TApplication, whose notify() hands such exceptions
// to the installed handler; without one the default error box shows them.
#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <stdexcept>

namespace plat {

// An entry that does not fit its edit mask (MAC and other masked edits).
// Edit names the control that refused it, so a handler can give it the
// focus back.
class EMaskEditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    EMaskEditError(const std::string& message, QWidget* edit) : std::runtime_error(message), Edit(edit) {}
    QPointer<QWidget> Edit;
};

using ExceptionHandler = std::function<void(std::exception_ptr)>;

// Installs the handler and returns the previous one (empty: the default box).
ExceptionHandler setApplicationExceptionHandler(ExceptionHandler handler);

// Passes the exception to the installed handler, or to the default box.
void handleException(std::exception_ptr error);

// A handler for one widget and everything inside it: an exception raised
// while one of them handles an event goes to the handler bound nearest to
// it, so a library's windows keep their own handler beside the host's
// application-wide one. An empty handler unbinds; the binding ends with the
// widget.
void bindExceptionHandler(QObject* root, ExceptionHandler handler);
// As above, for an exception raised while `receiver` handled an event.
void handleException(std::exception_ptr error, QObject* receiver);

// The default error box: the exception's message, error icon, the
// application's name as caption.
void showDefaultExceptionBox(std::exception_ptr error);

// Chooses Qt's plain Unix event loop over the GLib one for the program's
// threads. Under GLib a due timer waits at idle priority for as long as other
// threads keep posting events, so paints, polls and the window's own timers
// stood still while a thousand devices connected; the Unix loop serves due
// timers on every turn. An operator's own QT_NO_GLIB setting is kept. Call
// before the application object is made (TApplication does).
void preferFairEventLoop();

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace plat
