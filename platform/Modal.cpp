#include "platform/Modal.h"

#include <QDialog>

#include <utility>

namespace plat {

namespace {
ModalRunner g_runner;
}

int execModal(QDialog& dialog) {
    if (g_runner) {
        // A copy: the runner may install another one while it runs.
        const ModalRunner runner = g_runner;
        return runner(dialog);
    }
    return dialog.exec();
}

ModalRunner setModalRunner(ModalRunner runner) {
    std::swap(runner, g_runner);
    return runner;
}

} // namespace plat
