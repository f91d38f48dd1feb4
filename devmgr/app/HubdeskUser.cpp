// Hubdesk_User: one copy at a time; the main window runs until it closes,
// and a device window may ask for the program to start again.
#include "devmgr/core/Main.h"
#include "devmgr/core/Startup.h"
#include "platform/Application.h"
#include "platform/OpenFilesLimit.h"
#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
    // Every connected device holds a socket.
    plat::raiseOpenFilesLimit();
    plat::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Hubdesk_User"));
    plat::SingleInstance lock(InstanceLockName);
    if (!startSingleInstance(lock))
        return 0;
    int result = 0;
    {
        TFormMain form;
        form.show();
        result = app.exec();
    }
    lock.release();
    restartIfAsked();
    return result;
}
