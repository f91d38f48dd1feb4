/*
 * Puts a scripted dialog service in place of the installed one for the lifetime of the object, and
 * turns what went wrong with the script into test failures at the end. Answers are queued through
 * calls that return the object, so they can be chained, and the boxes shown are read back from the
 * service's record.
 */
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <utility>

namespace testsupport {

ScriptedDialogs::ScriptedDialogs() {
    m_previous = plat::installDialogService(&m_service);
}

ScriptedDialogs::~ScriptedDialogs() {
    // The previous service goes back first, so scripts that are nested must end in reverse order.
    plat::installDialogService(m_previous);
    for (const QString& problem : m_service.problems())
        ADD_FAILURE() << "scripted dialogs: " << problem.toStdString();
    if (!m_allowUnused && m_service.pendingAnswers() > 0)
        ADD_FAILURE() << "scripted dialogs: " << m_service.pendingAnswers()
                      << " queued answer(s) were never used; boxes shown: " << count();
}

ScriptedDialogs& ScriptedDialogs::answer(plat::MsgResult result) {
    m_service.answer(result);
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answerInput(const QString& text) {
    m_service.answerInput(text);
    return *this;
}

ScriptedDialogs& ScriptedDialogs::cancelInput() {
    m_service.cancelInput();
    return *this;
}

// Message boxes do not use up the one run. The flag is set before act() is called, so an input box
// opened from within act() does not start it again. A second call replaces the earlier action, run
// or not.
void ScriptedDialogs::whileNextInputShown(std::function<void()> act) {
    m_service.onShown = [act = std::move(act), done = false](const Shown& box) mutable {
        if (box.kind == plat::ScriptedDialogService::Kind::Input && !std::exchange(done, true))
            act();
    };
}

ScriptedDialogs::Shown ScriptedDialogs::last() const {
    if (m_service.shown().empty()) {
        ADD_FAILURE() << "scripted dialogs: no box was shown";
        return {};
    }
    return m_service.shown().back();
}

QStringList ScriptedDialogs::texts() const {
    QStringList list;
    for (const Shown& box : m_service.shown())
        list << box.text;
    return list;
}

void installUnscriptedDialogFailure() {
    qputenv("HUBDESK_TEST", "1");
    // ADD_FAILURE does not throw or return from the test, so the test goes on after the report.
    plat::setUnscriptedDialogHook([](const QString& description) {
        ADD_FAILURE() << "a box was shown that the test did not script (use testsupport::ScriptedDialogs): "
                      << description.toStdString();
    });
}

} // namespace testsupport
