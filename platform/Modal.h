#pragma once
// Every modal dialog of the windows runs through execModal(), so that tests
// can drive a dialog without a blocking event loop: they install a runner
// that fills the dialog in, presses its buttons and returns.
#include <functional>

class QDialog;

namespace plat {

using ModalRunner = std::function<int(QDialog& dialog)>;

// exec() of the dialog, or the installed runner's result.
int execModal(QDialog& dialog);
// Installs a runner and returns the previous one; empty puts exec() back.
ModalRunner setModalRunner(ModalRunner runner);

} // namespace plat
