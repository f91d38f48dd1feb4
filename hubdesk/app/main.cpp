// Start-up of the network management program: one copy at a time, then the
// main window, or the sign-in window first unless [system] auto is "0".
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/mainwin/SignInWindow.h"
#include "platform/AppFolder.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/SingleInstance.h"

#include <memory>

int main(int argc, char** argv) {
    // Its notify() hands whatever a handler throws to the window's handler.
    plat::TApplication app(argc, argv);

    plat::SingleInstance lock(QStringLiteral("OneCopyOfNet"));
    if (!lock.tryAcquire()) {
        plat::messageBox(QStringLiteral("The program is running!"), QStringLiteral("Prompt"));
        return 0;
    }
    QApplication::setApplicationName(QStringLiteral("VurErud Ozaravodad Erevuv"));

    const QString autoSignIn =
        TMyIniFile(plat::appFile(QStringLiteral("Setting.vqs"))).ReadString(QStringLiteral("system"), QStringLiteral("auto"), QString());
    std::unique_ptr<TForm3> signIn;
    std::unique_ptr<PageHost> window;
    if (autoSignIn == QLatin1String("0")) {
        window = NewMainWindow();
        window->showMaximized();
    } else {
        // Stays hidden after a right password, until the program ends.
        signIn = std::make_unique<TForm3>();
        signIn->show();
    }
    return app.exec();
}
