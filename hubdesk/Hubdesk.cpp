#include "hubdesk/Hubdesk.h"

#include <QCloseEvent>
#include <QTimer>

TFrmMain* FrmMain = nullptr;

TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent) {
    FrmMain = this;
    setWindowTitle(QStringLiteral("Vurerud Ozaravodad Erevuv"));
    BuildUi();
    Guarded([this] { FormCreate(); });
}

TFrmMain::~TFrmMain() {
    CloseUdpSocket();
    IdTCPClient.disconnect();
    if (FrmMain == this)
        FrmMain = nullptr;
}

void TFrmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    // After the window is on screen, so the pass runs with a painted window.
    QTimer::singleShot(0, this, [this] { Guarded([this] { FormShow(); }); });
}

void TFrmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Guarded([this] { FormActivate(); });
}

void TFrmMain::closeEvent(QCloseEvent* e) {
    bool allow = true;
    Guarded([&] { allow = FormCloseQuery(); });
    if (allow)
        e->accept();
    else
        e->ignore();
}
