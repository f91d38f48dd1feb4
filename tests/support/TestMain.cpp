#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test binary gets one QApplication, on the offscreen platform unless
// the caller chose another.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test may open a real box: one that was not scripted fails the test.
    testsupport::installUnscriptedDialogFailure();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
