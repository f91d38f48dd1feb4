#pragma once
// Scripts the boxes a test expects. While one lives, every message box and
// input box goes to it: it records them and answers from its queue (with
// nothing queued, a message box answers its first button, OK or Yes, and an
// input box its default text). When it ends, the test fails if an answer was
// left unused or did not fit the box it went to.
#include "platform/Dialogs.h"

#include <QStringList>

#include <functional>

namespace testsupport {

class ScriptedDialogs {
public:
    using Shown = plat::ScriptedDialogService::Shown;

    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    ScriptedDialogs& answer(plat::MsgResult result);
    ScriptedDialogs& answerInput(const QString& text);
    ScriptedDialogs& cancelInput();

    const std::vector<Shown>& shown() const { return m_service.shown(); }
    std::size_t count() const { return m_service.shown().size(); }
    // The last box; fails the test (and gives an empty record) when none was shown.
    Shown last() const;
    // The texts of all boxes shown, in order.
    QStringList texts() const;
    void clear() { m_service.clear(); }
    // Answers left in the queue at the end are fine for this test.
    void allowUnusedAnswers() { m_allowUnused = true; }
    // Runs `act` once, while the next input box is shown: what a modal
    // box lets run under it (a click, a timer) before it is answered.
    void whileNextInputShown(std::function<void()> act);

    plat::ScriptedDialogService& service() { return m_service; }

private:
    plat::ScriptedDialogService m_service;
    plat::DialogService* m_previous = nullptr;
    bool m_allowUnused = false;
};

// For the test main: report a box no test scripted as a failure of the
// running test instead of opening it.
void installUnscriptedDialogFailure();

} // namespace testsupport
