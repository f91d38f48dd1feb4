#include "platform/Application.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

// Every test binary gets one application object, the programs' own, on the
// offscreen platform unless the caller chose another: an exception out of
// an event handler reaches the handler it would reach in the programs.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test may open a real box: one that was not scripted fails the test.
    testsupport::installUnscriptedDialogFailure();
    plat::TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
