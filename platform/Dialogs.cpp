/*
 * Puts message boxes and input boxes on screen, or has a script answer them. The free functions
 * messageBox and inputBox pack their arguments into a request and pass it to the service that
 * dialogService returns, either the installed one or a shared Qt one. The Qt service first checks
 * whether a box may open: a refused box is reported and answered as Escape, an allowed one runs on
 * the user-interface thread. The scripted service opens nothing itself and takes its answers from
 * a queue. Both rely on the same button helpers, so a refused box and a wrongly scripted one
 * answer alike.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace plat {
namespace {

// Guards g_installed and g_hook. It is not recursive, so no hook or service may be called while it
// is held.
QMutex g_mutex;
DialogService* g_installed = nullptr;
UnscriptedDialogHook g_hook;

QtDialogService& qtService() {
    static QtDialogService service;
    return service;
}

// An unset variable and an empty one both count as no test; any other value, even 0, forbids
// boxes.
bool boxesForbidden() {
    if (!qEnvironmentVariableIsEmpty("HUBDESK_TEST"))
        return true;
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// A box nobody can answer: report it and let the caller go on as if Escape
// was pressed, so one forgotten script fails one test, not the whole run.
void refuse(const QString& description) {
    // Copied under the lock but called after its release, so that a hook can itself call
    // setUnscriptedDialogHook, which takes the same mutex, without a deadlock.
    UnscriptedDialogHook hook;
    {
        QMutexLocker lock(&g_mutex);
        hook = g_hook;
    }
    if (hook) {
        hook(description);
        return;
    }
    // A program run without a display (offscreen) goes on with the Escape
    // answer and says what it would have shown; only a test must script it.
    if (qEnvironmentVariableIsEmpty("HUBDESK_TEST")) {
        std::fprintf(stderr, "%s\n", qPrintable(description));
        return;
    }
    qFatal("unscripted dialog with no one to answer it: %s", qPrintable(description));
}

// Boxes belong to the user-interface thread; a call from elsewhere is run
// there and waited for.
template <class F>
auto onUiThread(F f) -> decltype(f()) {
    QCoreApplication* app = QCoreApplication::instance();
    // On the application's own thread a blocking queued call would wait for itself forever, so f
    // runs directly there.
    if (!app || QThread::currentThread() == app->thread())
        return f();
    // The result type must be default-constructible. The lambda can capture by reference because
    // the caller stays blocked until it has run, which requires the application thread to be
    // serving events.
    decltype(f()) result{};
    QMetaObject::invokeMethod(app, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

QMessageBox::Icon qtIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton qtButton(MsgResult r) {
    switch (r) {
    case MsgResult::OK: return QMessageBox::Ok;
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
    case MsgResult::Abort: return QMessageBox::Abort;
    case MsgResult::Retry: return QMessageBox::Retry;
    case MsgResult::Ignore: return QMessageBox::Ignore;
    case MsgResult::None: break;
    }
    return QMessageBox::NoButton;
}

// The three-argument arg() fills all places in one pass, so a caption or text that contains %1 is
// printed as it stands.
QString describeRequest(const MessageBoxRequest& r) {
    return QStringLiteral("message box [%1] caption \"%2\" text \"%3\"")
        .arg(toString(r.buttons), r.caption, r.text);
}

QString describeRequest(const InputBoxRequest& r) {
    return QStringLiteral("input box caption \"%1\" prompt \"%2\"").arg(r.caption, r.prompt);
}

} // namespace

// The first entry doubles as the Enter answer, so the order matters, and the list must not be
// empty: defaultAnswer and escapeAnswer call front() on it unchecked.
std::vector<MsgResult> buttonsOf(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::OK: return {MsgResult::OK};
    case MsgButtons::OKCancel: return {MsgResult::OK, MsgResult::Cancel};
    case MsgButtons::YesNo: return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::YesNoCancel: return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::RetryCancel: return {MsgResult::Retry, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    }
    return {MsgResult::OK};
}

MsgResult defaultAnswer(MsgButtons buttons) {
    return buttonsOf(buttons).front();
}

// Searches by preference, not by position: YesNoCancel gives Cancel although Yes and No come
// first, YesNo gives No, and AbortRetryIgnore gives Abort. A box with only OK matches none of the
// three and falls back to OK.
MsgResult escapeAnswer(MsgButtons buttons) {
    const auto list = buttonsOf(buttons);
    for (MsgResult r : {MsgResult::Cancel, MsgResult::No, MsgResult::Abort})
        if (std::find(list.begin(), list.end(), r) != list.end())
            return r;
    return list.front();
}

QString toString(MsgResult r) {
    switch (r) {
    case MsgResult::None: return QStringLiteral("None");
    case MsgResult::OK: return QStringLiteral("OK");
    case MsgResult::Cancel: return QStringLiteral("Cancel");
    case MsgResult::Yes: return QStringLiteral("Yes");
    case MsgResult::No: return QStringLiteral("No");
    case MsgResult::Abort: return QStringLiteral("Abort");
    case MsgResult::Retry: return QStringLiteral("Retry");
    case MsgResult::Ignore: return QStringLiteral("Ignore");
    }
    return {};
}

// Joins the names in list order, so YesNoCancel becomes Yes+No+Cancel.
QString toString(MsgButtons b) {
    QStringList names;
    for (MsgResult r : buttonsOf(b))
        names << toString(r);
    return names.join(QLatin1Char('+'));
}

QString toString(MsgIcon i) {
    switch (i) {
    case MsgIcon::None: return QStringLiteral("none");
    case MsgIcon::Information: return QStringLiteral("information");
    case MsgIcon::Warning: return QStringLiteral("warning");
    case MsgIcon::Error: return QStringLiteral("error");
    case MsgIcon::Question: return QStringLiteral("question");
    }
    return {};
}

namespace {

// A box takes its parent's enabled state: over a window disabled while one
// of its dialogs is open it goes over the active window instead, or none.
QWidget* boxParent(QWidget* requested) {
    for (QWidget* w : {requested, QApplication::activeWindow()})
        if (w && w->isEnabled())
            return w;
    return nullptr;
}

} // namespace

MsgResult QtDialogService::messageBox(const MessageBoxRequest& request) {
    // Checked before any change of thread, so the refusal and its hook run on the calling thread.
    if (boxesForbidden()) {
        refuse(describeRequest(request));
        return escapeAnswer(request.buttons);
    }
    return onUiThread([&] {
        QWidget* parent = boxParent(request.parent);
        QMessageBox box(qtIcon(request.icon), request.caption, request.text, QMessageBox::NoButton, parent);
        const auto list = buttonsOf(request.buttons);
        for (MsgResult r : list)
            box.addButton(qtButton(r));
        // The default and escape buttons can be set only once the buttons are in the box, since
        // QMessageBox looks them up among those already added.
        box.setDefaultButton(qtButton(list.front()));
        box.setEscapeButton(qtButton(escapeAnswer(request.buttons)));
        // exec() returns the pressed button's StandardButton value, so the list is mapped once
        // more to find the matching MsgResult; a value that matches no button counts as Escape.
        const int pressed = box.exec();
        for (MsgResult r : list)
            if (pressed == qtButton(r))
                return r;
        return escapeAnswer(request.buttons);
    });
}

std::optional<QString> QtDialogService::inputBox(const InputBoxRequest& request) {
    if (boxesForbidden()) {
        refuse(describeRequest(request));
        return std::nullopt;
    }
    return onUiThread([&]() -> std::optional<QString> {
        QWidget* parent = boxParent(request.parent);
        // Tells cancelling apart from confirming an empty field: the first returns nothing, the
        // second an empty string.
        bool ok = false;
        const QString text = QInputDialog::getText(
            parent, request.caption, request.prompt,
            request.echo == EchoMode::Password ? QLineEdit::Password : QLineEdit::Normal, request.defaultText, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    });
}

// The swap leaves the old hook in the parameter, which is then returned; installing that one again
// restores the earlier state.
UnscriptedDialogHook setUnscriptedDialogHook(UnscriptedDialogHook hook) {
    QMutexLocker lock(&g_mutex);
    std::swap(hook, g_hook);
    return hook;
}

// The lock covers reading the pointer, not the later use of the service, so an installed service
// must outlive every call made through the returned reference.
DialogService& dialogService() {
    QMutexLocker lock(&g_mutex);
    if (g_installed)
        return *g_installed;
    return qtService();
}

DialogService* installDialogService(DialogService* service) {
    QMutexLocker lock(&g_mutex);
    std::swap(service, g_installed);
    return service;
}

MsgResult messageBox(const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons,
                     QWidget* parent) {
    return dialogService().messageBox({text, caption, icon, buttons, parent});
}

std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText,
                                EchoMode echo, QWidget* parent) {
    return dialogService().inputBox({caption, prompt, defaultText, echo, parent});
}

// ---- scripted ----

QString describe(const ScriptedDialogService::Shown& box) {
    if (box.kind == ScriptedDialogService::Kind::Input)
        return QStringLiteral("input box caption \"%1\" prompt \"%2\"").arg(box.caption, box.text);
    return QStringLiteral("message box [%1, %2] caption \"%3\" text \"%4\"")
        .arg(toString(box.buttons), toString(box.icon), box.caption, box.text);
}

// The order matters: the box is stored first, so onShown finds it in shown(), and the queue is
// read afterwards, so onShown can still queue the answer to this very box. A box opened from
// within onShown takes its answer ahead of the outer one.
std::optional<ScriptedDialogService::Answer> ScriptedDialogService::record(const Shown& box) {
    m_shown.push_back(box);
    if (onShown)
        onShown(box);
    if (m_queue.empty())
        return std::nullopt;
    // Removed even if the caller then rejects it, so a wrong answer is not offered again to the
    // next box.
    std::optional<Answer> next(std::in_place, std::move(m_queue.front()));
    m_queue.pop_front();
    return next;
}

MsgResult ScriptedDialogService::messageBox(const MessageBoxRequest& request) {
    Shown box;
    box.kind = Kind::Message;
    box.caption = request.caption;
    box.text = request.text;
    box.icon = request.icon;
    box.buttons = request.buttons;
    const auto next = record(box);
    if (!next)
        return defaultAnswer(request.buttons);
    const auto* result = std::get_if<MsgResult>(&*next);
    const auto list = buttonsOf(request.buttons);
    if (!result) {
        m_problems.push_back(QStringLiteral("an input answer was queued for ") + describe(box));
        return escapeAnswer(request.buttons);
    }
    // For example, Cancel queued for a YesNo box is noted as a problem, and the box answers No.
    if (std::find(list.begin(), list.end(), *result) == list.end()) {
        m_problems.push_back(QStringLiteral("answer %1 was queued for ").arg(toString(*result)) + describe(box));
        return escapeAnswer(request.buttons);
    }
    return *result;
}

std::optional<QString> ScriptedDialogService::inputBox(const InputBoxRequest& request) {
    Shown box;
    box.kind = Kind::Input;
    box.caption = request.caption;
    box.text = request.prompt;
    box.defaultText = request.defaultText;
    box.echo = request.echo;
    const auto next = record(box);
    if (!next)
        return request.defaultText;
    if (const auto* text = std::get_if<QString>(&*next))
        return *text;
    if (std::holds_alternative<Cancelled>(*next))
        return std::nullopt;
    m_problems.push_back(QStringLiteral("a button answer was queued for ") + describe(box));
    return std::nullopt;
}

// Drops unused answers and noted problems as well, so read them first; onShown stays set.
void ScriptedDialogService::clear() {
    m_shown.clear();
    m_queue.clear();
    m_problems.clear();
}

} // namespace plat
