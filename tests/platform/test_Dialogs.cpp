/*
 * Checks message and input boxes whose answers come from a replaceable dialog service instead of a
 * person. The scripted service takes queued answers in order, records each box, and falls back to
 * the Enter answer when its queue is empty. An answer of the wrong kind is noted as a problem and
 * the box is escaped. The fixture installs such a service for its scope and puts back the previous
 * one, so fixtures must end in reverse order of creation. Without it, the real service refuses to
 * open a box and answers like Escape.
 */
#include "platform/Dialogs.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest-spi.h>
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using plat::EchoMode;
using plat::MsgButtons;
using plat::MsgIcon;
using plat::MsgResult;
using Kind = plat::ScriptedDialogService::Kind;

TEST(Dialogs, ButtonSetsAndTheirEnterAndEscapeAnswers) {
    struct Row {
        MsgButtons buttons;
        std::vector<MsgResult> list;
        MsgResult enter;
        MsgResult escape;
    };
    // Escape picks Cancel where the set has one. Otherwise it is No for Yes/No, Abort for
    // Abort/Retry/Ignore, and OK for the single button, so Enter and Escape can agree.
    const Row rows[] = {
        {MsgButtons::OK, {MsgResult::OK}, MsgResult::OK, MsgResult::OK},
        {MsgButtons::OKCancel, {MsgResult::OK, MsgResult::Cancel}, MsgResult::OK, MsgResult::Cancel},
        {MsgButtons::YesNo, {MsgResult::Yes, MsgResult::No}, MsgResult::Yes, MsgResult::No},
        {MsgButtons::YesNoCancel, {MsgResult::Yes, MsgResult::No, MsgResult::Cancel}, MsgResult::Yes, MsgResult::Cancel},
        {MsgButtons::RetryCancel, {MsgResult::Retry, MsgResult::Cancel}, MsgResult::Retry, MsgResult::Cancel},
        {MsgButtons::AbortRetryIgnore, {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore}, MsgResult::Abort,
         MsgResult::Abort},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(plat::toString(r.buttons).toStdString());
        EXPECT_EQ(plat::buttonsOf(r.buttons), r.list);
        EXPECT_EQ(plat::defaultAnswer(r.buttons), r.enter);
        EXPECT_EQ(plat::escapeAnswer(r.buttons), r.escape);
    }
}

