#pragma once
// The one way the code base shows message boxes and input boxes. Windows call
// plat::messageBox / plat::inputBox; what actually opens is the installed
// DialogService: the Qt one in the programs, a scripted one in tests.
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace plat {

enum class MsgIcon { None, Information, Warning, Error, Question };

enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

// The button pressed. None only comes back from a box that could not be shown.
enum class MsgResult { None, OK, Cancel, Yes, No, Abort, Retry, Ignore };

enum class EchoMode { Normal, Password };

struct MessageBoxRequest {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::OK;
    QWidget* parent = nullptr; // null: the active window
};

struct InputBoxRequest {
    QString caption;
    QString prompt;
    QString defaultText;
    EchoMode echo = EchoMode::Normal;
    QWidget* parent = nullptr;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    virtual MsgResult messageBox(const MessageBoxRequest& request) = 0;
    // The text typed, or nothing when the box was cancelled.
    virtual std::optional<QString> inputBox(const InputBoxRequest& request) = 0;
};

// Buttons a box of this kind has, in their order on the box.
std::vector<MsgResult> buttonsOf(MsgButtons buttons);
// What Enter gives on a box (its first button) and what Escape gives
// (Cancel, else No, else the only button).
MsgResult defaultAnswer(MsgButtons buttons);
MsgResult escapeAnswer(MsgButtons buttons);

QString toString(MsgResult r);
QString toString(MsgButtons b);
QString toString(MsgIcon i);

// The real boxes (QMessageBox, QInputDialog). Inside a test run
// (HUBDESK_TEST set) or on the offscreen platform no box may open, as nobody
// could answer it: the unscripted-box hook is called instead and the box
// answers as if Escape was pressed; without a hook the program aborts.
class QtDialogService : public DialogService {
public:
    MsgResult messageBox(const MessageBoxRequest& request) override;
    std::optional<QString> inputBox(const InputBoxRequest& request) override;
};

// Called with a description of a box that a test forgot to script.
using UnscriptedDialogHook = std::function<void(const QString& description)>;
// Installs the hook and returns the previous one.
UnscriptedDialogHook setUnscriptedDialogHook(UnscriptedDialogHook hook);

// The service in use: the installed one, else the process-wide Qt one.
DialogService& dialogService();
// Installs a service (not owned) and returns the previous one (null when it
// was the default). Null puts the Qt service back. Boxes are shown from the
// user-interface thread only; installing is safe from any thread.
DialogService* installDialogService(DialogService* service);

// Shorthands for the current service.
MsgResult messageBox(const QString& text, const QString& caption, MsgIcon icon = MsgIcon::None,
                     MsgButtons buttons = MsgButtons::OK, QWidget* parent = nullptr);
std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText = {},
                                EchoMode echo = EchoMode::Normal, QWidget* parent = nullptr);

// Records every box and answers from a queue, in order. A box with no queued
// answer gets the answer of Enter: its first button (OK or Yes), and an input
// box gets its default text. A queued answer of the wrong kind, or a button
// the box does not have, is noted in problems() and the box gets the answer
// of Escape instead.
class ScriptedDialogService : public DialogService {
public:
    enum class Kind { Message, Input };
    struct Shown {
        Kind kind = Kind::Message;
        QString caption;
        QString text; // message text, or the input box's prompt
        MsgIcon icon = MsgIcon::None;
        MsgButtons buttons = MsgButtons::OK;
        QString defaultText;
        EchoMode echo = EchoMode::Normal;
    };
    struct Cancelled {};
    using Answer = std::variant<MsgResult, QString, Cancelled>;

    MsgResult messageBox(const MessageBoxRequest& request) override;
    std::optional<QString> inputBox(const InputBoxRequest& request) override;

    void answer(MsgResult result) { m_queue.push_back(result); }
    void answerInput(const QString& text) { m_queue.push_back(text); }
    void cancelInput() { m_queue.push_back(Cancelled{}); }

    const std::vector<Shown>& shown() const { return m_shown; }
    std::size_t pendingAnswers() const { return m_queue.size(); }
    const std::vector<QString>& problems() const { return m_problems; }
    void clear();

    // Called while each box is "open", after it was recorded: lets a test
    // look at the state of the program at that moment.
    std::function<void(const Shown&)> onShown;

private:
    // Records the box and takes the next answer, if any.
    std::optional<Answer> record(const Shown& box);

    std::vector<Shown> m_shown;
    std::deque<Answer> m_queue;
    std::vector<QString> m_problems;
};

QString describe(const ScriptedDialogService::Shown& box);

} // namespace plat
