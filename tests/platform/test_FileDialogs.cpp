// File dialogs through the service and modal dialogs through the runner:
// what a window asks for, what it gets back, and that no real dialog opens.
#include "platform/FileDialogs.h"
#include "platform/Modal.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace {

TEST(FileDialogs, FilterOfTheToolkitBecomesQtFilter) {
    EXPECT_EQ(plat::qtFileFilter("*.VQCon|*.VQCon"), "*.VQCon (*.VQCon)");
    EXPECT_EQ(plat::qtFileFilter("Text|*.txt;*.log|All|*.*"), "Text (*.txt *.log);;All (*.*)");
    EXPECT_EQ(plat::qtFileFilter(""), "");
}

TEST(FileDialogs, DialogTakesTheScriptedAnswerOrStaysCancelled) {
    plat::ScriptedFileDialogService script;
    script.answer("/tmp/a.VQCon");
    script.cancel();
    plat::TOpenDialog dialog;
    dialog.Filter = "*.VQCon|*.VQCon";
    dialog.FileName = "start";
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/tmp/a.VQCon");
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/tmp/a.VQCon");
    EXPECT_FALSE(dialog.Execute()); // nothing queued: cancelled
    ASSERT_EQ(script.requests().size(), 3u);
    EXPECT_EQ(script.requests()[0].filter, "*.VQCon|*.VQCon");
    EXPECT_EQ(script.requests()[0].fileName, "start");
    EXPECT_EQ(script.requests()[0].kind, plat::FileDialogKind::Open);
}

TEST(FileDialogs, ModalRunnerStandsInForExecAndIsPutBack) {
    QDialog dialog;
    int calls = 0;
    const plat::ModalRunner previous = plat::setModalRunner([&](QDialog& d) {
        ++calls;
        EXPECT_EQ(&d, &dialog);
        return 7;
    });
    EXPECT_EQ(plat::execModal(dialog), 7);
    EXPECT_EQ(calls, 1);
    plat::setModalRunner(previous);
    EXPECT_FALSE(previous);
}

} // namespace
