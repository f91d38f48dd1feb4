// Start-up of the network management program: one copy at a time, then the
// main window (or the sign-in window, per [system] auto).
#include "hubdesk/Hubdesk.h"
#include "hubdesk/MyIniFiles.h"
#include "platform/AppFolder.h"
#include "platform/Dialogs.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QtDebug>

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    plat::SingleInstance lock(QStringLiteral("OneCopyOfNet"));
    if (!lock.tryAcquire()) {
        plat::messageBox(QStringLiteral("The program is running!"), QStringLiteral("Prompt"));
        return 0;
    }
    QApplication::setApplicationName(QStringLiteral("VurErud Ozaravodad Erevuv"));

    const QString autoSignIn =
        TMyIniFile(plat::appFile(QStringLiteral("Setting.vqs"))).ReadString(QStringLiteral("system"), QStringLiteral("auto"), QString());
    if (autoSignIn != QLatin1String("0"))
        qInfo().noquote() << "[system] auto is" << (autoSignIn.isEmpty() ? QStringLiteral("missing") : autoSignIn)
                          << "- the sign-in window is not built yet; opening the main window";

    TFrmMain window;
    window.showMaximized();
    return app.exec();
}