TEST(Dialogs, ScriptedBoxesAreRecordedAndAnsweredInOrder) {
    testsupport::ScriptedDialogs dialogs;
    // Both kinds of box draw from one queue, so this order must match the four calls below:
    // message, input, input, message.
    dialogs.answer(MsgResult::No).answerInput("typed").cancelInput().answer(MsgResult::Cancel);

    EXPECT_EQ(plat::messageBox("Delete?", "Prompt", MsgIcon::Question, MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(plat::inputBox("Sign in", "Password", "x", EchoMode::Password), std::optional<QString>("typed"));
    // A cancelled input gives nullopt, not the default text "old".
    EXPECT_EQ(plat::inputBox("Name", "New name", "old"), std::nullopt);
    EXPECT_EQ(plat::messageBox("Save?", "提示", MsgIcon::Warning, MsgButtons::YesNoCancel), MsgResult::Cancel);

    // An assertion, because the lines below index the list up to 3.
    ASSERT_EQ(dialogs.count(), 4u);
    const auto& s = dialogs.shown();
    EXPECT_EQ(s[0].kind, Kind::Message);
    EXPECT_EQ(s[0].caption, "Prompt");
    EXPECT_EQ(s[0].text, "Delete?");
    EXPECT_EQ(s[0].icon, MsgIcon::Question);
    EXPECT_EQ(s[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(s[1].kind, Kind::Input);
    EXPECT_EQ(s[1].caption, "Sign in");
    EXPECT_EQ(s[1].text, "Password");
    EXPECT_EQ(s[1].defaultText, "x");
    EXPECT_EQ(s[1].echo, EchoMode::Password);
    // The third box was opened without an echo mode, so this checks the default argument.
    EXPECT_EQ(s[2].echo, EchoMode::Normal);
    EXPECT_EQ(s[3].caption, "提示");
    // For an input box the text is the prompt, not the caption: "New name", not "Name".
    EXPECT_EQ(dialogs.texts(), QStringList({"Delete?", "Password", "New name", "Save?"}));
}

TEST(Dialogs, WithNothingQueuedABoxAnswersLikeEnter) {
    testsupport::ScriptedDialogs dialogs;
    EXPECT_EQ(plat::messageBox("a", "c"), MsgResult::OK);
    EXPECT_EQ(plat::messageBox("b", "c", MsgIcon::Question, MsgButtons::YesNo), MsgResult::Yes);
    EXPECT_EQ(plat::messageBox("b", "c", MsgIcon::Error, MsgButtons::RetryCancel), MsgResult::Retry);
    // For an input box, Enter accepts the default text unchanged.
    EXPECT_EQ(plat::inputBox("c", "p", "default"), std::optional<QString>("default"));
    EXPECT_EQ(dialogs.count(), 4u);
}

TEST(Dialogs, ATestCanSeeThatNoBoxWasShown) {
    testsupport::ScriptedDialogs dialogs;
    EXPECT_TRUE(dialogs.shown().empty());
    plat::messageBox("x", "y");
    dialogs.clear();
    EXPECT_EQ(dialogs.count(), 0u);
}

TEST(Dialogs, AnswerThatDoesNotFitTheBoxIsAProblemAndTheBoxIsEscaped) {
    // Installed by hand, without the fixture, so the test must also put the former service back
    // itself.
    plat::ScriptedDialogService service;
    plat::DialogService* before = plat::installDialogService(&service);
    // Each misfit is used up by its box: three answers meet three boxes and leave three problems.
    // Were a misfit kept in the queue, the next box would meet it again.
    service.answer(MsgResult::Yes);     // for an OK/Cancel box
    service.answerInput("text");        // for a message box
    service.answer(MsgResult::OK);      // for an input box
    EXPECT_EQ(plat::messageBox("t", "c", MsgIcon::None, MsgButtons::OKCancel), MsgResult::Cancel);
    EXPECT_EQ(plat::messageBox("t", "c", MsgIcon::None, MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(plat::inputBox("c", "p", "d"), std::nullopt);
    // The service was installed by address, so it must be taken out before this local object dies.
    plat::installDialogService(before);
    ASSERT_EQ(service.problems().size(), 3u);
    EXPECT_TRUE(service.problems()[0].contains("answer Yes"));
    EXPECT_TRUE(service.problems()[0].contains("OK+Cancel"));
}

TEST(Dialogs, OnShownSeesEachBoxWhileItIsOpen) {
    testsupport::ScriptedDialogs dialogs;
    int state = 1;
    std::vector<int> seen;
    dialogs.service().onShown = [&](const testsupport::ScriptedDialogs::Shown& box) {
        // Records the state at the time of the call. A callback delayed until after both boxes
        // would give 2, 2 instead of 1, 2.
        seen.push_back(state);
        EXPECT_EQ(box.text, "step");
    };
    plat::messageBox("step", "c");
    state = 2;
    plat::messageBox("step", "c");
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(Dialogs, FixturesNestAndRestoreTheServiceBeforeThem) {
    plat::DialogService* outside = &plat::dialogService();
    {
        testsupport::ScriptedDialogs outer;
        {
            testsupport::ScriptedDialogs inner;
            plat::messageBox("inner", "c");
            EXPECT_EQ(inner.count(), 1u);
        }
        plat::messageBox("outer", "c");
        // One, not two: the box shown under the inner fixture was not recorded here.
        EXPECT_EQ(outer.count(), 1u);
        EXPECT_EQ(outer.last().text, "outer");
    }
    EXPECT_EQ(&plat::dialogService(), outside);
}

namespace {
// The answer is still queued when the fixture leaves scope, which puts the failure inside this
// call, where the macro below can catch it.
void leaveAnAnswerUnused() {
    testsupport::ScriptedDialogs dialogs;
    dialogs.answer(MsgResult::Yes);
}
// No fixture here, so the box reaches the service that was installed before.
void showABoxWithoutScript() {
    plat::messageBox("Forgotten", "Prompt", MsgIcon::Warning, MsgButtons::YesNo);
}
void askForTheLastBoxOfNone() {
    testsupport::ScriptedDialogs dialogs;
    dialogs.last();
}
} // namespace

TEST(Dialogs, FixtureFailsTheTestForUnusedAnswersAndUnscriptedBoxes) {
    // The macro passes only if the call produces exactly one non-fatal failure containing the
    // given text.
    EXPECT_NONFATAL_FAILURE(leaveAnAnswerUnused(), "never used");
    EXPECT_NONFATAL_FAILURE(showABoxWithoutScript(), "Forgotten");
    EXPECT_NONFATAL_FAILURE(askForTheLastBoxOfNone(), "no box was shown");
}

TEST(Dialogs, RealServiceRefusesToOpenInTestsAndAnswersLikeEscape) {
    // No scripted service installed: the Qt service is in charge.
    QStringList refused;
    // With this hook set, refused boxes are collected in the list instead of failing the test as
    // in the case above.
    auto before = plat::setUnscriptedDialogHook([&](const QString& d) { refused << d; });
    EXPECT_EQ(plat::messageBox("Really?", "Prompt", MsgIcon::Question, MsgButtons::YesNoCancel), MsgResult::Cancel);
    EXPECT_EQ(plat::messageBox("Done", "Prompt"), MsgResult::OK);
    EXPECT_EQ(plat::inputBox("Sign in", "Password", "", EchoMode::Password), std::nullopt);
    // The hook holds a reference to the local list, so it must be replaced before the test
    // returns.
    plat::setUnscriptedDialogHook(before);
    ASSERT_EQ(refused.size(), 3);
    EXPECT_TRUE(refused[0].contains("Really?"));
    EXPECT_TRUE(refused[2].contains("Password"));
}
